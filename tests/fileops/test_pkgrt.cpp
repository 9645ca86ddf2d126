// Packaging a piece alone and appended to a runtime: the stamp texts, the
// program-file readers over small program files made here (and damaged
// here), and whole jobs that leave the author's file exactly as it was and
// leave no output behind when they fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileops/close.h"
#include "fileops/flwopt.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/pef.h"
#include "fileops/pending.h"
#include "fileops/pkgrt.h"
#include "fileops/resed_w.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/store_test_util.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- Program files made by hand ----

void put16(Bytes& b, size_t at, uint16_t v) {
  le_put16(&b[at], v);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  le_put32(&b[at], v);
}

// A 32-bit program file: an export section whose directory names
// `export_name`, and a resource section with group icons 2 and 5 (of the
// given lengths, filled with 'A' and 'B').
struct PeLayout {
  std::string export_name = "RUNQ5W32.EXE";
  uint32_t icon2_length = 20, icon5_length = 20;
  bool icon5 = true;
};
constexpr uint32_t kNameAt = 0x428, kIcon2At = 0x700, kIcon5At = 0x740, kRsrc = 0x600;

Bytes make_pe(const PeLayout& l = {}) {
  Bytes b(0x800, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 60, 0x80);
  std::memcpy(&b[0x80], "PE\0\0", 4);
  put16(b, 0x84 + 2, 2);  // sections
  const size_t opt = 0x84 + 20;
  put16(b, opt, 0x10b);
  put32(b, opt + 96, 0x1000);   // export directory
  put32(b, opt + 112, 0x2000);  // resource directory
  const size_t sec = opt + 224;
  auto section = [&](size_t at, uint32_t va, uint32_t raw, uint32_t ptr) {
    put32(b, at + 12, va);
    put32(b, at + 16, raw);
    put32(b, at + 20, ptr);
  };
  section(sec, 0x1000, 0x200, 0x400);
  section(sec + 40, 0x2000, 0x200, 0x600);
  put32(b, 0x400 + 12, 0x1000 + (kNameAt - 0x400));
  std::memcpy(&b[kNameAt], l.export_name.c_str(), l.export_name.size() + 1);
  // Root: one id entry, type 14.
  put16(b, kRsrc + 14, 1);
  put32(b, kRsrc + 16, 14);
  put32(b, kRsrc + 20, 0x80000000u | 0x18);
  // Type directory: ids 2 and 5.
  put16(b, kRsrc + 0x18 + 14, l.icon5 ? 2 : 1);
  put32(b, kRsrc + 0x18 + 16, 2);
  put32(b, kRsrc + 0x18 + 20, 0x80000000u | 0x40);
  put32(b, kRsrc + 0x18 + 24, 5);
  put32(b, kRsrc + 0x18 + 28, 0x80000000u | 0x58);
  // Language directories, one entry each, to data entries 0x70 and 0x80.
  put16(b, kRsrc + 0x40 + 14, 1);
  put32(b, kRsrc + 0x40 + 16, 0x409);
  put32(b, kRsrc + 0x40 + 20, 0x70);
  put16(b, kRsrc + 0x58 + 14, 1);
  put32(b, kRsrc + 0x58 + 16, 0x409);
  put32(b, kRsrc + 0x58 + 20, 0x80);
  put32(b, kRsrc + 0x70, 0x2000 + (kIcon2At - kRsrc));
  put32(b, kRsrc + 0x74, l.icon2_length);
  put32(b, kRsrc + 0x80, 0x2000 + (kIcon5At - kRsrc));
  put32(b, kRsrc + 0x84, l.icon5_length);
  std::memset(&b[kIcon2At], 'A', l.icon2_length);
  std::memset(&b[kIcon5At], 'B', l.icon5_length);
  return b;
}

