// Sprite icons at run time: the display objects that show a component's
// media through a sprite actor, the engine module that saves the assets'
// data with the engine's state, and the refreshes a running sprite asks for.
#pragma once

#include <cstdint>
#include <vector>

#include "display/dispobj.h"
#include "frame/set.h"
#include "host/xasset.h"

class AssetNodeCache;
struct EngineMessage;
struct NodeMessage;

constexpr uint32_t EX_SPRITE_KIND = 10;
constexpr int16_t EX_SPRITE_STATE_TAG = 4;
constexpr uint16_t EX_SPRITE_STATE_LENGTH = 8;
constexpr VokResult EX_E_NOT_SPRITE = static_cast<VokResult>(0x800407d2u);

// Sprite capability flags.
enum : uint32_t {
  SPRITE_IDLE_DRAW = 0x01,
  SPRITE_MOUSE = 0x02,
  SPRITE_KEYS = 0x04,
  SPRITE_WINDOW_EVENTS = 0x10,
  SPRITE_PAUSE_EVENTS = 0x20,
  SPRITE_START_STOP = 0x40,
  SPRITE_IDLE_EVENTS = 0x80,
};

#pragma pack(push, 2)
struct SpriteObject {
  DisplayObject head;
  uint32_t icon;
  AssetInstance* instance;  // borrowed from the asset cache
  VokInterface* actor;      // owned through the instance
  SpriteCaps caps;
  ObjRect last_drawn;
  ObjRect stale;  // the area of the draw before the last one; all zero when none
};
#pragma pack(pop)

// The engine module (slot 12) and the icon-type handler of type 14.
int ex_sprite_module_proc(EngineMessage* message);
int ex_sprite_node(NodeMessage* message);
// Creates the sprite's display object; its id, or 0.
uint32_t ex_show_sprite(uint32_t icon);
// The display-object handler of sprites.
int32_t ex_sprite_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// A running sprite asks to be updated or to have its caps read again.
VokResult ex_sprite_update(uint32_t id);
VokResult ex_sprite_refresh_caps(uint32_t id);
// Tells the asset instances where the piece's window and mouse are.
void ex_sprite_install_hooks();
// The presentation window goes: dirty asset data saved, the cache emptied.
void ex_sprite_release_all();
// The cached asset instances of the icons (16-bit icon numbers in the
// running piece's file) are taken out of the cache and deleted.
void ex_sprite_drop_icons(KeySet icons);
// The icon numbers of cached instances whose icons of the running piece no
// longer exist; a new set (null when there is none or no memory).
KeySet ex_sprite_deleted_icons();

// ---- The saved records, read back with every field checked ----
// One entry of the saved index: the icon number and the byte range of its
// asset's data in the data record.
struct SpriteStateEntry {
  uint16_t icon;
  uint32_t offset;
  uint32_t length;
};
// The usable entries of an index record over a data record of data_length
// bytes: an entry whose range runs backwards or past the data is skipped.
std::vector<SpriteStateEntry> ex_sprite_state_entries(const uint8_t* index, uint32_t index_length,
                                                      uint32_t data_length);
// The actor data inside a saved block (32-bit length, then the data): 0 and
// the range, or 5000 when the block is shorter than its prefix says.
int ex_sprite_actor_data(const uint8_t* block, uint32_t size, uint32_t* offset, uint32_t* length);
// The pair of record numbers the module holds (index, data).
void ex_sprite_state_records(uint16_t* index, uint16_t* data);
