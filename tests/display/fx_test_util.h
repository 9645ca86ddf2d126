// Fixtures of the transition tests: 32-bit surfaces whose every pixel
// encodes its own position (image B) or a second image of the same places
// (image A), the geometry of each built-in transition computed here from
// the rules of the transitions (not by the player), and an observer that
// looks at the pixels every time a transition waits for its next copy.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display/fx.h"
#include "expr/sfmath.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_hooks.h"
#include "win/user_testing.h"

namespace fx_test {

// B: the position in the low 21 bits; A: the same with the top bits set.
inline uint32_t image_b(int x, int y) {
  return (static_cast<uint32_t>(y) << 11 | static_cast<uint32_t>(x)) & 0x1FFFFF;
}
inline uint32_t image_a(int x, int y) {
  return image_b(x, y) | 0xE00000;
}

// A 32-bit surface in a memory context: a top-down DIB section whose bits
// are read directly, or (for big surfaces, where a section's copying on
// every blit would cost too much) a device bitmap read back by snapshot().
struct Surface {
  win::HDC dc{};
  win::HBITMAP bm{};
  win::HGDIOBJ old{};
  uint32_t* bits = nullptr;
  std::vector<uint32_t> copy;
  int w = 0, h = 0;
  Surface(int width, int height, bool b, bool section = true) : w(width), h(height) {
    dc = win::CreateCompatibleDC(win::HDC());
    if (section) {
      win::BITMAPINFO info{};
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biBitCount = 32;
      void* p = nullptr;
      bm = win::CreateDIBSection(dc, &info, 0, &p, win::HANDLE(), 0);
      bits = static_cast<uint32_t*>(p);
      old = win::SelectObject(dc, bm);
      fill(b);
    } else {
      copy.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) copy[static_cast<size_t>(y) * w + x] = b ? image_b(x, y) : image_a(x, y);
      bm = win::CreateBitmap(w, h, 1, 32, copy.data());
      old = win::SelectObject(dc, bm);
    }
  }
  ~Surface() {
    win::SelectObject(dc, old);
    win::DeleteDC(dc);
    win::DeleteObject(bm);
  }
  void fill(bool b) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bits[y * w + x] = b ? image_b(x, y) : image_a(x, y);
  }
  void snapshot() {
    if (!bits) win::GetBitmapBits(bm, static_cast<win::LONG>(copy.size() * 4), copy.data());
  }
  uint32_t at(int x, int y) const {
    return (bits ? bits[y * w + x] : copy[static_cast<size_t>(y) * w + x]) & 0xFFFFFF;
  }
};

// A set of pixels of a w x h surface.
struct Mask {
  int w = 0, h = 0;
  std::vector<uint8_t> on;
  Mask(int width, int height) : w(width), h(height), on(static_cast<size_t>(width) * height) {}
  void add(const win::RECT& r, const win::RECT* hole = nullptr) {
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, h); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, w); ++x) {
        if (hole && x >= hole->left && x < hole->right && y >= hole->top && y < hole->bottom) continue;
        on[static_cast<size_t>(y) * w + x] = 1;
      }
  }
  void set(int x, int y) { on[static_cast<size_t>(y) * w + x] = 1; }
  bool full_over(const win::RECT& r) const {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (!on[static_cast<size_t>(y) * w + x]) return false;
    return true;
  }
};

// One copy the geometry gives: what it shows and when it is due (ms after
// the start; -1 for a copy that needs no waiting before the first step, a
// huge value for one made after the last step).
struct Copy {
  uint64_t due;
  std::vector<std::pair<win::RECT, win::RECT>> shapes;  // (rectangle, hole)
  std::vector<std::pair<int, int>> pixels;
};

constexpr uint64_t kAfterAll = ~0ull;

inline win::RECT rc(int l, int t, int r, int b) {
  return win::RECT{l, t, r, b};
}

inline int band_of(int side, int chunk) {
  return std::max((side + chunk / 2) / chunk, 1);
}

