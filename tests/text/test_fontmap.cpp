// The font map: its scanner, rule placement and lookups, FONTMAP.TXT read and
// written, and the record kept with a piece.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../store/test_icon_util.h"
#include "frame/charmap.h"
#include "frame/str.h"
#include "frame/swap.h"
#include "store/ndheader.h"
#include "store/tag.h"
#include "style_test_util.h"
#include "text/font.h"
#include "text/fontmap.h"
#include "text/ftok.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using store_test::Bytes;
namespace fs = std::filesystem;

// Follows font rules through all their forms: text scanned into tokens, rules placed in the two
// arrays of g_fontmap, lookups that pick a face and a size, and the text and the record written
// from the arrays and read back. Array 0 holds the rules from Mac to Windows and array 1 those
// from Windows to Mac. g_fontmap and g_charmap are global, so the fixtures start the character map
// before the font map and shut them down in the opposite order. The last tests add a style table,
// to list fonts without a rule and to compare the pixels of mapped text.
std::string fixture(const std::string& name) {
  return std::string(Q5_TEXT_FIXTURES) + "/fontmap/" + name;
}

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Gives each test fresh character and font maps. TearDown also puts back the code page and the
// program path, which single tests change and which would otherwise reach into the next test.
// Message boxes are collected in a list instead of being shown, and message_texts reads that list.
struct FontMapTest : icon_test::IconStoreTest {
  void SetUp() override {
    icon_test::IconStoreTest::SetUp();
    str_init_text("E");
    ASSERT_EQ(charmap_init(), 0);
    ASSERT_EQ(fmap_startup(), 0);
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    fmap_shutdown();
    charmap_shutdown();
    win::test::set_code_page(1252);
    // The texts are set up again after the code page is back at 1252, since the double-byte state
    // follows the code page at the time of this call.
    str_init_text("E");
    win::test::set_program_path(nullptr);
    icon_test::IconStoreTest::TearDown();
  }

  void copy_fixture(const std::string& from, const std::string& to) {
    // Binary mode keeps the line ends and a byte order mark as they are in the fixture, which is
    // what the reading tests depend on.
    std::ifstream in(fixture(from), std::ios::binary);
    ASSERT_TRUE(in) << from;
    write_file(to, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  // Every token of a text, names and numbers with their values; a quote
  // token is followed by the quoted text it opens.
  std::vector<std::string> tokens(const std::string& text) {
    write_file("t.txt", bytes_of(text));
    // The path is freed as soon as the file is open, while the file itself has to stay open until
    // the last token is read.
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path("t.txt").c_str(), &p), 0);
    FontMapTokenizer t;
    ftok_init(&t);
    EXPECT_EQ(ftok_setup(&t), 0);
    t.file = fs_open_file(p, FS_MODE_READ);
    fsp_free(p);
    std::vector<std::string> out;
    // The bound ends the loop if the scanner never gives an end or error token.
    for (int guard = 0; guard < 100; ++guard) {
      int token = ftok_next(&t);
      std::string s = std::to_string(token);
      // The scanner stops after an opening quote; ftok_quoted then has to be called to fetch the
      // text up to the closing one. Both token numbers go into one entry, so a quoted It's is
      // listed as "13 16 It's".
      if (token == FTOK_QUOTE) {
        token = ftok_quoted(&t);
        s += " " + std::to_string(token);
      }
      if (token == FONTMAP_TOKEN_TEXT) s += " " + std::string(ftok_text(&t));
      if (token == FONTMAP_TOKEN_NUMBER) s += " " + std::to_string(t.number);
      out.push_back(s);
      if (token == FONTMAP_TOKEN_END || token == FTOK_ERROR) break;
    }
    fs_close_file(t.file);
    // The handle is cleared after closing so that the tokenizer does not keep a file that is no
    // longer open.
    t.file = FsFile{0, 0};
    return out;
  }

  static std::string map(const char* name, int32_t size, int* result, int32_t* out_size,
                         int* translate = nullptr, int to = FONT_PLATFORM_WIN, int from = FONT_PLATFORM_MAC) {
    // The buffer starts with a word no test expects, so a lookup that writes no name fails the
    // comparison instead of passing by chance.
    char buffer[64] = "untouched";
    int t = -1;
    *result =
        fmap_map_font(buffer, sizeof buffer, out_size, translate ? translate : &t, to, name, size, from);
    return buffer;
  }

  static std::vector<std::string> rules(int array) {
    std::vector<std::string> out;
    // Writes each rule as source>target and source size>target size, in array order, so one
    // comparison checks content and placement. "Face>Arial 9>10" turns size 9 of Face into size 10
    // of Arial; 0>0 is the rule for the name alone, and "*" is the source that stands for any
    // font.
    for (const FontMapRule& r : g_fontmap->rules[array]) {
      out.push_back(std::string(r.source == FMAP_ANY_FONT ? "*" : fmap_name(r.source)) + ">" +
                    fmap_name(r.target) + " " + std::to_string(r.source_size) + ">" +
                    std::to_string(r.target_size) + ((r.flags & FMR_NO_TRANSLATE) ? " none" : "") +
                    ((r.flags & FMR_FROM_STYLES) ? " styles" : ""));
    }
    return out;
  }

  std::vector<std::string> message_texts() {
    std::vector<std::string> out;
    for (const auto& m : win::test::message_boxes()) out.push_back(m.text);
    return out;
  }

  Bytes record_bytes(int file) {
    const uint16_t number = nd_open_file_header(file, NdHeaderRecord::FontMap);
    // An empty result means that the file's header names no font map record or that the record
    // could not be fetched; a caller that needs the bytes has to check for it.
    if (!number) return {};
    const RecordId id = rm_make_id(file, number);
    win::HGLOBAL h = rm_get_record(id);
    if (!h) return {};
    const uint32_t size = rm_record_size(id, 1);
    const auto* p = static_cast<const uint8_t*>(win::GlobalLock(h));
    // The bytes are copied before the unlock and the release, after which the pointer must not be
    // used.
    Bytes out(p, p + size);
    win::GlobalUnlock(h);
    rm_release_record(id, 0);
    return out;
  }
};

