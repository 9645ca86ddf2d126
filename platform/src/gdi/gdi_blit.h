// Inside the drawing layer: the raster-operation rows and the transfer
// routine that BitBlt, StretchBlt, PatBlt and the DIB calls share.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gdi/gdi_internal.h"

namespace win::gdi {

using RopRow = void (*)(uint32_t* d, const uint32_t* s, const uint32_t* p, int n, uint32_t mask);
RopRow rop_row_fn(uint32_t idx);
bool rop_uses_source(uint32_t idx);
bool rop_uses_pattern(uint32_t idx);

// Converts source device values to destination device values.
class Converter {
 public:
  Converter() = default;
  Converter(Dc* dd, const Surface* dst, Dc* sd, const Surface* src);
  uint32_t operator()(uint32_t v) const {
    switch (kind_) {
      case Kind::Identity:
        return v;
      case Kind::Low24:
        return v & 0xFFFFFFu;
      case Kind::ToMono:
        return v == mono_bg ? 1u : 0u;
      case Kind::Two:
      case Kind::Lut:
        return v < lut.size() ? lut[v] : 0;
      case Kind::General:
        break;
    }
    return slow(v);
  }
  bool identity() const { return kind_ == Kind::Identity; }
  // True for a table of two colours (a mono source): its colours.
  bool two(uint32_t* c0, uint32_t* c1) const {
    if (kind_ != Kind::Two) return false;
    *c0 = lut[0];
    *c1 = lut[1];
    return true;
  }
  // out[i] = (*this)(in[i]) for a run of n values.
  void run(const uint32_t* in, int n, uint32_t* out) const;
  // out[i] = (*this)(row[at[i]]) for n columns.
  void gather(const uint32_t* row, const int* at, int n, uint32_t* out) const;

 private:
  // Low24: between 24 and 32 bits, where both hold 0x00RRGGBB. Two: a
  // table of two colours (mono sources).
  enum class Kind { Identity, Low24, ToMono, Two, Lut, General };
  uint32_t slow(uint32_t v) const;
  Kind kind_ = Kind::Identity;
  uint32_t mono_bg = 0;
  std::vector<uint32_t> lut;
  const Surface* s_ = nullptr;
  const Surface* d_ = nullptr;
  // Colours met so far by the general conversion (made for it alone).
  mutable std::vector<uint32_t> cache_key;
  mutable std::vector<uint32_t> cache_val;
};

void pattern_row(const Pattern& p, int x, int y, int n, uint32_t* out);
// Whether the fast transfers are used (tests turn them off to compare).
bool blit_fast_paths_on();
// The general transfer: dr on ds and sr on ss in surface coordinates.
// valid, when given, marks the source pixels that exist (RLE skips).
bool blit(Dc* dd, Surface* ds, RECT dr, const Surface* ss, Dc* sd, RECT sr, uint32_t idx, const Pattern* pat,
          const std::vector<uint8_t>* valid);
// PATCOPY with a patterned brush.
bool fast_pattern(Dc* dd, Surface* ds, const RECT& dr, const Pattern& p);
// Records a transfer on a metafile DC as a DIB.
BOOL meta_blit(Dc* d, int x, int y, int cx, int cy, Dc* sd, Surface* ss, int sx, int sy, int scx, int scy,
               DWORD rop);

}  // namespace win::gdi
