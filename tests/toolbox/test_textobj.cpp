// Text display objects: hits by opacity or ink, reshaping with its minimum
// width and the box following the lines, scrolling switched on near the
// window's bottom and off again, re-layout into the update lists, embedded
// expressions shown by mode, and packing back what was unpacked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "display/objrect.h"
#include "display/rlist.h"
#include "engine/engine_test_util.h"
#include "engine/extext.h"
#include "engine/pending_vars.h"
#include "expr/embed.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/scroll.h"
#include "text/tstyle.h"
#include "toolbox/textobj.h"

namespace {

constexpr win::RECT kTextLayout{20, 30, 220, 50};

struct TextObjTest : engine_test::EngineTest {
  int style = 0;
  IconId icon = 0;
  TxoTextObject t{};

  static void SetUpTestSuite() { ssb_min_height(); }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    style = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_font(style, 1, "Courier New", 1);
    ts_set_size(style, 1, 12);
    ExprValue seven = num(7);
    ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
    icon = add(root(), ND_DISPLAY, "d");
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
  }
  void TearDown() override {
    txo_message(&t.head, DM_REMOVE, nullptr);
    embed_codes_free_all();
    ts_close_table(1);
    txtstyle_shutdown();
    EngineTest::TearDown();
  }

  // Makes `t` from a stored text of the source (braced expressions marked)
  // laid out from the box's left and top, as a picture's text item is.
  void make(const std::string& source, win::RECT box, int mode = ED_DRAW_MODE_DEFAULT) {
    PlainEmbedText plain(source);
    ASSERT_EQ(embed_expand_text(&plain, icon), 0);
    int16_t tag = 1500;
    embed_store_codes(&plain, icon, &tag);
    const win::RECT layout{box.left, box.top, box.right, ED_OPEN_HEIGHT};
    TextHandle h = ed_create(&layout, &layout, 1, win::HWND{});
    const std::string chars = plain.text();
    ed_insert_text(h, chars.data(), static_cast<int>(chars.size()));
    auto* r = static_cast<TextObject*>(win::GlobalLock(h));
    ed_lock_tables(r);
    r->runs[0].style = static_cast<int16_t>(style);
    ed_unlock_tables(r);
    win::GlobalUnlock(h);
    ed_set_draw_mode(h, mode);
    for (const EmbedMark& m : plain.marks()) {
      const RangeEntry e{m.start, m.end, m.code, static_cast<int8_t>(m.kind), 0};
      ed_add_range(h, &e);
    }
    uint32_t size = 0;
    win::HGLOBAL block = ed_pack_range(h, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(h);
    ASSERT_TRUE(block);
    txo_init(&t, txo_message, DOBJ_LAYER_4 | DOBJ_VISIBLE);
    obj_rect_set(t.head.bounds, box);
    ASSERT_TRUE(txo_unpack_text(mem_deref(block), size, 1, stage, &t));
    mem_free(block);
    txo_place_text(&t.head, 0, 0);
  }
  win::RECT box() const { return obj_rect_get(t.head.bounds); }
  std::string chars() const {
    char buffer[512] = {};
    ed_copy_text_into(txo_text(&t.head), 0, 500, buffer);
    return buffer;
  }
  int32_t send(int32_t code, DisplayMessageArgs* a) { return txo_message(&t.head, code, a); }
  bool hits(int x, int y) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = x;
    a.y = y;
    const int32_t answer = send(DM_HIT, &a);
    EXPECT_TRUE(answer == 0 || (answer == -1 && a.id == t.head.id));
    return answer == -1;
  }
  int32_t reshape(win::RECT to) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.rect = to;
    return send(DM_SET_BOUNDS, &a);
  }
  int32_t line_height() {
    auto* r = static_cast<TextObject*>(win::GlobalLock(txo_text(&t.head)));
    ed_lock_tables(r);
    const int32_t h = r->lines[1].top - r->lines[0].top;
    ed_unlock_tables(r);
    win::GlobalUnlock(txo_text(&t.head));
    return h;
  }
};