// ---- The scanner ----

TEST_F(FontMapTest, ScannerTokensInBothModes) {
  // 200 characters do not fit in one token: the first holds 127 and the next the other 73.
  const std::string long_word(200, 'w');
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  // In each expected entry the first number is the token. "\n\r" and "\r\n" are one line end,
  // while "\r\r" is two. The marker ";$!$:" is skipped although ";" opens a comment elsewhere, and
  // "--" opens one too. A quote left open ends with its line. Keywords match in any case but as
  // whole words, so Macintosh stays a name.
  const std::vector<Case> cases = {
      {"9=>10", {"17 9", "15", "17 10", "18"}},
      {"a\n\rb", {"16 a", "12", "16 b", "18"}},
      {"a\r\rb", {"16 a", "12", "12", "16 b", "18"}},
      {"a\r\nb\n", {"16 a", "12", "16 b", "12", "18"}},
      {";$!$: Mac:x", {"6", "14", "16 x", "18"}},
      {"; all comment\nWin", {"12", "7", "18"}},
      {"-- dashes\r\n_default_", {"12", "11", "18"}},
      {"'Face One\nMac", {"13 16 Face One", "12", "6", "18"}},
      {"\"It's\" 'Say \"hi\"'", {"13 16 It's", "13 16 Say \"hi\"", "18"}},
      {"''", {"13 16 ", "18"}},
      {long_word, {"16 " + std::string(127, 'w'), "16 " + std::string(73, 'w'), "18"}},
      {"mAC wIn MAP all NONE Macintosh", {"6", "7", "8", "9", "10", "16 Macintosh", "18"}},
      {"\tMac\t:\x01Win", {"6", "14", "7", "18"}},
      {"Face=>x", {"16 Face", "15", "16 x", "18"}},
  };
  for (int code_page : {1252, 932}) {
    win::test::set_code_page(code_page);
    // The double-byte state changes when the texts are set up again, so this call has to follow
    // the change of code page; the line below checks that it took effect.
    str_init_text("E");
    ASSERT_EQ(str_double_byte(), code_page == 932 ? 1 : 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(code_page) + ": " + c.text);
      EXPECT_EQ(tokens(c.text), c.want);
    }
  }
  // Double-byte only: the double-byte blank parts words, and a double-byte
  // character is never cut in two at the length limit.
  EXPECT_EQ(tokens("Mac\x81\x40Win"), (std::vector<std::string>{"6", "7", "18"}));
  // 70 characters of two bytes make 140 bytes. The limit of 127 would split the 64th, so the first
  // token ends after 63 of them, at 126 bytes, and 14 bytes are left. The 3 added below is the
  // length of "16 " in front of the text.
  std::string wide;
  for (int i = 0; i < 70; ++i) wide += "\x88\x9f";
  const auto got = tokens(wide);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].size(), 3 + 126u);
  EXPECT_EQ(got[1].size(), 3 + 14u);
}

TEST_F(FontMapTest, ScannerWritesKeywordsQuotesAndNumbers) {
  FilePath* p = nullptr;
  ASSERT_EQ(fsp_new_from_text(win_path("w.txt").c_str(), &p), 0);
  ASSERT_EQ(fs_create_file(p), 0);
  FontMapTokenizer t;
  ftok_init(&t);
  ASSERT_EQ(ftok_setup(&t), 0);
  EXPECT_EQ(ftok_write(&t, FONTMAP_TOKEN_MAC, nullptr, 0, 0), 2);  // no file yet
  t.file = fs_open_file(p, FS_MODE_WRITE);
  fsp_free(p);
  ftok_write(&t, FTOK_MARKER, nullptr, 0, 0);
  // The last argument asks for a blank in front of the token: with 1 the keyword becomes " Mac",
  // while the colon and the quote after it are written with 0 and follow directly.
  ftok_write(&t, FONTMAP_TOKEN_MAC, nullptr, 0, 1);
  ftok_write(&t, FONTMAP_TOKEN_COLON, nullptr, 0, 0);
  // The writer picks the quote mark that the name does not contain: this name has double quotes
  // inside and gets single ones, and It's below gets double ones.
  ftok_write(&t, FTOK_QUOTE, "A \"B\"", 0, 0);
  ftok_write(&t, FONTMAP_TOKEN_ARROW, nullptr, 0, 1);
  ftok_write(&t, FTOK_QUOTE, "It's", 0, 1);
  // The largest 32-bit value shows that numbers are written unsigned; as a signed number it would
  // come out as -1.
  ftok_write(&t, FONTMAP_TOKEN_NUMBER, nullptr, 4294967295u, 1);
  ftok_write(&t, FONTMAP_TOKEN_COMMENT, " note", 0, 1);
  ftok_write(&t, FONTMAP_TOKEN_LINE_END, nullptr, 0, 0);
  // Writing a line end moves the line count on, from 1 to 2.
  EXPECT_EQ(t.line, 2);
  fs_close_file(t.file);
  t.file = FsFile{0, 0};
  const Bytes b = file_bytes("w.txt");
  EXPECT_EQ(std::string(b.begin(), b.end()), ";$!$: Mac:'A \"B\"' => \"It's\" 4294967295 ; note\r\n");
}

// ---- Rules ----

