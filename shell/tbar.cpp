// The authoring toolbar object: the button table laid out, button states
// mirrored from the menu model, the mouse, the window layout it moves, and
// the text-style box.
#include "shell/tbar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fileops/open.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/cmddisp.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/pending.h"
#include "shell/tbarwnd.h"
#include "shell/tooltip.h"
#include "shell/wlist.h"
#include "text/stylelist.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"

namespace {

constexpr int kButtonWidth = 28, kButtonHeight = 26, kSeparatorWidth = 8, kComboWidth = 128;
// Restart and Restart From Flag share one button; refresh_item swaps the command, image and
// tooltip together.
constexpr int kRestart = 558, kRestartFromFlag = 564;
constexpr int kRestartImage = 12, kRestartFromFlagImage = 17;
constexpr int kRestartTooltip = 13, kRestartFromFlagTooltip = 16;
constexpr int kHelpNoItem = 7142, kHelpStyleBox = 7488;
constexpr int kEventEditingStarted = 1050, kEventEditingEnded = 1051;

// Image and tooltip -1 mean none. A separator only takes up width: refreshing, painting and hit
// tests pass it over.
constexpr ToolbarDescriptor separator() {
  return {-1, 0, 0, TBAR_ENABLED, TBAR_SEPARATOR, 0, 0, 0, kSeparatorWidth, kButtonHeight, -1};
}
// The command is what a click dispatches, while state_command is the menu item whose enabled and
// checked marks are copied. They can differ: the first button sends 101 but mirrors 768. The casts
// are needed because braces do not allow an int parameter to be narrowed.
constexpr ToolbarDescriptor push(int image, int command, int help, int menu, int sub, int state_command,
                                 int tooltip) {
  return {image,
          command,
          static_cast<int16_t>(help),
          TBAR_ENABLED,
          TBAR_PUSH,
          static_cast<int16_t>(menu),
          static_cast<int16_t>(sub),
          static_cast<int16_t>(state_command),
          kButtonWidth,
          kButtonHeight,
          static_cast<int16_t>(tooltip)};
}

// Left to right; the tooltips are strings TBAR_TOOLTIP_BASE + n (16 is the
// Restart button's other face, "Restart From Flag").
constexpr ToolbarDescriptor kTable[TBAR_ITEM_COUNT] = {
    push(0, 101, 11002, 1, 1, 768, 0),
    push(1, 103, 11003, 1, 2, 103, 1),
    push(2, 110, 11004, 1, 0, 110, 2),
    push(3, 111, 11018, 1, 0, 111, 3),
    separator(),
    push(4, 127, 11008, 2, 0, 127, 4),
    push(5, 128, 11005, 2, 0, 128, 5),
    push(6, 129, 11006, 2, 0, 129, 6),
    push(7, 130, 11007, 2, 0, 130, 7),
    separator(),
    push(8, 136, 11012, 2, 0, 136, 8),
    separator(),
    {-1, 777, 11009, TBAR_ENABLED, TBAR_COMBO, 6, 3, 472, kComboWidth, kComboWidth, 9},
    separator(),
    push(9, 472, 11010, 6, 3, 472, 10),
    push(10, 473, 11011, 6, 3, 473, 11),
    push(11, 474, 11019, 6, 3, 474, 12),
    separator(),
    push(kRestartImage, kRestart, 11015, 7, 0, kRestart, kRestartTooltip),
    separator(),
    push(13, 569, 11016, 9, 1, 569, 14),
    push(14, 579, 11013, 9, 0, 579, 15),
    push(15, 580, 11014, 9, 0, 580, 17),
    separator(),
    push(16, 735, 11017, 10, 0, 735, 18),
};

// Holds its own copy of the table row, because the state bits change at run time and the Restart
// button changes its command, image and tooltip as well.
struct Item {
  ToolbarDescriptor d;
  int x, y, width, height;
  bool valid;
};

}  // namespace

