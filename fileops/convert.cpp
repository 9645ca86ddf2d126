// The version steps that bring a file of an earlier internal version up to
// date, their runner and the progress dialog they share.
#include "fileops/convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/button.h"
#include "engine/extrig.h"
#include "fileops/cvmedia.h"
#include "fileops/cvwalk.h"
#include "fileops/q4conv.h"
#include "fileops/q4sound.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/ucdesc.h"
#include "shell/therm_w.h"
#include "store/ans.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/title.h"
#include "win/kernel.h"

namespace {

constexpr int kTextConverting = 1312;
constexpr int kCheckWaitSeconds = 5;
constexpr int kFunctionNameMax = 41;
constexpr int16_t kTagCodeFirst = 1001, kTagCodeLast = 2998;
constexpr int16_t kTagRefsFirst = 3001, kTagRefsLast = 4998;
constexpr int16_t kRefsOffset = 2000;
constexpr int kPositionDefault = 5;
constexpr IconAttrKey kSpriteMode = 0x02070470;
constexpr int16_t kTagSpriteForeground = 79, kTagSpriteBackground = 80;

ConvTestHooks g_test;
bool g_checkpoints = false;
int g_dropped[CONV_FUNCTION_RECORDS + 1] = {};
bool g_failure_told = false;
constexpr int kMsgAbortedAtIcon = 228;

// One row of the step table: the version it makes, its progress text, and
// what it does. A null `needed` means the step is needed whenever the file
// is older than its version.
struct StepDef {
  int version;
  int text;
  bool (*needed)(int file);
  int (*run)(ConvertStep* step);
  int (*work)(int file);
};

bool attached(int file) {
  const IconFileEntry* e = nd_file_entry(file);
  return e && e->attached;
}

// ---- Icon walks ----

struct IconVisit {
  ConvertStep* step;
  int (*visit)(IconId icon);
  int error;
};
int visit_icon(IconId icon, void* user) {
  auto* v = static_cast<IconVisit*>(user);
  if (int e = v->visit(icon)) {
    v->error = e;
    return 0;
  }
  if (int e = conv_progress_step(v->step)) {
    v->error = e;
    return 0;
  }
  return 1;
}
int walk_icons(ConvertStep* step, int (*visit)(IconId icon)) {
  IconVisit v{step, visit, 0};
  conv_walk_icons(step->file, visit_icon, &v);
  return v.error;
}
int icon_count(int file) {
  return nd_count_icons(file);
}

// ---- Version 10: library icons sharing one link name ----

// A library's name table: one 32-bit entry per icon slot, the upper 24 bits
// the offset of the icon's link name (0 none). The number of entries, 0
// when the file is no library or has no table.
uint32_t name_entries(int file, uint8_t** table) {
  *table = nullptr;
  if (!nd_file_is_library(file) || !nd_load_library_names(file)) return 0;
  IconFileEntry* e = nd_file_entry(file);
  if (!e || !e->names) return 0;
  *table = static_cast<uint8_t*>(mem_deref(e->names));
  const uint32_t n = mem_get_size(e->names) / 4;
  const uint32_t slots = nd_slot_count(file);
  return n < slots ? n : slots;
}
uint32_t name_at(const uint8_t* table, uint32_t i) {
  return le_get32(table + 4 * i) >> 8;
}
// The first slot after `i` whose entry names the same string as an earlier
// author icon's; 0 when none.
uint32_t next_shared_name(int file, uint32_t from) {
  uint8_t* table = nullptr;
  const uint32_t n = name_entries(file, &table);
  for (uint32_t i = from < ND_FIRST_AUTHOR_ICON + 1 ? ND_FIRST_AUTHOR_ICON + 1 : from; i < n; ++i) {
    const uint32_t at = name_at(table, i);
    if (!at) continue;
    for (uint32_t j = ND_FIRST_AUTHOR_ICON; j < i; ++j) {
      if (name_at(table, j) == at) return i;
    }
  }
  return 0;
}
bool link_names_needed(int file) {
  return next_shared_name(file, 0) != 0;
}
int run_link_names(ConvertStep* step) {
  const int file = step->file;
  uint8_t* table = nullptr;
  for (uint32_t i = next_shared_name(file, 0); i; i = next_shared_name(file, i + 1)) {
    const IconId icon = nd_make_id(file, i);
    char name[ND_TITLE_MAX + 1] = "";
    nd_get_alt_name(icon, name, sizeof name);
    // The later icon leaves the shared string to the earlier one and gets a
    // name of its own.
    name_entries(file, &table);
    uint8_t* entry = table + 4 * i;
    le_put32(entry, le_get32(entry) & 0xFF);
    nd_mark_changed(icon);
    if (*name) {
      nd_unique_alt_name(file, nd_icon_type(icon), name, sizeof name);
      nd_set_alt_name(icon, name);
    }
    if (int e = conv_progress_step(step)) return e;
  }
  return 0;
}
int link_names_work(int file) {
  uint8_t* table = nullptr;
  return static_cast<int>(name_entries(file, &table));
}

// ---- Version 11: the root's full header, and two flags moved into it ----

struct RootFlag {
  int16_t tag;
  IconAttrKey key;
};
constexpr RootFlag kRootFlags[] = {{71, 0x020A0780}, {72, 0x020A0640}};

int run_root_header(ConvertStep* step) {
  const IconId root = nd_make_id(step->file, 1);
  const int full = nd_header_size(root, nd_header_ptr(root));
  const int stored = nd_header_entry_size(root);
  if (stored > 0 && stored < full && full <= ND_HEADER_MAX) {
    uint8_t header[ND_HEADER_MAX] = {};
    std::memcpy(header, nd_header_ptr(root), static_cast<size_t>(stored));
    if (!nd_store_header(root, header)) return 8006;
  }
  // The two flags the root kept in blocks of their own are bits of its
  // header now (pieces only); a block of another size is left as it was.
  if (!nd_file_is_library(step->file)) {
    for (const RootFlag& f : kRootFlags) {
      const uint16_t length = nd_get_len(root, f.tag);
      if (length < 1 || length > 4) continue;
      uint8_t value[4] = {};
      nd_get_block(root, f.tag, value, length);
      nd_set_attr(root, f.key, le_get32(value) != 0 ? 1 : 0);
      nd_delete_block(root, f.tag);
    }
  }
  return conv_progress_step(step);
}

// ---- Version 15: the user-function records ----

bool text_exact(const uint8_t* data, uint32_t length, uint32_t limit) {
  // The text with its terminator fills the entry exactly (padding aside).
  const void* nul = std::memchr(data, 0, length);
  if (!nul) return false;
  const uint32_t used = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - data) + 1;
  return used == length && used <= limit;
}
bool types_valid(const uint8_t* data, uint32_t length) {
  static constexpr char kLetters[] = "ABWUFDSCILPV";
  if (!text_exact(data, length, length)) return false;
  for (const char* p = reinterpret_cast<const char*>(data); *p; p = str_next_char(p)) {
    if (!std::strchr(kLetters, *p)) return false;
  }
  return true;
}
bool counted_valid(const uint8_t* data, uint32_t length) {
  if (length < 8 || le_get32(data) != 1) return false;
  const uint32_t count = le_get32(data + 4);
  uint32_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (length - at < 4) return false;
    const uint32_t n = le_get32(data + at);
    at += 4;
    if (n > length - at) return false;
    at += n;
  }
  return at == length;
}

