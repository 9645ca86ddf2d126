// The presentation window's messages: the handlers in order, the engine
// events, the forwarded mouse messages and the cover window.
#include "engine/exwmsg.h"

#include <cstring>

#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exclick.h"
#include "engine/excurs.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/keynames.h"
#include "engine/xv.h"
#include "frame/main_w.h"
#include "frame/wnd_w.h"
#include "host/pending.h"
#include "host/ucdobj.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "toolbox/pending.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "win/kernel.h"
#include "win/user_peers.h"

namespace {

// The range runs from WM_MOUSEMOVE (0x200) to WM_MBUTTONDBLCLK (0x209), so the wheel message,
// 0x20A, does not count as a mouse message here.
constexpr uint32_t kMouseFirst = 512, kMouseLast = 521;
constexpr uint32_t kImeFirst = 269, kImeLast = 271;
constexpr uint32_t kHostFirst = 0x6000, kHostLast = 0x600D;
constexpr int kWindowWidth = 8235, kWindowHeight = 8236;
constexpr char kCoverClass[] = "QNV_COVER";

// Set by WM_CREATE and cleared by the first WM_SHOWWINDOW that shows the window, so hiding it and
// showing it again sends no second EM_WINDOW_SHOWN.
bool g_first_showing = false;

bool is_mouse(uint32_t msg) {
  return msg >= kMouseFirst && msg <= kMouseLast;
}

// The cast through int16_t keeps the sign: a low word of 0xFFF6 is -10, not 65526.
int32_t low16(win::LPARAM lp) {
  return static_cast<int16_t>(static_cast<uint32_t>(lp) & 0xFFFF);
}
int32_t high16(win::LPARAM lp) {
  return static_cast<int16_t>((static_cast<uint32_t>(lp) >> 16) & 0xFFFF);
}
// Undoes low16 and high16 for coordinates that fit 16 signed bits: x -10 and y 5 give 0x0005FFF6.
// Higher bits are dropped.
win::LPARAM pack(int32_t x, int32_t y) {
  return static_cast<win::LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                  static_cast<uint32_t>(x & 0xFFFF));
}

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A window of this program that still exists.
bool own_live_window(win::HWND w) {
  if (!w || !win::IsWindow(w)) return false;
  win::DWORD pid = 0;
  // IsWindow accepts windows of other processes, so the owner is compared too. Should this call
  // fail, pid stays 0 and the comparison does not hold.
  win::GetWindowThreadProcessId(w, &pid);
  return pid == win::GetCurrentProcessId();
}

// Answers 0 only for data of another kind, which leaves WM_COPYDATA to default handling. A refused
// block of this kind still answers 1 and so goes no further.
int forward_mouse(win::HWND w, const win::COPYDATASTRUCT* cd) {
  // The block comes from another window: its size is checked before any
  // field is read, and only mouse messages of this program's live windows
  // are forwarded.
  if (!cd || cd->dwData != EXW_FORWARD_KIND) return 0;
  if (cd->cbData < EXW_FORWARD_SIZE || !cd->lpData) return 1;
  auto* data = static_cast<uint8_t*>(cd->lpData);
  const uint32_t msg = static_cast<uint32_t>(data[0] | data[1] << 8);
  const uint32_t wparam = static_cast<uint32_t>(data[2] | data[3] << 8);
  const uint32_t point = get32(data + 4);
  const win::HWND sender(get32(data + 8));
  if (!is_mouse(msg) || !own_live_window(sender)) return 1;
  win::SendMessageA(sender, EXW_FORWARD_NOTICE, 0, 0);
  // Screen coordinates are negative left of or above the primary monitor, hence the signed halves.
  win::POINT p{static_cast<int16_t>(point & 0xFFFF), static_cast<int16_t>(point >> 16)};
  win::ScreenToClient(w, &p);
  const uint32_t converted = static_cast<uint32_t>(pack(p.x, p.y));
  for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<uint8_t>(converted >> (8 * i));
  // Sent to the window and not straight to ex_route_mouse, so it passes the filters of the window
  // procedure, which also turns these client coordinates into scene coordinates.
  win::SendMessageA(w, msg, wparam, static_cast<win::LPARAM>(converted));
  return 1;
}

void paint(win::HWND w) {
  win::PAINTSTRUCT ps{};
  win::BeginPaint(w, &ps);
  win::RECT r = ps.rcPaint;
  win::POINT a{r.left, r.top}, b{r.right, r.bottom};
  // rcPaint is in window coordinates while the invalidation works in the scene's, so both corners
  // are converted before the rectangle is rebuilt.
  scr_window_to_scene(&a);
  scr_window_to_scene(&b);
  r = {a.x, a.y, b.x, b.y};
  if (!win::IsRectEmpty(&r)) scr_invalidate_rect(&r, 8);
  scr_mark_pending();
  scr_update();
  win::EndPaint(w, &ps);
}

