// Browser launching: the program registered for ".htm", started with the
// URL as its one argument.
#include "host/browser.h"

#include <cstring>
#include <string>

#include "frame/inet_w.h"
#include "host/inetfile.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/user.h"

namespace {

// Windows' own splitting rules taken backwards: the word the program's
// command line gives back exactly.
std::string quoted(const std::string& word) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, '\\');
  out.push_back('"');
  return out;
}

bool read_default(const char* key, char* buffer, win::LONG size) {
  win::LONG n = size;
  return win::RegQueryValueA(win::HKEY_CLASSES_ROOT, key, buffer, &n) == 0 && n > 0;
}

bool may_open(const char* url) {
  if (!url || !*url) return false;
  for (const char* p = url; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  if (inet_is_url_kind(url, INET_HTTP | INET_HTTPS)) return true;
  return inet_is_url_kind(url, INET_FILE) && inet_file_url_allowed(url);
}

VokResult op_open_url(VokInterface*, const char* url) {
  BrowserChoice choice;
  if (!browser_find(&choice)) return VOK_E_NOTAVAILABLE;
  // A browser that did not start opened nothing: the caller is told.
  return browser_open(&choice, url) == 0 ? VOK_OK : VOK_E_NOTAVAILABLE;
}

}  // namespace

void browser_program_of(const char* command, char* program, int program_size, char* service,
                        int service_size) {
  if (program && program_size > 0) program[0] = '\0';
  if (service && service_size > 0) service[0] = '\0';
  if (!command) return;
  const char* p = command;
  while (*p == ' ' || *p == '\t') ++p;
  std::string path;
  if (*p == '"') {
    const char* end = std::strchr(p + 1, '"');
    path.assign(p + 1, end ? size_t(end - p - 1) : std::strlen(p + 1));
  } else {
    path.assign(p, std::strcspn(p, " \t"));
  }
  if (path.size() > 259) path.resize(259);
  if (program && program_size > 0) {
    std::strncpy(program, path.c_str(), size_t(program_size - 1));
    program[program_size - 1] = '\0';
  }
  const size_t slash = path.find_last_of("\\/:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (service && service_size > 0) {
    std::strncpy(service, name.c_str(), size_t(service_size - 1));
    service[service_size - 1] = '\0';
  }
}

bool browser_find(BrowserChoice* choice) {
  if (!choice) return false;
  std::memset(choice, 0, sizeof *choice);
  char key[1024 + 32];
  if (!read_default(".htm", key, 1024)) return false;
  std::strcat(key, "\\shell\\open\\command");
  char command[1024];
  if (!read_default(key, command, sizeof command)) return false;
  browser_program_of(command, choice->program, sizeof choice->program, choice->service,
                     sizeof choice->service);
  return choice->program[0] != '\0';
}

int browser_open(const BrowserChoice* choice, const char* url) {
  constexpr int kFailed = -888;
  if (!choice || !choice->program[0] || !may_open(url)) return kFailed;
  // The program gets the URL as its single argument: nothing in the URL is
  // split into words or read by a shell.
  const win::HINSTANCE r = win::ShellExecuteA(win::HWND(), "open", choice->program, quoted(url).c_str(),
                                              nullptr, win::SW_SHOWNORMAL);
  return r.v > 32 ? 0 : kFailed;
}

int browser_open_own_page(const char* url) {
  if (!url || !*url) return -888;
  for (const char* p = url; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return -888;
  // The URL is the thing opened, so the platform turns a file URL of ours
  // into the host's form for the opener.
  const win::HINSTANCE r = win::ShellExecuteA(win::HWND(), "open", url, nullptr, nullptr, win::SW_SHOWNORMAL);
  return r.v > 32 ? 0 : -888;
}

const VokBrowserOps& vok_browser_ops() {
  static const VokBrowserOps ops{{nullptr, nullptr, nullptr}, op_open_url};
  return ops;
}
