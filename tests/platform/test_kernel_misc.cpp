// The clock and its hook, global atoms, libraries, the last error and system
// information.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "test_kernel_util.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user_peers.h"

using namespace win;
using kernel_test::TempDir;
using kernel_test::write_file;
namespace fs = std::filesystem;

// Exported under its plain C name because TheProgramItself looks it up as "kernel_test_exported"
// through GetProcAddress on the program's own handle. That test also passes its address to
// module_from_address, so the function has to be defined in the test program itself and not in a
// library.
extern "C" __attribute__((visibility("default"))) int kernel_test_exported() {
  return 42;
}

namespace {

// The clock starts 16 ticks below the 32-bit limit, so advancing by 0x20 carries over: 0xFFFFFFF0
// + 0x20 is 0x100000010. The 32-bit count keeps 0x10 while GetTickCount64 keeps the whole sum.
TEST(KernelClock, HandDrivenClockWrapsAt32Bits) {
  test::set_tick(0xFFFFFFF0u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  LARGE_INTEGER f, c1, c2;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  test::advance_tick(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
  ASSERT_TRUE(QueryPerformanceCounter(&c2));
  // Multiplying by 1000 before dividing keeps the milliseconds. Integer division of 32 ms worth of
  // counts by the counts per second would give 0.
  EXPECT_EQ((c2.QuadPart - c1.QuadPart) * 1000 / f.QuadPart, 0x20);
  Sleep(250);  // advances the hand-driven clock at once
  EXPECT_EQ(GetTickCount(), 0x10u + 250);

  // The rest measures real waiting. On the hand-driven clock Sleep would only move the count and
  // return at once.
  test::use_real_clock();
  DWORD a = GetTickCount();
  Sleep(20);
  DWORD b = GetTickCount();
  // Unsigned subtraction gives the right span even if the tick count wraps between the two
  // readings. The lower bound is 5 ms under the requested 20 to allow for a coarse tick, and the
  // upper one leaves room for a busy machine.
  EXPECT_GE(b - a, 15u);
  EXPECT_LT(b - a, 5000u);
}

TEST(KernelProcesses, RunningProgramsAreFoundByIdAndGoneOnesAreNot) {
  HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_TRUE(self);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(CloseHandle(self));
  EXPECT_FALSE(GetExitCodeProcess(self, &code));  // closed
  // Clearing the last error first proves that the failing call set the code, not an earlier call.
  // The other error checks do the same for the same reason.
  SetLastError(0);
  EXPECT_FALSE(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0x7FFFFFFE));  // above any id
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
}

TEST(KernelAtoms, StringAndIntegerAtoms) {
  ATOM a = GlobalAddAtomA("Q5W Test Atom");
  // 0xC000 divides the two kinds of atom: string atoms are numbered from there up, integer atoms
  // lie below it.
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtomA("q5w TEST atom"), a);  // counted again
  EXPECT_EQ(GlobalFindAtomA("Q5W TEST ATOM"), a);
  char buf[64];
  // The count leaves out the NUL: "Q5W Test Atom" has 13 characters. A buffer of 4 therefore
  // yields 3 characters and the NUL.
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 13u);
  EXPECT_STREQ(buf, "Q5W Test Atom");  // the first spelling
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, 4), 3u);
  EXPECT_STREQ(buf, "Q5W");
  EXPECT_NE(GlobalAddAtomA("Another"), a);

  // Two adds gave the atom two references, and the finds in between added none, so it takes two
  // deletes to remove it. GlobalDeleteAtom returns 0 on success and the atom itself on failure,
  // which is how the third call shows that nothing was left.
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("q5w test atom"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("q5w test atom"), 0);
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // gone
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 0u);

  // A "#" followed by a decimal number names the integer atom of that value, just as MAKEINTATOM
  // does. The valid range is 1 to 0xBFFF, so "#0" and "#49152" test the values just outside its
  // two ends.
  EXPECT_EQ(GlobalAddAtomA("#123"), 123);
  EXPECT_EQ(GlobalAddAtomA(MAKEINTATOM(77)), 77);
  EXPECT_EQ(GlobalFindAtomA("#123"), 123);
  EXPECT_EQ(GlobalGetAtomNameA(123, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "#123");
  EXPECT_EQ(GlobalDeleteAtom(123), 0);
  EXPECT_EQ(GlobalAddAtomA("#0"), 0);
  EXPECT_EQ(GlobalAddAtomA("#49152"), 0);     // 0xC000 is not an integer atom
  EXPECT_GE(GlobalAddAtomA("#12x"), 0xC000);  // not a number: a string atom
  // An atom name may hold at most 255 characters; this one is one too long.
  EXPECT_EQ(GlobalAddAtomA(std::string(256, 'a').c_str()), 0);
  EXPECT_EQ(GlobalAddAtomA(""), 0);
}

