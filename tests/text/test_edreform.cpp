// Reformatting the stored text of displays: text items laid out again with
// the style as it is now, as tall as the text, bitmap records shared,
// the display open for editing skipped, Cancel answered with Stop or
// Continue, a picture that cannot be copied kept, and the new picture
// drawing the fresh layout's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../display/dib_test_util.h"
#include "../display/pig_test_util.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "layout_test_util.h"
#include "shell/therm_w.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edreform.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/scroll.h"
#include "toolbox/pending.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;
using pig_test::Bytes;
using pig_test::Seen;

// A text item as the picture holds it: its rectangle, and its record's line
// table and layout bottom.
struct StoredItem {
  // The height is held twice, here in the picture item and in layout_bottom from the text record.
  // The tests check both, since a reformat has to change them together.
  RECT rect{};
  std::vector<TextLine> lines;
  int32_t layout_bottom = 0;
  bool scrolling = false;
};

// The usual path of a test: packed() lays a text out and packs it, display() records it into an
// icon's picture, and grow_the_face() makes the stored lines stale. After the reformat,
// picture_of(), items() and only() fetch the item again, and stored() is compared with fresh().
class ReformatTest : public layout_test::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    ASSERT_EQ(create(1, "reform.q5p"), 0);
    // The new piece brings a style table of its own: the face is made again.
    mono_ = style(10);
    // Widths in the tests are multiples of this one character in the mono style, so 12 * w_ is a
    // line of about twelve characters. It is measured once, before the face grows, and stays the
    // old width afterwards.
    w_ = ts_text_width(probe_dc_, mono_, 1, "M", 1);
    ASSERT_GT(w_, 0);
    // The scroll bars' look is made on first use and kept.
    const size_t blocks = test::live_block_count();
    packed("warm", 10 * w_, 30);
    make(10 * w_);
    // Whatever the warm-up left allocated is added to the inherited count, so that blocks kept for
    // good are already accounted for when a test begins.
    live_blocks += test::live_block_count() - blocks;
    test::set_tick(100000);
    ASSERT_EQ(therm_register(str_instance()), 1);
    therm_history() = ThermHistory{};
    main_ = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, HWND(),
                            HMENU(), HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    // Message boxes are answered from the list given to answer_message_boxes() and remembered, so
    // no test waits for a user.
    test::set_message_box_dialogs(false);
    test::clear_message_boxes();
  }
  void TearDown() override {
    // The hooks are global and would carry over into the next test. The Cancel test leaves
    // before_icon set and relies on this line to clear it.
    ed_reformat_hooks() = {};
    tb_editor_hooks() = {};
    // Reached with the dialog still open only when a test ended early, for instance at a failed
    // ASSERT.
    if (therm_dialog()) therm_close();
    // The registration goes before the window does, so the program is never left with the handle
    // of a destroyed window.
    wnd_set_main_window(HWND());
    DestroyWindow(main_);
    test::use_real_clock();
    LayoutTest::TearDown();
  }

  // The packed record of a text laid out `width` wide in the mono style;
  // with `visible` a scrolling text that shows that height.
  Bytes packed(const std::string& text, int width, int visible = 0) {
    make(width);
    const int32_t bottom = set(text);
    // A style range of its own: the text keeps the style when unpacked.
    ed_set_selection(ed_, HDC(), 0, ed_text_length(ed_));
    ed_set_selection_style(ed_, mono_);
    ed_set_selection(ed_, HDC(), 0, 0);
    // Laid out once more after the style change, so that the line table being packed belongs to
    // the style the text now has.
    ed_layout(ed_, HDC(), nullptr, 0, 1, 0);
    RECT layout{};
    ed_get_layout_rect(ed_, &layout);
    // The rectangle ends where the text ends. frame_of() reads this same rectangle back as the
    // item's box, so the height given here is the one the picture starts with.
    layout.bottom = bottom;
    ed_set_layout_rect(ed_, &layout);
    // Zero stands for a plain text. Any other height turns scrolling on and needs another layout,
    // because the text is then arranged inside its scrolling frame.
    if (visible) {
      ed_set_scrolling(ed_, 1);
      ed_make_scrolling(ed_, visible, nullptr);
      ed_layout(ed_, HDC(), nullptr, 0, 1, 0);
    }
    uint32_t size = 0;
    // The end lies far beyond any text used here, so the whole text is packed. Only the reported
    // size is copied out, and the block is the caller's to free.
    HGLOBAL h = ed_pack_range(ed_, 0, 0x7FFF, 0, &size);
    EXPECT_TRUE(h);
    Bytes b(size);
    std::memcpy(b.data(), mem_lock(h), size);
    mem_unlock(h);
    mem_free(h);
    return b;
  }
  // The rectangle a text item is recorded with: the record's layout.
  static RECT frame_of(const Bytes& record) {
    // Read straight from the packed bytes, without building a text object.
    StoredTextFrame f{};
    EXPECT_TRUE(ed_stored_frame(record.data(), static_cast<uint32_t>(record.size()), &f));
    return f.layout;
  }
  // A display icon whose picture holds the texts and, with `bitmap`, a
  // bitmap big enough to be kept in a record of its own.
  IconId display(const std::vector<Bytes>& texts, bool bitmap = false) {
    const IconId icon = nd_create_icon(1, ND_DISPLAY, "page", 0);
    nd_link_at(icon, nd_make_id(1, 1), ND_LIST_MAIN, 10000);
    pig_test::Recorder r(1);
    for (const Bytes& t : texts) {
      // Each text keeps its own layout rectangle and none is moved aside, so two texts in one
      // picture may overlap. That does no harm, because the pictures with several texts are
      // compared item by item and not drawn.
      const RECT box = frame_of(t);
      EXPECT_EQ(pig_record_text(&r.c, &box, t.data(), static_cast<uint32_t>(t.size())), 0);
    }
    if (bitmap) {
      std::vector<std::vector<COLORREF>> rows(84, std::vector<COLORREF>(16, 0xFFFFFF));
      // One pixel of another colour keeps the bitmap from being uniform.
      rows[40][8] = 0x123456;
      HGLOBAL bm = display_test::rgb_block(rows);
      // Source and destination are both 16 by 84, so the bitmap is recorded without scaling: 216 -
      // 200 = 16 and 94 - 10 = 84.
      RECT src{0, 0, 16, 84}, dst{200, 10, 216, 94};
      EXPECT_EQ(pig_record_bitmap(&r.c, bm, HGLOBAL(), &src, &dst), 0);
      mem_free(bm);
    }
    store(icon, r.close());
    return icon;
  }
  // Makes the block the icon's graphics record. It returns void because the ASSERT macros return
  // from the function they stand in. The block is passed on to rm_put_record() and is not freed
  // here.
  static void store(IconId icon, HGLOBAL picture) {
    const RecordId id = nd_new_graphics_record(icon);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, static_cast<uint32_t>(mem_get_size(picture))), 0);
    rm_release_record(id, 0);
  }
  // Gives a copy, so the record can be released at once and the bytes compared after a reformat
  // has replaced the picture. A record that cannot be read gives empty bytes.
  static Bytes picture_of(IconId icon) {
    const RecordId id = nd_graphics_record(icon);
    HGLOBAL h = rm_get_record(id);
    Bytes b = h ? pig_test::bytes_of(h) : Bytes{};
    rm_release_record(id, 0);
    return b;
  }
  // Splits a picture into its items in recorded order. The expectation inside also makes every
  // caller check that the picture reads through to its end.
  static std::vector<Seen> items(const Bytes& picture) {
    std::vector<Seen> seen;
    HGLOBAL h = pig_test::block_of(picture);
    EXPECT_EQ(pig_test::trace(h, &seen, 1), 0);
    mem_free(h);
    return seen;
  }
  static std::vector<TextLine> lines_of(TextHandle t) {
    auto* r = static_cast<TextObject*>(GlobalLock(t));
    ed_lock_tables(r);
    // One entry more than there are lines is taken, so the entry that closes the table is compared
    // too. The copy has to be made while the tables are locked.
    std::vector<TextLine> out(r->lines, r->lines + r->line_count + 1);
    ed_unlock_tables(r);
    GlobalUnlock(t);
    return out;
  }
  static StoredItem stored(const Seen& s) {
    StoredItem out;
    // The rectangle starts six bytes into the item, and the packed text record follows after
    // PIG_TEXT_HEAD bytes. No layout is asked for here, so the lines returned are those that were
    // stored.
    out.rect = pig_get_rect(s.item.data() + 6);
    TextHandle t = ed_unpack_ptr(s.item.data() + PIG_TEXT_HEAD,
                                 static_cast<uint32_t>(s.item.size() - PIG_TEXT_HEAD), 1, HWND());
    EXPECT_TRUE(t);
    if (!t) return out;
    out.lines = lines_of(t);
    RECT layout{};
    ed_get_layout_rect(t, &layout);
    out.layout_bottom = layout.bottom;
    out.scrolling = ed_is_scrolling(t) != 0;
    ed_destroy(t);
    return out;
  }
  // The same record laid out from scratch now: its lines and bottom.
  static std::pair<std::vector<TextLine>, int32_t> fresh(const Seen& s) {
    TextHandle t = ed_unpack_ptr(s.item.data() + PIG_TEXT_HEAD,
                                 static_cast<uint32_t>(s.item.size() - PIG_TEXT_HEAD), 1, HWND());
    EXPECT_TRUE(t);
    if (!t) return {};
    // Both calls come before ed_layout(). If the stored layout still counted as valid, it could be
    // handed back unchanged and the comparison with stored() would prove nothing.
    ed_mark_styles_changed(t);
    ed_invalidate_layout(t);
    const int32_t bottom = ed_layout(t, HDC(), nullptr, 0, 1, 0);
    auto out = std::make_pair(lines_of(t), bottom);
    ed_destroy(t);
    return out;
  }
  static bool same_lines(const std::vector<TextLine>& a, const std::vector<TextLine>& b) {
    // Tables of different length differ at once, which also keeps the loop from reading past the
    // end of b.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].first != b[i].first || a[i].top != b[i].top || a[i].left != b[i].left ||
          a[i].baseline != b[i].baseline)
        return false;
    return true;
  }
  // Keeps the order of the items, so the text at index i before a reformat can be compared with
  // the text at index i after it.
  static std::vector<Seen> only(const std::vector<Seen>& all, uint16_t op) {
    std::vector<Seen> out;
    for (const Seen& s : all)
      if (s.opcode == op) out.push_back(s);
    return out;
  }
  // The face grows: every stored line table is now stale.
  void grow_the_face() {
    // The mono style goes from 10 to 20. A text 12 * w_ wide then holds roughly half as many
    // characters on a line, so it wraps into more and taller lines.
    for (int s : {1, 2, mono_}) ts_set_size(s, 1, 20);
  }

  // The caller owns the set and ends it with set_free().
  KeySet set_of(const std::vector<IconId>& icons) {
    KeySet s = set_create();
    for (IconId i : icons) set32_add(s, static_cast<int32_t>(i));
    return s;
  }

  HWND main_{};
};

