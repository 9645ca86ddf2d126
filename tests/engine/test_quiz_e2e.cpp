// A quiz piece built through the store and run by idle steps: a question
// display, an interaction whose responses are judged from clicks, drops and
// a JudgeString answer, the branches they take, the score and judging
// counters, and the feedback displays erased or kept by their options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_test_util.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine_test_util.h"
#include "fileops/open.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "text/mtresp.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;

// COLORREF keeps red in the low byte, while the pixels read back keep it in the high byte, so red
// is 0x0000FF when drawn and 0xFF0000 when checked. Green sits in the middle and reads the same
// either way.
constexpr win::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
constexpr uint32_t kRedPx = 0xFF0000, kGreenPx = 0x00FF00, kWhitePx = 0xFFFFFF;

struct QuizTest : EngineTest {
  IconId question = 0, start_here = 0, go = 0, hint = 0, quiz = 0, bonus = 0, a = 0, b = 0, answer = 0,
         limit = 0;

  // Adds one response to an interaction as a map whose branch can be filled afterwards. In these
  // pieces branch 0 tries again, 1 exits and 2 continues to later responses; status 1 counts as
  // correct, 2 as wrong. A null score stores no expression.
  IconId response(IconId interaction, int16_t type, const char* title, int branch, int status,
                  const char* score, int erase = 3) {
    const IconId r = add(interaction, ND_MAP, title);
    ans_set_type(r, type);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, branch);
    nd_set_attr(r, RO_STATUS, status);
    nd_set_attr(r, 7, erase);
    if (score) {
      EXPECT_EQ(ex_store_icon_expr(r, RT_SCORE, score, 0), 0);
    }
    return r;
  }
  // A response matched by a single click inside the area. Responses are judged in the order they
  // were added, so where areas overlap the order of the calls decides which one answers.
  IconId spot(IconId interaction, const char* title, NdRect area, int branch, int status, const char* score,
              int erase = 3) {
    const IconId r = response(interaction, ANS_HOT_SPOT, title, branch, status, score, erase);
    nd_set_response_rect(r, &area);
    nd_set_attr(r, RO_IN_AREA, 0);
    nd_set_attr(r, RO_DOUBLE_CLICK, 0);
    return r;
  }
  void feedback(IconId r, const char* title, win::RECT box, win::COLORREF colour) {
    const IconId d = add(r, ND_DISPLAY, title);
    Picture().rect(box, colour).store(d);
  }

  // Builds the flow question, start, quiz, counts. The order of the calls is part of the test: it
  // sets the order on the flow line and, within an interaction, which response is asked first.
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    for (const char* v : {"guess", "bonusOn", "hints", "counts"}) declare(v);
    question = add(root(), ND_DISPLAY, "question");
    Picture().rect({10, 170, 60, 200}, kGreen).store(question);

    start_here = add(root(), ND_INTERACTION, "start");
    go = spot(start_here, "go", {0, 0, 10, 10}, 1, 0, nullptr);
    // Overlaps "go", which was added first and therefore takes a click at (5, 5). Being perpetual,
    // this spot stays active after the flow has left the start interaction.
    hint = spot(start_here, "hint", {0, 0, 40, 40}, 0, 0, nullptr);
    nd_set_attr(hint, RO_PERPETUAL, 1);
    add(hint, ND_CALC, "count hint", "hints := hints + 1");

    // The attached calculation hands guess to JudgeString, so a value set in a branch is judged as
    // the learner's answer when the flow comes back to the quiz.
    quiz = add(root(), ND_INTERACTION, "quiz", "JudgeString := guess");
    bonus = response(quiz, ANS_CONDITIONAL, "bonus", 0, 0, "5");
    ASSERT_EQ(ex_store_icon_expr(bonus, RT_CONDITION, "bonusOn", 0), 0);
    nd_set_attr(bonus, RO_AUTOMATIC, 0);
    // Clears its own condition first; left on, the conditional could match again on the way back.
    // The words are given in the opposite order and another case than the answer's title, to
    // exercise the two text options set below.
    add(bonus, ND_CALC, "bonus answer", "bonusOn := 0\rguess := \"capital Paris\"");
    // The areas of A and B share the square from 60 to 120. A click at (100, 100) lies in both,
    // one at (150, 150) in B alone.
    a = spot(quiz, "A", {20, 20, 120, 120}, 2, 1, "10", 3);
    feedback(a, "fa", {200, 150, 230, 180}, kRed);
    b = spot(quiz, "B", {60, 60, 160, 160}, 0, 2, "-2", 0);
    feedback(b, "fb", {240, 150, 270, 180}, kBlue);
    add(b, ND_CALC, "wrong guess", "guess := \"rome\"");
    // The title is the text to match: "capital Paris" fits "paris capital" because word order and
    // case are both ignored.
    answer = response(quiz, ANS_TEXT_ENTRY, "paris capital", 1, 1, "20");
    // The answer's field, clear of the feedback boxes.
    const int16_t field[4] = {10, 205, 150, 223};
    nd_put_block(quiz, 13, field, sizeof field);
    nd_set_attr(answer, MT_OPT_ANY_ORDER, 1);
    nd_set_attr(answer, MT_OPT_IGNORE_CASE, 1);
    nd_set_attr(answer, MT_OPT_SURPLUS_WORDS, 0);
    // Added last, so a matching answer on the third try is taken before the limit is.
    limit = response(quiz, ANS_TRIES_LIMIT, "limit", 1, 2, nullptr);
    ASSERT_EQ(ex_store_icon_expr(limit, RT_MAX_TRIES, "3", 0), 0);

    // Runs once the quiz is left and freezes the counters in one string. In the first test the
    // score adds up to 10 - 2 + 5 + 20 = 33, from A, B, bonus and answer.
    add(root(), ND_CALC, "counts",
        "counts := JudgedInteractions ^ \",\" ^ JudgedResponses ^ \",\" ^ TotalCorrect ^ \",\" ^ TotalWrong "
        "^ "
        "\",\" ^ FirstTryCorrect ^ \",\" ^ FirstTryWrong ^ \",\" ^ TotalScore");
  }

  void TearDown() override {
    ex_erase_all();  // the displays still on screen
    EngineTest::TearDown();
  }
  // One idle step. The pending window update is flushed only when the kernel is not busy.
  void step() {
    ex_tick();
    if (!ex_kernel_busy()) ex_flush_pending_update();
  }
  // Steps until the flow waits in an interaction or the piece ends. The wait is tested before each
  // step, so a piece already waiting gets no further tick. The bound of 400 turns a flow that
  // never settles into a failed check instead of a hang.
  void settle() {
    for (int i = 0; i < 400 && !ex_kernel_ended(); ++i) {
      if (ex_kernel_state() == EXK_WAIT && nd_icon_type(ex_current_icon()) == ND_INTERACTION) break;
      step();
    }
    ex_flush_pending_update();
  }
  // Judges the event, lets the flow take the matched response's branch and runs on to the next
  // wait. Answers the first response matched, or 0 if there was none; later matches of a
  // continuing branch show up in the trace.
  uint32_t act(JudgeEvent e) {
    uint32_t out[2] = {};
    const uint32_t r = ex_judge(&e, out) ? out[0] : 0;
    if (r) ex_match_response(r, 1);
    settle();
    return r;
  }
  static JudgeEvent click(int x, int y) {
    JudgeEvent e;
    e.kind = 3;
    e.x = x;
    e.y = y;
    return e;
  }
  // Must equal the trace's line for entering an icon, number and type included, since story()
  // compares whole lines.
  std::string line(IconId icon) const {
    return "enter " + std::to_string(nd_id_number(icon)) + " " + std::to_string(nd_icon_type(icon));
  }
  std::string matched(IconId icon) const { return "match " + std::to_string(nd_id_number(icon)); }
  // The trace with only the icons named here, by name.
  std::vector<std::string> story(const std::vector<std::pair<IconId, std::string>>& names) const {
    // The result follows the order of the trace, not of the names passed in, and an icon that was
    // never entered or matched leaves nothing. Naming an icon that should stay out of the flow
    // thus checks its absence.
    std::vector<std::string> out;
    for (const std::string& l : trace)
      for (const auto& [icon, name] : names) {
        if (l == line(icon)) out.push_back(name);
        if (l == matched(icon)) out.push_back("matched " + name);
      }
    return out;
  }
  bool box_is(const engine_test::Pixels& p, win::RECT r, uint32_t px) const {
    // A box reaching past the right or bottom edge of the picture fails the check instead of being
    // read outside it. Right and bottom are exclusive.
    if (r.right > p.w || r.bottom > p.h) return false;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (p.at(x, y) != px) return false;
    return true;
  }
};

