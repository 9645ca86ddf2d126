// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <cmath>
#include <new>

#include "store/ndhooks.h"

int curs_init() {
  nd_file_hooks().cursors_load = curs_load_file;
  return 1;
}
void curs_shutdown() {}
int button_init() {
  nd_file_hooks().buttons_new = button_file_new;
  nd_file_hooks().buttons_load = button_load_file;
  return 1;
}
void button_shutdown() {}
int fm_init() {
  return 1;
}
void fm_shutdown() {}
int qniml_init() {
  return 1;
}
void qniml_set_context(void* host_object) {
  (void)host_object;
}
void qniml_shutdown() {}

void button_file_new(int /*file*/) {}
void curs_load_file(int /*file*/) {}
void button_load_file(int /*file*/) {}
int fx_pace(uint32_t /*start*/, uint32_t /*duration*/, int /*count*/, int /*step*/) {
  return 1;
}

int fx_play_transition(win::HDC destination, win::HDC source, const win::RECT* changed,
                       const win::RECT* /*area*/, int32_t /*number*/, uint32_t /*icon*/, int16_t /*tag*/) {
  if (destination && source && changed && changed->right > changed->left && changed->bottom > changed->top)
    win::BitBlt(destination, changed->left, changed->top, changed->right - changed->left,
                changed->bottom - changed->top, source, changed->left, changed->top, win::SRCCOPY);
  return 1;
}

bool curve_stored_point_at(const uint8_t* points, uint32_t length, int32_t fraction, int32_t* x, int32_t* y) {
  constexpr uint32_t kPoint = 32;
  const uint32_t n = points ? length / kPoint : 0;
  if (n == 0) return false;
  auto px = [&](uint32_t i) {
    return static_cast<int16_t>(points[i * kPoint] | (points[i * kPoint + 1] << 8));
  };
  auto py = [&](uint32_t i) {
    return static_cast<int16_t>(points[i * kPoint + 2] | (points[i * kPoint + 3] << 8));
  };
  double total = 0;
  for (uint32_t i = 1; i < n; ++i) total += std::hypot(px(i) - px(i - 1), py(i) - py(i - 1));
  if (fraction < 0) fraction = 0;
  if (fraction > 0x10000) fraction = 0x10000;
  double want = total * fraction / 65536.0;
  for (uint32_t i = 1; i < n; ++i) {
    const double seg = std::hypot(px(i) - px(i - 1), py(i) - py(i - 1));
    if (want <= seg && seg > 0) {
      const double t = want / seg;
      *x = static_cast<int32_t>(std::lround(px(i - 1) + (px(i) - px(i - 1)) * t));
      *y = static_cast<int32_t>(std::lround(py(i - 1) + (py(i) - py(i - 1)) * t));
      return true;
    }
    want -= seg;
  }
  *x = px(n - 1);
  *y = py(n - 1);
  return true;
}

int curs_carry_to_file(int /*source*/, int cursor, int /*target*/) {
  return cursor;
}
