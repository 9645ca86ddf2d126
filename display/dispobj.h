// Display objects and their messages: the flags word, the argument block, the
// message codes, the default message function, the list-wide operations that
// send messages (broadcast, forwarding, finding, hit testing, purging,
// restacking, working copies), selection handles and the presentation
// background colour.
#pragma once

#include <cstdint>

#include "display/dmlist.h"
#include "display/rlist.h"
#include "win/gdi.h"

// Flags of a display object.
constexpr uint16_t DOBJ_SELECTED = 0x0001;
constexpr uint16_t DOBJ_LAYER_2 = 0x0002;
constexpr uint16_t DOBJ_LAYER_4 = 0x0004;
constexpr uint16_t DOBJ_LAYER_8 = 0x0008;
constexpr uint16_t DOBJ_LAYERS = 0x000E;
constexpr uint16_t DOBJ_VISIBLE = 0x0010;
constexpr uint16_t DOBJ_ERASED = 0x0020;
constexpr uint16_t DOBJ_OPAQUE = 0x0040;
constexpr uint16_t DOBJ_FRAMED = 0x0100;
constexpr uint16_t DOBJ_MOUSE_OVER = 0x0200;

// Message codes; the kinds give meaning to the codes not named here.
enum DisplayMessage : int32_t {
  DM_DRAW = 0,
  DM_HIT = 1,
  DM_HIT_HANDLES = 2,
  DM_MOUSE_DOWN = 3,
  DM_MOUSE_UP = 4,
  DM_DRAW_HANDLES = 5,
  DM_ACTIVATE = 6,
  DM_REDRAW = 7,
  DM_INVALIDATE = 8,
  DM_GIVE_INVALID = 9,
  DM_DRAW_INTO = 10,
  DM_SET_BOUNDS = 11,
  DM_REMOVE = 12,
  DM_SAVE_BOUNDS = 13,
  DM_SET_ATTRIBUTES = 14,
  DM_MOVIE = 15,
  DM_RESTORE_BOUNDS = 16,
  DM_FORWARD = 17,
  DM_EDIT_BEGIN = 18,
  DM_EDIT_END = 19,
  DM_CONTENT_CHANGED = 20,
  DM_ERASE_NOTICE = 21,
  DM_GET_ATTRIBUTES = 22,
  DM_NOT_DRAWN = 23,
  DM_SAVE_ATTRIBUTES = 24,
  DM_GET_BOUNDS = 25,
  DM_BOUNDS_CHANGED = 26,
  DM_ERASE = 27,
  DM_LIBRARY = 28,
  DM_TEST = 29,
  DM_UNDO_CHANGE = 30,
  DM_IS_OPAQUE = 32,
  DM_DRAW_OUTLINE = 33,
  DM_SELECT = 34,
  DM_DESELECT = 35,
  DM_WINDOW_CLOSING = 36,
  DM_BEFORE_PURGE = 37,
  DM_WINDOW_SHOWN = 38,
  DM_WINDOW_DESTROYED = 39,
  DM_HIGHLIGHT = 40,
  DM_PEN_WIDTH = 41,
  DM_SHAPED_RESIZE = 42,
  DM_NO_PEN_MARGIN = 43,
  DM_CONSTRAINED_RESIZE = 44,
  DM_CONSTRAINT_MODE = 45,
  DM_ANCHORED_OPPOSITE = 46,
  DM_UNDER_MOUSE = 47,
  DM_NAVIGATION = 48,
  DM_IS_PLACEHOLDER = 49,
  DM_SET_PROPERTY = 54,
  DM_GET_PROPERTY = 55,
  DM_CALL = 56,
  DM_EDITABLE = 57,
  DM_GET_SAVED_BOUNDS = 58,
  DM_GET_BOUNDS_TOO = 59,
  DM_FONTS_CHANGED = 60,
  DM_FOCUS_CHANGE = 62,
  DM_PAUSE_RESUME = 65,
  DM_SAVE_STATE = 66,
  DM_RESTORE_STATE = 67,
  DM_SET_LAYER = 77,
  DM_WINDOW_MESSAGE = 78,
  DM_MOUSE_ENTERS = 79,
  DM_MOUSE_LEAVES = 80,
  DM_MOUSE_MOVES = 81,
  DM_KERNEL_NOTICE = 82,
  DM_DEPTH_CHANGED = 83,
  DM_DRAGGED = 84,
  DM_COPY_BACK = 85,
};

