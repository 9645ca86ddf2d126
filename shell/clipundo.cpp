// Undo of a Cut or Clear: the icons come back from the undo store where
// the removal runs say they stood, whole with their subtrees, and the links
// that other icons held to them are reconnected.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "engine/xv.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/waitcurs.h"
#include "frame/wnd_w.h"
#include "shell/clip.h"
#include "shell/clip_internal.h"
#include "shell/cmdact.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"

namespace {

constexpr int kMsgFull = 22, kWordDisk = 1, kWordMemory = 2;
constexpr uint32_t kNoticeChanged = 3;
constexpr int kCopyAll = ND_COPY_DEEP | ND_COPY_MEDIA | ND_COPY_LIBRARY;
constexpr IconAttrKey kAttrLinkedFromPiece = 6;

struct Restore {
  int file = 0;
  const ClipCache* store = nullptr;
  std::vector<IconId> placed;  // in the order made
  ClipPlaced placed_from;
  std::vector<IconId> tops;  // the icons put back where the runs stood
};

uint16_t source_of_copy(const ClipTables& t, uint16_t copy) {
  auto it = std::lower_bound(t.icons.begin(), t.icons.end(), copy,
                             [](const ClipIconMapEntry& e, uint16_t v) { return e.copy < v; });
  return it != t.icons.end() && it->copy == copy ? it->source : 0;
}

uint16_t copy_of_source(const ClipTables& t, uint16_t source) {
  for (const ClipIconMapEntry& e : t.icons)
    if (e.source == source) return e.copy;
  return 0;
}

void unique_title(IconId icon) {
  char title[ND_TITLE_MAX] = {};
  nd_get_title(icon, title, sizeof title);
  if (!title[0] || nd_icon_subtype(icon) == 8 || !title_conflicts(icon, title)) return;
  title_unique(nd_id_file(icon), title, sizeof title);
  nd_set_title(icon, title);
}

// Linked after the icon placed before it when there is one, so that a long
// run does not walk its list for every icon.
int place(Restore* r, IconId block_icon, IconId parent, int list, int position, IconId previous, bool select,
          IconId* out) {
  const IconId icon = nd_create_icon(r->file, ND_MAP, "", 0);
  if (!icon) return RM_ERR_MEMORY;
  if (previous) {
    nd_link_icon(icon, previous, 1);
  } else {
    nd_link_at(icon, parent, list, position);
  }
  r->placed.push_back(icon);
  if (int e = nd_copy_icon(block_icon, icon, kCopyAll)) return e;
  if (const uint16_t source = source_of_copy(r->store->tables, nd_id_number(block_icon))) {
    r->placed_from[source] = nd_id_number(icon);
    // A container shows the attached icons it showed before the removal.
    for (const auto& [container, top] : r->store->tops)
      if (container == source && cb_is_container(icon)) map_set_attached_top(icon, top);
  }
  if (select) map_select_icon(icon);
  unique_title(icon);
  *out = icon;
  return 0;
}

int place_subtree(Restore* r, IconId block_icon, IconId icon, int depth) {
  if (depth > 4096) return CB_ERR_INTERNAL;
  const bool container = cb_is_container(block_icon);
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    int position = 1;
    IconId made = 0;
    for (IconId b = nd_first_child_in(block_icon, list); b; b = nd_next_sibling(b)) {
      if (int e = place(r, b, icon, list, position++, made, container && list == ND_LIST_MAIN, &made))
        return e;
      if (int e = place_subtree(r, b, made, depth + 1)) return e;
    }
  }
  return 0;
}

int place_runs(Restore* r) {
  for (const ClipRemovalRun& run : r->store->runs) {
    const IconId parent = nd_make_id(r->file, run.parent);
    const uint16_t first_copy = copy_of_source(r->store->tables, run.first_icon);
    const IconId first = nd_make_id(CB_FILE, first_copy);
    if (!first_copy || !nd_is_valid_icon(first) || !nd_is_valid_icon(parent)) return CB_ERR_INTERNAL;
    int position = run.first;
    IconId b = first, made = 0;
    for (int k = 0; k < run.length; ++k, b = nd_next_sibling(b)) {
      if (!b) return CB_ERR_INTERNAL;
      if (int e = place(r, b, parent, run.list, position++, made, true, &made)) return e;
      r->tops.push_back(made);
      if (int e = place_subtree(r, b, made, 0)) return e;
    }
  }
  return 0;
}

void remove_placed(Restore* r) {
  cb_remove_icons(&r->placed);
  r->placed_from.clear();
  r->tops.clear();
}

