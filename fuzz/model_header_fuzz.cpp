// Opens arbitrary bytes as a model file on disk: the header reader of the
// model commands (silently, as the template scan does) and the bank's scan
// of a folder holding the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileops/gdbank.h"
#include "fileops/modelhdr.h"
#include "frame/mem32_w.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static bool started = false;
  static std::string folder;
  if (!started) {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    char temp[261] = {};
    win::GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "q5modelfuzz\\";
    win::CreateDirectoryA(folder.substr(0, folder.size() - 1).c_str(), nullptr);
    gd_bank_set_quiet(true);
    started = true;
  }
  const std::string path = folder + "fuzzed.q5d";
  win::HANDLE f = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (f == win::INVALID_HANDLE_VALUE) return 0;
  win::DWORD written = 0;
  win::WriteFile(f, data, static_cast<win::DWORD>(size), &written, nullptr);
  win::CloseHandle(f);
  ModelHeader m;
  if (models_open_header(path.c_str(), true, &m) == 0 && m.tag8) mem_free(m.tag8);
  GuideObjectBank bank;
  gd_bank_init(&bank, 2);
  gd_rescan_folder_at(&bank, folder);
  gd_bank_free(&bank);
  return 0;
}