// The loader's table belongs to the whole process, so each test has to free as often as it loads.
// A reference left behind would keep the library loaded, and the next test's load would no longer
// be a first load that calls the entry point.
class KernelLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    ASSERT_GT(n, 0u);
    std::string s(exe, n);
    // The text up to the last backslash is the program's folder, so KernelTestLib.so has to be
    // placed beside the test program. The assertion below stops the test before its body runs if
    // it is not there.
    lib_ = s.substr(0, s.rfind('\\')) + "\\KernelTestLib.so";
    ASSERT_TRUE(fs::exists(host_path(lib_.c_str()))) << lib_;
  }
  std::string lib_;
  TempDir dir_;
};

TEST_F(KernelLibrary, LoadByPathBindAndFree) {
  EXPECT_TRUE(IsLoadableLibraryFile(lib_.c_str()));
  HMODULE m = LoadLibraryA(lib_.c_str());
  ASSERT_TRUE(m);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(m, "testlib_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // MAKEINTRESOURCE puts a number where the name pointer goes, so this looks up entry number 5.
  // Number 6 below is not exported and gives null.
  auto ord = reinterpret_cast<int (*)()>(GetProcAddress(m, MAKEINTRESOURCE(5)));
  ASSERT_NE(ord, nullptr);
  EXPECT_EQ(ord(), 5);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "no_such_entry"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(6)), nullptr);

  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(m, name, sizeof name);
  EXPECT_TRUE(equal_nocase(std::string(name, n), lib_));
  // The handle lookup ignores case and extension: ".dll" here and no extension further down both
  // find the module loaded from a ".so" file. It adds no reference, so the two loads are balanced
  // by exactly two frees.
  EXPECT_EQ(GetModuleHandleA("kerneltestlib.dll"), m);

  // A bare name finds the same library beside the program, as NAME.so.
  HMODULE again = LoadLibraryA("KERNELTESTLIB.DLL");
  EXPECT_EQ(again, m);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(GetModuleHandleA("KernelTestLib"), m);  // still one reference
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleA("KernelTestLib"), nullptr);
  SetLastError(0);
  // After the last free the old handle value is stale. FreeLibrary reports it as invalid and
  // GetProcAddress returns null.
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(m, "testlib_add"), nullptr);
}

// Pairs of module handle value and reason, in the order of the calls. The tests share this list,
// so a test that checks its size clears it first.
std::vector<std::pair<unsigned, unsigned>> g_entry_calls;
// Runs after the call is recorded; null means record only. A test that sets it has to put null
// back, or loads in later tests would run it too.
void (*g_on_entry)(unsigned reason) = nullptr;
// Default visibility and C linkage let a loaded library bind to this function in the program by
// its plain name.
extern "C" __attribute__((visibility("default"))) void testlib_entry_seen(unsigned module, unsigned reason) {
  g_entry_calls.push_back({module, reason});
  if (g_on_entry) g_on_entry(reason);
}
extern "C" {
// While this is 1 the library's start fails, so it has to go back to 0 before any further load can
// succeed.
__attribute__((visibility("default"))) int testlib_refuse_start = 0;
}

// A library's end call may wait for another thread that loads libraries:
// the loader's table is not held across it.
TEST_F(KernelLibrary, AnEndCallCanWaitForAThreadThatLoads) {
  // The hook is a plain function pointer, and only a lambda without captures converts to one.
  // Static locals can be used in it without being captured.
  static std::future<bool> loaded;
  static std::thread worker;
  static bool loaded_during_the_call = false;
  g_on_entry = [](unsigned reason) {
    if (reason != DLL_PROCESS_DETACH) return;
    std::promise<bool> done;
    loaded = done.get_future();
    // GetModuleHandleA needs the loader's table. If FreeLibrary held the table across the end
    // call, this thread would block, the wait would run out and the flag would stay false, so the
    // test would fail instead of hanging. The promise cannot be copied, so it is moved into the
    // thread.
    worker = std::thread(
        [p = std::move(done)]() mutable { p.set_value(GetModuleHandleA("KERNEL32") != nullptr); });
    // A liveness bound, not a speed figure: the thread needs the table.
    loaded_during_the_call = loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  };
  HMODULE m = LoadLibraryA(lib_.c_str());
  ASSERT_TRUE(m);
  EXPECT_TRUE(FreeLibrary(m));
  g_on_entry = nullptr;
  // Joining after FreeLibrary has returned lets the thread finish even if the table had been held
  // during the call.
  worker.join();
  EXPECT_TRUE(loaded_during_the_call);
  EXPECT_TRUE(loaded.get());
  g_entry_calls.clear();
}

