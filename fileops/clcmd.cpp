// The library commands carried out as edit actions.
#include "fileops/clcmd.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "display/pigdisp.h"
#include "display/screen_w.h"
#include "engine/exobj.h"
#include "engine/exsound.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/clwnd.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "frame/fsp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "host/ucdesc.h"
#include "media/medshow.h"
#include "shell/cmdact.h"
#include "shell/mapdraw.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/rmlru.h"
#include "store/title.h"
#include "store/utils.h"
#include "text/edreform.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"

namespace {

constexpr int kMsgTypeRefused = 63;
constexpr int kMsgAlreadyLinked = 65;
constexpr int kMsgNoQualifiedRefs = 86;
constexpr int kMsgError = 87;
constexpr int kMsgFull = 22, kWordMemory = 2;
// The choices of message 87.
constexpr int kWordCopyingIcon = 2;
constexpr int kWordCopyingExpressionError = 3;
constexpr int kWordFunctionConflict = 4;
constexpr int kWordLinkingIcons = 5;
constexpr int kStrUntitled = 1232;
constexpr int kErrNotSupported = 8017;
constexpr IconAttrKey kAttrLinked = 6;
constexpr IconAttrKey kAttrLibraryOwned = 3;
constexpr int16_t kTagLibraryCopy = 14;
constexpr int16_t kTagComment = 29;
constexpr int16_t kKindNewLibraryIcon = 19;
constexpr int16_t kLibraryTags[] = {25, 28, 33, 35, 54, 73};
// Beyond an icon's stored size, what copying it back into its slot may take.
constexpr uint32_t kRestoreReserve = 65536;

// An icon's lists of the icons that refer to it, which copying other
// content into it drops: whatever content it takes, the icons that name it
// still do.
struct ReferrerLists {
  static constexpr int16_t kTags[2] = {BK_TAG_ICON, BK_TAG_ICON_VARS};
  win::HGLOBAL blocks[2] = {};
  uint16_t lengths[2] = {};
  ReferrerLists() = default;
  ReferrerLists(const ReferrerLists&) = delete;
  ReferrerLists& operator=(const ReferrerLists&) = delete;
  ~ReferrerLists() {
    for (win::HGLOBAL h : blocks)
      if (h) mem_free(h);
  }
  bool take(IconId icon) {
    for (int i = 0; i < 2; ++i) {
      lengths[i] = nd_get_len(icon, kTags[i]);
      if (lengths[i] && !(blocks[i] = nd_get_hand(icon, kTags[i]))) return false;
    }
    return true;
  }
  bool put_back(IconId icon) const {
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
      const int r =
          blocks[i] ? nd_put_hand(icon, kTags[i], blocks[i], lengths[i]) : nd_delete_block(icon, kTags[i]);
      if (r != 0) ok = false;
    }
    return ok;
  }
};

std::string title_of(IconId icon) {
  char buffer[ND_TITLE_MAX] = "";
  nd_get_title(icon, buffer, sizeof buffer);
  return buffer;
}

// Carrying an icon's references into the file of its copy. A library icon
// must stand on its own: it may name no other icon, its variables,
// functions and styles come with it, and a style's hot text that jumps to a
// navigate icon takes a copy of that icon along.
struct CarryRefs {
  IconId from = 0;
  IconId to = 0;
  int from_file = 0;
  int to_file = 0;
  bool rewrite = false;  // false: only check the source
  int refused = 0;       // the message shown, 0 none
  std::vector<int> made_functions;
  std::vector<int> made_styles;
  std::vector<std::pair<int, uint16_t>> linked_styles;  // new style, source icon number
  bool styles_changed = false;

  bool other_file() const { return from_file != to_file; }
  bool names_other_icon(int16_t number) const { return number != 0 && number != nd_id_number(from); }
};

void refuse(CarryRefs* c, int message, int word = 0, const char* name = nullptr, int error = 0) {
  c->refused = message;
  if (message == kMsgNoQualifiedRefs)
    show_message(kMsgNoQualifiedRefs);
  else if (word == kWordFunctionConflict)
    show_message(kMsgError, word, name);
  else
    show_message(kMsgError, word, error);
}

// A function the target already has under that name with another
// definition cannot come along.
bool function_conflicts(const CarryRefs& c, int number, std::string* name) {
  char text[ND_TITLE_MAX] = "";
  if (ucd_get_function_name(c.from_file, number, text, sizeof text) <= 0) return false;
  *name = text;
  return ucd_find_function(c.to_file, text) && ucd_compare_function(c.from_file, number, c.to_file);
}

