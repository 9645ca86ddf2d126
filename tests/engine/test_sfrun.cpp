// The system functions of a running piece, run by idle steps: shapes drawn
// by a calculation into its shape group, a GoTo past an icon, the icon log
// and an erase of the drawing, checked against the trace and the window's
// pixels kept beside the test; layering and erasing icons' displays; and a
// drag that the run's end or a state save and restore interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "display/objrect.h"
#include "display_test_util.h"
#include "engine/exclick.h"
#include "engine/exerase.h"
#include "engine/exkernel.h"
#include "engine/exmenu.h"
#include "engine/exwind.h"
#include "engine/keynames.h"
#include "engine/pending_sf.h"
#include "engine/xv.h"
#include "expr/evparse.h"
#include "expr/sfgraf.h"
#include "expr/sfload.h"
#include "frame/mem32_w.h"
#include "frame/version.h"
#include "host/inetcache.h"
#include "host/running_host.h"
#include "media/medelem.h"
#include "shell/pending_wizard.h"
#include "shell/ssb.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;
using engine_test::Pixels;

const std::string kData = Q5_ENGINE_TEST_DATA;
constexpr int kLastX = 8297;
constexpr uint32_t kRedPx = 0xFF0000, kBlackPx = 0x000000, kWhitePx = 0xFFFFFF;

struct RunningFunctionsTest : EngineTest {
  IconId draw = 0, skip = 0, missed = 0, after = 0;

  // The system's version is read once into a block kept for the program's
  // life (moving a window asks for it): before the fixture counts blocks.
  static void SetUpTestSuite() { ut_has_v4_shell(); }

  void SetUp() override {
    EngineTest::SetUp();
    ev_set_calc_context(1);
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    ex_sf_calls().clear();
  }
  void TearDown() override {
    ex_erase_all();
    ev_set_calc_context(0);
    EngineTest::TearDown();
  }
  void build_drawing_piece() {
    for (const char* name : {"lx", "ly", "log", "missed"}) declare(name);
    draw = add(root(), ND_CALC, "Draw",
               "SetFill(1, RGB(255, 0, 0))\rBox(2, 10, 10, 60, 40)\rSetLayer(1)\rLine(3, 0, 0, 30, 40)");
    skip = add(root(), ND_CALC, "Skip", "GoTo(IconID(\"After\"))\rmissed := 2");
    missed = add(root(), ND_CALC, "Missed", "missed := 1");
    after = add(root(), ND_CALC, "After",
                "lx := LastX\rly := LastY\rlog := IconLogTitle(2, 0)\rEraseIcon(IconID(\"Draw\"))\rQuit()");
  }
  std::vector<std::string> entered() const {
    std::vector<std::string> out;
    for (const std::string& line : trace)
      if (line.rfind("enter ", 0) == 0) out.push_back(line);
    return out;
  }
  void step() {
    ex_tick();
    if (!ex_kernel_busy()) ex_flush_pending_update();
  }
  // Steps until the predicate holds; false when the run ends first.
  template <typename F>
  bool step_until(F done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      if (ex_kernel_ended()) return false;
      step();
    }
    return done();
  }
  static int differing(const Pixels& p, const std::string& png) {
    const Pixels kept = engine_test::read_png(kData + "/" + png);
    if (kept.w != p.w || kept.h != p.h) return -1;
    int differ = 0;
    for (size_t i = 0; i < p.rgb.size(); ++i) differ += p.rgb[i] != kept.rgb[i];
    return differ;
  }
};