TEST_F(FontMapTest, RulesArePlacedInRunsOfTargetsBySourceSize) {
  // An assertion that fails inside the lambda ends the lambda and not the test, so later
  // comparisons still run and may fail as well.
  const auto add = [](const char* target, int ts, const char* source, int ss, bool from_file = false) {
    ASSERT_EQ(fmap_add_rule(target, ts, FONT_PLATFORM_WIN, source, ss, FONT_PLATFORM_MAC, true, from_file),
              0);
  };
  add("Arial", 12, "Face", 12);
  add("Arial", 10, "Face", 9);
  add("Arial", 0, "Face", 0);
  add("Courier New", 0, "Face", 0);
  add("Arial", 14, "Face", 14);
  add("Symbol", 0, "Face", 0, true);  // a new target from styles goes first
  add("Arial", 0, "", 0);
  add("Arial", 10, "face", 9);  // another name: case counts
  // Rules of one source stand together, then those of one target, then by source size, whatever
  // the order they were added in: 12, 9, 0 and 14 for Arial come out as 0, 9, 12, 14. The any-font
  // source goes last, even behind the source added after it.
  EXPECT_EQ(rules(0), (std::vector<std::string>{"Face>Symbol 0>0 styles", "Face>Arial 0>0", "Face>Arial 9>10",
                                                "Face>Arial 12>12", "Face>Arial 14>14",
                                                "Face>Courier New 0>0", "face>Arial 9>10", "*>Arial 0>0"}));
  // The same rule again only renews its translation flag.
  ASSERT_EQ(fmap_add_rule("Arial", 10, FONT_PLATFORM_WIN, "Face", 9, FONT_PLATFORM_MAC, false, false), 0);
  // Still eight rules: names, sizes and platforms agree with the rule at index 2, so just its flag
  // changes.
  EXPECT_EQ(rules(0).size(), 8u);
  EXPECT_EQ(rules(0)[2], "Face>Arial 9>10 none");
  EXPECT_TRUE(rules(1).empty());
  int array = -1, index = -1;
  EXPECT_TRUE(fmap_pair_exists("Face", FONT_PLATFORM_MAC, "Courier New", FONT_PLATFORM_WIN, &array, &index));
  // Five rules stand before this pair: Symbol at 0 and Arial at 1 to 4.
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(fmap_pair_exists("Face", FONT_PLATFORM_WIN, "Courier New", FONT_PLATFORM_MAC, &array, &index));
  // The array is filled in although no pair was found, as it follows from the two platforms alone.
  EXPECT_EQ(array, 1);
  // A source the pool lacks stands for any font.
  EXPECT_TRUE(fmap_pair_exists("Unknown", FONT_PLATFORM_MAC, "Arial", FONT_PLATFORM_WIN, nullptr, nullptr));
}

TEST_F(FontMapTest, MappingTakesTheFirstInstalledTargetAndItsSizeRules) {
  const auto add = [](const char* target, int ts, const char* source, int ss, bool translate = true) {
    ASSERT_EQ(fmap_add_rule(target, ts, FONT_PLATFORM_WIN, source, ss, FONT_PLATFORM_MAC, translate, false),
              0);
  };
  // Face One has a target that is not installed ahead of Arial, with a size rule 9 to 20. If the
  // lookup took sizes from the first target instead of the one it settles on, size 9 would give 20
  // and not 10.
  add("No Such Face Here", 0, "Face One", 0);
  add("No Such Face Here", 20, "Face One", 9);
  add("Arial", 0, "Face One", 0);
  add("Arial", 10, "Face One", 9);
  add("Arial", 12, "Face One", 12);
  add("Missing A", 0, "Face Two", 0, false);
  add("Missing B", 0, "Face Two", 0);
  add("Courier New", 0, "", 0);
  add("Courier New", 14, "", 10);
  // The result tells how the face was found: 3 by a rule of the source itself with an installed
  // target, 2 by the any-font rules, 1 by the source's first rule although its target is not
  // installed, and 0 by no rule at all.
  struct Case {
    const char* name;
    int32_t size;
    int result;
    const char* mapped;
    int32_t mapped_size;
    int translate;
  };
  const Case cases[] = {
      {"Face One", 9, 3, "Arial", 10, 1},   // passes over the face not installed
      {"Face One", 11, 3, "Arial", 11, 1},  // no size rule: the size stays
      {"Face One", 12, 3, "Arial", 12, 1},
      {"Unknown Face", 10, 2, "Courier New", 14, 1},  // the "_Default_" rules
      {"face one", 9, 2, "Courier New", 9, 1},        // case counts: no rule of its own
      {"Face Two", 12, 2, "Courier New", 12, 1},      // none installed, but "_Default_" is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    int result = -1, translate = -1;
    int32_t size = -1;
    EXPECT_EQ(map(c.name, c.size, &result, &size, &translate), c.mapped);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(size, c.mapped_size);
    EXPECT_EQ(translate, c.translate);
  }
  // The targets tried were tested once; their marks stay.
  const auto& tried = g_fontmap->rules[0];
  // Index 0 is the name rule of the face not installed, index 1 its size rule and index 2 Arial's
  // name rule. The reference points into the present map, so it is read before the restart below.
  EXPECT_EQ(tried[0].flags & FMR_RUNNING_MARKS, FMR_TESTED);         // not installed
  EXPECT_EQ(tried[2].flags & FMR_RUNNING_MARKS, FMR_RUNNING_MARKS);  // Arial's name rule

  // Without a usable "_Default_" rule, a source whose targets are all
  // missing uses its first rule.
  fmap_shutdown();
  ASSERT_EQ(fmap_startup(), 0);
  add("Missing A", 0, "Face Two", 0, false);
  add("Missing B", 0, "Face Two", 0);
  int result = -1, translate = -1;
  int32_t size = 0;
  // Both targets are absent and there is no any-font rule now, so the first rule decides, along
  // with its flag against translation.
  EXPECT_EQ(map("Face Two", 12, &result, &size, &translate), "Missing A");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(translate, 0);
  // With no rule to use, the name and the size come back as they were given.
  EXPECT_EQ(map("Nothing", 12, &result, &size), "Nothing");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(size, 12);
  // Size rules of a known pair.
  ASSERT_EQ(fmap_add_rule("Arial", 0, FONT_PLATFORM_WIN, "Face One", 0, FONT_PLATFORM_MAC, true, false), 0);
  ASSERT_EQ(fmap_add_rule("Arial", 10, FONT_PLATFORM_WIN, "Face One", 9, FONT_PLATFORM_MAC, true, false), 0);
  // The target is already known here and just the size is looked up: 3 means that a size rule
  // applied, and 0 that the source size was handed on.
  EXPECT_EQ(fmap_map_size("Arial", &size, FONT_PLATFORM_WIN, "Face One", 9, FONT_PLATFORM_MAC), 3);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(fmap_map_size("Arial", &size, FONT_PLATFORM_WIN, "Face One", 11, FONT_PLATFORM_MAC), 0);
  EXPECT_EQ(size, 11);
}

