// The RIFF WAVE header that announces a sound icon's samples, as sound
// export writes it in front of them.
#pragma once

#include <cstdint>

// Builds the header for the sound header `header` (`length` bytes) into
// `out` (`size` bytes) and its length into *written: 0, 5000 when the
// header is shorter than its 48 bytes or its data length, expanded as its
// encoding counts it, does not fit the header's 32-bit fields, 8004 when
// `out` is too small.
int med_wave_header(const uint8_t* header, uint32_t length, uint8_t* out, uint32_t size, uint32_t* written);
