// Plug-in transitions: the transition service and the plug-in player.
#include "display/fxplugin.h"

#include <algorithm>
#include <cstring>

#include "display/fxset.h"
#include "display/screen_w.h"
#include "frame/clk.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "host/pending.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "win/kernel.h"

namespace {

FxService g_service{};
// The started service, or null. The lookups and the pending record go through it and answer 0 or
// null without one.
FxService* g_active = nullptr;

int compare_symbols(const void* a, const void* b, HandleArrayKey) {
  // All 32 bytes count, those after the terminator too, so entries and search keys must be zeroed
  // before the symbol is filled in. Case matters here, unlike in equal_nocase.
  return std::memcmp(static_cast<const FxPluginEntry*>(a)->symbol,
                     static_cast<const FxPluginEntry*>(b)->symbol, 32);
}

int compare_names(const void* a, const void* b, HandleArrayKey) {
  // Names of 64 bytes are compared by their first 32 only, so two that differ later count as the
  // same missing plug-in.
  return std::memcmp(a, b, 32);
}

// Folds ASCII letters only: "Wipe" equals "WIPE". It ends at a shared terminator or after 32
// bytes, so an unterminated symbol is not overrun.
bool equal_nocase(const char* a, const char* b) {
  for (int i = 0; i < 32; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

// Registry callback: 1 goes on to the next registration, 0 stops the scan, with the reason left in
// `user`. Registrations of another interface or lacking a needed value are skipped without an
// error. It appends to g_active, which must be set before the scan.
int scan_one(int32_t number, const VokIID* iid, VokInterface* registration, void* user) {
  auto* result = static_cast<VokResult*>(user);
  if (!vok_same_iid(iid, &IID_IVokAsset)) return 1;
  int32_t actor = 0;
  if (vok_registry_read_value(registration, "actorType", VOK_VALUE_INTEGER, &actor, sizeof actor) != VOK_OK ||
      actor != 2)
    return 1;
  FxPluginEntry e{};
  if (vok_registry_read_value(registration, "symbolString", VOK_VALUE_STRING, e.symbol, sizeof e.symbol) !=
      VOK_OK)
    return 1;
  e.registration = number;
  e.library = vok_registry_library(registration);
  e.entry = registration;
  e.keep = 1;
  // The array keeps the pointer after the callback returns, so it takes its own reference; a
  // failed append gives it back.
  vok_add_ref(registration);
  if (!wbs_append(&g_active->plugins, &e)) {
    vok_release(registration);
    *result = VOK_E_OUTOFMEMORY;
    return 0;
  }
  return 1;
}

void release_plugins(FxService* s) {
  // The check lets fx_service_stop call this on a service whose start failed before the array
  // existed. The array itself stays usable, only empty.
  if (!wbs_is_valid(&s->plugins)) return;
  const uint32_t n = wbs_count(&s->plugins);
  for (uint32_t i = 1; i <= n; ++i) {
    FxPluginEntry e{};
    wbs_get(&s->plugins, i, &e);
    if (e.entry) vok_release(e.entry);
  }
  wbs_remove_all(&s->plugins);
}

bool get_plugin(int n, FxPluginEntry* out) {
  // Numbers are 1-based positions in the sorted array. The entry copied out adds no reference, so
  // its pointer lasts only as long as the array holds the plug-in.
  if (!fx_plugin_valid(n)) return false;
  return wbs_get(&g_active->plugins, static_cast<uint32_t>(n), out) != 0;
}

void show_missing(const char* name) {
  if (fx_hooks().show_missing)
    fx_hooks().show_missing(name);
  else
    show_message(24, name);
}

// A host graphics context over a device context: a window surface when a
// window is given, else a bitmap in a memory device context; not owned,
// locked.
VokResult make_context(win::HDC dc, win::HWND window, VokInterface** out) {
  return vok_create_draw_context(dc.v, window.v, out);
}

}  // namespace

FxService* fx_service() {
  return &g_service;
}

// Overwrites the handles without freeing them, so it suits only a service that holds nothing; a
// started one goes through fx_service_stop.
void fx_service_init(FxService* service) {
  *service = FxService{};
}

VokResult fx_service_start(FxService* s) {
  // Starting the active service again first frees what it holds, which the new allocations would
  // otherwise overwrite.
  if (g_active == s) fx_service_stop(s);
  s->pending = mem_alloc(sizeof(PendingTransition), MEM_MOVABLE_ZERO);
  if (!s->pending || !wbs_create(&s->reported, 64, compare_names) ||
      !wbs_create(&s->plugins, sizeof(FxPluginEntry), compare_symbols)) {
    fx_service_stop(s);
    return VOK_E_OUTOFMEMORY;
  }
  // Must come before the scan, as scan_one appends through g_active.
  g_active = s;
  fx_install_store_hooks();
  VokResult result = VOK_OK;
  vok_enum_registry(scan_one, &result, 3);
  // A failed scan drops the partial list but leaves the service active, so the pending record
  // still works.
  if (result != VOK_OK) {
    release_plugins(s);
    return result;
  }
  // fx_find_plugin searches by this order, and a plug-in's number is its place in it. Numbers are
  // therefore settled only after the removals below.
  wbs_sort(&s->plugins, 0);
  // Of two neighbours equal without regard to case, the later one goes when
  // it was found by the scan, else the earlier one.
  for (uint32_t i = wbs_count(&s->plugins); i >= 2; --i) {
    FxPluginEntry a{}, b{};
    wbs_get(&s->plugins, i - 1, &a);
    wbs_get(&s->plugins, i, &b);
    if (!equal_nocase(a.symbol, b.symbol)) continue;
    const uint32_t gone = b.keep ? i : i - 1;
    FxPluginEntry e = gone == i ? b : a;
    // The array's reference is given back before the deletion loses the pointer.
    if (e.entry) vok_release(e.entry);
    wbs_delete(&s->plugins, gone);
  }
  return VOK_OK;
}

void fx_service_stop(FxService* s) {
  if (s->pending) {
    if (auto* p = static_cast<PendingTransition*>(mem_lock(s->pending))) {
      // The properties are a separate block reachable only through the record, so they are freed
      // before it.
      if (p->settings) mem_free(p->settings);
      mem_unlock(s->pending);
    }
    mem_free(s->pending);
  }
  // References are released while the array can still be read; freeing it first would leak them.
  release_plugins(s);
  if (wbs_is_valid(&s->plugins)) wbs_free(&s->plugins);
  if (wbs_is_valid(&s->reported)) wbs_free(&s->reported);
  if (g_active == s) g_active = nullptr;
  *s = FxService{};
}

// Each success needs one fx_pending_unlock. On failure the pointer is null and there is nothing to
// unlock.
int fx_pending_lock(PendingTransition** out) {
  *out = nullptr;
  if (!g_active || !g_active->pending) return 0;
  *out = static_cast<PendingTransition*>(mem_lock(g_active->pending));
  return *out ? 1 : 0;
}

int fx_pending_unlock() {
  if (!g_active || !g_active->pending) return 0;
  mem_unlock(g_active->pending);
  return 1;
}

int fx_find_plugin(const char* symbol) {
  if (!g_active || !symbol || !wbs_is_valid(&g_active->plugins)) return 0;
  FxPluginEntry key{};
  // Copies at most 31 characters into the zeroed key, which keeps it terminated and its tail zero
  // as compare_symbols needs. The result is the 1-based number, or 0 when none matches.
  std::strncpy(key.symbol, symbol, 31);
  return static_cast<int>(wbs_search_sorted(&g_active->plugins, &key, nullptr, 0));
}

VokInterface* fx_plugin_entry(int n) {
  FxPluginEntry e{};
  return get_plugin(n, &e) ? e.entry : nullptr;
}

int32_t fx_plugin_registration(int n) {
  FxPluginEntry e{};
  return get_plugin(n, &e) ? e.registration : 0;
}

void fx_plugin_symbol(int n, char* buffer, int size) {
  if (size <= 0) return;
  FxPluginEntry e{};
  buffer[0] = 0;
  if (!get_plugin(n, &e)) return;
  // Cut to fit with room for the terminator: size 5 turns "Dissolve" into "Diss". An invalid
  // number leaves an empty string.
  const size_t len = std::min<size_t>(strnlen(e.symbol, 32), static_cast<size_t>(size - 1));
  std::memcpy(buffer, e.symbol, len);
  buffer[len] = 0;
}

VokResult fx_plugin_library_name(int n, char* buffer, int size) {
  FxPluginEntry e{};
  if (!get_plugin(n, &e)) return VOK_E_NOTFOUND;
  return vok_library_file_name(e.registration, buffer, size);
}

int fx_plugin_valid(int n) {
  // Returns the number itself, so the result serves both as a test and as a value; 0 is never a
  // plug-in.
  return n >= 1 && n <= fx_plugin_count() ? n : 0;
}

int fx_plugin_count() {
  return g_active && wbs_is_valid(&g_active->plugins) ? static_cast<int>(wbs_count(&g_active->plugins)) : 0;
}

bool fx_plugin_read_int(int n, const char* key, int32_t* value) {
  VokInterface* entry = fx_plugin_entry(n);
  if (!entry) return false;
  int32_t v = 0;
  // The value may be stored as an integer or as flags, so both types are tried. The caller's
  // variable changes only on success, which lets a preset default stand.
  if (vok_registry_read_value(entry, key, VOK_VALUE_INTEGER, &v, sizeof v) != VOK_OK &&
      vok_registry_read_value(entry, key, VOK_VALUE_FLAGS, &v, sizeof v) != VOK_OK)
    return false;
  *value = v;
  return true;
}

bool fx_plugin_read_text(int n, const char* key, char* buffer, int size) {
  VokInterface* entry = fx_plugin_entry(n);
  if (!entry || size <= 0) return false;
  return vok_registry_read_value(entry, key, VOK_VALUE_STRING, buffer, static_cast<uint32_t>(size)) == VOK_OK;
}

// With a positive size this consumes `properties` on every path: freed here until the stream has
// accepted the handle, by the stream afterwards. With size 0 or less the handle stays with the
// caller.
VokResult fx_stream_properties(VokInterface* plugin, win::HGLOBAL properties, int32_t size) {
  if (size <= 0) return VOK_OK;
  VokInterface *setup = nullptr, *stream = nullptr;
  VokResult r = vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostMemoryStreamSetup, &setup,
                                     &IID_IVokHostStream, &stream);
  if (r != VOK_OK) {
    mem_free(properties);  // no stream took it
    return r;
  }
  const uint32_t n = static_cast<uint32_t>(size);
  const auto& ops = *reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops);
  r = ops.set_buffer(setup, n, 0, properties.v, n, 1024);
  if (r != VOK_OK) {
    mem_free(properties);
  } else {
    r = vok_op<VokLoadPropertiesOp>(plugin, VOK_ASSET_LOAD_PROPERTIES)(plugin, stream);
  }
  vok_release(stream);
  vok_release(setup);  // frees the properties with the stream
  return r;
}

