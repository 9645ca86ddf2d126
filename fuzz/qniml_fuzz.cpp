// The image library's entries driven with arbitrary DIB headers and bits,
// rectangles, corners, transfer modes, blend levels and colours: copies
// between DIBs and library images of every depth, image and quadrilateral
// blits between contexts. The harness gives each DIB as many bytes as its
// header says, as a caller must.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/qniml.h"
#include "win/gdi.h"
#include "win/user_testing.h"

using namespace win;

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  template <typename T>
  T take() {
    T v{};
    const size_t k = std::min(sizeof v, n);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

// A DIB: header, up to 256 colours, and the rows its header names (at most
// 256 KiB); empty when the header names more.
struct Dib {
  std::vector<uint8_t> head;
  std::vector<uint8_t> bits;
  ImDescriptor desc{};
  bool make(Reader& r) {
    BITMAPINFOHEADER h = r.take<BITMAPINFOHEADER>();
    h.biSize = 40 + (h.biSize & 63);
    head.assign(h.biSize + 1024, 0);
    std::memcpy(head.data(), &h, sizeof h);
    const size_t table = std::min<size_t>(r.n, 64);
    std::memcpy(head.data() + h.biSize, r.p, table);
    r.p += table;
    r.n -= table;
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (h.biWidth <= 0 || h.biWidth > 32767 || rows <= 0 || rows > 32767 || h.biBitCount > 32) return false;
    const int64_t row = (int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    if (row <= 0 || row * rows > (256 << 10)) return false;
    bits.assign(size_t(row * rows), 0);
    std::memcpy(bits.data(), r.p, std::min(bits.size(), r.n));
    desc.words[0] = IM_DESC_DIB;
    desc.words[1] = 1;
    desc.words[7] = reinterpret_cast<uintptr_t>(head.data());
    desc.words[6] = reinterpret_cast<uintptr_t>(bits.data());
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    test::reset_user();
    std::string path = std::string("C:") + Q5_QNIML32;
    std::replace(path.begin(), path.end(), '/', '\\');
    ImStartShort a{};
    ImStartLong b{};
    return img_load_library(path.c_str()) == 1 && imStartUp(0, 7, &a, &b) != 0;
  }();
  if (!ready || size < 64) return 0;
  Reader r{data, size};
  const uint8_t choice = r.take<uint8_t>();
  ImModeBlock mode{r.take<uint8_t>() % 32, r.take<int16_t>()};
  ImColorBlock colors = r.take<ImColorBlock>();
  ImRect src_rect = r.take<ImRect>(), dst_rect = r.take<ImRect>();
  for (ImRect* q : {&src_rect, &dst_rect}) {
    // Small rectangles keep each run short; any sign and order stays.
    q->left %= 300, q->right %= 300, q->top %= 300, q->bottom %= 300;
  }
  double corners[8];
  for (double& c : corners) {
    // Either any float (infinities and NaN too) or a quarter-pixel value.
    const uint32_t raw = r.take<uint32_t>();
    float f;
    std::memcpy(&f, &raw, sizeof f);
    c = (choice & 2) ? double(f) : double(int16_t(raw & 0xFFFF)) / 4;
  }
  const double* quad = (choice & 1) ? corners : nullptr;

  if (choice & 4) {
    // Library contexts of any depth, with a colour table for the small ones.
    const int depths[] = {1, 2, 4, 8, 16, 24, 32};
    ImHandle ctx[2] = {imGcNew(), imGcNew()};
    ImHandle img[2] = {};
    for (int i = 0; i < 2; ++i) {
      const int depth = depths[r.take<uint8_t>() % 7];
      img[i] = imImageNew(depth, nullptr, 1 + r.take<uint8_t>() % 64, 1 + r.take<uint8_t>() % 64, 2);
      imGcSetImage(ctx[i], img[i]);
      if (depth <= 8) {
        ImHandle ct = imCTableNew(1 << depth);
        if (auto* mem = static_cast<uint8_t*>(imMemHandleLock(ct)))
          for (int k = 0; k < (1 << depth); ++k)
            mem[IM_CTABLE_HEAD + k * IM_CTABLE_ENTRY + 1] = r.take<uint8_t>();
        imGcSetCTable(ctx[i], ct);
        ImHandle it = imITableNew(ct, 0);
        imGcSetITable(ctx[i], it);
        imITableDispose(&it);
        imCTableDispose(&ct);
      }
    }
    ImRect clip = r.take<ImRect>();
    imGcPush(ctx[1]);
    imGcClipAreaIntersect(ctx[1], &clip);
    int32_t pair[2] = {};
    if (quad)
      imGcBlitQuad(ctx[1], quad, ctx[0], &src_rect, (choice & 8) ? img[0] : 0, pair, &mode, &colors, 0, 0);
    else
      imGcBlitImage(ctx[1], &dst_rect, ctx[0], &src_rect, (choice & 8) ? img[0] : 0, pair, &mode, &colors, 0);
    imGcPop(ctx[1]);
    Dib out;
    if (out.make(r)) {
      ImDescriptor src{};
      src.words[0] = IM_DESC_CONTEXT;
      src.words[2] = ctx[1];
      bdWinCopyBits(&src, &out.desc, nullptr, &src_rect, &dst_rect, quad, &mode, &colors, 0, 0);
    }
    for (int i = 0; i < 2; ++i) {
      imImageDispose(&img[i]);
      imGcDispose(&ctx[i]);
    }
    return 0;
  }

  Dib src, dst, mask;
  if (!src.make(r) || !dst.make(r)) return 0;
  const bool masked = (choice & 8) && mask.make(r);
  HRGN clip{};
  if (choice & 16)
    clip = CreateRectRgn(r.take<int8_t>(), r.take<int8_t>(), r.take<uint8_t>(), r.take<uint8_t>());
  bdWinCopyBits(&src.desc, &dst.desc, masked ? &mask.desc : nullptr, &src_rect, &dst_rect, quad, &mode,
                &colors, clip.v, 0);
  if (clip) DeleteObject(clip);
  return 0;
}
