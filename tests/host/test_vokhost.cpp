// The component host over real component files: the folder walk with its
// shortcuts and links, library entries of a failing, a built-in and a
// normal file, the host's own class table and interface objects, and the
// host started twice over one cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokstart.h"
#include "win/kernel_testing.h"
#include "win/user_peers.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// Builds the Windows form of an absolute host path by putting the drive in front and turning the
// slashes, so /tmp/x/root becomes C:\tmp\x\root. The result has no closing backslash; walk() adds
// the one the folder walk is called with.
std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The lines this process has added to the components' log since it was
// made, without the process id.
struct MorxLog {
  // Size of the log when this object was made, or 0 if there was no log yet. lines() seeks here,
  // so entries from earlier tests are left out.
  std::streamoff start = 0;
  MorxLog() { start = fs::exists(Q5_MORX_LOG) ? std::streamoff(fs::file_size(Q5_MORX_LOG)) : 0; }
  // Reads the file afresh on each call, so lines written since the last call are seen too. A log
  // that does not exist gives an empty list, since the stream then yields no line.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(Q5_MORX_LOG);
    in.seekg(start);
    // The space belongs to the prefix: without it process 12 would also claim the lines of process
    // 123.
    const std::string me = std::to_string(win::GetCurrentProcessId()) + " ";
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, me.size(), me) == 0) out.push_back(line.substr(me.size()));
    return out;
  }
  // Counts whole lines only; a line that merely contains the text does not match.
  int count(const std::string& line) const {
    auto l = lines();
    return int(std::count(l.begin(), l.end(), line));
  }
};

// Gives each test its own folder, named after the test. The component folder is root, one level
// down, so that tests can put files beside it that lie outside the component folder.
struct HostFolderTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5-vokhost-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    // A run that was cut short may have left its files here, and they would show up in the walk.
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // turn cleanup into a failure.
    fs::remove_all(dir, ec);
  }
  fs::path root() const { return dir / "root"; }
  // Creates the parent folders first, so tests can name deep paths directly. The temporary stream
  // closes the file at the end of the statement, before a walk or a load opens it.
  void text(const fs::path& p, const char* body = "text") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << body;
  }
  // Copies a prepared component file to any place and name; a file already there is replaced.
  void morx(const char* name, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(Q5_MORX_DIR) / (std::string(name) + ".p32"), to,
                  fs::copy_options::overwrite_existing);
  }
};

// Walk callback that appends each path to the vector behind `user`. It answers VOK_OK because any
// other answer would end the walk, and it expects type 0 for each entry reported.
VokResult collect(const char* path, uint32_t, uint32_t, uint32_t type, void* user) {
  EXPECT_EQ(type, 0u);
  static_cast<std::vector<std::string>*>(user)->push_back(path);
  return VOK_OK;
}

// `depth` is the number of folder levels below the first one that are still entered: with 5, the
// files of the first folder and of five levels under it are listed. A failed walk is recorded and
// what was seen so far is still returned.
std::vector<std::string> walk(const fs::path& folder, int depth = 5) {
  std::vector<std::string> seen;
  EXPECT_EQ(vok_walk_folder((win_path(folder) + "\\").c_str(), depth, collect, &seen), VOK_OK);
  return seen;
}

// The length is compared first because the subtraction is unsigned and would wrap for a path
// shorter than the tail.
bool has_tail(const std::vector<std::string>& paths, const std::string& tail) {
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
    return p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
  });
}

TEST_F(HostFolderTest, WalkFollowsAShortcutWithTheDepthCountedFromTheFirstFolder) {
  // z\d1\...\d7 holds f<n>.txt at every level; deep.lnk leads to z\d1\d2.
  fs::path p = root() / "z";
  for (int i = 1; i <= 7; ++i) {
    p /= "d" + std::to_string(i);
    text(p / ("f" + std::to_string(i) + ".txt"));
  }
  // The name matters: deep.lnk sorts before z, so d2 is first reached through the shortcut, with
  // more depth left than the way through z would give it.
  fs::copy_file(fs::path(Q5_HOST_TEST_DATA) / "deep.lnk", root() / "deep.lnk");
  text(root() / "a.txt");
  const auto seen = walk(root());
  // Through the shortcut d2 is walked at depth 4, so d6 (depth 0) is listed
  // and d7 is not; walking z later meets d2 again and skips it.
  for (int i = 2; i <= 6; ++i) EXPECT_TRUE(has_tail(seen, "\\f" + std::to_string(i) + ".txt")) << i;
  EXPECT_FALSE(has_tail(seen, "\\f7.txt"));
  EXPECT_TRUE(has_tail(seen, "\\d1\\f1.txt"));
  // f3.txt can be reached both through the shortcut and through z, so a count of one shows that a
  // folder already walked is not walked again.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& s) { return s.find("f3.txt") != s.npos; }),
            1);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(has_tail({seen.front()}, "\\a.txt")) << "the platform's sorted order";
  // Without the shortcut the same chain stops at d4's files (depth 0).
  fs::remove(root() / "deep.lnk");
  // Counting down from the first folder: root 5, z 4, d1 3, d2 2, d3 1, d4 0. Files at depth 0 are
  // still listed but its subfolders are not entered, hence f4 but not f5.
  const auto plain = walk(root());
  EXPECT_TRUE(has_tail(plain, "\\f4.txt"));
  EXPECT_FALSE(has_tail(plain, "\\f5.txt"));
}

