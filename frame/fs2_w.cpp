// File kinds and type codes, locating named files, and the file-open query to other copies.
#include "frame/fs2_w.h"

#include <cstring>

#include "frame/fs_w.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/str.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

// Sorts files into kinds by attributes and extension, packs extensions into type codes, finds
// files by trying folders, and asks main windows whether a file is open. Extensions from a path
// and from the string table go through the same upper-casing code, so comparing them ignores ASCII
// letter case. Both searches try one folder after another, stop at the first hit and hand a new
// path to the caller, or release it when no place is given. The open-file query passes the name to
// the windows as a global atom.
struct KindList {
  int kind;
  const char* extensions[20];
};

// Compared in this order, after the two extensions of the string table.
const KindList kKinds[] = {
    {FILE_KIND_MODEL, {"MOD", "Q4D", "Q5D"}},
    {FILE_KIND_SOUND, {"AIF", "MID", "PCM", "WAV", "BVA", "VOX"}},
    {FILE_KIND_MOVIE, {"AVI", "CEL", "SCN", "FLC", "FLI", "DVM", "MOV", "MPG", "MVE"}},
    {FILE_KIND_USER_CODE, {"UCD", "U32", "DLL"}},
    {FILE_KIND_TEXT, {"TXT", "RTF"}},
    {FILE_KIND_PROGRAM, {"BAT", "COM", "EXE", "PIF"}},
    {FILE_KIND_LIBRARY, {"QNL", "Q3L", "Q4L", "Q5L"}},
    {FILE_KIND_PACKAGED_LIBRARY, {"QNR", "Q4E", "Q5E"}},
    {FILE_KIND_PIECE, {"QNV", "QSW", "Q3W", "Q4W", "Q5W", "Q3M", "QNM", "Q4P", "Q5P"}},
    {FILE_KIND_PACKAGED_PIECE, {"QNP", "Q4R", "Q5R"}},
    {FILE_KIND_IMAGE,
     {"BMP", "DIB", "EMF", "EPS", "GIF", "JPE", "JPG", "LRG", "PCT", "PCX", "PIC", "PNG", "PNT", "PS3", "PSD",
      "RLE", "TGA", "TIF", "WMF"}},
    {FILE_KIND_PLUG_IN, {"P16", "P32"}},
};

char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The three-character upper-case form of a type code's text.
void code_text(uint32_t code, char* out) {
  // The lowest byte is the first character, so 0x00444F4D gives "MOD". A shorter code has zero
  // bytes at its end, which terminate the text early.
  for (int k = 0; k < 3; ++k) out[k] = static_cast<char>((code >> (8 * k)) & 0xFF);
  out[3] = '\0';
}

bool matches_string(const char* ext, int id) {
  char text[16];
  if (str_load_resource(text, sizeof text, id, 0) <= 0) return false;
  char code[4];
  code_text(fs_type_code_of_text(text), code);
  return *code && std::strcmp(code, ext) == 0;
}

// Tries a copy of the path with another folder; the copy when the file is
// there.
FilePath* try_folder(const PathObject* path, const char* folder) {
  if (!folder || !*folder) return nullptr;
  FilePath* copy = fs_new_path();
  if (!copy) return nullptr;
  // The caller's path is never altered: the folder is set on the copy, which is released again
  // unless all three steps succeed.
  if (fs_path_assign(copy, path) == 0 && copy->SetFolder(folder) == 0 && fs_file_exists(copy)) return copy;
  fs_release_path(copy);
  return nullptr;
}

struct OpenQuery {
  win::ATOM atom;
  int also_read_only;
  int found;
};

// Asks one main window; true when it holds the file as the query means.
bool holds_file(win::HWND w, const OpenQuery* q) {
  win::LRESULT answer = win::SendMessageA(w, win::WM_USER + 12, q->atom, 0);
  return answer == 1 || (answer == 0 && q->also_read_only);
}

}  // namespace

