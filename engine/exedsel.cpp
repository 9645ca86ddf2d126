// The selection for editing: outlines of response areas shown while the
// presentation is paused.
#include "engine/exedsel.h"

#include <vector>

#include "engine/exbutton.h"
#include "engine/exentry.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/xv.h"
#include "store/ndgroup.h"
#include "store/node.h"

namespace {

int g_kind = 0;
uint32_t g_icon = 0;

constexpr int kFieldObject = 2;

struct Erasures {
  std::vector<uint32_t> outlines;
  std::vector<uint32_t> fields;
};

int collect(DisplayObject* o, EngineObjectTail* t, void* data) {
  auto* e = static_cast<Erasures*>(data);
  if (t->owner.number == 1 && t->owner.kind_message == ex_button_outline_message)
    e->outlines.push_back(o->id);
  else if (t->owner.number == kFieldObject)
    e->fields.push_back(t->owner.icon);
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

void outline(uint32_t response) {
  if (nd_is_valid_icon(response)) ex_response_message(response, RM_OUTLINE);
}

}  // namespace

void ex_select_for_editing(int kind, uint32_t icon) {
  if (kind == 0)
    icon = 0;
  else if (icon == 0)
    icon = ex_engine_started() ? ex_current_icon() : 0;
  if (kind == g_kind && icon == g_icon) return;
  g_kind = kind;
  g_icon = icon;
  // Nothing is on screen before the engine has started.
  if (!ex_engine_started()) return;
  clear_shown();
  if (kind == 0 || !icon || !nd_is_valid_icon(icon)) return;
  if (kind == 2) {
    ex_entry_set_editing_frame(icon, 1);
    return;
  }
  if (nd_icon_type(icon) == ND_INTERACTION) {
    if (ex_object_exists(icon, kFieldObject)) ex_entry_set_editing_frame(icon, 1);
    for (uint32_t r = nd_first_child(icon); r; r = nd_next_sibling(r)) outline(r);
    return;
  }
  if (nd_parent(icon) && nd_icon_type(nd_parent(icon)) == ND_INTERACTION) outline(icon);
}

void ex_forget_editing_selection() {
  g_kind = 0;
  g_icon = 0;
}

int ex_editing_kind() {
  return g_kind;
}

uint32_t ex_editing_selected_icon() {
  return g_icon;
}
