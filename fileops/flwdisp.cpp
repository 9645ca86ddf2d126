// Packaged display pictures: each picture played item by item into a new
// recording whose bitmaps are stored at their drawn size, whose OLE objects
// become bitmaps unless kept as objects, and whose masks are made once here
// instead of at every play-back.
#include "fileops/flwdisp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/color.h"
#include "display/color_w.h"
#include "display/dib_w.h"
#include "display/dibmsk_w.h"
#include "display/pigcopy.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/medelem.h"
#include "media/medstored.h"
#include "media/oleobj.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/record.h"

namespace {

// The file marks a packaged piece that still holds OLE objects with this
// directory word set to 1.
constexpr int kOleKeptWord = 1;

struct DisplayCopy {
  PigCopyContext copy;  // first: the callbacks reach the rest from its address
  PackageOptions* o = nullptr;
  IconId icon = 0;    // the icon whose picture it is (its media, tags and records)
  IconId target = 0;  // the new icon
  uint8_t mode = 0;
  win::HGLOBAL colors = nullptr;  // the pending colour table (header and entries)
  bool kept_ole = false;
  int error = 0;  // the writer's code for a handler's failure
  bool palette_taken = false;
  win::HPALETTE file_palette{};  // the file's palette, taken once per picture
  uint32_t file_palette_id = 0;
};

DisplayCopy* of(PigContext* s) {
  return reinterpret_cast<DisplayCopy*>(s);
}

int32_t fail(PigContext* s, int error) {
  of(s)->error = error;
  return PIG_ERR_DAMAGED;
}

int store_error(int fallback) {
  return g_rm_error ? g_rm_error : fallback;
}

bool same_size(const win::RECT& a, const win::RECT& b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

int32_t on_mode(PigContext* s) {
  of(s)->mode = s->item[2];
  return pig_copy_mode(s);
}

int32_t on_color_table(PigContext* s) {
  if (int r = pig_item_color_table(s, &of(s)->colors)) return r;
  return pig_copy_color_table(s);
}

// A palette item made for another palette than the file's is made again for
// the file's, or dropped when the file has none.
int32_t on_index_map(PigContext* s) {
  DisplayCopy* d = of(s);
  if (!d->colors) return pig_copy_index_map(s);
  if (!d->palette_taken) {
    d->palette_taken = true;
    d->file_palette_id = color_file_palette(&d->file_palette);
    // Stretched 8-bit bitmaps get a palette item for it too.
    if (d->file_palette) pig_set_palette(&d->copy.dest, d->file_palette, d->file_palette_id);
  }
  if (le_get32(s->item + 10) == d->file_palette_id && d->file_palette_id) return pig_copy_index_map(s);
  if (!d->file_palette) return PIG_OK;
  auto* table = static_cast<const uint8_t*>(mem_lock(d->colors));
  if (!table) return fail(s, 8);
  DibHeader h;
  std::memcpy(&h, table, sizeof h);
  const uint32_t count = std::min<uint32_t>(h.colors_used, PIG_MAX_COLORS);
  uint8_t map[PIG_MAX_COLORS] = {};
  dib_palette_index_map(reinterpret_cast<const DibHeader*>(table), map, d->file_palette);
  mem_unlock(d->colors);
  return pig_record_index_map(&d->copy.dest, static_cast<int32_t>(count), d->file_palette_id, map);
}

// Writes a packed bitmap drawn at `dst`, masked by the current mode; the
// recorder keeps it inline or moves it to a record of its own by its size.
int32_t write_new_bitmap(PigContext* s, win::HGLOBAL bitmap, const win::RECT& dst) {
  DisplayCopy* d = of(s);
  win::HGLOBAL mask = nullptr;
  int e = 0;
  if (d->mode == 0)
    e = dib_matte_mask(bitmap, &mask, COLOR_WHITE, DIB_MASK_POLARITY_WHITE);
  else if (d->mode == 1)
    e = dib_color_mask(bitmap, &mask, COLOR_WHITE, DIB_MASK_POLARITY_WHITE);
  int32_t r = PIG_ERR_MEMORY;
  if (e == 0) {
    DibHeader h;
    std::memcpy(&h, mem_lock(bitmap), sizeof h);
    mem_unlock(bitmap);
    const int32_t rows = h.height < 0 ? -h.height : h.height;
    const win::RECT src{0, 0, h.width, rows};
    r = pig_record_bitmap(&d->copy.dest, bitmap, mask, &src, &dst);
  }
  mem_free(mask);
  if (r == PIG_ERR_MEMORY) d->error = 8;
  return r;
}

// Stretches the bitmap whose header is at `header` (its bits behind it, the
// picture's colour table as its colours) from `src` to the size of `dst`.
int32_t stretch_and_write(PigContext* s, const uint8_t* header, uint64_t available, const win::RECT& src,
                          const win::RECT& dst) {
  DisplayCopy* d = of(s);
  DibHeader h;
  std::memcpy(&h, header, sizeof h);
  const int64_t w = int64_t{dst.right} - dst.left, hgt = int64_t{dst.bottom} - dst.top;
  if (w <= 0 || hgt <= 0) return fail(s, FLW_ERR_DAMAGED_ITEM);
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(hgt) > FLW_MAX_STRETCH_PIXELS) return fail(s, 8);
  // Play-back cuts the source at the bitmap's right and bottom edges and
  // draws nothing when nothing is left.
  win::RECT from = src;
  const int32_t rows = h.height < 0 ? -h.height : h.height;
  from.right = std::min(from.right, h.width);
  from.bottom = std::min(from.bottom, rows);
  if (from.left < 0 || from.top < 0) return fail(s, FLW_ERR_DAMAGED_ITEM);
  if (from.right <= from.left || from.bottom <= from.top) return PIG_OK;
  const DibQuad* colors = nullptr;
  uint32_t count = 0;
  const uint8_t* table = d->colors ? static_cast<const uint8_t*>(mem_lock(d->colors)) : nullptr;
  if (table && h.bit_count <= 8) {
    count = le_get32(table + 32);
    colors = reinterpret_cast<const DibQuad*>(table + 40);
  }
  win::HGLOBAL made = flw_stretch_bitmap(&h, colors, count, header + sizeof h, available - sizeof h, &from,
                                         static_cast<int32_t>(w), static_cast<int32_t>(hgt));
  if (table) mem_unlock(d->colors);
  if (!made) return fail(s, 8);
  const int32_t r = write_new_bitmap(s, made, dst);
  mem_free(made);
  return r;
}

// Compressed bitmaps are drawn stretched as they were authored.
bool stretchable(const uint8_t* header) {
  DibHeader h;
  std::memcpy(&h, header, sizeof h);
  return h.compression == DIB_RGB;
}

int32_t on_bitmap(PigContext* s) {
  const uint8_t* item = s->item;
  const win::RECT src = pig_get_rect(item + 10), dst = pig_get_rect(item + 18);
  const uint8_t* header = item + PIG_BITMAP_HEAD + le_get32(item + 6);
  if (same_size(src, dst) || !stretchable(header)) return pig_copy_bitmap(s);
  // The walk has checked the header and bits against the item.
  const uint64_t available = static_cast<uint64_t>(item + s->item_length - header);
  return stretch_and_write(s, header, available, src, dst);
}

int32_t on_bitmap_record(PigContext* s) {
  const uint8_t* item = s->item;
  const win::RECT src = pig_get_rect(item + 14), dst = pig_get_rect(item + 22);
  const RecordId id = rm_make_id(s->file, le_get32(item + 10));
  win::HGLOBAL record = s->file ? rm_get_record(id) : nullptr;
  if (!record) {
    of(s)->error = store_error(5002);
    return PIG_ERR_RECORD;
  }
  const uint64_t size = mem_get_size(record);
  const auto* p = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t m = le_get32(item + 6);
  const bool has_mask = le_get32s(item + 42) != -1;
  int32_t r;
  // The record comes from the piece: its header and bits must lie inside it.
  if (!p || !pig_bitmap_record_sound(p, size, m, has_mask)) {
    r = fail(s, FLW_ERR_DAMAGED_ITEM);
  } else if (same_size(src, dst) || !stretchable(p + m)) {
    r = pig_copy_bitmap_record(s);
    if (r == PIG_ERR_RECORD) of(s)->error = store_error(5002);
  } else {
    r = stretch_and_write(s, p + m, size - m, src, dst);
  }
  if (p) mem_unlock(record);
  rm_release_record(id, 0);
  return r;
}

int32_t on_ole(PigContext* s) {
  const uint8_t* record = s->item + PIG_OLE_HEAD;
  const auto size = static_cast<uint32_t>(s->item_length - PIG_OLE_HEAD);
  OleRecordView v{};
  if (ole_read_record(record, size, &v) != 0) return fail(s, FLW_ERR_DAMAGED_ITEM);
  const win::RECT bounds = pig_get_rect(s->item + 6);
  win::HGLOBAL bitmap = nullptr;
  const int r = ole_packaged_bitmap(record, size, &bounds, &bitmap);
  if (r == 1) {
    of(s)->kept_ole = true;
    return pig_copy_ole(s);
  }
  if (r == 0) {
    const int32_t w = write_new_bitmap(s, bitmap, bounds);
    mem_free(bitmap);
    return w;
  }
  // No rendering: the record's own picture stretched to the bounds.
  if (!v.picture || v.picture_size <= 40) return fail(s, 8);
  DibHeader h;
  std::memcpy(&h, v.picture, sizeof h);
  // The colours and bits lie behind the header's own size (the record's
  // reader has checked it is at least 40 bytes).
  const uint8_t* table = v.picture + h.size;
  const uint32_t colors = dib_num_colors(&h);
  const uint64_t head = uint64_t{h.size} + uint64_t{colors} * 4;
  if (h.size < sizeof h || head > v.picture_size) return fail(s, FLW_ERR_DAMAGED_ITEM);
  const int32_t rows = h.height < 0 ? -h.height : h.height;
  const win::RECT whole{0, 0, h.width, rows};
  const int64_t w = int64_t{bounds.right} - bounds.left, hgt = int64_t{bounds.bottom} - bounds.top;
  if (w <= 0 || hgt <= 0) return fail(s, FLW_ERR_DAMAGED_ITEM);
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(hgt) > FLW_MAX_STRETCH_PIXELS) return fail(s, 8);
  win::HGLOBAL made =
      flw_stretch_bitmap(&h, reinterpret_cast<const DibQuad*>(table), colors, table + 4 * colors,
                         v.picture_size - head, &whole, static_cast<int32_t>(w), static_cast<int32_t>(hgt));
  if (!made) return fail(s, 8);
  const int32_t written = write_new_bitmap(s, made, bounds);
  mem_free(made);
  return written;
}

