// Opens arbitrary bytes as an icon clipboard block, as data another running
// copy put on the clipboard: the block file in slot 24, its clipboard
// record's header and tables, and the icons the tables name.
#include <cstddef>
#include <cstdint>

#include "frame/mem32_w.h"
#include "shell/clip.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static bool started = false;
  if (!started) {
    mem_set_budget();
    rm_startup();
    nd_files_init();
    started = true;
  }
  // The header alone, as a reader checks it first.
  ClipHeader header;
  cb_header_unpack(data, static_cast<uint32_t>(size), &header);
  win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
  if (!bytes) return 0;
  MemoryFile* file = nullptr;
  if (cb_open_block_file(bytes, static_cast<uint32_t>(size), RM_SIG_CLIPBOARD, &file) == 0) {
    ClipTables tables;
    if (cb_read_record(&header, &tables) == 0) {
      int seen = 0;
      for (const ClipIconMapEntry& e : tables.icons) {
        const IconId copy = nd_make_id(CB_FILE, e.copy);
        if (nd_is_valid_icon(copy) && ++seen < 2000) {
          nd_parent(copy);
          nd_sibling_index(copy);
        }
      }
    }
    cb_close_block_file(file);
  }
  mem_free(bytes);
  return 0;
}
