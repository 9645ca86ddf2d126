// The date system functions: their edge cases, day numbers past early
// 2036 (the 64-bit day arithmetic), and the engine's timers left alone when
// nothing runs.
#include <string>

#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr/sftime.h"
#include "expr_piece_util.h"

namespace {

using expr_test::ExprPieceTest;
using expr_test::kContext;

// Local time is UTC here, so that day numbers and date values agree.
bool utc_local(int64_t utc, IntlTime* out) {
  int y, m, d, w;
  const int64_t day = utc / 86400 + SF_FIRST_DAY;
  sf_civil_from_day(day, &y, &m, &d, &w);
  const int64_t s = utc % 86400;
  *out = IntlTime{
      y, m, d, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60), w};
  return true;
}
bool utc_from_local(const IntlTime& t, int64_t* utc) {
  *utc = (sf_day_from_civil(t.year, t.month, t.day) - SF_FIRST_DAY) * 86400 + t.hour * 3600 + t.minute * 60 +
         t.second;
  return true;
}
int64_t now_zero() {
  return 0;
}
int32_t west_zero() {
  return 0;
}
const IntlTimeZone kUtc{now_zero, utc_local, utc_from_local, west_zero};

struct DateTest : ExprPieceTest {
  void SetUp() override {
    ExprPieceTest::SetUp();
    intl_set_time_zone(&kUtc);
  }
  void TearDown() override {
    intl_set_time_zone(nullptr);
    ExprPieceTest::TearDown();
  }
};

TEST_F(DateTest, DayNumbersAndTheirParts) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"Day(25568)", "1:1"},
      {"Month(25568)", "1:1"},
      {"Year(25568)", "1:1970"},
      {"Year(0)", "1:1970"},  // the lower limit stays
      {"DayName(25568)", "0:Thursday"},
      {"MonthName(25568 + 334)", "0:December"},
      {"Year(99999)", "1:2173"},  // no upper limit any more
      {"Year(49709)", "1:2036"},
      {"Month(49709) * 100 + Day(49709)", "1:205"},
      {"DateToNum(1, 1, 1970)", "1:25568"},
      {"DateToNum(1, 1, 69)", "1:25568"},
      {"DateToNum(1, 1, 99) = DateToNum(1, 1, 1999)", "1:1"},
      {"DateToNum(1, 1, 1999)", "1:36160"},
      {"DateToNum(15, 13, 2000) = DateToNum(15, 12, 2000)", "1:1"},
      {"DateToNum(31, 4, 2000) = DateToNum(1, 5, 2000)", "1:1"},
      {"DateToNum(1, 3, 2036)", "1:49734"},
      {"DateToNum(1, 1, 2100)", "1:73050"},
      {"Year(DateToNum(1, 1, 2100))", "1:2100"},
      {"DayName(DateToNum(1, 1, 2100))", "0:Friday"},
      {"SyncPoint(1) + SyncWait(0) + TimeOutGoTo()", "1:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(result(c.text), c.result);
  }
}

TEST_F(DateTest, DatesAfter2036AreWrittenWithTheirOwnYear) {
  const std::string early = result("Date(DateToNum(5, 3, 2030))");
  const std::string late = result("Date(DateToNum(5, 3, 2058))");  // 28 years on: the same calendar
  ASSERT_EQ(early.substr(0, 2), "0:");
  // The regional short date may write two digits of the year or four.
  std::string expected = early;
  const size_t four = expected.find("2030");
  if (four != std::string::npos)
    expected.replace(four, 4, "2058");
  else
    expected.replace(expected.rfind("30"), 2, "58");
  EXPECT_EQ(late, expected);
  EXPECT_NE(result("FullDate(99999)").find("2173"), std::string::npos);
  EXPECT_EQ(result("Date(0)"), result("Date(25568)"));
}

}  // namespace