TEST_F(TextObjTest, TheBoxEndsWithTheLinesAndTheTextPacksBackAsItCame) {
  make("One\rTwo\rThree", {20, 30, 220, 200});
  const win::RECT b = box();
  EXPECT_EQ(b.top, 30);
  EXPECT_EQ(b.bottom - b.top, 3 * line_height()) << "three lines, not the stored box's height";
  uint32_t size = 0;
  win::HGLOBAL packed = txo_pack_text(&t.head, &size);
  ASSERT_TRUE(packed);
  TxoTextObject again;
  txo_init(&again, txo_message, DOBJ_VISIBLE);
  ASSERT_TRUE(txo_unpack_text(mem_deref(packed), size, 1, stage, &again));
  mem_free(packed);
  char buffer[64] = {};
  ed_copy_text_into(txo_text(&again.head), 0, 60, buffer);
  EXPECT_STREQ(buffer, "One\rTwo\rThree");
  EXPECT_EQ(+again.non_scrolling, 1);
  txo_message(&again.head, DM_REMOVE, nullptr);
  EXPECT_FALSE(txo_text(&again.head));
}

// A text drawn with an update list draws only what the list asks for: a
// line outside it is left as it was.
TEST_F(TextObjTest, DrawingKeepsToTheUpdateList) {
  make("One\rTwo\rThree", {20, 30, 220, 200});
  const int32_t h = line_height();
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP bm = win::CreateCompatibleBitmap(screen, 320, 240);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  const win::RECT all{0, 0, 320, 240};
  win::HBRUSH green = win::CreateSolidBrush(win::RGB(0, 255, 0));
  win::FillRect(dc, &all, green);
  const win::RECT third{20, 30 + 2 * h, 220, 30 + 3 * h};
  t.head.redraw_list = rl_add_rect(0, &third);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  send(DM_DRAW, &a);
  rl_release(t.head.redraw_list);
  t.head.redraw_list = 0;
  win::SelectClipRgn(dc, win::HRGN());
  EXPECT_EQ(win::GetPixel(dc, 210, 30 + h / 2), win::RGB(0, 255, 0)) << "the first line is not drawn again";
  EXPECT_NE(win::GetPixel(dc, 210, 30 + 2 * h + h / 2), win::RGB(0, 255, 0)) << "the third line is drawn";
  win::SelectObject(dc, old);
  win::DeleteObject(bm);
  win::DeleteObject(green);
  win::DeleteDC(dc);
  win::ReleaseDC(win::HWND(), screen);
}

// An opaque text is hit anywhere in its box, a transparent one only on its
// characters, a scrolling one (whatever its mode) anywhere again.
TEST_F(TextObjTest, HitsFollowOpacityInkAndScrolling) {
  struct Case {
    int mode;
    bool scrolling;
    bool on_blank;
  } cases[] = {{ED_DRAW_MODE_DEFAULT, false, true}, {0, false, true}, {1, false, false}, {1, true, true}};
  for (const Case& c : cases) {
    make("Wide line here\rX", {20, 30, 220, 200}, c.mode);
    if (c.scrolling) {
      ASSERT_EQ(txo_set_scrolling(&t.head, 1), 0);
    }
    const int32_t lh = line_height();
    SCOPED_TRACE(c.mode);
    EXPECT_TRUE(hits(30, 30 + lh / 2)) << "on the W";
    EXPECT_EQ(hits(150, 30 + lh + lh / 2), c.on_blank) << "past the X";
    EXPECT_FALSE(hits(10, 30 + lh / 2)) << "outside the box";
    txo_message(&t.head, DM_REMOVE, nullptr);
  }
}

TEST_F(TextObjTest, AReshapeKeepsTheMinimumWidthAndTheBoxFollowsTheWrappedLines) {
  make("alpha beta gamma delta", {20, 30, 220, 60});
  const int32_t one = box().bottom - box().top;
  EXPECT_EQ(reshape({40, 50, 42, 60}), 0);
  EXPECT_EQ(box().left, 40);
  EXPECT_EQ(box().top, 50);
  EXPECT_EQ(box().right, 40 + TXO_MIN_WIDTH) << "never narrower than 20 pixels";
  EXPECT_GT(box().bottom - box().top, one) << "the narrow box wraps into more lines";
  win::RECT layout{};
  ed_get_layout_rect(txo_text(&t.head), &layout);
  EXPECT_EQ(layout.left, 40);
  EXPECT_EQ(layout.right, 40 + TXO_MIN_WIDTH);
  EXPECT_EQ(reshape({10, 10, 400, 12}), 0);
  EXPECT_EQ(box().bottom - box().top, one) << "wide again: one line, whatever height was asked";
  // A scrolling text needs room for its bar as well.
  ASSERT_EQ(txo_set_scrolling(&t.head, 1), 0);
  EXPECT_EQ(reshape({10, 10, 15, 100}), 0);
  EXPECT_EQ(box().right, 10 + TXO_MIN_WIDTH + ED_SCROLL_BAR_WIDTH);
}

