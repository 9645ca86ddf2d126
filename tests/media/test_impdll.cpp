// Importer libraries: the scan of the program folder against the test
// importers (skipped, refused, bound, the ordering rule, copies others may
// change), looking up a file's importer, one import through the fixture
// importer, the result codes, the message words and the filter text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "display/color_w.h"
#include "display/pigapi.h"
#include "display/pigfmt.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "media/impdll.h"
#include "store/test_icon_util.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

struct ImporterTest : icon_test::IconStoreTest {
  fs::path program;
  void SetUp() override {
    IconStoreTest::SetUp();
    program = dir / "prog";
    fs::create_directories(program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    win::test::set_program_path((program / "q5w32").c_str());
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    win::test::set_program_path(nullptr);
    color_forget_file_palette();  // the colour module's cache of the file palette
    IconStoreTest::TearDown();
  }
  // Copies a test importer into the program folder under a name.
  void install(const char* built, const std::string& as = "") {
    const fs::path from = fs::path(Q5_FIXIMP_DIR) / built;
    fs::copy_file(from, program / (as.empty() ? std::string(built) : as),
                  fs::copy_options::overwrite_existing);
  }
  void install_movie_importers() {
    for (const char* f : {"Q5FLCF32.imm", "Q5DIBS32.imm"})
      fs::copy_file(fs::path(Q5_PROGRAM_DIR) / f, program / f, fs::copy_options::overwrite_existing);
  }
  std::string in_program(const std::string& name) const { return "R:\\prog\\" + name; }
  // The type codes of every entry, in list order, as "CODE:description".
  static std::vector<std::string> types(win::HGLOBAL list) {
    std::vector<std::string> out;
    const auto* e = static_cast<const ImporterEntry*>(mem_lock(list));
    for (; e->library; ++e) {
      const auto* codes = static_cast<const char*>(mem_lock(e->types));
      const auto* texts = static_cast<const char*>(mem_lock(e->descriptions));
      for (int i = 0; i < imp_info_types(e->info); ++i)
        out.push_back(std::string(codes + 4 * i, strnlen(codes + 4 * i, 4)) + ":" + (texts + 30 * i));
      mem_unlock(e->types);
      mem_unlock(e->descriptions);
    }
    mem_unlock(list);
    return out;
  }
  static int32_t import(win::HGLOBAL list, const std::string& path, ImportPicture* picture,
                        int32_t* delivered = nullptr, uint16_t flags = IMP_FLAG_SHOW_ERRORS, IconId icon = 0,
                        intptr_t value = 0) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(path.c_str(), &p), 0);
    int32_t text = -1;
    const int32_t r = imp_import_file(list, p, picture, value, delivered ? delivered : &text, icon, flags);
    fsp_free(p);
    return r;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
};

// Folders, files that are no library, libraries lacking GetInfo and those
// of another version are skipped; the rest are bound in the folder's
// order, their types read within their fields and terminated.
TEST_F(ImporterTest, ScanSkipsWhatItCannotUseAndBindsTheRest) {
  install("fixbmp.imp");
  install("fixbmp2.imp");
  install("fixold.imp");
  install("fixnoinfo.imp");
  install("fixmany.imp");
  fs::create_directories(program / "folder.imp");
  std::ofstream(program / "junk.imp") << "not a library";
  win::HGLOBAL list = imp_load_importers("*.imp", IMP_INTERFACE_VERSION);
  ASSERT_TRUE(list);
  const auto* e = static_cast<const ImporterEntry*>(mem_lock(list));
  int n = 0;
  for (; e[n].library; ++n) {
    EXPECT_TRUE(e[n].get_info && e[n].get_type && e[n].get_error && e[n].import_file && e[n].import_hand);
    EXPECT_FALSE(e[n].open_movie || e[n].stream_open) << "missing exports stay null";
    EXPECT_EQ(imp_info_version(e[n].info), 5u);
  }
  EXPECT_EQ(n, 3);
  mem_unlock(list);
  std::vector<std::string> t = types(list);
  ASSERT_EQ(t.size(), 3u + 1u + 31u);
  EXPECT_EQ(t[0], "BMP:Fixture bitmap");
  EXPECT_EQ(t[1], "tpc:Fixture picture");
  EXPECT_EQ(t[3], "bmp:Second bitmap");
  EXPECT_EQ(t[4], "M00:Many");
  EXPECT_EQ(t.back(), "WID:" + std::string(29, 'W')) << "a full field is cut and terminated";
  imp_free_importers(list);
}

