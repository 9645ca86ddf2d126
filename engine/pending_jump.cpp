// Placeholders of the engine's jump module (see docs/placeholders.md).
#include "engine/pending_jump.h"

#include <cstring>

#include "frame/fs_w.h"
#include "frame/mem32_w.h"
#include "store/tag.h"

namespace {

constexpr int16_t kCountTag = 1;
constexpr int16_t kTargetTag = 1;
constexpr int16_t kFolderTag = 2;
constexpr int16_t kVariablesTag = 3;
constexpr int16_t kFirstEntryTag = 100;
constexpr int kPathRoom = 262;

win::HGLOBAL g_stack = nullptr;
std::vector<JumpCall> g_calls;
int g_answer = 1;
std::string g_left;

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

win::HGLOBAL read_file(const PathObject* file) {
  FsFile f = fs_open_file(file, FS_MODE_READ);
  if (!f.handle && !f.tag) return nullptr;
  const int32_t length = fs_get_length(f);
  win::HGLOBAL block = nullptr;
  if (length > 0) {
    block = mem_alloc(static_cast<uint32_t>(length), 0);
    if (block) {
      void* p = mem_lock(block);
      const int32_t got = fs_read_file(f, p, static_cast<uint32_t>(length), 0, 0);
      mem_unlock(block);
      if (got != length ||
          tag_check(static_cast<const uint8_t*>(mem_lock(block)), mem_get_size(block)) != 0) {
        mem_unlock(block);
        mem_free(block);
        block = nullptr;
      } else {
        mem_unlock(block);
      }
    }
  }
  fs_close_file(f);
  return block;
}

}  // namespace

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

int jmp_to_piece(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                 PathObject* left) {
  char folder_text[kPathRoom] = {};
  if (folder) fsp_get_folder(folder, folder_text, sizeof folder_text);
  g_calls.push_back({path_text(target), folder_text, variables ? variables : "", flags});
  if (g_answer && left && !g_left.empty()) fsp_set_text(left, g_left.c_str());
  return g_answer;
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
  PathObject* p = fsp_copy(file);
  if (!p) return 8;
  int r = fs_create_file(p);
  if (r == 0) {
    FsFile f = fs_open_file(p, FS_MODE_WRITE);
    if (!f.handle && !f.tag) {
      r = 8;
    } else {
      const uint32_t size = mem_get_size(g_stack);
      const int32_t wrote = fs_write_file(f, mem_lock(g_stack), size, 0, 0);
      mem_unlock(g_stack);
      fs_close_file(f);
      if (wrote != static_cast<int32_t>(size)) r = 8;
    }
  }
  fsp_free(p);
  return r;
}

void jmp_resume_path(PathObject* path) {
  fsp_set_name(path, "RESUME.QN0");
}

int jmp_stack_count() {
  return count_of(g_stack);
}

void jmp_free_stack() {
  if (g_stack) tag_free_list(g_stack);
  g_stack = nullptr;
}

std::vector<JumpCall>& jmp_pending_calls() {
  return g_calls;
}

void jmp_pending_answer(int succeeds, const char* left) {
  g_answer = succeeds;
  g_left = left ? left : "";
}
