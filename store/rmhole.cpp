// Free space of record files: the free list (indexed by size for best fit
// and by position for joining, each a sorted array searched in O(log n)),
// placement of records and of the directory, and compaction.
//
// Space that the committed state names (the records and the directory that
// the header on disk points to) is never written before a commit has put a
// new header on disk: new and moved records go into holes that nothing
// committed uses, or behind the committed end.
#include "store/rmhole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frame/mem32_w.h"
#include "store/rm_internal.h"
#include "win/user_peers.h"

// A file holds few holes (compaction joins them), and every record put takes
// one and gives one back: two sorted arrays cost no allocation per change
// and keep each search to a few cache lines, where trees took a node each.
struct RmHoleIndex {
  std::vector<RmHole> by_size;      // rising (size, position): best fit, lowest place first
  std::vector<RmHole> by_position;  // rising position, one hole each
  // Places of the committed state given up since the last commit: they
  // become holes when the next commit completes.
  std::vector<RmHole> after_commit;
  // Places of deleted or moved records: cleared once no commit names them,
  // and free only then (those whose clearing failed wait for the next commit).
  std::vector<RmHole> clear_after_commit;
  bool after_commit_lost = false;  // memory ran out: the next commit rebuilds the list
  bool overlapping = false;        // records share bytes: only a rebuild knows what is free
};

void rm_free_hole_index(RmSlot* s) {
  delete s->holes;
  s->holes = nullptr;
}

namespace {

RmHoleIndex* index_of(RmSlot* s) {
  if (!s->holes) s->holes = new (std::nothrow) RmHoleIndex;
  return s->holes;
}

bool size_before(const RmHole& a, const RmHole& b) {
  return a.size != b.size ? a.size < b.size : a.position < b.position;
}
bool position_before(const RmHole& a, const RmHole& b) {
  return a.position < b.position;
}

// The first hole of at least `size` bytes, the lowest place among equals.
std::vector<RmHole>::iterator first_fitting(std::vector<RmHole>& by_size, uint32_t size) {
  return std::lower_bound(by_size.begin(), by_size.end(), RmHole{0, size}, size_before);
}
// The first hole at or behind `position`.
std::vector<RmHole>::iterator first_from(std::vector<RmHole>& by_position, uint32_t position) {
  return std::lower_bound(by_position.begin(), by_position.end(), RmHole{position, 0}, position_before);
}

void remove_hole(RmSlot* s, uint32_t position, uint32_t size) {
  auto& by_size = s->holes->by_size;
  auto it = std::lower_bound(by_size.begin(), by_size.end(), RmHole{position, size}, size_before);
  if (it != by_size.end() && it->position == position && it->size == size) by_size.erase(it);
  auto& by_position = s->holes->by_position;
  auto at = first_from(by_position, position);
  if (at != by_position.end() && at->position == position) by_position.erase(at);
  s->header.free_bytes -= size;
}

// A hole that touches no other; left unlisted (until the next rebuild)
// when memory runs out.
void insert_hole(RmSlot* s, uint32_t position, uint32_t size) {
  RmHoleIndex* x = index_of(s);
  if (!x) return;
  const RmHole hole{position, size};
  auto at = first_from(x->by_position, position);
  const bool placed = at == x->by_position.end() || at->position != position;
  try {
    if (placed) at = x->by_position.insert(at, hole);
    try {
      auto it = std::lower_bound(x->by_size.begin(), x->by_size.end(), hole, size_before);
      if (it == x->by_size.end() || it->position != position || it->size != size) x->by_size.insert(it, hole);
    } catch (const std::bad_alloc&) {
      if (placed) x->by_position.erase(at);
      return;
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  s->header.free_bytes += size;
}

// The holes in position order.
std::vector<RmHole> holes_by_position(RmSlot* s) {
  if (!s->holes) return {};
  return s->holes->by_position;
}

// Replaces the list by these holes (which touch no other).
void set_holes(RmSlot* s, const std::vector<RmHole>& v) {
  RmHoleIndex* x = index_of(s);
  if (!x) return;
  x->by_size.clear();
  x->by_position.clear();
  s->header.free_bytes = 0;
  for (const RmHole& h : v) insert_hole(s, h.position, h.size);
}

bool is_committed_directory(const RmSlot* s, uint32_t position, uint32_t size) {
  return !(s->flags & RM_SLOT_UNPROTECTED) && position != 0 && position == s->committed_dir_position &&
         size == s->committed_dir_size;
}

// Gives a directory place back, unless the committed header still names it.
void release_directory_place(RmSlot* s, uint32_t position, uint32_t size) {
  if (position == 0 || size == 0 || is_committed_directory(s, position, size)) return;
  rm_add_hole(s->number, position, size);
}

// A transfer buffer of up to 256 KB, halved while the allocation fails.
uint8_t* transfer_buffer(uint32_t* size) {
  for (uint32_t n = RM_COMPACT_BUFFER; n >= 512; n /= 2) {
    void* p = mem_alloc_locked(n, MEM_MOVABLE);
    if (p) {
      *size = n;
      return static_cast<uint8_t*>(p);
    }
  }
  return nullptr;
}

int copy_bytes(const RmFileHandle& from, uint32_t source, RmSlot* to_slot, const RmFileHandle* to_file,
               uint32_t target, uint32_t count, uint8_t* buffer, uint32_t buffer_size) {
  while (count) {
    uint32_t n = std::min(count, buffer_size);
    uint32_t got = 0;
    int r = rmf_read(from, source, buffer, n, &got);
    if (r != 0) return r;
    if (got != n) return RM_ERR_READ;
    r = to_slot ? rm_slot_write(to_slot, target, buffer, n) : rmf_write(*to_file, target, buffer, n);
    if (r != 0) return r;
    source += n;
    target += n;
    count -= n;
  }
  return 0;
}

struct Region {
  uint32_t position;
  uint32_t size;
};

// Whether every record at or behind `start` has a changed copy in the cache
// that a commit writes at its place again.
bool all_rewritable_from(RmSlot* s, uint32_t start) {
  const RecordInfo* dir = rm_dir_view(s);
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    if (dir[i].stored_size == 0 || dir[i].position < start) continue;
    uint16_t index = rm_cache_find(rm_make_id(s->number, dir[i].number), nullptr);
    const RmCacheEntry* c = index ? rm_cache_entry(index) : nullptr;
    if (!c || !(c->flags & RM_CACHE_CHANGED) || !c->block) return false;
  }
  return true;
}

}  // namespace

int rm_reset_free_list(int slot) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !index_of(s)) return rm_fail(RM_ERR_MEMORY);
  set_holes(s, {});
  return 0;
}

