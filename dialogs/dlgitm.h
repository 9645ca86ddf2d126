// Dialog fields described by item tables: one entry per item names its kind,
// its control and where its value lives; the kind handlers show, store,
// follow and print every field of a property dialog.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "win/types.h"

#pragma pack(push, 1)
// One entry of an item table, 11 bytes as the dialogs keep their tables.
struct DialogItemEntry {
  uint8_t kind;  // 1..14; 0 ends the table
  int16_t item;  // control id
  // An icon attribute key, a tag of the icon's node data or a kind's own
  // value; negative (kinds 1, 5 and 8) keeps the value in `value`.
  int32_t key;
  int16_t value;        // radio value, kept value, linked item, label item, button look
  uint16_t print_line;  // offset in the dialog's printed texts (0 none)
};
#pragma pack(pop)
static_assert(sizeof(DialogItemEntry) == 11, "an item table entry is 11 bytes");

enum DialogItemKind : uint8_t {
  DIK_END = 0,
  DIK_CHECK = 1,
  DIK_RADIO = 2,
  DIK_EXPRESSION = 3,
  DIK_CALCULATION = 4,
  DIK_LIST = 5,
  DIK_TITLE = 6,
  DIK_STRING = 7,
  DIK_INVERTED_CHECK = 8,
  DIK_CHECK_ON_CONFIRM = 9,
  DIK_BUTTON_LOOK = 10,
  DIK_OWN = 11,
  DIK_TAG_TEXT = 12,
  DIK_OWN_2 = 13,
  DIK_MEDIA_FILE = 14,
};

// The modes a kind runs in.
enum DialogItemMode : int {
  DIM_SHOW = 0,
  DIM_STORE = 1,
  DIM_CLICKED = 2,
  DIM_CHANGED = 4,
};

// The longest texts the fields take.
constexpr int DLGITM_EXPR_LIMIT = 410;
constexpr int DLGITM_CALC_LIMIT = 32767;
constexpr int DLGITM_TEXT_LIMIT = 409;
// The tag under which an expression's reference list follows its code.
constexpr int DLGITM_REFS_TAG_OFFSET = 2000;
// Hidden items holding a list's entry texts: list id + 1000, + 2000, ...
constexpr int DLGITM_LIST_TEXT_STEP = 1000;

using DialogItemKindHandler = int32_t (*)(win::HWND window, DialogItemEntry* table, DialogItemEntry* entry,
                                          int mode);
// The handler of a kind (null for 0, 11, 13 and kinds past 14).
DialogItemKindHandler dlgitm_kind_handler(int kind);

int32_t dlgitm_run_item(win::HWND window, DialogItemEntry* table, int item, int mode);
int32_t dlgitm_run_entry(win::HWND window, DialogItemEntry* table, DialogItemEntry* entry, int mode);
int32_t dlgitm_run_all(win::HWND window, DialogItemEntry* table, int mode);
// As dlgitm_run_all, for the items that are visible and enabled only.
int32_t dlgitm_store_shown(win::HWND window, DialogItemEntry* table, int mode);
DialogItemEntry* dlgitm_find(DialogItemEntry* table, int item);
const DialogItemEntry* dlgitm_find(const DialogItemEntry* table, int item);
void dlgitm_set_key(DialogItemEntry* entry, uint16_t tag, uint16_t high);
void dlgitm_get_key(const DialogItemEntry* entry, uint16_t* tag, uint16_t* high);

// Where a refused expression is selected.
struct DlgItemTarget {
  win::HWND window;
  int item;
};
// The error callbacks given to the expression check: focus the item and
// select start..end (the media file field's twin one character further on,
// past the "=" it takes away). `target` is a DlgItemTarget.
void dlgitm_select_error(intptr_t target, int start, int end);
void dlgitm_select_error_shifted(intptr_t target, int start, int end);

// The framework's default handling of the events the kinds serve: 67 shows
// every field, 27 checks and stores the shown fields for every push button
// but Cancel, 10 runs an item's kind with the notification as the mode, and
// 8 prints the entry of the item.
int32_t dlgitm_load_items(DialogEvent* record, const void* table);
int32_t dlgitm_may_act(DialogEvent* record, const void* table);
int32_t dlgitm_command(DialogEvent* record, const void* table);
// The lines an entry prints for the icon, from the dialog's print texts.
void dlgitm_print_entry(int dialog, int32_t icon, const DialogItemEntry* entry);

// Prints a line of the dialog's print texts with the word at another of
// them in its place (a list's value that the page keeps itself).
void dlgitm_print_line(int dialog, int line, int word);

// A field whose text arrived longer than its limit is shown cut; it is not
// written back until the author edits it. Whether the item is such a field.
bool dlgitm_text_was_cut(win::HWND window, int item);
