// Message boxes from message resources on the headless backend: every
// resource of the program shown, its text and buttons compared with the
// resource, and answered with clicks, Enter and Escape; the word choices,
// the fallback for a missing message, the layout and messages shown later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "win/dialogs.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/resource.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;
using Arg = std::variant<int32_t, const char*>;

// What the box showed, read while it waited for input.
struct Seen {
  // Stays false when no box ever waited for input, which tells that case from a box with empty
  // texts.
  bool shown = false;
  std::string caption, text;
  struct Button {
    int id;
    std::string label;
    // In client coordinates of the box, so it can be compared with client directly.
    RECT rect;
  };
  std::vector<Button> buttons;  // the visible ones, left to right
  RECT client{};
  // Filled in by show, not by read_box.
  bool topmost = false;
};

// Must run while the box is up, since the texts and places are gone once it closes.
Seen read_box(HWND box) {
  Seen s;
  s.shown = true;
  char buffer[512];
  GetWindowTextA(box, buffer, sizeof buffer);
  s.caption = buffer;
  GetDlgItemTextA(box, 100, buffer, sizeof buffer);
  s.text = buffer;
  GetClientRect(box, &s.client);
  // The ids 1 to 3 follow the order of the labels in the message, not their places on the screen.
  // Buttons without a label are absent or hidden and are skipped.
  for (int id = 1; id <= 3; ++id) {
    HWND b = GetDlgItem(box, id);
    if (!b || !IsWindowVisible(b)) continue;
    Seen::Button button{id, "", {}};
    GetWindowTextA(b, buffer, sizeof buffer);
    button.label = buffer;
    GetWindowRect(b, &button.rect);
    // GetWindowRect answers in screen coordinates. The corner is converted to the box's client
    // area, and the width and height are carried over unchanged.
    POINT p{button.rect.left, button.rect.top};
    ScreenToClient(box, &p);
    button.rect = RECT{p.x, p.y, p.x + button.rect.right - button.rect.left,
                       p.y + button.rect.bottom - button.rect.top};
    s.buttons.push_back(button);
  }
  // Since ids and places may differ, the buttons are put in order by their left edges.
  std::sort(s.buttons.begin(), s.buttons.end(),
            [](const Seen::Button& a, const Seen::Button& b) { return a.rect.left < b.rect.left; });
  return s;
}

// Shows a message with up to six arguments of either kind, as callers pass
// them (32-bit numbers and text pointers).
template <size_t Depth = 0, class... T>
int show_with(int number, const std::vector<Arg>& args, T... done) {
  // Turns a list known at run time into a real variable argument call. Each level takes one
  // argument, settles its type and calls the next level with it appended: {3, "a"} ends as
  // show_message(number, 3, "a"). The bound of 6 is what ends the templates, so arguments beyond
  // the sixth would not be passed.
  if constexpr (Depth < 6) {
    if (Depth < args.size()) {
      if (const int32_t* n = std::get_if<int32_t>(&args[Depth]))
        return show_with<Depth + 1>(number, args, done..., *n);
      return show_with<Depth + 1>(number, args, done..., std::get<const char*>(args[Depth]));
    }
  }
  return show_message(number, done...);
}

