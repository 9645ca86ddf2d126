// Placeholders of the text subsystem's services, and the hooks they install.
#include "text/pending.h"

#include <algorithm>
#include <new>

#include "text/fontw.h"
#include "win/kernel.h"

int rtf_import_dialog_choice(uint32_t, int16_t* flags) {
  if (flags) *flags = RTF_IGNORE_PAGE_BREAKS;
  return 1;
}

int hyper_make_temp_link(TextHandle, int, int, uint32_t) {
  return 0;
}
