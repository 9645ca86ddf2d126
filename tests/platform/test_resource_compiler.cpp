// The resource compiler on good and bad sources in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "res/rc/rc.h"

namespace {

namespace fs = std::filesystem;

// A temporary source folder, removed at the end of the test.
class SourceDir {
 public:
  // Two random numbers in the folder name keep tests that run at the same time out of each other's
  // files. The sources go into a src subfolder and out.cpp stays beside it, so the compiler never
  // meets its own output among its inputs.
  SourceDir() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("q5rc_test_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_ / "src");
  }
  ~SourceDir() {
    // The error_code form of remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& name, const std::string& text) {
    // Binary mode writes line ends and odd bytes such as C0 AF exactly as the test gives them. The
    // stream is a temporary, so it is flushed and closed at the end of this statement, before
    // compile() can read the file.
    std::ofstream(dir_ / "src" / name, std::ios::binary) << text;
  }
  std::string src() const { return (dir_ / "src").string(); }
  std::string out() const { return (dir_ / "out.cpp").string(); }
  // Runs the compiler; returns its exit code and keeps its diagnostics.
  int compile() {
    std::ostringstream err;
    // The arguments have the form of a command line without the program name: the output option,
    // its path, then the source folder. Diagnostics go to a string stream so that tests can search
    // them.
    int rc = q5rc::run({"-o", out(), src()}, err);
    errors = err.str();
    return rc;
  }
  // Holds the diagnostics of the latest compile(), which replaces them whole. Tests also print it
  // when an expectation fails.
  std::string errors;

