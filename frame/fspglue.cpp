// The flat path functions over path objects, and file references in their stored forms.
#include "frame/fspglue.h"

#include <cstring>
#include <new>

#include "frame/aprintf.h"
#include "frame/fs2_w.h"
#include "frame/fsp_w.h"
#include "frame/inetfsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wbs.h"

namespace {

// Puts plain functions over the path objects and turns file references to and from their stored
// bytes. The functions sort out the kind of path first and answer 8004, 2 or 0 where a kind has no
// such part, then pass the call on to the object or to the file-system manager. A reference holds
// one form per place, and fsp_ref_resolve picks the best form and makes a path from it, which the
// caller frees. The hooks kept here tell which piece is open; its folder is the base for relative
// file names.
FspPieceHooks g_piece_hooks;

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// These helpers are where the kind is checked before a cast. A null or memory-based path gives
// null, so one test in the caller covers both.
const FilePathBase* base_of(const PathObject* p) {
  return p && p->PathKind() != FSP_KIND_MEMORY ? static_cast<const FilePathBase*>(p) : nullptr;
}
FilePathBase* base_of(PathObject* p) {
  return p && p->PathKind() != FSP_KIND_MEMORY ? static_cast<FilePathBase*>(p) : nullptr;
}
const FilePath* file_of(const PathObject* p) {
  return p && p->PathKind() == FSP_KIND_FILE ? static_cast<const FilePath*>(p) : nullptr;
}
FilePath* file_of(PathObject* p) {
  return p && p->PathKind() == FSP_KIND_FILE ? static_cast<FilePath*>(p) : nullptr;
}
MemoryFile* memory_of(PathObject* p) {
  return p && p->PathKind() == FSP_KIND_MEMORY ? static_cast<MemoryFile*>(p) : nullptr;
}
const MemoryFile* memory_of(const PathObject* p) {
  return p && p->PathKind() == FSP_KIND_MEMORY ? static_cast<const MemoryFile*>(p) : nullptr;
}

void set_empty(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
}

// Empties the buffer as well as failing, so that a caller who ignores the code does not read old
// text.
int no_part(char* buffer, int size) {
  set_empty(buffer, size);
  return 8004;
}

}  // namespace

// ---------------------------------------------------------------------------
// Making and freeing paths

FilePath* fsp_new() {
  return fs_new_path();
}

// Without a place the text is only tried and the path released again. With one, the path is stored
// before SetText runs, so after a failed SetText the caller still has a path to free; on 8 the
// place is untouched.
int fsp_new_from_text(const char* text, FilePath** place) {
  FilePath* p = fs_new_path();
  if (!p) return 8;
  if (place) *place = p;
  int r = p->SetText(text);
  if (!place) fs_release_path(p);
  return r;
}

// Follows the same ownership as fsp_new_from_text: a path stored in place is the caller's even
// when the result is not 0.
int fsp_new_from_folder(const char* folder, FilePath** place) {
  FilePath* p = fs_new_path();
  if (!p) return 8;
  if (place) *place = p;
  int r = p->SetFolder(folder);
  if (!place) fs_release_path(p);
  return r;
}

FilePath* fsp_new_temp() {
  return fs_new_temp_path();
}

MemoryFile* fsp_new_memory_file(win::HGLOBAL data, uint32_t length, uint32_t capacity) {
  MemoryFile* m = fs_new_memory_file();
  if (m && m->SetData(data, length, capacity) != 0) {
    // Memory files are not pooled, so this one is destroyed directly.
    m->Destroy(1);
    m = nullptr;
  }
  return m;
}

// Memory-based files are copied here because fs_copy_path gives null for them.
PathObject* fsp_copy(const PathObject* path) {
  if (const MemoryFile* from = memory_of(path)) {
    MemoryFile* m = fs_new_memory_file();
    if (m && m->CopyFrom(*from) != 0) {
      m->Destroy(1);
      m = nullptr;
    }
    return m;
  }
  return fs_copy_path(path);
}

FilePath* fsp_copy(const FilePath* path) {
  // The cast holds because fs_copy_path answers a file path with another file path or with null.
  return static_cast<FilePath*>(fs_copy_path(static_cast<const PathObject*>(path)));
}

// Mixing a memory-based file with a path copies nothing and still gives 0; only a missing argument
// gives 8004.
int fsp_assign(PathObject* target, const PathObject* source) {
  if (!target || !source) return 8004;
  if (MemoryFile* m = memory_of(target)) {
    // A memory-based file takes only another one's data.
    const MemoryFile* from = memory_of(source);
    return from ? m->CopyFrom(*from) : 0;
  }
  if (memory_of(source)) return 0;
  return fs_path_assign(target, source);
}

void fsp_free(PathObject* path) {
  fs_release_path(path);
}

// ---------------------------------------------------------------------------
// Parts

int fsp_set_text(PathObject* path, const char* text) {
  FilePathBase* p = base_of(path);
  return p ? p->SetText(text) : 8004;
}

int fsp_set_folder(PathObject* path, const char* folder) {
  FilePathBase* p = base_of(path);
  return p ? p->SetFolder(folder) : 8004;
}

int fsp_set_folder_handle(PathObject* path, win::HGLOBAL folder) {
  FilePathBase* p = base_of(path);
  return p ? p->SetFolderFromHandle(folder) : 8004;
}

int fsp_set_name(PathObject* path, const char* name) {
  FilePathBase* p = base_of(path);
  return p ? p->SetName(name) : 8004;
}

int fsp_get_folder(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  return p ? p->GetFolder(buffer, size) : no_part(buffer, size);
}

int fsp_get_folder_handle(const PathObject* path, win::HGLOBAL* out, uint32_t* size) {
  const FilePathBase* p = base_of(path);
  if (!p) {
    // The handle is cleared so that the caller does not free an old value after a failure.
    if (out) *out = nullptr;
    return 8004;
  }
  return p->GetFolderHandle(out, size);
}

