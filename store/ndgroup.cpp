// The icon tree: child lists, navigation, walks, grouping and relation tests.
#include "store/ndgroup.h"

#include <initializer_list>
#include <vector>

#include "store/ndattr.h"
#include "store/ndhooks.h"

namespace {

// Keeps icons in a tree whose links are slot numbers in the icon headers: parent, next sibling and
// first child, with two more list heads held as attributes of a framework icon. Two small helpers
// turn those numbers into ids, and the queries, edits and walks are built on them. There is no
// link backwards, so finding a previous sibling means scanning the parent's lists, and edits must
// do that while the old links still stand. Walks hand icons to a callback and share one state that
// records why and where they ended.
enum { PARENT = 0, NEXT = 1, FIRST = 2 };

// The stored number carries no file, so the id is rebuilt with the file of the icon it was read
// from: links stay within one file. Number 0 means no icon.
IconId link(IconId id, int field) {
  uint16_t n = nd_header_link(id, field);
  return n ? nd_make_id(nd_id_file(id), n) : 0;
}

// Id 0 matches nothing, so callers can pass the result of nd_parent without testing it.
bool type_in(IconId id, std::initializer_list<int> types) {
  if (!id) return false;
  const int16_t t = nd_icon_type(id);
  for (int x : types) {
    if (t == x) return true;
  }
  return false;
}

// Gives 0 for the entry and exit lists of an icon that is not a framework, so loops over the lists
// need no type test of their own.
IconId head(IconId parent, int list) {
  if (nd_id_number(parent) == 0) return 0;
  if (list == ND_LIST_MAIN) return link(parent, FIRST);
  if ((list == ND_LIST_ENTRY || list == ND_LIST_EXIT) && nd_icon_type(parent) == ND_FRAMEWORK) {
    // The attribute comes back as a signed 16-bit value; the cast restores large slot numbers, so
    // 40000, read as -25536, is 40000 again.
    uint16_t n = static_cast<uint16_t>(
        nd_get_attr(parent, list == ND_LIST_ENTRY ? ND_ATTR_ENTRY_PANE : ND_ATTR_EXIT_PANE));
    return n ? nd_make_id(nd_id_file(parent), n) : 0;
  }
  return 0;
}

// A walk over links read from a file: the budget of steps keeps a damaged
// file whose links run in a circle from walking for ever, and the tree walks
// refuse an icon they have already met, so a loop is neither walked again nor
// followed deeper. The tree walks keep their own stack: a damaged file's
// chain of first children may be as deep as the file has slots.
struct Walk {
  NdWalkProc proc;
  void* user;
  // Chooses how the callback's result is read, see visit.
  bool pruned;
  long budget;
  // The icon whose callback ended the walk; it stays 0 when the walk ran to its end or out of
  // budget.
  IconId stopped = 0;
  bool done = false;
  // One bit for each slot number from 0 up to and including ND_MAX_SLOTS; the added 64 gives that
  // last number a word too. Number 130 is bit 2 of word 2.
  std::vector<uint64_t> seen = std::vector<uint64_t>((ND_MAX_SLOTS + 64) / 64, 0);

