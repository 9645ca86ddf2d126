// Picture utilities: each operation one walk over the picture with a table
// of its own (opacity, deletion, copying between files, stored size,
// checksum, deepest bitmap), and the one-bitmap picture.
#include "display/pigutil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/color_w.h"
#include "display/dibmsk_w.h"
#include "display/pigexec.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/meddata.h"
#include "media/medstored.h"
#include "media/pending.h"
#include "store/ndworld.h"

namespace {

// A walk with the state callbacks and the fields of one utility.
struct Walk {
  PigPlayContext play;
  uint32_t owner = 0;
  win::RECT origin{};
  int opaque = 0;
  int dest_file = 0;
  std::vector<RecordId> made;  // bitmap records made in the destination
  uint64_t size = 0;
  uint32_t sum = 0;
  uint32_t depth = 0;
  PigMediaVisit visit = nullptr;
  void* user = nullptr;
  // The media of the picture that replaces the one walked.
  const std::vector<std::vector<uint8_t>>* kept_blocks = nullptr;
  const std::vector<int16_t>* kept_tags = nullptr;
  bool kept_chunked = false;
};

Walk* walk_of(PigContext* c) {
  return reinterpret_cast<Walk*>(c);
}

const uint8_t* item(PigContext* c) {
  return c->item;
}

RecordId record_of(PigContext* c) {
  return rm_make_id(c->file, le_get32(item(c) + 10));
}

// Opens the picture and fills the table with the state callbacks and the
// given entries; the result of the walk.
template <typename Fill>
int run(Walk* w, win::HGLOBAL picture, int file, Fill fill) {
  int r = pig_draw_begin(&w->play, picture, file);
  if (r != PIG_OK) return r;
  pig_state_table(&w->play.table);
  fill(w->play.table.entry);
  r = pig_draw_run(&w->play);
  pig_draw_end(&w->play);
  return r;
}

bool same(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

uint8_t mode_of(PigContext* c) {
  return c->pending->style.mode;
}

int32_t opaque_bitmap(PigContext* c) {
  if (mode_of(c) == 4 && le_get32(item(c) + 30) == 0 && same(pig_get_rect(item(c) + 18), walk_of(c)->origin))
    walk_of(c)->opaque = 1;
  return 0;
}

int32_t opaque_bitmap_record(PigContext* c) {
  if (mode_of(c) == 4 && le_get32s(item(c) + 42) == -1 &&
      same(pig_get_rect(item(c) + 22), walk_of(c)->origin))
    walk_of(c)->opaque = 1;
  return 0;
}

int32_t opaque_rect(PigContext* c) {
  const ShapeStyle& s = c->pending->style;
  if (s.fill_on && (s.mode == 4 || (s.mode == 1 && gfx_pattern_is_solid(s.fill_pattern))) &&
      same(pig_get_rect(item(c) + 2), walk_of(c)->origin))
    walk_of(c)->opaque = 1;
  return 0;
}

int32_t delete_bitmap_record(PigContext* c) {
  if (c->file != 0 && le_get32(item(c) + 10) != 0) rm_delete_record(record_of(c));
  return 0;
}

int32_t release_media(PigContext* c) {
  med_release_stored(walk_of(c)->owner, item(c) + PIG_MEDIA_HEAD,
                     static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD));
  return 0;
}

int32_t release_media_not_kept(PigContext* c) {
  Walk* w = walk_of(c);
  const uint8_t* block = item(c) + PIG_MEDIA_HEAD;
  const uint32_t size = static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD);
  // An item whose mode or alignment the editor changed still holds its medium.
  for (const auto& k : *w->kept_blocks)
    if (med_stored_same_media(k.data(), uint32_t(k.size()), block, size)) return 0;
  int16_t tag = 0;
  bool linked = false;
  if (med_stored_location(w->owner, block, size, &tag, &linked) == 0 && tag &&
      std::find(w->kept_tags->begin(), w->kept_tags->end(), tag) != w->kept_tags->end())
    return 0;
  // A chunked medium's data is the owner's whole chunk list, shared by every
  // chunked item: while the new picture holds one, only this item's
  // location goes.
  if (w->kept_chunked && med_stored_kind(block, size) == MED_CHUNKED) {
    if (tag) {
      nd_delete_block(w->owner, tag);
      nd_delete_block(w->owner, static_cast<int16_t>(tag + 2000));
    }
    return 0;
  }
  med_release_stored(w->owner, block, size);
  return 0;
}

// The media items of a picture that replaces another: their stored blocks
// and the location tags they name.
struct KeptMedia {
  uint32_t owner = 0;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<int16_t> tags;
  bool chunked = false;  // an item's medium is the owner's chunk list
};