int check_entries(int type, const uint8_t* bytes, uint32_t size) {
  // The check is an answer, not a fault of a walk: the shared damage code
  // stays as it was.
  const int before = g_tag_error;
  const bool whole = bytes && tag_check(bytes, size) == 0;
  g_tag_error = before;
  if (!whole) return TAG_ERR_DAMAGED;
  uint32_t at = 0;
  for (;;) {
    const int16_t tag = static_cast<int16_t>(le_get16(bytes + at));
    if (tag == 0) return 0;
    const uint16_t length = le_get16(bytes + at + 2);
    const uint8_t* data = bytes + at + 4;
    bool ok = true;
    switch (type) {
      case UCD_TYPE_NAME:
        ok = text_exact(data, length, kFunctionNameMax);
        break;
      case UCD_TYPE_ENTRY:
      case UCD_TYPE_HELP:
        ok = text_exact(data, length, length);
        break;
      case UCD_TYPE_SIGNATURE:
        ok = types_valid(data, length);
        break;
      default:
        ok = counted_valid(data, length);
        break;
    }
    if (!ok) return TAG_ERR_DAMAGED;
    at += 4 + tag_padded(length);
  }
}

// Whether the record exists and is of the user-function kind its header
// field promises: only such a record may be dropped with its field.
bool is_function_record(int file, uint32_t number, int type) {
  RecordInfo info{};
  return number && rm_record_info(rm_make_id(file, number), &info) && info.type == type;
}