uint32_t rm_take_hole(int slot, uint32_t size) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || size == 0 || !s->holes) return 0;
  auto it = first_fitting(s->holes->by_size, size);
  if (it == s->holes->by_size.end()) return 0;
  const RmHole hole = *it;
  remove_hole(s, hole.position, hole.size);
  if (hole.size > size) insert_hole(s, hole.position + size, hole.size - size);
  return hole.position;
}

void rm_add_hole(int slot, uint32_t position, uint32_t size) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || size == 0 || !index_of(s)) return;
  uint64_t p = position;
  uint64_t n = size;
  auto& by_position = s->holes->by_position;
  // The hole just before, and the one just after, join this one.
  auto after = first_from(by_position, position);
  if (after != by_position.begin()) {
    const RmHole before = *std::prev(after);
    if (static_cast<uint64_t>(before.position) + before.size == p) {
      p = before.position;
      n += before.size;
      remove_hole(s, before.position, before.size);
    }
  }
  const auto behind = static_cast<uint32_t>(position + static_cast<uint64_t>(size));
  after = first_from(by_position, behind);
  if (after != by_position.end() && after->position == behind &&
      static_cast<uint64_t>(position) + size <= 0xFFFFFFFFu) {
    const RmHole next = *after;
    n += next.size;
    remove_hole(s, next.position, next.size);
  }
  insert_hole(s, static_cast<uint32_t>(p), static_cast<uint32_t>(n));
}

void rm_remove_hole(int slot, uint32_t index) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !s->holes || index >= s->holes->by_size.size()) return;
  const RmHole hole = s->holes->by_size[index];
  remove_hole(s, hole.position, hole.size);
}

uint32_t rm_hole_count(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s && s->holes ? static_cast<uint32_t>(s->holes->by_size.size()) : 0;
}

int rm_hole_at(int slot, uint32_t index, uint32_t* position, uint32_t* size) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !s->holes || index >= s->holes->by_size.size()) return 0;
  const RmHole& hole = s->holes->by_size[index];
  if (position) *position = hole.position;
  if (size) *size = hole.size;
  return 1;
}

void rm_for_each_hole(int slot, RmHoleVisit visit, void* argument) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !s->holes || !visit) return;
  for (const RmHole& h : holes_by_position(s)) visit(h.position, h.size, argument);
}

