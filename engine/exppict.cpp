// The media export's pictures (see export.h): each bitmap item and media
// item of a display or interaction icon's picture written to a file, and
// the picture rebuilt with those items linked to their files.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/pigcopy.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "engine/export.h"
#include "fileops/cldisp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/medelem.h"
#include "media/medexport.h"
#include "media/medfmt.h"
#include "media/medstored.h"
#include "media/mvicon.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"

namespace {

// Exports a picture by playing it with its own handlers for bitmap, bitmap-record and media items,
// each of which turns its item into a file. When linking is on, each handled item also adds one
// entry to the job, with an empty path if the item is to stay as it is. A second pass copies the
// picture and takes those entries by index, so both passes must meet the items in the same order.
// The icon's record is replaced only after the whole copy has succeeded; until then old records
// and media blocks are merely listed, and new location blocks are remembered so they can be
// undone.
constexpr uint32_t kPaletteBuffer = 40 + 4 * 256;
constexpr char kBitmapFormat[] = "kVokCfFormat_BMP";
// Each location tag is used with a partner 2000 above it, so 1700 goes with 3700 and 1999 with
// 3999. A tag is free only when both are empty.
constexpr int16_t kLocationFirst = 1700;
constexpr int16_t kLocationLast = 1999;

// The player hands its handlers a PigContext pointer, which play_of casts straight back to this
// type. The play context must therefore stay the first member, with its PigContext at its start.
struct Play {
  PigPlayContext play;
  ExportJob* job = nullptr;
  IconId icon = 0;
  int bitmaps = 0;
  // Holds the exact cause of a failure; ex_export_pictures prefers it to the player's own answer.
  int error = 0;
};

Play* play_of(PigContext* c) {
  return reinterpret_cast<Play*>(c);
}

void add_entry(Play* p, const std::string& path, const win::RECT& dst, bool has_source,
               const win::RECT& source) {
  // Without linking no entries are kept at all, as nothing will read them.
  if (!p->job->words[EXP_W_LINK]) return;
  // The pending state holds the drawing mode and fill colours in force for this item. They go into
  // the record so that the linked item can be drawn the same way.
  const PigDrawState* st = p->play.context.pending;
  ExportItemRecord record;
  ex_item_record(&record, dst, st->style.mode, st->style.fill_fg, st->style.fill_bg);
  FilePath* fp = nullptr;
  // An empty path still makes an entry, with a null path, which keeps the later items at their
  // right index.
  if (!path.empty() && fsp_new_from_text(path.c_str(), &fp) != 0) {
    p->error = EXP_ERR_MEMORY;
    return;
  }
  if (!exp_add_entry(p->job, fp, &record, has_source ? 1 : 0, &source)) {
    // The path passes to the entry only when the entry is made; on failure it is still owned here.
    fsp_free(fp);
    p->error = EXP_ERR_MEMORY;
  }
}

// One bitmap: its header at `dib`, `size` bytes from there on.
int32_t bitmap_at(PigContext* c, const uint8_t* dib, size_t size, const win::RECT& source,
                  const win::RECT& dst) {
  Play* p = play_of(c);
  if (size < sizeof(DibHeader)) {
    p->error = EXP_ERR_DATA;
    return p->error;
  }
  const PigDrawState* st = c->pending;
  // Each bitmap counts, and so does a palette buffer made for one when the
  // picture set none.
  p->bitmaps += st->color_table ? 1 : 2;
  // Under a palette the picture set, 2000 bitmaps pass. Without one each counts twice, so 1000
  // pass and the next brings the count to 2002 and is refused.
  if (p->bitmaps > EXP_MAX_BITMAPS) {
    p->error = EXP_ERR_TOO_MANY;
    return p->error;
  }
  ExportBitmap b;
  b.header = dib;
  b.bits = dib + sizeof(DibHeader);
  b.bits_size = size - sizeof(DibHeader);
  const uint8_t* table = nullptr;
  // The table stays locked while ex_export_bitmap reads it through b.palette, and is unlocked only
  // if the lock gave a pointer.
  if (st->color_table) table = static_cast<const uint8_t*>(mem_lock(st->color_table));
  b.palette = table;
  b.fill_fg = st->style.fill_fg;
  b.fill_bg = st->style.fill_bg;
  std::string written;
  p->error = ex_export_bitmap(p->job, p->icon, b, &written);
  if (table) mem_unlock(st->color_table);
  if (p->error) return p->error;
  DibHeader h;
  // Copied out because the header may lie at any offset in the item and need not be aligned.
  std::memcpy(&h, dib, sizeof h);
  const int32_t height = h.height < 0 ? -h.height : h.height;
  // The source rectangle matters only when its size differs from the bitmap's. A 200 by 100 bitmap
  // with a source of 200 by 50 is a part, and the linked item must then keep that rectangle.
  const bool part = source.right - source.left != h.width || source.bottom - source.top != height;
  add_entry(p, written, dst, part, source);
  return p->error;
}

int32_t on_bitmap(PigContext* c) {
  const uint8_t* it = c->item;
  const uint32_t m = le_get32(it + 6);
  // The offset comes from the picture data, so the sum is made in 64 bits: a value near 0xFFFFFFFF
  // cannot wrap round to a small one that passes the test.
  const uint64_t at = uint64_t{PIG_BITMAP_HEAD} + m;
  // An offset exactly at the item's end gets through with 0 bytes left, and bitmap_at refuses that
  // as shorter than a header.
  if (at > static_cast<uint64_t>(c->item_length)) {
    play_of(c)->error = EXP_ERR_DATA;
    return EXP_ERR_DATA;
  }
  return bitmap_at(c, it + at, static_cast<size_t>(c->item_length - at), pig_get_rect(it + 10),
                   pig_get_rect(it + 18));
}

int32_t on_bitmap_record(PigContext* c) {
  const uint8_t* it = c->item;
  const RecordId id = rm_make_id(c->file, le_get32(it + 10));
  win::HGLOBAL record = c->file ? rm_get_record(id) : win::HGLOBAL{};
  if (!record) {
    play_of(c)->error = EXP_ERR_DATA;
    return EXP_ERR_DATA;
  }
  const uint64_t size = mem_get_size(record);
  const auto* bytes = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t m = le_get32(it + 46);
  const bool has_mask = le_get32s(it + 42) != -1;
  int32_t r = EXP_ERR_DATA;
  // Both m and the record come from stored data, so the record is checked before m is used as an
  // offset into it. The record stays locked until bitmap_at has finished reading.
  if (bytes && pig_bitmap_record_sound(bytes, size, m, has_mask))
    r = bitmap_at(c, bytes + m, static_cast<size_t>(size - m), pig_get_rect(it + 14), pig_get_rect(it + 22));
  else
    play_of(c)->error = EXP_ERR_DATA;
  if (bytes) mem_unlock(record);
  rm_release_record(id, 0);
  return r;
}

int32_t on_media(PigContext* c) {
  Play* p = play_of(c);
  const uint8_t* block = c->item + PIG_MEDIA_HEAD;
  const auto size = static_cast<uint32_t>(c->item_length - PIG_MEDIA_HEAD);
  const win::RECT rect = pig_get_rect(c->item + 6);
  MediaElement e;
  med_elem_init(&e);
  med_elem_set_icon(&e, p->icon);
  g_rm_error = 0;
  int r = med_elem_load(&e, block, size);
  // A load can succeed and still flag the data as damaged; that counts as unreadable rather than
  // being written out.
  if (r == 0 && e.keeps_damaged) r = EXP_ERR_DATA;
  // Linked already, or holding no media at all: nothing to write, and the
  // item stays as it is.
  if (r == 0 && (med_elem_is_linked(&e) || !e.media)) {
    med_elem_destroy(&e);
    add_entry(p, std::string(), rect, false, rect);
    return p->error;
  }
  std::vector<uint8_t> bytes;
  if (r == 0) r = med_data_export_bytes(e.media, &bytes);
  char extension[32] = {};
  char format[MED_FORMAT_SIZE] = {};
  if (r == 0) {
    std::memcpy(format, e.media->format, sizeof format);
    // The last byte is forced to zero so that the format name ends inside its array whatever the
    // media holds.
    format[sizeof format - 1] = '\0';
    r = ex_format_extension(format, extension, sizeof extension);
  }
  // Reached on success and failure alike. The bytes and the extension are copies, so placing the
  // file no longer needs the element.
  med_elem_destroy(&e);
  std::string written;
  if (r == 0) {
    ExportNaming n;
    n.folder = p->job->folder;
    n.icon = p->icon;
    n.extension = extension;
    r = ex_place_file(p->job, n, bytes.data(), bytes.size(), &written);
  }
  if (r != 0) {
    p->error = r;
    return p->error;
  }
  add_entry(p, written, rect, false, rect);
  return p->error;
}

// ---- Relinking ----

struct Relink {
  PigCopyContext copy;
  ExportJob* job = nullptr;
  IconId icon = 0;
  // Place in the job's entries, moved on by replace_item for each bitmap, bitmap-record or media
  // item, replaced or not.
  int index = 0;
  int error = 0;
  std::vector<RecordId> dropped_records;            // bitmap records no item names any more
  std::vector<std::vector<uint8_t>> dropped_media;  // stored blocks replaced by linked ones
  std::vector<int16_t> tags;                        // location tags made
};

// Handlers get a pointer to the source context inside the copy context, so its offset is taken off
// to reach the start. This works only while `copy` is the first member of Relink.
Relink* relink_of(PigContext* c) {
  return reinterpret_cast<Relink*>(reinterpret_cast<char*>(c) - offsetof(PigCopyContext, source));
}

int16_t free_location_tag(IconId icon) {
  // The search looks only at blocks stored in the icon, so the location for one item has to be
  // stored before a tag is sought for the next. 0 means no pair is free.
  for (int16_t t = kLocationFirst; t <= kLocationLast; ++t)
    if (nd_get_len(icon, t) == 0 && nd_get_len(icon, static_cast<int16_t>(t + 2000)) == 0) return t;
  return 0;
}

// The stored block of a media element linked to the file; the file's
// format is told by its name, as an import of the file would.
int linked_block(Relink* r, const std::string& path, const win::RECT* source, std::vector<uint8_t>* out) {
  MediaElement e;
  med_elem_init(&e);
  med_elem_set_icon(&e, r->icon);
  MediaData* m = med_data_new(MED_LINKED);
  if (!m) return EXP_ERR_MEMORY;
  med_elem_set_media(&e, m, 0);
  const int16_t tag = free_location_tag(r->icon);
  int result = tag ? 0 : EXP_ERR_MEMORY;
  if (result == 0) {
    med_data_bind_icon(m, r->icon, tag);
    result = mv_store_file_location(r->icon, tag, path.c_str()) == 0 ? 0 : EXP_ERR_MEMORY;
    // Listed only once the location is stored, so that a failed relink deletes exactly the blocks
    // made here.
    if (result == 0) r->tags.push_back(tag);
  }
  if (result == 0) {
    char format[MED_FORMAT_SIZE] = {};
    // A file name that gives no known format is not an error; the media is then left without one.
    if (med_format_by_extension(path.c_str(), format, sizeof format) == 0) med_data_set_format(m, format);
  }
  // Set only for an entry that kept a source rectangle, which is a bitmap shown in part.
  if (result == 0 && source) {
    const MedRect s{source->left, source->top, source->right, source->bottom};
    med_elem_set_rect(&e, &s);
  }
  // The element is named after the file alone: out\Map.bmp gives Map.bmp. Both kinds of slash
  // count, and a path with neither is used whole.
  const size_t cut = path.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  if (result == 0) {
    // The size is asked for only after location, format, rectangle and name are set, and the
    // buffer is made to fit before the element is stored into it.
    out->resize(med_elem_stored_size(&e, 0));
    result = out->empty() ? EXP_ERR_MEMORY : med_elem_store(&e, out->data(), 0);
  }
  med_elem_destroy(&e);
  return result;
}

// The next entry for a picture item: true when it replaces the item (a
// media item linked to its file has been recorded in its place).
bool replace_item(PigContext* s, int32_t* answer) {
  Relink* r = relink_of(s);
  // Moved on before any return, since an item that stays in place uses up its entry too.
  const int index = r->index++;
  FilePath* path = exp_entry_path(r->job, index);
  const uint8_t* data = exp_entry_data(r->job, index);
  // False tells the caller to copy the item unchanged.
  if (!path || !data) return false;
  ExportItemRecord record;
  std::memcpy(&record, data, sizeof record);
  char text[1024] = {};
  fsp_get_full_text(path, text, sizeof text);
  std::vector<uint8_t> block;
  const win::RECT* source = exp_entry_rect(r->job, index);
  // The record is checked before its bounds and kind are used for the new item.
  int e = ex_item_record_sound(record) ? 0 : EXP_ERR_PLACE;
  if (e == 0) e = linked_block(r, text, source, &block);
  const win::RECT rect = obj_rect_get(record.object.head.bounds);
  if (e == 0)
    e = pig_record_media(&r->copy.dest, &rect, record.object.kind, source, block.data(),
                         static_cast<uint32_t>(block.size()));
  if (e != 0) {
    // Every cause ends up as the one error the relink answers with. True is still returned, so
    // that the caller passes the error on instead of copying the old item.
    r->error = EXP_ERR_PLACE;
    *answer = r->error;
    return true;
  }
  *answer = 0;
  return true;
}

int32_t relink_bitmap(PigContext* s) {
  int32_t answer = 0;
  return replace_item(s, &answer) ? answer : pig_copy_bitmap(s);
}

int32_t relink_bitmap_record(PigContext* s) {
  int32_t answer = 0;
  if (!replace_item(s, &answer))
    return pig_record_bitmap_record_as_is(&relink_of(s)->copy.dest, s->item,
                                          static_cast<uint32_t>(s->item_length));
  // Only noted here: the stored picture still names this record until the new one has taken its
  // place.
  if (answer == 0) relink_of(s)->dropped_records.push_back(rm_make_id(s->file, le_get32(s->item + 10)));
  return answer;
}

int32_t relink_media(PigContext* s) {
  int32_t answer = 0;
  if (!replace_item(s, &answer)) return pig_copy_media(s);
  // The stored block is copied because the source picture is freed before
  // ex_link_exported_pictures releases the replaced media.
  if (answer == 0)
    relink_of(s)->dropped_media.emplace_back(s->item + PIG_MEDIA_HEAD, s->item + s->item_length);
  return answer;
}

}  // namespace

