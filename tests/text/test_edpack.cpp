// The stored text record: round trips in both versions and byte orders,
// the field order of the other byte order, partial and empty ranges, the
// clipboard form with its styles, pasting at a caret, damaged records, and
// the reference walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/charmap.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "layout_test_util.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "win/kernel.h"

namespace {

using namespace win;
using layout_test::LayoutTest;
using Bytes = std::vector<uint8_t>;

// Reads without a bounds check, so at + 1 must lie inside the record.
uint16_t be16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
uint32_t be32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(be16(b, at)) << 16 | be16(b, at + 2);
}

// Where a record's sections start, from its (native) header.
struct Offsets {
  // Byte positions from the record's start. Each section ends where the next begins, so the
  // difference of two neighbours is a section's size.
  size_t runs, lines, ranges, styles, text, end;
};
// The header takes 76 bytes and holds the section sizes at 26, 60, 64, 68 and 38. The text's size
// stands before three of the others in the header, though its section comes last. The sizes are
// believed as they are, so pass only a sound record in the native order. The end leaves out the
// byte that pads an odd record.
Offsets offsets(const Bytes& b) {
  Offsets o{};
  o.runs = 76;
  o.lines = o.runs + le_get32(&b[26]);
  o.ranges = o.lines + le_get32(&b[60]);
  o.styles = o.ranges + le_get32(&b[64]);
  o.text = o.styles + le_get32(&b[68]);
  o.end = o.text + le_get32(&b[38]);
  return o;
}