 private:
  fs::path dir_;
};

// Runs one parser on a text in memory, without files or the table writer, and returns the resource
// bytes it hands to the sink. Each resource overwrites the one before, so use it with texts that
// define a single resource. The result is empty if the sink is never called.
std::vector<unsigned char> bytes_of(void (*parse)(const std::vector<q5rc::Line>&, const q5rc::Sink&),
                                    const std::string& text) {
  std::vector<unsigned char> data;
  parse(q5rc::tokenize(text), [&](q5rc::Resource r) { data = r.data; });
  return data;
}

TEST(ResourceCompiler, GoodSourcesGiveATable) {
  SourceDir d;
  d.write("strings.txt", "1 \"one\"\n2 \"two\"  # comment\n");
  // The part after "strings" in the name does not matter: a kind may be spread over several files,
  // and all of them go into one table.
  d.write("strings-more.txt", "3 \"three\"\n");
  d.write("data.txt", "data \"Kind\" \"Name\"\n  u8 1\nend\n");
  ASSERT_EQ(d.compile(), 0) << d.errors;
  std::ifstream in(d.out());
  std::stringstream code;
  code << in.rdbuf();
  EXPECT_NE(code.str().find("q5_resource_table"), std::string::npos);
  // Two strings, one more from the second file and one data block make 4 entries, so this also
  // shows that no source file was skipped.
  EXPECT_NE(code.str().find("4u, kEntries"), std::string::npos);
  EXPECT_NE(code.str().find("\"KIND\""), std::string::npos);  // names are stored upper-cased
}

// One faulty source and the diagnostic it must give. Each case is compiled in a folder of its own,
// so the cases cannot affect each other.
struct BadCase {
  const char* file;
  const char* text;
  const char* where;  // "file:line" the error must name
  // A piece of the message, searched for from the place named by the field above onwards.
  const char* says;
};

const BadCase kBad[] = {
    {"strings.txt", "1 \"a\"\n2 \"b\n", "strings.txt:2", "not closed"},
    {"strings.txt", "\n\n1 \"\xE2\x86\x92\"\n", "strings.txt:3", "U+2192 has no code page 1252 form"},
    {"strings.txt", "1 \"\xC0\xAF\"\n", "strings.txt:1", "not valid UTF-8"},
    {"strings.txt", "1 \"a\\q\"\n", "strings.txt:1", "unknown escape"},
    {"strings.txt", "1 \"a\\x4\"\n", "strings.txt:1", "two hexadecimal digits"},
    {"strings.txt", "1 \"a\\x00\"\n", "strings.txt:1", "NUL"},
    {"strings.txt", "+ \"more\"\n", "strings.txt:1", "none comes before"},
    {"strings.txt", "70000 \"big\"\n", "strings.txt:1", "outside 0 to 65535"},
    {"strings.txt", "\"no number\"\n", "strings.txt:1", "begins with its number"},
    {"strings.txt", "1 caf\xC3\xA9\n", "strings.txt:1", "only ASCII"},
    {"messages.txt", "message 1\n  icon error\n  buttons \"4Cancel\"\n  text \"x\"\nend\n", "messages.txt:3",
     "only 1, 2 and 3"},
    {"messages.txt", "message 1\n  icon error\n  buttons \"1Yes\" \"1No\"\n  text \"x\"\nend\n",
     "messages.txt:3", "same place"},
    {"messages.txt", "message 1\n  icon error\n  buttons \"OK\"\n  text \"%m\"\nend\n", "messages.txt:1",
     "there are none"},
    {"messages.txt", "message 1\n  icon error\n  buttons \"OK\"\n  text \"x\"\n  word \"\"\nend\n",
     "messages.txt:5", "end the word list"},
    {"messages.txt", "message 1\n  buttons \"OK\"\n  text \"x\"\nend\n", "messages.txt:1", "no icon"},
    {"messages.txt", "message 1\n  icon error\n", "messages.txt:1", "no 'end'"},
    {"accelerators.txt", "accelerators 1\n  Ctrl+Foo 10\nend\n", "accelerators.txt:2", "not a key name"},
    {"accelerators.txt", "accelerators 1\n  Meta+A 10\nend\n", "accelerators.txt:2",
     "not Ctrl, Shift or Alt"},
    {"accelerators.txt", "accelerators 1\n  Ctrl+A 10\n  Ctrl+A 11 noinvert\nend\n", "accelerators.txt:3",
     "already given at line 2"},
    {"menus.txt", "menu 1\n  item \"A\" 5\n  popup \"P\"\n    item \"B\" 5\n  end\nend\n", "menus.txt:4",
     "already used at line 2"},
    {"menus.txt", "menu 1\n  popup \"P\"\n  end\nend\n", "menus.txt:2", "at least one item"},
    {"menus.txt", "menu 1\n  popup \"P\"\n    item \"A\" 1\n  end\n", "menus.txt:1", "no 'end'"},
    {"menus.txt", "menu 1\n  item \"A\" 1 bold\nend\n", "menus.txt:2", "not a menu item flag"},
    {"icons.txt", "icon 1\n  color a 000000\n  |aa|\n  |a|\nend\n", "icons.txt:4", "2 pixels wide"},
    {"icons.txt", "icon 1\n  color a 000000\n  |ab|\nend\n", "icons.txt:3", "'b' is not given"},
    {"cursors.txt", "cursor 1\n  color a 000000\n  hotspot 2 0\n  |aa|\nend\n", "cursors.txt:3",
     "outside the cursor"},
    {"cursors.txt", "cursor 1\n  hotspot 0 0\n  hotspot 0 0\n  color a 000000\n  |a|\nend\n", "cursors.txt:3",
     "given twice"},
    {"icons.txt", "icon 1\n  color a 000000\n  hotspot 0 0\n  |a|\nend\n", "icons.txt:3", "expected"},
    {"bitmaps.txt", "bitmap 1\n  color a 000000\n  |aa|\n  |a|\nend\n", "bitmaps.txt:4", "2 pixels wide"},
    {"bitmaps.txt", "bitmap 1\n  color a 000000\n  |ab|\nend\n", "bitmaps.txt:3", "'b' is not given"},
    {"bitmaps.txt", "bitmap 1\n  color a none\n  |a|\nend\n", "bitmaps.txt:2", "RRGGBB"},
    {"bitmaps.txt",
     "bitmap 1\n  bits 1\n  color a 000000\n  color b 111111\n  color c 222222\n  |abc|\nend\n",
     "bitmaps.txt:2", "do not fit in 1 bits"},
    {"bitmaps.txt", "bitmap 1\n  bits 16\n  color a 000000\n  |a|\nend\n", "bitmaps.txt:2", "1, 4, 8 or 24"},
    {"bitmaps.txt", "bitmap 1\n  color a 000000\nend\n", "bitmaps.txt:1", "no rows"},
    {"data.txt", "data 0 1\n  u8 1\nend\n", "data.txt:1", "type 0"},
    {"data.txt", "data 10 1\n  u8 256\nend\n", "data.txt:2", "outside 0 to 255"},
};

TEST(ResourceCompiler, ErrorsNameFileAndLine) {
  for (const BadCase& c : kBad) {
    SourceDir d;
    d.write(c.file, c.text);
    // A good file beside the bad one shows that one fault is enough to fail the whole build.
    d.write("strings-other.txt", "9 \"fine\"\n");
    // Puts an old output in place first. Without it, the check at the end of the loop would also
    // pass for a compiler that just never wrote its file and left an earlier table to be built in.
    std::ofstream(d.out()) << "stale";
    EXPECT_EQ(d.compile(), 1) << c.text;
    std::string at = std::string(c.where) + ": error: ";
    size_t pos = d.errors.find(at);
    EXPECT_NE(pos, std::string::npos) << "expected " << at << " in: " << d.errors;
    // find() with npos as its start would find nothing and add a second, misleading failure, so
    // the message is looked for once its place is known to be there.
    if (pos != std::string::npos) {
      EXPECT_NE(d.errors.find(c.says, pos), std::string::npos) << d.errors;
    }
    EXPECT_FALSE(fs::exists(d.out())) << "a failed build must not leave a table behind";
  }
}

TEST(ResourceCompiler, DuplicatesAcrossFilesNameBothPlaces) {
  SourceDir d;
  d.write("strings-a.txt", "1 \"a\"\n2 \"b\"\n");
  d.write("strings-b.txt", "# comment\n2 \"again\"\n");
  d.write("strings-c.txt", "\n\n\n2 \"and again\"\n");
  EXPECT_EQ(d.compile(), 1);
  // Each later definition names the first one.
  for (const char* later : {"strings-b.txt:2", "strings-c.txt:4"}) {
    size_t at = d.errors.find(std::string(later) + ": error: string 2 is already defined at ");
    ASSERT_NE(at, std::string::npos) << d.errors;
    // Searching from this error's own start skips the other error's text. The first place must be
    // the last thing on the line: "strings-a.txt:2" has 15 characters, so it has to begin 15
    // before the line end. A full path in front of the file name is allowed.
    EXPECT_EQ(d.errors.find("strings-a.txt:2", at), d.errors.find('\n', at) - std::strlen("strings-a.txt:2"))
        << d.errors;
  }

  SourceDir other;  // the same key through another kind
  other.write("strings.txt", "6 \"six\"\n");
  // String 6 and the data block of type 6, name 6 share one key. The error is expected at
  // strings.txt, so data.txt has to count as the earlier definition.
  other.write("data.txt", "data 6 6\n  u8 1\nend\n");
  EXPECT_EQ(other.compile(), 1);
  EXPECT_NE(other.errors.find("strings.txt:1: error: string 6 is already defined at "), std::string::npos)
      << other.errors;
}

TEST(ResourceCompiler, NamesDifferingOnlyInCaseClash) {
  SourceDir d;
  d.write("data.txt", "data \"T\" \"name\"\n  u8 1\nend\ndata \"t\" \"NAME\"\n  u8 2\nend\n");
  EXPECT_EQ(d.compile(), 1);
  EXPECT_NE(d.errors.find("data.txt:4: error:"), std::string::npos) << d.errors;
}

TEST(ResourceCompiler, UnknownFileKindIsAnError) {
  SourceDir d;
  d.write("dialogz.txt", "x\n");
  EXPECT_EQ(d.compile(), 1);
  // No line number follows the file name here, since the fault lies in the name and not in a line
  // of the text.
  EXPECT_NE(d.errors.find("dialogz.txt: error: the file name does not begin with a resource kind"),
            std::string::npos)
      << d.errors;
}

TEST(ResourceCompiler, Utf8BecomesCodePage1252) {
  // Pairs of UTF-8 input and the single bytes wanted. C3 A9, for example, carries the bits of
  // U+00E9 and becomes E9, while the euro sign U+20AC has its place at 80. Characters from U+00A0
  // to U+00FF keep their value.
  struct {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xE9"},              // e acute
      {"\xE2\x82\xAC", "\x80"},          // euro sign
      {"\xC5\xB8", "\x9F"},              // Y diaeresis
      {"\xE2\x80\x94", "\x97"},          // em dash
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},  // no-break space, y diaeresis
      {"\xC2\x81", "\x81"},              // a byte the code page leaves unassigned
  };
  for (const auto& c : cases) EXPECT_EQ(q5rc::utf8_to_cp1252(c.utf8, 1), c.cp1252) << c.utf8;
  // Two sorts of failure. The first three are well-formed characters without a place in the code
  // page: U+0100, U+2192 and U+1F600. The last three are broken UTF-8: a lead byte with nothing
  // after it, the surrogate U+D800, and '/' written in three bytes where one is enough.
  const char* bad[] = {"\xC4\x80", "\xE2\x86\x92", "\xF0\x9F\x98\x80",
                       "\xC3",     "\xED\xA0\x80", "\xE0\x80\xAF"};
  for (const char* b : bad) EXPECT_THROW(q5rc::utf8_to_cp1252(b, 1), q5rc::SourceError) << b;
}