void ex_item_record(ExportItemRecord* out, const win::RECT& rect, uint8_t mode, uint32_t fill_fg,
                    uint32_t fill_bg) {
  // Zeroed first so that the spare bytes and the fields not set below hold no stray memory.
  std::memset(out, 0, sizeof *out);
  DisplayObject& head = out->object.head;
  head.length = EXP_ITEM_DATA_SIZE;
  head.message = med_object_edit_proc;
  head.flags = EXP_ITEM_FLAGS;
  obj_rect_set(head.bounds, rect);
  out->object.kind = 0;
  out->object.mode = mode;
  out->object.fill_fg = fill_fg;
  out->object.fill_bg = fill_bg;
}

bool ex_item_record_sound(const ExportItemRecord& record) {
  const DisplayObject& head = record.object.head;
  // The relinked item is a picture element (kind 0): another kind would
  // show its whole picture in place of the part it stood for.
  return head.length == EXP_ITEM_DATA_SIZE && head.message == med_object_edit_proc &&
         head.flags == EXP_ITEM_FLAGS && record.object.kind == 0;
}

int ex_bitmap_file_bytes(const ExportBitmap& b, std::string* file) {
  // A null bits pointer is accepted only together with a size of 0.
  if (!b.header || (!b.bits && b.bits_size)) return EXP_ERR_DATA;
  DibHeader h;
  std::memcpy(&h, b.header, sizeof h);
  // Depths other than 24 need a palette buffer, and that includes 16 and 32 bits.
  if (h.bit_count != 24 && !b.palette) return EXP_ERR_PALETTE;
  std::vector<uint8_t> palette;
  try {
    palette.assign(kPaletteBuffer, 0);
  } catch (const std::bad_alloc&) {
    return EXP_ERR_PALETTE;
  }
  // The first 40 bytes of the picture's buffer are header room and are skipped; the buffer must
  // hold the full 1,064 bytes.
  if (b.palette) std::memcpy(palette.data() + 40, b.palette + 40, kPaletteBuffer - 40);
  // The item's header always counts 40 bytes, whatever its field says.
  h.size = sizeof(DibHeader);
  if (h.bit_count == 1) {
    // A 1-bit bitmap takes its two colours from the picture's fills and not from the palette: the
    // entry at 40 is colour 0 and the one at 44 is colour 1.
    dib_rgb_to_quad(b.fill_bg, palette.data() + 40);
    dib_rgb_to_quad(b.fill_fg, palette.data() + 44);
  }
  // A colour count of 0 stands for the full table of the depth, 16 entries at 4 bits, so the real
  // number is written out before the table is measured.
  if (h.bit_count <= 8 && h.colors_used == 0) h.colors_used = dib_num_colors(&h);
  if (h.bit_count <= 8 && h.colors_used > 256) return EXP_ERR_DATA;
  // Negated in 64 bits, because the lowest 32-bit height, -2147483648, has no positive counterpart
  // in 32 bits.
  const uint64_t rows = h.height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.height)) : h.height;
  // Only uncompressed sizes can be worked out from the dimensions. At 24 bits a row 10 pixels wide
  // takes 30 bytes, padded to 32, so 5 rows give 160. A run-length bitmap keeps the size it came
  // with.
  if (h.image_size == 0 && (h.compression == DIB_RGB || h.compression == DIB_BITFIELDS))
    h.image_size = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{dib_row_bytes(h.width, h.bit_count)} * rows, 0xFFFFFFFFu));
  const uint32_t table = h.bit_count <= 8 || h.compression == DIB_BITFIELDS ? dib_color_table_size(&h) : 0;
  // Keeps the copy below inside the palette buffer: 256 colours take 1,024 bytes, which is exactly
  // the room after the header.
  if (table > kPaletteBuffer - 40) return EXP_ERR_DATA;
  // The finished header goes in front of the table so that both are copied in one piece; a change
  // to h after this line would not reach the file.
  std::memcpy(palette.data(), &h, sizeof h);
  std::vector<uint8_t> dib;
  try {
    dib.reserve(40 + table + b.bits_size);
    dib.insert(dib.end(), palette.begin(), palette.begin() + 40 + table);
    if (b.bits_size) dib.insert(dib.end(), b.bits, b.bits + b.bits_size);
  } catch (const std::bad_alloc&) {
    return EXP_ERR_MEMORY;
  }
  return ex_bmp_file_bytes(dib.data(), dib.size(), file);
}

