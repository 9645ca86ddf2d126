// Arbitrary bytes opened as a piece in file slot 1 for the store's fuzz
// targets: the record manager and icon store are started once, the bytes
// go into a memory file, and the slot is closed and the file freed when
// the input is done, whatever the target did with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace fuzz_piece {

struct Input {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  bool open = false;  // the record manager holds slot 1
  Input(const uint8_t* data, size_t size, uint16_t open_flags) {
    static const bool started = [] {
      mem_set_budget();
      rm_startup();
      nd_files_init();
      return true;
    }();
    (void)started;
    file = MemoryFile::Create();
    if (!file) return;
    win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
    file->SetData(bytes, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
    mem_free(bytes);
    RecordFileOpen request{file, 1, open_flags, ut_record_file_header, RM_SIG_PIECE, 0};
    if (rm_open_file(&request) != 0) return;
    // A memory-based file keeps its data in the file layer until taken.
    handle = rm_file_handle(1);
    open = true;
  }
  ~Input() {
    if (open) {
      rm_close_file(1);
      fs_take_memory_data(handle, nullptr, nullptr);
    }
    if (file) file->Destroy(1);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
};

}  // namespace fuzz_piece
