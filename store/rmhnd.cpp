// Record file slots: the file adapter, opening, committing and closing, and
// the questions asked about open files.
//
// A commit writes the changed records and the directory into space that the
// committed state does not use, flushes them to the disk, and only then
// writes and flushes the header: whenever it stops, the file names either
// the previous committed state or the new one.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "frame/compress.h"
#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "store/rm_internal.h"

RmSlot g_rm_slots[RM_SLOT_COUNT + 1];
int g_rm_error = 0;

// ---- The file adapter ----
// The record manager's only contact with the platform's file calls.

int rmf_open_path(const PathObject* path, bool write, RmFileHandle* out) {
  *out = RmFileHandle{};
  win::SetLastError(0);
  FsFile f = fs_open_file(path, write ? FS_MODE_READ_WRITE : FS_MODE_READ);
  if (f.handle == 0 && f.tag == 0) return rm_system_error(win::ERROR_FILE_NOT_FOUND);
  *out = f;
  return 0;
}

int rmf_open(const char* path, bool write, RmFileHandle* out) {
  *out = RmFileHandle{};
  FilePath* p = nullptr;
  int r = fsp_new_from_text(path, &p);
  if (r != 0 || !p) {
    fsp_free(p);
    return r ? r : RM_ERR_MEMORY;
  }
  r = rmf_open_path(p, write, out);
  fsp_free(p);
  return r;
}

int rmf_create(const PathObject* path) {
  win::SetLastError(0);
  return fs_create_new_file(const_cast<PathObject*>(path));
}

int rmf_read(const RmFileHandle& f, uint32_t position, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (count == 0) return 0;
  if (position > 0x7FFFFFFFu) return RM_ERR_READ;
  win::SetLastError(0);
  int32_t n = fs_read_file(f, buffer, count, FS_FROM_START, static_cast<int32_t>(position));
  if (n < 0) return rm_system_error(RM_ERR_READ);
  *got = static_cast<uint32_t>(n);
  return 0;
}

int rmf_write(const RmFileHandle& f, uint32_t position, const void* buffer, uint32_t count) {
  if (count == 0) return 0;
  if (position > 0x7FFFFFFFu) return RM_ERR_SHORT_WRITE;
  win::SetLastError(0);
  int32_t n = fs_write_file(f, buffer, count, FS_FROM_START, static_cast<int32_t>(position));
  if (n < 0) return rm_system_error(RM_ERR_SHORT_WRITE);
  if (static_cast<uint32_t>(n) != count) return RM_ERR_SHORT_WRITE;
  return 0;
}

int64_t rmf_length(const RmFileHandle& f) {
  win::SetLastError(0);
  return fs_get_length(f);
}

int rmf_set_length(const RmFileHandle& f, uint32_t length) {
  if (length > 0x7FFFFFFFu) return RM_ERR_SHORT_WRITE;
  win::SetLastError(0);
  if (fs_set_length(f, static_cast<int32_t>(length)) < 0) return rm_system_error(RM_ERR_SHORT_WRITE);
  return 0;
}

int rmf_flush(const RmFileHandle& f) {
  return fs_flush_file(f);
}

int rmf_flush_folder(const char* path) {
  char folder[262];
  size_t n = std::min(std::strlen(path), sizeof folder - 1);
  std::memcpy(folder, path, n);
  folder[n] = 0;
  char* cut = std::strrchr(folder, '\\');
  if (cut) {
    // A root keeps its backslash ("\\", "C:\\").
    bool root = cut == folder || (cut == folder + 2 && folder[1] == ':');
    cut[root ? 1 : 0] = 0;
  } else {
    std::strcpy(folder, ".");
  }
  win::HANDLE h =
      win::CreateFileA(folder, win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                       win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS, win::HANDLE{});
  if (h == win::INVALID_HANDLE_VALUE) return rm_system_error(RM_ERR_SHORT_WRITE);
  int r = win::FlushFileBuffers(h) ? 0 : rm_system_error(RM_ERR_SHORT_WRITE);
  win::CloseHandle(h);
  return r;
}

void rmf_close(const RmFileHandle& f) {
  fs_close_file(f);
}

int rm_slot_write(RmSlot* s, uint32_t position, const void* buffer, uint32_t count) {
  if (!s->has_file) return RM_ERR_READ;
  int r = rmf_write(s->file, position, buffer, count);
  if (r == 0 && static_cast<uint64_t>(position) + count > s->file_length) s->file_length = position + count;
  return r;
}

