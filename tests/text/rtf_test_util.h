// Shared helpers of the rich text tests: a text object's characters and the
// attributes in force at each position, and data handed to the importer in
// a movable block.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ed_style_fixture.h"
#include "text/edstycmd.h"
#include "text/rtfimport.h"
#include "text/rtfread.h"
#include "text/tsmatch.h"
#include "win/kernel.h"

namespace rtf_test {

// Equality compares every member, tab stops included, so attrs_at() strips the bits that tests
// don't compare before it fills this in.
struct Attrs {
  std::string face;
  int size = 0;
  uint32_t bits = 0;
  uint32_t color = 0;
  int alignment = 0, indent = 0, left = 0, right = 0;
  std::vector<int32_t> tabs;
  bool operator==(const Attrs&) const = default;
};

// Lets a failed comparison print both values readably; the colour comes out in decimal.
inline std::ostream& operator<<(std::ostream& o, const Attrs& a) {
  o << a.face << " " << a.size << " bits " << a.bits << " colour " << a.color << " align " << a.alignment
    << " fi " << a.indent << " li " << a.left << " ri " << a.right << " tabs";
  for (int32_t t : a.tabs) o << " " << t;
  return o;
}

// Finds the style in force at the position, then reads each attribute from the style table of the
// object's file.
inline Attrs attrs_at(TextHandle h, int position) {
  Attrs a;
  auto* r = static_cast<TextObject*>(win::GlobalLock(h));
  const int t = ed_style_in_force(r, position, false);
  // Copied out while the object is locked, because r must not be used after the unlock.
  const int file = r->file;
  win::GlobalUnlock(h);
  char face[64] = {};
  ts_style_font_name(t, file, face, sizeof face);
  a.face = face;
  a.size = ts_style_size(t, file);
  a.bits = ts_style_bits(t, file) & TS_STYLE_BITS;
  // Keeps the low 24 bits, so 0x02FF0000 and 0x00FF0000 compare as the same colour.
  a.color = ts_style_color(t, file) & 0xFFFFFF;
  a.alignment = ts_style_alignment(t, file);
  a.indent = ts_style_indent(t, file);
  a.left = ts_style_left_margin(t, file);
  a.right = ts_style_right_margin(t, file);
  int count = 0;
  // The tab block is only locked and copied here, not freed. Without tab stops the vector stays
  // empty.
  win::HGLOBAL tabs = ts_style_tabs(t, file, &count);
  if (tabs && count > 0) {
    const auto* p = static_cast<const int32_t*>(win::GlobalLock(tabs));
    a.tabs.assign(p, p + count);
    win::GlobalUnlock(tabs);
  }
  // Released last, since all the reads above still go through t.
  ts_release_style(t, file);
  return a;
}

// The buffer has one byte more than the text, so it is never empty, even for an empty object.
// Resizing to the count returned by the copy drops the spare byte.
inline std::string text_of(TextHandle h) {
  std::string s(static_cast<size_t>(ed_text_length(h)) + 1, '\0');
  s.resize(static_cast<size_t>(ed_copy_text_into(h, 0, ed_text_length(h), s.data())));
  return s;
}

// The block is exactly as long as the data, with no terminator added. The caller frees it. Empty
// data skips the lock and copy.
inline win::HGLOBAL block_of(const std::string& data) {
  win::HGLOBAL b = win::GlobalAlloc(win::GMEM_MOVEABLE, data.size());
  if (b && !data.empty()) {
    std::memcpy(win::GlobalLock(b), data.data(), data.size());
    win::GlobalUnlock(b);
  }
  return b;
}

// A text object over file 1 with the word table loaded.
class RtfTest : public style_test::TextObjectStyleTest {
 protected:
  void SetUp() override {
    TextObjectStyleTest::SetUp();
    ASSERT_EQ(rtf_load_words(), 1);
  }
  void TearDown() override {
    // Hooks a test installed are cleared here so they don't carry over into the next one.
    rtf_import_hooks() = {};
    rtf_free_words();
    TextObjectStyleTest::TearDown();
  }
  // Imports into the (emptied) text object; the mapped result.
  int import(const std::string& data, int flags = 0) {
    // Selects the whole text and replaces it with nothing, so repeated imports in one test don't
    // pile up.
    text("");
    select(0, 0);
    win::HGLOBAL b = block_of(data);
    const int result = rtf_import_block(ed_, b, 0, flags);
    // The block stays the fixture's own and is freed whatever the import returned.
    win::GlobalFree(b);
    return result;
  }
  Attrs at(int position) { return attrs_at(ed_, position); }
};

}  // namespace rtf_test
