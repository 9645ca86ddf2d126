// Sprite icons at run time: showing them, their display messages, the
// refreshes their components ask for and the assets' data saved with the
// engine's state.
#include "engine/exasset.h"

#include <cstring>

#include "display/rlist.h"
#include "display/screen_w.h"
#include "engine/excurs.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/rect.h"
#include "frame/str.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokchngc.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokpersist.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/user.h"

namespace {

constexpr int16_t kTagPosition = 5;
constexpr int16_t kTagSize = 75;
constexpr int16_t kTagFore = 79;
constexpr int16_t kTagBack = 80;
constexpr int16_t kLayerProperty = 1044;
constexpr uint32_t kInkAttr = 0x02070470;
// Set in an object's head flags when the component's caps put it in mode 8; ex_sprite_refresh_caps
// clears it when they no longer do.
constexpr uint16_t kDirect = 0x0040;

// The two record numbers name the last saved state, with 0 for none. The notifier pair is two
// interfaces of one object, made by the first send_draw_info and released together in
// ex_sprite_release_all.
struct ModuleState {
  uint16_t index_record = 0;
  uint16_t data_record = 0;
  VokInterface* notifier = nullptr;       // IVokSpriteInvalidate, kept for the run
  VokInterface* notifier_init = nullptr;  // IVokSpriteInvalidateInit
} g_s;

SpriteObject* as_sprite(DisplayObject* o) {
  return reinterpret_cast<SpriteObject*>(o);
}

// Copies the caps out of the record, so a caller's copy stays valid after the objects are unlocked
// or the record is overwritten.
SpriteCaps caps_of(const SpriteObject* s) {
  SpriteCaps c;
  std::memcpy(&c, &s->caps, sizeof c);
  return c;
}

const VokSpriteActorOps* actor_ops(VokInterface* actor) {
  return reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
}

win::RECT rect_of(const ObjRect& r) {
  return win::RECT{r.left, r.top, r.right, r.bottom};
}
ObjRect obj_of(const win::RECT& r) {
  return ObjRect{r.left, r.top, r.right, r.bottom};
}

// Ticks are needed when bit 0 of flags2 is clear, since DM_MOVIE then resends the draw info, or
// when either idle flag is set. With flags2 at 1 and no idle flag the answer is false.
bool wants_ticks(const SpriteCaps& c) {
  return !(c.flags2 & 1) || (c.flags & (SPRITE_IDLE_DRAW | SPRITE_IDLE_EVENTS));
}

SpriteDrawInfo draw_info(const SpriteObject* s) {
  SpriteDrawInfo d{};
  const win::RECT r = rect_of(s->head.bounds);
  // The component's rectangle runs top, left, bottom, right. Bounds with left 10, top 20, right
  // 110 and bottom 70 become 20, 10, 70, 110.
  d.rect[0] = r.top;
  d.rect[1] = r.left;
  d.rect[2] = r.bottom;
  d.rect[3] = r.right;
  d.target = (s->head.flags & 0x0008) ? 2 : 1;
  d.options = 0x40;
  switch (nd_get_attr(s->icon, kInkAttr)) {
    case 0:
      d.ink = 8;
      break;
    case 1:
      d.ink = 36;
      break;
    case 2:
      d.ink = 2;
      break;
    case 3:
      d.ink = 3;
      break;
    case 7:
      d.ink = 9;
      break;
    default:
      d.ink = 0;
  }
  // The defaults are black on white. A stored colour replaces one only when its block is exactly 4
  // bytes long; the first three bytes are used and the fourth is set to 1 below.
  uint8_t fore[4] = {}, back[4] = {0xFF, 0xFF, 0xFF, 0};
  if (nd_get_len(s->icon, kTagFore) == 4) nd_get_block(s->icon, kTagFore, fore, 4);
  if (nd_get_len(s->icon, kTagBack) == 4) nd_get_block(s->icon, kTagBack, back, 4);
  std::memcpy(d.fore, fore, 3);
  d.fore[3] = 1;
  std::memcpy(d.back, back, 3);
  d.back[3] = 1;
  return d;
}

// An event outside the display messages: the instance fills the record.
int32_t send_event(SpriteObject* s, uint32_t code, uint32_t key = 0) {
  // Stays 0 when the instance or the actor is missing, so callers read that case as an event
  // nobody handled.
  int32_t handled = 0;
  if (s->instance && s->actor) s->instance->actor_event(s->actor, code, &handled, nullptr, key);
  return handled;
}

// Event 0 with a fresh context over the presentation window.
void send_draw_now(SpriteObject* s) {
  win::HWND w = scr_window();
  win::HDC dc = w ? win::GetDC(w) : win::HDC{};
  VokInterface* gc = nullptr;
  // Without a window or a device context gc stays null, and the event is still sent. The draw
  // context is released before the device context it was made over.
  if (dc) vok_create_draw_context(dc.v, w.v, &gc);
  int32_t handled = 0;
  s->instance->actor_event(s->actor, 0, &handled, gc);
  if (gc) vok_unk_release(gc);
  if (dc) win::ReleaseDC(w, dc);
}

VokResult send_draw_info(SpriteObject* s) {
  // Created on first use and shared by all sprites, which is why the display object is attached
  // and detached around each call below.
  if (!g_s.notifier) {
    const VokResult r =
        vok_create_and_query(&CLSID_VokChangeNotifier, &IID_IVokSpriteInvalidate, &g_s.notifier,
                             &IID_IVokSpriteInvalidateInit, &g_s.notifier_init);
    if (r != VOK_OK) return r;
  }
  const SpriteDrawInfo d = draw_info(s);
  // The object stays where it is only while the objects are locked, so the
  // notifier points at it for this call alone; a component that keeps the
  // notifier and calls it later reaches no object.
  const auto* init = reinterpret_cast<const VokSpriteInvalidateInitOps*>(g_s.notifier_init->ops);
  init->attach_display_object(g_s.notifier_init, &s->head);
  const VokResult r = actor_ops(s->actor)->update_draw_info(s->actor, &d, g_s.notifier);
  init->attach_display_object(g_s.notifier_init, nullptr);
  return r;
}

// Binds a viewer callback to the sprite's asset and display object and
// hands it to the actor.
VokResult attach_viewer(SpriteObject* s, uint32_t id) {
  VokInterface* cb = nullptr;
  // Needs s->instance and s->actor, and an id the display list already knows. ex_show_sprite can
  // therefore call this only after ex_add_object.
  VokResult r =
      plugin_create_instance(vok_host_object(), &CLSID_VokViewerCallback, &IID_IVokViewerCallback, &cb);
  if (r != VOK_OK) return r;
  auto* ops = reinterpret_cast<const VokViewerCallbackOps*>(cb->ops);
  ops->attach_asset(cb, s->instance->asset());
  ops->attach_display_object(cb, id);
  r = actor_ops(s->actor)->set_viewer_callback(s->actor, cb);
  // Gives up this function's own reference, whether or not the actor accepted the callback.
  vok_unk_release(cb);
  return r;
}

void free_actor(SpriteObject* s) {
  VokInterface* actor = s->actor;
  // Cleared before the actor is released, so a message arriving during the release finds no actor
  // and gets the default handling in ex_sprite_proc. The instance does the freeing, so s->instance
  // must still be set here.
  s->actor = nullptr;
  if (actor && s->instance) s->instance->free_actor(actor);
}

void go_inert(SpriteObject* s) {
  s->head.flags = uint16_t((s->head.flags & ~EXO_SHOWN) | EXO_NOT_ENGINE);
}

// The sprite object of a display-object id: object number 0 and icon type 14.
SpriteObject* find_sprite(uint32_t id) {
  // A non-null result comes back with the objects locked, and the caller must call
  // ex_unlock_objects when done with the pointer. A null result leaves nothing to unlock: the lock
  // is dropped here when the object is of another kind.
  DisplayObject* o = ex_find_object_by_id(id);
  if (!o) return nullptr;
  EngineObjectTail* t = ex_object_tail(o);
  if (!t || t->owner.number != 0 || nd_icon_type(t->owner.icon) != ND_SPRITE) {
    ex_unlock_objects();
    return nullptr;
  }
  return as_sprite(o);
}

// Actor data as the state callback keeps it: 32-bit length, then the data.
int save_actor(SpriteObject* s, DisplayMessageArgs* a) {
  uint32_t handle = 0, size = 0;
  VokResult r = vok_persist_save(s->actor, &handle, &size);
  // An actor may succeed with no handle, meaning it has nothing to save; the state callback is
  // then not called.
  if (r != VOK_OK || !handle) return vok_error_code(r);
  win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
  // The block grows by 4 bytes for the length prefix. If that fails the old block still exists and
  // is freed here; after success only the new handle counts.
  win::HGLOBAL grown = mem_realloc(h, int64_t(size) + 4, MEM_MOVABLE);
  if (!grown) {
    mem_free(h);
    return 8;
  }
  auto* p = static_cast<uint8_t*>(mem_lock(grown));
  // Source and target overlap, hence memmove. Five bytes of data become a 9-byte block: 05 00 00
  // 00, then the five bytes.
  std::memmove(p + 4, p, size);
  le_put32(p, size);
  mem_unlock(grown);
  if (a->state) a->state(grown, 1, a->pointer);
  mem_free(grown);
  return 0;
}

int load_actor(SpriteObject* s, DisplayMessageArgs* a) {
  // With a null handle the callback supplies the saved block instead of taking one. That block is
  // freed on every path below, and none at all counts as success with nothing to load.
  win::HGLOBAL h = a->state ? a->state(win::HGLOBAL{}, 1, a->pointer) : win::HGLOBAL{};
  if (!h) return 0;
  const uint32_t size = mem_get_size(h);
  uint32_t offset = 0, length = 0;
  const int bad = ex_sprite_actor_data(static_cast<const uint8_t*>(mem_lock(h)), size, &offset, &length);
  if (bad) {
    mem_unlock(h);
    mem_free(h);
    return bad;
  }
  // h has stayed locked since the check above, so offset and length still describe the same bytes.
  // The copy drops the length prefix, leaving the actor the data it saved.
  win::HGLOBAL data = mem_new_copy(static_cast<const uint8_t*>(mem_deref(h)) + offset, length);
  mem_unlock(h);
  mem_free(h);
  if (!data) return 8;
  return vok_error_code(vok_persist_load(s->actor, data.v, length));
}

int32_t restore_object(DisplayObject* o, DisplayMessageArgs* a) {
  SpriteObject* s = as_sprite(o);
  // The restored record carries a pointer from an earlier run, so it is cleared before anything
  // can use it.
  s->actor = nullptr;
  // A resumed piece may bring back a sprite whose icon the cache does not
  // hold yet: the instance is made then, as showing the icon would.
  AssetNodeCache* node = nullptr;
  s->instance = ix_get_instance(s->icon, 0, &node) == VOK_OK ? node : nullptr;
  VokInterface* actor = nullptr;
  // The steps depend on each other: instance, actor, viewer callback, saved data, then the start
  // event. A failure puts its error code in a->selector and ends with no actor.
  VokResult r = s->instance ? s->instance->new_actor(&actor) : VOK_E_NOTAVAILABLE;
  if (r == VOK_OK) {
    s->actor = actor;
    attach_viewer(s, o->id);
    const int e = load_actor(s, a);
    if (e) {
      a->selector = int16_t(e);
      // Must come before s->instance is cleared below, because the instance frees the actor.
      free_actor(s);
    } else if (caps_of(s).flags & SPRITE_START_STOP) {
      send_event(s, 14);
    }
  } else {
    a->selector = int16_t(vok_error_code(r));
  }
  if (!s->actor) {
    s->instance = nullptr;
    // The object stays in the list but is no longer shown, and ex_sprite_proc passes its later
    // messages to the default handler. That handler also gets DM_RESTORE_STATE in every case.
    go_inert(s);
  }
  return dobj_default_message(o, DM_RESTORE_STATE, a);
}

// Turns the virtual keys for the arrows and Delete into character codes; others pass through. Only
// the low 16 bits count: 0x10025 is key 37, left arrow, and gives 28.
uint32_t key_code(uint32_t key) {
  switch (key & 0xFFFF) {
    case 37:
      return 28;
    case 38:
      return 30;
    case 39:
      return 29;
    case 40:
      return 31;
    case 46:
      return 127;
    default:
      return key & 0xFFFF;
  }
}

int32_t handled_answer(SpriteObject* s, uint32_t code, uint32_t key = 0) {
  return send_event(s, code, key) ? 1 : 0;
}

bool over_this(DisplayObject* o, const DisplayMessageArgs* a) {
  uint32_t icon = 0;
  int number = 0;
  const uint32_t id = o->id;
  // Asks which object is hit at the point instead of testing this one's bounds, so a release over
  // another object on top counts as outside.
  return ex_hit_test(a->x, a->y, 0, &icon, &number) == id;
}

}  // namespace

