// The component host started and stopped over a folder of real component
// files and one registry cache: what is loaded, registered, interrogated and
// terminated in each run, and the helpers of the host module.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/vokstart.h"
#include "win/kernel_testing.h"
#include "win/user_peers.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// The emulated Windows calls take drive paths: "/tmp/a" becomes "C:\tmp\a".
std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Reads the log that the fixture components append to. The file is shared between tests and
// processes, so a count takes in only lines after this test's start that carry this process's id.
struct MorxLog {
  std::streamoff start = 0;
  // Starts the components' memory afresh for this test ("failonce" fails
  // its first Register again).
  MorxLog() {
    // The temporary stream is closed at the end of this statement, so the size taken next includes
    // the reset line and counting begins after it.
    std::ofstream(Q5_MORX_LOG, std::ios::app) << std::to_string(win::GetCurrentProcessId()) << " * reset\n";
    start = std::streamoff(fs::file_size(Q5_MORX_LOG));
  }
  int count(const std::string& event) const {
    std::ifstream in(Q5_MORX_LOG);
    in.seekg(start);
    // The whole line has to match, so "alpha mapped" does not count the lines of alphacopy.
    const std::string want = std::to_string(win::GetCurrentProcessId()) + " " + event;
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == want;
    return n;
  }
};

// A component folder holding every fixture component, a duplicate in a
// subfolder, a text file named ".p32" and a file of another kind.
struct HostRunTest : ::testing::Test {
  fs::path dir;
  MorxLog log;
  void SetUp() override {
    // The test's name and a suffix go into the folder's name, so tests do not find each other's
    // components or cache.
    dir = fs::temp_directory_path() /
          ("q5-vokstart-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::remove_all(dir);
    // With alphacopy below that makes six real libraries; alphacopy declares classes that alpha
    // has too.
    for (const char* name : {"alpha", "noexport", "failonce", "always", "loadctl"}) copy(name, root());
    copy("alphacopy", root() / "sub");
    std::ofstream(root() / "notes.p32") << "not a library";
    std::ofstream(root() / "readme.txt") << "text";
  }
  void TearDown() override {
    // With an error code the removal does not throw if something in the folder cannot be deleted.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path root() const { return dir / "MORXS"; }
  fs::path cache() const { return dir / "cache.vch"; }
  void copy(const char* name, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(fs::path(Q5_MORX_DIR) / (std::string(name) + ".p32"), folder / (std::string(name) + ".p32"),
                  fs::copy_options::overwrite_existing);
  }
  // One full run in the order the host demands: create, start, built-in entry, folder, finish.
  // EXPECT is used because ASSERT cannot be used in a function that returns a value. The caller
  // destroys the host.
  VokHost* start() {
    VokHost* host = nullptr;
    EXPECT_EQ(vok_host_create(nullptr, win_path(cache()).c_str(), &CLSID_VokAppServices, 1, &host), VOK_OK);
    EXPECT_EQ(vok_host_start(host), VOK_OK);
    EXPECT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    EXPECT_EQ(vok_host_add_folder(host, (win_path(root()) + "\\").c_str(), 5), VOK_OK);
    EXPECT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    return host;
  }
  // Counts add up over all runs of a test, as the log's start does not move; the expected numbers
  // are totals, not per run.
  int mapped(const char* name) const { return log.count(std::string(name) + " mapped"); }
  int registered(const char* name) const { return log.count(std::string(name) + " register A"); }
};

const VokIID kAlphaB = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xB0, 1}};
const VokIID kFailOnceA = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xA0, 3}};

// Called once for each library visited; user points to the running total.
VokResult count_morx(RegDictionary*, void* user) {
  ++*static_cast<int*>(user);
  return VOK_OK;
}

