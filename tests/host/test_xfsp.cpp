// Location texts as components and pieces give them, turned into the paths
// this program opens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/expr_piece_util.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "host/xfsp.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/kernel_testing.h"

namespace {

// One leading colon stands for the current folder and each further one for a parent, so ":::a:b"
// gives "..\..\a\b". Slashes turn into backslashes only where a colon other than the drive's
// separates names: "C:/media/clip.mov" stays as it is, while "C:\media:sub/clip.mov" is converted
// throughout. Anything with a URL scheme, in either case, passes through whole.
TEST(LocationText, NormalisesEachKindOfLocation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"::media:clip.mov", "..\\media\\clip.mov"},
      {":media:clip.mov", ".\\media\\clip.mov"},
      {":::a:b", "..\\..\\a\\b"},
      {":clip.mov", ".\\clip.mov"},
      {":media/sub:clip.mov", ".\\media\\sub\\clip.mov"},
      {"C:\\media\\clip.mov", "C:\\media\\clip.mov"},
      {"C:/media/clip.mov", "C:/media/clip.mov"},
      {"C:\\media:sub/clip.mov", "C:\\media\\sub\\clip.mov"},
      {"http://host/a:b/clip.mov", "http://host/a:b/clip.mov"},
      {"FILE:///c:/media/clip.mov", "FILE:///c:/media/clip.mov"},
      {"rtsp://host:554/clip", "rtsp://host:554/clip"},
      {"media\\clip.mov", "media\\clip.mov"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xfsp_normalise(c.in), c.out) << c.in;
}

// The conversions take no code page argument; they follow the one set here, which is shared state.
// The test therefore changes it in the middle to see the same bytes read both ways, and leaves
// 1252 set.
TEST(LocationText, DoubleByteTrailBytesAreNotSeparators) {
  // Under the double-byte code page 0x81 0x5C is one character whose second
  // byte is a backslash.
  win::test::set_code_page(932);
  const std::string path = std::string(":m") + "\x81\x5C" + ":c";
  EXPECT_EQ(xfsp_normalise(path.c_str()), std::string(".\\m") + "\x81\x5C" + "\\c");
  const std::string win = std::string("C:\\d") + "\x81\x5C" + "x";
  EXPECT_EQ(xfsp_to_mac_path(win.c_str()), std::string("d") + "\x81\x5C" + "x");
  // 0x2F is below the trail byte range of code page 932, yet it is still kept: the lead byte 0x81
  // alone decides that the next byte belongs to it.
  const std::string slash = std::string(":m") + "\x81/" + ":c";
  EXPECT_EQ(xfsp_normalise(slash.c_str()), std::string(".\\m") + "\x81/" + "\\c");
  win::test::set_code_page(1252);
  // With 1252 the bytes 0x81 and 0x5C are two characters, so the backslash is a separator again
  // and becomes a colon.
  EXPECT_EQ(xfsp_to_mac_path(win.c_str()), std::string("d") + "\x81:x") << "one byte a character";
}

// The two directions are not mirror images. Going to the colon form drops the drive or the leading
// backslashes, and going back puts the first name, here "Disk", as a folder under C:\. A name with
// no colon is left relative.
TEST(LocationText, ConvertsBetweenPathAndFileRecordForms) {
  EXPECT_EQ(xfsp_to_mac_path("C:\\media\\clip.mov"), "media:clip.mov");
  EXPECT_EQ(xfsp_to_mac_path("\\\\media/clip.mov"), "media:clip.mov");
  EXPECT_EQ(xfsp_to_mac_path("media\\clip.mov"), "media:clip.mov");
  EXPECT_EQ(xfsp_to_mac_path("m\\clip.mov"), "m:clip.mov") << "a one-letter folder is no drive";
  EXPECT_EQ(xfsp_mac_to_path("Disk:Media:clip.mov"), "C:\\Disk\\Media\\clip.mov");
  EXPECT_EQ(xfsp_mac_to_path("clip.mov"), "clip.mov");
  // The result is cut at 260 bytes, so a longer text loses its end without an error.
  EXPECT_EQ(xfsp_to_mac_path(std::string(300, 'a').c_str()).size(), 260u);
}