TEST_F(RunningFunctionsTest, ACalculationDrawsJumpsAndErasesItsDrawing) {
  build_drawing_piece();
  start();
  ex_set_icon_log_depth(10);
  ASSERT_TRUE(step_until([&] { return ex_object_exists(draw, 10) && ex_current_icon() != draw; }));
  ex_flush_pending_update();
  Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(35, 25), kRedPx) << "the box's fill";
  EXPECT_EQ(p.at(10, 25), kBlackPx) << "its frame";
  EXPECT_EQ(p.at(15, 20), kBlackPx) << "the line, drawn over the box in layer 1";
  EXPECT_EQ(p.at(100, 100), kWhitePx);
  EXPECT_EQ(differing(p, "sf_drawn.png"), 0) << "tests/engine/data/sf_drawn.png";
  // The shapes are one group of the calculation, in the layer set last.
  DisplayObject* group = ex_find_object(draw, 10);
  ASSERT_TRUE(group);
  EXPECT_EQ(int32_t{ex_object_tail(group)->layer}, 1);
  DisplayList* members = dml_group_list(group);
  ASSERT_TRUE(dml_lock(members));
  DisplayObject* box = dml_first(members);
  ASSERT_TRUE(box);
  DisplayObject* line = dml_next(box);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->flags & 0x1E, 20) << "drawn in layer 1";
  EXPECT_EQ(box->flags & 0x1E, 20) << "moved with its group";
  EXPECT_EQ(uint32_t{reinterpret_cast<ShapeObject*>(box)->style.fill_fg}, 0x0000FFu);
  EXPECT_EQ(reinterpret_cast<LineObject*>(line)->style.pen_width, 3);
  EXPECT_EQ(dml_next(line), nullptr);
  dml_unlock(members);
  ex_unlock_objects();

  ASSERT_TRUE(step_until([&] { return !ex_object_exists(draw, 10); }));
  ex_flush_pending_update();
  p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(35, 25), kWhitePx);
  EXPECT_EQ(differing(p, "sf_erased.png"), 0) << "tests/engine/data/sf_erased.png";
  run_to_end();

  std::vector<std::string> lines = entered();
  lines.push_back("LastX " + value("lx"));
  lines.push_back("LastY " + value("ly"));
  std::string log = value("log");
  std::replace(log.begin(), log.end(), '\r', '|');
  lines.push_back("IconLogTitle(2, 0) " + log);
  lines.push_back("missed " + value("missed"));
  EXPECT_EQ(lines, read_lines("sf_drawing.trace"));
}

TEST_F(RunningFunctionsTest, EraseIconAndLayerDisplayActOnOtherIconsOnly) {
  const IconId shown = add(root(), ND_DISPLAY, "Shown");
  Picture().rect({20, 20, 60, 60}, 0x00FF00).store(shown);
  const IconId calc = add(root(), ND_CALC, "Act",
                          "EraseIcon(IconID(\"Act\"))\rLayerDisplay(3, "
                          "IconID(\"Shown\"))\rLayerDisplay(-5)\rBox(-1, 0, 0, 5, 5)");
  start();
  ASSERT_TRUE(step_until([&] { return ex_object_exists(calc, 10) && ex_current_icon() != calc; }));
  EXPECT_TRUE(ex_object_exists(calc, 10)) << "EraseIcon of the running icon does nothing";
  DisplayObject* o = ex_find_object(shown, 0);
  ASSERT_TRUE(o);
  EXPECT_EQ(int32_t{ex_object_tail(o)->layer}, 3);
  EXPECT_EQ(o->flags & EXO_CLASS_MASK, 4);
  ex_unlock_objects();
  uint32_t override_icon = 0;
  ex_get_layer_override(&override_icon, nullptr);
  EXPECT_EQ(override_icon, 0u) << "a calculation icon has no display to layer";

  // Box(-1, ...) is solid black in layer 0, and the style stays as it was.
  DisplayObject* group = ex_find_object(calc, 10);
  ASSERT_TRUE(group);
  DisplayList* members = dml_group_list(group);
  ASSERT_TRUE(dml_lock(members));
  DisplayObject* box = dml_first(members);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->flags & 0x1E, 18);
  const ShapeStyle& drawn = reinterpret_cast<ShapeObject*>(box)->style;
  EXPECT_EQ(drawn.fill_on, 1);
  EXPECT_EQ(uint32_t{drawn.fill_fg}, 0u);
  EXPECT_EQ(drawn.line_on, 0);
  EXPECT_EQ(drawn.mode, 4);
  dml_unlock(members);
  ex_unlock_objects();
  EXPECT_EQ(sfgraf_style().fill_on, 0);
  EXPECT_EQ(sfgraf_style().line_on, 1);
  EXPECT_EQ(sfgraf_style().pen_width, 1);
  ExprValue last;
  ev_init_value(&last);
  ex_get_variable(0, kLastX, expr_test::kContext, &last);
  EXPECT_EQ(ev_integer(&last), 5) << "LastX";
  ev_free_value(&last);
}

