// The X server's answer for the SDL2 backend: whether the topmost shown
// window at a screen point belongs to another client than the given host
// windows. False where the host is not X11 (nothing can be told there).
#pragma once

struct SDL_Window;

bool q5_x11_foreign_window_at(SDL_Window* const* windows, int count, int x, int y);
