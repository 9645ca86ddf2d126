// Package For Web over pieces of the icon store: the walk of a packaged
// file's icons finds the media its icons name, the user-code libraries and
// the linked libraries it names and a piece's window, and the run copies
// them and names them in the maps.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "expr/evparse.h"
#include "fileops/pkgrt.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/ucdesc.h"
#include "host/ucdlibs.h"
#include "packager/pkscan.h"
#include "packager_test_util.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"
#include "win/kernel_testing.h"

namespace {

using namespace pk_test;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int count_with(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

// The slots the fixture builds its files in (the walk uses 1 and 2).
constexpr int kWorkPiece = 5;
constexpr int kWorkLibrary = 6;

struct ScanTest : PackagerTest {
  void SetUp() override {
    PackagerTest::SetUp();
    ASSERT_EQ(nd_files_init(), 1);
    // The packaging job's closing pause passes at once on the test clock.
    win::test::set_tick(0x10000);
  }
  void TearDown() override {
    win::test::use_real_clock();
    for (int f = 1; f < ND_FILE_COUNT; ++f)
      if (nd_file_is_open(f)) nd_file_close(f);
    nd_files_shutdown();
    PackagerTest::TearDown();
  }

  void create(int slot, const std::string& name, bool library) {
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    RecordFileOpen request{p,
                           static_cast<int16_t>(slot),
                           RM_OPEN_WRITE,
                           ut_record_file_header,
                           library ? RM_SIG_LIBRARY : RM_SIG_PIECE,
                           1};
    ASSERT_EQ(nd_file_create(&request, slot), 0);
    fsp_free(p);
  }

  // Saves the work file and packages it by the file operations' own
  // packaging job, as the authoring program's Package command does.
  void package(int slot, const std::string& name) {
    ASSERT_EQ(nd_file_save(slot, 0), 0);
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    PackagingRequest r;
    r.destination = p;
    r.source = static_cast<int16_t>(slot);
    EXPECT_EQ(pkg_package_without_runtime(r), 1);
    fsp_free(p);
    ASSERT_EQ(nd_file_close(slot), 0);
  }

  // Opens both packaged files through the record manager and compares
  // every record: the packager places the records anew, so the files need
  // not be equal byte for byte.
  static void expect_same_records(const std::string& a, const std::string& b, uint32_t signature) {
    const int slots[2] = {7, 8};
    const std::string names[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
      FilePath* p = nullptr;
      ASSERT_EQ(fsp_new_from_text(win_path(names[k]).c_str(), &p), 0);
      RecordFileOpen request{p, static_cast<int16_t>(slots[k]), 0, ut_record_file_header, signature, 0};
      ASSERT_EQ(rm_open_file(&request), 0) << names[k];
      fsp_free(p);
    }
    const uint32_t count = rm_record_count(slots[0]);
    EXPECT_GT(count, 3u);
    EXPECT_EQ(rm_record_count(slots[1]), count);
    for (uint32_t n = 1; n <= count; ++n) {
      const RecordId ia = rm_make_id(slots[0], n), ib = rm_make_id(slots[1], n);
      win::HGLOBAL ha = rm_get_record(ia), hb = rm_get_record(ib);
      EXPECT_EQ(ha == nullptr, hb == nullptr) << "record " << n;
      if (ha && hb) {
        const uint32_t size = rm_record_size(ia, 1);
        ASSERT_EQ(rm_record_size(ib, 1), size) << "record " << n;
        const auto* da = static_cast<const uint8_t*>(mem_lock(ha));
        const auto* db = static_cast<const uint8_t*>(mem_lock(hb));
        EXPECT_TRUE(std::memcmp(da, db, size) == 0) << "record " << n;
        mem_unlock(ha);
        mem_unlock(hb);
      }
      if (ha) rm_release_record(ia, 0);
      if (hb) rm_release_record(ib, 0);
    }
    rm_close_file(slots[0]);
    rm_close_file(slots[1]);
  }

  // Stores `code` (the expression language's text) under the tag.
  static void put_code(IconId icon, int16_t tag, const std::string& code) {
    win::HGLOBAL block = nullptr;
    int position = 0, length = 0;
    ASSERT_EQ(ev_compile(icon, code.c_str(), &block, nullptr, 0, '.', ',', 0, &position, &length), 0) << code;
    ASSERT_EQ(nd_put_hand(icon, tag, block, static_cast<uint16_t>(mem_get_size(block))), 0);
    mem_free(block);
  }
  // A stored file name: a quoted string literal.
  static void put_name(IconId icon, int16_t tag, const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    put_code(icon, tag, quoted + "\"");
  }

  // An icon at the end of the file's flow line (a library's icons hang
  // from its slot 2).
  static IconId media_icon(int file, int16_t type, const char* title, bool linked_media = true) {
    const IconId icon = nd_create_icon(file, type, title, 0);
    const IconId root = nd_make_id(file, nd_file_is_library(file) ? 2 : 1);
    nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    nd_set_media_linked(icon, linked_media);
    return icon;
  }

  static Bytes reference_to(const std::string& path) {
    FileRef* ref = fsp_new_ref();
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(path.c_str(), &p), 0);
    EXPECT_EQ(fsp_ref_set_path(ref, p), 0);
    uint32_t size = 0;
    win::HGLOBAL h = fsp_ref_to_handle(ref, &size);
    const auto* b = static_cast<const uint8_t*>(mem_lock(h));
    Bytes out(b, b + size);
    mem_unlock(h);
    mem_free(h);
    fsp_free(p);
    fsp_free_ref(ref);
    return out;
  }

  // The file's linked-library list as the file operations keep it: entry 1
  // names `library` (by a reference relative to the file), entry 2 is a
  // library merged into the file.
  static void link_library(int file, const std::string& library) {
    Bytes list(3 * 512, 0);
    put16(list, 0, 0x8000);
    put32(list, 6, 2);
    put16(list, 512, 0x0001);
    put16(list, 1024, 0x0001 | 0x0100);
    const uint16_t list_number = rm_new_record(rm_make_id(file, 2), 7);
    ASSERT_NE(list_number, 0);
    win::HGLOBAL h = mem_new_copy(list.data(), static_cast<uint32_t>(list.size()));
    ASSERT_EQ(rm_put_record(rm_make_id(file, list_number), 7, h, static_cast<uint32_t>(list.size())), 0);
    rm_release_record(rm_make_id(file, list_number), 0);
    nd_set_index_slot(file, 7, list_number);
    win::HGLOBAL refs = tag_new_list();
    const Bytes ref = reference_to(library);
    ASSERT_TRUE(tag_write(refs, 1, ref.data(), static_cast<uint16_t>(ref.size()), true));
    const Bytes merged = reference_to("merged.q5l");
    ASSERT_TRUE(tag_write(refs, 2, merged.data(), static_cast<uint16_t>(merged.size()), true));
    const uint16_t refs_number = rm_new_record(rm_make_id(file, 2), 35);
    ASSERT_NE(refs_number, 0);
    ASSERT_EQ(rm_put_record(rm_make_id(file, refs_number), 35, refs, tag_hand_size(refs)), 0);
    rm_release_record(rm_make_id(file, refs_number), 0);
    nd_set_index_slot(file, 36, refs_number);
  }

  // R:\piece\story.q5r and the library R:\piece\lib.q5e it links; their
  // media in R:\piece\media, R:\piece\other and R:\abs.
  void make_fixture() {
    for (const char* d : {"piece/media", "piece/other", "piece/ucds", "abs", "out"})
      fs::create_directories(host(d));
    write_file("piece/media/pic.bmp", noise(300, 1));
    write_file("piece/other/pic.bmp", noise(310, 2));
    write_file("piece/media/clip.avi", noise(900, 3));
    write_file("piece/media/voice.wav", noise(700, 8));
    write_file("abs/far.wav", noise(40, 4));
    write_file("piece/media/libpic.bmp", noise(120, 5));
    write_file("piece/ucds/tools.u32", noise(64, 6));

    create(kWorkLibrary, "piece/lib.work", true);
    put_name(media_icon(kWorkLibrary, ND_DISPLAY, "Library picture"), 1700, "media\\libpic.bmp");
    package(kWorkLibrary, "piece/lib.q5e");

    create(kWorkPiece, "piece/story.work", false);
    const int f = kWorkPiece;
    // Relative, absolute and the same name in another folder, one icon
    // naming two files.
    const IconId shown = media_icon(f, ND_DISPLAY, "Shown");
    put_name(shown, 1700, "media\\pic.bmp");
    put_name(shown, 1701, "R:\\abs\\far.wav");
    put_name(media_icon(f, ND_INTERACTION, "Asked"), 1700, "other\\pic.bmp");
    // A URL ends the icon's names; a movie gives its first name only.
    const IconId web = media_icon(f, ND_DISPLAY, "Web");
    put_name(web, 1700, "http://example.com/a.bmp");
    put_name(web, 1701, "media\\after-url.bmp");
    const IconId movie = media_icon(f, ND_MOVIE, "Movie");
    put_name(movie, 1700, "media\\clip.avi");
    put_name(movie, 1701, "media\\second.avi");
    const IconId voice = media_icon(f, ND_SOUND, "Voice");
    put_name(voice, 1700, "media\\voice.wav");
    put_name(voice, 1701, "media\\voice2.wav");
    // Media kept inside, media of a library icon, code that is no name, an
    // icon of another type: nothing.
    put_name(media_icon(f, ND_DISPLAY, "Inside", false), 1700, "media\\inside.bmp");
    const IconId linked = media_icon(f, ND_DISPLAY, "Linked");
    nd_set_library_link(linked, 1);
    put_name(linked, 1700, "media\\linked.bmp");
    put_code(media_icon(f, ND_DISPLAY, "Computed"), 1700, "\"media\\\\\" ^ \"computed.bmp\"");
    put_name(media_icon(f, ND_CALC, "Calc"), 1700, "media\\calc.bmp");
    // A sound with a chunk larger than the segments.
    const IconId sound = media_icon(f, ND_SOUND, "Sound", false);
    const Bytes samples = noise(6000, 7);
    win::HGLOBAL h = mem_new_copy(samples.data(), static_cast<uint32_t>(samples.size()));
    ASSERT_EQ(nd_chunks_store_data(sound, 56, h, 0, 6000, 6000, 1, 0), 1);
    mem_free(h);
    // Two functions of one library stored only as its 32-bit path, a
    // deleted one.
    ASSERT_EQ(ucd_new_function(f, "Half"), 1);
    ASSERT_EQ(ucd_new_function(f, "Twice"), 2);
    ASSERT_EQ(ucd_new_function(f, "Gone"), 3);
    const Bytes tools = reference_to("ucds\\tools.u32");
    for (int n : {1, 2, 3})
      ASSERT_EQ(ucd_set_library_ref(f, n, tools.data(), static_cast<uint16_t>(tools.size())), 0);
    ucd_delete_function(f, 3);
    link_library(f, "lib.q5e");
    // A window of variable size, 640 by 480, red 99, green 66, blue 33.
    const IconId root = nd_make_id(f, 1);
    nd_set_attr(root, 0x020004F0, 2);
    const int16_t rect[4] = {10, 20, 640, -480};
    ASSERT_EQ(nd_put_block(root, 21, rect, sizeof rect), 0);
    ASSERT_EQ(nd_put_long(root, 26, 0x00336699), 0);
    package(kWorkPiece, "piece/story.q5r");
  }
};

TEST_F(ScanTest, TheWalkFindsWhatThePiecesIconsAndTablesName) {
  make_fixture();
  PkScan scan;
  std::string reason;
  ASSERT_EQ(pk_scan_file("R:\\piece\\story.q5r", PK_KIND_PIECE, nullptr, &scan, &reason), 0) << reason;
  EXPECT_EQ(scan.media, (std::vector<std::string>{"media\\pic.bmp", "R:\\abs\\far.wav", "other\\pic.bmp",
                                                  "media\\clip.avi", "media\\voice.wav"}));
  ASSERT_EQ(scan.ucds.size(), 2u) << "the deleted function is passed over";
  EXPECT_EQ(scan.ucds[0].path16, "");
  EXPECT_EQ(scan.ucds[0].path32, "ucds\\tools.u32");
  EXPECT_EQ(scan.linked, std::vector<std::string>{"R:\\piece\\lib.q5e"}) << "a merged library has no file";
  EXPECT_EQ(scan.largest_sound_chunk, 6000u);
  EXPECT_TRUE(scan.has_window);
  EXPECT_EQ(scan.width, 640);
  EXPECT_EQ(scan.height, 480);
  EXPECT_EQ(scan.colour, 0x00336699u);
  EXPECT_FALSE(nd_file_is_open(PK_SCAN_PIECE_SLOT)) << "the walk closes the file";

  ASSERT_EQ(pk_scan_file("R:\\piece\\lib.q5e", PK_KIND_LIBRARY, nullptr, &scan, &reason), 0) << reason;
  EXPECT_EQ(scan.media, std::vector<std::string>{"media\\libpic.bmp"});
  EXPECT_FALSE(scan.has_window) << "a library has no window";
  EXPECT_FALSE(nd_file_is_open(PK_SCAN_LIBRARY_SLOT));

  // Cancel at each step ends the walk with the file closed.
  for (int at : {1, 2, 3}) {
    std::vector<int> steps;
    const PkScanStep step = [&](int k) {
      steps.push_back(k);
      return k != at;
    };
    EXPECT_EQ(pk_scan_file("R:\\piece\\story.q5r", PK_KIND_PIECE, step, &scan, &reason), -1) << at;
    EXPECT_EQ(reason, "cancelled");
    EXPECT_EQ(steps.back(), at);
    EXPECT_TRUE(scan.media.empty()) << at;
    EXPECT_FALSE(nd_file_is_open(PK_SCAN_PIECE_SLOT)) << at;
  }

  // A packaged file the store cannot open as a piece or library.
  make_packaged("piece/bare.q5r", {noise(100, 1)});
  EXPECT_EQ(pk_scan_file("R:\\piece\\bare.q5r", PK_KIND_PIECE, nullptr, &scan, &reason), -1);
  EXPECT_NE(reason.find("cannot be opened"), std::string::npos) << reason;
}

// A piece whose numbering has a hole, packaged by the packaging writer
// (renumbered densely, editor data dropped): its media names all come out.
TEST_F(ScanTest, ThePackagingWritersPieceIsWalkedAlike) {
  fs::create_directories(host("piece/media"));
  write_file("piece/media/pic.bmp", noise(300, 1));
  write_file("piece/media/voice.wav", noise(700, 8));
  create(kWorkPiece, "piece/story.work", false);
  const int f = kWorkPiece;
  // A hole in the numbering, so that the packaged icons move down.
  const IconId gap = media_icon(f, ND_CALC, "Gap");
  put_name(media_icon(f, ND_DISPLAY, "Shown"), 1700, "media\\pic.bmp");
  put_name(media_icon(f, ND_SOUND, "Voice"), 1700, "media\\voice.wav");
  // Taken off the flow line first, as the editor's cut does: a freed icon
  // left linked would end the flow line at the hole.
  nd_unlink_icon(gap);
  nd_delete_icon(gap);
  package(f, "piece/story.q5r");

  PkScan scan;
  std::string reason;
  ASSERT_EQ(pk_scan_file("R:\\piece\\story.q5r", PK_KIND_PIECE, nullptr, &scan, &reason), 0) << reason;
  std::vector<std::string> media = scan.media;
  std::sort(media.begin(), media.end());
  EXPECT_EQ(media, (std::vector<std::string>{"media\\pic.bmp", "media\\voice.wav"}));
}

TEST_F(ScanTest, APackagedPieceHasItsMediaLibrariesAndLinkedLibraryBesideTheMap) {
  make_fixture();
  map_answers["story"] = "R:\\OUT\\Story.qgm";  // chosen in capitals
  segment_size = 4000;
  PkUi u = ui();
  u.scan = pk_scan_file;
  ASSERT_EQ(pk_package_for_web(u, "R:\\piece\\story.q5r"), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"r:\\out\\story.qgm"}) << "the piece's map only";

