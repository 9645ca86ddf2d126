// Hyperlinks in text.
#include "text/hyper.h"

#include <cstring>
#include <string>
#include <vector>

#include "expr/embed.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "text/tstyle.h"
#include "win/kernel.h"

namespace {

// The navigate icon's settings in its type area.
constexpr IconAttrKey kType = 0x020204F0;
constexpr IconAttrKey kCall = 0x02020308;
constexpr IconAttrKey kScope = 0x02020204;
constexpr IconAttrKey kConsiders = 0x02020003;
constexpr IconAttrKey kImmediate = 0x02030780;
constexpr IconAttrKey kContext = 0x02030640;
constexpr IconAttrKey kTarget = 0x04000002;

constexpr int8_t kRangeTarget = ED_RANGE_LINK;  // 2
constexpr int8_t kRangeSettings = 3;
constexpr int8_t kRangeBlock = ED_RANGE_LINK2;  // 5
constexpr int kTitleQuoted = 410;

// Copies the object's ranges in index order. A range that can't be read is left out, so a vector
// position can't be turned back into a range number; code that deletes ranges reads them by number
// instead.
std::vector<RangeEntry> ranges(TextHandle object) {
  std::vector<RangeEntry> out;
  const int n = ed_range_count(object);
  for (int i = 1; i <= n; ++i) {  // ranges count from 1
    RangeEntry e{};
    if (ed_get_range(object, i, &e)) out.push_back(e);
  }
  return out;
}

// Both spans are half-open, so touching ends don't meet: 5..10 and 10..12 give false. An empty
// span strictly inside a range does meet it, as 7..7 in 5..10, but 5..5 at its start does not.
bool meets(const RangeEntry& e, int start, int end) {
  return e.start < end && start < e.end;
}

bool is_link_kind(int8_t kind) {
  return kind == kRangeTarget || kind == kRangeSettings;
}

void load_string(int offset, char* buffer, int size) {
  str_load_resource(buffer, size, HYPER_STRINGS, offset);
}

}  // namespace

// The walk begins at the parent, so a framework icon gets the framework around it and not itself.
IconId hyper_enclosing_framework(IconId icon) {
  for (IconId p = icon ? nd_parent(icon) : 0; p; p = nd_parent(p))
    if (nd_icon_type(p) == ND_FRAMEWORK) return p;
  return 0;
}

// Climbs from the icon itself until it stands directly in a framework's main list. A child in one
// of the framework's other lists is no page, and the climb then goes on towards an outer
// framework.
IconId hyper_framework_page(IconId icon) {
  for (IconId x = icon; x; x = nd_parent(x)) {
    const IconId p = nd_parent(x);
    if (p && nd_icon_type(p) == ND_FRAMEWORK && nd_child_list_of(p, x) == ND_LIST_MAIN) return x;
  }
  return 0;
}

int hyper_get_link_target(IconId icon) {
  return icon ? static_cast<uint16_t>(nd_get_attr(icon, kTarget)) : 0;
}

void hyper_set_link_target(IconId icon, int slot) {
  if (icon) nd_set_attr(icon, kTarget, slot);
}

int hyper_is_unlinked(IconId icon) {
  return nd_get_attr(icon, kType) == HYPER_ANYWHERE && hyper_get_link_target(icon) == 0 ? 1 : 0;
}

// Fills the record from the icon's attributes, even when it returns false. False means type 0 with
// no target, the state hyper_is_unlinked tests for.
bool hyper_link_from_icon(IconId icon, HyperLink* out) {
  *out = HyperLink{};
  out->owner = out->settings = icon;
  out->type = nd_get_attr(icon, kType);
  out->call_and_return = nd_get_attr(icon, kCall);
  out->current_framework = nd_get_attr(icon, kScope);
  out->considers = nd_get_attr(icon, kConsiders);
  out->search_immediately = nd_get_attr(icon, kImmediate);
  out->show_in_context = nd_get_attr(icon, kContext);
  if (out->type == HYPER_ANYWHERE) {
    const int slot = hyper_get_link_target(icon);
    // The attribute holds a bare slot number, so the target is taken to lie in the icon's own
    // file.
    if (slot > 0) out->target = nd_make_id(nd_id_file(icon), static_cast<uint32_t>(slot));
  }
  // This is a record number to be looked up on the settings icon; no block is loaded here.
  out->block = out->type == HYPER_SEARCH      ? HYPER_SEARCH_RECORD
               : out->type == HYPER_CALCULATE ? HYPER_CALCULATE_RECORD
                                              : 0;
  return out->type != 0 || out->target != 0;
}

