// The SDL2 backend, built as the module libq5sdl.so: each visible top-level
// window is a host window showing the part of its surface below the caption
// (the host draws caption and frame; windows without a caption are
// borderless and show all of it).
// Drawing goes through the window surface, so no GPU is needed. Host events
// become the input of the window services.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "backends/backend.h"
#include "backends/backend_sdl_x11.h"
#include "backends/backend_sdl_xconn.h"
#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::backend {

namespace {

struct Host {
  SDL_Window* window = nullptr;
  bool shown = false;
  bool minimized = false;
  int x = 0, y = 0, w = 0, h = 0;  // what we last asked the host for
};

std::map<uint32_t, Host> g_hosts;
bool g_pending_deactivate = false;
SDL_Cursor* g_cursors[SDL_NUM_SYSTEM_CURSORS] = {};

HWND hwnd_of(Uint32 window_id) {
  SDL_Window* sw = SDL_GetWindowFromID(window_id);
  if (!sw) return HWND();
  for (auto& [h, host] : g_hosts)
    if (host.window == sw) return HWND(h);
  return HWND();
}

RECT host_rect(HWND h) {
  user::Window* w = user::wnd(h);
  if (!w) return {};
  RECT part = user::host_visible_part(h);
  return gdi::rect_offset(part, w->rect.left, w->rect.top);
}

void sync_lock_keys() {
  SDL_Keymod m = SDL_GetModState();
  auto set = [](UINT vk, bool on) {
    for (BYTE* keys : {user::sync_keys(), user::async_keys()})
      keys[vk] = static_cast<BYTE>((keys[vk] & 0x80) | (on ? 1 : 0));
  };
  set(VK_NUMLOCK, (m & KMOD_NUM) != 0);
  set(VK_CAPITAL, (m & KMOD_CAPS) != 0);
}

// The X display connection the host windows were made on, once one has
// been made (null until then, and on other hosts).
void* g_display = nullptr;

bool start() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_StopTextInput();
  sync_lock_keys();
  return true;
}

