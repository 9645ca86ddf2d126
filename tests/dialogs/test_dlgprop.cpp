// The properties frame over a real piece: the events of opening, OK,
// Cancel and a close by the system through the layers; the snapshot that
// Cancel puts back and what is marked changed when it is not; the header
// texts; geometry, resizing and Help; the shell icon of a media file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dlggeo.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgnode.h"
#include "props_test_util.h"
#include "store/ndcopy.h"
#include "store/title.h"
#include "win/shell.h"

namespace {

using namespace props_test;
using namespace win;

using DlgProp = PropsTest;

TEST_F(DlgProp, OpeningOkAndCancelSendTheLayersTheirEventsInOrder) {
  HWND w = open();
  ASSERT_TRUE(w);
  // Creation offers the presentation state (28) before the pages and show.
  EXPECT_EQ(steps(), (std::vector<int>{54, 2, 28, 60, 5, 67, 22, 64}));
  EXPECT_TRUE(dlgnode_has_snapshot(w));
  seen.clear();
  click(w, IDOK);
  EXPECT_EQ(steps(), (std::vector<int>{27, 9, 4}));
  w = open();
  seen.clear();
  click(w, IDCANCEL);
  // Asked whether Cancel may act (it always may), then the closing events.
  EXPECT_EQ(steps(), (std::vector<int>{27, 3, 9, 4}));
  // Closed by the system: no cancellation, so nothing is put back.
  w = open();
  seen.clear();
  dlg_close_modeless(w, IDCANCEL, 0);
  EXPECT_EQ(steps(), (std::vector<int>{9, 4}));
}

TEST_F(DlgProp, CancelPutsTheIconBackByteForByte) {
  nd_put_str(icon, kStringTag, "before");
  nd_file_set_changed(1, false);
  const std::vector<uint8_t> data = data_bytes();
  const std::vector<uint8_t> header = header_bytes();
  HWND w = open();
  ASSERT_TRUE(w);
  click(w, kCheck);
  click(w, kMoving);
  type(w, 4, "Renamed");
  type(w, kExpr, "7");
  ASSERT_NE(header_bytes(), header);
  click(w, IDCANCEL);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(data_bytes(), data);
  EXPECT_EQ(header_bytes(), header);
  char title[64] = "";
  title_get(icon, title, sizeof title);
  EXPECT_STREQ(title, "Shapes");
  // Without a rename (titles mark their file themselves) nothing is marked.
  nd_file_set_changed(1, false);
  w = open();
  click(w, kCheck);
  type(w, kExpr, "8");
  click(w, IDCANCEL);
  EXPECT_EQ(data_bytes(), data);
  EXPECT_FALSE(nd_file_is_changed(1));
}

TEST_F(DlgProp, OkMarksTheIconChanged) {
  nd_file_set_changed(1, false);
  HWND w = open();
  click(w, kCheck);
  nd_file_set_changed(1, false);
  click(w, IDOK);
  EXPECT_TRUE(nd_file_is_changed(1));
  EXPECT_EQ(nd_get_attr(icon, kErase), 1);
}

TEST_F(DlgProp, CancelAfterARelinkKeepsTheEditsAndMarksThemChanged) {
  const IconId other = nd_create_icon(1, ND_MAP, "Group", 0);
  nd_link_at(other, root, ND_LIST_MAIN, 2);
  HWND w = open();
  ASSERT_TRUE(w);
  click(w, kCheck);
  // Moved into the group while the dialog is up.
  nd_unlink_icon(icon);
  nd_link_at(icon, other, ND_LIST_MAIN, 1);
  nd_file_set_changed(1, false);
  click(w, IDCANCEL);
  EXPECT_EQ(nd_get_attr(icon, kErase), 1);
  EXPECT_TRUE(nd_file_is_changed(1));
}

TEST_F(DlgProp, AClosingBySystemKeepsTheEditsAndMarksThemChanged) {
  HWND w = open();
  ASSERT_TRUE(w);
  type(w, 4, "Kept");
  nd_file_set_changed(1, false);
  dlg_close_modeless(w, IDCANCEL, 0);
  char title[64] = "";
  title_get(icon, title, sizeof title);
  EXPECT_STREQ(title, "Kept");
  EXPECT_TRUE(nd_file_is_changed(1));
  // Nothing written: nothing marked.
  w = open();
  nd_file_set_changed(1, false);
  dlg_close_modeless(w, IDCANCEL, 0);
  EXPECT_FALSE(nd_file_is_changed(1));
}

TEST_F(DlgProp, AnotherIconWrittenIsMarkedEvenWhenCancelRestores) {
  const IconId other = nd_create_icon(1, ND_DISPLAY, "Other", 0);
  nd_link_at(other, root, ND_LIST_MAIN, 2);
  HWND w = open();
  nd_set_attr(other, kErase, 1);
  dlgnode_note_write(w, other);
  nd_file_set_changed(1, false);
  click(w, IDCANCEL);
  EXPECT_TRUE(nd_file_is_changed(1));
}

TEST_F(DlgProp, ASnapshotThatCannotBeTakenRefusesTheDialog) {
  override_event = [](int event, DialogEvent* r, int32_t* answer) {
    if (event != DLGE_CREATE) return false;
    win::test::fail_next_allocations(1);
    *answer = dlgprop_header_event(event, r, dlg_get_item_table(r->window));
    win::test::fail_next_allocations(0);
    return true;
  };
  win::test::clear_message_boxes();
  EXPECT_FALSE(open());
  EXPECT_FALSE(wl_first_window_of_kind(kDialog));
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("not enough memory available to display the dialog"),
            std::string::npos);
  EXPECT_EQ(steps().back(), DLGE_END);
}