// The location form of a stored element's media (2 a tag of the icon, 3
// the text inside the block); 0 when the block has no media part.
uint32_t location_form(const uint8_t* block, uint32_t size) {
  if (size < MED_ELEM_HEAD + 4 || med_elem_block_size(block, size) == 0) return 0;
  return le_get32(block + MED_ELEM_HEAD);
}

// Elements are loaded as elements of the picture's own icon, read only: a
// location held as a text inside the block would be compiled into a tag of
// that icon, so such an element is left as it came.
bool loadable(const uint8_t* block, uint32_t size) {
  const int16_t kind = med_stored_kind(block, size);
  return (kind == MED_RECORD || kind == MED_LINKED) && location_form(block, size) == 2;
}

// Where a linked element's file is, when it is named by a plain text.
bool element_file(MediaElement* e, std::string* path) {
  if (!med_elem_is_linked(e) || !med_elem_linked_name_is_text(e)) return false;
  char stored[win::MAX_PATH] = "";
  if (!med_data_resolve_path(e->media, stored, sizeof stored)) return false;
  return flw_locate_file(stored, path);
}

// A linked element's medium taken into the new file as one data record,
// read from the file once and shared by the elements that name it later.
// 1 when it stays linked (its file was not listed while sizing).
int take_in(DisplayCopy* d, MediaElement* e) {
  std::string path;
  if (!element_file(e, &path)) return 1;
  FlwExternalFile* f = flw_external_file(d->o, path);
  if (!f) return 1;
  const int16_t old_tag = e->media->tag;
  MediaData* copy = nullptr;
  if (f->picture_record) {
    copy = med_data_new(MED_RECORD);
    if (!copy) return 8;
    med_data_bind_icon(copy, d->target, 0);
    copy->record.id = rm_make_id(d->o->destination, f->picture_record);
    copy->record.type = MED_RT_DATA;
    std::snprintf(copy->format, sizeof copy->format, "%s", f->picture_format.c_str());
  } else {
    // A file that changed since it was sized no longer fits the plan.
    if (flw_file_size(path) != f->size) return 5006;
    if (int r = med_copy_to_record(e->media, &copy, d->target)) return r;
    // The copy names the file under a location of its own: the packaged
    // piece needs only the record.
    if (copy->tag) {
      nd_delete_block(d->target, copy->tag);
      nd_delete_block(d->target, static_cast<int16_t>(copy->tag + 2000));
      copy->tag = 0;
    }
    f->picture_record = static_cast<uint16_t>(rm_id_number(copy->record.id));
    f->picture_format = copy->format;
  }
  // The old location goes from the new icon only; the element's linked
  // object is let go without touching the piece.
  if (old_tag) {
    nd_delete_block(d->target, old_tag);
    nd_delete_block(d->target, static_cast<int16_t>(old_tag + 2000));
  }
  med_elem_set_media(e, copy, 0);
  return 0;
}

