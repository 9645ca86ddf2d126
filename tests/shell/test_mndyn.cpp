// Menus filled at run time over the real menu model and settings file, with
// the font list, the sizes and the screen height injected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/ini_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "host/vokstart.h"
#include "host/voktool.h"
#include "host/xasstreg.h"
#include "host/xtoolreg.h"
#include "shell/cmddisp.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/mndyn.h"
#include "test_folder.h"
#include "win/kernel_testing.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

std::vector<std::string> g_faces;
std::vector<int> g_sizes;
int g_screen = 600;
int g_item = 20;

std::string setting(const char* section, const char* key) {
  char value[400] = {};
  ini_read_string(value, sizeof value, section, key, "");
  return value;
}

// The items of a pop-up as "id:text" (separators "-"), with a "|" before
// an item that starts a column and a "*" after a checked one.
std::string items(Submenu* popup) {
  std::string out;
  if (!popup) return "none";
  for (MenuItem* item : popup->items()) {
    if (!out.empty()) out += ' ';
    if (item->column_break()) out += '|';
    if (item->IsSeparator()) {
      out += '-';
      continue;
    }
    out += std::to_string(item->id()) + ':' + (item->GetText() ? item->GetText() : "");
    if (item->IsChecked()) out += '*';
  }
  return out;
}

class MenuDyn : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    dir_ = fs::temp_directory_path() /
           ("q5mndyn-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            test_folder_suffix());
    fs::create_directories(dir_);
    test::set_windows_folder(dir_.string().c_str());
    ini_open();
    g_faces = {"Arial", "Tahoma", "Verdana"};
    g_sizes.clear();
    g_screen = 600;
    g_item = 20;
    menu_dyn_reset();
    MenuDynHooks& h = menu_dyn_hooks();
    h.list_faces = [](std::vector<std::string>* out) {
      *out = g_faces;
      return true;
    };
    h.list_sizes = [](const char*) { return g_sizes; };
    h.screen_height = [] { return g_screen; };
    h.item_height = [] { return g_item; };
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MenuDynMain";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "MenuDynMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, HWND(),
                              LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1)), HINSTANCE(), nullptr);
  }
  void TearDown() override {
    menu_stop();
    menu_dyn_reset();
    ini_close();
    test::set_windows_folder(nullptr);
    test::reset_user();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Stopping the menu system destroys the window's menu; each start gets
  // a fresh copy of the authoring bar.
  void start() {
    if (!GetMenu(window_)) SetMenu(window_, LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1)));
    ASSERT_EQ(menu_start_for(window_), 1);
  }
  static Submenu* fonts() { return menu_find_submenu(6, 1); }
  static Submenu* sizes() { return menu_find_submenu(6, 2); }
  static Submenu* open_menu() { return menu_find_submenu(1, 2); }
  // The font menu in recent mode with room for three fonts.
  void start_recent_of_three() {
    g_faces.clear();
    for (char c = 'A'; c <= 'J'; ++c) g_faces.push_back(std::string(1, c));
    g_screen = 7 * g_item;
    start();
    ASSERT_TRUE(menu_font_recent_mode());
    ASSERT_EQ(menu_recent_font_max(), 3);
  }
  fs::path dir_;
  HWND window_;
};

TEST(MenuIdRange, MapsIdsInsideTheRangeOnly) {
  EXPECT_EQ(menu_id_in_range(121, 121, 126, 1), 1);
  EXPECT_EQ(menu_id_in_range(126, 121, 126, 1), 6);
  EXPECT_EQ(menu_id_in_range(120, 121, 126, 1), 0);
  EXPECT_EQ(menu_id_in_range(127, 121, 126, 1), 0);
  EXPECT_EQ(menu_id_in_range(600, 584, 633, 0), 16);
}

