// The calculation window: its place kept on the icon, the editor control
// filling it, storing on OK, on the close box's Yes and when another
// operation asks first, and the calculation font of every window.
#include "dialogs/dlgcalcw.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgcalc.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// The caption's small icon.
constexpr int kSmallIcon = 32;

constexpr const char* kSection = "Preferences";
constexpr const char* kFontKey = "CalcFont";
constexpr const char* kSizeKey = "CalcSize";
constexpr const char* kDefaultFont = "MS Sans Serif";
constexpr int kDefaultSize = 8;
// A size read from a hand-edited settings file is trusted only this far: a
// zero, negative or huge value would give no font or overflow its height.
constexpr int kLargestSize = 1000;
constexpr int kFontNameMax = 31;
constexpr int kNotifyChanged = 4;
constexpr int kFontMappingChanged = 61;
// The icon carries a calculation.
constexpr IconAttrKey kHasCalculation = 1;
// Message 8: save the changes? (1 Yes, 2 No, 3 Cancel); message 9 form 4:
// no memory to save.
constexpr int kMsgSaveChanges = 8, kAskBeforeOther = 1, kAskAtClose = 2;
constexpr int kMsgNoMemory = 9, kNoMemoryToSave = 4;
constexpr int kYes = 1, kNo = 2, kCancel = 3;

// The work area of a calculation window.
struct CalcWork {
  int32_t dirty;    // changed since last stored
  int32_t closing;  // closed by another operation: closing stores nothing more
  int32_t storing;  // storing without closing
  int32_t shown;    // opened: moves from now on are the author's
};

const DialogItemEntry kTable[] = {
    {DIK_CALCULATION, DLGCALCW_EDIT, DLGCALC_CODE_TAG, 0, 0},
    {DIK_END, 0, 0, 0, 0},
};
DialogItemEntry g_table[sizeof kTable / sizeof kTable[0]];

HFONT g_font{};
int g_open = 0;

CalcWork* work_of(HWND w) {
  return static_cast<CalcWork*>(dlg_get_work_area(w));
}
IconId icon_of(const DialogEvent* record) {
  return static_cast<IconId>(record->param);
}

HFONT make_font() {
  char name[kFontNameMax + 1] = "";
  int size = kDefaultSize;
  dlgcalc_get_font(name, sizeof name, &size);
  // Points at 96 pixels to the inch, as a character height.
  return CreateFontA(-(size * 96 + 36) / 72, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, name);
}

void give_font(HWND w) {
  if (g_font) SendDlgItemMessageA(w, DLGCALCW_EDIT, WM_SETFONT, static_cast<WPARAM>(g_font.v), 1);
}

// The editor control one pixel past the client area each way, so that its
// border does not show.
void fit_editor(HWND w) {
  RECT c{};
  GetClientRect(w, &c);
  if (HWND e = GetDlgItem(w, DLGCALCW_EDIT))
    SetWindowPos(e, HWND{}, -1, -1, c.right + 2, c.bottom + 2, SWP_NOZORDER | SWP_NOACTIVATE);
}

void store_place(HWND w, IconId icon) {
  if (IsZoomed(w)) return;
  const RECT r = dlg_item_rect_in_main(w);
  int16_t place[5] = {0, static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                      static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom)};
  int16_t before[5] = {};
  if (nd_get_block(icon, DLGCALCW_PLACE_TAG, before, sizeof before) == sizeof before &&
      std::memcmp(before, place, sizeof place) == 0)
    return;
  nd_put_block(icon, DLGCALCW_PLACE_TAG, place, sizeof place);
}

