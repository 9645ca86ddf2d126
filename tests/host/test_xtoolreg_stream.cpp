// The cache file stream and module records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/xtoolreg.h"
#include "test_folder.h"
#include "win/kernel.h"

namespace fs = std::filesystem;

namespace {

// Each test works on its own s.bin, in a folder named after the test, and the folder goes away in
// TearDown. The allocator is released last, so a test has to release the streams it made from it
// before its body ends.
struct Stream : ::testing::Test {
  fs::path dir;
  std::string path;
  VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5stream-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::create_directories(dir);
    path = (dir / "s.bin").string();
  }
  void TearDown() override {
    fs::remove_all(dir);
    vok_allocator_release(a);
  }
  void write_file(const std::string& s) { std::ofstream(path, std::ios::binary) << s; }
  std::string read_file() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Stream, ReadsToTheEndAndNotOneBytePast) {
  write_file("0123456789");
  // The buffer holds 4 bytes and the first read asks for 10, so that one read has to cross several
  // buffer fills.
  VokCacheFileStream* s = vok_cachestream_new(a, path.c_str(), 4);
  ASSERT_EQ(vok_stream_open(s, 0), VOK_OK);
  EXPECT_EQ(vok_stream_open(s, 0), VOK_E_ALREADYOPEN);
  char buf[11] = {};
  EXPECT_EQ(vok_stream_read(s, buf, 10), VOK_OK);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_EQ(vok_stream_read(s, buf, 1), VOK_E_ENDOFDATA);
  // Mode 0 reads and refuses writes. Mode 2, used in the next test, does the reverse, and mode 1
  // allows both.
  EXPECT_EQ(vok_stream_write(s, "x", 1), VOK_E_NOTINMODE);
  EXPECT_EQ(s->ops->seek(vok_iface(s), 2), VOK_OK);
  EXPECT_EQ(vok_stream_read(s, buf, 3), VOK_OK);
  EXPECT_EQ(std::string(buf, 3), "234");
  // 1 << 31 is 2147483648, one more than a signed 32-bit position can hold. The refusal is
  // VOK_E_POSITION.
  EXPECT_EQ(s->ops->seek(vok_iface(s), int64_t(1) << 31), VOK_E_POSITION);
  int64_t end = 0;
  EXPECT_EQ(s->ops->get_end(vok_iface(s), &end), VOK_OK);
  EXPECT_EQ(end, 10);
  EXPECT_EQ(vok_stream_close(s), VOK_OK);
  // A closed stream is still a live object and answers VOK_E_NOTOPEN. Only the last release
  // changes the answer to VOK_E_RELEASED.
  EXPECT_EQ(vok_stream_close(s), VOK_E_NOTOPEN);
  EXPECT_EQ(s->ops->get_position(vok_iface(s), &end), VOK_E_NOTOPEN);
  EXPECT_EQ(vok_stream_release(s), 0u);
  // The count has reached 0, yet the struct is read once more: the last release must leave the
  // dead table in ops, so that a late call gets an error code.
  EXPECT_EQ(s->ops, &vok_dead_stream_ops);
  EXPECT_EQ(s->ops->close(vok_iface(s)), VOK_E_RELEASED);
}

TEST_F(Stream, LargeWritesGoDirectlyAfterTheBufferedBytes) {
  VokCacheFileStream* s = vok_cachestream_new(a, path.c_str(), 16);
  ASSERT_EQ(vok_stream_open(s, 2), VOK_OK);
  char buf[4];
  EXPECT_EQ(vok_stream_read(s, buf, 1), VOK_E_NOTINMODE);
  EXPECT_EQ(vok_stream_write(s, "head", 4), VOK_OK);
  // Four bytes fit in the 16-byte buffer, so nothing has reached the system yet.
  EXPECT_EQ(s->os_writes, 0u);
  const std::string big(40, 'B');
  EXPECT_EQ(vok_stream_write(s, big.data(), uint32_t(big.size())), VOK_OK);
  EXPECT_EQ(s->os_writes, 2u);  // the buffered bytes, then the large write whole
  // These ten bytes wait in the emptied buffer. Ten more would make 20, over the 16 it holds, so
  // the first ten go out as the third write and the second ten stay until the close.
  EXPECT_EQ(vok_stream_write(s, "0123456789", 10), VOK_OK);
  EXPECT_EQ(vok_stream_write(s, "abcdefghij", 10), VOK_OK);  // would not fit: written out first
  EXPECT_EQ(s->os_writes, 3u);
  EXPECT_EQ(vok_stream_close(s), VOK_OK);
  vok_stream_release(s);
  EXPECT_EQ(read_file(), "head" + big + "0123456789abcdefghij");
}

