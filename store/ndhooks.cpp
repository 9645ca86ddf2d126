// The icon store's hooks and the piece-file services it installs for the
// character maps.
#include "store/ndhooks.h"

#include "frame/charmap.h"
#include "store/fgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

// Holds the one table of hooks that higher subsystems fill in, and keeps the character maps of
// each piece file. The options are a long value on icon 1, while the two tables are blocks in a
// record whose number sits in an index slot. nd_install_foundation_hooks hands the four load and
// save functions to the character map code.
NdFileHooks g_hooks;

constexpr int kErrNoRecord = 5003;
constexpr int kTableSize = 256;

IconId icon1_of(int file) {
  return rm_make_id(file, 1);
}

int load_options(int file, int32_t* options) {
  return nd_get_long(icon1_of(file), CMAP_TAG_OPTIONS, options);
}

int save_options(int file, int32_t options) {
  return nd_put_long(icon1_of(file), CMAP_TAG_OPTIONS, options);
}

int load_table(int file, int t, uint8_t* table) {
  const uint32_t number = nd_index_slot(file, CMAP_INDEX_SLOT) & 0xFFFF;
  if (number == 0 || t < 0 || t > 1) return 0;
  const RecordId record = rm_make_id(file, number);
  const int16_t tag = t == 0 ? CMAP_TAG_TABLE0 : CMAP_TAG_TABLE1;
  // The stored length is checked before the read, so a block of another size is refused and the
  // caller's 256-byte buffer stays untouched.
  if (fg_get_len(record, tag) != kTableSize) return 0;
  return fg_get_block(record, tag, table, kTableSize) == kTableSize ? 1 : 0;
}

int save_maps(int file, int32_t options, const uint8_t* table0, const uint8_t* table1) {
  uint32_t number = nd_index_slot(file, CMAP_INDEX_SLOT) & 0xFFFF;
  if (number == 0) {
    number = rm_new_record(rm_make_id(file, 2)) & 0xFFFFu;
    if (number == 0) return kErrNoRecord;
    // The slot is set before the blocks are written, so a later save finds this record and makes
    // no second one.
    nd_set_index_slot(file, CMAP_INDEX_SLOT, number);
  }
  const RecordId record = rm_make_id(file, number);
  int err = save_options(file, options);
  int e0 = fg_put_block(record, CMAP_RECORD_TYPE, CMAP_TAG_TABLE0, table0, kTableSize);
  int e1 = fg_put_block(record, CMAP_RECORD_TYPE, CMAP_TAG_TABLE1, table1, kTableSize);
  // All three writes have been tried by now; the first error in the order options, table 0, table
  // 1 is answered.
  return err ? err : e0 ? e0 : e1;
}

}  // namespace

NdFileHooks& nd_file_hooks() {
  return g_hooks;
}

void nd_install_foundation_hooks() {
  CmapHooks& cmap = cmap_hooks();
  cmap.load_options = load_options;
  cmap.save_options = save_options;
  cmap.load_table = load_table;
  cmap.save_maps = save_maps;
}
