// The flowline marks read from arbitrary tagged blocks of their record in a
// piece holding a map, a framework, an interaction and a display icon:
// every mark read is unplaced (all zeros) or stands in a list its map has,
// at a position from 1 to one past the end; answering where it stands and
// saving it then reading it back again gives the same marks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frame/fsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "shell/mark.h"
#include "store/fgroup.h"
#include "store/ndgroup.h"
#include "store/ndheader.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

struct Piece {
  MemoryFile* file = nullptr;
  RmFileHandle handle{};
  bool open = false;
  bool make(int slot) {
    file = MemoryFile::Create();
    if (!file) return false;
    RecordFileOpen request{
        file, static_cast<int16_t>(slot), RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    if (rm_open_file(&request) != 0) return false;
    handle = rm_file_handle(slot);
    open = nd_file_new(slot, false) == 0;
    return open;
  }
  void close(int slot) {
    if (open) nd_file_release(slot);
    if (file) {
      rm_close_file(slot);
      fs_take_memory_data(handle, nullptr, nullptr);
      file->Destroy(1);
    }
  }
};

IconId add(IconId parent, int16_t type, int list) {
  IconId icon = nd_create_icon(1, type, "i", 0);
  if (icon) nd_link_at(icon, parent, list, nd_child_list_count(parent, list) + 1);
  return icon;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    str_init_text("E");
    nd_file_hooks().current_file = [] { return 1; };
    started = true;
  }
  Piece piece;
  if (piece.make(1)) {
    const IconId root = nd_make_id(1, 1);
    const IconId map = add(root, ND_MAP, ND_LIST_MAIN);
    for (int n = 0; n < 3; ++n) add(map, ND_DISPLAY, ND_LIST_MAIN);
    const IconId frame = add(map, ND_FRAMEWORK, ND_LIST_MAIN);
    add(frame, ND_MAP, ND_LIST_ENTRY);
    const IconId k = add(map, ND_INTERACTION, ND_LIST_MAIN);
    add(k, ND_MAP, ND_LIST_MAIN);
    const uint16_t number = rm_free_record_number(rm_make_id(1, 2));
    nd_set_open_file_header(1, NdHeaderRecord::Marks, number);
    const RecordId id = rm_make_id(1, number);
    // Entries: a 16-bit tag, a byte of length and the bytes.
    size_t at = 0;
    while (at + 3 <= size) {
      const auto tag = static_cast<int16_t>(le_get16(data + at));
      size_t len = data[at + 2];
      at += 3;
      if (len > size - at) len = size - at;
      if (tag != 0 && len) fg_put_block(id, MARK_RECORD_TYPE, tag, data + at, static_cast<uint16_t>(len));
      at += len;
    }
    mark_load(1);
    FlowlineMark read[3];
    mark_copy_all(read);
    for (int m = 0; m < 3; ++m) {
      const FlowlineMark& f = read[m];
      if (!f.position) {
        if (!(f == FlowlineMark{})) std::abort();
        continue;
      }
      if (f.list < ND_LIST_MAIN || f.list > ND_LIST_EXIT || !nd_is_valid_icon(f.map)) std::abort();
      if (f.position < 1 || f.position > nd_child_list_count(f.map, f.list) + 1) std::abort();
      mark_icon_at(m);
      IconId where = 0;
      int list = 0;
      if (mark_get_place(m, &where, &list) != f.position || where != f.map || list != f.list) std::abort();
    }
    if (mark_save(1) != 0) std::abort();
    mark_load(1);
    FlowlineMark again[3];
    mark_copy_all(again);
    for (int m = 0; m < 3; ++m)
      if (!(again[m] == read[m])) std::abort();
    mark_reset();
  }
  piece.close(1);
  return 0;
}
