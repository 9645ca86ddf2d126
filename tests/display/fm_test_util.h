// Frame-movie fixtures: a test importer that delivers frames held in memory
// (or read from numbered BMP files), a piece with movie icons, and a
// reconstruction of the stored frames by the run-length decoder alone.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/dibrle.h"
#include "display/fmovie.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndchunk.h"
#include "store/test_icon_util.h"

namespace fm_test {

using Bytes = std::vector<uint8_t>;
using Table = std::array<DibQuad, 256>;

struct Frame {
  Bytes bits;  // rows bottom-up, 4-byte padded; run-length data when coded
  Table colors{};
  bool coded = false;
  bool fresh_table = false;  // forces the new-colour-table flag
};

struct TestMovie {
  int width = 0, height = 0, bpp = 8;
  uint32_t colors_used = 256;
  std::vector<Frame> frames;
  bool clear_delta = false;  // the importer does not want coding against frames
  bool clear_loop = false;   // nor a loop frame
  bool host_frees = false;   // frames come in blocks the host frees
  int open_error = -1;       // >= 0: OpenMovie fails with this code
  int next_error = 0;        // NextMovieFrame fails after the frames with this code
  int delivered = 0;
  int closed = 0;
};

inline TestMovie*& current_movie() {
  static TestMovie* m = nullptr;
  return m;
}

inline int test_open(MovieImportRecord* r) {
  TestMovie* m = current_movie();
  if (m->open_error >= 0) {
    r->error = static_cast<uint16_t>(m->open_error);
    return 0;
  }
  r->header =
      DibHeader{40, m->width, m->height, 1, static_cast<uint16_t>(m->bpp), 0, 0, 0, 0, m->colors_used, 0};
  r->frame_count = static_cast<uint16_t>(m->frames.size());
  if (m->clear_delta) r->flags &= static_cast<uint16_t>(~MIR_DELTA);
  if (m->clear_loop) r->flags &= static_cast<uint16_t>(~MIR_ADD_LOOP);
  m->delivered = 0;
  return 1;
}

inline int test_next(MovieImportRecord* r) {
  TestMovie* m = current_movie();
  if (m->delivered >= static_cast<int>(m->frames.size())) {
    r->error = static_cast<uint16_t>(m->next_error);
    return 0;
  }
  const int i = m->delivered++;
  const Frame& f = m->frames[static_cast<size_t>(i)];
  r->flags &= static_cast<uint16_t>(~(MIR_CODED | MIR_NEW_COLORS));
  if (f.coded) r->flags |= MIR_CODED;
  const bool changed =
      i > 0 &&
      std::memcmp(f.colors.data(), m->frames[static_cast<size_t>(i - 1)].colors.data(), sizeof(Table)) != 0;
  if (changed || f.fresh_table) r->flags |= MIR_NEW_COLORS;
  std::memcpy(r->colors, f.colors.data(), sizeof(Table));
  r->bits = f.bits.data();
  r->bits_size = static_cast<uint32_t>(f.bits.size());
  r->flags &= static_cast<uint16_t>(~MIR_HOST_FREES);
  if (m->host_frees) {
    win::HGLOBAL block = mem_new_copy(f.bits.data(), static_cast<uint32_t>(f.bits.size()));
    r->bits = static_cast<const uint8_t*>(mem_deref(block));
    r->bits_handle = block.v;
    r->flags |= MIR_HOST_FREES;
  }
  r->current_frame = static_cast<uint16_t>(i);
  return 1;
}

inline int test_close(MovieImportRecord* /*r*/) {
  ++current_movie()->closed;
  return 1;
}

inline const MovieImporter kImporter{test_open, test_next, test_close};

inline uint32_t stride(int width) {
  return (static_cast<uint32_t>(width) + 3u) & ~3u;
}

// A grey ramp table, and one with the ramp reversed.
inline Table ramp(bool reversed = false) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(reversed ? 255 - i : i);
    t[static_cast<size_t>(i)] = DibQuad{v, v, v, 0};
  }
  return t;
}

// A raw frame of `value` with a square of `ink` at (x, y) (rows from the top).
inline Frame square_frame(int w, int h, int x, int y, int size, uint8_t value = 200, uint8_t ink = 7) {
  Frame f;
  f.colors = ramp();
  f.bits.assign(stride(w) * static_cast<size_t>(h), value);
  for (int r = y; r < y + size && r < h; ++r)
    for (int c = x; c < x + size && c < w; ++c) f.bits[stride(w) * static_cast<size_t>(h - 1 - r) + c] = ink;
  return f;
}

// A numbered-BMP frame read as the importer of bitmap sequences would.
inline bool read_bmp(const std::string& path, TestMovie* m, Frame* out) {
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t off = le_get32(&b[10]);
  DibHeader h;
  std::memcpy(&h, &b[14], 40);
  m->width = h.width;
  m->height = h.height;
  m->bpp = h.bit_count;
  const uint32_t colors = h.colors_used ? h.colors_used : 256;
  std::memset(out->colors.data(), 0, sizeof(Table));
  std::memcpy(out->colors.data(), &b[54], 4 * colors);
  out->bits.assign(b.begin() + off, b.end());
  out->coded = h.compression == DIB_RLE8;
  if (!out->coded) out->bits.resize(stride(h.width) * static_cast<size_t>(h.height));
  return true;
}