TEST_F(KernelLibrary, EntryPointSeesFirstLoadAndLastFreeWithItsOwnHandle) {
  g_entry_calls.clear();
  HMODULE m = LoadLibraryA(lib_.c_str());
  ASSERT_TRUE(m);
  HMODULE again = LoadLibraryA(lib_.c_str());
  EXPECT_TRUE(FreeLibrary(again));
  ASSERT_EQ(g_entry_calls.size(), 1u);  // only the first load starts it
  // The entry point receives the same handle value that LoadLibraryA returned to the caller.
  EXPECT_EQ(g_entry_calls[0], std::make_pair(m.v, DLL_PROCESS_ATTACH));
  EXPECT_TRUE(FreeLibrary(m));
  ASSERT_EQ(g_entry_calls.size(), 2u);
  EXPECT_EQ(g_entry_calls[1], std::make_pair(m.v, DLL_PROCESS_DETACH));

  // A library that refuses to start is not loaded.
  testlib_refuse_start = 1;
  SetLastError(0);
  EXPECT_FALSE(LoadLibraryA(lib_.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(GetModuleHandleA("KernelTestLib"), nullptr);
  testlib_refuse_start = 0;
  // The refused load did call the entry point with the attach reason, so the count goes from 2 to
  // 3, but no detach call follows it. The load below shows that the refusal left nothing behind.
  ASSERT_EQ(g_entry_calls.size(), 3u);
  EXPECT_EQ(g_entry_calls[2].second, DLL_PROCESS_ATTACH);
  HMODULE later = LoadLibraryA(lib_.c_str());
  EXPECT_TRUE(later);
  EXPECT_TRUE(FreeLibrary(later));
  g_entry_calls.clear();
}

TEST_F(KernelLibrary, FoundByTheExistenceProbeAsTheLoaderDoes) {
  // The program's loader probes with OpenFile, tests the file, then loads the
  // path found: "NAME.DLL" leads to "NAME.so" beside the program.
  OFSTRUCT of;
  // OF_EXIST only tests for the file, so there is no handle to close; the path found comes back in
  // szPathName.
  ASSERT_EQ(OpenFile("KERNELTESTLIB.DLL", &of, OF_EXIST), 1);
  std::string found = of.szPathName;
  EXPECT_TRUE(equal_nocase(found, lib_)) << found;
  EXPECT_TRUE(IsLoadableLibraryFile(found.c_str()));
  HMODULE m = LoadLibraryA(found.c_str());
  ASSERT_TRUE(m);
  EXPECT_TRUE(FreeLibrary(m));
  // Replaces the three characters ".so", so the probe gets a full path ending in ".DLL" instead of
  // a bare name.
  std::string as_dll = lib_.substr(0, lib_.size() - 3) + ".DLL";
  EXPECT_EQ(OpenFile(as_dll.c_str(), &of, OF_EXIST), 1);
}

TEST_F(KernelLibrary, MissingAndForeignFiles) {
  SetLastError(0);
  EXPECT_FALSE(LoadLibraryA(dir_.win("missing.dll").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  SetLastError(0);
  EXPECT_FALSE(LoadLibraryA("Q5W_NO_SUCH_LIBRARY.DLL"));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  write_file(dir_.path() / "fake.so", "this is only text, not a library\n");
  SetLastError(0);
  EXPECT_FALSE(IsLoadableLibraryFile(dir_.win("fake.so").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  SetLastError(0);
  // The wrong-format error, and not ERROR_MOD_NOT_FOUND, proves that "FAKE.DLL" led to the
  // existing fake.so.
  EXPECT_FALSE(LoadLibraryA(dir_.win("FAKE.DLL").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  SetLastError(0);
  EXPECT_FALSE(IsLoadableLibraryFile(dir_.win("absent.so").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(KernelLibrary, TheProgramItself) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_TRUE(self);
  auto f = reinterpret_cast<int (*)()>(GetProcAddress(self, "kernel_test_exported"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 42);
  // Freeing the program's own handle succeeds but unloads nothing; the next lookup returns the
  // same handle.
  EXPECT_TRUE(FreeLibrary(self));
  EXPECT_EQ(GetModuleHandleA(nullptr), self);
  EXPECT_EQ(module_from_address(reinterpret_cast<const void*>(&kernel_test_exported)), self);

  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  std::string s(name, n);
  EXPECT_EQ(s.substr(s.rfind('\\') + 1), "platform_tests");
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, 5), 5u);  // cut, NUL-terminated
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(name), 4u);
}

TEST(KernelError, LastErrorBelongsToTheThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD other = 1;
  // The variable starts at 1, so reading ERROR_SUCCESS proves that the new thread stored its own
  // fresh value.
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // SetErrorMode returns the mode it replaces, so this one call both restores the old mode and
  // reads back the one set above.
  EXPECT_EQ(SetErrorMode(old), SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

TEST(KernelSystem, VersionAndProcessor) {
  // The major version is in the low byte and the minor version in the byte above it, here 5 and 0.
  DWORD v = GetVersion();
  EXPECT_EQ(LOBYTE(v), 5);
  EXPECT_EQ(HIBYTE(LOWORD(v)), 0);
  EXPECT_EQ(v & 0x80000000u, 0u);  // the NT line
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  ASSERT_TRUE(GetVersionExA(&vi));
  EXPECT_EQ(vi.dwMajorVersion, 5u);
  EXPECT_EQ(vi.dwMinorVersion, 0u);
  EXPECT_EQ(vi.dwPlatformId, VER_PLATFORM_WIN32_NT);
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  EXPECT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
  // The size field tells GetVersionExA which structure it was given. 20 matches neither of the two
  // accepted above, so the call fails.
  vi.dwOSVersionInfoSize = 20;
  EXPECT_FALSE(GetVersionExA(&vi));

  SYSTEM_INFO si;
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwProcessorType, PROCESSOR_INTEL_PENTIUM);
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
#if defined(__x86_64__)
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE));
#endif
  EXPECT_FALSE(IsProcessorFeaturePresent(999));
  DebugBreak();  // no debugger: nothing happens
}

TEST(KernelSystem, CodePages) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
  CPINFO cp;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &cp));
  EXPECT_EQ(cp.MaxCharSize, 1u);
  EXPECT_EQ(cp.LeadByte[0], 0);

  test::set_code_page(932);
  EXPECT_EQ(GetACP(), 932u);
  // The lead bytes of code page 932 run from 0x81 to 0x9F and from 0xE0 to 0xFC. This loop tests
  // the four ends, the next one the values just outside them and a plain letter. GetCPInfo lists
  // the same ranges as pairs closed by two zeros.
  for (int c : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsDBCSLeadByte(static_cast<BYTE>(c))) << c;
  for (int c : {0x41, 0x80, 0xA0, 0xDF, 0xFD}) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(c))) << c;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &cp));
  EXPECT_EQ(cp.MaxCharSize, 2u);
  const BYTE want[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(std::memcmp(cp.LeadByte, want, sizeof want), 0);
  test::set_code_page(1252);
  // The Ex form takes the code page as an argument, so it answers for 932 although 1252 is active
  // again.
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x81));
  EXPECT_FALSE(GetCPInfo(65001, &cp));
}