// Alpha and alphacopy are counted together throughout, because which of the two the class table
// keeps depends on the order in which the folder is read.
TEST_F(HostRunTest, TheSecondRunLoadsFromTheCacheAndATouchedFileAloneIsRegisteredAgain) {
  VokHost* host = start();
  EXPECT_EQ(vok_host_has_duplicate(host), VOK_E_DUPCLASS);
  EXPECT_EQ(mapped("alpha") + mapped("alphacopy"), 2) << "both read for their class tables";
  EXPECT_EQ(log.count("alpha register B") + log.count("alphacopy register B"), 1)
      << "the class table keeps one";
  EXPECT_EQ(log.count("failonce register failed"), 1);
  EXPECT_EQ(registered("always"), 1);
  EXPECT_EQ(mapped("noexport"), 1);
  // The host is destroyed before the cache is looked for and before the next run opens the same
  // file.
  vok_host_destroy(&host);
  ASSERT_TRUE(fs::exists(cache()));

  host = start();
  EXPECT_EQ(mapped("alpha") + mapped("alphacopy"), 2) << "registered and cached: nothing loaded";
  EXPECT_EQ(registered("failonce"), 2) << "its registration failed, so it is asked again";
  EXPECT_EQ(registered("always"), 2) << "AlwaysCallRegister";
  EXPECT_EQ(registered("loadctl"), 1);
  // Once in the first run to register and once in the second, although its registration is cached:
  // 2 in all.
  EXPECT_EQ(mapped("loadctl"), 2) << "load-control bit 0 loads it at start";
  // Creating an object of a cached class loads its file then.
  VokInterface* object = nullptr;
  // Exactly one of the twin files is loaded on demand, so the total goes from 2 to 3.
  ASSERT_EQ(plugin_create_instance(host, &kAlphaB, &IID_IVokUnknown, &object), VOK_OK);
  EXPECT_EQ(mapped("alpha") + mapped("alphacopy"), 3);
  vok_unk_release(object);
  vok_host_destroy(&host);

  // Only the touched file is registered again.
  const fs::path touched = root() / "failonce.p32";
  // Moves the time a full hour from its present value, so the change shows however coarsely file
  // times are kept.
  fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::hours(1));
  host = start();
  // Three runs, three registrations: the first failed, the second followed from that failure, the
  // third from the new file time. Alpha's total stays at 1 because its file is unchanged.
  EXPECT_EQ(registered("failonce"), 3);
  EXPECT_EQ(registered("alpha") + registered("alphacopy"), 1);
  EXPECT_EQ(registered("always"), 3);
  VokInterface* again = nullptr;
  // The class can be made now, although the component's very first registration failed.
  ASSERT_EQ(plugin_create_instance(host, &kFailOnceA, &IID_IVokUnknown, &again), VOK_OK);
  vok_unk_release(again);
  vok_host_destroy(&host);
}

TEST_F(HostRunTest, FinishVisitsEveryLibraryAndRefusesOutsideRegistration) {
  VokHost* host = nullptr;
  ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 1, &host), VOK_OK);
  // Entries and folders are refused until the host has been started, and starting works only once.
  EXPECT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(vok_host_add_folder(host, (win_path(root()) + "\\").c_str(), 5), VOK_E_NOTAVAILABLE);
  ASSERT_EQ(vok_host_start(host), VOK_OK);
  EXPECT_EQ(vok_host_start(host), VOK_E_NOTAVAILABLE);
  ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
  ASSERT_EQ(vok_host_add_folder(host, (win_path(root()) + "\\").c_str(), 5), VOK_OK);
  int visited = 0;
  ASSERT_EQ(vok_host_finish(host, count_morx, &visited), VOK_OK);
  // The built-in entry and the six component files; the text file named
  // ".p32" has a Morx dictionary too but its library could not be loaded.
  EXPECT_EQ(visited, 8);
  EXPECT_TRUE(host->ready);
  vok_host_destroy(&host);
  EXPECT_FALSE(fs::exists(cache())) << "no cache path, no cache";
}

// ---- The host module ----

struct HostModuleTest : HostRunTest {
  // The base goes first because it makes the folder that everything here is placed in. The Windows
  // folder is redirected so that the default cache file lands inside it too.
  void SetUp() override {
    HostRunTest::SetUp();
    fs::create_directories(dir / "win");
    win::test::set_windows_folder((dir / "win").string().c_str());
    vok_set_component_folder((win_path(root()) + "\\").c_str());
    win::test::clear_message_boxes();
  }
  // The folder overrides are taken back before the base removes the folder they point to.
  void TearDown() override {
    vok_set_component_folder(nullptr);
    win::test::set_windows_folder(nullptr);
    HostRunTest::TearDown();
  }
};

