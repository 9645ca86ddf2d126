// The message queue: posted and sent messages, input, WM_QUIT, WM_PAINT and
// WM_TIMER in that order, and timers.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "backends/backend.h"
#include "backends/replay.h"
#include "kernel/kernel_internal.h"
#include "net/net_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"
#include "win/user_hooks.h"

namespace win::user {

namespace {

// One process-wide queue state feeds the whole message loop. Posted messages and host input are
// stored here, while WM_QUIT, WM_PAINT and WM_TIMER are made up by peek() from a flag, the
// windows' paint state and the timer list when nothing stored matches. GetMessageA alternates
// peek() with idle_wait() until a message turns up; sent messages skip the queue and go to the
// window procedure. input and input_ids run in parallel and must be changed together. Window
// procedures and hooks can run in the middle of a take, so positions and window pointers are
// looked up again afterwards.
struct Queue {
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  uint64_t next_input_id = 1;
  std::deque<uint64_t> input_ids;
  bool quit = false;
  WPARAM quit_code = 0;
  std::vector<Timer> timers;
  UINT_PTR next_timer_id = 1;
  DWORD msg_time = 0;
  POINT msg_pos{};
  UINT new_bits = 0;
  std::vector<std::string> registered;
};

// Created on first use and never deleted, so the destruction of statics at exit cannot take it
// away from late callers.
Queue& q() {
  static Queue* s = new Queue;
  return *s;
}

const HWND kThreadOnly{0xFFFFFFFFu};

// A null filter takes everything and kThreadOnly takes just messages without a window. A real
// window also takes the messages of its children.
bool hwnd_matches(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == kThreadOnly) return !h;
  return h == filter || IsChild(filter, h);
}

bool range_matches(UINT first, UINT last, UINT msg) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return msg >= first && msg <= last;
  // A reversed range takes everything outside it... as no range at all.
  return true;
}

UINT bits_of(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::KEY:
      return QS_KEY;
    case InputEvent::MOUSE_MOVE:
      return QS_MOUSEMOVE;
    default:
      return QS_MOUSEBUTTON;
  }
}

// The signed difference keeps the test right when the tick count wraps. With due 0xFFFFFFF0 and
// now 5 the difference is 21, so the timer is due; with the two swapped it is -21 and the timer
// waits. This holds while the two lie less than 2^31 ms apart.
bool due(const Timer& t, DWORD now) {
  return static_cast<int32_t>(now - t.due) >= 0;
}

bool take_posted(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  Queue& s = q();
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if (!hwnd_matches(filter, it->hwnd) || !range_matches(first, last, it->message)) continue;
    *msg = *it;
    // Erasing invalidates the iterator, so the search has to end here.
    if (remove & PM_REMOVE) s.posted.erase(it);
    return true;
  }
  return false;
}

// Finds the oldest input event that passes the filter. Raw events are turned into messages here,
// on first look, because the filter can be tested only once the window and message are known.
bool take_input(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  Queue& s = q();
  for (size_t i = 0; i < s.input.size(); ++i) {
    uint64_t id = s.input_ids[i];
    if (!s.input[i].resolved) {
      // Resolving works on a copy, because the window procedures it runs may add or remove queue
      // entries and leave a reference dangling.
      InputEvent e = s.input[i];
      bool keep = e.kind == InputEvent::KEY ? resolve_key(e) : resolve_mouse(e);
      // Window procedures ran meanwhile: find the event again.
      auto pos = std::find(s.input_ids.begin(), s.input_ids.end(), id);
      // The event itself was removed meanwhile, for example by reset_queue(), so there is nothing
      // left to deliver.
      if (pos == s.input_ids.end()) return false;
      i = static_cast<size_t>(pos - s.input_ids.begin());
      if (!keep) {
        // Dropped input still changes the key state (a click that
        // activated a window and was eaten, for example).
        apply_taken_input(s.input[i]);
        s.input.erase(s.input.begin() + static_cast<long>(i));
        s.input_ids.erase(s.input_ids.begin() + static_cast<long>(i));
        // Makes up for the loop's ++i, so the entry that moved into this place is looked at next.
        // At i == 0 the unsigned value wraps and the increment brings it back to 0.
        --i;
        continue;
      }
      // Keeps the result, so that a later look does not resolve the event again.
      // remove_messages_of() undoes this when the target window goes away.
      e.resolved = true;
      s.input[i] = e;
    }
    const InputEvent& e = s.input[i];
    if (!hwnd_matches(filter, e.msg.hwnd) || !range_matches(first, last, e.msg.message)) continue;
    *msg = e.msg;
    if (remove & PM_REMOVE) {
      // e refers into the deque and dies with the erase, so the event is copied out first.
      InputEvent taken = e;
      s.input.erase(s.input.begin() + static_cast<long>(i));
      s.input_ids.erase(s.input_ids.begin() + static_cast<long>(i));
      apply_taken_input(taken);
    }
    return true;
  }
  return false;
}

