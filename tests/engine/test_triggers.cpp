// Triggers and the trigger store: collecting an expression's dependencies,
// one record per watch, marking and the pass, handlers that remove their
// own record, the timed watch, watches of the mouse evaluated as the
// window's mouse messages arrive, and saving and restoring the list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exwmsg.h"
#include "engine/pending_vars.h"
#include "engine_test_util.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "store/ndcopy.h"
#include "store/ndswap.h"
#include "store/ref.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using engine_test::EngineTest;

// One handler call as record_call saw it. The value is kept as text, so a test can compare it
// after the ExprValue behind it has changed or gone.
struct Call {
  uint32_t owner;
  int16_t expression;
  std::string value;
  int32_t argument;
};
// The handler is a plain function with no user pointer, so it reports through these two globals;
// SetUp resets both before a test's own steps run.
std::vector<Call> g_calls;
bool g_remove_own = false;

// Stands in as the TRIG_DISPLAY handler. The value is turned into text before the optional
// removal, so the recorded call does not depend on what removing the record does to it.
void record_call(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument) {
  g_calls.push_back({owner, expression, expr_test::Cells::text_of(*value), argument});
  if (g_remove_own) ex_deactivate_trigger(owner, expression);
}

// Puts record_call in place of the display handler, adds one icon to own the watches and starts
// the engine. Tests store an expression with watch(), activate it with ex_activate_trigger, change
// its inputs and read g_calls after a pass.
struct TriggerTest : EngineTest {
  TriggerHandler saved = nullptr;
  IconId owner = 0;
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
    g_remove_own = false;
    // The previous handler is kept because the table outlives the fixture; TearDown puts it back
    // before the engine is taken down.
    saved = ex_set_trigger_handler(TRIG_DISPLAY, record_call);
    owner = add(root(), ND_DISPLAY, "shown");
    start();
  }
  void TearDown() override {
    ex_set_trigger_handler(TRIG_DISPLAY, saved);
    EngineTest::TearDown();
  }
  // Compiles the expression into the icon's tag and stores its trigger data
  // as the property setters do.
  static void watch(IconId icon, int16_t tag, const char* text) {
    // An ASSERT in a helper leaves the helper and not the calling test, so after a failure here
    // the test runs on with the icon only partly set up.
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    ASSERT_EQ(ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length), 0) << text;
    ASSERT_EQ(nd_put_hand(icon, tag, code, static_cast<uint16_t>(mem_get_size(code))), 0);
    win::HGLOBAL refs = nullptr;
    int16_t size = 0;
    // The dependencies are collected from the compiled code, so the code is freed after this call
    // and not right after it is stored.
    ASSERT_EQ(ex_collect_expr_refs(code, icon, &refs, &size), 0);
    mem_free(code);
    // Without dependencies refs stays null and no data is stored. Otherwise the data goes under
    // the tag plus 2000: expression 1600 has its dependencies under 3600.
    if (refs) {
      ASSERT_EQ(nd_put_hand(icon, static_cast<int16_t>(tag + 2000), refs, static_cast<uint16_t>(size)), 0);
      mem_free(refs);
    }
  }
  // Assigns through ex_set_variable, the engine's own path, so the change marks the watches of
  // that variable; the handler is called at the next pass.
  static void set(int number, int32_t value) {
    ExprValue v;
    ev_set_integer(value, &v);
    ASSERT_EQ(ex_set_variable(expr_test::kContext, number, 0, &v), 0);
  }
  // An absent tag has length 0 and gives an empty vector, without a read.
  static std::vector<uint8_t> stored(IconId icon, int16_t tag) {
    std::vector<uint8_t> out(nd_get_len(icon, tag));
    if (!out.empty()) nd_get_block(icon, tag, out.data(), static_cast<uint16_t>(out.size()));
    return out;
  }
  // Sends a save or restore to module 4, the trigger store. After a save the block holds two
  // 16-bit fields the tests use: the number of the stored record at 4 and the used size of the
  // list at 6.
  static int send(uint32_t code, uint8_t* block) {
    EngineMessage m;
    m.code = code;
    m.state_length = TRIG_STATE_LENGTH;
    m.state = block;
    return ex_send_module(4, &m);
  }
};

