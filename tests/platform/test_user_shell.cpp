// Shell calls and system services: command lines split as Windows splits
// them, start errors, what a started program or the desktop's opener
// receives, dropped files, file titles, version values, system libraries
// found by their Windows names, the monitor and the system parameters.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_user_util.h"
#include "win/mapi.h"
#include "win/ras.h"
#include "win/user_peers.h"

using namespace win;
using namespace user_test;

namespace {

class ShellTest : public UserTest {};

// Runs the splitter with room for 16 words and 512 bytes of text, and copies the words into
// strings before both local arrays go out of scope. A test line must stay within those two sizes.
std::vector<std::string> words_of(const char* line) {
  char* argv[16];
  char buf[512];
  int n = split_command_line(line, argv, 16, buf, sizeof buf);
  return std::vector<std::string>(argv, argv + n);
}

// A version block as the resource compiler of the Windows tools lays it
// out: the root with the fixed information, a string table with one text.
std::vector<uint8_t> version_block() {
  // The finished tree, before the last call converts it, is 200 bytes: the root at 0, its fixed
  // information at 40, StringFileInfo at 92, the string table at 128 and the FileVersion entry at
  // 152 with its text at 184. The damage test patches a byte by its offset in this layout, so a
  // change to a key or to the order of nodes moves its target.
  std::vector<uint8_t> b;
  // Writes low byte first into bytes that already exist; it does not grow the vector.
  auto u16 = [&](size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // Alignment is counted from the start of the whole block, not from the current node. This works
  // because the root starts at 0 and every node starts on a multiple of four.
  auto pad = [&] {
    while (b.size() % 4) b.push_back(0);
  };
  // Starts a node; the length is filled in by `end`.
  auto begin = [&](const char* key, uint16_t value_length, uint16_t type) {
    size_t at = b.size();
    // The resize reserves three zeroed 16-bit fields: length, value length and type. The length
    // stays 0 until the node is closed, because the size of its children is not known yet.
    b.resize(at + 6);
    u16(at + 2, value_length);
    u16(at + 4, type);
    // The test for the terminator comes after the pushes, so the closing NUL is written too, as
    // two zero bytes.
    for (const char* p = key;; ++p) {
      b.push_back(static_cast<uint8_t>(*p));
      b.push_back(0);
      if (!*p) break;
    }
    pad();
    return at;
  };
  // A length runs from the node's first byte to the current end of the block, so children must be
  // closed before their parents. For the entry that is 200 - 152 = 48, for StringFileInfo 200 - 92
  // = 108.
  auto end = [&](size_t at) { u16(at, static_cast<uint16_t>(b.size() - at)); };
  size_t root = begin("VS_VERSION_INFO", sizeof(VS_FIXEDFILEINFO), 0);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwFileVersionMS = 0x00050004;
  fixed.dwFileVersionLS = 0x00000007;
  const uint8_t* fp = reinterpret_cast<const uint8_t*>(&fixed);
  b.insert(b.end(), fp, fp + sizeof fixed);
  pad();
  size_t sfi = begin("StringFileInfo", 0, 1);
  size_t table = begin("040904E4", 0, 1);
  const char* text = "5.4.0.7";
  // For text the value length counts characters with the NUL, here 7 + 1 = 8, although they take
  // 16 bytes. The root's value length above is in bytes.
  size_t entry = begin("FileVersion", static_cast<uint16_t>(std::strlen(text) + 1), 1);
  for (const char* p = text;; ++p) {
    b.push_back(static_cast<uint8_t>(*p));
    b.push_back(0);
    if (!*p) break;
  }
  end(entry);
  pad();
  end(table);
  end(sfi);
  end(root);
  // As GetFileVersionInfoA hands it out.
  return test::version_block(b.data(), b.size());
}

}  // namespace

TEST_F(ShellTest, CommandLinesSplitAsWindowsSplitsThem) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // The third line holds the backslash rules. Backslashes not followed by a quote stay as they
  // are, so both remain in the first word; a backslash before a quote makes the quote literal,
  // giving c"d; and two backslashes before a quote give one backslash while the quote still opens
  // a quoted part, so the space in "f g" does not split the word. The fourth shows that a pair of
  // quotes alone is still a word.
  const Case cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  \"C:\\Program Files\\x.exe\"   \"two words\" end ",
       {"C:\\Program Files\\x.exe", "two words", "end"}},
      {"a\\\\b \"c\\\"d\" e\\\\\"f g\"", {"a\\\\b", "c\"d", "e\\f g"}},
      {"\"\"  x", {"", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // Names the failing line in the output, since all cases share one expectation.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(words_of(c.line), c.words);
  }
}

