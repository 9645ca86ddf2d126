// The library records of a piece (link table, link names, library list,
// library references and the library's own entry) read from arbitrary
// bytes, in a piece whose display icons carry link numbers 1 to 4: a load
// either fails or leaves every lookup in range, and what it loaded is saved
// and loaded again without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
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

void put_record(int slot, int ix, int16_t type, const uint8_t* data, size_t size) {
  const uint16_t number = rm_new_record(rm_make_id(1, 2), type);
  if (!number) return;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(size ? size : 1), MEM_MOVABLE_ZERO);
  if (!h) return;
  if (size) std::memcpy(mem_deref(h), data, size);
  if (rm_put_record(rm_make_id(1, number), type, h, static_cast<uint32_t>(size)) != 0) {
    mem_free(h);
    return;
  }
  rm_release_record(rm_make_id(1, number), 0);
  nd_set_index_slot(slot, ix, number);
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
    started = true;
  }
  clib_init();
  Piece piece;
  if (piece.make(1)) {
    const IconId root = nd_make_id(1, 1);
    for (uint16_t n = 1; n <= 4; ++n) {
      IconId icon = nd_create_icon(1, ND_DISPLAY, "i", 0);
      nd_link_at(icon, root, ND_LIST_MAIN, n);
      nd_set_library_link(icon, n);
    }
    // Five parts, each led by a 16-bit length.
    static const int ix[] = {CL_IX_LINKS, CL_IX_LINK_NAMES, CL_IX_LIST, CL_IX_REFS, CL_IX_OWN_ENTRY};
    static const int16_t types[] = {CL_TYPE_LINKS, CL_TYPE_LINK_NAMES, CL_TYPE_LIST, CL_TYPE_REFS,
                                    CL_TYPE_OWN_ENTRY};
    size_t at = 0;
    for (int k = 0; k < 5 && at + 2 <= size; ++k) {
      size_t n = static_cast<size_t>(data[at] | data[at + 1] << 8);
      at += 2;
      if (n > size - at) n = size - at;
      put_record(1, ix[k], types[k], data + at, n);
      at += n;
    }
    if (clib_file_opened(1) == 0) {
      for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
        const uint16_t link = nd_library_link(i);
        // A kept link counts its icon (a file without link records keeps none).
        if (link && clib_has_links(1) && !clib_link_use_count(1, link)) std::abort();
        char name[64];
        clib_get_link_name(1, link, name, sizeof name);
        (void)cl_resolve_library_link(i);
        (void)clib_link_entry(1, link);
      }
      const int links = clib_count_links(1, 3, 0);
      if (clib_file_saving(1) == 0) {
        clib_file_closing(1);
        if (clib_file_opened(1) != 0) std::abort();  // what was saved loads again
        if (clib_count_links(1, 3, 0) != links) std::abort();
      }
      clib_file_closing(1);
    }
  }
  piece.close(1);
  clib_shutdown();
  return 0;
}