  bool spend() {
    if (--budget < 0) done = true;
    return !done;
  }
  // True the first time an icon is met in this walk.
  bool first_time(IconId id) {
    const uint16_t n = nd_id_number(id);
    // A number beyond the table counts as already met, so it is neither visited nor used as an
    // index.
    if (n > ND_MAX_SLOTS) return false;
    uint64_t& word = seen[n / 64];
    const uint64_t bit = uint64_t{1} << (n % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
  // Calls the callback: 1 go on, 2 skip the subtree, 0 stop.
  int visit(IconId id) {
    int r = proc(id, user);
    // A pruned walk goes on only for 1 or 2 and stops on anything else. A plain walk stops only on
    // 0 and turns other results into 1, so a 2 there skips nothing.
    if (pruned ? (r != 1 && r != 2) : r == 0) {
      stopped = id;
      done = true;
      return 0;
    }
    return pruned ? r : 1;
  }
};

Walk make_walk(IconId start, NdWalkProc proc, void* user, bool pruned) {
  // The budget grows with the file: 100 slots allow 408 steps. The members not listed here take
  // their default initializers.
  return Walk{proc, user, pruned, 4L * nd_slot_count(nd_id_file(start)) + 8};
}

// One icon whose child lists are being walked: the list and the member in
// hand; `inside` while that member's own subtree is on the stack above.
struct Frame {
  IconId id;
  int list;
  IconId m;
  bool inside;
};

Frame open_frame(IconId id) {
  return Frame{id, ND_LIST_MAIN, head(id, ND_LIST_MAIN), false};
}

// Moves a frame whose list ran out to its next list; false when none is left.
bool next_list(Frame& f) {
  // Relies on the list constants running consecutively from ND_LIST_MAIN to ND_LIST_EXIT.
  if (f.list >= ND_LIST_EXIT) return false;
  ++f.list;
  f.m = head(f.id, f.list);
  return true;
}

// The subtree below id, each member before its own subtree. A member's next
// link is read once its subtree is done, as the callback may have moved it.
void pre_order(Walk& w, IconId id) {
  // The start counts as met, so a link leading back to it is not followed.
  w.first_time(id);
  std::vector<Frame> stack{open_frame(id)};
  while (!stack.empty() && !w.done) {
    Frame& f = stack.back();
    if (f.inside) {
      f.inside = false;
      f.m = link(f.m, NEXT);
    }
    if (!f.m) {
      if (!next_list(f)) stack.pop_back();
      continue;
    }
    if (!w.spend()) break;
    const IconId m = f.m;
    if (!w.first_time(m)) {  // a loop: the rest of this list was met already
      f.m = 0;
      continue;
    }
    int r = w.visit(m);
    if (w.done) break;
    // Must be set before the push: growing the vector may move the frames and leave `f` dangling.
    // When the subtree is skipped nothing is pushed, and the next turn simply steps to the
    // sibling.
    f.inside = true;
    if (r != 2) stack.push_back(open_frame(m));
  }
}

// The subtree below id, each member after its own subtree.
void post_order(Walk& w, IconId id) {
  w.first_time(id);
  std::vector<Frame> stack{open_frame(id)};
  while (!stack.empty() && !w.done) {
    Frame& f = stack.back();
    if (f.inside) {
      f.inside = false;
      const IconId m = f.m;
      // The next link is read before the callback, the reverse of pre_order, so the callback may
      // unlink or delete the member it is given.
      f.m = link(m, NEXT);
      w.visit(m);
      continue;
    }
    if (!f.m) {
      if (!next_list(f)) stack.pop_back();
      continue;
    }
    if (!w.spend()) break;
    if (!w.first_time(f.m)) {
      f.m = 0;
      continue;
    }
    f.inside = true;
    const IconId m = f.m;
    stack.push_back(open_frame(m));
  }
}

// The next link is read after the callback: one that unlinks its member through nd_unlink_icon
// clears that link and so ends the walk there. Members already met are not tracked; only the
// budget bounds a circular list.
void each_in_list(Walk& w, IconId first) {
  for (IconId m = first; m && w.spend(); m = link(m, NEXT)) {
    w.visit(m);
    if (w.done) return;
  }
}

}  // namespace

IconId nd_parent(IconId id) {
  return link(id, PARENT);
}
IconId nd_next_sibling(IconId id) {
  return link(id, NEXT);
}
IconId nd_first_child(IconId id) {
  return link(id, FIRST);
}
IconId nd_first_child_in(IconId id, int list) {
  return head(id, list);
}

IconId nd_last_child(IconId id) {
  IconId last = 0;
  long budget = nd_slot_count(nd_id_file(id)) + 1;
  for (IconId m = head(id, ND_LIST_MAIN); m && budget-- > 0; m = link(m, NEXT)) last = m;
  return last;
}

// Gives 0 both for the first member of a list and for an icon that none of the parent's lists
// holds; callers that edit must tell the two apart.
IconId nd_prev_sibling(IconId id) {
  IconId parent = nd_parent(id);
  if (!parent || !id) return 0;
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    IconId m = head(parent, list);
    if (m == id) return 0;
    long budget = nd_slot_count(nd_id_file(id)) + 1;
    for (; m && budget-- > 0; m = link(m, NEXT)) {
      if (link(m, NEXT) == id) return m;
    }
  }
  return 0;
}

bool nd_list_contains(IconId parent, IconId child, int list) {
  if (!child) return false;
  long budget = nd_slot_count(nd_id_file(parent)) + 1;
  for (IconId m = head(parent, list); m && budget-- > 0; m = link(m, NEXT)) {
    if (m == child) return true;
  }
  return false;
}

// A parent that is not a framework has just the main list, so that is the answer without looking
// for the child. For a framework, 0 means that no list holds it.
int nd_child_list_of(IconId parent, IconId child) {
  if (nd_icon_type(parent) != ND_FRAMEWORK) return ND_LIST_MAIN;
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    if (nd_list_contains(parent, child, list)) return list;
  }
  return 0;
}

