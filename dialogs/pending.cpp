// Placeholders of the authoring dialogs' services (see docs/placeholders.md).
#include "dialogs/pending.h"

#include <new>

#include "fileops/gdbank.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/str.h"
#include "store/ndworld.h"
#include "store/node.h"

// Stands in for dialog services with fixed answers, recorded requests or replaceable function
// pointers. Most queries answer 0 and the progress calls do nothing. The expression requests and
// button openings are kept in static lists, and the cursor and folder choosers call a stored
// pointer when one is set.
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
  // A setting equal to string 56, case ignored, turns the dialog off; with any other value the
  // bank folder check decides.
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

DlgExprAsks& dlg_expr_asks() {
  static DlgExprAsks asks;
  return asks;
}
void vars_new_variable(int* created, IconId context, const char* name) {
  DlgExprAsks& asks = dlg_expr_asks();
  // The request is recorded before it is answered, a null name as an empty string; the hook still
  // gets the name as passed.
  asks.variables.emplace_back(name ? name : "");
  const int made = asks.new_variable ? asks.new_variable(context, name) : 0;
  if (created) *created = made;
}
int funcs_load_function(IconId context, const char* name) {
  DlgExprAsks& asks = dlg_expr_asks();
  asks.functions.emplace_back(name ? name : "");
  return asks.load_function ? asks.load_function(context, name) : 0;
}
int dlggds_was_open() {
  const int file = cur_piece_file();
  if (!file || !nd_file_is_open(file)) return 0;
  uint8_t place[10] = {};
  // A block shorter than 10 bytes cannot hold the flag, which is the 16-bit word at byte 8 after
  // four 16-bit rectangle values, so it counts as closed.
  if (nd_get_block(nd_make_id(file, 1), 84, place, sizeof place) < sizeof place) return 0;
  return le_get16(place + 8) != 0;
}

namespace {
int g_font_dialog_calls = 0;
}  // namespace
void font_dialog_run() {
  ++g_font_dialog_calls;
}
void font_size_dialog_run() {
  ++g_font_dialog_calls;
}
int font_dialog_calls() {
  return g_font_dialog_calls;
}

int find_can_find() {
  return 0;
}
int find_can_find_again() {
  return 0;
}
int chgprop_again_available() {
  return 0;
}
int spell_can_check() {
  return 0;
}

namespace {
DlgCursChooser g_cursor_chooser = nullptr;
}  // namespace

int dlgcurs_choose(int file, CursorRef current, CursorRef* chosen) {
  return g_cursor_chooser ? g_cursor_chooser(file, current, chosen) : 0;
}
void dlgcurs_set_chooser(DlgCursChooser chooser) {
  g_cursor_chooser = chooser;
}
void dlgbtn_open(IconId icon, int) {
  dlgbtn_open_calls().push_back(icon);
}
std::vector<IconId>& dlgbtn_open_calls() {
  static std::vector<IconId> calls;
  return calls;
}

namespace {
DlgFolderChooser g_folder_chooser = nullptr;
}  // namespace

bool dlg_browse_for_folder(win::HWND, const char*, uint32_t, char* folder, int size) {
  // The chooser is called only with a buffer that has room; otherwise the answer is false and the
  // folder is left alone.
  return g_folder_chooser && folder && size > 0 && g_folder_chooser(folder, size);
}

void dlg_set_folder_chooser(DlgFolderChooser chooser) {
  g_folder_chooser = chooser;
}
