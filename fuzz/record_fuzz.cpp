// Opens arbitrary bytes as a record file held in a memory-based file and
// reads every record; with the first byte's low bit set, the file is also
// opened for writing, changed, committed (compaction mode from bits 1-2) and
// closed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "store/record.h"
#include "store/rmhole.h"

namespace {

struct Visit {
  RecordId ids[64];
  int count;
};

void read_all(int slot) {
  Visit v{};
  rm_for_each_entry(
      slot,
      [](RecordId id, void* a, RecordInfo*) {
        auto* visit = static_cast<Visit*>(a);
        if (visit->count < 64) visit->ids[visit->count++] = id;
      },
      &v);
  for (int i = 0; i < v.count; ++i) {
    win::HGLOBAL h = rm_get_record(v.ids[i]);
    if (h) {
      volatile uint8_t sink = 0;
      uint32_t size = rm_record_size(v.ids[i], 1);
      const auto* p = static_cast<const uint8_t*>(mem_lock(h));
      for (uint32_t k = 0; p && k < size; k += 97) sink = static_cast<uint8_t>(sink + p[k]);
      mem_unlock(h);
      rm_release_record(v.ids[i], 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static bool started = false;
  if (!started) {
    rm_startup();
    started = true;
  }
  const uint8_t mode = data[0];
  ++data;
  --size;
  MemoryFile* file = MemoryFile::Create();
  if (!file) return 0;
  win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
  file->SetData(bytes, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  mem_free(bytes);
  const bool write = mode & 1;
  RecordFileOpen request{
      file, 1, static_cast<uint16_t>(write ? RM_OPEN_WRITE : 0), ut_record_file_header, RM_SIG_ANY, 0};
  if (rm_open_file(&request) == 0) {
    read_all(1);
    if (write) {
      win::HGLOBAL h = mem_alloc(40, MEM_MOVABLE_ZERO);
      if (rm_put_record(rm_make_id(1, 2), 35, h, 40) == 0) {
        rm_release_record(rm_make_id(1, 2), 0);
      } else {
        mem_free(h);
      }
      rm_delete_record(rm_make_id(1, 3));
      rm_commit(1, (mode >> 1) & 3);
      read_all(1);
    }
    // A memory-based file keeps its data in the file layer until taken.
    RmFileHandle handle = rm_file_handle(1);
    rm_close_file(1);
    fs_take_memory_data(handle, nullptr, nullptr);
  }
  file->Destroy(1);
  return 0;
}