std::vector<int32_t> sides(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// What a text object holds, for comparing two of them.
struct Snapshot {
  // The layout's mark of the first changed character is not held here, so two texts that differ
  // only in that compare equal; first_changed() reads it.
  std::string text;
  std::vector<std::vector<int32_t>> runs, ranges, lines;
  std::vector<int32_t> display, layout;
  int line_spacing, draw_mode, background, border, smoothing, platform;
  // Compares every member, so a field added here joins all the comparisons, provided snap() fills
  // it.
  bool operator==(const Snapshot&) const = default;
};

class StoredTextTest : public LayoutTest {
 protected:
  // A scroll bar's sizes read the system's version once, into a block kept
  // for the program's life: read it before the tests count blocks.
  static void SetUpTestSuite() { ssb_min_height(); }
  void SetUp() override {
    LayoutTest::SetUp();
    // Bold "beta", a larger face over "delta", a link over "gamma".
    make(200);
    // 30 characters: "beta" is 6 to 10, the tab 10, "gamma" 11 to 16, the carriage return 16,
    // "delta" 17 to 22. Ends are exclusive, and the tests' numbers depend on these places.
    put(ed_, "Alpha beta\tgamma\rdelta epsilon");
    ed_set_selection(ed_, HDC(), 6, 10);
    ed_set_selection_style_bits(ed_, TS_BOLD, TS_BOLD);
    ed_set_selection(ed_, HDC(), 17, 22);
    ed_set_selection_font_size(ed_, "Courier New", 14);
    RangeEntry link{11, 16, 7, ED_RANGE_LINK, 0};
    ed_add_range(ed_, &link);
    ed_set_selection(ed_, HDC(), 0, 0);
    // Gives the fixture a line table, which the round trip and the damage tests expect to find in
    // the packed record.
    ed_layout(ed_, HDC(), nullptr, 0, 0, 0);
  }
  void TearDown() override {
    // Destroys whatever unpack() and blank() made. A test that gets an object straight from
    // ed_unpack_into has to add it to made_ itself.
    for (TextHandle h : made_) ed_destroy(h);
    LayoutTest::TearDown();
  }
  static void put(TextHandle h, const std::string& t) {
    ed_insert_text(h, t.data(), static_cast<int>(t.size()));
  }
  static Bytes pack(TextHandle h, int start, int end, int clipboard = 0) {
    uint32_t size = 0;
    // The record's length comes back in size and is used in place of the block's own, since
    // GlobalSize may round up. The block is the caller's to free.
    HGLOBAL block = ed_pack_range(h, start, end, clipboard, &size);
    EXPECT_TRUE(block);
    Bytes out(size);
    if (block) {
      std::memcpy(out.data(), GlobalLock(block), size);
      GlobalUnlock(block);
      GlobalFree(block);
    }
    return out;
  }
  TextHandle unpack(const Bytes& b, int file = 1) {
    TextHandle h = ed_unpack_ptr(b.data(), static_cast<uint32_t>(b.size()), file, HWND());
    // A refused record gives a null handle, which is returned but not kept, so tests of damaged
    // records can call this too.
    if (h) made_.push_back(h);
    return h;
  }
  // The text is inserted but not laid out; a test that needs its lines calls ed_layout afterwards.
  TextHandle blank(const std::string& t = "") {
    RECT d{0, 0, 200, ED_OPEN_HEIGHT}, l{0, 0, 200, 100};
    TextHandle h = ed_create(&d, &l, 1, HWND());
    made_.push_back(h);
    put(h, t);
    return h;
  }
  static Snapshot snap(TextHandle h) {
    Snapshot s{};
    auto* r = static_cast<TextObject*>(GlobalLock(h));
    ed_lock_tables(r);
    // Copied by length, so the text needs no closing zero and may contain one.
    s.text.assign(r->text, static_cast<size_t>(r->length));
    for (int i = 0; i < r->run_count; ++i)
      s.runs.push_back({r->runs[i].start, r->runs[i].shift, r->runs[i].style, r->runs[i].flags});
    for (int i = 0; i < r->range_count; ++i) {
      const RangeEntry& e = r->ranges[i];
      s.ranges.push_back({e.start, e.end, e.value, e.kind});
    }
    // Runs to line_count inclusive: the table has one more entry than there are lines, and that
    // last one marks the end of the text.
    for (int i = 0; i <= r->line_count; ++i)
      s.lines.push_back({r->lines[i].first, r->lines[i].top, r->lines[i].left, r->lines[i].baseline});
    s.display = sides(r->display);
    s.layout = sides(r->layout);
    s.line_spacing = r->line_spacing;
    s.draw_mode = r->draw_mode;
    s.background = r->background;
    s.border = r->border;
    s.smoothing = r->smoothing;
    s.platform = r->text_platform;
    ed_unlock_tables(r);
    GlobalUnlock(h);
    return s;
  }
  static int first_changed(TextHandle h) {
    auto* r = static_cast<TextObject*>(GlobalLock(h));
    const int f = r->first_changed;
    GlobalUnlock(h);
    return f;
  }
  static std::string text_of(TextHandle h) { return snap(h).text; }

  std::vector<TextHandle> made_;
};

TEST_F(StoredTextTest, WholeTextRoundTripsInBothVersionsAndByteOrders) {
  {
    auto* r = static_cast<TextObject*>(GlobalLock(ed_));
    // These four fields are set to chosen values so that the comparison shows that the record
    // carries them.
    r->draw_mode = 1;
    r->background = 0x123456;
    r->border = 3;
    r->smoothing = 1;
    GlobalUnlock(ed_);
  }
  const Snapshot want = snap(ed_);
  ASSERT_GT(want.lines.size(), 2u);
  ASSERT_GE(want.ranges.size(), 3u);
  // The end may lie past the text: 0x7FFF stands for all 30 characters here and in the tests
  // below.
  const Bytes packed = pack(ed_, 0, 0x7FFF);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"version 10", [](Bytes&) {}},
      {"through the other byte order",
       [](Bytes& b) {
         // A last argument of 0 turns a native record into the other order and 1 turns it back.
         // The header must be read in the order it is in, so the two are not interchangeable. A
         // failing ASSERT leaves only this lambda.
         ASSERT_EQ(ed_stored_convert_order(b.data(), static_cast<uint32_t>(b.size()), 0), ED_STORED_OK);
         ASSERT_EQ(ed_stored_convert_order(b.data(), static_cast<uint32_t>(b.size()), 1), ED_STORED_OK);
       }},
      // Bytes 72 and 73 mean nothing in version 9: it reads as platform 1.
      {"version 9",
       [](Bytes& b) {
         le_put32(&b[0], 9);
         b[72] = 2;
         b[73] = 0xFE;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = packed;
    c.change(b);
    TextHandle h = unpack(b);
    ASSERT_TRUE(h);
    // No place is marked as changed, so the next layout has no cause to rebuild the lines that
    // came with the record.
    EXPECT_EQ(first_changed(h), ED_LAYOUT_NONE) << "a whole text keeps its lines";
    EXPECT_TRUE(snap(h) == want);
  }
  // Unpacked, laid out from scratch and packed again: the same bytes.
  TextHandle h = unpack(packed);
  ed_layout(h, HDC(), nullptr, 0, 1, 0);
  // Compares bytes, not snapshots, so this also covers header fields and padding that a Snapshot
  // does not hold.
  EXPECT_EQ(pack(h, 0, 0x7FFF), packed);
}

TEST_F(StoredTextTest, AWholeTextTallerThanTheRecordsLineFieldsIsLaidOutAgain) {
  // 3,000 short lines reach past the 16-bit tops a record can hold.
  TextHandle tall = blank();
  std::string t;
  // At 3,000 lines, any line height of 11 or more passes 32,767; the check on the last top below
  // makes sure that this happens.
  for (int i = 0; i < 3000; ++i) t += "ab\r";
  put(tall, t);
  ed_layout(tall, HDC(), nullptr, 0, 0, 0);
  const Snapshot want = snap(tall);
  ASSERT_GT(want.lines.back()[1], INT16_MAX);
  TextHandle h = unpack(pack(tall, 0, 0x7FFF));
  ASSERT_TRUE(h);
  // Unlike the layout from scratch in the round trip, this one has 0 for its fifth argument, so it
  // relies on the unpacked text being marked as needing layout.
  ed_layout(h, HDC(), nullptr, 0, 0, 0);
  EXPECT_TRUE(snap(h).lines == want.lines);
}

TEST_F(StoredTextTest, ADamagedScrollStateIsKeptInsideWhatARecordHolds) {
  // A scrolling text's visible frame ends at the layout's bottom plus the
  // adjustment: a damaged record whose pair lies past 16 bits, or whose
  // frame ends above its top, is read into one that the next record
  // holds, and that record then reads back as it was written.
  TextHandle h = blank("ab");
  ASSERT_EQ(ed_make_scrolling(h, 40, nullptr), 1);
  const Bytes sound = pack(h, 0, 0x7FFF);
  struct Case {
    // 17217 + 29741 = 46958 passes INT16_MAX, and 50 - 2000 = -1950 lies above a layout that
    // starts at 0. Each number fits its own 16-bit field; only the sum is bad.
    int16_t bottom, adjustment;
  } cases[] = {{17217, 29741}, {50, -2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adjustment);
    Bytes damaged = sound;
    // The rectangle at byte 4 is stored as left, top, right, bottom, two bytes each, so its bottom
    // is at 4 + 6. The adjustment is at 50.
    le_put16(&damaged[4 + 6], static_cast<uint16_t>(c.bottom));
    le_put16(&damaged[50], static_cast<uint16_t>(c.adjustment));
    TextHandle first = unpack(damaged);
    ASSERT_TRUE(first);
    ed_layout(first, HDC(), nullptr, 0, 0, 0);
    RECT layout{};
    ed_get_layout_rect(first, &layout);
    const int32_t frame_bottom = layout.bottom + ed_get_scroll_adjustment(first);
    EXPECT_LE(frame_bottom, INT16_MAX);
    EXPECT_GE(frame_bottom, layout.top);
    // The first reading may change the damaged values, so the first new record is not compared
    // with the damaged one. From then on reading and packing must change nothing.
    const Bytes once = pack(first, 0, 0x7FFF);
    TextHandle second = unpack(once);
    ASSERT_TRUE(second);
    ed_layout(second, HDC(), nullptr, 0, 0, 0);
    EXPECT_EQ(pack(second, 0, 0x7FFF), once);
  }
}

TEST_F(StoredTextTest, ATextWithMoreLinesThanATableHoldsIsStoredWithoutLines) {
  // 6,000 empty lines: the layout gives up and keeps the table it had, one
  // that ends short of the text. Stored as it was, the record would be
  // refused as damaged when it is read back.
  TextHandle tall = blank("ab");
  // Laid out while still short, so that there is an old table for the failed layout below to leave
  // behind.
  ed_layout(tall, HDC(), nullptr, 0, 0, 0);
  put(tall, std::string(6000, '\r'));
  ed_layout(tall, HDC(), nullptr, 0, 0, 0);
  ASSERT_EQ(text_of(tall).size(), 6002u);
  const Bytes packed = pack(tall, 0, 0x7FFF);
  // Leaving the lines out must still give a sound record, since the same check decides whether a
  // record is accepted when it is read.
  EXPECT_EQ(ed_stored_check(packed.data(), static_cast<uint32_t>(packed.size())), ED_STORED_OK);
  const Offsets o = offsets(packed);
  EXPECT_EQ(o.ranges - o.lines, 0u) << "no line table";
  TextHandle h = unpack(packed);
  ASSERT_TRUE(h);
  EXPECT_EQ(text_of(h), text_of(tall));
}

TEST_F(StoredTextTest, TheOtherByteOrderHoldsEachFieldMostSignificantByteFirst) {
  const Bytes native = pack(ed_, 0, 0x7FFF);
  // Taken from the native record, because offsets() cannot read the sizes once the header has been
  // turned.
  const Offsets o = offsets(native);
  Bytes b = native;
  ASSERT_EQ(ed_stored_convert_order(b.data(), static_cast<uint32_t>(b.size()), 0), ED_STORED_OK);
  EXPECT_EQ(be32(b, 0), 10u);
  // Rectangles run top, left, bottom, right there.
  EXPECT_EQ(be16(b, 4), le_get16(&native[6]));
  // The native order is left, top, right, bottom, so top moves from byte 6 to 4 and left from 4 to
  // 6. Conversion swaps places as well as bytes.
  EXPECT_EQ(be16(b, 6), le_get16(&native[4]));
  EXPECT_EQ(be16(b, 12), le_get16(&native[14]));
  EXPECT_EQ(be32(b, 38), le_get32(&native[38]));
  EXPECT_EQ(be32(b, 26), le_get32(&native[26]));
  // Single bytes have no order, so this one and the range's kind further down stay as they were.
  EXPECT_EQ(b[72], native[72]);
  EXPECT_EQ(be16(b, o.runs), 8);
  // The run section opens with a two-byte element size; then one run of 8 bytes is skipped, and
  // the style lies 4 bytes into the next.
  EXPECT_EQ(be16(b, o.runs + 2 + 8 + 4), le_get16(&native[o.runs + 2 + 8 + 4])) << "second run's style";
  EXPECT_EQ(be16(b, o.lines + 8), le_get16(&native[o.lines + 8])) << "second line's first character";
  EXPECT_EQ(be32(b, o.ranges + 4), le_get32(&native[o.ranges + 4])) << "first range's value";
  EXPECT_EQ(b[o.ranges + 8], native[o.ranges + 8]);
  // The text is compared to the record's end, padding included: conversion does not touch
  // characters.
  EXPECT_TRUE(std::equal(native.begin() + static_cast<long>(o.text), native.end(),
                         b.begin() + static_cast<long>(o.text)));
}

TEST_F(StoredTextTest, ConversionLeavesWhatItCannotTrustAlone) {
  // A record with a style section: its header only.
  const Bytes clip = pack(ed_, 0, 0x7FFF, 1);
  ASSERT_GT(le_get32(&clip[68]), 0u);
  Bytes b = clip;
  // Leaving the sections unturned is still answered with ED_STORED_OK, so that result alone does
  // not mean that the whole record is in the other order.
  ASSERT_EQ(ed_stored_convert_order(b.data(), static_cast<uint32_t>(b.size()), 0), ED_STORED_OK);
  EXPECT_NE(Bytes(b.begin(), b.begin() + 76), Bytes(clip.begin(), clip.begin() + 76));
  EXPECT_EQ(Bytes(b.begin() + 76, b.end()), Bytes(clip.begin() + 76, clip.end()));
  // Sizes past the record's end: the header turns, the rest is left.
  Bytes bad = pack(ed_, 0, 0x7FFF);
  // Far more text than the record holds, but the header itself is complete, so its fields can
  // still be turned.
  le_put32(&bad[38], 0x7FFFFFF0);
  const Bytes before = bad;
  EXPECT_EQ(ed_stored_convert_order(bad.data(), static_cast<uint32_t>(bad.size()), 0), ED_STORED_DAMAGED);
  EXPECT_EQ(Bytes(bad.begin() + 76, bad.end()), Bytes(before.begin() + 76, before.end()));
  EXPECT_EQ(be32(bad, 38), 0x7FFFFFF0u);
  // 40 bytes are fewer than the header's 76, so there is not even a whole header to convert.
  EXPECT_EQ(ed_stored_convert_order(bad.data(), 40, 1), ED_STORED_DAMAGED);
}

TEST_F(StoredTextTest, PartOfTheTextKeepsItsStylesRelativeAndNoLines) {
  const Bytes b = pack(ed_, 8, 20);  // "ta\tgamma\rdel"
  const Offsets o = offsets(b);
  EXPECT_EQ(o.lines, o.ranges) << "no line section";
  EXPECT_EQ(std::string(b.begin() + static_cast<long>(o.text), b.begin() + static_cast<long>(o.end)),
            "ta\tgamma\rdel");
  // Skips the element size. Packing starts inside the bold run, whose start is rebased from before
  // character 8 to 0.
  EXPECT_EQ(le_get16s(&b[o.runs + 2]), 0) << "the first run starts at the first packed character";
  TextHandle h = unpack(b);
  ASSERT_TRUE(h);
  const Snapshot s = snap(h);
  EXPECT_EQ(s.text, "ta\tgamma\rdel");
  // Bold over 0..2, the link over 3..8, the face over 9..12.
  std::vector<std::vector<int32_t>> want;
  for (const auto& e : snap(ed_).ranges) {
    // Each range is cut to 8..20 and moved back by 8: bold 6..10 becomes 0..2, and 17..22 becomes
    // 9..12. A range that lies wholly outside gives end <= start and is dropped.
    const int start = std::max(e[0], 8), end = std::min(e[1], 20);
    if (end > start) want.push_back({start - 8, end - 8, e[2], e[3]});
  }
  EXPECT_EQ(s.ranges, want);
  // Style numbers can be compared directly because both objects belong to file 1; character 1 of
  // the part was character 9.
  EXPECT_TRUE(ed_style_at(h, 1) == ed_style_at(ed_, 9));
  EXPECT_TRUE(ed_style_at(h, 10) == ed_style_at(ed_, 18));
}

TEST_F(StoredTextTest, AnEmptySelectionCarriesTheStylesAroundIt) {
  // Inside the bold word: one run, no lines, the bold range as {0, 0}.
  const Bytes b = pack(ed_, 8, 8);
  const Offsets o = offsets(b);
  // Two bytes of element size and a single 8-byte run; a run is stored even though there are no
  // characters for it.
  EXPECT_EQ(le_get32(&b[26]), 2u + 8u);
  EXPECT_EQ(le_get32(&b[60]), 0u);
  EXPECT_EQ(le_get32(&b[38]), 0u);
  // A range entry takes 10 bytes, so this is exactly one range.
  ASSERT_EQ(le_get32(&b[64]), 10u);
  EXPECT_EQ(le_get16s(&b[o.ranges]), 0);
  EXPECT_EQ(le_get16s(&b[o.ranges + 2]), 0);
  const int bold = le_get32s(&b[o.ranges + 4]);
  EXPECT_TRUE(ts_style_bits(bold, 1) & TS_BOLD);
  // Unpacked at another object's caret it becomes that object's pending style.
  TextHandle h = blank("plain");
  ed_set_selection(h, HDC(), 5, 5);
  ASSERT_EQ(ed_unpack_into(b.data(), static_cast<uint32_t>(b.size()), &h, 1), 1);
  auto* r = static_cast<TextObject*>(GlobalLock(h));
  // There are no characters to insert, so the record's style waits here for the next one typed.
  EXPECT_TRUE(r->pending_valid);
  EXPECT_TRUE(set16_contains(r->pending_styles, static_cast<int16_t>(bold)));
  GlobalUnlock(h);
  ed_type_char(h, HDC(), 'X');
  ed_layout(h, HDC(), nullptr, 0, 0, 0);
  // The typed X is at 5 and takes the pending bold; character 2 shows that the text already there
  // was not restyled.
  EXPECT_TRUE(ts_style_bits(ed_style_at(h, 5), 1) & TS_BOLD);
  EXPECT_FALSE(ts_style_bits(ed_style_at(h, 2), 1) & TS_BOLD);
}

TEST_F(StoredTextTest, AnEmptyTextStoresItsPendingStyleAsARunAndRanges) {
  TextHandle h = blank();
  ed_set_selection(h, HDC(), 0, 0);
  ed_set_selection_style_bits(h, TS_ITALIC, TS_ITALIC);
  // The style was set on an empty selection in an empty text, so the only place it can come from
  // is the object's pending styles.
  const Bytes b = pack(h, 0, 0);
  const Offsets o = offsets(b);
  ASSERT_EQ(le_get32(&b[26]), 2u + 8u);
  // The first run follows the two-byte element size, and its style is 4 bytes in.
  const int run_style = le_get16s(&b[o.runs + 2 + 4]);
  EXPECT_TRUE(ts_style_bits(run_style, 1) & TS_ITALIC) << "the merged style of the run";
  ASSERT_GE(le_get32(&b[64]), 10u);
  // Steps through the range section entry by entry, 10 bytes each: start, end, value, then the
  // kind at 8. All are empty ranges at 0, since there is no text to cover.
  for (size_t at = o.ranges; at < o.styles; at += 10) {
    EXPECT_EQ(le_get16s(&b[at]), 0);
    EXPECT_EQ(le_get16s(&b[at + 2]), 0);
    EXPECT_EQ(b[at + 8], ED_RANGE_STYLE);
  }
}

TEST_F(StoredTextTest, TheClipboardFormBringsItsStylesIntoAnotherFileAndLeavesLinksOut) {
  // The styles that the record brings need a table to go into, so file 2's is opened before
  // anything is unpacked there.
  ASSERT_EQ(ts_open_table(2), 0);
  const Bytes b = pack(ed_, 0, 0x7FFF, 1);
  EXPECT_GT(le_get32(&b[68]), 0u);
  // A null handle asks ed_unpack_into for a new object; a handle that is set, as in the pasting
  // test, is inserted into at its caret.
  TextHandle h{};
  ASSERT_EQ(ed_unpack_into(b.data(), static_cast<uint32_t>(b.size()), &h, 2), 1);
  made_.push_back(h);
  EXPECT_EQ(text_of(h), text_of(ed_));
  for (const auto& e : snap(h).ranges) EXPECT_NE(e[3], ED_RANGE_LINK);
  // One place in each kind of text: plain at 0, bold at 7, the larger face at 19.
  for (int pos : {0, 7, 19}) {
    SCOPED_TRACE(pos);
    // Style numbers mean something only within their own file, so the two are compared by what
    // they describe. TS_FULL_DEFAULT is masked out of the differences.
    EXPECT_EQ(ts_compare_styles(ed_style_at(ed_, pos), 1, ed_style_at(h, pos), 2) & ~TS_FULL_DEFAULT, 0u);
  }
  ts_close_table(2);
}

TEST_F(StoredTextTest, PastingInsertsAtTheCaretAndSplitsTheStylesThere) {
  TextHandle into = blank("XXXXXX");
  ed_set_selection(into, HDC(), 0, 6);
  ed_set_selection_style_bits(into, TS_UNDERLINE, TS_UNDERLINE);
  ed_set_selection(into, HDC(), 3, 3);
  const Bytes b = pack(ed_, 6, 10);  // bold "beta"
  ASSERT_EQ(ed_unpack_into(b.data(), static_cast<uint32_t>(b.size()), &into, 1), 1);
  EXPECT_EQ(text_of(into), "XXXbetaXXX");
  int s = 0, e = 0;
  ed_get_selection(into, &s, &e);
  // The caret moves from 3 past the four pasted characters to 7, with nothing left selected.
  EXPECT_EQ(s, 7);
  EXPECT_EQ(e, 7);
  ed_layout(into, HDC(), nullptr, 0, 0, 0);
  for (int pos = 0; pos < 10; ++pos) {
    SCOPED_TRACE(pos);
    const uint32_t bits = ts_style_bits(ed_style_at(into, pos), 1);
    // Characters 3 to 6 are the pasted ones. They bring bold and must not pick up the underline
    // around them, which has to go on from 7.
    const bool pasted = pos >= 3 && pos < 7;
    EXPECT_EQ((bits & TS_UNDERLINE) != 0, !pasted);
    EXPECT_EQ((bits & TS_BOLD) != 0, pasted);
  }
}

TEST_F(StoredTextTest, DamagedRecordsUnpackNothing) {
  const Bytes good = pack(ed_, 0, 0x7FFF);
  const Offsets o = offsets(good);
  // The second run and the second line entry: the first of each must start at 0, so the damage to
  // order and length is done further on.
  const size_t run1 = o.runs + 2 + 8, line1 = o.lines + 8;
  // Line entries are 8 bytes, so this is the last one, which must hold the text's length.
  const size_t last_line = o.ranges - 8;
  const int16_t length = static_cast<int16_t>(o.end - o.text);
  struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
  } damages[] = {
      {"shorter than its header", [](Bytes& b) { b.resize(75); }},
      {"version 8", [](Bytes& b) { le_put32(&b[0], 8); }},
      {"version 11", [](Bytes& b) { le_put32(&b[0], 11); }},
      {"text past the end", [](Bytes& b) { le_put32(&b[38], le_get32(&b[38]) + 3); }},
      {"sizes wrapping around", [](Bytes& b) { le_put32(&b[64], 0xFFFFFFF0u); }},
      {"styles past the end", [](Bytes& b) { le_put32(&b[68], static_cast<uint32_t>(b.size())); }},
      {"run element size 7", [&](Bytes& b) { le_put16(&b[o.runs], 7); }},
      {"run section not 2 + 8n", [&](Bytes& b) { le_put32(&b[26], le_get32(&b[26]) - 3); }},
      {"first run not at 0", [&](Bytes& b) { le_put16(&b[o.runs + 2], 1); }},
      {"runs descending",
       [&](Bytes& b) { le_put16(&b[run1 + 8], static_cast<uint16_t>(le_get16(&b[run1]) - 1)); }},
      {"run past the length", [&](Bytes& b) { le_put16(&b[run1], static_cast<uint16_t>(length + 1)); }},
      {"negative run start", [&](Bytes& b) { le_put16(&b[run1], 0xFFF0); }},
      {"line section not 8n", [&](Bytes& b) { le_put32(&b[60], le_get32(&b[60]) - 2); }},
      {"line past the length", [&](Bytes& b) { le_put16(&b[line1], static_cast<uint16_t>(length + 5)); }},
      {"lines descending", [&](Bytes& b) { le_put16(&b[line1 + 8], 0); }},
      {"end entry short of the length",
       [&](Bytes& b) { le_put16(&b[last_line], static_cast<uint16_t>(length - 1)); }},
      {"range end past the length",
       [&](Bytes& b) { le_put16(&b[o.ranges + 2], static_cast<uint16_t>(length + 1)); }},
      {"range start after its end",
       [&](Bytes& b) { le_put16(&b[o.ranges], static_cast<uint16_t>(le_get16(&b[o.ranges + 2]) + 1)); }},
      {"negative range start", [&](Bytes& b) { le_put16(&b[o.ranges], 0x8000); }},
      // More entries than the text has places: counts that would pass the
      // tables' 16-bit counts in long records.
      {"more runs than characters",
       [&](Bytes& b) {
         // 32 zeroed runs for 30 characters. They all start at 0, so the first run is still at 0
         // and none descends; only the count is wrong.
         b.insert(b.begin() + static_cast<long>(o.runs) + 2, static_cast<size_t>(length + 2) * 8, 0);
         // The header's size grows by the same amount, so that the sections still line up and the
         // record is not refused for its sizes instead.
         le_put32(&b[26], le_get32(&b[26]) + static_cast<uint32_t>(length + 2) * 8);
       }},
      {"more lines than characters",
       [&](Bytes& b) {
         // Copied out first, because inserting into the vector would invalidate iterators into it.
         const Bytes end_entry(b.begin() + static_cast<long>(last_line),
                               b.begin() + static_cast<long>(o.ranges));
         for (int i = 0; i < length + 2; ++i)
           b.insert(b.begin() + static_cast<long>(o.ranges), end_entry.begin(), end_entry.end());
         // The repeated entries all hold the text's length, so the order and the last entry stay
         // right and the count is the only damage.
         le_put32(&b[60], le_get32(&b[60]) + static_cast<uint32_t>(length + 2) * 8);
       }},
  };
  ASSERT_GE(o.ranges - o.lines, 24u) << "the fixture has three lines or more";
  // The edit for descending runs writes to a third run; with fewer it would hit another section
  // and test something else.
  ASSERT_GE(le_get32(&good[26]), 2u + 3 * 8u) << "and three runs or more";
  TextHandle into = blank("kept");
  ed_set_selection(into, HDC(), 2, 2);
  const Snapshot before = snap(into);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes b = good;
    d.apply(b);
    const auto size = static_cast<uint32_t>(b.size());
    EXPECT_EQ(ed_stored_check(b.data(), size), ED_STORED_DAMAGED);
    EXPECT_FALSE(unpack(b));
    EXPECT_EQ(ed_unpack_into(b.data(), size, &into, 1), 0);
    // The target is compared after each refusal: a record must be checked in full before the
    // object is touched, or half a paste would remain.
    EXPECT_TRUE(snap(into) == before);
    // Starts at -1 so that the 0 expected below has to be written by the refusing call.
    int n = -1;
    EXPECT_EQ(ed_stored_text(b.data(), size, &n), nullptr);
    EXPECT_EQ(n, 0);
  }
  // Sound, but the paste would pass the longest text.
  auto* r = static_cast<TextObject*>(GlobalLock(into));
  GlobalUnlock(into);
  const std::string big(static_cast<size_t>(ED_MAX_TEXT - r->length - 2), 'x');
  put(into, big);
  const Snapshot full = snap(into);
  // "kept" has 4 characters and big has ED_MAX_TEXT - 6, which leaves room for 2, while the record
  // holds 30. The paste is refused whole, not cut to fit.
  EXPECT_EQ(ed_unpack_into(good.data(), static_cast<uint32_t>(good.size()), &into, 1), 0);
  EXPECT_TRUE(snap(into) == full);
}