TEST_F(DlgProp, TheHeaderShowsIdSizeAndReferencedByName) {
  nd_set_attr(icon, 3, 1);
  HWND w = open();
  ASSERT_TRUE(w);
  EXPECT_EQ(text_of(w, 9), std::to_string(static_cast<int32_t>(icon)));
  EXPECT_EQ(text_of(w, 11), std::to_string(nd_icon_size(icon)) + " bytes");
  EXPECT_EQ(text_of(w, 15), "Yes");
  EXPECT_EQ(dlg_default_button(w), IDOK);
  EXPECT_EQ(dlg_focus_item_id(w), 4);
}

TEST_F(DlgProp, GeometryIsKeptAndResizingMovesTheStandardItems) {
  HWND w = open();
  ASSERT_TRUE(w);
  win::RECT first{};
  win::GetWindowRect(w, &first);
  const win::RECT ok = dlg_get_item_rect(w, IDOK);
  const win::RECT help = dlg_get_item_rect(w, 3);
  const win::RECT title = dlg_get_item_rect(w, 4);
  win::SetWindowPos(w, HWND{}, 0, 0, first.right - first.left + 40, first.bottom - first.top + 30,
                    win::SWP_NOMOVE | win::SWP_NOZORDER);
  const win::RECT ok2 = dlg_get_item_rect(w, IDOK);
  const win::RECT help2 = dlg_get_item_rect(w, 3);
  const win::RECT title2 = dlg_get_item_rect(w, 4);
  EXPECT_EQ(ok2.left - ok.left, 40);
  EXPECT_EQ(ok2.top, ok.top);
  EXPECT_EQ(help2.left - help.left, 40);
  EXPECT_EQ(help2.top - help.top, 30);
  EXPECT_EQ(title2.left, title.left);
  EXPECT_EQ(title2.right - title.right, 40);
  // It cannot be made smaller than it first was.
  win::POINT min{};
  DialogEvent e = dlg_make_event(kDialog, w, static_cast<int32_t>(icon));
  e.data = &min;
  dlg_window_event(w, DLGE_MIN_SIZE, &e);
  EXPECT_EQ(min.x, first.right - first.left);
  EXPECT_EQ(min.y, first.bottom - first.top);
  click(w, IDCANCEL);
  // Opened again: the size it was left at.
  w = open();
  win::RECT again{};
  win::GetWindowRect(w, &again);
  EXPECT_EQ(again.right - again.left, first.right - first.left + 40);
  EXPECT_EQ(again.bottom - again.top, first.bottom - first.top + 30);
}

TEST_F(DlgProp, AMediaFileTypeComesFromItsNameWithoutAnyFile) {
  struct Case {
    const char* path;
    int kind;
    const char* mime;
  };
  for (const Case& c :
       {Case{"R:\\none\\photo.png", 0, "image/png"}, Case{"R:\\none\\tune.wav", 1, nullptr},
        Case{"R:\\none\\clip.mpg", 2, "video/mpeg"}, Case{"R:\\none\\notes.q5x", 3, nullptr}}) {
    win::SHFILEINFOA info{};
    EXPECT_TRUE(win::SHGetFileInfoA(c.path, win::FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                    win::SHGFI_USEFILEATTRIBUTES | win::SHGFI_TYPENAME))
        << c.path;
    EXPECT_EQ(info.iIcon, c.kind) << c.path;
    if (c.mime) {
      EXPECT_STREQ(info.szTypeName, c.mime);
    }
  }
  // Without the name-only flag the file must exist.
  win::SHFILEINFOA info{};
  EXPECT_FALSE(win::SHGetFileInfoA("R:\\none\\photo.png", 0, &info, sizeof info, win::SHGFI_TYPENAME));
  // Drawn centred from the name alone: the image icon's pixels appear in
  // the middle of a white box.
  win::HDC screen = win::GetDC(HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 60, 60);
  win::HGDIOBJ old = win::SelectObject(dc, bitmap);
  const win::RECT box{0, 0, 60, 60};
  win::FillRect(dc, &box, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  dlgprop_draw_file_icon(dc, "R:\\none\\photo.png", box);
  EXPECT_NE(win::GetPixel(dc, 30, 30) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(win::GetPixel(dc, 5, 5) & 0xFFFFFF, 0xFFFFFFu);
  win::SelectObject(dc, old);
  win::DeleteObject(bitmap);
  win::DeleteDC(dc);
  win::ReleaseDC(HWND{}, screen);
}

}  // namespace
