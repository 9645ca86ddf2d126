// Printing an icon's properties from its dialog's item table.
#include "dialogs/dlgprint.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgwin.h"
#include "engine/exresp.h"
#include "frame/le.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "store/ndattr.h"
#include "store/title.h"

namespace {

constexpr int kLineSize = 300;
constexpr int kTextSize = 150;
constexpr int kMotionTemplate = 111;
constexpr int kResponseTemplate = 116;
constexpr int kMotionTypeAttr = 5;
constexpr int kConditionalTitleFormat = 301;
constexpr int kConditionalResponse = 8;

void load(char* out, int base, int offset) {
  out[0] = 0;
  str_load_resource(out, kTextSize, base, offset);
}

// A format with one text put in where it asks for a string.
void print_formatted(const char* format, const char* text) {
  char line[kLineSize];
  if (std::strstr(format, "%s"))
    std::snprintf(line, sizeof line, "%.*s%s%s", static_cast<int>(std::strstr(format, "%s") - format), format,
                  text, std::strstr(format, "%s") + 2);
  else
    std::snprintf(line, sizeof line, "%s", format);
  prn_add_line(line);
}

// Printing runs for a dialog that is open, or for the print module without
// a window.
int32_t send(int event, DialogEvent* e) {
  return e->window ? dlg_window_event(e->window, event, e) : dlg_dispatch_event(event, e);
}

}  // namespace

DlgTableEntry dlg_table_entry(const void* table, int index) {
  DlgTableEntry e{};
  if (!table) return e;
  const auto* p = static_cast<const uint8_t*>(table);
  for (int i = 0; i <= index; ++i, p += DLG_TABLE_ENTRY_SIZE) {
    e.kind = p[0];
    if (!e.kind) break;
    if (i == index) {
      e.item = static_cast<int16_t>(le_get16(p + 1));
      e.attribute = le_get32(p + 3);
      e.compare = static_cast<int16_t>(le_get16(p + 7));
      e.offset = le_get16(p + 9);
      return e;
    }
  }
  return DlgTableEntry{};
}

int dlg_print_base(int dialog) {
  return dialog * 50 - 3400;
}

void dlg_print_icon(DialogEvent* record, const void* table) {
  // Handlers reach the table through dlg_get_item_table(null) meanwhile.
  struct Printing {
    const void* before = dlg_get_item_table(win::HWND{});
    explicit Printing(const void* t) { dlg_set_printing_table(t); }
    ~Printing() { dlg_set_printing_table(before); }
  } printing(table);
  DialogEvent e = *record;
  send(DLGE_PRINT_HEADING, &e);
  for (int i = 0;; ++i) {
    const DlgTableEntry entry = dlg_table_entry(table, i);
    if (!entry.kind) break;
    e = *record;
    e.item = entry.item;
    send(DLGE_PRINT_ITEM, &e);
  }
}

void dlg_print_heading(DialogEvent* record) {
  int n = record->dialog;
  const auto icon = static_cast<IconId>(record->param);
  if (n == kMotionTemplate) n = kMotionTemplate + nd_get_attr(icon, kMotionTypeAttr);
  if (n == kResponseTemplate) n = 114 + ex_response_type(icon);
  char text[kTextSize];
  load(text, dlg_print_base(n), 0);
  prn_add_line(text);
}

void dlg_print_item(DialogEvent* record, const void* table) {
  DlgTableEntry entry{};
  for (int i = 0;; ++i) {
    entry = dlg_table_entry(table, i);
    if (!entry.kind || entry.item == record->item) break;
  }
  if (!entry.kind) return;
  const auto icon = static_cast<IconId>(record->param);
  const int base = dlg_print_base(record->dialog);
  const int v = static_cast<uint16_t>(nd_get_attr(icon, entry.attribute));
  char format[kTextSize];
  load(format, base, entry.offset);
  switch (entry.kind) {
    case 1:
      if (v) prn_add_line(format);
      break;
    case 2:
    case 5:
      if (entry.kind == 5 || v == static_cast<uint16_t>(entry.compare)) {
        char text[kTextSize];
        load(text, base, entry.offset + v + 1);
        print_formatted(format, text);
      }
      break;
    case 6: {
      char title[kTextSize];
      title_get(icon, title, sizeof title);
      if (record->dialog == kResponseTemplate && ex_response_type(icon) == kConditionalResponse)
        load(format, kConditionalTitleFormat, 0);
      print_formatted(format, title);
      break;
    }
    case 8:
      if (!v) prn_add_line(format);
      break;
    default:
      // 3, 4 (expression code) and 7 (stored texts) wait for the item
      // tables that say where those attributes are kept; 9 prints nothing.
      break;
  }
}
