// Run-length coding: the encoder's state machine over units (a pixel of an
// 8-bit image, a byte of two pixels of a 4-bit one), the bounded form, the
// 8-bit decoder and the changed rectangle, both bounded by what they are given.
#include "display/dibrle.h"

#include <cstring>
#include <initializer_list>

#include "frame/mem32_w.h"

int g_dib_driver_rle = 0;

namespace {

// Bytes the bounded encoder keeps free before each kind of record, so that
// finishing always fits.
constexpr int64_t MARGIN_RUN = 4;       // an encoded run piece, a single run, an end of line
constexpr int64_t MARGIN_PAIR = 6;      // a delta record, a pair of single runs
constexpr int64_t MARGIN_ABSOLUTE = 7;  // the start of an absolute run
constexpr int64_t MARGIN_LITERAL = 3;   // each further unit of an absolute run

class Encoder {
 public:
  Encoder(const DibHeader* h, const uint8_t* src, const uint8_t* prev, uint8_t* out, int64_t capacity,
          bool bounded)
      : src_(src), prev_(prev), out_(out), capacity_(capacity), bounded_(bounded) {
    four_bit_ = h->bit_count == 4;
    width_ = h->width;
    height_ = h->height < 0 ? -h->height : h->height;
    units_ = four_bit_ ? (width_ + 1) / 2 : width_;
    stride_ = dib_row_bytes(width_, h->bit_count);
    max_literal_ = four_bit_ ? 254 : 255;
    max_piece_ = four_bit_ ? 254 : 255;
  }

  uint32_t run();

 private:
  enum class Next { kRowStart, kSkip, kCode, kEndRow, kFinish };

  uint8_t value(int32_t y, int32_t i) const { return src_[static_cast<uint64_t>(y) * stride_ + i]; }
  bool changed(int32_t y, int32_t i) const {
    return !prev_ ||
           prev_[static_cast<uint64_t>(y) * stride_ + i] != src_[static_cast<uint64_t>(y) * stride_ + i];
  }
  int32_t pixels(int32_t i) const {
    if (!four_bit_) return 1;
    return (i == units_ - 1 && (width_ & 1)) ? 1 : 2;
  }
  int32_t column(int32_t i) const { return four_bit_ ? 2 * i : i; }

  // False (and the encoder stops) when fewer than margin bytes would stay free.
  bool room(int64_t margin, int64_t pending = 0) {
    if (stopped_) return false;
    if (bounded_ && written_ + pending >= capacity_ - margin) stopped_ = true;
    return !stopped_;
  }
  void put2(uint8_t a, uint8_t b) {
    out_[written_++] = a;
    out_[written_++] = b;
    last_eol_ = a == 0 && b == 0;
  }
  bool single(int32_t i) {
    if (!room(MARGIN_RUN)) return false;
    put2(static_cast<uint8_t>(pixels(i)), value(y_, i));
    cx_ += pixels(i);
    return true;
  }
  bool pair(int32_t i) {
    if (!room(MARGIN_PAIR)) return false;
    put2(static_cast<uint8_t>(pixels(i)), value(y_, i));
    put2(static_cast<uint8_t>(pixels(i + 1)), value(y_, i + 1));
    cx_ += pixels(i) + pixels(i + 1);
    return true;
  }
  bool end_of_line() {
    if (!room(MARGIN_RUN)) return false;
    put2(0, 0);
    cx_ = 0;
    ++cy_;
    return true;
  }
  bool delta(int64_t dx, int64_t dy) {
    while (dx > 0 || dy > 0) {
      if (!room(MARGIN_PAIR)) return false;
      int64_t sx = dx > 255 ? 255 : dx;
      int64_t sy = dy > 255 ? 255 : dy;
      put2(0, 2);
      put2(static_cast<uint8_t>(sx), static_cast<uint8_t>(sy));
      last_eol_ = false;
      dx -= sx;
      dy -= sy;
      cx_ += static_cast<int32_t>(sx);
      cy_ += static_cast<int32_t>(sy);
    }
    return true;
  }
  // Writes the units first .. first + n - 1 of the row as one absolute run.
  void literal(int32_t first, int32_t n, int32_t count) {
    put2(0, static_cast<uint8_t>(count));
    last_eol_ = false;
    for (int32_t k = 0; k < n; ++k) out_[written_++] = value(y_, first + k);
    if (n & 1) out_[written_++] = 0;
    cx_ += count;
  }

  Next skip();
  Next code();
  Next encoded_run(int32_t first, int32_t j);
  Next after(int32_t j);

