// The running piece's menus: the menu model's items and shortcut names,
// menus made from menu interactions (the default File menu, greyed items,
// separators, shortcuts), choosing items by command and by key, leaving
// the interaction, and the saved list of menus restored from records.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "display_test_util.h"
#include "engine/exclick.h"
#include "engine/exkey.h"
#include "engine/exmenu.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/smenu.h"
#include "engine/smenu_w.h"
#include "frame/le.h"
#include "frame/main_w.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "input_test_util.h"
#include "shell/about.h"
#include "shell/tbar.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "win/dialogs.h"
#include "win/user_testing.h"

namespace {

using engine_test::InputTest;

TEST(MenuModelTest, ShortcutNamesFitTheTextAndSeparatorsAndGreyedItemsTakeNoKey) {
  struct Case {
    size_t length;
    bool named;
  } cases[] = {{0, true}, {54, true}, {55, false}, {59, false}, {80, false}};
  for (const Case& c : cases) {
    auto m = smenu_create(nullptr);
    const std::string text(c.length, 'x');
    ASSERT_EQ(smenu_append(m.get(), 7, 0, text.c_str(), 'S' | KEY_CTRL, nullptr), 1);
    const std::string shown = smenu_find(m.get(), 7, 0)->text;
    EXPECT_EQ(shown.find('\t') != std::string::npos, c.named) << c.length;
    EXPECT_LE(shown.size(), static_cast<size_t>(SMENU_TEXT_MAX)) << c.length;
    if (c.named) {
      // The name is cut to what the item holds.
      const std::string name = shown.substr(shown.find('\t') + 1);
      EXPECT_EQ(std::string("Ctrl+S").substr(0, name.size()), name) << c.length;
      EXPECT_EQ(shown.size(), std::min<size_t>(c.length + 7, SMENU_TEXT_MAX)) << c.length;
    } else {
      EXPECT_EQ(shown, text.substr(0, SMENU_TEXT_MAX)) << c.length;
    }
  }

  auto bar = smenu_create(nullptr);
  auto pull = smenu_create(nullptr);
  smenu_append(pull.get(), 11, SMENU_GREYED, "Greyed", 'A' | KEY_CTRL, nullptr);
  smenu_append(pull.get(), 12, 0, "-", 'A' | KEY_CTRL, nullptr);
  smenu_append(pull.get(), 13, 0, "Open", 'A' | KEY_CTRL, nullptr);
  EXPECT_EQ(smenu_append(bar.get(), 10, 0, "Menu", 0, std::move(pull)), 1);
  EXPECT_EQ(smenu_append(bar.get(), 10, 0, "Again", 0, nullptr), 0) << "one item a number";
  smenu_append(bar.get(), 20, 0, "Second", 0, nullptr);
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'A' | KEY_CTRL), 13) << "greyed items and separators are skipped";
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'a' | KEY_CTRL), 13) << "keys compare without case";
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'B' | KEY_CTRL), 0);
  EXPECT_STREQ(smenu_find(bar.get(), 12, 1)->text, "-") << "a separator shows no shortcut";
  EXPECT_TRUE(smenu_is_separator("(-")) << "a greyed separator";
  EXPECT_FALSE(smenu_is_separator("--"));

  // The bar is laid out again when a menu goes.
  const SmenuItem* second = smenu_find(bar.get(), 20, 0);
  const int32_t width = second->right - second->left;
  EXPECT_EQ(second->left, smenu_find(bar.get(), 10, 0)->right);
  smenu_remove(bar.get(), 10);
  EXPECT_EQ(smenu_position(bar.get(), 20), 0);
  EXPECT_EQ(smenu_find(bar.get(), 20, 0)->left, 0);
  EXPECT_EQ(bar->total_width, width);
  EXPECT_EQ(smenu_item_flags(bar.get(), 13), -1) << "its items went with it";
}

