// Chunk lists: data cut into chunk records and read back, the stored form
// checked as it is read, copies, deletes, checksums and fetch-ahead.
#include <cstring>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/chunk.h"
#include "store/rmlru.h"
#include "store_test_util.h"
#include "win/kernel_testing.h"

namespace {

using namespace store_test;

constexpr int16_t kType = 51;

struct ChunkListTest : StoreTest {
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(open(1, "a.qcr"), 0);
  }
  void TearDown() override {
    // Slot 2 is closed too, although only some tests open it. Both must be closed before the base
    // class shuts the record manager down and counts the memory blocks.
    for (int s = 1; s <= 2; ++s) rm_close_file(s);
    StoreTest::TearDown();
  }

  static win::HGLOBAL block_of(const Bytes& b) {
    win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(b.size()), MEM_MOVABLE);
    if (!b.empty()) std::memcpy(mem_lock(h), b.data(), b.size());
    if (!b.empty()) mem_unlock(h);
    return h;
  }
  // Takes ownership of the block and frees it. The block may be larger than the data, so the
  // caller has to pass the length in use.
  static Bytes take_block(win::HGLOBAL h, uint32_t length) {
    EXPECT_GE(mem_get_size(h), length);
    Bytes b(length);
    if (length) std::memcpy(b.data(), mem_lock(h), length);
    if (length) mem_unlock(h);
    mem_free(h);
    return b;
  }
  // Cuts bytes [start, end) of `data` into chunks; the list, or null.
  static ChunkList cut(int slot, const Bytes& data, uint32_t start, uint32_t end, uint32_t size,
                       int first = 1) {
    win::HGLOBAL h = block_of(data);
    ChunkList list = chunk_list_from_data(slot, kType, h, start, end, size, first);
    // The chunks are made from copies of the bytes, so the source block stays the caller's whether
    // the cut worked or not.
    mem_free(h);
    return list;
  }
  static Bytes read_all(ChunkList list, int first, bool* ok = nullptr) {
    // An arbitrary start value that the read must overwrite: with an empty result, a length left
    // at 12345 would make take_block fail its size check.
    uint32_t length = 12345;
    win::HGLOBAL h = chunk_list_read_all(list, first, &length);
    if (ok) *ok = h != nullptr;
    if (!h) return {};
    return take_block(h, length);
  }
};

TEST_F(ChunkListTest, DataCutIntoChunksReadsBackExactlyAfterReopening) {
  struct Case {
    uint32_t bytes, chunk_size;
  } cases[] = {{1, 4096},        {4095, 4096},         {4096, 4096},   {4097, 4096},
               {3 * 4096, 4096}, {3 * 4096 + 1, 4096}, {100000, 4096}, {17, 1},
               {1000, 7},        {5000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes in chunks of " << c.chunk_size);
    const Bytes data = noise(c.bytes, c.bytes);
    ChunkList list = cut(1, data, 0, c.bytes, c.chunk_size);
    ASSERT_TRUE(list);
    // Rounds up: 4097 bytes in chunks of 4096 give (4097 + 4095) / 4096 = 2 chunks, and the last
    // one holds 4097 - 4096 = 1 byte.
    const int expected = static_cast<int>((c.bytes + c.chunk_size - 1) / c.chunk_size);
    ASSERT_EQ(chunk_list_count(list), expected);
    EXPECT_EQ(chunk_record_size(list, expected), c.bytes - (expected - 1) * c.chunk_size);
    EXPECT_EQ(chunk_list_total_size(list, 1), c.bytes);
    // Four bytes of header, then four for the owner element and four per chunk: two chunks take 4
    // + 4 * 3 = 16 bytes.
    EXPECT_EQ(chunk_list_data_size(list), 4u + 4u * (expected + 1));
    EXPECT_EQ(read_all(list, 1), data);

    // The stored form reads back as the same list, against the file reopened.
    const uint32_t stored = chunk_list_data_size(list);
    Bytes form(stored);
    // The list's own memory is already in the stored form, so the bytes are copied as they are.
    std::memcpy(form.data(), mem_lock(list), stored);
    mem_unlock(list);
    chunk_list_free(list);
    // The chunk records must reach the disk before the file is closed, or the list read back below
    // would name records that the reopened file lacks.
    ASSERT_EQ(rm_commit(1, 0), 0);
    ASSERT_EQ(rm_close_file(1), 0);
    ASSERT_EQ(open(1, "a.qcr"), 0);
    int error = -1;
    // The owner carries the file slot in its high 16 bits; this one stands for slot 1.
    list = chunk_list_from_stored(form.data(), stored, 1u << 16, &error);
    ASSERT_TRUE(list);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read_all(list, 1), data);
    const uint32_t before = rm_record_count(1);
    // Deletes the records and empties the list, but keeps the list block and its owner, so the
    // list still has to be freed separately.
    chunk_list_delete_records(list);
    EXPECT_EQ(rm_record_count(1), before - static_cast<uint32_t>(expected));
    EXPECT_EQ(chunk_list_count(list), 0);
    EXPECT_EQ(chunk_list_owner(list), 1u << 16);
    chunk_list_free(list);
  }
}

