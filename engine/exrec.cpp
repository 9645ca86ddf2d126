// The records file of a running piece: record access, the records path,
// the identity check, and the drivers that start, resume and save the
// engine state through the engine modules.
#include "engine/exrec.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/exkernel.h"
#include "engine/xv.h"
#include "expr/evxvert.h"
#include "fileops/open.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/node.h"
#include "store/pending.h"
#include "store/record.h"
#include "store/tag.h"

namespace {

constexpr int kPathMax = 259;
constexpr uint16_t kPermLength = 38;

bool g_open = false;
bool g_from_copy = false;
bool g_starting = false;  // a start afresh is opening its new file
char g_path[kPathMax + 2] = "";
char g_open_path[kPathMax + 2] = "";  // the records file open now

RecordId rid(uint16_t number) {
  return rm_make_id(EXREC_SLOT, number);
}

// Tag of the module state blocks in record 1.
int16_t module_tag(int slot) {
  return static_cast<int16_t>(slot);
}

void free_modules_down_from(int slot) {
  for (int n = slot; n >= 1; --n) {
    EngineMessage m;
    m.code = EM_FREE;
    ex_send_module(n, &m);
  }
}

int fail_start(int error, int modules_to_free) {
  free_modules_down_from(modules_to_free);
  exrec_close();
  ex_set_started(0);
  return error;
}

// The answers that say the file is no usable records file (another kind of
// file, damaged, of another version or of another piece), as against a
// failure of the machine (memory, handles, access, the disk), which leaves
// the file as it is.
bool not_a_records_file(int error) {
  switch (error) {
    case RM_ERR_DAMAGED:
    case RM_ERR_OLD_VERSION:
    case RM_ERR_MISSING:
    case RM_ERR_OTHER_KIND:
    case RM_ERR_NEW_VERSION:
    case RM_ERR_UNREADABLE:
      return true;
    default:
      return false;
  }
}

// Moves a file that is no usable records file out of the way, under the
// first free name of NAME.bad, NAME.bad1, NAME.bad2 and so on, so that the
// learner's data can still be looked into; an empty file holds nothing and
// is deleted. 0, or the error that left the file where it was.
int set_aside(const FilePath* path) {
  const int32_t size = fs_get_file_size(path);
  if (size < 0) {
    const int e = static_cast<int>(fs_take_error());
    return fs_file_exists_here(path) ? (e ? e : 8) : 0;
  }
  if (size == 0) return fs_delete_file(path);
  char text[kPathMax + 2];
  if (fsp_get_text(path, text, sizeof text) != 0) return EXREC_ERR_NAME;
  for (int k = 0; k < 1000; ++k) {
    char name[kPathMax + 16];
    if (k)
      std::snprintf(name, sizeof name, "%s.bad%d", text, k);
    else
      std::snprintf(name, sizeof name, "%s.bad", text);
    FilePath* aside = nullptr;
    if (std::strlen(name) > kPathMax || fsp_new_from_text(name, &aside) != 0 || !fsp_is_valid(aside)) {
      fsp_free(aside);
      return EXREC_ERR_NAME;
    }
    int r = 0;
    if (!fs_file_exists_here(aside)) {
      // A name taken meanwhile is refused by the move, never replaced.
      r = fs_move_file(path, aside);
      // Should the power take the new name, the file is back where it was.
      if (r == 0) fs_flush_folder_of(aside);
      if (r != static_cast<int>(win::ERROR_ALREADY_EXISTS)) {
        fsp_free(aside);
        return r;
      }
    }
    fsp_free(aside);
  }
  return 5;
}

// Where a start afresh keeps the old records file until the new one is made.
FilePath* kept_path(const FilePath* path) {
  FilePath* t = fsp_copy(path);
  char name[kPathMax + 2];
  if (!t || fsp_get_name(path, name, sizeof name) != 0 ||
      fsp_set_name(t, (std::string("~") + name + ".old").c_str()) != 0) {
    fsp_free(t);
    return nullptr;
  }
  return t;
}

// A start afresh that the program did not live to finish left the old file
// under its keeping name: it comes back unless a records file holding its
// first record took its place (none, an empty or damaged one, or one whose
// header was written but not yet a record do not count), and is dropped
// once one has. A new file that cannot be read for want of memory or
// handles leaves both for a later open to decide.
void bring_back_kept(const FilePath* path) {
  FilePath* kept = kept_path(path);
  if (kept && fs_file_exists_here(kept)) {
    int taken = 0;  // 1: a records file took its place; -1: not known
    if (fs_file_exists_here(path)) {
      const RecordFileOpen look{path, EXREC_SLOT, 0, ut_record_file_header, RM_SIG_SAVED_STATE, 1};
      const int r = rm_open_file(&look);
      if (r == 0) {
        taken = rm_record_info(rid(1), nullptr) ? 1 : 0;
        rm_close_file(EXREC_SLOT);
      } else if (!not_a_records_file(r)) {
        taken = -1;
      }
    }
    if (taken == 0)
      fs_replace_file(kept, path);
    else if (taken == 1)
      fs_delete_file(kept);
  }
  fs_take_error();
  fsp_free(kept);
}

int resume_property() {
  const int file = ex_running_file();
  return nd_is_valid_icon(nd_make_id(file, 1)) && nd_get_attr(nd_make_id(file, 1), 0x2000308) != 0;
}

}  // namespace

