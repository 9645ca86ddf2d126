// Planning the new file: which icons are written, how large each is, the
// dense new numbers (an interaction beside its responses and the first part
// of each, a framework beside its panes, perpetual responses as a group)
// and the size of every page record.
#include <algorithm>

#include "fileops/flwdisp.h"
#include "fileops/flwopt.h"
#include "store/ans.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/tag.h"

namespace {

// Bytes of an icon's data that the page budget already holds when it is set up; number() adds only
// what goes beyond them.
constexpr uint32_t kEmptyDataEntry = 2;

// Rounds up to an even count: 5 gives 6, 6 stays 6. Sizes and page budgets are both summed from
// rounded parts, so they stay comparable.
uint32_t even(uint32_t n) {
  return (n + 1) & ~1u;
}

IconId src(const PackageOptions* o, uint16_t number) {
  return nd_make_id(o->source, number);
}

bool is_library(const PackageOptions* o) {
  return (o->flags & FLW_LIBRARY) != 0;
}

// Libraries written with "referenced icons only" skip author icons whose
// referenced flag (attribute 6, the name table's flag) is clear.
bool library_keeps(const PackageOptions* o, IconId icon) {
  // Numbers below the first author icon are kept whatever their flag says.
  if (!(o->flags & FLW_REFERENCED_ONLY) || nd_id_number(icon) < ND_FIRST_AUTHOR_ICON) return true;
  return nd_get_attr(icon, 6) != 0;
}

// Pre-order over an icon's descendants, without recursion; `visit`
// answers whether to go below the icon. A slot met twice (a damaged tree)
// is not walked again.
template <typename Visit>
void walk_descendants(IconId icon, std::vector<uint8_t>& seen, Visit visit) {
  // The starting icon itself is not visited. The caller owns the seen marks, so several walks can
  // share one set, as the roots do in flw_count_icons.
  std::vector<IconId> stack;
  auto push_children = [&](IconId i) {
    const std::vector<IconId> kids = flw_children(i);
    // Pushed last to first, so that the first child is popped first and the walk stays in
    // pre-order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  };
  push_children(icon);
  while (!stack.empty()) {
    const IconId c = stack.back();
    stack.pop_back();
    const uint16_t n = nd_id_number(c);
    if (n >= seen.size() || seen[n]) continue;
    seen[n] = 1;
    // An icon that is not entered still counts as seen; only its children are left out.
    if (visit(c)) push_children(c);
  }
}

// The roots whose descendants go into the new file. A packaged piece leaves out the tree under
// icon 2, though icon 2 itself still gets a map entry in flw_count_icons.
std::vector<uint16_t> roots_of(const PackageOptions* o) {
  if (is_library(o)) return {2, 3};
  if (o->flags & FLW_COMPACT) return {1, 2, 3};
  return {1, 3};
}

// The stored size of the long texts the icon's own copies of variables keep.
uint32_t long_values_size(PackageOptions* o, IconId icon) {
  uint16_t length = 0;
  const uint8_t* list = nd_lock_block(icon, 87, &length);
  if (!list) return 0;
  uint32_t total = 0;
  for (int k = 1;; ++k) {
    const int16_t t = tag_nth(list, length, k);
    if (t == 0) break;
    uint16_t n = 0;
    const uint8_t* cell = tag_locate(list, length, t, &n);
    // A cell shorter than 16 bytes is passed over before its kind and record number are read.
    if (!cell || n < 16) continue;
    const uint8_t kind = cell[1];
    if ((kind == 0 || kind == 19 || kind == 20) && cell[2] == 2) {
      // The record number is stored low byte first: bytes 34 12 (hex) name record 1234 (hex).
      total += rm_record_size(rm_make_id(o->source, static_cast<uint32_t>(cell[8] | cell[9] << 8)), 0);
      // Each long text becomes a record in the new file, so sizing also feeds the record estimate
      // that init_file makes later.
      ++o->media_records;
    }
  }
  nd_unlock_block(icon, 87, 0, const_cast<uint8_t*>(list));
  return total;
}

// The size of an icon's picture, sound or movie data. It also adds the records involved to
// media_records, so calling it twice for one icon would count them twice.
uint32_t media_size(PackageOptions* o, IconId icon) {
  const int16_t type = nd_icon_type(icon);
  if (nd_has_graphics_record(icon)) {
    const RecordId r = nd_graphics_record(icon);
    // An icon that has no record yet adds neither bytes nor a record.
    if (!rm_id_number(r)) return 0;
    ++o->media_records;
    // A packaged picture is stored again at its drawn sizes.
    if ((o->flags & FLW_PACKAGE) && (type == ND_DISPLAY || type == ND_INTERACTION))
      return flw_display_stored_size(icon) + flw_display_media_size(o, icon);
    return rm_record_size(r, 0);
  }
  if (type == ND_SOUND || (type == ND_MOVIE && nd_get_len(icon, 28) > 0)) {
    o->media_records += nd_chunk_count(icon);
    return nd_chunks_total_size(icon) + (type == ND_SOUND ? flw_external_sound_size(o, icon) : 0);
  }
  return 0;
}

// The estimated stored size of one icon, taken from the source. An unlinked icon counts its own
// texts and media; one linked to a library without merging counts only header, data and long
// values.
uint32_t icon_size(PackageOptions* o, IconId icon) {
  const uint8_t* header = nd_header_ptr(icon);
  // A negative header size is raised to 0 before the cast, which would otherwise turn it into a
  // huge unsigned number.
  uint32_t size = header ? even(static_cast<uint32_t>(std::max(0, nd_header_size(icon, header)))) : 0;
  size += long_values_size(o, icon);
  uint32_t data = 0;
  nd_data_ptr(icon, &data);
  size += even(data);
  if (!nd_library_link(icon)) {
    size += even(itext_size(icon, 1)) + even(itext_size(icon, 0));
    size += media_size(o, icon);
  } else if (const IconId from = flw_merged_from(o, icon)) {
    // A merged icon keeps its own text 1 but takes text 0 and the media from the library icon.
    size += even(itext_size(icon, 1)) + even(itext_size(from, 0));
    size += media_size(o, from);
  }
  return size;
}

bool is_perpetual_response(IconId icon) {
  const IconId parent = nd_parent(icon);
  return parent && nd_icon_type(parent) == ND_INTERACTION && nd_get_attr(icon, ANS_PERPETUAL) != 0;
}

// Whether the icon lies in a framework's entry or exit pane.
bool in_pane(IconId icon) {
  // The test is made at every level up to the root, so an icon deep below a pane counts too. The
  // budget ends the climb when damaged parent links form a loop.
  int budget = ND_MAX_SLOTS;
  for (IconId c = icon, p = nd_parent(c); p && budget-- > 0; c = p, p = nd_parent(p)) {
    if (nd_icon_type(p) == ND_FRAMEWORK && nd_child_list_of(p, c) != ND_LIST_MAIN) return true;
  }
  return false;
}

// Hands out the new numbers by walking the source tree. The chain in the options holds one
// deferral node for the main tree and one for each framework page being walked, innermost last.
// The first error ends the numbering.
struct Numberer {
  PackageOptions* o;
  int error = 0;
  bool defer_off = false;  // numbering pending responses: no deferral
  int depth = 0;

  // Icons that are not in the map weigh nothing.
  uint32_t size_of(uint16_t n) {
    IconMapEntry* e = n < o->map.size() ? &o->map[n] : nullptr;
    return e && e->old_number ? e->size : 0;
  }
  // Counts the icon itself and its descendants. With skip_perpetual a perpetual response is left
  // out together with everything below it.
  uint32_t subtree_size(IconId icon, bool skip_perpetual) {
    uint32_t total = size_of(nd_id_number(icon));
    std::vector<uint8_t> seen(o->map.size());
    walk_descendants(icon, seen, [&](IconId c) {
      if (skip_perpetual && is_perpetual_response(c)) return false;
      total += size_of(nd_id_number(c));
      return true;
    });
    return total;
  }

  // The perpetual responses of a tree, found without going into them or
  // into frameworks, and half of the rest of the tree.
  DeferNode make_node(IconId tree) {
    DeferNode node;
    std::vector<uint8_t> seen(o->map.size());
    walk_descendants(tree, seen, [&](IconId c) {
      if (is_perpetual_response(c)) {
        node.pending.push_back(nd_id_number(c));
        return false;
      }
      return nd_icon_type(c) != ND_FRAMEWORK;
    });
    // With 1000 bytes outside the perpetual responses the limit is 500. Frameworks are included in
    // this sum, although their responses are not collected above.
    node.limit = subtree_size(tree, true) / 2;
    return node;
  }

  bool deferring() const { return !defer_off && !o->chain.empty() && o->chain.back().active; }

  // Numbers what lies below the deferred responses of one node. The responses themselves get their
  // numbers in interaction().
  void flush(size_t level) {
    if (level >= o->chain.size()) return;
    std::vector<uint16_t> pending;
    // The list is emptied before walking, so a flush reached again from inside the walk finds
    // nothing to do.
    pending.swap(o->chain[level].pending);
    const bool was = defer_off;
    // Perpetual responses nested in these were never collected by make_node, so they must be
    // walked now and not skipped.
    defer_off = true;
    for (uint16_t p : pending) {
      for (IconId c : flw_children(src(o, p))) walk(c);
    }
    defer_off = was;
  }

  // Gives an icon its new number and charges its page. An icon already numbered is left alone,
  // which is what lets the walks pass over the same icons more than once.
  void number(IconId icon, bool first_pass) {
    const uint16_t old = nd_id_number(icon);
    if (error || old >= o->map.size()) return;
    IconMapEntry& e = o->map[old];
    if (!e.old_number || e.new_number) return;
    // These keep their old numbers. A library can therefore have gaps, and its capacity follows
    // the highest number, not the count.
    if (old < ND_FIRST_AUTHOR_ICON || is_library(o)) {
      e.new_number = old;
    } else {
      if (!first_pass && deferring()) {
        DeferNode& inner = o->chain.back();
        // With a limit of 500 and 480 bytes numbered, an icon of 40 would reach 520, so the
        // deferred group goes in before it. During a first pass this is not done, which keeps the
        // start of a response together.
        if (!inner.pending.empty() && inner.numbered + e.size > inner.limit) {
          flush(o->chain.size() - 1);
          // The flush may have walked over this very icon and numbered it.
          if (e.new_number) return;
        }
      }
      if (o->next_number >= static_cast<int32_t>(ND_MAX_SLOTS)) {
        error = 8;
        return;
      }
      e.new_number = static_cast<uint16_t>(o->next_number++);
    }
    // The fixed icons 1 to 3 are no progress through a tree.
    for (DeferNode& node : o->chain) {
      if (!node.pending.empty() && old >= ND_FIRST_AUTHOR_ICON) node.numbered += e.size;
    }
    // A page covers 256 numbers: new number 300 falls on page 1.
    const uint32_t page = e.new_number >> 8;
    if (page < o->budgets.size()) {
      PageBudget& b = o->budgets[page];
      const IconId i = icon;
      const uint8_t* h = nd_header_ptr(i);
      const uint32_t hs = h ? even(static_cast<uint32_t>(std::max(0, nd_header_size(i, h)))) : 0;
      uint32_t data = 0;
      nd_data_ptr(i, &data);
      // The budget starts with 10 header bytes for each slot, so a header of 24 adds 14.
      b.header += hs > 10 ? hs - 10 : 0;
      b.data += even(data) > kEmptyDataEntry ? even(data) - kEmptyDataEntry : 0;
      if (!nd_library_link(i)) {
        b.text1 += even(itext_size(i, 1));
        b.text2 += even(itext_size(i, 0));
      }
    }
    if (e.new_number < o->by_new.size()) o->by_new[e.new_number] = old;
  }

  // Responses in a pane are not skipped: make_node does not look into frameworks and only pages
  // get a node of their own, so no list would bring them back and their icons would stay
  // unnumbered.
  bool skip_response(IconId r) { return deferring() && is_perpetual_response(r) && !in_pane(r); }

  // The first part of a response: icons in pre-order until an interaction
  // or the size rule stops it.
  bool first_pass(IconId icon) {
    for (IconId c : flw_children(icon)) {
      if (nd_icon_type(c) == ND_INTERACTION) return false;
      const uint32_t size = size_of(nd_id_number(c));
      // With 10000 bytes taken, an icon of 300 makes 10300, over the limit of 10239, and ends the
      // pass. The false answer carries through every level, so no later sibling slips in.
      if (o->response_size + size > FLW_RESPONSE_LIMIT) return false;
      number(c, true);
      o->response_size += size;
      if (!first_pass(c)) return false;
    }
    return true;
  }

  void interaction(IconId icon) {
    number(icon, false);
    const std::vector<IconId> responses = flw_children(icon);
    // All responses are numbered before anything below them, including the perpetual ones whose
    // content is deferred.
    for (IconId r : responses) number(r, false);
    for (IconId r : responses) {
      if (skip_response(r)) continue;
      o->response_size = 0;
      if (o->flags & FLW_PACKAGE_PIECE) {
        o->flags |= FLW_RESPONSE_PASS;
        first_pass(r);
        o->flags &= static_cast<uint16_t>(~FLW_RESPONSE_PASS);
      } else {
        for (IconId c : flw_children(r)) walk(c);
      }
    }
    // Picks up what the first pass left. Icons that already have a number keep it.
    for (IconId r : responses) {
      if (skip_response(r)) continue;
      for (IconId c : flw_children(r)) walk(c);
    }
  }

  // One list of a framework, collected with a budget: a damaged sibling chain
  // that loops back on itself is a damaged file, not a walk without end
  // (Cancel is off while icons are renumbered).
  std::vector<IconId> list_of(IconId icon, int list) {
    std::vector<IconId> out;
    // An undamaged list cannot hold more icons than the file has slots.
    const size_t limit = nd_slot_count(nd_id_file(icon)) + 1u;
    for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) {
      if (out.size() >= limit) {
        error = RM_ERR_DAMAGED;
        out.clear();
        break;
      }
      out.push_back(c);
    }
    return out;
  }

  void walk(IconId icon) {
    // Nesting beyond 4096 levels is treated as damage, which bounds the recursion.
    if (error || ++depth > 4096) {
      if (!error) error = RM_ERR_DAMAGED;
      --depth;
      return;
    }
    const int16_t type = nd_icon_type(icon);
    if (type == ND_INTERACTION) {
      interaction(icon);
    } else if (type == ND_FRAMEWORK) {
      number(icon, false);
      // The panes follow their framework directly and get no deferral node.
      for (int list : {ND_LIST_ENTRY, ND_LIST_EXIT}) {
        for (IconId c : list_of(icon, list)) {
          if (error) break;
          walk(c);
        }
      }
      for (IconId page : list_of(icon, ND_LIST_MAIN)) {
        if (error) break;
        // The node must exist before the page is walked, and its limit comes from the sizes
        // flw_compute_sizes stored.
        o->chain.push_back(make_node(page));
        walk(page);
        // Responses still waiting because the page never passed its limit are numbered here,
        // before their node is dropped.
        flush(o->chain.size() - 1);
        o->chain.pop_back();
      }
    } else {
      number(icon, false);
      for (IconId c : flw_children(icon)) walk(c);
    }
    --depth;
  }
};

}  // namespace