TEST_F(MenuDyn, FontMenuModeFollowsTheScreenAndTheIdRange) {
  struct Case {
    int faces;
    int screen;
    int item;
    bool recent;
    int max;
  } cases[] = {
      {3, 600, 20, false, 0},       // fits: the full list
      {30, 600, 20, true, 26},      // as many fonts as rows: recent, rows - 4
      {250, 20000, 20, true, 199},  // fits the screen but not the ids 271-469
      {199, 20000, 20, false, 0},   // exactly the ids there are
      {10, 5, 20, true, 1},         // a screen shorter than one item
      {10, 600, 0, false, 0},       // no item height: one pixel an item
  };
  for (const Case& c : cases) {
    g_faces.clear();
    for (int i = 0; i < c.faces; ++i) g_faces.push_back("Face" + std::to_string(i));
    g_screen = c.screen;
    g_item = c.item;
    menu_dyn_reset();
    MenuDynHooks& h = menu_dyn_hooks();
    h.list_faces = [](std::vector<std::string>* out) {
      *out = g_faces;
      return true;
    };
    h.screen_height = [] { return g_screen; };
    h.item_height = [] { return g_item; };
    start();
    SCOPED_TRACE(c.faces);
    EXPECT_EQ(menu_font_recent_mode(), c.recent);
    Submenu* popup = fonts();
    ASSERT_TRUE(popup);
    if (c.recent) {
      EXPECT_EQ(menu_recent_font_max(), c.max);
      EXPECT_EQ(items(popup), "470:&Other ...");
    } else {
      ASSERT_EQ(popup->Count(), c.faces);
      EXPECT_EQ(popup->ItemAt(1)->id(), 271);
      EXPECT_EQ(popup->ItemAt(c.faces)->id(), 270 + c.faces);
      EXPECT_LE(popup->ItemAt(c.faces)->id(), 469);
    }
    // The platform menu holds the same items.
    EXPECT_EQ(GetMenuItemCount(static_cast<Submenu*>(popup)->GetHandle()), popup->Count());
    menu_stop();
  }
}

TEST_F(MenuDyn, FacesWithAtSignsOrLongNamesAreLeftOut) {
  g_faces = {"Arial", "@Arial", std::string(32, 'x'), "Tahoma"};
  start();
  EXPECT_EQ(items(fonts()), "271:Arial 272:Tahoma");
}

TEST_F(MenuDyn, RecentFontsReadBackWithGapsAndSaveOnStop) {
  ini_write_string("Preferences", "MenuFont1", "arial");
  ini_write_string("Preferences", "MenuFont2", "Gone Sans");  // no longer installed
  ini_write_string("Preferences", "MenuFont3", std::string(40, 'L').c_str());
  ini_write_string("Preferences", "MenuFont4", "Verdana");
  ini_write_string("Preferences", "MenuFont5", "");  // ends the list
  ini_write_string("Preferences", "MenuFont6", "Tahoma");
  g_faces = {"Arial", "Tahoma", "Verdana", "D", "E", "F", "G", "H", "I", "J"};
  g_screen = 10 * g_item;  // max 6
  start();
  EXPECT_EQ(items(fonts()), "271:arial 274:Verdana 470:&Other ...");
  // A new font takes the lowest free id and goes first.
  menu_font_used("Tahoma");
  EXPECT_EQ(items(fonts()), "272:Tahoma 271:arial 274:Verdana 470:&Other ...");
  menu_stop();
  EXPECT_EQ(setting("Preferences", "MenuFont1"), "Tahoma");
  EXPECT_EQ(setting("Preferences", "MenuFont2"), "arial");
  EXPECT_EQ(setting("Preferences", "MenuFont3"), "Verdana");
  EXPECT_EQ(setting("Preferences", "MenuFont4"), "");
  // And read back by the next start.
  start();
  EXPECT_EQ(items(fonts()), "271:Tahoma 272:arial 273:Verdana 470:&Other ...");
}