TEST_F(TriggerTest, CollectsEachDependencyOnceWithTheSmallestInterval) {
  const int x = declare("x");
  watch(owner, 1600, "x + x * 2 + Sec + SystemSeconds");
  const std::vector<uint8_t> data = stored(owner, 3600);
  // The data is a 12-byte head and 10-byte entries. The head has the interval at 4 and the kind
  // mask at 8; an entry has its kind at 0 and a 32-bit number at 2. Empty data fails here too, as
  // the unsigned 0 - 12 wraps to a number ending in 4.
  ASSERT_EQ((data.size() - 12) % 10, 0u);
  EXPECT_EQ(le_get32s(data.data() + 4), 500);  // SystemSeconds' 500 beats Sec's 1000
  // Kind k sets bit k: the variable x is kind 1 and the clock values are kind 3, so the mask is 2
  // + 8 = 10.
  EXPECT_EQ(le_get32(data.data() + 8), (1u << 1) | (1u << 3));
  int variable_entries = 0;
  for (size_t at = 12; at < data.size(); at += 10)
    if (le_get16s(data.data() + at) == 1 && le_get32(data.data() + at + 2) == static_cast<uint32_t>(x))
      ++variable_entries;
  // x stands twice in the expression but must be listed once.
  EXPECT_EQ(variable_entries, 1);
  // An expression of constants depends on nothing and stores nothing.
  watch(owner, 1601, "1 + 2");
  EXPECT_EQ(nd_get_len(owner, 3601), 0);
  // With no stored dependencies there is nothing to wait for, so activation answers 0 and adds no
  // record.
  EXPECT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1601, 0, 0), 0);
}

TEST_F(TriggerTest, OneRecordPerOwnerExpressionAndArgument) {
  declare("x");
  watch(owner, 1600, "x");
  EXPECT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 1), 1);
  // Repeating an activation still answers 1, but the existing record is found by owner, expression
  // and argument and no second one is made. A new argument, as below, does make one.
  EXPECT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 1), 1);
  EXPECT_EQ(ex_trigger_count(), 1);
  EXPECT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 2), 1);
  EXPECT_EQ(ex_trigger_count(), 2);
  EXPECT_EQ(ex_trigger_kind_mask(), 1u << 1);
  // Removes by owner and type alone, so both records go, whatever their arguments.
  ex_deactivate_triggers(owner, TRIG_DISPLAY);
  EXPECT_EQ(ex_trigger_count(), 0);
  EXPECT_EQ(ex_trigger_kind_mask(), 0u);
}

// An icon may watch one expression number for two purposes (a text's
// embedded value and a picture's location): removing one type of watch
// leaves the other working, and the kind mask keeps only what the live
// records ask for.
TEST_F(TriggerTest, RemovingOneTypeOfWatchKeepsTheOthersOfTheNumber) {
  const int x = declare("x");
  const IconId other = add(root(), ND_DISPLAY, "other");
  watch(owner, 1600, "x");
  watch(other, 1600, "Sec");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 1), 1);
  ASSERT_EQ(ex_activate_trigger(TRIG_MEDIA, owner, 1600, 0, 0), 1);
  ASSERT_EQ(ex_activate_trigger(TRIG_MEDIA, other, 1600, 0, 0), 1);
  ASSERT_EQ(ex_trigger_count(), 3);
  // The kinds behind Sec are whatever the mask holds besides bit 1, so the test does not have to
  // spell them out.
  const uint32_t variables = 1u << 1, seconds = ex_trigger_kind_mask() & ~variables;
  ASSERT_NE(seconds, 0u);
  ASSERT_NE(ex_trigger_kind_mask() & variables, 0u);

  // The removed record watched x as well. Bit 1 has to stay because the display record still needs
  // it, so the mask must be rebuilt from the remaining records and not just cleared of the removed
  // one's bits.
  ex_deactivate_typed_trigger(owner, TRIG_MEDIA, 1600);
  EXPECT_EQ(ex_trigger_count(), 2);
  EXPECT_EQ(ex_trigger_kind_mask(), variables | seconds) << "the display watch still asks for variables";
  set(x, 4);
  ex_trigger_pass();
  ASSERT_EQ(g_calls.size(), 1u) << "the display watch fires";
  // Argument 1 was given to the display watch, the media watch had 0, so this tells which record
  // fired.
  EXPECT_EQ(g_calls[0].argument, 1);

  ex_deactivate_typed_trigger(owner, TRIG_DISPLAY, 1600);
  EXPECT_EQ(ex_trigger_count(), 1);
  EXPECT_EQ(ex_trigger_kind_mask(), seconds) << "no live record watches a variable";
  // Owner and expression match a live record but the type does not, so nothing may be removed.
  ex_deactivate_typed_trigger(other, TRIG_DISPLAY, 1600);
  EXPECT_EQ(ex_trigger_count(), 1) << "another type's record stays";
  ex_deactivate_typed_trigger(other, TRIG_MEDIA, 1600);
  EXPECT_EQ(ex_trigger_count(), 0);
  EXPECT_EQ(ex_trigger_kind_mask(), 0u);
}