int ex_export_bitmap(ExportJob* job, IconId icon, const ExportBitmap& b, std::string* written) {
  std::string file;
  // The whole file is built in memory first, so a bitmap that cannot be written leaves nothing in
  // the folder.
  if (const int e = ex_bitmap_file_bytes(b, &file)) return e;
  char extension[32] = {};
  if (const int e = ex_format_extension(kBitmapFormat, extension, sizeof extension)) return e;
  ExportNaming n;
  n.folder = job->folder;
  n.icon = icon;
  n.extension = extension;
  return ex_place_file(job, n, reinterpret_cast<const uint8_t*>(file.data()), file.size(), written);
}

int ex_export_pictures(ExportJob* job, IconId icon) {
  // Cleared so that the rm_last_error test below speaks of this fetch and not of an older failure.
  g_rm_error = 0;
  const RecordId id = nd_graphics_record(icon);
  win::HGLOBAL picture = id ? rm_get_record(id) : win::HGLOBAL{};
  if (!picture) {
    // An icon with no picture has nothing to export.
    if (!id) return 0;
    // A record that could not be read answers 5000, and one that is simply not there answers 5002.
    const int e = rm_last_error() ? EXP_ERR_DATA : EXP_ERR_NO_PICTURE;
    ex_export_error(e, icon);
    return e;
  }
  auto* p = new (std::nothrow) Play;
  if (!p) {
    rm_release_record(id, 0);
    ex_export_error(EXP_ERR_MEMORY, icon);
    return EXP_ERR_MEMORY;
  }
  p->job = job;
  p->icon = icon;
  int r = pig_draw_begin(&p->play, picture, rm_id_slot(id));
  if (r == PIG_OK) {
    // The table is filled first and the three export handlers are put over it; the other way round
    // they would be overwritten.
    pig_state_table(&p->play.table);
    p->play.table.entry[PIG_BITMAP] = on_bitmap;
    p->play.table.entry[PIG_BITMAP_RECORD] = on_bitmap_record;
    p->play.table.entry[PIG_MEDIA] = on_media;
    r = pig_draw_run(&p->play);
    pig_draw_end(&p->play);
  }
  // Released only after the run, because the items the handlers read lie inside the record.
  rm_release_record(id, 0);
  // A handler's own error is the precise one. A failure of the player without it can only be told
  // as unreadable data.
  int error = p->error ? p->error : (r != PIG_OK ? EXP_ERR_DATA : 0);
  delete p;
  // A cancel is the author's own choice: no message for it.
  if (error && error != EXP_ERR_CANCELLED) ex_export_error(error, icon);
  return error;
}