TEST_F(QuizTest, ClicksDropsAndAJudgedAnswer) {
  start();
  settle();
  ASSERT_EQ(ex_current_icon(), start_here);
  EXPECT_EQ(act(click(5, 5)), go);
  ASSERT_EQ(ex_current_icon(), quiz);
  ASSERT_EQ(ex_kernel_state(), EXK_WAIT);

  // The perpetual hot spot of the earlier interaction comes before the
  // quiz's own overlapping spot.
  {
    JudgeEvent e = click(30, 30);
    uint32_t out[2] = {};
    // Judging alone does not move the flow: without ex_match_response the hint's branch never
    // runs, and the hint stays out of the story checked below.
    ASSERT_EQ(ex_judge(&e, out), 1);
    EXPECT_EQ(out[0], hint);
  }

  // Both overlapping spots: A continues to B, B tries again.
  EXPECT_EQ(act(click(100, 100)), a);
  EXPECT_EQ(ex_current_icon(), quiz);
  EXPECT_EQ(ex_kernel_state(), EXK_WAIT) << "rome matched nothing, so the quiz waits";
  engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_TRUE(box_is(p, {10, 170, 60, 200}, kGreenPx)) << "the question";
  EXPECT_TRUE(box_is(p, {200, 150, 230, 180}, kRedPx)) << "A's feedback is never erased";
  EXPECT_TRUE(box_is(p, {240, 150, 270, 180}, kWhitePx)) << "B's feedback went before the next entry";
  // A and B both matched, but from a single click, which counts as one try.
  EXPECT_EQ(ex_tries(quiz), 1);

  // A drop on no target and a click outside every area are ignored.
  JudgeEvent drop;
  drop.kind = 4;
  drop.drop_x = 150;
  drop.drop_y = 150;
  EXPECT_EQ(act(drop), 0u);
  EXPECT_EQ(act(click(300, 10)), 0u);
  EXPECT_EQ(ex_tries(quiz), 1);

  // With the bonus on, the conditional before B takes B's click; its branch
  // gives the answer that JudgeString judges before the next wait.
  ExprValue one = num(1);
  // Sets the variable from outside the flow, so the conditional is first true when the next click
  // is judged.
  ex_set_variable(0, ut_find_user_variable(nd_make_id(1, 0), "bonusOn"), 0, &one);
  EXPECT_EQ(act(click(150, 150)), bonus);
  run_to_end();
  EXPECT_EQ(ex_last_match(quiz), answer);
  // The three tries are the click on A and B, the click taken by the bonus, and the answer
  // supplied through JudgeString.
  EXPECT_EQ(ex_tries(quiz), 3);

  EXPECT_EQ(
      story({{question, "question"},
             {start_here, "start"},
             {go, "go"},
             {quiz, "quiz"},
             {a, "A"},
             {b, "B"},
             {bonus, "bonus"},
             {answer, "answer"},
             {limit, "limit"},
             {hint, "hint"}}),
      (std::vector<std::string>{"question", "start", "matched go", "go", "quiz", "matched A", "A",
                                "matched B", "B", "matched bonus", "bonus", "matched answer", "answer"}));
  // Interactions judged, responses judged, correct, wrong, first-try
  // correct and wrong, score.
  EXPECT_EQ(value("counts"), "1,4,2,1,1,1,33");
  p = engine_test::stage_pixels(stage);
  EXPECT_TRUE(box_is(p, {200, 150, 230, 180}, kRedPx));
}

