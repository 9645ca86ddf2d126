// Target functions over variables, titles and calculations. Each reports
// its outcome through EvalStatus and EvalMessage; arguments of the wrong
// number or kind never change the piece.
#include "expr/sfconst.h"

#include <cstring>
#include <string>

#include "dialogs/dlgvars.h"
#include "engine/exvalues.h"
#include "expr/ev_extrn.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sfstatus.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "media/medimp.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/wlist.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

// Block tag of an icon's compiled calculation. f_getcalc reads this block, and store_calc replaces
// or removes it together with the kHasCalc attribute.
constexpr int16_t kCalcTag = 1001;
constexpr IconAttrKey kHasCalc = 1;
constexpr IconAttrKey kGuideEmpty = 0x2000410;
// Limits in bytes that text_of applies to names and titles. Longer input is cut without an error,
// so a name of 300 bytes is looked up or created by its first 255.
constexpr int kVariableNameMax = 255;
constexpr int kTitleMax = 409;
constexpr int16_t kConditionalResponse = 8;
constexpr int kNoVariableRefs = 8055, kNoFunctionRefs = 8056;

// Text form of an argument, cut to the limit when one is given. It converts whatever value it
// gets, so callers that insist on a string check the kind first.
std::string text_of(const ExprValue* v, size_t limit = std::string::npos) {
  std::string s = sf_value_text(v);
  if (s.size() > limit) s.resize(limit);
  return s;
}

// The file a call works on when no icon names one: the current piece's file, or the file of the
// calling context when there is no current piece file.
int current_file() {
  const int f = cur_piece_file();
  return f > 0 ? f : nd_id_file(sysfunc_current_context());
}

// The error's text with the fragment it names (empty: none).
int fail(int error, const std::string& fragment = {}) {
  // Also reports success: error 0 stores a null message and so clears what an earlier call left.
  // The error is returned so that a caller can pass it on, or drop it with a comma expression when
  // its own result must be 0.
  sf_set_eval_status(
      error,
      error ? expr_error_text(error, fragment.c_str(), 0, static_cast<int>(fragment.size())) : nullptr);
  return error;
}

// The icon's number in decimal becomes the fragment that the message names.
int fail_icon(int error, uint32_t icon) {
  return fail(error, std::to_string(icon));
}

// A compile error with the part of the source it names.
int fail_compile(int error, const std::string& source, int position, int length) {
  sf_set_eval_status(error, expr_error_text(error, source.c_str(), position, length));
  return error;
}

// For errors whose usual text would mislead: the status keeps the error number, but the message
// comes from a string resource.
int fail_text(int error, int text) {
  char message[256] = {};
  str_load_resource(message, sizeof message, text, 0);
  sf_set_eval_status(error, str_new_handle(message));
  return error;
}

// The kind is tested first, so the integer is read only from a value that holds one.
bool valid_icon(const ExprValue* v) {
  return v->kind == VK_INTEGER && nd_is_valid_icon(static_cast<IconId>(ev_integer(v)));
}

// The variable a name gives for the call: user variables of the file first,
// then system variables, which must exist per icon when an icon is given
// and once when none is. 0 with the number, or 22.
int find_variable(const std::string& name, int file, IconId icon, int* number) {
  *number = ut_find_variable(0, file, name.c_str());
  // A number of 0 means that neither a user nor a system variable has the name.
  if (!*number) return EXPR_UNDEFINED_VARIABLE;
  if (*number >= SV_FIRST && *number <= SV_LAST) {
    // Nonzero low five bits of the class mark a variable kept per icon. A mismatch fails both
    // ways: a per-icon variable asked for without an icon, and a single one asked for with an
    // icon. User variables skip this test, so for them the icon only chooses the file.
    const bool per_icon = (sysvar_at_class(*number) & 0x1F) != 0;
    if (per_icon != (icon != 0)) return EXPR_UNDEFINED_VARIABLE;
  }
  return 0;
}

bool is_system(int number) {
  return number >= SV_FIRST && number <= SV_LAST;
}

