// Placeholders of the text subsystem's services, and the hooks they install.
#include "text/pending.h"

#include <algorithm>
#include <new>

#include "text/fontw.h"
#include "win/kernel.h"

int hyper_make_temp_link(TextHandle, int, int, uint32_t) {
  return 0;
}