TEST(KernelSystem, EnvironmentAndNames) {
  char buf[8];
  // A buffer of 1 is too small, so the result is the size needed with the NUL. The successful call
  // returns the length without it, hence need - 1.
  DWORD need = GetEnvironmentVariableA("PATH", buf, 1);
  ASSERT_GT(need, 1u);
  std::string path(need, '\0');
  EXPECT_EQ(GetEnvironmentVariableA("PATH", path.data(), need), need - 1);
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableA("Q5W_SURELY_NOT_SET_ANYWHERE", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

  char name[64];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(size, std::strlen(name));
  EXPECT_LE(size, MAX_COMPUTERNAME_LENGTH);
  for (char c : std::string(name)) EXPECT_FALSE(c >= 'a' && c <= 'z');
  DWORD tiny = 1;
  EXPECT_FALSE(GetComputerNameA(name, &tiny));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  // On success the size is the length without the NUL, but on failure it is the size needed with
  // it, one more.
  EXPECT_EQ(tiny, size + 1);

  // The size goes in as capacity and comes out as length, so it has to be set again before each
  // call. GetUserNameA counts the NUL, unlike GetComputerNameA.
  size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(size, std::strlen(name) + 1);

  std::string cmd = GetCommandLineA();
  EXPECT_NE(cmd.find("platform_tests"), std::string::npos);
  // This compares the two pointers, not the texts: repeated calls have to return the same buffer.
  EXPECT_EQ(GetCommandLineA(), GetCommandLineA());
}

}  // namespace
