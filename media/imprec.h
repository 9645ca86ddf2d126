// The import record and the picture result that the host hands a picture
// or text importer library ("*.imp") with ImportFile, and the exports such a
// library offers. Shared by the host and every importer library, so the
// in-memory layout is fixed here; address fields are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

struct ImportRecord;

// The host's text service: (record, request 1 to 24, value, data) makes a
// text object, fills and styles it, measures and packs it; the answer is 1
// unless a request says otherwise, 0 when it fails.
using ImportTextCallback = int (*)(ImportRecord* record, int request, int32_t value, void* data);

constexpr uint16_t IMP_RECORD_VERSION = 2000;
// Flag bit: the library shows its own error boxes.
constexpr uint16_t IMP_FLAG_SHOW_ERRORS = 0x0004;

struct ImportRecord {
  ImportTextCallback callback;  // the host's text service
  uint32_t icon;                // IconId of the target icon
  uint32_t reserved_12;         // 0
  void* text;                   // the host's text state behind the callback
  uint32_t reserved_24;         // 0
  uint16_t version;             // IMP_RECORD_VERSION
  uint16_t reserved_30;         // 0
  uint32_t reserved_32;         // 0
  uint32_t reserved_36;         // 0
  intptr_t host_value;          // handed in by the caller (0 for a file import)
  int32_t delivered_text;       // set by the library: text went through the callback
  win::HPALETTE palette;        // the current file's palette or none; the host deletes it
  int32_t has_palette;          // 1 when the current file has a palette
  uint16_t flags;               // IMP_FLAG_SHOW_ERRORS
  uint16_t reserved_62;
};
static_assert(sizeof(win::HPALETTE) == 4, "palette handles are 32-bit");
static_assert(sizeof(void*) != 8 ||
                  (offsetof(ImportRecord, icon) == 8 && offsetof(ImportRecord, text) == 16 &&
                   offsetof(ImportRecord, version) == 28 && offsetof(ImportRecord, host_value) == 40 &&
                   offsetof(ImportRecord, delivered_text) == 48 && offsetof(ImportRecord, palette) == 52 &&
                   offsetof(ImportRecord, has_palette) == 56 && offsetof(ImportRecord, flags) == 60 &&
                   sizeof(ImportRecord) == 64),
              "the 64-bit layout of the import record");

// A request of the host's callback beyond the text service's: the text
// record that request 21 packed, recorded by the host as a picture of one
// text item at `place` (the importer cannot write the picture format
// itself). The importer hands the picture back from ImportFile; it still
// frees the text record. The answer is 1, or 0 with no picture.
constexpr int IMP_REQUEST_TEXT_PICTURE = 25;
struct ImportTextPicture {
  win::HGLOBAL text;  // request 21's record
  uint32_t size;      // and its size
  win::RECT place;
  win::HGLOBAL picture;  // out
};

// What ImportFile puts in its second argument: a movable block holding a
// display-list picture (the host frees it) and the value that goes with it.
struct ImportPicture {
  win::HGLOBAL picture;
  uint32_t value;
};
static_assert(sizeof(ImportPicture) == 8, "the picture result is 8 bytes");

// Importer result codes (ImportFile's answer, GetError's answer and the
// movie record's error field).
enum : int32_t {
  IMP_OK = 0,
  IMP_ERR_READ = 1,
  IMP_ERR_WRONG_TYPE = 2,
  IMP_ERR_MEMORY = 3,
  IMP_ERR_DIALOG = 4,
  IMP_ERR_NO_IMPORTER = 5,
  IMP_ERR_OPEN = 14,
  IMP_ERR_BAD_HANDLE = 15,
};

// GetInfo's answer: interface version in bits 24-31, the library's kind in
// bits 16-23, the number of file types in bits 0-7.
constexpr uint32_t IMP_INTERFACE_VERSION = 5;
constexpr int IMP_TYPE_CODE_SIZE = 4;     // three characters, NUL-padded
constexpr int IMP_DESCRIPTION_SIZE = 30;  // NUL-terminated
inline uint32_t imp_info_version(uint32_t info) {
  return info >> 24;
}
inline uint32_t imp_info_kind(uint32_t info) {
  return (info >> 16) & 0xFF;
}
inline int imp_info_types(uint32_t info) {
  return static_cast<int>(info & 0xFF);
}

// The twelve exports, bound by name in this order.
extern "C" {
using ImpGetInfo = uint32_t (*)();
// (type from 1, out type code of IMP_TYPE_CODE_SIZE bytes, out description,
// its size)
using ImpGetType = void (*)(int type, char* code, char* description, int size);
using ImpGetError = int32_t (*)();
using ImpImportFile = int32_t (*)(const char* path, ImportPicture* picture, ImportRecord* record);
}