// The checks GetVariable and GetInitialValue share: 0 with the name, the
// icon (0 for none) and the variable, or the error already reported.
int read_arguments(int argc, ExprValue* args, std::string* name, IconId* icon, int* number) {
  if (argc < 1) return fail(EXPR_NOT_ENOUGH_ARGUMENTS);
  if (argc > 2) return fail(EXPR_TOO_MANY_ARGUMENTS);
  // The kinds must be known before the icon number is read below, and the icon must prove valid
  // before its file is asked for.
  if (args[0].kind != VK_STRING || (argc == 2 && args[1].kind != VK_INTEGER)) return fail(EXPR_BAD_PARAMETER);
  *icon = argc == 2 ? static_cast<IconId>(ev_integer(&args[1])) : 0;
  if (argc == 2 && !nd_is_valid_icon(*icon)) return fail_icon(EXPR_NO_SUCH_ICON, *icon);
  *name = text_of(&args[0], kVariableNameMax);
  // A given icon decides the file, even when the current piece is another one.
  const int file = *icon ? nd_id_file(*icon) : current_file();
  if (const int e = find_variable(*name, file, *icon, number)) return fail(e, *name);
  // Success is not reported here. get_value does that once the value has been read, because
  // reading can still fail.
  return 0;
}

// Shared body of GetVariable and GetInitialValue. The cell is initialized before any check, so
// each error exit hands back a valid empty value with the reason in the status.
ExprValue* get_value(ExprValue* cell, int argc, ExprValue* args, bool initial) {
  ev_init_value(cell);
  std::string name;
  IconId icon = 0;
  int number = 0;
  if (read_arguments(argc, args, &name, &icon, &number)) return cell;
  const int file = icon ? nd_id_file(icon) : current_file();
  if (initial) {
    // The initial value belongs to the variable itself. The icon has only chosen the file and is
    // not passed on.
    ut_variable_value(0, file, number, cell);
  } else {
    ex_get_variable(nd_make_id(file, 1), number, icon, cell);
    // A value can be of a list kind and have no list object behind it. The cell is emptied then,
    // so that no expression goes on with a list it cannot follow.
    if (ev_is_list_kind(cell->kind) && !list_object(cell)) {
      ev_init_value(cell);
      fail(EXPR_BAD_PARAMETER);
      return cell;
    }
  }
  fail(0);
  return cell;
}

ExprValue* f_getvariable(ExprValue* cell, int argc, ExprValue* args) {
  return get_value(cell, argc, args, false);
}

ExprValue* f_getinitialvalue(ExprValue* cell, int argc, ExprValue* args) {
  return get_value(cell, argc, args, true);
}

// A list's text evaluated back with nothing but literals allowed: 0, 21 or
// 22.
int literal_check(const ExprValue* list, int file) {
  // The list is written out with the user's list separator, or a comma when none is set.
  win::HGLOBAL text = list_to_text(list, 0, 0, 1, g_intl.list_char ? g_intl.list_char : ',');
  if (!text) return EXPR_OUT_OF_MEMORY;
  // The text is copied into a string so that its handle can be freed before compiling, which
  // leaves the exits below nothing to release for it.
  const std::string source = static_cast<const char*>(mem_deref(text));
  mem_free(text);
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  // Undefined names keep their own error numbers because set_value has special messages for them.
  // Other compile errors are reported as internal.
  if (const int e =
          ev_compile(nd_make_id(file, 1), source.c_str(), &code, nullptr, 0, 0, 0, 0, &position, &length))
    return e == EXPR_UNDEFINED_FUNCTION || e == EXPR_UNDEFINED_VARIABLE ? e : EXPR_INTERNAL;
  const int e = ev_code_literal_check(code);
  mem_free(code);
  return e;
}