TEST(MenuModelTest, APullDownIsEditedAsACopyAndPutBack) {
  auto bar = smenu_create(nullptr);
  auto pull = smenu_create(nullptr);
  smenu_append(pull.get(), 11, 0, "Open", 'O' | KEY_CTRL, nullptr);
  smenu_append(pull.get(), 12, SMENU_GREYED, "Close", 0, nullptr);
  smenu_append(bar.get(), 10, 0, "Menu", 0, std::move(pull));
  smenu_append(bar.get(), 20, 0, "Plain", 0, nullptr);
  EXPECT_EQ(smenu_get_pulldown(bar.get(), 20), nullptr) << "no pull-down";
  EXPECT_EQ(smenu_get_pulldown(bar.get(), 99), nullptr) << "no item";

  auto copy = smenu_get_pulldown(bar.get(), 10);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->items.size(), 2u);
  EXPECT_STREQ(copy->items[0].text, smenu_find(bar.get(), 11, 1)->text);
  EXPECT_EQ(copy->items[1].flags, SMENU_GREYED);
  // Editing the copy leaves the bar as it was until it is put back.
  smenu_clear(copy.get());
  smenu_append(copy.get(), 13, 0, "Print", 'P' | KEY_CTRL, nullptr);
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'O' | KEY_CTRL), 11);
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'P' | KEY_CTRL), 0);
  EXPECT_EQ(smenu_set_pulldown(bar.get(), 99, smenu_get_pulldown(bar.get(), 10)), 0);
  ASSERT_EQ(smenu_set_pulldown(bar.get(), 10, std::move(copy)), 1);
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'O' | KEY_CTRL), 0);
  EXPECT_EQ(smenu_item_for_key(bar.get(), 'P' | KEY_CTRL), 13);
  EXPECT_EQ(smenu_item_flags(bar.get(), 12), -1);
}

struct MenusTest : InputTest {
  IconId quiz = 0, save = 0, print = 0, rule = 0, tab = 0, leave = 0, later = 0;
  void SetUp() override {
    InputTest::SetUp();
    declare("n");
    add(root(), ND_CALC, "init", "n := 0");
    quiz = add(root(), ND_INTERACTION, "Lesson\\-1 -- the first");
    save = response(quiz, ANS_MENU, "Save");
    set_keys(save, "s");
    add(save, ND_CALC, "note", "n := n + 1");
    print = response(quiz, ANS_MENU, "(Print");
    set_keys(print, "p");
    add(print, ND_CALC, "note", "n := n + 100");
    rule = response(quiz, ANS_MENU, "-");
    tab = response(quiz, ANS_MENU, "Next field");
    set_keys(tab, "Tab");
    leave = response(quiz, ANS_MENU, "Leave", 1);
    later = add(root(), ND_INTERACTION, "later");
    response(later, ANS_KEYPRESS, "z");
  }
  static int number(IconId icon) { return static_cast<int>(nd_id_number(icon)); }
  static std::vector<int> bar() {
    std::vector<int> out;
    ex_menu_for_each(
        [](int n, void* data) {
          static_cast<std::vector<int>*>(data)->push_back(n);
          return 1;
        },
        &out);
    return out;
  }
  static SmenuItem* item(IconId icon) { return smenu_find(ex_menu_model(), number(icon), 1); }
  void choose(IconId icon) {
    ex_menu_command(number(icon));
    settle();
  }
};

TEST_F(MenusTest, AMenuInteractionBecomesAPullDownBesideTheDefaultFileMenu) {
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  EXPECT_EQ(bar(), (std::vector<int>{EXMENU_FILE, number(quiz)}));
  EXPECT_STREQ(smenu_find(ex_menu_model(), number(quiz), 0)->text, "Lesson-1 ")
      << "escapes removed, cut at the comment";
  EXPECT_STREQ(item(save)->text, "Save\tCtrl+S");
  EXPECT_EQ(item(save)->shortcut, 'S' | KEY_CTRL);
  EXPECT_EQ(item(save)->flags & SMENU_GREYED, 0);
  EXPECT_EQ(item(print)->flags & SMENU_GREYED, SMENU_GREYED) << "a title in brackets is greyed";
  EXPECT_TRUE(smenu_is_separator(item(rule)->text));
  EXPECT_EQ(item(tab)->shortcut, 9u) << "Tab stays without Ctrl";
  EXPECT_EQ(smenu_find(ex_menu_model(), EXMENU_QUIT, 1)->shortcut, EXMENU_QUIT_KEY);

  choose(save);  // by mouse: the bar's command
  EXPECT_EQ(value("n"), "1");
  press('S' | KEY_CTRL);  // by its shortcut
  EXPECT_EQ(value("n"), "2");
  press('P' | KEY_CTRL);
  EXPECT_EQ(value("n"), "2") << "a greyed item takes no key";
  ex_menu_command(number(print) | 0x8000);
  ex_menu_command(number(later));  // not a menu response
  ex_menu_command(999);            // no icon
  settle();
  EXPECT_EQ(value("n"), "2");
  EXPECT_EQ(ex_current_icon(), quiz);

  choose(leave);
  ASSERT_EQ(ex_current_icon(), later);
  EXPECT_EQ(bar(), (std::vector<int>{EXMENU_FILE})) << "leaving the interaction removes its menu";
  EXPECT_EQ(ex_menu_key('S' | KEY_CTRL), 0);
}

