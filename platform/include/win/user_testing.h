// Test hooks of the window services: a fresh state, the screen, an idle hook
// for the message loop, injected keyboard and mouse input, the keyboard
// layout, pixels of windows and the record of message boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win/user.h"

namespace win::test {

// Destroys every window, class, menu, accelerator table, timer and queued
// message, and puts the keyboard, mouse, screen, system colours, layout and
// message-box record back to their start. The headless backend is used from
// then on.
WINAPI_EXPORT void reset_user();

// Screen rectangles where windows of other programs lie above this
// program's (WindowFromPoint answers null there); reset_user clears them.
WINAPI_EXPORT void set_foreign_windows(const std::vector<RECT>& rects);

// The screen GetSystemMetrics and maximized windows see. An empty work area
// means the whole screen.
WINAPI_EXPORT void set_screen(int width, int height, const RECT* work_area = nullptr);

// Called when GetMessageA or WaitMessage would block. The hook may inject
// input, post messages or advance the clock and returns true to look at the
// queue again; false makes GetMessageA return 0 as for WM_QUIT with
// *exit_code as its wParam (WaitMessage returns FALSE). An empty function
// removes the hook.
WINAPI_EXPORT void set_idle_hook(std::function<bool(WPARAM* exit_code)> hook);

// Keyboard layouts: "us" (the default) and "us-intl" (dead keys ' ` ^ ~ ").
// Outside tests the environment variable Q5W_KEYBOARD chooses. False for an
// unknown name.
WINAPI_EXPORT bool set_keyboard_layout(const char* name);

// A key going down or up, by virtual-key code. Without a scan code the
// key's usual one is used. The extended flag tells the dedicated navigation
// keys, right Ctrl and Alt, keypad Enter and '/' apart.
WINAPI_EXPORT void key_event(UINT vk, bool down, bool extended = false, UINT scan = 0);
// Down and up.
WINAPI_EXPORT void key_press(UINT vk, bool extended = false);
// A key the program finds held when it gets the keyboard, as the SDL2
// backend reports one: the key state shows it down, no message comes.
WINAPI_EXPORT void key_held_on_focus(UINT vk, bool extended = false);
// Types each character as the layout would: Shift (and the dead key for
// composed characters) around the key. '\n' is Enter. False when a
// character cannot be typed (the rest is not typed).
WINAPI_EXPORT bool type_text(const char* text);
// A key of the numeric keypad ('0'..'9', '.', '*', '-', '+', '/', '\r') as it
// arrives with the current Num Lock state: with Num Lock on VK_NUMPAD0..9 and
// VK_DECIMAL, with it off VK_INSERT, VK_END, VK_DOWN ... without the
// extended flag.
WINAPI_EXPORT void keypad_event(char key, bool down);
WINAPI_EXPORT void keypad_press(char key);

// The host hands the keyboard to a top-level window, as the SDL2 backend
// reports it; without a window manager the host does so for every window
// it shows.
WINAPI_EXPORT void host_gives_keyboard(HWND top);

// Mouse input at screen points; button 0 left, 1 right, 2 middle.
WINAPI_EXPORT void mouse_move(int x, int y);
WINAPI_EXPORT void mouse_button(int button, bool down, int x, int y);
WINAPI_EXPORT void mouse_click(int x, int y, int button = 0);
WINAPI_EXPORT void mouse_wheel(int delta, int x, int y);
// The same at a point in a window's client coordinates.
WINAPI_EXPORT POINT client_to_screen_point(HWND w, int x, int y);
WINAPI_EXPORT void mouse_click_client(HWND w, int x, int y, int button = 0);

// Runs the queue until it is empty: every message is translated and
// dispatched, WM_PAINT included; timers that are due fire. Returns the number
// of messages dispatched.
WINAPI_EXPORT int pump_messages();

// The client area of a window as drawn on its top-level window's surface:
// width * height pixels 0x00RRGGBB, row by row from the top. False for a bad
// window.
WINAPI_EXPORT bool window_pixels(HWND w, std::vector<uint32_t>* rgb, int* width, int* height);
// The same saved as a PNG file (8-bit RGB).
WINAPI_EXPORT bool save_window_png(HWND w, const char* path);
// A PNG file of 8-bit RGB pixels 0x00RRGGBB.
WINAPI_EXPORT bool write_png(const char* path, const uint32_t* rgb, int width, int height);

// Message boxes shown so far.
struct MessageBoxRecord {
  HWND owner;
  std::string caption;
  std::string text;
  UINT type = 0;
  int answer = 0;
};
WINAPI_EXPORT const std::vector<MessageBoxRecord>& message_boxes();
WINAPI_EXPORT void clear_message_boxes();
// How many times MessageBeep was called since the count was cleared.
WINAPI_EXPORT int beep_count();
WINAPI_EXPORT void clear_beep_count();
// The answers the next boxes give, in order; after them the default button.
WINAPI_EXPORT void answer_message_boxes(std::vector<int> answers);

// The folder where running copies find each other (see win/user_peers.h);
// null goes back to the usual choice. A folder that is not this user's alone
// leaves the program without peers.
WINAPI_EXPORT void set_runtime_folder(const char* folder);
WINAPI_EXPORT std::string runtime_folder();
// A folder of this test program's own (removed when it ends), chosen as the
// runtime folder; its host path, for other programs the test starts.
WINAPI_EXPORT std::string use_private_runtime_folder();
// Handles the body of a request from another copy as if it had arrived
// (kinds: 1 find, 2 send, 3 post, 6 alive, 7 render, 8 clipboard lost) and
// gives the answer's bytes (empty when none is given).
WINAPI_EXPORT std::vector<uint8_t> handle_peer_request(uint32_t kind, const std::vector<uint8_t>& body,
                                                       uint32_t sender_pid);
// The same for the bytes a connection sent: the frame's header is checked,
// and a frame that is not whole gives no answer.
WINAPI_EXPORT std::vector<uint8_t> handle_peer_frame(const std::vector<uint8_t>& bytes, uint32_t sender_pid);
// The runtime folder chosen for these settings ($XDG_RUNTIME_DIR, else a
// fixed name in the shared temporary folder `temp`); *made_private when a
// private one had to be made (the caller removes it).
WINAPI_EXPORT std::string choose_runtime_folder(const char* xdg_runtime_dir, const char* temp,
                                                bool* made_private);
// A connection to the running copy with this process id, as another
// program would open it, for playing a peer that misbehaves: -1 when it
// cannot be reached. Sends raw bytes; reads what arrives within `ms`
// (*ended once the other side has closed).
WINAPI_EXPORT int connect_to_peer(uint32_t pid);
WINAPI_EXPORT bool send_to_peer(int connection, const std::vector<uint8_t>& bytes);
WINAPI_EXPORT std::vector<uint8_t> read_from_peer(int connection, int ms, bool* ended);
WINAPI_EXPORT void close_peer_connection(int connection);
// Connections to this copy whose requests have not arrived whole.
WINAPI_EXPORT size_t pending_peer_connections();
// The memory their buffers hold.
WINAPI_EXPORT size_t pending_peer_bytes();

// The program that opens documents and URLs (a host path; null: the
// desktop's own opener).
WINAPI_EXPORT void set_desktop_opener(const char* program);
// Waits at most `ms` until every program ShellExecuteA and WinExec started
// has ended (they run on their own, as an opener does): false when some
// still runs.
WINAPI_EXPORT bool wait_for_started_programs(int ms);

// Files (host paths) dropped from the desktop on a top-level window at a
// screen point, as the SDL2 backend reports them.
WINAPI_EXPORT void drop_files(HWND top, int x, int y, const std::vector<std::string>& host_paths);

// The desktop's input method: the composition so far (UTF-8; empty ends
// it), and the text it commits (false when no composition was open, as for
// text that arrived as keys).
WINAPI_EXPORT void ime_compose(const char* utf8);
WINAPI_EXPORT bool ime_commit(const char* utf8);

// A version resource's bytes as GetFileVersionInfoA hands them out (empty
// when they cannot hold a root node), for VerQueryValueA.
WINAPI_EXPORT std::vector<uint8_t> version_block(const void* resource, size_t size);

// The cursor SetCursor set, and ShowCursor's counter.
WINAPI_EXPORT int cursor_show_count();

}  // namespace win::test
