// The X connection beneath the SDL2 backend's windows, for a message loop
// that waits on it beside descriptors of its own. Null and -1 where the host
// is not X11.
#pragma once

struct SDL_Window;

// The display connection the window was made on.
void* q5_x11_display_of(SDL_Window* window);
// The descriptor on which the connection's input arrives.
int q5_x11_connection_fd(void* display);
// Sends the requests made so far; true when events were read from the
// connection already and wait in its queue.
bool q5_x11_flush_and_check_queued(void* display);
