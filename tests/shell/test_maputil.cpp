// Map selection and icon utilities: the sets across the piece, two
// libraries and the model file with event 71; single, first and owner
// selections; a selection that cannot be added; fitted titles; expression
// numbers by tag; opening icons by modifier keys and icon kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "display/color.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "text/hyper.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

struct Opened {
  int kind;
  uint32_t data;
  bool positioned;
  win::POINT at;
  int with_ctrl;
};
std::vector<Opened> g_opened;
std::vector<win::HWND> g_deselected;
int g_commits = 0;
int g_commit_answer = 1;

// What an open dialog hears of the selection changes.
struct Told {
  uint32_t icon;
  int32_t flag;
};
std::vector<Told> g_told;
constexpr int kListeningKind = 150;
int32_t listening_handler(int event, DialogEvent* record) {
  if (event == DLGE_SELECTION_CHANGED) g_told.push_back({static_cast<uint32_t>(record->word), record->value});
  return 0;
}

struct MapUtilTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MapUtilMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "MapUtilMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    // A window registered as an open dialog hears the broadcasts.
    listener_ = win::CreateWindowExA(0, "MapUtilMain", "dialog", win::WS_POPUP, 0, 0, 10, 10, win::HWND(),
                                     win::HMENU(), win::HINSTANCE(), nullptr);
    wl_register_window(listener_, kListeningKind, 0);
    dlg_set_handler(kListeningKind, listening_handler);
    g_told.clear();
    g_opened.clear();
    g_deselected.clear();
    g_commits = 0;
    g_commit_answer = 1;
  }
  void TearDown() override {
    dlg_set_handler(kListeningKind, nullptr);
    wl_unregister_window(listener_);
    win::DestroyWindow(listener_);
    wind_set_open_fake(nullptr);
    map_open_hooks() = MapOpenHooks{};
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    MapPiece::TearDown();
  }
  void record_openings() {
    wind_set_open_fake([](int kind, uint32_t data, const win::POINT* at, win::HWND) {
      g_opened.push_back({kind, data, at != nullptr, at ? *at : win::POINT{}, map_opened_with_ctrl()});
      return win::HWND{};
    });
    map_open_hooks().deselect_window = [](win::HWND w) { g_deselected.push_back(w); };
    map_open_hooks().commit_display = [] {
      ++g_commits;
      return g_commit_answer;
    };
  }
  int library(int slot, const std::string& name) {
    EXPECT_EQ(create(slot, name, RM_SIG_LIBRARY), 0);
    EXPECT_TRUE(nd_file_is_library(slot));
    return slot;
  }
  win::HWND main_{}, listener_{};
};

TEST_F(MapUtilTest, SetsAcrossThePieceTwoLibrariesAndTheModelFile) {
  const IconId p = add(map, ND_DISPLAY, "p");
  const int a = library(3, "a.q5l"), b = library(4, "b.q5l");
  ASSERT_EQ(create(MAP_MODEL_FILE, "model.q5m", RM_SIG_MODEL), 0);
  ASSERT_EQ(create(5, "other.q5"), 0);
  const IconId a1 = nd_create_icon(a, ND_DISPLAY, "a1", 0), a2 = nd_create_icon(a, ND_WAIT, "a2", 0);
  const IconId b1 = nd_create_icon(b, ND_DISPLAY, "b1", 0);
  const IconId m1 = nd_create_icon(MAP_MODEL_FILE, ND_DISPLAY, "m1", 0);
  const IconId o1 = nd_create_icon(5, ND_DISPLAY, "o1", 0);

  map_set_selection_library(a);
  for (IconId i : {p, a2, a1, m1}) map_select_icon(i);
  for (IconId i : {p, a1, a2, m1}) EXPECT_TRUE(map_icon_selected(i));
  EXPECT_EQ(map_first_selected(nd_make_id(a, MAP_LIBRARY_ROOT)), a2);  // set order
  EXPECT_EQ(map_selection_count(nd_make_id(a, MAP_LIBRARY_ROOT)), 2);
  // A file without a set: nothing happens and nothing is told.
  g_told.clear();
  map_select_icon(o1);
  EXPECT_FALSE(map_icon_selected(o1));
  EXPECT_TRUE(g_told.empty());

  // Another library becomes the selection library: the first one's set empties.
  EXPECT_EQ(map_set_selection_library(b), b);
  EXPECT_FALSE(map_icon_selected(a1));
  EXPECT_FALSE(map_icon_selected(a2));
  map_select_icon(b1);
  EXPECT_EQ(map_first_selected(nd_make_id(a, MAP_LIBRARY_ROOT)), 0u);  // not the selection library
  EXPECT_EQ(map_selection_count(nd_make_id(a, MAP_LIBRARY_ROOT)), 0);
  EXPECT_EQ(map_first_selected(nd_make_id(b, MAP_LIBRARY_ROOT)), b1);
  EXPECT_TRUE(map_icon_selected(p));
  EXPECT_TRUE(map_icon_selected(m1));

  g_told.clear();
  map_toggle_icon(p);
  map_toggle_icon(p);
  map_sel_clear_all();
  const std::vector<Told>& log = g_told;
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].icon, p);
  EXPECT_EQ(log[0].flag, 0);
  EXPECT_EQ(log[1].flag, 1);
  EXPECT_EQ(log[2].icon, 0u);
  for (IconId i : {p, b1, m1}) EXPECT_FALSE(map_icon_selected(i));
}