// 49 characters, so at a width of twelve it must wrap into at least five lines and has line breaks
// that move when the face grows.
const std::string kLong = "The quick brown fox jumps over the lazy dog again";

TEST_F(ReformatTest, TextItemsAreLaidOutAgainAndBitmapRecordsShared) {
  const IconId icon = display({packed(kLong, 12 * w_), packed("Two words", 12 * w_)}, true);
  const std::vector<Seen> before = items(picture_of(icon));
  const std::vector<Seen> old_texts = only(before, PIG_TEXT);
  ASSERT_EQ(old_texts.size(), 2u);
  const Seen old_bitmap = only(before, PIG_BITMAP_RECORD).at(0);
  // Counted once the display is complete, so a record added by the reformat itself would show as a
  // difference.
  const uint32_t records = rm_record_count(1);

  grow_the_face();
  // Guards the test itself: if the stored lines already matched a fresh layout, the checks below
  // would pass without any reformatting.
  ASSERT_FALSE(same_lines(stored(old_texts[0]).lines, fresh(old_texts[0]).first)) << "the fixture is stale";
  ASSERT_EQ(ed_reformat_icon(icon, ED_REFORMAT_STYLES), 1);

  const std::vector<Seen> after = items(picture_of(icon));
  const std::vector<Seen> texts = only(after, PIG_TEXT);
  ASSERT_EQ(texts.size(), 2u);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const StoredItem now = stored(texts[i]);
    const auto [lines, bottom] = fresh(texts[i]);
    EXPECT_TRUE(same_lines(now.lines, lines));
    EXPECT_EQ(now.rect.bottom, bottom) << "the item is as tall as the text now is";
    EXPECT_EQ(now.layout_bottom, bottom);
    EXPECT_GT(now.rect.bottom, stored(old_texts[i]).rect.bottom);
    // With the top unchanged and the bottom lower, the item has grown downwards only.
    EXPECT_EQ(now.rect.top, stored(old_texts[i]).rect.top);
  }
  const std::vector<Seen> bitmaps = only(after, PIG_BITMAP_RECORD);
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0].item, old_bitmap.item) << "the same record, named the same way";
  EXPECT_EQ(rm_record_count(1), records) << "no bitmap record was made";
}

