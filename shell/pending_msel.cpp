// Map selection stand-ins over the selection sets of shell/pending.
#include "shell/pending_msel.h"

#include <cstdio>
#include <vector>

#include "engine/exeval.h"
#include "engine/extrig.h"
#include "expr/evparse.h"
#include "frame/mem32_w.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "shell/pending.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"

bool map_icon_selected(IconId icon) {
  return msel_contains(icon);
}

void map_select_icon(IconId icon) {
  if (msel_contains(icon)) return;
  msel_add(icon);
  map_redraw_icon_symbol(win::HWND(), icon);
}

void map_deselect_icon(IconId icon) {
  if (!msel_contains(icon)) return;
  msel_remove(icon);
  map_redraw_icon_symbol(win::HWND(), icon);
}

void map_deselect_all(win::HWND window) {
  const MapView* v = map_view_of_window(window);
  if (!v) return;
  const IconId map = v->map;
  const std::vector<uint32_t> selected = msel_icons();
  for (IconId i : selected) {
    const IconId k = nd_is_attached(i) ? nd_parent(i) : i;
    if (k != map && nd_flowline_owner(k) == map) map_deselect_icon(i);
  }
}

int map_set_expr_number(IconId icon, int16_t tag, int32_t value) {
  constexpr int kBad = 8006;
  if (!icon || !nd_is_valid_icon(icon) || tag < 1000 || tag > 2999 || tag == 1001) return kBad;
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length) || !code) return kBad;
  const uint32_t size = mem_get_size(code);
  int r = size <= 0xFFFF ? nd_put_hand(icon, tag, code, static_cast<uint16_t>(size)) : 8;
  if (r == 0) {
    win::HGLOBAL refs = nullptr;
    int16_t refs_length = 0;
    r = ex_collect_expr_refs(code, icon, &refs, &refs_length);
    const int16_t ref_tag = static_cast<int16_t>(tag + 2000);
    if (r == 0)
      r = refs ? nd_put_hand(icon, ref_tag, refs, static_cast<uint16_t>(refs_length))
               : nd_delete_block(icon, ref_tag);
    if (refs) mem_free(refs);
  }
  mem_free(code);
  return r;
}

namespace {
int g_type_dialogs = 0;
}  // namespace
void map_response_type_dialog(IconId) {
  ++g_type_dialogs;
}
int map_response_type_dialog_count() {
  return g_type_dialogs;
}
