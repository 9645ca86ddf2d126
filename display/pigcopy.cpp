// Picture copying: the copy table whose entries read an item of the source
// and call the recording operation on the destination, so that state items
// become pending changes and only those a drawing item needs survive.
#include "display/pigcopy.h"

#include <cstring>
#include <vector>

#include "display/dib.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/record.h"

namespace {

// Re-records a stored picture by playing its items through a table of small functions, each of
// which unpacks an item of the source and calls the matching operation on the destination. Reader
// and writer sit side by side in one PigCopyContext, so a function that is handed only the source
// context can still find the destination. State items go to the destination's setters, drawing
// items to its record and write operations. pig_copy_begin has to come first, then pig_copy_run,
// then pig_copy_end, which closes both sides and carries the source's bounds over.
PigCopyContext* copy_of(PigContext* source) {
  // The cast holds only while source is the first member of PigCopyContext and the context being
  // played is the one inside it; a free-standing PigContext would make dest() point at unrelated
  // memory.
  return reinterpret_cast<PigCopyContext*>(source);
}

PigContext* dest(PigContext* source) {
  return &copy_of(source)->dest;
}

const uint8_t* it(PigContext* source) {
  return source->item;
}

// Puts bytes 2 to 4 together with the lowest byte first: hex bytes 11 22 33 give 0x332211, and the
// top byte of the result stays zero.
uint32_t color_at(const uint8_t* item) {
  return item[2] | static_cast<uint32_t>(item[3]) << 8 | static_cast<uint32_t>(item[4]) << 16;
}

int32_t copy_fill_on(PigContext* s) {
  return pig_set_fill_on(dest(s));
}
int32_t copy_fill_off(PigContext* s) {
  return pig_set_fill_off(dest(s));
}
int32_t copy_mark(PigContext* s) {
  return pig_record_mark(dest(s));
}
int32_t copy_fill_color(PigContext* s) {
  return pig_set_fill_color(dest(s), color_at(it(s)));
}
int32_t copy_fill_back_color(PigContext* s) {
  return pig_set_fill_back_color(dest(s), color_at(it(s)));
}
// The length of the comment's data is whatever the item holds after its head, so an item of
// PIG_COMMENT_HEAD + 10 bytes passes on 10.
int32_t copy_comment(PigContext* s) {
  return pig_record_comment(dest(s), static_cast<uint32_t>(s->item_length - PIG_COMMENT_HEAD),
                            le_get16(it(s) + 6), it(s) + PIG_COMMENT_HEAD);
}
int32_t copy_fill_pattern(PigContext* s) {
  return pig_set_fill_pattern(dest(s), it(s) + 2);
}
int32_t copy_line_pattern(PigContext* s) {
  return pig_set_line_pattern(dest(s), it(s) + 2);
}
int32_t copy_line_on(PigContext* s) {
  return pig_set_line_on(dest(s));
}
int32_t copy_line_off(PigContext* s) {
  return pig_set_line_off(dest(s));
}
int32_t copy_pen_size(PigContext* s) {
  return pig_set_pen_size(dest(s), le_get16s(it(s) + 2), le_get16s(it(s) + 4));
}
int32_t copy_line_color(PigContext* s) {
  return pig_set_line_color(dest(s), color_at(it(s)));
}
int32_t copy_line_back_color(PigContext* s) {
  return pig_set_line_back_color(dest(s), color_at(it(s)));
}
int32_t copy_group_begin(PigContext* s) {
  return pig_group_begin(dest(s));
}
int32_t copy_group_end(PigContext* s) {
  return pig_group_end(dest(s));
}
int32_t copy_attr_b_on(PigContext* s) {
  return pig_set_attr_b_on(dest(s));
}
int32_t copy_attr_b_off(PigContext* s) {
  return pig_set_attr_b_off(dest(s));
}
int32_t copy_arrows(PigContext* s) {
  return pig_set_arrows(dest(s), it(s)[2]);
}
int32_t copy_no_arrows(PigContext* s) {
  return pig_clear_arrows(dest(s));
}
int32_t copy_attr_a(PigContext* s) {
  return pig_set_attr_a(dest(s), it(s)[2]);
}
// Serves the four reserved item codes with an error, so that such an item is reported to the
// player and does not count as copied.
int32_t copy_refused(PigContext*) {
  return PIG_ERR_NOT_COPYABLE;
}

win::RECT rect_at(PigContext* s, int offset) {
  return pig_get_rect(it(s) + offset);
}

}  // namespace