int carry_ref(RefRecord* r, void* user) {
  auto* c = static_cast<CarryRefs*>(user);
  const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
  switch (ref_kind(r)) {
    case REF_ICON:
    case REF_NAMED_ICON:
      if (c->names_other_icon(slot)) {
        refuse(c, kMsgNoQualifiedRefs);
        return 0;
      }
      if (c->rewrite && slot) ref_key_set_slot(r, nd_id_number(c->to));
      return 1;
    case REF_VARIABLE:
      // The number itself came with the copy (the store carries variables
      // by name); only the icon whose instance is meant is ours to mend.
      if (c->names_other_icon(slot)) {
        refuse(c, kMsgNoQualifiedRefs);
        return 0;
      }
      if (c->rewrite && slot) ref_key_set_slot(r, nd_id_number(c->to));
      return 1;
    case REF_FUNCTION: {
      if (!c->other_file() || r->sub <= 0 || ucd_function_kind(r->sub) != 1) return 1;
      std::string name;
      if (function_conflicts(*c, r->sub, &name)) {
        refuse(c, kMsgError, kWordFunctionConflict, name.c_str());
        return 0;
      }
      if (!c->rewrite || name.empty()) return 1;
      const bool had = ucd_find_function(c->to_file, name.c_str()) != 0;
      int out = 0;
      if (const int error = ucd_copy_function(c->from_file, r->sub, c->to_file, &out, false); error || !out) {
        refuse(c, kMsgError, kWordCopyingExpressionError, nullptr, error ? error : kErrNotSupported);
        return 0;
      }
      if (!had) c->made_functions.push_back(out);
      r->sub = static_cast<int16_t>(out);
      return 1;
    }
    case REF_STYLE: {
      // The default style is each file's own: texts in it take the other
      // file's default and are laid out again when the two differ.
      if (!c->rewrite || !c->other_file() || r->sub <= 1) return 1;
      bool made = false;
      const int n = ts_copy_style(r->sub, c->from_file, c->to_file, 2, &made);
      if (n <= 0) {
        refuse(c, kMsgError, kWordCopyingExpressionError, nullptr, kErrNotSupported);
        return 0;
      }
      if (made) {
        c->made_styles.push_back(n);
        const StyleSlot* slot = ts_lock_slot(n, c->to_file);
        const uint16_t link = slot && (slot->mask & TS_ICON) ? slot->icon : 0;
        ts_unlock(c->to_file);
        if (link) c->linked_styles.emplace_back(n, link);
      }
      if (n != r->sub) c->styles_changed = true;
      r->sub = static_cast<int16_t>(n);
      return 1;
    }
    default:
      return 1;
  }
}

void clear_style_link(int style, int file) {
  if (StyleSlot* slot = ts_lock_slot(style, file)) {
    slot->icon = 0;
    slot->mask &= ~TS_ICON;
  }
  ts_unlock(file);
}

// Gives back what a failed carry entered in the target file; nothing refers
// to it yet.
void undo_carry(CarryRefs* c) {
  for (int n : c->made_functions) ucd_delete_function(c->to_file, n);
  for (int n : c->made_styles) ts_release_style(n, c->to_file);
  c->made_functions.clear();
  c->made_styles.clear();
}

int carry_refs(CarryRefs* c);

// A new style's hot text in the source jumps to an icon of the source: a
// navigate icon is copied under the target file's icon 3, where hot-text
// destinations live, and the style points at the copy; any other target
// cannot be followed into another file and the link is dropped.
int copy_hot_text_target(CarryRefs* c, int style, uint16_t source_number) {
  const IconId source = nd_make_id(c->from_file, source_number);
  const IconId home = nd_make_id(c->to_file, 3);
  if (!nd_is_valid_icon(source) || nd_icon_type(source) != ND_NAVIGATE || !nd_is_valid_icon(home)) {
    clear_style_link(style, c->to_file);
    return 1;
  }
  const IconId made = nd_create_icon(c->to_file, ND_NAVIGATE, "", 0);
  if (!made) return 0;
  if (nd_copy_icon(source, made, ND_COPY_DEEP | ND_COPY_MEDIA) != 0) {
    nd_delete_icon(made);
    return 0;
  }
  if (ref_hooks().set_navigate_target) ref_hooks().set_navigate_target(made, 0);
  CarryRefs inner;
  inner.from = source;
  inner.to = made;
  inner.from_file = c->from_file;
  inner.to_file = c->to_file;
  if (!carry_refs(&inner)) {
    nd_delete_icon(made);
    return 0;
  }
  c->made_functions.insert(c->made_functions.end(), inner.made_functions.begin(), inner.made_functions.end());
  c->made_styles.insert(c->made_styles.end(), inner.made_styles.begin(), inner.made_styles.end());
  ts_set_style_icon(style, c->to_file, nd_id_number(made));
  nd_link_at(made, home, ND_LIST_MAIN, 1);
  nd_mark_changed(made);
  bk_add_icon_refs(made);
  return 1;
}

// The rewriting walk over the copy: 1 when every reference was carried.
int carry_refs(CarryRefs* c) {
  c->rewrite = true;
  if (c->other_file() && !nd_file_hooks().copy_icon_variables &&
      ut_copy_icon_variables(c->from, c->to) != 0) {
    refuse(c, kMsgError, kWordCopyingExpressionError, nullptr, kErrNotSupported);
    return 0;
  }
  if (ref_walk_icon_refs(c->to, carry_ref, c) != 0 || c->refused) {
    if (!c->refused) refuse(c, kMsgError, kWordCopyingExpressionError, nullptr, kErrNotSupported);
    undo_carry(c);
    return 0;
  }
  return 1;
}

}  // namespace

bool clcmd_library_takes(int16_t type) {
  return type == ND_DISPLAY || type == ND_INTERACTION || type == ND_CALC || type == ND_MOVIE ||
         type == ND_SOUND;
}