int fsp_get_root(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  return p ? p->GetRoot(buffer, size) : no_part(buffer, size);
}

int fsp_get_name(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  return p ? p->GetName(buffer, size) : no_part(buffer, size);
}

int fsp_get_base_name(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  return p ? p->GetBaseName(buffer, size) : no_part(buffer, size);
}

int fsp_get_text(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  // A memory-based path and an empty one both give 2 here, unlike the part functions above, which
  // give 8004 for a missing path.
  if (!p || !p->HasText()) {
    set_empty(buffer, size);
    return 2;
  }
  str_copy_bounded(buffer, p->Text(), size);
  return 0;
}

int fsp_get_full_text(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  if (!p || !p->HasText()) {
    set_empty(buffer, size);
    return 2;
  }
  // A URL has no current folder to be completed from, so its text is returned as it is.
  if (p->PathKind() == FSP_KIND_URL) {
    str_copy_bounded(buffer, p->Text(), size);
    return 0;
  }
  return fsp_full_text_of(p->Text(), buffer, size);
}

int fsp_get_dos_text(const PathObject* path, char* buffer, int size) {
  const FilePathBase* p = base_of(path);
  if (!p || !p->HasText()) {
    set_empty(buffer, size);
    return 2;
  }
  if (const FilePath* f = file_of(path)) return fs_dos_text(f, buffer, size);
  str_copy_bounded(buffer, p->Text(), size);
  return 0;
}

// Gives the name of the folder itself, or of the folder a file lies in. "C:\WORK\DOCS\A.TXT" is
// cut to "C:\WORK\DOCS\", loses its separator and yields "DOCS".
int fsp_get_folder_name(const PathObject* path, char* buffer, int size) {
  set_empty(buffer, size);
  const FilePathBase* p = base_of(path);
  if (!p) return 8004;
  char full[FSP_BUFFER];
  int r = fsp_get_full_text(path, full, sizeof full);
  if (r != 0) return r;
  win::DWORD a = win::GetFileAttributesA(full);
  // The failure value has the directory bit set as well, so it must be ruled out first. A path
  // that does not exist is then treated as a file in a folder.
  bool folder = a != win::INVALID_FILE_ATTRIBUTES && (a & win::FILE_ATTRIBUTE_DIRECTORY);
  if (!folder) {
    int sep = fsp_last_separator(full);
    if (sep >= 0)
      full[sep + 1] = '\0';
    else
      full[0] = '\0';
  }
  // Trailing separators go, then the last component is the name.
  for (;;) {
    int sep = fsp_last_separator(full);
    if (sep < 0 || full[sep + 1] != '\0') break;
    full[sep] = '\0';
  }
  int sep = fsp_last_separator(full);
  const char* last = sep >= 0 ? full + sep + 1 : full;
  // A drive root has no folder name: "C:\A.TXT" is cut down to "C:", and the result is empty.
  if (sep < 0 && fsp_first_colon(full) == 1 && full[2] == '\0') last = "";
  str_copy_bounded(buffer, last, size);
  return 0;
}

// The lowest byte is the first letter: 0x00434F44 gives "DOC". A zero byte ends the extension
// early, and the highest byte is ignored.
int fsp_set_type(PathObject* path, uint32_t type_code) {
  FilePathBase* p = base_of(path);
  if (!p) return 8004;
  char ext[4];
  int n = 0;
  for (; n < 3; ++n) {
    char c = static_cast<char>((type_code >> (8 * n)) & 0xFF);
    if (!c) break;
    ext[n] = c;
  }
  ext[n] = '\0';
  return p->SetExtension(ext);
}

int fsp_get_type(const PathObject* path, uint8_t* place) {
  const FilePathBase* p = base_of(path);
  if (!p || !place) return 8004;
  char ext[FSP_BUFFER];
  int r = p->GetExtension(ext, sizeof ext);
  if (r != 0) return r;
  // At most three bytes are written, without a NUL, and the places after a shorter extension keep
  // their old value, so the caller fills them beforehand.
  for (int k = 0; k < 3 && ext[k]; ++k) place[k] = static_cast<uint8_t>(ext[k]);
  return 0;
}

// Nothing is stored; only a missing path or a zero creator is reported.
int fsp_set_creator(PathObject* path, uint32_t creator) {
  return !path || !creator ? 8004 : 0;
}

int fsp_set_to_drive(PathObject* path, char letter) {
  FilePathBase* p = base_of(path);
  if (!p) return 8004;
  char text[3] = {letter, ':', '\0'};
  return p->SetText(text);
}

int fsp_has_drive(const PathObject* path) {
  const FilePath* p = file_of(path);
  return p && (p->Flags() & FSP_HAS_DRIVE) ? 1 : 0;
}

// Counts up to and including the separator after the share. In "\\srv\share\a" the fourth one is
// at index 11, so the result is 12; "\\srv\share" gives 11, and "\\srv\" gives 0 because the share
// is missing.
int fsp_unc_root_length(const PathObject* path) {
  const FilePath* p = file_of(path);
  if (!p || (p->Flags() & FSP_HAS_DRIVE)) return 0;
  const char* t = p->Text();
  if (!is_sep(t[0]) || !is_sep(t[1])) return 0;
  int seps = 2;
  const char* q = t + 2;
  for (; *q; q = str_next_char(q)) {
    if (is_sep(*q) && ++seps == 4) return static_cast<int>(q - t) + 1;
  }
  // \\server\share without a separator after it.
  return seps == 3 && !is_sep(q[-1]) ? static_cast<int>(q - t) : 0;
}

int fsp_get_display_text(const PathObject* path, char* buffer, int size, int mode) {
  if (!path) return 8004;
  // Only the low byte of the mode is passed on.
  return path->GetDisplayText(buffer, size, mode & 0xFF);
}

