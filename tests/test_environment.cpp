// The running-copies folder of every test program: one of its own, made
// before the first test, so test programs running side by side never take
// each other for running copies of the program (a piece open in one would
// read as "open elsewhere" in the next, and each question to a copy that
// does not pump messages waits out its time-out). Copies of the program a
// test starts inherit the folder and still find each other. A folder given
// from outside is kept.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct OwnRuntimeFolder {
  std::string folder;
  OwnRuntimeFolder() {
    const char* given = ::getenv("Q5W_RUNTIME_DIR");
    if (given && *given) return;
    char name[] = "/tmp/q5w-tests-XXXXXX";
    if (!::mkdtemp(name)) return;
    folder = name;
    ::setenv("Q5W_RUNTIME_DIR", name, 1);
  }
  ~OwnRuntimeFolder() {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

OwnRuntimeFolder g_own_runtime_folder;

}  // namespace
