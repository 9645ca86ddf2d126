// What the movie importer libraries share: the by-name exports' file-type
// answer from the library's own string table, and the exports themselves
// over a library's reader.
#pragma once

#include "display/movieimp.h"
#include "win/kernel.h"
#include "win/resource.h"

// Type t (from 1 to `types`): the extension is string t (at most three
// characters), the description string t + `types`. Any other type gives
// two empty strings.
inline void imm_get_type(win::HINSTANCE self, int type, int types, char* extension, char* description,
                         int size) {
  const bool known = type >= 1 && type <= types;
  if (extension) {
    extension[0] = 0;
    if (known) win::LoadStringA(self, static_cast<win::UINT>(type), extension, MIR_EXTENSION_SIZE);
  }
  if (description && size > 0) {
    description[0] = 0;
    if (known) win::LoadStringA(self, static_cast<win::UINT>(type + types), description, size);
  }
}

// A library's reader: its file types and entries; `attach` hears of the
// module handle on load (null on unload).
struct ImmReader {
  int types;
  int (*open)(MovieImportRecord* record);
  int (*next)(MovieImportRecord* record);
  int (*close)(MovieImportRecord* record);
  int32_t (*last_error)();
  void (*attach)(win::HINSTANCE self);
};

// Defines the importer exports of the library over `reader` (a constant
// ImmReader); used once, in the library's own source.
#define IMM_LIBRARY_EXPORTS(reader)                                                                        \
  namespace {                                                                                              \
  win::HINSTANCE imm_self;                                                                                 \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) win::BOOL DllMain(win::HINSTANCE self, win::DWORD why, \
                                                                      void*) {                             \
    if (why == win::DLL_PROCESS_ATTACH) imm_self = self;                                                   \
    if (why == win::DLL_PROCESS_DETACH) imm_self = win::HINSTANCE{};                                       \
    if (reader.attach) reader.attach(imm_self);                                                            \
    return win::TRUE;                                                                                      \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) uint32_t GetInfo() {                                   \
    return (MIR_INTERFACE_VERSION << 24) | (4u << 16) | static_cast<uint32_t>(reader.types);               \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) void GetType(int type, char* extension,                \
                                                                 char* description, int size) {            \
    imm_get_type(imm_self, type, reader.types, extension, description, size);                              \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) int32_t GetError() {                                   \
    return reader.last_error();                                                                            \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) int OpenMovie(MovieImportRecord* record) {             \
    return reader.open(record);                                                                            \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) int NextMovieFrame(MovieImportRecord* record) {        \
    return reader.next(record);                                                                            \
  }                                                                                                        \
  extern "C" __attribute__((visibility("default"))) int CloseMovie(MovieImportRecord* record) {            \
    return reader.close(record);                                                                           \
  }                                                                                                        \
  /* The exit procedure of the older library convention. */                                                \
  extern "C" __attribute__((visibility("default"))) int WEP() {                                            \
    return 1;                                                                                              \
  }
