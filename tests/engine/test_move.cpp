// Moving objects: animated moves under the hand-driven clock, motion icons
// of every type and beyond-range rule, rate and wait, Move When and the
// motion triggers, a new time on a running motion, pausing, constrained
// drags, and what the motion records keep when objects go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/curve.h"
#include "display_test_util.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "host/pending.h"
#include "host/voknotify.h"
#include "store/ndattr.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;

// COLORREF holds red in its lowest byte, while the pixels read back from the stage hold it in the
// highest of three, so one red needs two constants.
constexpr win::COLORREF kRed = 0x0000FF;
constexpr uint32_t kRedPx = 0xFF0000, kWhitePx = 0xFFFFFF;

// The fixture gives each test one red box, 20 pixels square and centred on 20,20, and a clock
// starting at 10000. The box is not on screen after SetUp: a test calls show() or lets idle passes
// run the flow.
struct MoveTest : EngineTest {
  IconId box = 0;
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    win::test::set_tick(10000);
    box = shape(root(), "box", {10, 10, 30, 30});
    start();
  }
  void TearDown() override {
    ex_erase_all();
    EngineTest::TearDown();
  }
  IconId shape(IconId parent, const char* title, win::RECT r) {
    const IconId icon = add(parent, ND_DISPLAY, title);
    Picture().rect(r, kRed).store(icon);
    return icon;
  }
  // A motion icon moving `target`: settings bytes, tag 12 with the stored
  // destination, and the time.
  IconId motion(uint8_t type, uint8_t concurrency, uint8_t beyond, const char* time, int16_t sx = 0,
                int16_t sy = 0, bool rate = false, IconId parent = 0) {
    const IconId icon = add(parent ? parent : root(), ND_MOTION, "move");
    // Packs the first settings byte as type in the high four bits, concurrency in bits 2 and 3,
    // and the beyond-range rule in bits 0 and 1. Type 2, concurrency 1 and rule 1 give 0x25. In
    // the second byte, bit 7 chooses a rate instead of a time.
    const uint8_t bytes[2] = {static_cast<uint8_t>(type << 4 | concurrency << 2 | beyond),
                              static_cast<uint8_t>(rate ? 0x80 : 0)};
    // EXPECT rather than ASSERT here: a failing ASSERT returns no value, so it cannot be used in a
    // function that returns an icon.
    EXPECT_TRUE(nd_set_attr_bytes(icon, nd_attr_key(4, 0, 0, 2), bytes));
    // The target is always the fixture's box. Its number comes first, low byte first, then two
    // zero bytes, then the stored x at offset 4 and y at offset 6.
    const uint16_t n = nd_id_number(box);
    const uint8_t tag[8] = {static_cast<uint8_t>(n),
                            static_cast<uint8_t>(n >> 8),
                            0,
                            0,
                            static_cast<uint8_t>(sx),
                            static_cast<uint8_t>(sx >> 8),
                            static_cast<uint8_t>(sy),
                            static_cast<uint8_t>(sy >> 8)};
    EXPECT_EQ(nd_put_block(icon, 12, tag, 8), 0);
    watch(icon, 1012, time);
    return icon;
  }
  // Compiles the expression under the tag with its trigger data.
  static void watch(IconId icon, int16_t tag, const char* text) {
    // Storing the expression compiles it. The compiled block is then read back, because the
    // references are collected from the code and not from the text.
    ASSERT_EQ(ex_store_icon_expr(icon, tag, text, 0), 0) << text;
    const uint16_t size = nd_get_len(icon, tag);
    win::HGLOBAL code = mem_alloc(size, 0);
    nd_get_block(icon, tag, mem_lock(code), size);
    mem_unlock(code);
    win::HGLOBAL refs = nullptr;
    int16_t length = 0;
    ASSERT_EQ(ex_collect_expr_refs(code, icon, &refs, &length), 0);
    mem_free(code);
    if (refs) {
      // The references go under the expression's own tag plus 2000, so those for 1025 are kept
      // under 3025. An expression that yields no reference handle gets no such block.
      ASSERT_EQ(nd_put_hand(icon, static_cast<int16_t>(tag + 2000), refs, static_cast<uint16_t>(length)), 0);
      mem_free(refs);
    }
  }
  // Builds a curve from the points, exports it and stores the result as block 15, replacing what
  // the icon held there. Points are numbered from 1 in the order given, and the curve is updated
  // once after the last one, before the export.
  static void path(IconId icon, const std::vector<win::POINT>& points) {
    MotionPath c{};
    curve_init(&c);
    int i = 1;
    for (win::POINT p : points) ASSERT_TRUE(curve_insert_point(&c, i++, p.x, p.y, 0));
    curve_update(&c);
    uint32_t size = 0;
    win::HGLOBAL h = curve_export_points(&c, &size);
    ASSERT_TRUE(h);
    ASSERT_EQ(nd_put_block(icon, 15, mem_lock(h), static_cast<uint16_t>(size)), 0);
    // The exported handle and the curve are separate allocations, so both are released once the
    // block is stored.
    mem_unlock(h);
    mem_free(h);
    curve_free(&c);
  }
  // Stores the line's two ends as block 16: x0, y0, x1, y1, each 16 bits with the low byte first.
  // An x1 of 200 becomes the bytes 200 and 0 at offsets 4 and 5.
  static void line(IconId icon, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    const int16_t v[4] = {x0, y0, x1, y1};
    uint8_t b[8];
    for (int i = 0; i < 4; ++i) {
      b[2 * i] = static_cast<uint8_t>(v[i]);
      b[2 * i + 1] = static_cast<uint8_t>(v[i] >> 8);
    }
    ASSERT_EQ(nd_put_block(icon, 16, b, 8), 0);
  }
  // Erasing first makes the box appear anew, centred on 20,20, whatever an earlier move did to it.
  // The table tests count on this for each case.
  void show() {
    ex_erase_object(box, 0);
    ex_display_icon(box, 0);
    ASSERT_TRUE(ex_object_exists(box, 0));
  }
  win::POINT centre() const {
    // If no position is written, the result stays -1,-1, which matches no expected centre in these
    // tests.
    win::POINT p{-1, -1};
    ex_object_position(box, 0, &p);
    return p;
  }
  // Advances the clock and runs the motion task by itself. No idle pass takes place, so the flow
  // and the triggers stand still unless a test runs them.
  static void pass(uint32_t ms) {
    win::test::advance_tick(ms);
    ex_motion_task(0, 0);
  }
  // Only assigns the variable. Tests that expect a motion to react call ex_trigger_pass()
  // afterwards.
  static void set(int number, int32_t value) {
    ExprValue v;
    ev_set_integer(value, &v);
    ASSERT_EQ(ex_set_variable(expr_test::kContext, number, 0, &v), 0);
  }
};

