// The FLIC movie reader. Every count, size and offset read from the file is
// checked against the bytes actually there, and every write against the
// frame: a damaged file ends with the bad-file code, never outside a buffer.
#include "importers/flic/flicdec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "win/kernel.h"

namespace {

int32_t g_error = MIR_ERR_NONE;

// Lives from flic_open to flic_close. The frame buffer must persist between calls, because most
// sub-chunk kinds change only parts of the previous picture.
struct FlicState {
  win::HFILE file = win::HFILE_ERROR;
  uint32_t file_size = 0;
  uint16_t magic = 0;
  uint16_t width = 0;
  // The distance between rows, which is width rounded up to a multiple of four. Decoders check
  // against width and use this only to find a row.
  uint16_t row_bytes = 0;
  uint16_t height = 0;
  uint16_t depth = 0;
  uint32_t delay = 0;  // milliseconds
  uint32_t first_frame = FLIC_HEADER_SIZE;
  std::vector<uint8_t> frame;  // height rows of row_bytes, bottom-up
  std::vector<uint8_t> chunk;  // the frame chunk being decoded
  uint32_t next_frame = 0;     // offset of the next chunk to read
  bool rewind = false;
  // Small frames are read from one block of the file read ahead.
  std::vector<uint8_t> ahead;
  // File offset of ahead[0]. The block stands for the bytes from here to ahead_at + ahead.size();
  // an empty vector means nothing is held.
  uint32_t ahead_at = 0;
};

constexpr uint32_t kReadAhead = 64 * 1024;

uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int fail(MovieImportRecord* r, int32_t code) {
  g_error = code;
  r->error = static_cast<uint16_t>(code);
  return 0;
}

FlicState* state_of(MovieImportRecord* r) {
  return static_cast<FlicState*>(r->library_state);
}

// Seeks every time, so no caller depends on where an earlier read left the file.
bool read_file(FlicState* s, uint32_t offset, void* out, uint32_t n) {
  if (win::_llseek(s->file, static_cast<win::LONG>(offset), 0) != static_cast<win::LONG>(offset))
    return false;
  return win::_lread(s->file, out, n) == n;
}

// Reads exactly n bytes at offset; false on a short read.
bool read_at(FlicState* s, uint32_t offset, void* out, uint32_t n) {
  // Written as a subtraction so that a huge n cannot wrap the sum: with 100 bytes in the file,
  // offset 90 and n 20, the test is 20 > 10.
  if (offset > s->file_size || n > s->file_size - offset) return false;
  // The request must lie wholly inside the block. With 500 bytes held from offset 1000, 100 bytes
  // at 1400 fit (400 <= 400) but 101 do not. Testing n against the size first keeps size - n from
  // wrapping.
  if (offset >= s->ahead_at && n <= s->ahead.size() && offset - s->ahead_at <= s->ahead.size() - n) {
    std::memcpy(out, s->ahead.data() + (offset - s->ahead_at), n);
    return true;
  }
  // A large read goes straight to its destination and leaves the block as it was.
  if (n >= kReadAhead) return read_file(s, offset, out, n);
  // Near the end of the file the block is shorter, but never shorter than n, which was checked
  // against both limits.
  const uint32_t fill = std::min(kReadAhead, s->file_size - offset);
  try {
    s->ahead.resize(fill);
  } catch (const std::bad_alloc&) {
    s->ahead.clear();
    return read_file(s, offset, out, n);
  }
  s->ahead_at = offset;
  if (!read_file(s, offset, s->ahead.data(), fill)) {
    // The block may be partly overwritten, so it is dropped rather than matched by a later read.
    s->ahead.clear();
    return false;
  }
  std::memcpy(out, s->ahead.data(), n);
  return true;
}

// A cursor over one sub-chunk's data.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  uint8_t u8() { return *p++; }
  uint16_t u16() {
    const uint16_t v = get16(p);
    p += 2;
    return v;
  }
};

// The buffer row of FLIC line y (0 = top).
uint8_t* line(FlicState* s, uint32_t y) {
  return s->frame.data() + static_cast<size_t>(s->height - 1 - y) * s->row_bytes;
}

