// The engine's media table by kind (see exmedtab.h).
#include "engine/exmedtab.h"

#include "media/medelem.h"

namespace {

// Holds one refresh function per media kind for ex_media_refresh to call; ex_media_table_init
// enters the media elements' one, and a kind that has no entry or lies outside the table answers
// 0.
ExMediaRefresh g_entries[EX_MEDIA_KINDS] = {};

}  // namespace

void ex_set_media_refresh(uint32_t kind, ExMediaRefresh entry) {
  if (kind < EX_MEDIA_KINDS) g_entries[kind] = entry;
}

void ex_media_table_init() {
  ex_set_media_refresh(EX_MEDIA_ELEMENTS, med_elem_refresh_icon);
}

ExMediaRefresh ex_media_refresh_entry(uint32_t kind) {
  return kind < EX_MEDIA_KINDS ? g_entries[kind] : nullptr;
}

int ex_media_refresh(uint32_t kind, IconId icon, int32_t a, int32_t b, DisplayList* list) {
  const ExMediaRefresh entry = ex_media_refresh_entry(kind);
  return entry ? entry(icon, a, b, list) : 0;
}