int clcmd_library_entry_of(win::HWND window) {
  const int file = window ? clwnd_file_of_window(window) : 0;
  return file ? cl_find_open_file(file) : 0;
}

bool clcmd_check_refs(IconId from, int to_file) {
  CarryRefs c;
  c.from = from;
  c.from_file = nd_id_file(from);
  c.to_file = to_file;
  ref_read_icon_refs(from, carry_ref, &c);
  return c.refused == 0;
}

int clcmd_copy_refs(IconId from, IconId to, HandleArray* before, bool with_styles, CarriedRefs* made) {
  CarryRefs c;
  c.from = from;
  c.to = to;
  c.from_file = nd_id_file(from);
  c.to_file = nd_id_file(to);
  if (!carry_refs(&c)) return 0;
  std::vector<IconId> navigates;
  bool copied = false;
  for (auto [style, link] : c.linked_styles) {
    if (!with_styles) {
      // A link naming the other file's icon number would jump elsewhere.
      clear_style_link(style, c.to_file);
      continue;
    }
    const IconId home = nd_make_id(c.to_file, 3);
    const IconId first_before = nd_first_child_in(home, ND_LIST_MAIN);
    if (!copy_hot_text_target(&c, style, link)) {
      for (IconId n : navigates) clcmd_delete_icon(n);
      undo_carry(&c);
      refuse(&c, kMsgError, kWordCopyingExpressionError, nullptr, kErrNotSupported);
      return 0;
    }
    if (const IconId first = nd_first_child_in(home, ND_LIST_MAIN); first && first != first_before) {
      navigates.push_back(first);
      copied = true;
    }
  }
  if (with_styles && c.other_file()) {
    const uint32_t differ = ts_compare_styles(1, c.from_file, 1, c.to_file);
    if (copied || (differ && differ != 0xFFFFFFFFu)) ed_reformat_icon(to, ED_REFORMAT_STYLES);
  }
  bk_refresh_icon_refs(to, before);
  if (made) {
    made->functions.insert(made->functions.end(), c.made_functions.begin(), c.made_functions.end());
    made->styles.insert(made->styles.end(), c.made_styles.begin(), c.made_styles.end());
    made->navigates.insert(made->navigates.end(), navigates.begin(), navigates.end());
  }
  return 1;
}

void clcmd_give_back_refs(CarriedRefs* made, int file) {
  if (!made) return;
  for (IconId n : made->navigates) clcmd_delete_icon(n);
  for (int n : made->functions) ucd_delete_function(file, n);
  for (int n : made->styles) ts_release_style(n, file);
  *made = CarriedRefs{};
}

void clcmd_drop_library_tags(IconId icon) {
  for (int16_t tag : kLibraryTags) nd_delete_block(icon, tag);
  for (int tag = 1600; tag <= 2998; ++tag) nd_delete_block(icon, static_cast<int16_t>(tag));
  for (int tag = 3600; tag <= 4998; ++tag) nd_delete_block(icon, static_cast<int16_t>(tag));
}

void clcmd_delete_icon(IconId icon) {
  if (!nd_is_valid_icon(icon)) return;
  // What it referred to no longer counts it among its users.
  clcmd_drop_refs(icon);
  // A row its library's window took when it arrived goes with it.
  if (const int entry = cl_find_open_file(nd_id_file(icon))) clwnd_remove_icon(entry, icon);
  if (nd_parent(icon)) nd_unlink_icon(icon);
  nd_delete_icon(icon);
}

void clcmd_drop_refs(IconId icon) {
  if (nd_is_valid_icon(icon) && nd_get_attr(icon, 2)) bk_remove_icon_refs(icon);
}

void clcmd_delete_library_icon(win::HWND window, IconId icon) {
  if (!nd_is_valid_icon(icon)) return;
  map_deselect_icon(icon);
  if (const int entry = clcmd_library_entry_of(window)) clwnd_remove_icon(entry, icon);
  clcmd_delete_icon(icon);
  nd_file_set_changed(nd_id_file(icon), true);
}

namespace {
// An icon that now shows its library icon's content: what the presentation
// window shows of its own goes, and its own picture or media leave memory.
// The records stay in the file (an Undo frees them when it copies the
// library's content back); only what nothing holds is purged.
void release_own_display(IconId icon) {
  if (DisplayList* objects = scr_list(); objects && objects->memory) {
    struct Walk {
      IconId icon;
      std::vector<uint32_t> ids;
    } walk{icon, {}};
    ex_for_each_object(
        [](DisplayObject* object, EngineObjectTail* tail, void* data) {
          auto* w = static_cast<Walk*>(data);
          // Objects lie in their list on two-byte boundaries: the id is
          // read by value, never bound by reference.
          const uint32_t id = object->id;
          if (tail->owner.icon == w->icon) w->ids.push_back(id);
          return 1;
        },
        &walk, nullptr, nullptr);
    ex_erase_object_ids(walk.ids);
  }
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
    case ND_INTERACTION:
      if (const RecordId picture = nd_graphics_record(icon); rm_id_number(picture)) {
        pig_display_forget(picture);
        med_shown_forget(icon);
        rm_purge_record(picture);
      }
      break;
    case ND_SOUND:
    case ND_MOVIE:
      if (ex_playing_sound_icon() != icon) nd_chunks_purge(icon);
      break;
    default:
      break;
  }
}