int32_t pig_copy_mode(PigContext* s) {
  return pig_set_mode(dest(s), it(s)[2]);
}

int32_t pig_copy_index_map(PigContext* s) {
  return pig_record_index_map(dest(s), le_get32s(it(s) + 6), le_get32(it(s) + 10),
                              it(s) + PIG_INDEX_MAP_HEAD);
}

int32_t pig_copy_color_table(PigContext* s) {
  return pig_record_color_table(dest(s), static_cast<uint32_t>(s->item_length - PIG_COLOR_TABLE_HEAD),
                                le_get32s(it(s) + 6), it(s) + PIG_COLOR_TABLE_HEAD);
}

// The item is laid out as head, m bytes of mask, header, bits. The m bytes are stepped over
// whether or not the flag at offset 30 says that a mask is to be used, because the header lies
// behind them either way.
int32_t pig_copy_bitmap(PigContext* s) {
  const uint8_t* item = it(s);
  uint32_t m = le_get32(item + 6);
  const uint8_t* header_at = item + PIG_BITMAP_HEAD + m;
  DibHeader h;
  // Copied out because a mask of odd length leaves the header unaligned inside the item. The parts
  // then point at this local and into the item, so they are good only for the duration of the
  // write call.
  std::memcpy(&h, header_at, sizeof h);
  PigBitmapParts parts{};
  parts.header = &h;
  parts.bits = header_at + sizeof h;
  parts.bits_size = static_cast<uint32_t>(pig_dib_bits_size(&h));
  if (le_get32(item + 30) != 0) {
    parts.mask = item + PIG_BITMAP_HEAD;
    parts.mask_size = m;
  }
  win::RECT src = rect_at(s, 10), dst = rect_at(s, 18);
  return pig_write_bitmap_item(dest(s), &parts, &src, &dst);
}

// Loads the bitmap's record from the source's file, checks it and hands its pieces to the
// destination. The block stays locked until the write has returned, since the parts point straight
// into it.
int32_t pig_copy_bitmap_record(PigContext* s) {
  const uint8_t* item = it(s);
  RecordId id = rm_make_id(s->file, le_get32(item + 10));
  win::HGLOBAL record = s->file ? rm_get_record(id) : nullptr;
  if (!record) return PIG_ERR_RECORD;
  uint64_t size = mem_get_size(record);
  const auto* p = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t m = le_get32(item + 6);
  // A value of -1 at offset 42 marks a bitmap without a mask.
  const bool has_mask = le_get32s(item + 42) != -1;
  // Stays the answer if one of the checks below fails; only a write that was attempted replaces
  // it.
  int32_t r = PIG_ERR_DAMAGED;
  // The record comes from a file: the mask, the header and the bits must all
  // be inside it before they are copied.
  if (p && uint64_t{m} + sizeof(DibHeader) <= size && pig_dib_header_sound(p + m) && le_get32(p + m) == 40) {
    DibHeader h;
    std::memcpy(&h, p + m, sizeof h);
    uint64_t bits = pig_dib_bits_size(&h);
    bool mask_ok = !has_mask || (m > 0 && pig_dib_extent(p, m) != 0);
    // The sum is made in 64 bits so that a huge m cannot wrap round to a small total. With m =
    // 100, a 40-byte header and 200 bytes of bits, the record must hold at least 340 bytes.
    if (mask_ok && uint64_t{m} + sizeof h + bits <= size) {
      PigBitmapParts parts{};
      parts.header = &h;
      parts.bits = p + m + sizeof h;
      parts.bits_size = static_cast<uint32_t>(bits);
      if (has_mask) {
        parts.mask = p;
        parts.mask_size = m;
      }
      // The item may also carry a bitmap of its own behind its head. It lives in the item and not
      // in the record, and takes up the rest of the item's length.
      if (le_get32(item + 50) != 0) {
        parts.inline_bitmap = item + PIG_BITMAP_RECORD_HEAD;
        parts.inline_size = static_cast<uint32_t>(s->item_length - PIG_BITMAP_RECORD_HEAD);
      }
      win::RECT src = rect_at(s, 14), dst = rect_at(s, 22), third = rect_at(s, 30);
      r = pig_write_bitmap_record_item(1, dest(s), &parts, &src, &dst, &third);
    }
  }
  // Reached on success and on damage alike, so that lock and fetch are both undone, the lock
  // first.
  if (p) mem_unlock(record);
  rm_release_record(id, 0);
  return r;
}

