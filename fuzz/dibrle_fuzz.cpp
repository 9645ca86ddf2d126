// Run-length data and bitmaps of every depth from arbitrary bytes: the
// decoder and the changed rectangle over exactly-sized buffers, the encoder's
// round trip, and the bitmap and mask packing of a block built from the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/dibrle.h"
#include "frame/mem32_w.h"

namespace {

const uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  DibHeader h{};
  h.size = 40;
  h.width = 1 + data[0] % 80;
  h.height = 1 + data[1] % 40;
  h.planes = 1;
  h.bit_count = kDepths[data[2] % 6];
  h.compression = data[3] % 3;
  std::vector<uint8_t> body(data + 4, data + size);  // exact size, so over-reads show

  // Decoding and the changed rectangle of the bytes as run-length data.
  DibHeader h8 = h;
  h8.bit_count = 8;
  h8.compression = DIB_RLE8;
  uint32_t stride = dib_row_bytes(h8.width, 8);
  std::vector<uint8_t> frame(static_cast<size_t>(stride) * h8.height);
  dib_rle_decode(body.data(), static_cast<uint32_t>(body.size()), frame.data(),
                 static_cast<uint32_t>(frame.size()), &h8);
  win::RECT r;
  dib_rle_changed_rect(&h8, body.data(), static_cast<uint32_t>(body.size()), &r);
  DibHeader h4 = h8;
  h4.bit_count = 4;
  h4.compression = DIB_RLE4;
  dib_rle_changed_rect(&h4, body.data(), static_cast<uint32_t>(body.size()), &r);

  // The decoded frame as rows to code, over itself as the previous frame
  // with the bytes as the next one: decoding must give the bytes back.
  std::vector<uint8_t> next(frame.size());
  for (size_t i = 0; i < next.size() && i < body.size(); ++i) next[i] = body[i];
  for (bool with_prev : {false, true}) {
    DibHeader he = h8;
    he.compression = DIB_RGB;
    std::vector<uint8_t> out(dib_rle_encode_room(&he));
    uint32_t n = dib_rle_encode(&he, next.data(), with_prev ? frame.data() : nullptr, out.data());
    out.resize(n);
    std::vector<uint8_t> back = with_prev ? frame : std::vector<uint8_t>(frame.size());
    if (dib_rle_decode(out.data(), n, back.data(), static_cast<uint32_t>(back.size()), &he) != 1) abort();
    for (int32_t y = 0; y < he.height; ++y)
      if (std::memcmp(&back[y * stride], &next[y * stride], he.width) != 0) abort();
    std::vector<uint8_t> small(n / 2 + 8);
    dib_rle_encode_bounded(&he, next.data(), nullptr, small.data(), static_cast<uint32_t>(small.size()));
  }

  // A block of the header and the bytes (whatever their length) packed as a
  // bitmap and as a mask.
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(40 + body.size()), MEM_MOVABLE_ZERO);
  if (!block) return 0;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  std::memcpy(p, &h, 40);
  if (!body.empty()) std::memcpy(p + 40, body.data(), body.size());
  mem_unlock(block);
  win::HGLOBAL packed = (data[3] & 0x80) ? dib_pack_mask(block) : dib_pack_rle(block);
  mem_free(packed);
  return 0;
}
