// Keys at run time: key texts parsed into hot-key sets, judging only the
// keys armed responses name, the key step's consumers (Ctrl+Q, Tab focus,
// keys nothing wants), and the hot-key and page-history stores restored
// from records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/exbutton.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "input_test_util.h"

namespace {

using engine_test::InputTest;

// Parses into a set of its own, copies the entries out and frees the set. Entries are numbered
// from 1 and come back in the order of the text, so Enter|Tab gives 13 and then 9. A nonzero menu
// applies the rule for menu shortcuts.
std::vector<KeyCode> codes(const char* text, int menu = 0) {
  KeySet set = set_create();
  ex_parse_key_text_into(text, menu, set);
  std::vector<KeyCode> out;
  for (int k = 1; k <= set_entry_count(set); ++k) out.push_back(static_cast<KeyCode>(set32_get(set, k)));
  set_free(set);
  return out;
}

TEST(KeyTextTest, AlternativesEscapesCommentsAndAnyKey) {
  struct Case {
    const char* text;
    int menu;
    // An empty list means that the text yields no key, which is not an error.
    std::vector<KeyCode> expected;
  } cases[] = {
      {"a|b", 0, {'a', 'b'}},
      {"\\||x", 0, {'|', 'x'}},      // an escaped bar is the key itself
      {"y--not a key|z", 0, {'y'}},  // everything from "--" on is ignored
      {"\\-\\-|q", 0, {'q'}},        // escaped dashes are no comment, but two characters name no key
      {"?anything", 0, {KEY_ANY}},   //
      {"Enter|Tab", 0, {13, 9}},     //
      {"CtrlShiftx", 0, {'X' | KEY_CTRL | KEY_SHIFT}},
      {"Ctrl + x", 0, {}},           // not a key name
      {"", 0, {}},                   //
      {"s", 1, {'S' | KEY_CTRL}},    // menu shortcuts are Ctrl keys
      {"Alts", 1, {'S' | KEY_ALT}},  // ... unless they already have Alt
      {"F2", 1, {0x10071}},          // ... or are not characters
  };
  // With menu set, "s" becomes 0x40053, the capital S with Ctrl, while F2 stays 0x10071 because it
  // is a virtual key.
  for (const Case& c : cases) EXPECT_EQ(codes(c.text, c.menu), c.expected) << c.text;
}

// The calculation comes before the interaction in the flow, so n is 0 by the time quiz waits for
// keys. Tests attach their responses to quiz before they call start.
struct KeysTest : InputTest {
  IconId quiz = 0;
  void SetUp() override {
    InputTest::SetUp();
    declare("n");
    add(root(), ND_CALC, "init", "n := 0");
    declare("seen");
    quiz = add(root(), ND_INTERACTION, "quiz");
  }
};

TEST_F(KeysTest, OnlyNamedKeysAreJudgedAndMenuShortcutsNeedCtrl) {
  const IconId yes = response(quiz, ANS_KEYPRESS, "y|Y");
  // This response adds 1 and the hot spot adds 100, so the value of n tells which of them ran and
  // how often.
  add(yes, ND_CALC, "note", "n := n + 1");
  const IconId save = response(quiz, ANS_MENU, "Save");
  set_keys(save, "s");
  const IconId spot = response(quiz, ANS_HOT_SPOT, "spot");
  const NdRect area{200, 200, 240, 240};
  nd_set_response_rect(spot, &area);
  set_keys(spot, "F2");
  add(spot, ND_CALC, "note", "n := n + 100");
  start();
  // The keys are armed only as the interaction is entered, so the piece has to settle there before
  // hot keys are looked up.
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  EXPECT_TRUE(ex_is_hot_key('y'));
  EXPECT_TRUE(ex_is_hot_key('S' | KEY_CTRL));
  EXPECT_FALSE(ex_is_hot_key('s')) << "a menu shortcut is a Ctrl key";
  EXPECT_FALSE(ex_is_hot_key('q'));
  EXPECT_EQ(ex_hot_key('q'), 0) << "a key no response names is not judged";
  press('Y');
  EXPECT_EQ(value("n"), "1") << "letters in either case";
  press(0x10071);
  // The 1 from the first key plus 100 from the hot spot.
  EXPECT_EQ(value("n"), "101") << "a hot spot's key shortcut";
  // The unchanged total shows that a key no response names triggers neither calculation.
  press('q');
  EXPECT_EQ(value("n"), "101");
}

TEST_F(KeysTest, PerpetualKeysOutliveTheirInteraction) {
  // The final argument makes the response perpetual; x and z below are armed for their own
  // interaction only.
  const IconId help = response(quiz, ANS_KEYPRESS, "h", 3, true);
  const IconId leave = response(quiz, ANS_KEYPRESS, "x", 1);
  const IconId later = add(root(), ND_INTERACTION, "later");
  response(later, ANS_KEYPRESS, "z");
  start();
  settle();
  // Checked before leaving, so that the later answer for x shows a key being cleared and not one
  // that was never armed.
  EXPECT_TRUE(ex_is_hot_key('x'));
  // This response leads out of quiz and on to the next interaction, which arms its own keys.
  press('x');
  ASSERT_EQ(ex_current_icon(), later);
  EXPECT_FALSE(ex_is_hot_key('x')) << "the interaction's own keys are cleared when it is left";
  EXPECT_TRUE(ex_is_hot_key('z'));
  EXPECT_TRUE(ex_is_hot_key('h')) << "the perpetual set is kept";
  (void)help;
  (void)leave;
}

TEST_F(KeysTest, CtrlQQuitsWithoutAMenuBarAndUnwantedKeysWait) {
  response(quiz, ANS_KEYPRESS, "a");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  ex_set_wait_input();  // a wait no consumer takes keys in
  stroke('k');
  // Several ticks run so that a consumer dropping one event at a time would show up in the count.
  for (int i = 0; i < 3; ++i) ex_tick();
  EXPECT_EQ(exk_key_count(), 3) << "a key nothing wants stays queued, in order";
  ExKeyEvent first;
  // One stroke queued three events, and the press, kind 1, is the first of them.
  ASSERT_TRUE(exk_take_key_event(&first));
  EXPECT_EQ(first.kind, 1);
  EXPECT_EQ(first.flags, 'k');
  // The rest of the k stroke must go before the wait ends, or quiz would receive it.
  ex_flush_key_queue();
  ex_end_wait_input();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  // Emptied so that a quit entry found below can only come from the stroke that follows.
  trace.clear();
  // The code has a small q, 0x40071, unlike the capital that a parsed key name would give.
  stroke('q' | KEY_CTRL);
  ex_tick();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "quit 0"), trace.end()) << "no menu bar is needed";
}

