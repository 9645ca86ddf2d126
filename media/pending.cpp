// Placeholders of the media and embedded objects' services (see docs/placeholders.md).
#include "media/pending.h"

#include <new>

#include "display/dispobj.h"
#include "store/ndworld.h"
#include "store/tag.h"
win::HGLOBAL medimp_clipboard_picture(int /*file*/) {
  return nullptr;
}

void sound_stop_and_free() {}

namespace {
OleLookup g_ole_lookup = nullptr;
}  // namespace
OleObjectView* ole_object_of_icon(uint32_t icon) {
  return g_ole_lookup ? g_ole_lookup(icon) : nullptr;
}
void ole_set_test_lookup(OleLookup lookup) {
  g_ole_lookup = lookup;
}
