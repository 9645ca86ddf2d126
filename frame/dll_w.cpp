// Loading outside libraries by path, library records with bound procedures, the processor test.
#include "frame/dll_w.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/syserror.h"
#include "win/hostpath.h"

namespace {

constexpr int kStrMmxSection = 1541;
constexpr int kStrMmxKey = 1542;

// This holds either a DLL_ERR_ value or, after a failed load, the system's own error code. Success
// does not clear it, so it means something only right after a failure.
int g_last_error = 0;
// Processor flags: bit 0 tested, bit 1 MMX usable.
unsigned g_cpu_flags = 0;

// Asks whether the file exists, searching as the file-open existence probe
// does, and gives its full path.
bool find_library_file(const char* text, char* full, size_t size) {
  win::OFSTRUCT of{};
  of.cBytes = sizeof of;
  if (win::OpenFile(text, &of, win::OF_EXIST) == win::HFILE_ERROR) return false;
  size_t n = std::strlen(of.szPathName);
  // A name that fills the field to its last byte may have been cut, so it takes the longer way
  // below.
  if (n + 1 < sizeof of.szPathName) {
    std::strncpy(full, of.szPathName, size - 1);
    // strncpy writes no terminator when the source fills the room.
    full[size - 1] = '\0';
    return true;
  }
  // The probe's path field may have cut a long path: load only a path that
  // names the file itself, never a shortened one.
  char* name = nullptr;
  win::DWORD m = win::GetFullPathNameA(text, static_cast<win::DWORD>(size), full, &name);
  // A result of size or more is the room needed, not a path. GetFullPathNameA does not check that
  // the file exists, hence the attribute query.
  return m > 0 && m < size && win::GetFileAttributesA(full) != win::INVALID_FILE_ATTRIBUTES;
}

win::HMODULE load_found(const char* full) {
  // This mode keeps the system from showing its critical-error box during the load. It is
  // process-wide, so the former mode is put back afterwards.
  win::UINT old_mode = win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
  win::HMODULE h = win::LoadLibraryA(full);
  // The code is read before SetErrorMode, which could replace it.
  if (!h) g_last_error = static_cast<int>(win::GetLastError());
  win::SetErrorMode(old_mode);
  return h;
}

}  // namespace

int dll_last_error() {
  return g_last_error;
}

int dll_is_pe_file(const FilePath* path) {
  // The host's program libraries are ELF files; the test keeps the meaning
  // "this file is a library the system can load" and its error code.
  char text[FSP_BUFFER];
  if (path && fsp_get_text(path, text, sizeof text) == 0 && win::IsLoadableLibraryFile(text)) return 1;
  g_last_error = DLL_ERR_NOT_LIBRARY;
  return 0;
}

int dll_is_trusted_library(const FilePath* path) {
  char text[FSP_BUFFER];
  // A path without text is refused with no trace line and with the last error unchanged.
  if (!path || fsp_get_text(path, text, sizeof text) != 0) return 0;
  const char* reason = nullptr;
  // The library test comes first, so a file that fails both tests is logged with the first reason
  // only.
  if (!dll_is_pe_file(path)) {
    reason = "not a loadable library";
  } else if (win::IsPathWritableByOthers(text)) {
    reason = "others may change it or its folder";
    g_last_error = DLL_ERR_NOT_LIBRARY;
  }
  if (!reason) return 1;
  char line[FSP_BUFFER + 64];
  std::snprintf(line, sizeof line, "%s (%s)", text, reason);
  trace_write("Library skipped", line);
  return 0;
}

win::HMODULE dll_load_library(const FilePath* path) {
  char full[262];
  char text[FSP_BUFFER];
  if (!path || fsp_get_text(path, text, sizeof text) != 0 || !find_library_file(text, full, sizeof full)) {
    g_last_error = DLL_ERR_NOT_FOUND;
    return nullptr;
  }
  FilePath* found = nullptr;
  // The path is rebuilt from the search result so that the library test looks at the very file
  // that load_found will open.
  if (fsp_new_from_text(full, &found) != 0) {
    fsp_free(found);
    g_last_error = DLL_ERR_NOT_FOUND;
    return nullptr;
  }
  win::HMODULE h = nullptr;
  // When the test refuses the file, dll_is_pe_file has already set the error, and null is
  // returned.
  if (dll_is_pe_file(found)) h = load_found(full);
  fsp_free(found);
  return h;
}

