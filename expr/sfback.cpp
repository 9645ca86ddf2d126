// BackDoor(selector, ...): the selector arrives as an integer, the further
// arguments unconverted. An integer argument counts only when it holds an
// integer; every operation answers and reports nothing.
#include "expr/sfback.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/exsound.h"
#include "expr/evxvert.h"
#include "fileops/cltable.h"
#include "fileops/pending.h"
#include "frame/cache.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/waitcurs.h"
#include "host/cmi.h"
#include "host/pending.h"
#include "shell/pending.h"
#include "store/backref.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/rmlru.h"
#include "store/rmstats.h"
#include "store/tag.h"
#include "store/utils.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "win/kernel.h"

namespace {

constexpr IconAttrKey kPictureFlag = 0x2030308;
// The type under which fill_file stores its records.
constexpr int16_t kFillType = -2;
constexpr int kFileCount = 26;

// The arguments behind the selector, counted from 0: for BackDoor(24, 2, 100, 5) count is 3 and
// integer(0) is 2. The cells belong to the caller. integer() checks neither index nor kind, so
// has_integer or a successful conversion must come first.
struct Args {
  int count;
  ExprValue* v;
  bool has_integer(int i) const { return i < count && v[i].kind == VK_INTEGER; }
  int32_t integer(int i) const { return ev_integer(&v[i]); }
};

ExprValue* empty(ExprValue* cell) {
  ev_init_value(cell);
  return cell;
}

ExprValue* integer(ExprValue* cell, int32_t x) {
  ev_set_integer(x, cell);
  return cell;
}

// Takes the block over and frees it once the string is set, so the caller must not use the handle
// afterwards. A null block answers the empty string.
ExprValue* text(ExprValue* cell, win::HGLOBAL block) {
  if (!block) return empty(cell);
  ev_set_string(cell, static_cast<const char*>(mem_lock(block)));
  mem_unlock(block);
  mem_free(block);
  return cell;
}

bool file_open(int file) {
  // The range is tested first, so nd_file_is_open is asked only about numbers 1 to 26.
  return file >= 1 && file <= kFileCount && nd_file_is_open(file);
}

int current_file() {
  // The hook may be unset. The answer 0 then means no current file, and file_open refuses it.
  const auto current = nd_file_hooks().current_file;
  return current ? current() : 0;
}

// The physical memory as the 32-bit budget counts it.
uint32_t physical_memory() {
  win::MEMORYSTATUS ms{};
  // The call requires the structure's size to be filled in beforehand.
  ms.dwLength = sizeof(ms);
  win::GlobalMemoryStatus(&ms);
  const uint64_t total = ms.dwTotalPhys;
  // Clamped rather than cut to 32 bits: 8 GB is 0x200000000 and would otherwise read as 0.
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

// 1: the offscreen buffers (1 none, 2 the second, else both).
ExprValue* set_buffers(ExprValue* cell, const Args& a) {
  if (!a.has_integer(0)) return integer(cell, 0);
  const int32_t m = a.integer(0);
  return integer(cell, scr_set_buffering(m == 1 ? 1 : m == 2 ? 2 : 3));
}

ExprValue* picture_flag(ExprValue* cell, const Args& a) {
  if (!a.has_integer(0)) return integer(cell, 0);
  const IconId icon = static_cast<IconId>(a.integer(0));
  // The number comes from the script, so it is checked as an icon before its attributes are read.
  return integer(cell, nd_is_valid_icon(icon) && nd_get_attr(icon, kPictureFlag) ? 1 : 0);
}

ExprValue* object_cache(ExprValue* cell, const Args& a) {
  // The answer -1 tells a missing argument from 0, a cache that could not be set up. A negative
  // size counts as 0.
  if (!a.has_integer(0)) return integer(cell, -1);
  const int32_t n = a.integer(0);
  return integer(cell, cache_init(n > 0 ? n : 0) ? 1 : 0);
}

// 7: a typo must not hand the record cache more memory than the machine
// has, nor wrap the budget round below zero.
ExprValue* raise_budget(ExprValue* cell, Args& a) {
  if (a.count < 1 || ev_is_empty(&a.v[0])) return integer(cell, 0);
  if (ev_convert_value(&a.v[0], VK_INTEGER) != VK_INTEGER) return integer(cell, 0);
  // Added in 64 bits, since the budget is unsigned and the change signed: a budget of 1000 and a
  // change of -5000 give -4000, which becomes 0. A sum above the physical memory becomes that
  // amount.
  const int64_t wanted = static_cast<int64_t>(g_mem_budget) + a.integer(0);
  const int64_t top = physical_memory();
  g_mem_budget = static_cast<uint32_t>(wanted < 0 ? 0 : wanted > top ? top : wanted);
  return integer(cell, static_cast<int32_t>(g_mem_budget));
}

// 8: font name (a string), size and what (converted; what 0 when absent).
ExprValue* font_query(ExprValue* cell, Args& a) {
  if (a.count < 2 || a.v[0].kind != VK_STRING) return empty(cell);
  if (ev_convert_value(&a.v[1], VK_INTEGER) != VK_INTEGER) return empty(cell);
  int32_t what = 0;
  if (a.count >= 3) {
    if (ev_convert_value(&a.v[2], VK_INTEGER) != VK_INTEGER) return empty(cell);
    what = a.integer(2);
  }
  const std::string name = ev_value_as_text(&a.v[0]);
  const int32_t size = a.integer(1);
  // tft_find takes a 16-bit size; without this test 65548 would be looked up as 12.
  if (size < INT16_MIN || size > INT16_MAX) return empty(cell);
  const int font = tfn_find(FONT_PLATFORM_WIN, name.c_str());
  // A font that is not found (0) leaves the record 0 and the style null, so the one test below
  // covers every failed lookup.
  const int record = font ? tft_find(font, static_cast<int16_t>(size)) : 0;
  TextStyle* style = record ? tft_lock_entry(record) : nullptr;
  if (!style) return empty(cell);
  // The mapping state is which of the record's two metric blocks counts:
  // state 2 the Windows block, 1 the Mac block, which a record without a
  // Mac size cannot take.
  switch (what) {
    case 0:
      ev_set_string(cell, style->win.scalable ? "outline" : "bitmap");
      break;
    case 1:
      ev_set_string(cell, (style->flags & FONT_FLAG_WIN) ? "win" : "mac");
      break;
    case 2:
      integer(cell, style->mac.size);
      break;
    case 100:
    case 101:
      font_style_set_platform(style, what == 101);
      empty(cell);
      break;
    default:
      empty(cell);
      break;
  }
  tft_unlock(record);
  return cell;
}

ExprValue* name_index(ExprValue* cell, const Args& a) {
  if (a.count != 1 || !a.has_integer(0)) return empty(cell);
  const int file = current_file();
  // A nonzero argument builds the table and answers 1 or 0, with 0 also when there is no current
  // file. Zero drops the table and answers the empty string.
  if (a.integer(0)) return integer(cell, file && ut_name_table_build(file) ? 1 : 0);
  if (file) ut_name_table_drop(file);
  return empty(cell);
}

ExprValue* back_pointers(ExprValue* cell, const Args& a) {
  if (!a.has_integer(0) || !file_open(a.integer(0))) return integer(cell, 0);
  waitcurs_begin();
  const bool ok = bk_rebuild_file(a.integer(0));
  waitcurs_end();
  return integer(cell, ok ? 1 : 0);
}

ExprValue* statistics(ExprValue* cell, const Args& a) {
  uint32_t size = 0;
  // The dump is taken before the reset, so BackDoor(15, 1) still answers the figures gathered up
  // to this call.
  win::HGLOBAL dump = rm_stats_dump(&g_rm_stats, &size);
  if (a.has_integer(0) && a.integer(0) == 1) rm_stats_reset();
  return text(cell, dump);
}

ExprValue* file_path(ExprValue* cell, const Args& a) {
  if (!a.has_integer(0) || !file_open(a.integer(0))) return empty(cell);
  const int entry = cl_find_open_file(a.integer(0));
  FilePath* path = entry ? cl_open_file_new_path(entry) : nullptr;
  if (!path) return empty(cell);
  char buffer[1024];
  const int e = fsp_get_full_text(path, buffer, sizeof buffer);
  // Freed before the error is tested, so that both outcomes release the path.
  fsp_free(path);
  if (e) return empty(cell);
  ev_set_string(cell, buffer);
  return cell;
}

// The file's record of a type, made when asked for and missing (0: none).
RecordId file_record(int file, int16_t type, bool make) {
  // Index slot 0 means the file has no record of this type. A new number is entered in the slot
  // before returning, so the next call finds the same record and further entries gather in it.
  uint32_t number = nd_index_slot(file, type);
  if (number || !make) return number ? rm_make_id(file, number) : 0;
  number = rm_free_record_number(rm_make_id(file, 2));
  if (!number) return 0;
  nd_set_index_slot(file, type, number);
  return rm_make_id(file, number);
}

// A copy of an icon's tagged block as a list (empty when it has none).
std::vector<uint8_t> icon_block(IconId icon, int16_t tag) {
  std::vector<uint8_t> out;
  win::HGLOBAL h = nd_get_hand(icon, tag);
  if (!h) return out;
  const uint32_t n = mem_get_size(h);
  out.resize(n);
  // The bytes are copied out so that the handle can be unlocked and freed here; callers can later
  // delete the icon's block and still hold its contents.
  std::memcpy(out.data(), mem_lock(h), n);
  mem_unlock(h);
  mem_free(h);
  return out;
}

bool copy_entry(int file, int16_t type, int16_t tag, const std::vector<uint8_t>& list) {
  // True means there is nothing left to write: an absent table, or one without this tag, counts as
  // success, so an entry missing from the second or third table does not stop the move.
  if (list.empty()) return true;
  uint16_t length = 0;
  const uint8_t* data = tag_locate(list.data(), static_cast<uint32_t>(list.size()), tag, &length);
  if (!data) return true;
  const RecordId record = file_record(file, type, true);
  return record && fg_put_block(record, static_cast<uint16_t>(type), tag, data, length) == 0;
}

// Moves the tables of one icon into the file's records: the icon's blocks
// go only once every entry is written, so that a failure half way loses
// nothing the file does not already hold.
bool move_icon_tables(int file, IconId icon) {
  // Block 87 leads: its tags decide which entries are moved, and 86 and 88 are only asked for the
  // same tags. Entries of 87 go to the file's record of type 12, those of 86 to type 11 and those
  // of 88 to type 19.
  const std::vector<uint8_t> main = icon_block(icon, 87);
  const std::vector<uint8_t> second = icon_block(icon, 86);
  const std::vector<uint8_t> third = icon_block(icon, 88);
  const uint32_t avail = static_cast<uint32_t>(main.size());
  for (int n = 0; !main.empty(); ++n) {
    const int16_t tag = tag_nth(main.data(), avail, n);
    if (!tag) break;
    const RecordId held = file_record(file, 12, false);
    // An entry the file already holds under the tag wins over the icon's. As icons are taken in
    // order from 1 to 6, the lowest number wins where two carry the same tag.
    if (held && fg_get_len(held, tag)) continue;
    if (!copy_entry(file, 12, tag, main)) return false;
    if (!copy_entry(file, 11, tag, second)) return false;
    if (!copy_entry(file, 19, tag, third)) return false;
  }
  nd_delete_block(icon, 87);
  if (!second.empty()) nd_delete_block(icon, 86);
  if (!third.empty()) nd_delete_block(icon, 88);
  ref_walk_icon_refs(
      icon,
      [](RefRecord* r, void*) {
        // The low 16 bits of a target are a number and the high half is kept: 0x00030004 becomes
        // 0x00030000. Only kind 2 with numbers 1 to 6 is changed, the same range of icons
        // move_tables goes through.
        const uint32_t number = static_cast<uint32_t>(r->target) & 0xFFFFu;
        if (r->kind == 2 && number >= 1 && number <= 6)
          r->target = static_cast<int32_t>(static_cast<uint32_t>(r->target) & 0xFFFF0000u);
        return 1;
      },
      nullptr);
  return true;
}

ExprValue* move_tables(ExprValue* cell, const Args& a) {
  // Without an integer argument the current file is meant.
  const int file = a.has_integer(0) ? a.integer(0) : current_file();
  if (!file_open(file)) return empty(cell);
  for (uint32_t n = 1; n <= 6; ++n) {
    const IconId icon = nd_make_id(file, n);
    if (!nd_is_valid_icon(icon)) continue;
    // A failed icon ends the move, and the icons after it keep their blocks. The answer is empty
    // in either case.
    if (!move_icon_tables(file, icon)) break;
  }
  return empty(cell);
}

ExprValue* record_count(ExprValue* cell, const Args& a) {
  if (!a.has_integer(0) || !file_open(a.integer(0))) return integer(cell, 0);
  return integer(cell, static_cast<int32_t>(rm_record_count(a.integer(0))));
}

// 24: a test aid that must not fill a disk on a typo: it stops once the
// records it made reach the bound.
ExprValue* fill_file(ExprValue* cell, const Args& a) {
  if (!a.has_integer(0) || !a.has_integer(1) || !a.has_integer(2)) return integer(cell, 0);
  const int file = a.integer(0);
  const int32_t size = a.integer(1), count = a.integer(2);
  if (!file_open(file) || size <= 0 || count <= 0) return integer(cell, 0);
  waitcurs_begin();
  uint64_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Tested ahead of each record and in 64 bits, so the total never passes the limit: with size
    // 100 and a limit of 250, two records would be made.
    if (written + static_cast<uint64_t>(size) > SFBACK_FILL_LIMIT) break;
    const uint16_t number = rm_free_record_number(rm_make_id(file, 2));
    if (!number) break;
    win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE_ZERO);
    if (!block) break;
    const RecordId id = rm_make_id(file, number);
    // The block is freed here only when the record could not be put; after a success this function
    // no longer touches it.
    if (rm_put_record(id, kFillType, block, static_cast<uint32_t>(size)) != 0) {
      mem_free(block);
      break;
    }
    rm_release_record(id, 0);
    written += static_cast<uint64_t>(size);
  }
  waitcurs_end();
  // The answer is 0 however many records were made; selector 22, asked before and after, shows the
  // difference.
  return integer(cell, 0);
}

