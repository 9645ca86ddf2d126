// A tracked interaction left by the learner reaches the tracking provider
// as one interaction record, and the weight's text by its value.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/exeval.h"
#include "engine/exinter.h"
#include "engine/exkernel.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_test_util.h"
#include "host/cmi.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/node.h"

namespace {

using engine_test::EngineTest;

std::vector<std::vector<std::string>> g_calls;

void provider(ExprValue* out, int argc, int function, const ExprValue* args) {
  ev_init_value(out);
  if (std::string(cmi_function_name(function)) != "CMIAddInteraction") return;
  std::vector<std::string> texts;
  for (int k = 0; k < argc; ++k) texts.push_back(ev_value_as_text(&args[k]));
  g_calls.push_back(texts);
}

struct CmiTrackTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
    cmi_set_test_provider(provider);
  }
  void TearDown() override {
    cmi_set_test_provider(nullptr);
    EngineTest::TearDown();
  }
  static IconId response(IconId interaction, const char* title, int status) {
    const IconId r = add(interaction, ND_MAP, title);
    ans_set_type(r, ANS_EVENT);
    nd_set_attr(r, RO_PERPETUAL, 0);
    nd_set_attr(r, RO_BRANCH, 1);  // exits the interaction
    nd_set_attr(r, RO_STATUS, status);
    return r;
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  }
};

TEST_F(CmiTrackTest, ALeftInteractionIsReportedWithItsResponsesResultAndWeight) {
  const IconId quiz = add(root(), ND_INTERACTION, "capital of France");
  nd_set_attr(quiz, 0x2080001, 1);                   // tracked
  nd_set_attr(quiz, nd_attr_key(2, 9, 4, 0xF0), 0);  // choice: positions
  ASSERT_EQ(ex_store_icon_expr(quiz, 1053, "\"geo-1\"", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(quiz, 1054, "5 / 2", 0), 0);
  response(quiz, "Lyon", 2);
  const IconId paris = response(quiz, "Paris", 1);
  response(quiz, "Nice", 2);
  response(quiz, "Paris again", 1);
  add(root(), ND_INTERACTION, "after");
  start();
  for (int i = 0; i < 400 && ex_current_icon() != quiz; ++i) ticks(1);
  ticks(3);
  ASSERT_EQ(ex_current_icon(), quiz);
  ex_match_response(paris, 1);
  ticks(40);
  ASSERT_EQ(g_calls.size(), 1u) << "one record when the interaction is left";
  const std::vector<std::string>& a = g_calls[0];
  ASSERT_EQ(a.size(), 10u);
  EXPECT_TRUE(std::regex_match(a[0], std::regex(R"(\d\d/\d\d/\d\d)"))) << a[0];
  EXPECT_TRUE(std::regex_match(a[1], std::regex(R"(\d\d:\d\d:\d\d)"))) << a[1];
  EXPECT_EQ(a[2], "capital of France") << "the title when there is no id expression";
  EXPECT_EQ(a[3], "geo-1");
  EXPECT_EQ(a[4], "C");
  EXPECT_EQ(a[5], "2,4") << "the positions of the correct responses";
  EXPECT_EQ(a[6], "2") << "the learner's response";
  EXPECT_EQ(a[7], "C");
  EXPECT_EQ(a[8], "2.5");
  EXPECT_EQ(a[9], "00:00:00");
}

TEST(CmiWeight, IntegersStayWholeRealsKeepOneDecimalNoneIsZero) {
  ExprValue v;
  ev_set_integer(3, &v);
  EXPECT_EQ(cmi_weight_text(&v), "3");
  ev_set_real(2.5, &v);
  EXPECT_EQ(cmi_weight_text(&v), "2.5");
  ev_set_real(3.0, &v);
  EXPECT_EQ(cmi_weight_text(&v), "3.0");
  EXPECT_EQ(cmi_weight_text(nullptr), "0");
}

}  // namespace
