// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <cmath>
#include <new>

#include "store/ndhooks.h"

int qniml_init() {
  return 1;
}
void qniml_set_context(void* host_object) {
  (void)host_object;
}
void qniml_shutdown() {}

int fx_pace(uint32_t /*start*/, uint32_t /*duration*/, int /*count*/, int /*step*/) {
  return 1;
}

int fx_play_transition(win::HDC destination, win::HDC source, const win::RECT* changed,
                       const win::RECT* /*area*/, int32_t /*number*/, uint32_t /*icon*/, int16_t /*tag*/) {
  if (destination && source && changed && changed->right > changed->left && changed->bottom > changed->top)
    win::BitBlt(destination, changed->left, changed->top, changed->right - changed->left,
                changed->bottom - changed->top, source, changed->left, changed->top, win::SRCCOPY);
  return 1;
}
