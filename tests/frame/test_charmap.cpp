// Character maps in both directions, through their text form and per file.
#include <gtest/gtest.h>

#include <string>

#include "fileops/pending_strings.h"
#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "frame/str.h"
#include "store/fgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "text/pending_strings.h"
#include "win/kernel_testing.h"

namespace {

class CharMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::set_code_page(1252);
    str_init_text("E");
    charmap_shutdown();
    ASSERT_EQ(charmap_init(), 0);
    map_ = g_charmap;
    // Piece 1 lives in a record file slot without a file on disk.
    mem_set_budget();
    ASSERT_EQ(rm_startup(), 1);
    ASSERT_EQ(nd_files_init(), 1);
    RecordFileOpen request{nullptr, 1, RM_OPEN_WRITE, nullptr, RM_SIG_PIECE, 1};
    ASSERT_EQ(rm_open_file(&request), 0);
    ASSERT_EQ(nd_file_new(1, false), 0);
    cur_piece_set_file(1);
  }
  void TearDown() override {
    charmap_shutdown();
    nd_file_close(1);
    nd_files_shutdown();
    rm_shutdown();
    cur_piece_set_file(0);
    win::test::set_code_page(1252);
    str_init_text("E");
  }
  // Reads one mapping line as the font mapping file's reader hands it over:
  // after the first keyword, ':' and '=>'.
  int read_line(const std::string& line, int* error) {
    FontMapReader reader;
    reader.text = line;
    int from = fontmap_next_token(&reader) == FONTMAP_TOKEN_MAC ? CMAP_MAC : CMAP_WIN;
    EXPECT_EQ(fontmap_next_token(&reader), FONTMAP_TOKEN_COLON);
    EXPECT_EQ(fontmap_next_token(&reader), FONTMAP_TOKEN_ARROW);
    return cmap_read_line(map_, &reader, from, error);
  }
  CharMapTable* map_ = nullptr;
};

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
  read_line("Win: => Mac: 128=>199 200=>201 65=>66 300=>1\r\n", &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(map_->tables[1][128], 199);
  EXPECT_EQ(map_->tables[1][200], 201);
  EXPECT_EQ(map_->tables[1][65], 65);    // first numbers below 128 are ignored
  EXPECT_EQ(map_->tables[0][128], 128);  // the other direction is unchanged
  EXPECT_TRUE(map_->state & CMAP_STATE_FROM_FILE);
  char text[] = "x\x80\xc8";
  cmap_map_text(map_, text, CMAP_WIN, CMAP_MAC);
  EXPECT_STREQ(text, "x\xc7\xc9");
  char bytes[] = {'\x80', '\0', '\xc8'};
  cmap_map_bytes(map_, bytes, 3, CMAP_WIN, CMAP_MAC);  // a count, past the NUL
  EXPECT_EQ(bytes[2], '\xc9');

  read_line("Mac: => Mac: 130=>140\r\n", &error);  // not a pair of two platforms
  EXPECT_EQ(error, 0);
  EXPECT_EQ(map_->tables[0][130], 130);
  read_line("Mac: => Win: 130=>140 junk\r\n", &error);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(map_->tables[0][130], 140);
  read_line("Mac: => Win: 131=>141", &error);  // the end of the file ends a line too
  EXPECT_EQ(error, 0);
  EXPECT_EQ(map_->tables[0][131], 141);
}

TEST_F(CharMapTest, TheTextFormRoundTripsAndNamesLossyCharacters) {
  for (int i = 128; i < 256; ++i) {
    map_->tables[0][i] = static_cast<uint8_t>(383 - i);  // 128 <-> 255 and so on
    map_->tables[1][i] = static_cast<uint8_t>(383 - i);
  }
  map_->tables[1][130] = 200;  // Win 130 goes to Mac 200, which comes back as Win 183
  FontMapWriter writer;
  ASSERT_EQ(cmap_write_all(map_, &writer), 0);
  const std::string& text = writer.text;
  EXPECT_EQ(text.rfind("\r\nMac: => Win: 128=>255 129=>254", 0), 0u);
  EXPECT_NE(text.find("Win: => Mac: 128=>255"), std::string::npos);
  EXPECT_NE(text.find("; These character mappings may change data."), std::string::npos);
  EXPECT_NE(text.find("Win 130 => Mac 200 => Win 183"), std::string::npos);
  EXPECT_NE(text.find("; On this platform, character 130 is: \x82"), std::string::npos);

  charmap_shutdown();
  ASSERT_EQ(charmap_init(), 0);
  map_ = g_charmap;
  FontMapReader reader;
  reader.text = text;
  int lines = 0;
  for (int token = fontmap_next_token(&reader); token != FONTMAP_TOKEN_END;
       token = fontmap_next_token(&reader)) {
    if (token != FONTMAP_TOKEN_MAC && token != FONTMAP_TOKEN_WIN) continue;
    int from = token == FONTMAP_TOKEN_MAC ? CMAP_MAC : CMAP_WIN;
    ASSERT_EQ(fontmap_next_token(&reader), FONTMAP_TOKEN_COLON);
    ASSERT_EQ(fontmap_next_token(&reader), FONTMAP_TOKEN_ARROW);
    int error = -1;
    cmap_read_line(map_, &reader, from, &error);
    EXPECT_EQ(error, 0);
    ++lines;
  }
  EXPECT_EQ(lines, 2 * 19);  // 128 pairs, 7 a line, for each table
  for (int i = 128; i < 256; ++i) {
    EXPECT_EQ(map_->tables[0][i], 383 - i);
    EXPECT_EQ(map_->tables[1][i], i == 130 ? 200 : 383 - i);
  }
}

