// The node-handler table by icon type, and the handlers of the simple icon
// types: display, motion, erase, map and guide object, wait, movie, sound
// and video.
#include "engine/exnodes.h"

#include "engine/exasset.h"
#include "engine/exbutton.h"
#include "engine/exclock.h"
#include "engine/excontxt.h"
#include "engine/exdecis.h"
#include "engine/exdisp.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exhylk.h"
#include "engine/exinter.h"
#include "engine/exkey.h"
#include "engine/exmenu.h"
#include "engine/exmove.h"
#include "engine/exobj.h"
#include "engine/experm.h"
#include "engine/extask.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "media/pending.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"

namespace {

// Turns the kernel's node messages into the work of an icon, through a table of handlers indexed
// by icon type. The handlers here start their work on NM_ENTER and answer 0; wait and video can
// answer 1 for a click or key they take. Motion, wait and video set EXK_WAIT themselves when the
// flowline has to stay at the icon. A wait ends by a message or from outside, on both ways through
// the same helper. Slots 0 and 8 are empty at the start, so a caller has to expect a null handler.
NodeHandler g_handlers[16] = {
    nullptr,
    ex_display_node,      // 1 display
    ex_motion_node,       // 2 motion
    ex_erase_node,        // 3 erase
    ex_interaction_node,  // 4 interaction
    ex_decision_node,     // 5 decision
    ex_map_node,          // 6 map
    ex_wait_node,         // 7 wait
    nullptr,              // 8 calculation: run on entry
    ex_movie_node,        // 9 digital movie
    ex_sound_node,        // 10 sound
    ex_video_node,        // 11 video
    ex_framework_node,    // 12 framework
    ex_navigate_icon,     // 13 navigate
    ex_sprite_node,       // 14 sprite
    ex_map_node,          // 15 guide object
};

// ex_wait_done decides whether the wait ends now; when it answers 0, the icon's objects stay on
// screen.
void end_wait(uint32_t icon) {
  if (ex_wait_done(icon)) {
    ex_erase_object(icon, 4);
    ex_erase_object(icon, 5);
  }
}

}  // namespace

NodeHandler ex_node_handler(int type) {
  // Types outside the table, such as -1 or 16, give null like an empty slot.
  return type >= 1 && type <= 15 ? g_handlers[type] : nullptr;
}

NodeHandler ex_set_node_handler(int type, NodeHandler handler) {
  if (type < 1 || type > 15) return nullptr;
  NodeHandler old = g_handlers[type];
  g_handlers[type] = handler;
  return old;
}

int ex_map_node(NodeMessage* m) {
  if (m->code != NM_ENTER) return 0;
  // An empty map is simply done.
  if (const uint32_t first = nd_first_child(m->icon)) ex_set_current(first, EXK_ENTER);
  return 0;
}

int ex_display_node(NodeMessage* m) {
  if (m->code == NM_ENTER) ex_display_icon(m->icon, 6);
  return 0;
}

int ex_movie_node(NodeMessage* m) {
  if (m->code == NM_ENTER) ex_run_movie(m->icon);
  return 0;
}

int ex_sound_node(NodeMessage* m) {
  if (m->code == NM_ENTER) ex_play_sound_icon(m->icon, 1);
  return 0;
}

int ex_motion_node(NodeMessage* m) {
  if (m->code != NM_ENTER) return 0;
  ex_flush_display();
  if (ex_run_motion(m->icon)) ex_set_kernel_state(EXK_WAIT);
  return 0;
}

int ex_erase_node(NodeMessage* m) {
  if (m->code != NM_ENTER) return 0;
  const uint32_t icon = m->icon;
  const bool flush = nd_get_attr(icon, 0x2010308) != 0;
  // With this attribute the display is flushed on both sides of the erase, so that earlier changes
  // are drawn apart from it.
  if (flush) ex_flush_display();
  const int pending = ex_pending_transition();
  if (pending == 1 || pending == 2) ex_set_pending_transition(0, 0, 0);
  // Has to be set before the first object goes, since erasing an object looks for a pending zoom.
  ex_set_pending_transition(nd_get_attr(icon, 0x4000001), icon, 63);
  switch (nd_get_attr(icon, 0x20105E0)) {
    case 1:
      ex_erase_all_but_listed(icon);
      break;
    case 2:
      ex_clear_focus_and_selection();
      ex_erase_all();
      break;
    default: {
      // The erase list: {u16 icon number in this file, i16 object number}.
      uint16_t length = 0;
      uint8_t* list = nd_lock_block(icon, 11, &length);
      if (list) {
        // Entries are four bytes, low byte first. A cut-off last entry is not read: a length of 10
        // gives the entries at 0 and 4 only.
        for (uint16_t at = 0; at + 4u <= length; at += 4) {
          // The list holds only the number within a file; the erase icon's own file completes it.
          // Bytes 34 12 make number 0x1234.
          const uint32_t target =
              nd_make_id(nd_id_file(icon), static_cast<uint32_t>(list[at] | (list[at + 1] << 8)));
          const int16_t object = static_cast<int16_t>(list[at + 2] | (list[at + 3] << 8));
          if (!nd_is_valid_icon(target)) continue;
          if (object == 7)
            ex_menu_remove_interaction(target);
          else
            ex_erase_object(target, object);
        }
        nd_unlock_block(icon, 11, 0, list);
      }
      break;
    }
  }
  if (flush) ex_flush_display();
  // With no update left pending, the transition is cleared and both sync points are reported here
  // and now.
  if (!ex_update_pending()) {
    ex_set_pending_transition(0, 0, 0);
    ex_sync_reached(1, ND_ERASE, 0);
    ex_sync_reached(2, ND_ERASE, 0);
  }
  return 0;
}