// A drag starts only while the button is down; the end handler makes the
// shape, and a drag cut short by the run's end makes none.
TEST_F(RunningFunctionsTest, DragsMakeTheirShapeOnlyWhenTheyEndNormally) {
  const IconId calc = add(root(), ND_CALC, "Drag", "DrawBox(1)");
  start();
  ASSERT_TRUE(step_until([&] { return ex_current_icon() == calc; }));
  step();
  EXPECT_FALSE(sfgraf_dragging()) << "no button down: nothing happens";

  // The start is the last press in the window; the engine's own mouse
  // handling drives the band and the release makes the shape.
  ex_stop();
  start();
  const win::POINT at = win::test::client_to_screen_point(stage, 20, 20);
  win::test::mouse_button(0, true, at.x, at.y);
  ex_mouse_down(20, 20, 0);
  ASSERT_TRUE(step_until([&] { return sfgraf_dragging() != 0; }));
  EXPECT_EQ(sfgraf_style().mode, 2) << "the rubber band is inverse";
  EXPECT_EQ(ex_tracking_mode(), EXTR_CUSTOM);
  ex_mouse_move(50, 40);
  uint8_t state[48] = {};
  sf_engine_state_collect(state);
  EXPECT_EQ(state[0], 4) << "the saved style keeps the mode the drag set aside";
  ex_mouse_up(60, 45);
  win::test::mouse_button(0, false, at.x, at.y);
  EXPECT_FALSE(sfgraf_dragging());
  EXPECT_EQ(ex_tracking_mode(), EXTR_IDLE);
  EXPECT_EQ(sfgraf_style().mode, 4);
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(calc, 10, &r));
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 60) << "the box reaches the release point";
  ex_erase_object(calc, 10);

  // Cut short: the run stops mid-drag.
  ex_stop();
  start();
  win::test::mouse_button(0, true, at.x, at.y);
  ex_mouse_down(20, 20, 0);
  ASSERT_TRUE(step_until([&] { return sfgraf_dragging() != 0; }));
  ex_mouse_move(50, 40);
  ex_stop();
  EXPECT_FALSE(sfgraf_dragging()) << "the drag ends with the run";
  EXPECT_EQ(sfgraf_style().mode, 4) << "its mode restored";
  EXPECT_NE(ex_tracking_mode(), EXTR_CUSTOM) << "the engine no longer tracks for it";
  ex_mouse_up(60, 45);
  EXPECT_FALSE(ex_object_exists(calc, 10)) << "a late release makes no shape";
  win::test::mouse_button(0, false, at.x, at.y);

  // Restoring a saved state mid-drag also ends it, and brings the saved
  // style back.
  start();
  win::test::mouse_button(0, true, at.x, at.y);
  ex_mouse_down(20, 20, 0);
  ASSERT_TRUE(step_until([&] { return sfgraf_dragging() != 0; }));
  state[0] = 1;
  sf_engine_state_restore(state);
  EXPECT_FALSE(sfgraf_dragging());
  EXPECT_EQ(sfgraf_style().mode, 1);
  win::test::mouse_button(0, false, at.x, at.y);
}

