// The main window, the message loop, the keyboard pre-translation and the
// hand-over to the presentation engine's idle step.
#include "frame/main_w.h"

#include <cstring>

#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "display/color_w.h"
#include "display/pending.h"
#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/excontxt.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exrec.h"
#include "engine/keynames.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "fileops/gdpal.h"
#include "fileops/pending.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/intl_w.h"
#include "frame/main2_w.h"
#include "frame/message.h"
#include "frame/qap.h"
#include "frame/qnctl3d.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "host/pending.h"
#include "media/pending.h"
#include "shell/cmddisp.h"
#include "shell/mark.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/mndyn.h"
#include "shell/mnsys.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/windoid.h"
#include "store/pending.h"
#include "store/record.h"
#include "text/font.h"
#include "text/fontstk.h"
#include "text/pending.h"
#include "toolbox/pending.h"
#include "win/crt.h"

using namespace win;

// Set in WM_CREATE, before CreateWindowExA has returned, and again by main_make_window. It is null
// once main_release_drop_target has run.
HWND g_main_window;
HACCEL g_main_accel;
Toolbar* g_main_toolbar = nullptr;
// Nonzero only while TranslateAcceleratorA runs in pretranslate_key_down, so code reached from the
// command it sends can tell that a shortcut key caused it.
int g_accel_in_progress = 0;

namespace {

constexpr char kMainClass[] = "QNVMainClass";
constexpr int kStrProductName = 10;
constexpr int kStrKeypadSection = 7968;
constexpr int kStrYes = 7969;
constexpr int kStrNoUpper = 7970;
constexpr int kStrKeypadKey = 7972;
constexpr int kMessageDialogKeepsOpen = 47;

// Menu commands the keyboard reaches.
constexpr int kCmdClear = 132;
constexpr int kCmdCurrentIcon = 140;
constexpr int kCmdRestart = 558;
constexpr int kCmdPlayPause = 560;
constexpr int kCmdRestartFromFlag = 564;
constexpr int kCmdPresentation = 577;
constexpr int kMenuEdit = 2;
constexpr WPARAM kCmdCloseChild = 2000;

// The floating-point control call of the run-time library: all exceptions masked.
constexpr unsigned kFpMaskAll = 0x8001F;

void* g_drop_target = nullptr;
int g_keypad_on = 0;
// Dead-key state: bit 1 a dead key waits for its character, bit 2 another key
// went down during the sequence.
int g_dead_state = 0;
// The character of the last WM_DEADCHAR or WM_SYSDEADCHAR. A later WM_CHAR is compared with it to
// tell the accent itself from the finished letter.
WPARAM g_dead_code = 0;
// The last WM_NCACTIVATE state passed to the active child. The start value of all ones equals
// neither TRUE nor FALSE, so the first change is passed on.
WPARAM g_last_activation = ~WPARAM{0};
bool g_remaking_window = false;
// The window inside the main window that had the keyboard when the main
// window stopped being active (a dialog, a pop-up or another program took
// it): it gets the keyboard back when the main window does. Map windows
// are not all known as the active child, so that alone cannot be trusted.
HWND g_focus_on_leave;

// The remembered window may have been destroyed, moved out of the main window, hidden or disabled
// in the meantime. Each of these rules it out.
bool can_take_focus_back(HWND main, HWND h) {
  return h && IsWindow(h) && IsChild(main, h) && IsWindowVisible(h) && IsWindowEnabled(h);
}

bool dead_key_waiting() {
  return (g_dead_state & 1) != 0;
}

bool piece_ready() {
  return open_piece_is_open() && open_root_map_has_icons() && !ole_object_present(nullptr) &&
         !dlg_blocking_open();
}

// Keys count as the engine's only when they are addressed to the presentation window itself and
// the piece is not paused.
bool engine_takes_keys(const MSG* msg) {
  HWND presentation = scr_window();
  return open_piece_is_open() && !ex_is_paused() && presentation && msg->hwnd == presentation;
}

// Tells the user's own actions from background traffic. Timer and paint messages fall outside
// these ranges, so they do not count as input for the engine's time-out.
bool is_activity_message(UINT m) {
  return m == WM_SETCURSOR || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK) ||
         (m >= WM_KEYDOWN && m <= WM_SYSDEADCHAR) || m == WM_IME_COMPOSITION ||
         (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL);
}

