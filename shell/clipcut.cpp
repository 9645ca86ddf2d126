// Copy, Cut and Clear of the selected icons of one map: the block writer,
// the two caches with their pending links, and the removal of cut and
// cleared icons.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/xv.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "frame/fsp.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/utils.h"
#include "frame/waitcurs.h"
#include "host/ucdesc.h"
#include "shell/clip.h"
#include "shell/clip_internal.h"
#include "shell/cmdact.h"
#include "shell/guideobj.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/symdim.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "text/fontstk.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/gdi_metafile.h"
#include "win/gdi_text.h"

namespace {

constexpr int kMsgFull = 22, kMsgNoUndo = 6, kMsgLinks = 68, kMsgLocked = 267, kMsgFailed = 278;
constexpr int kWordMemory = 2;
constexpr uint32_t kMinimumFree = 131072;
constexpr int16_t kFirstKey = -30000, kLastKey = -2;
constexpr int kCopyMask = ND_COPY_DEEP | ND_COPY_MEDIA | ND_COPY_LIBRARY;
// A library's icon that the open piece links to.
constexpr IconAttrKey kAttrLinkedFromPiece = 6;

ClipCache g_clip, g_undo;

int16_t g_key = kFirstKey;
uint32_t g_last_tick = 0;
bool g_ticked = false;
CbHooks g_hooks;

void sorted_add(std::vector<uint16_t>* v, uint16_t x) {
  auto it = std::lower_bound(v->begin(), v->end(), x);
  if (it == v->end() || *it != x) v->insert(it, x);
}

bool has_key(const ClipCache& c, uint16_t key) {
  if (!c.held) return false;
  auto it = std::lower_bound(c.keys.begin(), c.keys.end(), key,
                             [](const ClipPendingKey& k, uint16_t v) { return k.key < v; });
  return it != c.keys.end() && it->key == key;
}

bool known_key(uint16_t key) {
  return has_key(g_clip, key) || has_key(g_undo, key);
}

uint16_t number(IconId icon) {
  return nd_id_number(icon);
}

bool contains(const std::vector<IconId>& sorted, IconId icon) {
  return std::binary_search(sorted.begin(), sorted.end(), icon);
}

std::vector<int> lists_of(IconId map) {
  if (nd_icon_type(map) == ND_FRAMEWORK) return {ND_LIST_ENTRY, ND_LIST_MAIN, ND_LIST_EXIT};
  return {ND_LIST_MAIN};
}

// ---- The selection walk ----

// Every icon of a subtree (all child lists), bounded.
void add_subtree(IconId icon, std::vector<IconId>* out, int depth = 0) {
  out->push_back(icon);
  if (depth > 4096) return;
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list)
    for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) add_subtree(c, out, depth + 1);
}

// What a taken icon carries below it: everything, except that of a
// container's attached icons only the selected ones go.
void add_taken(const ClipContext& c, IconId icon, std::vector<IconId>* out) {
  if (!cb_is_container(icon)) {
    add_subtree(icon, out);
    return;
  }
  out->push_back(icon);
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    for (IconId k = nd_first_child_in(icon, list); k; k = nd_next_sibling(k)) {
      if (list != ND_LIST_MAIN || contains(c.selected, k)) add_subtree(k, out);
    }
  }
}

// The top-level icons of the block in walk order.
std::vector<IconId> top_icons(const ClipContext& c) {
  std::vector<IconId> tops;
  for (int list : lists_of(c.map)) {
    for (IconId i = nd_first_child_in(c.map, list); i; i = nd_next_sibling(i)) {
      if (contains(c.selected, i)) {
        tops.push_back(i);
      } else if (cb_is_container(i)) {
        for (IconId k = nd_first_child_in(i, ND_LIST_MAIN); k; k = nd_next_sibling(k))
          if (contains(c.selected, k)) tops.push_back(k);
      }
    }
  }
  return tops;
}

// ---- References ----

struct Collect {
  ClipContext* c;
  uint16_t owner_copy;
  int error;
};

