// The window register: entries in registration order in one HandleArray,
// looked up by window, by (kind, data) and by kind.
#include "shell/wlist.h"

#include "frame/ini_w.h"
#include "frame/wbs.h"
#include "frame/wnd_w.h"
#include "media/pending.h"
#include "shell/debug.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/windoid.h"

namespace {

// data is kept signed while the register's functions take and return it unsigned; the casts keep
// all 32 bits, so a lookup compares equal to what was registered.
struct WlEntry {
  int32_t data;
  uint16_t kind;
  win::HWND window;
  // Starts as 1 or 0, for the toolbar shown or not at registration; wl_enum_by_entry hands out its
  // address so that a visit can change it.
  int32_t toolbar_offset;
  void* drop;  // the media drop registration of kinds 1, 3 and 5
};

HandleArray g_list{};
bool g_made = false;

bool drop_kind(int kind) {
  return kind == WK_MAP || kind == WK_PRESENTATION || kind == WK_LIBRARY;
}

// The index of a window's entry, 0 when it has none.
uint32_t index_of(win::HWND window) {
  // Index 0 stands for no entry, since elements count from 1; the callers pass it straight to
  // entry_at, which refuses it.
  if (!g_made || !window) return 0;
  const uint32_t n = wbs_count(&g_list);
  wbs_lock(&g_list);
  uint32_t found = 0;
  for (uint32_t i = 1; i <= n && !found; ++i) {
    if (static_cast<WlEntry*>(wbs_element(&g_list, i))->window == window) found = i;
  }
  wbs_unlock(&g_list);
  return found;
}

bool entry_at(uint32_t index, WlEntry* out) {
  return index && wbs_get(&g_list, index, out);
}

void mark_refresh() {
  tbar_mark_stale(0);
  dbg_set_panel_refresh(1);
}

// The window of the first entry that matches.
template <typename Match>
win::HWND first_where(Match match) {
  // The match runs with the list locked and the loop ends at the first hit, so with duplicates the
  // earliest registered entry wins.
  if (!g_made) return win::HWND{};
  const uint32_t n = wbs_count(&g_list);
  wbs_lock(&g_list);
  win::HWND found{};
  for (uint32_t i = 1; i <= n && !found; ++i) {
    const auto* e = static_cast<const WlEntry*>(wbs_element(&g_list, i));
    if (match(*e)) found = e->window;
  }
  wbs_unlock(&g_list);
  return found;
}

int toolbar_on() {
  return wnd_hooks().toolbar_shown ? (wnd_hooks().toolbar_shown() ? 1 : 0) : 0;
}

}  // namespace

// The hooks are installed once the list exists; when it cannot be created, 0 is returned and they
// are left as they were.
int wl_init() {
  if (g_made) wbs_free(&g_list);
  g_made = wbs_create(&g_list, sizeof(WlEntry), nullptr) != 0;
  if (!g_made) return 0;
  ini_hooks().wizard_mode = wizard_mode;
  WndHooks& h = wnd_hooks();
  h.help_filter = hh_filter_message;
  h.register_window = [](win::HWND w, int kind, intptr_t data) {
    wl_register_window(w, kind, static_cast<uint32_t>(data));
  };
  h.unregister_window = wl_unregister_window;
  h.window_kind = wl_window_kind;
  windoid_update_caption_delta();
  windoid_install_hooks();
  return 1;
}

void wl_shutdown() {
  if (!g_made) return;
  // The drop targets the entries made go with the list.
  WlEntry e{};
  for (uint32_t i = 1, n = wbs_count(&g_list); i <= n; ++i)
    if (entry_at(i, &e) && e.drop) meddrop_revoke(e.drop);
  wbs_free(&g_list);
  g_made = false;
}