// Each packet skips some entries and sets the next ones: skip 10, count 3 sets 10 to 12, and a
// following skip of 5 starts at 18. A shift of 2 widens 6-bit levels, so 63 becomes 252. Entries
// go straight into the record, so those set before a failure remain.
bool decode_color(MovieImportRecord* r, Reader in, int shift) {
  if (!in.has(2)) return false;
  uint32_t packets = in.u16();
  uint32_t index = 0;
  while (packets--) {
    if (!in.has(2)) return false;
    index += in.u8();
    uint32_t count = in.u8();
    // A byte cannot hold 256, so 0 stands for the full table.
    if (count == 0) count = 256;
    if (!in.has(static_cast<size_t>(count) * 3)) return false;
    for (uint32_t i = 0; i < count; ++i, ++index) {
      if (index > 255) return false;
      DibQuad& q = r->colors[index];
      q.red = static_cast<uint8_t>(in.u8() << shift);
      q.green = static_cast<uint8_t>(in.u8() << shift);
      q.blue = static_cast<uint8_t>(in.u8() << shift);
      q.reserved = 0;
    }
  }
  r->flags |= MIR_NEW_COLORS;
  return true;
}

// Changes a band of consecutive lines and leaves all others as they were. In each packet a
// positive size copies that many bytes and a negative one repeats a single byte: skip 2, size -5
// fills columns 2 to 6. Size 0 only moves x, which allows gaps wider than 255.
bool decode_lc(FlicState* s, Reader in) {
  if (!in.has(4)) return false;
  const uint32_t first = in.u16();
  const uint32_t lines = in.u16();
  for (uint32_t i = 0; i < lines; ++i) {
    const uint32_t y = first + i;
    if (y >= s->height || !in.has(1)) return false;
    uint8_t* row = line(s, y);
    uint32_t packets = in.u8();
    uint32_t x = 0;
    while (packets--) {
      if (!in.has(2)) return false;
      x += in.u8();
      const int size = static_cast<int8_t>(in.u8());
      if (size > 0) {
        const uint32_t n = static_cast<uint32_t>(size);
        if (x + n > s->width || !in.has(n)) return false;
        std::memcpy(row + x, in.p, n);
        in.p += n;
        x += n;
      } else if (size < 0) {
        const uint32_t n = static_cast<uint32_t>(-size);
        if (x + n > s->width || !in.has(1)) return false;
        std::memset(row + x, in.u8(), n);
        x += n;
      }
    }
  }
  return true;
}

// Like decode_lc, but it works in pairs of bytes and can skip lines. The line count covers only
// lines that carry a packet count; skipped ones are not counted.
bool decode_ss2(FlicState* s, Reader in) {
  if (!in.has(2)) return false;
  uint32_t lines = in.u16();
  uint32_t y = 0;
  while (lines--) {
    uint32_t packets = 0;
    // Any number of control words may come before a line's packet count. Only a word with both top
    // bits clear ends the loop; one with just 0x4000 set is passed over.
    for (;;) {
      if (!in.has(2)) return false;
      const uint16_t word = in.u16();
      const uint16_t top = word & 0xC000;
      if (top == 0xC000) {
        // The word is a negative line count: 0xFFFD is -3, so y moves down three lines.
        y += static_cast<uint32_t>(-static_cast<int16_t>(word));
      } else if (top == 0x8000) {
        if (y >= s->height) return false;
        // Sets the last pixel of an odd width, which byte pairs cannot reach. The packet count for
        // the same line is still to come.
        line(s, y)[s->width - 1] = static_cast<uint8_t>(word & 0xFF);
      } else if (top == 0) {
        packets = word;
        break;
      }
    }
    // A line without packets writes nothing, so it may lie below the picture; row is then null and
    // unused.
    if (packets && y >= s->height) return false;
    uint8_t* row = packets ? line(s, y) : nullptr;
    uint32_t x = 0;
    while (packets--) {
      if (!in.has(2)) return false;
      x += in.u8();
      const int count = static_cast<int8_t>(in.u8());
      if (count > 0) {
        // The count is in pairs: 3 copies six bytes, and -4 below writes one pair four times,
        // eight pixels.
        const uint32_t n = 2u * static_cast<uint32_t>(count);
        if (x + n > s->width || !in.has(n)) return false;
        std::memcpy(row + x, in.p, n);
        in.p += n;
        x += n;
      } else if (count < 0) {
        const uint32_t pairs = static_cast<uint32_t>(-count);
        if (x + 2 * pairs > s->width || !in.has(2)) return false;
        const uint8_t a = in.u8(), b = in.u8();
        for (uint32_t k = 0; k < pairs; ++k) {
          row[x++] = a;
          row[x++] = b;
        }
      }
    }
    ++y;
  }
  return true;
}

