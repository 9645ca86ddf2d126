// The registry across runs: files added by date, components registered when
// new, changed or failed, files that vanished dropped, and the cache file
// that carries the registry from one run to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using test::FakeHost;
using test::FakeLibrary;

namespace {

const VokIID kClass = test::iid(0x1000);
const VokIID kAsset = test::iid(0x2000);

struct RunCounts {
  int registers = 0;
  VokResult register_result = VOK_OK;
};

struct FileSpec {
  std::string path;
  uint64_t date;
};

struct RegistryRuns : ::testing::Test {
  fs::path dir;
  std::string cache;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5reg-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           test_folder_suffix());
    fs::create_directories(dir);
    cache = (dir / "Qwenda50.vch").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // One start of the host: read the cache, add the files found, register
  // what needs it, write the cache. Answers the registrations per file.
  std::vector<int> run(const std::vector<FileSpec>& files, RunCounts& r) {
    FakeHost h;
    h.setup = [&](FakeLibrary* l) {
      l->offer(kClass);
      l->seal();
      l->register_result = r.register_result;
      l->on_register = [&r](VokInterface* registry, RegDictionary* morx) {
        ++r.registers;
        RegDictionary* reg = nullptr;
        auto* ops = reinterpret_cast<VokRegistry*>(registry)->ops;
        EXPECT_EQ(ops->add_registration(registry, morx, &kClass, &kAsset, &reg), VOK_OK);
        reg_dict_put(reg, REG_TEXT, "Sample", 0, "displayNameString");
      };
    };
    h.ops()->read_cache_file(h.regi(), cache.c_str(), h.host->keys);
    EXPECT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
    for (const FileSpec& f : files) {
      RegDictionary* fd = nullptr;
      EXPECT_EQ(h.ops()->add_file(h.regi(), f.path.c_str(), uint32_t(f.date), uint32_t(f.date >> 32), 0, &fd),
                VOK_OK);
    }
    EXPECT_EQ(h.ops()->register_all(h.regi(), h.host), VOK_OK);
    vok_class_table_build(h.host);
    for (FakeLibrary* l : h.libs) EXPECT_EQ(h.ops()->call_register(h.regi(), l->morx, &kClass), VOK_OK);
    std::vector<int> counts;
    h.ops()->enumerate_morxs(
        h.regi(),
        [](RegDictionary* morx, void* user) {
          VokObjectList* l = reg_dict_list(morx, "_rt_RegDictList", false);
          int n = 0;
          for (RegDictionary* m = l ? l->first : nullptr; m; m = m->link) ++n;
          static_cast<std::vector<int>*>(user)->push_back(n);
          return VOK_OK;
        },
        &counts);
    EXPECT_EQ(h.ops()->write_cache_file(h.regi(), cache.c_str(), h.host->keys), VOK_OK);
    return counts;
  }
};