// The filter decides whether an event is queued and may also rewrite its flags in place. For a
// press of a printable key it drops Shift and Caps Lock, since the character already shows them:
// 0x120041 becomes 0x41. Tab and the space keep Shift, which for Tab decides the direction of the
// focus walk.
TEST(KeyFilterTest, QueuesOnlyWhatTheEngineUses) {
  struct Case {
    int kind;
    uint32_t value;
    int queued;
    // Compared only for queued events; in the other rows the value is not looked at.
    uint32_t after;
  } cases[] = {
      {0, 'a', 1, 'a'},
      {1, 0, 0, 0},                                  // no key code
      {1, KEY_SHIFT, 0, 0},                          // only modifiers
      {1, 'A' | KEY_SHIFT | KEY_CAPS_LOCK, 1, 'A'},  // printable: Shift and Caps Lock go
      {1, 9 | KEY_SHIFT, 1, 9 | KEY_SHIFT},          // Shift+Tab keeps its Shift
      {1, ' ' | KEY_SHIFT, 1, ' ' | KEY_SHIFT},      // the space is no printable key
      {2, 'x', 1, 'x'},
      {3, 'x', 0, 'x'},
  };
  for (const Case& c : cases) {
    ExKeyEvent e;
    e.kind = c.kind;
    e.flags = static_cast<int32_t>(c.value);
    EXPECT_EQ(ex_key_filter(&e), c.queued) << c.kind << " " << c.value;
    if (c.queued) {
      EXPECT_EQ(static_cast<uint32_t>(e.flags), c.after) << c.kind << " " << c.value;
    }
  }
}