void note_kept(void* user, const uint8_t* block, uint32_t size) {
  auto* k = static_cast<KeptMedia*>(user);
  k->blocks.emplace_back(block, block + size);
  int16_t tag = 0;
  bool linked = false;
  if (med_stored_location(k->owner, block, size, &tag, &linked) == 0 && tag) k->tags.push_back(tag);
  if (med_stored_kind(block, size) == MED_CHUNKED) k->chunked = true;
}

// Copies record `from` into the walk's destination file as a new record of
// `type`; `*to` names the copy, which the walk deletes again on a failure.
int32_t copy_record_to_dest(Walk* w, RecordId from, uint16_t type, RecordId* to) {
  win::HGLOBAL record = rm_get_record(from);
  if (!record) return PIG_ERR_RECORD;
  win::HGLOBAL copy = mem_dup(record);
  rm_release_record(from, 0);
  if (!copy) return PIG_ERR_MEMORY;
  const uint16_t number = rm_free_record_number(rm_make_id(w->dest_file, 2));
  *to = rm_make_id(w->dest_file, number);
  if (!number || rm_put_record(*to, type, copy, mem_get_size(copy)) != 0) {
    mem_free(copy);
    return PIG_ERR_RECORD;
  }
  rm_release_record(*to, 0);
  w->made.push_back(*to);
  return 0;
}

int32_t copy_bitmap_record(PigContext* c) {
  RecordId to = 0;
  if (int32_t err = copy_record_to_dest(walk_of(c), record_of(c), PIG_BITMAP_RECORD_TYPE, &to)) return err;
  // The walk reads the picture's own block, which the copy owns.
  le_put32(const_cast<uint8_t*>(item(c)) + 10, rm_id_number(to));
  return 0;
}

// The same for a picture copied as it is: a record the source file does not
// hold is left named as it was, as the rest of a damaged picture is kept.
int32_t copy_bitmap_record_if_held(PigContext* c) {
  RecordInfo info{};
  if (!c->file || le_get32(item(c) + 10) == 0 || !rm_record_info(record_of(c), &info)) return 0;
  return copy_bitmap_record(c);
}

// The data record a media item's element names (kind 2), copied into the
// destination file; the item then names the copy. Other kinds keep their
// data in the item or in the icon.
int32_t copy_media_record(PigContext* c) {
  Walk* w = walk_of(c);
  if (c->item_length < PIG_MEDIA_HEAD) return 0;
  auto* block = const_cast<uint8_t*>(item(c)) + PIG_MEDIA_HEAD;
  const auto size = static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD);
  if (med_stored_kind(block, size) != MED_RECORD || le_get32(block + 42) != 56) return 0;
  const uint32_t payload = le_get32(block + 38);
  if (payload > size - 56 || payload < 6) return 0;
  uint8_t* p = block + 56;
  const bool embedded = le_get32(p) == 3;
  if (embedded && payload < 8) return 0;
  const uint32_t l = embedded ? le_get32(p + 4) : 6;
  // A payload that does not read is kept as it came, record and all.
  if (uint64_t{l} + 260 != payload) return 0;
  const RecordId from = rm_make_id(c->file, le_get32(p + l + 256) & 0xFFFF);
  RecordInfo info{};
  if (rm_id_number(from) < 2 || !rm_record_info(from, &info) || info.type != MED_RT_DATA) return 0;
  RecordId to = 0;
  if (int32_t err = copy_record_to_dest(w, from, MED_RT_DATA, &to)) return err;
  le_put32(p + l + 256, to);
  return 0;
}

int32_t size_bitmap_record(PigContext* c) {
  RecordInfo info{};
  if (c->file && rm_record_info(record_of(c), &info)) walk_of(c)->size += info.stored_size;
  return 0;
}

int32_t size_media(PigContext* c) {
  walk_of(c)->size += med_stored_size(walk_of(c)->owner, item(c) + PIG_MEDIA_HEAD,
                                      static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD));
  return 0;
}

int32_t visit_media(PigContext* c) {
  Walk* w = walk_of(c);
  if (c->item_length >= PIG_MEDIA_HEAD)
    w->visit(w->user, item(c) + PIG_MEDIA_HEAD, static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD));
  return 0;
}

uint32_t word_sum(const uint8_t* p, uint64_t size) {
  uint32_t sum = 0;
  const uint64_t words = size ? (size - 1) / 4 : 0;
  for (uint64_t i = 0; i < words; ++i) sum += le_get32(p + 4 * i);
  return sum;
}

// Runs `use` on the locked bitmap record of the item, when it can be fetched.
template <typename Use>
void with_record(PigContext* c, Use use) {
  if (!c->file) return;
  const RecordId id = record_of(c);
  win::HGLOBAL record = rm_get_record(id);
  if (!record) return;
  if (auto* p = static_cast<const uint8_t*>(mem_lock(record))) {
    use(p, mem_get_size(record));
    mem_unlock(record);
  }
  rm_release_record(id, 0);
}