using XY = std::pair<int, int>;
// A pair can be compared by gtest and is printed as two numbers when a check fails.
XY xy(win::POINT p) {
  return {p.x, p.y};
}

TEST_F(MoveTest, AnimatedMoveFollowsTheClockAndEndsOnThePoint) {
  show();
  ex_flush_display();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(15, 20), kRedPx);
  ASSERT_EQ(ex_move_object(box, 0, 120, 20, 1000), 1);
  ExMotionRecord m{};
  ASSERT_EQ(ex_get_motion(box, 0, &m), 1);
  EXPECT_EQ(m.timing.duration, 1000u);
  EXPECT_TRUE(ex_task_exists(EXT_MOTION, 0, 0));
  // Half of the 1000 ms covers half of the 100 pixels from x 20 to x 120, so the centre is at 70.
  // The box then spans 60 to 80 and has left the old place at x 15.
  pass(500);
  EXPECT_EQ(xy(centre()), XY(70, 20));
  ex_flush_display();
  engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(70, 20), kRedPx);
  EXPECT_EQ(p.at(15, 20), kWhitePx) << "the old place drawn again";
  pass(500);
  EXPECT_EQ(xy(centre()), XY(120, 20));
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0) << "done in the pass that reaches the end";
  EXPECT_EQ(ex_motion_task(0, 0), 0) << "nothing moves: the task may go";
  // Already centred there: no motion starts.
  EXPECT_EQ(ex_move_object(box, 0, 120, 20, 1000), 1);
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0);
  // An icon that does not exist gives 0, while a box already at its destination gives 1 although
  // nothing starts.
  EXPECT_EQ(ex_move_object(nd_make_id(1, 999), 0, 1, 1, 0), 0);
}

