// Settings files of arbitrary bytes: the profile functions read sections,
// keys and whole sections from them and write into them, through the
// platform's reader and its temporary-file writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "win/kernel.h"

namespace {

// The file this run works on, in the temporary folder.
const std::string& settings_path() {
  static std::string path = [] {
    char folder[262];
    char name[300];
    win::GetTempPathA(sizeof folder, folder);
    if (!win::GetTempFileNameA(folder, "fzi", 0, name)) return std::string();
    return std::string(name);
  }();
  return path;
}

void put_file(const std::string& path, const uint8_t* data, size_t size) {
  win::HANDLE f =
      win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
  if (f == win::INVALID_HANDLE_VALUE) return;
  win::DWORD written = 0;
  win::WriteFile(f, data, static_cast<win::DWORD>(size), &written, nullptr);
  win::CloseHandle(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string& path = settings_path();
  if (path.empty()) return 0;
  put_file(path, data, size);
  const char* file = path.c_str();
  char names[512];
  char value[128];
  char small[4];
  // Every section name, then every key of the first sections, with buffers
  // large and small.
  win::DWORD n = win::GetPrivateProfileStringA(nullptr, nullptr, "", names, sizeof names, file);
  win::GetPrivateProfileStringA(nullptr, nullptr, "", small, sizeof small, file);
  int sections = 0;
  for (win::DWORD at = 0; at < n && names[at] && sections < 4; ++sections) {
    std::string section = names + at;
    at += static_cast<win::DWORD>(section.size()) + 1;
    char keys[512];
    win::DWORD k = win::GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, sizeof keys, file);
    for (win::DWORD kat = 0; kat < k && keys[kat];) {
      std::string key = keys + kat;
      kat += static_cast<win::DWORD>(key.size()) + 1;
      win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "def", value, sizeof value, file);
      win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "def", small, sizeof small, file);
      win::GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file);
    }
    char whole[1024];
    win::GetPrivateProfileSectionA(section.c_str(), whole, sizeof whole, file);
    win::GetPrivateProfileSectionA(section.c_str(), small, sizeof small, file);
  }
  win::GetPrivateProfileStringA("Options", "Where", "", value, sizeof value, file);
  // Writes go through the same reader on a damaged file.
  if (size && (data[0] & 1)) {
    win::WritePrivateProfileStringA("Options", "Where", "fuzz", file);
    win::WritePrivateProfileStringA("Options", nullptr, nullptr, file);
    win::WritePrivateProfileSectionA("New", "a=1\0b=2\0", file);
  }
  return 0;
}