TEST_F(MapUtilTest, SingleFirstAndOwnerSelections) {
  const IconId inner = add(map, ND_MAP, "inner");
  const IconId x = add(inner, ND_DISPLAY, "x");
  const IconId d = add(map, ND_DECISION, "d");
  const IconId path = add(d, ND_MAP, "path");
  const IconId last = add(map, ND_WAIT, "last");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  ASSERT_EQ(map_window_root(w), map);
  EXPECT_EQ(map_window_showing(map), w);
  EXPECT_EQ(map_window_of_icon(path), w);

  map_select_icon(map);  // the window's own map
  EXPECT_EQ(map_single_selection(w), 0u);
  EXPECT_FALSE(map_has_selection(w));
  map_select_icon(last);
  EXPECT_EQ(map_single_selection(w), last);
  EXPECT_TRUE(map_has_selection(w));
  map_select_icon(path);
  EXPECT_EQ(map_single_selection(w), 0u);
  // Walk order, attached icons after their parent, whatever the set order.
  EXPECT_EQ(map_first_selected(map), path);
  EXPECT_EQ(map_selection_count(map), 2);
  map_deselect_icon(path);
  EXPECT_EQ(map_first_selected(map), last);

  EXPECT_EQ(map_selected_owner(1), map);  // the flowline owner of last
  map_deselect_all(w);
  map_deselect_icon(map);
  map_select_icon(x);
  EXPECT_EQ(map_selected_owner(1), 0u);  // one icon
  map_select_icon(inner);
  EXPECT_EQ(map_selected_owner(1), inner);
  std::vector<IconId> seen;
  map_for_each_selected(
      w, [](IconId i, void* u) { static_cast<std::vector<IconId>*>(u)->push_back(i); }, &seen);
  EXPECT_EQ(seen, (std::vector<IconId>{x, inner}));
  map_select_all(w);
  for (IconId i : {inner, d, path, last}) EXPECT_TRUE(map_icon_selected(i));
}

// Out of memory while adding: the icon stays unselected, the memory message
// is shown and the program goes on.
TEST_F(MapUtilTest, AnEntryThatCannotBeAddedLeavesTheIconUnselected) {
  std::vector<IconId> icons;
  for (int i = 0; i < 70; ++i) icons.push_back(add(map, ND_DISPLAY, "i" + std::to_string(i)));
  // Fill the set's first block so that the next entry must grow it.
  size_t n = 0;
  while (n < icons.size() && set16_data_size(map_selection_set(1)) + 2 <= 128)
    map_set_icon_selected(icons[n++], true);
  ASSERT_LT(n, icons.size());
  g_told.clear();
  win::test::fail_next_allocations(1);
  map_set_icon_selected(icons[n], true);
  EXPECT_FALSE(map_icon_selected(icons[n]));
  EXPECT_TRUE(g_told.empty());
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("memory"), std::string::npos);
  map_set_icon_selected(icons[n], true);  // memory is back: it works again
  EXPECT_TRUE(map_icon_selected(icons[n]));
}

