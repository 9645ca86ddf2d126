// The drawing style functions and colour values, the platform test and the
// application text, without a presentation window.
#include <string>

#include "expr/evparse.h"
#include "expr/pending.h"
#include "expr/sfgraf.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;

// Evaluates drawing and style calls as expression text and checks both the value returned and the
// style the engine keeps between calls. Results are compared as text, the number of the value's
// kind and then a colon: "1:" is an integer and "0:" a string. The style outlives a single
// evaluation, so set-up puts the defaults back before each test and the tests start from mode 4
// and pen width 1.
struct StyleFunctionTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    ev_set_calc_context(1);
    uint8_t state[48];
    sf_engine_state_init(state);
  }
  void TearDown() override {
    ev_set_calc_context(0);
    ExprPieceTest::TearDown();
  }
};

// The sum is red + green * 256 + blue * 65536, with no clamping: a green of 256 gives 65536, the
// same value as a blue of 1, and a red of -1 gives -1.
TEST_F(StyleFunctionTest, RgbAddsThePartsUnmasked) {
  const std::pair<const char*, const char*> cases[] = {
      {"RGB(255, 0, 0)", "1:255"},   {"RGB(0, 0, 255)", "1:16711680"}, {"RGB(256, 0, 0)", "1:256"},
      {"RGB(0, 256, 0)", "1:65536"}, {"RGB(-1, 0, 0)", "1:-1"},
  };
  for (const auto& [call, expected] : cases) EXPECT_EQ(result(call), expected) << call;
}

TEST_F(StyleFunctionTest, TheStyleFunctionsSetTheKeptStyle) {
  // This is a reference to the live style, so each later read sees what the call before it
  // changed.
  const ShapeStyle& s = sfgraf_style();
  EXPECT_EQ(s.mode, 4);
  EXPECT_EQ(s.pen_width, 1);
  result("SetMode(2)");
  EXPECT_EQ(s.mode, 2);
  result("SetMode(5)");
  EXPECT_EQ(s.mode, 2) << "modes past 4 are ignored";
  result("SetMode(-1)");
  EXPECT_EQ(s.mode, 2);
  result("SetFill(1, RGB(0, 255, 0))");
  EXPECT_EQ(s.fill_on, 1);
  EXPECT_EQ(uint32_t{s.fill_fg}, 0x00FF00u);
  result("SetFill(0)");
  EXPECT_EQ(s.fill_on, 0);
  EXPECT_EQ(uint32_t{s.fill_fg}, 0x00FF00u) << "the colour stays when not given";
  result("SetFrame(0, 255)");
  EXPECT_EQ(s.line_on, 0);
  EXPECT_EQ(uint32_t{s.line_color}, 255u);
  // 259 is 256 + 3, so 3 is kept.
  result("SetLine(259)");
  EXPECT_EQ(s.arrowheads, 3) << "the low byte";
  result("SetLayer(-7)");
  EXPECT_EQ(sfgraf_layer(), -7);

  // The style travels in the engine's saved state and comes back.
  uint8_t state[48];
  sf_engine_state_collect(state);
  // The init call resets the live style as well as filling the buffer, which is why mode and layer
  // are back at 4 and 0 below.
  sf_engine_state_init(state);
  EXPECT_EQ(s.mode, 4);
  EXPECT_EQ(sfgraf_layer(), 0);
  sf_engine_state_collect(state);
  // The first byte of the saved state holds the mode. Changing it in the buffer leaves the live
  // style alone until the restore reads it back.
  state[0] = 2;
  sf_engine_state_restore(state);
  EXPECT_EQ(s.mode, 2);
}

TEST_F(StyleFunctionTest, GeneralFunctionsWithoutAWindow) {
  EXPECT_EQ(result("PostPict(1)"), "error 21");
  EXPECT_EQ(result("TestPlatform(\"a\", \"b\", \"c\")"), "0:b");
  ExprValue one;
  ev_set_string(&one, "a");
  // The output starts at 5, so a 0 afterwards shows that the call wrote its answer even though it
  // had too few arguments.
  ExprValue out = num(5);
  EXPECT_EQ(sysfunc_execute(0, 31198, 1, &one, &out), 0);
  EXPECT_EQ(out.kind, VK_INTEGER);
  EXPECT_EQ(ev_integer(&out), 0) << "fewer than two arguments";
  ev_free_value(&one);
  EXPECT_EQ(result("Application()"), "0:ZEP ");
  EXPECT_EQ(result("Preload(0)"), "1:0");
  // Nothing on screen and no window: these do nothing.
  for (const char* call : {"ZoomRect(10, 10)", "MoveWindow(0, 0)", "ResizeWindow(10, 10)", "WaitMouseUp()",
                           "DrawBox(1)", "Unload(0)"})
    EXPECT_EQ(result(call), "1:0") << call;
}

}  // namespace