// Counts from 1; anything below 2 gives the first member, and a number past the end gives 0.
IconId nd_nth_child_in(int n, IconId parent, int list) {
  if (n < 2) return head(parent, list);
  IconId m = head(parent, list);
  for (int i = 1; m && i < n; ++i) m = link(m, NEXT);
  return m;
}

IconId nd_nth_child(int n, IconId parent) {
  return nd_nth_child_in(n, parent, ND_LIST_MAIN);
}

// Counts from 1 within the icon's own list. An icon without a parent is 1, and one its parent does
// not list is 0.
int nd_sibling_index(IconId id) {
  IconId parent = nd_parent(id);
  if (!parent) return 1;
  int list = nd_child_list_of(parent, id);
  int i = 1;
  long budget = nd_slot_count(nd_id_file(id)) + 1;
  for (IconId m = head(parent, list ? list : ND_LIST_MAIN); m && budget-- > 0; m = link(m, NEXT), ++i) {
    if (m == id) return i;
  }
  return 0;
}

int nd_child_list_count(IconId id, int list) {
  int n = 0;
  long budget = nd_slot_count(nd_id_file(id)) + 1;
  for (IconId m = head(id, list); m && budget-- > 0; m = link(m, NEXT)) ++n;
  return n;
}

int nd_child_count(IconId id) {
  return nd_child_list_count(id, ND_LIST_MAIN);
}

// Goes into attached icons first, then along the siblings, then from the last attached icon to
// whatever follows its parent. A decision D with paths A and B, followed by C, runs D, A, B, C. It
// climbs one level only, so the end of a nested branch gives 0.
IconId nd_next_in_flow(IconId id) {
  if (!id) return 0;
  if (nd_has_attached_icons(id)) {
    if (IconId first = nd_first_child(id)) return first;
  }
  if (IconId next = nd_next_sibling(id)) return next;
  if (nd_is_attached(id)) return nd_next_sibling(nd_parent(id));
  return 0;
}

IconId nd_branching_ancestor(IconId id) {
  long budget = nd_slot_count(nd_id_file(id)) + 1;
  for (IconId a = nd_parent(id); a && budget-- > 0; a = nd_parent(a)) {
    if (type_in(a, {ND_INTERACTION, ND_DECISION, ND_FRAMEWORK})) return a;
  }
  return 0;
}

