// Byte-order layouts of the icon store's records: a piece whose records are
// stored in the other byte order opens with the same contents, record by
// record, and the converters keep to the counts and offsets of each record.
#include <cstring>
#include <filesystem>
#include <map>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "store/itext.h"
#include "store/tag.h"
#include "test_icon_util.h"

namespace {

using namespace icon_test;
using store_test::Bytes;

Bytes convert(int16_t type, const Bytes& in, int reading, int file, int* result = nullptr) {
  win::HGLOBAL h = mem_new_copy(in.data(), static_cast<uint32_t>(in.size()));
  SwapRecord rec{type, h, static_cast<uint32_t>(in.size()), file};
  int r = swap_convert_record(&rec, reading);
  if (result) *result = r;
  Bytes out(in.size());
  if (!in.empty()) std::memcpy(out.data(), mem_deref(h), in.size());
  mem_free(h);
  return out;
}

struct ByteOrderTest : IconStoreTest {
  struct Record {
    int16_t type;
    Bytes content;
  };
  std::map<uint32_t, Record> records_of(int slot) {
    std::map<uint32_t, Record> out;
    for (uint32_t n = 1; n < 400; ++n) {
      RecordInfo info{};
      if (!rm_record_info(rm_make_id(slot, n), &info)) continue;
      out[n] = Record{info.type, get(rm_make_id(slot, n))};
    }
    return out;
  }
  // A piece with icons on two pages, tagged entries of many layouts, texts.
  void build(int file) {
    const IconId d = nd_create_icon(file, ND_DISPLAY, "Display", 0);
    const IconId m = nd_create_icon(file, ND_MOTION, "Motion", 0);
    const IconId far = nd_create_icon(file, ND_ERASE, "Far", 300);
    ASSERT_TRUE(d && m && far);
    const uint8_t longs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(nd_put_block(d, 5, longs, 8), 0);
    const uint8_t motion[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_EQ(nd_put_block(m, 12, motion, 8), 0);
    const uint8_t list[4] = {0x07, 0x01, 0, 0};
    ASSERT_EQ(nd_put_block(far, 11, list, 4), 0);
    win::HGLOBAL inner = tag_new_list();
    const uint8_t sender[2] = {0x34, 0x12};
    tag_put(inner, 1, sender, 2);
    win::HGLOBAL outer = tag_new_list();
    tag_put_hand(outer, 1, inner, static_cast<uint16_t>(tag_hand_size(inner)));
    ASSERT_EQ(nd_put_hand(d, 78, outer, static_cast<uint16_t>(tag_hand_size(outer))), 0);
    tag_free_list(inner);
    tag_free_list(outer);
    nd_stamp_now(d);
    win::HGLOBAL text = mem_new_copy("\x01\x02text", 6);
    ASSERT_EQ(itext_put(d, text, 6, 0), 1);
    ASSERT_EQ(itext_put(far, text, 6, 1), 1);
    mem_free(text);
  }
};

TEST_F(ByteOrderTest, PieceStoredInTheOtherOrderOpensWithTheSameRecords) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  build(1);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(nd_file_close(1), 0);
  ASSERT_EQ(open(1, "a.q5", 0), 0);
  const auto original = records_of(1);
  ASSERT_EQ(rm_close_file(1), 0);

  // The same records in the other order, their directory entries saying so.
  ASSERT_EQ(open(2, "b.q5"), 0);
  int changed = 0;
  for (const auto& [n, r] : original) {
    int result = 0;
    const Bytes other = convert(r.type, r.content, 0, 2, &result);
    ASSERT_EQ(result, 0) << "type " << r.type;
    ASSERT_EQ(convert(r.type, other, 1, 2), r.content) << "type " << r.type << " converts back";
    if (other != r.content) ++changed;
    ASSERT_EQ(put(rm_make_id(2, n), r.type, other), 0);
  }
  EXPECT_GE(changed, 6) << "index, stamps, title hashes, both pages and the texts";
  ASSERT_EQ(rm_commit(2, 0), 0);
  ASSERT_EQ(rm_close_file(2), 0);
  Bytes file = file_bytes("b.q5");
  const uint32_t h = 32, dir = store_test::get32(file, h + 20), count = store_test::get32(file, h + 16);
  for (uint32_t i = 0; i < count; ++i) file[dir + 30 * i + 18] = 2;
  write_file("b.q5", file);