TEST_F(HostFolderTest, WalkStaysInsideTheComponentFolder) {
  text(dir / "outside" / "stray.p32");
  text(root() / "sub" / "kept.p32");
  // Four ways to another place: a folder link leading out, a folder link leading back in, a file
  // link leading out, and a shortcut file. Only the link that stays inside may add anything to the
  // walk.
  fs::create_directory_symlink(dir / "outside", root() / "link_out");
  fs::create_directory_symlink(root() / "sub", root() / "link_in");
  fs::create_symlink(dir / "outside" / "stray.p32", root() / "file_out.p32");
  fs::copy_file(fs::path(Q5_HOST_TEST_DATA) / "outside.lnk", root() / "outside.lnk");
  const auto seen = walk(root());
  EXPECT_FALSE(has_tail(seen, "stray.p32"));
  EXPECT_FALSE(has_tail(seen, "file_out.p32"));
  EXPECT_FALSE(has_tail(seen, "outside.lnk"));
  // The link inside leads to sub, which is walked once.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& s) { return s.find("kept.p32") != s.npos; }),
            1);
}

TEST_F(HostFolderTest, WalkStopsAtTheFirstNonZeroAnswer) {
  text(root() / "a.txt");
  text(root() / "b.txt");
  int calls = 0;
  // The lambda captures nothing so that it can be passed as a plain function pointer; the counter
  // travels through `user` instead.
  auto stop = [](const char*, uint32_t, uint32_t, uint32_t, void* user) -> VokResult {
    ++*static_cast<int*>(user);
    return 7;
  };
  // The callback's own value comes back as the result of the walk, and b.txt is not offered after
  // the 7 for a.txt.
  EXPECT_EQ(vok_walk_folder((win_path(root()) + "\\").c_str(), 5, stop, &calls), 7);
  EXPECT_EQ(calls, 1);
}

// ---- Library entries ----

struct LibraryTest : HostFolderTest {
  // The host is created but not started, and no folder is added to it. The tests make library
  // entries on it directly and call their operations one at a time.
  VokHost* host = nullptr;
  void SetUp() override {
    HostFolderTest::SetUp();
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
  }
  void TearDown() override {
    vok_host_destroy(&host);
    // Destroying takes the address of the pointer and clears it, so the fixture cannot go on using
    // a host that is gone.
    EXPECT_EQ(host, nullptr);
    HostFolderTest::TearDown();
  }
  // Returns a borrowed pointer: the caller's reference is given up here, so tests must not release
  // the entry, and it is good only until TearDown destroys the host.
  VokLibrary* file_library(const fs::path& p) {
    VokLibrary* lib = nullptr;
    EXPECT_EQ(vok_library_new_file(host, win_path(p).c_str(), 0, &lib), VOK_OK);
    vok_unk_release(vok_iface(lib));  // the host's list keeps it
    return lib;
  }
  static VokInterface* i(VokLibrary* l) { return vok_iface(l); }
};

// Counts the rows before the closing one, which is marked by a null class id. There is no other
// bound, so the table must have a closing row; a count of 6 means 7 rows in memory.
size_t row_count(const VokClassInfoEntry* rows) {
  static const VokIID kNull{};
  size_t n = 0;
  while (!vok_same_iid(&rows[n].class_id, &kNull)) ++n;
  return n;
}

