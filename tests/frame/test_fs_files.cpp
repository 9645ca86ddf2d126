// The file layer on real files in a temporary tree mapped to drive Q:.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/inetfsp.h"
#include "frame/mem32_w.h"
#include "test_fs_fixture.h"
#include "win/kernel_fsextra.h"
#include "win/user.h"

namespace fs = std::filesystem;

namespace {

using Files = FsTree;

std::string read_all(FsFile f, int32_t at, uint32_t n) {
  std::string s(n, '\0');
  int32_t got = fs_read_file(f, s.data(), n, FS_FROM_START, at);
  s.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return s;
}

TEST_F(Files, MixedCaseNamesOnDiskOpenByAnyCase) {
  put("Sub/MixedCase.Dat", "hello world");
  FilePath* p = path("Q:\\SUB\\mixedcase.DAT");
  EXPECT_EQ(fs_file_exists(p), 1);
  EXPECT_EQ(fs_get_file_size(p), 11);
  FsFile f = fs_open_file(p, FS_MODE_READ);
  ASSERT_NE(f.handle, 0u);
  EXPECT_EQ(f.tag, 0u);
  EXPECT_EQ(read_all(f, 6, 5), "world");
  EXPECT_EQ(fs_close_file(f), 0);

  FilePath* wild = path("Q:\\sub\\*.dat");
  EXPECT_EQ(fs_file_exists(wild), 1);
  // Long names keep the given text unless asked for the letter case on disk.
  EXPECT_EQ(fs_long_names(p), 0);
  EXPECT_EQ(text(p), "Q:\\SUB\\mixedcase.DAT");
  EXPECT_EQ(fs_short_names(p), 0);
  EXPECT_EQ(text(p), "Q:\\SUB\\mixedcase.DAT");
  EXPECT_EQ(fs_long_names_exact(p), 0);
  EXPECT_EQ(text(p), "Q:\\Sub\\MixedCase.Dat");
  FilePath* dots = path("Q:\\sub\\..\\SUB\\mixedcase.dat");
  fs_long_names_exact(dots);
  EXPECT_EQ(text(dots), "Q:\\Sub\\..\\Sub\\MixedCase.Dat");
  FilePath* missing = path("Q:\\sub\\nothere.txt");
  fs_long_names_exact(missing);
  EXPECT_EQ(text(missing), "Q:\\sub\\nothere.txt");
  for (FilePath* x : {p, wild, dots, missing}) fsp_free(x);
}

TEST_F(Files, CodePageNamesAreUtf8OnDisk) {
  FilePath* p = path("Q:\\Caf\xE9.txt");
  ASSERT_EQ(fs_create_file(p), 0);
  EXPECT_TRUE(on_disk("Caf\xC3\xA9.txt"));
  FsFile f = fs_open_file(p, FS_MODE_READ_WRITE);
  ASSERT_NE(f.handle, 0u);
  EXPECT_EQ(fs_write_file(f, "x", 1, FS_FROM_START, 0), 1);
  fs_close_file(f);
  EXPECT_EQ(get("Caf\xC3\xA9.txt"), "x");
  FilePath* folder = path("Q:\\");
  ASSERT_EQ(fs_find_first_pattern(folder, "caf*"), 0);
  FilePath* hit = fsp_new();
  int flag = -1;
  ASSERT_EQ(fs_find_next(hit, &flag), 1);
  EXPECT_EQ(text(hit), "Q:\\Caf\xE9.txt");
  EXPECT_EQ(flag, 0);
  while (fs_find_next(hit, &flag)) {
  }
  for (FilePath* x : {p, folder, hit}) fsp_free(x);
}

TEST_F(Files, EachOpenIsAnEntryAndOnlyEntriesAreClosed) {
  put("two.txt", "abcdef");
  FilePath* p = path("Q:\\two.txt");
  FsFile a = fs_open_file(p, FS_MODE_READ);
  FsFile b = fs_open_file(p, FS_MODE_READ);
  ASSERT_NE(a.handle, 0u);
  ASSERT_NE(b.handle, 0u);
  EXPECT_NE(a.handle, b.handle);
  EXPECT_EQ(fs_close_file(a), 0);
  EXPECT_EQ(read_all(b, 2, 2), "cd");
  EXPECT_EQ(fs_close_file(a), 160);
  EXPECT_EQ(fs_close_file(b), 0);

  // A handle the table does not know stays open.
  win::HANDLE h = win::CreateFileA("Q:\\two.txt", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                   win::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(fs_close_file({h.v, 0}), 160);
  char c = 0;
  win::DWORD got = 0;
  EXPECT_TRUE(win::ReadFile(h, &c, 1, &got, nullptr));
  EXPECT_EQ(c, 'a');
  win::CloseHandle(h);
  fsp_free(p);
}

TEST_F(Files, ReadWriteSeekAndLength) {
  FilePath* p = path("Q:\\rw.bin");
  ASSERT_EQ(fs_create_file(p), 0);
  FsFile f = fs_open_file(p, FS_MODE_READ_WRITE);
  ASSERT_NE(f.handle, 0u);
  EXPECT_EQ(fs_write_file(f, "0123456789", 10, FS_FROM_START, 0), 10);
  EXPECT_EQ(fs_get_length(f), 10);
  EXPECT_EQ(fs_seek_file(f, 3, FS_FROM_START), 3);
  char buf[8] = {};
  EXPECT_EQ(fs_read_file(f, buf, 4, FS_FROM_CURRENT, 0), 4);
  EXPECT_STREQ(buf, "3456");
  EXPECT_EQ(fs_set_length(f, 4), 4);
  EXPECT_EQ(fs_get_length(f), 4);
  EXPECT_EQ(fs_write_file(f, "AB", 2, FS_FROM_END, 0), 2);
  EXPECT_EQ(fs_flush_file(f), 0);
  EXPECT_EQ(fs_seek_file(f, -1, FS_FROM_START), -1);
  EXPECT_EQ(fs_close_file(f), 0);
  EXPECT_EQ(get("rw.bin"), "0123AB");

  // Opened for reading only, or forced to reading, it takes no writes.
  FsFile r = fs_open_file(p, FS_MODE_READ_WRITE | FS_MODE_FORCE_READ);
  ASSERT_NE(r.handle, 0u);
  EXPECT_EQ(fs_write_file(r, "zz", 2, FS_FROM_START, 0), -1);
  EXPECT_EQ(fs_close_file(r), 0);
  EXPECT_EQ(get("rw.bin"), "0123AB");
  EXPECT_EQ(fs_volume_available(p), 1);
  EXPECT_EQ(fs_drive_type(p), win::DRIVE_FIXED);
  EXPECT_EQ(fs_prepare_removable(p, 1, 1), 0);
  EXPECT_EQ(get("rw.bin"), "0123AB");
  fsp_free(p);
}

TEST_F(Files, BadPathsAreRefusedWithoutTouchingTheDisk) {
  put("Folder/inner.txt", "keep");
  struct Case {
    std::string text;
    int create;
    win::DWORD open_error;
  };
  const Case cases[] = {
      {"Q:\\a<b.txt", 1118, 1118},      {"Q:\\bad|name", 1118, 1118},
      {"Q:\\quote\".txt", 1118, 1118},  {std::string("Q:\\ctl\x01.txt"), 1118, 1118},
      {"P:\\unmapped.txt", 1118, 1118}, {"Q:\\Folder", 5, 5},
      {"Q:\\bad<dir\\x.txt", 123, 123},
  };
  win::test::map_drive('P', nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FilePath* p = path(c.text);
    EXPECT_EQ(fs_create_file(p), c.create);
    FsFile f = fs_open_file(p, FS_MODE_READ_WRITE);
    EXPECT_EQ(f.handle, 0u);
    EXPECT_EQ(win::GetLastError(), c.open_error);
    fsp_free(p);
  }
  // The folder that stood where a file was expected is untouched.
  EXPECT_EQ(get("Folder/inner.txt"), "keep");
  FilePath* folder = path("Q:\\Folder");
  EXPECT_EQ(fs_delete_file(folder), win::ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(get("Folder/inner.txt"), "keep");
  fsp_free(folder);
  // Only the files named were made: nothing else appeared in the tree.
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Folder", "Folder/inner.txt"}));

  // A text beyond the limit makes no path text at all.
  FilePath* p = nullptr;
  EXPECT_EQ(fsp_new_from_text(("Q:\\" + std::string(300, 'x')).c_str(), &p), 8004);
  EXPECT_NE(fs_create_file(p), 0);
  fsp_free(p);
  // ".." cannot climb above a drive's root.
  FilePath* up = path("Q:\\..\\..\\escape.txt");
  EXPECT_EQ(fs_create_file(up), 0);
  EXPECT_TRUE(on_disk("escape.txt"));
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
  fsp_free(up);
}

TEST_F(Files, FoldersAreMadeOneLevelPerCall) {
  fs::create_directories(dir / "A");
  FilePath* p = path("Q:\\A\\B\\C\\X.TXT");
  EXPECT_EQ(fs_make_folder(p), 0);
  EXPECT_TRUE(on_disk("A/B"));
  EXPECT_FALSE(on_disk("A/B/C"));
  EXPECT_EQ(fs_make_folder(p), 0);
  EXPECT_TRUE(on_disk("A/B/C"));
  EXPECT_EQ(fs_make_folder(p), 0);
  EXPECT_FALSE(on_disk("A/B/C/X.TXT"));
  // Creating a file makes the one missing level before it.
  FilePath* one = path("Q:\\N\\X.TXT");
  EXPECT_EQ(fs_create_file(one), 0);
  EXPECT_TRUE(on_disk("N/X.TXT"));
  // Two missing levels: the file cannot be made, and the level made for it
  // is taken away again, however often it is tried.
  FilePath* two = path("Q:\\M1\\M2\\X.TXT");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(fs_create_file(two), win::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(fs_create_new_file(two), win::ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(on_disk("M1"));
  }
  EXPECT_EQ(fs_make_folder(two), 0);
  EXPECT_EQ(fs_create_new_file(two), 0);
  EXPECT_TRUE(on_disk("M1/M2/X.TXT"));
  // A new file is never made over one that is there.
  put("N/X.TXT", "kept");
  EXPECT_EQ(fs_create_new_file(one), win::ERROR_FILE_EXISTS);
  EXPECT_EQ(get("N/X.TXT"), "kept");
  for (FilePath* x : {p, one, two}) fsp_free(x);
}

TEST_F(Files, DeleteAndMove) {
  put("old.txt", "data");
  put("other.txt", "other");
  FilePath* from = path("Q:\\OLD.TXT");
  FilePath* to = path("Q:\\new.txt");
  FilePath* other = path("Q:\\other.txt");
  EXPECT_EQ(fs_move_file(from, to), 0);
  EXPECT_EQ(get("new.txt"), "data");
  EXPECT_EQ(fs_move_file(to, other), win::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(get("other.txt"), "other");
  EXPECT_EQ(fs_delete_file(to), 0);
  EXPECT_FALSE(on_disk("new.txt"));
  EXPECT_EQ(fs_delete_file(to), win::ERROR_FILE_NOT_FOUND);
  fs::create_directories(dir / "Empty");
  FilePath* empty = path("Q:\\empty");
  EXPECT_EQ(fs_delete_file(empty), 0);
  EXPECT_FALSE(on_disk("Empty"));
  for (FilePath* x : {from, to, other, empty}) fsp_free(x);
}

TEST_F(Files, MemoryFilesAtTheirEdges) {
  MemoryFile* m = fsp_new_memory_file(nullptr, 0, 16);
  FsFile none = fs_open_file(m, FS_MODE_READ_WRITE);
  EXPECT_EQ(none.handle, 0u);
  EXPECT_EQ(win::GetLastError(), 2u);
  ASSERT_EQ(fs_create_file(m), 0);
  FsFile f = fs_open_file(m, FS_MODE_READ_WRITE);
  ASSERT_NE(f.handle, 0u);
  EXPECT_EQ(f.tag, FS_TAG_MEMORY);
  FsFile g = fs_open_file(m, FS_MODE_READ);
  EXPECT_EQ(g.handle, f.handle + 1);  // serial numbers
  fs_take_memory_data(g, nullptr, nullptr);

  EXPECT_EQ(fs_write_file(f, "0123456789", 10, FS_FROM_START, 0), 10);
  EXPECT_EQ(fs_get_length(f), 10);
  EXPECT_EQ(fs_seek_file(f, 11, FS_FROM_START), -1);
  EXPECT_EQ(win::GetLastError(), 160u);
  EXPECT_EQ(fs_seek_file(f, -1, FS_FROM_START), -1);
  EXPECT_EQ(fs_seek_file(f, 10, FS_FROM_START), 10);
  char buf[32] = {};
  EXPECT_EQ(fs_read_file(f, buf, 4, FS_FROM_CURRENT, 0), 0);
  EXPECT_EQ(fs_read_file(f, buf, 40, FS_FROM_END, -3), 3);
  EXPECT_STREQ(buf, "789");
  EXPECT_EQ(fs_seek_file(f, 2, FS_FROM_START), 2);
  EXPECT_EQ(fs_get_length(f), 10);  // and the position is at the end
  EXPECT_EQ(fs_read_file(f, buf, 4, FS_FROM_CURRENT, 0), 0);
  // Past the capacity the block grows with the data.
  EXPECT_EQ(fs_write_file(f, "ABCDEFGHIJ", 10, FS_FROM_END, 0), 10);
  EXPECT_EQ(fs_get_length(f), 20);
  // Shrinking and growing again shows zeros, not the old bytes.
  EXPECT_EQ(fs_set_length(f, 4), 4);
  EXPECT_EQ(fs_set_length(f, 8), 8);
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(fs_read_file(f, buf, 8, FS_FROM_START, 0), 8);
  EXPECT_EQ(std::string(buf, 8), std::string("0123\0\0\0\0", 8));
  // Closing leaves the entry; taking the data removes it.
  EXPECT_EQ(fs_close_file(f), 0);
  win::HGLOBAL data = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(fs_take_memory_data(f, &data, &length), 0);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::memcmp(mem_lock(data), "0123", 4), 0);
  mem_unlock(data);
  EXPECT_EQ(fs_take_memory_data(f, nullptr, nullptr), 2);
  EXPECT_EQ(fs_get_length(f), -1);
  ASSERT_EQ(fsp_set_memory_data(m, data, length, 16), 0);
  mem_free(data);
  EXPECT_EQ(fs_get_file_size(m), 8);
  EXPECT_EQ(fs_delete_file(m), 0);
  EXPECT_EQ(fsp_is_valid(m), 0);
  fsp_free(m);
}

TEST_F(Files, MemoryFileThatCannotGrowKeepsItsData) {
  MemoryFile* m = fsp_new_memory_file(nullptr, 0, 0);
  ASSERT_EQ(fs_create_file(m), 0);
  FsFile f = fs_open_file(m, FS_MODE_READ_WRITE);
  ASSERT_EQ(fs_write_file(f, "abcd", 4, FS_FROM_START, 0), 4);
  std::string big(100000, 'z');
  win::test::fail_next_allocations(1);
  EXPECT_EQ(fs_write_file(f, big.data(), static_cast<uint32_t>(big.size()), FS_FROM_END, 0), -1);
  EXPECT_EQ(win::GetLastError(), 112u);
  win::test::fail_next_allocations(1);
  EXPECT_EQ(fs_set_length(f, 100000), -1);
  EXPECT_EQ(win::GetLastError(), 112u);
  win::test::fail_next_allocations(0);
  EXPECT_EQ(fs_get_length(f), 4);
  char buf[4];
  EXPECT_EQ(fs_read_file(f, buf, 4, FS_FROM_START, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  fs_take_memory_data(f, nullptr, nullptr);
  fsp_free(m);
}

struct Recorder {
  FsProgress base{&Recorder::report};
  std::vector<int32_t> values;
  int32_t cancel_at = 2000;
  static int report(FsProgress* self, int32_t per_mille) {
    Recorder* r = reinterpret_cast<Recorder*>(self);
    r->values.push_back(per_mille);
    return per_mille >= r->cancel_at ? 1 : 0;
  }
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>((k * 131 + k / 7) & 0xFF);
  return s;
}

TEST_F(Files, CopyCancelledHalfWayRemovesTheTargetAndKeepsTheSource) {
  std::string source = pattern(300000);  // three buffers' worth
  put("src.bin", source);
  FilePath* from = path("Q:\\src.bin");
  FilePath* to = path("Q:\\copy\\dst.bin");
  Recorder half;
  half.cancel_at = 500;
  EXPECT_EQ(fs_copy_named_file(from, to, &half.base), 1223);
  EXPECT_FALSE(on_disk("copy/dst.bin"));
  EXPECT_EQ(get("src.bin"), source);
  ASSERT_FALSE(half.values.empty());
  EXPECT_GE(half.values.back(), 500);
  EXPECT_LT(half.values.back(), 1000);

  Recorder all;
  EXPECT_EQ(fs_copy_named_file(from, to, &all.base), 0);
  EXPECT_EQ(get("copy/dst.bin"), source);
  EXPECT_TRUE(std::is_sorted(all.values.begin(), all.values.end()));
  EXPECT_EQ(all.values.back(), 1000);
  // A copy onto the same file, named in another letter case, is refused.
  FilePath* same = path("Q:\\SRC.BIN");
  EXPECT_EQ(fs_copy_named_file(from, same, nullptr), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(get("src.bin"), source);
  for (FilePath* x : {from, to, same}) fsp_free(x);
}

TEST_F(Files, CancelAtOnceStopsAfterTheFirstReadAndTakesBackTheAppend) {
  put("src.bin", pattern(200000));
  put("dst.bin", "KEEP");
  FilePath* from = path("Q:\\src.bin");
  FilePath* to = path("Q:\\dst.bin");
  FsFile s = fs_open_file(from, FS_MODE_READ);
  FsFile t = fs_open_file(to, FS_MODE_READ_WRITE);
  Recorder now;
  now.cancel_at = 0;
  EXPECT_EQ(fs_copy_open_file(&s, &t, 1, &now.base), 1223);
  EXPECT_EQ(now.values.size(), 1u);
  EXPECT_EQ(fs_get_length(t), 4);
  fs_close_file(s);
  fs_close_file(t);
  EXPECT_EQ(get("dst.bin"), "KEEP");
  fsp_free(from);
  fsp_free(to);
}

TEST_F(Files, WriteFailureEndsTheCopyWithoutAPartialTarget) {
  std::string source = pattern(300000);
  put("src.bin", source);
  FilePath* from = path("Q:\\src.bin");
  FilePath* to = path("Q:\\dst.bin");
  win::test::fail_nth_write(2);
  EXPECT_EQ(fs_copy_named_file(from, to, nullptr), win::ERROR_WRITE_FAULT);
  win::test::clear_write_faults();
  EXPECT_FALSE(on_disk("dst.bin"));
  EXPECT_EQ(get("src.bin"), source);

  // An append that fails leaves the target as it was.
  put("log.bin", "HEAD");
  FilePath* log = path("Q:\\log.bin");
  FsFile s = fs_open_file(from, FS_MODE_READ);
  FsFile t = fs_open_file(log, FS_MODE_READ_WRITE);
  win::test::fail_nth_write(2);
  EXPECT_EQ(fs_copy_open_file(&s, &t, 1, nullptr), win::ERROR_WRITE_FAULT);
  win::test::clear_write_faults();
  fs_close_file(s);
  fs_close_file(t);
  EXPECT_EQ(get("log.bin"), "HEAD");
  for (FilePath* x : {from, to, log}) fsp_free(x);
}

// The "Change Disk" prompt as the tests drive it.
struct Prompt {
  static inline std::vector<std::string> lines;
  static inline std::function<int()> answer;
  static int ask(const char* line) {
    lines.push_back(line);
    return answer ? answer() : win::IDCANCEL;
  }
};

struct Removable : FsTree {
  void SetUp() override {
    FsTree::SetUp();
    fs::create_directories(dir / "floppy");
    win::test::map_drive('A', (dir / "floppy").string().c_str());
    win::test::set_drive_type('A', win::DRIVE_REMOVABLE);
    Prompt::lines.clear();
    Prompt::answer = nullptr;
    fs_set_change_disk_prompt(Prompt::ask);
  }
  void TearDown() override {
    fs_set_change_disk_prompt(nullptr);
    win::test::set_drive_type('A', win::DRIVE_UNKNOWN);
    FsTree::TearDown();
  }
  // Replaces the file's bytes and gives back the old ones with their time.
  void swap_disk(const char* name, const std::string& bytes) {
    fs::path p = dir / "floppy" / name;
    saved_time = fs::last_write_time(p);
    saved = get(std::string("floppy/") + name);
    put(std::string("floppy/") + name, bytes);
  }
  void restore_disk(const char* name) {
    put(std::string("floppy/") + name, saved);
    fs::last_write_time(dir / "floppy" / name, saved_time);
  }
  std::string saved;
  fs::file_time_type saved_time;
};

TEST_F(Removable, ParkedFilesAreClosedBetweenUsesAndAskedForWhenSwapped) {
  put("floppy/DATA.BIN", "0123456789");
  put("floppy/MORE.BIN", "more");
  FilePath* p = path("A:\\DATA.BIN");
  FilePath* q = path("A:\\MORE.BIN");
  FsFile f = fs_open_file(p, FS_MODE_READ);
  FsFile g = fs_open_file(q, FS_MODE_READ);
  ASSERT_NE(f.handle, 0u);
  f = fs_park_file(f);
  g = fs_park_file(g);
  EXPECT_EQ(f.tag, FS_TAG_PARKED);
  EXPECT_NE(f.handle, g.handle);
  EXPECT_EQ(fs_get_length(f), 10);
  char buf[8];
  EXPECT_EQ(fs_read_file(f, buf, 4, FS_FROM_START, 0), -1);  // closed while parked
  EXPECT_EQ(fs_file_unchanged(f), 1);
  f = fs_reclaim_file(f);
  EXPECT_EQ(f.tag, 0u);
  EXPECT_EQ(read_all(f, 0, 4), "0123");
  EXPECT_TRUE(Prompt::lines.empty());

  // Another disk with a file of the same name: asked for until it is back.
  f = fs_park_file(f);
  swap_disk("DATA.BIN", "XY");
  EXPECT_EQ(fs_file_unchanged(f), 0);
  Prompt::answer = [this] {
    restore_disk("DATA.BIN");
    return win::IDOK;
  };
  f = fs_reclaim_file(f);
  EXPECT_EQ(f.tag, 0u);
  ASSERT_EQ(Prompt::lines.size(), 1u);
  EXPECT_EQ(Prompt::lines[0], "Cannot find DATA.BIN, Please insert in drive A:");
  EXPECT_EQ(read_all(f, 6, 4), "6789");

  // Cancel gives up: the pair stays parked and the operation fails.
  f = fs_park_file(f);
  swap_disk("DATA.BIN", "XY");
  Prompt::answer = [] { return win::IDCANCEL; };
  FsFile back = fs_reclaim_file(f);
  EXPECT_EQ(back.handle, f.handle);
  EXPECT_EQ(back.tag, FS_TAG_PARKED);
  EXPECT_EQ(win::GetLastError(), win::ERROR_CANCELLED);
  // Without a test prompt no dialog can be shown, which cancels too.
  fs_set_change_disk_prompt(nullptr);
  EXPECT_EQ(fs_reclaim_file(f).tag, FS_TAG_PARKED);
  EXPECT_EQ(win::GetLastError(), win::ERROR_CANCELLED);
  EXPECT_EQ(fs_close_file(f), 0);
  EXPECT_EQ(fs_close_file(g), 0);
  // Files on fixed drives are never parked.
  put("fixed.txt", "x");
  FilePath* fixed = path("Q:\\fixed.txt");
  FsFile h = fs_open_file(fixed, FS_MODE_READ);
  FsFile same = fs_park_file(h);
  EXPECT_EQ(same.handle, h.handle);
  EXPECT_EQ(same.tag, 0u);
  fs_close_file(h);
  for (FilePath* x : {p, q, fixed}) fsp_free(x);
}

TEST_F(Removable, CopyFromAParkedFileAndACancelledDisk) {
  std::string bytes = pattern(5000);
  put("floppy/BIG.BIN", bytes);
  FilePath* from = path("A:\\BIG.BIN");
  FilePath* to = path("Q:\\copy.bin");
  EXPECT_EQ(fs_copy_named_file(from, to, nullptr), 0);
  EXPECT_EQ(get("copy.bin"), bytes);
  // The disk is swapped while the source is parked and the user gives up.
  FsFile s = fs_open_file(from, FS_MODE_READ);
  s = fs_park_file(s);
  swap_disk("BIG.BIN", "other");
  ASSERT_EQ(fs_create_file(to), 0);
  FsFile t = fs_open_file(to, FS_MODE_READ_WRITE);
  EXPECT_EQ(fs_copy_open_file(&s, &t, 0, nullptr), win::ERROR_CANCELLED);
  EXPECT_EQ(Prompt::lines.size(), 1u);
  fs_close_file(s);
  fs_close_file(t);
  fsp_free(from);
  fsp_free(to);
}

TEST_F(Files, FolderSearchListsEveryEntryAndNests) {
  put("List/b.txt", "b");
  put("List/A.TXT", "a");
  fs::create_directories(dir / "List" / "sub");
  put("Other/one.dat", "1");
  put("Other/two.dat", "2");
  FilePath* list = path("Q:\\List\\");
  FilePath* hit = fsp_new();
  auto collect = [&](std::map<std::string, int>* out, int limit) {
    int flag = 0, n = 0;
    while (n < limit && fs_find_next(hit, &flag)) {
      char name[FSP_BUFFER];
      fsp_get_name(hit, name, sizeof name);
      (*out)[name] = flag;
      ++n;
    }
    return n;
  };
  ASSERT_EQ(fs_find_first(list), 0);
  std::map<std::string, int> all;
  collect(&all, 100);
  EXPECT_EQ(all,
            (std::map<std::string, int>{{".", 16}, {"..", 16}, {"A.TXT", 0}, {"b.txt", 0}, {"sub", 16}}));
  EXPECT_EQ(fs_find_next(hit, nullptr), 0);

  ASSERT_EQ(fs_find_first_pattern(list, "*.TXT"), 0);
  std::map<std::string, int> outer;
  collect(&outer, 1);
  FsSearchState saved;
  fs_save_search(&saved);
  FilePath* other = path("Q:\\Other\\*.dat");
  ASSERT_EQ(fs_find_first(other), 0);
  std::map<std::string, int> inner;
  collect(&inner, 100);
  EXPECT_EQ(inner.size(), 2u);
  fs_restore_search(&saved);
  collect(&outer, 100);
  EXPECT_EQ(outer, (std::map<std::string, int>{{"A.TXT", 0}, {"b.txt", 0}}));
  FilePath* nothing = path("Q:\\List\\*.none");
  EXPECT_EQ(fs_find_first(nothing), 2);
  EXPECT_EQ(fs_find_next(hit, nullptr), 0);
  for (FilePath* x : {list, hit, other, nothing}) fsp_free(x);
}

TEST_F(Files, WriteProtectionAndProbes) {
  put("ro.txt", "r");
  put("rw.txt", "w");
  fs::permissions(dir / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
  FilePath* ro = path("Q:\\ro.txt");
  FilePath* rw = path("Q:\\rw.txt");
  EXPECT_EQ(fs_is_write_protected(ro), 1);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(fs_is_write_protected(rw), 0);
  EXPECT_EQ(fs_folder_refuses_files(rw), 0);
  size_t entries = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
  EXPECT_EQ(entries, 2u);  // the probe is gone again
  FilePath* missing = path("Q:\\missing.txt");
  EXPECT_EQ(fs_is_write_protected(missing), 1);
  for (FilePath* x : {ro, rw, missing}) fsp_free(x);
}

TEST_F(Files, CurrentAndProgramFolders) {
  fs::path before = fs::current_path();
  fs::create_directories(dir / "Here");
  FilePath* here = path("Q:\\here\\");
  EXPECT_EQ(fs_set_current_folder(here), 0);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), dir / "Here"));
  FilePath* p = path("name.txt");
  EXPECT_EQ(fs_get_current_folder(0, p), 0);
  char folder[FSP_BUFFER];
  ASSERT_EQ(fsp_get_folder(p, folder, sizeof folder), 0);
  EXPECT_EQ(std::string(folder).back(), '\\');
  char name[FSP_BUFFER];
  fsp_get_name(p, name, sizeof name);
  EXPECT_STREQ(name, "name.txt");
  // A relative name now lands in the current folder.
  EXPECT_EQ(fs_create_file(p), 0);
  EXPECT_TRUE(on_disk("Here/name.txt"));
  fs::current_path(before);

  FilePath* program = nullptr;
  ASSERT_EQ(fs_program_folder(&program), 0);
  EXPECT_EQ(fsp_get_name(program, name, sizeof name), 2);
  EXPECT_EQ(fsp_get_folder(program, folder, sizeof folder), 0);
  FilePath* file = nullptr;
  ASSERT_EQ(fs_program_path(&file), 0);
  EXPECT_EQ(fsp_get_name(file, name, sizeof name), 0);
  EXPECT_EQ(fs_file_exists(file), 1);
  for (FilePath* x : {here, p, program, file}) fsp_free(x);
}

// A shortcut file in the shell link format naming a local target.
std::string shell_link(const std::string& target) {
  static const unsigned char kClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  auto le32 = [](std::string* b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b->push_back(static_cast<char>(v >> (8 * k)));
  };
  std::string b(0x4C, '\0');
  b[0] = 0x4C;
  std::memcpy(&b[4], kClass, 16);
  b[0x14] = 0x02;  // a link information block follows
  uint32_t text = 0x1C, suffix = text + static_cast<uint32_t>(target.size()) + 1;
  le32(&b, suffix + 1);
  le32(&b, 0x1C);
  le32(&b, 1);  // a local base path
  le32(&b, 0);
  le32(&b, text);
  le32(&b, 0);
  le32(&b, suffix);
  b += target;
  b.push_back('\0');
  b.push_back('\0');
  return b;
}

TEST_F(Files, ShortcutsAreReplacedByTheirTargets) {
  put("Target/T.TXT", "t");
  put("short.lnk", shell_link("Q:\\Target\\T.TXT"));
  put("SHOUT.LNK", shell_link("Q:\\Target\\T.TXT"));
  put("bad.lnk", "not a shortcut");
  fs::create_symlink(dir / "Target" / "T.TXT", dir / "sym.lnk");
  FilePath* p = path("Q:\\short.lnk");
  EXPECT_EQ(p->ResolveShortcut(), 0);
  EXPECT_EQ(text(p), "Q:\\Target\\T.TXT");
  FilePath* upper = path("Q:\\SHOUT.LNK");
  EXPECT_EQ(upper->ResolveShortcut(), 0);
  EXPECT_EQ(text(upper), "Q:\\SHOUT.LNK");
  FilePath* bad = path("Q:\\bad.lnk");
  EXPECT_EQ(bad->ResolveShortcut(), 8006);
  EXPECT_EQ(text(bad), "Q:\\bad.lnk");
  FilePath* gone = path("Q:\\gone.lnk");
  EXPECT_EQ(gone->ResolveShortcut(), 8006);
  FilePath* sym = path("Q:\\sym.lnk");
  EXPECT_EQ(sym->ResolveShortcut(), 0);
  char name[FSP_BUFFER];
  fsp_get_name(sym, name, sizeof name);
  EXPECT_STREQ(name, "T.TXT");
  EXPECT_EQ(fs_file_exists(sym), 1);
  for (FilePath* x : {p, upper, bad, gone, sym}) fsp_free(x);
}

TEST_F(Files, TemporaryFilesAreMadeEmptyAndNamedUniquely) {
  FilePath* a = fsp_new_temp();
  FilePath* b = fsp_new_temp();
  ASSERT_TRUE(a->HasText());
  EXPECT_NE(text(a), text(b));
  EXPECT_EQ(fs_get_file_size(a), 0);
  char ext[8];
  a->GetExtension(ext, sizeof ext);
  EXPECT_STREQ(ext, "TMP");
  EXPECT_EQ(fs_delete_file(a), 0);
  EXPECT_EQ(fs_delete_file(b), 0);
  EXPECT_EQ(fs_file_exists(a), 0);
  fsp_free(a);
  fsp_free(b);
}

TEST_F(Files, InnermostFolderNames) {
  fs::create_directories(dir / "A" / "B");
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"Q:\\A\\B\\X.TXT", "B"}, {"Q:\\A\\B", "B"}, {"Q:\\A\\B\\", "B"}, {"Q:\\", ""}, {"Q:\\A\\gone", "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FilePath* p = path(c.text);
    char name[FSP_BUFFER] = "x";
    EXPECT_EQ(fsp_get_folder_name(p, name, sizeof name), 0);
    EXPECT_STREQ(name, c.name);
    fsp_free(p);
  }
}

TEST(ChangeDisk, LineIsCutToItsField) {
  char line[200];
  fs_change_disk_text(("B:\\FOLDER\\" + std::string(150, 'N') + ".DAT").c_str(), line, sizeof line);
  EXPECT_EQ(std::strlen(line), 93u);
  EXPECT_EQ(std::string(line).rfind("Cannot find NNN", 0), 0u);
}

}  // namespace
