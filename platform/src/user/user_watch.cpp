// The watch beside the host's wait: the host's events are waited on by the
// backend, while other copies' requests, sockets and termination signals
// arrive on descriptors of their own. One thread polls those and ends the
// host's wait when one is ready, so that the message loop sleeps on both at
// once rather than looking at each in turn.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "backends/backend.h"
#include "user/user_internal.h"

namespace win::user {

namespace {

struct Watch {
  std::mutex m;
  std::condition_variable cv;
  std::vector<pollfd> fds;
  bool armed = false;  // fds wait to be watched
  bool busy = false;   // the thread polls them
  int stop_fd = -1;    // readable: the poll ends
  void (*wake)() = nullptr;

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [this] { return armed; });
      std::vector<pollfd> watched = fds;
      watched.push_back(pollfd{stop_fd, POLLIN, 0});
      armed = false;
      busy = true;
      lock.unlock();
      int r;
      do {
        r = ::poll(watched.data(), watched.size(), -1);
      } while (r < 0 && errno == EINTR);
      // Stopped, the host's wait is over already: waking it would only make
      // the next one return at once.
      if (r > 0 && !watched.back().revents && wake) wake();
      lock.lock();
      busy = false;
      cv.notify_all();
    }
  }
};

// Made once and never destroyed: the thread may still be waiting on it
// while the program ends.
Watch* the_watch() {
  static Watch* w = [] {
    auto* made = new Watch;
    made->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    made->wake = backend::current().wake;
    if (made->stop_fd >= 0 && made->wake) {
      try {
        std::thread([made] { made->run(); }).detach();
      } catch (const std::system_error&) {
        // No thread can be had (a limit on threads): the message loop then
        // waits in short steps and looks at the descriptors between them.
        ::close(made->stop_fd);
        made->stop_fd = -1;
      }
    }
    return made;
  }();
  return w;
}

}  // namespace

bool watch_available() {
  if (!backend::current().wake) return false;
  Watch* w = the_watch();
  return w->stop_fd >= 0 && w->wake == backend::current().wake;
}

void watch_arm(const std::vector<pollfd>& fds) {
  Watch* w = the_watch();
  if (w->stop_fd < 0 || !w->wake) return;
  std::lock_guard<std::mutex> lock(w->m);
  w->fds = fds;
  w->armed = true;
  w->cv.notify_all();
}

void watch_disarm() {
  Watch* w = the_watch();
  if (w->stop_fd < 0 || !w->wake) return;
  const uint64_t one = 1;
  while (::write(w->stop_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  {
    std::unique_lock<std::mutex> lock(w->m);
    w->cv.wait(lock, [w] { return !w->busy && !w->armed; });
  }
  uint64_t count = 0;
  while (::read(w->stop_fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace win::user
