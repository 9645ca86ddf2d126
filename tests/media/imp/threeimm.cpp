// A test movie importer library ("*.imm") of the file type "tri": whatever
// the file holds (it must open), its movie is threeimm's three frames, the
// first whole and the other two as 8-bit run-length data that codes only
// the rows changed since the frame before.
#include "tests/media/imp/threeimm.h"

#include <cstring>
#include <vector>

#include "display/movieimp.h"
#include "win/kernel.h"

namespace {

int32_t g_error = 0;

struct State {
  std::vector<uint8_t> bits;
  int next = 0;
};

int fail(MovieImportRecord* r, uint16_t code) {
  g_error = code;
  r->error = code;
  return 0;
}

// Frame n's stored rows, bottom row first, each padded to 4 bytes.
std::vector<uint8_t> rows(const std::vector<uint8_t>& top_down) {
  const int stride = (threeimm::kWidth + 3) & ~3;
  std::vector<uint8_t> out(static_cast<size_t>(stride) * threeimm::kHeight, 0);
  for (int y = 0; y < threeimm::kHeight; ++y)
    std::memcpy(&out[static_cast<size_t>(threeimm::kHeight - 1 - y) * stride],
                &top_down[static_cast<size_t>(y) * threeimm::kWidth], threeimm::kWidth);
  return out;
}

// Frame n as run-length data against frame n - 1: an unchanged row is an
// end of line alone, a changed one its runs; the end of the bitmap last.
std::vector<uint8_t> delta(int n) {
  const std::vector<uint8_t> before = threeimm::picture(n - 1), now = threeimm::picture(n);
  std::vector<uint8_t> out;
  for (int stored = 0; stored < threeimm::kHeight; ++stored) {
    const int y = threeimm::kHeight - 1 - stored;
    const uint8_t* a = &before[static_cast<size_t>(y) * threeimm::kWidth];
    const uint8_t* b = &now[static_cast<size_t>(y) * threeimm::kWidth];
    if (std::memcmp(a, b, threeimm::kWidth) != 0) {
      for (int x = 0; x < threeimm::kWidth;) {
        int run = 1;
        while (x + run < threeimm::kWidth && b[x + run] == b[x]) ++run;
        out.push_back(static_cast<uint8_t>(run));
        out.push_back(b[x]);
        x += run;
      }
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.back() = 1;  // the last end of line becomes the end of the bitmap
  return out;
}

}  // namespace

#define TRI_EXPORT extern "C" __attribute__((visibility("default")))

TRI_EXPORT uint32_t GetInfo() {
  return (MIR_INTERFACE_VERSION << 24) | (2u << 16) | 1u;
}

TRI_EXPORT void GetType(int type, char* extension, char* description, int size) {
  if (extension) std::strcpy(extension, type == 1 ? "tri" : "");
  if (description && size > 0) {
    description[0] = 0;
    if (type == 1) std::strncat(description, "Three-frame test movie", static_cast<size_t>(size) - 1);
  }
}

TRI_EXPORT int32_t GetError() {
  return g_error;
}

TRI_EXPORT int OpenMovie(MovieImportRecord* r) {
  g_error = 0;
  r->error = 0;
  win::HFILE file = r->path ? win::_lopen(r->path, win::OF_READ) : win::HFILE_ERROR;
  if (file == win::HFILE_ERROR) return fail(r, MIR_ERR_OPEN);
  win::_lclose(file);
  r->library_state = new State;
  r->header = DibHeader{};
  r->header.size = 40;
  r->header.width = threeimm::kWidth;
  r->header.height = threeimm::kHeight;
  r->header.planes = 1;
  r->header.bit_count = 8;
  for (int i = 0; i < 256; ++i)
    threeimm::color(i, &r->colors[i].red, &r->colors[i].green, &r->colors[i].blue);
  r->frame_count = threeimm::kFrames;
  r->frame_rate = threeimm::kRate;
  return 1;
}

TRI_EXPORT int NextMovieFrame(MovieImportRecord* r) {
  auto* s = static_cast<State*>(r->library_state);
  if (!s) return fail(r, MIR_ERR_BAD_FILE);
  r->flags = static_cast<uint16_t>(r->flags & ~(MIR_CODED | MIR_NEW_COLORS));
  if (s->next >= threeimm::kFrames) {
    r->bits = nullptr;
    return 0;  // the end, no error
  }
  s->bits = s->next == 0 ? rows(threeimm::picture(0)) : delta(s->next);
  if (s->next == 0)
    r->flags |= MIR_NEW_COLORS;
  else
    r->flags |= MIR_CODED;
  r->header.compression = s->next == 0 ? 0 : 1;
  r->bits = s->bits.data();
  r->bits_handle = 0;
  r->bits_size = static_cast<uint32_t>(s->bits.size());
  r->header.image_size = r->bits_size;
  ++s->next;
  return 1;
}

TRI_EXPORT int CloseMovie(MovieImportRecord* r) {
  delete static_cast<State*>(r->library_state);
  r->library_state = nullptr;
  r->bits = nullptr;
  return 1;
}