TEST_F(MenusTest, AFileInteractionReplacesTheDefaultMenuAndItsQuit) {
  nd_set_title(quiz, "file");
  start();
  settle();
  EXPECT_EQ(bar(), (std::vector<int>{number(quiz)}));
  EXPECT_EQ(smenu_item_flags(ex_menu_model(), EXMENU_QUIT), -1);
}

TEST_F(MenusTest, CtrlQQuitsThroughTheDefaultMenu) {
  start();
  settle();
  trace.clear();
  EXPECT_EQ(ex_menu_key(EXMENU_QUIT_KEY), 1);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "quit 0"), trace.end());
}

// The About command opens the About box (closed here once it waits for
// the learner); while the piece is paused no command is carried out.
TEST_F(MenusTest, TheAboutCommandOpensTheAboutBox) {
  start();
  settle();
  about_show_log_clear();
  int closed = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (!about_window()) return false;
    win::EndDialog(about_window(), 0);
    ++closed;
    return true;
  });
  ex_menu_command(EXMENU_ABOUT);
  EXPECT_EQ(about_show_log(), std::vector<int>{0}) << "the About box, not the splash";
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(about_window());
  ex_set_running(0);
  ex_menu_command(EXMENU_ABOUT);
  EXPECT_EQ(about_show_log().size(), 1u);
  win::test::set_idle_hook(nullptr);
  about_show_log_clear();
}

TEST_F(MenusTest, TheSavedListRestoresMenusInOrderAndSkipsForeignNumbers) {
  start();
  settle();
  uint8_t state[EXMENU_STATE_LENGTH] = {};
  EngineMessage m;
  m.code = EM_SAVE;
  m.state = state;
  m.state_length = EXMENU_STATE_LENGTH;
  ASSERT_EQ(exmenu_manager(&m), 0);
  EXPECT_EQ(le_get16s(state), EXMENU_STATE_TAG);
  const uint16_t record = le_get16(state + 2);

  // A list put in another order, with numbers that name no interaction:
  // a response, an icon that does not exist and a number with bit 15.
  const uint16_t list[] = {
      6,           static_cast<uint16_t>(number(quiz)), static_cast<uint16_t>(number(save)), 4000, 0x8001,
      EXMENU_FILE, static_cast<uint16_t>(number(quiz))};
  uint8_t bytes[sizeof list];
  for (size_t k = 0; k < std::size(list); ++k) le_put16(bytes + 2 * k, list[k]);
  ASSERT_EQ(exrec_put_bytes(record, bytes, sizeof bytes), 0);
  m.code = EM_RESTORE;
  ASSERT_EQ(exmenu_manager(&m), 0);
  EXPECT_EQ(bar(), (std::vector<int>{number(quiz), EXMENU_FILE}));
  EXPECT_STREQ(item(save)->text, "Save\tCtrl+S");

  // A list whose count does not match its bytes restores no menus.
  le_put16(bytes, 9);
  ASSERT_EQ(exrec_put_bytes(record, bytes, sizeof bytes), 0);
  ASSERT_EQ(exmenu_manager(&m), 0);
  EXPECT_TRUE(bar().empty());

  le_put16(state, 11);
  EXPECT_EQ(exmenu_manager(&m), EX_ERR_STATE_LENGTH) << "a foreign state tag";
  le_put16(state, static_cast<uint16_t>(EXMENU_STATE_TAG));
  le_put16(state + 2, 0);
  EXPECT_EQ(exmenu_manager(&m), 8) << "no record";
}