VokResult fx_load_plugin_properties(VokInterface* plugin, IconId icon, int16_t tag) {
  win::HGLOBAL copy{};
  int32_t size = 0;
  if (icon) {
    copy = nd_get_hand(icon, tag);
    // This marker is not a null handle: null means the icon has no properties, which is no error.
    if (copy == TAG_NO_MEMORY) return VOK_E_OUTOFMEMORY;
    if (copy) size = static_cast<int32_t>(mem_get_size(copy));
  } else {
    PendingTransition* p = nullptr;
    if (fx_pending_lock(&p)) {
      if (p->settings && p->settings_size > 0) {
        // The smaller of the recorded size and the real block size keeps the stream from reading
        // past the block.
        size = std::min<int32_t>(p->settings_size, static_cast<int32_t>(mem_get_size(p->settings)));
        // The stream frees the handle it is given, while the record keeps its own until the
        // service stops, so the plug-in gets a duplicate.
        copy = size > 0 ? mem_dup(p->settings) : win::HGLOBAL{};
        if (size > 0 && !copy) {
          fx_pending_unlock();
          return VOK_E_OUTOFMEMORY;
        }
      }
      fx_pending_unlock();
    }
  }
  if (!copy) return VOK_OK;
  if (size <= 0) {
    mem_free(copy);
    return VOK_OK;
  }
  return fx_stream_properties(plugin, copy, size);
}