// The keypad shortcuts; true when the key-down is consumed.
bool keypad_shortcut(const MSG* msg) {
  // Bit 24 of lParam marks an extended key. The separate arrow and navigation keys have it set,
  // while the same codes from the numeric keypad do not, so only the keypad gets through here.
  if (!g_keypad_on || (msg->lParam & (1 << 24))) return false;
  switch (msg->wParam) {
    // These keys have no command but are still consumed, so with the setting on they never reach a
    // window as navigation keys.
    case VK_CLEAR:
    case VK_PRIOR:
    case VK_HOME:
    case VK_UP:
    case VK_RIGHT:
      return true;
    case VK_NEXT:
      // Next and Down share one toggle command. The state tests make Next only start or resume and
      // Down only pause; pressing either one twice does not switch back.
      if (piece_ready() && (ex_is_paused() || !scr_window())) cmd_dispatch(kCmdPlayPause);
      return true;
    case VK_DOWN:
      if (piece_ready() && !ex_is_paused() && scr_window()) cmd_dispatch(kCmdPlayPause);
      return true;
    case VK_END:
      if (piece_ready()) cmd_dispatch(kCmdRestart);
      return true;
    case VK_LEFT:
      if (piece_ready() && mark_start_flag_placed()) cmd_dispatch(kCmdRestartFromFlag);
      return true;
    case VK_INSERT:
      if (open_piece_is_open() && !ole_object_present(nullptr) && !dlg_blocking_open())
        cmd_dispatch(kCmdPresentation);
      return true;
    case VK_DELETE:
      // With no piece open the key is not consumed and goes on to the dialog and Edit > Clear
      // handling in pretranslate_key_down.
      if (!open_piece_is_open()) return false;
      if (piece_ready() && ex_current_icon() > 1) cmd_dispatch(kCmdCurrentIcon);
      return true;
    default:
      return false;
  }
}

// A consumed key-down also takes away the character it would have made.
void drop_pending_char(HWND w) {
  MSG m;
  // At most one message is removed: WM_SYSCHAR is looked for only when no WM_CHAR is waiting for
  // this window.
  if (!PeekMessageA(&m, w, WM_CHAR, WM_CHAR, PM_REMOVE))
    PeekMessageA(&m, w, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE);
}

