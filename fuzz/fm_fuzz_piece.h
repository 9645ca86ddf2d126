// A piece in memory for the frame-movie fuzz targets: file 1 made new for
// each input, with one movie icon, and released again.
#pragma once

#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "win/user.h"

namespace fm_fuzz {

struct Piece {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  bool open = false;
  IconId movie = 0;
  Piece() {
    static bool started = false;
    if (!started) {
      mem_set_budget();
      rm_startup();
      nd_files_init();
      started = true;
    }
    file = MemoryFile::Create();
    if (!file) return;
    RecordFileOpen request{file, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    if (rm_open_file(&request) != 0) return;
    handle = rm_file_handle(1);
    open = true;
    if (nd_file_new(1, false) != 0) return;
    movie = nd_create_icon(1, ND_MOVIE, "M", 0);
  }
  ~Piece() {
    if (open) {
      nd_file_release(1);
      rm_close_file(1);
      fs_take_memory_data(handle, nullptr, nullptr);
    }
    if (file) file->Destroy(1);
  }
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;
};

}  // namespace fm_fuzz
