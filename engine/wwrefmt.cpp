// The presentation after stored text was reformatted: each rewritten
// display shown again from its new record, and the displays that show a
// rewritten library icon through their link refreshed the same way, since
// they draw the library icon's record too.
#include "engine/wwrefmt.h"

#include "display/dmlist.h"
#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine/exwind.h"
#include "fileops/cllink.h"

namespace {

// Nothing is on the presentation window before its display list is made;
// looking must not make it.
bool screen_in_use() {
  const DisplayList* list = scr_list();
  return list && list->memory;
}

}  // namespace

void ww_refresh_icon(uint32_t icon) {
  if (!icon || !screen_in_use() || !ex_object_exists(icon, 0)) return;
  ex_erase_object(icon, 0);
  ex_clear_transition();
  ex_display_icon(icon, EXD_OWN_STAMP);
}

int ww_collect_linked_objects(DisplayObject*, EngineObjectTail* tail, void* data) {
  auto* c = static_cast<WwLinkedCollect*>(data);
  if (!tail || tail->owner.number != 0) return 1;
  const uint32_t icon = tail->owner.icon;
  const uint32_t library = cl_linked_library_icon(icon);
  if (library && set32_contains(c->request, static_cast<int32_t>(library)) &&
      !set32_contains(c->result, static_cast<int32_t>(icon)))
    set32_add(c->result, static_cast<int32_t>(icon));
  return 1;
}

void ww_refresh_reformatted(KeySet icons) {
  if (!icons || !screen_in_use()) return;
  const int count = set_entry_count(icons);
  for (int i = 1; i <= count; ++i) ww_refresh_icon(static_cast<uint32_t>(set32_get(icons, i)));
  WwLinkedCollect c{icons, set_create()};
  if (!c.result) return;
  ex_for_each_object(ww_collect_linked_objects, &c, nullptr, nullptr);
  // Refreshing changes the object list, so the icons are collected first.
  const int linked = set_entry_count(c.result);
  for (int i = 1; i <= linked; ++i) ww_refresh_icon(static_cast<uint32_t>(set32_get(c.result, i)));
  set_free(c.result);
}
