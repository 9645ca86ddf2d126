// Back-pointers: for every target of a reference (an icon, a variable, a
// function, a text style) the sorted list of the icons that refer to it,
// kept up to date as icons change and rebuilt for a whole file.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/set.h"
#include "frame/wbs.h"
#include "store/ref.h"

constexpr int16_t BK_TAG_ICON = 14;       // of the target icon: kinds 1 and 5
constexpr int16_t BK_TAG_ICON_VARS = 88;  // of the target icon: its user variables
constexpr int BK_USER_VARIABLE_LAST = 8192;

// 4 bytes stored: the referring icon's number and its count.
struct BkEntry {
  uint16_t icon;
  uint16_t count;
};

struct BkList {
  RefRecord key;
  HandleArray entries;  // BkEntry, sorted by icon number
  bool loaded;
};

void bk_list_init(BkList* list, const RefRecord* key);
void bk_list_free(BkList* list);
bool bk_list_load(BkList* list);
bool bk_list_apply(BkList* list, const RefRecord* entry);
bool bk_list_save(BkList* list);
using BkVisit = int (*)(const BkEntry* entry, void* user);
void bk_list_each(BkList* list, BkVisit visit, void* user);
uint32_t bk_list_count(BkList* list);
bool bk_list_entry(BkList* list, uint32_t position, BkEntry* out);
// Removes every entry whose referring icon number is in a 16-bit key set.
bool bk_list_remove_referrers(BkList* list, KeySet icons);

bool bk_apply_ref(const RefRecord* r);
bool bk_apply_set(HandleArray* set);
// `old_set`: the references collected from the icon before it changed.
bool bk_refresh_icon_refs(IconId icon, HandleArray* old_set);
bool bk_add_icon_refs(IconId icon);
bool bk_remove_icon_refs(IconId icon);
bool bk_rebuild_file(int file);
uint16_t bk_count_referrers(const RefRecord* key);
bool bk_remove_from_target(const RefRecord* key, KeySet icons);

// A referring icon and the records a move pointed elsewhere, by their
// place in the order `ref_walk_icon_refs` visits them.
struct BkMoved {
  IconId referrer;
  std::vector<uint32_t> records;
};

// Moves the references other icons of the file hold to `from` (as an icon,
// by name, or to one of its variables) onto `to`, refreshing both icons'
// back-pointer lists. What each referrer had changed is added to `moved`
// when given, so that a caller can put exactly that back. False when a
// referring icon's references could not be walked or its lists not be
// written.
bool bk_move_refs(IconId from, IconId to, std::vector<BkMoved>* moved = nullptr);
// The same, only within the given referring icons.
bool bk_move_refs_in(const std::vector<IconId>& referrers, IconId from, IconId to,
                     std::vector<BkMoved>* moved = nullptr);
// Points the records a move changed back at `from`, and only those: a
// reference that named the move's target before it keeps doing so.
bool bk_move_refs_back(const std::vector<BkMoved>& moved, IconId from);
