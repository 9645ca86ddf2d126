// Tests of byte-order conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "frame/swapfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct SwapTest : ::testing::Test {
  void SetUp() override {
    swap_set_enabled(1);
    swap_set_direction(1);
  }
  void TearDown() override {
    swap_set_enabled(0);
    swap_set_direction(0);
  }
};

win::HGLOBAL block_of(const Bytes& b) {
  return mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
}

Bytes bytes_of(win::HGLOBAL h, size_t n) {
  Bytes b(n);
  std::memcpy(b.data(), mem_lock(h), n);
  mem_unlock(h);
  return b;
}

TEST_F(SwapTest, PrimitivesObeyTheSwitch) {
  uint8_t v[4] = {1, 2, 3, 4};
  swap_set_enabled(0);
  swap_int32(v);
  EXPECT_EQ(Bytes(v, v + 4), (Bytes{1, 2, 3, 4}));
  swap_set_enabled(1);
  swap_int32(v);
  EXPECT_EQ(Bytes(v, v + 4), (Bytes{4, 3, 2, 1}));
  uint8_t a[6] = {1, 2, 3, 4, 5, 6};
  swap_int16_array(a, 0x10003);  // the count is taken as 16 bits: 3
  EXPECT_EQ(Bytes(a, a + 6), (Bytes{2, 1, 4, 3, 6, 5}));
  uint8_t r[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  swap_set_enabled(0);
  swap_real(r);  // whatever the switch
  EXPECT_EQ(Bytes(r, r + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(SwapTest, LayoutStringsConvertFieldByField) {
  Bytes b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE};
  const uint8_t layout[] = {SWAP_16, SWAP_SKIP, 3, SWAP_32, SWAP_END};
  EXPECT_EQ(swap_record(b.data(), layout), b.data() + 9);
  EXPECT_EQ(b, (Bytes{2, 1, 3, 4, 5, 9, 8, 7, 6, 0xEE}));
  EXPECT_EQ(swap_layout_size(layout), 9u);

  Bytes two = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t pairs[] = {SWAP_2X32, SWAP_END};
  EXPECT_EQ(swap_records(two.data(), pairs, 2), two.data() + 16);
  EXPECT_EQ(two, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1, 8, 7, 6, 5}));
  // An unknown code stops the walk.
  const uint8_t odd[] = {SWAP_16, 9, SWAP_16, SWAP_END};
  Bytes c = {1, 2, 3, 4};
  EXPECT_EQ(swap_record(c.data(), odd), c.data() + 2);
  EXPECT_EQ(c, (Bytes{2, 1, 3, 4}));
}

TEST_F(SwapTest, BitFieldWordsMoveBetweenTheEndsOfTheWord) {
  const uint8_t layout[] = {SWAP_BITS16, 1, SWAP_BITS16, 15, SWAP_END};
  EXPECT_EQ(swap_layout_size(layout), 2u);
  uint8_t w[2] = {0x80, 0x01};
  swap_set_direction(1);
  swap_record(w, layout);
  uint16_t v;
  std::memcpy(&v, w, 2);
  EXPECT_EQ(v, 3);
  swap_set_direction(0);
  swap_record(w, layout);
  EXPECT_EQ(w[0], 0x80);
  EXPECT_EQ(w[1], 0x01);

  // Fields (20, 1, 1, 2, 4, 4): here the first lies in bits 0-19, in the
  // other order's files in the top 20 bits.
  const uint8_t wide[] = {SWAP_BITS32, 20, SWAP_BITS32, 1, SWAP_BITS32, 1,       SWAP_BITS32, 2,
                          SWAP_BITS32, 4,  SWAP_BITS32, 4, SWAP_16,     SWAP_END};
  EXPECT_EQ(swap_layout_size(wide), 6u);
  uint32_t native = 0xABCDEu | (1u << 20) | (0u << 21) | (2u << 22) | (0x9u << 24) | (0x5u << 28);
  uint8_t rec[6];
  std::memcpy(rec, &native, 4);
  rec[4] = 0x12;
  rec[5] = 0x34;
  swap_set_direction(0);
  EXPECT_EQ(swap_record(rec, wide), rec + 6);
  uint32_t big = (uint32_t{rec[0]} << 24) | (uint32_t{rec[1]} << 16) | (uint32_t{rec[2]} << 8) | rec[3];
  EXPECT_EQ(big >> 12, 0xABCDEu);
  EXPECT_EQ((big >> 11) & 1, 1u);
  EXPECT_EQ((big >> 8) & 3, 2u);
  EXPECT_EQ(big & 0xF, 0x5u);
  EXPECT_EQ(rec[4], 0x34);
  swap_set_direction(1);
  swap_record(rec, wide);
  uint32_t back;
  std::memcpy(&back, rec, 4);
  EXPECT_EQ(back, native);

  uint8_t zero[2] = {0, 0};
  swap_record(zero, layout);
  EXPECT_EQ(zero[0] | zero[1], 0);
}

TEST_F(SwapTest, TaggedListsAreWalkedWithinTheirSize) {
  // {tag 5, length 3, three bytes and a pad byte}, then tag 0: 10 bytes.
  Bytes list = {0, 5, 0, 3, 7, 8, 9, 0, 0, 0};
  EXPECT_EQ(swap_tagged_list(list.data(), 10, 6, 1), 0);
  EXPECT_EQ(list, (Bytes{5, 0, 3, 0, 7, 8, 9, 0, 0, 0}));
  Bytes cut(list.begin(), list.begin() + 9);
  EXPECT_EQ(swap_tagged_list(cut.data(), 9, 6, 0), 5000);

  // An entry whose length runs past the list: its data is not touched.
  Bytes past = {0, 1, 0, 40, 1, 2, 3, 4};
  EXPECT_EQ(swap_tagged_list(past.data(), 8, 0, 1), 5000);
  EXPECT_EQ(Bytes(past.begin() + 4, past.end()), (Bytes{1, 2, 3, 4}));

  // Writing converts the tag and length after using them.
  Bytes native = {2, 0, 4, 0, 1, 0, 2, 0, 0, 0};
  EXPECT_EQ(swap_tagged_list(native.data(), 10, 0, 0), 0);
  EXPECT_EQ(native, (Bytes{0, 2, 0, 4, 0, 1, 0, 2, 0, 0}));

  int calls = 0;
  auto count = [](uint16_t tag, void*, uint16_t length, int, intptr_t user) {
    EXPECT_EQ(tag, 5);
    EXPECT_EQ(length, 3);
    ++*reinterpret_cast<int*>(user);
    return 0;
  };
  Bytes again = {0, 5, 0, 3, 7, 8, 9, 0, 0, 0};
  EXPECT_EQ(swap_tagged_list_with(0, again.data(), 1, count, reinterpret_cast<intptr_t>(&calls), 10), 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(SwapTest, ValueCellsByKind) {
  // Each case: the kind byte (1), the storage form (2), the entry size and
  // the fields (offset, width) that must come out reversed.
  struct Case {
    uint8_t kind;
    uint8_t form;
    uint32_t size;
    std::vector<std::pair<int, int>> swapped;
  };
  const Case cases[] = {
      {0, 0, 16, {{4, 4}}},
      {0, 2, 16, {{4, 4}, {8, 2}, {10, 2}}},
      {20, 3, 16, {{4, 4}, {8, 2}, {10, 2}}},
      {0, 0, 12, {}},
      {1, 0, 16, {{2, 4}}},
      {1, 0, 8, {}},
      {2, 0, 16, {{2, 8}}},
      {4, 0, 6, {{2, 4}}},
      {9, 0, 16, {{2, 4}}},
      {3, 0, 16, {}},
  };
  for (const Case& c : cases) {
    Bytes cell = {0, c.kind, c.form, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes want = cell;
    for (auto [at, width] : c.swapped)
      for (int i = 0; i < width / 2; ++i) std::swap(want[at + i], want[at + width - 1 - i]);
    swap_value_cell(cell.data(), c.size);
    EXPECT_EQ(cell, want) << "kind " << int(c.kind) << " size " << c.size;
  }
}

TEST_F(SwapTest, OffsetTablesUseTheirFirstEntryInThisMachinesOrder) {
  // Read: the first offset 0x0006 (three entries) is stored big-endian.
  win::HGLOBAL h = block_of({0x00, 0x06, 0x00, 0x09, 0x00, 0x0C, 0xAA, 0xBB});
  swap_offsets16(h, 1);
  EXPECT_EQ(bytes_of(h, 8), (Bytes{0x06, 0x00, 0x09, 0x00, 0x0C, 0x00, 0xAA, 0xBB}));
  swap_offsets16(h, 0);
  EXPECT_EQ(bytes_of(h, 8), (Bytes{0x00, 0x06, 0x00, 0x09, 0x00, 0x0C, 0xAA, 0xBB}));
  mem_free(h);
  // A first entry claiming more entries than the block holds stops at the block.
  win::HGLOBAL big = block_of({0x00, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44});
  swap_offsets32(big, 1);
  EXPECT_EQ(bytes_of(big, 8), (Bytes{0x00, 0x01, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}));
  mem_free(big);
}

int g_seen_enabled = -1;
int g_seen_direction = -1;
int test_converter(SwapRecord*, uint8_t* data, uint32_t size, int) {
  g_seen_enabled = swap_enabled();
  g_seen_direction = swap_direction();
  if (size) data[0] ^= 0xFF;
  return 0;
}

TEST_F(SwapTest, RecordsDispatchByType) {
  swap_set_enabled(0);
  Bytes content = {1, 2, 3, 4, 5, 6, 7, 8};
  win::HGLOBAL h = block_of(content);
  SwapRecord r{-1, h, 8, 1};
  EXPECT_EQ(swap_convert_record(&r, 1), 8006);
  for (int16_t type :
       {int16_t(-2), int16_t(-3), int16_t(0), int16_t(43), int16_t(200), int16_t(55), int16_t(62)}) {
    r.type = type;
    EXPECT_EQ(swap_convert_record(&r, 1), 0) << type;
  }
  r.type = 50;
  EXPECT_EQ(swap_convert_record(&r, 1), 8005);
  EXPECT_EQ(bytes_of(h, 8), content);
  r.type = 52;  // a type whose converter is not in the table: refused, not left half-read
  EXPECT_EQ(swap_convert_record(&r, 1), 8006);

  swap_register_type(52, test_converter);
  EXPECT_EQ(swap_convert_record(&r, 1), 0);
  EXPECT_EQ(g_seen_enabled, 1);
  EXPECT_EQ(g_seen_direction, 1);
  EXPECT_EQ(swap_enabled(), 0);
  EXPECT_EQ(swap_direction(), 0);
  EXPECT_EQ(bytes_of(h, 1)[0], 0xFE);
  swap_register_type(52, nullptr);
  mem_free(h);

  EXPECT_EQ(swap_format_tag(36), 0x4001);
  EXPECT_EQ(swap_format_tag(-2), 0x4001);
  EXPECT_EQ(swap_format_tag(-3), 0x4001);
  EXPECT_EQ(swap_format_tag(-1), 1);
  EXPECT_EQ(swap_format_tag(45), 1);
}

TEST_F(SwapTest, KeySetsReadTheirCountFirst) {
  win::HGLOBAL h = block_of({0x00, 0x02, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  SwapRecord r{41, h, 8, 1};
  EXPECT_EQ(swap_convert_record(&r, 1), 0);
  EXPECT_EQ(bytes_of(h, 8), (Bytes{0x02, 0x00, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC}));
  mem_free(h);
}

TEST_F(SwapTest, ConvertingTwiceInOppositeDirectionsGivesTheSameBytes) {
  struct Case {
    int16_t type;
    Bytes content;
  };
  const Case cases[] = {
      {19, {1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 0, 2, 0, 9, 9, 0, 0}},
      {23, {1, 0, 4, 0, 1, 2, 3, 4, 3, 0, 2, 0, 5, 6, 0, 0}},
      {30, {0, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8,  9,  10, 11, 12,
            0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {41, {3, 0, 1, 2, 3, 4, 5, 6, 7}},
      {32, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const Case& c : cases) {
    win::HGLOBAL h = block_of(c.content);
    SwapRecord r{c.type, h, static_cast<uint32_t>(c.content.size()), 1};
    ASSERT_EQ(swap_convert_record(&r, 0), 0) << c.type;
    EXPECT_NE(bytes_of(h, c.content.size()), c.content) << c.type;
    ASSERT_EQ(swap_convert_record(&r, 1), 0) << c.type;
    EXPECT_EQ(bytes_of(h, c.content.size()), c.content) << c.type;
    mem_free(h);
  }
}

TEST_F(SwapTest, RecordFileStructures) {
  swap_set_enabled(0);
  Bytes header(74);
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<uint8_t>(i);
  Bytes want = header;
  for (int f = 0; f < 8; ++f)
    std::swap(want[4 * f], want[4 * f + 3]), std::swap(want[4 * f + 1], want[4 * f + 2]);
  std::swap(want[32], want[33]);
  std::swap(want[54], want[55]);
  swapfile_header(header.data());
  EXPECT_EQ(header, want);
  EXPECT_EQ(swap_enabled(), 0);

  Bytes block = {'Q', 'C', 'R', 'S', 0xAE, 0xBC, 0xAD, 0xAC, 0, 0, 0, 0x16, 0xFF, 0xFF, 0xFF, 0xF8};
  swapfile_signature_block(block.data());
  EXPECT_EQ(block,
            (Bytes{'Q', 'C', 'R', 'S', 0xAE, 0xBC, 0xAD, 0xAC, 0x16, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF}));

  Bytes entry(30);
  for (size_t i = 0; i < entry.size(); ++i) entry[i] = static_cast<uint8_t>(i);
  swapfile_dir_entry(entry.data());
  EXPECT_EQ(entry, (Bytes{3,  2,  1,  0,  5,  4,  7,  6,  11, 10, 9,  8,  15, 14, 13,
                          12, 17, 16, 18, 19, 23, 22, 21, 20, 27, 26, 25, 24, 29, 28}));
}

}  // namespace
