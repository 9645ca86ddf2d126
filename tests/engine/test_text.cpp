// The engine's text display objects: made from a stored text with their
// embedded expressions shown as values, drawn, hit in their box, brought up
// to date when a value changes, carried through the engine's state, and
// refused for damaged records; erasing destroys the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/groupobj.h"
#include "display/pigapi.h"
#include "display_test_util.h"
#include "engine/exmove.h"
#include "engine/extext.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/pending_vars.h"
#include "engine_test_util.h"
#include "expr/evexpr.h"
#include "frame/mem32_w.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/scroll.h"
#include "text/tstyle.h"
#include "win/gdi_bitmap.h"

namespace {

using engine_test::EngineTest;

constexpr win::RECT kLayout{20, 30, 220, 32000};

struct TextTest : EngineTest {
  IconId icon = 0;
  DisplayList list{};

  // The scroll bar reads the system's version once into a block kept for
  // the program's life: before the fixture counts blocks.
  static void SetUpTestSuite() { ssb_min_height(); }

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    const int s = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_font(s, 1, "Courier New", 1);
    ts_set_size(s, 1, 12);
    style = s;
    ExprValue seven = num(7);
    ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Score", &seven, nullptr), 0);
    icon = add(root(), ND_DISPLAY, "d");
    dml_init(&list);
    ASSERT_TRUE(dml_create(&list));
  }
  void TearDown() override {
    dobj_broadcast(&list, 0, DM_REMOVE, nullptr);
    dml_free(&list);
    embed_codes_free_all();
    ts_close_table(1);
    txtstyle_shutdown();
    EngineTest::TearDown();
  }

  // A stored text of the icon: its braced expressions compiled into the
  // icon's data and marked as ranges, in the test's style.
  win::HGLOBAL stored(const std::string& source, int32_t visible = 0, int lines_scrolled = 0,
                      int border = 1) {
    PlainEmbedText again(source);
    EXPECT_EQ(embed_expand_text(&again, icon), 0);
    int16_t tag = 1500;
    embed_store_codes(&again, icon, &tag);
    const win::RECT display{kLayout.left, kLayout.top, kLayout.right, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&display, &kLayout, 1, win::HWND{});
    ed_set_border(t, border);
    const std::string chars = again.text();
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    TextObject* r = static_cast<TextObject*>(win::GlobalLock(t));
    ed_lock_tables(r);
    r->runs[0].style = static_cast<int16_t>(style);
    ed_unlock_tables(r);
    win::GlobalUnlock(t);
    for (const EmbedMark& m : again.marks()) {
      const RangeEntry e{m.start, m.end, m.code, static_cast<int8_t>(m.kind), 0};
      ed_add_range(t, &e);
    }
    if (visible) {
      // A scrolling text that shows `visible` pixels, scrolled down by lines.
      win::RECT layout = kLayout;
      layout.bottom = layout.top + visible;
      ed_set_layout_rect(t, &layout);
      ed_set_scrolling(t, 1);
      EXPECT_EQ(ed_make_scrolling(t, visible, nullptr), 1);
      ed_layout(t, win::HDC{}, nullptr, 1, 1, 1);
      TextObject* rec = static_cast<TextObject*>(win::GlobalLock(t));
      ed_lock_tables(rec);
      const int32_t pitch = rec->lines[1].top - rec->lines[0].top;
      ed_unlock_tables(rec);
      win::GlobalUnlock(t);
      ed_scroll_to(t, lines_scrolled * pitch, 0);
      scrolled = ed_scroll_position(t);
    }
    uint32_t size = 0;
    win::HGLOBAL block = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    return block;
  }
  uint32_t make(const std::string& source, win::RECT* rect = nullptr, int watch = 0) {
    win::HGLOBAL block = stored(source);
    const uint32_t id = ex_add_text_object(block, icon, 0, 0, watch, &list, rect, 1);
    mem_free(block);
    return id;
  }
  DisplayObject* find(uint32_t id) { return dml_find(&list, id); }
  std::string shown(uint32_t id) {
    dml_lock(&list);
    ExTextEmbed e(txo_text(find(id)));
    std::string s = e.text();
    dml_unlock(&list);
    return s;
  }
  int32_t send(uint32_t id, int32_t code, DisplayMessageArgs* a = nullptr) {
    dml_lock(&list);
    const int32_t answer = dobj_send(find(id), code, a);
    dml_unlock(&list);
    return answer;
  }
  void set_score(int32_t v) {
    ExprValue value = num(v);
    ex_set_variable(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), "Score"), 0, &value);
    ev_free_value(&value);
  }
  int style = 0;
  int32_t scrolled = 0;
};

