// Byte-order layouts of the record file's own structures.
#include "frame/swapfile.h"

#include "frame/swap.h"

namespace {

const uint8_t kHeader[] = {SWAP_32, SWAP_32, SWAP_32,   SWAP_32, SWAP_32, SWAP_32, SWAP_32,
                           SWAP_32, SWAP_16, SWAP_SKIP, 20,      SWAP_16, SWAP_END};
const uint8_t kDirEntry[] = {SWAP_32,   SWAP_16, SWAP_16, SWAP_32, SWAP_32, SWAP_16,
                             SWAP_SKIP, 2,       SWAP_32, SWAP_32, SWAP_16, SWAP_END};
const uint8_t kPackagedEntry[] = {SWAP_32, SWAP_32, SWAP_SKIP, 2, SWAP_END};
const uint8_t kEntryV2[] = {SWAP_16, SWAP_32, SWAP_32, SWAP_END};
const uint8_t kEntryV3[] = {SWAP_16, SWAP_16, SWAP_SKIP, 4, SWAP_32, SWAP_32, SWAP_END};
const uint8_t kSignatureBlock[] = {SWAP_SKIP, 4, SWAP_SKIP, 4, SWAP_2X32, SWAP_END};

static_assert(sizeof(kHeader) == 13);

void convert(void* data, const uint8_t* layout) {
  if (!data) return;
  int was = swap_enabled();
  swap_set_enabled(1);
  swap_record(data, layout);
  swap_set_enabled(was);
}

}  // namespace

void swapfile_header(void* header) {
  convert(header, kHeader);
}
void swapfile_dir_entry(void* entry) {
  convert(entry, kDirEntry);
}
void swapfile_packaged_entry(void* entry) {
  convert(entry, kPackagedEntry);
}
void swapfile_old_entry(void* entry, uint32_t version) {
  convert(entry, version == 2 ? kEntryV2 : kEntryV3);
}
void swapfile_signature_block(void* block) {
  convert(block, kSignatureBlock);
}
