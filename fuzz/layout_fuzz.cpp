// The saved window layout read from arbitrary tagged blocks: every entry
// given back is one of the list's 8-byte blocks, read from the last tag
// down, and nothing is read past the bytes there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shell/wind_a.h"
#include "store/tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  std::vector<uint8_t> bytes(data, data + size);  // exact size, so over-reads show
  const std::vector<WindowLayoutEntry> entries = wind_layout_read(bytes.data(), static_cast<uint32_t>(size));
  if (entries.size() > size / 12 + 1) std::abort();  // each entry takes a 4-byte head and 8 bytes
  for (const WindowLayoutEntry& e : entries) {
    uint8_t again[WIND_LAYOUT_ENTRY_SIZE];
    wind_layout_entry_write(e, again);
    if (wind_layout_entry_read(again).kind != e.kind) std::abort();
  }
  g_tag_error = 0;
  return 0;
}