TEST_F(TextTest, ShowsEmbeddedValuesAndFitsItsBox) {
  win::RECT rect{};
  const uint32_t id = make("Score: {Score * 2} of {Score}", &rect);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(shown(id), "Score: 14 of 7");
  // The box is the layout's width, down to the bottom of the one line.
  EXPECT_EQ(rect.left, kLayout.left);
  EXPECT_EQ(rect.top, kLayout.top);
  EXPECT_EQ(rect.right, kLayout.right);
  EXPECT_GT(rect.bottom, rect.top);
  EXPECT_LT(rect.bottom, rect.top + 40);
  dml_lock(&list);
  DisplayObject* o = find(id);
  EXPECT_EQ(o->flags & (DOBJ_VISIBLE | DOBJ_LAYERS), DOBJ_VISIBLE | DOBJ_LAYER_2);  // class 2 when 0
  EXPECT_EQ(reinterpret_cast<ExTextObject*>(o)->icon, icon);
  dml_unlock(&list);
}

TEST_F(TextTest, EmptyValuesAndEscapedBracesLeaveTheRestShown) {
  ExprValue empty = str("");
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Name", &empty, nullptr), 0);
  const uint32_t id = make("a \\{ b [{Name}] {Score}");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(shown(id), "a { b [] 7");
  // No run was turned into a placeholder (that would hide its characters).
  dml_lock(&list);
  const TextHandle text = txo_text(find(id));
  TextRun run{};
  for (int i = 0; ed_get_run(text, i, &run); ++i) EXPECT_EQ(run.flags & ED_RUN_PLACEHOLDER, 0) << i;
  dml_unlock(&list);
  ExprValue ann = str("Ann");
  ex_set_variable(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), "Name"), 0, &ann);
  ev_free_value(&ann);
  send(id, DM_NAVIGATION);
  EXPECT_EQ(shown(id), "a { b [Ann] 7");
}

TEST_F(TextTest, DrawsAndIsHitInItsBox) {
  win::RECT rect{};
  const uint32_t id = make("MMMM {Score}", &rect);
  ASSERT_NE(id, 0u);
  win::HDC screen = win::GetDC(win::HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 300, 200);
  win::ReleaseDC(win::HWND{}, screen);
  win::HGDIOBJ old = win::SelectObject(dc, bitmap);
  win::RECT all{0, 0, 300, 200};
  win::HBRUSH blue = win::CreateSolidBrush(win::RGB(0, 0, 255));
  win::FillRect(dc, &all, blue);
  win::DeleteObject(blue);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.dc = dc;
  send(id, DM_DRAW, &a);
  int black = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      const win::COLORREF c = win::GetPixel(dc, x, y);
      if (in && c == win::RGB(0, 0, 0)) ++black;
      if (!in && c != win::RGB(0, 0, 255)) ++outside;
    }
  EXPECT_GT(black, 20);  // the characters
  EXPECT_EQ(outside, 0);
  win::SelectObject(dc, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(dc);

  struct Case {
    int32_t x, y;
    bool hit;
  };
  const Case cases[] = {{rect.left + 1, rect.top + 1, true},
                        {rect.right - 1, rect.bottom - 1, true},
                        {rect.left - 1, rect.top + 1, false},
                        {rect.left + 1, rect.bottom, false}};
  for (const Case& c : cases) {
    dobj_clear_args(&a);
    a.x = c.x;
    a.y = c.y;
    EXPECT_EQ(send(id, DM_HIT, &a) != 0, c.hit) << c.x << "," << c.y;
    if (c.hit) {
      EXPECT_EQ(a.id, id);
    }
  }
}