std::vector<IconId> flw_children(IconId icon) {
  std::vector<IconId> out;
  const int file = nd_id_file(icon);
  const size_t limit = nd_slot_count(file) + 1u;
  auto add_list = [&](int list) {
    for (IconId c = nd_first_child_in(icon, list); c && out.size() < limit; c = nd_next_sibling(c)) {
      // A child out of range or on a free slot ends its list: what came before it is kept, and no
      // error is raised.
      if (nd_id_number(c) >= nd_slot_count(file) || nd_icon_type(c) == ND_FREE) break;
      out.push_back(c);
    }
  };
  if (nd_icon_type(icon) == ND_FRAMEWORK) {
    add_list(ND_LIST_ENTRY);
    add_list(ND_LIST_EXIT);
  }
  add_list(ND_LIST_MAIN);
  return out;
}

IconMapEntry* flw_icon_entry(PackageOptions* o, uint16_t old_number) {
  if (old_number >= o->map.size()) return nullptr;
  IconMapEntry& e = o->map[old_number];
  // Asking for an entry also puts the icon in the map. To ask only whether an icon is written, use
  // flw_new_number.
  e.old_number = old_number;
  return &e;
}

// Answers 0 alike for a number out of range, an icon not in the map and one not numbered yet, so
// callers get a meaningful 0 only after flw_renumber_icons.
uint16_t flw_new_number(const PackageOptions* o, uint16_t old_number) {
  if (old_number >= o->map.size() || !o->map[old_number].old_number) return 0;
  return o->map[old_number].new_number;
}