int rm_build_free_list(int slot, uint32_t extra_position, uint32_t extra_size) {
  RmSlot* s = rm_open_slot(slot);
  if (!s) return rm_fail(RM_ERR_MEMORY);
  uint64_t n = static_cast<uint64_t>(s->dir_count) + 6;
  win::HGLOBAL rb = mem_alloc(static_cast<uint32_t>(n * sizeof(Region)), MEM_MOVABLE);
  if (!rb) return rm_fail(RM_ERR_MEMORY);
  auto* regions = static_cast<Region*>(mem_lock(rb));
  uint32_t count = 0;
  const RecordInfo* dir = rm_dir_view(s);
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    if (dir[i].stored_size) regions[count++] = Region{dir[i].position, dir[i].stored_size};
  }
  if (s->header.dir_position && s->header.dir_size)
    regions[count++] = Region{s->header.dir_position, s->header.dir_size};
  if (extra_size && !(extra_position == s->header.dir_position && extra_size == s->header.dir_size))
    regions[count++] = Region{extra_position, extra_size};
  // The place the committed header names stays in use whatever happens,
  // and so does the spare directory place.
  if (s->committed_dir_position && s->committed_dir_size)
    regions[count++] = Region{s->committed_dir_position, s->committed_dir_size};
  if (s->dir_places && s->dir_places->spare_position)
    regions[count++] = Region{s->dir_places->spare_position, s->dir_places->spare_size};
  regions[count++] = Region{0, static_cast<uint32_t>(s->header_position) + RM_HEADER_SIZE};
  regions[count++] = Region{static_cast<uint32_t>(s->end), 1};
  std::sort(regions, regions + count, [](const Region& a, const Region& b) {
    return a.position != b.position ? a.position < b.position : a.size < b.size;
  });
  // Gaps between the regions in use are the holes; the regions may overlap.
  uint32_t holes = 0;
  uint64_t reach = 0;
  bool overlapping = false;
  for (uint32_t i = 0; i < count; ++i) {
    // The same place named twice (the directory read and the directory
    // committed) is no overlap.
    const bool same =
        i > 0 && regions[i].position == regions[i - 1].position && regions[i].size == regions[i - 1].size;
    if (regions[i].position < reach && !same) overlapping = true;
    if (regions[i].position > reach)
      regions[holes++] =
          Region{static_cast<uint32_t>(reach), static_cast<uint32_t>(regions[i].position - reach)};
    reach = std::max<uint64_t>(reach, static_cast<uint64_t>(regions[i].position) + regions[i].size);
  }
  std::vector<RmHole> found;
  try {
    found.reserve(holes);
  } catch (const std::bad_alloc&) {
    mem_unlock(rb);
    mem_free(rb);
    return rm_fail(RM_ERR_MEMORY);
  }
  for (uint32_t i = 0; i < holes; ++i) found.push_back(RmHole{regions[i].position, regions[i].size});
  mem_unlock(rb);
  mem_free(rb);
  if (!index_of(s)) return rm_fail(RM_ERR_MEMORY);
  set_holes(s, found);
  // Built from the directory, the list holds every place the committed
  // state gave up: it is only built when no commit is under way.
  s->holes->after_commit.clear();
  s->holes->after_commit_lost = false;
  // The committed directory may lie inside the place chosen for the next
  // one, or a record inside another's bytes: such files are rebuilt after
  // every commit.
  s->holes->overlapping = overlapping;
  return 0;
}

void rm_drop_spare_directory(RmSlot* s) {
  RmDirPlaces* d = s->dir_places;
  if (!d || !d->spare_position) return;
  const uint32_t p = d->spare_position, n = d->spare_size;
  d->spare_position = d->spare_size = 0;
  d->spare.clear();
  d->spare_entries.clear();
  rm_add_hole(s->number, p, n);
}

void rm_free_after_commit(RmSlot* s, uint32_t position, uint32_t size, bool content) {
  if (position == 0 || size == 0) return;
  RmHoleIndex* x = index_of(s);
  if (!x) return;
  try {
    (content ? x->clear_after_commit : x->after_commit).push_back(RmHole{position, size});
  } catch (const std::bad_alloc&) {
    x->after_commit_lost = true;
  }
}

int rm_zero_fill(RmSlot* s, uint32_t position, uint32_t size) {
  static const uint8_t kZeros[4096] = {};
  while (size) {
    const uint32_t n = std::min<uint32_t>(size, sizeof kZeros);
    int r = rm_slot_write(s, position, kZeros, n);
    if (r != 0) return r;
    position += n;
    size -= n;
  }
  return 0;
}

namespace {
// Takes places off the free list (those still waiting to be cleared).
void withhold(RmSlot* s, const std::vector<RmHole>& ranges) {
  if (ranges.empty()) return;
  std::vector<RmHole> kept;
  for (RmHole h : holes_by_position(s)) {
    std::vector<RmHole> parts{h};
    for (const RmHole& w : ranges) {
      std::vector<RmHole> next;
      for (const RmHole& p : parts) {
        const uint64_t pe = static_cast<uint64_t>(p.position) + p.size,
                       we = static_cast<uint64_t>(w.position) + w.size;
        if (we <= p.position || w.position >= pe) {
          next.push_back(p);
          continue;
        }
        if (w.position > p.position) next.push_back({p.position, w.position - p.position});
        if (we < pe) next.push_back({static_cast<uint32_t>(we), static_cast<uint32_t>(pe - we)});
      }
      parts.swap(next);
    }
    kept.insert(kept.end(), parts.begin(), parts.end());
  }
  set_holes(s, kept);
}
}  // namespace