// Shared body of SetVariable and SetInitialValue: value, name and an optional icon. It returns 0
// on success and failure alike, so an expression learns the outcome only from the status. From the
// copy onwards the work is done on a private value, which the later exits free.
int32_t set_value(int argc, ExprValue* args, bool initial) {
  if (argc <= 1) return fail(EXPR_NOT_ENOUGH_ARGUMENTS), 0;
  if (argc >= 4) return fail(EXPR_TOO_MANY_ARGUMENTS), 0;
  if (args[1].kind != VK_STRING || (argc == 3 && args[2].kind != VK_INTEGER))
    return fail(EXPR_BAD_PARAMETER), 0;
  const IconId icon = argc == 3 ? static_cast<IconId>(ev_integer(&args[2])) : 0;
  if (argc == 3 && !nd_is_valid_icon(icon)) return fail_icon(EXPR_NO_SUCH_ICON, icon), 0;
  ExprValue copy;
  ev_init_value(&copy);
  // The copy's result is mapped to expression errors: 8 is out of memory, 8010 is a value that is
  // not accepted here, and the rest count as internal.
  switch (ev_copy_value(&copy, &args[0])) {
    case 0:
      break;
    case 8:
      return fail(EXPR_OUT_OF_MEMORY), 0;
    case 8010:
      ev_free_value(&copy);
      return fail(EXPR_BAD_PARAMETER), 0;
    default:
      ev_free_value(&copy);
      return fail(EXPR_INTERNAL), 0;
  }
  const std::string name = text_of(&args[1], kVariableNameMax);
  const int file = icon ? nd_id_file(icon) : current_file();
  int number = 0;
  int e = find_variable(name, file, icon, &number);
  if (e) {
    ev_free_value(&copy);
    return fail(e, name), 0;
  }
  // System variables take no initial value at all, and a current value only when they are
  // settable.
  if (is_system(number) && (initial || !sysvar_is_settable(number))) {
    ev_free_value(&copy);
    return fail(EXPR_IMPROPER_ASSIGNMENT), 0;
  }
  // Three cases: a current value goes to the running variable, an initial list must first pass
  // literal_check, and other initial values are stored directly. For a value that is no list, e is
  // still 0 from find_variable.
  if (!initial) {
    e = ex_set_variable(nd_make_id(file, 1), number, icon, &copy);
  } else if (ev_is_list_kind(copy.kind) && (e = literal_check(&copy, file)) != 0) {
    ev_free_value(&copy);
    if (e == EXPR_UNDEFINED_VARIABLE) return fail_text(e, kNoVariableRefs), 0;
    if (e == EXPR_UNDEFINED_FUNCTION) return fail_text(e, kNoFunctionRefs), 0;
    return fail(e), 0;
  } else {
    e = ut_set_user_value(nd_make_id(file, 0), number, &copy) == 0 ? 0 : EXPR_OPERATION_FAILED;
  }
  ev_free_value(&copy);
  if (e) return fail(e), 0;
  nd_file_set_changed(nd_id_file(sysfunc_current_context()) ? nd_id_file(sysfunc_current_context()) : file,
                      true);
  fail(0);
  return 0;
}

int32_t f_setvariable(int argc, ExprValue* args) {
  return set_value(argc, args, false);
}

int32_t f_setinitialvalue(int argc, ExprValue* args) {
  return set_value(argc, args, true);
}

// Takes name, initial value, description and an optional icon that chooses the file. Unlike the
// setters above, it returns the error number as well as setting the status.
int32_t f_newvariable(int argc, ExprValue* args) {
  if (argc < 3) return fail(EXPR_NOT_ENOUGH_ARGUMENTS);
  if (argc > 4) return fail(EXPR_TOO_MANY_ARGUMENTS);
  if (argc == 4 && !valid_icon(&args[3]))
    return fail_icon(EXPR_NO_SUCH_ICON, static_cast<uint32_t>(ev_integer(&args[3])));
  const int file = argc == 4 ? nd_id_file(static_cast<IconId>(ev_integer(&args[3]))) : current_file();
  // One byte more than the longest name, for the terminating zero: 255 + 1 = 256.
  char name[kVariableNameMax + 1];
  str_copy_bounded(name, text_of(&args[0], kVariableNameMax).c_str(), sizeof name);
  if (!dlgvars_check_name(0, name, 0)) return fail(EXPR_BAD_VARIABLE_NAME);
  // This lookup also finds system variables, as find_variable relies on, so a new variable cannot
  // take the name of one.
  if (ut_find_variable(0, file, name)) return fail(EXPR_VARIABLE_EXISTS);
  const std::string description = text_of(&args[2]);
  win::HGLOBAL d = str_new_handle(description.c_str());
  const int number = ut_create_variable(nd_make_id(file, 0), name, &args[1], d);
  // The description handle stays this function's own and is freed whether or not the variable was
  // created.
  if (d) mem_free(d);
  if (number <= 0) return fail(EXPR_OPERATION_FAILED);
  nd_file_set_changed(file, true);
  return fail(0);
}

