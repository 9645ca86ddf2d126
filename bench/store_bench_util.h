// What the store benchmarks share: the record manager started once for the
// whole run (benchmarks may run in any order, interleaved), and files synced
// to the disk before a timer starts.
#pragma once

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/record.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace store_bench {

// A stored text record holding only its characters (a 76-byte header of
// version 10 with a 400 x 300 layout, then the text).
inline std::vector<uint8_t> stored_text(const std::string& text) {
  std::vector<uint8_t> b(76 + text.size() + text.size() % 2, 0);
  le_put32(&b[0], 10);
  le_put16(&b[8], 400);
  le_put16(&b[10], 300);
  le_put32(&b[38], static_cast<uint32_t>(text.size()));
  b[72] = 1;
  std::memcpy(&b[76], text.data(), text.size());
  return b;
}

// A fresh folder under the temporary folder, mapped to a drive letter for
// the benchmark's Windows paths, and removed with everything in it at the
// end.
struct DriveFolder {
  std::filesystem::path dir;
  DriveFolder(char drive, const char* prefix) {
    dir = std::filesystem::temp_directory_path() /
          (std::string(prefix) + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    win::test::map_drive(drive, dir.string().c_str());
  }
  ~DriveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Starts the record manager the first time; it stays up until the program
// ends, whichever benchmark runs first or last.
inline bool store_up() {
  static const bool up = [] {
    mem_set_budget();
    return rm_startup() == 1;
  }();
  return up;
}

// Flushes a file (a Windows path) to the disk, so that writing back a copy
// made before the timer is not paid inside it.
inline bool sync_file(const std::string& win_path) {
  win::HANDLE h = win::CreateFileA(win_path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE,
                                   win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                   0, win::HANDLE{});
  if (h == win::INVALID_HANDLE_VALUE) return false;
  bool ok = win::FlushFileBuffers(h) != 0;
  win::CloseHandle(h);
  return ok;
}

}  // namespace store_bench
