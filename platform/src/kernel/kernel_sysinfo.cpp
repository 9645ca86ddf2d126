// System information: the version the system reports, the processor, the
// debugger break, the command line, the environment and the machine's and
// user's names.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kernel/kernel_internal.h"

namespace win {

namespace {

// Windows NT 5.0, build 2195: the NT line with the version-4 shell.
constexpr DWORD kMajor = 5;
// With kMajor and kBuild, the one source for both GetVersion and GetVersionExA, so the two can't
// disagree.
constexpr DWORD kMinor = 0;
constexpr DWORD kBuild = 2195;

// Looks for the TracerPid line of the process status, which holds 0 unless another process is
// tracing this one. A file that can't be opened counts as no debugger.
bool debugger_attached() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    long pid = 0;
    if (std::sscanf(line, "TracerPid: %ld", &pid) == 1) {
      attached = pid != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

// Quotes one argument so that the usual Windows splitting rules give it back unchanged. Text
// without a space, tab or quote passes as it is; an empty argument becomes a pair of quotes, so
// the result is never empty.
std::string quote_arg(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string r = "\"";
  size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      // Backslashes are held back until the next character is known, because they are special only
      // in front of a quote.
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Each held backslash is doubled and one more escapes the quote: one backslash and a quote
      // become three backslashes and a quote.
      r.append(backslashes * 2 + 1, '\\');
    } else {
      r.append(backslashes, '\\');
    }
    backslashes = 0;
    r += c;
  }
  // A run at the end stands before the closing quote; undoubled, it would escape that quote.
  r.append(backslashes * 2, '\\');
  return r + "\"";
}

// Rebuilds a single Windows-style line from the kernel's NUL-separated arguments. The result is
// empty when the file can't be opened.
std::string build_command_line() {
  std::string raw;
  if (FILE* f = std::fopen("/proc/self/cmdline", "re")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) raw.append(buf, n);
    std::fclose(f);
  }
  std::string line;
  size_t i = 0;
  while (i < raw.size()) {
    // An empty argument gives end == i and still reaches quote_arg, so it keeps its place in the
    // line.
    size_t end = raw.find('\0', i);
    if (end == std::string::npos) end = raw.size();
    if (!line.empty()) line += ' ';
    line += quote_arg(utf8_to_cp1252(raw.substr(i, end - i)));
    i = end + 1;
  }
  return line;
}

}  // namespace

DWORD GetVersion() {
  // Major version in the low byte, minor in the next, build in the high word: 5, 0 and 2195 give
  // 0x08930005. The top bit stays clear, which Windows callers take as the NT line.
  return kMajor | (kMinor << 8) | (kBuild << 16);
}

// The caller must fill in dwOSVersionInfoSize first: it tells which of the two structures was
// passed, and any other size is refused.
BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  // Clears all but the size field, so members not set below read as zero or empty text.
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = kMajor;
  info->dwMinorVersion = kMinor;
  info->dwBuildNumber = kBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(OSVERSIONINFOEXA))
    reinterpret_cast<OSVERSIONINFOEXA*>(info)->wProductType = 1;  // workstation
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  long page = ::sysconf(_SC_PAGESIZE);
  long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure, hence the lower bound; the upper one matches the 32 bits of the
  // processor mask.
  if (cpus < 1) cpus = 1;
  if (cpus > 32) cpus = 32;
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<void*>(uintptr_t{0x10000});
  info->lpMaximumApplicationAddress = reinterpret_cast<void*>(uintptr_t{0x7FFEFFFF});
  // One bit for each processor: 4 give 0xF. 32 has its own branch because shifting a 32-bit
  // uintptr_t by its full width is undefined.
  info->dwActiveProcessorMask = cpus >= 32 ? 0xFFFFFFFFu : ((uintptr_t{1} << cpus) - 1);
  info->dwNumberOfProcessors = static_cast<DWORD>(cpus);
  info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
  info->wProcessorRevision = 0;
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
#if defined(__x86_64__)
  // These features belong to the x86-64 baseline, so the processor isn't queried.
  switch (feature) {
    case PF_COMPARE_EXCHANGE_DOUBLE:
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
    case PF_RDTSC_INSTRUCTION_AVAILABLE:
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
      return TRUE;
    default:
      return FALSE;
  }
#else
  (void)feature;
  return FALSE;
#endif
}

void DebugBreak() {
  // Without a tracer SIGTRAP would by default end the process, so the call then does nothing.
  if (debugger_attached()) ::raise(SIGTRAP);
}

namespace {
DebugOutputHook g_debug_output = nullptr;
}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // A hook replaces standard error altogether and gets the bare text, without the prefix and
  // newline added below.
  if (g_debug_output) {
    g_debug_output(text);
    return;
  }
  std::string line = std::string("q5w: ") + text + "\n";
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
}

// Null brings back the output to standard error.
void set_debug_output_hook(DebugOutputHook hook) {
  g_debug_output = hook;
}

LPSTR GetCommandLineA() {
  static std::once_flag once;
  static std::string* line = nullptr;
  // Built on the first call and never freed, so the pointer stays valid until the process ends.
  // Callers share this one buffer.
  std::call_once(once, [] { line = new std::string(build_command_line()); });
  return line->data();
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* v = std::getenv(cp1252_to_utf8(name).c_str());
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::string text = utf8_to_cp1252(v);
  // Too small a buffer returns the size needed with the terminator, success the length without it:
  // "abc" gives 4 for a size of 3, and 3 for a size of 4.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  // A name with '=' is turned away here because setenv would refuse it too, and that would be
  // reported as lack of memory.
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string key = cp1252_to_utf8(name);
  // A null value removes the variable, while an empty string sets it to empty text.
  const int r = value ? ::setenv(key.c_str(), cp1252_to_utf8(value).c_str(), 1) : ::unsetenv(key.c_str());
  if (r != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = {};
  // The zeroed array and the length short by one keep the name terminated even if the host name is
  // cut.
  if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
  std::string name = utf8_to_cp1252(host);
  // Only the part before the first dot is kept: "alpha.lan" becomes "ALPHA" and needs a buffer of
  // 6. Success then stores 5 in *size, without the terminator, unlike GetUserNameA.
  name = name.substr(0, name.find('.'));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (char& c : name) c = static_cast<char>(cp1252_upper(static_cast<unsigned char>(c)));
  if (!buffer || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetUserNameA(LPSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  passwd pw{};
  passwd* result = nullptr;
  char buf[4096];
  // getpwuid_r also returns 0 when the user has no entry, leaving result null, so both are
  // checked. pw_name points into buf and is copied out before buf goes away.
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name) {
    name = result->pw_name;
  } else if (const char* u = std::getenv("USER")) {
    name = u;
  } else {
    name = "user";
  }
  name = utf8_to_cp1252(name);
  if (!buffer || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

}  // namespace win
