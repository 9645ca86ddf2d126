// Package For Web end to end over pieces made by the record manager's own
// copy: segments that join into the same piece, copied media and libraries,
// the queue of linked libraries, and the faults around files.
#include <cstdio>

#include "frame/swapfile.h"
#include "packager_test_util.h"

namespace {

using namespace pk_test;

std::vector<Bytes> some_records(int n, uint32_t seed) {
  std::vector<Bytes> out;
  for (int i = 0; i < n; ++i) out.push_back(noise(static_cast<size_t>(100 + (i * 977) % 3000), seed + i));
  return out;
}

std::vector<Bytes> some_records_for_writes() {
  return some_records(8, 5);
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PackageTest : PackagerTest {
  // Opens a joined packaged file through the record manager and compares
  // its records with the source's.
  void expect_same_records(const std::string& joined, const std::vector<Bytes>& records, uint32_t tag) {
    ASSERT_EQ(open(3, joined, 0, tag, ut_record_file_header, 0), 0);
    for (size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(get(rm_make_id(3, static_cast<uint32_t>(i + 2))), records[i]) << "record " << i + 2;
    EXPECT_EQ(rm_close_file(3), 0);
  }
};

TEST_F(PackageTest, SegmentsJoinIntoThePackagedPieceWithEveryRecord) {
  fs::create_directories(host("out"));
  const auto records = make_packaged("story.q5r", some_records(40, 7));
  const Bytes source = file_bytes("story.q5r");
  map_answers["story"] = "R:\\out\\Story.qgm";
  segment_size = 4000;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"r:\\out\\story.qgm"}) << "the chosen path is lower-cased";
  auto lines = lines_of("out/story.qgm");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ver\t0\t5");
  EXPECT_EQ(lines[1], "get\t.");
  EXPECT_EQ(lines[2], "put\tDOWNLOAD");
  EXPECT_GT(count_prefix(lines, "seg\tall\tstor"), 5);
  EXPECT_EQ(lines.back(), "opt\tall\tUniqueID=1234");
  // Each segment starts where the one before ended.
  uint64_t next = 0;
  for (const auto& l : lines) {
    if (l.rfind("seg\t", 0) != 0) continue;
    unsigned long start = 0, length = 0;
    char name[64];
    ASSERT_EQ(std::sscanf(l.c_str(), "seg\tall\t%63s\t%lu\t%lu", name, &start, &length), 3) << l;
    EXPECT_EQ(start, next) << l;
    EXPECT_EQ(file_bytes(std::string("out/") + name).size(), length) << l;
    next = start + length;
  }
  const Bytes joined = joined_segments("out/", "story.qgm");
  EXPECT_EQ(joined, source) << "a file already back to back is rewritten byte for byte";
  write_file("joined.q5r", joined);
  expect_same_records("joined.q5r", records, RM_SIG_PACKAGED_PIECE);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(PackageTest, AByteSwappedPieceIsWrittenBackInNativeOrder) {
  const auto records = make_packaged("story.q5r", some_records(12, 3));
  const Bytes native = file_bytes("story.q5r");
  Bytes swapped = native;
  // The other byte order: every word of the signature block, the header's
  // fields with its byte-order mark, and the directory's entries.
  for (int i = 0; i < 4; ++i) {
    uint32_t w = get32(swapped, 4 * i);
    put32(swapped, 4 * i, (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24));
  }
  const uint32_t dir_at = get32(native, 32 + 20), dir_size = get32(native, 32 + 12);
  swapfile_header(swapped.data() + 32);
  swapped[32 + 56] = 2;
  for (uint32_t at = dir_at; at + 30 <= dir_at + dir_size; at += 30) swapfile_dir_entry(swapped.data() + at);
  write_file("story.q5r", swapped);
  segment_size = 2000;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  const Bytes joined = joined_segments("", "story.qgm");
  EXPECT_EQ(joined[32 + 56], 1);
  EXPECT_EQ(joined, native);
  write_file("joined.q5r", joined);
  expect_same_records("joined.q5r", records, RM_SIG_PACKAGED_PIECE);
}

TEST_F(PackageTest, AFailedJobIsReportedRemovesItsFilesAndKeepsTheEarlierMap) {
  make_packaged("story.q5r", some_records(10, 1));
  PkUi u = ui();
  segment_size = 1000;
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  const std::string map_before = text_of("story.qgm");
  const Bytes seg_before = file_bytes("stor0000.qgs");
  Bytes damaged = file_bytes("story.q5r");
  put32(damaged, 32 + 16, 0x10000000u);  // a record count the directory cannot hold
  write_file("story.q5r", damaged);
  opened.clear();
  EXPECT_EQ(pk_package_for_web(u, "R:\\story.q5r"), -1);
  EXPECT_TRUE(opened.empty()) << "the editor opens no map after a failed job";
  EXPECT_EQ(text_of("story.qgm"), map_before);
  EXPECT_EQ(file_bytes("stor0000.qgs"), seg_before);
  EXPECT_TRUE(leftovers().empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id, PK_STR_JOB_FAILED);
  EXPECT_EQ(warnings[0].a, "R:\\story.q5r");
  EXPECT_NE(warnings[0].b.find("reading the header"), std::string::npos) << warnings[0].b;
  EXPECT_NE(warnings[0].b.find("record count"), std::string::npos) << warnings[0].b;

  // A cancel during the scan fails the job the same way.
  write_file("story.q5r", {});
  make_packaged("story.q5r", some_records(3, 9));
  warnings.clear();
  int checks = 0;
  u.cancelled = [&] { return ++checks >= 1; };
  EXPECT_EQ(pk_package_for_web(u, "R:\\story.q5r"), -1);
  EXPECT_EQ(text_of("story.qgm"), map_before);
  EXPECT_TRUE(leftovers().empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].b.find("cancelled"), std::string::npos);
}

TEST_F(PackageTest, ExternalMediaAreCopiedBesideTheMapWithTheirLengths) {
  fs::create_directories(host("work/other"));
  fs::create_directories(host("work/out/sub"));
  fs::create_directories(host("shared"));
  fs::create_directories(host("work/folder.bmp"));
  write_file("work/pic.bmp", noise(300, 1));
  write_file("work/other/pic.bmp", noise(301, 2));
  write_file("work/snd.wav", noise(500, 3));
  write_file("shared/far.wav", noise(40, 4));
  write_file("work/out/inmap.bmp", noise(77, 5));
  make_packaged("work/story.q5r", some_records(5, 2));
  map_answers["story"] = "R:\\work\\out\\story.qgm";
  PkScan scan;
  scan.media = {"pic.bmp",
                "R:\\work\\other\\pic.bmp",
                ":snd.wav",
                "http://host/a.gif",
                "..\\shared\\far.wav",
                "OUT\\InMap.BMP",
                "folder.bmp",
                "missing.bmp"};
  scan.has_window = true;
  scan.width = 640;
  scan.height = 480;
  scan.colour = 0x00336699;
  scans["story.q5r"] = scan;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\work\\story.q5r"), 0);
  auto lines = lines_of("work/out/story.qgm");
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"pic.bmp\"\t\"pic.bmp\"\tlength=300"));
  EXPECT_EQ(count_prefix(lines, "bin\twin\t\"pic.bmp\""), 1) << "one name in two folders: one bin line";
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"snd.wav\"\t\"snd.wav\"\tlength=500"));
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"InMap.BMP\"\t\"InMap.BMP\"\tlength=77"));
  EXPECT_EQ(file_bytes("work/out/inmap.bmp"), noise(77, 5))
      << "a medium reached by another spelling survives";
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"folder.bmp\"\t\"folder.bmp\"")) << "a folder is not copied";
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"missing.bmp\"\t\"missing.bmp\""));
  EXPECT_EQ(count_prefix(lines, "bin\twin\t\"far.wav\""), 0) << "outside files need the author's consent";
  EXPECT_EQ(count_prefix(lines, "bin\twin\t\"a.gif\""), 0);
  EXPECT_TRUE(has_line(lines, "# HTML_PARAMS: WIDTH=640 HEIGHT=480 BGCOLOR=996633"));
  EXPECT_TRUE(has_line(lines, "opt\tall\tBypassSecurityDialog=FALSE"));
  EXPECT_EQ(file_bytes("work/out/pic.bmp"), noise(300, 1));
  EXPECT_EQ(file_bytes("work/out/snd.wav"), noise(500, 3));
  EXPECT_FALSE(fs::exists(host("work/out/far.wav")));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].id, PK_STR_SAME_NAME);
  EXPECT_EQ(warnings[0].a, "R:\\work\\pic.bmp");
  EXPECT_EQ(warnings[0].b, "R:\\work\\other\\pic.bmp");
  EXPECT_EQ(warnings[1].id, PK_STR_OUTSIDE);
  EXPECT_EQ(warnings[1].a, "R:\\work\\story.q5r");
  EXPECT_EQ(warnings[1].b, "R:\\shared\\far.wav") << "the outside files in one warning";

  agree_outside = true;
  warnings.clear();
  ASSERT_EQ(pk_package_for_web(u, "R:\\work\\story.q5r"), 0);
  EXPECT_TRUE(has_line(lines_of("work/out/story.qgm"), "bin\twin\t\"far.wav\"\t\"far.wav\"\tlength=40"));
  EXPECT_EQ(file_bytes("work/out/far.wav"), noise(40, 4));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(PackageTest, AUserCodeLibraryStoredOnlyAsItsThirtyTwoBitPathGivesTwoBinLines) {
  fs::create_directories(host("tools"));
  write_file("tools/calc.dll", noise(123, 1));
  make_packaged("story.q5r", some_records(3, 2));
  PkScan scan;
  scan.ucds = {{"", "R:\\Tools\\Calc.DLL"}};
  scans["story.q5r"] = scan;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  auto lines = lines_of("story.qgm");
  auto put_at = std::find(lines.begin(), lines.end(), "put\t.");
  ASSERT_NE(put_at, lines.end());
  ASSERT_LT(put_at + 2, lines.end());
  EXPECT_EQ(*(put_at + 1), "bin\twin16\t\"calc.ucd\"\t\"calc.ucd\"");
  EXPECT_EQ(*(put_at + 2), "bin\twin32\t\"calc.dll\"\t\"calc.dll\"\tlength=123");
  EXPECT_EQ(file_bytes("calc.dll"), noise(123, 1));
}

