// Filling the tab control of a property dialog from its page resource.
#include "dialogs/dlgtabs.h"

#include <cstring>

#include "dialogs/dlgitems.h"
#include "frame/str.h"
#include "shell/custtab.h"
#include "win/dialogs.h"
#include "win/resource.h"
#include "win/user.h"

std::vector<DlgTabPage> dlg_tab_pages(int dialog, int* default_page) {
  std::vector<DlgTabPage> pages;
  if (default_page) *default_page = 0;
  win::HINSTANCE module = str_instance();
  win::HRSRC found = win::FindResourceA(module, win::MAKEINTRESOURCE(static_cast<uint16_t>(dialog)),
                                        win::MAKEINTRESOURCE(DLG_TAB_PAGES_TYPE));
  win::HGLOBAL loaded = found ? win::LoadResource(module, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const uint8_t*>(win::LockResource(loaded)) : nullptr;
  const size_t words = bytes ? win::SizeofResource(module, found) / 2 : 0;
  auto word = [&](size_t i) {
    int16_t w;
    std::memcpy(&w, bytes + 2 * i, 2);
    return w;
  };
  if (words < 2) return pages;
  if (default_page) *default_page = word(0);
  const size_t count = static_cast<uint16_t>(word(1));
  for (size_t i = 0; i < count && 2 + i < words; ++i) {
    const int16_t page = word(2 + i);
    pages.push_back({page < 0 ? -page : page, page >= 0});
  }
  return pages;
}

int32_t dlg_fill_tab_pages(DialogEvent* record) {
  if (!record || !record->window) return 1;
  win::HWND tabs = win::GetDlgItem(record->window, DLG_TAB_ITEM);
  if (!tabs) return 1;
  int default_page = 0;
  const std::vector<DlgTabPage> pages = dlg_tab_pages(record->value, &default_page);
  for (const DlgTabPage& p : pages)
    win::SendMessageA(tabs, TCM_ADD_PAGE, static_cast<win::WPARAM>(p.page), p.shown ? 1 : 0);
  win::SendMessageA(tabs, TCM_LAYOUT, 0, 0);
  const int pick = record->item ? record->item : default_page;
  if (pick)
    win::SendMessageA(record->window, win::WM_COMMAND,
                      win::MAKEWPARAM(static_cast<win::WORD>(pick), TCN_PICK),
                      static_cast<win::LPARAM>(tabs.v));
  return 1;
}