TEST_F(TextTest, ChangedValuesAreShownOnRequest) {
  const uint32_t id = make("{Score} points, {Score * 10}");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(shown(id), "7 points, 70");
  // Nothing changed: nothing is marked for drawing.
  send(id, DM_NAVIGATION);
  dml_lock(&list);
  EXPECT_EQ(find(id)->invalid_list, 0u);
  dml_unlock(&list);

  set_score(12345);
  send(id, DM_NAVIGATION);
  EXPECT_EQ(shown(id), "12345 points, 123450");
  dml_lock(&list);
  EXPECT_NE(find(id)->invalid_list, 0u);
  dml_unlock(&list);
  // The marks followed the longer values: a second change lands in place.
  set_score(1);
  send(id, DM_NAVIGATION);
  EXPECT_EQ(shown(id), "1 points, 10");
}

TEST_F(TextTest, TextTravelsThroughTheSavedState) {
  const uint32_t id = make("Saved {Score}");
  ASSERT_NE(id, 0u);
  static win::HGLOBAL kept;
  kept = win::HGLOBAL{};
  DisplayStateFn keep = [](win::HGLOBAL block, int, void*) -> win::HGLOBAL {
    if (block) {
      kept = mem_new_copy(mem_deref(block), mem_get_size(block));
      return block;
    }
    win::HGLOBAL out = kept;
    kept = win::HGLOBAL{};
    return out;
  };
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.state = keep;
  send(id, DM_SAVE_STATE, &a);
  ASSERT_TRUE(kept);
  EXPECT_EQ(a.selector, 0);

  // A copy of the record, as a restored list holds it, takes the text back.
  dml_lock(&list);
  std::vector<uint8_t> copy(find(id)->length);
  std::memcpy(copy.data(), find(id), copy.size());
  dml_unlock(&list);
  auto* restored = reinterpret_cast<DisplayObject*>(copy.data());
  dobj_clear_args(&a);
  a.state = keep;
  ex_text_object_message(restored, DM_RESTORE_STATE, &a);
  EXPECT_EQ(a.selector, 0);
  const TextHandle text = txo_text(restored);
  ASSERT_TRUE(text);
  dml_lock(&list);
  EXPECT_NE(text, txo_text(find(id)));
  dml_unlock(&list);
  ExTextEmbed e(text);
  EXPECT_EQ(e.text(), "Saved 7");
  ASSERT_EQ(e.marks().size(), 1u);  // the value stays marked as the expression
  EXPECT_EQ(e.marks()[0].start, 6);
  EXPECT_EQ(e.marks()[0].end, 7);
  ex_text_object_message(restored, DM_REMOVE, nullptr);

  // Nothing to restore: the error, and the object is erased.
  dobj_clear_args(&a);
  a.state = keep;
  ex_text_object_message(restored, DM_RESTORE_STATE, &a);
  EXPECT_EQ(a.selector, 8);
  EXPECT_TRUE(restored->flags & DOBJ_ERASED);
  EXPECT_FALSE(txo_text(restored));
}

