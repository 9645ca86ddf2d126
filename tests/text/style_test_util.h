// Shared fixture of the style table tests: the icon store over a temporary
// drive with the text styles' hooks installed, and helpers over slots.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../store/test_icon_util.h"
#include "frame/str.h"
#include "store/ndhooks.h"
#include "text/fonttab.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/kernel.h"

namespace style_test {

// The file number the current_file hook reports. Being inline, it is one variable across all
// sources of a test program.
inline int g_current = 0;

struct StyleTest : icon_test::IconStoreTest {
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    str_init_text("E");
    g_current = 0;
    ASSERT_EQ(txtstyle_init(), 1);
    // The hook reads g_current on each call, so a test switches the current file by assigning to
    // it, with no need to install the hook again.
    nd_file_hooks().current_file = [] { return g_current; };
  }
  void TearDown() override {
    // File numbers start at 1. Files a test left open are closed first, then their style tables,
    // and the style module shuts down only after the loop.
    for (int f = 1; f < ND_FILE_COUNT; ++f) {
      if (nd_file_is_open(f)) nd_file_close(f);
      ts_close_table(f);
    }
    nd_file_hooks().current_file = nullptr;
    txtstyle_shutdown();
    icon_test::IconStoreTest::TearDown();
  }

  // Returns the packed styles as plain bytes, so two packings can be compared directly. The packed
  // block belongs to the caller and is freed here.
  static std::vector<uint8_t> pack(int file, KeySet selection = nullptr) {
    uint32_t size = 0;
    win::HGLOBAL h = ts_pack_styles(selection, file, &size);
    std::vector<uint8_t> out(size);
    if (h) {
      std::memcpy(out.data(), win::GlobalLock(h), size);
      win::GlobalUnlock(h);
      win::GlobalFree(h);
    }
    return out;
  }
  // Returns a copy taken under the lock, so it outlives the unlock. If the slot can't be locked
  // the result is all zeros, and nothing is unlocked.
  static StyleSlot slot(int style, int file) {
    StyleSlot s{};
    if (StyleSlot* p = ts_lock_slot(style, file)) {
      s = *p;
      ts_unlock(file);
    }
    return s;
  }
  // Unlike the block in pack(), the tab block is not freed here, only read.
  static std::vector<int32_t> tabs(int style, int file) {
    int count = 0;
    win::HGLOBAL h = ts_style_tabs(style, file, &count);
    std::vector<int32_t> out(static_cast<size_t>(count));
    if (h && count) {
      std::memcpy(out.data(), win::GlobalLock(h), out.size() * 4);
      win::GlobalUnlock(h);
    }
    return out;
  }
  static std::string name(int style, int file) {
    char buf[64];
    ts_style_name(style, file, buf, sizeof buf);
    return buf;
  }
  // Every stored field of two tables' slots in use, style by style.
  static void expect_same_tables(int a, int b) {
    // Equal slot counts come first, so that each number in the loop is in range for both tables.
    ASSERT_EQ(ts_slot_count(a), ts_slot_count(b));
    for (int n = 1; n <= ts_slot_count(a); ++n) {
      SCOPED_TRACE("style " + std::to_string(n));
      ASSERT_EQ(ts_style_exists(n, a), ts_style_exists(n, b));
      // A number unused in both tables is a gap and is skipped; one used in only one table has
      // already failed above.
      if (!ts_style_exists(n, a)) continue;
      StyleSlot x = slot(n, a), y = slot(n, b);
      EXPECT_EQ(ts_compare_slots(&x, &y), 0u);
      EXPECT_EQ(x.mask, y.mask);
      EXPECT_EQ(x.kind, y.kind);
      EXPECT_EQ(x.flags, y.flags);
      EXPECT_STREQ(x.name, y.name);
      EXPECT_EQ(x.font_record, y.font_record);
      // Tab stops are compared by value, through copies of both lists.
      EXPECT_EQ(tabs(n, a), tabs(n, b));
    }
    EXPECT_EQ(ts_button_style(a), ts_button_style(b));
  }
};

}  // namespace style_test
