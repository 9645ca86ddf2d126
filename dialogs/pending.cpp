// Placeholders of the authoring dialogs' services (see docs/placeholders.md).
#include "dialogs/pending.h"

#include <new>

#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "fileops/pending.h"
#include "fileops/pending_strings.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "store/ndworld.h"
#include "store/node.h"

void find_shutdown() {}
void dlgbatch_shutdown() {}
uint32_t vars_current_file() {
  return 0;
}

int newfile_dialog_wanted(int /*at_start*/) {
  constexpr int kStrNo = 56;
  constexpr int kStrViewSection = 8160;
  constexpr int kStrNewFileDialog = 8163;
  char value[16];
  char no[8];
  ini_read_string_res(value, sizeof value, 0, kStrViewSection, kStrNewFileDialog, "");
  str_load_resource(no, sizeof no, kStrNo, 0);
  if (str_compare_nocase(value, no) == 0) return 0;
  return newfile_bank_folder_ok();
}

void prog_open(const char* /*title*/, int32_t /*range*/, int /*cancel*/) {}
void prog_text(const char* /*text*/) {}
void prog_pos(int32_t /*position*/) {}
int prog_cancelled() {
  return 0;
}
void prog_close() {}

bool dlg_check_expr_text(IconId icon, const char* text, bool* dialog_shown) {
  if (dialog_shown) *dialog_shown = false;
  win::HGLOBAL code{};
  int stopped = 0, position = 0, length = 0;
  const int error = ev_compile(icon, text ? text : "", &code, &stopped, 0, '.', ',', 0, &position, &length);
  if (code) mem_free(code);
  if (!error) return true;
  win::HGLOBAL message = expr_error_text(error, text ? text : "", position, length);
  const char* words = message ? static_cast<const char*>(mem_lock(message)) : "";
  show_message(1, words ? words : "");
  if (message) {
    mem_unlock(message);
    mem_free(message);
  }
  if (dialog_shown) *dialog_shown = true;
  return false;
}
int dlggds_was_open() {
  const int file = cur_piece_file();
  if (!file || !nd_file_is_open(file)) return 0;
  uint8_t place[10] = {};
  if (nd_get_block(nd_make_id(file, 1), 84, place, sizeof place) < sizeof place) return 0;
  return le_get16(place + 8) != 0;
}

int32_t dlg_table_command(DialogEvent* /*record*/, const void* /*table*/) {
  return 0;
}
int32_t dlg_table_validate(DialogEvent* /*record*/, const void* /*table*/) {
  return 1;
}
int32_t dlg_table_load(DialogEvent* /*record*/, const void* /*table*/) {
  return 1;
}
