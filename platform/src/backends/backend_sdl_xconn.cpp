// The X connection beneath the SDL2 backend's windows. Kept apart from the
// window services' headers: Xlib's macros (None, Bool, Status, ...) would
// clash with their names.
#include "backends/backend_sdl_xconn.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(Q5_HAVE_X11)
#include <X11/Xlib.h>

void* q5_x11_display_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

int q5_x11_connection_fd(void* display) {
  return display ? ConnectionNumber(static_cast<Display*>(display)) : -1;
}

bool q5_x11_flush_and_check_queued(void* display) {
  // Replies waited for while drawing may have brought events along: they
  // sit in the queue and the descriptor shows nothing of them.
  return display && XEventsQueued(static_cast<Display*>(display), QueuedAfterFlush) > 0;
}

#else

void* q5_x11_display_of(SDL_Window*) {
  return nullptr;
}

int q5_x11_connection_fd(void*) {
  return -1;
}

bool q5_x11_flush_and_check_queued(void*) {
  return false;
}

#endif