TEST_F(ShellTest, StartingWhatIsNotThereGivesTheErrorValues) {
  EXPECT_EQ(WinExec("no-such-program-q5w \"an argument\"", SW_SHOW), SE_ERR_FNF);
  EXPECT_EQ(WinExec("C:\\no\\such\\folder\\prog.exe", SW_SHOW), SE_ERR_FNF);
  EXPECT_EQ(WinExec("", SW_SHOW), SE_ERR_FNF);
  EXPECT_EQ(ShellExecuteA(HWND(), "open", "C:\\no\\such\\file.txt", nullptr, nullptr, SW_SHOW),
            HINSTANCE(SE_ERR_FNF));
  // Here the program is named by the helper's own path and the working folder is what is missing,
  // so the answer is the path error and not the file error.
  EXPECT_EQ(ShellExecuteA(HWND(), nullptr, Q5_PEER_HELPER, nullptr, "C:\\no\\such\\folder", SW_SHOW),
            HINSTANCE(SE_ERR_PNF));
  // A program is not printed.
  EXPECT_EQ(ShellExecuteA(HWND(), "print", Q5_PEER_HELPER, nullptr, nullptr, SW_SHOW),
            HINSTANCE(SE_ERR_NOASSOC));
  // An unknown verb is answered like a verb the file has no use for, not as a missing file.
  EXPECT_EQ(ShellExecuteA(HWND(), "frobnicate", Q5_PEER_HELPER, nullptr, nullptr, SW_SHOW),
            HINSTANCE(SE_ERR_NOASSOC));
  EXPECT_EQ(ShellExecuteA(HWND(), "open", "", nullptr, nullptr, SW_SHOW), HINSTANCE(SE_ERR_FNF));
}