// Objects that take the focus when shown: Tab walks them top down and
// wraps, Shift+Tab bottom up.
int32_t focusable(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  // Answering 1 to the focus message accepts the focus; other messages go to the default handling.
  if (code == DM_FOCUS_CHANGE) return 1;
  return dobj_default_message(o, code, a);
}

TEST_F(KeysTest, TabWalksTheFocusBothWaysAndWraps) {
  start();
  ex_set_object_kind_handler(9, focusable);
  const IconId a = add(root(), ND_DISPLAY, "a"), b = add(root(), ND_DISPLAY, "b"),
               c = add(root(), ND_DISPLAY, "c");
  // The three objects have the same bounds and differ only in icon and in the number passed last,
  // which is taken from the icon and sets the stacking.
  for (IconId icon : {a, b, c}) {
    DisplayObject o{};
    o.length = sizeof o;
    obj_rect_set(o.bounds, win::RECT{0, 0, 10, 10});
    ASSERT_NE(ex_add_object(&o, 9, icon, 7, 2, static_cast<int32_t>(nd_id_number(icon))), 0u);
  }
  // c has the highest layer: it is the topmost.
  auto focus = [] {
    // The call fills in both values, but the icon alone is enough to tell the objects apart.
    uint32_t icon = 0;
    int16_t n = 0;
    ex_get_focus_object(&icon, &n);
    return icon;
  };
  // Starts the walk from a known state with nothing focused.
  ex_set_focus_object(0, 0);
  EXPECT_TRUE(ex_tab_focus(0));
  EXPECT_EQ(focus(), c) << "no focus: the topmost takes it";
  EXPECT_TRUE(ex_tab_focus(0));
  EXPECT_EQ(focus(), b);
  EXPECT_TRUE(ex_tab_focus(0));
  EXPECT_EQ(focus(), a);
  EXPECT_TRUE(ex_tab_focus(0));
  EXPECT_EQ(focus(), c) << "wraps round to the topmost";
  EXPECT_TRUE(ex_tab_focus(1));
  EXPECT_EQ(focus(), a) << "Shift+Tab from the topmost wraps to the lowest";
  // The focus is released while the handler is still installed. The handler belongs to an object
  // kind and not to the fixture, so the test removes it itself.
  ex_set_focus_object(0, 0);
  ex_set_object_kind_handler(9, nullptr);
}

// Module blocks and records: what is saved comes back, and damaged
// records are refused instead of read past.
struct StoresTest : InputTest {
  // The message keeps a pointer to the caller's block: a save writes into that array and a restore
  // reads from it, so the array must outlive the message.
  static EngineMessage message(uint32_t code, uint8_t* block, int16_t length) {
    EngineMessage m;
    m.code = code;
    m.state = block;
    m.state_length = length;
    return m;
  }
};