int32_t ex_sprite_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  SpriteObject* s = as_sprite(o);
  // Handled before the test below, since a sprite being restored has no actor yet.
  if (code == DM_RESTORE_STATE) return restore_object(o, a);
  if (!s->actor || !s->instance) return dobj_default_message(o, code, a);
  const uint32_t flags = caps_of(s).flags;
  switch (code) {
    case DM_DRAW: {
      const win::RECT r = rect_of(o->bounds);
      if (rl_clip_to_list(o->redraw_list, &r, a->dc)) {
        const SpriteDrawInfo d = draw_info(s);
        const SpritePlayState state = xasset_play_state();
        VokInterface* gc = nullptr;
        // Only for class 8 does the component's context get the presentation window; otherwise it
        // gets 0 and just the device context.
        const bool direct = (a->selector & EXO_CLASS_MASK) == 8;
        if (vok_create_draw_context(a->dc.v, direct && scr_window() ? scr_window().v : 0, &gc) == VOK_OK) {
          actor_ops(s->actor)->draw(s->actor, &d, &state, gc);
          vok_unk_release(gc);
        }
        const ObjRect last = s->last_drawn;
        // When the sprite has moved or changed size since the last drawing, its former rectangle
        // is kept for DM_COPY_BACK. Drawn at left 10 and now at 20, it leaves the rectangle at 10
        // in stale.
        if (std::memcmp(&last, &o->bounds, sizeof last) != 0) s->stale = last;
        s->last_drawn = o->bounds;
      }
      o->redraw_list = 0;
      return 0;
    }
    case DM_HIT: {
      const win::RECT r = rect_of(o->bounds);
      const win::POINT p{a->x, a->y};
      if (!win::PtInRect(&r, p)) return 0;
      const SpriteDrawInfo d = draw_info(s);
      // The component's points hold the vertical coordinate first, like its rectangles.
      const VokPoint at{a->y, a->x};
      int32_t hit = 0;
      if (actor_ops(s->actor)->hit_test(s->actor, &d, &at, &hit) == VOK_OK && hit) {
        a->id = o->id;
        return -1;
      }
      return 0;
    }
    case DM_MOUSE_UP:
    case DM_DRAGGED:
      // Event 3 is a release over the sprite, 4 one elsewhere; message 51 uses 7 and 8 the same
      // way.
      if (flags & SPRITE_MOUSE) send_event(s, over_this(o, a) ? 3 : 4);
      return 0;
    case 51:
      if (flags & SPRITE_MOUSE) send_event(s, over_this(o, a) ? 7 : 8);
      return 0;
    case DM_ACTIVATE:
    case 50: {
      if (!(flags & SPRITE_MOUSE)) return 0;
      // The focus is set before the press is reported, so keys can follow the click.
      if (flags & SPRITE_KEYS) {
        const uint32_t icon = s->icon;
        ex_set_focus_object(icon, 0);
      }
      // DM_ACTIVATE gives event 1, or 2 with a non-zero selector; message 50 gives 5 or 6.
      const uint32_t single = code == DM_ACTIVATE ? 1 : 5;
      return handled_answer(s, a->selector == 0 ? single : single + 1);
    }
    case DM_MOUSE_ENTERS:
    case DM_MOUSE_LEAVES:
    case DM_MOUSE_MOVES:
      // The event number keeps the message's distance from DM_MOUSE_ENTERS, which itself gives 23.
      if (flags & SPRITE_MOUSE) send_event(s, uint32_t(23 + (code - DM_MOUSE_ENTERS)));
      return 0;
    case 61: {  // key down
      const uint32_t key = uint32_t(a->result);
      // Bit 0x10000 decides which message reports the key. Keys with it are sent here and those
      // without it by message 64, so one press does not give event 9 twice.
      if (!(flags & SPRITE_KEYS) || !(key & 0x10000)) return 0;
      if (key & 0xE0000) return 1;  // Shift, Control and Alt keys stay the engine's
      return handled_answer(s, 9, key_code(key));
    }
    case 63:  // key up
      if (!(flags & SPRITE_KEYS)) return 0;
      return handled_answer(s, 10, uint32_t(a->result));
    case 64:  // character
      if (!(flags & SPRITE_KEYS) || (uint32_t(a->result) & 0x10000)) return 0;
      return handled_answer(s, 9, uint32_t(a->result));
    case DM_FOCUS_CHANGE:
      if (!(flags & SPRITE_KEYS)) return 0;
      return handled_answer(s, a->selector ? 11 : 12);
    case DM_PAUSE_RESUME:
      if (flags & SPRITE_PAUSE_EVENTS) send_event(s, a->selector ? 16 : 17);
      return 0;
    case DM_WINDOW_SHOWN:
      if (flags & SPRITE_WINDOW_EVENTS) send_event(s, 18);
      return 0;
    case DM_WINDOW_DESTROYED:
      // Event 17 is the one DM_PAUSE_RESUME sends for a zero selector; it goes out before 19.
      if (flags & SPRITE_PAUSE_EVENTS) send_event(s, 17);
      if (flags & SPRITE_WINDOW_EVENTS) send_event(s, 19);
      return 0;
    case DM_DEPTH_CHANGED:
      if (flags & SPRITE_WINDOW_EVENTS) send_event(s, 20);
      return 0;
    case DM_MOVIE:  // animation tick
      if (a->selector) {
        // Components with bit 0 of flags2 clear get fresh draw info on each tick. wants_ticks uses
        // the same test, so both must change together.
        if (!(caps_of(s).flags2 & 1)) send_draw_info(s);
        if (flags & SPRITE_IDLE_EVENTS) send_event(s, 13);
        if (flags & SPRITE_IDLE_DRAW) send_draw_now(s);
      }
      return 0;
    case DM_KERNEL_NOTICE:
      if (flags & SPRITE_IDLE_DRAW) send_draw_now(s);
      return dobj_default_message(o, code, a);
    case DM_REMOVE:
    case DM_ERASE:
      // The counterpart of event 14, sent by ex_show_sprite and restore_object. It must go out
      // while the actor still exists.
      if (flags & SPRITE_START_STOP) send_event(s, 15);
      free_actor(s);
      return dobj_default_message(o, code, a);
    case DM_BOUNDS_CHANGED: {
      ex_store_object_geometry(o);
      const NdPoint size{o->bounds.right - o->bounds.left, o->bounds.bottom - o->bounds.top};
      // The size is written to the icon as well, so the next ex_show_sprite uses it in place of
      // the natural one.
      nd_put_point(s->icon, kTagSize, &size);
      return dobj_default_message(o, code, a);
    }
    case DM_SAVE_STATE:
      a->selector = int16_t(save_actor(s, a));
      return dobj_default_message(o, code, a);
    case DM_COPY_BACK: {
      const ObjRect z{};
      // An all-zero rectangle means nothing is stale. Otherwise the old place is added to the
      // update list and cleared, so it is repaired once per move.
      if (std::memcmp(&s->stale, &z, sizeof z) == 0) return 0;
      const win::RECT r = rect_of(s->stale);
      a->update = rl_add_rect(a->update, &r);
      s->stale = z;
      return int32_t(a->update);
    }
    default:
      return dobj_default_message(o, code, a);
  }
}