// A version-5 library that declares no type ends the scan with no list; so
// do a folder without importers and running out of memory.
TEST_F(ImporterTest, NoListWithoutTypesImportersOrMemory) {
  EXPECT_FALSE(imp_load_importers("*.imp", 5));
  install("fixbmp.imp");
  install("fixnone.imp");
  EXPECT_FALSE(imp_load_importers("*.imp", 5));
  fs::remove(program / "fixnone.imp");
  win::test::fail_next_allocations(1);
  EXPECT_FALSE(imp_load_importers("*.imp", 5));
  win::test::fail_next_allocations(0);
  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  EXPECT_TRUE(list);
  imp_free_importers(list);
  // Version 4 finds only the old importer.
  install("fixold.imp");
  list = imp_load_importers("*.imp", 4);
  ASSERT_TRUE(list);
  EXPECT_EQ(types(list), std::vector<std::string>{"OLD:Old format"});
  imp_free_importers(list);
}

// A copy that another user may change, or that lies in a folder others may
// write, is not loaded.
TEST_F(ImporterTest, CopiesOthersMayChangeAreSkipped) {
  install("fixbmp.imp");
  install("fixmany.imp");
  fs::permissions(program / "fixbmp.imp", fs::perms::others_write, fs::perm_options::add);
  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  ASSERT_FALSE(types(list).empty());
  EXPECT_EQ(types(list)[0], "M00:Many");
  imp_free_importers(list);
  fs::permissions(program / "fixbmp.imp", fs::perms::others_write, fs::perm_options::remove);
  fs::permissions(program, fs::perms::others_write, fs::perm_options::add);
  list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  EXPECT_TRUE(types(list).empty()) << "every file of a folder others may write is skipped";
  imp_free_importers(list);
  fs::permissions(program, fs::perms::others_write, fs::perm_options::remove);
}

// The system's movie importers are found by the "*.imm" scan with their
// kind in bits 16 to 23 and their movie entries bound.
TEST_F(ImporterTest, MovieImportersAreFound) {
  install_movie_importers();
  install("fixbmp.imp");
  win::HGLOBAL list = imp_load_importers("*.imm", 5);
  ASSERT_TRUE(list);
  const auto* e = static_cast<const ImporterEntry*>(mem_lock(list));
  int n = 0;
  for (; e[n].library; ++n) {
    EXPECT_EQ(imp_info_kind(e[n].info), 4u);
    EXPECT_TRUE(e[n].open_movie && e[n].next_movie_frame && e[n].close_movie && e[n].get_error);
    EXPECT_FALSE(e[n].import_file);
  }
  mem_unlock(list);
  EXPECT_EQ(n, 2);
  FilePath* p = nullptr;
  ASSERT_EQ(fsp_new_from_text("C:\\movies\\walk.flc", &p), 0);
  ImporterEntry found{};
  EXPECT_EQ(imp_find_importer(list, p, &found), 1);
  fsp_free(p);
  imp_free_importers(list);
}