// A release the window never saw must not hold the piece: the wait ends
// when the user breaks, and at once without a window.
TEST_F(RunningFunctionsTest, WaitMouseUpEndsWithoutTheRelease) {
  const win::POINT at = win::test::client_to_screen_point(stage, 20, 20);
  win::test::mouse_button(0, true, at.x, at.y);
  win::test::pump_messages();
  win::test::key_event(win::VK_CONTROL, true);
  win::test::key_event(win::VK_CANCEL, true);
  win::test::pump_messages();
  ExprValue out = num(7);
  EXPECT_EQ(sysfunc_execute(0, 31017, 0, nullptr, &out), 0);
  win::test::key_event(win::VK_CANCEL, false);
  win::test::key_event(win::VK_CONTROL, false);
  win::test::pump_messages();

  scr_detach_window();
  out = num(7);
  EXPECT_EQ(sysfunc_execute(0, 31017, 0, nullptr, &out), 0);
  scr_attach_window(stage);
  win::test::mouse_button(0, false, at.x, at.y);
}

// Zooming takes its 23 steps of 16 milliseconds each on the driven clock.
TEST_F(RunningFunctionsTest, ZoomRectTakesTwentyThreeStepsOfSixteenMilliseconds) {
  win::test::set_tick(1000);
  ExprValue args[2] = {num(30), num(40)};
  ExprValue out = num(7);
  EXPECT_EQ(sysfunc_execute(0, 31041, 2, args, &out), 0);
  EXPECT_EQ(win::GetTickCount(), 1000u + 23 * 16);
  win::test::use_real_clock();
}

TEST_F(RunningFunctionsTest, ShowingLayeringAndOverlappingDisplays) {
  const IconId a = add(root(), ND_DISPLAY, "A");
  Picture().rect({10, 10, 50, 50}, 0x00FF00).store(a);
  const IconId b = add(root(), ND_DISPLAY, "B");
  Picture().rect({40, 40, 90, 90}, 0xFF0000).store(b);
  const IconId c = add(root(), ND_DISPLAY, "C");
  Picture().rect({200, 200, 220, 220}, 0xFF0000).store(c);
  const IconId movie = add(root(), ND_MOVIE, "Movie");
  auto call = [](int number, std::vector<ExprValue> args) {
    ExprValue out = num(0);
    sysfunc_execute(0, number, static_cast<int>(args.size()), args.data(), &out);
    return ev_integer(&out);
  };
  auto id = [](IconId i) { return num(static_cast<int32_t>(i)); };
  call(31110, {id(a)});  // DisplayIcon
  call(31127, {id(b)});  // DisplayIconNoErase
  EXPECT_TRUE(ex_object_exists(a, 0));
  EXPECT_TRUE(ex_object_exists(b, 0));
  DisplayObject* o = ex_find_object(b, 0);
  ASSERT_TRUE(o);
  EXPECT_EQ(int32_t{ex_object_tail(o)->erasable}, 0) << "passed by automatic erasing";
  ex_unlock_objects();
  o = ex_find_object(a, 0);
  ASSERT_TRUE(o);
  EXPECT_NE(int32_t{ex_object_tail(o)->erasable}, 0);
  ex_unlock_objects();
  EXPECT_EQ(call(31075, {id(a), id(b)}), 1) << "Overlapping";
  EXPECT_EQ(call(31075, {id(a), id(c)}), 0) << "one is not on screen";
  call(31110, {id(c)});
  EXPECT_EQ(call(31075, {id(a), id(c)}), 0) << "apart";

  // A movie on screen (made here as the movie layer would) goes to layer 1
  // for a layer below 1.
  ShapeObject stand_in;
  ShapeStyle style;
  gfx_shape_init(&style);
  const win::RECT r{100, 100, 140, 130};
  dobj_init_rect(&stand_in, &r, &style, 0);
  ASSERT_NE(ex_add_object(&stand_in.head, 0, movie, 0, 2, 0), 0u);
  call(31119, {num(-5), id(movie)});  // LayerDisplay
  o = ex_find_object(movie, 0);
  ASSERT_TRUE(o);
  EXPECT_EQ(int32_t{ex_object_tail(o)->layer}, 1);
  ex_unlock_objects();
  call(31119, {num(70000), id(a)});
  o = ex_find_object(a, 0);
  ASSERT_TRUE(o);
  EXPECT_EQ(int32_t{ex_object_tail(o)->layer}, 32767) << "clamped to 16 bits";
  ex_unlock_objects();

  call(31116, {id(nd_make_id(1, 1))});  // EraseIcon of a fixed icon
  call(31116, {id(a)});
  EXPECT_FALSE(ex_object_exists(a, 0));
  EXPECT_TRUE(ex_object_exists(b, 0));
  call(31116, {num(-1)});
  EXPECT_FALSE(ex_object_exists(b, 0)) << "EraseIcon(-1) erases everything";
  EXPECT_FALSE(ex_object_exists(movie, 0));
}

