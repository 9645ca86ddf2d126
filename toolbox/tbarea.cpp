// Moving and resizing a response's area with the pointer tool.
#include "toolbox/tbarea.h"

#include <algorithm>

#include "engine/exbutton.h"
#include "engine/xv.h"
#include "store/ndattr.h"

namespace {

// Lets a press, moves and a release drag a response's rectangle, whole or by its bottom-right
// corner. The press records the response, the point and the starting rectangle in one shared
// track; later calls for the same response work the new rectangle out from these, and the release
// clears the track. The rectangle is stored only when it has changed.
constexpr int kEdgeMin = -1000, kEdgeMax = 2000, kMinSize = 8;

struct Track {
  IconId response = 0;
  bool resizing = false;
  int32_t press_x = 0, press_y = 0;
  NdRect start{};
} g_track;

int32_t clamp_edge(int32_t v) {
  return std::clamp(v, kEdgeMin, kEdgeMax);
}

// Starts from the rectangle at the press, not the last one stored, so limits met on the way don't
// add up and the area comes back when the pointer does.
void follow(int32_t x, int32_t y) {
  const int32_t dx = x - g_track.press_x, dy = y - g_track.press_y;
  NdRect r = g_track.start;
  if (g_track.resizing) {
    // At the top of the range the minimum size pushes the area back.
    r.left = std::min(r.left, kEdgeMax - kMinSize);
    r.top = std::min(r.top, kEdgeMax - kMinSize);
    // An area from 100 to 150 with dx = -60 gets max(108, 90) = 108, so it can't turn inside out.
    r.right = std::max<int32_t>(r.left + kMinSize, r.right + dx);
    r.bottom = std::max<int32_t>(r.top + kMinSize, r.bottom + dy);
  } else {
    // Moved whole: the size stays even against the edges' range.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    r.left = std::clamp(r.left + dx, kEdgeMin, kEdgeMax - w);
    r.top = std::clamp(r.top + dy, kEdgeMin, kEdgeMax - h);
    r.right = r.left + w;
    r.bottom = r.top + h;
  }
  r.right = clamp_edge(r.right);
  r.bottom = clamp_edge(r.bottom);
  NdRect now{};
  nd_get_response_rect(g_track.response, &now);
  if (now.left != r.left || now.top != r.top || now.right != r.right || now.bottom != r.bottom) {
    nd_set_response_rect(g_track.response, &r);
    // The outline in the presentation follows the pointer.
    if (ex_engine_started()) ex_refresh_response_outline(g_track.response);
  }
}

}  // namespace

int tb_area_mouse_down(IconId response, int32_t x, int32_t y, int resizable) {
  g_track = Track{};
  NdRect r{};
  if (!response || !nd_get_response_rect(response, &r)) return 0;
  if (x < r.left || y < r.top || x > r.right || y > r.bottom) return 0;
  g_track.response = response;
  // Both coordinates must be in reach: with the corner at (200, 100), the handle begins at (194,
  // 94).
  g_track.resizing = resizable && x >= r.right - TB_AREA_HANDLE && y >= r.bottom - TB_AREA_HANDLE;
  g_track.press_x = x;
  g_track.press_y = y;
  g_track.start = r;
  return 1;
}

int tb_area_mouse_move(IconId response, int32_t x, int32_t y) {
  if (!g_track.response || g_track.response != response) return 0;
  follow(x, y);
  return 1;
}

int tb_area_mouse_up(IconId response, int32_t x, int32_t y) {
  if (!g_track.response || g_track.response != response) return 0;
  follow(x, y);
  g_track = Track{};
  return 1;
}

int tb_area_tracking() {
  return g_track.response != 0;
}

void tb_area_reset() {
  g_track = Track{};
}
