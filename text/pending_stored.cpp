// Placeholder of the stored text record's header reader.
#include "text/pending_stored.h"

#include "frame/le.h"

namespace {
constexpr uint32_t kHeaderSize = 76;
}

int ed_stored_frame(const void* record, uint32_t size, StoredTextFrame* out) {
  if (!record || !out || size < kHeaderSize) return 0;
  const auto* p = static_cast<const uint8_t*>(record);
  out->layout = win::RECT{le_get16s(p + 4), le_get16s(p + 6), le_get16s(p + 8), le_get16s(p + 10)};
  out->border = le_get16s(p + 48);
  out->scroll_adjust = le_get16s(p + 50);
  out->has_scroll = le_get16s(p + 52) != 0 ? 1 : 0;
  return 1;
}

int ed_stored_draw(win::HDC /*device*/, const void* /*record*/, uint32_t /*size*/, const win::RECT* /*r*/,
                   uint32_t /*icon*/, int /*embedding*/) {
  return 0;
}

int ed_stored_convert_order(void* /*record*/, uint32_t /*size*/, int /*from_foreign*/) {
  return 0;
}
