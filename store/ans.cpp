// Response and path attributes and the blocks that belong to a response.
#include "store/ans.h"

#include <initializer_list>

#include "frame/mem32_w.h"
#include "store/backref.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/pending.h"
#include "store/ref.h"

// The zero ends the list, so a new tag goes before it. ans_copy_response and ans_delete_icon_data
// both walk this list; a tag left out would neither be copied with a response nor deleted with it.
const int16_t ANS_RESPONSE_TAGS[] = {1011, 3011, 1009, 3009, 1010, 3010, 1008, 3008, 10, 1035, 3035, 1040,
                                     3040, 1041, 3041, 1042, 3042, 1043, 3043, 30,   39, 77,   78,   0};
// The list above without 1008, 3008 and 10, because whether those three survive depends on the new
// type; ans_set_type deletes them separately.
const int16_t ANS_TYPE_CHANGE_TAGS[] = {1011, 3011, 1009, 3009, 1010, 3010, 1035, 3035, 1040, 3040, 1041,
                                        3041, 1042, 3042, 1043, 3043, 30,   39,   77,   78,   0};

namespace {

AnsHooks g_hooks;

// The common attributes saved while the icon store changes a subtype.
IconId g_saving = 0;
ResponseCommon g_saved{};

// The header link holds only a slot number, so the parent's id is built with the icon's own file;
// 0 means there is no parent.
IconId parent_of(IconId icon) {
  const uint16_t p = nd_header_link(icon, 0);
  return p ? nd_make_id(nd_id_file(icon), p) : 0;
}

void copy_attr(IconId from, IconId to, IconAttrKey key) {
  nd_set_attr(to, key, nd_get_attr(from, key));
}

bool has_cursor(int16_t t) {
  return t == ANS_HOT_SPOT || t == ANS_HOT_OBJECT || t == ANS_BUTTON_RESPONSE;
}
bool has_area(int16_t t) {
  return has_cursor(t) || t == ANS_TARGET_AREA;
}

}  // namespace

AnsHooks& ans_hooks() {
  return g_hooks;
}

// Decided by the icon's place, not its subtype: a child of an interaction is a response even
// before it has been given a response type.
bool ans_is_response(IconId icon) {
  const IconId p = parent_of(icon);
  return p && nd_icon_type(p) == ND_INTERACTION;
}

bool ans_is_path(IconId icon) {
  const IconId p = parent_of(icon);
  return p && nd_icon_type(p) == ND_DECISION;
}

// Gives 0 for an icon without children. The guard ends the walk after 65536 steps, so a sibling
// chain that loops cannot hang it.
int ans_all_perpetual(IconId icon) {
  IconId child = nd_first_child(icon);
  if (!child) return 0;
  for (int guard = 0; child && guard < 65536; child = nd_next_sibling(child), ++guard) {
    if (nd_get_attr(child, ANS_PERPETUAL) == 0) return 0;
  }
  return 1;
}

// Subtype 1 is ANS_PATH, so a response needs 2 or more. An icon of subtype 1 moved under an
// interaction gives 0 here and is therefore reset by ans_reset_response_attrs.
int ans_has_kind_subtype(IconId icon) {
  const int16_t subtype = nd_icon_subtype(icon);
  return ans_is_response(icon) ? subtype > 1 : subtype == 1;
}

// The result is not a success flag: 0 comes back without a usable parent and also after a default
// button response has been made, 1 in the other cases, including an icon left as it was.
int ans_reset_response_attrs(IconId icon, IconId model) {
  const IconId parent = parent_of(icon);
  if (!parent || nd_icon_type(parent) == ND_FRAMEWORK) return 0;
  if (ans_has_kind_subtype(icon)) return 1;
  // An icon that is neither response nor path keeps this 0 as its final subtype.
  nd_set_subtype(icon, 0);
  if (ans_is_response(icon)) {
    if (model) {
      ans_copy_attrs(model, icon);
      if (g_hooks.copy_cursor) g_hooks.copy_cursor(model, icon);
      return 1;
    }
    ans_set_type(icon, ANS_BUTTON_RESPONSE);
    nd_set_attr(icon, ANS_ERASE_MODE, 1);
    const IconId frame = parent_of(parent);
    // A response of an interaction in the framework's entry list starts out perpetual with
    // branching 3, the value ans_set_type takes back for types that cannot be perpetual.
    if (frame && nd_icon_type(frame) == ND_FRAMEWORK && nd_child_list_of(frame, parent) == ND_LIST_ENTRY) {
      nd_set_attr(icon, ANS_PERPETUAL, 1);
      nd_set_attr(icon, ANS_BRANCHING, 3);
    }
    return 0;
  }
  if (ans_is_path(icon)) {
    nd_set_subtype(icon, ANS_PATH);
    if (model) ans_copy_attrs(model, icon);
  }
  return 1;
}

