// Loading outside libraries by path, reference-counted library records with
// bound procedures, and the processor test.
#pragma once

#include <cstdint>

#include "win/kernel.h"

class FilePath;

// The loader's last error.
constexpr int DLL_ERR_NOT_FOUND = 1;
constexpr int DLL_ERR_NO_ENTRY = 2;
constexpr int DLL_ERR_NOT_LIBRARY = 3;

struct LoadedLibrary {
  int16_t count = 0;  // bound procedures that use the library
  win::HMODULE handle;
};

struct BoundProc {
  void* entry = nullptr;
  LoadedLibrary* library = nullptr;
};

struct ProcBinding {
  win::HMODULE library;
  void* entry = nullptr;
};

win::HMODULE dll_load_library(const FilePath* path);
int dll_free_library(win::HMODULE library);
int dll_is_pe_file(const FilePath* path);
// The one test every scan for outside libraries (importers, movie and video
// drivers) applies before loading a file it found: the file is a library the
// system can load, and neither it nor its folder may be changed by another
// user. A refused file gets one trace-log line naming it and why. 1 when the
// file may be loaded.
int dll_is_trusted_library(const FilePath* path);
int dll_bind_proc(ProcBinding* binding, win::HMODULE library, int unused, const char* entry_name);
int dll_last_error();

void lib_init(LoadedLibrary* library);
int lib_load_text(LoadedLibrary* library, const char* path_text);
int lib_load_path(LoadedLibrary* library, const FilePath* path);
void lib_unload(LoadedLibrary* library);
// The library record must have been made with new: the last release deletes it.
BoundProc* lib_bind(LoadedLibrary* library, const char* entry_name);
void proc_release(BoundProc* proc);
void* dll_get_proc_entry(const BoundProc* proc);

int cpu_has_mmx();
// Forgets the processor test's answer so that it runs again (tests).
void cpu_reset_for_test();
