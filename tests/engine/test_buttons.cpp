// Buttons at run time: their looks in step with the response, presses
// released inside and outside, toggles that remember their state, the
// default button, the Enter key and key shortcuts starting a button's
// response once, an interaction's buttons drawn above while its own
// object is dragged, and a waiting interaction's objects resumed in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/btndraw.h"
#include "display/button.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "engine/exbutton.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exobj.h"
#include "engine/xv.h"
#include "input_test_util.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "text/tstyle.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::InputTest;

constexpr int kNumber = 6;

struct ButtonsTest : InputTest {
  IconId quiz = 0;
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(btn_startup(), 1);
    declare("n");
    add(root(), ND_CALC, "init", "n := 0");
    quiz = add(root(), ND_INTERACTION, "quiz");
  }
  void TearDown() override {
    ex_stop();
    btn_shutdown();
    // The library leaves its file hooks behind; the next piece is made without them.
    nd_file_hooks().buttons_new = nullptr;
    nd_file_hooks().buttons_load = nullptr;
    InputTest::TearDown();
  }
  IconId button(const char* title, NdRect area, bool shown_inactive = true, bool make_default = false) {
    const IconId r = response(quiz, ANS_BUTTON_RESPONSE, title);
    nd_set_response_rect(r, &area);
    nd_set_attr(r, ANS_BUTTON, kNumber);
    nd_set_attr(r, RO_SHOWN_INACTIVE, shown_inactive);
    nd_set_attr(r, RO_MAKE_DEFAULT, make_default);
    add(r, ND_CALC, "count", "n := n + 1");
    return r;
  }
  static int state(IconId r, uint16_t* flags = nullptr) { return ex_button_state(r, 1, flags, nullptr, 0); }
  void click(int x0, int y0, int x1, int y1) {
    ex_mouse_down(x0, y0, 0);
    ex_mouse_up(x1, y1);
    settle();
  }
};

TEST_F(ButtonsTest, LooksFollowActiveShownAndChecked) {
  struct Case {
    const char* active_if;
    bool shown_inactive;
    bool checked;
    int state;
    bool hidden;
  } cases[] = {
      {"1", true, false, 0, false}, {"1", false, false, 0, false}, {"0", true, false, 3, false},
      {"0", false, false, 3, true}, {"1", true, true, 4, false},   {"0", true, true, 7, false},
  };
  std::vector<IconId> buttons;
  int x = 0;
  for (const Case& c : cases) {
    const IconId r = button("b", {x, 0, x + 40, 20}, c.shown_inactive);
    x += 50;
    ASSERT_EQ(ex_store_icon_expr(r, RT_ACTIVE_IF, c.active_if, 0), 0);
    if (c.checked) ex_icon_word_set(r, RW_CHECKED, RW_CHECKED);
    buttons.push_back(r);
  }
  start();
  // Checked states survive in the run-time word, which the start clears.
  for (size_t k = 0; k < buttons.size(); ++k)
    if (cases[k].checked) ex_icon_word_set(buttons[k], RW_CHECKED, RW_CHECKED);
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  for (size_t k = 0; k < buttons.size(); ++k) {
    uint16_t flags = 0;
    EXPECT_EQ(state(buttons[k], &flags), cases[k].state) << k;
    EXPECT_EQ((flags & BTNF_HIDDEN) != 0, cases[k].hidden) << k;
    uint32_t icon = 0;
    int object = 0;
    const bool hit =
        ex_hit_test(static_cast<int32_t>(k * 50 + 10), 10, 0, &icon, &object) != 0 && icon == buttons[k];
    EXPECT_EQ(hit, !cases[k].hidden) << k << ": a hidden button is never hit";
  }
  click(60, 10, 60, 10);
  EXPECT_EQ(value("n"), "1") << "a plain active button runs its response";
  click(110, 10, 110, 10);
  EXPECT_EQ(value("n"), "1") << "an inactive button shown disabled takes no press";
}

