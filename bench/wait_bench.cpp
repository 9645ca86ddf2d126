// How soon the message loop's wait ends when host input arrives, beside
// SDL's own wait woken by the same event. Another thread pushes a mouse
// move over the window while the loop sleeps; the time runs from the push
// to GetMessage returning it. Needs a display (Xvfb will do).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "win/user.h"

namespace {

using namespace win;
using Clock = std::chrono::steady_clock;

// Pushes one mouse move a moment after it is asked to, noting when.
class Pusher {
 public:
  explicit Pusher(uint32_t window) : window_(window), thread_([this] { run(); }) {}
  ~Pusher() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void ask() {
    std::lock_guard<std::mutex> lock(m_);
    go_ = true;
    cv_.notify_all();
  }
  Clock::time_point sent() {
    std::lock_guard<std::mutex> lock(m_);
    return sent_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    for (int n = 0;; ++n) {
      cv_.wait(lock, [this] { return go_ || quit_; });
      if (quit_) return;
      go_ = false;
      lock.unlock();
      // Long enough for the waiting side to be asleep.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      SDL_Event ev{};
      ev.type = SDL_MOUSEMOTION;
      ev.motion.windowID = window_;
      ev.motion.x = 20 + n % 40;
      ev.motion.y = 40;
      lock.lock();
      sent_ = Clock::now();
      SDL_PushEvent(&ev);
    }
  }

  uint32_t window_;
  std::mutex m_;
  std::condition_variable cv_;
  bool go_ = false, quit_ = false;
  Clock::time_point sent_;
  std::thread thread_;
};

HWND g_window;

// A shown window of ours (in g_window) and the host window that shows it; 0
// without a display.
uint32_t shown_window() {
  static uint32_t id = [] {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return 0u;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WaitBench";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "WaitBench", "Wait", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
    if (!h) return 0u;
    g_window = h;
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    MSG msg;
    while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    for (uint32_t i = 1; i < 64; ++i)
      if (SDL_GetWindowFromID(i)) return i;
    return 0u;
  }();
  return id;
}

void BM_MessageWaitWokenByHostInput(benchmark::State& state) {
  const uint32_t window = shown_window();
  if (!window) {
    state.SkipWithError("no display");
    return;
  }
  Pusher pusher(window);
  for (auto _ : state) {
    // A move that never arrives ends the run rather than hanging it.
    SetTimer(g_window, 1, 2000, nullptr);
    pusher.ask();
    MSG msg;
    bool got = false;
    while (GetMessageA(&msg, HWND(), 0, 0) > 0) {
      if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        got = true;
        break;
      }
      if (msg.message == WM_TIMER) break;
      DispatchMessageA(&msg);
    }
    const auto now = Clock::now();
    if (!got) {
      state.SkipWithError("the move did not arrive");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(now - pusher.sent()).count());
  }
  KillTimer(g_window, 1);
}

void BM_SdlWaitWokenByTheSameEvent(benchmark::State& state) {
  const uint32_t window = shown_window();
  if (!window) {
    state.SkipWithError("no display");
    return;
  }
  Pusher pusher(window);
  for (auto _ : state) {
    pusher.ask();
    SDL_Event ev;
    bool got = false;
    while (SDL_WaitEventTimeout(&ev, 2000)) {
      if (ev.type == SDL_MOUSEMOTION) {
        got = true;
        break;
      }
    }
    const auto now = Clock::now();
    if (!got) {
      state.SkipWithError("the move did not arrive");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(now - pusher.sent()).count());
  }
}

BENCHMARK(BM_MessageWaitWokenByHostInput)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SdlWaitWokenByTheSameEvent)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