// Shows real dialogs on the headless backend. A box waits in its own message loop inside
// show_message, so the tests can act on it just from the idle hook that show installs.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    // Without this the boxes are not windows but are recorded and answered at once, as the last
    // two tests want it.
    test::set_message_box_dialogs(true);
    task_init();
  }
  void TearDown() override {
    // show removes its hook on a normal return. An exception, as in the fatal error case, skips
    // that step, and the hook would go on referring to locals that no longer exist.
    test::set_idle_hook(nullptr);
    test::set_message_box_dialogs(false);
    task_free_all();
  }
  // Shows the message; `act` runs once when the box waits, and again each
  // time it is still up after the one before (`round` counts from 0).
  int show(int number, const std::vector<Arg>& args, std::function<void(HWND box, int round)> act) {
    // rounds counts the calls of the hook, acts the times that a box was found waiting; act
    // receives the latter, so idle calls before the box appears do not use up its round 0.
    int rounds = 0, acts = 0;
    seen_ = Seen{};
    test::set_idle_hook([&](WPARAM*) {
      // "#32770" is the window class that Windows gives to dialogs.
      HWND box = FindWindowA("#32770", "Quillon");
      if (box && IsWindowVisible(box)) {
        // The box is read before the first action, because that action may already close it.
        if (acts == 0) {
          seen_ = read_box(box);
          seen_.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        }
        act(box, acts++);
      }
      // From the fiftieth call on the hook answers false, so a box that nothing closes does not
      // keep it going for ever.
      return ++rounds < 50;
    });
    int r = show_with(number, args);
    test::set_idle_hook(nullptr);
    return r;
  }
  // Clicks the middle of the button, in the button's own client coordinates.
  static void click(HWND box, int id) {
    HWND b = GetDlgItem(box, id);
    RECT r;
    GetClientRect(b, &r);
    test::mouse_click_client(b, r.right / 2, r.bottom / 2);
  }
  // Outlives the box, so tests look at it after show has returned. Each call of show replaces it.
  Seen seen_;
};

// ---- The resources as the program has them ----

struct Resource {
  int number;
  MessageParts parts;
};

// The callback for EnumResourceNamesA: param carries the vector to fill, and TRUE asks for the
// next resource. A message that cannot be parsed fails the test under its number but is still
// added.
BOOL collect(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  auto* out = reinterpret_cast<std::vector<Resource>*>(param);
  HRSRC found = FindResourceA(module, name, type);
  const void* bytes = LockResource(LoadResource(module, found));
  // A numbered resource carries its number in the name pointer itself, so the pointer is converted
  // and not read as text.
  Resource r{static_cast<int>(reinterpret_cast<uintptr_t>(name)), {}};
  EXPECT_TRUE(msg_parse(bytes, SizeofResource(module, found), &r.parts)) << r.number;
  out->push_back(r);
  return TRUE;
}

std::vector<Resource> all_messages() {
  std::vector<Resource> out;
  EnumResourceNamesA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(MSG_RESOURCE_TYPE), collect,
                     reinterpret_cast<LONG_PTR>(&out));
  return out;
}

// The words stand one after another, each ended by a zero, and an empty one ends the list:
// "one\0two\0" gives "one" and "two".
std::vector<std::string> word_list(const char* words) {
  std::vector<std::string> out;
  for (const char* w = words; *w; w += std::strlen(w) + 1) out.push_back(w);
  return out;
}

// The test's own reading of a format: the %m choices (below), then every printf field is replaced by a
// distinct argument, texts "A", "B", ... and numbers 11, 12, ...; positional fields take their argument.
struct Expected {
  // In the order of the call: first the numbers for the choices, then the values for the printf
  // fields.
  std::vector<Arg> args;
  std::string text;
};