int rm_update_free_list_after_commit(int slot) {
  RmSlot* s = rm_open_slot(slot);
  if (!s) return rm_fail(RM_ERR_MEMORY);
  RmHoleIndex* x = s->holes;
  // The places of deleted and moved records held content that no commit
  // names now: they are cleared before anything may reuse them, so that no
  // stale bytes stay readable. A clearing that fails is reported and tried
  // again by the next commit; the committed state is whole either way.
  int error = 0;
  std::vector<RmHole> clear;
  if (x) clear.swap(x->clear_after_commit);
  std::vector<RmHole> cleared;
  for (const RmHole& h : clear) {
    if (!error && rm_slot_writable(s)) error = rm_zero_fill(s, h.position, h.size);
    if (error) {
      x->clear_after_commit.push_back(h);
    } else {
      cleared.push_back(h);
    }
  }
  if (error) s->flags |= RM_SLOT_CHANGED;
  if (!x || x->after_commit_lost || x->overlapping) {
    const bool lost = !x || x->after_commit_lost;
    std::vector<RmHole> waiting;
    if (x) waiting.swap(x->clear_after_commit);
    int r = rm_build_free_list(slot, 0, 0);
    if (r != 0) return r;
    if (s->holes) {
      withhold(s, waiting);
      // What the lost list named is not known: every free place is cleared.
      if (lost && rm_slot_writable(s) && !error) {
        for (const auto& [p, n] : holes_by_position(s)) {
          error = rm_zero_fill(s, p, n);
          if (error) break;
        }
      }
      s->holes->clear_after_commit.swap(waiting);
    }
    return error ? rm_fail(error) : 0;
  }
  std::vector<RmHole> freed;
  freed.swap(x->after_commit);
  for (const RmHole& h : freed) rm_add_hole(slot, h.position, h.size);
  for (const RmHole& h : cleared) rm_add_hole(slot, h.position, h.size);
  return error ? rm_fail(error) : 0;
}

int rm_extend_end(int slot, int32_t n) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || n == 0 || !rm_slot_writable(s)) return 0;
  int64_t new_end = std::max<int64_t>(s->committed_length, static_cast<int64_t>(s->end) + n);
  if (new_end > 0x7FFFFFFF) return rm_fail(RM_ERR_SHORT_WRITE);
  if (n > 0 && s->file_length < new_end) {
    int64_t cluster = s->cluster > 0 ? s->cluster : 4096;
    int64_t length = (new_end + cluster - 1) / cluster * cluster;
    if (length > 0x7FFFFFFF) length = new_end;
    int r = rm_slot_set_length(s, static_cast<uint32_t>(length));
    if (r != 0) return rm_fail(r);
  }
  s->end = static_cast<int32_t>(new_end);
  return 0;
}

namespace {

// Chooses the place of `a` bytes whose old place is (d, e): the old place
// when it may be reused and the size is the same, else the best-fitting
// hole, else the end. 0 for no space at all.
int choose_place(RmSlot* s, uint32_t a, uint32_t d, uint32_t e, bool reuse, bool packaged_rules,
                 bool* took_hole, uint32_t* b) {
  *took_hole = false;
  *b = 0;
  if (a == 0) return 0;
  if (packaged_rules && (s->flags & RM_SLOT_PACKAGED_OUTPUT)) {
    if (d) {
      if (!reuse) return RM_ERR_PACKAGE_PLACE;
      if (e < a) return RM_ERR_PACKAGE_SIZE;
      *b = d;
    } else {
      *b = static_cast<uint32_t>(s->end);
    }
    return 0;
  }
  if (reuse && d && a == e) {
    *b = d;
    return 0;
  }
  *b = rm_take_hole(s->number, a);
  if (*b) {
    *took_hole = true;
  } else {
    *b = static_cast<uint32_t>(s->end);
  }
  return 0;
}

void give_back(RmSlot* s, bool took_hole, uint32_t b, uint32_t a) {
  if (took_hole) rm_add_hole(s->number, b, a);
}

}  // namespace