// A web player takes sound chunks of up to 4096 bytes, or up to a segment
// when segments are larger: only a chunk past both is warned about.
TEST_F(PackageTest, SoundChunksPastBothLimitsAreWarnedAbout) {
  make_packaged("story.q5r", some_records(3, 4));
  struct Case {
    uint32_t chunk, segment;
    bool warns;
  };
  for (const Case& c : {Case{6000, 4000, true}, Case{6000, 8000, false}, Case{4096, 1000, false},
                        Case{4097, 1000, true}, Case{0, 1000, false}}) {
    PkScan scan;
    scan.largest_sound_chunk = c.chunk;
    scans["story.q5r"] = scan;
    segment_size = c.segment;
    warnings.clear();
    PkUi u = ui();
    ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
    ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.chunk << " in segments of " << c.segment;
    if (c.warns) {
      EXPECT_EQ(warnings[0].id, PK_STR_SOUND_CHUNKS);
      EXPECT_EQ(warnings[0].a, "R:\\story.q5r");
    }
  }
}

TEST_F(PackageTest, TwoLinkedLibrariesAreQueuedWithMapsOfTheirOwn) {
  fs::create_directories(host("libs"));
  fs::create_directories(host("Maps"));
  const auto piece = make_packaged("story.q5r", some_records(4, 1));
  const auto lib1 = make_packaged("libs/one.q5e", some_records(3, 20), RM_SIG_PACKAGED_LIBRARY);
  const auto lib2 = make_packaged("libs/two.q5e", some_records(2, 30), RM_SIG_PACKAGED_LIBRARY);
  map_answers["story"] = "R:\\MAPS\\Story.QGM";  // a map folder spelled in capitals
  PkScan s;
  s.linked = {"libs\\one.q5e", "libs\\two.q5e"};
  s.has_window = true;
  scans["story.q5r"] = s;
  PkScan s1;
  s1.linked = {"libs\\two.q5e"};
  scans["one.q5e"] = s1;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"r:\\maps\\story.qgm"}) << "the piece's map only";
  auto lines = lines_of("Maps/story.qgm");
  EXPECT_TRUE(has_line(lines, "lib\tall\t\"one.qgm\"\t\"one.q5e\"\t"));
  EXPECT_TRUE(has_line(lines, "lib\tall\t\"two.qgm\"\t\"two.q5e\"\t"));
  EXPECT_EQ(count_prefix(lines, "# HTML_PARAMS"), 1);
  auto one = lines_of("Maps/one.qgm");
  EXPECT_EQ(count_prefix(one, "lib\t"), 1) << "a library already queued still gets its lib line";
  EXPECT_EQ(count_prefix(one, "# HTML_PARAMS"), 0) << "libraries carry no HTML line";
  write_file("one.joined", joined_segments("Maps/", "one.qgm"));
  expect_same_records("one.joined", lib1, RM_SIG_PACKAGED_LIBRARY);
  write_file("two.joined", joined_segments("Maps/", "two.qgm"));
  expect_same_records("two.joined", lib2, RM_SIG_PACKAGED_LIBRARY);
  write_file("story.joined", joined_segments("Maps/", "story.qgm"));
  expect_same_records("story.joined", piece, RM_SIG_PACKAGED_PIECE);
  EXPECT_TRUE(warnings.empty());
}

}  // namespace

