// Files of earlier versions converted into new files: the new file chosen,
// the old one copied under a temporary name beside it, the copy switched to
// the current header and brought up by the version steps, and renamed onto
// the chosen name only when whole.
#include "fileops/q4conv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/color.h"
#include "fileops/convert.h"
#include "fileops/modelhdr.h"
#include "fileops/open.h"
#include "fileops/q4icon.h"
#include "fileops/tempfile.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/ucdesc.h"
#include "host/ucdlibs.h"
#include "host/ucdload.h"
#include "shell/clip.h"
#include "shell/maputil.h"
#include "shell/stdfil_w.h"
#include "shell/therm_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/utils.h"

namespace {

constexpr int kMsgFileError = 15;
constexpr int kWordOriginalChosen = 3;
constexpr int kMsgLowSpace = 49;
constexpr int kMsgReplace = 2117;
constexpr int kMsgDropped = 2118;
constexpr int kTextConverting = 1312;
constexpr int kTextCopying = 1314;
constexpr int kCopyRange = 3000;
constexpr int kErrCancelled = 1223;
constexpr IconAttrKey kConvertedMark = 0x020A0102;

Q4TestHooks g_test;
bool g_converting_copy = false;
bool g_offered = false;

uint32_t signature_of(int kind) {
  return kind == Q4_LIBRARY ? RM_SIG_LIBRARY : kind == Q4_MODEL ? RM_SIG_MODEL : RM_SIG_PIECE;
}
int extension_kind(int kind) {
  return kind == Q4_LIBRARY ? 12 : kind == Q4_MODEL ? 3 : 0;  // string 1472 + this
}
std::string text_of(const PathObject* path) {
  char text[FSP_BUFFER] = "";
  if (path) fsp_get_text(path, text, sizeof text);
  return text;
}

// The old path with the current extension of its kind; when that is the
// old file itself, a name of its own beside it.
std::string proposed_name(const FilePath* old_path, int kind) {
  std::string text = text_of(old_path);
  const size_t slash = text.find_last_of("\\/");
  const size_t dot = text.find_last_of('.');
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? text.substr(0, dot) : text;
  char ext[16] = "";
  open_extension(extension_kind(kind), ext, sizeof ext);
  std::string name = stem + "." + ext;
  FilePath* p = nullptr;
  if (fsp_new_from_text(name.c_str(), &p) == 0 && fs_same_file(p, old_path))
    name = stem + " (converted)." + ext;
  fsp_free(p);
  return name;
}

int ask_path(const std::string& proposed, int kind, FilePath** out) {
  *out = nullptr;
  if (g_test.choose_path) return g_test.choose_path(proposed.c_str(), out) == 1 && *out;
  const size_t slash = proposed.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? proposed : proposed.substr(slash + 1);
  FileDialogRequest request;
  request.title_number = 6;  // Save As
  request.filter_number = kind == Q4_LIBRARY ? 10 : 9;
  request.folder_kind = 1;
  request.result = out;
  request.use_default_ext = 1;
  request.default_ext_number = static_cast<int16_t>(extension_kind(kind));
  request.initial_name = name.c_str();
  return stdfil_save_dialog(&request) == 1 && *out;
}

struct CopyProgress {
  FsProgress base;
};
int copy_report(FsProgress*, int32_t per_mille) {
  therm_set_pos(per_mille * (kCopyRange / 1000), nullptr);
  return therm_pump() ? 1 : 0;
}

// Opens the copy with the header routine given; 0 or the open's error.
int open_copy(int slot, const FilePath* path, RecordHeaderCheck check, uint32_t signature) {
  RecordFileOpen request{path, static_cast<int16_t>(slot), RM_OPEN_WRITE, check, signature, 0};
  return rm_open_file(&request);
}

// A file of the earlier layout is one the version-4 header routine opens.
bool has_old_header(const FilePath* path, int slot, uint32_t signature) {
  RecordFileOpen request{path, static_cast<int16_t>(slot), 0, ut_record_file_header_v4, signature, 0};
  if (rm_open_file(&request) != 0) return false;
  rm_close_file(slot);
  return true;
}

// Converts the copy at `temp` in place: the current header first when it
// has the earlier one, then the version steps; committed when whole.
int convert_copy(const FilePath* temp, int kind, int slot, bool old_header) {
  const uint32_t signature = signature_of(kind);
  if (old_header) {
    if (int r = open_copy(slot, temp, ut_record_file_header_v4, signature)) return r;
    RmFileHandle handle = rm_file_handle(slot);
    int32_t at = 0;
    int r = ut_record_file_header(1, &handle, &at, signature, nullptr);
    rm_close_file(slot);
    if (r) return r;
  }
  RecordFileOpen request{temp, static_cast<int16_t>(slot), 0, ut_record_file_header, signature, 0};
  g_converting_copy = true;
  conv_allow_checkpoints(true);
  int r = nd_file_open(slot, &request, true, ut_record_file_header, signature);
  conv_allow_checkpoints(false);
  g_converting_copy = false;
  if (r) return r;
  // The earlier layout's own changes, which no version step makes: the
  // piece marked as converted, and every icon's interaction header, flags
  // and pictures' text objects.
  if (old_header) {
    if (kind == Q4_PIECE) nd_set_attr(nd_make_id(slot, 1), kConvertedMark, 1);
    r = q4_update_library_references(slot);
    if (!r) r = q4_convert_icons(slot, nullptr);
    if (!r && kind == Q4_MODEL) r = q4_convert_model(slot);
  }
  // A copy the steps left short of the current version is not handed out.
  if (conv_file_version(slot) < CONV_CURRENT_VERSION) r = 5000;
  if (!r) r = nd_file_flush(slot);
  if (!r) r = rm_commit(slot, 0);
  nd_file_close(slot);
  return r;
}

// A model's copy is handed out only when its description block reads as
// the current one: a block of an older version in a file of the current
// layout (which no earlier version wrote) is not converted, so it is
// damaged rather than converted again.
int model_copy_current(const FilePath* temp) {
  ModelHeader m;
  const int r = models_read_header(text_of(temp).c_str(), &m);
  if (m.tag8) mem_free(m.tag8);
  return r == RM_ERR_OLD_VERSION ? RM_ERR_DAMAGED : r;
}

void tell_dropped(const FilePath* old_path) {
  const int* dropped = conv_dropped_records();
  if (!dropped[0]) return;
  static constexpr const char* kNames[] = {"entry names", "help texts", "argument types",
                                           "library references", "function names"};
  std::string list;
  for (int i = 0; dropped[i]; ++i) {
    for (int k = 0; k < CONV_FUNCTION_RECORDS; ++k) {
      if (conv_function_record_type(k) != dropped[i]) continue;
      if (!list.empty()) list += ", ";
      list += kNames[k];
    }
  }
  show_message(kMsgDropped, list.c_str(), text_of(old_path).c_str());
}

}  // namespace

