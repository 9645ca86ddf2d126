// Tests of the presentation screen: invalidation by layer, one update drawn
// through the buffers and compared with the expected pixels, moving and
// erasing redrawing only what changed, buffering modes and failures, resizing,
// draw failures, colour depth changes and scrolling.
#include <gtest/gtest.h>

#include <vector>

#include "display/color_w.h"
#include "display/objrect.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "screen_test_util.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

using namespace screen_test;

namespace {

class Screen : public ScreenFixture {};

bool has_list(int surface) {
  return scr_surface(surface)->update != 0;
}

TEST_F(Screen, InvalidatingALayerReachesItsSurfaceAndTheOnesAfterIt) {
  struct Case {
    int layer;
    bool bg, comp, win;
  };
  for (Case c : {Case{DOBJ_LAYER_2, true, true, true}, Case{DOBJ_LAYER_4, false, true, true},
                 Case{DOBJ_LAYER_8, false, false, true}, Case{1, false, false, false}}) {
    scr_update();
    win::RECT r{10, 10, 20, 20};
    scr_invalidate_rect(&r, c.layer);
    EXPECT_EQ(has_list(SCR_BACKGROUND), c.bg) << c.layer;
    EXPECT_EQ(has_list(SCR_COMPOSITE), c.comp) << c.layer;
    EXPECT_EQ(has_list(SCR_WINDOW), c.win) << c.layer;
  }
  // Outside the screen rectangle nothing is added.
  scr_update();
  win::RECT outside{300, 10, 320, 20};
  scr_invalidate_rect(&outside, DOBJ_LAYER_2);
  EXPECT_FALSE(has_list(SCR_BACKGROUND) || has_list(SCR_WINDOW));
}

TEST_F(Screen, TheDemonstrationSceneIsDrawnMovedAndErased) {
  DemoScene d = build_demo_scene();
  scr_update();
  EXPECT_EQ(scr_buffering(), 3);
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");
  EXPECT_EQ(scr_list()->lock_count, 0);

  // The bottom probe moves: the objects above it that share its area draw
  // again, the top probe far from both does not.
  probe_log().clear();
  move(d.back_probe, 10, 0);
  scr_update();
  EXPECT_EQ(probe_log().draws_of(1), 1);
  EXPECT_EQ(probe_log().draws_of(2), 0);
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");

  // The top probe moves over the bottom one: in the window pass only it is
  // drawn; the buffers are not touched.
  probe_log().clear();
  move(d.top_probe, 0, -45);
  scr_update();
  EXPECT_EQ(probe_log().draws, (std::vector<int>{2}));
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");

  // Erased, it is gone from the window and from the list after the update.
  probe_log().clear();
  send(d.oval, DM_ERASE);
  scr_update();
  EXPECT_EQ(probe_log().draws_of(2), 0);
  dml_lock(scr_list());
  EXPECT_EQ(find(d.oval), nullptr);
  dml_unlock(scr_list());
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");
}

TEST_F(Screen, NothingSpoiledDrawsNothing) {
  build_demo_scene();
  scr_update();
  probe_log().clear();
  scr_update();
  EXPECT_TRUE(probe_log().draws.empty());
  // The window's own invalid area is drawn again from the buffers.
  win::RECT r{25, 25, 35, 35};
  win::InvalidateRect(window_, &r, win::FALSE);
  scr_update();
  EXPECT_TRUE(probe_log().draws.empty());  // the opaque top probe lies elsewhere
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");
}

TEST_F(Screen, WithoutBuffersTheWindowPassDrawsEveryLayer) {
  EXPECT_EQ(scr_set_buffering(1), 1);
  EXPECT_EQ(scr_surface(SCR_BACKGROUND)->bitmap, win::HBITMAP());
  build_demo_scene();
  dobj_set_background_color(0xEEEEEE);
  scr_update();
  Pixels want = expected_pixels(200, 150);
  // The expected surface starts white: put the background in.
  for (uint32_t& p : want.rgb)
    if (p == 0xFFFFFF) p = 0xEEEEEE;
  EXPECT_EQ(differences(window_pixels(window_), want), "");
  EXPECT_EQ(scr_set_buffering(3), 3);
}

// Memory for one buffer bitmap only.
int g_bitmaps_left = 0;
win::HBITMAP one_bitmap(win::HDC dc, int w, int h, int /*which*/) {
  if (g_bitmaps_left <= 0) return win::HBITMAP();
  --g_bitmaps_left;
  return win::CreateCompatibleBitmap(dc, w, h);
}

TEST_F(Screen, WhenOneBitmapIsAllThereIsItServesAsTheCompositeBuffer) {
  scr_set_buffering(1);
  g_bitmaps_left = 1;
  scr_hooks().make_bitmap = one_bitmap;
  EXPECT_EQ(scr_set_buffering(3), 2);
  EXPECT_TRUE(scr_surface(SCR_COMPOSITE)->bitmap);
  EXPECT_FALSE(scr_surface(SCR_BACKGROUND)->bitmap);
  build_demo_scene();
  scr_update();
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");
  EXPECT_EQ(scr_buffering(), 2);
}

TEST_F(Screen, ResizingMakesTheBuffersAgainAndRedrawsEverything) {
  build_demo_scene();
  scr_update();
  win::SetWindowPos(window_, win::HWND(), 0, 0, 240, 170, win::SWP_NOMOVE | win::SWP_NOZORDER);
  scr_read_client_rect(window_);
  probe_log().clear();
  scr_update();
  win::BITMAP info{};
  win::GetObjectA(scr_surface(SCR_BACKGROUND)->bitmap, sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 240);
  EXPECT_EQ(info.bmHeight, 170);
  EXPECT_EQ(probe_log().draws, (std::vector<int>{1, 2}));
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(240, 170)), "");
}