TEST_F(MenuDyn, FontUsedAtTheTopInTheListAndWithTheListFull) {
  start_recent_of_three();
  for (const char* f : {"A", "B", "C"}) menu_font_used(f);
  EXPECT_EQ(items(fonts()), "273:C 272:B 271:A 470:&Other ...");
  menu_font_used("C");  // already first
  EXPECT_EQ(items(fonts()), "273:C 272:B 271:A 470:&Other ...");
  menu_font_used("a");  // in the list, any letter case
  EXPECT_EQ(items(fonts()), "271:A 273:C 272:B 470:&Other ...");
  menu_font_used("D");  // full: the last one goes, its id is reused
  EXPECT_EQ(items(fonts()), "272:D 271:A 273:C 470:&Other ...");
  // Choosing a font item copies its text and makes it the most recent.
  char name[32] = "x";
  ASSERT_TRUE(menu_font_by_id(273, name, sizeof name));
  EXPECT_STREQ(name, "C");
  EXPECT_EQ(items(fonts()), "273:C 272:D 271:A 470:&Other ...");
  EXPECT_FALSE(menu_font_by_id(470, name, sizeof name));
  EXPECT_FALSE(menu_font_by_id(300, name, sizeof name));
  EXPECT_STREQ(name, "");
}

TEST_F(MenuDyn, FontUsedDoesNothingInFullMode) {
  start();
  menu_font_used("Courier");
  EXPECT_EQ(items(fonts()), "271:Arial 272:Tahoma 273:Verdana");
  char name[32];
  ASSERT_TRUE(menu_font_by_id(272, name, sizeof name));
  EXPECT_STREQ(name, "Tahoma");
  // No recent list was built: saving keeps the one in the settings.
  ini_write_string("Preferences", "MenuFont1", "Arial");
  menu_save_recent_fonts(fonts());
  EXPECT_EQ(setting("Preferences", "MenuFont1"), "Arial");
}

TEST_F(MenuDyn, FontChangeSwitchesModesAndKeepsTheRecentList) {
  start_recent_of_three();
  menu_font_used("B");
  menu_font_used("E");
  // Rebuilding while still too many fonts changes nothing.
  menu_build_fonts();
  EXPECT_EQ(items(fonts()), "272:E 271:B 470:&Other ...");
  // Fonts removed: the full list, the recent one saved first.
  g_faces = {"B", "E"};
  menu_build_fonts();
  EXPECT_EQ(items(fonts()), "271:B 272:E");
  EXPECT_EQ(setting("Preferences", "MenuFont1"), "E");
  EXPECT_EQ(setting("Preferences", "MenuFont2"), "B");
  EXPECT_EQ(setting("Preferences", "MenuFont3"), "");
  // Back to many: the saved list returns.
  for (char c = 'K'; c <= 'T'; ++c) g_faces.push_back(std::string(1, c));
  menu_build_fonts();
  EXPECT_EQ(items(fonts()), "271:E 272:B 470:&Other ...");
}

TEST_F(MenuDyn, FailedEnumerationLeavesTheMenu) {
  start();
  menu_dyn_hooks().list_faces = [](std::vector<std::string>*) { return false; };
  menu_build_fonts();
  EXPECT_EQ(items(fonts()), "271:Arial 272:Tahoma 273:Verdana");
}