  const uint8_t* src_;
  const uint8_t* prev_;
  uint8_t* out_;
  int64_t capacity_;
  bool bounded_;
  bool four_bit_ = false;
  int32_t width_ = 0, height_ = 0, units_ = 0;
  uint32_t stride_ = 0;
  int32_t max_literal_ = 255, max_piece_ = 255;

  int64_t written_ = 0;
  bool last_eol_ = false;
  bool stopped_ = false;
  int32_t y_ = 0, i_ = 0;    // the next unit to read
  int32_t cx_ = 0, cy_ = 0;  // where a decoder's next pixel goes
};

Encoder::Next Encoder::after(int32_t j) {
  if (j >= units_) return Next::kEndRow;
  i_ = j;
  return changed(y_, j) ? Next::kCode : Next::kSkip;
}

Encoder::Next Encoder::skip() {
  int32_t y = y_, i = i_;
  while (!changed(y, i)) {
    if (++i == units_) {
      i = 0;
      if (++y == height_) return Next::kFinish;
    }
  }
  int64_t x = column(i);
  int64_t dy = y - cy_;
  if (x >= cx_) {
    if (!delta(x - cx_, dy)) return Next::kFinish;
  } else {
    if (!end_of_line()) return Next::kFinish;
    if (!(dy == 1 && x == 0) && !delta(x, dy - 1)) return Next::kFinish;
  }
  y_ = y;
  i_ = i;
  return Next::kCode;
}

Encoder::Next Encoder::encoded_run(int32_t first, int32_t j) {
  uint8_t v = value(y_, first);
  while (j < units_ && changed(y_, j) && value(y_, j) == v) ++j;
  int64_t total = 0;
  for (int32_t k = first; k < j; ++k) total += pixels(k);
  while (total > 0) {
    if (!room(MARGIN_RUN)) return Next::kFinish;
    int64_t piece = total > max_piece_ ? max_piece_ : total;
    put2(static_cast<uint8_t>(piece), v);
    cx_ += static_cast<int32_t>(piece);
    total -= piece;
  }
  return after(j);
}

Encoder::Next Encoder::code() {
  int32_t p = i_;
  if (p == units_ - 1) return single(p) ? Next::kEndRow : Next::kFinish;
  int32_t q = p + 1;
  if (!changed(y_, q)) {
    if (!single(p)) return Next::kFinish;
    i_ = q;
    return Next::kSkip;
  }
  if (value(y_, q) == value(y_, p)) return encoded_run(p, q + 1);
  if (q == units_ - 1) return pair(p) ? Next::kEndRow : Next::kFinish;
  int32_t r = q + 1;
  if (!changed(y_, r)) {
    if (!pair(p)) return Next::kFinish;
    i_ = r;
    return Next::kSkip;
  }
  if (value(y_, r) == value(y_, q)) {
    if (!single(p)) return Next::kFinish;
    return encoded_run(q, r + 1);
  }
  // An absolute run of the units p .. p + n - 1, written when it closes.
  if (!room(MARGIN_ABSOLUTE)) return Next::kFinish;
  int32_t n = 3;
  int32_t count = pixels(p) + pixels(q) + pixels(r);
  for (int32_t s = r + 1;; ++s) {
    if (s == units_) {
      literal(p, n, count);
      return Next::kEndRow;
    }
    if (!changed(y_, s)) {
      literal(p, n, count);
      i_ = s;
      return Next::kSkip;
    }
    int32_t last = p + n - 1;
    if (value(y_, s) == value(y_, last)) {
      --n;
      count -= pixels(last);
      if (n == 2) {
        // Too short for an absolute run: two single runs instead.
        put2(static_cast<uint8_t>(pixels(p)), value(y_, p));
        put2(static_cast<uint8_t>(pixels(p + 1)), value(y_, p + 1));
        cx_ += pixels(p) + pixels(p + 1);
      } else {
        literal(p, n, count);
      }
      return encoded_run(last, s + 1);
    }
    if (count + pixels(s) > max_literal_) {
      literal(p, n, count);
      i_ = s;
      return Next::kCode;
    }
    // Room for this unit: the run's head and its units so far are pending.
    if (!room(MARGIN_LITERAL, 2 + n)) {
      literal(p, n, count);
      return Next::kFinish;
    }
    ++n;
    count += pixels(s);
  }
}

uint32_t Encoder::run() {
  Next next = Next::kRowStart;
  while (next != Next::kFinish) {
    switch (next) {
      case Next::kRowStart:
        i_ = 0;
        next = changed(y_, 0) ? Next::kCode : Next::kSkip;
        break;
      case Next::kSkip:
        next = skip();
        break;
      case Next::kCode:
        next = code();
        break;
      case Next::kEndRow:
        if (y_ == height_ - 1) {
          next = Next::kFinish;
        } else if (!end_of_line()) {
          next = Next::kFinish;
        } else {
          ++y_;
          next = Next::kRowStart;
        }
        break;
      case Next::kFinish:
        break;
    }
  }
  if (last_eol_) {
    out_[written_ - 1] = 1;
  } else {
    put2(0, 1);
  }
  return static_cast<uint32_t>(written_);
}

// The reading position in run-length data, checked against its length.
struct Reader {
  const uint8_t* data;
  uint32_t length;
  uint32_t at = 0;
  bool has(uint32_t n) const { return length - at >= n; }
};

}  // namespace