int rm_allocate_space(int slot, win::HGLOBAL block, uint32_t a, int mode, RecordInfo* entry) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !entry) return rm_fail(RM_ERR_MEMORY);
  const uint32_t d = entry->position;
  const uint32_t e = entry->stored_size;
  const bool reuse = (entry->flags & RM_ENTRY_CHANGED) || (s->flags & RM_SLOT_UNPROTECTED);
  bool took_hole = false;
  uint32_t b = 0;
  int r = choose_place(s, a, d, e, reuse, true, &took_hole, &b);
  if (r != 0) return rm_fail(r);
  const bool writable = rm_slot_writable(s);
  const bool memory_only = (s->flags & RM_SLOT_MEMORY_ONLY) != 0;
  uint8_t mark = 0;
  if (mode == RM_PLACE_SET_ASIDE) {
    if (writable && static_cast<uint64_t>(b) + a > static_cast<uint32_t>(s->end))
      r = rm_extend_end(slot, static_cast<int32_t>(b + a - static_cast<uint32_t>(s->end)));
    mark = RM_CACHE_SET_ASIDE;
  } else if (writable && b != 0) {
    bool now = mode == RM_PLACE_WRITE_NOW ||
               ((s->flags & RM_SLOT_WRITE_THROUGH) && !(entry->flags & RM_ENTRY_AT_COMMIT));
    if (now) {
      const void* bytes = block ? mem_lock(block) : nullptr;
      r = bytes || a == 0 ? rm_slot_write(s, b, bytes, a) : RM_ERR_MEMORY;
      if (block) mem_unlock(block);
    } else {
      if (static_cast<uint64_t>(b) + a > static_cast<uint32_t>(s->end))
        r = rm_extend_end(slot, static_cast<int32_t>(b + a - static_cast<uint32_t>(s->end)));
      if (!memory_only) mark = RM_CACHE_CHANGED;
    }
  } else if (!writable && (b != 0 || a == 0) && !memory_only) {
    mark = RM_CACHE_CHANGED;
  }
  if (r != 0) {
    give_back(s, took_hole, b, a);
    return rm_fail(r);
  }
  if (b != 0 && static_cast<uint64_t>(b) + a > static_cast<uint32_t>(s->end))
    s->end = static_cast<int32_t>(b + a);
  const bool packaged_same = (s->flags & RM_SLOT_PACKAGED_OUTPUT) && b == d && d != 0;
  if (b != 0 || a == 0) {
    if (reuse && d && d != b && e != 0 && !(s->flags & RM_SLOT_PACKAGED_OUTPUT)) rm_add_hole(slot, d, e);
    // The committed place is free once a commit no longer names it.
    if (!reuse && d && d != b && e != 0 && writable && !(s->flags & RM_SLOT_PACKAGED_OUTPUT))
      rm_free_after_commit(s, d, e, true);
    entry->flags |= RM_ENTRY_CHANGED;
    if (!packaged_same) {
      entry->position = b;
      entry->stored_size = a;
      entry->memory_size = a;
    }
  }
  // The record's cache entry carries the mark.
  RecordId id = rm_make_id(slot, entry->number);
  uint16_t index = rm_cache_find(id, nullptr);
  if (!index) index = rm_cache_add(id);
  if (index) {
    RmCacheEntry* c = rm_cache_entry(index);
    c->flags = static_cast<uint8_t>((c->flags & (RM_CACHE_LISTED | RM_CACHE_KEPT)) | mark);
  }
  g_rm_error = 0;
  return 0;
}

int rm_place_directory(int slot, uint32_t n, bool write_now) {
  RmSlot* s = rm_open_slot(slot);
  if (!s) return rm_fail(RM_ERR_MEMORY);
  const uint32_t d = s->header.dir_position;
  const uint32_t e = s->header.dir_size;
  const bool reuse = d != 0 && !is_committed_directory(s, d, e);
  bool took_hole = false;
  uint32_t b = 0;
  int r = choose_place(s, n, d, e, reuse, false, &took_hole, &b);
  if (r != 0) return rm_fail(r);
  if (b != 0 && rm_slot_writable(s) && write_now) {
    uint32_t bytes_size = 0;
    uint32_t saved = s->dir_capacity;
    s->dir_capacity = n;
    win::HGLOBAL bytes = rm_dir_encode(s, &bytes_size);
    s->dir_capacity = saved;
    if (!bytes) {
      r = RM_ERR_MEMORY;
    } else {
      r = rm_slot_write(s, b, mem_lock(bytes), std::min(bytes_size, n));
      mem_unlock(bytes);
      mem_free(bytes);
    }
    if (r != 0) {
      give_back(s, took_hole, b, n);
      return rm_fail(r);
    }
  }
  if (b != 0 && static_cast<uint64_t>(b) + n > static_cast<uint32_t>(s->end))
    s->end = static_cast<int32_t>(b + n);
  if (reuse && d != b) release_directory_place(s, d, e);
  s->header.dir_position = b;
  s->header.dir_size = n;
  g_rm_error = 0;
  return 0;
}

void rm_cut_trailing_hole(int slot) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !s->holes || s->holes->by_position.empty()) return;
  const RmHole last = s->holes->by_position.back();
  if (static_cast<uint64_t>(last.position) + last.size == static_cast<uint32_t>(s->end)) {
    const RmHole hole = last;
    // The end never falls below the committed length: what lies between
    // stays a hole.
    int64_t new_end = std::min<int64_t>(std::max<int64_t>(s->committed_length, hole.position), s->end);
    s->end = static_cast<int32_t>(new_end);
    remove_hole(s, hole.position, hole.size);
    if (new_end > hole.position)
      insert_hole(s, hole.position, static_cast<uint32_t>(new_end - hole.position));
  }
}

