// The styles palette's list: built from the edited file's defined styles,
// laid out in whole rows, scrolled, clicked, and kept in step with the
// selection and the style table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/version.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "style_test_util.h"
#include "text/fontstk.h"
#include "text/stylelist.h"
#include "text/stylewin.h"
#include "toolbox/pending.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

using namespace win;

std::vector<std::string> g_calls;
HGLOBAL g_selection;  // what the stand-in editor reports as the selection's use

struct StylesListTest : style_test::StyleTest {
  HWND window{};

  void SetUp() override {
    ut_3d_look();  // the system's version, read once and kept, before blocks are counted
    StyleTest::SetUp();
    ASSERT_EQ(fstk_startup(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    style_test::g_current = 1;
    g_calls.clear();
    g_selection = {};
    auto& h = tb_style_hooks();
    h.collect = [](HGLOBAL set) {
      if (g_selection) ssa_copy(set, g_selection);
    };
    h.apply = [](int s) {
      g_calls.push_back("apply " + std::to_string(s));
      return 1;
    };
    h.remove = [](int s) {
      g_calls.push_back("remove " + std::to_string(s));
      return 1;
    };
    h.end_tool = [] {
      g_calls.push_back("end tool");
      return 1;
    };
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.cbWndExtra = 4;
    c.lpszClassName = "styles list test";
    RegisterClassA(&c);
    ASSERT_EQ(wl_init(), 1);
  }
  void TearDown() override {
    if (window) {
      stw_destroy(window);
      DestroyWindow(window);
    }
    if (g_selection) ssa_free(g_selection);
    tb_style_hooks() = {};
    wl_shutdown();
    fstk_shutdown();
    StyleTest::TearDown();
  }

  int define(const char* name) {
    const int s = ts_new_style(TS_KIND_DEFINED, 1);
    ts_set_name(s, 1, name);
    return s;
  }
  int row() { return stw_min_height(window); }
  // The palette: a window of client height `rows` rows (plus `extra`
  // pixels) with its scroll bar as child 100.
  void open(int rows, int extra = 0) {
    RECT r{0, 0, 160, rows * row() + extra};
    AdjustWindowRectEx(&r, WS_POPUP | WS_BORDER, 0, 0);
    window = CreateWindowExA(0, "styles list test", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10,
                             r.right - r.left, r.bottom - r.top, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(window);
    CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 10, 10, window,
                    handle_from<HMENU>(STW_SCROLL_BAR_ID), HINSTANCE(), nullptr);
    wl_register_window(window, 10, 0);
    ASSERT_EQ(stw_layout(window), 1);
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int i = 1; i <= stw_item_count(window); ++i) {
      StwItem item{};
      char name[64] = {};
      stw_item(window, i, &item, name, sizeof name);
      out.push_back(std::string(name) + ":" + std::to_string(item.mark));
    }
    return out;
  }
  bool bar_shown() { return IsWindowVisible(GetDlgItem(window, STW_SCROLL_BAR_ID)) != 0; }
  int client_height() {
    RECT r{};
    GetClientRect(window, &r);
    return r.bottom;
  }
};

using Rows = std::vector<std::string>;

TEST_F(StylesListTest, OnlyTheDefaultStyleGivesAnEmptyListWithoutAScrollBar) {
  open(3);
  EXPECT_EQ(stw_item_count(window), 0);
  EXPECT_FALSE(bar_shown());
  g_calls.clear();
  stw_mouse(window, 30, 1, WM_LBUTTONDOWN);
  EXPECT_TRUE(g_calls.empty());
}

// Defined styles only, sorted without case, marks from the selection's use;
// style 1 and styles of other kinds are never listed.
TEST_F(StylesListTest, BuiltSortedWithTheSelectionsMarks) {
  const int heading = define("heading"), body = define("Body");
  define("aside");
  const int program = ts_new_style(TS_KIND_PROGRAM, 1);
  ts_set_name(program, 1, "program");
  g_selection = ssa_new(1);
  ssa_set(g_selection, body, SSA_APPLIED);
  ssa_set(g_selection, heading, SSA_PARTLY);
  open(5);
  EXPECT_EQ(rows(), (Rows{"aside:1", "Body:2", "heading:3"}));
  EXPECT_FALSE(bar_shown());
  void* context = nullptr;
  EXPECT_EQ(tb_style_callback(0, &context), stw_state_changed) << "the list listens to the selection";
  stw_destroy(window);
  EXPECT_EQ(tb_style_callback(0, &context), nullptr);
}

TEST_F(StylesListTest, WholeRowsOnlyAndTheScrollBarWhenRowsAreHidden) {
  for (const char* n : {"a", "b", "c", "d", "e"}) define(n);
  open(2, row() / 2);  // two and a half rows
  EXPECT_EQ(client_height(), 2 * row());
  EXPECT_EQ(stw_whole_rows(window), 2);
  EXPECT_TRUE(bar_shown());
  int low = -1, high = -1;
  GetScrollRange(GetDlgItem(window, STW_SCROLL_BAR_ID), SB_CTL, &low, &high);
  EXPECT_EQ(high, 3);

  HWND bar = GetDlgItem(window, STW_SCROLL_BAR_ID);
  // (code, given position, position after), from the top.
  const int cases[][3] = {{1, 0, 1}, {3, 0, 3}, {1, 0, 3}, {0, 0, 2}, {2, 0, 0}, {0, 0, 0},
                          {7, 0, 3}, {6, 0, 0}, {5, 2, 2}, {4, 9, 3}, {8, 0, 3}};
  for (const auto& c : cases) {
    stw_scroll(window, bar, c[1], c[0]);
    EXPECT_EQ(stw_scroll_position(window), c[2]) << "code " << c[0];
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), c[2]);
  }
}

