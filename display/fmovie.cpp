// Frame movies: the stored form, its checks, and the import that writes it.
#include "display/fmovie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "dialogs/pending.h"
#include "display/color.h"
#include "display/color_w.h"
#include "display/dib_w.h"
#include "display/dibmsk_w.h"
#include "display/dibrle.h"
#include "display/fmplay.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/rmlru.h"

// ---- The stored form ----

FmEntry fm_entry_read(const uint8_t* at) {
  // Fields are picked out by byte offset because 32-bit values sit at offsets such as 14 and 18,
  // which are not multiples of four. fm_entry_write uses the same offsets, so the two must change
  // together; the last field ends at byte 32.
  FmEntry e;
  e.flags = le_get16(at);
  e.left = le_get16s(at + 2);
  e.top = le_get16s(at + 4);
  e.right = le_get16s(at + 6);
  e.bottom = le_get16s(at + 8);
  e.table = le_get16s(at + 10);
  e.image_chunk = le_get16s(at + 12);
  e.image_offset = le_get32(at + 14);
  e.image_length = le_get32(at + 18);
  e.mask_chunk = le_get16s(at + 22);
  e.mask_offset = le_get32(at + 24);
  e.mask_length = le_get32(at + 28);
  return e;
}

void fm_entry_write(uint8_t* at, const FmEntry& e) {
  le_put16(at, e.flags);
  le_put16(at + 2, static_cast<uint16_t>(e.left));
  le_put16(at + 4, static_cast<uint16_t>(e.top));
  le_put16(at + 6, static_cast<uint16_t>(e.right));
  le_put16(at + 8, static_cast<uint16_t>(e.bottom));
  le_put16(at + 10, static_cast<uint16_t>(e.table));
  le_put16(at + 12, static_cast<uint16_t>(e.image_chunk));
  le_put32(at + 14, e.image_offset);
  le_put32(at + 18, e.image_length);
  le_put16(at + 22, static_cast<uint16_t>(e.mask_chunk));
  le_put32(at + 24, e.mask_offset);
  le_put32(at + 28, e.mask_length);
}

// Builds the view in a local and copies it to out only when every check has passed, so a refused
// header leaves out untouched. The view keeps pointing into b: the record must stay locked for as
// long as the view is used.
int fm_header_check(const uint8_t* b, uint32_t size, int chunk_count, FmHeaderView* out) {
  if (!b || size < FM_HEADER_FIXED) return 0;
  FmHeaderView v{};
  v.bytes = b;
  v.size = size;
  v.entries = le_get16(b);
  v.second = le_get16(b + 2);
  v.tables = le_get16(b + 4);
  v.table_bytes = le_get16(b + 6);
  v.entry_offset = le_get32(b + 8);
  const uint32_t second_offset = le_get32(b + 12);
  v.bitmap_offset = le_get32(b + 16);
  v.table_offset = le_get32(b + 20);
  v.plain = le_get16(b + 24);
  v.palette_hash = le_get32(b + 26);
  v.index_offset = le_get32(b + 30);
  if (v.entries == 0 || v.tables == 0) return 0;
  // The offsets are the ones the data model gives; nothing else is read.
  const uint64_t n = v.entries, m = v.second, k = v.tables;
  // The parts must follow each other without gaps: fixed part, n entries, m second entries, 40
  // bytes of bitmap header, colour tables, index tables. The counts are widened to 64 bits first
  // so that the products cannot wrap and match by accident.
  if (v.entry_offset != FM_HEADER_FIXED || second_offset != FM_HEADER_FIXED + FM_ENTRY_SIZE * n ||
      v.bitmap_offset != FM_HEADER_FIXED + FM_ENTRY_SIZE * (n + m) || v.table_offset != v.bitmap_offset + 40)
    return 0;
  if (static_cast<uint64_t>(v.bitmap_offset) + 40 > size) return 0;
  std::memcpy(&v.bitmap, b + v.bitmap_offset, 40);
  const DibHeader& h = v.bitmap;
  if (h.size != 40 || h.bit_count != 8 || h.width <= 0 || h.height <= 0 || h.width > 0x7FFF ||
      h.height > 0x7FFF)
    return 0;
  // For 8 bits this is 4 << 8 = 1024 bytes, 256 colours of four bytes.
  if (v.table_bytes != 4u << h.bit_count) return 0;
  // An index table takes two bytes per colour, half of a colour table. With two tables the index
  // part starts 2048 bytes after table_offset, and the record must hold 1024 bytes more.
  if (v.index_offset != v.table_offset + k * v.table_bytes) return 0;
  if (static_cast<uint64_t>(v.index_offset) + k * v.table_bytes / 2 > size) return 0;
  // The length of one uncoded plane. The limits above keep it in 32 bits: at most 32768 bytes a
  // row times 32767 rows.
  const uint32_t image = dib_row_bytes(h.width, 8) * static_cast<uint32_t>(h.height);
  for (int i = 0; i < v.entries; ++i) {
    const FmEntry e = fm_entry_read(b + FM_HEADER_FIXED + FM_ENTRY_SIZE * static_cast<uint32_t>(i));
    if (e.table < 0 || e.table >= v.tables) return 0;
    // Chunk 1 is the header itself, so frame data starts at chunk 2. Offsets and lengths are not
    // compared with the data records here; code that reads a record does that when it has the
    // record's size.
    if (e.image_chunk < 2 || e.image_chunk > chunk_count || e.image_length == 0) return 0;
    // Only run-length data may have another length; a raw plane has to fill the frame exactly.
    if (!(e.flags & FM_IMAGE_CODED) && e.image_length != image) return 0;
    // Chunk 0 together with length 0 means that the entry has no mask; anything else must be a
    // complete mask reference.
    if (e.mask_chunk != 0 || e.mask_length != 0) {
      if (e.mask_chunk < 2 || e.mask_chunk > chunk_count || e.mask_length == 0) return 0;
      if (!(e.flags & FM_MASK_CODED) && e.mask_length != image) return 0;
    }
    // Changed rectangles lie inside the frame (all zeros: nothing changed).
    if (e.left < 0 || e.top < 0 || e.right > h.width || e.bottom > h.height || e.left > e.right ||
        e.top > e.bottom)
      return 0;
  }
  // The loop frame is the extra last entry that run_import adds, so a movie with a single entry
  // cannot have one.
  v.loop = v.entries > 1 && (fm_view_entry(v, v.entries - 1).flags & FM_LOOP) != 0;
  *out = v;
  return 1;
}