TEST_F(StoredTextTest, TheTextIsReadInPlaceAndAnOddRecordEndsInAZeroByte) {
  for (int end : {5, 6}) {
    SCOPED_TRACE(end);
    Bytes b = pack(ed_, 0, end);
    const Offsets o = offsets(b);
    // The sections before the text have even sizes, so the text decides: 5 characters need a
    // padding byte and 6 do not. The header's text size does not count that byte.
    EXPECT_EQ(b.size(), o.end + o.end % 2);
    if (o.end % 2) {
      EXPECT_EQ(b.back(), 0);
    }
    int n = 0;
    // The pointer leads into b itself, so it is good only while b lives. The length comes in n, as
    // an even record has no closing zero.
    const char* t = ed_stored_text(b.data(), static_cast<uint32_t>(b.size()), &n);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::string(t, static_cast<size_t>(n)),
              std::string("Alpha beta").substr(0, static_cast<size_t>(end)));
  }
}

TEST_F(StoredTextTest, TheReferenceWalkVisitsAndRewritesStylesAndLinks) {
  Bytes b = pack(ed_, 0, 0x7FFF);
  const int bold = ed_style_at(ed_, 7);
  const int other = ts_new_style(TS_KIND_DEFINED, 1);
  struct Seen {
    int styles = 0, links = 0, bold = 0, to = 0;
    int32_t link_target = 0;
    // How many visits to allow. The first walk never gets near 1,000; the second allows just one.
    int stop_after = 1000;
  } seen;
  seen.bold = bold;
  seen.to = other;
  auto visit = [](RefRecord* k, void* user) {
    auto* s = static_cast<Seen*>(user);
    if (k->kind == REF_STYLE) {
      ++s->styles;
      // Writing to the key is how a visitor changes a reference; the walk stores it back in the
      // record and reports it through changed.
      if (k->sub == s->bold) k->sub = static_cast<int16_t>(s->to);
    } else if (k->kind == REF_ICON) {
      ++s->links;
      s->link_target = k->target;
    }
    // Answers 1 to go on and 0 to stop. With stop_after at 1 the first visit already gives 0.
    return --s->stop_after > 0 ? 1 : 0;
  };
  int changed = 0;
  EXPECT_EQ(ed_stored_walk_refs(b.data(), static_cast<uint32_t>(b.size()), 1, visit, &seen, &changed), 1);
  const Offsets o = offsets(b);
  // Takes off the two-byte element size, then divides by the 8 bytes of a run.
  const int runs = static_cast<int>((o.lines - o.runs - 2) / 8);
  int style_ranges = 0;
  for (const auto& e : snap(ed_).ranges) style_ranges += e[3] == ED_RANGE_STYLE;
  // Each run and each style range is visited separately, even where both name the same style.
  EXPECT_EQ(seen.styles, runs + style_ranges);
  EXPECT_EQ(seen.links, 1);
  // The record stores only the number 7; the walk joins it with the file given, 1, into a full id.
  EXPECT_EQ(seen.link_target, static_cast<int32_t>(nd_make_id(1, 7)));
  EXPECT_EQ(changed, 1);
  TextHandle h = unpack(b);
  ASSERT_TRUE(h);
  // Character 7 was bold. It now reads as the new style, so the changed record is still sound and
  // both its runs and ranges were rewritten.
  EXPECT_EQ(ed_style_at(h, 7), other);
  // A visitor that stops ends the walk with 0.
  Seen once;
  once.stop_after = 1;
  changed = 0;
  EXPECT_EQ(ed_stored_walk_refs(b.data(), static_cast<uint32_t>(b.size()), 1, visit, &once, &changed), 0);
  EXPECT_EQ(once.styles + once.links, 1);
}

