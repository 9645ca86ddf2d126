// The asset component registry: the asset kinds the installed components
// offer, by symbol. A kind is a registered class answering IVokAsset whose
// actorType is 1; its symbol (symbolString, interned) is what a sprite icon
// names. Each entry keeps its registration, the capability bits, and a
// palette bitmap and drag cursor made from the class's small icon.
#pragma once

#include <cstdint>

#include "host/vokabi.h"
#include "win/types.h"

struct AssetRegEntry {
  uint32_t symbol;
  VokInterface* registration;  // one reference
  int32_t library;
  uint32_t flags;  // always 0
  int32_t actor_type;
  int32_t command;  // Insert-menu command, 0 until the menu assigns one
  win::HBITMAP bitmap;
  win::HCURSOR cursor;
  int16_t icon_height;  // 0 when no icon was taken
  int16_t hotspot_x;
  int16_t hotspot_y;
};

// Builds the table from the registry's classes; 0.
int32_t xasstreg_scan();
void xasstreg_free_all();
// Enters one class; an entry of the same symbol already there is kept.
// 0, the read error of the symbol, or 0x80040002.
VokResult xasstreg_add(VokInterface* registration, int32_t actor_type);

// Lookups by symbol number: the entry, or null.
const AssetRegEntry* xasstreg_find(uint32_t symbol);
const AssetRegEntry* xasstreg_find_actor(uint32_t symbol);
win::HBITMAP xasstreg_bitmap(uint32_t symbol);
win::HCURSOR xasstreg_cursor(uint32_t symbol);
int16_t xasstreg_icon_height(uint32_t symbol);
int16_t xasstreg_hotspot_x(uint32_t symbol);
int16_t xasstreg_hotspot_y(uint32_t symbol);
// Bit 0x01 of assetCaps; 0 when the key is absent.
int xasstreg_caps_bit(uint32_t symbol);
int xasstreg_caps_bit_by_name(const char* name);
int xasstreg_count();
// 1-based.
const AssetRegEntry* xasstreg_entry_at(int index);
int xasstreg_set_command(int index, int32_t command);
const AssetRegEntry* xasstreg_find_command(int32_t command);