// Does no range check: n must lie between 0 and v.entries - 1, and the bytes must have passed
// fm_header_check. The same holds for the two table accessors below.
FmEntry fm_view_entry(const FmHeaderView& v, int n) {
  return fm_entry_read(v.bytes + v.entry_offset + FM_ENTRY_SIZE * static_cast<uint32_t>(n));
}
const DibQuad* fm_view_table(const FmHeaderView& v, int n) {
  return reinterpret_cast<const DibQuad*>(v.bytes + v.table_offset +
                                          static_cast<uint32_t>(n) * v.table_bytes);
}
const uint8_t* fm_view_index_table(const FmHeaderView& v, int n) {
  return v.bytes + v.index_offset + static_cast<uint32_t>(n) * (v.table_bytes / 2u);
}

// Leaves out alone when it returns 0. The importer value at offset 30 is the record handle that
// fm_open_importer stores; in a record made by run_import it stays zero.
int fm_movie_fields(const uint8_t* r, uint32_t size, FmMovieFields* out) {
  if (!r || size < FM_MOVIE_RECORD_SIZE || le_get16(r) != FM_FORMAT) return 0;
  out->frames = le_get32(r + 2);
  out->width = le_get16(r + 12);
  out->height = le_get16(r + 14);
  out->loop = le_get16(r + 20);
  out->importer = le_get32(r + 30);
  out->fps = le_get16(r + 34);
  return 1;
}

// For each of the 256 colours, finds the palette entry with the smallest squared distance in red,
// green and blue. Without a usable palette all 256 indices become 0.
void fm_index_table(const DibQuad* colors, win::HGLOBAL palette, uint8_t* out) {
  const uint32_t count = color_palette_count(palette);
  const auto* p = count ? static_cast<const uint8_t*>(mem_lock(palette)) : nullptr;
  for (int i = 0; i < 256; ++i) {
    uint32_t best = 0, best_d = UINT32_MAX;
    for (uint32_t j = 0; p && j < count; ++j) {
      // Skips the four bytes of version and count at the front of the block, as laid out by
      // fm_palette_block.
      const uint8_t* e = p + 4 + 4 * j;
      const int dr = e[0] - colors[i].red, dg = e[1] - colors[i].green, db = e[2] - colors[i].blue;
      const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      // The strict comparison keeps the lowest index when two palette entries are equally near.
      if (d < best_d) {
        best_d = d;
        best = j;
      }
    }
    le_put16(out + 2 * i, static_cast<uint16_t>(best));
  }
  if (p) mem_unlock(palette);
}

win::HGLOBAL fm_palette_block(win::HPALETTE palette) {
  if (!palette) return win::HGLOBAL{};
  // With no buffer, GetPaletteEntries only returns the number of entries, which sizes the block:
  // 256 entries take 4 + 1024 bytes.
  const win::UINT n = win::GetPaletteEntries(palette, 0, 0, nullptr);
  if (n == 0 || n > 256) return win::HGLOBAL{};
  win::HGLOBAL block = mem_alloc(4 + 4 * n, MEM_MOVABLE_ZERO);
  if (!block) return block;
  auto* b = static_cast<uint8_t*>(mem_lock(block));
  le_put16(b, LOGPALETTE_VERSION);
  le_put16(b + 2, static_cast<uint16_t>(n));
  win::GetPaletteEntries(palette, 0, n, reinterpret_cast<win::PALETTEENTRY*>(b + 4));
  mem_unlock(block);
  return block;
}

// The hash always describes the block returned, also when the default palette steps in, since it
// is stored beside index tables built from that block. The caller frees the block.
win::HGLOBAL fm_current_palette_block(uint32_t* hash) {
  if (win::HGLOBAL block = fm_palette_block(color_current_palette())) {
    *hash = color_current_palette_hash();
    return block;
  }
  win::HGLOBAL block = color_default_palette(8);
  *hash = block ? color_palette_hash(block) : 0;
  return block;
}

// ---- Import ----