TEST_F(TriggerTest, TwoChangesBeforeAPassEvaluateOnceAndAnEqualValueCallsNothing) {
  const int x = declare("x");
  watch(owner, 1600, "x * 10");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 7), 1);
  set(x, 1);
  set(x, 2);
  EXPECT_TRUE(ex_trigger_pending());
  ex_trigger_pass();
  // The two assignments marked the same record once, and the pass evaluates with the latest value:
  // 2 * 10 = 20, with no call for the 10 in between.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].value, "20");
  EXPECT_EQ(g_calls[0].argument, 7);
  EXPECT_FALSE(ex_trigger_pending());
  ex_trigger_pass();
  set(x, 2);  // marked, evaluated, the same value: no call
  ex_trigger_pass();
  EXPECT_EQ(g_calls.size(), 1u);
  ExprValue last;
  ASSERT_TRUE(ex_trigger_last_value(owner, 1600, &last));
  EXPECT_EQ(text_of(last), "20");
  ev_free_value(&last);
  // A calculation's own assignments, fast path included, are changes too.
  EXPECT_EQ(result("x := 3", true).find("error"), std::string::npos);
  ex_trigger_pass();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].value, "30");
}

TEST_F(TriggerTest, AKindNoRecordListsMarksNothing) {
  declare("x");
  watch(owner, 1600, "x");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  ex_trigger_pass();  // activation leaves nothing pending; a first pass is harmless
  // The one record lists kind 1, so the mask is 2. Kinds 5 and 2 are not in it, and neither the
  // deferred notice nor the immediate one may mark or call anything, even with the owner's own id
  // as the number.
  ex_notify_trigger(5, owner);
  ex_fire_trigger_now(2, owner);
  EXPECT_FALSE(ex_trigger_pending());
  EXPECT_TRUE(g_calls.empty());
}

// The window's mouse messages reach the watches at once: a move those of
// the pointer's place (kind 7), a press or release of the left button
// those of the buttons (kind 6); the other buttons fire kind 6 too.
TEST_F(TriggerTest, MouseWatchesAreEvaluatedAsTheMouseMessagesArrive) {
  win::ShowWindow(stage, win::SW_SHOW);
  watch(owner, 1600, "MouseDown");
  watch(owner, 1601, "CursorX");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1601, 0, 0), 1);
  ASSERT_EQ(ex_trigger_kind_mask() & (1u << 6 | 1u << 7), 1u << 6 | 1u << 7);
  ex_trigger_pass();
  // Drops whatever the first pass reported, so the lists below hold just the calls caused by the
  // mouse.
  g_calls.clear();
  // The simulated pointer takes screen coordinates while ex_route_mouse is given client ones; both
  // must name the same point of the stage.
  auto screen = [this](int x, int y) {
    win::POINT p{x, y};
    win::ClientToScreen(stage, &p);
    return p;
  };
  auto calls_of = [](int16_t expression) {
    std::vector<std::string> out;
    for (const Call& c : g_calls)
      if (c.expression == expression) out.push_back(c.value);
    return out;
  };
  win::POINT p = screen(40, 30);
  // The pointer's state is set before its message is routed, because the watches are evaluated
  // inside ex_route_mouse: no ex_trigger_pass follows before the calls are checked. The value is
  // the client x, 40.
  win::test::mouse_move(p.x, p.y);
  ex_route_mouse(win::WM_MOUSEMOVE, 40, 30);
  EXPECT_EQ(calls_of(1601), std::vector<std::string>{"40"});
  EXPECT_TRUE(calls_of(1600).empty()) << "the button did not change";

  win::test::mouse_button(0, true, p.x, p.y);
  ex_route_mouse(win::WM_LBUTTONDOWN, 40, 30);
  EXPECT_EQ(calls_of(1600), std::vector<std::string>{"1"});
  win::test::mouse_button(0, false, p.x, p.y);
  ex_route_mouse(win::WM_LBUTTONUP, 40, 30);
  EXPECT_EQ(calls_of(1600), (std::vector<std::string>{"1", "0"}));

  p = screen(75, 30);
  win::test::mouse_move(p.x, p.y);
  ex_route_mouse(win::WM_MOUSEMOVE, 75, 30);
  EXPECT_EQ(calls_of(1601), (std::vector<std::string>{"40", "75"}));
  // The second move must not evaluate the button watch into another call: still the press and the
  // release.
  EXPECT_EQ(calls_of(1600).size(), 2u);
}