TEST_F(MoveTest, TempoStepsRaiseTheComponentsNoticeWhenDue) {
  exm_set_tempo(10);  // every 100 ms
  const int before = vok_notify_count(EXM_STEP_NOTICE);
  // The first pass after the tempo is set steps at once, without any time passing. The next step
  // is due 100 ms later: 60 ms is too early, and 40 more reaches it.
  pass(0);
  pass(60);
  EXPECT_EQ(vok_notify_count(EXM_STEP_NOTICE), before + 1);
  pass(40);
  EXPECT_EQ(vok_notify_count(EXM_STEP_NOTICE), before + 2);
  exm_set_tempo(0);
  pass(500);
  EXPECT_EQ(vok_notify_count(EXM_STEP_NOTICE), before + 2) << "off at 0";
}

TEST_F(MoveTest, ObjectsGoneWhileMovingFreeTheirCurves) {
  show();
  ASSERT_EQ(ex_move_object(box, 0, 200, 200, 5000), 1);
  pass(100);
  ex_erase_object(box, 0);  // the leak checker sees the curve go with it
  EXPECT_EQ(ex_motion_task(0, 0), 0);
}

TEST_F(MoveTest, PausedObjectsHoldTheirMotion) {
  show();
  ASSERT_EQ(ex_move_object(box, 0, 120, 20, 1000), 1);
  DisplayObject* o = ex_find_object(box, 0);
  ASSERT_TRUE(o);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.selector = 0;
  dobj_send(o, DM_PAUSE_RESUME, &a);
  // The object pointer is used only between finding and unlocking, so it is looked up again below
  // for the resume.
  ex_unlock_objects();
  pass(700);
  EXPECT_EQ(xy(centre()), XY(20, 20));
  o = ex_find_object(box, 0);
  a.selector = 1;
  dobj_send(o, DM_PAUSE_RESUME, &a);
  ex_unlock_objects();
  // The 700 ms spent paused do not count. With 500 of 1000 ms run, the box is half way at x 70;
  // had the pause counted, it would already be at 120.
  pass(500);
  EXPECT_EQ(xy(centre()), XY(70, 20));
}