namespace {

// Set before open_movie is called, so it stands unless the importer puts another rate into the
// record.
constexpr double kDefaultRate = 30.0;

// State of one import. fm_process_frame adds pixels to the open data record and grows the entries
// and tables in memory; write_header stores those at the end. The chunk list belongs to this state
// until run_import hands it to the result, and the palette until free_import.
struct Import {
  MovieImportRecord* record = nullptr;
  int file = 0;
  DibHeader header{};
  uint32_t image = 0;
  // Image and mask planes of the current and the previous frame, each of image bytes;
  // fm_process_frame swaps the pairs.
  std::vector<uint8_t> cur, prev, mcur, mprev;
  bool mattes = false;
  std::vector<uint8_t> entries;
  std::vector<DibQuad> tables;
  std::vector<uint8_t> index_tables;
  // Index of the newest colour table; -1 means none yet, which makes the first frame store one.
  int table = -1;
  std::vector<uint8_t> data;  // the open data record
  int data_chunk = 2;
  // The number the next data record will get. Counting starts at 2 because chunk 1 is kept for the
  // header.
  int next_chunk = 2;
  ChunkList list{};
  win::COLORREF key = COLOR_WHITE;
  int frames = 0;
  win::HGLOBAL palette{};
  uint32_t palette_hash = 0;
  std::vector<uint8_t> first;  // the first frame's pixels, for the loop frame
  std::vector<DibQuad> first_table;
  int write_error = 0;
};

// The list owns the block once chunk_put succeeds; it is freed here only when that fails. An empty
// record still allocates one byte, though its stored length is 0.
bool write_record(Import* s, int chunk, int16_t type, const uint8_t* bytes, uint32_t length) {
  win::HGLOBAL block = mem_alloc(length ? length : 1, MEM_MOVABLE_ZERO);
  if (!block) return false;
  if (length) {
    std::memcpy(mem_lock(block), bytes, length);
    mem_unlock(block);
  }
  if (chunk_put(s->list, chunk, type, block, length) != 0) {
    mem_free(block);
    return false;
  }
  chunk_release(s->list, chunk);
  return true;
}

// Writes the open data record with its used bytes and two more.
bool close_data(Import* s) {
  // An empty buffer means that no record is open, so closing twice does no harm.
  if (s->data.empty()) return true;
  s->data.resize(s->data.size() + 2, 0);
  const bool ok =
      write_record(s, s->data_chunk, FM_DATA_TYPE, s->data.data(), static_cast<uint32_t>(s->data.size()));
  // Clearing marks the record as closed, so the next append_data takes a new chunk number.
  s->data.clear();
  return ok;
}

// Appends data to the open record, closing it first when it would reach the
// limit; the chunk and offset the data went to.
bool append_data(Import* s, const uint8_t* bytes, uint32_t length, int16_t* chunk, uint32_t* offset) {
  // The limit is tested only for a record that already holds something. A plane larger than the
  // limit therefore gets a record of its own, and no plane is ever split between two records.
  if (!s->data.empty() && s->data.size() + length >= FM_RECORD_LIMIT) {
    if (!close_data(s)) return false;
  }
  if (s->data.empty()) {
    s->data_chunk = s->next_chunk++;
    // Leaves room for the two bytes that close_data adds.
    s->data.reserve(std::max<size_t>(0xFFFF, static_cast<size_t>(length) + 2));
  }
  *chunk = static_cast<int16_t>(s->data_chunk);
  *offset = static_cast<uint32_t>(s->data.size());
  s->data.insert(s->data.end(), bytes, bytes + length);
  return true;
}

// Codes one plane against the previous when allowed; the stored bytes and
// whether they are run-length data.
bool code_plane(const DibHeader& base, const std::vector<uint8_t>& plane, const std::vector<uint8_t>* prev,
                std::vector<uint8_t>* out) {
  const uint32_t size = static_cast<uint32_t>(plane.size());
  // Twice the plane's size gives the encoder room for data that grows; the result is kept only
  // when it is smaller than the plane.
  out->assign(static_cast<size_t>(size) * 2, 0);
  DibHeader h = base;
  h.compression = DIB_RGB;
  uint32_t n = dib_rle_encode_bounded(&h, plane.data(), prev ? prev->data() : nullptr, out->data(), size * 2);
  // A frame that differs a lot can code badly against the previous one, so it is tried again
  // alone. For a plane of 10000 bytes, a delta of 10400 leads to the second try; if that gives
  // 9000 it is stored coded, if it gives 10000 or more the raw plane is stored.
  if (n >= size && prev) {
    // The encoder takes the header by a non-const pointer, so the second pass starts from a fresh
    // copy.
    h = base;
    h.compression = DIB_RGB;
    n = dib_rle_encode_bounded(&h, plane.data(), nullptr, out->data(), size * 2);
  }
  if (n > 0 && n < size) {
    out->resize(n);
    return true;
  }
  *out = plane;
  return false;
}

// The matte of the current frame, one byte per pixel, into the mask plane.
void make_matte(Import* s) {
  // A packed bitmap: 40 bytes of header, 1024 bytes of colours and then the pixels, which is why
  // they start at 1064.
  std::vector<uint8_t> block(40 + 1024 + s->image);
  DibHeader h = s->header;
  h.compression = DIB_RGB;
  h.image_size = 0;
  h.colors_used = 256;
  std::memcpy(block.data(), &h, 40);
  std::memcpy(block.data() + 40, s->record->colors, 1024);
  std::memcpy(block.data() + 1064, s->cur.data(), s->image);
  auto* bh = reinterpret_cast<DibHeader*>(block.data());
  win::HGLOBAL mask{};
  // 255 is opaque. If no matte can be made, the frame simply stays opaque all over.
  std::fill(s->mcur.begin(), s->mcur.end(), 255);
  if (dib_matte_mask_bits(bh, block.data() + 1064, &mask, s->key, DIB_MASK_POLARITY_WHITE) == 0 && mask) {
    auto* mh = static_cast<DibHeader*>(mem_lock(mask));
    const auto* table = reinterpret_cast<const DibQuad*>(reinterpret_cast<const uint8_t*>(mh) + mh->size);
    dib_expand_mono(mh, dib_bits(mh), s->mcur.data());
    // A set bit is whichever colour of the table is white: opaque.
    if (table[1].red == 0 && table[1].green == 0 && table[1].blue == 0)
      for (auto& v : s->mcur) v = static_cast<uint8_t>(255 - v);
    mem_unlock(mask);
    mem_free(mask);
  }
}

// With keep_list the chunk list already belongs to the import's result, so only the handle is
// forgotten; otherwise its records are deleted before the list. The palette is freed in both
// cases.
void free_import(Import* s, bool keep_list) {
  if (!keep_list && s->list) {
    chunk_list_delete_records(s->list);
    chunk_list_free(s->list);
  }
  s->list = ChunkList{};
  if (s->palette) mem_free(s->palette);
  s->palette = win::HGLOBAL{};
}

// Lays the header out exactly as fm_header_check demands, so the two must change together. It has
// to run after the last frame, when the entries and tables are final.
int write_header(Import* s, int* entries_out) {
  const uint32_t n = static_cast<uint32_t>(s->entries.size() / FM_ENTRY_SIZE);
  const uint32_t k = static_cast<uint32_t>(s->tables.size() / 256);
  const uint32_t bitmap = FM_HEADER_FIXED + FM_ENTRY_SIZE * n;
  const uint32_t tables = bitmap + 40;
  const uint32_t index = tables + k * 1024;
  std::vector<uint8_t> b(index + k * 512, 0);
  le_put16(&b[0], static_cast<uint16_t>(n));
  le_put16(&b[4], static_cast<uint16_t>(k));
  le_put16(&b[6], 1024);
  le_put32(&b[8], FM_HEADER_FIXED);
  // There are no second entries: their count stays 0 and their offset equals that of the bitmap
  // header.
  le_put32(&b[12], bitmap);
  le_put32(&b[16], bitmap);
  le_put32(&b[20], tables);
  // 1 records an import without delta coding; fm_reprocess passes it back to fm_import so that a
  // movie keeps that property.
  le_put16(&b[24], (s->record->flags & MIR_DELTA) ? 0 : 1);
  // Lets fm_remap_palette see whether the index tables already fit another palette.
  le_put32(&b[26], s->palette_hash);
  le_put32(&b[30], index);
  std::memcpy(&b[FM_HEADER_FIXED], s->entries.data(), s->entries.size());
  DibHeader h = s->header;
  h.compression = DIB_RGB;
  h.image_size = 0;
  h.colors_used = 256;
  std::memcpy(&b[bitmap], &h, 40);
  std::memcpy(&b[tables], s->tables.data(), k * 1024);
  std::memcpy(&b[index], s->index_tables.data(), k * 512);
  *entries_out = static_cast<int>(n);
  return write_record(s, 1, FM_HEADER_TYPE, b.data(), static_cast<uint32_t>(b.size())) ? 0 : FM_ERR_WRITE;
}

int fail_code(const MovieImportRecord* r) {
  return r->error ? r->error : FM_ERR_MEMORY;
}

}  // namespace

