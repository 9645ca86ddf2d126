// The host's memory stream as components use it: set up over a block the
// stream makes or is given, written, read, positioned and handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokmstrm.h"
#include "host/vokpersist.h"
#include "host/xtoolreg.h"
#include "running_host.h"
#include "win/kernel_testing.h"

namespace {

// One stream object seen through two interfaces: setup_face gives it a buffer and takes the buffer
// back, stream_face opens, reads, writes and positions. Both references must be released for the
// object to go.
struct MemoryStreamTest : ::testing::Test {
  VokHost* host = nullptr;
  VokInterface* setup_face = nullptr;
  VokInterface* stream_face = nullptr;
  size_t blocks = 0;
  void SetUp() override {
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    // Taken after the host is up and before the stream exists, so that the comparison in TearDown
    // covers the stream's blocks and not the host's.
    blocks = win::test::live_block_count();
    ASSERT_EQ(
        plugin_create_instance(host, &CLSID_VokHostMemoryStream, &IID_IVokHostMemoryStreamSetup, &setup_face),
        VOK_OK);
    ASSERT_EQ(vok_unk_query(setup_face, &IID_IVokHostStream, &stream_face), VOK_OK);
  }
  void TearDown() override {
    // TearDown also runs when an assertion stopped SetUp halfway, so either interface may still be
    // null.
    if (stream_face) vok_unk_release(stream_face);
    if (setup_face) vok_unk_release(setup_face);
    // Checked before the host is destroyed, because the host's own blocks are part of the count.
    EXPECT_EQ(win::test::live_block_count(), blocks) << "the stream frees what it holds";
    // The memory limit and the armed failures outlive a test that stops early, so they are reset
    // here for the tests that follow.
    win::test::clear_available_memory();
    win::test::fail_next_allocations(0);
    vok_host_destroy(&host);
  }
  const VokMemoryStreamSetupOps* setup() {
    return reinterpret_cast<const VokMemoryStreamSetupOps*>(setup_face->ops);
  }
  const VokByteStreamOps* s() { return reinterpret_cast<const VokByteStreamOps*>(stream_face->ops); }
  VokInterface* st() { return stream_face; }
  // A fixed buffer of the bytes given, or of `capacity` zero bytes.
  void attach(const std::string& bytes, uint32_t capacity, uint32_t access) {
    // The stream takes this block over when set_buffer succeeds: no test frees it, and the count
    // in TearDown would show it if the stream did not.
    win::HGLOBAL h = mem_new_copy(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(h);
    ASSERT_EQ(setup()->set_buffer(setup_face, capacity, access, h.v, uint32_t(bytes.size()), 0), VOK_OK);
  }
};

TEST_F(MemoryStreamTest, GrowableBufferTakesAWriteAndHandsItsBlockBack) {
  // No capacity, no block given and a growth step of 1024, so the stream makes its own block.
  // Access 2 allows writing only, which is why the stream is opened in mode 2.
  ASSERT_EQ(setup()->set_buffer(setup_face, 0, 2, 0, 0, 1024), VOK_OK);
  ASSERT_EQ(s()->open(st(), 2, 1), VOK_OK);
  std::vector<uint8_t> data(3000);
  // The values wrap at 256, and 7 is odd, so they repeat only every 256 bytes; data shifted by
  // less than that would fail the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  uint32_t done = 0;
  ASSERT_EQ(s()->write(st(), data.data(), 3000, &done), VOK_OK);
  EXPECT_EQ(done, 3000u);
  uint32_t end = 0;
  EXPECT_EQ(s()->get_end(st(), &end), VOK_OK);
  EXPECT_EQ(end, 3000u);
  uint32_t handle = 0, length = 0;
  // The block changes owner here: the stream forgets it, and the test has to free it.
  ASSERT_EQ(setup()->get_buffer(setup_face, &handle, &length), VOK_OK);
  const auto h = win::handle_from<win::HGLOBAL>(handle);
  EXPECT_EQ(length, 3000u);
  // Growing leaves spare room behind the data, for instance a capacity of 4024 for an end of 3000,
  // which is cut off before the block is handed out.
  EXPECT_EQ(mem_get_size(h), 3000u) << "a growable block is cut to its data";
  EXPECT_EQ(std::memcmp(mem_lock(h), data.data(), 3000), 0);
  mem_unlock(h);
  mem_free(h);
  // Handed back: the stream is empty and may be set up again.
  EXPECT_EQ(s()->open(st(), 0, 0), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(setup()->get_buffer(setup_face, &handle, &length), VOK_S_NOTOPEN);
  // The variable still held the freed block from before; the call overwrites it with 0 although it
  // has nothing to return.
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(setup()->set_buffer(setup_face, 0, 1, 0, 0, 16), VOK_OK);
  // A stream that has a buffer refuses another one until the first is handed back, so the first
  // block is not lost.
  EXPECT_EQ(setup()->set_buffer(setup_face, 0, 1, 0, 0, 16), VOK_S_ALREADY);
}

// Growth: the increment beyond the end, or half again the capacity when
// that is more (a long download is then copied a bounded number of times);
// never a block the platform cannot give.
TEST(MemoryStreamGrowth, GrowsByTheIncrementOrHalfTheCapacity) {
  // The larger of end + increment and one and a half times the capacity is taken. 3000 + 1024 =
  // 4024 beats 1536; 100016 + 1024 = 101040 loses to 150000; with no increment 16 + 8 = 24 beats
  // 17. A result of 0 means that growth is refused.
  struct Case {
    uint32_t capacity, end, increment, grown;
  } cases[] = {
      {1024, 3000, 1024, 4024},        // the increment wins
      {100000, 100016, 1024, 150000},  // half the capacity wins
      {16, 17, 0, 24},                 // no increment
      {1024, 0x7FFFFF00u, 1024, 0},    // past the largest block
  };
  for (const Case& c : cases)
    EXPECT_EQ(vok_stream_grown_capacity(c.capacity, c.end, c.increment), c.grown)
        << c.capacity << " " << c.end << " " << c.increment;
}

TEST_F(MemoryStreamTest, FixedBufferFillsUpAndReportsFull) {
  // A capacity with a growth step of 0 makes the buffer fixed at ten bytes.
  ASSERT_EQ(setup()->set_buffer(setup_face, 10, 2, 0, 0, 0), VOK_OK);
  ASSERT_EQ(s()->open(st(), 2, 0), VOK_OK);
  uint32_t done = 0;
  EXPECT_EQ(s()->write(st(), "abcdefgh", 8, &done), VOK_OK);
  EXPECT_EQ(done, 8u);
  // Two bytes are left, so "ij" is stored and the rest dropped. The full answer can thus come with
  // a partial write, and the caller must look at `done`.
  EXPECT_EQ(s()->write(st(), "ijklmnop", 8, &done), VOK_S_FULL);
  EXPECT_EQ(done, 2u);
  uint32_t end = 0;
  s()->get_end(st(), &end);
  EXPECT_EQ(end, 10u);
  EXPECT_EQ(s()->write(st(), "q", 1, &done), VOK_S_FULL);
  EXPECT_EQ(done, 0u);
  uint32_t handle = 0, length = 0;
  ASSERT_EQ(setup()->get_buffer(setup_face, &handle, &length), VOK_OK);
  const auto h = win::handle_from<win::HGLOBAL>(handle);
  // The block has no closing zero, so the string is built from the length.
  EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(h)), length), "abcdefghij");
  mem_unlock(h);
  mem_free(h);
}