TEST_F(LibraryTest, AFileThatIsNoLibraryFailsEveryUseAndIsNeverMapped) {
  text(root() / "notes.p32", "not a library");
  VokLibrary* lib = file_library(root() / "notes.p32");
  const VokLibraryOps* ops = lib->ops;
  // Asking whether the library is loaded does not try to load it, so the answer is "not loaded".
  // The calls further down that need the module do try, and report "not loadable" instead.
  EXPECT_EQ(ops->check_loaded(i(lib)), VOK_E_NOTLOADED);
  EXPECT_EQ(ops->can_unload_now(i(lib)), VOK_OK) << "not loaded";
  EXPECT_EQ(ops->load(i(lib)), VOK_E_NOTLOADABLE);
  uint32_t size = 0;
  VokClassCreateFn create = nullptr;
  VokClassDestroyFn destroy = nullptr;
  EXPECT_EQ(ops->get_class_form(i(lib), &CLSID_VokAppServices, &size, &create, &destroy), VOK_E_NOTLOADABLE);
  // Starts as a non-null dummy, so the null found afterwards proves that the failing call cleared
  // it.
  const VokClassInfoEntry* rows = reinterpret_cast<const VokClassInfoEntry*>(1);
  EXPECT_EQ(ops->get_class_info(i(lib), nullptr, &rows), VOK_E_NOTLOADABLE);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(ops->store_class_info(i(lib), nullptr), VOK_E_NOMEMORY);
  EXPECT_FALSE(vok_library_mapped(lib));
}

TEST_F(LibraryTest, AFileMissingAnExportStaysMappedAndKeepsFailing) {
  morx("noexport", root() / "noexport.p32");
  VokLibrary* lib = file_library(root() / "noexport.p32");
  // The file can be mapped, but the load fails after that because of the export. Mapped and loaded
  // are therefore separate states of an entry.
  EXPECT_EQ(lib->ops->load(i(lib)), VOK_E_NOTSUPPORTED);
  EXPECT_TRUE(vok_library_mapped(lib));
  // A second attempt must not succeed merely because the module is already mapped.
  EXPECT_EQ(lib->ops->load(i(lib)), VOK_E_NOTSUPPORTED);
  const VokClassInfoEntry* rows = nullptr;
  EXPECT_EQ(lib->ops->get_class_info(i(lib), nullptr, &rows), VOK_E_NOTSUPPORTED);
}

TEST_F(LibraryTest, ANormalFileLoadsOnDemandAndKeepsItsClassTable) {
  morx("alpha", root() / "alpha.p32");
  VokLibrary* lib = file_library(root() / "alpha.p32");
  const VokLibraryOps* ops = lib->ops;
  EXPECT_FALSE(vok_library_mapped(lib));
  const VokClassInfoEntry* rows = nullptr;
  // No load call comes before this: asking for the class table loads the library by itself.
  ASSERT_EQ(ops->get_class_info(i(lib), nullptr, &rows), VOK_OK);
  EXPECT_EQ(row_count(rows), 6u);
  EXPECT_EQ(rows[0].class_version, 0x7000203u);
  EXPECT_EQ(ops->check_loaded(i(lib)), VOK_OK);
  // `spare` starts at 1 so that the 0 expected below must have been written by the call.
  uint32_t handle = 0, kind = 0, spare = 1;
  EXPECT_EQ(ops->get_module_info(i(lib), &handle, &kind, &spare), VOK_OK);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(kind, 128u);
  EXPECT_EQ(spare, 0u);
  EXPECT_EQ(ops->spare(i(lib), 0), VOK_OK);
  // Unloadable only while nothing holds it.
  EXPECT_EQ(ops->can_unload_now(i(lib)), VOK_OK);
  ops->lock(i(lib));
  EXPECT_EQ(ops->can_unload_now(i(lib)), VOK_E_BUSY);
  ops->unlock(i(lib));
  // The lock was given back on the line before, so the busy answer that follows comes from the
  // load flags alone.
  EXPECT_EQ(ops->set_load_flags(i(lib), 2), VOK_OK);
  EXPECT_EQ(ops->can_unload_now(i(lib)), VOK_E_BUSY);
  EXPECT_EQ(vok_library_load_flags(lib), 2u);
  // Unloading directly succeeds even though can_unload_now has just answered busy. It ends the
  // loaded state but leaves the module mapped.
  EXPECT_EQ(ops->unload(i(lib)), VOK_OK);
  EXPECT_EQ(ops->check_loaded(i(lib)), VOK_E_NOTLOADED);
  EXPECT_TRUE(vok_library_mapped(lib)) << "mapped until the entry goes";
  // The kept table goes into a dictionary whole, closing row included.
  RegDictionary* morx = reg_dict_new(host->alloc, host->keys, 4);
  // The library is no longer loaded at this point; storing still works because the entry has kept
  // the table.
  EXPECT_EQ(ops->store_class_info(i(lib), morx), VOK_OK);
  uint32_t size = 0;
  int type = 0;
  EXPECT_EQ(morx->ops->get_value_info(vok_iface(morx), &type, &size, reg_key(host->registry, RK_CLASS_INFO)),
            VOK_OK);
  EXPECT_EQ(type, REG_BYTES);
  // Six class rows and the closing row, at 40 bytes each, make 280 bytes.
  EXPECT_EQ(size, 7u * 40u);
  reg_dict_release(morx);
}