TEST_F(MenusTest, DeletedIconsLeaveTheBarAndRenamedOnesFollow) {
  start();
  settle();
  nd_set_title(save, "Keep");
  EngineMessage m;
  m.code = EM_EDIT;
  m.notice_kind = EX_EDIT_TITLE_CHANGED;
  ASSERT_EQ(exmenu_manager(&m), 0);
  EXPECT_STREQ(item(save)->text, "Keep");
  const int rule_number = number(rule);
  ASSERT_NE(item(rule), nullptr);
  nd_unlink_icon(rule);
  nd_delete_icon(rule);
  m.notice_kind = EX_EDIT_ICONS_DELETED;
  ASSERT_EQ(exmenu_manager(&m), 0);
  EXPECT_EQ(smenu_item_flags(ex_menu_model(), rule_number), -1);
  EXPECT_NE(item(save), nullptr);
}

}  // namespace

// The bar window as a learner meets it: the titles drawn in the bar, a
// pull-down opened by a click and an item chosen with the keys, the next
// pull-down opened by moving onto its title, and every item greyed while
// the piece is paused.
struct MenuBarWindowTest : MenusTest {
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  // The system's version, read once for the program's life, decides how
  // the system item's picture is made.
  static void SetUpTestSuite() { ut_has_v4_shell(); }
  void SetUp() override {
    MenusTest::SetUp();
    nd_set_attr(root(), nd_attr_key(2, 0, 2, 0x04), 1);  // the piece shows its menu bar
    win::ShowWindow(stage, win::SW_SHOWNORMAL);
    start();
    settle();
    ex_menu_message(EM_WINDOW_SHOWN);
  }
  void TearDown() override {
    win::test::set_idle_hook({});
    smenu_set_paused_proc(nullptr);
    ex_menu_message(EM_WINDOW_DESTROYED);
    MenusTest::TearDown();
  }
  // Input given each time the menu loop waits, in turn.
  void script(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    win::test::set_idle_hook([this](win::WPARAM*) {
      if (next_ == steps_.size()) return false;
      steps_[next_++]();
      return true;
    });
  }
  win::POINT title_point(IconId icon) const { return title_point(number(icon)); }
  win::POINT title_point(int n) const {
    const SmenuItem* t = smenu_find(ex_menu_model(), n, 0);
    return win::test::client_to_screen_point(smenu_bar_window(), (t->left + t->right) / 2, 5);
  }
  void click(win::POINT p) {
    win::test::mouse_button(0, true, p.x, p.y);
    win::test::mouse_button(0, false, p.x, p.y);
    win::test::pump_messages();
    settle();
  }
  static void keys(std::initializer_list<win::UINT> vks) {
    for (win::UINT vk : vks) win::test::key_press(vk);
  }
};

TEST_F(MenuBarWindowTest, TitlesShowAndItemsAreChosenByMouseAndKeys) {
  const win::HWND bar = smenu_bar_window();
  ASSERT_TRUE(bar);
  char cls[64] = {};
  win::GetClassNameA(bar, cls, sizeof cls);
  EXPECT_STREQ(cls, SMENU_BAR_CLASS);
  EXPECT_EQ(win::GetParent(bar), stage);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win::test::window_pixels(bar, &px, &w, &h));
  EXPECT_EQ(h, smenu_bar_height() - 1);
  // Text pixels inside each title, none past the last.
  const win::COLORREF c = win::GetSysColor(win::COLOR_MENU);  // 0x00BBGGRR
  const uint32_t menu_rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  const auto inked = [&](int32_t from, int32_t to) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = from; x < to && x < w; ++x) n += px[static_cast<size_t>(y) * w + x] != menu_rgb ? 1 : 0;
    return n;
  };
  const SmenuItem* lesson = smenu_find(ex_menu_model(), number(quiz), 0);
  EXPECT_GT(inked(smenu_find(ex_menu_model(), EXMENU_FILE, 0)->left, lesson->left), 10);
  EXPECT_GT(inked(lesson->left, lesson->right), 10);
  EXPECT_EQ(inked(lesson->right + 2, lesson->right + 200), 0);

  // Down to the first item, Save, and Enter.
  script({[] { keys({win::VK_DOWN}); }, [] { keys({win::VK_RETURN}); }});
  click(title_point(quiz));
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(smenu_open_item(), 0);
}