TEST_F(MemoryStreamTest, ReadPeekAndPositioning) {
  std::string bytes(100, 0);
  // Each byte follows from its position, so a read shows where it began: position 95 holds 'A' +
  // 17, which is 'R'.
  for (int i = 0; i < 100; ++i) bytes[size_t(i)] = char('A' + i % 26);
  attach(bytes, 100, 0);
  EXPECT_EQ(s()->read(st(), nullptr, 0, nullptr), VOK_S_NOTOPEN);
  ASSERT_EQ(s()->open(st(), 0, 1), VOK_OK);
  EXPECT_EQ(s()->open(st(), 0, 1), VOK_S_ALREADY);
  ASSERT_EQ(s()->set_position(st(), 95), VOK_OK);
  char buffer[10] = {};
  uint32_t done = 0;
  // Taking exactly the five bytes left is a plain success; the end is reported only when more was
  // asked for than there is, as in the read of ten below.
  EXPECT_EQ(s()->peek(st(), buffer, 5, &done), VOK_OK);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(std::string(buffer, 5), bytes.substr(95));
  uint32_t position = 0;
  s()->get_position(st(), &position);
  EXPECT_EQ(position, 95u) << "peek leaves the position";
  EXPECT_EQ(s()->read(st(), buffer, 10, &done), VOK_S_END);
  EXPECT_EQ(done, 5u);
  s()->get_position(st(), &position);
  EXPECT_EQ(position, 100u);
  EXPECT_EQ(s()->write(st(), "x", 1, &done), VOK_S_NOTALLOWED) << "opened for reading";
  ASSERT_EQ(s()->set_position(st(), 500), VOK_OK) << "any position is taken";
  // Setting a position past the end is accepted without a check, and the following read reports
  // the end with no bytes.
  EXPECT_EQ(s()->read(st(), buffer, 1, &done), VOK_S_END);
  EXPECT_EQ(done, 0u);
  // 9 is not a value either setting can have, so the checks below show that both were written.
  uint32_t mode = 9, positioning = 9;
  EXPECT_EQ(s()->get_modes(st(), &mode, &positioning), VOK_OK);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(positioning, 1u);
  EXPECT_EQ(s()->close(st()), VOK_OK);
  EXPECT_EQ(s()->close(st()), VOK_S_NOTOPEN);
  // Sequential: no positioning; reopened at 0.
  ASSERT_EQ(s()->open(st(), 0, 0), VOK_OK);
  EXPECT_EQ(s()->set_position(st(), 0), VOK_S_BADPOSITION);
  // The position was 500 when the stream was closed, so reading "ABC" proves that opening starts
  // again at 0.
  EXPECT_EQ(s()->read(st(), buffer, 3, &done), VOK_OK);
  EXPECT_EQ(std::string(buffer, 3), "ABC");
}