int rm_compact(int slot, int mode) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || (mode != 1 && mode != 2) || !rm_slot_writable(s)) return 0;
  const uint32_t data_start = static_cast<uint32_t>(s->header_position) + RM_HEADER_SIZE;
  uint32_t start = data_start;
  if (mode == 1) {
    start = std::max<uint32_t>(static_cast<uint32_t>(s->committed_length), data_start);
  } else {
    if (s->dir_places) s->dir_places->spare_position = 0;  // everything moves
    int r = rm_build_free_list(slot, 0, 0);
    if (r != 0) return r;
  }
  if (s->header.dir_position) {
    release_directory_place(s, s->header.dir_position, s->header.dir_size);
    s->header.dir_position = 0;
  }
  std::vector<RmHole> list;
  try {
    list = holes_by_position(s);
  } catch (const std::bad_alloc&) {
    return rm_fail(RM_ERR_MEMORY);
  }
  RmHole* h = list.data();
  const uint32_t count = static_cast<uint32_t>(list.size());
  uint32_t first = 0;
  while (first < count && h[first].position < start) ++first;
  if (first == count) return 0;
  uint32_t buffer_size = 0;
  uint8_t* buffer = transfer_buffer(&buffer_size);
  if (!buffer) return rm_fail(RM_ERR_MEMORY);
  uint32_t write = h[first].position;
  int r = 0;
  for (uint32_t k = first; k < count && r == 0; ++k) {
    uint32_t run = h[k].position + h[k].size;
    uint32_t run_end = k + 1 < count ? h[k + 1].position : static_cast<uint32_t>(s->end);
    if (run_end > run) {
      r = copy_bytes(s->file, run, s, nullptr, write, run_end - run, buffer, buffer_size);
      write += run_end - run;
    }
  }
  mem_free_locked(buffer);
  if (r != 0) {
    // The entries still name the places the copy may have overwritten. When
    // the cache holds a changed copy of every record there, the next commit
    // writes them all again; otherwise the slot commits nothing more.
    if (!all_rewritable_from(s, start)) s->broken = true;
    return rm_fail(r);
  }
  // Every entry behind the start moves down by the holes before it: the
  // hole sizes become running sums, found by position.
  uint64_t running = 0;
  for (uint32_t k = first; k < count; ++k) {
    running += h[k].size;
    h[k].size = static_cast<uint32_t>(running);
  }
  RecordInfo* dir = rm_dir_entries(s);
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    if (dir[i].stored_size == 0 || dir[i].position < start) continue;
    const RmHole* after = std::lower_bound(h + first, h + count, dir[i].position,
                                           [](const RmHole& x, uint32_t p) { return x.position < p; });
    if (after != h + first) dir[i].position -= (after - 1)->size;
  }
  s->end -= static_cast<int32_t>(running);
  // The holes before the start stay; those behind it are closed.
  list.resize(first);
  set_holes(s, list);
  // The file's length only trims bytes past the end: a failure here is
  // cut again when the slot closes.
  r = rm_slot_set_length(s, static_cast<uint32_t>(s->end));
  return r ? rm_fail(r) : 0;
}

void rm_for_each_entry(int slot, RmEntryVisit visit, void* argument) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !visit) return;
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    RecordInfo* e = rm_dir_entries(s) + i;
    visit(rm_make_id(slot, e->number), argument, e);
  }
}

namespace {

// The folder part of a path text, with its backslash ("" when none).
std::string folder_of(const char* path) {
  const char* cut = std::strrchr(path, '\\');
  return cut ? std::string(path, static_cast<size_t>(cut - path + 1)) : std::string();
}

constexpr const char* kCopySuffix = ".TMP";

}  // namespace

bool rm_copy_name(const char* path, uint32_t pid, char* out, size_t size) {
  char tail[16];
  std::snprintf(tail, sizeof tail, ".%08X%s", static_cast<unsigned>(pid), kCopySuffix);
  const size_t n = std::strlen(path), t = std::strlen(tail);
  if (n + t >= size || n + t >= win::MAX_PATH) return false;
  std::memcpy(out, path, n);
  std::memcpy(out + n, tail, t + 1);
  return true;
}

bool rm_make_copy_file(const char* path, char* out, size_t size) {
  if (rm_copy_name(path, win::GetCurrentProcessId(), out, size)) {
    // One of this program's own is left from a copy that failed: nothing
    // else writes it.
    win::DeleteFileA(out);
    win::HANDLE h = win::CreateFileA(out, win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW, 0, win::HANDLE{});
    if (h == win::INVALID_HANDLE_VALUE) return false;
    win::CloseHandle(h);
    return true;
  }
  // Too long a name: any free temporary name in the folder.
  std::string folder = folder_of(path);
  if (folder.empty()) folder = ".\\";
  return size > win::MAX_PATH && win::GetTempFileNameA(folder.c_str(), "rec", 0, out) != 0;
}

