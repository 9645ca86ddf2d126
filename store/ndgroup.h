// The icon tree: child lists (2 main, 3 and 4 a framework's entry and exit
// panes), navigation, walks in ten modes, grouping and relation tests.
#pragma once

#include <cstdint>

#include "store/node.h"

// Names the child lists of an icon and declares the calls that read, change and walk the icon
// tree. Icons are named by IconId throughout, so callers hold no pointers into the tree. The
// queries answer with another icon, a count or a yes or no, the linking calls place or remove
// icons by neighbour or by parent, list and position, and the walks run an NdWalkProc callback
// with the caller's own user pointer.
constexpr int ND_LIST_MAIN = 2;
constexpr int ND_LIST_ENTRY = 3;
constexpr int ND_LIST_EXIT = 4;

// Answers non-zero to go on (the pruned walks: 1 go on, 2 skip the subtree).
using NdWalkProc = int (*)(IconId icon, void* user);

IconId nd_parent(IconId id);
IconId nd_next_sibling(IconId id);
IconId nd_first_child(IconId id);
IconId nd_first_child_in(IconId id, int list);
IconId nd_last_child(IconId id);
IconId nd_prev_sibling(IconId id);
int nd_child_list_of(IconId parent, IconId child);
bool nd_list_contains(IconId parent, IconId child, int list);
// The position is the first argument here and in nd_nth_child, while the other list calls take the
// icon first.
IconId nd_nth_child_in(int n, IconId parent, int list);
IconId nd_nth_child(int n, IconId parent);
int nd_sibling_index(IconId id);
int nd_child_count(IconId id);
int nd_child_list_count(IconId id, int list);
IconId nd_next_in_flow(IconId id);
IconId nd_branching_ancestor(IconId id);
IconId nd_flowline_owner_of_list(IconId icon, int list);
IconId nd_flowline_owner(IconId id);

bool nd_is_within(IconId a, IconId b);
bool nd_has_attached_icons(IconId id);
bool nd_is_attached(IconId id);
bool nd_is_response(IconId id);
bool nd_is_decision_path(IconId id);
bool nd_is_framework_page(IconId id);
bool nd_is_attached_to_branching(IconId id);
bool nd_has_display(IconId id);
bool nd_is_map_like(IconId id);
bool nd_has_flowline(IconId id);

void nd_link_icon(IconId icon, IconId where, int how);
void nd_link_at(IconId icon, IconId parent, int list, int position);
void nd_set_list_head(IconId parent, IconId child, int list);
void nd_unlink_icon(IconId id);
void nd_group_icons(IconId first, IconId last, IconId group);
void nd_ungroup_icon(IconId id);
void nd_clear_root_children(int file);

IconId nd_walk(IconId start, int mode, NdWalkProc proc, void* user);
// An answer of 2 from the callback skips the subtree here; to nd_walk it is just another non-zero
// answer.
IconId nd_walk_pruned(IconId start, int mode, NdWalkProc proc, void* user);