TEST_F(MapUtilTest, FittedTitles) {
  win::HDC dc = win::GetDC(win::HWND{});
  const char* text = "Choose a path";
  const int count = static_cast<int>(std::strlen(text));
  auto extent = [&](int k) {
    win::SIZE s{};
    win::GetTextExtentPoint32A(dc, text, k, &s);
    return static_cast<int>(s.cx);
  };
  const int full = extent(count);
  // The longest prefix narrower than the width, found by counting up.
  auto longest = [&](int width) {
    int k = 0;
    while (k < count && extent(k + 1) < width) ++k;
    return k;
  };
  struct Case {
    int width;
    int length;
  };
  const Case cases[] = {
      {full + 1, count},                           // fits
      {full, std::max(longest(full) + 1 - 4, 0)},  // equal is cut: the test is strictly less
      {full - 1, std::max(longest(full - 1) + 1 - 4, 0)},
      {extent(6), std::max(longest(extent(6)) + 1 - 4, 0)},
      {extent(2), 0},  // narrower than four characters: never below 0
      {1, 0},
      {0, 0},
      {-20, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(map_fitted_length(dc, text, count, c.width), c.length) << c.width;
  win::ReleaseDC(win::HWND{}, dc);
}

// In a rectangle narrower than four characters only "..." is drawn.
TEST_F(MapUtilTest, FittedTitleInANarrowRectangleDrawsOnlyTheDots) {
  win::HDC screen = win::GetDC(win::HWND{});
  auto canvas = [&](win::HBITMAP* b) {
    win::HDC dc = win::CreateCompatibleDC(screen);
    *b = win::CreateCompatibleBitmap(screen, 120, 30);
    win::SelectObject(dc, *b);
    win::RECT all{0, 0, 120, 30};
    win::FillRect(dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
    return dc;
  };
  win::HBITMAP b1{}, b2{};
  win::HDC fitted = canvas(&b1), dots = canvas(&b2);
  map_draw_text_fitted_sz(fitted, "Welcome aboard", win::RECT{10, 5, 14, 25});
  win::TEXTMETRICA tm{};
  win::GetTextMetricsA(dots, &tm);
  win::TextOutA(dots, 10, 5 + tm.tmAscent, "...", 3);
  int differ = 0, inked = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      differ += win::GetPixel(fitted, x, y) != win::GetPixel(dots, x, y);
      inked += (win::GetPixel(fitted, x, y) & 0xFFFFFF) != 0xFFFFFF;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inked, 0);
  for (auto [dc, b] : {std::pair{fitted, b1}, std::pair{dots, b2}}) {
    win::DeleteDC(dc);
    win::DeleteObject(b);
  }
  win::ReleaseDC(win::HWND{}, screen);
}

TEST_F(MapUtilTest, ExpressionNumberTags) {
  const IconId icon = add(map, ND_WAIT, "w");
  struct Case {
    int tag;
    int result;
  };
  const Case cases[] = {
      {1000, 0},           {2999, 0},         {1500, 0}, {1001, MAP_ERR_EXPR}, {3000, MAP_ERR_EXPR},
      {999, MAP_ERR_EXPR}, {-5, MAP_ERR_EXPR}};
  for (const Case& c : cases) {
    EXPECT_EQ(map_set_expr_number(icon, c.tag, 42), c.result) << c.tag;
    uint8_t buffer[256];
    const uint16_t stored = c.tag > 0 && c.tag < 32768
                                ? nd_get_block(icon, static_cast<int16_t>(c.tag), buffer, sizeof buffer)
                                : 0;
    EXPECT_EQ(stored > 0, c.result == 0) << c.tag;
  }
  EXPECT_EQ(map_set_expr_number(nd_make_id(1, 900), 1000, 1), MAP_ERR_EXPR);
  EXPECT_EQ(map_set_expr_number(0, 1000, 1), MAP_ERR_EXPR);
}

// What opening an icon asks for, by its kind and the keys held.
TEST_F(MapUtilTest, OpenIconByModifiersAndKind) {
  const IconId display = add(map, ND_DISPLAY, "display");
  const IconId guide = add(map, ND_GUIDE, "guide");
  const IconId inter = add(map, ND_INTERACTION, "inter");
  const IconId response = add(inter, ND_MAP, "response");
  const IconId decision = add(map, ND_DECISION, "decision");
  const IconId path = add(decision, ND_MAP, "path");
  const int lib = library(3, "l.q5l");
  const IconId in_library = nd_create_icon(lib, ND_DISPLAY, "in lib", 0);
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  record_openings();
  struct Case {
    IconId icon;
    int alt, branch, ctrl, deselect;
    int kind;     // 0: nothing opens
    bool modal;   // run modally instead
    int commits;  // whether the display being edited is committed first
  };
  const Case cases[] = {
      {display, 0, 0, 0, 0, 4, false, 1},      {display, 1, 0, 0, 0, 127, false, 1},
      {display, 0, 0, 1, 0, 127, false, 0},    {display, 1, 0, 1, 0, 127, false, 0},
      {display, 0, 0, 0, 1, 4, false, 0},      {guide, 1, 0, 1, 0, WK_MAP, false, 0},
      {guide, 1, 0, 0, 0, 130, false, 0},      {guide, 0, 0, 0, 0, 12, false, 0},
      {response, 0, 1, 0, 0, 116, false, 0},   {response, 1, 1, 1, 0, 131, true, 0},
      {path, 1, 1, 0, 0, 132, false, 0},       {display, 0, 1, 0, 0, 0, false, 0},
      {in_library, 1, 0, 1, 0, 152, false, 0}, {inter, 1, 0, 0, 0, 104, false, 1},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    g_deselected.clear();
    g_commits = 0;
    win::test::clear_message_boxes();
    map_open_icon(c.icon, c.alt, c.branch, c.ctrl, c.deselect);
    const std::string what = std::to_string(c.kind) + " alt " + std::to_string(c.alt) + " ctrl " +
                             std::to_string(c.ctrl) + " deselect " + std::to_string(c.deselect);
    EXPECT_EQ(g_commits, c.commits) << what;
    EXPECT_EQ(g_deselected.size(), c.deselect ? 1u : 0u) << what;
    if (c.modal) {
      // A modal run, of a dialog whose template is not there yet.
      ASSERT_EQ(win::test::message_boxes().size(), 1u) << what;
      EXPECT_NE(win::test::message_boxes()[0].text.find("cannot be displayed"), std::string::npos);
      EXPECT_TRUE(g_opened.empty());
    } else if (c.kind) {
      ASSERT_EQ(g_opened.size(), 1u) << what;
      EXPECT_EQ(g_opened[0].kind, c.kind) << what;
      EXPECT_EQ(g_opened[0].data, c.icon);
      // The library links open at once: the call ends there.
      const bool links = c.kind == 151 || c.kind == 152;
      EXPECT_EQ(g_opened[0].with_ctrl, links ? 0 : c.ctrl) << what;
    } else {
      EXPECT_TRUE(g_opened.empty()) << what;
    }
    if (c.kind) {
      EXPECT_EQ(map_icon_selected(c.icon), c.kind != 152) << what;
    }
    EXPECT_EQ(map_opened_with_ctrl(), 0);
  }
  // A refused commit ends the call.
  g_opened.clear();
  g_commit_answer = 0;
  map_open_icon(display, 0, 0, 0, 0);
  EXPECT_TRUE(g_opened.empty());
}

// The window opens below the icon's symbol, in main-window client terms.
TEST_F(MapUtilTest, OpenIconPositionBelowTheSymbol) {
  const IconId wait = add(map, ND_WAIT, "wait");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  record_openings();
  map_open_icon(wait, 0, 0, 0, 0);
  ASSERT_EQ(g_opened.size(), 1u);
  ASSERT_TRUE(g_opened[0].positioned);
  win::POINT origin{0, 0};
  win::ClientToScreen(w, &origin);
  win::ScreenToClient(main_, &origin);
  EXPECT_EQ(g_opened[0].at.x - origin.x, map_icon_x(wait));
  EXPECT_EQ(g_opened[0].at.y - origin.y, map_icon_y(wait) + sym_height(map_icon_symbol(wait)));
}

// Showing an icon opens the map windows down to its flowline owner, brings
// the owner's window forward and leaves the icon its only selection.
TEST_F(MapUtilTest, ShowIconOpensThePathAndSelectsOnlyIt) {
  const IconId outer = add(map, ND_MAP, "outer");
  const IconId inner = add(outer, ND_MAP, "inner");
  const IconId a = add(inner, ND_DISPLAY, "a"), b = add(inner, ND_WAIT, "b");
  win::HWND root_window = map_open_window(map, win::HWND());
  ASSERT_TRUE(root_window);
  map_select_icon(a);
  map_show_icon(b);
  win::HWND shown = map_window_showing(inner);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(map_window_showing(outer));
  EXPECT_EQ(wnd_top_child(), shown);
  EXPECT_TRUE(map_icon_selected(b));
  EXPECT_FALSE(map_icon_selected(a));
  EXPECT_EQ(map_single_selection(shown), b);
}

// An attached icon below the five shown columns is scrolled into view.
TEST_F(MapUtilTest, ShowIconScrollsAnAttachedIconIntoView) {
  const IconId k = add(map, ND_DECISION, "k");
  IconId last = 0;
  for (int i = 0; i < 8; ++i) last = add(k, ND_MAP, "p" + std::to_string(i + 1));
  ASSERT_TRUE(map_open_window(map, win::HWND()));
  map_set_attached_top(k, 0);
  map_show_icon(last);
  EXPECT_EQ(map_attached_top(k), 3);
  EXPECT_TRUE(map_icon_selected(last));
}

// Around an edit of a map, a flag the edit moved is drawn again where it
// stood and where it stands; one left in place is not.
TEST_F(MapUtilTest, AMarkMovedByAnEditIsDrawnAgainWhereItWasAndIs) {
  for (const char* t : {"one", "two", "three"}) add(map, ND_DISPLAY, t);
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 1);
  win::RECT before{};
  ASSERT_TRUE(mark_rect(MARK_START, &before));
  auto update = [&] {
    win::RECT r{};
    return win::GetUpdateRect(w, &r, 0) ? r : win::RECT{};
  };

  MapLayoutTrack track{};
  map_action_begin(&track, map, w);
  win::ValidateRect(w, nullptr);
  map_action_end(&track);
  const win::RECT none = update();
  EXPECT_TRUE(win::IsRectEmpty(&none)) << "nothing moved";

  map_action_begin(&track, map, w);
  mark_set_place(MARK_START, map, ND_LIST_MAIN, 3);
  win::RECT after{};
  ASSERT_TRUE(mark_rect(MARK_START, &after));
  ASSERT_NE(after.top, before.top);
  win::ValidateRect(w, nullptr);
  map_action_end(&track);
  const win::RECT dirty = update();
  win::RECT both{};
  win::UnionRect(&both, &before, &after);
  win::RECT in{};
  win::IntersectRect(&in, &dirty, &both);
  EXPECT_TRUE(win::EqualRect(&in, &both)) << "the old and the new place are drawn again";
}

// The edit bracket holds the piecemeal drawing of the map windows it
// tracks; only the outermost of nested brackets ends it, drawing the window
// that asked whole, and with no memory for its record it opens nothing.
TEST_F(MapUtilTest, TheEditBracketHoldsDrawingUntilItsOutermostEnd) {
  const IconId one = add(map, ND_DISPLAY, "one");
  const IconId k = add(map, ND_DECISION, "k");
  add(k, ND_MAP, "path");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  auto dirty = [&] {
    win::RECT r{};
    return win::GetUpdateRect(w, &r, 0) ? r : win::RECT{};
  };
  win::RECT client{};
  win::GetClientRect(w, &client);

  ASSERT_TRUE(mu_edit_begin(nullptr));
  ASSERT_TRUE(mu_edit_begin(nullptr));
  EXPECT_EQ(mu_edit_depth(), 2);
  win::ValidateRect(w, nullptr);
  map_redraw_icon(one);
  map_select_icon(one);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  const win::RECT held = dirty();
  EXPECT_TRUE(win::IsRectEmpty(&held)) << "nothing drawn while the bracket is open";
  mu_edit_end(nullptr);
  const win::RECT inner = dirty();
  EXPECT_TRUE(win::IsRectEmpty(&inner)) << "the inner end is not the end";
  mu_edit_end(nullptr);
  EXPECT_EQ(mu_edit_depth(), 0);
  const win::RECT whole = dirty();
  EXPECT_TRUE(win::EqualRect(&whole, &client)) << "the window is drawn whole";

  // Without the bracket the same redraw is piecemeal.
  win::ValidateRect(w, nullptr);
  map_redraw_icon(one);
  const win::RECT part = dirty();
  EXPECT_FALSE(win::IsRectEmpty(&part));

  win::test::set_available_memory(0);
  EXPECT_FALSE(mu_edit_begin(nullptr));
  win::test::clear_available_memory();
  EXPECT_EQ(mu_edit_depth(), 0);
  win::ValidateRect(w, nullptr);
  map_redraw_icon(one);
  const win::RECT after = dirty();
  EXPECT_FALSE(win::IsRectEmpty(&after)) << "a bracket that failed holds nothing";
}

// Snapshots: a library action's is the library set, or empty when the file
// is not the selection library; colours go to every icon of it.
TEST_F(MapUtilTest, ActionSnapshotsAndColour) {
  const IconId x = add(map, ND_DISPLAY, "x"), y = add(map, ND_WAIT, "y");
  add(map, ND_CALC, "z");
  const int lib = library(3, "l.q5l");
  const IconId l1 = nd_create_icon(lib, ND_DISPLAY, "l1", 0);
  map_select_icon(y);
  map_select_icon(x);
  MapAction piece{0, 1, map, win::HWND{}, KeySet{}, 5};
  ASSERT_TRUE(map_action_snapshot(&piece));
  EXPECT_EQ(set_entry_count(piece.snapshot), 2);
  EXPECT_EQ(set16_get(piece.snapshot, 1), static_cast<int16_t>(nd_id_number(x)));  // walk order
  map_action_apply_color(&piece);
  EXPECT_EQ(nd_get_attr(x, COLOR_ATTR_ICON_COLOR), 5);
  EXPECT_EQ(nd_get_attr(y, COLOR_ATTR_ICON_COLOR), 5);
  EXPECT_TRUE(nd_file_is_changed(1));
  map_action_free_snapshot(&piece);
  EXPECT_FALSE(piece.snapshot);
  MapAction library_action{WK_LIBRARY, lib, nd_make_id(lib, MAP_LIBRARY_ROOT), win::HWND{}, KeySet{}, 0};
  ASSERT_TRUE(map_action_snapshot(&library_action));
  EXPECT_EQ(set_entry_count(library_action.snapshot), 0);  // not the selection library
  map_action_free_snapshot(&library_action);
  map_set_selection_library(lib);
  map_select_icon(l1);
  ASSERT_TRUE(map_action_snapshot(&library_action));
  EXPECT_EQ(set_entry_count(library_action.snapshot), 1);
  map_action_free_snapshot(&library_action);
}

TEST_F(MapUtilTest, SymbolsByTypeAndAttribute) {
  struct Case {
    int16_t type;
    IconAttrKey key;
    int value;
    IconAttrKey key2;
    int value2;
    int symbol;
  };
  constexpr IconAttrKey kDest = 0x020204F0, kFlag = 0x02020308;
  const Case cases[] = {
      {ND_DISPLAY, 0, 0, 0, 0, 2},           {ND_DECISION, kBranching, 1, 0, 0, 8},
      {ND_DECISION, kBranching, 2, 0, 0, 7}, {ND_DECISION, kBranching, 3, 0, 0, 9},
      {ND_DECISION, kBranching, 0, 0, 0, 6}, {ND_NAVIGATE, kDest, 3, kFlag, 0, 62},
      {ND_NAVIGATE, kDest, 0, kFlag, 1, 71}, {ND_NAVIGATE, kDest, 8, kFlag, 1, 72},
      {ND_NAVIGATE, kDest, 9, kFlag, 1, 73}, {ND_NAVIGATE, kDest, 4, kFlag, 1, 63},
      {ND_SPRITE, 0, 0, 0, 0, 77},           {ND_GUIDE, 0, 0, 0, 0, 84},
  };
  for (const Case& c : cases) {
    const IconId i = add(map, c.type, "s");
    if (c.key) nd_set_attr(i, c.key, c.value);
    if (c.key2) nd_set_attr(i, c.key2, c.value2);
    if (c.type == ND_NAVIGATE) hyper_set_link_target(i, static_cast<int>(nd_id_number(map)));
    EXPECT_EQ(map_icon_symbol(i), c.symbol) << c.type << " " << c.value;
  }
  // A navigate icon going anywhere without a target is unlinked.
  const IconId unlinked = add(map, ND_NAVIGATE, "u");
  EXPECT_EQ(map_icon_symbol(unlinked), 70);
  EXPECT_EQ(map_type_symbol(ND_WAIT, 1), 88);
  EXPECT_EQ(map_type_symbol(ND_MOVIE, 0), 13);
  EXPECT_EQ(map_type_symbol(99, 0), 0);
}

}  // namespace
