// Interactions judging learner actions: the order responses are asked in,
// deferred conditional and tries-limit matches, the branches after a match,
// JudgeString on entry, the erase options of feedback, and the judge store
// and perpetual list kept with the engine state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display_test_util.h"
#include "engine/exbutton.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exentry.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exmenu.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exseq.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/smenu.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "fileops/open.h"
#include "frame/le.h"
#include "frame/task.h"
#include "host/pending.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "text/mtresp.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;

// Builds a small flowline under root(), runs it to a waiting interaction and feeds it learner
// actions as JudgeEvents, without window messages. judge() only asks which response an action
// matches; click() also starts that match and runs the flow until it waits again. Results are read
// from the trace, from variables and from the engine's own state. Responses are children of their
// interaction, and the order in which they are added is the flowline order in which they are
// asked.
struct InteractionTest : EngineTest {
  // A response of the type at the end of the interaction's responses.
  static IconId response(IconId interaction, int16_t type, const char* title, int branch = 0,
                         bool perpetual = false) {
    const IconId r = add(interaction, ND_MAP, title);
    ans_set_type(r, type);
    nd_set_attr(r, RO_PERPETUAL, perpetual);
    // Branch values as the tests use them: 0 try again, 1 leave the interaction, 2 continue to
    // later responses, 3 return.
    nd_set_attr(r, RO_BRANCH, branch);
    nd_set_attr(r, RO_STATUS, 0);
    return r;
  }
  static IconId spot(IconId interaction, const char* title, NdRect area, int branch = 0,
                     bool perpetual = false) {
    const IconId r = response(interaction, ANS_HOT_SPOT, title, branch, perpetual);
    nd_set_response_rect(r, &area);
    // Both options are cleared, so a single click inside the area is enough; tests that want a
    // double click set RO_DOUBLE_CLICK afterwards.
    nd_set_attr(r, RO_IN_AREA, 0);
    nd_set_attr(r, RO_DOUBLE_CLICK, 0);
    return r;
  }
  // Steps until the flow waits at an interaction or ends.
  void settle(int limit = 400) {
    // The limit keeps a flow that neither waits nor ends from hanging the test; the assertions
    // after the call then fail instead.
    for (int i = 0; i < limit && !ex_kernel_ended(); ++i) {
      // Only a wait at an interaction counts: at a wait icon the loop goes on ticking until its
      // limit.
      if (ex_kernel_state() == EXK_WAIT && nd_icon_type(ex_current_icon()) == ND_INTERACTION) return;
      ex_tick();
      // Pending screen updates are flushed only when the kernel has no work left to do.
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  }
  static uint32_t judge(JudgeEvent e) {
    uint32_t out[2] = {};
    // Returns the matched response, or 0 for none. Nothing is started, so the flow stays where it
    // was and several points can be judged in a row.
    return ex_judge(&e, out) ? out[0] : 0;
  }
  static JudgeEvent click_at(int x, int y) {
    JudgeEvent e;
    // These tests send kind 3 for a click and kind 6 for a key.
    e.kind = 3;
    e.x = x;
    e.y = y;
    return e;
  }
  // A click judged and its match started, as the mouse handling does.
  uint32_t click(int x, int y) {
    const uint32_t r = judge(click_at(x, y));
    // A judged match has no effect on the flow until it is started here; settle() then runs the
    // branch, so callers see the state after it.
    if (r) ex_match_response(r, 1);
    settle();
    return r;
  }
  std::vector<std::string> matches() const {
    std::vector<std::string> out;
    for (const std::string& line : trace)
      if (line.rfind("match ", 0) == 0) out.push_back(line);
    return out;
  }
  // The expression stored with its trigger data, as the property setters do.
  static void watch(IconId icon, int16_t tag, const char* text) {
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    ASSERT_EQ(ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length), 0) << text;
    // The compiled code is stored first but freed only after the references have been collected
    // from it.
    ASSERT_EQ(nd_put_hand(icon, tag, code, static_cast<uint16_t>(mem_get_size(code))), 0);
    win::HGLOBAL refs = nullptr;
    int16_t size = 0;
    ASSERT_EQ(ex_collect_expr_refs(code, icon, &refs, &size), 0);
    mem_free(code);
    ASSERT_TRUE(refs);
    // The references are stored beside the expression, under its tag plus 2000. Tests that expect
    // a waiting interaction to notice a changed variable use watch(), and the others store the
    // expression alone.
    ASSERT_EQ(nd_put_hand(icon, static_cast<int16_t>(tag + 2000), refs, static_cast<uint16_t>(size)), 0);
    mem_free(refs);
  }
  // The trace names a response by its icon number, not by its full id.
  static std::string match_line(IconId r) { return "match " + std::to_string(nd_id_number(r)); }
};

