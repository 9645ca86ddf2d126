// The authoring toolbar: 17 push buttons and the text-style box across the
// top of the main window, each button repeating a menu command and showing
// that menu item's enabled and checked state; switched on and off from the
// View menu, held away while a piece runs, moving the editor's windows by
// its height.
#pragma once

#include <cstdint>

#include "win/user.h"

struct Toolbar;

constexpr int TBAR_ITEM_COUNT = 25;
constexpr int TBAR_TOOLTIP_BASE = 8064;
constexpr int TBAR_CONTROL_ID = 400;
constexpr int TBAR_BITMAP = 37;

// Item states (the descriptor's state byte).
constexpr uint8_t TBAR_CHECKED = 1, TBAR_PRESSED = 2, TBAR_ENABLED = 4;
// Item kinds.
constexpr uint8_t TBAR_PUSH = 0, TBAR_SEPARATOR = 1, TBAR_TOGGLE = 2, TBAR_COMBO = 8;

// One entry of the button table, 28 bytes as the program keeps it.
#pragma pack(push, 1)
struct ToolbarDescriptor {
  int32_t image;  // in the button bitmap, -1 none
  int32_t command;
  int16_t help;
  uint8_t state;
  uint8_t kind;
  int16_t menu, submenu, state_command;
  int32_t width, height;
  int16_t tooltip;  // string TBAR_TOOLTIP_BASE + n, -1 none
};
#pragma pack(pop)
static_assert(sizeof(ToolbarDescriptor) == 28, "a button descriptor is 28 bytes");

// Start-up: the object, its window and its items; null when any of them
// cannot be made. Destroying hides it, destroys the window and frees it.
Toolbar* tbar_create(win::HWND main_window);
void tbar_destroy(Toolbar* toolbar);
Toolbar* tbar_current();
// Shut-down: the toolbar, when the main window's closing left it.
void tbar_shutdown();

// View > Toolbar; the hold of other parts of the editor (allowed); shown is
// switched on and allowed.
void tbar_switch(int on);
void tbar_allow(int allowed);
int tbar_is_switched_on();
int tbar_visible();
// The height the other windows move by: the window's height less one when
// shown, else 0.
int tbar_height();
win::HWND tbar_window();
// While suspended the toolbar neither paints nor shows.
void tbar_suspend(int on);
void tbar_repaint();
// The command states need refreshing at the next idle moment.
void tbar_mark_stale(int what);
// The number of times the states were marked stale (tests).
int tbar_stale_count();
// At idle: a stale toolbar that is shown refreshes every button.
void tbar_refresh_if_stale();
// Every mouse press the message loop sees, at the point its message gives:
// outside the style box its drop-down list closes.
void tbar_close_style_list(int x, int y);
// Display editing started (1050) or ended (1051): the style box filled or
// emptied.
void tbar_text_editing(int event);
// The help pointer over the toolbar: the item's help context (7142 over no
// item, 7488 over the style box) is shown; answers 1.
int tbar_help_at(win::HWND window, int x, int y);

// The toolbar window's mouse: press, move (with whether a button or Shift
// is held) and release, in the window's client coordinates.
void tbar_mouse_down(Toolbar* toolbar, int x, int y);
void tbar_mouse_move(Toolbar* toolbar, int x, int y, int held);
void tbar_mouse_up(Toolbar* toolbar, int x, int y);
// The capture was taken away during a press: the button springs back and
// no later release counts as a click.
void tbar_cancel_press(Toolbar* toolbar);
// Paints every item (the window's WM_PAINT).
void tbar_paint(Toolbar* toolbar, win::HDC dc);
// The style box reported a new selection.
void tbar_style_chosen(Toolbar* toolbar);

// The items as laid out (tests and the window's painting).
int tbar_item_count(const Toolbar* toolbar);
const ToolbarDescriptor* tbar_item(const Toolbar* toolbar, int index, win::RECT* rect);
// The item under a point of the toolbar window, -1 none.
int tbar_item_at(const Toolbar* toolbar, int x, int y);
win::HWND tbar_style_box(const Toolbar* toolbar);
