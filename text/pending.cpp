// Placeholders of the text subsystem's services, and the hooks they install.
#include "text/pending.h"

#include <algorithm>
#include <new>

#include "text/fontw.h"
#include "win/kernel.h"

int rtfparse_init() {
  return 1;
}
void rtfparse_shutdown() {}

win::HGLOBAL rtf_export_selection(TextHandle, uint32_t* size) {
  if (size) *size = 0;
  return win::HGLOBAL();
}

int rtf_import_block(TextHandle, win::HGLOBAL, uint32_t, int) {
  return 3;
}