int q4_choose_new_file(const FilePath* old_path, int kind, FilePath** out) {
  *out = nullptr;
  const std::string proposed = proposed_name(old_path, kind);
  const int32_t old_size = fs_get_file_size(old_path);
  for (;;) {
    FilePath* chosen = nullptr;
    if (!ask_path(proposed, kind, &chosen)) {
      fsp_free(chosen);
      return Q4_ERR_DIALOG_CANCELLED;
    }
    if (fs_same_file(chosen, old_path)) {
      show_message(kMsgFileError, kWordOriginalChosen, text_of(old_path).c_str());
      fsp_free(chosen);
      continue;
    }
    // Nothing at the chosen path is touched until the converted copy is
    // whole; the author is asked before it would be replaced.
    if (fs_file_exists(chosen) && show_message(kMsgReplace, text_of(chosen).c_str()) != 1) {
      fsp_free(chosen);
      continue;
    }
    fs_take_error();
    const int64_t room = fsp_free_space(chosen);
    if (room >= 0 && old_size > 0 && room - old_size < old_size / 4) {
      char drive[FSP_BUFFER] = "";
      fsp_get_root(chosen, drive, sizeof drive);
      if (show_message(kMsgLowSpace, text_of(chosen).c_str(), drive) != 1) {
        fsp_free(chosen);
        continue;
      }
    }
    *out = chosen;
    return 0;
  }
}

