// Flowline map geometry: the start-up adjustment, the walk, the container
// layouts, panes and stored sizes, levels, hit testing and drop places.
#include <gtest/gtest.h>

#include "map_test_util.h"

namespace {

using namespace map_test;

// The heights 9 and 4 give the same result, so a small font does not pull the metrics below gap
// 18, band -9 and depth 42. A taller font spreads them: height 12 gives gap 24, band -15 and depth
// 48. The metrics are one global struct, so each case resets them before adjusting; otherwise one
// height's result could carry into the next.
TEST(MapMetricsTest, StartupAdjustmentByFontHeight) {
  struct Case {
    int height, gap, band, depth;
  } cases[] = {{9, 18, -9, 42}, {11, 21, -12, 46}, {12, 24, -15, 48}, {4, 18, -9, 42}};
  for (const Case& c : cases) {
    map_reset_metrics();
    map_adjust_metrics(c.height);
    EXPECT_EQ(g_map_metrics.ContainerGap, c.gap) << c.height;
    EXPECT_EQ(g_map_metrics.BandTop, c.band) << c.height;
    EXPECT_EQ(g_map_metrics.ContainerDepth, c.depth) << c.height;
  }
  // The adjusted metrics would otherwise stay in the global struct and shift the expected
  // positions of the tests that run after this one.
  map_reset_metrics();
}

struct MapLayoutTest : MapPiece {};

TEST_F(MapLayoutTest, WalkSpacesIconsAndContainers) {
  const MapMetrics& m = g_map_metrics;
  IconId d1 = add(map, ND_DISPLAY, "one");
  IconId d2 = add(map, ND_WAIT, "two");
  IconId k = add(map, ND_INTERACTION, "ask");
  IconId d3 = add(map, ND_CALC, "after");
  // A negative origin moves the content up, so the flowline starts at FlowTop - 7 and the expected
  // tops below are counted from there.
  set_view(0, -7);
  auto e = layout();
  ASSERT_EQ(e.size(), 4u);
  const int32_t y0 = -7 + m.FlowTop;
  EXPECT_EQ(e[0].icon, d1);
  EXPECT_EQ(e[0].top, y0 + m.IconGap);
  EXPECT_EQ(e[0].bottom, e[0].top + 16);  // display symbol, hot spot at its top
  EXPECT_EQ(e[1].top, e[0].bottom + m.IconGap);
  EXPECT_EQ(e[1].bottom, e[1].top + 18);
  EXPECT_EQ(e[2].icon, k);
  EXPECT_EQ(e[2].top, e[1].bottom + m.ContainerGap);
  EXPECT_EQ(e[2].bottom, e[2].top + 21);
  // An empty container is told apart from one with attached icons by two values: no children, and
  // -1 rather than 0 for its branch columns.
  EXPECT_EQ(e[2].childCount, 0);
  EXPECT_EQ(e[2].branchColumns, -1);
  // The icon after a container is placed from the container's top plus ContainerDepth, not from
  // its bottom, which is only 21 below the top here. An empty container therefore still takes its
  // full depth on the flowline.
  EXPECT_EQ(e[3].top, e[2].top + m.ContainerDepth + m.IconGap);
  EXPECT_EQ(map_icon_y(d3), e[3].top);
  EXPECT_EQ(map_icon_x(d2), m.FlowX);
  set_view(-30, 0);
  EXPECT_EQ(map_icon_x(d2), m.FlowX - 30);
  win::RECT r;
  map_symbol_rect(d1, &r);
  // The symbol is 18 wide and centred on the flowline, 9 to each side, and it follows the
  // horizontal origin just as map_icon_x does.
  EXPECT_EQ(r.left, m.FlowX - 30 - 9);
  EXPECT_EQ(r.right, m.FlowX - 30 + 9);
  EXPECT_EQ(r.bottom - r.top, 16);
}

TEST_F(MapLayoutTest, TitleRectsAndWidthLimit) {
  const MapMetrics& m = g_map_metrics;
  IconId d = add(map, ND_DISPLAY, "Title");
  IconId k = add(map, ND_DECISION, "Decide");
  win::RECT r;
  map_title_rect(d, &r);
  EXPECT_EQ(r.left, m.FlowX + m.TitleX);
  // A title is placed by its baseline: the ascent of the font goes above it and the descent below,
  // so the rectangle's height follows the font and not the symbol. Containers use their own
  // offsets, ContainerTitleX and ContainerTitleBaseline.
  EXPECT_EQ(r.top, map_icon_y(d) + m.TitleBaseline - fstk_font_ascent(1));
  EXPECT_EQ(r.bottom, map_icon_y(d) + m.TitleBaseline + fstk_font_descent(1));
  EXPECT_EQ(r.right - r.left, fstk_text_width(win::HDC(), 1, "Title", 5));
  map_title_rect(k, &r);
  EXPECT_EQ(r.left, m.FlowX + m.ContainerTitleX);
  EXPECT_EQ(r.top, map_icon_y(k) + m.ContainerTitleBaseline - fstk_font_ascent(1));
  // A container's title is limited to 124 pixels, while a plain icon's limit of 32000 is far wider
  // than the default 360-pixel client.
  EXPECT_EQ(map_title_max_width(k), 124);
  EXPECT_EQ(map_title_max_width(d), 32000);
}

TEST_F(MapLayoutTest, SevenAttachedWithTopTwoShowThreeToSeven) {
  IconId k = add(map, ND_FRAMEWORK, "frame");
  std::vector<IconId> pages;
  for (int i = 0; i < 7; ++i) pages.push_back(add(k, ND_MAP, "p" + std::to_string(i)));
  // The top counts the attached icons scrolled off at the left. With 7 pages and top 2, the five
  // columns show pages[2] to pages[6], so something is hidden before them and nothing after.
  map_set_attached_top(k, 2);
  auto e = layout();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].childCount, 7);
  EXPECT_EQ(e[0].shownCount, 5);
  EXPECT_EQ(e[0].firstShown, pages[2]);
  EXPECT_EQ(e[0].moreBefore, 1);
  EXPECT_EQ(e[0].moreAfter, 0);
  EXPECT_EQ(e[0].branchColumns, 5);
  EXPECT_EQ(e[0].exitColumn, -1);
  // Columns count from 1, and 0 means scrolled out of view. A hidden icon also reports x 0 and a
  // symbol rectangle of no width, so callers must check the column before using its position.
  EXPECT_EQ(map_attached_column(pages[1]), 0);
  EXPECT_EQ(map_attached_column(pages[2]), 1);
  EXPECT_EQ(map_icon_x(pages[1]), 0);
  EXPECT_EQ(map_icon_x(pages[6]), g_map_metrics.FlowX + 5 * g_map_metrics.ColumnPitch);
  EXPECT_EQ(map_icon_y(pages[4]), e[0].top + g_map_metrics.AttachedY);
  win::RECT r;
  map_symbol_rect(pages[0], &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_TRUE(map_has_scrolling_list(k));
  // With top 1 the columns show pages[1] to pages[5], which leaves one page hidden on each side,
  // so both flags are set at once.
  map_set_attached_top(k, 1);
  e = layout();
  EXPECT_EQ(e[0].moreBefore, 1);
  EXPECT_EQ(e[0].moreAfter, 1);
}