// Any failure before the begin call succeeds returns 0, and the player falls back to a plain copy.
int fx_play_plugin(int n, win::HDC destination, win::HDC source, const win::RECT* area, IconId icon,
                   int16_t name_tag, TransitionSettings* settings) {
  VokInterface* entry = fx_plugin_entry(n);
  if (!entry) return 0;
  int32_t caps = 0;
  fx_plugin_read_int(n, "transitionCaps", &caps);
  VokInterface* asset = nullptr;
  if (vok_registry_create(entry, &IID_IVokAsset, &asset) != VOK_OK || !asset) return 0;
  VokInterface* transition = nullptr;
  if (fx_load_plugin_properties(asset, icon, static_cast<int16_t>(name_tag + 2)) != VOK_OK ||
      vok_op<VokGetTransitionOp>(asset, VOK_ASSET_TRANSITION)(asset, &transition) != VOK_OK || !transition) {
    vok_release(asset);
    return 0;
  }
  VokInterface *from = nullptr, *to = nullptr;
  int ran = 0;
  if (make_context(source, win::HWND(), &from) == VOK_OK &&
      make_context(destination, scr_window(), &to) == VOK_OK) {
    // The field order differs from a RECT: top and left come first.
    const VokRect r{area->top, area->left, area->bottom, area->right};
    if (vok_op<VokBeginOp>(transition, VOK_TRANSITION_BEGIN)(transition, to, from, &r, settings) == VOK_OK) {
      ran = 1;
      const uint32_t start = clk_get_millis();
      int32_t finished = 0;
      // Duration 0 with steps -1 and -2 makes fx_pace only check Escape and poll the sound. The
      // plug-in sets its own progress from `elapsed`, refreshed before each step.
      for (int step = -1; !finished; step = -2) {
        if (!fx_pace(start, 0, 1, step)) break;
        settings->elapsed = static_cast<int32_t>(clk_get_millis() - start);
        if (vok_op<VokStepOp>(transition, VOK_TRANSITION_STEP)(transition, settings, &finished) != VOK_OK)
          break;
      }
      settings->elapsed = static_cast<int32_t>(clk_get_millis() - start);
      // Runs after every successful begin, whether the loop finished, was interrupted or failed.
      vok_op<VokEndOp>(transition, VOK_TRANSITION_END)(transition, settings);
    }
  }
  // Either context may be null, as the second is not created when the first fails.
  if (to) vok_release(to);
  if (from) vok_release(from);
  vok_release(transition);
  vok_release(asset);
  return ran;
}

void fx_report_missing(const char* name) {
  char entry[64] = {};
  if (name) std::strncpy(entry, name, 63);
  if (!g_active || !wbs_is_valid(&g_active->reported)) {
    show_missing(entry);
    return;
  }
  // A name already in the list is passed over silently, so each is shown once per started service.
  // Without a service there is no list, and it is shown every time.
  if (wbs_search_sorted(&g_active->reported, entry, nullptr, 0)) return;
  wbs_append(&g_active->reported, entry);
  // Restores the order that the next search depends on.
  wbs_sort(&g_active->reported, 0);
  show_missing(entry);
}