// ---- FONTMAP.TXT ----

constexpr const char* kWrittenRules =
    ";$!$: Mac:_Default_ => Win:\"Courier New\"\r\n"
    "Mac:'Face \"Two\"' => Win:\"Courier New\" Map None\r\n"
    "Mac:\"Face One\" => Win:\"Arial\" 9=>10 12=>12\r\n"
    "Mac:\"Face One\" => Win:\"Times New Roman\"\r\n"
    "\r\n"
    "Win:\"Arial\" => Mac:\"Face One\" 10=>9\r\n"
    "\r\n";

TEST_F(FontMapTest, AuthorFilesReadToTheSameRulesAndWriteBackStable) {
  for (const char* name : {"rules_crlf.txt", "rules_lf.txt", "rules_bom.txt"}) {
    SCOPED_TRACE(name);
    copy_fixture(name, "in.txt");
    // Both maps are restarted for each file. Otherwise rules and character entries from the file
    // before could satisfy the checks when this one was read wrongly.
    fmap_shutdown();
    charmap_shutdown();
    ASSERT_EQ(charmap_init(), 0);
    ASSERT_EQ(fmap_startup(), 0);
    ASSERT_EQ(fmap_read_text(win_path("in.txt").c_str(), false), 0);
    // The first message is looked up only when the check fails, which is when the list has an
    // entry; on success the streamed part is not evaluated.
    EXPECT_TRUE(win::test::message_boxes().empty()) << message_texts()[0];
    // In the order of the source names' ids, which the pool gave as they came.
    EXPECT_EQ(rules(0), (std::vector<std::string>{"Face One>Arial 0>0", "Face One>Arial 9>10",
                                                  "Face One>Arial 12>12", "Face One>Times New Roman 0>0",
                                                  "Face \"Two\">Courier New 0>0 none", "*>Courier New 0>0"}));
    EXPECT_EQ(rules(1), (std::vector<std::string>{"Arial>Face One 0>0", "Arial>Face One 10>9"}));
    EXPECT_EQ(cmap_table(g_charmap, CMAP_MAC, CMAP_WIN)[138], 228);
    EXPECT_EQ(cmap_table(g_charmap, CMAP_MAC, CMAP_WIN)[142], 233);
    // The flag records that the present rules came from a text.
    EXPECT_TRUE(g_fontmap->flags & FMAP_TEXT_READ);

    ASSERT_EQ(fmap_write_text(win_path("out1.txt").c_str()), 0);
    const Bytes first = file_bytes("out1.txt");
    // Just the start of the file is compared, as the character lines follow the rules. The length
    // check comes first because the string below takes that many bytes without looking for the
    // end.
    ASSERT_GE(first.size(), std::strlen(kWrittenRules));
    EXPECT_EQ(std::string(first.begin(), first.begin() + static_cast<long>(std::strlen(kWrittenRules))),
              kWrittenRules);
    // The written order is not that of the array: _Default_ comes last there but first in the
    // text, and Face "Two" moves ahead of Face One. Reading this text and writing it again has to
    // give the same bytes, so the output must not drift with the order in which names come in.
    ASSERT_EQ(fmap_read_text(win_path("out1.txt").c_str(), false), 0);
    ASSERT_EQ(fmap_write_text(win_path("out2.txt").c_str()), 0);
    const Bytes second = file_bytes("out2.txt");
    EXPECT_EQ(std::string(second.begin(), second.end()), std::string(first.begin(), first.end()));
  }
}

TEST_F(FontMapTest, SyntaxErrorsAreReportedPerLineAndCanBeSilenced) {
  copy_fixture("errors.txt", "errors.txt");
  // Syntax errors do not make the reading fail: it returns 0, reports the faulty lines one by one
  // and keeps the rules of the others.
  ASSERT_EQ(fmap_read_text(win_path("errors.txt").c_str(), false), 0);
  const std::string head = "Error in file \"R:\\errors.txt\" at line ";
  EXPECT_EQ(message_texts(),
            (std::vector<std::string>{
                head + "1.  The string \"Mac\" was not expected here.  This line started with: Mac:\"Face "
                       "One\" => Mac",
                head + "2.  The string \"_Default_\" was not expected here.  This line started with: "
                       "Mac:\"Face One\" => Win:_Default_",
                head + "3.  The string \"Some\" was not expected here.  This line started with: "
                       "Win:\"Arial\" => Mac:\"Face One\" Map Some",
                head + "5.  The string \"words\" was not expected here.  This line started with: Stray words",
                head + "6.  The end of the file was reached unexpectedly.",
            }));
  // Only the sound line gave rules.
  EXPECT_EQ(rules(0), (std::vector<std::string>{"Face Three>Arial 0>0"}));
  // The third line gives a Windows source and names both fonts before it goes wrong at "Some", yet
  // no rule of it stays behind.
  EXPECT_TRUE(rules(1).empty());

  // "Don't show this error again" silences the rest of the file.
  win::test::clear_message_boxes();
  // The first box is answered with 2, so of the five errors seen above just one is shown.
  win::test::answer_message_boxes({2});
  ASSERT_EQ(fmap_read_text(win_path("errors.txt").c_str(), false), 0);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);

  // Characters without a token text, and a line that ends too soon.
  win::test::clear_message_boxes();
  // In the first line the second "=>" is out of place. An arrow carries no text to quote, so the
  // message names the characters before what follows it, cut to a short piece with dots. The
  // second line stops where a target is due.
  write_file("chars.txt", bytes_of("Mac:\"A\" => Win:\"B\" 9=> =>12 and more text here\r\nMac:\"C\" =>\r\n"));
  ASSERT_EQ(fmap_read_text(win_path("chars.txt").c_str(), false), 0);
  EXPECT_EQ(message_texts(),
            (std::vector<std::string>{
                "Error in file \"R:\\chars.txt\" at line 1.  The characters before \"12 and more "
                "text ...\" were not expected here.  This line started with: Mac:\"A\" => "
                "Win:\"B\" 9=> =>12 and more text ",
                "Error in file \"R:\\chars.txt\" at line 2.  The end of the line was reached "
                "unexpectedly."}));
}