// The source gives the type, the target's place decides which attributes follow. The subtype must
// be set first: that change makes ansdata_subtype_changed write the target's old common values
// back, and the copies below then replace them.
void ans_copy_attrs(IconId source, IconId target) {
  const int16_t type = nd_icon_subtype(source);
  nd_set_subtype(target, type);
  copy_attr(source, target, ANS_ERASE_MODE);
  if (ans_is_response(target)) {
    for (IconAttrKey k : {ANS_BRANCHING, ANS_JUDGE, ANS_PERPETUAL}) copy_attr(source, target, k);
    auto bits = [&](std::initializer_list<IconAttrKey> keys) {
      for (IconAttrKey k : keys) copy_attr(source, target, k);
    };
    switch (type) {
      case ANS_TEXT_ENTRY:
        bits({ans_bits(1, 7, 7), ans_bits(1, 6, 6), ans_bits(1, 5, 5), ans_bits(1, 4, 4), ans_bits(1, 3, 3),
              ans_bits(1, 2, 2), ans_bits(1, 1, 1)});
        break;
      // A hot spot has one bit of its own, then falls through to share the hot object's whole set.
      case ANS_HOT_SPOT:
        bits({ans_bits(11, 3, 3)});
        [[fallthrough]];
      case ANS_HOT_OBJECT:
        bits({ANS_CURSOR, ans_bits(11, 7, 7), ans_bits(11, 6, 6), ans_bits(11, 5, 5), ans_bits(11, 2, 2)});
        break;
      case ANS_TARGET_AREA:
        bits({ans_bits(9, 6, 7), ans_bits(9, 5, 5), ans_bits(9, 4, 4)});
        break;
      case ANS_BUTTON_RESPONSE:
        bits({ANS_CURSOR, ans_bits(11, 7, 7), ans_bits(11, 6, 6), ans_bits(11, 5, 5)});
        if (g_hooks.copy_button) {
          g_hooks.copy_button(source, target);
        } else if (nd_id_file(source) == nd_id_file(target)) {
          copy_attr(source, target, ANS_BUTTON);
        }
        break;
      case ANS_CONDITIONAL:
        // One two-bit field: the mask is ((1 << 2) - 1) << 6 = 0xC0.
        bits({ans_bits(1, 6, 7)});
        break;
      case ANS_TIME_LIMIT:
        bits({ans_bits(1, 7, 7), ans_bits(1, 6, 6), ans_bits(1, 4, 5)});
        break;
      case ANS_EVENT:
        bits({ans_bits(1, 7, 7)});
        break;
      default:
        break;
    }
  } else if (ans_is_path(target)) {
    copy_attr(source, target, ANS_PATH_PAUSE);
  }
}

int ans_copy_response(IconId source, IconId target) {
  ans_copy_attrs(source, target);
  if (ans_is_response(target)) {
    NdRect area{};
    if (nd_get_response_rect(source, &area)) {
      nd_set_response_rect(target, &area);
    } else {
      nd_set_response_rect(target, nullptr);
    }
  }
  // The target's references are collected before its blocks are replaced, so that
  // bk_refresh_icon_refs can take it out of the lists of targets it no longer names.
  HandleArray before;
  if (!ref_collect_icon_refs(target, &before)) return 0;
  int ok = 1;
  for (const int16_t* t = ANS_RESPONSE_TAGS; *t && ok; ++t) {
    const uint16_t length = nd_get_len(source, *t);
    if (length) {
      win::HGLOBAL data = nd_get_hand(source, *t);
      ok = data && nd_put_hand(target, *t, data, length) == 0;
      if (data) mem_free(data);
    } else {
      // A block the source lacks is removed, so nothing of the target's former response stays
      // behind.
      ok = nd_delete_block(target, *t) == 0;
    }
  }
  if (ok) ok = bk_refresh_icon_refs(target, &before) ? 1 : 0;
  wbs_free(&before);
  return ok;
}

int ans_delete_tags(IconId icon, const int16_t* tags) {
  for (const int16_t* t = tags; t && *t; ++t) {
    if (nd_delete_block(icon, *t) != 0) return 0;
  }
  return 1;
}

int ans_delete_icon_data(IconId icon, int all) {
  for (const int16_t* t = ANS_RESPONSE_TAGS; *t; ++t) {
    // Block 10 outlives the deletion unless all is set.
    if (*t == 10 && !all) continue;
    if (nd_delete_block(icon, *t) != 0) return 0;
  }
  if (g_hooks.release_cursor_and_buttons) g_hooks.release_cursor_and_buttons(icon);
  return nd_set_subtype(icon, ANS_PATH) ? 1 : 0;
}