TEST_F(ButtonsTest, ReleasingOutsideRunsNothingAndTogglesRemember) {
  const IconId b = button("toggle", {10, 10, 90, 34});
  ButtonRecord* record = btn_lock_record(btn_make_id(1, kNumber));
  ASSERT_TRUE(record);
  record->flags |= BTN_TOGGLE;
  btn_unlock_record(btn_make_id(1, kNumber), record, true);
  start();
  settle();
  ex_mouse_down(20, 20, 0);
  EXPECT_EQ(state(b), 2) << "pressed";
  ex_mouse_move(200, 200);
  EXPECT_EQ(state(b), 0) << "up while the pointer is off it";
  ex_mouse_up(200, 200);
  settle();
  EXPECT_EQ(value("n"), "0");
  EXPECT_EQ(state(b), 0);
  EXPECT_FALSE(ex_icon_word(b) & RW_CHECKED);

  click(20, 20, 20, 20);
  EXPECT_EQ(value("n"), "1");
  EXPECT_TRUE(ex_icon_word(b) & RW_CHECKED);
  EXPECT_EQ(state(b), 4) << "checked and up";
  click(20, 20, 20, 20);
  EXPECT_EQ(value("n"), "2");
  EXPECT_FALSE(ex_icon_word(b) & RW_CHECKED) << "clicked twice: unchecked";
  click(20, 20, 20, 20);
  ASSERT_TRUE(ex_icon_word(b) & RW_CHECKED);
  // Made again, the button takes its checked state from the run-time word.
  ex_erase_object(b, 1);
  ex_show_button(b, 1);
  EXPECT_EQ(state(b) & 4, 4);
}

TEST_F(ButtonsTest, AnInteractionsButtonsDrawAboveWhileItsObjectIsDragged) {
  engine_test::Picture().rect({200, 100, 240, 140}, 0x0000FF).store(quiz);
  const IconId b = button("b", {10, 10, 90, 34});
  start();
  settle();
  ASSERT_TRUE(ex_object_exists(quiz, 0));
  nd_set_attr(quiz, 0x20306C0, 1);
  ex_icon_word_set(quiz, EXW_ATTR_20306C0, EXW_ATTR_20306C0);
  auto drawing_class = [b] {
    DisplayObject* o = ex_find_object(b, 1);
    const int c = o ? o->flags & EXO_CLASS_MASK : -1;
    ex_unlock_objects();
    return c;
  };
  EXPECT_EQ(drawing_class(), 2);
  ex_mouse_down(220, 120, 0);
  ASSERT_EQ(ex_tracking_mode(), EXTR_DRAG);
  EXPECT_EQ(drawing_class(), 4) << "while dragged";
  ex_mouse_move(250, 150);
  ex_mouse_up(250, 150);
  EXPECT_EQ(drawing_class(), 2) << "dropped";

  ex_icon_word_set(quiz, EXW_ATTR_20306C0 | EXW_INITIALISED, EXW_INITIALISED);
  ex_mouse_down(250, 150, 0);
  ex_mouse_move(200, 150);
  ASSERT_EQ(ex_tracking_mode(), EXTR_FREE_DRAG);
  EXPECT_EQ(drawing_class(), 4) << "a free drag likewise";
  ex_mouse_up(200, 150);
  EXPECT_EQ(drawing_class(), 2);
}

TEST_F(ButtonsTest, TheFirstDefaultButtonIsTheDefaultUntilErased) {
  const IconId first = button("first", {10, 10, 90, 34}, true, true);
  const IconId second = button("second", {10, 50, 90, 74}, true, true);
  start();
  settle();
  EXPECT_EQ(ex_default_button(), first);
  uint16_t flags = 0;
  state(second, &flags);
  EXPECT_FALSE(flags & BTNF_DEFAULT);
  ex_erase_object(first, 1);
  EXPECT_EQ(ex_default_button(), 0u) << "erased: none is the default";
  ex_erase_object(second, 1);
  ex_show_button(second, 1);
  EXPECT_EQ(ex_default_button(), second) << "made again while none is registered";
}

// The brief press ends with the click action, which chooses the response:
// the Enter key and a key shortcut start it once, not twice.
TEST_F(ButtonsTest, EnterAndShortcutsRunTheResponseOnceAfterThePressedLook) {
  const IconId ok = button("OK", {10, 10, 90, 34}, true, true);
  set_keys(ok, "k");
  win::test::set_tick(1000);
  start();
  settle();
  ASSERT_EQ(ex_default_button(), ok);
  trace.clear();
  press(13);
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(entered(ok), 1);
  EXPECT_GE(win::GetTickCount(), 1150u) << "the pressed look waited under the driven clock";
  EXPECT_EQ(state(ok), 0) << "released again";
  trace.clear();
  press('k');
  EXPECT_EQ(value("n"), "2");
  EXPECT_EQ(entered(ok), 1);
}

