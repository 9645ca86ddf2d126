// Tests of loading libraries by path and their records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame/dll_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace fs = std::filesystem;

namespace {

struct DllTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("q5dll-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + test_folder_suffix());
    fs::create_directories(dir);
    win::test::set_windows_folder(dir.string().c_str());
    ini_open();
  }
  void TearDown() override {
    ini_close();
    win::test::set_windows_folder(nullptr);
    fs::remove_all(dir);
  }
  FilePath* path_of(const std::string& host) {
    FilePath* p = nullptr;
    fsp_new_from_text(host.c_str(), &p);
    return p;
  }
};

TEST_F(DllTest, LoadsALibraryByPathAndBindsItsEntries) {
  FilePath* p = path_of(Q5_TEST_LIBRARY);
  ASSERT_TRUE(p);
  EXPECT_EQ(dll_is_pe_file(p), 1);
  win::HMODULE h = dll_load_library(p);
  ASSERT_TRUE(h);
  ProcBinding b;
  ASSERT_EQ(dll_bind_proc(&b, h, 0, "q5_test_answer"), 0);
  EXPECT_EQ(reinterpret_cast<int (*)()>(b.entry)(), 42);
  EXPECT_EQ(dll_bind_proc(&b, h, 0, "no_such_entry"), DLL_ERR_NO_ENTRY);
  EXPECT_EQ(dll_last_error(), DLL_ERR_NO_ENTRY);
  dll_free_library(h);
  fsp_free(p);
}

TEST_F(DllTest, MissingFileAndForeignFileAreRefused) {
  FilePath* missing = path_of((dir / "nothere.so").string());
  EXPECT_FALSE(dll_load_library(missing));
  EXPECT_EQ(dll_last_error(), DLL_ERR_NOT_FOUND);
  fsp_free(missing);

  fs::path text = dir / "fake.so";
  std::ofstream(text) << "this is only text, not a library\n";
  FilePath* fake = path_of(text.string());
  EXPECT_FALSE(dll_load_library(fake));
  EXPECT_EQ(dll_last_error(), DLL_ERR_NOT_LIBRARY);
  EXPECT_EQ(dll_is_pe_file(fake), 0);
  fsp_free(fake);
}

TEST_F(DllTest, ScannedLibrariesAreLoadedOnlyWhenNoOtherUserCanChangeThem) {
  ini_write_string("Debug", "ShowErrors", "Y");
  fs::path folder = dir / "progs";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::path lib = folder / "good.so";
  fs::copy_file(Q5_TEST_LIBRARY, lib);
  fs::permissions(
      lib, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(folder / "text.so") << "only text\n";
  struct Case {
    const char* name;
    fs::path file;
    fs::path changed;  // the file or folder made writable by everyone first
    int trusted;
    const char* logged;
  };
  const Case cases[] = {
      {"private library", lib, {}, 1, nullptr},
      {"not a library", folder / "text.so", {}, 0, "not a loadable library"},
      {"library writable by others", lib, lib, 0, "others may change it"},
      {"folder writable by others", lib, folder, 0, "others may change it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "Q5W.LOG");
    if (!c.changed.empty()) fs::permissions(c.changed, fs::perms::others_write, fs::perm_options::add);
    FilePath* p = path_of(c.file.string());
    EXPECT_EQ(dll_is_trusted_library(p), c.trusted);
    fsp_free(p);
    if (!c.changed.empty()) fs::permissions(c.changed, fs::perms::others_write, fs::perm_options::remove);
    std::ifstream in(dir / "Q5W.LOG", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      EXPECT_NE(log.find(c.file.filename().string()), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(DllTest, LibraryRecordUnloadsAfterTheLastBoundProcedure) {
  auto* lib = new LoadedLibrary;
  lib_init(lib);
  EXPECT_EQ(lib_load_text(lib, (dir / "none.so").string().c_str()), DLL_ERR_NOT_FOUND);
  ASSERT_EQ(lib_load_text(lib, Q5_TEST_LIBRARY), 0);
  BoundProc* a = lib_bind(lib, "q5_test_answer");
  BoundProc* b = lib_bind(lib, "q5_test_twice");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(lib_bind(lib, "missing_entry"));
  EXPECT_EQ(lib->count, 2);
  EXPECT_EQ(reinterpret_cast<int (*)(int)>(dll_get_proc_entry(b))(21), 42);
  proc_release(a);
  EXPECT_EQ(lib->count, 1);
  EXPECT_TRUE(lib->handle);
  win::HMODULE handle = lib->handle;
  proc_release(b);  // unloads and deletes the record
  EXPECT_FALSE(win::GetProcAddress(handle, "q5_test_answer"));

  fs::path text = dir / "words.so";
  std::ofstream(text) << "not a library\n";
  LoadedLibrary other;
  lib_init(&other);
  EXPECT_EQ(lib_load_text(&other, text.string().c_str()), DLL_ERR_NOT_LIBRARY);
  EXPECT_FALSE(other.handle);
}

TEST_F(DllTest, MmxSettingIsWrittenBackAsOneCharacter) {
  struct Case {
    const char* stored;
    const char* written;
  };
  for (Case c : {Case{"0", "0"}, Case{"1", "1"}, Case{"yes", "1"}, Case{"", "1"}}) {
    if (*c.stored) {
      ini_write_string("MMXTechnology", "MMXEnableCheck", c.stored);
    } else {
      ini_write_string("MMXTechnology", nullptr, nullptr);
    }
    cpu_reset_for_test();
    int mmx = cpu_has_mmx();
    char back[8];
    ini_read_string(back, sizeof back, "MMXTechnology", "MMXEnableCheck", "?");
    EXPECT_STREQ(back, c.written) << c.stored;
    if (c.written[0] == '0') {
      EXPECT_EQ(mmx, 0);
    } else {
      win::SYSTEM_INFO si{};
      win::GetSystemInfo(&si);
      EXPECT_EQ(mmx, win::IsProcessorFeaturePresent(win::PF_MMX_INSTRUCTIONS_AVAILABLE) ? 1 : 0);
    }
  }
  cpu_reset_for_test();
}

}  // namespace
