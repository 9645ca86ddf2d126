// The Transition Options dialog over a real piece, driven through its
// controls: the built-in list of each kind of icon, values kept per
// transition while switching, Reset, the area, OK, Cancel and the double
// click storing (or not) what the author chose, and the fields clamped at
// opening; the category names and duration texts it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "dialog_piece_test.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgtrans.h"
#include "display/fx.h"
#include "display/fxplugin.h"
#include "display/fxset.h"
#include "expr/expr_piece_util.h"
#include "fileops/open.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/pending_vok.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "win/controls.h"
#include "win/user_testing.h"

namespace {

using namespace win;

constexpr uint32_t kDisplayNumber = 0x04020001, kDisplayAffects = 0x02060308;

struct DlgTrans : dialog_test::DialogPieceTest {
  IconId shown = 0;

  void SetUp() override {
    dialog_test::DialogPieceTest::SetUp();
    if (HasFatalFailure()) return;
    SetActiveWindow(main);
    cur_piece_set_file(1);
    shown = add(ND_DISPLAY, "Intro");
  }
  void TearDown() override {
    while (HWND w = wl_first_window_of_kind(DLGTRANS_DIALOG)) dlg_close_modeless(w, IDCANCEL, 0);
    DialogPieceTest::TearDown();
  }
  IconId add(int16_t type, const char* title) {
    const IconId id = nd_create_icon(1, type, title, 0);
    nd_link_at(id, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    return id;
  }
  static HWND open(IconId icon) {
    return dlg_open_modeless(DLGTRANS_DIALOG, static_cast<int32_t>(icon), nullptr, 0);
  }
  static std::string text(HWND w, int item) {
    char t[256] = {};
    GetDlgItemTextA(w, item, t, sizeof t);
    return t;
  }
  static void type(HWND w, int item, const char* t) {
    SetDlgItemTextA(w, item, t);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), EN_CHANGE),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  static void choose(HWND w, int item, int32_t value, WORD code = LBN_SELCHANGE) {
    ASSERT_TRUE(dlg_select_list_data(w, item, value)) << value;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item), code),
                 static_cast<LPARAM>(GetDlgItem(w, item).v));
  }
  static void click(HWND w, int item) { SendMessageA(GetDlgItem(w, item), BM_CLICK, 0, 0); }
  static std::vector<std::string> entries(HWND w, int item) {
    std::vector<std::string> out;
    for (int p = 1; p <= dlg_list_count(w, item); ++p) {
      char t[128] = {};
      dlg_get_list_text(w, item, p, t, sizeof t);
      out.emplace_back(t);
    }
    return out;
  }
  static int32_t selected(HWND w, int item) { return dlg_selected_list_data(w, item); }
  // The stored expression of a field, as text.
  static std::string stored(IconId icon, int16_t tag) {
    HWND w = open(icon);
    const std::string t = text(w, tag == 1047 ? DTI_DURATION : DTI_SMOOTHNESS);
    dlg_close_modeless(w, IDCANCEL, 0);
    return t;
  }
  static std::string defaults_duration(int number) {
    int32_t chunk = 0, ms = 0;
    fx_default_settings(number, &chunk, &ms);
    return dlgtrans_seconds_text(ms);
  }
};

TEST_F(DlgTrans, OpensOnTheIconsTransitionInItsContextsList) {
  HWND w = open(shown);
  ASSERT_TRUE(w);
  char caption[64] = {};
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Transition");
  EXPECT_EQ(entries(w, DTI_CATEGORIES), (std::vector<std::string>{"All", "[internal]"}));
  EXPECT_EQ(selected(w, DTI_CATEGORIES), DLGTRANS_INTERNAL);
  // The display list, sorted by the list; the icon has none yet.
  const std::vector<std::string> names = entries(w, DTI_TRANSITIONS);
  EXPECT_EQ(names.size(), 17u);
  // Sorted without regard to case ("Build to Left" before "Build Up").
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  }));
  EXPECT_EQ(selected(w, DTI_TRANSITIONS), 0);
  EXPECT_EQ(text(w, DTI_STATUS), "Morxs file:  [internal]");
  EXPECT_TRUE(dlg_item_enabled(w, IDOK));
  // Not offered yet: a plug-in's options and about boxes, Apply.
  EXPECT_FALSE(dlg_item_enabled(w, DTI_OPTIONS));
  dlg_close_modeless(w, IDCANCEL, 0);

  // An erase icon gets the erase list; a framework the page list; the
  // file's first icon the Return Transition with its area fixed.
  struct Case {
    int16_t type;
    const char* caption;
    const char* has;
  };
  for (const Case& c : {Case{ND_ERASE, "Erase Transition", "Remove Up"},
                        Case{ND_FRAMEWORK, "Page Transition", "Smooth Change"}}) {
    w = open(add(c.type, "x"));
    ASSERT_TRUE(w);
    GetWindowTextA(w, caption, sizeof caption);
    EXPECT_STREQ(caption, c.caption);
    const std::vector<std::string> list = entries(w, DTI_TRANSITIONS);
    EXPECT_NE(std::find(list.begin(), list.end(), c.has), list.end()) << c.caption;
    dlg_close_modeless(w, IDCANCEL, 0);
  }
  w = open(root);
  ASSERT_TRUE(w);
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(caption, "Return Transition");
  choose(w, DTI_TRANSITIONS, 18);
  EXPECT_TRUE(dlg_button_checked(w, DTI_ENTIRE));
  EXPECT_FALSE(dlg_item_enabled(w, DTI_ENTIRE));
  EXPECT_FALSE(dlg_item_enabled(w, DTI_CHANGING));
}