TEST_F(ButtonsTest, NewAreasGoBelowTheOthersThenBeside) {
  struct Case {
    int16_t type;
    win::RECT expected;
  } cases[] = {{ANS_TARGET_AREA, {96, 32, 176, 112}},   // as high as wide
               {ANS_TARGET_AREA, {96, 120, 176, 200}},  // the last one's size, below it
               {ANS_HOT_SPOT, {184, 32, 264, 56}}};     // no room left below: the next column
  for (const Case& c : cases) {
    const IconId r = response(quiz, c.type, "area");
    ex_default_response_area(r, 0);
    NdRect got{};
    ASSERT_TRUE(nd_get_response_rect(r, &got));
    EXPECT_EQ((std::vector<int32_t>{got.left, got.top, got.right, got.bottom}),
              (std::vector<int32_t>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
        << c.type;
  }
}

// A wait icon's Continue button: the file's label and a rectangle stored
// for next time; a click on it ends the wait, a release beside it does not.
TEST_F(ButtonsTest, AContinueButtonEndsTheWaitOfItsIcon) {
  ASSERT_EQ(ex_set_continue_label(1, "Go on", 0), 0);
  const IconId wait = add(root(), ND_WAIT, "wait");
  nd_set_attr(wait, 0x2000520, 1);  // shows a Continue button
  nd_set_attr(wait, 0x2000640, 0);
  nd_set_attr(wait, 0x2000780, 0);
  add(root(), ND_CALC, "after", "n := 1");
  start();
  for (int i = 0; i < 50 && !(ex_current_icon() == wait && ex_kernel_state() == EXK_WAIT); ++i) ex_tick();
  ASSERT_EQ(ex_current_icon(), wait);
  char label[32] = {};
  uint16_t flags = 0;
  ASSERT_EQ(ex_button_state(wait, 4, &flags, label, sizeof label), 0);
  EXPECT_STREQ(label, "Go on");
  EXPECT_FALSE(flags & BTNF_DEFAULT) << "a wait that does not continue on a key has no default look";
  int16_t stored[4] = {};
  ASSERT_EQ(nd_get_block(wait, 6, stored, sizeof stored), sizeof stored) << "the rectangle is kept";
  const int x = (stored[0] + stored[2]) / 2, y = (stored[1] + stored[3]) / 2;
  ex_mouse_down(x, y, 0);
  ex_mouse_up(stored[2] + 50, stored[3] + 50);
  for (int i = 0; i < 10; ++i) ex_tick();
  EXPECT_EQ(ex_current_icon(), wait) << "released beside the button";
  ex_mouse_down(x, y, 0);
  ex_mouse_up(x, y);
  for (int i = 0; i < 50 && !ex_kernel_ended(); ++i) ex_tick();
  EXPECT_EQ(value("n"), "1");
}

// After an edit a button's rectangle is fitted to the button again (shrunk
// or grown by 4 pixels when asked; images of a fixed size keep a larger
// rectangle), the file's Continue rectangles follow a buttons-changed
// notice, and a remade button shows its new title.
TEST_F(ButtonsTest, EditedButtonsAreRefittedAndMadeAgain) {
  btn_file_opened(1, true);
  ButtonRecord record{};
  record.flags = BTN_CUSTOM;
  btn_reset_states(&record, 0);
  btn_set_state_has(&record, 0, 0, BTN_KIND_IMAGE, true);
  record.width = 20;
  record.height = 10;
  ButtonInfo info{};
  btn_info_set_name(&info, "twenty");
  const ButtonId id = btn_add_to_file(1, &record, &info);
  ASSERT_NE(id, 0u);
  const IconId small = button("Small", {10, 10, 15, 15});
  const IconId large = button("Large", {100, 10, 400, 300});
  nd_set_attr(small, ANS_BUTTON, btn_id_number(id));
  nd_set_attr(large, ANS_BUTTON, btn_id_number(id));
  ASSERT_EQ(ex_set_continue_label(1, "Go on", 0), 0);
  const IconId wait = add(root(), ND_WAIT, "wait");
  const int16_t stored[4] = {20, 320, 300, 460};
  ASSERT_EQ(nd_put_block(wait, 6, stored, sizeof stored), 0);
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);

  const auto area = [](IconId r) {
    NdRect a{};
    EXPECT_TRUE(nd_get_response_rect(r, &a));
    return std::vector<int32_t>{a.left, a.top, a.right, a.bottom};
  };
  ex_refresh_response_button(small);
  EXPECT_EQ(area(small), (std::vector<int32_t>{10, 10, 30, 20})) << "grown to the images";
  ex_refresh_response_button(large);
  EXPECT_EQ(area(large), (std::vector<int32_t>{100, 10, 400, 300})) << "fixed images keep the extent";
  ASSERT_EQ(ex_refit_button_rect(small, 1, 2, 0), 1);
  EXPECT_EQ(area(small), (std::vector<int32_t>{6, 6, 34, 24}));
  ASSERT_EQ(ex_refit_button_rect(small, 1, 1, 0), 1);
  EXPECT_EQ(area(small), (std::vector<int32_t>{10, 10, 30, 20})) << "the grown rectangle kept, then shrunk";

  // The buttons-changed notice: without refit the Continue rectangle stays;
  // with refit it is fitted again and shrunk by 4.
  uint8_t notice[16] = {};
  notice[10] = 1;
  ex_broadcast_edit(EX_EDIT_BUTTONS_CHANGED, notice);
  int16_t block[4] = {};
  ASSERT_EQ(nd_get_block(wait, 6, block, sizeof block), sizeof block);
  EXPECT_EQ((std::vector<int16_t>(block, block + 4)), (std::vector<int16_t>(stored, stored + 4)));
  win::RECT fitted{stored[0], stored[1], stored[2], stored[3]};
  ex_fit_rect_to_button(wait, 4, &fitted, 1);
  notice[0] = 1;
  ex_broadcast_edit(EX_EDIT_BUTTONS_CHANGED, notice);
  ASSERT_EQ(nd_get_block(wait, 6, block, sizeof block), sizeof block);
  EXPECT_EQ((std::vector<int32_t>{block[0], block[1], block[2], block[3]}),
            (std::vector<int32_t>{fitted.left + 4, fitted.top + 4, fitted.right - 4, fitted.bottom - 4}));

  nd_set_title(small, "Renamed");
  ex_remake_button(small);
  char label[32] = {};
  uint16_t flags = 0;
  EXPECT_EQ(ex_button_state(small, 1, &flags, label, sizeof label), 0);
  EXPECT_STREQ(label, "Renamed");
  EXPECT_TRUE(flags & BTNF_ACTIVE);
}

// An area response shown for editing: a dotted grey frame crossed for a
// target area, its title in black; hits on the label and near the frame
// line only; a new rectangle is at least 8 by 8 and becomes the area.
TEST_F(ButtonsTest, EditingOutlinesDrawHitAndStoreTheArea) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId target = response(quiz, ANS_TARGET_AREA, "Drop");
  const NdRect area{40, 40, 200, 150};
  nd_set_response_rect(target, &area);
  start();
  settle();
  ex_show_response_outline(target);
  ex_flush_pending_update();
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  ASSERT_GT(p.w, 200);
  int grey_on_top = 0;
  for (int x = 60; x < 200; ++x) grey_on_top += p.at(x, 40) == 0x7F7F7Fu;
  EXPECT_GT(grey_on_top, 20) << "dotted";
  EXPECT_LT(grey_on_top, 140) << "dotted, not solid";
  int grey_on_diagonal = 0;
  for (int d = -1; d <= 1; ++d)
    grey_on_diagonal += p.at(120 + d, 95) == 0x7F7F7Fu || p.at(120, 95 + d) == 0x7F7F7Fu;
  EXPECT_GT(grey_on_diagonal, 0) << "the cross of a target area";
  int black = 0;
  for (int y = 50; y < 70; ++y)
    for (int x = 44; x < 80; ++x) black += p.at(x, y) == 0;
  EXPECT_GT(black, 5) << "the label";

  DisplayObject* o = ex_find_object(target, 1);
  ASSERT_TRUE(o);
  struct Hit {
    int x, y;
    bool hits;
  } hits[] = {{50, 55, true},    {190, 42, true},  {201, 100, true},  {120, 151, true},
              {150, 120, false}, {30, 100, false}, {120, 153, false}, {202, 100, false}};
  for (const Hit& h : hits) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = h.x;
    a.y = h.y;
    EXPECT_EQ(dobj_send(o, DM_HIT, &a) == -1, h.hits) << h.x << "," << h.y;
  }
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.rect = {10, 12, 13, 14};
  dobj_send(o, DM_SET_BOUNDS, &a);
  dobj_send(o, DM_BOUNDS_CHANGED, nullptr);
  ex_unlock_objects();
  NdRect got{};
  ASSERT_TRUE(nd_get_response_rect(target, &got));
  EXPECT_EQ((std::vector<int32_t>{got.left, got.top, got.right, got.bottom}),
            (std::vector<int32_t>{10, 12, 18, 20}));
}