TEST_F(MenuBarWindowTest, MovingOntoAnotherTitleSwitchesPullDowns) {
  // Opened on File (whose first item would quit), the mouse moves onto the
  // lesson's title: its pull-down opens without a click.
  std::vector<int> opened;
  script({[&] {
            opened.push_back(smenu_open_item());
            const win::POINT p = title_point(quiz);
            win::test::mouse_move(p.x, p.y);
          },
          [&] {
            opened.push_back(smenu_open_item());
            keys({win::VK_DOWN});
          },
          [] { keys({win::VK_RETURN}); }});
  click(title_point(EXMENU_FILE));
  EXPECT_EQ(opened, (std::vector<int>{EXMENU_FILE, number(quiz)}));
  EXPECT_EQ(value("n"), "1");
  EXPECT_EQ(ex_current_icon(), quiz) << "Quit was not chosen";
}

TEST_F(MenuBarWindowTest, AClickHandlerTakesTheClickBeforeAnyPullDown) {
  static std::vector<int> asked;
  asked.clear();
  static int take = 1;
  take = 1;
  smenu_set_click_handler(
      [](int n, void*) {
        asked.push_back(n);
        return take;
      },
      nullptr);
  script({[] { keys({win::VK_DOWN}); }, [] { keys({win::VK_RETURN}); }});
  click(title_point(quiz));
  EXPECT_EQ(next_, 0u) << "no pull-down opened";
  take = 0;
  // Declined (and far enough from the first click not to make a double
  // click): the pull-down opens, Save is chosen.
  const SmenuItem* t = smenu_find(ex_menu_model(), number(quiz), 0);
  click(win::test::client_to_screen_point(smenu_bar_window(), t->right - 2, 12));
  smenu_set_click_handler(nullptr, nullptr);
  EXPECT_EQ(asked, (std::vector<int>{number(quiz), number(quiz)}));
  EXPECT_EQ(value("n"), "1");
}

// A window that records the window commands it is sent.
std::vector<win::WPARAM> g_commands;
win::WNDPROC g_stage_proc = nullptr;
win::LRESULT recording_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_SYSCOMMAND) {
    g_commands.push_back(wp);
    return 0;
  }
  return win::CallWindowProcA(g_stage_proc, w, msg, wp, lp);
}

