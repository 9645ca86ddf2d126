// The attribute palettes: the cell each one marks for what the selection
// shares (read from the grid's pixels), a click on a cell applying its
// attribute as one undo step, and the places and open states the file keeps;
// alignment and spreading of the selection.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/color_w.h"
#include "display/objrect.h"
#include "fileops/open.h"
#include "fileops/respat.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "pointer_test_util.h"
#include "shell/cusbit.h"
#include "shell/menu.h"
#include "shell/mnwin.h"
#include "shell/scrpal.h"
#include "shell/tooltip.h"
#include "store/fgroup.h"
#include "store/record.h"
#include "text/stylewin.h"
#include "toolbox/tbalign.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbwoid_w.h"
#include "win/dialogs.h"

namespace {

using toolbox_test::EditingTest;

template <class T>
T val(T v) {
  return v;
}

ShapeStyle style_at(int n) {
  ShapeStyle s;
  std::memcpy(&s, reinterpret_cast<const uint8_t*>(EditingTest::nth(n)) + sizeof(DisplayObject), sizeof s);
  return s;
}

constexpr uint32_t kMark = 0x00001F;  // the grids' dark blue frame, as 0xRRGGBB

// The key-menu commands the main window is sent.
int g_key_menus = 0;
win::LRESULT main_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_SYSCOMMAND && (wp & 0xFFF0) == 0xF100) {
    ++g_key_menus;
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

struct PaletteTest : EditingTest {
  bool own_menus = false;
  win::HWND own_main{};
  void SetUp() override {
    EditingTest::SetUp();
    // The authoring menus (View > Floating Panels, Window > Inspectors).
    if (!wnd_main_window()) {
      win::WNDCLASSA wc{};
      wc.lpfnWndProc = main_proc;
      wc.lpszClassName = "PaletteTestMain";
      win::RegisterClassA(&wc);
      own_main = win::CreateWindowExA(0, "PaletteTestMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 1000, 700,
                                      win::HWND(), win::LoadMenuA(win::HINSTANCE(), win::MAKEINTRESOURCE(1)),
                                      win::HINSTANCE(), nullptr);
      wnd_set_main_window(own_main);
    }
    if (!menu_system_built()) own_menus = menu_start_for(wnd_main_window()) == 1;
    open({{10, 10, 30, 30}, {40, 10, 60, 30}, {70, 10, 90, 30}});
    // A line after the three boxes (object 3): only lines take line ends.
    ShapeStyle s{};
    tb_current_attrs(&s, nullptr);
    LineObject line;
    dobj_init_line(&line, {10, 50}, {60, 80}, &s, 0);
    line.head.message = tb_line_message;
    ASSERT_NE(tb_add_object(&line.head), 0u);
    tb_end_undo_step(1);
    tb_forget_undo();
    tb_deselect_all();
  }
  void TearDown() override {
    // Nothing is left to undo once the test is done.
    win::test::pump_messages();
    tb_forget_undo();
    for (int kind :
         {TB_LINES_KIND, TB_FILLS_KIND, TB_MODES_KIND, TB_COLORS_KIND, TB_ALIGN_KIND, TB_STYLES_KIND})
      if (win::HWND w = wl_first_window_of_kind(kind)) win::DestroyWindow(w);
    if (own_menus) menu_stop();
    if (own_main) {
      wnd_set_main_window(win::HWND());
      win::DestroyWindow(own_main);
    }
    EditingTest::TearDown();
  }
  static win::HWND palette(int kind) {
    tb_open_attribute_palette(kind, 0);
    win::HWND w = wl_first_window_of_kind(kind);
    EXPECT_TRUE(w);
    // The author goes on editing: the editor stays in charge.
    win::SetActiveWindow(tb_window_state().toolbox);
    return w;
  }
  static uint32_t pixel(win::HWND w, int x, int y) {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    if (!win::test::window_pixels(w, &px, &width, &height) || x >= width || y >= height) return 0xFFFFFFFF;
    return px[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
  }
  // The grid's pixel at a point of the picture (the grid sits at -1, -1).
  static uint32_t grid_pixel(win::HWND w, int x, int y) {
    win::HWND grid = tb_palette_grid(w);
    win::UpdateWindow(grid);
    return pixel(grid, x, y);
  }
  // The marked cells of a column of cells whose left edge is x (the frame's
  // left side), cells of height h from top.
  static std::vector<int> marked_rows(win::HWND w, int x, int top, int h, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
      if (grid_pixel(w, x, top + i * h + h / 2) == kMark) out.push_back(i + 1);
    return out;
  }
  // A press and release on the grid at a picture point, after the palette
  // updates already asked for, then the queue.
  static void click(win::HWND w, int x, int y) {
    win::test::pump_messages();
    win::HWND grid = tb_palette_grid(w);
    const win::LPARAM at = static_cast<win::LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF));
    win::SendMessageA(grid, win::WM_LBUTTONDOWN, 1, at);
    win::SendMessageA(grid, win::WM_LBUTTONUP, 0, at);
    win::test::pump_messages();
  }
  static void follow() {
    tb_palette_update();
    win::test::pump_messages();
  }
};