// Returns 0 when the key is consumed and 1 when it must be dispatched. The order decides who wins:
// keypad shortcuts, dead-key sequence, engine hot keys, Delete in a dialog's edit field,
// accelerators, then the dialog's own keys.
int pretranslate_key_down(MSG* msg, int* translate) {
  if (keypad_shortcut(msg)) {
    drop_pending_char(msg->hwnd);
    return 0;
  }
  if (dead_key_waiting()) {
    // Shift and Ctrl may be pressed on the way to the second character, so they do not count as
    // the key that completes the sequence. The return leaves translate at 1, and
    // main_dispatch_message still makes the character.
    if (msg->wParam == VK_SHIFT || msg->wParam == VK_CONTROL) {
      g_dead_state &= ~2;
    } else {
      g_dead_state |= 2;
    }
    return 1;
  }
  // Translating here puts the character message in the queue, where the peeks below can find a
  // dead key. Clearing translate keeps main_dispatch_message from translating the same key a
  // second time.
  TranslateMessage(msg);
  *translate = 0;
  MSG peek;
  if (PeekMessageA(&peek, msg->hwnd, WM_DEADCHAR, WM_DEADCHAR, PM_NOREMOVE) ||
      PeekMessageA(&peek, msg->hwnd, WM_SYSDEADCHAR, WM_SYSDEADCHAR, PM_NOREMOVE)) {
    g_dead_state = 3;
    return 1;
  }
  if (engine_takes_keys(msg)) {
    ExKeyEvent record;
    key_event_from_message(msg->message, msg->wParam, msg->lParam, &record);
    // A hot key of the piece goes straight to the presentation window, ahead of any accelerator
    // with the same keys. Ctrl+Q is let through in the same way below.
    if (ex_key_filter(&record) && ex_is_hot_key(static_cast<uint32_t>(record.flags))) return 1;
    // Virtual-key codes of letters are the capitals, whichever case is typed.
    if ((static_cast<uint32_t>(record.flags) & KEY_CTRL) && msg->wParam == 'Q') return 1;
  }
  HWND dialog = dlg_current_modeless();
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  // Inside an edit field Delete must remove text, so the dialog gets it before it can be taken as
  // Edit > Clear.
  if (dialog && msg->wParam == VK_DELETE && !ctrl && !shift && dlg_focus_in_edit(dialog) &&
      IsDialogMessageA(dialog, msg)) {
    drop_pending_char(msg->hwnd);
    return 0;
  }
  // A bare Delete stands for Edit > Clear; while that is off the key goes to
  // the window instead.
  if (msg->wParam == VK_DELETE && !ctrl && !shift && !alt) {
    // No menu opening may have refreshed the states since the selection
    // changed.
    menu_update_states();
    if (!menu_item_enabled(kMenuEdit, kCmdClear)) return 1;
  }
  // TranslateAcceleratorA sends the command and returns only after the window procedure has
  // handled it, so the flag covers the whole run of that command.
  g_accel_in_progress = 1;
  int matched = g_main_accel ? TranslateAcceleratorA(g_main_window, g_main_accel, msg) : 0;
  g_accel_in_progress = 0;
  if (matched) {
    drop_pending_char(msg->hwnd);
    return 0;
  }
  // Tab is withheld from IsDialogMessageA when the dialog handles it itself; otherwise the
  // standard dialog navigation would use it up.
  if (dialog && !(msg->wParam == VK_TAB && dlg_handles_tab(dialog)) && IsDialogMessageA(dialog, msg)) {
    drop_pending_char(msg->hwnd);
    return 0;
  }
  return 1;
}

