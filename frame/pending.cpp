// Placeholders of frame services that later work builds (see docs/placeholders.md).
#include "frame/pending.h"

#include "frame/wnd_w.h"

void wnd_main_on_create(win::HWND main_window) {
  wnd_set_main_window(main_window);
}
void wnd_main_on_move(win::HWND /*main_window*/) {}
void wnd_main_on_size(win::HWND /*main_window*/, win::WPARAM /*wp*/, win::LPARAM /*lp*/) {}
void wnd_main_minmax(win::MINMAXINFO* /*info*/) {}
void wnd_restore_from_caption() {}
void wnd_center_presentation_if_shown() {}
