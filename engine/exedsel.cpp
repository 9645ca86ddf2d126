// Response editing in the paused presentation: the selection for editing
// with its outlines and field frames, and the responses brought up to date
// after the author's changes (engine module 5's edit notices).
#include "engine/exedsel.h"

#include <algorithm>
#include <vector>

#include "display/dispobj.h"
#include "engine/exbutton.h"
#include "engine/exclock.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exentry.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exmark.h"
#include "engine/exmenu.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "toolbox/tbwind.h"

namespace {

int g_kind = 0;
uint32_t g_icon = 0;

struct Erasures {
  std::vector<uint32_t> outlines;
  std::vector<uint32_t> fields;
};

int collect(DisplayObject* o, EngineObjectTail* t, void* data) {
  auto* e = static_cast<Erasures*>(data);
  if (t->owner.number == 1 && t->owner.kind_message == ex_button_outline_message)
    e->outlines.push_back(uint32_t{o->id});
  else if (t->owner.number == EX_ENTRY_OBJECT)
    e->fields.push_back(uint32_t{t->owner.icon});
  return 1;
}

// Takes down every editing outline and every field's editing frame; the
// new selection shows its own again.
void clear_shown() {
  Erasures e;
  uint32_t icon = 0;
  int object = 0;
  ex_for_each_object(collect, &e, &icon, &object);
  ex_erase_object_ids(e.outlines);
  for (uint32_t field : e.fields) ex_entry_set_editing_frame(field, 0);
}

bool is_interaction(uint32_t icon) {
  return icon && nd_is_valid_icon(icon) && nd_icon_type(icon) == ND_INTERACTION;
}

int outline(uint32_t response) {
  return nd_is_valid_icon(response) ? ex_response_message(response, RM_OUTLINE) : 0;
}

// The interaction's field shown for editing: made when it is missing, kept
// from taking keys, framed.
void frame_field(uint32_t interaction) {
  if (ex_interaction_has_kind(interaction, ANS_TEXT_ENTRY) && !ex_object_exists(interaction, EX_ENTRY_OBJECT))
    ex_show_entry_field(interaction);
  ex_entry_deactivate(interaction);
  ex_entry_set_editing_frame(interaction, 1);
}

struct PerpetualOutlines {
  std::vector<uint32_t> done;
  int answer = 0;
};

// The object 1 of the response shows its handles: it is what the author
// edits now.
void mark_selected(uint32_t response) {
  DisplayObject* o = ex_find_object(response, 1);
  if (!o) return;
  o->flags = static_cast<uint16_t>(o->flags | DOBJ_SELECTED);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_REDRAW, &a);
  ex_unlock_objects();
}

}  // namespace

int ex_select_for_editing(int kind, uint32_t icon) {
  if (kind == 0)
    icon = 0;
  else if (icon == 0)
    icon = ex_engine_started() ? ex_current_icon() : 0;
  if (kind == g_kind && icon == g_icon) return 0;
  g_kind = kind;
  g_icon = icon;
  // Nothing is on screen before the engine has started.
  if (!ex_engine_started()) return 0;
  clear_shown();
  if (kind == 0 || !icon || !nd_is_valid_icon(icon)) return 0;
  if (kind == 2) {
    ex_entry_set_editing_frame(icon, 1);
    return 0;
  }
  // With kind 1 only the responses that are active now show their areas.
  auto wanted = [kind](uint32_t r) { return kind != 1 || ex_response_active(r); };
  PerpetualOutlines p;
  if (is_interaction(icon)) {
    frame_field(icon);
    for (uint32_t r = nd_first_child(icon); r; r = nd_next_sibling(r)) {
      if (!wanted(r)) continue;
      p.answer = outline(r);
      p.done.push_back(r);
    }
  } else if (nd_is_response(icon) && is_interaction(nd_parent(icon))) {
    p.answer = outline(icon);
    p.done.push_back(icon);
  }
  if (kind == 1) {
    struct Visit {
      PerpetualOutlines* p;
    } v{&p};
    ex_for_each_perpetual(
        [](uint32_t r, void* data) {
          PerpetualOutlines* p = static_cast<Visit*>(data)->p;
          if (std::find(p->done.begin(), p->done.end(), r) != p->done.end()) return 1;
          if (!nd_is_valid_icon(r) || !ex_response_active(r)) return 1;
          p->answer = outline(r);
          p->done.push_back(r);
          return 1;
        },
        &v);
  }
  return p.answer;
}

void ex_forget_editing_selection() {
  g_kind = 0;
  g_icon = 0;
}

int ex_selected_kind() {
  return g_kind;
}

uint32_t ex_selected_icon() {
  return g_icon;
}

