// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <cmath>
#include <new>

#include "store/ndhooks.h"

namespace {
int g_title_bar_calls = 0;
}  // namespace
void sim_restore_title_bar() {
  ++g_title_bar_calls;
}
void sim_hide_title_bar() {
  ++g_title_bar_calls;
}
void sim_toggle_menu_bar() {
  ++g_title_bar_calls;
}
int sim_title_bar_calls() {
  return g_title_bar_calls;
}

uint32_t sim_selected_objects_icon() {
  return 0;
}

void pig_convert_plugin_bitmaps() {}
