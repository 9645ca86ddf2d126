// Shared fixtures of the importer tests: a temporary folder named by Windows
// paths, an importer library loaded from the build's program folder with
// its exports bound by name, and a host-side record that advances the
// current frame after each frame as the host does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/movieimp.h"
#include "test_folder.h"
#include "win/kernel.h"

namespace immtest {

namespace fs = std::filesystem;

inline std::string win_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct TempFolder {
  fs::path dir;
  explicit TempFolder(const std::string& tag) {
    dir = fs::temp_directory_path() /
          ("q5imm-" + tag + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// An importer library and its bound exports.
struct Importer {
  win::HMODULE module{};
  MovieImpGetInfo get_info = nullptr;
  MovieImpGetType get_type = nullptr;
  MovieImpGetError get_error = nullptr;
  MovieImpEntry open = nullptr, next = nullptr, close = nullptr;
  MovieImpWep wep = nullptr;

  explicit Importer(const char* file) {
    const std::string path = win_path(fs::path(Q5_PROGRAM_DIR) / file);
    module = win::LoadLibraryA(path.c_str());
    if (!module) return;
    get_info = reinterpret_cast<MovieImpGetInfo>(win::GetProcAddress(module, "GetInfo"));
    get_type = reinterpret_cast<MovieImpGetType>(win::GetProcAddress(module, "GetType"));
    get_error = reinterpret_cast<MovieImpGetError>(win::GetProcAddress(module, "GetError"));
    open = reinterpret_cast<MovieImpEntry>(win::GetProcAddress(module, "OpenMovie"));
    next = reinterpret_cast<MovieImpEntry>(win::GetProcAddress(module, "NextMovieFrame"));
    close = reinterpret_cast<MovieImpEntry>(win::GetProcAddress(module, "CloseMovie"));
    wep = reinterpret_cast<MovieImpWep>(win::GetProcAddress(module, "WEP"));
  }
  ~Importer() {
    if (module) win::FreeLibrary(module);
  }
  bool bound() const { return module && get_info && get_type && get_error && open && next && close && wep; }
};

// The host's side of one open movie.
struct Session {
  const Importer& imp;
  std::string path;
  MovieImportRecord r{};
  bool opened = false;
  Session(const Importer& i, std::string p) : imp(i), path(std::move(p)) {
    r.path = path.c_str();
    r.frame_rate = 30.0;
  }
  int open() {
    opened = true;
    return imp.open(&r);
  }
  // Frees a frame block handed over, as the host does after showing it.
  void release() {
    if ((r.flags & MIR_HOST_FREES) && r.bits_handle) {
      EXPECT_FALSE(win::GlobalFree(win::HGLOBAL(r.bits_handle)));
      r.bits_handle = 0;
      r.bits = nullptr;
    }
  }
  // One frame; the current frame advances after a frame is shown.
  int next() {
    release();
    const int ok = imp.next(&r);
    if (ok) ++r.current_frame;
    return ok;
  }
  ~Session() {
    release();
    if (opened) imp.close(&r);
  }
};

}  // namespace immtest
