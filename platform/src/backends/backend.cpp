// Choosing the backend, termination signals, and what both backends share.
#include "backends/backend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "user/user_internal.h"

namespace win::backend {

namespace {

// Null until current() chooses. The choice then stays until force_headless() or a failed start in
// ensure_started() replaces it.
const Ops* g_ops = nullptr;
bool g_started = false;
// Q5W_BACKEND=headless chose the backend (not a missing display, not a test).
bool g_headless_asked = false;
// Written inside the handler, hence volatile sig_atomic_t. It also decides whether a signal counts
// as the first or the second.
volatile sig_atomic_t g_signal_pending = 0;
int g_pipe[2] = {-1, -1};
bool g_handlers = false;

void on_signal(int sig) {
  if (g_signal_pending) {
    // Asked twice before the program could react: end as the signal would.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so the raised one is delivered, with the
    // default action, once this handler returns.
    raise(sig);
    return;
  }
  g_signal_pending = 1;
  if (g_pipe[1] >= 0) {
    // The handler may interrupt code that has yet to read errno, so the value is put back after
    // write.
    int saved = errno;
    ssize_t r = write(g_pipe[1], "x", 1);
    (void)r;
    errno = saved;
  }
}

void drain_pipe() {
  char buf[64];
  // Ends only because the read end is non-blocking: an empty pipe gives -1 instead of waiting.
  while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

const Ops& sdl_or_headless() {
  if (const Ops* sdl = sdl_ops()) return *sdl;
  std::fprintf(stderr, "q5w: the SDL2 backend cannot be loaded; running without windows on the screen\n");
  return headless_ops();
}

const Ops& choose() {
  const char* forced = std::getenv("Q5W_BACKEND");
  if (forced && std::strcmp(forced, "headless") == 0) {
    g_headless_asked = true;
    return headless_ops();
  }
  // Any other value of the variable is ignored and the display check decides.
  if (forced && std::strcmp(forced, "sdl") == 0) return sdl_or_headless();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display && *display) || (wayland && *wayland)) return sdl_or_headless();
  // Chosen for want of a display rather than asked for: say so once, so that
  // a user who started the program from a terminal knows why no window shows.
  std::fprintf(stderr, "No display is set: running headless (Ctrl+C closes the program).\n");
  return headless_ops();
}

}  // namespace

// The static initializer runs once, so a failed load is remembered as null and not tried again.
const Ops* sdl_ops() {
  static const Ops* ops = []() -> const Ops* {
    // Beside the platform library first, then wherever the loader looks.
    std::string name = "libq5sdl.so";
    Dl_info info{};
    // The address of a function in this library yields the library's own path: /opt/a/libx.so
    // leads to /opt/a/libq5sdl.so.
    if (dladdr(reinterpret_cast<void*>(&headless_ops), &info) && info.dli_fname) {
      std::string self = info.dli_fname;
      size_t slash = self.rfind('/');
      if (slash != std::string::npos) name = self.substr(0, slash + 1) + name;
    }
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) module = dlopen("libq5sdl.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::fprintf(stderr, "q5w: %s\n", dlerror());
      return nullptr;
    }
    using Entry = const Ops* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "q5_sdl_backend_ops"));
    return entry ? entry() : nullptr;
  }();
  return ops;
}

const Ops& current() {
  if (!g_ops) g_ops = &choose();
  return *g_ops;
}

void force_headless() {
  g_headless_asked = false;
  if (g_ops && g_ops != &headless_ops() && g_started) g_ops->stop();
  // Clearing the flag lets ensure_started() start the headless backend; if that one was already in
  // use, its started state is kept.
  if (g_ops != &headless_ops()) g_started = false;
  g_ops = &headless_ops();
}

bool headless_asked_for() {
  // Must come before the flag is read, since the first call to current() may be what sets it.
  const Ops& ops = current();
  return g_headless_asked && &ops == &headless_ops();
}

bool started() {
  return g_started;
}

void ensure_started() {
  if (g_started) return;
  // Set before start() runs, so a nested call returns at once.
  g_started = true;
  install_signal_handlers();
  if (!current().start()) {
    std::fprintf(stderr, "q5w: the %s display cannot be used; running without windows on the screen\n",
                 current().name);
    g_ops = &headless_ops();
    g_ops->start();
  }
}

void install_signal_handlers() {
  if (g_handlers) return;
  g_handlers = true;
  if (pipe(g_pipe) == 0) {
    for (int fd : g_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_pipe[0] = g_pipe[1] = -1;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool take_termination_request() {
  if (!g_signal_pending) return false;
  // Drained while the flag is still set: the other way round, a signal arriving in between could
  // lose its wake-up byte.
  drain_pipe();
  g_signal_pending = 0;
  return true;
}

int signal_fd() {
  return g_pipe[0];
}

bool signal_noted() {
  return g_signal_pending != 0;
}

void wait_for_signal(DWORD timeout_ms) {
  // A signal landing after this check still ends the wait, because its byte is already in the pipe
  // when poll looks.
  if (g_signal_pending) return;
  if (g_pipe[0] < 0) {
    // No way to be woken: sleep in short steps.
    usleep(timeout_ms == 0xFFFFFFFFu ? 100000 : (timeout_ms < 100 ? timeout_ms : 100) * 1000);
    return;
  }
  pollfd p{g_pipe[0], POLLIN, 0};
  // poll takes a signed int where -1 means no limit, so 0xFFFFFFFE is cut to 0x7FFFFFFF rather
  // than turning negative.
  int t =
      timeout_ms == 0xFFFFFFFFu ? -1 : static_cast<int>(timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : timeout_ms);
  poll(&p, 1, t);
}

// Entries past the returned count are left untouched.
int box_buttons(UINT type, int out[3]) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      out[0] = IDOK, out[1] = IDCANCEL;
      return 2;
    case MB_ABORTRETRYIGNORE:
      out[0] = IDABORT, out[1] = IDRETRY, out[2] = IDIGNORE;
      return 3;
    case MB_YESNOCANCEL:
      out[0] = IDYES, out[1] = IDNO, out[2] = IDCANCEL;
      return 3;
    case MB_YESNO:
      out[0] = IDYES, out[1] = IDNO;
      return 2;
    case MB_RETRYCANCEL:
      out[0] = IDRETRY, out[1] = IDCANCEL;
      return 2;
    default:
      out[0] = IDOK;
      return 1;
  }
}

int box_default(UINT type) {
  int b[3] = {IDOK, 0, 0};
  int n = box_buttons(type, b);
  // The default-button bits hold a zero-based index: MB_YESNOCANCEL with 0x100 gives 1, IDNO.
  // MB_YESNO with 0x200 gives 2, beyond its two buttons, so the first, IDYES, is used.
  int which = static_cast<int>((type & MB_DEFMASK) >> 8);
  return which < n ? b[which] : b[0];
}

}  // namespace win::backend