uint32_t exrec_checksum(const uint8_t* block, uint32_t length) {
  uint32_t sum = length;
  uint32_t remaining = length;
  const uint8_t* p = block;
  while (remaining > 4) {
    sum += le_get32(p);
    sum |= remaining;
    p += 4;
    remaining -= 4;
  }
  return sum;
}

void exrec_identity(const uint8_t* kernel_block, uint16_t length, uint8_t* out14) {
  le_put32(out14, static_cast<uint32_t>(rm_file_identity(ex_running_file())));
  le_put32(out14 + 4, exrec_checksum(kernel_block, length));
  le_put32(out14 + 8, 0);
  le_put16(out14 + 12, 0xFEA9);
}

void exrec_check_error() {
  if (const int e = rm_last_error()) {
    char text[32];
    std::snprintf(text, sizeof text, "error %d", e);
    ex_report_problem(55, text);
  }
}

int exrec_open(const char* path) {
  if (g_open) exrec_close();
  FilePath* p = nullptr;
  if (path && *path) {
    if (const int r = fsp_new_from_text(path, &p)) {
      fsp_free(p);
      return r == 8 ? r : EXREC_ERR_NAME;  // memory running out is no bad name
    }
    if (file_open_elsewhere(p, 0)) {
      fsp_free(p);
      g_rm_error = 5;
      return 5;
    }
    const int32_t space = fsp_free_space(p);
    if (space < 0) {
      fsp_free(p);
      return 1223;
    }
    if (space < 10240) {
      fsp_free(p);
      return 112;
    }
  }
  if (p && !g_starting) bring_back_kept(p);
  RecordFileOpen request{p, EXREC_SLOT, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_SAVED_STATE, 1};
  int r = rm_open_file(&request);
  if (r != 0 && p && not_a_records_file(r)) {
    // Another kind of file, or one damaged beyond reading, is put aside and
    // a new records file made in its place; any other failure is answered
    // with the file kept.
    r = set_aside(p);
    if (r == 0) r = rm_open_file(&request);
  }
  if (p) fsp_free(p);
  if (r != 0) return r;
  g_open = true;
  std::snprintf(g_open_path, sizeof g_open_path, "%s", path ? path : "");
  ev_set_state_file_slot(EXREC_SLOT);  // texts of values kept in the records file
  return 0;
}