// A sound's or movie's chunk list goes to the library with the tags the
// library owns; the records it named in the icon's own file go with it
// (the library icon has copies), instead of staying with nothing naming
// them. One something holds is left to its holder.
void drop_own_chunks(IconId icon) {
  const int16_t type = nd_icon_type(icon);
  if (type != ND_SOUND && !(type == ND_MOVIE && nd_get_len(icon, 28) > 0)) return;
  if (ChunkList list = nd_chunks_get(icon)) {
    nd_chunks_delete_records(list);
    chunk_list_free(list);
  }
}
}  // namespace

IconId clcmd_make_library_icon(int entry, int16_t type, const char* title, IconId source, bool keep_source,
                               CarriedRefs* carried) {
  const int slot = cl_open_file_id(entry);
  if (!slot) return 0;
  // Refused before anything is made, so that the library stays as it was.
  if (source && !clcmd_check_refs(source, slot)) return 0;
  const IconId made = nd_create_icon(slot, type, title ? title : "", 0);
  if (!made) return 0;
  if (source) {
    const int error = nd_copy_icon(source, made, ND_COPY_DEEP | ND_COPY_MEDIA);
    if (error) {
      const char* text = oserr_error_text(error);
      show_message(kMsgError, kWordCopyingIcon, text ? text : "");
      nd_delete_icon(made);
      return 0;
    }
    nd_delete_block(made, kTagLibraryCopy);
    nd_set_attr(made, kAttrLibraryOwned, 0);
    if (!clcmd_copy_refs(source, made, nullptr, true, carried)) {
      nd_delete_icon(made);
      return 0;
    }
    if (!keep_source) release_own_display(source);
  }
  nd_link_at(made, nd_make_id(slot, CLIB_ROOT_ICON), ND_LIST_MAIN, 1);
  nd_stamp_now(made);
  nd_mark_changed(made);
  return made;
}

int clib_link_icon(int entry, IconId icon, IconId library_icon, bool delete_at_zero) {
  const int file = nd_id_file(icon);
  const int library = nd_id_file(library_icon);
  if (!cl_entry(entry) || !nd_is_valid_icon(icon) || !nd_is_valid_icon(library_icon)) return 0;
  LibraryLink link;
  link.flags = CLIB_LINK_USED | CLIB_LINK_RESOLVED;
  link.library = static_cast<uint16_t>(entry);
  link.icon = nd_id_number(library_icon);
  link.type = static_cast<uint16_t>(nd_icon_type(library_icon));
  link.use_count = 1;
  char name[ND_TITLE_MAX] = "";
  nd_get_alt_name(library_icon, name, sizeof name);
  bool named = false;
  if (!*name) {
    nd_get_title(library_icon, name, sizeof name);
    if (!*name) str_load_resource(name, sizeof name, kStrUntitled, 0);
    named = true;
  }
  if (nd_find_alt_name(library, nd_icon_type(library_icon), name, nd_id_number(library_icon))) {
    nd_unique_alt_name(library, nd_icon_type(library_icon), name, sizeof name);
    named = true;
  }
  if (named) {
    nd_set_alt_name(library_icon, name);
    nd_mark_changed(library_icon);
  }
  const int number = clib_add_link(file, link, name);
  if (number <= 0) return 0;
  const bool was_linked = nd_get_attr(library_icon, kAttrLinked) != 0;
  nd_set_attr(library_icon, kAttrLinked, 1);
  if (!was_linked) clwnd_sort_stale(entry, CLWND_COL_LINK);
  clwnd_refresh_entry(library_icon);
  if (const uint16_t former = nd_library_link(icon); former && former != number)
    clib_add_link_use(file, former, -1, delete_at_zero);
  nd_set_library_link(icon, static_cast<uint16_t>(number));
  nd_mark_changed(icon);
  return number;
}

