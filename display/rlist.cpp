// Update lists: adding with merging, joining, copying, coalescing, bounds and
// splitting, over the shared pool of 18-byte entries.
#include "display/rlist.h"

#include <cstring>
#include <vector>

#include "frame/mem32_w.h"

namespace {

// Keeps lists of rectangles to redraw as chains of entries in one shared, movable memory block. A
// list is the 16-bit offset of its first entry, 0 meaning empty, and each entry holds the offset
// of the next. Adding reserves space at the end of the pool and gives it back if the rectangle
// merges into an existing entry. Functions lock the pool before they follow offsets, and growing
// it can move it, so offsets may be kept across an addition but pointers may not. The drawing
// functions work from a copied-out list of rectangles.
struct UpdatePool {
  win::HGLOBAL memory;
  uint8_t* data;
  uint32_t capacity;
  uint32_t used;
};
UpdatePool g_pool;

// Needs a locked pool and an offset already known to be good. The pointer lasts only until the
// next reservation, which may move the block.
UpdateEntry* entry(uint16_t offset) {
  return reinterpret_cast<UpdateEntry*>(g_pool.data + offset);
}

win::RECT rect_of(const UpdateEntry* e) {
  return win::RECT{e->left, e->top, e->right, e->bottom};
}

void set_rect(UpdateEntry* e, const win::RECT& r) {
  e->left = r.left;
  e->top = r.top;
  e->right = r.right;
  e->bottom = r.bottom;
}

void unite(UpdateEntry* e, const win::RECT& r) {
  if (r.left < e->left) e->left = r.left;
  if (r.top < e->top) e->top = r.top;
  if (r.right > e->right) e->right = r.right;
  if (r.bottom > e->bottom) e->bottom = r.bottom;
}

// Widening one side by the margin makes near neighbours count as overlapping, so rectangles with a
// gap smaller than the margin are merged.
win::RECT grown(const win::RECT& r) {
  return win::RECT{r.left - RL_MERGE_MARGIN, r.top - RL_MERGE_MARGIN, r.right + RL_MERGE_MARGIN,
                   r.bottom + RL_MERGE_MARGIN};
}

// Open overlap: touching edges do not count.
bool overlaps(const UpdateEntry* e, const win::RECT& g) {
  return e->right > g.left && e->left < g.right && e->top < g.bottom && e->bottom > g.top;
}

// Empty rectangles are skipped. The any flag marks whether into holds a real rectangle yet;
// without it the zero start value would pull the bounds towards 0, 0.
void unite_rect(win::RECT* into, const win::RECT& r, bool* any) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (!*any) {
    *into = r;
    *any = true;
    return;
  }
  if (r.left < into->left) into->left = r.left;
  if (r.top < into->top) into->top = r.top;
  if (r.right > into->right) into->right = r.right;
  if (r.bottom > into->bottom) into->bottom = r.bottom;
}

// A list offset that a freed or foreign pool cannot hold is treated as empty.
bool valid(uint16_t offset) {
  return offset != 0 && g_pool.data && offset + sizeof(UpdateEntry) <= g_pool.used;
}

}  // namespace

// Calling it again is harmless to the state: the lock is taken once and kept until the pool is
// resized or freed.
int rl_lock_pool() {
  if (!g_pool.memory) return 0;
  if (!g_pool.data) g_pool.data = static_cast<uint8_t*>(mem_lock(g_pool.memory));
  return g_pool.data != nullptr;
}

uint16_t rl_reserve(uint32_t count) {
  if (!g_pool.memory) {
    g_pool.memory = mem_alloc(RL_POOL_STEP, MEM_MOVABLE_ZERO);
    if (!g_pool.memory) return 0;
    g_pool.data = nullptr;
    g_pool.capacity = RL_POOL_STEP;
    g_pool.used = 2;  // no entry starts at offset 0
  }
  uint64_t new_used = g_pool.used + static_cast<uint64_t>(sizeof(UpdateEntry)) * count;
  // Offsets are 16-bit, so the pool has to end below 65536: with 18-byte entries after the first 2
  // bytes, 3640 of them end at 65522 and one more would not fit. The 64-bit sum keeps a huge count
  // from wrapping round.
  if (new_used >= 65536) return 0;
  if (new_used > g_pool.capacity) {
    // Rounds the shortfall to whole steps, at least one; the mask needs RL_POOL_STEP to be a power
    // of two. Were the step 1024, a shortfall of 18 would grow the pool by 1024, and one of 1024
    // by 2048.
    uint32_t growth =
        ((static_cast<uint32_t>(new_used) - g_pool.capacity) & ~(RL_POOL_STEP - 1)) + RL_POOL_STEP;
    if (g_pool.capacity + growth >= RL_POOL_LIMIT) return 0;
    bool locked = g_pool.data != nullptr;
    // The block is unlocked for the resize because it may move. It is locked again even when the
    // resize fails, since the old entries are still in use.
    if (locked) {
      mem_unlock(g_pool.memory);
      g_pool.data = nullptr;
    }
    int ok = mem_set_size(g_pool.memory, g_pool.capacity + growth, MEM_ZEROINIT);
    if (ok) g_pool.capacity += growth;
    if (locked) g_pool.data = static_cast<uint8_t*>(mem_lock(g_pool.memory));
    if (!ok) return 0;
  }
  uint16_t first = static_cast<uint16_t>(g_pool.used);
  g_pool.used = static_cast<uint32_t>(new_used);
  return first;
}