// Serves both WM_COMMAND and WM_SYSCOMMAND. Identifiers with bit 0x8000 are system commands and
// end in DefWindowProcA; lower ones are tried with cmd_dispatch first.
LRESULT on_command(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  WPARAM id = msg == WM_COMMAND ? LOWORD(wp) : wp;
  if (msg == WM_COMMAND && id == kCmdCloseChild) {
    if (HWND child = wnd_active_child()) {
      HMENU sys = GetSystemMenu(child, FALSE);
      // Close is sent unless the child's system menu shows it greyed or disabled. If the menu has
      // no such entry, GetMenuState returns all bits set, which also blocks it. Either way the
      // command counts as handled.
      if (!sys || !(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)))
        SendMessageA(child, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    }
  }
  if (id & 0x8000) {
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // comparing: 0xF012 becomes 0xF010. The unmasked value is what DefWindowProcA receives.
    WPARAM sc = id & 0xFFF0;
    if (sc == SC_KEYMENU) {
      // Entering the menu by keyboard is reported to the engine as a made-up release of the Alt
      // key, provided its key filter accepts it.
      ExKeyEvent record;
      key_event_from_message(WM_KEYUP, VK_MENU, 0, &record);
      if (ex_key_filter(&record)) ex_key_event(&record);
    }
    if (sc == SC_RESTORE && !IsIconic(w)) wnd_restore_from_caption();
    return DefWindowProcA(w, WM_SYSCOMMAND, wp, lp);
  }
  // For WM_COMMAND a nonzero low word in lp is taken as a control's notification, not a menu or
  // accelerator command, and is left to default handling.
  if (id <= 0x7FF0 && (msg == WM_SYSCOMMAND || LOWORD(static_cast<uintptr_t>(lp)) == 0)) {
    if (cmd_dispatch(static_cast<int>(id))) return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// The path arrives as a global atom. It is rewritten through a FilePath, then three owners are
// asked in turn; 2 means "ask the next one", and any other answer ends the search. An unreadable
// atom or path gives 0.
LRESULT on_file_open_query(WPARAM wp) {
  char text[262];
  if (!GlobalGetAtomNameA(static_cast<ATOM>(wp), text, 261)) return 0;
  FilePath* path = nullptr;
  if (fsp_new_from_text(text, &path) != 0) {
    fsp_free(path);
    return 0;
  }
  fsp_get_text(path, text, sizeof text);
  int answer = rm_file_open_query(text);
  if (answer == 2) answer = ex_records_file_open_query(text);
  if (answer == 2) answer = clib_file_open_query(text);
  fsp_free(path);
  return answer;
}

}  // namespace

int main_keypad_shortcuts_on() {
  return g_keypad_on;
}
// Needs both bits. A dead key sets 3 and gives 1; pressing Shift then leaves 1 and gives 0; the
// letter's key-down brings back 3 and gives 1 again.
int main_dead_key_pending() {
  return (g_dead_state & 3) == 3 ? 1 : 0;
}

// The setting is compared with the yes text from the resources, ignoring case, and anything else
// turns the shortcuts off. One of the two texts is then written back, so the stored value ends up
// as a plain yes or no.
int main_read_keypad_setting() {
  char value[16];
  char yes[8];
  char no[8];
  str_load_resource(yes, sizeof yes, kStrYes, 0);
  str_load_resource(no, sizeof no, kStrNoUpper, 0);
  ini_read_string_res(value, sizeof value, 0, kStrKeypadSection, kStrKeypadKey, yes);
  g_keypad_on = str_compare_nocase(value, yes) == 0 ? 1 : 0;
  ini_write_string_res(0, kStrKeypadSection, kStrKeypadKey, g_keypad_on ? yes : no);
  return 1;
}

int main_make_window(int show_command) {
  if (g_main_window) {
    // Remaking the window is not the end of the program.
    g_remaking_window = true;
    // DestroyWindow delivers WM_DESTROY before it returns. The flag around it keeps that handler
    // from posting the quit message and revoking the drop target.
    DestroyWindow(g_main_window);
    g_remaking_window = false;
    g_main_window = nullptr;
  }
  char title[128];
  str_load_resource(title, sizeof title, kStrProductName, 0);
  HWND w = CreateWindowExA(0, kMainClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr,
                           nullptr, g_instance, nullptr);
  if (!w) return 0;
  g_main_window = w;
  // A normal start is turned into a maximized one, since the window is created with zero size.
  // Other show commands, such as minimized, are kept.
  ShowWindow(w, show_command == SW_SHOWNORMAL ? SW_SHOWMAXIMIZED : show_command);
  UpdateWindow(w);
  return 1;
}

int main_create_window(int show_command) {
  WNDCLASSA existing;
  // The class stays registered when the window is remade, so it is registered only if it is not
  // known yet.
  if (!GetClassInfoA(g_instance, kMainClass, &existing)) {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = g_instance;
    wc.hIcon = LoadIconA(g_instance, MAKEINTRESOURCE(1));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszMenuName = MAKEINTRESOURCE(1);
    wc.lpszClassName = kMainClass;
    if (!RegisterClassA(&wc)) return 0;
  }
  if (!main_make_window(show_command)) return 0;
  g_main_accel = LoadAcceleratorsA(g_instance, MAKEINTRESOURCE(1));
  return g_main_accel ? 1 : 0;
}

void main_register_drop_target() {
  g_drop_target = meddrop_register(g_main_window);
}

// Called from WM_DESTROY. The pointer is cleared after revoking, so a second call does not revoke
// twice.
void main_release_drop_target() {
  if (g_drop_target) {
    meddrop_revoke(g_drop_target);
    g_drop_target = nullptr;
  }
  g_main_window = nullptr;
}

// Returns 1 when the message should be dispatched and 0 when it is used up. translate tells the
// caller whether TranslateMessage is still to be called.
int main_pretranslate(MSG* msg, int* translate) {
  *translate = 1;
  UINT m = msg->message;
  // Bit 30 means the key was already down, so the auto-repeat of a held Shift or Ctrl is dropped.
  if (m == WM_KEYDOWN && (msg->wParam == VK_SHIFT || msg->wParam == VK_CONTROL) && (msg->lParam & (1 << 30)))
    return 0;
  // Stands before the key range test so that it sees every kind of message, not just keys.
  if (hh_filter_pointer(msg)) return 0;
  if (m < WM_KEYDOWN || m > WM_SYSDEADCHAR) return 1;
  switch (m) {
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      g_dead_state = 3;
      g_dead_code = msg->wParam;
      return 1;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Key releases inside a dead-key sequence are swallowed, except those of Shift and Ctrl.
      if (dead_key_waiting() && msg->wParam != VK_SHIFT && msg->wParam != VK_CONTROL) return 0;
      return 1;
    case WM_CHAR:
    case WM_SYSCHAR:
      if (dead_key_waiting()) {
        // An accent that cannot combine arrives as two characters: for ´ then x, the ´ equals the
        // stored code and the sequence stays open, and the x then ends it. For ´ then e the single
        // é differs from the code and ends it at once.
        if (msg->wParam == g_dead_code) {
          g_dead_state &= ~2;
        } else {
          g_dead_state = 0;
        }
      }
      // The character reaches the engine's queue when the presentation
      // window receives it; handing it over here as well would type it twice.
      return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return pretranslate_key_down(msg, translate);
    default:
      return 1;
  }
}

void main_dispatch_message(MSG* msg) {
  if (is_activity_message(msg->message)) ex_time_out_input();
  int translate = 1;
  if (main_pretranslate(msg, &translate)) {
    if (translate) TranslateMessage(msg);
    DispatchMessageA(msg);
  }
  // The message may have paused the piece or closed the presentation.
  ex_time_out_after_message();
}

// Runs until WM_QUIT, or until GetMessageA fails with -1. Since GetMessageA waits, the engine's
// idle step runs only after a message has been handled.
int main_message_loop() {
  MSG msg{};
  bool shown = false;
  bool ending = false;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Set again for each message, because code run by an earlier one may have changed the
    // floating-point control word.
    _controlfp(kFpMaskAll, kFpMaskAll);
    main_dispatch_message(&msg);
    ex_run_idle(0x7FFF);
    // The runtime ends with its piece: once the presentation window has
    // gone (the piece quit, or the learner closed it) the program closes.
    if (main_is_runtime() && !ending) {
      if (sim_window()) {
        if (!shown) main_fit_runtime_window();
        shown = true;
      } else if (shown && g_main_window) {
        // Keeps WM_CLOSE from being posted again for every message that arrives before the window
        // is gone.
        ending = true;
        PostMessageA(g_main_window, WM_CLOSE, 0, 0);
      }
    }
  }
  return static_cast<int>(msg.wParam);
}

