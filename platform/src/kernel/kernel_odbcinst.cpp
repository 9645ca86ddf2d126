// The ODBC installer over the host's driver manager: SQLConfigDataSource
// forwarded to libodbcinst.so.2, and the data-source requests done with its
// profile calls when the driver's setup library has no ConfigDSN.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/odbcinst.h"

namespace win {

namespace {

// The host installer's calls, as its C interface has them.
using ConfigFn = int (*)(void*, unsigned short, const char*, const char*);
using ErrorFn = short (*)(unsigned short, unsigned int*, char*, unsigned short, unsigned short*);
using WriteDsnFn = int (*)(const char*, const char*);
using RemoveDsnFn = int (*)(const char*);
using WriteProfileFn = int (*)(const char*, const char*, const char*, const char*);
using GetProfileFn = int (*)(const char*, const char*, const char*, char*, int, const char*);
using ModeFn = int (*)(unsigned short);

// Adds, changes and removes ODBC data sources through the host's installer library, which is
// loaded once on first use. SQLConfigDataSource takes the lock, checks the attribute list and lets
// the host try first. If that leaves just the general error, config_here does the same work by
// writing odbc.ini through the profile calls. That path switches the installer's configuration
// mode and must set it back, which is why requests run one at a time.
constexpr unsigned short kBothDsn = 0, kUserDsn = 1, kSystemDsn = 2;
constexpr unsigned int kGeneralError = 1;

// Any pointer may be null, when the library or that symbol is missing, so it is checked before
// use.
struct Installer {
  void* dl = nullptr;
  ConfigFn config = nullptr;
  ErrorFn error = nullptr;
  WriteDsnFn write_dsn = nullptr;
  RemoveDsnFn remove_dsn = nullptr;
  WriteProfileFn write = nullptr;
  GetProfileFn get = nullptr;
  ModeFn mode = nullptr;
};

// The table is filled once and neither freed nor closed, so the function pointers stay valid until
// the process ends.
const Installer& installer() {
  static Installer* in = [] {
    auto* i = new Installer;
    i->dl = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
    if (i->dl) {
      i->config = reinterpret_cast<ConfigFn>(::dlsym(i->dl, "SQLConfigDataSource"));
      i->error = reinterpret_cast<ErrorFn>(::dlsym(i->dl, "SQLInstallerError"));
      i->write_dsn = reinterpret_cast<WriteDsnFn>(::dlsym(i->dl, "SQLWriteDSNToIni"));
      i->remove_dsn = reinterpret_cast<RemoveDsnFn>(::dlsym(i->dl, "SQLRemoveDSNFromIni"));
      i->write = reinterpret_cast<WriteProfileFn>(::dlsym(i->dl, "SQLWritePrivateProfileString"));
      i->get = reinterpret_cast<GetProfileFn>(::dlsym(i->dl, "SQLGetPrivateProfileString"));
      i->mode = reinterpret_cast<ModeFn>(::dlsym(i->dl, "SQLSetConfigMode"));
    }
    return i;
  }();
  return *in;
}

// config_here sets the mode in one call and depends on it in the next ones; two requests
// interleaved could write to the wrong odbc.ini.
std::mutex& installer_mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Names become section headings and keys of an ini file, so brackets, "=", ";" and control
// characters, which would change how the line is read, are refused, as are blanks at either end.
bool clean_name(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == '=' || c == ';') return false;
  return s.front() != ' ' && s.back() != ' ';
}

// Values may be empty and may hold "=" or ";", but a line break would start a new line in the
// file.
bool clean_value(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The attribute list's pairs; false when one is malformed.
bool parse_attributes(LPCSTR list, std::vector<std::pair<std::string, std::string>>* out) {
  out->clear();
  if (!list) return true;
  // Strings lie one after another, an empty one ending the list: "DSN=Sales\0Server=db1\0\0" gives
  // two pairs.
  for (const char* p = list; *p; p += std::strlen(p) + 1) {
    std::string pair(p);
    // The first "=" divides the pair, so "Options=a=b" has the value "a=b".
    size_t eq = pair.find('=');
    if (eq == std::string::npos) return false;
    std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    if (!clean_name(key) || !clean_value(value)) return false;
    out->push_back({key, value});
  }
  return true;
}

// Whether a data source of this name is in the odbc.ini files of the
// current configuration mode.
bool dsn_exists(const Installer& in, const std::string& dsn) {
  std::vector<char> buf(65536);
  // Without a section the call lists the section names, one after another, with a NUL after each.
  int n = in.get(nullptr, nullptr, "", buf.data(), static_cast<int>(buf.size()), "odbc.ini");
  if (n <= 0) return false;
  size_t end = std::min(buf.size(), static_cast<size_t>(n) + 1);
  for (size_t at = 0; at < end && buf[at];) {
    std::string name(buf.data() + at);
    if (equal_nocase(name, dsn)) return true;
    at += name.size() + 1;
  }
  return false;
}

// A driver counts as known when its section in odbcinst.ini has a Driver entry that is not empty.
bool driver_known(const Installer& in, const std::string& driver) {
  char buf[1024] = "";
  int n = in.get(driver.c_str(), "Driver", "", buf, sizeof buf, "odbcinst.ini");
  return n > 0 && buf[0];
}

// The caller must hold installer_mutex, as the mode is changed here.
bool config_here(const Installer& in, WORD request, LPCSTR driver, LPCSTR attributes) {
  if (!in.write_dsn || !in.remove_dsn || !in.write || !in.get || !in.mode) return false;
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!parse_attributes(attributes, &pairs)) return false;
  std::string dsn;
  // The loop runs to the end, so the last DSN wins when several are given; with none, dsn stays
  // empty and is refused below.
  for (const auto& [k, v] : pairs)
    if (equal_nocase(k, "DSN")) dsn = v;
  if (!clean_name(dsn) || dsn.size() > 32) return false;
  // Relies on the system requests being numbered after the user ones.
  const bool system = request >= ODBC_ADD_SYS_DSN;
  in.mode(system ? kSystemDsn : kUserDsn);
  bool ok = false;
  switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_ADD_SYS_DSN: {
      std::string d = driver ? driver : "";
      if (!clean_name(d) || !driver_known(in, d)) break;
      // This makes the section and records the driver, so the loop below leaves out DSN and
      // Driver.
      ok = in.write_dsn(dsn.c_str(), d.c_str()) != 0;
      for (const auto& [k, v] : pairs)
        if (ok && !equal_nocase(k, "DSN") && !equal_nocase(k, "Driver"))
          ok = in.write(dsn.c_str(), k.c_str(), v.c_str(), "odbc.ini") != 0;
      // An add that failed part way is taken out rather than left with some of its entries.
      if (!ok) in.remove_dsn(dsn.c_str());
      break;
    }
    case ODBC_CONFIG_DSN:
    case ODBC_CONFIG_SYS_DSN:
      if (!dsn_exists(in, dsn)) break;
      // A list with nothing but the DSN succeeds without writing anything.
      ok = true;
      for (const auto& [k, v] : pairs)
        if (ok && !equal_nocase(k, "DSN") && !equal_nocase(k, "Driver"))
          ok = in.write(dsn.c_str(), k.c_str(), v.c_str(), "odbc.ini") != 0;
      break;
    case ODBC_REMOVE_DSN:
    case ODBC_REMOVE_SYS_DSN:
      ok = dsn_exists(in, dsn) && in.remove_dsn(dsn.c_str()) != 0;
      break;
    default:
      break;
  }
  // The cases above leave by break, not return, so that this line is reached whatever the outcome.
  in.mode(kBothDsn);
  return ok;
}

}  // namespace

BOOL SQLConfigDataSource(HWND, WORD request, LPCSTR driver, LPCSTR attributes) {
  const Installer& in = installer();
  if (!in.config) return FALSE;
  std::lock_guard<std::mutex> lock(installer_mutex());
  // Checked before the host sees it too: the same lines must not reach a
  // driver's own setup either.
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!parse_attributes(attributes, &pairs)) return FALSE;
  // The driver's own setup comes first; the fallback must not run after it succeeds.
  if (in.config(nullptr, request, driver, attributes)) return TRUE;
  if (request < ODBC_ADD_DSN || request > ODBC_REMOVE_SYS_DSN || !in.error) return FALSE;
  // A driver without ConfigDSN leaves only the general error.
  unsigned int code = 0;
  char message[512] = "";
  unsigned short length = 0;
  // Any more specific error is the host's real answer and stands as a failure.
  if (in.error(1, &code, message, sizeof message, &length) != 0 || code != kGeneralError) return FALSE;
  return config_here(in, request, driver, attributes) ? TRUE : FALSE;
}

}  // namespace win