int collect_ref(RefRecord* r, void* user) {
  auto* k = static_cast<Collect*>(user);
  ClipTables& t = k->c->tables;
  const uint16_t slot = static_cast<uint16_t>(r->target & 0xFFFF);
  switch (r->kind) {
    case REF_VARIABLE:
      if (r->sub >= 1 && r->sub <= UT_MAX_USER) {
        const ClipVariableEntry e{static_cast<uint16_t>(r->sub),
                                  static_cast<int16_t>(slot) > 0 ? slot : static_cast<uint16_t>(0), 0, 0};
        auto it =
            std::lower_bound(t.variables.begin(), t.variables.end(), e, [](const auto& a, const auto& b) {
              return a.variable != b.variable ? a.variable < b.variable : a.owner < b.owner;
            });
        if (it == t.variables.end() || it->variable != e.variable || it->owner != e.owner)
          t.variables.insert(it, e);
      }
      return 1;
    case REF_FUNCTION:
    case REF_STYLE: {
      if (r->sub <= 0) return 1;
      auto& table = r->kind == REF_FUNCTION ? t.functions : t.styles;
      const uint16_t n = static_cast<uint16_t>(r->sub);
      auto it = std::lower_bound(table.begin(), table.end(), n,
                                 [](const ClipNumberEntry& a, uint16_t v) { return a.source < v; });
      if (it == table.end() || it->source != n) table.insert(it, {n, 0});
      return 1;
    }
    case REF_ICON:
    case REF_NAMED_ICON:
      if (static_cast<int16_t>(slot) > 0) sorted_add(&k->c->referenced, slot);
      return 1;
    default:
      k->error = CB_ERR_INTERNAL;
      return 0;
  }
}

int collect_referrer(const BkEntry* e, void* user) {
  sorted_add(static_cast<std::vector<uint16_t>*>(user), e->icon);
  return 1;
}

void collect_referrers(IconId icon, std::vector<uint16_t>* out) {
  for (int16_t kind : {REF_ICON, REF_NAMED_ICON}) {
    RefRecord key;
    ref_key_init(&key, kind, icon);
    BkList list;
    bk_list_init(&list, &key);
    if (bk_list_load(&list)) bk_list_each(&list, collect_referrer, out);
    bk_list_free(&list);
  }
}

// ---- Copying into the block ----

// Links after the previous sibling when there is one: linking by position
// walks the list, which a long run would pay for every icon.
void link_next(IconId icon, IconId parent, int list, int position, IconId previous) {
  if (previous) {
    nd_link_icon(icon, previous, 1);
  } else {
    nd_link_at(icon, parent, list, position);
  }
}

int copy_one(ClipContext* c, IconId source, IconId parent, int list, int position, IconId previous,
             IconId* out) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const IconId copy = nd_create_icon(CB_FILE, ND_MAP, "", 0);
    if (!copy) {
      if (attempt) return RM_ERR_MEMORY;
      nd_file_save(CB_FILE, 0);
      continue;
    }
    link_next(copy, parent, list, position, previous);
    const int r = nd_copy_icon(source, copy, kCopyMask);
    if (r == 0) {
      *out = copy;
      c->tables.icons.push_back({number(source), number(copy)});
      if (!c->first) c->first = source;
      return 0;
    }
    nd_unlink_icon(copy);
    nd_delete_icon(copy);
    if (attempt) return r;
    // Saving lets the store give up the records it holds in memory.
    nd_file_save(CB_FILE, 0);
  }
  return RM_ERR_MEMORY;
}

int copy_tree(ClipContext* c, IconId source, IconId parent, int list, int position, bool whole,
              IconId previous, IconId* made) {
  IconId copy = 0;
  if (int r = copy_one(c, source, parent, list, position, previous, &copy)) return r;
  *made = copy;
  Collect k{c, 0, 0};
  ref_walk_icon_refs(source, collect_ref, &k);
  if (k.error) return k.error;
  if (c->operation != CB_OP_COPY) collect_referrers(source, &c->referrers);
  const bool container = cb_is_container(source);
  if (container && !whole) c->header.attached = 1;
  for (int l = ND_LIST_MAIN; l <= ND_LIST_EXIT; ++l) {
    int at = 1;
    IconId last = 0;
    for (IconId k2 = nd_first_child_in(source, l); k2; k2 = nd_next_sibling(k2)) {
      const bool attached = container && l == ND_LIST_MAIN;
      if (attached && !whole && !contains(c->selected, k2)) continue;
      if (int r = copy_tree(c, k2, copy, l, at++, true, last, &last)) return r;
    }
  }
  return 0;
}

void add_style_one(ClipTables* t) {
  auto it = std::lower_bound(t->styles.begin(), t->styles.end(), 1,
                             [](const ClipNumberEntry& a, int v) { return a.source < v; });
  if (it == t->styles.end() || it->source != 1) t->styles.insert(it, {1, 0});
}