int fsp_set_windows_folder(PathObject* path) {
  FilePathBase* p = base_of(path);
  if (!p) return 8004;
  char folder[FSP_BUFFER];
  win::UINT n = win::GetWindowsDirectoryA(folder, sizeof folder - 1);
  // The call returns 0 on failure and the needed size when the buffer is too small. The second
  // case may leave no system error, so 2 stands in for it.
  if (n == 0 || n >= sizeof folder - 1)
    return static_cast<int>(win::GetLastError() ? win::GetLastError() : 2);
  return p->SetFolder(folder);
}

int fsp_set_system_folder(PathObject* path) {
  FilePathBase* p = base_of(path);
  if (!p) return 8004;
  char folder[FSP_BUFFER];
  win::UINT n = win::GetSystemDirectoryA(folder, sizeof folder - 1);
  if (n == 0 || n >= sizeof folder - 1)
    return static_cast<int>(win::GetLastError() ? win::GetLastError() : 2);
  return p->SetFolder(folder);
}

// ---------------------------------------------------------------------------
// Relative and absolute

int fsp_make_relative(PathObject* path, const PathObject* base) {
  FilePathBase* p = base_of(path);
  // A missing or memory-based base reaches the method as null.
  return p ? p->MakeRelative(base_of(base)) : 8004;
}

int fsp_make_absolute(PathObject* path, const PathObject* base) {
  FilePathBase* p = base_of(path);
  return p ? p->MakeAbsolute(base_of(base)) : 8004;
}

// Uses the folder of the open piece as the base. With no piece open, or when its folder cannot be
// set, the path stays as it is and the result is 0.
int fsp_make_absolute_to_piece(PathObject* path) {
  FilePathBase* p = base_of(path);
  if (!p) return 8004;
  FilePath* base = fs_new_path();
  if (!base) return 8004;
  char piece[FSP_BUFFER];
  int r = 0;
  if (fsp_open_piece_text(piece, sizeof piece)) {
    int sep = fsp_last_separator(piece);
    // Cuts the file name off and keeps the separator. Without one sep is -1, and the text becomes
    // empty.
    piece[sep + 1] = '\0';
    if (base->SetFolder(piece) == 0) r = p->MakeAbsolute(base);
  }
  fs_release_path(base);
  return r;
}

// ---------------------------------------------------------------------------
// Volumes

int32_t fsp_free_space(const PathObject* path) {
  const FilePathBase* p = base_of(path);
  if (!p) return 0;
  char piece[FSP_BUFFER];
  const FilePath* f = file_of(path);
  if (f && fsp_open_piece_text(piece, sizeof piece) && str_compare_nocase(piece, f->Text()) != 0) {
    // Relative names are taken from the open piece's folder.
    FilePath* work = fsp_copy(f);
    FilePath* base = nullptr;
    int32_t result = -1;
    if (work && fsp_new_from_text(piece, &base) == 0) {
      int r = work->MakeAbsolute(base);
      result = r ? r : fs_volume_free_bytes(work);
    }
    // The base is released whether or not its text could be set, since fsp_new_from_text stores it
    // first; if none was made this is null, which is allowed.
    fs_release_path(base);
    fs_release_path(work);
    return result;
  }
  return fs_volume_free_bytes(p);
}

uint32_t fsp_cluster_size(const PathObject* path) {
  const FilePathBase* p = base_of(path);
  return p ? fs_volume_cluster_size(p) : 0;
}

// For a URL only a space in the name makes it invalid, and an empty URL is invalid too. A file
// path must have a name free of control and reserved characters that its volume can also hold;
// without a name it counts as valid.
int fsp_is_valid(const PathObject* path) {
  const FilePathBase* p = base_of(path);
  if (!p) return 0;
  char name[URL_BUFFER];
  if (p->PathKind() == FSP_KIND_URL) {
    if (!p->HasText()) return 0;
    p->GetName(name, sizeof name);
    return std::strchr(name, ' ') ? 0 : 1;
  }
  const FilePath* f = file_of(path);
  if (!f || !(f->Flags() & FSP_HAS_NAME)) return 1;
  f->GetName(name, sizeof name);
  for (const char* c = name; *c; c = str_next_char(c)) {
    unsigned char b = static_cast<unsigned char>(*c);
    // Only single-byte characters are tested, because the second byte of a double-byte one can
    // have the value of '|'. The byte is unsigned, so codes from 128 up are not taken for control
    // characters.
    if (str_is_single_byte(c) && (b < 32 || std::strchr("<>\"|", b))) return 0;
  }
  return fs_name_fits_volume(f);
}

int fsp_expand_long_names(PathObject* path) {
  if (!path) return 8004;
  // A URL or a memory-based file has no long names to look up and counts as done.
  FilePath* f = file_of(path);
  return f ? fs_long_names(f) : 0;
}

// ---------------------------------------------------------------------------
// Kinds and comparison

int fsp_is_memory_file(const PathObject* path) {
  return path && path->PathKind() == FSP_KIND_MEMORY ? 1 : 0;
}

int fsp_same_path(const PathObject* a, const PathObject* b) {
  const FilePathBase* x = base_of(a);
  const FilePathBase* y = base_of(b);
  // A URL and a file path are not compared, even if their texts agree.
  if (!x || !y || (x->PathKind() == FSP_KIND_URL) != (y->PathKind() == FSP_KIND_URL)) return 0;
  return x->SamePath(y) ? 1 : 0;
}

namespace {

// Shares the checks of the three comparisons below. The first path must exist and not be
// memory-based; a missing second one is passed to the comparison as null.
template <class Compare>
int same_part(const PathObject* a, const PathObject* b, Compare compare) {
  const FilePathBase* x = base_of(a);
  if (!x || (b && b->PathKind() == FSP_KIND_MEMORY)) return 0;
  return compare(x, base_of(b)) ? 1 : 0;
}

}  // namespace