TEST_F(HostModuleTest, EachRunInterrogatesAndTerminatesOnce) {
  // These totals belong to the process and may hold passes of earlier tests, so only the
  // difference is checked.
  const VokPassCounts before = vok_pass_counts();
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_NE(vok_host_object(), nullptr);
    ASSERT_NE(vok_registry(), nullptr);
    EXPECT_EQ(log.count("alpha interrogate") + log.count("alphacopy interrogate"), run);
    // 0 in the first run and 1 in the second, when its registration has succeeded.
    EXPECT_EQ(log.count("failonce interrogate"), run - 1) << "its first Register failed";
    // Still the number of earlier runs: termination comes with the stop, not with the start.
    EXPECT_EQ(log.count("always terminate"), run - 1);
    vok_host_stop();
    EXPECT_EQ(vok_host_object(), nullptr);
    EXPECT_EQ(log.count("always terminate"), run);
    EXPECT_EQ(log.count("alpha terminate") + log.count("alphacopy terminate"), run);
  }
  EXPECT_EQ(vok_pass_counts().interrogations, before.interrogations + 2);
  EXPECT_EQ(vok_pass_counts().terminations, before.terminations + 2);
  EXPECT_TRUE(fs::exists(dir / "win" / "Qwenda50.vch")) << "without the setting, the Windows folder";
  // The duplicate is reported in each run, and nothing else is.
  const auto& boxes = win::test::message_boxes();
  // Two runs with one box each; any other message would raise the number.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes)
    EXPECT_NE(b.text.find("A duplicate Morx has been encountered"), std::string::npos);
}

// Keeps only the path of each registration; the other arguments are there to fit the callback's
// signature.
VokResult scan_count(RegDictionary*, const char* path, uint32_t, uint32_t, uint32_t, RegDictionary*,
                     RegDictionary*, const VokIID*, const VokIID*, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(path);
  return VOK_OK;
}

TEST_F(HostModuleTest, HelpersReachTheRunningHost) {
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  std::vector<std::string> paths;
  EXPECT_EQ(vok_enum_folder_registrations(scan_count, &paths, 1), VOK_OK);
  EXPECT_FALSE(paths.empty());
  // At least one character has to come before the ".p32" ending.
  EXPECT_TRUE(std::all_of(paths.begin(), paths.end(), [](const std::string& p) {
    return p.size() > 4 && (p.substr(p.size() - 4) == ".p32");
  }));
  std::vector<std::string> none;
  EXPECT_EQ(vok_enum_folder_registrations(scan_count, &none, 2), VOK_OK);
  EXPECT_TRUE(none.empty()) << "the second folder kind yields no folder";
  // A component object asked for a second interface, and a failing ask.
  VokInterface* first = nullptr;
  VokInterface* second = nullptr;
  EXPECT_EQ(vok_create_and_query(&CLSID_VokAppServices, &IID_IVokUnknown, &first, &IID_IVokProgress, &second),
            VOK_OK);
  ASSERT_NE(second, nullptr);
  vok_unk_release(second);
  vok_unk_release(first);
  // An id that no object implements. The first object could be made, yet when the second interface
  // is refused it is let go and both pointers come back null.
  const VokIID nothing = {1, 2, 3, {4}};
  EXPECT_EQ(vok_create_and_query(&CLSID_VokAppServices, &IID_IVokUnknown, &first, &nothing, &second),
            VOK_E_NOIFACE);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  vok_host_stop();
}

struct Seen {
  int32_t number;
  VokIID iid;
  std::string label, file;
  int32_t library;
};

// Called for each registration. Label and file stay empty when they cannot be read, and the return
// value of 1 lets the enumeration go on.
int remember(int32_t number, const VokIID* iid, VokInterface* registration, void* user) {
  Seen s{number, *iid, {}, {}, vok_registry_library(registration)};
  char text[64] = {};
  if (vok_registry_read_value(registration, "Label", VOK_VALUE_STRING, text, sizeof text) == VOK_OK)
    s.label = text;
  char file[300] = {};
  if (vok_library_file_name(number, file, sizeof file) == VOK_OK) s.file = file;
  static_cast<std::vector<Seen>*>(user)->push_back(s);
  // One registration is also tried out: an object is made from it while the enumeration is still
  // running.
  if (s.label == "always-A" && vok_same_iid(iid, &IID_IVokInterrogate)) {
    VokInterface* object = nullptr;
    EXPECT_EQ(vok_registry_create(registration, iid, &object), VOK_OK);
    if (object) {
      // Slot 3 is the first operation after the three base ones, here the interrogate call, which
      // the component writes to its log.
      reinterpret_cast<VokResult (*)(VokInterface*)>(object->ops[3])(object);
      vok_release(object);
    }
  }
  return 1;
}