void hyper_link_to_icon(IconId icon, const HyperLink* link) {
  nd_set_attr(icon, kType, link->type);
  nd_set_attr(icon, kCall, link->call_and_return ? 1 : 0);
  nd_set_attr(icon, kScope, link->current_framework ? 1 : 0);
  nd_set_attr(icon, kConsiders, link->considers);
  nd_set_attr(icon, kImmediate, link->search_immediately ? 1 : 0);
  nd_set_attr(icon, kContext, link->show_in_context ? 1 : 0);
  // Any type but HYPER_ANYWHERE writes 0 here, which clears a target left from an earlier link.
  // The file part of the target id is dropped.
  hyper_set_link_target(icon, link->type == HYPER_ANYWHERE && link->target ? nd_id_number(link->target) : 0);
  // The target is a reference: walks over the icon's references (renumbering,
  // back-pointers) pass over an icon not marked as holding any.
  if (hyper_get_link_target(icon)) nd_set_attr(icon, 2, 1);
  if (link->type != HYPER_SEARCH && link->type != HYPER_CALCULATE) return;
  const int16_t record = link->type == HYPER_SEARCH ? HYPER_SEARCH_RECORD : HYPER_CALCULATE_RECORD;
  // The block comes from the settings icon's records or the pending store.
  win::HGLOBAL block = win::HGLOBAL();
  bool owned = false;
  // The sign tells where the block is: negative is a number in the pending store, positive a
  // record of the settings icon. A handle read from the record must be freed below, while the
  // pending one still belongs to its store.
  if (link->block < 0) {
    block = embed_get_pending_block(link->block);
  } else if (link->block > 0 && link->settings) {
    block = nd_get_hand(link->settings, link->block);
    owned = true;
  }
  if (!block) return;
  const uint32_t size = mem_get_size(block);
  // The length is passed in 16 bits, so a block above 65535 bytes is not written.
  if (size <= 0xFFFF) nd_put_hand(icon, record, block, static_cast<uint16_t>(size));
  if (owned) mem_free(block);
}

// Packs type, call, scope and considers into the low byte and the two display settings into the
// top bits of the high byte. Type 8 with call_and_return, considers 1 and search_immediately gives
// 0x89 and 0x80, so 0x8089. A HYPER_ANYWHERE link with no option set packs to 0.
uint16_t hyper_settings_bits(const HyperLink* link) {
  const unsigned byte2 = (static_cast<unsigned>(link->type) & 0xF) << 4 |
                         (link->call_and_return ? 1u : 0u) << 3 | (link->current_framework ? 1u : 0u) << 2 |
                         (static_cast<unsigned>(link->considers) & 3);
  const unsigned byte3 = (link->search_immediately ? 1u : 0u) << 7 | (link->show_in_context ? 1u : 0u) << 6;
  return static_cast<uint16_t>(byte2 | byte3 << 8);
}

// Reverses hyper_settings_bits and ignores bits 8 to 13. Target, owner, settings and block are
// left alone, so hyper_link_at can meet the ranges of one link in any order.
void hyper_apply_settings_bits(uint16_t bits, HyperLink* link) {
  link->type = static_cast<int16_t>(bits >> 4 & 0xF);
  link->call_and_return = bits >> 3 & 1;
  link->current_framework = static_cast<int16_t>(bits >> 2 & 1);
  link->considers = static_cast<int16_t>(bits & 3);
  link->search_immediately = bits >> 15 & 1;
  link->show_in_context = bits >> 14 & 1;
}