int ex_link_exported_pictures(ExportJob* job, IconId icon) {
  if (job->count == 0) return 0;
  bool any = false;
  // If every item was linked already, all paths are null and the picture is left as it is.
  for (int i = 0; i < job->count; ++i) any = any || exp_entry_path(job, i);
  if (!any) return 0;
  const RecordId record = cl_display_record(icon);
  win::HGLOBAL stored = record ? rm_get_record(record) : win::HGLOBAL{};
  if (!stored) return EXP_ERR_PLACE;
  // The copy reads from a duplicate, so the stored record can be let go now and overwritten at the
  // end.
  win::HGLOBAL source = mem_dup(stored);
  rm_release_record(record, 0);
  if (!source) return EXP_ERR_PLACE;
  const int file = rm_id_slot(record);
  auto* r = new (std::nothrow) Relink;
  if (!r || pig_copy_begin(&r->copy, source, file, file) != PIG_OK) {
    delete r;
    mem_free(source);
    return EXP_ERR_PLACE;
  }
  r->job = job;
  r->icon = icon;
  // Put in after pig_copy_begin has set up the context, and only for the three item kinds that
  // have entries.
  r->copy.table.entry[PIG_BITMAP] = relink_bitmap;
  r->copy.table.entry[PIG_BITMAP_RECORD] = relink_bitmap_record;
  r->copy.table.entry[PIG_MEDIA] = relink_media;
  int e = pig_copy_run(&r->copy);
  // Run even after a failed copy, so the picture it hands back has to be dealt with on both paths.
  PigPicture made = pig_copy_end(&r->copy);
  mem_free(source);
  // This is the turning point. The copy, the handlers and the new picture must all be good before
  // the record is overwritten, and up to here only new location blocks have been added to the
  // icon.
  if (e == PIG_OK && !r->error && made.picture &&
      rm_put_record(record, PIG_RECORD_TYPE, made.picture, mem_get_size(made.picture)) == 0) {
    rm_release_record(record, 0);
    // Only now is the old data no item's any more.
    for (RecordId gone : r->dropped_records) rm_delete_record(gone);
    for (const auto& block : r->dropped_media)
      med_release_stored(icon, block.data(), static_cast<uint32_t>(block.size()));
    nd_set_media_linked(icon, true);
    nd_mark_changed(icon);
    nd_file_set_changed(nd_id_file(icon), true);
    delete r;
    return 0;
  }
  // The icon keeps its graphics: the locations made for the new items go.
  mem_free(made.picture);
  for (int16_t t : r->tags) {
    // Both blocks of each pair go, so the tags are free again for a later export.
    nd_delete_block(icon, t);
    nd_delete_block(icon, static_cast<int16_t>(t + 2000));
  }
  delete r;
  return EXP_ERR_PLACE;
}
