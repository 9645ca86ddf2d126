// Bit-block transfers: the 256 ternary raster operations, BitBlt,
// StretchBlt with its stretch modes, PatBlt, conversions between mono and
// colour surfaces, and ScrollDC.
#include "gdi/gdi_blit.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "gdi/gdi_dib.h"
#include "gdi/gdi_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

// The operations that drawing uses most, written out; the others evaluate
// the index bit by bit. Both give the same bits for every input.
template <uint32_t R>
inline uint32_t rop_value(uint32_t p, uint32_t s, uint32_t d) {
  if constexpr (R == 0x00)
    return 0;
  else if constexpr (R == 0x11)
    return ~(s | d);
  else if constexpr (R == 0x22)
    return ~s & d;
  else if constexpr (R == 0x33)
    return ~s;
  else if constexpr (R == 0x44)
    return s & ~d;
  else if constexpr (R == 0x55)
    return ~d;
  else if constexpr (R == 0x5A)
    return p ^ d;
  else if constexpr (R == 0x66)
    return s ^ d;
  else if constexpr (R == 0x88)
    return s & d;
  else if constexpr (R == 0x99)
    return ~(s ^ d);
  else if constexpr (R == 0xAA)
    return d;
  else if constexpr (R == 0xB8)
    return ((d ^ p) & s) ^ p;
  else if constexpr (R == 0xBB)
    return ~s | d;
  else if constexpr (R == 0xC0)
    return p & s;
  else if constexpr (R == 0xCC)
    return s;
  else if constexpr (R == 0xE2)
    return ((p ^ d) & s) ^ d;
  else if constexpr (R == 0xEE)
    return s | d;
  else if constexpr (R == 0xF0)
    return p;
  else if constexpr (R == 0xFB)
    return p | ~s | d;
  else if constexpr (R == 0xFF)
    return ~0u;
  else
    return rop3_apply(R, p, s, d);
}

template <uint32_t R>
void rop_row(uint32_t* d, const uint32_t* s, const uint32_t* p, int n, uint32_t mask) {
  for (int i = 0; i < n; ++i) d[i] = rop_value<R>(p[i], s[i], d[i]) & mask;
}

template <size_t... I>
constexpr std::array<RopRow, 256> make_rops(std::index_sequence<I...>) {
  return {&rop_row<static_cast<uint32_t>(I)>...};
}

const std::array<RopRow, 256> kRops = make_rops(std::make_index_sequence<256>{});

// A mono source row converted through its two colours and combined in one
// pass, for the operations that masks are drawn with.
using TwoRow = void (*)(uint32_t* d, const uint32_t* s, uint32_t c0, uint32_t c1, const uint32_t* p, int n,
                        uint32_t mask);

template <uint32_t R>
void rop_row_two(uint32_t* d, const uint32_t* s, uint32_t c0, uint32_t c1, const uint32_t* p, int n,
                 uint32_t mask) {
  for (int i = 0; i < n; ++i) {
    const uint32_t v = s[i];
    const uint32_t sv = (c0 & (0u - (v == 0))) | (c1 & (0u - (v == 1)));
    d[i] = rop_value<R>(p[i], sv, d[i]) & mask;
  }
}

TwoRow two_row_fn(uint32_t idx) {
  switch (idx & 0xFF) {
    case 0x22:
      return &rop_row_two<0x22>;
    case 0x33:
      return &rop_row_two<0x33>;
    case 0x66:
      return &rop_row_two<0x66>;
    case 0x88:
      return &rop_row_two<0x88>;
    case 0x99:
      return &rop_row_two<0x99>;
    case 0xBB:
      return &rop_row_two<0xBB>;
    case 0xCC:
      return &rop_row_two<0xCC>;
    case 0xEE:
      return &rop_row_two<0xEE>;
    default:
      return nullptr;
  }
}

// Off only in tests, which compare the fast paths with the general one.
bool g_fast_paths = true;

}  // namespace

bool blit_fast_paths_on() {
  return g_fast_paths;
}

RopRow rop_row_fn(uint32_t idx) {
  return kRops[idx & 0xFF];
}

bool rop_uses_source(uint32_t idx) {
  return (((idx >> 2) ^ idx) & 0x33) != 0;
}

bool rop_uses_pattern(uint32_t idx) {
  return (((idx >> 4) ^ idx) & 0x0F) != 0;
}

Converter::Converter(Dc* dd, const Surface* dst, Dc* sd, const Surface* src) {
  if (src->bpp == dst->bpp && !src->indexed()) {
    if (src->bpp != 16 || src->r565 == dst->r565) return;  // identity
  }
  if (src->indexed() && dst->indexed() && src->bpp == dst->bpp && src->table() == dst->table()) return;
  if (src->bpp == 1 && dst->bpp != 1 && !src->dib_colors) {
    // Mono to colour: 0 takes the text colour, 1 the background colour.
    kind_ = Kind::Two;
    lut = {device_color(dd, dst, dd->st.text_color), device_color(dd, dst, dd->st.bk_color)};
    return;
  }
  if (dst->bpp == 1 && src->bpp != 1 && !dst->dib_colors) {
    // Colour to mono: the source DC's background colour becomes 1.
    kind_ = Kind::ToMono;
    Dc* bd = sd ? sd : dd;
    mono_bg = device_color(bd, src, bd->st.bk_color);
    return;
  }
  if (src->indexed()) {
    kind_ = Kind::Lut;
    const std::vector<uint32_t>& t = src->table();
    lut.resize(t.size());
    for (size_t i = 0; i < t.size(); ++i) lut[i] = dst->from_rgb(t[i]);
    if (lut.size() == 2) kind_ = Kind::Two;
    return;
  }
  if (src->bpp >= 24 && dst->bpp >= 24) {
    // Both keep 0x00RRGGBB: going through RGB only drops the top byte.
    kind_ = Kind::Low24;
    return;
  }
  kind_ = Kind::General;
  s_ = src;
  d_ = dst;
  cache_key.assign(4096, 0);
  cache_val.assign(4096, 0);
}

