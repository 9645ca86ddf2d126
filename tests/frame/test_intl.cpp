// Regional settings and the date value, under UTC and under a zone with
// daylight saving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frame/intl_w.h"
#include "frame/str.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

// Days from 1970-01-01 to a date, negative before it. Years are counted from March, which puts the
// leap day at the end of the year and lets one formula serve the months. For 1970-01-01, y becomes
// 1969, era 4, yoe 369 and doy 306; 584388 + 134685 + 92 - 3 + 306 - 719468 = 0.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division cuts toward zero, so negative years are shifted by 399 first; that keeps yoe within 0
  // to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // (153 * n + 2) / 5 gives the days before the nth month after March: 0, 31, 61 and so on.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The reverse of days_from_civil, with the time of day and the weekday added.
IntlTime civil_of(int64_t seconds) {
  // Rounds down also before 1970, so rem stays within 0 to 86399. Second -1 gives day -1 and rem
  // 86399, that is 23:59:59 on 1969-12-31.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rem = seconds - days * 86400;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The corrections take the leap days out before dividing by 365. On the last day of an era, doe
  // = 146096, they give 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term the
  // result would be 400, a year too far.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 10 and 11 counted from March are January and February of the next calendar year, hence
  // the extra year in the next line.
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  // Sunday is 0. Day 0 gives 11 % 7 = 4, a Thursday; adding 11 also keeps the sum positive for
  // days before 1970, where the remainder can be as low as -6.
  int wd = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return {y, m, d, static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60),
          wd};
}

