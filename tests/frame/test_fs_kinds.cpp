// File kinds, type codes, locating files and the open-elsewhere question.
#include <cstring>
#include <string>

#include "frame/fs2_w.h"
#include "test_fs_fixture.h"
#include "win/user.h"

namespace fs = std::filesystem;

namespace {

using Kinds = FsTree;

// Each path is parsed and then asked for its kind, so existence is checked on the mapped drive.
// Case does not matter: "b.Q5P" is kind 2 and "f.WAV" is kind 5.
TEST_F(Kinds, KindsComeFromTheFileAndTheFirstThreeLettersOfItsExtension) {
  for (const char* name : {"x.jpg", "x.jpeg", "x.mpeg", "noext", "a.mod", "b.Q5P", "c.q5r", "d.Q4R", "e.qnl",
                           "f.WAV", "g.p32", "h.exe", "i.rtf", "j.dll", "k.q5e", "l.tiff", "m.flc"}) {
    put(name, "x");
  }
  // A folder with a sound file's extension shows that being a folder (kind 1) wins over the
  // extension.
  fs::create_directories(dir / "music.wav");
  struct Case {
    const char* text;
    int kind;
  };
  // Kind 0 covers the root, a missing file and a malformed name. Kind 11 is given to an existing
  // file without a known extension: "x.mpeg" is looked up as "mpe" and gets 11, while "x.jpeg" and
  // "x.tiff" match by their first three letters and get 14.
  const Case cases[] = {
      {"Q:\\", 0},         {"Q:\\music.wav", 1}, {"Q:\\x.jpg", 14},  {"Q:\\x.jpeg", 14}, {"Q:\\x.mpeg", 11},
      {"Q:\\noext", 11},   {"Q:\\a.mod", 4},     {"Q:\\b.Q5P", 2},   {"Q:\\c.q5r", 3},   {"Q:\\d.Q4R", 3},
      {"Q:\\e.qnl", 12},   {"Q:\\f.WAV", 5},     {"Q:\\g.p32", 15},  {"Q:\\h.exe", 10},  {"Q:\\i.rtf", 9},
      {"Q:\\j.dll", 8},    {"Q:\\k.q5e", 13},    {"Q:\\l.tiff", 14}, {"Q:\\m.flc", 6},   {"Q:\\gone.jpg", 0},
      {"Q:\\bad|name", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FilePath* p = path(c.text);
    // Cleared so that an 1118 seen below was set by this call.
    win::SetLastError(0);
    EXPECT_EQ(file_kind_from_extension(p), c.kind);
    if (std::strchr(c.text, '|')) {
      EXPECT_EQ(win::GetLastError(), 1118u);
    }
    fsp_free(p);
  }
}

TEST(TypeCodes, ThreeCharactersZeroPadded) {
  uint8_t place[4] = {9, 9, 9, 9};
  // The first character goes into the lowest byte, the "x" is cut off, and the fourth byte is
  // cleared from 9 to 0.
  EXPECT_EQ(fs_make_type_code(place, "wavx"), uint32_t{'w' | ('a' << 8) | ('v' << 16)});
  EXPECT_EQ(place[3], 0);
  // Unlike the call above, this one turns letters to upper case; a short text leaves the upper
  // bytes zero.
  EXPECT_EQ(fs_type_code_of_text("wa"), uint32_t{'W' | ('A' << 8)});
  EXPECT_EQ(fs_type_code_of_text(""), 0u);
  FilePath* p = nullptr;
  fsp_new_from_text("C:\\A\\clip.movie", &p);
  uint8_t type[4] = {0, 0, 0, 0x77};
  EXPECT_EQ(fsp_get_type(p, type), 0);
  EXPECT_EQ(std::memcmp(type, "mov\x77", 4), 0);  // the fourth byte is the caller's
  // The new code replaces the whole old extension, "movie", not just its first three letters.
  EXPECT_EQ(fsp_set_type(p, fs_type_code_of_text("avi")), 0);
  char text[FSP_BUFFER];
  fsp_get_text(p, text, sizeof text);
  EXPECT_STREQ(text, "C:\\A\\clip.AVI");
  fsp_free(p);
}

TEST_F(Kinds, SearchesTryEachFolderInTurn) {
  put("B/song.wav", "x");
  fs::create_directories(dir / "A");
  FilePath* p = path("song.wav");
  FilePath* found = nullptr;
  // The empty entry between the semicolons is passed over, and folder A exists but lacks the file,
  // so B supplies it.
  EXPECT_EQ(fs_search_folder_list(p, "Q:\\A;;Q:\\B", &found), 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(text(found), "Q:\\B\\song.wav");
  fsp_free(found);
  // found still holds the pointer freed above; a failed search has to reset it to null.
  EXPECT_EQ(fs_search_folder_list(p, "Q:\\A;Q:\\C", &found), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(fs_search_folder_list(p, nullptr, &found), 0);

  // The Windows folder is one of the places a bare name is looked for.
  fs::create_directories(dir / "win");
  win::test::set_windows_folder((dir / "win").string().c_str());
  put("win/settings.dat", "x");
  FilePath* s = path("settings.dat");
  EXPECT_EQ(fs_search_file(s, &found), 1);
  ASSERT_TRUE(found);
  char name[FSP_BUFFER];
  fsp_get_name(found, name, sizeof name);
  EXPECT_STREQ(name, "settings.dat");
  EXPECT_EQ(fs_file_exists(found), 1);
  fsp_free(found);
  FilePath* none = path("no-such-file.dat");
  EXPECT_EQ(fs_search_file(none, &found), 0);
  EXPECT_EQ(found, nullptr);
  win::test::set_windows_folder(nullptr);
  for (FilePath* x : {p, s, none}) fsp_free(x);
}

TEST_F(Kinds, AbsoluteFolders) {
  struct Case {
    const char* text;
    int flag;
  };
  // Absolute needs a drive or share and a folder from its root: "\A\x" lacks the drive, "C:A" the
  // folder. The return value is only the error code.
  const Case cases[] = {{"C:\\A\\x", 1}, {"\\\\S\\H\\x", 1}, {"\\A\\x", 0},
                        {"A\\x", 0},     {"C:A", 0},         {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FilePath* p = path(c.text);
    int flag = -1;
    EXPECT_EQ(fs_folder_is_absolute(p, &flag), 0);
    EXPECT_EQ(flag, c.flag);
    fsp_free(p);
  }
}

// Plays the main window of another running copy. The members are static because a window procedure
// gets no object.
struct OtherCopy {
  static inline win::LRESULT answer = 2;
  static inline std::string asked;
  static win::LRESULT proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    if (msg == win::WM_USER + 12) {
      char text[FSP_BUFFER] = "";
      // The path arrives as a global atom in wParam and is copied at once, because the asker
      // deletes the atom afterwards.
      win::GlobalGetAtomNameA(static_cast<win::ATOM>(wp), text, sizeof text);
      asked = text;
      return answer;
    }
    return win::DefWindowProcA(w, msg, wp, lp);
  }
};

TEST_F(Kinds, OtherCopiesAreAskedWhetherTheyHoldTheFile) {
  put("piece.q5p", "x");
  FilePath* p = path("Q:\\piece.q5p");
  FilePath* bad = path("Q:\\a|b");
  EXPECT_EQ(file_open_elsewhere(bad, 1), 1118);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = OtherCopy::proc;
  wc.hInstance = win::GetModuleHandleA(nullptr);
  wc.lpszClassName = "QNVMainClass";
  if (!win::RegisterClassA(&wc)) {
    fsp_free(p);
    fsp_free(bad);
    GTEST_SKIP() << "the program's own main window class is registered in this process";
  }
  win::HWND w = win::CreateWindowExA(0, "QNVMainClass", "other", 0, 0, 0, 10, 10, nullptr, nullptr,
                                     wc.hInstance, nullptr);
  ASSERT_TRUE(w);
  // Answer 2 means the file is not held there, so even a request with 1 gets through. An answer of
  // 0 blocks only such a request, and 1 blocks both, with 32, the Windows sharing violation.
  OtherCopy::answer = 2;
  EXPECT_EQ(file_open_elsewhere(p, 1), 0);
  EXPECT_EQ(OtherCopy::asked, "Q:\\piece.q5p");
  OtherCopy::answer = 0;  // open read-only there
  EXPECT_EQ(file_open_elsewhere(p, 0), 0);
  EXPECT_EQ(file_open_elsewhere(p, 1), 32);
  OtherCopy::answer = 1;  // open for writing there
  EXPECT_EQ(file_open_elsewhere(p, 0), 32);
  EXPECT_EQ(win::GlobalFindAtomA("Q:\\piece.q5p"), 0);  // the atom is gone again
  // The window goes first, since a class cannot be unregistered while a window of it exists.
  win::DestroyWindow(w);
  win::UnregisterClassA("QNVMainClass", wc.hInstance);
  fsp_free(p);
  fsp_free(bad);
}

}  // namespace
