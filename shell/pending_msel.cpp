// The Response Type dialog's stand-in: counts the calls.
#include "shell/pending_msel.h"

namespace {
int g_type_dialogs = 0;
}  // namespace
void map_response_type_dialog(IconId) {
  ++g_type_dialogs;
}
int map_response_type_dialog_count() {
  return g_type_dialogs;
}