TEST_F(InteractionTest, OverlappingHotSpotsAndPerpetualOnes) {
  declare("x");
  const IconId earlier = add(root(), ND_INTERACTION, "earlier");
  const IconId leave = spot(earlier, "leave", {0, 0, 10, 10}, 1);
  // This response is perpetual, so it stays in force after the flow has left its interaction for
  // the quiz.
  const IconId menu = spot(earlier, "menu", {200, 200, 240, 240}, 3, true);
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  // The areas overlap on purpose. (110, 110) is inside own, second and big, and own wins by its
  // place in the flowline; (210, 210) is inside menu and big, and goes to menu.
  const IconId first = spot(quiz, "first", {20, 20, 100, 100});
  const IconId own = spot(quiz, "own perpetual", {50, 50, 120, 120}, 0, true);
  const IconId second = spot(quiz, "second", {60, 60, 140, 140});
  const IconId big = spot(quiz, "big", {0, 0, 300, 300});
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), earlier);
  EXPECT_EQ(click(5, 5), leave);
  ASSERT_EQ(ex_current_icon(), quiz);
  EXPECT_TRUE(ex_is_perpetual_listed(menu));
  EXPECT_TRUE(ex_is_perpetual_listed(own));

  struct Case {
    int x, y;
    IconId expected;
  } cases[] = {
      {70, 70, first},     // first of three in flowline order
      {110, 110, own},     // the interaction's own perpetual one in its own place
      {130, 130, second},  //
      {210, 210, menu},    // a perpetual one of another interaction comes before every other
      {290, 5, big},
  };
  for (const Case& c : cases) EXPECT_EQ(judge(click_at(c.x, c.y)), c.expected) << c.x << "," << c.y;
  ex_remove_perpetuals_within(earlier);  // the region that holds it is left
  EXPECT_FALSE(ex_is_perpetual_listed(menu));
  // The same point went to menu before; with menu off the list it falls to big, which reaches to
  // 300.
  EXPECT_EQ(judge(click_at(210, 210)), big);
  EXPECT_EQ(judge(click_at(500, 5)), 0u) << "outside every area";
}

// An Event response whose "suspend other events" option is set holds back
// other events while its branch runs (EventsSuspended 1) and lets them go
// when the branch is done; one without the option leaves them alone.
TEST_F(InteractionTest, AnEventResponseHoldsBackEventsWhileItsBranchRuns) {
  declare("seen");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId holds = response(quiz, ANS_EVENT, "holds");
  nd_set_attr(holds, 0x1010780, 1);
  add(holds, ND_CALC, "note", "seen := EventsSuspended");
  const IconId plain = response(quiz, ANS_EVENT, "plain");
  // The two notes build up digits: 1 from the first branch, then 1 * 10 + 0 = 10. Events still
  // held back in the second branch would give 11.
  add(plain, ND_CALC, "note", "seen := seen * 10 + EventsSuspended");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  // The match is started directly, without an event being judged first.
  ex_match_response(holds, 0);
  settle();
  EXPECT_EQ(value("seen"), "1");
  ASSERT_EQ(ex_current_icon(), quiz) << "try again waits once more";
  ex_match_response(plain, 0);
  settle();
  EXPECT_EQ(value("seen"), "10") << "released when the first branch was done";
}

// A sync point armed at the response of an interaction is reached when one
// of its responses is matched, not before.
TEST_F(InteractionTest, ASyncPointAtTheResponseIsReachedByAMatch) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId r = response(quiz, ANS_EVENT, "r");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  // Point kind 3 stands at the interaction's response and kind 2, used below, after the
  // interaction. Settling without a match must not reach the first one.
  ex_sync_point(3, quiz);
  settle();
  EXPECT_FALSE(ex_sync_due(0));
  ex_match_response(r, 0);
  settle();
  EXPECT_TRUE(ex_sync_due(0));
  // Armed after the interaction, the point is reached when it is left.
  ex_sync_point(2, quiz);
  nd_set_attr(r, RO_BRANCH, 1);
  // The interaction is already running with branch 0, so the branch is changed in the icon's
  // running word as well as in its stored attribute.
  ex_icon_word_set(r, RW_BRANCH, 1u << RW_BRANCH_SHIFT);
  ex_match_response(r, 0);
  EXPECT_FALSE(ex_sync_due(0)) << "not yet left";
  settle();
  EXPECT_TRUE(ex_sync_due(0));
}

// A Return response held by an area match: releasing the hold erases the
// displays shown since the response was entered, and their stamps die.
TEST_F(InteractionTest, ReleasingAHeldReturnResponseErasesWhatItShowed) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId back = spot(quiz, "back", {0, 0, 50, 50}, 3);
  nd_set_attr(back, 7, 3);  // kept while the flow waits again
  const IconId shown = add(back, ND_DISPLAY, "shown");
  // The display gets a picture so that running the branch puts a real object on the screen, with a
  // stamp to follow.
  engine_test::Picture().rect({100, 100, 120, 120}, 0x0000FF).store(shown);
  start();
  settle();
  ASSERT_EQ(click(10, 10), back);
  // A stamp above 0 shows that the object is on the screen; once it has been erased the lookup
  // gives -1.
  const int stamp = engine_test::object_stamp(shown);
  ASSERT_GT(stamp, 0);
  nd_set_attr(back, 7, 0);  // "before next entry", which an area match holds
  // Holding makes back the held Return response, and releasing it clears that again. The stamp is
  // taken before the release because it could not be looked up afterwards.
  ex_hold_area_match(back);
  EXPECT_EQ(ex_held_return(), back);
  ex_release_area_match();
  EXPECT_EQ(engine_test::object_stamp(shown), -1);
  EXPECT_TRUE(ex_stamp_dead(stamp));
  EXPECT_EQ(ex_held_return(), 0u);
  ex_erase_all();
}