int clcmd_add_to_library(EditAction* a) {
  const int entry = clcmd_library_entry_of(a->window2);
  const IconId icon = a->icon;
  if (!entry || !nd_is_valid_icon(icon)) return 0;
  const std::string title = title_of(icon);
  const int16_t type = nd_icon_type(icon);
  if (!clcmd_library_takes(type)) {
    show_message(kMsgTypeRefused, title.c_str());
    return 0;
  }
  if (nd_library_link(icon)) {
    show_message(kMsgAlreadyLinked, title.c_str());
    return 0;
  }
  if (!cl_entry_has_flag(entry, CL_LINKED) && clib_check_link_limit(entry, 0, 1)) return 0;
  const bool link = a->kind == ACT_LIB_FIRST;
  // What the icon refers to before it gives the library its code: what
  // that code named stops counting it afterwards.
  HandleArray before;
  if (link && !ref_collect_icon_refs(icon, &before)) {
    show_message(kMsgFull, kWordMemory);
    return 0;
  }
  CarriedRefs carried;
  const IconId made = clcmd_make_library_icon(entry, type, title.c_str(), icon, !link, &carried);
  if (!made) {
    wbs_free(&before);
    return 0;
  }
  if (ans_is_response(made)) ans_delete_icon_data(made, 1);
  nd_remove_alt_name(made);
  nd_set_attr(made, kAttrLinked, 0);
  if (link) {
    if (!clib_link_icon(entry, icon, made, true)) {
      wbs_free(&before);
      clcmd_delete_icon(made);
      clcmd_give_back_refs(&carried, nd_id_file(made));
      return 0;
    }
    cl_entry_set_flag(entry, CL_LINKED, 1);
    drop_own_chunks(icon);
    clcmd_drop_library_tags(icon);
    if (!bk_refresh_icon_refs(icon, &before)) bk_rebuild_file(nd_id_file(icon));
    wbs_free(&before);
    map_redraw_icon_title(icon);
  }
  a->icon2 = made;
  clwnd_add_icon(entry, made);
  // Only the new library icon is selected, and it is what the action made:
  // the Clear that undoes a copy takes it, never the dragged map icon.
  if (a->window) map_deselect_all(a->window);
  map_deselect_all(a->window2);
  map_set_selection_library(nd_id_file(made));
  map_select_icon(made);
  a->first_map = nd_make_id(nd_id_file(made), CLIB_ROOT_ICON);
  return 1;
}

int clcmd_unlink_from_library(EditAction* a) {
  const IconId icon = a->icon;
  const IconId library_icon = cl_linked_library_icon(icon);
  const int file = nd_id_file(icon);
  const uint16_t link = nd_library_link(icon);
  if (!library_icon || !link) return 0;
  const int entry = clib_link_entry(file, link);
  if (!clcmd_check_refs(library_icon, file)) return 0;
  const bool response = ans_is_response(icon);
  const int16_t response_attr = response ? nd_get_attr(icon, 0) : 0;
  // The map icon as it stands is kept aside, before anything reads or
  // changes it, until the library's content and its references are all
  // in, so that a failure on the way puts it back whole instead of leaving
  // it half the library's. Memory is held back for putting it back.
  win::HGLOBAL reserve = mem_alloc(nd_icon_size(icon) + kRestoreReserve, 0);
  const IconId kept = reserve ? nd_create_icon(file, nd_icon_type(icon), "", 0) : 0;
  int kept_error = kept ? nd_copy_icon(icon, kept, ND_COPY_DEEP | ND_COPY_MEDIA) : RM_ERR_MEMORY;
  // Who names the map icon goes on naming it, whatever content it ends with.
  ReferrerLists named;
  if (!kept_error && !named.take(icon)) kept_error = RM_ERR_MEMORY;
  // The copy aside holds no link: deleting it must not count one off.
  if (kept) nd_set_library_link(kept, 0);
  if (kept_error) {
    if (kept) nd_delete_icon(kept);
    if (reserve) mem_free(reserve);
    show_message(kMsgError, kWordCopyingIcon, title_of(icon).c_str());
    return 0;
  }
  HandleArray before;
  if (!ref_collect_icon_refs(icon, &before)) {
    // The walk may have marked it as holding none.
    before = HandleArray{};
    mem_free(reserve);
    nd_copy_icon(kept, icon, ND_COPY_DEEP | ND_COPY_MEDIA);
    if (!named.put_back(icon)) bk_rebuild_file(file);
    nd_set_library_link(icon, link);
    nd_delete_icon(kept);
    show_message(kMsgFull, kWordMemory);
    return 0;
  }
  // Copying content into the icon frees the picture record it had (the copy
  // aside holds a copy of its own).
  auto put_back = [&] {
    mem_free(reserve);
    nd_copy_icon(kept, icon, ND_COPY_DEEP | ND_COPY_MEDIA);
    if (!named.put_back(icon)) bk_rebuild_file(file);
    nd_set_library_link(icon, link);
    if (response) nd_set_attr(icon, 0, response_attr);
    nd_delete_icon(kept);
    wbs_free(&before);
  };
  int error = nd_copy_icon(library_icon, icon, ND_COPY_DEEP | ND_COPY_MEDIA);
  if (!error && !named.put_back(icon)) error = RM_ERR_MEMORY;
  if (error) {
    put_back();
    const std::string title = title_of(library_icon);
    show_message(kMsgError, kWordCopyingIcon, title.c_str());
    return 0;
  }
  if (response) nd_set_attr(icon, 0, response_attr);
  if (!clcmd_copy_refs(library_icon, icon, &before, true)) {
    put_back();
    return 0;
  }
  nd_delete_icon(kept);
  mem_free(reserve);
  wbs_free(&before);
  nd_set_library_link(icon, 0);
  clib_add_link_use(file, link, -1, true);
  nd_mark_changed(icon);
  nd_set_attr(library_icon, kAttrLinked, 0);
  clwnd_remove_icon(entry, library_icon);
  clcmd_delete_icon(library_icon);
  if (const int slot = cl_open_file_id(entry)) nd_file_set_changed(slot, true);
  // Only the map icon is selected, its title out of the linked icons' font.
  if (a->window) map_deselect_all(a->window);
  if (a->window2) map_deselect_all(a->window2);
  map_clear_file_selection(file);
  map_select_icon(icon);
  map_redraw_icon_title(icon);
  a->icon2 = 0;
  return 1;
}

