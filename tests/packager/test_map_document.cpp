// Map documents: opening with the limits, line editing, clipboard text and
// saving.
#include "packager/pkdoc.h"
#include "packager_test_util.h"

namespace {

using namespace pk_test;

struct MapDocumentTest : PackagerTest {};

TEST_F(MapDocumentTest, BlankLinesVanishAndSaveWritesTheRest) {
  write_file("a.qgm", {});
  // Mixes CR LF, a bare LF, a doubled CR and empty lines. All of these end a line on loading, and
  // saving writes a single CR LF after each line that remains.
  const std::string text = "ver\t0\t5\r\n\r\n\nget\t.\r\r\nput\tx\n";
  write_file("a.qgm", Bytes(text.begin(), text.end()));
  PkMapDoc doc;
  std::string message;
  ASSERT_EQ(pk_doc_open(&doc, "R:\\a.qgm", &message), 0) << message;
  EXPECT_EQ(doc.lines, (std::vector<std::string>{"ver\t0\t5", "get\t.", "put\tx"}));
  EXPECT_FALSE(doc.modified);
  // An empty path saves to the document's own path.
  ASSERT_EQ(pk_doc_save(&doc, "", &message), 0) << message;
  EXPECT_EQ(text_of("a.qgm"), "ver\t0\t5\r\nget\t.\r\nput\tx\r\n");
  ASSERT_EQ(pk_doc_save(&doc, "R:\\Other.QGM", &message), 0);
  EXPECT_EQ(doc.path, "r:\\other.qgm") << "a chosen name is lower-cased";
  EXPECT_TRUE(leftovers().empty());
}

// A line of 509 characters still loads and one of 510 does not. The failure leaves the document
// empty, without the two good lines that came before.
TEST_F(MapDocumentTest, ALongLineFailsTheOpenNamingTheLine) {
  const std::string text = "ver\t0\t5\r\n" + std::string(509, 'a') + "\r\n" + std::string(510, 'b') + "\r\n";
  PkMapDoc doc;
  std::string message;
  EXPECT_EQ(pk_doc_load(&doc, "R:\\a.qgm", text, &message), -1);
  EXPECT_NE(message.find("Line 3 "), std::string::npos) << message;
  EXPECT_TRUE(doc.lines.empty());
  EXPECT_EQ(pk_doc_load(&doc, "R:\\a.qgm", std::string(PK_DOC_FILE_MAX + 1, 'x'), &message), -1);
}

// The file holds 650 lines of 100 bytes, and 640 of them fill the 64,000-byte limit exactly. The
// open still succeeds but reports the cut; saving must fail, or the last ten lines would be lost
// from the disk.
TEST_F(MapDocumentTest, ACutDocumentOpensReadOnlyAndSaveRefusesIt) {
  std::string text;
  const std::string line(98, 'x');  // 100 bytes with the CR LF
  for (int i = 0; i < 650; ++i) text += line + "\r\n";
  write_file("big.qgm", Bytes(text.begin(), text.end()));
  PkMapDoc doc;
  std::string message;
  ASSERT_EQ(pk_doc_open(&doc, "R:\\big.qgm", &message), 0);
  EXPECT_EQ(doc.lines.size(), 640u);
  EXPECT_TRUE(doc.read_only);
  EXPECT_NE(message.find("line 641"), std::string::npos) << message;
  EXPECT_EQ(pk_doc_save(&doc, "", &message), -1);
  EXPECT_EQ(text_of("big.qgm"), text) << "the map on disk keeps every line";
}

// An insert goes after the given index, and -1 puts the line in front. The byte count includes a
// CR LF per line, so "ver\t0\t5" counts 7 + 2 = 9.
TEST_F(MapDocumentTest, LineOperationsKeepTheSizeLimit) {
  PkMapDoc doc;
  ASSERT_TRUE(pk_doc_insert_line(&doc, -1, "ver\t0\t5"));
  ASSERT_TRUE(pk_doc_insert_line(&doc, 0, "get\t."));
  ASSERT_TRUE(pk_doc_insert_line(&doc, 0, "put\tx"));
  EXPECT_EQ(doc.lines, (std::vector<std::string>{"ver\t0\t5", "put\tx", "get\t."}));
  EXPECT_EQ(doc.bytes, 9u + 7 + 7);
  EXPECT_TRUE(doc.modified);
  ASSERT_TRUE(pk_doc_replace_line(&doc, 1, "put\tDOWNLOAD\r\n"));
  EXPECT_EQ(doc.lines[1], "put\tDOWNLOAD");
  ASSERT_TRUE(pk_doc_replace_line(&doc, 1, "\r\n"));
  EXPECT_EQ(doc.lines.size(), 2u) << "a replacement of only CR LF deletes the line";
  EXPECT_EQ(doc.bytes, 16u);
  // Ends when an insert is refused: 16 + 639 * 100 = 63,916, and one more line would make 64,016.
  while (pk_doc_insert_line(&doc, 0, std::string(98, 'y'))) {
  }
  EXPECT_EQ(doc.bytes, 16u + 639 * 100) << "inserts stop at 64,000 bytes";
  // Replacing 100 bytes by 202 would give 64,018 and is refused with the old line kept; the 180
  // characters below give 63,998 and fit.
  EXPECT_FALSE(pk_doc_replace_line(&doc, 1, std::string(200, 'z'))) << "a replacement past the limit";
  EXPECT_EQ(doc.lines[1].size(), 98u);
  EXPECT_TRUE(pk_doc_replace_line(&doc, 1, std::string(180, 'z')));
}

TEST_F(MapDocumentTest, CopyAndPasteGoThroughTheSplitRules) {
  PkMapDoc doc;
  ASSERT_EQ(pk_doc_load(&doc, "R:\\a.qgm", "ver\t0\t5\r\nget\t.\r\nput\tx\r\n", nullptr), 0);
  const std::string copied = pk_doc_copy(doc, {0, 2});
  EXPECT_EQ(copied, "ver\t0\t5\r\nput\tx\r\n");
  // Pasted lines go in after index 1, in the order they were copied.
  ASSERT_TRUE(pk_doc_paste(&doc, 1, copied));
  EXPECT_EQ(doc.lines, (std::vector<std::string>{"ver\t0\t5", "get\t.", "ver\t0\t5", "put\tx", "put\tx"}));
  EXPECT_FALSE(pk_doc_paste(&doc, 0, std::string(PK_PASTE_MAX + 1, 'a'))) << "a block above 61,440 bytes";
  // A paste is not undone when it fails part way: the call returns false although its first line
  // is already in the document.
  EXPECT_FALSE(pk_doc_paste(&doc, 0, "ok\r\n" + std::string(510, 'a')));
  EXPECT_EQ(doc.lines[1], "ok") << "lines before a long one stay";
  // The explicit length of 3 keeps the NUL and the "b" in the string; a plain literal would end at
  // "a" and test nothing.
  ASSERT_TRUE(pk_doc_paste(&doc, 0, std::string("a\0b", 3)));
  EXPECT_EQ(doc.lines[1], "a") << "a NUL ends the block";
}

}  // namespace
