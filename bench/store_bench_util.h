// What the store benchmarks share: the record manager started once for the
// whole run (benchmarks may run in any order, interleaved), and files synced
// to the disk before a timer starts.
#pragma once

#include <string>

#include "frame/mem32_w.h"
#include "store/record.h"
#include "win/kernel.h"

namespace store_bench {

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