TEST_F(ChunkListTest, StartOffsetAndFirstNumberShapeTheList) {
  const Bytes data = noise(10000, 3);
  // Bytes 100 to 9000 are 8900 bytes, which make chunks of 4096, 4096 and 708. Numbered from 2
  // they become chunks 2 to 4, so the count is 4 with chunk 1 empty.
  ChunkList list = cut(1, data, 100, 9000, 4096, 2);
  ASSERT_TRUE(list);
  EXPECT_EQ(chunk_list_count(list), 4);
  EXPECT_EQ(rm_id_number(chunk_record_id(list, 1)), 0) << "chunk 1 was left without a record";
  EXPECT_EQ(chunk_record_size(list, 1), 0u);
  EXPECT_EQ(read_all(list, 2), Bytes(data.begin() + 100, data.begin() + 9000));
  // Chunk 4 is the third one cut, so its data starts two full chunks in, at 100 + 8192 = 8292.
  EXPECT_EQ(read_all(list, 4), Bytes(data.begin() + 100 + 2 * 4096, data.begin() + 9000));
  // Reading from past the last chunk gives an empty block, not a failure.
  bool ok = false;
  EXPECT_TRUE(read_all(list, 5, &ok).empty());
  EXPECT_TRUE(ok);
  chunk_list_delete_records(list);
  chunk_list_free(list);

  // An empty range is valid and gives a list without chunks. Reading such a list returns null,
  // unlike reading past the end of a filled one.
  ChunkList empty = cut(1, data, 50, 50, 4096);
  ASSERT_TRUE(empty);
  EXPECT_EQ(chunk_list_count(empty), 0);
  EXPECT_FALSE(chunk_list_read_all(empty, 1, nullptr));
  chunk_list_free(empty);

  // In turn: an end one byte past the data, an end before the start, and a chunk size of zero,
  // which would never get through the data.
  for (auto [start, end, size] : {std::tuple{0u, 10001u, 4096u}, {20u, 10u, 4096u}, {0u, 10u, 0u}}) {
    EXPECT_FALSE(cut(1, data, start, end, size)) << start << ".." << end << " by " << size;
    EXPECT_EQ(rm_last_error(), RM_ERR_BAD_ARGUMENT);
  }
  EXPECT_EQ(rm_record_count(1), 0u);
}