TEST_F(FontMapTest, MergingKeepsOldPairsTheTextDoesNotGive) {
  ASSERT_EQ(fmap_add_rule("Arial", 0, FONT_PLATFORM_WIN, "Face One", 0, FONT_PLATFORM_MAC, true, false), 0);
  ASSERT_EQ(fmap_add_rule("Symbol", 0, FONT_PLATFORM_WIN, "Face Nine", 0, FONT_PLATFORM_MAC, true, false), 0);
  // The line names a pair the map already has and adds a size to it. Face One therefore appears
  // once as a name rule with its size rule behind it, and Face Nine, which the text does not
  // mention, stays.
  write_file("m.txt", bytes_of("Mac:\"Face One\" => Win:\"Arial\" 9=>10\r\n"));
  ASSERT_EQ(fmap_read_text(win_path("m.txt").c_str(), true), 0);
  EXPECT_EQ(rules(0),
            (std::vector<std::string>{"Face One>Arial 0>0", "Face One>Arial 9>10", "Face Nine>Symbol 0>0"}));
  // Without merging the map starts again.
  ASSERT_EQ(fmap_read_text(win_path("m.txt").c_str(), false), 0);
  EXPECT_EQ(rules(0), (std::vector<std::string>{"Face One>Arial 0>0", "Face One>Arial 9>10"}));
  // A missing file gives the file layer's error and keeps the map.
  EXPECT_NE(fmap_read_text(win_path("none.txt").c_str(), false), 0);
  // The two rules from the reading before are still there, so the map is not emptied until the
  // file could be opened.
  EXPECT_EQ(rules(0).size(), 2u);
}

TEST_F(FontMapTest, AFailedWriteLeavesTheOldFileWhole) {
  write_file("keep.txt", bytes_of("Mac:\"Old\" => Win:\"Arial\"\r\n"));
  const Bytes before = file_bytes("keep.txt");
  // Forty rules give the writer enough to put out that the cut set below strikes before it is
  // done.
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(fmap_add_rule(("Target " + std::to_string(i)).c_str(), 0, FONT_PLATFORM_WIN,
                            ("Source " + std::to_string(i)).c_str(), 0, FONT_PLATFORM_MAC, true, false),
              0);
  win::test::power_cut_at_write(5, 3);
  EXPECT_NE(fmap_write_text(win_path("keep.txt").c_str()), 0);
  // The fault is lifted before the file is read, and the write after it has to succeed.
  win::test::clear_write_faults();
  EXPECT_EQ(file_bytes("keep.txt"), before);
  ASSERT_EQ(fmap_write_text(win_path("keep.txt").c_str()), 0);
  EXPECT_NE(file_bytes("keep.txt"), before);
  // Anything left in the directory under another extension, such as a working file of the failed
  // or the finished write, fails here.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".txt") << e.path();
}

TEST_F(FontMapTest, SnapshotsUndoALoadAndMessage249OffersToGoOn) {
  ASSERT_EQ(fmap_add_rule("Arial", 0, FONT_PLATFORM_WIN, "Face One", 0, FONT_PLATFORM_MAC, true, false), 0);
  write_file("new.txt", bytes_of("Mac:\"Face Two\" => Win:\"Arial\"\r\n"));
  // The edit has to begin before the reading that may be undone, as the old rules are gone from
  // the map after it.
  fmap_begin_edit();
  ASSERT_EQ(fmap_read_text(win_path("new.txt").c_str(), false), 0);
  EXPECT_EQ(rules(0), (std::vector<std::string>{"Face Two>Arial 0>0"}));
  fmap_cancel_edit();
  EXPECT_EQ(rules(0), (std::vector<std::string>{"Face One>Arial 0>0"}));
  // After a cancel both snapshot flags are down, so the next edit starts afresh.
  EXPECT_FALSE(g_fontmap->flags & (FMAP_SNAPSHOT_ASKED | FMAP_SNAPSHOT_TAKEN));

  fmap_begin_edit();
  ASSERT_EQ(fmap_read_text(win_path("new.txt").c_str(), false), 0);
  // Ending the edit accepts the new rules; the cancel that follows finds no snapshot and leaves
  // them alone.
  fmap_end_edit();
  fmap_cancel_edit();  // nothing left to undo
  EXPECT_EQ(rules(0), (std::vector<std::string>{"Face Two>Arial 0>0"}));
}

// ---- The record ----

