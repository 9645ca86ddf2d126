// The tab control "custtab" of the properties dialogs: a row of tabs, each
// owning a page made of the controls of a dialog template, created hidden
// over the control's area. The control reports tab choices to the dialog
// and changes the current tab only when the dialog asks it to.
#pragma once

#include <cstdint>

#include "win/user.h"

constexpr const char* CUSTTAB_CLASS = "custtab";
constexpr int TAB_MAX_TABS = 16;
constexpr int TAB_MAX_WINDOWS = 32;
constexpr int TAB_LABEL_MAX = 31;

// Requests (WM_USER + n).
constexpr win::UINT TCM_SET_EQUAL_WIDTHS = win::WM_USER + 2;
constexpr win::UINT TCM_SET_AT_BOTTOM = win::WM_USER + 3;
constexpr win::UINT TCM_ADD_PAGE = win::WM_USER + 4;  // template id; selectable
constexpr win::UINT TCM_ENABLE_TAB = win::WM_USER + 5;
constexpr win::UINT TCM_REMOVE_TAB = win::WM_USER + 6;
constexpr win::UINT TCM_LAYOUT = win::WM_USER + 7;
constexpr win::UINT TCM_GET_CURRENT = win::WM_USER + 8;
constexpr win::UINT TCM_SELECT = win::WM_USER + 9;
constexpr win::UINT TCM_SET_LABEL = win::WM_USER + 10;
constexpr win::UINT TCM_SHARE_PAGE = win::WM_USER + 11;  // source tab; target tab
constexpr int TCN_PICK = 1;

struct TabItem {
  win::HWND owner;
  bool selectable = false;
  bool enabled = true;
  win::RECT rect{};
  int label_x = 0, label_y = 0;
  char label[TAB_LABEL_MAX + 1] = "";
  int window_count = 0;
  win::HWND windows[TAB_MAX_WINDOWS];
  // Bit k: windows[k] is hidden in its template (a list's texts, say) and
  // stays hidden when the page shows.
  uint32_t kept_hidden = 0;
};

struct TabControl {
  win::HWND window;
  win::HFONT font;  // none: the parent dialog's
  win::RECT row{};
  bool equal_widths = true;
  bool at_bottom = false;
  uint16_t current = 0;  // 1-based, 0 none
  uint16_t count = 0;
  uint16_t selectable = 0;  // these come first
  TabItem tabs[TAB_MAX_TABS];
};

int custtab_register(win::HINSTANCE instance);
// The control's record (for tests and the dialog framework); null for
// other windows.
const TabControl* custtab_record(win::HWND w);