int32_t sum_bitmap(PigContext* c) {
  walk_of(c)->sum += word_sum(item(c), static_cast<uint64_t>(c->item_length));
  return 0;
}

int32_t sum_bitmap_record(PigContext* c) {
  with_record(c, [&](const uint8_t* p, uint64_t size) { walk_of(c)->sum += word_sum(p, size); });
  return 0;
}

int32_t depth_bitmap(PigContext* c) {
  const uint8_t* header = item(c) + PIG_BITMAP_HEAD + le_get32(item(c) + 6);
  walk_of(c)->depth = std::max<uint32_t>(walk_of(c)->depth, le_get16(header + 14));
  return 0;
}

int32_t depth_bitmap_record(PigContext* c) {
  const uint32_t m = le_get32(item(c) + 46);
  with_record(c, [&](const uint8_t* p, uint64_t size) {
    if (uint64_t{m} + 40 <= size)
      walk_of(c)->depth = std::max<uint32_t>(walk_of(c)->depth, le_get16(p + m + 14));
  });
  return 0;
}

}  // namespace

PigPicture pig_from_bitmap(win::HGLOBAL bitmap, const PigBitmapSpec* spec) {
  if (!bitmap || !spec) return {nullptr, 0};
  const int file = spec->file & 0xFFFF;
  const uint8_t mode = static_cast<uint8_t>(spec->mode);
  PigContext c{};
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  if (pig_open_writer(file, &c, 512, 512) != PIG_OK) {
    pig_close(&c);
    return {nullptr, file};
  }
  // Modes 0 and 1: the white background that touches the border shows through.
  win::HGLOBAL mask = nullptr;
  if (mode <= 1 && dib_matte_mask(bitmap, &mask, COLOR_WHITE, DIB_MASK_POLARITY_WHITE) != 0) mask = nullptr;
  pig_set_mode(&c, mode);
  pig_set_fill_color(&c, 0x000000);
  pig_set_fill_back_color(&c, 0xFFFFFF);
  // The current palette is shared: the context only borrows it.
  pig_set_palette(&c, color_current_palette(), color_current_palette_hash());
  const int e = spec->allow_record ? pig_record_bitmap(&c, bitmap, mask, &spec->rect, &spec->rect)
                                   : pig_record_bitmap_inline(&c, bitmap, mask, &spec->rect, &spec->rect);
  c.palette = win::HPALETTE();
  PigPicture made = pig_close(&c);
  mem_free(mask);
  if (e != PIG_OK && made.picture) {
    pig_play_standard(made.picture, made.file, 0);
    mem_free(made.picture);
    made.picture = nullptr;
  }
  return made;
}

int pig_is_opaque(win::HGLOBAL picture, int file) {
  Walk w;
  if (!pig_get_recorded_bounds(picture, file, &w.origin)) return 0;
  run(&w, picture, file, [](PigCallback* e) {
    e[PIG_BITMAP] = opaque_bitmap;
    e[PIG_BITMAP_RECORD] = opaque_bitmap_record;
    e[PIG_RECT] = opaque_rect;
  });
  return w.opaque;
}

int pig_play_standard(win::HGLOBAL picture, int file, uint32_t owner) {
  if (!picture || !file || pig_check(picture) != PIG_OK) return 0;
  Walk w;
  w.owner = owner;
  return run(&w, picture, file, [](PigCallback* e) {
    e[PIG_BITMAP_RECORD] = delete_bitmap_record;
    e[PIG_MEDIA] = release_media;
  });
}

int pig_play_standard_except(win::HGLOBAL picture, int file, uint32_t owner, win::HGLOBAL kept) {
  if (!picture || !file || pig_check(picture) != PIG_OK) return 0;
  KeptMedia k;
  k.owner = owner;
  // When the new picture cannot be read whole, what it still holds is not
  // known: every media item then stays (a stale block is better than lost
  // media).
  const bool known = kept && pig_for_each_media(kept, file, note_kept, &k) == 0;
  Walk w;
  w.owner = owner;
  w.kept_blocks = &k.blocks;
  w.kept_tags = &k.tags;
  w.kept_chunked = k.chunked;
  if (!known)
    return run(&w, picture, file, [](PigCallback* e) { e[PIG_BITMAP_RECORD] = delete_bitmap_record; });
  return run(&w, picture, file, [](PigCallback* e) {
    e[PIG_BITMAP_RECORD] = delete_bitmap_record;
    e[PIG_MEDIA] = release_media_not_kept;
  });
}