// A media element: its data record copied into the new file, or, with
// external media taken in, the file its link names read into one.
int32_t on_media(PigContext* s) {
  DisplayCopy* d = of(s);
  const uint8_t* block = s->item + PIG_MEDIA_HEAD;
  const auto size = static_cast<uint32_t>(s->item_length - PIG_MEDIA_HEAD);
  // The element comes from the piece: packaging refuses one whose parts do
  // not fit the item rather than hand it on.
  const uint32_t announced = med_elem_block_size(block, size);
  if ((d->o->flags & FLW_PACKAGE) && (announced == 0 || announced > size))
    return fail(s, FLW_ERR_DAMAGED_ITEM);
  if (!loadable(block, size)) return pig_copy_media(s);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, d->icon);
  int r = med_elem_load(&e, block, size);
  if (r) {
    med_elem_destroy(&e);
    return fail(s, r == 8 ? 8 : FLW_ERR_DAMAGED_ITEM);
  }
  const bool take = (d->o->flags & FLW_PACKAGE) && (d->o->flags & FLW_MEDIA_INTERNAL);
  if (e.media->kind == MED_RECORD) {
    r = med_data_copy_record_to_file(e.media, d->o->destination);
  } else if (take) {
    r = take_in(d, &e);
  } else {
    r = 1;
  }
  int32_t result = PIG_OK;
  if (r == 1) {
    result = pig_copy_media(s);
  } else if (r) {
    result = fail(s, r);
  } else {
    std::vector<uint8_t> out(med_elem_stored_size(&e, MED_LOCATION_REFERENCE));
    if (med_elem_store(&e, out.data(), MED_LOCATION_REFERENCE) != 0) {
      result = fail(s, 8);
    } else {
      win::RECT at = pig_get_rect(s->item + 6), source = pig_get_rect(s->item + 16);
      result = pig_record_media(&d->copy.dest, &at, le_get16s(s->item + 14), &source, out.data(),
                                static_cast<uint32_t>(out.size()));
      if (result == PIG_ERR_MEMORY) d->error = 8;
    }
  }
  med_elem_destroy(&e);
  return result;
}