// Takes one frame from the record, coded or raw, and turns it into stored planes plus one entry.
// run_import calls it for each frame of the importer and once more for the loop frame;
// r->host_state must point to the Import. A nonzero result ends the import.
int fm_process_frame(MovieImportRecord* r) {
  auto* s = static_cast<Import*>(r->host_state);
  if (!s) return FM_ERR_MEMORY;
  // The header counts its entries in 16 bits: one more could be stored but
  // never played.
  if (s->entries.size() / FM_ENTRY_SIZE >= 0xFFFF) return FM_ERR_FRAME;
  try {
    ++s->frames;
    // Swapping turns the last frame into the previous one without a copy. What is left in cur is
    // two frames old, so it must be overwritten completely below.
    std::swap(s->cur, s->prev);
    std::swap(s->mcur, s->mprev);
    const bool first = s->frames == 1;
    // Coded data describes changes, so decoding starts from the previous frame's pixels, or from
    // zeros for the first frame.
    if (r->flags & MIR_CODED) {
      if (first)
        std::fill(s->cur.begin(), s->cur.end(), 0);
      else
        s->cur = s->prev;
      if (!r->bits || r->bits_size == 0 ||
          !dib_rle_decode(r->bits, r->bits_size, s->cur.data(), s->image, &s->header))
        return FM_ERR_FRAME;
    } else {
      if (!r->bits || r->bits_size != s->image) return FM_ERR_FRAME;
      std::memcpy(s->cur.data(), r->bits, s->image);
    }
    if (first) s->first = s->cur;
    const bool new_table = s->table < 0 || (r->flags & MIR_NEW_COLORS);
    if (s->mattes) make_matte(s);
    // After a change of colours the same index byte may mean another colour, so equal bytes no
    // longer mean an unchanged pixel. Such a frame is coded whole, as is the first one.
    const bool delta = !first && (r->flags & MIR_DELTA) && !new_table;
    std::vector<uint8_t> image_bytes, mask_bytes;
    const bool image_coded = code_plane(s->header, s->cur, delta ? &s->prev : nullptr, &image_bytes);
    const bool mask_coded =
        s->mattes && code_plane(s->header, s->mcur, delta ? &s->mprev : nullptr, &mask_bytes);
    FmEntry e{};
    if (r->flags & MIR_LOOP_FRAME) e.flags |= FM_LOOP;
    if (!(r->flags & MIR_DELTA)) e.flags |= FM_KEY;
    if (new_table) e.flags |= FM_NEW_TABLE;
    // Cleared once used, so a new table counts for one frame only; the importer must set the flag
    // again for the next change.
    r->flags &= static_cast<uint16_t>(~MIR_NEW_COLORS);
    if (image_coded) e.flags |= FM_IMAGE_CODED;
    if (mask_coded) e.flags |= FM_MASK_CODED;
    if (new_table) {
      // Each colour table gets its index table at the same position, 256 colours beside 512 bytes,
      // so one table number serves both.
      s->tables.insert(s->tables.end(), r->colors, r->colors + 256);
      const size_t at = s->index_tables.size();
      s->index_tables.resize(at + 512);
      fm_index_table(r->colors, s->palette, &s->index_tables[at]);
      ++s->table;
      if (first) s->first_table.assign(r->colors, r->colors + 256);
      // New colours can alter each pixel on the screen, so the whole frame counts as changed.
      e.right = static_cast<int16_t>(s->header.width);
      e.bottom = static_cast<int16_t>(s->header.height);
    } else {
      DibHeader h = s->header;
      // The changed rectangle is worked out from the stored bytes, so the header must say which
      // form they really have.
      h.compression = image_coded ? DIB_RLE8 : DIB_RGB;
      h.image_size = static_cast<uint32_t>(image_bytes.size());
      win::RECT changed{};
      dib_rle_changed_rect(&h, image_bytes.data(), h.image_size, &changed);
      e.left = static_cast<int16_t>(changed.left);
      e.top = static_cast<int16_t>(changed.top);
      e.right = static_cast<int16_t>(changed.right);
      e.bottom = static_cast<int16_t>(changed.bottom);
    }
    e.table = static_cast<int16_t>(s->table);
    e.image_length = static_cast<uint32_t>(image_bytes.size());
    // Image and mask are placed one after the other but may land in different records when the
    // first fills up, so each keeps its own chunk and offset. Without mattes the mask fields stay
    // zero, meaning no mask.
    if (!append_data(s, image_bytes.data(), e.image_length, &e.image_chunk, &e.image_offset))
      return FM_ERR_WRITE;
    if (s->mattes) {
      e.mask_length = static_cast<uint32_t>(mask_bytes.size());
      if (!append_data(s, mask_bytes.data(), e.mask_length, &e.mask_chunk, &e.mask_offset))
        return FM_ERR_WRITE;
    }
    // The entry is added only after its data has a place, so no entry refers to bytes that were
    // never stored.
    const size_t at = s->entries.size();
    s->entries.resize(at + FM_ENTRY_SIZE);
    fm_entry_write(&s->entries[at], e);
    return 0;
  } catch (const std::bad_alloc&) {
    return FM_ERR_MEMORY;
  }
}