// Makes a WM_TIMER from the first due timer in list order, not the one longest overdue. The
// timer's procedure travels in lParam, where DispatchMessageA picks it up.
bool take_timer(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  if (!range_matches(first, last, WM_TIMER)) return false;
  Queue& s = q();
  DWORD now = GetTickCount();
  for (Timer& t : s.timers) {
    if (!due(t, now) || !hwnd_matches(filter, t.hwnd)) continue;
    *msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, st().mouse.pos};
    // The next tick counts from now, so missed ticks collapse into one. A 100 ms timer due at 1000
    // but taken at 1350 gives one message and is next due at 1450. A mere look leaves the timer
    // due.
    if (remove & PM_REMOVE) t.due = now + t.elapse;
    return true;
  }
  return false;
}

// Input that a keyboard or mouse hook throws away; it is taken off the
// queue even when the caller only looks.
bool hook_swallows(const MSG& m, UINT remove) {
  // The hook is told whether the message is really being removed or only looked at.
  int code = (remove & PM_REMOVE) ? HC_ACTION : HC_NOREMOVE;
  if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && hooks_installed(WH_KEYBOARD))
    return call_hooks(WH_KEYBOARD, code, m.wParam, m.lParam) != 0;
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && hooks_installed(WH_MOUSE)) {
    // Messages of the client range imply HTCLIENT, whereas the non-client ones below carry their
    // hit-test code in wParam.
    MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, HTCLIENT, 0};
    return call_hooks(WH_MOUSE, code, m.message, reinterpret_cast<LPARAM>(&mh)) != 0;
  }
  if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK && hooks_installed(WH_MOUSE)) {
    MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, static_cast<UINT>(m.wParam), 0};
    return call_hooks(WH_MOUSE, code, m.message, reinterpret_cast<LPARAM>(&mh)) != 0;
  }
  return false;
}

bool take_input_hooked(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  for (;;) {
    if (!take_input(msg, filter, first, last, remove)) return false;
    if (!hook_swallows(*msg, remove)) return true;
    // After a mere look the swallowed event is still queued. Unless it is taken off here, the loop
    // would find the same event and call the hook again and again.
    if (!(remove & PM_REMOVE)) {
      MSG gone{};
      take_input(&gone, filter, first, last, PM_REMOVE);
    }
  }
}