int copy_resources(ClipContext* c) {
  ClipTables& t = c->tables;
  // Variables came with the icons (the copy carries what it uses by name);
  // the table names their numbers in the block.
  for (ClipVariableEntry& e : t.variables) {
    e.copy_owner = 0;
    for (const ClipIconMapEntry& m : t.icons)
      if (e.owner && m.source == e.owner) e.copy_owner = m.copy;
    char name[UT_NAME_MAX + 8] = {};
    int n = 0;
    if (ut_stored_name(nd_make_id(c->source, 0), e.variable, name, sizeof name) == 0 && name[0])
      n = ut_find_user_variable(nd_make_id(CB_FILE, 0), name);
    if (n <= 0 &&
        ut_copy_variable(nd_make_id(c->source, 0), e.variable, nd_make_id(CB_FILE, 0), &n, 0, nullptr) != 0)
      n = 0;
    e.copy_variable = static_cast<uint16_t>(std::max(0, n));
  }
  for (ClipNumberEntry& e : t.functions) {
    int out = 0;
    cb_note_missing_library(c->source, e.source);
    if (ucd_copy_function(c->source, e.source, CB_FILE, &out, false) == 0)
      e.copy = static_cast<uint16_t>(out);
  }
  add_style_one(&t);
  // The navigate icons that the styles' hot text goes to come along under
  // the block's icon 3, unless they were taken anyway.
  std::vector<IconId> navigates;
  for (const ClipNumberEntry& e : t.styles) {
    uint16_t link = 0;
    if (const StyleSlot* slot = ts_lock_slot(e.source, c->source)) link = slot->icon;
    ts_unlock(c->source);
    const IconId nav = nd_make_id(c->source, link);
    if (!link || nd_icon_type(nav) != ND_NAVIGATE || contains(c->copied, nav) ||
        std::find(navigates.begin(), navigates.end(), nav) != navigates.end())
      continue;
    IconId copy = 0;
    if (int r = copy_one(c, nav, nd_make_id(CB_FILE, 3), ND_LIST_MAIN, 1, 0, &copy)) return r;
    navigates.push_back(nav);
  }
  for (ClipNumberEntry& e : t.styles) {
    const int n = ts_copy_style(e.source, c->source, CB_FILE, 0, nullptr);
    e.copy = static_cast<uint16_t>(n > 0 ? n : 0);
    if (e.source == 1 && n > 0) ts_set_kind(n, CB_FILE, 1);
  }
  return 0;
}

// ---- Pending links ----

struct Park {
  ClipContext* c;
  std::vector<uint16_t> copied;  // sorted numbers
  bool failed = false;
};

int park_ref(RefRecord* r, void* user) {
  auto* p = static_cast<Park*>(user);
  if (r->kind != REF_ICON && r->kind != REF_NAMED_ICON) return 1;
  const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
  if (slot <= 0 || !std::binary_search(p->copied.begin(), p->copied.end(), static_cast<uint16_t>(slot)))
    return 1;
  const int16_t key = cb_next_key();
  if (!key) {
    p->failed = true;
    return 0;
  }
  p->c->keys.push_back({static_cast<uint16_t>(key), static_cast<uint16_t>(slot)});
  ref_key_set_slot(r, static_cast<uint16_t>(key));
  return 1;
}

struct Unpark {
  const std::vector<ClipPendingKey>* keys;
};

int unpark_ref(RefRecord* r, void* user) {
  auto* u = static_cast<Unpark*>(user);
  if (r->kind != REF_ICON && r->kind != REF_NAMED_ICON && r->kind != REF_VARIABLE) return 1;
  const uint16_t slot = static_cast<uint16_t>(r->target & 0xFFFF);
  if (static_cast<int16_t>(slot) >= 0) return 1;
  for (const ClipPendingKey& k : *u->keys)
    if (k.key == slot) ref_key_set_slot(r, k.target);
  return 1;
}

// Points a write's pending references back at their icons.
void unpark(const ClipContext& c) {
  if (c.keys.empty()) return;
  Unpark u{&c.keys};
  for (uint16_t n : c.referrers) {
    const IconId icon = nd_make_id(c.source, n);
    if (nd_is_valid_icon(icon)) ref_walk_icon_refs(icon, unpark_ref, &u);
  }
}

void removal_runs(ClipContext* c, IconId parent, const std::vector<int>& lists, int depth) {
  for (int list : lists) {
    int position = 1;
    ClipRemovalRun run{};
    for (IconId i = nd_first_child_in(parent, list); i; i = nd_next_sibling(i), ++position) {
      if (contains(c->selected, i)) {
        if (!run.length)
          run = {number(parent), static_cast<int16_t>(position), static_cast<int16_t>(list), 0, number(i)};
        ++run.length;
        continue;
      }
      if (run.length) c->runs.push_back(run);
      run = {};
      if (depth < 64 && cb_is_container(i)) removal_runs(c, i, {ND_LIST_MAIN}, depth + 1);
    }
    if (run.length) c->runs.push_back(run);
  }
}