// Rebuilds the whole picture, top line first. The signs are the reverse of decode_lc: a positive
// count repeats one byte, a negative one copies bytes. Each line must end exactly at the width; a
// packet that crosses it is an error.
bool decode_brun(FlicState* s, Reader in) {
  for (uint32_t y = 0; y < s->height; ++y) {
    if (!in.has(1)) return false;
    in.p += 1;  // the packet count: the width decides
    uint8_t* row = line(s, y);
    uint32_t x = 0;
    while (x < s->width) {
      if (!in.has(1)) return false;
      const int count = static_cast<int8_t>(in.u8());
      // A zero count would write no pixels, so it is treated as damage.
      if (count == 0) return false;
      if (count > 0) {
        const uint32_t n = static_cast<uint32_t>(count);
        if (x + n > s->width || !in.has(1)) return false;
        std::memset(row + x, in.u8(), n);
        x += n;
      } else {
        const uint32_t n = static_cast<uint32_t>(-count);
        if (x + n > s->width || !in.has(n)) return false;
        std::memcpy(row + x, in.p, n);
        in.p += n;
        x += n;
      }
    }
  }
  return true;
}

bool decode_copy(FlicState* s, Reader in) {
  // The source lines are packed at width bytes without padding, so the size needed is not that of
  // the frame buffer.
  if (!in.has(static_cast<size_t>(s->width) * s->height)) return false;
  for (uint32_t y = 0; y < s->height; ++y) {
    std::memcpy(line(s, y), in.p, s->width);
    in.p += s->width;
  }
  return true;
}

bool decode_sub_chunk(MovieImportRecord* r, FlicState* s, uint16_t type, Reader in) {
  switch (type) {
    case FLIC_COLOR_256:
      return decode_color(r, in, 0);
    case FLIC_COLOR_64:
      return decode_color(r, in, 2);
    case FLIC_LC:
      return decode_lc(s, in);
    case FLIC_SS2:
      return decode_ss2(s, in);
    case FLIC_BRUN:
      return decode_brun(s, in);
    case FLIC_BLACK:
      std::fill(s->frame.begin(), s->frame.end(), 0);
      return true;
    case FLIC_COPY:
      return decode_copy(s, in);
    default:
      // Unknown kinds are ignored; flic_next steps over them by their stated size.
      return true;
  }
}

}  // namespace

int flic_open(MovieImportRecord* r) {
  g_error = MIR_ERR_NONE;
  r->error = MIR_ERR_NONE;
  r->library_state = nullptr;
  auto* s = new (std::nothrow) FlicState;
  if (!s) return fail(r, MIR_ERR_MEMORY);
  // Attached before the file is opened, so flic_close releases the state after any later failure.
  r->library_state = s;
  s->file = r->path ? win::_lopen(r->path, win::OF_READ) : win::HFILE_ERROR;
  if (s->file == win::HFILE_ERROR) return fail(r, MIR_ERR_OPEN);
  const win::LONG size = win::_llseek(s->file, 0, 2);
  s->file_size = size < 0 ? 0 : static_cast<uint32_t>(size);
  uint8_t h[FLIC_HEADER_SIZE];
  if (!read_at(s, 4, h, 2)) return fail(r, MIR_ERR_BAD_FILE);
  const uint16_t magic = get16(h);
  if (magic != FLIC_MAGIC_FLI && magic != FLIC_MAGIC_FLC) return fail(r, MIR_ERR_BAD_FILE);
  if (!read_at(s, 0, h, sizeof h)) return fail(r, MIR_ERR_BAD_FILE);
  const uint16_t frames = get16(h + 6);
  if (frames == 0 || (magic == FLIC_MAGIC_FLC && get16(h + 14) != 3)) return fail(r, MIR_ERR_BAD_FILE);
  s->magic = magic;
  s->width = get16(h + 8);
  s->height = get16(h + 10);
  s->depth = get16(h + 12);
  if (s->depth == 0) s->depth = 8;
  // The decoders write 8-bit pixels only; an empty frame holds none.
  if (s->depth != 8 || s->width == 0 || s->height == 0) return fail(r, MIR_ERR_BAD_FILE);
  // FLI counts in 1/70 second, FLC in milliseconds: an FLI speed of 5 becomes 5000 / 70 = 71 ms.
  s->delay = magic == FLIC_MAGIC_FLI ? static_cast<uint32_t>(get16(h + 16)) * 1000u / 70u : get32(h + 16);
  s->first_frame = FLIC_HEADER_SIZE;
  // Width 321 gives (2568 + 31) / 32 * 4 = 324 bytes a row.
  const uint32_t row = ((static_cast<uint32_t>(s->width) * 8 + 31) / 32) * 4;
  const uint64_t bytes = static_cast<uint64_t>(row) * s->height;
  // The row distance is kept in 16 bits as the record's readers expect.
  if (bytes > FLIC_MAX_FRAME_BYTES || row > 0xFFFF) return fail(r, MIR_ERR_MEMORY);
  s->row_bytes = static_cast<uint16_t>(row);

  DibHeader& b = r->header;
  b = DibHeader{};
  b.size = 40;
  b.width = s->width;
  b.height = s->height;
  b.planes = 1;
  b.bit_count = s->depth;
  r->frame_count = frames;
  try {
    // The last step that can fail. flic_next takes an empty frame as the sign that opening did not
    // finish, so the buffer must not be filled before the other checks.
    s->frame.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return fail(r, MIR_ERR_MEMORY);
  }
  s->next_frame = s->first_frame;
  s->rewind = false;
  // Also keeps the division below from having a zero divisor; 70 ms is about 14.3 frames a second.
  if (s->delay == 0) s->delay = 70;
  r->frame_rate = 1000.0 / s->delay;
  return 1;
}

