// The asset component registry, kept sorted by symbol number.
#include "host/xasstreg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/dib.h"
#include "display/dib_w.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/pending_vok.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

std::vector<AssetRegEntry>& entries() {
  static std::vector<AssetRegEntry> v;
  return v;
}

// Icons larger than this in both directions are not used.
constexpr int32_t kIconLimit = 24;

// Palette bitmap, cursor and height from BWIcon, else colorIcon. The icon
// comes from a component, so the bitmap is checked whole before use and a
// damaged one gives no icon.
void load_icon(AssetRegEntry* e) {
  const char* key = "BWIcon";
  uint32_t size = vok_registry_value_size(e->registration, key);
  if (size == 0) size = vok_registry_value_size(e->registration, key = "colorIcon");
  if (size == 0) return;
  win::HGLOBAL block = mem_alloc(size, MEM_MOVABLE_ZERO);
  if (!block) return;
  if (vok_registry_read_value(e->registration, key, VOK_VALUE_BYTES, mem_lock(block), size) == VOK_OK) {
    mem_unlock(block);
    if (dib_block_is_sound(block)) {
      auto* h = static_cast<const DibHeader*>(mem_lock(block));
      const int32_t height = h->height < 0 ? -h->height : h->height;
      if (height <= kIconLimit || h->width <= kIconLimit) {
        e->bitmap = dib_to_ddb(h, 0, 0, win::HPALETTE{});
        e->cursor = dib_to_cursor(block);
        e->icon_height = int16_t(height);
      }
      mem_unlock(block);
    }
  } else {
    mem_unlock(block);
  }
  mem_free(block);
  e->hotspot_x = int16_t(e->icon_height / 2);
  e->hotspot_y = 0;
}

int scan_one(int32_t, const VokIID* iid, VokInterface* registration, void*) {
  if (!vok_same_iid(iid, &IID_IVokAsset)) return 1;
  int32_t actor = 0;
  if (vok_registry_read_value(registration, "actorType", VOK_VALUE_INTEGER, &actor, 4) != VOK_OK) return 1;
  if (actor == 1) xasstreg_add(registration, actor);
  return 1;
}

std::vector<AssetRegEntry>::iterator lower(uint32_t symbol) {
  return std::lower_bound(entries().begin(), entries().end(), symbol,
                          [](const AssetRegEntry& e, uint32_t s) { return e.symbol < s; });
}

}  // namespace

int32_t xasstreg_scan() {
  vok_enum_registry(scan_one, nullptr, 1);
  return 0;
}

void xasstreg_free_all() {
  auto& v = entries();
  while (!v.empty()) {
    AssetRegEntry& e = v.back();
    vok_release(e.registration);
    if (e.bitmap) win::DeleteObject(e.bitmap);
    if (e.cursor) win::DestroyCursor(e.cursor);
    v.pop_back();
  }
  v.shrink_to_fit();
}

VokResult xasstreg_add(VokInterface* registration, int32_t actor_type) {
  char name[33] = {};
  if (VokResult r =
          vok_registry_read_value(registration, "symbolString", VOK_VALUE_STRING, name, sizeof name))
    return r;
  const uint32_t symbol = symdict_intern(name, 0);
  if (!symbol) return VOK_E_NOMEMORY;
  auto at = lower(symbol);
  if (at != entries().end() && at->symbol == symbol) return VOK_OK;
  AssetRegEntry e{};
  e.symbol = symbol;
  e.registration = registration;
  e.library = vok_registry_library(registration);
  e.actor_type = actor_type;
  load_icon(&e);
  vok_add_ref(registration);
  entries().insert(at, e);
  return VOK_OK;
}

const AssetRegEntry* xasstreg_find(uint32_t symbol) {
  auto at = lower(symbol);
  return at != entries().end() && at->symbol == symbol ? &*at : nullptr;
}
const AssetRegEntry* xasstreg_find_actor(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  return e && e->actor_type == 1 ? e : nullptr;
}
win::HBITMAP xasstreg_bitmap(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  return e ? e->bitmap : win::HBITMAP{};
}
win::HCURSOR xasstreg_cursor(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  return e ? e->cursor : win::HCURSOR{};
}
int16_t xasstreg_icon_height(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  return e ? e->icon_height : 0;
}
int16_t xasstreg_hotspot_x(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  return e ? e->hotspot_x : 0;
}
int16_t xasstreg_hotspot_y(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  return e ? e->hotspot_y : 0;
}
int xasstreg_caps_bit(uint32_t symbol) {
  const AssetRegEntry* e = xasstreg_find(symbol);
  int32_t caps = 0;
  if (!e || vok_registry_read_value(e->registration, "assetCaps", VOK_VALUE_FLAGS, &caps, 4) != VOK_OK)
    return 0;
  return caps & 1;
}
int xasstreg_caps_bit_by_name(const char* name) {
  const uint32_t symbol = name ? symdict_find(name) : 0;
  return symbol ? xasstreg_caps_bit(symbol) : 0;
}
int xasstreg_count() {
  return int(entries().size());
}
const AssetRegEntry* xasstreg_entry_at(int index) {
  return index >= 1 && index <= xasstreg_count() ? &entries()[size_t(index - 1)] : nullptr;
}
int xasstreg_set_command(int index, int32_t command) {
  if (index < 1 || index > xasstreg_count()) return 0;
  entries()[size_t(index - 1)].command = command;
  return 1;
}
const AssetRegEntry* xasstreg_find_command(int32_t command) {
  for (const AssetRegEntry& e : entries())
    if (command && e.command == command) return &e;
  return nullptr;
}