TEST_F(MenuBarWindowTest, TheSystemItemShowsItsPictureAndADoubleClickOnItClosesTheWindow) {
  smenu_add_system_item(ex_menu_model());
  smenu_redraw(ex_menu_model());
  const SmenuItem* sys = smenu_find(ex_menu_model(), SMENU_SYSTEM_ITEM, 0);
  ASSERT_TRUE(sys);
  const win::HBITMAP picture = smenu_system_bitmap();
  ASSERT_TRUE(picture) << "made from the system's close picture";
  win::BITMAP info{};
  ASSERT_TRUE(win::GetObjectA(picture, sizeof info, &info));
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(sys->right - sys->left, 16);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(win::test::window_pixels(smenu_bar_window(), &px, &w, &h));
  // The bar shows the picture itself, centred in its height.
  win::HDC screen = win::GetDC(win::HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HGDIOBJ old = win::SelectObject(dc, picture);
  const int top = (h - info.bmHeight) / 2;
  int same = 0, ink = 0;
  for (int y = 0; y < info.bmHeight; ++y)
    for (int x = 0; x < info.bmWidth; ++x) {
      const win::COLORREF c = win::GetPixel(dc, x, y);
      const uint32_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
      if (top + y < 0 || top + y >= h) continue;
      same += px[static_cast<size_t>(top + y) * w + sys->left + x] == rgb ? 1 : 0;
      ink += rgb != px[static_cast<size_t>(top + y) * w + 0] ? 1 : 0;
    }
  win::SelectObject(dc, old);
  win::DeleteDC(dc);
  win::ReleaseDC(win::HWND{}, screen);
  EXPECT_EQ(same, info.bmWidth * std::min(info.bmHeight, h)) << "every pixel of the picture";
  EXPECT_GT(ink, 0) << "the picture is not blank";

  g_commands.clear();
  g_stage_proc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtrA(stage, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&recording_proc)));
  const int mid = (sys->left + sys->right) / 2;
  const SmenuItem* file = smenu_find(ex_menu_model(), EXMENU_FILE, 0);
  const int elsewhere = (file->left + file->right) / 2;
  // Double clicks, as the bar takes them from the queue or while a
  // pull-down is open: only the system item's closes the window.
  for (const win::UINT msg : {win::UINT{win::WM_LBUTTONDBLCLK}, SMENU_DOUBLE_CLICK}) {
    win::SendMessageA(smenu_bar_window(), msg, 0, win::MAKELPARAM(elsewhere, 5));
    win::SendMessageA(smenu_bar_window(), msg, 0, win::MAKELPARAM(mid, 5));
  }
  win::test::pump_messages();
  win::SetWindowLongPtrA(stage, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(g_stage_proc));
  EXPECT_EQ(g_commands, (std::vector<win::WPARAM>{0xF060, 0xF060}));
}

// The stage below a bar that does not overlay it, the window growing and
// shrinking by the bar as a piece shows and hides it.
struct MenuBarShowTest : MenusTest {
  int h = 0;
  void SetUp() override {
    MenusTest::SetUp();
    nd_set_attr(root(), nd_attr_key(2, 0, 2, 0x04), 1);
    engine_test::Picture().rect({0, 0, 40, 40}, win::RGB(255, 0, 0)).store(quiz);
    win::ShowWindow(stage, win::SW_SHOWNORMAL);
    scr_read_client_rect(stage);
    h = smenu_bar_height();
  }
  void TearDown() override {
    ex_menu_message(EM_WINDOW_DESTROYED);
    MenusTest::TearDown();
  }
  void show() {
    start();
    settle();
    ex_menu_message(EM_WINDOW_SHOWN);
    ex_flush_display();
  }
  int height() const {
    win::RECT r{};
    win::GetWindowRect(stage, &r);
    return r.bottom - r.top;
  }
  int origin_y() const {
    int32_t x = 0, y = 0;
    scr_get_scroll_origin(&x, &y);
    return y;
  }
  // The red square (40 by 40 at the scene's top left) from the stage's
  // top, in the window's pixels.
  void expect_square_at(int top, const char* when) {
    ex_flush_display();
    const engine_test::Pixels p = engine_test::stage_pixels(stage);
    ASSERT_GT(p.h, top + 45) << when;
    if (top > 0) {
      EXPECT_NE(p.at(5, top - 1), 0xFF0000u) << when;
    }
    EXPECT_EQ(p.at(5, top), 0xFF0000u) << when;
    EXPECT_EQ(p.at(5, top + 39), 0xFF0000u) << when;
    EXPECT_NE(p.at(5, top + 40), 0xFF0000u) << when;
    EXPECT_NE(p.at(40, top + 5), 0xFF0000u) << when;
  }
};

TEST_F(MenuBarShowTest, TheStageLiesBelowTheBarAndTheWindowFollowsIt) {
  const int made = height();
  show();
  ASSERT_TRUE(smenu_bar_window());
  EXPECT_EQ(origin_y(), -h);
  EXPECT_EQ(height(), made) << "the window was made with room for the bar";
  expect_square_at(h, "below the bar");

  ex_show_menu_bar(0, 0);
  EXPECT_FALSE(smenu_bar_window());
  EXPECT_EQ(ex_menu_bar_shown(), 0);
  EXPECT_EQ(origin_y(), 0);
  EXPECT_EQ(height(), made - h);
  expect_square_at(0, "no bar");

  ex_show_menu_bar(1, 0);
  EXPECT_TRUE(smenu_bar_window());
  EXPECT_EQ(ex_menu_bar_shown(), 1);
  EXPECT_EQ(height(), made);
  expect_square_at(h, "the bar back");

  ex_show_menu_bar(1, 0);
  EXPECT_EQ(height(), made) << "showing a shown bar changes nothing";
}