// Checks the title by the role of the icon before renaming: a conditional response's title must
// compile, and other titles must not conflict with those of other icons.
int32_t f_seticontitle(int argc, ExprValue* args) {
  if (argc < 2) return fail(EXPR_NOT_ENOUGH_ARGUMENTS), 0;
  if (argc > 2) return fail(EXPR_TOO_MANY_ARGUMENTS), 0;
  if (args[0].kind != VK_INTEGER || args[1].kind != VK_STRING) return fail(EXPR_BAD_PARAMETER), 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon)) return fail_icon(EXPR_NO_SUCH_ICON, icon), 0;
  const std::string title = text_of(&args[1], kTitleMax);
  const IconId parent = nd_parent(icon);
  if (parent && nd_icon_type(parent) == ND_INTERACTION && nd_icon_subtype(icon) == kConditionalResponse) {
    // The title of a conditional response is the condition it matches.
    win::HGLOBAL code = nullptr;
    // The compile serves only as a check. Its code is thrown away on success too, and on failure
    // the position and length let the message name the faulty part of the title.
    int position = 0, length = 0;
    const int e =
        ev_compile(sysfunc_current_context(), title.c_str(), &code, nullptr, 0, 0, 0, 0, &position, &length);
    if (code) mem_free(code);
    if (e) return fail_compile(e, title, position, length), 0;
  } else if (title_conflicts(icon, title.c_str())) {
    return fail(EXPR_SEVERAL_ICONS, title), 0;
  }
  // The file is marked and the windows are refreshed only after a successful rename. The result
  // then goes to fail, where 0 clears the status.
  const int e = title_rename_icon(icon, title.c_str());
  if (e == 0) {
    nd_file_set_changed(nd_id_file(icon), true);
    title_refresh_windows(icon);
  }
  fail(e);
  return 0;
}

// A failure shows only as a null handle; fail is not called here. On success the caller receives
// the handle with the text.
win::HGLOBAL f_getcalc(int argc, ExprValue* args) {
  if (argc < 1 || !valid_icon(&args[0])) return nullptr;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  win::HGLOBAL code = nd_get_hand(icon, kCalcTag);
  if (!code) return nullptr;
  win::HGLOBAL text = ev_code_to_text(icon, code);
  mem_free(code);
  if (!text) return nullptr;
  // Line ends become a lone CR.
  auto* t = static_cast<char*>(mem_lock(text));
  // The conversion runs in place, which works because the output is never longer than the input
  // read so far. For example, a CR LF b LF c, six characters, becomes a CR b CR c, five
  // characters.
  char* out = t;
  for (const char* p = t; *p; ++p) {
    if (p[0] == '\r' && p[1] == '\n') ++p;
    *out++ = *p == '\n' ? '\r' : *p;
  }
  *out = '\0';
  mem_unlock(text);
  return text;
}

// Writes the icon's calculation code (none: removes it).
int put_calc(IconId icon, win::HGLOBAL code) {
  // 0 means success in both branches.
  if (!code) return nd_delete_block(icon, kCalcTag);
  const uint32_t size = mem_get_size(code);
  // The block length is passed as 16 bits. Without this test a code of 65536 bytes would be stored
  // with length 0; now it is refused with 8, and the stored block stays as it was.
  return size <= 0xFFFF ? nd_put_hand(icon, kCalcTag, code, static_cast<uint16_t>(size)) : 8;
}

// Stores new code with its back-pointers. When the back-pointers cannot be
// brought up to date the old code goes back, with the back-pointers made to
// match it again, so the icon never holds code its referents do not know.
int store_calc(IconId icon, win::HGLOBAL code) {
  // The old references have to be collected while the old code is still in the icon, because the
  // refresh below compares against them. The caller keeps ownership of the new code.
  HandleArray before;
  if (!ref_collect_icon_refs(icon, &before)) return EXPR_OUT_OF_MEMORY;
  win::HGLOBAL old_code = nd_get_hand(icon, kCalcTag);
  // The stored length tells an icon without a calculation from one whose code could not be
  // fetched. Going on in the second case would leave nothing to restore.
  const bool had_code = nd_get_len(icon, kCalcTag) > 0;
  if (had_code && !old_code) {
    wbs_free(&before);
    return EXPR_OUT_OF_MEMORY;
  }
  // Saved for the way back, so that the attribute again agrees with the restored code.
  const int32_t old_attr = nd_get_attr(icon, kHasCalc);
  int e = put_calc(icon, code) == 0 ? 0 : EXPR_OUT_OF_MEMORY;
  if (!e) {
    nd_mark_changed(icon);
    if (!bk_refresh_icon_refs(icon, &before)) {
      e = EXPR_OUT_OF_MEMORY;
      HandleArray after;
      // Must come before the old code is put back, since it collects what the icon refers to now,
      // which is the new code's references.
      const bool collected = ref_collect_icon_refs(icon, &after);
      // Without old code this removes the block, which is the state the icon started in.
      put_calc(icon, old_code);
      nd_set_attr(icon, kHasCalc, old_attr);
      // Every back-pointer entry is set to the count the icon holds now, so
      // a refresh from the new code's references undoes a partial one.
      if (collected) {
        bk_refresh_icon_refs(icon, &after);
        wbs_free(&after);
      }
    } else {
      // The attribute changes only when both the code and its back-pointers are in place.
      nd_set_attr(icon, kHasCalc, code ? 1 : 0);
    }
  }
  if (old_code) mem_free(old_code);
  wbs_free(&before);
  return e;
}