// A decision with repeat 0 leaves through its last path, column 3, and has no loop; with repeat 2
// or 5 it loops back through column 1 and has no exit. Branching 3 turns the exit arrow on in the
// first kind only. Of the four pairs, just 0/0 draws the entry down to the full ContainerDepth.
TEST_F(MapLayoutTest, DecisionRepeatAndBranching) {
  struct Case {
    int repeat, branching;
    int16_t loop, exit;
    int arrow;
    bool deep;  // the entry ends ContainerDepth below its top
  } cases[] = {
      {0, 0, -1, 3, 0, true}, {0, 3, -1, 3, 1, false}, {2, 1, 1, -1, 0, false}, {5, 3, 1, -1, 0, false}};
  for (const Case& c : cases) {
    IconId k = add(map, ND_DECISION, "d");
    for (int i = 0; i < 3; ++i) add(k, ND_MAP, "path");
    nd_set_attr(k, kRepeat, c.repeat);
    nd_set_attr(k, kBranching, c.branching);
    auto e = layout();
    // The decisions stay in the map and pile up, so the one just added is the last entry of the
    // layout.
    const FlowlineEntry& f = e.back();
    EXPECT_EQ(f.branchColumns, 3);
    EXPECT_EQ(f.loopColumn, c.loop) << c.repeat << "/" << c.branching;
    EXPECT_EQ(f.exitColumn, c.exit) << c.repeat << "/" << c.branching;
    EXPECT_EQ(f.exitArrow, c.arrow) << c.repeat << "/" << c.branching;
    EXPECT_EQ(f.bottom == f.top + g_map_metrics.ContainerDepth, c.deep) << c.repeat << "/" << c.branching;
  }
}