TEST_F(ChunkListTest, ListLimitIsKeptAndAFailedCutLeavesNoRecord) {
  // Written through, the chunks leave the cache as they are cut, as a list
  // this long needs.
  ASSERT_EQ(rm_close_file(1), 0);
  ASSERT_EQ(open(1, "a.qcr", RM_OPEN_WRITE | RM_OPEN_WRITE_THROUGH), 0);
  // Two bytes per chunk: the first cut fills a list to its limit, and the two spare bytes let the
  // second cut ask for exactly one chunk more.
  const Bytes data = compressible(static_cast<size_t>(CHUNK_MAX_COUNT) * 2 + 2);
  ChunkList full = cut(1, data, 0, CHUNK_MAX_COUNT * 2, 2);
  ASSERT_TRUE(full) << rm_last_error() << " records " << rm_record_count(1);
  EXPECT_EQ(chunk_list_count(full), CHUNK_MAX_COUNT);
  EXPECT_EQ(read_all(full, 1), Bytes(data.begin(), data.end() - 2));
  chunk_list_delete_records(full);
  chunk_list_free(full);
  ASSERT_EQ(rm_record_count(1), 0u);

  // One chunk more than a list can name: the list cannot grow.
  EXPECT_FALSE(cut(1, data, 0, CHUNK_MAX_COUNT * 2 + 2, 2));
  EXPECT_EQ(rm_last_error(), RM_ERR_MEMORY);
  EXPECT_EQ(rm_record_count(1), 0u);

  // Memory running out part-way deletes the chunks already written.
  const Bytes some = noise(40000, 9);
  win::HGLOBAL h = block_of(some);
  // The 40000 bytes need ten chunks, more than the 20000 bytes allowed here can hold, so the cut
  // fails after it has started writing.
  win::test::set_available_memory(20000);
  ChunkList none = chunk_list_from_data(1, kType, h, 0, 40000, 4096, 1);
  // Lifted before the checks, so that the checks and the teardown do not run under the limit.
  win::test::clear_available_memory();
  EXPECT_FALSE(none);
  EXPECT_EQ(rm_last_error(), RM_ERR_MEMORY);
  EXPECT_EQ(rm_record_count(1), 0u);
  mem_free(h);
}

TEST_F(ChunkListTest, PutRewritesAnExistingChunkAndNumbersNewOnesFromTwo) {
  ChunkList list = chunk_list_new(1);
  ASSERT_TRUE(list);
  // A successful put takes the block over and leaves a hold on the chunk, which chunk_release
  // gives back.
  ASSERT_EQ(chunk_put(list, 1, kType, block_of(noise(30, 1)), 30), 0);
  EXPECT_EQ(chunk_record_id(list, 1), rm_make_id(1, 2));
  chunk_release(list, 1);
  const uint32_t records = rm_record_count(1);
  const Bytes again = noise(12, 2);
  // Chunk 1 already has a record, so its content is replaced in place: the id and the number of
  // records stay the same although the size drops from 30 to 12.
  ASSERT_EQ(chunk_put(list, 1, kType, block_of(again), 12), 0);
  chunk_release(list, 1);
  EXPECT_EQ(rm_record_count(1), records);
  EXPECT_EQ(chunk_record_id(list, 1), rm_make_id(1, 2));
  uint32_t size = 0;
  int16_t type = 0;
  // The taken block belongs to the caller, and take_block frees it.
  win::HGLOBAL taken = chunk_take_record(list, 1, &size, &type);
  ASSERT_TRUE(taken);
  EXPECT_EQ(type, kType);
  EXPECT_EQ(take_block(taken, size), again);

  win::HGLOBAL b = block_of(noise(4, 4));
  // Chunks are numbered from 1, so 0 is refused. A refused put does not take the block, which is
  // why the same one is used again below and freed here.
  EXPECT_EQ(chunk_put(list, 0, kType, b, 4), RM_ERR_BAD_ARGUMENT);
  // Slot 0 names no file, so the list can exist but cannot store a chunk.
  ChunkList nowhere = chunk_list_new(0);
  EXPECT_EQ(chunk_put(nowhere, 1, kType, b, 4), RM_ERR_BAD_ARGUMENT);
  mem_free(b);
  chunk_list_free(nowhere);
  EXPECT_FALSE(chunk_get_record(list, 2));
  EXPECT_EQ(chunk_record_id(list, 2), 0u);
  chunk_list_delete_records(list);
  chunk_list_free(list);
}