TEST_F(CharMapTest, DoubleByteCharactersAreNotConverted) {
  win::test::set_code_page(932);
  str_init_text("J");
  map_->tables[1][0x82] = 0x20;
  map_->tables[1][0xc8] = 0xc9;
  char text[] = "\x82\xa0\xc8\x82";  // a whole character, a single byte, a lone lead byte
  cmap_map_text(map_, text, CMAP_WIN, CMAP_MAC);
  EXPECT_STREQ(text, "\x82\xa0\xc9\x20");
  EXPECT_EQ(cmap_has_high_chars("\x82\xa0"), 0);
  EXPECT_EQ(cmap_has_high_chars("a\xc8"), 1);
  EXPECT_EQ(cmap_has_high_bytes("\x82\xa0", 2), 0);
  EXPECT_EQ(cmap_has_high_bytes("\x82", 1), 1);
  cmap_default_options(map_);
  EXPECT_EQ(map_->options, 0u);
}

TEST_F(CharMapTest, CancellingTheDialogRestoresTablesAndOptions) {
  cmap_default_options(map_);
  EXPECT_EQ(map_->options, 0xE8u);
  cmap_begin_edit(map_);
  ASSERT_EQ(cmap_make_backups(map_), 0);
  EXPECT_TRUE(map_->state & CMAP_STATE_BACKUPS);
  int error = 0;
  read_line("Win: => Mac: 128=>1 255=>2\r\n", &error);
  cmap_set_keywords(map_, 0);
  EXPECT_EQ(cmap_maps_keywords(map_), 0);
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
  map_->tables[0][150] = 160;
  map_->tables[1][160] = 150;
  ASSERT_EQ(cmap_save_for_file(map_, 1), 0);
  const uint32_t number = nd_index_slot(1, CMAP_INDEX_SLOT);  // the first free number from 2 up
  ASSERT_GE(number, 2u);
  EXPECT_EQ(rm_free_record_number(rm_make_id(1, 2)), number + 1);
  EXPECT_EQ(fg_get_len((1u << 16) | number, CMAP_TAG_TABLE0), 256);

  charmap_shutdown();
  ASSERT_EQ(charmap_init(), 0);
  map_ = g_charmap;
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->tables[0][150], 160);
  EXPECT_EQ(map_->tables[1][160], 150);
  EXPECT_EQ(map_->options, CMAP_OPT_TITLES | CMAP_OPT_CALCULATIONS);

  // A stored table of another size is passed over; loading again first goes
  // back to the identity.
  fg_put_block((1u << 16) | number, CMAP_RECORD_TYPE, CMAP_TAG_TABLE0, "short", 5);
  ASSERT_EQ(cmap_load_for_file(map_, 1), 0);
  EXPECT_EQ(map_->tables[0][150], 150);
  EXPECT_EQ(map_->tables[1][160], 150);

  // A file that stores nothing takes the defaults.
  cur_piece_set_file(2);
  ASSERT_EQ(cmap_load_for_file(map_, 2), 0);
  EXPECT_EQ(map_->options, 0xE8u);
  EXPECT_EQ(map_->tables[1][160], 160);
}

TEST_F(CharMapTest, TextsOfAStringArray) {
  StringArray sa{};
  ASSERT_EQ(sa_open(&sa, win::HGLOBAL()), 1);
  uint32_t at = sa_add_string(&sa, "caf\xe9", 0);
  ASSERT_NE(at, 0u);
  map_->tables[0][0xe9] = 0x8e;
  EXPECT_EQ(cmap_map_string_at(map_, &sa, at, CMAP_MAC, CMAP_WIN), 1);
  char buf[16];
  sa_get_string(&sa, at, buf, sizeof buf);
  EXPECT_STREQ(buf, "caf\x8e");
  EXPECT_EQ(cmap_map_string_at(map_, &sa, 5000, CMAP_MAC, CMAP_WIN), 0);
  sa_free(&sa);
}

}  // namespace
