// Opens arbitrary bytes as a piece and compacts and packages it: each run
// must answer an error or write a file that opens again, without reading
// outside any record of the damaged source. The records library content
// rewrites (names, values, the library list and links) are read the same,
// and every record of the source is also taken for a list of counted
// entries: read, searched, counted down and replaced.
#include <cstddef>
#include <cstdint>

#include "fileops/flwopt.h"
#include "fileops/resed_w.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "piece_input.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

// Writes the source into a memory file in slot 25 and opens the result.
void write_and_reopen(int mode) {
  MemoryFile* out = MemoryFile::Create();
  if (!out) return;
  const uint32_t sig = (mode & FLW_MODE_PACKAGE) ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE;
  RecordFileOpen target{out, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, sig, 1};
  if (rm_open_file(&target) == 0) {
    const RmFileHandle handle = rm_file_handle(FLW_DESTINATION);
    const int r = package_file(mode, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    win::HGLOBAL data = nullptr;
    uint32_t length = 0;
    fs_take_memory_data(handle, &data, &length);
    if (r == 0 && data && !(mode & FLW_MODE_PACKAGE)) {
      // What the writer made opens and reads as a piece.
      MemoryFile* again = MemoryFile::Create();
      if (again) {
        again->SetData(data, length, length);
        RecordFileOpen open{again, 2, 0, ut_record_file_header, RM_SIG_PIECE, 0};
        if (rm_open_file(&open) == 0) {
          const RmFileHandle h2 = rm_file_handle(2);
          if (nd_file_open_slot(2, false) == 0) {
            for (uint32_t n = 1; n < nd_slot_count(2) && n < 4000; ++n) nd_icon_type(nd_make_id(2, n));
            nd_file_release(2);
          }
          rm_close_file(2);
          fs_take_memory_data(h2, nullptr, nullptr);
        }
        again->Destroy(1);
      }
    }
    if (data) mem_free(data);
  }
  out->Destroy(1);
}

// The library-content preparations over the damaged source's own records:
// its variable names and values, its library list and its link table.
void prepare_library_content() {
  PackageOptions o;
  o.source = 1;
  o.destination = FLW_DESTINATION;
  o.flags = FLW_PACKAGE | FLW_PIECE | FLW_PACKAGE_PIECE | FLW_RESOLVE_LINKS;
  if (flw_count_icons(&o) != 0 || flw_prepare_variables(&o) != 0) return;
  if (flw_prepare_variable_values(&o) != 0) return;
  if (flw_prepare_library_list(&o) == 0) flw_prepare_library_links(&o);
}

// Each record of the source read as counted entries, then changed through
// them: a damaged list must stop each operation, never be read past.
int count_entry(int, const uint8_t* bytes, uint32_t length, int count, void* user) {
  auto* sum = static_cast<uint32_t*>(user);
  *sum += length + static_cast<uint32_t>(count);
  if (length) *sum += bytes[0] + bytes[length - 1];
  return 1;
}
void counted_entries() {
  // The records a small damaged piece holds lie among the first numbers.
  for (uint32_t n = 1; n < 64; ++n) {
    const RecordId record = rm_make_id(1, n);
    RecordInfo info{};
    if (!rm_record_info(record, &info)) continue;
    uint32_t sum = 0;
    resed_for_each_counted(record, count_entry, &sum);
    static const uint8_t probe[4] = {1, 2, 3, 4};
    const int found = resed_find_equal_in_record(record, probe, sizeof probe);
    for (int id : {1, 2, found}) {
      uint32_t length = resed_entry_length(record, id);
      resed_use_count(record, id);
      if (uint8_t* bytes = resed_lock_entry(record, id, &length)) {
        resed_unlock_entry(record, id, 0, bytes);
      }
    }
    const int added = resed_add_to_record(record, info.type, probe, sizeof probe, 1);
    if (added) resed_replace_entry(record, info.type, added, probe, 2);
    resed_change_count(record, 1, -1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz_piece::Input input(data, size, 0);
  if (!input.open) return 0;
  if (nd_file_open_slot(1, false) == 0) {
    write_and_reopen(0);
    write_and_reopen(FLW_MODE_PACKAGE);
    prepare_library_content();
    counted_entries();
    nd_file_release(1);
  }
  return 0;
}
