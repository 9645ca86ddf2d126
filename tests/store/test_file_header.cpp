// The open file's header of record numbers: kept through a save and reopen,
// 0 until set, and apart from the store's own index slots.
#include <gtest/gtest.h>

#include "store/ndheader.h"
#include "test_icon_util.h"

namespace {

using icon_test::IconStoreTest;

// Both loops below walk this array in the same order, so a record's place in it decides the number
// it is given and the number expected back.
constexpr NdHeaderRecord kAll[] = {NdHeaderRecord::ButtonList,  NdHeaderRecord::ButtonInfo,
                                   NdHeaderRecord::StyleTable,  NdHeaderRecord::FontMap,
                                   NdHeaderRecord::CursorsMono, NdHeaderRecord::CursorsColor};

TEST_F(IconStoreTest, HeaderNumbersSurviveSaveAndReopen) {
  ASSERT_EQ(create(2, "header.q5p"), 0);
  for (NdHeaderRecord w : kAll) EXPECT_EQ(nd_open_file_header(2, w), 0) << "a new file has none made";
  // Six consecutive values, 300 for ButtonList up to 305 for CursorsColor: being distinct and
  // nonzero, they show up two records swapped or one left unset.
  uint16_t n = 300;
  for (NdHeaderRecord w : kAll) nd_set_open_file_header(2, w, n++);
  // Taken after the numbers are set, so the later comparisons span the save and reopen.
  const uint32_t count = nd_slot_count(2);
  const uint32_t stamps = nd_index_slot(2, ND_IX_STAMPS);
  save_and_reopen(2, "header.q5p");
  n = 300;
  for (NdHeaderRecord w : kAll) EXPECT_EQ(nd_open_file_header(2, w), n++);
  EXPECT_EQ(nd_slot_count(2), count) << "the store's own slots are untouched";
  EXPECT_EQ(nd_index_slot(2, ND_IX_STAMPS), stamps);
  EXPECT_EQ(nd_open_file_header(3, NdHeaderRecord::StyleTable), 0) << "a file that is not open";
  // Slot 3 was never created here, so the set must be dropped: the next read gives 0, not 5.
  nd_set_open_file_header(3, NdHeaderRecord::StyleTable, 5);
  EXPECT_EQ(nd_open_file_header(3, NdHeaderRecord::StyleTable), 0);
}

}  // namespace
