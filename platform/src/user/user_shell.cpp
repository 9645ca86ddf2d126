// Shell calls: ShellExecuteA and WinExec over posix_spawn with argument
// vectors (xdg-open for documents, lp for printing), files dropped on
// windows, GetFileTitleA.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user_testing.h"

extern char** environ;

namespace win {
using namespace win::user;

namespace {

std::vector<pid_t>& children() {
  static std::vector<pid_t>* c = new std::vector<pid_t>;
  return *c;
}

// Programs started here are not waited for; their ends are collected so
// that none is left as a zombie.
void reap() {
  auto& c = children();
  for (auto it = c.begin(); it != c.end();) {
    int status = 0;
    pid_t r = ::waitpid(*it, &status, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD))
      it = c.erase(it);
    else
      ++it;
  }
}

std::vector<std::string> split(const char* line) {
  std::vector<std::string> out;
  if (!line) return out;
  const char* p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (p[n] == '\\') ++n;
        if (p[n] == '"') {
          word.append(n / 2, '\\');
          p += n;
          if (n % 2) {
            word += '"';
            ++p;
          }
        } else {
          word.append(n, '\\');
          p += n;
        }
        continue;
      }
      if (*p == '"') {
        if (quoted && p[1] == '"') {  // "" inside quotes is a quote
          word += '"';
          p += 2;
          continue;
        }
        quoted = !quoted;
        ++p;
        continue;
      }
      word += *p++;
    }
    out.push_back(word);
  }
  return out;
}

bool executable_file(const std::string& host) {
  return host_executable_file(host);
}

bool exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

