// The host's chunk stream over an icon's chunk records: reading across
// chunks, positioning, reopening and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokmstrm.h"
#include "host/xtoolreg.h"
#include "store/chunk.h"
#include "store/ndchunk.h"
#include "store/rm_internal.h"
#include "store/test_icon_util.h"

namespace {

// Builds an icon's chunks in a store, hands them to a stream made by the host, and compares what
// the stream returns with a flat copy of the same bytes. The stream object has two faces:
// setup_face receives the source and the status, stream_face opens, positions and reads.
// make_chunks must run before an open can succeed, since it is what sets the source. The vector
// data holds the chunks end to end, so a stream position is also an index into it.
struct ChunkStreamTest : icon_test::IconStoreTest {
  VokHost* host = nullptr;
  VokInterface* stream_face = nullptr;
  VokInterface* setup_face = nullptr;
  ChunkList chunks{};
  std::vector<uint8_t> data;
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "piece.q5p"), 0);
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    ASSERT_EQ(plugin_create_instance(host, &CLSID_VokChunkStream, &IID_IVokHostStream, &stream_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(stream_face, &IID_IVokChunkStreamSetup, &setup_face), VOK_OK);
  }
  void TearDown() override {
    // Both faces are released before the chunk list, which the stream was given as its source, and
    // before the host that made it.
    if (setup_face) vok_unk_release(setup_face);
    if (stream_face) vok_unk_release(stream_face);
    if (chunks) chunk_list_free(chunks);
    vok_host_destroy(&host);
    icon_test::IconStoreTest::TearDown();
  }
  // An icon whose media is chunks of the sizes given, bytes numbered.
  void make_chunks(const std::vector<uint32_t>& sizes) {
    // The ASSERT macros return from the function they stand in, so this helper has to stay void.
    const IconId icon = nd_create_icon(1, ND_MOVIE, "M", 0);
    ASSERT_NE(icon, 0u);
    ChunkList list = chunk_list_new(1);
    ASSERT_TRUE(list);
    int n = 0;
    for (uint32_t size : sizes) {
      std::vector<uint8_t> bytes(size);
      // The size is read before the push, so byte n holds n * 13 + 5 cut to eight bits: 5, 18, 31
      // and so on. The count runs on from one chunk to the next.
      for (auto& b : bytes) b = uint8_t(data.size() * 13 + 5), data.push_back(b);
      win::HGLOBAL h = mem_new_copy(bytes.data(), size);
      // Chunk numbers start at 1, hence the increment before use.
      ASSERT_EQ(chunk_put(list, ++n, 40, h, size), 0);
      chunk_release(list, n);
    }
    ASSERT_EQ(nd_chunks_replace(icon, list, 0), 0);
    // The list is fetched back from the icon, so the stream reads the stored chunks and not the
    // list built above.
    chunks = nd_chunks_get(icon);
    ASSERT_TRUE(chunks);
    ASSERT_EQ(setup()->set_source(setup_face, chunks.v), VOK_OK);
  }
  const VokByteStreamOps* s() { return reinterpret_cast<const VokByteStreamOps*>(stream_face->ops); }
  const VokChunkStreamSetupOps* setup() {
    return reinterpret_cast<const VokChunkStreamSetupOps*>(setup_face->ops);
  }
  VokInterface* st() { return stream_face; }
};

TEST_F(ChunkStreamTest, ReadsAcrossChunksAndPositions) {
  make_chunks({4096, 4096, 100});
  ASSERT_EQ(s()->open(st(), 0, 0), VOK_OK);
  uint32_t end = 0;
  EXPECT_EQ(s()->get_end(st(), &end), VOK_OK);
  // 4096 + 4096 + 100.
  EXPECT_EQ(end, 8292u);
  ASSERT_EQ(s()->set_position(st(), 4000), VOK_OK);
  std::vector<uint8_t> buffer(5000);
  uint32_t done = 0;
  // From 4000 the read takes 96 bytes of the first chunk, 4096 of the second and 100 of the third,
  // 4292 in total. A read cut short by the end still delivers its bytes and reports the end
  // through the result.
  EXPECT_EQ(s()->read(st(), buffer.data(), 5000, &done), VOK_S_END);
  ASSERT_EQ(done, 4292u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4292, data.begin() + 4000))
      << "across two boundaries";
  // At the end already: the same result, with a count of zero.
  EXPECT_EQ(s()->read(st(), buffer.data(), 1, &done), VOK_S_END);
  EXPECT_EQ(done, 0u);
  // Backwards into the first chunk, a peek, then exactly to a boundary.
  ASSERT_EQ(s()->set_position(st(), 10), VOK_OK);
  EXPECT_EQ(s()->peek(st(), buffer.data(), 4, &done), VOK_OK);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4, data.begin() + 10));
  uint32_t at = 0;
  s()->get_position(st(), &at);
  // A peek delivers bytes but leaves the position where it was.
  EXPECT_EQ(at, 10u);
  ASSERT_EQ(s()->set_position(st(), 4096), VOK_OK);
  EXPECT_EQ(s()->read(st(), buffer.data(), 3, &done), VOK_OK);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 3, data.begin() + 4096));
  // The end itself is a legal position, one past it is not.
  EXPECT_EQ(s()->set_position(st(), 8292), VOK_OK);
  EXPECT_EQ(s()->set_position(st(), 8293), VOK_S_BADPOSITION);
  EXPECT_EQ(s()->write(st(), "x", 1, &done), VOK_S_NOTALLOWED);
  EXPECT_EQ(s()->open(st(), 0, 0), VOK_S_ALREADY);
  EXPECT_EQ(s()->close(st()), VOK_OK);
  EXPECT_EQ(s()->close(st()), VOK_S_NOTOPEN);
  // A closed stream refuses reads but keeps its source, as the open below needs no new one.
  EXPECT_EQ(s()->read(st(), buffer.data(), 1, &done), VOK_S_NOTOPEN);
  // Reopened at the start.
  ASSERT_EQ(s()->open(st(), 0, 7), VOK_OK);
  EXPECT_EQ(s()->read(st(), buffer.data(), 2, &done), VOK_OK);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 2, data.begin()));
  // Starting values differ from the expected ones, so the checks prove that both were written.
  uint32_t mode = 9, second = 0;
  s()->get_modes(st(), &mode, &second);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(second, 7u);
  EXPECT_EQ(s()->close(st()), VOK_OK);
}