// Scrolling switched on for a text that runs past the window's bottom ends
// 20 pixels above it; off again, the whole text shows and the bar's width
// goes.
TEST_F(TextObjTest, ScrollingOnNearTheWindowsBottomAndOffAgain) {
  std::string many;
  for (int i = 0; i < 30; ++i) many += "line " + std::to_string(i) + "\r";
  make(many, {20, 30, 120, 60});
  const win::RECT full = box();
  const int32_t window_bottom = scr_screen_rect().bottom;
  ASSERT_GT(full.bottom, window_bottom);
  EXPECT_EQ(txo_set_scrolling(&t.head, 1), 0);
  EXPECT_EQ(+t.non_scrolling, 0);
  EXPECT_EQ(box().right, full.right + ED_SCROLL_BAR_WIDTH);
  EXPECT_EQ(box().bottom, window_bottom - TXO_BOTTOM_MARGIN);
  EXPECT_EQ(ed_get_border(txo_text(&t.head)), 2);
  EXPECT_EQ(txo_set_scrolling(&t.head, 1), 0) << "already on: nothing changes";
  EXPECT_EQ(box().bottom, window_bottom - TXO_BOTTOM_MARGIN);
  EXPECT_EQ(txo_set_scrolling(&t.head, 0), 0);
  EXPECT_EQ(+t.non_scrolling, 1);
  EXPECT_EQ(box().right, full.right);
  EXPECT_EQ(box().bottom, full.bottom);
  EXPECT_EQ(ed_get_border(txo_text(&t.head)), 1);
  // A short text high in the window shows whole.
  txo_message(&t.head, DM_REMOVE, nullptr);
  make("short", {20, 30, 120, 60});
  const win::RECT small = box();
  EXPECT_EQ(txo_set_scrolling(&t.head, 1), 0);
  EXPECT_EQ(box().bottom - box().top, std::max<int32_t>(small.bottom - small.top, ssb_min_height()))
      << "the whole text, or the scroll bar's least height";
}

TEST_F(TextObjTest, ReLayoutGrowsAndShrinksTheBoxIntoTheUpdateLists) {
  make("one", {20, 30, 220, 60});
  const win::RECT before = box();
  t.head.redraw_list = t.head.invalid_list = 0;
  const TextHandle h = txo_text(&t.head);
  ed_set_selection(h, win::HDC{}, 3, 3);
  ed_insert_text(h, "\rtwo", 4);
  EXPECT_EQ(txo_relayout(&t.head, win::HDC{}), 0);
  EXPECT_EQ(box().bottom, before.bottom + line_height());
  EXPECT_TRUE(t.head.redraw_list) << "an opaque text that grew goes into the first list";
  EXPECT_FALSE(t.head.invalid_list);
  t.head.redraw_list = 0;
  ed_set_selection(h, win::HDC{}, 3, 7);
  ed_delete_selection(h);
  EXPECT_EQ(txo_relayout(&t.head, win::HDC{}), 0);
  EXPECT_EQ(box().bottom, before.bottom);
  EXPECT_TRUE(t.head.invalid_list) << "a text that shrank is drawn again over what lies behind it";
  t.head.redraw_list = t.head.invalid_list = 0;
  EXPECT_EQ(txo_relayout(&t.head, win::HDC{}), 0);
  EXPECT_FALSE(t.head.redraw_list || t.head.invalid_list) << "nothing changed";
}

