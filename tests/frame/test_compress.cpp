// Tests of compressed blocks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/compress.h"
#include "win/kernel_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "record " forty times, then the bytes 0 to 31.
Bytes fixture_input() {
  Bytes in;
  for (int i = 0; i < 40; ++i) {
    const std::string word = "record ";
    in.insert(in.end(), word.begin(), word.end());
  }
  for (int i = 0; i < 32; ++i) in.push_back(static_cast<uint8_t>(i));
  return in;
}

// The same input packed once by another zlib user:
// python3 -c "import zlib; zlib.compress(b'record '*40 + bytes(range(32)))"
const Bytes kPythonPacked = {0x78, 0x9c, 0x2b, 0x4a, 0x4d, 0xce, 0x2f, 0x4a, 0x51, 0x28, 0x1a, 0xa5, 0x50,
                             0x29, 0x06, 0x46, 0x26, 0x66, 0x16, 0x56, 0x36, 0x76, 0x0e, 0x4e, 0x2e, 0x6e,
                             0x1e, 0x5e, 0x3e, 0x7e, 0x01, 0x41, 0x21, 0x61, 0x11, 0x51, 0x31, 0x71, 0x09,
                             0x49, 0x29, 0x69, 0x19, 0x59, 0x39, 0x79, 0x00, 0xe4, 0x96, 0x6a, 0xc9};
// python3 -c "import zlib; zlib.compress(b'')"
const Bytes kPythonEmpty = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

Bytes pack(const Bytes& in) {
  uint32_t cap = unpack_compress_bound(static_cast<uint32_t>(in.size()));
  Bytes out(cap);
  EXPECT_EQ(
      unpack_compress(UNPACK_METHOD_DEFLATE, in.data(), static_cast<uint32_t>(in.size()), out.data(), &cap),
      0);
  out.resize(cap);
  return out;
}

struct CompressTest : ::testing::Test {
  size_t live_before = win::test::live_block_count();
  void TearDown() override {
    win::test::fail_next_allocations(0);
    EXPECT_EQ(win::test::live_block_count(), live_before) << "zlib's blocks were not all given back";
  }
};

TEST_F(CompressTest, ExpandsBlocksPackedByAnotherZlibUser) {
  Bytes want = fixture_input();
  Bytes out(want.size());
  EXPECT_EQ(unpack_expand(1, kPythonPacked.data(), static_cast<uint32_t>(kPythonPacked.size()), out.data(),
                          static_cast<uint32_t>(out.size())),
            0);
  EXPECT_EQ(out, want);
  uint8_t none = 0;
  EXPECT_EQ(unpack_expand(1, kPythonEmpty.data(), static_cast<uint32_t>(kPythonEmpty.size()), &none, 0), 0);
}

TEST_F(CompressTest, PacksInTheSameStreamFormatAtTheDefaultLevel) {
  Bytes packed = pack(fixture_input());
  ASSERT_GE(packed.size(), 6u);
  // The zlib wrapper with the default level's flag bits, as the other user wrote.
  EXPECT_EQ(packed[0], kPythonPacked[0]);
  EXPECT_EQ(packed[1], kPythonPacked[1]);
  // zlib's own one-shot expansion reads it back.
  Bytes back(fixture_input().size());
  uLongf n = static_cast<uLongf>(back.size());
  ASSERT_EQ(uncompress(back.data(), &n, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(back, fixture_input());
}

TEST_F(CompressTest, RoundTripsSmallAndLargeBlocks) {
  for (uint32_t size : {0u, 1u, 300u, 200000u}) {
    Bytes in(size);
    uint32_t x = 12345;
    for (auto& b : in) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>((x >> 24) & 0x0F);  // some redundancy
    }
    Bytes packed = pack(in);
    Bytes out(size + 1, 0xEE);
    EXPECT_EQ(unpack_expand(1, packed.data(), static_cast<uint32_t>(packed.size()), out.data(), size), 0)
        << size;
    out.resize(size);
    EXPECT_EQ(out, in) << size;
  }
}

TEST_F(CompressTest, WrongLengthsMethodsAndDamagedStreamsFail) {
  Bytes want = fixture_input();
  const uint32_t n = static_cast<uint32_t>(want.size());
  const uint32_t packed_len = static_cast<uint32_t>(kPythonPacked.size());
  Bytes out(n + 1);
  EXPECT_EQ(unpack_expand(1, kPythonPacked.data(), packed_len, out.data(), n + 1), 5000);
  EXPECT_EQ(unpack_expand(1, kPythonPacked.data(), packed_len, out.data(), n - 1), 5000);
  EXPECT_EQ(unpack_expand(2, kPythonPacked.data(), packed_len, out.data(), n), 5000);
  EXPECT_EQ(unpack_expand(0, kPythonPacked.data(), packed_len, out.data(), n), 5000);
  // A stream cut short, and one with a broken check sum.
  EXPECT_EQ(unpack_expand(1, kPythonPacked.data(), packed_len - 5, out.data(), n), 5000);
  Bytes bad = kPythonPacked;
  bad.back() ^= 0x01;
  EXPECT_EQ(unpack_expand(1, bad.data(), packed_len, out.data(), n), 5000);
  Bytes junk(64, 0x5A);
  EXPECT_EQ(unpack_expand(1, junk.data(), 64, out.data(), n), 5000);
}

TEST_F(CompressTest, TooSmallOutputGivesTheBufferErrorAndKeepsTheCapacity) {
  Bytes in = fixture_input();
  Bytes out(64);
  uint32_t cap = 10;
  EXPECT_EQ(unpack_compress(1, in.data(), static_cast<uint32_t>(in.size()), out.data(), &cap), Z_BUF_ERROR);
  EXPECT_EQ(cap, 10u);
}

TEST_F(CompressTest, ZlibThatCannotStartReportsIt) {
  Bytes in = fixture_input();
  Bytes out(1024);
  uint32_t cap = 1024;
  win::test::fail_next_allocations(1);
  EXPECT_EQ(unpack_compress(1, in.data(), static_cast<uint32_t>(in.size()), out.data(), &cap), -1);
  EXPECT_EQ(cap, 1024u);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(unpack_expand(1, kPythonPacked.data(), static_cast<uint32_t>(kPythonPacked.size()), out.data(),
                          static_cast<uint32_t>(in.size())),
            8);
}

}  // namespace