uint32_t ex_show_sprite(uint32_t icon) {
  AssetNodeCache* node = nullptr;
  VokResult r = ix_get_instance(icon, 0, &node);
  if (r != VOK_OK) {
    ex_report_icon_error(icon, vok_error_code(r));
    return 0;
  }
  SpriteObject rec{};
  // The length covers the whole SpriteObject, not just its head, so the fields after the head
  // belong to the object.
  rec.head.length = sizeof rec;
  rec.icon = icon;
  NdPoint position{}, size{};
  const bool has_position = nd_get_point(icon, kTagPosition, &position) != 0;
  const bool has_size = nd_get_point(icon, kTagSize, &size) != 0;
  VokInterface* actor = nullptr;
  if ((r = node->new_actor(&actor)) != VOK_OK) {
    ex_report_icon_error(icon, vok_error_code(r));
    return 0;
  }
  // The natural rectangle at (0, 0), or the stored size, at the position.
  int32_t natural[4] = {};
  node->natural_rect(natural);
  // Only the natural size is used: a rectangle of 5, 5, 105, 85 becomes 0, 0, 100, 80 before the
  // move to the position.
  win::RECT rect{0, 0, natural[2] - natural[0], natural[3] - natural[1]};
  if (has_size) rect = win::RECT{0, 0, size.x, size.y};
  win::OffsetRect(&rect, position.x, position.y);
  // Values the icon lacks are written back below, so the next showing finds both and skips the
  // centring.
  if (!has_position || !has_size) {
    win::RECT stage{};
    ex_stage_rect(&stage);
    win::POINT centre{};
    rect_get_center(&stage, &centre);
    rect_center_on(&centre, &rect);
    if (!has_position) {
      const NdPoint at{rect.left, rect.top};
      nd_put_point(icon, kTagPosition, &at);
    }
    if (!has_size) {
      const NdPoint wh{rect.right - rect.left, rect.bottom - rect.top};
      nd_put_point(icon, kTagSize, &wh);
    }
  }
  rec.head.bounds = obj_of(rect);
  rec.instance = node;
  rec.actor = actor;
  SpriteCaps caps{};
  actor_ops(actor)->get_caps(actor, &caps);
  std::memcpy(&rec.caps, &caps, sizeof caps);
  const int32_t layer = ex_icon_layer(icon, kLayerProperty);
  int mode = 0;
  // A component asking for mode 2 in either field gets display mode 8 whatever its layer.
  // Otherwise a positive layer gives 4, and the rest get 2 in the call below.
  if (caps.mode_a == 2 || caps.mode_b == 2) {
    mode = 8;
    rec.head.flags |= kDirect;
  } else if (layer > 0) {
    mode = 4;
  }
  if (caps.flags & SPRITE_MOUSE) rec.head.flags |= EXO_MOUSE;
  const uint32_t id = ex_add_object(&rec.head, EX_SPRITE_KIND, icon, 0, mode ? mode : 2, layer);
  if (!id) {
    // Until ex_add_object succeeds the actor belongs to this function; afterwards it is freed
    // through the object, on DM_ERASE or DM_REMOVE.
    node->free_actor(actor);
    return 0;
  }
  // rec was just the template. The listed object is looked up by its id, which the viewer callback
  // also needs.
  SpriteObject* s = find_sprite(id);
  if (!s) return id;
  if ((r = attach_viewer(s, id)) != VOK_OK) ex_report_icon_error(icon, vok_error_code(r));
  const bool ticks = wants_ticks(caps);
  // After the unlock s may point at a place the object has left. That is why ticking is set by
  // icon and the sprite is looked up again for event 14.
  ex_unlock_objects();
  if (ticks) ex_set_ticking(icon, 0, 1);
  if (caps.flags & SPRITE_START_STOP) {
    if ((s = find_sprite(id))) {
      send_event(s, 14);
      ex_unlock_objects();
    }
  }
  return id;
}