// ---- Caches ----

int release_ref(RefRecord* r, void*) {
  const uint16_t slot = static_cast<uint16_t>(r->target & 0xFFFF);
  if (static_cast<int16_t>(slot) >= 0 || known_key(slot)) return 1;
  // An icon link loses its target; a variable of a named icon names a
  // deleted icon (which also ends the named icon of the same expression).
  if (r->kind == REF_ICON) {
    ref_key_set_slot(r, 0);
  } else if (r->kind == REF_VARIABLE) {
    ref_key_set_slot(r, 0xFFFF);
    if (r->sub >= 1 && r->sub <= UT_MAX_USER) r->sub = 0;
  }
  return 1;
}

void release(ClipCache* c) {
  if (!c->held) return;
  // The cache gives up its keys first, so that only keys that the other
  // cache still knows stay pending.
  ClipCache gone = std::move(*c);
  *c = ClipCache{};
  for (uint16_t n : gone.referrers) {
    const IconId icon = nd_make_id(gone.file, n);
    if (nd_file_is_open(gone.file) && nd_is_valid_icon(icon)) ref_walk_icon_refs(icon, release_ref, nullptr);
  }
  if (gone.block) mem_free(gone.block);
}

void fill_cache(ClipCache* cache, const ClipContext& c) {
  cache->held = true;
  cache->header = c.header;
  cache->file = c.source;
  cache->referrers = c.referrers;
  cache->keys = c.keys;
  cache->external = c.external;
  cache->runs = c.runs;
  cache->removed.clear();
  cache->tops.clear();
  cache->tables = c.tables;
}

void empty_clipboard() {
  if (win::OpenClipboard(win::HWND())) {
    win::EmptyClipboard();
    win::CloseClipboard();
  }
  release(&g_clip);
}

// ---- The description picture ----

std::string title_of(IconId icon) {
  char t[ND_TITLE_MAX] = {};
  title_get(icon, t, sizeof t);
  return t;
}