// One response: type, branch, perpetual, breaks the line.
struct Resp {
  int type, branch;
  bool perpetual = false, breaks = false;
};
// One set of responses with the scroll position and the layout fields expected for it. In
// exit_column and loop_column, -1 means that the set has no such branch and 0 that it has one, but
// outside the columns shown.
struct InteractionCase {
  const char* name;
  std::vector<Resp> responses;
  int top;
  int16_t branch_columns, exit_column, loop_column;
  int exit_arrow, loop_hidden_left, exit_hidden_right, open_loop, flow_ends;
  bool deep;
};

// In "exits hidden right", top 0 shows responses 1 to 5, which all try again, so the exits at 6
// and 7 give exit column 0 and exitHiddenRight. In "loops hidden left", top 2 shows responses 3 to
// 7, so the loops at 1 and 2 give loop column 0 and loopHiddenLeft, and the exit is the last one
// shown, column 5.
TEST_F(MapLayoutTest, InteractionLayoutByResponseSet) {
  // The second number is the branch: 0 tries again, 1 exits and 2 continues. The text entry cases
  // use type 2 with the last flag set. With branch 0 that response ends the branch line at its own
  // column, 2 of 4; with branch 2 the line runs on through all three columns.
  const Resp try_again{7, 0}, exit{7, 1}, cont{7, 2};
  const InteractionCase cases[] = {
      {"all try again", {try_again, try_again, try_again}, 0, 3, -1, 1, 0, 0, 0, 1, 1, false},
      {"exits hidden right",
       {try_again, try_again, try_again, try_again, try_again, exit, exit},
       0,
       5,
       0,
       1,
       0,
       0,
       1,
       1,
       0,
       true},
      {"loops hidden left",
       {try_again, try_again, exit, exit, exit, exit, exit},
       2,
       5,
       5,
       0,
       0,
       1,
       0,
       1,
       0,
       true},
      {"all perpetual, one exit", {{7, 2, true}, {7, 1, true}}, 0, 2, 2, -1, 1, 0, 0, 1, 0, false},
      {"all perpetual, none loops", {{7, 1, true}, {7, 3, true}}, 0, 2, 1, -1, 1, 0, 0, 0, 0, false},
      {"text entry breaks the line",
       {exit, {2, 0, false, true}, exit, cont},
       0,
       2,
       3,
       2,
       0,
       0,
       0,
       0,
       0,
       true},
      {"text entry continuing keeps the line",
       {exit, {2, 2, false, true}, cont},
       0,
       3,
       1,
       -1,
       0,
       0,
       0,
       1,
       0,
       true},
  };
  for (const InteractionCase& c : cases) {
    IconId k = add(map, ND_INTERACTION, c.name);
    for (const Resp& r : c.responses) response(k, r.type, r.branch, r.perpetual, r.breaks);
    map_set_attached_top(k, c.top);
    auto e = layout();
    const FlowlineEntry& f = e.back();
    ASSERT_EQ(f.icon, k);
    EXPECT_EQ(f.childCount, static_cast<int16_t>(c.responses.size())) << c.name;
    EXPECT_EQ(f.shownCount, std::min<int16_t>(5, f.childCount)) << c.name;
    // nd_nth_child_in counts from 1 while top counts the hidden responses, so the first one shown
    // is number top + 1. With top 2 that is the third response.
    EXPECT_EQ(f.firstShown, nd_nth_child_in(c.top + 1, k, ND_LIST_MAIN)) << c.name;
    EXPECT_EQ(f.moreBefore, c.top > 0) << c.name;
    EXPECT_EQ(f.moreAfter, static_cast<int>(c.responses.size()) > c.top + 5) << c.name;
    EXPECT_EQ(f.branchColumns, c.branch_columns) << c.name;
    EXPECT_EQ(f.exitColumn, c.exit_column) << c.name;
    EXPECT_EQ(f.loopColumn, c.loop_column) << c.name;
    EXPECT_EQ(f.exitArrow, c.exit_arrow) << c.name;
    EXPECT_EQ(f.loopHiddenLeft, c.loop_hidden_left) << c.name;
    EXPECT_EQ(f.exitHiddenRight, c.exit_hidden_right) << c.name;
    EXPECT_EQ(f.openLoop, c.open_loop) << c.name;
    EXPECT_EQ(f.flowEnds, c.flow_ends) << c.name;
    EXPECT_EQ(f.bottom == f.top + g_map_metrics.ContainerDepth, c.deep) << c.name;
    EXPECT_EQ(f.visible, 1) << c.name;
    // Taking the container out of the map leaves the next case as the only entry, laid out at the
    // same place at the start of the flowline.
    nd_unlink_icon(k);
  }
}

