// Message boxes as dialogs of the layer on the headless backend, answered
// with keys and clicks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_user_util.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"

namespace {

using namespace win;

// Puts up real message boxes over a shown owner window and checks which button id each key or
// click gives back. MessageBoxA blocks until it is answered, so ask() installs an idle hook first,
// and the hook acts on the box from inside that call. SetUp turns the box dialogs on and TearDown
// turns them off again, because the switch outlives a single test.
class MessageBoxTest : public user_test::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    test::set_message_box_dialogs(true);
    owner_ = top("Owner");
    ShowWindow(owner_, SW_SHOW);
  }
  void TearDown() override {
    test::set_message_box_dialogs(false);
    UserTest::TearDown();
  }
  // Runs the box; `act` is called once when the box waits for input.
  int ask(UINT type, std::function<void(HWND box)> act, const char* caption = "Question") {
    int rounds = 0;
    // The hook returns true for its first 19 calls and false on the 20th, which bounds the rounds
    // for a box that nothing answers.
    test::set_idle_hook([&](WPARAM*) {
      HWND box = FindWindowA("#32770", caption);
      // The box is looked up by dialog class and caption, and `act` runs only if it is there on
      // the first round.
      if (rounds == 0 && box) {
        // Noted while the box is up, since the owner is enabled again by the time MessageBoxA
        // returns.
        owner_was_enabled_ = IsWindowEnabled(owner_) != FALSE;
        act(box);
      }
      return ++rounds < 20;
    });
    int r = MessageBoxA(owner_, "Save the changes?\nThey will be lost otherwise.", caption, type);
    // The hook refers to locals of this call, so it must go before they do.
    test::set_idle_hook(nullptr);
    return r;
  }
  HWND owner_;
  bool owner_was_enabled_ = true;
};

TEST_F(MessageBoxTest, KeysAnswerAsTheButtonSetSays) {
  struct Case {
    UINT type;
    std::vector<UINT> keys;
    int answer;
  } cases[] = {
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {MB_YESNOCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_OK | MB_ICONHAND, {VK_ESCAPE}, IDOK},
      {MB_YESNO, {VK_ESCAPE, 'Y'}, IDYES},  // Escape has no answer here
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {VK_RETURN}, IDIGNORE},
      {MB_RETRYCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL},
      {MB_OKCANCEL | MB_ICONQUESTION, {VK_RETURN}, IDOK},
  };
  for (const Case& c : cases) {
    int r = ask(c.type, [&](HWND) {
      for (UINT k : c.keys) test::key_press(k);
    });
    EXPECT_EQ(r, c.answer) << c.type;
    EXPECT_FALSE(owner_was_enabled_);
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
  ASSERT_EQ(test::message_boxes().size(), std::size(cases));
  EXPECT_EQ(test::message_boxes()[0].answer, IDNO);
  EXPECT_EQ(test::message_boxes()[0].caption, "Question");
}

TEST_F(MessageBoxTest, AClickAnswersAndTheBoxShowsItsPartsCentred) {
  HWND seen_box;
  int buttons = 0;
  bool has_icon = false;
  int r = ask(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, [&](HWND box) {
    seen_box = box;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[16];
      GetClassNameA(c, cls, sizeof cls);
      if (std::string(cls) == "Button") ++buttons;
      // SS_ICON is one value of the type field, not a flag, hence the mask.
      if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && std::string(cls) == "Static")
        has_icon = SendMessageA(c, STM_GETICON, 0, 0) != 0;
    }
    char label[16];
    GetWindowTextA(GetDlgItem(box, IDRETRY), label, sizeof label);
    EXPECT_STREQ(label, "&Retry");
    RECT b;
    GetWindowRect(box, &b);
    RECT o;
    GetWindowRect(owner_, &o);
    // Halving whole pixels can put the two centres one apart.
    EXPECT_NEAR((b.left + b.right) / 2, (o.left + o.right) / 2, 1);
    test::mouse_click_client(GetDlgItem(box, IDRETRY), 5, 5);
  });
  EXPECT_EQ(r, IDRETRY);
  EXPECT_EQ(buttons, 3);
  EXPECT_TRUE(has_icon);
  EXPECT_FALSE(IsWindow(seen_box));
}

TEST_F(MessageBoxTest, TestAnswersStillComeFirst) {
  test::answer_message_boxes({IDNO});
  EXPECT_EQ(MessageBoxA(owner_, "x", "y", MB_YESNO), IDNO);
  test::set_message_box_dialogs(false);
  // Without the dialogs a headless box answers its default at once.
  EXPECT_EQ(MessageBoxA(owner_, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

}  // namespace