  const auto lines = lines_of("out/story.qgm");
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"pic.bmp\"\t\"pic.bmp\"\tlength=300"));
  EXPECT_EQ(count_with(lines, "\"pic.bmp\""), 1) << "one name in two folders: one bin line";
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"clip.avi\"\t\"clip.avi\"\tlength=900"));
  EXPECT_TRUE(has_line(lines, "bin\twin\t\"voice.wav\"\t\"voice.wav\"\tlength=700"));
  for (const char* absent : {"far.wav", "a.bmp", "after-url.bmp", "second.avi", "voice2.wav", "inside.bmp",
                             "linked.bmp", "computed.bmp", "calc.bmp", "merged"})
    EXPECT_EQ(count_with(lines, absent), 0) << absent;
  EXPECT_TRUE(has_line(lines, "put\t."));
  EXPECT_TRUE(has_line(lines, "bin\twin16\t\"tools.ucd\"\t\"tools.ucd\"")) << "not found: no length";
  EXPECT_TRUE(has_line(lines, "bin\twin32\t\"tools.u32\"\t\"tools.u32\"\tlength=64"));
  EXPECT_EQ(count_with(lines, "tools.u32"), 1) << "two functions, one library";
  EXPECT_TRUE(has_line(lines, "lib\tall\t\"lib.qgm\"\t\"lib.q5e\"\t"));
  EXPECT_TRUE(has_line(lines, "# HTML_PARAMS: WIDTH=640 HEIGHT=480 BGCOLOR=996633"));
  EXPECT_TRUE(has_line(lines, "opt\tall\tBypassSecurityDialog=FALSE"));
  EXPECT_EQ(file_bytes("out/pic.bmp"), noise(300, 1)) << "the first folder's file";
  EXPECT_EQ(file_bytes("out/clip.avi"), noise(900, 3));
  EXPECT_EQ(file_bytes("out/voice.wav"), noise(700, 8));
  EXPECT_EQ(file_bytes("out/tools.u32"), noise(64, 6));
  EXPECT_FALSE(fs::exists(host("out/far.wav"))) << "outside files need the author's consent";

  std::vector<int> ids;
  for (const Warning& w : warnings) ids.push_back(w.id);
  EXPECT_EQ(ids, (std::vector<int>{PK_STR_SOUND_CHUNKS, PK_STR_SAME_NAME, PK_STR_OUTSIDE}));
  if (ids.size() == 3) {
    EXPECT_EQ(warnings[1].a, "R:\\piece\\media\\pic.bmp");
    EXPECT_EQ(warnings[1].b, "R:\\piece\\other\\pic.bmp");
    EXPECT_EQ(warnings[2].b, "R:\\abs\\far.wav");
  }

  // The library got a map of its own, with its medium and no window line.
  const auto lib = lines_of("out/lib.qgm");
  EXPECT_TRUE(has_line(lib, "bin\twin\t\"libpic.bmp\"\t\"libpic.bmp\"\tlength=120"));
  EXPECT_EQ(count_with(lib, "HTML_PARAMS"), 0);
  EXPECT_EQ(file_bytes("out/libpic.bmp"), noise(120, 5));
  // Both maps' segments join into their packaged files.
  write_file("out/joined.q5r", joined_segments("out/", "story.qgm"));
  write_file("out/joined.q5e", joined_segments("out/", "lib.qgm"));
  expect_same_records("piece/story.q5r", "out/joined.q5r", RM_SIG_PACKAGED_PIECE);
  expect_same_records("piece/lib.q5e", "out/joined.q5e", RM_SIG_PACKAGED_LIBRARY);
  PkScan again;
  std::string reason;
  ASSERT_EQ(pk_scan_file("R:\\out\\joined.q5r", PK_KIND_PIECE, nullptr, &again, &reason), 0) << reason;
  EXPECT_EQ(again.media.size(), 5u) << "the joined piece opens through the store with its icons";

  // With the author's consent the outside file is copied too.
  agree_outside = true;
  warnings.clear();
  ASSERT_EQ(pk_package_for_web(u, "R:\\piece\\story.q5r"), 0);
  EXPECT_TRUE(has_line(lines_of("out/story.qgm"), "bin\twin\t\"far.wav\"\t\"far.wav\"\tlength=40"));
  EXPECT_EQ(file_bytes("out/far.wav"), noise(40, 4));
  EXPECT_TRUE(leftovers().empty());
}