TEST_F(PaletteTest, TheLinesPaletteMarksTheSharedWidthAndEndsAndNoCellWhenTheyDiffer) {
  win::HWND lines = palette(TB_LINES_KIND);
  ShapeStyle s{};
  tb_current_attrs(&s, nullptr);
  // Nothing selected: the current width (1) is cell 2.
  ASSERT_EQ(val(s.pen_width), 1);
  EXPECT_EQ(marked_rows(lines, 3, 3, 14, 5), std::vector<int>{2});
  // The boxes have no line (cell 1).
  select_only({0, 1});
  follow();
  EXPECT_EQ(marked_rows(lines, 3, 3, 14, 5), std::vector<int>{1});
  // Rectangle 1 alone takes width 4 (cell 4).
  select_only({1});
  click(lines, 20, 3 + 3 * 14 + 7);
  EXPECT_EQ(val(style_at(1).pen_width), 4);
  EXPECT_EQ(val(style_at(0).pen_width), 0);
  EXPECT_EQ(marked_rows(lines, 3, 3, 14, 5), std::vector<int>{4});
  // Two widths: no cell.
  select_only({0, 1});
  follow();
  EXPECT_TRUE(marked_rows(lines, 3, 3, 14, 5).empty());
  // Line ends: cell 3 is an arrow at the start (value 1) for the line and
  // its width 4 for both; one Undo takes the ends back.
  select_only({1, 3});
  click(lines, 20, 3 + 3 * 14 + 7);
  EXPECT_EQ(marked_rows(lines, 3, 3, 14, 5), std::vector<int>{4});
  click(lines, 20, 80 + 2 * 14 + 7);
  EXPECT_EQ(val(style_at(3).arrowheads), 1);
  EXPECT_EQ(marked_rows(lines, 3, 80, 14, 4), std::vector<int>{3});
  ASSERT_TRUE(tb_can_undo());
  tb_undo();
  EXPECT_EQ(val(style_at(3).arrowheads), 0);
  EXPECT_EQ(val(style_at(3).pen_width), 4);
  follow();
  EXPECT_EQ(marked_rows(lines, 3, 80, 14, 4), std::vector<int>{1});
}

