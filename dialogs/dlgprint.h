// The printing events of framework dialogs: an icon's properties printed
// line by line from its dialog's item table and print texts.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"

// The first string number of a dialog's print texts.
int dlg_print_base(int dialog);
// Event 6: the heading (event 7), then event 8 for each entry's item.
void dlg_print_icon(DialogEvent* record, const void* table);
// Event 7 and event 8.
void dlg_print_heading(DialogEvent* record);
void dlg_print_item(DialogEvent* record, const void* table);