// A packaged piece of the other byte order, written by an independent
// script from one the packaging job made: its map's segments join into a
// file of native order with every record of the native piece.
TEST_F(ScanTest, APieceOfTheOtherByteOrderIsWrittenBackInNativeOrder) {
  make_fixture();
  const std::string command = std::string("/usr/bin/python3 ") + PK_SWAP_SCRIPT + " '" +
                              host("piece/story.q5r").string() + "' '" + host("piece/swapped.q5r").string() +
                              "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes native = file_bytes("piece/story.q5r"), swapped = file_bytes("piece/swapped.q5r");
  ASSERT_EQ(swapped.size(), native.size());
  EXPECT_EQ(swapped[32 + 56], 2);
  EXPECT_EQ(std::string(swapped.begin(), swapped.begin() + 4), "SRCP");
  map_answers["swapped"] = "R:\\out\\swapped.qgm";
  segment_size = 4000;
  PkUi u = ui();
  ASSERT_EQ(pk_package_for_web(u, "R:\\piece\\swapped.q5r"), 0);
  const Bytes joined = joined_segments("out/", "swapped.qgm");
  ASSERT_GT(joined.size(), 106u);
  EXPECT_EQ(std::string(joined.begin(), joined.begin() + 4), "PCRS");
  EXPECT_EQ(joined[32 + 56], 1) << "written in native order";
  write_file("out/joined.q5r", joined);
  expect_same_records("piece/story.q5r", "out/joined.q5r", RM_SIG_PACKAGED_PIECE);
}