bool dib_rle_qualifies(const DibHeader* h) {
  return h && h->size == 40 && h->compression <= 2 && h->width >= 1 && h->width <= 65535 && h->height >= 1 &&
         h->height <= 65535 && (h->bit_count == 8 || h->bit_count == 4);
}

uint64_t dib_rle_encode_room(const DibHeader* h) {
  if (!dib_rle_qualifies(h)) return 0;
  uint64_t units = h->bit_count == 4 ? (static_cast<uint64_t>(h->width) + 1) / 2 : h->width;
  // Every coded unit takes at most 2 bytes and every skip at most three
  // delta records plus one for each 255 pixels it passes; ends of line add
  // 2 bytes a row.
  return 16 * units * h->height + 2 * static_cast<uint64_t>(h->height) + 32;
}

uint32_t dib_rle_encode(DibHeader* h, const uint8_t* src, const uint8_t* prev, uint8_t* out) {
  if (!dib_rle_qualifies(h) || !src || !out) return 0;
  Encoder e(h, src, prev, out, 0, false);
  uint32_t n = e.run();
  h->image_size = n;
  return n;
}

uint32_t dib_rle_encode_bounded(DibHeader* h, const uint8_t* src, const uint8_t* prev, uint8_t* out,
                                uint32_t capacity) {
  if (!dib_rle_qualifies(h) || !src || !out || capacity < 8) return 0;
  Encoder e(h, src, prev, out, capacity, true);
  uint32_t n = e.run();
  h->image_size = n;
  return n;
}

int dib_rle_decode(const uint8_t* data, uint32_t length, uint8_t* frame, uint32_t frame_size,
                   const DibHeader* h) {
  if (!data || !frame || !h || h->width <= 0 || h->height == 0) return 0;
  uint64_t width = static_cast<uint64_t>(h->width);
  uint64_t height = h->height < 0 ? -static_cast<int64_t>(h->height) : h->height;
  uint64_t stride = (width + 3) & ~uint64_t{3};
  // Only whole rows that the buffer holds are written.
  if (stride * height > frame_size) height = frame_size / stride;
  Reader r{data, length};
  uint64_t x = 0, y = 0;
  bool sound = static_cast<uint64_t>(h->height < 0 ? -static_cast<int64_t>(h->height) : h->height) == height;
  // Writers of run-length files code the row padding too; it lies inside
  // the frame's rows, so only what passes the padding is damage. Answers
  // the pixels of a span that fall inside, clearing `sound` for the rest.
  auto inside = [&](uint64_t col, uint64_t count) -> uint64_t {
    uint64_t fit = (y < height && col < stride) ? (count < stride - col ? count : stride - col) : 0;
    if (fit < count) sound = false;
    return fit;
  };
  while (r.has(2)) {
    uint8_t n = data[r.at];
    uint8_t v = data[r.at + 1];
    r.at += 2;
    if (n != 0) {
      uint64_t fit = inside(x, n);
      if (fit) std::memset(frame + y * stride + x, v, fit);
      x += n;
    } else if (v == 0) {
      x = 0;
      if (++y > height) sound = false;
    } else if (v == 1) {
      return sound ? 1 : 0;
    } else if (v == 2) {
      if (!r.has(2)) return 0;
      x += data[r.at];
      y += data[r.at + 1];
      r.at += 2;
      if (x > stride || y > height) sound = false;
    } else {
      uint32_t have = r.has(v) ? v : length - r.at;
      uint64_t fit = inside(x, have);
      if (fit) std::memcpy(frame + y * stride + x, data + r.at, fit);
      if (have < v) return 0;
      x += v;
      r.at += v;
      if (v & 1) {
        if (!r.has(1)) return 0;
        ++r.at;
      }
    }
  }
  return 0;
}

