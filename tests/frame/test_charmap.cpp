// Character maps in both directions, through their text form and per file.
// The font mapping file's tokens and the piece files belong to higher
// subsystems; here fakes installed through the maps' hooks stand in for them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "frame/str.h"
#include "win/kernel_testing.h"

// The fake font mapping file: a text in memory, read and written token by
// token (Mac, Win, ':', '=>', numbers, ';' comments, line ends).
struct FontMapReader {
  std::string text;
  // Index of the next character to read; it carries the state from one token to the next.
  size_t pos = 0;
};
struct FontMapWriter {
  std::string text;
};

namespace {

// Hands out one token a call and moves the position past it. The number is written only for a
// number token, so callers must look at the answer first.
int fake_next_token(FontMapReader* r, int32_t* number) {
  const std::string& t = r->text;
  while (r->pos < t.size() && t[r->pos] == ' ') ++r->pos;
  // The position stays at the end, so further calls keep answering END.
  if (r->pos >= t.size()) return FONTMAP_TOKEN_END;
  const char c = t[r->pos];
  // Skips up to the line feed but not over it, so a comment is still followed by a line end token.
  // Words such as Win inside the comment are never seen as keywords.
  if (c == ';') {
    while (r->pos < t.size() && t[r->pos] != '\n') ++r->pos;
    return FONTMAP_TOKEN_COMMENT;
  }
  if (c == '\r' || c == '\n') {
    // A carriage return with its line feed is one line end; either character alone counts as one
    // too.
    r->pos += t.compare(r->pos, 2, "\r\n") == 0 ? 2 : 1;
    return FONTMAP_TOKEN_LINE_END;
  }
  if (c == ':') return ++r->pos, FONTMAP_TOKEN_COLON;
  if (t.compare(r->pos, 2, "=>") == 0) return r->pos += 2, FONTMAP_TOKEN_ARROW;
  if (c >= '0' && c <= '9') {
    *number = 0;
    // Stops at the first character that is not a digit, so "128=>199" comes out as number, arrow,
    // number without blanks between them.
    while (r->pos < t.size() && t[r->pos] >= '0' && t[r->pos] <= '9')
      *number = *number * 10 + (t[r->pos++] - '0');
    return FONTMAP_TOKEN_NUMBER;
  }
  // A word ends at a blank, a colon or a line end, so "Mac:" gives the keyword and then the colon.
  size_t end = t.find_first_of(" :\r\n", r->pos);
  if (end == std::string::npos) end = t.size();
  if (end == r->pos) ++end;
  std::string word = t.substr(r->pos, end - r->pos);
  r->pos = end;
  return word == "Mac" ? FONTMAP_TOKEN_MAC : word == "Win" ? FONTMAP_TOKEN_WIN : FONTMAP_TOKEN_TEXT;
}

// The counterpart of the reader. The text matters only for a comment and the number only for a
// number token; blank asks for a space in front. An unknown kind answers 9, as opposed to 0 for
// success.
int fake_write_token(FontMapWriter* w, int kind, const char* text, int32_t number, int blank) {
  if (blank) w->text += ' ';
  switch (kind) {
    case FONTMAP_TOKEN_MAC:
      w->text += "Mac";
      break;
    case FONTMAP_TOKEN_WIN:
      w->text += "Win";
      break;
    case FONTMAP_TOKEN_COLON:
      w->text += ':';
      break;
    case FONTMAP_TOKEN_ARROW:
      w->text += "=>";
      break;
    case FONTMAP_TOKEN_COMMENT:
      w->text += std::string(";") + text;
      break;
    case FONTMAP_TOKEN_NUMBER:
      w->text += std::to_string(number);
      break;
    case FONTMAP_TOKEN_LINE_END:
      w->text += "\r\n";
      break;
    default:
      return 9;
  }
  return 0;
}

// The fake piece store: what each file keeps of the maps.
struct StoredMaps {
  // Tells stored options of 0 apart from no options at all, which makes the map fall back to its
  // defaults.
  bool has_options = false;
  int32_t options = 0;
  // Keyed by table number; a missing key means that the file does not keep that table.
  std::map<int, std::array<uint8_t, 256>> tables;
};
// The hooks' lambdas capture nothing and work on these two globals, which the tests also read and
// change directly.
std::map<int, StoredMaps> g_files;
int g_current = 0;

void install_fakes() {
  g_files.clear();
  g_current = 1;
  CmapHooks& h = cmap_hooks();
  h.current_file = [] { return g_current; };
  h.load_options = [](int file, int32_t* options) {
    // Looks up with find, because indexing the map would create a record for a file that has
    // stored nothing.
    auto it = g_files.find(file);
    if (it == g_files.end() || !it->second.has_options) return 0;
    *options = it->second.options;
    return 1;
  };
  h.save_options = [](int file, int32_t options) {
    g_files[file].has_options = true;
    g_files[file].options = options;
    return 0;
  };
  h.load_table = [](int file, int t, uint8_t* table) {
    auto it = g_files.find(file);
    if (it == g_files.end() || !it->second.tables.count(t)) return 0;
    std::copy(it->second.tables[t].begin(), it->second.tables[t].end(), table);
    return 1;
  };
  h.save_maps = [](int file, int32_t options, const uint8_t* t0, const uint8_t* t1) {
    StoredMaps& f = g_files[file];
    f.has_options = true;
    f.options = options;
    // Indexing creates the 256-byte array when the file has none yet, so the copy has a place to
    // go.
    std::copy(t0, t0 + 256, f.tables[0].begin());
    std::copy(t1, t1 + 256, f.tables[1].begin());
    return 0;
  };
  h.next_token = fake_next_token;
  h.write_token = fake_write_token;
}

class CharMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::set_code_page(1252);
    str_init_text("E");
    // Drops a map left from before, so that charmap_init makes a new one and g_charmap points to
    // it.
    charmap_shutdown();
    ASSERT_EQ(charmap_init(), 0);
    map_ = g_charmap;
    install_fakes();
  }
  void TearDown() override {
    charmap_shutdown();
    // The hooks are global; empty ones keep the fakes out of tests that run later.
    cmap_hooks() = CmapHooks{};
    win::test::set_code_page(1252);
    str_init_text("E");
  }
  // Reads one mapping line as the font mapping file's reader hands it over:
  // after the first keyword, ':' and '=>'.
  int read_line(const std::string& line, int* error) {
    FontMapReader reader;
    reader.text = line;
    int32_t n = 0;
    int from = fake_next_token(&reader, &n) == FONTMAP_TOKEN_MAC ? CMAP_MAC : CMAP_WIN;
    EXPECT_EQ(fake_next_token(&reader, &n), FONTMAP_TOKEN_COLON);
    EXPECT_EQ(fake_next_token(&reader, &n), FONTMAP_TOKEN_ARROW);
    // The map reads the rest of the line from the reader's current position. The reader lives only
    // for this call, so one call handles one mapping line.
    return cmap_read_line(map_, &reader, from, error);
  }
  CharMapTable* map_ = nullptr;
};