int32_t pig_copy_rect(PigContext* s) {
  win::RECT r = rect_at(s, 2);
  return pig_record_rect(dest(s), &r);
}

int32_t pig_copy_line(PigContext* s) {
  const uint8_t* item = it(s);
  return pig_record_line(dest(s), le_get16s(item + 2), le_get16s(item + 4), le_get16s(item + 6),
                         le_get16s(item + 8));
}

int32_t pig_copy_oval(PigContext* s) {
  win::RECT r = rect_at(s, 2);
  return pig_record_oval(dest(s), &r);
}

int32_t pig_copy_round_rect(PigContext* s) {
  win::RECT r = rect_at(s, 2);
  return pig_record_round_rect(dest(s), &r, le_get16s(it(s) + 10), le_get16s(it(s) + 12));
}

int32_t pig_copy_arc(PigContext* s) {
  const uint8_t* item = it(s);
  win::RECT r = rect_at(s, 2);
  return pig_record_arc(dest(s), &r, le_get16s(item + 10), le_get16s(item + 12), le_get16s(item + 14),
                        le_get16s(item + 16));
}

int32_t pig_copy_pie(PigContext* s) {
  const uint8_t* item = it(s);
  win::RECT r = rect_at(s, 2);
  return pig_record_pie(dest(s), &r, le_get16s(item + 10), le_get16s(item + 12), le_get16s(item + 14),
                        le_get16s(item + 16));
}

// Points are 4 bytes each behind the head, so point 3 starts at PIG_POLYGON_HEAD + 12. They are
// widened into a vector because the recording call takes win::POINT; running out of memory there
// is turned into an error code before anything has been recorded.
int32_t pig_copy_polygon(PigContext* s) {
  const uint8_t* item = it(s);
  int16_t n = le_get16s(item + 14);
  std::vector<win::POINT> points;
  try {
    points.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return PIG_ERR_MEMORY;
  }
  for (int16_t i = 0; i < n; ++i) points[i] = pig_get_point(item + PIG_POLYGON_HEAD + 4 * i);
  win::RECT r = rect_at(s, 6);
  return pig_record_polygon(dest(s), &r, n, points.data());
}

int32_t pig_copy_text(PigContext* s) {
  win::RECT r = rect_at(s, 6);
  return pig_record_text(dest(s), &r, it(s) + PIG_TEXT_HEAD,
                         static_cast<uint32_t>(s->item_length - PIG_TEXT_HEAD));
}

int32_t pig_copy_ole(PigContext* s) {
  win::RECT r = rect_at(s, 6);
  return pig_record_ole(dest(s), &r, it(s) + PIG_OLE_HEAD,
                        static_cast<uint32_t>(s->item_length - PIG_OLE_HEAD));
}

int32_t pig_copy_media(PigContext* s) {
  win::RECT r = rect_at(s, 6), source = rect_at(s, 16);
  return pig_record_media(dest(s), &r, le_get16s(it(s) + 14), &source, it(s) + PIG_MEDIA_HEAD,
                          static_cast<uint32_t>(s->item_length - PIG_MEDIA_HEAD));
}

