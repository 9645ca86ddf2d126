// The display editor's settings record from arbitrary tagged blocks: the
// current attributes taken from it are bounded (the font name ends inside
// its field, no negative line width) whatever the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/tbattrib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exact size, so over-reads show
  tb_load_settings_from(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ShapeStyle s{};
  TextAttrs t{};
  tb_current_attrs(&s, &t);
  if (std::memchr(t.font, 0, sizeof t.font) == nullptr || s.pen_width < 0 || s.pen_height < 0) std::abort();
  return 0;
}