uint32_t fs_make_type_code(uint8_t* place, const char* text) {
  uint8_t local[4];
  uint8_t* p = place ? place : local;
  // Zeroing first makes a short text end in zero bytes, so "A" gives 0x00000041 whatever the place
  // held before.
  std::memset(p, 0, 4);
  for (int k = 0; k < 3 && text && text[k]; ++k) p[k] = static_cast<uint8_t>(text[k]);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t fs_type_code_of_text(const char* text) {
  uint8_t p[4] = {};
  for (int k = 0; k < 3 && text && text[k]; ++k) p[k] = static_cast<uint8_t>(upper_ascii(text[k]));
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}

int file_kind_from_extension(const PathObject* path) {
  if (!fsp_is_valid(path)) {
    fs_set_error(1118);
    return FILE_KIND_NONE;
  }
  char text[FSP_BUFFER];
  fsp_get_text(path, text, sizeof text);
  // A bare drive root such as "C:\" is sorted out before the attributes are read, since it would
  // otherwise count as a folder.
  if (std::strlen(text) == 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/')) return FILE_KIND_NONE;
  win::DWORD a = win::GetFileAttributesA(text);
  if (a == win::INVALID_FILE_ATTRIBUTES) return FILE_KIND_NONE;
  if (a & win::FILE_ATTRIBUTE_DIRECTORY) return FILE_KIND_FOLDER;
  uint8_t type[4] = {};
  fsp_get_type(path, type);
  const char* raw = reinterpret_cast<const char*>(type);
  // The type may come with its dot or without it; dropping the dot keeps it from using up one of
  // the three characters compared.
  if (raw[0] == '.') raw += 1;
  char ext[4];
  code_text(fs_type_code_of_text(raw), ext);
  if (!*ext) return FILE_KIND_OTHER;
  // The string-table extensions go first, so they win even when the fixed lists give the same
  // extension another kind.
  if (matches_string(ext, FS_STR_PIECE_EXTENSION)) return FILE_KIND_PIECE;
  if (matches_string(ext, FS_STR_PACKAGED_EXTENSION)) return FILE_KIND_PACKAGED_PIECE;
  for (const KindList& list : kKinds) {
    for (const char* e : list.extensions) {
      if (e && std::strcmp(e, ext) == 0) return list.kind;
    }
  }
  return FILE_KIND_OTHER;
}

int fs_search_folder_list(const PathObject* path, const char* folders, FilePath** place) {
  if (place) *place = nullptr;
  if (!path || !folders) return 0;
  win::UINT old = win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
  FilePath* hit = nullptr;
  const char* p = folders;
  while (!hit && *p) {
    const char* end = std::strchr(p, ';');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // Empty entries, as in "A;;B", and entries too long for the folder buffer are passed over; the
    // scan then goes on behind them.
    if (n > 0 && n <= static_cast<size_t>(FSP_MAX_TEXT)) {
      char folder[FSP_BUFFER];
      std::memcpy(folder, p, n);
      folder[n] = '\0';
      hit = try_folder(path, folder);
    }
    p += n;
    if (*p == ';') ++p;
  }
  win::SetErrorMode(old);
  if (!hit) return 0;
  char piece[FSP_BUFFER];
  FilePath* base = nullptr;
  // Without an open piece there is no base, and the hit keeps the folder text it was found with.
  if (fsp_open_piece_text(piece, sizeof piece) && fsp_new_from_text(piece, &base) == 0)
    hit->MakeAbsolute(base);
  fsp_free(base);
  if (place)
    *place = hit;
  else
    fs_release_path(hit);
  return 1;
}

int fs_search_file(const PathObject* path, FilePath** place) {
  if (place) *place = nullptr;
  if (!path) return 0;
  win::UINT old = win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
  FilePath* hit = nullptr;
  char folder[FSP_BUFFER];
  if (fsp_open_piece_text(folder, sizeof folder)) {
    int sep = fsp_last_separator(folder);
    if (sep >= 0) {
      // Cutting behind the last separator leaves the folder of the piece with its separator.
      folder[sep + 1] = '\0';
      hit = try_folder(path, folder);
    }
  }
  if (!hit) {
    FilePath* program = nullptr;
    if (fs_program_folder(&program) == 0 && program->GetFolder(folder, sizeof folder) == 0) {
      hit = try_folder(path, folder);
    }
    fsp_free(program);
  }
  if (!hit) {
    // The platform returns the needed length when the buffer is too small, so a result outside the
    // range means the folder text cannot be used.
    win::UINT n = win::GetWindowsDirectoryA(folder, sizeof folder - 1);
    if (n > 0 && n < sizeof folder - 1) hit = try_folder(path, folder);
  }
  if (!hit) {
    win::UINT n = win::GetSystemDirectoryA(folder, sizeof folder - 1);
    if (n > 0 && n < sizeof folder - 1) hit = try_folder(path, folder);
  }
  win::SetErrorMode(old);
  if (!hit) return 0;
  if (place)
    *place = hit;
  else
    fs_release_path(hit);
  return 1;
}

int fs_folder_is_absolute(const PathObject* path, int* flag) {
  if (flag) *flag = 0;
  char folder[FSP_BUFFER];
  int r = fsp_get_folder(path, folder, sizeof folder);
  // Result 2 counts as a path without a folder: success, with the flag left at 0.
  if (r == 2) return 0;
  if (r != 0) return r;
  bool unc = folder[0] == '\\' && folder[1] == '\\';
  bool drive = ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')) &&
               folder[1] == ':' && folder[2] == '\\';
  if (flag) *flag = std::strlen(folder) >= 3 && (unc || drive) ? 1 : 0;
  return 0;
}

int file_open_elsewhere(const PathObject* path, int also_read_only) {
  if (!fsp_is_valid(path)) return 1118;
  char text[FSP_BUFFER];
  fsp_get_text(path, text, sizeof text);
  OpenQuery q{win::GlobalAddAtomA(text), also_read_only, 0};
  if (!q.atom) return 0;
  // Every main window, this copy's and each other running copy's.
  for (win::HWND w = win::FindWindowExA(win::HWND(), win::HWND(), "QNVMainClass", nullptr); w && !q.found;
       w = win::FindWindowExA(win::HWND(), w, "QNVMainClass", nullptr)) {
    if (holds_file(w, &q)) q.found = 1;
  }
  // SendMessageA returns after the window has answered, so the atom is no longer needed once the
  // loop ends. Deleting it earlier could leave a window with an atom it cannot turn back into a
  // name.
  win::GlobalDeleteAtom(q.atom);
  return q.found ? 32 : 0;
}