// Values shown (as the running piece shows them), the source in braces (as
// the text tool edits it: the marks go with it) or nothing.
TEST_F(TextObjTest, EmbeddedExpressionsShowTheirValueTheirSourceOrNothing) {
  struct Case {
    int16_t mode;
    const char* shown;
    int ranges;
  } cases[] = {{0, "Score 7!", 1}, {1, "Score {Score}!", 0}, {2, "Score !", 1}, {3, "Score {Score}!", 1}};
  for (const Case& c : cases) {
    make("Score {Score}!", {20, 30, 220, 60});
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.id = icon;
    a.selector = c.mode;
    EXPECT_EQ(send(DM_CONTENT_CHANGED, &a), 0);
    EXPECT_EQ(chars(), c.shown) << c.mode;
    EXPECT_EQ(ed_range_count(txo_text(&t.head)), c.ranges) << c.mode;
    txo_message(&t.head, DM_REMOVE, nullptr);
  }
  // A watched value that changed is shown in its run.
  make("Score {Score}!", {20, 30, 220, 60});
  RangeEntry e{};
  ASSERT_TRUE(ed_get_range(txo_text(&t.head), 1, &e));
  ExprValue v = num(42);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.value2 = e.value;
  a.pointer = &v;
  EXPECT_EQ(send(DM_ERASE_NOTICE, &a), 0);
  EXPECT_EQ(chars(), "Score 42!");
}

TEST_F(TextObjTest, AnUnreadableRecordLeavesNoTextAndTheObjectStillAnswers) {
  txo_init(&t, txo_message, DOBJ_VISIBLE);
  const char junk[12] = "not a text";
  EXPECT_FALSE(txo_unpack_text(junk, sizeof junk, 1, stage, &t));
  EXPECT_FALSE(txo_text(&t.head));
  ASSERT_TRUE(txo_keep_stored(&t, junk, sizeof junk));
  obj_rect_set(t.head.bounds, win::RECT{10, 10, 50, 30});
  EXPECT_TRUE(t.head.flags & DOBJ_FRAMED);
  EXPECT_TRUE(hits(20, 20)) << "it can still be selected and deleted";
  EXPECT_EQ(reshape({0, 0, 100, 100}), 0);
  EXPECT_EQ(box().right, 100);
  uint32_t size = 0;
  win::HGLOBAL packed = txo_pack_text(&t.head, &size);
  ASSERT_TRUE(packed);
  ASSERT_EQ(size, sizeof junk);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_deref(packed)), size), std::string(junk, sizeof junk));
  mem_free(packed);
}

}  // namespace

#include "toolbox/tbedit.h"
#include "toolbox/tbtext.h"
#include "toolbox_test_util.h"

namespace {

using EditedTextTest = toolbox_test::ToolboxTest;

// A display holding a readable text, a text whose record is damaged and a
// box opens for editing: the texts are text display objects edited through
// the text tool's function, the damaged one flagged as failed with its
// bytes kept; moved and committed, both texts are stored again, the
// damaged one byte for byte.
TEST_F(EditedTextTest, ADisplayWithADamagedTextOpensAndWritesTheTextBack) {
  const IconId icon = add(root(), ND_DISPLAY, "texts");
  TextHandle h = ed_create(&kTextLayout, &kTextLayout, 1, win::HWND{});
  ed_insert_text(h, "Hello", 5);
  uint32_t size = 0;
  win::HGLOBAL good = ed_pack_range(h, 0, ED_MAX_TEXT, 0, &size);
  ed_destroy(h);
  ASSERT_TRUE(good);
  pig_test::Bytes damaged = pig_test::stored_text({20, 80, 120, 100}, 1, 0, 0, "Gone");
  le_put32(&damaged[38], 4000);
  engine_test::Picture p;
  ASSERT_EQ(pig_record_text(&p.r.c, &kTextLayout, mem_deref(good), size), 0);
  const win::RECT damaged_box{20, 80, 120, 100};
  ASSERT_EQ(pig_record_text(&p.r.c, &damaged_box, damaged.data(), static_cast<uint32_t>(damaged.size())), 0);
  mem_free(good);
  p.rect({150, 10, 170, 30}, 0x0000FF);
  p.store(icon);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(img_open_for_edit(icon, 1), 1);
    ASSERT_EQ(edited().size(), 3u);
    DisplayObject* text = nth(0);
    EXPECT_EQ(text->message, tb_text_message);
    char chars[16] = {};
    ed_copy_text_into(txo_text(text), 0, 10, chars);
    EXPECT_STREQ(chars, "Hello");
    DisplayObject* failed = nth(1);
    EXPECT_TRUE(failed->flags & DOBJ_FRAMED);
    uint32_t kept_size = 0;
    win::HGLOBAL kept = txo_kept_bytes(failed, &kept_size);
    ASSERT_TRUE(kept);
    EXPECT_EQ(pig_test::Bytes(static_cast<const uint8_t*>(mem_deref(kept)),
                              static_cast<const uint8_t*>(mem_deref(kept)) + kept_size),
              damaged);
    // The box moves, so that the display is stored again.
    win::SetActiveWindow(tb_window_state().toolbox);
    tb_select_object(nth(2), 1);
    tb_edit_key(TB_KEY_NONCHAR | 0x27);
    ASSERT_EQ(img_commit_edit(), 1);
  }
}

}  // namespace