int q4_copy_file(const FilePath* source, FilePath* target) {
  CopyProgress progress{{copy_report}};
  therm_set_text_res(kTextCopying, 0);
  fs_delete_file(target);  // the empty file that reserved the name
  fs_take_error();
  const int r = fs_copy_named_file(source, target, &progress.base);
  if (r) {
    fs_delete_file(target);
    fs_take_error();
  }
  return r;
}

namespace {

// The conversion of one older file, run by the version steps' runner:
// Prepare copies the old file beside the chosen name, Run converts the
// copy and commits it, the stamp puts it onto the chosen name, and the
// end closes the progress dialog and drops a copy left unfinished.
struct Q4FileConverter {
  ConvertStep step;  // its user is the converter
  const FilePath* path = nullptr;
  int kind = Q4_PIECE;
  int slot = 0;
  bool old_header = false;
  FilePath* chosen = nullptr;
  FilePath* temp = nullptr;
};
Q4FileConverter* converter_of(ConvertStep* step) {
  return static_cast<Q4FileConverter*>(step->user);
}

int q4_no_version(ConvertStep*) {
  return 0;
}
bool q4_always(ConvertStep*) {
  return true;
}
void drop_temp(Q4FileConverter* c) {
  if (!c->temp) return;
  fs_delete_file(c->temp);
  fs_take_error();
  fsp_free(c->temp);
  c->temp = nullptr;
}

int q4_prepare(ConvertStep* step) {
  Q4FileConverter* c = converter_of(step);
  const uint32_t signature = signature_of(c->kind);
  c->old_header = has_old_header(c->path, c->slot, signature);
  int r = q4_choose_new_file(c->path, c->kind, &c->chosen);
  // A file that a running copy of the program holds open is not replaced
  // under it.
  if (!r && fs_file_exists(c->chosen)) r = file_open_elsewhere(c->chosen, 1);
  c->temp = r ? nullptr : fo_temp_beside(c->chosen);
  if (!r && !c->temp) {
    // The folder's own error (gone, read-only), not a memory shortage.
    const win::DWORD e = fs_take_error();
    r = e ? static_cast<int>(e) : 8;
  }
  if (!r) {
    char title[128] = "";
    str_load_resource(title, sizeof title, kTextConverting, 0);
    const bool opened = therm_open(title, 0, kCopyRange, 1, THERM_TEMPLATE_PLAIN) == 1;
    r = q4_copy_file(c->path, c->temp);
    if (opened) therm_close();
  }
  if (r) drop_temp(c);
  return r;
}

int q4_run(ConvertStep* step) {
  Q4FileConverter* c = converter_of(step);
  int r = convert_copy(c->temp, c->kind, c->slot, c->old_header);
  if (!r && c->kind == Q4_MODEL) r = model_copy_current(c->temp);
  return r;
}

int q4_after_run(ConvertStep* step, int result) {
  if (result) drop_temp(converter_of(step));
  return 0;
}

// The copy, whole, takes the chosen name; only now is anything there
// replaced.
int q4_stamp(ConvertStep* step) {
  Q4FileConverter* c = converter_of(step);
  const int r = fs_replace_file(c->temp, c->chosen);
  if (r) {
    drop_temp(c);
  } else {
    fsp_free(c->temp);
    c->temp = nullptr;
  }
  return r;
}

void q4_commit(ConvertStep*) {}  // the copy's records were committed by Run

}  // namespace

int q4_convert_file(const FilePath* path, int kind, int slot, FilePath** out, int* report) {
  *out = nullptr;
  *report = 1;
  Q4FileConverter c;
  c.step.target = q4_no_version;
  c.step.current = q4_no_version;
  c.step.needed = q4_always;
  c.step.begin = q4_prepare;
  c.step.convert = q4_run;
  c.step.write_version = q4_stamp;
  c.step.end = q4_after_run;
  c.step.mark_changed = q4_commit;
  c.step.work_items = q4_no_version;
  c.step.file = slot;
  c.step.user = &c;
  c.path = path;
  c.kind = kind;
  c.slot = slot;
  const int r = conv_run_step(&c.step);
  drop_temp(&c);
  if (r) {
    fsp_free(c.chosen);
    const bool told = conv_take_failure_told();
    *report = told || r == Q4_ERR_DIALOG_CANCELLED || r == kErrCancelled || r == 8015 ? 0 : 1;
    return r;
  }
  tell_dropped(path);
  *out = c.chosen;
  return 0;
}

