// Palette files as the Palette dialog reads them: a RIFF palette, or else
// the colour table of a bitmap file. A record made must hold exactly the
// count it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dialogs/dlgpal.h"
#include "frame/mem32_w.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  win::HGLOBAL record = dlgpal_read_palette(data, size);
  if (!record) return 0;
  const auto* p = static_cast<const uint8_t*>(mem_lock(record));
  const uint32_t count = static_cast<uint32_t>(p[2] | p[3] << 8);
  if (count == 0 || count > 256 || mem_get_size(record) != 4 + 4 * count) std::abort();
  mem_unlock(record);
  mem_free(record);
  return 0;
}