int fsp_same_folder(const PathObject* a, const PathObject* b) {
  return same_part(a, b, [](const FilePathBase* x, const FilePathBase* y) { return x->SameFolder(y); });
}

int fsp_same_name(const PathObject* a, const PathObject* b) {
  return same_part(a, b, [](const FilePathBase* x, const FilePathBase* y) { return x->SameName(y); });
}

int fsp_same_extension(const PathObject* a, const PathObject* b) {
  return same_part(a, b, [](const FilePathBase* x, const FilePathBase* y) { return x->SameExtension(y); });
}

// ---------------------------------------------------------------------------
// Memory-based files

int fsp_set_memory_data(PathObject* path, win::HGLOBAL data, uint32_t length, uint32_t capacity) {
  MemoryFile* m = memory_of(path);
  return m ? m->SetData(data, length, capacity) : 8004;
}

// The caller gets its own copy of the block and must free it. The length and capacity are filled
// in before the copy is made, so they are set even when the result is 8; a file without data gives
// 0 and a null handle.
int fsp_get_memory_data(const PathObject* path, win::HGLOBAL* data, uint32_t* length, uint32_t* capacity) {
  if (data) *data = nullptr;
  const MemoryFile* m = memory_of(path);
  if (!m) return 8004;
  if (length) *length = m->DataLength();
  if (capacity) *capacity = m->Capacity();
  if (!data || !m->Data()) return 0;
  *data = mem_dup(m->Data());
  return *data ? 0 : 8;
}

// ---------------------------------------------------------------------------
// Services of the path modules

FspPieceHooks& fsp_piece_hooks() {
  return g_piece_hooks;
}

// Gives 1 only when both hooks are set, a piece is open and its text is not empty, so callers may
// use the buffer without further tests.
int fsp_open_piece_text(char* buffer, int size) {
  set_empty(buffer, size);
  if (!g_piece_hooks.is_open || !g_piece_hooks.is_open() || !g_piece_hooks.display_path) return 0;
  g_piece_hooks.display_path(buffer, size);
  return buffer && size > 0 && buffer[0] ? 1 : 0;
}

// Completes a relative text from the open piece's folder by making that the current folder for the
// one call. With the piece "C:\WORK\MAIN.DOC", "PIC.BMP" becomes "C:\WORK\PIC.BMP".
int fsp_full_text_of(const char* text, char* buffer, int size) {
  if (!text || !*text) {
    set_empty(buffer, size);
    return 2;
  }
  char saved[FSP_BUFFER];
  bool switched = false;
  char piece[FSP_BUFFER];
  if (fsp_open_piece_text(piece, sizeof piece)) {
    int sep = fsp_last_separator(piece);
    if (sep >= 0) {
      piece[sep + 1] = '\0';
      win::DWORD n = win::GetCurrentDirectoryA(sizeof saved, saved);
      // The switch is made only when the old folder was saved in full, since it belongs to the
      // whole process and must be put back.
      switched = n > 0 && n < sizeof saved && win::SetCurrentDirectoryA(piece);
    }
  }
  char full[FSP_BUFFER];
  win::DWORD n = win::GetFullPathNameA(text, sizeof full, full, nullptr);
  // The error is read before the folder is restored, because that call can overwrite it.
  win::DWORD error = n == 0 ? win::GetLastError() : 0;
  if (switched) win::SetCurrentDirectoryA(saved);
  // A value as large as the buffer is the size needed, not a length. In both failures the caller
  // gets the text as it was given, together with a code.
  if (n == 0 || n >= sizeof full) {
    str_copy_bounded(buffer, text, size);
    return n == 0 ? static_cast<int>(error ? error : 2) : static_cast<int>(win::ERROR_FILENAME_EXCED_RANGE);
  }
  str_copy_bounded(buffer, full, size);
  return 0;
}

int FilePath::SetFromReference(FileRef* reference, int* changed) {
  PathObject* p = nullptr;
  int r = fsp_ref_resolve(reference, &p, changed);
  const FilePathBase* from = base_of(p);
  // The path changes only when the reference was resolved to some text; an empty reference leaves
  // it alone and gives 0.
  if (r == 0 && from && from->HasText()) r = SetText(from->Text());
  // Released after an error too, since fsp_ref_resolve may store the path before it fails.
  fs_release_path(p);
  return r;
}

// ---------------------------------------------------------------------------
// File references
//
// Stored block, little-endian unless marked: {u32 version 1, u32 place count
// N}, then per place {u32 length L (0 for an empty place), L bytes}. The older
// layout has no header: three places {u32 L, L bytes} for forms 0, 1 and 2.

