// Stored file references from arbitrary bytes, and location texts. A
// reference that reads is written again, and what it writes reads back to
// the same bytes; its display text stays inside its buffer. The same bytes
// as a location text are normalised and converted to the other platform's
// form without reading past their end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "host/xfsp.h"

namespace {
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fileref_fuzz: %s\n", what);
  __builtin_trap();
}

std::vector<uint8_t> stored(const FileRef* ref) {
  uint32_t size = 0;
  win::HGLOBAL h = fsp_ref_to_handle(ref, &size);
  if (!h) fail("a read reference could not be written");
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  std::vector<uint8_t> out(p, p + size);
  mem_unlock(h);
  mem_free(h);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    mem_set_budget();
    return true;
  }();
  (void)ready;
  const std::vector<uint8_t> bytes(data, data + size);
  int error = 0;
  if (FileRef* ref = fsp_new_ref_from_bytes(bytes.data(), uint32_t(bytes.size()), &error)) {
    const std::vector<uint8_t> first = stored(ref);
    char text[64];
    std::memset(text, 'x', sizeof text);
    fsp_ref_get_display_text(ref, text, 32, 0);
    if (text[32] != 'x') fail("the display text ran past its buffer");
    fsp_free_ref(ref);
    FileRef* again = fsp_new_ref_from_bytes(first.data(), uint32_t(first.size()), &error);
    if (!again) fail("a written reference does not read back");
    if (stored(again) != first) fail("a written reference reads back different");
    fsp_free_ref(again);
  }
  // The bytes as a location text (cut at the first NUL).
  const std::string location(reinterpret_cast<const char*>(data),
                             strnlen(reinterpret_cast<const char*>(data), size));
  const std::string normal = xfsp_normalise(location.c_str());
  (void)normal;
  if (xfsp_to_mac_path(location.c_str()).size() > location.size()) fail("a converted path grew");
  (void)xfsp_mac_to_path(location.c_str());
  return 0;
}