// A drag kept on the screen stays on the stage below the bar: off its top
// it stops under the bar, off its bottom at the window's edge.
TEST_F(MenuBarShowTest, AnOnScreenDragStaysOnTheStageBelowTheBar) {
  nd_set_attr(quiz, 0x20306C0, 3);
  show();
  ASSERT_EQ(origin_y(), -h);
  win::RECT client{};
  win::GetClientRect(stage, &client);
  ex_mouse_down(20, 20, 0);
  const auto centre = [this] {
    win::POINT p{-1, -1};
    ex_object_position(quiz, 0, &p);
    return p;
  };
  ex_mouse_move(-50, -50);
  EXPECT_EQ(centre().y, 20) << "the square's top at the stage's top, under the bar";
  ex_mouse_move(20, 5000);
  EXPECT_EQ(centre().y, client.bottom - h - 20) << "its bottom at the window's bottom edge";
  ex_mouse_up(20, 5000);
}

TEST_F(MenuBarShowTest, AnOverlaidBarCoversTheStageTopAndTheWindowKeepsItsSize) {
  nd_set_attr(root(), nd_attr_key(2, 1, 6, 0x40), 1);
  const int made = height();
  show();
  ASSERT_TRUE(smenu_bar_window());
  EXPECT_EQ(origin_y(), 0);
  EXPECT_EQ(height(), made);
  ex_show_menu_bar(0, 1);
  ex_show_menu_bar(1, 1);
  EXPECT_EQ(height(), made);
  EXPECT_TRUE(smenu_bar_window());
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(5, h + 5), 0xFF0000u) << "the square goes on under the bar";
  // A menu owner hiding and showing the bar keeps it overlaid.
  ex_set_menu_owner(0, 0, 0);
  EXPECT_EQ(ex_menu_bar_shown(), 0);
  ex_set_menu_owner(quiz, 1, 0);
  EXPECT_EQ(ex_menu_bar_shown(), 1);
  EXPECT_EQ(ex_menu_owner(), quiz);
  EXPECT_EQ(origin_y(), 0);
  EXPECT_EQ(height(), made);
}

TEST_F(MenuBarShowTest, APieceWithoutABarShowsOneOnRequest) {
  nd_set_attr(root(), nd_attr_key(2, 0, 2, 0x04), 0);
  const int made = height();
  show();
  EXPECT_FALSE(smenu_bar_window());
  EXPECT_EQ(ex_menu_bar_shown(), 0);
  expect_square_at(0, "no bar");
  ex_show_menu_bar(1, 0);  // ShowMenuBar(1)
  ASSERT_TRUE(smenu_bar_window());
  EXPECT_EQ(win::GetParent(smenu_bar_window()), stage);
  EXPECT_EQ(height(), made + h);
  expect_square_at(h, "below the new bar");
}

// In a window that fills the screen the authoring toolbar keeps away while
// the piece runs and comes back while it is paused or once the window goes.
TEST_F(MenuBarShowTest, AWindowFillingTheScreenKeepsTheToolbarAwayWhileThePieceRuns) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "MenuToolbarMain";
  win::RegisterClassA(&wc);
  const win::HWND main_window = win::CreateWindowExA(0, "MenuToolbarMain", "main", win::WS_OVERLAPPEDWINDOW,
                                                     0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  Toolbar* toolbar = tbar_create(main_window);
  ASSERT_TRUE(toolbar);
  ASSERT_TRUE(tbar_visible());
  static int size_option = 1;  // the screen's size
  const WndptHooks kept = wndpt_hooks();
  wndpt_hooks().piece_property = [](int property) {
    return property == WND_PROP_SIZE_OPTION ? size_option : -1;
  };
  ASSERT_TRUE(wnd_presentation_fills_screen());
  show();
  EXPECT_FALSE(tbar_visible()) << "shown running";
  const auto send = [](uint32_t code) {
    EngineMessage m;
    m.code = code;
    exmenu_manager(&m);
  };
  send(EM_PAUSE);
  EXPECT_TRUE(tbar_visible()) << "paused";
  send(EM_RESUME);
  EXPECT_FALSE(tbar_visible()) << "running again";
  send(EM_WINDOW_DESTROYED);
  EXPECT_TRUE(tbar_visible()) << "the window gone";
  // A window that does not fill the screen leaves the toolbar alone.
  size_option = 2;
  ASSERT_FALSE(wnd_presentation_fills_screen());
  send(EM_RESUME);
  EXPECT_TRUE(tbar_visible());
  wndpt_hooks() = kept;
  tbar_destroy(toolbar);
  win::DestroyWindow(main_window);
  win::UnregisterClassA("MenuToolbarMain", win::HINSTANCE());
}

