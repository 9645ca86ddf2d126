// Pictures decoded through libpng's simplified reader, TurboJPEG and
// giflib, Windows bitmaps by our own checked reader (vwdib) and placeable
// metafiles by the platform's metafile player (vwwmf). None of
// these reaches back into our code by a long jump: the simplified PNG
// reader keeps its own error recovery inside libpng, and
// TurboJPEG and giflib answer with error codes. Every picture's size is
// checked from its header before a pixel buffer is made.
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "components/viewer/vwdib.h"
#include "components/viewer/vwmedia.h"
#include "components/viewer/vwwmf.h"

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool within_limits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= VW_MAX_SIDE && height <= VW_MAX_SIDE &&
         width * height * 4 <= VW_MAX_DECODED;
}

// Where red goes in a pixel of the order asked for (blue goes at 2 - red).
int red_at(VwPixelOrder order) {
  return order == VW_ORDER_BGRA ? 2 : 0;
}

// The picture's buffer; cleared only for readers that may leave pixels
// unwritten.
bool make_pixels(VwImage* out, bool clear) {
  try {
    const size_t n = size_t(out->width) * out->height * 4;
    if (clear)
      out->rgba.assign(n, 0);
    else
      out->rgba.resize(n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The readers that decode red first, turned to blue first afterwards: a
// pixel as one word, which the compiler turns several at a time. The
// first and third bytes sit in other bits of the word on a big-endian
// machine.
void swap_red_and_blue(VwImage* image) {
  constexpr bool little = std::endian::native == std::endian::little;
  constexpr uint32_t kept = little ? 0xFF00FF00u : 0x00FF00FFu;
  constexpr uint32_t low = little ? 0xFFu : 0xFF00u;
  uint8_t* p = image->rgba.data();
  const size_t n = image->rgba.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    v = (v & kept) | ((v >> 16) & low) | ((v & low) << 16);
    std::memcpy(p + 4 * i, &v, 4);
  }
}

// ---- PNG ----
int png_header(const uint8_t* d, size_t n, VwImage* out) {
  // The signature, then IHDR: length 13, type, width, height, depth, colour type.
  if (n < 33 || be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return VW_E_UNREADABLE;
  out->width = be32(d + 16);
  out->height = be32(d + 20);
  const int bits = d[24];
  const int type = d[25];
  const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
  if (!channels || !within_limits(out->width, out->height)) return VW_E_UNREADABLE;
  out->depth = uint16_t(bits * channels);
  out->has_alpha = type == 4 || type == 6;
  return VW_OK;
}

// The file's gamma (gAMA, in 1/100000) before its picture data; 0 when
// it states none.
uint32_t png_gamma(const uint8_t* d, size_t n) {
  for (size_t at = 8; at + 12 <= n;) {
    const uint32_t length = be32(d + at);
    if (length > n - at - 12) return 0;
    if (std::memcmp(d + at + 4, "IDAT", 4) == 0) return 0;
    if (std::memcmp(d + at + 4, "gAMA", 4) == 0 && length == 4) return be32(d + at + 8);
    at += 12 + length;
  }
  return 0;
}

// libpng's simplified reader puts the rows of an interlaced 16-bit picture
// one row out of place when it narrows them to 8 bits, so those are read
// as the linear 16-bit values it gets right and coded back with the
// file's own gamma (sRGB when it states none), which gives the stored
// samples' top bytes.
int png_interlaced16(png_image* image, const uint8_t* d, size_t n, VwImage* out, VwPixelOrder order) {
  image->format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  // The wide buffer sits beside the picture: both within the limit.
  if (uint64_t(out->width) * out->height * 12 > VW_MAX_DECODED) {
    png_image_free(image);
    return VW_E_UNREADABLE;
  }
  std::vector<uint16_t> wide;
  try {
    wide.resize(size_t(out->width) * out->height * 4);
  } catch (const std::bad_alloc&) {
    png_image_free(image);
    return VW_E_NOMEMORY;
  }
  if (!png_image_finish_read(image, nullptr, wide.data(), 0, nullptr) || PNG_IMAGE_FAILED(*image))
    return VW_E_UNREADABLE;
  const uint32_t g = png_gamma(d, n);
  auto code = [g](double linear) {
    if (g) return std::pow(linear, g / 100000.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  };
  const int red = red_at(order);
  for (size_t i = 0; i < wide.size(); i += 4) {
    const double alpha = wide[i + 3] / 65535.0;
    for (int k = 0; k < 3; ++k) {
      // Linear output is premultiplied by alpha.
      const double linear = alpha > 0 ? std::min(1.0, wide[i + k] / 65535.0 / alpha) : 0;
      out->rgba[i + size_t(k == 1 ? 1 : k == 0 ? red : 2 - red)] = uint8_t(std::lround(code(linear) * 255));
    }
    out->rgba[i + 3] = uint8_t(std::lround(alpha * 255));
  }
  return VW_OK;
}

int png_decode(const uint8_t* d, size_t n, VwImage* out, VwPixelOrder order) {
  if (int e = png_header(d, n, out)) return e;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d, n)) return VW_E_UNREADABLE;
  if (image.width != out->width || image.height != out->height) {
    png_image_free(&image);
    return VW_E_UNREADABLE;
  }
  // A palette with a transparency chunk has alpha too.
  if (image.format & PNG_FORMAT_FLAG_ALPHA) out->has_alpha = true;
  // Read red first and turned afterwards: libpng's own turning of each row
  // costs more.
  image.format = PNG_FORMAT_RGBA;
  if (!make_pixels(out, false)) {
    png_image_free(&image);
    return VW_E_NOMEMORY;
  }
  if (d[24] == 16 && d[28] == 1) return png_interlaced16(&image, d, n, out, order);
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) return VW_E_UNREADABLE;
  // Warnings (a damaged ancillary chunk) leave a whole picture; errors do not.
  if (PNG_IMAGE_FAILED(image)) return VW_E_UNREADABLE;
  if (order == VW_ORDER_BGRA) swap_red_and_blue(out);
  return VW_OK;
}

// ---- JPEG ----
struct Tj {
  tjhandle h = tjInitDecompress();
  ~Tj() {
    if (h) tjDestroy(h);
  }
};

int jpeg_header(Tj& tj, const uint8_t* d, size_t n, VwImage* out, int* colorspace) {
  if (!tj.h || n > 0xFFFFFFFFu) return VW_E_UNREADABLE;
  int w = 0, h = 0, sub = 0;
  if (tjDecompressHeader3(tj.h, d, static_cast<unsigned long>(n), &w, &h, &sub, colorspace) != 0)
    return VW_E_UNREADABLE;
  if (w <= 0 || h <= 0 || !within_limits(uint32_t(w), uint32_t(h))) return VW_E_UNREADABLE;
  out->width = uint32_t(w);
  out->height = uint32_t(h);
  out->depth = *colorspace == TJCS_GRAY                                 ? 8
               : (*colorspace == TJCS_CMYK || *colorspace == TJCS_YCCK) ? 32
                                                                        : 24;
  return VW_OK;
}

int jpeg_decode(const uint8_t* d, size_t n, VwImage* out, VwPixelOrder order) {
  Tj tj;
  int colorspace = 0;
  if (int e = jpeg_header(tj, d, n, out, &colorspace)) return e;
  if (!make_pixels(out, false)) return VW_E_NOMEMORY;
  // Damaged or cut-short data is a warning to the library: taken as an
  // error, so a half-drawn picture is never shown as the whole. Scans are
  // limited so a progressive file cannot keep the decoder busy forever.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int pf = cmyk ? TJPF_CMYK : order == VW_ORDER_BGRA ? TJPF_BGRA : TJPF_RGBA;
  if (tjDecompress2(tj.h, d, static_cast<unsigned long>(n), out->rgba.data(), int(out->width), 0,
                    int(out->height), pf, flags) != 0) {
    out->rgba.clear();
    return VW_E_UNREADABLE;
  }
  if (cmyk) {
    // Stored inverted, as the common writers store it: a value is the
    // share of white left by the ink.
    const int red = red_at(order);
    for (size_t i = 0; i < out->rgba.size(); i += 4) {
      uint8_t* p = &out->rgba[i];
      const unsigned k = p[3];
      const uint8_t r = uint8_t((p[0] * k + 127) / 255), b = uint8_t((p[2] * k + 127) / 255);
      p[red] = r;
      p[1] = uint8_t((p[1] * k + 127) / 255);
      p[2 - red] = b;
      p[3] = 255;
    }
  }
  return VW_OK;
}

// ---- GIF ----
struct GifInput {
  const uint8_t* data;
  size_t size;
  size_t at;
};

int gif_read(GifFileType* f, GifByteType* buffer, int count) {
  auto* in = static_cast<GifInput*>(f->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(size_t(count), in->size - in->at);
  std::memcpy(buffer, in->data + in->at, n);
  in->at += n;
  return int(n);
}

struct Gif {
  GifFileType* f = nullptr;
  ~Gif() {
    int e = 0;
    if (f) DGifCloseFile(f, &e);
  }
};

int gif_header(GifFileType* f, VwImage* out) {
  if (f->SWidth <= 0 || f->SHeight <= 0 || !within_limits(uint32_t(f->SWidth), uint32_t(f->SHeight)))
    return VW_E_UNREADABLE;
  out->width = uint32_t(f->SWidth);
  out->height = uint32_t(f->SHeight);
  out->depth = 8;
  return VW_OK;
}

int gif_decode(const uint8_t* d, size_t n, VwImage* out, bool header_only,
               VwPixelOrder order = VW_ORDER_RGBA) {
  GifInput in{d, n, 0};
  int error = 0;
  Gif gif;
  gif.f = DGifOpen(&in, gif_read, &error);
  if (!gif.f) return VW_E_UNREADABLE;
  GifFileType* f = gif.f;
  if (int e = gif_header(f, out)) return e;
  if (header_only) return VW_OK;
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(f, &type) != GIF_OK) return VW_E_UNREADABLE;
    if (type == TERMINATE_RECORD_TYPE) return VW_E_UNREADABLE;  // no picture
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(f, &code, &ext) != GIF_OK) return VW_E_UNREADABLE;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(f, &ext) != GIF_OK) return VW_E_UNREADABLE;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return VW_E_UNREADABLE;
    if (DGifGetImageDesc(f) != GIF_OK) return VW_E_UNREADABLE;
    const GifImageDesc& desc = f->Image;
    // A frame must lie inside its screen: the screen's size is what the
    // buffer was checked against.
    if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0 ||
        int64_t(desc.Left) + desc.Width > f->SWidth || int64_t(desc.Top) + desc.Height > f->SHeight)
      return VW_E_UNREADABLE;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : f->SColorMap;
    if (!map || !map->Colors) return VW_E_UNREADABLE;
    // A frame over the whole screen writes every pixel; a smaller one
    // leaves the rest clear.
    const bool whole = desc.Width == f->SWidth && desc.Height == f->SHeight;
    if (!make_pixels(out, !whole)) return VW_E_NOMEMORY;
    std::vector<GifPixelType> line(size_t(desc.Width));
    // Interlaced frames come in four passes over the rows.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    // Each index's four bytes; a clear one and one past the colours are
    // left clear (each row is written once, over zeros).
    const int red = red_at(order);
    uint8_t colours[256][4] = {};
    for (int index = 0; index < 256 && index < map->ColorCount; ++index) {
      if (index == transparent) continue;
      colours[index][red] = map->Colors[index].Red;
      colours[index][1] = map->Colors[index].Green;
      colours[index][2 - red] = map->Colors[index].Blue;
      colours[index][3] = 255;
    }
    // The highest index met: one past the colours leaves a clear pixel.
    unsigned highest = 0;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kStart[pass] : 0;
      const int step = desc.Interlace ? kStep[pass] : 1;
      for (int y = start; y < desc.Height; y += step) {
        if (DGifGetLine(f, line.data(), desc.Width) != GIF_OK) {
          out->rgba.clear();
          return VW_E_UNREADABLE;
        }
        uint8_t* row = &out->rgba[(size_t(desc.Top + y) * out->width + size_t(desc.Left)) * 4];
        for (int x = 0; x < desc.Width; ++x) std::memcpy(row + size_t(x) * 4, colours[line[size_t(x)]], 4);
        if (map->ColorCount < 256)
          for (const GifPixelType index : line) highest = std::max<unsigned>(highest, index);
      }
    }
    out->has_alpha = transparent >= 0 || !whole || int(highest) >= map->ColorCount;
    out->depth = uint16_t(map->BitsPerPixel);
    return VW_OK;
  }
}

}  // namespace