void pig_play_stored_picture(int file, uint32_t icon, uint32_t record) {
  const RecordId id = record;
  win::HGLOBAL picture = rm_get_record(id);
  if (!picture) return;
  pig_play_standard(picture, file, icon);
  rm_release_record(id, 0);
}

RecordId pig_copy_to_file(RecordId picture, int dest_file) {
  if (!picture || rm_record_size(picture, 1) == 0) return 0;
  win::HGLOBAL stored = rm_get_record(picture);
  if (!stored) return 0;
  win::HGLOBAL block = mem_dup(stored);
  rm_release_record(picture, 0);
  if (!block) return 0;
  Walk w;
  w.dest_file = dest_file;
  int r = pig_check(block);
  if (r == PIG_OK)
    r = run(&w, block, rm_id_slot(picture),
            [](PigCallback* e) { e[PIG_BITMAP_RECORD] = copy_bitmap_record; });
  RecordId made = 0;
  if (r == PIG_OK) {
    const uint16_t number = rm_free_record_number(rm_make_id(dest_file, 2));
    made = rm_make_id(dest_file, number);
    if (!number || rm_put_record(made, PIG_RECORD_TYPE, block, mem_get_size(block)) != 0) {
      made = 0;
    } else {
      rm_release_record(made, 0);
    }
  }
  if (!made) {
    for (RecordId id : w.made) rm_delete_record(id);
    mem_free(block);
  }
  return made;
}

int pig_copy_picture_items(uint32_t source, uint32_t target, uint32_t record, int /*flags*/) {
  const RecordId id = record;
  const int from = nd_id_file(source);
  if (!rm_id_number(id) || !from) return 0;
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return rm_last_error() ? rm_last_error() : 8;
  win::HGLOBAL block = mem_dup(stored);
  rm_release_record(id, 0);
  if (!block) return 8;
  // A picture that does not read stays as it was copied.
  if (pig_check(block) != PIG_OK) {
    mem_free(block);
    return 0;
  }
  Walk w;
  w.dest_file = nd_id_file(target);
  const int r = run(&w, block, from, [](PigCallback* e) {
    e[PIG_BITMAP_RECORD] = copy_bitmap_record_if_held;
    e[PIG_MEDIA] = copy_media_record;
  });
  if (r == PIG_OK && !w.made.empty() && rm_put_record(id, PIG_RECORD_TYPE, block, mem_get_size(block)) == 0) {
    rm_release_record(id, 0);
    return 0;
  }
  for (RecordId made : w.made) rm_delete_record(made);
  mem_free(block);
  // Only a copy that could not be made fails; an item the walk cannot read
  // leaves the picture as it was copied, as a damaged picture is kept.
  if (r == PIG_OK) return w.made.empty() ? 0 : (rm_last_error() ? rm_last_error() : 8);
  if (r == PIG_ERR_MEMORY) return 8;
  if (r == PIG_ERR_RECORD) return rm_last_error() ? rm_last_error() : 8;
  return 0;
}

uint32_t pig_stored_size(RecordId picture, uint32_t owner) {
  RecordInfo info{};
  if (!picture || !rm_record_info(picture, &info)) return 0;
  Walk w;
  w.owner = owner;
  w.size = info.stored_size;
  win::HGLOBAL block = rm_get_record(picture);
  if (block) {
    run(&w, block, rm_id_slot(picture), [](PigCallback* e) {
      e[PIG_BITMAP_RECORD] = size_bitmap_record;
      e[PIG_MEDIA] = size_media;
    });
    rm_release_record(picture, 0);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(w.size, UINT32_MAX));
}

int pig_for_each_media(win::HGLOBAL picture, int file, PigMediaVisit visit, void* user) {
  if (!picture || !visit) return PIG_ERR_NONE;
  // A picture that does not read is never "no media": the caller must not
  // take it for one that names none.
  const int checked = pig_check(picture);
  if (checked != PIG_OK) return checked;
  Walk w;
  w.visit = visit;
  w.user = user;
  return run(&w, picture, file, [](PigCallback* e) { e[PIG_MEDIA] = visit_media; });
}

uint32_t pig_bitmap_checksum(win::HGLOBAL picture, int file) {
  Walk w;
  run(&w, picture, file, [](PigCallback* e) {
    e[PIG_BITMAP] = sum_bitmap;
    e[PIG_BITMAP_RECORD] = sum_bitmap_record;
  });
  return w.sum;
}

uint32_t pig_max_bit_depth(win::HGLOBAL picture, int file) {
  Walk w;
  run(&w, picture, file, [](PigCallback* e) {
    e[PIG_BITMAP] = depth_bitmap;
    e[PIG_BITMAP_RECORD] = depth_bitmap_record;
  });
  return w.depth & 0xFFFF;
}