TEST_F(InteractionTest, DoubleClickSpotsTakeTheirShortcutOnASingleKey) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId twice = spot(quiz, "twice", {0, 0, 50, 50});
  nd_set_attr(twice, RO_DOUBLE_CLICK, 1);
  // Block 10 of a response holds its shortcut key.
  ASSERT_EQ(nd_put_str(twice, 10, "t"), 0);
  start();
  settle();
  EXPECT_EQ(judge(click_at(10, 10)), 0u);
  JudgeEvent e = click_at(10, 10);
  // The same point is judged three ways: a single click is refused, a double click matches, and
  // one press of the shortcut matches although the response asks for a double click.
  e.double_click = 1;
  EXPECT_EQ(judge(e), twice);
  JudgeEvent key;
  key.kind = 6;
  key.key = 't';
  EXPECT_EQ(judge(key), twice);
}

TEST_F(InteractionTest, ConditionalAheadOfAHotSpot) {
  declare("ready");
  // The calculation runs as the interaction is entered, so the condition is already true when the
  // click is judged.
  const IconId quiz = add(root(), ND_INTERACTION, "quiz", "ready := 1");
  const IconId when = response(quiz, ANS_CONDITIONAL, "ready");
  ASSERT_EQ(ex_store_icon_expr(when, RT_CONDITION, "ready", 0), 0);
  // With 0 the conditional does not match on its own; it is asked only along with another action.
  nd_set_attr(when, RO_AUTOMATIC, 0);
  spot(quiz, "spot", {10, 10, 50, 50});
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  // (20, 20) is inside the spot, but the true conditional stands earlier in the flowline and is
  // returned in its place. (200, 200) is outside the spot, so nothing brings the conditional in.
  EXPECT_EQ(judge(click_at(20, 20)), when) << "the hot spot's match runs the conditional before it";
  EXPECT_EQ(judge(click_at(200, 200)), 0u) << "a condition alone matches nothing";
}

TEST_F(InteractionTest, ContinueRunsEveryLaterMatchThenWaits) {
  declare("n");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  // The four spots share one area, so a single click fits them all and their branches alone decide
  // how far it goes.
  const IconId a = spot(quiz, "a", {0, 0, 100, 100}, 2);
  add(a, ND_CALC, "a1", "n := n * 10 + 1");
  const IconId b = spot(quiz, "b", {0, 0, 100, 100}, 2);
  add(b, ND_CALC, "b1", "n := n * 10 + 2");
  const IconId c = spot(quiz, "c", {0, 0, 100, 100}, 0);
  add(c, ND_CALC, "c1", "n := n * 10 + 3");
  const IconId d = spot(quiz, "d", {0, 0, 100, 100}, 1);
  add(d, ND_CALC, "d1", "n := n * 10 + 4");
  start();
  settle();
  EXPECT_EQ(click(50, 50), a);
  // n goes 0, 1, 12, 123. Reaching d would have made it 1234 and left the interaction.
  EXPECT_EQ(value("n"), "123") << "a, b and c ran in flowline order; try again stops before d";
  EXPECT_EQ(ex_current_icon(), quiz);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  EXPECT_EQ(matches(), (std::vector<std::string>{match_line(a), match_line(b), match_line(c)}));
}

TEST_F(InteractionTest, AContinueWithoutALaterMatchIsTryAgain) {
  declare("n");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId a = spot(quiz, "a", {0, 0, 10, 10}, 2);
  // This area does not hold the click at (5, 5), so a finds no later match to continue to, and the
  // leaving branch of b is not taken.
  spot(quiz, "b", {50, 50, 60, 60}, 1);
  start();
  settle();
  EXPECT_EQ(click(5, 5), a);
  EXPECT_EQ(ex_current_icon(), quiz);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
}

TEST_F(InteractionTest, AFailedEntryIsATryThatATriesLimitSees) {
  declare("done");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId yes = response(quiz, ANS_TEXT_ENTRY, "yes", 1);
  const IconId limit = response(quiz, ANS_TRIES_LIMIT, "limit", 1);
  // The limit is 2. The first "no" makes one try and matches nothing; the second makes two, and
  // the limit response matches and leaves the interaction.
  ASSERT_EQ(ex_store_icon_expr(limit, RT_MAX_TRIES, "2", 0), 0);
  add(root(), ND_CALC, "after", "done := 1");
  start();
  settle();
  ex_set_entry_text(quiz, "no");
  EXPECT_EQ(ex_judge_entry(), 0);
  EXPECT_EQ(ex_tries(quiz), 1);
  // The entry text is set again before the second judging, so that the same wrong answer counts as
  // a new try.
  ex_set_entry_text(quiz, "no");
  EXPECT_EQ(ex_judge_entry(), 1);
  EXPECT_EQ(ex_last_match(quiz), limit);
  run_to_end();
  EXPECT_EQ(value("done"), "1");
  (void)yes;
}

