// Fatal internal errors and the trace log.
#include "frame/syserror.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "frame/aprintf.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "frame/version.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

constexpr int kStrLogName = 49;
constexpr int kStrDebugSection = 6898;
constexpr int kStrShowErrors = 6899;

// Set while a record is being written. A platform note raised during the write comes back into
// trace_write through the hook and is dropped there instead of recursing.
bool g_writing = false;
TraceHooks g_hooks;

// The folder text ends with a backslash unless its last character (a whole
// double-byte character in double-byte mode) is one already.
bool ends_with_backslash(const char* text) {
  // Stepping by whole characters matters because the second byte of a double-byte character can
  // have the same value as a backslash. Empty text leaves last null and gives false.
  const char* last = nullptr;
  for (const char* p = text; p && *p; p = str_next_char(p)) last = p;
  return last && *last == '\\';
}

std::string log_path() {
  char folder[262];
  win::DWORD n = win::GetWindowsDirectoryA(folder, sizeof folder);
  // A result of 0 is failure, and one of at least the buffer size means the path did not fit.
  // Either way the folder becomes empty and the path starts with a bare backslash.
  if (n == 0 || n >= sizeof folder) folder[0] = '\0';
  std::string path(folder);
  if (!ends_with_backslash(folder)) path += '\\';
  char name[32];
  str_load_resource(name, sizeof name, kStrLogName, 0);
  path += name;
  return path;
}

std::string record_text(const char* title, const char* text) {
  std::string out;
  char line[600];
  // The title "trace", in either case, gives just the text and a line end; other titles get the
  // header and the block of time, program, system and open piece.
  bool plain = str_compare_nocase(title, "trace") == 0;
  if (!plain) {
    out += "+++ ";
    out.append(title, std::min<size_t>(std::strlen(title), 20));
    out += ": ";
  }
  out += text ? text : "";
  out += "\r\n";
  if (plain) return out;

  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  char date[16];
  char time[16];
  pf_format(date, sizeof date, "%02d/%02d/%02d", t.wMonth, t.wDay, t.wYear % 100);
  pf_format(time, sizeof time, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
  pf_format(line, sizeof line, "%s %s\r\n", date, time);
  out += line;

  char program[262];
  win::DWORD n = win::GetModuleFileNameA(nullptr, program, sizeof program);
  if (n == 0 || n >= sizeof program) program[0] = '\0';
  char version[128];
  ut_version_text(version, sizeof version, 1);
  out += program;
  pf_format(line, sizeof line, " %s\r\n", version);
  out += line;

  win::DWORD v = win::GetVersion();
  // The low byte is the major version and the next one the minor: 0x0A04 prints as 4.10.
  pf_format(line, sizeof line, "%sWindows %d.%d\r\n", win::GetSystemMetrics(win::SM_DEBUG) ? "Debug " : "",
            static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF));
  out += line;

  char piece[262];
  bool have_piece = fsp_open_piece_text(piece, sizeof piece) != 0;
  if (have_piece) {
    out += "Course: ";
    out += piece;
    out += "\r\n";
  }
  // The records line shows the open piece's path, as the records file has no
  // display path of its own.
  if (g_hooks.records_file_open && g_hooks.records_file_open()) {
    out += "Records: ";
    if (have_piece) out += piece;
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace

TraceHooks& trace_hooks() {
  return g_hooks;
}

int trace_enabled() {
  char value[16];
  ini_read_string_res(value, sizeof value, 0, kStrDebugSection, kStrShowErrors, "");
  // Only the first character decides, with its case folded: "yes" and "True" turn the log on, "on"
  // does not.
  char c = value[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c == 'Y' || c == 'T' || c == '1';
}

int trace_write(const char* title, const char* text) {
  if (g_writing) return 1;
  if (!trace_enabled()) return 0;
  g_writing = true;
  // The destructor clears the flag even when building the strings throws; a flag left set would
  // make later calls return 1 without writing.
  struct Clear {
    ~Clear() { g_writing = false; }
  } clear_on_exit;
  std::string path = log_path();
  std::string record = record_text(title ? title : "", text);
  win::UINT old_mode = win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
  win::HANDLE f = win::CreateFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                   nullptr, win::OPEN_EXISTING, 0, nullptr);
  if (f == win::INVALID_HANDLE_VALUE)
    f = win::CreateFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                         win::CREATE_NEW, 0, nullptr);
  // When neither open succeeds the record is dropped, and the result is still 1.
  if (f != win::INVALID_HANDLE_VALUE) {
    win::SetFilePointer(f, 0, nullptr, win::FILE_END);
    win::DWORD written = 0;
    win::WriteFile(f, record.data(), static_cast<win::DWORD>(record.size()), &written, nullptr);
    win::CloseHandle(f);
  }
  win::SetErrorMode(old_mode);
  return 1;
}

void trace_take_platform_notes() {
  win::set_debug_output_hook([](const char* text) { trace_write("Trace", text); });
}

void internal_error(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  pf_vformat(text, sizeof text, format, args);
  va_end(args);
  // Logging comes before the box, so the log step is over while the box waits for the user.
  trace_write("Internal Error", text);
  win::MessageBoxA(nullptr, text, "Internal Error", win::MB_OK | win::MB_ICONHAND | win::MB_TASKMODAL);
  // A negative key state means the key is down: holding Ctrl and Alt as the box closes breaks into
  // a debugger before the unwind.
  if (win::GetKeyState(win::VK_CONTROL) < 0 && win::GetKeyState(win::VK_MENU) < 0) win::DebugBreak();
  throw FatalError();
}