// A 16-bit program file: resident name RUNQ5W16, group icons 2 and 4 of
// 32 bytes each (alignment shift 4).
constexpr uint32_t kNeNameAt = 0xB1, kNeIcon2 = 0x100, kNeIcon4 = 0x120;
Bytes make_ne() {
  Bytes b(0x140, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put16(b, 24, 0x40);
  put32(b, 60, 0x40);
  b[0x40] = 'N';
  b[0x41] = 'E';
  put16(b, 0x40 + 36, 0x40);  // resource table at 0x80
  put16(b, 0x40 + 38, 0x70);  // resident names at 0xB0
  put16(b, 0x80, 4);
  put16(b, 0x82, 0x800E);
  put16(b, 0x84, 2);
  put16(b, 0x8A, 0x10);
  put16(b, 0x8C, 2);
  put16(b, 0x90, 0x8002);
  put16(b, 0x96, 0x12);
  put16(b, 0x98, 2);
  put16(b, 0x9C, 0x8004);
  b[0xB0] = 8;
  std::memcpy(&b[kNeNameAt], "RUNQ5W16", 8);
  std::memset(&b[kNeIcon2], 'C', 32);
  std::memset(&b[kNeIcon4], 'D', 32);
  return b;
}

// Reading a byte vector through the callbacks.
struct MemoryIo {
  Bytes bytes;
  int32_t at = 0;
  ExeIo io() {
    return ExeIo{
        this,
        [](void* c, void* buf, uint32_t n) -> int32_t {
          auto* m = static_cast<MemoryIo*>(c);
          const uint32_t left = static_cast<uint32_t>(m->bytes.size()) - static_cast<uint32_t>(m->at);
          const uint32_t k = std::min(n, left);
          std::memcpy(buf, m->bytes.data() + m->at, k);
          m->at += static_cast<int32_t>(k);
          return static_cast<int32_t>(k);
        },
        [](void* c, int32_t off, int origin) -> int32_t {
          auto* m = static_cast<MemoryIo*>(c);
          const int64_t base = origin == 0 ? 0 : origin == 1 ? m->at : static_cast<int64_t>(m->bytes.size());
          const int64_t to = base + off;
          if (to < 0 || to > static_cast<int64_t>(m->bytes.size())) return -1;
          m->at = static_cast<int32_t>(to);
          return m->at;
        },
        [](void* c, const void* buf, uint32_t n) -> int32_t {
          auto* m = static_cast<MemoryIo*>(c);
          if (m->at + n > m->bytes.size()) return -1;
          std::memcpy(m->bytes.data() + m->at, buf, n);
          m->at += static_cast<int32_t>(n);
          return static_cast<int32_t>(n);
        }};
  }
};

TEST(PackageStamp, NameFieldsForBothRuntimes) {
  struct Case {
    const char* destination;
    int n;
    uint16_t runtime;
    std::string field;
  };
  const std::string z(1, '\0');
  const std::vector<Case> cases = {
      {"KIOSK.EXE", 8, PKG_RUNTIME_32, "KIOS1a2b"},
      {"X.EXE", 8, PKG_RUNTIME_32, "X.EX1a2b"},
      {"X", 8, PKG_RUNTIME_32, "X___1a2b"},
      {"AB", 8, PKG_RUNTIME_32, "AB__1a2b"},
      {"ABCDEFGHIJKL", 8, PKG_RUNTIME_32, "ABCD1a2b"},
      {"ABCDEFGHIJK", 3, PKG_RUNTIME_32, "AB1"},
      {"ABCDEFGHIJ", 6, PKG_RUNTIME_32, "ABCD1a"},
      {"ABCDEFGHI", 12, PKG_RUNTIME_32, "ABCD____1a2b"},
      {"KIOSK.EXE", 8, PKG_RUNTIME_16, "KIO1a2b" + z},
      {"X.EXE", 8, PKG_RUNTIME_16, "X.E1a2b" + z},
      {"X", 8, PKG_RUNTIME_16, "X__1a2b" + z},
      {"ABCDEFGHIJKL", 8, PKG_RUNTIME_16, "ABC1a2b" + z},
      {"ABCDEFG", 5, PKG_RUNTIME_16, "1a2b" + z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.destination) + " n=" + std::to_string(c.n) +
                 " rt=" + std::to_string(c.runtime));
    EXPECT_EQ(pkg_stamp_text(c.destination, c.n, c.runtime, "1a2b"), c.field);
  }
  // Destination names of 1 to 12 characters keep at most four of their own.
  for (int len = 1; len <= 12; ++len) {
    const std::string name(static_cast<size_t>(len), 'Q');
    const std::string f = pkg_stamp_text(name.c_str(), 8, PKG_RUNTIME_32, "beef");
    EXPECT_EQ(f.size(), 8u);
    EXPECT_EQ(f.substr(4), "beef") << len;
    EXPECT_EQ(f.substr(0, static_cast<size_t>(std::min(len, 4))), name.substr(0, std::min<size_t>(len, 4)));
  }
}