// A stored text with no file name in it (an emptied name, a bare folder)
// names nothing: the map gets no bin line of an empty name.
TEST_F(ScanTest, ANameWithoutAFileNameNamesNothing) {
  create(kWorkPiece, "blank.work", false);
  const IconId shown = media_icon(kWorkPiece, ND_DISPLAY, "Shown");
  put_name(shown, 1700, "");
  put_name(shown, 1701, "media\\");
  put_name(shown, 1702, "a.bmp");
  const IconId movie = media_icon(kWorkPiece, ND_MOVIE, "Movie");
  put_name(movie, 1700, "");
  put_name(movie, 1701, "clip.avi");
  // A URL of a folder still ends its icon's names.
  const IconId web = media_icon(kWorkPiece, ND_DISPLAY, "Web");
  put_name(web, 1700, "http://example.com/media/");
  put_name(web, 1701, "after-url.bmp");
  package(kWorkPiece, "blank.q5r");
  PkScan scan;
  std::string reason;
  ASSERT_EQ(pk_scan_file("R:\\blank.q5r", PK_KIND_PIECE, nullptr, &scan, &reason), 0) << reason;
  EXPECT_EQ(scan.media, (std::vector<std::string>{"a.bmp", "clip.avi"}));
}

// The two stored paths of a function's library, as the walk reads them.
TEST_F(ScanTest, LibraryReferencesGiveTheirSixteenAndThirtyTwoBitPaths) {
  create(kWorkPiece, "lib-refs.work", false);
  const int f = kWorkPiece;
  for (const char* name : {"Both", "Only32", "Damaged", "None"}) ASSERT_NE(ucd_new_function(f, name), 0);
  FileRef* ref = fsp_new_ref();
  FilePath* p = nullptr;
  ASSERT_EQ(fsp_new_from_text("C:\\Tools\\Library.u32", &p), 0);
  ASSERT_EQ(fsp_ref_set_path_with_dos(ref, p), 0);
  uint32_t size = 0;
  win::HGLOBAL h = fsp_ref_to_handle(ref, &size);
  ASSERT_EQ(ucd_set_library_ref(f, 1, mem_lock(h), static_cast<uint16_t>(size)), 0);
  mem_unlock(h);
  mem_free(h);
  fsp_free(p);
  fsp_free_ref(ref);
  const Bytes only32 = reference_to("ucds\\tools.u32");
  ASSERT_EQ(ucd_set_library_ref(f, 2, only32.data(), static_cast<uint16_t>(only32.size())), 0);
  Bytes damaged = only32;
  put32(damaged, 8, 0xFFFF);  // the first place runs past the reference
  ASSERT_EQ(ucd_set_library_ref(f, 3, damaged.data(), static_cast<uint16_t>(damaged.size())), 0);

  std::vector<std::pair<int, std::string>> seen;
  ucd_for_each_library(
      f,
      [](int number, const char* name, void* user) {
        static_cast<std::vector<std::pair<int, std::string>>*>(user)->emplace_back(number, name);
        return 1;
      },
      &seen);
  EXPECT_EQ(seen.size(), 4u);
  std::string p16, p32;
  EXPECT_TRUE(ucd_library_stored_paths(f, 1, &p16, &p32));
  EXPECT_EQ(p32, "C:\\Tools\\Library.u32");
  EXPECT_FALSE(p16.empty()) << "the DOS form is the 16-bit library's";
  EXPECT_TRUE(ucd_library_stored_paths(f, 2, &p16, &p32));
  EXPECT_EQ(p16, "");
  EXPECT_EQ(p32, "ucds\\tools.u32");
  EXPECT_FALSE(ucd_library_stored_paths(f, 3, &p16, &p32)) << "a damaged reference names nothing";
  EXPECT_EQ(p32, "");
  EXPECT_FALSE(ucd_library_stored_paths(f, 4, &p16, &p32)) << "no reference stored";
  // The walk stops when asked to.
  int calls = 0;
  ucd_for_each_library(
      f, [](int, const char*, void* user) { return ++*static_cast<int*>(user) < 2 ? 1 : 0; }, &calls);
  EXPECT_EQ(calls, 2);
}

