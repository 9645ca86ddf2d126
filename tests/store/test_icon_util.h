// An icon-store test fixture: the record manager over a temporary drive R:,
// the open-file table started, and pieces created and reopened by name.
#pragma once

#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store_test_util.h"

namespace icon_test {

struct IconStoreTest : store_test::StoreTest {
  void SetUp() override {
    store_test::StoreTest::SetUp();
    ASSERT_EQ(nd_files_init(), 1);
  }
  void TearDown() override {
    for (int f = 1; f < ND_FILE_COUNT; ++f) {
      if (nd_file_is_open(f)) nd_file_close(f);
    }
    nd_files_shutdown();
    store_test::StoreTest::TearDown();
  }

  int create(int slot, const std::string& name, uint32_t signature = RM_SIG_PIECE) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    RecordFileOpen request{p, static_cast<int16_t>(slot), RM_OPEN_WRITE, ut_record_file_header, signature, 1};
    int r = nd_file_create(&request, slot);
    fsp_free(p);
    return r;
  }
  int reopen(int slot, const std::string& name, bool writable = true, uint32_t signature = RM_SIG_PIECE) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    RecordFileOpen request{p, static_cast<int16_t>(slot), 0, ut_record_file_header, signature, 0};
    int r = nd_file_open(slot, &request, writable, ut_record_file_header, signature);
    fsp_free(p);
    return r;
  }
  // Saves, closes and opens the piece again.
  void save_and_reopen(int slot, const std::string& name) {
    ASSERT_EQ(nd_file_save(slot, 0), 0);
    ASSERT_EQ(nd_file_close(slot), 0);
    ASSERT_EQ(reopen(slot, name), 0);
  }
  static IconId icon(int file, uint32_t number) { return nd_make_id(file, number); }
};

}  // namespace icon_test
