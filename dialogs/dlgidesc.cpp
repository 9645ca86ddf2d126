// The Description window of an icon, opened beside the icon's symbol.
#include "dialogs/dlgidesc.h"

#include <string>

#include "dialogs/dlgdraw.h"
#include "dialogs/dlggeo.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "frame/wnd_w.h"
#include "shell/help.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "win/controls.h"
#include "win/user.h"

using namespace win;

namespace {

// The caption's small icon.
constexpr int kSmallIcon = 43;

constexpr int kNotifyClicked = 2, kNotifyDraw = 9;
// The longest text one tagged entry holds with its NUL.
constexpr int kLongestText = TAG_MAX_ENTRY - 1;

IconId icon_of(const DialogEvent* record) {
  return static_cast<IconId>(record->param);
}

// Below the icon's symbol in the flowline or library window that shows it.
void place_below_icon(DialogEvent* record) {
  const IconId icon = icon_of(record);
  const HWND map = map_window_of_icon(icon);
  // When no window shows the icon, the dialog stays where it was created.
  if (!map) return;
  RECT symbol{};
  map_symbol_rect(icon, &symbol);
  // Only the height of the symbol's rectangle is used: an icon at y 40 with a symbol 32 high puts
  // the dialog at y 72.
  POINT at{map_icon_x(icon), map_icon_y(icon) + (symbol.bottom - symbol.top)};
  // Two steps, from the map's client area to the screen and from there to the main window's client
  // area, the coordinates the geometry store also keeps.
  ClientToScreen(map, &at);
  if (HWND main = wnd_main_window()) ScreenToClient(main, &at);
  DialogEvent e = dlg_make_event(record->dialog, record->window, record->param);
  e.a = at.x;
  e.b = at.y;
  dlg_window_event(record->window, DLGE_PLACE, &e);
}

void load(DialogEvent* record) {
  const HWND w = record->window;
  const IconId icon = icon_of(record);
  // This limits what the author can type, so that store() does not have to cut it; a text set by
  // the program is not limited by it.
  SendDlgItemMessageA(w, DDSI_TEXT, EM_LIMITTEXT, kLongestText, 0);
  std::string text;
  if (const uint16_t n = nd_get_len(icon, DLGIDESC_TAG)) {
    // One byte more for the NUL, except at 0xFFFF, where adding one would wrap the 16-bit size to
    // 0.
    const uint16_t room = n < 0xFFFF ? static_cast<uint16_t>(n + 1) : n;
    text.assign(room, '\0');
    nd_get_str(icon, DLGIDESC_TAG, text.data(), room);
    // Cut at the first NUL, as the string was filled to its full room and may hold zero bytes
    // after the text.
    text.resize(std::char_traits<char>::length(text.c_str()));
  }
  dlg_set_item_text(w, DDSI_TEXT, text.c_str());
  dlg_focus_item(w, DDSI_TEXT);
  place_below_icon(record);
  // This comes after the placing: at the first opening it records the corner the dialog then has,
  // and later a stored corner that differs takes over from the place below the icon.
  dlg_geo_restore(record);
}

void store(const DialogEvent* record) {
  const HWND w = record->window;
  const int n = dlg_get_item_text_length(w, DDSI_TEXT);
  // One character more than the length, for the NUL the copy ends with.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  dlg_get_item_text(w, DDSI_TEXT, text.data(), n + 1);
  // An empty text is kept as an empty entry, not as no entry.
  size_t length = std::char_traits<char>::length(text.c_str());
  // Cut so that the text and its NUL together stay within TAG_MAX_ENTRY.
  if (length > static_cast<size_t>(kLongestText)) length = kLongestText;
  text.resize(length);
  // The NUL is counted in the size, so an empty text is written as one byte and not as nothing.
  nd_put_block(icon_of(record), DLGIDESC_TAG, text.c_str(), static_cast<uint16_t>(length + 1));
}

}  // namespace

int32_t dlgidesc_event(int event, DialogEvent* record) {
  if (!record) return 0;
  switch (event) {
    case DLGE_LOAD:
      wnd_set_small_icon(record->window, kSmallIcon);
      // The text is filled in before the window is placed and its stored geometry restored.
      load(record);
      return 1;
    case DLGE_CLOSING:
      // Cancel leaves the icon's description as it was, but the window's position and size are
      // kept either way.
      if (record->item != IDCANCEL) store(record);
      dlg_geo_store(record);
      return 0;
    case DLGE_COMMAND:
      // Other notifications of the same control go on to the default handling.
      if (record->item == DDSI_HELP && record->notify == kNotifyClicked) {
        hh_help_for_window(record->window, 0);
        return 0;
      }
      if (record->item == DDSI_LINE && record->notify == kNotifyDraw) {
        // The line is drawn vertically along the left edge of the rectangle in the record; without
        // a record nothing is drawn.
        if (const auto* d = static_cast<const DlgDrawRecord*>(record->data))
          dlg_draw_etched_line(d->dc, d->rect, true);
        return 0;
      }
      break;
    case DLGE_MODALITY:
      // Other windows stay disabled while a description is edited.
      return 0;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

void dlgidesc_register() {
  // Until this has run, events for the template find no handler and are answered with 0.
  dlg_set_handler(DLGIDESC_DIALOG, dlgidesc_event);
}
