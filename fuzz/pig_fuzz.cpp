// Stored pictures from arbitrary bytes: checked, played through the state
// callbacks and a table that reads every item it is handed to its last
// byte, copied, and the copy played again; and converted from the other
// byte order and back; hit-tested at points across its bounds and drawn
// onto a small surface, made into a metafile that is played back, and into
// a bitmap block when it is small; turned into display objects, which must
// be written out again (twice, which must give the same bytes). The block
// is exactly as long as the input, so any read past an item or the picture
// shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/objpig.h"
#include "display/pigcopy.h"
#include "display/pigdraw.h"
#include "display/pigexec.h"
#include "display/pigform.h"
#include "display/pighit.h"
#include "display/pigobjs.h"
#include "frame/le.h"
#include "frame/mem32_w.h"

namespace {

struct Reading {
  PigPlayContext play;
  uint32_t sum;
};

// Touches every byte of the item, so that an item handed on with a length
// past the block is caught.
int32_t read_whole(PigContext* c) {
  auto* r = reinterpret_cast<Reading*>(c);
  for (int32_t i = 0; i < c->item_length; ++i) r->sum += c->item[i];
  return 0;
}

int play_reading(win::HGLOBAL picture) {
  Reading r{};
  if (pig_draw_begin(&r.play, picture, 0) != 0) return -1;
  pig_state_table(&r.play.table);
  for (int op = 0; op < 256; ++op)
    if (!r.play.table.entry[op]) r.play.table.entry[op] = read_whole;
  int result = pig_draw_run(&r.play);
  pig_draw_end(&r.play);
  return result;
}

struct Converting {
  PigContext context;
  bool from_foreign;
};

int32_t convert_item(PigContext* c) {
  return pig_convert_item(const_cast<uint8_t*>(c->item), c->item_length,
                          reinterpret_cast<Converting*>(c)->from_foreign);
}

// Converts the picture's items in place; the walk's result.
int convert(win::HGLOBAL picture, bool from_foreign, int32_t count, int32_t data_size) {
  static PigCallbackTable table = [] {
    PigCallbackTable t{};
    for (PigCallback& e : t.entry) e = convert_item;
    return t;
  }();
  Converting c{};
  if (pig_open_reader(picture, 0, &c.context) != 0) return -1;
  c.from_foreign = from_foreign;
  c.context.item_count = count;
  c.context.data_size = data_size;
  int r = pig_play_ex(&c.context, &table, PIG_PLAY_LIMIT, 1, from_foreign ? 1 : 0);
  pig_close(&c.context);
  return r;
}

void free_objects(DisplayList* list) {
  if (dml_lock(list)) {
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) dobj_send(o, DM_REMOVE, nullptr);
    dml_unlock(list);
  }
  dml_free(list);
}

// The picture's objects written out as a picture; none when the picture
// does not become objects. Objects made from a picture can always be
// written out again: otherwise a display opened for editing could not be
// stored.
win::HGLOBAL through_objects(win::HGLOBAL picture) {
  DisplayList list{};
  dml_init(&list);
  win::HGLOBAL out = nullptr;
  if (pig_to_display_objects(picture, 0, &list, 0, nullptr, 0) == 0) {
    out = pig_conv_objects(&list, 0, 0);
    if (!out) abort();
  }
  free_objects(&list);
  return out;
}

bool same_bytes(win::HGLOBAL a, win::HGLOBAL b) {
  const size_t n = mem_get_size(a);
  if (n != mem_get_size(b)) return false;
  bool same = std::memcmp(mem_lock(a), mem_lock(b), n) == 0;
  mem_unlock(a);
  mem_unlock(b);
  return same;
}

win::HGLOBAL block_of(const uint8_t* data, size_t size) {
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE);
  if (h && size) {
    std::memcpy(mem_lock(h), data, size);
    mem_unlock(h);
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  win::HGLOBAL picture = block_of(data, size);
  if (!picture) return 0;
  pig_check(picture);
  play_reading(picture);

  // Hit tests read bitmaps' pixels and run-length data; drawing stretches
  // them: neither may read past an item.
  win::RECT bounds{};
  if (pig_get_bounds(picture, 0, &bounds)) {
    const int32_t xs[3] = {bounds.left, (bounds.left + bounds.right) / 2, bounds.right - 1};
    const int32_t ys[3] = {bounds.top, (bounds.top + bounds.bottom) / 2, bounds.bottom - 1};
    for (int32_t x : xs)
      for (int32_t y : ys) {
        win::RECT area{x - 1, y - 1, x + 2, y + 2};
        pig_hit_test(picture, 0, x, y, &area, 0);
      }
    static win::HDC dc = [] {
      win::HDC d = win::CreateCompatibleDC(win::HDC());
      win::SelectObject(d, win::CreateBitmap(16, 16, 1, 32, nullptr));
      return d;
    }();
    PigDrawRequest q{};
    q.device = dc;
    q.picture = picture;
    pig_draw(&q);

    // The metafile records what the drawing made and plays back onto the
    // same surface; the bitmap forms are made only for small pictures.
    if (win::HGLOBAL block = pig_to_metafile(picture, 0, 0, 0)) {
      if (auto* m = static_cast<win::METAFILEPICT*>(mem_lock(block))) {
        win::PlayMetaFile(dc, m->hMF);
        mem_unlock(block);
      }
      pig_metafile_free(block);
    }
    win::RECT origin{};
    if (pig_get_recorded_bounds(picture, 0, &origin) && origin.right - origin.left <= 64 &&
        origin.bottom - origin.top <= 64)
      mem_free(pig_to_dib(picture, 0, 0, 0, win::HPALETTE{}));
  }

  // A picture made from display objects is sound, and a second round
  // through objects gives it byte for byte.
  if (win::HGLOBAL first = through_objects(picture)) {
    if (pig_check(first) != 0) abort();
    win::HGLOBAL second = through_objects(first);
    if (!second || !same_bytes(first, second)) abort();
    mem_free(first);
    mem_free(second);
  }

  PigCopyContext copy;
  if (pig_copy_begin(&copy, picture, 0, 0) == 0) {
    int run = pig_copy_run(&copy);
    PigPicture made = pig_copy_end(&copy);
    // A copy that ran to its end is a sound picture that plays whole.
    if (run == 0 && made.picture && (pig_check(made.picture) != 0 || play_reading(made.picture) != 0))
      abort();
    mem_free(made.picture);
  }

  // Converting from the other order and back leaves the bytes as they were
  // whenever the first walk gets through.
  if (size >= static_cast<size_t>(PIG_HEADER_SIZE)) {
    int32_t count = static_cast<int32_t>(__builtin_bswap32(le_get32(data + PIG_HDR_ITEM_COUNT)));
    int32_t data_size = static_cast<int32_t>(__builtin_bswap32(le_get32(data + PIG_HDR_DATA_SIZE)));
    if (convert(picture, true, count, data_size) == 0) {
      if (convert(picture, false, count, data_size) != 0) abort();
      if (std::memcmp(mem_lock(picture), data, size) != 0) abort();
      mem_unlock(picture);
    }
  }
  mem_free(picture);
  return 0;
}