TEST_F(TriggerTest, AHandlerThatRemovesItsRecordKeepsNoValue) {
  const int x = declare("x");
  watch(owner, 1600, "x + 1");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  // The handler now removes the record while the pass is still working on it. The pass must not
  // store the new value in that record afterwards, which the failed ex_trigger_last_value below
  // shows.
  g_remove_own = true;
  set(x, 4);
  ex_trigger_pass();
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(ex_trigger_count(), 0);
  ExprValue last;
  EXPECT_FALSE(ex_trigger_last_value(owner, 1600, &last));
  ev_free_value(&last);
  // The removed record is dropped when the list is next compacted.
  watch(owner, 1601, "x");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1601, 0, 0), 1);
  // The end record takes 46 bytes and a record with one dependency 46 + 10 = 56, together 102. Had
  // the removed record stayed, the size would be 158.
  EXPECT_EQ(ex_trigger_used(), 46u + 56u);
}

TEST_F(TriggerTest, ATimedWatchIsEvaluatedByItsTaskEachSecond) {
  // A fixed clock keeps both task calls below in the same second, so the second evaluation finds
  // an equal value and calls nothing.
  win::test::set_tick(100000);
  watch(owner, 1600, "Sec");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  // The task is found by the owner and the expression number, the same pair that ex_trigger_task
  // receives.
  EXPECT_TRUE(ex_task_exists(EXT_TRIGGER, static_cast<int32_t>(owner), 1600));
  // The task evaluates the record; each new second is a new value.
  EXPECT_EQ(ex_trigger_task(static_cast<int32_t>(owner), 1600), 1);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(ex_trigger_task(static_cast<int32_t>(owner), 1600), 1);
  EXPECT_EQ(g_calls.size(), 1u);  // the same second
  ex_deactivate_trigger(owner, 1600);
  // The answer 1 keeps the task going; 0, once the record is gone, ends it.
  EXPECT_EQ(ex_trigger_task(static_cast<int32_t>(owner), 1600), 0);  // its task ends
}

// Driven time alone moves the watch: its task comes due each second and
// Sec, read from the same clock, has moved on by then.
TEST_F(TriggerTest, ATimedWatchFiresEachSecondOfDrivenTime) {
  // A destructor gives the real clock back even when a failed ASSERT returns early; otherwise
  // later tests would run on driven time.
  struct RealClockAfter {
    ~RealClockAfter() { win::test::use_real_clock(); }
  } real_clock_after;
  win::test::set_tick(100000);
  watch(owner, 1600, "Sec");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  // The first second gives the record its first value, a baseline for the loop. The clock goes
  // from 100000 to 101000, then by 1000 in each round up to 104000.
  win::test::advance_tick(1000);
  task_run_due(TASK_ALL_KINDS);
  // The loop reads g_calls.back(), which needs at least one call.
  ASSERT_FALSE(g_calls.empty());
  for (int second = 1; second <= 3; ++second) {
    const size_t before = g_calls.size();
    const std::string last = g_calls.back().value;
    task_run_due(TASK_ALL_KINDS);
    EXPECT_EQ(g_calls.size(), before) << "no time has passed";
    win::test::advance_tick(1000);
    task_run_due(TASK_ALL_KINDS);
    ASSERT_EQ(g_calls.size(), before + 1) << "second " << second;
    EXPECT_NE(g_calls.back().value, last);
  }
}

TEST_F(TriggerTest, StoredDataThatIsNotWholeIsIgnored) {
  declare("x");
  watch(owner, 1600, "x");
  const std::vector<uint8_t> good = stored(owner, 3600);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {{"a byte short", {good.begin(), good.end() - 1}},
                             {"the head alone cut", {good.begin(), good.begin() + 8}},
                             {"kind 0", good},
                             {"kind 32", good}};
  // Offset 12 is the kind of the first entry, right after the head. Kinds are bits of a 32-bit
  // mask, so 32 has no bit, and 0 is refused as well.
  le_put16(cases[2].data.data() + 12, 0);
  le_put16(cases[3].data.data() + 12, 32);
  for (const Case& c : cases) {
    ASSERT_EQ(nd_put_block(owner, 3600, c.data.data(), static_cast<uint16_t>(c.data.size())), 0);
    // Broken data is treated like an expression without dependencies: activation answers 0 and
    // leaves no record behind.
    EXPECT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 0) << c.what;
    EXPECT_EQ(ex_trigger_count(), 0) << c.what;
  }
}

