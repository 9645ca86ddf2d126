// Placeholders of the piece store's later services (see docs/placeholders.md).
#include "store/pending.h"

#include <new>

void register_icon_properties() {}

void ansdata_subtype_changing(uint32_t /*icon*/, int16_t /*subtype*/) {}
void ansdata_subtype_changed(uint32_t /*icon*/) {}

int32_t rm_file_identity(int file) {
  (void)file;
  return -1;
}