TEST(ResourceCompiler, EscapesInTexts) {
  // \x takes exactly two digits, so \x7Eg is '~' followed by 'g'. \xE9 gives the byte E9 directly,
  // without a conversion from UTF-8. The comparison covers the length as well, so a terminating
  // NUL in the data would fail it.
  std::vector<unsigned char> d = bytes_of(q5rc::parse_strings, "1 \"a\\tb\\nc\\rd\\\\e\\\"f\\x7Eg\\xE9\"\n");
  EXPECT_EQ(std::string(d.begin(), d.end()), "a\tb\nc\rd\\e\"f~g\xE9");
}

TEST(ResourceCompiler, AcceleratorKeys) {
  // The flags add up from 0x01 for a virtual key, 0x04 for Shift, 0x08 for Ctrl and 0x10 for Alt,
  // so Ctrl+Shift+S is 0x0D and Alt+Ctrl+RtArrow 0x19. Function keys count up from 0x70, which
  // puts F24 at 0x70 + 23 = 0x87. A quoted character is no virtual key: it has no flags and keeps
  // its case. In "Ctrl++" the second plus is the key itself.
  struct {
    const char* key;
    unsigned flags;
    unsigned vk;
  } cases[] = {
      {"Ctrl+S", 0x09, 'S'},        {"ctrl+shift+s", 0x0D, 'S'},
      {"Del", 0x01, 0x2E},          {"Shift+F1", 0x05, 0x70},
      {"F24", 0x01, 0x87},          {"Alt+Ctrl+RtArrow", 0x19, 0x27},
      {"Ctrl+UpArrow", 0x09, 0x26}, {"Ctrl+Shift+DnArrow", 0x0D, 0x28},
      {"Ctrl+[", 0x09, 0xDB},       {"Ctrl+\\", 0x09, 0xDC},
      {"Ctrl+]", 0x09, 0xDD},       {"Ctrl+=", 0x09, 0xBB},
      {"Ctrl++", 0x09, 0xBB},       {"Ctrl+1", 0x09, '1'},
      {"Num5", 0x01, 0x65},         {"Ctrl+0xC0", 0x09, 0xC0},
      {"\"a\"", 0x00, 'a'},         {"Esc", 0x01, 0x1B},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> d =
        bytes_of(q5rc::parse_accelerators, std::string("accelerators 1\n ") + c.key + " 300\nend\n");
    // An entry is four 16-bit numbers, low byte first: flags, key, command and a zero filler.
    // Command 300 is stored as 2C 01.
    ASSERT_EQ(d.size(), 8u) << c.key;
    // 0x80 marks the last entry of a table, and a single entry is the last one too.
    EXPECT_EQ(d[0] | (d[1] << 8), static_cast<int>(c.flags | 0x80)) << c.key;
    EXPECT_EQ(d[2] | (d[3] << 8), static_cast<int>(c.vk)) << c.key;
    EXPECT_EQ(d[4] | (d[5] << 8), 300) << c.key;
    EXPECT_EQ(d[6] | (d[7] << 8), 0) << c.key;
  }
}

