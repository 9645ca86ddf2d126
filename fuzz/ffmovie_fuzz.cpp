// The movie driver over arbitrary bytes: each input is written to a file
// and sent through the driver's messages as the host sends them: open,
// load, facts, the first frame, two steps, a paint, a pass with its sound
// started and stopped, close. A movie that
// loads must report facts the host can take, and nothing may be read or
// written outside the driver's buffers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "win/gdi.h"
#include "win/gdi_bitmap.h"

extern "C" int16_t xmo_entry(void** instance, int16_t message, intptr_t parameter);

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                         ("ffmovie_fuzz_" + std::to_string(std::random_device{}()) + ".avi");
  return p;
}

std::string win_path(const std::filesystem::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct Facts {
  int32_t rect[4];
  int32_t frames;
  double tempo;
  int32_t flags;
} __attribute__((packed, aligned(4)));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  static win::HBITMAP bitmap = [] {
    win::BITMAPINFO info{};
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = -48;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win::HBITMAP b = win::CreateDIBSection(dc, &info, win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0);
    win::SelectObject(dc, b);
    return b;
  }();
  (void)bitmap;
  const std::string path = win_path(scratch());
  void* cell = nullptr;
  const int32_t open[6] = {};
  if (xmo_entry(&cell, 4, reinterpret_cast<intptr_t>(open)) != 0) std::abort();
  char full[261] = {};
  path.copy(full, 260);
  const char* paths[2] = {full, full};
  if (xmo_entry(&cell, 10, reinterpret_cast<intptr_t>(paths)) == 0) {
    Facts f{};
    if (xmo_entry(&cell, 7, reinterpret_cast<intptr_t>(&f)) != 0) std::abort();
    if (f.frames < 1 || f.rect[2] < 1 || f.rect[3] < 1 || f.rect[2] > 8192 || f.rect[3] > 8192 ||
        !std::isfinite(f.tempo) || f.tempo <= 0)
      std::abort();
    xmo_entry(&cell, 17, 0);
    xmo_entry(&cell, 18, 1);
    xmo_entry(&cell, 18, 1);
    struct {
      uint32_t dc;
      int32_t rect[4];
    } paint{dc.v, {0, 0, 64, 48}};
    xmo_entry(&cell, 23, reinterpret_cast<intptr_t>(&paint));
    // A pass from frame 0 starts the sound track as well.
    xmo_entry(&cell, 17, 0);
    const int32_t pass[2] = {f.frames - 1, 1};
    xmo_entry(&cell, 16, reinterpret_cast<intptr_t>(pass));
    xmo_entry(&cell, 20, 0);
    xmo_entry(&cell, 19, 0);
    int32_t frame = -1;
    if (xmo_entry(&cell, 14, reinterpret_cast<intptr_t>(&frame)) != 0 || frame < 0 || frame >= f.frames)
      std::abort();
  }
  xmo_entry(&cell, 5, 0);
  if (xmo_entry(&cell, 6, 0) != 0 || cell) std::abort();
  return 0;
}