ExprValue* f_backdoor(ExprValue* cell, int argc, ExprValue* args) {
  // Without a selector there is nothing to choose by, and args[0] must not be read.
  if (argc < 1) return integer(cell, 0);
  Args a{argc - 1, args + 1};
  switch (ev_integer(&args[0])) {
    case 1:
      return set_buffers(cell, a);
    case 2:
      return integer(cell, scr_buffering());
    case 3:
      return picture_flag(cell, a);
    case 4:
      // Without an integer the setting stays as it is, as for selector 5. Selectors 20 and 23
      // differ: there a missing argument switches off.
      if (a.has_integer(0)) scr_set_show_updates(a.integer(0) != 0);
      return empty(cell);
    case 5:
      if (a.has_integer(0)) rm_set_purge_limit(a.integer(0));
      return empty(cell);
    case 6:
      return object_cache(cell, a);
    case 7:
      return raise_budget(cell, a);
    case 8:
      return font_query(cell, a);
    case 9:
    case 25:
    case 26:
      // These selectors do nothing and answer the empty string, while a number without a case,
      // such as 21, answers 0.
      return empty(cell);
    case 10:
      ex_stop_sound();
      return empty(cell);
    case 11:
      return name_index(cell, a);
    case 12:
      // The arguments are handed over unconverted, and the callee fills in the cell itself.
      eevt_inspect(cell, a.count, a.v);
      return cell;
    case 13:
      return text(cell, xreg_plugin_listing());
    case 14:
      return back_pointers(cell, a);
    case 15:
      return statistics(cell, a);
    case 16:
      // A missing or non-integer argument is passed on as 0.
      hh_set_help_trace(a.has_integer(0) ? a.integer(0) : 0, a.has_integer(1) ? a.integer(1) : 0);
      return integer(cell, 1);
    case 17:
      pig_convert_plugin_bitmaps();
      return empty(cell);
    case 18:
      return file_path(cell, a);
    case 19:
      return move_tables(cell, a);
    case 20:
      cmi_set_call_trace(a.has_integer(0) && a.integer(0) != 0);
      return integer(cell, 1);
    case 22:
      return record_count(cell, a);
    case 23:
      cv_set_v4_recovery(a.has_integer(0) && a.integer(0) != 0);
      return integer(cell, 0);
    case 24:
      return fill_file(cell, a);
    default:
      return integer(cell, 0);
  }
}

}  // namespace

const SfBody kSfbackBodies[] = {
    {31126, sf_entry(f_backdoor)},
};
// Computed from the table, so an added row needs no change here.
const int kSfbackBodyCount = static_cast<int>(sizeof kSfbackBodies / sizeof kSfbackBodies[0]);
