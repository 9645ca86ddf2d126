// The RTF Import dialog: two pairs of radio buttons over the root icon's
// attributes, read when it opens and written only when OK ends it.
#include "text/rtfdlg.h"

#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/screen_w.h"
#include "fileops/open.h"
#include "frame/wnd_w.h"
#include "store/node.h"
#include "text/rtfimport.h"
#include "win/user.h"

namespace {

IconId root_of(const DialogEvent* record) {
  return static_cast<IconId>(record->param);
}

// Centred over the presentation window (the main window when there is none).
void centre(const DialogEvent* record) {
  win::HWND over = scr_window();
  if (!over || !win::IsWindowVisible(over)) over = wnd_main_window();
  const win::RECT box = dlg_item_rect_in_main(record->window);
  const win::RECT under = over ? dlg_item_rect_in_main(over) : box;
  const int w = box.right - box.left, h = box.bottom - box.top;
  dlg_move_in_main(record->window, under.left + (under.right - under.left - w) / 2,
                   under.top + (under.bottom - under.top - h) / 2);
}

}  // namespace

int32_t rtf_import_dialog_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_PLACE:
    case DLGE_PLACE_DEFAULT:
      centre(record);
      return 0;
    case DLGE_LOAD: {
      const IconId root = root_of(record);
      dlg_check_radio(w, RTF_ITEM_IGNORE, RTF_ITEM_NEW_ICON,
                      nd_get_attr(root, RTF_ATTR_IGNORE_BREAKS) ? RTF_ITEM_IGNORE : RTF_ITEM_NEW_ICON);
      dlg_check_radio(w, RTF_ITEM_STANDARD, RTF_ITEM_SCROLLING,
                      nd_get_attr(root, RTF_ATTR_SCROLLING) ? RTF_ITEM_SCROLLING : RTF_ITEM_STANDARD);
      dlg_focus_item(w, win::IDOK);
      return 1;
    }
    case DLGE_COMMAND:
      if (record->item == win::IDOK) {
        // The choice is kept with the piece; Cancel leaves it as it was.
        const IconId root = root_of(record);
        const int ignore = dlg_button_checked(w, RTF_ITEM_IGNORE) ? 1 : 0;
        const int scrolling = dlg_button_checked(w, RTF_ITEM_SCROLLING) ? 1 : 0;
        if (nd_get_attr(root, RTF_ATTR_IGNORE_BREAKS) != ignore)
          nd_set_attr(root, RTF_ATTR_IGNORE_BREAKS, ignore);
        if (nd_get_attr(root, RTF_ATTR_SCROLLING) != scrolling)
          nd_set_attr(root, RTF_ATTR_SCROLLING, scrolling);
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

int rtf_import_dialog_choice(uint32_t icon, int16_t* flags) {
  const int file = icon ? nd_id_file(icon) : cur_piece_file();
  const IconId root = file ? nd_make_id(file, 1) : 0;
  if (!root || !nd_is_valid_icon(root)) {
    // No piece to keep a choice in: the page breaks are ignored.
    if (flags) *flags = RTF_IGNORE_PAGE_BREAKS;
    return 1;
  }
  if (!dlg_handler(RTF_IMPORT_DIALOG)) dlg_set_handler(RTF_IMPORT_DIALOG, rtf_import_dialog_event);
  if (dlg_run_modal(RTF_IMPORT_DIALOG, static_cast<int32_t>(root), nullptr, 0) != win::IDOK) return 0;
  if (flags) {
    *flags = 0;
    if (nd_get_attr(root, RTF_ATTR_IGNORE_BREAKS)) *flags |= RTF_IGNORE_PAGE_BREAKS;
    if (nd_get_attr(root, RTF_ATTR_SCROLLING)) *flags |= RTF_SCROLLING;
  }
  return 1;
}