// ImageMagick's decode of a frame: rows from the top, 0xRRGGBB.
inline std::vector<uint32_t> read_ppm(const std::string& path, int* w, int* h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> *w >> *h >> maxval;
  in.get();
  std::vector<uint32_t> px(static_cast<size_t>(*w) * static_cast<size_t>(*h));
  for (auto& p : px) {
    unsigned char rgb[3];
    in.read(reinterpret_cast<char*>(rgb), 3);
    p = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return px;
}

inline std::string fixture(const std::string& name) {
  return std::string(Q5_DISPLAY_TEST_DATA) + "/fm/" + name;
}

// A piece of movie icons.
struct FmPiece : icon_test::IconStoreTest {
  void SetUp() override {
    // A file palette cached by an earlier test is freed here, not counted
    // as this test's.
    color_forget_file_palette();
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "movies.q5"), 0);
  }
  void TearDown() override {
    current_movie() = nullptr;
    color_forget_file_palette();  // the colour module's cache of the file palette
    IconStoreTest::TearDown();
  }
  // Imports the movie into a new icon; the import's answer.
  int import(TestMovie& m, IconId* icon, int matte = 0, int black = 0, int plain = 0,
             int mode = FM_MODE_OPAQUE) {
    current_movie() = &m;
    FmImportResult res{};
    const int r = fm_import(&kImporter, "frames", matte, 1, black, plain, nullptr, &res);
    if (r != 0) return r;
    *icon = nd_create_icon(1, ND_MOVIE, "M", 0);
    EXPECT_EQ(nd_chunks_replace(*icon, res.chunks, 0), 0);
    auto* mr = static_cast<uint8_t*>(mem_lock(res.movie));
    EXPECT_EQ(nd_put_block(*icon, FM_TAG_MOVIE, mr, FM_MOVIE_RECORD_SIZE), 0);
    mem_unlock(res.movie);
    mem_free(res.movie);
    nd_set_attr(*icon, FM_ATTR_MODE, mode);
    nd_set_attr(*icon, FM_ATTR_BLACK, black);
    return 0;
  }
  static Bytes chunk_bytes(IconId icon, int chunk) {
    ChunkList list = nd_chunks_get(icon);
    if (!list) return {};
    Bytes b;
    if (win::HGLOBAL h = chunk_get_record(list, chunk)) {
      const uint32_t n = chunk_record_size(list, chunk);
      const auto* p = static_cast<const uint8_t*>(mem_lock(h));
      b.assign(p, p + n);
      mem_unlock(h);
      chunk_release(list, chunk);
    }
    chunk_list_free(list);
    return b;
  }
  static Bytes movie_record(IconId icon) {
    Bytes b(FM_MOVIE_RECORD_SIZE);
    if (nd_get_block(icon, FM_TAG_MOVIE, b.data(), FM_MOVIE_RECORD_SIZE) != FM_MOVIE_RECORD_SIZE) return {};
    return b;
  }
  static void put_chunk(IconId icon, int chunk, const Bytes& b, int16_t type) {
    ChunkList list = nd_chunks_get(icon);
    ASSERT_TRUE(list);
    win::HGLOBAL h = mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_EQ(chunk_put(list, chunk, type, h, static_cast<uint32_t>(b.size())), 0);
    chunk_release(list, chunk);
    chunk_list_free(list);
  }
  // Every stored frame rebuilt by the decoder alone, one picture per entry.
  static std::vector<Bytes> reconstruct(IconId icon, bool masks = false) {
    const Bytes header = chunk_bytes(icon, 1);
    FmHeaderView v{};
    std::vector<Bytes> out;
    if (!fm_header_check(header.data(), static_cast<uint32_t>(header.size()), nd_chunk_count(icon), &v))
      return out;
    Bytes pic(stride(v.bitmap.width) * static_cast<size_t>(v.bitmap.height), 0);
    for (int i = 0; i < v.entries; ++i) {
      const FmEntry e = fm_view_entry(v, i);
      const int16_t chunk = masks ? e.mask_chunk : e.image_chunk;
      const uint32_t offset = masks ? e.mask_offset : e.image_offset;
      const uint32_t length = masks ? e.mask_length : e.image_length;
      const bool coded = (e.flags & (masks ? FM_MASK_CODED : FM_IMAGE_CODED)) != 0;
      const Bytes data = chunk_bytes(icon, chunk);
      EXPECT_LE(static_cast<size_t>(offset) + length, data.size());
      if (coded) {
        DibHeader h = v.bitmap;
        h.compression = DIB_RLE8;
        EXPECT_EQ(dib_rle_decode(&data[offset], length, pic.data(), static_cast<uint32_t>(pic.size()), &h),
                  1);
      } else {
        EXPECT_EQ(length, pic.size());
        std::memcpy(pic.data(), &data[offset], pic.size());
      }
      out.push_back(pic);
    }
    return out;
  }
};

}  // namespace fm_test
