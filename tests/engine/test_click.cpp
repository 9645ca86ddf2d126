// Mouse tracking: the modes a press starts and their thresholds, a press on
// nothing ending a pause, held highlights released inside and outside,
// drags of movable objects dropped on a target area and beside it, the
// on-screen constraint at the window's edges, a free drag kept by the
// presentation window, a double-click on an object that matched nothing
// opening its icon, and right-button objects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display_test_util.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exinter.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/task.h"
#include "shell/wind_a.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;

// COLORREF keeps red in its low byte, so this is pure red. White reads the same in either byte
// order, so the pixel value below needs no swap.
constexpr win::COLORREF kRed = 0x0000FF;
constexpr uint32_t kWhitePx = 0xFFFFFF;
using XY = std::pair<int, int>;

// Every test shares one layout: two 20-pixel squares, "piece" centred on 20,20 and "other" on
// 20,70, and an interaction with a target area and a hot spot. The literal coordinates in the
// tests are chosen against these rectangles, so moving one changes what a press hits. The point
// 300,20 lies outside all of them.
struct ClickTest : EngineTest {
  IconId piece = 0, other = 0, quiz = 0, target = 0, spot = 0;
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    win::test::set_tick(20000);
    // Tracking state lives in the engine, not in the fixture, so it is cleared before and after
    // each test; a press left held would otherwise carry over into the next one.
    ex_reset_tracking();
    piece = shape("piece", {10, 10, 30, 30});
    other = shape("other", {10, 60, 30, 80});
    quiz = add(root(), ND_INTERACTION, "quiz");
    target = response(ANS_TARGET_AREA, "target", {200, 100, 260, 160});
    // The list holds icon numbers one byte each, with zeros filling the unused places. The cast
    // keeps only the low byte, so the piece's number has to stay below 256.
    const uint8_t targets[4] = {static_cast<uint8_t>(nd_id_number(piece)), 0, 0, 0};
    EXPECT_EQ(nd_put_block(target, RT_TARGETS, targets, 4), 0);
    spot = response(ANS_HOT_SPOT, "spot", {100, 180, 160, 220});
    nd_set_attr(spot, RO_HIGHLIGHT, 1);
    nd_set_attr(spot, RO_IN_AREA, 0);
  }
  void TearDown() override {
    ex_reset_tracking();
    ex_erase_all();
    EngineTest::TearDown();
  }
  IconId shape(const char* title, win::RECT r) {
    const IconId icon = add(root(), ND_DISPLAY, title);
    Picture().rect(r, kRed).store(icon);
    return icon;
  }
  // Adds the response under quiz, so quiz must exist before the first call. With branch 1 a match
  // leaves the interaction, which is why tests that need it still waiting first make sure nothing
  // has matched.
  IconId response(int16_t type, const char* title, NdRect area) {
    const IconId r = add(quiz, ND_MAP, title);
    ans_set_type(r, type);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, 1);  // exit the interaction
    nd_set_response_rect(r, &area);
    return r;
  }
  // Starts a free drag of "other" (made free to drag) to 60,90, the piece
  // not yet changed.
  void free_drag_other() {
    // A fatal assertion returns only from the function it stands in. The wrapper makes a failed
    // start stop this helper too, and the callers wrap this helper for the same reason.
    ASSERT_NO_FATAL_FAILURE(run_to_quiz());
    // The second argument selects the bits to change and the third gives their new values, so this
    // clears the attribute bit and sets the initialised bit. That pair makes the object free to
    // drag; clearing both makes it immovable.
    ex_icon_word_set(other, EXW_ATTR_20306C0 | EXW_INITIALISED, EXW_INITIALISED);
    nd_file_set_changed(1, false);
    ex_mouse_down(20, 70, 0);
    ex_mouse_move(60, 90);
    ASSERT_EQ(ex_tracking_mode(), EXTR_FREE_DRAG);
  }
  // Runs the piece until the interaction waits.
  void run_to_quiz() {
    start();
    // Being current is not enough, since the quiz becomes current before it waits for input. The
    // limit of 200 turns a run that never arrives into a failed assertion below instead of a hang.
    for (int i = 0; i < 200 && !(ex_current_icon() == quiz && ex_kernel_state() == EXK_WAIT); ++i) {
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
    ASSERT_EQ(ex_current_icon(), quiz);
    ASSERT_EQ(ex_kernel_state(), EXK_WAIT);
    ex_flush_pending_update();
  }
  void movable(IconId icon, int option) {
    // Option 1 lets the object go where it is dragged and option 3 keeps it within the window. The
    // option is stored as an attribute, and the icon word's bit is set with it so that the object
    // counts as movable.
    nd_set_attr(icon, 0x20306C0, option);
    ex_icon_word_set(icon, EXW_ATTR_20306C0, EXW_ATTR_20306C0);
  }
  static XY centre(IconId icon) {
    win::POINT p{-1, -1};
    ex_object_position(icon, 0, &p);
    return {p.x, p.y};
  }
  static std::string sysvar_text(const char* name) {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(expr_test::kContext, sysvar_lookup(name), 0, &v);
    // The text is copied out before the value is freed.
    const std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
  // Flushes the pending update before reading. The highlight test calls stage_pixels directly
  // where it must see what the mouse call itself has painted.
  engine_test::Pixels pixels() {
    ex_flush_pending_update();
    return engine_test::stage_pixels(stage);
  }
};

TEST_F(ClickTest, PressesStartTheirModesAndTheThresholdsEndThem) {
  run_to_quiz();
  movable(piece, 1);
  ex_icon_word_set(other, EXW_ATTR_20306C0 | EXW_INITIALISED, EXW_INITIALISED);
  // The two limits differ at exactly 5 pixels. From 20,70 to 23,74 is 3 across and 4 down, a
  // distance of 5, and the free drag starts. From 300,20 to 305,20 is also 5, yet the press on
  // nothing is kept; only 305,21, about 5.1 away, ends it.
  struct Case {
    const char* name;
    win::POINT press, move;
    int after_press, after_move;
  } cases[] = {
      {"movable", {20, 20}, {21, 20}, EXTR_DRAG, EXTR_DRAG},
      {"free drag below 5 pixels", {20, 70}, {24, 70}, EXTR_MAY_DRAG, EXTR_MAY_DRAG},
      {"free drag at 5 pixels", {20, 70}, {23, 74}, EXTR_MAY_DRAG, EXTR_FREE_DRAG},
      {"nothing, 5 pixels", {300, 20}, {305, 20}, EXTR_NOT_MOVABLE, EXTR_NOT_MOVABLE},
      {"nothing, past 5 pixels", {300, 20}, {305, 21}, EXTR_NOT_MOVABLE, EXTR_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ex_mouse_down(c.press.x, c.press.y, 0);
    EXPECT_EQ(ex_tracking_mode(), c.after_press);
    ex_mouse_move(c.move.x, c.move.y);
    EXPECT_EQ(ex_tracking_mode(), c.after_move);
    // Undoes any drag before the release, so the objects are back at their starting places for the
    // next case and the check of the centre of "other" holds.
    ex_mouse_move(c.press.x, c.press.y);  // back where it was pressed
    ex_mouse_up(c.press.x, c.press.y);
    EXPECT_EQ(ex_tracking_mode(), EXTR_IDLE);
    EXPECT_TRUE(ex_mouse_idle());
  }
  EXPECT_EQ(centre(other), XY(20, 70)) << "a drag of under 5 pixels is a click";
  EXPECT_EQ(sysvar_text("ObjectClicked"), "") << "the last press was on nothing";
  EXPECT_EQ(sysvar_text("LastObjectClicked"), "other");
}

TEST_F(ClickTest, ObjectsNotMovableCannotBeDraggedAtAll) {
  run_to_quiz();
  ex_icon_word_set(other, EXW_ATTR_20306C0 | EXW_INITIALISED, 0);  // Movable assigned false
  ex_mouse_down(20, 70, 0);
  EXPECT_EQ(ex_tracking_mode(), EXTR_NOT_MOVABLE);
  // 40 pixels is far past the free drag's threshold, so distance alone cannot be what keeps the
  // object in place.
  ex_mouse_move(60, 70);
  ex_mouse_up(60, 70);
  EXPECT_EQ(centre(other), XY(20, 70));
}

TEST_F(ClickTest, HeldHighlightMatchesOnlyWhenReleasedInsideAfterItsMoment) {
  run_to_quiz();
  const uint32_t before = pixels().at(130, 200);
  ex_mouse_down(130, 200, 0);
  EXPECT_EQ(ex_tracking_mode(), EXTR_HIGHLIGHT);
  EXPECT_NE(engine_test::stage_pixels(stage).at(130, 200), before) << "inverted while held";
  ex_mouse_move(10, 200);
  EXPECT_EQ(engine_test::stage_pixels(stage).at(130, 200), before) << "outside: shown plainly";
  ex_mouse_up(10, 200);
  EXPECT_EQ(ex_last_match(quiz), 0u) << "released outside: no match";
  EXPECT_EQ(ex_current_icon(), quiz);

  // Taken before the press. The release follows at once, so the time measured is what the two
  // calls themselves spend.
  const uint32_t pressed = win::GetTickCount();
  ex_mouse_down(130, 200, 0);
  ex_mouse_up(131, 201);
  EXPECT_GE(win::GetTickCount() - pressed, EXC_HIGHLIGHT_MS) << "slept out the highlight's moment";
  EXPECT_EQ(engine_test::stage_pixels(stage).at(130, 200), before);
  EXPECT_EQ(ex_last_match(quiz), spot);
}

TEST_F(ClickTest, DropsOnATargetMatchAndBesideItStayWhereDropped) {
  run_to_quiz();
  movable(piece, 1);
  // The press is 5 pixels up and left of the centre, and the drag keeps that grip: dropped at
  // 50,50, the centre lands on 55,55 and not under the cursor.
  ex_mouse_down(15, 15, 0);
  ex_mouse_move(50, 50);
  ex_mouse_up(50, 50);
  EXPECT_EQ(centre(piece), XY(55, 55)) << "left where dropped";
  EXPECT_EQ(sysvar_text("ObjectMoved"), "piece");
  EXPECT_EQ(ex_last_match(quiz), 0u);
  // The square now covers 45 to 65, so its old place must have been repainted as background.
  EXPECT_EQ(pixels().at(20, 20), kWhitePx);

  // The first drop matched nothing, so the quiz is still waiting and the same object can be
  // dragged again. 230,130 is the middle of the target area.
  ex_mouse_down(55, 55, 0);
  ex_mouse_move(230, 130);
  ex_mouse_up(230, 130);
  EXPECT_EQ(ex_last_match(quiz), target);
}

TEST_F(ClickTest, OnScreenDragsKeepTheObjectInsideTheWindow) {
  run_to_quiz();
  movable(piece, 3);
  win::RECT stage_rect{};
  ex_stage_rect(&stage_rect);
  // Held by its centre, the object's centre equals the cursor wherever the limit does not act.
  // Half its size is 10, so the centre can come no nearer than 10 to an edge.
  ex_mouse_down(20, 20, 0);
  struct Case {
    win::POINT to;
    XY want;
  } cases[] = {{{-50, -50}, {10, 10}},
               {{5000, 100}, {static_cast<int>(stage_rect.right) - 10, 100}},
               {{100, 5000}, {100, static_cast<int>(stage_rect.bottom) - 10}},
               {{150, 120}, {150, 120}}};
  // One press is held through all the cases. The last returns to 150,120 exactly, which shows that
  // the earlier overshoot past the edges is not added to the position.
  for (const Case& c : cases) {
    ex_mouse_move(c.to.x, c.to.y);
    EXPECT_EQ(centre(piece), c.want) << c.to.x << "," << c.to.y;
  }
  ex_mouse_up(150, 120);
}

TEST_F(ClickTest, AFreeDragIsKeptAsAChangeOfThePiece) {
  ASSERT_NO_FATAL_FAILURE(free_drag_other());
  ex_mouse_up(60, 90);
  EXPECT_EQ(centre(other), XY(60, 90));
  EXPECT_TRUE(nd_file_is_changed(1)) << "the object's new place belongs to the piece";

  // Clears the mark left by the drag, so that the click alone could set it again.
  nd_file_set_changed(1, false);
  ex_mouse_down(60, 90, 0);
  ex_mouse_up(60, 90);
  EXPECT_FALSE(nd_file_is_changed(1)) << "a click moves nothing";
}

TEST_F(ClickTest, AFreeDragWhoseObjectWentLeavesAnOuterLockHeld) {
  ASSERT_NO_FATAL_FAILURE(free_drag_other());
  ex_erase_object(other, 0);  // as a calculation or a component may while the drag runs
  // Finding an object also locks the object list until ex_unlock_objects. The count of exactly 1
  // shows that the running drag holds no lock of its own between mouse calls.
  DisplayObject* held = ex_find_object(piece, 0);
  ASSERT_TRUE(held);
  ASSERT_EQ(scr_list()->lock_count, 1);
  ex_mouse_up(60, 90);
  EXPECT_EQ(scr_list()->lock_count, 1) << "the drop must not release a lock it never took";
  EXPECT_TRUE(scr_list()->data) << "the outer holder's pointers stay good";
  EXPECT_FALSE(nd_file_is_changed(1)) << "nothing was there to keep";
  ex_unlock_objects();
  EXPECT_EQ(scr_list()->lock_count, 0);
}

// The fake below captures nothing, so it records its calls here; the test clears the list before
// installing it.
std::vector<std::pair<int, uint32_t>> g_opened;

TEST_F(ClickTest, ADoubleClickThatMatchesNothingOpensTheObjectsIcon) {
  run_to_quiz();
  g_opened.clear();
  wind_set_open_fake([](int kind, uint32_t icon, const win::POINT*, win::HWND) {
    g_opened.emplace_back(kind, icon);
    return win::HWND{};
  });
  ex_mouse_down(20, 20, 1);
  EXPECT_EQ(ex_tracking_mode(), EXTR_IDLE);
  EXPECT_EQ(win::GetCapture(), win::HWND());
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], std::make_pair(wind_kind_for_icon(piece), uint32_t{piece}));
  ex_mouse_up(20, 20);

  ex_mouse_down(300, 20, 1);  // on nothing
  ex_mouse_up(300, 20);
  // The match takes precedence over opening an icon: the press starts the highlight and the count
  // of opened windows stays at 1.
  ex_mouse_down(130, 200, 1);  // on the hot spot, which matches
  EXPECT_EQ(ex_tracking_mode(), EXTR_HIGHLIGHT);
  ex_mouse_up(130, 200);
  EXPECT_EQ(g_opened.size(), 1u) << "nothing else opened";
  EXPECT_EQ(ex_last_match(quiz), spot);
}