void wl_register_window(win::HWND window, int kind, uint32_t data) {
  if (!g_made) return;
  // The kind is cut to 16 bits, so -4 is stored as 65532; wl_find_window and
  // wl_first_window_of_kind cut their argument the same way and still match.
  WlEntry e{static_cast<int32_t>(data), static_cast<uint16_t>(kind), window, toolbar_on(), nullptr};
  if (drop_kind(kind)) e.drop = meddrop_register(window);
  // Without an entry nothing would hold the drop registration, so it is given back at once when
  // the append fails.
  if (!wbs_append(&g_list, &e) && e.drop) meddrop_revoke(e.drop);
  mark_refresh();
}

void wl_unregister_window(win::HWND window) {
  const uint32_t i = index_of(window);
  WlEntry e{};
  // The entry is copied out before its deletion, because the drop pointer is needed afterwards. An
  // unregistered window skips this block but still asks for the refresh.
  if (entry_at(i, &e)) {
    wbs_delete(&g_list, i);
    if (drop_kind(e.kind) && e.drop) meddrop_revoke(e.drop);
  }
  mark_refresh();
}

int wl_window_kind(win::HWND window) {
  WlEntry e{};
  return entry_at(index_of(window), &e) ? e.kind : 0;
}

uint32_t wl_window_data(win::HWND window) {
  WlEntry e{};
  return entry_at(index_of(window), &e) ? static_cast<uint32_t>(e.data) : 0;
}

void* wl_drop_registration(win::HWND window) {
  WlEntry e{};
  return entry_at(index_of(window), &e) ? e.drop : nullptr;
}

win::HWND wl_find_window(int kind, uint32_t data) {
  const auto k = static_cast<uint16_t>(kind);
  return first_where([&](const WlEntry& e) { return e.kind == k && static_cast<uint32_t>(e.data) == data; });
}

win::HWND wl_first_window_of_kind(int kind) {
  const auto k = static_cast<uint16_t>(kind);
  return first_where([&](const WlEntry& e) { return e.kind == k; });
}

uint32_t wl_count() {
  return g_made ? wbs_count(&g_list) : 0;
}

// Walks from the top of the stacking order down; windows without an entry have kind 0 and are
// passed over.
win::HWND wl_top_map_window() {
  for (win::HWND w = wnd_top_child(); w; w = wnd_next_window(w)) {
    const int kind = wl_window_kind(w);
    if (kind == WK_MAP || kind == WK_LIBRARY) return w;
  }
  return win::HWND{};
}

win::HWND wl_enum_child_windows(WlChildVisit visit, void* user) {
  const win::HWND top = wnd_top_child();
  if (!top) return win::HWND{};
  const win::HWND toolbar = wnd_hooks().toolbar ? wnd_hooks().toolbar() : win::HWND{};
  // Each window's neighbour is taken before the visit, which may close it
  // when it then answers 0.
  for (win::HWND w = wnd_bottom_child(); w;) {
    const win::HWND above = w == top ? win::HWND{} : wnd_prev_window(w);
    WlEntry e{};
    // A window without an entry is passed over without a visit. A visit's 0 returns that window's
    // handle, which may already be closed.
    if (w != toolbar && entry_at(index_of(w), &e) && !visit(w, e.kind, static_cast<uint32_t>(e.data), user))
      return w;
    w = above;
  }
  return win::HWND{};
}

win::HWND wl_enum_by_entry(WlEntryVisit visit, void* user) {
  if (!g_made) return win::HWND{};
  const uint32_t n = wbs_count(&g_list);
  wbs_lock(&g_list);
  win::HWND stopped{};
  for (uint32_t i = 1; i <= n && !stopped; ++i) {
    auto* e = static_cast<WlEntry*>(wbs_element(&g_list, i));
    // The visit gets a pointer into the locked element itself, so what it writes to the offset is
    // kept.
    if (!visit(e->window, e->kind, static_cast<uint32_t>(e->data), &e->toolbar_offset, user))
      stopped = e->window;
  }
  wbs_unlock(&g_list);
  return stopped;
}
