// Packaged-file header images of arbitrary bytes: read and checked, every
// record's place taken, and the image rewritten with new places.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "packager/pkhdr.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

bool read_at(void* context, uint32_t offset, void* buffer, uint32_t count) {
  const auto* in = static_cast<const Input*>(context);
  if (offset > in->size || count > in->size - offset) return false;
  std::memcpy(buffer, in->data + offset, count);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Input in{data + 4, size - 4};
  // The first word stands for the file's length, so lengths beyond the
  // bytes at hand are tried too (reads past the input fail).
  uint32_t claimed = 0;
  std::memcpy(&claimed, data, 4);
  const uint32_t length = (claimed & 1) ? claimed : static_cast<uint32_t>(in.size);
  PkHeaderImage image;
  std::string reason;
  if (pk_read_header_image(read_at, &in, length, &image, &reason) != 0) return 0;
  uint32_t at = pk_header_area(image);
  (void)pk_directory_in_header_area(image);
  const std::vector<PkRecordPlace> places = pk_record_places(image);
  for (uint32_t j = 0; j < image.record_count; ++j) {
    const PkRecordPlace p = places[j];
    if (p.size && (p.offset < PK_DIR_AT || static_cast<uint64_t>(p.offset) + p.size > length))
      __builtin_trap();
    pk_set_record_place(&image, j, at, p.size);
    at += p.size;
  }
  pk_set_directory_place(&image, image.dir_offset, at);
  uint8_t sig[PK_SIGNATURE_SIZE], header[PK_HEADER_SIZE];
  pk_encode_header(image, sig, header);
  return 0;
}
