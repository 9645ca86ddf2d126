// The movie-driver kind table: what the enumeration takes from drivers,
// the lookups of a file's kind, the filter text, and loading the drivers
// of the program's folder and its driver folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "media/xmodrv.h"
#include "win/kernel_testing.h"

namespace fs = std::filesystem;

namespace {

// A driver made of a script: its version, its kinds' names, flags and
// filters; it writes into the records exactly what it is given.
struct Script {
  int16_t version = 3;
  int16_t kinds = 0;
  const char* names[4] = {};
  uint32_t flags[4] = {};
  const char* filters[4] = {};
  int last = 0;  // the kind message 2 asked for
};
Script g_script;

int16_t scripted(void** instance, int16_t message, intptr_t parameter) {
  if (instance) return 1;
  auto* b = reinterpret_cast<uint8_t*>(parameter);
  switch (message) {
    case 1:
      std::memcpy(b, &g_script.version, 2);
      std::memcpy(b + 4, &g_script.kinds, 2);
      return 0;
    case 2: {
      int16_t n = 0;
      std::memcpy(&n, b, 2);
      g_script.last = n;
      const char* name = g_script.names[n - 1];
      std::memcpy(b + 2, name, std::min<size_t>(std::strlen(name) + 1, XMO_NAME_SIZE));
      std::memcpy(b + 24, &g_script.flags[n - 1], 4);
      return 0;
    }
    case 3: {
      const char* f = g_script.filters[g_script.last - 1];
      std::memcpy(b + 4, f, std::min<size_t>(std::strlen(f) + 1, XMO_FILTER_SIZE));
      return 0;
    }
    default:
      return 1;
  }
}

std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct XmoTest : ::testing::Test {
  fs::path folder;
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("q5xmo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    // An empty program folder: the table starts with no driver.
    win::test::set_program_path((folder / "q5w32").c_str());
    xmo_free_table();
    g_script = Script{};
  }
  // The table of an empty program folder, for kinds added by hand.
  static void empty_table() { ASSERT_EQ(xmo_find_drivers(), 1); }
  void TearDown() override {
    xmo_free_table();
    win::test::set_program_path(nullptr);
    fs::remove_all(folder);
  }
  void add(Script s) {
    if (!xmo_kind_table()) empty_table();
    g_script = s;
    ASSERT_EQ(xmo_add_kinds("C:\\drivers\\scripted.xmo", scripted, "xmo"), 0);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const XmoKind& k : *xmo_kind_table()) out.push_back(k.name);
    return out;
  }
};

// Kinds are added from the highest number down; a wrong interface version
// or a count past the bound adds nothing and the next driver still counts.
TEST_F(XmoTest, KindsComeHighestFirstAndBadDriversAddNothing) {
  ASSERT_EQ(xmo_find_drivers(), 1);
  EXPECT_TRUE(xmo_kind_table()->empty());
  add({3, 3, {"one", "two", "three"}, {1, 2, 3}, {"A|*.a|", "B|*.b|", "C|*.c|"}});
  add({2, 1, {"old"}, {0}, {"O|*.o|"}});
  add({3, XMO_MAX_KINDS + 1, {"many"}, {0}, {"M|*.m|"}});
  add({3, -2, {"negative"}, {0}, {"N|*.n|"}});
  add({3, 1, {"last"}, {9}, {"L|*.l|"}});
  EXPECT_EQ(names(), (std::vector<std::string>{"three", "two", "one", "last"}));
  EXPECT_EQ(xmo_kind_table()->front().number, 3);
  EXPECT_STREQ(xmo_kind_table()->front().library_kind, "xmo");
}

// A driver that fills its name and filter fields to the last byte leaves
// texts of exactly 22 and 80 characters, nothing of what follows them.
TEST_F(XmoTest, NamesAndFiltersStayWithinTheirFields) {
  const std::string long_name(40, 'N'), long_filter(120, 'F');
  add({3, 1, {long_name.c_str()}, {0}, {long_filter.c_str()}});
  ASSERT_EQ(xmo_kind_table()->size(), 1u);
  EXPECT_EQ(std::string(xmo_kind_table()->front().name), std::string(XMO_NAME_SIZE, 'N'));
  EXPECT_EQ(std::string(xmo_kind_table()->front().filter), std::string(XMO_FILTER_SIZE, 'F'));
}

