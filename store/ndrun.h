// Grouping a run of consecutive siblings under a new icon and moving a
// group's children back into its place, and keeping an icon's response
// attributes (its subtype and subtype area) aside and putting them back.
#pragma once

#include <cstdint>

#include "store/node.h"

// Makes `count` consecutive siblings from `first` the children of `group`
// (an unlinked icon without children), which takes the run's place. 0, or
// 1 when the run is not `count` siblings long or the group is unfit.
int nd_group_run(IconId first, int count, IconId group);
// Moves the group's children out to follow it in its parent's list, in
// their order; the group stays where it was, empty. Answers the first
// child (0 when it had none).
IconId nd_ungroup_children(IconId group);

// A response's attributes as a block: the subtype and its 16-byte area.
struct NdResponseAttrs {
  int16_t subtype = 0;
  uint8_t area[16] = {};
};
void nd_save_response_attrs(IconId icon, NdResponseAttrs* out);
// False when the icon could not take them (its header cannot grow).
bool nd_restore_response_attrs(IconId icon, const NdResponseAttrs& saved);
