// The driver movie's idle tick and paint (display messages 15 and 0 of a
// driver movie's object) beside calling the test driver's messages 20 and
// 23 directly, on a 40 x 30 memory surface.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "host/xmomovie.h"
#include "media/xmodrv.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"

namespace fs = std::filesystem;

namespace {

struct Stage {
  fs::path folder;
  XmoMovieState s{};
  win::HDC dc;
  win::HBITMAP bitmap;
  win::HGDIOBJ old;
  bool ok = false;
  // The driver is copied in and the program path pointed at the same folder before the object is
  // opened. Nothing here creates the q5w32 file; only its folder matters to this setup.
  Stage() {
    folder = fs::temp_directory_path() / "q5-movie-bench";
    fs::create_directories(folder);
    fs::copy_file(Q5_XMO_TEST_DRIVER, folder / "tstmovie.xmo", fs::copy_options::overwrite_existing);
    win::test::set_program_path((folder / "q5w32").c_str());
    xmo_state_init(&s, 1);
    ok = xmo_open_for_object(&s, "C:\\bench\\walk.tmv") == 1;
    s.range_end = 9;
    dc = win::CreateCompatibleDC(win::HDC{});
    bitmap = win::CreateCompatibleBitmap(dc, 40, 30);
    old = win::SelectObject(dc, bitmap);
  }
  // The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is still
  // selected. The object is closed before the table is freed, and the folder that held the driver
  // goes last.
  ~Stage() {
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    xmo_close_object(&s);
    xmo_free_table();
    win::test::set_program_path(nullptr);
    fs::remove_all(folder);
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

const win::RECT kRect{0, 0, 40, 30};

void BM_MovieIdleTickAndPaint(benchmark::State& state) {
  Stage& st = stage();
  if (!st.ok) {
    state.SkipWithError("the test driver did not open");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(xmo_idle_tick(&st.s, 0));
    xmo_draw(&st.s, st.dc, kRect);
  }
}
BENCHMARK(BM_MovieIdleTickAndPaint);

void BM_DriverMessagesDirect(benchmark::State& state) {
  Stage& st = stage();
  if (!st.ok) {
    state.SkipWithError("the test driver did not open");
    return;
  }
  // Uses the instance the stage already opened, so both benchmarks drive the same driver object
  // and differ only in the layer above it.
  XmoInstance* m = st.s.movie;
  // The block is five 32-bit values, 20 bytes without padding: the DC's handle value, then left,
  // top, right and bottom. The driver gets its address as the message's last argument.
  struct {
    uint32_t dc;
    int32_t rect[4];
  } block{st.dc.v, {0, 0, 40, 30}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(m->entry(&m->cell, 20, 0));
    m->entry(&m->cell, 23, reinterpret_cast<intptr_t>(&block));
  }
}
BENCHMARK(BM_DriverMessagesDirect);

}  // namespace