TEST_F(InteractionTest, KeysOfInactiveButtonsAndShieldingTargets) {
  declare("enabled");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz", "enabled := 0");
  const IconId off = response(quiz, ANS_BUTTON_RESPONSE, "Off");
  // The shortcut is stored as "b" and pressed as 'B': case does not matter.
  ASSERT_EQ(nd_put_str(off, 10, "b"), 0);
  ASSERT_EQ(ex_store_icon_expr(off, RT_ACTIVE_IF, "enabled", 0), 0);
  const IconId drag = response(quiz, ANS_TARGET_AREA, "drag");
  // The target lies far from the click, so dropping or clicking at (20, 20) cannot match drag
  // itself.
  const NdRect far{300, 300, 310, 310};
  nd_set_response_rect(drag, &far);
  const IconId piece = add(root(), ND_DISPLAY, "piece");
  // The targets block holds the icon's number in 4 bytes, low byte first. Just one byte is filled
  // in, which is enough while icon numbers stay below 256.
  const uint8_t target[4] = {static_cast<uint8_t>(nd_id_number(piece)), 0, 0, 0};
  ASSERT_EQ(nd_put_block(drag, RT_TARGETS, target, 4), 0);
  const IconId under = spot(quiz, "under", {0, 0, 100, 100});
  start();
  settle();
  JudgeEvent key;
  key.kind = 6;
  key.key = 'B';
  EXPECT_EQ(judge(key), 0u) << "the shortcut of an inactive button";
  ExprValue one = num(1);
  // The condition is evaluated when the key is judged, so no ticks are needed between this change
  // and the next judging.
  ex_set_variable(0, ut_find_user_variable(nd_make_id(1, 0), "enabled"), 0, &one);
  EXPECT_EQ(judge(key), off);

  JudgeEvent on_piece = click_at(20, 20);
  // Naming the piece makes the difference: it is a target of drag, so the event is kept from
  // under, while the same point without an object matches under.
  on_piece.object_icon = piece;
  EXPECT_EQ(judge(on_piece), 0u) << "the click belongs to the draggable object";
  EXPECT_EQ(judge(click_at(20, 20)), under);
}

TEST_F(InteractionTest, JudgeStringMatchesOnEntry) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz", "JudgeString := \"yes\"");
  const IconId yes = response(quiz, ANS_TEXT_ENTRY, "yes", 1);
  // The branch of the first match leaves for this interaction, where "maybe" does not fit "no" and
  // the flow has to wait.
  const IconId again = add(root(), ND_INTERACTION, "again", "JudgeString := \"maybe\"");
  response(again, ANS_TEXT_ENTRY, "no", 1);
  start();
  settle();
  EXPECT_EQ(ex_last_match(quiz), yes) << "matched without waiting";
  ASSERT_EQ(ex_current_icon(), again);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  std::string entry;
  ASSERT_TRUE(ex_get_entry_text(again, &entry));
  EXPECT_EQ(entry, "maybe") << "an unmatched JudgeString becomes the entry text";
}

TEST_F(InteractionTest, AllPerpetualInteractionsDoNotWait) {
  const IconId menu = add(root(), ND_INTERACTION, "menu");
  // A perpetual Return response is the only one here, so the interaction has nothing of its own to
  // wait for and the flow runs on to the calculation. The response is still listed after the end.
  spot(menu, "home", {0, 0, 10, 10}, 3, true);
  declare("after");
  add(root(), ND_CALC, "after", "after := 1");
  start();
  run_to_end();
  EXPECT_EQ(value("after"), "1");
  EXPECT_EQ(ex_perpetual_count(), 1);
}

TEST_F(InteractionTest, PreparedAgainAPerpetualResponseMovesToItsNewPlace) {
  const IconId i = add(root(), ND_INTERACTION, "i");
  const IconId a = spot(i, "a", {0, 0, 1, 1}, 3, true);
  const IconId b = spot(i, "b", {0, 0, 1, 1}, 3, true);
  start();
  ex_add_perpetual(a, 0);
  ex_add_perpetual(b, 0);
  // a is already listed, so it is taken from its old place and put last: a, b becomes b, a, with
  // no duplicate.
  ex_add_perpetual(a, 1);
  std::vector<uint32_t> order;
  ex_for_each_perpetual(
      [](uint32_t r, void* d) {
        static_cast<std::vector<uint32_t>*>(d)->push_back(r);
        // Returning 1 lets the walk go on to the next response.
        return 1;
      },
      &order);
  EXPECT_EQ(order, (std::vector<uint32_t>{b, a}));
}

// ---- The saved judge store and perpetual list ----

TEST_F(InteractionTest, ASavedEventKeepsNoAddresses) {
  JudgeEvent e;
  e.kind = 12;
  e.x = 7;
  e.object_number = 3;
  const char* text = "typed";
  int record = 0;
  e.text = text;
  // The event now carries two addresses, text and external, which would mean nothing after a
  // resume.
  e.external = &record;
  uint8_t bytes[JUDGE_EVENT_SIZE];
  ex_event_to_bytes(&e, bytes);
  // The 4 bytes at 42, the 2 at 46 and the 4 at 48 must be written as zeros, while the plain
  // numbers such as kind and x go through unchanged.
  EXPECT_EQ(le_get32(bytes + 42), 0u);
  EXPECT_EQ(le_get16(bytes + 46), 0u);
  EXPECT_EQ(le_get32(bytes + 48), 0u);
  JudgeEvent back;
  ex_event_from_bytes(bytes, &back);
  EXPECT_EQ(back.kind, 12);
  EXPECT_EQ(back.x, 7);
  EXPECT_EQ(back.object_number, 3);
  EXPECT_EQ(back.external, nullptr);
  EXPECT_EQ(back.text, nullptr);

  const IconId i = add(root(), ND_INTERACTION, "i");
  const IconId ev = response(i, ANS_EVENT, "ev");
  ResponseMessage m;
  m.code = RM_MATCH;
  m.interaction = i;
  m.event = back;
  // The restored event has no external record, so the response has nothing to compare and must
  // cope with the null pointer.
  ex_send_response(ev, &m);
  EXPECT_EQ(m.result, 0) << "a restored event matches no event response";
}

