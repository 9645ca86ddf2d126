// Browser launching: the desktop's opener found on the program search path
// and started with the URL as its one argument.
#include "host/browser.h"

#include <cstring>
#include <string>

#include "frame/inet_w.h"
#include "host/inetfile.h"
#include "win/shell.h"
#include "win/user.h"

namespace {

constexpr char kOpener[] = "xdg-open";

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

bool browser_find(BrowserChoice* choice) {
  if (!choice) return false;
  std::memset(choice, 0, sizeof *choice);
  char path[sizeof choice->program];
  const win::DWORD n = win::SearchPathA(nullptr, kOpener, nullptr, sizeof path, path, nullptr);
  if (n == 0 || n >= sizeof path) return false;
  std::memcpy(choice->program, path, n + 1);
  std::memcpy(choice->service, kOpener, sizeof kOpener);
  return true;
}

int browser_open(const BrowserChoice* choice, const char* url) {
  constexpr int kFailed = -888;
  if (!choice || !choice->program[0] || !may_open(url)) return kFailed;
  // The program gets the URL as its single argument: nothing in the URL is
  // split into words or read by a shell.
  const win::HINSTANCE r = win::ShellExecuteA(win::HWND(), "open", url, nullptr, nullptr, win::SW_SHOWNORMAL);
  return r.v > 32 ? 0 : kFailed;
}

const VokBrowserOps& vok_browser_ops() {
  static const VokBrowserOps ops{{nullptr, nullptr, nullptr}, op_open_url};
  return ops;
}
