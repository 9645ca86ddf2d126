// Profiling of file reads and URL transfers: bytes and time counted by
// kind, always on; a log block appended to "NETPROF.txt" at the end of each
// run when a switch file "NETPROF.on" lies in the program's folder.
#pragma once

#include <cstdint>

enum : int32_t {
  NETPROF_FILE_READ = 0,      // reads of disk files through the file layer
  NETPROF_URL_TRANSFER = 1,   // bytes of URL streams
  NETPROF_INET_TRANSFER = 2,  // no counter uses it
  NETPROF_URL_CONNECT = 4,    // from a stream's start until its first data; each closes with 1
};

// Sets the log path: with a folder, its "NETPROF.txt" when its "NETPROF.on"
// can be read; without one, the same for the program's folder. Installs the
// file layer's read hook.
void netprof_start(const char* folder);
// At start-up: netprof_start of the given folder (null: the program's).
void netprof_init(const char* folder);
// A transfer record opened for what is transferred (the start time is now),
// added to, and closed.
void netprof_begin(int32_t kind, const void* identity);
void netprof_progress(int32_t kind, const void* identity, uint32_t amount);
void netprof_end(int32_t kind, const void* identity, uint32_t amount);
// what: 0 the rate (amount per second, cut to an integer; 0 when no time
// was counted), 1 the total amount, 2 the total milliseconds; 0 for a kind
// never used.
int32_t netprof_query(int32_t kind, int32_t what);
void netprof_reset_kind(int32_t kind);
// Appends the log block (one line per counter with a line format, newest
// counter first) when there is a log path; the totals stay.
void netprof_report();
// Drops every counter (a run restarts).
void netprof_clear();
// The log path ("" when there is none).
const char* netprof_log_path();