// Modes against the access the buffer was set up with.
TEST_F(MemoryStreamTest, OpenModesAgainstAccess) {
  // Access 0 allows mode 0 only, access 2 allows mode 2 only, and access 1 allows all three modes.
  // A mode or positioning of 3 is outside the range and gets a different error, even with access
  // 1.
  struct Case {
    uint32_t access, mode, positioning;
    VokResult result;
  } cases[] = {
      {0, 0, 0, VOK_OK},        {0, 1, 0, VOK_S_NOTALLOWED}, {0, 2, 0, VOK_S_NOTALLOWED}, {1, 1, 2, VOK_OK},
      {1, 2, 0, VOK_OK},        {2, 0, 0, VOK_S_NOTALLOWED}, {2, 1, 0, VOK_S_NOTALLOWED}, {2, 2, 0, VOK_OK},
      {1, 3, 0, VOK_S_BADMODE}, {1, 0, 3, VOK_S_BADMODE},
  };
  for (const Case& c : cases) {
    VokInterface* setup2 = nullptr;
    VokInterface* stream = nullptr;
    // A new stream for each case, because one that already has a buffer refuses to be set up again
    // with another access.
    ASSERT_EQ(
        plugin_create_instance(host, &CLSID_VokHostMemoryStream, &IID_IVokHostMemoryStreamSetup, &setup2),
        VOK_OK);
    ASSERT_EQ(vok_unk_query(setup2, &IID_IVokHostStream, &stream), VOK_OK);
    const auto* so = reinterpret_cast<const VokMemoryStreamSetupOps*>(setup2->ops);
    const auto* o = reinterpret_cast<const VokByteStreamOps*>(stream->ops);
    ASSERT_EQ(so->set_buffer(setup2, 8, c.access, 0, 0, 0), VOK_OK);
    EXPECT_EQ(o->open(stream, c.mode, c.positioning), c.result) << c.access << " " << c.mode;
    vok_unk_release(stream);
    vok_unk_release(setup2);
  }
}

