// Media elements as sprite-like display objects.
#include "host/viewer.h"

#include <cstring>

#include "display/dispobj.h"
#include "display/dmlist.h"
#include "engine/exasset.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"

namespace {
constexpr uint16_t kDirectFlags = 0x0018;
constexpr uint16_t kLayeredFlags = 0x0014;
}  // namespace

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
