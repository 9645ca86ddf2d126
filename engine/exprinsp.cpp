// The "exprinsp" window class and the record of its one window.
#include "engine/exprinsp.h"

#include "frame/wnd_w.h"

namespace {

// WM_NCCREATE sets this handle and WM_NCDESTROY clears it; show, toggle and shut-down act on it,
// and null means there is no window to act on.
win::HWND g_window;

}  // namespace

win::ATOM exprinsp_register(win::HINSTANCE instance) {
  win::WNDCLASSA known{};
  // Registering a name twice makes RegisterClassA fail and answer 0, so the lookup is what lets
  // callers ask again at will.
  if (win::GetClassInfoA(instance, EXPRINSP_CLASS, &known)) return 1;
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = exprinsp_proc;
  wc.hInstance = instance;
  wc.hCursor = win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW);
  // Windows takes a system colour index plus one as a class brush; the plus one keeps index 0
  // distinct from a null brush.
  wc.hbrBackground = win::handle_from<win::HBRUSH>(static_cast<uint32_t>(win::COLOR_WINDOW + 1));
  wc.lpszClassName = EXPRINSP_CLASS;
  return win::RegisterClassA(&wc);
}

win::LRESULT exprinsp_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_NCCREATE:
      // The new window is the current one; answering 0 refuses its
      // creation, as nothing is to be shown in it yet.
      if (g_window && g_window != window) win::DestroyWindow(g_window);
      g_window = window;
      return 0;
    case win::WM_NCDESTROY:
      // The comparison keeps the end of one window from wiping the handle of another that has
      // since taken its place.
      if (window == g_window) g_window = win::HWND{};
      return 0;
    case win::WM_CREATE:
    case win::WM_DESTROY:
    case win::WM_ENABLE:
      return 0;
    case win::WM_PAINT:
      // Nothing is drawn, but the update region must be emptied, or Windows would keep sending
      // WM_PAINT.
      win::ValidateRect(window, nullptr);
      return 0;
    default:
      return win::DefWindowProcA(window, msg, wp, lp);
  }
}

void exprinsp_show(win::HINSTANCE instance) {
  if (g_window)
    wnd_bring_to_front(g_window);
  else
    exprinsp_register(instance);
}

void exprinsp_toggle(win::HINSTANCE instance) {
  if (!g_window) {
    exprinsp_register(instance);
    return;
  }
  if (wnd_top_child() == g_window) {
    win::DestroyWindow(g_window);
    g_window = win::HWND{};
    return;
  }
  wnd_bring_to_front(g_window);
}

void exprinsp_reset() {
  g_window = win::HWND{};
}

void exprinsp_shutdown() {
  // IsWindow guards against a handle whose window has already gone.
  if (g_window && win::IsWindow(g_window)) win::DestroyWindow(g_window);
  g_window = win::HWND{};
}

win::HWND exprinsp_window() {
  return g_window;
}