TEST_F(ChunkListTest, CopyIntoAnotherFileKeepsTypesDataAndNumbers) {
  ASSERT_EQ(open(2, "b.qcr"), 0);
  const Bytes data = noise(9000, 5);
  ChunkList list = cut(1, data, 0, 9000, 4096, 2);
  ASSERT_TRUE(list);
  ChunkList copy = nullptr;
  ASSERT_EQ(chunk_list_copy(list, 2, &copy), 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(chunk_list_owner(copy) >> 16, 2u);
  EXPECT_EQ(chunk_list_count(copy), chunk_list_count(list));
  // The gap at chunk 1 is copied as a gap, so the other chunks keep their numbers.
  EXPECT_EQ(rm_id_number(chunk_record_id(copy, 1)), 0);
  for (int k = 2; k <= chunk_list_count(copy); ++k) {
    RecordInfo info{};
    ASSERT_TRUE(rm_record_info(chunk_record_id(copy, k), &info));
    EXPECT_EQ(info.type, kType);
  }
  EXPECT_EQ(read_all(copy, 2), data);
  EXPECT_EQ(read_all(list, 2), data) << "the source is unchanged";
  EXPECT_EQ(chunk_list_checksum(copy), chunk_list_checksum(list));
  chunk_list_delete_records(copy);
  chunk_list_free(copy);

  // A chunk that cannot be read stops the copy, and no new record stays.
  ASSERT_EQ(rm_delete_record(chunk_record_id(list, 3)), 0);
  EXPECT_NE(chunk_list_copy(list, 2, &copy), 0);
  // The variable still held the pointer of the list freed above, so the failed copy must have set
  // it to null itself.
  EXPECT_FALSE(copy);
  // The first copy's records were deleted above, so a record counted here would be one the failed
  // copy left behind.
  EXPECT_EQ(rm_record_count(2), 0u);
  chunk_list_delete_records(list);
  chunk_list_free(list);
}

// A record of the list that another part of the store holds (a damaged
// list can name the file's index, say) is copied, and its holder keeps its
// block, once and again.
TEST_F(ChunkListTest, CopyLeavesARecordThatAnotherHoldsWithItsHolder) {
  ASSERT_EQ(open(2, "b.qcr"), 0);
  const Bytes data = noise(9000, 6);
  ChunkList list = cut(1, data, 0, 9000, 4096, 2);
  ASSERT_TRUE(list);
  const RecordId shared = chunk_record_id(list, 2);
  // This hold plays the other part of the store; it lasts through both rounds and is released only
  // at the end.
  win::HGLOBAL held = rm_get_record(shared);
  ASSERT_TRUE(held);
  const Bytes before(static_cast<const uint8_t*>(mem_deref(held)),
                     static_cast<const uint8_t*>(mem_deref(held)) + mem_get_size(held));
  // The second round shows that the first did not use up the holder's hold, which a single copy
  // might hide.
  for (int round = 0; round < 2; ++round) {
    ChunkList copy = nullptr;
    ASSERT_EQ(chunk_list_copy(list, 2, &copy), 0) << round;
    EXPECT_EQ(read_all(copy, 2), data) << round;
    chunk_list_delete_records(copy);
    chunk_list_free(copy);
    ASSERT_TRUE(mem_deref(held)) << "the holder's block was freed, round " << round;
    RecordRequest q{1, -1, shared};
    EXPECT_EQ(rm_cached_block(&q), held) << round;
  }
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(mem_deref(held)),
                  static_cast<const uint8_t*>(mem_deref(held)) + mem_get_size(held)),
            before);
  rm_release_record(shared, 0);
  chunk_list_delete_records(list);
  chunk_list_free(list);
}