void stop() {
  for (auto& [h, host] : g_hosts)
    if (host.window) SDL_DestroyWindow(host.window);
  g_hosts.clear();
  for (SDL_Cursor*& c : g_cursors)
    if (c) {
      SDL_FreeCursor(c);
      c = nullptr;
    }
  g_display = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void present_all(HWND h);

// Tips float over every window and never take the keyboard either.
bool is_tooltip(const user::Window* w) {
  return w && w->cls && w->cls->name == "tooltips_class32";
}

// Menu pop-ups and the dropped lists of combo boxes are never the active
// window; the keys stay with the window whose menu or list they show.
bool is_menu_popup(const user::Window* w) {
  return user::never_active(w) && !is_tooltip(w);
}

// Without a window manager the host gives the keyboard to each window it
// shows. A menu pop-up must not keep it: when it closes, the keyboard would
// go to no window at all, and the keys that end the menu (Escape), open it
// again (Alt and a letter) or close the program (Alt+F4) would be lost. The
// keyboard goes straight back to the active window; so it does from a window
// shown without activation (a floating palette coming back).
void keep_focus_off(HWND shown) {
  HWND active = GetActiveWindow();
  if (!active || active == shown) return;
  auto it = g_hosts.find(active.v);
  if (it == g_hosts.end() || !it->second.window || !it->second.shown || it->second.minimized) return;
  SDL_SetWindowInputFocus(it->second.window);
}

// A window that held the keyboard going away (hidden or destroyed) leaves
// the desktop's keyboard with no window of ours; without a window manager
// nothing gives it back, so it goes to the active window.
void pass_keyboard_on(HWND going, SDL_Window* window) {
  if (!window || SDL_GetKeyboardFocus() != window) return;
  HWND active = GetActiveWindow();
  if (!active || active == going) return;
  auto it = g_hosts.find(active.v);
  if (it == g_hosts.end() || !it->second.window || !it->second.shown || it->second.minimized) return;
  SDL_SetWindowInputFocus(it->second.window);
}

void create_host(HWND h, Host& host) {
  user::Window* w = user::wnd(h);
  RECT r = host_rect(h);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
  if (!caption) flags |= SDL_WINDOW_BORDERLESS;
  if (caption && (w->style & WS_THICKFRAME)) flags |= SDL_WINDOW_RESIZABLE;
  if (w->exstyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (w->owner || (w->exstyle & WS_EX_TOOLWINDOW)) flags |= SDL_WINDOW_SKIP_TASKBAR;
  if (is_menu_popup(w))
    flags |= SDL_WINDOW_POPUP_MENU;  // a menu: no frame, no focus of its own
  else if (is_tooltip(w))
    flags |= SDL_WINDOW_TOOLTIP;
  else if (w->exstyle & WS_EX_TOOLWINDOW)
    flags |= SDL_WINDOW_UTILITY;
  int cw = std::max(1, static_cast<int>(r.right - r.left)),
      ch = std::max(1, static_cast<int>(r.bottom - r.top));
  std::string title = user::window_title_utf8(h);
  host.window = SDL_CreateWindow(title.c_str(), r.left, r.top, cw, ch, flags);
  host.x = r.left;
  host.y = r.top;
  host.w = cw;
  host.h = ch;
}

void window_created(HWND h) {
  g_hosts[h.v];
}

void window_destroyed(HWND h) {
  auto it = g_hosts.find(h.v);
  if (it == g_hosts.end()) return;
  if (it->second.window) {
    pass_keyboard_on(h, it->second.window);
    SDL_DestroyWindow(it->second.window);
  }
  g_hosts.erase(it);
}

void window_changed(HWND h, unsigned changes) {
  user::Window* w = user::wnd(h);
  if (!w) return;
  Host& host = g_hosts[h.v];
  bool visible = user::visible(w);
  if (visible && !host.window) create_host(h, host);
  if (!host.window) return;
  bool iconic = (w->style & WS_MINIMIZE) != 0;
  if (changes & CHANGE_TEXT) SDL_SetWindowTitle(host.window, user::window_title_utf8(h).c_str());
  if ((changes & (CHANGE_RECT | CHANGE_STATE)) && !iconic) {
    RECT r = host_rect(h);
    int cw = std::max(1, static_cast<int>(r.right - r.left)),
        ch = std::max(1, static_cast<int>(r.bottom - r.top));
    if (host.minimized) {
      SDL_RestoreWindow(host.window);
      host.minimized = false;
    }
    if (cw != host.w || ch != host.h) SDL_SetWindowSize(host.window, cw, ch);
    if (r.left != host.x || r.top != host.y) SDL_SetWindowPosition(host.window, r.left, r.top);
    host.x = r.left;
    host.y = r.top;
    host.w = cw;
    host.h = ch;
  }
  if (visible && !host.shown) {
    SDL_ShowWindow(host.window);
    host.shown = true;
    if (user::never_active(w) || w->shown_inactive) keep_focus_off(h);
    present_all(h);
  } else if (!visible && host.shown) {
    pass_keyboard_on(h, host.window);
    SDL_HideWindow(host.window);
    host.shown = false;
  }
  if (iconic && !host.minimized && host.shown) {
    SDL_MinimizeWindow(host.window);
    host.minimized = true;
  }
  if ((changes & CHANGE_ZORDER) && host.shown && GetActiveWindow() == h) {
    SDL_RaiseWindow(host.window);
    // Owned windows stay above their owner, as the system keeps them, in
    // the order the window services keep them: raised from the one right
    // above the owner up to the top, so the host stacks them as the
    // services' hit tests see them. The owner keeps the keyboard.
    bool raised = false;
    for (HWND x = GetWindow(h, GW_HWNDPREV); x; x = GetWindow(x, GW_HWNDPREV)) {
      user::Window* o = user::wnd(x);
      auto it = g_hosts.find(x.v);
      if (!o || o->owner != h || it == g_hosts.end()) continue;
      const Host& other = it->second;
      if (other.window && other.shown && !other.minimized) {
        SDL_RaiseWindow(other.window);
        raised = true;
      }
    }
    if (raised) SDL_SetWindowInputFocus(host.window);
  }
}

void present(HWND h, const RECT& dirty) {
  auto it = g_hosts.find(h.v);
  user::Window* w = user::wnd(h);
  if (it == g_hosts.end() || !it->second.window || !it->second.shown || !w || !w->surface) return;
  gdi::Surface& s = *w->surface;
  SDL_Surface* dst = SDL_GetWindowSurface(it->second.window);
  if (!dst || s.width <= 0 || s.height <= 0) return;
  RECT part = user::host_visible_part(h);
  RECT area = gdi::rect_intersect(dirty, part);
  if (gdi::rect_empty(area)) return;
  // Surfaces of other depths (an emulated display) go through their colours.
  std::vector<uint32_t> rgb;
  const uint32_t* pixels = s.rgb_pixels(&rgb);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), s.width, s.height, 32,
                                                        s.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!src) return;
  SDL_Rect sr{area.left, area.top, area.right - area.left, area.bottom - area.top};
  SDL_Rect dr{area.left - part.left, area.top - part.top, sr.w, sr.h};
  SDL_BlitSurface(src, &sr, dst, &dr);
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurfaceRects(it->second.window, &dr, 1);
}