TEST_F(MenuDyn, SizeMenuColumnsChecksAndTexts) {
  start();
  const std::vector<int> standard = {8, 9, 10, 12, 14, 18, 24, 36, 48, 60, 72};
  struct Case {
    int screen;
    int item;
    std::vector<int> breaks;  // indexes from 0 that start a column
  } cases[] = {
      {600, 20, {}},
      {240, 20, {}},                              // exactly n + 1 rows fit
      {100, 20, {4, 8}},                          // 5 rows: 3 columns of 4
      {10, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // shorter than an item
      {5, 0, {4, 8}},                             // no item height: one pixel an item
  };
  g_sizes = standard;
  for (const Case& c : cases) {
    g_screen = c.screen;
    g_item = c.item;
    menu_build_sizes(sizes(), "Arial", 12);
    std::vector<int> breaks;
    for (int i = 1; i <= sizes()->Count(); ++i)
      if (sizes()->ItemAt(i)->column_break()) breaks.push_back(i - 1);
    EXPECT_EQ(breaks, c.breaks) << c.screen << " " << c.item;
  }
  g_screen = 600;
  g_item = 20;
  menu_build_sizes(sizes(), "Arial", 12);
  EXPECT_EQ(items(sizes()),
            "490:8 491:9 492:10 493:12* 494:14 495:18 496:24 497:36 498:48 499:60 500:72 - 555:&Other ... - "
            "556:Size &Up\tCtrl+UpArrow 557:Size &Down\tCtrl+DnArrow");
  EXPECT_EQ(menu_size_by_id(497), 36);
  EXPECT_EQ(menu_size_by_id(501), 12);  // no such item
  // A size not listed checks "&Other ..."; an unknown size checks nothing.
  g_sizes = {7, 13};
  menu_build_sizes(sizes(), "Small Fonts", 11);
  EXPECT_EQ(items(sizes()),
            "490:7 491:13 - 555:&Other ...* - 556:Size &Up\tCtrl+UpArrow 557:Size &Down\tCtrl+DnArrow");
  EXPECT_EQ(menu_size_by_id(491), 13);
  menu_build_sizes(sizes(), "Small Fonts", 0);
  EXPECT_EQ(items(sizes()).find('*'), std::string::npos);
  // More sizes than ids: the list ends at 554.
  g_sizes.clear();
  for (int i = 1; i <= 80; ++i) g_sizes.push_back(i);
  menu_build_sizes(sizes(), "Many", 0);
  EXPECT_TRUE(sizes()->Find(554));
  EXPECT_FALSE(sizes()->Find(555)->IsSeparator());
  EXPECT_EQ(sizes()->Count(), 65 + 5);
}

TEST_F(MenuDyn, SizeMenuFollowsTheUpdatePassWithTheRealFontSizes) {
  menu_dyn_hooks().list_sizes = nullptr;  // the platform's sizes
  start();
  menu_run_update(2, menu_find_menu(6), 0);
  // No font is known: the standard sizes of the string table.
  EXPECT_EQ(menu_size_by_id(490), 8);
  EXPECT_EQ(menu_size_by_id(500), 72);
  EXPECT_TRUE(sizes()->Find(557));
}

TEST_F(MenuDyn, RecentFilesCollapseCaseDuplicatesAndSkipBadPaths) {
  ini_write_string("RecentFileList", "File1", "C:\\Work\\one.q5p");
  ini_write_string("RecentFileList", "File2", "c:\\work\\ONE.Q5P");
  ini_write_string("RecentFileList", "File3", "");
  ini_write_string("RecentFileList", "File4", ("C:\\" + std::string(260, 'p')).c_str());
  ini_write_string("RecentFileList", "File5", "C:\\Work\\two.q5p");
  start();
  menu_update_recent_files(nullptr);
  EXPECT_EQ(items(open_menu()),
            "103:&File...\tCtrl+O 104:&Library... - 121:&1 C:\\Work\\one.q5p 122:&2 C:\\Work\\two.q5p");
  MenuItem* separator = open_menu()->ItemAt(3);
  EXPECT_EQ(separator->id(), 105);
  EXPECT_TRUE(separator->IsSeparator());
  EXPECT_EQ(setting("RecentFileList", "File1"), "C:\\Work\\one.q5p");
  EXPECT_EQ(setting("RecentFileList", "File2"), "C:\\Work\\two.q5p");
  for (const char* key : {"File3", "File4", "File5", "File6"})
    EXPECT_EQ(setting("RecentFileList", key), "") << key;
  // Rebuilding again does not stack the items.
  menu_update_recent_files(nullptr);
  EXPECT_EQ(open_menu()->Count(), 5);
}

TEST_F(MenuDyn, RecentFilesKeepSixMostRecentFirst) {
  start();
  for (int i = 1; i <= 7; ++i) menu_update_recent_files(("C:\\p\\f" + std::to_string(i) + ".q5p").c_str());
  EXPECT_EQ(setting("RecentFileList", "File1"), "C:\\p\\f7.q5p");
  EXPECT_EQ(setting("RecentFileList", "File6"), "C:\\p\\f2.q5p");
  // A listed file opened again (other letter case) moves to the top.
  menu_update_recent_files("c:\\P\\F4.Q5P");
  EXPECT_EQ(setting("RecentFileList", "File1"), "c:\\P\\F4.Q5P");
  EXPECT_EQ(setting("RecentFileList", "File2"), "C:\\p\\f7.q5p");
  EXPECT_EQ(setting("RecentFileList", "File5"), "C:\\p\\f3.q5p");
  EXPECT_EQ(setting("RecentFileList", "File6"), "C:\\p\\f2.q5p");
  EXPECT_EQ(open_menu()->Count(), 2 + 1 + 6);
  char path[260];
  menu_recent_path(2, path, sizeof path);
  EXPECT_STREQ(path, "C:\\p\\f7.q5p");
  menu_recent_path(7, path, sizeof path);
  EXPECT_STREQ(path, "");
  // Long paths are shortened in the menu only.
  const std::string longer = "C:\\Projects\\Quarterly\\Training\\Modules\\Safety\\intro.q5p";
  menu_update_recent_files(longer.c_str());
  const char* shown = open_menu()->Find(121)->GetText();
  ASSERT_TRUE(shown);
  EXPECT_LE(std::string(shown).size(), 3u + 39u);
  EXPECT_NE(std::string(shown).find("intro.q5p"), std::string::npos);
  EXPECT_EQ(setting("RecentFileList", "File1"), longer);
}

TEST_F(MenuDyn, NoRecentFilesNoSeparator) {
  start();
  menu_update_recent_files(nullptr);
  EXPECT_EQ(items(open_menu()), "103:&File...\tCtrl+O 104:&Library...");
}

}  // namespace

