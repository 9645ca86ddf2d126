// The FLIC reader over arbitrary files: each input is written to a file,
// opened, and read frame by frame through one restart. Nothing may be read
// or written outside the reader's buffers, every failure must carry a code,
// and a frame handed over must be exactly the header's rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "importers/flic/flicdec.h"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                         ("flic_fuzz_" + std::to_string(std::random_device{}()) + ".flc");
  return p;
}

std::string win_path(const std::filesystem::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string path = win_path(scratch());
  MovieImportRecord r{};
  r.path = path.c_str();
  if (flic_open(&r)) {
    const uint32_t row = (static_cast<uint32_t>(r.header.width) + 3u) & ~3u;
    int ends = 0;
    for (int calls = 0; calls < 200 && ends < 2; ++calls) {
      if (!flic_next(&r)) {
        if (r.error) break;
        ++ends;
        continue;
      }
      if (!r.bits || r.bits_size != row * static_cast<uint32_t>(r.header.height)) std::abort();
      ++r.current_frame;
    }
  } else if (r.error == 0) {
    std::abort();
  }
  flic_close(&r);
  if (r.library_state) std::abort();
  return 0;
}