VokResult ex_sprite_update(uint32_t id) {
  SpriteObject* s = find_sprite(id);
  if (!s || !s->actor) {
    if (s) ex_unlock_objects();
    return EX_E_NOT_SPRITE;
  }
  // Cleared first, so the test below tells only whether the actor invalidated something during
  // this call.
  vok_change_notifier_clear();
  const VokResult r = send_draw_info(s);
  if (vok_change_notifier_invalidated()) {
    vok_change_notifier_clear();
  } else {
    char symbol[64] = {};
    nd_get_str(s->icon, ASSET_TAG_SYMBOL, symbol, sizeof symbol);
    // For this symbol alone, silence from the actor still redraws the whole bounds; other
    // components that invalidate nothing are left as they are.
    if (str_compare(symbol, "QuickTimeMedia") == 0) {
      const win::RECT whole = rect_of(s->head.bounds);
      dobj_invalidate_rect(&s->head, &whole);
    }
  }
  ex_unlock_objects();
  return r;
}

VokResult ex_sprite_refresh_caps(uint32_t id) {
  SpriteObject* s = find_sprite(id);
  if (!s || !s->actor) {
    if (s) ex_unlock_objects();
    return EX_E_NOT_SPRITE;
  }
  // Kept to compare with the new caps, because ticking is switched only when the answer of
  // wants_ticks changes.
  const SpriteCaps old = caps_of(s);
  SpriteCaps fresh{};
  const VokResult r = actor_ops(s->actor)->get_caps(s->actor, &fresh);
  if (r == VOK_OK) {
    std::memcpy(&s->caps, &fresh, sizeof fresh);
    const uint32_t icon = s->icon;
    int mode = 0;
    if (fresh.mode_a & 0x02) {
      mode = 8;
      s->head.flags |= kDirect;
    } else {
      s->head.flags &= uint16_t(~kDirect);
      mode = ex_icon_layer(icon, kLayerProperty) > 0 ? 4 : 2;
    }
    // True when the head already carries the bit of the new mode, in which case no message 77 is
    // needed. It is read before the unlock, while s is still valid.
    const bool share = (s->head.flags & mode) != 0;
    ex_unlock_objects();
    if (wants_ticks(old) != wants_ticks(fresh)) ex_set_ticking(icon, 0, wants_ticks(fresh) ? 1 : 0);
    if (!share) {
      ex_object_message77(icon, 0, mode);
      ex_flush_display();
    }
    return r;
  }
  // When get_caps fails, the stored caps, flags and ticking stay unchanged.
  ex_unlock_objects();
  return r;
}

