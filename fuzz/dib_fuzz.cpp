// Packed DIBs of any depth and compression through SetDIBits,
// StretchDIBits, SetDIBitsToDevice and the bitmap constructors. The
// harness gives the calls a buffer as long as the header says the bits
// are, as a caller of these calls must.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win/gdi.h"
#include "win/user_testing.h"

using namespace win;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    test::reset_user();
    return true;
  }();
  (void)ready;
  if (size < 4 + 12) return 0;
  UINT usage = data[0] & 1;
  int rop_pick = data[1];
  int cx = data[2] % 70, cy = data[3] % 70;
  data += 4;
  size -= 4;
  std::vector<uint8_t> packed(data, data + size);
  // Padded so that any colour table the header names is there to read.
  size_t given = packed.size();
  packed.resize(std::max<size_t>(given, 124 + 1024 + 16), 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
  int colors = dib_colors_size(h, usage, packed.size());
  if (colors < 0) {
    // A header the calls must refuse without reading any bits.
    HDC dc = CreateCompatibleDC(HDC());
    uint8_t none[4] = {};
    SetDIBitsToDevice(dc, 0, 0, 8, 8, 0, 0, 0, 8, none, reinterpret_cast<BITMAPINFO*>(packed.data()), usage);
    DeleteDC(dc);
    return 0;
  }
  packed.resize(std::max<size_t>(given, h->biSize + static_cast<size_t>(colors)));
  h = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
  size_t header = h->biSize + static_cast<size_t>(colors);
  if (header > packed.size()) return 0;
  bool rle = h->biSize >= 40 && (h->biCompression == BI_RLE8 || h->biCompression == BI_RLE4);
  size_t have = packed.size() - header;
  size_t need = rle ? have : dib_image_size(h);
  if (rle) h->biSizeImage = static_cast<DWORD>(have);
  if (need > (1u << 20)) return 0;
  // Bitmaps built from the header hold 32 bits a pixel and every call below
  // converts the whole DIB: a large one is legitimate but only slow (a
  // million pixels take a quarter of a second), so the harness keeps to a
  // quarter of a million pixels and goes on searching.
  int64_t w = h->biSize >= 40 ? h->biWidth : reinterpret_cast<const BITMAPCOREHEADER*>(h)->bcWidth;
  int64_t hh = h->biSize >= 40 ? h->biHeight : reinterpret_cast<const BITMAPCOREHEADER*>(h)->bcHeight;
  if (std::abs(w) * std::abs(hh) > (int64_t{1} << 18)) return 0;
  packed.resize(header + need, 0);
  h = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
  const uint8_t* bits = packed.data() + header;

  HDC screen = GetDC(HWND());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateBitmap(48, 40, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  static const DWORD rops[] = {SRCCOPY,  SRCPAINT,   SRCAND,   SRCINVERT,
                               0x990066, MERGEPAINT, 0xCA0749, NOTSRCCOPY};
  DWORD rop = rops[rop_pick % 8];
  SetDIBits(dc, bm, 0, 40, bits, info, usage);
  StretchDIBits(dc, -3, -2, cx, cy, 1, 1, cx / 2 + 1, cy / 2 + 1, bits, info, usage, rop);
  StretchDIBits(dc, 0, 0, 48, 40, 0, 0, 48, 40, bits, info, usage, SRCCOPY);
  SetDIBitsToDevice(dc, 2, 2, cx, cy, 0, 0, 0, 40, bits, info, usage);
  HBITMAP made = CreateDIBitmap(screen, h, CBM_INIT, bits, info, usage);
  if (made) DeleteObject(made);
  void* p = nullptr;
  HBITMAP sec = CreateDIBSection(dc, info, usage, &p, HANDLE(), 0);
  if (sec) {
    SelectObject(dc, sec);
    BitBlt(dc, 0, 0, 10, 10, dc, 3, 3, SRCCOPY);
    SelectObject(dc, bm);
    DeleteObject(sec);
  }
  HBITMAP packed_bm = bitmap_from_packed_dib(packed.data(), packed.size());
  if (packed_bm) DeleteObject(packed_bm);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  ReleaseDC(HWND(), screen);
  return 0;
}
