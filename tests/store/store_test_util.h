// A record-manager test fixture: a temporary host folder mapped to drive R:,
// the record manager started, and helpers for records and raw file bytes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/record.h"
#include "win/kernel_testing.h"

namespace store_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Assembles the value low byte first, whatever the host's byte order. Each byte is widened before
// its shift, so a top byte of 0x80 or more does not land in the sign bit of an int. The index is
// unchecked: at + 4 must not exceed the size.
inline uint32_t get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Bytes that deflate shrinks well, and bytes that it cannot shrink.
inline Bytes compressible(size_t n, uint8_t seed = 0) {
  Bytes b(n);
  // Seven equal letters in a row, cycling from 'a' to 'e', so the pattern repeats after 35 bytes.
  // The seed picks the first letter: seed 2 starts with seven times 'c'.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 7 + seed) % 5 + 'a');
  return b;
}
inline Bytes noise(size_t n, uint32_t seed) {
  Bytes b(n);
  // The xorshift steps below can never leave a zero state; adding 1 gives seed 0 the state 1.
  // Equal seeds repeat equal bytes, so a test can call noise again instead of keeping a copy.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<uint8_t>(x);
  }
  return b;
}

struct StoreTest : ::testing::Test {
  fs::path dir;
  size_t live_blocks = 0;

  void SetUp() override {
    static std::atomic<int> counter{0};
    std::random_device rd;
    dir = fs::temp_directory_path() / ("q5rm-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    dir = fs::canonical(dir);
    win::test::map_drive('R', dir.string().c_str());
    mem_set_budget();
    fs_table_create();  // the file layer's table lives on between tests
    // Counted after the file layer's table exists and before the record manager starts: the table
    // is not taken for a leak, while everything rm_startup allocates must be gone after
    // rm_shutdown.
    live_blocks = win::test::live_block_count();
    ASSERT_EQ(rm_startup(), 1);
  }

  void TearDown() override {
    // Has to come before the count, since blocks the record manager still owns would be reported
    // as left behind.
    rm_shutdown();
    EXPECT_EQ(win::test::live_block_count(), live_blocks) << "memory blocks left behind";
    win::test::clear_write_faults();
    win::test::fail_next_allocations(0);
    win::test::map_drive('R', nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static std::string win_path(const std::string& name) { return "R:\\" + name; }
  fs::path host(const std::string& name) const { return dir / name; }

  Bytes file_bytes(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void write_file(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Opens a record file by name; the path object lives for the call only.
  int open(int slot, const std::string& name, uint16_t flags = RM_OPEN_WRITE,
           uint32_t signature = RM_SIG_PIECE, RecordHeaderCheck check = ut_record_file_header,
           int allow_empty = 1) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    RecordFileOpen request{p, static_cast<int16_t>(slot), flags, check, signature, allow_empty};
    int r = rm_open_file(&request);
    fsp_free(p);
    return r;
  }

  // On success the record manager owns the block and the caller is left with a hold, which is
  // given back at once. On failure the block still belongs to this helper, which frees it. Empty
  // content is stored without locking the block.
  static int put(RecordId id, int16_t type, const Bytes& content) {
    win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(content.size()), MEM_MOVABLE);
    if (!content.empty()) std::memcpy(mem_lock(h), content.data(), content.size());
    if (!content.empty()) mem_unlock(h);
    int r = rm_put_record(id, type, h, static_cast<uint32_t>(content.size()));
    if (r == 0) {
      rm_release_record(id, 0);
    } else {
      mem_free(h);
    }
    return r;
  }

  // The record's content (its memory size), or nothing with ok = false.
  static Bytes get(RecordId id, bool* ok = nullptr) {
    win::HGLOBAL h = rm_get_record(id);
    // Tells a missing record from an empty one, as both return no bytes.
    if (ok) *ok = h != nullptr;
    if (!h) return {};
    uint32_t n = rm_record_size(id, 1);
    Bytes b(n);
    if (n) std::memcpy(b.data(), mem_lock(h), n);
    if (n) mem_unlock(h);
    rm_release_record(id, 0);
    return b;
  }
};

}  // namespace store_test
