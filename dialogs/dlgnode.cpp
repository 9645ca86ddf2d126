// The node layer: the icon's snapshot for Cancel, the presentation window
// while the dialog is up, and marking changed what the dialog wrote.
#include "dialogs/dlgnode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/sim.h"
#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "frame/wbs.h"
#include "shell/cmdact.h"
#include "store/backref.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/tag.h"
#include "win/user.h"

using namespace win;

namespace {

constexpr int kPresentationAnswer = 62;
constexpr int kPresentationOffer = 28;

// What the dialog keeps of its icon from the moment it opened.
struct IconSnapshot {
  IconId icon;
  HGLOBAL header;    // the header entry with the title
  HGLOBAL data;      // the node data
  HandleArray refs;  // the references the icon held
  int32_t restored;  // put back by the author's Cancel
};

HGLOBAL block_of(HWND w) {
  return dlg_get_open_block(w);
}

bool get_snapshot(HWND w, IconSnapshot* out) {
  const HGLOBAL b = block_of(w);
  return b && tag_read(static_cast<const uint8_t*>(mem_deref(b)), mem_get_size(b), DLGNODE_TAG_SNAPSHOT, out,
                       sizeof *out) == sizeof *out;
}

bool put_snapshot(HWND w, const IconSnapshot& s) {
  const HGLOBAL b = block_of(w);
  return b && tag_put(b, DLGNODE_TAG_SNAPSHOT, &s, sizeof s);
}

void free_snapshot(IconSnapshot* s) {
  if (s->header) mem_free(s->header);
  if (s->data) mem_free(s->data);
  if (s->refs.block) wbs_free(&s->refs);
  *s = IconSnapshot{};
}

bool same_bytes(HGLOBAL a, HGLOBAL b) {
  if (!a || !b) return a == b;
  const uint32_t n = mem_get_size(a);
  if (n != mem_get_size(b)) return false;
  const bool same = std::memcmp(mem_lock(a), mem_lock(b), n) == 0;
  mem_unlock(a);
  mem_unlock(b);
  return same;
}

// Whether the icon differs from its snapshot: header, title or node data.
bool differs(const IconSnapshot& s) {
  HGLOBAL header = nd_snapshot_header(s.icon);
  HGLOBAL data = nd_data_copy(s.icon);
  // Without memory to compare, the safe answer is that it changed.
  const bool changed = !header || !data || !same_bytes(header, s.header) || !same_bytes(data, s.data);
  if (header) mem_free(header);
  if (data) mem_free(data);
  return changed;
}

// The icons noted as written, in the order they were first written.
std::vector<IconId> written(HWND w) {
  std::vector<IconId> icons;
  const HGLOBAL b = block_of(w);
  if (!b) return icons;
  uint16_t n = 0;
  const uint8_t* p =
      tag_locate(static_cast<const uint8_t*>(mem_deref(b)), mem_get_size(b), DLGNODE_TAG_WRITTEN, &n);
  icons.resize(p ? n / sizeof(IconId) : 0);
  if (!icons.empty()) std::memcpy(icons.data(), p, icons.size() * sizeof(IconId));
  return icons;
}

int32_t create(DialogEvent* record) {
  const HWND w = record->window;
  const HGLOBAL b = block_of(w);
  if (!b) return 0;
  // (a) the state before the dialog opened, applied again when it closes.
  SimSavedState before{};
  sim_save_state(&before);
  if (!tag_put(b, DLGNODE_TAG_PRESENTATION, &before, sizeof before)) return 0;
  // (b) the state while it is up, which the dialog may change.
  SimSavedState during{};
  sim_save_state(&during);
  DialogEvent offer = *record;
  offer.data = &during;
  dlg_window_event(w, kPresentationOffer, &offer);
  sim_restore_state(&during);
  // (c) the snapshot.
  cmd_forget_undo();
  IconSnapshot s{};
  s.icon = static_cast<IconId>(record->param);
  // The references first: walking them may settle flags in the header,
  // which the copies must then hold as they are.
  const bool refs = ref_collect_icon_refs(s.icon, &s.refs);
  s.header = refs ? nd_snapshot_header(s.icon) : HGLOBAL{};
  s.data = s.header ? nd_data_copy(s.icon) : HGLOBAL{};
  if (!s.data || !put_snapshot(w, s)) {
    free_snapshot(&s);
    return 0;
  }
  return 1;
}

void offer_default(DialogEvent* record) {
  auto* state = static_cast<SimSavedState*>(record->data);
  if (!state) return;
  DialogEvent ask = dlg_make_event(record->dialog, record->window, record->param);
  if (dlg_window_event(record->window, kPresentationAnswer, &ask)) {
    state->was_open = 1;
    state->behind = record->window;
  }
  state->running = 0;
  state->editor_icon = 0;
  state->caption_hidden = 1;
}

void cancelled(DialogEvent* record) {
  IconSnapshot s{};
  if (!get_snapshot(record->window, &s) || !s.header || !s.data) return;
  // Put back only onto the same place in the map: a moved icon, or one
  // that gained or lost attached icons, keeps its present data.
  if (!nd_restore_header(s.icon, s.header)) return;
  const bool stored = nd_data_store(s.icon, s.data) == 0;
  s.restored = stored ? 1 : 0;
  put_snapshot(record->window, s);
}

void closing(DialogEvent* record) {
  const HWND w = record->window;
  const HGLOBAL b = block_of(w);
  SimSavedState before{};
  if (b && tag_read(static_cast<const uint8_t*>(mem_deref(b)), mem_get_size(b), DLGNODE_TAG_PRESENTATION,
                    &before, sizeof before) == sizeof before) {
    SimSavedState now{};
    sim_save_state(&now);
    before.caption_hidden = now.caption_hidden;
    sim_restore_state(&before);
  }
  IconSnapshot s{};
  const bool has = get_snapshot(w, &s);
  const IconId icon = has ? s.icon : static_cast<IconId>(record->param);
  const std::vector<IconId> others = written(w);
  bool own = record->item == IDOK;
  if (!own && !(has && s.restored)) {
    // Closed without the snapshot put back: what the fields wrote stays,
    // so it must count as a change.
    own = has ? differs(s) : std::find(others.begin(), others.end(), icon) != others.end();
  }
  if (own) {
    nd_mark_changed(icon);
    bk_refresh_icon_refs(icon, has ? &s.refs : nullptr);
  }
  // Other icons are never put back.
  for (IconId other : others)
    if (other != icon && nd_is_valid_icon(other)) nd_mark_changed(other);
}

void end(DialogEvent* record) {
  IconSnapshot s{};
  if (!get_snapshot(record->window, &s)) return;
  free_snapshot(&s);
  if (const HGLOBAL b = block_of(record->window)) {
    tag_delete(b, DLGNODE_TAG_SNAPSHOT);
    tag_delete(b, DLGNODE_TAG_WRITTEN);
  }
}

}  // namespace