// The engine's state callback of messages 66 and 67: called with a block and
// 1 it keeps the block (a copy of its own); called with no block and 1 it
// answers the block it kept, or none.
using DisplayStateFn = win::HGLOBAL (*)(win::HGLOBAL block, int what, void* value);
// The test callback of message 29.
using DisplayTestFn = int32_t (*)(DisplayObject* object, void* value);
// The undo recorder of message 13: (2, record {id, bounds}, 20).
using DisplayUndoFn = void (*)(int what, const void* record, uint32_t size);

// The argument block of a message, cleared before each use. It lives only
// in memory, so its fields take their natural sizes; the kinds keep values
// of their own in the room between and behind the named fields, so the
// block has one layout for every kind.
struct DisplayMessageArgs {
  int32_t x;  // point, scene coordinates
  int32_t y;
  UpdateList update;    // update list
  int16_t selector;     // flags mask, layer, message to forward, small value
  win::HDC dc;          // device context
  win::RECT rect;       // bounds in and out
  uint32_t id;          // the object to forward to, the object found
  intptr_t result;      // the forwarded answer, the test callback, a value
  int32_t value2;       // second value (message 21)
  win::RECT new_frame;  // kinds' room: the display editor's resize frame
  uint8_t room_a[16];
  uint8_t ink;  // the default frame's drawing mode; kinds' attribute values start here
  uint8_t attributes[63];
  void* pointer;         // forwarded block, test value, undo recorder or record, style
  uint32_t mask;         // attribute mask
  uint16_t event;        // message 28; the code the property callbacks send
  DisplayStateFn state;  // messages 66 and 67
  uint8_t room_c[32];
};

void dobj_clear_args(DisplayMessageArgs* args);

// Sends a message to one object through its own message function.
inline int32_t dobj_send(DisplayObject* object, int32_t code, DisplayMessageArgs* args) {
  DisplayMessageFn fn = object->message;
  return fn ? fn(object, code, args) : 0;
}

int32_t dobj_default_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

void dobj_broadcast(DisplayList* list, uint16_t mask, int32_t code, DisplayMessageArgs* args);
int32_t dobj_send_to_id(uint32_t id, int32_t code, DisplayMessageArgs* args);
uint32_t dobj_find_in_list(DisplayList* list, DisplayTestFn callback, void* value);
int32_t dobj_hit_test(DisplayList* list, DisplayMessageArgs* args);
void dobj_erase(DisplayObject* object);
int dobj_invalidate_rect(DisplayObject* object, const win::RECT* r);
void dobj_redraw_rect(DisplayObject* object, const win::RECT* r);
int dobj_set_flags_above(DisplayList* list, uint16_t bits, uint32_t id);
// A forward purge may start at the object at offset from (a settled run of
// shapes before it has nothing erased).
int dobj_purge_list(DisplayList* list, int forwards, uint32_t from = 0);
uint32_t dobj_move_in_stack(DisplayList* list, uint32_t id, uint32_t id_before);
DisplayObject* dobj_working_copy(DisplayList* list, uint32_t id, int commit);
// The placeholder's message function (answers 49 with 3).
int32_t dobj_placeholder_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Selection handles on a rectangle; the packed point holds x in its low and
// y in its high 16 bits.
constexpr int DOBJ_HANDLES_DRAW = 0;
constexpr int DOBJ_HANDLES_HIT = 1;
constexpr int DOBJ_HANDLES_XOR = 2;
void dobj_draw_handles(win::HDC dc, const win::RECT* r, int white);
int dobj_handle_op(win::HDC dc, const win::RECT* r, int operation, uint32_t point);
// The point of handle 1 to 8 on a rectangle (clockwise from the top-left).
win::POINT dobj_handle_point(const win::RECT* r, int handle);

// The presentation background.
void dobj_set_background_color(win::COLORREF color);
win::COLORREF dobj_background_color();
void dobj_make_background_brush();
void dobj_fill_background(UpdateList list, win::HDC dc);
void dobj_free_background_brush();
// How often the brush was made (tests).
int dobj_background_brush_count();

// The bounds with the selection margin, clipped to the screen rectangle.
win::RECT dobj_invalid_area(DisplayObject* object, const win::RECT* bounds);
// Forgets the working copy (tests and screen reset).
void dobj_reset_for_test();