// Word 1 for the message's own choices; a word's choice takes the first word
// that chooses nothing itself.
std::string expand_choices(const std::string& text, const std::vector<std::string>& words, int depth,
                           std::vector<int32_t>* choices) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'm') {
      // The message's own choice takes word 1. Inside a word the first word without "%m" is taken,
      // which keeps the recursion from going round for ever. If there is none, n passes the end of
      // the list and nothing is inserted.
      int32_t n = 1;
      if (depth > 0)
        while (n <= static_cast<int32_t>(words.size()) && words[n - 1].find("%m") != std::string::npos) ++n;
      // An outer choice is recorded before those in its word. "[%m]" with the words "one %m two"
      // and "inner" gives the numbers 1, 2 and the text "[one inner two]".
      choices->push_back(n);
      if (n <= static_cast<int32_t>(words.size()))
        out += expand_choices(words[n - 1], words, depth + 1, choices);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

Expected expected_for(const MessageParts& parts) {
  static const char* kTexts[] = {"A", "B", "C", "D", "E", "F"};
  std::vector<std::string> words = word_list(parts.words);
  std::vector<int32_t> choices;
  std::string expanded = expand_choices(parts.format, words, 0, &choices);
  Expected e;
  for (int32_t n : choices) e.args.push_back(n);
  // Marks where the printf arguments begin, because the choices stand before them in the same
  // list.
  size_t first_field = e.args.size();
  std::vector<std::string> values;  // by field position
  for (size_t i = 0; i < expanded.size(); ++i) {
    if (expanded[i] != '%') {
      e.text += expanded[i];
      continue;
    }
    size_t j = i + 1;
    if (j < expanded.size() && expanded[j] == '%') {
      e.text += '%';
      i = j;
      continue;
    }
    // 0 means a plain field, which takes the next value; "%2$s" sets 2. Digits count as a position
    // just when a "$" follows them.
    int position = 0;
    size_t digits = j;
    while (digits < expanded.size() && isdigit(static_cast<unsigned char>(expanded[digits]))) ++digits;
    if (digits > j && digits < expanded.size() && expanded[digits] == '$') {
      position = std::stoi(expanded.substr(j, digits - j));
      j = digits + 1;
    }
    while (j < expanded.size() && expanded[j] == 'l') ++j;
    char conv = j < expanded.size() ? expanded[j] : '\0';
    bool is_text = conv == 's' || conv == 'S';
    int index = position ? position - 1 : static_cast<int>(values.size());
    if (index >= static_cast<int>(values.size())) {
      values.resize(index + 1);
      // A positional field may come before the ones it skips, so the gap is filled with numbers.
      // "%2$s" as the first field adds 11 for position 1 and "B" for position 2.
      for (int k = static_cast<int>(e.args.size() - first_field); k <= index; ++k) {
        if (k == index && is_text) {
          e.args.push_back(kTexts[k]);
          values[k] = kTexts[k];
        } else {
          e.args.push_back(int32_t{11 + k});
          values[k] = std::to_string(11 + k);
        }
      }
    }
    // A position used twice finds its value here and adds no second argument.
    e.text += values[index];
    i = j;
  }
  return e;
}

// A leading digit 1 to 3 places the button; otherwise label n takes place n.
int slot_of(const char* label, int n) {
  // Places count from 0: "2Close" goes to place 1 whichever label it is, and a third label without
  // a digit goes to place 2.
  return label[0] >= '1' && label[0] <= '3' ? label[0] - '1' : n;
}

// Takes off a leading digit from 0 to 9, a wider range than the digits that place a button: a
// leading 0 disappears from the label without moving it.
std::string shown_label(const std::string& label) {
  return !label.empty() && label[0] >= '0' && label[0] <= '9' ? label.substr(1) : label;
}

TEST_F(MessageTest, EveryResourceShowsItsTextAndButtonsAndAnswersEachButtonAndEscape) {
  std::vector<Resource> messages = all_messages();
  // Without this bound an enumeration that found nothing would let the loop below pass with no
  // message checked.
  ASSERT_GT(messages.size(), 100u);
  for (const Resource& m : messages) {
    SCOPED_TRACE("message " + std::to_string(m.number));
    Expected e = expected_for(m.parts);
    // The labels in slot order, as the box must show them from the left.
    std::vector<std::pair<int, std::string>> by_slot;
    for (int n = 0; n < 3; ++n)
      if (*m.parts.labels[n]) by_slot.emplace_back(slot_of(m.parts.labels[n], n), m.parts.labels[n]);
    std::sort(by_slot.begin(), by_slot.end());

    for (const auto& [slot, label] : by_slot) {
      // The answer is the number of the label within the message, counted from 1, not the place of
      // its button. The search compares the texts, as label is a std::string.
      int position =
          static_cast<int>(std::find(m.parts.labels, m.parts.labels + 3, label) - m.parts.labels) + 1;
      int r = show(m.number, e.args, [&](HWND box, int) { click(box, position); });
      EXPECT_EQ(r, position) << label;
    }
    ASSERT_TRUE(seen_.shown);
    EXPECT_EQ(seen_.caption, "Quillon");
    // The shown text is cut after 298 characters, so the expected one is cut likewise.
    EXPECT_EQ(seen_.text, e.text.substr(0, 298));
    ASSERT_EQ(seen_.buttons.size(), by_slot.size());
    for (size_t k = 0; k < by_slot.size(); ++k) {
      EXPECT_EQ(seen_.buttons[k].label, shown_label(by_slot[k].second));
      const RECT& r = seen_.buttons[k].rect;
      EXPECT_GE(r.left, 0);
      EXPECT_LE(r.right, seen_.client.right);
      if (k > 0) {
        EXPECT_LT(seen_.buttons[k - 1].rect.right, r.left);
      }
    }

    // Escape answers 2 only where the second label has a button; elsewhere
    // the box stays up, and Enter then takes the default, the first label.
    bool has_second = *m.parts.labels[1] != '\0';
    bool stayed = false;
    // Round 1 comes about just when the box has survived Escape. Enter then closes it, so messages
    // without a second label end too.
    int r = show(m.number, e.args, [&](HWND, int round) {
      if (round == 0) {
        test::key_press(VK_ESCAPE);
      } else {
        stayed = true;
        test::key_press(VK_RETURN);
      }
    });
    EXPECT_EQ(r, has_second ? 2 : 1);
    EXPECT_EQ(stayed, !has_second);
  }
}

TEST_F(MessageTest, SaveQuestionPlacesYesNoCancelAndAnswersByLabelPosition) {
  struct Case {
    UINT key;
    int answer;
  } cases[] = {{'Y', 1}, {'N', 3}, {VK_ESCAPE, 2}, {VK_RETURN, 1}};
  // The labels of message 39 are ordered Yes, Cancel, No, but the buttons stand as Yes, No,
  // Cancel. That is why N answers 3 and Escape 2, although Cancel is the rightmost button.
  for (const Case& c : cases) {
    // The number 3 picks the third word of the message, which brings in the second file name; the
    // name given as "unused" does appear in the text.
    int r = show(39, {int32_t{3}, "report.q5p", "unused"}, [&](HWND, int) { test::key_press(c.key); });
    EXPECT_EQ(r, c.answer) << c.key;
  }
  ASSERT_EQ(seen_.buttons.size(), 3u);
  EXPECT_EQ(seen_.buttons[0].label, "&Yes");
  EXPECT_EQ(seen_.buttons[1].label, "&No");
  EXPECT_EQ(seen_.buttons[2].label, "Cancel");
  EXPECT_EQ(seen_.text, "Save changes to \"report.q5p\" before running file \"unused\"?");
}

TEST_F(MessageTest, TheChoiceArgumentComesFirstThoughItsFieldStandsAfterTheName) {
  show(85, {int32_t{2}, "Lesson", "Player"}, [](HWND box, int) { click(box, 1); });
  EXPECT_EQ(seen_.text, "Save changes to \"Lesson\" before starting application \"Player\"?");
  ASSERT_EQ(seen_.buttons.size(), 2u);
  // Two buttons share the row around its thirds.
  int c = seen_.client.right;
  int mid0 = (seen_.buttons[0].rect.left + seen_.buttons[0].rect.right) / 2;
  // The middle of the first of two buttons lies at a third of the width, give or take two pixels
  // for rounding.
  EXPECT_NEAR(mid0, c / 3, 2);
  EXPECT_LT(seen_.buttons[0].rect.right, seen_.buttons[1].rect.left);
}

TEST_F(MessageTest, OneButtonIsCentredAndEscapeDoesNothing) {
  bool stayed = false;
  // Escape is pressed in round 0; that there is a round 1 at all shows that the box ignored it,
  // and the click then ends it.
  int r = show(47, {}, [&](HWND box, int round) {
    if (round == 0) test::key_press(VK_ESCAPE);
    if (round == 1) {
      stayed = true;
      click(box, 1);
    }
  });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(seen_.buttons.size(), 1u);
  const RECT& b = seen_.buttons[0].rect;
  // Equal margins on both sides mean that left and right add up to the client width.
  EXPECT_NEAR(b.left + b.right, seen_.client.right, 2);
}

TEST_F(MessageTest, ChoiceNumbersPickWordsAndBadOnesPickTheFirst) {
  struct Case {
    int32_t choice;
    const char* word;
  } cases[] = {{1, "disk"}, {2, "computer memory"}, {0, "disk"}, {-5, "disk"}};
  for (const Case& c : cases) {
    show(22, {c.choice}, [](HWND box, int) { click(box, 1); });
    EXPECT_EQ(seen_.text,
              std::string("The ") + c.word + " is full.  You must cancel the selected operation.");
  }
}

TEST_F(MessageTest, AWordMayChooseAgainAndLongTextsAreCut) {
  // The expansion alone, with a word that holds a choice of its own.
  const char words[] = "one %m two\0inner\0";
  // The argument list goes in by pointer, so the numbers that the expansion takes are also taken
  // for whoever reads on from the same list.
  auto expand = [&](char* out, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list* p = &args;
    msg_expand_choices(out, size, format, words, p);
    va_end(args);
  };
  char out[300];
  // The 1 picks "one %m two", and the choice inside that word takes the next number, 2, for
  // "inner".
  expand(out, sizeof out, "[%m]", 1, 2);
  EXPECT_STREQ(out, "[one inner two]");
  std::string longer(400, 'x');
  expand(out, sizeof out, longer.c_str());
  EXPECT_EQ(std::strlen(out), 298u);
  // The text stops two characters short of the size: three of 5 here, 298 of 300 above.
  expand(out, 5, "abcdefgh");
  EXPECT_STREQ(out, "abc");
}

TEST_F(MessageTest, AMissingMessageShowsTheFallbackWithItsNumber) {
  int r = show(9999, {}, [](HWND box, int) { click(box, 1); });
  // The first button of the fallback lets the program go on and answers 1 like an ordinary label.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(seen_.text, "A serious error has occurred: Could not load message resource #9999.");
  ASSERT_EQ(seen_.buttons.size(), 2u);
  EXPECT_EQ(seen_.buttons[1].label, "&Quit");
  // Quitting there is the fatal internal error.
  EXPECT_THROW(show(9999, {}, [](HWND box, int) { click(box, 2); }), FatalError);
}

// Handles nothing but the start of the dialog, so the button layout can be tested apart from the
// code that runs a message.
INT_PTR plain_proc(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG;
}

TEST_F(MessageTest, WideLabelsWidenTheButtonsAndWhenNeededTheBox) {
  show(39, {int32_t{1}, "x"}, [&](HWND box, int) { click(box, 1); });
  // The labels of message 39 fit the template's buttons, so this width serves as the measure for
  // the wider ones.
  int template_width = seen_.buttons[0].rect.right - seen_.buttons[0].rect.left;
  // Message 3's labels are wider than the template's buttons: they widen,
  // and the row stays inside the box.
  show(3, {int32_t{1}, int32_t{4}, "Title", int32_t{5}, int32_t{2}}, [&](HWND box, int) { click(box, 1); });
  ASSERT_EQ(seen_.buttons.size(), 3u);
  EXPECT_GT(seen_.buttons[0].rect.right - seen_.buttons[0].rect.left, template_width);
  EXPECT_GE(seen_.buttons[0].rect.left, 0);
  EXPECT_LE(seen_.buttons[2].rect.right, seen_.client.right);

  // Labels too wide for the box's row widen the box about its centre.
  HWND box =
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(MSG_DIALOG), HWND(), plain_proc, 0);
  ASSERT_TRUE(box);
  ShowWindow(box, SW_SHOW);
  RECT before, after;
  GetWindowRect(box, &before);
  // The first label has no digit and takes the first place; the digits 2 and 3 name the other
  // places and are not part of the shown text.
  const char* labels[3] = {"A label that is much too long for its place", "2And another one as long as that",
                           "3Cancel"};
  msg_layout_buttons(box, labels, 3);
  GetWindowRect(box, &after);
  Seen s = read_box(box);
  EXPECT_GT(after.right - after.left, before.right - before.left);
  // Left plus right is twice the centre, so the centre may shift by one pixel at most.
  EXPECT_NEAR(after.left + after.right, before.left + before.right, 2);
  ASSERT_EQ(s.buttons.size(), 3u);
  EXPECT_GE(s.buttons[0].rect.left, 0);
  EXPECT_LE(s.buttons[2].rect.right, s.client.right);
  for (size_t k = 1; k < 3; ++k) EXPECT_LT(s.buttons[k - 1].rect.right, s.buttons[k].rect.left);
  // The dialog is modeless and was made by the test, so nothing else closes it.
  DestroyWindow(box);
}

