// Shared fixture of the layout and drawing tests: a style table with a
// fixed-pitch face and a text object laid out from text and runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "style_test_util.h"
#include "text/ed.h"
#include "text/edlayout.h"
#include "text/font.h"
#include "text/pending.h"

namespace layout_test {

using namespace win;
using style_test::StyleTest;

constexpr int kLeft = 10, kTop = 20;

// Paragraph settings that style() copies into a new style. A default Para gives zero for the
// alignment, indent and both margins, and adds no tab stops.
struct Para {
  int alignment = 0, indent = 0, left = 0, right = 0;
  std::vector<int32_t> tabs;
};

class LayoutTest : public StyleTest {
 protected:
  void SetUp() override {
    StyleTest::SetUp();
    // The styles that style() makes live in file 1's table, so it has to be open before the first
    // of them is created.
    ASSERT_EQ(ts_open_table(1), 0);
    mono_ = style(10);
    probe_dc_ = GetDC(HWND());
    w_ = ts_text_width(probe_dc_, mono_, 1, "M", 1);
    ASSERT_GT(w_, 0);
    // Tests count positions in multiples of w_, which holds only if a narrow letter is as wide as
    // a broad one.
    ASSERT_EQ(ts_text_width(probe_dc_, mono_, 1, "i", 1), w_) << "the face must be of fixed pitch";
    // Ten characters fit with half a character to spare, so no break hangs on an exact fit. With
    // w_ at 8 the width is 84: ten take 80, eleven would need 88.
    make(10 * w_ + w_ / 2);
  }
  void TearDown() override {
    // A failed assertion in SetUp can leave no text object. One that exists goes before the base
    // class closes the style tables.
    if (ed_) ed_destroy(ed_);
    ReleaseDC(HWND(), probe_dc_);
    StyleTest::TearDown();
  }

  // Each call makes another style in file 1, even for equal arguments, and returns its number for
  // use in the runs given to set().
  int style(int points, uint32_t bits = 0, const Para& p = {}) {
    const int s = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_font(s, 1, "Courier New", 1);
    ts_set_size(s, 1, points);
    if (bits) ts_set_style_bits(s, 1, bits, bits);
    ts_set_left_margin(s, 1, p.left);
    ts_set_right_margin(s, 1, p.right);
    ts_set_indent(s, 1, p.indent);
    ts_set_alignment(s, 1, p.alignment);
    for (int32_t t : p.tabs) ts_add_tab(s, 1, t);
    return s;
  }
  // Replaces the current text object, so text and runs set earlier are gone; call it before set()
  // to lay out at another width.
  void make(int width) {
    if (ed_) ed_destroy(ed_);
    RECT display{kLeft, kTop, kLeft + width, ED_OPEN_HEIGHT}, layout{kLeft, kTop, kLeft + width, kTop + 100};
    ed_ = ed_create(&display, &layout, 1, HWND());
    ASSERT_TRUE(ed_);
  }
  // Text with runs (start, style); laid out at once.
  int32_t set(const std::string& text, std::vector<std::pair<int, int>> runs = {}) {
    if (runs.empty()) runs = {{0, mono_}};
    ed_insert_text(ed_, text.data(), static_cast<int>(text.size()));
    TextObject* r = lock();
    // The run block is resized before it is locked, since a locked movable block can't move to
    // grow. The handle stays the same, so run_block needs no update.
    EXPECT_TRUE(GlobalReAlloc(r->run_block, sizeof(TextRun) * (runs.size() + 1), GMEM_MOVEABLE));
    auto* t = static_cast<TextRun*>(GlobalLock(r->run_block));
    for (size_t i = 0; i < runs.size(); ++i)
      t[i] = TextRun{static_cast<int16_t>(runs[i].first), 0, static_cast<int16_t>(runs[i].second), 0};
    GlobalUnlock(r->run_block);
    r->run_count = static_cast<int16_t>(runs.size());
    // The runs are written straight into the block, past the editor's own calls, so the layout has
    // to be told that everything changed.
    r->first_changed = ED_LAYOUT_ALL;
    const int32_t bottom = edc_layout(r, nullptr, 0, 0);
    unlock();
    return bottom;
  }
  TextObject* lock() { return static_cast<TextObject*>(GlobalLock(ed_)); }
  void unlock() { GlobalUnlock(ed_); }
  std::vector<TextLine> lines() {
    TextObject* r = lock();
    ed_lock_tables(r);
    // Copies line_count + 1 entries, taking in the one after the last line: two lines give a
    // vector of three, and starts() is one longer than the line count too. The copy stays valid
    // once the tables are unlocked.
    std::vector<TextLine> out(r->lines, r->lines + r->line_count + 1);
    ed_unlock_tables(r);
    unlock();
    return out;
  }
  std::vector<int> starts() {
    std::vector<int> out;
    for (const TextLine& l : lines()) out.push_back(l.first);
    return out;
  }
  RECT caret(int pos, int justified = 0) {
    RECT rc{};
    TextObject* r = lock();
    edc_char_to_point(r, pos, &rc, justified);
    unlock();
    return rc;
  }
  int hit(int x, int y, int mode) {
    TextObject* r = lock();
    const int p = edc_hit_char(r, x, y, mode, nullptr);
    unlock();
    return p;
  }
  int ascent(int s) { return ts_style_ascent(s, 1, FONT_PLATFORM_WIN); }
  // Rounds an odd height up to the next even one: 15 gives 16, and 16 stays 16.
  static int pitch(int h) { return 2 * ((h + 1) / 2); }  // single spacing counts half lines
  int height(int s) {
    return ascent(s) + ts_style_descent(s, 1, FONT_PLATFORM_WIN) + ts_style_leading(s, 1, FONT_PLATFORM_WIN);
  }

  TextHandle ed_{};
  HDC probe_dc_{};
  int mono_ = 0;
  int w_ = 0;  // one character of the fixed face
};

}  // namespace layout_test
