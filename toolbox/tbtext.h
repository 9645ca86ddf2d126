// The text tool's services around the text objects of the display open for
// editing: where a new text box goes at a point, finding a text object by
// its id, wrapping an existing text into a new object, and laying every
// text out again.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "text/ed.h"
#include "win/types.h"

// A new text box starts this far inside the window's right edge, and is
// never narrower than the least width.
constexpr int32_t TB_TEXT_RIGHT_INSET = 36;
constexpr int32_t TB_TEXT_LEAST_WIDTH = 50;
// Its frame stands 5 left of and 8 above the point, 1000 high until the
// text is laid out; its lines run from the point to 5 inside the frame.
constexpr int32_t TB_TEXT_FRAME_LEFT = 5;
constexpr int32_t TB_TEXT_FRAME_TOP = 8;
constexpr int32_t TB_TEXT_FRAME_HEIGHT = 1000;
constexpr int32_t TB_TEXT_VIEW_INSET = 5;

struct TbTextFrame {
  win::RECT frame;  // the object's box
  win::RECT view;   // the text's own layout rectangle
};
// The frame and view of a new text box made at `at` in a presentation
// window whose client area ends at `window_right`.
TbTextFrame tb_new_text_frame(win::POINT at, int32_t window_right);

// The text object with that id in the edit list (also inside groups), or
// null; the edit list's block stays where it is while nothing is added.
DisplayObject* tb_find_text_object(uint32_t id);
// Wraps an existing text (an imported one; the object owns it then) into a
// new text object whose box is the text's layout rectangle laid out afresh,
// adds it selected and ends the undo step. Its id, or 0 (the text stays the
// caller's).
uint32_t tb_add_text_object(TextHandle text);
// Marks the layout of every text object of the edit list invalid (each is
// laid out again as the screen gathers what it redraws); when there was
// one, the display counts as changed and the window repaints. The editor
// hook hears of every call.
void tb_relayout_texts();

// ---------------------------------------------------------------------------
// The text tool: typing straight into the display open for editing.

struct ToolEvent;
struct TbAttrSet;

// The text tool's place in the tool table.
constexpr int TB_TEXT_TOOL = 1;

// The tool's handler in the tool table.
int tb_text_tool(ToolEvent* event, int kind);
// The display editor's message function of its text objects.
int32_t tb_text_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The text being edited, or 0.
TextHandle tb_active_text();
// The id of the object that holds it (0 when none).
uint32_t tb_active_text_id();

// Ends the editing of the active text. Mode 0 normal, 1 the editor is
// closing. 0 when nothing was being edited or it ended; 1 (mode 1 only)
// when the text asked to stay; 2 when an embedded expression failed and
// editing goes on, or when the edited object had gone (the text is then no
// longer active, so the next finish answers 0).
constexpr int TB_FINISH_DONE = 0, TB_FINISH_STAY = 1, TB_FINISH_FAILED = 2;
int tb_finish_text_edit(win::HDC dc, int mode);
// The edit finished when the editor is in charge; false only when the
// finish failed.
int tb_commit_text_edit();
// Makes the text tool current and presses at the point; with `keep_point`
// the caret goes to the point before the text's expressions show their
// source. The active text afterwards.
TextHandle tb_text_edit_at(int32_t x, int32_t y, int keep_point);
// Edit Paste (65581) and Edit Clear (65582) while a text is active.
constexpr int32_t TB_TEXT_PASTE = 65581, TB_TEXT_CLEAR = 65582;
void tb_text_paste_or_clear(int32_t command);
int tb_text_is_empty();
// True when the object with that id is the active text and it is empty.
int tb_editing_empty_text(uint32_t id);

// Text undo: the whole text of an object with its styles and selection.
#pragma pack(push, 2)
struct TbTextUndo {
  uint32_t id;
  uint8_t packed[sizeof(win::HGLOBAL)];
  int16_t sel_start, sel_end;
};
#pragma pack(pop)
void tb_text_undo_point(int force);
void tb_save_text_undo(DisplayObject* object);
void tb_free_text_undo(const void* record, uint16_t length);
// Message 30: the text of an undo record put back in the object's place.
int32_t tb_restore_text_undo(DisplayObject* object, DisplayMessageArgs* args);
// Applies the masked attributes of a set to a text object: to the active
// text's selection, else to its whole text.
void tb_apply_text_attrs(DisplayObject* object, uint32_t mask, const TbAttrSet* set, bool active);

// The callbacks of a text being edited: attribute and style changes.
void tb_text_hook(TextHandle text);
// Style callbacks (slots 0 and 1) that hear of the styles in use by the
// selection; a shared style state block exists while one is registered.
using TbStyleCallback = int (*)(win::HGLOBAL styles, void* context);
void tb_set_style_callback(TbStyleCallback callback, void* context, int slot);
TbStyleCallback tb_style_callback(int slot, void** context);
int tb_notify_styles(int value);
void tb_collect_styles(win::HGLOBAL styles);
int tb_apply_text_style(int style);
int tb_remove_text_style(int style);
void tb_clear_text_styles();
// Tests stand in for an open editor's style services.
struct TbStyleHooks {
  void (*collect)(win::HGLOBAL styles) = nullptr;
  int (*apply)(int style) = nullptr;
  int (*remove)(int style) = nullptr;
  int (*end_tool)() = nullptr;
};
TbStyleHooks& tb_style_hooks();

// What the menus and the editor's window ask of the text tool.
int tb_text_object_editing();
int tb_text_object_has_selection();
void tb_set_focus_text(int focused);
void tb_select_all_text();
// The active text was drawn: the keys counted for the batched repaint
// start again.
void tb_text_drawn();
// True while typed keys wait for their batched repaint: the dispatcher
// then leaves the window as it is.
int tb_text_repaint_deferred();
// The text tool's state back to none (closing the editor, the active
// text's object freeing it, tests).
void tb_text_reset();
