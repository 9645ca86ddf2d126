// The tab pages of the property dialogs, read from their type-266
// resources into the dialog's tab control.
#pragma once

#include <cstdint>
#include <vector>

#include "dialogs/dlgevent.h"

constexpr int DLG_TAB_PAGES_TYPE = 266;

struct DlgTabPage {
  int page;  // the page's template number
  bool shown;
};

// The pages listed for a template, and its default page (0 when it lists
// none). Words past the resource's end are not read.
std::vector<DlgTabPage> dlg_tab_pages(int dialog, int* default_page);

// Event 60's default: adds the pages of record->value's template to the tab
// control (item 500), lays it out, and reports the pick of record->item (or
// the default page when 0) to the dialog as the control would. Answers 1.
int32_t dlg_fill_tab_pages(DialogEvent* record);