int rm_slot_set_length(RmSlot* s, uint32_t length) {
  if (!s->has_file) return RM_ERR_READ;
  int r = rmf_set_length(s->file, length);
  if (r == 0) s->file_length = length;
  return r;
}

// ---- Slots ----

RmSlot* rm_open_slot(int slot) {
  if (slot <= 0 || slot > RM_SLOT_COUNT) return nullptr;
  RmSlot* s = &g_rm_slots[slot];
  return (s->flags & RM_SLOT_OPEN) ? s : nullptr;
}

void rm_clear_slot(RmSlot* s) {
  mem_free(s->dir);
  rm_free_hole_index(s);
  delete s->dir_places;
  *s = RmSlot{};
}

namespace {

bool has_exe_extension(const char* path) {
  size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* e = path + n - 4;
  return e[0] == '.' && (e[1] == 'e' || e[1] == 'E') && (e[2] == 'x' || e[2] == 'X') &&
         (e[3] == 'e' || e[3] == 'E');
}

void full_path(const char* text, char* out, uint32_t size) {
  win::DWORD n = win::GetFullPathNameA(text, size, out, nullptr);
  if (n == 0 || n >= size) {
    uint32_t i = 0;
    for (; text[i] && i + 1 < size; ++i) out[i] = text[i];
    out[i] = 0;
  }
}

bool same_text_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

int32_t volume_cluster(const PathObject* path) {
  if (!path || path->PathKind() != FSP_KIND_FILE) return 4096;
  uint32_t c = fs_volume_cluster_size(static_cast<const FilePathBase*>(path));
  return c == 0 || c > 4096 ? 4096 : static_cast<int32_t>(c);
}

// Whether a type's records are written packed in a slot.
bool packs(int16_t type, int slot) {
  if (!swap_type_is_convertible(type)) return false;
  return type != 37 || slot == RM_SLOT_COUNT;
}

// Writes one changed cached record at the place its entry names, packed
// when its type is packed and the packed form is smaller.
int write_changed_record(RmSlot* s, RmCacheEntry* c) {
  RecordInfo* e = rm_dir_find(s, rm_id_number(c->id));
  if (!e) return 0;
  uint32_t size = e->memory_size;
  if (size == 0 || e->position == 0) return 0;
  if (!c->block || mem_get_size(c->block) < size) return RM_ERR_BAD_ARGUMENT;
  const void* data = mem_lock(c->block);
  if (!data) return RM_ERR_MEMORY;
  int r = 0;
  uint16_t packing = 1;
  win::HGLOBAL packed = nullptr;
  const void* bytes = data;
  uint32_t n = size;
  if (packs(e->type, s->number) && size > 1) {
    uint32_t capacity = size - 1;  // only a smaller form is kept
    packed = mem_alloc(capacity, MEM_MOVABLE);
    if (!packed) {
      r = RM_ERR_MEMORY;
    } else {
      void* out = mem_lock(packed);
      int z = unpack_compress(UNPACK_METHOD_DEFLATE, data, size, out, &capacity);
      if (z == 0) {
        packing = 2;
        bytes = out;
        n = capacity;
      } else if (z == -1) {
        r = RM_ERR_MEMORY;
      }
    }
  }
  if (r == 0 && n > e->stored_size) r = RM_ERR_BAD_ARGUMENT;  // never past the space it was given
  if (r == 0) r = rm_slot_write(s, e->position, bytes, n);
  // Whatever the place held before is cleared behind a shorter form.
  if (r == 0 && n < e->stored_size) r = rm_zero_fill(s, e->position + n, e->stored_size - n);
  if (packed) {
    mem_unlock(packed);
    mem_free(packed);
  }
  mem_unlock(c->block);
  if (r != 0) return r;
  // The packed form may take less than the place it was given: the rest is
  // new space, free at once.
  if (n < e->stored_size && !(s->flags & RM_SLOT_PACKAGED_OUTPUT))
    rm_add_hole(s->number, e->position + n, e->stored_size - n);
  e->stored_size = n;
  e->packing = packing;
  e->byte_order = 1;
  // The changed mark stays until the commit completes: a commit that fails
  // later on (a compaction that overwrote the record's place) is retried
  // by writing the record again.
  return 0;
}

struct CommitWalk {
  RmSlot* slot;
  int error;
};

// Writes the parts of `want` that differ from `have` (the bytes at that
// place now), in 64-byte blocks, joining blocks a few apart into one write:
// writing bytes that are already there changes nothing.
int write_differences(RmSlot* s, uint32_t position, const std::vector<uint8_t>& want,
                      const std::vector<uint8_t>& have) {
  constexpr size_t kBlock = 64, kJoin = 4;  // blocks of equal bytes a write may span
  const size_t n = want.size();
  auto differs = [&](size_t block) {
    const size_t from = block * kBlock, count = std::min(kBlock, n - from);
    return std::memcmp(want.data() + from, have.data() + from, count) != 0;
  };
  const size_t blocks = (n + kBlock - 1) / kBlock;
  for (size_t b = 0; b < blocks;) {
    if (!differs(b)) {
      ++b;
      continue;
    }
    size_t last = b, k = b + 1;
    for (; k < blocks && k - last <= kJoin; ++k) {
      if (differs(k)) last = k;
    }
    const size_t from = b * kBlock, to = std::min(n, (last + 1) * kBlock);
    int r = rm_slot_write(s, position + static_cast<uint32_t>(from), want.data() + from,
                          static_cast<uint32_t>(to - from));
    if (r != 0) return r;
    b = last + 1;
  }
  return 0;
}

bool same_entry(const RecordInfo& a, const RecordInfo& b) {
  return a.number == b.number && a.type == b.type && a.format == b.format && a.stored_size == b.stored_size &&
         a.memory_size == b.memory_size && a.packing == b.packing && a.byte_order == b.byte_order &&
         a.position == b.position && a.flags == b.flags;
}

// Keeps the entries the directory bytes `next` were just encoded from.
bool keep_entries(RmSlot* s, RmDirPlaces* d) {
  try {
    d->next_entries.resize(s->dir_count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (s->dir_count) std::memcpy(d->next_entries.data(), rm_dir_view(s), s->dir_count * sizeof(RecordInfo));
  return true;
}

// The indices of the entries that may differ from the spare place's, below
// `*from`, sorted; from `*from` on every entry is compared. False when all
// of them must be compared (`*from` is then 0).
bool touched_indices(RmSlot* s, std::vector<uint32_t>* out, uint32_t* from) {
  const RmDirTouched& now = s->touched;
  const RmDirTouched& before = s->touched_before;
  *from = 0;
  if (now.all || before.all) return false;
  *from = std::min(now.moved_from, before.moved_from);
  try {
    out->clear();
    out->reserve(now.numbers.size() + before.numbers.size());
    for (const std::vector<uint32_t>* list : {&now.numbers, &before.numbers}) {
      for (uint32_t number : *list) {
        bool found = false;
        const uint32_t i = rm_dir_search(s, number, &found);
        if (found && i < *from) out->push_back(i);
      }
    }
  } catch (const std::bad_alloc&) {
    *from = 0;
    return false;
  }
  std::sort(out->begin(), out->end());
  out->erase(std::unique(out->begin(), out->end()), out->end());
  return true;
}

// Brings the bytes of the spare place (in `next`, with the entries they
// encode in `next_entries`) up to the directory now, and writes them at the
// spare place where they changed. Only the entries touched since the bytes
// were written are looked at (every one after an insertion or removal
// moved them), and of those only the ones that differ from the entries the
// bytes encode are encoded; runs of unchanged entries are passed over a
// block at a time.
int update_directory_in_place(RmSlot* s, RmDirPlaces* d, uint32_t position) {
  constexpr uint32_t kRun = 64;                      // entries compared at once
  constexpr uint32_t kJoin = 8 * RM_DIR_ENTRY_SIZE;  // unchanged bytes a write may span
  const RecordInfo* dir = rm_dir_view(s);
  const uint32_t count = s->dir_count;
  const uint32_t had = static_cast<uint32_t>(d->next_entries.size());
  std::vector<uint8_t>& bytes = d->next;
  std::vector<RecordInfo>& entries = d->next_entries;
  try {
    if (count > had) entries.resize(count);
  } catch (const std::bad_alloc&) {
    return RM_ERR_MEMORY;
  }
  uint32_t from = 0, to = 0;  // the bytes waiting to be written; none when equal
  auto flush = [&]() {
    int r = from < to ? rm_slot_write(s, position + from, bytes.data() + from, to - from) : 0;
    from = to = 0;
    return r;
  };
  auto mark = [&](uint32_t at) {
    if (from < to && at <= to + kJoin) {
      to = at + RM_DIR_ENTRY_SIZE;
      return 0;
    }
    int r = flush();
    from = at;
    to = at + RM_DIR_ENTRY_SIZE;
    return r;
  };
  auto update = [&](uint32_t i) {
    if (i < had && same_entry(dir[i], entries[i])) return 0;
    std::memcpy(&entries[i], &dir[i], sizeof(RecordInfo));
    uint8_t encoded[RM_DIR_ENTRY_SIZE];
    rm_dir_entry_encode(dir[i], encoded);
    uint8_t* at = bytes.data() + static_cast<size_t>(i) * RM_DIR_ENTRY_SIZE;
    if (std::memcmp(at, encoded, RM_DIR_ENTRY_SIZE) == 0) return 0;
    std::memcpy(at, encoded, RM_DIR_ENTRY_SIZE);
    return mark(i * RM_DIR_ENTRY_SIZE);
  };
  std::vector<uint32_t> touched;
  uint32_t start = 0;
  if (touched_indices(s, &touched, &start)) {
    for (uint32_t i : touched) {
      if (int r = update(i)) return r;
    }
  }
  const uint32_t common = std::min(count, had);
  for (uint32_t i = start; i < count;) {
    if (i + kRun <= common && std::memcmp(dir + i, entries.data() + i, kRun * sizeof(RecordInfo)) == 0) {
      i += kRun;
      continue;
    }
    const uint32_t end = std::min(count, i + kRun);
    for (; i < end; ++i) {
      if (int r = update(i)) return r;
    }
  }
  // Entries gone since leave zero bytes behind, as a whole encoding does.
  for (uint32_t i = std::max(count, start); i < had; ++i) {
    uint8_t* at = bytes.data() + static_cast<size_t>(i) * RM_DIR_ENTRY_SIZE;
    static const uint8_t kZero[RM_DIR_ENTRY_SIZE] = {};
    if (std::memcmp(at, kZero, RM_DIR_ENTRY_SIZE) == 0) continue;
    std::memset(at, 0, RM_DIR_ENTRY_SIZE);
    if (int r = mark(i * RM_DIR_ENTRY_SIZE)) return r;
  }
  entries.resize(count);
  return flush();
}

// Clears the changed mark of the entries `written` names (only entries
// touched since the last commit can carry one). The directory bytes just
// written still hold the marks, so each entry cleared counts as touched
// again, after them.
void clear_changed_marks(RmSlot* s, const RmDirTouched& written) {
  // The entries are written one by one, each noted as touched.
  RecordInfo* dir = const_cast<RecordInfo*>(rm_dir_view(s));
  auto clear = [s](RecordInfo& e) {
    if (!(e.flags & RM_ENTRY_CHANGED)) return;
    e.flags &= static_cast<uint16_t>(~RM_ENTRY_CHANGED);
    rm_dir_touch(s, e.number);
  };
  if (written.all) {
    for (uint32_t i = 0; i < s->dir_count; ++i) clear(dir[i]);
    return;
  }
  for (uint32_t number : written.numbers) {
    bool found = false;
    const uint32_t i = rm_dir_search(s, number, &found);
    if (found) clear(dir[i]);
  }
}

int write_directory(RmSlot* s) {
  if (s->dir_places) s->dir_places->next_known = false;
  if (s->flags & RM_SLOT_PACKAGED_OUTPUT) return rm_dir_write_packaged(s);
  if (!s->dir_places) s->dir_places = new (std::nothrow) RmDirPlaces;
  RmDirPlaces* d = s->dir_places;
  if (!d) return RM_ERR_MEMORY;
  d->next_known = false;
  const uint32_t need = std::max(s->dir_capacity, s->dir_count * RM_DIR_ENTRY_SIZE);
  if (s->header.dir_position == 0 && d->spare_position) {
    if (d->spare_size >= need && d->spare.size() == d->spare_size) {
      // The spare place holds the directory of two commits ago: only the
      // entries changed since are written.
      s->header.dir_position = d->spare_position;
      s->header.dir_size = d->spare_size;
      s->dir_capacity = d->spare_size;
      d->spare_position = d->spare_size = 0;
      std::vector<uint8_t> have;
      have.swap(d->spare);
      std::vector<RecordInfo> have_entries;
      have_entries.swap(d->spare_entries);
      const uint64_t room = static_cast<uint64_t>(std::max<size_t>(have_entries.size(), s->dir_count));
      if (room * RM_DIR_ENTRY_SIZE <= have.size()) {
        d->next.swap(have);
        d->next_entries.swap(have_entries);
        int r = update_directory_in_place(s, d, s->header.dir_position);
        d->next_known = r == 0;
        return r;
      }
      if (!rm_dir_encode_into(s, &d->next) || !keep_entries(s, d)) return RM_ERR_MEMORY;
      int r = write_differences(s, s->header.dir_position, d->next, have);
      d->next_known = r == 0;
      return r;
    }
    rm_drop_spare_directory(s);
  }
  if (s->header.dir_position == 0) {
    int r = rm_place_directory(s->number, need, false);
    if (r != 0) return r;
  }
  if (!rm_dir_encode_into(s, &d->next) || !keep_entries(s, d)) return RM_ERR_MEMORY;
  if (d->next.size() > s->header.dir_size) {
    int r = rm_place_directory(s->number, static_cast<uint32_t>(d->next.size()), false);
    if (r != 0) return r;
  }
  int r = rm_slot_write(s, s->header.dir_position, d->next.data(), static_cast<uint32_t>(d->next.size()));
  d->next_known = r == 0 && d->next.size() == s->header.dir_size;
  return r;
}

}  // namespace

uint32_t rm_header_size() {
  return RM_HEADER_SIZE;
}

int rm_open_file(const RecordFileOpen* request) {
  g_rm_error = 0;
  if (!request) return rm_fail(RM_ERR_BAD_ARGUMENT);
  const int slot = request->slot;
  if (slot <= 0 || slot > RM_SLOT_COUNT || (g_rm_slots[slot].flags & RM_SLOT_OPEN))
    return rm_fail(RM_ERR_MEMORY);
  const bool want_write = (request->flags & RM_OPEN_WRITE) != 0;
  char path[262] = {0};
  RmFileHandle file{};
  bool has_file = false;
  bool created = false;
  bool writable = want_write;
  bool memory = false;
  const PathObject* po = request->path;
  if (po) {
    memory = po->PathKind() == FSP_KIND_MEMORY;
    if (!memory) {
      if (po->PathKind() != FSP_KIND_FILE) return rm_fail(RM_ERR_BAD_ARGUMENT);
      const auto* fp = static_cast<const FilePathBase*>(po);
      if (fp->HasText()) full_path(fp->Text(), path, sizeof path);
      // A piece inside a runtime program is never written in place.
      if (has_exe_extension(path)) writable = false;
    }
    int r = rmf_open_path(po, writable, &file);
    // Only a file that is not there is made: a file that exists but could
    // not be opened (memory or handles running out, no access) is never
    // made again over itself, and a file that appeared meanwhile is kept.
    if (writable && (r == win::ERROR_FILE_NOT_FOUND || r == win::ERROR_PATH_NOT_FOUND)) {
      int c = rmf_create(po);
      if (c == 0) {
        created = true;
        r = rmf_open_path(po, true, &file);
      }
    }
    if (r != 0) return rm_fail(r);
    has_file = true;
  }
  RmSlot* s = &g_rm_slots[slot];
  rm_clear_slot(s);
  auto fail = [&](int error) {
    if (has_file) rmf_close(file);
    // A memory-based file's entry stays until its data is taken: an open
    // that failed takes it itself.
    if (has_file && memory) fs_take_memory_data(file, nullptr, nullptr);
    if (created) fs_delete_file(po);
    rm_clear_slot(s);
    return rm_fail(error);
  };
  int64_t length = 0;
  if (has_file) {
    length = rmf_length(file);
    if (length < 0) return fail(RM_ERR_READ);
    if (length > 0x7FFFFFFF) return fail(RM_ERR_DAMAGED);
    s->cluster = volume_cluster(po);
    s->time_known = !memory && fs_get_file_time(file, &s->time) != 0;
  } else {
    s->cluster = 4096;
  }
  s->file = file;
  s->has_file = has_file;
  s->memory_file = memory;
  s->created = created;
  // The file's name may not be on the disk yet: this open made the file, or
  // an earlier one replaced it by a compacted copy and could not flush the
  // folder after. The first commit flushes the folder before anything it
  // reports done can depend on that name.
  s->folder_unflushed = writable && !memory && path[0] != 0;
  s->committed_length = static_cast<int32_t>(length);
  s->file_length = static_cast<uint32_t>(length);
  std::strcpy(s->path, path);

  int32_t header_position = static_cast<int32_t>(RM_HEADER_GAP);
  RecordFileSignature sig{};
  if (request->check) {
    int16_t mode = (request->flags & RM_OPEN_NEW_AT_END) ? 2 : 0;
    int r = request->check(mode, has_file ? &file : nullptr, &header_position, request->check_arg, &sig);
    if (r != 0 && !(length == 0 && request->allow_empty_new)) return fail(r);
  }
  s->number = static_cast<int16_t>(slot);
  s->flags = RM_SLOT_OPEN;
  if (!writable) s->flags |= RM_SLOT_READ_ONLY;
  if (request->flags & RM_OPEN_WRITE_THROUGH) s->flags |= RM_SLOT_WRITE_THROUGH;
  if (request->flags & RM_OPEN_MEMORY_ONLY) s->flags |= RM_SLOT_MEMORY_ONLY;
  if (request->flags & RM_OPEN_UNPROTECTED) s->flags |= RM_SLOT_UNPROTECTED;
  s->check = request->check;
  s->check_arg = request->check_arg;
  s->signature = sig;
  s->header_position = header_position;
  s->end = s->committed_length;
  s->last_index = -1;

  // A compaction stopped part-way (a crash, a kill) leaves its copy beside
  // the file; the next open clears it away.
  if (writable && !memory && path[0]) rm_remove_stale_copies(path);
  if (!(request->flags & RM_OPEN_NEW_AT_END) && length > 0) {
    int r = rm_dir_read(s);
    if (r != 0) return fail(r);
    if (s->packaged_dir) s->flags |= RM_SLOT_READ_ONLY;
    if (rm_slot_writable(s)) {
      // The directory gets its new place now; its bytes go there at the
      // commit, so that a file opened and closed again is left as it was.
      r = rm_build_free_list(slot, 0, 0);
      if (r == 0) r = rm_place_directory(slot, s->dir_capacity, false);
      if (r != 0) return fail(r);
    }
  } else {
    if (!writable) return fail(RM_ERR_DAMAGED);
    s->header = RmHeader{};
    s->header.version = 5;
    s->header.byte_order = 1;
    s->flags |= RM_SLOT_CHANGED;
    int r = rm_reset_free_list(slot);
    if (r == 0 && has_file) {
      int64_t want = static_cast<int64_t>(header_position) + RM_HEADER_SIZE;
      if (want > s->end) r = rm_extend_end(slot, static_cast<int32_t>(want - s->end));
    } else if (r == 0) {
      s->end = header_position + static_cast<int32_t>(RM_HEADER_SIZE);
    }
    if (r != 0) return fail(r);
  }
  g_rm_error = 0;
  return 0;
}

int rm_commit(int slot, int compaction) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(slot);
  // A slot that lost its file (a compacted copy that could not be opened
  // again) must say so rather than report saves that write nothing.
  if (s && s->broken && (s->flags & RM_SLOT_CHANGED)) return rm_fail(RM_ERR_DAMAGED);
  if (!s || !rm_slot_writable(s) || !(s->flags & RM_SLOT_CHANGED)) return 0;
  if (s->folder_unflushed) {
    int r = rmf_flush_folder(s->path);
    if (r != 0) return rm_fail(r);
    s->folder_unflushed = false;
  }
  const bool copy_compaction = compaction == 2 && !(s->flags & RM_SLOT_UNPROTECTED) && !s->memory_file;
  // 1. The signature block.
  if (s->check) {
    int32_t at = s->header_position;
    RecordFileSignature sig = s->signature;
    int r = s->check(1, &s->file, &at, s->check_arg, &sig);
    if (r != 0) return rm_fail(r);
    if (at != s->header_position) return rm_fail(RM_ERR_BAD_ARGUMENT);
  }
  // 2. Every changed record of the slot, at the place chosen when it was put.
  s->header.version = 5;
  CommitWalk walk{s, 0};
  rm_for_each_cached(
      slot,
      [](uint16_t, void* a, RmCacheEntry* c) {
        auto* w = static_cast<CommitWalk*>(a);
        if (w->error || !(c->flags & RM_CACHE_CHANGED)) return;
        w->error = write_changed_record(w->slot, c);
      },
      &walk);
  if (walk.error) return rm_fail(walk.error);
  // 3. Compaction of the space added since the last commit (the whole file
  // is compacted into a new copy once this commit is on disk).
  if (compaction == 1 || (compaction == 2 && !copy_compaction)) {
    int r = rm_compact(slot, compaction);
    if (r != 0) return rm_fail(r);
  }
  // 4. The directory. What was touched before it is in its bytes; what is
  // touched from here on (the changed marks cleared below among it) is not.
  if (write_directory(s) != 0) return rm_fail(RM_ERR_TYPE);
  RmDirTouched written = std::move(s->touched);
  s->touched = RmDirTouched{};
  s->touched.all = false;
  // 5. The header's figures.
  RmHeader& h = s->header;
  h.dir_count = s->dir_count;
  rm_cut_trailing_hole(slot);
  const uint32_t data_start = static_cast<uint32_t>(s->header_position) + RM_HEADER_SIZE;
  h.end = static_cast<uint32_t>(s->end);
  uint32_t dir_size = (h.flags & RM_HEADER_PACKAGED) || s->header.dir_position ? h.dir_size : 0;
  h.data_bytes = h.end - (dir_size + data_start);
  h.used_bytes = h.data_bytes - h.free_bytes;
  h.byte_order = 1;
  // Records and directory reach the disk before the header names them.
  int r = rmf_flush(s->file);
  if (r != 0) {
    rm_dir_touch_all(s);  // the directory place is given up: all is compared again
    return rm_fail(r);
  }
  // 6. The header, then the disk once more.
  uint8_t raw[RM_HEADER_SIZE];
  rm_header_encode(h, raw);
  r = rm_slot_write(s, static_cast<uint32_t>(s->header_position), raw, RM_HEADER_SIZE);
  // A header write that fails may still have reached the disk (a write torn
  // by a power cut keeps what it got through), so it is handled as a flush
  // that fails after it.
  if (r == 0) r = rmf_flush(s->file);
  if (r != 0) {
    // The new header may or may not be on the disk: both states must stay
    // whole. Nothing past the new end is cut at close, no record written by
    // this commit is overwritten in place, and the directory goes to a new
    // place next time; the old state's space stays off the free list until a
    // commit completes.
    s->committed_length = s->end;
    clear_changed_marks(s, written);
    rm_dir_touch_all(s);
    rm_free_after_commit(s, h.dir_position, h.dir_size);
    h.dir_position = 0;
    return rm_fail(r);
  }
  h.flags &= static_cast<uint16_t>(~RM_HEADER_PACKAGED);
  // 7. The slot.
  s->flags = static_cast<uint16_t>((s->flags & ~RM_SLOT_CHANGED) | RM_SLOT_WRITTEN);
  s->committed_length = s->end;
  bool spare_is_last = false;  // the spare place now holds the last commit's directory
  if (s->committed_dir_position != h.dir_position) {
    // The place the old header named becomes the spare directory place when
    // its bytes are known, else free space.
    RmDirPlaces* d = s->dir_places;
    if (d && d->committed_known && s->committed_dir_position &&
        d->committed.size() == s->committed_dir_size) {
      rm_drop_spare_directory(s);
      d->spare_position = s->committed_dir_position;
      d->spare_size = s->committed_dir_size;
      d->spare.swap(d->committed);
      d->spare_entries.swap(d->committed_entries);
      spare_is_last = true;
    } else {
      rm_free_after_commit(s, s->committed_dir_position, s->committed_dir_size);
    }
  }
  if (RmDirPlaces* d = s->dir_places) {
    d->committed_known = d->next_known;
    d->committed.swap(d->next);
    d->committed_entries.swap(d->next_entries);
    d->next.clear();
    d->next_entries.clear();
    d->next_known = false;
  }
  s->committed_dir_position = h.dir_position;
  s->committed_dir_size = h.dir_position ? h.dir_size : 0;
  // 8. The free list with what the commit freed, entries unchanged, unheld
  // records dropped, and the directory placed anew by the next commit.
  r = rm_update_free_list_after_commit(slot);
  clear_changed_marks(s, written);
  // The spare place lacks what was touched before this commit's directory
  // was written, besides what is touched after; a spare place of any other
  // age is compared whole.
  s->touched_before = std::move(written);
  s->touched_before.all = s->touched_before.all || !spare_is_last;
  rm_for_each_cached(
      slot, [](uint16_t, void*, RmCacheEntry* c) { c->flags &= static_cast<uint8_t>(~RM_CACHE_CHANGED); },
      nullptr);
  rm_drop_slot_records(slot, true);
  h.dir_position = 0;
  if (r != 0) return rm_fail(r);
  if (copy_compaction) {
    r = rm_compact_by_copy(s);
    if (r != 0) {
      s->flags |= RM_SLOT_CHANGED;  // the next commit tries again
      return rm_fail(r);
    }
  }
  g_rm_error = 0;
  return 0;
}

int rm_close_file(int slot) {
  g_rm_error = 0;
  RmSlot* s = rm_open_slot(slot);
  if (!s) return rm_fail(RM_ERR_MEMORY);
  rm_drop_slot_records(slot, false);
  int r = 0;
  if (rm_slot_writable(s)) {
    int64_t length = rmf_length(s->file);
    if (length != s->committed_length)
      r = rmf_set_length(s->file, static_cast<uint32_t>(s->committed_length));
    if (!(s->flags & RM_SLOT_WRITTEN) && s->time_known) fs_set_file_time(s->file, &s->time);
  }
  if (s->has_file) rmf_close(s->file);
  rm_clear_slot(s);
  g_rm_error = r;
  return r;
}

int rm_set_header_check(int slot, RecordHeaderCheck check, uint32_t argument) {
  RmSlot* s = rm_open_slot(slot);
  if (!s) return rm_fail(RM_ERR_MEMORY);
  int32_t at = static_cast<int32_t>(RM_HEADER_GAP);
  RecordFileSignature sig{};
  int r = check ? check(0, nullptr, &at, argument, &sig) : 0;
  s->check = check;
  s->check_arg = argument;
  s->header_position = at;
  s->signature = sig;
  g_rm_error = r;
  return r;
}

int rm_check_same_file(const char* path, int slot, const char* other) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !s->has_file || !other) return 2;
  char a[262], b[262];
  full_path(path ? path : s->path, a, sizeof a);
  full_path(other, b, sizeof b);
  if (!same_text_nocase(a, b)) return 2;
  return rm_slot_writable(s) ? 1 : 0;
}

