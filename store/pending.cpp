// Placeholders of the piece store's later services (see docs/placeholders.md).
#include "store/pending.h"

#include <new>

int32_t rm_file_identity(int file) {
  (void)file;
  return -1;
}