// One damaged or sound record and the result its restore must give: 0 when accepted, 5001 when
// refused. The judge store and the perpetual list tables both use it.
struct StoreCase {
  const char* name;
  std::vector<uint8_t> record;
  int expected;
};

// Writes one entry: a 16-bit tag and a 16-bit length, low byte first, then the data. Odd data gets
// a padding byte that the length does not count: 51 bytes give a length of 51 and 4 + 51 + 1 = 56
// bytes in all.
std::vector<uint8_t> entry(uint16_t tag, std::vector<uint8_t> data) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                              static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}
// Joins the entries and ends them with a zero tag that has no length, so an empty list is 2 bytes.
std::vector<uint8_t> list(std::vector<std::vector<uint8_t>> entries) {
  std::vector<uint8_t> out;
  for (auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  out.push_back(0);
  out.push_back(0);
  return out;
}

TEST_F(InteractionTest, DamagedJudgeStoresAreRefused) {
  // An event must be exactly 52 bytes, so both 51 and 54 are refused. A set starts with a 16-bit
  // count: 3 is refused when one value follows. The entry past the end claims 60 bytes and has 2.
  const StoreCase cases[] = {
      {"empty list", list({}), 0},
      {"an event", list({entry(5, std::vector<uint8_t>(52))}), 0},
      {"short event", list({entry(5, std::vector<uint8_t>(51))}), 5001},
      {"long event", list({entry(5, std::vector<uint8_t>(54))}), 5001},
      {"states", list({entry(0x4005, list({entry(9, {1, 0, 7, 0})}))}), 0},
      {"a set shorter than its count", list({entry(0x4005, list({entry(9, {3, 0, 7, 0})}))}), 5001},
      {"a nested list without its end", list({entry(0x4005, entry(9, {1, 0, 7, 0}))}), 5001},
      {"an entry past the end", {5, 0, 60, 0, 1, 2}, 5001},
      {"no end tag", entry(5, std::vector<uint8_t>(52)), 5001},
  };
  start();
  for (const StoreCase& c : cases) {
    // The engine must be running by now, since the bytes are put into one of its records and the
    // restore finds them by the record's number.
    const uint16_t record = exrec_new_record();
    ASSERT_EQ(exrec_put_bytes(record, c.record.data(), static_cast<uint32_t>(c.record.size())), 0);
    // The state block is the tag 6 and the record number, low byte first: record 300 would be
    // written as 44, 1.
    uint8_t block[4] = {6, 0, static_cast<uint8_t>(record), static_cast<uint8_t>(record >> 8)};
    EngineMessage m;
    m.code = EM_RESTORE;
    m.state = block;
    m.state_length = 4;
    EXPECT_EQ(ex_judge_module(&m), c.expected) << c.name;
  }
  // The block has the right length, but its tag is 5 instead of 6, and it must be refused for
  // that.
  uint8_t wrong_tag[4] = {5, 0, 1, 0};
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state = wrong_tag;
  m.state_length = 4;
  EXPECT_EQ(ex_judge_module(&m), 5001);
}

TEST_F(InteractionTest, DamagedPerpetualListsAreRefused) {
  const IconId i = add(root(), ND_INTERACTION, "i");
  const IconId p = spot(i, "p", {0, 0, 1, 1}, 3, true);
  const IconId q = spot(i, "q", {0, 0, 1, 1}, 0, false);
  // An icon number is written as one byte with a zero after it, which works while this small file
  // has fewer than 256 icons. The 250 below is a number no icon here has.
  const auto n = [](IconId icon) { return static_cast<uint8_t>(nd_id_number(icon)); };
  // The record is a 16-bit count followed by that many 16-bit icon numbers. Each number must name
  // an existing perpetual response and appear once; a count of 2 with one number after it is
  // refused.
  const StoreCase cases[] = {
      {"one", {1, 0, n(p), 0}, 0},
      {"count past the bytes", {2, 0, n(p), 0}, 5001},
      {"not perpetual", {1, 0, n(q), 0}, 5001},
      {"not a response", {1, 0, n(i), 0}, 5001},
      {"no such icon", {1, 0, 250, 0}, 5001},
      {"listed twice", {2, 0, n(p), 0, n(p), 0}, 5001},
      {"no count", {}, 5001},
  };
  start();
  for (const StoreCase& c : cases) {
    const uint16_t record = exrec_new_record();
    ASSERT_EQ(exrec_put_bytes(record, c.record.data(), static_cast<uint32_t>(c.record.size())), 0);
    uint8_t block[4] = {6, 0, static_cast<uint8_t>(record), static_cast<uint8_t>(record >> 8)};
    EngineMessage m;
    m.code = EM_RESTORE;
    m.state = block;
    m.state_length = 4;
    EXPECT_EQ(ex_responses_module(&m), c.expected) << c.name;
  }
}

TEST_F(InteractionTest, StoreAndListSurviveASaveAndResume) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId p = spot(quiz, "p", {0, 0, 10, 10}, 3, true);
  const IconId t = response(quiz, ANS_TEXT_ENTRY, "red green", 0);
  // With this option the words of the answer may come in separate entries, so "red" alone does not
  // match but has to be remembered for the next one.
  nd_set_attr(t, MT_OPT_INCREMENTAL, 1);
  nd_set_attr(t, MT_OPT_SURPLUS_WORDS, 1);
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  ex_set_entry_text(quiz, "red");
  EXPECT_EQ(ex_judge_entry(), 0);
  ASSERT_EQ(ex_save_state(1), 0);
  // The run is stopped before the resume, so the listed response and the match state below must
  // come from the saved records.
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  EXPECT_TRUE(ex_is_perpetual_listed(p));
  KeySet state = ex_load_match_state(t);
  ASSERT_TRUE(state);
  // The one entry is the word "red" matched before the save. The loaded set belongs to the caller,
  // who frees it.
  EXPECT_EQ(set_entry_count(state), 1);
  set_free(state);
}

}  // namespace