TEST(ResourceCompiler, CursorsCarryTheirHotSpotAfterTheSize) {
  std::vector<unsigned char> d = bytes_of(
      q5rc::parse_cursors, "cursor 3\n  color . none\n  color r FF0000\n  hotspot 1 0\n  |.r|\nend\n");
  // Width 2, height 1, hot spot 1,0 as 16-bit numbers, then four bytes a pixel in the order blue,
  // green, red, alpha. The 'none' pixel is all zero, and red FF0000 becomes 0, 0, FF, FF.
  const unsigned char expect[] = {2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(d, std::vector<unsigned char>(std::begin(expect), std::end(expect)));
}

TEST(ResourceCompiler, BitmapsArePackedBottomUpWithTheirTable) {
  // Three colours take 4 bits: rows of 3 pixels pad to 4 bytes, the bottom row first.
  std::vector<unsigned char> d =
      bytes_of(q5rc::parse_bitmaps,
               "bitmap 9\n  color a 000000\n  color b 0000FF\n  color c 804020\n  |abc|\n  |cba|\nend\n");
  // A 40-byte header, three table entries of 4 bytes and two rows of 4 bytes make 60. There is no
  // file header in front.
  ASSERT_EQ(d.size(), 40u + 3 * 4 + 2 * 4);
  // The top byte is made unsigned before the shift: as an int, a value of 0x80 or more would be
  // shifted into the sign bit.
  auto u32 = [&](size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t(d[at + 3]) << 24);
  };
  EXPECT_EQ(u32(0), 40u);
  EXPECT_EQ(u32(4), 3u);
  EXPECT_EQ(u32(8), 2u);
  EXPECT_EQ(d[14], 4);  // bits a pixel
  EXPECT_EQ(u32(32), 3u);
  EXPECT_EQ(u32(40 + 4), 0xFFu);      // blue, green, red, 0
  EXPECT_EQ(u32(40 + 8), 0x804020u);  // red 80, green 40, blue 20
  // Colours are numbered in the order they are given: a 0, b 1, c 2. The left pixel takes the high
  // half of a byte, so the bottom row "cba" is 21 00 and the top row "abc" is 01 20, each filled
  // up to 4 bytes.
  const unsigned char rows[] = {0x21, 0x00, 0, 0, 0x01, 0x20, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(d.begin() + 52, d.end()), std::vector<unsigned char>(rows, rows + 8));
}

TEST(ResourceCompiler, MessageWithFewerButtonsKeepsEmptyLabels) {
  std::vector<unsigned char> d =
      bytes_of(q5rc::parse_messages,
               "message 7\n  icon 1\n  buttons \"OK\"\n  text \"a \" \"b\"\n  text \"c\"\nend\n");
  // The icon as a 16-bit number, then three labels that each end in NUL, the two missing ones
  // being just their NUL. The text pieces are joined with nothing between them, even across two
  // text lines, giving "a bc". The last zero is an empty word that ends the word list, which is
  // why a source may not give an empty word.
  const unsigned char expect[] = {1, 0, 'O', 'K', 0, 0, 0, 'a', ' ', 'b', 'c', 0, 0};
  EXPECT_EQ(d, std::vector<unsigned char>(std::begin(expect), std::end(expect)));
}

}  // namespace
