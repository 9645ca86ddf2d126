// Movie drivers: outside libraries ("*.xmo") entered through their one
// export `xmo_entry`, found in the program's folder and its driver folder,
// the table of the movie kinds they declare, the lookups of a file's kind,
// and loading a driver while movies use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"

// entry(address of the movie's instance cell, or null for messages 1 to 3;
// message; parameter): 0 success, 1 no instance or not supported, 2 open
// or load failed, 3 wrong state. The cell is one pointer wide (the driver
// keeps its own record there) and the parameter carries either a pointer
// or an integer, so both are as wide as a pointer on every build.
using XmoEntryProc = int16_t (*)(void** instance, int16_t message, intptr_t parameter);
static_assert(sizeof(void*) == sizeof(intptr_t) && sizeof(intptr_t) >= sizeof(int32_t));

constexpr int XMO_NAME_SIZE = 22;
constexpr int XMO_FILTER_SIZE = 80;
constexpr int16_t XMO_INTERFACE_VERSION = 3;
// A driver that declares more kinds than this adds none.
constexpr int XMO_MAX_KINDS = 64;
// The table grows by this many entries at a time.
constexpr int XMO_TABLE_STEP = 5;

// The records of messages 1 to 3, as the driver fills them.
struct XmoDriverInfo {  // message 1
  int16_t version;
  int16_t reserved;
  int16_t kinds;
  char name[XMO_NAME_SIZE];
};
struct XmoKindInfo {  // message 2
  int16_t number;
  char name[XMO_NAME_SIZE];
  uint32_t flags;
};
struct XmoKindFilter {  // message 3
  uint8_t reserved[4];
  char filter[XMO_FILTER_SIZE];
};
static_assert(sizeof(XmoDriverInfo) == 28 && sizeof(XmoKindInfo) == 28 && sizeof(XmoKindFilter) == 84);

// The parameters of the messages that carry records. Message 4, open: the
// parent window, the icon and the host's callback.
struct XmoOpenRecord {
  int32_t reserved;
  uint32_t parent;
  uint32_t icon;
  uint32_t callback;
  int32_t words[2];
};
// Message 11, the driver's capabilities: two words, then ten switches.
struct XmoCapabilities {
  int16_t reserved[2];
  int16_t words[2];
  int32_t values[10];
};
// Message 22, the stage: the stage value follows four words.
struct XmoStageRecord {
  int32_t words[4];
  int32_t stage;
};
// Message 43, a window message passed on: message, wParam, lParam.
struct XmoPassedMessage {
  uint32_t message;
  uint32_t wparam;
  int32_t lparam;
};
static_assert(sizeof(XmoOpenRecord) == 24 && offsetof(XmoOpenRecord, icon) == 8 &&
              offsetof(XmoOpenRecord, callback) == 12 && sizeof(XmoCapabilities) == 48 &&
              offsetof(XmoCapabilities, values) == 8 && offsetof(XmoStageRecord, stage) == 16 &&
              sizeof(XmoPassedMessage) == 12);

// Message 7's record: the tempo follows the frame count at offset 20.
#pragma pack(push, 4)
struct XmoMovieInfo {
  int32_t left, top, right, bottom;
  int32_t frames;
  double tempo;
  int32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(XmoMovieInfo) == 32 && offsetof(XmoMovieInfo, flags) == 28);

// The driver movie record an icon keeps (16 bytes, little-endian): format
// word, frame count, whole frames a second, width, height, four zeros.
constexpr int XMO_RECORD_SIZE = 16;
constexpr uint16_t XMO_DRIVER_FORMAT = 0x2000;
// The largest side a driver may report.
constexpr int32_t XMO_MAX_SIDE = 32767;
constexpr double XMO_MAX_TEMPO = 65535.0;

struct XmoKind {
  std::string path;  // the driver file
  char library_kind[XMO_NAME_SIZE + 1] = {};
  char name[XMO_NAME_SIZE + 1] = {};  // empty: the end entry
  int16_t number = 0;
  uint32_t flags = 0;
  char filter[XMO_FILTER_SIZE + 1] = {};
  int32_t use_count = 0;
  XmoEntryProc entry = nullptr;
  win::HMODULE module;
};

// The host's record of one open driver movie.
struct XmoInstance {
  int kind = -1;  // index into the table
  XmoEntryProc entry = nullptr;
  void* cell = nullptr;  // the driver's data for this movie
  int palette = 0;
};

// Builds the table once from "*.xmo" in the program's folder, then the
// driver file of its driver folder; later calls answer whether it exists.
int xmo_find_drivers();
// Loads each file the pattern (a folder, a backslash and a file pattern)
// finds, binds its `xmo_entry`, hands it to the callback and unloads it;
// files that are not trusted libraries or lack the export are skipped. 0
// when the callback stopped the enumeration, else 1.
using XmoEnumCallback = int16_t (*)(const char* path, XmoEntryProc entry, const char* kind_text);
int xmo_enumerate(const char* pattern, XmoEnumCallback callback, const char* kind_text);
// The enumeration's callback: asks the driver for its kinds and appends
// them, highest number first; 0 to go on, -1 when the table cannot grow.
int16_t xmo_add_kinds(const char* path, XmoEntryProc entry, const char* kind_text);
// The entries (the end entry not included); null before the table exists.
const std::vector<XmoKind>* xmo_kind_table();
// The first entry whose filter holds "*.ext" (lower case) followed by "|"
// or ";"; -1 when none or the path has no extension.
int xmo_kind_index(const char* path);
// Records the kind that takes the file in the instance and loads its
// driver; 1 on success.
int xmo_kind_for_file(XmoInstance* instance, const char* path);
int xmo_is_driver_movie(const char* path);
uint32_t xmo_kind_flags(const char* path);
int xmo_flag_bit1(const char* path);
int xmo_flag_bit2(const char* path);
// Loads the entry's driver on its first use (after the library-file test)
// and counts the use; 1 on success.
int xmo_load(XmoInstance* instance, int entry);
void xmo_release(XmoInstance* instance);
// The filter texts of every kind that end in "|" and still fit, joined;
// the length of the text.
int xmo_filters(char* buffer, int size);
// Frees the table (the drivers still loaded are unloaded).
void xmo_free_table();
// At shut-down: closes the icon instances still open, then frees the table
// and unloads the drivers.
void xmo_shutdown();
// Builds the record from a driver's facts; 0 (and the record zeroed) when
// they are not a movie's: a rectangle wider or taller than the largest
// side or turned over, a negative frame count, a tempo that is not a
// finite number from 0 to 65535.
int xmo_record_from_info(const XmoMovieInfo& info, uint8_t record[XMO_RECORD_SIZE]);
// Opens the file with the driver that takes it, reads its facts and closes
// it again: 1 with the record built and the full tempo in *tempo (may be
// null); else 0 and message 102 names the file.
int xmo_create_movie_record(const char* path, double* tempo, uint8_t record[XMO_RECORD_SIZE]);
// The same from an instance already open; no message.
int xmo_read_movie_record(XmoInstance* instance, uint8_t record[XMO_RECORD_SIZE]);
// Message 4 with {0, window, icon, callback, for_icon, 0}, then message
// 10 with the path twice; 1 when both succeed (the caller closes and
// releases either way).
int xmo_open_file(XmoInstance* instance, uint32_t window, uint32_t icon, uint32_t callback, int for_icon,
                  const char* path);
// Messages 5 and 6; 1 only when both succeeded.
int xmo_stop(XmoInstance* movie);
// A message to the instance's driver; 1 when it has none.
int16_t xmo_send(XmoInstance* instance, int16_t message, intptr_t parameter);