void ex_reprepare_response(uint32_t r, uint32_t waiting) {
  if (!nd_is_valid_icon(r) || !nd_is_response(r)) return;
  const uint32_t interaction = nd_parent(r);
  // 1. Its armed state goes.
  ex_drop_perpetual(r);
  ex_deactivate_triggers(r, 2);
  ex_erase_object(r, 1);
  ex_erase_object(r, EX_CLOCK_OBJECT);
  ex_icon_word_set(r, RW_BRANCH, static_cast<uint32_t>(nd_get_attr(r, RO_BRANCH)) << RW_BRANCH_SHIFT);
  // 2. The interaction's menu follows its present responses.
  if (ex_interaction_has_kind(interaction, ANS_MENU)) {
    if (!ex_menu_refill(interaction, interaction == waiting ? 1 : 0) && interaction == waiting)
      ex_menu_add_interaction(interaction);
  } else {
    ex_menu_remove_interaction(interaction);
  }
  // 3. The waiting interaction arms it again.
  if (interaction == waiting && waiting && ex_kernel_state() == EXK_WAIT) {
    if (nd_get_attr(r, RO_PERPETUAL)) ex_add_perpetual(r, 0);
    ex_response_message(r, RM_PREPARE);
    ex_collect_hot_keys(waiting);
    if (ex_interaction_has_kind(waiting, ANS_TEXT_ENTRY)) {
      if (!ex_object_exists(waiting, EX_ENTRY_OBJECT)) ex_show_entry_field(waiting);
      if (ex_is_paused()) ex_entry_deactivate(waiting);
      if (g_kind == 1 || g_icon == waiting) ex_entry_set_editing_frame(waiting, 1);
    } else {
      ex_erase_object(waiting, EX_ENTRY_OBJECT);
    }
  }
  // 4. Its area and marks, or the cursor zone it no longer has.
  if (ex_response_type(r) == ANS_HOT_SPOT)
    ex_response_area_changed(r);
  else
    ex_remove_cursor_zone(r);
  // 5. Shown for editing while a selection is, when it is on screen to
  // edit: a response of an interaction the flow is not at has no place in
  // the paused window.
  const bool shown = interaction == waiting || g_icon == r || g_icon == interaction;
  if (g_kind != 0 && shown) {
    outline(r);
    mark_selected(r);
  }
  // 6. The display editor keeps its objects on top.
  if (tb_editing()) ex_relayer_top_objects(4);
}

void ex_remove_deleted_perpetuals(KeySet deleted, uint32_t interaction, uint32_t root) {
  if (!deleted) return;
  std::vector<uint32_t> gone;
  auto take = [&](uint32_t r) {
    if (set32_contains(deleted, static_cast<int32_t>(r)) &&
        std::find(gone.begin(), gone.end(), r) == gone.end())
      gone.push_back(r);
  };
  if (is_interaction(interaction))
    for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) take(r);
  ex_for_each_perpetual(
      [](uint32_t r, void* data) {
        (*static_cast<decltype(take)*>(data))(r);
        return 1;
      },
      &take);
  for (uint32_t r : gone) {
    if (!nd_is_valid_icon(r) || nd_id_file(r) != nd_id_file(root)) continue;
    ex_response_message(r, RM_REMOVE);
    ex_drop_perpetual(r);
    if (ex_response_type(r) == ANS_HOT_SPOT && nd_get_attr(r, RO_MARK_ON_MATCH)) ex_response_area_changed(r);
  }
}

void ex_response_edit_notice(uint32_t kind, const uint8_t* record) {
  if (!record || !ex_engine_started()) return;
  const uint32_t current = ex_current_icon();
  const uint32_t waiting = is_interaction(current) ? current : 0;
  switch (kind) {
    case EX_EDIT_ICON_CHANGED: {
      const uint32_t r = ex_edit_notice_icon(record);
      if (!nd_is_valid_icon(r) || !nd_is_response(r)) return;
      if (record[0] & EX_EDIT_NEW) {
        const int type = ex_response_type(r);
        if (type == ANS_HOT_SPOT || type == ANS_TARGET_AREA) ex_default_response_area(r, 0);
        if (type == ANS_BUTTON_RESPONSE) ex_default_response_area(r, 1);
      }
      if (nd_parent(r) == current) ex_reprepare_response(r, nd_parent(r));
      return;
    }
    case EX_EDIT_ICONS_DELETED:
      ex_remove_deleted_perpetuals(ex_edit_notice_set(record), waiting, nd_make_id(ex_running_file(), 1));
      return;
    case EX_EDIT_TITLE_CHANGED: {
      // A button response's label is its title: its look changed.
      const uint32_t r = ex_edit_notice_icon(record);
      if (!nd_is_valid_icon(r) || ex_response_type(r) != ANS_BUTTON_RESPONSE) return;
      ex_refresh_response_button(r);
      return;
    }
    case EX_EDIT_RESPONSE_RETYPED:
      ex_reprepare_response(ex_edit_notice_icon(record), waiting);
      return;
    default:
      return;
  }
}

void ex_response_pause_resume(int resume) {
  const uint32_t i = ex_engine_started() ? ex_current_icon() : 0;
  if (!is_interaction(i)) return;
  if (resume)
    ex_entry_activate(i, 1);
  else
    ex_entry_deactivate(i);
}
