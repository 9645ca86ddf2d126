// The Keywords dialog: edits the keyword list of one icon, offers the
// keywords of the file's other icons to copy, and moves from icon to icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "store/node.h"

constexpr int DLGKEYWD_DIALOG = 160;

enum DlgKeywdItem : int {
  DKI_KEYWORDS = 3,  // the edited icon's keywords (multiple selection)
  DKI_FIELD = 4,
  DKI_MODIFY = 5,
  DKI_ADD = 6,
  DKI_SELECT_ALL = 7,
  DKI_OTHERS = 8,  // the keywords of the icon chosen in the icon list
  DKI_COPY = 9,
  DKI_TYPE = 10,
  DKI_ICONS = 11,
  DKI_EDIT_ICON = 12,
  DKI_NESTED = 13,
  DKI_REMOVE = 14,
  DKI_DONE = 15,
  DKI_SYMBOL = 16,
  DKI_TITLE = 17,
};

// The Keywords settings the piece's root keeps: the icon list's type filter
// and "Keywords Within Nested Icons".
constexpr uint32_t DLGKEYWD_FILTER_KEY = 0x4090001;
constexpr uint32_t DLGKEYWD_NESTED_KEY = 0x2020640;

void dlgkeywd_register();
int32_t dlgkeywd_event(int event, DialogEvent* record);

// The icon's keywords in their stored order (none when it has no record).
std::vector<std::string> dlgkeywd_read(IconId icon);
// Stores the list as the icon's keywords; an empty list removes the icon's
// record. 1, or 0 when the store refused.
int dlgkeywd_write(IconId icon, const std::vector<std::string>& words);
// The field's first word: leading blanks skipped, cut at the next blank.
std::string dlgkeywd_first_word(const std::string& text);