TEST_F(PaletteTest, FillsShowNoFillAsTheFirstCellAndAPatternByItsLowestMatch) {
  win::HWND fills = palette(TB_FILLS_KIND);
  // Cell n of 3 columns of 24 by 18 from (7, 7): its frame's left side.
  const auto marked = [&](int cell) {
    return grid_pixel(fills, 7 + 24 * ((cell - 1) % 3), 7 + 18 * ((cell - 1) / 3) + 9) == kMark;
  };
  const auto click_cell = [&](int cell) {
    click(fills, 7 + 24 * ((cell - 1) % 3) + 12, 7 + 18 * ((cell - 1) / 3) + 9);
  };
  select_only({0, 2});
  // A solid fill (pattern 6) is cell 7.
  click_cell(7);
  EXPECT_EQ(val(style_at(0).fill_on), 1);
  uint8_t solid[8];
  ASSERT_TRUE(res_pattern(6, solid));
  EXPECT_EQ(std::memcmp(style_at(2).fill_pattern, solid, 8), 0);
  EXPECT_TRUE(marked(7));
  // All ones (patterns 0 and 3) shows as cell 4.
  click_cell(4);
  EXPECT_TRUE(marked(4));
  EXPECT_FALSE(marked(1));
  // The first cell takes the fill away.
  click_cell(1);
  EXPECT_EQ(val(style_at(0).fill_on), 0);
  EXPECT_EQ(val(style_at(2).fill_on), 0);
  EXPECT_TRUE(marked(1));
  EXPECT_FALSE(marked(4));
  // A pattern the table lacks marks no cell.
  ShapeStyle s = style_at(0);
  s.fill_on = 1;
  std::memset(s.fill_pattern, 0x3C, 8);
  tb_apply_attrs(TBA_FILL_KIND | TBA_FILL_PATTERN, &s, nullptr, nullptr);
  follow();
  for (int cell : {1, 4, 7}) EXPECT_FALSE(marked(cell)) << cell;
}

TEST_F(PaletteTest, ModesApplyTheirModeAndMarkItsCell) {
  win::HWND modes = palette(TB_MODES_KIND);
  select_only({1});
  // Cells: modes 4, 0, 1, 2, 3, 7; cell 3 is mode 1. The frame is inset 2.
  click(modes, 30, 1 + 2 * 43 + 20);
  EXPECT_EQ(val(style_at(1).mode), 1);
  EXPECT_EQ(grid_pixel(modes, 3, 1 + 2 * 43 + 20), kMark);
  EXPECT_NE(grid_pixel(modes, 3, 1 + 0 * 43 + 20), kMark);
  // Another object in mode 0 with it: no cell.
  select_only({0, 1});
  follow();
  EXPECT_NE(grid_pixel(modes, 3, 1 + 2 * 43 + 20), kMark);
}