TEST_F(TriggerTest, AWatchThatCannotBeAddedIsReportedOnce) {
  declare("x");
  watch(owner, 1600, "x");
  // A new argument makes a new record, so counting it up fills the list until activation is
  // refused; 5000 is a stop in case it never is.
  int32_t argument = 0;
  while (ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, argument) == 1 && argument < 5000) ++argument;
  EXPECT_LT(argument, 5000);
  EXPECT_LE(ex_trigger_used(), TRIG_BLOCK_LIMIT);
  EXPECT_TRUE(ex_problem_shown());
  const int count = ex_trigger_count();
  // argument + 1 has no record yet, so this asks for a new one and not for an existing one, and is
  // refused without changing the list.
  EXPECT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, argument + 1), 0);
  EXPECT_EQ(ex_trigger_count(), count);
}

TEST_F(TriggerTest, SavingRightAfterInitWritesTheEndRecordAlone) {
  uint8_t block[TRIG_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_SAVE, block), 0);
  // An empty list still holds its 46-byte end record, so the used size is never 0, even before any
  // watch was added.
  EXPECT_EQ(le_get16(block + 6), 46);
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(le_get16(block + 4), &size);
  ASSERT_TRUE(h);
  EXPECT_EQ(size, 46u);
  EXPECT_EQ(le_get32s(static_cast<uint8_t*>(mem_deref(h)) + 2), TRIG_END);
  mem_free(h);
}

TEST_F(TriggerTest, ARestoredListEvaluatesEveryRecordAtTheNextPass) {
  const int x = declare("x");
  watch(owner, 1600, "\"value \" ^ x");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  set(x, 5);
  ex_trigger_pass();
  ASSERT_EQ(g_calls.size(), 1u);
  uint8_t block[TRIG_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_SAVE, block), 0);
  // The held value is saved empty: it names memory of this run.
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(le_get16(block + 4), &size);
  ASSERT_TRUE(h);
  ExprValue empty;
  ev_init_value(&empty);
  const auto* r = static_cast<const uint8_t*>(mem_deref(h));
  // Compared byte for byte with a freshly initialized value, so no pointer may be left in any
  // field. The flag word at 12 must agree and not claim a held value.
  EXPECT_EQ(std::memcmp(r + 14, &empty, sizeof empty), 0);
  EXPECT_EQ(le_get16(r + 12) & TRF_HELD, 0);
  mem_free(h);
  ASSERT_EQ(send(EM_RESTORE, block), 0);
  EXPECT_EQ(ex_trigger_count(), 1);
  EXPECT_TRUE(ex_trigger_pending());
  ex_trigger_pass();
  ASSERT_EQ(g_calls.size(), 2u);  // no value held: the unchanged value is handed over again
  EXPECT_EQ(g_calls[1].value, "value 5");
}