uint32_t Converter::slow(uint32_t v) const {
  uint32_t rgb = s_->to_rgb(v);
  size_t slot = (rgb * 2654435761u) >> 20 & 4095;
  if (cache_key[slot] == (rgb | 0x80000000u)) return cache_val[slot];
  uint32_t out = d_->from_rgb(rgb);
  cache_key[slot] = rgb | 0x80000000u;
  cache_val[slot] = out;
  return out;
}

void Converter::run(const uint32_t* in, int n, uint32_t* out) const {
  switch (kind_) {
    case Kind::Identity:
      std::memcpy(out, in, static_cast<size_t>(n) * 4);
      return;
    case Kind::Low24:
      for (int i = 0; i < n; ++i) out[i] = in[i] & 0xFFFFFFu;
      return;
    case Kind::ToMono:
      for (int i = 0; i < n; ++i) out[i] = in[i] == mono_bg ? 1u : 0u;
      return;
    case Kind::Two: {
      // Selected without branches, so that the loop runs on vectors.
      const uint32_t c0 = lut[0], c1 = lut[1];
      for (int i = 0; i < n; ++i) {
        const uint32_t v = in[i];
        out[i] = (c0 & (0u - (v == 0))) | (c1 & (0u - (v == 1)));
      }
      return;
    }
    case Kind::Lut: {
      const uint32_t* t = lut.data();
      const size_t size = lut.size();
      for (int i = 0; i < n; ++i) out[i] = in[i] < size ? t[in[i]] : 0;
      return;
    }
    case Kind::General:
      for (int i = 0; i < n; ++i) out[i] = slow(in[i]);
      return;
  }
}

void Converter::gather(const uint32_t* row, const int* at, int n, uint32_t* out) const {
  switch (kind_) {
    case Kind::Identity:
      for (int i = 0; i < n; ++i) out[i] = row[at[i]];
      return;
    case Kind::Low24:
      for (int i = 0; i < n; ++i) out[i] = row[at[i]] & 0xFFFFFFu;
      return;
    case Kind::ToMono:
      for (int i = 0; i < n; ++i) out[i] = row[at[i]] == mono_bg ? 1u : 0u;
      return;
    case Kind::Two: {
      const uint32_t c0 = lut[0], c1 = lut[1];
      for (int i = 0; i < n; ++i) {
        const uint32_t v = row[at[i]];
        out[i] = (c0 & (0u - (v == 0))) | (c1 & (0u - (v == 1)));
      }
      return;
    }
    case Kind::Lut: {
      const uint32_t* t = lut.data();
      const size_t size = lut.size();
      for (int i = 0; i < n; ++i) {
        uint32_t v = row[at[i]];
        out[i] = v < size ? t[v] : 0;
      }
      return;
    }
    case Kind::General:
      for (int i = 0; i < n; ++i) out[i] = slow(row[at[i]]);
      return;
  }
}

void pattern_row(const Pattern& p, int x, int y, int n, uint32_t* out) {
  if (p.solid) {
    std::fill_n(out, n, p.color);
    return;
  }
  int j = ((y - p.oy) % p.h + p.h) % p.h;
  const uint32_t* row = p.px.data() + static_cast<size_t>(j * p.w);
  int i = ((x - p.ox) % p.w + p.w) % p.w;
  for (int k = 0; k < n; ++k) {
    out[k] = row[i];
    if (++i == p.w) i = 0;
  }
}

bool fast_pattern(Dc* dd, Surface* ds, const RECT& dr, const Pattern& p) {
  // PATCOPY with a tiled brush: each pattern row widened once, then copied.
  Region clip = effective_clip(dd, ds);
  RECT area = rect_intersect(dr, {0, 0, ds->width, ds->height});
  if (rect_empty(area)) return true;
  int n = area.right - area.left;
  std::vector<uint32_t> rows(static_cast<size_t>(p.h) * static_cast<size_t>(n));
  for (int j = 0; j < p.h; ++j) {
    // The pattern row that lands on surface rows y with (y - oy) mod h == j.
    pattern_row(p, area.left, p.oy + j, n, rows.data() + static_cast<size_t>(j) * static_cast<size_t>(n));
  }
  RECT t{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, area);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y) {
      int j = ((y - p.oy) % p.h + p.h) % p.h;
      std::memcpy(ds->row(y) + a.left,
                  rows.data() + static_cast<size_t>(j) * static_cast<size_t>(n) + (a.left - area.left),
                  static_cast<size_t>(a.right - a.left) * 4);
    }
    t = rect_union(t, a);
  }
  touched(dd, ds, t);
  return true;
}