// Nothing is drawn: the empty BeginPaint and EndPaint pair only validates the update region,
// without which WM_PAINT would keep coming.
win::LRESULT cover_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      win::BeginPaint(w, &ps);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_ERASEBKGND:
    // For this message 0 is HTNOWHERE, so the cover reports no client area or caption under the
    // mouse.
    case win::WM_NCHITTEST:
    case win::WM_NCPAINT:
      return 0;
    default:
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

int ex_presentation_module(EngineMessage* m) {
  if (m->code == EM_INIT) m->state_length = 1;
  return sim_engine_message(static_cast<int>(m->code));
}

// The left button and movement reach the click handling before the trigger fires; the right and
// middle buttons fire the trigger first.
void ex_route_mouse(uint32_t msg, int32_t x, int32_t y) {
  switch (msg) {
    case win::WM_MOUSEMOVE:
      ex_mouse_move(x, y);
      {
        win::POINT p{x, y};
        ex_cursor_moved(&p, 1, 1);
      }
      ex_fire_trigger_now(7, 0);
      break;
    case win::WM_LBUTTONDOWN:
      ex_mouse_down(x, y, 0);
      ex_fire_trigger_now(6, 0);
      break;
    case win::WM_LBUTTONUP:
      ex_mouse_up(x, y);
      ex_fire_trigger_now(6, 0);
      break;
    // No trigger fires here. Windows sends a double click as down, up, double click, up, so
    // trigger 6 fires three times for it, not four.
    case win::WM_LBUTTONDBLCLK:
      ex_mouse_down(x, y, 1);
      break;
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP:
      ex_fire_trigger_now(6, 0);
      ex_other_button_event(msg, x, y);
      break;
    case win::WM_RBUTTONDBLCLK:
    case win::WM_MBUTTONDBLCLK:
      ex_other_button_event(msg, x, y);
      break;
    default:
      break;
  }
}

void ex_window_resized(win::HWND window) {
  // The new rectangle is read before either notice, so neither announces a size that has yet to be
  // read.
  scr_read_client_rect(window);
  ex_notify_trigger(1, kWindowWidth);
  ex_notify_trigger(1, kWindowHeight);
}

int ex_window_is_active(win::HWND w) {
  return w && win::GetActiveWindow() == wnd_main_window() && wnd_top_child() == w ? 1 : 0;
}

int ex_window_event(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) {
  *result = 0;
  if (msg == win::WM_SETFOCUS || msg == win::WM_KILLFOCUS) {
    // A text being typed in the edited display shows its caret only while
    // the window has the keys.
    tb_set_focus_text(msg == win::WM_SETFOCUS);
    return 0;
  }
  // A message in this range that the host turns down matches no case below and ends at
  // wiz_filter_message.
  if (msg >= kHostFirst && msg <= kHostLast && ucd_host_message(w, msg, wp, lp, result)) return 1;
  const bool running = !ex_is_paused();
  switch (msg) {
    case win::WM_CREATE:
      g_first_showing = true;
      return 0;
    case win::WM_SHOWWINDOW:
      if (wp && g_first_showing) {
        g_first_showing = false;
        xv_broadcast(EM_WINDOW_SHOWN);
      }
      return 0;
    case win::WM_MOVE:
      ex_window_moved();
      return 0;
    case win::WM_SIZE:
      ex_window_resized(w);
      return 0;
    case win::WM_PAINT:
      paint(w);
      return 1;
    case win::WM_ERASEBKGND:
      *result = 1;
      return 1;
    case win::WM_COPYDATA:
      if (forward_mouse(w, reinterpret_cast<const win::COPYDATASTRUCT*>(lp))) {
        *result = 1;
        return 1;
      }
      return 0;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN:
      // Only the key-down messages are held back for a dead key; WM_KEYUP, WM_CHAR and WM_SYSKEYUP
      // enter below this test.
      if (main_dead_key_pending()) return 0;
      [[fallthrough]];
    case win::WM_KEYUP:
    case win::WM_CHAR:
    case win::WM_SYSKEYUP: {
      if (!running || !ex_window_is_active(w)) return 0;
      ExKeyEvent e;
      if (key_event_from_message(msg, wp, lp, &e)) exk_post_key_event(&e);
      // The window may be gone after the key was handled; 1 then keeps the caller from default
      // processing on a dead handle. Otherwise default processing still follows.
      return win::IsWindow(w) ? 0 : 1;
    }
    case kImeFirst:
    case kImeFirst + 1:
    case kImeLast: {
      uint32_t icon = 0;
      int16_t number = 0;
      ex_get_focus_object(&icon, &number);
      if (!icon) return 0;
      DisplayMessageArgs a;
      dobj_clear_args(&a);
      // The object gets the raw message: its number in selector, wParam in value2 and lParam in
      // result. The device context is lent for this call only.
      a.selector = static_cast<int16_t>(msg);
      a.value2 = static_cast<int32_t>(wp);
      a.result = static_cast<intptr_t>(lp);
      a.dc = win::GetDC(w);
      ex_send_to_icon_object(icon, number, DM_WINDOW_MESSAGE, &a);
      if (a.dc) win::ReleaseDC(w, a.dc);
      return 1;
    }
    case EXW_ACTIVATION:
      if (running) xv_broadcast(wp ? EM_ACTIVATE : EM_DEACTIVATE);
      return 0;
    default:
      break;
  }
  // The coordinates in lp are already the scene's, converted by ex_window_proc.
  if (is_mouse(msg) && running) {
    ex_route_mouse(msg, low16(lp), high16(lp));
    return win::IsWindow(w) ? 0 : 1;
  }
  return wiz_filter_message(w, msg, wp, lp, result);
}