TEST_F(TriggerTest, ADamagedListIsRefusedWhole) {
  declare("x");
  watch(owner, 1600, "x");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  uint8_t block[TRIG_STATE_LENGTH] = {};
  ASSERT_EQ(send(EM_SAVE, block), 0);
  const uint16_t record = le_get16(block + 4);
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(record, &size);
  ASSERT_TRUE(h);
  const std::vector<uint8_t> good(static_cast<uint8_t*>(mem_deref(h)),
                                  static_cast<uint8_t*>(mem_deref(h)) + size);
  mem_free(h);
  // One 56-byte record from offset 0, then the end record from 56 to 102; the cases below damage
  // this layout.
  ASSERT_EQ(good.size(), 46u + 56u);
  struct Case {
    const char* what;
    uint32_t at;  // 0xFFFF: the used size in the state block
    uint16_t value;
    bool word;  // a 16-bit field (else 32-bit)
  };
  // With 102 bytes in use: 45 is below the 46-byte head, 57 leaves 11 bytes where entries take 10,
  // and 200 runs past the end. A used size of 400 exceeds the stored bytes, and 60 falls between
  // the end record's start at 56 and its end at 102.
  const Case cases[] = {
      {"a record shorter than its head", 0, 45, true},   {"a part entry", 0, 57, true},
      {"a record past the used size", 0, 200, true},     {"an unknown type", 2, 12, false},
      {"a second end record early", 2, 1, false},        {"a used size past the record", 0xFFFF, 400, true},
      {"a used size inside a record", 0xFFFF, 60, true},
  };
  for (const Case& c : cases) {
    // Both the list and the state block are copied anew, so a case carries its own damage and none
    // from the case before.
    std::vector<uint8_t> bad = good;
    uint8_t state[TRIG_STATE_LENGTH];
    std::memcpy(state, block, sizeof state);
    if (c.at == 0xFFFF)
      le_put16(state + 6, c.value);
    else if (c.word)
      le_put16(bad.data() + c.at, c.value);
    else
      le_put32(bad.data() + c.at, c.value);
    ASSERT_EQ(exrec_put_bytes(record, bad.data(), static_cast<uint32_t>(bad.size())), 0);
    EXPECT_EQ(send(EM_RESTORE, state), EX_ERR_STATE_LENGTH) << c.what;
    EXPECT_EQ(ex_trigger_count(), 1) << c.what;  // the list in memory stays
  }
  // Built by hand because send() passes the right length. The last case damaged just its copy of
  // the state block and stored the good bytes again, so the length of 13 is the one thing left to
  // refuse.
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state_length = 13;
  m.state = block;
  EXPECT_EQ(ex_send_module(4, &m), EX_ERR_STATE_LENGTH);
}

TEST_F(TriggerTest, DeletedOwnersLoseTheirRecords) {
  declare("x");
  const IconId other = add(root(), ND_DISPLAY, "other");
  watch(owner, 1600, "x");
  watch(other, 1600, "Sec");
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, owner, 1600, 0, 0), 1);
  ASSERT_EQ(ex_activate_trigger(TRIG_DISPLAY, other, 1600, 0, 0), 1);
  nd_unlink_icon(other);
  nd_delete_icon(other);
  const uint8_t notice[16] = {};
  // The records of deleted icons go when the edit is announced. Sec's kinds leave the mask with
  // them, and x's bit, 1 << 1 = 2, remains.
  ex_broadcast_edit(EX_EDIT_ICONS_DELETED, notice);
  EXPECT_EQ(ex_trigger_count(), 1);
  EXPECT_EQ(ex_trigger_kind_mask(), 1u << 1);
}

TEST_F(TriggerTest, StoredDataSwapsBothWaysAndTheStoreRewritesItsReferences) {
  const int x = declare("x");
  watch(owner, 1600, "x + Sec");
  std::vector<uint8_t> data = stored(owner, 3600);
  const std::vector<uint8_t> before = data;
  ASSERT_EQ(ex_swap_trigger_data(data.data(), static_cast<uint16_t>(data.size()), 0), 0);
  EXPECT_NE(data, before);
  // Sec's interval of 1000 is stored as E8 03 00 00; reversed it is 00 00 03 E8, so the byte from
  // offset 4 is now at 7.
  EXPECT_EQ(data[4 + 3], before[4]);  // the interval's bytes reversed
  ASSERT_EQ(ex_swap_trigger_data(data.data(), static_cast<uint16_t>(data.size()), 1), 0);
  EXPECT_EQ(data, before);
  // Three bytes less cuts into the last 10-byte entry, and data that is not whole must be refused.
  EXPECT_NE(ex_swap_trigger_data(data.data(), static_cast<uint16_t>(data.size() - 3), 1), 0);
  // The store's walk sees the variable and may move it.
  ASSERT_TRUE(ref_hooks().list_refs);
  bool changed = false;
  // Captures nothing, so it can be passed as a plain function pointer; the number to look for
  // comes through user. Writing item->number changes the reference in the data itself, and the
  // walk reports that through changed.
  const auto renumber = [](RefListItem* item, void* user) {
    if (item->kind == 1 && item->number == *static_cast<int*>(user)) item->number = 99;
    return true;
  };
  int number = x;
  ASSERT_EQ(
      ref_hooks().list_refs(data.data(), static_cast<uint16_t>(data.size()), renumber, &number, &changed), 0);
  EXPECT_TRUE(changed);
  // Reads the entries again from the raw bytes, so the new number must really be in the data and
  // not just in the item handed to the callback.
  bool found = false;
  for (size_t at = 12; at < data.size(); at += 10)
    found = found || (le_get16s(data.data() + at) == 1 && le_get32(data.data() + at + 2) == 99u);
  EXPECT_TRUE(found);
}

}  // namespace
