// Compressed memory blocks: stored records packed with zlib's deflate format
// (zlib wrapper), at the default level, with movable memory as zlib's
// allocator.
#pragma once

#include <cstdint>

// The one compression method there is.
constexpr uint8_t UNPACK_METHOD_DEFLATE = 1;

// Expands `input` into `output`, which must come out at exactly
// `expected_length` bytes. 0 on success; 5000 for an unknown method, a stream
// that does not end within the input and output given, any other length, or
// a failing end of the expansion; 8 when zlib cannot start for lack of
// memory. The output is not to be used unless the result is 0.
int unpack_expand(uint8_t method, const void* input, uint32_t input_length, void* output,
                  uint32_t expected_length);

// Compresses `input` into `output`, whose room is `*capacity` bytes. On
// success `*capacity` becomes the number of bytes written and the result is
// 0; -1 when zlib cannot start; otherwise zlib's own error code (Z_BUF_ERROR
// when the output does not fit), with `*capacity` unchanged. The method byte
// is not looked at.
int unpack_compress(uint8_t method, const void* input, uint32_t input_length, void* output,
                    uint32_t* capacity);

// Room that a compressed form of `length` bytes can need at most.
uint32_t unpack_compress_bound(uint32_t length);