bool function_record_damaged(int file, int index) {
  const int type = conv_function_record_type(index);
  const uint32_t number = nd_index_slot(file, type);
  if (!number) return false;
  // Two header fields naming one record would let a fix of one damage the
  // other.
  for (int k = 0; k < CONV_FUNCTION_RECORDS; ++k) {
    if (k != index && nd_index_slot(file, conv_function_record_type(k)) == number) return true;
  }
  const RecordId id = rm_make_id(file, number);
  // A field naming no record, or a record of another kind (an icon's data,
  // the stamps), is damaged; a record that cannot be read now (memory) is
  // no proof of damage and is kept.
  if (!is_function_record(file, number, type)) return true;
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return false;
  uint32_t size = rm_record_size(id, 1);
  if (size > mem_get_size(h)) size = mem_get_size(h);
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  const int r = conv_check_function_record(type, p, size);
  mem_unlock(h);
  rm_release_record(id, 0);
  return r != 0;
}

bool functions_needed(int file) {
  for (int k = 0; k < CONV_FUNCTION_RECORDS; ++k) {
    if (function_record_damaged(file, k)) return true;
  }
  return false;
}

int run_functions(ConvertStep* step) {
  const int file = step->file;
  bool damaged[CONV_FUNCTION_RECORDS] = {};
  for (int k = 0; k < CONV_FUNCTION_RECORDS; ++k) damaged[k] = function_record_damaged(file, k);
  // The author is given a moment (with Cancel) before records are dropped.
  for (int s = 0; s < kCheckWaitSeconds; ++s) {
    win::Sleep(1000);
    if (int e = conv_progress_step(step)) return e;
  }
  int n = 0;
  for (int k = 0; k < CONV_FUNCTION_RECORDS; ++k) {
    if (!damaged[k]) continue;
    const int type = conv_function_record_type(k);
    const uint32_t number = nd_index_slot(file, type);
    // A record two fields share is deleted once, by the first.
    bool still_named = false;
    for (int j = 0; j < k; ++j) still_named |= nd_index_slot(file, conv_function_record_type(j)) == number;
    // A field that names another kind of record loses the name only.
    if (!still_named && is_function_record(file, number, type)) rm_delete_record(rm_make_id(file, number));
    nd_set_index_slot(file, type, 0);
    g_dropped[n++] = type;
  }
  g_dropped[n] = 0;
  return conv_progress_step(step);
}
int functions_work(int) {
  return kCheckWaitSeconds + 1;
}

// ---- Version 22: icons placed by default ----

int position_icon(IconId icon) {
  const int16_t type = nd_icon_type(icon);
  if ((type == ND_DISPLAY || type == ND_INTERACTION || type == ND_MOVIE) && nd_get_attr(icon, 5) == 0)
    nd_set_attr(icon, 5, kPositionDefault);
  return 0;
}
int run_positions(ConvertStep* step) {
  return walk_icons(step, position_icon);
}

// ---- Version 23: custom buttons numbered from 100 instead of 39 ----

constexpr int kOldFirstButton = 39, kButtonRaise = 61;

// The list's entries again, every button number from 39 up raised by 61;
// in the button list the base block's next free number is raised too.
int raise_button_list(RecordId id, int16_t type) {
  if (!rm_id_number(id)) return 0;
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return rm_last_error() ? rm_last_error() : 8006;
  const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(id, 1));
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  std::vector<uint8_t> bytes(p, p + size);
  rm_release_record(id, 0);
  const int before = g_tag_error;
  const bool whole = tag_check(bytes.data(), size) == 0;
  g_tag_error = before;
  if (!whole) return 5000;
  win::HGLOBAL fresh = tag_new_list();
  if (!fresh) return 8;
  int r = 0;
  for (int i = 1; !r; ++i) {
    const int16_t tag = tag_nth(bytes.data(), size, i);
    if (tag == 0) break;
    uint16_t length = 0;
    const uint8_t* at = tag_locate(bytes.data(), size, tag, &length);
    std::vector<uint8_t> data(at, at + length);
    int now = tag;
    if (tag == BTN_BASE_TAG) {
      if (type == BTN_LIST_TYPE && data.size() >= 4 && le_get16(&data[2]) >= kOldFirstButton)
        le_put16(&data[2], static_cast<uint16_t>(le_get16(&data[2]) + kButtonRaise));
    } else if (tag >= kOldFirstButton) {
      now = tag + kButtonRaise;
    }
    if (now > 32767) r = 5000;  // no room above: a number no file of the old form had
    if (!r && !tag_put(fresh, static_cast<int16_t>(now), data.data(), static_cast<uint16_t>(data.size())))
      r = 8;
  }
  g_tag_error = 0;
  if (!r) r = rm_put_record(id, type, fresh, tag_hand_size(fresh));
  if (r) {
    mem_free(fresh);
    return r;
  }
  rm_release_record(id, 0);
  return 0;
}