// Compiles first and stores afterwards, so source with an error leaves the icon's calculation
// untouched. Empty text skips the compile, and the null code then makes store_calc remove the
// calculation.
int32_t f_setcalc(int argc, ExprValue* args) {
  if (argc < 2) return fail(EXPR_NOT_ENOUGH_ARGUMENTS);
  if (argc > 2) return fail(EXPR_TOO_MANY_ARGUMENTS);
  if (!valid_icon(&args[0])) return fail_icon(EXPR_NO_SUCH_ICON, static_cast<uint32_t>(ev_integer(&args[0])));
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  const std::string text = text_of(&args[1]);
  win::HGLOBAL code = nullptr;
  if (!text.empty()) {
    int position = 0, length = 0;
    const int before = ev_set_calc_context(1);
    const int e = ev_compile(icon, text.c_str(), &code, nullptr, 1, 0, 0, 0, &position, &length);
    // The former context is restored before the result is looked at, so a failed compile cannot
    // leave the setting switched on for later ones.
    ev_set_calc_context(before);
    if (e) {
      if (code) mem_free(code);
      return fail_compile(e, text, position, length);
    }
  }
  const int e = store_calc(icon, code);
  if (code) mem_free(code);
  return fail(e);
}

// Only guide icons have this attribute set; other icons are passed over without a report. Any
// nonzero second argument is stored as 1.
int32_t f_setempty(int argc, ExprValue* args) {
  if (argc < 2 || !valid_icon(&args[0])) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (nd_icon_type(icon) != ND_GUIDE) return 0;
  nd_set_attr(icon, kGuideEmpty, ev_integer(&args[1]) != 0 ? 1 : 0);
  nd_file_set_changed(nd_id_file(icon), true);
  return 0;
}

// ---- The selection, the icon clipboard and the paste hand ----

constexpr int kBefore = 67, kAfter = 68, kBeforeFirstChild = 69, kAfterLastChild = 70;
constexpr int kModelAction = 15;

// Icons that hold others as attached branches and have no map list of their own to show them in;
// showing_map and f_pasteicons step over them to the map above.
bool is_branching(IconId icon) {
  const int t = nd_icon_type(icon);
  return t == ND_INTERACTION || t == ND_DECISION || t == ND_FRAMEWORK;
}

// The map whose window shows the icon: its parent, or for an icon attached
// to a branching icon, that icon's parent.
IconId showing_map(IconId icon) {
  // For an icon attached to an interaction that sits in map M, the first parent is the interaction
  // and the second is M. The result is 0 when there is no such map.
  IconId parent = nd_parent(icon);
  if (parent && is_branching(parent)) parent = nd_parent(parent);
  return parent;
}

// Does nothing when the map has no open window.
void show_in_window(IconId map, IconId icon) {
  if (win::HWND w = wl_find_window(WK_MAP, map)) map_scroll_list_to_icon(w, icon);
}