TEST_F(QuizTest, ATriesLimitOfThreeEndsTheQuizOnTheThirdTry) {
  start();
  settle();
  act(click(5, 5));
  ASSERT_EQ(ex_current_icon(), quiz);
  for (int n = 0; n < 2; ++n) {
    // "berlin" matches no response, so judging answers 0, yet each entry still uses up a try. The
    // third one reaches the limit and matches it.
    ex_set_entry_text(quiz, "berlin");
    EXPECT_EQ(ex_judge_entry(), 0) << n;
    settle();
  }
  EXPECT_EQ(ex_tries(quiz), 2);
  ex_set_entry_text(quiz, "berlin");
  EXPECT_EQ(ex_judge_entry(), 1);
  EXPECT_EQ(ex_last_match(quiz), limit);
  run_to_end();
  EXPECT_TRUE(ex_kernel_ended());
}

}  // namespace

namespace {

// An interaction whose display shows a square, with one hot spot trying
// again; the hot spot's branch holds an inner interaction where the flow
// waits, so that the outer display can be looked at while the branch runs.
struct EraseOptionTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
  }
  void TearDown() override {
    ex_erase_all();
    EngineTest::TearDown();
  }
  void settle() {
    for (int i = 0; i < 400 && !ex_kernel_ended(); ++i) {
      if (ex_kernel_state() == EXK_WAIT && nd_icon_type(ex_current_icon()) == ND_INTERACTION) break;
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
    ex_flush_pending_update();
  }
  // The ASSERT leaves only this helper, not the test that called it, so the message carries the
  // coordinates to identify the click.
  void click(int x, int y) {
    JudgeEvent e;
    e.kind = 3;
    e.x = x;
    e.y = y;
    uint32_t out[2] = {};
    ASSERT_EQ(ex_judge(&e, out), 1) << x << "," << y;
    ex_match_response(out[0], 1);
    settle();
  }
  // Samples two points near opposite corners of the square, so one that is only partly erased does
  // not count as shown.
  bool square_shown() {
    const engine_test::Pixels p = engine_test::stage_pixels(stage);
    return p.at(25, 25) == 0x00FF00 && p.at(45, 45) == 0x00FF00;
  }
};