// Handlers are asked in a fixed order and the first to answer ends the message. hh_filter_message
// sees window coordinates; those asked after the conversion see scene coordinates in mouse
// messages.
win::LRESULT ex_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  win::LRESULT answer = 0;
  if (hh_filter_message(w, msg, wp, lp, &answer)) return answer;
  if ((msg == win::WM_LBUTTONDOWN || msg == win::WM_NCLBUTTONDOWN) && tb_text_object_editing()) {
    // The keys typed after a press belong to the text being edited, even
    // when a palette or another window had taken them.
    const win::HWND editor = tb_window_state().edited ? tb_window_state().edited : w;
    if (win::GetFocus() != editor) win::SetFocus(editor);
  }
  if (msg == win::WM_CLOSE || msg == win::WM_LBUTTONDOWN || msg == win::WM_NCLBUTTONDOWN) {
    // A title being typed in a map window is ended first. One that cannot
    // be taken keeps the window open and the press from acting; a press
    // that ended a title edit goes no further either.
    const bool editing = map_title_editing();
    if (!map_end_title_edit(nullptr) || (msg != win::WM_CLOSE && editing)) return 0;
  }
  if (is_mouse(msg)) {
    win::POINT p{low16(lp), high16(lp)};
    scr_window_to_scene(&p);
    lp = pack(p.x, p.y);
  }
  // System keys skip the common child handling but still reach the handlers after it.
  const bool system_key = msg == win::WM_SYSKEYDOWN || msg == win::WM_SYSKEYUP;
  if (!system_key && wnd_child_common_proc(w, msg, wp, lp, &answer)) return answer;
  if (sim_frame_message(w, msg, wp, lp, &answer)) return answer;
  // While paused, the editors are asked first. What they leave goes on to ex_window_event, which
  // then ignores keys and activation.
  if (ex_is_paused()) {
    if (wiz_filter_message(w, msg, wp, lp, &answer) ||
        (tb_editing() && tb_filter_message(w, msg, &answer, wp, lp)))
      return answer;
  }
  // Sent while the handle is still valid, as WM_DESTROY arrives before the window is gone.
  if (msg == win::WM_DESTROY) xv_broadcast(EM_WINDOW_DESTROYED);
  if (ex_window_event(w, msg, wp, lp, &answer)) return answer;
  return win::DefWindowProcA(w, msg, wp, lp);
}

// The flags combine: 3 purges both kinds. Each loop runs until the queue holds no more messages of
// its range for the window.
void ex_purge_input(int flags) {
  const win::HWND w = scr_window();
  if (!w) return;
  win::MSG m;
  if (flags & 1)
    while (win::PeekMessageA(&m, w, kMouseFirst, kMouseLast, win::PM_REMOVE)) {
    }
  // This range also takes in WM_KEYUP and WM_CHAR, which lie between its two ends.
  if (flags & 2)
    while (win::PeekMessageA(&m, w, win::WM_KEYDOWN, win::WM_SYSKEYUP, win::PM_REMOVE)) {
    }
}

win::HWND ex_cover_window(win::HWND over) {
  // Stays false after a failure, so the next call tries to register again.
  static bool registered = false;
  const win::HINSTANCE instance{};
  if (!registered) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = cover_proc;
    wc.hInstance = instance;
    wc.hCursor = win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW);
    wc.lpszClassName = kCoverClass;
    win::WNDCLASSA existing{};
    // Registering a name that already exists fails, so an existing class is looked for first.
    registered = win::GetClassInfoA(instance, kCoverClass, &existing) || win::RegisterClassA(&wc);
    if (!registered) return nullptr;
  }
  win::RECT r{};
  if (over) win::GetWindowRect(over, &r);
  // Each side is one pixel longer than the window's: left 100 and right 300 give a width of 201.
  // With no window given, the cover is 1 by 1 at the origin. It is not destroyed here, so that
  // falls to the caller.
  const win::HWND cover =
      win::CreateWindowExA(0, kCoverClass, "", win::WS_POPUP, r.left, r.top, r.right - r.left + 1,
                           r.bottom - r.top + 1, nullptr, nullptr, instance, nullptr);
  // Shown without activation, so the window that was active stays so.
  if (cover) win::ShowWindow(cover, win::SW_SHOWNOACTIVATE);
  return cover;
}
