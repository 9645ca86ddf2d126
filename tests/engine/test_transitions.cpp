// The transition settings that the display reads through the engine's
// icon expressions: seconds and smoothness as numbers, an infinite value
// taking the clamp and a value that is no number counting as absent.
#include <gtest/gtest.h>

#include "display/fx.h"
#include "display/fxset.h"
#include "engine/exeval.h"
#include "engine_test_util.h"
#include "store/ndattr.h"

namespace {

using engine_test::EngineTest;

TEST_F(EngineTest, TransitionSettingsFromIconExpressions) {
  const IconId icon = add(root(), ND_DISPLAY, "d");
  nd_set_attr(icon, 0x04020001, FX_BUILD_DOWN);
  nd_set_attr(icon, 0x02060308, 1);
  struct Case {
    const char* duration;
    const char* smoothness;
    int32_t want_duration, want_chunk;
  };
  const Case cases[] = {
      {"1.5", "20", 1500, 20},    {"45", "2 * 100", 30000, 128},  // 45 s is 30000 ms; smoothness above 128
      {"1/0", "7", 30000, 7},                                     // infinity takes the clamp
      {"\"soon\"", "7", 500, 7},                                  // a text is no number: Build Down's default
      {"0/0 * 0", "3", 500, 3},                                   // nor a value that is not a number
      {"2", "0 - 1/0", 2000, 64},                                 // minus infinity: the default smoothness
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.duration) + " / " + c.smoothness);
    ASSERT_EQ(ex_store_icon_expr(icon, 1047, c.duration, 0), 0);
    ASSERT_EQ(ex_store_icon_expr(icon, 1048, c.smoothness, 0), 0);
    TransitionSettings s{};
    fx_icon_settings(icon, 63, &s);
    EXPECT_EQ(s.duration, c.want_duration);
    EXPECT_EQ(s.chunk, c.want_chunk);
  }
  double v = 0;
  ASSERT_EQ(ex_store_icon_expr(icon, 1047, "3", 0), 0);
  EXPECT_TRUE(ex_eval_icon_number(icon, 1047, &v));
  EXPECT_EQ(v, 3.0);
  EXPECT_FALSE(ex_eval_icon_number(icon, 1049, &v)) << "no expression under the tag";
}

}  // namespace
