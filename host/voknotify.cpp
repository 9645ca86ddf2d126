// The notification registry: clients by kind, delivery (the idle tick
// throttled per client) and the time of the next idle notice.
#include "host/voknotify.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/xv.h"
#include "win/kernel.h"

// Keeps one list of client registrations and passes notices to them by comparing ids by value. The
// application raises a notice through vok_notify_id, which counts it and calls deliver if that
// kind has clients; a component raises one through op_send, which goes straight to deliver and
// leaves the raised counts alone. Registering and unregistering change the list and the per-kind
// counts together, and those counts decide whether a delivery is worth starting. Idle records also
// carry the time of their last notice, which both deliver and vok_notify_next_idle measure from.
const VokIID IID_IVokNotify = {0xCA015FDA, 0x3D86, 0x11D0, {0x81, 0x25, 0x00, 0x05, 0x9A, 0x80, 0xE8, 0x2F}};
const VokIID VOK_NOTIFY_PALETTE = {
    0xAF37A967, 0x0021, 0x7E22, {0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const VokIID VOK_NOTIFY_ANIMATE = {
    0xAF37A967, 0x0021, 0x7E24, {0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const VokIID VOK_NOTIFY_IDLE = {0xAF37A967, 0x0021, 0x7E26, {0x00, 0x00, 0x08, 0x00, 0x07, 0xF7, 0x8F, 0xBF}};
const VokIID VOK_NOTIFY_SHOWN = {
    0xCB20C321, 0xFE26, 0x11D2, {0x8C, 0xF9, 0x00, 0xA0, 0xCC, 0x3A, 0xA9, 0x19}};
const VokIID VOK_NOTIFY_GONE = {0x09766761, 0xFE27, 0x11D2, {0x8C, 0xF9, 0x00, 0xA0, 0xCC, 0x3A, 0xA9, 0x19}};

namespace {

constexpr int kKinds = 5;
// Must stay the position of VOK_NOTIFY_IDLE in kKindIds, because the counts are indexed by that
// position.
constexpr int kIdle = 2;
const VokIID* const kKindIds[kKinds] = {&VOK_NOTIFY_PALETTE, &VOK_NOTIFY_ANIMATE, &VOK_NOTIFY_IDLE,
                                        &VOK_NOTIFY_SHOWN, &VOK_NOTIFY_GONE};

// One registration. The same client may appear several times, even for one id, and is then told
// once per record.
struct Client {
  VokInterface* client;  // add-referenced
  // The pointer is kept and read again at each delivery, so the id must outlive the registration.
  const VokIID* id;      // as given
  // Read through at each idle pass, so a changed value takes effect at once; the word must stay
  // valid until the client is unregistered.
  const uint32_t* interval;
  uintptr_t reference;
  uint32_t last_ms;
  uint64_t serial;  // finds the record again after a delivery may have changed the list
};

struct Registry {
  int counts[kKinds] = {};
  std::vector<Client> clients;
  uint64_t next_serial = 1;
  int raised[kKinds] = {};
};
Registry& reg() {
  // Allocated once and never destroyed, so the registry can still be reached while static objects
  // are being torn down.
  static Registry* r = new Registry;
  return *r;
}

bool same(const VokIID* a, const VokIID* b) {
  return std::memcmp(a, b, sizeof(VokIID)) == 0;
}
// The index of the id among the five kinds, or -1 for null or another id. Clients may register
// under other ids too; those are not counted and are reached through op_send.
int kind_of(const VokIID* id) {
  if (!id) return -1;
  for (int k = 0; k < kKinds; ++k)
    if (same(id, kKindIds[k])) return k;
  return -1;
}
uint32_t add_ref(VokInterface* i) {
  return reinterpret_cast<const VokUnknownOps*>(i->ops)->add_ref(i);
}
void release(VokInterface* i) {
  reinterpret_cast<const VokUnknownOps*>(i->ops)->release(i);
}

// Delivers over a copy of the matching records, newest first, each client
// held for its call: a client may register or unregister (itself or
// others) while it is being told; records removed meanwhile are skipped and
// records added meanwhile wait for the next notice.
void deliver(const VokIID* id, void* data) {
  Registry& r = reg();
  const bool idle = same(id, &VOK_NOTIFY_IDLE);
  std::vector<Client> matching;
  for (auto it = r.clients.rbegin(); it != r.clients.rend(); ++it)
    if (same(it->id, id)) matching.push_back(*it);
  // All are held before the first call, because one client's handler may drop the last other
  // reference to a client later in the copy.
  for (Client& c : matching) add_ref(c.client);
  for (Client& c : matching) {
    // A record removed by an earlier call of this delivery is not told.
    Client* live = nullptr;
    // Looked up afresh for each client: an earlier call may have grown or shrunk the vector, so no
    // pointer into it can be carried over.
    for (Client& x : r.clients)
      if (x.serial == c.serial) live = &x;
    if (!live) continue;
    const auto* ops = reinterpret_cast<const VokNotifyClientOps*>(c.client->ops);
    if (!idle) {
      ops->notify(c.client, id, data, c.reference);
      continue;
    }
    const uint32_t now = data ? *static_cast<const uint32_t*>(data) : win::GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps. With a last notice at 1000 and
    // now at 1050, 50 / 16 gives 3 units: an interval of 3 is told, an interval of 4 is passed
    // over and keeps its old time, so its wait goes on growing.
    uint32_t elapsed = (now - live->last_ms) / 16;
    if (live->interval && elapsed < *live->interval) continue;
    // Stored before the call, since the handler may change the list and leave live dangling.
    live->last_ms = now;
    // The count is a local, so its address is good for the length of the call and no longer.
    ops->notify(c.client, id, &elapsed, c.reference);
  }
  for (Client& c : matching) release(c.client);
}

VokResult op_register(VokInterface*, VokInterface* client, const VokIID* id, const uint32_t* interval,
                      uintptr_t reference) {
  if (!id) return VOK_E_BADARG;
  if (!client) return VOK_E_NOSERVICES;
  Registry& r = reg();
  try {
    // Starting from the present time makes a new idle client wait a full interval for its first
    // notice. The reference is taken after this step, so running out of memory leaves nothing to
    // undo.
    r.clients.push_back(Client{client, id, interval, reference, win::GetTickCount(), r.next_serial++});
  } catch (const std::bad_alloc&) {
    return VOK_E_NOMEMORY;
  }
  const int k = kind_of(id);
  if (k >= 0) r.counts[k]++;
  if (k == kIdle) ex_wake();
  add_ref(client);
  return VOK_OK;
}

VokResult op_unregister(VokInterface*, VokInterface* client, const VokIID* id, const uint32_t* interval) {
  Registry& r = reg();
  // Searches newest first and removes a single record, so a client registered twice must
  // unregister twice. The interval is matched by address, not by the number it holds. Finding no
  // match still returns VOK_OK.
  for (size_t i = r.clients.size(); i-- > 0;) {
    Client& c = r.clients[i];
    if (c.client != client || c.interval != interval || !id || !same(c.id, id)) continue;
    const int k = kind_of(c.id);
    r.clients.erase(r.clients.begin() + long(i));
    if (k >= 0 && r.counts[k] > 0) r.counts[k]--;
    // Comes last because the release may call back into the registry, which must be consistent by
    // then. It uses the argument, as c no longer names this record after the erase.
    release(client);
    return VOK_OK;
  }
  return VOK_OK;
}

VokResult op_send(VokInterface*, const VokIID* id, void* data) {
  if (!id) return VOK_E_BADARG;
  deliver(id, data);
  return VOK_OK;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as an id; false when it is not one.
bool parse_id(const char* text, VokIID* out) {
  // 32 hex digits, four hyphens and two braces make 38 characters.
  if (!text || std::strlen(text) != 38) return false;
  unsigned a, b, c, d[8];
  if (std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                  &d[4], &d[5], &d[6], &d[7]) != 11)
    return false;
  out->data1 = a;
  out->data2 = uint16_t(b);
  out->data3 = uint16_t(c);
  for (int i = 0; i < 8; ++i) out->data4[i] = uint8_t(d[i]);
  return true;
}

}  // namespace

const VokNotifyOps& vok_notify_ops() {
  static const VokNotifyOps ops{{nullptr, nullptr, nullptr}, op_register, op_unregister, op_send};
  return ops;
}

int32_t vok_notify_registry_start() {
  Registry& r = reg();
  // Drops the records without releasing their clients, so references from an earlier run must
  // already have been given back by vok_notify_clients_release. The raised counts carry on.
  r.clients.clear();
  for (int& n : r.counts) n = 0;
  return 0;
}

void vok_notify_clients_release() {
  Registry& r = reg();
  // Released from a copy: a client's release may reach the registry.
  std::vector<Client> all;
  all.swap(r.clients);
  for (int& n : r.counts) n = 0;
  for (Client& c : all) release(c.client);
}

void vok_notify_registry_free() {
  Registry& r = reg();
  std::vector<Client>().swap(r.clients);
}

VokResult vok_notify_id(const VokIID* id) {
  const int k = kind_of(id);
  if (k < 0) return VOK_E_BADARG;
  Registry& r = reg();
  // Counted before the check for listeners, so vok_notify_count also sees notices nobody received.
  r.raised[k]++;
  if (r.counts[k] <= 0) return VOK_OK;
  if (k == kIdle) {
    uint32_t now = win::GetTickCount();
    deliver(id, &now);
  } else {
    deliver(id, nullptr);
  }
  return VOK_OK;
}

VokResult vok_notify(const char* notification) {
  VokIID id;
  if (!parse_id(notification, &id)) return VOK_E_BADARG;
  return vok_notify_id(&id);
}

int vok_notify_count(const char* notification) {
  VokIID id;
  if (!parse_id(notification, &id)) return 0;
  const int k = kind_of(&id);
  return k < 0 ? 0 : reg().raised[k];
}

void vok_notify_idle() {
  vok_notify_id(&VOK_NOTIFY_IDLE);
}

void vok_notify_palette_changed() {
  vok_notify_id(&VOK_NOTIFY_PALETTE);
}

int vok_idle_clients() {
  return reg().counts[kIdle];
}

uint32_t vok_notify_next_idle(int shorten) {
  const uint32_t now = win::GetTickCount();
  uint32_t least = 0xFFFFFFFFu;
  for (const Client& c : reg().clients) {
    if (!same(c.id, &VOK_NOTIFY_IDLE)) continue;
    // Without an interval the wait is reckoned as 12 units, 192 milliseconds. With an interval of
    // 4 the span is 64; a last notice 30 milliseconds ago leaves 34, or 32 when shortened.
    const uint32_t span = (c.interval ? *c.interval : 12u) * 16u;
    const uint32_t since = now - c.last_ms;
    if (since >= span) return 0;
    uint32_t left = span - since;
    if (shorten) left = left > 2 ? left - 2 : 0;
    if (left < least) least = left;
  }
  return least;
}
