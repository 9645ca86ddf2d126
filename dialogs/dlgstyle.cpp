// The style conflict question of a paste.
#include "dialogs/dlgstyle.h"

#include <string>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "shell/pending.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/dialogs.h"
#include "win/user.h"

namespace {

// Finds the styles of one text that clash with a target's styles of the same name, and asks in a
// modal dialog which side a paste should follow. Run carries the two ids into the event handler
// and the answer back out, since the handler receives just the event record. dlgstyle_register
// must have run first, so that the dialog's events reach that handler.
struct Run {
  int source = 0;
  int target = 0;
  int answer = DLGSTYLE_CANCEL;
};
Run g_run;

}  // namespace

void dlgstyle_conflicting_names(int source, int target, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::string names;
  // Starting at 1 passes over the style numbered 1; a 0 ends the walk.
  for (int n = ts_next_style(1, source); n; n = ts_next_style(n, source)) {
    if (ts_style_kind(n, source) != TS_KIND_DEFINED) continue;
    char name[TS_NAME_SIZE] = {};
    ts_style_name(n, source, name, sizeof name);
    const int other = ts_find_by_name(target, name, 0);
    // A name the target lacks is no conflict, and neither is an equal style.
    if (!other || ts_compare_styles(n, source, other, target) == 0) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  // With a size of 512 at most 511 characters stay, so the last name may be cut.
  if (names.size() >= static_cast<size_t>(size)) names.resize(static_cast<size_t>(size - 1));
  names.copy(buffer, names.size());
  buffer[names.size()] = '\0';
}

int32_t dlgstyle_conflict_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_LOAD: {
      char names[512] = {};
      dlgstyle_conflicting_names(g_run.source, g_run.target, names, sizeof names);
      dlg_set_item_text(w, DSCI_NAMES, names);
      // Keeping the file's names is what a paste does when nobody asks.
      dlg_check_radio(w, DSCI_KEEP_NAME, DSCI_KEEP_ATTRIBUTES, DSCI_KEEP_NAME);
      return 1;
    }
    case DLGE_CLOSING:
      if (record->item == win::IDOK)
        g_run.answer =
            dlg_button_checked(w, DSCI_KEEP_ATTRIBUTES) ? DLGSTYLE_KEEP_ATTRIBUTES : DLGSTYLE_KEEP_NAME;
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

int dlgstyle_ask_paste_conflict(int source, int target) {
  if (wiz_author_waiting() && !wizard_target().icon) return DLGSTYLE_KEEP_NAME;
  g_run = Run{source, target, DLGSTYLE_CANCEL};
  const int result = dlg_run_modal(DLGSTYLE_CONFLICT_DIALOG, target, nullptr, 0);
  // Cancel, and the -1 of a dialog that could not run, both end as DLGSTYLE_CANCEL.
  const int answer = result == win::IDOK ? g_run.answer : DLGSTYLE_CANCEL;
  g_run = Run{};
  return answer;
}

void dlgstyle_register() {
  dlg_set_handler(DLGSTYLE_CONFLICT_DIALOG, dlgstyle_conflict_event);
}