namespace {

TEST_F(InteractionTest, AutomaticConditionalsMatchWithoutAnAction) {
  for (int mode : {1, 2}) {
    // The second mode builds its own flow in the same file, so the first round's icons are cleared
    // away first.
    nd_clear_root_children(1);
    declare("ready");
    const IconId quiz = add(root(), ND_INTERACTION, "quiz", "ready := 0");
    const IconId when = response(quiz, ANS_CONDITIONAL, "ready");
    // The condition is stored with its references, so that a change of the variable is noticed
    // while the interaction waits.
    watch(when, RT_CONDITION, "ready");
    nd_set_attr(when, RO_AUTOMATIC, mode);
    ASSERT_EQ(nd_get_attr(when, RO_AUTOMATIC), mode);
    spot(quiz, "spot", {0, 0, 10, 10});
    start();
    settle();
    ASSERT_EQ(ex_current_icon(), quiz) << mode;
    steps(20);
    EXPECT_EQ(ex_last_match(quiz), 0u) << "the condition is false, mode " << mode;
    ExprValue one = num(1);
    ex_set_variable(0, ut_find_user_variable(nd_make_id(1, 0), "ready"), 0, &one);
    // The match may take several ticks and task runs to arrive. The loop ends as soon as it is
    // there, and its bound keeps a missing match from hanging the test.
    for (int i = 0; i < 50 && !ex_last_match(quiz); ++i) {
      ex_tick();
      task_run_due(0xFFFFFFFFu);  // as the idle pass runs the engine's tasks
    }
    EXPECT_EQ(ex_last_match(quiz), when) << "mode " << mode;
    // The run must be over before the next round clears the icons it was using.
    ex_stop();
  }
}

// The active-if condition of a waiting button, menu item and event response
// is watched: when it turns false the button shows inactive, the item is
// greyed and the event response no longer receives events, and back.
TEST_F(InteractionTest, ActiveIfChangesReachButtonsMenuItemsAndEvents) {
  declare("lit");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz", "lit := 1");
  const IconId go = response(quiz, ANS_BUTTON_RESPONSE, "Go");
  const NdRect area{0, 0, 60, 20};
  nd_set_response_rect(go, &area);
  const IconId item = response(quiz, ANS_MENU, "Item");
  const IconId heard = response(quiz, ANS_EVENT, "heard");
  // All three responses watch the same variable, so one assignment has to reach the button, the
  // menu and the event list together.
  for (IconId r : {go, item, heard}) watch(r, RT_ACTIVE_IF, "lit");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  auto button_active = [&] {
    uint16_t flags = 0;
    ex_button_state(go, 1, &flags, nullptr, 0);
    return (flags & BTNF_ACTIVE) != 0;
  };
  auto item_greyed = [&] {
    const SmenuItem* it = smenu_find(ex_menu_model(), static_cast<int>(nd_id_number(item)), 1);
    // A missing item also answers false, which is why the test first asserts that the item is in
    // the menu.
    return it && (it->flags & SMENU_GREYED) != 0;
  };
  auto set_lit = [&](int v) {
    ExprValue value = num(v);
    ex_set_variable(0, ut_find_user_variable(nd_make_id(1, 0), "lit"), 0, &value);
    // The change reaches the screen through ticks and tasks, so a few rounds are run before
    // anything is checked.
    for (int k = 0; k < 5; ++k) {
      ex_tick();
      task_run_due(0xFFFFFFFFu);
    }
  };
  ASSERT_TRUE(smenu_find(ex_menu_model(), static_cast<int>(nd_id_number(item)), 1));
  EXPECT_TRUE(button_active());
  EXPECT_FALSE(item_greyed());
  EXPECT_TRUE(event_response_enabled(heard));
  set_lit(0);
  EXPECT_FALSE(button_active());
  EXPECT_TRUE(item_greyed());
  EXPECT_FALSE(event_response_enabled(heard));
  // The response's running word must agree with the event list: its active bit is cleared too.
  EXPECT_EQ(ex_icon_word(heard) & RW_ACTIVE, 0u);
  set_lit(1);
  EXPECT_TRUE(button_active());
  EXPECT_FALSE(item_greyed());
  EXPECT_TRUE(event_response_enabled(heard));
  ex_jump_to_icon(root(), 3);
  EXPECT_FALSE(event_response_enabled(heard)) << "left with its interaction";
}

// A computed area follows its expressions while the interaction waits: the
// cursor zones read the new area and the button moves with it.
TEST_F(InteractionTest, ComputedAreasFollowTheirExpressions) {
  declare("x");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz", "x := 10");
  const IconId go = response(quiz, ANS_BUTTON_RESPONSE, "Go");
  const NdRect area{0, 0, 60, 20};
  nd_set_response_rect(go, &area);
  // This flag makes the area come from its expressions; the stored edges still serve where there
  // is none.
  nd_set_response_area_computed(go, 1);
  watch(go, RT_AREA_LEFT, "x");
  const IconId where = spot(quiz, "where", {0, 100, 30, 130});
  nd_set_response_area_computed(where, 1);
  // The two areas hang on one variable with different expressions: x = 10 gives 10 and 110, and x
  // = 200 gives 200 and 300.
  watch(where, RT_AREA_LEFT, "x + 100");
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  auto left_of = [](IconId r) {
    // Starting from -1 keeps a failed lookup from passing for a real edge.
    win::RECT out{-1, -1, -1, -1};
    EXPECT_TRUE(ex_get_response_area(r, &out));
    return out.left;
  };
  EXPECT_EQ(left_of(go), 10);
  EXPECT_EQ(left_of(where), 110);
  ExprValue moved = num(200);
  ex_set_variable(0, ut_find_user_variable(nd_make_id(1, 0), "x"), 0, &moved);
  for (int k = 0; k < 5; ++k) {
    ex_tick();
    task_run_due(0xFFFFFFFFu);
  }
  EXPECT_EQ(left_of(go), 200);
  EXPECT_EQ(left_of(where), 300);
  win::RECT shown{};
  ASSERT_TRUE(ex_object_rect(go, 1, &shown));
  EXPECT_EQ(shown.left, 200) << "the button is placed at its new area";
  // Only the left edge is computed, and the stored width of 30 moves with it: the area now runs
  // from 300 to 330, which takes in 310.
  EXPECT_EQ(judge(click_at(310, 110)), where);
  ex_jump_to_icon(root(), 3);
  EXPECT_FALSE(ex_get_response_area(where, nullptr)) << "forgotten once the interaction is left";
  ex_erase_all();
}

// EraseResponse and DisplayResponse in a calculation take a response's own
// display away and bring it back: a button and an entry field, while the
// matched response's map waits for a click between the two.
TEST_F(InteractionTest, CalculationsEraseAndShowAResponsesDisplay) {
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId go = response(quiz, ANS_BUTTON_RESPONSE, "Go");
  const NdRect area{0, 0, 60, 20};
  nd_set_response_rect(go, &area);
  response(quiz, ANS_TEXT_ENTRY, "abc");
  const IconId key = response(quiz, ANS_KEYPRESS, "e");
  // The old context is kept and put back once the calculations have been added, because the
  // setting outlives them.
  const int context = ev_set_calc_context(1);  // the functions that edit a piece compile here
  // The two calls are separate statements, divided by a carriage return.
  add(key, ND_CALC, "erase", "EraseResponse(IconID(\"Go\"))\rEraseResponse(IconID(\"abc\"))");
  IconId waits[2] = {};
  // The waits hold the flow still after each calculation, so the test can look at the displays
  // between erasing and showing.
  waits[0] = add(key, ND_WAIT, "first");
  add(key, ND_CALC, "show", "DisplayResponse(IconID(\"Go\"))\rDisplayResponse(IconID(\"abc\"))");
  waits[1] = add(key, ND_WAIT, "second");
  ASSERT_EQ(ex_store_icon_expr(waits[0], 1007, "0.2", 0), 0);  // a fifth of a second
  nd_set_attr(waits[1], 0x2000780, 1);                         // ends on a click only
  ev_set_calc_context(context);
  cur_piece_set_file(1);
  // The clock is set by hand, so the timed wait ends only when the test moves the time on.
  win::test::set_tick(100000);
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_TRUE(ex_object_exists(go, 1));
  ASSERT_TRUE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  JudgeEvent e;
  e.kind = 6;
  e.key = 'e';
  ASSERT_EQ(judge(e), key);
  ex_match_response(key, 1);
  const auto until = [&](IconId icon) {
    // settle() cannot be used here, since it does not stop at a wait icon. This runs up to 20 idle
    // passes until the given icon is reached.
    for (int k = 0; k < 20 && ex_current_icon() != icon; ++k) ex_idle_pass(TASK_ALL_KINDS);
    return ex_current_icon() == icon;
  };
  ASSERT_TRUE(until(waits[0]));
  EXPECT_FALSE(ex_object_exists(go, 1));
  EXPECT_FALSE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  // Up to 30 steps of 10 make 300 milliseconds, enough to pass the wait of 200.
  for (int k = 0; k < 30 && ex_current_icon() != waits[1]; ++k) {
    win::test::advance_tick(10);
    until(waits[1]);
  }
  ASSERT_EQ(ex_current_icon(), waits[1]);
  EXPECT_TRUE(ex_object_exists(go, 1));
  EXPECT_TRUE(ex_object_exists(quiz, EX_ENTRY_OBJECT));
  cur_piece_set_file(0);
  ex_erase_all();
}

// A perpetual Return response is called from wherever the flow is, counts
// as a try of its own interaction, is not called again while it runs, and a
// call whose branch a calculation changed still comes back.
TEST_F(InteractionTest, CalledPerpetualResponsesReturnOnceEach) {
  declare("n");
  declare("inside");
  // Both counters are zeroed on entry, so the digits read later come from the calls alone.
  const IconId menu = add(root(), ND_INTERACTION, "menu", "n := 0\rinside := 0");
  const IconId go = spot(menu, "go", {0, 0, 10, 10}, 1);
  const IconId help = spot(menu, "help", {200, 200, 240, 240}, 3, true);
  add(help, ND_CALC, "count", "n := n + 1\rBranchPath := 2");  // try again: no longer Return
  const IconId page = spot(menu, "page", {300, 0, 340, 40}, 3, true);
  add(page, ND_CALC, "count", "inside := inside + 1");
  // An interaction inside the response keeps its call open, which is the state needed to try
  // calling it a second time.
  const IconId inner = add(page, ND_INTERACTION, "inner");
  spot(inner, "close", {400, 400, 410, 410}, 1);
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  spot(quiz, "q", {20, 20, 60, 60});
  cur_piece_set_file(1);  // the piece being run is the one open, for BranchPath
  start();
  settle();
  ASSERT_EQ(click(5, 5), go);
  ASSERT_EQ(ex_current_icon(), quiz);
  // Read after go has matched, since that click was a try of the menu as well.
  const int tries = ex_tries(menu);

  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(click(210, 210), help);
    // The calculation adds 1 on each call, so n equal to k shows that one click ran the branch
    // exactly once.
    EXPECT_EQ(value("n"), std::to_string(k));
    EXPECT_EQ(ex_frame_count(), 0) << "the call ended although the branch is no longer Return";
    EXPECT_EQ(ex_current_icon(), quiz);
    EXPECT_EQ(ex_kernel_state(), EXK_WAIT);
  }
  EXPECT_EQ(ex_tries(menu), tries + 2) << "each call counts as a try";

