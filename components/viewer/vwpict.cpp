// Pictures as the viewers draw them (see vwpict.h).
#include "components/viewer/vwpict.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "components/viewer/vwwmf.h"
#include "host/vokgc.h"

namespace {

// The bitmap as a drawing source: only its surface is read.
struct Source {
  const VokGcDrawOps* ops;
  const VwPicture* picture;
};

VokResult src_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}
uint32_t src_count(VokInterface*) {
  return 1;  // lives on the drawing call's stack
}
VokResult src_bounds(VokInterface* self, int32_t out[4]) {
  const VwPicture* p = reinterpret_cast<Source*>(self)->picture;
  out[0] = out[1] = 0;
  out[2] = int32_t(p->width);
  out[3] = int32_t(p->height);
  return VOK_OK;
}
VokResult src_depth(VokInterface*, int32_t* out) {
  *out = 32;
  return VOK_OK;
}
VokResult src_surface(VokInterface* self, VokGcSurface* out) {
  const VwPicture* p = reinterpret_cast<Source*>(self)->picture;
  *out = VokGcSurface{};
  out->kind = VOK_GC_DIB;
  out->word[1] = reinterpret_cast<uintptr_t>(p->header);
  out->word[2] = reinterpret_cast<uintptr_t>(p->bits.data());
  return VOK_OK;
}
VokResult src_set_surface(VokInterface*, const VokGcSurface*) {
  return VOK_E_NOTIMPL;
}
VokResult src_draw_from(VokInterface*, const VokRect*, VokInterface*, const VokRect*, int32_t,
                        const VokColorPair*, uint32_t) {
  return VOK_E_NOTIMPL;
}
const VokGcDrawOps kSourceOps = {
    {src_query, src_count, src_count}, src_bounds, src_depth, src_surface, src_set_surface, src_draw_from};

// Decoded pixels, blue first, made the bitmap the transfers read: 32
// bits, top row first, each pixel not opaque laid over white by its
// transparency (an opaque one is left as it is). The pixels are taken,
// not copied.
void fill_picture(VwImage& image, bool opaque, VwPicture* p) {
  std::memset(p->header, 0, sizeof p->header);
  auto put = [&](size_t at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) p->header[at + size_t(i)] = uint8_t(value >> (8 * i));
  };
  put(0, 40, 4);
  put(4, image.width, 4);
  put(8, uint32_t(-int32_t(image.height)), 4);
  put(12, 1, 2);
  put(14, 32, 2);
  p->width = image.width;
  p->height = image.height;
  p->depth = image.depth;
  p->bits = std::move(image.rgba);
  if (opaque) return;
  uint8_t* b = p->bits.data();
  const size_t n = p->bits.size();
  constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
  for (size_t i = 0; i + 3 < n; i += 4) {
    // Opaque pixels are passed over four or two at a time.
    if (i + 16 <= n) {
      uint64_t four[2];
      std::memcpy(four, b + i, 16);
      if ((four[0] & four[1] & kAlphas) == kAlphas) {
        i += 12;
        continue;
      }
    }
    if (i + 7 < n) {
      uint64_t two;
      std::memcpy(&two, b + i, 8);
      if ((two & kAlphas) == kAlphas) {
        i += 4;
        continue;
      }
    }
    const unsigned a = b[i + 3];
    if (a == 255) continue;
    auto over_white = [a](unsigned c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
    b[i] = over_white(b[i]);
    b[i + 1] = over_white(b[i + 1]);
    b[i + 2] = over_white(b[i + 2]);
  }
}

// The whole bitmap's part `src` into `dst` (both top, left, bottom,
// right) by the transfer mode.
VokResult transfer(const VwPicture* p, VokInterface* gc, const int32_t* dst, const int32_t* src,
                   int32_t mode) {
  Source from{&kSourceOps, p};
  const VokRect to{dst[0], dst[1], dst[2], dst[3]};
  const VokRect part{src[0], src[1], src[2], src[3]};
  return reinterpret_cast<const VokGcDrawOps*>(gc->ops)->draw_from(
      gc, &to, reinterpret_cast<VokInterface*>(&from), &part, mode, nullptr, 0);
}

}  // namespace