namespace {

constexpr uint32_t kRefVersion = 1;
constexpr uint32_t kRefHeaderSize = 8;
constexpr uint32_t kPlaceHeaderSize = 4;
// The name field is stored at its full width, so the record without a text has a fixed size: 6 + 2
// + 4 + 64 = 76.
constexpr uint32_t kMacNameBytes = 64;
constexpr uint32_t kMacFixedSize = 4 + 2;                                   // value, has-text flag
constexpr uint32_t kMacRecordSize = kMacFixedSize + 2 + 4 + kMacNameBytes;  // with volume and folder
static_assert(kMacRecordSize == 76);

uint32_t rd32be(const uint8_t* p) {
  // Each byte is widened before the shift; shifting a plain int by 24 could run into its sign bit.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
uint16_t rd16be(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
void wr32be(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}
void wr16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// A NUL-terminated text that must end within n bytes: 0, 8004 when it runs
// on, 8 when memory runs out.
int read_text(const uint8_t* p, uint32_t n, PathText* out) {
  uint32_t k = 0;
  while (k < n && p[k]) ++k;
  // No bytes at all mean an empty text, but bytes without a NUL are refused, so a damaged block is
  // not read past its end. Bytes after the first NUL are ignored.
  if (k == n) return n == 0 ? out->Set(nullptr) : 8004;
  return out->SetN(reinterpret_cast<const char*>(p), k);
}

// Returns the bytes written including the NUL: "AB" takes 3. The caller must have counted that
// byte in its size.
uint32_t write_text(uint8_t* out, const PathText& t) {
  uint32_t n = t.Length();
  if (n) std::memcpy(out, t.View(), n);
  out[n] = '\0';
  return n + 1;
}

}  // namespace

// One stored way of naming a file. The index is fixed when the form is made and is also its place
// in a FileRef. StoredSize must count exactly the bytes that Write puts out, because FileRef
// allocates by it and steps from one place to the next with it.
class FileForm {
 public:
  explicit FileForm(int index) : index_(index) {}
  virtual ~FileForm() = default;
  FileForm(const FileForm&) = delete;
  FileForm& operator=(const FileForm&) = delete;
  int Index() const { return index_; }
  virtual uint32_t StoredSize() const = 0;
  virtual void Write(uint8_t* out) const = 0;
  virtual int Read(const uint8_t* data, uint32_t length) = 0;
  virtual FileForm* Clone() const = 0;

 private:
  int index_;
};

namespace {

// Forms 0 (a DOS path) and 3 (a URL): one text with its NUL.
class TextForm final : public FileForm {
 public:
  explicit TextForm(int index) : FileForm(index) {}
  uint32_t StoredSize() const override { return text.Length() + 1; }
  void Write(uint8_t* out) const override { write_text(out, text); }
  int Read(const uint8_t* data, uint32_t length) override { return read_text(data, length, &text); }
  FileForm* Clone() const override {
    TextForm* f = new (std::nothrow) TextForm(Index());
    // A copy without its text is of no use, so a failure gives null and not a half-filled form.
    if (f && f->text.CopyFrom(text) != 0) {
      delete f;
      f = nullptr;
    }
    return f;
  }
  PathText text;
};

// Form 1, the Windows file spec: the long path text and its DOS form.
class WindowsForm final : public FileForm {
 public:
  WindowsForm() : FileForm(1) {}
  // For a long text of 8 characters and a DOS text of 8 this is 4 + 9 + 4 + 9 = 26; without a DOS
  // text it is 17, as its length field is still written.
  uint32_t StoredSize() const override {
    return kPlaceHeaderSize + long_text.Length() + 1 + kPlaceHeaderSize +
           (dos_text.HasText() ? dos_text.Length() + 1 : 0);
  }
  void Write(uint8_t* out) const override {
    uint32_t l1 = long_text.Length() + 1;
    le_put32(out, l1);
    write_text(out + 4, long_text);
    uint8_t* p = out + 4 + l1;
    if (dos_text.HasText()) {
      le_put32(p, dos_text.Length() + 1);
      write_text(p + 4, dos_text);
    } else {
      // An empty DOS text is stored as length 0, without even a NUL, which matches StoredSize.
      le_put32(p, 0);
    }
  }
  int Read(const uint8_t* data, uint32_t length) override {
    LeReader in(data, length);
    const auto long_bytes = in.bytes(in.u32());
    const uint32_t dos_length = in.u32();
    const auto dos_bytes = in.bytes(dos_length);
    // The lengths come from the block, so the reader is asked whether all of them fitted before
    // any of the bytes are used.
    if (!in.ok()) return 5000;
    int r = read_text(long_bytes.data(), static_cast<uint32_t>(long_bytes.size()), &long_text);
    if (r != 0) return r;
    if (dos_length == 0) return dos_text.Set(nullptr);
    return read_text(dos_bytes.data(), dos_length, &dos_text);
  }
  FileForm* Clone() const override {
    WindowsForm* f = new (std::nothrow) WindowsForm;
    if (f && (f->long_text.CopyFrom(long_text) != 0 || f->dos_text.CopyFrom(dos_text) != 0)) {
      delete f;
      f = nullptr;
    }
    return f;
  }
  PathText long_text;
  PathText dos_text;
};

// Form 2, the Macintosh file spec: a path text, or a volume, a parent folder
// number and a name. Its numbers are big-endian.
class MacForm final : public FileForm {
 public:
  MacForm() : FileForm(2) {}
  // The two layouts differ in size: the text "HD:A" needs 5 + 6 = 11 bytes, the record without a
  // text has its fixed 76.
  uint32_t StoredSize() const override {
    return has_text ? text.Length() + 1 + kMacFixedSize : kMacRecordSize;
  }
  void Write(uint8_t* out) const override {
    wr32be(out, value);
    // This flag tells Read which of the two layouts follows.
    wr16be(out + 4, has_text ? 1 : 0);
    if (has_text) {
      write_text(out + kMacFixedSize, text);
    } else {
      wr16be(out + 6, volume);
      wr32be(out + 8, parent);
      std::memcpy(out + 12, name, kMacNameBytes);
    }
  }
  int Read(const uint8_t* data, uint32_t length) override {
    // The fixed part must be there before the flag in it can be read; the full record is checked
    // again further down.
    if (length < kMacFixedSize) return 8004;
    value = rd32be(data);
    has_text = rd16be(data + 4) != 0;
    if (has_text) return read_text(data + kMacFixedSize, length - kMacFixedSize, &text);
    if (length < kMacRecordSize) return 8004;
    volume = rd16be(data + 6);
    parent = rd32be(data + 8);
    std::memcpy(name, data + 12, kMacNameBytes);
    // The stored name may fill its field without a NUL, so one is forced; FileName and WindowsText
    // read it as a text.
    name[kMacNameBytes - 1] = '\0';
    return 0;
  }
  FileForm* Clone() const override {
    MacForm* f = new (std::nothrow) MacForm;
    if (!f) return nullptr;
    f->value = value;
    f->has_text = has_text;
    f->volume = volume;
    f->parent = parent;
    std::memcpy(f->name, name, sizeof name);
    if (f->text.CopyFrom(text) != 0) {
      delete f;
      return nullptr;
    }
    return f;
  }
  // The file's own name: the part after the text's last colon, or the name.
  void FileName(char* out, int size) const {
    // Without a text the stored name is already the file's own. With one, "HD:Docs:Report" gives
    // "Report", and a text without a colon is returned whole.
    if (!has_text) {
      str_copy_bounded(out, name, size);
      return;
    }
    const char* t = text.View();
    const char* last = t;
    for (const char* p = t; *p; p = str_next_char(p)) {
      if (*p == ':') last = p + 1;
    }
    str_copy_bounded(out, last, size);
  }
  // The Windows text: "C:\" before a text that holds a colon, whose colons
  // become backslashes; the name alone without a text.
  void WindowsText(char* out, int size) const {
    if (!has_text) {
      str_copy_bounded(out, name, size);
      return;
    }
    const char* t = text.View();
    if (fsp_first_colon(t) < 0) {
      str_copy_bounded(out, t, size);
      return;
    }
    char work[URL_BUFFER] = "C:\\";
    str_append_bounded(work, t, sizeof work);
    // Starts after "C:\" so that the drive's own colon is kept: "HD:Docs:A" becomes
    // "C:\HD\Docs\A".
    for (char* p = work + 3; *p; p = str_next_char(p)) {
      if (*p == ':') *p = '\\';
    }
    str_copy_bounded(out, work, size);
  }
  uint32_t value = 0;
  bool has_text = false;
  PathText text;
  uint16_t volume = 0;
  uint32_t parent = 0;
  char name[kMacNameBytes] = {};
};

// Forms 4 and above: bytes kept as they are.
class RawForm final : public FileForm {
 public:
  // The form owns its block. bytes is null exactly when size is 0, and the other methods rely on
  // that.
  explicit RawForm(int index) : FileForm(index) {}
  ~RawForm() override {
    if (bytes) mem_free(bytes);
  }
  uint32_t StoredSize() const override { return size; }
  void Write(uint8_t* out) const override {
    // An empty form has no block to lock.
    if (!size) return;
    const void* p = mem_lock(bytes);
    if (p) {
      std::memcpy(out, p, size);
      mem_unlock(bytes);
    }
  }
  int Read(const uint8_t* data, uint32_t length) override {
    // The new copy is made before the old block is freed, so when memory runs out the form keeps
    // what it had.
    win::HGLOBAL h = length ? mem_new_copy(data, length) : nullptr;
    if (length && !h) return 8;
    if (bytes) mem_free(bytes);
    bytes = h;
    size = length;
    return 0;
  }
  FileForm* Clone() const override {
    RawForm* f = new (std::nothrow) RawForm(Index());
    if (!f) return nullptr;
    if (size) {
      f->bytes = mem_dup(bytes);
      if (!f->bytes) {
        delete f;
        return nullptr;
      }
      f->size = size;
    }
    return f;
  }
  win::HGLOBAL bytes = nullptr;
  uint32_t size = 0;
};

// Fixes which class stands at which index. The code below casts the forms it gets from places 0 to
// 3 by index alone, so a change here must be made there too.
FileForm* new_form(int index) {
  switch (index) {
    case 0:
    case 3:
      return new (std::nothrow) TextForm(index);
    case 1:
      return new (std::nothrow) WindowsForm;
    case 2:
      return new (std::nothrow) MacForm;
    default:
      return new (std::nothrow) RawForm(index);
  }
}

}  // namespace

// Owns its forms, each at the place given by its index; a place without one holds null. The index
// counts from 0 while the array counts from 1, hence the + 1 in the calls. Copying is barred
// because two objects would delete the same forms.
class FileRef {
 public:
  static FileRef* Create() {
    FileRef* r = new (std::nothrow) FileRef;
    // The constructor is private, so this is the one way to get a reference, and it is handed out
    // only with a working array.
    if (r && !wbs_create(&r->places_, sizeof(FileForm*), nullptr)) {
      delete r;
      r = nullptr;
    }
    return r;
  }
  ~FileRef() {
    Clear();
    wbs_free(&places_);
  }
  FileRef(const FileRef&) = delete;
  FileRef& operator=(const FileRef&) = delete;

  uint32_t Places() const { return places_.count; }
  FileForm* Get(uint32_t index) const {
    // Stays null for an index past the end, so callers can ask for a form without checking the
    // count.
    FileForm* f = nullptr;
    if (index < places_.count) wbs_get(const_cast<HandleArray*>(&places_), index + 1, &f);
    return f;
  }
  // Puts a form at its place, replacing the one there; the form is deleted
  // when it cannot be placed (8).
  int Put(FileForm* form) {
    uint32_t index = static_cast<uint32_t>(form->Index());
    // The array grows up to the form's place: putting form 3 into an empty reference adds four.
    // The added places must read as null, since Get hands them out and the delete below works on
    // them.
    if (index >= places_.count && !wbs_append_many(&places_, index + 1 - places_.count, nullptr)) {
      delete form;
      return 8;
    }
    // The old form goes only after the array has grown, so a failure leaves the reference as it
    // was.
    delete Get(index);
    wbs_put(&places_, index + 1, &form);
    return 0;
  }
  void Clear() {
    // The array holds only pointers, so the forms are deleted before the places are removed.
    for (uint32_t k = 0; k < places_.count; ++k) delete Get(k);
    wbs_remove_all(&places_);
    changed = 0;
  }
  // Empty places still cost their length field. A 26-byte form at place 1 alone gives 8 + 4 + 4 +
  // 26 = 42.
  uint32_t StoredSize() const {
    uint32_t n = kRefHeaderSize;
    for (uint32_t k = 0; k < places_.count; ++k) {
      FileForm* f = Get(k);
      n += kPlaceHeaderSize + (f ? f->StoredSize() : 0);
    }
    return n;
  }
  // Writes exactly StoredSize bytes, so the buffer must be at least that large. A place without a
  // form gets length 0.
  void Write(uint8_t* out) const {
    le_put32(out, kRefVersion);
    le_put32(out + 4, places_.count);
    uint8_t* p = out + kRefHeaderSize;
    for (uint32_t k = 0; k < places_.count; ++k) {
      FileForm* f = Get(k);
      uint32_t n = f ? f->StoredSize() : 0;
      le_put32(p, n);
      if (f) f->Write(p + 4);
      p += 4 + n;
    }
  }
  int Read(const uint8_t* bytes, uint32_t size) {
    Clear();
    // Twelve bytes are the least that can hold three empty places of the older layout, or a header
    // and one place. Anything shorter reads as an empty reference and not as an error.
    if (!bytes || size < 12) return 0;
    uint32_t w0 = le_get32(bytes), w1 = le_get32(bytes + 4), w2 = le_get32(bytes + 8);
    // The sum is formed in 64 bits, so that large words cannot wrap around and match the size by
    // chance.
    bool older = uint64_t{w0} + w1 + w2 + 12 == size || w0 != kRefVersion;
    LeReader in(bytes, size);
    in.seek(older ? 0 : kRefHeaderSize);
    uint32_t count = older ? 3 : w1;
    static_assert(kPlaceHeaderSize == 4, "a place is its 32-bit length and its bytes");
    for (uint32_t k = 0; k < count; ++k) {
      const auto form = in.bytes(in.u32());
      // The count comes from the block and may be too large; the loop then ends here as soon as
      // the bytes run out.
      if (!in.ok()) return 8004;
      // An empty place is skipped and not put, so empty places at the end are lost: a block of
      // four places with only form 1 filled gives a reference of two.
      if (!form.empty()) {
        FileForm* f = new_form(static_cast<int>(k));
        if (!f) return 8;
        int r = f->Read(form.data(), static_cast<uint32_t>(form.size()));
        if (r != 0) {
          delete f;
          return r;
        }
        // Put has already deleted the form if it fails. Forms read before an error stay in the
        // reference, and the caller deletes it.
        if (Put(f) != 0) return 8;
      }
    }
    if (older) changed = 1;
    return 0;
  }

  // Set when the older layout was read, so that the owner can learn that the stored bytes are out
  // of date; fsp_ref_resolve reports and clears it.
  int32_t changed = 0;

 private:
  FileRef() = default;
  HandleArray places_{};
};

FileForm* fsp_form_new_windows(const char* long_text, const char* dos_text) {
  WindowsForm* f = new (std::nothrow) WindowsForm;
  if (f && (f->long_text.Set(long_text) != 0 || f->dos_text.Set(dos_text) != 0)) {
    delete f;
    f = nullptr;
  }
  return f;
}

FileForm* fsp_form_new_url(const char* url) {
  TextForm* f = new (std::nothrow) TextForm(3);
  if (f && f->text.Set(url) != 0) {
    delete f;
    f = nullptr;
  }
  return f;
}

FileRef* fsp_new_ref() {
  return FileRef::Create();
}

// The bytes are only read, and the new reference belongs to the caller. A block that is too short
// gives an empty reference; null means an error, whose code is stored if a place for it was given.
FileRef* fsp_new_ref_from_bytes(const uint8_t* bytes, uint32_t size, int* error) {
  if (error) *error = 0;
  FileRef* r = FileRef::Create();
  if (!r) {
    if (error) *error = 8;
    return nullptr;
  }
  int e = r->Read(bytes, size);
  if (e != 0) {
    if (error) *error = e;
    delete r;
    return nullptr;
  }
  return r;
}

FileRef* fsp_new_ref_from_handle(win::HGLOBAL block, uint32_t size) {
  if (!block) return nullptr;
  uint32_t have = mem_get_size(block);
  // The size asked for may not exceed the block, since the reader trusts it as its limit.
  if (size > have) return nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block));
  if (!p) return nullptr;
  FileRef* r = fsp_new_ref_from_bytes(p, size, nullptr);
  mem_unlock(block);
  return r;
}

