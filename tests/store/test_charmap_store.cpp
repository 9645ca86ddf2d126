// The character maps kept with each piece file, through the services the
// icon store installs for them when it starts.
#include <gtest/gtest.h>

#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "store/fgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

int g_current = 0;

class CharMapStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    charmap_shutdown();
    ASSERT_EQ(charmap_init(), 0);
    map_ = g_charmap;
    // Piece 1 lives in a record file slot without a file on disk.
    mem_set_budget();
    ASSERT_EQ(rm_startup(), 1);
    ASSERT_EQ(nd_files_init(), 1);
    RecordFileOpen request{nullptr, 1, RM_OPEN_WRITE, nullptr, RM_SIG_PIECE, 1};
    ASSERT_EQ(rm_open_file(&request), 0);
    ASSERT_EQ(nd_file_new(1, false), 0);
    g_current = 1;
    cmap_hooks().current_file = [] { return g_current; };
  }
  void TearDown() override {
    charmap_shutdown();
    nd_file_close(1);
    nd_files_shutdown();
    rm_shutdown();
    cmap_hooks() = CmapHooks{};
  }
  CharMapTable* map_ = nullptr;
};

TEST_F(CharMapStoreTest, TablesAndOptionsAreKeptWithEachFile) {
  cmap_set_icon_titles(map_, 1);
  cmap_set_calculations(map_, 1);
  int32_t stored = 0;
  ASSERT_TRUE(nd_get_long(rm_make_id(1, 1), CMAP_TAG_OPTIONS, &stored));  // icon 1's tag 62
  EXPECT_EQ(stored, int32_t{CMAP_OPT_TITLES | CMAP_OPT_CALCULATIONS});
  map_->tables[0][150] = 160;
  map_->tables[1][160] = 150;
  ASSERT_EQ(cmap_save_for_file(map_, 1), 0);
  const uint32_t number = nd_index_slot(1, CMAP_INDEX_SLOT);  // the first free number from 2 up
  ASSERT_GE(number, 2u);
  EXPECT_EQ(rm_free_record_number(rm_make_id(1, 2)), number + 1);
  EXPECT_EQ(fg_get_len(rm_make_id(1, number), CMAP_TAG_TABLE0), 256);

  charmap_shutdown();
  ASSERT_EQ(charmap_init(), 0);
  map_ = g_charmap;
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->tables[0][150], 160);
  EXPECT_EQ(map_->tables[1][160], 150);
  EXPECT_EQ(map_->options, CMAP_OPT_TITLES | CMAP_OPT_CALCULATIONS);

  // A stored table of another size is passed over; loading again first goes
  // back to the identity.
  fg_put_block(rm_make_id(1, number), CMAP_RECORD_TYPE, CMAP_TAG_TABLE0, "short", 5);
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->tables[0][150], 150);
  EXPECT_EQ(map_->tables[1][160], 150);

  // A file that stores nothing takes the defaults.
  g_current = 2;
  ASSERT_EQ(cmap_load_for_file(map_, 2), 0);
  EXPECT_EQ(map_->options, 0xE8u);
  EXPECT_EQ(map_->tables[1][160], 160);
}

}  // namespace