void present_all(HWND h) {
  user::Window* w = user::wnd(h);
  if (w && w->surface) present(h, RECT{0, 0, w->surface->width, w->surface->height});
}

// SDL scan codes to virtual keys; keypad keys are sent as keypad keys.
bool map_key(SDL_Scancode sc, UINT* vk, bool* ext, char* keypad) {
  *ext = false;
  *keypad = 0;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    *vk = 'A' + (sc - SDL_SCANCODE_A);
    return true;
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    *vk = '1' + (sc - SDL_SCANCODE_1);
    return true;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    *vk = VK_F1 + (sc - SDL_SCANCODE_F1);
    return true;
  }
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
    *vk = VK_F13 + (sc - SDL_SCANCODE_F13);
    return true;
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    *keypad = static_cast<char>('1' + (sc - SDL_SCANCODE_KP_1));
    return true;
  }
  struct M {
    SDL_Scancode sc;
    UINT vk;
    bool ext;
    char pad;
  };
  static constexpr M table[] = {
      {SDL_SCANCODE_0, '0', false, 0},
      {SDL_SCANCODE_RETURN, VK_RETURN, false, 0},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false, 0},
      {SDL_SCANCODE_BACKSPACE, VK_BACK, false, 0},
      {SDL_SCANCODE_TAB, VK_TAB, false, 0},
      {SDL_SCANCODE_SPACE, VK_SPACE, false, 0},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false, 0},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false, 0},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false, 0},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false, 0},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false, 0},
      {SDL_SCANCODE_NONUSHASH, VK_OEM_5, false, 0},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false, 0},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false, 0},
      {SDL_SCANCODE_GRAVE, VK_OEM_3, false, 0},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false, 0},
      {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false, 0},
      {SDL_SCANCODE_SLASH, VK_OEM_2, false, 0},
      {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false, 0},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false, 0},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true, 0},
      {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false, 0},
      {SDL_SCANCODE_PAUSE, VK_PAUSE, false, 0},
      {SDL_SCANCODE_INSERT, VK_INSERT, true, 0},
      {SDL_SCANCODE_HOME, VK_HOME, true, 0},
      {SDL_SCANCODE_PAGEUP, VK_PRIOR, true, 0},
      {SDL_SCANCODE_DELETE, VK_DELETE, true, 0},
      {SDL_SCANCODE_END, VK_END, true, 0},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true, 0},
      {SDL_SCANCODE_RIGHT, VK_RIGHT, true, 0},
      {SDL_SCANCODE_LEFT, VK_LEFT, true, 0},
      {SDL_SCANCODE_DOWN, VK_DOWN, true, 0},
      {SDL_SCANCODE_UP, VK_UP, true, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true, 0},
      {SDL_SCANCODE_APPLICATION, VK_APPS, true, 0},
      {SDL_SCANCODE_LCTRL, VK_LCONTROL, false, 0},
      {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false, 0},
      {SDL_SCANCODE_LALT, VK_LMENU, false, 0},
      {SDL_SCANCODE_LGUI, VK_LWIN, true, 0},
      {SDL_SCANCODE_RCTRL, VK_RCONTROL, true, 0},
      {SDL_SCANCODE_RSHIFT, VK_RSHIFT, false, 0},
      {SDL_SCANCODE_RALT, VK_RMENU, true, 0},
      {SDL_SCANCODE_RGUI, VK_RWIN, true, 0},
      {SDL_SCANCODE_KP_0, 0, false, '0'},
      {SDL_SCANCODE_KP_PERIOD, 0, false, '.'},
      {SDL_SCANCODE_KP_DIVIDE, 0, false, '/'},
      {SDL_SCANCODE_KP_MULTIPLY, 0, false, '*'},
      {SDL_SCANCODE_KP_MINUS, 0, false, '-'},
      {SDL_SCANCODE_KP_PLUS, 0, false, '+'},
      {SDL_SCANCODE_KP_ENTER, 0, false, '\r'},
  };
  for (const M& m : table)
    if (m.sc == sc) {
      *vk = m.vk;
      *ext = m.ext;
      *keypad = m.pad;
      return true;
    }
  return false;
}