int32_t dlgnode_event(int event, DialogEvent* record, const void* table) {
  if (!record) return 0;
  switch (event) {
    case DLGE_CREATE:
      return create(record);
    case kPresentationOffer:
      offer_default(record);
      return 0;
    case DLGE_CANCELLED:
      cancelled(record);
      break;
    case DLGE_CLOSING:
      closing(record);
      break;
    case DLGE_END:
      end(record);
      break;
    case kPresentationAnswer:
      return 0;
    default:
      break;
  }
  return dlg_default_event(event, record, table);
}

void dlgnode_note_write(HWND window, IconId icon) {
  const HGLOBAL b = block_of(window);
  if (!b || !icon) return;
  std::vector<IconId> icons = written(window);
  if (std::find(icons.begin(), icons.end(), icon) != icons.end()) return;
  icons.push_back(icon);
  tag_put(b, DLGNODE_TAG_WRITTEN, icons.data(), static_cast<uint16_t>(icons.size() * sizeof(IconId)));
}

bool dlgnode_has_snapshot(HWND window) {
  IconSnapshot s{};
  return get_snapshot(window, &s);
}

void dlgnode_set_caption(HWND window) {
  char name[2 * ND_TITLE_MAX + 4] = "";
  clib_entry_title(static_cast<IconId>(dlg_get_param(window)), name, sizeof name);
  SetWindowTextA(window, name);
}