// Nobody else holding it, a chunk's cached block itself is handed over,
// counted out of the cache, with no hold left; a changed one is copied and
// stays cached until committed. Copying leaves no source chunk cached.
TEST_F(ChunkListTest, TakingHandsOverTheCachedBlockAndCopyingLeavesNoneCached) {
  const Bytes data = noise(9000, 8);
  ChunkList list = cut(1, data, 0, 9000, 4096);
  ASSERT_TRUE(list);
  // Committing leaves the blocks without unsaved changes and the purge drops them, so the take
  // below has to load chunk 1 from the file.
  ASSERT_EQ(rm_commit(1, 0), 0);
  chunk_list_purge(list);
  const uint32_t before = rm_record_bytes();
  uint32_t size = 0;
  win::HGLOBAL taken = chunk_take_record(list, 1, &size, nullptr);
  ASSERT_TRUE(taken);
  EXPECT_EQ(rm_record_bytes(), before) << "the loaded block left the cache with the take";
  EXPECT_EQ(take_block(taken, size), Bytes(data.begin(), data.begin() + 4096));
  RecordRequest q{1, -1, chunk_record_id(list, 1)};
  EXPECT_FALSE(rm_cached_block(&q)) << "no hold is left";

  // Makes the next change to this record wait in the cache for the commit. The cached block is
  // then the only place with the new content, so a take must not hand it away.
  ASSERT_TRUE(rm_set_write_at_commit(chunk_record_id(list, 2), 0));
  win::HGLOBAL changed = mem_new_copy(noise(10, 9).data(), 10);
  ASSERT_EQ(chunk_put(list, 2, kType, changed, 10), 0);
  chunk_release(list, 2);
  const uint32_t with_change = rm_record_bytes();
  taken = chunk_take_record(list, 2, &size, nullptr);
  ASSERT_TRUE(taken);
  // A different handle shows that the caller got a copy and can free it without harming the cached
  // change.
  EXPECT_NE(taken, changed);
  EXPECT_EQ(take_block(taken, size), noise(10, 9));
  RecordRequest q2{1, -1, chunk_record_id(list, 2)};
  // Null although the byte count below shows the block still cached: rm_cached_block answers for
  // records that are held, not for all cached ones.
  EXPECT_FALSE(rm_cached_block(&q2)) << "no hold is left";
  EXPECT_EQ(rm_record_bytes(), with_change) << "the change stays cached";

  ChunkList copy = nullptr;
  ASSERT_EQ(chunk_list_copy(list, 1, &copy), 0);
  // Chunk 2 is left out because its uncommitted change has to stay cached; only the unchanged
  // chunks may be dropped after the copy.
  for (int k : {1, 3}) EXPECT_FALSE(rm_cache_find(chunk_record_id(list, k), nullptr)) << k;
  EXPECT_FALSE(rm_cached_block(&q2)) << "the changed one is not held";
  EXPECT_EQ(read_all(copy, 1), read_all(list, 1));
  chunk_list_delete_records(copy);
  chunk_list_free(copy);
  chunk_list_delete_records(list);
  chunk_list_free(list);
}

TEST_F(ChunkListTest, ChecksumSumsTheWholeWordsBeforeTheLastByte) {
  struct Case {
    uint32_t chunk_size;
    // This is (size - 1) / 4: a chunk of 8 bytes counts one word, because the second would include
    // the last byte, while 9 bytes count two.
    uint32_t words;  // words counted per chunk
  } cases[] = {{4, 0}, {5, 1}, {8, 1}, {9, 2}, {12, 2}};
  const Bytes data = noise(48, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk_size);
    const uint32_t total = 4 * c.chunk_size;
    ChunkList list = cut(1, data, 0, total, c.chunk_size);
    ASSERT_TRUE(list);
    uint32_t want = 0;
    // Words are counted from the start of each chunk, not across the whole data: chunks of 5 bytes
    // add the words at offsets 0, 5, 10 and 15. The sum wraps at 32 bits.
    for (uint32_t at = 0; at < total; at += c.chunk_size)
      for (uint32_t w = 0; w < c.words; ++w) want += get32(data, at + 4 * w);
    EXPECT_EQ(chunk_list_checksum(list), want);
    chunk_list_delete_records(list);
    chunk_list_free(list);
  }
  EXPECT_EQ(chunk_list_checksum(nullptr), 0u);
}