void ex_sprite_install_hooks() {
  // Static because only its address is handed over; the table must live as long as the hooks are
  // in use.
  static const AssetEngineHooks hooks = {
      [] { return ex_is_paused(); },
      [] { return scr_window(); },
      [](int32_t* x, int32_t* y) {
        win::POINT p{};
        ex_mouse_position(&p);
        *x = p.x;
        *y = p.y;
      },
  };
  xasset_set_engine_hooks(&hooks);
}

int ex_sprite_node(NodeMessage* m) {
  if (m->code == NM_ENTER) ex_display_icon(m->icon, 6);
  return 0;
}

void ex_sprite_release_all() {
  if (g_s.notifier) vok_unk_release(g_s.notifier);
  if (g_s.notifier_init) vok_unk_release(g_s.notifier_init);
  // Null pointers make the next send_draw_info create a new pair. The instance cache is emptied
  // and then started again, so sprites can be shown afterwards.
  g_s.notifier = g_s.notifier_init = nullptr;
  ix_release_all();
  ix_cache_free_all();
  icon_asset_cache_start();
}

namespace {
int open_file() {
  // Without a current_file hook, file 1 is assumed.
  return nd_file_hooks().current_file ? nd_file_hooks().current_file() : 1;
}
}  // namespace

void ex_sprite_drop_icons(KeySet icons) {
  const int file = ex_running_file();
  for (int i = 1; i <= set_entry_count(icons); ++i) {
    const IconId icon = nd_make_id(file, static_cast<uint16_t>(set16_get(icons, i)));
    // ix_take removes the entry from the cache and leaves it to the caller, so it is deleted here.
    // Icons with no instance are passed over.
    if (AssetNodeCache* n = ix_take(icon)) delete n;
  }
}

