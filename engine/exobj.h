// Engine display objects: display objects of the presentation window's
// display list that end with an engine tail tying them to an icon and an
// object number, kept in layer order, with lookup, erasing, hit testing
// and the conversions around storing the list.
#pragma once

#include <cstdint>
#include <vector>

#include "display/dispobj.h"
#include "display/sim.h"
#include "frame/wbs.h"

// The tail ends with the owner block that the presentation window reads
// (the inner handler, the owning icon and object number, and the icon that
// showed the object); the inner handler is an address in memory and its
// kind-table index while the list is stored.
#pragma pack(push, 2)
struct EngineObjectTail {
  int16_t stamp;
  int32_t layer;
  int32_t motion_state;  // 2: no motion data attached
  uint8_t motion[140];
  int16_t drawing_class;
  int32_t erasable;
  EngineOwnerBlock owner;  // kind_message, icon, number, mark (the icon that showed it)
};
#pragma pack(pop)
static_assert(sizeof(EngineObjectTail) == 174, "the engine tail: 156 bytes and the owner block");

// Flags of the display object as the engine reads them: bit 0 hit-test
// first, bits 1-3 the drawing class (2, 4 or 8: the bit itself, the layer
// the screen draws it in), bit 4 shown and hit-testable, bit 5
// erased or not an engine object (restored without its tail).
enum : uint16_t {
  EXO_HIT_FIRST = 1u << 0,
  EXO_CLASS_MASK = 7u << 1,
  EXO_SHOWN = 1u << 4,
  EXO_NOT_ENGINE = 1u << 5,
  EXO_MOUSE = 1u << 9,
};

constexpr int EXO_KIND_COUNT = 11;
constexpr int32_t EXO_LAYER_TOP = 0x100000;

// Adds a copy of the record (a DisplayObject head and its kind's data, with
// room for no tail) for (icon, object number); answers the new object's id,
// or 0.
uint32_t ex_add_object(const DisplayObject* record, uint32_t kind, uint32_t icon, int object,
                       int drawing_class, int32_t layer);
DisplayObject* ex_find_object(uint32_t icon, int object);  // the list stays locked: ex_unlock_objects
DisplayObject* ex_find_object_by_id(uint32_t id);
void ex_unlock_objects();
int ex_object_exists(uint32_t icon, int object);
// The object's rectangle as it reports it, and that rectangle's centre;
// false when the icon has no such object.
bool ex_object_rect(uint32_t icon, int object, win::RECT* out);
bool ex_object_position(uint32_t icon, int object, win::POINT* out);
int ex_object_shown(uint32_t icon, int object);
EngineObjectTail* ex_object_tail(DisplayObject* object);
// The same for an object being removed, which its erase marked as no
// longer an engine object (bit 5).
EngineObjectTail* ex_removed_object_tail(DisplayObject* object);
int ex_is_engine_object(const DisplayObject* object);
void ex_erase_object(uint32_t icon, int object);
void ex_erase_stamp_range(int low, int high);
void ex_erase_below_layer(int32_t layer);
// Walks engine objects top-down (or bottom-up); stops when the function
// answers 0, with the object's icon and number in the outs.
using ExObjectVisit = int (*)(DisplayObject* object, EngineObjectTail* tail, void* data);
// Walks running now (flushes wait until none runs).
int ex_object_walk_depth();
void ex_erase_object_id(uint32_t id);
void ex_erase_object_ids(const std::vector<uint32_t>& ids);
int ex_for_each_object(ExObjectVisit visit, void* data, uint32_t* icon_out, int* object_out);
int ex_for_each_object_up(ExObjectVisit visit, void* data, uint32_t* icon_out, int* object_out);
void ex_set_object_layer(uint32_t icon, int object, int32_t layer, int how);
void ex_hide_object(uint32_t icon, int object);
void ex_show_object(uint32_t icon, int object);
// Shows every hidden engine object, with no transition, and flushes.
void ex_show_all();
// The hit object's id (0: none); start: skip objects down to and including it.
uint32_t ex_hit_test(int32_t x, int32_t y, uint32_t start, uint32_t* icon_out, int* object_out);
// Before the list is stored and after it is loaded.
void ex_objects_before_store(DisplayList* list);
void ex_objects_after_load(DisplayList* list);
// The engine objects that are shown, and a 12-byte entry for each in list
// order (icon, object number | stamp << 16, layer) written to the array.
int ex_display_object_count();
void ex_list_icon_objects(void* array);
// The icon has a display record with something in it.
int ex_has_display(uint32_t icon);
void ex_set_drawing_class(uint32_t icon, int object, int drawing_class);
void ex_object_message77(uint32_t icon, int object, int32_t value);
// Kinds 0 and 2: the icon's own Layer expression; 1: its parent's.
void ex_update_icon_layer(uint32_t icon, int kind);
int ex_any_object_stamped(int low, int below);
using StampMap = int (*)(int stamp, void* user);
void ex_restamp_objects(StampMap map, void* user);
// The kind table: the inner handler of each index.
DisplayMessageFn ex_object_kind_handler(uint32_t kind);
void ex_set_object_kind_handler(uint32_t kind, DisplayMessageFn handler);
int32_t ex_object_wrapper(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// ---- Services over the engine objects ----

// The common first handling of display messages by the engine's kinds:
// true when the message is handled (the answer in *answer).
bool ex_object_prehandle(DisplayObject* object, int32_t code, DisplayMessageArgs* args, int32_t* answer);
// Sends a message to the icon's object; its answer, 0 when not on screen.
int32_t ex_send_to_icon_object(uint32_t icon, int object, int32_t code, DisplayMessageArgs* args);
// Objects on the top layer not drawn in the mode (0: each its own saved
// class) are told the mode and put on the top layer again.
void ex_relayer_top_objects(int mode);
void ex_relabel_object(uint32_t icon, int object, uint32_t new_icon, int new_object);
// External requests 4 and 5: the count of engine objects with the record
// size in the high 16 bits, and a 12-byte record for each (erasable flag,
// layer, ticking flag).
constexpr uint32_t EXO_RECORD_SIZE = 170;
int ex_object_count();
uint32_t ex_object_record_size();
uint32_t ex_object_request(int request, void* records);
int ex_object_report(void* records);
// The objects that show icons linked to a library icon, taken off the
// screen while it changes and shown again afterwards: each object 0 of
// such an icon with the engine object that lay just above it (0 when
// none), bottom to top.
#pragma pack(push, 2)
struct ExLinkedObject {
  uint32_t icon;
  int16_t number;
  uint32_t next_icon;
  int16_t next_number;
};
#pragma pack(pop)
static_assert(sizeof(ExLinkedObject) == 12, "a linked object's record");
// Records them in *out (made afresh) and erases them; the count, or -1
// when the array could not be made (nothing is erased then).
int ex_collect_linked_objects(uint32_t library_icon, HandleArray* out);
// Shows them again, each back below the object recorded above it, and
// frees the array.
void ex_reshow_linked_objects(HandleArray* array);
// Some engine object takes mouse events (flag bit 0x0200).
int ex_any_mouse_object();