// Icons attached to a branching icon hang from the flowline that the branching icon itself sits
// on, hence its parent. A framework's entry and exit panes are flowlines of its own: a page of a
// framework in a map gives the map, an icon in its entry pane gives the framework.
IconId nd_flowline_owner_of_list(IconId icon, int list) {
  if (!icon) return 0;
  if (nd_icon_type(icon) == ND_FRAMEWORK && (list == ND_LIST_ENTRY || list == ND_LIST_EXIT)) return icon;
  if (list == ND_LIST_MAIN && type_in(icon, {ND_INTERACTION, ND_DECISION, ND_FRAMEWORK}))
    return nd_parent(icon);
  return icon;
}

IconId nd_flowline_owner(IconId id) {
  IconId parent = nd_parent(id);
  if (!parent) return 0;
  return nd_flowline_owner_of_list(parent, nd_child_list_of(parent, id));
}

// An icon counts as within itself.
bool nd_is_within(IconId a, IconId b) {
  if (!a || !b || nd_id_file(a) != nd_id_file(b)) return false;
  long budget = nd_slot_count(nd_id_file(a)) + 1;
  for (IconId x = a; x && budget-- > 0; x = nd_parent(x)) {
    if (x == b) return true;
  }
  return false;
}

bool nd_has_attached_icons(IconId id) {
  return type_in(id, {ND_INTERACTION, ND_DECISION, ND_FRAMEWORK});
}

bool nd_is_attached(IconId id) {
  IconId parent = nd_parent(id);
  if (type_in(parent, {ND_INTERACTION, ND_DECISION})) return true;
  return nd_is_framework_page(id);
}

bool nd_is_response(IconId id) {
  return type_in(nd_parent(id), {ND_INTERACTION});
}
bool nd_is_decision_path(IconId id) {
  return type_in(nd_parent(id), {ND_DECISION});
}
bool nd_is_framework_page(IconId id) {
  IconId parent = nd_parent(id);
  // The parent's type is not enough: icons in the entry and exit panes have the framework as
  // parent too, but are not pages.
  return type_in(parent, {ND_FRAMEWORK}) && nd_list_contains(parent, id, ND_LIST_MAIN);
}
bool nd_is_attached_to_branching(IconId id) {
  return type_in(nd_parent(id), {ND_INTERACTION, ND_DECISION});
}
bool nd_has_display(IconId id) {
  return type_in(id, {ND_DISPLAY, ND_INTERACTION, ND_MOVIE, ND_SPRITE});
}
bool nd_is_map_like(IconId id) {
  return type_in(id, {ND_MAP, ND_GUIDE});
}
bool nd_has_flowline(IconId id) {
  return type_in(id, {ND_MAP, ND_FRAMEWORK, ND_GUIDE});
}

// ---- Editing the links ----

void nd_set_list_head(IconId parent, IconId child, int list) {
  // Writes the head only; the next and parent links of the child are left to the caller.
  if (nd_id_number(parent) == 0) return;
  const uint16_t n = nd_id_number(child);
  if (list == ND_LIST_MAIN) {
    nd_set_header_link(parent, FIRST, n);
  } else if ((list == ND_LIST_ENTRY || list == ND_LIST_EXIT) && nd_icon_type(parent) == ND_FRAMEWORK) {
    nd_set_attr(parent, list == ND_LIST_ENTRY ? ND_ATTR_ENTRY_PANE : ND_ATTR_EXIT_PANE, n);
  }
}

// `how` is 1 to insert right after the sibling `where`, or a list constant to insert at the front
// of that list of the parent `where`. Other values change nothing.
void nd_link_icon(IconId icon, IconId where, int how) {
  if (!icon || !where) return;
  if (how == 1) {
    // The icon takes over the next link before `where` is pointed at it; the other way round the
    // icon would end up linked to itself.
    nd_set_header_link(icon, NEXT, nd_header_link(where, NEXT));
    nd_set_header_link(where, NEXT, nd_id_number(icon));
    nd_set_header_link(icon, PARENT, nd_header_link(where, PARENT));
  } else if (how == ND_LIST_MAIN ||
             ((how == ND_LIST_ENTRY || how == ND_LIST_EXIT) && nd_icon_type(where) == ND_FRAMEWORK)) {
    nd_set_header_link(icon, NEXT, nd_id_number(head(where, how)));
    nd_set_list_head(where, icon, how);
    nd_set_header_link(icon, PARENT, nd_id_number(where));
  }
}