TEST_F(FontMapTest, RecordRoundTripsInBothByteOrders) {
  ASSERT_EQ(create(1, "a.q5p"), 0);
  // The four rules cover what the record has to carry: the flag against translation, a size rule,
  // a rule marked as coming from styles and in the other array, and the any-font source.
  ASSERT_EQ(fmap_add_rule("Arial", 0, FONT_PLATFORM_WIN, "Face One", 0, FONT_PLATFORM_MAC, false, false), 0);
  ASSERT_EQ(fmap_add_rule("Arial", 10, FONT_PLATFORM_WIN, "Face One", 9, FONT_PLATFORM_MAC, true, false), 0);
  ASSERT_EQ(fmap_add_rule("Face One", 0, FONT_PLATFORM_MAC, "Arial", 0, FONT_PLATFORM_WIN, true, true), 0);
  ASSERT_EQ(fmap_add_rule("Courier New", 0, FONT_PLATFORM_WIN, "", 0, FONT_PLATFORM_MAC, true, false), 0);
  // An entry no default would hold, to show that the character tables travel in the same record.
  cmap_table(g_charmap, CMAP_WIN, CMAP_MAC)[200] = 7;
  int result = 0;
  int32_t size = 0;
  map("Face One", 9, &result, &size);  // running marks set
  const auto want0 = rules(0), want1 = rules(1);
  ASSERT_EQ(fmap_save_to_file(1), 0);
  ASSERT_NE(nd_open_file_header(1, NdHeaderRecord::FontMap), 0);
  const Bytes stored = record_bytes(1);
  ASSERT_FALSE(stored.empty());
  // No running mark is stored.
  uint16_t length = 0;
  const uint8_t* r0 = tag_locate(stored.data(), static_cast<uint32_t>(stored.size()), 100, &length);
  ASSERT_TRUE(r0);
  // Block 100 holds array 0 at 16 bytes a rule, with the flags at byte 12. Three of the four rules
  // go from Mac to Windows.
  ASSERT_EQ(length, 3 * 16);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r0[16 * i + 12] & FMR_RUNNING_MARKS, 0) << i;

  // Reset and loaded again from the record.
  fmap_shutdown();
  // The entry is set to another value before loading, so that a 7 found later can have come from
  // the record alone.
  cmap_table(g_charmap, CMAP_WIN, CMAP_MAC)[200] = 200;
  ASSERT_EQ(fmap_startup(), 0);
  ASSERT_EQ(fmap_load_from_file(1), 0);
  EXPECT_EQ(rules(0), want0);
  EXPECT_EQ(rules(1), want1);
  EXPECT_EQ(cmap_table(g_charmap, CMAP_WIN, CMAP_MAC)[200], 7);
  EXPECT_EQ(map("Face One", 9, &result, &size), "Arial");
  EXPECT_EQ(size, 10);

  // The other byte order: converted out and read back in.
  Bytes foreign = stored;
  // The swap state is global: it is switched on here, turned to the way in before the record is
  // read back, and switched off again once that is done.
  swap_set_enabled(1);
  swap_set_direction(0);
  ASSERT_EQ(swap_tagged_list_with(
                0, foreign.data(), 0,
                [](uint16_t tag, void* b, uint16_t n, int rd, intptr_t) {
                  // The list walker turns the tag and length words and hands each block to the
                  // font map, which knows the words inside it.
                  fmap_swap_record(static_cast<int16_t>(tag), static_cast<uint8_t*>(b), n, rd);
                  return 0;
                },
                0, static_cast<uint32_t>(foreign.size())),
            0);
  EXPECT_NE(foreign, stored);
  // The header's tag and length words, then version 1 most significant byte first.
  const size_t header = static_cast<size_t>(
      tag_locate(stored.data(), static_cast<uint32_t>(stored.size()), 1, &length) - stored.data());
  // The offset was found in the stored copy, whose words can be read as they are. The tag sits
  // four bytes before the header's data, so its low byte is now at -3, and the low byte of the
  // 32-bit version is at +3.
  EXPECT_EQ(foreign[header - 3], 1);
  EXPECT_EQ(foreign[header + 3], 1);
  SwapRecord record{FMAP_RECORD_TYPE, nullptr, static_cast<uint32_t>(foreign.size()), 1};
  // The record owns its bytes through a global handle, and the test frees that handle after
  // copying them out.
  record.content = win::GlobalAlloc(0, foreign.size());
  std::memcpy(win::GlobalLock(record.content), foreign.data(), foreign.size());
  win::GlobalUnlock(record.content);
  swap_set_direction(1);
  EXPECT_EQ(swap_convert_record(&record, 1), 0);
  swap_set_enabled(0);
  Bytes back(foreign.size());
  std::memcpy(back.data(), win::GlobalLock(record.content), back.size());
  win::GlobalUnlock(record.content);
  win::GlobalFree(record.content);
  // Turning out and back in gives the same bytes, so no field is left out in one direction only.
  EXPECT_EQ(back, stored);
}

