// Finding, loading, binding and unloading user-code libraries, and the
// errors of user code.
#include "host/ucdload.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/ucdesc.h"
#include "host/ucdheader.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/title.h"
#include "win/resource.h"

namespace {

// String resource whose text ucd_load_library puts in place of the stored extension when the
// stored path itself does not load.
constexpr int kStrFallbackExtension = 1497;
constexpr int kMessageMemoryFull = 32;
constexpr char kHeaderType[] = "DLL_HEADER";
// Longer paths than the file layer's are not loaded.
constexpr int kPathMax = 1024;

// One load held by this module. Both paths are kept because they can differ: asked for LIB.UCD,
// the loader may have taken LIB.U32 beside it, and a later request can match either name. The
// entry stands for one LoadLibrary reference, given back through free_library.
struct LoadedLibrary {
  std::string asked;  // the full path text it was asked for
  std::string real;   // the file it was loaded from, links resolved
  win::HMODULE module;
};

// In load order. find_loaded returns pointers into this vector, so such a pointer is good only
// until the next push_back or erase.
std::vector<LoadedLibrary> g_libraries;
// The user's answers about libraries outside the allowed folders, by their
// upper-cased real paths; kept until the piece closes.
std::map<std::string, bool> g_answers;
// Set when an error message is answered with 2; ucd_report then stays silent until
// ucd_reset_errors, ucd_unload_all or ucode_reset clears it.
bool g_suppressed = false;
std::map<std::string, std::string> g_resolved;  // library references by their bytes

// Changes a to z only. Bytes outside ASCII stay as they are, so names that differ in the case of
// an accented letter compare as different.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The separator is dropped: "C:\A\X.UCD" gives "C:\A", and "C:\X.UCD" gives "C:". Text without a
// separator gives an empty folder.
std::string folder_of(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}
// The colon ends a folder here too, so "C:LIB.UCD" gives "LIB.UCD".
std::string name_of(const std::string& path) {
  const size_t sep = path.find_last_of("\\/:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}
// Upper-cased and without the dot. Only the name part is searched, so the dot in "C:\A.B\LIB" does
// not count and the result is empty.
std::string extension_of(const std::string& path) {
  const std::string name = name_of(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : upper(name.substr(dot + 1));
}
// The new extension comes without a dot. "C:\A.B\LIB.UCD" with "U32" becomes "C:\A.B\LIB.U32"; a
// name that has no extension gains one.
std::string with_extension(const std::string& path, const std::string& extension) {
  const std::string name = name_of(path);
  const size_t dot = name.find_last_of('.');
  const std::string base =
      path.substr(0, path.size() - name.size()) + (dot == std::string::npos ? name : name.substr(0, dot));
  return base + "." + extension;
}

bool is_absolute(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

// The real path of an existing file (not a folder); empty when none.
std::string real_file(const std::string& text) {
  if (text.empty() || text.size() >= static_cast<size_t>(kPathMax)) return std::string();
  std::vector<char> buffer(kPathMax);
  const win::DWORD n = win::GetRealPathNameA(text.c_str(), buffer.data(), kPathMax);
  // Zero is a failure, and a length that reaches the buffer size means the path did not fit; both
  // count as no file.
  if (n == 0 || n >= static_cast<win::DWORD>(kPathMax)) return std::string();
  const win::DWORD attributes = win::GetFileAttributesA(buffer.data());
  if (attributes == win::INVALID_FILE_ATTRIBUTES || (attributes & win::FILE_ATTRIBUTE_DIRECTORY))
    return std::string();
  return std::string(buffer.data(), n);
}
// Trailing backslashes go, because inside() adds its own. "C:\" becomes "C:", which inside() turns
// back into "C:\".
std::string real_folder(const std::string& text) {
  if (text.empty()) return std::string();
  std::vector<char> buffer(kPathMax);
  const win::DWORD n = win::GetRealPathNameA(text.c_str(), buffer.data(), kPathMax);
  if (n == 0 || n >= static_cast<win::DWORD>(kPathMax)) return std::string();
  std::string s(buffer.data(), n);
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// The real path of an open file of the store, else of the open piece.
std::string file_real_path(int file) {
  // The range and the attached state are checked before the handle is asked for, so callers may
  // pass 0 or the number of a closed file and get the open piece instead.
  if (file >= 1 && file < ND_FILE_COUNT && nd_file_entry(file) && nd_file_entry(file)->attached) {
    const FsFile f = rm_file_handle(file);
    // A parked or in-memory file has no usable disk handle here, so it falls through to the open
    // piece as well.
    if (f.handle && !(f.tag & (FS_TAG_PARKED | FS_TAG_MEMORY))) {
      std::vector<char> buffer(kPathMax);
      const win::DWORD n = win::GetFinalPathNameByHandleA(win::HANDLE(f.handle), buffer.data(), kPathMax,
                                                          win::FILE_NAME_NORMALIZED);
      if (n > 0 && n < static_cast<win::DWORD>(kPathMax)) return std::string(buffer.data(), n);
    }
  }
  char piece[FSP_BUFFER];
  if (fsp_open_piece_text(piece, sizeof piece)) return real_file(piece);
  return std::string();
}

// The folder of the piece being run: the current piece, else the file
// whose function is called.
std::string piece_folder(int file) {
  const NdFileHooks& hooks = nd_file_hooks();
  // The hook is optional; without it, or when it answers 0, the calling file decides.
  const int current = hooks.current_file ? hooks.current_file() : 0;
  std::string path = current ? file_real_path(current) : std::string();
  if (path.empty()) path = file_real_path(file);
  return folder_of(path);
}
// The folder of a file of the store itself, else of the piece being run.
std::string own_folder(int file) {
  const std::string path = file_real_path(file);
  return path.empty() ? piece_folder(file) : folder_of(path);
}
std::string program_folder() {
  char buffer[FSP_BUFFER];
  // A null module asks for the program's own file. A result that fills the buffer was cut and is
  // not used.
  const win::DWORD n = win::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return std::string();
  return real_folder(folder_of(std::string(buffer, n)));
}

// The absolute folders of the SearchPath system variable, in order.
std::vector<std::string> search_path_folders() {
  std::vector<std::string> out;
  const int number = sysvar_lookup("SearchPath");
  if (number <= 0) return out;
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(0, number, 0, &v);
  // The list is copied into a string of its own, so the value can be freed before the splitting
  // starts.
  const std::string list = ev_value_as_text(&v);
  ev_free_value(&v);
  size_t start = 0;
  // The last entry has no separator after it, so its end is the list's size and start then passes
  // it. "C:\A;D:\B" has 9 characters: the entries are 0 to 3 and 5 to 8, then start is 10 and the
  // loop ends. An empty list makes one empty entry, which is_absolute drops.
  while (start <= list.size()) {
    size_t end = list.find_first_of(";,", start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == ' ')) folder.pop_back();
    while (!folder.empty() && folder.front() == ' ') folder.erase(0, 1);
    // Relative folders would be taken from the current folder: left out.
    if (is_absolute(folder)) out.push_back(folder);
    start = end + 1;
  }
  return out;
}

// Both paths must already be real ones, since only text is compared. The added backslash makes the
// match end at a folder name: "C:\APP\" is not the start of "C:\APPS\X.DLL". Subfolders count as
// inside, and an unknown (empty) folder holds nothing.
bool inside(const std::string& real, const std::string& folder) {
  if (folder.empty()) return false;
  const std::string f = upper(folder) + "\\";
  return upper(real).compare(0, f.size(), f) == 0;
}

// Whether a library found at a real path may be loaded: inside the allowed
// folders, or agreed to by the user once.
bool allowed(const std::string& real, int file) {
  // The piece's and the program's folders need no question. They are worked out anew at each call,
  // because the current piece can change.
  if (inside(real, real_folder(piece_folder(file))) || inside(real, program_folder())) return true;
  const std::string key = upper(real);
  const auto known = g_answers.find(key);
  if (known != g_answers.end()) return known->second;
  // Only the answer 1 agrees. Any other answer is stored as a refusal, so later loads of the same
  // file fail without asking again.
  const bool yes = show_message(UCD_MESSAGE_CONFIRM, real.c_str()) == 1;
  g_answers[key] = yes;
  return yes;
}

}  // namespace

// Gives the folder part of the test in allowed() without ever asking the user or looking at
// earlier answers. File number 0 is out of range, so the folder comes from the current piece or
// else the open one. A null path or a missing file gives false.
bool ucd_path_in_allowed_folders(const char* path) {
  const std::string real = path ? real_file(path) : std::string();
  if (real.empty()) return false;
  return inside(real, real_folder(piece_folder(0))) || inside(real, program_folder());
}

namespace {

// Looks for one candidate path and, for X.UCD, for X.U32 beside it: the real
// path of a loadable library, else the error.
std::string find_candidate(const std::string& text, int* error) {
  std::string real = real_file(text);
  *error = real.empty() ? UCD_LOAD_NOT_FOUND : 0;
  if (!real.empty() && !win::IsLoadableLibraryFile(real.c_str())) *error = UCD_LOAD_NOT_NATIVE;
  // Tried both when X.UCD is missing and when it exists but cannot be loaded, as with a 16-bit
  // library. The recursion goes one step deep, since "U32" is not "UCD". If X.U32 fails too, the
  // error of X.UCD is the one kept.
  if (*error && extension_of(text) == "UCD") {
    int other = 0;
    const std::string fallback = find_candidate(with_extension(text, "U32"), &other);
    if (!other) {
      *error = 0;
      return fallback;
    }
  }
  return *error ? std::string() : real;
}

// Gathers candidate paths, takes the first that is a loadable library, checks that it may be
// loaded and only then loads it. The caller owns the returned module and must either enter it in
// g_libraries or free it. *found is written only on success.
win::HMODULE load_file(const std::string& path, const std::string& base_folder, int file, int* error,
                       std::string* found) {
  *error = UCD_LOAD_NOT_FOUND;
  if (path.empty()) return nullptr;
  // Never through the current folder: a relative name is taken from the
  // calling library's folder, else the piece's folder and the program's.
  std::vector<std::string> candidates;
  if (is_absolute(path)) {
    candidates.push_back(path);
  } else if (!base_folder.empty()) {
    candidates.push_back(base_folder + "\\" + path);
  } else {
    // The order decides which of several libraries with one name is used: the piece's folder, the
    // program's, then the SearchPath folders as listed.
    const std::string piece = piece_folder(file);
    if (!piece.empty()) candidates.push_back(piece + "\\" + path);
    const std::string program = program_folder();
    if (!program.empty()) candidates.push_back(program + "\\" + path);
    for (const std::string& folder : search_path_folders()) candidates.push_back(folder + "\\" + path);
  }
  std::string real;
  // The search ends at the first loadable file. The permission check comes after it, so a refusal
  // does not lead on to the next candidate.
  for (const std::string& c : candidates) {
    int e = 0;
    real = find_candidate(c, &e);
    if (!real.empty()) break;
    // "Not a library" wins over "not found" when both were met.
    if (*error != UCD_LOAD_NOT_NATIVE) *error = e;
  }
  if (real.empty()) return nullptr;
  // A name taken from a calling library's folder stays within that folder
  // or the allowed ones: climbing out of them is refused without asking.
  const bool from_base = !is_absolute(path) && !base_folder.empty();
  const bool stays =
      from_base && (inside(real, real_folder(base_folder)) || inside(real, real_folder(piece_folder(file))) ||
                    inside(real, program_folder()));
  // A name relative to a calling library passes by its folder alone, without a question; all other
  // paths go through allowed(), which may ask the user. A refusal is given as "not found".
  if (from_base ? !stays : !allowed(real, file)) {
    *error = UCD_LOAD_NOT_FOUND;
    return nullptr;
  }
  // Keeps Windows from showing its own critical-error box while loading. The mode belongs to the
  // whole process, so the old one is put back on success and failure alike.
  const win::UINT old_mode = win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
  win::HMODULE module = win::LoadLibraryA(real.c_str());
  // Read before the error mode is restored, as a later system call could change the last error.
  const win::DWORD code = module ? 0 : win::GetLastError();
  win::SetErrorMode(old_mode);
  if (!module) {
    *error = code == win::ERROR_BAD_EXE_FORMAT  ? UCD_LOAD_NOT_NATIVE
             : code == win::ERROR_MOD_NOT_FOUND ? UCD_LOAD_NOT_FOUND
                                                : static_cast<int>(code);
    return nullptr;
  }
  *error = 0;
  // The real path goes out, not the text asked for, so that the table knows which file was in fact
  // loaded.
  if (found) *found = real;
  return module;
}

// Folders are ignored and UCD counts as U32: "C:\A\LIB.UCD" and "D:\B\lib.u32" are the same
// library here. A request for X.UCD thus finds the X.U32 that find_candidate took for it.
bool same_library_name(const std::string& a, const std::string& b) {
  std::string x = upper(name_of(a)), y = upper(name_of(b));
  if (extension_of(x) == "UCD") x = with_extension(x, "U32");
  if (extension_of(y) == "UCD") y = with_extension(y, "U32");
  return x == y;
}

// The loaded library of that file name; null when none.
LoadedLibrary* find_loaded(const std::string& path) {
  // Entries without a module are removed on the way. erase gives the next position, so the
  // iterator is advanced only when nothing was erased.
  for (auto it = g_libraries.begin(); it != g_libraries.end();) {
    if (same_library_name(it->asked, path) || same_library_name(it->real, path)) {
      if (it->module) return &*it;
      it = g_libraries.erase(it);
      continue;
    }
    ++it;
  }
  return nullptr;
}

// The optional hook runs after the module is gone and gets just its path. Callers take the entry
// out of g_libraries first and pass a copy, so the hook no longer meets it in the list.
void free_library(const LoadedLibrary& library) {
  win::FreeLibrary(library.module);
  if (ucd_loader_hooks().unloaded) ucd_loader_hooks().unloaded(library.real.c_str());
}

// The bytes of a DLL_HEADER resource; false when the module has none.
bool header_resource(win::HMODULE module, const char* name, const uint8_t** data, size_t* size) {
  if (!module) return false;
  // The name may be a text or a number made by MAKEINTRESOURCE, as for resource 1.
  win::HRSRC r = win::FindResourceA(module, name, kHeaderType);
  if (!r) return false;
  // The bytes lie in the loaded module itself: there is nothing to free, and the pointer is dead
  // once the library is unloaded.
  const void* p = win::LockResource(win::LoadResource(module, r));
  if (!p) return false;
  *data = static_cast<const uint8_t*>(p);
  *size = win::SizeofResource(module, r);
  return true;
}

// A null module gives false through header_resource, so callers can pass the result of
// ucd_load_library on without a check.
bool header_function(int file, int number, win::HMODULE module, UcdHeaderFunction* out) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  const std::string name = ucd_header_name(file, number);
  return !name.empty() && header_resource(module, name.c_str(), &data, &size) &&
         ucd_header_function(data, size, out);
}

std::string function_name(int file, int number) {
  char name[UCD_NAME_MAX + 1];
  ucd_get_function_name(file, number, name, sizeof name);
  return name;
}

std::string module_path(win::HMODULE module) {
  char buffer[FSP_BUFFER];
  const win::DWORD n = win::GetModuleFileNameA(module, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

}  // namespace

// Created at the first call and shared by the whole program; changes through the returned
// reference take effect at once.
UcdLoaderHooks& ucd_loader_hooks() {
  static UcdLoaderHooks hooks;
  return hooks;
}

void ucd_report(int variant, const char* text, long number) {
  if (g_suppressed) return;
  // The fields by position: variant 5 has the code alone, variant 11 the
  // width first, the others the text and then the number.
  const char* t = text ? text : "";
  const int answer = variant == UCD_MSG_ERROR_CODE   ? show_message(UCD_MESSAGE, variant, number)
                     : variant == UCD_MSG_NOT_NATIVE ? show_message(UCD_MESSAGE, variant, 64, t)
                                                     : show_message(UCD_MESSAGE, variant, t, number);
  // Holds for all variants, not just the one shown, so a run that fails over and over can be
  // silenced with one answer.
  if (answer == 2) g_suppressed = true;
}

// Code 0 means that the function was deleted, and the message names the icon by its title. Code 8
// is reported as lack of memory and other codes by their number.
void ucd_report_missing(uint32_t icon, int code) {
  if (code == 0) {
    char title[33];
    nd_get_title(icon, title, sizeof title);
    ucd_report(UCD_MSG_DELETED, title);
  } else if (code == 8) {
    ucd_report(UCD_MSG_NO_MEMORY, "");
  } else {
    ucd_report(UCD_MSG_ERROR_CODE, "", code);
  }
}

// Clears only the silence. The user's answers about libraries and the resolved references stay
// until ucd_unload_all.
void ucd_reset_errors() {
  g_suppressed = false;
}

// Turns the text into a path, the path into a reference and the reference into the bytes that are
// stored. Each step runs only if the one before gave 0.
int ucd_set_library_path(int file, int number, const char* path) {
  FileRef* ref = fsp_new_ref();
  FilePath* p = nullptr;
  int r = ref && path ? fsp_new_from_text(path, &p) : 8;
  if (r == 0) r = fsp_ref_set_path(ref, p);
  uint32_t size = 0;
  win::HGLOBAL block = r == 0 ? fsp_ref_to_handle(ref, &size) : nullptr;
  // Both objects can go as soon as the block holds the reference's bytes; they are released on the
  // failing paths as well.
  if (p) fsp_free(p);
  if (ref) fsp_free_ref(ref);
  const void* bytes = block ? win::GlobalLock(block) : nullptr;
  // The stored length is 16 bits wide, so a larger reference is refused rather than cut.
  if (!bytes || size > 0xFFFF) {
    if (block) win::GlobalFree(block);
    show_message(kMessageMemoryFull, 5);
    // r is still 0 when only the block or its size failed; 8 then keeps the caller from reading it
    // as success.
    return r ? r : 8;
  }
  r = ucd_set_library_ref(file, number, bytes, static_cast<uint16_t>(size));
  win::GlobalUnlock(block);
  win::GlobalFree(block);
  return r;
}

namespace {

// The stored bytes of a function's library reference, empty when none.
// References are short, so a small buffer is tried first.
std::vector<uint8_t> library_ref_bytes(int file, int number) {
  std::vector<uint8_t> bytes(512);
  uint16_t n = ucd_library_ref(file, number, bytes.data(), static_cast<uint16_t>(bytes.size()));
  // A full buffer cannot be told from a cut reference, so exactly 512 bytes also cause a second
  // read, now with the largest size a 16-bit length allows. A reference of 300 bytes needs one
  // read.
  if (n >= bytes.size()) {
    bytes.resize(0xFFFF);
    n = ucd_library_ref(file, number, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  bytes.resize(n);
  return bytes;
}

// Null comes back only where the layer below runs into error 8 or cannot make a new reference. The
// caller owns the result.
FileRef* ref_from_bytes(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return fsp_new_ref();
  int error = 0;
  if (FileRef* ref = fsp_new_ref_from_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &error))
    return ref;
  // A damaged reference names no library, as none stored does.
  return error == 8 ? nullptr : fsp_new_ref();
}

}  // namespace

// The caller frees the reference with fsp_free_ref. It is empty, not null, when no library is
// stored.
FileRef* ucd_library_path(int file, int number) {
  return ref_from_bytes(library_ref_bytes(file, number));
}

// The caller frees the returned path, and keeps the reference. Null stands for a reference that
// does not resolve or resolves to an empty text.
PathObject* ucd_resolve_library_path(int file, int number, FileRef* reference) {
  if (!reference) return nullptr;
  PathObject* path = nullptr;
  int changed = 0;
  if (fsp_resolve_ref(reference, &path, &changed) != 0 || !path) {
    // A failed resolve may still have handed out a path, which has to be freed here.
    if (path) fsp_free(path);
    return nullptr;
  }
  char buffer[FSP_BUFFER];
  if (fsp_get_text(path, buffer, sizeof buffer) != 0 || !buffer[0]) {
    fsp_free(path);
    return nullptr;
  }
  // Resolving altered the reference, so its new bytes replace the stored ones. Looking up a path
  // can therefore write to the file. A reference too long for the 16-bit length is left as stored.
  if (changed) {
    uint32_t size = 0;
    if (win::HGLOBAL block = fsp_ref_to_handle(reference, &size)) {
      if (const void* data = win::GlobalLock(block)) {
        if (size <= 0xFFFF) ucd_set_library_ref(file, number, data, static_cast<uint16_t>(size));
        win::GlobalUnlock(block);
      }
      win::GlobalFree(block);
    }
  }
  return path;
}

std::string ucd_library_text(int file, int number) {
  const std::vector<uint8_t> bytes = library_ref_bytes(file, number);
  if (bytes.empty()) return std::string();
  // Every call asks: a reference once resolved is known by its bytes until
  // the piece closes.
  const std::string key(bytes.begin(), bytes.end());
  const auto known = g_resolved.find(key);
  if (known != g_resolved.end()) return known->second;
  FileRef* ref = ref_from_bytes(bytes);
  PathObject* path = ucd_resolve_library_path(file, number, ref);
  std::string text;
  char buffer[FSP_BUFFER];
  if (path && fsp_get_text(path, buffer, sizeof buffer) == 0) text = buffer;
  if (path) fsp_free(path);
  if (ref) fsp_free_ref(ref);
  // Failures are not remembered, so a library that turns up later is found by the next call.
  if (!text.empty()) g_resolved[key] = text;
  return text;
}

// An empty text never matches, not even another empty one, so two functions without a library do
// not count as sharing one.
bool ucd_same_library_file(int file_a, const std::string& a, int file_b, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  // Relative references lead from their own file's folder.
  const std::string full_a = is_absolute(a) ? a : own_folder(file_a) + "\\" + a;
  const std::string full_b = is_absolute(b) ? b : own_folder(file_b) + "\\" + b;
  const std::string real_a = real_file(full_a), real_b = real_file(full_b);
  // Real paths are used only when both files exist; otherwise the full texts are compared, so
  // references to a missing library can still match each other.
  if (!real_a.empty() && !real_b.empty()) return upper(real_a) == upper(real_b);
  return upper(full_a) == upper(full_b);
}

// ucd_library_text may return a relative path; here it is led from the file's own folder. If that
// folder is unknown, the relative text is returned unchanged.
std::string ucd_library_full_text(int file, int number) {
  const std::string text = ucd_library_text(file, number);
  if (text.empty() || is_absolute(text)) return text;
  const std::string folder = own_folder(file);
  return folder.empty() ? text : folder + "\\" + text;
}

// Returns the lowest matching number, or 0 when none matches. A null library accepts the entry
// from whichever library holds it.
int ucd_find_by_entry(int file, const char* entry, const PathObject* library) {
  if (!entry || !entry[0]) return 0;
  char wanted[FSP_BUFFER] = {};
  if (library && fsp_get_text(library, wanted, sizeof wanted) != 0) return 0;
  const std::string want = upper(entry);
  const int highest = ucd_highest_number(file);
  for (int n = 1; n <= highest; ++n) {
    if (function_name(file, n).empty()) continue;
    // The cheap name test comes first, as the library test below may have to resolve a reference
    // and look at the disk.
    if (upper(ucd_header_name(file, n)) != want) continue;
    if (library && !ucd_same_library_file(file, ucd_library_text(file, n), file, wanted)) continue;
    return n;
  }
  return 0;
}

void ucd_rebase_libraries(int file) {
  const int highest = ucd_highest_number(file);
  // Never relative to a piece not yet saved under a name: its folder is a
  // temporary one.
  const bool piece = !nd_file_is_library(file) && !nd_file_is_untitled(file);
  // One buffer of the greatest stored length serves all functions; it also keeps the old bytes for
  // the comparison further down.
  std::vector<uint8_t> old(0xFFFF);
  for (int n = 1; n <= highest; ++n) {
    const uint16_t had = ucd_library_ref(file, n, old.data(), static_cast<uint16_t>(old.size()));
    if (had == 0) continue;
    // A reference that cannot be read is kept as it is stored, never
    // replaced by an empty one.
    int error = 0;
    FileRef* ref = fsp_new_ref_from_bytes(old.data(), had, &error);
    if (!ref) continue;
    PathObject* path = nullptr;
    int changed = 0;
    char text[FSP_BUFFER] = {};
    const bool names_a_file = fsp_resolve_ref(ref, &path, &changed) == 0 && path &&
                              fsp_get_text(path, text, sizeof text) == 0 && text[0];
    if (path) fsp_free(path);
    if (!names_a_file) {
      fsp_free_ref(ref);
      continue;
    }
    // A piece keeps libraries beside it relative to its folder, so the two
    // can move together.
    if (piece) fsp_ref_make_relative(ref);
    uint32_t size = 0;
    if (win::HGLOBAL block = fsp_ref_to_handle(ref, &size)) {
      const void* data = win::GlobalLock(block);
      // Written only when the length or a byte differs, so a file whose references are already
      // right is not touched.
      if (data && size > 0 && size <= 0xFFFF && (size != had || std::memcmp(data, old.data(), size) != 0))
        ucd_set_library_ref(file, n, data, static_cast<uint16_t>(size));
      if (data) win::GlobalUnlock(block);
      win::GlobalFree(block);
    }
    fsp_free_ref(ref);
  }
}

// The module is not entered in g_libraries: ucd_unload_all does not free it, so that is up to the
// caller. A null path gives "not found", and a null base folder means the usual search.
win::HMODULE ucd_load_file(const char* path, const char* base_folder, int* error) {
  int e = 0;
  std::string real;
  win::HMODULE m = load_file(path ? path : "", base_folder ? base_folder : "", 0, &e, &real);
  if (error) *error = e;
  return m;
}

// Returns the module already loaded under that file name, else tries the stored path and then the
// same path with the fallback extension. The table keeps the module, so callers must not free it.
win::HMODULE ucd_load_library(int file, int number, bool report) {
  const std::string path = ucd_library_text(file, number);
  if (path.empty()) {
    if (report) ucd_report(UCD_MSG_NOT_FOUND, "");
    return nullptr;
  }
  if (LoadedLibrary* known = find_loaded(path)) return known->module;
  int error = 0;
  std::string real;
  win::HMODULE module = load_file(path, std::string(), file, &error, &real);
  if (!module) {
    char extension[16] = {};
    str_load_resource(extension, sizeof extension, kStrFallbackExtension, 0);
    int other = 0;
    if (extension[0]) module = load_file(with_extension(path, extension), std::string(), file, &other, &real);
    // The second error replaces only a plain "not found", so a first finding such as "not a
    // library" is still reported. With no fallback extension, other is still 0 and error becomes
    // 0, which is why 0 is reported as not found below.
    if (!module && error == UCD_LOAD_NOT_FOUND) error = other;
  }
  if (!module) {
    if (!report) return nullptr;
    if (error == 0 || error == UCD_LOAD_NOT_FOUND)
      ucd_report(UCD_MSG_NOT_FOUND, path.c_str());
    else if (error == UCD_LOAD_NOT_NATIVE)
      ucd_report(UCD_MSG_NOT_NATIVE, path.c_str());
    else
      ucd_report(UCD_MSG_LOAD_FAILED, path.c_str(), error);
    return nullptr;
  }
  // Stored with the path asked for, even if the fallback extension was loaded; a later call with
  // the same reference then finds it without searching.
  g_libraries.push_back(LoadedLibrary{path, real, module});
  return module;
}

// Answers whether *instance can be used. Without a header, or with one that names no other
// library, it stays as it is. If the named library cannot be loaded, *instance becomes null and
// the result is false.
bool ucd_header_redirect(win::HMODULE* instance, int file, int number) {
  if (!instance || !*instance) return false;
  UcdHeaderFunction header;
  const uint8_t* data = nullptr;
  size_t size = 0;
  const std::string name = function_name(file, number);
  if (name.empty() || !header_resource(*instance, name.c_str(), &data, &size) ||
      !ucd_header_function(data, size, &header) || header.library.empty())
    return true;
  const std::string base = folder_of(module_path(*instance));
  const std::string target = is_absolute(header.library) ? header.library : base + "\\" + header.library;
  if (LoadedLibrary* known = find_loaded(target)) {
    *instance = known->module;
    return true;
  }
  int error = 0;
  std::string real;
  // The name goes in as the header gives it, with the folder apart, so that load_file sees it is
  // relative and holds it to the folder rule. Passing target instead would make it an absolute
  // path and lead to the user's question.
  win::HMODULE module = load_file(header.library, base, file, &error, &real);
  if (!module) {
    *instance = nullptr;
    return false;
  }
  g_libraries.push_back(LoadedLibrary{target, real, module});
  *instance = module;
  return true;
}

void ucd_unload_library(int file, int number) {
  const std::string path = ucd_library_text(file, number);
  if (path.empty()) return;
  for (auto it = g_libraries.begin(); it != g_libraries.end(); ++it) {
    if (same_library_name(it->asked, path) || same_library_name(it->real, path)) {
      // Copied because erase destroys the entry, while its module and path are still needed.
      const LoadedLibrary library = *it;
      g_libraries.erase(it);
      if (library.module) free_library(library);
      return;
    }
  }
}

// Frees the libraries last loaded first, so one that was loaded through another's header goes
// before it. The list is read afresh at each turn, so it may change while the hook runs.
void ucd_unload_all() {
  while (!g_libraries.empty()) {
    const LoadedLibrary library = g_libraries.back();
    g_libraries.pop_back();
    if (library.module) free_library(library);
  }
  g_answers.clear();
  g_resolved.clear();
  g_suppressed = false;
}

namespace {
win::HMODULE g_calling;
}  // namespace

// Returns the module set before, so that a caller can put it back after a nested call.
win::HMODULE ucd_set_calling_module(win::HMODULE module) {
  const win::HMODULE before = g_calling;
  g_calling = module;
  return before;
}
std::string ucd_calling_folder() {
  return g_calling ? folder_of(module_path(g_calling)) : std::string();
}

std::vector<std::string> ucd_loaded_libraries() {
  std::vector<std::string> out;
  for (const LoadedLibrary& l : g_libraries) out.push_back(l.real);
  return out;
}

// The entry stored with the function goes before its name; the result is empty when it has
// neither.
std::string ucd_header_name(int file, int number) {
  char entry[UCD_NAME_MAX + 1];
  if (ucd_get_stored_entry(file, number, entry, sizeof entry) > 0) return entry;
  return function_name(file, number);
}

// Tries the stored entry, then the alias in the library's resource 1, then the function's own
// name. For function "Sum", the alias entry "Sum=_sum" gives "_sum". The second step loads the
// library if need be, without reporting a failure.
std::string ucd_entry_name(int file, int number) {
  char entry[UCD_NAME_MAX + 1];
  if (ucd_get_stored_entry(file, number, entry, sizeof entry) > 0) return entry;
  const std::string name = function_name(file, number);
  if (name.empty()) return name;
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string exported;
  if (header_resource(ucd_load_library(file, number, false), win::MAKEINTRESOURCE(1), &data, &size) &&
      ucd_header_alias(data, size, name.c_str(), &exported))
    return exported;
  return name;
}

// "@12" asks for ordinal 12, other texts for an exported name. "@", "@0", "@1x" and "@65536" give
// null.
win::FARPROC ucd_proc_address(win::HMODULE module, const char* entry) {
  if (!module || !entry || !entry[0]) return nullptr;
  if (entry[0] != '@') return win::GetProcAddress(module, entry);
  unsigned ordinal = 0;
  const char* p = entry + 1;
  if (!*p) return nullptr;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return nullptr;
    ordinal = ordinal * 10 + static_cast<unsigned>(*p - '0');
    // Tested after each digit, so the number before a test is at most 65535 * 10 + 9 = 655359 and
    // cannot overflow, however many digits follow.
    if (ordinal > 0xFFFF) return nullptr;
  }
  return ordinal ? win::GetProcAddress(module, win::MAKEINTRESOURCE(ordinal)) : nullptr;
}

// A stored signature answers without loading the library. Otherwise a function of kind 1 is looked
// up in its library's header, and a header whose signature comes out empty counts as having none.
bool ucd_get_signature(int file, int number, std::string* signature) {
  signature->clear();
  char stored[UCD_SIGNATURE_MAX];
  if (ucd_stored_signature(file, number, stored, sizeof stored) == 0) {
    *signature = stored;
    return true;
  }
  if (ucd_function_kind(number) != 1) return false;
  UcdHeaderFunction header;
  if (!header_function(file, number, ucd_load_library(file, number, false), &header)) return false;
  *signature = ucd_header_signature(header);
  return !signature->empty();
}

// Takes the same way as ucd_get_signature: the stored text first, then the header for kind 1. An
// empty result covers both no help and a library that does not load.
std::string ucd_get_help(int file, int number) {
  std::vector<char> text(TAG_MAX_ENTRY + 1);
  if (ucd_stored_help(file, number, text.data(), static_cast<int>(text.size())) > 0) return text.data();
  if (ucd_function_kind(number) != 1) return std::string();
  UcdHeaderFunction header;
  if (!header_function(file, number, ucd_load_library(file, number, false), &header)) return std::string();
  return header.help;
}

// Gives the store's file hooks the test for files that list libraries. Loaded libraries and the
// user's answers are left alone.
void ucode_reset() {
  nd_file_hooks().lists_libraries = ucode_file_lists_libraries;
  g_suppressed = false;
}
