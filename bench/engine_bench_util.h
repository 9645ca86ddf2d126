// The stage the engine benchmarks share: the expression set-up, the timed
// tasks, a presentation window and the engine's key queue.
#pragma once

#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "expr_bench_util.h"
#include "frame/task.h"
#include "win/user.h"

namespace engine_bench {

// Made once per program: a shown window of the given size is the screen the
// displays are drawn to; a hidden one only gives the engine its window.
inline win::HWND set_up_stage(int width, int height, bool shown) {
  expr_bench::set_up();
  task_init();
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "Q5EngineBenchStage";
  win::RegisterClassA(&wc);
  const win::DWORD style = shown ? win::WS_POPUP | win::WS_VISIBLE : win::WS_OVERLAPPED;
  win::HWND w = win::CreateWindowExA(0, "Q5EngineBenchStage", "", style, 0, 0, width, height, nullptr,
                                     nullptr, nullptr, nullptr);
  scr_attach_window(w);
  if (shown) scr_read_client_rect(w);
  exk_key_queue_init();
  return w;
}

}  // namespace engine_bench