namespace {

std::vector<MenuPluginEntry> g_assets;
std::vector<MenuPluginEntry> g_tools;

MenuPluginEntry plugin(const char* category, const char* name, int actor_type = 1) {
  MenuPluginEntry e;
  e.actor_type = actor_type;
  e.has_category = category != nullptr;
  e.category = category ? category : "";
  e.has_name = name != nullptr;
  e.name = name ? name : "";
  return e;
}

TEST_F(MenuDyn, PluginCategoriesFromTheRegistries) {
  g_assets = {plugin("ThreeD", "Model"),
              plugin("Widgets", "Slider"),
              plugin(nullptr, "Loose"),
              plugin("ThreeD", "Scene"),
              plugin("Media", "Other type", 2),
              plugin("", "Nameless cat"),
              plugin("Media", std::string(70, 'n').c_str())};
  g_tools = {plugin("ThreeD", "Exporter"), plugin(nullptr, "Checker")};
  menu_dyn_hooks().assets = [] { return &g_assets; };
  menu_dyn_hooks().tools = [] { return &g_tools; };
  start();
  menu_build_insert_assets();
  AuthoringPopupMenu* insert = menu_find_menu(4);
  // The three built-in items, the separator, then the categories in the
  // order first met; English names shown as the string table has them.
  ASSERT_EQ(insert->Count(), 3 + 1 + 4);
  EXPECT_TRUE(insert->ItemAt(4)->IsSeparator());
  auto category = [&](int i) { return insert->ItemAt(i)->GetSubmenu(); };
  EXPECT_STREQ(insert->ItemAt(5)->GetText(), "ThreeD");
  EXPECT_EQ(items(category(5)), "3000:Model 3003:Scene");
  EXPECT_STREQ(insert->ItemAt(6)->GetText(), "Widgets");
  EXPECT_EQ(items(category(6)), "3001:Slider");
  EXPECT_STREQ(insert->ItemAt(7)->GetText(), "Other");
  EXPECT_EQ(items(category(7)), "3002:Loose 3004:Nameless cat");
  EXPECT_STREQ(insert->ItemAt(8)->GetText(), "Media");
  EXPECT_EQ(items(category(8)), "3005:" + std::string(63, 'n'));
  // The ids are recorded in the entries; the other actor type gets none.
  EXPECT_EQ(g_assets[3].menu_id, 3003);
  EXPECT_EQ(g_assets[4].menu_id, 0);
  // Rebuilding replaces the categories, and frees their pop-up ids.
  const int ids = menu_id_allocator()->Count();
  g_assets = {plugin("Sound", "Beep")};
  menu_build_insert_assets();
  ASSERT_EQ(insert->Count(), 5);
  EXPECT_EQ(items(insert->ItemAt(5)->GetSubmenu()), "3000:Beep");
  EXPECT_EQ(menu_id_allocator()->Count(), ids - 3);
  // No item at all: the separator goes too.
  g_assets = {plugin("Sound", nullptr)};
  menu_build_insert_assets();
  EXPECT_EQ(insert->Count(), 3);
  EXPECT_EQ(GetMenuItemCount(insert->GetHandle()), 3);

  // Tools keep their category text as read.
  menu_build_morx_tools();
  AuthoringPopupMenu* morxs = menu_find_menu(8);
  ASSERT_EQ(morxs->Count(), 3 + 1 + 2);
  EXPECT_STREQ(morxs->ItemAt(5)->GetText(), "ThreeD");
  EXPECT_EQ(items(morxs->ItemAt(5)->GetSubmenu()), "4000:Exporter");
  EXPECT_STREQ(morxs->ItemAt(6)->GetText(), "Other");
  EXPECT_EQ(g_tools[1].menu_id, 4001);
}

TEST_F(MenuDyn, EntriesPastTheirCommandRangeGetNoItem) {
  // One more entry than each range holds: the last would otherwise take the
  // first command of the next range (an asset item running a tool).
  g_assets.assign(1001, plugin("Many", "Asset"));
  g_tools.assign(1001, plugin("Many", "Tool"));
  menu_dyn_hooks().assets = [] { return &g_assets; };
  menu_dyn_hooks().tools = [] { return &g_tools; };
  start();
  menu_build_insert_assets();
  menu_build_morx_tools();
  const struct {
    std::vector<MenuPluginEntry>* entries;
    int first, last, menu;
  } ranges[] = {{&g_assets, MENU_ASSET_FIRST, MENU_ASSET_LAST, 4},
                {&g_tools, MENU_TOOL_FIRST, MENU_TOOL_LAST, 8}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.first);
    EXPECT_EQ(r.entries->front().menu_id, r.first);
    EXPECT_EQ((*r.entries)[999].menu_id, r.last);
    EXPECT_EQ(r.entries->back().menu_id, 0);
    AuthoringPopupMenu* menu = menu_find_menu(r.menu);
    ASSERT_EQ(menu->Count(), 3 + 1 + 1);
    EXPECT_EQ(menu->ItemAt(5)->GetSubmenu()->Count(), 1000);
  }
}

}  // namespace