// The grid cell (i, j) of c x r over the area.
inline win::RECT cell_rect(const win::RECT& a, int i, int j, int c, int r) {
  const int64_t w = a.right - a.left, h = a.bottom - a.top;
  return rc(a.left + static_cast<int>(i * w / c), a.top + static_cast<int>(j * h / r),
            a.left + static_cast<int>((i + 1) * w / c), a.top + static_cast<int>((j + 1) * h / r));
}

// The copies of built-in `number` over area a with the chunk and duration;
// `fade_start` is the shift register's first value (Fade In and Mosaic).
inline std::vector<Copy> model(int number, const win::RECT& a, int chunk, uint32_t d,
                               uint32_t fade_start = 0) {
  std::vector<Copy> out;
  const int W = a.right - a.left, H = a.bottom - a.top;
  if (W <= 0 || H <= 0) return out;
  auto step_due = [d](int k, int n) {
    return static_cast<uint64_t>(k) * d / static_cast<uint64_t>(n ? n : 1);
  };
  auto rect_copy = [](uint64_t due, win::RECT r) {
    Copy c{due, {}, {}};
    c.shapes.push_back({r, rc(0, 0, 0, 0)});
    return c;
  };
  auto ring_copy = [](uint64_t due, win::RECT r, int g) {
    Copy c{due, {}, {}};
    c.shapes.push_back({r, rc(r.left + g, r.top + g, r.right - g, r.bottom - g)});
    return c;
  };
  switch (number) {
    case FX_BUILD_UP:
    case FX_BUILD_DOWN:
    case FX_BUILD_RIGHT:
    case FX_BUILD_LEFT: {
      const bool cols = number == FX_BUILD_RIGHT || number == FX_BUILD_LEFT;
      const int side = cols ? W : H, b = band_of(side, chunk), n = (side + b - 1) / b;
      for (int k = 1; k <= n; ++k) {
        int lo = (k - 1) * b, hi = std::min(k * b, side);
        if (number == FX_BUILD_UP || number == FX_BUILD_LEFT) {
          const int t = side - hi;
          hi = side - lo;
          lo = t;
        }
        out.push_back(rect_copy(step_due(k, n), cols ? rc(a.left + lo, a.top, a.left + hi, a.bottom)
                                                     : rc(a.left, a.top + lo, a.right, a.top + hi)));
      }
      break;
    }
    case FX_IRIS_IN: {
      const int s = std::min(W, H), g = band_of(s, chunk), n = (s + g / 2) / (2 * g);
      win::RECT r = a;
      for (int k = 1; r.right > r.left && r.bottom > r.top; ++k) {
        out.push_back(ring_copy(step_due(k, n), r, g));
        r = rc(r.left + g, r.top + g, r.right - g, r.bottom - g);
      }
      break;
    }
    case FX_IRIS_OUT: {
      const int s = std::min(W, H), g = band_of(s, chunk), n = s / (2 * g) + 1, in = (s - g) / 2;
      win::RECT r = rc(a.left + in, a.top + in, a.right - in, a.bottom - in);
      for (int k = 1;; ++k) {
        out.push_back(ring_copy(step_due(k, n), r, g));
        if (r.left <= a.left && r.top <= a.top && r.right >= a.right && r.bottom >= a.bottom) break;
        r = rc(std::max<int>(r.left - g, a.left), std::max<int>(r.top - g, a.top),
               std::min<int>(r.right + g, a.right), std::min<int>(r.bottom + g, a.bottom));
      }
      break;
    }
    case FX_VENETIAN:
    case FX_VERTICAL: {
      const bool cols = number == FX_VERTICAL;
      const int side = cols ? W : H, p = band_of(side, chunk);
      for (int k = 1; k <= p; ++k) {
        Copy c{step_due(k, p), {}, {}};
        for (int at = k - 1; at < side; at += p)
          c.shapes.push_back({cols ? rc(a.left + at, a.top, a.left + at + 1, a.bottom)
                                   : rc(a.left, a.top + at, a.right, a.top + at + 1),
                              rc(0, 0, 0, 0)});
        out.push_back(c);
      }
      break;
    }
    case FX_BARN_CLOSE: {
      const int b = band_of(W, chunk), n = (W + b / 2) / (2 * b);
      int l = a.left, r = a.right, k = 1;
      for (; l + b <= r - b; ++k, l += b, r -= b) {
        Copy c{step_due(k, n), {}, {}};
        c.shapes.push_back({rc(l, a.top, l + b, a.bottom), rc(0, 0, 0, 0)});
        c.shapes.push_back({rc(r - b, a.top, r, a.bottom), rc(0, 0, 0, 0)});
        out.push_back(c);
      }
      out.push_back(rect_copy(kAfterAll, rc(l, a.top, r, a.bottom)));
      break;
    }
    case FX_BARN_OPEN: {
      const int b = band_of(W, chunk), n = (W + b / 2) / (2 * b);
      out.push_back(rect_copy(0, rc(a.left + n * b, a.top, a.right - n * b, a.bottom)));
      for (int k = 1; k <= n; ++k) {
        Copy c{step_due(k, n), {}, {}};
        c.shapes.push_back(
            {rc(a.left + (n - k) * b, a.top, a.left + (n - k + 1) * b, a.bottom), rc(0, 0, 0, 0)});
        c.shapes.push_back(
            {rc(a.right - (n - k + 1) * b, a.top, a.right - (n - k) * b, a.bottom), rc(0, 0, 0, 0)});
        out.push_back(c);
      }
      break;
    }
    case FX_SPIRAL: {
      int c, r;
      if (W > H) {
        c = chunk;
        r = std::max(chunk * H / W, 1);
      } else {
        r = chunk;
        c = std::max(chunk * W / H, 1);
      }
      const uint64_t cells = static_cast<uint64_t>(c) * r;
      uint64_t k = 0;
      auto cell = [&](int i, int j) { out.push_back(rect_copy(d * k++ / cells, cell_rect(a, i, j, c, r))); };
      int l = 0, rr = c - 1, t = 0, b = r - 1, ll = 0, lt = 0;
      while (l <= rr && t <= b) {
        // top row, right column, bottom row back, left column up
        for (int i = l; i <= rr - 1; ++i) cell(i, t);
        for (int j = t; j <= b - 1; ++j) cell(rr, j);
        for (int i = rr; i >= l + 1; --i) cell(i, b);
        for (int j = b; j >= t + 1; --j) cell(l, j);
        ll = l;
        lt = t;
        ++l, --rr, ++t, --b;
      }
      cell(ll, lt);
      break;
    }
    case FX_FADE_IN:
    case FX_MOSAIC: {
      int m = 0;
      for (int v = chunk; v > 1; v /= 2) ++m;
      m = std::clamp(m, 2, 7);
      const int s = 1 << m;
      int c, r;
      if (W > H) {
        c = s;
        r = std::max(s * H / W, 1);
      } else {
        r = s;
        c = std::max(s * W / H, 1);
      }
      const uint32_t masks[] = {0, 0, 0xC, 0x30, 0xB8, 0x240, 0xCA0, 0x3500};
      const uint64_t cells = static_cast<uint64_t>(c) * r;
      uint64_t k = 0;
      uint32_t v = fade_start;
      do {
        const int col = static_cast<int>(v >> m), row = static_cast<int>(v & (s - 1));
        if (col < c && row < r) out.push_back(rect_copy(d * k++ / cells, cell_rect(a, col, row, c, r)));
        v = (v & 1) ? (v >> 1) ^ masks[m] : v >> 1;
      } while (v != fade_start);
      out.push_back(rect_copy(d * k / cells, cell_rect(a, 0, 0, c, r)));
      break;
    }
    case FX_PATTERN: {
      static const uint8_t rows[4][2] = {{0xAA, 0x00}, {0xAA, 0x55}, {0xFF, 0x55}, {0xFF, 0xFF}};
      for (int k = 1; k <= 4; ++k) {
        Copy c{step_due(k, 4), {}, {}};
        for (int y = a.top; y < a.bottom; ++y)
          for (int x = a.left; x < a.right; ++x)
            if (rows[k - 1][y & 1] & (0x80 >> (x & 7))) c.pixels.push_back({x, y});
        out.push_back(c);
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// The pixels of the copies due before `elapsed` (all with kAfterAll).
inline Mask cover_before(const std::vector<Copy>& copies, uint64_t elapsed, int w, int h, bool all = false) {
  Mask m(w, h);
  for (const Copy& c : copies) {
    if (!all && !(c.due < elapsed)) continue;
    for (const auto& s : c.shapes) m.add(s.first, &s.second);
    for (const auto& p : c.pixels) m.set(p.first, p.second);
  }
  return m;
}

// Where the pixels read differ from A outside the mask and B inside it; the
// first few places for the failure message.
inline int mismatches(const std::function<uint32_t(int, int)>& pixel, const Mask& m, std::string* where) {
  int bad = 0;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const uint32_t want = m.on[static_cast<size_t>(y) * m.w + x] ? image_b(x, y) : image_a(x, y);
      const uint32_t got = pixel(x, y);
      if (got == want) continue;
      if (++bad <= 3 && where) {
        char t[96];
        std::snprintf(t, sizeof t, " (%d,%d) %06X want %06X", x, y, got, want);
        *where += t;
      }
    }
  return bad;
}

// Calls `look` whenever a transition has waited and peeks at the queue: a
// posted message that nobody removes keeps every peek finding one.
class WaitObserver {
 public:
  explicit WaitObserver(std::function<void()> look) : look_(std::move(look)) {
    self() = this;
    hook_ = win::SetWindowsHookExA(win::WH_GETMESSAGE, proc, win::HINSTANCE(), win::GetCurrentThreadId());
    win::PostThreadMessageA(win::GetCurrentThreadId(), win::WM_USER + 77, 0, 0);
    win::GetQueueStatus(win::QS_ALLINPUT);  // the message is not news to a wait
  }
  ~WaitObserver() {
    win::UnhookWindowsHookEx(hook_);
    win::MSG m{};
    while (win::PeekMessageA(&m, win::HWND(), win::WM_USER + 77, win::WM_USER + 77, win::PM_REMOVE)) {
    }
    self() = nullptr;
  }
  int calls = 0;

 private:
  static WaitObserver*& self() {
    static WaitObserver* s = nullptr;
    return s;
  }
  static win::LRESULT proc(int code, win::WPARAM wp, win::LPARAM lp) {
    if (WaitObserver* s = self()) {
      ++s->calls;
      s->look_();
    }
    return win::CallNextHookEx(win::HHOOK(), code, wp, lp);
  }
  std::function<void()> look_;
  win::HHOOK hook_{};
};

inline const int kBuiltins[] = {FX_SPIRAL,    FX_BUILD_UP, FX_BUILD_DOWN, FX_BUILD_RIGHT, FX_BUILD_LEFT,
                                FX_IRIS_IN,   FX_IRIS_OUT, FX_VENETIAN,   FX_VERTICAL,    FX_BARN_CLOSE,
                                FX_BARN_OPEN, FX_FADE_IN,  FX_MOSAIC,     FX_PATTERN};

// Seeds the program's random numbers and gives the shift register's first
// value that a Fade In over a grid side of 2^m will draw from them.
inline uint32_t seed_fade(uint32_t seed, int m) {
  sf_random_seed(seed);
  const uint32_t s = 1u << m;
  const uint32_t first = 1 + static_cast<uint32_t>(sf_random_next()) % (s * s - 1);
  sf_random_seed(seed);
  return first;
}
inline int fade_m(int chunk) {
  int m = 0;
  for (int v = chunk; v > 1; v /= 2) ++m;
  return std::clamp(m, 2, 7);
}

}  // namespace fx_test