namespace {

// A program that writes the path it was started by and its arguments, one
// a line, to "argv" beside itself.
class Recorder {
 public:
  Recorder() {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time apart. Within one process the
    // folder is the same each time, and a new recorder empties it, so two must not be alive
    // together.
    dir_ = fs::temp_directory_path() / ("q5w-shell-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    program_ = (dir_ / "q5rec").string();
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before it is made executable and run. The script puts arguments in brackets, which makes
    // empty words and inner spaces visible, and leaves its own path bare. It writes to a temporary
    // name and renames it, so a reader that sees "argv" sees all of it.
    std::ofstream(program_)
        << "#!/bin/sh\n"
           "out=\"$(dirname \"$0\")/argv\"\n"
           "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } "
           "> \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(program_, fs::perms::owner_all);
  }
  ~Recorder() { std::filesystem::remove_all(dir_); }
  const std::string& program() const { return program_; }
  std::string folder() const { return dir_.string(); }
  // The Windows name of a host path under "/" (drive C:).
  static std::string windows_name(const std::string& host) {
    // For example "/tmp/a b" becomes "C:\tmp\a b"; the host path must be absolute for the result
    // to be a full Windows path.
    std::string w = "C:" + host;
    for (char& c : w)
      if (c == '/') c = '\\';
    return w;
  }
  // Runs `start` and gives the lines the program wrote (empty when it did
  // not run within a few seconds).
  template <class F>
  std::vector<std::string> run(F start) {
    std::filesystem::path out = dir_ / "argv";
    // The output of the previous run has to go first, or the wait below would end at once and
    // return old lines.
    std::filesystem::remove(out);
    start();
    // The program runs on its own after `start` returns, so the file is polled: up to 500 waits of
    // 10 ms, about five seconds. If it never appears, the stream below fails to open and the
    // result is empty.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path dir_;
  std::string program_;
};

}  // namespace

TEST_F(ShellTest, ProgramsAndTheOpenerGetTheirArgumentsAndNoOptions) {
  Recorder rec;
  test::set_desktop_opener(rec.program().c_str());
  char old_folder[MAX_PATH];
  // The current folder belongs to the whole process, so it is kept here and put back at the end,
  // before the recorder's destructor removes the folder.
  GetCurrentDirectoryA(sizeof old_folder, old_folder);
  // The bare name "q5rec.exe" further down is found through this folder.
  ASSERT_TRUE(SetCurrentDirectoryA(Recorder::windows_name(rec.folder()).c_str()));

  // A URL and a document reach the opener as its one argument.
  HINSTANCE r{};
  std::vector<std::string> argv = rec.run(
      [&] { r = ShellExecuteA(HWND(), "open", "http://example.com/a?b=c d", nullptr, nullptr, SW_SHOW); });
  // ShellExecuteA reports errors as values up to 32, so 33 means success.
  EXPECT_EQ(r, HINSTANCE(33));
  EXPECT_EQ(argv, (std::vector<std::string>{rec.program(), "[http://example.com/a?b=c d]"}));
  std::string doc = rec.folder() + "/notes.txt";
  std::ofstream(doc) << "x";
  argv = rec.run([&] {
    r = ShellExecuteA(HWND(), "open", Recorder::windows_name(doc).c_str(), "ignored", nullptr, SW_SHOW);
  });
  EXPECT_EQ(r, HINSTANCE(33));
  // The opener gets the host path again, not the Windows name it was called with, and the
  // parameter "ignored" is left out for a document.
  EXPECT_EQ(argv, (std::vector<std::string>{rec.program(), "[" + doc + "]"}));

  // A bare program name is found and started with the parameters as its
  // words, the program itself first.
  argv = rec.run([&] { r = ShellExecuteA(HWND(), "open", "q5rec.exe", "a \"b c\" -d", nullptr, SW_SHOW); });
  EXPECT_EQ(r, HINSTANCE(33));
  // The program on disk has no extension: "q5rec.exe" was matched to the host file "q5rec". The
  // quoted "b c" arrives as one word, without its quotes.
  EXPECT_EQ(argv, (std::vector<std::string>{rec.program(), "[a]", "[b c]", "[-d]"}));

  // Names no file can have start nothing: no scheme that could be an
  // option, no quotes that split a name into words.
  for (const char* name : {"-x:y", "1x:y", "q5rec\" \"--evil", "q5rec\" --evil", "a<b", "a>b", "q5rec|x",
                           "q5rec?", "q5rec*", "q5rec\x01", "C:\\x:y"}) {
    SCOPED_TRACE(name);
    // The recorder's program really is in the current folder, so a name such as q5rec" --evil
    // would start it if the quote were taken as the end of the name.
    EXPECT_EQ(ShellExecuteA(HWND(), "open", name, nullptr, nullptr, SW_SHOW), HINSTANCE(SE_ERR_FNF));
  }
  SetCurrentDirectoryA(old_folder);
  test::set_desktop_opener(nullptr);
}

TEST_F(ShellTest, DroppedFilesReachTheWindowThatTakesThem) {
  HWND main = top("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  HWND inner = child(main, 5, 10, 10, 100, 100);
  HWND other = child(main, 6, 200, 10, 100, 100);
  // Neither `main` nor `other` accepts files, so the second drop below has no taker, not even
  // through the parent.
  DragAcceptFiles(inner, TRUE);
  test::pump_messages();
  log().clear();
  POINT in_inner = test::client_to_screen_point(inner, 20, 30);
  test::drop_files(main, in_inner.x, in_inner.y, {"/tmp/a file.txt", "/etc/hostname"});
  POINT in_other = test::client_to_screen_point(other, 5, 5);
  test::drop_files(main, in_other.x, in_other.y, {"/tmp/b"});  // nobody there takes files
  test::pump_messages();
  auto drops = records(WM_DROPFILES);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].hwnd, inner);
  // The handle of the drop travels in wParam, and the receiver of the message is the one who ends
  // it with DragFinish.
  HDROP drop(static_cast<uint32_t>(drops[0].wp));
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  char name[MAX_PATH];
  // Without a buffer the call gives the length without the NUL: 7 characters for "C:\tmp\" and 10
  // for "a file.txt".
  EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 17u);
  EXPECT_EQ(DragQueryFileA(drop, 0, name, sizeof name), 17u);
  EXPECT_STREQ(name, "C:\\tmp\\a file.txt");
  // Five bytes hold four characters and the NUL, and the count returned is that of the characters
  // copied.
  EXPECT_EQ(DragQueryFileA(drop, 1, name, 5), 4u);  // cut to the buffer
  EXPECT_STREQ(name, "C:\\e");
  EXPECT_EQ(DragQueryFileA(drop, 2, name, sizeof name), 0u);
  POINT pt;
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  // The drop was made in screen coordinates; the point comes back in the client coordinates of the
  // window that took it.
  EXPECT_EQ(pt.x, 20);
  EXPECT_EQ(pt.y, 30);
  // The old entry shows that the list is replaced and not added to; the damaged block below must
  // clear it as well.
  std::vector<std::string> names{"left over"};
  EXPECT_TRUE(DragQueryFileNames(drop, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\tmp\\a file.txt", "C:\\etc\\hostname"}));
  DragFinish(drop);
  // A damaged block gives nothing.
  HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
  // The block is 8 bytes, shorter than the DROPFILES header, so there is no list to count.
  EXPECT_EQ(DragQueryFileA(bad, 0xFFFFFFFFu, nullptr, 0), 0u);
  names = {"left over"};
  EXPECT_FALSE(DragQueryFileNames(bad, &names));
  EXPECT_TRUE(names.empty());
  GlobalFree(bad);
}

TEST_F(ShellTest, FileTitlesAndVersionValues) {
  struct Case {
    const char* file;
    short result;
    const char* title;
  };
  // The result is 0 for a title, negative for a name that cannot have one: a path ending in a
  // backslash, or one with a wildcard. A drive prefix without a backslash is cut off too.
  const Case cases[] = {
      {"C:\\pieces\\Lesson 1.a5p", 0, "Lesson 1.a5p"},
      {"plain.txt", 0, "plain.txt"},
      {"D:name", 0, "name"},
      {"C:\\pieces\\", -1, ""},
      {"C:\\what?.txt", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    char buf[64] = "";
    EXPECT_EQ(GetFileTitleA(c.file, buf, sizeof buf), c.result);
    if (c.result == 0) {
      EXPECT_STREQ(buf, c.title);
    }
  }
  char small[4];
  // A buffer that is too small gives the size needed, with the NUL: 10 + 1 for "longer.txt".
  EXPECT_EQ(GetFileTitleA("C:\\x\\longer.txt", small, sizeof small), 11);

  std::vector<uint8_t> block = version_block();
  void* value = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  auto* fixed = static_cast<VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00050004u);
  // The table was stored as "040904E4" and is asked for in lower case, so keys must match without
  // regard to case.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904e4\\FileVersion", &value, &len));
  EXPECT_STREQ(static_cast<const char*>(value), "5.4.0.7");
  EXPECT_EQ(len, 8u);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductName", &value, &len));
  // A node that claims more than the block holds is refused.
  std::vector<uint8_t> damaged = block;
  // Offset 0x5C is 92, the low byte of StringFileInfo's length. It turns 108 into 255, and 92 +
  // 255 runs past the 200 bytes of the tree.
  damaged[0x5C] = 0xFF;
  EXPECT_FALSE(VerQueryValueA(damaged.data(), "\\StringFileInfo\\040904E4\\FileVersion", &value, &len));
  // Starts at a value other than 0 so that the check at the end of the test can tell that the call
  // cleared it.
  DWORD handle = 1;
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\no\\such.dll", &handle), 0u);
  // A root that claims more than the resource holds is cut to it; too few
  // bytes for a root give no block.
  std::vector<uint8_t> raw(block.begin(), block.begin() + 40);
  std::vector<uint8_t> cut = test::version_block(raw.data(), raw.size());
  ASSERT_FALSE(cut.empty());
  // The first 40 bytes are the root's header, key and padding. They still carry the length 200,
  // which has to come back as 40.
  EXPECT_EQ(cut[0] | (cut[1] << 8), 40);
  EXPECT_FALSE(VerQueryValueA(cut.data(), "\\StringFileInfo\\040904E4\\FileVersion", &value, &len));
  // Five bytes cannot hold even the three 16-bit fields a node starts with.
  EXPECT_TRUE(test::version_block(raw.data(), 5).empty());
  EXPECT_EQ(handle, 0u);
}

TEST_F(ShellTest, SystemLibrariesAreThePlatformFoundByWindowsNames) {
  struct Case {
    const char* library;
    const char* function;
    FARPROC address;
  };
  // The names differ in case, extension and path on purpose. Each must lead to the very function
  // this test is linked with, hence the comparison of addresses.
  const Case cases[] = {
      {"USER32", "GetSystemMetrics", reinterpret_cast<FARPROC>(&GetSystemMetrics)},
      {"user32.dll", "MonitorFromWindow", reinterpret_cast<FARPROC>(&MonitorFromWindow)},
      {"C:\\WINDOWS\\SYSTEM\\KERNEL32.DLL", "GetDiskFreeSpaceExA",
       reinterpret_cast<FARPROC>(&GetDiskFreeSpaceExA)},
      {"WINMM.DLL", "timeGetTime", reinterpret_cast<FARPROC>(&timeGetTime)},
      {"VERSION.DLL", "VerQueryValueA", reinterpret_cast<FARPROC>(&VerQueryValueA)},
      {"SHELL32.DLL", "ShellExecuteA", reinterpret_cast<FARPROC>(&ShellExecuteA)},
      {"COMDLG32.DLL", "GetFileTitleA", reinterpret_cast<FARPROC>(&GetFileTitleA)},
      {"GDI32.DLL", "GetDeviceCaps", reinterpret_cast<FARPROC>(&GetDeviceCaps)},
      {"rasapi32.dll", "RasEnumEntriesA", reinterpret_cast<FARPROC>(&RasEnumEntriesA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    HMODULE m = LoadLibraryA(c.library);
    ASSERT_TRUE(m);
    EXPECT_EQ(GetProcAddress(m, c.function), c.address);
    EXPECT_FALSE(GetProcAddress(m, "NoSuchFunctionHere"));
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(m));
  }
  EXPECT_TRUE(GetModuleHandleA("KERNEL32"));
  for (const char* absent : {"CTL3D32.DLL", "WINNLS.DLL"}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(LoadLibraryA(absent));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  // The mail library is there exactly while the desktop's mail opener is.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  HMODULE mail = LoadLibraryA("MAPI32.DLL");
  // Whether the opener is installed depends on the machine, so the test compares two answers and
  // does not expect a fixed one.
  EXPECT_EQ(mail != nullptr, mail_stand_in_present());
  if (mail) {
    EXPECT_TRUE(GetProcAddress(mail, "MAPISendDocuments"));
    FreeLibrary(mail);
  }
  ::setenv("PATH", "/nonexistent-folder", 1);
  // The search has to follow the PATH of the moment: a result kept from the load above would make
  // this fail where the opener is installed.
  EXPECT_FALSE(LoadLibraryA("MAPI32.DLL"));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  ::setenv("PATH", path.c_str(), 1);
}

TEST_F(ShellTest, TheOneMonitorAndSystemParameters) {
  test::set_screen(800, 600);
  struct Case {
    POINT p;
    DWORD flags;
    bool found;
  };
  // On the 800 by 600 screen the x of 900 lies outside. The flag then decides between no monitor
  // and the one there is.
  const Case cases[] = {{{10, 10}, MONITOR_DEFAULTTONULL, true},
                        {{900, 10}, MONITOR_DEFAULTTONULL, false},
                        {{900, 10}, MONITOR_DEFAULTTOPRIMARY, true},
                        {{-5, -5}, MONITOR_DEFAULTTONEAREST, true}};
  for (const Case& c : cases) EXPECT_EQ(bool(MonitorFromPoint(c.p, c.flags)), c.found);
  RECT off{900, 700, 1000, 800};
  EXPECT_FALSE(MonitorFromRect(&off, MONITOR_DEFAULTTONULL));
  HMONITOR mon = MonitorFromWindow(top("t"), MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(mon);
  MONITORINFOEXA info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoA(mon, reinterpret_cast<MONITORINFO*>(&info)));
  EXPECT_EQ(info.rcMonitor.right, 800);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY1");
  // The size field tells the call which structure it was given, so a size that fits neither form
  // must be refused.
  info.cbSize = 12;
  EXPECT_FALSE(GetMonitorInfoA(mon, reinterpret_cast<MONITORINFO*>(&info)));
  int monitors = 0;
  // A lambda with captures cannot be turned into a callback pointer, so the local count is reached
  // through a static one. The callback returns true to keep the enumeration going, so a second
  // monitor would be counted.
  static int* counter;
  counter = &monitors;
  EnumDisplayMonitors(
      HDC(), nullptr, [](HMONITOR, HDC, RECT*, LPARAM) -> BOOL { return ++*counter > 0; }, 0);
  EXPECT_EQ(monitors, 1);
  DISPLAY_DEVICEA dev{};
  dev.cb = sizeof dev;
  EXPECT_TRUE(EnumDisplayDevicesA(nullptr, 0, &dev, 0));
  EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 1, &dev, 0));

  // The sizing border follows SPI_SETBORDER, and so do the frames.
  HWND w = top("sized", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  RECT before;
  GetClientRect(w, &before);
  int frame = GetSystemMetrics(SM_CXFRAME);
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETBORDER, 3, nullptr, 0));
  // The border goes from 1 to 3, which widens the frame by 2. The client area loses that on the
  // left and on the right, hence 4 below.
  EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), frame + 2);
  RECT after;
  GetClientRect(w, &after);
  EXPECT_EQ(after.right, before.right - 4);
  int border = 0;
  SystemParametersInfoA(SPI_GETBORDER, 0, &border, 0);
  EXPECT_EQ(border, 3);
  RECT work{0, 0, 800, 560};
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, SPIF_SENDCHANGE));
  // One message for each of the two top-level windows, "t" and "sized". SPI_SETBORDER above was
  // called without SPIF_SENDCHANGE and adds none.
  EXPECT_EQ(records(WM_SETTINGCHANGE).size(), 2u);
  RECT got;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &got, 0);
  EXPECT_EQ(got.bottom, 560);
  // Reaches past the 800 pixels of the screen, so it is refused.
  RECT outside{0, 0, 900, 600};
  EXPECT_FALSE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &outside, 0));
  EXPECT_FALSE(SystemParametersInfoA(0x7777, 0, nullptr, 0));
}