int raise_response_button(IconId icon) {
  if (ans_is_response(icon) && nd_icon_subtype(icon) == ANS_BUTTON_RESPONSE) {
    const int number = static_cast<uint16_t>(nd_get_attr(icon, ANS_BUTTON));
    if (number >= kOldFirstButton) nd_set_attr(icon, ANS_BUTTON, number + kButtonRaise);
  }
  return 0;
}

int run_button_numbers(ConvertStep* step) {
  const int file = step->file;
  // Both lists are checked before either changes.
  for (const RecordId id : {btn_list_id(file), btn_info_list_id(file)}) {
    if (!rm_id_number(id)) continue;
    win::HGLOBAL h = rm_get_record(id);
    if (!h) return rm_last_error() ? rm_last_error() : 8006;
    const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(id, 1));
    const int before = g_tag_error;
    const bool whole = tag_check(static_cast<const uint8_t*>(mem_deref(h)), size) == 0;
    g_tag_error = before;
    rm_release_record(id, 0);
    if (!whole) return 5000;
  }
  if (int r = raise_button_list(btn_list_id(file), BTN_LIST_TYPE)) return r;
  if (int r = raise_button_list(btn_info_list_id(file), BTN_INFO_TYPE)) return r;
  const IconId root = nd_make_id(file, 1);
  uint8_t fallback[4] = {};
  const uint16_t length = nd_get_len(root, BTN_DEFAULT_TAG);
  if (length >= 2 && length <= 4) {
    nd_get_block(root, BTN_DEFAULT_TAG, fallback, length);
    if (le_get16(fallback) >= kOldFirstButton) {
      le_put16(fallback, static_cast<uint16_t>(le_get16(fallback) + kButtonRaise));
      if (nd_put_block(root, BTN_DEFAULT_TAG, fallback, length)) return 8;
    }
  }
  return walk_icons(step, raise_response_button);
}

// ---- Version 24: buttons built from program resources ----

int run_resource_buttons(ConvertStep* step) {
  // The program's four resource buttons have standard counterparts.
  static constexpr uint16_t kStandardFor[4] = {9, 7, 10, 8};
  uint16_t numbers[1024];
  const int count = btn_list_numbers(step->file, numbers, 1024);
  for (int i = 0; i < count; ++i) {
    ButtonRecord b{};
    if (btn_read_file_record(step->file, numbers[i], &b) && (b.flags & BTN_STRIP) && b.source >= 226 &&
        b.source <= 229) {
      b.source = kStandardFor[b.source - 226];
      b.flags = static_cast<uint8_t>(b.flags - BTN_STRIP + BTN_STANDARD);
      if (int r = btn_write_file_record(step->file, numbers[i], &b)) return r;
    }
    if (int e = conv_progress_step(step)) return e;
  }
  return 0;
}
int button_count(int file) {
  uint16_t numbers[1024];
  return btn_list_numbers(file, numbers, 1024);
}

// ---- Version 27: sprite modes and colours (pieces only) ----

bool sprites_needed(int file) {
  return !nd_file_is_library(file);
}
int sprite_icon(IconId icon) {
  if (nd_icon_type(icon) != ND_SPRITE) return 0;
  nd_set_attr(icon, kSpriteMode, 4);
  const uint8_t black[4] = {0, 0, 0, 0};
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
  if (nd_put_block(icon, kTagSpriteForeground, black, 4) ||
      nd_put_block(icon, kTagSpriteBackground, white, 4))
    return RM_ERR_MEMORY;
  return 0;
}
int run_sprites(ConvertStep* step) {
  return walk_icons(step, sprite_icon);
}

// ---- Version 32: the reference lists of every expression ----

int recompile_icon(IconId icon) {
  return conv_recompile_expressions(icon) ? 0 : 8006;
}
int run_triggers(ConvertStep* step) {
  return walk_icons(step, recompile_icon);
}

