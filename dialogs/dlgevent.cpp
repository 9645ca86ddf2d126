// The table of dialog handlers and the dispatch of events to them.
#include "dialogs/dlgevent.h"

namespace {
// Static storage starts zeroed, so an entry is null, meaning no handler, until dlg_set_handler
// fills it.
DialogHandler g_handlers[DLG_HANDLER_COUNT];
}  // namespace

DialogHandler dlg_set_handler(int dialog, DialogHandler handler) {
  if (!dlg_is_template(dialog)) return nullptr;
  // The range check above keeps the index within 0 to 107; template 203, for example, has entry
  // 103.
  DialogHandler& entry = g_handlers[dialog - DLG_FIRST_TEMPLATE];
  const DialogHandler former = entry;
  entry = handler;
  return former;
}

DialogHandler dlg_handler(int dialog) {
  return dlg_is_template(dialog) ? g_handlers[dialog - DLG_FIRST_TEMPLATE] : nullptr;
}

int32_t dlg_dispatch_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const DialogHandler handler = dlg_handler(record->dialog);
  return handler ? handler(event, record) : 0;
}

DialogEvent dlg_make_event(int dialog, win::HWND window, int32_t param) {
  // The braces clear the fields not set here, so handlers read them as 0 or null.
  DialogEvent e{};
  e.dialog = static_cast<int16_t>(dialog);
  e.window = window;
  e.param = param;
  return e;
}
