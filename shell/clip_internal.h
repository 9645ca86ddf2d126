// What the icon clipboard's writer, its paste and its undo share: the
// caches as they are changed, emptying the clipboard, and bringing icons
// back out of a block with their references reconnected.
#pragma once

#include <map>
#include <vector>

#include "shell/clip.h"

ClipCache& cb_undo_cache();
ClipCache& cb_clip_cache();
// Empties the clipboard and releases the clipboard cache.
void cb_empty_clipboard();

// Icons made from a block: the source numbers of the block's icon table
// mapped to the numbers of the icons made for them in the target file.
using ClipPlaced = std::map<uint16_t, uint16_t>;
// The new copy of a source icon, 0 when it was not placed.
uint16_t cb_placed_copy(const ClipPlaced& placed, uint16_t source);
// The icons of `referrers` (numbers in `file`) that still exist get their
// pending references whose key is in `keys` pointed at the new copy of the
// key's target, and their back-pointers brought up to date.
void cb_reconnect_pending(int file, const std::vector<uint16_t>& referrers,
                          const std::vector<ClipPendingKey>& keys, const ClipPlaced& placed);
// Every reference of the placed icons but empty and pending ones, entered
// in one set and committed: each target's back-pointer list is written
// once.
void cb_commit_placed_refs(const std::vector<IconId>& placed);
// The clipboard cache's removed icons that were placed again point at their
// new copies.
void cb_note_placed_again(const ClipPlaced& placed);
// Unlinks, deselects and deletes the placed icons, last first.
void cb_remove_icons(std::vector<IconId>* placed);

// Copying a user-code function of `file` into another file: one whose
// library path is missing cannot be called from there until its user code
// is loaded again, which message 225 tells the author, naming it; the copy
// goes on without a path. A scripting component's method has no library
// by design and is not named.
void cb_note_missing_library(int file, int number);

// An interaction, decision or framework icon: one that carries attached
// icons.
bool cb_is_container(IconId icon);

// The busy cursor for the length of one operation.
struct CbBusy {
  CbBusy();
  ~CbBusy();
  CbBusy(const CbBusy&) = delete;
  CbBusy& operator=(const CbBusy&) = delete;
};
