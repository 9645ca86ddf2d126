// The tab control: pages read from the templates the resource compiler
// made, the refusals and the freeing of a half-made tab, the layout of the
// row, hit tests, the arrow keys' wrap, and selecting a tab.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls_test_util.h"

namespace {

using namespace win;

constexpr int kPage1 = 9101, kEveryField = 9102, kPage3 = 9103, kBadClass = 9104, kTooMany = 9105;

INT_PTR host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    notice_proc(w, msg, wp, lp);
    return TRUE;
  }
  return FALSE;
}

class CustTab : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording_parent();
    dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(9100), HWND(), host_proc, 0);
    ASSERT_TRUE(dialog_);
    tab_ = GetDlgItem(dialog_, 500);
    ASSERT_TRUE(tab_);
  }
  void TearDown() override { test::reset_user(); }
  int add(int page, bool selectable = true) {
    return static_cast<int>(SendMessageA(tab_, TCM_ADD_PAGE, static_cast<WPARAM>(page), selectable ? 1 : 0));
  }
  const TabControl& t() { return *custtab_record(tab_); }
  HWND dialog_, tab_;
};

TEST_F(CustTab, PageReadWithEveryFieldForm) {
  ASSERT_EQ(add(kPage1), 1);
  ASSERT_EQ(add(kEveryField), 2);
  EXPECT_STREQ(t().tabs[0].label, "General");
  EXPECT_EQ(std::strlen(t().tabs[1].label), 31u);
  EXPECT_EQ(std::string(t().tabs[1].label), std::string("A caption of more than thirty-one characters", 31));
  HWND ordinal_title = GetDlgItem(dialog_, 21), named = GetDlgItem(dialog_, 22),
       edit = GetDlgItem(dialog_, 11);
  ASSERT_TRUE(ordinal_title && named && edit);
  char text[16] = "";
  GetWindowTextA(ordinal_title, text, sizeof text);
  EXPECT_STREQ(text, "#42");
  char cls[16] = "";
  GetClassNameA(named, cls, sizeof cls);
  EXPECT_STREQ(cls, "custbutt");
  EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(GetWindowLongA(named, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // Placed from dialog units, moved by the control's place in the dialog.
  RECT du{4, 6, 34, 16}, tab_du{10, 10, 210, 130};
  MapDialogRect(dialog_, &du);
  MapDialogRect(dialog_, &tab_du);
  RECT got;
  GetWindowRect(ordinal_title, &got);
  MapWindowPoints(HWND(), dialog_, reinterpret_cast<POINT*>(&got), 2);
  EXPECT_EQ(got.left, du.left + tab_du.left);
  EXPECT_EQ(got.top, du.top + tab_du.top);
  EXPECT_EQ(got.right - got.left, du.right - du.left);
  // In the tab order just before the tab control, in template order.
  EXPECT_EQ(GetWindow(tab_, GW_HWNDPREV), named);
  EXPECT_EQ(GetWindow(named, GW_HWNDPREV), ordinal_title);
  EXPECT_EQ(GetWindow(GetDlgItem(dialog_, 12), GW_HWNDPREV), edit);
  EXPECT_EQ(GetWindow(edit, GW_HWNDPREV), GetDlgItem(dialog_, 601));
  // Given the control's font (the dialog's).
  EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), SendMessageA(dialog_, WM_GETFONT, 0, 0));
}

TEST_F(CustTab, RefusalsAndHalfMadeTabsFreed) {
  EXPECT_EQ(add(9999), 0);  // no such template
  EXPECT_EQ(add(kBadClass), 0);
  EXPECT_FALSE(GetDlgItem(dialog_, 41));  // the control made before the failure is gone
  EXPECT_EQ(add(kTooMany), 0);
  EXPECT_FALSE(GetDlgItem(dialog_, 700));
  EXPECT_EQ(t().count, 0);
  EXPECT_EQ(add(kPage3), 1);
  EXPECT_EQ(add(kPage3, false), 2);
  EXPECT_EQ(add(kPage3, true), 0);  // selectable after an unselectable one
  EXPECT_EQ(t().count, 2);
  EXPECT_EQ(t().selectable, 1);
  for (int i = 3; i <= 16; ++i) EXPECT_EQ(add(kPage3, false), i);
  EXPECT_EQ(add(kPage3, false), 0);  // a seventeenth
  EXPECT_EQ(t().count, 16);
}

