// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <cmath>
#include <new>

#include "store/ndhooks.h"

uint32_t sim_selected_objects_icon() {
  return 0;
}

void pig_convert_plugin_bitmaps() {}
