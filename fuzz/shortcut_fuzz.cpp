// Shortcut files of arbitrary bytes: the file layer replaces a path naming
// one by the target that the shell link reader finds in it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/fsp.h"
#include "frame/fspglue.h"
#include "win/kernel.h"
#include "win/kernel_fsextra.h"

namespace {

const std::string& link_path() {
  static std::string path = [] {
    char folder[262];
    win::GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "q5fuzz-" + std::to_string(win::GetTickCount()) + ".lnk";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string& path = link_path();
  win::HANDLE f =
      win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
  if (f == win::INVALID_HANDLE_VALUE) return 0;
  win::DWORD written = 0;
  win::WriteFile(f, data, static_cast<win::DWORD>(size), &written, nullptr);
  win::CloseHandle(f);
  char target[262];
  win::ShellLinkGetTargetA(path.c_str(), target, sizeof target);
  win::ShellLinkGetTargetA(path.c_str(), target, 8);
  FilePath* p = nullptr;
  if (fsp_new_from_text(path.c_str(), &p) == 0 && p) {
    p->ResolveShortcut();
    char text[262];
    fsp_get_text(p, text, sizeof text);
  }
  fsp_free(p);
  return 0;
}