// Mapping between two different platforms answers 1 even though the identity leaves the text as it
// was. From a platform to itself there is no table, and the answer is 0.
TEST_F(CharMapTest, ANewMapIsTheIdentity) {
  char text[] =
      "a\xc8"
      "b";
  EXPECT_EQ(cmap_map_text(map_, text, CMAP_WIN, CMAP_MAC), 1);
  EXPECT_STREQ(text,
               "a\xc8"
               "b");
  EXPECT_EQ(cmap_table(map_, CMAP_WIN, CMAP_WIN), nullptr);
  EXPECT_EQ(cmap_map_text(map_, text, CMAP_WIN, CMAP_WIN), 0);
  EXPECT_EQ(map_->state, CMAP_STATE_MADE);
}

TEST_F(CharMapTest, AMappingLineSetsOneDirection) {
  int error = -1;
  // Table 1 goes from Win to Mac and table 0 from Mac to Win. The pair 300=>1 lies outside a byte
  // and is passed over without being reported as an error.
  read_line("Win: => Mac: 128=>199 200=>201 65=>66 300=>1\r\n", &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(map_->tables[1][128], 199);
  EXPECT_EQ(map_->tables[1][200], 201);
  EXPECT_EQ(map_->tables[1][65], 65);    // first numbers below 128 are ignored
  EXPECT_EQ(map_->tables[0][128], 128);  // the other direction is unchanged
  EXPECT_TRUE(map_->state & CMAP_STATE_FROM_FILE);
  char text[] = "x\x80\xc8";
  cmap_map_text(map_, text, CMAP_WIN, CMAP_MAC);
  // 0x80 is 128 and goes to 199, 0xc7; 0xc8 is 200 and goes to 201, 0xc9. The x lies below 128 and
  // stays.
  EXPECT_STREQ(text, "x\xc7\xc9");
  char bytes[] = {'\x80', '\0', '\xc8'};
  cmap_map_bytes(map_, bytes, 3, CMAP_WIN, CMAP_MAC);  // a count, past the NUL
  EXPECT_EQ(bytes[2], '\xc9');

  read_line("Mac: => Mac: 130=>140\r\n", &error);  // not a pair of two platforms
  EXPECT_EQ(error, 0);
  EXPECT_EQ(map_->tables[0][130], 130);
  // The stray word is reported, but the pair read before it stays in force.
  read_line("Mac: => Win: 130=>140 junk\r\n", &error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(map_->tables[0][130], 140);
  read_line("Mac: => Win: 131=>141", &error);  // the end of the file ends a line too
  EXPECT_EQ(error, 0);
  EXPECT_EQ(map_->tables[0][131], 141);
}

TEST_F(CharMapTest, TheTextFormRoundTripsAndNamesLossyCharacters) {
  for (int i = 128; i < 256; ++i) {
    // 383 - i is its own inverse on 128 to 255: 128 gives 255 and 255 gives 128. With it in both
    // tables, characters survive the way there and back, until the next change spoils one.
    map_->tables[0][i] = static_cast<uint8_t>(383 - i);  // 128 <-> 255 and so on
    map_->tables[1][i] = static_cast<uint8_t>(383 - i);
  }
  map_->tables[1][130] = 200;  // Win 130 goes to Mac 200, which comes back as Win 183
  FontMapWriter writer;
  ASSERT_EQ(cmap_write_all(map_, &writer), 0);
  const std::string& text = writer.text;
  // Searching backwards from place 0 can match only at the start, so this checks how the text
  // begins.
  EXPECT_EQ(text.rfind("\r\nMac: => Win: 128=>255 129=>254", 0), 0u);
  EXPECT_NE(text.find("Win: => Mac: 128=>255"), std::string::npos);
  EXPECT_NE(text.find("; These character mappings may change data."), std::string::npos);
  EXPECT_NE(text.find("Win 130 => Mac 200 => Win 183"), std::string::npos);
  EXPECT_NE(text.find("; On this platform, character 130 is: \x82"), std::string::npos);

  // A new map starts as the identity again, so the values checked at the end can come only from
  // the text.
  charmap_shutdown();
  ASSERT_EQ(charmap_init(), 0);
  map_ = g_charmap;
  FontMapReader reader;
  reader.text = text;
  int lines = 0;
  int32_t n = 0;
  for (int token = fake_next_token(&reader, &n); token != FONTMAP_TOKEN_END;
       token = fake_next_token(&reader, &n)) {
    // Comments and line ends are passed over here; a mapping line is taken up at its first keyword
    // and the rest of it is left to the map.
    if (token != FONTMAP_TOKEN_MAC && token != FONTMAP_TOKEN_WIN) continue;
    int from = token == FONTMAP_TOKEN_MAC ? CMAP_MAC : CMAP_WIN;
    ASSERT_EQ(fake_next_token(&reader, &n), FONTMAP_TOKEN_COLON);
    ASSERT_EQ(fake_next_token(&reader, &n), FONTMAP_TOKEN_ARROW);
    int error = -1;
    cmap_read_line(map_, &reader, from, &error);
    EXPECT_EQ(error, 0);
    ++lines;
  }
  // Seven pairs a line need 18 full lines for 126 characters and one more for the last two, so 19
  // for a table.
  EXPECT_EQ(lines, 2 * 19);  // 128 pairs, 7 a line, for each table
  for (int i = 128; i < 256; ++i) {
    EXPECT_EQ(map_->tables[0][i], 383 - i);
    EXPECT_EQ(map_->tables[1][i], i == 130 ? 200 : 383 - i);
  }
}

TEST_F(CharMapTest, DoubleByteCharactersAreNotConverted) {
  // In code page 932 the byte 0x82 opens a two-byte character, while 0xc8 is a character by
  // itself.
  win::test::set_code_page(932);
  str_init_text("J");
  // An entry for the lead byte would damage the text if two-byte characters went through the
  // table, so the unchanged 0x82 0xa0 below shows that they are skipped. The 0x82 at the end has
  // no second byte and is converted to 0x20.
  map_->tables[1][0x82] = 0x20;
  map_->tables[1][0xc8] = 0xc9;
  char text[] = "\x82\xa0\xc8\x82";  // a whole character, a single byte, a lone lead byte
  cmap_map_text(map_, text, CMAP_WIN, CMAP_MAC);
  EXPECT_STREQ(text, "\x82\xa0\xc9\x20");
  EXPECT_EQ(cmap_has_high_chars("\x82\xa0"), 0);
  EXPECT_EQ(cmap_has_high_chars("a\xc8"), 1);
  EXPECT_EQ(cmap_has_high_bytes("\x82\xa0", 2), 0);
  // A lead byte without its partner counts as a single high byte, unlike the complete pair on the
  // line before.
  EXPECT_EQ(cmap_has_high_bytes("\x82", 1), 1);
  cmap_default_options(map_);
  // Under this code page the defaults switch nothing on; under 1252 the same call gives 0xE8.
  EXPECT_EQ(map_->options, 0u);
}

TEST_F(CharMapTest, CancellingTheDialogRestoresTablesAndOptions) {
  cmap_default_options(map_);
  EXPECT_EQ(map_->options, 0xE8u);
  cmap_begin_edit(map_);
  // The backups must be made before the tables change, since cancelling copies them back.
  ASSERT_EQ(cmap_make_backups(map_), 0);
  EXPECT_TRUE(map_->state & CMAP_STATE_BACKUPS);
  int error = 0;
  read_line("Win: => Mac: 128=>1 255=>2\r\n", &error);
  cmap_set_keywords(map_, 0);
  EXPECT_EQ(cmap_maps_keywords(map_), 0);
  // Has to undo both kinds of change: the two table entries read from the line and the keyword
  // option switched off. The state flags for editing, backups and file origin go as well.
  cmap_cancel_edit(map_);
  EXPECT_EQ(map_->tables[1][128], 128);
  EXPECT_EQ(map_->tables[1][255], 255);
  EXPECT_EQ(map_->options, 0xE8u);
  EXPECT_EQ(map_->state & (CMAP_STATE_EDITING | CMAP_STATE_BACKUPS | CMAP_STATE_FROM_FILE), 0u);

  cmap_begin_edit(map_);
  cmap_make_backups(map_);
  read_line("Win: => Mac: 128=>1\r\n", &error);
  cmap_end_edit(map_);  // kept
  EXPECT_EQ(map_->tables[1][128], 1);
  // Ending the edit releases the backups, so a later cancel has nothing old to bring back. Only a
  // reset returns the table to the identity.
  EXPECT_EQ(map_->backups[0], nullptr);
  EXPECT_EQ(cmap_reset(map_), 0);
  EXPECT_EQ(map_->tables[1][128], 128);
}

TEST_F(CharMapTest, TablesAndOptionsAreKeptWithEachFile) {
  cmap_set_icon_titles(map_, 1);
  cmap_set_calculations(map_, 1);
  EXPECT_EQ(cmap_maps_icon_titles(map_), 1);
  EXPECT_EQ(cmap_maps_calculations(map_), 1);
  EXPECT_EQ(cmap_table_flag6(map_), 0);
  // Setting an option writes it to the current file at once through the hook, without waiting for
  // cmap_save_for_file; the tables are stored only by that call.
  EXPECT_EQ(g_files[1].options, int32_t{CMAP_OPT_TITLES | CMAP_OPT_CALCULATIONS});  // saved as set
  map_->tables[0][150] = 160;
  map_->tables[1][160] = 150;
  ASSERT_EQ(cmap_save_for_file(map_, 1), 0);

  // Starts over with a new map, so that what is checked next must have come from the stored file
  // and not from memory.
  charmap_shutdown();
  ASSERT_EQ(charmap_init(), 0);
  map_ = g_charmap;
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->tables[0][150], 160);
  EXPECT_EQ(map_->tables[1][160], 150);
  EXPECT_EQ(map_->options, CMAP_OPT_TITLES | CMAP_OPT_CALCULATIONS);

  // Only the upper halves are taken from a file; a table the file lacks is
  // the identity again, since loading first goes back to it.
  g_files[1].tables[0][65] = 66;
  g_files[1].tables.erase(1);
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->tables[0][65], 65);
  EXPECT_EQ(map_->tables[0][150], 160);
  // The map had 150 here from the load before; 160 shows that the entry went back to the identity
  // when the file no longer had the table.
  EXPECT_EQ(map_->tables[1][160], 160);

  // A current piece that stores nothing takes the defaults.
  g_current = 2;
  ASSERT_EQ(cmap_load_for_file(map_, 2), 0);
  EXPECT_EQ(map_->options, 0xE8u);
  EXPECT_EQ(map_->tables[0][150], 150);
}