TEST(PackageStamp, TicksAndRuntimeChoices) {
  EXPECT_EQ(pkg_make_stamp(0x12345), "2345");
  EXPECT_EQ(pkg_make_stamp(0x2345 + 65536), pkg_make_stamp(0x2345)) << "repeats after 65536 ms";
  EXPECT_NE(pkg_make_stamp(1000), pkg_make_stamp(1001));
  EXPECT_EQ(pkg_make_stamp(7), "0007");
  EXPECT_EQ(pkg_runtime_kind(0), PKG_NO_RUNTIME);
  EXPECT_EQ(pkg_runtime_kind(1), PKG_RUNTIME_16);
  EXPECT_EQ(pkg_runtime_kind(2), PKG_RUNTIME_32);
  EXPECT_EQ(pkg_runtime_kind(3), PKG_NO_RUNTIME);
  EXPECT_EQ(pkg_runtime_kind(-1), PKG_NO_RUNTIME);
}

TEST(ProgramFileReader, FindsTheExportNameAndTheGroupIcons) {
  MemoryIo m{make_pe()};
  PefFile pe;
  ASSERT_EQ(pef_open(m.io(), &pe), PEF_OK);
  EXPECT_EQ(pe.section_count, 2);
  uint32_t at = 0, size = 0;
  ASSERT_EQ(pef_export_name_offset(pe, &at), PEF_OK);
  EXPECT_EQ(at, kNameAt);
  ASSERT_EQ(pef_find_resource(pe, 14, 2, &at, &size), PEF_OK);
  EXPECT_EQ(at, kIcon2At);
  EXPECT_EQ(size, 20u);
  ASSERT_EQ(pef_find_resource(pe, 14, 5, &at, &size), PEF_OK);
  EXPECT_EQ(at, kIcon5At);
  EXPECT_EQ(pef_find_resource(pe, 14, 3, &at, &size), PEF_NOT_FOUND);
  EXPECT_EQ(pef_find_resource(pe, 3, 2, &at, &size), PEF_NOT_FOUND);
  PefSection s{};
  EXPECT_EQ(pef_find_section(pe, 0x3000, &s), PEF_NOT_FOUND);
  ASSERT_EQ(pef_find_section(pe, 0x21ff, &s), PEF_OK);
  EXPECT_EQ(s.raw_pointer, 0x600u);
}

TEST(ProgramFileReader, DamagedHeadersAreRefusedWithoutReadingPastTheFile) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    int open, name, icon;  // expected answers; -1 not reached
  };
  const std::vector<Case> cases = {
      {"no MZ", [](Bytes& b) { b[1] = 'X'; }, PEF_FORMAT, -1, -1},
      {"new header past the end", [](Bytes& b) { put32(b, 60, 0x7FFFFFF0); }, PEF_IO, -1, -1},
      {"no PE signature", [](Bytes& b) { b[0x81] = 'X'; }, PEF_FORMAT, -1, -1},
      {"64-bit optional header", [](Bytes& b) { put16(b, 0x84 + 20, 0x20b); }, PEF_FORMAT, -1, -1},
      {"cut inside the optional header", [](Bytes& b) { b.resize(0x100); }, PEF_IO, -1, -1},
      {"more sections than the file holds", [](Bytes& b) { put16(b, 0x86, 0xFFFF); }, PEF_FORMAT, -1, -1},
      {"export outside every section", [](Bytes& b) { put32(b, 0x84 + 20 + 96, 0x9000); }, PEF_OK,
       PEF_NOT_FOUND, PEF_OK},
      {"name address past the file",
       [](Bytes& b) {
         put32(b, 0x84 + 20 + 224 + 16, 0x100000);  // the export section's raw size
         put32(b, 0x400 + 12, 0x1000 + 0x50000);
       },
       // The grown section now also covers the resource address, whose
       // tree then lies outside the file.
       PEF_OK, PEF_FORMAT, PEF_FORMAT},
      {"type entry names data", [](Bytes& b) { put32(b, kRsrc + 20, 0x18); }, PEF_OK, PEF_OK, PEF_FORMAT},
      {"id count past the section", [](Bytes& b) { put16(b, kRsrc + 14, 0xFFFF); }, PEF_OK, PEF_OK,
       PEF_FORMAT},
      {"subdirectory past the section", [](Bytes& b) { put32(b, kRsrc + 20, 0x80000000u | 0x1FFF0); }, PEF_OK,
       PEF_OK, PEF_FORMAT},
      {"language level names a directory", [](Bytes& b) { put32(b, kRsrc + 0x40 + 20, 0x80000070u); }, PEF_OK,
       PEF_OK, PEF_FORMAT},
      {"data past the file", [](Bytes& b) { put32(b, kRsrc + 0x74, 0x10000); }, PEF_OK, PEF_OK, PEF_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryIo m{make_pe()};
    c.damage(m.bytes);
    PefFile pe;
    ASSERT_EQ(pef_open(m.io(), &pe), c.open);
    if (c.open) continue;
    uint32_t at = 0, size = 0;
    EXPECT_EQ(pef_export_name_offset(pe, &at), c.name);
    EXPECT_EQ(pef_find_resource(pe, 14, 2, &at, &size), c.icon);
  }
}

