// Media elements as sprite-like display objects.
#include "host/viewer.h"

#include <cstring>

#include "components/viewer/vwcom.h"
#include "display/dispobj.h"
#include "display/dmlist.h"
#include "engine/exasset.h"
#include "frame/message.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/vwsound.h"
#include "host/xtoolreg.h"
#include "media/medfmt.h"

namespace {
constexpr uint16_t kDirectFlags = 0x0018;
constexpr uint16_t kLayeredFlags = 0x0014;
constexpr int kMsgNoViewer = 250;

// The viewer services for the whole run: one counted reference, or null.
VokInterface* g_services = nullptr;

struct ClassSearch {
  const VokIID* class_id;
  const VokIID* iid;
  RegDictionary* found;
};

VokResult match_class(RegDictionary* reg, const VokIID* class_id, const VokIID* iid, void* user) {
  auto* s = static_cast<ClassSearch*>(user);
  if (!class_id || !iid || !vok_same_iid(class_id, s->class_id) || !vok_same_iid(iid, s->iid)) return VOK_OK;
  s->found = reg;
  return 1;  // found: the walk ends
}

const VwViewerServicesOps& services_ops(VokInterface* s) {
  return *reinterpret_cast<const VwViewerServicesOps*>(s->ops);
}

}  // namespace

VokResult viewer_find_class(const VokIID* class_id, const VokIID* iid, VokInterface** out) {
  if (!class_id || !iid || !out) return VOK_E_BADARG;
  *out = nullptr;
  VokRegistry* registry = vok_registry();
  if (!registry) return VOK_E_NOCLASS;
  ClassSearch s{class_id, iid, nullptr};
  registry->ops->enumerate_registrations(vok_iface(registry), match_class, &s);
  if (!s.found) return VOK_E_NOCLASS;
  return registry->ops->create_instance_from_entry(vok_iface(registry), s.found, iid, out);
}

int32_t viewer_start() {
  if (g_services) return 0;
  VokInterface* s = nullptr;
  VokResult e = viewer_find_class(&CLSID_VokViewerServices, &IID_IVokViewerServices, &s);
  if (e != VOK_OK || !s) {
    s = nullptr;
    e = plugin_create_instance(vok_host_object(), &CLSID_VokViewerServices, &IID_IVokViewerServices, &s);
  }
  if (e != VOK_OK || !s) {
    // Without the component the program runs on: sounds stay silent and
    // the component's pictures are not shown. A component that is there
    // but cannot be made is met the same way: the box's only button is
    // "Continue", so the start-up must not stop after it.
    show_message(kMsgNoViewer);
    return 0;
  }
  g_services = s;
  services_ops(s).start(s);
  return 0;
}

void viewer_stop() {
  // Media format questions may have made services of their own.
  medfmt_shutdown();
  if (!g_services) return;
  // The sound channel is the component's: let go of it before it stops.
  sch_release(viewer_sound_channel());
  VokInterface* s = g_services;
  g_services = nullptr;
  services_ops(s).stop(s);
  vok_unk_release(s);
}

VokInterface* viewer_services() {
  return g_services;
}

VokResult viewer_attach_asset(AssetInstance* instance, VokInterface* asset) {
  return instance->attach(asset, 0);
}

VokResult viewer_show_element(DisplayList* list, SpriteObject* object, AssetInstance* instance) {
  return viewer_make_object(list, object, instance, list != nullptr);
}

uint32_t viewer_insert(DisplayList* list, SpriteObject* object) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(&object->head, DM_REDRAW, &a);
  return dml_append(list, &object->head);
}

VokResult viewer_make_object(DisplayList* list, SpriteObject* object, AssetInstance* instance, bool insert) {
  VokInterface* actor = nullptr;
  VokResult r = instance->new_actor(&actor);
  if (r != VOK_OK) return r;
  VokInterface* cb = nullptr;
  r = plugin_create_instance(vok_host_object(), &CLSID_VokViewerCallback, &IID_IVokViewerCallback, &cb);
  const auto* actor_ops = reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
  if (r == VOK_OK) r = actor_ops->set_viewer_callback(actor, cb);
  if (r != VOK_OK) {
    instance->free_actor(actor);
    if (cb) vok_unk_release(cb);
    return r;
  }
  object->instance = instance;
  object->actor = actor;
  SpriteCaps caps{};
  actor_ops->get_caps(actor, &caps);
  std::memcpy(&object->caps, &caps, sizeof caps);
  const bool direct = caps.mode_a == 2 || caps.mode_b == 2;
  object->head.flags = uint16_t((object->head.flags & 0x0001) | (direct ? kDirectFlags : kLayeredFlags));
  if (!insert) {
    vok_unk_release(cb);
    return VOK_OK;
  }
  const uint32_t id = viewer_insert(list, object);
  if (id < 1) {
    object->actor = nullptr;
    instance->free_actor(actor);
    vok_unk_release(cb);
    return VOK_E_NOMEMORY;
  }
  reinterpret_cast<const VokViewerCallbackOps*>(cb->ops)->attach_display_object(cb, id);
  vok_unk_release(cb);
  // The start event goes with the caps flag that names start and stop
  // events, as for every other sprite.
  if (caps.flags & SPRITE_START_STOP) {
    int32_t handled = 0;
    instance->actor_event(actor, 14, &handled);
  }
  return VOK_OK;
}
