// The base both streaming servers share: their folders, exclusive lock
// files, the request text and its key/value items, piece names, the trace
// log and the error log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win/kernel.h"

namespace strm {

// Error codes sent to players and written to the error log.
enum StrmError : int {
  STRM_OK = 0,
  STRM_ERR_LIST_OPEN = 1003,
  STRM_ERR_LIST_WRITE = 1004,
  STRM_ERR_MEMORY = 1009,
  STRM_ERR_INI_SYNTAX = 1010,
  STRM_ERR_INI_OPEN = 1011,
  STRM_ERR_INI_READ = 1012,
  STRM_ERR_INI_CLOSE = 1013,
  STRM_ERR_INI_QUOTE = 1014,
  STRM_ERR_INTERNAL = 1015,
  STRM_ERR_NO_SESSION = 1017,
  STRM_ERR_LOCK = 1018,
  STRM_ERR_LIST_SANITY = 1019,
  STRM_ERR_LIST_SHORT = 1020,
  STRM_ERR_BAD_REQUEST = 1021,  // refused name, number or size, or an over-long request
  STRM_ERR_GRAPH_WRITE = 1022,  // the new probability file could not be written
  STRM_ERR_GRAPH_FULL = 1023,   // states beyond the 16-bit count were dropped
  STRM_ERR_UPLOAD_LOCK = 1024,  // an upload's temporary or its piece could not be locked
};

constexpr uint32_t kSessionSanity = 0xEDDEC172u;
constexpr size_t kMaxFolder = 260;

struct StrmFolders {
  bool ok = false;   // false when a folder would pass kMaxFolder characters
  std::string prog;  // "<program folder>strm\prog\"
  std::string data;  // "<program folder>strm\data\"
};

// The folders beside a program path (the text up to its last "\" or "/").
StrmFolders strm_folders(const std::string& program_path);

// The program's own path as the system reports it.
std::string strm_program_path();

// Seconds since 1970 (UTC).
uint32_t strm_now();

// The request text: QUERY_STRING when it is set (percent-decoded, "+" kept
// as it is), else the argument. False when the text is refused: longer than
// max_length, or holding a NUL once decoded.
bool strm_request_text(const char* argument, size_t max_length, std::string* out);
std::string strm_percent_decode(const std::string& text);

// One "key^value" item up to the next "&" (or the end); the cursor moves past
// the "&". An item without "^" gives empty texts. False when the key is
// longer than key_max or the value longer than value_max characters (the
// texts are then cut to those lengths).
bool strm_parse_key_value(const char** cursor, std::string* key, std::string* value, size_t key_max,
                          size_t value_max);

// A signed 32-bit decimal number and nothing else.
bool strm_parse_long(const std::string& text, int32_t* out);

bool strm_equal_nocase(const std::string& a, const char* b);

// Whether a requested piece name may be used: a relative path of letters,
// digits, "_", "-", "." and "/" with no empty, "." or ".." part, ending in
// ".qgb", and not the name of a temporary the write server makes.
bool strm_piece_name_ok(const std::string& name, size_t max_length);

// The resolved path of a folder ("" when it cannot be opened).
std::string strm_resolved_folder(const std::string& folder);
// Whether an open file (or folder) lies inside a resolved folder.
bool strm_handle_inside(win::HANDLE h, const std::string& resolved_folder);
// Whether the folder holding folder + name lies inside folder, links resolved.
bool strm_parent_inside(const std::string& folder, const std::string& name);

// Lock files: the path with its last four characters replaced by ".lok",
// opened for this process alone. A lock whose holder ends goes with it.
std::string strm_lock_name(const std::string& path);
win::HANDLE strm_acquire_lock(const std::string& path);
void strm_release_lock(const std::string& path, win::HANDLE h);

// Whole-file helpers. read_file fails past max_bytes.
bool strm_read_file(const std::string& path, size_t max_bytes, std::string* out);
bool strm_write_all(win::HANDLE h, const void* data, size_t size);

// Appends "<date> <time> Internal Error <code>" to errorlog.txt in the prog
// folder under its lock.
void strm_log_error(int code, const std::string& prog_folder);

// The trace log, on while "cgitrace.on" exists in the prog folder.
void strm_trace_begin(const std::string& prog_folder, const char* tag);
void strm_trace(const char* message);
void strm_trace_text(const char* name, const std::string& value);
void strm_trace_num(const char* name, long value);
void strm_trace_end();

// Little-endian helpers.
inline void strm_put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8));
}
inline void strm_put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline uint32_t strm_get32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace strm