TEST_F(ReformatTest, AScrollingTextKeepsItsRectangle) {
  // The text shows a height of 30, less than the whole of it needs at this width.
  const IconId icon = display({packed(kLong, 12 * w_, 30)});
  const Seen old_item = only(items(picture_of(icon)), PIG_TEXT).at(0);
  ASSERT_TRUE(stored(old_item).scrolling);
  grow_the_face();
  ASSERT_EQ(ed_reformat_icon(icon, ED_REFORMAT_STYLES), 1);
  const Seen item = only(items(picture_of(icon)), PIG_TEXT).at(0);
  const StoredItem now = stored(item);
  EXPECT_TRUE(now.scrolling);
  const RECT old_rect = stored(old_item).rect;
  EXPECT_EQ(std::memcmp(&now.rect, &old_rect, sizeof(RECT)), 0);
  // The unchanged rectangle alone could also mean that nothing was done. The changed lines rule
  // that out.
  EXPECT_FALSE(same_lines(now.lines, stored(old_item).lines));
  EXPECT_TRUE(same_lines(now.lines, fresh(item).first)) << "laid out again all the same";
}

// The new picture draws as a text object freshly laid out draws.
TEST_F(ReformatTest, TheReformattedDisplayDrawsTheFreshLayout) {
  const IconId icon = display({packed(kLong, 12 * w_)});
  grow_the_face();
  ASSERT_EQ(ed_reformat_icon(icon, ED_REFORMAT_STYLES), 1);
  const Seen item = only(items(picture_of(icon)), PIG_TEXT).at(0);
  constexpr int kW = 400, kH = 400;
  HDC screen = GetDC(HWND());
  HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
  // Made from the screen DC, because a new memory DC holds a one-pixel monochrome bitmap and would
  // give monochrome bitmaps here.
  HBITMAP ba = CreateCompatibleBitmap(screen, kW, kH), bb = CreateCompatibleBitmap(screen, kW, kH);
  ReleaseDC(HWND(), screen);
  HGDIOBJ oa = SelectObject(a, ba), ob = SelectObject(b, bb);
  // A new bitmap has no defined contents, so both are painted alike before anything is drawn and
  // compared.
  PatBlt(a, 0, 0, kW, kH, 0x00FF0062);  // white
  PatBlt(b, 0, 0, kW, kH, 0x00FF0062);
  HGLOBAL pic = pig_test::block_of(picture_of(icon));
  RECT bounds{};
  ASSERT_TRUE(pig_get_recorded_bounds(pic, 1, &bounds));
  // The picture is drawn with its own recorded bounds, so it keeps its place and size and can be
  // compared pixel by pixel with the text drawn directly.
  EXPECT_EQ(pig_draw_to_dc(pic, 1, a, 0, icon, 0, &bounds), 0);
  mem_free(pic);
  TextHandle t = ed_unpack_ptr(item.item.data() + PIG_TEXT_HEAD,
                               static_cast<uint32_t>(item.item.size() - PIG_TEXT_HEAD), 1, HWND());
  ASSERT_TRUE(t);
  ed_mark_styles_changed(t);
  ed_invalidate_layout(t);
  ed_layout(t, b, nullptr, 0, 1, 0);
  ed_draw(t, b, nullptr);
  ed_destroy(t);
  // ink counts the pixels that are not white in the directly drawn text. Without it, two blank
  // bitmaps would pass as equal.
  int ink = 0, differ = 0;
  for (int y = 0; y < kH; y += 1)
    for (int x = 0; x < kW; x += 1) {
      const COLORREF pa = GetPixel(a, x, y), pb = GetPixel(b, x, y);
      ink += pb != RGB(255, 255, 255);
      differ += pa != pb;
    }
  EXPECT_GT(ink, 100) << "the fresh layout draws text";
  EXPECT_EQ(differ, 0);
  // The first bitmaps go back in before the deletes, since GDI does not delete a bitmap that is
  // still selected into a DC.
  SelectObject(a, oa);
  SelectObject(b, ob);
  DeleteObject(ba);
  DeleteObject(bb);
  DeleteDC(a);
  DeleteDC(b);
}