namespace {

// The nearest source offset of each of d destination pixels for s source
// pixels, floor((2k + 1) * s / (2d)), by integer stepping.
std::vector<int> nearest_offsets(int s, int d) {
  std::vector<int> out(static_cast<size_t>(d));
  if (s == d) {
    std::iota(out.begin(), out.end(), 0);
    return out;
  }
  const long long den = 2LL * d, step = 2LL * s, whole = step / den, part = step % den;
  long long q = s / den, r = s % den;
  for (int k = 0; k < d; ++k) {
    out[static_cast<size_t>(k)] = static_cast<int>(q);
    q += whole;
    r += part;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
  return out;
}

// Nearest-pixel SRCCOPY stretching with a converter and no combining.
bool fast_stretch(Dc* dd, Surface* ds, const RECT& dr, const Surface* ss, const RECT& sr, bool mx, bool my,
                  const Converter& conv, const std::vector<uint8_t>* valid) {
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  std::vector<int> xmap = nearest_offsets(sw, dw), ymap = nearest_offsets(sh, dh);
  if (mx) std::reverse(xmap.begin(), xmap.end());
  if (my) std::reverse(ymap.begin(), ymap.end());
  for (int& sx : xmap) {
    sx += sr.left;
    if (sx < 0 || sx >= ss->width) sx = -1;
  }
  Region clip = effective_clip(dd, ds);
  RECT area = rect_intersect(dr, {0, 0, ds->width, ds->height});
  RECT t{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, area);
    if (rect_empty(a)) continue;
    for (int y = a.top; y < a.bottom; ++y) {
      int sy = sr.top + ymap[static_cast<size_t>(y - dr.top)];
      if (sy < 0 || sy >= ss->height) continue;
      const uint32_t* srow = ss->row(sy);
      const uint8_t* vrow =
          valid ? valid->data() + static_cast<size_t>(sy) * static_cast<size_t>(ss->width) : nullptr;
      uint32_t* drow = ds->row(y);
      const int* xm = xmap.data() - dr.left;
      if (conv.identity() && !vrow) {
        for (int x = a.left; x < a.right; ++x)
          if (xm[x] >= 0) drow[x] = srow[xm[x]];
      } else {
        for (int x = a.left; x < a.right; ++x)
          if (xm[x] >= 0 && (!vrow || vrow[xm[x]])) drow[x] = conv(srow[xm[x]]);
      }
    }
    t = rect_union(t, a);
  }
  touched(dd, ds, t);
  return true;
}

// Transfers where each destination pixel takes exactly one source pixel
// (unstretched, enlarged, or reduced by dropping pixels) and every source
// pixel exists: a source row is converted once (or read in place) and the
// operation's row routine combines it with the destination row. dr is
// normalised; S is the source surface, whose pixel (0, 0) is (sox, soy) of
// the surface that sr refers to.
void rows_blit(Dc* dd, Surface* ds, const RECT& dr, const RECT& target_r, const Region& clip,
               const Surface* S, int sox, int soy, const RECT& sr, bool mx, bool my, const Converter& conv,
               const Pattern* pat, uint32_t idx, uint32_t mask) {
  const int dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left,
            sh = sr.bottom - sr.top;
  // The source column of each destination column; those inside the source
  // are one run, as the mapping is monotonic.
  std::vector<int> xmap = nearest_offsets(sw, dw), ymap = nearest_offsets(sh, dh);
  if (mx) std::reverse(xmap.begin(), xmap.end());
  if (my) std::reverse(ymap.begin(), ymap.end());
  int i0 = dw, i1 = 0;
  for (int i = 0; i < dw; ++i) {
    int& rx = xmap[static_cast<size_t>(i)];
    rx += sr.left - sox;
    if (rx >= 0 && rx < S->width) {
      i0 = std::min(i0, i);
      i1 = i + 1;
    }
  }
  const bool in_place = !mx && sw == dw;  // one source pixel after the other
  const RopRow fn = rop_row_fn(idx);
  uint32_t c0 = 0, c1 = 0;
  const TwoRow two = in_place && conv.two(&c0, &c1) ? two_row_fn(idx) : nullptr;
  std::vector<uint32_t> sbuf(static_cast<size_t>(dw)), pbuf(static_cast<size_t>(dw));
  RECT touched_r{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, target_r);
    if (rect_empty(a)) continue;
    touched_r = rect_union(touched_r, a);
    const int xa = std::max<int>(a.left, dr.left + i0), xb = std::min<int>(a.right, dr.left + i1);
    if (xa >= xb) continue;
    const int n = xb - xa;
    const int* cols = xmap.data() + (xa - dr.left);
    int converted = -1;  // the source row sbuf holds
    for (int y = a.top; y < a.bottom; ++y) {
      int ry = sr.top + ymap[static_cast<size_t>(y - dr.top)] - soy;
      if (ry < 0 || ry >= S->height) continue;
      const uint32_t* srow = S->row(ry);
      if (pat) pattern_row(*pat, xa, y, n, pbuf.data());
      if (two) {
        two(ds->row(y) + xa, srow + cols[0], c0, c1, pbuf.data(), n, mask);
        continue;
      }
      const uint32_t* sp = sbuf.data();
      if (in_place && conv.identity()) {
        sp = srow + cols[0];
      } else if (ry != converted) {
        // Rows an enlargement repeats are converted once.
        if (in_place)
          conv.run(srow + cols[0], n, sbuf.data());
        else
          conv.gather(srow, cols, n, sbuf.data());
        converted = ry;
      }
      fn(ds->row(y) + xa, sp, pbuf.data(), n, mask);
    }
  }
  touched(dd, ds, touched_r);
}