int ex_wait_node(NodeMessage* m) {
  const uint32_t icon = m->icon;
  switch (m->code) {
    case NM_ENTER: {
      ex_flush_display();
      const bool button = nd_get_attr(icon, 0x2000520) != 0;
      const bool key = nd_get_attr(icon, 0x2000640) != 0;
      const bool click = nd_get_attr(icon, 0x2000780) != 0;
      if (button) ex_show_button(icon, 4);
      bool timed = false;
      double seconds = 0;
      // A time counts only when its expression can be evaluated and gives at least one
      // millisecond; 0 or less starts no countdown.
      if (ex_eval_icon_number(icon, 1007, &seconds)) {
        const int32_t millis = ex_seconds_to_millis(seconds);
        if (millis > 0) {
          timed = true;
          ex_start_countdown(icon, static_cast<uint32_t>(millis), nd_get_attr(icon, 0x2000410) ? 1 : 0, 0);
        }
      }
      // With no time, button, key or click to end it, the icon does not hold the flowline.
      if (timed || button || key || click) ex_set_kernel_state(EXK_WAIT);
      ex_flush_display();
      return 0;
    }
    // Navigation away takes the objects without asking ex_wait_done.
    case NM_NAV_LEAVE:
      ex_erase_object(icon, 4);
      ex_erase_object(icon, 5);
      ex_sync_reached(2, ND_WAIT, 0);
      return 0;
    case NM_CLICK:
      if (!nd_get_attr(icon, 0x2000780)) return 0;
      end_wait(icon);
      return 1;
    case NM_KEY:
      // A wait that ends on a key takes every key while it waits.
      if (nd_get_attr(icon, 0x2000640)) end_wait(icon);
      return 1;
    case NM_FRAME_PUSHED:
      ex_set_continue_look(icon, 0);
      return 0;
    case NM_FRAME_POPPED:
      ex_set_continue_look(icon, 1);
      return 0;
    default:
      return 0;
  }
}

// Ends a wait icon's wait from outside (its countdown ran out, its button
// was pressed).
void ex_wait_icon_done(uint32_t icon) {
  end_wait(icon);
}

int ex_video_node(NodeMessage* m) {
  const uint32_t icon = m->icon;
  switch (m->code) {
    case NM_ENTER: {
      // Without a player the task ends at once and the flowline goes on.
      video_check_ready(1);
      ex_task_add(EXT_VIDEO, static_cast<int32_t>(icon), 0, 300);
      vdo_start_icon(icon, 0);
      if (nd_get_attr(icon, 0x2000204) == 1) {
        ExprValue v;
        // Tested once at the start, so that a condition that holds already is handed on without
        // waiting for a change.
        if (ex_eval_icon_expr(icon, VDO_EXPR_STOP_IF, &v) == 0) video_trigger(icon, VDO_EXPR_STOP_IF, &v, 0);
        ev_free_value(&v);
      }
      // The flowline waits only when this attribute is 0, and only then can the controller be
      // shown.
      if (!nd_get_attr(icon, 0x2000001)) {
        ex_set_kernel_state(EXK_WAIT);
        if (nd_get_attr(icon, 0x2000308) == 1) vdo_show_controller(icon);
      }
      if (video_player_busy()) ex_sync_reached(1, ND_VIDEO, 0);
      return 0;
    }
    case NM_CLICK:
    case NM_KEY:
      // Unless the attribute is 1, the click or key is answered 0 and the video plays on.
      if (nd_get_attr(icon, 0x2000102) != 1) return 0;
      video_stop_and_close(icon);
      return 1;
    default:
      return 0;
  }
}