void exrec_close() {
  if (!g_open) return;
  rm_close_file(EXREC_SLOT);
  ev_set_state_file_slot(0);
  g_open = false;
  g_open_path[0] = '\0';
  g_from_copy = false;
}

int exrec_is_open() {
  return g_open ? 1 : 0;
}

int ex_records_file_open_query(const char* path) {
  return g_open && path ? rm_check_same_file(nullptr, EXREC_SLOT, path) : 2;
}

uint16_t exrec_new_record() {
  if (!g_open) return 0;
  const uint16_t n = rm_new_record(rid(2), EXREC_TYPE);
  exrec_check_error();
  return n;
}

win::HGLOBAL exrec_get_record(uint16_t number) {
  if (!g_open || !number) return nullptr;
  win::HGLOBAL h = rm_get_record(rid(number));
  exrec_check_error();
  return h;
}

void exrec_release_record(uint16_t number) {
  if (g_open && number) rm_release_record(rid(number), 0);
}

int exrec_put_record(uint16_t number, win::HGLOBAL block, uint32_t size) {
  if (!g_open || !number) {
    mem_free(block);
    return 8;
  }
  const int r = rm_put_record(rid(number), EXREC_TYPE, block, size);
  if (r == 0)
    rm_release_record(rid(number), 0);
  else
    mem_free(block);
  exrec_check_error();
  return r;
}

int exrec_put_bytes(uint16_t number, const void* data, uint32_t size) {
  win::HGLOBAL h = mem_alloc(size, MEM_MOVABLE_ZERO);
  if (!h) return 8;
  if (size) std::memcpy(mem_deref(h), data, size);
  return exrec_put_record(number, h, size);
}

namespace {
win::HGLOBAL read_copy(uint16_t number, uint32_t* size, bool report) {
  *size = 0;
  if (!g_open || !number) return nullptr;
  win::HGLOBAL h = rm_get_record(rid(number));
  if (report) exrec_check_error();
  if (!h) return nullptr;
  const uint32_t n = rm_record_size(rid(number), 1);
  win::HGLOBAL copy = mem_alloc(n, MEM_MOVABLE_ZERO);
  if (copy && n) {
    const uint32_t avail = mem_get_size(h) < n ? mem_get_size(h) : n;
    std::memcpy(mem_deref(copy), mem_deref(h), avail);
  }
  exrec_release_record(number);
  if (copy) *size = n;
  return copy;
}
}  // namespace

win::HGLOBAL exrec_read_copy(uint16_t number, uint32_t* size) {
  return read_copy(number, size, true);
}

int exrec_delete_record(uint16_t number) {
  if (!g_open || !number) return 0;
  const int r = rm_delete_record(rid(number));
  return r;
}

int exrec_file_ready() {
  return g_open && rm_file_handle(EXREC_SLOT).handle != 0 ? 1 : 0;
}

int exrec_commit() {
  if (!g_open) return 0;
  // A copy of the records file (a jump into another piece) is committed in
  // place as well: the record manager's commit is what keeps it whole.
  const int r = rm_commit(EXREC_SLOT, 0);
  exrec_check_error();
  return r;
}

void exrec_set_from_copy(int on) {
  g_from_copy = on != 0;
}