// A URL: a scheme of two or more characters that starts with a letter
// ("C:" is a drive), then a colon; no control characters anywhere.
bool is_url(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.')
      return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A "file:" URL of a Windows path ("file:///C|/dir/page.htm", also with
// ':' for '|' and percent escapes) as the host's URL of the same file, for
// the desktop's opener; any other text is given back as it is.
std::string host_file_url(const std::string& url) {
  if (url.size() < 11 || !equal_nocase(url.substr(0, 8), "file:///")) return url;
  const char drive = url[8];
  if (!std::isalpha(static_cast<unsigned char>(drive)) || (url[9] != '|' && url[9] != ':')) return url;
  std::string path;
  path += drive;
  path += ':';
  for (size_t i = 10; i < url.size(); ++i) {
    char c = url[i];
    if (c == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      c = static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
    path += c == '/' ? '\\' : c;
  }
  const std::string host = host_path(path.c_str());
  if (host.empty()) return url;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : host) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A path whose names hold none of the characters that Windows forbids in
// file names: < > : " | ? * and control characters; a colon only after a
// drive letter.
bool valid_file_name(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || std::strchr("<>\"|?*", c)) return false;
    if (c == ':' && !(i == 1 && std::isalpha(static_cast<unsigned char>(s[0])))) return false;
  }
  return true;
}

std::string& opener_for_test() {
  static std::string* o = new std::string;
  return *o;
}

// Starts argv[0] (searched in PATH when it has no slash); 0 on success, else
// the errno value. The arguments reach the program as they are: no shell
// and no command line in between.
int spawn(const std::vector<std::string>& args, const std::string& folder) {
  reap();
  std::vector<std::string> utf8;
  for (const std::string& a : args) utf8.push_back(cp1252_to_utf8(a));
  std::vector<char*> argv;
  for (std::string& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  pid_t pid = 0;
  int r = utf8[0].find('/') == std::string::npos
              ? ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
              : ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (r == 0) children().push_back(pid);
  return r;
}

UINT error_of(int err) {
  switch (err) {
    case ENOENT:
      return SE_ERR_FNF;
    case ENOTDIR:
      return SE_ERR_PNF;
    case EACCES:
    case EPERM:
      return SE_ERR_ACCESSDENIED;
    case ENOEXEC:
      return SE_ERR_BAD_FORMAT;
    case ENOMEM:
      return 0;
    default:
      return SE_ERR_NOASSOC;
  }
}

// The host program a command word names; "" when none is found.
std::string find_program(const std::string& word) {
  std::vector<std::string> names{word};
  if (word.size() > 4 && equal_nocase(word.substr(word.size() - 4), ".exe"))
    names.push_back(word.substr(0, word.size() - 4));
  bool has_folder = word.find_first_of("\\/:") != std::string::npos;
  for (const std::string& n : names) {
    if (has_folder) {
      std::string host = host_path(n.c_str());
      if (!host.empty() && executable_file(host)) return host;
      continue;
    }
    char self[MAX_PATH];
    std::vector<std::string> folders;
    if (GetModuleFileNameA(HMODULE(), self, sizeof self)) {
      std::string s(self);
      folders.push_back(s.substr(0, s.find_last_of('\\') + 1));
    }
    folders.push_back(".\\");
    for (const std::string& f : folders) {
      std::string host = host_path((f + n).c_str());
      if (!host.empty() && executable_file(host)) return host;
    }
  }
  return std::string();
}

// The host path of a program given without a folder, found in the
// folders of PATH that are absolute; "" when none has it.
std::string find_in_path(const std::string& name) {
  const std::string host = host_find_in_path(cp1252_to_utf8(name));
  return host.empty() ? host : utf8_to_cp1252(host);
}

// The host path of the program a command word names: a path, a program
// beside this one or in the current folder, else one in PATH (with or
// without ".exe"); "" when there is none.
std::string resolve_program(const std::string& word) {
  std::string host = find_program(word);
  if (!host.empty()) return utf8_to_cp1252(host);
  if (word.find_first_of("\\/:") != std::string::npos) return std::string();
  std::string found = find_in_path(word);
  if (found.empty() && word.size() > 4 && equal_nocase(word.substr(word.size() - 4), ".exe"))
    found = find_in_path(word.substr(0, word.size() - 4));
  return found;
}

// Opens a document (an absolute host path) or a URL with the desktop's
// opener. What it is given never starts with '-', so it cannot be taken
// for one of the opener's options.
int open_with_desktop(const std::string& target, const std::string& dir) {
  if (target.empty() || target[0] == '-') return EINVAL;
  const std::string& opener = opener_for_test();
  return spawn({opener.empty() ? std::string("xdg-open") : opener, target}, dir);
}

}  // namespace

void user::reap_children() {
  if (!children().empty()) reap();
}

int split_command_line(LPCSTR line, char** out, int max, char* buffer, int size) {
  std::vector<std::string> words = split(line);
  int used = 0, count = 0;
  for (const std::string& w : words) {
    if (count >= max || used + static_cast<int>(w.size()) + 1 > size) break;
    std::memcpy(buffer + used, w.c_str(), w.size() + 1);
    out[count++] = buffer + used;
    used += static_cast<int>(w.size()) + 1;
  }
  return count;
}

UINT WinExec(LPCSTR line, UINT) {
  std::vector<std::string> words = split(line);
  if (words.empty()) return SE_ERR_FNF;
  std::string program = resolve_program(words[0]);
  if (program.empty()) return SE_ERR_FNF;
  words[0] = program;
  int err = spawn(words, std::string());
  return err ? error_of(err) : 33;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR folder, int) {
  if (!file || !*file) return HINSTANCE(SE_ERR_FNF);
  std::string op = operation ? operation : "open";
  std::string dir;
  if (folder && *folder) {
    dir = host_path(folder);
    struct stat st;
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return HINSTANCE(SE_ERR_PNF);
  }
  std::string target = file;
  if (is_url(target)) {
    if (!equal_nocase(op, "open")) return HINSTANCE(SE_ERR_NOASSOC);
    int err = open_with_desktop(host_file_url(target), dir);
    return HINSTANCE(err ? SE_ERR_NOASSOC : 33);
  }
  // A name no file can have names nothing: it is not split into words or
  // handed on.
  if (!valid_file_name(target)) return HINSTANCE(SE_ERR_FNF);
  std::string host = host_path(file);
  const bool found = !host.empty() && exists(host);
  // A program is started with its path as the first argument and the
  // parameters as the others: a bare name that is no file may still be one
  // found where WinExec looks.
  std::string program;
  if (!found) {
    if (!equal_nocase(op, "open") || target.find_first_of("\\/") != std::string::npos)
      return HINSTANCE(SE_ERR_FNF);
    program = resolve_program(target);
    if (program.empty()) return HINSTANCE(SE_ERR_FNF);
  } else if (equal_nocase(op, "open") && executable_file(host)) {
    program = utf8_to_cp1252(host);
  }
  if (!program.empty()) {
    std::vector<std::string> args{program};
    for (const std::string& a : split(parameters)) args.push_back(a);
    int err = spawn(args, dir);
    return HINSTANCE(err ? error_of(err) : 33);
  }
  int err = 0;
  if (equal_nocase(op, "open") || equal_nocase(op, "explore"))
    err = open_with_desktop(utf8_to_cp1252(host), dir);
  else if (equal_nocase(op, "print") && !executable_file(host))
    err = spawn({"lp", "--", utf8_to_cp1252(host)}, dir);
  else
    return HINSTANCE(SE_ERR_NOASSOC);
  return HINSTANCE(err ? SE_ERR_NOASSOC : 33);
}

void GetStartupInfoA(STARTUPINFOA* info) {
  if (!info) return;
  *info = STARTUPINFOA{};
  info->cb = sizeof *info;
}

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void*, void*, BOOL, DWORD, void*, LPCSTR folder,
                    STARTUPINFOA*, PROCESS_INFORMATION* out) {
  if (out) *out = PROCESS_INFORMATION{};
  std::vector<std::string> words = split(command_line);
  std::string program;
  if (application && *application) {
    program = resolve_program(application);
    if (words.empty()) words.push_back(application);
  } else {
    if (words.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    program = resolve_program(words[0]);
  }
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string dir;
  if (folder && *folder) {
    dir = host_path(folder);
    struct stat st;
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  words[0] = program;
  int err = spawn(words, dir);
  if (err) {
    SetLastError(error_from_errno(err));
    return FALSE;
  }
  if (out) out->dwProcessId = static_cast<DWORD>(children().back());
  return TRUE;
}

HRESULT UrlCreateFromPathA(LPCSTR path, LPSTR url, DWORD* size, DWORD) {
  if (!path || !size) return E_INVALIDARG;
  std::string full;
  if (!*path || !full_windows_path(path, &full)) return E_INVALIDARG;
  // Of a path that does not exist yet, the folder that does is matched and
  // the rest kept as written.
  std::string host = host_path(full.c_str());
  if (host.empty()) return E_INVALIDARG;
  std::string text = "file://";
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : host) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      text += static_cast<char>(c);
    } else {
      text += '%';
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  if (!url || *size < text.size() + 1) {
    *size = static_cast<DWORD>(text.size() + 1);
    return E_POINTER;
  }
  std::memcpy(url, text.c_str(), text.size() + 1);
  *size = static_cast<DWORD>(text.size());
  return S_OK;
}

void test::set_desktop_opener(const char* program) {
  opener_for_test() = program ? program : "";
}

bool test::wait_for_started_programs(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    reap();
    if (children().empty()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ---------------------------------------------------------------------------
// Dropped files

void DragAcceptFiles(HWND h, BOOL accept) {
  Window* w = wnd(h);
  if (!w) return;
  if (accept)
    w->exstyle |= WS_EX_ACCEPTFILES;
  else
    w->exstyle &= ~WS_EX_ACCEPTFILES;
}

namespace {

bool drop_names(HDROP drop, std::vector<std::string>* names, DROPFILES* head) {
  SIZE_T n = GlobalSize(drop);
  if (n < sizeof(DROPFILES)) return false;
  const char* p = static_cast<const char*>(GlobalLock(drop));
  if (!p) return false;
  std::memcpy(head, p, sizeof *head);
  bool ok = head->pFiles >= sizeof(DROPFILES) && head->pFiles <= n && !head->fWide;
  if (ok) {
    size_t at = head->pFiles;
    while (at < n && p[at]) {
      size_t len = strnlen(p + at, n - at);
      if (at + len >= n) break;  // a name without its end
      names->emplace_back(p + at, len);
      at += len + 1;
    }
  }
  GlobalUnlock(drop);
  return ok;
}

}  // namespace

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  std::vector<std::string> names;
  DROPFILES head{};
  if (!drop_names(drop, &names, &head)) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  if (!buffer) return static_cast<UINT>(names[index].size());
  if (!size) return 0;
  return copy_out(names[index], buffer, size);
}

BOOL DragQueryFileNames(HDROP drop, std::vector<std::string>* names) {
  names->clear();
  DROPFILES head{};
  if (drop_names(drop, names, &head)) return TRUE;
  names->clear();
  return FALSE;
}

BOOL DragQueryPoint(HDROP drop, POINT* out) {
  std::vector<std::string> names;
  DROPFILES head{};
  if (!drop_names(drop, &names, &head) || !out) return FALSE;
  *out = head.pt;
  return head.fNC ? FALSE : TRUE;
}

void DragFinish(HDROP drop) {
  GlobalFree(drop);
}

HDROP user::make_drop(const std::vector<std::string>& names, POINT pt, bool nc) {
  size_t total = sizeof(DROPFILES) + 1;
  for (const std::string& n : names) total += n.size() + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
  if (!h) return HDROP();
  char* p = static_cast<char*>(GlobalLock(h));
  DROPFILES head{sizeof(DROPFILES), pt, nc ? TRUE : FALSE, FALSE};
  std::memcpy(p, &head, sizeof head);
  size_t at = sizeof head;
  for (const std::string& n : names) {
    std::memcpy(p + at, n.c_str(), n.size() + 1);
    at += n.size() + 1;
  }
  GlobalUnlock(h);
  return h;
}

void user::host_drop_files(HWND top, POINT screen, const std::vector<std::string>& host_paths) {
  Window* t = wnd(top);
  if (!t || host_paths.empty()) return;
  // The deepest window under the point that takes files, else the nearest
  // of its ancestors that does.
  HWND target = WindowFromPoint(screen);
  if (!target || !IsChild(top, target)) target = top;
  Window* w = wnd(target);
  while (w && !(w->exstyle & WS_EX_ACCEPTFILES)) w = (w->style & WS_CHILD) ? wnd(w->parent) : nullptr;
  if (!w) return;
  std::vector<std::string> names;
  for (const std::string& host : host_paths) {
    std::string name;
    if (windows_path(host, &name)) names.push_back(name);
  }
  if (names.empty()) return;
  RECT client = screen_client(w);
  POINT pt{screen.x - client.left, screen.y - client.top};
  bool nc = !PtInRect(&client, screen);
  HDROP drop = make_drop(names, pt, nc);
  if (drop) PostMessageA(w->hwnd, WM_DROPFILES, static_cast<WPARAM>(drop.v), 0);
}

// ---------------------------------------------------------------------------
// File titles

short GetFileTitleA(LPCSTR file, LPSTR buffer, WORD size) {
  if (!file || !*file) return -1;
  std::string s(file);
  if (s.find_first_of("*?<>|\"") != std::string::npos) return -1;
  char last = s.back();
  if (last == '\\' || last == '/' || last == ':') return -1;
  size_t cut = s.find_last_of("\\/:");
  std::string title = cut == std::string::npos ? s : s.substr(cut + 1);
  if (title.empty()) return -1;
  if (!buffer || size < title.size() + 1) return static_cast<short>(title.size() + 1);
  std::memcpy(buffer, title.c_str(), title.size() + 1);
  return 0;
}

void test::drop_files(HWND top, int x, int y, const std::vector<std::string>& host_paths) {
  host_drop_files(top, POINT{x, y}, host_paths);
}

}  // namespace win
