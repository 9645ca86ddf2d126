// The video setup dialog: discovery fills its lists, OK takes the choice
// through video_setup_take, and the program's icon and etched lines are
// drawn into its owner-drawn items.
#include "media/vdosetup.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dialogs/dlgdraw.h"
#include "dialogs/dlgrun.h"
#include "frame/message.h"
#include "frame/str.h"
#include "media/vdodrv.h"
#include "media/vdoscan.h"
#include "shell/help.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

using namespace win;

// Runs the modal dialog in which the author picks a video player, an overlay and a serial port.
// Filling it scans drivers and ports, and a combo entry for a device carries its index in the
// scanned list as item data; OK reads those indexes back and hands them on with the port's text.
// The list lives in a SetupRun that hangs on the window from its initialisation to its
// destruction. When there is nothing to offer, a posted command makes video inert and closes the
// dialog.
constexpr int kMessageNoVideo = 17;
constexpr int kWordMemory = 1, kWordNoDrivers = 2, kWordNoPorts = 3;
constexpr int kMessageSetup = 19;
constexpr int kWordSelect = 1;
constexpr int kStringPort = 1456;
constexpr int kProgramIcon = 1;
constexpr int kHelp = 3;

// Combo entries refer to this list by index, so it must not be reordered while the dialog can
// still take a choice.
struct SetupRun {
  std::vector<VideoDriverEntry> list;
};

LRESULT item_message(HWND w, int item, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return SendDlgItemMessageA(w, item, msg, wp, lp);
}