TEST_F(LibraryTest, ACachedTableIsUsedWithoutLoadingOnlyWhenItIsWhole) {
  morx("alpha", root() / "alpha.p32");
  // The empty second element is the closing row. `good` is whole at 80 bytes; `open_end` has the
  // same size but two real rows and no end.
  VokClassInfoEntry good[2] = {{CLSID_VokAppServices, 1, IID_IClassFactory, 1}, {}};
  VokClassInfoEntry open_end[2] = {{CLSID_VokAppServices, 1, IID_IClassFactory, 1},
                                   {CLSID_VokAppServices, 1, IID_IVokProgress, 1}};
  // With rows of 40 bytes, 80 bytes of `good` are one row and its end. 50 is not a multiple of 40,
  // and 40 cuts the closing row off, so both are refused and the file is loaded instead.
  struct Case {
    const void* bytes;
    uint32_t size;
    bool loads;
  } cases[] = {{good, 80, false}, {good, 50, true}, {open_end, 80, true}, {good, 40, true}};
  for (const Case& c : cases) {
    // A new entry for each case, since an entry that loaded in an earlier one would already be
    // mapped.
    VokLibrary* lib = file_library(root() / "alpha.p32");
    RegDictionary* morx = reg_dict_new(host->alloc, host->keys, 4);
    const char* key = reg_key(host->registry, RK_CLASS_INFO);
    ASSERT_EQ(reg_dict_put(morx, REG_BYTES, c.bytes, c.size, key), VOK_OK);
    const VokClassInfoEntry* rows = nullptr;
    ASSERT_EQ(lib->ops->get_class_info(vok_iface(lib), morx, &rows), VOK_OK) << c.size;
    EXPECT_EQ(vok_library_mapped(lib), c.loads) << c.size;
    // The row count tells which table was used: the cached one has a single row, the file's own
    // has six.
    EXPECT_EQ(row_count(rows), c.loads ? 6u : 1u);
    EXPECT_EQ(reg_dict_find(morx, key), nullptr) << "taken out of the dictionary";
    reg_dict_release(morx);
  }
}

// A built-in entry whose class information has no closing row within its
// block.
VokResult open_table(VokInterface* allocator, VokClassInfoEntry** out) {
  auto* ops = reinterpret_cast<const VokAllocatorOps*>(allocator->ops);
  // Room for exactly two rows, both of which are filled with a real class id. A reader that stays
  // within the 80 bytes finds no end.
  auto* t = static_cast<VokClassInfoEntry*>(ops->alloc(allocator, 2 * 40));
  t[0] = t[1] = VokClassInfoEntry{CLSID_VokAppServices, 1, IID_IClassFactory, 1};
  *out = t;
  return VOK_OK;
}

TEST_F(LibraryTest, TheBuiltInEntryNeedsNoModule) {
  VokLibrary* lib = nullptr;
  ASSERT_EQ(vok_library_new_builtin(host, vok_host_entry_points(), &lib), VOK_OK);
  vok_unk_release(vok_iface(lib));
  const VokLibraryOps* ops = lib->ops;
  // Loading has nothing to map here and succeeds at once; only the questions about a module
  // further down fail.
  EXPECT_EQ(ops->load(i(lib)), VOK_OK);
  EXPECT_EQ(ops->check_loaded(i(lib)), VOK_OK);
  uint32_t handle = 0;
  EXPECT_EQ(ops->get_module_info(i(lib), &handle, nullptr, nullptr), VOK_E_UNKNOWNFILE);
  EXPECT_EQ(ops->spare(i(lib), 0), VOK_E_UNKNOWNFILE);
  EXPECT_EQ(ops->can_unload_now(i(lib)), VOK_OK);
  const VokClassInfoEntry* rows = nullptr;
  ASSERT_EQ(ops->get_class_info(i(lib), nullptr, &rows), VOK_OK);
  EXPECT_EQ(row_count(rows), 54u);
  EXPECT_EQ(ops->get_next(i(lib)), nullptr);

  // A copy of the host's entry points with one function replaced, so the class table is the only
  // thing that differs from the entry above.
  VokExports broken = vok_host_entry_points();
  broken.get_class_info = open_table;
  VokLibrary* bad = nullptr;
  ASSERT_EQ(vok_library_new_builtin(host, broken, &bad), VOK_OK);
  vok_unk_release(vok_iface(bad));
  EXPECT_EQ(bad->ops->get_class_info(i(bad), nullptr, &rows), VOK_E_NOCLASS);
  // `rows` still pointed at the good entry's table; the failed call has to clear it, or the caller
  // would read the wrong classes.
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(bad->ops->get_next(i(bad)), lib) << "newest first";
}

