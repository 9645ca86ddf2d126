// The library commands: icons copied and moved between maps and libraries,
// new library icons and the links between them, each carried out as an edit
// action that Undo can reverse.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/wbs.h"
#include "store/node.h"
#include "win/user.h"

struct EditAction;

// Libraries hold display, interaction, calculation, movie and sound icons.
bool clcmd_library_takes(int16_t type);
// The library entry a window shows (0 for any other window).
int clcmd_library_entry_of(win::HWND window);

// What a carry entered in the target file, for a command that fails after
// it to give back: functions and styles made there, navigate icons copied
// under its icon 3.
struct CarriedRefs {
  std::vector<int> functions;
  std::vector<int> styles;
  std::vector<IconId> navigates;
};

// A new icon first under the entry's library root: empty, or a copy of the
// source without its library link (0 when it cannot be made). The source's
// references are carried over (what that entered in the library in
// `made`, when given); a reference to another icon refuses.
IconId clcmd_make_library_icon(int entry, int16_t type, const char* title, IconId source, bool keep_source,
                               CarriedRefs* made = nullptr);
// Links an icon to a library icon, naming the link by the library icon's
// link name, title or "Untitled" (made unique in the library); the icon's
// former link loses a use. The new link number, 0 when it fails.
int clib_link_icon(int entry, IconId icon, IconId library_icon, bool delete_at_zero);
// Whether an icon's references may go into another file (a library's or
// from one): it names no other icon, by number or in an expression (message
// 86), and no function of its that the target has under another definition
// (message 87). Read only: a refusal is known before anything is copied.
bool clcmd_check_refs(IconId from, int to_file);
// Carries the references of `to`, just copied from `from`, into its file:
// an icon naming itself names the copy, functions and styles are copied
// (a style made anew that jumps to a navigate icon brings, with styles, a
// copy of it under the target's icon 3; without, its link is dropped), and
// the back-pointers of what the copy refers to are brought up to date from
// `before` (the references `to` held before, or null). 0 after a refusal
// shown to the author, with what it entered in the target removed.
int clcmd_copy_refs(IconId from, IconId to, HandleArray* before, bool with_styles,
                    CarriedRefs* made = nullptr);
// Removes from `file` what a carry entered there (nothing refers to it once
// the copy is gone) and empties the record.
void clcmd_give_back_refs(CarriedRefs* made, int file);
// Removes every library-owned tag from an icon's data.
void clcmd_drop_library_tags(IconId icon);
// Takes an icon off the back-pointer lists of what it refers to.
void clcmd_drop_refs(IconId icon);
// Drops an icon's references, unlinks it from its parent and frees it.
void clcmd_delete_icon(IconId icon);
// The same for an icon of the library a window shows, deselected and taken
// out of the window's list first (an import that failed gives its new icon
// back with this).
void clcmd_delete_library_icon(win::HWND window, IconId icon);

// Kinds 16 (the map icon stays, linked to the new library icon) and 20 (a
// plain copy): the map icon in `icon`, the library window in `window2`; the
// new library icon goes to `icon2`. Kind 27 reverses kind 16.
int clcmd_add_to_library(EditAction* action);
int clcmd_unlink_from_library(EditAction* action);
// Kinds 18 (moved) and 22 (copied) between libraries: the source library's
// window in `window`, the target's in `window2`. A move is kept turned
// around, so that Undo moves the icon back.
int clcmd_library_to_library(EditAction* action);
// Kinds 17 (a new map icon linked to the library icon) and 21 (an unlinked
// copy): the library icon in `icon`, its library's window in `window2`, the
// map window in `window` and the drop point in `point`; the placed icon goes
// to `icon2`.
int clcmd_library_to_map(EditAction* action);
// A new library icon of a type made in a library window ("Untitled" without
// a title; message 63 for a type libraries do not take), selected and
// shown in the window's list. The plain form records kind 19 for Undo and
// starts editing its title.
IconId clcmd_new_library_icon_named(win::HWND window, int16_t type, const char* title);
IconId clcmd_new_library_icon(win::HWND window, int16_t type);
// Kind 19 only records the new icon made by clcmd_new_library_icon.
int clcmd_new_icon_recorded(EditAction* action);
// Kind 26: a library icon's comment becomes `old_text`, which then keeps the
// former comment for Undo.
int clcmd_set_comment(EditAction* action);
// Kind 24: the linked map icon in `icon2` (with flag bit 0 every icon of
// the piece sharing its link) is linked to the library icon in `icon`,
// after asking (75, 76, 77) unless carried out as an Undo; the former
// links are kept in `saved2` for kind 28, which gives them back.
int clcmd_relink_icons(EditAction* action);
int clcmd_undo_relink(EditAction* action);
// Kind 25: a library icon's new link name, given in `old_text` (which then
// keeps the former name for Undo); flag bit 0 makes the piece's links follow
// the new name, else they break and a broken link of that name finds it.
int clcmd_rename_link(EditAction* action);