namespace {

// Runs the import of an open importer record; the result's list is made here.
int run_import(const MovieImporter* importer, MovieImportRecord* r, Import* s, int plain, const char* title,
               FmImportResult* out) {
  if (!importer->open_movie(r)) {
    // A refused open still holds the reader's state (and a file) until closed.
    const int error = fail_code(r);
    // The error was read first because close_movie may still change the record.
    importer->close_movie(r);
    return error;
  }
  // Delta coding stays on only if the importer left the flag set while opening. Otherwise the loop
  // frame is dropped too, and the entries become key frames.
  if (!(r->flags & MIR_DELTA) || plain)
    r->flags = static_cast<uint16_t>((r->flags & ~(MIR_DELTA | MIR_ADD_LOOP)) | MIR_NO_DELTA);
  int error = 0;
  // Outside files: a depth the frame pipeline decodes, a size the movie
  // record's 16-bit fields hold, a colour table of at most 256 entries.
  const DibHeader& ih = r->header;
  const int32_t height = ih.height;
  if (ih.bit_count != 8 || ih.width <= 0 || height <= 0 || ih.width > 0x7FFF || height > 0x7FFF ||
      ih.colors_used > 256)
    error = FM_ERR_FRAME;
  if (!error) {
    // From here on the frames use one fixed form, 8 bits, uncompressed, 256 colours, whatever the
    // importer's header says about sizes and colour counts.
    s->header = ih;
    s->header.size = 40;
    s->header.height = height;
    s->header.planes = 1;
    s->header.compression = DIB_RGB;
    s->header.image_size = 0;
    s->header.colors_used = 256;
    s->header.colors_important = 0;
    const uint64_t image = static_cast<uint64_t>(dib_row_bytes(ih.width, 8)) * static_cast<uint64_t>(height);
    // Four planes of this size may be needed, current and previous for image and mask. A frame of
    // 30000 by 30000 has 900000000 bytes, above the limit of 536870911, and is refused.
    if (image > 0x7FFFFFFF / 4 || mem_request_too_large(static_cast<int64_t>(image * 4)))
      error = FM_ERR_MEMORY;
    s->image = static_cast<uint32_t>(image);
  }
  if (!error) {
    try {
      s->cur.assign(s->image, 0);
      s->prev.assign(s->image, 0);
      if (s->mattes) {
        s->mcur.assign(s->image, 255);
        s->mprev.assign(s->image, 255);
      }
    } catch (const std::bad_alloc&) {
      error = FM_ERR_MEMORY;
    }
  }
  if (!error) {
    s->list = nd_chunks_new(s->file);
    if (!s->list) error = FM_ERR_MEMORY;
  }
  if (!error && title) prog_open(title, r->frame_count, 1);
  while (!error) {
    if (title) {
      char text[64];
      // Keeps the number shown within the announced count, and at 1 when the importer announced
      // none.
      std::snprintf(text, sizeof text, "Processing frame %d",
                    std::min<int>(r->current_frame + 1, std::max<int>(r->frame_count, 1)));
      prog_text(text);
      prog_pos(r->current_frame);
    }
    // A zero return ends the loop in both cases: with r->error 0 the movie is simply over,
    // otherwise the import fails with that code.
    if (!importer->next_frame(r)) {
      error = r->error;
      break;
    }
    error = fm_process_frame(r);
    // The host counts the frames it has taken; an importer that restarts its
    // movie sets the count back itself.
    ++r->current_frame;
    // Freed only now, because fm_process_frame has to copy the pixels first. Handle and pointer
    // are cleared so the block is not used or freed again.
    if ((r->flags & MIR_HOST_FREES) && r->bits_handle) {
      mem_free(win::HGLOBAL(r->bits_handle));
      r->bits_handle = 0;
      r->bits = nullptr;
    }
    if (!error && title && prog_cancelled()) error = FM_ERR_CANCELLED;
  }
  // Reached with and without an error, so a movie that was opened is closed once.
  importer->close_movie(r);
  if (!error && s->frames == 0) error = FM_ERR_FRAME;
  // Taken before the loop frame is added, since fm_process_frame would count that one too.
  const int made = s->frames;
  // The loop frame shows the first picture again, stored as the step from the last frame back to
  // the start. A single frame needs none.
  if (!error && (r->flags & MIR_ADD_LOOP) && made > 1) {
    const size_t k = s->tables.size() / 256;
    // If the last colour table equals the first, the loop frame can be a delta; if not, the first
    // table is stored again as a new one.
    const bool differs = std::memcmp(s->first_table.data(), &s->tables[(k - 1) * 256], 1024) != 0;
    std::vector<uint8_t> pixels = s->first;
    std::memcpy(r->colors, s->first_table.data(), 1024);
    r->bits = pixels.data();
    r->bits_size = s->image;
    // The pixels are raw and owned by the local vector, so the flags for coded data and for
    // freeing by the host must go.
    r->flags =
        static_cast<uint16_t>((r->flags & ~(MIR_CODED | MIR_INTERNAL | MIR_HOST_FREES | MIR_NEW_COLORS)) |
                              MIR_LOOP_FRAME | (differs ? MIR_NEW_COLORS : 0));
    error = fm_process_frame(r);
    // The vector ends with this block, so the record must not keep pointing to it.
    r->bits = nullptr;
    r->flags &= static_cast<uint16_t>(~MIR_LOOP_FRAME);
  }
  int entries = 0;
  // The open data record goes out first; the header that refers to it follows.
  if (!error) error = close_data(s) ? write_header(s, &entries) : FM_ERR_WRITE;
  if (!error) {
    win::HGLOBAL movie = mem_alloc(FM_MOVIE_RECORD_SIZE, MEM_MOVABLE_ZERO);
    if (!movie) {
      error = FM_ERR_MEMORY;
    } else {
      auto* m = static_cast<uint8_t*>(mem_lock(movie));
      const bool loop = entries > made;
      le_put16(m, FM_FORMAT);
      // Counts real frames only. With 10 frames and a loop frame the header has 11 entries, which
      // is how loop is recognised above.
      le_put32(m + 2, static_cast<uint32_t>(made));
      le_put16(m + 6, 1);
      le_put16(m + 12, static_cast<uint16_t>(s->header.width));
      le_put16(m + 14, static_cast<uint16_t>(s->header.height));
      le_put16(m + 16, static_cast<uint16_t>(s->header.width));
      le_put16(m + 18, static_cast<uint16_t>(s->header.height));
      le_put16(m + 20, loop ? 1 : 0);
      // A default rate; fm_reprocess puts the old movie's value back here.
      le_put16(m + 34, 30);
      mem_unlock(movie);
      out->movie = movie;
      // The result now holds the list, and fm_import keeps free_import from deleting it when the
      // error is 0. The caller becomes the owner of movie and chunks.
      out->chunks = s->list;
      out->frame_rate = r->frame_rate;
      out->close_mark = (r->flags & MIR_CLOSE_MARK) ? 1 : 0;
      out->matte = s->mattes ? 1 : 0;
    }
  }
  if (title) prog_close();
  return error;
}

}  // namespace

