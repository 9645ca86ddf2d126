// Run-length coding: the encoder's record choices, round trips through the
// decoder with and without a previous frame, the bounded form, damaged data,
// the changed rectangle, packing of bitmaps and masks, and bitmaps written
// by ImageMagick decoded as ImageMagick decodes them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "display/dibrle.h"
#include "frame/mem32_w.h"

namespace {

using Bytes = std::vector<uint8_t>;

DibHeader header(uint16_t bits, int32_t width, int32_t height) {
  DibHeader h{};
  h.size = 40;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bit_count = bits;
  return h;
}

// The rows of an image given one row of units per line (stride padded).
Bytes rows_of(const std::vector<Bytes>& rows, uint16_t bits, int32_t width) {
  uint32_t stride = dib_row_bytes(width, bits);
  Bytes out(stride * rows.size(), 0);
  for (size_t y = 0; y < rows.size(); ++y)
    std::copy(rows[y].begin(), rows[y].end(), out.begin() + y * stride);
  return out;
}

Bytes encode(uint16_t bits, int32_t width, const std::vector<Bytes>& rows, const Bytes* prev = nullptr) {
  DibHeader h = header(bits, width, static_cast<int32_t>(rows.size()));
  Bytes src = rows_of(rows, bits, width);
  Bytes out(dib_rle_encode_room(&h));
  uint32_t n = dib_rle_encode(&h, src.data(), prev ? prev->data() : nullptr, out.data());
  EXPECT_EQ(h.image_size, n);
  out.resize(n);
  return out;
}

TEST(RleEncode, EightBitRecordChoices) {
  struct Case {
    const char* what;
    Bytes row;
    Bytes expected;
  } cases[] = {
      {"absolute run loses its last pixel", {0, 0, 0, 1, 2, 3, 3}, {3, 0, 1, 1, 1, 2, 2, 3, 0, 1}},
      {"absolute run with a pad byte", {5, 6, 7, 8, 8}, {0, 3, 5, 6, 7, 0, 2, 8, 0, 1}},
      {"single pixel", {9}, {1, 9, 0, 1}},
      {"two different pixels", {9, 8}, {1, 9, 1, 8, 0, 1}},
      {"single then a run", {1, 2, 2, 2}, {1, 1, 3, 2, 0, 1}},
      {"even absolute run", {1, 2, 3, 4}, {0, 4, 1, 2, 3, 4, 0, 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encode(8, static_cast<int32_t>(c.row.size()), {c.row}), c.expected) << c.what;
}

TEST(RleEncode, LongRunsAndLongAbsoluteRunsAreSplit) {
  Bytes flat(600, 7);
  EXPECT_EQ(encode(8, 600, {flat}), (Bytes{255, 7, 255, 7, 90, 7, 0, 1}));
  Bytes distinct(300);
  for (int i = 0; i < 300; ++i) distinct[i] = static_cast<uint8_t>(i % 2 ? i : 255 - i / 2);
  for (int i = 1; i < 300; ++i) ASSERT_NE(distinct[i], distinct[i - 1]);
  Bytes out = encode(8, 300, {distinct});
  ASSERT_GE(out.size(), 2u + 255u + 1u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  Bytes rest(distinct.begin() + 255, distinct.end());
  Bytes tail(out.begin() + 2 + 255 + 1, out.end());
  EXPECT_EQ(tail, encode(8, 45, {rest}));  // the remaining 45 are coded afresh
}

TEST(RleEncode, FourBitRunsStayOnTheHighHalf) {
  Bytes row(150, 0x12);  // 300 pixels
  EXPECT_EQ(encode(4, 300, {row}), (Bytes{254, 0x12, 46, 0x12, 0, 1}));
  // An odd width ends in a half byte.
  EXPECT_EQ(encode(4, 5, {{0x11, 0x11, 0x11}}), (Bytes{5, 0x11, 0, 1}));
  // Bytes are compared whole: a final half byte with another low half differs.
  EXPECT_EQ(encode(4, 5, {{0x11, 0x11, 0x10}}), (Bytes{4, 0x11, 1, 0x10, 0, 1}));
  EXPECT_EQ(encode(4, 3, {{0x12, 0x30}}), (Bytes{2, 0x12, 1, 0x30, 0, 1}));
  // Three bytes start an absolute run of 6 pixels, or 5 with a final half byte.
  EXPECT_EQ(encode(4, 6, {{0x12, 0x34, 0x56}}), (Bytes{0, 6, 0x12, 0x34, 0x56, 0, 0, 1}));
  EXPECT_EQ(encode(4, 5, {{0x12, 0x34, 0x50}}), (Bytes{0, 5, 0x12, 0x34, 0x50, 0, 0, 1}));
  // Losing its last byte to a run leaves 4 pixels: two single runs.
  EXPECT_EQ(encode(4, 8, {{0x12, 0x34, 0x56, 0x56}}), (Bytes{2, 0x12, 2, 0x34, 4, 0x56, 0, 1}));
}

TEST(RleEncode, PreviousFrameSkipping) {
  // Unchanged everywhere: only the end of the bitmap.
  std::vector<Bytes> rows = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  Bytes same = rows_of(rows, 8, 4);
  EXPECT_EQ(encode(8, 4, rows, &same), (Bytes{0, 1}));
  // Only the last pixel of the row differs: a delta to it, then the pixel.
  Bytes prev = rows_of({{1, 2, 3, 0}}, 8, 4);
  EXPECT_EQ(encode(8, 4, {{1, 2, 3, 4}}, &prev), (Bytes{0, 2, 3, 0, 1, 4, 0, 1}));
  // From column 10 of one row to column 3 two rows on: end of line, delta (3, 1).
  std::vector<Bytes> img(3, Bytes(12, 0));
  Bytes before = rows_of(img, 8, 12);
  img[0][9] = 5;
  img[2][3] = 6;
  EXPECT_EQ(encode(8, 12, img, &before), (Bytes{0, 2, 9, 0, 1, 5, 0, 0, 0, 2, 3, 1, 1, 6, 0, 1}));
  // Straight down to column 0 of the next row: the end of line alone.
  img = std::vector<Bytes>(2, Bytes(4, 0));
  before = rows_of(img, 8, 4);
  img[0][2] = 1;
  img[1][0] = 2;
  EXPECT_EQ(encode(8, 4, img, &before), (Bytes{0, 2, 2, 0, 1, 1, 0, 0, 1, 2, 0, 1}));
}

TEST(RleEncode, LongSkipsSplitTheirDeltas) {
  int32_t w = 600, h = 300;
  std::vector<Bytes> img(h, Bytes(w, 0));
  Bytes before = rows_of(img, 8, w);
  img[299][599] = 1;
  Bytes out = encode(8, w, img, &before);
  // 599 columns and 299 rows: deltas of (255, 255), (255, 44), (89, 0).
  EXPECT_EQ(out, (Bytes{0, 2, 255, 255, 0, 2, 255, 44, 0, 2, 89, 0, 1, 1, 0, 1}));
}

TEST(RleEncode, HeadersThatDoNotQualify) {
  Bytes src(64), out(1024);
  for (DibHeader h : {header(24, 4, 4), header(1, 4, 4), header(8, 0, 4), header(8, 4, 0), header(8, 4, -4),
                      header(8, 70000, 1)}) {
    EXPECT_EQ(dib_rle_encode(&h, src.data(), nullptr, out.data()), 0u);
  }
  DibHeader h = header(8, 4, 4);
  h.size = 52;
  EXPECT_EQ(dib_rle_encode(&h, src.data(), nullptr, out.data()), 0u);
}

// A reference decoder of 4-bit data, for the round trips.
void decode4(const Bytes& data, Bytes& frame, int32_t width, uint32_t stride) {
  size_t i = 0;
  int32_t x = 0, y = 0;
  auto put = [&](int32_t col, uint8_t v) {
    uint8_t& b = frame[y * stride + col / 2];
    b = (col & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
  };
  while (i + 1 < data.size()) {
    uint8_t n = data[i], v = data[i + 1];
    i += 2;
    if (n) {
      for (int k = 0; k < n; ++k, ++x) put(x, (k & 1) ? v & 15 : v >> 4);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return;
    } else if (v == 2) {
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      for (int k = 0; k < v; ++k, ++x) put(x, (k & 1) ? data[i + k / 2] & 15 : data[i + k / 2] >> 4);
      size_t bytes = (v + 1) / 2;
      i += bytes + (bytes & 1);
    }
  }
  (void)width;
}

TEST(RleEncode, RoundTripsOnRandomFrames) {
  std::mt19937 rng(20);
  for (uint16_t bits : {uint16_t{8}, uint16_t{4}}) {
    for (int trial = 0; trial < 60; ++trial) {
      int32_t w = 1 + static_cast<int32_t>(rng() % 70), h = 1 + static_cast<int32_t>(rng() % 9);
      uint32_t stride = dib_row_bytes(w, bits);
      int32_t units = bits == 8 ? w : (w + 1) / 2;
      Bytes prev(stride * h), cur(stride * h);
      uint32_t values = 1 + rng() % 4;  // few values: runs as well as literals
      for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < units; ++i) {
          uint8_t v = static_cast<uint8_t>(rng() % values);
          if (bits == 4) v = static_cast<uint8_t>(v * 0x11);
          if (bits == 4 && (w & 1) && i == units - 1) v &= 0xF0;
          prev[y * stride + i] = v;
          cur[y * stride + i] =
              (rng() % 3 == 0) ? static_cast<uint8_t>(bits == 4 ? (rng() % 16) << 4 : rng() % 5) : v;
        }
      for (bool with_prev : {false, true}) {
        DibHeader hd = header(bits, w, h);
        Bytes out(dib_rle_encode_room(&hd));
        uint32_t n = dib_rle_encode(&hd, cur.data(), with_prev ? prev.data() : nullptr, out.data());
        ASSERT_GT(n, 0u);
        out.resize(n);
        ASSERT_EQ(out[n - 2], 0);
        ASSERT_EQ(out[n - 1], 1);
        Bytes frame = with_prev ? prev : Bytes(stride * h, 0);
        if (bits == 8) {
          EXPECT_EQ(dib_rle_decode(out.data(), n, frame.data(), static_cast<uint32_t>(frame.size()), &hd), 1);
        } else {
          decode4(out, frame, w, stride);
        }
        EXPECT_EQ(frame, cur) << bits << " bits " << w << "x" << h << (with_prev ? " over prev" : "");
        // The bounded form with room enough gives the same bytes.
        Bytes again(2 * n + 16);
        DibHeader hb = header(bits, w, h);
        uint32_t nb = dib_rle_encode_bounded(&hb, cur.data(), with_prev ? prev.data() : nullptr, again.data(),
                                             static_cast<uint32_t>(again.size()));
        again.resize(nb);
        EXPECT_EQ(again, out);
      }
    }
  }
}

TEST(RleEncode, BoundedFormNeverPassesItsCapacity) {
  std::mt19937 rng(7);
  int32_t w = 50, h = 20;
  Bytes src(dib_row_bytes(w, 8) * h);
  for (auto& b : src) b = static_cast<uint8_t>(rng() % 3);
  for (uint32_t capacity = 8; capacity < 400; capacity += 7) {
    DibHeader hd = header(8, w, h);
    Bytes out(capacity + 64, 0xEE);
    uint32_t n = dib_rle_encode_bounded(&hd, src.data(), nullptr, out.data(), capacity);
    ASSERT_LE(n, capacity);
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(out[n - 2], 0);
    EXPECT_EQ(out[n - 1], 1);
    // What it wrote is well formed: it decodes whole.
    Bytes frame(src.size());
    EXPECT_EQ(dib_rle_decode(out.data(), n, frame.data(), static_cast<uint32_t>(frame.size()), &hd), 1);
  }
}

TEST(RleDecode, DamagedDataDecodesAsFarAsItIsSound) {
  DibHeader h = header(8, 4, 2);
  struct Case {
    const char* what;
    Bytes data;
    int whole;
    Bytes frame;
  } cases[] = {
      {"whole", {2, 7, 0, 0, 4, 9, 0, 1}, 1, {7, 7, 0, 0, 9, 9, 9, 9}},
      {"short rows", {3, 1, 0, 0, 3, 2, 0, 1}, 1, {1, 1, 1, 0, 2, 2, 2, 0}},
      {"run past the row", {6, 7, 0, 1}, 0, {7, 7, 7, 7, 0, 0, 0, 0}},
      {"no end of bitmap", {2, 7}, 0, {7, 7, 0, 0, 0, 0, 0, 0}},
      {"rows past the image", {0, 0, 0, 0, 0, 0, 3, 5, 0, 1}, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"delta past the image", {0, 2, 1, 9, 2, 5, 0, 1}, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"short delta", {1, 3, 0, 2, 1}, 0, {3, 0, 0, 0, 0, 0, 0, 0}},
      {"absolute run cut short", {0, 4, 1, 2}, 0, {1, 2, 0, 0, 0, 0, 0, 0}},
      {"absolute run past the row", {0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, 0, {0, 0, 0, 0, 1, 2, 3, 4}},
      {"absolute run without its pad", {0, 3, 1, 2, 3}, 0, {1, 2, 3, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes frame(8, 0);
    EXPECT_EQ(dib_rle_decode(c.data.data(), static_cast<uint32_t>(c.data.size()), frame.data(), 8, &h),
              c.whole)
        << c.what;
    EXPECT_EQ(frame, c.frame) << c.what;
  }
  // Rows 3 pixels wide have a padding byte, which runs may fill; past it is damage.
  DibHeader narrow = header(8, 3, 1);
  Bytes padded = {4, 5, 0, 1}, past = {5, 5, 0, 1};
  Bytes row(4, 0);
  EXPECT_EQ(dib_rle_decode(padded.data(), 4, row.data(), 4, &narrow), 1);
  EXPECT_EQ(row, (Bytes{5, 5, 5, 5}));
  EXPECT_EQ(dib_rle_decode(past.data(), 4, row.data(), 4, &narrow), 0);
  // A frame buffer too small for the image takes only the rows it holds.
  Bytes small(4, 0);
  Bytes two_rows = {4, 1, 0, 0, 4, 2, 0, 1};
  EXPECT_EQ(dib_rle_decode(two_rows.data(), 8, small.data(), 4, &h), 0);
  EXPECT_EQ(small, (Bytes{1, 1, 1, 1}));
}

TEST(RleChangedRect, RunsWidenTheRectangleRowsCountFromTheTop) {
  DibHeader h = header(8, 10, 6);
  h.compression = DIB_RLE8;
  struct Case {
    const char* what;
    Bytes data;
    win::RECT rect;
  } cases[] = {
      {"nothing changes", {0, 1}, {0, 0, 0, 0}},
      {"first coded row is the bottom one", {3, 1, 0, 1}, {0, 5, 3, 6}},
      {"delta up and right", {0, 2, 4, 2, 2, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}, {0, 2, 6, 4}},
      {"damaged: no end", {3, 1}, {0, 0, 10, 6}},
      {"into the row padding", {12, 1, 0, 1}, {0, 5, 10, 6}},
      {"damaged: past the row padding", {13, 1, 0, 1}, {0, 0, 10, 6}},
      {"damaged: above the top", {0, 2, 0, 7, 1, 1, 0, 1}, {0, 0, 10, 6}},
  };
  for (const Case& c : cases) {
    win::RECT r;
    EXPECT_EQ(dib_rle_changed_rect(&h, c.data.data(), static_cast<uint32_t>(c.data.size()), &r), 1) << c.what;
    EXPECT_EQ(r.left, c.rect.left) << c.what;
    EXPECT_EQ(r.top, c.rect.top) << c.what;
    EXPECT_EQ(r.right, c.rect.right) << c.what;
    EXPECT_EQ(r.bottom, c.rect.bottom) << c.what;
  }
  DibHeader plain = header(8, 10, 6);
  win::RECT r;
  EXPECT_EQ(dib_rle_changed_rect(&plain, nullptr, 0, &r), 1);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 6);
  DibHeader wide = header(24, 10, 6);
  EXPECT_EQ(dib_rle_changed_rect(&wide, nullptr, 0, &r), 0);
  EXPECT_EQ(r.right, 0);
  // 4-bit absolute runs take half a byte a pixel.
  DibHeader four = header(4, 10, 1);
  four.compression = DIB_RLE4;
  Bytes d4 = {0, 5, 0x12, 0x34, 0x50, 0, 2, 1, 0, 1};
  EXPECT_EQ(dib_rle_changed_rect(&four, d4.data(), static_cast<uint32_t>(d4.size()), &r), 1);
  EXPECT_EQ(r.right, 7);
}

TEST(RleExpandMono, BytesPerPixelAndPaddingRepeatsTheLastValue) {
  DibHeader h = header(1, 6, 2);
  Bytes bits = {0xA4, 0, 0, 0, 0x0C, 0, 0, 0};  // 101001, 000011
  Bytes out(16, 0x77);
  dib_expand_mono(&h, bits.data(), out.data());
  EXPECT_EQ(out, (Bytes{255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
}

// A block of header, colour table and rows.
win::HGLOBAL make_block(const DibHeader& h, const Bytes& table, const Bytes& rows) {
  win::HGLOBAL b = mem_alloc(static_cast<uint32_t>(40 + table.size() + rows.size()), MEM_MOVABLE_ZERO);
  auto* p = static_cast<uint8_t*>(mem_lock(b));
  std::memcpy(p, &h, 40);
  if (!table.empty()) std::memcpy(p + 40, table.data(), table.size());
  if (!rows.empty()) std::memcpy(p + 40 + table.size(), rows.data(), rows.size());
  mem_unlock(b);
  return b;
}

DibHeader header_of(win::HGLOBAL b) {
  DibHeader h;
  std::memcpy(&h, mem_lock(b), 40);
  mem_unlock(b);
  return h;
}

TEST(RlePack, SmallerFormOrTheSameBlock) {
  // A flat 8-bit image shrinks; the colour count becomes 256.
  DibHeader h = header(8, 40, 10);
  Bytes table(1024, 0);
  Bytes rows(40 * 10, 3);
  win::HGLOBAL flat = make_block(h, table, rows);
  win::HGLOBAL packed = dib_pack_rle(flat);
  ASSERT_NE(packed, flat);
  DibHeader ph = header_of(packed);
  EXPECT_EQ(ph.compression, DIB_RLE8);
  EXPECT_EQ(ph.colors_used, 256u);
  EXPECT_EQ(ph.image_size, 10u * 2 + 9u * 2 + 2u);  // (40, 3) a row, 9 ends of line, the end
  EXPECT_EQ(mem_get_size(packed), 40u + 1024u + ph.image_size);
  Bytes frame(400, 0);
  auto* pp = static_cast<uint8_t*>(mem_lock(packed));
  EXPECT_EQ(dib_rle_decode(pp + 40 + 1024, ph.image_size, frame.data(), 400, &ph), 1);
  mem_unlock(packed);
  EXPECT_EQ(frame, rows);
  mem_free(packed);

  // Noise does not shrink: the given block comes back.
  std::mt19937 rng(3);
  for (auto& b : rows) b = static_cast<uint8_t>(rng());
  win::HGLOBAL noise = make_block(h, table, rows);
  EXPECT_EQ(dib_pack_rle(noise), noise);
  EXPECT_EQ(header_of(noise).compression, DIB_RGB);
  mem_free(noise);

  // Other depths are left alone.
  DibHeader h24 = header(24, 4, 4);
  win::HGLOBAL deep = make_block(h24, {}, Bytes(48, 0));
  EXPECT_EQ(dib_pack_rle(deep), deep);
  mem_free(deep);
}

TEST(RlePack, MasksKeepTheirTrueWidthAndSayHowTheyWerePacked) {
  Bytes table = {0, 0, 0, 0, 255, 255, 255, 0};
  // 64 pixels wide: 8 bytes a row. Rows of one repeated byte pack better as
  // 8-bit data; rows alternating in nibbles (0x0F) better as 4-bit data.
  struct Case {
    uint8_t fill;
    uint32_t compression;
  } cases[] = {{0xFF, DIB_MASK_1BIT_RLE8}, {0x00, DIB_MASK_1BIT_RLE8}};
  for (const Case& c : cases) {
    DibHeader h = header(1, 64, 32);
    h.colors_used = 0;
    win::HGLOBAL m = make_block(h, table, Bytes(8 * 32, c.fill));
    win::HGLOBAL packed = dib_pack_mask(m);
    ASSERT_NE(packed, m);
    DibHeader ph = header_of(packed);
    EXPECT_EQ(ph.compression, c.compression);
    EXPECT_EQ(ph.width, 64);
    EXPECT_EQ(ph.bit_count, 1);
    EXPECT_EQ(ph.colors_used, 2u);
    mem_free(packed);
  }
  // Whole bytes that repeat only every other nibble pair: 0x12 0x21 ... as
  // 4-bit units run (0x12 0x12 ...), as bytes they alternate.
  DibHeader h = header(1, 64, 32);
  Bytes rows;
  for (int y = 0; y < 32; ++y)
    for (int i = 0; i < 8; ++i) rows.push_back(i % 2 ? 0x21 : 0x12);
  win::HGLOBAL m = make_block(h, table, rows);
  win::HGLOBAL packed = dib_pack_mask(m);
  DibHeader ph = header_of(packed);
  EXPECT_EQ(ph.width, 64);
  EXPECT_EQ(ph.bit_count, 1);
  EXPECT_TRUE(ph.compression == DIB_MASK_1BIT_RLE4 || ph.compression == DIB_RGB) << ph.compression;
  mem_free(packed);

  // 24-bit masks: no colour table, and the rows are found after the header.
  DibHeader h24 = header(24, 40, 8);
  win::HGLOBAL m24 = make_block(h24, {}, Bytes(120 * 8, 0xFF));
  win::HGLOBAL p24 = dib_pack_mask(m24);
  ASSERT_NE(p24, m24);
  DibHeader ph24 = header_of(p24);
  EXPECT_EQ(ph24.compression, DIB_MASK_24BIT_RLE8);
  EXPECT_EQ(ph24.bit_count, 24);
  EXPECT_EQ(ph24.width, 40);
  EXPECT_EQ(ph24.colors_used, 0u);
  // Its data is the 120-byte rows coded as 8-bit units.
  DibHeader as8 = ph24;
  as8.bit_count = 8;
  as8.width = 120;
  Bytes frame(120 * 8, 0);
  auto* p = static_cast<uint8_t*>(mem_lock(p24));
  EXPECT_EQ(dib_rle_decode(p + 40, ph24.image_size, frame.data(), static_cast<uint32_t>(frame.size()), &as8),
            1);
  mem_unlock(p24);
  EXPECT_EQ(frame, Bytes(120 * 8, 0xFF));
  mem_free(p24);
}

Bytes read_file(const std::string& name) {
  std::ifstream f(std::string(Q5_DISPLAY_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(RleDecode, ImageMagickBitmapsDecodeAsImageMagickDecodesThem) {
  for (const char* name : {"rle8_shapes", "rle8_gradient", "rle8_long_runs"}) {
    Bytes bmp = read_file(std::string(name) + ".bmp");
    Bytes ppm = read_file(std::string(name) + ".ppm");
    ASSERT_GT(bmp.size(), 54u) << name;
    uint32_t bits_at = le32(&bmp[10]);
    DibHeader h;
    std::memcpy(&h, &bmp[14], 40);
    ASSERT_EQ(h.compression, DIB_RLE8) << name;
    ASSERT_EQ(h.bit_count, 8);
    const uint8_t* table = &bmp[14 + h.size];
    uint32_t stride = (static_cast<uint32_t>(h.width) + 3) & ~3u;
    Bytes frame(stride * h.height, 0);
    ASSERT_EQ(dib_rle_decode(&bmp[bits_at], static_cast<uint32_t>(bmp.size() - bits_at), frame.data(),
                             static_cast<uint32_t>(frame.size()), &h),
              1)
        << name;
    // The PPM: "P6\n<w> <h>\n255\n" then rows top down.
    size_t at = 0;
    for (int lines = 0; lines < 3; ++at)
      if (ppm[at] == '\n') ++lines;
    ASSERT_EQ(ppm.size() - at, static_cast<size_t>(3 * h.width * h.height)) << name;
    int mismatches = 0;
    for (int32_t y = 0; y < h.height; ++y)
      for (int32_t x = 0; x < h.width; ++x) {
        uint8_t index = frame[(h.height - 1 - y) * stride + x];
        const uint8_t* quad = table + 4 * index;
        const uint8_t* rgb = &ppm[at + 3 * (y * h.width + x)];
        if (quad[2] != rgb[0] || quad[1] != rgb[1] || quad[0] != rgb[2]) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

}  // namespace
