// The per-icon asset cache: at most one live asset instance per icon whose
// content a component supplies, kept in one program-wide table sorted by
// IconId. The cache makes instances from the component the icon names (tag
// 74), keeps their properties in tag 76 and their media in a record of
// type 59 (or a linked file), counts the memory open media hold and frees
// the media of the least recently idle instances when memory runs short.
#pragma once

#include <cstdint>

#include "host/xasset.h"

// Icon data of asset icons.
constexpr int16_t ASSET_TAG_SYMBOL = 74;
constexpr int16_t ASSET_TAG_PROPS = 76;
constexpr int16_t ASSET_TAG_LOCATION = 1700;
constexpr uint32_t ASSET_ATTR_INITIALISED = 0x02070780;
constexpr uint32_t ASSET_ATTR_MEDIA_RECORD = 0x04040002;
// The viewer services' file-access class, through which linked media are
// read.
extern const VokIID CLSID_VokHostFileStream;
extern const VokIID IID_IVokHostFileStream;
constexpr VokResult ASSET_E_NO_COMPONENT = static_cast<VokResult>(0x800407d3u);
// Media open with at least this much memory free.
constexpr uint32_t ASSET_MEDIA_ROOM = 1048576;

class AssetNodeCache : public AssetInstance {
 public:
  explicit AssetNodeCache(IconId icon) : icon_(icon) {}
  ~AssetNodeCache() override;

  IconId icon() const override { return icon_; }
  void touch() override;
  void reevaluate() override;
  void lock() override;
  void unlock() override;
  void recount_memory() override;
  VokResult load_props() override;
  VokResult save_props() override;
  VokResult open_media() override;
  VokResult save_media() override;

  bool idle() const;
  bool listed() const { return listed_; }
  int32_t lock_count() const { return locks_; }
  uint32_t bytes() const { return bytes_; }
  uint32_t last_use() const { return last_use_; }
  AssetNodeCache* idle_next() const { return next_; }
  void leave_idle_list() { unlist(); }

 private:
  friend struct IdleList;
  void unlist();
  void list_at_head();

  IconId icon_;
  bool listed_ = false;
  AssetNodeCache* next_ = nullptr;  // toward the tail (less recently idle)
  AssetNodeCache* prev_ = nullptr;
  uint32_t last_use_ = 0;
  int32_t locks_ = 0;
  uint32_t bytes_ = 0;
};

// Makes the cache and hands the record manager its purge hooks; frees it.
int32_t icon_asset_cache_start();
void ix_cache_free_all();

VokResult ix_get_instance(IconId icon, uint32_t value, AssetNodeCache** out);
VokResult ix_create_instance(IconId icon, uint32_t value, AssetNodeCache** out);
VokResult ix_init_node(AssetNodeCache* node, VokInterface* registration, uint32_t value);
// Saves dirty media and then dirty properties of every node, last first.
void ix_release_all();
// Deletes the nodes that no sprite actor watches.
void ix_drop_unwatched();
AssetNodeCache* ix_find(IconId icon);
// The sprite actor of the icon while its sprite is on screen (the most
// recently made when there are several), or null; never creates anything.
VokInterface* ix_find_actor(IconId icon);
AssetNodeCache* ix_take(IconId icon);
VokResult ix_insert(AssetNodeCache* node, IconId icon);
int ix_count();
AssetNodeCache* ix_entry_at(int index);  // 1-based
AssetNodeCache* ix_find_by_asset(VokInterface* asset);
IconId ix_icon_of_asset(VokInterface* asset);
AssetListener* ix_node_listeners(AssetNodeCache* node);
VokResult ix_save_icon_asset(IconId icon);
bool ix_is_uninitialized(IconId icon);

// The Insert menu's component command: a sprite icon of the component
// whose entry has the command, titled by its display name (else
// "Untitled", numbered " : n" while the title is taken), its symbol under
// tag 74 and its asset made, placed at the paste hand. 1, or 0 with
// nothing left behind.
int ix_insert_sprite_icon(int32_t command);
struct EditAction;
// The same carried out as an edit action (kind 33) for its command.
int plugin_insert_sprite_action(EditAction* action);

// Registry questions by icon.
int ix_display_name(IconId icon, char* buffer, int size);
uint32_t ix_icon_picture(IconId icon);
// The drag cursor made from the small icon of a sprite's asset type when
// the type was registered; 0 when there is none.
win::HCURSOR ix_drag_cursor(IconId icon);
int ix_caps_bit(IconId icon);

// Memory.
uint32_t ix_total_bytes();
uint32_t ix_purgeable_bytes();
// Time of last use of the least recently idle node; -1 when none is idle.
uint32_t ix_oldest_tick();
uint32_t ix_purge(uint32_t wanted);
void ix_make_room(uint32_t needed);