bool never(int) {
  return false;
}
int nothing(ConvertStep*) {
  return 0;
}
int none(int) {
  return 0;
}
int one(int) {
  return 1;
}
int record_count(int file) {
  return static_cast<int>(rm_record_count(file));
}

// The steps in the order they run. Steps whose work belongs to subsystems
// not here yet only stamp their version (docs/placeholders.md).
const StepDef kSteps[CONV_STEP_COUNT] = {
    {10, 7717, link_names_needed, run_link_names, link_names_work},
    {11, 7718, nullptr, run_root_header, one},
    {12, 0, never, nothing, none},
    {13, 7719, q4_button_headers_needed, q4_upgrade_button_headers, one},
    {15, 7722, functions_needed, run_functions, functions_work},
    {16, 7723, nullptr, cv_convert_records, record_count},
    {17, 7724, nullptr, nothing, none},
    {18, 7725, nullptr, nothing, none},
    {19, 7729, nullptr, cv_movie_paths, icon_count},
    {20, 7731, nullptr, cv_screen_size, one},
    {21, 7732, nullptr, nothing, none},
    {22, 7735, nullptr, run_positions, icon_count},
    {23, 7736, nullptr, run_button_numbers, icon_count},
    {24, 7738, nullptr, run_resource_buttons, button_count},
    {25, 7739, nullptr, nothing, none},
    {26, 7729, nullptr, cv_movie_rates, icon_count},
    {27, 7730, sprites_needed, run_sprites, icon_count},
    {28, 7740, nullptr, nothing, none},
    {30, 7742, nullptr, q4_resize_step, q4_resize_step_work},
    {31, 7744, nullptr, q4_variables_step, one},
    {32, 7721, nullptr, run_triggers, icon_count},
};

const StepDef& def(ConvertStep* s) {
  return *static_cast<const StepDef*>(s->user);
}
int op_target(ConvertStep* s) {
  return def(s).version;
}
int op_current(ConvertStep* s) {
  return conv_file_version(s->file);
}
bool op_needed(ConvertStep* s) {
  if (s->current(s) >= s->target(s)) return false;
  return !def(s).needed || def(s).needed(s->file);
}
int op_begin(ConvertStep* s) {
  return def(s).text ? conv_progress_string(s, def(s).text, 0) : 0;
}
int op_convert(ConvertStep* s) {
  if (g_test.before_step) {
    if (int e = g_test.before_step(def(s).version)) return e;
  }
  return def(s).run(s);
}
int op_write_version(ConvertStep* s) {
  conv_set_file_version(s->file, s->target(s));
  return 0;
}
int op_end(ConvertStep*, int) {
  return 0;
}
void op_mark_changed(ConvertStep* s) {
  nd_file_set_changed(s->file, true);
}
int op_work(ConvertStep* s) {
  return def(s).work(s->file);
}

}  // namespace

int conv_run_step(ConvertStep* step) {
  if (!step->needed(step)) return 0;
  if (int e = step->begin(step)) return e;
  const int result = step->convert(step);
  step->end(step, result);
  if (result) return result;
  if (int e = step->write_version(step)) return e;
  step->mark_changed(step);
  return 0;
}

IconId conv_walk_icons(int file, NdWalkProc proc, void* user) {
  if (IconId stopped = nd_walk(nd_make_id(file, 1), 1, proc, user)) return stopped;
  const IconId library_root = nd_make_id(file, 2);
  if (!nd_file_is_library(file) || !nd_is_valid_icon(library_root)) return 0;
  return nd_walk(library_root, 1, proc, user);
}

int conv_file_version(int file) {
  if (!attached(file)) return CONV_CURRENT_VERSION;
  const uint16_t v = nd_index_format(file);
  return v >= 256 ? static_cast<uint16_t>(v >> 8 | v << 8) : v;
}
void conv_set_file_version(int file, int version) {
  nd_set_index_format(file, static_cast<uint16_t>(version));
}

int conv_file_needs_upgrade(int file) {
  return attached(file) && conv_file_version(file) < CONV_CURRENT_VERSION;
}