namespace {

using namespace pk_test;

// A packaged directory of 10-byte entries whose records are all empty (every
// entry at offset 0): giving one record its place moves the next one's
// start, so the places are taken before any is set.
TEST_F(PackagerTest, APackagedDirectoryOfEmptyRecordsIsRewrittenBehindTheHeader) {
  Bytes f(106 + 40, 0);
  put32(f, 0, 'P' | 'C' << 8 | 'R' << 16 | static_cast<uint32_t>('S') << 24);
  put32(f, 4, ~get32(f, 0));
  put32(f, 32 + 0, 5);
  put32(f, 32 + 4, static_cast<uint32_t>(f.size()));
  put32(f, 32 + 12, 40);
  put32(f, 32 + 16, 3);
  put32(f, 32 + 20, 106);
  put16(f, 32 + 54, PK_FLAG_SHORT_ENTRIES);
  f[32 + 56] = 1;
  write_file("empty.q5r", f);
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\empty.q5r"), 0) << (warnings.empty() ? "" : warnings[0].b);
  const Bytes joined = joined_segments("", "empty.qgm");
  ASSERT_EQ(joined.size(), 146u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(get32(joined, 106 + 10 * j), 146u) << "entry " << j;
  EXPECT_EQ(get32(joined, 32 + 4), 146u) << "end of data";
}

}  // namespace

namespace {

using namespace pk_test;

// A piece packaged once into the test folder, in segments of 1000 bytes,
// for the jobs that replace that earlier map and its segments.
struct ReplacingJobTest : PackagerTest {
  PkUi u;
  uint32_t id = 0;
  // The first job; with `new_ids` each job gets a unique id of its own, so
  // that every job writes a map of its own.
  void package_earlier(bool new_ids = false) {
    make_packaged("story.q5r", some_records_for_writes());
    segment_size = 1000;
    u = ui();
    if (new_ids) u.unique_id = [this] { return ++id; };
    ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  }
  // The piece made again: records of the same sizes, other bytes.
  void change_piece() { make_packaged("story.q5r", some_records(8, 77)); }
  // Every segment the map names, with its bytes.
  std::map<std::string, Bytes> named_segments() {
    std::map<std::string, Bytes> named;
    for (const std::string& line : lines_of("story.qgm")) {
      if (line.rfind("seg\t", 0) != 0) continue;
      const size_t a = line.find('\t', 4) + 1;
      const std::string name = line.substr(a, line.find('\t', a) - a);
      named[name] = file_bytes(name);
    }
    return named;
  }
};

// Every write of a job failing in turn, the option lines' among them: each
// failed job is reported, leaves the earlier map and segments as they were
// and no file of its own; past the job's last write it succeeds.
TEST_F(ReplacingJobTest, AnyFailedWriteKeepsTheEarlierMapWhole) {
  ASSERT_NO_FATAL_FAILURE(package_earlier(true));
  const std::string map_before = text_of("story.qgm");
  const Bytes seg_before = file_bytes("stor0000.qgs");
  int n = 1;
  for (; n < 200; ++n) {
    warnings.clear();
    win::test::fail_nth_write(n);
    const int r = pk_package_for_web(u, "R:\\story.q5r");
    win::test::clear_write_faults();
    if (r == 0) break;
    ASSERT_EQ(warnings.size(), 1u) << "write " << n;
    EXPECT_EQ(warnings[0].id, PK_STR_JOB_FAILED) << "write " << n;
    EXPECT_EQ(text_of("story.qgm"), map_before) << "write " << n;
    EXPECT_EQ(file_bytes("stor0000.qgs"), seg_before) << "write " << n;
    EXPECT_TRUE(leftovers().empty()) << "write " << n;
  }
  EXPECT_GT(n, 5) << "a job makes several writes";
  EXPECT_LT(n, 200);
  EXPECT_NE(text_of("story.qgm"), map_before) << "the last run wrote a new map (a new unique id)";
}

// A replacing job cut off at each of its changes to the disk in turn, the
// deletes and renames that put its files into place among them: each cut
// job is reported, and when the earlier map was left naming a segment that
// the job already deleted or replaced, the report says so.
TEST_F(ReplacingJobTest, ACutWhileFilesGoIntoPlaceIsReportedWithTheEarlierMapsState) {
  ASSERT_NO_FATAL_FAILURE(package_earlier(true));
  const std::string map_before = text_of("story.qgm");
  const std::map<std::string, Bytes> named = named_segments();  // every segment of the earlier map
  ASSERT_GT(named.size(), 2u);
  change_piece();
  int told = 0, n = 1;
  for (; n < 400; ++n) {
    warnings.clear();
    win::test::power_cut_at_change(n);
    const int r = pk_package_for_web(u, "R:\\story.q5r");
    win::test::clear_write_faults();
    if (r == 0) break;
    ASSERT_EQ(warnings.size(), 1u) << "change " << n;
    EXPECT_EQ(warnings[0].id, PK_STR_JOB_FAILED) << "change " << n;
    ASSERT_EQ(text_of("story.qgm"), map_before) << "change " << n << ": the map goes last";
    bool whole = true;
    for (const auto& [name, bytes] : named) whole = whole && file_bytes(name) == bytes;
    const bool says = warnings[0].b.find("the earlier map may name") != std::string::npos;
    EXPECT_EQ(says, !whole) << "change " << n << ": " << warnings[0].b;
    told += says;
  }
  EXPECT_LT(n, 400);
  EXPECT_GT(told, 2) << "cuts among the renames";
  EXPECT_NE(text_of("story.qgm"), map_before) << "the last run wrote a new map";
}

// A replacing job that fails part-way through putting its segments into
// place (here the third segment's earlier file is read-only, which a job
// does not replace) puts back the segments it already replaced: the earlier map
// and every file it names are as they were, no new or set-aside file is
// left, and the report names the file and says nothing of a mismatch. With
// the obstacle gone the job replaces everything and nothing is left aside.
TEST_F(ReplacingJobTest, AJobFailingWhileItsFilesGoIntoPlacePutsTheEarlierOnesBack) {
  ASSERT_NO_FATAL_FAILURE(package_earlier());
  const std::string map_before = text_of("story.qgm");
  const std::map<std::string, Bytes> named = named_segments();
  ASSERT_GT(named.size(), 3u);
  const std::string third = std::next(named.begin(), 2)->first;
  fs::permissions(host(third), fs::perms::owner_write, fs::perm_options::remove);
  change_piece();
  warnings.clear();
  ASSERT_NE(pk_package_for_web(u, "R:\\story.q5r"), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].id, PK_STR_JOB_FAILED);
  EXPECT_NE(warnings[0].b.find(third), std::string::npos) << warnings[0].b;
  EXPECT_EQ(warnings[0].b.find("may name"), std::string::npos) << warnings[0].b;
  EXPECT_EQ(text_of("story.qgm"), map_before);
  for (const auto& [name, bytes] : named) EXPECT_EQ(file_bytes(name), bytes) << name;
  auto leftovers = [&] {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(host(".")))
      if (const std::string n = e.path().filename().string(); n.back() == '~' || n.find("~old") != n.npos)
        left.push_back(n);
    return left;
  };
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  fs::permissions(host(third), fs::perms::owner_write, fs::perm_options::add);
  warnings.clear();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_TRUE(warnings.empty());
  // The first three (two put back by the failed run, the one it failed at)
  // now hold the new bytes.
  for (auto it = named.begin(); it != std::next(named.begin(), 3); ++it)
    EXPECT_NE(file_bytes(it->first), it->second) << it->first;
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A folder of the author's under a segment's name is not a file the job
// may replace: the job fails and the folder keeps its name and contents.
TEST_F(ReplacingJobTest, AFolderUnderASegmentsNameStopsTheJobAndStays) {
  ASSERT_NO_FATAL_FAILURE(package_earlier());
  const std::string second = "stor0001.qgs";
  ASSERT_TRUE(fs::remove(host(second)));
  fs::create_directory(host(second));
  write_file(second + "/keep", noise(50, 3));
  change_piece();
  warnings.clear();
  EXPECT_NE(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(file_bytes(second + "/keep"), noise(50, 3));
  for (const auto& e : fs::directory_iterator(host(".")))
    EXPECT_EQ(e.path().filename().string().find("~old"), std::string::npos) << e.path();
}

// Files of the author's own whose names are those a replacing job would
// set its earlier segments aside under (a file, and a folder holding one)
// are neither replaced nor deleted: the earlier segments go under other
// names, and only those are deleted once the new map is in place.
TEST_F(ReplacingJobTest, TheAuthorsOwnFilesNamedLikeSetAsideOnesAreKept) {
  ASSERT_NO_FATAL_FAILURE(package_earlier());
  const std::string first = "stor0000.qgs", second = "stor0001.qgs";
  ASSERT_FALSE(file_bytes(second).empty());
  const Bytes mine = noise(300, 9);
  write_file(first + "~old", mine);
  write_file(second + "~old", mine);
  write_file(second + "~old1", mine);
  fs::create_directory(host(second + "~old2"));
  write_file(second + "~old2/keep", mine);
  const Bytes second_before = file_bytes(second);
  change_piece();
  warnings.clear();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_TRUE(warnings.empty());
  EXPECT_NE(file_bytes(second), second_before);
  for (const std::string& name : {first + "~old", second + "~old", second + "~old1", second + "~old2/keep"})
    EXPECT_EQ(file_bytes(name), mine) << name;
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(host(".")))
    if (const std::string n = e.path().filename().string(); n.find("~old") != n.npos) aside.push_back(n);
  std::sort(aside.begin(), aside.end());
  EXPECT_EQ(aside,
            (std::vector<std::string>{first + "~old", second + "~old", second + "~old1", second + "~old2"}));
}

// The names files are written under before they replace a segment or the
// map are chosen free too: an author's files called so are kept, and the
// job leaves no file of its own behind.
TEST_F(ReplacingJobTest, TheAuthorsOwnFilesNamedLikeTemporaryOnesAreKept) {
  ASSERT_NO_FATAL_FAILURE(package_earlier());
  const std::string second = "stor0001.qgs";
  const Bytes mine = noise(300, 4);
  for (const std::string& name : {second + "~", second + "~1", std::string("story.qgm~")})
    write_file(name, mine);
  const Bytes second_before = file_bytes(second);
  change_piece();
  warnings.clear();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_TRUE(warnings.empty());
  EXPECT_NE(file_bytes(second), second_before);
  std::vector<std::string> tilde;
  for (const auto& e : fs::directory_iterator(host(".")))
    if (const std::string n = e.path().filename().string(); n.find('~') != n.npos) tilde.push_back(n);
  std::sort(tilde.begin(), tilde.end());
  EXPECT_EQ(tilde, (std::vector<std::string>{second + "~", second + "~1", "story.qgm~"}));
  for (const std::string& name : tilde) EXPECT_EQ(file_bytes(name), mine) << name;
}

}  // namespace

