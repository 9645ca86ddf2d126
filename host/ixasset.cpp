// The per-icon asset cache and its idle list.
#include "host/ixasset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/extrig.h"
#include "fileops/cldisp.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "host/pending.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokstart.h"
#include "host/vokurl.h"
#include "host/xasstreg.h"
#include "host/xfsp.h"
#include "host/xtoolreg.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/rmlru.h"
#include "store/title.h"
#include "win/kernel.h"

// The idle list: head the most recently idle node, tail the least.
struct IdleList {
  static AssetNodeCache*& head() {
    static AssetNodeCache* h = nullptr;
    return h;
  }
  static AssetNodeCache*& tail() {
    static AssetNodeCache* t = nullptr;
    return t;
  }
};

namespace {

std::vector<std::pair<IconId, AssetNodeCache*>>& cache() {
  static std::vector<std::pair<IconId, AssetNodeCache*>> v;
  return v;
}
uint32_t g_total_bytes = 0;

auto lower(IconId icon) {
  return std::lower_bound(cache().begin(), cache().end(), icon,
                          [](const std::pair<IconId, AssetNodeCache*>& e, IconId i) { return e.first < i; });
}

uint32_t media_cache_bytes() {
  return ix_total_bytes();
}
uint32_t media_cache_oldest() {
  return ix_oldest_tick();
}
uint32_t media_cache_free(uint32_t wanted, uint32_t* items) {
  if (items) *items = 0;
  return ix_purge(wanted);
}
const RmMediaCache kMediaCache = {media_cache_bytes, media_cache_oldest, media_cache_free};

}  // namespace

// ---- Nodes ----

AssetNodeCache::~AssetNodeCache() {
  unlist();
  g_total_bytes -= bytes_;
  bytes_ = 0;
  // The base releases the asset; its close must not list this node again.
  locks_ = 1;
  destroy_data();
}

bool AssetNodeCache::idle() const {
  return locks_ <= 0 && media_open() && !(dirty() & ASSET_DIRTY_MEDIA);
}

void AssetNodeCache::unlist() {
  if (!listed_) return;
  if (prev_)
    prev_->next_ = next_;
  else
    IdleList::head() = next_;
  if (next_)
    next_->prev_ = prev_;
  else
    IdleList::tail() = prev_;
  next_ = prev_ = nullptr;
  listed_ = false;
}

void AssetNodeCache::list_at_head() {
  unlist();
  next_ = IdleList::head();
  prev_ = nullptr;
  if (next_)
    next_->prev_ = this;
  else
    IdleList::tail() = this;
  IdleList::head() = this;
  listed_ = true;
  last_use_ = win::GetTickCount();
}

void AssetNodeCache::touch() {
  if (listed_) list_at_head();
}

void AssetNodeCache::reevaluate() {
  const bool now = idle();
  if (now && !listed_)
    list_at_head();
  else if (!now && listed_)
    unlist();
}

void AssetNodeCache::lock() {
  if (++locks_ == 1)
    reevaluate();
  else
    touch();
}

void AssetNodeCache::unlock() {
  if (--locks_ == 0) reevaluate();
}

void AssetNodeCache::recount_memory() {
  g_total_bytes -= bytes_;
  bytes_ = 0;
  if (media_open() && asset()) {
    int32_t n = 0;
    if (ops()->get_media_memory(asset(), &n) == VOK_OK && n > 0) bytes_ = uint32_t(n);
  }
  g_total_bytes += bytes_;
}

VokResult AssetNodeCache::load_props() {
  return load_props_from_icon(icon_, ASSET_TAG_PROPS);
}

VokResult AssetNodeCache::save_props() {
  return save_props_to_icon(icon_, ASSET_TAG_PROPS);
}

