// The WAVE header of a sound icon's samples (see medwave.h).
#include "media/medwave.h"

#include "frame/le.h"
#include "media/sndhead.h"

int med_wave_header(const uint8_t* header, uint32_t length, uint8_t* out, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  if (!header || length < SND_HEADER_SIZE) return 5000;
  // Packed samples are counted expanded; the RIFF length adds the header
  // around them (at most 38 + 256 bytes), and all of it must fit 32 bits.
  uint64_t data = le_get32(header + 6);
  if (header[20] == SND_ENCODING_PACKED) data *= header[21] == 1 ? 3 : header[21] == 2 ? 6 : 1;
  if (data + 38 + 256 > 0xFFFFFFFFull) return 5000;
  const uint32_t n = snd_wave_header(header, length, out, size);
  if (!n) return 8004;
  if (written) *written = n;
  return 0;
}