// One look at all sources, in order of priority. Host events are pumped in first, so input that
// has just arrived can be returned by this same call.
bool peek(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
  Queue& s = q();
  backend::current().pump(0);
  if (backend::take_termination_request()) handle_termination_request();
  peers_poll();
  net::sockets_poll();
  reap_children();
  MSG m{};
  bool found =
      take_posted(&m, filter, first, last, remove) || take_input_hooked(&m, filter, first, last, remove);
  // Reached only when no posted message or input matches, so messages posted before or after
  // PostQuitMessage() still come out ahead of WM_QUIT. The flag stays set until a caller removes
  // the message.
  if (!found && s.quit && range_matches(first, last, WM_QUIT)) {
    m = MSG{HWND(), WM_QUIT, s.quit_code, 0, GetTickCount(), st().mouse.pos};
    if (remove & PM_REMOVE) s.quit = false;
    found = true;
  }
  // PM_REMOVE makes no difference here: the message stands for a window that still needs painting,
  // and DispatchMessageA sees to it that the request ends. A thread-only filter can never match,
  // as WM_PAINT has a window.
  if (!found && range_matches(first, last, WM_PAINT) && filter != kThreadOnly) {
    if (HWND h = next_paint_window(filter)) {
      m = MSG{h, WM_PAINT, 0, 0, GetTickCount(), st().mouse.pos};
      found = true;
    }
  }
  if (!found) {
    present_dirty(false);
    found = take_timer(&m, filter, first, last, remove);
  }
  if (!found) return false;
  // The hook gets the local message and may change it. It therefore runs before the copy to the
  // caller and before the time and position are noted.
  if (hooks_installed(WH_GETMESSAGE))
    call_hooks(WH_GETMESSAGE, HC_ACTION, remove & PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  // WaitMessage() passes null, as it only asks whether something is there.
  if (msg) *msg = m;
  s.msg_time = m.time;
  s.msg_pos = m.pt;
  return true;
}

// Where the host's input arrives on a descriptor, one poll() sleeps on it
// together with other copies' requests, the sockets and the signal pipe,
// so that whichever comes first ends the wait at once. False (nothing
// waited) where the host gives no such descriptor.
bool wait_beside_host(DWORD limit, bool sockets, bool peers) {
  const backend::Ops& host = backend::current();
  if (!host.input_fd) return false;
  std::vector<pollfd> fds;
  bool due = false;
  if (sockets) net::sockets_wait_fds(&fds, &due);
  if (peers) peers_wait_fds(&fds);
  if (backend::signal_fd() >= 0) fds.push_back(pollfd{backend::signal_fd(), POLLIN, 0});
  // Asked last: it sends the requests made so far, which may bring input.
  bool queued = false;
  const int input = host.input_fd(&queued);
  if (input < 0) return false;
  // Something is ready already, so sleeping could delay it. The caller is sent back to look at
  // once.
  if (queued || due || backend::signal_noted()) {
    host.pump(0);
    return true;
  }
  DWORD wait = limit;
  const int drop = peers ? peers_wait_limit() : -1;
  // A negative limit from the peers means they set none; otherwise the shorter of the two waits
  // counts.
  if (drop >= 0) wait = std::min<DWORD>(wait, static_cast<DWORD>(drop));
  if (wait == 0) return true;
  fds.push_back(pollfd{input, POLLIN, 0});
  // poll() takes a signed int, where a negative value means no time limit. The endless wait
  // becomes -1, and longer finite waits are capped so that they cannot turn negative by the cast.
  const int timeout = wait == 0xFFFFFFFFu ? -1 : static_cast<int>(std::min<DWORD>(wait, 0x7FFFFFFF));
  // An interrupted poll is a signal noted: the caller looks at once.
  ::poll(fds.data(), fds.size(), timeout);
  host.pump(0);
  return true;
}

// Waits for something to arrive; false when the idle hook ends the loop.
bool idle_wait(WPARAM* exit_code) {
  present_dirty(true);
  State& s = st();
  // An installed idle hook takes the place of the whole wait, so nothing below sleeps.
  if (s.idle_hook) {
    WPARAM code = 0;
    if (!s.idle_hook(&code)) {
      *exit_code = code;
      return false;
    }
    return true;
  }
  // On a headless backend asked for by name, a replayed session gives the
  // next input; a stray replay file drives no test and no program that fell
  // back to headless for want of a display.
  if (backend::headless_asked_for() && backend::replay_step()) return true;
  DWORD limit = time_to_next_timer();
  const bool sockets = net::sockets_watching();
  const bool peers = peers_listening();
  // With only host input and timers to wait for, the host's own pump can sleep for the full time.
  if (!sockets && !peers) {
    backend::current().pump(limit);
    return true;
  }
  if (!clock_is_driven() && wait_beside_host(limit, sockets, peers)) return true;
  // Other copies' requests and socket events wake the wait as host input
  // does. Without a host to look at, the sockets are waited on for the
  // whole time; else in short steps between looks at the host.
  const bool headless = std::strcmp(backend::current().name, "headless") == 0;
  // 64 bits, so that adding steps to a long wait cannot overflow.
  uint64_t waited = 0;
  for (;;) {
    if (backend::current().pump(0)) return true;
    if (backend::signal_noted()) return true;
    DWORD cap = headless && !peers ? 0xFFFFFFFFu : 20;
    // The last step is cut to what is left. With a limit of 50 and a cap of 20 the steps are 20,
    // 20 and 10.
    DWORD step = limit == 0xFFFFFFFFu ? cap : static_cast<DWORD>(std::min<uint64_t>(cap, limit - waited));
    if (clock_is_driven()) {
      // The hand-driven clock moves on by the step, as the host's wait does.
      const bool forever = limit == 0xFFFFFFFFu;
      // With a finite limit the descriptors are only polled and Sleep() below accounts for the
      // step; waiting here as well would spend it twice.
      if (sockets && net::sockets_wait(forever ? step : 0)) return true;
      // When sockets are watched too, they have already used up the step, so the peers are only
      // polled.
      if (peers && peers_wait(forever && !sockets ? step : 0)) return true;
      if (!forever) Sleep(step);
    } else if (sockets) {
      if (net::sockets_wait(step)) return true;
      if (peers && peers_wait(0)) return true;
    } else if (peers_wait(step)) {
      return true;
    }
    waited += step;
    if (limit != 0xFFFFFFFFu && waited >= limit) return true;
    // An endless step was the whole wait, so there is no further round.
    if (step == 0xFFFFFFFFu) return true;
  }
}

}  // namespace