IconId make_spot(IconId interaction, const char* title, NdRect area, int branch) {
  const IconId r = EngineTest::add(interaction, ND_MAP, title);
  ans_set_type(r, ANS_HOT_SPOT);
  nd_set_attr(r, RO_PERPETUAL, 0);
  nd_set_attr(r, RO_BRANCH, branch);
  nd_set_attr(r, RO_IN_AREA, 0);
  nd_set_attr(r, RO_DOUBLE_CLICK, 0);
  nd_set_response_rect(r, &area);
  return r;
}

// Options 0 and 1 take the square away during the branch and bring it back for the next wait; 2
// keeps it until the exit; 3 keeps it even after that.
TEST_F(EraseOptionTest, TheInteractionsOwnDisplayByItsEraseOption) {
  struct Case {
    int option;
    bool during_branch, waiting_again, after_exit;
  } cases[] = {
      {0, false, true, false},
      {1, false, true, false},
      {2, true, true, false},
      {3, true, true, true},
  };
  for (const Case& c : cases) {
    // Each case builds its piece afresh under an emptied root, because the option is set before
    // the run starts.
    nd_clear_root_children(1);
    const IconId outer = add(root(), ND_INTERACTION, "outer");
    engine_test::Picture().rect({20, 20, 50, 50}, 0x00FF00).store(outer);
    nd_set_attr(outer, 7, c.option);
    ASSERT_EQ(nd_get_attr(outer, 7), c.option);
    const IconId again = make_spot(outer, "again", {100, 100, 120, 120}, 0);
    const IconId inner = add(again, ND_INTERACTION, "inner");
    // Exits the inner interaction, after which the branch of "again" ends and its try-again
    // setting leads back to the outer one.
    make_spot(inner, "back", {200, 10, 220, 30}, 1);
    make_spot(outer, "leave", {150, 100, 170, 120}, 1);
    // Gives the flow a place to wait after the outer interaction is left, so the stage can be
    // examined while the piece is still running.
    add(root(), ND_INTERACTION, "end");
    make_spot(nd_last_child(root()), "stay", {0, 0, 1, 1}, 0);
    start();
    settle();
    ASSERT_TRUE(square_shown()) << c.option;
    click(110, 110);
    ASSERT_EQ(ex_current_icon(), inner) << c.option;
    EXPECT_EQ(square_shown(), c.during_branch) << "while the branch runs, option " << c.option;
    click(210, 20);
    ASSERT_EQ(ex_current_icon(), outer) << c.option;
    EXPECT_EQ(square_shown(), c.waiting_again) << "waiting again, option " << c.option;
    click(160, 110);
    EXPECT_EQ(nd_id_number(ex_current_icon()), nd_id_number(nd_last_child(root()))) << c.option;
    EXPECT_EQ(square_shown(), c.after_exit) << "after the exit, option " << c.option;
    // With option 3 the square is still on screen here; it has to go before the next case draws
    // its own.
    ex_erase_all();
    ex_stop();
  }
}

TEST_F(EraseOptionTest, BranchPathSetByACalculationDecidesTheBranch) {
  declare("n");
  const IconId quiz = add(root(), ND_INTERACTION, "quiz");
  const IconId spot = make_spot(quiz, "spot", {0, 0, 50, 50}, 0);
  // The spot itself is set to try again, which would leave the quiz waiting with n at 1.
  // BranchPath overrides that with exit, so "after" runs too and n becomes 1 + 10 = 11.
  add(spot, ND_CALC, "leave instead", "n := n + 1\rBranchPath := 1");
  add(root(), ND_CALC, "after", "n := n + 10");
  cur_piece_set_file(1);  // the piece being run is the one open
  start();
  settle();
  click(10, 10);
  run_to_end();
  // The current piece is shared state outside the fixture, so it is put back before the check.
  cur_piece_set_file(0);
  EXPECT_EQ(value("n"), "11") << "the try-again option gave way to exit";
}

}  // namespace