// Must run before the other planning phases: it builds the map they read and sets the capacity.
int flw_count_icons(PackageOptions* o) {
  if (int r = flw_phase(o, 7391)) return r;
  const uint32_t slots = nd_slot_count(o->source);
  try {
    o->map.assign(slots, IconMapEntry{});
  } catch (...) {
    return 8;
  }
  o->highest = 6;
  for (uint16_t n = 1; n <= 3 && n < slots; ++n) flw_icon_entry(o, n);
  std::vector<uint8_t> seen(slots);
  for (uint16_t root : roots_of(o)) {
    if (root >= slots) continue;
    walk_descendants(src(o, root), seen, [&](IconId c) {
      const uint16_t n = nd_id_number(c);
      if (is_library(o)) {
        // The walk still goes below an icon that is left out, so a referenced icon under an
        // unreferenced one is kept.
        if (!library_keeps(o, c)) return true;
        flw_icon_entry(o, n);
        if (n >= ND_FIRST_AUTHOR_ICON) o->highest = std::max<int32_t>(o->highest, n);
        return true;
      }
      flw_icon_entry(o, n);
      // A piece is numbered densely, so its author icons are counted; the library branch above
      // takes the largest number instead.
      if (n >= ND_FIRST_AUTHOR_ICON) ++o->highest;
      // One merged icon is enough to make init_file write the library list and link records.
      if ((o->flags & FLW_PACKAGE_PIECE) && flw_merged_from(o, c)) o->flags |= FLW_RESOLVE_LINKS;
      return true;
    });
  }
  if (o->highest >= static_cast<int32_t>(ND_MAX_SLOTS)) return 8;
  // Whole pages, with room for the highest number itself: 255 gives 256, 256 gives 512.
  o->capacity = (o->highest + 256) / 256 * 256;
  o->range += 2 * o->highest - 14;
  if (flw_progress_hooks().range) flw_progress_hooks().range(o->range);
  return 0;
}

