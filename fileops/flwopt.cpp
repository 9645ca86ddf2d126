// The writer's driver: the options of one call, the phases in their order,
// the new file's own records, progress and Cancel.
#include "fileops/flwopt.h"

#include <cstring>
#include <vector>

#include "dialogs/pending.h"
#include "display/button.h"
#include "engine/pending.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "shell/mark.h"
#include "store/ans.h"
#include "store/fgroup.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "store/utils.h"

namespace {

uint16_t g_current_icon = 0;

FlwProgressHooks default_hooks() {
  FlwProgressHooks h;
  h.text = prog_text;
  h.position = prog_pos;
  h.cancelled = prog_cancelled;
  return h;
}

FlwProgressHooks g_hooks = default_hooks();

int store_error(int fallback) {
  return g_rm_error ? g_rm_error : fallback;
}

// The file-level records by directory word, in the order they are stored,
// with what each mode does: C copies, W writes a renumbered copy, 0 drops.
// Records the icon store keeps per icon (titles, stamps, names, marked
// sets, pages) follow their icons instead, and the back-pointers are
// rebuilt. N: the window layout (word 22), its icons renumbered. B: the
// custom buttons (word 31), each with its picture and state records copied
// and renumbered. M: the flowline marks (word 21), their maps renumbered.
struct RecordRow {
  int word;
  char package_piece, package_library, compact_piece, compact_library;
};
constexpr RecordRow kRows[] = {
    {5, 'C', 0, 'C', 0},      {6, 'C', 0, 'C', 0},      {7, 'C', 0, 'C', 0},      {36, 'C', 0, 'C', 0},
    {25, 'C', 'C', 'C', 'C'}, {24, 'C', 'C', 'C', 'C'}, {26, 'C', 'C', 'C', 'C'}, {10, 'C', 'C', 'C', 'C'},
    {12, 'W', 'W', 'W', 'W'}, {17, 'C', 'C', 'C', 'C'}, {13, 'C', 'C', 'C', 'C'}, {16, 'C', 'C', 'C', 'C'},
    {15, 'C', 'C', 'C', 'C'}, {8, 0, 0, 'C', 'C'},      {18, 0, 0, 'C', 0},       {23, 0, 0, 'C', 0},
    {11, 0, 0, 'C', 'C'},     {14, 0, 0, 'C', 'C'},     {33, 0, 0, 'C', 'C'},     {37, 'C', 0, 'C', 0},
    {22, 0, 0, 'N', 0},       {31, 'B', 'B', 'B', 'B'}, {21, 0, 0, 'M', 'M'},
};

char rule_of(const PackageOptions* o, const RecordRow& row) {
  const bool piece = (o->flags & FLW_PIECE) != 0;
  if (o->flags & FLW_PACKAGE) return piece ? row.package_piece : row.package_library;
  return piece ? row.compact_piece : row.compact_library;
}

// The saved window layout names each window's icon in the first word of
// an 8-byte entry under tags 1, 2, ...: the entries keep their order under
// the new numbers, and windows of icons not written are left out.
int renumber_layout(PackageOptions* o, RecordId to, int16_t type) {
  win::HGLOBAL h = rm_get_record(to);
  if (!h) return store_error(RM_ERR_MISSING);
  win::HGLOBAL copy = mem_dup(h);
  const uint32_t size = rm_record_size(to, 1);
  rm_release_record(to, 0);
  if (!copy) return 8;
  win::HGLOBAL out = tag_new_list();
  bool ok = out != nullptr;
  const uint32_t avail = size < mem_get_size(copy) ? size : mem_get_size(copy);
  const auto* list = static_cast<const uint8_t*>(mem_deref(copy));
  int16_t next = 1;
  for (int16_t t = 1; ok && tag_check(list, avail) == 0; ++t) {
    uint16_t n = 0;
    const uint8_t* entry = tag_locate(list, avail, t, &n);
    if (!entry) break;
    if (n != 8) continue;
    uint8_t e[8];
    std::memcpy(e, entry, 8);
    const uint16_t now = flw_new_number(o, static_cast<uint16_t>(e[0] | e[1] << 8));
    if (!now) continue;
    e[0] = static_cast<uint8_t>(now);
    e[1] = static_cast<uint8_t>(now >> 8);
    ok = tag_put(out, next++, e, 8);
  }
  mem_free(copy);
  if (!ok) {
    if (out) mem_free(out);
    return 8;
  }
  if (rm_put_record(to, type, out, tag_hand_size(out)) != 0) {
    mem_free(out);
    return store_error(8);
  }
  rm_release_record(to, 0);
  return 0;
}

// The Start, Stop and third flowline marks, one block each under tags 1 to
// 3, name their map icon in the word at byte 2: the map's new number, or a
// mark left unplaced (all zeros) when the map was not written.
int renumber_marks(PackageOptions* o, RecordId to) {
  for (int16_t tag = 1; tag <= 3; ++tag) {
    uint8_t block[64] = {};
    const uint16_t length = fg_get_len(to, tag);
    if (length < 4 || length > sizeof block) continue;
    fg_get_block(to, tag, block, length);
    const uint16_t old = le_get16(block + 2);
    if (!old) continue;
    const uint16_t now = flw_new_number(o, old);
    if (now) {
      le_put16(block + 2, now);
    } else {
      std::memset(block, 0, length);
    }
    if (fg_put_block(to, MARK_RECORD_TYPE, tag, block, length) != 0) return store_error(8);
  }
  return 0;
}

// The buttons of the copied list still name the source's picture and
// state-data records: each is given copies of its own in the new file.
// A packaged piece keeps only the buttons it uses: the file's default
// button and those of the button responses it writes.
std::vector<bool> used_buttons(const PackageOptions* o) {
  std::vector<bool> used(65536, false);
  const IconId root = nd_make_id(o->source, 1);
  uint8_t word[2] = {};
  if (nd_get_len(root, BTN_DEFAULT_TAG) >= 2 && nd_get_block(root, BTN_DEFAULT_TAG, word, 2) == 2)
    used[le_get16(word)] = true;
  for (const uint16_t old : o->by_new) {
    if (!old) continue;
    const IconId icon = nd_make_id(o->source, old);
    const IconId parent = nd_parent(icon);
    if (parent && nd_icon_type(parent) == ND_INTERACTION && nd_icon_subtype(icon) == ANS_BUTTON_RESPONSE)
      used[static_cast<uint16_t>(nd_get_attr(icon, ANS_BUTTON))] = true;
  }
  return used;
}

int copy_button_data(PackageOptions* o) {
  // Room for every number a button can have: one left out would keep the
  // source's record numbers in the new file.
  std::vector<uint16_t> numbers(65536);
  const int count = btn_list_numbers(o->destination, numbers.data(), static_cast<int>(numbers.size()));
  const bool only_used = (o->flags & FLW_PACKAGE) && (o->flags & FLW_PIECE);
  const std::vector<bool> used = only_used ? used_buttons(o) : std::vector<bool>{};
  for (int i = 0; i < count; ++i) {
    const ButtonId id = btn_make_id(o->destination, numbers[static_cast<size_t>(i)]);
    if (btn_is_builtin(id)) continue;
    if (only_used && !used[numbers[static_cast<size_t>(i)]]) {
      if (fg_delete_block(btn_list_id(o->destination),
                          static_cast<int16_t>(numbers[static_cast<size_t>(i)])) != 0)
        return store_error(8);
      continue;
    }
    ButtonRecord* record = btn_lock_record(id);
    if (!record) continue;  // not a button record: kept as it came
    const int r = btn_copy_data_to_file(record, o->source, o->destination, false);
    btn_unlock_record(id, record, r == 0);
    if (r) return 8;
  }
  return 0;
}

// Copies the record of a directory word into the new file under the first
// free number; the value record has every long text it names copied too.
int copy_file_record(PackageOptions* o, int word, char rule) {
  const bool values = rule == 'W';
  const uint32_t number = nd_index_slot(o->source, word);
  if (!number) return 0;
  const RecordId from = rm_make_id(o->source, number);
  RecordInfo info{};
  if (!rm_record_info(from, &info)) return store_error(RM_ERR_MISSING);
  if (info.memory_size == 0) return 0;
  // Whatever the new file made for the word at its creation gives way.
  if (const uint32_t made = nd_index_slot(o->destination, word)) {
    rm_delete_record(rm_make_id(o->destination, made));
    nd_set_index_slot(o->destination, word, 0);
  }
  const uint16_t at = rm_free_record_number(rm_make_id(o->destination, 2));
  if (!at) return RM_ERR_NO_NUMBER;
  const RecordId to = rm_make_id(o->destination, at);
  if (int r = nd_copy_record(from, to)) return r;
  if (values) {
    win::HGLOBAL h = rm_get_record(to);
    if (!h) return store_error(RM_ERR_MISSING);
    const uint32_t size = rm_record_size(to, 1);
    win::HGLOBAL copy = mem_dup(h);
    rm_release_record(to, 0);
    if (!copy) return 8;
    const uint32_t avail = size < mem_get_size(copy) ? size : mem_get_size(copy);
    const int error = flw_copy_long_texts(o, static_cast<uint8_t*>(mem_lock(copy)), avail);
    mem_unlock(copy);
    if (error) {
      mem_free(copy);
      return error;
    }
    if (rm_put_record(to, info.type, copy, avail) != 0) {
      mem_free(copy);
      return store_error(8);
    }
    rm_release_record(to, 0);
  }
  if (rule == 'N') {
    if (int r = renumber_layout(o, to, info.type)) return r;
  }
  if (rule == 'M') {
    if (int r = renumber_marks(o, to)) return r;
  }
  nd_set_index_slot(o->destination, word, at);
  if (rule == 'B') return copy_button_data(o);
  return 0;
}

// The engine table of a packaged piece (directory word 29): a 4-byte entry
// of the engine's flags for each icon slot, by new number, and 4 more.
constexpr int kEngineTableWord = 29;
constexpr int16_t kEngineTableType = 29;

int write_engine_table(PackageOptions* o) {
  const size_t slots = static_cast<size_t>(o->capacity);
  std::vector<uint8_t> table(4 * slots + 4, 0);
  for (size_t now = 1; now < o->by_new.size() && now < slots; ++now) {
    if (const uint16_t old = o->by_new[now])
      le_put32(table.data() + 4 * now, ex_package_flags(nd_make_id(o->source, old)));
  }
  const uint16_t at = rm_free_record_number(rm_make_id(o->destination, 2));
  if (!at) return RM_ERR_NO_NUMBER;
  win::HGLOBAL block = mem_new_copy(table.data(), static_cast<uint32_t>(table.size()));
  if (!block) return 8;
  const RecordId id = rm_make_id(o->destination, at);
  if (rm_put_record(id, kEngineTableType, block, static_cast<uint32_t>(table.size())) != 0) {
    mem_free(block);
    return store_error(8);
  }
  rm_release_record(id, 0);
  nd_set_index_slot(o->destination, kEngineTableWord, at);
  return 0;
}

int count_records(const PackageOptions* o) {
  int n = 1;
  if ((o->flags & FLW_COMPACT) || (o->flags & FLW_PIECE)) ++n;
  if (o->flags & FLW_COMPACT) ++n;
  for (const RecordRow& row : kRows) {
    if (rule_of(o, row) && nd_index_slot(o->source, row.word)) ++n;
  }
  if (o->flags & FLW_PIECE) ++n;
  if (o->flags & FLW_PACKAGE_PIECE) n += 2;  // the word table and the engine table
  return n + 4 * (o->capacity / 256) + o->media_records;
}

// Step 6: the new file's directory, page 0 and its own records.
int init_file(PackageOptions* o) {
  if (int r = flw_phase(o, 7395)) return r;
  o->record_estimate = count_records(o);
  nd_clear_file_entry(o->destination);
  // The packaged directory is chosen only for the one commit at the end:
  // until then the records may still grow in memory.
  if (int r = rm_prepare_package(o->destination, 0, static_cast<uint32_t>(o->record_estimate + 10))) return r;
  if (int r = nd_file_new(o->destination, (o->flags & FLW_LIBRARY) != 0)) return r;
  nd_file_set_temporary(o->destination, false);
  if (!nd_grow_slots(o->destination, static_cast<uint32_t>(o->capacity))) return store_error(8);
  // Library content brings its variables' values; the library list and
  // links then no longer name what was merged.
  if (o->flags & FLW_PACKAGE_PIECE) {
    if (int r = flw_prepare_variable_values(o)) return r;
    if (o->flags & FLW_RESOLVE_LINKS) {
      if (int r = flw_prepare_library_list(o)) return r;
      if (int r = flw_prepare_library_links(o)) return r;
    }
    if (int r = flw_prepare_link_names(o)) return r;
  }
  for (const RecordRow& row : kRows) {
    const char rule = rule_of(o, row);
    if (!rule) continue;
    int prepared = 0;
    if (flw_prepared_record(o, row.word, &prepared)) {
      if (prepared) return prepared;
      continue;
    }
    if (int r = copy_file_record(o, row.word, rule)) return r;
  }
  if (int r = flw_prepare_styles(o)) return r;
  if (o->flags & FLW_PACKAGE_PIECE) {
    if (int r = write_engine_table(o)) return r;
    if (int r = flw_prepare_functions(o)) return r;
  }
  nd_set_index_format(o->destination, 32);
  return 0;
}

// The packaged form: every record in number order behind the directory
// the runtime reads. The icon store's tables are flushed into records, the
// store lets go of the file, and the records are stored again in number
// order with the slot in packaged output, where each takes its final place
// as it is stored. Its stamp table carries the icons' flags (the store
// reads no file without one) but no editing times.
int commit_packaged(PackageOptions* o) {
  const int dest = o->destination;
  if (int r = nd_file_flush(dest)) return r;
  nd_file_release(dest);
  nd_clear_file_entry(dest);
  struct Held {
    uint16_t number;
    int16_t type;
    win::HGLOBAL block;
    uint32_t size;
  };
  std::vector<Held> records;
  int error = 0;
  for (uint32_t n = 1; n <= 0xFFFF && !error; ++n) {
    RecordInfo info{};
    const RecordId id = rm_make_id(dest, n);
    if (!rm_record_info(id, &info)) continue;
    win::HGLOBAL h = rm_get_record(id);
    if (!h) {
      error = store_error(RM_ERR_MISSING);
      break;
    }
    win::HGLOBAL copy = mem_dup(h);
    rm_release_record(id, 0);
    if (!copy) {
      error = 8;
      break;
    }
    const uint32_t size = info.memory_size < mem_get_size(copy) ? info.memory_size : mem_get_size(copy);
    records.push_back({static_cast<uint16_t>(n), info.type, copy, size});
  }
  for (const Held& r : records) {
    if (!error) error = rm_delete_record(rm_make_id(dest, r.number));
  }
  if (!error) {
    error = rm_prepare_package(dest, 1, static_cast<uint32_t>(records.size()) + 10);
  }
  for (Held& r : records) {
    if (!error) {
      const RecordId id = rm_make_id(dest, r.number);
      if (rm_put_record(id, r.type, r.block, r.size) == 0) {
        rm_release_record(id, 0);
        r.block = nullptr;
      } else {
        error = store_error(8);
      }
    }
    if (r.block) mem_free(r.block);
  }
  return error ? error : rm_commit(dest, 0);
}

int run(PackageOptions* o) {
  // 2. The options and the plan.
  if (int r = flw_count_icons(o)) return r;
  if (o->flags & FLW_PACKAGE) {
    if (int r = flw_phase(o, 7392)) return r;
  }
  // 3. Variables: a piece keeps its own, and the variables that included
  // library content uses join them.
  if (ut_max_number(static_cast<uint32_t>(nd_make_id(o->source, 0))) > UT_MAX_USER) return 8;
  if (o->flags & FLW_PACKAGE_PIECE) {
    if (int r = flw_prepare_variables(o)) return r;
  }
  // 4, 5.
  if (int r = flw_compute_sizes(o)) return r;
  if (int r = flw_renumber_icons(o)) return r;
  // 6 to 8.
  if (int r = init_file(o)) return r;
  if (int r = flw_write_icons(o)) return r;
  if (int r = flw_update_references(o)) return r;
  // 9.
  if (g_hooks.enable_cancel) g_hooks.enable_cancel(0);
  if (int r = flw_update_backpointers(o)) return r;
  // 11. The variable-name look-up table of a piece.
  if (o->flags & FLW_PIECE) {
    if (!ut_name_table_build(o->destination)) {
      nd_set_index_slot(o->destination, UT_IX_NAME_TABLE, 0);
      return 8;
    }
  }
  // 12. Compacting saves as any save does.
  if (!(o->flags & FLW_PACKAGE)) return nd_file_save(o->destination, 0);
  return commit_packaged(o);
}

}  // namespace

