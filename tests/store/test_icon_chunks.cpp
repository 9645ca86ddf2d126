// An icon's chunks: data stored for an icon through its chunk list entry,
// read back after saving and reopening, replaced, copied between files and
// deleted without leaving records behind.
#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "test_icon_util.h"

namespace {

using namespace icon_test;
using store_test::Bytes;
using store_test::noise;

constexpr int16_t kType = 56;

struct IconChunksTest : IconStoreTest {
  static win::HGLOBAL block_of(const Bytes& b) {
    win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(b.size()), MEM_MOVABLE);
    if (!b.empty()) std::memcpy(mem_lock(h), b.data(), b.size());
    if (!b.empty()) mem_unlock(h);
    return h;
  }
  static int store(IconId icon, const Bytes& data, int delete_old) {
    win::HGLOBAL h = block_of(data);
    int r = nd_chunks_store_data(icon, kType, h, 0, static_cast<uint32_t>(data.size()), 4096, 1, delete_old);
    mem_free(h);
    return r;
  }
  static Bytes read_back(IconId icon) {
    ChunkList list = nd_chunks_get(icon);
    if (!list) return {};
    uint32_t length = 0;
    win::HGLOBAL h = chunk_list_read_all(list, 1, &length);
    chunk_list_free(list);
    if (!h) return {};
    Bytes b(length);
    if (length) std::memcpy(b.data(), mem_lock(h), length);
    if (length) mem_unlock(h);
    mem_free(h);
    return b;
  }
};

TEST_F(IconChunksTest, StoredDataSurvivesReopeningAndReplacingDeletesTheOld) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId sound = nd_create_icon(1, ND_SOUND, "S", 0);
  ASSERT_NE(sound, 0u);
  const uint32_t empty_file = rm_record_count(1);
  const Bytes first = noise(10000, 1);
  ASSERT_EQ(store(sound, first, 1), 1);
  EXPECT_EQ(nd_chunk_count(sound), 3);
  EXPECT_EQ(rm_record_count(1), empty_file + 3);
  save_and_reopen(1, "a.q5");
  EXPECT_EQ(read_back(sound), first);
  EXPECT_GT(nd_chunks_total_size(sound), 0u);

  const Bytes second = noise(5000, 2);
  ASSERT_EQ(store(sound, second, 1), 1);
  EXPECT_EQ(nd_chunk_count(sound), 2);
  EXPECT_EQ(rm_record_count(1), empty_file + 2) << "the old chunks were deleted";
  EXPECT_EQ(read_back(sound), second);

  // No data: the entry goes, and with the old chunks deleted no record stays.
  ASSERT_EQ(store(sound, Bytes{}, 1), 1);
  EXPECT_EQ(nd_chunk_count(sound), 0);
  EXPECT_EQ(nd_get_len(sound, ND_TAG_CHUNKS), 0);
  EXPECT_EQ(rm_record_count(1), empty_file);
}

// The icon's data filled to its limit: a longer list cannot be stored, and
// the icon keeps its old chunks, with the new ones deleted.
TEST_F(IconChunksTest, AFailedReplaceKeepsTheOldChunks) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId sound = nd_create_icon(1, ND_SOUND, "S", 0);
  ASSERT_NE(sound, 0u);
  const uint32_t empty_file = rm_record_count(1);
  const Bytes first = noise(100, 1);
  ASSERT_EQ(store(sound, first, 1), 1);
  // The longest filler entry the icon's data still takes.
  constexpr int16_t kFiller = 0x7000;
  const Bytes filler(TAG_MAX_ENTRY, 0x5a);
  uint16_t low = 0, high = TAG_MAX_ENTRY;
  while (low < high) {
    const uint16_t mid = static_cast<uint16_t>((low + high + 1) / 2);
    if (nd_put_block(sound, kFiller, filler.data(), mid) == 0) {
      low = mid;
    } else {
      high = static_cast<uint16_t>(mid - 1);
    }
  }
  ASSERT_GT(low, 0);
  ASSERT_EQ(nd_put_block(sound, kFiller, filler.data(), low), 0);

  EXPECT_EQ(store(sound, noise(20000, 2), 1), 0);
  EXPECT_EQ(read_back(sound), first) << "the old chunks are still the icon's";
  EXPECT_EQ(rm_record_count(1), empty_file + 1) << "the new chunks were deleted";
  save_and_reopen(1, "a.q5");
  EXPECT_EQ(read_back(sound), first);
}