// A group's saved members are raw records: a text member must come back
// without the text of the object it was saved from, else the copy and the
// original draw, refresh and destroy one text.
TEST_F(TextTest, GroupMembersComeBackWithoutTheOriginalsText) {
  GroupRecord original_record;
  GroupObject& original = original_record.init(DOBJ_VISIBLE | DOBJ_LAYER_2);
  ASSERT_TRUE(dml_create(&original.members));
  win::HGLOBAL block = stored("Member {Score}");
  const uint32_t id = ex_add_text_object(block, icon, 0, 0, 0, &original.members, nullptr, 1);
  mem_free(block);
  ASSERT_NE(id, 0u);
  dml_lock(&original.members);
  const TextHandle text = txo_text(dml_find(&original.members, id));
  dml_unlock(&original.members);
  ASSERT_TRUE(text);

  static win::HGLOBAL kept;
  kept = win::HGLOBAL{};
  DisplayStateFn keep = [](win::HGLOBAL b, int, void*) -> win::HGLOBAL {
    if (b) {
      kept = mem_new_copy(mem_deref(b), mem_get_size(b));
      return b;
    }
    return std::exchange(kept, win::HGLOBAL{});
  };
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.state = keep;
  grp_save_members(&original.head, &a);
  ASSERT_TRUE(kept);
  // The saved form names no text by its address.
  const auto* saved = static_cast<const uint8_t*>(mem_deref(kept));
  const std::string bytes(reinterpret_cast<const char*>(saved), mem_get_size(kept));
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&text), sizeof text)), std::string::npos);

  GroupRecord copy_record;
  std::memcpy(copy_record.bytes, original_record.bytes, sizeof copy_record.bytes);
  GroupObject& copy = *copy_record.get();
  dobj_clear_args(&a);
  a.state = keep;
  grp_restore_members(&copy.head, &a);
  ASSERT_TRUE(dml_lock(&copy.members));
  DisplayObject* member = dml_first(&copy.members);
  ASSERT_TRUE(member);
  EXPECT_EQ(+member->message, ex_text_object_message);
  EXPECT_NE(txo_text(member), text);
  dml_unlock(&copy.members);

  // Both go: the original's text is destroyed once.
  grp_message(&original.head, DM_REMOVE, nullptr);
  grp_message(&copy.head, DM_NAVIGATION, nullptr);
  grp_message(&copy.head, DM_REMOVE, nullptr);
}

TEST_F(TextTest, AScrollingTextKeepsItsPlaceAndShowsItsFrame) {
  std::string source;
  for (int i = 0; i < 12; ++i) source += "line " + std::to_string(i) + "\r";
  source += "{Score}";
  win::HGLOBAL block = stored(source, 60, 3);
  ASSERT_GT(scrolled, 0);
  win::RECT rect{};
  const uint32_t id = ex_add_text_object(block, icon, 0, 0, 0, &list, &rect, 1);
  mem_free(block);
  ASSERT_NE(id, 0u);
  // The box is the visible frame and the bar beside it, not the whole text.
  EXPECT_EQ(rect.right - rect.left, kLayout.right - kLayout.left + ED_SCROLL_BAR_WIDTH);
  EXPECT_EQ(rect.bottom - rect.top, 60);
  dml_lock(&list);
  DisplayObject* o = find(id);
  const TextHandle text = txo_text(o);
  EXPECT_EQ(reinterpret_cast<ExTextObject*>(o)->txo.non_scrolling, 0);
  dml_unlock(&list);
  EXPECT_EQ(ed_scroll_position(text), scrolled);
  // A longer value lays it out again; the reader stays where they were.
  set_score(123456789);
  send(id, DM_NAVIGATION);
  EXPECT_EQ(ed_scroll_position(text), scrolled);
  EXPECT_NE(shown(id).find("123456789"), std::string::npos);
}