POINT screen_point(Uint32 window_id, int x, int y) {
  HWND h = hwnd_of(window_id);
  RECT r = host_rect(h);
  return {r.left + x, r.top + y};
}

// Files of a drop that is still arriving (host paths).
std::vector<std::string> g_drop;

// When one of our windows gains the keyboard, SDL reports the modifiers
// then held as key presses of that window, straight after the focus event.
// They were pressed elsewhere (or before a pop-up took the keyboard): their
// release must not count as Alt tapped alone, which enters or leaves the
// menu bar. This is the window whose focus event came last, while only such
// presses have followed it.
Uint32 g_focus_settling = 0;

bool is_modifier(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
      return true;
    default:
      return false;
  }
}

bool held_on_focus(const SDL_Event& ev) {
  if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
    g_focus_settling = ev.window.windowID;
    return false;
  }
  bool held = g_focus_settling && ev.type == SDL_KEYDOWN && ev.key.windowID == g_focus_settling &&
              !ev.key.repeat && is_modifier(ev.key.keysym.scancode);
  if (!held) g_focus_settling = 0;
  return held;
}

void handle(const SDL_Event& ev) {
  if (held_on_focus(ev)) {
    UINT vk = 0;
    bool ext = false;
    char pad = 0;
    if (map_key(ev.key.keysym.scancode, &vk, &ext, &pad) && !pad) user::input_key_held(vk, ext);
    return;
  }
  switch (ev.type) {
    case SDL_WINDOWEVENT: {
      HWND h = hwnd_of(ev.window.windowID);
      if (!h) return;
      Host& host = g_hosts[h.v];
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          user::host_close(h);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          g_pending_deactivate = false;
          user::host_activate(h);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (GetActiveWindow() == h) g_pending_deactivate = true;
          break;
        case SDL_WINDOWEVENT_MOVED:
          if (ev.window.data1 != host.x || ev.window.data2 != host.y) {
            host.x = ev.window.data1;
            host.y = ev.window.data2;
            user::host_moved(h, ev.window.data1, ev.window.data2);
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (ev.window.data1 != host.w || ev.window.data2 != host.h) {
            host.w = ev.window.data1;
            host.h = ev.window.data2;
            user::host_resized(h, ev.window.data1, ev.window.data2);
          }
          present_all(h);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          present_all(h);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          host.minimized = true;
          user::host_state(h, SW_MINIMIZE);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          user::host_state(h, SW_MAXIMIZE);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          if (host.minimized) {
            host.minimized = false;
            user::host_state(h, SW_RESTORE);
          }
          break;
        default:
          break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      UINT vk = 0;
      bool ext = false;
      char pad = 0;
      if (!map_key(ev.key.keysym.scancode, &vk, &ext, &pad)) break;
      bool down = ev.type == SDL_KEYDOWN;
      if (pad)
        user::input_keypad(pad, down);
      else
        user::input_key(vk, down, ext, 0);
      break;
    }
    case SDL_MOUSEMOTION:
      user::input_mouse_move(screen_point(ev.motion.windowID, ev.motion.x, ev.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = ev.button.button == SDL_BUTTON_LEFT     ? 0
              : ev.button.button == SDL_BUTTON_RIGHT  ? 1
              : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                      : -1;
      if (b >= 0)
        user::input_mouse_button(b, ev.type == SDL_MOUSEBUTTONDOWN,
                                 screen_point(ev.button.windowID, ev.button.x, ev.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int dy = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
      POINT p;
      GetCursorPos(&p);
      if (dy) user::input_mouse_wheel(dy * WHEEL_DELTA, p);
      break;
    }
    case SDL_TEXTEDITING:
      user::host_composition(ev.edit.text);
      break;
    case SDL_TEXTINPUT:
      user::host_composed_text(ev.text.text);
      break;
    case SDL_DROPBEGIN:
      g_drop.clear();
      break;
    case SDL_DROPFILE:
      if (ev.drop.file) {
        g_drop.emplace_back(ev.drop.file);
        SDL_free(ev.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE: {
      // The files arrive one by one; the window gets them together. No
      // motion is reported while another program drags over the window,
      // so the pointer is asked where it is now.
      POINT p;
      GetCursorPos(&p);
      if (SDL_Window* dropped_on = SDL_GetWindowFromID(ev.drop.windowID)) {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(dropped_on, &wx, &wy);
        p = screen_point(ev.drop.windowID, gx - wx, gy - wy);
      }
      HWND top = hwnd_of(ev.drop.windowID);
      if (top) user::host_drop_files(top, p, g_drop);
      g_drop.clear();
      break;
    }
    default:
      // SDL_QUIT follows the close of the last host window, which is already
      // a WM_SYSCOMMAND of its own; termination signals are ours to handle.
      break;
  }
}

bool drain() {
  bool got = false;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    handle(ev);
    got = true;
  }
  return got;
}

void finish_focus() {
  if (!g_pending_deactivate) return;
  g_pending_deactivate = false;
  // Focus left for a window that is not ours.
  if (!SDL_GetKeyboardFocus()) user::host_deactivate_app();
}

bool pump(DWORD timeout_ms) {
  bool got = drain();
  if (!got && timeout_ms) {
    DWORD left = timeout_ms;
    for (;;) {
      int step = static_cast<int>(left == 0xFFFFFFFFu ? 50 : (left < 50 ? left : 50));
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, step)) {
        handle(ev);
        drain();
        got = true;
        break;
      }
      if (signal_noted()) break;
      if (left != 0xFFFFFFFFu) {
        left -= static_cast<DWORD>(step);
        if (left == 0) break;
      }
    }
  }
  finish_focus();
  return got;
}

int message_box(HWND owner, const char* text, const char* caption, UINT type, int default_answer) {
  int ids[3] = {IDOK, 0, 0};
  int n = box_buttons(type, ids);
  static const char* labels[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  SDL_MessageBoxButtonData buttons[3];
  bool has_cancel = false;
  for (int i = 0; i < n; ++i) has_cancel = has_cancel || ids[i] == IDCANCEL;
  for (int i = 0; i < n; ++i) {
    buttons[i].flags = 0;
    if (ids[i] == default_answer) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (ids[i] == IDCANCEL || (!has_cancel && n == 1))
      buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[i].buttonid = ids[i];
    buttons[i].text = labels[ids[i]];
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      flags = SDL_MESSAGEBOX_ERROR;
      break;
    case MB_ICONEXCLAMATION:
      flags = SDL_MESSAGEBOX_WARNING;
      break;
    default:
      break;
  }
  std::string t = cp1252_to_utf8(text), c = cp1252_to_utf8(caption);
  SDL_Window* parent = nullptr;
  if (owner) {
    user::Window* w = user::wnd(owner);
    user::Window* top = w ? user::top_level_of(w) : nullptr;
    auto it = top ? g_hosts.find(top->hwnd.v) : g_hosts.end();
    if (it != g_hosts.end() && it->second.shown) parent = it->second.window;
  }
  SDL_MessageBoxData data{flags, parent, c.c_str(), t.c_str(), n, buttons, nullptr};
  int chosen = -1;
  if (SDL_ShowMessageBox(&data, &chosen) != 0) return 0;
  if (chosen < 0) return has_cancel ? IDCANCEL : default_answer;
  return chosen;
}

void cursor_changed(HCURSOR cursor, bool shown) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_SystemCursor which = SDL_SYSTEM_CURSOR_ARROW;
  switch (user::stock_cursor_id(cursor)) {
    case 32513:
      which = SDL_SYSTEM_CURSOR_IBEAM;
      break;
    case 32514:
      which = SDL_SYSTEM_CURSOR_WAIT;
      break;
    case 32515:
      which = SDL_SYSTEM_CURSOR_CROSSHAIR;
      break;
    case 32642:
      which = SDL_SYSTEM_CURSOR_SIZENWSE;
      break;
    case 32643:
      which = SDL_SYSTEM_CURSOR_SIZENESW;
      break;
    case 32644:
      which = SDL_SYSTEM_CURSOR_SIZEWE;
      break;
    case 32645:
      which = SDL_SYSTEM_CURSOR_SIZENS;
      break;
    case 32640:
    case 32646:
      which = SDL_SYSTEM_CURSOR_SIZEALL;
      break;
    case 32648:
      which = SDL_SYSTEM_CURSOR_NO;
      break;
    case 32649:
      which = SDL_SYSTEM_CURSOR_HAND;
      break;
    case 32650:
      which = SDL_SYSTEM_CURSOR_WAITARROW;
      break;
    default:
      break;
  }
  int w = 0, h = 0;
  POINT hot{};
  std::vector<uint32_t> argb;
  if (cursor && !user::stock_cursor_id(cursor) && gdi::cursor_rgba(cursor, &w, &h, &hot, &argb)) {
    // A cursor of the program's own: made from its picture (kept until the
    // next one replaces it).
    static SDL_Cursor* own = nullptr;
    SDL_Surface* img =
        SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* made = img ? SDL_CreateColorCursor(img, hot.x, hot.y) : nullptr;
    if (img) SDL_FreeSurface(img);
    if (made) {
      SDL_SetCursor(made);
      if (own) SDL_FreeCursor(own);
      own = made;
      SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
      return;
    }
  }
  if (!g_cursors[which]) g_cursors[which] = SDL_CreateSystemCursor(which);
  if (g_cursors[which]) SDL_SetCursor(g_cursors[which]);
  SDL_ShowCursor((shown && cursor) ? SDL_ENABLE : SDL_DISABLE);
}

bool clipboard_get_text(std::string* utf8) {
  if (!SDL_HasClipboardText()) return false;
  char* t = SDL_GetClipboardText();
  if (!t) return false;
  *utf8 = t;
  SDL_free(t);
  return true;
}

void clipboard_set_text(const std::string& utf8) {
  SDL_SetClipboardText(utf8.c_str());
}

void warp_pointer(POINT screen) {
  SDL_WarpMouseGlobal(screen.x, screen.y);
}

// Another program's window at the point, above every host window of ours.
bool foreign_window_at(POINT screen) {
  std::vector<SDL_Window*> shown;
  for (auto& [h, host] : g_hosts) {
    if (host.window && host.shown) shown.push_back(host.window);
  }
  if (shown.empty()) return false;
  return q5_x11_foreign_window_at(shown.data(), static_cast<int>(shown.size()), screen.x, screen.y);
}

// Audio: one SDL device in the output format, its callback pulling the
// mixed stream from wave output.
SDL_AudioDeviceID g_audio = 0;
void (*g_audio_pull)(int16_t*, int) = nullptr;

void audio_callback(void*, Uint8* stream, int length) {
  g_audio_pull(reinterpret_cast<int16_t*>(stream), length / 4);
}

bool audio_open(int rate, int channels, void (*pull)(int16_t* out, int frames)) {
  if (g_audio) return true;
  if (channels != 2 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  g_audio_pull = pull;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = audio_callback;
  SDL_AudioSpec have{};
  g_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_audio) {
    std::fprintf(stderr, "q5w: no audio output: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_audio, 0);
  return true;
}

void audio_close() {
  if (!g_audio) return;
  SDL_CloseAudioDevice(g_audio);
  g_audio = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Under X11 every host event arrives over the display connection, so a
// wait on its descriptor is a wait for host input. The connection is known
// once a host window exists; it lasts as long as the video subsystem.
int input_fd(bool* queued) {
  if (!g_display)
    for (auto& [h, host] : g_hosts)
      if (host.window && (g_display = q5_x11_display_of(host.window))) break;
  if (!g_display) return -1;
  // Events SDL has taken from the connection but not handed out yet.
  *queued =
      SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE || q5_x11_flush_and_check_queued(g_display);
  return q5_x11_connection_fd(g_display);
}

constexpr Ops kOps = {"SDL",
                      start,
                      stop,
                      window_created,
                      window_destroyed,
                      window_changed,
                      present,
                      pump,
                      message_box,
                      cursor_changed,
                      clipboard_get_text,
                      clipboard_set_text,
                      warp_pointer,
                      audio_open,
                      audio_close,
                      foreign_window_at,
                      input_fd};

}  // namespace

}  // namespace win::backend

// The module's one entry: the platform layer finds it by name when the SDL2
// backend is chosen.
extern "C" __attribute__((visibility("default"))) const win::backend::Ops* q5_sdl_backend_ops() {
  return &win::backend::kOps;
}
