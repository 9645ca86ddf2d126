// Component notifications: the registry of clients that asked to be told
// of the application's five events (the idle tick throttled per client),
// the host side of IVokNotify, and the calls through which the application
// raises them.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// A client is any component interface whose operation 3 takes notices:
// Notify(notification id, data, reference word). For the idle kind the data
// is the address of a 32-bit count of 16-millisecond units elapsed since
// the client's last notice.
struct VokNotifyClientOps {
  VokUnknownOps unk;
  VokResult (*notify)(VokInterface* self, const VokIID* id, void* data, uintptr_t reference);
};
// IVokNotify of the services object. The interval is the address of a
// 32-bit count of 16-millisecond units (null: every idle pass).
struct VokNotifyOps {
  VokUnknownOps unk;
  VokResult (*register_client)(VokInterface* self, VokInterface* client, const VokIID* id,
                               const uint32_t* interval, uintptr_t reference);
  VokResult (*unregister_client)(VokInterface* self, VokInterface* client, const VokIID* id,
                                 const uint32_t* interval);
  VokResult (*send_notification)(VokInterface* self, const VokIID* id, void* data);
};
const VokNotifyOps& vok_notify_ops();

extern const VokIID IID_IVokNotify;
// The five kinds.
extern const VokIID VOK_NOTIFY_PALETTE;  // the main window realised its palette
extern const VokIID VOK_NOTIFY_ANIMATE;  // the animation pump's period elapsed
extern const VokIID VOK_NOTIFY_IDLE;     // the idle tick
extern const VokIID VOK_NOTIFY_SHOWN;    // display objects were told of the new window
extern const VokIID VOK_NOTIFY_GONE;     // the presentation window went

// The registry's life: started first among the host's services; on stop
// the clients are released, then the array goes.
int32_t vok_notify_registry_start();
void vok_notify_clients_release();
void vok_notify_registry_free();

// Raises a notification named by its id text ("{AF37A967-...}"): delivered
// with no data, or for the idle kind with the current millisecond time.
// VOK_E_BADARG for an id that is none of the five.
VokResult vok_notify(const char* notification);
VokResult vok_notify_id(const VokIID* id);
// How often the application raised a kind this process (whether or not a
// client listened); a diagnostic for tests.
int vok_notify_count(const char* notification);
// The idle tick and the palette notice as the engine and display raise them.
void vok_notify_idle();
void vok_notify_palette_changed();
// Idle clients registered now.
int vok_idle_clients();
// Milliseconds until the next idle notice is due for any client (less 2
// when shorten is set, not below 0); 0 when one is due; 0xFFFFFFFF with no
// idle client.
uint32_t vok_notify_next_idle(int shorten = 0);
