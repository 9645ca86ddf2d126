// The file layer: the open-file table and its kinds, file and folder operations, copies, parking.
#include "frame/fs_w.h"

#include <cstring>

#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/fsprof.h"
#include "frame/ini_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "win/kernel_fsextra.h"
#include "win/user.h"

namespace {

// One entry of the open-file table. Fields that an entry's kind does not use
// are zero.
struct OpenEntry {
  uint32_t handle;
  uint32_t tag;
  // Memory-based files.
  win::HGLOBAL data;
  uint32_t length;
  // Stays within 0 to length when set by the reads, writes and seeks, because memory_position
  // refuses a start outside the data.
  uint32_t position;
  // Taken from the memory path at opening. Writes compare the new end with this and with the real
  // block size before they decide to reallocate.
  uint32_t capacity;
  // Disk files.
  uint8_t fixed_drive;
  char name[FSP_BUFFER];  // the full name as opened, for opening it again
  // Already reduced by normal_mode, so reclaiming reopens the file with the access it had at
  // first.
  uint16_t mode;
  // Size and write time noted just before the host handle is closed; all ones where the platform
  // could not give them. Reclaiming uses them to tell whether the right disk is back.
  uint32_t parked_size;
  uint32_t parked_time;
};

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr int32_t kCopyBufferMax = 131072;
constexpr int32_t kCopyBufferMin = 4096;
constexpr int kChangeDiskTextMax = 93;

HandleArray g_table{};
bool g_table_made = false;
// Source of the handles of memory files. It starts at 1 because a zero handle means that opening
// failed.
uint32_t g_memory_serial = 1;
// Below zero means not read yet; park_setting fills it at first use and fs_table_free resets it.
int g_park_setting = -1;
// There is a single running search. It holds a find handle, a pattern path and the hit fetched
// ahead, and fs_save_search can set it aside so that another search may run.
FsSearchState g_search{};
FsChangeDiskPrompt g_prompt = nullptr;

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// Sets the last error and returns the same code, so one expression can do both. Code 0 clears an
// older error that a caller could otherwise mistake for a new one.
win::DWORD fail(win::DWORD code) {
  win::SetLastError(code);
  return code;
}

// Critical-error boxes are off for the life of the guard.
struct QuietErrors {
  // The earlier mode is kept in the object and put back by the destructor, so each early return
  // restores it too.
  win::UINT old = win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
  ~QuietErrors() { win::SetErrorMode(old); }
};

bool ensure_table() {
  if (!g_table_made) g_table_made = wbs_create(&g_table, sizeof(OpenEntry), nullptr) != 0;
  return g_table_made;
}

// Returns the entry's index, counted from 1, or 0 when there is none. The caller gets a copy of
// the entry: changes take effect when they are stored with wbs_put under that index.
uint32_t find_entry(FsFile f, OpenEntry* out) {
  if (!g_table_made) return 0;
  OpenEntry key{};
  key.handle = f.handle;
  key.tag = f.tag;
  return wbs_find(&g_table, &key, out, wbs_key(8, 0));
}

// Null for a null path and for a memory path, which has no disk name; text_of turns both into an
// empty string.
const FilePathBase* base_of(const PathObject* p) {
  return p && p->PathKind() != FSP_KIND_MEMORY ? static_cast<const FilePathBase*>(p) : nullptr;
}

const char* text_of(const PathObject* p) {
  const FilePathBase* b = base_of(p);
  return b ? b->Text() : "";
}

MemoryFile* memory_of(const PathObject* p) {
  return p && p->PathKind() == FSP_KIND_MEMORY ? const_cast<MemoryFile*>(static_cast<const MemoryFile*>(p))
                                               : nullptr;
}

win::DWORD access_of(int mode) {
  switch (mode) {
    case 0:
      return win::GENERIC_READ;
    case 1:
      return win::GENERIC_WRITE;
    default:
      return win::GENERIC_READ | win::GENERIC_WRITE;
  }
}

int normal_mode(int mode) {
  // The force-read flag wins over the access bits; otherwise the low two bits are kept and the
  // other mode flags dropped.
  return (mode & FS_MODE_FORCE_READ) ? 0 : (mode & 3);
}

// Sharing is for reading alone: while the handle is open no other open for writing succeeds, and
// this open fails if somebody already writes to the file.
win::HANDLE open_existing(const char* name, int mode) {
  return win::CreateFileA(name, access_of(mode), win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                          win::FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool wildcards(const char* t) {
  return std::strchr(t, '*') || std::strchr(t, '?');
}

bool exists_here(const char* text) {
  if (!*text) return false;
  // GetFileAttributesA does not expand wildcards, so a pattern exists when the search finds at
  // least one match.
  if (wildcards(text)) {
    win::WIN32_FIND_DATAA d;
    win::HANDLE h = win::FindFirstFileA(text, &d);
    if (h == win::INVALID_HANDLE_VALUE) return false;
    win::FindClose(h);
    return true;
  }
  return win::GetFileAttributesA(text) != win::INVALID_FILE_ATTRIBUTES;
}

int park_setting() {
  if (g_park_setting < 0) g_park_setting = ini_read_int("Preferences", "CloseFiles", 1);
  return g_park_setting;
}

// The memory position an origin and offset lead to; -1 when out of range.
int64_t memory_position(const OpenEntry& e, int origin, int32_t offset) {
  int64_t base = origin == FS_FROM_START     ? 0
                 : origin == FS_FROM_CURRENT ? e.position
                 : origin == FS_FROM_END     ? e.length
                                             : -1;
  if (base < 0) return -1;
  // The sum is made in 64 bits, so a large offset cannot wrap around. With length 100 and position
  // 40, an offset of -50 from the current position gives -10 and is refused; offset 0 from the end
  // gives 100, which is allowed as the place to append.
  int64_t p = base + offset;
  return p < 0 || p > e.length ? -1 : p;
}

// The memory file's table entry and the position an operation starts at; -1
// with the error set (2 no such file, 160 outside the file) when there is none.
int64_t memory_entry_at(FsFile file, int origin, int32_t offset, OpenEntry* e, uint32_t* index) {
  *index = find_entry(file, e);
  if (!*index) {
    fail(2);
    return -1;
  }
  int64_t p = memory_position(*e, origin, offset);
  if (p < 0) fail(160);
  return p;
}

bool move_disk(FsFile f, int origin, int32_t offset) {
  // SetFilePointer's failure value can also be the low half of a real position. Only the last
  // error tells the two apart, so it has to be cleared before the call.
  win::SetLastError(0);
  win::DWORD r = win::SetFilePointer(win::HANDLE(f.handle), offset, nullptr, static_cast<win::DWORD>(origin));
  return !(r == win::INVALID_SET_FILE_POINTER && win::GetLastError() != 0);
}

void record_size_and_time(win::HANDLE h, uint32_t* size, uint32_t* time) {
  // Only the low 32 bits of the size and of the last-write time are kept. That is enough here, as
  // they are compared for equality and not for order.
  win::DWORD s = win::GetFileSize(h, nullptr);
  *size = s == win::INVALID_FILE_SIZE ? kAllOnes : s;
  win::FILETIME t{};
  *time = win::GetFileTime(h, nullptr, nullptr, &t) ? t.dwLowDateTime : kAllOnes;
}

int standard_prompt(const char* /*line*/) {
  // The dialog belongs to the shell's dialog templates; while none can be
  // shown the user cannot put the disk back, so the operation gives up.
  return win::IDCANCEL;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life of the layer

int fs_table_create() {
  return ensure_table() ? 1 : 0;
}

void fs_table_free() {
  if (!g_table_made) return;
  uint32_t n = wbs_count(&g_table);
  // Entries are numbered from 1. The data blocks of memory files belong to the table and are freed
  // before the table that holds their handles.
  for (uint32_t k = 1; k <= n; ++k) {
    OpenEntry e;
    wbs_get(&g_table, k, &e);
    if (e.data) mem_free(e.data);
  }
  wbs_free(&g_table);
  g_table = HandleArray{};
  g_table_made = false;
  // The next use reads the preference again instead of keeping the value of the earlier session.
  g_park_setting = -1;
}

// ---------------------------------------------------------------------------
// Paths

int fs_file_exists_here(const PathObject* path) {
  if (!fsp_is_valid(path)) {
    fail(1118);
    return 0;
  }
  QuietErrors quiet;
  return exists_here(text_of(path)) ? 1 : 0;
}

int fs_file_exists(const PathObject* path) {
  if (!fsp_is_valid(path)) {
    fail(1118);
    return 0;
  }
  QuietErrors quiet;
  // Relative names are looked up in the open piece's folder.
  char piece[FSP_BUFFER], saved[FSP_BUFFER];
  bool switched = false;
  if (fsp_open_piece_text(piece, sizeof piece)) {
    int sep = fsp_last_separator(piece);
    if (sep >= 0) {
      piece[sep + 1] = '\0';
      win::DWORD n = win::GetCurrentDirectoryA(sizeof saved, saved);
      // The current folder belongs to the whole process, so it is changed only when the old one
      // was read completely and can be put back after the test.
      switched = n > 0 && n < sizeof saved && win::SetCurrentDirectoryA(piece);
    }
  }
  bool found = exists_here(text_of(path));
  if (switched) win::SetCurrentDirectoryA(saved);
  return found ? 1 : 0;
}

int32_t fs_get_file_size(const PathObject* path) {
  if (MemoryFile* m = memory_of(path)) return static_cast<int32_t>(m->DataLength());
  FsFile f = fs_open_file(path, FS_MODE_READ);
  if (!f.handle) return -1;
  int32_t n = fs_get_length(f);
  // Closing may change the last error, so the one left by the length call is kept across it.
  win::DWORD e = win::GetLastError();
  fs_close_file(f);
  win::SetLastError(e);
  return n;
}

namespace {

// Creates the first missing folder along the path's folder part and names
// it in `made` (empty when none was missing or it could not be made); 0 or
// the system's error.
int make_first_missing_folder(const FilePathBase* p, char* made, size_t size) {
  // Cleared first because callers read a non-empty name as a folder made by this very call, and
  // create_disk_file removes that folder again on failure.
  made[0] = '\0';
  char folder[FSP_BUFFER];
  if (p->GetFolder(folder, sizeof folder) != 0) return 0;
  const char* start = folder;
  if (is_sep(folder[0]) && is_sep(folder[1])) {
    // The scan begins after \\server\share\.
    int seps = 0;
    for (start = folder; *start; start = str_next_char(start)) {
      // In "\\server\share\a\" the fourth separator is the one after the share name, so the scan
      // starts at "a" and never tries to create the server or the share.
      if (is_sep(*start) && ++seps == 4) break;
    }
    if (!*start) return 0;
    start = str_next_char(start);
  }
  // Each separator ends one candidate folder. For "C:\a\b\" with neither folder present, "C:\a" is
  // created and the function returns; a second call finds it and creates "C:\a\b".
  for (const char* q = start; *q; q = str_next_char(q)) {
    if (!is_sep(*q) || q == folder) continue;
    const char* prev = str_prev_char(folder, q, 0);
    // A separator after a colon or a dot ends a drive root or a part such as "." or "..", which is
    // not something to create.
    if (*prev == ':' || *prev == '.') continue;
    char part[FSP_BUFFER];
    int n = static_cast<int>(q - folder);
    std::memcpy(part, folder, static_cast<size_t>(n));
    part[n] = '\0';
    if (win::GetFileAttributesA(part) != win::INVALID_FILE_ATTRIBUTES) continue;
    // The name has not been copied to `made` yet, so a failed creation is not taken for a new
    // folder.
    if (!win::CreateDirectoryA(part, nullptr)) return static_cast<int>(win::GetLastError());
    str_copy_bounded(made, part, size);
    return 0;
  }
  return 0;
}

// Creates a disk file for reading and writing after making the one missing
// folder before it. A failure takes that folder away again, so that a file
// that could not be made leaves nothing behind.
int create_disk_file(PathObject* path, win::DWORD disposition) {
  char made[FSP_BUFFER];
  make_first_missing_folder(base_of(path), made, sizeof made);
  QuietErrors quiet;
  win::HANDLE h =
      win::CreateFileA(text_of(path), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                       disposition, win::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == win::INVALID_HANDLE_VALUE) {
    // Read before the folder is removed, as RemoveDirectoryA could replace the error that explains
    // the failed creation.
    const win::DWORD e = win::GetLastError();
    if (made[0]) win::RemoveDirectoryA(made);
    return static_cast<int>(fail(e));
  }
  win::CloseHandle(h);
  return static_cast<int>(fail(0));
}

}  // namespace

int fs_create_file(PathObject* path) {
  if (MemoryFile* m = memory_of(path)) return static_cast<int>(fail(m->Recreate()));
  if (!fsp_is_valid(path)) return static_cast<int>(fail(1118));
  // CREATE_ALWAYS empties a file that already exists; fs_create_new_file uses CREATE_NEW, which
  // refuses it.
  return create_disk_file(path, win::CREATE_ALWAYS);
}

int fs_create_new_file(PathObject* path) {
  if (MemoryFile* m = memory_of(path)) {
    // A memory path that has data counts as an existing file, which matches what CREATE_NEW does
    // on disk.
    if (m->Data()) return static_cast<int>(fail(win::ERROR_FILE_EXISTS));
    return static_cast<int>(fail(m->Recreate()));
  }
  if (!fsp_is_valid(path)) return static_cast<int>(fail(1118));
  return create_disk_file(path, win::CREATE_NEW);
}

int fs_delete_file(const PathObject* path) {
  if (memory_of(path)) return 0;
  if (!fsp_is_valid(path)) return static_cast<int>(fail(1118));
  const char* t = text_of(path);
  if (win::DeleteFileA(t)) return 0;
  win::DWORD e = win::GetLastError();
  // DeleteFileA refuses folders, so a failed delete is tried again as a folder removal when the
  // attributes say it is one. RemoveDirectoryA takes empty folders only; a folder with contents
  // comes back as an error.
  win::DWORD a = win::GetFileAttributesA(t);
  if (a != win::INVALID_FILE_ATTRIBUTES && (a & win::FILE_ATTRIBUTE_DIRECTORY)) {
    if (win::RemoveDirectoryA(t)) return static_cast<int>(fail(0));
    e = win::GetLastError();
  }
  return static_cast<int>(fail(e));
}

int fs_move_file(const PathObject* from, const PathObject* to) {
  if (!fsp_is_valid(from) || !fsp_is_valid(to)) return static_cast<int>(fail(1118));
  if (win::MoveFileA(text_of(from), text_of(to))) return static_cast<int>(fail(0));
  return static_cast<int>(win::GetLastError());
}

int fs_replace_file(const PathObject* from, const PathObject* to) {
  if (!fsp_is_valid(from) || !fsp_is_valid(to) || !base_of(from) || !base_of(to))
    return static_cast<int>(fail(1118));
  // The write-through flag makes the call wait until the move has reached the disk. Without the
  // flag that allows copying, a move to another volume fails instead of turning into a copy.
  if (win::MoveFileExA(text_of(from), text_of(to),
                       win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_WRITE_THROUGH))
    return static_cast<int>(fail(0));
  return static_cast<int>(win::GetLastError());
}

int fs_flush_folder_of(const PathObject* path) {
  if (!fsp_is_valid(path) || !base_of(path)) return static_cast<int>(fail(1118));
  char folder[FSP_BUFFER];
  const char* text = text_of(path);
  const size_t n = strnlen(text, sizeof folder - 1);
  std::memcpy(folder, text, n);
  folder[n] = '\0';
  // Either separator may end the folder part.
  const int sep = fsp_last_separator(folder);
  if (sep < 0) return static_cast<int>(fail(1118));
  char* cut = folder + sep;
  // A root keeps its backslash ("\\", "C:\\").
  const bool root = cut == folder || (cut == folder + 2 && folder[1] == ':');
  cut[root ? 1 : 0] = '\0';
  // The platform opens a folder only with the backup flag, and flushing needs a handle with write
  // access.
  win::HANDLE h =
      win::CreateFileA(folder, win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                       win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS, win::HANDLE{});
  if (h == win::INVALID_HANDLE_VALUE) return static_cast<int>(win::GetLastError());
  const int r = win::FlushFileBuffers(h) ? 0 : static_cast<int>(win::GetLastError());
  win::CloseHandle(h);
  return r;
}

int fs_make_folder(const PathObject* path) {
  const FilePathBase* p = base_of(path);
  if (!p) return 8004;
  char made[FSP_BUFFER];
  // Makes one level per call and reports 0 also when nothing was missing, so a caller that needs a
  // deep folder has to repeat the call, as fs_prepare_removable does.
  return make_first_missing_folder(p, made, sizeof made);
}

int fs_get_current_folder(int drive, PathObject* path) {
  FilePathBase* p = const_cast<FilePathBase*>(base_of(path));
  if (!p) return 0;
  char folder[FSP_BUFFER + 1];
  win::DWORD n;
  if (drive <= 0) {
    n = win::GetCurrentDirectoryA(FSP_BUFFER - 1, folder);
  } else {
    // Drives count from 1, so 3 gives "C:". The full path of a drive without a backslash is the
    // current folder on that drive.
    char spec[3] = {static_cast<char>('A' + drive - 1), ':', '\0'};
    n = win::GetFullPathNameA(spec, FSP_BUFFER - 1, folder, nullptr);
  }
  if (n == 0 || n >= FSP_BUFFER - 1) return 0;
  // The sizes given to the calls above leave room in the buffer for this added backslash and the
  // terminator.
  if (!fsp_ends_with_separator(folder)) std::strcat(folder, "\\");
  p->SetFolder(folder);
  return 0;
}

int fs_set_current_folder(const PathObject* path) {
  char folder[FSP_BUFFER];
  int r = fsp_get_folder(path, folder, sizeof folder);
  if (r != 0) return r;
  if (win::SetCurrentDirectoryA(folder)) return 0;
  return static_cast<int>(win::GetLastError());
}

namespace {

int program_path(FilePath** place, bool keep_name) {
  if (place) *place = nullptr;
  char name[FSP_BUFFER];
  win::DWORD n = win::GetModuleFileNameA(nullptr, name, sizeof name);
  // A result that fills the buffer may be a cut-off name, so it is refused rather than turned into
  // a wrong path.
  if (n == 0 || n >= sizeof name - 1) return -1;
  FilePath* p = nullptr;
  int r = fsp_new_from_text(name, &p);
  // Emptying the name leaves the folder of the program; this is the sole difference between the
  // two public calls below.
  if (r == 0 && !keep_name) r = p->SetName("");
  if (r != 0) {
    fsp_free(p);
    return r;
  }
  if (place)
    *place = p;
  else
    fsp_free(p);
  return 0;
}

}  // namespace

int fs_program_folder(FilePath** place) {
  return program_path(place, false);
}
int fs_program_path(FilePath** place) {
  return program_path(place, true);
}

win::UINT fs_drive_type(const PathObject* path) {
  char root[FSP_BUFFER];
  // Without a root the result is 0, the same value the platform gives for a drive of unknown type.
  if (fsp_get_root(path, root, sizeof root) != 0 || !*root) return 0;
  return win::GetDriveTypeA(root);
}

int fs_volume_available(const PathObject* path) {
  const FilePathBase* p = base_of(path);
  if (!p) return 0;
  QuietErrors quiet;
  return fs_volume_free_bytes(p) >= 0 ? 1 : 0;
}

int fs_is_write_protected(const PathObject* path) {
  if (!fsp_is_valid(path)) {
    fail(1118);
    return 1;
  }
  win::DWORD a = win::GetFileAttributesA(text_of(path));
  // A file whose attributes cannot be read counts as protected, so a missing file gives 1 as well.
  if (a == win::INVALID_FILE_ATTRIBUTES) return 1;
  if (a & win::FILE_ATTRIBUTE_READONLY) {
    fail(win::ERROR_ACCESS_DENIED);
    return 1;
  }
  // A file without the read-only mark may still lie in a folder or on a disk that takes no writes,
  // which only a trial can show.
  return fs_folder_refuses_files(path);
}

int fs_folder_refuses_files(const PathObject* path) {
  char folder[FSP_BUFFER];
  if (fsp_get_folder(path, folder, sizeof folder) != 0) return 0;
  QuietErrors quiet;
  win::DWORD e = 0;
  // Tries to create a file in the folder under up to three names. Given a number other than zero,
  // GetTempFileNameA only builds the name and creates nothing, so the open below is the real test.
  // A name already in use leads to the next number, while another error ends the loop.
  for (win::UINT k = 1; k <= 3; ++k) {
    char probe[FSP_BUFFER + 16];
    if (!win::GetTempFileNameA(folder, "untit", k, probe)) {
      e = win::GetLastError();
      break;
    }
    // CREATE_NEW keeps an existing file from being touched, and the delete-on-close flag removes
    // the trial file as soon as its handle is closed.
    win::HANDLE h = win::CreateFileA(probe, win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW,
                                     win::FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != win::INVALID_HANDLE_VALUE) {
      win::CloseHandle(h);
      e = 0;
      break;
    }
    e = win::GetLastError();
    if (e != win::ERROR_FILE_EXISTS && e != win::ERROR_ALREADY_EXISTS) break;
  }
  win::SetLastError(e);
  // Only these errors mean that the folder refuses files. Others, such as a folder that does not
  // exist, give 0 but stay readable as the last error.
  return e == win::ERROR_ACCESS_DENIED || e == win::ERROR_WRITE_PROTECT || e == 108 ? 1 : 0;
}

int fs_prepare_removable(PathObject* path, int make_folders, int create) {
  // Other drive types return success at once: no folder is made and no file created, even when
  // `create` is set.
  if (fs_drive_type(path) != win::DRIVE_REMOVABLE) return 0;
  if (fs_folder_refuses_files(path)) return static_cast<int>(fail(108));
  if (make_folders) {
    // One level per call: on until the folder is there.
    char folder[FSP_BUFFER];
    if (fsp_get_folder(path, folder, sizeof folder) == 0) {
      // For "A:\a\b\" with both levels missing, two passes are needed. The limit ends the loop
      // even if the folder never appears, since a path cannot have more levels than characters.
      for (int k = 0; k < FSP_MAX_TEXT && win::GetFileAttributesA(folder) == win::INVALID_FILE_ATTRIBUTES;
           ++k) {
        int r = fs_make_folder(path);
        if (r != 0) return r;
      }
    }
  }
  return create ? fs_create_file(path) : 0;
}

// ---------------------------------------------------------------------------
// Open files

FsFile fs_open_file(const PathObject* path, int mode) {
  if (!ensure_table()) {
    fail(8);
    return {0, 0};
  }
  if (MemoryFile* m = memory_of(path)) {
    if (!m->Data()) {
      fail(2);
      return {0, 0};
    }
    OpenEntry e{};
    // The open file works on its own copy of the bytes, so writing to it leaves the path's data
    // alone until somebody takes the result with fs_take_memory_data and stores it.
    e.data = mem_dup(m->Data());
    if (!e.data) {
      fail(8);
      return {0, 0};
    }
    e.handle = g_memory_serial;
    e.tag = FS_TAG_MEMORY;
    e.length = m->DataLength();
    e.capacity = m->Capacity();
    // Until the entry is in the table nobody else knows the copied block, so it has to be freed
    // here when the append fails.
    if (!wbs_append(&g_table, &e)) {
      mem_free(e.data);
      fail(8);
      return {0, 0};
    }
    ++g_memory_serial;
    fail(0);
    return {e.handle, e.tag};
  }
  if (!fsp_is_valid(path)) {
    fail(1118);
    return {0, 0};
  }
  int m = normal_mode(mode);
  const char* name = text_of(path);
  win::HANDLE h;
  {
    QuietErrors quiet;
    h = open_existing(name, m);
    // One try and at most two more, with no wait in between.
    for (int tries = 1; tries < 3 && (h == win::INVALID_HANDLE_VALUE || !h); ++tries)
      h = open_existing(name, m);
  }
  if (h == win::INVALID_HANDLE_VALUE || !h) return {0, 0};
  OpenEntry e{};
  e.handle = h.v;
  e.tag = 0;
  e.mode = static_cast<uint16_t>(m);
  // The absolute name is stored because a relative one would lead elsewhere if the current folder
  // changed before a parked file is reopened. If it does not fit, the name as given is used
  // instead.
  if (win::GetFullPathNameA(name, sizeof e.name, e.name, nullptr) >= sizeof e.name) e.name[0] = '\0';
  if (!e.name[0]) str_copy_bounded(e.name, name, sizeof e.name);
  // Finding the drive type can disturb the last error, so it is kept over that call.
  win::DWORD kept = win::GetLastError();
  // Anything not reported as removable counts as fixed, an unknown drive included, and
  // fs_park_file then leaves it open.
  e.fixed_drive = fs_drive_type(path) == win::DRIVE_REMOVABLE ? 0 : 1;
  win::SetLastError(kept);
  if (!wbs_append(&g_table, &e)) {
    win::CloseHandle(h);
    fail(8);
    return {0, 0};
  }
  return {h.v, 0};
}

namespace {

// ---- The operations of each kind of open file ----
//
// An open file is one of three kinds: a disk file (tag 0, the handle is the
// platform's), a memory-based file (FS_TAG_MEMORY, its bytes in the table
// entry) or a parked disk file (FS_TAG_PARKED, closed on the host until it
// is reclaimed). Each kind answers the operations through its own table.
struct FileKindOps {
  // The public functions choose a table by the tag alone and do not check the pair first, so an
  // operation that needs the entry looks it up itself. fs_get_length is the exception: it finds
  // the entry and passes it in.
  int (*close)(FsFile file);
  int32_t (*read)(FsFile file, void* buffer, uint32_t count, int origin, int32_t offset);
  int32_t (*write)(FsFile file, const void* buffer, uint32_t count, int origin, int32_t offset);
  int32_t (*seek)(FsFile file, int32_t offset, int origin);
  // The length of the entry's file; the position may move to the end.
  int32_t (*length)(FsFile file, OpenEntry* e, uint32_t index);
  int32_t (*set_length)(FsFile file, int32_t length);
  int (*flush)(FsFile file);
  int (*get_time)(FsFile file, win::FILETIME* time);
  int (*set_time)(FsFile file, const win::FILETIME* time);
};

// -- Disk files --

int disk_close(FsFile file) {
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  // A pair the table does not know is not closed: its handle value may by now belong to something
  // else.
  if (!i) return 160;
  wbs_delete(&g_table, i);
  win::CloseHandle(win::HANDLE(e.handle));
  return 0;
}

int32_t disk_read(FsFile file, void* buffer, uint32_t count, int origin, int32_t offset) {
  // Each read moves the file pointer first. To go on from the last place, the caller gives
  // FS_FROM_CURRENT with offset 0. At the end of the file the result is 0, not -1.
  if (!move_disk(file, origin, offset)) return -1;
  win::DWORD got = 0;
  if (!win::ReadFile(win::HANDLE(file.handle), buffer, count, &got, nullptr)) return -1;
  return static_cast<int32_t>(got);
}

int32_t disk_write(FsFile file, const void* buffer, uint32_t count, int origin, int32_t offset) {
  if (!move_disk(file, origin, offset)) return -1;
  win::DWORD put = 0;
  if (!win::WriteFile(win::HANDLE(file.handle), buffer, count, &put, nullptr)) return -1;
  return static_cast<int32_t>(put);
}

int32_t disk_seek(FsFile file, int32_t offset, int origin) {
  win::SetLastError(0);
  win::DWORD r =
      win::SetFilePointer(win::HANDLE(file.handle), offset, nullptr, static_cast<win::DWORD>(origin));
  if (r == win::INVALID_SET_FILE_POINTER && win::GetLastError() != 0) return -1;
  return static_cast<int32_t>(r);
}

int32_t disk_length(FsFile file, OpenEntry*, uint32_t) {
  // Measures by seeking to the end, so a caller that reads on afterwards must give a position or
  // seek back.
  return disk_seek(file, 0, FS_FROM_END);
}

int32_t disk_set_length(FsFile file, int32_t length) {
  // SetEndOfFile cuts or extends at the file pointer, which is why the pointer is moved to the new
  // length first.
  if (!move_disk(file, FS_FROM_START, length)) return -1;
  if (!win::SetEndOfFile(win::HANDLE(file.handle))) return -1;
  return length;
}

int disk_flush(FsFile file) {
  if (win::FlushFileBuffers(win::HANDLE(file.handle))) return 0;
  return static_cast<int>(win::GetLastError());
}

int disk_get_time(FsFile file, win::FILETIME* time) {
  return win::GetFileTime(win::HANDLE(file.handle), nullptr, nullptr, time) ? 1 : 0;
}

int disk_set_time(FsFile file, const win::FILETIME* time) {
  return win::SetFileTime(win::HANDLE(file.handle), nullptr, nullptr, time) ? 1 : 0;
}

// -- Memory-based files --

// Closing leaves the entry: its bytes stay until fs_take_memory_data.
int memory_close(FsFile) {
  fail(0);
  return 0;
}

int32_t memory_read(FsFile file, void* buffer, uint32_t count, int origin, int32_t offset) {
  OpenEntry e;
  uint32_t i = 0;
  int64_t p = memory_entry_at(file, origin, offset, &e, &i);
  if (p < 0) return -1;
  // With length 100, start 90 and a count of 20, 10 bytes are left, so 10 are copied and the
  // position becomes 100. A start at the end gives 0 bytes, as on disk.
  uint32_t n = static_cast<uint32_t>(p) >= e.length ? 0 : e.length - static_cast<uint32_t>(p);
  if (n > count) n = count;
  if (n) {
    const char* src = static_cast<const char*>(mem_lock(e.data));
    if (!src) {
      fail(8);
      return -1;
    }
    std::memcpy(buffer, src + p, n);
    mem_unlock(e.data);
  }
  e.position = static_cast<uint32_t>(p) + n;
  wbs_put(&g_table, i, &e);
  return static_cast<int32_t>(n);
}

int32_t memory_write(FsFile file, const void* buffer, uint32_t count, int origin, int32_t offset) {
  OpenEntry e;
  uint32_t i = 0;
  int64_t p = memory_entry_at(file, origin, offset, &e, &i);
  if (p < 0) return -1;
  uint64_t end = static_cast<uint64_t>(p) + count;
  // Lengths and results are signed 32-bit numbers, so a file may not grow beyond what they can
  // hold. The end is computed in 64 bits so that the test sees the true value.
  if (end > 0x7FFFFFFFu) {
    fail(112);
    return -1;
  }
  if (end > e.length) {
    uint32_t block = mem_get_size(e.data);
    // With length 100, capacity 200 and a block of 256 bytes, 50 bytes written at 90 end at 140
    // and need no new block; only the length grows. As the start never lies beyond the length, no
    // gap of unset bytes can arise before it.
    if (end > e.capacity || end > block) {
      win::HGLOBAL grown = e.data
                               ? win::GlobalReAlloc(e.data, static_cast<win::SIZE_T>(end), win::GMEM_MOVEABLE)
                               : mem_alloc(static_cast<uint32_t>(end), MEM_MOVABLE_ZERO);
      // GlobalReAlloc leaves the old block valid when it fails, and the table still names it, so
      // the file keeps its former contents.
      if (!grown) {
        fail(112);
        return -1;
      }
      e.data = grown;
    }
    e.length = static_cast<uint32_t>(end);
  }
  if (count) {
    char* dst = static_cast<char*>(mem_lock(e.data));
    if (!dst) {
      // The block may have been replaced just above, so the entry is stored even on this failure;
      // otherwise the table would go on naming a handle that is no longer valid.
      wbs_put(&g_table, i, &e);
      fail(112);
      return -1;
    }
    std::memcpy(dst + p, buffer, count);
    mem_unlock(e.data);
  }
  e.position = static_cast<uint32_t>(end);
  wbs_put(&g_table, i, &e);
  return static_cast<int32_t>(count);
}

int32_t memory_seek(FsFile file, int32_t offset, int origin) {
  OpenEntry e;
  uint32_t i = 0;
  int64_t p = memory_entry_at(file, origin, offset, &e, &i);
  if (p < 0) return -1;
  e.position = static_cast<uint32_t>(p);
  wbs_put(&g_table, i, &e);
  return static_cast<int32_t>(p);
}

int32_t memory_length(FsFile, OpenEntry* e, uint32_t index) {
  // Moves to the end as the disk version does, so callers find the same position after asking for
  // the length of either kind.
  e->position = e->length;
  wbs_put(&g_table, index, e);
  return static_cast<int32_t>(e->length);
}

int32_t memory_set_length(FsFile file, int32_t length) {
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  if (!i) {
    fail(2);
    return -1;
  }
  uint32_t n = static_cast<uint32_t>(length);
  uint32_t block = mem_get_size(e.data);
  if (n > e.capacity || n > block) {
    // Allocates at least the stated capacity, so later growth within it needs no further move.
    // With capacity 4096, a new length of 100 on a block that is too small asks for 4096.
    uint32_t want = n > e.capacity ? n : e.capacity;
    win::HGLOBAL grown = e.data ? win::GlobalReAlloc(e.data, want, win::GMEM_MOVEABLE | win::GMEM_ZEROINIT)
                                : mem_alloc(want, MEM_MOVABLE_ZERO);
    if (!grown) {
      fail(112);
      return -1;
    }
    e.data = grown;
    block = mem_get_size(e.data);
  }
  if (n > e.length && e.data) {
    // Bytes that come back into the data after a shrink read as zeros.
    char* p = static_cast<char*>(mem_lock(e.data));
    if (p) {
      uint32_t upto = n < block ? n : block;
      // After a cut from 100 to 60 and a growth to 80, bytes 60 to 79 still hold old data in the
      // block; they are cleared here.
      if (upto > e.length) std::memset(p + e.length, 0, upto - e.length);
      mem_unlock(e.data);
    }
  }
  e.length = n;
  wbs_put(&g_table, i, &e);
  return length;
}

// Memory and parked files have nothing to flush and no host time.
int no_flush(FsFile) {
  return 0;
}
int no_get_time(FsFile, win::FILETIME*) {
  return 0;
}
int no_set_time(FsFile, const win::FILETIME*) {
  return 0;
}

// -- Parked files: closed on the host, so only the table answers --

int parked_close(FsFile file) {
  // The host handle was closed at parking, so removing the table entry is all that is left to do.
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  if (!i) return 160;
  wbs_delete(&g_table, i);
  return 0;
}

int32_t parked_read(FsFile, void*, uint32_t, int, int32_t) {
  fail(win::ERROR_INVALID_HANDLE);
  return -1;
}
int32_t parked_write(FsFile, const void*, uint32_t, int, int32_t) {
  fail(win::ERROR_INVALID_HANDLE);
  return -1;
}
int32_t parked_seek(FsFile, int32_t, int) {
  fail(win::ERROR_INVALID_HANDLE);
  return -1;
}
int32_t parked_length(FsFile, OpenEntry* e, uint32_t) {
  // Answers from the size noted at parking, so the length is known without the disk in the drive.
  // This is what lets fs_copy_open_file ask for lengths after it has parked both files.
  return e->parked_size == kAllOnes ? -1 : static_cast<int32_t>(e->parked_size);
}
int32_t parked_set_length(FsFile, int32_t) {
  fail(win::ERROR_INVALID_HANDLE);
  return -1;
}

constexpr FileKindOps kDiskOps = {disk_close,      disk_read,  disk_write,    disk_seek,    disk_length,
                                  disk_set_length, disk_flush, disk_get_time, disk_set_time};
constexpr FileKindOps kMemoryOps = {memory_close,      memory_read, memory_write, memory_seek, memory_length,
                                    memory_set_length, no_flush,    no_get_time,  no_set_time};
constexpr FileKindOps kParkedOps = {parked_close,      parked_read, parked_write, parked_seek, parked_length,
                                    parked_set_length, no_flush,    no_get_time,  no_set_time};

const FileKindOps& ops_of(FsFile file) {
  // Memory is tested first and by the whole tag, parking by its bit, so a memory tag can never
  // lead to the parked table.
  if (file.tag == FS_TAG_MEMORY) return kMemoryOps;
  return (file.tag & FS_TAG_PARKED) ? kParkedOps : kDiskOps;
}

}  // namespace

int fs_get_file_time(FsFile file, win::FILETIME* time) {
  return ops_of(file).get_time(file, time);
}

int fs_set_file_time(FsFile file, const win::FILETIME* time) {
  return ops_of(file).set_time(file, time);
}

int fs_close_file(FsFile file) {
  return ops_of(file).close(file);
}

int fs_take_memory_data(FsFile file, win::HGLOBAL* data, uint32_t* length) {
  if (data) *data = nullptr;
  if (file.tag != FS_TAG_MEMORY) return 2;
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  if (!i) return 2;
  // Once the entry is gone the block belongs to this function, which passes it to the caller or
  // frees it. As memory_close keeps the entry, this call is what ends the life of an open memory
  // file.
  wbs_delete(&g_table, i);
  if (data)
    *data = e.data;
  else if (e.data)
    mem_free(e.data);
  if (length) *length = e.length;
  return 0;
}

FsReadHook& fs_read_hook() {
  // Created at first use, and shared by all callers through the reference.
  static FsReadHook hook;
  return hook;
}

int32_t fs_read_file(FsFile file, void* buffer, uint32_t count, int origin, int32_t offset) {
  // The result is a signed 32-bit number, so a larger count could come back looking like a
  // failure.
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  const FsReadHook& hook = fs_read_hook();
  // Decided once, before the read, so `after` is called exactly when `before` was. Memory reads
  // are not reported, and a hook with one half missing is ignored.
  const bool told = file.tag != FS_TAG_MEMORY && hook.before && hook.after;
  if (told) hook.before(file.handle);
  const int32_t got = ops_of(file).read(file, buffer, count, origin, offset);
  if (told) hook.after(file.handle, got);
  return got;
}

int32_t fs_write_file(FsFile file, const void* buffer, uint32_t count, int origin, int32_t offset) {
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  return ops_of(file).write(file, buffer, count, origin, offset);
}

int32_t fs_seek_file(FsFile file, int32_t offset, int origin) {
  return ops_of(file).seek(file, offset, origin);
}

int32_t fs_get_length(FsFile file) {
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  // Looked up here for all kinds, so a pair that has been closed gives error 160 before its table
  // is used.
  if (!i) {
    fail(160);
    return -1;
  }
  return ops_of(file).length(file, &e, i);
}

int32_t fs_set_length(FsFile file, int32_t length) {
  if (length < 0) {
    fail(160);
    return -1;
  }
  return ops_of(file).set_length(file, length);
}

int fs_flush_file(FsFile file) {
  return ops_of(file).flush(file);
}

int32_t fs_open_file_free_space(FsFile file) {
  OpenEntry e;
  // Only disk entries record a name; a memory file has an empty one and ends here with error 160.
  if (!find_entry(file, &e) || !e.name[0]) {
    fail(160);
    return -1;
  }
  FilePath* p = nullptr;
  int32_t free_bytes = -1;
  if (fsp_new_from_text(e.name, &p) == 0) free_bytes = fs_volume_free_bytes(p);
  fsp_free(p);
  return free_bytes;
}

int fs_prefetch_range(FsFile /*file*/, uint32_t /*offset*/, uint32_t /*length*/) {
  return 0;
}
int fs_range_available(FsFile /*file*/, uint32_t /*offset*/, uint32_t /*length*/) {
  return 1;
}

// ---------------------------------------------------------------------------
// Copying

namespace {

// A pair that reclaiming left parked means the disk was not given back.
bool reclaimed(FsFile* f) {
  *f = fs_reclaim_file(*f);
  // A cancelled prompt gives back the pair still parked, and an unknown one gives a zero handle.
  // Both must stop the copy before the pair is used for reading or writing.
  return f->handle && !(f->tag & FS_TAG_PARKED);
}

}  // namespace

int fs_copy_open_file(FsFile* source, FsFile* target, int append, FsProgress* progress) {
  // Both pairs are passed by address because parking and reclaiming change handle and tag; the
  // caller must go on with the values left here.
  if (!source || !target) return static_cast<int>(fail(8004));
  *source = fs_park_file(*source);
  *target = fs_park_file(*target);
  int result = 0;
  int32_t length = fs_get_length(*source);
  // Noted before the first write, so that a failed append can be cut back to exactly this length.
  int32_t before = fs_get_length(*target);
  bool wrote = false;
  win::HGLOBAL block = nullptr;
  if (length < 0) {
    result = static_cast<int>(win::GetLastError());
    if (!result) result = 160;
  } else {
    // The buffer is as large as the source, at most 131072 and at least 4096 bytes, and is limited
    // by the memory available in between. A source of 10 bytes thus still gets 4096.
    int32_t want = length < kCopyBufferMax ? length : kCopyBufferMax;
    uint32_t avail = mem_get_available();
    if (static_cast<uint32_t>(want) > avail) want = static_cast<int32_t>(avail);
    if (want < kCopyBufferMin) want = kCopyBufferMin;
    // Halves the request after each failure, from 131072 down to 4096, and gives up when another
    // halving would go below the minimum.
    while (!(block = mem_alloc(static_cast<uint32_t>(want), MEM_MOVABLE)) && want / 2 >= kCopyBufferMin)
      want /= 2;
    if (!block) result = 8;
    char* buffer = block ? static_cast<char*>(mem_lock(block)) : nullptr;
    if (block && !buffer) result = 8;
    int32_t copied = 0;
    while (result == 0 && copied < length) {
      // 300000 bytes with a full-size buffer go in pieces of 131072, 131072 and 37856.
      int32_t chunk = length - copied < want ? length - copied : want;
      // The source is reclaimed, read and parked again before the target is touched, so two disks
      // can take turns in one drive. On files that cannot be parked these calls change nothing.
      if (!reclaimed(source)) {
        result = static_cast<int>(win::GetLastError());
        break;
      }
      int32_t got = fs_read_file(*source, buffer, static_cast<uint32_t>(chunk), FS_FROM_START, copied);
      // Must be read at once, since parking sets the last error itself.
      win::DWORD read_error = win::GetLastError();
      *source = fs_park_file(*source);
      if (got <= 0) {
        // A source that ends early would leave the loop waiting for ever.
        result = got < 0 ? static_cast<int>(read_error) : static_cast<int>(win::ERROR_HANDLE_EOF);
        break;
      }
      // 262144 of 300000 bytes give 873. The product is made in 64 bits because a thousand times a
      // few megabytes no longer fits in 32.
      int32_t per_mille = static_cast<int32_t>((int64_t{copied} + got) * 1000 / length);
      // A nonzero answer cancels. The report comes once before and once after the write with the
      // same figure, so the user can stop the copy before the target's disk is asked for.
      if (progress && progress->report && progress->report(progress, per_mille)) {
        result = win::ERROR_CANCELLED;
        break;
      }
      if (!reclaimed(target)) {
        result = static_cast<int>(win::GetLastError());
        break;
      }
      // Set before the write and not after it, because a write that fails may already have stored
      // some of its bytes, and the cleanup below depends on this mark.
      wrote = true;
      int32_t put = append
                        ? fs_write_file(*target, buffer, static_cast<uint32_t>(got), FS_FROM_END, 0)
                        : fs_write_file(*target, buffer, static_cast<uint32_t>(got), FS_FROM_START, copied);
      win::DWORD write_error = win::GetLastError();
      *target = fs_park_file(*target);
      // A write can succeed and still store too little; with no error to report, that is taken as
      // a full disk.
      if (put != got) {
        result =
            put < 0 && write_error ? static_cast<int>(write_error) : static_cast<int>(win::ERROR_DISK_FULL);
        break;
      }
      copied += got;
      if (progress && progress->report && progress->report(progress, per_mille)) {
        result = win::ERROR_CANCELLED;
        break;
      }
    }
    if (buffer) mem_unlock(block);
    if (block) mem_free(block);
  }
  if (reclaimed(target)) {
    if (result == 0 && !append) {
      // A target that was longer than the source would keep its old tail: 500 bytes overwritten
      // with 300 are cut to 300 here.
      if (fs_set_length(*target, length) < 0) result = static_cast<int>(win::GetLastError());
    } else if (result != 0 && wrote) {
      // No half-copied data is left behind: an append is taken back, any
      // other target is emptied.
      fs_set_length(*target, append && before >= 0 ? before : 0);
    }
    *target = fs_park_file(*target);
  }
  // Set last, since the cleanup calls above change the last error.
  win::SetLastError(static_cast<win::DWORD>(result));
  return result;
}

int fs_same_file(const PathObject* a, const PathObject* b) {
  // Memory paths have no name or file index to compare, so they are the same only when both
  // pointers are.
  if (!a || !b || memory_of(a) || memory_of(b)) return a && a == b ? 1 : 0;
  // The comparison opens and closes files on the way; the caller's last error is put back so that
  // the question leaves no mark on it.
  const win::DWORD saved = win::GetLastError();
  char ta[FSP_BUFFER], tb[FSP_BUFFER];
  int same = fsp_get_full_text(a, ta, sizeof ta) == 0 && fsp_get_full_text(b, tb, sizeof tb) == 0 &&
             str_compare_nocase(ta, tb) == 0;
  // Links, short names and other spellings the text does not show: two
  // existing files are one when the volume and the file index agree.
  if (!same) {
    // Both files stay open while their numbers are compared, because the platform vouches for a
    // file index only while the file is open.
    FsFile fa = fs_open_file(a, FS_MODE_READ);
    FsFile fb = fa.handle ? fs_open_file(b, FS_MODE_READ) : FsFile{0, 0};
    win::BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (fa.handle && fb.handle && fa.tag == 0 && fb.tag == 0 &&
        win::GetFileInformationByHandle(win::HANDLE(fa.handle), &ia) &&
        win::GetFileInformationByHandle(win::HANDLE(fb.handle), &ib)) {
      same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
             ia.nFileIndexLow == ib.nFileIndexLow;
    }
    if (fb.handle) fs_close_file(fb);
    if (fa.handle) fs_close_file(fa);
  }
  win::SetLastError(saved);
  return same ? 1 : 0;
}

int fs_copy_named_file(const PathObject* source, PathObject* target, FsProgress* progress) {
  if (!source || !target) return static_cast<int>(fail(8004));
  // Copying a file onto itself would empty it first.
  if (!memory_of(source) && !memory_of(target) && fs_same_file(source, target))
    return static_cast<int>(fail(win::ERROR_ACCESS_DENIED));
  // Opened before the target is created, so a missing source does not leave an empty file or wipe
  // an existing one.
  FsFile s = fs_open_file(source, FS_MODE_READ);
  if (!s.handle) return static_cast<int>(win::GetLastError());
  int r = fs_create_file(target);
  bool created = r == 0;
  FsFile t{0, 0};
  if (r == 0) {
    t = fs_open_file(target, FS_MODE_READ_WRITE);
    if (!t.handle) r = static_cast<int>(win::GetLastError());
  }
  if (r == 0) r = fs_copy_open_file(&s, &t, 0, progress);
  // Closing a memory file keeps its table entry and bytes, so the copy made at opening is released
  // by taking it without a place to put it.
  if (s.tag == FS_TAG_MEMORY)
    fs_take_memory_data(s, nullptr, nullptr);
  else
    fs_close_file(s);
  if (MemoryFile* m = memory_of(target)) {
    // The finished bytes go back to the target path only when the whole copy succeeded. The block
    // taken from the table belongs to this function and is freed whatever SetData answers.
    win::HGLOBAL data = nullptr;
    uint32_t length = 0;
    if (t.handle && fs_take_memory_data(t, &data, &length) == 0 && r == 0)
      r = m->SetData(data, length, m->Capacity());
    if (data) mem_free(data);
  } else {
    if (t.handle) fs_close_file(t);
    // Only a target this copy made is removed again.
    if (r != 0 && created) fs_delete_file(target);
  }
  win::SetLastError(static_cast<win::DWORD>(r));
  return r;
}

// ---------------------------------------------------------------------------
// Parking

FsFile fs_park_file(FsFile file) {
  if (file.tag == FS_TAG_MEMORY || (file.tag & FS_TAG_PARKED)) return file;
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  if (!i) {
    fail(160);
    return {0, 0};
  }
  // Closing for a while is meant for disks that can be taken out, so files on other drives and all
  // files with the setting off come back unchanged, still open.
  if (e.fixed_drive || !park_setting()) return file;
  char first = e.name[0];
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  // Outside Japanese mode just the drives A and B are parked, even when another drive is reported
  // as removable.
  if (!str_japanese_mode() && first != 'A' && first != 'B') return file;
  win::HANDLE h(e.handle);
  // Size and time are read while the handle is still open, since nothing else could tell later
  // whether the same file is back.
  record_size_and_time(h, &e.parked_size, &e.parked_time);
  win::CloseHandle(h);
  // The number stands for the file while it is closed: unique among the
  // parked entries.
  uint32_t number = e.handle ? e.handle : 1;
  // The scan starts again after each change, as the new number may clash with an entry already
  // passed. With 5 and 6 taken by parked files, a file with handle 5 ends up with 7.
  for (bool clash = true; clash;) {
    clash = false;
    uint32_t n = wbs_count(&g_table);
    for (uint32_t k = 1; k <= n; ++k) {
      OpenEntry other;
      wbs_get(&g_table, k, &other);
      if (k != i && (other.tag & FS_TAG_PARKED) && other.handle == number) {
        ++number;
        clash = true;
        break;
      }
    }
  }
  e.handle = number;
  e.tag = FS_TAG_PARKED;
  // From here on the pair the caller passed in finds nothing in the table; only the returned pair
  // stands for the file.
  wbs_put(&g_table, i, &e);
  fail(0);
  return {e.handle, e.tag};
}

FsFile fs_reclaim_file(FsFile file) {
  if (!(file.tag & FS_TAG_PARKED) || file.tag == FS_TAG_MEMORY) return file;
  OpenEntry e;
  uint32_t i = find_entry(file, &e);
  if (!i) {
    fail(160);
    return {0, 0};
  }
  // Goes on until the recorded file is back or the user gives up. A missing file and one with a
  // different size or time lead to the same prompt.
  for (;;) {
    win::HANDLE h;
    {
      QuietErrors quiet;
      h = open_existing(e.name, e.mode);
    }
    if (h != win::INVALID_HANDLE_VALUE && h) {
      uint32_t size, time;
      record_size_and_time(h, &size, &time);
      // A value the platform could not supply, then or now, cannot prove a change, so the file is
      // accepted instead of asking for a disk for ever.
      bool same = e.parked_size == kAllOnes || size == kAllOnes || time == kAllOnes ||
                  (size == e.parked_size && time == e.parked_time);
      if (same) {
        // The host may give another handle value than before parking, so the caller has to use the
        // returned pair. The file pointer starts at 0 again, and callers that relied on the old
        // position must seek.
        e.handle = h.v;
        e.tag &= ~FS_TAG_PARKED;
        wbs_put(&g_table, i, &e);
        fail(0);
        return {e.handle, e.tag};
      }
      win::CloseHandle(h);
    }
    if (fs_change_disk_prompt(e.name) != win::IDOK) {
      fail(win::ERROR_CANCELLED);
      // The entry stays parked in the table, so the same pair can be reclaimed later or closed.
      return file;
    }
  }
}

int fs_file_unchanged(FsFile file) {
  // A file that is not parked is held open here, so there is no noted state to compare with and it
  // counts as unchanged.
  if (!(file.tag & FS_TAG_PARKED) || file.tag == FS_TAG_MEMORY) return 1;
  OpenEntry e;
  if (!find_entry(file, &e)) {
    fail(160);
    return 0;
  }
  QuietErrors quiet;
  win::HANDLE h = open_existing(e.name, 0);
  if (h == win::INVALID_HANDLE_VALUE || !h) return 0;
  uint32_t size, time;
  record_size_and_time(h, &size, &time);
  win::CloseHandle(h);
  // An exact comparison and no prompt: unlike reclaiming, a value that can be read on only one of
  // the two occasions counts as a change.
  return size == e.parked_size && time == e.parked_time ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The "Change Disk" prompt

void fs_set_change_disk_prompt(FsChangeDiskPrompt prompt) {
  g_prompt = prompt;
}

void fs_change_disk_text(const char* recorded_name, char* out, int size) {
  if (!out || size <= 0) return;
  if (!recorded_name) recorded_name = "";
  const char* name = recorded_name;
  // Keeps what follows the last colon or backslash: "A:\DATA\ONE.QNP" gives "Cannot find ONE.QNP,
  // Please insert in drive A:". The walk goes by str_next_char and not by bytes, because in
  // double-byte text the second byte of a character can equal a backslash.
  for (const char* p = recorded_name; *p; p = str_next_char(p)) {
    if (*p == ':' || *p == '\\') name = p + 1;
  }
  char drive[2] = {recorded_name[0], '\0'};
  char line[FSP_BUFFER * 2] = "Cannot find ";
  str_append_bounded(line, name, sizeof line);
  str_append_bounded(line, ", Please insert in drive ", sizeof line);
  str_append_bounded(line, drive, sizeof line);
  str_append_bounded(line, ":", sizeof line);
  // Limits the line to the smaller of the caller's buffer and the fixed text length with its
  // terminator, so a long name is cut at the end of the line.
  str_copy_bounded(out, line, size < kChangeDiskTextMax + 1 ? size : kChangeDiskTextMax + 1);
}

int fs_change_disk_prompt(const char* recorded_name) {
  char line[kChangeDiskTextMax + 1];
  fs_change_disk_text(recorded_name, line, sizeof line);
  return (g_prompt ? g_prompt : standard_prompt)(line);
}

// ---------------------------------------------------------------------------
// Folder search

namespace {

void close_search(FsSearchState* s) {
  // Clearing the handle afterwards makes a second call harmless, which matters because a search
  // may be closed at its last hit and again when the next one starts.
  if (s->find && s->find != win::INVALID_HANDLE_VALUE) win::FindClose(s->find);
  s->find = nullptr;
}

}  // namespace

int fs_find_first(const PathObject* path) {
  char name[FSP_BUFFER];
  const char* pattern = fsp_get_name(path, name, sizeof name) == 0 ? name : "*.*";
  return fs_find_first_pattern(path, pattern);
}

int fs_find_first_pattern(const PathObject* path, const char* pattern) {
  if (!fsp_is_valid(path)) return static_cast<int>(fail(1118));
  // Starting a search ends the one before it. A caller that still needs the old one must set it
  // aside with fs_save_search first.
  close_search(&g_search);
  if (!g_search.pattern) g_search.pattern = fs_new_path();
  if (!g_search.pattern) return static_cast<int>(fail(8));
  int r = fs_path_assign(g_search.pattern, path);
  if (r == 0) r = g_search.pattern->SetName(pattern ? pattern : "*.*");
  if (r != 0) {
    // Marked as ended so that the next fs_find_next releases the pattern and answers 0 instead of
    // using a stale hit.
    g_search.ended = 1;
    return r;
  }
  QuietErrors quiet;
  // The platform already delivers the first hit here. It waits in g_search.hit until fs_find_next
  // hands it out, so the search runs one hit ahead of the caller.
  g_search.find = win::FindFirstFileA(g_search.pattern->Text(), &g_search.hit);
  if (g_search.find == win::INVALID_HANDLE_VALUE) {
    g_search.find = nullptr;
    g_search.ended = 1;
    return 2;
  }
  g_search.ended = 0;
  return 0;
}

int fs_find_next(PathObject* path, int* folder_flag) {
  if (folder_flag) *folder_flag = 0;
  if (!g_search.pattern) return 0;
  // The last hit was handed out by the call before, so this one only cleans up and answers 0.
  // Leaving the loop early keeps handle and pattern until the next search starts or a state is
  // restored.
  if (g_search.ended) {
    close_search(&g_search);
    fs_release_path(g_search.pattern);
    g_search.pattern = nullptr;
    return 0;
  }
  if (path) {
    // Copies the pattern's folder first and then puts the found name over the pattern, so the path
    // has a folder the caller can use.
    fs_path_assign(path, g_search.pattern);
    fsp_set_name(path, g_search.hit.cFileName);
  }
  if (folder_flag) *folder_flag = (g_search.hit.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) ? 16 : 0;
  // Fetches the next hit ahead. A failure does not spoil the current one, which is already in the
  // caller's path; it just makes the next call the last.
  if (!win::FindNextFileA(g_search.find, &g_search.hit)) {
    close_search(&g_search);
    g_search.ended = 1;
  }
  return 1;
}

void fs_save_search(FsSearchState* block) {
  if (!block) return;
  *block = g_search;
  // The find handle and the pattern now belong to the saved block. Blanking the state without
  // closing it keeps the next search from closing them.
  g_search = FsSearchState{};
}

void fs_restore_search(const FsSearchState* block) {
  close_search(&g_search);
  if (g_search.pattern) fs_release_path(g_search.pattern);
  // Whatever search ran in the meantime has been closed above. The block's handle and pattern
  // belong to the layer again and will be released by it, so one saved block may be restored only
  // once.
  g_search = block ? *block : FsSearchState{};
}

// ---------------------------------------------------------------------------
// Errors

win::DWORD fs_take_error() {
  win::DWORD e = win::GetLastError();
  // Clearing after reading makes sure that the same error is not reported a second time.
  win::SetLastError(0);
  return e;
}

win::DWORD fs_set_error(win::DWORD code) {
  return fail(code);
}