FileRef* fsp_copy_ref(const FileRef* reference) {
  if (!reference) return nullptr;
  FileRef* r = FileRef::Create();
  if (!r) return nullptr;
  for (uint32_t k = 0; k < reference->Places(); ++k) {
    FileForm* f = reference->Get(k);
    if (!f) continue;
    FileForm* c = f->Clone();
    // Put takes the clone in either case, so only the new reference is left to delete.
    if (!c || r->Put(c) != 0) {
      delete r;
      return nullptr;
    }
  }
  r->changed = reference->changed;
  return r;
}

void fsp_free_ref(FileRef* reference) {
  delete reference;
}

// The caller owns the block. The size is stored before the allocation, so a null result can come
// with a size that is not 0; test the handle.
win::HGLOBAL fsp_ref_to_handle(const FileRef* reference, uint32_t* size) {
  if (size) *size = 0;
  if (!reference) return nullptr;
  uint32_t n = reference->StoredSize();
  if (size) *size = n;
  win::HGLOBAL h = mem_alloc(n, MEM_MOVABLE_ZERO);
  if (!h) return nullptr;
  uint8_t* p = static_cast<uint8_t*>(mem_lock(h));
  if (!p) {
    mem_free(h);
    return nullptr;
  }
  reference->Write(p);
  mem_unlock(h);
  return h;
}

