// The clipboard's formats as bytes: handle formats (bitmaps, palettes,
// metafile pictures) written out for other running copies and made again
// from what they wrote, and the formats the clipboard makes from others
// (a DIB from a bitmap and back, Unicode text from text and back).
#include <cstring>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/clipboard.h"
#include "win/gdi.h"

namespace win::user {

namespace {

// Turns handles into flat bytes and back, so that content can pass through a file or be converted
// in memory. clip_handle_to_bytes and clip_handle_from_bytes are a pair and must agree on each
// layout, while clip_free_handle releases what the second one made. clip_synthesis_source names
// the format another can be made from, and clip_convert then does the work on bytes alone. Text
// conversions go through UTF-8 between cp1252 and UTF-16.
constexpr size_t kMaxPixels = 16u << 20;

// Writes the low byte first whatever the machine's own order; get32 reads it back the same way.
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A bitmap as a packed 32-bit DIB, bottom-up.
bool bitmap_bytes(HBITMAP bm, std::vector<uint8_t>* out) {
  BITMAP info{};
  if (!GetObjectA(bm, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
  // Caps the buffer allocated below at 64 MiB, with 4 bytes a pixel. A 4096 by 4096 bitmap is
  // exactly 16777216 pixels and still passes.
  if (static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight) > kMaxPixels) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = info.bmWidth;
  bi.bmiHeader.biHeight = info.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  // At 32 bits there is no colour table and rows need no padding, so the bits directly follow the
  // header and take width * height * 4 bytes.
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> bits(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight) * 4);
  HDC dc = GetDC(HWND());
  int lines = GetDIBits(dc, bm, 0, static_cast<UINT>(info.bmHeight), bits.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(HWND(), dc);
  if (lines != info.bmHeight) return false;
  const uint8_t* h = reinterpret_cast<const uint8_t*>(&bi.bmiHeader);
  out->assign(h, h + sizeof(BITMAPINFOHEADER));
  out->insert(out->end(), bits.begin(), bits.end());
  return true;
}

bool palette_bytes(HPALETTE pal, std::vector<uint8_t>* out) {
  // With no buffer given, the call returns only the number of entries.
  UINT n = GetPaletteEntries(pal, 0, 0, nullptr);
  if (n == 0 || n > 256) return false;
  std::vector<PALETTEENTRY> entries(n);
  if (GetPaletteEntries(pal, 0, n, entries.data()) != n) return false;
  out->clear();
  // The bytes follow LOGPALETTE: version, count, then entries, with the low byte first. For 256
  // entries they start 00 03 00 01 and come to 4 + 256 * 4 = 1028 bytes.
  out->push_back(0x00);
  out->push_back(0x03);  // version 0x300
  out->push_back(static_cast<uint8_t>(n & 0xFF));
  out->push_back(static_cast<uint8_t>(n >> 8));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(entries.data());
  out->insert(out->end(), p, p + n * sizeof(PALETTEENTRY));
  return true;
}

// {i32 mm, i32 xExt, i32 yExt, metafile bytes}.
bool picture_bytes(HGLOBAL block, std::vector<uint8_t>* out) {
  if (GlobalSize(block) < sizeof(METAFILEPICT)) return false;
  auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(block));
  if (!pict) return false;
  // The structure is copied so the block can be unlocked at once; the metafile itself is reached
  // through its handle.
  METAFILEPICT copy = *pict;
  GlobalUnlock(block);
  UINT n = GetMetaFileBitsEx(copy.hMF, 0, nullptr);
  if (n == 0) return false;
  out->clear();
  put32(out, static_cast<uint32_t>(copy.mm));
  put32(out, static_cast<uint32_t>(copy.xExt));
  put32(out, static_cast<uint32_t>(copy.yExt));
  size_t at = out->size();
  out->resize(at + n);
  return GetMetaFileBitsEx(copy.hMF, n, out->data() + at) == n;
}

// Makes a movable block holding the bytes, or returns a null handle if it can't be allocated. The
// caller owns the result.
HGLOBAL block_of(const std::vector<uint8_t>& data) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, data.size());
  if (!h) return HGLOBAL();
  if (!data.empty()) {
    std::memcpy(GlobalLock(h), data.data(), data.size());
    GlobalUnlock(h);
  }
  return h;
}