// A new Continue rectangle never lies exactly over a response button on
// screen: it steps by (8, 8).
// The response message that shows a response for editing draws the
// outline of hot spots and target areas; a hot object, whose area is that
// of its objects, shows none.
TEST_F(ButtonsTest, ShownForEditingAreasGetTheirOutline) {
  const IconId spot = response(quiz, ANS_HOT_SPOT, "Spot");
  const IconId drop = response(quiz, ANS_TARGET_AREA, "Drop");
  const IconId hot = response(quiz, ANS_HOT_OBJECT, "Hot");
  const NdRect area{40, 40, 120, 90};
  nd_set_response_rect(spot, &area);
  start();
  settle();
  for (IconId r : {spot, drop, hot}) {
    EXPECT_FALSE(ex_object_exists(r, 1));
    ResponseMessage m;
    m.code = RM_OUTLINE;
    m.interaction = quiz;
    ex_send_response(r, &m);
  }
  EXPECT_TRUE(ex_object_exists(spot, 1));
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(spot, 1, &r));
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int32_t>{40, 40, 120, 90}));
  EXPECT_TRUE(ex_object_exists(drop, 1)) << "an area made for it";
  EXPECT_FALSE(ex_object_exists(hot, 1));
}

TEST_F(ButtonsTest, ANewContinueButtonStepsOffAResponseButton) {
  const IconId first = add(root(), ND_WAIT, "first");
  win::RECT before{};
  ASSERT_EQ(ex_button_rect(first, 4, &before), 1);
  button("Over", {before.left, before.top, before.right, before.bottom});
  const IconId second = add(root(), ND_WAIT, "second");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  win::RECT after{};
  ASSERT_EQ(ex_button_rect(second, 4, &after), 1);
  EXPECT_EQ((std::vector<int32_t>{after.left, after.top, after.right, after.bottom}),
            (std::vector<int32_t>{before.left + 8, before.top + 8, before.right + 8, before.bottom + 8}));
}

