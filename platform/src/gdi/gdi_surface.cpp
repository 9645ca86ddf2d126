// Surfaces and pixel formats, the configurable display and its system
// palette, and nearest-colour matching.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi/gdi_internal.h"
#include "user/user_internal.h"

namespace win::gdi {

namespace {

// The 20 colours an 8-bit display keeps for itself: 10 at the start of the
// system palette and 10 at the end.
const uint32_t kStatic[20] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// A 4-bit display's fixed colours.
const uint32_t kVga[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// Serves as the table of 1-bit surfaces and as the fallback in Surface::table() when a surface has
// no colours of its own.
const std::vector<uint32_t> kMono = {0x000000, 0xFFFFFF};

bool g_display_read = false;

}  // namespace

// Entry 0 is black and entry 255 is white in every mode (246 + 9 = 255, kStatic[19]). The other 18
// fixed colours are filled in only under SYSPAL_STATIC. Entries left at used == 0 are skipped by
// Surface::from_rgb, so their zero value is never matched as a black.
void init_syspal(Display& d) {
  d.syspal.assign(256, 0);
  d.used.assign(256, 0);
  bool all = d.syspal_use == SYSPAL_STATIC;
  for (int i = 0; i < 10; ++i) {
    if (all || i == 0) {
      d.syspal[static_cast<size_t>(i)] = kStatic[i];
      d.used[static_cast<size_t>(i)] = 1;
    }
    if (all || i == 9) {
      d.syspal[static_cast<size_t>(246 + i)] = kStatic[10 + i];
      d.used[static_cast<size_t>(246 + i)] = 1;
    }
  }
  d.generation++;
}

namespace {

// Copies the top bits into the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// where a plain shift would stop at 248.
uint32_t expand5(uint32_t v) {
  return (v << 3) | (v >> 2);
}
uint32_t expand6(uint32_t v) {
  return (v << 2) | (v >> 4);
}

}  // namespace

Display& display() {
  static Display d;
  // The environment is read on the first call only; a value that is not a listed depth, such as
  // 12, leaves the default in place.
  if (!g_display_read) {
    g_display_read = true;
    // Q5W_DEPTH chooses the emulated display's bits per pixel.
    if (const char* env = std::getenv("Q5W_DEPTH")) {
      int b = std::atoi(env);
      if (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32) d.bits = b;
    }
    init_syspal(d);
  }
  return d;
}

// Returns to the built-in defaults, not to Q5W_DEPTH, because display() has already consumed the
// variable. The palette must be refilled after the assignment, since from_rgb indexes all 256 used
// flags without a bounds check.
void reset_display() {
  Display& d = display();
  d = Display{};
  init_syspal(d);
}

// Takes the smallest squared distance over red, green and blue. On a tie the lowest index wins,
// and an empty table gives 0.
int nearest_index(const uint32_t* table, int n, uint32_t rgb) {
  int best = 0;
  long best_d = -1;
  int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
      b = static_cast<int>(rgb & 0xFF);
  for (int i = 0; i < n; ++i) {
    uint32_t c = table[i];
    long dr = r - static_cast<int>((c >> 16) & 0xFF), dg = g - static_cast<int>((c >> 8) & 0xFF),
         db = b - static_cast<int>(c & 0xFF);
    long dist = dr * dr + dg * dg + db * db;
    if (best_d < 0 || dist < best_d) {
      best_d = dist;
      best = i;
      if (dist == 0) break;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// Surfaces

Surface::Surface() {
  const Display& d = display();
  bpp = d.bits;
  r565 = true;
  system_palette = d.bits == 8;
  if (d.bits == 4) colors.assign(kVga, kVga + 16);
  if (d.bits == 1) colors = kMono;
}

// Builds a surface of its own depth, with a private table even at 8 bits, where entries 10 to 245
// stay black.
Surface::Surface(int w, int h, int bits) {
  bpp = bits;
  if (bits == 1) colors = kMono;
  if (bits == 4) colors.assign(kVga, kVga + 16);
  if (bits == 8) {
    colors.assign(256, 0);
    for (int i = 0; i < 10; ++i) {
      colors[static_cast<size_t>(i)] = kStatic[i];
      colors[static_cast<size_t>(246 + i)] = kStatic[10 + i];
    }
  }
  // Must come last: resize() fills with white through from_rgb(), which needs bpp and the colour
  // table in place.
  resize(w, h);
}

// With system_palette set, stored indexes are read through the display's current palette, so a
// palette change recolours the surface without touching its pixels.
const std::vector<uint32_t>& Surface::table() const {
  return system_palette ? display().syspal : (colors.empty() ? kMono : colors);
}

uint32_t Surface::to_rgb(uint32_t v) const {
  switch (bpp) {
    case 24:
    case 32:
      return v & 0xFFFFFF;
    case 16:
      if (r565) return (expand5((v >> 11) & 31) << 16) | (expand6((v >> 5) & 63) << 8) | expand5(v & 31);
      return (expand5((v >> 10) & 31) << 16) | (expand5((v >> 5) & 31) << 8) | expand5(v & 31);
    default: {
      const std::vector<uint32_t>& t = table();
      // An index past the end of the table reads as black.
      return v < t.size() ? t[v] : 0;
    }
  }
}

uint32_t Surface::from_rgb(uint32_t rgb) const {
  rgb &= 0xFFFFFF;
  switch (bpp) {
    case 24:
    case 32:
      return rgb;
    case 16: {
      uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      // The low bits are dropped, so a round trip is not exact: 0x808080 is stored as 0x8410 and
      // to_rgb() gives back 0x848284.
      if (r565) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    }
    default: {
      const std::vector<uint32_t>& t = table();
      if (system_palette) {
        // Only entries in use count on the display.
        const Display& d = display();
        int best = 0;
        long best_d = -1;
        for (int i = 0; i < 256; ++i) {
          if (!d.used[static_cast<size_t>(i)]) continue;
          uint32_t c = t[static_cast<size_t>(i)];
          long dr = static_cast<long>((rgb >> 16) & 0xFF) - static_cast<long>((c >> 16) & 0xFF);
          long dg = static_cast<long>((rgb >> 8) & 0xFF) - static_cast<long>((c >> 8) & 0xFF);
          long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(c & 0xFF);
          long dist = dr * dr + dg * dg + db * db;
          if (best_d < 0 || dist < best_d) {
            best_d = dist;
            best = i;
            if (!dist) break;
          }
        }
        return static_cast<uint32_t>(best);
      }
      // Limits the search to what the depth can hold, so a 4-bit surface never gets an index above
      // 15 even from a longer table.
      int n = std::min(static_cast<int>(t.size()), 1 << bpp);
      return static_cast<uint32_t>(nearest_index(t.data(), n, rgb));
    }
  }
}

// At 24 and 32 bits this returns the surface's own buffer and leaves scratch alone; otherwise the
// result lives in scratch. Either way the pointer lasts only until that vector is resized or
// replaced.
const uint32_t* Surface::rgb_pixels(std::vector<uint32_t>* scratch) const {
  if (bpp == 32 || bpp == 24) return px.data();
  scratch->resize(px.size());
  if (indexed()) {
    const std::vector<uint32_t>& t = table();
    for (size_t i = 0; i < px.size(); ++i) (*scratch)[i] = px[i] < t.size() ? t[px[i]] : 0;
  } else {
    for (size_t i = 0; i < px.size(); ++i) (*scratch)[i] = to_rgb(px[i]);
  }
  return scratch->data();
}

void Surface::resize(int w, int h) {
  w = std::max(0, w);
  h = std::max(0, h);
  // The size of px is compared as well, so matching dimensions alone do not skip the allocation.
  if (w == width && h == height && px.size() == static_cast<size_t>(w) * static_cast<size_t>(h)) return;
  // New area starts white in the surface's own format: 0xFFFF at 16 bits in 5-6-5, index 1 with
  // the mono table.
  std::vector<uint32_t> next(static_cast<size_t>(w) * static_cast<size_t>(h), from_rgb(0xFFFFFF));
  // The top-left overlap survives. Source rows step by the old width and target rows by the new
  // one, so width and height may change only after the copy.
  int cw = std::min(w, width), ch = std::min(h, height);
  for (int y = 0; y < ch; ++y)
    std::copy_n(px.begin() + static_cast<long>(y) * width, cw, next.begin() + static_cast<long>(y) * w);
  px.swap(next);
  width = w;
  height = h;
  mark({0, 0, w, h});
}

void Surface::mark(const RECT& r) {
  if (rect_empty(r)) return;
  // dirty_rect counts only while dirty is set; otherwise its old value is replaced, not merged.
  dirty_rect = dirty ? rect_union(dirty_rect, r) : r;
  dirty = true;
}

}  // namespace win::gdi

namespace win::test {

bool set_display(int bits, int dpi) {
  // Both arguments are checked before anything changes, so a refused call leaves the display as it
  // was.
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (dpi < 48 || dpi > 480) return false;
  gdi::Display& d = gdi::display();
  d = gdi::Display{};
  d.bits = bits;
  d.dpi = dpi;
  gdi::init_syspal(d);
  // The user side keeps its own copy of depth and resolution, which has to match the one here.
  user::screen().bits = bits;
  user::screen().dpi = dpi;
  return true;
}

}  // namespace win::test
