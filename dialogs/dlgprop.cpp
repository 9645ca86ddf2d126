// The header, title and frame layers of the icon properties dialogs.
#include "dialogs/dlgprop.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgdraw.h"
#include "dialogs/dlggeo.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "fileops/pending.h"
#include "frame/intl_w.h"
#include "frame/str.h"
#include "shell/mapdraw.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "text/fontstk.h"
#include "text/fontw.h"
#include "win/gdi.h"
#include "win/shell.h"
#include "win/user.h"

using namespace win;

namespace {

// Gives icon properties dialogs their shared behaviour by passing each event down a chain of
// layers, from dlgprop_header_event through dlgprop_event to dlgprop_frame_event and on through
// next_layer. A layer either returns an answer, which ends the chain, or does its part and lets
// the event continue. Resizing depends on that order: the header layer measures the change before
// the frame layer's relayout sets a new size base. The one piece of state kept here is the
// title-changed flag.
constexpr int kStrSize = 7433;
constexpr int kStrId = 7434;
constexpr int kStrNo = 7435;
constexpr int kStrYes = 7436;
constexpr int kStrLibrary = 6820;
constexpr int kStrLinked = 6821;
constexpr IconAttrKey kReferencedByName = 3;
constexpr int kNotifyClicked = 2;
constexpr int kNotifyTitleChanged = 4;
constexpr int kNotifyDraw = 9;
constexpr int kHelpContextBase = 5000;
constexpr int kTitleFont = 15;
constexpr int kTitleFontLarge = 16;
constexpr int kLargeScreenPixels = 120;
constexpr int kCaptionMax = 409;
constexpr int kFileIconSize = 32;
constexpr int kLibraryRoot = 2;

// The title-changed flag belongs to the properties dialog shown last.
bool g_title_changed = false;

IconId icon_of(const DialogEvent* record) {
  return static_cast<IconId>(record->param);
}

std::string text(int number) {
  char s[128] = "";
  str_load_resource(s, sizeof s, number, 0);
  return s;
}

// True for an icon at or below node 2 of a library file that is open; the file is tested first.
bool in_open_library(IconId icon) {
  const int file = nd_id_file(icon);
  return nd_file_is_open(file) && nd_file_is_library(file) &&
         nd_is_within(icon, nd_make_id(file, kLibraryRoot));
}

void refresh_title(IconId icon) {
  if (in_open_library(icon))
    clwnd_select_entry(icon);
  else
    title_refresh_windows(icon);
}

// Puts a question to the dialog through its window, from the top of its own handling. A
// DLGE_MOVES_SYMBOL that comes down to the frame layer unanswered gives 0.
int32_t ask(const DialogEvent* record, int event) {
  DialogEvent e = dlg_make_event(record->dialog, record->window, record->param);
  return dlg_window_event(record->window, event, &e);
}

// Shifts an item and then stretches its right and bottom edges: left 20 and right 60 with dx 10
// and grow_x 5 become 30 and 75. Items the template lacks are skipped.
void move_item(HWND w, int item, int dx, int dy, int grow_x, int grow_y) {
  if (!dlg_item_window(w, item)) return;
  RECT r = dlg_get_item_rect(w, item);
  r.left += dx;
  r.right += dx + grow_x;
  r.top += dy;
  r.bottom += dy + grow_y;
  dlg_set_item_rect(w, item, r);
}

void show_header(const DialogEvent* record) {
  const HWND w = record->window;
  const IconId icon = icon_of(record);
  char line[64];
  // The string resource is the format itself, so it must take exactly one long argument; the size
  // text below follows the same rule.
  std::snprintf(line, sizeof line, text(kStrId).c_str(), static_cast<long>(static_cast<int32_t>(icon)));
  dlg_set_item_text(w, DPI_ID, line);
  std::snprintf(line, sizeof line, text(kStrSize).c_str(), static_cast<long>(nd_icon_size(icon)));
  dlg_set_item_text(w, DPI_SIZE, line);
  uint32_t when = 0;
  // Without a usable time the date item is left alone, because line still holds the size text.
  if (nd_get_mod_time(icon, &when) && when && intl_format_short_date(line, sizeof line, when) > 0)
    dlg_set_item_text(w, DPI_DATE, line);
  dlg_set_item_text(w, DPI_REFERENCED, text(nd_get_attr(icon, kReferencedByName) ? kStrYes : kStrNo).c_str());
}

void draw_symbol(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(window);
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  dlg_draw_bevel(d->dc, d->rect, 0, true, false, true, window);
  const IconId icon = icon_of(record);
  const int symbol = map_icon_symbol(icon);
  const int x = (d->rect.left + d->rect.right) / 2;
  // The point passed on is the symbol's hotspot, not its top. In a box from 0 to 40, a symbol 20
  // high with its hotspot at 10 gives 20 - 10 + 1 + 10 = 21.
  const int y = (d->rect.top + d->rect.bottom) / 2 - sym_height(symbol) / 2 + 1 + sym_hotspot_y(symbol);
  map_draw_icon_symbol(d->dc, icon, 0, x, y, 0);
}

// Appends to the caption the window already has, so it must run once per opening; a second run
// would add the suffix again. A linked icon gets the linked text even when it also lies in an open
// library.
void caption_suffix(const DialogEvent* record) {
  const IconId icon = icon_of(record);
  int suffix = 0;
  if (cl_linked_library_icon(icon))
    suffix = kStrLinked;
  else if (in_open_library(icon))
    suffix = kStrLibrary;
  if (!suffix) return;
  char caption[kCaptionMax + 1] = "";
  GetWindowTextA(record->window, caption, sizeof caption);
  const std::string joined = std::string(caption) + text(suffix);
  char out[kCaptionMax + 1];
  str_copy_bounded(out, joined.c_str(), sizeof out);
  SetWindowTextA(record->window, out);
}

void frame_show(DialogEvent* record) {
  const HWND w = record->window;
  HDC screen = GetDC(HWND{});
  const int pixels = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(HWND{}, screen);
  FontHandleRecord font{};
  if (fstk_get_font(pixels == kLargeScreenPixels ? kTitleFontLarge : kTitleFont, &font) && font.font)
    dlg_set_item_font(w, DPI_TITLE, font.font);
  dlg_focus_item(w, DPI_TITLE);
  dlg_set_default_button(w, DPI_OK);
  // The size base is taken after the placement is restored, so later size changes count from the
  // restored size.
  dlg_geo_restore(record);
  dlg_geo_set_size_base(record);
}

void draw_picture(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  FillRect(d->dc, &d->rect, HBRUSH(GetStockObject(WHITE_BRUSH).v));
  dlg_draw_bevel(d->dc, d->rect, 0, true, false, true, RGB(255, 255, 255));
  // The handler gets a copy of the draw record with the bevel's two pixels cut off each side: 0 to
  // 100 becomes 2 to 98. The copy lives on the stack, so it is good for this call alone.
  DlgDrawRecord inner = *d;
  inner.rect.left += 2;
  inner.rect.top += 2;
  inner.rect.right -= 2;
  inner.rect.bottom -= 2;
  DialogEvent e = dlg_make_event(record->dialog, record->window, record->param);
  e.item = record->item;
  e.data = &inner;
  dlg_window_event(record->window, DLGE_DRAW_PICTURE, &e);
}

// Keeps the items attached to their edges. With dx 30 and dy 20, OK and Cancel move right by 30,
// Help moves by both, the title widens by 30 and the separators lengthen by 20.
void relayout(DialogEvent* record) {
  int32_t dx = 0, dy = 0;
  dlg_geo_size_delta(record, &dx, &dy);
  const HWND w = record->window;
  if (dx || dy) {
    move_item(w, DPI_OK, dx, 0, 0, 0);
    move_item(w, DPI_CANCEL, dx, 0, 0, 0);
    move_item(w, DPI_HELP, dx, dy, 0, 0);
    move_item(w, DPI_TITLE, 0, 0, dx, 0);
    move_item(w, DPI_LEFT_SEPARATOR, 0, 0, 0, dy);
    move_item(w, DPI_RIGHT_SEPARATOR, dx, 0, 0, dy);
  }
  dlg_geo_set_size_base(record);
}

int32_t next_layer(int event, DialogEvent* record, const void* table, int with_node) {
  return with_node ? dlgnode_event(event, record, table) : dlg_default_event(event, record, table);
}

}  // namespace