void ans_save_common(IconId icon, ResponseCommon* out) {
  *out = ResponseCommon{};
  // Fields the present type does not have stay 0 from the reset above, and that is what a restore
  // under another type writes.
  out->erase_mode = nd_get_attr(icon, ANS_ERASE_MODE);
  out->branching = nd_get_attr(icon, ANS_BRANCHING);
  out->judge = nd_get_attr(icon, ANS_JUDGE);
  out->perpetual = nd_get_attr(icon, ANS_PERPETUAL);
  const int16_t type = nd_icon_subtype(icon);
  if (type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) {
    out->double_click = nd_get_attr(icon, ans_bits(11, 7, 7));
    out->highlight = nd_get_attr(icon, ans_bits(11, 6, 6));
    out->in_area = nd_get_attr(icon, ans_bits(11, 5, 5));
  }
  if (has_cursor(type)) out->cursor = nd_get_attr(icon, ANS_CURSOR);
  if (has_area(type)) nd_get_response_rect(icon, &out->area);
}

// The type tested is the new one. From hot spot to target area the area is carried over, but
// cursor, highlight and the other hot spot bits are not.
void ans_restore_common(IconId icon, const ResponseCommon* c) {
  nd_set_attr(icon, ANS_ERASE_MODE, c->erase_mode);
  nd_set_attr(icon, ANS_BRANCHING, c->branching);
  nd_set_attr(icon, ANS_JUDGE, c->judge);
  nd_set_attr(icon, ANS_PERPETUAL, c->perpetual);
  const int16_t type = nd_icon_subtype(icon);
  if (type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) {
    nd_set_attr(icon, ans_bits(11, 7, 7), c->double_click);
    nd_set_attr(icon, ans_bits(11, 6, 6), c->highlight);
    nd_set_attr(icon, ans_bits(11, 5, 5), c->in_area);
  }
  if (has_cursor(type)) nd_set_attr(icon, ANS_CURSOR, c->cursor);
  if (has_area(type)) nd_set_response_rect(icon, &c->area);
}

// The common attributes pass through the subtype change first; the resets below then work on the
// carried values, so they must come after it. The result is the engine's answer, or 0 without a
// hook.
int ans_set_type(IconId icon, int16_t type) {
  nd_set_subtype(icon, type);
  if (type == ANS_TEXT_ENTRY || type == ANS_KEYPRESS || type == ANS_TIME_LIMIT || type == ANS_TRIES_LIMIT) {
    nd_set_attr(icon, ANS_PERPETUAL, 0);
    if (nd_get_attr(icon, ANS_BRANCHING) == 3) nd_set_attr(icon, ANS_BRANCHING, 0);
  }
  ans_delete_tags(icon, ANS_TYPE_CHANGE_TAGS);
  // Text entry, conditional and tries limit lose all three blocks; target area, keypress and time
  // limit lose only 10; the remaining types keep them.
  static const int16_t kMatch[] = {1008, 3008, 10, 0};
  static const int16_t kTen[] = {10, 0};
  switch (type) {
    case ANS_TARGET_AREA:
    case ANS_KEYPRESS:
    case ANS_TIME_LIMIT:
      ans_delete_tags(icon, kTen);
      break;
    case ANS_CONDITIONAL:
      if (nd_get_attr(icon, ANS_PERPETUAL)) nd_set_attr(icon, ans_bits(1, 6, 7), 2);
      [[fallthrough]];
    case ANS_TEXT_ENTRY:
    case ANS_TRIES_LIMIT:
      ans_delete_tags(icon, kMatch);
      break;
    default:
      break;
  }
  switch (type) {
    case ANS_HOT_SPOT:
    case ANS_HOT_OBJECT:
      // Going from hot spot to hot object, the restore has just brought these bits over; here they
      // return to 0, while cursor and area stay.
      for (IconAttrKey k : {ans_bits(11, 7, 7), ans_bits(11, 5, 5), ans_bits(11, 6, 6)})
        nd_set_attr(icon, k, 0);
      break;
    case ANS_TEXT_ENTRY:
      for (IconAttrKey k : {ans_bits(1, 7, 7), ans_bits(1, 6, 6), ans_bits(1, 4, 4), ans_bits(1, 3, 3)})
        nd_set_attr(icon, k, 1);
      break;
    case ANS_BUTTON_RESPONSE:
      nd_set_attr(icon, ANS_BUTTON, 6);
      nd_set_attr(icon, ans_bits(11, 6, 6), 1);
      if (g_hooks.place_button) g_hooks.place_button(icon);
      break;
    case ANS_EVENT:
      nd_set_attr(icon, ans_bits(1, 7, 7), 0);
      break;
    default:
      break;
  }
  return g_hooks.engine_notice ? g_hooks.engine_notice(7, icon) : 0;
}

// The icon store's calls around every change of subtype.
void ansdata_subtype_changing(uint32_t icon, int16_t /*subtype*/) {
  // Must run while the icon still has its old subtype, which selects the fields to save. There is
  // one slot, so a second save replaces the first.
  ans_save_common(icon, &g_saved);
  g_saving = icon;
}

void ansdata_subtype_changed(uint32_t icon) {
  // Only the icon last saved is restored, and only once, since the slot is released before the
  // values are written.
  if (g_saving != icon) return;
  g_saving = 0;
  ans_restore_common(icon, &g_saved);
}
