// The display editor's tools: the tool event, the tool table, the
// dispatcher with grid snapping, Shift constraints and drag rectangles, the
// default handling every tool shares, the edit layer object that stands for
// the edited objects in the presentation's display list, the icon area and
// the editing keys (delete, Tab, arrow nudges).
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "win/user.h"

// What a tool is handed for one event, zero where the event has nothing.
struct ToolEvent {
  int16_t tool;  // the tool receiving the message (set by the dispatcher)
  int32_t key;   // key code, character or active flag
  int32_t x, y;  // window client point (snapped for presses, moves and releases)
  win::HDC dc;   // the window's context, open for the length of the call
  int32_t raw_x, raw_y;
  int16_t buttons;  // left 1, right 2, middle 0x10; a tool keeps the capture by setting it on release
  win::HWND window;
  int32_t shift;
  int32_t control;
  const char* text;  // a finished input-method composition
};

// Tool message kinds.
enum ToolKind : int {
  TK_PAINT = 0,
  TK_CLICK = 1,
  TK_DOUBLE_CLICK = 2,
  TK_SELECT = 3,
  TK_DESELECT = 4,
  TK_PRESS = 5,
  TK_DOUBLE_PRESS = 6,
  TK_MOVE = 7,
  TK_RELEASE = 8,
  TK_CHAR = 9,
  TK_KEY = 10,
  TK_ACTIVATE = 11,
  TK_NOTICE = 12,
  TK_CLOSE = 13,
  TK_DELAY = 14,
  TK_DRAWS_SHAPE = 15,
  TK_ALWAYS_CONSTRAIN = 17,
  TK_CONSTRAINT_TYPE = 18,
  TK_COMPOSITION = 19,
};

using ToolHandler = int (*)(ToolEvent* event, int kind);
struct ToolRecord {
  ToolHandler handler;
  win::RECT button;
  int16_t tooltip;  // string TB_TOOLTIP_BASE + the number; -1 none
};
constexpr int TB_TOOL_COUNT = 9;
constexpr int TB_POINTER = 0;
constexpr int TB_ICON_AREA = 8;
constexpr int TB_TOOLTIP_BASE = 8064;
const ToolRecord* tb_tool_table();
// Puts a tool's handler in its place in the table (the tools that are
// built later, and tests); the handler that was there.
ToolHandler tb_set_tool_handler(int index, ToolHandler handler);

// Key code bits.
constexpr int32_t TB_KEY_NONCHAR = 0x10000;
constexpr int32_t TB_KEY_SHIFT = 0x20000;
constexpr int32_t TB_KEY_CONTROL = 0x40000;
constexpr int32_t TB_KEY_ALT = 0x80000;
constexpr int32_t TB_KEY_CAPS = 0x100000;

constexpr int16_t TB_ARROW_CURSOR = 32512;
constexpr int16_t TB_CROSS_CURSOR = 32515;

// The dispatcher's state.
struct TbToolState {
  int16_t current;
  int16_t drag_state;  // 0 none, 1 a drawing tool drags a shape, 2 the pointer took over a press
  win::POINT anchor;
  win::RECT anchor_rect, drag_rect, prev_drag_rect;
  win::RECT pen_anchor, pen_rect, prev_pen_rect;
  win::POINT last_point;
  int16_t cursor;
  double aspect;
  // The hit code of the last press the pointer tested, or of the last
  // handle hit of the text being edited: what the press is about for the
  // tools and handles that act on it later.
  int16_t last_hit = 0;
};
TbToolState& tb_tool_state();
// Back to the start: pointer current, no drag, the arrow (tests and closing).
void tb_reset_tool_state();

int tb_dispatch(ToolEvent* event, int kind);
int tb_call_tool(ToolEvent* event, int kind);
int tb_send_tool_message(win::HWND window, ToolEvent* event, int kind);
int tb_select_tool(int index);
int tb_end_tool();
int tb_default_tool(ToolEvent* event, int kind);
int tb_icon_area_tool(ToolEvent* event, int kind);
int tb_draw_button(ToolEvent* event);
void tb_draw_toolbox_image(win::HDC dc);
void tb_draw_tool_symbol(win::HDC dc, const win::RECT& button, int symbol);
int tb_hit_button(win::POINT p);

win::POINT tb_constrain_point(const win::RECT* reference, win::POINT anchor, win::POINT point, int type);
win::RECT tb_pen_rect(int width, int x, int y);
void tb_set_anchor(int x, int y, int width);
win::RECT tb_drag_rect(int x, int y, int width, int handle);

// The toolbox's delay (timed task -7): when it has elapsed the current tool
// hears tool message 14. Arming replaces a pending delay.
constexpr int32_t TB_DELAY_TASK = -7;
void tb_arm_delay(int32_t milliseconds);
void tb_cancel_delay();

int tb_edit_key(int32_t code);
int tb_nudge(int dx, int dy);
void tb_select_next(DisplayList* list);

int16_t tb_cursor_id();
void tb_set_cursor_id(int16_t id);
int16_t tb_cross_cursor_id();
void tb_init_aspect();
// The aspect ratio the constraint uses (tests set it directly).
void tb_set_aspect(double aspect);

// The edit layer object.
constexpr uint16_t TB_LAYER_OBJECT_SIZE = 50;
int32_t tb_layer_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
bool tb_is_layer_object(const DisplayObject* object);

// Entry points of the edited window's messages.
int tb_mouse_down(win::HWND window, ToolEvent* event, int double_click);
int tb_mouse_move(win::HWND window, ToolEvent* event);
int tb_mouse_up(win::HWND window, ToolEvent* event);
// A key record: kind 1 down with the key code, 2 a character.
struct TbKeyRecord {
  int kind;
  int32_t code;
};
int tb_key(win::HWND window, const TbKeyRecord& key);
int tb_ime_text(win::HWND window, ToolEvent* event);
int tb_tool_notice(win::HWND window, ToolEvent* event);
int tb_window_activated(win::HWND window, int active);
// The tooltip of the button under the event's point (Toolbox window).
void tb_track_tooltip(win::HWND window, const ToolEvent* event);