// One destination row's share of a source row in a folding reduction: each
// destination pixel j folds the converted source pixels r[lo[j]..hi[j]]
// (AND for BLACKONWHITE, OR for WHITEONBLACK) and, after the first source
// row, into what the rows before gave it. An empty run is a hole.
template <bool Or>
void fold_row(uint32_t* out, const uint32_t* r, const int* lo, const int* hi, int n, bool first) {
  for (int j = 0; j < n; ++j) {
    const int l = lo[j], h = hi[j];
    if (l > h) continue;
    uint32_t acc = r[l];
    for (int s = l + 1; s <= h; ++s) acc = Or ? (acc | r[s]) : (acc & r[s]);
    out[j] = first ? acc : Or ? (out[j] | acc) : (out[j] & acc);
  }
}

// fold_row for runs of two pixels side by side (halving across), the
// commonest reduction: the first row sets, later rows fold in.
template <bool Or>
void fold_pairs(uint32_t* out, const uint32_t* r, int n, bool first) {
  if (first) {
    for (int j = 0; j < n; ++j) out[j] = Or ? (r[2 * j] | r[2 * j + 1]) : (r[2 * j] & r[2 * j + 1]);
  } else {
    for (int j = 0; j < n; ++j) {
      const uint32_t v = Or ? (r[2 * j] | r[2 * j + 1]) : (r[2 * j] & r[2 * j + 1]);
      out[j] = Or ? (out[j] | v) : (out[j] & v);
    }
  }
}

// Reductions that combine pixels (BLACKONWHITE, WHITEONBLACK) with every
// source pixel present. lo and hi are the source columns each destination
// column folds, in the coordinates of the surface sr refers to; S is the
// source surface, whose pixel (0, 0) is (sox, soy) of that surface. Each
// source row is converted once and folded with the column runs found once
// per call.
void fold_blit(Dc* dd, Surface* ds, const RECT& dr, const RECT& target_r, const Region& clip,
               const Surface* S, int sox, int soy, const RECT& sr, bool my, const Converter& conv,
               const Pattern* pat, uint32_t idx, uint32_t mask, int mode, std::vector<int> lo,
               std::vector<int> hi) {
  const int dw = dr.right - dr.left, dh = dr.bottom - dr.top, sh = sr.bottom - sr.top;
  for (int i = 0; i < dw; ++i) {
    int& l = lo[static_cast<size_t>(i)];
    int& h = hi[static_cast<size_t>(i)];
    l = std::max(l - sox, 0);
    h = std::min(h - sox, S->width - 1);
  }
  const bool fold_y = sh > dh && mode != COLORONCOLOR && mode != HALFTONE;
  const bool use_or = mode == WHITEONBLACK;
  const RopRow fn = rop_row_fn(idx);
  std::vector<uint32_t> sbuf(static_cast<size_t>(dw)), pbuf(static_cast<size_t>(dw)), rowbuf, kept;
  std::vector<int> holes, clo, chi;
  RECT touched_r{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, target_r);
    if (rect_empty(a)) continue;
    const int n = a.right - a.left;
    const size_t off = static_cast<size_t>(a.left - dr.left);
    // The source columns this band reads, and its holes.
    int c0 = S->width, c1 = -1;
    holes.clear();
    for (int j = 0; j < n; ++j) {
      const int l = lo[off + static_cast<size_t>(j)], h = hi[off + static_cast<size_t>(j)];
      if (l > h) {
        holes.push_back(j);
        continue;
      }
      c0 = std::min(c0, l);
      c1 = std::max(c1, h);
    }
    clo.assign(lo.begin() + static_cast<std::ptrdiff_t>(off),
               lo.begin() + static_cast<std::ptrdiff_t>(off) + n);
    chi.assign(hi.begin() + static_cast<std::ptrdiff_t>(off),
               hi.begin() + static_cast<std::ptrdiff_t>(off) + n);
    if (c1 >= c0) {
      for (int j = 0; j < n; ++j) {
        clo[static_cast<size_t>(j)] -= c0;
        chi[static_cast<size_t>(j)] -= c0;
      }
      rowbuf.resize(static_cast<size_t>(c1 - c0 + 1));
    }
    kept.resize(holes.size());
    // Runs of two pixels side by side from the band's first source column.
    bool pairs = holes.empty() && n > 0;
    for (int j = 0; pairs && j < n; ++j)
      pairs = clo[static_cast<size_t>(j)] == 2 * j && chi[static_cast<size_t>(j)] == 2 * j + 1;
    for (int y = a.top; y < a.bottom; ++y) {
      const long long k = my ? dh - 1 - (y - dr.top) : y - dr.top;
      int y0 = sr.top + static_cast<int>(((2 * k + 1) * sh) / (2LL * dh)), y1 = y0;
      if (fold_y) {
        y0 = sr.top + static_cast<int>(k * sh / dh);
        y1 = sr.top + static_cast<int>((k + 1) * sh / dh) - 1;
      }
      bool any_row = false;
      for (int yy = y0; yy <= y1; ++yy) {
        const int ry = yy - soy;
        if (ry < 0 || ry >= S->height) continue;
        if (c1 >= c0) {
          const uint32_t* r = S->row(ry) + c0;
          if (!conv.identity()) {
            conv.run(r, c1 - c0 + 1, rowbuf.data());
            r = rowbuf.data();
          }
          if (pairs && use_or)
            fold_pairs<true>(sbuf.data(), r, n, !any_row);
          else if (pairs)
            fold_pairs<false>(sbuf.data(), r, n, !any_row);
          else if (use_or)
            fold_row<true>(sbuf.data(), r, clo.data(), chi.data(), n, !any_row);
          else
            fold_row<false>(sbuf.data(), r, clo.data(), chi.data(), n, !any_row);
        }
        any_row = true;
      }
      if (!any_row) continue;  // the source rows lie outside their surface
      uint32_t* drow = ds->row(y) + a.left;
      if (pat) pattern_row(*pat, a.left, y, n, pbuf.data());
      for (size_t i = 0; i < holes.size(); ++i) kept[i] = drow[holes[i]];
      fn(drow, sbuf.data(), pbuf.data(), n, mask);
      for (size_t i = 0; i < holes.size(); ++i) drow[holes[i]] = kept[i];
    }
    touched_r = rect_union(touched_r, a);
  }
  touched(dd, ds, touched_r);
}

}  // namespace