KeySet ex_sprite_deleted_icons() {
  KeySet gone{};
  // Only the running piece's icons: a number names one of its icons, and
  // one of another file would take the instance of a live icon.
  const int file = ex_running_file();
  for (int i = 1; i <= ix_count(); ++i) {
    const IconId icon = ix_entry_at(i)->icon();
    if (nd_id_file(icon) != file || nd_is_valid_icon(icon)) continue;
    // The set is made when the first deleted icon turns up, so a null result means either none
    // were found or the set could not be created.
    if (!gone && !(gone = set_create())) return gone;
    set16_add(gone, static_cast<int16_t>(nd_id_number(icon)));
  }
  return gone;
}

// ---- Saved state ----

std::vector<SpriteStateEntry> ex_sprite_state_entries(const uint8_t* index, uint32_t index_length,
                                                      uint32_t data_length) {
  std::vector<SpriteStateEntry> out;
  if (!index || index_length < 12) return out;
  // Each 6-byte entry is a 16-bit icon number and a 32-bit offset, and the last one only marks the
  // end of the data. An index of 18 bytes thus holds two icons, and e + 8 is the offset in the
  // following entry.
  const uint32_t entries = index_length / 6 - 1;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = index + i * 6;
    const uint32_t from = le_get32(e + 2);
    const uint32_t to = le_get32(e + 8);
    // A range that runs backwards or past the data record is damaged.
    if (to < from || to > data_length) continue;
    out.push_back(SpriteStateEntry{le_get16(e), from, to - from});
  }
  return out;
}

