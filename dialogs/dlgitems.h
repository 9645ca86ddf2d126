// Helpers over a framework dialog's items.
#pragma once

#include "win/types.h"

// The tab control of the property dialogs.
constexpr int DLG_TAB_ITEM = 500;

// The page the dialog's tab control shows; 0 without one.
int dlg_current_page(win::HWND dialog);
