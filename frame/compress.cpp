// Compressed memory blocks through zlib.
#include "frame/compress.h"

#include <zlib.h>

#include "frame/mem32_w.h"

namespace {

constexpr int kDamaged = 5000;
constexpr int kNoMemory = 8;

// zlib asks for `items` times `size` bytes: a zero-filled movable block, kept
// locked while zlib holds its address.
voidpf z_alloc(voidpf /*opaque*/, uInt items, uInt size) {
  uint64_t bytes = static_cast<uint64_t>(items) * size;
  // The product is formed in 64 bits because the allocator takes a 32-bit size; a wrapped product
  // would give zlib a block smaller than it asked for.
  if (bytes > 0xFFFFFFFFull) return Z_NULL;
  void* p = mem_alloc_locked(static_cast<uint32_t>(bytes), MEM_MOVABLE_ZERO);
  return p ? p : Z_NULL;
}

void z_free(voidpf /*opaque*/, voidpf address) {
  mem_free_locked(address);
}

// This must run before inflateInit or deflateInit, which allocate through these fields and fall
// back on zlib's own allocator when they are null.
void use_program_allocator(z_stream* s) {
  s->zalloc = z_alloc;
  s->zfree = z_free;
  s->opaque = Z_NULL;
}

}  // namespace

int unpack_expand(uint8_t method, const void* input, uint32_t input_length, void* output,
                  uint32_t expected_length) {
  if (method != UNPACK_METHOD_DEFLATE) return kDamaged;
  // A null pointer is accepted only together with a length of zero.
  if ((!input && input_length) || (!output && expected_length)) return kDamaged;
  z_stream s{};
  use_program_allocator(&s);
  s.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  s.avail_in = input_length;
  int r = inflateInit(&s);
  if (r != Z_OK) return r == Z_MEM_ERROR ? kNoMemory : kDamaged;
  s.next_out = static_cast<Bytef*>(output);
  s.avail_out = expected_length;
  r = inflate(&s, Z_FINISH);
  // Reaching the stream's end is not enough: a stream that ends after 8 bytes when 10 were
  // expected is also refused with 5000.
  bool ok = r == Z_STREAM_END && s.total_out == expected_length;
  // The end call is made after a failed expansion too, since it releases the memory zlib took at
  // the start.
  if (inflateEnd(&s) != Z_OK) ok = false;
  return ok ? 0 : kDamaged;
}

int unpack_compress(uint8_t /*method*/, const void* input, uint32_t input_length, void* output,
                    uint32_t* capacity) {
  if (!capacity || (!input && input_length) || (!output && *capacity)) return Z_STREAM_ERROR;
  z_stream s{};
  use_program_allocator(&s);
  if (deflateInit(&s, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
  s.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  s.avail_in = input_length;
  s.next_out = static_cast<Bytef*>(output);
  s.avail_out = *capacity;
  int r;
  // Z_OK means output is still pending. Once the room is used up, the next call reports
  // Z_BUF_ERROR, so the loop ends.
  do {
    r = deflate(&s, Z_FINISH);
  } while (r == Z_OK);
  uint32_t written = static_cast<uint32_t>(s.total_out);
  deflateEnd(&s);
  if (r != Z_STREAM_END) return r;
  *capacity = written;
  return 0;
}

uint32_t unpack_compress_bound(uint32_t length) {
  uint64_t bound = compressBound(length);
  return bound > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bound);
}
