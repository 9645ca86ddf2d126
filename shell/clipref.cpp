// Bringing icons back out of a block, shared by Paste and by the Undo of a
// Cut or Clear: pending links of other icons pointed at the new copies,
// the placed icons' back-pointers committed in one set, and the placed
// icons taken out again when the operation fails.
#include <algorithm>
#include <vector>

#include "frame/message.h"
#include "frame/waitcurs.h"
#include "host/script.h"
#include "host/ucdesc.h"
#include "shell/clip_internal.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "store/backref.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/ref.h"

namespace {

constexpr int kMsgNoLibrary = 225;

struct Pending {
  const std::vector<ClipPendingKey>* keys;
  const ClipPlaced* placed;
};

int fix_pending_ref(RefRecord* r, void* user) {
  const Pending& p = *static_cast<Pending*>(user);
  if (r->kind != REF_ICON && r->kind != REF_NAMED_ICON && r->kind != REF_VARIABLE) return 1;
  const uint16_t slot = static_cast<uint16_t>(r->target & 0xFFFF);
  if (static_cast<int16_t>(slot) >= 0) return 1;
  auto k = std::lower_bound(p.keys->begin(), p.keys->end(), slot,
                            [](const ClipPendingKey& e, uint16_t v) { return e.key < v; });
  if (k == p.keys->end() || k->key != slot) return 1;
  if (const uint16_t now = cb_placed_copy(*p.placed, k->target)) ref_key_set_slot(r, now);
  return 1;
}

}  // namespace

uint16_t cb_placed_copy(const ClipPlaced& placed, uint16_t source) {
  auto it = placed.find(source);
  return it != placed.end() ? it->second : 0;
}

void cb_reconnect_pending(int file, const std::vector<uint16_t>& referrers,
                          const std::vector<ClipPendingKey>& keys, const ClipPlaced& placed) {
  Pending p{&keys, &placed};
  for (uint16_t n : referrers) {
    const IconId icon = nd_make_id(file, n);
    if (!nd_is_valid_icon(icon)) continue;
    HandleArray before;
    const bool have = ref_collect_icon_refs(icon, &before);
    ref_walk_icon_refs(icon, fix_pending_ref, &p);
    bk_refresh_icon_refs(icon, have ? &before : nullptr);
    if (have) wbs_free(&before);
  }
}

void cb_commit_placed_refs(const std::vector<IconId>& placed) {
  HandleArray all;
  if (!ref_set_init(&all)) return;
  for (IconId icon : placed) {
    HandleArray refs;
    if (!ref_collect_icon_refs(icon, &refs)) continue;
    for (uint32_t i = 1, n = wbs_count(&refs); i <= n; ++i) {
      RefRecord rec{};
      wbs_get(&refs, i, &rec);
      const int16_t slot = static_cast<int16_t>(rec.target & 0xFFFF);
      if ((rec.kind == REF_ICON || rec.kind == REF_NAMED_ICON) && slot <= 0) continue;
      rec.referrer = nd_id_number(icon);
      ref_set_add_with_referrer(&all, &rec);
    }
    wbs_free(&refs);
  }
  bk_apply_set(&all);
  wbs_free(&all);
}

void cb_note_placed_again(const ClipPlaced& placed) {
  for (ClipRemovedIcon& e : cb_clip_cache().removed)
    if (const uint16_t now = cb_placed_copy(placed, e.icon)) e.now = static_cast<int16_t>(now);
}

void cb_remove_icons(std::vector<IconId>* placed) {
  for (auto it = placed->rbegin(); it != placed->rend(); ++it) {
    map_deselect_icon(*it);
    map_forget_attached(*it);
    nd_unlink_icon(*it);
    nd_delete_icon(*it);
  }
  placed->clear();
}

bool cb_is_container(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return t == ND_INTERACTION || t == ND_DECISION || t == ND_FRAMEWORK;
}

CbBusy::CbBusy() {
  waitcurs_begin();
}
CbBusy::~CbBusy() {
  waitcurs_end();
}

void cb_note_missing_library(int file, int number) {
  // A scripting component's method never has a library of its own.
  if (script_is_function(file, number)) return;
  // A reference is read whole or not at all: room for the longest.
  std::vector<uint8_t> stored(0xFFFF);
  if (ucd_library_ref(file, number, stored.data(), static_cast<uint16_t>(stored.size()))) return;
  char name[UCD_NAME_MAX + 1] = {};
  if (ucd_get_function_name(file, number, name, sizeof name) == 0) return;
  show_message(kMsgNoLibrary, name);
}