int clcmd_library_to_library(EditAction* a) {
  const int from = clcmd_library_entry_of(a->window);
  const int to = clcmd_library_entry_of(a->window2);
  const IconId source = a->icon;
  const bool move = a->kind == 18;
  if (!from || !to || !nd_is_valid_icon(source) || (move && from == to)) return 0;
  const bool undo = a->sign < 0;
  CarriedRefs carried;
  const IconId made =
      clcmd_make_library_icon(to, nd_icon_type(source), title_of(source).c_str(), source, true, &carried);
  if (!made) return 0;
  if (!move) {
    nd_remove_alt_name(made);
    nd_set_attr(made, kAttrLinked, 0);
  } else {
    char name[ND_TITLE_MAX] = "";
    nd_get_alt_name(source, name, sizeof name);
    const bool was_linked = nd_get_attr(source, kAttrLinked) != 0 || (undo && (a->flags & 1));
    const int piece = cur_piece_file();
    bool fixed = false;
    if (was_linked && piece) {
      clib_break_link(piece, from, source);
      if (undo && a->old_text[0]) nd_set_alt_name(made, a->old_text);
      ClibRelinkAsk ask;
      if (!clib_relink_moved_icon(piece, made, from, to, CLIB_MSG_RELINK_MOVED, &ask)) {
        // The link limit refused: the copy goes and the piece's link finds
        // the source again, so nothing of the move is left.
        clcmd_delete_icon(made);
        clcmd_give_back_refs(&carried, nd_id_file(made));
        clib_resolve_link_by_name(piece, from, source, name);
        if (clib_find_link_to_icon(piece, from, source)) nd_set_attr(source, kAttrLinked, 1);
        return 0;
      }
      char made_name[ND_TITLE_MAX] = "";
      nd_get_alt_name(made, made_name, sizeof made_name);
      if (const int link = clib_find_link_to_icon(piece, to, made)) {
        clib_merge_links(piece, link, made_name, nullptr);
        fixed = true;
      } else if (*made_name) {
        clib_resolve_link_by_name(piece, to, made, made_name);
        fixed = clib_find_link_to_icon(piece, to, made) != 0;
      }
    }
    if (fixed)
      nd_set_attr(made, kAttrLinked, 1);
    else if (*name)
      nd_set_alt_name(made, name);
    std::snprintf(a->old_text, sizeof a->old_text, "%s", name);
    clwnd_remove_icon(from, source);
    clcmd_delete_icon(source);
    if (const int slot = cl_open_file_id(from)) nd_file_set_changed(slot, true);
    // Kept turned around: Undo moves the new icon back.
    a->icon = made;
    a->icon2 = source;
    std::swap(a->window, a->window2);
    a->flags = static_cast<uint8_t>((a->flags & ~1) | (fixed ? 1 : 0));
  }
  if (const int slot = cl_open_file_id(to)) nd_file_set_changed(slot, true);
  clwnd_add_icon(to, made);
  map_set_selection_library(nd_id_file(made));
  map_select_icon(made);
  if (!move) {
    a->first_map = nd_make_id(nd_id_file(made), CLIB_ROOT_ICON);
    a->icon2 = made;
  }
  return 1;
}

int clcmd_library_to_map(EditAction* a) {
  const int entry = clcmd_library_entry_of(a->window2);
  const IconId source = a->icon;
  const MapView* view = map_view_of_window(a->window);
  if (!entry || !view || !nd_is_valid_icon(source)) return 0;
  const bool link = a->kind == 17;
  if (!cl_entry_has_flag(entry, CL_LINKED) && clib_check_link_limit(entry, 0, 1)) return 0;
  if (!clcmd_check_refs(source, nd_id_file(view->map))) return 0;
  const std::string title = title_of(source);
  const int16_t type = nd_icon_type(source);
  IconId made = nd_create_icon(nd_id_file(view->map), type, title.c_str(), 0);
  if (!made) return 0;
  // A linked icon leaves its display objects and media in the library.
  const int error = nd_copy_icon(source, made, link ? ND_COPY_DEEP : ND_COPY_DEEP | ND_COPY_MEDIA);
  if (error) {
    show_message(kMsgError, kWordCopyingIcon, title.c_str());
    nd_delete_icon(made);
    return 0;
  }
  if (link) clcmd_drop_library_tags(made);
  // Only an unlinked copy brings the hot-text targets of its styles: a
  // linked icon's texts stay in the library.
  CarriedRefs carried;
  if (!clcmd_copy_refs(source, made, nullptr, !link, &carried)) {
    nd_delete_icon(made);
    return 0;
  }
  if (link) {
    if (!clib_link_icon(entry, made, source, true)) {
      show_message(kMsgError, kWordLinkingIcons);
      clcmd_delete_icon(made);
      clcmd_give_back_refs(&carried, nd_id_file(made));
      return 0;
    }
    cl_entry_set_flag(entry, CL_LINKED, 1);
  } else {
    nd_set_attr(made, kAttrLinked, 0);
  }
  if (ans_is_response(made)) ans_delete_icon_data(made, 1);
  map_deselect_all(a->window2);
  IconId placed = made;
  if (!map_drop_at_point(a->window, type, a->point, &placed, false)) {
    // Deleting a linked icon gives its link's use back.
    clcmd_delete_icon(made);
    clcmd_give_back_refs(&carried, nd_id_file(made));
    return 0;
  }
  a->icon2 = placed;
  return 1;
}

