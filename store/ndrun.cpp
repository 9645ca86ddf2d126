// Runs of siblings grouped and ungrouped; response attributes kept aside.
#include "store/ndrun.h"

#include "store/ndgroup.h"

int nd_group_run(IconId first, int count, IconId group) {
  if (!first || !group || count < 1 || nd_parent(group) || nd_first_child(group) || group == first) return 1;
  IconId last = first;
  for (int i = 1; i < count; ++i) {
    last = nd_next_sibling(last);
    if (!last || last == group) return 1;
  }
  nd_group_icons(first, last, group);
  return 0;
}

IconId nd_ungroup_children(IconId group) {
  const IconId first = nd_first_child(group);
  if (!first) return 0;
  constexpr int kParent = 0, kNext = 1, kFirst = 2;
  const uint16_t parent = nd_header_link(group, kParent);
  IconId last = first;
  long budget = nd_slot_count(nd_id_file(group)) + 1;
  for (IconId m = first; m && budget-- > 0; m = nd_next_sibling(m)) {
    nd_set_header_link(m, kParent, parent);
    last = m;
  }
  nd_set_header_link(last, kNext, nd_header_link(group, kNext));
  nd_set_header_link(group, kNext, nd_id_number(first));
  nd_set_header_link(group, kFirst, 0);
  return first;
}

void nd_save_response_attrs(IconId icon, NdResponseAttrs* out) {
  *out = {};
  out->subtype = nd_icon_subtype(icon);
  nd_get_subtype_area(icon, out->area);
}

bool nd_restore_response_attrs(IconId icon, const NdResponseAttrs& saved) {
  if (!nd_set_subtype(icon, saved.subtype)) return false;
  return nd_set_subtype_area(icon, saved.area);
}