TEST_F(RegistryRuns, FilesAreRegisteredAgainOnlyWhenNewLaterOrFailed) {
  const std::string a = "C:\\comp\\a.p32", b = "C:\\comp\\B.P32";
  struct Step {
    const char* what;
    std::vector<FileSpec> files;
    VokResult result;
    int registers;
    std::vector<int> counts;
  } steps[] = {
      {"both new", {{a, 100}, {b, 100}}, VOK_OK, 2, {1, 1}},
      {"unchanged", {{a, 100}, {b, 100}}, VOK_OK, 0, {1, 1}},
      {"a later", {{a, 200}, {b, 100}}, VOK_OK, 1, {1, 1}},
      {"a earlier", {{a, 150}, {b, 100}}, VOK_OK, 0, {1, 1}},
      {"b vanished", {{a, 200}}, VOK_OK, 0, {1}},
      {"b back, Register fails", {{a, 200}, {b, 100}}, VOK_E_NOTSUPPORTED, 1, {1, 0}},
      {"failed one tried again", {{a, 200}, {b, 100}}, VOK_OK, 1, {1, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    RunCounts r;
    r.register_result = s.result;
    std::vector<int> counts = run(s.files, r);
    std::sort(counts.begin(), counts.end(), std::greater<int>());
    EXPECT_EQ(r.registers, s.registers);
    EXPECT_EQ(counts, s.counts);
  }
}

TEST_F(RegistryRuns, OtherFilesStayAsFileEntriesAndTheBuiltInEntryHasNoPath) {
  FakeHost h;
  ASSERT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
  RegDictionary *text = nullptr, *builtin = nullptr;
  ASSERT_EQ(h.ops()->add_file(h.regi(), "C:\\comp\\read.me", 5, 0, 0, &text), VOK_OK);
  ASSERT_EQ(h.ops()->add_file(h.regi(), nullptr, 0, 0, 0, &builtin), VOK_OK);
  ASSERT_EQ(h.ops()->register_all(h.regi(), h.host), VOK_OK);
  EXPECT_EQ(reg_dict_list(text, "_rt_MorxDictList", false), nullptr);
  EXPECT_TRUE(reg_dict_flag(text, "FileHasMorxEntriesAdded"));
  char buf[64];
  EXPECT_EQ(h.ops()->get_file_path(h.regi(), text, buf, sizeof buf), VOK_OK);
  EXPECT_STREQ(buf, "C:\\comp\\read.me");
  EXPECT_EQ(h.ops()->get_file_path(h.regi(), text, buf, 10), VOK_E_TOOSMALL);
  std::vector<std::string> paths;
  h.ops()->enumerate_files(
      h.regi(),
      [](RegDictionary*, const char* path, uint32_t lo, uint32_t, uint32_t, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(
            path ? path + std::string("@") + std::to_string(lo) : "(none)");
        return VOK_OK;
      },
      &paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"(none)", "C:\\comp\\read.me@5"}));
  // No path index outside a registration phase.
  EXPECT_EQ(h.ops()->add_file(h.regi(), "C:\\x.p32", 0, 0, 0, nullptr), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(h.ops()->remove_file(h.regi(), "C:\\comp\\read.me"), VOK_E_NOTAVAILABLE);
  ASSERT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
  EXPECT_EQ(h.ops()->remove_file(h.regi(), "c:\\COMP\\READ.ME"), VOK_OK);
  EXPECT_EQ(h.ops()->remove_file(h.regi(), "C:\\comp\\read.me"), VOK_E_UNKNOWNFILE);
  EXPECT_EQ(h.ops()->remove_file(h.regi(), nullptr), VOK_E_UNKNOWNFILE);
}

TEST_F(RegistryRuns, RegistrationOperationsNeedALibraryAndLoadOptionsReachIt) {
  FakeHost h;
  FakeLibrary lib;
  ASSERT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
  RegDictionary *file = nullptr, *bare = nullptr, *morx = nullptr, *reg = nullptr;
  ASSERT_EQ(h.ops()->add_file(h.regi(), "C:\\c\\a.p32", 1, 0, 0, &file), VOK_OK);
  ASSERT_EQ(h.ops()->add_morx(h.regi(), file, nullptr, &bare), VOK_OK);
  EXPECT_EQ(h.ops()->add_registration(h.regi(), bare, &kClass, &kAsset, &reg), VOK_E_BADARG);
  EXPECT_EQ(h.ops()->set_always_call_register(h.regi(), bare), VOK_E_BADARG);
  ASSERT_EQ(h.ops()->add_morx(h.regi(), file, lib.lib(), &morx), VOK_OK);
  EXPECT_EQ(lib.morx, morx);
  EXPECT_EQ(h.ops()->set_always_call_register(h.regi(), morx), VOK_OK);
  ASSERT_EQ(h.ops()->add_registration(h.regi(), morx, &kClass, &IID_IVokLoadControl, &reg), VOK_OK);
  uint32_t options = 3;
  reg_dict_put(reg, REG_INT32, &options, 4, "MorxLoadControlOptions");
  EXPECT_EQ(h.ops()->apply_load_control_options(h.regi()), VOK_OK);
  EXPECT_EQ(lib.flags, 3u);
  // Emptying the file detaches the library and gives its reference back.
  ASSERT_EQ(h.ops()->remove_file(h.regi(), "C:\\c\\a.p32"), VOK_OK);
  EXPECT_EQ(lib.morx, nullptr);
  EXPECT_EQ(lib.refs, 1u);
}

TEST_F(RegistryRuns, AlwaysCallRegisterRegistersInEveryRun) {
  const std::vector<FileSpec> files = {{"C:\\c\\a.p32", 9}};
  RunCounts first;
  run(files, first);
  // Ask for AlwaysCallRegister in the cache through one more run.
  {
    FakeHost h;
    h.setup = [](FakeLibrary* l) {
      l->offer(kClass);
      l->seal();
    };
    h.ops()->read_cache_file(h.regi(), cache.c_str(), h.host->keys);
    h.ops()->rebuild_file_index(h.regi());
    h.ops()->add_file(h.regi(), "C:\\c\\a.p32", 9, 0, 0, nullptr);
    h.ops()->register_all(h.regi(), h.host);
    ASSERT_EQ(h.libs.size(), 1u);
    EXPECT_EQ(h.ops()->set_always_call_register(h.regi(), h.libs[0]->morx), VOK_OK);
    h.ops()->write_cache_file(h.regi(), cache.c_str(), h.host->keys);
  }
  for (int i = 0; i < 2; ++i) {
    RunCounts again;
    EXPECT_EQ(run(files, again), std::vector<int>{1});
    EXPECT_EQ(again.registers, 1);
  }
}

}  // namespace

