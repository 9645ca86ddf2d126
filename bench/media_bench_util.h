// What the media benchmarks share: a scratch folder removed at the end, the
// file table, record manager, icon store and component host started once,
// and a new piece made in file slot 1.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "host/vokstart.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace media_bench {

// A host path as the program's Windows-style paths spell it.
inline std::string win_path(const std::filesystem::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct Host {
  std::filesystem::path dir;
  explicit Host(const char* prefix) {
    dir = std::filesystem::temp_directory_path() /
          (std::string(prefix) + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
  }
  // Called once the benchmark's source files are written.
  void start() {
    mem_set_budget();
    fs_table_create();
    rm_startup();
    nd_files_init();
    vok_host_start_all();
  }
  ~Host() {
    vok_host_stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  int create_piece(const char* name) {
    FilePath* p = nullptr;
    fsp_new_from_text(win_path(dir / name).c_str(), &p);
    RecordFileOpen request{p, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int r = nd_file_create(&request, 1);
    fsp_free(p);
    return r;
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
};

}  // namespace media_bench
