// References between icons: the reference record and its order, sorted
// reference sets, and the one walk that visits (and lets a callback rewrite)
// every reference an icon holds wherever its data keeps it.
#pragma once

#include <cstdint>

#include "frame/wbs.h"
#include "store/node.h"
#include "win/kernel.h"

enum : int16_t {
  REF_ICON = 1,      // an icon linked by number
  REF_VARIABLE = 2,  // a variable (and the icon whose instance is meant)
  REF_FUNCTION = 3,
  REF_STYLE = 4,
  REF_NAMED_ICON = 5,  // an icon named in an expression
};

// Roles: where in the referring icon a reference sits.
enum : int16_t {
  REF_ROLE_OBJECT = 0,
  REF_ROLE_DISPLAY_TEXT = 7,
  REF_ROLE_NAVIGATE = 8,
  REF_ROLE_TARGET_AREA = 5,
  REF_ROLE_HOT_OBJECT = 6,
  REF_ROLE_SENDERS = 13,
};

#pragma pack(push, 2)
// 14 bytes: key (kind, target, sub-id), back-pointer entry (referrer,
// count), role.
struct RefRecord {
  int16_t kind;
  int32_t target;  // IconId: file index in the high half
  int16_t sub;
  uint16_t referrer;
  uint16_t count;
  int16_t role;
};
#pragma pack(pop)
static_assert(sizeof(RefRecord) == 14, "a reference record is 14 bytes");

void ref_key_init(RefRecord* r, int16_t kind, IconId target);
void ref_key_init_sub(RefRecord* r, int16_t kind, IconId target, int16_t sub);
void ref_key_init_file(RefRecord* r, int16_t kind, int file, int16_t sub);
void ref_entry_init(RefRecord* r, uint16_t referrer, uint16_t count);
void ref_record_init(RefRecord* r, const RefRecord* key, const RefRecord* entry, int16_t role);
void ref_key_set_slot(RefRecord* r, uint16_t number);

int16_t ref_kind(const RefRecord* r);
bool ref_is_empty(const RefRecord* r);
bool ref_key_is_pending(const RefRecord* r);
bool ref_is_self(const RefRecord* r);
bool ref_equal(const RefRecord* a, const RefRecord* b);
int ref_compare(const RefRecord* a, const RefRecord* b);
int ref_compare_with_referrer(const RefRecord* a, const RefRecord* b);

// Sets: handle arrays of records sorted by the order; a present key adds 1
// to the stored count (by the record's own count for the referrer order).
bool ref_set_init(HandleArray* set);
bool ref_set_add_cb(HandleArray* set, const RefRecord* r);
bool ref_set_add_with_referrer(HandleArray* set, const RefRecord* r);
// A new set holding every non-empty reference the icon holds.
bool ref_collect_icon_refs(IconId icon, HandleArray* set);

// The walk. The callback answers non-zero to go on and may change the
// record's target or sub-id, which is written back. Answers 0 when every
// reference was visited, else the kind at which it stopped (4 for a failure
// inside the packed text of an interaction or the display text).
using RefVisit = int (*)(RefRecord* r, void* user);
int ref_walk_icon_refs(IconId icon, RefVisit visit, void* user);
// The walk for a reader whose callback changes no record: the icon's
// has-references and text-icon flags are not re-set and senders already
// gone are not tidied away, so nothing is written to the icon's file.
int ref_read_icon_refs(IconId icon, RefVisit visit, void* user);

// What the walk asks of the subsystems above the store, each installed by
// its subsystem at start-up; an unset one means that part holds nothing.
struct RefCodeItem {
  int function;    // 1: a function call (number), 0: a variable
  int16_t number;  // function or variable number
  int16_t icon;    // the icon number whose instance is meant, 0 none
};
using RefCodeVisit = bool (*)(RefCodeItem* item, void* user);
struct RefListItem {
  int16_t kind;  // the list entry's own kind
  int16_t number;
  int16_t icon;
};
using RefListVisit = bool (*)(RefListItem* item, void* user);
struct RefHooks {
  // Compiled code (tags 1000 to 2999): 0 when the walk completed.
  int (*code_refs)(win::HGLOBAL code, RefCodeVisit visit, void* user, bool* changed) = nullptr;
  // Stored reference lists (tags 3000 to 4999): 0 when the walk completed.
  int (*list_refs)(uint8_t* list, uint16_t length, RefListVisit visit, void* user, bool* changed) = nullptr;
  // The references inside a packed text (tag 17 of an interaction) and the
  // text objects of an icon's picture: 0 completed, 1 stopped, 4 failure.
  int (*packed_text_refs)(IconId icon, win::HGLOBAL text, RefVisit visit, void* user,
                          bool* changed) = nullptr;
  int (*display_text_refs)(IconId icon, RefVisit visit, void* user) = nullptr;
  // A navigate icon's destination (icon number, 0 none).
  uint16_t (*navigate_target)(IconId icon) = nullptr;
  bool (*set_navigate_target)(IconId icon, uint16_t number) = nullptr;
};
RefHooks& ref_hooks();