namespace {

// The installed faces through the platform: with the default screen of the
// test platform the faces fit, so the full list shows them by name.
TEST_F(MenuDyn, FontMenuListsTheInstalledFaces) {
  menu_dyn_reset();
  start();
  const std::string listed = items(fonts());
  EXPECT_NE(listed.find("Liberation Sans"), std::string::npos) << listed;
  EXPECT_NE(listed.find("DejaVu Sans"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(":@"), std::string::npos);
}

}  // namespace

namespace {

// The tool components the tool list holds fill Morxs by default, each in
// its category, and each learns its command, which the menu states ask.
TEST_F(MenuDyn, MorxsListsTheToolComponentsWithTheirCommands) {
  str_init_text("E");
  sd_shutdown();
  ASSERT_EQ(sd_init(), 0);
  VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
  RegKeyTable* keys = regkey_table_new();
  std::vector<RegDictionary*> made;
  const auto add = [&](const char* name, const char* category, int32_t always) {
    RegDictionary* d = reg_dict_new(a, keys, 4);
    reg_dict_put(d, REG_TEXT, name, 0, "displayNameString");
    if (category) reg_dict_put(d, REG_TEXT, category, 0, "displayCategoryString");
    if (always) reg_dict_put(d, REG_INT32, &always, 4, "alwaysEnabled");
    made.push_back(d);
    EXPECT_EQ(tool_list_add(d, nullptr, 0), VOK_OK);
  };
  add("Exporter", "ThreeD", 1);
  add("Checker", nullptr, 0);
  start();
  menu_build_morx_tools();
  ASSERT_EQ(tool_list_count(), 2);
  std::string command_of[2];
  for (int i = 1; i <= 2; ++i) {
    const ToolRecord* t = nullptr;
    ASSERT_TRUE(tool_list_get(i, &t));
    EXPECT_EQ(t->command, MENU_TOOL_FIRST + i - 1) << "in the list's order";
    char name[64], category[64];
    ASSERT_TRUE(tool_list_texts(i, name, sizeof name, category, sizeof category));
    command_of[std::string(name) == "Exporter" ? 0 : 1] = std::to_string(t->command);
  }
  AuthoringPopupMenu* morxs = menu_find_menu(8);
  ASSERT_EQ(morxs->Count(), 3 + 1 + 2);
  const std::string first = morxs->ItemAt(5)->GetText();
  const int three_d = first == "ThreeD" ? 5 : 6;
  EXPECT_STREQ(morxs->ItemAt(three_d)->GetText(), "ThreeD");
  EXPECT_EQ(items(morxs->ItemAt(three_d)->GetSubmenu()), command_of[0] + ":Exporter");
  EXPECT_STREQ(morxs->ItemAt(11 - three_d)->GetText(), "Other");
  EXPECT_EQ(items(morxs->ItemAt(11 - three_d)->GetSubmenu()), command_of[1] + ":Checker");
  // Always enabled without being made; the other cannot be made here.
  EXPECT_EQ(tool_item_enabled(std::stoi(command_of[0])), 1);
  EXPECT_EQ(tool_item_enabled(std::stoi(command_of[1])), 0);
  EXPECT_EQ(tool_item_enabled(MENU_TOOL_FIRST + 2), -1);
  tool_list_free();
  for (RegDictionary* d : made) reg_dict_release(d);
  regkey_table_free(keys);
  vok_allocator_release(a);
  sd_shutdown();
}

}  // namespace

namespace {

// A real tool component in the component folder, chosen from Morxs: the
// running host lists it, the menu's state pass asks the tool whether it is
// enabled, and dispatching the item's command makes and runs it.
TEST_F(MenuDyn, AToolComponentIsListedAskedAndRunFromMorxs) {
  str_init_text("E");
  sd_shutdown();
  ASSERT_EQ(sd_init(), 0);
  const fs::path morxs_dir = dir_ / "MORXS";
  const fs::path log = dir_ / "stamp.log";
  fs::create_directories(morxs_dir);
  fs::copy_file(Q5_STAMP_P32, morxs_dir / "stamp.p32");
  ASSERT_EQ(setenv("Q5_TOOL_LOG", log.c_str(), 1), 0);
  std::string folder = "C:" + morxs_dir.string() + "/";
  for (char& c : folder)
    if (c == '/') c = '\\';
  vok_set_component_folder(folder.c_str());
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  ASSERT_EQ(tool_list_start(), 0);
  ASSERT_EQ(tool_list_count(), 1);
  start();
  menu_build_morx_tools();
  AuthoringPopupMenu* morxs = menu_find_menu(8);
  Submenu* checks = nullptr;
  for (int i = 1; i <= morxs->Count(); ++i)
    if (Submenu* sub = morxs->ItemAt(i)->GetSubmenu();
        sub && std::string(morxs->ItemAt(i)->GetText()) == "Checks")
      checks = sub;
  ASSERT_NE(checks, nullptr) << "the tool's category";
  ASSERT_EQ(checks->items().size(), 1u);
  MenuItem* stamp = checks->items()[0];
  EXPECT_STREQ(stamp->GetText(), "Stamp");
  const int command = stamp->id();
  EXPECT_GE(command, MENU_TOOL_FIRST);
  EXPECT_LE(command, MENU_TOOL_LAST);

  stamp->SetEnabled(false);
  menu_update_morxs(morxs, menu_state_flags());
  EXPECT_TRUE(stamp->enabled()) << "the tool answers enabled before it ran";
  EXPECT_FALSE(fs::exists(log)) << "asking is not running";

  EXPECT_EQ(cmd_dispatch(command), 1);
  std::ifstream in(log);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "the tool ran";
  EXPECT_EQ(line, "invoked");
  EXPECT_FALSE(std::getline(in, line)) << "once";
  menu_update_morxs(morxs, menu_state_flags());
  EXPECT_FALSE(stamp->enabled()) << "the tool answers disabled once it ran";

  tool_list_free();
  vok_host_stop();
  vok_set_component_folder(nullptr);
  unsetenv("Q5_TOOL_LOG");
  sd_shutdown();
}

// A real asset component in the component folder: Insert lists it under
// its category, and the item's command is the one the registry's entry
// learns, so the command finds the component to insert.
TEST_F(MenuDyn, AnAssetComponentIsListedInInsertWithTheCommandItsEntryKeeps) {
  str_init_text("E");
  sd_shutdown();
  ASSERT_EQ(sd_init(), 0);
  const fs::path morxs_dir = dir_ / "MORXS";
  fs::create_directories(morxs_dir);
  fs::copy_file(Q5_BOXASSET_P32, morxs_dir / "boxasset.p32");
  std::string folder = "C:" + morxs_dir.string() + "/";
  for (char& c : folder)
    if (c == '/') c = '\\';
  vok_set_component_folder(folder.c_str());
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  ASSERT_EQ(xasstreg_scan(), 0);
  ASSERT_EQ(xasstreg_count(), 1);
  start();
  menu_build_insert_assets();
  AuthoringPopupMenu* insert = menu_find_menu(4);
  Submenu* shapes = nullptr;
  for (int i = 1; i <= insert->Count(); ++i)
    if (Submenu* sub = insert->ItemAt(i)->GetSubmenu();
        sub && std::string(insert->ItemAt(i)->GetText()) == "Shapes")
      shapes = sub;
  ASSERT_NE(shapes, nullptr) << "the component's category";
  ASSERT_EQ(shapes->items().size(), 1u);
  MenuItem* box = shapes->items()[0];
  EXPECT_STREQ(box->GetText(), "Fixture Box");
  EXPECT_GE(box->id(), MENU_ASSET_FIRST);
  EXPECT_LE(box->id(), MENU_ASSET_LAST);
  ASSERT_NE(xasstreg_find_command(box->id()), nullptr);
  EXPECT_EQ(xasstreg_find_command(box->id()), xasstreg_entry_at(1));

  xasstreg_free_all();
  vok_host_stop();
  vok_set_component_folder(nullptr);
  sd_shutdown();
}

}  // namespace