int q4_convert_variables(int file) {
  if (!nd_file_entry(file) || !nd_file_entry(file)->attached) return 8006;
  const uint32_t had = nd_index_slot(file, UT_IX_VALUES);
  win::HGLOBAL list = nullptr;
  if (had) {
    const RecordId id = rm_make_id(file, had);
    win::HGLOBAL stored = rm_get_record(id);
    if (stored) {
      const uint32_t size = std::min<uint32_t>(rm_record_size(id, 1), mem_get_size(stored));
      // The stored list is outside input: it is checked before it is added to.
      const int before = g_tag_error;
      const bool whole = tag_check(static_cast<const uint8_t*>(mem_deref(stored)), size) == 0;
      g_tag_error = before;
      list = whole ? mem_new_copy(mem_deref(stored), size) : nullptr;
      rm_release_record(id, 0);
      if (!whole) return 5000;
    }
  }
  if (!list) list = tag_new_list();
  if (!list) return 8;
  struct Add {
    win::HGLOBAL list;
    bool ok;
    bool added;
  } add{list, true, false};
  ut_for_each_name(
      nd_make_id(file, 0),
      [](uint32_t, int number, const char*, void* user) {
        auto* a = static_cast<Add*>(user);
        if (ut_variable_kind(number) != 1) return 1;
        const auto* p = static_cast<const uint8_t*>(mem_deref(a->list));
        if (tag_find(p, mem_get_size(a->list), static_cast<int16_t>(number))) return 1;
        // The integer 0: a cell's flag byte and kind, the rest read as zeros.
        static constexpr uint8_t kZero[2] = {0, 1};
        a->ok = tag_put(a->list, static_cast<int16_t>(number), kZero, 2);
        a->added = true;
        return a->ok ? 1 : 0;
      },
      &add);
  g_tag_error = 0;
  if (!add.ok) {
    mem_free(list);
    return 8;
  }
  if (!add.added) {
    mem_free(list);
    return 0;
  }
  const uint32_t number = had ? had : rm_free_record_number(rm_make_id(file, 2));
  if (!number) {
    mem_free(list);
    return RM_ERR_NO_NUMBER;
  }
  const RecordId id = rm_make_id(file, number);
  if (int r = rm_put_record(id, UT_TYPE_VALUES, list, tag_hand_size(list))) {
    mem_free(list);
    return r;
  }
  rm_release_record(id, 0);
  nd_set_index_slot(file, UT_IX_VALUES, number);
  return 0;
}

int q4_update_library_references(int file) {
  if (file != 1 && file != 25) return 0;
  if (!nd_file_entry(file) || !nd_file_entry(file)->attached) return 8006;
  std::vector<int> numbers;
  ucd_for_each_library(
      file,
      [](int number, const char*, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(number);
        return 1;
      },
      &numbers);
  for (int number : numbers) {
    FileRef* ref = ucd_library_path(file, number);
    if (!ref) return 8;
    // An empty reference (no library stored) resolves to no path.
    PathObject* path = ucd_resolve_library_path(file, number, ref);
    int r = 0;
    if (path) {
      uint32_t size = 0;
      win::HGLOBAL block = fsp_ref_to_handle(ref, &size);
      if (!block || size > 0xFFFF) {
        r = 8;
      } else {
        r = ucd_set_library_ref(file, number, mem_lock(block), static_cast<uint16_t>(size));
        mem_unlock(block);
      }
      if (block) mem_free(block);
      fsp_free(path);
    }
    fsp_free_ref(ref);
    if (r) return r;
  }
  return 0;
}

