// A framework dialog over a map window: builds a small piece, opens its
// root map window, a tool dialog that blocks nothing (event 26 answers 2)
// and a blocking test dialog (an edit, a calculation field, a list, OK,
// Cancel and the default button Apply) whose handler sits in an empty entry
// of the handler table and prints the events it is sent. The test dialog's
// client pixels go to a PNG file, and the places the test clicks are
// printed in the main window's client terms. With "wait" it runs until the
// main window is closed: the first closing of the test dialog opens it again
// with OK disabled, the second ends the program.
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

constexpr int kTest = 112;  // templates whose handler entries are empty
constexpr int kTool = 113;
constexpr int kModal = 114;
constexpr win::UINT kReopen = win::WM_APP + 1;
win::HWND g_main, g_map;
IconId g_icon = 0;
int g_closings = 0;

void say(const char* format, int a = 0, int b = 0, int c = 0, int d = 0) {
  std::printf(format, a, b, c, d);
  std::printf("\n");
  std::fflush(stdout);
}

win::POINT in_main(win::HWND w, int x, int y) {
  win::POINT p{x, y};
  win::ClientToScreen(w, &p);
  win::ScreenToClient(g_main, &p);
  return p;
}

void say_center(const char* what, win::HWND w) {
  win::RECT r{};
  win::GetClientRect(w, &r);
  const win::POINT p = in_main(w, r.right / 2, r.bottom / 2);
  std::printf("%s %d %d\n", what, static_cast<int>(p.x), static_cast<int>(p.y));
  std::fflush(stdout);
}

// The close box of a dialog: the first point of its caption row, from the
// right, that the window calls the close box.
void say_close_box(win::HWND w) {
  win::RECT r{};
  win::GetWindowRect(w, &r);
  for (int y = r.top + 1; y < r.top + 30; ++y)
    for (int x = r.right - 2; x > r.right - 60; --x) {
      const win::LRESULT hit = win::SendMessageA(
          w, win::WM_NCHITTEST, 0, win::MAKELPARAM(static_cast<win::WORD>(x), static_cast<win::WORD>(y)));
      if (hit == win::HTCLOSE) {
        win::POINT p{x - 3, y + 3};
        win::ScreenToClient(g_main, &p);
        say("close %d %d", p.x, p.y);
        return;
      }
    }
  say("close none");
}

int32_t test_handler(int event, DialogEvent* r) {
  // The move, size, mouse, activation and focus events are left out of the
  // trace: the window system adds them on its own way. So is the modality
  // query, which hit testing asks whenever the mouse passes.
  const bool traced =
      !(event == DLGE_MOVED || event == DLGE_SIZED || event == DLGE_MIN_SIZE || event == DLGE_MAX_SIZE ||
        event == DLGE_MOUSE_MOVE || event == DLGE_BUTTON_DOWN || event == DLGE_BUTTON_UP ||
        event == DLGE_MOUSE_OVER_BELOW || event == DLGE_ACTIVATION || event == DLGE_OPENED_OR_CLOSED ||
        event == DLGE_HANDLES_TAB || event == DLGE_MODALITY ||
        (event >= DLGE_USER_FIRST && event <= DLGE_USER_LAST) ||
        (event == DLGE_COMMAND && (r->notify == 5 || r->notify == 6)));
  if (traced) say("event %d item %d notify %d", event, r->item, r->notify);
  switch (event) {
    case DLGE_MODALITY:
      return 0;
    case DLGE_CREATE: {
      if (r->dialog == kModal) return 1;
      for (const char* entry : {"North", "South", "West"})
        win::SendDlgItemMessageA(r->window, 12, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(entry));
      return 1;
    }
    case DLGE_OPENED:
      if (r->dialog == kModal) {
        say("modal open");
        say("main enabled %d", win::IsWindowEnabled(g_main) ? 1 : 0);
        return 0;
      }
      if (r->param == 2) win::EnableWindow(win::GetDlgItem(r->window, win::IDOK), win::FALSE);
      // No caret in the first picture: the list has the focus.
      win::SetFocus(win::GetDlgItem(r->window, 12));
      return 0;
    case DLGE_COMMAND:
      if (r->item == 3 && r->notify == 2) {
        char edit[64] = "", calc[64] = "";
        win::GetDlgItemTextA(r->window, 10, edit, sizeof edit);
        win::GetDlgItemTextA(r->window, 11, calc, sizeof calc);
        // The calculation field's line breaks and its continuation mark
        // are written as escapes, so the line stays one line.
        std::string shown;
        for (const char* c = calc; *c; ++c) {
          const auto b = static_cast<unsigned char>(*c);
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", b);
          shown += b < 0x20 || b >= 0x80 ? std::string(hex) : std::string(1, *c);
        }
        std::printf("apply %s %s\n", edit, shown.c_str());
        std::fflush(stdout);
        return 0;
      }
      return dlg_default_event(event, r, nullptr);
    case DLGE_END:
      if (r->dialog == kTest) {
        ++g_closings;
        win::PostMessageA(g_main, kReopen, 0, 0);
      }
      return 0;
    default:
      return dlg_default_event(event, r, nullptr);
  }
}

