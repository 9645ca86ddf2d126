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