// Takes n in bytes, low byte first, and stops at a zero unit or at the end; an odd last byte is
// ignored.
std::string utf16_to_utf8(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t c = p[i] | (p[i + 1] << 8);
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
      uint32_t low = p[i + 2] | (p[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
        // the extra step of i skips the second unit.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<uint8_t> utf8_to_utf16(const std::string& s) {
  std::vector<uint8_t> out;
  auto unit = [&](uint32_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c = b;
    size_t more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // Keeps the payload bits of the lead byte, and each following byte adds six. For E2 82 AC,
    // more is 2 and c goes 0x2, 0x82, 0x20AC.
    if (b >= 0x80) c = b & (0x3F >> more);
    for (size_t k = 1; k <= more && i + k < s.size(); ++k)
      c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += more + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  // The terminator is part of the result, so empty text still gives two bytes.
  unit(0);
  return out;
}

}  // namespace

// The other clipboard code branches on this to choose between these byte forms and plain blocks. A
// format added here also needs its case in clip_handle_to_bytes, clip_handle_from_bytes and
// clip_free_handle.
bool clip_handle_format_shared(UINT f) {
  return f == CF_BITMAP || f == CF_PALETTE || f == CF_METAFILEPICT;
}

bool clip_handle_to_bytes(UINT format, uint32_t handle, std::vector<uint8_t>* out) {
  if (!handle) return false;
  switch (format) {
    case CF_BITMAP:
      return bitmap_bytes(HBITMAP(handle), out);
    case CF_PALETTE:
      return palette_bytes(HPALETTE(handle), out);
    case CF_METAFILEPICT:
      return picture_bytes(HGLOBAL(handle), out);
    default:
      return false;
  }
}

// Makes a new handle that the caller must release with clip_free_handle, or returns 0 if the data
// doesn't fit the format. The bytes can come from another copy's file, so sizes are checked before
// fields are read.
uint32_t clip_handle_from_bytes(UINT format, const std::vector<uint8_t>& data) {
  switch (format) {
    case CF_BITMAP:
      return bitmap_from_packed_dib(data.data(), data.size()).v;
    case CF_PALETTE: {
      if (data.size() < 4) return 0;
      size_t n = data[2] | (data[3] << 8);
      // The count inside the data must account for its exact size, or CreatePalette would read
      // past the end.
      if (n == 0 || n > 256 || data.size() != 4 + n * sizeof(PALETTEENTRY)) return 0;
      std::vector<uint8_t> copy = data;  // aligned for the structure
      return CreatePalette(reinterpret_cast<const LOGPALETTE*>(copy.data())).v;
    }
    case CF_METAFILEPICT: {
      // 12 is the size of the three numbers picture_bytes writes ahead of the metafile.
      if (data.size() < 12 + sizeof(METAHEADER)) return 0;
      HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(data.size() - 12), data.data() + 12);
      if (!mf) return 0;
      METAFILEPICT pict;
      pict.mm = static_cast<LONG>(get32(data.data()));
      pict.xExt = static_cast<LONG>(get32(data.data() + 4));
      pict.yExt = static_cast<LONG>(get32(data.data() + 8));
      pict.hMF = mf;
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
      if (!h) {
        // Nothing refers to the metafile yet, so it has to be deleted here. Once the block exists,
        // it carries the handle and clip_free_handle releases both.
        DeleteMetaFile(mf);
        return 0;
      }
      std::memcpy(GlobalLock(h), &pict, sizeof pict);
      GlobalUnlock(h);
      return h.v;
    }
    default:
      return block_of(data).v;
  }
}

void clip_free_handle(UINT format, uint32_t h) {
  if (!h) return;
  if (format == CF_BITMAP || format == CF_PALETTE) {
    DeleteObject(HGDIOBJ(h));
    return;
  }
  if (format == CF_METAFILEPICT) {
    if (auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(HGLOBAL(h)))) {
      // The metafile's handle must be read before the block that holds it is unlocked and freed.
      HMETAFILE mf = pict->hMF;
      GlobalUnlock(HGLOBAL(h));
      DeleteMetaFile(mf);
    }
  }
  GlobalFree(HGLOBAL(h));
}

// Returns the format to convert from, or 0 if the wanted one is already in the list or can't be
// made. Callers take 0 as "not synthesized", so a format that was really put there always wins
// over a conversion.
UINT clip_synthesis_source(UINT format, const std::vector<UINT>& have) {
  auto has = [&](UINT f) {
    for (UINT h : have)
      if (h == f) return true;
    return false;
  };
  if (has(format)) return 0;
  switch (format) {
    case CF_DIB:
      return has(CF_BITMAP) ? CF_BITMAP : 0;
    case CF_BITMAP:
      return has(CF_DIB) ? CF_DIB : 0;
    case CF_UNICODETEXT:
      return has(CF_TEXT) ? CF_TEXT : 0;
    case CF_TEXT:
      return has(CF_UNICODETEXT) ? CF_UNICODETEXT : 0;
    default:
      return 0;
  }
}

bool clip_convert(UINT from, const std::vector<uint8_t>& in, UINT to, std::vector<uint8_t>* out) {
  if ((from == CF_BITMAP && to == CF_DIB) || (from == CF_DIB && to == CF_BITMAP)) {
    // Both are held as packed DIBs here; the bitmap is made when handed out.
    if (in.size() < sizeof(BITMAPINFOHEADER)) return false;
    *out = in;
    return true;
  }
  if (from == CF_TEXT && to == CF_UNICODETEXT) {
    // Text ends at the first NUL or, without one, at the end of the data. The cp1252 byte 80
    // becomes E2 82 AC in UTF-8 and then AC 20 00 00 with the terminator.
    size_t n = 0;
    while (n < in.size() && in[n]) ++n;
    *out = utf8_to_utf16(cp1252_to_utf8(std::string_view(reinterpret_cast<const char*>(in.data()), n)));
    return true;
  }
  if (from == CF_UNICODETEXT && to == CF_TEXT) {
    std::string text = utf8_to_cp1252(utf16_to_utf8(in.data(), in.size()));
    out->assign(text.begin(), text.end());
    // utf16_to_utf8 stops before the terminator, so it is added again for the text block.
    out->push_back(0);
    return true;
  }
  return false;
}

}  // namespace win::user