// Cancel is pressed while the third icon is about to be taken: Stop leaves
// the first two reformatted and the rest as they were; Continue goes on.
TEST_F(ReformatTest, CancelAfterTheSecondIconStopsOrContinuesAsAnswered) {
  // Answer 1 is Stop and 2 is Continue.
  for (const int answer : {1, 2}) {
    SCOPED_TRACE(answer);
    // Both rounds share one fixture, so the state is reset by hand. Without setting the size back
    // to 10, the second round would store its texts at 20 already and growing the face would leave
    // nothing to reformat.
    therm_history() = ThermHistory{};
    test::clear_message_boxes();
    ts_set_size(mono_, 1, 10);
    std::vector<IconId> icons;
    std::vector<Bytes> before;
    for (int i = 0; i < 4; ++i) {
      icons.push_back(display({packed(kLong, 12 * w_)}));
      before.push_back(picture_of(icons.back()));
    }
    grow_the_face();
    ed_reformat_hooks().before_icon = [](int index, int) {
      // The index counts from 1, so the click falls before the third icon, when icons[0] and
      // icons[1] are done.
      if (index == 3) test::mouse_click_client(GetDlgItem(therm_dialog(), THERM_ITEM_CANCEL), 5, 5);
    };
    test::answer_message_boxes({answer});
    KeySet set = set_of(icons);
    const int result = ed_reformat_icons(set, ED_REFORMAT_STYLES, 1);
    set_free(set);
    // A single box also shows that after Continue the question is not asked again for the
    // remaining icons.
    ASSERT_EQ(test::message_boxes().size(), 1u);
    EXPECT_NE(test::message_boxes()[0].text.find("If you stop the reformatting"), std::string::npos);
    EXPECT_EQ(result, answer == 1 ? 0 : 1);
    const size_t done = answer == 1 ? 2 : 4;
    // The comparison works both ways: pictures below done must have changed, and those from done
    // on must be the same to the byte.
    for (size_t i = 0; i < icons.size(); ++i)
      EXPECT_EQ(picture_of(icons[i]) != before[i], i < done) << "icon " << i;
    ASSERT_EQ(therm_history().opened, std::vector<std::string>{"Reformatting text"});
    EXPECT_EQ(therm_history().closed, 1);
    EXPECT_EQ(therm_history().last_maximum, 4);
    // The position is already 3 when Cancel is answered, although only two icons are finished,
    // because it moves on to an icon before that icon is reformatted.
    EXPECT_EQ(therm_history().last_position, answer == 1 ? 3 : 4);
    EXPECT_FALSE(therm_dialog());
  }
}