// Treats the fields as plain clock time with no zone and ignores the weekday. A day past the end
// of the month simply runs on: 32 December is 1 January.
int64_t local_seconds(const IntlTime& t) {
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The clock that the test zones report, in UTC seconds since 1970. A test sets it before it asks
// for the current time.
int64_t g_now = 0;

// UTC.
const IntlTimeZone kUtc = {
    [] { return g_now; },
    [](int64_t utc, IntlTime* out) {
      *out = civil_of(utc);
      return true;
    },
    [](const IntlTime& t, int64_t* utc) {
      *utc = local_seconds(t);
      return true;
    },
    [] { return int32_t{0}; },
};

// One hour east of UTC, two in summer: from the last Sunday of March to the
// last Sunday of October, each at 01:00 UTC.
int64_t last_sunday_0100(int year, int month) {
  // Starts on the last day of the month, which is the day before the first of the next, and steps
  // back to a Sunday. In March 2024 the 31st is one already, so no step is taken.
  int64_t day = days_from_civil(year, month + 1, 1) - 1;
  while (((day % 7) + 11) % 7 != 0) --day;
  return day * 86400 + 3600;
}
// The start belongs to summer and the end does not. Both changes lie far from the turn of the
// year, so taking the year in UTC instead of local time makes no difference.
bool in_summer(int64_t utc) {
  int year = civil_of(utc).year;
  return utc >= last_sunday_0100(year, 3) && utc < last_sunday_0100(year, 10);
}
// The last function gives the standard offset in seconds west of UTC. East is therefore negative,
// and it stays -3600 in summer too.
const IntlTimeZone kSummerZone = {
    [] { return g_now; },
    [](int64_t utc, IntlTime* out) {
      *out = civil_of(utc + (in_summer(utc) ? 7200 : 3600));
      return true;
    },
    [](const IntlTime& t, int64_t* utc) {
      // Tries summer time first and keeps it if the moment found lies in summer. In the repeated
      // hour of October 02:30 thus means the earlier of the two. In the skipped hour of March
      // 02:30 becomes 01:30 UTC, which reads as 03:30 on the local clock.
      int64_t local = local_seconds(t);
      *utc = local - 7200;
      if (!in_summer(*utc)) *utc = local - 3600;
      return true;
    },
    [] { return int32_t{-3600}; },
};

// A folder name of this test's own: tests run in parallel processes.
std::string unique_test_name() {
  // Names of parameterised tests hold slashes, which would make nested folders: "Zones/IntlTest"
  // with "Pictures/Utc" becomes "Zones_IntlTest.Pictures_Utc".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// Runs each test once per zone of the list further down. The empty Windows folder keeps the host's
// own regional settings out, and it receives what WriteProfileStringA writes.
class IntlTest : public ::testing::TestWithParam<const IntlTimeZone*> {
 protected:
  void SetUp() override {
    win::test::set_code_page(1252);
    str_init_text("E");
    host_ = fs::temp_directory_path() / ("q5w-intl-" + unique_test_name());
    fs::remove_all(host_);
    fs::create_directories(host_);
    win::test::set_windows_folder(host_.string().c_str());
    intl_set_time_zone(GetParam());
    // Comes last because it reads the settings under the code page, language and folder chosen
    // above.
    intl_init();
  }
  void TearDown() override {
    intl_set_time_zone(nullptr);
    win::test::set_windows_folder(nullptr);
    win::test::set_code_page(1252);
    str_init_text("E");
    // Loads the settings again once the test's folder is no longer in force, so that no separator
    // set by a test stays in g_intl.
    intl_init();
    fs::remove_all(host_);
  }
  // size may be smaller than the buffer, to test cutting, but not larger than its 64 bytes.
  static std::string date(uint32_t v, const char* picture, int size = 64) {
    char buf[64];
    intl_format_date(buf, size, v, picture);
    return buf;
  }
  static std::string time(uint32_t v, int seconds) {
    char buf[64];
    int n = intl_format_time(buf, sizeof buf, v, seconds);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
  }
  fs::path host_;
};

TEST_P(IntlTest, TheDateValueCountsLocalSecondsFrom1899) {
  EXPECT_EQ(intl_make_date(31, 12, 1899), 0u);
  EXPECT_EQ(intl_make_date(1, 1, 1900), 86400u);
  EXPECT_EQ(intl_make_date(32, 12, 1899), 86400u);  // days out of range carry
  EXPECT_EQ(intl_make_date(1, 13, 1899), 86400u);   // and months
  uint32_t v = intl_make_date(5, 1, 1998);
  // The outputs expected to be 0 start at -1, so one that is never written cannot pass for a right
  // answer.
  int y = 0, m = 0, d = 0, h = -1, mi = -1, s = -1;
  intl_split_date(&y, &m, &d, &h, &mi, &s, v);
  EXPECT_EQ(y, 1998);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(h, 0);
  // Part 0 is the day, 1 the month and 2 the year; another number gives 0.
  EXPECT_EQ(intl_date_part(v, 0), 5);
  EXPECT_EQ(intl_date_part(v, 1), 1);
  EXPECT_EQ(intl_date_part(v, 2), 1998);
  EXPECT_EQ(intl_date_part(v, 3), 0);
  intl_split_date(nullptr, nullptr, &d, nullptr, nullptr, nullptr, v);  // null outputs are skipped
  EXPECT_EQ(d, 5);
}

TEST_P(IntlTest, NowIsTheZonesStandardTime) {
  g_now = 883958400;  // 1998-01-05 00:00 UTC
  uint32_t v = intl_now_seconds();
  // The offset moves the starting point from 1970 to the end of 1899. Subtracting a western offset
  // of -3600 adds an hour, which is why the summer zone shows 1:00 AM below.
  EXPECT_EQ(v, static_cast<uint32_t>(883958400 - GetParam()->standard_west() + INTL_EPOCH_OFFSET));
  EXPECT_EQ(date(v, "M/d/yyyy"), "1/5/1998");
  EXPECT_EQ(time(v, 0), GetParam() == &kUtc ? "12:00 AM" : "1:00 AM");
}

TEST_P(IntlTest, Pictures) {
  uint32_t v = intl_make_date(5, 1, 1998);  // a Monday
  // Just "yy" gives two digits of the year; "y" and "yyy" give it in full. A quoted part is copied
  // without its quotes, a doubled quote inside it yields none, and a quote left open runs to the
  // end of the picture.
  struct Case {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"MMM d, yy", "Jan 5, 98"},
      {"MMM d, yyy", "Jan 5, 1998"},
      {"MM/dd/yyyy", "01/05/1998"},
      {"dddd, MMMM d", "Monday, January 5"},
      {"ddd", "Mon"},
      {"'day' d", "day 5"},
      {"\"MMM\" 'it''s'", "MMM its"},
      {"'open", "open"},
      {"G W n", "G W n"},  // outside Japanese mode copied like other characters
      {"y", "1998"},
  };
  for (const Case& c : cases) EXPECT_EQ(date(v, c.picture), c.expected) << c.picture;
  // The size includes the closing zero: 5 leaves four characters and 1 leaves an empty text.
  EXPECT_EQ(date(v, "MMMM", 5), "Janu");
  EXPECT_EQ(date(v, "dddd", 1), "");
  char buf[32];
  intl_format_short_date(buf, sizeof buf, v);
  EXPECT_STREQ(buf, "1/5/98");
  EXPECT_EQ(intl_format_long_date(buf, sizeof buf, v), 23);
  EXPECT_STREQ(buf, "Monday, January 5, 1998");
  EXPECT_STREQ(intl_name_of(buf, sizeof buf, v, 1), "January");
  EXPECT_STREQ(intl_name_of(buf, sizeof buf, v, 0), "Monday");
  // An unknown kind returns null but still empties the buffer, so no earlier name is left in it.
  EXPECT_EQ(intl_name_of(buf, sizeof buf, v, 2), nullptr);
  EXPECT_STREQ(buf, "");
}

TEST_P(IntlTest, TimesOnTheTwelveAndTwentyFourHourClock) {
  uint32_t day = intl_make_date(5, 1, 1998);
  // Half past midnight is shown as 12:30, not 0:30.
  EXPECT_EQ(time(day + 30 * 60, 0), "12:30 AM");
  EXPECT_EQ(time(day + 13 * 3600 + 5 * 60 + 9, 1), "1:05:09 PM");
  EXPECT_EQ(time(day + 12 * 3600, 0), "12:00 PM");
  // No intl_init follows these writes: the next time formatted has to pick them up by itself,
  // unlike the separators in g_intl, which the tests below load anew.
  win::WriteProfileStringA("intl", "iTLzero", "1");
  win::WriteProfileStringA("intl", "sTime", ".");
  win::WriteProfileStringA("intl", "s2359", "pm");
  EXPECT_EQ(time(day + 13 * 3600 + 5 * 60 + 9, 1), "01.05.09 pm");
  win::WriteProfileStringA("intl", "iTime", "1");
  EXPECT_EQ(time(day + 13 * 3600 + 5 * 60 + 9, 0), "13.05");
  char one[1];
  EXPECT_EQ(intl_format_time(one, 1, day, 1), 0);
  EXPECT_EQ(one[0], '\0');
}

TEST_P(IntlTest, SummerDaysStartAtTheirLocalMidnight) {
  uint32_t winter = intl_make_date(1, 1, 2000);
  uint32_t summer = intl_make_date(1, 7, 2000);
  EXPECT_EQ(intl_date_part(summer, 0), 1);
  EXPECT_EQ(intl_date_part(summer, 1), 7);
  EXPECT_EQ(time(summer, 1), "12:00:00 AM");
  EXPECT_EQ(time(winter, 1), "12:00:00 AM");
  // The value counts standard-time seconds: in summer local midnight lies an
  // hour before the standard day's start.
  int64_t days = (int64_t{summer} - winter + 3600) / 86400;
  // The added hour makes up for the one missing in the summer zone: 182 * 86400 - 3600 + 3600
  // gives exactly 182 days. In UTC the division drops it again. From January to June 2000 there
  // are 31 + 29 + 31 + 30 + 31 + 30 = 182 days.
  EXPECT_EQ(days, 182);
  EXPECT_EQ((int64_t{summer} - winter) % 86400, GetParam() == &kSummerZone ? 86400 - 3600 : 0);
  // Midnight of that day is still standard time. Four hours later the summer zone's clock has
  // skipped one, so it reads 5:00.
  uint32_t v = intl_make_date(31, 3, 2024) + 4 * 3600;  // after the change: 05:00 summer time
  EXPECT_EQ(time(v, 0), GetParam() == &kSummerZone ? "5:00 AM" : "4:00 AM");
}

INSTANTIATE_TEST_SUITE_P(Zones, IntlTest, ::testing::Values(&kUtc, &kSummerZone),
                         [](const auto& info) { return info.param == &kUtc ? "Utc" : "Summer"; });

// SetUp leaves out the code page, the language and intl_init, because the tests choose these
// themselves and some write settings before the first load.
class IntlSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = fs::temp_directory_path() / ("q5w-intl-set-" + unique_test_name());
    fs::remove_all(host_);
    fs::create_directories(host_);
    win::test::set_windows_folder(host_.string().c_str());
  }
  void TearDown() override {
    win::test::set_windows_folder(nullptr);
    win::test::set_code_page(1252);
    str_init_text("E");
    intl_init();
    fs::remove_all(host_);
  }
  fs::path host_;
};