void nd_link_at(IconId icon, IconId parent, int list, int position) {
  if (position <= 1 || !head(parent, list)) {
    nd_link_icon(icon, parent, list);
    return;
  }
  IconId after = head(parent, list);
  // Stops at the member the icon is to follow: in A, B, C position 3 steps once, to B, and the
  // icon becomes third. A position past the end appends.
  for (int i = 2; i < position; ++i) {
    IconId next = link(after, NEXT);
    if (!next) break;
    after = next;
  }
  nd_link_icon(icon, after, 1);
}

void nd_unlink_icon(IconId id) {
  // The hook runs while the icon's links are still in place.
  if (auto leaving = nd_file_hooks().icon_leaving) leaving(id);
  IconId parent = nd_parent(id);
  IconId next = nd_next_sibling(id);
  if (IconId prev = nd_prev_sibling(id)) {
    nd_set_header_link(prev, NEXT, nd_id_number(next));
  } else if (parent) {
    int list = nd_child_list_of(parent, id);
    // No previous sibling can also mean that no list holds the icon, so the head is moved on only
    // if it really is this icon.
    if (list && head(parent, list) == id) nd_set_list_head(parent, next, list);
  }
  // The first-child link stays, so an unlinked icon keeps its subtree.
  nd_set_header_link(id, NEXT, 0);
  nd_set_header_link(id, PARENT, 0);
}

// Puts the run from `first` to `last` under `group`, which takes the run's place. `last` must be
// `first` or come after it in the same list. Grouping B to C in A, B, C, D leaves A, group, D with
// B, C inside. Whatever first child the group had is overwritten.
void nd_group_icons(IconId first, IconId last, IconId group) {
  if (!first || !last || !group) return;
  IconId parent = nd_parent(first);
  // Looked up before the members get their new parent, since the search goes through the parent of
  // `first`.
  if (IconId prev = nd_prev_sibling(first)) {
    nd_set_header_link(prev, NEXT, nd_id_number(group));
  } else if (parent) {
    int list = nd_child_list_of(parent, first);
    if (list) nd_set_list_head(parent, group, list);
  }
  nd_set_header_link(group, PARENT, nd_id_number(parent));
  nd_set_header_link(group, FIRST, nd_id_number(first));
  long budget = nd_slot_count(nd_id_file(first)) + 1;
  for (IconId m = first; m && m != last && budget-- > 0; m = link(m, NEXT)) {
    nd_set_header_link(m, PARENT, nd_id_number(group));
  }
  // The group takes over what followed `last` before that link is cleared to end the inner list.
  nd_set_header_link(group, NEXT, nd_header_link(last, NEXT));
  nd_set_header_link(last, NEXT, 0);
  nd_set_header_link(last, PARENT, nd_id_number(group));
}

// The reverse of grouping: the members of the main list take the icon's place among its siblings,
// so A, g, D with B, C in g becomes A, B, C, D. Only the path for an empty icon runs the leaving
// hook.
void nd_ungroup_icon(IconId g) {
  IconId first = nd_first_child(g);
  if (!first) {
    nd_unlink_icon(g);
    return;
  }
  IconId parent = nd_parent(g);
  IconId last = first;
  long budget = nd_slot_count(nd_id_file(g)) + 1;
  for (IconId m = first; m && budget-- > 0; m = link(m, NEXT)) {
    nd_set_header_link(m, PARENT, nd_id_number(parent));
    last = m;
  }
  // This still works after the members were moved up because g's own links, and the list that
  // holds it, are untouched so far.
  if (IconId prev = nd_prev_sibling(g)) {
    nd_set_header_link(prev, NEXT, nd_id_number(first));
  } else if (parent) {
    int list = nd_child_list_of(parent, g);
    nd_set_list_head(parent, first, list ? list : ND_LIST_MAIN);
  }
  // Joins the end of the run to what followed g, so it has to precede the clearing of g's links.
  nd_set_header_link(last, NEXT, nd_header_link(g, NEXT));
  nd_set_header_link(g, NEXT, 0);
  nd_set_header_link(g, FIRST, 0);
  nd_set_header_link(g, PARENT, 0);
}

