// The bitmap-sequence reader over arbitrary files: the input's first half
// becomes frame 0001 and its second half frame 0002 of a series, which is
// opened and read whole. The header checks must refuse what they cannot
// read, and a frame handed over must be exactly the first file's rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "importers/dibseq/dibsdec.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path p = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("dibseq_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return p;
}

void write(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(folder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string win_path(const std::filesystem::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes give the split; a series of one file when it is 0.
  if (size < 2) return 0;
  const size_t cut = static_cast<size_t>(data[0] | (data[1] << 8));
  const size_t split = cut == 0 ? size : 2 + cut % (size - 1);
  write("SEQ0001.BMP", data + 2, split - 2);
  std::error_code ec;
  std::filesystem::remove(folder() / "SEQ0002.BMP", ec);
  if (split < size) write("SEQ0002.BMP", data + split, size - split);
  const std::string path = win_path(folder() / "SEQ0001.BMP");
  MovieImportRecord r{};
  r.path = path.c_str();
  if (dibs_open(&r)) {
    const uint64_t row = (static_cast<uint64_t>(r.header.width) * 8 + 31) / 32 * 4;
    while (dibs_next(&r)) {
      if (!r.bits || r.bits_size != row * static_cast<uint64_t>(r.header.height)) std::abort();
      if (!(r.flags & MIR_HOST_FREES) || win::GlobalFree(win::HGLOBAL(r.bits_handle))) std::abort();
      ++r.current_frame;
    }
  } else if (r.error == 0) {
    std::abort();
  }
  dibs_close(&r);
  win::test::clear_message_boxes();  // the checks' messages are kept headless
  return 0;
}