// Without arguments it clears the current file's selection. Otherwise it selects one icon, adding
// to the selection when the second argument is nonzero.
int32_t f_selecticon(int argc, ExprValue* args) {
  const int file = current_file();
  if (argc < 1) {
    map_clear_file_selection(file);
    return 0;
  }
  if (args[0].kind != VK_INTEGER) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon) || !showing_map(icon)) return 0;
  const IconId map = showing_map(icon);
  const bool extend = argc >= 2 && ev_integer(&args[1]) != 0;
  const IconId owner = map_selected_owner(nd_id_file(icon));
  // A selection stays within one map. Even when extending, icons selected in another map are
  // dropped first: with a selection in map A, adding an icon of map B leaves only the new icon
  // selected.
  if (!extend || (owner && owner != map)) map_clear_file_selection(nd_id_file(icon));
  if (!map_icon_selected(icon)) map_select_icon(icon);
  show_in_window(map, icon);
  return 0;
}

// An edit action of the shell on the map that holds the selection.
int32_t selection_action(int16_t kind) {
  // The owner is the map holding the selection. Without one, cut, copy and clear do nothing.
  const IconId map = map_selected_owner(current_file());
  if (!map) return 0;
  EditAction action;
  action.kind = kind;
  action.window_kind = WK_MAP;
  action.map = map;
  action.window = wl_find_window(WK_MAP, map);
  cmd_do_action(&action);
  return 0;
}

int32_t f_cuticons(int, ExprValue*) {
  return selection_action(ACT_CUT);
}
int32_t f_copyicons(int, ExprValue*) {
  return selection_action(ACT_COPY);
}
int32_t f_clearicons(int, ExprValue*) {
  return selection_action(ACT_CLEAR);
}

// Pastes at the place of the paste hand and does nothing when the hand has not been placed.
int32_t f_pasteicons(int, ExprValue*) {
  IconId map = 0;
  int list = 0;
  if (!mark_placed(MARK_PASTE) || !mark_get_place(MARK_PASTE, &map, &list)) return 0;
  // A hand inside a branching icon is shown by the map above it, so the action is aimed at that
  // map.
  if (is_branching(map)) map = nd_parent(map);
  if (!map) return 0;
  map_clear_file_selection(nd_id_file(map));
  show_in_window(map, map);
  EditAction action;
  action.kind = ACT_PASTE;
  action.window_kind = WK_MAP;
  action.map = map;
  action.window = wl_find_window(WK_MAP, map);
  cmd_do_action(&action);
  return 0;
}

// Compares the symbol's name, ignoring case, with a word from the string resources, so the
// accepted words are those of the loaded resources.
bool symbol_is(const ExprValue* v, int text) {
  if (v->kind != VK_SYMBOL) return false;
  char name[64] = {}, wanted[64] = {};
  symdict_name(static_cast<uint32_t>(ev_integer(v)), name, sizeof name);
  str_load_resource(wanted, sizeof wanted, text, 0);
  // An empty resource text matches nothing; otherwise a word that failed to load would match a
  // symbol without a name.
  return wanted[0] && str_compare_nocase(name, wanted) == 0;
}

// Places the paste hand beside an icon or at one end of its child lists. Arguments that fit
// neither form leave the hand where it was.
int32_t f_setpastehand(int argc, ExprValue* args) {
  if (argc < 2 || !valid_icon(&args[0])) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  IconId map = 0;
  int list = 0, position = 0;
  if (symbol_is(&args[1], kBefore) || symbol_is(&args[1], kAfter)) {
    map = nd_parent(icon);
    if (!map || !nd_is_valid_icon(map)) return 0;
    list = nd_child_list_of(map, icon);
    // The place lies in front of the item at that position. An icon with sibling index 3 gives 3
    // for before and 4 for after.
    position = nd_sibling_index(icon) + (symbol_is(&args[1], kAfter) ? 1 : 0);
  } else if (symbol_is(&args[1], kBeforeFirstChild) || symbol_is(&args[1], kAfterLastChild)) {
    // The optional third argument picks the child list: 0 main, 1 entry, 2 exit. It has no effect
    // on the sibling forms.
    const int32_t flag = argc >= 3 ? ev_integer(&args[2]) : 0;
    if (flag < 0 || flag > 2) return 0;
    map = icon;
    list = flag == 0 ? ND_LIST_MAIN : flag == 1 ? ND_LIST_ENTRY : ND_LIST_EXIT;
    // With four children the place after the last is 5. In an empty list both words give 1.
    position = symbol_is(&args[1], kBeforeFirstChild) ? 1 : nd_child_list_count(icon, list) + 1;
  } else {
    return 0;
  }
  if (position < 1) return 0;
  mark_set_place(MARK_PASTE, map, list, position);
  return 0;
}