// Only the style ranges are listed, in the order stored, not the runs'
// styles; a record cut short lists none.
TEST_F(StoredTextTest, TheRangeStylesAreTheStyleRangesValues) {
  const Bytes b = pack(ed_, 0, 0x7FFF);
  std::vector<int16_t> want;
  for (const auto& e : snap(ed_).ranges)
    if (e[3] == ED_RANGE_STYLE && e[2] != 0) want.push_back(static_cast<int16_t>(e[2]));
  ASSERT_FALSE(want.empty());
  // The 99 must be gone afterwards, which shows that the call replaces the list instead of adding
  // to it.
  std::vector<int16_t> got = {99};
  ASSERT_EQ(ed_stored_range_styles(b.data(), static_cast<uint32_t>(b.size()), &got), 1);
  EXPECT_EQ(got, want);
  EXPECT_EQ(ed_stored_range_styles(b.data(), static_cast<uint32_t>(b.size() / 2), &got), 0);
}

TEST_F(StoredTextTest, TheReferenceWalkOfAnIconReachesItsEntryFieldRecord) {
  ASSERT_EQ(create(2, "b.q5"), 0);
  // The walk's hooks are the test's own: later tests walk without them.
  struct KeepHooks {
    RefHooks saved = ref_hooks();
    // A destructor, so that the hooks go back even when a failing ASSERT leaves the test early.
    ~KeepHooks() { ref_hooks() = saved; }
  } keep;
  // Lets the general walk find the text record inside an icon's entry field.
  ed_stored_install_hooks();
  const IconId icon = nd_create_icon(2, ND_INTERACTION, "I", 0);
  const Bytes b = pack(ed_, 0, 0x7FFF);
  HGLOBAL block = mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
  ASSERT_EQ(nd_put_hand(icon, 17, block, static_cast<uint16_t>(b.size())), 0);
  // Frees the test's own block as soon as the field is stored, so what is read back later cannot
  // be this one.
  mem_free(block);
  nd_set_attr(icon, 2, 1);  // marked as holding references
  struct Seen {
    int styles = 0, links = 0;
  } seen;
  EXPECT_EQ(ref_walk_icon_refs(
                icon,
                [](RefRecord* k, void* u) {
                  auto* s = static_cast<Seen*>(u);
                  if (k->kind == REF_STYLE) ++s->styles;
                  if (k->kind == REF_ICON) {
                    ++s->links;
                    // Turns the link's number from 7 into 9 through the key, so that the check
                    // below can tell a stored change from an untouched record.
                    ref_key_set_slot(k, 9);
                  }
                  return 1;
                },
                &seen),
            0);
  // A finished walk answers 0 here, while ed_stored_walk_refs answers 1 for the same outcome.
  EXPECT_GT(seen.styles, 0);
  EXPECT_EQ(seen.links, 1);
  // The rewritten link is kept in the icon.
  HGLOBAL kept = nd_get_hand(icon, 17);
  ASSERT_TRUE(kept);
  TextHandle h = ed_unpack_ptr(mem_lock(kept), mem_get_size(kept), 1, HWND());
  mem_unlock(kept);
  // The handle from nd_get_hand is released here once the text has been unpacked from it.
  mem_free(kept);
  ASSERT_TRUE(h);
  made_.push_back(h);
  int links = 0;
  for (const auto& e : snap(h).ranges)
    if (e[3] == ED_RANGE_LINK) {
      ++links;
      EXPECT_EQ(e[2], 9);
    }
  EXPECT_EQ(links, 1);
}