TEST_F(CustTab, LayoutWidths) {
  RECT client;
  GetClientRect(tab_, &client);
  const int width = client.right;
  for (int n : {1, 2, 3, 4, 16}) {
    SCOPED_TRACE(n);
    while (t().count) SendMessageA(tab_, TCM_REMOVE_TAB, 1, 0);
    for (int i = 0; i < n; ++i) ASSERT_EQ(add(kPage3), i + 1);
    SendMessageA(tab_, TCM_LAYOUT, 0, 0);
    const int total = n <= 3 ? n * (width - 4) / 4 : width - 4;
    for (int i = 1; i <= n; ++i) {
      const RECT& r = t().tabs[i - 1].rect;
      EXPECT_EQ(r.right - r.left, i * total / n - (i - 1) * total / n + 4);
      if (i > 1) {
        EXPECT_EQ(r.left, t().tabs[i - 2].rect.right - 4);  // overlap
      }
    }
    EXPECT_EQ(t().tabs[0].rect.left, 0);
    if (n >= 4) {
      EXPECT_EQ(t().tabs[n - 1].rect.right, width);
    }
    if (n == 2) {
      EXPECT_EQ(t().tabs[0].rect.right - t().tabs[0].rect.left, (width - 4) / 4 + 4);
    }
  }
  EXPECT_EQ(t().row.top, 0);
  SendMessageA(tab_, TCM_SET_AT_BOTTOM, 1, 0);
  SendMessageA(tab_, TCM_LAYOUT, 0, 0);
  EXPECT_EQ(t().row.bottom, client.bottom);
  EXPECT_EQ(t().tabs[0].rect.bottom, client.bottom);
}