struct Toolbar {
  bool valid = false;
  std::vector<Item> items;
  win::HWND parent{};
  win::HWND window{};
  int x = 0, y = 0, width = 30000, height = 30;
  // Index of the item that the mouse went down on, -1 when there is none. It is also set for a
  // disabled item, which then swallows the rest of the click.
  int pressed = -1;
  // The bar is seen only when switched_on and allowed are both set and suspended is not. The first
  // two also decide whether other windows make room; suspended never moves them.
  bool switched_on = true;
  bool allowed = true;
  // Set when the menu states may have changed; refresh_all clears it. It starts set, so that the
  // first paint reads the states.
  bool stale = true;
  // The state the other windows were last laid out for, which can lag behind switched_on and
  // allowed. It starts true, so a bar that is visible from the beginning moves nothing.
  bool shown = true;
  bool suspended = false;
  win::HWND style_box{};
  // Whether style_changed is registered, so that empty_styles takes the callback away only when
  // fill_styles has set it.
  bool style_notified = false;
};

namespace {

// The one toolbar that the functions without a Toolbar argument work on; they do nothing, or
// return zero or null, while it is null.
Toolbar* g_toolbar = nullptr;
int g_stale_calls = 0;

win::LPARAM lparam(const char* text) {
  return reinterpret_cast<win::LPARAM>(text);
}

// The outermost pixels do not count. Neighbours share one column, and this keeps it from belonging
// to both: the item at x 7 with width 28 takes 8 to 33, the next one starts at 34 and takes 35
// onwards.
bool inside(const Item& it, int x, int y) {
  return x > it.x && x < it.x + it.width - 1 && y > it.y && y < it.y + it.height - 1;
}

win::RECT rect_of(const Item& it) {
  return {it.x, it.y, it.x + it.width, it.y + it.height};
}

void invalidate_item(Toolbar* t, const Item& it) {
  if (!t->window) return;
  const win::RECT r = rect_of(it);
  win::InvalidateRect(t->window, &r, win::FALSE);
}

bool enabled(const Item& it) {
  return (it.d.state & TBAR_ENABLED) != 0;
}

// One item's state from its menu item; whether it changed.
bool refresh_item(Toolbar* t, Item& it, bool redraw) {
  if (it.d.kind == TBAR_SEPARATOR) return false;
  bool switched = false;
  // The face is chosen before the states are read below, since the swap also changes which menu
  // item they are read from.
  if (it.d.command == kRestart && menu_nested_item_enabled(7, 0, kRestartFromFlag)) {
    it.d.command = it.d.state_command = kRestartFromFlag;
    it.d.image = kRestartFromFlagImage;
    it.d.tooltip = kRestartFromFlagTooltip;
    // Going back needs the plain Restart to be enabled. When both menu items are disabled the
    // button keeps the face it has and is only greyed.
    switched = true;
  } else if (it.d.command == kRestartFromFlag && !menu_nested_item_enabled(7, 0, kRestartFromFlag) &&
             menu_nested_item_enabled(7, 0, kRestart)) {
    it.d.command = it.d.state_command = kRestart;
    it.d.image = kRestartImage;
    it.d.tooltip = kRestartTooltip;
    switched = true;
  }
  const bool on = menu_nested_item_enabled(it.d.menu, it.d.submenu, it.d.state_command) != 0;
  const bool checked = menu_nested_item_checked(it.d.menu, it.d.submenu, it.d.state_command) != 0;
  const uint8_t before = it.d.state;
  // Only the two mirrored bits are replaced; a press in progress keeps its TBAR_PRESSED bit.
  it.d.state = static_cast<uint8_t>((it.d.state & ~(TBAR_ENABLED | TBAR_CHECKED)) | (on ? TBAR_ENABLED : 0) |
                                    (checked ? TBAR_CHECKED : 0));
  const bool changed = before != it.d.state;
  // A changed face is invalidated even when the caller asked for no redraw, because the picture
  // itself is different.
  if ((changed && redraw) || switched) invalidate_item(t, it);
  return changed || switched;
}

void refresh_all(Toolbar* t, bool redraw) {
  // Comes first, because the items below copy what the menu model holds at that moment.
  menu_update_states();
  for (Item& it : t->items) refresh_item(t, it, redraw);
  t->stale = false;
}

struct MoveRequest {
  int offset;  // 1: the toolbar is now shown
  int dy;
};

int move_window(win::HWND w, int kind, uint32_t, int32_t* toolbar_offset, void* user) {
  const auto* m = static_cast<const MoveRequest*>(user);
  // Each window's entry remembers whether it already makes room for the bar, so a repeated request
  // cannot shift it twice. The new value is stored before the tests below, so windows that are
  // left in place are marked too.
  if (*toolbar_offset == m->offset) return 1;
  *toolbar_offset = m->offset;
  if (kind == 14) return 1;
  if (kind == WK_PRESENTATION && wnd_main_maximized()) return 1;
  if (!win::IsWindow(w)) return 1;
  win::RECT r{};
  win::GetWindowRect(w, &r);
  win::POINT p{r.left, r.top};
  // GetWindowRect answers in screen coordinates, while SetWindowPos wants a child's position
  // relative to its parent's client area.
  if (win::HWND parent = win::GetParent(w)) win::ScreenToClient(parent, &p);
  // Moves down by dy when the bar appears and up by the same amount when it goes; the two zeros
  // for the size are ignored because of SWP_NOSIZE.
  win::SetWindowPos(w, win::HWND{}, p.x, p.y + (m->offset ? m->dy : -m->dy), 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  return 1;
}

// Moves the registered windows once the shown state changed.
void apply_layout(Toolbar* t) {
  const bool shown = t->switched_on && t->allowed;
  if (shown == t->shown) return;
  t->shown = shown;
  // One less than the height of the bar, the same figure tbar_height reports: a bar 32 high moves
  // the windows by 31.
  MoveRequest m{shown ? 1 : 0, t->height - 1};
  wl_enum_by_entry(move_window, &m);
}

void show_window(Toolbar* t) {
  tbw_show(t->window, t->switched_on && t->allowed && !t->suspended);
}

// The named styles of the piece in the style box, with the selection step.
void select_style(Toolbar* t);

// Takes the toolbar from the global rather than from its user pointer, so a call that comes after
// the toolbar has gone does nothing.
int style_changed(win::HGLOBAL, void*) {
  if (g_toolbar) select_style(g_toolbar);
  return 1;
}

// The name is copied while the slot is locked, and strnlen stops at the field's end should a name
// fill it without a terminator. Empty when the slot cannot be locked.
std::string style_name(int style, int file) {
  std::string name;
  if (StyleSlot* s = ts_lock_slot(style, file)) {
    name.assign(s->name, strnlen(s->name, sizeof s->name));
    ts_unlock(file);
  }
  return name;
}

// Shows the one named style that covers the whole selection, the default style 1 when no style is
// applied, and otherwise a blank. With one style on all of the text and a second on part of it,
// the second sets `other` and the box goes blank.
void select_style(Toolbar* t) {
  if (!t->style_box) return;
  const int file = cur_piece_file();
  win::HGLOBAL use = ts_table_exists(file) ? ssa_new(file) : win::HGLOBAL{};
  if (use) tb_collect_styles(use);
  int whole = 0, wholes = 0;
  bool other = false, any = false;
  for (int s = ts_next_style(0, file); use && s > 0; s = ts_next_style(s, file)) {
    const uint8_t u = ssa_get(use, s);
    if (u == SSA_NOT_APPLIED) continue;
    any = true;
    const bool named = ts_style_kind(s, file) == TS_KIND_DEFINED;
    if (u == SSA_APPLIED && named) {
      whole = s;
      ++wholes;
    } else {
      // Reached by a style on only part of the selection, and by an unnamed style even if it
      // covers everything; either rules out a single name.
      other = true;
    }
  }
  if (use) ssa_free(use);
  std::string pick;
  if (wholes == 1 && !other) {
    pick = style_name(whole, file);
  } else if (!any && ts_style_exists(1, file)) {
    pick = style_name(1, file);
  }
  auto index = pick.empty() ? -1
                            : win::SendMessageA(t->style_box, win::CB_FINDSTRINGEXACT, win::WPARAM(-1),
                                                lparam(pick.c_str()));
  // Negative when no name was picked and also when the picked name is not in the list.
  if (index < 0) {
    // No one style: a single blank stands for the mixture.
    index = win::SendMessageA(t->style_box, win::CB_FINDSTRINGEXACT, win::WPARAM(-1), lparam(" "));
    if (index < 0) index = win::SendMessageA(t->style_box, win::CB_ADDSTRING, 0, lparam(" "));
  }
  // Setting the selection by message sends the parent no change notification, so showing a style
  // does not apply it to the text.
  win::SendMessageA(t->style_box, win::CB_SETCURSEL, static_cast<win::WPARAM>(index), 0);
}

// Lists the defined styles and the default style 1. The callback is registered last, after the
// list and its selection are in place.
void fill_styles(Toolbar* t) {
  if (!t->style_box) return;
  win::SendMessageA(t->style_box, win::CB_RESETCONTENT, 0, 0);
  const int file = cur_piece_file();
  if (ts_table_exists(file)) {
    for (int s = ts_next_style(0, file); s > 0; s = ts_next_style(s, file)) {
      const int kind = ts_style_kind(s, file);
      if (kind == TS_KIND_EDIT_PARAGRAPH || (kind != TS_KIND_DEFINED && s != 1)) continue;
      const std::string name = style_name(s, file);
      if (name.empty()) continue;
      // The search ignores case, so of "Title" and "title" only the first is listed.
      // tbar_style_chosen compares without case too and also takes the first match.
      if (win::SendMessageA(t->style_box, win::CB_FINDSTRINGEXACT, win::WPARAM(-1), lparam(name.c_str())) >=
          0)
        continue;
      win::SendMessageA(t->style_box, win::CB_ADDSTRING, 0, lparam(name.c_str()));
    }
  }
  select_style(t);
  tb_set_style_callback(style_changed, nullptr, 1);
  t->style_notified = true;
}

void empty_styles(Toolbar* t) {
  if (t->style_box) win::SendMessageA(t->style_box, win::CB_RESETCONTENT, 0, 0);
  if (t->style_notified) tb_set_style_callback(nullptr, nullptr, 1);
  t->style_notified = false;
}

}  // namespace

Toolbar* tbar_create(win::HWND main_window) {
  auto* t = new (std::nothrow) Toolbar;
  if (!t) return nullptr;
  t->parent = main_window;
  const int bx = win::GetSystemMetrics(win::SM_CXBORDER), by = win::GetSystemMetrics(win::SM_CYBORDER);
  // The offset by one border width places the left and top edges just outside the client area; the
  // height below adds both horizontal borders to the 30 pixels.
  t->x = -bx;
  t->y = -by;
  t->height = 30 + 2 * by;
  t->window = tbw_create(t, main_window, t->x, t->y, t->width, t->height);
  if (!t->window) {
    delete t;
    return nullptr;
  }
  int x = 7;
  for (const ToolbarDescriptor& d : kTable) {
    // The style box gets the height of a button as its item rectangle. The 128 of its table row
    // goes separately to tbw_create_style_box.
    Item it{d,   x, d.kind == TBAR_COMBO ? 3 : 2, d.width, d.kind == TBAR_COMBO ? kButtonHeight : d.height,
            true};
    // Items overlap by one pixel so that their borders coincide: the first four start at 7, 34, 61
    // and 88, the separator at 115 and the next button at 122.
    x += d.width - 1;
    if (d.kind == TBAR_COMBO) {
      const win::RECT r = rect_of(it);
      t->style_box = tbw_create_style_box(t->window, r, d.height);
    }
    t->items.push_back(it);
  }
  t->valid = true;
  g_toolbar = t;
  // The hooks read the global when they are called and hold no pointer of their own, so they give
  // null or 0 once there is no toolbar.
  wnd_hooks().toolbar = [] { return g_toolbar ? g_toolbar->window : win::HWND{}; };
  wnd_hooks().toolbar_shown = [] { return tbar_visible(); };
  return t;
}

void tbar_destroy(Toolbar* t) {
  if (!t) return;
  if (t == g_toolbar) {
    // Cleared before anything is torn down, so that calls arriving while the windows are destroyed
    // find no toolbar.
    g_toolbar = nullptr;
    wnd_hooks().toolbar = nullptr;
    wnd_hooks().toolbar_shown = nullptr;
  }
  // Has to run while the style box still exists, since it empties the box as well as removing the
  // callback.
  empty_styles(t);
  if (t->window) {
    tbw_show(t->window, false);
    tbw_destroy(t->window);
  }
  delete t;
}

void tbar_shutdown() {
  // A start-up that stopped after the toolbar was made never closes the
  // main window, so the toolbar goes here if it is still there.
  if (g_toolbar) tbar_destroy(g_toolbar);
}

Toolbar* tbar_current() {
  return g_toolbar;
}

// Lays the other windows out before the bar is shown or hidden, then repaints it whole when it is
// switched on.
void tbar_switch(int on) {
  Toolbar* t = g_toolbar;
  if (!t) return;
  t->switched_on = on != 0;
  apply_layout(t);
  show_window(t);
  if (t->switched_on && t->window) win::InvalidateRect(t->window, nullptr, win::FALSE);
}

void tbar_allow(int allowed) {
  Toolbar* t = g_toolbar;
  if (!t) return;
  t->allowed = allowed != 0;
  // Held away, the windows stay where they are, so that allowing it again
  // only shows it.
  if (t->allowed) apply_layout(t);
  show_window(t);
}

int tbar_is_switched_on() {
  return g_toolbar && g_toolbar->switched_on ? 1 : 0;
}

// Suspension is not considered, so a suspended bar still counts as visible here.
int tbar_visible() {
  return g_toolbar && g_toolbar->switched_on && g_toolbar->allowed ? 1 : 0;
}

// Follows the layout, not the visibility: after tbar_allow(0) the windows have not moved, so the
// height is still reported although tbar_visible gives 0.
int tbar_height() {
  return g_toolbar && g_toolbar->shown ? g_toolbar->height - 1 : 0;
}

win::HWND tbar_window() {
  return g_toolbar ? g_toolbar->window : win::HWND{};
}

void tbar_suspend(int on) {
  Toolbar* t = g_toolbar;
  if (!t) return;
  t->suspended = on != 0;
  show_window(t);
}

// Draws at once into the window instead of waiting for a paint message; tbar_paint itself declines
// when the bar is hidden.
void tbar_repaint() {
  Toolbar* t = g_toolbar;
  if (!t || !t->window) return;
  win::HDC dc = win::GetDC(t->window);
  tbar_paint(t, dc);
  win::ReleaseDC(t->window, dc);
}

// The argument is ignored, and the call is counted even when there is no toolbar.
void tbar_mark_stale(int) {
  ++g_stale_calls;
  if (g_toolbar) g_toolbar->stale = true;
}

int tbar_stale_count() {
  return g_stale_calls;
}

void tbar_refresh_if_stale() {
  Toolbar* t = g_toolbar;
  // A hidden bar keeps its stale mark, so the states are read when it can be seen again.
  if (!t || !t->stale || !t->switched_on || !t->allowed) return;
  refresh_all(t, true);
}

void tbar_close_style_list(int x, int y) {
  Toolbar* t = g_toolbar;
  if (!t || !t->style_box) return;
  for (const Item& it : t->items) {
    if (it.d.kind != TBAR_COMBO) continue;
    const win::RECT r = rect_of(it);
    // The point is in the toolbar's client coordinates. A click on the box itself leaves the list
    // alone, so that the box can handle it.
    if (!win::PtInRect(&r, win::POINT{x, y})) win::SendMessageA(t->style_box, win::CB_SHOWDROPDOWN, 0, 0);
  }
}

void tbar_text_editing(int event) {
  Toolbar* t = g_toolbar;
  if (!t) return;
  if (event == kEventEditingStarted) fill_styles(t);
  if (event == kEventEditingEnded) empty_styles(t);
}

int tbar_help_at(win::HWND window, int x, int y) {
  Toolbar* t = g_toolbar;
  // Any window other than the toolbar's own gets the style box topic; on the bar, the gaps and
  // separators get the topic for no item.
  int context = kHelpStyleBox;
  if (t && window == t->window) {
    const int i = tbar_item_at(t, x, y);
    context = i >= 0 && t->items[i].d.kind != TBAR_SEPARATOR ? t->items[i].d.help : kHelpNoItem;
  }
  hh_help_for_window(window, context);
  return 1;
}

void tbar_paint(Toolbar* t, win::HDC dc) {
  if (!t || !t->switched_on || !t->allowed || t->suspended) return;
  // No invalidation is asked for, because every button is drawn right below anyway.
  if (t->stale) refresh_all(t, false);
  tbw_prepare_paint(dc);
  for (const Item& it : t->items) {
    // The style box is a window of its own and paints itself.
    if (it.d.kind == TBAR_SEPARATOR || it.d.kind == TBAR_COMBO) continue;
    tbw_draw_button(dc, it.x, it.y, it.width, it.height, it.d.image, it.d.state);
  }
}

void tbar_mouse_down(Toolbar* t, int x, int y) {
  if (!t) return;
  tt_hide();
  const int i = tbar_item_at(t, x, y);
  // Refreshes even when the click hit nothing, and before the enabled test, so a press is judged
  // by the current menu state and not by what was last painted.
  refresh_all(t, true);
  if (i < 0) return;
  // With the capture held, the moves and the release arrive here even when the pointer leaves the
  // bar.
  win::SetCapture(t->window);
  t->pressed = i;
  Item& it = t->items[i];
  if (enabled(it)) {
    it.d.state |= TBAR_PRESSED;
    invalidate_item(t, it);
  }
}

void tbar_mouse_move(Toolbar* t, int x, int y, int held) {
  if (!t) return;
  if (t->pressed < 0) {
    // A button held down from elsewhere is being dragged across the bar, so no tooltip is offered.
    if (held) {
      tt_hide();
      return;
    }
    const int i = tbar_item_at(t, x, y);
    if (i >= 0 && t->items[i].d.tooltip >= 0) {
      const win::RECT r = rect_of(t->items[i]);
      tt_track_region(t->window, r, x, y, TBAR_TOOLTIP_BASE, t->items[i].d.tooltip, nullptr, false);
    } else {
      tt_mouse_moved(t->window, x, y);
    }
    return;
  }
  Item& it = t->items[t->pressed];
  if (!enabled(it)) return;
  const bool in = inside(it, x, y);
  // The button pops up when the pointer leaves it and sinks again on return. Comparing with the
  // present bit repaints only when it crosses the edge.
  if (in != ((it.d.state & TBAR_PRESSED) != 0)) {
    it.d.state = static_cast<uint8_t>(in ? it.d.state | TBAR_PRESSED : it.d.state & ~TBAR_PRESSED);
    invalidate_item(t, it);
  }
}

void tbar_mouse_up(Toolbar* t, int x, int y) {
  if (!t) return;
  // Taken before the capture goes: releasing it tells the window the
  // capture changed, which cancels a press.
  const int i = t->pressed;
  t->pressed = -1;
  win::ReleaseCapture();
  tt_hide();
  if (i < 0) return;
  Item& it = t->items[i];
  if (!enabled(it) || it.d.kind == TBAR_COMBO) return;
  const bool in = inside(it, x, y);
  it.d.state &= static_cast<uint8_t>(~TBAR_PRESSED);
  invalidate_item(t, it);
  if (!in) return;
  // Flips the mark at once for display; the next refresh overwrites it with the menu's own state.
  if (it.d.kind == TBAR_TOGGLE) it.d.state ^= TBAR_CHECKED;
  // Runs last, after the press is cleared and repainted, and nothing of the toolbar is touched
  // afterwards, whatever the command does to it.
  cmd_dispatch(it.d.command);
}

// Drops a press without running its command. After an ordinary release `pressed` is already -1, so
// the capture change that follows returns at once.
void tbar_cancel_press(Toolbar* t) {
  if (!t || t->pressed < 0) return;
  Item& it = t->items[static_cast<size_t>(t->pressed)];
  t->pressed = -1;
  if (it.d.state & TBAR_PRESSED) {
    it.d.state &= static_cast<uint8_t>(~TBAR_PRESSED);
    invalidate_item(t, it);
  }
}

void tbar_style_chosen(Toolbar* t) {
  if (!t || !t->style_box) return;
  const auto index = win::SendMessageA(t->style_box, win::CB_GETCURSEL, 0, 0);
  if (index < 0) return;
  char text[TS_NAME_SIZE + 2] = {};
  win::SendMessageA(t->style_box, win::CB_GETLBTEXT, static_cast<win::WPARAM>(index), lparam(text));
  const int file = cur_piece_file();
  // Stays 0 when no style has the chosen text, as with the blank entry for a mixture, and the
  // selection's styles are then left alone.
  int chosen = 0;
  for (int s = ts_next_style(0, file); s > 0 && !chosen; s = ts_next_style(s, file)) {
    if ((ts_style_kind(s, file) == TS_KIND_DEFINED || s == 1) &&
        str_compare_nocase(style_name(s, file).c_str(), text) == 0)
      chosen = s;
  }
  if (!chosen) return;
  // The named styles of the selection go; the chosen one comes unless it
  // is the default style.
  for (int s = ts_next_style(1, file); s > 0; s = ts_next_style(s, file))
    if (ts_style_kind(s, file) == TS_KIND_DEFINED) tb_remove_text_style(s);
  // Style 1 needs no applying: with the named styles removed, the text is already back to the
  // default.
  if (chosen != 1) tb_apply_text_style(chosen);
}

int tbar_item_count(const Toolbar* t) {
  return t ? static_cast<int>(t->items.size()) : 0;
}

// The pointer leads into the toolbar's own item and shows later state changes. It holds until the
// toolbar is destroyed, since no items are added after creation.
const ToolbarDescriptor* tbar_item(const Toolbar* t, int index, win::RECT* rect) {
  if (!t || index < 0 || index >= static_cast<int>(t->items.size())) return nullptr;
  if (rect) *rect = rect_of(t->items[static_cast<size_t>(index)]);
  return &t->items[static_cast<size_t>(index)].d;
}

// Separators and the border pixels shared by neighbours give -1, as does a point outside the bar.
int tbar_item_at(const Toolbar* t, int x, int y) {
  if (!t) return -1;
  for (size_t i = 0; i < t->items.size(); ++i)
    if (t->items[i].d.kind != TBAR_SEPARATOR && inside(t->items[i], x, y)) return static_cast<int>(i);
  return -1;
}

win::HWND tbar_style_box(const Toolbar* t) {
  return t ? t->style_box : win::HWND{};
}