TEST_F(ChunkStreamTest, RefusesWritingModesAndMissingSources) {
  EXPECT_EQ(s()->open(st(), 0, 0), VOK_S_NOSOURCE);
  make_chunks({10});
  // The source is now set, so the refusal comes from the mode; 0 is the mode the other tests open
  // with.
  EXPECT_EQ(s()->open(st(), 1, 0), VOK_S_NOTALLOWED);
  EXPECT_EQ(s()->open(st(), 2, 0), VOK_S_NOTALLOWED);
  uint32_t end = 0;
  // The refused opens have not left the stream half open.
  EXPECT_EQ(s()->get_end(st(), &end), VOK_S_NOTOPEN);
}

// The chunk sizes are the file's word: a sum past 32 bits is refused
// rather than wrapped into a short stream.
TEST_F(ChunkStreamTest, TotalPastThirtyTwoBitsRefusesToOpen) {
  make_chunks({100, 100});
  // Two directory entries claiming 3 GB each.
  RecordInfo* entries[2] = {};
  for (int n = 1; n <= 2; ++n) {
    const RecordId id = chunk_record_id(chunks, n);
    // Chunk numbers count from 1, the array from 0.
    entries[n - 1] = rm_dir_find(rm_open_slot(rm_id_slot(id)), rm_id_number(id));
    ASSERT_NE(entries[n - 1], nullptr);
    // Two of these make 6,442,450,944, which in 32 bits would wrap to 2,147,483,648 and pass for a
    // plausible length.
    entries[n - 1]->memory_size = 3u << 30;
  }
  EXPECT_EQ(s()->open(st(), 0, 0), VOK_S_NOSOURCE);
  EXPECT_EQ(s()->close(st()), VOK_S_NOTOPEN) << "not open";
  // The true sizes go back in, and the next open succeeds: the total is worked out anew at open,
  // and an earlier refusal does not stick.
  for (RecordInfo* e : entries) e->memory_size = 100;
  EXPECT_EQ(s()->open(st(), 0, 0), VOK_OK);
  uint32_t end = 0;
  s()->get_end(st(), &end);
  EXPECT_EQ(end, 200u);
  EXPECT_EQ(s()->close(st()), VOK_OK);
}

TEST_F(ChunkStreamTest, AvailabilityAndReadAheadInAFileAtHand) {
  make_chunks({4096, 4096, 100});
  VokInterface* av = nullptr;
  ASSERT_EQ(vok_unk_query(stream_face, &IID_IVokStreamAvailability, &av), VOK_OK);
  const auto* a = reinterpret_cast<const VokStreamAvailabilityOps*>(av->ops);
  ASSERT_EQ(s()->open(st(), 0, 0), VOK_OK);
  // 5000 bytes reach 904 bytes into the second chunk, so the answer covers more than the first.
  EXPECT_EQ(a->is_data_available(av, 5000), 1) << "the file holds every chunk";
  EXPECT_EQ(setup()->set_status(setup_face, 6000), VOK_OK);
  // Set through one face and read through another: both work on the same object's state.
  EXPECT_EQ(a->get_status(av), 6000u);
  EXPECT_EQ(a->wait_idle(av), VOK_OK);
  EXPECT_EQ(s()->close(st()), VOK_OK);
  // The query gave this face its own reference, which TearDown does not know about.
  vok_unk_release(av);
}

}  // namespace