TEST_F(FontMapTest, DamagedRecordsResetTheMapAndLoadNothing) {
  ASSERT_EQ(fmap_add_rule("Arial", 0, FONT_PLATFORM_WIN, "Face One", 0, FONT_PLATFORM_MAC, true, false), 0);
  ASSERT_EQ(fmap_add_rule("Face One", 0, FONT_PLATFORM_MAC, "Arial", 0, FONT_PLATFORM_WIN, true, false), 0);
  uint32_t size = 0;
  win::HGLOBAL h = fmap_pack_record_list(&size);
  ASSERT_TRUE(h);
  Bytes good(size);
  std::memcpy(good.data(), win::GlobalLock(h), size);
  win::GlobalUnlock(h);
  tag_free_list(h);
  // The untouched record has to pass first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(fmap_check_record(good.data(), size), 0);

  // Offsets of the blocks' data within the list.
  const auto at = [&](int16_t tag) {
    // Tags 1, 2 and 3 are the header, the name pool and the index, and 100 and 101 are the two
    // arrays of rules.
    uint16_t n = 0;
    const uint8_t* p = tag_locate(good.data(), size, tag, &n);
    return static_cast<size_t>(p - good.data());
  };
  const size_t header = at(1), pool = at(2), index = at(3), rules0 = at(100);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  // Each case changes one value in a good copy. The two names give two index entries, so a count
  // of 3 runs past the index block, and each array has one rule, so a count of 2 runs past its
  // block. A rule starts with its source id, followed by the target id, 4 bytes each.
  const Case cases[] = {
      {"index count past its block", header + 4, 3},
      {"rule count past its block", header + 24, 2},
      {"pool's used size past its block", pool + 4, 4000},
      {"pool's used size below its head", pool + 4, 4},
      {"index id inside the head", index, 4},
      {"index id past the pool", index + 4, 900},
      {"source id -1", rules0, 0xFFFFFFFF},
      {"target id past the pool", rules0 + 4, 0x7FFFFFF0},
      {"header of another size", header - 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    // The block's length in front of its data is a 16-bit word; writing 32 bits there would run
    // into the header itself.
    if (c.offset == header - 2)
      store_test::put16(bad, c.offset, static_cast<uint16_t>(c.value));
    else
      store_test::put32(bad, c.offset, c.value);
    EXPECT_NE(fmap_check_record(bad.data(), size), 0);
    // A good record is loaded before the bad one, so that the empty arrays afterwards show a reset
    // and not a map that was empty all along.
    ASSERT_EQ(fmap_load_record(good.data(), size), 0);
    ASSERT_EQ(rules(0).size(), 1u);
    // Loading returns 0 for a damaged record too; the caller sees the damage by the empty map, or
    // by asking fmap_check_record.
    EXPECT_EQ(fmap_load_record(bad.data(), size), 0);
    EXPECT_TRUE(rules(0).empty());
    EXPECT_TRUE(rules(1).empty());
  }
  // A name that runs to the end of the pool without its NUL.
  Bytes open_name = good;
  // The used size counts from the start of the pool, so the last used byte, the NUL of the last
  // name, is at used - 1.
  const uint32_t used = store_test::get32(good, pool + 4);
  open_name[pool + used - 1] = 'x';
  EXPECT_NE(fmap_check_record(open_name.data(), size), 0);
  // An older 16-byte header reads as the same counts.
  ASSERT_EQ(fmap_load_record(good.data(), size), 0);
  const auto want0 = rules(0), want1 = rules(1);
  win::HGLOBAL list = tag_new_list();
  // The blocks are carried over as they are, and only the header is written in its older form.
  for (int16_t tag : {2, 3, 100, 101}) {
    uint16_t n = 0;
    const uint8_t* p = tag_locate(good.data(), size, tag, &n);
    ASSERT_TRUE(tag_write(list, tag, p, n, true));
  }
  uint8_t old[16] = {1, 0, 0, 0};
  // The older header puts the index count and the two rule counts at 4, 8 and 12, where the
  // present one has them at 4, 24 and 28. Copying the low byte is enough, as the counts are below
  // 256.
  old[4] = good[header + 4];
  old[8] = good[header + 24];
  old[12] = good[header + 28];
  ASSERT_TRUE(tag_write(list, 1, old, sizeof old, true));
  Bytes older(tag_hand_size(list));
  std::memcpy(older.data(), win::GlobalLock(list), older.size());
  win::GlobalUnlock(list);
  tag_free_list(list);
  fmap_shutdown();
  // The map is started empty, so the rules compared below must come from the older record.
  ASSERT_EQ(fmap_startup(), 0);
  ASSERT_EQ(fmap_load_record(older.data(), static_cast<uint32_t>(older.size())), 0);
  EXPECT_EQ(rules(0), want0);
  EXPECT_EQ(rules(1), want1);
}

TEST_F(FontMapTest, TheFirstFileAfterAResetLoadsItsRecordOrTheProgramsText) {
  copy_fixture("rules_crlf.txt", "FONTMAP.TXT");
  // The text is looked for in the directory of the program path, which is pointed at the test's
  // own directory.
  win::test::set_program_path(host("q5w32").string().c_str());
  ASSERT_EQ(create(1, "a.q5p"), 0);
  // No record: FONTMAP.TXT beside the program.
  fmap_reset();
  ASSERT_EQ(fmap_open_for_file(1), 0);
  EXPECT_EQ(rules(1), (std::vector<std::string>{"Arial>Face One 0>0", "Arial>Face One 10>9"}));
  ASSERT_EQ(fmap_save_to_file(1), 0);
  // Later files (libraries) load nothing.
  fmap_add_rule("Symbol", 0, FONT_PLATFORM_MAC, "Wingdings", 0, FONT_PLATFORM_WIN, true, false);
  ASSERT_EQ(fmap_open_for_file(1), 0);
  // The rule added by hand is still there as a third; loading the file again would have put the
  // saved two in its place.
  EXPECT_EQ(rules(1).size(), 3u);
  // After a reset the piece's own record wins over the text, which is gone.
  fs::remove(host("FONTMAP.TXT"));
  fmap_reset();
  EXPECT_TRUE(rules(1).empty());
  ASSERT_EQ(fmap_open_for_file(1), 0);
  // Two rules and not three, since the record was saved before the Symbol rule was added.
  EXPECT_EQ(rules(1), (std::vector<std::string>{"Arial>Face One 0>0", "Arial>Face One 10>9"}));
}

}  // namespace

namespace {

// The writer's lists of the fonts and sizes that styles use without a rule.
struct FontMapStylesTest : style_test::StyleTest {
  // The maps have to be up before the style table is opened, because opening a table can load the
  // font map of its file.
  void SetUp() override {
    style_test::StyleTest::SetUp();
    ASSERT_EQ(charmap_init(), 0);
    ASSERT_EQ(fmap_startup(), 0);
    ASSERT_EQ(create(1, "a.q5p"), 0);
    style_test::g_current = 1;
    ASSERT_EQ(ts_open_table(1), 0);
  }
  void TearDown() override {
    fmap_shutdown();
    charmap_shutdown();
    style_test::StyleTest::TearDown();
  }
  std::string written() {
    EXPECT_EQ(fmap_write_text(win_path("out.txt").c_str()), 0);
    const Bytes b = file_bytes("out.txt");
    std::string text(b.begin(), b.end());
    // If the character lines are not found, the search gives npos and the whole text is returned.
    return text.substr(0, text.find("\r\n\r\nMac: => Win:"));  // up to the character lines
  }
};

TEST_F(FontMapStylesTest, UsedFontsAndSizesWithoutARuleAreListedAsComments) {
  // Two styles share Symbol at sizes 14 and 10. The font is to be listed once, with both sizes in
  // rising order.
  const int a = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(a, 1, "Symbol", FONT_PLATFORM_WIN);
  ts_set_size(a, 1, 14);
  const int b = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(b, 1, "Symbol", FONT_PLATFORM_WIN);
  ts_set_size(b, 1, 10);
  const int c = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(c, 1, "Courier New", FONT_PLATFORM_WIN);
  ts_set_size(c, 1, 9);
  // Courier New has a name rule from the file's styles, and a size rule at 12.
  ASSERT_EQ(fmap_add_rule("Courier", 0, FONT_PLATFORM_MAC, "Courier New", 0, FONT_PLATFORM_WIN, true, true),
            0);
  ASSERT_EQ(
      fmap_add_rule("Courier", 12, FONT_PLATFORM_MAC, "Courier New", 12, FONT_PLATFORM_WIN, true, false), 0);
  const int font = slot(c, 1).font_name;
  // The font of the style gets Courier as its Mac name, so that the writer can look for the size
  // rules of exactly this pair.
  tfn_set_name(font, FONT_PLATFORM_MAC, "Courier", tfn_flags(font));
  const std::string text = written();
  // The listed line is a rule to be filled in: the Mac name and the target sizes are left open,
  // and the ";" in front keeps the reader from taking it as it stands.
  EXPECT_NE(
      text.find(
          "\r\n; These fonts are used but have no mapping.\r\n;Win:\"Symbol\" => Mac:\"\" 10=> 14=>\r\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("Win:\"Courier New\" => Mac:\"\""), std::string::npos) << text;
  // Its size 9 has no rule, and its name rule came from the file's styles.
  EXPECT_NE(text.find("\r\n; These sizes are used but have no mapping.\r\n;Win:\"Courier New\" => "
                      "Mac:\"Courier\" 9=>"),
            std::string::npos)
      << text;
  // A rule for 9 takes it off the list.
  ASSERT_EQ(fmap_add_rule("Courier", 9, FONT_PLATFORM_MAC, "Courier New", 9, FONT_PLATFORM_WIN, true, false),
            0);
  // Size 9 was the one size in use without a rule, so the heading goes together with its line.
  EXPECT_EQ(written().find("These sizes are used"), std::string::npos);
}

}  // namespace

