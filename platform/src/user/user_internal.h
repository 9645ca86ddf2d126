// Inside the window services: the tables of classes, windows, menus,
// accelerators and icons, the message queue, timers, the keyboard and mouse
// state, shared by the user_*.cpp files and the backends.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_internal.h"
#include "win/gdi_text.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace win::user {

// A table of objects known by 32-bit handles: the slot index in the low 16
// bits, a generation (1 to 0x7FFF) in the high bits, so that a stale handle
// never reaches an object that took over its slot.
template <class T>
class HandleTable {
 public:
  uint32_t add(std::unique_ptr<T> obj) {
    uint32_t index = 0;
    if (!free_.empty() && (slots_.size() >= 0xFFFF || free_.size() > 64)) {
      index = free_.front();
      free_.pop_front();
    } else if (slots_.size() < 0xFFFF) {
      if (slots_.empty()) slots_.emplace_back();  // index 0 is never used
      index = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    } else {
      return 0;
    }
    Slot& s = slots_[index];
    s.gen = static_cast<uint16_t>(s.gen % 0x7FFF + 1);
    s.obj = std::move(obj);
    return index | (static_cast<uint32_t>(s.gen) << 16);
  }
  T* get(uint32_t h) const {
    uint32_t index = h & 0xFFFF;
    uint32_t gen = h >> 16;
    if (index == 0 || index >= slots_.size() || gen == 0) return nullptr;
    const Slot& s = slots_[index];
    return s.gen == gen ? s.obj.get() : nullptr;
  }
  std::unique_ptr<T> remove(uint32_t h) {
    if (!get(h)) return nullptr;
    uint32_t index = h & 0xFFFF;
    std::unique_ptr<T> out = std::move(slots_[index].obj);
    free_.push_back(index);
    return out;
  }
  // Handles of every live object, in slot order.
  std::vector<uint32_t> handles() const {
    std::vector<uint32_t> out;
    for (size_t i = 1; i < slots_.size(); ++i)
      if (slots_[i].obj)
        out.push_back(static_cast<uint32_t>(i) | (static_cast<uint32_t>(slots_[i].gen) << 16));
    return out;
  }
  void clear() {
    // Generations are kept so that handles from before stay stale.
    for (size_t i = 1; i < slots_.size(); ++i)
      if (slots_[i].obj) {
        slots_[i].obj.reset();
        free_.push_back(static_cast<uint32_t>(i));
      }
  }

 private:
  struct Slot {
    uint16_t gen = 0;
    std::unique_ptr<T> obj;
  };
  std::vector<Slot> slots_;
  std::deque<uint32_t> free_;
};

// ---------------------------------------------------------------------------
// Classes and windows

struct WndClass {
  ATOM atom = 0;
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance;
  HICON icon;
  HICON icon_small;
  HCURSOR cursor;
  HBRUSH background;
  // The menu name as given: a number (menu_id) or a text.
  uintptr_t menu_id = 0;
  std::string menu_name;
  bool has_menu = false;
  std::vector<uint8_t> extra;
  int windows = 0;
  bool system = false;
  LPCSTR menu_name_ptr() const {
    if (!has_menu) return nullptr;
    return menu_name.empty() ? MAKEINTRESOURCE(menu_id) : menu_name.c_str();
  }
};

struct Window {
  HWND hwnd;
  WndClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exstyle = 0;
  HINSTANCE instance;
  UINT_PTR id = 0;
  HMENU menu;
  HMENU sysmenu;
  HWND parent;  // the desktop for top-level windows
  HWND owner;
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};                 // in the parent's client coordinates
  RECT client{};               // relative to the window's top-left corner
  RECT normal{};               // the restored rectangle (parent coordinates)
  POINT min_pos{-1, -1};
  POINT max_pos{-1, -1};
  bool restore_to_max = false;
  std::string text;
  std::vector<uint8_t> extra;
  LONG_PTR userdata = 0;
  HICON icon_big;  // WM_SETICON's
  HICON icon_small;
  struct Prop {
    std::string key;   // upper case, or "#n" for an atom
    std::string name;  // as given
    HANDLE value;
  };
  std::vector<Prop> props;

  // Painting: the update area (client coordinates) as one rectangle.
  RECT update{};
  bool erase_pending = false;
  bool nc_pending = false;
  bool internal_paint = false;
  bool painted = false;    // BeginPaint was called during this WM_PAINT
  bool nc_active = false;  // the caption's look that WM_NCACTIVATE set
  LRESULT nc_pressed = 0;  // the caption box shown pressed (HTCLOSE ...)
  bool redraw = true;      // WM_SETREDRAW
  // Shown by the last change without being activated (SW_SHOWNA and the
  // like): the host must not hand it the keyboard.
  bool shown_inactive = false;

  bool destroying = false;
  bool alive = false;  // WM_NCCREATE answered
  HWND last_active_popup;

  std::unique_ptr<gdi::Surface> surface;  // top-level windows only
  void* host = nullptr;                   // the backend's window
};