TEST(ProgramFileReader, SixteenBitResourcesAndTheExchange) {
  MemoryIo m{make_ne()};
  uint32_t a = 0, la = 0, b = 0, lb = 0;
  ASSERT_EQ(resed_ne_find_resource(m.io(), 14, 2, &a, &la), 1);
  ASSERT_EQ(resed_ne_find_resource(m.io(), 14, 4, &b, &lb), 1);
  EXPECT_EQ(a, kNeIcon2);
  EXPECT_EQ(la, 32u);
  EXPECT_EQ(b, kNeIcon4);
  EXPECT_EQ(resed_ne_find_resource(m.io(), 14, 3, &b, &lb), 0);
  EXPECT_EQ(resed_ne_find_resource(m.io(), 2, 2, &b, &lb), 0);
  ASSERT_EQ(resed_swap_resources(m.io(), kNeIcon2, 32, kNeIcon4, 32), 0);
  EXPECT_EQ(m.bytes[kNeIcon2], 'D');
  EXPECT_EQ(m.bytes[kNeIcon4 + 31], 'C');
  EXPECT_EQ(resed_swap_resources(m.io(), kNeIcon2, 32, kNeIcon4, 16), RESED_DIFFERENT_LENGTHS);
  EXPECT_EQ(resed_swap_resources(m.io(), kNeIcon2, 32, 0x130, 32), PEF_IO) << "past the end";

  struct Damage {
    const char* what;
    void (*damage)(Bytes&);
  };
  for (const Damage& d :
       std::vector<Damage>{{"relocations elsewhere", [](Bytes& x) { put16(x, 24, 0x1E); }},
                           {"no NE", [](Bytes& x) { x[0x41] = 'X'; }},
                           {"header past the end", [](Bytes& x) { put32(x, 60, 0x7FFFFFF0); }},
                           {"resource past the end", [](Bytes& x) { put16(x, 0x8A, 0xFFF0); }},
                           {"shift too large", [](Bytes& x) { put16(x, 0x80, 40); }},
                           {"count past the table", [](Bytes& x) {
                              put16(x, 0x82, 0x8003);
                              put16(x, 0x84, 0xFFFF);
                            }}}) {
    SCOPED_TRACE(d.what);
    MemoryIo bad{make_ne()};
    d.damage(bad.bytes);
    EXPECT_EQ(resed_ne_find_resource(bad.io(), 14, 2, &a, &la), 0);
  }
}

// ---- Whole jobs ----

struct PackageJobTest : store_test::StoreTest {
  win::HWND main_ = nullptr;
  OpenEngineHooks saved_;

