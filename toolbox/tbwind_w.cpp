// The Toolbox window, the edited window's filter, activation and input
// methods (see tbwind_w.h).
#include "toolbox/tbwind_w.h"

#include <cstring>

#include "engine/exkernel.h"
#include "engine/keynames.h"
#include "fileops/cllink.h"
#include "frame/main_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/debug.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "store/ndlib.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwoid_w.h"
#include "win/gdi.h"
#include "win/user_ime.h"

namespace {

// Turns Windows messages into editor work: tb_toolbox_proc serves the Toolbox window itself, while
// tb_filter_message sees the edited window's messages and passes keys, mouse moves and composed
// text to the tools. Both share TbWindowState: tb_create_toolbox stores the Toolbox handle, and
// that window's WM_DESTROY clears it, closes the palettes and forgets the edited window. Palette
// updates are gathered behind one pending flag, set by tb_post_palette_update and cleared when the
// posted message is handled. The input-method library is bound at first use, and a failed attempt
// is remembered.
constexpr int kVariablesKind = 141;
constexpr int kFunctionsKind = 144;
constexpr int kImageDialogKind = 189;

bool g_class_registered = false;
win::HPEN g_drag_pen{};
// Nonzero while tb_window_activated runs; it keeps a TB_MSG_ACTIVATED sent from inside that call
// from starting a second one.
int g_activation_depth = 0;

// The four pointers may be called only in state 2. The library handle stays null when the entries
// came from tb_ime_use_entries, so tb_ime_unload then frees nothing.
struct ImeBinding {
  uint8_t state;
  win::HMODULE library;
  win::HIMC (*get_context)(win::HWND);
  win::LONG (*get_string)(win::HIMC, win::DWORD, void*, win::DWORD);
  win::BOOL (*release_context)(win::HWND, win::HIMC);
  win::BOOL (*notify)(win::HIMC, win::DWORD, win::DWORD, win::DWORD);
};
ImeBinding g_ime{};

bool register_class() {
  if (g_class_registered) return true;
  win::WNDCLASSA wc{};
  wc.style = win::CS_DBLCLKS;
  wc.lpfnWndProc = tb_toolbox_proc;
  wc.hInstance = str_instance();
  wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
  wc.hbrBackground = win::HBRUSH(static_cast<uint32_t>(win::COLOR_WINDOW + 1));
  wc.lpszClassName = TB_TOOLBOX_CLASS;
  g_class_registered = win::RegisterClassA(&wc) != 0;
  return g_class_registered;
}

// Looks without removing, so the waiting key-up still reaches the window; tb_filter_message uses
// the answer to refresh once, at the last key-up of a run.
bool key_up_waiting(win::HWND w) {
  win::MSG m{};
  return win::PeekMessageA(&m, w, win::WM_KEYUP, win::WM_KEYUP, win::PM_NOREMOVE) != 0;
}

ToolEvent mouse_event(win::WPARAM wp, win::LPARAM lp) {
  ToolEvent e{};
  tb_fill_mouse_record(wp, lp, &e);
  return e;
}

}  // namespace

void tb_unregister_toolbox_class() {
  if (g_class_registered) win::UnregisterClassA(TB_TOOLBOX_CLASS, str_instance());
  g_class_registered = false;
}

// The main window is the owner whatever parent is passed. An owned popup stays above its owner and
// is destroyed with it. A null handle comes back when creation fails.
win::HWND tb_create_palette_window(win::HWND parent, const char* window_class, const char* title, int x,
                                   int y, int width, int height, int visible, int sizable) {
  (void)parent;
  uint32_t style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU;
  if (visible) style |= win::WS_VISIBLE;
  style |= sizable ? win::WS_THICKFRAME : win::WS_BORDER;
  return win::CreateWindowExA(win::WS_EX_PALETTEWINDOW, window_class, title, style, x, y, width, height,
                              wnd_main_window(), win::HMENU(), str_instance(), nullptr);
}

