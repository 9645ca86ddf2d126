// Tests of the shared sort and of the space check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/sort.h"
#include "frame/space.h"

namespace {

// A key and a tag that tells equal keys apart.
struct Item {
  int key;
  char tag;
};

int s_compares = 0;

int by_key(const void* a, const void* b) {
  ++s_compares;
  return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
}

std::string sorted(std::vector<Item> items) {
  s_compares = 0;
  sort_array(items.data(), static_cast<uint32_t>(items.size()), sizeof(Item), by_key);
  std::string out;
  for (const Item& i : items) out += std::to_string(i.key) + i.tag;
  return out;
}

// The order equal keys end in is part of the sort's behaviour: these results
// follow the exchanges of the first-element-pivot partition step by step.
TEST(SortTest, EqualKeysEndInThePartitionsOrder) {
  struct Case {
    std::vector<Item> in;
    std::string out;
  };
  const Case cases[] = {
      {{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {2, 'e'}}, "1d1b2c2a2e"},
      {{{2, 'a'}, {3, 'b'}, {1, 'c'}, {3, 'd'}, {2, 'e'}}, "1c2a2e3d3b"},
      {{{3, 'a'}, {5, 'b'}, {3, 'c'}, {1, 'd'}, {3, 'e'}, {4, 'f'}}, "1d3a3c3e4f5b"},
      {{{2, 'a'}, {2, 'b'}, {1, 'c'}}, "1c2b2a"},
      {{{9, 'a'}, {1, 'b'}}, "1b9a"},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(c.in), c.out);
}

TEST(SortTest, SortedInputCostsOnePass) {
  std::vector<Item> in;
  for (int i = 0; i < 50; ++i) in.push_back({i / 3, static_cast<char>('a' + i % 26)});
  std::string before;
  for (const Item& i : in) before += std::to_string(i.key) + i.tag;
  EXPECT_EQ(sorted(in), before);  // nothing exchanged, equal keys included
  EXPECT_EQ(s_compares, 49);
}

TEST(SortTest, ReverseAndEmptyInputs) {
  std::vector<Item> in;
  for (int i = 0; i < 300; ++i) in.push_back({300 - i, 'x'});
  s_compares = 0;
  sort_array(in.data(), static_cast<uint32_t>(in.size()), sizeof(Item), by_key);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(in[i].key, i + 1);
  s_compares = 0;
  sort_array(in.data(), 0, sizeof(Item), by_key);
  sort_array(in.data(), 1, sizeof(Item), by_key);
  EXPECT_EQ(s_compares, 0);
}

TEST(SortTest, OddStridesExchangeWholeElements) {
  unsigned char bytes[] = {3, 'c', 'C', 1, 'a', 'A', 2, 'b', 'B'};
  sort_array(bytes, 3, 3, [](const void* a, const void* b) {
    return *static_cast<const unsigned char*>(a) - *static_cast<const unsigned char*>(b);
  });
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 9), std::string("\x01"
                                                                        "aA"
                                                                        "\x02"
                                                                        "bB"
                                                                        "\x03"
                                                                        "cC",
                                                                        9));
}

int64_t g_free_disk = 0;

TEST(SpaceTest, FreeDiskOfTheOpenPieceAndMemory) {
  // Without the file operations no piece is open: the disk counts as full.
  space_hooks() = SpaceHooks{};
  EXPECT_EQ(space_shortfall(0, 0), 1);
  EXPECT_EQ(space_check(500, 500), 0);
  space_hooks().piece_free_disk = [] { return g_free_disk; };
  struct Case {
    int64_t free_disk;
    uint32_t disk, memory;
    int word;
  } cases[] = {
      {-1, 0, 0, 1},                   // no piece open
      {500 + 10240, 500, 0, 1},        // the margin must be exceeded
      {500 + 10241, 500, 0, 0},        //
      {1 << 30, 500, 0xFFFFFFFFu, 2},  // more memory than can be had
  };
  for (const Case& c : cases) {
    g_free_disk = c.free_disk;
    EXPECT_EQ(space_shortfall(c.disk, c.memory), c.word) << c.free_disk;
    EXPECT_EQ(space_check(c.disk, c.memory), c.word == 0 ? 1 : 0);
  }
  space_hooks() = SpaceHooks{};
  space_release();
}

}  // namespace
