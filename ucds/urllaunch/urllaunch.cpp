// The open-URL library: OpenURL shows a web address or a local page in the
// desktop's web browser, found through the handler registered for ".htm"
// files and started with the address as its one argument.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "win/kernel.h"
#include "win/registry.h"
#include "win/shell.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

win::HMODULE g_self;  // recorded at load, else found by name on first use
bool g_busy = false;

constexpr size_t kAddressMax = 1023;

std::string own_folder() {
  if (!g_self) g_self = win::GetModuleHandleA("urllaunch.u32");
  char path[win::MAX_PATH] = "";
  win::DWORD n = g_self ? win::GetModuleFileNameA(g_self, path, sizeof path) : 0;
  std::string s(path, n < sizeof path ? n : 0);
  size_t cut = s.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

bool starts_nocase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The scheme of an address ("http" of "http://..."), or "" when the text
// has none: a letter, then letters, digits, "+", "-" or ".", then ":". A
// single letter before the colon is a drive.
std::string scheme_of(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0])))
    return std::string();
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::string();
  }
  std::string out = s.substr(0, colon);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The address handed to the browser, or "" when the text names nothing it
// may open. Web addresses and file URLs pass; a path (a drive path, or a
// name taken in the library's folder) becomes the file URL of the page it
// names here. Other schemes (scripts, inline data, programs' own) are not
// handed on.
std::string address_of(const std::string& text) {
  if (text.empty()) return std::string();
  const std::string scheme = scheme_of(text);
  if (!scheme.empty()) {
    if (scheme == "http" || scheme == "https" || scheme == "file") return text;
    return std::string();
  }
  if (text.find(':') != std::string::npos && !(text.size() >= 2 && text[1] == ':')) return std::string();
  std::string path = text;
  const bool absolute = (text.size() >= 2 && text[1] == ':') || starts_nocase(text, "\\");
  if (!absolute) path = own_folder() + text;
  char url[4096];
  win::DWORD size = sizeof url;
  if (win::UrlCreateFromPathA(path.c_str(), url, &size, 0) != win::S_OK) return std::string();
  return url;
}

// Blanks, commas, double quotes and control characters percent-escaped, so
// that the address stays one word of the command line; cut whole escapes
// at the length a command line leaves it.
std::string escape(const std::string& address) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : address) {
    std::string piece;
    if (c == ' ' || c == ',' || c == '"' || c < 0x20 || c == 0x7F) {
      piece = {'%', hex[c >> 4], hex[c & 15]};
    } else {
      piece = static_cast<char>(c);
    }
    if (out.size() + piece.size() > kAddressMax) break;
    out += piece;
  }
  return out;
}

// The registered browser command without its argument marker, or "".
std::string browser_command() {
  char cls[260] = "";
  win::LONG size = sizeof cls;
  if (win::RegQueryValueA(win::HKEY_CLASSES_ROOT, ".htm", cls, &size) != win::ERROR_SUCCESS || !cls[0])
    return std::string();
  const std::string key = std::string(cls) + "\\shell\\open\\command";
  char command[260] = "";
  size = sizeof command;
  if (win::RegQueryValueA(win::HKEY_CLASSES_ROOT, key.c_str(), command, &size) != win::ERROR_SUCCESS)
    return std::string();
  std::string s = command;
  size_t marker = s.find("\"%1\"");
  if (marker != std::string::npos) s.resize(marker);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) g_self = self;
  if (reason == win::DLL_PROCESS_DETACH) g_self = nullptr;
  return win::TRUE;
}

// 1 when the address was handed to a browser that started; 0 when a call
// is already running, the text names nothing a browser may open, no
// browser is registered, or it could not be started. No browser answers
// requests to open an address in a window it already has, so the browser
// is always started with the address.
EXPORT int32_t OpenURL(const char* text) {
  if (g_busy) return 0;
  g_busy = true;
  int32_t result = 0;
  const std::string address = text ? escape(address_of(text)) : std::string();
  const std::string command = address.empty() ? std::string() : browser_command();
  if (!command.empty()) {
    std::string line = command + " " + address;
    win::STARTUPINFOA startup;
    win::GetStartupInfoA(&startup);
    win::PROCESS_INFORMATION process{};
    if (win::CreateProcessA(nullptr, line.data(), nullptr, nullptr, win::FALSE, 0, nullptr, nullptr, &startup,
                            &process))
      result = 1;
  }
  g_busy = false;
  return result;
}