// A stream moved far away and written: growth to there is refused before
// the block is asked for, as a refused growth is, and the stream stays
// usable.
TEST_F(MemoryStreamTest, FarWriteIsRefusedWithoutAskingForTheBlock) {
  ASSERT_EQ(setup()->set_buffer(setup_face, 0, 1, 0, 0, 64), VOK_OK);
  ASSERT_EQ(s()->open(st(), 1, 1), VOK_OK);
  // 64 MiB are left, far less than either write below would need.
  win::test::set_available_memory(64u << 20);
  // 0x7FFFFFF0 + 20 = 0x80000004, which no longer fits a signed 32-bit size, so the refusal does
  // not depend on the memory left.
  ASSERT_EQ(s()->set_position(st(), 0x7FFFFFF0u), VOK_OK);
  // The next allocation will fail, whoever makes it. The stream must not use this failure up, and
  // the mem_alloc below checks that it is still armed.
  win::test::fail_next_allocations(1);
  uint32_t done = 7;
  EXPECT_EQ(s()->write(st(), "0123456789abcdefghij", 20, &done), VOK_E_NOMEMORY);
  EXPECT_EQ(done, 0u);
  // 1 GiB is a size that could be asked for, so here it is the limit of 64 MiB that refuses the
  // growth.
  ASSERT_EQ(s()->set_position(st(), 1u << 30), VOK_OK);
  EXPECT_EQ(s()->write(st(), "0123", 4, &done), VOK_E_NOMEMORY) << "more than the memory left";
  EXPECT_FALSE(mem_alloc(16, MEM_MOVABLE)) << "no allocation was tried: the armed failure is still pending";
  win::test::fail_next_allocations(0);
  // The refused writes changed neither the buffer nor the open state; after moving back, a small
  // write succeeds.
  ASSERT_EQ(s()->set_position(st(), 0), VOK_OK);
  EXPECT_EQ(s()->write(st(), "0123", 4, &done), VOK_OK);
  EXPECT_EQ(done, 4u);
}

TEST_F(MemoryStreamTest, SecondInterfaceForwardsAndRefusesTheRest) {
  attach("hello", 5, 1);
  VokInterface* s2 = nullptr;
  ASSERT_EQ(vok_unk_query(setup_face, &IID_IVokHostStream2, &s2), VOK_OK);
  using OpenOp = VokResult (*)(VokInterface*, uint32_t, uint32_t);
  using ReadOp = VokResult (*)(VokInterface*, void*, uint32_t, uint32_t*);
  using OneOp = VokResult (*)(VokInterface*, uintptr_t);
  using NoOp = VokResult (*)(VokInterface*);
  // Slots 3, 4 and 5 of this interface are open, close and read, and they act on the same buffer
  // that was attached through the setup interface.
  EXPECT_EQ(reinterpret_cast<OpenOp>(s2->ops[3])(s2, 1, 1), VOK_OK);
  char buffer[8] = {};
  uint32_t done = 0;
  EXPECT_EQ(reinterpret_cast<ReadOp>(s2->ops[5])(s2, buffer, 8, &done), VOK_S_END);
  EXPECT_EQ(std::string(buffer, done), "hello");
  // Each of these must answer "not supported" when called; the single argument is there only to
  // fill the signature.
  for (int slot : {14, 15, 17, 18, 19, 20})
    EXPECT_EQ(reinterpret_cast<OneOp>(s2->ops[slot])(s2, 0), VOK_E_NOTSUPPORTED) << slot;
  EXPECT_EQ(reinterpret_cast<OneOp>(s2->ops[16])(s2, 0), VOK_OK) << "closes";
  // Closing again through slot 4 finds the stream closed, which proves that slot 16 did it.
  EXPECT_EQ(reinterpret_cast<NoOp>(s2->ops[4])(s2), VOK_S_NOTOPEN);
  vok_unk_release(s2);
}

}  // namespace

// ---- Component data saved and loaded through the persist interface ----