TEST_F(HostModuleTest, TheRegistryEnumerationGivesTheFolderRegistrationsAfterTheAddedOnes) {
  const VokRegValue value{"Label", VOK_VALUE_STRING, 0, "added"};
  // Added before the host starts, and expected at the head of the enumeration with its library
  // number 3 kept.
  vok_registry_add(VokRegistrationSpec{7, 1, IID_IVokTerminate, 3, "C:\\x.p32", &value, 1, nullptr, nullptr});
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  // Starting the host interrogates the component already, so the count is taken afterwards and
  // must grow by exactly one.
  const int interrogated = log.count("always interrogate");
  std::vector<Seen> seen;
  EXPECT_EQ(vok_enum_registry(remember, &seen, 1), VOK_OK);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].label, "added");
  EXPECT_EQ(seen[0].library, 3);
  auto it = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.label == "always-A"; });
  ASSERT_NE(it, seen.end());
  EXPECT_NE(it->library, 0);
  // The ending is 11 characters long: the backslash, "always" and ".p32".
  EXPECT_EQ(it->file.substr(it->file.size() - 11), "\\always.p32");
  EXPECT_EQ(log.count("always interrogate"), interrogated + 1) << "an object made from the registration";
  // Numbers stay the same from one enumeration to the next.
  std::vector<Seen> again;
  vok_enum_registry(remember, &again, 1);
  ASSERT_EQ(again.size(), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(again[i].number, seen[i].number);
  std::vector<Seen> none;
  vok_enum_registry(remember, &none, 2);
  EXPECT_TRUE(none.empty());
  vok_host_stop();
  // The added registration does not go with the host; left in place it would show up in later
  // tests.
  vok_registry_clear();
}

TEST(HostErrorMaps, ComponentCodesAndApplicationErrors) {
  // Several codes can share one application error, as 0x80040004 and 0x800412C1 both give 8011. A
  // code the map does not know, such as 0x12345, becomes 8008.
  const struct {
    uint32_t code;
    int error;
  } to_app[] = {{0, 0},
                {0x80040002u, 8},
                {0x80040004u, 8011},
                {0x800412C1u, 8011},
                {0x80040006u, 2},
                {0x80041045u, 2},
                {0x80040389u, 1118},
                {0x800412C2u, 8012},
                {0x800412C3u, 8013},
                {0x800413CCu, 5003},
                {0x80040003u, 8008},
                {0x12345u, 8008}};
  for (const auto& c : to_app) EXPECT_EQ(vok_error_code(static_cast<VokResult>(c.code)), c.error) << c.code;
  // Not a plain inverse of the map above: 8011 goes to 0x80040014, which is neither of the codes
  // listed there as giving 8011.
  const struct {
    int error;
    uint32_t code;
  } to_component[] = {{0, 0},
                      {2, 0x80040006u},
                      {8, 0x80040002u},
                      {5003, 0x800413CCu},
                      {8004, 0x80040001u},
                      {8012, 0x800412C2u},
                      {8013, 0x800412C3u},
                      {8011, 0x80040014u}};
  for (const auto& c : to_component) EXPECT_EQ(uint32_t(vok_error_to_component(c.error)), c.code) << c.error;
  // Errors 1 to 10 are 0x80041364 plus the number. 11 becomes 0x80040002 instead, so from 12 on
  // the base is one lower: 0x80041363 + 18 = 0x80041375, and 46 gives 0x80041391. Numbers outside
  // the range, 47 and -1, share the code of 18.
  const struct {
    int error;
    uint32_t code;
  } expr[] = {{0, 0},
              {1, 0x80041365u},
              {10, 0x8004136Eu},
              {11, 0x80040002u},
              {12, 0x8004136Fu},
              {18, 0x80041375u},
              {46, 0x80041391u},
              {47, 0x80041375u},
              {-1, 0x80041375u}};
  for (const auto& c : expr) EXPECT_EQ(uint32_t(vok_expr_error_code(c.error)), c.code) << c.error;
}

}  // namespace