int rm_remove_stale_copies(const char* path) {
  char pattern[win::MAX_PATH + 1];
  const size_t n = std::strlen(path);
  if (n + 7 >= sizeof pattern) return 0;
  std::memcpy(pattern, path, n);
  std::strcpy(pattern + n, ".*.TMP");
  win::WIN32_FIND_DATAA found{};
  win::HANDLE find = win::FindFirstFileA(pattern, &found);
  if (find == win::INVALID_HANDLE_VALUE) return 0;
  const std::string folder = folder_of(path);
  const char* leaf = path + folder.size();
  const size_t leaf_length = std::strlen(leaf);
  const uint32_t own = win::GetCurrentProcessId();
  int removed = 0;
  do {
    const char* name = found.cFileName;
    // Exactly "<file name>.<8 hex digits>.TMP".
    if (std::strlen(name) != leaf_length + 13 || name[leaf_length] != '.') continue;
    char digits[9] = {0};
    std::memcpy(digits, name + leaf_length + 1, 8);
    if (std::strspn(digits, "0123456789abcdefABCDEF") != 8) continue;
    const uint32_t pid = static_cast<uint32_t>(std::strtoul(digits, nullptr, 16));
    bool running = false;
    if (pid != own) {
      win::HANDLE process = win::OpenProcess(win::PROCESS_QUERY_LIMITED_INFORMATION, 0, pid);
      win::DWORD code = 0;
      running = process && win::GetExitCodeProcess(process, &code) && code == win::STILL_ACTIVE;
      if (process) win::CloseHandle(process);
    }
    // Another running copy may still be writing its copy: that one stays.
    if (running) continue;
    if (win::DeleteFileA((folder + name).c_str())) ++removed;
  } while (win::FindNextFileA(find, &found));
  win::FindClose(find);
  return removed;
}

namespace {
// Whether the file is `length` bytes long with these header bytes at `at`.
bool holds_header(const RmFileHandle& f, int32_t at, const uint8_t* header, uint32_t length) {
  uint8_t got[RM_HEADER_SIZE];
  uint32_t n = 0;
  return rmf_length(f) == length && rmf_read(f, static_cast<uint32_t>(at), got, RM_HEADER_SIZE, &n) == 0 &&
         n == RM_HEADER_SIZE && std::memcmp(got, header, RM_HEADER_SIZE) == 0;
}
}  // namespace