// These are globals because the hook lambdas that use them capture nothing.
int g_relayouts = 0;
IconId g_open = 0;

TEST_F(ReformatTest, TheDisplayOpenForEditingIsSkippedAndABadPictureStopsTheSet) {
  const IconId first = display({packed(kLong, 12 * w_)});
  const IconId open = display({packed(kLong, 12 * w_)});
  const IconId bad = nd_create_icon(1, ND_DISPLAY, "bad", 0);
  store(bad, pig_test::block_of(Bytes(40, 0xEE)));
  const IconId last = display({packed(kLong, 12 * w_)});
  // This icon is never given a graphics record.
  const IconId none = nd_create_icon(1, ND_DISPLAY, "empty", 0);
  grow_the_face();
  const Bytes open_before = picture_of(open), bad_before = picture_of(bad), last_before = picture_of(last);

  g_relayouts = 0;
  g_open = open;
  tb_editor_hooks().open_icon = [] { return g_open; };
  tb_editor_hooks().relayout_texts = [] { ++g_relayouts; };
  KeySet set = set_of({none, first, open});
  EXPECT_EQ(ed_reformat_icons(set, ED_REFORMAT_STYLES, 0), 1) << "an icon without a display is passed";
  set_free(set);
  EXPECT_EQ(g_relayouts, 1) << "the editor's own texts are laid out again";
  EXPECT_NE(picture_of(first), Bytes{});
  EXPECT_EQ(picture_of(open), open_before);
  EXPECT_TRUE(therm_history().opened.empty()) << "no progress asked for";

  // With the hooks cleared no icon counts as open, so the second set is decided by the bad picture
  // alone.
  tb_editor_hooks() = {};
  // The checks rely on bad being taken before last. In the other order last would be reformatted
  // before the failure.
  set = set_of({bad, last});
  EXPECT_EQ(ed_reformat_icons(set, ED_REFORMAT_STYLES, 0), 0);
  set_free(set);
  EXPECT_EQ(picture_of(bad), bad_before) << "a picture that cannot be copied is kept";
  EXPECT_EQ(picture_of(last), last_before) << "the set stops there";

  // An empty set still shows the dialog, briefly.
  set = set_create();
  EXPECT_EQ(ed_reformat_icons(set, ED_REFORMAT_STYLES, 1), 1);
  set_free(set);
  // The two earlier calls asked for no progress, so the one closing counted here belongs to the
  // empty set.
  EXPECT_EQ(therm_history().closed, 1);
}