// Extensions match without case, the first library in the folder wins, and
// a name without an extension finds nothing.
TEST_F(ImporterTest, FindingAFilesImporter) {
  install("fixbmp.imp");
  install("fixbmp2.imp");
  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  const auto* entries = static_cast<const ImporterEntry*>(mem_lock(list));
  const win::HMODULE first = entries[0].library, second = entries[1].library;
  mem_unlock(list);
  struct Case {
    const char* path;
    int found;
    bool first;
  } cases[] = {
      {"C:\\p\\a.bmp", 1, true},  {"C:\\p\\a.BMP", 1, true}, {"C:\\p\\a.TPC", 1, true},
      {"C:\\p\\a.tpc", 1, true},  {"C:\\p\\a", 0, false},    {"C:\\p.bmp\\a", 0, false},
      {"C:\\p\\a.gif", 0, false}, {"C:\\p\\a.", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(c.path, &p), 0);
    ImporterEntry e{};
    EXPECT_EQ(imp_find_importer(list, p, &e), c.found);
    if (c.found) {
      EXPECT_EQ(e.library, c.first ? first : second);
    }
    fsp_free(p);
  }
  EXPECT_NE(first, second);
  imp_free_importers(list);
}

// A picture made by the display library goes through the fixture importer
// and comes back whole; the record carries the icon, host value and flags.
TEST_F(ImporterTest, ImportFileHandsBackThePicture) {
  install("fixbmp.imp");
  ASSERT_EQ(create(1, "piece.q5p"), 0);
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  ASSERT_EQ(pig_open_writer(1, &c, 64, 64), 0);
  const win::RECT r{5, 6, 45, 36};
  ASSERT_EQ(pig_record_rect(&c, &r), 0);
  win::HGLOBAL made = pig_close(&c).picture;
  ASSERT_TRUE(made);
  const std::string bytes(static_cast<const char*>(mem_lock(made)), mem_get_size(made));
  mem_unlock(made);
  mem_free(made);
  write("shape.tpc", "PIC" + bytes);

  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  ImportPicture pic{};
  int32_t text = -1;
  EXPECT_EQ(import(list, "R:\\shape.tpc", &pic, &text, IMP_FLAG_SHOW_ERRORS, 7, 100), IMP_OK);
  EXPECT_EQ(text, 0);
  ASSERT_TRUE(pic.picture);
  EXPECT_EQ(pic.value, 107u + (IMP_FLAG_SHOW_ERRORS << 16));
  EXPECT_EQ(pig_check(pic.picture), 0);
  win::RECT bounds{};
  EXPECT_TRUE(pig_get_bounds(pic.picture, 1, &bounds));
  EXPECT_EQ(bounds.right - bounds.left, 40);
  EXPECT_EQ(bounds.bottom - bounds.top, 30);
  mem_free(pic.picture);
  EXPECT_TRUE(win::test::message_boxes().empty());
  imp_free_importers(list);
}

// Text goes through the host's callback: the library makes a text object,
// fills and packs it, and says so; the host frees what is left.
TEST_F(ImporterTest, TextThroughTheCallback) {
  install("fixbmp.imp");
  ASSERT_EQ(create(1, "piece.q5p"), 0);
  const IconId icon = nd_create_icon(1, ND_DISPLAY, "D", 0);
  write("note.txt", "TXTHello from a text file");
  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  ImportPicture pic{};
  int32_t text = 0;
  EXPECT_EQ(import(list, "R:\\note.txt", &pic, &text, 0, icon), IMP_OK);
  EXPECT_EQ(text, 1);
  ASSERT_TRUE(pic.picture);
  const std::string packed(static_cast<const char*>(mem_lock(pic.picture)), mem_get_size(pic.picture));
  mem_unlock(pic.picture);
  EXPECT_NE(packed.find("Hello from a text file"), std::string::npos);
  mem_free(pic.picture);
  imp_free_importers(list);
}