win::HWND tb_create_toolbox(win::POINT top_left, const char* title, uint32_t icon, int show) {
  if (!register_class()) return win::HWND{};
  const int width = 143 + 2 * wnd_palette_side_border();
  const int height = 44 + 2 * wnd_palette_bottom_border() + wnd_small_caption_height();
  win::RECT r{top_left.x, top_left.y, top_left.x + width, top_left.y + height};
  wnd_fit_on_screen(&r);
  TbWindowState& s = tb_window_state();
  // The window procedure's first messages already find the window here.
  win::HWND w = tb_create_palette_window(wnd_main_window(), TB_TOOLBOX_CLASS, title, r.left, r.top, width,
                                         height, show, 0);
  if (!w) return w;
  // Must be set before the palettes reopen: opening_place puts those without a kept position below
  // this window.
  s.toolbox = w;
  // Palettes come back only for a visible Toolbox and an icon that resolves to itself. Their
  // settings file comes from the window state's icon, not from this argument.
  if (show && cl_resolve_library_link(icon) == icon) {
    tb_reopen_palettes();
    s.palette_update_pending = false;
  }
  return w;
}

win::LRESULT tb_toolbox_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  TbWindowState& s = tb_window_state();
  if (msg == win::WM_SETFOCUS || msg == win::WM_KILLFOCUS) {
    tb_set_focus_text(msg == win::WM_SETFOCUS);
    return 0;
  }
  win::LRESULT result = 0;
  if (tb_palette_filter(w, msg, wp, lp, &result)) return result;
  switch (msg) {
    case win::WM_CREATE:
      g_drag_pen = win::CreatePen(win::PS_SOLID, 1, win::RGB(126, 126, 126));
      s.palette_update_pending = false;
      break;
    case win::WM_DESTROY:
      if (w == s.toolbox) {
        s.toolbox = win::HWND{};
        if (g_drag_pen) win::DeleteObject(g_drag_pen);
        g_drag_pen = win::HPEN{};
        // The icon in the window state must still name the display here, because tb_close_palettes
        // writes the open flags into that icon's file.
        tb_close_palettes();
      }
      s.edited = win::HWND{};
      break;
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      win::HDC dc = win::BeginPaint(w, &ps);
      ToolEvent e{};
      e.dc = dc;
      e.window = w;
      tb_dispatch(&e, TK_PAINT);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_CLOSE:
      if (!img_commit_edit()) return 0;
      return 0;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK: {
      ToolEvent e = mouse_event(wp, lp);
      tb_send_tool_message(w, &e, msg == win::WM_LBUTTONDOWN ? TK_CLICK : TK_DOUBLE_CLICK);
      break;
    }
    case TB_MSG_PALETTE_UPDATE:
      // Only an update still asked for: one already run leaves nothing.
      if (s.palette_update_pending) tb_palette_update();
      s.palette_update_pending = false;
      return 0;
    default:
      break;
  }
  return windoid_default_proc(w, msg, wp, lp);
}

// Hands back the object that was selected before, or null without a pen. Select that object again
// before the Toolbox window goes, since the pen is deleted with it and must not be in use then.
win::HGDIOBJ tb_select_drag_pen(win::HDC dc) {
  return g_drag_pen ? win::SelectObject(dc, g_drag_pen) : win::HGDIOBJ{};
}

int tb_show_window_kind(int kind, int show) {
  win::HWND main = wnd_main_window();
  if (main && win::IsIconic(main)) return 0;
  win::HWND w = wl_first_window_of_kind(kind);
  if (!w) return 0;
  windoid_show(w, show != 0);
  return 1;
}

// While the flag is set no second message is posted, so ten changes in a row cost one
// tb_palette_update. The answer is 1 only when this call posted.
int tb_post_palette_update() {
  TbWindowState& s = tb_window_state();
  int posted = 0;
  if (!s.palette_update_pending && s.toolbox)
    posted = win::PostMessageA(s.toolbox, TB_MSG_PALETTE_UPDATE, 0, 0) ? 1 : 0;
  s.palette_update_pending = true;
  return posted;
}

void tb_fill_mouse_record(win::WPARAM wp, win::LPARAM lp, ToolEvent* e) {
  e->shift = static_cast<int32_t>(wp & 4);
  e->control = static_cast<int32_t>(wp & 8);
  e->buttons = static_cast<int16_t>(wp & 0x13);
  // The casts to int16_t keep the sign, which matters when the mouse is captured and leaves the
  // window: lp 0xFFF6000A gives x 10 and y -10.
  e->x = e->raw_x = static_cast<int16_t>(lp & 0xFFFF);
  e->y = e->raw_y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
}