// EraseIcon zooms away a display that was shown with a zoom, in frames
// paced by the clock; a display shown plainly goes at once.
TEST_F(RunningFunctionsTest, EraseIconZoomsAwayAZoomedDisplay) {
  for (const int transition : {1, 0}) {
    SCOPED_TRACE(transition);
    const IconId z = add(root(), ND_DISPLAY, "Zoomed");
    Picture().rect({20, 20, 120, 80}, 0x00FF00).store(z);
    nd_set_attr(z, 0x4020001, transition);
    win::test::set_tick(1000);
    EXPECT_EQ(result("DisplayIcon(" + std::to_string(z) + ")"), "1:0");
    ASSERT_TRUE(ex_object_exists(z, 0));
    const uint32_t shown = win::GetTickCount();
    EXPECT_EQ(result("EraseIcon(" + std::to_string(z) + ")"), "1:0");
    EXPECT_FALSE(ex_object_exists(z, 0));
    if (transition)
      EXPECT_GT(win::GetTickCount(), shown) << "the zoom's frames took their time";
    else
      EXPECT_EQ(win::GetTickCount(), shown);
    EXPECT_EQ(ex_pending_transition(), 0) << "no zoom is left pending";
    EXPECT_EQ(engine_test::stage_pixels(stage).at(70, 50), kWhitePx);
    EXPECT_EQ(ex_object_count(), 0) << "the zoom's own object is gone";
  }
  win::test::use_real_clock();
}

// The general functions through the engine services they call.
TEST_F(RunningFunctionsTest, GeneralFunctionsReachTheEngine) {
  const IconId inter = add(root(), ND_INTERACTION, "Ask");
  const IconId response = add(inter, ND_MAP, "Answer");
  const IconId inside = add(response, ND_CALC, "Inside");
  struct Case {
    int number;
    std::vector<ExprValue> args;
    std::vector<std::string> calls;
  };
  auto text = [](const char* t) {
    ExprValue v;
    ev_set_string(&v, t);
    return v;
  };
  auto id = [](IconId i) { return num(static_cast<int32_t>(i)); };
  Case cases[] = {
      {31108, {num(0)}, {}},  // the bar goes (below)
      {31181, {num(0)}, {"task-bar 0"}},
      {31178, {text("hello")}, {"trace hello"}},
      {31240, {id(root())}, {}},
      {31168, {id(nd_make_id(1, 6))}, {}},
      {31262, {id(response)}, {}},  // the response shows its own display (test_interaction)
      {31263, {id(inside)}, {}},
  };
  for (Case& k : cases) {
    ex_sf_calls().clear();
    ExprValue out = num(0);
    sysfunc_execute(0, k.number, static_cast<int>(k.args.size()), k.args.data(), &out);
    for (ExprValue& a : k.args) ev_free_value(&a);
    EXPECT_EQ(ex_sf_calls(), k.calls) << k.number;
  }
  EXPECT_EQ(ex_menu_bar_shown(), 0);
  ex_show_menu_bar(1, 1);
}

