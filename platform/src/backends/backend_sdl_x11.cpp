// Which program's window the X server shows at a screen point, for the SDL2
// backend. Kept apart from the window services' headers: Xlib's macros
// (None, Bool, Status, ...) would clash with their names.
#include "backends/backend_sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <set>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(Q5_HAVE_X11)
#include <X11/Xlib.h>

namespace {

int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}

// The child of the root window that holds a window (itself when it is one):
// under a window manager, the frame it put around the window.
::Window top_of(Display* display, ::Window root, ::Window w) {
  for (int guard = 0; guard < 64; ++guard) {
    ::Window r = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &r, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (!parent || parent == root) return w;
    w = parent;
  }
  return 0;
}

}  // namespace

bool q5_x11_foreign_window_at(SDL_Window* const* windows, int count, int x, int y) {
  Display* display = nullptr;
  std::set<::Window> ours;
  for (int i = 0; i < count; ++i) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!windows[i] || !SDL_GetWindowWMInfo(windows[i], &info) || info.subsystem != SDL_SYSWM_X11) continue;
    display = info.info.x11.display;
    ours.insert(info.info.x11.window);
  }
  if (!display) return false;
  // A window may go away between the questions: its errors are not fatal.
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_errors);
  const ::Window root = DefaultRootWindow(display);
  std::set<::Window> tops;
  for (::Window w : ours) {
    if (::Window t = top_of(display, root, w)) tops.insert(t);
  }
  bool foreign = false;
  ::Window r = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!tops.empty() && XQueryTree(display, root, &r, &parent, &children, &n)) {
    // Children come bottom first: the topmost shown one at the point
    // decides.
    for (unsigned int i = n; i-- > 0;) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display, children[i], &a)) continue;
      if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
      const int right = a.x + a.width + 2 * a.border_width, bottom = a.y + a.height + 2 * a.border_width;
      if (x < a.x || y < a.y || x >= right || y >= bottom) continue;
      foreign = !tops.count(children[i]);
      break;
    }
  }
  if (children) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return foreign;
}

#else

bool q5_x11_foreign_window_at(SDL_Window* const*, int, int, int) {
  return false;
}

#endif