#include "toolbox/tbdo.h"
#include "toolbox/tbtext.h"

namespace {

// New text boxes near the left, in the middle and at the right edge of a
// narrow and a wide window: 36 inside the window's right edge, never
// narrower than 50, the lines from the point to 5 inside the frame.
TEST(TextFrame, ANewBoxReachesNearTheWindowsRightEdgeAndIsNeverNarrowerThan50) {
  struct Case {
    int32_t window_right;
    int32_t x;
    int32_t right;
  } cases[] = {{320, 10, 284}, {320, 160, 284}, {320, 300, 345}, {320, 250, 295},
               {640, 10, 604}, {640, 320, 604}, {640, 600, 645}};
  for (const Case& c : cases) {
    const TbTextFrame f = tb_new_text_frame({c.x, 100}, c.window_right);
    SCOPED_TRACE(c.window_right * 1000 + c.x);
    EXPECT_EQ(f.frame.left, c.x - 5);
    EXPECT_EQ(f.frame.top, 92);
    EXPECT_EQ(f.frame.bottom, 1092);
    EXPECT_EQ(f.frame.right, c.right);
    EXPECT_GE(f.frame.right - f.frame.left, TB_TEXT_LEAST_WIDTH);
    EXPECT_EQ(f.view.left, c.x);
    EXPECT_EQ(f.view.right, c.right - 5);
    EXPECT_EQ(f.view.top, f.frame.top);
  }
}

// An existing text wrapped into the display: selected, its box its layout
// fitted to its lines, found by its id, one undo step taking it away; laid
// out again on request, the display counts as changed.
TEST_F(EditedTextTest, AWrappedTextIsAddedSelectedFoundAndUndoneAndLaidOutAgain) {
  const IconId icon = display("one box", {{150, 10, 170, 30}});
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  const win::RECT layout{30, 40, 200, ED_OPEN_HEIGHT};
  TextHandle text = ed_create(&layout, &layout, 1, scr_window());
  ed_insert_text(text, "Imported\rtext", 13);
  const uint32_t id = tb_add_text_object(text);
  ASSERT_NE(id, 0u);
  DisplayObject* o = tb_find_text_object(id);
  ASSERT_TRUE(o);
  EXPECT_EQ(txo_text(o), text);
  EXPECT_EQ(o->message, tb_text_message);
  EXPECT_TRUE(o->flags & DOBJ_SELECTED);
  const win::RECT box = obj_rect_get(o->bounds);
  EXPECT_EQ(box.left, 30);
  EXPECT_EQ(box.top, 40);
  EXPECT_EQ(box.right, 200);
  EXPECT_GT(box.bottom, 40);
  EXPECT_LT(box.bottom, 40 + 100) << "two lines, not an open box";
  EXPECT_FALSE(tb_find_text_object(nth(0)->id)) << "the box is no text";
  EXPECT_FALSE(tb_find_text_object(0));
  EXPECT_EQ(img_is_changed(), 1);

  tb_undo();
  EXPECT_EQ(edited().size(), 1u) << "one undo takes the text away";
  tb_undo();
  ASSERT_EQ(edited().size(), 2u);
  ASSERT_EQ(img_commit_edit(), 1);

  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_EQ(img_is_changed(), 0);
  int heard = 0;
  static int* counter = nullptr;
  counter = &heard;
  tb_editor_hooks().relayout_texts = [] { ++*counter; };
  tb_relayout_texts();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(img_is_changed(), 1) << "the stored text is laid out again";
  DisplayObject* again = nth(1);
  ASSERT_TRUE(again && txo_text(again));
  auto* r = static_cast<TextObject*>(win::GlobalLock(txo_text(again)));
  EXPECT_EQ(r->first_changed, ED_LAYOUT_ALL);
  win::GlobalUnlock(txo_text(again));
}

}  // namespace