// The engine's movers take a text's box as it reports it and hand it back
// moved: a scrolling and a framed text keep their size however often they
// move, land where they were sent, and keep their lines as laid out (a line
// break the layout would not make shows whether they were laid out again).
TEST_F(TextTest, TextsMovedManyTimesKeepTheirSizeAndTheirLines) {
  std::string source;
  for (int i = 0; i < 12; ++i) source += "line " + std::to_string(i) + "\r";
  for (const int32_t visible : {60, 0}) {
    SCOPED_TRACE(visible ? "scrolling" : "framed");
    win::HGLOBAL block = stored(source, visible, 0, 2);
    const uint32_t id = ex_add_text_object(block, icon, 0, 0, 0, &list, nullptr, 1);
    mem_free(block);
    ASSERT_NE(id, 0u);
    dml_lock(&list);
    DisplayObject* o = find(id);
    const TextHandle text = txo_text(o);
    ASSERT_EQ(ed_has_scroll_state(text) != 0, visible != 0);
    ASSERT_EQ(ed_get_border(text), 2);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    dobj_send(o, DM_GET_BOUNDS, &a);
    const win::RECT before = a.rect;
    win::RECT layout{};
    ed_get_layout_rect(text, &layout);
    const int32_t shown = layout.bottom - layout.top;
    auto* r = static_cast<TextObject*>(win::GlobalLock(text));
    ed_lock_tables(r);
    ASSERT_GT(r->line_count, 2);
    const int16_t odd_break = static_cast<int16_t>(r->lines[1].first - 2);
    r->lines[1].first = odd_break;
    const int32_t line_top = r->lines[1].top - before.top;
    ed_unlock_tables(r);
    win::GlobalUnlock(text);
    int32_t x = before.left, y = before.top;
    for (int step = 0; step < 100; ++step) {
      x += step % 2 ? 3 : -1;
      y += 2;
      ex_place_object(o, x, y);
    }
    dobj_clear_args(&a);
    dobj_send(o, DM_GET_BOUNDS, &a);
    EXPECT_EQ(a.rect.left, x);
    EXPECT_EQ(a.rect.top, y);
    EXPECT_EQ(a.rect.right - a.rect.left, before.right - before.left);
    EXPECT_EQ(a.rect.bottom - a.rect.top, before.bottom - before.top);
    ed_get_layout_rect(text, &layout);
    EXPECT_EQ(layout.bottom - layout.top, shown);
    r = static_cast<TextObject*>(win::GlobalLock(text));
    ed_lock_tables(r);
    EXPECT_EQ(r->lines[1].first, odd_break) << "the lines were laid out again";
    EXPECT_EQ(r->lines[1].top - a.rect.top, line_top) << "the lines moved with the box";
    ed_unlock_tables(r);
    win::GlobalUnlock(text);
    dml_unlock(&list);
  }
}

TEST_F(TextTest, DamagedRecordsMakeNoObject) {
  win::HGLOBAL good = stored("abc {Score}");
  const uint32_t size = mem_get_size(good);
  auto bytes = [&] {
    std::vector<uint8_t> b(size);
    std::memcpy(b.data(), mem_deref(good), size);
    return b;
  };
  // The ranges follow the runs and lines, each section as long as the header
  // says.
  uint32_t ranges_at = 76;
  {
    const auto* p = static_cast<const uint8_t*>(mem_deref(good));
    uint32_t runs = 0, lines = 0;
    std::memcpy(&runs, p + 26, 4);
    std::memcpy(&lines, p + 60, 4);
    ranges_at += runs + lines;
  }
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
    uint32_t width;
  };
  const Case cases[] = {
      {"unknown version", 0, 11, 4},
      {"text past the record", 38, 1000, 4},
      {"range past the text", ranges_at + 2, 40, 2},  // the first range's end
      {"run section not whole entries", 26, 7, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = bytes();
    std::memcpy(b.data() + c.offset, &c.value, c.width);
    win::HGLOBAL block = mem_new_copy(b.data(), size);
    EXPECT_EQ(ex_add_text_object(block, icon, 0, 0, 0, &list, nullptr, 1), 0u);
    mem_free(block);
  }
  EXPECT_EQ(list.used, 4u);  // still empty
  win::HGLOBAL shortened = mem_new_copy(mem_deref(good), 60);
  EXPECT_EQ(ex_add_text_object(shortened, icon, 0, 0, 0, &list, nullptr, 1), 0u);
  mem_free(shortened);
  mem_free(good);
}

TEST_F(TextTest, ErasedMembersLoseTheirTextWhenPurged) {
  const uint32_t id = make("gone");
  ASSERT_NE(id, 0u);
  send(id, DM_ERASE);
  EXPECT_EQ(dobj_purge_list(&list, 1), 1);
  EXPECT_FALSE(find(id));
}

}  // namespace

