// The "UCD Conversion Options" dialog over a reference to a function of a
// system library met in an older file.
#include "fileops/cvucd.h"

#include <string>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "frame/str.h"

namespace {

constexpr int kItemText = 6;
constexpr int kTextExplanation = 7879;

std::string g_function, g_library;
int g_last = 0;

// The text with its two places filled by the function and the library; the
// names are put in as they are, never read as a format.
std::string fill(const std::string& format) {
  std::string out;
  const std::string* next[2] = {&g_function, &g_library};
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
      out += *next[used++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

int32_t ucd_convert_options_proc(int event, DialogEvent* record) {
  if (!record) return 0;
  switch (event) {
    case DLGE_LOAD: {
      g_last = 0;
      char format[512] = "";
      str_load_resource(format, sizeof format, kTextExplanation, 0);
      dlg_set_item_text(record->window, kItemText, fill(format).c_str());
      return 1;
    }
    case DLGE_COMMAND:
      switch (record->item) {
        case UCD_OPTION_CHANGE:
        case UCD_OPTION_CANCEL:
          g_last = record->item;
          break;  // the framework ends the dialog with 1 or 2
        case UCD_OPTION_CHANGE_ALL:
        case UCD_OPTION_SKIP:
        case UCD_OPTION_SKIP_ALL:
          g_last = record->item;
          dlg_end_modal(record->window, record->item, record->item, 0);
          return 0;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

int ucd_convert_options_last() {
  return g_last;
}

int ucd_ask_convert_options(const char* function, const char* library) {
  g_function = function ? function : "";
  g_library = library ? library : "";
  // A handler already installed (one that wraps this one) stays.
  if (DialogHandler before = dlg_set_handler(UCD_OPTIONS_DIALOG, ucd_convert_options_proc))
    dlg_set_handler(UCD_OPTIONS_DIALOG, before);
  return dlg_run_modal(UCD_OPTIONS_DIALOG, 0, nullptr, 0);
}
