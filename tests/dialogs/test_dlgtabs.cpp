// The tab pages of the property dialogs: what the resources list, and
// filling them into a dialog's tab control with the first pick reported.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "dialog_test_util.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgtabs.h"
#include "shell/custtab.h"

namespace {

using namespace win;

// Two recording window procedures stand in for the tab control and the dialog, and the fixture
// registers them afresh for each test. A test calls fill, which runs dlg_fill_tab_pages on a
// made-up event. What the code under test sends then lands in g_to_tabs and g_to_dialog, where
// count, order and parameters are compared. The last test needs no windows and reads the page
// lists through dlg_tab_pages directly.
struct Sent {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool operator==(const Sent&) const = default;
};
std::vector<Sent> g_to_tabs, g_to_dialog;

LRESULT tabs_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Messages below WM_USER, such as those of window creation, are not recorded, so the counts in
  // the tests hold only the control's own messages.
  if (msg >= WM_USER) {
    g_to_tabs.push_back({msg, wp, lp});
    return 1;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

LRESULT dialog_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_to_dialog.push_back({msg, wp, lp});
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

class DlgTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    g_to_tabs.clear();
    g_to_dialog.clear();
    for (auto [name, proc] : {std::pair<const char*, WNDPROC>{"DlgTestTabRec", tabs_proc},
                              std::pair<const char*, WNDPROC>{"DlgTestDlgRec", dialog_proc}}) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    }
    dialog_ = CreateWindowExA(0, "DlgTestDlgRec", "", WS_POPUP, 0, 0, 300, 200, HWND(), HMENU(), HINSTANCE(),
                              nullptr);
  }
  void TearDown() override { test::reset_user(); }
  HWND add_tab_control() {
    // For a child window the menu argument carries the control id, which is how the dialog's tab
    // item is found.
    return CreateWindowExA(0, "DlgTestTabRec", "", WS_CHILD, 0, 0, 200, 20, dialog_, HMENU(DLG_TAB_ITEM),
                           HINSTANCE(), nullptr);
  }
  // The template number goes in value and the asked page in item; an item of 0 leaves the pick to
  // the template's default page.
  int32_t fill(int dialog, int item) {
    DialogEvent e = dlg_make_event(dialog, dialog_, 0);
    e.value = dialog;
    e.item = item;
    return dlg_fill_tab_pages(&e);
  }
  HWND dialog_;
};

TEST_F(DlgTabs, ResponsePropertiesShowTwoPagesAndAddElevenHidden) {
  HWND tabs = add_tab_control();
  EXPECT_EQ(fill(116, 0), 1);
  // Thirteen added pages and one closing layout message; the assertion also guards the indexing
  // below.
  ASSERT_EQ(g_to_tabs.size(), 14u);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(g_to_tabs[i].msg, TCM_ADD_PAGE) << i;
    // Page ids count up in thousands on 112, not on the dialog's 116: i = 0 gives 1112, i = 12
    // gives 13112.
    EXPECT_EQ(g_to_tabs[i].wp, static_cast<WPARAM>((i + 1) * 1000 + 112)) << i;
    EXPECT_EQ(g_to_tabs[i].lp, i < 2 ? 1 : 0) << i;
  }
  EXPECT_EQ(g_to_tabs[13].msg, TCM_LAYOUT);
  // The default page is picked as the control reports a pick.
  ASSERT_EQ(g_to_dialog.size(), 1u);
  EXPECT_EQ(g_to_dialog[0], (Sent{WM_COMMAND, MAKEWPARAM(1, TCN_PICK), static_cast<LPARAM>(tabs.v)}));
}

TEST_F(DlgTabs, TheAskedPageIsPickedInsteadOfTheDefault) {
  add_tab_control();
  EXPECT_EQ(fill(104, 3), 1);
  // Four pages for template 104, then the layout message.
  EXPECT_EQ(g_to_tabs.size(), 5u);
  ASSERT_EQ(g_to_dialog.size(), 1u);
  EXPECT_EQ(g_to_dialog[0].wp, MAKEWPARAM(3, TCN_PICK));
}

TEST_F(DlgTabs, WithoutPagesOrWithoutATabControlNothingIsAddedOrPicked) {
  EXPECT_EQ(fill(116, 0), 1);  // no item 500
  EXPECT_TRUE(g_to_tabs.empty());
  add_tab_control();
  EXPECT_EQ(fill(140, 0), 1);  // a template that lists no pages
  // The layout message is sent even when no page was added, but no pick follows it.
  EXPECT_EQ(g_to_tabs, (std::vector<Sent>{{TCM_LAYOUT, 0, 0}}));
  EXPECT_TRUE(g_to_dialog.empty());
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int default_page = -1;
  EXPECT_TRUE(dlg_tab_pages(140, &default_page).empty());
  EXPECT_EQ(default_page, 0);
}

TEST(DlgTabPages, EveryListedTemplateReadsItsPages) {
  struct Case {
    int dialog;
    std::vector<int> pages;
  };
  const Case cases[] = {{103, {1103, 2103}},       {104, {1104, 2104, 3104, 4104}},
                        {108, {1108, 2108, 3108}}, {109, {1109, 2109}},
                        {110, {1110, 2110}},       {111, {1111, 2111}},
                        {127, {1127, 2127}},       {129, {1129, 2129, 3129}},
                        {133, {1133, 2133, 3133}}, {174, {1174, 2174, 3174}},
                        {189, {1189, 2189}}};
  for (const Case& c : cases) {
    int default_page = 0;
    std::vector<int> got;
    for (const DlgTabPage& p : dlg_tab_pages(c.dialog, &default_page)) {
      got.push_back(p.page);
      EXPECT_TRUE(p.shown) << c.dialog;
    }
    EXPECT_EQ(got, c.pages) << c.dialog;
    EXPECT_EQ(default_page, 1) << c.dialog;
  }
}

}  // namespace