int flic_next(MovieImportRecord* r) {
  r->flags = 0;
  FlicState* s = state_of(r);
  if (!s || s->file == win::HFILE_ERROR || s->frame.empty()) {
    r->bits = nullptr;
    return fail(r, MIR_ERR_BAD_FILE);
  }
  // The call after the one that reported the end starts the movie again. The picture is cleared
  // because the first frame may change only parts of it and expects the black that flic_open left.
  if (s->rewind) {
    s->next_frame = s->first_frame;
    std::fill(s->frame.begin(), s->frame.end(), 0);
    s->rewind = false;
    r->current_frame = 0;
  }
  if (r->current_frame == r->frame_count) {
    s->rewind = true;
    return 0;
  }
  auto bad = [&](int32_t code) {
    r->bits = nullptr;
    return fail(r, code);
  };
  uint8_t head[16];
  uint32_t at = 0, size = 0;
  uint16_t type = 0;
  // Chunks of other types between frames are skipped. The size checks make next_frame grow each
  // time and keep it within the file, so the loop ends at a frame or a failed read.
  do {
    at = s->next_frame;
    if (!read_at(s, at, head, sizeof head)) return bad(MIR_ERR_BAD_FILE);
    size = get32(head);
    type = get16(head + 4);
    // A chunk must hold its own header and end inside the file.
    if (size < 16 || size > s->file_size - at) return bad(MIR_ERR_BAD_FILE);
    // Moved on before decoding, so after a damaged frame the next call continues with the
    // following chunk.
    s->next_frame = at + size;
  } while (type != FLIC_FRAME_CHUNK);
  const uint32_t sub_chunks = get16(head + 6);
  try {
    s->chunk.resize(size - 16);
  } catch (const std::bad_alloc&) {
    return bad(MIR_ERR_MEMORY);
  }
  if (size > 16 && !read_at(s, at + 16, s->chunk.data(), size - 16)) return bad(MIR_ERR_BAD_FILE);
  const uint8_t* p = s->chunk.data();
  const uint8_t* end = p + s->chunk.size();
  // A frame with no sub-chunks is valid and shows the previous picture again.
  for (uint32_t i = 0; i < sub_chunks; ++i) {
    if (end - p < 6) return bad(MIR_ERR_BAD_FILE);
    const uint32_t sub_size = get32(p);
    const uint16_t sub_type = get16(p + 4);
    // At least 6 covers the sub-chunk's own header and keeps p moving; the upper limit keeps the
    // Reader within this chunk.
    if (sub_size < 6 || sub_size > static_cast<size_t>(end - p)) return bad(MIR_ERR_BAD_FILE);
    if (!decode_sub_chunk(r, s, sub_type, Reader{p + 6, p + sub_size})) return bad(MIR_ERR_BAD_FILE);
    p += sub_size;
  }
  // The reader keeps ownership: the same buffer is returned for every frame, the next call
  // overwrites it and flic_close frees it. Hence the zero handle and no MIR_HOST_FREES flag.
  r->bits = s->frame.data();
  r->bits_handle = 0;
  r->bits_size = static_cast<uint32_t>(s->frame.size());
  r->header.image_size = r->bits_size;
  r->header.compression = 0;
  return 1;
}

int flic_close(MovieImportRecord* r) {
  if (FlicState* s = state_of(r)) {
    if (s->file != win::HFILE_ERROR) win::_lclose(s->file);
    delete s;
    r->library_state = nullptr;
  }
  // The pixels were freed with the state, so the record must not go on pointing at them.
  r->bits = nullptr;
  r->error = static_cast<uint16_t>(g_error);
  return 1;
}

int32_t flic_last_error() {
  return g_error;
}
