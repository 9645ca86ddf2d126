// A test importer library ("*.imp") made in several forms by its build
// definitions: the interface version it answers, the file types it
// declares, and whether it exports GetInfo at all. Its ImportFile reads a
// file whose first three bytes say what to do: "PIC" hands back the rest
// as the picture, "TXT" makes a text object of the rest through the host's
// callback and hands back its packed record, "BAD" answers that the
// contents do not match; a file that cannot be read answers 14.
#include <cstring>
#include <string>
#include <vector>

#include "media/imprec.h"
#include "win/kernel.h"

#ifndef FIX_VERSION
#define FIX_VERSION 5
#endif
#ifndef FIX_RESULT
#define FIX_RESULT 0  // the answer of every import when not 0
#endif

namespace {

// The declared types: FIX_TYPES picks a table.
struct Type {
  const char* code;
  const char* description;
};
#if FIX_TYPES == 1
const Type kTypes[] = {{"BMP", "Fixture bitmap"}, {"tpc", "Fixture picture"}, {"TXT", "Fixture text"}};
#elif FIX_TYPES == 2
const Type kTypes[] = {{"bmp", "Second bitmap"}};
#elif FIX_TYPES == 3
// Thirty codes under one description, then a type whose code and
// description fill their fields to the last byte.
const Type kTypes[] = {{"M00", "Many"},
                       {"M01", "Many"},
                       {"M02", "Many"},
                       {"M03", "Many"},
                       {"M04", "Many"},
                       {"M05", "Many"},
                       {"M06", "Many"},
                       {"M07", "Many"},
                       {"M08", "Many"},
                       {"M09", "Many"},
                       {"M10", "Many"},
                       {"M11", "Many"},
                       {"M12", "Many"},
                       {"M13", "Many"},
                       {"M14", "Many"},
                       {"M15", "Many"},
                       {"M16", "Many"},
                       {"M17", "Many"},
                       {"M18", "Many"},
                       {"M19", "Many"},
                       {"M20", "Many"},
                       {"M21", "Many"},
                       {"M22", "Many"},
                       {"M23", "Many"},
                       {"M24", "Many"},
                       {"M25", "Many"},
                       {"M26", "Many"},
                       {"M27", "Many"},
                       {"M28", "Many"},
                       {"M29", "Many"},
                       {"WIDE", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}};
#elif FIX_TYPES == 4
const Type kTypes[] = {{"OLD", "Old format"}};
#else
const Type* const kTypes = nullptr;
#endif
#if FIX_TYPES >= 1 && FIX_TYPES <= 4
constexpr int kCount = sizeof kTypes / sizeof kTypes[0];
#else
constexpr int kCount = 0;
#endif

int32_t g_error = 0;

bool read_file(const char* path, std::string* out) {
  win::HANDLE h = win::CreateFileA(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING,
                                   0, win::HANDLE{});
  if (h == win::INVALID_HANDLE_VALUE) return false;
  const win::DWORD size = win::GetFileSize(h, nullptr);
  out->resize(size);
  win::DWORD got = 0;
  const bool ok = size == 0 || (win::ReadFile(h, out->data(), size, &got, nullptr) && got == size);
  win::CloseHandle(h);
  return ok;
}

win::HGLOBAL block_of(const void* data, size_t size) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, static_cast<win::DWORD>(size ? size : 1));
  if (h && size) {
    std::memcpy(win::GlobalLock(h), data, size);
    win::GlobalUnlock(h);
  }
  return h;
}

// The text through the host's service: create, insert, place, pack.
int32_t import_text(const std::string& text, ImportPicture* picture, ImportRecord* record) {
  if (!record->callback || record->version != IMP_RECORD_VERSION) return IMP_ERR_BAD_HANDLE;
  if (!record->callback(record, 1, 0, nullptr)) return IMP_ERR_MEMORY;
  record->callback(record, 2, static_cast<int32_t>(text.size()), const_cast<char*>(text.data()));
  win::RECT box{10, 10, 210, 60};
  record->callback(record, 20, 0, &box);
  struct Pack {
    int16_t start, end;
    win::HGLOBAL record;
    uint32_t size;
  } pack{0, static_cast<int16_t>(text.size()), win::HGLOBAL{}, 0};
  if (!record->callback(record, 21, 0, &pack)) return IMP_ERR_MEMORY;
  record->delivered_text = 1;
  picture->picture = pack.record;
  picture->value = pack.size;
  return IMP_OK;
}

}  // namespace

#define FIX_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FIX_NO_GETINFO
FIX_EXPORT uint32_t GetInfo() {
  return (static_cast<uint32_t>(FIX_VERSION) << 24) | (1u << 16) | static_cast<uint32_t>(kCount);
}
#endif

FIX_EXPORT void GetType(int type, char* code, char* description, int size) {
  if (type < 1 || type > kCount) {
    code[0] = 0;
    if (size > 0) description[0] = 0;
    return;
  }
  const Type& t = kTypes[type - 1];
  // Fills the code's four bytes and the description's whole field, ending
  // each only when the text is shorter.
  std::strncpy(code, t.code, IMP_TYPE_CODE_SIZE);
  std::strncpy(description, t.description, static_cast<size_t>(size));
}

FIX_EXPORT int32_t GetError() {
  return g_error;
}

FIX_EXPORT int32_t ImportFile(const char* path, ImportPicture* picture, ImportRecord* record) {
  if (FIX_RESULT != 0) return g_error = FIX_RESULT;
  std::string bytes;
  if (!path || !picture || !record) return g_error = IMP_ERR_BAD_HANDLE;
  if (!read_file(path, &bytes) || bytes.size() < 3) return g_error = IMP_ERR_OPEN;
  const std::string kind = bytes.substr(0, 3), rest = bytes.substr(3);
  if (kind == "PIC") {
    picture->picture = block_of(rest.data(), rest.size());
    // The value tells the test what the record held.
    picture->value = static_cast<uint32_t>(record->icon + record->host_value + (record->flags << 16));
    return g_error = picture->picture ? IMP_OK : IMP_ERR_MEMORY;
  }
  if (kind == "TXT") return g_error = import_text(rest, picture, record);
  return g_error = IMP_ERR_WRONG_TYPE;
}

FIX_EXPORT int32_t ImportHand() {
  return 0;
}