Window* wnd(HWND h);           // null for bad handles (no error set)
Window* win_or_error(HWND h);  // sets ERROR_INVALID_WINDOW_HANDLE
HWND desktop();
bool is_top_level(const Window* w);  // a child of the desktop
// Pop-ups that float over the active window and are never active
// themselves: menus, tips and the dropped list of a combo box. The keyboard
// stays with the window they belong to.
bool never_active(const Window* w);
Window* top_level_of(Window* w);
// Whether the window and its ancestors are visible.
bool visible(const Window* w);
// The window's rectangle and client area in screen coordinates.
RECT screen_rect(const Window* w);
RECT screen_client(const Window* w);
POINT client_origin_screen(const Window* w);
// The window's rectangle relative to its top-level window's rectangle, where
// its surface starts.
RECT surface_rect(const Window* w);
RECT surface_client(const Window* w);
// The visible part of the window's client area (or whole window) on the
// surface of its top-level window, after clipping by the ancestors, and by
// children and siblings where the styles ask for it.
gdi::Region visible_region(Window* w, bool whole_window);
gdi::Surface* surface_for(HWND top);
// Sizes a top-level window's surface. It holds at most kMaxSurfaceSide pixels
// a side: a window can be asked to be far larger than any screen (a dialog
// template from a file with a huge font, say), and only its top-left part
// could ever be seen; drawing beyond the surface is clipped away.
constexpr int kMaxSurfaceSide = 8192;
void size_surface(gdi::Surface* s, int cx, int cy);
// The frame thickness, caption and menu heights that the style gives.
struct NcMetrics {
  int border = 0;  // each side
  int edge = 0;    // the client edge inside the border
  int caption = 0;
  int menu = 0;
};
NcMetrics nc_metrics(DWORD style, DWORD exstyle, bool has_menu);
// The same for a window, whose menu bar takes as many rows as its items
// need at the window's width (or at `window_width` when given).
NcMetrics nc_metrics(Window* w, int window_width = -1);
// The items of a menu bar laid out in rows from `left` to `right` starting
// at `top` (screen terms): a row ends where the next item would not fit
// or an item has MF_MENUBREAK or MF_MENUBARBREAK; items from the first
// MF_HELP one lie at the right end of their row. *rows gets the count.
std::vector<RECT> menu_bar_rows(HMENU bar, int left, int top, int right, int* rows);
bool has_menu_bar(const Window* w);
// Computes the client rectangle for a window rectangle (both in parent
// coordinates) through WM_NCCALCSIZE.
RECT calc_client(Window* w, const RECT& wnd_rect);
LRESULT call_proc(Window* w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT send(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void zorder_insert(Window* parent, HWND w, HWND after);
void zorder_remove(Window* parent, HWND w);
// The top-level windows in z-order.
std::vector<HWND> top_levels();
// Procedures as 32-bit tokens for the LONG forms.
LONG proc_token(WNDPROC p);
WNDPROC proc_from_value(uintptr_t v);
WndClass* find_class(LPCSTR name, HINSTANCE instance);
void destroy_all_windows();
void reset_classes();

// Positions and activation (user_pos.cpp).
void activate(HWND w, WORD how);  // null deactivates the program
void after_hide(Window* w);       // activation and focus after hiding
void minmax_info(Window* w, MINMAXINFO* mmi);
// Minimizes or maximizes a hidden window without showing it.
void take_state_hidden(Window* w, int state);
void set_window_pos_internal(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags);
LRESULT nc_hit_test(Window* w, POINT screen);
void focus_cleanup_for_destroy(Window* w);

// ---------------------------------------------------------------------------
// Painting (user_paint.cpp)

void invalidate(Window* w, const RECT* r, bool erase, bool children);
void validate(Window* w, const RECT* r, bool children);
// The first window needing WM_PAINT under the filter, or null.
HWND next_paint_window(HWND filter);
bool any_paint_pending();
void paint_now(Window* w, bool children);
// The non-client area drawn into a whole-window DC, and drawn now.
void draw_nonclient(Window* w, HDC dc);
void paint_nonclient(Window* w);
// WM_NCPAINT when the frame waits to be drawn (a window that painted
// without BeginPaint).
void flush_nc_paint(Window* w);
void present_dirty(bool force);

// ---------------------------------------------------------------------------
// Menus and accelerators (user_menu.cpp)

struct MenuItem {
  UINT flags = 0;  // MF_ state and kind bits
  UINT_PTR id = 0;
  HMENU popup;
  std::string text;
  uintptr_t data = 0;          // bitmap or owner-draw value
  HBITMAP unchecked, checked;  // the item's own check marks
};
struct Menu {
  bool popup = false;
  bool system = false;
  std::vector<MenuItem> items;
};
Menu* menu(HMENU h);
HMENU make_system_menu(bool child);
// Finds an item by command (searching pop-ups) or by position.
MenuItem* find_item(HMENU m, UINT item, UINT flags, HMENU* owner_menu, int* position);
void reset_menus();
void reset_accels();

// ---------------------------------------------------------------------------
// Icons and cursors (user_misc.cpp)

void reset_icons();
// The IDC_ number of a system cursor, 0 for others.
int stock_cursor_id(HCURSOR c);
// An icon or cursor made from pictures (its image is the drawing layer's),
// and what a handle names: false for a bad handle.
HICON new_icon(bool cursor);
bool icon_identity(HICON h, bool* cursor, HMODULE* module, uint32_t* id, std::string* name);

// ---------------------------------------------------------------------------
// The queue (user_queue.cpp)

struct InputEvent {
  enum Kind { KEY, MOUSE_MOVE, MOUSE_DOWN, MOUSE_UP, MOUSE_WHEEL } kind = KEY;
  // Keys
  UINT vk = 0;        // VK_SHIFT, VK_CONTROL, VK_MENU for either side
  UINT state_vk = 0;  // the key itself (VK_LSHIFT ...) for the state table
  LPARAM lparam = 0;
  bool sys = false;
  bool down = false;
  // Mouse
  int button = 0;  // 0 left, 1 right, 2 middle
  POINT pt{};
  int wheel = 0;
  WPARAM key_flags = 0;  // MK_ bits at the time of the event
  DWORD time = 0;
  // The message once the event was given its window (mouse events are
  // hit-tested only once).
  bool resolved = false;
  MSG msg{};
};

struct Timer {
  HWND hwnd;
  UINT_PTR id = 0;
  TIMERPROC proc = nullptr;
  UINT elapse = 0;
  DWORD due = 0;
};

void post_input(const InputEvent& e);
void remove_messages_of(HWND w);
void kill_timers_of(HWND w);
void reset_queue();
// Milliseconds until the earliest timer is due (0 when one is due now),
// 0xFFFFFFFF when there is none.
DWORD time_to_next_timer();
// Handles SIGINT/SIGTERM noted by the backend: WM_CLOSE to every top-level
// window, or WM_QUIT when there is none.
void handle_termination_request();

// ---------------------------------------------------------------------------
// Keyboard and mouse (user_input.cpp, user_layout.cpp)

// Builds the key message of a key going down or up and queues it; updates
// the asynchronous key state.
void input_key(UINT vk, bool down, bool extended, UINT scan);
// A key found held when the program gets the keyboard (Alt still down
// after Alt+Tab, say): the key state shows it down, but no message is
// queued, so its release is not taken for a key pressed alone.
void input_key_held(UINT vk, bool extended);
// The keypad key for the character ('0'..'9', '.', '*', '+', '-', '/', or
// '\r' for Enter) as the keypad sends it with the current Num Lock state.
void input_keypad(char key, bool down);
void input_mouse_move(POINT screen);
void input_mouse_button(int button, bool down, POINT screen);
void input_mouse_wheel(int delta, POINT screen);
// Resolves a mouse event to its window and message (sending WM_NCHITTEST,
// WM_MOUSEACTIVATE and WM_SETCURSOR); false when it is dropped.
bool resolve_mouse(InputEvent& e);
bool resolve_key(InputEvent& e);
// The key state once a message is taken from the queue.
void apply_taken_input(const InputEvent& e);
void reset_input();
BYTE* sync_keys();
BYTE* async_keys();
UINT scan_code_of(UINT vk, bool* extended);
// The key of a scan code; `specific` gives VK_LSHIFT and such.
UINT vk_of_scan(UINT scan, bool extended, bool specific);
WPARAM mouse_key_flags(const BYTE* keys);

struct Layout;
const Layout* layout_by_name(const char* name);
const Layout* current_layout();
void set_layout(const Layout* l);
// The characters a key gives: 0 none, 1 a character, 2 two (the pending
// accent, then the key's character), -1 a dead key (now pending). Uses and
// changes the dead-key state.
int key_to_chars(UINT vk, const BYTE* keys, bool sys_context, unsigned char out[2]);
void reset_dead_key();
// The key and modifier state (1 Shift, 2 Ctrl, 4 Alt) that types ch, with
// the dead key needed first (0 when none) for composed characters.
bool char_to_keys(unsigned char ch, UINT* vk, int* mods, UINT* dead_vk, int* dead_mods);

// ---------------------------------------------------------------------------
// Other running copies (user_peers.cpp)

namespace wire {
class In;
struct Out;
}  // namespace wire

// The name of a number from RegisterWindowMessageA.
bool registered_name(UINT number, std::string* out);
// The number RegisterWindowMessageA gave the name, without registering it.
bool registered_number(const std::string& name, UINT* out);
// Clipboard formats as bytes (user_clipformats.cpp): the handle formats
// written out for other copies and made again, handed-out data freed by
// format, and the formats made from others.
bool clip_handle_format_shared(UINT format);
bool clip_handle_to_bytes(UINT format, uint32_t handle, std::vector<uint8_t>* out);
uint32_t clip_handle_from_bytes(UINT format, const std::vector<uint8_t>& data);
void clip_free_handle(UINT format, uint32_t handle);
// The format `format` is made from given the formats put there (0: none).
UINT clip_synthesis_source(UINT format, const std::vector<UINT>& put);
bool clip_convert(UINT from, const std::vector<uint8_t>& in, UINT to, std::vector<uint8_t>* out);
// WindowFromPoint among this copy's windows, whatever the host shows above
// them (for mouse input, which the host delivers to the window it is over).
HWND own_window_from_point(POINT p);
// FindWindowA among this copy's windows only.
HWND find_local_window(LPCSTR class_name, LPCSTR title);
// Handles that stand for other copies' windows.
bool is_remote(HWND h);
HWND proxy_for(pid_t pid, uint32_t remote);
bool proxy_target(HWND h, pid_t* pid, uint32_t* remote);
// A request to another copy and its answer; delivers requests of other
// copies meanwhile (unless SMTO_BLOCK). False with *error set.
bool peer_call(pid_t pid, uint32_t kind, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
               UINT timeout_ms, UINT flags, DWORD* error);
// Serves the requests that wait now.
void peers_poll();
// Serves requests arriving within ms; true when one came.
bool peers_wait(DWORD ms);
bool peers_listening();
// What peers_wait waits on, for a wait that also looks elsewhere, and how
// long such a wait may last before a request half arrived runs out of time
// (-1: no limit).
void peers_wait_fds(std::vector<pollfd>* out);
int peers_wait_limit();
LRESULT remote_send(HWND h, UINT msg, WPARAM wp, LPARAM lp);
bool remote_post(HWND h, UINT msg, WPARAM wp, LPARAM lp);
bool remote_alive(HWND h);
HWND remote_find(LPCSTR class_name, LPCSTR title);
// The first matching top-level window of the first other copy, in the
// order of process ids, whose id is above `after` (0: any) that has one.
HWND remote_find_after(LPCSTR class_name, LPCSTR title, pid_t after);
void reset_peers();
// The folder of the sockets and the shared clipboard, "" when none.
std::string peers_folder();
void disable_peers();
// The clipboard's requests from other copies (user_clipboard.cpp).
void clipboard_peer_request(uint32_t kind, wire::In& in, pid_t sender, wire::Out* out);
// A window and its children are being destroyed: the owner is sent
// WM_RENDERALLFORMATS for its promises.
void clipboard_tree_destroyed(HWND root);
void reset_clipboard();

// ---------------------------------------------------------------------------
// Shell (user_shell.cpp)

// Collects the ends of programs that the shell calls started.
void reap_children();
// A block of dropped file names (Windows path texts).
HGLOBAL make_drop(const std::vector<std::string>& names, POINT pt, bool nc);
// Files the desktop dropped on a top-level window at a screen point.
void host_drop_files(HWND top, POINT screen, const std::vector<std::string>& host_paths);

// ---------------------------------------------------------------------------
// Modal loops (user_track.cpp)

// The next message of a modal loop (menu, move, size): WM_QUIT ends the
// loop (and is posted again), a WH_MSGFILTER hook (filter_code >= 0) may
// take messages, and the idle owner gets WM_ENTERIDLE before each wait.
// Under the headless backend without an idle hook, a loop whose queue has
// run dry ends (false), as nothing else can arrive.
bool modal_next(MSG* m, int filter_code, HWND idle_owner);
// The move or size loop of SC_MOVE / SC_SIZE (low bits: HTCAPTION or the
// WMSZ_ edge from the mouse, 0 from the keyboard).
void track_size_move(HWND w, WPARAM command, POINT start);
// A caption box pressed: shown pushed while the pointer is over it; true
// when the button is released over it.
bool track_box(HWND w, LRESULT box);
// SC_NEXTWINDOW / SC_PREVWINDOW: the next sibling window comes to the top.
void next_window(Window* w, bool previous);
// SC_KEYMENU (0: Alt alone, ' ': the system menu, else a mnemonic) and
// SC_MOUSEMENU (HTMENU or HTSYSMENU at a screen point): the menu loop.
void menu_key_command(HWND w, UINT ch);
void menu_mouse_command(HWND w, WPARAM hit, POINT screen);
bool menu_loop_running();
// The active window changed: a menu loop of another window ends.
void menu_activation_changed(HWND active);

// ---------------------------------------------------------------------------
// Input methods (user_ime.cpp)

// The desktop's composition changed (empty: it ended without a result).
void host_composition(const std::string& utf8);
// The desktop committed text; false when no composition was open.
bool host_composed_text(const std::string& utf8);
// WM_IME_CHAR for each character of the last result.
void ime_result_to_chars(HWND w);
void reset_ime();

// ---------------------------------------------------------------------------
// Hooks (user_hooks.cpp)

bool hooks_installed(int kind);
// Calls the chain of a kind from its newest hook; 0 when there is none.
LRESULT call_hooks(int kind, int code, WPARAM wp, LPARAM lp);
void reset_hooks();

// ---------------------------------------------------------------------------
// Screen and colours

struct Screen {
  int width = 1024;
  int height = 768;
  int dpi = 96;
  int bits = 32;
  RECT work{0, 0, 1024, 768};
  // The non-client sizes (SystemParametersInfoA changes them): the sizing
  // border beyond the fixed frame, captions, menus, scroll bars.
  int border_width = 1;
  int caption_w = 18, caption_h = 18;
  int sm_caption_w = 12, sm_caption_h = 14;
  int menu_w = 18, menu_h = 18;
  int scroll_w = 16, scroll_h = 16;
  bool screen_saver = false;
  // The fonts of captions, small captions and menus (SPI_SETNONCLIENTMETRICS
  // changes them); empty faces mean the standard ones.
  LOGFONTA caption_font{}, sm_caption_font{}, menu_font{}, status_font{}, message_font{};
};
// The font of menus (or captions) as a font handle kept by the window
// services; made again when the metrics change.
HFONT menu_font();
HFONT caption_font(bool small);
// A font of the non-client metrics: the one chosen, or the standard 8-point
// sans serif of that weight.
LOGFONTA nc_standard_font(const LOGFONTA& chosen, int weight);
Screen& screen();
void reset_sys_colors();

// ---------------------------------------------------------------------------
// Program-wide state

struct MouseState {
  POINT pos{};
  HWND last_click_wnd;
  int last_click_button = -1;
  DWORD last_click_time = 0;
  POINT last_click_pt{};
  bool last_was_double = false;
  LRESULT last_click_hit = 0;
  UINT dbl_time = 500;
};

struct State {
  HandleTable<Window> windows;
  std::vector<std::unique_ptr<WndClass>> classes;
  ATOM next_atom = 0xC000;
  HWND desktop;
  HWND active;
  HWND focus;
  HWND capture;
  int cascade = 0;
  MouseState mouse;
  HCURSOR cursor;
  int cursor_count = 0;
  bool in_menu_keys = false;  // Alt went down alone (for SC_KEYMENU)
  std::function<bool(WPARAM*)> idle_hook;
  std::vector<test::MessageBoxRecord> boxes;
  std::deque<int> box_answers;
};
State& st();

}  // namespace win::user
