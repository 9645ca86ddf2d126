// The return stack of jumps and the resume file: kept, written whole, checked when read.
#include "engine/jmpstk.h"

#include <cstring>
#include <string>

#include "frame/fs_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/tag.h"

namespace {

constexpr int16_t kCountTag = 1;
constexpr int16_t kTargetTag = 1;
constexpr int16_t kFolderTag = 2;
constexpr int16_t kVariablesTag = 3;
constexpr int16_t kFirstEntryTag = 100;
constexpr int kPathRoom = 262;
constexpr int kVariablesRoom = 1024;
constexpr int kJumpMessage = 28;
constexpr int kDamagedWord = 7;

win::HGLOBAL g_stack = nullptr;
int g_damaged_reports = 0;
bool g_damaged_shown = false;

std::string path_text(const PathObject* p) {
  char text[kPathRoom] = {};
  if (p) fsp_get_text(p, text, sizeof text);
  return text;
}

uint16_t count_of(win::HGLOBAL list) {
  uint16_t n = 0;
  if (!list) return 0;
  const auto* bytes = static_cast<const uint8_t*>(mem_lock(list));
  if (!bytes) return 0;
  tag_read(bytes, mem_get_size(list), kCountTag, &n, sizeof n);
  mem_unlock(list);
  return n;
}

// A copy of entry tag's data as a list of its own (null when absent).
win::HGLOBAL entry_of(win::HGLOBAL list, int16_t tag) {
  return list ? tag_get_hand(list, tag) : nullptr;
}

// The newest entry's target path of a stack list.
FilePath* newest_target(win::HGLOBAL list) {
  const uint16_t n = count_of(list);
  if (!n) return nullptr;
  win::HGLOBAL entry = entry_of(list, static_cast<int16_t>(kFirstEntryTag + n));
  if (!entry) return nullptr;
  FilePath *target = nullptr, *folder = nullptr;
  const int r = jmp_get_path_pair(entry, &target, &folder);
  mem_free(entry);
  if (folder) fsp_free(folder);
  if (r != 0) {
    if (target) fsp_free(target);
    return nullptr;
  }
  return target;
}

// A text entry of a list: ended by its NUL within the data, shorter than
// room, without control characters; absent is fine unless required.
bool text_ok(const uint8_t* list, uint32_t size, int16_t tag, int room, bool required) {
  uint16_t length = 0;
  const uint8_t* data = tag_locate(list, size, tag, &length);
  if (!data) return !required;
  if (length == 0 || length > room) return false;
  const void* end = std::memchr(data, 0, length);
  if (!end) return false;
  for (const uint8_t* p = data; p < static_cast<const uint8_t*>(end); ++p)
    if (*p < 32 && *p != '\t') return false;
  return !required || static_cast<const uint8_t*>(end) > data;
}

bool entry_ok(const uint8_t* data, uint16_t length) {
  if (tag_check(data, length) != 0) return false;
  for (int n = 1;; ++n) {
    const int16_t tag = tag_nth(data, length, n);
    if (tag == 0) break;
    if (tag != kTargetTag && tag != kFolderTag && tag != kVariablesTag) return false;
  }
  return text_ok(data, length, kTargetTag, kPathRoom, true) &&
         text_ok(data, length, kFolderTag, kPathRoom, false) && tag_find(data, length, kFolderTag) &&
         text_ok(data, length, kVariablesTag, kVariablesRoom, false);
}

void report_damaged() {
  ++g_damaged_reports;
  if (g_damaged_shown) return;
  g_damaged_shown = true;
  show_message(kJumpMessage, kDamagedWord);
}

// The file's bytes as a stack block; null when absent or damaged.
win::HGLOBAL read_file(const PathObject* file) {
  FsFile f = fs_open_file(file, FS_MODE_READ);
  if (!f.handle && !f.tag) return nullptr;
  const int32_t length = fs_get_length(f);
  win::HGLOBAL block = length > 0 ? mem_alloc(static_cast<uint32_t>(length), 0) : nullptr;
  bool whole = false;
  if (block) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    whole = fs_read_file(f, p, static_cast<uint32_t>(length), 0, 0) == length &&
            jmp_stack_valid(p, static_cast<uint32_t>(length));
    mem_unlock(block);
  }
  fs_close_file(f);
  if (!whole) {
    if (block) mem_free(block);
    report_damaged();
    return nullptr;
  }
  return block;
}

}  // namespace

int jmp_stack_valid(const uint8_t* bytes, uint32_t size) {
  if (!bytes || tag_check(bytes, size) != 0) return 0;
  // The list must fill the file: trailing bytes are damage too.
  if (tag_list_size(bytes, size) != size) return 0;
  uint16_t depth = 0;
  if (tag_length(bytes, size, kCountTag) != sizeof depth) return 0;
  tag_read(bytes, size, kCountTag, &depth, sizeof depth);
  if (depth > 32767 - kFirstEntryTag) return 0;
  int entries = 0;
  for (int n = 1;; ++n) {
    const int16_t tag = tag_nth(bytes, size, n);
    if (tag == 0) break;
    if (tag == kCountTag) continue;
    if (tag <= kFirstEntryTag || tag > kFirstEntryTag + depth) return 0;
    ++entries;
  }
  if (entries != depth) return 0;
  for (int k = 1; k <= depth; ++k) {
    uint16_t length = 0;
    const uint8_t* data = tag_locate(bytes, size, static_cast<int16_t>(kFirstEntryTag + k), &length);
    if (!data || !entry_ok(data, length)) return 0;
  }
  return 1;
}