namespace {

TEST(RegistryObjects, SharedInstanceIsMadeOnceAndKeptWithTheEntry) {
  FakeHost h;
  h.setup = [](FakeLibrary* l) {
    l->offer(kClass);
    l->seal();
  };
  ASSERT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
  ASSERT_EQ(h.ops()->add_file(h.regi(), "C:\\c\\s.p32", 1, 0, 0, nullptr), VOK_OK);
  ASSERT_EQ(h.ops()->register_all(h.regi(), h.host), VOK_OK);
  vok_class_table_build(h.host);
  ASSERT_EQ(h.libs.size(), 1u);
  FakeLibrary* lib = h.libs[0];
  RegDictionary* reg = nullptr;
  ASSERT_EQ(h.ops()->add_registration(h.regi(), lib->morx, &kClass, &IID_IVokRegister, &reg), VOK_OK);
  VokInterface *a = nullptr, *b = nullptr, *fresh = nullptr;
  ASSERT_EQ(h.ops()->get_shared_instance(h.regi(), reg, nullptr, &a), VOK_OK);
  ASSERT_EQ(h.ops()->get_shared_instance(h.regi(), reg, &IID_IVokRegister, &b), VOK_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(lib->created, 1);
  EXPECT_NE(reg_dict_iface(reg, "_rt_SavedInstance"), nullptr);
  // A new object every time from the entry itself.
  ASSERT_EQ(h.ops()->create_instance_from_entry(h.regi(), reg, nullptr, &fresh), VOK_OK);
  EXPECT_NE(fresh, a);
  vok_unk_release(fresh);
  EXPECT_EQ(lib->destroyed, 1);
  vok_unk_release(a);
  vok_unk_release(b);
  EXPECT_EQ(lib->destroyed, 1);  // still held by the entry
  // Emptying the file releases it.
  ASSERT_EQ(h.ops()->rebuild_file_index(h.regi()), VOK_OK);
  ASSERT_EQ(h.ops()->remove_file(h.regi(), "C:\\c\\s.p32"), VOK_OK);
  EXPECT_EQ(lib->destroyed, 2);
  vok_class_table_free(h.host->classes);
  h.host->classes = nullptr;
}

}  // namespace