int vw_make_picture(uint16_t format, const uint8_t* data, size_t size,
                    std::shared_ptr<const VwPicture>* out) {
  out->reset();
  try {
    VwImage image;
    if (int e = vw_decode_image(format, data, size, &image, VW_ORDER_BGRA)) return e;
    auto p = std::make_shared<VwPicture>();
    // A picture its reader found opaque throughout (a JPEG always) needs
    // no pass over its pixels.
    fill_picture(image, !image.has_alpha, p.get());
    if (format == VW_FMT_WMF) p->records.assign(data, data + size);
    *out = std::move(p);
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  return VW_OK;
}

int32_t vw_ink_transfer(uint32_t ink) {
  switch (ink) {
    case 3:
      return 3;  // the destination ORed with the inverted picture
    case 1000:
      return VOK_GC_NOT_XOR;
    default:
      return 0;
  }
}

VokResult vw_picture_draw(const VwPicture* p, VokInterface* gc, const int32_t* dst, const int32_t* src,
                          uint32_t ink) {
  if (!gc || !dst) return VOK_E_BADARG;
  if (!p || p->bits.empty()) return VOK_E_NOTIMPL;
  if (dst[2] <= dst[0] || dst[3] <= dst[1]) return VOK_OK;
  const int32_t whole[4] = {0, 0, int32_t(p->height), int32_t(p->width)};
  if (!src) src = whole;
  if (src[2] <= src[0] || src[3] <= src[1]) return VOK_OK;
  const int32_t mode = vw_ink_transfer(ink);
  if (!p->records.empty()) {
    // The size the whole picture takes at the destination's scale.
    const int64_t dw = int64_t(dst[3]) - dst[1], dh = int64_t(dst[2]) - dst[0];
    const int64_t sw = int64_t(src[3]) - src[1], sh = int64_t(src[2]) - src[0];
    const int64_t pw = int64_t(p->width) * dw / sw, ph = int64_t(p->height) * dh / sh;
    // Past the sizes any picture is decoded at, the picture drawn at its
    // own size is stretched instead: replaying it there would take a
    // bitmap of gigabytes for no better look.
    const bool playable = pw > 0 && ph > 0 && uint64_t(pw) <= VW_MAX_SIDE && uint64_t(ph) <= VW_MAX_SIDE &&
                          uint64_t(pw) * uint64_t(ph) * 4 <= VW_MAX_DECODED;
    VwImage played;
    if (playable && (pw != int64_t(p->width) || ph != int64_t(p->height)) &&
        vw_wmf_draw(p->records.data(), p->records.size(), uint32_t(pw), uint32_t(ph), &played) == VW_OK) {
      VwPicture sized;
      try {
        for (size_t i = 0; i + 3 < played.rgba.size(); i += 4) std::swap(played.rgba[i], played.rgba[i + 2]);
        fill_picture(played, false, &sized);
      } catch (const std::bad_alloc&) {
        return VOK_E_NOMEMORY;
      }
      const auto scale = [](int32_t v, int64_t to, uint32_t from) { return int32_t(int64_t(v) * to / from); };
      const int32_t part[4] = {scale(src[0], ph, p->height), scale(src[1], pw, p->width),
                               scale(src[2], ph, p->height), scale(src[3], pw, p->width)};
      return transfer(&sized, gc, dst, part, mode);
    }
  }
  return transfer(p, gc, dst, src, mode);
}

bool vw_picture_hit(const VwPicture* p, const int32_t* dst, const int32_t* src, int32_t v, int32_t h) {
  if (!p || !dst || p->bits.empty()) return false;
  if (v < dst[0] || v >= dst[2] || h < dst[1] || h >= dst[3]) return false;
  const int32_t whole[4] = {0, 0, int32_t(p->height), int32_t(p->width)};
  if (!src) src = whole;
  if (src[2] <= src[0] || src[3] <= src[1]) return false;
  // In 64 bits: a place may span more than an int holds.
  const int64_t x = src[1] + (int64_t(h) - dst[1]) * (int64_t(src[3]) - src[1]) / (int64_t(dst[3]) - dst[1]);
  const int64_t y = src[0] + (int64_t(v) - dst[0]) * (int64_t(src[2]) - src[0]) / (int64_t(dst[2]) - dst[0]);
  if (x < 0 || y < 0 || x >= int64_t(p->width) || y >= int64_t(p->height)) return false;
  return p->bits[(size_t(y) * p->width + size_t(x)) * 4 + 3] != 0;
}
