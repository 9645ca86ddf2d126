// The menu model over the platform's real menus: every change to an object
// visible through the platform menu, adoption of the authoring bar with a
// failure half way, the run-time id allocator, the check-bitmap cache and
// the system-menu item that shifts the bar's positions.
#include <gtest/gtest.h>

#include <string>

#include "frame/str.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "shell/menu.h"
#include "shell/mnsys.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

using namespace win;

std::string menu_text(HMENU menu, UINT position) {
  char text[300] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

class MenuModel : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MenuModelMain";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "MenuModelMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                              HWND(), LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1)), HINSTANCE(), nullptr);
    ASSERT_TRUE(GetMenu(window_));
  }
  void TearDown() override {
    sysmenu_stop();
    menu_stop();
    menu_free_check_bitmaps();
    test::reset_user();
  }
  HMENU bar() const { return GetMenu(window_); }
  HWND window_;
};

TEST_F(MenuModel, AdoptsTheBarWithPopupIdsByPosition) {
  ASSERT_EQ(menu_start_for(window_), 1);
  AuthoringMenuBar* model = menu_current_bar();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->Count(), 10);
  for (int i = 1; i <= 10; ++i) {
    AuthoringPopupMenu* popup = menu_find_menu(i);
    ASSERT_TRUE(popup) << i;
    EXPECT_EQ(popup->id(), i);
    EXPECT_EQ(popup->GetHandle(), GetSubMenu(bar(), i - 1));
    EXPECT_EQ(popup->Count(), GetMenuItemCount(popup->GetHandle())) << i;
  }
  EXPECT_STREQ(menu_find_menu(1)->GetText(), "&File");
  // File > Open is the second item of File, Edit > OLE Object the 17th of Edit.
  Submenu* open = menu_find_submenu(1, 2);
  ASSERT_TRUE(open);
  EXPECT_STREQ(static_cast<MenuItem*>(open)->GetText(), "&Open");
  EXPECT_TRUE(open->Find(103));
  EXPECT_TRUE(menu_find_submenu(2, 17));
  // Commands keep their resource ids and texts; separators are "-".
  MenuItem* save = menu_find_item(1, 107);
  ASSERT_TRUE(save);
  EXPECT_STREQ(save->GetText(), "&Save\tCtrl+S");
  EXPECT_TRUE(menu_find_menu(1)->ItemAt(4)->IsSeparator());
  EXPECT_EQ(menu_nested_item_enabled(1, 1, 768), 1);
  EXPECT_EQ(menu_nested_item_enabled(1, 1, 999), 0);
}

