// How soon the message loop's wait ends when host input arrives, beside
// SDL's own wait woken by the same input. Another thread moves the X
// server's pointer over the window, through a connection of its own, while
// the loop sleeps; the time runs from the move to GetMessage returning it.
// Needs an X display (Xvfb will do).
#include <SDL.h>
#include <X11/Xlib.h>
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

// Moves the pointer over the screen point (x, y) and near it a moment after
// it is asked to, noting when.
class Mover {
 public:
  Mover(int x, int y) : display_(XOpenDisplay(nullptr)), x_(x), y_(y) {
    if (display_) thread_ = std::thread([this] { run(); });
  }
  ~Mover() {
    if (!display_) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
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
      // Each move goes elsewhere than the last, or the server reports none.
      XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x_ + n % 40, y_);
      lock.lock();
      sent_ = Clock::now();
      XFlush(display_);
    }
  }

  Display* display_;
  int x_, y_;
  std::mutex m_;
  std::condition_variable cv_;
  bool go_ = false, quit_ = false;
  Clock::time_point sent_;
  std::thread thread_;
};

HWND g_window;
int g_x, g_y;  // where the host window lies on the screen

// A shown window of ours (in g_window); false without an X display.
bool shown_window() {
  static bool shown = [] {
    if (!std::getenv("DISPLAY")) return false;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WaitBench";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "WaitBench", "Wait", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
    if (!h) return false;
    g_window = h;
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    MSG msg;
    while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    for (uint32_t i = 1; i < 64; ++i)
      if (SDL_Window* w = SDL_GetWindowFromID(i)) {
        SDL_GetWindowPosition(w, &g_x, &g_y);
        return true;
      }
    return false;
  }();
  return shown;
}

void BM_MessageWaitWokenByHostInput(benchmark::State& state) {
  if (!shown_window()) {
    state.SkipWithError("no display");
    return;
  }
  Mover mover(g_x + 20, g_y + 40);
  if (!mover.ok()) {
    state.SkipWithError("no connection for the mover");
    return;
  }
  for (auto _ : state) {
    // A move that never arrives ends the run rather than hanging it.
    SetTimer(g_window, 1, 2000, nullptr);
    mover.ask();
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
    state.SetIterationTime(std::chrono::duration<double>(now - mover.sent()).count());
  }
  KillTimer(g_window, 1);
}

void BM_SdlWaitWokenByTheSameInput(benchmark::State& state) {
  if (!shown_window()) {
    state.SkipWithError("no display");
    return;
  }
  Mover mover(g_x + 20, g_y + 40);
  if (!mover.ok()) {
    state.SkipWithError("no connection for the mover");
    return;
  }
  for (auto _ : state) {
    mover.ask();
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
    state.SetIterationTime(std::chrono::duration<double>(now - mover.sent()).count());
  }
}

BENCHMARK(BM_MessageWaitWokenByHostInput)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_SdlWaitWokenByTheSameInput)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