int conv_upgrade_file(int file) {
  if (!conv_file_needs_upgrade(file)) return 0;
  g_dropped[0] = 0;
  g_failure_told = false;
  ConvProgress progress;
  ConvertStep steps[CONV_STEP_COUNT];
  for (int i = 0; i < CONV_STEP_COUNT; ++i) {
    ConvertStep& s = steps[i];
    s = ConvertStep{op_target,     op_current,
                    op_needed,     op_begin,
                    op_convert,    op_write_version,
                    op_end,        op_mark_changed,
                    op_work,       const_cast<StepDef*>(&kSteps[i]),
                    file,          &progress,
                    progress.total};
    if (s.needed(&s)) progress.total += s.work_items(&s);
  }
  int result = 0;
  for (int i = 0; i < CONV_STEP_COUNT && !result; ++i) result = conv_run_step(&steps[i]);
  if (progress.open) therm_close();
  return result;
}

int conv_progress_text(ConvertStep* step, const char* text) {
  ConvProgress* p = step->progress;
  if (!p) return 0;
  if (!p->open) {
    char title[128] = "";
    str_load_resource(title, sizeof title, kTextConverting, 0);
    p->open = therm_open(title, 0, p->total > 0 ? p->total : 1, 1, THERM_TEMPLATE_PLAIN) == 1;
  }
  therm_set_pos(step->start, "%s", text ? text : "");
  return 0;
}
int conv_progress_string(ConvertStep* step, int base, int offset) {
  char text[128] = "";
  str_load_resource(text, sizeof text, base, offset);
  return conv_progress_text(step, text);
}
int conv_progress_step(ConvertStep*) {
  therm_step(1);
  return therm_pump() ? CONV_ERR_CANCELLED : 0;
}

void conv_tell_failed_icon(IconId icon) {
  char title[256] = "";
  nd_get_title(icon, title, sizeof title);
  show_message(kMsgAbortedAtIcon, title, static_cast<long>(icon));
  g_failure_told = true;
}
bool conv_take_failure_told() {
  const bool told = g_failure_told;
  g_failure_told = false;
  return told;
}

int conv_checkpoint(int file) {
  if (!g_checkpoints) return 0;
  // The copy is still being opened: what the session holds in memory
  // (variables, marks) is not its own yet and must not be written.
  if (int r = nd_file_flush_stored(file)) return r;
  return rm_commit(file, 0);
}
void conv_allow_checkpoints(bool on) {
  g_checkpoints = on;
}

int conv_step_version(int index) {
  return index >= 0 && index < CONV_STEP_COUNT ? kSteps[index].version : 0;
}
int conv_step_text(int version) {
  for (const StepDef& d : kSteps) {
    if (d.version == version) return d.text;
  }
  return 0;
}

int conv_function_record_type(int index) {
  static constexpr int kTypes[CONV_FUNCTION_RECORDS] = {UCD_TYPE_ENTRY, UCD_TYPE_HELP, UCD_TYPE_SIGNATURE,
                                                        UCD_TYPE_LIBRARY, UCD_TYPE_NAME};
  return index >= 0 && index < CONV_FUNCTION_RECORDS ? kTypes[index] : 0;
}
int conv_check_function_record(int type, const uint8_t* bytes, uint32_t size) {
  return check_entries(type, bytes, size);
}
const int* conv_dropped_records() {
  return g_dropped;
}

int conv_recompile_expressions(IconId icon) {
  uint32_t length = 0;
  const uint8_t* list = nd_data_ptr(icon, &length);
  // The tags are gathered first: storing changes the list under the walk.
  std::vector<int16_t> stale, code;
  g_tag_error = 0;
  for (int i = 1;; ++i) {
    const int16_t tag = tag_nth(list, length, i);
    if (tag == 0) break;
    if (tag >= kTagRefsFirst && tag <= kTagRefsLast) stale.push_back(tag);
    if (tag >= kTagCodeFirst && tag <= kTagCodeLast) code.push_back(tag);
  }
  if (g_tag_error) {
    g_tag_error = 0;
    return 0;
  }
  for (int16_t tag : stale) nd_delete_block(icon, tag);
  for (int16_t tag : code) {
    win::HGLOBAL compiled = nd_get_hand(icon, tag);
    if (!compiled || compiled == TAG_NO_MEMORY) return 0;
    win::HGLOBAL refs{};
    int16_t size = 0;
    const int r = ex_collect_expr_refs(compiled, icon, &refs, &size);
    mem_free(compiled);
    if (r) return 0;
    if (refs) {
      const int put =
          nd_put_hand(icon, static_cast<int16_t>(tag + kRefsOffset), refs, static_cast<uint16_t>(size));
      mem_free(refs);
      if (put) return 0;
    }
  }
  return 1;
}

ConvTestHooks& conv_test_hooks() {
  return g_test;
}