// The hooks below capture nothing, so they report through this global list, which the test empties
// first.
std::vector<std::string> g_hook_calls;

TEST_F(MessageTest, InWizardModeTheBoxComesInFrontAndTheShellHearsOfIt) {
  g_hook_calls.clear();
  ini_hooks().wizard_mode = [] { return 1; };
  wnd_hooks().register_window = [](HWND, int kind, intptr_t) {
    g_hook_calls.push_back("register " + std::to_string(kind));
  };
  wnd_hooks().unregister_window = [](HWND) { g_hook_calls.push_back("unregister"); };
  msg_hooks().show_palettes = [](int show) {
    g_hook_calls.push_back(show ? "palettes shown" : "palettes hidden");
  };
  msg_hooks().wizard_bring_to_front = [](HWND) { g_hook_calls.push_back("front"); };
  show(47, {}, [](HWND box, int) { click(box, 1); });
  // The hooks belong to the whole process. They are reset before the checks, so a failed one
  // cannot leave them to later tests, and the second box below is shown outside wizard mode.
  ini_hooks() = IniHooks{};
  wnd_hooks() = WndHooks{};
  msg_hooks() = MsgHooks{};
  EXPECT_TRUE(seen_.topmost);
  // The order matters: the palettes are hidden before the box is registered, and they return after
  // it has been unregistered.
  EXPECT_EQ(g_hook_calls, (std::vector<std::string>{"palettes hidden", "register 229", "front", "unregister",
                                                    "palettes shown"}));
  // Outside wizard mode the box is not made topmost.
  show(47, {}, [](HWND box, int) { click(box, 1); });
  EXPECT_FALSE(seen_.topmost);
}

