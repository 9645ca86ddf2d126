// Placeholder of the stored text record's header reader.
#include "text/pending_stored.h"

#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/iconprop.h"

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
int ed_stored_change_draw(const void* record, uint32_t size, int set_mode, int mode, int set_smoothing,
                          int smoothing, win::HGLOBAL* out, uint32_t* out_size) {
  if (!out || !out_size) return 4;
  *out = nullptr;
  *out_size = 0;
  if (!record || size < kHeaderSize) return 11;
  const auto* p = static_cast<const uint8_t*>(record);
  const bool mode_differs = set_mode && le_get16s(p + 24) != mode;
  const bool smoothing_differs = set_smoothing && le_get16s(p + 74) != smoothing;
  if (!mode_differs && !smoothing_differs) return 0;
  win::HGLOBAL copy = mem_new_copy(record, size);
  if (!copy) return 4;
  auto* q = static_cast<uint8_t*>(mem_deref(copy));
  if (mode_differs) le_put16(q + 24, static_cast<uint16_t>(mode));
  if (smoothing_differs) le_put16(q + 74, static_cast<uint16_t>(smoothing));
  *out = copy;
  *out_size = size;
  return 0;
}

void ed_stored_install_hooks() {
  iprop_list_hooks().change_text = [](const void* record, uint32_t size, int,
                                      const IpropDisplayChange* change, win::HGLOBAL* result,
                                      uint32_t* result_size) {
    const int r = ed_stored_change_draw(record, size, change->set_mode, change->mode, change->set_antialias,
                                        change->antialias, result, result_size);
    return r == 0 ? 0 : (r == 4 ? 8 : 5002);
  };
}