TEST_F(MoveTest, MotionIconsAtOnceByTypeAndBeyondRange) {
  // A null string means that expression is not stored for the case. The last two numbers are the
  // expected centre of the box.
  struct Case {
    const char* name;
    uint8_t type, beyond;
    const char *x, *y, *base, *end;
    int cx, cy;
  } cases[] = {
      {"to the stored point", EXM_DIRECT_TO_POINT, 0, nullptr, nullptr, nullptr, nullptr, 110, 70},
      {"to X and Y", EXM_DIRECT_TO_POINT, 0, "50", "40", nullptr, nullptr, 50, 40},
      {"to X only", EXM_DIRECT_TO_POINT, 0, "50", nullptr, nullptr, nullptr, 50, 20},
      {"path to end", EXM_PATH_TO_END, 0, nullptr, nullptr, nullptr, nullptr, 200, 100},
      {"path to point", EXM_PATH_TO_POINT, EXM_STOP_AT_ENDS, "50", nullptr, "0", "100", 100, 100},
      {"base equals end", EXM_PATH_TO_POINT, EXM_STOP_AT_ENDS, "3", nullptr, "7", "7", 200, 100},
      {"loop 1.25", EXM_PATH_TO_POINT, EXM_LOOP, "125", nullptr, "0", "100", 50, 100},
      {"stop 1.25", EXM_PATH_TO_POINT, EXM_STOP_AT_ENDS, "125", nullptr, "0", "100", 200, 100},
      {"line", EXM_DIRECT_TO_LINE, EXM_STOP_AT_ENDS, "50", nullptr, "0", "100", 100, 50},
      {"line, go past", EXM_DIRECT_TO_LINE, EXM_GO_PAST_ENDS, "125", nullptr, "0", "100", 250, 125},
      {"line, loop below", EXM_DIRECT_TO_LINE, EXM_LOOP, "-25", nullptr, "0", "100", 150, 75},
      {"grid", EXM_DIRECT_TO_GRID, EXM_STOP_AT_ENDS, "1", "3", "0", "4", 50, 75},
  };
  // The path and the line are each 200 wide, so a fraction converts directly. Looping 125 in
  // 0..100 leaves 0.25, or x 50; looping -25 gives 0.75, or 150,75 on the line; going past with
  // 1.25 gives 250,125. The grid takes each axis by itself: 1 of 4 across is 50, and 3 of 4 down
  // is 75.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show();
    // The stored destination 100,60 puts the centre at 110,70, ten further each way, whereas the X
    // and Y expressions name the centre itself.
    const IconId m = motion(c.type, EXM_WAIT, c.beyond, "0", 100, 60);
    // Every icon gets both a path and a line; its type decides which one counts.
    path(m, {{0, 100}, {100, 100}, {200, 100}});
    line(m, 0, 0, 200, 100);
    if (c.x) watch(m, 1025, c.x);
    if (c.y) watch(m, 1026, c.y);
    // Base and end are stored for both axes, 1027 and 1029 for one, 1028 and 1030 for the other,
    // since the grid needs two ranges. A case with a base must also have an end.
    if (c.base) {
      watch(m, 1027, c.base);
      watch(m, 1029, c.end);
      watch(m, 1028, c.base);
      watch(m, 1030, c.end);
    }
    EXPECT_EQ(ex_run_motion(m), 0) << "a time of 0 does not wait";
    EXPECT_EQ(xy(centre()), XY(c.cx, c.cy));
    EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0);
    // Even a move done at once leaves a record of which motion icon placed the box.
    ExPositionRecord pos{};
    uint32_t shown_by = 0;
    ASSERT_TRUE(ex_get_positioning(box, 0, &pos, &shown_by));
    EXPECT_EQ(pos.icon, m);
    EXPECT_EQ(shown_by, m);
  }
}

TEST_F(MoveTest, PathToPointStartsWhereItsLastMoveEnded) {
  show();
  const IconId m = motion(EXM_PATH_TO_POINT, EXM_CONCURRENT, EXM_STOP_AT_ENDS, "1");
  path(m, {{0, 100}, {200, 100}});
  watch(m, 1027, "0");
  watch(m, 1029, "100");
  watch(m, 1025, "50");
  EXPECT_EQ(ex_run_motion(m), 0) << "concurrent";
  ExMotionRecord rec{};
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  // This icon has not moved the box before, so it starts at the path's beginning. The value 50 in
  // 0..100 makes the end one half.
  EXPECT_EQ(rec.timing.start, 0);
  EXPECT_EQ(rec.timing.end, EXM_ONE / 2);
  pass(1000);
  EXPECT_EQ(xy(centre()), XY(100, 100));
  ExPositionRecord pos{};
  ASSERT_TRUE(ex_get_positioning(box, 0, &pos, nullptr));
  EXPECT_EQ(pos.fraction, EXM_ONE / 2);
  // The same destination again: start equals end, so it is there at once.
  EXPECT_EQ(ex_run_motion(m), 0);
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0);
  watch(m, 1025, "100");
  ex_run_motion(m);
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  // The start is the fraction kept from the last move. The time of 1 s now covers only the
  // remaining half, from x 100 to 200, so 500 ms brings the box to 150.
  EXPECT_EQ(rec.timing.start, EXM_ONE / 2);
  pass(500);
  EXPECT_EQ(xy(centre()), XY(150, 100));
}