namespace {

using namespace pk_test;

// Every file of the test folder but the packaged piece (and its work file),
// by name, with its bytes.
std::map<std::string, Bytes> folder_files(const PackagerTest& t) {
  std::map<std::string, Bytes> out;
  for (const auto& e : fs::directory_iterator(t.dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("story.q5r", 0) != 0) out[n] = t.file_bytes(n);
  }
  return out;
}

// Segments under names no file has are made in place, those under taken
// names beside them and moved in: a job into a folder where a mix of its
// names is taken (a run of them, one in capitals, single ones past the run)
// leaves exactly the files the same job leaves in an empty folder. A first
// job failing at any write leaves the folder as empty as it found it.
TEST_F(PackagerTest, SegmentsUnderTakenAndFreeNamesComeOutAsInAnEmptyFolder) {
  make_packaged("story.q5r", some_records(90, 21));
  segment_size = 1000;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  const std::map<std::string, Bytes> alone = folder_files(*this);
  ASSERT_GT(alone.size(), 70u) << "enough segments to pass the taken run's probes";
  for (const auto& [name, bytes] : alone) fs::remove(host(name));

  for (int n : {0, 1, 2, 3, 4, 6, 40, 41, 60}) write_file(pk_segment_name("stor", n), noise(20, n));
  write_file("STOR0005.QGS", noise(20, 5));
  ASSERT_EQ(pk_package_for_web(u, "R:\\story.q5r"), 0);
  EXPECT_TRUE(warnings.empty());
  const std::map<std::string, Bytes> mixed = folder_files(*this);
  EXPECT_EQ(mixed.size(), alone.size());
  for (const auto& [name, bytes] : alone) {
    auto it = mixed.find(name);
    ASSERT_NE(it, mixed.end()) << name;
    EXPECT_EQ(it->second, bytes) << name;
  }

  for (const auto& [name, bytes] : mixed) fs::remove(host(name));
  make_packaged("story.q5r", some_records_for_writes());
  int n = 1;
  for (; n < 200; ++n) {
    warnings.clear();
    win::test::fail_nth_write(n);
    const int r = pk_package_for_web(u, "R:\\story.q5r");
    win::test::clear_write_faults();
    if (r == 0) break;
    ASSERT_EQ(warnings.size(), 1u) << "write " << n;
    EXPECT_EQ(folder_files(*this), (std::map<std::string, Bytes>{})) << "write " << n;
  }
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 200);
}

}  // namespace