// A negative answer means the text was not added, and there is then no entry to hold the data.
void add_entry(HWND w, int item, const char* text, int data) {
  const LRESULT at = item_message(w, item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (at >= 0) item_message(w, item, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
}

// Selects the entry whose text is exactly the configured one, else the
// first.
void select_configured(HWND w, int item, const char* wanted) {
  const int count = static_cast<int>(item_message(w, item, CB_GETCOUNT));
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    char text[64] = "";
    // CB_GETLBTEXT copies without a limit, so the length is asked first: 63 characters fit with
    // their terminator, 64 are passed over.
    if (item_message(w, item, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) >= static_cast<LRESULT>(sizeof text))
      continue;
    item_message(w, item, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (std::strcmp(text, wanted) == 0) {
      chosen = i;
      break;
    }
  }
  if (count > 0) item_message(w, item, CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

// Nothing to choose from: the author is told why and video goes inert.
void give_up(HWND w, int word) {
  show_message(kMessageNoVideo, word);
  // Posted rather than sent, because this runs inside WM_INITDIALOG: the dialog ends after its
  // initialisation has returned.
  PostMessageA(w, WM_COMMAND, MAKEWPARAM(VDO_SETUP_NO_VIDEO, 0), 0);
}

void fill(HWND w, SetupRun* run) {
  VideoState configured{};
  video_read_settings(&configured);
  const int scanned = video_scan_drivers(&run->list);
  for (size_t i = 0; i < run->list.size(); ++i) {
    const VideoDriverEntry& e = run->list[i];
    // A kept-out device is not shown but keeps its place in the list, so the index i of later
    // devices still matches.
    if (e.keep_out) continue;
    add_entry(w, e.device_class == VDO_CLASS_PLAYER ? VDO_SETUP_PLAYERS : VDO_SETUP_OVERLAYS, e.name,
              static_cast<int>(i));
  }
  // The list always starts with its two "None" entries.
  if (scanned != 0 || run->list.size() <= 2) {
    give_up(w, scanned != 0 ? kWordMemory : kWordNoDrivers);
    return;
  }
  int ports[4] = {};
  const int count = video_probe_ports(configured.port, ports);
  if (count == 0) {
    give_up(w, kWordNoPorts);
    return;
  }
  char format[16] = "";
  if (!str_load_resource(format, sizeof format, kStringPort, 0))
    str_copy_bounded(format, "Com%d", sizeof format);
  for (int i = 0; i < count; ++i) {
    char name[16];
    // With the fallback format, port 2 becomes "Com2".
    std::snprintf(name, sizeof name, format, ports[i]);
    add_entry(w, VDO_SETUP_PORTS, name, ports[i]);
  }
  select_configured(w, VDO_SETUP_PORTS, configured.port);
  select_configured(w, VDO_SETUP_PLAYERS, configured.player_name);
  select_configured(w, VDO_SETUP_OVERLAYS, configured.overlay_name);
}

// The list entry behind a combo box's selection; -1 without one.
int chosen_entry(HWND w, int item) {
  const LRESULT at = item_message(w, item, CB_GETCURSEL);
  if (at < 0) return -1;
  // The combo position can differ from the list index, so the index is read from the item data.
  return static_cast<int>(item_message(w, item, CB_GETITEMDATA, static_cast<WPARAM>(at)));
}

void take(HWND w, SetupRun* run) {
  const int player = chosen_entry(w, VDO_SETUP_PLAYERS);
  const int overlay = chosen_entry(w, VDO_SETUP_OVERLAYS);
  const LRESULT port_at = item_message(w, VDO_SETUP_PORTS, CB_GETCURSEL);
  char port[VDO_PORT_SIZE + 1] = "";
  // A name too long for the buffer leaves port empty and is refused below like a missing
  // selection.
  if (port_at >= 0 &&
      item_message(w, VDO_SETUP_PORTS, CB_GETLBTEXTLEN, static_cast<WPARAM>(port_at)) <= VDO_PORT_SIZE)
    item_message(w, VDO_SETUP_PORTS, CB_GETLBTEXT, static_cast<WPARAM>(port_at),
                 reinterpret_cast<LPARAM>(port));
  if (player < 0 || overlay < 0 || !port[0]) {
    show_message(kMessageSetup, kWordSelect);
    return;
  }
  // On failure the author has already been told why, and the dialog stays open for another choice.
  if (video_setup_take(run->list, player, overlay, port) != 1) return;
  run->list.clear();
  EndDialog(w, 1);
}

void draw_item(const DRAWITEMSTRUCT* di) {
  RECT r = di->rcItem;
  if (di->CtlID == VDO_SETUP_ICON) {
    dlg_draw_bevel(di->hDC, r, 0, true, false, true, RGB(255, 255, 255));
    // The icon is centred as 32 by 32 pixels: in an item that runs from 10 to 60 it starts at 19.
    if (HICON icon = LoadIconA(str_instance(), MAKEINTRESOURCE(kProgramIcon)))
      DrawIcon(di->hDC, (r.left + r.right - 32) / 2, (r.top + r.bottom - 32) / 2, icon);
  } else {
    dlg_draw_etched_line(di->hDC, r, true);
  }
}

INT_PTR setup_procedure(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  dlg_track_window(w, msg, wp, lp);
  auto* run = reinterpret_cast<SetupRun*>(GetWindowLongPtrA(w, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      run = new SetupRun();
      // Stored before filling, so that messages handled while fill runs find it.
      SetWindowLongPtrA(w, DWLP_USER, reinterpret_cast<LONG_PTR>(run));
      ShowWindow(GetDlgItem(w, VDO_SETUP_HIDDEN_EDIT), SW_HIDE);
      fill(w, run);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      // The range test relies on the icon and line items having consecutive numbers, 5 to 7.
      if (!di || di->CtlID < VDO_SETUP_ICON || di->CtlID > VDO_SETUP_LINE_RIGHT) return FALSE;
      draw_item(di);
      return TRUE;
    }
    case WM_COMMAND: {
      if (!run) return FALSE;
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (id == IDOK || (id == VDO_SETUP_PLAYERS && code == CBN_DBLCLK)) {
        take(w, run);
      } else if (id == IDCANCEL) {
        run->list.clear();
        EndDialog(w, 2);
      } else if (id == kHelp) {
        hh_help_for_window(w, 0);
      } else if (id == VDO_SETUP_NO_VIDEO) {
        run->list.clear();
        video_switch_to(vdo_inert_driver);
        EndDialog(w, 0);
      } else {
        return FALSE;
      }
      return TRUE;
    }
    case WM_DESTROY:
      delete run;
      // Messages can still follow WM_DESTROY, and they must read null instead of the deleted run.
      SetWindowLongPtrA(w, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int video_setup_dialog() {
  const INT_PTR result = dlg_run_modal_proc(VDO_SETUP_DIALOG, HWND{}, setup_procedure, 0);
  // A dialog that could not be made counts as Cancel.
  return result < 0 ? 2 : static_cast<int>(result);
}

void video_setup_install() {
  video_hooks().setup_dialog = video_setup_dialog;
}