namespace {

// A component object reduced to what saving and loading use. `face` has to stay the first member,
// since fake() turns a pointer to it back into the whole object. `size` is what the object
// announces, `persists` whether it offers the persist interface at all.
struct FakePersist {
  VokInterface face;
  uint32_t refs = 1;
  int32_t size = 0;
  std::string saved, loaded;
  bool persists = true;
  VokResult load_result = VOK_OK;
};
FakePersist* fake(VokInterface* i) {
  return reinterpret_cast<FakePersist*>(i);
}
VokResult fp_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  *out = nullptr;
  // With `persists` off the object looks like one without any data to save. A refused query leaves
  // the count alone; only a successful one adds a reference that the caller must release.
  if (!fake(self)->persists || !vok_same_iid(iid, &IID_IVokPersist)) return VOK_E_NOIFACE;
  ++fake(self)->refs;
  *out = self;
  return VOK_OK;
}
uint32_t fp_add_ref(VokInterface* self) {
  return ++fake(self)->refs;
}
// Only counts and frees nothing, because the object is a member of the fixture. TearDown expects
// the count back at 1.
uint32_t fp_release(VokInterface* self) {
  return --fake(self)->refs;
}
VokResult fp_size(VokInterface* self, int32_t* size) {
  *size = fake(self)->size;
  return VOK_OK;
}
// The object opens the stream itself, for writing and without positioning, so the saving code must
// hand it over closed. 3000 bytes go out as four pieces of 700 and one of 200, which makes the
// stream grow several times if no size was announced.
VokResult fp_save(VokInterface* self, VokInterface* stream) {
  const auto* o = reinterpret_cast<const VokByteStreamOps*>(stream->ops);
  VokResult e = o->open(stream, 2, 0);
  const std::string& data = fake(self)->saved;
  // Written in pieces, as a component writes its fields.
  for (size_t at = 0; e == VOK_OK && at < data.size(); at += 700)
    e = o->write(stream, data.data() + at, uint32_t(std::min<size_t>(700, data.size() - at)), nullptr);
  // Closed on the error path too; the result returned is that of opening or writing, not of
  // closing.
  o->close(stream);
  return e;
}
VokResult fp_load(VokInterface* self, VokInterface* stream) {
  const auto* o = reinterpret_cast<const VokByteStreamOps*>(stream->ops);
  EXPECT_EQ(o->open(stream, 0, 1), VOK_OK);
  uint32_t end = 0;
  o->get_end(stream, &end);
  std::string& data = fake(self)->loaded;
  // Makes room for everything up to the end, then shrinks to what was really read, so a short read
  // shows as a shorter string and not as trailing zeros.
  data.resize(end);
  uint32_t done = 0;
  o->read(stream, data.data(), end, &done);
  data.resize(done);
  o->close(stream);
  return fake(self)->load_result;
}
// The order must match VokPersistOps: query, add_ref and release, then size, save and load. The
// fixture stores this table as plain operation pointers.
const VokPersistOps kFakePersist = {{fp_query, fp_add_ref, fp_release}, fp_size, fp_save, fp_load};

struct PersistTest : host_test::RunningHostTest {
  FakePersist object;
  size_t blocks = 0;
  void SetUp() override {
    host_test::RunningHostTest::SetUp();
    object.face.ops = reinterpret_cast<const VokOp*>(&kFakePersist);
    blocks = win::test::live_block_count();
  }
  void TearDown() override {
    // Saving and loading must release each reference they take and leave no block behind,
    // including in the cases that fail.
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(win::test::live_block_count(), blocks);
    host_test::RunningHostTest::TearDown();
  }
};

TEST_F(PersistTest, SavesAndLoadsThreeThousandBytes) {
  // Once with a size of -1, which tells nothing about the length, and once with the exact size.
  // Both must give the same block of 3000 bytes.
  for (int32_t announced : {-1, 3000}) {
    object.saved.clear();
    for (int i = 0; i < 3000; ++i) object.saved.push_back(char('a' + (i * 31) % 26));
    object.size = announced;
    uint32_t handle = 0, size = 0;
    ASSERT_EQ(vok_persist_save(&object.face, &handle, &size), VOK_OK) << announced;
    ASSERT_EQ(size, 3000u);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(mem_get_size(win::handle_from<win::HGLOBAL>(handle)), 3000u);
    // Loading takes the block over, so the test does not free it.
    ASSERT_EQ(vok_persist_load(&object.face, handle, size), VOK_OK);
    EXPECT_EQ(object.loaded, object.saved);
  }
}

TEST_F(PersistTest, ObjectsWithoutDataAndFailedLoadsFreeTheBlock) {
  // Non-zero start values, so that the zeros below must have been written by the call.
  uint32_t handle = 5, size = 5;
  object.size = 0;
  EXPECT_EQ(vok_persist_save(&object.face, &handle, &size), VOK_OK);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(size, 0u);
  object.persists = false;
  handle = size = 5;
  EXPECT_EQ(vok_persist_save(&object.face, &handle, &size), VOK_OK);
  EXPECT_EQ(handle, 0u);
  // Blocks handed to loading are consumed whatever happens.
  EXPECT_EQ(vok_persist_load(&object.face, mem_new_copy("abc", 3).v, 3), VOK_OK);
  object.persists = true;
  // A real block with a size of 0 must be freed as well, although there is nothing to load from
  // it.
  EXPECT_EQ(vok_persist_load(&object.face, mem_new_copy("abc", 3).v, 0), VOK_OK);
  object.load_result = VOK_E_BADARG;
  EXPECT_EQ(vok_persist_load(&object.face, mem_new_copy("abc", 3).v, 3), VOK_E_BADARG);
  // The object had read its data before it reported the error, so the error is its own and is
  // passed on unchanged.
  EXPECT_EQ(object.loaded, "abc");
}

}  // namespace