uint32_t pixel_at(const uint8_t* row, int64_t x, uint32_t bpp) {
  switch (bpp) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    default:
      return row[x];
  }
}

void put_pixel(uint8_t* row, int64_t x, uint32_t bpp, uint32_t v) {
  if (bpp == 1) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>(v ? row[x >> 3] | bit : row[x >> 3] & ~bit);
  } else if (bpp == 4) {
    const int shift = (x & 1) ? 0 : 4;
    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | (v & 0xF) << shift);
  } else {
    row[x] = static_cast<uint8_t>(v);
  }
}

int luminance(const DibQuad& q) {
  return 30 * q.red + 59 * q.green + 11 * q.blue;
}

// Sizing: the picture's bytes with each stretched bitmap counted at its
// drawn size and each bitmap record it names at its own size.
struct SizeWalk {
  PigPlayContext play;  // first: the callbacks reach the rest from its address
  int64_t total = 0;
};

SizeWalk* walk_of(PigContext* c) {
  return reinterpret_cast<SizeWalk*>(c);
}

uint32_t drawn_size(const uint8_t* header, const win::RECT& dst, uint8_t mode) {
  DibHeader h;
  std::memcpy(&h, header, sizeof h);
  const int32_t w = dst.right - dst.left, rows = dst.bottom - dst.top;
  if (w <= 0 || rows <= 0) return 0;
  h.width = w;
  h.height = h.height < 0 ? -rows : rows;
  h.image_size = dib_row_bytes(w, h.bit_count) * static_cast<uint32_t>(rows);
  return flw_bitmap_stored_size(&h, mode);
}