TEST_F(PaletteTest, ColoursGoToTheCurrentButtonsAttributeAndDifferingOnesShowNoIndex) {
  if (!color_current_palette()) color_install_file_palette();
  win::HPALETTE pal = color_current_palette();
  ASSERT_TRUE(pal);
  win::HWND colors = palette(TB_COLORS_KIND);
  EXPECT_EQ(tb_colour_button_current(), TB_COLOUR_FILL_BUTTON);
  select_only({0});
  // The line colour button, then cell 20 (palette entry 19).
  win::SendMessageA(colors, win::WM_COMMAND, TB_COLOUR_LINE_BUTTON,
                    static_cast<win::LPARAM>(win::GetDlgItem(colors, TB_COLOUR_LINE_BUTTON).v));
  EXPECT_EQ(tb_colour_button_current(), TB_COLOUR_LINE_BUTTON);
  const int n = pal_screen_bits() == 4 ? 4 : 16, c = pal_screen_bits() == 4 ? 44 : 11;
  const int index = 19;
  click(colors, 5 + (index % n) * c + c / 2, 5 + (index / n) * c + c / 2);
  const uint32_t rgb = pal_get_entry_rgb(pal, index) & 0xFFFFFF;
  EXPECT_EQ(val(style_at(0).line_color), rgb);
  EXPECT_EQ(val(style_at(1).line_color), 0u) << "not selected";
  EXPECT_EQ(tb_colour_button_index(TB_COLOUR_LINE_BUTTON), index);
  // The grid shows the palette's entries; the button is painted with it.
  const uint32_t shown = grid_pixel(colors, 5 + (index % n) * c + c / 2, 5 + (index / n) * c + c / 2);
  EXPECT_EQ(shown, ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
  win::HWND button = win::GetDlgItem(colors, TB_COLOUR_LINE_BUTTON);
  win::UpdateWindow(button);
  EXPECT_EQ(pixel(button, 16, 14), shown);
  // Two line colours: the line button shows no index and paints white.
  select_only({0, 1});
  follow();
  EXPECT_EQ(tb_colour_button_index(TB_COLOUR_LINE_BUTTON), -1);
  win::UpdateWindow(button);
  EXPECT_EQ(pixel(button, 16, 14), 0xFFFFFFu);
}

TEST_F(PaletteTest, AColourCellPastTheEntriesOfAShortPaletteAppliesNothing) {
  // A piece's own palette of 16 colours: the grid's other cells stay white.
  win::HGLOBAL sixteen = color_default_palette(4);
  ASSERT_TRUE(sixteen);
  ASSERT_EQ(color_palette_count(sixteen), 16u);
  ASSERT_EQ(color_install_palette(sixteen, 1), 1);
  mem_free(sixteen);
  const int entries = pal_entry_count(color_current_palette());
  win::HWND colors = palette(TB_COLORS_KIND);
  select_only({0});
  const int n = pal_screen_bits() == 4 ? 4 : 16, c = pal_screen_bits() == 4 ? 44 : 11;
  if (entries >= n * n) {
    color_install_file_palette();
    GTEST_SKIP() << "the screen's palette fills the grid";
  }
  const uint32_t before = style_at(0).fill_fg;
  const int cell = n * n - 1;  // the last cell's index: past the entries
  click(colors, 5 + (cell % n) * c + c / 2, 5 + (cell / n) * c + c / 2);
  EXPECT_EQ(val(style_at(0).fill_fg), before);
  EXPECT_FALSE(tb_can_undo()) << "no step for a cell with no colour";
  color_install_file_palette();
}

TEST_F(PaletteTest, OpenPalettesAndTheirPlacesAreKeptWithTheFileAndComeBackWithTheToolbox) {
  win::HWND lines = palette(TB_LINES_KIND);
  palette(TB_COLORS_KIND);
  win::SetWindowPos(lines, win::HWND{}, 300, 200, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  win::test::pump_messages();
  menu_set_checked(menu_find_menu(3), MENU_FLOATING_PANELS, true);
  ASSERT_TRUE(menu_find_menu(3));
  ASSERT_EQ(menu_item_checked(3, MENU_FLOATING_PANELS), 1);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_FALSE(wl_first_window_of_kind(TB_LINES_KIND)) << "closed with the Toolbox";
  EXPECT_FALSE(wl_first_window_of_kind(TB_COLORS_KIND));
  const RecordId record = rm_make_id(1, tb_settings_record(1, 0));
  const auto open_flag = [&](int kind) {
    int16_t flag = -1;
    fg_get_block(record, tb_palette_tags(kind).open, &flag, sizeof flag);
    return flag;
  };
  EXPECT_EQ(open_flag(TB_LINES_KIND), 1);
  EXPECT_EQ(open_flag(TB_COLORS_KIND), 1);
  EXPECT_NE(open_flag(TB_FILLS_KIND), 1) << "never opened: none kept, or 0";
  // The Toolbox opening again brings them back, Lines where it was left.
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  lines = wl_first_window_of_kind(TB_LINES_KIND);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(wl_first_window_of_kind(TB_COLORS_KIND));
  EXPECT_FALSE(wl_first_window_of_kind(TB_FILLS_KIND));
  win::RECT r{};
  win::GetWindowRect(lines, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  // Floating Panels off closes them with their states kept; on again (the
  // presentation window open) they return.
  if (!wl_first_window_of_kind(WK_PRESENTATION)) wl_register_window(scr_window(), WK_PRESENTATION, 0);
  EXPECT_EQ(menu_toggle_floating_panels(), 0);
  EXPECT_FALSE(wl_first_window_of_kind(TB_LINES_KIND));
  EXPECT_EQ(open_flag(TB_LINES_KIND), 1);
  EXPECT_EQ(menu_toggle_floating_panels(), 1);
  EXPECT_TRUE(wl_first_window_of_kind(TB_LINES_KIND));
  // Panels hidden: the Toolbox opens alone.
  ASSERT_EQ(img_commit_edit(), 1);
  menu_set_checked(menu_find_menu(3), MENU_FLOATING_PANELS, false);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_FALSE(wl_first_window_of_kind(TB_LINES_KIND));
}

// Apply Styles left open comes back with the Toolbox, registered for the
// display being edited as the Toolbox is.
TEST_F(PaletteTest, ApplyStylesComesBackForTheEditedDisplay) {
  ASSERT_TRUE(palette(TB_STYLES_KIND));
  menu_set_checked(menu_find_menu(3), MENU_FLOATING_PANELS, true);
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_FALSE(wl_first_window_of_kind(TB_STYLES_KIND));
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  const win::HWND styles = wl_first_window_of_kind(TB_STYLES_KIND);
  ASSERT_TRUE(styles);
  EXPECT_EQ(wl_window_data(styles), icon);
  EXPECT_EQ(wl_find_window(TB_STYLES_KIND, icon), styles);
}

TEST_F(PaletteTest, FloatingPanelsOffWithNoDisplayOpenKeepsThePalettesTheFileRemembers) {
  palette(TB_FILLS_KIND);
  menu_set_checked(menu_find_menu(3), MENU_FLOATING_PANELS, true);
  ASSERT_EQ(img_commit_edit(), 1);
  const RecordId record = rm_make_id(1, tb_settings_record(1, 0));
  int16_t flag = -1;
  ASSERT_EQ(fg_get_block(record, tb_palette_tags(TB_FILLS_KIND).open, &flag, sizeof flag), sizeof flag);
  ASSERT_EQ(flag, 1);
  // The panels hidden and shown while no display is open: the editor's
  // palettes are not among them, and the Fills palette comes back with it.
  EXPECT_EQ(menu_toggle_floating_panels(), 0);
  EXPECT_EQ(menu_toggle_floating_panels(), 1);
  flag = -1;
  fg_get_block(record, tb_palette_tags(TB_FILLS_KIND).open, &flag, sizeof flag);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(img_open_for_edit(icon, 1), 1);
  EXPECT_TRUE(wl_first_window_of_kind(TB_FILLS_KIND));
}

TEST_F(PaletteTest, APlaceOutsideSixteenBitsIsNotKept) {
  win::HWND lines = palette(TB_LINES_KIND);
  win::SetWindowPos(lines, win::HWND{}, 120, 90, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  const RecordId record = rm_make_id(1, tb_settings_record(1, 0));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(fg_get_point(record, tb_palette_tags(TB_LINES_KIND).position, &x, &y));
  win::SetWindowPos(lines, win::HWND{}, 40000, 90, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  int32_t x2 = 0, y2 = 0;
  ASSERT_TRUE(fg_get_point(record, tb_palette_tags(TB_LINES_KIND).position, &x2, &y2));
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
}

}  // namespace

namespace {

struct AlignTest : EditingTest {
  // Three boxes of three sizes: together they cover (10, 0)-(110, 60).
  void SetUp() override {
    EditingTest::SetUp();
    open({{10, 10, 30, 30}, {50, 40, 90, 50}, {100, 0, 110, 60}});
    select_only({0, 1, 2});
  }
  void TearDown() override {
    tb_forget_undo();
    EditingTest::TearDown();
  }
};

bool same(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(AlignTest, EachAlignmentMovesTheBoxesOntoTheRectangleTheyCoverAndOneUndoPutsThemBack) {
  struct Case {
    int type;
    win::RECT a, b, c;
  };
  const Case cases[] = {
      {TB_ALIGN_LEFT, {10, 10, 30, 30}, {10, 40, 50, 50}, {10, 0, 20, 60}},
      {TB_ALIGN_TOP, {10, 0, 30, 20}, {50, 0, 90, 10}, {100, 0, 110, 60}},
      {TB_ALIGN_CENTRE_X, {50, 10, 70, 30}, {40, 40, 80, 50}, {55, 0, 65, 60}},
      {TB_ALIGN_CENTRE_Y, {10, 20, 30, 40}, {50, 25, 90, 35}, {100, 0, 110, 60}},
      {TB_ALIGN_RIGHT, {90, 10, 110, 30}, {70, 40, 110, 50}, {100, 0, 110, 60}},
      {TB_ALIGN_BOTTOM, {10, 40, 30, 60}, {50, 50, 90, 60}, {100, 0, 110, 60}},
  };
  const std::vector<win::RECT> before = edited();
  for (const Case& c : cases) {
    select_only({0, 1, 2});
    tb_align(c.type);
    const std::vector<win::RECT> after = edited();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(same(after[0], c.a)) << "type " << c.type << " box a " << after[0].left << ","
                                     << after[0].top;
    EXPECT_TRUE(same(after[1], c.b)) << "type " << c.type << " box b " << after[1].left << ","
                                     << after[1].top;
    EXPECT_TRUE(same(after[2], c.c)) << "type " << c.type << " box c " << after[2].left << ","
                                     << after[2].top;
    tb_undo();
    const std::vector<win::RECT> back = edited();
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(same(back[i], before[i])) << "type " << c.type << " undo box " << i;
  }
  // A box alone keeps its place: the rectangle is its own.
  select_only({1});
  tb_align(TB_ALIGN_LEFT);
  EXPECT_TRUE(same(edited()[1], before[1]));
}

TEST_F(AlignTest, SpreadingKeepsTheOuterBoxesAndSortsNegativeEdgesLast) {
  struct Case {
    std::vector<win::RECT> boxes;
    int type;
    int moved;        // the box that moves
    int left_or_top;  // where it goes
  };
  const Case cases[] = {
      // Widths 10 at 0, 15 and 100: free space 80, gap 40.
      {{{0, 0, 10, 10}, {15, 0, 25, 10}, {100, 0, 110, 10}}, TB_SPREAD_ACROSS, 1, 50},
      {{{0, 0, 10, 10}, {0, 15, 10, 25}, {0, 100, 10, 110}}, TB_SPREAD_DOWN, 1, 50},
      // A negative left edge sorts after every other: that box is the last.
      {{{-20, 0, -10, 10}, {0, 0, 10, 10}, {50, 0, 60, 10}}, TB_SPREAD_ACROSS, 2, -10},
  };
  for (const Case& c : cases) {
    img_commit_edit();
    open(c.boxes);
    select_only({0, 1, 2});
    tb_align(c.type);
    const std::vector<win::RECT> after = edited();
    for (int i = 0; i < 3; ++i) {
      if (i == c.moved) {
        const int at = c.type == TB_SPREAD_ACROSS ? after[i].left : after[i].top;
        EXPECT_EQ(at, c.left_or_top) << "type " << c.type;
      } else {
        EXPECT_TRUE(same(after[i], c.boxes[i])) << "type " << c.type << " box " << i;
      }
    }
  }
  // Two boxes: nothing moves.
  img_commit_edit();
  open({{0, 0, 10, 10}, {40, 0, 50, 10}});
  select_only({0, 1});
  tb_align(TB_SPREAD_ACROSS);
  EXPECT_TRUE(same(edited()[0], win::RECT{0, 0, 10, 10}));
  EXPECT_TRUE(same(edited()[1], win::RECT{40, 0, 50, 10}));
}

TEST_F(AlignTest, TheAlignedPlacesAreWhatTheCommitStores) {
  tb_align(TB_ALIGN_TOP);
  const IconId shown = icon;
  ASSERT_EQ(img_commit_edit(), 1);
  const std::vector<win::RECT> kept = stored(shown);
  ASSERT_EQ(kept.size(), 3u);
  for (const win::RECT& r : kept) EXPECT_EQ(r.top, 0);
}

}  // namespace

TEST_F(PaletteTest, TheAlignPaletteRunsItsCellsAlignmentAndMarksNoCell) {
  win::HWND align = palette(TB_ALIGN_KIND);
  select_only({0, 3});  // a box at top 10, the line at top 50
  // Cell 2 (second column, first row): tops.
  click(align, 2 + 39 + 19, 2 + 18);
  EXPECT_EQ(edited()[3].top, 10);
  EXPECT_EQ(win::SendMessageA(tb_palette_grid(align), CBB_GET_VALUE, 0, 0), 0);
  EXPECT_EQ(tb_close_align_palette(), 1);
  EXPECT_FALSE(wl_first_window_of_kind(TB_ALIGN_KIND));
}

TEST_F(PaletteTest, TheApplyStylesWindowOpensAt150By120AndKeepsItsRectangle) {
  const RecordId record = rm_make_id(1, tb_settings_record(1, 1));
  const int16_t tag = tb_palette_tags(TB_STYLES_KIND).position;
  // Kept with no size: the default size.
  const FgRect empty{200, 100, 200, 100};
  ASSERT_EQ(fg_put_rect(record, TB_SETTINGS_TYPE, tag, &empty), 0);
  win::HWND styles = palette(TB_STYLES_KIND);
  ASSERT_TRUE(styles);
  win::RECT r{};
  win::GetWindowRect(styles, &r);
  // The list keeps whole rows: the part row at the foot goes.
  const int row = stw_min_height(styles);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_LE(r.bottom - r.top, 120);
  EXPECT_GT(r.bottom - r.top, 120 - row);
  EXPECT_TRUE(win::GetDlgItem(styles, STW_SCROLL_BAR_ID)) << "the list's scroll bar";
  void* context = nullptr;
  EXPECT_EQ(tb_style_callback(0, &context), stw_state_changed) << "the list hears of the selection's styles";
  // Sized, it keeps the new rectangle; opened again it comes back so.
  win::SetWindowPos(styles, win::HWND{}, 0, 0, 180, 200, win::SWP_NOMOVE | win::SWP_NOZORDER);
  win::GetWindowRect(styles, &r);
  const int height = r.bottom - r.top;
  EXPECT_GT(height, 200 - row);
  FgRect kept{};
  ASSERT_TRUE(fg_get_rect(record, tag, &kept));
  EXPECT_EQ(kept.right - kept.left, 180);
  EXPECT_EQ(kept.bottom - kept.top, height);
  win::DestroyWindow(styles);
  EXPECT_EQ(tb_style_callback(0, &context), nullptr);
  styles = palette(TB_STYLES_KIND);
  win::GetWindowRect(styles, &r);
  EXPECT_EQ(r.right - r.left, 180);
  EXPECT_EQ(r.bottom - r.top, height);
}

TEST_F(PaletteTest, AltAndALetterInAPaletteGoToTheMainWindowsMenus) {
  if (!own_main) GTEST_SKIP() << "the fixture's main window is not this test's";
  win::HWND lines = palette(TB_LINES_KIND);
  g_key_menus = 0;
  EXPECT_EQ(win::SendMessageA(lines, win::WM_SYSCOMMAND, 0xF100, 'f'), 1);
  EXPECT_EQ(g_key_menus, 1);
  // Other system commands are the palette's own.
  win::SendMessageA(lines, win::WM_SYSCOMMAND, 0xF010, 0);
  EXPECT_EQ(g_key_menus, 1);
}

TEST_F(PaletteTest, ANonClientMoveOverTheToolboxTracksNoButtonsTipByItsScreenPoint) {
  const bool own_tips = !tt_manager();
  if (own_tips) {
    ASSERT_EQ(tt_startup(), 0);
  }
  win::HWND toolbox = tb_window_state().toolbox;
  ASSERT_TRUE(toolbox);
  win::SetWindowPos(toolbox, win::HWND{}, 300, 200, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  // A client move over the pointer button tracks its tip.
  const win::LPARAM button = static_cast<win::LPARAM>(12 << 16 | 51);
  win::SendMessageA(toolbox, win::WM_MOUSEMOVE, 0, button);
  EXPECT_TRUE(tt_manager()->flags() & TooltipManager::Tracking);
  tt_hide();
  // The caption's moves come in screen terms: the same numbers are a point
  // far above and left of the window, over no button.
  win::SendMessageA(toolbox, win::WM_NCMOUSEMOVE, 2, button);
  EXPECT_FALSE(tt_manager()->flags() & TooltipManager::Tracking);
  tt_hide();
  if (own_tips) tt_shutdown();
}