// Clears the whole context before setting it up, so one that is still open must be ended first or
// its handles are lost. Afterwards the context must stay where it is: the emitted and pending
// pointers lead into its own state arrays, and a copied or moved context would go on using the old
// ones.
int pig_copy_begin(PigCopyContext* copy, win::HGLOBAL source, int source_file, int dest_file) {
  if (!copy) return PIG_ERR_CONTEXT;
  *copy = PigCopyContext{};
  for (PigDrawState& st : copy->source_states) pig_state_init(&st);
  for (PigDrawState& st : copy->dest_states) pig_state_init(&st);
  copy->source.emitted = &copy->source_states[0];
  copy->source.pending = &copy->source_states[1];
  copy->dest.emitted = &copy->dest_states[0];
  copy->dest.pending = &copy->dest_states[1];
  int r = pig_open_reader(source, source_file, &copy->source);
  if (r != PIG_OK) return r;
  // Whatever keeps the writer from opening is reported as lack of memory. The reader is already
  // open here and is closed again, so after a failed begin there is nothing left to end.
  if (pig_open_writer(dest_file, &copy->dest, 512, 512) != PIG_OK) {
    pig_close(&copy->source);
    return PIG_ERR_MEMORY;
  }
  // Codes without an assignment below keep the null entry from the clearing above. Since the table
  // is filled here, a caller's replacements have to be made after this call.
  PigCallback* e = copy->table.entry;
  e[PIG_FILL_ON] = copy_fill_on;
  e[PIG_FILL_OFF] = copy_fill_off;
  e[PIG_MARK] = copy_mark;
  e[PIG_FILL_COLOR] = copy_fill_color;
  e[PIG_FILL_BACK_COLOR] = copy_fill_back_color;
  e[PIG_COMMENT] = copy_comment;
  e[PIG_FILL_PATTERN] = copy_fill_pattern;
  e[PIG_LINE_PATTERN] = copy_line_pattern;
  e[PIG_LINE_ON] = copy_line_on;
  e[PIG_LINE_OFF] = copy_line_off;
  e[PIG_PEN_SIZE] = copy_pen_size;
  e[PIG_LINE_COLOR] = copy_line_color;
  e[PIG_LINE_BACK_COLOR] = copy_line_back_color;
  e[PIG_GROUP_BEGIN] = copy_group_begin;
  e[PIG_GROUP_END] = copy_group_end;
  e[PIG_ATTR_B_ON] = copy_attr_b_on;
  e[PIG_ATTR_B_OFF] = copy_attr_b_off;
  e[PIG_ARROWS] = copy_arrows;
  e[PIG_NO_ARROWS] = copy_no_arrows;
  e[PIG_MODE] = pig_copy_mode;
  e[PIG_ATTR_A] = copy_attr_a;
  e[PIG_COLOR_INDEX_MAP] = pig_copy_index_map;
  e[PIG_COLOR_TABLE] = pig_copy_color_table;
  e[PIG_BITMAP_RECORD] = pig_copy_bitmap_record;
  e[PIG_BITMAP] = pig_copy_bitmap;
  e[PIG_RECT] = pig_copy_rect;
  e[PIG_LINE] = pig_copy_line;
  e[PIG_OVAL] = pig_copy_oval;
  e[PIG_ROUND_RECT] = pig_copy_round_rect;
  e[PIG_ARC] = pig_copy_arc;
  e[PIG_PIE] = pig_copy_pie;
  e[PIG_POLYGON] = pig_copy_polygon;
  e[PIG_TEXT] = pig_copy_text;
  e[PIG_OLE_OBJECT] = pig_copy_ole;
  e[PIG_MEDIA] = pig_copy_media;
  e[PIG_RESERVED_12] = copy_refused;
  e[PIG_RESERVED_16] = copy_refused;
  e[PIG_RESERVED_44] = copy_refused;
  e[PIG_RESERVED_48] = copy_refused;
  return PIG_OK;
}

// Plays the source and returns the player's result unchanged. Nothing is closed here, so
// pig_copy_end is needed even when the run fails.
int pig_copy_run(PigCopyContext* copy) {
  if (!copy) return PIG_ERR_CONTEXT;
  return pig_play(&copy->source, &copy->table, PIG_PLAY_LIMIT);
}

// Releases what the reading side gathered, then closes both sides. A null context gives an empty
// picture with file 0.
PigPicture pig_copy_end(PigCopyContext* copy) {
  if (!copy) return {nullptr, 0};
  mem_free(copy->source_states[1].color_table);
  // Cleared along with the free, so that the state no longer holds a dead handle when the source
  // is closed.
  copy->source_states[1].color_table = nullptr;
  if (copy->source.palette) {
    win::DeleteObject(copy->source.palette);
    copy->source.palette = win::HPALETTE();
  }
  // The origin rectangle is read while the source is still open, and kept until the new picture
  // exists to receive it.
  win::RECT origin{};
  bool have_origin = pig_get_recorded_bounds(copy->source.picture, copy->source.file, &origin);
  // Has to be set before the destination is closed, because that close yields the finished
  // picture.
  copy->dest.bounds = copy->source.bounds;
  pig_close(&copy->source);
  PigPicture made = pig_close(&copy->dest);
  // Skipped when the close gave no picture or the source had no origin rectangle to pass on.
  if (made.picture && have_origin) pig_set_recorded_bounds(made.picture, made.file, &origin);
  return made;
}