// The reference walk reads the style numbers of a display's texts without
// writing the picture or marking the piece changed; a damaged picture is
// walked as far as it reads, and a missing one as holding none, so the
// piece's back-pointers still rebuild.
TEST_F(ReformatTest, TheReferenceWalkReadsDisplayTextsAndPassesADamagedPicture) {
  struct KeepHooks {
    // The saved hooks come back when the test's scope ends, also when an ASSERT leaves it early,
    // so the hooks installed below do not reach other tests.
    RefHooks saved = ref_hooks();
    ~KeepHooks() { ref_hooks() = saved; }
  } keep;
  ed_stored_install_hooks();
  auto styles_seen = [](IconId icon, bool read_only) {
    std::vector<int16_t> seen;
    // The visitor captures nothing and reaches the list through the user pointer. It passes over
    // references that are not styles and returns 1 each time so that the walk goes on.
    const RefVisit visit = [](RefRecord* r, void* u) {
      if (r->kind == REF_STYLE) static_cast<std::vector<int16_t>*>(u)->push_back(r->sub);
      return 1;
    };
    const int r = read_only ? ref_read_icon_refs(icon, visit, &seen) : ref_walk_icon_refs(icon, visit, &seen);
    EXPECT_EQ(r, 0);
    return seen;
  };
  const Bytes text = packed("Two words", 12 * w_);
  std::vector<int16_t> ranges;
  ASSERT_TRUE(ed_stored_range_styles(text.data(), static_cast<uint32_t>(text.size()), &ranges));
  // The loop over the ranges below would check nothing if this list were empty.
  ASSERT_FALSE(ranges.empty());
  const IconId good = display({text});
  nd_set_attr(good, 2, 1);
  const Bytes before = picture_of(good);
  // Building the display has changed the piece, so the flag is cleared first. If it is set
  // afterwards, the walk did it.
  nd_file_set_changed(1, false);
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only);
    const std::vector<int16_t> seen = styles_seen(good, read_only);
    // The walk may report further styles; only those of the text's own ranges are required.
    for (int16_t style : ranges) EXPECT_NE(std::find(seen.begin(), seen.end(), style), seen.end()) << style;
    EXPECT_EQ(picture_of(good), before);
    EXPECT_FALSE(nd_file_is_changed(1));
  }
  // The header still counts two texts; the second one is cut off.
  const IconId damaged = display({packed("Two words", 12 * w_), packed(kLong, 12 * w_)});
  Bytes cut = picture_of(damaged);
  // The second text is the last item, so losing eight bytes at the end damages it and leaves the
  // first whole.
  cut.resize(cut.size() - 8);
  const RecordId id = nd_graphics_record(damaged);
  ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, pig_test::block_of(cut), static_cast<uint32_t>(cut.size())),
            0);
  rm_release_record(id, 0);
  nd_set_attr(damaged, 2, 1);
  EXPECT_FALSE(styles_seen(damaged, false).empty()) << "the text before the damage is walked";
  // A display whose picture record is gone from the file.
  const IconId lost = display({text});
  nd_set_attr(lost, 2, 1);
  // The icon still names its graphics record, but the record no longer exists.
  ASSERT_EQ(rm_delete_record(nd_graphics_record(lost)), 0);
  EXPECT_TRUE(styles_seen(lost, false).empty());
  // The rebuild covers the whole piece, so it meets the damaged and the lost display as well as
  // the good one.
  EXPECT_TRUE(bk_rebuild_file(1));
}