// Works like a stack: it gives up the entry at offset and everything reserved after it, so it
// suits only the latest reservation.
void rl_release(uint16_t offset) {
  if (offset != 0 && offset < g_pool.used) g_pool.used = offset;
}

// Offsets of lists made before this no longer mean anything and must be dropped.
void rl_free_pool() {
  if (g_pool.memory) {
    if (g_pool.data) mem_unlock(g_pool.memory);
    mem_free(g_pool.memory);
  }
  g_pool = UpdatePool{};
}

UpdatePoolInfo rl_pool_info() {
  return UpdatePoolInfo{g_pool.memory != nullptr, g_pool.data != nullptr, g_pool.capacity, g_pool.used};
}

UpdateList rl_add_rect(UpdateList list, const win::RECT* r) {
  if (r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0) return list;
  // Reserves before any entry is looked at, because growing may move the pool and spoil pointers
  // taken earlier.
  uint16_t taken = rl_reserve(1);
  if (!taken || !rl_lock_pool()) return 0;
  if (!valid(list)) list = 0;
  uint16_t last = 0;
  if (list) {
    win::RECT g = grown(*r);
    for (uint16_t at = list; at; at = entry(at)->next) {
      UpdateEntry* e = entry(at);
      if (overlaps(e, g)) {
        // The rectangle joins the first entry it comes near, and the search ends there. The grown
        // entry may now overlap others; rl_coalesce settles that. The spare entry is the last in
        // the pool, so it can be released.
        unite(e, *r);
        rl_release(taken);
        return list;
      }
      last = at;
    }
  }
  UpdateEntry* e = entry(taken);
  set_rect(e, *r);
  e->next = 0;
  if (!list) return taken;
  entry(last)->next = taken;
  return list;
}

// Links without copying: the result starts with the second list and runs on into the first. The
// two must not share entries, or the chain would close into a loop.
UpdateList rl_join(UpdateList first, UpdateList second) {
  if (!first) return second;
  if (!second) return first;
  if (!rl_lock_pool()) return first;
  uint16_t at = second;
  while (entry(at)->next) at = entry(at)->next;
  entry(at)->next = first;
  return second;
}

int rl_count(UpdateList list) {
  if (!rl_lock_pool() || !valid(list)) return 0;
  int n = 0;
  for (uint16_t at = list; at; at = entry(at)->next) ++n;
  return n;
}

UpdateList rl_copy(UpdateList list) {
  int n = rl_count(list);
  if (n == 0) return 0;
  uint16_t first = rl_reserve(static_cast<uint32_t>(n));
  if (!first || !rl_lock_pool()) {
    // When the copy does not fit, a single rectangle around the whole list stands in for it: more
    // may be redrawn, but nothing is left out.
    win::RECT b;
    if (!rl_bounds(list, &b)) return 0;
    return rl_add_rect(0, &b);
  }
  uint16_t to = first;
  for (uint16_t at = list; at; at = entry(at)->next) {
    UpdateEntry* e = entry(to);
    set_rect(e, rect_of(entry(at)));
    // The copies lie side by side in the pool, so the next one is a fixed step ahead, whatever the
    // order of the originals.
    e->next = entry(at)->next ? static_cast<uint16_t>(to + sizeof(UpdateEntry)) : 0;
    to = static_cast<uint16_t>(to + sizeof(UpdateEntry));
  }
  return first;
}

UpdateList rl_coalesce(UpdateList list) {
  if (!rl_lock_pool() || !valid(list)) return list;
  bool merged = true;
  // An entry that grows may come to overlap one already passed, so the passes repeat until one
  // merges nothing. The first entry is never unlinked, so the list keeps its offset; merged
  // entries leave the chain but not the pool.
  while (merged) {
    merged = false;
    for (uint16_t at = list; at; at = entry(at)->next) {
      UpdateEntry* e = entry(at);
      win::RECT g = grown(rect_of(e));
      uint16_t prev = at;
      uint16_t f = e->next;
      while (f) {
        UpdateEntry* fe = entry(f);
        uint16_t following = fe->next;
        if (fe->left < g.right && fe->right > g.left && fe->bottom > g.top && fe->top < g.bottom) {
          unite(e, rect_of(fe));
          g = grown(rect_of(e));
          entry(prev)->next = following;
          merged = true;
        } else {
          prev = f;
        }
        f = following;
      }
    }
  }
  return list;
}

int rl_bounds(UpdateList list, win::RECT* out) {
  *out = win::RECT{0, 0, 0, 0};
  if (!rl_lock_pool() || !valid(list)) return 0;
  bool any = false;
  for (uint16_t at = list; at; at = entry(at)->next) unite_rect(out, rect_of(entry(at)), &any);
  return any ? 1 : 0;
}