// Returns 0 when nothing waits, 1 when a message was handled, and 2 when a command is next. The
// message is looked at without removing it first, so a command stays queued and does not run
// inside the caller's work.
int main_pump_one_message() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return 0;
  if (msg.message == WM_COMMAND || msg.message == WM_SYSCOMMAND) return 2;
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  if (msg.message == WM_QUIT) {
    // The loop that owns the program must still see the quit request.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return 1;
  }
  _controlfp(kFpMaskAll, kFpMaskAll);
  main_dispatch_message(&msg);
  return 1;
}

LRESULT main_window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT answer = 0;
  // The two filters come first and can answer any message, including those handled below.
  if (wiz_filter_message(w, msg, wp, lp, &answer)) return answer;
  if (hh_filter_message(w, msg, wp, lp, &answer)) return answer;

  switch (msg) {
    case WM_CREATE:
      g_main_window = w;
      wnd_main_on_create(w);
      return 0;
    case WM_DESTROY:
      if (g_remaking_window) return 0;
      color_set_system_colors(1);
      PostQuitMessage(0);
      main_release_drop_target();
      return 0;
    case WM_MOVE:
      wnd_main_on_move(w);
      xv_broadcast(15);
      return 0;
    case WM_SIZE:
      wnd_main_on_size(w, wp, lp);
      return 0;
    case WM_ACTIVATE:
      // Activation breaks out to DefWindowProcA, which gives the window the keyboard; the
      // WM_SETFOCUS that follows hands it on to an inner window.
      if (LOWORD(wp) != WA_INACTIVE) {
        fs_mark_reactivated();
      } else {
        HWND had = GetFocus();
        g_focus_on_leave = had && IsChild(w, had) ? had : HWND{};
      }
      break;
    case WM_SETFOCUS: {
      HWND back = g_focus_on_leave;
      // The remembered window is used once. It is forgotten even when an active OLE object keeps
      // the focus.
      g_focus_on_leave = HWND{};
      if (ole_focus_active()) return 0;
      HWND lost = handle_from<HWND>(static_cast<uint32_t>(wp));
      HWND child = wnd_active_child();
      // Three choices in order: the window that just lost the keyboard if it lies in the active
      // child, then the one remembered at deactivation, then the active child itself.
      if (child && lost && IsChild(child, lost)) {
        SetFocus(lost);
      } else if (can_take_focus_back(w, back)) {
        SetFocus(back);
      } else if (child) {
        wnd_set_focus(child);
      }
      return 0;
    }
    case WM_COMPACTING:
      return 0;
    case WM_CLOSE:
      // A blocking dialog or a refused cl_close_piece leaves the window open. The palettes, menus
      // and toolbar are dealt with before DestroyWindow, whose WM_DESTROY ends the message loop.
      if (!dlg_blocks_close() && cl_close_piece(0)) {
        gdpal_save_all();
        menu_free_check_bitmaps();
        tbar_destroy(g_main_toolbar);
        g_main_toolbar = nullptr;
        menu_stop();
        DestroyWindow(w);
      }
      return 0;
    case WM_QUERYENDSESSION:
      if (dlg_blocks_close()) {
        show_message(kMessageDialogKeepsOpen);
        return 0;
      }
      return cl_close_piece(0) ? 1 : 0;
    case WM_SYSCOLORCHANGE:
      color_save_system_colors();
      if (ctl3d_loaded()) ctl3d_color_change();
      map_remake_brush();
      break;
    case WM_ENDSESSION:
      // Windows may end the process once this message is answered, so the shut-down runs here and
      // does not wait for the message loop to finish.
      if (wp) main_shutdown();
      return 0;
    case WM_WININICHANGE: {
      if (ut_has_v4_shell()) {
        windoid_update_caption_delta();
        fontstk_empty();
      }
      const char* section = reinterpret_cast<const char*>(lp);
      // No section name means that anything may have changed, so both parts are refreshed. With
      // "intl" only the time zone is.
      if (!section || str_compare_nocase(section, "windows") == 0) prnt_reread_printer(section);
      if (!section || str_compare_nocase(section, "intl") == 0) intl_time_zone_changed();
      return 0;
    }
    case WM_TIMECHANGE:
      intl_time_zone_changed();
      return 0;
    case WM_ACTIVATEAPP:
      if (!wp) {
        color_deactivate();
      } else {
        HWND popup = GetLastActivePopup(w);
        // A hidden pop-up that was last active would leave the program without a visible active
        // window, so the main window is activated instead.
        if (popup && popup != w && !IsWindowVisible(popup)) SetActiveWindow(w);
      }
      dobj_make_background_brush();
      return 0;
    case WM_FONTCHANGE:
      menu_build_fonts();
      return 0;
    case WM_GETMINMAXINFO:
      // Windows sends this during creation, before WM_CREATE has set g_main_window.
      if (g_main_window) wnd_main_minmax(reinterpret_cast<MINMAXINFO*>(lp));
      return 0;
    case WM_DISPLAYCHANGE:
      if (!IsIconic(w)) wnd_center_presentation_if_shown();
      return 0;
    case WM_NCACTIVATE: {
      LRESULT palette_answer = 0;
      if (windoid_keeps_main_active(w, wp, lp, &palette_answer)) return palette_answer;
      HWND child = wnd_active_child();
      // The child is told only when the state differs from the last one sent, so repeated
      // WM_NCACTIVATE messages with the same value do not reach it again.
      if (child && wp != g_last_activation) {
        g_last_activation = wp;
        SendMessageA(child, WM_Q5_CHILD_ACTIVATION, wp, lp);
        SendMessageA(child, WM_NCACTIVATE, wp, lp);
      }
      break;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wp == HTMENU) {
        RECT r;
        GetWindowRect(w, &r);
        // Finds a double-click on the system-menu bitmap at the left end of the menu bar. With the
        // window at x = 0, a frame of 4 and a bitmap 18 wide, the limit is 22: a click at 21
        // closes, one at 22 does not.
        int limit = r.left + GetSystemMetrics(SM_CXFRAME) + sysmenu_bitmap_width();
        if (GET_X_LPARAM(lp) < limit) {
          PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
          return 1;
        }
      }
      break;
    case WM_SYSKEYDOWN:
      // Default handling of F10 would move the keyboard into the menu bar.
      if (wp == VK_F10) return 0;
      break;
    case WM_COMMAND:
    case WM_SYSCOMMAND:
      return on_command(w, msg, wp, lp);
    case WM_TIMER:
      return 0;
    case WM_INITMENU:
      menu_compute_flags();
      // The bar's titles too: a title greyed by an older pass would not
      // open, and no toolbar refreshes them while the program is idle.
      menu_update_states();
      return 0;
    case WM_INITMENUPOPUP:
      // A nonzero high word of lp marks a window menu. When a system menu has been inserted in the
      // bar, the pop-up at position 0 is treated as one too.
      if (HIWORD(static_cast<uintptr_t>(lp)) ||
          (LOWORD(static_cast<uintptr_t>(lp)) == 0 && sysmenu_inserted())) {
        sysmenu_update_states(handle_from<HMENU>(static_cast<uint32_t>(wp)));
      } else {
        menu_update_states();
      }
      return 0;
    case WM_PARENTNOTIFY:
      // For creation and destruction lp holds a window handle, not the mouse position that the
      // call below needs.
      if (LOWORD(wp) == WM_CREATE || LOWORD(wp) == WM_DESTROY) break;
      tbar_close_style_list(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      tbar_close_style_list(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      break;
    case WM_RENDERFORMAT:
      tb_render_format(static_cast<uint32_t>(wp));
      return 0;
    case WM_RENDERALLFORMATS:
      tb_render_all();
      return 0;
    case WM_DESTROYCLIPBOARD:
      tb_free_clip_data();
      return 0;
    case WM_QUERYNEWPALETTE:
      if (open_piece_is_open()) color_activate();
      return 1;
    case WM_PALETTECHANGED: {
      ole_forward_palette_changed(msg, wp, lp);
      color_palette_changed(handle_from<HWND>(static_cast<uint32_t>(wp)));
      pal_repaint();
      dlg_broadcast_event(31, nullptr);
      return 0;
    }
    case WM_Q5_FILE_OPEN_QUERY:
      return on_file_open_query(wp);
    case WM_Q5_REQUEST:
      return qap_request(static_cast<int>(wp), reinterpret_cast<void*>(lp));
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// Clears the keyboard and focus state only. The window, the accelerator table and the drop target
// stay as they are.
void main_reset_window_for_test() {
  g_dead_state = 0;
  g_dead_code = 0;
  g_keypad_on = 0;
  g_last_activation = ~WPARAM{0};
  g_focus_on_leave = HWND{};
  g_accel_in_progress = 0;
}