int32_t dlgprop_header_event(int event, DialogEvent* record, const void* table) {
  if (!record) return 0;
  switch (event) {
    case DLGE_LOAD:
      show_header(record);
      break;
    case DLGE_COMMAND:
      if (record->item == DPI_SYMBOL && record->notify == kNotifyDraw) draw_symbol(record);
      break;
    case DLGE_OPENED:
      caption_suffix(record);
      // Ends the chain here, so the lower layers do not see DLGE_OPENED.
      return 0;
    case DLGE_SIZED:
      if (ask(record, DLGE_MOVES_SYMBOL)) {
        int32_t dx = 0, dy = 0;
        // Must be read before dlgprop_event passes the event on, since relayout resets the base
        // and the difference would then be zero.
        dlg_geo_size_delta(record, &dx, &dy);
        if (dy) move_item(record->window, DPI_SYMBOL, 0, dy, 0, 0);
      }
      break;
    default:
      break;
  }
  // The title layer refreshes the title on OK and after Cancel.
  return dlgprop_event(event, record, table);
}

int32_t dlgprop_event(int event, DialogEvent* record, const void* table) {
  if (!record) return 0;
  const IconId icon = icon_of(record);
  // Filling the title while the dialog loads can also report a change. DLGE_SHOWN comes after
  // loading, so clearing the flag here leaves the user's edits to count.
  if (event == DLGE_SHOWN) g_title_changed = false;
  if (event == DLGE_COMMAND && record->item == DPI_TITLE && record->notify == kNotifyTitleChanged)
    g_title_changed = true;
  if (event == DLGE_CLOSING && record->item != IDCANCEL) {
    refresh_title(icon);
    const int type = nd_icon_type(icon);
    // The map shows these icons' attached titles beside them.
    if (g_title_changed && (type == ND_INTERACTION || type == ND_DECISION || type == ND_FRAMEWORK))
      map_redraw_icon(icon);
  }
  const int32_t answer = dlgprop_frame_event(event, record, table, 1);
  // Done after the lower layers have handled the cancel, so the map draws the title as they leave
  // it.
  if (event == DLGE_CANCELLED) map_redraw_icon_title(icon);
  return answer;
}