// Reports through the I/O status, not EvalStatus, as f_importmedia does too. Relative paths are
// resolved against the piece before the file is looked for.
int32_t f_pastemodel(int argc, ExprValue* args) {
  if (argc != 1 || args[0].kind != VK_STRING) return sf_set_io_status(160);
  FilePath* path = nullptr;
  if (const int r = fsp_new_from_text(text_of(&args[0]).c_str(), &path)) return sf_set_io_status(r);
  fsp_make_absolute_to_piece(path);
  const bool exists = fs_file_exists(path) != 0;
  EditAction action;
  action.kind = kModelAction;
  // The action holds its own copy of the path text, so the path object can be freed before the
  // checks and the action run.
  fsp_get_full_text(path, action.path, sizeof action.path);
  fsp_free(path);
  if (!exists) return sf_set_io_status(2);
  if (!mark_placed(MARK_PASTE)) return sf_set_io_status(8006);
  mark_get_place(MARK_PASTE, &action.map, nullptr);
  action.window_kind = WK_MAP;
  action.window = wl_find_window(WK_MAP, action.map);
  // A refused action gives the same status, 8006, as a paste hand that was never placed.
  return sf_set_io_status(cmd_do_action(&action) ? 0 : 8006);
}

constexpr int kKindDoesNotFit = 5004;

// Imports a media file into an icon: icon, path and an optional flag to store the media inside the
// piece. Once the path exists, errors travel in code, so that the single exit at the end frees it.
int32_t f_importmedia(int argc, ExprValue* args) {
  if (argc < 2 || argc > 3 || args[1].kind != VK_STRING) return sf_set_io_status(160);
  FilePath* path = nullptr;
  if (const int r = fsp_new_from_text(text_of(&args[1]).c_str(), &path)) return sf_set_io_status(r);
  // A name without a folder is the current file's folder's.
  fsp_make_absolute_to_piece(path);
  int32_t code = 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  uint32_t kind = 0;
  if (args[0].kind != VK_INTEGER || !nd_is_valid_icon(icon)) {
    code = 160;
  } else if ((code = med_find_kind(path, &kind)) == 0) {
    // The kind is found from the file and then compared with what the icon's type can import, so
    // an unsuitable file is turned away before the import starts.
    if (!med_kind_fits(med_import_kinds(nd_icon_type(icon)), kind)) {
      code = kKindDoesNotFit;
    } else {
      // Linking is the default: a missing or zero third argument keeps the media outside, and a
      // nonzero one clears the link option.
      const bool inside = argc == 3 && ev_integer(&args[2]) != 0;
      ImportContext context;
      ImportRequest request;
      request.path = path;
      request.icon = icon;
      request.options = inside ? 0 : MED_IMPORT_LINK;
      request.category = kind;
      code = med_import_file(&context, &request);
      if (code == 0) nd_file_set_changed(nd_id_file(icon), true);
    }
  }
  // The request only borrows the path, so it may be freed only after the import has returned.
  fsp_free(path);
  return sf_set_io_status(code);
}

}  // namespace

// Pairs function numbers with bodies of three result shapes: a value cell, an integer and a text
// handle. The rows are not in numeric order.
const SfBody kSfconstBodies[] = {
    {31258, sf_entry(f_importmedia)},     {31250, sf_entry(f_selecticon)},
    {31251, sf_entry(f_cuticons)},        {31252, sf_entry(f_copyicons)},
    {31253, sf_entry(f_pasteicons)},      {31254, sf_entry(f_clearicons)},
    {31255, sf_entry(f_setpastehand)},    {31244, sf_entry(f_pastemodel)},
    {31245, sf_entry(f_getvariable)},     {31246, sf_entry(f_setvariable)},
    {31247, sf_entry(f_getinitialvalue)}, {31248, sf_entry(f_setinitialvalue)},
    {31249, sf_entry(f_seticontitle)},    {31256, sf_entry(f_getcalc)},
    {31257, sf_entry(f_setcalc)},         {31259, sf_entry(f_setempty)},
    {31324, sf_entry(f_newvariable)},
};
// Taken from the table's size, so it follows when a row is added or removed.
const int kSfconstBodyCount = static_cast<int>(sizeof kSfconstBodies / sizeof kSfconstBodies[0]);
