// Plug-in transitions: the transition service (the registry of transition
// plug-ins found among the component registrations, the names of missing
// plug-ins already reported, the pending transition record) and the
// playing of a plug-in transition through its component interfaces.
#pragma once

#include <cstdint>

#include "display/fx.h"
#include "frame/wbs.h"
#include "host/pending_vok.h"
#include "store/node.h"
#include "win/gdi.h"

// The transition the next screen update plays without an icon (the file's
// own transition after a jump to another piece).
struct PendingTransition {
  int16_t pending;        // cleared after use
  win::HGLOBAL settings;  // the plug-in's saved properties
  int32_t settings_size;
  int32_t smoothness;  // as the icon stores it, 0 to 128
  int32_t duration;    // milliseconds
  char symbol[32];     // plug-in symbol name
  char name[64];       // plug-in display name
};

// One transition plug-in of the registry.
struct FxPluginEntry {
  int32_t registration;
  int32_t library;
  VokInterface* entry;  // held with one reference
  char symbol[32];
  int16_t keep;  // 1 for entries of the start-up scan
};

struct FxService {
  win::HGLOBAL pending;
  HandleArray reported;  // char[64] names, sorted by their first 32 bytes
  HandleArray plugins;   // FxPluginEntry, sorted by the 32 symbol bytes
};

// The operations of a transition plug-in's interfaces that the player calls.
// The area goes to the plug-in as a VokRect (top, left, bottom, right).
constexpr int VOK_ASSET_LOAD_PROPERTIES = 16;
constexpr int VOK_ASSET_TRANSITION = 20;
constexpr int VOK_TRANSITION_BEGIN = 4;
constexpr int VOK_TRANSITION_STEP = 5;
constexpr int VOK_TRANSITION_END = 6;
using VokLoadPropertiesOp = VokResult (*)(VokInterface* self, VokInterface* stream);
using VokGetTransitionOp = VokResult (*)(VokInterface* self, VokInterface** out);
using VokBeginOp = VokResult (*)(VokInterface* self, VokInterface* destination, VokInterface* source,
                                 const VokRect* area, TransitionSettings* settings);
using VokStepOp = VokResult (*)(VokInterface* self, TransitionSettings* settings, int32_t* finished);
using VokEndOp = VokResult (*)(VokInterface* self, TransitionSettings* settings);

// The program's transition service.
FxService* fx_service();
void fx_service_init(FxService* service);
// 0 or VOK_E_OUTOFMEMORY (the service then has no plug-ins).
VokResult fx_service_start(FxService* service);
void fx_service_stop(FxService* service);

int fx_pending_lock(PendingTransition** out);
int fx_pending_unlock();

int fx_find_plugin(const char* symbol);
VokInterface* fx_plugin_entry(int n);
int32_t fx_plugin_registration(int n);
void fx_plugin_symbol(int n, char* buffer, int size);
VokResult fx_plugin_library_name(int n, char* buffer, int size);
int fx_plugin_valid(int n);
int fx_plugin_count();
// Registration values of plug-in n; false when it has none.
bool fx_plugin_read_int(int n, const char* key, int32_t* value);
bool fx_plugin_read_text(int n, const char* key, char* buffer, int size);

// Plays plug-in n over the area; 1 when it ran (Escape included), 0 when it
// did not start.
int fx_play_plugin(int n, win::HDC destination, win::HDC source, const win::RECT* area, IconId icon,
                   int16_t name_tag, TransitionSettings* settings);
VokResult fx_load_plugin_properties(VokInterface* plugin, IconId icon, int16_t tag);
// Hands the properties to the plug-in through a memory stream, which owns
// the handle from its setup on.
VokResult fx_stream_properties(VokInterface* plugin, win::HGLOBAL properties, int32_t size);
void fx_report_missing(const char* name);
