#include "frame/pending.h"

#include <cstring>
#include <new>
#include <string>

#include "frame/str.h"

int cache_init(int entries) {
  return entries > 0 ? 1 : 0;
}
void cache_shutdown() {}

// This host reports a system with the version-4 shell, so the optional 3-D
// dialog controls are never loaded.
int ut_is_windows_nt() {
  return (win::GetVersion() & 0x80000000u) == 0 ? 1 : 0;
}

int ut_has_v4_shell() {
  return 1;
}

win::HWND wnd_active_child() {
  return nullptr;
}
void wnd_set_focus(win::HWND window) {
  win::SetFocus(window);
}
void wnd_main_on_create(win::HWND /*main_window*/) {}
void wnd_main_on_move(win::HWND /*main_window*/) {}
void wnd_main_on_size(win::HWND /*main_window*/, win::WPARAM /*wp*/, win::LPARAM /*lp*/) {}
void wnd_main_minmax(win::MINMAXINFO* /*info*/) {}
void wnd_restore_from_caption() {}
void wnd_center_presentation_if_shown() {}

void ut_version_text(char* out, int size, int with_processor) {
  if (!out || size <= 0) return;
  std::string v = "5.0";
  if (with_processor) v += " (x86-64)";
  if (str_double_byte()) v += " (2-byte)";
  std::strncpy(out, v.c_str(), static_cast<size_t>(size - 1));
  out[size - 1] = '\0';
}