int dib_rle_changed_rect(const DibHeader* h, const uint8_t* data, uint32_t length, win::RECT* out) {
  *out = win::RECT{0, 0, 0, 0};
  if (!dib_rle_qualifies(h)) return 0;
  win::RECT whole{0, 0, h->width, h->height};
  if (h->compression == DIB_RGB) {
    *out = whole;
    return 1;
  }
  if (!data) {
    *out = whole;
    return 1;
  }
  bool four_bit = h->compression == DIB_RLE4;
  int64_t row = h->height - 1, col = 0;
  bool any = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  // Runs may reach into the row padding (writers code it too), never past it.
  int64_t row_pixels = four_bit ? 2 * static_cast<int64_t>(dib_row_bytes(h->width, 4))
                                : static_cast<int64_t>(dib_row_bytes(h->width, 8));
  auto widen = [&](int64_t count) {
    if (row < 0 || col + count > row_pixels) return false;
    int64_t end = col + count < h->width ? col + count : h->width;
    if (col >= h->width) {
      col += count;
      return true;
    }
    if (!any) {
      left = col;
      right = end;
      top = bottom = row;
      any = true;
    } else {
      if (col < left) left = col;
      if (end > right) right = end;
      if (row < top) top = row;
      if (row > bottom) bottom = row;
    }
    col += count;
    return true;
  };
  Reader r{data, length};
  bool sound = false;
  while (r.has(2)) {
    uint8_t n = data[r.at];
    uint8_t v = data[r.at + 1];
    r.at += 2;
    if (n != 0) {
      if (!widen(n)) break;
    } else if (v == 0) {
      --row;
      col = 0;
    } else if (v == 1) {
      sound = true;
      break;
    } else if (v == 2) {
      if (!r.has(2)) break;
      col += data[r.at];
      row -= data[r.at + 1];
      r.at += 2;
    } else {
      uint32_t bytes = four_bit ? (v + 1u) / 2 : v;
      bytes += bytes & 1;
      if (!r.has(bytes) || !widen(v)) break;
      r.at += bytes;
    }
  }
  if (!sound) {
    *out = whole;
    return 1;
  }
  if (any)
    *out = win::RECT{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                     static_cast<int32_t>(bottom + 1)};
  return 1;
}

void dib_expand_mono(const DibHeader* h, const uint8_t* bits, uint8_t* out) {
  int32_t width = h->width;
  int32_t height = h->height < 0 ? -h->height : h->height;
  uint32_t in_stride = dib_row_bytes(width, 1);
  uint32_t out_stride = dib_row_bytes(width, 8);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bits + static_cast<uint64_t>(y) * in_stride;
    uint8_t* to = out + static_cast<uint64_t>(y) * out_stride;
    uint8_t v = 0;
    for (int32_t x = 0; x < width; ++x) {
      v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      to[x] = v;
    }
    for (uint32_t x = static_cast<uint32_t>(width); x < out_stride; ++x) to[x] = v;
  }
}