TEST_F(Stream, ReadAfterWriteWritesOutFirstAndOpensAreExclusive) {
  write_file("");
  VokCacheFileStream* s = vok_cachestream_new(a, path.c_str(), 64);
  ASSERT_EQ(vok_stream_open(s, 1), VOK_OK);
  EXPECT_EQ(vok_stream_write(s, "abc", 3), VOK_OK);
  EXPECT_EQ(fs::file_size(path), 0u);
  char c;
  // The read sends "abc" out before it looks at the file. The position is then 3, which is also
  // the end, so there is no byte to return.
  EXPECT_EQ(vok_stream_read(s, &c, 1), VOK_E_ENDOFDATA);
  EXPECT_EQ(fs::file_size(path), 3u);
  // Held for itself alone: another stream cannot open the file.
  VokCacheFileStream* t = vok_cachestream_new(a, path.c_str(), 64);
  EXPECT_EQ(vok_stream_open(t, 0), VOK_E_STREAM);
  EXPECT_EQ(vok_stream_close(s), VOK_OK);
  // The failed open left t usable: the same object opens once s has let go of the file.
  EXPECT_EQ(vok_stream_open(t, 0), VOK_OK);
  vok_stream_release(t);  // closes it
  vok_stream_release(s);
  VokCacheFileStream* missing = vok_cachestream_new(a, (dir / "none").string().c_str(), 64);
  EXPECT_EQ(vok_stream_open(missing, 0), VOK_E_STREAM);
  vok_stream_release(missing);
}

// An allocator that refuses requests over 8 KB.
void* small_alloc(VokInterface* self, uint32_t n) {
  // Granted requests go to the real allocator in outer, and small_free returns blocks to that same
  // allocator.
  return n > 8192 ? nullptr : vok_alloc(reinterpret_cast<VokAllocator*>(self)->outer, n);
}
void small_free(VokInterface* self, void* p) {
  vok_free(reinterpret_cast<VokAllocator*>(self)->outer, p);
}

TEST_F(Stream, BuffersHalveUntilMemoryIsGranted) {
  // Only alloc and free are replaced; the unk entries are borrowed from the real allocator.
  static const VokAllocatorOps ops = {a->ops->unk, small_alloc, small_free};
  VokAllocator small{};
  small.ops = &ops;
  small.outer = a;
  write_file("xyz");
  VokCacheFileStream* s = vok_cachestream_new(&small, path.c_str(), 32768);
  ASSERT_EQ(vok_stream_open(s, 1), VOK_OK);
  // The request for 32768 is refused, then 16384, and 8192 is the first size that small_alloc lets
  // through.
  EXPECT_EQ(s->read_size, 8192u);
  EXPECT_EQ(s->write_size, 8192u);
  char buf[3];
  EXPECT_EQ(vok_stream_read(s, buf, 3), VOK_OK);
  EXPECT_EQ(vok_stream_close(s), VOK_OK);
  s->ops->unk.release(vok_iface(s));
}

TEST(Module, MapsBindsUnloadsAndFrees) {
  VokHost* host = vok_host_new(nullptr);
  char before[300] = {}, after[300] = {};
  win::GetCurrentDirectoryA(sizeof before, before);
  VokModule* m = nullptr;
  ASSERT_EQ(vok_module_new(host, "C:\\no\\such\\folder\\x.p32", &m), VOK_OK);
  // A failed load must leave the handle at 0 and the process's current directory as it was.
  EXPECT_EQ(vok_module_load(m), VOK_E_NOTLOADABLE);
  EXPECT_EQ(m->handle, 0u);
  win::GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(before, after);
  vok_module_free(m);

  ASSERT_EQ(vok_module_new(host, Q5_TESTLIB, &m), VOK_OK);
  void* fn = nullptr;
  EXPECT_EQ(vok_module_bind(m, "testlib_add", &fn), VOK_E_NOTLOADED);
  EXPECT_EQ(vok_module_is_loaded(m), VOK_E_NOTLOADED);
  ASSERT_EQ(vok_module_load(m), VOK_OK);
  EXPECT_GT(m->handle, 32u);
  EXPECT_EQ(vok_module_is_loaded(m), VOK_OK);
  ASSERT_EQ(vok_module_bind(m, "testlib_add", &fn), VOK_OK);
  EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(fn)(2, 3), 5);
  // A missing name in a loaded module gives VOK_E_NOTSUPPORTED, which differs from the
  // VOK_E_NOTLOADED of a bind before loading.
  EXPECT_EQ(vok_module_bind(m, "no_such_export", &fn), VOK_E_NOTSUPPORTED);
  const uint32_t handle = m->handle;
  EXPECT_EQ(vok_module_unload(m), VOK_OK);
  EXPECT_EQ(vok_module_is_loaded(m), VOK_E_NOTLOADED);
  // spare starts at 1 so that the 0 expected below proves the call wrote it.
  uint32_t h = 0, kind = 0, spare = 1;
  EXPECT_EQ(vok_module_info(m, &h, &kind, &spare), VOK_OK);
  EXPECT_EQ(h, handle);  // stayed mapped
  EXPECT_EQ(kind, 128u);
  EXPECT_EQ(spare, 0u);
  vok_module_free(m);
  EXPECT_EQ(vok_module_bind(nullptr, "x", &fn), VOK_E_BADARG);
  EXPECT_EQ(vok_module_unload(nullptr), VOK_E_BADARG);
  vok_host_free(host);
}

}  // namespace