// ---- The host's own classes ----

TEST(HostClassTable, RowsInTableOrder) {
  // The table is made in memory from the allocator passed in and belongs to the caller, so it is
  // freed with the same allocator, and before that allocator is released.
  VokAllocator* a = vok_allocator_new(0, 0, nullptr, 0);
  VokClassInfoEntry* t = nullptr;
  ASSERT_EQ(vok_host_get_class_info(vok_iface(a), &t), VOK_OK);
  ASSERT_EQ(row_count(t), 54u);
  // 54 rows and the closing one need 55 * 40 = 2200 bytes. The block may be larger than what was
  // asked for, hence "at least".
  EXPECT_GE(vok_allocator_run_size(t), 55u * 40u);
  EXPECT_TRUE(vok_same_iid(&t[0].class_id, &CLSID_VokAppServices));
  EXPECT_TRUE(vok_same_iid(&t[0].interface_id, &IID_IClassFactory));
  EXPECT_EQ(t[0].class_version, 1u);
  EXPECT_EQ(t[0].interface_flags, 1u);
  EXPECT_TRUE(vok_same_iid(&t[1].interface_id, &IID_IVokHandleMemory));
  EXPECT_TRUE(vok_same_iid(&t[18].interface_id, &IID_IVokAlert));
  EXPECT_TRUE(vok_same_iid(&t[53].class_id, &CLSID_VokNetServices));
  EXPECT_TRUE(vok_same_iid(&t[53].interface_id, &IID_IVokDownloadStatus));
  int classes = 0;
  // Each comparison adds 0 or 1, which gives the number of class factory rows among the 54.
  for (size_t r = 0; r < 54; ++r) classes += vok_same_iid(&t[r].interface_id, &IID_IClassFactory);
  EXPECT_EQ(classes, 11);
  vok_free(a, t);
  vok_allocator_release(a);
}

TEST(HostClassTable, ClassFormsAndLookups) {
  uint32_t size = 0;
  VokClassCreateFn create = nullptr;
  VokClassDestroyFn destroy = nullptr;
  ASSERT_EQ(vok_host_get_class_form(&CLSID_VokEngineServices, &size, &create, &destroy), VOK_OK);
  EXPECT_EQ(size, sizeof(VokInstance)) << "no own data beyond the header";
  EXPECT_NE(create, nullptr);
  EXPECT_NE(destroy, nullptr);
  // Both function pointers may be null when only the size is wanted.
  ASSERT_EQ(vok_host_get_class_form(&CLSID_VokDropTarget, &size, nullptr, nullptr), VOK_OK);
  EXPECT_EQ(size, sizeof(VokInstance) + 215 - 24);
  // An interface id is used as a class id here: it is a valid id, but no class has it.
  EXPECT_EQ(vok_host_get_class_form(&IID_IVokAlert, &size, nullptr, nullptr), VOK_E_NOCLASS);
  // The dummy value shows how the two lookups differ on failure: the class object call clears the
  // result, while the interface call leaves it as it was. Callers of the second cannot rely on
  // null.
  VokInterface* out = reinterpret_cast<VokInterface*>(8);
  EXPECT_EQ(vok_host_get_class_object(&CLSID_VokAppServices, &IID_IClassFactory, &out), VOK_E_NOCLASS);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<VokInterface*>(8);
  EXPECT_EQ(vok_host_get_interface(nullptr, &CLSID_VokEngineServices, &IID_IVokAlert, &out), VOK_E_NOIFACE);
  EXPECT_EQ(out, reinterpret_cast<VokInterface*>(8)) << "left untouched";
}