namespace {

// Codes the uncompressed rows of a locked block whose header says 4 or 8 bits
// and whose colour table takes table_bytes; answers the new run-length block
// (its image size the coded length) or none when the coding is no smaller
// than the rows or memory runs out.
win::HGLOBAL code_rows(DibHeader* h, uint32_t table_bytes) {
  if (!dib_rle_qualifies(h) || h->compression != DIB_RGB) return nullptr;
  uint32_t image = dib_row_bytes(h->width, h->bit_count) * static_cast<uint32_t>(h->height);
  uint64_t extra = (h->bit_count == 8 ? 2ull : 1ull) * static_cast<uint64_t>(h->width) + 4;
  uint64_t capacity = 2ull * image + extra;
  if (capacity > 0x7FFFFFFFu) return nullptr;
  uint64_t head = static_cast<uint64_t>(h->size) + table_bytes;
  win::HGLOBAL packed = mem_alloc(static_cast<uint32_t>(head + capacity), MEM_MOVABLE);
  if (!packed) return nullptr;
  auto* out = static_cast<uint8_t*>(mem_lock(packed));
  std::memcpy(out, h, head);
  auto* oh = reinterpret_cast<DibHeader*>(out);
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(h) + head;
  uint32_t n = dib_rle_encode_bounded(oh, rows, nullptr, out + head, static_cast<uint32_t>(capacity));
  oh->compression = h->bit_count == 8 ? DIB_RLE8 : DIB_RLE4;
  oh->image_size = n;
  mem_unlock(packed);
  if (n == 0 || n >= image) {
    mem_free(packed);
    return nullptr;
  }
  win::HGLOBAL shrunk = mem_realloc(packed, static_cast<int64_t>(head + n), MEM_MOVABLE);
  return shrunk ? shrunk : packed;
}

// Reads a block's rows as 8-bit (bits 8) or 4-bit (bits 4) units and codes
// them; *coded tells whether the answer is a new block.
win::HGLOBAL code_as(win::HGLOBAL block, uint16_t bits, uint32_t table_bytes, bool* coded) {
  *coded = false;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  DibHeader saved = *h;
  uint64_t row_bits = static_cast<uint64_t>(h->width) * h->bit_count;
  uint64_t width = (row_bits + (bits - 1)) / bits;
  win::HGLOBAL packed = nullptr;
  if (width <= 65535) {
    h->bit_count = bits;
    h->width = static_cast<int32_t>(width);
    packed = code_rows(h, table_bytes);
  }
  *h = saved;
  mem_unlock(block);
  if (!packed) return block;
  auto* ph = static_cast<DibHeader*>(mem_lock(packed));
  ph->bit_count = saved.bit_count;
  ph->width = saved.width;
  mem_unlock(packed);
  *coded = true;
  return packed;
}

uint32_t image_size_of(win::HGLOBAL block) {
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  uint32_t n = h->image_size;
  mem_unlock(block);
  return n;
}

}  // namespace

win::HGLOBAL dib_pack_rle(win::HGLOBAL block) {
  if (!dib_block_is_sound(block)) return block;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  if (h->compression != DIB_RGB || (h->bit_count != 8 && h->bit_count != 4) || h->height < 0) {
    mem_unlock(block);
    return block;
  }
  if (h->image_size == 0) h->image_size = dib_image_size(h);
  if (h->colors_used == 0) h->colors_used = h->bit_count == 8 ? 256 : 16;
  uint32_t given = h->image_size;
  win::HGLOBAL packed = code_rows(h, dib_color_table_size(h));
  mem_unlock(block);
  if (!packed) return block;
  if (image_size_of(packed) >= given) {
    mem_free(packed);
    return block;
  }
  mem_free(block);
  return packed;
}

win::HGLOBAL dib_pack_mask(win::HGLOBAL block) {
  if (!dib_block_is_sound(block)) return block;
  auto* h = static_cast<DibHeader*>(mem_lock(block));
  if (h->compression != DIB_RGB || h->height < 0) {
    mem_unlock(block);
    return block;
  }
  uint16_t bits = h->bit_count;
  if (h->image_size == 0) h->image_size = dib_row_bytes(h->width, bits) * static_cast<uint32_t>(h->height);
  if (h->colors_used == 0 && bits == 1) h->colors_used = 2;
  uint32_t table_bytes = dib_color_table_size(h);
  mem_unlock(block);
  if (bits != 1 && bits != 24) return dib_pack_rle(block);

  win::HGLOBAL copy = mem_dup(block);
  bool coded8 = false, coded4 = false;
  win::HGLOBAL as8 = code_as(block, 8, table_bytes, &coded8);
  win::HGLOBAL as4 = copy ? code_as(copy, 4, table_bytes, &coded4) : nullptr;
  win::HGLOBAL kept = as8;
  bool kept4 = false;
  if (as4 && coded4 && image_size_of(as4) < image_size_of(as8)) {
    kept = as4;
    kept4 = true;
  }
  // Free every block but the one kept (the given block, the copy and the
  // coded forms that lost).
  for (win::HGLOBAL h2 : {block, copy, coded8 ? as8 : win::HGLOBAL{}, coded4 ? as4 : win::HGLOBAL{}})
    if (h2 && h2 != kept) mem_free(h2);
  if ((kept4 && coded4) || (!kept4 && coded8)) {
    auto* kh = static_cast<DibHeader*>(mem_lock(kept));
    if (kh->compression == DIB_RLE4)
      kh->compression = bits == 1 ? DIB_MASK_1BIT_RLE4 : DIB_MASK_24BIT_RLE4;
    else
      kh->compression = bits == 1 ? DIB_MASK_1BIT_RLE8 : DIB_MASK_24BIT_RLE8;
    mem_unlock(kept);
  }
  return kept;
}