void post_input(const InputEvent& e) {
  Queue& s = q();
  // Mouse moves that were not taken yet are merged, as Windows does.
  if (e.kind == InputEvent::MOUSE_MOVE && !s.input.empty() && s.input.back().kind == InputEvent::MOUSE_MOVE &&
      !s.input.back().resolved) {
    // The newer position replaces the older in place, and the entry keeps its id. A move that is
    // already resolved is left alone, since its message may have been seen by a look.
    s.input.back() = e;
    return;
  }
  s.input.push_back(e);
  s.input_ids.push_back(s.next_input_id++);
  s.new_bits |= bits_of(e);
}

// Posted messages for the window are dropped, but input is kept and merely loses its target. The
// next take_input() resolves it afresh against the windows that remain.
void remove_messages_of(HWND h) {
  Queue& s = q();
  s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [&](const MSG& m) { return m.hwnd == h; }),
                 s.posted.end());
  for (InputEvent& e : s.input)
    if (e.resolved && e.msg.hwnd == h) {
      e.resolved = false;
      e.msg = MSG{};
    }
}

void kill_timers_of(HWND h) {
  auto& t = q().timers;
  // Timers without a window belong to no one here, so a null handle removes nothing.
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == h && h; }), t.end());
}

bool has_timers() {
  return !q().timers.empty();
}

// Milliseconds until the earliest timer, 0 if one is due already, 0xFFFFFFFF if there are none.
// The subtraction is unsigned and stays right across a wrap of the tick count.
DWORD time_to_next_timer() {
  Queue& s = q();
  if (s.timers.empty()) return 0xFFFFFFFFu;
  DWORD now = GetTickCount();
  DWORD best = 0xFFFFFFFFu;
  for (const Timer& t : s.timers) {
    if (due(t, now)) return 0;
    best = std::min(best, t.due - now);
  }
  return best;
}

// Windows get a posted WM_CLOSE, which leaves the program free to ask or save first. With no
// window to ask, the loop is ended through WM_QUIT.
void handle_termination_request() {
  std::vector<HWND> tops = top_levels();
  if (tops.empty()) {
    PostQuitMessage(0);
    return;
  }
  for (HWND t : tops) PostMessageA(t, WM_CLOSE, 0, 0);
}

// Registered message names and the input id counter are kept: numbers already handed out stay
// valid, and a take in progress cannot mistake a new event for an old one.
void reset_queue() {
  Queue& s = q();
  s.posted.clear();
  s.input.clear();
  s.input_ids.clear();
  s.quit = false;
  s.quit_code = 0;
  s.timers.clear();
  s.next_timer_id = 1;
  s.msg_time = 0;
  s.msg_pos = {};
  s.new_bits = 0;
}

}  // namespace win::user

namespace win {
using namespace win::user;

BOOL PostMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Queue& s = q();
  if (h == HWND_BROADCAST) {
    for (HWND t : top_levels()) PostMessageA(t, msg, wp, lp);
    return TRUE;
  }
  if (is_remote(h)) return remote_post(h, msg, wp, lp) ? TRUE : FALSE;
  // A null window is allowed and gives a thread message, which only a null or kThreadOnly filter
  // finds.
  if (h && !win_or_error(h)) return FALSE;
  s.posted.push_back(MSG{h, msg, wp, lp, GetTickCount(), st().mouse.pos});
  s.new_bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  return TRUE;
}

// The thread id is ignored, as there is a single queue.
BOOL PostThreadMessageA(DWORD, UINT msg, WPARAM wp, LPARAM lp) {
  return PostMessageA(HWND(), msg, wp, lp);
}