int fsp_ref_set_path(FileRef* reference, const PathObject* path) {
  const FilePathBase* p = base_of(path);
  if (!reference || !p) return 8004;
  // The path picks the form to make, and the form's index picks the place where it replaces an
  // older one.
  FileForm* f = p->NewFileSpec();
  if (!f) return 8;
  return reference->Put(f);
}

// Also stores form 0, the single DOS text. URLs and memory-based files go the plain way, because
// only a file path makes the form that the cast below expects.
int fsp_ref_set_path_with_dos(FileRef* reference, const PathObject* path) {
  const FilePath* p = file_of(path);
  if (!reference || !p) return fsp_ref_set_path(reference, path);
  FileForm* spec = p->NewFileSpec();
  if (!spec) return 8;
  const WindowsForm* w = static_cast<const WindowsForm*>(spec);
  TextForm* dos = new (std::nothrow) TextForm(0);
  // The DOS text is copied from the spec before either form is put, so that lack of memory here
  // leaves the reference as it was. Without a DOS form the long text serves.
  if (!dos || dos->text.CopyFrom(w->dos_text.HasText() ? w->dos_text : w->long_text) != 0) {
    delete dos;
    delete spec;
    return 8;
  }
  // Put takes over the spec even when it fails, so only the other form is still to be freed here.
  int r = reference->Put(spec);
  if (r != 0) {
    delete dos;
    return r;
  }
  return reference->Put(dos);
}

