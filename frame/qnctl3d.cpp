// The optional 3-D dialog controls library of older systems.
#include "frame/qnctl3d.h"

#include "frame/dll_w.h"
#include "frame/fspglue.h"
#include "frame/str.h"
#include "frame/version.h"

namespace {

// Loads an optional library, named by a string resource, and binds nine of its entries by ordinal,
// all or none. The forwarding functions test their slot and do nothing while it is null, so they
// may be called with no library bound. Unregistering has to come before unloading, which clears
// the slots.
constexpr int kStrLibraryName = 96;
// Entries bound by ordinal, in binding order.
constexpr int kOrdinals[] = {5, 12, 13, 16, 6, 21, 2, 18, 3};
// Each value is an index into both kOrdinals and g_entries, so the two orders must match:
// kRegister is 1 and takes ordinal 12.
enum Entry {
  kEnabled,
  kRegister,
  kUnregister,
  kAutoSubclass,
  kColorChange,
  kSubclassDlgEx,
  kSubclassDlg,
  kCtlColorEx,
  kSubclassCtl,
  kEntryCount
};

using BoolProc = int (*)(win::HINSTANCE);
using VoidProc = int (*)();

win::HMODULE g_library;
void* g_entries[kEntryCount] = {};

void clear_entries() {
  for (void*& e : g_entries) e = nullptr;
}

}  // namespace

int ctl3d_loaded() {
  return g_library ? 1 : 0;
}
int ctl3d_active() {
  // A loaded library still counts as inactive under the version-4 shell.
  return !ut_has_v4_shell() && g_library ? 1 : 0;
}

int ctl3d_load() {
  if (g_library) return 1;
  char name[32];
  str_load_resource(name, sizeof name, kStrLibraryName, 0);
  FilePath* path = nullptr;
  if (fsp_new_from_text(name, &path) != 0) {
    fsp_free(path);
    return 0;
  }
  g_library = dll_load_library(path);
  fsp_free(path);
  if (!g_library) return 0;
  for (int i = 0; i < kEntryCount; ++i) {
    void* entry = reinterpret_cast<void*>(win::GetProcAddress(g_library, win::MAKEINTRESOURCE(kOrdinals[i])));
    if (!entry) {
      // A partly bound set is never used.
      ctl3d_unload();
      return 0;
    }
    g_entries[i] = entry;
  }
  return 1;
}

void ctl3d_unload() {
  if (g_library) dll_free_library(g_library);
  g_library = nullptr;
  // The pointers lead into the library just released and must not outlive it.
  clear_entries();
}

void ctl3d_register_program(win::HINSTANCE instance) {
  // One test covers both calls, because loading leaves either all slots filled or all null.
  if (!g_entries[kRegister]) return;
  reinterpret_cast<BoolProc>(g_entries[kRegister])(instance);
  reinterpret_cast<BoolProc>(g_entries[kAutoSubclass])(instance);
}

void ctl3d_unregister_program(win::HINSTANCE instance) {
  if (g_entries[kUnregister]) reinterpret_cast<BoolProc>(g_entries[kUnregister])(instance);
}

void ctl3d_color_change() {
  if (g_entries[kColorChange]) reinterpret_cast<VoidProc>(g_entries[kColorChange])();
}