  void SetUp() override {
    ut_has_v4_shell();
    StoreTest::SetUp();
    ASSERT_EQ(nd_files_init(), 1);
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    win::test::set_tick(0x10000 + 0x1a2b);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_TRUE(map_sel_start());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "PackageJobMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "PackageJobMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(fileops_install_hooks(), 1);
    saved_ = open_engine_hooks();
    OpenEngineHooks& h = open_engine_hooks();
    h.restore = [](const char*, int) { return 0; };
    h.start = [](const char*) { return 0; };
    h.reset = [] {};
    h.finish = [](int) { return 0; };
    // A piece on disk with two icons, then an edit that is not saved.
    ASSERT_EQ(open_new_piece(win_path("quiz.q5p").c_str()), 0);
    add("Intro");
    add("Score");
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    cl_close_current_piece(0);
    ASSERT_EQ(open_path(win_path("quiz.q5p").c_str()), 1);
    add("Unsaved");
    ASSERT_TRUE(nd_file_is_changed(1));
    source_bytes = file_bytes("quiz.q5p");
    source_time = fs::last_write_time(host("quiz.q5p"));
  }
  void TearDown() override {
    pkg_fail_step_for_test(0, 0);
    pkg_set_free_space_for_test(-1);
    flw_progress_hooks().cancelled = nullptr;
    if (open_piece_is_open()) cl_close_current_piece(0);
    open_engine_hooks() = saved_;
    map_reset_for_close();
    map_shutdown();
    map_sel_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    wl_shutdown();
    nd_files_shutdown();
    win::test::use_real_clock();
    StoreTest::TearDown();
  }
  static IconId root() { return nd_make_id(1, 1); }
  static void add(const char* title) {
    IconId icon = nd_create_icon(1, ND_CALC, title, 0);
    nd_link_at(icon, root(), ND_LIST_MAIN, nd_child_list_count(root(), ND_LIST_MAIN) + 1);
  }

  Bytes source_bytes;
  fs::file_time_type source_time;

  void expect_source_untouched() {
    EXPECT_EQ(file_bytes("quiz.q5p"), source_bytes) << "the author's file is never written";
    EXPECT_EQ(fs::last_write_time(host("quiz.q5p")), source_time);
    EXPECT_TRUE(nd_file_is_changed(1)) << "the unsaved edit is still unsaved";
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
    return out;
  }
  int package(const std::string& name, uint16_t runtime = PKG_NO_RUNTIME) {
    FilePath* dest = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &dest), 0);
    PackagingRequest r;
    r.destination = dest;
    r.source = 1;
    r.runtime = runtime;
    const int answer = runtime ? pkg_package_with_runtime(r) : pkg_package_without_runtime(r);
    fsp_free(dest);
    return answer;
  }
  static std::string last_box() {
    const auto& boxes = win::test::message_boxes();
    return boxes.empty() ? "" : boxes.back().text;
  }
  // Opens a packaged file's record file and counts the root's icons.
  int packaged_icons(const std::string& name) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    RecordFileOpen request{p, 3, 0, ut_record_file_header, RM_SIG_PACKAGED_PIECE, 0};
    const int r = nd_file_open(3, &request, false, ut_record_file_header, RM_SIG_PACKAGED_PIECE);
    fsp_free(p);
    if (r) return -r;
    const int n = nd_child_list_count(nd_make_id(3, 1), ND_LIST_MAIN);
    nd_file_close(3);
    nd_clear_file_entry(3);
    return n;
  }
};

TEST_F(PackageJobTest, WithoutRuntimeTheSourceStaysAsItWas) {
  write_file("out.q5r", Bytes(100, 0x55));  // an older package is replaced
  ASSERT_EQ(package("out.q5r"), 1) << last_box();
  expect_source_untouched();
  const Bytes out = file_bytes("out.q5r");
  ASSERT_GT(out.size(), 32u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "PCRS") << "the record file starts at 0";
  EXPECT_EQ(packaged_icons("out.q5r"), 3) << "the package holds the unsaved edit";
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(win::test::message_boxes().empty()) << last_box();
}

TEST_F(PackageJobTest, AFailingStepLeavesTheOldDestinationAndSaysSo) {
  for (int step : {7379, 7381, 7384, 7389}) {
    SCOPED_TRACE(step);
    write_file("kiosk.exe", Bytes(64, 0x33));
    write_file("RUNQ5W32.EXE", make_pe());
    win::test::clear_message_boxes();
    pkg_fail_step_for_test(step, 112);
    EXPECT_EQ(package("kiosk.exe", PKG_RUNTIME_32), 0);
    EXPECT_EQ(file_bytes("kiosk.exe"), Bytes(64, 0x33)) << "the old destination is whole";
    EXPECT_TRUE(leftovers().empty());
    EXPECT_NE(last_box().find("cannot be packaged because the following error occurred: disk is full"),
              std::string::npos)
        << last_box();
    expect_source_untouched();
  }
}

TEST_F(PackageJobTest, CancelDeletesOnlyTheNewFileAndSaysNothing) {
  flw_progress_hooks().cancelled = [] { return 1; };
  EXPECT_EQ(package("out.q5r"), 0);
  EXPECT_FALSE(fs::exists(host("out.q5r")));
  EXPECT_TRUE(leftovers().empty());
  EXPECT_TRUE(win::test::message_boxes().empty()) << last_box();
  expect_source_untouched();
}