TEST_F(StoredTextTest, TheOtherPlatformsCharactersAreMappedWhereTheRecordSaysSo) {
  // Remembers whether the map was there before, so that the test shuts it down only if it created
  // it.
  const bool made = g_charmap == nullptr;
  ASSERT_EQ(charmap_init(), 0);
  uint8_t* mac_to_win = cmap_table(g_charmap, CMAP_MAC, CMAP_WIN);
  // One pair is enough: 0x8E must turn into 0xE9. The table is shared, so the entry is put back at
  // the end.
  mac_to_win[0x8E] = 0xE9;
  // The font of the text is one whose characters are mapped.
  TextHandle source = blank("caf\x8E");
  ed_layout(source, HDC(), nullptr, 0, 0, 0);
  const int font = ts_style_font_name_number(ed_style_at(source, 0), 1);
  const uint16_t flags = tfn_entry_flags(font);
  // Mapping depends on the font as well as on the record. The old flags are kept, since the entry
  // is used beyond this text.
  tfn_set_flags(font, flags | TFN_TRANSLATE);
  const Bytes packed = pack(source, 0, 4);
  // The text holds 0x8E, which is outside ASCII, so packing must leave the flag clear.
  ASSERT_EQ(packed[73] & ED_STORED_ASCII, 0);
  struct Case {
    int platform;
    uint8_t flags;
    const char* want;
  } cases[] = {
      {2, 0, "caf\xE9"},
      {2, ED_STORED_ASCII, "caf\x8E"},  // the record says it holds no such byte
      {1, 0, "caf\x8E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform * 10 + c.flags);
    Bytes b = packed;
    // Bytes 72 and 73 are the only difference between the cases. The text changes only for
    // platform 2 with the flag clear; platform 1 is this one, so its bytes stay.
    b[72] = static_cast<uint8_t>(c.platform);
    b[73] = c.flags;
    TextHandle h = unpack(b);
    ASSERT_TRUE(h);
    EXPECT_EQ(text_of(h), c.want);
  }
  tfn_set_flags(font, flags);
  mac_to_win[0x8E] = 0x8E;
  if (made) charmap_shutdown();
}

}  // namespace