int ex_records_path(const char* piece_path, const char* name, char* out, int size) {
  char folder[kPathMax + 2] = "";
  char base[kPathMax + 2] = "";
  if (piece_path && *piece_path) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(piece_path, &p) == 0) {
      p->GetBaseName(base, sizeof base);
      fsp_free(p);
    }
  }
  if (base[0]) ini_read_string(folder, sizeof folder, base, "RecordsLocation", "");
  if (!folder[0]) ini_read_string(folder, sizeof folder, "Directory", "RecordsLocation", "");
  if (!folder[0]) {
    win::GetWindowsDirectoryA(folder, sizeof folder);
    size_t n = std::strlen(folder);
    if (n && folder[n - 1] != '\\') std::strncat(folder, "\\", sizeof folder - n - 1);
    std::strncat(folder, "Q5W_DATA\\", sizeof folder - std::strlen(folder) - 1);
  }
  size_t n = std::strlen(folder);
  if (n && folder[n - 1] != '\\' && folder[n - 1] != '/') std::strncat(folder, "\\", sizeof folder - n - 1);
  const char* file = name && *name ? name : base;
  if (!*file) return EXREC_ERR_NAME;
  // Folder, name and extension fit in 259 characters; the name is cut by
  // whole characters.
  std::string stem(file);
  const size_t dot = stem.rfind('.');
  if (!(name && *name) || dot == std::string::npos) {
    if (dot != std::string::npos && !(name && *name)) stem.resize(dot);
  } else {
    stem.resize(dot);
  }
  const size_t room =
      kPathMax > static_cast<int>(std::strlen(folder)) + 4 ? kPathMax - std::strlen(folder) - 4 : 0;
  if (stem.size() > room) {
    const char* start = stem.c_str();
    const char* at = start;
    while (*at) {
      const char* next = str_next_char(at);
      if (static_cast<size_t>(next - start) > room) break;
      at = next;
    }
    stem.resize(static_cast<size_t>(at - start));
  }
  if (stem.empty()) return EXREC_ERR_NAME;
  std::snprintf(out, size, "%s%s.rec", folder, stem.c_str());
  return 0;
}

int exrec_set_path(const char* name) {
  char piece[kPathMax + 2] = "";
  fsp_open_piece_text(piece, sizeof piece);
  return ex_records_path(piece, name, g_path, sizeof g_path);
}

const char* exrec_open_path() {
  return g_open_path;
}