// Gathers the link from the ranges that meet the span; where two of a kind do, the later one wins.
// A link on the text itself goes before one from the style, which is used when no valid target and
// no settings range was found.
bool hyper_link_at(IconId owner, TextHandle object, int start, int end, HyperLink* out) {
  *out = HyperLink{};
  out->owner = out->settings = owner;
  const int file = ed_file_number(object);
  bool found = false;
  IconId styled = 0;
  for (const RangeEntry& e : ranges(object)) {
    if (!meets(e, start, end)) continue;
    switch (e.kind) {
      case ED_RANGE_STYLE: {
        const int style = static_cast<int16_t>(e.value & 0xFFFF);
        if (const int icon = ts_style_icon(style, file))
          styled = nd_make_id(file, static_cast<uint32_t>(icon));
        break;
      }
      case kRangeTarget:
        if (e.value > 0) {
          out->target = nd_make_id(file, static_cast<uint32_t>(e.value));
          // A target whose icon is no longer valid doesn't count as a link by itself, so the
          // style's icon still gets its turn.
          if (nd_is_valid_icon(out->target)) found = true;
        }
        break;
      case kRangeSettings:
        hyper_apply_settings_bits(static_cast<uint16_t>(e.value), out);
        found = true;
        break;
      case kRangeBlock:
        // A block range adds to a link but doesn't make one, so found stays as it is.
        out->block = static_cast<int16_t>(e.value);
        break;
      default:
        break;
    }
  }
  if (found) return true;
  if (!styled || !nd_is_valid_icon(styled)) return false;
  // This call resets the record, dropping whatever the ranges put there, and names the styled icon
  // as owner. The owner is then put back, while settings keeps the styled icon because its records
  // hold the block.
  const bool linked = hyper_link_from_icon(styled, out);
  out->owner = owner;
  return linked;
}

void hyper_remove_links(TextHandle object, int start, int end, bool inside_only) {
  // Counting down keeps the numbers still to be visited valid when a deletion moves the later
  // ranges up.
  for (int i = ed_range_count(object); i >= 1; --i) {
    RangeEntry e{};
    if (!ed_get_range(object, i, &e) || !is_link_kind(e.kind)) continue;
    const bool hit = inside_only ? e.start >= start && e.end <= end : meets(e, start, end);
    if (hit) ed_delete_range(object, i);
  }
}

// Replaces the target and settings ranges meeting the selection. An untargeted HYPER_ANYWHERE link
// with no options and no block adds nothing, so passing one just removes the link.
void hyper_set_link_at_selection(TextHandle object, const HyperLink* link) {
  int start = 0, end = 0;
  ed_get_selection(object, &start, &end);
  hyper_remove_links(object, start, end, false);
  auto add = [&](int8_t kind, int32_t value) {
    RangeEntry e{static_cast<int16_t>(start), static_cast<int16_t>(end), value, kind, 0};
    ed_add_range(object, &e);
  };
  if (link->type == HYPER_ANYWHERE && link->target)
    add(kRangeTarget, static_cast<int32_t>(nd_id_number(link->target)));
  // Zero bits need no range: hyper_link_at starts from an empty record, which already means the
  // same settings.
  if (const uint16_t bits = hyper_settings_bits(link)) add(kRangeSettings, bits);
  if (link->block > 0 && link->settings) {
    win::HGLOBAL copy = nd_get_hand(link->settings, link->block);
    if (!copy) return;
    // Once the store has given a number the handle is its own; on 0 it is still ours and must be
    // freed.
    if (const int16_t number = embed_add_pending_block(copy))
      add(kRangeBlock, number);
    else
      mem_free(copy);
  }
}

void hyper_drop_unstyled_links(TextHandle object) {
  const int file = ed_file_number(object);
  // The snapshot stays good for the style ranges during the loop below, which deletes ranges of
  // the link and block kinds alone.
  const std::vector<RangeEntry> all = ranges(object);
  auto covered = [&](const RangeEntry& link) {
    for (const RangeEntry& s : all) {
      // One style range has to cover the whole link. For a link at 3..9, styles at 0..5 and 5..12
      // don't count together.
      if (s.kind != ED_RANGE_STYLE || s.start > link.start || s.end < link.end) continue;
      if (ts_style_mask(static_cast<int16_t>(s.value & 0xFFFF), file) & TS_TRIGGER) return true;
    }
    return false;
  };
  for (int i = ed_range_count(object); i >= 1; --i) {
    RangeEntry e{};
    if (ed_get_range(object, i, &e) && (is_link_kind(e.kind) || e.kind == kRangeBlock) && !covered(e))
      ed_delete_range(object, i);
  }
}

