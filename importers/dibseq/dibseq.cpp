// Q5DIBS32.imm: the bitmap-sequence movie importer library. Its by-name
// exports hand the host's movie import record to the reader.
#include "importers/dibseq/dibsdec.h"
#include "importers/immlib.h"
#include "win/kernel.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kTypes = 2;  // "bmp", "dib"
win::HINSTANCE g_self;

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) g_self = self;
  if (reason == win::DLL_PROCESS_DETACH) g_self = win::HINSTANCE{};
  dibs_set_module(g_self);
  return win::TRUE;
}

EXPORT uint32_t GetInfo() {
  return (MIR_INTERFACE_VERSION << 24) | (4u << 16) | kTypes;
}

EXPORT void GetType(int type, char* extension, char* description, int size) {
  imm_get_type(g_self, type, kTypes, extension, description, size);
}

EXPORT int32_t GetError() {
  return dibs_last_error();
}

EXPORT int OpenMovie(MovieImportRecord* record) {
  return dibs_open(record);
}

EXPORT int NextMovieFrame(MovieImportRecord* record) {
  return dibs_next(record);
}

EXPORT int CloseMovie(MovieImportRecord* record) {
  return dibs_close(record);
}

EXPORT int WEP() {
  return 1;
}