TEST_F(PackageJobTest, WithTheRuntimeTheCopyIsStampedAndThePieceFollowsIt) {
  const Bytes runtime = make_pe();
  write_file("RUNQ5W32.EXE", runtime);
  ASSERT_EQ(package("KIOSK.EXE", PKG_RUNTIME_32), 1) << last_box();
  expect_source_untouched();
  const Bytes out = file_bytes("KIOSK.EXE");
  ASSERT_GT(out.size(), runtime.size());
  EXPECT_EQ(le_get32(&out[32]), runtime.size()) << "the data start";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[kNameAt]), 12), "KIOS1a2b.EXE");
  EXPECT_EQ(out[kIcon2At], 'B');
  EXPECT_EQ(out[kIcon5At], 'A');
  EXPECT_EQ(std::string(out.begin() + static_cast<long>(runtime.size()),
                        out.begin() + static_cast<long>(runtime.size()) + 4),
            "PCRS");
  EXPECT_EQ(ut_embedded_data_start_path(host("KIOSK.EXE").c_str()), runtime.size());
  EXPECT_EQ(packaged_icons("KIOSK.EXE"), 3);
}

TEST_F(PackageJobTest, TheSixteenBitRuntimeGetsItsModuleName) {
  write_file("RUNQ5W16.EXE", make_ne());
  ASSERT_EQ(package("X.EXE", PKG_RUNTIME_16), 1) << last_box();
  const Bytes out = file_bytes("X.EXE");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[kNeNameAt]), 8), "X.E1a2b6");
  EXPECT_EQ(out[kNeIcon2], 'D');
  EXPECT_EQ(out[kNeIcon4], 'C');
  EXPECT_EQ(packaged_icons("X.EXE"), 3);
}