// PressKey puts a known key into the engine's key input as typed (down, its
// character, up); FlushKeys empties it; Initialize puts variables back to
// their initial values, all of them without arguments.
TEST_F(RunningFunctionsTest, KeysAndVariableResetsReachTheEngine) {
  ASSERT_TRUE(exk_key_queue_init());
  result("PressKey(\"NoSuchKeyName\")", true);
  EXPECT_EQ(exk_key_count(), 0) << "an unknown key does nothing";
  result("PressKey(\"Enter\")", true);
  ASSERT_EQ(exk_key_count(), 2) << "a key without a character: down and up";
  ExKeyEvent e;
  ASSERT_TRUE(exk_take_key_event(&e));
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(static_cast<KeyCode>(e.flags), key_name_to_code("Enter"));
  result("PressKey(\"a\")", true);
  EXPECT_EQ(exk_key_count(), 1 + 3) << "a character key also queues its character";
  result("FlushKeys()", true);
  EXPECT_EQ(exk_key_count(), 0);

  ExprValue three;
  ev_set_integer(3, &three);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", &three, nullptr), 0);
  declare("other");
  EXPECT_EQ(result("score := 9\rother := 4\rInitialize(score)", true), "0:");
  EXPECT_EQ(value("score"), "3");
  EXPECT_EQ(value("other"), "4") << "only the variable named";
  result("score := 9\rInitialize(7)", true);
  EXPECT_EQ(value("score"), "9") << "other arguments are passed by";
  result("score := 9\rother := 4\rInitialize()", true);
  EXPECT_EQ(value("score"), "3");
  EXPECT_EQ(value("other"), "") << "every custom variable back to its initial value";
}

// OldStyleScrollBars switches new text fields' scroll bars to the old style
// until the piece restarts.
TEST_F(RunningFunctionsTest, OldScrollBarsLastUntilTheRestart) {
  start();
  ssb_set_old_style(0);
  EXPECT_EQ(result("OldStyleScrollBars()"), "1:1");
  EXPECT_EQ(ssb_old_style(), 1);
  ex_restart(0);
  EXPECT_EQ(ssb_old_style(), 0);
}

// Showing the presentation window pauses the piece for a linked wizard,
// unless this instance was started for a target icon.
TEST_F(RunningFunctionsTest, ShowWindowPausesForALinkedWizard) {
  const IconId show = add(root(), ND_CALC, "Show", "ShowWindow(1)");
  add(root(), ND_CALC, "Later", "");
  for (const int linked : {0, 1}) {
    SCOPED_TRACE(linked);
    wiz_set_link_flag(linked);
    start();
    ASSERT_TRUE(step_until([&] { return ex_current_icon() == show; }));
    for (int i = 0; i < 5; ++i) step();
    EXPECT_EQ(ex_running_state(), linked ? 0 : 1);
    ex_stop();
  }
  wiz_set_link_flag(0);
}

// MoveWindow puts the client area's corner at the point; the frame lies
// outside the screen.
TEST_F(RunningFunctionsTest, MoveWindowPlacesTheClientArea) {
  ExprValue args[2] = {num(0), num(0)};
  ExprValue out = num(0);
  sysfunc_execute(0, 31091, 2, args, &out);
  win::POINT corner{0, 0};
  win::ClientToScreen(stage, &corner);
  EXPECT_EQ(corner.x, 0);
  EXPECT_EQ(corner.y, 0);
  win::RECT outer{};
  win::GetWindowRect(stage, &outer);
  EXPECT_LE(outer.left, 0);
  EXPECT_LT(outer.top, 0) << "the caption above the screen";
}

// Writes the kept window pictures again after the piece changed: run with
// --gtest_also_run_disabled_tests.
TEST_F(RunningFunctionsTest, DISABLED_WriteKeptPictures) {
  build_drawing_piece();
  start();
  ASSERT_TRUE(step_until([&] { return ex_object_exists(draw, 10) && ex_current_icon() != draw; }));
  ex_flush_pending_update();
  ASSERT_TRUE(win::test::save_window_png(stage, (kData + "/sf_drawn.png").c_str()));
  ASSERT_TRUE(step_until([&] { return !ex_object_exists(draw, 10); }));
  ex_flush_pending_update();
  ASSERT_TRUE(win::test::save_window_png(stage, (kData + "/sf_erased.png").c_str()));
}

}  // namespace

