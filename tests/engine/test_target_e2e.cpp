// A piece whose calculations, run by idle steps, edit the piece through the
// target functions: a new variable, a retitled icon, a calculation given to
// an icon, a display's transition and an Eval; the piece is saved, opened
// again and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/fxplugin.h"
#include "engine_test_util.h"
#include "fileops/open.h"
#include "host/pending_vok.h"
#include "store/backref.h"
#include "store/iconprop.h"
#include "store/ref.h"
#include "store/title.h"

namespace {

struct TargetPieceTest : engine_test::EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(register_icon_properties(), 1);
    vok_registry_clear();
    fx_service_init(fx_service());
    ASSERT_EQ(fx_service_start(fx_service()), 0);
    ev_set_calc_context(1);
    cur_piece_set_file(1);
  }
  void TearDown() override {
    cur_piece_set_file(0);
    ev_set_calc_context(0);
    fx_service_stop(fx_service());
    iprop_release();
    EngineTest::TearDown();
  }
  // What an expression gives in the context icon, as its text.
  static std::string evaluated(const std::string& text) {
    win::HGLOBAL code = nullptr;
    int p = 0, l = 0;
    if (ev_compile(expr_test::kContext, text.c_str(), &code, nullptr, 0, '.', ',', 0, &p, &l))
      return "no compile";
    ExprValue v;
    ev_eval_code(expr_test::kContext, code, &v, 0);
    mem_free(code);
    std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(TargetPieceTest, CalculationsEditThePieceAndTheEditsAreSaved) {
  declare("shown");
  declare("outcome");
  const IconId shown = add(root(), ND_DISPLAY, "Shown");
  add(root(), ND_CALC, "Edit",
      "shown := IconID(\"Shown\")\r"
      "NewVariable(\"Score\", 10, \"points so far\")\r"
      "SetIconTitle(shown, \"Title Screen\")\r"
      "SetCalc(IconID(\"Target\"), \"Score := Score + 1\")\r"
      "SetIconProperty(shown, #qnIconTransition, [#category: \"[internal]\", #transition: \"Iris In\"])\r"
      "outcome := Eval(\"3 + 4 * Score\") ^ \"/\" ^ EvalStatus");
  const IconId target = add(root(), ND_CALC, "Target");
  start();
  run_to_end();
  // The calculation given to Target ran after it was given.
  EXPECT_EQ(value("outcome"), "43/0");
  EXPECT_EQ(value("Score"), "11");

  ex_stop();
  save_and_reopen(1, "piece.q5");
  ex_forget_running_values();

  char title[ND_TITLE_MAX] = {};
  title_get(shown, title, sizeof title);
  EXPECT_STREQ(title, "Title Screen");
  const int score = ut_find_user_variable(nd_make_id(1, 0), "score");
  ASSERT_GT(score, 0);
  ExprValue initial;
  ev_init_value(&initial);
  ASSERT_TRUE(ut_variable_value(0, 1, score, &initial));
  EXPECT_EQ(text_of(initial), "10");
  ev_free_value(&initial);
  EXPECT_EQ(nd_get_attr(target, 1), 1);
  EXPECT_EQ(evaluated("GetCalc(" + std::to_string(target) + ")"), "Score := Score + 1");
  // Score's back-pointers name Target.
  RefRecord key{};
  ref_key_init_sub(&key, REF_VARIABLE, nd_make_id(1, 0), static_cast<int16_t>(score));
  BkList list;
  bk_list_init(&list, &key);
  ASSERT_TRUE(bk_list_load(&list));
  std::vector<uint16_t> referrers;
  for (uint32_t i = 1, n = bk_list_count(&list); i <= n; ++i) {
    BkEntry e{};
    if (bk_list_entry(&list, i, &e) && e.count) referrers.push_back(e.icon);
  }
  bk_list_free(&list);
  EXPECT_EQ(referrers, std::vector<uint16_t>{nd_id_number(target)});
  EXPECT_EQ(evaluated("GetIconProperty(" + std::to_string(shown) + ", #qnIconTransition)"),
            evaluated("[#category: \"[internal]\", #transition: \"Iris In\"]"));
}

}  // namespace
