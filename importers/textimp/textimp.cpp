// Q5TEXT32.imp: the picture importer for text and rich text files (types
// "TXT" and "RTF"). The host's text service does the reading: the library
// asks it for a text object, has it import the file into that object,
// gives the text its rectangle, packs it, and has the host record the
// packed text as a picture of one text item, which it hands back.
#include <cstdint>

#include "media/imprec.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

constexpr int kTypes = 2;
// Where the text sits in the display, and how wide it is laid out.
constexpr win::RECT kPlace{20, 20, 500, 380};

win::HINSTANCE g_self{};
int32_t g_error = IMP_OK;

// Request 21's data, as the text service reads it.
struct Pack {
  int16_t start;
  int16_t end;
  win::HGLOBAL record;
  uint32_t size;
};

int32_t import_text(const char* path, ImportPicture* picture, ImportRecord* record) {
  ImportTextCallback call = record->callback;
  if (!call(record, 1, 0, nullptr)) return IMP_ERR_MEMORY;
  // The text object's rectangle first: the import lays the text out in it.
  win::RECT place = kPlace;
  int32_t result = call(record, 20, 0, &place) ? IMP_OK : IMP_ERR_MEMORY;
  if (result == IMP_OK) {
    // Request 24's answer is already in the importers' codes, but for an
    // empty file (2), which is no file of another type: nothing was read.
    const int read = call(record, 24, 0, const_cast<char*>(path));
    result = read == IMP_ERR_WRONG_TYPE ? IMP_ERR_READ : read;
  }
  Pack pack{0, INT16_MAX, win::HGLOBAL{}, 0};
  if (result == IMP_OK && (!call(record, 21, 0, &pack) || !pack.record)) result = IMP_ERR_MEMORY;
  if (result == IMP_OK) {
    ImportTextPicture made{pack.record, pack.size, kPlace, win::HGLOBAL{}};
    if (call(record, IMP_REQUEST_TEXT_PICTURE, 0, &made) && made.picture) {
      picture->picture = made.picture;
      picture->value = 0;
    } else {
      result = IMP_ERR_MEMORY;
    }
  }
  if (pack.record) win::GlobalFree(pack.record);
  call(record, 3, 0, nullptr);
  record->delivered_text = 0;
  return result;
}

}  // namespace

#define TEXTIMP_EXPORT extern "C" __attribute__((visibility("default")))

TEXTIMP_EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD why, void*) {
  if (why == win::DLL_PROCESS_ATTACH) g_self = self;
  if (why == win::DLL_PROCESS_DETACH) g_self = win::HINSTANCE{};
  return win::TRUE;
}

TEXTIMP_EXPORT uint32_t GetInfo() {
  return (IMP_INTERFACE_VERSION << 24) | (1u << 16) | static_cast<uint32_t>(kTypes);
}

// Type t: its code is string t, its description string t + 2.
TEXTIMP_EXPORT void GetType(int type, char* code, char* description, int size) {
  const bool known = type >= 1 && type <= kTypes;
  if (code) {
    code[0] = 0;
    if (known) win::LoadStringA(g_self, static_cast<win::UINT>(type), code, IMP_TYPE_CODE_SIZE);
  }
  if (description && size > 0) {
    description[0] = 0;
    if (known) win::LoadStringA(g_self, static_cast<win::UINT>(type + kTypes), description, size);
  }
}

TEXTIMP_EXPORT int32_t GetError() {
  return g_error;
}

TEXTIMP_EXPORT int32_t ImportFile(const char* path, ImportPicture* picture, ImportRecord* record) {
  if (!path || !picture || !record || !record->callback || record->version != IMP_RECORD_VERSION)
    return g_error = IMP_ERR_BAD_HANDLE;
  *picture = ImportPicture{};
  return g_error = import_text(path, picture, record);
}

// Bound by the host, never called.
TEXTIMP_EXPORT int32_t ImportHand() {
  return IMP_ERR_BAD_HANDLE;
}