TEST_F(IntlSettingsTest, SeparatorsFromWinIni) {
  win::test::set_code_page(1252);
  str_init_text("E");
  intl_init();
  EXPECT_EQ(g_intl.decimal_char, '.');
  EXPECT_EQ(g_intl.thousands_char, ',');
  // The configured character comes first and the standard one after it. With the default setting
  // both are the same; after the change below the text is ",.".
  EXPECT_STREQ(g_intl.decimal_marks, "..");
  EXPECT_STREQ(g_intl.sign_chars, "+-");
  EXPECT_STREQ(g_intl.digit_chars, "0123456789");
  win::WriteProfileStringA("intl", "sDecimal", ",");
  win::WriteProfileStringA("intl", "sThousand", ".");
  win::WriteProfileStringA("intl", "sList", ";");
  intl_init();
  EXPECT_EQ(g_intl.decimal_char, ',');
  EXPECT_EQ(g_intl.thousands_char, '.');
  EXPECT_EQ(g_intl.list_char, ';');
  EXPECT_STREQ(g_intl.decimal_marks, ",.");
  EXPECT_STREQ(g_intl.list_marks, ";,");
}

TEST_F(IntlSettingsTest, DoubleByteSeparatorFallsBackButStaysAMark) {
  win::test::set_code_page(932);
  str_init_text("J");
  win::WriteProfileStringA("intl", "sDecimal", "\x81\x44");
  intl_init();
  // decimal_char holds a single byte, so a two-byte separator cannot go there and '.' is used. The
  // marks are a text and begin with the configured separator all the same.
  EXPECT_EQ(g_intl.decimal_char, '.');
  EXPECT_STREQ(g_intl.decimal_marks, "\x81\x44.\x81\x42\x81\x44");
  EXPECT_STREQ(g_intl.thousands_marks, ",,\x81\x41");
  EXPECT_STREQ(g_intl.sign_chars, "+-\x81\x7b\x81\x5b");
  // Ten digits of one byte and ten of two bytes: 10 + 20 = 30.
  EXPECT_EQ(std::strlen(g_intl.digit_chars), 30u);
  char plain[16];
  // Eight bytes, two for each character, become four plain ones.
  str_number_to_plain(plain, sizeof plain, "\x81\x5b\x82\x51\x81\x44\x82\x55");  // full-width -2.6
  EXPECT_STREQ(plain, "-2.6");
}