TEST_F(ChunkListTest, StoredFormThatDoesNotFitIsDamage) {
  // Builds a stored list: a 16-bit count that includes the owner element, the owner at byte 4,
  // then one record number, 7, per chunk. The length is independent of the count, so the two can
  // contradict each other, and fields that do not fit are left out.
  auto form = [](int16_t count, uint32_t length) {
    Bytes b(length, 0);
    if (length >= 2) put16(b, 0, static_cast<uint16_t>(count));
    if (length >= 8) put32(b, 4, 0xDEADBEEFu);
    for (uint32_t at = 8; at + 4 <= length; at += 4) put32(b, at, 7);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    // The default is valid, so the rows without an owner fail for their bytes alone. The last two
    // rows have good bytes and fail for the slot: an owner of 5 has 0 in its high half.
    uint32_t owner = 1u << 16;
  } cases[] = {
      {"too short", form(1, 6)},
      {"no owner element", form(0, 8)},
      {"negative count", form(-3, 64)},
      {"count past the bytes", form(4, 16)},
      {"count past a set", form(16352, 4 + 4 * 16352)},
      {"slot 0", form(2, 16), 5},
      {"slot 26", form(2, 16), 26u << 16},
  };
  for (const Case& c : cases) {
    // Starts as success, so the damage code must have been written by the call.
    int error = 0;
    EXPECT_FALSE(
        chunk_list_from_stored(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.owner, &error))
        << c.what;
    EXPECT_EQ(error, RM_ERR_DAMAGED) << c.what;
  }
  // The stored owner element is replaced by the one given.
  const Bytes good = form(3, 16);
  int error = -1;
  // The count of 3 includes the owner, which leaves two chunks. The low half of the given owner,
  // 9, is kept as well as the slot.
  ChunkList list = chunk_list_from_stored(good.data(), 16, (1u << 16) | 9, &error);
  ASSERT_TRUE(list);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(chunk_list_count(list), 2);
  EXPECT_EQ(chunk_list_owner(list), (1u << 16) | 9);
  // The stored element holds only the number 7; the slot in the id comes from the owner.
  EXPECT_EQ(chunk_record_id(list, 2), rm_make_id(1, 7));
  // Its chunks name records the file does not have: reading fails cleanly.
  EXPECT_FALSE(chunk_list_read_all(list, 1, nullptr));
  chunk_list_free(list);
}

TEST_F(ChunkListTest, FetchAheadAndAvailabilityOnALocalFile) {
  const Bytes data = noise(20000, 11);
  ChunkList list = cut(1, data, 0, 20000, 4096);
  ASSERT_TRUE(list);
  ASSERT_EQ(rm_commit(1, 0), 0);
  // Drops the cached chunks so that the fetch-ahead has something to load.
  chunk_list_purge(list);
  EXPECT_EQ(chunk_list_prefetch(list, 1, chunk_list_count(list)), 1);
  EXPECT_EQ(rm_last_error(), 0);
  EXPECT_EQ(chunk_list_available(list, 1, chunk_list_count(list)), 1);
  // A chunk without a directory entry ends the fetch-ahead with 0.
  ASSERT_EQ(rm_delete_record(chunk_record_id(list, 3)), 0);
  EXPECT_EQ(chunk_list_prefetch(list, 1, 5), 0);
  // Chunk 3 is gone, so the whole read fails and returns null, which read_all turns into no bytes;
  // the chunks before it are not returned on their own.
  EXPECT_EQ(read_all(list, 1, nullptr), Bytes{});
  // Chunk 3 has no record left to delete; the call is still needed for the other four.
  chunk_list_delete_records(list);
  chunk_list_free(list);
}

}  // namespace