TEST_F(MapLayoutTest, BranchEndAndTitleListRects) {
  const MapMetrics& m = g_map_metrics;
  IconId k = add(map, ND_INTERACTION, "i");
  for (int i = 0; i < 2; ++i) response(k, 7, 1);
  const int32_t w = map_title_width(k);
  // With two responses the branch line reaches at least three column pitches past the flowline,
  // one more than the number of columns. A title that ends further right pushes it out, but no
  // further than 13 pixels before ListX.
  const int32_t columns = m.FlowX + 3 * m.ColumnPitch;
  const int32_t titled = m.FlowX + m.ContainerTitleX + 10 + w;
  EXPECT_EQ(map_branch_end_x(k), titled < columns ? columns : std::min(titled, m.ListX - 13));
  // A long title is capped; the cap moves with the content.
  IconId wide = add(map, ND_INTERACTION, std::string(60, 'W'));
  response(wide, 7, 1);
  EXPECT_EQ(map_branch_end_x(wide), m.ListX - 13);
  // The cap is a position in the content, not in the window, so it moves left with the view by the
  // same 40 pixels.
  set_view(-40, 0);
  EXPECT_EQ(map_branch_end_x(wide), m.ListX - 13 - 40);
  set_view(0, 0);
  // One row: the list stands after the branch end, shrunk by four rows.
  win::RECT r;
  map_title_list_rect(wide, &r);
  const int32_t rh = map_title_row_height();
  // The list is made for five rows. One response leaves four unused, so its height drops by four
  // row heights, and half of that is added to its top to keep the shorter list centred in the
  // band.
  const int32_t removed = 4 * rh;
  const int32_t top = map_icon_y(wide);
  EXPECT_EQ(r.left, m.ListX - 13 + 10 + 2);
  EXPECT_EQ(r.top, top + m.BandTop + removed / 2 + 2);
  EXPECT_EQ(r.bottom, top + m.ContainerDepth + 1 - removed + removed / 2 + 2);
  // Six rows: the list stands at ListX with the full band.
  IconId many = add(map, ND_DECISION, "many");
  // Six paths fill the five rows and leave one to scroll, so nothing is cut off the band and the
  // list starts at its fixed place, ListX, whatever the title's width.
  for (int i = 0; i < 6; ++i) add(many, ND_MAP, "p");
  map_title_list_rect(many, &r);
  EXPECT_EQ(r.left, m.ListX);
  EXPECT_EQ(r.top, map_icon_y(many) + m.BandTop);
  EXPECT_EQ(r.right, m.MapWidth);
  EXPECT_EQ(r.bottom, map_icon_y(many) + m.ContainerDepth + 1);
}

TEST_F(MapLayoutTest, ListCutAfter2001Entries) {
  for (int i = 0; i < MAP_MAX_ENTRIES + 1; ++i) add(map, ND_CALC, "");
  auto e = layout();
  EXPECT_FALSE(last_whole);
  EXPECT_EQ(e.size(), static_cast<size_t>(MAP_MAX_ENTRIES));
  // One icon more than the limit gives a full list that is reported as cut. Without it the map
  // holds exactly MAP_MAX_ENTRIES icons and the list, of the same size, is reported as whole, so
  // callers must read the flag and not the size.
  nd_unlink_icon(nd_last_child(map));
  e = layout();
  EXPECT_TRUE(last_whole);
  EXPECT_EQ(e.size(), static_cast<size_t>(MAP_MAX_ENTRIES));
}