// The stored place: the stored size (at least the minimum) at the stored
// corner, moved onto the screen without resizing. False without one.
bool restore_place(HWND w, IconId icon) {
  int16_t place[5] = {};
  if (nd_get_block(icon, DLGCALCW_PLACE_TAG, place, sizeof place) != sizeof place) return false;
  int width = place[3] - place[1], height = place[4] - place[2];
  if (width < DLGCALCW_MIN_WIDTH) width = DLGCALCW_MIN_WIDTH;
  if (height < DLGCALCW_MIN_HEIGHT) height = DLGCALCW_MIN_HEIGHT;
  SetWindowPos(w, HWND{}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  POINT corner{place[1], place[2]};
  if (HWND main = wnd_main_window()) ClientToScreen(main, &corner);
  RECT on_screen{corner.x, corner.y, corner.x + width, corner.y + height};
  wnd_fit_on_screen(&on_screen);
  POINT at{on_screen.left, on_screen.top};
  if (HWND main = wnd_main_window()) ScreenToClient(main, &at);
  dlg_move_in_main(w, at.x, at.y);
  return true;
}

int32_t to_node(int event, DialogEvent* record) {
  return dlgnode_event(event, record, g_table);
}

// Validation before OK: the snapshot the node layer keeps, then the check
// and store of the text. False when refused.
bool take_snapshot(DialogEvent* record) {
  if (dlgnode_has_snapshot(record->window)) return true;
  DialogEvent create = dlg_make_event(record->dialog, record->window, record->param);
  if (to_node(DLGE_CREATE, &create)) return true;
  show_message(kMsgNoMemory, kNoMemoryToSave);
  return false;
}

bool validate(HWND w) {
  DialogEvent ask = dlg_make_event(DLGCALCW_DIALOG, w, dlg_get_param(w));
  ask.item = IDOK;
  ask.notify = 2;
  return dlg_window_event(w, DLGE_MAY_ACT, &ask) != 0;
}

// What closing does after the node layer: on OK the icon's calculation mark
// follows whether it now has code, and its map window shows it.
void after_close(const DialogEvent* record) {
  if (record->item != IDOK) return;
  const IconId icon = icon_of(record);
  if (!nd_is_valid_icon(icon)) return;
  nd_set_attr(icon, kHasCalculation, nd_get_len(icon, DLGCALC_CODE_TAG) ? 1 : 0);
  map_scroll_to_icon(icon);
}

// Stores the text now and keeps the window open; false when it was refused.
bool store_now(DialogEvent* record) {
  const HWND w = record->window;
  CalcWork* work = work_of(w);
  if (!work || !work->dirty) return true;
  work->storing = 1;
  const bool ok = validate(w);
  if (ok) {
    DialogEvent close = dlg_make_event(record->dialog, w, record->param);
    close.item = IDOK;
    to_node(DLGE_CLOSING, &close);
    after_close(&close);
    DialogEvent end = dlg_make_event(record->dialog, w, record->param);
    to_node(DLGE_END, &end);
    work->dirty = 0;
  }
  work->storing = 0;
  return ok;
}

void caption_text(HWND w, char* text, int size) {
  text[0] = '\0';
  GetWindowTextA(w, text, size);
}

// Another operation wants the text: the author saves, goes on without
// saving, or stops it (answered 1). Event 50 closes the window then.
int32_t before_other(DialogEvent* record, bool close) {
  const HWND w = record->window;
  CalcWork* work = work_of(w);
  if (!work) return 0;
  if (work->dirty) {
    wnd_bring_to_front(w);
    char caption[256];
    caption_text(w, caption, sizeof caption);
    const int answer = show_message(kMsgSaveChanges, kAskBeforeOther, caption);
    if (answer == kNo) return 1;
    if (answer == kYes && !store_now(record)) return 1;
  }
  if (close) {
    work->closing = 1;
    dlg_close_modeless(w, IDCANCEL, 0);
  }
  return 0;
}

int32_t close_box(DialogEvent* record) {
  const HWND w = record->window;
  CalcWork* work = work_of(w);
  if (!work || !work->dirty) {
    dlg_close_modeless(w, IDCANCEL, 1);
    return 0;
  }
  char caption[256];
  caption_text(w, caption, sizeof caption);
  const int answer = show_message(kMsgSaveChanges, kAskAtClose, caption);
  if (answer == kYes) {
    if (validate(w)) dlg_close_modeless(w, IDOK, 0);
  } else if (answer == kCancel) {
    dlg_close_modeless(w, IDCANCEL, 1);
  }
  return 0;
}

int refont(HWND w, int kind, uint32_t, void*) {
  if (kind == DLGCALCW_DIALOG) give_font(w);
  return 1;
}

}  // namespace

int dlgcalc_get_font(char* name, int size_of_name, int* size) {
  char font[kFontNameMax + 1] = "";
  ini_read_string(font, sizeof font, kSection, kFontKey, kDefaultFont);
  if (name && size_of_name > 0) std::snprintf(name, static_cast<size_t>(size_of_name), "%s", font);
  int points = ini_read_int(kSection, kSizeKey, kDefaultSize);
  if (points < 1 || points > kLargestSize) points = kDefaultSize;
  if (size) *size = points;
  return points;
}

void dlgcalc_set_font(const char* name, int size) {
  if (name) {
    char font[kFontNameMax + 1];
    std::snprintf(font, sizeof font, "%s", name);
    ini_write_string(kSection, kFontKey, font);
  }
  if (size) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", size);
    ini_write_string(kSection, kSizeKey, text);
  }
  if (g_open <= 0) return;
  const HFONT old = g_font;
  g_font = make_font();
  if (!g_font) {
    g_font = old;
    return;
  }
  wl_enum_child_windows(refont, nullptr);
  if (old) DeleteObject(old);
}

