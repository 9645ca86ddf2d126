// The pointer tool: selecting display objects in the presentation window
// while a display is open for editing, moving and resizing them by their
// handles as outlines or live, selecting by a marquee, and opening an
// object's icon or properties on a double click. It works on the edit list
// and on the presentation's own list at once.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "display/dispobj.h"
#include "shell/marq.h"
#include "toolbox/tbtools.h"

// What the pointer remembers of one object during a drag.
struct TbDragEntry {
  win::RECT start{};   // the object's rectangle when the drag began
  win::RECT last{};    // the rectangle of the last outline or step
  win::POINT point{};  // the dragged point of the last step
  bool has_last = false;
};
// Keyed by the object's whole id: objects whose ids share their low bits
// keep entries of their own.
using TbDragEntries = std::unordered_map<uint32_t, TbDragEntry>;

struct TbPointerState {
  int16_t mode;  // 0 none, 1 pressed on a selected object, 2 dragging, 3 marquee
  int16_t hit;   // the press's hit code: 1 to 8 handles, -1 or 13 the body, others the object's own
  win::POINT press, last_drag, current;
  Marquee* marquee;
  bool outline;      // objects follow as outlines (else live)
  int16_t feedback;  // an outline is drawn or a step is not yet applied
  bool delay_armed;
  bool shift_held;           // Shift as the last mouse event had it
  TbDragEntries entries[2];  // presentation list, edit list
};
TbPointerState& tb_pointer_state();
void tb_pointer_reset();

// The pointer's delays.
constexpr int32_t TB_HOLD_DELAY = 1000;
constexpr int32_t TB_REST_DELAY = 1500;
constexpr int16_t TB_LIVE_CURSOR = 6;

int tb_pointer_tool(ToolEvent* event, int kind);
int tb_pointer_press(int raw_x, int raw_y, int x, int y, win::HWND window, const ToolEvent* event);
void tb_pointer_release_click(int x, int y, int shift);
void tb_start_drag_undo();
int tb_drag_step(int x, int y, int step, win::HDC dc);
// One object of a drag step (a, b the dragged point, c, d the press point).
void tb_drag_object(TbDragEntries* entries, DisplayObject* object, DisplayMessageArgs* args, int a, int b,
                    int c, int d, int hit, int shift, int outline, int step);
void tb_marquee_select(DisplayList* list, const win::RECT* rect, int all);
win::RECT tb_object_rect(DisplayObject* object);
int tb_is_above_layer(uint32_t id, uint32_t layer_id, DisplayList* list);
int tb_is_selected(uint32_t id, DisplayList* list);
void tb_pointer_double_click(int raw_x, int raw_y, int alt_or_control);
void tb_drag_done(DisplayList* list);
// The selection rule of a press: the answer is whether the object is
// selected afterwards.
int tb_press_select(DisplayObject* object, int hit, int shift);