TEST_F(MessageTest, WithoutDialogsTheBoxIsRecordedAndAnsweredAtOnce) {
  test::set_message_box_dialogs(false);
  test::clear_message_boxes();
  // One answer is queued for two boxes: the first takes the 3, and the second finds the queue
  // empty.
  test::answer_message_boxes({3});
  EXPECT_EQ(show_message(39, 1, "a.q5p"), 3);
  EXPECT_EQ(show_message(22, 2), 1);  // no queued answer: the first label
  ASSERT_EQ(test::message_boxes().size(), 2u);
  EXPECT_EQ(test::message_boxes()[0].text, "Save changes to \"a.q5p\" ?");
  EXPECT_EQ(test::message_boxes()[1].type, static_cast<UINT>(MB_ICONEXCLAMATION));
}

TEST_F(MessageTest, AMessageShownLaterWaitsForTheIdleStepAndTakesItsArguments) {
  // A recorded box does not wait for input, so the task that shows it returns at once.
  test::set_message_box_dialogs(false);
  test::clear_message_boxes();
  // Stops the clock at a known tick, so the waiting time passes just when advance_tick says so.
  test::set_tick(1000);
  ASSERT_NE(msg_show_later(98, 0, "Loop", 0), 0);
  task_run_all_due();
  EXPECT_TRUE(test::message_boxes().empty());  // not due yet
  // The message is not due at tick 1000 but is due by tick 1600.
  test::advance_tick(600);
  task_run_all_due();
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_EQ(test::message_boxes()[0].text, "Calculation icon \"Loop\" was interrupted. Execution paused.");
  task_run_all_due();
  EXPECT_EQ(test::message_boxes().size(), 1u);  // shown once
  // The fixed clock would otherwise stay in force for the tests that follow.
  test::use_real_clock();
}

}  // namespace
