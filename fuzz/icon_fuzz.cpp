// Opens arbitrary bytes as a piece: a record file in memory whose index,
// header pages and data pages the icon store loads and checks. Then every
// icon's header and data are read and the flowline tree is walked from the
// root, and a sound file is changed and saved, a damaged one refused.
#include <cstddef>
#include <cstdint>

#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "piece_input.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

int count_icon(IconId, void* user) {
  return ++*static_cast<int*>(user) < 5000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz_piece::Input input(data, size, RM_OPEN_WRITE);
  if (!input.open) return 0;
  if (nd_file_open_slot(1, false) == 0) {
    const uint32_t slots = nd_slot_count(1);
    char block[64];
    for (uint32_t n = 1; n <= slots && n <= 2000; ++n) {
      const IconId id = nd_make_id(1, n);
      if (nd_icon_type(id) == ND_FREE) continue;
      nd_icon_subtype(id);
      nd_get_block(id, 1001, block, sizeof block);
      nd_get_entry_text(id, block, sizeof block);
      nd_parent(id);
      nd_child_count(id);
    }
    int seen = 0;
    nd_walk(nd_make_id(1, 2), 0, count_icon, &seen);
    if (nd_file_fault(1) == 0) {
      nd_put_block(nd_make_id(1, 2), 5, "fuzz", 4);
      nd_create_icon(1, ND_CALC, "", 0);
    }
    nd_file_save(1, 0);
    nd_file_release(1);
  }
  return 0;
}