TEST_F(IntlSettingsTest, JapanesePicturesUseTheEraAndItsYears) {
  win::test::set_code_page(932);
  str_init_text("J");
  intl_set_time_zone(&kUtc);
  uint32_t v = intl_make_date(5, 1, 1998);
  char buf[32];
  // 1998 is the tenth year of its era, which began in 1989. Under the English text the same letter
  // is copied as it stands.
  intl_format_date(buf, sizeof buf, v, "n/nn");
  EXPECT_STREQ(buf, "10/10");
  // TearDown of this class does not touch the zone, so the test puts the host's zone back itself.
  intl_set_time_zone(nullptr);
}

// Working out the standard offset reads the host's zone rules: it is done
// once per change of zone and per year, not for every stamp.
int g_west_asked = 0;
// Seconds west of UTC: 3600 lies an hour west, and the later -7200 two hours east.
int32_t g_west_now = 3600;
const IntlTimeZone kCountingZone = {
    [] { return g_now; },
    [](int64_t utc, IntlTime* out) {
      *out = civil_of(utc - g_west_now);
      return true;
    },
    [](const IntlTime& t, int64_t* utc) {
      *utc = local_seconds(t) + g_west_now;
      return true;
    },
    [] {
      ++g_west_asked;
      return g_west_now;
    },
};

TEST(IntlZoneChanges, TheStandardOffsetIsReadOncePerChange) {
  g_now = days_from_civil(2020, 6, 1) * 86400;
  g_west_asked = 0;
  g_west_now = 3600;
  intl_set_time_zone(&kCountingZone);
  const uint32_t first = intl_now_seconds();
  // The first stamp above asked for the offset; these hundred must do with the kept value.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(intl_now_seconds(), first);
  EXPECT_EQ(g_west_asked, 1);
  // The zone changes: the next stamp follows it, and is the only one to ask.
  g_west_now = -7200;
  intl_time_zone_changed();
  // Local time goes from one hour behind UTC to two hours ahead while the clock stands still, so
  // the stamp grows by 10800 seconds.
  EXPECT_EQ(intl_now_seconds(), first + 3600 + 7200);
  EXPECT_EQ(intl_now_seconds(), first + 3600 + 7200);
  EXPECT_EQ(g_west_asked, 2);
  // So does a new year (its rules may differ).
  g_now = days_from_civil(2021, 1, 1) * 86400;
  // Nobody reports a change of zone here. The step from 2020 to 2021 alone makes the first of the
  // two stamps ask again, which takes the count from 2 to 3.
  intl_now_seconds();
  intl_now_seconds();
  EXPECT_EQ(g_west_asked, 3);
  intl_set_time_zone(nullptr);
}

TEST(IntlPlatformZone, DatesRoundTripThroughTheHostsLocalTime) {
  intl_set_time_zone(nullptr);
  // The host's zone is unknown, so the test checks just that a date survives the way there and
  // back. Months from four seasons cover both standard and summer time where the host has them.
  for (int month : {1, 4, 7, 10}) {
    uint32_t v = intl_make_date(15, month, 2010);
    int y = 0, m = 0, d = 0, h = -1;
    intl_split_date(&y, &m, &d, &h, nullptr, nullptr, v);
    EXPECT_EQ(y, 2010);
    EXPECT_EQ(m, month);
    EXPECT_EQ(d, 15);
    EXPECT_EQ(h, 0);
  }
  uint32_t now = intl_now_seconds();
  EXPECT_GT(now, intl_make_date(1, 1, 2020));
}

}  // namespace