int fm_import(const MovieImporter* importer, const char* path, int matte, int file, int black, int plain,
              const char* title, FmImportResult* out) {
  *out = FmImportResult{};
  // The three callbacks are called later without a test, so an incomplete importer is refused
  // before anything is allocated.
  if (!importer || !importer->open_movie || !importer->next_frame || !importer->close_movie)
    return FM_ERR_MEMORY;
  rm_purge_unused();
  auto* r = static_cast<MovieImportRecord*>(::operator new(sizeof(MovieImportRecord), std::nothrow));
  if (!r) return FM_ERR_MEMORY;
  std::memset(r, 0, sizeof *r);
  int error = 0;
  {
    // The inner block ends the life of the planes and buffers before the record they refer to is
    // deleted.
    Import s;
    s.record = r;
    s.file = file;
    s.mattes = matte == 1;
    s.key = black ? COLOR_BLACK : COLOR_WHITE;
    // Fetched once, so the index tables of all frames and the stored hash belong to the same
    // palette.
    s.palette = fm_current_palette_block(&s.palette_hash);
    r->flags = plain ? 0 : (MIR_DELTA | MIR_ADD_LOOP);
    r->path = path;
    r->matte = static_cast<uint16_t>(matte);
    r->frame_rate = kDefaultRate;
    r->host_state = &s;
    error = run_import(importer, r, &s, plain, title, out);
    free_import(&s, error == 0);
  }
  ::operator delete(r);
  return error;
}

// ---- Re-processing a stored movie ----