// Fills in the sizes that the deferral limits and the response limit are measured with, so it runs
// after the count and before the renumbering.
int flw_compute_sizes(PackageOptions* o) {
  if (int r = flw_phase(o, 7393)) return r;
  for (size_t n = 1; n < o->map.size(); ++n) {
    IconMapEntry& e = o->map[n];
    if (!e.old_number) continue;
    // Set before the icon is measured, so that an exception there leaves its number for the error
    // report.
    o->current_icon = static_cast<uint16_t>(n);
    e.size = icon_size(o, src(o, static_cast<uint16_t>(n)));
  }
  return 0;
}

int flw_renumber_icons(PackageOptions* o) {
  if (int r = flw_phase(o, 7394)) return r;
  try {
    // One budget for each 256 numbers. The 2560 header bytes are 256 times the 10 that number()
    // subtracts.
    o->budgets.assign(static_cast<size_t>(o->capacity / 256), PageBudget{2560, 1540, 0, 0});
    o->by_new.assign(static_cast<size_t>(o->capacity), 0);
  } catch (...) {
    return 8;
  }
  o->next_number = ND_FIRST_AUTHOR_ICON;
  Numberer nb{o};
  const bool piece = !is_library(o);
  // Only tree 1 of a piece is deferred at this level; a library keeps its numbers and needs no
  // node.
  if (piece) o->chain.push_back(nb.make_node(src(o, 1)));
  for (uint16_t n = 1; n <= 3 && n < o->map.size(); ++n) nb.number(src(o, n), false);
  if (piece) {
    for (IconId c : flw_children(src(o, 1))) nb.walk(c);
    // The responses still waiting must be numbered before the chain is cleared. The trees walked
    // after that have no outer node, so deferral there happens only within framework pages.
    nb.flush(0);
    o->chain.clear();
    if (o->flags & FLW_COMPACT) {
      for (IconId c : flw_children(src(o, 2))) nb.walk(c);
    }
  } else {
    for (IconId c : flw_children(src(o, 2))) nb.walk(c);
  }
  for (IconId c : flw_children(src(o, 3))) nb.walk(c);
  o->chain.clear();
  return nb.error;
}