  ASSERT_EQ(reopen(2, "b.q5", false), 0);
  const auto read = records_of(2);
  ASSERT_EQ(read.size(), original.size());
  for (const auto& [n, r] : original) EXPECT_EQ(read.at(n).content, r.content) << "record " << n;
  ASSERT_EQ(reopen(1, "a.q5", false), 0);
  for (uint32_t n : {7u, 8u, 300u}) {
    uint32_t la = 0, lb = 0;
    const uint8_t* a = nd_data_ptr(nd_make_id(1, n), &la);
    const uint8_t* b = nd_data_ptr(nd_make_id(2, n), &lb);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Bytes(a, a + la), Bytes(b, b + lb)) << "icon " << n;
  }
  EXPECT_EQ(itext_size(nd_make_id(2, 300), 1), 6u);
}

TEST_F(ByteOrderTest, ConvertersKeepToTheirCountsAndOffsets) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  // Stamps of a file with 10 slots: exactly 80 bytes.
  const uint32_t slots = nd_index_slot(1, ND_IX_COUNT);
  nd_set_index_slot(1, ND_IX_COUNT, 10);
  Bytes stamps(200, 0x12);
  const Bytes out = convert(3, stamps, 0, 1);
  nd_set_index_slot(1, ND_IX_COUNT, slots);
  EXPECT_NE(Bytes(out.begin(), out.begin() + 80), Bytes(stamps.begin(), stamps.begin() + 80));
  EXPECT_EQ(Bytes(out.begin() + 80, out.end()), Bytes(stamps.begin() + 80, stamps.end()));

  // A data page whose first icon has an empty entry: only the second's list
  // is converted.
  Bytes page(12 + 8, 0);
  le_put32(page.data(), 12);
  le_put32(page.data() + 4, 12);
  le_put32(page.data() + 8, 20);
  le_put16(page.data() + 12, 40);  // tag 40: one 16-bit value
  le_put16(page.data() + 14, 2);
  le_put16(page.data() + 16, 0x0102);
  const Bytes other = convert(37, page, 0, 1);
  EXPECT_EQ(le_get16(other.data() + 16), 0x0201);
  EXPECT_EQ(le_get16(other.data() + 12), 40 << 8);
  EXPECT_EQ(convert(37, other, 1, 1), page);
  // Offsets that run past the page are damage.
  le_put32(page.data() + 8, 400);
  int r = 0;
  convert(37, page, 0, 1, &r);
  EXPECT_EQ(r, SWAP_ERR_DAMAGED);

  // A header page by itself, in the direction in force: two offsets, one
  // 10-byte header.
  Bytes headers(4 + 10, 0);
  le_put16(headers.data(), 4);
  le_put16(headers.data() + 2, 14);
  for (int i = 0; i < 10; ++i) headers[4 + i] = static_cast<uint8_t>(0x11 * (i + 1));
  const Bytes swapped = convert(36, headers, 0, 1);
  ASSERT_NE(swapped, headers);
  win::HGLOBAL h = mem_new_copy(headers.data(), static_cast<uint32_t>(headers.size()));
  EXPECT_EQ(swap_header_page(h), 0);  // the switch is off: nothing
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(mem_deref(h)), static_cast<uint8_t*>(mem_deref(h)) + headers.size()),
            headers);
  swap_set_enabled(1);
  swap_set_direction(0);
  EXPECT_EQ(swap_header_page(h), 0);
  EXPECT_EQ(swap_enabled(), 1);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(mem_deref(h)), static_cast<uint8_t*>(mem_deref(h)) + headers.size()),
            swapped);
  swap_set_direction(1);
  EXPECT_EQ(swap_header_page(h), 0);
  EXPECT_EQ(swap_direction(), 1);
  swap_set_enabled(0);
  swap_set_direction(0);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(mem_deref(h)), static_cast<uint8_t*>(mem_deref(h)) + headers.size()),
            headers);
  mem_free(h);

  // Type 50 cannot be converted; 55 to 62 but 57 hold nothing to convert.
  const Bytes some = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(convert(50, some, 0, 1, &r), some);
  EXPECT_EQ(r, SWAP_ERR_NOT_CONVERTIBLE);
  for (int16_t t : {55, 56, 58, 59, 60, 61, 62}) {
    EXPECT_EQ(convert(t, some, 0, 1, &r), some) << t;
    EXPECT_EQ(r, 0) << t;
  }
  // Type 57: a count and that many 32-bit values under tags 1 to 7.
  Bytes list = {5, 0, 8, 0, 1, 0, 0, 0, 1, 2, 3, 4, 0, 0};
  const Bytes list_other = convert(57, list, 0, 1);
  EXPECT_EQ(Bytes(list_other.begin() + 8, list_other.begin() + 12), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(convert(57, list_other, 1, 1), list);
}

}  // namespace