int rm_file_open_query(const char* path) {
  if (!path) return 2;
  for (int slot = 1; slot <= RM_SLOT_COUNT; ++slot) {
    RmSlot* s = rm_open_slot(slot);
    if (!s || s->check_arg != RM_SIG_PIECE) continue;
    int answer = rm_check_same_file(nullptr, slot, path);
    if (answer != 2) return answer;
  }
  return 2;
}

RmFileHandle rm_file_handle(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s && s->has_file ? s->file : RmFileHandle{};
}

int rm_is_read_only(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s && (s->flags & RM_SLOT_READ_ONLY) ? 1 : 0;
}

int32_t rm_committed_length(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s ? s->committed_length : -1;
}

uint32_t rm_record_count(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s ? s->dir_count : 0;
}

uint16_t rm_slot_flags(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s ? s->flags : 0;
}

int rm_set_packaged_output(int slot, int on) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !rm_slot_writable(s)) return 0;
  if (on) {
    s->flags |= RM_SLOT_PACKAGED_OUTPUT | RM_SLOT_PACKAGING;
  } else {
    s->flags &= static_cast<uint16_t>(~(RM_SLOT_PACKAGED_OUTPUT | RM_SLOT_PACKAGING));
  }
  return 1;
}

RecordFileSignature rm_file_signature(int slot) {
  RmSlot* s = rm_open_slot(slot);
  return s ? s->signature : RecordFileSignature{};
}

int64_t rm_free_disk_space(int slot) {
  RmSlot* s = rm_open_slot(slot);
  if (!s || !s->has_file) return -1;
  return fs_open_file_free_space(s->file);
}
