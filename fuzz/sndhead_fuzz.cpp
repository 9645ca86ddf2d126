// Stored sounds from arbitrary bytes: a sound header of any length and
// samples put into a sound icon's chunk list, loaded as the player loads
// them and, when accepted, converted and mixed in full, so that a header
// that claims more than its samples hold is caught reading past them.
//
// Input: one byte of header length (0 to 255), that many header bytes,
// then the samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fm_fuzz_piece.h"
#include "media/medsound.h"
#include "store/ndchunk.h"
#include "win/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const size_t header_length = data[0];
  if (size < 1 + header_length) return 0;
  fm_fuzz::Piece piece;
  if (!piece.movie) return 0;
  const IconId icon = nd_create_icon(1, ND_SOUND, "S", 0);
  if (!icon) return 0;
  if (header_length) nd_put_block(icon, 54, data + 1, static_cast<uint16_t>(header_length));
  const size_t samples = size - 1 - header_length;
  if (samples) {
    win::HGLOBAL h = mem_new_copy(data + 1 + header_length, static_cast<uint32_t>(samples));
    if (h) {
      nd_chunks_store_data(icon, 55, h, 0, static_cast<uint32_t>(samples), 4096, 1, 1);
      mem_free(h);
    }
  }
  MedSound sound;
  if (med_sound_load(icon, &sound) == MED_SOUND_OK) {
    const SoundFormat& f = sound.format;
    if (sound.data.size() != f.length) __builtin_trap();
    const uint32_t frames = f.length / f.block_align;
    // The whole sound at its own rate into the output format.
    const uint64_t step = (static_cast<uint64_t>(f.rate_hz) << 32) / win::WAVE_OUT_RATE;
    const uint64_t out_frames = frames * static_cast<uint64_t>(win::WAVE_OUT_RATE) / f.rate_hz + 2;
    std::vector<int32_t> acc(static_cast<size_t>(out_frames) * 2);
    uint64_t phase = 0;
    win::wave::mix_pcm(acc.data(), static_cast<int>(out_frames), sound.data.data(), frames, f.channels,
                       f.bits, step, &phase);
  }
  return 0;
}
