// Run-length coding of bitmaps: the 8-bit and 4-bit encoders (optionally
// skipping pixels equal to a previous frame, and a bounded form), the 8-bit
// decoder onto a frame buffer, the rectangle a coded frame changes, packing
// of bitmaps and masks, and the expansion of 1-bit images to bytes.
#pragma once

#include <cstdint>

#include "display/dib.h"
#include "win/kernel.h"

// Whether a header can be coded: size 40, compression 0 to 2, width and
// height 1 to 65535, 8 or 4 bits per pixel.
bool dib_rle_qualifies(const DibHeader* h);

// Bytes that the unbounded encoder may write for a header at most.
uint64_t dib_rle_encode_room(const DibHeader* h);

// Codes the uncompressed rows `src` (with `prev` the previous frame's rows,
// or null) into `out`, which must hold dib_rle_encode_room bytes. Answers
// the bytes written and puts that number into the header's image size; 0
// when the header does not qualify.
uint32_t dib_rle_encode(DibHeader* h, const uint8_t* src, const uint8_t* prev, uint8_t* out);
// As dib_rle_encode, stopping early (with a well-formed, shorter result)
// when the output would not fit in `capacity` bytes.
uint32_t dib_rle_encode_bounded(DibHeader* h, const uint8_t* src, const uint8_t* prev, uint8_t* out,
                                uint32_t capacity);

// Applies `length` bytes of 8-bit run-length data onto `frame` (frame_size
// bytes, rows of the header's width rounded up to 4 bytes, in storage
// order); pixels not coded keep their values. Every run, delta and end of
// line is bounded by the image and the data: answers 1 when the data was
// whole (it ended with its end-of-bitmap record and stayed inside the
// image), 0 when it was damaged (it is then applied as far as it is sound).
int dib_rle_decode(const uint8_t* data, uint32_t length, uint8_t* frame, uint32_t frame_size,
                   const DibHeader* h);

// The rectangle (rows counted from the top) that run-length data covers;
// the whole image for uncompressed headers and for damaged data, all 0 when
// no run is coded. 1 on success, 0 when the header does not qualify.
int dib_rle_changed_rect(const DibHeader* h, const uint8_t* data, uint32_t length, win::RECT* out);

// One byte per pixel (255 for set bits), rows padded to 4 bytes with the
// row's last value.
void dib_expand_mono(const DibHeader* h, const uint8_t* bits, uint8_t* out);

// The block itself, or a new smaller run-length form of it (the given block
// is then freed).
win::HGLOBAL dib_pack_rle(win::HGLOBAL block);
// The block itself, or its packed mask form (the given block is then freed).
win::HGLOBAL dib_pack_mask(win::HGLOBAL block);

// The display driver's own run-length decoding, as found by the start-up test.
extern int g_dib_driver_rle;