win::HGLOBAL description_picture(const ClipContext& c, uint32_t length) {
  win::HDC dc = win::CreateMetaFileA(nullptr);
  if (!dc) return win::HGLOBAL();
  // The window's extent lets a player that chooses its own viewport scale
  // the picture; played as it is, a unit is a pixel.
  win::SetWindowOrgEx(dc, 0, 0, nullptr);
  win::SetWindowExtEx(dc, CB_PICTURE_WIDTH, CB_PICTURE_HEIGHT, nullptr);
  win::SetTextAlign(dc, win::TA_CENTER);
  win::SetBkMode(dc, win::TRANSPARENT);
  std::vector<std::string> lines;
  char line[512];
  int y = 20;
  const IconId owner =
      c.first ? nd_flowline_owner(nd_is_attached(c.first) ? nd_parent(c.first) : c.first) : 0;
  // The file's root map: icon 2 holds a library's icons, icon 1 a piece's.
  const IconId file_root = nd_make_id(c.source, nd_file_is_library(c.source) ? MAP_LIBRARY_ROOT : 1);
  const bool root = owner == file_root;
  if (c.tops == 1 && c.first) {
    const int symbol = map_icon_symbol(c.first);
    win::RECT white{134, 8, 166, 8 + sym_height(symbol)};
    win::FillRect(dc, &white, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
    sym_draw(dc, symbol, 134 + sym_hotspot_x(symbol), 8 + sym_hotspot_y(symbol));
    y = 8 + sym_height(symbol) + 5;
    std::snprintf(line, sizeof line, "Icon '%s'", title_of(c.first).c_str());
    lines.emplace_back(line);
    if (!root) {
      std::snprintf(line, sizeof line, "from map '%s'", title_of(owner).c_str());
      lines.emplace_back(line);
    }
  } else if (root) {
    std::snprintf(line, sizeof line, "%ld icons", static_cast<long>(c.tops));
    lines.emplace_back(line);
  } else {
    std::snprintf(line, sizeof line, "%ld icons from map '%s'", static_cast<long>(c.tops),
                  title_of(owner).c_str());
    lines.emplace_back(line);
  }
  char piece[48] = {};
  std::snprintf(piece, 41, "%s", title_of(file_root).c_str());
  char product[64] = {};
  str_load_resource(product, sizeof product, 0, 0);
  std::snprintf(line, sizeof line, "%s file '%s'", product, piece);
  lines.emplace_back(line);
  std::snprintf(line, sizeof line, "%d icon(s) total, %u K bytes", static_cast<int>(c.copied.size()),
                (length + 1023u) / 1024u);
  lines.emplace_back(line);
  char date[128] = {};
  intl_format_long_date(date, sizeof date, c.header.date);
  lines.emplace_back(date);
  for (size_t i = 0; i < lines.size(); ++i) {
    win::HGDIOBJ old = win::SelectObject(dc, fstk_font_handle(i == 0 ? (str_double_byte() ? 2 : 10) : 1));
    win::TextOutA(dc, CB_PICTURE_WIDTH / 2, y, lines[i].c_str(), static_cast<int>(lines[i].size()));
    win::SelectObject(dc, old);
    y += 15;
  }
  win::HMETAFILE mf = win::CloseMetaFile(dc);
  if (!mf) return win::HGLOBAL();
  win::HGLOBAL h = mem_alloc(sizeof(win::METAFILEPICT), MEM_MOVABLE_ZERO);
  if (!h) {
    win::DeleteMetaFile(mf);
    return h;
  }
  auto* p = static_cast<win::METAFILEPICT*>(mem_lock(h));
  p->mm = win::MM_ANISOTROPIC;
  p->xExt = CB_PICTURE_WIDTH;
  p->yExt = CB_PICTURE_HEIGHT;
  p->hMF = mf;
  mem_unlock(h);
  return h;
}

void free_picture(win::HGLOBAL h) {
  if (!h) return;
  auto* p = static_cast<win::METAFILEPICT*>(mem_lock(h));
  if (p && p->hMF) win::DeleteMetaFile(p->hMF);
  mem_unlock(h);
  mem_free(h);
}

bool put_on_clipboard(const ClipContext& c, win::HGLOBAL block, uint32_t length) {
  win::HGLOBAL picture = description_picture(c, length);
  fill_cache(&g_clip, c);
  if (!picture || !win::OpenClipboard(win::HWND())) {
    free_picture(picture);
    release(&g_clip);
    return false;
  }
  win::EmptyClipboard();
  const bool shown = static_cast<bool>(win::SetClipboardData(win::CF_METAFILEPICT, picture));
  if (!shown) free_picture(picture);
  const bool ok = shown && static_cast<bool>(win::SetClipboardData(cb_format() & 0xFFFF, block));
  win::CloseClipboard();
  if (!ok) release(&g_clip);
  return ok;
}

// ---- Removing the taken icons ----

int give_up_back_pointers(const ClipContext& c) {
  HandleArray gone, back;
  if (!ref_set_init(&gone)) return RM_ERR_MEMORY;
  if (!ref_set_init(&back)) {
    wbs_free(&gone);
    return RM_ERR_MEMORY;
  }
  bool ok = true;
  for (auto it = c.copied.rbegin(); it != c.copied.rend() && ok; ++it) {
    HandleArray refs;
    if (!ref_collect_icon_refs(*it, &refs)) {
      ok = false;
      break;
    }
    for (uint32_t i = 1, n = wbs_count(&refs); i <= n && ok; ++i) {
      RefRecord r{};
      wbs_get(&refs, i, &r);
      const bool icon_target = r.kind == REF_ICON || r.kind == REF_NAMED_ICON;
      if (icon_target && nd_id_file(static_cast<IconId>(r.target)) == c.source &&
          contains(c.copied, static_cast<IconId>(r.target)))
        continue;
      r.referrer = number(*it);
      ok = ref_set_add_with_referrer(&back, &r);
      r.count = 0;
      ok = ok && ref_set_add_with_referrer(&gone, &r);
    }
    wbs_free(&refs);
  }
  if (ok && !bk_apply_set(&gone)) {
    bk_apply_set(&back);
    ok = false;
  }
  wbs_free(&gone);
  wbs_free(&back);
  return ok ? 0 : RM_ERR_MEMORY;
}

void deselect_tree(IconId icon) {
  std::vector<IconId> all;
  add_subtree(icon, &all);
  for (IconId i : all) map_deselect_icon(i);
}

int remove_taken(ClipContext* c, const std::vector<IconId>& tops) {
  // A display open for editing that goes must be stored first.
  if (const IconId open = img_current_icon(); open && contains(c->copied, open)) {
    if (!tb_commit_text_edit() || !img_commit_edit()) return CB_ERR_INTERNAL;
  }
  // Back-pointers that the going icons hold at what stays, gathered in one
  // set so that each target's list is written once (the lists of targets
  // that go too go with them). This is the last step that can fail: on
  // failure the lists are put back and nothing has left the flowline.
  if (int r = give_up_back_pointers(*c)) return r;
  // The piece's links to a library's icons that go are broken rather than
  // left naming icon numbers that a later icon may take; the block's
  // copies keep their link names, by which Undo finds the links again.
  const bool library = nd_file_is_library(c->source);
  if (library) {
    const int piece = cur_piece_file();
    const int entry = cl_find_open_file(c->source);
    for (IconId i : c->copied)
      if (piece && entry && nd_get_attr(i, kAttrLinkedFromPiece)) clib_break_link(piece, entry, i);
  }
  for (auto it = c->copied.rbegin(); it != c->copied.rend(); ++it) {
    if (c->operation == CB_OP_CLEAR && g_clip.held && g_clip.file == c->source) {
      const uint16_t n = number(*it);
      if (std::binary_search(g_clip.external.begin(), g_clip.external.end(), n) ||
          std::binary_search(g_clip.referrers.begin(), g_clip.referrers.end(), n))
        g_clip.removed.push_back({n, static_cast<int16_t>(-static_cast<int>(n))});
    }
  }
  for (IconId top : tops) {
    if (!nd_is_valid_icon(top)) continue;
    if (nd_is_map_like(top)) map_close_windows_within(top);
    deselect_tree(top);
    map_clear_icon(top);
  }
  if (library) clwnd_refresh_file(c->source);
  std::sort(g_clip.removed.begin(), g_clip.removed.end(),
            [](const ClipRemovedIcon& a, const ClipRemovedIcon& b) { return a.icon < b.icon; });
  bool empty = true;
  for (int list : lists_of(c->map)) empty = empty && !nd_first_child_in(c->map, list);
  if (empty) {
    if (win::HWND w = map_window_of(c->map)) {
      const win::POINT at{100, 100};
      mark_place(w, MARK_PASTE, &at);
    }
  }
  return 0;
}

}  // namespace