TEST_F(MapLayoutTest, PanesDividerAndStoredSizes) {
  win::RECT r;
  map_pane_rect(map, ND_LIST_MAIN, &r);
  EXPECT_EQ(r.right, 360);
  EXPECT_EQ(r.bottom, 243);
  EXPECT_FALSE(map_divider_handle(map, &r));
  IconId f = add(map, ND_FRAMEWORK, "f");
  // A framework has two panes, entry above exit, where a plain map has a single one and no divider
  // handle. In the 243-pixel client the entry pane ends at 96 and the exit pane starts at 100. The
  // handle spans 95 to 101, slightly more than the gap, and takes the last 15 pixels at the right.
  EXPECT_EQ(map_first_list(f), ND_LIST_ENTRY);
  EXPECT_EQ(map_last_list(f), ND_LIST_EXIT);
  map_pane_rect(f, ND_LIST_ENTRY, &r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 96);
  map_pane_rect(f, ND_LIST_EXIT, &r);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom, 243);
  ASSERT_TRUE(map_divider_handle(f, &r));
  EXPECT_EQ(r.left, 360 - 15);
  EXPECT_EQ(r.top, 95);
  EXPECT_EQ(r.bottom, 101);
  map_set_divider(f, 150);
  EXPECT_EQ(map_divider(f), 150);
  // Placements read from a file: a size that cannot be a window falls back.
  win::test::set_screen(1024, 768);
  struct Case {
    int16_t w, h;
    int32_t want_w, want_h;
  } cases[] = {{400, 300, 400, 300},
               {0, 300, 360, 243},
               {400, -5, 360, 243},
               {5000, 300, 360, 243},
               {400, 9000, 360, 243}};
  for (const Case& c : cases) {
    // The block holds left, top, width and height as 16-bit numbers. A bad width or height
    // discards both: 400 by -5 gives the default 360 by 243, not 400 by 243. Zero, negative and
    // larger-than-screen sizes count as bad.
    const int16_t v[4] = {10, 10, c.w, c.h};
    ASSERT_EQ(nd_put_block(map, MAP_TAG_PLACEMENT, v, sizeof v), 0);
    int32_t w = 0, h = 0;
    map_client_size(map, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  // A stored divider off the client is brought back within 20 pixels.
  map_set_divider(f, 5);
  // The limits depend on the client height passed in: for 200 they are 20 and 200 - 20 = 180, so 5
  // becomes 20, 30000 becomes 180 and 90 stays as stored.
  EXPECT_EQ(map_divider_clamped(f, 200), 20);
  map_set_divider(f, 30000);
  EXPECT_EQ(map_divider_clamped(f, 200), 180);
  map_set_divider(f, 90);
  EXPECT_EQ(map_divider_clamped(f, 200), 90);
}

TEST_F(MapLayoutTest, LevelsAndListKinds) {
  int kind = 0;
  EXPECT_EQ(map_level(map, ND_LIST_MAIN, &kind), 2);
  EXPECT_EQ(kind, ND_LIST_MAIN);
  IconId f = add(map, ND_FRAMEWORK, "f");
  IconId entry_map = add(f, ND_MAP, "entry", ND_LIST_ENTRY);
  IconId page = add(f, ND_MAP, "page");
  IconId inner = add(page, ND_MAP, "inner");
  // The level is the return value, and the kind is handed back through the pointer. For a map
  // inside a framework's entry list the kind is that list, although the main list was asked for;
  // for the framework itself the kind is the list named in the call.
  EXPECT_EQ(map_level(entry_map, ND_LIST_MAIN, &kind), 2);
  EXPECT_EQ(kind, ND_LIST_ENTRY);
  EXPECT_EQ(map_level(f, ND_LIST_ENTRY, &kind), 1);
  EXPECT_EQ(kind, ND_LIST_ENTRY);
  EXPECT_EQ(map_level(f, ND_LIST_EXIT, &kind), 1);
  EXPECT_EQ(kind, ND_LIST_EXIT);
  // Pages do not count: inner's level is page's plus one.
  const int page_level = map_level(page, ND_LIST_MAIN, &kind);
  EXPECT_EQ(map_level(inner, ND_LIST_MAIN, &kind), page_level + 1);
  EXPECT_EQ(page_level, 3);  // the root and the map above the framework
  EXPECT_EQ(map_list_of_icon(f, entry_map), ND_LIST_ENTRY);
  // The page is not a direct child of the map but sits in a framework on its flowline, and the
  // answer is still the list of the map that leads to it.
  EXPECT_EQ(map_list_of_icon(map, page), ND_LIST_MAIN);
}

// Shared by the hit tests: it builds one map with plain icons and three kinds of containers, and
// checks that drawing positions and hit testing agree by asking for a rectangle and then testing
// its centre.
struct MapHitTest : MapPiece {
  // Every symbol and flowline title of the map hits back its icon.
  void round_trip() {
    for (IconId icon = nd_first_child(map); icon; icon = nd_next_sibling(icon)) {
      check(icon);
      if (!map_is_container(icon)) continue;
      for (IconId a = nd_first_child(icon); a; a = nd_next_sibling(a)) {
        // Column 0 means the icon is scrolled out of view and has no symbol to hit. Attached icons
        // are checked by symbol only, because their titles stand in the container's list.
        if (map_attached_column(a)) check(a, false);
      }
    }
  }
  void check(IconId icon, bool title = true) {
    MapHit hit;
    win::RECT r;
    map_symbol_rect(icon, &r);
    win::POINT p = centre(r);
    map_hit_test_view(view, p.x, p.y, &hit);
    EXPECT_EQ(hit.region, MAP_HIT_SYMBOL) << icon;
    EXPECT_EQ(hit.icon, icon);
    EXPECT_EQ(hit.rect.top, r.top);
    if (!title) return;
    map_title_rect(icon, &r);
    p = centre(r);
    map_hit_test_view(view, p.x, p.y, &hit);
    EXPECT_EQ(hit.region, MAP_HIT_TITLE) << icon;
    EXPECT_EQ(hit.icon, icon);
  }
  // A fixture map: plain icons, an interaction with seven responses, a
  // decision, a framework with pages.
  void build() {
    win::test::set_screen(1024, 768);
    // The stored size of 400 by 600 fits the 1024 by 768 screen, so it is used instead of the
    // default and gives the tall map more room.
    const int16_t placement[4] = {39, 4, 400, 600};
    ASSERT_EQ(nd_put_block(map, MAP_TAG_PLACEMENT, placement, sizeof placement), 0);
    d1 = add(map, ND_DISPLAY, "first");
    d2 = add(map, ND_WAIT, "second");
    k = add(map, ND_INTERACTION, "ask");
    // Types alternate between 7 and 3 while the branches run 0, 1, 2, 0 and so on, which mixes the
    // symbols and lines. Seven responses are more than the five columns, so the list can scroll.
    for (int i = 0; i < 7; ++i) response(k, i % 2 ? 3 : 7, i % 3);
    dec = add(map, ND_DECISION, "choose");
    for (int i = 0; i < 3; ++i) add(dec, ND_MAP, "path");
    fw = add(map, ND_FRAMEWORK, "frame");
    for (int i = 0; i < 2; ++i) add(fw, ND_MAP, "page");
    add(map, ND_CALC, "last");
  }
  IconId d1 = 0, d2 = 0, k = 0, dec = 0, fw = 0;
};

TEST_F(MapHitTest, SymbolsAndTitlesRoundTrip) {
  build();
  round_trip();
  // The second round repeats the checks with two responses scrolled off and the view moved both
  // ways, so an offset applied in only one of the two calculations shows up as a miss.
  map_set_attached_top(k, 2);
  set_view(-12, -20);
  round_trip();
}

TEST_F(MapHitTest, GapsBandsAndCalculationMarks) {
  build();
  MapHit hit;
  // Between two plain icons, on the flowline.
  win::RECT a, b;
  map_symbol_rect(d1, &a);
  map_symbol_rect(d2, &b);
  ASSERT_EQ(b.top - a.bottom, g_map_metrics.IconGap);
  map_hit_test_view(view, map_icon_x(d1), a.bottom + 4, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_NONE);
  // Branch band and marker band beside an attached symbol.
  IconId path = nd_first_child(dec);
  const int32_t xc = map_icon_x(path), top = map_icon_y(dec);
  map_hit_test_view(view, xc, top + g_map_metrics.BranchY - 2, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_BRANCH);
  EXPECT_EQ(hit.icon, path);
  map_hit_test_view(view, xc, top + g_map_metrics.BranchY + 7, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_MARKER);
  // The marker band is as narrow as the symbol drawn in it, so 8 pixels beside the centre misses
  // it at a height where the centre itself hits.
  map_hit_test_view(view, xc + 8, top + g_map_metrics.BranchY + 7, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_NONE);  // outside the narrowed symbol
  // A framework's pages have no branch bands.
  IconId page = nd_first_child(fw);
  map_hit_test_view(view, map_icon_x(page), map_icon_y(fw) + g_map_metrics.BranchY, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_NONE);
  // An attached calculation shows its mark above the symbol.
  const uint8_t calc[4] = {'x', '=', '1', 0};
  ASSERT_EQ(nd_put_block(d2, MAP_TAG_CALCULATION, calc, sizeof calc), 0);
  // The mark sits left of the centre and just above the symbol, in the gap that counted as empty
  // before the calculation was stored.
  map_hit_test_view(view, map_icon_x(d2) - 4, b.top - 2, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_CALC);
  EXPECT_EQ(hit.icon, d2);
}

TEST_F(MapHitTest, TitleListRowsStatusAndBar) {
  build();
  map_set_attached_top(k, 1);
  win::RECT list;
  map_title_list_rect(k, &list);
  const int32_t rh = map_title_row_height();
  MapHit hit;
  map_hit_test_view(view, list.right - 4, list.top + 2, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_LIST_BAR);
  EXPECT_EQ(hit.icon, k);
  EXPECT_EQ(hit.rect.left, list.left);
  // Row 2 shows the fourth response (top 1).
  const IconId fourth = nd_nth_child_in(4, k, ND_LIST_MAIN);
  // Row 2 is the third row. With one response scrolled off it shows number 1 + 2 + 1 = 4. Within a
  // row the x position decides: 5 pixels in is the status column, and 22 is already the title.
  map_hit_test_view(view, list.left + 5, list.top + 2 * rh + 1, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_STATUS);
  EXPECT_EQ(hit.icon, fourth);
  map_hit_test_view(view, list.left + 22, list.top + 2 * rh + 1, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_TITLE);
  EXPECT_EQ(hit.icon, fourth);
  // The divider handle of a framework's own view.
  MapView fv;
  fv.map = fw;
  map_view_set(fv);
  win::RECT h;
  ASSERT_TRUE(map_divider_handle(fw, &h));
  map_hit_test_view(fv, h.left + 2, h.top + 2, &hit);
  EXPECT_EQ(hit.region, MAP_HIT_DIVIDER);
}

TEST_F(MapHitTest, DropPlaces) {
  build();
  IconId parent = 0;
  int position = 0, list = 0;
  // Below everything: after the last icon.
  map_drop_place(view, false, {g_map_metrics.FlowX, 2000}, &parent, &position, &list);
  EXPECT_EQ(parent, map);
  // Positions count from 1 and name the place the dropped icon will take. The map has six icons on
  // its flowline, so a drop below them gives 7.
  EXPECT_EQ(position, 7);
  EXPECT_EQ(list, ND_LIST_MAIN);
  // On the second icon's symbol: before it.
  win::RECT r;
  map_symbol_rect(d2, &r);
  map_drop_place(view, false, {g_map_metrics.FlowX, r.top + 2}, &parent, &position, &list);
  EXPECT_EQ(parent, map);
  EXPECT_EQ(position, 2);
  // A plain icon on the decision's band attaches between its columns.
  const int32_t top = map_icon_y(dec);
  // The point is 3 pixels right of column 2 and inside the decision's band, so the new path goes
  // after the second one, as number 3.
  const win::POINT band{g_map_metrics.FlowX + 2 * g_map_metrics.ColumnPitch + 3, top + 20};
  map_drop_place(view, false, band, &parent, &position, &list);
  EXPECT_EQ(parent, dec);
  EXPECT_EQ(position, 3);
  // A container dropped there goes into the flowline instead.
  map_drop_place(view, true, band, &parent, &position, &list);
  EXPECT_EQ(parent, map);
  EXPECT_EQ(list, ND_LIST_MAIN);
  // The decision is the fourth icon on the flowline, so a container dropped on its band takes the
  // place after it, 5, before the framework.
  EXPECT_EQ(position, 5);
}

}  // namespace