// Stored code as the expression language compiles it, and damaged forms.
TEST(PackagerCode, OnlyCodeOfOneStringNamesAFile) {
  auto block = [](std::vector<uint16_t> words, const std::string& data) {
    // {total, begin / 4, tokens}, the data, then the instructions.
    Bytes b(6, 0);
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4) b.push_back(0);
    const size_t begin = b.size();
    for (uint16_t w : words) {
      b.push_back(static_cast<uint8_t>(w));
      b.push_back(static_cast<uint8_t>(w >> 8));
    }
    put16(b, 0, static_cast<uint16_t>(b.size()));
    put16(b, 2, static_cast<uint16_t>(begin / 4));
    return b;
  };
  struct Case {
    const char* what;
    Bytes code;
    bool is_name;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"one string", block({2, 6, 0, 0}, std::string("a.bmp\0", 6)), true, "a.bmp"},
      {"a high string", block({22, 6, 0, 0}, std::string("b.bmp\0", 6)), true, "b.bmp"},
      {"a mapped string", block({23, 6, 0, 0}, std::string("c.bmp\0", 6)), true, "c.bmp"},
      {"a number", block({3, 5, 0, 0}, ""), false, ""},
      {"a string and more", block({2, 6, 2, 6, 12, 0, 0, 0}, std::string("a\0", 2)), false, ""},
      {"no end", block({2, 6}, std::string("a\0", 2)), false, ""},
      {"a text without its end", block({2, 6, 0, 0}, "abcdef"), false, ""},
      {"a text among the instructions", block({2, 8, 0, 0}, "ab"), false, ""},
      {"a text in the header", block({2, 2, 0, 0}, std::string("ab\0", 3)), false, ""},
  };
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(pk_code_string(c.code.data(), static_cast<uint32_t>(c.code.size()), &name), c.is_name)
        << c.what;
    EXPECT_EQ(name, c.name) << c.what;
  }
  const Bytes whole = block({2, 6, 0, 0}, std::string("a.bmp\0", 6));
  std::string name;
  EXPECT_FALSE(pk_code_string(whole.data(), static_cast<uint32_t>(whole.size() - 1), &name))
      << "a total past the bytes";
}

}  // namespace