// ---- Shared with the undo ----

ClipCache& cb_undo_cache() {
  return g_undo;
}
ClipCache& cb_clip_cache() {
  return g_clip;
}
void cb_empty_clipboard() {
  empty_clipboard();
}

const ClipCache& cb_clipboard_cache() {
  return g_clip;
}
const ClipCache& cb_undo_store() {
  return g_undo;
}

CbHooks& cb_hooks() {
  return g_hooks;
}

uint32_t cb_last_tick() {
  return g_last_tick;
}

int16_t cb_next_key() {
  for (int tries = 0; tries <= kLastKey - kFirstKey; ++tries) {
    const int16_t k = g_key;
    g_key = g_key >= kLastKey ? kFirstKey : static_cast<int16_t>(g_key + 1);
    if (!known_key(static_cast<uint16_t>(k))) return k;
  }
  return 0;
}

void cb_set_key_counter(int16_t next) {
  g_key = next < kFirstKey || next > kLastKey ? kFirstKey : next;
}

void cb_release_clipboard_cache() {
  release(&g_clip);
}

void cb_drop_undo_store() {
  release(&g_undo);
}

void cb_drop_caches() {
  release(&g_undo);
  release(&g_clip);
}

bool cb_close_dialogs_of(bool remove, bool ask, int file, const std::vector<IconId>& selection) {
  return !g_hooks.close_editors || g_hooks.close_editors(remove, ask, file, selection);
}

// The size that the selection's block is estimated at, and whether its
// tables fit their tagged entries.
static int estimate(const ClipContext& c, const std::vector<IconId>& tops, uint32_t* size) {
  std::vector<IconId> all;
  for (IconId t : tops) add_taken(c, t, &all);
  uint64_t bytes = 5000;
  ClipContext probe;
  probe.source = c.source;
  for (IconId i : all) {
    bytes += nd_icon_size(i);
    Collect k{&probe, 0, 0};
    ref_walk_icon_refs(i, collect_ref, &k);
  }
  *size = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x7FFFFFFF));
  if (all.size() * 4 > TAG_MAX_ENTRY || probe.tables.variables.size() * 8 > TAG_MAX_ENTRY ||
      (probe.tables.functions.size() + 1) * 4 > TAG_MAX_ENTRY ||
      (probe.tables.styles.size() + 1) * 4 > TAG_MAX_ENTRY)
    return CB_ERR_TOO_MANY;
  return 0;
}

