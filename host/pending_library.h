// The library entry of a component file, as the registry asks for it before
// component loading is built; see docs/placeholders.md.
#pragma once

#include "host/xtoolreg.h"

// Makes the library entry of a component file (index: the component's
// place in the file) and puts it first in the host's library list. It maps
// nothing and offers no classes: class information, class forms and class
// objects answer VOK_E_NOTLOADED; it keeps the attached Morx dictionary and
// the load flags it is given.
VokResult vok_library_new_pending(VokHost* host, const char* path, int index, VokLibrary** out);
// The load flags a pending library entry was given.
uint32_t vok_library_pending_flags(VokLibrary* library);
// IVokRegistry operation 10 ScanFolder: the folder walk comes with
// component loading; answers 0x800407d0 (not implemented).
VokResult vok_registry_scan_folder_pending(VokInterface* registry, const char* folder, int depth,
                                           VokScanFn callback, void* user);