int clcmd_rename_link(EditAction* a) {
  const IconId icon = a->icon;
  if (!nd_is_valid_icon(icon) || !nd_file_is_library(nd_id_file(icon))) return 0;
  const int entry = cl_find_open_file(nd_id_file(icon));
  if (!entry) return 0;
  char before[ND_TITLE_MAX] = "";
  nd_get_alt_name(icon, before, sizeof before);
  char name[ND_TITLE_MAX] = "";
  std::snprintf(name, sizeof name, "%s", a->old_text);
  if (*name)
    nd_set_alt_name(icon, name);
  else
    nd_remove_alt_name(icon);
  const bool was_linked = nd_get_attr(icon, kAttrLinked) != 0;
  bool linked = false;
  if (const int piece = cur_piece_file()) {
    if (a->flags & 1) {
      clib_retarget_link(piece, entry, icon, entry, icon, name);
      if (const int link = clib_find_link_to_icon(piece, entry, icon))
        clib_merge_links(piece, link, name, nullptr);
    } else {
      clib_break_link(piece, entry, icon);
      if (*name) clib_resolve_link_by_name(piece, entry, icon, name);
    }
    linked = clib_find_link_to_icon(piece, entry, icon) != 0;
  }
  nd_set_attr(icon, kAttrLinked, linked ? 1 : 0);
  if (linked != was_linked) clwnd_sort_stale(entry, CLWND_COL_LINK);
  clwnd_sort_stale(entry, CLWND_COL_LINK_NAME);
  clwnd_refresh_entry(icon);
  nd_mark_changed(icon);
  nd_file_set_changed(nd_id_file(icon), true);
  std::snprintf(a->old_text, sizeof a->old_text, "%s", before);
  return 1;
}

IconId clcmd_new_library_icon_named(win::HWND window, int16_t type, const char* title) {
  const int entry = clcmd_library_entry_of(window);
  if (!entry) return 0;
  char name[ND_TITLE_MAX] = "";
  if (title && *title)
    std::snprintf(name, sizeof name, "%s", title);
  else
    str_load_resource(name, sizeof name, kStrUntitled, 0);
  if (!clcmd_library_takes(type)) {
    show_message(kMsgTypeRefused, name);
    return 0;
  }
  const IconId made = clcmd_make_library_icon(entry, type, name, 0, false);
  if (!made) return 0;
  map_new_icon_defaults(made);
  nd_mark_changed(made);
  nd_file_set_changed(nd_id_file(made), true);
  map_set_selection_library(nd_id_file(made));
  map_clear_file_selection(nd_id_file(made));
  map_select_icon(made);
  clwnd_add_icon(entry, made);
  return made;
}

IconId clcmd_new_library_icon(win::HWND window, int16_t type) {
  const IconId made = clcmd_new_library_icon_named(window, type, nullptr);
  if (!made) return 0;
  EditAction a;
  a.kind = kKindNewLibraryIcon;
  a.icon = made;
  a.window = window;
  a.map = a.first_map = nd_make_id(nd_id_file(made), CLIB_ROOT_ICON);
  a.flags = ACT_FLAG_FILLED;
  cmd_do_action(&a);
  if (win::HWND list = clwnd_list_of(window)) win::InvalidateRect(list, nullptr, 1);
  cl_begin_title_edit(window, made, CLWND_FIELD_TITLE);
  return made;
}

int clcmd_new_icon_recorded(EditAction* a) {
  return a->icon && nd_is_valid_icon(a->icon) && nd_file_is_library(nd_id_file(a->icon)) ? 1 : 0;
}

int clcmd_set_comment(EditAction* a) {
  const IconId icon = a->icon;
  if (!nd_is_valid_icon(icon) || !nd_file_is_library(nd_id_file(icon))) return 0;
  char before[ND_TITLE_MAX] = "";
  nd_get_str(icon, kTagComment, before, sizeof before);
  if (a->old_text[0]) {
    if (nd_put_str(icon, kTagComment, a->old_text) != 0) return 0;
  } else {
    nd_delete_block(icon, kTagComment);
  }
  std::snprintf(a->old_text, sizeof a->old_text, "%s", before);
  nd_mark_changed(icon);
  nd_file_set_changed(nd_id_file(icon), true);
  clwnd_refresh_entry(icon);
  return 1;
}