// Brings a host up in the order it needs: create, start, add the built-in entry, finish. Finishing
// closes registration, so entries have to be added before it.
struct HostObjects : ::testing::Test {
  VokHost* host = nullptr;
  void SetUp() override {
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
  }
  void TearDown() override { vok_host_destroy(&host); }
};

TEST_F(HostObjects, InterfaceObjectsAreDistinctAndHoldTheirOwner) {
  // The count may already be above zero when a test begins, so the checks compare with this value
  // and not with fixed numbers.
  const uint32_t live = vok_host_live_objects();
  VokInterface* owner = nullptr;
  ASSERT_EQ(plugin_create_instance(host, &CLSID_VokAssetCallback, &IID_IVokUnknown, &owner), VOK_OK);
  VokInterface* a = nullptr;
  VokInterface* b = nullptr;
  const VokIID asset_callback = {
      0xACC33D03, 0x0136, 0x8B39, {0x00, 0x00, 0x08, 0x00, 0x07, 0xFC, 0x20, 0xC1}};
  ASSERT_EQ(vok_unk_query(owner, &asset_callback, &a), VOK_OK);
  ASSERT_EQ(vok_unk_query(owner, &asset_callback, &b), VOK_OK);
  // Each query makes an interface object of its own with its own reference count. Code must not
  // compare such pointers to find out whether two belong to the same instance; the IVokUnknown
  // pointer serves for that, as shown below.
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<VokInterfaceObject*>(a)->refs, 1u);
  EXPECT_EQ(reinterpret_cast<VokInterfaceObject*>(b)->refs, 1u);
  EXPECT_EQ(vok_host_live_objects(), live + 2);
  EXPECT_EQ(vok_host_can_unload(), VOK_E_BUSY);
  // The interface object reaches its class's own operations: an asset
  // callback not yet given its instance answers that it has none.
  uint32_t bits = 0;
  // Slots 0 to 2 are query, add_ref and release, so slot 3 is the first operation of the class
  // itself. The table is untyped, and the cast must match the real signature.
  EXPECT_EQ(reinterpret_cast<VokResult (*)(VokInterface*, uint32_t*)>(a->ops[3])(a, &bits),
            VOK_E_NOTAVAILABLE);
  EXPECT_EQ(vok_unk_add_ref(a), 2u);
  EXPECT_EQ(vok_unk_release(a), 1u);
  // The test's own reference to the instance goes first, on purpose: from here only the interface
  // objects keep it alive.
  vok_unk_release(owner);
  EXPECT_EQ(vok_unk_release(a), 0u);
  // b still holds the owner: asking through it reaches the instance.
  VokInterface* unknown = nullptr;
  ASSERT_EQ(vok_unk_query(b, &IID_IVokUnknown, &unknown), VOK_OK);
  EXPECT_EQ(unknown, owner);
  vok_unk_release(unknown);
  EXPECT_EQ(vok_host_can_unload(), VOK_E_BUSY);
  EXPECT_EQ(vok_unk_release(b), 0u);
  EXPECT_EQ(vok_host_live_objects(), live);
  // Unloading can be allowed only if nothing else was alive when the test began; otherwise this
  // last answer says nothing about the test.
  if (live == 0) {
    EXPECT_EQ(vok_host_can_unload(), VOK_OK);
  }
}

TEST_F(HostObjects, TheServicesObjectAnswersThroughTheCallback) {
  ASSERT_NE(host->callback->services, nullptr);
  EXPECT_EQ(vok_host_has_duplicate(host), VOK_OK);
  VokInterface* progress = nullptr;
  // The query goes to the host's callback, not to the services object, and still finds an
  // interface that the services provide.
  EXPECT_EQ(vok_unk_query(vok_iface(host->callback), &IID_IVokProgress, &progress), VOK_OK);
  ASSERT_NE(progress, nullptr);
  vok_unk_release(progress);
  EXPECT_EQ(vok_host_add_folder(host, "C:\\", 1), VOK_E_NOTAVAILABLE) << "registration is closed";
  EXPECT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_E_NOTAVAILABLE);
}

TEST(HostCreate, RefusesTheAnyClassAsServices) {
  // A non-null start value, so that the null afterwards proves the refused call cleared it.
  VokHost* host = reinterpret_cast<VokHost*>(8);
  EXPECT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAnyClass, 0, &host), VOK_E_NOCLASS);
  EXPECT_EQ(host, nullptr);
}

}  // namespace