// A kind that fails to draw until told to draw as a grey box.
int g_failing = 0;
int g_attempts = 0;
int32_t failing_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_DRAW) {
    ++g_attempts;
    if (g_failing) {
      --g_failing;
      scr_report_draw_failure(8);
      dobj_send(o, DM_REDRAW, nullptr);
    }
    return 0;
  }
  return dobj_default_message(o, code, a);
}

TEST_F(Screen, ADrawFailureWarnsOnceAndThenRunsThePassAgain) {
  DisplayObject f{};
  f.length = sizeof(f);
  f.message = failing_message;
  f.flags = DOBJ_LAYER_8 | DOBJ_VISIBLE;
  ObjRect b{10, 10, 20, 20};
  f.bounds = b;
  add_object(&f);
  win::test::clear_message_boxes();
  g_failing = 1;
  g_attempts = 0;
  scr_update();
  EXPECT_EQ(g_attempts, 1);  // warned: no second pass
  g_failing = 1;
  g_attempts = 0;
  scr_update();
  EXPECT_EQ(g_attempts, 2);  // failed again: one more pass, then the end
  g_failing = 5;
  g_attempts = 0;
  scr_update();
  EXPECT_EQ(g_attempts, 2);
  g_failing = 0;
}

TEST_F(Screen, AChangeOfColourDepthIsToldToEveryObjectOnce) {
  uint32_t a = add_probe(1, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  uint32_t b = add_probe(2, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_8);
  scr_update();
  scr_update();
  EXPECT_EQ(probe_log().count(1, DM_DEPTH_CHANGED), 0);
  ASSERT_TRUE(win::test::set_display(16));
  win::HWND second = win::CreateWindowExA(0, "ScreenTestWindow", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                          200, 150, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(second);
  scr_update();
  scr_update();
  EXPECT_EQ(probe_log().count(1, DM_DEPTH_CHANGED), 1);
  EXPECT_EQ(probe_log().count(2, DM_DEPTH_CHANGED), 1);
  scr_attach_window(window_);
  win::DestroyWindow(second);
  win::test::set_display(32);
  (void)a;
  (void)b;
}

TEST_F(Screen, ScrollingMovesTheSceneUnderTheWindow) {
  build_demo_scene();
  scr_update();
  scr_set_scroll_origin(20, 10);
  scr_update();
  Pixels got = window_pixels(window_);
  scr_set_scroll_origin(0, 0);
  Pixels full = expected_pixels(220, 160);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(got.at(x, y), full.at(x + 20, y + 10)) << x << "," << y;
  win::POINT p{5, 5};
  scr_set_scroll_origin(20, 10);
  scr_window_to_scene(&p);
  EXPECT_EQ(p.x, 25);
  EXPECT_EQ(p.y, 15);
  scr_set_scroll_origin(0, 0);
}

TEST_F(Screen, AnUpdateWithoutAWindowOnlyPurges) {
  uint32_t id = add_probe(1, win::RECT{0, 0, 5, 5}, DOBJ_LAYER_4 | DOBJ_VISIBLE);
  send(id, DM_ERASE);
  scr_detach_window();
  scr_update();
  EXPECT_EQ(scr_list()->used, 4u);
  EXPECT_TRUE(probe_log().draws.empty());
  scr_attach_window(window_);
}

}  // namespace

namespace {

std::vector<int> g_transition_rects;
void record_transition(UpdateList list, win::HDC source, win::HDC dc, const win::RECT* screen) {
  g_transition_rects.push_back(rl_count(list));
  EXPECT_TRUE(source);
  EXPECT_TRUE(dc);
  EXPECT_EQ(screen->right, 200);
}

TEST_F(Screen, APendingTransitionTakesTheWindowCopy) {
  build_demo_scene();
  g_transition_rects.clear();
  scr_set_transition_copy(record_transition);
  scr_update();
  scr_set_transition_copy(nullptr);
  ASSERT_EQ(g_transition_rects.size(), 1u);
  EXPECT_EQ(g_transition_rects[0], 1);
  // Nothing was copied: only what the window layer drew itself is there.
  Pixels px = window_pixels(window_);
  EXPECT_NE(px.at(15, 15), 0xC0C0C0u);   // the grey of layer 2 never reached the window
  EXPECT_EQ(px.at(40, 100), 0xFF00FFu);  // the top probe did
}

}  // namespace

namespace {

TEST_F(Screen, ShowingUpdatesPausesAfterEveryPass) {
  build_demo_scene();
  scr_update();
  win::test::set_tick(1000);
  scr_set_show_updates(1);
  win::RECT r{20, 20, 40, 40};
  scr_invalidate_rect(&r, DOBJ_LAYER_4);  // the composite buffer and the window
  scr_update();
  EXPECT_EQ(win::GetTickCount(), 1000u + 3 * 200u);  // each of the three passes
  scr_set_show_updates(0);
  scr_invalidate_rect(&r, DOBJ_LAYER_4);
  scr_update();
  EXPECT_EQ(win::GetTickCount(), 1600u);
  win::test::use_real_clock();
  EXPECT_EQ(differences(window_pixels(window_), expected_pixels(200, 150)), "");
}

}  // namespace

namespace {

// Outlined shapes with no fill, as the shape tools make them: black one
// pixel lines in copy mode.
ShapeStyle outline_style() {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.fill_on = 0;
  return s;
}

// Outlines and lines drawn through the screen's update show in the window,
// with and without the program's palette selected into its surfaces.
TEST_F(Screen, OutlinedUnfilledShapesShowInTheWindow) {
  for (bool palette : {false, true}) {
    SCOPED_TRACE(palette ? "with the palette" : "without a palette");
    if (palette) {
      ASSERT_EQ(color_init(), 1);
      ASSERT_EQ(color_install_palette(nullptr, 1), 1);
    }
    ShapeStyle s = outline_style();
    ShapeObject rect, oval;
    win::RECT rb{20, 20, 80, 60}, ob{100, 80, 180, 140};
    dobj_init_rect(&rect, &rb, &s, DOBJ_LAYER_4 | kShown);
    dobj_init_oval(&oval, &ob, &s, DOBJ_LAYER_4 | kShown);
    LineObject slant, level;
    dobj_init_line(&slant, win::POINT{100, 20}, win::POINT{150, 70}, &s, DOBJ_LAYER_4 | kShown);
    dobj_init_line(&level, win::POINT{20, 100}, win::POINT{80, 100}, &s, DOBJ_LAYER_4 | kShown);
    const uint32_t ids[] = {add_object(&rect.head), add_object(&oval.head), add_object(&slant.head),
                            add_object(&level.head)};
    scr_update();
    Pixels px = window_pixels(window_);
    EXPECT_EQ(px.at(20, 40), 0u);           // the rectangle's left edge
    EXPECT_EQ(px.at(50, 20), 0u);           // and its top
    EXPECT_EQ(px.at(50, 40), 0xFFFFFFu);    // its inside is not filled
    EXPECT_EQ(px.at(125, 45), 0u);          // the slanted line
    EXPECT_EQ(px.at(50, 100), 0u);          // the level line
    EXPECT_EQ(px.at(100, 110), 0u);         // the ellipse's leftmost point
    EXPECT_EQ(px.at(140, 110), 0xFFFFFFu);  // and its middle
    dml_lock(scr_list());
    for (uint32_t id : ids)
      if (DisplayObject* o = find(id)) dobj_erase(o);
    dml_unlock(scr_list());
    scr_update();
    if (palette) {
      color_deactivate();
      color_free_palettes();
    }
  }
}

// A function of another subsystem that answers as the plain rectangle's
// does, counting what it is asked.
int g_alias_draws = 0, g_alias_gives = 0;
int32_t counted_rect_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  if (code == DM_DRAW) ++g_alias_draws;
  if (code == DM_GIVE_INVALID) ++g_alias_gives;
  return dobj_rect_message(o, code, a);
}

// Registered as standing for the plain rectangle, its many objects cost an
// update nothing where it does not reach them, and are drawn where it does,
// the pixels as before.
TEST_F(Screen, ShapesOfAPlainShapesAliasAreDrawnOnlyWhereTheUpdateReaches) {
  dobj_add_plain_shape_alias(counted_rect_message, dobj_rect_message);
  // Taken out again however the test ends: later tests see the table as it was.
  struct Restore {
    ~Restore() { dobj_remove_plain_shape_alias(counted_rect_message); }
  } restore;
  EXPECT_EQ(dobj_plain_shape_alias(counted_rect_message), dobj_rect_message);
  EXPECT_EQ(dobj_plain_shape_alias(dobj_rect_message), nullptr);
  ShapeStyle s = outline_style();
  std::vector<uint32_t> ids;
  for (int i = 0; i < 20; ++i) {
    ShapeObject r;
    const win::RECT b{10 + (i % 5) * 36, 10 + (i / 5) * 34, 40 + (i % 5) * 36, 38 + (i / 5) * 34};
    dobj_init_rect(&r, &b, &s, DOBJ_LAYER_4 | kShown);
    r.head.message = counted_rect_message;
    ids.push_back(add_object(&r.head));
  }
  scr_update();
  Pixels first = window_pixels(window_);
  EXPECT_EQ(first.at(10, 20), 0u) << "the first rectangle's left edge";
  g_alias_draws = g_alias_gives = 0;
  // Spoiled where one rectangle stands: it alone is drawn.
  win::RECT r{150, 115, 160, 125};
  scr_invalidate_rect(&r, DOBJ_LAYER_4);
  scr_update();
  EXPECT_EQ(g_alias_draws, 1);
  EXPECT_EQ(g_alias_gives, 0);
  EXPECT_EQ(differences(window_pixels(window_), first), "");
  // One that changes gives its area and is drawn again alone.
  g_alias_draws = 0;
  send(ids[0], DM_INVALIDATE);
  scr_update();
  EXPECT_EQ(g_alias_gives, 1);
  EXPECT_EQ(g_alias_draws, 1);
  EXPECT_EQ(differences(window_pixels(window_), first), "");
  // Taken out, its objects are walked as any object is: each is asked.
  dobj_remove_plain_shape_alias(counted_rect_message);
  EXPECT_EQ(dobj_plain_shape_alias(counted_rect_message), nullptr);
  g_alias_draws = g_alias_gives = 0;
  scr_invalidate_rect(&r, DOBJ_LAYER_4);
  scr_update();
  EXPECT_EQ(g_alias_gives, 20);
  EXPECT_EQ(differences(window_pixels(window_), first), "");
}

}  // namespace