const VokIID CLSID_VokHostFileStream = {
    0xAC721BD9, 0x0015, 0x3F3E, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
const VokIID IID_IVokHostFileStream = {
    0xAC6B6FA2, 0x000E, 0x3DD0, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

namespace {

// The viewer services' file access: a file opened for reading (operation 6,
// mode 1) and a stream over it (operation 24, with a buffer size).
using FileAccessOpen = VokResult (*)(VokInterface*, const char* path, uint32_t mode);
using FileAccessStream = VokResult (*)(VokInterface*, uint32_t buffer, VokInterface** out);
constexpr int kFileAccessOpen = 6;
constexpr int kFileAccessStream = 24;
constexpr uint32_t kFileStreamBuffer = 1024;

// The linked file's stream, found as the piece finds files: as given, along
// the search path, beside the piece.
VokResult open_linked_file(const std::string& text, VokInterface** out) {
  *out = nullptr;
  std::string path = text;
  FilePath* found = nullptr;
  if (open_locate_file(text.c_str(), &found) && found) {
    char full[FSP_BUFFER] = "";
    if (fsp_get_full_text(found, full, sizeof full) == 0) path = full;
  }
  fsp_free(found);
  VokInterface* access = nullptr;
  VokResult r = plugin_create_instance(static_cast<VokHost*>(vok_host_object()), &CLSID_VokHostFileStream,
                                       &IID_IVokHostFileStream, &access);
  if (r != VOK_OK) return r;
  r = reinterpret_cast<FileAccessOpen>(access->ops[kFileAccessOpen])(access, path.c_str(), 1);
  if (r == VOK_OK)
    r = reinterpret_cast<FileAccessStream>(access->ops[kFileAccessStream])(access, kFileStreamBuffer, out);
  vok_unk_release(access);
  return r;
}

}  // namespace

VokResult AssetNodeCache::open_media() {
  ix_make_room(ASSET_MEDIA_ROOM);
  // Linked media come from the icon's location; an icon without one, or
  // whose media live in the piece, reads its record.
  const bool linked = nd_media_is_linked(icon_) && !(caps() & ASSET_CAP_MEDIA_IN_RECORD);
  const std::string text =
      linked ? xfsp_location_path(icon_, ASSET_TAG_LOCATION).substr(0, 410) : std::string();
  if (text.empty()) {
    const RecordId record = cl_display_record(icon_);
    if (!record) return VOK_OK;  // no media stored yet
    return load_media_record(record);
  }
  VokInterface* stream = nullptr;
  VokResult r = xfsp_is_url(text) ? url_open_stream(text.c_str(), &stream) : open_linked_file(text, &stream);
  if (r == VOK_OK && !stream) r = VOK_E_NOTAVAILABLE;
  if (r == VOK_OK) r = load_media_from_stream(stream);
  if (stream) vok_unk_release(stream);
  return r;
}

VokResult AssetNodeCache::save_media() {
  RecordId record = cl_display_record(icon_);
  bool made = false;
  if (!record) {
    const uint16_t number = rm_new_record(rm_make_id(nd_id_file(icon_), 1), ASSET_MEDIA_RECORD_TYPE);
    if (!number) return ASSET_E_NO_RECORD;
    record = rm_make_id(nd_id_file(icon_), number);
    made = true;
  }
  uint32_t size = 0;
  const VokResult r = save_media_record(record, &size);
  if (made) {
    if (r != VOK_OK || size == 0) rm_delete_record(record);
    if (r == VOK_OK) nd_set_attr(icon_, ASSET_ATTR_MEDIA_RECORD, size ? rm_id_number(record) : 0);
  }
  return r;
}

// ---- The cache ----

int32_t icon_asset_cache_start() {
  cache().clear();
  rm_set_asset_media_cache(&kMediaCache);
  // Watches of the assets' own expressions report to their assets.
  ex_set_trigger_handler(TRIG_COMPONENT, vok_expr_watch_handler);
  return 0;
}

void ix_cache_free_all() {
  auto& v = cache();
  while (!v.empty()) {
    AssetNodeCache* n = v.back().second;
    v.pop_back();
    delete n;
  }
  v.shrink_to_fit();
  rm_set_asset_media_cache(nullptr);
}

AssetNodeCache* ix_find(IconId icon) {
  auto at = lower(icon);
  return at != cache().end() && at->first == icon ? at->second : nullptr;
}

VokInterface* ix_find_actor(IconId icon) {
  const AssetNodeCache* n = ix_find(icon);
  const AssetListener* l = n ? n->listeners() : nullptr;
  return l ? l->actor : nullptr;
}

AssetNodeCache* ix_take(IconId icon) {
  auto at = lower(icon);
  if (at == cache().end() || at->first != icon) return nullptr;
  AssetNodeCache* n = at->second;
  cache().erase(at);
  return n;
}

VokResult ix_insert(AssetNodeCache* node, IconId icon) {
  auto at = lower(icon);
  if (at != cache().end() && at->first == icon) return VOK_E_BADARG;
  cache().insert(at, {icon, node});
  return VOK_OK;
}

int ix_count() {
  return int(cache().size());
}

AssetNodeCache* ix_entry_at(int index) {
  return index >= 1 && index <= ix_count() ? cache()[size_t(index - 1)].second : nullptr;
}

AssetNodeCache* ix_find_by_asset(VokInterface* asset) {
  for (auto& e : cache())
    if (asset && e.second->asset() == asset) return e.second;
  return nullptr;
}

IconId ix_icon_of_asset(VokInterface* asset) {
  AssetNodeCache* n = ix_find_by_asset(asset);
  return n ? n->icon() : 0;
}

AssetListener* ix_node_listeners(AssetNodeCache* node) {
  return node ? node->listeners() : nullptr;
}

namespace {
uint32_t icon_symbol(IconId icon) {
  char name[64] = {};
  if (!nd_get_str(icon, ASSET_TAG_SYMBOL, name, sizeof name) || !name[0]) return 0;
  return symdict_intern(name, 0);
}
}  // namespace

VokResult ix_get_instance(IconId icon, uint32_t value, AssetNodeCache** out) {
  *out = ix_find(icon);
  return *out ? VOK_OK : ix_create_instance(icon, value, out);
}

VokResult ix_create_instance(IconId icon, uint32_t value, AssetNodeCache** out) {
  *out = nullptr;
  char name[64] = {};
  if (!nd_get_str(icon, ASSET_TAG_SYMBOL, name, sizeof name) || !name[0]) return VOK_E_NOTAVAILABLE;
  const uint32_t symbol = symdict_intern(name, 0);
  if (!symbol) return VOK_E_NOMEMORY;
  const AssetRegEntry* entry = xasstreg_find_actor(symbol);
  if (!entry) return ASSET_E_NO_COMPONENT;
  auto* node = new (std::nothrow) AssetNodeCache(icon);
  if (!node) return VOK_E_NOMEMORY;
  if (ix_insert(node, icon) != VOK_OK) {
    delete node;
    return VOK_E_NOMEMORY;
  }
  const VokResult r = ix_init_node(node, entry->registration, value);
  if (r != VOK_OK) {
    ix_take(icon);
    delete node;
    return r;
  }
  *out = node;
  return VOK_OK;
}

VokResult ix_init_node(AssetNodeCache* node, VokInterface* registration, uint32_t value) {
  VokResult r = node->create_from_entry(reinterpret_cast<RegDictionary*>(registration));
  if (r != VOK_OK) return r;
  const IconId icon = node->icon();
  if (nd_get_attr(icon, ASSET_ATTR_INITIALISED)) {
    r = node->load();
  } else {
    r = node->init_new(value);
    if (r == VOK_OK) nd_set_attr(icon, ASSET_ATTR_INITIALISED, 1);
  }
  return r;
}

void ix_release_all() {
  for (size_t i = cache().size(); i-- > 0;) {
    AssetNodeCache* n = cache()[i].second;
    n->save_dirty_media();
    n->save_dirty_props();
  }
}

void ix_drop_unwatched() {
  auto& v = cache();
  for (size_t i = v.size(); i-- > 0;) {
    if (v[i].second->listeners()) continue;
    AssetNodeCache* n = v[i].second;
    v.erase(v.begin() + std::ptrdiff_t(i));
    delete n;
  }
}

VokResult ix_save_icon_asset(IconId icon) {
  AssetNodeCache* n = nullptr;
  if (VokResult r = ix_get_instance(icon, 1, &n)) return r;
  if (n->dirty() & ASSET_DIRTY_MEDIA) n->refresh();
  VokResult r = n->save_dirty_media();
  const VokResult p = n->save_dirty_props();
  return r != VOK_OK ? r : p;
}

bool ix_is_uninitialized(IconId icon) {
  return nd_get_attr(icon, ASSET_ATTR_INITIALISED) == 0;
}

int ix_display_name(IconId icon, char* buffer, int size) {
  const AssetRegEntry* e = xasstreg_find(icon_symbol(icon));
  if (!e || !buffer || size <= 0) return 0;
  return vok_registry_read_value(e->registration, "displayNameString", VOK_VALUE_STRING, buffer,
                                 uint32_t(size)) == VOK_OK
             ? 1
             : 0;
}

uint32_t ix_icon_picture(IconId icon) {
  const uint32_t symbol = icon_symbol(icon);
  return symbol && xasstreg_bitmap(symbol) ? (symbol | 0x80000000u) : 77u;
}

win::HCURSOR ix_drag_cursor(IconId icon) {
  return xasstreg_cursor(icon_symbol(icon));
}

int ix_caps_bit(IconId icon) {
  const uint32_t symbol = icon_symbol(icon);
  return symbol ? xasstreg_caps_bit(symbol) : 0;
}

// ---- Memory ----

uint32_t ix_total_bytes() {
  return g_total_bytes;
}

uint32_t ix_purgeable_bytes() {
  uint32_t n = 0;
  for (AssetNodeCache* i = IdleList::head(); i; i = i->idle_next()) n += i->bytes();
  return n;
}

uint32_t ix_oldest_tick() {
  return IdleList::tail() ? IdleList::tail()->last_use() : 0xFFFFFFFFu;
}

uint32_t ix_purge(uint32_t wanted) {
  uint32_t freed = 0;
  while (freed < wanted && IdleList::tail()) {
    AssetNodeCache* n = IdleList::tail();
    freed += n->bytes();
    n->close();
    if (IdleList::tail() == n) n->leave_idle_list();
  }
  return freed;
}

void ix_make_room(uint32_t needed) {
  for (;;) {
    const uint32_t available = mem_get_available();
    if (available >= needed || ix_purge(needed - available) == 0) return;
  }
}

namespace {

constexpr int kStrUntitled = 1232;
constexpr int kMsgNoMedia = 280;
constexpr uint32_t kCreatedByInsert = 3;
constexpr size_t kSymbolMax = 32;

// The name, cut by whole characters, and the suffix within a title's room.
std::string fitted_title(const char* name, const std::string& suffix) {
  const size_t room = size_t(ND_TITLE_MAX - 1) - suffix.size();
  size_t end = 0;
  for (size_t i = 0; name[i];) {
    const size_t n = win::IsDBCSLeadByte(uint8_t(name[i])) && name[i + 1] ? 2 : 1;
    if (i + n > room) break;
    i += n;
    end = i;
  }
  return std::string(name, end) + suffix;
}

// The icon and everything made for it go when the insert fails.
void drop_new_icon(IconId icon) {
  if (AssetNodeCache* node = ix_take(icon)) delete node;
  nd_delete_icon(icon);
}

}  // namespace

int ix_insert_sprite_icon(int32_t command) {
  const AssetRegEntry* e = xasstreg_find_command(command);
  if (!e) return 0;
  char symbol[kSymbolMax + 2] = {};
  if (!symdict_name(e->symbol, symbol, sizeof symbol) || !symbol[0] || std::strlen(symbol) > kSymbolMax)
    return 0;
  const int file = cur_piece_file();
  if (!file) return 0;
  char name[ND_TITLE_MAX + 1] = {};
  if (vok_registry_read_value(e->registration, "displayNameString", VOK_VALUE_STRING, name, sizeof name) !=
          VOK_OK ||
      !name[0])
    str_load_resource(name, sizeof name, kStrUntitled, 0);
  // The first free title of "name", "name : 1", "name : 2", ...; the name
  // is shortened by whole characters so that the number is kept (a title
  // cut when stored could clash again).
  std::string title = name;
  for (int n = 1; nd_find_title(file, title.c_str(), 0, nullptr) && n < 100000; ++n)
    title = fitted_title(name, " : " + std::to_string(n));
  if (title.size() > size_t(ND_TITLE_MAX - 1)) title = fitted_title(name, "");
  const IconId icon = nd_create_icon(file, ND_SPRITE, title.c_str(), 0);
  if (!icon) return 0;
  if (nd_put_block(icon, ASSET_TAG_SYMBOL, symbol, uint16_t(std::strlen(symbol) + 1)) != 0) {
    nd_delete_icon(icon);
    return 0;
  }
  AssetNodeCache* node = nullptr;
  if (const VokResult r = ix_get_instance(icon, kCreatedByInsert, &node); r != VOK_OK) {
    if (r == ASSET_E_NO_RECORD) {
      char text[256] = {};
      if (msg_hooks().error_text) msg_hooks().error_text(vok_error_code(r), text, sizeof text);
      show_message(kMsgNoMedia, text);
    }
    drop_new_icon(icon);
    return 0;
  }
  // The flowline places it at the paste hand, as an action that Undo takes
  // back.
  MapDropRequest place;
  place.type = ND_SPRITE;
  place.icon = icon;
  place.record = true;
  if (!map_drop_at_paste_hand(&place)) {
    drop_new_icon(icon);
    return 0;
  }
  return 1;
}

int plugin_insert_sprite_action(EditAction* action) {
  return action ? ix_insert_sprite_icon(action->command) : 0;
}