int dll_free_library(win::HMODULE library) {
  return win::FreeLibrary(library);
}

// On failure the binding is left as it was. Unlike lib_bind, this counts no reference, so the
// caller must keep the library loaded while the entry is in use.
int dll_bind_proc(ProcBinding* binding, win::HMODULE library, int /*unused*/, const char* entry_name) {
  void* entry = reinterpret_cast<void*>(win::GetProcAddress(library, entry_name));
  if (!entry) {
    g_last_error = DLL_ERR_NO_ENTRY;
    return DLL_ERR_NO_ENTRY;
  }
  binding->library = library;
  binding->entry = entry;
  return 0;
}

void lib_init(LoadedLibrary* library) {
  library->count = 0;
  library->handle = nullptr;
}

int lib_load_text(LoadedLibrary* library, const char* path_text) {
  char full[262];
  if (!path_text || !find_library_file(path_text, full, sizeof full)) return DLL_ERR_NOT_FOUND;
  // The former handle is overwritten, so a record that already holds a library needs lib_unload
  // first.
  library->handle = load_found(full);
  return library->handle ? 0 : DLL_ERR_NOT_LIBRARY;
}

int lib_load_path(LoadedLibrary* library, const FilePath* path) {
  char text[FSP_BUFFER];
  // A path that yields no text is passed on as null, which gives DLL_ERR_NOT_FOUND.
  return lib_load_text(library, fsp_get_text(path, text, sizeof text) == 0 ? text : nullptr);
}

void lib_unload(LoadedLibrary* library) {
  if (library->handle) win::FreeLibrary(library->handle);
  // Clearing the handle makes a second unload harmless and lets lib_bind refuse the record.
  library->handle = nullptr;
}

BoundProc* lib_bind(LoadedLibrary* library, const char* entry_name) {
  if (!library || !library->handle) return nullptr;
  void* entry = reinterpret_cast<void*>(win::GetProcAddress(library->handle, entry_name));
  if (!entry) return nullptr;
  auto* proc = new (std::nothrow) BoundProc{entry, library};
  if (!proc) return nullptr;
  // The count rises only once the record exists, so a failed bind leaves nothing to release.
  ++library->count;
  return proc;
}

void proc_release(BoundProc* proc) {
  if (!proc) return;
  LoadedLibrary* library = proc->library;
  delete proc;
  // After two binds the count is 2; the first release leaves 1, and the second unloads the library
  // and deletes its record, so the caller's pointer to it is then dead.
  if (library && --library->count <= 0) {
    lib_unload(library);
    delete library;
  }
}

void* dll_get_proc_entry(const BoundProc* proc) {
  return proc ? proc->entry : nullptr;
}

int cpu_has_mmx() {
  if (g_cpu_flags & 1) return (g_cpu_flags & 2) ? 1 : 0;
  // Marked as tested before any result is known, so that a "no" is remembered as well.
  g_cpu_flags = 1;
  char value[8];
  ini_read_string_res(value, sizeof value, 0, kStrMmxSection, kStrMmxKey, "1");
  // Only a leading 0 switches the feature off; an empty or other value counts as 1. The normalized
  // value is written back to the settings.
  char check = value[0] == '0' ? '0' : '1';
  const char written[2] = {check, '\0'};
  ini_write_string_res(0, kStrMmxSection, kStrMmxKey, written);
  if (check == '0') return 0;
  win::SYSTEM_INFO si{};
  win::GetSystemInfo(&si);
  if (si.dwProcessorType > 486 && win::IsProcessorFeaturePresent(win::PF_MMX_INSTRUCTIONS_AVAILABLE))
    g_cpu_flags |= 2;
  return (g_cpu_flags & 2) ? 1 : 0;
}

void cpu_reset_for_test() {
  g_cpu_flags = 0;
}