int cb_write_block(ClipContext* c) {
  // 1. The header.
  c->header = ClipHeader{};
  c->header.signature = RM_SIG_CLIPBOARD;
  c->header.date = intl_now_seconds();
  // A paste knows its own block by date and tick: no two blocks of one
  // run share them.
  uint32_t tick = win::GetTickCount();
  if (g_ticked && static_cast<int32_t>(tick - g_last_tick) <= 0) tick = g_last_tick + 1;
  g_last_tick = tick;
  g_ticked = true;
  c->header.tick = tick;
  c->header.stamp = ut_instance_stamp();
  // 2. The copy walk.
  const std::vector<IconId> tops = top_icons(*c);
  const IconId root = nd_make_id(CB_FILE, 1);
  int position = 1;
  IconId last = 0;
  for (IconId t : tops) {
    const bool whole = !cb_is_container(t);
    if (int r = copy_tree(c, t, root, ND_LIST_MAIN, position++, whole, last, &last)) return r;
    ++c->tops;
  }
  c->copied.clear();
  for (IconId t : tops) add_taken(*c, t, &c->copied);
  std::sort(c->copied.begin(), c->copied.end());
  // 3. What the icons use, except for a Clear, whose icons go back into
  // their own file.
  if (c->operation == CB_OP_CLEAR) {
    c->tables.variables.clear();
    c->tables.functions.clear();
    c->tables.styles.clear();
  } else if (int r = copy_resources(c)) {
    return r;
  }
  // 4. The icon table by copy number; the locked flag.
  std::sort(c->tables.icons.begin(), c->tables.icons.end(),
            [](const ClipIconMapEntry& a, const ClipIconMapEntry& b) { return a.copy < b.copy; });
  if (c->operation != CB_OP_CLEAR && gd_locked_container(c->map, false)) c->header.locked = 1;
  // 5. The clipboard record.
  if (int r = cb_write_record(c->header, c->tables)) return r;
  // 6. Pending links, from the icons that stay to the icons that go.
  std::vector<uint16_t> copied;
  for (IconId i : c->copied) copied.push_back(number(i));
  c->external.clear();
  for (uint16_t n : c->referenced)
    if (!std::binary_search(copied.begin(), copied.end(), n)) c->external.push_back(n);
  if (c->operation != CB_OP_COPY) {
    std::vector<uint16_t> outside;
    for (uint16_t n : c->referrers)
      if (!std::binary_search(copied.begin(), copied.end(), n)) outside.push_back(n);
    c->referrers = outside;
    Park p{c, copied};
    for (uint16_t n : c->referrers) {
      const IconId icon = nd_make_id(c->source, n);
      if (!nd_is_valid_icon(icon)) continue;
      if (ref_walk_icon_refs(icon, park_ref, &p) != 0 || p.failed) {
        unpark(*c);
        return RM_ERR_MEMORY;
      }
    }
    std::sort(c->keys.begin(), c->keys.end(),
              [](const ClipPendingKey& a, const ClipPendingKey& b) { return a.key < b.key; });
    // 7. Where the runs of removed icons stood.
    removal_runs(c, c->map, lists_of(c->map), 0);
  }
  return 0;
}