TEST_F(PackageJobTest, RuntimesThatAreNotOneWriteNothing) {
  struct Case {
    const char* what;
    Bytes runtime;
    uint16_t kind;
    std::string text;
  };
  PeLayout no_dot;
  no_dot.export_name = "RUNQ5W32";
  PeLayout unequal;
  unequal.icon5_length = 24;
  PeLayout missing;
  missing.icon5 = false;
  Bytes wide = make_pe();
  put16(wide, 0x84 + 20, 0x20b);
  Bytes no_name = make_ne();
  std::memcpy(&no_name[kNeNameAt], "RUNQ5W17", 8);
  const std::vector<Case> cases = {
      {"export name without a dot", make_pe(no_dot), PKG_RUNTIME_32, oserr_error_text(1117)},
      {"64-bit program", wide, PKG_RUNTIME_32, oserr_error_text(1117)},
      {"icons of other lengths", make_pe(unequal), PKG_RUNTIME_32, oserr_error_text(5000)},
      {"icon 5 missing", make_pe(missing), PKG_RUNTIME_32, oserr_error_text(5000)},
      {"16-bit without its name", no_name, PKG_RUNTIME_16, oserr_error_text(193)},
      {"a 32-bit file as the 16-bit runtime", make_pe(), PKG_RUNTIME_16, oserr_error_text(193)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(c.kind == PKG_RUNTIME_16 ? "RUNQ5W16.EXE" : "RUNQ5W32.EXE", c.runtime);
    win::test::clear_message_boxes();
    EXPECT_EQ(package("OUT.EXE", c.kind), 0);
    EXPECT_FALSE(fs::exists(host("OUT.EXE")));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_NE(last_box().find(c.text), std::string::npos) << last_box();
  }
  expect_source_untouched();
}

// Wherever the power goes during a job, the destination is the old file or
// the new package, whole, and the author's file is as it was.
TEST_F(PackageJobTest, APowerCutLeavesTheOldDestinationOrTheNewOne) {
  using win::test::PowerCutPolicy;
  const Bytes runtime = make_pe();
  const Bytes old(200, 0x44);
  for (PowerCutPolicy policy :
       {PowerCutPolicy::kKeepAll, PowerCutPolicy::kDropAll, PowerCutPolicy::kReorder}) {
    bool finished = false;
    int n = 1;
    for (; n < 400 && !finished; ++n) {
      SCOPED_TRACE(testing::Message() << "policy " << static_cast<int>(policy) << ", cut at change " << n);
      write_file("RUNQ5W32.EXE", runtime);
      write_file("KIOSK.EXE", old);
      win::test::power_cut_at_change(n, policy, static_cast<uint32_t>(n));
      const int r = package("KIOSK.EXE", PKG_RUNTIME_32);
      finished = !win::test::power_is_cut();
      win::test::cut_power_now();
      win::test::clear_write_faults();
      win::test::clear_message_boxes();
      if (finished) {
        EXPECT_EQ(r, 1);
      }
      const Bytes now = file_bytes("KIOSK.EXE");
      if (now != old) {
        ASSERT_GT(now.size(), runtime.size());
        // (The stamp moves on with the clock from one job to the next.)
        const std::string name(reinterpret_cast<const char*>(&now[kNameAt]), 12);
        EXPECT_EQ(name.substr(0, 4) + name.substr(8), "KIOS.EXE") << name;
        EXPECT_EQ(packaged_icons("KIOSK.EXE"), 3) << "a new destination is whole";
      } else {
        EXPECT_FALSE(finished);
      }
      expect_source_untouched();
      for (const std::string& t : leftovers()) fs::remove(host(t));
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(n, 3);
  }
}

// A destination naming a file the program has open (the author's piece
// itself, in any letter case) would put the package in its place.
TEST_F(PackageJobTest, TheAuthorsOwnFileIsNeverTheDestination) {
  write_file("RUNQ5W32.EXE", make_pe());
  for (const char* name : {"quiz.q5p", "QUIZ.Q5P"}) {
    for (uint16_t runtime : {PKG_NO_RUNTIME, PKG_RUNTIME_32}) {
      SCOPED_TRACE(std::string(name) + " runtime " + std::to_string(runtime));
      win::test::clear_message_boxes();
      EXPECT_EQ(package(name, runtime), 0);
      EXPECT_NE(last_box().find("cannot be packaged because the following error occurred: " +
                                std::string(oserr_error_text(32))),
                std::string::npos)
          << last_box();
      EXPECT_TRUE(leftovers().empty());
      expect_source_untouched();
    }
  }
}

// Nor is the runtime the job copies: packaging into it would leave a
// stamped program with a piece behind it as the next job's runtime.
TEST_F(PackageJobTest, TheRuntimeIsNeverTheDestination) {
  const Bytes runtime = make_pe();
  write_file("RUNQ5W32.EXE", runtime);
  EXPECT_EQ(package("RUNQ5W32.EXE", PKG_RUNTIME_32), 0);
  EXPECT_EQ(file_bytes("RUNQ5W32.EXE"), runtime);
  EXPECT_NE(last_box().find(oserr_error_text(32)), std::string::npos) << last_box();
  EXPECT_TRUE(leftovers().empty());
  expect_source_untouched();
}

// A disk without room for the piece and the runtime says how much more is
// needed before anything is written; the old destination stays.
TEST_F(PackageJobTest, ADiskWithoutRoomSaysHowMuchMoreIsNeeded) {
  write_file("RUNQ5W32.EXE", make_pe());
  write_file("kiosk.exe", Bytes(64, 0x33));
  const int64_t needed = static_cast<int64_t>(make_pe().size() + file_bytes("quiz.q5p").size()) + 74;
  pkg_set_free_space_for_test(needed - 1000);
  EXPECT_EQ(package("kiosk.exe", PKG_RUNTIME_32), 0);
  EXPECT_NE(last_box().find("There isn't enough space to save \"" + win_path("kiosk.exe")), std::string::npos)
      << last_box();
  EXPECT_NE(last_box().find("An additional 1000 bytes are needed."), std::string::npos) << last_box();
  EXPECT_EQ(file_bytes("kiosk.exe"), Bytes(64, 0x33));
  EXPECT_TRUE(leftovers().empty());
  expect_source_untouched();
  win::test::clear_message_boxes();
  pkg_set_free_space_for_test(needed);
  EXPECT_EQ(package("kiosk.exe", PKG_RUNTIME_32), 1) << last_box();
}

TEST_F(PackageJobTest, AMissingRuntimeIsReported) {
  EXPECT_EQ(package("OUT.EXE", PKG_RUNTIME_32), 0);
  EXPECT_FALSE(fs::exists(host("OUT.EXE")));
  EXPECT_NE(last_box().find("cannot be packaged because the following error occurred: no such file"),
            std::string::npos)
      << last_box();
}

}  // namespace
