// The Response Type dialog for a new response.
#include "shell/maprtype.h"

#include "dialogs/dlgans.h"
#include "dialogs/dlgrun.h"

namespace {
int g_type_dialogs = 0;
}  // namespace

void map_response_type_dialog_for(IconId icon, IconId first, IconId last) {
  ++g_type_dialogs;
  if (!icon || !dlg_handler(DLGANS_TYPE_DIALOG)) return;
  const bool own_batch = !dlgans_batch_active();
  if (own_batch) dlgans_set_batch(first ? first : icon, last ? last : icon);
  dlg_run_modal(DLGANS_TYPE_DIALOG, static_cast<int32_t>(icon), nullptr, 0);
  // Cancel leaves the batch set: it belongs to this run only.
  if (own_batch) dlgans_clear_batch();
}

void map_response_type_dialog(IconId icon) {
  map_response_type_dialog_for(icon, icon, icon);
}

int map_response_type_dialog_count() {
  return g_type_dialogs;
}
