// Update lists: chains of rectangles to draw again, all in one shared pool
// addressed by 16-bit offsets, merged when they nearly meet, freed as a whole
// at the end of every screen update.
#pragma once

#include <cstdint>

#include "win/gdi.h"

// The offset of a list's first entry in the pool; 0 is the empty list.
using UpdateList = uint16_t;

// One pool entry: a rectangle and the offset of the next entry of its list.
#pragma pack(push, 1)
struct UpdateEntry {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  uint16_t next;
};
#pragma pack(pop)
static_assert(sizeof(UpdateEntry) == 18);

// Rectangles within this many pixels of an entry are merged into it.
constexpr int32_t RL_MERGE_MARGIN = 20;
// The pool's block grows in steps of this size and never reaches RL_POOL_LIMIT.
constexpr uint32_t RL_POOL_STEP = 256;
constexpr uint32_t RL_POOL_LIMIT = 65504;

UpdateList rl_add_rect(UpdateList list, const win::RECT* r);
UpdateList rl_join(UpdateList first, UpdateList second);
UpdateList rl_copy(UpdateList list);
int rl_count(UpdateList list);
UpdateList rl_coalesce(UpdateList list);
int rl_bounds(UpdateList list, win::RECT* out);
int rl_intersect_bounds(UpdateList list, const win::RECT* r, win::RECT* out);
UpdateList rl_first_rect(UpdateList list, win::RECT* out);
void rl_split(UpdateList list, const win::RECT* r, UpdateList* inside, UpdateList* outside);

// Drawing with a list. The clip region is made in device units: each
// rectangle is shifted by minus the context's window origin.
int rl_clip_to_list(UpdateList list, const win::RECT* r, win::HDC dc);
void rl_blit(UpdateList list, win::HDC src, win::HDC dst);
void rl_blit_rect(win::HDC dst, win::HDC src, const win::RECT* r);
void rl_fill(UpdateList list, win::HDC dc, win::HBRUSH brush);
void rl_fill_color(UpdateList list, win::HDC dc, win::COLORREF color);

int rl_lock_pool();
uint16_t rl_reserve(uint32_t count);
void rl_release(uint16_t offset);
void rl_free_pool();

// The pool's figures, for tests and benchmarks.
struct UpdatePoolInfo {
  bool exists;
  bool locked;
  uint32_t capacity;
  uint32_t used;
};
UpdatePoolInfo rl_pool_info();