int rm_compact_by_copy(RmSlot* s) {
  if (!rm_slot_writable(s) || !s->path[0]) return 0;
  const uint32_t data_start = static_cast<uint32_t>(s->header_position) + RM_HEADER_SIZE;
  // The runs of bytes in use: everything before the data area, then the
  // records (which may touch or overlap) in position order.
  uint64_t n = static_cast<uint64_t>(s->dir_count) + 1;
  win::HGLOBAL order_block = mem_alloc(static_cast<uint32_t>(n * sizeof(uint32_t)), MEM_MOVABLE);
  win::HGLOBAL new_pos_block = mem_alloc(static_cast<uint32_t>(n * sizeof(uint32_t)), MEM_MOVABLE_ZERO);
  uint32_t buffer_size = 0;
  uint8_t* buffer = transfer_buffer(&buffer_size);
  auto release = [&] {
    mem_free(order_block);
    mem_free(new_pos_block);
    if (buffer) mem_free_locked(buffer);
  };
  if (!order_block || !new_pos_block || !buffer) {
    release();
    return rm_fail(RM_ERR_MEMORY);
  }
  auto* order = static_cast<uint32_t*>(mem_deref(order_block));
  auto* new_pos = static_cast<uint32_t*>(mem_deref(new_pos_block));
  const RecordInfo* dir = rm_dir_view(s);
  uint32_t used = 0;
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    if (dir[i].stored_size) order[used++] = i;
  }
  std::sort(order, order + used, [dir](uint32_t a, uint32_t b) {
    return dir[a].position != dir[b].position ? dir[a].position < dir[b].position
                                              : dir[a].stored_size < dir[b].stored_size;
  });

  char temp[win::MAX_PATH + 1];
  if (!rm_make_copy_file(s->path, temp, sizeof temp)) {
    release();
    return rm_fail(rm_system_error(RM_ERR_SHORT_WRITE));
  }
  RmFileHandle out{};
  int r = rmf_open(temp, true, &out);
  uint32_t write = 0;
  // The prefix: whatever precedes the data area (a runtime program, the
  // signature block) is copied as it is.
  if (r == 0) r = copy_bytes(s->file, 0, nullptr, &out, 0, data_start, buffer, buffer_size);
  write = data_start;
  uint64_t run_start = 0, run_end = data_start;
  uint32_t run_target = 0;
  for (uint32_t k = 0; k < used && r == 0; ++k) {
    const RecordInfo& e = dir[order[k]];
    if (e.position >= run_end) {
      // Close the run so far and start a new one here.
      run_start = e.position;
      run_end = e.position;
      run_target = write;
    }
    uint64_t e_end = static_cast<uint64_t>(e.position) + e.stored_size;
    if (e_end > run_end) {
      uint32_t from = static_cast<uint32_t>(run_end);
      uint32_t count = static_cast<uint32_t>(e_end - run_end);
      uint32_t to = static_cast<uint32_t>(run_target + (run_end - run_start));
      r = copy_bytes(s->file, from, nullptr, &out, to, count, buffer, buffer_size);
      run_end = e_end;
      write = static_cast<uint32_t>(run_target + (run_end - run_start));
    }
    new_pos[order[k]] = static_cast<uint32_t>(run_target + (e.position - run_start));
  }
  // The directory with the new places, then the header.
  uint32_t dir_position = write;
  uint32_t dir_bytes_size = 0;
  win::HGLOBAL dir_bytes = nullptr;
  RmHeader header = s->header;
  uint8_t raw[RM_HEADER_SIZE];
  if (r == 0) {
    RecordInfo* entries = rm_dir_entries(s);
    win::HGLOBAL saved_block = mem_dup(s->dir);
    if (!saved_block && s->dir) r = RM_ERR_MEMORY;
    for (uint32_t i = 0; r == 0 && i < s->dir_count; ++i) {
      if (entries[i].stored_size) entries[i].position = new_pos[i];
    }
    if (r == 0) dir_bytes = rm_dir_encode(s, &dir_bytes_size);
    if (saved_block) {  // the slot keeps the old places until the file is replaced
      std::memcpy(rm_dir_entries(s), mem_deref(saved_block), s->dir_count * sizeof(RecordInfo));
      mem_free(saved_block);
    }
    if (r == 0 && !dir_bytes) r = RM_ERR_MEMORY;
  }
  if (r == 0) {
    if (dir_bytes_size) r = rmf_write(out, dir_position, mem_lock(dir_bytes), dir_bytes_size);
    if (dir_bytes_size) mem_unlock(dir_bytes);
  }
  uint32_t new_end = dir_position + dir_bytes_size;
  if (r == 0) {
    header.version = 5;
    header.end = new_end;
    header.dir_size = dir_bytes_size;
    header.dir_count = s->dir_count;
    header.dir_position = dir_bytes_size ? dir_position : 0;
    header.data_bytes = new_end - (dir_bytes_size + data_start);
    header.free_bytes = 0;
    header.used_bytes = header.data_bytes;
    header.byte_order = 1;
    header.flags &= static_cast<uint16_t>(~RM_HEADER_PACKAGED);
    rm_header_encode(header, raw);
    r = rmf_write(out, static_cast<uint32_t>(s->header_position), raw, RM_HEADER_SIZE);
  }
  if (r == 0) r = rmf_set_length(out, new_end);
  if (r == 0) r = rmf_flush(out);
  if (out.handle) rmf_close(out);
  mem_free(dir_bytes);
  if (r == 0) {
    // The new file replaces the old one in one step; until then the old one
    // holds the same committed records.
    rmf_close(s->file);
    s->has_file = false;
    int folder_error = 0;
    if (!win::MoveFileExA(temp, s->path, win::MOVEFILE_REPLACE_EXISTING)) {
      r = rm_system_error(RM_ERR_SHORT_WRITE);
    } else {
      // Until the folder is flushed a power cut could bring the old file
      // back under commits made to the new one: the next commit flushes it
      // first when it cannot be flushed now.
      folder_error = rmf_flush_folder(s->path);
      s->folder_unflushed = folder_error != 0;
    }
    RmFileHandle again{};
    int reopened = rmf_open(s->path, true, &again);
    if (reopened == 0) {
      s->file = again;
      s->has_file = true;
      // A folder flush that failed may have taken the rename with it (the
      // disk lost it): the name then holds the old file, whose committed
      // state is the same, and the slot carries on with it as it was.
      if (r == 0 && folder_error && !holds_header(again, s->header_position, raw, new_end)) r = folder_error;
    } else {
      // The committed state is on disk, but this slot can no longer write:
      // every later commit fails loudly instead of writing nothing.
      s->broken = true;
      if (r == 0) r = reopened;
    }
  }
  if (r != 0) {
    win::DeleteFileA(temp);
    release();
    return rm_fail(r);
  }
  RecordInfo* entries = rm_dir_entries(s);
  for (uint32_t i = 0; i < s->dir_count; ++i) {
    if (entries[i].stored_size) entries[i].position = new_pos[i];
  }
  release();
  s->header = header;
  s->end = static_cast<int32_t>(new_end);
  s->committed_length = static_cast<int32_t>(new_end);
  s->file_length = new_end;
  s->committed_dir_position = header.dir_position;
  s->committed_dir_size = header.dir_size;
  s->flags |= RM_SLOT_WRITTEN;
  if (s->dir_places) *s->dir_places = RmDirPlaces{};  // a new file
  r = rm_build_free_list(s->number, 0, 0);
  s->header.dir_position = 0;  // placed anew by the next commit
  return r;
}