int vw_image_header(uint16_t format, const uint8_t* data, size_t size, VwImage* out) {
  *out = VwImage{};
  if (!data) return VW_E_UNREADABLE;
  int e = VW_E_UNREADABLE;
  switch (format) {
    case VW_FMT_PNG:
      e = png_header(data, size, out);
      break;
    case VW_FMT_JPEG: {
      Tj tj;
      int cs = 0;
      e = jpeg_header(tj, data, size, out, &cs);
      break;
    }
    case VW_FMT_GIF:
      e = gif_decode(data, size, out, true);
      break;
    case VW_FMT_BMP:
    case VW_FMT_DIB:
    case VW_FMT_BITMAP:
      e = vw_dib_header(format, data, size, out);
      break;
    case VW_FMT_WMF:
      e = vw_wmf_header(data, size, out);
      break;
    default:
      break;
  }
  if (e) *out = VwImage{};
  return e;
}

int vw_decode_image(uint16_t format, const uint8_t* data, size_t size, VwImage* out, VwPixelOrder order) {
  *out = VwImage{};
  if (!data) return VW_E_UNREADABLE;
  int e = VW_E_UNREADABLE;
  switch (format) {
    case VW_FMT_PNG:
      e = png_decode(data, size, out, order);
      break;
    case VW_FMT_JPEG:
      e = jpeg_decode(data, size, out, order);
      break;
    case VW_FMT_GIF:
      e = gif_decode(data, size, out, false, order);
      break;
    case VW_FMT_BMP:
    case VW_FMT_DIB:
    case VW_FMT_BITMAP:
      e = vw_dib_decode(format, data, size, out);
      if (e == VW_OK && order == VW_ORDER_BGRA) swap_red_and_blue(out);
      break;
    case VW_FMT_WMF:
      e = vw_wmf_decode(data, size, out);
      if (e == VW_OK && order == VW_ORDER_BGRA) swap_red_and_blue(out);
      break;
    default:
      break;
  }
  if (e) *out = VwImage{};
  return e;
}