namespace {

// Drawn text: the pixels of one line in a style.
std::vector<win::COLORREF> drawn(int style, int file) {
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  win::HBITMAP bm = win::CreateBitmap(240, 40, 1, 32, nullptr);
  win::HGDIOBJ old = win::SelectObject(dc, bm);
  win::RECT all{0, 0, 240, 40};
  // The bitmap is painted white first, because inked counts each pixel that is not white and the
  // pictures are compared whole.
  win::FillRect(dc, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  ts_text_out(dc, style, file, 2, 30, "Quick brown fox 019", 19);
  std::vector<win::COLORREF> out;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 240; ++x) out.push_back(win::GetPixel(dc, x, y));
  // The former bitmap is selected back before the deletion, as GDI does not delete an object that
  // is still selected into a device context.
  win::SelectObject(dc, old);
  win::DeleteObject(bm);
  win::DeleteDC(dc);
  return out;
}

size_t inked(const std::vector<win::COLORREF>& pixels) {
  size_t n = 0;
  for (win::COLORREF c : pixels) n += c != win::RGB(255, 255, 255);
  return n;
}

TEST_F(FontMapStylesTest, APieceOfTheOtherPlatformDrawsInTheMappedFacesFromTheTextAndThenItsRecord) {
  // The piece made by SetUp is closed with its table, so that the next one opened finds the
  // FONTMAP.TXT written below.
  ASSERT_EQ(nd_file_close(1), 0);
  ts_close_table(1);
  const std::string text =
      "Mac:\"Geneva Sample\" => Win:\"Arial\" 9=>10 12=>12\r\n"
      "Mac:\"Monaco Sample\" => Win:\"Courier New\" 9=>13\r\n";
  write_file("FONTMAP.TXT", Bytes(text.begin(), text.end()));
  win::test::set_program_path(host("q5w32").string().c_str());
  ASSERT_EQ(create(1, "other.q5p"), 0);
  ASSERT_EQ(ts_open_table(1), 0);  // the first table after a reset reads FONTMAP.TXT
  // Each line gives a name rule besides its sizes: three rules for Geneva Sample and two for
  // Monaco Sample.
  ASSERT_EQ(g_fontmap->rules[0].size(), 5u);
  const int geneva = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(geneva, 1, "Geneva Sample", FONT_PLATFORM_MAC);
  ts_set_mapped_size(geneva, 1, 9, FONT_PLATFORM_MAC);
  const int monaco = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(monaco, 1, "Monaco Sample", FONT_PLATFORM_MAC);
  ts_set_mapped_size(monaco, 1, 9, FONT_PLATFORM_MAC);
  // The next two styles name the Windows faces and sizes directly and give the expected pictures:
  // Mac size 9 has to look like Arial 10 in one case and Courier New 13 in the other.
  const int arial = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(arial, 1, "Arial", FONT_PLATFORM_WIN);
  ts_set_size(arial, 1, 10);
  const int courier = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(courier, 1, "Courier New", FONT_PLATFORM_WIN);
  ts_set_size(courier, 1, 13);
  const auto want_geneva = drawn(arial, 1), want_monaco = drawn(courier, 1);
  // Two blank or equal pictures would let the comparisons below pass without a mapped face, so the
  // references must have ink and must differ.
  ASSERT_GT(inked(want_geneva), 50u);
  ASSERT_NE(want_geneva, want_monaco);
  EXPECT_EQ(drawn(geneva, 1), want_geneva);
  EXPECT_EQ(drawn(monaco, 1), want_monaco);

  // Saved with its record; FONTMAP.TXT gone, the piece reopened.
  nd_file_hooks().fontmap_save = fmap_save_to_file;  // as the font layer's start-up installs it
  ASSERT_EQ(ts_save_table(1), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  // The hook is global and is taken out again, so that later saves in other tests do not write a
  // font map.
  nd_file_hooks().fontmap_save = nullptr;
  ASSERT_NE(nd_open_file_header(1, NdHeaderRecord::FontMap), 0);
  ASSERT_EQ(nd_file_close(1), 0);
  ts_close_table(1);
  // Font names and rules held in memory are dropped and the text is removed, which leaves the
  // piece's record as the one source for the mapping after reopening.
  tfn_free();
  fs::remove(host("FONTMAP.TXT"));
  fmap_shutdown();
  ASSERT_EQ(fmap_startup(), 0);
  ASSERT_EQ(reopen(1, "other.q5p"), 0);
  ASSERT_EQ(ts_load_table(1), 0);
  EXPECT_EQ(g_fontmap->rules[0].size(), 5u);
  // The style numbers are still good after the reload, and the pictures are compared with those
  // drawn before the piece was closed.
  EXPECT_EQ(drawn(geneva, 1), want_geneva);
  EXPECT_EQ(drawn(monaco, 1), want_monaco);
  // A style made now finds its face and size through the record's rules.
  const int fresh = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(fresh, 1, "Monaco Sample", FONT_PLATFORM_MAC);
  ts_set_mapped_size(fresh, 1, 9, FONT_PLATFORM_MAC);
  EXPECT_EQ(drawn(fresh, 1), want_monaco);
}

}  // namespace