TEST_F(MoveTest, RateGivesTheDurationAndWaitUntilDoneHoldsTheFlow) {
  // 1 second per inch over 144 pixels: 2 seconds; the flow waits.
  const IconId m = motion(EXM_DIRECT_TO_POINT, EXM_WAIT, 0, "1", 0, 0, true);
  // From x 20 to 164 is 144 pixels. Taking 2 s at one second per inch means an inch counts as 72
  // pixels.
  watch(m, 1025, "164");
  watch(m, 1026, "20");
  declare("after");
  add(root(), ND_CALC, "after", "after := 1");
  // Started again because the motion and the calculation were added after SetUp's start. The loops
  // below are bounded, so a flow that never arrives fails the checks instead of hanging.
  start();
  for (int i = 0; i < 20 && ex_current_icon() != m; ++i) ex_idle_pass(TASK_ALL_KINDS);
  for (int i = 0; i < 5; ++i) ex_idle_pass(TASK_ALL_KINDS);
  ASSERT_EQ(ex_current_icon(), m);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  ExMotionRecord rec{};
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  EXPECT_EQ(rec.timing.duration, 2000u);
  // One millisecond short of the duration, the flow must still be held at the motion icon.
  win::test::advance_tick(1999);
  for (int i = 0; i < 5; ++i) ex_idle_pass(TASK_ALL_KINDS);
  EXPECT_EQ(ex_current_icon(), m);
  win::test::advance_tick(1);
  for (int i = 0; i < 10 && !ex_kernel_ended(); ++i) ex_idle_pass(TASK_ALL_KINDS);
  EXPECT_EQ(xy(centre()), XY(164, 20));
  EXPECT_EQ(value("after"), "1");
}

TEST_F(MoveTest, NoObjectOrAShortPathDoesNothingAndDoesNotWait) {
  // The icon asks to wait, yet each run below returns 0: with nothing to move, waiting would hold
  // the flow for a motion that never ends.
  const IconId m = motion(EXM_PATH_TO_END, EXM_WAIT, 0, "1");
  EXPECT_EQ(ex_run_motion(m), 0) << "the object is not on screen";
  show();
  path(m, {{5, 5}});
  EXPECT_EQ(ex_run_motion(m), 0) << "one point";
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0);
  EXPECT_EQ(xy(centre()), XY(20, 20));
  const IconId none = add(root(), ND_MOTION, "none");
  EXPECT_EQ(ex_run_motion(none), 0);
}

TEST_F(MoveTest, PerpetualMoveWhenStartsRepeatsAndStopsAtTheEndOfThePass) {
  const int go = declare("go");
  set(go, 0);
  show();
  const IconId m = motion(EXM_PATH_TO_END, EXM_PERPETUAL, 0, "1");
  path(m, {{0, 100}, {100, 100}});
  watch(m, 1024, "go");
  EXPECT_EQ(ex_run_motion(m), 0);
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0) << "Move When false: no move";
  set(go, 1);
  // Nobody runs the icon a second time: the trigger pass sees the changed variable and starts the
  // motion.
  ex_trigger_pass();
  ExMotionRecord rec{};
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  EXPECT_EQ(rec.timing.repeat, 1);
  // Reaching the end restarts the timer there, so the next 250 ms are a quarter of a new pass, at
  // x 25.
  pass(1000);
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 1) << "starts over while Move When holds";
  pass(250);
  EXPECT_EQ(xy(centre()), XY(25, 100));
  set(go, 0);
  // Clearing the condition only drops the repeat. The 250 ms already run and the 750 ms below
  // complete the pass, so the box stops at the path's end and not midway.
  ex_trigger_pass();
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  EXPECT_EQ(rec.timing.repeat, 0) << "the running pass finishes";
  pass(750);
  EXPECT_EQ(xy(centre()), XY(100, 100));
  EXPECT_EQ(ex_get_motion(box, 0, nullptr), 0);
}

TEST_F(MoveTest, MoveWhenFalseEndsANonPerpetualRepeat) {
  const int go = declare("go");
  set(go, 1);
  show();
  const IconId m = motion(EXM_PATH_TO_END, EXM_CONCURRENT, 0, "1");
  path(m, {{0, 100}, {100, 100}});
  watch(m, 1024, "go");
  // The condition already holds, so the icon starts moving at once and repeats although it is only
  // concurrent.
  EXPECT_EQ(ex_run_motion(m), 0);
  ExMotionRecord rec{};
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  EXPECT_EQ(rec.timing.repeat, 1);
  EXPECT_GT(ex_trigger_count(), 0);
  set(go, 0);
  // The condition turning false ends the repeat, as it does for a perpetual icon, but here the
  // triggers go too, so setting the variable again would not be noticed.
  ex_trigger_pass();
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  EXPECT_EQ(rec.timing.repeat, 0);
  EXPECT_EQ(ex_trigger_count(), 0) << "its triggers are removed";
}