void tb_set_tool_cursor() {
  if (tb_editor_current()) {
    win::SetCursor(
        win::LoadCursorA(win::HINSTANCE(), win::MAKEINTRESOURCE(static_cast<uint16_t>(tb_cursor_id()))));
  } else {
    win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
  }
}

// 1 lets the other window come forward. Kinds 141 and 144 may do so with the editor left open; an
// open window of kind 189 refuses the rest; otherwise tb_close_editor is asked to close the
// display and its answer decides.
int tb_query_activation(win::HWND window, win::HWND other) {
  (void)window;
  if (!tb_window_state().toolbox) return 1;
  const int kind = wl_window_kind(other);
  if (kind == kVariablesKind || kind == kFunctionsKind) return 1;
  if (wl_first_window_of_kind(kImageDialogKind)) return 0;
  return tb_close_editor();
}

int tb_filter_message(win::HWND w, win::UINT msg, win::LRESULT* result, win::WPARAM wp, win::LPARAM lp) {
  if (hh_filter_message(w, msg, wp, lp, result)) return 1;
  int handled = 0;
  switch (msg) {
    case win::WM_SETCURSOR:
      if (static_cast<uint32_t>(wp) == w.v && (lp & 0xFFFF) == win::HTCLIENT) {
        tb_set_tool_cursor();
        *result = 1;
        handled = 1;
      }
      break;
    case win::WM_NCMOUSEMOVE: {
      ToolEvent e = mouse_event(wp, lp);
      tb_track_tooltip(w, &e);
      break;
    }
    case win::WM_KEYDOWN:
      if (main_dead_key_pending()) break;
      [[fallthrough]];
    case win::WM_CHAR: {
      if (tb_modal_dialog_running()) break;
      ExKeyEvent k{};
      if (!key_event_from_message(msg, wp, lp, &k)) break;
      handled = tb_key(w, TbKeyRecord{k.kind, k.flags});
      break;
    }
    case win::WM_IME_COMPOSITION: {
      ToolEvent e{};
      // The string lives only until tb_ime_free_string below, so tb_ime_text must not keep the
      // pointer. It is freed whether or not the text was taken.
      if (tb_ime_get_string(w, lp, &e)) {
        if (tb_ime_text(w, &e)) {
          *result = 1;
          handled = 1;
        }
        tb_ime_free_string(&e);
      }
      break;
    }
    case win::WM_MOUSEMOVE: {
      ToolEvent e = mouse_event(wp, lp);
      handled = tb_mouse_move(w, &e);
      break;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK: {
      ToolEvent e = mouse_event(wp, lp);
      handled = tb_mouse_down(w, &e, msg == win::WM_LBUTTONDBLCLK);
      break;
    }
    case win::WM_LBUTTONUP: {
      ToolEvent e = mouse_event(wp, lp);
      handled = tb_mouse_up(w, &e);
      break;
    }
    case TB_MSG_ACTIVATED:
      if (g_activation_depth == 0) {
        ++g_activation_depth;
        tb_window_activated(w, wp != 0);
        --g_activation_depth;
      }
      break;
    case TB_MSG_NOTICE_A:
    case TB_MSG_NOTICE_B: {
      ToolEvent e{};
      e.key = static_cast<int32_t>(wp);
      if (tb_tool_notice(w, &e)) {
        *result = 1;
        handled = 1;
      }
      break;
    }
    case TB_MSG_COME_FORWARD:
      // Result 1 is the refusal: a modal dialog is running or tb_query_activation said no. The
      // dialog is tested first, so the editor is not closed while one is up. A nonzero lp skips
      // the question.
      if (lp == 0 &&
          (tb_modal_dialog_running() || !tb_query_activation(w, win::HWND(static_cast<uint32_t>(wp))))) {
        *result = 1;
        handled = 1;
      }
      break;
    default:
      break;
  }
  // This runs whether or not a tool took the message; a key-up with another one queued behind it
  // leaves the refresh to the later one.
  if (msg == win::WM_ACTIVATE || msg == win::WM_LBUTTONUP || (msg == win::WM_KEYUP && !key_up_waiting(w))) {
    tbar_mark_stale(1);
    dbg_set_panel_refresh(1);
  }
  return handled;
}

// ---------------------------------------------------------------------------
// Input methods.

void tb_ime_load() {
  g_ime = ImeBinding{};
  // State 1 is set before trying, so a missing library or entry is not looked for again at each
  // composition.
  g_ime.state = 1;
  char name[32] = {};
  str_load_resource(name, sizeof name, TB_IME_LIBRARY_STRING, 0);
  // A system library by its name: the program's library loader takes only
  // library files, and the input-method library is the system's own.
  const win::UINT old = win::SetErrorMode(0x8001);
  g_ime.library = win::LoadLibraryA(name);
  win::SetErrorMode(old);
  if (!g_ime.library) return;
  auto bind = [](const char* entry) {
    return reinterpret_cast<void*>(win::GetProcAddress(g_ime.library, entry));
  };
  void* entries[4] = {};
  const char* names[4] = {"ImmGetContext", "ImmGetCompositionStringA", "ImmReleaseContext", "ImmNotifyIME"};
  int found = 0;
  while (found < 4 && (entries[found] = bind(names[found]))) ++found;
  // The search stops at the first missing entry and the library is let go, so a load that ends in
  // state 2 has found all four.
  if (found < 4) {
    win::FreeLibrary(g_ime.library);
    g_ime = ImeBinding{};
    g_ime.state = 1;
    return;
  }
  g_ime.get_context = reinterpret_cast<win::HIMC (*)(win::HWND)>(entries[0]);
  g_ime.get_string = reinterpret_cast<win::LONG (*)(win::HIMC, win::DWORD, void*, win::DWORD)>(entries[1]);
  g_ime.release_context = reinterpret_cast<win::BOOL (*)(win::HWND, win::HIMC)>(entries[2]);
  g_ime.notify = reinterpret_cast<win::BOOL (*)(win::HIMC, win::DWORD, win::DWORD, win::DWORD)>(entries[3]);
  g_ime.state = 2;
}

void tb_ime_use_entries(const TbImeEntries& entries) {
  tb_ime_unload();
  g_ime.get_context = entries.get_context;
  g_ime.get_string = entries.get_string;
  g_ime.release_context = entries.release_context;
  g_ime.notify = entries.notify;
  g_ime.state = 2;
}

int tb_ime_state() {
  return g_ime.state;
}

int tb_ime_get_string(win::HWND w, win::LPARAM lp, ToolEvent* e) {
  if (!(lp & win::GCS_RESULTSTR)) return 0;
  if (g_ime.state == 0) tb_ime_load();
  if (g_ime.state != 2) return 0;
  const win::HIMC context = g_ime.get_context(w);
  if (!context) return 0;
  int made = 0;
  // Asked without a buffer, the call answers the length in bytes without a terminator, hence the
  // extra byte below. Length 4 takes 5 bytes and puts the zero at text[4]; length 0 still makes an
  // empty string and answers 1.
  const win::LONG length = g_ime.get_string(context, win::GCS_RESULTSTR, nullptr, 0);
  // An error answer or a length past the limit is no string.
  if (length >= 0 && length <= TB_IME_MAX_LENGTH) {
    auto* text = static_cast<char*>(mem_alloc_locked(static_cast<uint32_t>(length) + 1, 0));
    if (text) {
      const win::LONG got = length ? g_ime.get_string(context, win::GCS_RESULTSTR, text, length) : 0;
      if (got >= 0 && got <= length) {
        text[got] = '\0';
        e->text = text;
        made = 1;
      } else {
        mem_free_locked(text);
      }
    }
  }
  g_ime.release_context(w, context);
  return made;
}

void tb_ime_free_string(ToolEvent* e) {
  if (e->text) mem_free_locked(const_cast<char*>(e->text));
  e->text = nullptr;
}

void tb_ime_cancel(win::HWND w) {
  if (g_ime.state == 0) tb_ime_load();
  if (g_ime.state != 2) return;
  const win::HIMC context = g_ime.get_context(w);
  if (!context) return;
  g_ime.notify(context, win::NI_COMPOSITIONSTR, win::CPS_CANCEL, 0);
  g_ime.release_context(w, context);
}

// Goes back to state 0, so the next use tries the library again, even after a failed attempt.
void tb_ime_unload() {
  if (g_ime.state == 2 && g_ime.library) win::FreeLibrary(g_ime.library);
  g_ime = ImeBinding{};
}
