// The component host: the folder walk that finds component files, the
// library entries that bind each file through its five exports (and the
// built-in entry of the host's own classes), and the host's create, start,
// folders, finish and destroy.
#pragma once

#include <cstdint>

#include "host/vokabi.h"
#include "host/xtoolreg.h"

extern const VokIID CLSID_VokAppServices;

// ---- Library entries ----
// A component file's entry (the registry's library factory): nothing is
// mapped until the file is needed. Put first in the host's list.
VokResult vok_library_new_file(VokHost* host, const char* path, int index, VokLibrary** out);
// The entry of the host's own classes over five functions (no module).
VokResult vok_library_new_builtin(VokHost* host, const VokExports& entry, VokLibrary** out);
uint32_t vok_library_load_flags(VokLibrary* library);
// Whether a file entry's module has been mapped (false for the built-in).
bool vok_library_mapped(VokLibrary* library);
extern const VokLibraryOps vok_dead_library_ops;

// ---- Folder walk ----
// callback(path, last-write low, high, file type 0, user); a non-zero answer
// ends the walk and is returned.
using VokWalkFn = VokResult (*)(const char* path, uint32_t date_low, uint32_t date_high, uint32_t type,
                                void* user);
// Walks a folder (a path ending in a backslash) or the matches of a
// pattern, in the platform's sorted order, to the given depth. Shortcut
// files (".lnk") and symbolic links are followed only when their real target
// lies inside the folder walked; a folder met twice is walked once.
VokResult vok_walk_folder(const char* path, int depth, VokWalkFn callback, void* user);

// ---- Host ----
constexpr uint32_t VOK_HOST_NO_PROGRESS = 1;
constexpr uint32_t VOK_HOST_NO_COM = 2;
VokResult vok_host_create(VokAllocator* outer, const char* cache_path, const VokIID* services_class,
                          uint32_t flags, VokHost** out);
VokResult vok_host_start(VokHost* host);
VokResult vok_host_add_builtin(VokHost* host, const VokExports& entry);
VokResult vok_host_add_folder(VokHost* host, const char* folder, int depth);
using VokHostVisitor = VokResult (*)(RegDictionary* morx, void* user);
VokResult vok_host_finish(VokHost* host, VokHostVisitor visitor, void* user);
VokResult vok_host_has_duplicate(VokHost* host);
void vok_host_destroy(VokHost** slot);