void hyper_describe(IconId icon, char* buffer, int size, int type, IconId target) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  // Maps a type to its string offset, which is not in type order: types 6 and 7 are swapped, and 8
  // goes to 10. Offsets 9 and 11 are kept for links with a target. Types 12, 13 and 14 are first
  // folded onto 0, 8 and 9.
  static const int kOffsets[] = {0, 1, 2, 3, 4, 5, 7, 6, 10, 8};
  int t = type == 12 ? 0 : type == 13 ? 8 : type == 14 ? 9 : type;
  if (t < 0 || t > 9) t = -1;
  if (t == 0 && target && target == icon) {
    load_string(11, buffer, size);
  } else if (t == 0 && target) {
    load_string(9, buffer, size);
    char title[kTitleQuoted + 3] = {};
    title_get(target, title, kTitleQuoted);
    str_quote(title, sizeof title);
    // The title is added whole or not at all; the strict comparison keeps one byte for the ending
    // NUL.
    if (std::strlen(buffer) + std::strlen(title) < static_cast<size_t>(size)) std::strcat(buffer, title);
  } else {
    load_string(t < 0 ? 0 : kOffsets[t], buffer, size);
  }
}

void hyper_describe_icon_link(IconId icon, char* buffer, int size) {
  const int slot = hyper_get_link_target(icon);
  hyper_describe(icon, buffer, size, nd_get_attr(icon, kType),
                 slot > 0 ? nd_make_id(nd_id_file(icon), static_cast<uint32_t>(slot)) : 0);
}

// Swaps stored record numbers for pending numbers in the marks. Marks already pending or 0 are
// passed over, so a second call does no harm to the first one's work.
void hyper_load_link_blocks(std::vector<EmbedMark>& marks, IconId icon) {
  for (EmbedMark& m : marks) {
    if (m.kind != EMBED_MARK_HYPERTEXT || m.code <= 0) continue;
    win::HGLOBAL block = nd_get_hand(icon, m.code);
    if (!block) {
      // Nothing is stored there: the number would name whatever the next
      // store writes under it.
      if (nd_get_len(icon, m.code) == 0) m.code = 0;
      continue;
    }
    if (const int16_t n = embed_add_pending_block(block))
      m.code = n;
    else
      mem_free(block);
  }
}

// With the counter at 20, hypertext marks -3, 7 and -4 become 20, 7 and 21 if both writes succeed.
// A failed write leaves the counter where it was, so the next block takes that number. The pending
// blocks are not freed here.
void hyper_store_link_blocks(std::vector<EmbedMark>& marks, IconId icon, int16_t* tag_counter) {
  for (EmbedMark& m : marks) {
    if (m.kind != EMBED_MARK_HYPERTEXT || m.code >= 0) continue;
    win::HGLOBAL block = embed_get_pending_block(m.code);
    const uint32_t size = block ? mem_get_size(block) : 0;
    const bool written =
        block && size <= 0xFFFF && nd_put_hand(icon, *tag_counter, block, static_cast<uint16_t>(size)) == 0;
    if (written) {
      // A link block is no compiled code: no watch list goes with it, and
      // one left under its number by earlier code would name this block.
      nd_delete_block(icon, static_cast<int16_t>(*tag_counter + EMBED_REFS_OFFSET));
      m.code = *tag_counter;
      ++*tag_counter;
    } else {
      m.code = 0;
    }
  }
}

void hyper_install_hooks() {
  ref_hooks().navigate_target = [](IconId icon) {
    return static_cast<uint16_t>(hyper_get_link_target(icon));
  };
  ref_hooks().set_navigate_target = [](IconId icon, uint16_t number) {
    hyper_set_link_target(icon, number);
    // Reading the number back tells the caller whether the attribute really took it.
    return static_cast<uint16_t>(hyper_get_link_target(icon)) == number;
  };
}
