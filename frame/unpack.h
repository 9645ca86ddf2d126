// Unpacking of run-length encoded 8-bit bitmap data.
#pragma once

#include <cstdint>

// Unpacks `packed` (packed_size bytes of 8-bit run-length encoded bitmap data)
// into `rows` (rows_size bytes), whose rows are the pixel width rounded up to
// a multiple of 4 bytes apart, starting at the first row. The data comes from
// files: every run, literal copy and delta is clipped to the destination, and
// nothing is read past the packed data. Returns 1 when the data ended with its
// end-of-bitmap code and nothing had to be clipped; 0 for damaged data (which
// is unpacked as far as it fits).
int rle8_unpack(const uint8_t* packed, uint32_t packed_size, uint8_t* rows, uint32_t rows_size,
                int32_t width);