int32_t size_bitmap(PigContext* c) {
  const uint8_t* item = c->item;
  const win::RECT src = pig_get_rect(item + 10), dst = pig_get_rect(item + 18);
  const uint8_t* header = item + PIG_BITMAP_HEAD + le_get32(item + 6);
  if (!same_size(src, dst) && stretchable(header))
    walk_of(c)->total += int64_t{drawn_size(header, dst, c->pending->style.mode)} - c->item_length;
  return 0;
}

int32_t size_bitmap_record(PigContext* c) {
  const uint8_t* item = c->item;
  const win::RECT src = pig_get_rect(item + 14), dst = pig_get_rect(item + 22);
  const RecordId id = rm_make_id(c->file, le_get32(item + 10));
  if (same_size(src, dst)) {
    walk_of(c)->total += rm_record_size(id, 0);
    return 0;
  }
  win::HGLOBAL record = c->file ? rm_get_record(id) : nullptr;
  if (!record) return 0;
  const auto* p = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t m = le_get32(item + 6);
  if (p && pig_bitmap_record_sound(p, mem_get_size(record), m, le_get32s(item + 42) != -1))
    walk_of(c)->total +=
        stretchable(p + m) ? drawn_size(p + m, dst, c->pending->style.mode) : mem_get_size(record);
  if (p) mem_unlock(record);
  rm_release_record(id, 0);
  return 0;
}

// Sizing the media elements of a picture: the data records they name, and
// the files linked ones name when those are taken in.
struct MediaWalk {
  PigPlayContext play;  // first: the callbacks reach the rest from its address
  PackageOptions* o = nullptr;
  IconId icon = 0;
  uint64_t total = 0;
};

int32_t size_media(PigContext* c) {
  auto* w = reinterpret_cast<MediaWalk*>(c);
  const uint8_t* block = c->item + PIG_MEDIA_HEAD;
  const auto size = static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD);
  if (!loadable(block, size)) return 0;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, w->icon);
  if (med_elem_load(&e, block, size) == 0) {
    std::string path;
    if (e.media->kind == MED_RECORD) {
      ++w->o->media_records;
      w->total += rm_record_size(e.media->record.id, 0);
    } else if ((w->o->flags & FLW_PACKAGE) && (w->o->flags & FLW_MEDIA_INTERNAL) && element_file(&e, &path)) {
      w->total += flw_external_add(w->o, path, 1);
    }
  }
  med_elem_destroy(&e);
  return 0;
}

}  // namespace

uint32_t flw_display_media_size(PackageOptions* o, IconId icon) {
  const RecordId id = nd_graphics_record(icon);
  if (!rm_id_number(id)) return 0;
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return 0;
  auto* w = new (std::nothrow) MediaWalk{};
  uint64_t total = 0;
  if (w && pig_check(stored) == PIG_OK && pig_draw_begin(&w->play, stored, rm_id_slot(id)) == PIG_OK) {
    w->o = o;
    w->icon = icon;
    pig_state_table(&w->play.table);
    w->play.table.entry[PIG_MEDIA] = size_media;
    if (pig_draw_run(&w->play) == PIG_OK) total = w->total;
    pig_draw_end(&w->play);
  }
  delete w;
  rm_release_record(id, 0);
  return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFF));
}