TEST_F(StoresTest, HotKeySetsAndHistoryRoundTripAndDamageIsRefused) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  response(quiz, ANS_KEYPRESS, "a|b");
  response(quiz, ANS_KEYPRESS, "p", 3, true);
  start();
  settle();
  uint8_t keys[64] = {};
  EngineMessage save = message(EM_SAVE, keys, 14);
  ASSERT_EQ(ex_hotkey_module(&save), 0);
  EngineMessage restore = message(EM_RESTORE, keys, 14);
  ASSERT_EQ(ex_hotkey_module(&restore), 0);
  EXPECT_TRUE(ex_is_hot_key('a') && ex_is_hot_key('b') && ex_is_hot_key('p'));
  // Only a and b are counted, because the perpetual p is kept in a separate set.
  EXPECT_EQ(set_entry_count(ex_hot_key_set()), 2);

  ex_history_set_count(3);
  ex_history_set_cursor(2);
  ex_history_ids()[0] = quiz;
  uint8_t history[64] = {};
  EngineMessage hsave = message(EM_SAVE, history, 24);
  ASSERT_EQ(ex_history_module(&hsave), 0);
  // Without this reset, the count of 3 checked below could be left over instead of restored.
  ex_history_set_count(0);
  EngineMessage hrestore = message(EM_RESTORE, history, 24);
  ASSERT_EQ(ex_history_module(&hrestore), 0);
  EXPECT_EQ(ex_history_count(), 3);
  EXPECT_EQ(ex_history_cursor(), 2);
  EXPECT_EQ(ex_history_ids()[0], quiz);

  // The blocks hold only the numbers of the records with the variable-length data. They are read
  // here so that the cases can overwrite those records.
  const uint16_t key_record = le_get16(keys + 10);
  const uint16_t history_record = le_get16(history + 22);
  // A hot-key record is a four-byte head with the count, then four bytes per code. A count of 9
  // would need 36 bytes of codes where only 4 follow. The short history array has 396 bytes, 99
  // entries of four bytes where 100 are expected.
  struct Damage {
    const char* what;
    bool hot_keys;
    std::vector<uint8_t> record;  // empty: the block is damaged instead
    int block_at;
    uint32_t block_value;
  } cases[] = {
      {"key count past the record", true, {9, 0, 0, 0, 'a', 0, 0, 0}, 0, 0},
      {"key count short of the record", true, {1, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}, 0, 0},
      {"negative key count", true, {0xFF, 0xFF, 0, 0}, 0, 0},
      {"record shorter than a count", true, {1}, 0, 0},
      {"history count past 100", false, {}, 10, 101},
      {"history cursor past 100", false, {}, 18, 1000},
      {"history cursor past the count", false, {}, 18, 4},
      {"history capacity changed", false, {}, 14, 50},
      {"history array short", false, std::vector<uint8_t>(396, 0), 0, 0},
  };
  for (const Damage& d : cases) {
    uint8_t block[64];
    // Each case starts from a fresh copy of the good block, so changes to a block do not add up.
    std::memcpy(block, d.hot_keys ? keys : history, sizeof block);
    // A rewritten record is not put back, so the short history array has to stay last: the history
    // cases before it need an intact record.
    if (!d.record.empty())
      exrec_put_bytes(d.hot_keys ? key_record : history_record, d.record.data(),
                      static_cast<uint32_t>(d.record.size()));
    // Offset 0 means that the block stays as it was.
    if (d.block_at) le_put32(block + d.block_at, d.block_value);
    EngineMessage m = message(EM_RESTORE, block, d.hot_keys ? 14 : 24);
    EXPECT_EQ(d.hot_keys ? ex_hotkey_module(&m) : ex_history_module(&m), EX_ERR_STATE_LENGTH) << d.what;
  }
  EXPECT_TRUE(ex_is_hot_key('a')) << "a refused restore leaves the sets as they were";
  // The refused history restores likewise leave the count alone, although some of the blocks
  // carried another one.
  EXPECT_EQ(ex_history_count(), 3);
  uint8_t wrong[64] = {};
  std::memcpy(wrong, keys, sizeof wrong);
  le_put16(wrong, 13);
  EngineMessage bad_tag = message(EM_RESTORE, wrong, 14);
  EXPECT_EQ(ex_hotkey_module(&bad_tag), EX_ERR_STATE_LENGTH);
}

}  // namespace