// The system item's pull-down offers the main window's commands as its
// state allows them: Restore (its first item) only while the window is
// maximised; while the piece is paused, none.
std::vector<win::WPARAM> g_main_commands;

TEST_F(MenuBarWindowTest, TheSystemItemOffersTheWindowCommandsItsStateAllows) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = [](win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
    if (msg == win::WM_SYSCOMMAND) {
      g_main_commands.push_back(wp);
      return 0;
    }
    return win::DefWindowProcA(w, msg, wp, lp);
  };
  wc.lpszClassName = "MenuSystemMain";
  win::RegisterClassA(&wc);
  const win::HWND main_window = win::CreateWindowExA(0, "MenuSystemMain", "main", win::WS_OVERLAPPEDWINDOW, 0,
                                                     0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(main_window);
  const win::HWND kept_main = wnd_main_window(), kept_frame = g_main_window;
  wnd_set_main_window(main_window);
  g_main_window = main_window;
  smenu_add_system_item(ex_menu_model());
  smenu_redraw(ex_menu_model());
  struct Case {
    int show;
    bool paused;
    std::vector<win::WPARAM> sent;
  } cases[] = {
      {win::SW_MAXIMIZE, false, {0xF120}},
      {win::SW_SHOWNORMAL, false, {}},
      {win::SW_MAXIMIZE, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "show " << c.show << (c.paused ? " paused" : ""));
    win::ShowWindow(main_window, c.show);
    smenu_set_paused_proc(c.paused ? [] { return 1; } : static_cast<int (*)()>(nullptr));
    g_main_commands.clear();
    // Down to Restore and Enter; a greyed item leaves the pull-down open
    // for the Escape.
    script({[] { keys({win::VK_DOWN}); }, [] { keys({win::VK_RETURN}); }, [] { keys({win::VK_ESCAPE}); }});
    // The pointer is kept off the pull-down, where it would pick an item.
    // The main window covers the stage once maximised: the bar is clicked
    // directly.
    win::test::mouse_move(win::GetSystemMetrics(win::SM_CXSCREEN) - 1,
                          win::GetSystemMetrics(win::SM_CYSCREEN) - 1);
    const SmenuItem* sys = smenu_find(ex_menu_model(), SMENU_SYSTEM_ITEM, 0);
    ASSERT_TRUE(sys);
    win::SendMessageA(smenu_bar_window(), win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                      win::MAKELPARAM((sys->left + sys->right) / 2, 5));
    win::test::pump_messages();
    EXPECT_EQ(g_main_commands, c.sent);
    EXPECT_GE(next_, 2u) << "the pull-down opened and took the keys";
  }
  smenu_set_paused_proc(nullptr);
  wnd_set_main_window(kept_main);
  g_main_window = kept_frame;
  win::DestroyWindow(main_window);
}

TEST_F(MenuBarWindowTest, WhilePausedEveryItemIsGreyed) {
  smenu_set_paused_proc([] { return 1; });
  script({[] { keys({win::VK_DOWN}); }, [] { keys({win::VK_RETURN}); }, [] { keys({win::VK_ESCAPE}); }});
  click(title_point(quiz));
  EXPECT_EQ(next_, 3u) << "the pull-down opened and took the keys";
  EXPECT_EQ(value("n"), "0");
}