// A file's kind by its extension in either letter case; the filter must
// spell the pattern in lower case, followed by "|" or ";".
TEST_F(XmoTest, FilesFindTheirKindByExtension) {
  add({3,
       3,
       {"bar", "semicolon", "capitals"},
       {0x2, 0x4, 0x6},
       {"Bar (*.avi)|*.avi|", "Semi|*.scn;*.mov|", "Caps|*.MPG|"}});
  struct Case {
    const char* path;
    uint32_t flags;
  } cases[] = {
      {"C:\\m\\clip.AVI", 0x2}, {"C:\\m\\clip.avi", 0x2}, {"C:\\m\\take.SCN", 0x4},
      {"C:\\m\\take.mov", 0x4}, {"C:\\m\\clip.mpg", 0},   {"C:\\m\\clip.MPG", 0},
      {"C:\\m\\clip", 0},       {"C:\\m.avi\\clip", 0},   {"C:\\m\\clip.av", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(xmo_kind_flags(c.path), c.flags);
    EXPECT_EQ(xmo_is_driver_movie(c.path), c.flags ? 1 : 0);
  }
  EXPECT_EQ(xmo_flag_bit1("x.avi"), 1);
  EXPECT_EQ(xmo_flag_bit2("x.avi"), 0);
  EXPECT_EQ(xmo_flag_bit2("x.mov"), 1);
}

// The joined filter text leaves out filters that do not end in "|" and
// those past the room left, and still takes shorter ones after them.
TEST_F(XmoTest, FilterTextTakesWhatEndsInABarAndFits) {
  add({3, 4, {"a", "b", "c", "d"}, {0, 0, 0, 0}, {"A|*.a|", "Open|*.b", "Long one here|*.long|", "D|*.d|"}});
  // Added as d, c, b, a.
  char text[400];
  EXPECT_EQ(xmo_filters(text, sizeof text), 33);
  EXPECT_STREQ(text, "D|*.d|Long one here|*.long|A|*.a|");
  char small[20];
  EXPECT_EQ(xmo_filters(small, sizeof small), 12);
  EXPECT_STREQ(small, "D|*.d|A|*.a|");
}

// Drivers come from "*.xmo" in the program's folder and the one driver
// file of its driver folder, each after the library-file test; a file
// that is no library, and other files of the driver folder, are passed
// over. A loaded driver stays while movies use it.
TEST_F(XmoTest, DriversLoadFromTheProgramFolderAndTheDriverFolder) {
  fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "tstmovie.xmo");
  std::ofstream(folder / "bogus.xmo") << "not a library";
  fs::create_directories(folder / "Scenaro");
  fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "Scenaro" / "q5scn32.xmo");
  fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "Scenaro" / "other.xmo");
  ASSERT_EQ(xmo_find_drivers(), 1);
  const std::vector<XmoKind>& t = *xmo_kind_table();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].path, win_path(folder / "tstmovie.xmo"));
  EXPECT_EQ(t[1].path, win_path(folder / "Scenaro" / "q5scn32.xmo"));
  EXPECT_STREQ(t[0].name, "Test movie");
  EXPECT_STREQ(t[0].filter, "Test movie (*.tmv)|*.tmv|");
  EXPECT_EQ(t[0].entry, nullptr) << "unloaded again after the enumeration";

  XmoInstance a, b;
  ASSERT_EQ(xmo_kind_for_file(&a, "C:\\clips\\walk.TMV"), 1);
  EXPECT_EQ(a.kind, 0);
  ASSERT_NE(a.entry, nullptr);
  ASSERT_EQ(xmo_kind_for_file(&b, "C:\\clips\\run.tmv"), 1);
  EXPECT_EQ(t[0].use_count, 2);
  EXPECT_EQ(xmo_send(&a, 4, 0), 0) << "opens an instance";
  EXPECT_NE(a.cell, nullptr);
  xmo_send(&a, 6, 0);
  xmo_release(&a);
  EXPECT_EQ(t[0].use_count, 1);
  EXPECT_NE(t[0].entry, nullptr);
  xmo_release(&b);
  EXPECT_EQ(t[0].use_count, 0);
  EXPECT_EQ(t[0].entry, nullptr) << "unloaded with its last use";
  EXPECT_EQ(xmo_kind_for_file(&a, "C:\\clips\\walk.avi"), 0);
  EXPECT_EQ(xmo_send(&a, 4, 0), 1);
}