// The icons put back are drawn on their flowlines, the paste hand moved
// behind them as after an insertion (its old place drawn again).
void show_restored(const Restore& r) {
  if (r.tops.empty()) return;
  mark_invalidate(MARK_PASTE);
  for (IconId icon : r.tops) {
    mark_icon_inserted(icon, true);
    // A container's titles of attached icons are listed in a box of its
    // own, which went with the icon.
    if (cb_is_container(icon) && !map_title_list_box(icon))
      if (win::HWND w = map_window_of(nd_flowline_owner(icon))) map_list_add(w, icon);
    map_redraw_icon(icon);
    nd_mark_changed(icon);
  }
}

// ---- Reconnecting ----

struct Fix {
  const Restore* r;
};

int fix_placed_ref(RefRecord* rr, void* user) {
  const Restore* r = static_cast<Fix*>(user)->r;
  if (rr->kind != REF_ICON && rr->kind != REF_NAMED_ICON && rr->kind != REF_VARIABLE) return 1;
  const int16_t slot = static_cast<int16_t>(rr->target & 0xFFFF);
  if (slot <= 0) return 1;
  auto it = r->placed_from.find(static_cast<uint16_t>(slot));
  if (it != r->placed_from.end()) {
    ref_key_set_slot(rr, it->second);
  } else if (rr->kind != REF_VARIABLE &&
             !nd_is_valid_icon(nd_make_id(r->file, static_cast<uint16_t>(slot)))) {
    ref_key_set_slot(rr, 0);
  }
  return 1;
}

void reconnect(Restore* r) {
  Fix f{r};
  for (IconId icon : r->placed) ref_walk_icon_refs(icon, fix_placed_ref, &f);
  cb_reconnect_pending(r->file, r->store->referrers, r->store->keys, r->placed_from);
  cb_commit_placed_refs(r->placed);
  cb_note_placed_again(r->placed_from);
}

// A library's restored icons that the piece linked to offer the piece's
// links, broken by the Cut or Clear, to point at them again, as a paste
// into a library does; the window lists them again.
void relink_library_icons(const Restore& r) {
  const int piece = cur_piece_file();
  const int entry = cl_find_open_file(r.file);
  ClibRelinkAsk ask;
  for (IconId icon : r.tops) {
    if (piece && entry && nd_get_attr(icon, kAttrLinkedFromPiece) &&
        !clib_relink_moved_icon(piece, icon, entry, entry, CLIB_MSG_RELINK_PASTED, &ask))
      break;
  }
  clwnd_refresh_file(r.file);
}

}  // namespace

int cb_undo_remove(EditAction* a) {
  ClipCache& store = cb_undo_cache();
  // 1.
  if (!a->saved || !store.held || !store.block) return 0;
  CbBusy busy;
  if (a->window) map_deselect_all(a->window);
  Restore r;
  r.file = store.file;
  r.store = &store;
  int error = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // 2. A copy of the block, so that the store stays whole for a retry.
    MemoryFile* file = nullptr;
    error = cb_open_block_file(store.block, store.length, RM_SIG_CLIPBOARD, &file);
    if (error) {
      if (attempt == 0) cb_empty_clipboard();
      continue;
    }
    // 3. The map's edit bracket.
    MuEditBracket bracket(a);
    if (!bracket.open()) {
      cb_close_block_file(file);
      error = RM_ERR_MEMORY;
      if (attempt == 0) cb_empty_clipboard();
      continue;
    }
    // 4.
    error = place_runs(&r);
    if (!error) {
      // 5, 6.
      reconnect(&r);
      show_restored(r);
      if (nd_file_is_library(r.file)) {
        relink_library_icons(r);
      } else {
        for (IconId icon : r.placed) {
          uint8_t record[16];
          ex_edit_record_icon(record, icon, 0);
          ex_broadcast_edit(kNoticeChanged, record);
        }
        // What the presentation shows and the libraries' link marks may
        // name the icons that came back.
        if (win::HWND shown = wnd_presentation_window()) win::InvalidateRect(shown, nullptr, 1);
        clwnd_redraw_link_columns();
      }
      // 7.
      bracket.close();
      cb_close_block_file(file);
      nd_file_set_changed(r.file, true);
      cb_drop_undo_store();
      return 1;
    }
    // 8. Whatever was placed goes again.
    remove_placed(&r);
    bracket.close();
    cb_close_block_file(file);
    if (attempt == 0 && error != RM_ERR_SHORT_WRITE) {
      cb_empty_clipboard();
      continue;
    }
    break;
  }
  show_message(kMsgFull, error == RM_ERR_SHORT_WRITE ? kWordDisk : kWordMemory);
  cmd_forget_undo();
  return 0;
}
