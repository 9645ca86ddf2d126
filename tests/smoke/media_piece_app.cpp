// The fixture of the picture media smoke test: "make FOLDER PNG" writes
// FOLDER/fixture.q5p, a piece whose one display icon shows the PNG twice
// through media items kept inside the picture: as-is, centred in a box
// larger than the picture, and scaled to three times its size.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/pigapi.h"
#include "display/pigexec.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/medelem.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/kernel_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

IconId root() {
  return nd_make_id(1, 1);
}

// A media element block holding the bytes as memory media (kind 6): the
// head, the location part in reference form (no location), the format
// name, the data's length and the data.
Bytes element(const Bytes& png, uint8_t mode, uint8_t alignment) {
  const char* format = "kVokCfFormat_PNG";
  const uint32_t payload = 6 + 264 + static_cast<uint32_t>(png.size());
  Bytes b(MED_ELEM_HEAD + payload + (payload & 1), 0);
  le_put32(b.data(), MED_ELEM_VERSION);
  std::memcpy(b.data() + 4, "Quads", 5);
  le_put16(b.data() + 36, MED_MEMORY);
  le_put32(b.data() + 38, payload);
  le_put32(b.data() + 42, MED_ELEM_HEAD);
  le_put32(b.data() + 46, 0);
  le_put32(b.data() + 50, MED_ELEM_HEAD + payload);
  b[54] = mode;
  b[55] = alignment;
  uint8_t* p = b.data() + MED_ELEM_HEAD;
  le_put32(p, 2);
  std::memcpy(p + 6 + 4, format, std::strlen(format));
  le_put32(p + 6 + 260, static_cast<uint32_t>(png.size()));
  std::memcpy(p + 6 + 264, png.data(), png.size());
  return b;
}

int make(const char* png_path) {
  std::ifstream in(png_path, std::ios::binary);
  const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (png.size() < 8) return 1;
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  const IconId shown = nd_create_icon(1, ND_DISPLAY, "Pictures", 0);
  nd_link_at(shown, root(), ND_LIST_MAIN, 1);
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  if (pig_open_writer(1, &c, 64, 64) != 0) return 1;
  const win::RECT as_is{40, 40, 140, 100}, scaled{160, 40, 232, 88};
  for (const auto& [at, mode] : {std::pair{as_is, MED_AS_IS}, std::pair{scaled, MED_SCALED}}) {
    const Bytes b = element(png, mode, 4);
    if (pig_record_media(&c, &at, 1, &at, b.data(), static_cast<uint32_t>(b.size())) != 0) return 1;
  }
  win::HGLOBAL picture = pig_close(&c).picture;
  const RecordId id = nd_new_graphics_record(shown);
  if (!picture || !id || rm_put_record(id, 52, picture, mem_get_size(picture)) != 0) return 1;
  rm_release_record(id, 0);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "make") != 0) {
    std::fprintf(stderr, "usage: media_piece_app make FOLDER PNG\n");
    return 2;
  }
  win::test::map_drive('M', argv[2]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  OpenEngineHooks& h = open_engine_hooks();
  h.restore = [](const char*, int) { return 0; };
  h.start = [](const char*) { return 0; };
  h.reset = [] {};
  h.finish = [](int) { return 0; };
  return make(argv[3]);
}
