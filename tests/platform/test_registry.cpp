// The read-only classes root (the web page handler, content types from the
// MIME table), file URLs of Windows paths, starting programs by their
// command line, and the ODBC installer known by its system name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "test_kernel_util.h"
#include "win/odbcinst.h"
#include "win/registry.h"
#include "win/shell.h"

using namespace win;
using kernel_test::TempDir;
namespace fs = std::filesystem;

namespace {

// PATH for the length of a test, put back afterwards.
struct PathScope {
  std::string saved;
  explicit PathScope(const std::string& path) {
    char buf[8192];
    DWORD n = GetEnvironmentVariableA("PATH", buf, sizeof buf);
    // On success n is the length without the NUL; for a buffer too small it is the size needed,
    // and the check keeps assign inside buf.
    saved.assign(buf, n < sizeof buf ? n : 0);
    ::setenv("PATH", path.c_str(), 1);
  }
  // Being a destructor, this also runs when an ASSERT leaves the test early.
  ~PathScope() { ::setenv("PATH", saved.c_str(), 1); }
};

// The `#!` line lets the file be started directly, and the permissions give its owner the execute
// right.
void make_program(const fs::path& p, const std::string& body) {
  kernel_test::write_file(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all);
}

// A failed query comes back as its code in angle brackets, so a comparison with the expected text
// fails and prints the reason.
std::string default_value(const char* key, LONG* result = nullptr) {
  char buf[300] = "";
  LONG size = sizeof buf;
  LONG r = RegQueryValueA(HKEY_CLASSES_ROOT, key, buf, &size);
  if (result) *result = r;
  return r == ERROR_SUCCESS ? std::string(buf) : std::string("<") + std::to_string(r) + ">";
}

// Waits (on the program's own schedule, not a time limit the test checks)
// for a file a started program writes.
std::string wait_for(const fs::path& p) {
  // Up to 500 polls of 10 ms; a file that never appears then reads as an empty string.
  for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return kernel_test::read_file(p);
}

}  // namespace