int rl_intersect_bounds(UpdateList list, const win::RECT* r, win::RECT* out) {
  *out = win::RECT{0, 0, 0, 0};
  if (!rl_lock_pool() || !valid(list)) return 0;
  bool any = false;
  for (uint16_t at = list; at; at = entry(at)->next) {
    win::RECT e = rect_of(entry(at));
    // For an entry 0, 0, 50, 50 and r = 40, 40, 100, 100 the part is 40, 40, 50, 50. Without an
    // overlap the part comes out empty or inverted, and unite_rect skips it.
    win::RECT part{e.left > r->left ? e.left : r->left, e.top > r->top ? e.top : r->top,
                   e.right < r->right ? e.right : r->right, e.bottom < r->bottom ? e.bottom : r->bottom};
    unite_rect(out, part, &any);
  }
  return any ? 1 : 0;
}

// Returns the rest of the list, so a caller can step through it. The result is 0 both for an empty
// list, where out is left alone, and after the last rectangle.
UpdateList rl_first_rect(UpdateList list, win::RECT* out) {
  if (!rl_lock_pool() || !valid(list)) return 0;
  *out = rect_of(entry(list));
  return entry(list)->next;
}

void rl_split(UpdateList list, const win::RECT* r, UpdateList* inside, UpdateList* outside) {
  if (!rl_lock_pool() || !valid(list)) return;
  for (uint16_t at = list; at;) {
    // Adding may grow (and so move) the pool: read the entry before that.
    win::RECT e = rect_of(entry(at));
    uint16_t next = entry(at)->next;
    // Only entries wholly within r go to inside; one that crosses its edge goes to outside uncut.
    // Both outputs are added to, so they must hold a list or 0 on entry.
    bool within = e.left >= r->left && e.top >= r->top && e.right <= r->right && e.bottom <= r->bottom;
    if (within)
      *inside = rl_add_rect(*inside, &e);
    else
      *outside = rl_add_rect(*outside, &e);
    at = next;
  }
}

namespace {

// The rectangles of a list, copied out (drawing may not grow the pool, but
// the copy keeps the walk independent of it).
std::vector<win::RECT> rects_of(UpdateList list) {
  std::vector<win::RECT> out;
  if (!rl_lock_pool() || !valid(list)) return out;
  for (uint16_t at = list; at; at = entry(at)->next) out.push_back(rect_of(entry(at)));
  return out;
}

}  // namespace

int rl_clip_to_list(UpdateList list, const win::RECT* r, win::HDC dc) {
  win::POINT origin{};
  win::GetWindowOrgEx(dc, &origin);
  win::HRGN region{}, scratch{};
  for (win::RECT e : rects_of(list)) {
    if (r) {
      e = win::RECT{e.left > r->left ? e.left : r->left, e.top > r->top ? e.top : r->top,
                    e.right < r->right ? e.right : r->right, e.bottom < r->bottom ? e.bottom : r->bottom};
    }
    if (e.left >= e.right || e.top >= e.bottom) continue;
    // Clip regions are in device coordinates, so the window origin is taken off: with an origin of
    // 10, 20 a left edge of 30 becomes 20.
    e.left -= origin.x;
    e.right -= origin.x;
    e.top -= origin.y;
    e.bottom -= origin.y;
    if (!region) {
      region = win::CreateRectRgn(e.left, e.top, e.right, e.bottom);
      if (!region) return 0;
      continue;
    }
    if (!scratch) {
      scratch = win::CreateRectRgn(e.left, e.top, e.right, e.bottom);
      if (!scratch) break;
    } else {
      win::SetRectRgn(scratch, e.left, e.top, e.right, e.bottom);
    }
    win::CombineRgn(region, region, scratch, win::RGN_OR);
  }
  // With nothing left to show, the device context keeps its former clip and the caller gets 0.
  if (!region) return 0;
  // The device context takes a copy of the region, so both regions can be deleted here.
  win::SelectClipRgn(dc, region);
  win::DeleteObject(region);
  if (scratch) win::DeleteObject(scratch);
  return 1;
}

void rl_blit_rect(win::HDC dst, win::HDC src, const win::RECT* r) {
  win::BitBlt(dst, r->left, r->top, r->right - r->left, r->bottom - r->top, src, r->left, r->top,
              win::SRCCOPY);
}

void rl_blit(UpdateList list, win::HDC src, win::HDC dst) {
  // The same coordinates serve source and destination, so the two have to share one layout.
  for (const win::RECT& e : rects_of(list)) rl_blit_rect(dst, src, &e);
}

void rl_fill(UpdateList list, win::HDC dc, win::HBRUSH brush) {
  for (const win::RECT& e : rects_of(list)) win::FillRect(dc, &e, brush);
}

void rl_fill_color(UpdateList list, win::HDC dc, win::COLORREF color) {
  // Drops the caller's high byte and sets it to 2, the PALETTERGB form, which matches the colour
  // against the device context's palette.
  win::HBRUSH brush = win::CreateSolidBrush((color & 0xFFFFFF) | 0x02000000);
  if (!brush) return;
  rl_fill(list, dc, brush);
  win::DeleteObject(brush);
}