// The presentation's objects of the kinds a waiting interaction shows (a
// display, response buttons, the text entry field) are saved and resumed
// with the same kinds, places and stacking order.
TEST_F(ButtonsTest, EveryKindOfObjectComesBackWithTheSavedState) {
  ASSERT_EQ(txtstyle_init(), 1);
  ASSERT_EQ(ts_open_table(1), 0);
  const IconId pic = add(root(), ND_DISPLAY, "picture");
  nd_unlink_icon(quiz);  // the interaction comes after the picture
  nd_link_at(quiz, root(), ND_LIST_MAIN, 10000);
  engine_test::Picture().rect({150, 100, 200, 150}, 0x0000FF).store(pic);
  button("Yes", {10, 10, 60, 30});
  button("No", {70, 10, 120, 30});
  const IconId spot = response(quiz, ANS_HOT_SPOT, "spot");
  const NdRect area{20, 60, 80, 90};
  nd_set_response_rect(spot, &area);
  response(quiz, ANS_TEXT_ENTRY, "typed");
  struct Seen {
    uint32_t icon;
    int number;
    DisplayMessageFn kind;
    win::RECT rect;
    bool operator==(const Seen& o) const {
      return icon == o.icon && number == o.number && kind == o.kind && win::EqualRect(&rect, &o.rect);
    }
  };
  auto objects = [] {
    std::vector<Seen> out;
    ex_for_each_object_up(
        [](DisplayObject* o, EngineObjectTail* t, void* data) {
          static_cast<std::vector<Seen>*>(data)->push_back(
              {t->owner.icon, t->owner.number, t->owner.kind_message, obj_rect_get(o->bounds)});
          return 1;
        },
        &out, nullptr, nullptr);
    return out;
  };
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  const std::vector<Seen> before = objects();
  std::vector<DisplayMessageFn> kinds;
  for (const Seen& o : before)
    if (std::find(kinds.begin(), kinds.end(), o.kind) == kinds.end()) kinds.push_back(o.kind);
  ASSERT_GE(kinds.size(), 3u) << "a display, buttons and the entry field at least";
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  settle();
  EXPECT_TRUE(objects() == before);
  ex_stop();
  ts_close_table(1);
  txtstyle_shutdown();
}

TEST(ButtonLabelTest, LabelsAreCutAtWholeCharactersAndEnded) {
  char plain[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // not ended
  ex_cut_label(plain, sizeof plain);
  EXPECT_STREQ(plain, "abcdefg");
  win::test::set_code_page(932);
  // Six bytes fit: the third double-byte character would be split.
  char wide[8] = {'\x82', '\xA0', '\x82', '\xA2', 'x', '\x82', '\xA4', 0};
  ex_cut_label(wide, 7);
  EXPECT_STREQ(wide, "\x82\xA0\x82\xA2x");
  char lone[4] = {'a', '\x82', 0, 0};  // a lead byte with nothing after it
  ex_cut_label(lone, sizeof lone);
  EXPECT_STREQ(lone, "a");
  win::test::set_code_page(1252);
}

}  // namespace
