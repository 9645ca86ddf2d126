// Fatal internal errors and the trace log.
#pragma once

#include <exception>

// Thrown by internal_error to unwind to the program entry, which then runs the
// shut-down sequence and ends the program with exit code 0.
class FatalError : public std::exception {
 public:
  const char* what() const noexcept override { return "fatal internal error"; }
};

// Formats the text (at most 255 characters), writes it to the trace log,
// shows it in a task-modal "Internal Error" box and unwinds.
[[noreturn]] void internal_error(const char* format, ...);

// Appends a record to the trace log "Q5W.LOG" in the Windows folder when the
// setting ShowErrors of section Debug begins with Y, T or 1. 1 when written
// (or a write was already under way), 0 when the switch is off.
int trace_write(const char* title, const char* text);

// Whether the trace switch is on now (read anew each time).
int trace_enabled();

// Routes the platform layer's notes (OutputDebugStringA) to the trace log;
// called once at program entry.
void trace_take_platform_notes();

// The presentation engine's answer for the log's "Records:" line, installed
// in its start-up routine; unset, no records file is open.
struct TraceHooks {
  int (*records_file_open)() = nullptr;
};
TraceHooks& trace_hooks();
