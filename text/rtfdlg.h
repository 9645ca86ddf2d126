// The RTF Import dialog: whether hard page breaks start new display icons
// and whether imported texts scroll, kept in the piece's root icon.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "store/ndattr.h"

constexpr int RTF_IMPORT_DIALOG = 184;
// Items of the dialog.
constexpr int RTF_ITEM_IGNORE = 3;
constexpr int RTF_ITEM_NEW_ICON = 4;
constexpr int RTF_ITEM_STANDARD = 5;
constexpr int RTF_ITEM_SCROLLING = 6;
// The choice in the root icon: 1 with "Ignore", 1 with "Scrolling".
constexpr IconAttrKey RTF_ATTR_IGNORE_BREAKS = 0x02080308;
constexpr IconAttrKey RTF_ATTR_SCROLLING = 0x02080204;

int32_t rtf_import_dialog_event(int event, DialogEvent* record);
// Runs the dialog over the root icon of the piece that holds the icon (the
// current piece when the icon is 0). On OK: 1, with the chosen import flags
// (hard page breaks ignored, scrolling) in *flags; 0 otherwise.
int rtf_import_dialog_choice(uint32_t icon, int16_t* flags);