bool blit(Dc* dd, Surface* ds, RECT dr, const Surface* ss, Dc* sd, RECT sr, uint32_t idx, const Pattern* pat,
          const std::vector<uint8_t>* valid) {
  // dr and sr in surface coordinates; negative extents mirror.
  bool mirror_x = (dr.right < dr.left) != (sr.right < sr.left);
  bool mirror_y = (dr.bottom < dr.top) != (sr.bottom < sr.top);
  // A negative extent covers the pixels from its origin backwards.
  auto norm = [](RECT r) {
    if (r.right < r.left) r = {r.right + 1, r.top, r.left + 1, r.bottom};
    if (r.bottom < r.top) r = {r.left, r.bottom + 1, r.right, r.top + 1};
    return r;
  };
  dr = norm(dr);
  sr = norm(sr);
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  if (dw <= 0 || dh <= 0) return true;
  bool use_src = ss && rop_uses_source(idx);
  if (use_src && (sw <= 0 || sh <= 0)) return true;
  bool use_pat = rop_uses_pattern(idx);
  Pattern none;
  none.null = false;
  none.color = 0;
  const Pattern& P = (use_pat && pat && !pat->null) ? *pat : none;
  if (use_pat && (!pat || pat->null)) {
    // A null brush paints nothing with pattern operations.
    if (idx == 0xF0) return true;
  }
  Region clip = effective_clip(dd, ds);
  RECT target_r = rect_intersect(dr, {0, 0, ds->width, ds->height});
  if (rect_empty(target_r)) return true;
  uint32_t mask = ds->mask();
  RopRow fn = rop_row_fn(idx);
  bool stretch = use_src && (sw != dw || sh != dh);
  int mode = dd->st.stretch_mode;
  // Source pixels read through a copy when the surfaces are the same (the
  // areas may overlap).
  Surface copy;
  const Surface* S = ss;
  int sox = 0, soy = 0;
  if (use_src && ss == ds) {
    RECT inside = rect_intersect(sr, {0, 0, ss->width, ss->height});
    copy = Surface(inside.right - inside.left, inside.bottom - inside.top, ss->bpp);
    copy.r565 = ss->r565;
    copy.system_palette = ss->system_palette;
    copy.colors = ss->colors;
    copy.dib_colors = ss->dib_colors;
    for (int y = inside.top; y < inside.bottom; ++y)
      std::memcpy(copy.row(y - inside.top), ss->row(y) + inside.left,
                  static_cast<size_t>(inside.right - inside.left) * 4);
    S = &copy;
    sox = inside.left;
    soy = inside.top;
  }
  Converter conv = use_src ? Converter(dd, ds, sd, ss) : Converter();
  if (g_fast_paths && idx == 0xF0 && !use_src && P.solid == false && P.opaque.empty() && &P != &none)
    return fast_pattern(dd, ds, dr, P);
  bool combining = (sw > dw || sh > dh) && mode != COLORONCOLOR && mode != HALFTONE;
  if (g_fast_paths && idx == 0xCC && use_src && ss != ds && !combining)
    return fast_stretch(dd, ds, dr, ss, sr, mirror_x, mirror_y, conv, valid);
  if (g_fast_paths && use_src && !combining && !valid) {
    rows_blit(dd, ds, dr, target_r, clip, S, sox, soy, sr, mirror_x, mirror_y, conv, use_pat ? &P : nullptr,
              idx, mask);
    return true;
  }
  // The source columns [xlo, xhi] of each destination column, in source
  // surface coordinates: one column, or the run a combining reduction folds.
  std::vector<int> xlo, xhi;
  if (use_src) {
    xlo.resize(static_cast<size_t>(dw));
    xhi.resize(static_cast<size_t>(dw));
    const bool fold_x = stretch && sw > dw && mode != COLORONCOLOR && mode != HALFTONE;
    for (int i = 0; i < dw; ++i) {
      const long long k = mirror_x ? dw - 1 - i : i;
      int lo, hi;
      if (fold_x) {
        lo = sr.left + static_cast<int>(k * sw / dw);
        hi = sr.left + static_cast<int>((k + 1) * sw / dw) - 1;
      } else {
        lo = hi = sr.left + static_cast<int>(((2 * k + 1) * sw) / (2LL * dw));
      }
      xlo[static_cast<size_t>(i)] = lo;
      xhi[static_cast<size_t>(i)] = hi;
    }
  }
  if (g_fast_paths && use_src && !valid) {
    fold_blit(dd, ds, dr, target_r, clip, S, sox, soy, sr, mirror_y, conv, use_pat ? &P : nullptr, idx, mask,
              mode, std::move(xlo), std::move(xhi));
    return true;
  }
  std::vector<uint32_t> sbuf(static_cast<size_t>(dw)), pbuf(static_cast<size_t>(dw));
  std::vector<int> holes;  // destination pixels without a source pixel
  std::vector<uint32_t> kept;
  RECT touched_r{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, target_r);
    if (rect_empty(a)) continue;
    int n = a.right - a.left;
    for (int y = a.top; y < a.bottom; ++y) {
      uint32_t* drow = ds->row(y) + a.left;
      const uint32_t* srow_p = sbuf.data();
      holes.clear();
      if (use_src) {
        int k = mirror_y ? dh - 1 - (y - dr.top) : y - dr.top;
        int y0 = sr.top + static_cast<int>((static_cast<long long>(2 * k + 1) * sh) / (2LL * dh));
        int y1 = y0;
        if (stretch && sh > dh && mode != COLORONCOLOR && mode != HALFTONE) {
          y0 = sr.top + static_cast<int>(static_cast<long long>(k) * sh / dh);
          y1 = sr.top + static_cast<int>(static_cast<long long>(k + 1) * sh / dh) - 1;
        }
        bool any_row = false;
        bool missing = false;
        for (int yy = y0; yy <= y1; ++yy) {
          int ry = yy - soy;
          if (ry < 0 || ry >= S->height) {
            missing = true;
            continue;
          }
          const uint32_t* srow = S->row(ry);
          for (int x = a.left; x < a.right; ++x) {
            const size_t i = static_cast<size_t>(x - dr.left);
            const int sx0 = xlo[i], sx1 = xhi[i];
            uint32_t acc = mode == WHITEONBLACK ? 0 : 0xFFFFFFFFu;
            bool got = false;
            for (int sx = sx0; sx <= sx1; ++sx) {
              int rx = sx - sox;
              if (rx < 0 || rx >= S->width) continue;
              if (valid && !(*valid)[static_cast<size_t>(ry) * static_cast<size_t>(S->width) +
                                     static_cast<size_t>(rx)])
                continue;
              uint32_t v = conv(srow[rx]);
              if (!got) {
                acc = v;
                got = true;
              } else {
                acc = mode == WHITEONBLACK ? (acc | v) : (acc & v);
              }
            }
            uint32_t& slot = sbuf[static_cast<size_t>(x - a.left)];
            if (!got) {
              if (!any_row) holes.push_back(x - a.left);
              continue;
            }
            if (any_row && !holes.empty() && holes.back() == x - a.left) {
              holes.pop_back();
              slot = acc;
              continue;
            }
            if (!any_row)
              slot = acc;
            else
              slot = mode == WHITEONBLACK ? (slot | acc) : (slot & acc);
          }
          any_row = true;
        }
        (void)missing;
        if (!any_row) continue;  // the source row lies outside its surface
      }
      if (use_pat) pattern_row(P, a.left, y, n, pbuf.data());
      kept.resize(holes.size());
      for (size_t i = 0; i < holes.size(); ++i) kept[i] = drow[holes[i]];
      fn(drow, srow_p, pbuf.data(), n, mask);
      for (size_t i = 0; i < holes.size(); ++i) drow[holes[i]] = kept[i];
    }
    touched_r = rect_union(touched_r, a);
  }
  touched(dd, ds, touched_r);
  return true;
}

