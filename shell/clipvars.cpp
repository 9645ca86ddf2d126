// The Variable Name Conflicts dialog of a paste: the block's variables whose
// names the target file has already; the author may give each a new name,
// else the target's variable of that name is used.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgvars.h"
#include "frame/message.h"
#include "shell/clip.h"
#include "store/node.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user.h"

namespace {

constexpr int kList = 3, kEdit = 4, kRename = 5;
constexpr int kNotifyClicked = 2, kNotifyChanged = 4;
constexpr int kMsgName = 7, kWordUnique = 4;

// What the open dialog works on. run_dialog sets it before the modal run and clears it after, so a
// null list means no run, and fill, chosen and rename then do nothing.
struct Run {
  int file = 0;
  std::vector<VariableConflict>* list = nullptr;
};
Run g_run;

// Compares without regard to case. The loop stops at the shorter name's end, so the last test is
// true only when both ended: "ab" and "ABC" stop at 0 against 'C' and differ.
bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

int selected(win::HWND w) {
  // The list box answers -1 (LB_ERR) when no row is selected, which is why callers test for a
  // negative row.
  return static_cast<int>(win::SendDlgItemMessageA(w, kList, win::LB_GETCURSEL, 0, 0));
}

// DM_SETDEFID changes which button Enter presses; the two button styles are set as well so that
// the drawn default agrees with it.
void set_default(win::HWND w, int item) {
  for (int id : {static_cast<int>(win::IDOK), kRename}) {
    const win::DWORD style = id == item ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
    win::SendDlgItemMessageA(w, id, win::BM_SETSTYLE, style, 1);
  }
  win::SendMessageA(w, win::DM_SETDEFID, static_cast<win::WPARAM>(item), 0);
}

// Rename is there, and the default, only while it has something to do.
void update_buttons(win::HWND w) {
  const bool on = dlg_get_item_text_length(w, kEdit) > 0 && selected(w) >= 0;
  dlg_enable_item(w, kRename, on);
  set_default(w, on ? kRename : win::IDOK);
}

void fill(win::HWND w) {
  win::SendDlgItemMessageA(w, kList, win::LB_RESETCONTENT, 0, 0);
  if (!g_run.list) return;
  // Rows are added in vector order, and chosen and rename use the row number as the vector index.
  // The two orders must stay the same.
  for (const VariableConflict& c : *g_run.list)
    win::SendDlgItemMessageA(w, kList, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(c.name));
}

void chosen(win::HWND w) {
  const int at = selected(w);
  if (!g_run.list || at < 0 || at >= static_cast<int>(g_run.list->size())) return;
  dlg_set_item_text(w, kEdit, (*g_run.list)[static_cast<size_t>(at)].name);
  // Selects the whole text, so that typing replaces the old name.
  win::SendDlgItemMessageA(w, kEdit, win::EM_SETSEL, 0, -1);
  update_buttons(w);
}

void rename(win::HWND w) {
  const int at = selected(w);
  if (!g_run.list || at < 0 || at >= static_cast<int>(g_run.list->size())) return;
  char name[256] = {};
  dlg_get_item_text(w, kEdit, name, sizeof name);
  if (!dlgvars_check_name(nd_make_id(g_run.file, 0), name, 1)) return;
  // Two of the pasted variables cannot take one new name.
  for (size_t i = 0; i < g_run.list->size(); ++i) {
    // Skipping the variable's own row lets the author change just the case of its name.
    if (static_cast<int>(i) != at && same_name((*g_run.list)[i].name, name)) {
      show_message(kMsgName, kWordUnique);
      return;
    }
  }
  VariableConflict& c = (*g_run.list)[static_cast<size_t>(at)];
  std::snprintf(c.name, sizeof c.name, "%s", name);
  c.renamed = 1;
  // A list box cannot change a row's text, so the row is deleted and inserted again at the same
  // index, which keeps rows and vector in step. The deletion loses the selection, so it is set
  // again.
  win::SendDlgItemMessageA(w, kList, win::LB_DELETESTRING, static_cast<win::WPARAM>(at), 0);
  win::SendDlgItemMessageA(w, kList, win::LB_INSERTSTRING, static_cast<win::WPARAM>(at),
                           reinterpret_cast<win::LPARAM>(c.name));
  win::SendDlgItemMessageA(w, kList, win::LB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
  // With the edit field empty, update_buttons disables Rename and makes OK the default.
  dlg_set_item_text(w, kEdit, "");
  update_buttons(w);
}

int run_dialog(int file, std::vector<VariableConflict>* list) {
  // The names change in a copy until OK writes them back.
  std::vector<VariableConflict> working = *list;
  g_run = Run{file, &working};
  const int result = dlg_run_modal(CB_CONFLICTS_DIALOG, 0, nullptr, 0);
  // Cleared before the return, because the list pointer leads to a local copy.
  g_run = Run{};
  if (result != win::IDOK) return 0;
  *list = working;
  return 1;
}

}  // namespace

int32_t cb_variable_conflicts_dialog(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      fill(w);
      update_buttons(w);
      return 1;
    case DLGE_COMMAND:
      if (record->item == kList && record->notify == kNotifyChanged) {
        chosen(w);
        return 0;
      }
      if (record->item == kEdit && record->notify == kNotifyChanged) {
        update_buttons(w);
        return 0;
      }
      if (record->item == kRename && record->notify == kNotifyClicked) {
        rename(w);
        return 0;
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

void cb_install_conflicts_dialog() {
  dlg_set_handler(CB_CONFLICTS_DIALOG, cb_variable_conflicts_dialog);
  cb_paste_hooks().variable_conflicts = run_dialog;
}