// Drops only the head link in slot 1; the former children keep their own links.
void nd_clear_root_children(int file) {
  nd_set_header_link(nd_make_id(file, 1), FIRST, 0);
}

// ---- Walks ----

namespace {

// Returns the icon at which the callback stopped, or 0. Running out of budget also gives 0, so it
// looks the same as a finished walk.
IconId walk(IconId start, int mode, NdWalkProc proc, void* user, bool pruned) {
  if (!proc || !start) return 0;
  Walk w = make_walk(start, proc, user, pruned);
  switch (mode) {
    case 0:
      each_in_list(w, head(start, ND_LIST_MAIN));
      break;
    case 1:
      pre_order(w, start);
      break;
    case 2:
      each_in_list(w, link(start, NEXT));
      break;
    case 3:
      for (IconId a = nd_parent(start); a && w.spend(); a = nd_parent(a)) {
        w.visit(a);
        if (w.done) break;
      }
      break;
    case 4: {
      // A framework starts at its entry list, which leaves its pages out. For other icons the
      // entry and exit lists are empty, so only the main list counts. Members with attached icons
      // have those visited too, one level down.
      const bool framework = nd_icon_type(start) == ND_FRAMEWORK;
      for (int list = framework ? ND_LIST_ENTRY : ND_LIST_MAIN; list <= ND_LIST_EXIT && !w.done; ++list) {
        for (IconId m = head(start, list); m && w.spend(); m = link(m, NEXT)) {
          w.visit(m);
          if (w.done) break;
          if (nd_has_attached_icons(m)) each_in_list(w, head(m, ND_LIST_MAIN));
          if (w.done) break;
        }
      }
      break;
    }
    // Goes by slot instead of by link, so it also meets icons that hang nowhere in the tree. The
    // count is exclusive: 5 slots visit 1 to 4.
    case 5: {
      const int file = nd_id_file(start);
      const uint32_t count = nd_slot_count(file);
      for (uint32_t n = 1; n < count; ++n) {
        IconId id = nd_make_id(file, n);
        if (nd_icon_type(id) == ND_FREE) continue;
        w.visit(id);
        if (w.done) break;
      }
      break;
    }
    // `start` only names the file here; the members visited are those of slot 2.
    case 6:
      each_in_list(w, head(nd_make_id(nd_id_file(start), 2), ND_LIST_MAIN));
      break;
    case 7: {
      int r = w.visit(start);
      // A 2 for the start itself skips the whole tree below it.
      if (!w.done && r != 2) pre_order(w, start);
      break;
    }
    case 8:
      post_order(w, start);
      break;
    case 9:
      post_order(w, start);
      if (!w.done) w.visit(start);
      break;
    default:
      return 0;
  }
  return w.stopped;
}

}  // namespace

IconId nd_walk(IconId start, int mode, NdWalkProc proc, void* user) {
  return walk(start, mode, proc, user, false);
}

// Accepts only the subtree modes; for the others it returns 0 without calling the callback. In
// modes 8 and 9 a 2 has no effect beyond going on, as the subtree was visited before its icon.
IconId nd_walk_pruned(IconId start, int mode, NdWalkProc proc, void* user) {
  if (mode != 1 && mode != 7 && mode != 8 && mode != 9) return 0;
  return walk(start, mode, proc, user, true);
}