TEST_F(CustTab, ClicksArrowsAndSelecting) {
  for (int i = 0; i < 3; ++i) add(i == 0 ? kPage1 : kPage3);
  SendMessageA(tab_, TCM_LAYOUT, 0, 0);
  EXPECT_EQ(SendMessageA(tab_, TCM_SELECT, 1, 0), 1);
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog_, 11), GWL_STYLE) & WS_VISIBLE);
  auto click = [&](int tab, int dx) {
    const RECT& r = t().tabs[tab - 1].rect;
    SendMessageA(tab_, WM_LBUTTONDOWN, MK_LBUTTON, at(r.left + dx, (r.top + r.bottom) / 2));
  };
  click(1, 5);  // the current tab
  EXPECT_TRUE(notices().empty());
  click(2, 5);
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_EQ(notices()[0], (Notice{TCN_PICK, 2, tab_}));
  EXPECT_EQ(SendMessageA(tab_, TCM_GET_CURRENT, 0, 0), 1);  // the dialog decides
  notices().clear();
  // The current tab answers on its full rect, inactive ones on their inset.
  click(2, 1);
  EXPECT_TRUE(notices().empty());
  SendMessageA(tab_, TCM_ENABLE_TAB, 0, 3);
  click(3, 10);
  EXPECT_TRUE(notices().empty());
  SendMessageA(tab_, TCM_ENABLE_TAB, 1, 3);
  EXPECT_EQ(SendMessageA(tab_, TCM_SELECT, 3, 0), 1);
  EXPECT_FALSE(GetWindowLongA(GetDlgItem(dialog_, 11), GWL_STYLE) & WS_VISIBLE);
  SendMessageA(tab_, WM_KEYDOWN, VK_RIGHT, 0);  // from the last to the first
  SendMessageA(tab_, TCM_SELECT, 1, 0);
  SendMessageA(tab_, WM_KEYDOWN, VK_LEFT, 0);  // from the first to the last
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[0].id, 1);
  EXPECT_EQ(notices()[1].id, 3);
  EXPECT_EQ(SendMessageA(tab_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  EnableWindow(tab_, FALSE);
  notices().clear();
  click(2, 5);
  EXPECT_TRUE(notices().empty());
}

TEST_F(CustTab, SharedPagesOutliveTheirFirstTab) {
  add(kPage1);
  add(kPage3);
  SendMessageA(tab_, TCM_SHARE_PAGE, 1, 2);
  EXPECT_EQ(SendMessageA(tab_, TCM_REMOVE_TAB, 1, 0), 1);
  EXPECT_TRUE(GetDlgItem(dialog_, 11));  // still shown by the other tab
  EXPECT_EQ(t().count, 1);
  EXPECT_EQ(SendMessageA(tab_, TCM_REMOVE_TAB, 1, 0), 1);
  EXPECT_FALSE(GetDlgItem(dialog_, 11));
  EXPECT_EQ(SendMessageA(tab_, TCM_REMOVE_TAB, 1, 0), 0);
}

// Sharing into the tab being shown trades its windows at once: a page
// laid out after the dialog was shown does not stay hidden.
TEST_F(CustTab, APageSharedIntoTheShownTabIsShown) {
  auto shown = [&](int item) {
    return (GetWindowLongA(GetDlgItem(dialog_, item), GWL_STYLE) & WS_VISIBLE) != 0;
  };
  add(kPage1);
  add(kPage3);
  ASSERT_EQ(SendMessageA(tab_, TCM_SELECT, 1, 0), 1);
  ASSERT_TRUE(shown(11));
  ASSERT_FALSE(shown(31));
  SendMessageA(tab_, TCM_SHARE_PAGE, 2, 1);
  EXPECT_TRUE(shown(31));
  EXPECT_FALSE(shown(11));
  // Into a tab not shown, nothing is shown or hidden.
  SendMessageA(tab_, TCM_SHARE_PAGE, 1, 2);
  EXPECT_TRUE(shown(31));
}

// A control the template keeps hidden (the texts of a list) never shows
// with its page, whether the page is selected or shared into the tab shown.
TEST_F(CustTab, AControlHiddenInItsTemplateStaysHidden) {
  auto shown = [&](int item) {
    return (GetWindowLongA(GetDlgItem(dialog_, item), GWL_STYLE) & WS_VISIBLE) != 0;
  };
  add(kPage1);
  add(kPage3);
  ASSERT_EQ(SendMessageA(tab_, TCM_SELECT, 2, 0), 1);
  EXPECT_TRUE(shown(31));
  EXPECT_FALSE(shown(1031));
  SendMessageA(tab_, TCM_SELECT, 1, 0);
  SendMessageA(tab_, TCM_SHARE_PAGE, 2, 1);
  EXPECT_TRUE(shown(31));
  EXPECT_FALSE(shown(1031));
  SendMessageA(tab_, TCM_REMOVE_TAB, 1, 0);  // the later tab moves down with its page
  SendMessageA(tab_, TCM_SELECT, 1, 0);
  EXPECT_FALSE(shown(1031));
}

uint32_t colour_of(int index) {
  const COLORREF c = GetSysColor(index);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Tabs at the bottom, as the properties dialogs have them: the page frame
// above the row and the current tab raised out of it.
TEST_F(CustTab, PixelsOfTheRowAndThePageFrame) {
  add(kPage3);
  add(kPage3);
  SendMessageA(tab_, TCM_SET_AT_BOTTOM, 1, 0);
  SendMessageA(tab_, TCM_LAYOUT, 0, 0);
  SendMessageA(tab_, TCM_SELECT, 2, 0);
  ShowWindow(dialog_, SW_SHOW);
  UpdateWindow(dialog_);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(test::window_pixels(tab_, &px, &w, &h));
  auto at_px = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
  const RECT row = t().row;
  const RECT first = t().tabs[0].rect, second = t().tabs[1].rect;
  const int mid = (row.top + row.bottom) / 2;
  EXPECT_EQ(at_px(0, row.top / 2), colour_of(COLOR_BTNHIGHLIGHT));       // the frame's left edge
  EXPECT_EQ(at_px(w / 2, 0), colour_of(COLOR_BTNHIGHLIGHT));             // and its top
  EXPECT_EQ(at_px(w - 1, row.top / 2), colour_of(COLOR_WINDOWFRAME));    // its right edge
  EXPECT_EQ(at_px(w - 2, row.top / 2), colour_of(COLOR_BTNSHADOW));      // the shadow inside it
  EXPECT_EQ(at_px(second.left, mid), colour_of(COLOR_BTNHIGHLIGHT));     // the current tab's full left
  EXPECT_EQ(at_px(first.left + 2, mid), colour_of(COLOR_BTNHIGHLIGHT));  // an inactive tab inset by 2
  EXPECT_NE(at_px(first.left + 1, mid), colour_of(COLOR_BTNFACE));
  EXPECT_EQ(at_px(first.left + 12, row.top + 2), colour_of(COLOR_BTNFACE));  // filled with the face
  EXPECT_EQ(at_px(second.right - 1, mid), colour_of(COLOR_WINDOWFRAME));
}

}  // namespace