namespace {

void xor_row(uint32_t* d, const uint32_t* s, size_t n) {
  // Four pixels at a time in a 16-byte vector.
  typedef uint32_t v4 __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v4 a, b;
    std::memcpy(&a, d + i, 16);
    std::memcpy(&b, s + i, 16);
    a ^= b;
    std::memcpy(d + i, &a, 16);
  }
  for (; i < n; ++i) d[i] ^= s[i];
}

// The low three bytes of n little-endian 32-bit pixels (the fourth is no
// part of the colour) copied into d, or XORed into it; eight pixels a step,
// in one vector where the processor has 32-byte ones.
__attribute__((target_clones("avx2", "default"))) void low24_row(uint32_t* d, const uint8_t* s, size_t n,
                                                                 bool xor_in) {
  typedef uint32_t v8 __attribute__((vector_size(32)));
  const v8 low = {0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu};
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v8 b;
    std::memcpy(&b, s + 4 * i, 32);
    b &= low;
    if (xor_in) {
      v8 a;
      std::memcpy(&a, d + i, 32);
      b ^= a;
    }
    std::memcpy(d + i, &b, 32);
  }
  for (; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, s + 4 * i, 4);
    d[i] = (xor_in ? d[i] : 0u) ^ (v & 0xFFFFFFu);
  }
}

}  // namespace