TEST_F(ShellTest, NonClientMetricsChangedByTheProgramShapeItsWindows) {
  NONCLIENTMETRICSA before{};
  before.cbSize = sizeof before;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof before, &before, 0));
  // The system metrics count one line more than the heights in the structure; the sums below
  // depend on this.
  EXPECT_EQ(before.iCaptionHeight + 1, GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(before.iMenuHeight + 1, GetSystemMetrics(SM_CYMENU));
  EXPECT_NE(before.lfMenuFont.lfFaceName[0], 0);

  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&Wide item");
  HWND w = CreateWindowExA(0, kClass, "m", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, HWND(), bar,
                           HINSTANCE(), nullptr);
  RECT client0, item0;
  GetClientRect(w, &client0);
  ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &item0));

  // The older sizes (border 1, caption 20, menu 17) and a larger menu font.
  NONCLIENTMETRICSA old31 = before;
  old31.iBorderWidth = 1;
  old31.iCaptionHeight = 20;
  old31.iMenuHeight = 17;
  // A negative height asks for the character height, so this is a font of 22 pixels and not an
  // invalid size.
  old31.lfMenuFont.lfHeight = -22;
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof old31, &old31, SPIF_SENDCHANGE));
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 21);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 18);
  EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), 4);
  RECT client1, item1;
  GetClientRect(w, &client1);
  ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &item1));
  // The client area shrinks by the growth of caption and menu bar together. With earlier heights
  // of 18 each, that would be 39 - 38 = 1. The window already existed, so the change must reach
  // open windows.
  EXPECT_EQ(client0.bottom - client1.bottom, (21 + 18) - (before.iCaptionHeight + before.iMenuHeight + 2));
  EXPECT_GT(item1.right - item1.left, item0.right - item0.left);  // measured in the larger font
  EXPECT_FALSE(records(WM_SETTINGCHANGE, w).empty());

  NONCLIENTMETRICSA bad = before;
  bad.iCaptionHeight = 0;
  EXPECT_FALSE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof bad, &bad, 0));
  // Starts again from good values, so that the wrong structure size is the only reason for the
  // refusal.
  bad = before;
  bad.cbSize = 100;
  EXPECT_FALSE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof bad, &bad, 0));
  // The metrics outlive the window, so the old ones are put back; this also shows that the change
  // can be undone exactly.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, sizeof before, &before, 0));
  RECT client2;
  GetClientRect(w, &client2);
  EXPECT_EQ(client2.bottom, client0.bottom);
}