TEST_F(MenuModel, ItemChangesReachThePlatformMenu) {
  ASSERT_EQ(menu_start_for(window_), 1);
  AuthoringPopupMenu* file = menu_find_menu(1);
  HMENU h = file->GetHandle();
  const UINT save_pos = static_cast<UINT>(file->IndexOf(file->Find(107)) - 1);

  menu_set_enabled(file, 107, false);
  EXPECT_TRUE(GetMenuState(h, 107, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(menu_item_enabled(1, 107), 0);
  menu_set_enabled(file, 107, true);
  EXPECT_FALSE(GetMenuState(h, 107, MF_BYCOMMAND) & MF_GRAYED);

  menu_set_checked(file, 108, true);
  EXPECT_TRUE(GetMenuState(h, 108, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(menu_item_checked(1, 108), 1);

  // A disabled item keeps its grey through a change of text.
  menu_set_enabled(file, 107, false);
  menu_set_text(file, 107, "Keep");
  EXPECT_EQ(menu_text(h, save_pos), "Keep");
  EXPECT_TRUE(GetMenuState(h, 107, MF_BYCOMMAND) & MF_GRAYED);

  // Texts are cut at 255 bytes; an empty text reads back as none.
  menu_set_text(file, 107, std::string(300, 'x').c_str());
  EXPECT_EQ(menu_text(h, save_pos).size(), 255u);
  menu_set_text(file, 107, "");
  EXPECT_EQ(file->Find(107)->GetText(), nullptr);

  // A separator is never enabled nor checked.
  MenuItem* separator = file->ItemAt(4);
  separator->SetEnabled(false);
  separator->SetEnabled(true);
  EXPECT_FALSE(separator->enabled());
  separator->SetChecked(true);
  EXPECT_FALSE(separator->IsChecked());

  // Ids nested one level down are not direct items.
  menu_set_enabled(file, 768, false);
  EXPECT_FALSE(GetMenuState(h, 768, MF_BYCOMMAND) & MF_GRAYED);

  // Renaming a pop-up's entry on the bar renames the menu title.
  file->SetText("F&ile");
  EXPECT_EQ(menu_text(bar(), 0), "F&ile");
  EXPECT_EQ(GetSubMenu(bar(), 0), h);
  // A title greyed on the bar.
  menu_find_menu(2)->SetEnabled(false);
  EXPECT_TRUE(GetMenuState(bar(), 1, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(MenuModel, DoubleByteTextsAreCutAtAWholeCharacter) {
  std::string text(254, 'a');
  text += "\x82\xa0";  // one double-byte character across bytes 255 and 256
  struct Case {
    UINT code_page;
    size_t kept;
  };
  for (Case c : {Case{1252, 255}, Case{932, 254}}) {
    SCOPED_TRACE(c.code_page);
    test::set_code_page(c.code_page);
    str_init_text("E");
    MenuCommandItem item(5, text.c_str());
    EXPECT_EQ(std::string(item.GetText()).size(), c.kept);
    item.SetText(text.c_str());
    EXPECT_EQ(std::string(item.GetText()).size(), c.kept);
  }
  test::set_code_page(1252);
  str_init_text("E");
}

TEST_F(MenuModel, ContainerOperationsKeepPlatformPositions) {
  ASSERT_EQ(menu_start_for(window_), 1);
  AuthoringPopupMenu* popup = menu_new_popup(0, "Run-time");
  ASSERT_TRUE(popup);
  HMENU h = popup->GetHandle();
  MenuCommandItem* a = menu_new_command_item(901, "A");
  MenuCommandItem* c = menu_new_command_item(903, "C");
  popup->Append(a);
  popup->Append(c);
  popup->InsertBefore(menu_new_command_item(902, "B"), c);
  ASSERT_EQ(GetMenuItemCount(h), 3);
  EXPECT_EQ(GetMenuItemID(h, 1), 902u);
  popup->Replace(a, menu_new_command_item(904, "D"));
  EXPECT_EQ(a->owner(), nullptr);
  delete a;
  EXPECT_EQ(GetMenuItemID(h, 0), 904u);
  EXPECT_EQ(menu_text(h, 0), "D");
  // A bitmap set as the check mark checks the entry.
  MenuCommandItem* marked =
      menu_append_bitmap_item(popup, 905, "E", false, CreateBitmap(8, 8, 1, 1, nullptr));
  ASSERT_TRUE(marked);
  EXPECT_TRUE(GetMenuState(h, 905, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(h, 905, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(menu_any_enabled(nullptr));
  EXPECT_TRUE(menu_any_enabled(popup));
  menu_enable_all(popup, false);
  EXPECT_FALSE(menu_any_enabled(popup));
  popup->Delete(popup->Find(902));
  EXPECT_EQ(GetMenuItemCount(h), 3);
  EXPECT_EQ(GetMenuItemID(h, 1), 903u);
  HBITMAP bitmap = marked->GetCheckBitmap();
  menu_delete_all(popup);
  EXPECT_EQ(GetMenuItemCount(h), 0);
  DeleteObject(bitmap);

  // Appending the pop-up to a menu makes a pop-up entry with its text.
  AuthoringPopupMenu* edit = menu_find_menu(2);
  const int before = GetMenuItemCount(edit->GetHandle());
  popup->Append(menu_new_command_item(906, "F"));
  edit->Append(popup);
  ASSERT_EQ(GetMenuItemCount(edit->GetHandle()), before + 1);
  EXPECT_EQ(GetSubMenu(edit->GetHandle(), before), h);
  EXPECT_EQ(menu_text(edit->GetHandle(), static_cast<UINT>(before)), "Run-time");
  EXPECT_EQ(popup->GetMenuBar(), menu_current_bar());
  // Deleting it takes the entry out and destroys its handle.
  edit->Delete(popup);
  EXPECT_EQ(GetMenuItemCount(edit->GetHandle()), before);
  EXPECT_FALSE(IsMenu(h));
}

// A bar whose factory runs out of pop-ups after a number of them.
class FailingBar : public WindowMenuBar {
 public:
  FailingBar(HMENU h, int allowed) : WindowMenuBar(HWND(), h), allowed_(allowed) {}
  Submenu* NewSubmenu() override {
    if (made_ >= allowed_) return nullptr;
    ++made_;
    return new AuthoringPopupMenu(0, nullptr, HMENU());
  }

 private:
  int allowed_;
  int made_ = 0;
};

TEST_F(MenuModel, AdoptionFailingHalfWayLeavesThePlatformMenuWhole) {
  // File holds three nested pop-ups (four pop-ups in all); Edit holds one.
  for (int allowed : {0, 3, 4, 5}) {
    SCOPED_TRACE(allowed);
    HMENU h = LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1));
    const int before = GetMenuItemCount(h);
    HMENU file = GetSubMenu(h, 0);
    const int file_items = GetMenuItemCount(file);
    FailingBar model(h, allowed);
    EXPECT_FALSE(model.AdoptWindowMenu());
    // Only the pop-ups adopted whole are linked.
    EXPECT_EQ(model.Count(), allowed >= 4 ? 1 : 0);
    EXPECT_EQ(GetMenuItemCount(h), before);
    EXPECT_TRUE(IsMenu(file));
    EXPECT_EQ(GetMenuItemCount(file), file_items);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsMenu(GetSubMenu(file, i))) << i;
    EXPECT_TRUE(IsMenu(GetSubMenu(GetSubMenu(h, 1), 16)));
  }
}

TEST(MenuIds, AllocatorWrapsAndSkipsIdsInUse) {
  MenuIdAllocator ids;
  EXPECT_EQ(ids.Allocate(), 1);
  EXPECT_EQ(ids.Allocate(), 2);
  EXPECT_EQ(ids.Allocate(), 3);
  ids.Free(2);
  for (int i = 4; i <= 235; ++i) ASSERT_EQ(ids.Allocate(), i);
  // After 235 the search goes on at 1: 1 and 3 are in use, 2 is free.
  EXPECT_EQ(ids.Allocate(), 2);
  EXPECT_EQ(ids.Count(), 235);
  // Every id in use: no id, and the search ends.
  EXPECT_EQ(ids.Allocate(), 0);
  ids.Free(100);
  EXPECT_EQ(ids.Allocate(), 100);
}

TEST_F(MenuModel, RunTimePopupsTakeAndFreeIds) {
  ASSERT_EQ(menu_start_for(window_), 1);
  MenuIdAllocator* ids = menu_id_allocator();
  ASSERT_TRUE(ids);
  AuthoringPopupMenu* first = menu_new_popup(0, "one");
  ASSERT_TRUE(first);
  const uint16_t id = first->id();
  EXPECT_TRUE(ids->InUse(id));
  delete static_cast<MenuItem*>(first);
  EXPECT_FALSE(ids->InUse(id));
  while (ids->Allocate()) {
  }
  // All 235 in use: the pop-up is not made.
  EXPECT_EQ(menu_new_popup(0, "full"), nullptr);
}

TEST_F(MenuModel, CheckBitmapCacheKeepsFiveThatFit) {
  HBITMAP first = menu_check_bitmap(9201);
  ASSERT_TRUE(first);
  EXPECT_EQ(menu_check_bitmap(9201), first);
  EXPECT_EQ(menu_check_bitmap_count(), 1);
  // Wider than the check mark: deleted, null, and no entry used.
  EXPECT_FALSE(menu_check_bitmap(9207));
  EXPECT_EQ(menu_check_bitmap_count(), 1);
  for (int id = 9202; id <= 9205; ++id) EXPECT_TRUE(menu_check_bitmap(id)) << id;
  EXPECT_EQ(menu_check_bitmap_count(), 5);
  // The sixth does not fit in the cache; a cached one is still given.
  EXPECT_FALSE(menu_check_bitmap(9206));
  EXPECT_EQ(menu_check_bitmap(9203), menu_check_bitmap(9203));
  menu_free_check_bitmaps();
  EXPECT_EQ(menu_check_bitmap_count(), 0);
  EXPECT_TRUE(menu_check_bitmap(9206));
}

TEST_F(MenuModel, SystemMenuItemShiftsBarPositions) {
  ASSERT_EQ(menu_start_for(window_), 1);
  ASSERT_EQ(sysmenu_start_for(window_), 1);
  HMENU copy = sysmenu_popup();
  ASSERT_TRUE(copy);
  EXPECT_EQ(GetMenuItemCount(copy), GetMenuItemCount(GetSystemMenu(window_, FALSE)));
  EXPECT_EQ(sysmenu_bitmap_width(), 0);

  sysmenu_show(1);
  ASSERT_EQ(sysmenu_inserted(), 1);
  EXPECT_GT(sysmenu_bitmap_width(), 0);
  EXPECT_EQ(GetMenuItemCount(bar()), 11);
  EXPECT_EQ(GetSubMenu(bar(), 0), copy);
  EXPECT_TRUE(GetMenuState(bar(), 0, MF_BYPOSITION) & MF_BITMAP);
  AuthoringPopupMenu* edit = menu_find_menu(2);
  EXPECT_EQ(menu_current_bar()->IndexOf(edit), 3);
  edit->SetEnabled(false);
  EXPECT_TRUE(GetMenuState(bar(), 2, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(bar(), 1, MF_BYPOSITION) & MF_GRAYED);
  edit->SetText("&Edit2");
  EXPECT_EQ(menu_text(bar(), 2), "&Edit2");
  sysmenu_show(1);  // already in
  EXPECT_EQ(GetMenuItemCount(bar()), 11);

  sysmenu_show(0);
  EXPECT_EQ(sysmenu_inserted(), 0);
  EXPECT_EQ(sysmenu_bitmap_width(), 0);
  EXPECT_EQ(GetMenuItemCount(bar()), 10);
  edit->SetEnabled(true);
  EXPECT_FALSE(GetMenuState(bar(), 1, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(IsMenu(copy));
}

TEST_F(MenuModel, SystemMenuStatesFollowTheWindow) {
  ASSERT_EQ(sysmenu_start_for(window_), 1);
  HMENU copy = sysmenu_popup();
  auto on = [&](UINT command) { return !(GetMenuState(copy, command, MF_BYCOMMAND) & MF_GRAYED); };
  struct Row {
    int show;
    bool restore, move, size, minimize, maximize;
  };
  for (Row r :
       {Row{SW_SHOWNORMAL, false, true, true, true, true}, Row{SW_MAXIMIZE, true, false, false, true, false},
        Row{SW_MINIMIZE, true, true, false, false, true}}) {
    SCOPED_TRACE(r.show);
    ShowWindow(window_, r.show);
    sysmenu_update_states(copy);
    EXPECT_EQ(on(SC_RESTORE), r.restore);
    EXPECT_EQ(on(SC_MOVE), r.move);
    EXPECT_EQ(on(SC_SIZE), r.size);
    EXPECT_EQ(on(SC_MINIMIZE), r.minimize);
    EXPECT_EQ(on(SC_MAXIMIZE), r.maximize);
    EXPECT_TRUE(on(SC_CLOSE));
  }
}

TEST_F(MenuModel, WindowLayerShowsTheItemWhileTheCaptionIsCovered) {
  // The main window tells the window layer when it moves or is sized.
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_SIZE) wnd_main_on_size(w, wp, lp);
    if (msg == WM_MOVE) wnd_main_on_move(w);
    return DefWindowProcA(w, msg, wp, lp);
  };
  wc.lpszClassName = "MenuModelLayered";
  RegisterClassA(&wc);
  DestroyWindow(window_);
  window_ = CreateWindowExA(0, "MenuModelLayered", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                            HWND(), LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1)), HINSTANCE(), nullptr);
  wnd_set_main_window(window_);
  ASSERT_EQ(menu_start_for(window_), 1);
  ASSERT_EQ(sysmenu_start_for(window_), 1);
  ShowWindow(window_, SW_MAXIMIZE);
  wnd_set_caption_mode(2);
  EXPECT_EQ(sysmenu_inserted(), 1);
  EXPECT_EQ(GetSubMenu(bar(), 0), sysmenu_popup());
  // The bar's own menus are still found by their positions.
  EXPECT_EQ(menu_find_menu(1)->GetHandle(), GetSubMenu(bar(), 1));
  wnd_set_caption_mode(0);
  EXPECT_EQ(sysmenu_inserted(), 0);
  EXPECT_EQ(GetMenuItemCount(bar()), 10);
  wndpt_reset_for_test();
  wnd_set_main_window(HWND());
}

}  // namespace
