// The pending screen transition and the flush of the presentation window.
#include "engine/exwind.h"

#include <vector>

#include "display/fx.h"
#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/pending.h"
#include "frame/wndpt.h"
#include "store/node.h"

namespace {

struct Pending {
  int32_t number = -1;
  uint32_t icon = 0;
  int16_t tag = 0;
  bool held = false;
};
Pending g_pending;

// What the transition copy of one update plays: the pending effect.
Pending g_playing;

void play_update(UpdateList list, win::HDC source, win::HDC dc, const win::RECT* /*screen*/) {
  win::RECT area{};
  rl_bounds(list, &area);
  win::RECT r{};
  for (UpdateList at = list; at;) {
    const UpdateList next = rl_first_rect(at, &r);
    fx_play_transition(dc, source, &r, &area, g_playing.number, g_playing.icon, g_playing.tag);
    at = next;
  }
}

bool real_effect(int32_t number) {
  return number > 2;
}

}  // namespace

int exwind_manager(EngineMessage* message) {
  switch (message->code) {
    case EM_INIT:
      g_pending = Pending{};
      ex_erase_all();
      break;
    case EM_RESET:
      ex_erase_all();
      break;
    default:
      break;
  }
  return ex_module_pending(message);
}

void ex_set_pending_transition(int32_t number, uint32_t icon, int16_t tag) {
  // Components are found by the name the icon keeps; none is registered
  // yet, so the number stays 255 and the update is drawn plainly.
  if (number == g_pending.number) return;
  if (g_pending.number == -1) {
    g_pending = Pending{number, icon, tag, g_pending.held};
    return;
  }
  if (number == 0 && g_pending.held) return;
  if (g_pending.number != 1 && g_pending.number != 2) ex_flush(0);
  g_pending.number = number;
  g_pending.icon = icon;
  g_pending.tag = tag;
}

void ex_clear_transition() {
  ex_set_pending_transition(0, 0, 0);
}

int32_t ex_pending_transition() {
  return g_pending.number;
}
uint32_t ex_pending_transition_icon() {
  return g_pending.icon;
}
int16_t ex_pending_transition_tag() {
  return g_pending.tag;
}
void ex_put_pending_transition(int32_t number) {
  g_pending.number = number;
}
void ex_reset_transition() {
  g_pending.number = 0;
  g_pending.icon = 0;
  g_pending.tag = 0;
}
void ex_hold_transition(int hold) {
  g_pending.held = hold != 0;
}
int ex_transition_held() {
  return g_pending.held ? 1 : 0;
}

void ex_flush(int clear) {
  if (ex_object_walk_depth() > 0 || !scr_update_pending()) return;
  ex_sync_reached(1, ND_DISPLAY, 0);
  ex_sync_reached(1, ND_ERASE, 0);
  if (real_effect(g_pending.number)) {
    g_playing = g_pending;
    scr_set_transition_copy(play_update);
    scr_update();
    scr_set_transition_copy(nullptr);
  } else {
    scr_update();
  }
  if (clear) {
    g_pending.number = 0;
    g_pending.icon = 0;
    g_pending.tag = 0;
    g_pending.held = false;
  }
  ex_sync_reached(2, ND_DISPLAY, 0);
  ex_sync_reached(2, ND_ERASE, 0);
}

void ex_flush_display() {
  ex_flush(1);
}

void ex_flush_pending_update() {
  if (scr_update_pending() && ex_window_exists()) ex_flush_display();
}

int ex_update_pending() {
  return scr_update_pending();
}

void ex_stage_rect(win::RECT* out) {
  if (!out) return;
  if (const win::HWND w = scr_window()) {
    win::GetClientRect(w, out);
    scr_rect_to_scene(out);
  } else {
    wnd_presentation_content_rect(out);
  }
}

void ex_invalidate_stage() {
  win::RECT r{};
  ex_stage_rect(&r);
  scr_invalidate_rect(&r, DOBJ_LAYER_2);
}

void ex_erase_all() {
  ex_clear_focus_and_selection();
  std::vector<uint32_t> ids;
  ex_for_each_object(
      [](DisplayObject* o, EngineObjectTail*, void* data) {
        static_cast<std::vector<uint32_t>*>(data)->push_back(uint32_t{o->id});
        return 1;
      },
      &ids, nullptr, nullptr);
  ex_erase_object_ids(ids);
}
