// The host side of the window services: headless (surfaces only, input
// injected) or SDL2 (each visible top-level window a host window). The
// window services tell the backend what changed; the backend feeds host
// input back through the user::input_* and host_* calls.
#pragma once

#include <string>
#include <vector>

#include "win/user.h"

namespace win::backend {

// What changed on a top-level window.
enum Change : unsigned {
  CHANGE_RECT = 1,    // position or size
  CHANGE_SHOW = 2,    // shown or hidden
  CHANGE_TEXT = 4,    // title
  CHANGE_ZORDER = 8,  // raised
  CHANGE_STATE = 16,  // minimized, maximized or restored
};

struct Ops {
  const char* name;
  // Called before the first top-level window exists; false when the host
  // cannot be used.
  bool (*start)();
  void (*stop)();
  void (*window_created)(HWND top);
  void (*window_destroyed)(HWND top);
  void (*window_changed)(HWND top, unsigned changes);
  // Shows the window's surface (the part in `dirty`, surface coordinates).
  void (*present)(HWND top, const RECT& dirty);
  // Moves host events into the queue, waiting at most `timeout_ms` for one
  // (0: only what is there). True when something arrived.
  bool (*pump)(DWORD timeout_ms);
  // A real message box: the answer, or 0 when the backend has none.
  int (*message_box)(HWND owner, const char* text, const char* caption, UINT type, int default_answer);
  void (*cursor_changed)(HCURSOR cursor, bool shown);
  // The desktop clipboard's text (UTF-8); null when the backend has none.
  bool (*clipboard_get_text)(std::string* utf8);
  void (*clipboard_set_text)(const std::string& utf8);
  // Moves the real pointer to a screen point; null where there is none.
  void (*warp_pointer)(POINT screen);
  // The host's audio output: `pull` fills interleaved 16-bit frames from
  // the host's own thread. Null where there is none (wave output then
  // falls back to its null device).
  bool (*audio_open)(int rate, int channels, void (*pull)(int16_t* out, int frames));
  void (*audio_close)();
  // True when the host shows another program's window at the screen point,
  // above this program's windows there. Null where the backend cannot tell.
  bool (*foreign_window_at)(POINT screen);
  // For a wait that also watches descriptors of its own: the descriptor on
  // which host input arrives, once the requests made so far are sent.
  // *queued is set when input has been read from it already (it would not
  // become readable for that: pump at once). -1 where the host gives none
  // (no X display); null where nothing arrives from a host.
  int (*input_fd)(bool* queued);
};

const Ops& headless_ops();
// Tests: the screen rectangles where the headless host shows windows of
// other programs above this program's.
void headless_set_foreign_windows(const std::vector<RECT>& rects);
// The SDL2 backend lives in a module of its own (libq5sdl.so beside the
// platform library), loaded the first time it is chosen, so that programs
// that never open a window load no window system; null, with a message on
// standard error, when it cannot be loaded.
const Ops* sdl_ops();
// The backend in use: chosen at the first call from Q5W_BACKEND
// (headless|sdl), else SDL when DISPLAY or WAYLAND_DISPLAY is set.
const Ops& current();
// Tests: the headless backend from now on.
void force_headless();
// The headless backend is in use because Q5W_BACKEND asked for it (not for
// want of a display, nor forced by a test).
bool headless_asked_for();
// The backend has been started (start() called and succeeded).
bool started();
void ensure_started();

// SIGINT and SIGTERM are noted (not acted on inside the handler); a second
// signal before the first was handled ends the program as the signal would.
void install_signal_handlers();
// True once per noted signal.
bool take_termination_request();
// A signal is noted and not taken yet.
bool signal_noted();
// A descriptor that becomes readable when a signal is noted, for waiting.
int signal_fd();
// Waits until a signal is noted or the time has passed (0xFFFFFFFF: no limit).
void wait_for_signal(DWORD timeout_ms);

// Buttons of a message box type in order (IDOK ...), and the default one.
int box_buttons(UINT type, int out[3]);
int box_default(UINT type);

}  // namespace win::backend

namespace win::user {
// Host events (called by the backends).
void host_activate(HWND top);
void host_deactivate_app();
void host_close(HWND top);
// The host moved or resized the shown part of a top-level window to this
// screen rectangle.
void host_moved(HWND top, int x, int y);
void host_resized(HWND top, int width, int height);
void host_state(HWND top, int show_command);
// The part of a top-level window that the host shows (window coordinates):
// the whole window without its caption and frame when it has a caption (the
// host draws those), else the whole window.
RECT host_visible_part(HWND top);
std::string window_title_utf8(HWND top);
}  // namespace win::user
