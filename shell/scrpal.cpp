// Screen colour depth and logical palette helpers.
#include "shell/scrpal.h"

#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "win/user.h"

namespace {
// Bytes of a LOGPALETTE before its entries: two 16-bit fields. Each entry takes 4 more, so 256
// entries need 1028 bytes.
constexpr uint32_t kLogPaletteHead = 4;
}  // namespace

int pal_screen_bits() {
  win::HDC dc = win::GetDC(win::HWND{});
  if (!dc) return 0;
  const int bits = win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES);
  win::ReleaseDC(win::HWND{}, dc);
  return bits;
}

int pal_entry_count(win::HPALETTE palette) {
  if (!palette) return 0;
  uint16_t count = 0;
  // For a palette GetObjectA writes just a 16-bit entry count, hence the type of count.
  if (!win::GetObjectA(palette, sizeof count, &count)) return 0;
  return count;
}

win::HGLOBAL pal_copy_entries(win::HPALETTE palette) {
  const int count = pal_entry_count(palette);
  if (count <= 0) return win::HGLOBAL{};
  win::HGLOBAL block = mem_alloc(kLogPaletteHead + 4u * static_cast<uint32_t>(count), MEM_MOVABLE_ZERO);
  if (!block) return win::HGLOBAL{};
  auto* lp = static_cast<win::LOGPALETTE*>(mem_lock(block));
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<win::WORD>(count);
  const win::UINT got = win::GetPaletteEntries(palette, 0, static_cast<win::UINT>(count), lp->palPalEntry);
  mem_unlock(block);
  // A short read would leave entries unfilled, so the whole block is given up.
  if (got != static_cast<win::UINT>(count)) {
    mem_free(block);
    return win::HGLOBAL{};
  }
  return block;
}

// The block from pal_copy_entries is only an intermediate: CreatePalette copies the entries, so it
// is freed whether or not that succeeds. The caller owns the new palette.
win::HPALETTE pal_duplicate(win::HPALETTE palette) {
  win::HGLOBAL block = pal_copy_entries(palette);
  if (!block) return win::HPALETTE{};
  win::HPALETTE copy = win::CreatePalette(static_cast<const win::LOGPALETTE*>(mem_lock(block)));
  mem_unlock(block);
  mem_free(block);
  return copy;
}

// A failure gives 0, the same value as a black entry, so callers cannot tell the two apart.
win::COLORREF pal_get_entry_rgb(win::HPALETTE palette, int index) {
  win::PALETTEENTRY e{};
  if (!palette || index < 0 || !win::GetPaletteEntries(palette, static_cast<win::UINT>(index), 1, &e))
    return 0;
  return win::RGB(e.peRed, e.peGreen, e.peBlue);
}

// Builds a temporary palette with the system entries in their own order, so the index found in it
// is also the system palette's index.
int pal_nearest_system_index(win::COLORREF colour) {
  win::HDC dc = win::GetDC(win::HWND{});
  if (!dc) return -1;
  int count = 0;
  if (win::GetDeviceCaps(dc, win::RASTERCAPS) & win::RC_PALETTE)
    count = win::GetDeviceCaps(dc, win::SIZEPALETTE);
  else if (win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES) == 4)
    count = 16;
  int answer = -1;
  if (count > 0) {
    std::vector<uint8_t> bytes(kLogPaletteHead + 4u * static_cast<uint32_t>(count));
    auto* lp = reinterpret_cast<win::LOGPALETTE*>(bytes.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<win::WORD>(count);
    const win::UINT got = win::GetSystemPaletteEntries(dc, 0, static_cast<win::UINT>(count), lp->palPalEntry);
    if (got == static_cast<win::UINT>(count)) {
      if (win::HPALETTE temp = win::CreatePalette(lp)) {
        // The top byte of a COLORREF can mark it as a palette index or a palette-relative colour;
        // clearing it makes the match go by red, green and blue.
        answer = static_cast<int>(win::GetNearestPaletteIndex(temp, colour & 0x00FFFFFFu));
        win::DeleteObject(temp);
      }
    }
  }
  win::ReleaseDC(win::HWND{}, dc);
  return answer;
}