bool fast_copy(Dc* dd, Surface* ds, RECT dr, const Surface* ss, int sx, int sy, uint32_t idx) {
  // Unstretched SRCCOPY and SRCINVERT between surfaces of one format.
  if (ss == ds || ss->bpp != ds->bpp || (ss->indexed() && ss->table() != ds->table())) return false;
  if (ss->bpp == 16 && ss->r565 != ds->r565) return false;
  Region clip = effective_clip(dd, ds);
  RECT src_in_dst = rect_offset({0, 0, ss->width, ss->height}, dr.left - sx, dr.top - sy);
  RECT area = rect_intersect(rect_intersect(dr, src_in_dst), {0, 0, ds->width, ds->height});
  RECT touched_r{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, area);
    if (rect_empty(a)) continue;
    size_t n = static_cast<size_t>(a.right - a.left);
    for (int y = a.top; y < a.bottom; ++y) {
      uint32_t* d = ds->row(y) + a.left;
      const uint32_t* s = ss->row(y - dr.top + sy) + (a.left - dr.left + sx);
      if (idx == 0xCC)
        std::memcpy(d, s, n * 4);
      else
        xor_row(d, s, n);
    }
    touched_r = rect_union(touched_r, a);
  }
  touched(dd, ds, touched_r);
  return true;
}

// SRCCOPY and SRCINVERT, unstretched, from a 32-bit DIB section with the
// plain masks onto a 32-bit surface: the rows are read from the section's
// bytes, which its surface would only mirror.
bool section_copy(Dc* dd, Surface* ds, RECT dr, Dc* sd, int sx, int sy, uint32_t idx) {
  if (!sd || sd->kind != DcKind::Memory || ds->bpp != 32) return false;
  Object* o = object(sd->st.bitmap);
  if (!o || !o->bitmap || !o->bitmap->section || !o->bitmap->bits) return false;
  Bitmap* b = o->bitmap.get();
  if (b->surface.get() == ds || b->section_bits != 32) return false;
  DibFormat f;
  if (!parse_dib(b->header.data(), b->header.size(), DIB_RGB_COLORS, nullptr, &f)) return false;
  if (f.bpp != 32 || f.masks[0] != 0xFF0000 || f.masks[1] != 0xFF00 || f.masks[2] != 0xFF) return false;
  if (f.stride * static_cast<size_t>(f.height) > b->bits_size) return false;
  Region clip = effective_clip(dd, ds);
  RECT src_in_dst = rect_offset({0, 0, f.width, f.height}, dr.left - sx, dr.top - sy);
  RECT area = rect_intersect(rect_intersect(dr, src_in_dst), {0, 0, ds->width, ds->height});
  RECT touched_r{};
  for (const RECT& c : clip.rects) {
    RECT a = rect_intersect(c, area);
    if (rect_empty(a)) continue;
    const int n = a.right - a.left;
    for (int y = a.top; y < a.bottom; ++y) {
      const int row = y - dr.top + sy, stored = f.top_down ? row : f.height - 1 - row;
      const uint8_t* s =
          b->bits + f.stride * static_cast<size_t>(stored) + 4 * static_cast<size_t>(a.left - dr.left + sx);
      uint32_t* d = ds->row(y) + a.left;
      low24_row(d, s, static_cast<size_t>(n), idx != 0xCC);
    }
    touched_r = rect_union(touched_r, a);
  }
  touched(dd, ds, touched_r);
  return true;
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

namespace {

RECT surface_rect(Dc* d, int x, int y, int cx, int cy) {
  POINT a = lp_to_dp(d, {x, y}), b = lp_to_dp(d, {x + cx, y + cy});
  return rect_offset({a.x, a.y, b.x, b.y}, d->dc_org.x, d->dc_org.y);
}

}  // namespace

BOOL PatBlt(HDC h, int x, int y, int cx, int cy, DWORD rop) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  if (meta_record(d, META_PATBLT,
                  {static_cast<int>(rop & 0xFFFF), static_cast<int>(rop >> 16), cy, cx, y, x}))
    return TRUE;
  uint32_t idx = (rop >> 16) & 0xFF;
  if (rop_uses_source(idx)) return FALSE;
  Surface* s = target(d);
  if (!s) return TRUE;
  Pattern p = realize_brush(d, s, d->st.brush);
  if (rop_uses_pattern(idx) && p.null) return TRUE;
  RECT dr = surface_rect(d, x, y, cx, cy);
  if (g_fast_paths && idx == 0xF0 && p.solid && dr.left <= dr.right && dr.top <= dr.bottom) {
    Region clip = effective_clip(d, s);
    RECT area = rect_intersect(dr, {0, 0, s->width, s->height});
    RECT t{};
    for (const RECT& c : clip.rects) {
      RECT a = rect_intersect(c, area);
      if (rect_empty(a)) continue;
      for (int yy = a.top; yy < a.bottom; ++yy) std::fill_n(s->row(yy) + a.left, a.right - a.left, p.color);
      t = rect_union(t, a);
    }
    touched(d, s, t);
    return TRUE;
  }
  return blit(d, s, dr, nullptr, nullptr, {}, idx, &p, nullptr) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hd, int x, int y, int cx, int cy, HDC hs, int sx, int sy, int scx, int scy, DWORD rop) {
  Dc* d = dc(hd);
  if (!d) return FALSE;
  uint32_t idx = (rop >> 16) & 0xFF;
  if (!rop_uses_source(idx)) return PatBlt(hd, x, y, cx, cy, rop);
  Dc* sd = dc(hs);
  if (!sd) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (g_fast_paths && d->kind != DcKind::Meta && sd->kind == DcKind::Memory && (idx == 0xCC || idx == 0x66)) {
    // A DIB section's bytes read in place, without pulling them into its
    // surface first.
    RECT dr = surface_rect(d, x, y, cx, cy), sr = surface_rect(sd, sx, sy, scx, scy);
    if (dr.right - dr.left == sr.right - sr.left && dr.bottom - dr.top == sr.bottom - sr.top &&
        dr.left <= dr.right && dr.top <= dr.bottom) {
      Surface* ds = target(d);
      if (!ds) return TRUE;
      if (section_copy(d, ds, dr, sd, sr.left, sr.top, idx)) return TRUE;
    }
  }
  Surface* ss = target(sd);
  if (d->kind == DcKind::Meta) return meta_blit(d, x, y, cx, cy, sd, ss, sx, sy, scx, scy, rop);
  Surface* ds = target(d);
  if (!ds) return TRUE;
  if (!ss) return FALSE;
  RECT dr = surface_rect(d, x, y, cx, cy);
  RECT sr = surface_rect(sd, sx, sy, scx, scy);
  Pattern p;
  if (rop_uses_pattern(idx)) p = realize_brush(d, ds, d->st.brush);
  bool same_size =
      (dr.right - dr.left) == (sr.right - sr.left) && (dr.bottom - dr.top) == (sr.bottom - sr.top);
  if (g_fast_paths && same_size && dr.left <= dr.right && dr.top <= dr.bottom && sr.left <= sr.right &&
      sr.top <= sr.bottom && (idx == 0xCC || idx == 0x66) && fast_copy(d, ds, dr, ss, sr.left, sr.top, idx))
    return TRUE;
  return blit(d, ds, dr, ss, sd, sr, idx, &p, nullptr) ? TRUE : FALSE;
}

