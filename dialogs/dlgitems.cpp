// Helpers over a framework dialog's items.
#include "dialogs/dlgitems.h"

#include "shell/custtab.h"
#include "win/dialogs.h"
#include "win/user.h"

int dlg_current_page(win::HWND dialog) {
  win::HWND tabs = dialog ? win::GetDlgItem(dialog, DLG_TAB_ITEM) : win::HWND{};
  if (!tabs) return 0;
  return static_cast<int>(win::SendMessageA(tabs, TCM_GET_CURRENT, 0, 0));
}
