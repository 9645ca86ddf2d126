// Runtime program files of arbitrary bytes: the 32-bit and 16-bit readers,
// the stamp of a copy for either runtime and the exchange of its icons.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fileops/pef.h"
#include "fileops/pkgrt.h"
#include "fileops/resed_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"

namespace {

// Runs each input through the executable readers by way of a fixed-size in-memory file, whose
// read, seek and write callbacks share one position. The 32-bit lookups come first, because the
// resource swap after them may write into the same buffer. Stamping then starts again from the
// untouched input, with a new memory file for each runtime.
struct Memory {
  std::vector<uint8_t> bytes;
  int32_t at = 0;
};

int32_t read_cb(void* c, void* buffer, uint32_t count) {
  auto* m = static_cast<Memory*>(c);
  // Cannot wrap below zero, since seeks and writes keep the position between 0 and the size; at
  // the end a read returns 0.
  const uint32_t left = static_cast<uint32_t>(m->bytes.size()) - static_cast<uint32_t>(m->at);
  const uint32_t n = count < left ? count : left;
  if (n) std::memcpy(buffer, m->bytes.data() + m->at, n);
  m->at += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}
int32_t seek_cb(void* c, int32_t offset, int origin) {
  auto* m = static_cast<Memory*>(c);
  const int64_t base = origin == 0 ? 0 : origin == 1 ? m->at : static_cast<int64_t>(m->bytes.size());
  const int64_t to = base + offset;
  // The end itself is a valid position, and a refused seek leaves the old one in place.
  if (to < 0 || to > static_cast<int64_t>(m->bytes.size())) return -1;
  m->at = static_cast<int32_t>(to);
  return m->at;
}
int32_t write_cb(void* c, const void* buffer, uint32_t count) {
  auto* m = static_cast<Memory*>(c);
  // A write that would pass the end is refused whole, so the buffer never grows: with 10 bytes and
  // the position at 8, a count of 3 returns -1 and moves nothing. The 64-bit sum keeps a huge
  // count from wrapping.
  if (static_cast<uint64_t>(m->at) + count > m->bytes.size()) return -1;
  if (count) std::memcpy(m->bytes.data() + m->at, buffer, count);
  m->at += static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

void stamp(const uint8_t* data, size_t size, uint16_t runtime) {
  MemoryFile* m = fsp_new_memory_file(nullptr, 0, 0);
  if (!m) return;
  FilePath* destination = nullptr;
  if (fs_create_file(m) == 0 && fsp_new_from_text("C:\\KIOSK.EXE", &destination) == 0) {
    FsFile f = fs_open_file(m, FS_MODE_READ_WRITE);
    if (f.handle &&
        fs_write_file(f, data, static_cast<uint32_t>(size), FS_FROM_START, 0) == static_cast<int32_t>(size)) {
      PackagingRequest request;
      request.destination = destination;
      request.source = 1;
      request.runtime = runtime;
      pkg_stamp_runtime(request, f, static_cast<uint32_t>(size));
    }
    if (f.handle) fs_take_memory_data(f, nullptr, nullptr);
  }
  fsp_free(destination);
  fsp_free(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    mem_set_budget();
    fs_table_create();
    pkg_set_ticks_for_test(0x1a2b);
    return true;
  }();
  (void)ready;
  if (size > (1u << 20)) return 0;
  Memory memory{std::vector<uint8_t>(data, data + size)};
  const ExeIo io{&memory, read_cb, seek_cb, write_cb};
  PefFile pe;
  if (pef_open(io, &pe) == PEF_OK) {
    uint32_t at = 0, length = 0;
    pef_export_name_offset(pe, &at);
    for (uint16_t id : {2, 5}) pef_find_resource(pe, 14, id, &at, &length);
  }
  uint32_t a = 0, la = 0, b = 0, lb = 0;
  // The swap runs only when both lookups succeed, so it never gets the zero placeholders.
  if (resed_ne_find_resource(io, 14, 2, &a, &la) && resed_ne_find_resource(io, 14, 4, &b, &lb))
    resed_swap_resources(io, a, la, b, lb);
  stamp(data, size, PKG_RUNTIME_32);
  stamp(data, size, PKG_RUNTIME_16);
  return 0;
}
