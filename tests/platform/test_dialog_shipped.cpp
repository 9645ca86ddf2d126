// The authoring application's dialog templates, compiled from their source
// and made into dialogs: the items and places the program relies on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "res/rc/rc.h"
#include "test_user_util.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"

namespace {

using namespace win;

// Compiles the shipped dialog source into templates kept by their numeric id, then makes number
// 229 into a window and compares its items with the expected places. Those places are in dialog
// units and go through MapDialogRect, so the checks hold at whatever pixel size the font gives.
std::map<uint32_t, std::vector<unsigned char>> shipped_dialogs() {
  std::ifstream in(std::string(Q5_SOURCE_DIR) + "/res/q5w32/dialogs.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::map<uint32_t, std::vector<unsigned char>> out;
  q5rc::parse_dialogs(q5rc::tokenize(text.str()), [&](q5rc::Resource r) { out[r.key.id] = r.data; });
  return out;
}

class ShippedDialogTest : public user_test::UserTest {};

TEST_F(ShippedDialogTest, MessageTemplateHasItsItemsInPlace) {
  auto all = shipped_dialogs();
  // Checked before all[229] is used, since operator[] would add an empty entry for a missing id.
  ASSERT_TRUE(all.count(229));
  HWND d = test::create_dialog_from_bytes(all[229].data(), all[229].size(), HWND());
  ASSERT_TRUE(d);
  char caption[32];
  GetWindowTextA(d, caption, sizeof caption);
  EXPECT_STREQ(caption, "Quillon");
  RECT c;
  GetClientRect(d, &c);
  // The template's size is that of the client area, so the frame and caption are not part of it.
  RECT want{0, 0, 215, 83};
  MapDialogRect(d, &want);
  EXPECT_EQ(c.right, want.right);
  EXPECT_EQ(c.bottom, want.bottom);
  struct Item {
    int id;
    RECT du;
  } items[] = {{100, {38, 8, 210, 56}},
               {101, {10, 9, 28, 29}},
               {1, {29, 63, 71, 77}},
               {2, {86, 63, 128, 77}},
               {3, {143, 63, 185, 77}}};
  for (const Item& it : items) {
    HWND w = GetDlgItem(d, it.id);
    ASSERT_TRUE(w) << it.id;
    RECT r;
    GetWindowRect(w, &r);
    // The rectangle is passed as two points, its top left and bottom right corners, to go from
    // screen to client coordinates.
    MapWindowPoints(HWND(), d, reinterpret_cast<POINT*>(&r), 2);
    RECT px = it.du;
    MapDialogRect(d, &px);
    EXPECT_EQ(r.left, px.left) << it.id;
    EXPECT_EQ(r.top, px.top) << it.id;
    EXPECT_EQ(r.right, px.right) << it.id;
    EXPECT_EQ(r.bottom, px.bottom) << it.id;
  }
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(d, 100), GWL_STYLE) & SS_NOPREFIX);
  // The low word is the default id, the high word the flag that there is one.
  EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELONG(1, DC_HASDEFID));
  EXPECT_TRUE(GetWindowLongA(d, GWL_STYLE) & WS_SYSMENU);
  DestroyWindow(d);
}

}  // namespace