// Calls the procedure before returning, without touching the queue. A broadcast has no single
// result and gives 0.
LRESULT SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (h == HWND_BROADCAST) {
    for (HWND t : top_levels()) send(t, msg, wp, lp);
    return 0;
  }
  if (is_remote(h)) return remote_send(h, msg, wp, lp);
  Window* w = win_or_error(h);
  if (!w) return 0;
  return call_proc(w, msg, wp, lp);
}

BOOL SendNotifyMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (h != HWND_BROADCAST && !win_or_error(h)) return FALSE;
  SendMessageA(h, msg, wp, lp);
  return TRUE;
}

// Only sets a flag, so a second call before WM_QUIT is taken replaces the exit code instead of
// adding a message.
void PostQuitMessage(int exit_code) {
  q().quit = true;
  q().quit_code = static_cast<WPARAM>(exit_code);
}

BOOL PeekMessageA(MSG* msg, HWND h, UINT first, UINT last, UINT remove) {
  if (h && h != kThreadOnly && !wnd(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return peek(msg, h, first, last, remove) ? TRUE : FALSE;
}

// Returns 1 for a message, 0 for WM_QUIT and -1 for an error, so a caller testing only for nonzero
// takes an error for a message.
BOOL GetMessageA(MSG* msg, HWND h, UINT first, UINT last) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (h && h != kThreadOnly && !wnd(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    if (peek(msg, h, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    WPARAM code = 0;
    // The idle hook ended the loop: WM_QUIT is made up on the spot with its code, and the queue's
    // own quit flag is not involved.
    if (!idle_wait(&code)) {
      *msg = MSG{HWND(), WM_QUIT, code, 0, GetTickCount(), st().mouse.pos};
      return 0;
    }
    // The window may have been destroyed during the wait, and then no message for it could ever
    // end the loop.
    if (h && h != kThreadOnly && !wnd(h)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
  }
}

BOOL WaitMessage() {
  if (peek(nullptr, HWND(), 0, 0, PM_NOREMOVE)) return TRUE;
  WPARAM code = 0;
  return idle_wait(&code) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only procedures of live timers are called.
    for (const Timer& t : q().timers)
      if (t.proc == proc && t.id == msg->wParam && t.hwnd == msg->hwnd) {
        // The procedure may set or kill timers and so invalidate the list being walked; returning
        // right after the call avoids touching it again.
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
      }
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = win_or_error(msg->hwnd);
  if (!w) return 0;
  if (msg->message == WM_PAINT) {
    // The handle is kept because the procedure may destroy the window, which leaves w dangling.
    // Each later use looks it up again.
    HWND h = w->hwnd;
    w->painted = false;
    LRESULT r = call_proc(w, WM_PAINT, msg->wParam, msg->lParam);
    w = wnd(h);
    // A procedure that does not paint would be sent WM_PAINT for ever.
    if (w && !w->painted) {
      flush_nc_paint(w);
      w = wnd(h);
      if (w) validate(w, nullptr, false);
    }
    return r;
  }
  return call_proc(w, msg->message, msg->wParam, msg->lParam);
}

LONG GetMessageTime() {
  return static_cast<LONG>(q().msg_time);
}

// Each coordinate is cut to 16 bits, x in the low word. The point (-1, 5) gives 0x0005FFFF, so the
// halves must be read as signed.
DWORD GetMessagePos() {
  POINT p = q().msg_pos;
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LPARAM GetMessageExtraInfo() {
  return 0;
}

BOOL InSendMessage() {
  return FALSE;
}

BOOL ReplyMessage(LRESULT) {
  return FALSE;
}

bool user::registered_name(UINT number, std::string* out) {
  auto& r = q().registered;
  // The lower bound is tested first, as the unsigned subtraction would wrap for smaller numbers.
  if (number < 0xC000 || number - 0xC000 >= r.size()) return false;
  if (out) *out = r[number - 0xC000];
  return true;
}

// A number is 0xC000 plus the name's index, so entries must never be removed or reordered. Names
// differing only in case share a number. The size limit makes 0xFFFE the last one.
UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& r = q().registered;
  for (size_t i = 0; i < r.size(); ++i)
    if (equal_nocase(r[i], name)) return static_cast<UINT>(0xC000 + i);
  if (r.size() >= 0x3FFF) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return 0;
  }
  r.emplace_back(name);
  return static_cast<UINT>(0xC000 + r.size() - 1);
}

bool user::registered_number(const std::string& name, UINT* out) {
  auto& r = q().registered;
  for (size_t i = 0; i < r.size(); ++i)
    if (equal_nocase(r[i], name)) {
      *out = static_cast<UINT>(0xC000 + i);
      return true;
    }
  return false;
}

// The low word tells what arrived since the last call that asked for it, the high word what is
// there now. After one post, a first call with QS_POSTMESSAGE reports it in both words, a second
// only in the high one.
DWORD GetQueueStatus(UINT flags) {
  Queue& s = q();
  UINT now = 0;
  if (!s.posted.empty()) now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  for (const InputEvent& e : s.input) now |= bits_of(e);
  DWORD tick = GetTickCount();
  for (const Timer& t : s.timers)
    if (due(t, tick)) now |= QS_TIMER;
  if (any_paint_pending()) now |= QS_PAINT;
  UINT added = s.new_bits & flags;
  s.new_bits &= ~flags;
  return MAKELONG(static_cast<WORD>(added), static_cast<WORD>(now & flags));
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* /*handles*/, BOOL /*wait_all*/, DWORD timeout,
                                DWORD wake_mask) {
  // Handles are not waited on here, so any nonzero count is refused.
  if (count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Only what arrived since the last look wakes the wait, as a message left
  // in the queue must not keep it from waiting.
  auto ready = [wake_mask] { return LOWORD(GetQueueStatus(wake_mask)) != 0; };
  backend::current().pump(0);
  // Each test uses up the new bits it asks for, so a true result must be acted on at once.
  if (ready()) return WAIT_OBJECT_0;
  if (timeout == 0) return WAIT_TIMEOUT;
  if (clock_is_driven()) {
    if (timeout != INFINITE) Sleep(timeout);
    return ready() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  const DWORD begin = GetTickCount();
  for (;;) {
    // The unsigned difference stays right when the tick count wraps during the wait.
    const DWORD spent = GetTickCount() - begin;
    if (timeout != INFINITE && spent >= timeout) return WAIT_TIMEOUT;
    DWORD step = timeout == INFINITE ? 100 : std::min<DWORD>(timeout - spent, 100);
    // Wakes no later than the next timer, but waits at least 1 ms, since a timer that stays due
    // would otherwise turn the loop into a spin.
    step = std::min(step, std::max<DWORD>(time_to_next_timer(), 1));
    if (net::sockets_watching()) {
      backend::current().pump(0);
      net::sockets_wait(std::min<DWORD>(step, 20));
    } else {
      backend::current().pump(step);
    }
    if (ready()) return WAIT_OBJECT_0;
  }
}

// Mouse moves do not count, only keys and buttons.
BOOL GetInputState() {
  for (const InputEvent& e : q().input)
    if (e.kind == InputEvent::KEY || e.kind == InputEvent::MOUSE_DOWN || e.kind == InputEvent::MOUSE_UP)
      return TRUE;
  return FALSE;
}

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Queue& s = q();
  if (h && !win_or_error(h)) return 0;
  // Keeps a zero interval from making a timer that is due at every look.
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  DWORD now = GetTickCount();
  if (!h) {
    if (id) {
      for (Timer& t : s.timers)
        if (!t.hwnd && t.id == id) {
          t.proc = proc;
          t.elapse = elapse;
          t.due = now + elapse;
          return id;
        }
    }
    // A new id that no timer without a window has.
    for (;;) {
      // Ids run from 1 to 0x7FFF and start over, leaving out 0, which would read as failure. Ids
      // still held by a timer without a window are passed over.
      id = s.next_timer_id++;
      if (s.next_timer_id > 0x7FFF) s.next_timer_id = 1;
      bool used = false;
      for (const Timer& t : s.timers) used = used || (!t.hwnd && t.id == id);
      if (!used) break;
    }
  } else {
    for (Timer& t : s.timers)
      if (t.hwnd == h && t.id == id) {
        t.proc = proc;
        t.elapse = elapse;
        t.due = now + elapse;
        // Id 0 is legal for a window's timer, but 0 as a result means failure, so 1 is returned
        // for it.
        return id ? id : 1;
      }
  }
  s.timers.push_back(Timer{h, id, proc, elapse, now + elapse});
  return id ? id : 1;
}

// Both window and id must match. No WM_TIMER can be left in the queue, because take_timer() makes
// them only when asked.
BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& t = q().timers;
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->hwnd == h && it->id == id) {
      t.erase(it);
      return TRUE;
    }
  return FALSE;
}

}  // namespace win