// Tries the forms in the order 3, 1, 0, 2 and uses the first one present. The path is stored
// before its text is set, so the caller releases it after an error too. A reference with none of
// these forms gives an empty path and 0.
int fsp_ref_resolve(FileRef* reference, PathObject** place, int* changed) {
  if (place) *place = nullptr;
  if (changed) *changed = 0;
  if (!reference || !place) return 8004;
  if (changed) *changed = reference->changed;
  // The flag is reported once; a second call gives 0. Callers that resolve only for their own use
  // save it and put it back.
  reference->changed = 0;
  if (const FileForm* f = reference->Get(3)) {
    UrlPath* u = fs_new_url_path();
    if (!u) return 8;
    *place = u;
    return u->SetText(static_cast<const TextForm*>(f)->text.View());
  }
  char text[URL_BUFFER] = "";
  if (const FileForm* f = reference->Get(1)) {
    const WindowsForm* w = static_cast<const WindowsForm*>(f);
    // The long text is preferred, and the DOS text serves when there is none.
    str_copy_bounded(text, (w->long_text.HasText() ? w->long_text : w->dos_text).View(), sizeof text);
  } else if (const FileForm* f0 = reference->Get(0)) {
    str_copy_bounded(text, static_cast<const TextForm*>(f0)->text.View(), sizeof text);
  } else if (const FileForm* f2 = reference->Get(2)) {
    static_cast<const MacForm*>(f2)->WindowsText(text, sizeof text);
  }
  FilePath* p = fs_new_path();
  if (!p) return 8;
  *place = p;
  return *text ? p->SetText(text) : 0;
}

int fsp_resolve_ref(FileRef* reference, PathObject** place, int* changed) {
  return fsp_ref_resolve(reference, place, changed);
}

int fsp_set_from_ref(FileRef* reference, PathObject* path, int* changed) {
  FilePathBase* p = base_of(path);
  if (!reference || !p) return 8004;
  return p->SetFromReference(reference, changed);
}

// Gives back the same pointer and works on the reference in place. When no piece is open or a step
// fails the stored path stays as it was.
FileRef* fsp_ref_make_relative(FileRef* reference) {
  char piece[FSP_BUFFER];
  if (!reference || !fsp_open_piece_text(piece, sizeof piece)) return reference;
  // Resolving clears the flag, but this is not the owner's call, so the value is restored at the
  // end.
  int32_t keep = reference->changed;
  PathObject* p = nullptr;
  FilePath* base = nullptr;
  // Each step runs only if the one before succeeded. What was not made stays null, and the
  // releases below accept that.
  if (fsp_ref_resolve(reference, &p, nullptr) == 0 && fsp_new_from_text(piece, &base) == 0 &&
      fsp_make_relative(p, base) == 0) {
    fsp_ref_set_path(reference, p);
  }
  reference->changed = keep;
  fs_release_path(base);
  fs_release_path(p);
  return reference;
}

// Only a reference that resolves to a file path is rewritten; a URL has no relative form to
// complete here. A path whose full text cannot be found is left as it is.
FileRef* fsp_ref_make_absolute(FileRef* reference) {
  if (!reference) return reference;
  int32_t keep = reference->changed;
  PathObject* p = nullptr;
  if (fsp_ref_resolve(reference, &p, nullptr) == 0 && file_of(p)) {
    char full[FSP_BUFFER];
    FilePath* absolute = nullptr;
    if (fsp_get_full_text(p, full, sizeof full) == 0 && fsp_new_from_text(full, &absolute) == 0) {
      fsp_ref_set_path(reference, absolute);
    }
    fs_release_path(absolute);
  }
  reference->changed = keep;
  fs_release_path(p);
  return reference;
}

int fsp_ref_get_display_text(const FileRef* reference, char* buffer, int size, int /*mode*/) {
  set_empty(buffer, size);
  if (!reference) return 8004;
  const FileForm* f = reference->Get(1);
  if (!f) return 0;
  const WindowsForm* w = static_cast<const WindowsForm*>(f);
  // Without a long text the buffer stays empty and the result is still 0.
  if (!w->long_text.HasText()) return 0;
  // Gives, for instance, "C:\Long Name.txt (C:\LONGNA~1.TXT)".
  pf_format(buffer, size, "%s (%s)", w->long_text.View(), w->dos_text.View());
  return 0;
}

int fsp_ref_mac_name(const FileRef* reference, char* buffer, int size) {
  set_empty(buffer, size);
  if (!reference) return 8004;
  const FileForm* f = reference->Get(2);
  if (!f) return 2;
  // The buffer is checked here and not earlier, so a call without one still tells whether form 2
  // is present.
  if (buffer && size > 0) static_cast<const MacForm*>(f)->FileName(buffer, size);
  return 0;
}

int fsp_ref_place_count(const FileRef* reference) {
  return reference ? static_cast<int>(reference->Places()) : 0;
}

int fsp_ref_has_form(const FileRef* reference, int index) {
  return reference && index >= 0 && reference->Get(static_cast<uint32_t>(index)) ? 1 : 0;
}