BOOL BitBlt(HDC hd, int x, int y, int cx, int cy, HDC hs, int sx, int sy, DWORD rop) {
  Dc* d = dc(hd);
  Dc* sd = dc(hs);
  if (!d) return FALSE;
  // Without a mapping mode the source keeps the destination's size in
  // device units.
  int scx = cx, scy = cy;
  if (sd && (d->st.map_mode != MM_TEXT || sd->st.map_mode != MM_TEXT)) {
    POINT a = lp_to_dp(d, {x, y}), b = lp_to_dp(d, {x + cx, y + cy});
    POINT sa = lp_to_dp(sd, {sx, sy});
    POINT sb{sa.x + (b.x - a.x), sa.y + (b.y - a.y)};
    POINT lb = dp_to_lp(sd, sb);
    scx = lb.x - sx;
    scy = lb.y - sy;
  }
  return StretchBlt(hd, x, y, cx, cy, hs, sx, sy, scx, scy, rop);
}

BOOL ScrollDC(HDC h, int dx, int dy, const RECT* scroll, const RECT* clip_r, HRGN update, RECT* update_rect) {
  Dc* d = dc(h);
  if (!d) return FALSE;
  Surface* s = target(d);
  // The area in device units: the scroll rectangle (or everything) within
  // the clip rectangle and the DC's drawable area.
  Region vis;
  if (s) {
    vis = effective_clip(d, s);
    vis.offset(-d->dc_org.x, -d->dc_org.y);
  }
  auto dev = [&](const RECT& r) {
    POINT a = lp_to_dp(d, {r.left, r.top}), b = lp_to_dp(d, {r.right, r.bottom});
    return rect_normal({a.x, a.y, b.x, b.y});
  };
  RECT all = vis.bounds();
  RECT sc = scroll ? dev(*scroll) : all;
  RECT cl = clip_r ? dev(*clip_r) : sc;
  if (!scroll && clip_r) sc = all;
  POINT o0 = lp_to_dp(d, {0, 0}), o1 = lp_to_dp(d, {dx, dy});
  int ddx = o1.x - o0.x, ddy = o1.y - o0.y;
  Region src = vis;
  src.intersect(sc);
  Region moved = src;
  moved.offset(ddx, ddy);
  Region area = vis;
  area.intersect(cl);
  moved = combine(moved, area, RgnOp::And);
  if (s && !moved.empty()) {
    // Copy the pixels in the moved area from where they were.
    std::vector<uint32_t> tmp = s->px;
    RECT t{};
    for (const RECT& r0 : moved.rects) {
      RECT r = rect_offset(r0, d->dc_org.x, d->dc_org.y);
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(
            s->row(y) + r.left,
            tmp.data() + static_cast<size_t>(y - ddy) * static_cast<size_t>(s->width) + (r.left - ddx),
            static_cast<size_t>(r.right - r.left) * 4);
      t = rect_union(t, r);
    }
    touched(d, s, t);
  }
  // Uncovered: the part of the clip area (within the scroll area) that
  // received no pixels.
  Region within = area;
  within.intersect(sc);
  Region uncovered = combine(within, moved, RgnOp::Diff);
  if (Object* o = object(update); o && o->region) {
    Region lr;
    for (const RECT& r : uncovered.rects) {
      POINT a = dp_to_lp(d, {r.left, r.top}), b = dp_to_lp(d, {r.right, r.bottom});
      lr = combine(lr, Region::of(rect_normal({a.x, a.y, b.x, b.y})), RgnOp::Or);
    }
    *o->region = lr;
  }
  if (update_rect) {
    RECT b = uncovered.bounds();
    POINT a = dp_to_lp(d, {b.left, b.top}), c = dp_to_lp(d, {b.right, b.bottom});
    *update_rect = rect_empty(b) ? RECT{} : rect_normal({a.x, a.y, c.x, c.y});
  }
  return TRUE;
}

}  // namespace win

namespace win::test {

void set_blit_fast_paths(bool on) {
  gdi::g_fast_paths = on;
}

}  // namespace win::test