int jmp_damaged_reports() {
  return g_damaged_reports;
}

void jmp_reset_damaged_report() {
  g_damaged_reports = 0;
  g_damaged_shown = false;
}

int jmp_put_path_pair(win::HGLOBAL block, const PathObject* target, const PathObject* folder) {
  if (!block) return 8;
  // Written with their NULs, so that an empty path is still an entry.
  const std::string a = path_text(target), b = path_text(folder);
  if (!tag_put(block, kTargetTag, a.c_str(), static_cast<uint16_t>(a.size() + 1))) return 8;
  if (!tag_put(block, kFolderTag, b.c_str(), static_cast<uint16_t>(b.size() + 1))) return 8;
  return 0;
}

int jmp_get_path_pair(win::HGLOBAL block, FilePath** target, FilePath** folder) {
  *target = nullptr;
  *folder = nullptr;
  if (!block) return 5000;
  const auto* bytes = static_cast<const uint8_t*>(mem_lock(block));
  if (!bytes) return 5000;
  char a[kPathRoom] = {}, b[kPathRoom] = {};
  const uint32_t size = mem_get_size(block);
  const bool found = tag_find(bytes, size, kTargetTag) && tag_find(bytes, size, kFolderTag);
  if (found) {
    tag_read_str(bytes, size, kTargetTag, a, sizeof a);
    tag_read_str(bytes, size, kFolderTag, b, sizeof b);
  }
  mem_unlock(block);
  if (!found) return 5000;
  FilePath *t = nullptr, *f = nullptr;
  if (fsp_new_from_text(a, &t) == 8 || !t) return 8;
  if (fsp_new_from_folder(b, &f) == 8 || !f) {
    fsp_free(t);
    return 8;
  }
  *target = t;
  *folder = f;
  return 0;
}

int jmp_push(const PathObject* left, const PathObject* folder, const char* variables) {
  if (!g_stack && !(g_stack = tag_new_list())) return 0;
  win::HGLOBAL entry = tag_new_list();
  if (!entry) return 0;
  int ok = jmp_put_path_pair(entry, left, folder) == 0;
  if (ok && variables && *variables) ok = tag_put_str(entry, kVariablesTag, variables);
  const uint16_t n = static_cast<uint16_t>(count_of(g_stack) + 1);
  if (ok)
    ok = tag_put_hand(g_stack, static_cast<int16_t>(kFirstEntryTag + n), entry,
                      static_cast<uint16_t>(mem_get_size(entry)));
  if (ok) ok = tag_put(g_stack, kCountTag, &n, sizeof n);
  mem_free(entry);
  return ok;
}

int jmp_load_resume(const PathObject* file) {
  win::HGLOBAL block = read_file(file);
  if (!block) return 0;
  jmp_free_stack();
  g_stack = block;
  return 1;
}

int jmp_pop(FilePath** target, FilePath** folder, char* variables, int room) {
  *target = nullptr;
  *folder = nullptr;
  if (room > 0) variables[0] = '\0';
  const uint16_t n = count_of(g_stack);
  if (!n) return 0;
  const auto tag = static_cast<int16_t>(kFirstEntryTag + n);
  win::HGLOBAL entry = entry_of(g_stack, tag);
  if (!entry) return 0;
  const int r = jmp_get_path_pair(entry, target, folder);
  if (r == 0 && room > 0) {
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(entry));
    tag_read_str(bytes, mem_get_size(entry), kVariablesTag, variables, static_cast<uint16_t>(room));
    mem_unlock(entry);
  }
  mem_free(entry);
  if (r != 0) return 0;
  tag_delete(g_stack, tag);
  const uint16_t left = static_cast<uint16_t>(n - 1);
  tag_put(g_stack, kCountTag, &left, sizeof left);
  return 1;
}

FilePath* jmp_resume_target(const PathObject* file) {
  win::HGLOBAL block = read_file(file);
  FilePath* target = newest_target(block);
  if (block) mem_free(block);
  return target;
}

int jmp_save_resume(const PathObject* file) {
  if (!g_stack) return 5002;
  PathObject* temp = fsp_copy(file);
  if (!temp) return 8;
  fsp_set_name(temp, "RESUME.QNT");
  int r = fs_create_file(temp);
  if (r == 0) {
    FsFile f = fs_open_file(temp, FS_MODE_WRITE);
    if (!f.handle && !f.tag) {
      r = 8;
    } else {
      const auto* bytes = static_cast<const uint8_t*>(mem_lock(g_stack));
      const uint32_t size = tag_list_size(bytes, mem_get_size(g_stack));
      const int32_t wrote = size ? fs_write_file(f, bytes, size, 0, 0) : -1;
      mem_unlock(g_stack);
      if (wrote != static_cast<int32_t>(size)) r = 8;
      if (r == 0) r = fs_flush_file(f);
      fs_close_file(f);
    }
    // The file in place is only ever replaced whole.
    if (r == 0) r = fs_replace_file(temp, file);
    if (r != 0) fs_delete_file(temp);
  }
  fsp_free(temp);
  return r;
}

void jmp_resume_path(PathObject* path) {
  fsp_set_name(path, "RESUME.QN0");
}

int jmp_stack_count() {
  return count_of(g_stack);
}

void jmp_shutdown() {
  jmp_free_stack();
}

void jmp_free_stack() {
  if (g_stack) tag_free_list(g_stack);
  g_stack = nullptr;
}
