// The extension host as one module of the application: the component host
// made, filled and finished at start-up with every component service after
// it, interrogation at start and termination at shut-down, and the small
// helpers through which the rest of the application reaches the host.
#pragma once

#include <cstdint>

#include "host/vokabi.h"
#include "host/xtoolreg.h"

extern const VokIID IID_IVokInterrogate;
extern const VokIID IID_IVokTerminate;

// Start-up phase 2 and shut-down of the extension host.
int vok_init();
void vok_shutdown();
VokResult vok_start_services();
void vok_stop_services();
// The component host's own part of them.
VokResult vok_host_start_all();
void vok_host_stop();

// The host (for plugin_create_instance), null before start and after stop.
void* vok_host_object();
// The registry the host slot holds (not add-referenced).
VokRegistry* vok_registry();
// Clears the buffer, then writes the full path of the component file that
// a registry entry belongs to.
VokResult vok_library_file_name(RegDictionary* file, char* buffer, uint32_t size);
// Runs the registry's ScanFolder to depth 5 over each asked folder kind
// (bit 0 the component folder; bit 1 a second kind that yields no folder);
// answers 0 whatever the scans answer.
VokResult vok_enum_folder_registrations(VokScanFn callback, void* user, uint32_t kinds);
// Creates an object and asks it for a second interface; on any failure both
// outputs are null.
VokResult vok_create_and_query(const VokIID* class_id, const VokIID* iid, VokInterface** first,
                               const VokIID* second_iid, VokInterface** second);

// The component folder: the program's folder and "\MORXS\" (at most 260
// characters, ending in a backslash). Length, or 0 when it does not fit.
int vok_component_folder(char* buffer, int size);
// The registry cache file: the folder of setting VokCacheFiles in section
// Directory, else the Windows folder, then "\Qwenda50.vch". Length or 0.
int vok_cache_file_path(char* buffer, int size);

// The application's error number for a component result, and back; the
// component result for an error of the expression language.
int vok_error_code(VokResult code);
VokResult vok_error_to_component(int error);
VokResult vok_expr_error_code(int error);

// ---- Test seams ----
// A folder that stands for the component folder (null: the program's).
void vok_set_component_folder(const char* folder);
// How often the interrogation and termination passes have run this process.
struct VokPassCounts {
  int interrogations, terminations;
};
VokPassCounts vok_pass_counts();