namespace {

// A display whose text watches its embedded expressions, then calculations
// that change the value: each change is drawn after the step that made it.
TEST_F(TextTest, AWatchedTextIsDrawnAgainWithEachNewValue) {
  engine_test::Picture p;
  win::HGLOBAL block = stored("Score {Score}");
  const win::RECT box{20, 30, 220, 60};
  ASSERT_EQ(pig_record_text(&p.r.c, &box, mem_deref(block), mem_get_size(block)), 0);
  mem_free(block);
  p.store(icon);
  nd_set_attr(icon, 0x2030520, 1);  // Update Displayed Variables
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  add(root(), ND_CALC, "first", "Score := 8");
  add(root(), ND_CALC, "second", "Score := 123456");
  auto region = [this, box] {
    const engine_test::Pixels px = engine_test::stage_pixels(stage);
    std::vector<uint32_t> out;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) out.push_back(px.at(x, y));
    return out;
  };
  start();
  std::vector<std::string> values;
  std::vector<std::vector<uint32_t>> drawn;
  for (int i = 0; i < 200 && !ex_kernel_ended(); ++i) {
    ex_tick();
    if (!ex_kernel_busy()) ex_flush_pending_update();
    if (drawn.empty() && ex_trigger_count() == 1) drawn.push_back(region());  // first shown
    ExprValue last;
    if (ex_trigger_last_value(icon, 1500, &last) && (values.empty() || values.back() != text_of(last))) {
      values.push_back(text_of(last));
      ex_flush_pending_update();
      drawn.push_back(region());
    }
    ev_free_value(&last);
  }
  ASSERT_EQ(ex_trigger_count(), 1);
  // One evaluation per change, each drawn as it came.
  EXPECT_EQ(values, (std::vector<std::string>{"8", "123456"}));
  const std::string watch_line = "watch " + std::to_string(nd_id_number(icon)) + " 1500";
  EXPECT_EQ(std::count(trace.begin(), trace.end(), watch_line), 2);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_NE(drawn[0], drawn[1]);
  EXPECT_NE(drawn[1], drawn[2]);
  // The six-digit value takes more ink than the one-digit ones.
  const auto ink = [](const std::vector<uint32_t>& d) {
    return std::count_if(d.begin(), d.end(), [](uint32_t c) { return c != 0xFFFFFF; });
  };
  EXPECT_GT(ink(drawn[0]), 0);
  EXPECT_GT(ink(drawn[2]), ink(drawn[1]));
  ex_erase_all();
}

}  // namespace

namespace {

// The text of a display's n-th text item read with its values shown, and
// replaced in the stored picture.
TEST_F(TextTest, DisplayTextIsReadAndReplacedInTheStoredPicture) {
  engine_test::Picture p;
  p.rect({0, 0, 10, 10}, 0x0000FF);
  win::HGLOBAL block = stored("Score {Score}");
  const win::RECT box{20, 30, 220, 60};
  ASSERT_EQ(pig_record_text(&p.r.c, &box, mem_deref(block), mem_get_size(block)), 0);
  mem_free(block);
  p.store(icon);
  auto call = [&](int number, std::vector<ExprValue> args) {
    ExprValue out;
    ev_init_value(&out);
    sysfunc_execute(0, number, static_cast<int>(args.size()), args.data(), &out);
    for (ExprValue& a : args) ev_free_value(&a);
    const std::string s = text_of(out);
    ev_free_value(&out);
    return s;
  };
  auto text = [&](const char* t) {
    ExprValue v;
    ev_set_string(&v, t);
    return v;
  };
  const auto id = static_cast<int32_t>(icon);
  EXPECT_EQ(call(31328, {num(id), num(1)}), "Score 7") << "the embedded value shown";
  EXPECT_EQ(call(31328, {num(id), num(2)}), "") << "one text item only";
  EXPECT_EQ(call(31328, {num(id), num(0)}), "");
  EXPECT_EQ(call(31328, {num(static_cast<int32_t>(root())), num(1)}), "") << "not a display icon";

  const RecordId record = nd_graphics_record(icon);
  const uint32_t size_before = rm_record_size(record, 1);
  IconFileEntry* file = nd_file_entry(1);
  file->flags = static_cast<uint8_t>(file->flags & ~ND_FILE_CHANGED);
  call(31329, {num(id), num(2), text("nowhere")});
  EXPECT_EQ(rm_record_size(record, 1), size_before) << "no second text item: nothing changes";
  EXPECT_FALSE(file->flags & ND_FILE_CHANGED);

  call(31329, {num(id), num(1), text("New words here")});
  EXPECT_EQ(call(31328, {num(id), num(1)}), "New words here");
  EXPECT_TRUE(file->flags & ND_FILE_CHANGED) << "the icon is marked changed";
}

}  // namespace