TEST_F(StylesListTest, ClicksApplyOrRemoveAfterEndingTheTool) {
  const int a = define("a"), b = define("b");
  define("c");
  g_selection = ssa_new(1);
  ssa_set(g_selection, b, SSA_PARTLY);
  open(5);
  ASSERT_EQ(rows(), (Rows{"a:1", "b:3", "c:1"}));
  stw_mouse(window, 30, 0, WM_LBUTTONDOWN);
  stw_mouse(window, 30, row() + 1, WM_LBUTTONDOWN);
  stw_mouse(window, 30, row() * 3 + 1, WM_LBUTTONDOWN);  // below the last row
  stw_mouse(window, 30, 1, WM_RBUTTONDOWN);
  stw_mouse(window, 30, 1, WM_LBUTTONUP);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"end tool", "apply " + std::to_string(a), "end tool",
                                               "remove " + std::to_string(b)}));
  EXPECT_EQ(rows(), (Rows{"a:1", "b:3", "c:1"})) << "the list changes only through the listener";
}

// A style that turns up through a selection change comes at the end; one
// defined while the palette is open comes at its sorted place.
TEST_F(StylesListTest, KeptInStepWithTheSelectionAndTheStyleTable) {
  define("b");
  const int d = define("d");
  open(5);
  ASSERT_EQ(rows(), (Rows{"b:1", "d:1"}));

  const int a = define("a");
  HGLOBAL now = ssa_new(1);
  ssa_set(now, d, SSA_APPLIED);
  ssa_set(now, a, SSA_PARTLY);
  EXPECT_EQ(stw_state_changed(now, reinterpret_cast<void*>(static_cast<uintptr_t>(window.v))), 1);
  EXPECT_EQ(rows(), (Rows{"b:1", "d:2", "a:3"}));

  const int c = define("c");
  stw_style_added_or_removed(c, 1, true);
  EXPECT_EQ(rows(), (Rows{"a:3", "b:1", "c:1", "d:2"}));
  stw_style_added_or_removed(d, 1, false);
  EXPECT_EQ(rows(), (Rows{"a:3", "b:1", "c:1"}));
  stw_style_added_or_removed(1, 1, true);
  EXPECT_EQ(rows(), (Rows{"a:3", "b:1", "c:1"})) << "the default style is never listed";
  ssa_free(now);
}

// Each row: the box, its mark, and the name at x = 22.
TEST_F(StylesListTest, PaintsBoxesMarksAndNames) {
  define("Alpha");
  const int b = define("Beta");
  g_selection = ssa_new(1);
  ssa_set(g_selection, b, SSA_APPLIED);
  open(3);
  HDC dc = GetDC(window);
  RECT all{0, 0, 160, 3 * row()};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH).v));
  stw_paint(window, dc);
  const int box_top = (row() - 12) / 2;
  auto dark = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (GetPixel(dc, x, y) == RGB(0, 0, 0)) ++n;
    return n;
  };
  // The check of the applied style stands inside the second row's box only.
  const int inside = 3;
  EXPECT_EQ(dark(4 + inside, box_top + inside, 16 - 1, box_top + 12 - 1), 0);
  EXPECT_GT(dark(4 + inside, row() + box_top + inside, 16 - 1, row() + box_top + 12 - 1), 10);
  // Names in both rows, nothing left of the text column beyond the boxes.
  EXPECT_GT(dark(22, 0, 160, row()), 0);
  EXPECT_GT(dark(22, row(), 160, 2 * row()), 0);
  EXPECT_EQ(dark(17, 0, 21, 3 * row()), 0);
  EXPECT_EQ(dark(0, 2 * row(), 160, 3 * row()), 0) << "no third row";
  ReleaseDC(window, dc);
}

}  // namespace
