// Placeholders of the piece store's later services (see docs/placeholders.md).
#include "store/pending.h"

#include <new>

int32_t rm_file_identity(int file) {
  (void)file;
  return -1;
}

int rm_file_read_only(int) {
  return 0;
}