int cb_copy_selection(EditAction* a) {
  // 1.
  if (!a->saved || !set_entry_count(a->saved)) return 0;
  // The inverse of an action that placed icons may come without its map:
  // the map is the one whose flowline shows the selection.
  IconId first_map = a->first_map;
  if (!first_map) {
    const IconId one = static_cast<IconId>(set32_get(a->saved, 1));
    first_map = nd_flowline_owner(nd_is_attached(one) ? nd_parent(one) : one);
  }
  if (!first_map) return 0;
  ClipContext c;
  c.operation = a->kind == ACT_CUT ? CB_OP_CUT : a->kind == ACT_CLEAR ? CB_OP_CLEAR : CB_OP_COPY;
  c.map = first_map;
  c.source = nd_id_file(c.map);
  for (int i = 0, n = set_entry_count(a->saved); i < n; ++i)
    c.selected.push_back(static_cast<IconId>(set32_get(a->saved, i + 1)));
  const bool removes = c.operation != CB_OP_COPY;
  // What goes off the flowline must be in the block: a container that goes
  // takes every attached icon with it, selected or not (the command layer
  // asks about this first, but not every caller has).
  if (removes) {
    const std::vector<IconId> chosen = c.selected;
    for (IconId i : chosen)
      if (cb_is_container(i))
        for (IconId k = nd_first_child_in(i, ND_LIST_MAIN); k; k = nd_next_sibling(k))
          c.selected.push_back(k);
  }
  std::sort(c.selected.begin(), c.selected.end());
  c.selected.erase(std::unique(c.selected.begin(), c.selected.end()), c.selected.end());
  // 2. Locked guide objects keep their icons.
  if (removes && (a->flags & ACT_FLAG_MENU)) {
    if (const IconId g = gd_locked_container(c.map, false)) {
      show_message(kMsgLocked, 2, title_of(g).c_str());
      return 0;
    }
  }
  // 3.
  CbBusy busy;
  if (!cb_close_dialogs_of(removes, true, c.source, c.selected)) {
    cmd_forget_undo();
    return 0;
  }
  const std::vector<IconId> tops = top_icons(c);
  if (tops.empty()) return 0;
  // A selection too large for its tables is refused before anything
  // changes.
  uint32_t size = 0;
  if (estimate(c, tops, &size) == CB_ERR_TOO_MANY) {
    show_message(kMsgFailed, oserr_error_text(CB_ERR_TOO_MANY));
    cmd_forget_undo();
    return 0;
  }
  // 4. The map's edit bracket.
  MuEditBracket bracket(a);
  if (!bracket.open()) {
    show_message(kMsgFull, kWordMemory);
    return 0;
  }
  // 5. Cut and Clear in a library break the piece's links to its icons.
  if (removes && a->sign >= 0 && nd_file_is_library(c.source)) {
    bool linked = false;
    for (IconId i : c.selected) linked = linked || nd_get_attr(i, kAttrLinkedFromPiece) != 0;
    if (linked && show_message(kMsgLinks) != 1) return 0;
  }
  // 6.
  if (c.operation != CB_OP_CLEAR) empty_clipboard();
  // 7, 8. The block.
  MemoryFile* file = nullptr;
  int error = cb_create_block_file(RM_SIG_CLIPBOARD, size, &file);
  if (!error) error = cb_write_block(&c);
  win::HGLOBAL block{};
  uint32_t length = 0;
  if (!error) error = nd_file_save(CB_FILE, 0);
  if (file) cb_close_block_file(file, error ? nullptr : &block, error ? nullptr : &length);
  if (!error && !block) error = RM_ERR_MEMORY;
  auto fail = [&](bool parked) {
    if (parked) unpark(c);
    if (block) mem_free(block);
    cmd_forget_undo();
    empty_clipboard();
    bracket.close();
    show_message(kMsgFull, kWordMemory);
    return 0;
  };
  // 9.
  bool undoable = removes;
  if (error) {
    if (c.operation != CB_OP_CLEAR) return fail(true);
    unpark(c);
    cmd_forget_undo();
    if (show_message(kMsgNoUndo) != 1) return 0;
    c.copied.clear();
    for (IconId t : tops) add_taken(c, t, &c.copied);
    std::sort(c.copied.begin(), c.copied.end());
    undoable = false;
  }
  // 10. The undo store and the clipboard.
  if (undoable && c.operation == CB_OP_CUT) {
    win::HGLOBAL copy = mem_dup(block);
    if (!copy) {
      cmd_forget_undo();
      if (show_message(kMsgNoUndo) != 1) return fail(true);
      undoable = false;
    } else {
      fill_cache(&g_undo, c);
      g_undo.block = copy;
      g_undo.length = length;
    }
  } else if (undoable) {
    fill_cache(&g_undo, c);
    g_undo.block = block;
    g_undo.length = length;
    block = win::HGLOBAL();
  }
  // From here on a failure points the parked links back before a cache
  // is released, so that none of them is cleared.
  if (c.operation != CB_OP_CLEAR) {
    if (!put_on_clipboard(c, block, length)) {
      unpark(c);
      release(&g_undo);
      return fail(false);
    }
    block = win::HGLOBAL();  // the clipboard's now
  }
  if (!removes) return 1;
  // 11. The removal.
  if (mem_get_available() < kMinimumFree) {
    unpark(c);
    release(&g_undo);
    return fail(false);
  }
  if (g_undo.held) {
    for (IconId i : c.copied)
      if (cb_is_container(i) && map_attached_known(i))
        g_undo.tops.emplace_back(number(i), static_cast<int16_t>(map_attached_top(i)));
  }
  if (int r = remove_taken(&c, tops)) {
    // The piece stays as before the Cut: the links come back, and the
    // clipboard keeps only a copy.
    unpark(c);
    release(&g_undo);
    g_clip.referrers.clear();
    g_clip.keys.clear();
    cmd_forget_undo();
    bracket.close();
    show_message(kMsgFailed, oserr_error_text(r));
    return 0;
  }
  nd_file_set_changed(c.source, true);
  bracket.close();
  return 1;
}