HGLOBAL dlgcalc_window_text(IconId icon) {
  const HWND w = wl_find_window(DLGCALCW_DIALOG, icon);
  return w ? dlg_get_item_text_handle(w, DLGCALCW_EDIT) : HGLOBAL{};
}

int dlgcalc_window_count() {
  return g_open;
}

int32_t dlgcalcw_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  CalcWork* work = work_of(w);
  switch (event) {
    case DLGE_WORK_SIZE:
      return static_cast<int32_t>(sizeof(CalcWork));
    case DLGE_ITEM_TABLE:
    case DLGE_PRINT_TABLE:
      for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) g_table[i] = kTable[i];
      record->data = g_table;
      return 1;
    case DLGE_PLACE:
      if (restore_place(w, icon_of(record))) return 0;
      break;
    case DLGE_PLACE_DEFAULT:
      if (restore_place(w, icon_of(record))) return 0;
      break;
    // The window is no snapshot of the icon: what was not stored is simply
    // not stored.
    case DLGE_CREATE:
    case DLGE_CANCELLED:
    case DLGE_MAY_SUBCLASS_3D:
      return 1;
    case DLGE_END: {
      if (g_open > 0 && --g_open == 0 && g_font) {
        DeleteObject(g_font);
        g_font = HFONT{};
      }
      break;
    }
    case DLGE_LOAD: {
      fit_editor(w);
      wnd_set_small_icon(w, kSmallIcon);
      if (!g_font) g_font = make_font();
      give_font(w);
      ++g_open;
      // Showing the stored text is no change of the author's.
      const int32_t answer = to_node(event, record);
      if (work) work->dirty = 0;
      return answer;
    }
    case DLGE_PRINT_ICON:
      if (!nd_get_len(icon_of(record), DLGCALC_CODE_TAG)) return 1;
      break;
    case DLGE_COMMAND:
      if (record->item == DLGCALCW_EDIT && record->notify == kNotifyChanged && work) work->dirty = 1;
      break;
    case DLGE_OPENED:
      dlgnode_set_caption(w);
      if (work) work->shown = 1;
      break;
    case DLGE_TITLE_CHANGED:
      if (static_cast<IconId>(record->value) == icon_of(record)) dlgnode_set_caption(w);
      return 0;
    case DLGE_SIZED:
      fit_editor(w);
      if (work && work->shown) store_place(w, icon_of(record));
      return 0;
    case DLGE_MOVED:
      if (work && work->shown) store_place(w, icon_of(record));
      return 0;
    case DLGE_MIN_SIZE:
      if (auto* p = static_cast<POINT*>(record->data)) *p = POINT{DLGCALCW_MIN_WIDTH, DLGCALCW_MIN_HEIGHT};
      return 0;
    case DLGE_MAX_SIZE:
      if (auto* p = static_cast<POINT*>(record->data)) {
        RECT area{};
        wnd_work_area(&area);
        *p = POINT{area.right - area.left + 2 * GetSystemMetrics(SM_CXFRAME),
                   area.bottom - area.top + 2 * GetSystemMetrics(SM_CYFRAME)};
      }
      return 0;
    case DLGE_MODALITY:
      // Usable beside other windows, blocking ones included.
      return 2;
    case DLGE_MOUSE_OVER_BELOW:
      return 0;
    case DLGE_MAY_ACT:
      if (record->item == IDOK && !take_snapshot(record)) return 0;
      break;
    case DLGE_CLOSE_BOX:
      return close_box(record);
    case DLGE_MAY_RUN:
      return before_other(record, false);
    case DLGE_MAY_CLOSE_CALCS:
      return before_other(record, true);
    case DLGE_STORE_EDIT_TEXT:
      return store_now(record) ? 1 : 0;
    case kFontMappingChanged:
      dlgnode_set_caption(w);
      if (work && !work->dirty) {
        dlgitm_run_item(w, g_table, DLGCALCW_EDIT, DIM_SHOW);
        work->dirty = 0;
      }
      return 0;
    case DLGE_CLOSING: {
      if (work && work->closing) return 0;
      const int32_t answer = to_node(event, record);
      after_close(record);
      return answer;
    }
    default:
      break;
  }
  return to_node(event, record);
}

void dlgcalcw_register() {
  dlg_set_handler(DLGCALCW_DIALOG, dlgcalcw_event);
}