// A driver's facts become the record only when they are a movie's: sides
// up to 32767, a frame count of 0 or more, a finite tempo from 0 to 65535
// (stored truncated toward zero).
TEST_F(XmoTest, RecordsTakeOnlyTheFactsOfAMovie) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    XmoMovieInfo info;
    int ok;
    uint16_t tempo, width, height;
  } cases[] = {
      {{0, 0, 40, 30, 10, 14.6, 0}, 1, 14, 40, 30},
      {{10, 20, 32777, 32787, 1, 0.0, 0}, 1, 0, 32767, 32767},
      {{0, 0, 0, 0, 0, 65535.0, 0}, 1, 65535, 0, 0},
      {{0, 0, 32768, 30, 10, 10.0, 0}, 0, 0, 0, 0},
      {{-20000, 0, 20000, 30, 10, 10.0, 0}, 0, 0, 0, 0},
      {{0, 0, 40, 32768, 10, 10.0, 0}, 0, 0, 0, 0},
      {{0, 30, 40, 0, 10, 10.0, 0}, 0, 0, 0, 0},
      {{0, 0, 40, 30, -1, 10.0, 0}, 0, 0, 0, 0},
      {{0, 0, 40, 30, 10, nan, 0}, 0, 0, 0, 0},
      {{0, 0, 40, 30, 10, inf, 0}, 0, 0, 0, 0},
      {{0, 0, 40, 30, 10, -0.5, 0}, 0, 0, 0, 0},
      {{0, 0, 40, 30, 10, 65535.5, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The record is packed: its fields are copied out before they are shown.
    const int32_t right = c.info.right, bottom = c.info.bottom, frames = c.info.frames;
    const double tempo = c.info.tempo;
    SCOPED_TRACE(testing::Message() << right << "x" << bottom << " " << frames << " " << tempo);
    uint8_t r[XMO_RECORD_SIZE];
    std::memset(r, 0xAA, sizeof r);
    ASSERT_EQ(xmo_record_from_info(c.info, r), c.ok);
    if (!c.ok) {
      EXPECT_EQ(std::vector<uint8_t>(r, r + XMO_RECORD_SIZE), std::vector<uint8_t>(XMO_RECORD_SIZE, 0));
      continue;
    }
    EXPECT_EQ(r[0] | r[1] << 8, XMO_DRIVER_FORMAT);
    EXPECT_EQ(static_cast<int32_t>(r[2] | r[3] << 8 | r[4] << 16 | r[5] << 24), frames);
    EXPECT_EQ(r[6] | r[7] << 8, c.tempo);
    EXPECT_EQ(r[8] | r[9] << 8, c.width);
    EXPECT_EQ(r[10] | r[11] << 8, c.height);
  }
}

// The record of a file the test driver plays, the driver released after
// it; a file no driver takes leaves none.
TEST_F(XmoTest, MovieRecordsComeFromTheDriverThatTakesTheFile) {
  fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "tstmovie.xmo");
  uint8_t r[XMO_RECORD_SIZE];
  double tempo = 0;
  ASSERT_EQ(xmo_create_movie_record("C:\\clips\\walk.tmv", &tempo, r), 1);
  EXPECT_EQ(tempo, 10.0);
  const uint8_t want[XMO_RECORD_SIZE] = {0x00, 0x20, 10, 0, 0, 0, 10, 0, 40, 0, 30, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(r, want, sizeof want), 0);
  EXPECT_EQ(xmo_kind_table()->front().use_count, 0);
  EXPECT_EQ(xmo_kind_table()->front().entry, nullptr);
  EXPECT_EQ(xmo_create_movie_record("C:\\clips\\walk.avi", &tempo, r), 0);
}

// A driver that other users may change, or that lies in a folder they may
// change, is never loaded.
TEST_F(XmoTest, DriversOthersMayChangeAreSkipped) {
  fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "tstmovie.xmo");
  fs::permissions(folder / "tstmovie.xmo", fs::perms::others_write, fs::perm_options::add);
  fs::create_directories(folder / "Scenaro");
  fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "Scenaro" / "q5scn32.xmo");
  fs::permissions(folder / "Scenaro", fs::perms::others_write, fs::perm_options::add);
  ASSERT_EQ(xmo_find_drivers(), 1);
  EXPECT_TRUE(xmo_kind_table()->empty());
  xmo_free_table();
  fs::permissions(folder / "tstmovie.xmo", fs::perms::others_write, fs::perm_options::remove);
  ASSERT_EQ(xmo_find_drivers(), 1);
  EXPECT_EQ(xmo_kind_table()->size(), 1u);
}

}  // namespace