TEST(Registry, WebPagesOpenWithTheDesktopOpenerWhileItIsOnThePath) {
  TempDir dir;
  make_program(dir.path() / "xdg-open", "exit 0\n");
  {
    // PATH holds this one folder only, so an opener installed on the machine cannot affect the
    // result.
    PathScope path(dir.path().string());
    EXPECT_EQ(default_value(".htm"), "htmlfile");
    EXPECT_EQ(default_value(".HTML"), "htmlfile");
    EXPECT_EQ(default_value("HTMLFILE\\shell\\open\\command"), "xdg-open \"%1\"");
    // The same through an opened key and its named-value form.
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "htmlfile\\shell", 0, KEY_READ, &k), ERROR_SUCCESS);
    HKEY cmd;
    ASSERT_EQ(RegOpenKeyExA(k, "open\\command", 0, KEY_READ, &cmd), ERROR_SUCCESS);
    char buf[64];
    DWORD size = sizeof buf, type = 0;
    ASSERT_EQ(RegQueryValueExA(cmd, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf), "xdg-open \"%1\"");
    EXPECT_EQ(type, REG_SZ);
    // `xdg-open "%1"` has 13 characters, and the size counts the NUL as well.
    EXPECT_EQ(size, 14u);
    // Too small: the size needed, NUL included.
    size = 4;
    // An empty value name means the key's default value, as null does above.
    EXPECT_EQ(RegQueryValueExA(cmd, "", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(RegCloseKey(cmd), ERROR_SUCCESS);
    // A closed handle is refused from then on, both for a second close and for a query.
    EXPECT_EQ(RegCloseKey(cmd), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueA(cmd, nullptr, buf, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  }
  // This folder is never made, so no opener can be found: the command key disappears while the
  // .htm class stays.
  PathScope none((dir.path() / "empty").string());
  LONG r = 0;
  default_value("htmlfile\\shell\\open\\command", &r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(default_value(".htm"), "htmlfile");
}

TEST(Registry, ContentTypesComeFromTheMimeTable) {
  TempDir dir;
  kernel_test::write_file(dir.path() / "mime.types",
                          "# types\r\ntext/html\t\thtml htm\r\nimage/png png\nmessage/rfc822 eml mime\n"
                          "not-a-type xyz\n");
  // The table stays set beyond this test, so it is put back with null at the end.
  test::set_mime_types_file((dir.path() / "mime.types").c_str());
  struct Case {
    const char* key;
    const char* value;  // null: missing
  } cases[] = {
      {".png", "image/png"}, {".PNG", "image/png"}, {".eml", "message/rfc822"}, {".htm", "text/html"},
      {".xyz", nullptr},     {".gif", nullptr},     {".png\\x", nullptr},       {"png", nullptr},
  };
  for (const Case& c : cases) {
    HKEY k;
    // The missing cases differ in cause: .xyz is listed under a type without a slash, .gif is not
    // listed, .png has no subkey x, and "png" lacks its dot.
    LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, c.key, 0, KEY_READ, &k);
    if (!c.value) {
      EXPECT_EQ(r, ERROR_FILE_NOT_FOUND) << c.key;
      continue;
    }
    ASSERT_EQ(r, ERROR_SUCCESS) << c.key;
    char buf[64] = "";
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "Content Type", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS)
        << c.key;
    EXPECT_EQ(std::string(buf), c.value) << c.key;
    RegCloseKey(k);
  }
  test::set_mime_types_file(nullptr);
  HKEY k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, MimeTableReader) {
  // A # ends the line even in its middle, so y is kept and c dropped. Blanks around the words and
  // a CR are skipped, e/f has no extension to give, noslash and the quoted type are not types, and
  // of g/h only bad.ext is passed over, since it contains a dot.
  const std::string text = "a/b x y#c\n#z/z q\n\t c/d \t w\r\n e/f\nnoslash t\ng/h bad.ext ok\n\"/\" k";
  auto pairs = test::parse_mime_types(text.data(), text.size());
  std::vector<std::pair<std::string, std::string>> want{
      {"x", "a/b"}, {"y", "a/b"}, {"w", "c/d"}, {"ok", "g/h"}};
  EXPECT_EQ(pairs, want);
  // Null text gives no pairs, whatever length comes with it.
  EXPECT_TRUE(test::parse_mime_types(nullptr, 5).empty());
}

TEST(UrlFromPath, DrivePathsBecomeEscapedFileUrls) {
  TempDir dir;
  char url[512];
  DWORD size = sizeof url;
  ASSERT_EQ(UrlCreateFromPathA(dir.win("a b,c#%.htm").c_str(), url, &size, 0), S_OK);
  // The blank, comma, # and % become %20, %2C, %23 and %25, while the dot and the slashes stay.
  const std::string want = "file://" + dir.path().string() + "/a%20b%2Cc%23%25.htm";
  EXPECT_EQ(std::string(url), want);
  // On success the size is the length without the NUL; when the buffer is too small it is the size
  // needed with the NUL, one more.
  EXPECT_EQ(size, want.size());
  // Too small: nothing written, the size needed.
  size = 5;
  url[0] = 'x';
  EXPECT_EQ(UrlCreateFromPathA(dir.win("a b,c#%.htm").c_str(), url, &size, 0), E_POINTER);
  EXPECT_EQ(size, want.size() + 1);
  EXPECT_EQ(url[0], 'x');
  size = sizeof url;
  EXPECT_EQ(UrlCreateFromPathA("", url, &size, 0), E_INVALIDARG);
  EXPECT_EQ(UrlCreateFromPathA("C:\\a|b", url, &size, 0), E_INVALIDARG);
}

TEST(CreateProcess, StartsTheCommandLinesProgramWithItsWords) {
  TempDir dir;
  // The script writes its words to a .tmp file and renames it, so wait_for cannot see a
  // half-written .out file.
  make_program(dir.path() / "rec dir" / "rec.sh",
               "printf '%s\\n' \"$@\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0.out\"\n");
  // The quoted first word is the program. Of the rest, "a b" stays one word, and the backslash
  // before the quote makes it a literal one: c"d.
  std::string line = "\"" + dir.win("rec dir\\rec.sh") + "\" \"a b\" c\\\"d e";
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  EXPECT_EQ(si.cb, sizeof si);
  PROCESS_INFORMATION pi{};
  // With no program name given, the program comes from the command line, which must be a writable
  // buffer.
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  EXPECT_EQ(wait_for(dir.path() / "rec dir" / "rec.sh.out"), "a b\nc\"d\ne\n");

  std::string missing = "\"" + dir.win("none.sh") + "\" x";
  SetLastError(0);
  EXPECT_FALSE(
      CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  char empty[] = "";
  EXPECT_FALSE(CreateProcessA(nullptr, empty, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
}

TEST(OdbcInstaller, IsTheSystemLibraryWhateverFileCarriesItsName) {
  TempDir dir;
  // This text could not load as a library, so a successful load by its full path shows that the
  // name decides.
  kernel_test::write_file(dir.path() / "ODBCCP32.DLL", "not a library");
  for (const std::string& name :
       {std::string("odbccp32.dll"), std::string("ODBCCP32"), dir.win("ODBCCP32.DLL")}) {
    HMODULE m = LoadLibraryA(name.c_str());
    ASSERT_TRUE(m) << name;
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "SQLConfigDataSource")),
              reinterpret_cast<void*>(&SQLConfigDataSource))
        << name;
    // The installer shares its module handle with KERNEL32.
    EXPECT_EQ(m, GetModuleHandleA("KERNEL32")) << name;
    FreeLibrary(m);
  }
}