int ex_sprite_actor_data(const uint8_t* block, uint32_t size, uint32_t* offset, uint32_t* length) {
  *offset = *length = 0;
  if (!block || size < 4) return 5000;
  const uint32_t n = le_get32(block);
  // Written as a subtraction because n + 4 could overflow; the test above keeps size - 4 from
  // going below zero. In a block of 9 bytes a length of 5 passes and 6 is refused.
  if (n > size - 4) return 5000;
  *offset = 4;
  *length = n;
  return 0;
}

void ex_sprite_state_records(uint16_t* index, uint16_t* data) {
  if (index) *index = g_s.index_record;
  if (data) *data = g_s.data_record;
}

namespace {

void free_state() {
  // Each number is zeroed after its record is given up, so calling this again does nothing.
  for (uint16_t* n : {&g_s.index_record, &g_s.data_record}) {
    if (*n) exrec_put_record(*n, win::HGLOBAL{}, 0);
    *n = 0;
  }
}

int save_state() {
  // The previous save's records go first. With no instances both numbers then stay 0, which
  // restore_state takes as nothing to restore.
  free_state();
  const int count = ix_count();
  if (count == 0) return 0;
  // One entry more than there are instances, for the end offset. Two assets saving 10 and 0 bytes
  // give the offsets 0, 10 and 10.
  std::vector<uint8_t> index(size_t(count + 1) * 6, 0), data;
  int error = 0;
  for (int i = 1; i <= count && !error; ++i) {
    AssetNodeCache* n = ix_entry_at(i);
    uint8_t* e = index.data() + size_t(i - 1) * 6;
    le_put16(e, nd_id_number(n->icon()));
    le_put32(e + 2, uint32_t(data.size()));
    uint32_t handle = 0, size = 0;
    const VokResult r = vok_persist_save(n->asset(), &handle, &size);
    if (r != VOK_OK) {
      error = vok_error_code(r);
      break;
    }
    if (handle) {
      win::HGLOBAL h = win::handle_from<win::HGLOBAL>(handle);
      const auto* p = static_cast<const uint8_t*>(mem_lock(h));
      data.insert(data.end(), p, p + size);
      mem_unlock(h);
      mem_free(h);
    }
  }
  // No record has been created yet at this point, so there is nothing to undo.
  if (error) return error;
  le_put32(index.data() + size_t(count) * 6 + 2, uint32_t(data.size()));
  g_s.index_record = exrec_new_record();
  if (!g_s.index_record) return 8;
  if ((error = exrec_put_bytes(g_s.index_record, index.data(), uint32_t(index.size())))) {
    free_state();
    return error;
  }
  // When no asset saved any bytes there is no data record and its number stays 0.
  if (!data.empty()) {
    g_s.data_record = exrec_new_record();
    if (!g_s.data_record || (error = exrec_put_bytes(g_s.data_record, data.data(), uint32_t(data.size())))) {
      free_state();
      // error is still 0 when no record could be created, and 8 is returned for that.
      return error ? error : 8;
    }
  }
  return 0;
}

int restore_state(uint16_t index_record, uint16_t data_record) {
  // Remembered before anything can fail, so the next save or reset frees these records even after
  // a failed restore.
  g_s.index_record = index_record;
  g_s.data_record = data_record;
  if (!index_record) return 0;
  uint32_t index_size = 0, data_size = 0;
  win::HGLOBAL index = exrec_read_copy(index_record, &index_size);
  if (!index) return rm_last_error() ? rm_last_error() : 5000;
  win::HGLOBAL data;
  if (data_record) {
    data = exrec_read_copy(data_record, &data_size);
    if (!data) {
      mem_free(index);
      return rm_last_error() ? rm_last_error() : 5000;
    }
  }
  // The parser drops ranges beyond data_size. Without a data record that size is 0, so every
  // remaining entry has length 0 and the loop never touches the null data handle.
  const std::vector<SpriteStateEntry> entries =
      ex_sprite_state_entries(static_cast<const uint8_t*>(mem_lock(index)), index_size, data_size);
  mem_unlock(index);
  mem_free(index);
  const int file = open_file();
  for (const SpriteStateEntry& e : entries) {
    const IconId icon = nd_make_id(file, e.icon);
    if (!nd_is_valid_icon(icon) || nd_icon_type(icon) != ND_SPRITE) continue;
    AssetNodeCache* node = nullptr;
    // The instance is made before the length is looked at, so an icon that saved no data still
    // gets one.
    if (ix_get_instance(icon, 0, &node) != VOK_OK || e.length == 0) continue;
    win::HGLOBAL copy = mem_new_copy(static_cast<const uint8_t*>(mem_lock(data)) + e.offset, e.length);
    mem_unlock(data);
    // A copy or load that fails leaves that asset without its saved data; the others are still
    // restored and the result is still 0.
    if (copy) vok_persist_load(node->asset(), copy.v, e.length);
  }
  if (data) mem_free(data);
  return 0;
}

}  // namespace

