// Window placements kept in icons' node data, reached through the hooks
// the map windows install at start-up.
#include <cstring>

#include "frame/wnd_w.h"

using namespace win;

// Fails for a zero icon, a missing hook or a block that isn't exactly 8 bytes. Stored {10, 20,
// 300, 200} under a toolbar 40 high gives 10,60,310,260.
bool wnd_read_placement(uint32_t icon, int16_t tag, RECT* out, int16_t* stored) {
  int16_t v[4] = {};
  if (!icon || !wnd_hooks().read_block || wnd_hooks().read_block(icon, tag, v, sizeof v) != sizeof v)
    return false;
  if (stored) std::memcpy(stored, v, sizeof v);
  const POINT p = wnd_point_from_work_area({v[0], v[1]}, 0);
  *out = RECT{p.x, p.y, p.x + v[2], p.y + v[3]};
  return true;
}

// Stores the position without the toolbar's height, so a later toolbar change moves the window
// along.
bool wnd_write_placement(uint32_t icon, int16_t tag, int x, int y, int width, int height) {
  const POINT p = wnd_point_to_work_area({x, y}, 0);
  const int16_t now[4] = {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), static_cast<int16_t>(width),
                          static_cast<int16_t>(height)};
  int16_t old[4] = {};
  const WndHooks& h = wnd_hooks();
  if (!h.read_block || !h.write_block) return false;
  // An absent or short block counts as different and is written.
  if (h.read_block(icon, tag, old, sizeof old) == sizeof old && std::memcmp(old, now, sizeof now) == 0)
    return false;
  return h.write_block(icon, tag, now, sizeof now) == 0;
}