TEST_F(DlgTrans, ValuesAreKeptPerTransitionAndOkStoresTheChosenOne) {
  HWND w = open(shown);
  ASSERT_TRUE(w);
  choose(w, DTI_TRANSITIONS, 18);  // Fade In: its defaults
  EXPECT_EQ(text(w, DTI_DURATION), defaults_duration(18));
  type(w, DTI_DURATION, "2.5");
  click(w, DTI_CHANGING);
  choose(w, DTI_TRANSITIONS, 19);  // Mosaic, then back
  EXPECT_EQ(text(w, DTI_DURATION), defaults_duration(19));
  choose(w, DTI_TRANSITIONS, 18);
  EXPECT_EQ(text(w, DTI_DURATION), "2.5");
  EXPECT_TRUE(dlg_button_checked(w, DTI_CHANGING));
  EXPECT_FALSE(dlg_button_checked(w, DTI_ENTIRE));
  // Reset puts the defaults back; the author types again.
  click(w, DTI_RESET);
  EXPECT_EQ(text(w, DTI_DURATION), defaults_duration(18));
  type(w, DTI_DURATION, "2.5");
  click(w, DTI_CHANGING);
  click(w, IDOK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(nd_get_attr(shown, kDisplayNumber), 18);
  EXPECT_EQ(nd_get_attr(shown, kDisplayAffects), 0) << "changing area only";
  EXPECT_EQ(stored(shown, 1047), "2.5");
  EXPECT_TRUE(nd_file_is_changed(1));
  // Opened again: on Fade In with what was stored.
  w = open(shown);
  EXPECT_EQ(selected(w, DTI_TRANSITIONS), 18);
  EXPECT_TRUE(dlg_button_checked(w, DTI_CHANGING));
  // Cancel leaves the icon as it was.
  choose(w, DTI_TRANSITIONS, 12);
  click(w, DTI_ENTIRE);
  dlg_close_modeless(w, IDCANCEL, 1);
  EXPECT_EQ(nd_get_attr(shown, kDisplayNumber), 18);
  EXPECT_EQ(nd_get_attr(shown, kDisplayAffects), 0);
}

TEST_F(DlgTrans, ADoubleClickStoresTheTransitionButNotTheFields) {
  HWND w = open(shown);
  choose(w, DTI_TRANSITIONS, 18);
  type(w, DTI_DURATION, "3");
  click(w, IDOK);
  w = open(shown);
  ASSERT_TRUE(w);
  type(w, DTI_DURATION, "9");
  choose(w, DTI_TRANSITIONS, 12, LBN_DBLCLK);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(nd_get_attr(shown, kDisplayNumber), 12);
  EXPECT_EQ(stored(shown, 1047), "3");
}

TEST_F(DlgTrans, FieldsOutOfRangeAreClampedAtOpening) {
  struct Case {
    const char* duration;
    const char* smoothness;
    const char* duration_shown;
    const char* smoothness_shown;
  };
  ASSERT_GT(declare("Score"), 0);
  for (const Case& c : {Case{"45", "200", "30", "128"}, Case{"25 / 2", "-4", "25 / 2", "0"},
                        Case{"Score", "7", "Score", "7"}}) {
    SCOPED_TRACE(c.duration);
    HWND w = open(shown);
    choose(w, DTI_TRANSITIONS, 19);
    type(w, DTI_DURATION, c.duration);
    type(w, DTI_SMOOTHNESS, c.smoothness);
    click(w, IDOK);
    ASSERT_FALSE(IsWindow(w));
    w = open(shown);
    EXPECT_EQ(text(w, DTI_DURATION), c.duration_shown);
    EXPECT_EQ(text(w, DTI_SMOOTHNESS), c.smoothness_shown);
    dlg_close_modeless(w, IDCANCEL, 0);
  }
}

// Transition components as the registry lists them (nothing is created).
void register_plugin(int32_t number, const char* symbol, const char* name, const char* category,
                     int32_t caps) {
  const std::vector<VokRegValue> v = {{"actorType", VOK_VALUE_INTEGER, 2, nullptr},
                                      {"symbolString", VOK_VALUE_STRING, 0, symbol},
                                      {"displayNameString", VOK_VALUE_STRING, 0, name},
                                      {"displayCategoryString", VOK_VALUE_STRING, 0, category},
                                      {"transitionCaps", VOK_VALUE_FLAGS, caps, nullptr},
                                      {"transitionDefaultArea", VOK_VALUE_INTEGER, 1, nullptr},
                                      {"transitionDefaultChunkSize", VOK_VALUE_INTEGER, 40, nullptr},
                                      {"transitionDefaultDuration", VOK_VALUE_INTEGER, 1200, nullptr}};
  const std::string file = std::string("C:\\MORXS\\") + symbol + ".X32";
  VokRegistrationSpec spec{
      number,  1,      IID_IVokAsset, number * 10, file.c_str(), v.data(), static_cast<int>(v.size()),
      nullptr, nullptr};
  vok_registry_add(spec);
}

std::vector<std::string> g_missing;

TEST_F(DlgTrans, PlugInsAreListedByCategoryAndStoredByTheirSymbol) {
  vok_registry_clear();
  register_plugin(5, "SoftWipe", "Soft Wipe", "wipe", 7);
  register_plugin(6, "Glitter", "Glitter", "Sparkle", 2);
  register_plugin(7, "Shimmer", "Shimmer", "sparkle", 2);
  fx_hooks().show_missing = [](const char* name) { g_missing.emplace_back(name); };
  g_missing.clear();
  fx_service_init(fx_service());
  ASSERT_EQ(fx_service_start(fx_service()), 0);
  ASSERT_EQ(fx_plugin_count(), 3);
  const int soft = fx_find_plugin("SoftWipe");
  ASSERT_GT(soft, 0);
  HWND w = open(shown);
  ASSERT_TRUE(w);
  // The known word in any case under its own name; two unknown ones that
  // differ in case once.
  EXPECT_EQ(entries(w, DTI_CATEGORIES), (std::vector<std::string>{"All", "[internal]", "Sparkle", "Wipe"}));
  choose(w, DTI_CATEGORIES, (6 << 16) | 3);
  EXPECT_EQ(entries(w, DTI_TRANSITIONS), std::vector<std::string>{"Soft Wipe"});
  // Its defaults from the registry: 1.2 seconds, smoothness 40, the
  // changing area; the status line names its file.
  EXPECT_EQ(selected(w, DTI_TRANSITIONS), DLGTRANS_PLUGIN + soft);
  EXPECT_EQ(text(w, DTI_DURATION), "1.2");
  EXPECT_EQ(text(w, DTI_SMOOTHNESS), "40");
  EXPECT_TRUE(dlg_button_checked(w, DTI_CHANGING));
  EXPECT_EQ(text(w, DTI_STATUS), "Morxs file:  SoftWipe.X32");
  click(w, IDOK);
  EXPECT_EQ(nd_get_attr(shown, kDisplayNumber), DLGTRANS_PLUGIN);
  char symbol[33] = {}, name[65] = {};
  nd_get_str(shown, 64, symbol, sizeof symbol);
  nd_get_str(shown, 63, name, sizeof name);
  EXPECT_STREQ(symbol, "SoftWipe");
  EXPECT_STREQ(name, "Soft Wipe");
  // Opened again: on its category and transition.
  w = open(shown);
  EXPECT_EQ(selected(w, DTI_CATEGORIES), (6 << 16) | 3);
  EXPECT_EQ(selected(w, DTI_TRANSITIONS), DLGTRANS_PLUGIN + soft);
  dlg_close_modeless(w, IDCANCEL, 0);
  // A component that is gone: reported by name, the built-in list shown.
  nd_put_str(shown, 64, "Gone");
  nd_put_str(shown, 63, "Gone Away");
  w = open(shown);
  EXPECT_EQ(g_missing, std::vector<std::string>{"Gone Away"});
  EXPECT_EQ(selected(w, DTI_CATEGORIES), DLGTRANS_INTERNAL);
  dlg_close_modeless(w, IDCANCEL, 0);
  fx_service_stop(fx_service());
  vok_registry_clear();
  fx_hooks() = FxHooks{};
}

TEST(DlgTransTexts, CategoryNamesAndDurations) {
  int code = 0;
  EXPECT_EQ(dlgtrans_category_name("wipe", &code), "Wipe");
  EXPECT_EQ(code, 6);
  EXPECT_EQ(dlgtrans_category_name("COVER", &code), "Cover");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dlgtrans_category_name("Sparkles", &code), "Sparkles");
  EXPECT_EQ(code, 65535);
  struct Case {
    int32_t ms;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{500, "0.5"}, Case{1250, "1.25"}, Case{1000, "1"},
                        Case{40000, "30"}, Case{-5, "0"}, Case{1234, "1.23"}})
    EXPECT_EQ(dlgtrans_seconds_text(c.ms), c.text) << c.ms;
  // The context of each kind of icon.
  EXPECT_EQ(dlgtrans_context(0, false, true).caption, 3);
}

}  // namespace
