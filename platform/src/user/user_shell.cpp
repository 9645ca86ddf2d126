// Shell calls: ShellExecuteA and WinExec over posix_spawn with argument
// vectors (xdg-open for documents, lp for printing), files dropped on
// windows, GetFileTitleA.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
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
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

bool exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

bool is_url(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;  // "C:" is a drive
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.')
      return false;
  return true;
}

// Starts argv[0] (searched in PATH when it has no slash); 0 on success, else
// the errno value.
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

// Finds a name in PATH for a program that was given without a folder.
bool in_path(const std::string& name) {
  std::string path = cp1252_to_utf8(name);
  char buf[4096];
  DWORD n = GetEnvironmentVariableA("PATH", buf, sizeof buf);
  if (!n || n >= sizeof buf) return false;
  std::string list(buf, n);
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(at, end - at);
    if (!dir.empty() && executable_file(dir + "/" + path)) return true;
    at = end + 1;
  }
  return false;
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
  std::string program = find_program(words[0]);
  if (program.empty()) {
    if (words[0].find_first_of("\\/:") != std::string::npos) return SE_ERR_FNF;
    std::string name = words[0];
    if (!in_path(name) && name.size() > 4 && equal_nocase(name.substr(name.size() - 4), ".exe"))
      name = name.substr(0, name.size() - 4);
    if (!in_path(name)) return SE_ERR_FNF;
    program = name;  // the spawn finds it in PATH
  }
  words[0] = utf8_to_cp1252(program);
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
    int err = spawn({"xdg-open", target}, dir);
    return HINSTANCE(err ? SE_ERR_NOASSOC : 33);
  }
  std::string host = host_path(file);
  if (host.empty() || !exists(host)) {
    // A bare program name may still be found where WinExec looks.
    if (equal_nocase(op, "open") && target.find_first_of("\\/:") == std::string::npos) {
      std::string line = "\"" + target + "\"";
      if (parameters && *parameters) line += std::string(" ") + parameters;
      return HINSTANCE(WinExec(line.c_str(), 1));
    }
    return HINSTANCE(SE_ERR_FNF);
  }
  std::string shown = cp1252_to_utf8(host);
  if (equal_nocase(op, "open") && executable_file(host)) {
    std::vector<std::string> args{utf8_to_cp1252(host)};
    for (const std::string& a : split(parameters)) args.push_back(a);
    int err = spawn(args, dir);
    return HINSTANCE(err ? error_of(err) : 33);
  }
  std::vector<std::string> args;
  if (equal_nocase(op, "open") || equal_nocase(op, "explore"))
    args = {"xdg-open", utf8_to_cp1252(host)};
  else if (equal_nocase(op, "print") && !executable_file(host))
    args = {"lp", "--", utf8_to_cp1252(host)};
  else
    return HINSTANCE(SE_ERR_NOASSOC);
  int err = spawn(args, dir);
  return HINSTANCE(err ? SE_ERR_NOASSOC : 33);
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
