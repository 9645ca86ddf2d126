// The settled runs of member lists: each list's run end and the grid of
// its shapes' drawing areas, kept beside the lists by their block handles.
#include "display/shapeidx.h"

#include <algorithm>
#include <unordered_map>

#include "display/dispobj.h"
#include "display/objrect.h"

namespace {

// Cells of 64 scene pixels; a shape or an area over more cells than this
// is not looked up cell by cell.
constexpr int kCellShift = 6;
constexpr int64_t kMaxCellsPerShape = 64;
constexpr int64_t kMaxCellsPerArea = 4096;

struct SettledRun {
  uint32_t end = 2;       // offset of the first object after the run
  uint32_t first_id = 0;  // the ids of the run's first and last objects,
  uint32_t last_off = 0;  // which must still be where they were for the
  uint32_t last_id = 0;   // run to hold
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
  std::vector<uint32_t> wide;  // shapes over too many cells
};

// By the member list's block handle: the block stays the list's when a
// group record is copied within its own list.
std::unordered_map<uint32_t, SettledRun>& runs() {
  static std::unordered_map<uint32_t, SettledRun> map;
  return map;
}

uint64_t cell_key(int32_t cx, int32_t cy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

struct CellSpan {
  int32_t x0, y0, x1, y1;  // inclusive
  int64_t count() const { return (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1); }
};

CellSpan span_of(const win::RECT& r) {
  return {r.left >> kCellShift, r.top >> kCellShift, (r.right - 1) >> kCellShift,
          (r.bottom - 1) >> kCellShift};
}

DisplayObject* object_at(DisplayList* list, uint32_t offset) {
  if (offset + 2 > list->used) return nullptr;
  uint16_t word;
  std::memcpy(&word, list->data + offset, 2);
  return word ? reinterpret_cast<DisplayObject*>(list->data + offset) : nullptr;
}

SettledRun* valid_run(DisplayList* list) {
  if (!list->data || !list->memory) return nullptr;
  auto it = runs().find(list->memory.v);
  if (it == runs().end()) return nullptr;
  SettledRun& run = it->second;
  if (run.end > 2) {
    DisplayObject* first = object_at(list, 2);
    DisplayObject* last = run.end <= list->used ? object_at(list, run.last_off) : nullptr;
    if (!first || first->id != run.first_id || !last || last->id != run.last_id ||
        run.last_off + last->length + 2u != run.end || !shidx_is_settled(last)) {
      runs().erase(it);
      return nullptr;
    }
  }
  return &run;
}

}  // namespace

bool shidx_is_settled(const DisplayObject* o) {
  return dobj_is_plain_shape(o) &&
         (o->flags & (DOBJ_VISIBLE | DOBJ_ERASED | DOBJ_SELECTED)) == DOBJ_VISIBLE && o->redraw_list == 0 &&
         o->invalid_list == 0 && o->spare_list == 0;
}

uint32_t shidx_settled_end(DisplayList* list) {
  SettledRun* run = valid_run(list);
  return run ? run->end : 2;
}

void shidx_extend(DisplayList* list) {
  if (!list->data || !list->memory) return;
  SettledRun* run = valid_run(list);
  if (!run) run = &runs()[list->memory.v];
  for (DisplayObject* o = object_at(list, run->end); o && shidx_is_settled(o); o = dml_next(o)) {
    const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(o) - list->data);
    const win::RECT area = dobj_plain_shape_area(o);
    if (area.left < area.right && area.top < area.bottom) {
      const CellSpan s = span_of(area);
      if (s.count() > kMaxCellsPerShape) {
        run->wide.push_back(offset);
      } else {
        for (int32_t cy = s.y0; cy <= s.y1; ++cy)
          for (int32_t cx = s.x0; cx <= s.x1; ++cx) run->cells[cell_key(cx, cy)].push_back(offset);
      }
    }
    if (offset == 2) run->first_id = o->id;
    run->last_off = offset;
    run->last_id = o->id;
    run->end = offset + o->length + 2u;
  }
}

int shidx_candidates(DisplayList* list, const win::RECT& area, std::vector<uint32_t>* out) {
  out->clear();
  SettledRun* run = valid_run(list);
  if (!run || run->end <= 2) return 1;
  if (area.left >= area.right || area.top >= area.bottom) return 1;
  const CellSpan s = span_of(area);
  if (s.count() > kMaxCellsPerArea || s.count() > static_cast<int64_t>(run->cells.size()) * 4) return 0;
  for (int32_t cy = s.y0; cy <= s.y1; ++cy)
    for (int32_t cx = s.x0; cx <= s.x1; ++cx) {
      auto it = run->cells.find(cell_key(cx, cy));
      if (it != run->cells.end()) out->insert(out->end(), it->second.begin(), it->second.end());
    }
  out->insert(out->end(), run->wide.begin(), run->wide.end());
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  return 1;
}

void shidx_forget(DisplayList* list) {
  if (list && list->memory) runs().erase(list->memory.v);
}