namespace {

constexpr int kMsgRelinkOne = 75, kMsgRelinkMany = 76, kMsgRelinkAll = 77, kMsgCannotRelink = 78;
constexpr int kAnswerLink = 1, kAnswerLinkAll76 = 3, kAnswerLinkAll77 = 1;
constexpr int kWordIcon = 1, kWordIcons = 2;
constexpr size_t kShownTitle = 20;

std::string cut(const std::string& s) {
  return s.substr(0, kShownTitle);
}

void collect_with_link(IconId icon, uint16_t link, std::vector<IconId>* out) {
  for (IconId c = nd_first_child(icon); c; c = nd_next_sibling(c)) {
    if (nd_library_link(c) == link) out->push_back(c);
    collect_with_link(c, link, out);
  }
}

// The pairs {icon number, former link} kept with a relink for its Undo.
std::vector<uint32_t> pairs_of(win::HGLOBAL h) {
  std::vector<uint32_t> out;
  if (!h) return out;
  const uint32_t size = mem_get_size(h);
  const auto* bytes = static_cast<const uint8_t*>(mem_deref(h));
  for (uint32_t at = 0; bytes && at + 4 <= size; at += 4) out.push_back(le_get32(bytes + at));
  return out;
}

win::HGLOBAL block_of(const std::vector<uint32_t>& pairs) {
  std::vector<uint8_t> bytes(pairs.size() * 4);
  for (size_t i = 0; i < pairs.size(); ++i) le_put32(bytes.data() + 4 * i, pairs[i]);
  return bytes.empty() ? mem_alloc(0, 0) : mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

int clcmd_relink_icons(EditAction* a) {
  const IconId library_icon = a->icon, linked = a->icon2;
  if (!nd_is_valid_icon(library_icon) || !nd_is_valid_icon(linked)) return 0;
  const int entry = cl_find_open_file(nd_id_file(library_icon));
  const int file = nd_id_file(linked);
  const uint16_t old_link = nd_library_link(linked);
  if (!entry || !old_link || nd_icon_type(linked) != nd_icon_type(library_icon)) return 0;
  const bool undoing = a->sign < 0;
  if (!undoing) {
    LibraryLink link;
    clib_get_link(file, old_link, &link);
    const int uses = clib_link_use_count(file, old_link);
    if ((link.flags & CLIB_LINK_RESOLVED) || uses > 1) {
      char library[FSP_BUFFER] = "";
      cl_open_file_name(entry, library, sizeof library);
      const std::string from = cut(title_of(linked)), to = cut(title_of(library_icon));
      int answer = 0;
      if (uses <= 1) {
        answer = show_message(kMsgRelinkOne, from.c_str(), to.c_str(), library) == kAnswerLink ? 1 : 0;
      } else {
        const int r = show_message(kMsgRelinkMany, from.c_str(), to.c_str(), library);
        if (r == kAnswerLink) answer = 1;
        if (r == kAnswerLinkAll76) {
          char name[ND_TITLE_MAX] = "";
          nd_get_alt_name(library_icon, name, sizeof name);
          answer = show_message(kMsgRelinkAll, uses, uses == 1 ? kWordIcon : kWordIcons,
                                title_of(library_icon).c_str(), name, library) == kAnswerLinkAll77
                       ? 2
                       : 0;
        }
      }
      if (!answer) return 0;
      a->flags = static_cast<uint8_t>(answer == 2 ? a->flags | 1 : a->flags & ~1);
    }
  }
  std::vector<IconId> icons;
  if (a->flags & 1)
    collect_with_link(nd_make_id(file, 1), old_link, &icons);
  else
    icons.push_back(linked);
  std::vector<uint32_t> pairs;
  for (IconId icon : icons) {
    const uint16_t former = nd_library_link(icon);
    if (!clib_link_icon(entry, icon, library_icon, false)) {
      show_message(kMsgCannotRelink, title_of(icon).c_str());
      break;
    }
    pairs.push_back(static_cast<uint32_t>(nd_id_number(icon)) | (static_cast<uint32_t>(former) << 16));
    map_redraw_icon(icon);
  }
  if (pairs.empty()) return 0;
  if (a->saved2) mem_free(a->saved2);
  a->saved2 = block_of(pairs);
  a->first_map = a->map = nd_flowline_owner(linked);
  return a->saved2 ? 1 : 0;
}

int clcmd_undo_relink(EditAction* a) {
  const std::vector<uint32_t> pairs = pairs_of(a->saved2);
  const int file = cur_piece_file();
  if (pairs.empty() || !file) return 0;
  for (uint32_t pair : pairs) {
    const IconId icon = nd_make_id(file, static_cast<uint16_t>(pair & 0xFFFF));
    const uint16_t former = static_cast<uint16_t>(pair >> 16);
    if (!nd_is_valid_icon(icon)) continue;
    const uint16_t now = nd_library_link(icon);
    if (now == former) continue;
    clib_add_link_use(file, former, 1, false);
    nd_set_library_link(icon, former);
    if (now) clib_add_link_use(file, now, -1, true);
    nd_mark_changed(icon);
    map_redraw_icon(icon);
  }
  if (IconId library_icon = a->icon; nd_is_valid_icon(library_icon)) {
    const int entry = cl_find_open_file(nd_id_file(library_icon));
    const bool linked = entry && clib_find_link_to_icon(file, entry, library_icon) != 0;
    nd_set_attr(library_icon, kAttrLinked, linked ? 1 : 0);
    clwnd_refresh_entry(library_icon);
  }
  // Carrying out the relink again asks nothing and relinks the same icons.
  a->icon2 = nd_make_id(file, static_cast<uint16_t>(pairs.front() & 0xFFFF));
  return 1;
}
