// Shared fixture of the tests of styles in text objects: a text object over
// file 1's style table, with helpers to set its text, select and type.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style_test_util.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edstyle.h"

namespace style_test {

class TextObjectStyleTest : public StyleTest {
 protected:
  static constexpr int kLeft = 10;
  void SetUp() override {
    StyleTest::SetUp();
    ASSERT_EQ(ts_open_table(1), 0);
    win::RECT display{kLeft, 20, kLeft + 300, ED_OPEN_HEIGHT}, layout{kLeft, 20, kLeft + 300, 400};
    ed_ = ed_create(&display, &layout, 1, win::HWND());
    ASSERT_TRUE(ed_);
  }
  void TearDown() override {
    ed_destroy(ed_);
    StyleTest::TearDown();
  }
  void text(const std::string& t) {
    select(0, ed_text_length(ed_));
    ed_replace_selection(ed_, t.data(), static_cast<int>(t.size()));
  }
  void select(int a, int b) { ed_set_selection(ed_, win::HDC(), a, b); }
  void type(const std::string& t) { ed_type_text(ed_, win::HDC(), t.c_str()); }
  std::vector<RangeEntry> ranges() {
    std::vector<RangeEntry> out;
    for (int i = 1; i <= ed_range_count(ed_); ++i) {
      RangeEntry e{};
      ed_get_range(ed_, i, &e);
      out.push_back(e);
    }
    return out;
  }
  TextHandle ed_{};
};

}  // namespace style_test