int q4_convert_model(int file) {
  if (!nd_file_entry(file) || !nd_file_entry(file)->attached) return 8006;
  const uint32_t number = nd_index_slot(file, CB_IX_RECORD);
  if (!number) return RM_ERR_DAMAGED;
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL stored = rm_get_record(id);
  if (!stored) return RM_ERR_DAMAGED;
  const uint32_t size = std::min<uint32_t>(rm_record_size(id, 1), mem_get_size(stored));
  const auto* bytes = static_cast<const uint8_t*>(mem_deref(stored));
  // The record's entries (a clipboard record may hold empty ones), walked
  // within its bytes: the old record is outside input.
  struct Entry {
    int16_t tag;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> entries;
  bool whole = false;
  for (uint32_t at = 0; at + 2 <= size;) {
    const int16_t tag = static_cast<int16_t>(le_get16(bytes + at));
    if (tag == 0) {
      whole = true;
      break;
    }
    if (at + 4 > size) break;
    const uint16_t n = le_get16(bytes + at + 2);
    if (at + 4 + tag_padded(n) > size) break;
    entries.push_back({tag, std::vector<uint8_t>(bytes + at + 4, bytes + at + 4 + n)});
    at += 4 + tag_padded(n);
  }
  rm_release_record(id, 0);
  Entry* old = nullptr;
  for (Entry& e : entries)
    if (e.tag == CB_TAG_HEADER && !old) old = &e;
  if (!whole || !old || old->data.size() < CB_HEADER_SIZE) return RM_ERR_DAMAGED;
  uint8_t* header = old->data.data();
  old->data.resize(CB_HEADER_SIZE);
  // The fields of the current layout; the date, tick, attached flag and
  // stamp stay where they were.
  std::memcpy(header, "QCLP", 4);
  le_put32(header + 4, CB_HEADER_SIZE);
  le_put32(header + 16, static_cast<uint32_t>(CB_VERSION));
  header[26 + 31] = 0;
  header[58] = 1;
  header[59] = 0;
  const IconId root = nd_make_id(file, 1);
  const int count = nd_child_list_count(root, ND_LIST_MAIN);
  const IconId first = count > 0 ? nd_nth_child_in(1, root, ND_LIST_MAIN) : 0;
  const int16_t multiple = count > 1 ? 1 : 0;
  const int16_t type = first ? static_cast<int16_t>(nd_icon_type(first)) : 0;
  const int32_t symbol = !first ? 0 : multiple ? map_type_symbol(type, 0) : map_icon_symbol(first);
  le_put16(header + 60, static_cast<uint16_t>(multiple));
  le_put16(header + 62, static_cast<uint16_t>(type));
  le_put32(header + 64, static_cast<uint32_t>(symbol));
  le_put16(header + 68, 0);  // no locked guide objects in the earlier layout
  le_put32(header + 70, first ? static_cast<uint32_t>(color_of_icon(first)) : 0);
  std::memset(header + 74, 0, CB_HEADER_SIZE - 74);
  const std::string description(reinterpret_cast<const char*>(header + 26));
  if (!description.empty()) {
    std::vector<uint8_t> text(description.begin(), description.end());
    text.push_back(0);
    bool placed = false;
    for (Entry& e : entries) {
      if (e.tag == CB_TAG_DESCRIPTION) {
        e.data = text;
        placed = true;
      }
    }
    if (!placed) entries.push_back({CB_TAG_DESCRIPTION, text});
  }
  std::vector<uint8_t> list;
  for (const Entry& e : entries) {
    const size_t at = list.size();
    list.resize(at + 4 + tag_padded(static_cast<uint32_t>(e.data.size())), 0);
    le_put16(list.data() + at, static_cast<uint16_t>(e.tag));
    le_put16(list.data() + at + 2, static_cast<uint16_t>(e.data.size()));
    if (!e.data.empty()) std::memcpy(list.data() + at + 4, e.data.data(), e.data.size());
  }
  list.push_back(0);
  list.push_back(0);
  win::HGLOBAL block = mem_new_copy(list.data(), static_cast<uint32_t>(list.size()));
  if (!block) return 8;
  if (int r = rm_put_record(id, CB_RECORD_TYPE, block, static_cast<uint32_t>(list.size()))) {
    mem_free(block);
    return r;
  }
  rm_release_record(id, 0);
  return 0;
}

int q4_variables_step(ConvertStep* step) {
  if (int r = q4_convert_variables(step->file)) return r;
  return conv_progress_step(step);
}

int q4_convert_hook(int file) {
  if (!conv_file_needs_upgrade(file)) return 0;
  if (g_converting_copy) return conv_upgrade_file(file);
  return g_offered ? RM_ERR_OLD_VERSION : 0;
}
void q4_offer_conversion(bool on) {
  g_offered = on;
}

Q4TestHooks& q4_test_hooks() {
  return g_test;
}