int ex_sprite_module_proc(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      // Forgets the numbers without giving up the records, unlike EM_RESET.
      g_s.index_record = g_s.data_record = 0;
      m->state_length = EX_SPRITE_STATE_LENGTH;
      if (m->state) {
        std::memset(m->state, 0, EX_SPRITE_STATE_LENGTH);
        le_put16(m->state, uint16_t(EX_SPRITE_STATE_TAG));
      }
      return 0;
    case EM_RESTORE:
      // The pointer and length are checked before the tag is read. The block holds the tag at byte
      // 0, the index record at 4 and the data record at 6.
      if (!m->state || m->state_length < EX_SPRITE_STATE_LENGTH || le_get16(m->state) != EX_SPRITE_STATE_TAG)
        return 5001;
      return restore_state(le_get16(m->state + 4), le_get16(m->state + 6));
    case EM_SAVE: {
      const int r = save_state();
      // Written even when saving failed: both record numbers are 0 then, so the block refers to no
      // partial state, and the error is still returned.
      if (m->state) {
        std::memset(m->state, 0, EX_SPRITE_STATE_LENGTH);
        le_put16(m->state, uint16_t(EX_SPRITE_STATE_TAG));
        le_put16(m->state + 4, g_s.index_record);
        le_put16(m->state + 6, g_s.data_record);
      }
      m->state_length = EX_SPRITE_STATE_LENGTH;
      return r;
    }
    case EM_RESET:
      free_state();
      return 0;
    default:
      return 0;
  }
}
