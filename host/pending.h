// Services of the extension host subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>

#include "host/events.h"
#include "host/vokstart.h"
#include "win/kernel.h"
#include "win/user.h"
// Scripting plug-in functions for the expression field check: no scripting
// plug-in is loaded, so none offers a function (0) and none loads (0).
int vndl_is_function(const char* name);
int vndl_load_function(uint32_t context, const char* name);

struct ExprValue;
// The listing of the registered plug-in entries: no registry yet, so there
// is no text (null).
win::HGLOBAL xreg_plugin_listing();

// The asset plug-ins' symbol registry: how many symbols it holds, each
// one's height and hot spot, and its bitmap (owned by the registry); an
// index must be below the count. No plug-in registers symbols yet: the
// registry holds only what tests add (xreg_symbol_add; cleared by
// xreg_symbol_clear, which deletes the bitmaps).
int xreg_symbol_add(int height, int hot_x, int hot_y, win::HBITMAP bitmap);
void xreg_symbol_clear();
int xreg_symbol_count();
int xreg_symbol_height(int index);
int xreg_symbol_hotspot_x(int index);
int xreg_symbol_hotspot_y(int index);
win::HBITMAP xreg_symbol_bitmap(int index);
// Sprite icons' asset plug-ins: no asset plug-in is loaded, so none offers
// an editor or a symbol of its own (0: the sprite type's symbol).
int xasset_has_editor(uint32_t icon);
void xasset_open_editor(uint32_t icon);
int xasset_icon_symbol(uint32_t icon);