int32_t g_right_calls = 0;
DisplayMessageFn g_icon_kind = nullptr;
// Answers the two right-button codes and passes every other message to the saved handler.
// g_icon_kind must therefore be set before this function is installed, or the first other message
// would call a null pointer.
int32_t answers_right(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_RIGHT_DOWN || code == DM_RIGHT_UP) {
    ++g_right_calls;
    return 1;
  }
  return g_icon_kind(o, code, a);
}

TEST_F(ClickTest, RightButtonPressesReachOnlyObjectsThatAnswerThem) {
  run_to_quiz();
  g_right_calls = 0;
  ex_other_button_event(win::WM_RBUTTONDOWN, 20, 20);
  ex_other_button_event(win::WM_RBUTTONUP, 20, 20);
  EXPECT_EQ(g_right_calls, 0);
  EXPECT_EQ(win::GetCapture(), win::HWND()) << "no capture for a refused press";
  {
    // The object and its tail are reached under the list's lock, so the handler is swapped before
    // unlocking and neither pointer is used afterwards.
    DisplayObject* o = ex_find_object(piece, 0);
    ASSERT_TRUE(o);
    EngineObjectTail* t = ex_object_tail(o);
    g_icon_kind = t->owner.kind_message;
    t->owner.kind_message = answers_right;
    ex_unlock_objects();
  }
  ex_other_button_event(win::WM_RBUTTONDOWN, 20, 20);
  EXPECT_EQ(g_right_calls, 1);
  EXPECT_EQ(win::GetCapture(), stage);
  ex_other_button_event(win::WM_RBUTTONUP, 25, 25);
  EXPECT_EQ(g_right_calls, 2) << "the release goes to the pressed object";
  EXPECT_EQ(win::GetCapture(), win::HWND());
  // Looked up again because the earlier pointer was given up with its lock. The object gets its
  // own handler back before the teardown erases it.
  DisplayObject* o = ex_find_object(piece, 0);
  ex_object_tail(o)->owner.kind_message = g_icon_kind;
  ex_unlock_objects();
}

}  // namespace