int ex_records_folder_text(char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  buffer[0] = '\0';
  // The running piece's records path names the folder even while its
  // records are kept in memory only.
  char own[kPathMax + 2] = "";
  if (const FilePath* p = open_current_piece().records_path) fsp_get_text(p, own, sizeof own);
  const char* path = own[0] ? own : g_open_path[0] ? g_open_path : g_path;
  const char* cut = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') cut = p;
  if (!cut) return 0;
  const int n = static_cast<int>(cut - path) + 1;
  if (n >= size) return 0;  // a folder cut short would name another one
  std::memcpy(buffer, path, static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

const char* exrec_path() {
  if (!g_path[0]) exrec_set_path(nullptr);
  return g_path;
}

namespace {

// Starts the modules afresh on a records file opened anew.
int start_fresh(const char* path) {
  if (const int r = exrec_open(path)) return r;
  ex_clear_problem_flags();
  win::HGLOBAL list = tag_new_list();
  if (!list) return fail_start(8, 0);
  for (int n = 1; n <= EX_MODULE_COUNT; ++n) {
    uint8_t scratch[400] = {};
    EngineMessage m;
    m.code = EM_INIT;
    m.fresh = 1;
    m.state = scratch;
    if (const int r = ex_send_module(n, &m)) {
      tag_free_list(list);
      return fail_start(r, n - 1);
    }
    uint16_t length = m.state_length > 0 ? static_cast<uint16_t>(m.state_length) : 1;
    if (length > sizeof scratch) length = sizeof scratch;
    if (!tag_put(list, module_tag(n), scratch, length)) {
      tag_free_list(list);
      return fail_start(8, n);
    }
  }
  if (const int r = exrec_put_record(1, list, tag_hand_size(list))) return fail_start(r, EX_MODULE_COUNT);
  ex_set_started(1);
  return 0;
}

}  // namespace

int ex_start_records(const char* path) {
  FilePath* p = nullptr;
  FilePath* kept = nullptr;
  if (path && *path && fsp_new_from_text(path, &p) == 0) {
    if (file_open_elsewhere(p, 0)) {
      fsp_free(p);
      return 5;
    }
    // The old file is kept under another name until the new one is made,
    // so that a start that fails (memory, handles) leaves it as it was.
    if (fs_file_exists_here(p)) {
      kept = kept_path(p);
      const int r = kept ? fs_replace_file(p, kept) : 8;
      if (r != 0) {
        fsp_free(kept);
        fsp_free(p);
        return r;
      }
    }
  }
  g_starting = true;
  const int r = start_fresh(path);
  g_starting = false;
  if (kept) {
    if (r != 0) {
      fs_replace_file(kept, p);  // over the new file, if one was made
    } else {
      fs_delete_file(kept);
    }
    fs_take_error();
    fsp_free(kept);
  }
  fsp_free(p);
  return r;
}

namespace {

struct RestoreWalk {
  int error = 0;
  int failed_slot = 0;
};

int restore_step(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext* ctx) {
  (void)ctx;
  auto* walk = static_cast<RestoreWalk*>(user);
  if (tag > 9999) return 1;
  if (tag < 1 || tag > EX_MODULE_COUNT) {
    walk->error = 5000;
    walk->failed_slot = EX_MODULE_COUNT + 1;
    return 0;
  }
  EngineMessage m;
  m.code = EM_RESTORE;
  m.state_length = static_cast<int16_t>(length);
  m.state = data;
  if (const int r = ex_send_module(tag, &m)) {
    walk->error = r;
    walk->failed_slot = tag;
    return 0;
  }
  return 1;
}

struct SaveWalk {
  int error = 0;
};

int save_step(int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext* ctx) {
  auto* walk = static_cast<SaveWalk*>(user);
  if (tag < 1 || tag > EX_MODULE_COUNT) return 1;
  EngineMessage m;
  m.code = EM_SAVE;
  m.state_length = static_cast<int16_t>(length);
  m.state = data;
  if (const int r = ex_send_module(tag, &m)) {
    walk->error = r;
    ctx->changed = 1;
    return 0;
  }
  ctx->changed = 1;
  return 1;
}

// Checks record 1's identity against the stored kernel block.
int check_identity() {
  // A missing or unreadable record 1 is the answer here, not a problem.
  uint32_t size = 0;
  win::HGLOBAL rec = read_copy(1, &size, false);
  const int error = g_rm_error;
  g_rm_error = 0;
  // Memory running out is not a missing record.
  if (!rec) return error ? error : rm_record_size(rid(1), 1) ? 8 : 5002;
  const auto* list = static_cast<const uint8_t*>(mem_deref(rec));
  const uint32_t avail = size < mem_get_size(rec) ? size : mem_get_size(rec);
  int r = 0;
  if (tag_check(list, avail) != 0) {
    r = 5000;
  } else {
    const uint16_t length = tag_length(list, avail, EXREC_IDENTITY_TAG);
    if (length == 0) {
      r = 5001;
    } else if (length != EXREC_IDENTITY_SIZE) {
      r = 5000;
    } else {
      uint8_t stored[EXREC_IDENTITY_SIZE], fresh[EXREC_IDENTITY_SIZE];
      tag_read(list, avail, EXREC_IDENTITY_TAG, stored, sizeof stored);
      uint16_t klen = 0;
      const uint8_t* kernel = tag_locate(list, avail, 1, &klen);
      exrec_identity(kernel, kernel ? klen : 0, fresh);
      if (std::memcmp(stored, fresh, sizeof stored) != 0) r = 5001;
    }
  }
  mem_free(rec);
  return r;
}

}  // namespace

int ex_resume_records(const char* path, int force) {
  if (const int r = exrec_open(path)) return r;
  if (const int r = check_identity()) {
    exrec_close();
    return r;
  }
  if (resume_property() || force) {
    uint32_t size = 0;
    win::HGLOBAL rec = exrec_read_copy(1, &size);
    if (!rec) {
      // The identity check has just read it: what fails now is memory.
      const int error = rm_last_error() ? rm_last_error() : 8;
      exrec_close();
      return error;
    }
    RestoreWalk walk;
    int changed = 0;
    tag_enum(static_cast<uint8_t*>(mem_deref(rec)), size, restore_step, &walk, &changed);
    mem_free(rec);
    if (walk.error) {
      free_modules_down_from(walk.failed_slot - 1);
      exrec_close();
      ex_set_started(0);
      return walk.error;
    }
    ex_set_started(1);
    ex_set_running(1);
    return 0;
  }
  // No resume: everything starts afresh but the session data carry over.
  uint8_t perm[kPermLength] = {};
  bool have_perm = false;
  {
    uint32_t size = 0;
    win::HGLOBAL rec = exrec_read_copy(1, &size);
    if (rec) {
      const auto* list = static_cast<const uint8_t*>(mem_deref(rec));
      if (tag_length(list, size, 2) == kPermLength) {
        tag_read(list, size, 2, perm, kPermLength);
        have_perm = true;
      }
      mem_free(rec);
    }
  }
  exrec_close();
  if (const int r = ex_start_records(path)) return r;
  if (have_perm) {
    EngineMessage m;
    m.code = EM_RESTORE;
    m.state_length = kPermLength;
    m.state = perm;
    ex_send_module(2, &m);  // a block of another length is simply not taken
  }
  return 0;
}

int ex_resume_or_start(const char* path) {
  int r = ex_resume_records(path, 0);
  if (r != 0 && not_a_records_file(r)) {
    // A records file of another piece, damaged or never saved: put aside,
    // and the piece starts afresh.
    FilePath* p = nullptr;
    if (path && *path) {
      r = fsp_new_from_text(path, &p);
      if (r == 0) r = set_aside(p);
      fsp_free(p);
    } else {
      r = 0;
    }
    if (r == 0) r = ex_start_records(path);
  }
  return r;
}

int ex_save_state(int force) {
  if (!ex_engine_started() || ex_problem_shown()) return 0;
  if (!force && !(resume_property() && ex_resume_flag())) return 0;
  const bool was_running = !ex_is_paused();
  if (was_running) ex_set_running(0);
  ex_set_saving(1);
  int result = 0;
  win::HGLOBAL rec = exrec_get_record(1);
  if (!rec) {
    result = rm_last_error() ? rm_last_error() : 5002;
  } else {
    // The modules write into a copy, which then replaces the record whole.
    const uint32_t size = rm_record_size(rid(1), 1);
    win::HGLOBAL copy = mem_alloc(size, MEM_MOVABLE_ZERO);
    if (copy)
      std::memcpy(mem_deref(copy), mem_deref(rec), size < mem_get_size(rec) ? size : mem_get_size(rec));
    exrec_release_record(1);
    if (!copy) {
      result = 8;
    } else {
      SaveWalk walk;
      int changed = 0;
      tag_enum(static_cast<uint8_t*>(mem_deref(copy)), size, save_step, &walk, &changed);
      result = walk.error;
      if (!result) {
        uint16_t klen = 0;
        const uint8_t* kernel = tag_locate(static_cast<const uint8_t*>(mem_deref(copy)), size, 1, &klen);
        uint8_t identity[EXREC_IDENTITY_SIZE];
        exrec_identity(kernel, kernel ? klen : 0, identity);
        if (!tag_put(copy, EXREC_IDENTITY_TAG, identity, sizeof identity)) result = 8;
      }
      if (!result) {
        result = exrec_put_record(1, copy, tag_hand_size(copy));
      } else {
        mem_free(copy);
      }
    }
  }
  ex_set_saving(0);
  if (!result) result = exrec_commit();
  if (result) {
    if (!was_running && (resume_property() || force)) {
      char text[32];
      std::snprintf(text, sizeof text, "error %d", result);
      ex_report_problem(57, text);
    }
  }
  if (was_running) ex_set_running(1);
  return result;
}