namespace {

// The host's own reader: plays a stored movie back as importer frames.
struct StoredReader {
  ChunkList list{};
  win::HGLOBAL header{};
  // Points into the header record, which therefore stays locked until close_stored.
  FmHeaderView view{};
  int total = 0;
  int next = 0;
  std::vector<uint8_t> frame;
};

int stored_open(MovieImportRecord* r) {
  auto* sr = static_cast<StoredReader*>(r->library_state);
  r->header = sr->view.bitmap;
  r->frame_count = static_cast<uint16_t>(sr->total);
  return 1;
}

// Hands over one stored image per call, still coded if it was stored so, since fm_process_frame
// can decode it over the previous frame. Masks are not passed on; a new import makes them afresh
// when asked to.
int stored_next(MovieImportRecord* r) {
  auto* sr = static_cast<StoredReader*>(r->library_state);
  if (sr->next >= sr->total) {
    r->error = 0;
    return 0;
  }
  const FmEntry e = fm_view_entry(sr->view, sr->next);
  win::HGLOBAL h = chunk_get_record(sr->list, e.image_chunk);
  const uint32_t size = h ? chunk_record_size(sr->list, e.image_chunk) : 0;
  const uint32_t have = h ? std::min(size, mem_get_size(h)) : 0;
  // Both the recorded size and the real block size limit the read, and the sum is taken in 64 bits
  // so a large offset cannot wrap.
  if (!h || static_cast<uint64_t>(e.image_offset) + e.image_length > have) {
    if (h) chunk_release(sr->list, e.image_chunk);
    r->error = FM_ERR_MEMORY;
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  // Copied so that the data record can be released at once; the pixels stay valid until the next
  // call.
  sr->frame.assign(p + e.image_offset, p + e.image_offset + e.image_length);
  mem_unlock(h);
  chunk_release(sr->list, e.image_chunk);
  r->bits = sr->frame.data();
  r->bits_size = e.image_length;
  r->flags = static_cast<uint16_t>(r->flags & ~(MIR_CODED | MIR_INTERNAL | MIR_NEW_COLORS));
  if (e.flags & FM_IMAGE_CODED) r->flags |= MIR_CODED | MIR_INTERNAL;
  if (e.flags & FM_NEW_TABLE) {
    std::memcpy(r->colors, fm_view_table(sr->view, e.table), 1024);
    // The first frame needs no flag, because the import has no table yet and stores one anyway.
    if (sr->next > 0) r->flags |= MIR_NEW_COLORS;
  }
  r->current_frame = static_cast<uint16_t>(sr->next++);
  return 1;
}

// Nothing is released here: fm_reprocess owns the reader and ends it with close_stored.
int stored_close(MovieImportRecord* /*r*/) {
  return 1;
}

// The icon's chunk list with its header record held and checked.
bool open_stored(IconId icon, StoredReader* sr) {
  sr->list = nd_chunks_get(icon);
  if (!sr->list) return false;
  sr->header = chunk_get_record(sr->list, 1);
  if (sr->header) {
    const uint32_t size = std::min(chunk_record_size(sr->list, 1), mem_get_size(sr->header));
    const auto* b = static_cast<const uint8_t*>(mem_lock(sr->header));
    // On success the header stays locked and held for the view, and close_stored must undo that.
    // On failure the lines below undo each step.
    if (fm_header_check(b, size, chunk_list_count(sr->list), &sr->view)) return true;
    mem_unlock(sr->header);
    chunk_release(sr->list, 1);
    sr->header = win::HGLOBAL{};
  }
  chunk_list_free(sr->list);
  sr->list = ChunkList{};
  return false;
}

// Copes with a reader that was never opened or is already closed, because it resets the reader to
// empty. fm_remove_mattes relies on this in its error path.
void close_stored(StoredReader* sr) {
  if (sr->header) {
    mem_unlock(sr->header);
    chunk_release(sr->list, 1);
  }
  if (sr->list) chunk_list_free(sr->list);
  *sr = StoredReader{};
}

}  // namespace

// Imports the icon's stored movie again in another mode. The icon's chunks are replaced only after
// the whole import has succeeded, so a failure or a cancel before that leaves the old movie in
// place.
int fm_reprocess(IconId icon, int mode, int black, const char* title, int delete_old) {
  uint8_t old_movie[FM_MOVIE_RECORD_SIZE];
  FmMovieFields fields{};
  if (nd_get_block(icon, FM_TAG_MOVIE, old_movie, sizeof old_movie) != FM_MOVIE_RECORD_SIZE ||
      !fm_movie_fields(old_movie, FM_MOVIE_RECORD_SIZE, &fields))
    return FM_ERR_MEMORY;
  StoredReader sr;
  if (!open_stored(icon, &sr)) return FM_ERR_MEMORY;
  // The old loop entry is left out, because the import adds its own.
  sr.total = sr.view.entries - (sr.view.loop ? 1 : 0);
  const int plain = sr.view.plain;
  const MovieImporter reader{stored_open, stored_next, stored_close};
  // The reader's state travels in the record, which fm_import makes; a
  // small forwarding table hands it over on open.
  static StoredReader* current = nullptr;
  // The pointer is shared by all calls, so only one stored movie can be processed at a time; it is
  // cleared right after the import.
  current = &sr;
  const MovieImporter forward{[](MovieImportRecord* r) {
                                r->library_state = current;
                                return stored_open(r);
                              },
                              reader.next_frame, reader.close_movie};
  FmImportResult result{};
  const int matte = mode == FM_MODE_MATTED ? 1 : 0;
  const int error = fm_import(&forward, nullptr, matte, nd_id_file(icon), black, plain, title, &result);
  current = nullptr;
  // The reader still holds records of the old chunks, so it is closed before they are replaced.
  close_stored(&sr);
  if (error) return error;
  if (nd_chunks_replace(icon, result.chunks, delete_old) != 0) {
    mem_free(result.movie);
    return FM_ERR_WRITE;
  }
  nd_set_attr(icon, FM_ATTR_MODE, mode);
  nd_set_attr(icon, FM_ATTR_BLACK, black ? 1 : 0);
  auto* m = static_cast<uint8_t*>(mem_lock(result.movie));
  // The import wrote its default rate; the rate read from the old record at the start is kept
  // instead.
  le_put16(m + 34, fields.fps);
  const int put = nd_put_block(icon, FM_TAG_MOVIE, m, FM_MOVIE_RECORD_SIZE);
  mem_unlock(result.movie);
  mem_free(result.movie);
  return put == 0 ? 0 : FM_ERR_WRITE;
}

// Copies the stored image bytes without decoding them into a new chunk list and drops the masks.
// Chunks and offsets shift because the data packs closer, so each entry is rewritten in a copy of
// the header.
int fm_remove_mattes(IconId icon) {
  StoredReader sr;
  if (!open_stored(icon, &sr)) return FM_ERR_MEMORY;
  const FmHeaderView& v = sr.view;
  int error = 0;
  prog_open("Removing mattes", v.entries, 0);
  try {
    Import s;
    s.file = nd_id_file(icon);
    s.list = nd_chunks_new(s.file);
    if (!s.list) throw std::bad_alloc();
    // Copying the complete header keeps the tables, bitmap header and palette hash as they are;
    // only the entries change.
    std::vector<uint8_t> header(v.bytes, v.bytes + v.size);
    for (int i = 0; i < v.entries && !error; ++i) {
      FmEntry e = fm_view_entry(v, i);
      // The loop frame is copied like the rest but not announced, since it is no frame of its own
      // to the user.
      if (!(e.flags & FM_LOOP)) {
        char text[64];
        std::snprintf(text, sizeof text, "Processing frame %d", i + 1);
        prog_text(text);
        prog_pos(i);
      }
      win::HGLOBAL h = chunk_get_record(sr.list, e.image_chunk);
      const uint32_t have = h ? std::min(chunk_record_size(sr.list, e.image_chunk), mem_get_size(h)) : 0;
      if (!h || static_cast<uint64_t>(e.image_offset) + e.image_length > have) {
        if (h) chunk_release(sr.list, e.image_chunk);
        error = FM_ERR_MEMORY;
        break;
      }
      std::vector<uint8_t> bytes(static_cast<const uint8_t*>(mem_lock(h)) + e.image_offset,
                                 static_cast<const uint8_t*>(mem_deref(h)) + e.image_offset + e.image_length);
      mem_unlock(h);
      chunk_release(sr.list, e.image_chunk);
      if (!append_data(&s, bytes.data(), e.image_length, &e.image_chunk, &e.image_offset))
        error = FM_ERR_WRITE;
      e.flags &= static_cast<uint16_t>(~FM_MASK_CODED);
      // Chunk and length must both be zero, as fm_header_check takes anything else for a mask
      // reference.
      e.mask_chunk = 0;
      e.mask_offset = e.mask_length = 0;
      fm_entry_write(&header[v.entry_offset + FM_ENTRY_SIZE * static_cast<uint32_t>(i)], e);
    }
    if (!error && !close_data(&s)) error = FM_ERR_WRITE;
    if (!error && !write_record(&s, 1, FM_HEADER_TYPE, header.data(), static_cast<uint32_t>(header.size())))
      error = FM_ERR_WRITE;
    // v refers to the reader's view and must not be used after this. The old records have to be
    // let go before the icon's chunks are replaced.
    close_stored(&sr);
    if (!error) {
      if (nd_chunks_replace(icon, s.list, 1) != 0) error = FM_ERR_WRITE;
      // Forgotten so that free_import does not delete records the icon now uses.
      s.list = ChunkList{};
    }
    free_import(&s, false);
  } catch (const std::bad_alloc&) {
    close_stored(&sr);
    error = FM_ERR_MEMORY;
  }
  prog_close();
  return error;
}

// Fits the index tables of a stored movie to the palette of the current file. The result is 1 on
// success and also when the icon has no movie record to adapt, 0 when the chunks or the header
// cannot be used.
int fm_remap_palette(IconId icon) {
  uint8_t movie[FM_MOVIE_RECORD_SIZE];
  FmMovieFields fields{};
  if (nd_get_block(icon, FM_TAG_MOVIE, movie, sizeof movie) != FM_MOVIE_RECORD_SIZE ||
      !fm_movie_fields(movie, FM_MOVIE_RECORD_SIZE, &fields))
    return 1;
  ChunkList list = nd_chunks_get(icon);
  if (!list) return 0;
  uint32_t size = 0;
  int16_t type = 0;
  win::HGLOBAL header = chunk_take_record(list, 1, &size, &type);
  if (!header) {
    chunk_list_free(list);
    return 0;
  }
  size = std::min(size, mem_get_size(header));
  auto* b = static_cast<uint8_t*>(mem_lock(header));
  FmHeaderView v{};
  // The file's palette: its hash, and its entries for the index tables.
  win::HPALETTE file_palette{};
  uint32_t hash = color_file_palette(&file_palette);
  win::HGLOBAL palette = fm_palette_block(file_palette);
  if (file_palette) win::DeleteObject(file_palette);
  if (!palette) {
    palette = color_default_palette(8);
    hash = palette ? color_palette_hash(palette) : 0;
  }
  int ok = 0;
  if (fm_header_check(b, size, chunk_list_count(list), &v) && palette) {
    ok = 1;
    // With equal hashes the index tables already fit, and the header goes back unchanged.
    if (hash != v.palette_hash) {
      // Patched in place, at the offset where fm_header_check reads the hash. The number and size
      // of the tables stay the same, so the record keeps its length.
      le_put32(b + 26, hash);
      for (int t = 0; t < v.tables; ++t)
        fm_index_table(fm_view_table(v, t), palette, b + v.index_offset + static_cast<uint32_t>(t) * 512u);
    }
  }
  if (palette) mem_free(palette);
  mem_unlock(header);
  // After a successful chunk_put the list owns the block again, so it is freed only in the other
  // branch.
  if (ok && chunk_put(list, 1, FM_HEADER_TYPE, header, size) == 0) {
    chunk_release(list, 1);
    fm_playing_palette_changed(icon);
  } else {
    mem_free(header);
    ok = 0;
  }
  chunk_list_free(list);
  return ok;
}

// ---- Previews ----

int fm_open_importer(const MovieImporter* importer, const char* path, win::HGLOBAL* movie) {
  *movie = win::HGLOBAL{};
  // Two blocks are made: the importer's record, which lives as long as the preview, and a movie
  // record that carries its handle.
  win::HGLOBAL block = mem_alloc(sizeof(MovieImportRecord), MEM_MOVABLE_ZERO);
  win::HGLOBAL m = mem_alloc(FM_MOVIE_RECORD_SIZE, MEM_MOVABLE_ZERO);
  if (!block || !m || !importer) {
    if (block) mem_free(block);
    if (m) mem_free(m);
    return FM_ERR_MEMORY;
  }
  auto* r = static_cast<MovieImportRecord*>(mem_lock(block));
  r->path = path;
  r->frame_rate = kDefaultRate;
  if (!importer->open_movie(r)) {
    importer->close_movie(r);
    const int error = r->error ? r->error : FM_ERR_MEMORY;
    mem_unlock(block);
    mem_free(block);
    mem_free(m);
    return error;
  }
  // Up to 8 bits the colour count follows from the depth, so 8 gives 256 and 4 gives 16; deeper
  // images have no table.
  r->header.colors_used = r->header.bit_count <= 8 ? 1u << r->header.bit_count : 0;
  auto* p = static_cast<uint8_t*>(mem_lock(m));
  le_put16(p, FM_FORMAT);
  le_put16(p + 16, static_cast<uint16_t>(r->header.width));
  // A negative height marks a bitmap stored from the top down; -240 is recorded as 240.
  le_put16(p + 18, static_cast<uint16_t>(r->header.height < 0 ? -r->header.height : r->header.height));
  // The only link from the movie record to the importer's record; fm_close_importer reads it from
  // the same offset.
  le_put32(p + 30, block.v);
  mem_unlock(m);
  mem_unlock(block);
  *movie = m;
  return 0;
}

// Returns null for handle 0 or a block too small to be a record. The pointer comes without a lock,
// and it ends with the block in fm_close_importer.
MovieImportRecord* fm_importer_record(uint32_t handle) {
  win::HGLOBAL block(handle);
  if (!handle || mem_get_size(block) < sizeof(MovieImportRecord)) return nullptr;
  return static_cast<MovieImportRecord*>(mem_deref(block));
}

void fm_close_importer(const MovieImporter* importer, win::HGLOBAL movie) {
  if (!movie) return;
  if (mem_get_size(movie) >= FM_MOVIE_RECORD_SIZE) {
    const uint32_t handle = le_get32(static_cast<const uint8_t*>(mem_deref(movie)) + 30);
    if (MovieImportRecord* r = fm_importer_record(handle)) {
      // The importer closes while its record still exists; then the record is freed and last the
      // movie block that held its handle. Without an importer the blocks are just freed.
      if (importer) importer->close_movie(r);
      mem_free(win::HGLOBAL(handle));
    }
  }
  mem_free(movie);
}

// ---- Start-up ----

namespace {
// Turns the result round: fm_remap_palette reports success as 1, the hook as 0.
int prepare_copied_movie(uint32_t target) {
  return fm_remap_palette(target) ? 0 : 1;
}
}  // namespace

// Installs the hook through which the store adapts copied movies; fm_shutdown takes it out again.
int fm_init() {
  dib_rle_driver_test();
  nd_file_hooks().prepare_movie_frames = prepare_copied_movie;
  return 1;
}

void fm_shutdown() {
  nd_file_hooks().prepare_movie_frames = nullptr;
}
