// The map writer: segment rollover, segment names and every line kind.
#include "packager_test_util.h"

namespace {

using namespace pk_test;

// Both conditions must hold: the fill is above half the limit, and the fill plus half the record
// is above the limit. For 8001, 16000 and 16000 that is 8001 > 8000 and 8001 + 8000 = 16001 >
// 16000, so it rolls.
TEST(Rollover, ASegmentEndsOnlyWhenMoreThanHalfFullAndOverflowedByHalfTheRecord) {
  struct Case {
    uint32_t fill, limit, size;
    bool rolls;
  } cases[] = {
      {500, 16000, 10000, false},   // not above half full
      {10500, 16000, 7000, false},  // 16000 < 10500 + 3500 is false
      {17500, 16000, 3000, true},   // 16000 < 17500 + 1500
      {8000, 16000, 20000, false},  // exactly half full stays
      {8001, 16000, 16000, true},   // a big record after a half-full segment
      {9000, 16000, 14000, false},  // 9000 + 7000 is not above the limit
      {9000, 16000, 14002, true},
      {0, 1000, 0xFFFFFFFFu, false},  // an empty segment takes any record
      {0xFFFFFF00u, 1000, 0xFFFFFFFFu, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pk_rolls_over(c.fill, c.limit, c.size), c.rolls) << c.fill << " " << c.limit << " " << c.size;
}

// The number is padded to four digits, so 10 becomes 000a and names of one prefix sort in segment
// order.
TEST(SegmentNames, FourLowerCaseHexDigitsAfterThePrefix) {
  EXPECT_EQ(pk_segment_name("demo", 10), "demo000a.qgs");
  EXPECT_EQ(pk_segment_name("d", 0), "d0000.qgs");
  EXPECT_EQ(pk_segment_name("ab", 0x1f2e), "ab1f2e.qgs");
}

struct MapWriterTest : PackagerTest {};

// Follows the order the writer is used in: open, reserve the header, write records, finish the
// segments, add the lines, close. The seg lines can be written only once the segment sizes are
// known.
TEST_F(MapWriterTest, WritesEveryLineKindInOrderAndCutsTheSegmentsByTheRule) {
  PkMapWriter w;
  ASSERT_EQ(map_open(&w, "R:\\demo.qgm", "demo", 16000), 0);
  ASSERT_EQ(map_reserve_header(&w, 500), 0);
  uint32_t pos = 0;
  ASSERT_EQ(map_write_record(&w, noise(10000, 1).data(), 10000, &pos), 0);
  // Positions count through the whole packaged file and not within a segment, so the first record
  // follows the 500 reserved bytes and later ones keep counting across the cut.
  EXPECT_EQ(pos, 500u);
  ASSERT_EQ(map_write_record(&w, noise(7000, 2).data(), 7000, &pos), 0);
  EXPECT_EQ(pos, 10500u);
  // The fill of 17500 is above half of 16000, and 17500 + 1500 = 19000 is above the limit, so a
  // new segment begins.
  ASSERT_EQ(map_write_record(&w, noise(3000, 3).data(), 3000, &pos), 0);
  EXPECT_EQ(pos, 17500u) << "the third record starts segment 1";
  // Past the writer's buffer a segment's bytes go out in pieces.
  const Bytes large = noise(3 << 20, 4);
  // Segment 1 holds just 3000 bytes, below the 8000 that are half the limit, so size alone doesn't
  // cut it. It ends at 3000 + 3145728 = 3148728 bytes, the figure in its seg line.
  ASSERT_EQ(map_write_record(&w, large.data(), static_cast<uint32_t>(large.size()), &pos), 0);
  EXPECT_EQ(pos, 20500u) << "segment 1 is not half full, so it takes the large record";
  EXPECT_NE(map_write_record(&w, large.data(), 0, &pos), 0) << "a record of no bytes is refused";
  FsFile seg0{};
  ASSERT_EQ(map_finish_segments(&w, &seg0), 0);
  // The header's content depends on where the records went, so its reserved space at the start of
  // segment 0 is filled last, through the handle that map_finish_segments hands out.
  ASSERT_EQ(fs_write_file(seg0, "HEAD", 4, FS_FROM_START, 0), 4);
  ASSERT_EQ(map_write_get(&w, "."), 0);
  ASSERT_EQ(map_write_bin(&w, "R:\\a\\Pic.bmp", "R:\\Pic.bmp", 77), 0);
  ASSERT_EQ(map_write_put(&w, "."), 0);
  // A length of -1 leaves out the length item together with the tab before it, while the lib line
  // below keeps its trailing tab.
  ASSERT_EQ(map_write_bin_platform(&w, "R:\\x.ucd", "R:\\x.ucd", -1, "win16"), 0);
  ASSERT_EQ(map_write_lib(&w, "R:\\lib.qgm", "R:\\sub\\lib.q5e"), 0);
  // The colour has red in its low byte, so 0x336699 is written in red, green, blue order as
  // 996633.
  ASSERT_EQ(map_write_html_params(&w, 640, 480, 0x336699), 0);
  EXPECT_TRUE(file_bytes("demo.qgm").empty()) << "nothing is in place before the close";
  ASSERT_EQ(map_close(&w, 4294967295u), 0);

  EXPECT_EQ(text_of("demo.qgm"),
            "ver\t0\t5\r\nget\t.\r\nput\tDOWNLOAD\r\n"
            "seg\tall\tdemo0000.qgs\t0\t17500\r\nseg\tall\tdemo0001.qgs\t17500\t3148728\r\n"
            "get\t.\r\nbin\twin\t\"Pic.bmp\"\t\"Pic.bmp\"\tlength=77\r\n"
            "put\t.\r\nbin\twin16\t\"x.ucd\"\t\"x.ucd\"\r\n"
            "lib\tall\t\"lib.qgm\"\t\"lib.q5e\"\t\r\n"
            "# HTML_PARAMS: WIDTH=640 HEIGHT=480 BGCOLOR=996633\r\n"
            "opt\tall\tBypassSecurityDialog=FALSE\r\nopt\tall\tUniqueID=4294967295\r\n");
  Bytes s0 = file_bytes("demo0000.qgs");
  ASSERT_EQ(s0.size(), 17500u);
  EXPECT_EQ(std::string(s0.begin(), s0.begin() + 4), "HEAD");
  EXPECT_EQ(Bytes(s0.begin() + 10500, s0.end()), noise(7000, 2));
  Bytes s1 = noise(3000, 3);
  s1.insert(s1.end(), large.begin(), large.end());
  EXPECT_EQ(file_bytes("demo0001.qgs"), s1);
  EXPECT_TRUE(leftovers().empty());
}

// No bin line is written here, which turns the option to TRUE; the test above wrote some and got
// FALSE. The single segment spans 200 reserved bytes plus a record of 100, hence 300.
TEST_F(MapWriterTest, WithoutBinLinesSecurityIsBypassed) {
  PkMapWriter w;
  ASSERT_EQ(map_open(&w, "R:\\small.qgm", "sm", 1000), 0);
  ASSERT_EQ(map_reserve_header(&w, 200), 0);
  FsFile seg0{};
  uint32_t pos = 0;
  ASSERT_EQ(map_write_record(&w, noise(100, 5).data(), 100, &pos), 0);
  ASSERT_EQ(map_finish_segments(&w, &seg0), 0);
  ASSERT_EQ(map_close(&w, 7), 0);
  auto lines = lines_of("small.qgm");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "seg\tall\tsm0000.qgs\t0\t300") << "one segment holds the whole file";
  EXPECT_EQ(lines[4], "opt\tall\tBypassSecurityDialog=TRUE");
  EXPECT_EQ(lines[5], "opt\tall\tUniqueID=7");
}

// The new map would use the names of both existing files. The abort comes after the header was
// reserved, so the writer has begun its output and must clear that away while the old map and its
// segment keep their content.
TEST_F(MapWriterTest, AnAbortedMapRemovesItsFilesAndKeepsTheEarlierMapWhole) {
  write_file("keep.qgm", {'o', 'l', 'd'});
  write_file("keep0000.qgs", {'s'});
  PkMapWriter w;
  ASSERT_EQ(map_open(&w, "R:\\keep.qgm", "keep", 1000), 0);
  ASSERT_EQ(map_reserve_header(&w, 200), 0);
  map_abort(&w);
  EXPECT_EQ(text_of("keep.qgm"), "old");
  EXPECT_EQ(text_of("keep0000.qgs"), "s");
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