TEST_F(IconChunksTest, CopyGoesToTheTargetFileAndTheListNamesTheTarget) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  ASSERT_EQ(create(2, "b.q5"), 0);
  const IconId source = nd_create_icon(1, ND_MOVIE, "M", 0);
  const IconId target = nd_create_icon(2, ND_MOVIE, "M", 0);
  const IconId bare = nd_create_icon(1, ND_MOVIE, "N", 0);
  const Bytes data = noise(9000, 3);
  ASSERT_EQ(store(source, data, 1), 1);
  ASSERT_EQ(nd_chunks_copy(target, source), 0);
  ChunkList list = nd_chunks_get(target);
  ASSERT_TRUE(list);
  EXPECT_EQ(chunk_list_owner(list), target);
  EXPECT_EQ(rm_id_slot(chunk_record_id(list, 1)), 2);
  chunk_list_free(list);
  EXPECT_EQ(read_back(target), data);
  EXPECT_EQ(read_back(source), data);
  // An icon without chunks gives nothing.
  EXPECT_EQ(nd_chunks_copy(target, bare), 0);
  EXPECT_EQ(read_back(target), data);

  // A damaged entry reads as no list, with the damage reported.
  const uint8_t broken[8] = {0x40, 0x00, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(nd_put_block(bare, ND_TAG_CHUNKS, broken, sizeof broken), 0);
  EXPECT_FALSE(nd_chunks_get(bare));
  EXPECT_EQ(rm_last_error(), RM_ERR_DAMAGED);
  EXPECT_EQ(nd_chunk_count(bare), 0);

  // Icon 0 takes no list: its chunks are deleted.
  const uint32_t before = rm_record_count(1);
  win::HGLOBAL h = block_of(data);
  ChunkList orphan = chunk_list_from_data(1, kType, h, 0, 9000, 4096, 1);
  mem_free(h);
  ASSERT_TRUE(orphan);
  EXPECT_EQ(nd_chunks_replace(0, orphan, 0), 0);
  EXPECT_EQ(rm_record_count(1), before);
}

// A damaged list can name a record the file holds (a page of the piece,
// here): deleting the icon's chunks deletes its own and leaves that one,
// and its block, to the file.
TEST_F(IconChunksTest, DeletingChunksLeavesARecordTheFileHolds) {
  ASSERT_EQ(create(1, "a.q5"), 0);
  const IconId sound = nd_create_icon(1, ND_SOUND, "S", 0);
  ASSERT_EQ(store(sound, noise(100, 1), 1), 1);
  ChunkList own = nd_chunks_get(sound);
  ASSERT_EQ(chunk_list_count(own), 1);
  const RecordId chunk = chunk_record_id(own, 1);
  chunk_list_free(own);
  const RecordId page = rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 1));
  uint8_t entry[16] = {3, 0};
  le_put32(entry + 8, rm_id_number(chunk));
  le_put32(entry + 12, rm_id_number(page));
  ASSERT_EQ(nd_put_block(sound, ND_TAG_CHUNKS, entry, sizeof entry), 0);
  win::HGLOBAL held = nd_file_entry(1)->data_pages[0];
  nd_delete_icon(sound);
  EXPECT_FALSE(rm_record_info(chunk, nullptr)) << "the icon's own chunk is deleted";
  RecordRequest q{1, RM_TYPE_ANY, page};
  EXPECT_EQ(rm_cached_block(&q), held);
  EXPECT_TRUE(rm_record_info(page, nullptr));
  EXPECT_TRUE(mem_deref(held));
}

}  // namespace