// Which results show message 11, and with which word.
TEST_F(ImporterTest, FailedImportsAndTheirMessages) {
  install("fixbmp.imp");
  write("bad.bmp", "BAD");
  write("odd.xyz", "PIC");
  write("plain", "PIC");
  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  struct Case {
    const char* path;
    uint16_t flags;
    int32_t result;
    const char* shown;  // the box's text, or null for none
  } cases[] = {
      {"R:\\bad.bmp", 0, IMP_ERR_WRONG_TYPE,
       "Unable to import \"bad.bmp\". It appears that the file contents do not match the file type implied "
       "by "
       "its extension."},
      {"R:\\missing.bmp", IMP_FLAG_SHOW_ERRORS, IMP_ERR_OPEN, nullptr},
      {"R:\\odd.xyz", IMP_FLAG_SHOW_ERRORS, IMP_ERR_DIALOG,
       "Unable to import \"odd.xyz\". Can't find an importer to import a file with that extension. Convert "
       "it "
       "to one of the supported formats first."},
      {"R:\\plain", 0, IMP_ERR_DIALOG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    win::test::clear_message_boxes();
    ImportPicture pic{};
    EXPECT_EQ(import(list, c.path, &pic, nullptr, c.flags), c.result);
    EXPECT_FALSE(pic.picture);
    if (!c.shown) {
      EXPECT_TRUE(win::test::message_boxes().empty());
      continue;
    }
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(win::test::message_boxes()[0].text.find(c.shown), std::string::npos)
        << win::test::message_boxes()[0].text;
  }
  imp_free_importers(list);
  // The word table itself.
  struct Word {
    int32_t result;
    uint16_t flags;
    int word;
  } words[] = {{0, 4, 0}, {1, 0, 0}, {1, 4, 1}, {2, 0, 2}, {3, 0, 3}, {4, 4, 0}, {14, 4, 0}, {-2, 4, 0}};
  for (const Word& w : words) EXPECT_EQ(imp_message_word(w.result, w.flags), w.word) << w.result;
}

TEST(ImporterCodes, ResultsMapToProgramErrors) {
  const int32_t results[][2] = {{0, 0},    {1, 1223},  {2, 8013},  {16, 8013}, {3, 8},     {4, 2},
                                {12, 112}, {14, 8000}, {15, 8004}, {17, 6002}, {-2, 8015}, {-1, 6001},
                                {5, 6000}, {13, 6000}, {-3, 6000}, {99, 6000}};
  for (const auto& r : results) EXPECT_EQ(imp_error_code(r[0]), r[1]) << r[0];
}

// Descriptions sorted, at most 24 codes under one, "All files" at the end,
// and the text cut to any buffer and always terminated.
TEST_F(ImporterTest, FilterText) {
  install("fixbmp.imp");
  install("fixmany.imp");
  win::HGLOBAL list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  std::string many = "Many|";
  for (int i = 0; i < 24; ++i)
    many += std::string(i ? ";" : "") + "*.M" + (i < 10 ? "0" : "") + std::to_string(i);
  many += "|";
  const std::string want = "Fixture bitmap|*.BMP|Fixture picture|*.tpc|Fixture text|*.TXT|" + many +
                           std::string(29, 'W') + "|*.WID|All files|*.*|";
  char buffer[1024];
  EXPECT_EQ(imp_filter_text(list, buffer, sizeof buffer, 1), static_cast<int>(want.size()));
  EXPECT_EQ(std::string(buffer), want);
  imp_filter_text(list, buffer, sizeof buffer, 0);
  EXPECT_EQ(std::string(buffer), want.substr(0, want.size() - std::strlen("All files|*.*|")));
  for (int size : {1, 2, 17, 100}) {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(imp_filter_text(list, buffer, size, 1), size - 1);
    EXPECT_EQ(std::string(buffer), want.substr(0, static_cast<size_t>(size - 1)));
    EXPECT_EQ(buffer[size], 'x') << "nothing past the buffer";
  }
  imp_free_importers(list);
  imp_filter_text(nullptr, buffer, sizeof buffer, 1);
  EXPECT_STREQ(buffer, "All files|*.*|");
}

TEST_F(ImporterTest, ProgramFolderPath) {
  FilePath* p = nullptr;
  ASSERT_EQ(imp_program_folder_path("x.imp", &p), 0);
  char text[FSP_BUFFER];
  ASSERT_EQ(fsp_get_text(p, text, sizeof text), 0);
  EXPECT_NE(std::string(text).find("prog\\x.imp"), std::string::npos) << text;
  fsp_free(p);
}

}  // namespace
