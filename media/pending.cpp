// Placeholders of the media and embedded objects' services (see docs/placeholders.md).
#include "media/pending.h"

#include <new>

#include "display/dispobj.h"
#include "store/ndworld.h"
#include "store/tag.h"
std::vector<uint32_t>& vdo_controller_requests() {
  static std::vector<uint32_t> requests;
  return requests;
}

void vdo_show_controller(uint32_t icon) {
  vdo_controller_requests().push_back(icon);
}

win::HGLOBAL medimp_clipboard_picture(int /*file*/) {
  return nullptr;
}

void sound_stop_and_free() {}