int32_t dlgprop_frame_event(int event, DialogEvent* record, const void* table, int with_node) {
  if (!record) return 0;
  switch (event) {
    case DLGE_LOAD:
      frame_show(record);
      break;
    case DLGE_CLOSING:
      dlg_geo_store(record);
      break;
    case DLGE_COMMAND:
      if (record->item == DPI_HELP && record->notify == kNotifyClicked) {
        hh_help_for_window(record->window, kHelpContextBase + record->dialog);
        return 0;
      }
      if (record->notify == kNotifyDraw && record->item == DPI_PICTURE) {
        draw_picture(record);
        return 0;
      }
      if (record->notify == kNotifyDraw &&
          (record->item == DPI_LEFT_SEPARATOR || record->item == DPI_RIGHT_SEPARATOR)) {
        if (const auto* d = static_cast<const DlgDrawRecord*>(record->data))
          dlg_draw_etched_line(d->dc, d->rect, true);
        return 0;
      }
      break;
    case DLGE_SIZED:
      relayout(record);
      break;
    case DLGE_MIN_SIZE:
      dlg_geo_min_size(record);
      return 0;
    case DLGE_DRAW_PICTURE:
    // A dialog that does not handle these itself gets 0: no picture is drawn and the symbol stays
    // put.
    case DLGE_MOVES_SYMBOL:
      return 0;
    case DLGE_MAY_ACT:
      // Help never checks or stores the fields.
      if (record->item == DPI_HELP) return 1;
      break;
    default:
      break;
  }
  return next_layer(event, record, table, with_node);
}

bool dlgprop_title_changed() {
  return g_title_changed;
}

void dlgprop_draw_file_icon(HDC dc, const char* path, const RECT& rect) {
  if (!dc || !path || !*path) return;
  // The type is asked by the name alone: no file is made for the asking.
  SHFILEINFOA info{};
  if (!SHGetFileInfoA(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                      SHGFI_ICON | SHGFI_USEFILEATTRIBUTES) ||
      !info.hIcon) {
    // No icon by name, so the file itself is asked, starting from a cleared record.
    info = SHFILEINFOA{};
    if (!SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_ICON) || !info.hIcon) return;
  }
  // Centres the icon: a rectangle 100 wide puts it 34 from the left. In one narrower than 32 it
  // sticks out on both sides.
  const int x = rect.left + (rect.right - rect.left - kFileIconSize) / 2;
  const int y = rect.top + (rect.bottom - rect.top - kFileIconSize) / 2;
  DrawIconEx(dc, x, y, info.hIcon, kFileIconSize, kFileIconSize, 0, HBRUSH{}, DI_NORMAL);
  // SHGFI_ICON hands over an icon that the caller must destroy.
  DestroyIcon(info.hIcon);
}