// The base fixture is set up first, then one icon is made for the test to store locations on. Icon
// 0 means no icon, and the store calls refuse it.
struct LocationStore : expr_test::ExprPieceTest {
  IconId icon = 0;
  void SetUp() override {
    expr_test::ExprPieceTest::SetUp();
    icon = nd_create_icon(1, ND_SPRITE, "Clip", 0);
    ASSERT_NE(icon, 0u);
  }
  // Keeps two results apart that look alike: "(none)" when the call returns 0, and an empty string
  // when a location is stored but empty.
  std::string shown(IconId at, int16_t tag) {
    char buffer[600] = "?";
    return xfsp_get_location(at, tag, buffer, sizeof buffer) ? buffer : "(none)";
  }
  // The handle returned belongs to the caller, so it is freed here; afterwards only its value is
  // compared with null.
  bool has(IconId at, int16_t tag) {
    win::HGLOBAL h = nd_get_hand(at, tag);
    if (h) mem_free(h);
    return h != nullptr;
  }
};

TEST_F(LocationStore, PathsAndTextsAreStoredAndGivenBackAsTheAuthorWroteThem) {
  EXPECT_EQ(shown(icon, 1700), "(none)") << "no expression yet";
  char buffer[64] = "?";
  // With nothing stored the call returns 8 and still replaces the "?" with an empty text.
  EXPECT_EQ(xfsp_source_text(icon, 1700, buffer, sizeof buffer, nullptr), 8);
  EXPECT_STREQ(buffer, "");

  // The stored text names this variable. Its reference is then looked for under 3700, the
  // location's tag 1700 plus 2000.
  ASSERT_GT(declare("Folder"), 0);
  ASSERT_EQ(xfsp_store_text(icon, 1700, "Folder ^ \"clip.mov\""), 0);
  EXPECT_TRUE(has(icon, 3700)) << "the variable it names is kept as a reference";
  EXPECT_EQ(shown(icon, 1700), "=Folder ^ \"clip.mov\"");
  // Starts as neither 0 nor 1, so the check shows that the call really wrote the flag.
  int literal = 7;
  EXPECT_EQ(xfsp_source_and_kind(icon, 1700, buffer, sizeof buffer, &literal), 0);
  EXPECT_EQ(literal, 0);
  EXPECT_EQ(xfsp_store_text(icon, 1700, "3 + )"), XFSP_E_LOCATION);
  EXPECT_EQ(shown(icon, 1700), "=Folder ^ \"clip.mov\"") << "a text that does not compile changes nothing";

  FilePath* path = nullptr;
  ASSERT_EQ(fsp_new_from_text("C:\\media\\a \"b\".mov", &path), 0);
  ASSERT_EQ(xfsp_store_path(icon, 1700, path), 0);
  // The path is freed before anything is read back, so the stored location must not depend on it.
  fsp_free(path);
  EXPECT_FALSE(has(icon, 3700)) << "a literal path depends on nothing";
  EXPECT_EQ(shown(icon, 1700), "C:\\media\\a \"b\".mov") << "the path itself, quotes and escapes undone";
  EXPECT_EQ(xfsp_source_and_kind(icon, 1700, buffer, sizeof buffer, &literal), 0);
  EXPECT_EQ(literal, 1);
  std::string text;
  EXPECT_EQ(xfsp_location_text(icon, 1700, &text), 0);
  EXPECT_EQ(text, "C:\\media\\a \"b\".mov");

  // Too small a buffer gives nothing rather than a shorter location.
  char small[8] = "?";
  // The path has 18 characters and needs 19 bytes with its NUL; the buffer has 8.
  EXPECT_EQ(xfsp_get_location(icon, 1700, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(xfsp_source_text(icon, 1700, small, sizeof small, nullptr), XFSP_E_LOCATION);
  EXPECT_STREQ(small, "");

  ASSERT_EQ(xfsp_store_path(icon, 1700, nullptr), 0);
  EXPECT_EQ(shown(icon, 1700), "") << "no path: an empty location";
  EXPECT_EQ(xfsp_store_path(0, 1700, nullptr), XFSP_E_LOCATION);
}

TEST_F(LocationStore, BlocksCarryTheSourceOrTheTag) {
  ASSERT_GT(declare("Folder"), 0);
  ASSERT_EQ(xfsp_store_text(icon, 1700, "Folder ^ \"a.mov\""), 0);
  std::vector<uint8_t> block;
  ASSERT_EQ(xfsp_write_location_block(icon, 1700, 1, &block), 0);
  EXPECT_EQ(block.size(), xfsp_location_block_size(icon, 1700, 1));
  EXPECT_EQ(block.size() % 2, 0u);
  EXPECT_EQ(block[0], XFSP_BLOCK_TEXT);

  // Read into another icon: the text takes the first free tag.
  const IconId other = nd_create_icon(1, ND_SPRITE, "Other", 0);
  // Occupies tag 1700 so that the search for a free one has to move on to 1701.
  ASSERT_EQ(nd_put_block(other, 1700, "x", 2), 0);
  // A tag of 0 asks the reader to choose one and pass it back; the references then go to 3701.
  int16_t tag = 0;
  ASSERT_EQ(xfsp_read_location_block(other, &tag, block.data(), uint32_t(block.size())), 0);
  EXPECT_EQ(tag, 1701);
  EXPECT_EQ(shown(other, tag), "=Folder ^ \"a.mov\"");
  EXPECT_TRUE(has(other, 3701));

  ASSERT_EQ(xfsp_write_location_block(icon, 1700, 0, &block), 0);
  // Four bytes of kind, then the tag in little-endian order: 1700 is 0x06A4, stored as A4 06.
  EXPECT_EQ(block, (std::vector<uint8_t>{2, 0, 0, 0, 0xA4, 0x06}));
  EXPECT_EQ(xfsp_location_block_size(icon, 1700, 0), 6u);
  tag = 0;
  // The tag form only hands a tag back, so it works without an icon; the text form below has to
  // store something and does not.
  ASSERT_EQ(xfsp_read_location_block(0, &tag, block.data(), 6), 0);
  EXPECT_EQ(tag, 1700);

  tag = 1702;
  ASSERT_EQ(xfsp_read_location_block(other, &tag, nullptr, 0), 0);
  EXPECT_EQ(shown(other, 1702), "") << "no block: an empty location";
  tag = 0;
  const uint8_t text_block[] = {3, 0, 0, 0, 12, 0, 0, 0, '"', 'b', '"', 0};
  EXPECT_EQ(xfsp_read_location_block(0, &tag, text_block, sizeof text_block), XFSP_E_LOCATION) << "no icon";
}

TEST_F(LocationStore, DamagedBlocksAreRefusedBeforeAnythingIsStored) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // In the text form the total counts the whole block: 4 bytes of kind, 4 of total and the text
  // with its NUL, so "b" in quotes gives 12. A total of 8 leaves no room for a text, and 10 stops
  // before the NUL. Tag 0x7F00 is 32512, and adding 2000 passes the 16-bit limit of 32767.
  const std::vector<Case> cases = {
      {"shorter than its kind", {3, 0, 0}},
      {"an unknown kind", {9, 0, 0, 0, 0, 0}},
      {"a tag form cut short", {2, 0, 0, 0, 0xA4}},
      {"tag 0", {2, 0, 0, 0, 0, 0}},
      {"a tag whose references would wrap", {2, 0, 0, 0, 0x00, 0x7F}},
      {"no total", {3, 0, 0, 0, 12, 0}},
      {"a total past the block", {3, 0, 0, 0, 13, 0, 0, 0, '"', 'b', '"', 0}},
      {"a total smaller than a text", {3, 0, 0, 0, 8, 0, 0, 0, '"', 'b', '"', 0}},
      {"a text not ended inside its total", {3, 0, 0, 0, 10, 0, 0, 0, '"', 'b', '"', 0}},
  };
  for (const Case& c : cases) {
    int16_t tag = 1700;
    EXPECT_EQ(xfsp_read_location_block(icon, &tag, c.bytes.data(), uint32_t(c.bytes.size())), XFSP_E_BLOCK)
        << c.what;
    EXPECT_EQ(tag, 1700) << c.what;
    EXPECT_FALSE(has(icon, 1700)) << c.what;
  }
  int16_t tag = 1700;
  // The layout is valid here, with a spare NUL as padding, so the refusal comes from the compiler
  // and carries the other error code.
  const uint8_t bad[] = {3, 0, 0, 0, 12, 0, 0, 0, '3', ')', 0, 0};
  EXPECT_EQ(xfsp_read_location_block(icon, &tag, bad, sizeof bad), XFSP_E_LOCATION) << "does not compile";
  EXPECT_FALSE(has(icon, 1700));
}

}  // namespace