int32_t tool_handler(int event, DialogEvent* r) {
  switch (event) {
    case DLGE_MODALITY:
      return 2;
    case DLGE_MOUSE_OVER_BELOW:
      return 0;
    case DLGE_COMMAND:
      if (r->item == 4 && r->notify == 2) say("tool ping");
      return 0;
    default:
      return dlg_default_event(event, r, nullptr);
  }
}

win::HWND open_test(int param) {
  const win::POINT at{440, 20};
  win::HWND d = dlg_open_modeless(kTest, param, &at, 0);
  if (!d) return d;
  // The main window tells a child it became active, as the frame does.
  win::SendMessageA(d, WM_Q5_ACTIVATE_CHILD, 1, 0);
  say("map enabled %d", win::IsWindowEnabled(g_map) ? 1 : 0);
  win::HWND tool = wl_first_window_of_kind(kTool);
  say("tool enabled %d", tool && win::IsWindowEnabled(tool) ? 1 : 0);
  say_close_box(d);
  return d;
}

win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_CREATE) wnd_main_on_create(w);
  if (msg == kReopen) {
    if (g_closings == 1) {
      if (!open_test(2)) win::DestroyWindow(w);
      say("reopened");
    } else {
      // Last, a blocking modal run over the map window.
      say("modal result %d", dlg_run_modal(kModal, 0, nullptr, 0));
      // The clicks on its icon while the map window was blocked selected
      // nothing.
      say("icon selected %d", map_icon_selected(g_icon) ? 1 : 0);
      win::DestroyWindow(w);
    }
    return 0;
  }
  if (msg == win::WM_DESTROY) {
    map_reset_for_close();
    win::PostQuitMessage(0);
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

void pump() {
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dlg_demo_app FOLDER OUT-PREFIX [wait]\n");
    return 2;
  }
  const bool wait = argc > 3 && std::strcmp(argv[3], "wait") == 0;
  win::test::map_drive('M', argv[1]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  FilePath* path = nullptr;
  fsp_new_from_text("M:\\demo.q5", &path);
  RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  if (nd_file_create(&r, 1) != 0) return 1;
  fsp_free(path);
  if (!wl_init() || !dlg_init()) return 1;
  dlg_set_handler(kTest, test_handler);
  dlg_set_handler(kTool, tool_handler);
  dlg_set_handler(kModal, test_handler);

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = main_proc;
  wc.lpszClassName = "DlgDemoMain";
  wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  win::RegisterClassA(&wc);
  g_main = win::CreateWindowA("DlgDemoMain", "Quillon 5 dialog demo",
                              win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE | win::WS_CLIPCHILDREN, 0, 0, 900,
                              640, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!g_main) return 1;
  wnd_set_main_window(g_main);
  if (!map_init()) return 1;
  const IconId root = nd_make_id(1, 1);
  const int16_t placement[4] = {10, 10, 400, 400};
  nd_put_block(root, MAP_TAG_PLACEMENT, placement, sizeof placement);
  g_icon = nd_create_icon(1, ND_DISPLAY, "Title screen", 0);
  nd_link_at(g_icon, root, ND_LIST_MAIN, 1);
  g_map = map_open_window(root, win::HWND());
  if (!g_map) return 1;
  const win::POINT tool_at{440, 300};
  win::HWND tool = dlg_open_modeless(kTool, 0, &tool_at, 0);
  win::HWND d = tool ? open_test(1) : win::HWND{};
  if (!d) return 1;
  pump();
  win::RECT client{};
  win::GetClientRect(d, &client);
  const win::POINT origin = in_main(d, 0, 0);
  say("dialog %d %d %d %d", origin.x, origin.y, client.right, client.bottom);
  // The clicks on the map window go to its icon.
  const win::POINT icon_at = in_main(g_map, map_icon_x(g_icon) + 8, map_icon_y(g_icon) + 8);
  say("mapclick %d %d", icon_at.x, icon_at.y);
  win::RECT map_client{};
  win::GetClientRect(g_map, &map_client);
  const win::POINT map_origin = in_main(g_map, 0, 0);
  say("mapplace %d %d %d %d", map_origin.x, map_origin.y, map_client.right, map_client.bottom);
  say_center("ping", win::GetDlgItem(tool, 4));
  say_center("edit", win::GetDlgItem(d, 10));
  const std::string name = std::string(argv[2]) + "-dialog.png";
  if (!win::test::save_window_png(d, name.c_str())) return 1;
  if (!wait) {
    win::DestroyWindow(g_main);
    return 0;
  }
  win::MSG m{};
  while (win::GetMessageA(&m, win::HWND{}, 0, 0) > 0) {
    // Keys go to the dialog activated last, but Tab when it takes Tab itself.
    win::HWND top = dlg_current_modeless();
    const bool key = m.message >= win::WM_KEYFIRST && m.message <= win::WM_KEYLAST;
    if (key && top && !(m.wParam == win::VK_TAB && dlg_handles_tab(top)) && win::IsDialogMessageA(top, &m))
      continue;
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
  return 0;
}