namespace {

struct PreloadTest : RunningFunctionsTest {
  uint32_t saved_budget = 0;
  IconId map = 0;
  std::vector<IconId> shown;
  void SetUp() override {
    RunningFunctionsTest::SetUp();
    saved_budget = g_mem_budget;
    map = add(root(), ND_MAP, "Map");
    for (int i = 0; i < 3; ++i) {
      const IconId d = add(map, ND_DISPLAY, ("Shown " + std::to_string(i)).c_str());
      Picture p;
      for (int k = 0; k < 20; ++k) p.rect({k, k, k + 100, k + 50}, static_cast<win::COLORREF>(k * 1000));
      p.store(d);
      shown.push_back(d);
    }
  }
  void TearDown() override {
    g_mem_budget = saved_budget;
    RunningFunctionsTest::TearDown();
  }
  // A memory budget that leaves `bytes` for the preload to spend.
  static void leave_for_preload(int64_t bytes) {
    g_mem_budget = 0;
    g_mem_budget = static_cast<uint32_t>(bytes - sfload_budget());
  }
  int32_t preload(IconId icon) {
    ExprValue arg = num(static_cast<int32_t>(icon));
    ExprValue out = num(0);
    sysfunc_execute(0, 31074, 1, &arg, &out);
    return ev_integer(&out);
  }
  static void unload_all() {
    ExprValue arg = num(-1);
    ExprValue out = num(0);
    sysfunc_execute(0, 31180, 1, &arg, &out);
  }
};

TEST_F(PreloadTest, AMapPastTheBudgetCountsTheIconsHandledBeforeItRanOut) {
  unload_all();
  leave_for_preload(0x7FFFFFFF);
  EXPECT_EQ(preload(map), 4) << "the map and its three displays";
  EXPECT_EQ(preload(shown[0]), 1);
  EXPECT_EQ(preload(nd_make_id(1, 999)), 0) << "an invalid icon";

  const uint32_t picture = rm_record_size(nd_graphics_record(shown[0]), 1);
  ASSERT_GT(picture, 0u);
  unload_all();
  leave_for_preload(picture + picture / 2);
  EXPECT_EQ(preload(map), -2) << "the map and one display";
}

// A sound or a movie of frames linked to a file has it read ahead into the
// download cache by Preload, and let go of by Unload of the icon.
TEST_F(PreloadTest, UnloadLetsGoOfALinkedFileReadAhead) {
  host_test::RunningHost host_run;  // the media's memory streams
  host_run.start();
  ASSERT_EQ(inet_cache_start(), 1);
  std::ofstream(host("clip.bin"), std::ios::binary) << std::string(3000, 'x');
  const char* file = "R:\\clip.bin";  // the location's value
  for (int16_t type : {ND_SOUND, ND_MOVIE}) {
    SCOPED_TRACE(type);
    const IconId icon = add(root(), type, "linked");
    ASSERT_EQ(ex_store_icon_expr(icon, MED_ICON_LOCATION_TAG, "\"R:\\\\clip.bin\"", 0), 0);
    EXPECT_EQ(preload(icon), 1);
    InetCacheEntry* e = nullptr;
    EXPECT_EQ(inet_cache_find(file, &e), 0) << "read ahead";
    ExprValue arg = num(static_cast<int32_t>(icon));
    ExprValue out = num(0);
    sysfunc_execute(0, 31180, 1, &arg, &out);
    EXPECT_NE(inet_cache_find(file, &e), 0) << "let go of";
  }
  inet_cache_stop();
  host_run.stop();
}

// The memory budget passes 2 GiB on a large machine; the preload's budget
// must not wrap to a negative count that loads nothing.
TEST_F(PreloadTest, ABudgetPastTwoGibibytesStillLoads) {
  unload_all();
  g_mem_budget = 0xF0000000u;
  ASSERT_GT(sfload_budget(), int64_t{INT32_MAX});
  EXPECT_EQ(preload(map), 4);
}

}  // namespace