FlwProgressHooks& flw_progress_hooks() {
  return g_hooks;
}

uint16_t flw_current_icon() {
  return g_current_icon;
}

int flw_step(PackageOptions* o, bool cancellable) {
  ++o->progress;
  if (g_hooks.position) g_hooks.position(o->progress);
  if (cancellable && g_hooks.cancelled && g_hooks.cancelled()) return FLW_CANCELLED;
  return 0;
}

int flw_phase(PackageOptions* o, int string_id) {
  char text[256] = {};
  if (str_load_resource(text, sizeof text, string_id, 0) > 0 && g_hooks.text) g_hooks.text(text);
  flw_step(o, false);
  if (g_hooks.fail_phase) {
    if (int r = g_hooks.fail_phase(string_id)) return r;
  }
  return 0;
}

int package_file(int mode, int source, int destination) {
  if (!nd_file_is_open(source) || source == destination || destination < 1 || destination >= ND_FILE_COUNT)
    return RM_ERR_BAD_ARGUMENT;
  if (g_hooks.enable_cancel) g_hooks.enable_cancel(0);
  int error = 0;
  {
    PackageOptions o;
    o.source = static_cast<int16_t>(source);
    o.destination = static_cast<int16_t>(destination);
    if (mode & FLW_MODE_KEEP_LINK_NAMES) o.flags |= FLW_KEEP_LINK_NAMES;
    if (mode & FLW_MODE_ALL_INTERNAL) o.flags |= FLW_ALL_LIBRARIES_INTERNAL;
    if (mode & FLW_MODE_REFERENCED_ONLY) o.flags |= FLW_REFERENCED_ONLY;
    if (mode & FLW_MODE_MEDIA_INTERNAL) o.flags |= FLW_MEDIA_INTERNAL;
    o.flags |= (mode & FLW_MODE_PACKAGE) ? FLW_PACKAGE : FLW_COMPACT;
    o.flags |= nd_file_is_library(source) ? FLW_LIBRARY : FLW_PIECE;
    if ((o.flags & FLW_PACKAGE) && (o.flags & FLW_PIECE)) o.flags |= FLW_PACKAGE_PIECE;
    try {
      error = run(&o);
    } catch (const std::bad_alloc&) {
      error = 8;
    }
    g_current_icon = o.current_icon;
  }
  // 13. The new file's pages are flushed whatever happened; the caller
  // closes and removes a file that failed.
  if (nd_file_is_open(destination)) nd_file_flush(destination);
  if (g_hooks.enable_cancel) g_hooks.enable_cancel(1);
  return error;
}