// Hot text jumping to an icon is a reference of the display: the walk
// names the icon, and an icon the visitor changes is what the text then
// jumps to.
TEST_F(ReformatTest, TheReferenceWalkNamesTheIconsHotTextJumpsTo) {
  struct KeepHooks {
    RefHooks saved = ref_hooks();
    ~KeepHooks() { ref_hooks() = saved; }
  } keep;
  ed_stored_install_hooks();
  const IconId goal = nd_create_icon(1, ND_DISPLAY, "goal", 0);
  const IconId elsewhere = nd_create_icon(1, ND_DISPLAY, "elsewhere", 0);
  make(12 * w_);
  const int32_t bottom = set("Go to the goal");
  HyperLink link;
  link.target = goal;
  // Characters 10 up to 14 are the word "goal", the last four of the fourteen.
  ed_set_selection(ed_, HDC(), 10, 14);
  hyper_set_link_at_selection(ed_, &link);
  ed_set_selection(ed_, HDC(), 0, 0);
  ed_layout(ed_, HDC(), nullptr, 0, 1, 0);
  RECT layout{};
  ed_get_layout_rect(ed_, &layout);
  // The same closing steps as in packed(), done by hand because the link has to be set before the
  // text is packed.
  layout.bottom = bottom;
  ed_set_layout_rect(ed_, &layout);
  uint32_t size = 0;
  HGLOBAL h = ed_pack_range(ed_, 0, 0x7FFF, 0, &size);
  ASSERT_TRUE(h);
  Bytes text(size);
  std::memcpy(text.data(), mem_lock(h), size);
  mem_unlock(h);
  mem_free(h);
  const IconId page = display({text});
  nd_set_attr(page, 2, 1);
  struct Seen {
    IconId from = 0, to = 0;
    std::vector<std::pair<IconId, int16_t>> icons;
  };
  const RefVisit visit = [](RefRecord* r, void* u) {
    auto* seen = static_cast<Seen*>(u);
    if (r->kind != REF_ICON) return 1;
    seen->icons.emplace_back(static_cast<IconId>(r->target), r->role);
    // The target is noted before it is changed, so the changing walk still lists the old icon.
    // With to left at 0 the visitor only records. Both icons are in piece 1, so replacing the icon
    // number is enough.
    if (seen->to && static_cast<IconId>(r->target) == seen->from) ref_key_set_slot(r, nd_id_number(seen->to));
    return 1;
  };
  Seen first;
  EXPECT_EQ(ref_read_icon_refs(page, visit, &first), 0);
  EXPECT_EQ(first.icons, (std::vector<std::pair<IconId, int16_t>>{{goal, REF_ROLE_DISPLAY_TEXT}}));
  Seen moved{goal, elsewhere, {}};
  EXPECT_EQ(ref_walk_icon_refs(page, visit, &moved), 0);
  Seen after;
  // Read again from the stored picture, which shows that the changed target was written back and
  // not just altered in the visitor's record.
  EXPECT_EQ(ref_read_icon_refs(page, visit, &after), 0);
  EXPECT_EQ(after.icons, (std::vector<std::pair<IconId, int16_t>>{{elsewhere, REF_ROLE_DISPLAY_TEXT}}));
  EXPECT_TRUE(bk_rebuild_file(1));
  RefRecord key;
  ref_key_init(&key, REF_ICON, elsewhere);
  // The one referrer is page, found through its rewritten text after the rebuild.
  EXPECT_EQ(bk_count_referrers(&key), 1);
}

}  // namespace