win::HGLOBAL flw_stretch_bitmap(const DibHeader* header, const DibQuad* colors, uint32_t color_count,
                                const void* bits, uint64_t bits_size, const win::RECT* source, int32_t width,
                                int32_t height) {
  if (!header || !bits || !source || width <= 0 || height <= 0) return nullptr;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > FLW_MAX_STRETCH_PIXELS) return nullptr;
  const DibHeader& h = *header;
  const uint32_t bpp = h.bit_count;
  if (h.compression != DIB_RGB || h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  const int64_t rows = h.height < 0 ? -int64_t{h.height} : int64_t{h.height};
  const uint64_t src_stride = dib_row_bytes(h.width, bpp);
  if (src_stride * static_cast<uint64_t>(rows) > bits_size) return nullptr;
  const win::RECT& r = *source;
  if (r.left < 0 || r.top < 0 || r.right > h.width || r.bottom > rows || r.left >= r.right ||
      r.top >= r.bottom)
    return nullptr;
  const uint32_t n = bpp <= 8 ? dib_num_colors(&h) : 0;
  DibHeader out = h;
  // The bits come apart from the header: the new bitmap lies behind a
  // header of the size written, whatever the source's header held.
  out.size = sizeof out;
  out.width = width;
  out.height = h.height < 0 ? -height : height;
  out.colors_used = n;
  const uint64_t stride = dib_row_bytes(width, bpp);
  const uint64_t image = stride * static_cast<uint64_t>(height);
  out.image_size = static_cast<uint32_t>(image);
  win::HGLOBAL block = mem_alloc(sizeof out + 4 * n + image, MEM_MOVABLE_ZERO);
  if (!block) return nullptr;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  std::memcpy(p, &out, sizeof out);
  // Colours the picture does not give are black.
  if (colors && n) std::memcpy(p + sizeof out, colors, 4 * std::min(n, color_count));
  uint8_t* dst_bits = p + sizeof out + 4 * n;
  const auto* src_bits = static_cast<const uint8_t*>(bits);
  const int64_t sw = r.right - r.left, sh = r.bottom - r.top;
  // A 2-colour bitmap keeps its black pixels when rows or columns merge.
  uint32_t black = 0;
  if (n == 2 && colors && color_count >= 2 && luminance(colors[1]) < luminance(colors[0])) black = 1;
  const bool two = n == 2 && bpp == 1;
  auto stored_row = [&](int64_t y_from_top, bool flipped, int64_t total) {
    return flipped ? y_from_top : total - 1 - y_from_top;
  };
  const bool top_down = h.height < 0;
  const uint32_t bytes = bpp / 8;
  for (int64_t y = 0; y < height; ++y) {
    const int64_t y0 = r.top + y * sh / height;
    const int64_t y1 = std::max(y0 + 1, r.top + (y + 1) * sh / height);
    uint8_t* drow = dst_bits + stride * static_cast<uint64_t>(stored_row(y, top_down, height));
    for (int64_t x = 0; x < width; ++x) {
      const int64_t x0 = r.left + x * sw / width;
      if (bpp <= 8) {
        uint32_t v =
            pixel_at(src_bits + src_stride * static_cast<uint64_t>(stored_row(y0, top_down, rows)), x0, bpp);
        if (two && v != black) {
          const int64_t x1 = std::max(x0 + 1, r.left + (x + 1) * sw / width);
          for (int64_t yy = y0; yy < y1 && v != black; ++yy) {
            const uint8_t* srow =
                src_bits + src_stride * static_cast<uint64_t>(stored_row(yy, top_down, rows));
            for (int64_t xx = x0; xx < x1; ++xx) {
              if (pixel_at(srow, xx, bpp) == black) {
                v = black;
                break;
              }
            }
          }
        }
        put_pixel(drow, x, bpp, v);
      } else {
        const uint8_t* srow = src_bits + src_stride * static_cast<uint64_t>(stored_row(y0, top_down, rows));
        std::memcpy(drow + x * bytes, srow + x0 * bytes, bytes);
      }
    }
  }
  mem_unlock(block);
  return block;
}

uint32_t flw_bitmap_stored_size(const DibHeader* header, uint8_t mode) {
  return pig_bitmap_inline_estimate(header, mode);
}