TEST_F(MoveTest, ANewTimeRescalesAndAChangedDestinationRunsAgain) {
  const int t = declare("t"), x = declare("x");
  set(t, 2);
  set(x, 100);
  show();
  const IconId m = motion(EXM_DIRECT_TO_LINE, EXM_PERPETUAL, EXM_STOP_AT_ENDS, "t");
  line(m, 20, 20, 220, 20);
  watch(m, 1027, "0");
  watch(m, 1029, "100");
  // Value 100 of 0..100 is the line's far end at x 220, so the first run covers 200 pixels.
  watch(m, 1025, "x");
  ex_run_motion(m);
  pass(500);  // a quarter of 2 s
  EXPECT_EQ(xy(centre()), XY(70, 20));
  set(t, 4);
  // The new time keeps the quarter already covered. Of the 4000 ms, 1000 count as elapsed, and the
  // pass below adds another 1000, which makes one half: x 120.
  ex_trigger_pass();
  ExMotionRecord rec{};
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  EXPECT_EQ(rec.timing.duration, 4000u);
  pass(1000);  // a quarter of 4 s more: half way
  EXPECT_EQ(xy(centre()), XY(120, 20));
  set(x, 0);
  // Value 0 is the line's start at 20,20, and one whole duration of 4 s is enough to get there.
  ex_trigger_pass();
  ASSERT_EQ(ex_get_motion(box, 0, &rec), 1);
  pass(4000);
  EXPECT_EQ(xy(centre()), XY(20, 20)) << "ran again towards the new point";
}

TEST_F(MoveTest, ConstrainedDragsStayInTheAreaOrOnThePath) {
  show();
  ExConstraintRecord c{};
  c.kind = EXC_RECT;
  c.rect = {0, 0, 100, 50};
  ASSERT_EQ(ex_set_constraint(box, 0, &c), 1);
  EXPECT_EQ(ex_get_constraint(box, 0, nullptr), 1);
  struct Case {
    win::POINT drag;
    int cx, cy;
  } area[] = {{{40, 30}, 40, 30}, {{500, 30}, 100, 30}, {{-9, -9}, 0, 0}, {{100, 50}, 100, 50}};
  // The limits hold the box's centre, not its edges: dragging to x 500 stops the centre at 100, so
  // half of the box lies outside the area.
  for (const Case& k : area) {
    // The drag names no object; it acts on the one whose constraint was set last, until
    // ex_end_constrained() ends it.
    ex_drag_constrained(k.drag);
    EXPECT_EQ(xy(centre()), XY(k.cx, k.cy));
  }
  ex_end_constrained();
  EXPECT_EQ(ex_get_constraint(box, 0, nullptr), 0);

  ExConstraintRecord p{};
  p.kind = EXC_PATH;
  p.segment = 1;
  curve_init(&p.curve);
  ASSERT_TRUE(curve_insert_point(&p.curve, 1, 0, 100, 0));
  ASSERT_TRUE(curve_insert_point(&p.curve, 2, 200, 100, 0));
  curve_update(&p.curve);
  ASSERT_EQ(ex_set_constraint(box, 0, &p), 1);
  // Only the position along the path follows the mouse. The path is level at y 100, so a drag to
  // 50,10 lands on 50,100.
  ex_drag_constrained({50, 10});
  EXPECT_EQ(xy(centre()), XY(50, 100));
  ex_drag_constrained({400, 130});
  EXPECT_EQ(xy(centre()), XY(200, 100)) << "held at the path's end";
  ex_drag_constrained({150, 90});
  EXPECT_EQ(xy(centre()), XY(150, 100));
  ex_end_constrained();
  ExPositionRecord pos{};
  ASSERT_TRUE(ex_get_positioning(box, 0, &pos, nullptr));
  // The drag leaves its place on the path in the positioning record: x 150 of 200 is three
  // quarters.
  EXPECT_EQ(pos.fraction, 3 * EXM_ONE / 4);
}

}  // namespace
