// Stored motion-path points, as a motion icon's tag 15 holds them: imported,
// walked, hit tested, measured and drawn on their stored geometry; then
// changed and computed again from their points; and swapped to the other
// byte order and back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/curve.h"
#include "frame/mem32_w.h"
#include "win/gdi.h"
#include "win/user_testing.h"

namespace {

// Runs every query on one path; the point that the hit test or the nearest-point search leaves in
// at, with the segment, feeds the fraction call, so their order matters.
void exercise(MotionPath* path, win::HDC dc, int x, int y) {
  // Both ends are included: nine positions, 0 to 0x10000.
  for (int32_t t = 0; t <= 0x10000; t += 0x2000) curve_point_at(path, t);
  int index = 0, segment = 1;
  win::POINT at{};
  curve_hit(path, x, y, &index, &at);
  curve_nearest_point(path, x, y, &segment, &at);
  curve_fraction_in_segment(path, at.x, at.y, segment);
  win::RECT b{};
  curve_bounds(path, &b);
  curve_draw_segments(dc, path);
  curve_draw_points(dc, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    win::test::reset_user();
    return true;
  }();
  (void)ready;
  // Four lead bytes, then at most 2048 bytes of points.
  if (size < 4 || size > 64 * 32 + 4) return 0;
  // Signed bytes times 4 give -512 to 508, so probes also fall far outside the 64 by 64 bitmap.
  const int x = static_cast<int8_t>(data[0]) * 4, y = static_cast<int8_t>(data[1]) * 4;
  const int flip = data[2];
  data += 4;
  size -= 4;
  win::HGLOBAL stored = mem_alloc(static_cast<uint32_t>(size), 0);
  if (!stored) return 0;
  if (size) std::memcpy(mem_lock(stored), data, size);
  mem_unlock(stored);
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  win::HBITMAP bm = win::CreateBitmap(64, 64, 1, 32, nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  MotionPath path{};
  if (curve_init(&path) && curve_import_points(&path, stored, static_cast<uint32_t>(size))) {
    exercise(&path, dc, x, y);
    // An empty path would make the modulo below divide by zero.
    if (path.count) {
      // Point numbers start at 1: flip 12 with 5 points toggles point 3.
      curve_set_curve_flag(&path, 1 + flip % path.count, !curve_get_curve_flag(&path, 1 + flip % path.count));
      curve_update(&path);
      exercise(&path, dc, x, y);
      uint32_t out = 0;
      win::HGLOBAL exported = curve_export_points(&path, &out);
      if (exported) {
        curve_swap_points(mem_lock(exported), out);
        // The second swap reads what the first wrote, still under the lock taken above.
        curve_swap_points(mem_deref(exported), out);
        mem_unlock(exported);
        mem_free(exported);
      }
    }
  }
  curve_free(&path);
  // GDI won't delete a bitmap while it is selected into a DC.
  win::SelectObject(dc, old);
  win::DeleteObject(bm);
  win::DeleteDC(dc);
  mem_free(stored);
  return 0;
}
