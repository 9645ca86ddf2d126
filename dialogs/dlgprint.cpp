// Printing an icon's properties from its dialog's item table.
#include "dialogs/dlgprint.h"

#include "dialogs/dlgitm.h"
#include "dialogs/dlgwin.h"
#include "engine/exresp.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "store/ndattr.h"

namespace {

// Prints an icon's properties by walking its dialog's item table. dlg_print_icon sends one heading
// event and then one event per table entry, and dlg_print_heading and dlg_print_item do the
// printing for those two events. While the run lasts, the table is also published through
// dlg_set_printing_table.
constexpr int kTextSize = 150;
constexpr int kMotionTemplate = 111;
constexpr int kResponseTemplate = 116;
constexpr int kMotionTypeAttr = 5;

// Printing runs for a dialog that is open, or for the print module without
// a window.
int32_t send(int event, DialogEvent* e) {
  return e->window ? dlg_window_event(e->window, event, e) : dlg_dispatch_event(event, e);
}

}  // namespace

int dlg_print_base(int dialog) {
  // Print texts lie in blocks of 50 string numbers: dialog 111 starts at 2150 and dialog 112 at
  // 2200.
  return dialog * 50 - 3400;
}

void dlg_print_icon(DialogEvent* record, const void* table) {
  // Handlers reach the table through dlg_get_item_table(null) meanwhile.
  struct Printing {
    // Read before the constructor replaces it, so the destructor can put back an outer run's
    // table.
    const void* before = dlg_get_item_table(win::HWND{});
    explicit Printing(const void* t) { dlg_set_printing_table(t); }
    ~Printing() { dlg_set_printing_table(before); }
  } printing(table);
  DialogEvent e = *record;
  send(DLGE_PRINT_HEADING, &e);
  // An entry of kind 0 ends the table; with a null table just the heading is sent.
  for (const auto* entry = static_cast<const DialogItemEntry*>(table); entry && entry->kind; ++entry) {
    // A fresh copy keeps one handler's changes from reaching the next item.
    e = *record;
    e.item = entry->item;
    send(DLGE_PRINT_ITEM, &e);
  }
}

void dlg_print_heading(DialogEvent* record) {
  int n = record->dialog;
  const auto icon = static_cast<IconId>(record->param);
  if (n == kMotionTemplate) n = kMotionTemplate + nd_get_attr(icon, kMotionTypeAttr);
  if (n == kResponseTemplate) n = 114 + ex_response_type(icon);
  char text[kTextSize] = "";
  str_load_resource(text, kTextSize, dlg_print_base(n), 0);
  prn_print_label(text);
}

void dlg_print_item(DialogEvent* record, const void* table) {
  dlgitm_print_entry(record->dialog, record->param,
                     dlgitm_find(static_cast<const DialogItemEntry*>(table), record->item));
}
