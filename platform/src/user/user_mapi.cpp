// The simple-mail stand-in: MAPISendDocuments over the desktop's mail
// opener, started by an argument vector.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/kernel.h"
#include "win/mapi.h"

extern char** environ;

namespace win {

namespace {

constexpr int kWaitMs = 5000;

std::vector<std::string> split_paths(const char* paths, char delimiter) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = paths ? paths : ""; *p; ++p) {
    if (*p == delimiter) {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item.push_back(*p);
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

// A path that names its drive (or server) and every folder: one the
// current folder would complete names a file nobody chose.
bool full_path(const std::string& p) {
  const auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && sep(p[2]))
    return true;
  return p.size() >= 3 && sep(p[0]) && sep(p[1]) && !sep(p[2]);
}

}  // namespace

bool mail_stand_in_present() {
  return !host_find_in_path("xdg-email").empty();
}

ULONG MAPISendDocuments(UINT_PTR, LPSTR delimiter, LPSTR paths, LPSTR, ULONG) {
  const std::string opener = host_find_in_path("xdg-email");
  if (opener.empty()) return MAPI_E_FAILURE;
  std::vector<std::string> args{opener};
  for (const std::string& p : split_paths(paths, delimiter && *delimiter ? *delimiter : ';')) {
    if (!full_path(p)) return MAPI_E_FAILURE;
    const std::string host = host_path(p.c_str());
    // Only absolute host paths: nothing can pass for an option.
    if (host.empty() || host[0] != '/') return MAPI_E_FAILURE;
    args.push_back("--attach");
    args.push_back(host);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return MAPI_E_FAILURE;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? MAPI_SUCCESS : MAPI_E_FAILURE;
    if (r < 0 && errno != EINTR) return MAPI_E_FAILURE;
    if (std::chrono::steady_clock::now() >= until) {
      // Still running: the mail program has the message. It is collected
      // when it ends, so that it leaves no zombie.
      std::thread([pid] {
        int s = 0;
        ::waitpid(pid, &s, 0);
      }).detach();
      return MAPI_SUCCESS;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace win