namespace {

// Copies the icon's picture into the new file; `rebuild`: for play-back.
int copy_display(PackageOptions* o, IconId icon, IconId target, bool rebuild) {
  nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, 0);
  const RecordId from = nd_graphics_record(icon);
  if (!rm_id_number(from) || rm_record_size(from, 1) == 0) return 0;
  win::HGLOBAL stored = rm_get_record(from);
  if (!stored) return store_error(5002);
  if (pig_check(stored) != PIG_OK) {
    rm_release_record(from, 0);
    // A compacted file keeps what it cannot read as it was.
    return rebuild ? FLW_ERR_DAMAGED_ITEM : nd_copy_graphics_record(icon, target, 0);
  }
  auto* d = new (std::nothrow) DisplayCopy{};
  if (!d) {
    rm_release_record(from, 0);
    return 8;
  }
  d->o = o;
  d->icon = icon;
  d->target = target;
  int error = 0;
  bool whole = false;
  if (pig_copy_begin(&d->copy, stored, rm_id_slot(from), o->destination) != PIG_OK) {
    error = 8;
  } else {
    PigCallback* e = d->copy.table.entry;
    // Compacting keeps every item; its bitmap records are stored again in
    // the new file, where the copied items name them.
    if (rebuild) {
      e[PIG_MODE] = on_mode;
      e[PIG_COLOR_TABLE] = on_color_table;
      e[PIG_COLOR_INDEX_MAP] = on_index_map;
      e[PIG_BITMAP] = on_bitmap;
      e[PIG_BITMAP_RECORD] = on_bitmap_record;
      e[PIG_OLE_OBJECT] = on_ole;
    }
    e[PIG_MEDIA] = on_media;
    const int r = pig_copy_run(&d->copy);
    // The recording only borrowed the file's palette.
    d->copy.dest.palette = win::HPALETTE();
    PigPicture made = pig_copy_end(&d->copy);
    if (r != PIG_OK && r != PIG_ERR_MEMORY && !rebuild) {
      // An item or bitmap record compacting cannot read: the picture is
      // kept as it was, as for a picture that fails its check.
      mem_free(made.picture);
      made.picture = nullptr;
      whole = true;
      error = nd_copy_graphics_record(icon, target, 0);
    } else if (r != PIG_OK) {
      error = d->error ? d->error : r == PIG_ERR_DAMAGED ? FLW_ERR_DAMAGED_ITEM : 8;
    } else if (!made.picture) {
      error = 8;
    }
    if (error || whole) {
      mem_free(made.picture);
    } else {
      const uint16_t number = rm_free_record_number(rm_make_id(o->destination, 2));
      const RecordId to = rm_make_id(o->destination, number);
      if (!number) {
        error = 5003;
        mem_free(made.picture);
      } else if (rm_put_record(to, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture)) != 0) {
        error = store_error(8);
        mem_free(made.picture);
      } else {
        rm_release_record(to, 0);
        nd_set_attr(target, ND_ATTR_GRAPHICS_RECORD, number);
        if (d->kept_ole) nd_set_index_slot(o->destination, kOleKeptWord, 1);
      }
    }
  }
  mem_free(d->colors);
  if (d->file_palette) win::DeleteObject(d->file_palette);
  delete d;
  rm_release_record(from, 0);
  return error;
}

}  // namespace

uint32_t flw_display_stored_size(IconId icon) {
  const RecordId id = nd_graphics_record(icon);
  if (!rm_id_number(id)) return 0;
  const uint32_t size = rm_record_size(id, 0);
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return size;
  auto* w = new (std::nothrow) SizeWalk{};
  int64_t total = size;
  if (w && pig_check(stored) == PIG_OK && pig_draw_begin(&w->play, stored, rm_id_slot(id)) == PIG_OK) {
    pig_state_table(&w->play.table);
    w->play.table.entry[PIG_BITMAP] = size_bitmap;
    w->play.table.entry[PIG_BITMAP_RECORD] = size_bitmap_record;
    if (pig_draw_run(&w->play) == PIG_OK) total += w->total;
    pig_draw_end(&w->play);
  }
  delete w;
  rm_release_record(id, 0);
  return static_cast<uint32_t>(std::clamp<int64_t>(total, 0, 0xFFFFFFFF));
}

int flw_write_display(PackageOptions* o, IconId icon, IconId target) {
  return copy_display(o, icon, target, true);
}

int flw_copy_display(PackageOptions* o, IconId icon, IconId target) {
  return copy_display(o, icon, target, false);
}