  EXPECT_EQ(click(310, 10), page);
  ASSERT_EQ(ex_current_icon(), inner);
  ASSERT_EQ(ex_frame_count(), 1);
  // The click still matches page, but the frame count stays at 1 and inside stays 1: a response
  // whose call is open is not entered again.
  EXPECT_EQ(click(310, 10), page) << "judged, but not called a second time";
  EXPECT_EQ(ex_current_icon(), inner);
  EXPECT_EQ(ex_frame_count(), 1);
  EXPECT_EQ(value("inside"), "1");
  click(405, 405);  // leaves the inner interaction: the page returns
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(ex_current_icon(), quiz);
  cur_piece_set_file(0);
}

TEST_F(InteractionTest, ComputedAreasAreClamped) {
  const IconId i = add(root(), ND_INTERACTION, "i");
  const IconId r = spot(i, "r", {10, 20, 30, 40});
  nd_set_response_area_computed(r, 1);
  // A case gives left, top, width and height as expressions, with nullptr for none, and expects
  // edges. 100 and 50 give a right edge of 150, and 5 and 7 a bottom of 12. With -5000 and 20 the
  // right edge is -4980 and both edges clamp to -1000; 1990 + 100 = 2090 clamps to 2000.
  struct Case {
    const char *left, *top, *width, *height;
    win::RECT expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, {10, 20, 30, 40}},  // the stored edges
      {"100", "5", "50", "7", {100, 5, 150, 12}},
      {"100", "5", "-20", "7", {100, 5, 100, 12}},  // a width below 0 collapses at the left edge
      {"-5000", "1990", "20", "100", {-1000, 1990, -1000, 2000}},  // right = left + width before the clamp
      {"1 / 0", "\"x\"", nullptr, nullptr, {10, 20, 30, 40}},      // failing expressions keep the stored edge
  };
  for (const Case& c : cases) {
    const char* texts[4] = {c.left, c.top, c.width, c.height};
    for (int k = 0; k < 4; ++k) {
      // The expression of the previous case is removed first; otherwise a nullptr would leave it
      // in force. The four tags follow one another in the order left, top, width, height.
      nd_delete_block(r, static_cast<int16_t>(RT_AREA_LEFT + k));
      if (texts[k]) {
        ASSERT_EQ(ex_store_icon_expr(r, static_cast<int16_t>(RT_AREA_LEFT + k), texts[k], 0), 0) << texts[k];
      }
    }
    win::RECT out{};
    ASSERT_TRUE(ex_response_area(r, &out));
    // The edges are compared as vectors, so a failure prints the four numbers.
    EXPECT_EQ((std::vector<int>{out.left, out.top, out.right, out.bottom}),
              (std::vector<int>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
        << (c.left ? c.left : "-");
  }
}

}  // namespace