TEST_F(CharMapTest, WithoutThePieceStoreNothingIsKept) {
  cmap_hooks() = CmapHooks{};
  EXPECT_EQ(cmap_set_keywords(map_, 1), 5003);  // the option is set but cannot be saved
  EXPECT_EQ(cmap_maps_keywords(map_), 1);
  EXPECT_EQ(cmap_save_for_file(map_, 1), 5003);
  map_->tables[0][150] = 160;
  // Loading succeeds with no store to ask: the options return to the defaults, while the tables
  // keep what they held.
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->options, 0xE8u);
  EXPECT_EQ(map_->tables[0][150], 160);  // nothing read over the table in memory
  FontMapReader reader;
  reader.text = "Win: => Mac: 128=>1\r\n";
  int error = -1;
  // With no hook to fetch tokens the line is not read at all, so the entry for 128 stays as it
  // was. Writing, by contrast, answers an error code.
  EXPECT_EQ(cmap_read_line(map_, &reader, CMAP_WIN, &error), 0);
  EXPECT_EQ(map_->tables[1][128], 128);
  FontMapWriter writer;
  EXPECT_EQ(cmap_write_all(map_, &writer), 2);
}

TEST_F(CharMapTest, TextsOfAStringArray) {
  StringArray sa{};
  ASSERT_EQ(sa_open(&sa, win::HGLOBAL()), 1);
  uint32_t at = sa_add_string(&sa, "caf\xe9", 0);
  ASSERT_NE(at, 0u);
  // Table 0 is the one from Mac to Win, the direction asked for below.
  map_->tables[0][0xe9] = 0x8e;
  // The text is changed where it lies in the array: a byte replaces a byte, so its length and its
  // offset stay the same.
  EXPECT_EQ(cmap_map_string_at(map_, &sa, at, CMAP_MAC, CMAP_WIN), 1);
  char buf[16];
  sa_get_string(&sa, at, buf, sizeof buf);
  EXPECT_STREQ(buf, "caf\x8e");
  // No string starts at this offset, so the call answers 0.
  EXPECT_EQ(cmap_map_string_at(map_, &sa, 5000, CMAP_MAC, CMAP_WIN), 0);
  sa_free(&sa);
}

}  // namespace
