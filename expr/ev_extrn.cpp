// The expression language's side of the piece store's hooks: conditions of
// conditional responses as source text and compiled code.
#include "expr/ev_extrn.h"

#include <cstring>
#include <utility>
#include <vector>

#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/fmtnum.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/swap.h"
#include "store/iconprop.h"
#include "store/ndhooks.h"
#include "store/ndswap.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

// Connects the piece store to the expression compiler and evaluator by filling the store's hook
// tables. ev_install_store_hooks is the entry point, and from then on the store calls back into
// the functions and small lambdas here. Text coming from the store is compiled, optionally checked
// to be literal, evaluated and converted, and the code block is freed afterwards. In the other
// direction, code and values are turned back into text. Lists are written with fixed marks so that
// their text can be read back under other regional settings, and code references can be visited
// and rewritten inside a compiled block.
win::HGLOBAL value_text(const ExprValue* cell) {
  if (cell->kind == VK_SYMBOL) {
    // The conversion changes the value in place, so it is applied to a local copy and the cell
    // keeps its kind.
    ExprValue v = *cell;
    ev_convert_value(&v, VK_STRING);
    const char* text = ex_lock_value_text(&v);
    win::HGLOBAL h = str_new_handle(text);
    ex_unlock_value_text(&v);
    ev_free_value(&v);
    return h;
  }
  // Stored list texts use the fixed marks, whatever the regional ones.
  return list_to_text(cell, 1, FMT_DECIMAL_POINT, 1, ',');
}

// A stored symbol's text read back.
void value_from_text(uint32_t, int, int kind, const char* text, ExprValue* out) {
  ev_init_value(out);
  // For any other kind the output stays at its initial value and the text is ignored.
  if (kind != 20) return;
  ev_set_string(out, text);
  ev_convert_value(out, VK_SYMBOL);
}

// A text compiled for a context and evaluated; in literal-only mode (the
// stored texts of lists) the code may hold neither calls nor variables.
int eval_text(uint32_t context, const char* text, int literal_only, ExprValue* out, char decimal_mark,
              char separator) {
  // Initialised before anything can fail, so the caller may look at or free the output whatever
  // error comes back.
  ev_init_value(out);
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (int e = ev_compile(context, text, &code, nullptr, 0, decimal_mark, separator, 0, &position, &length))
    return e;
  // Checked before evaluation, so that text holding a forbidden call or variable is refused
  // without any of it being run.
  int e = literal_only ? ev_code_literal_check(code) : 0;
  if (!e) e = ev_eval_code(context, code, out, 0);
  mem_free(code);
  return e;
}

// Handed to the walk as its user pointer, because the callbacks are plain function pointers and
// cannot capture anything.
struct CodeRefs {
  RefCodeVisit visit;
  void* user;
  // Pairs of old and new reference. Index 0 holds variables and index 1 functions, matching the
  // function flag of the callback.
  std::vector<std::pair<VariableRef, VariableRef>> moves[2];  // variables, functions
};

// The references of a code block for the piece store: each is offered once,
// from the instructions; a rewrite is carried into the token stream too, so
// that the block still turns back into the text it runs.
int code_refs(win::HGLOBAL code, RefCodeVisit visit, void* user, bool* changed) {
  if (changed) *changed = false;
  if (!code || mem_get_size(code) < 6) return 0;
  CodeRefs c{visit, user, {}};
  auto* header = static_cast<uint8_t*>(mem_deref(code));
  // The total length, low byte first: bytes 34 12 (hex) give 4660. It is read before the tokens
  // are stripped, because attaching them again needs the length.
  const uint16_t total = static_cast<uint16_t>(header[0] | header[1] << 8);
  // Code cut for play-back has no token stream: none is put back for it.
  const bool had_tokens = (header[4] | header[5] << 8) != 0;
  // With the token stream out of the way the first walk meets only the instructions, so the
  // visitor is not asked a second time about the same reference in the tokens.
  ev_strip_tokens(header);
  bool first = false;
  int done = ev_map_code_refs(
      code,
      [](VariableRef* ref, int function, void* u) {
        auto* c = static_cast<CodeRefs*>(u);
        // Functions are known by number alone, so their item carries icon 0 and the icon is not
        // written back below.
        RefCodeItem item{function, ref->number, function ? int16_t{0} : ref->icon};
        const VariableRef before = *ref;
        if (!c->visit(&item, c->user)) return false;
        ref->number = item.number;
        if (!function) ref->icon = item.icon;
        // Only references that really changed are remembered. When nothing moved, the second walk
        // can be skipped.
        if (std::memcmp(&before, ref, sizeof before) != 0)
          c->moves[function ? 1 : 0].push_back({before, *ref});
        return true;
      },
      &c, &first);
  // Done even when the visitor stopped early, so a block that came with tokens does not lose them
  // on failure.
  if (had_tokens) ev_attach_tokens(static_cast<uint8_t*>(mem_deref(code)), total);
  if (done && (first || !c.moves[0].empty() || !c.moves[1].empty())) {
    // Only the token stream still holds the old references.
    auto* h = static_cast<uint8_t*>(mem_deref(code));
    // Bytes 4 and 5 are zero when the block has no token stream, and then there is nothing left to
    // carry the rewrites into.
    const uint16_t tokens = static_cast<uint16_t>(h[4] | h[5] << 8);
    if (tokens) {
      ev_map_code_refs(
          code,
          [](VariableRef* ref, int function, void* u) {
            auto* c = static_cast<CodeRefs*>(u);
            for (const auto& m : c->moves[function ? 1 : 0]) {
              // The comparison mirrors the first walk: number alone for functions, the whole
              // reference for variables, so equal numbers under different icons are not mixed up.
              const bool same =
                  function ? m.first.number == ref->number : std::memcmp(&m.first, ref, sizeof *ref) == 0;
              if (!same) continue;
              if (function) {
                ref->number = m.second.number;
              } else {
                *ref = m.second;
              }
              // One move per visit is enough. With moves 4 to 7 and 7 to 9, a reference to 4
              // becomes 7 here and is not carried on to 9.
              break;
            }
            return true;
          },
          &c, nullptr);
    }
  }
  if (changed) *changed = first;
  return done ? 0 : 1;
}

}  // namespace

// Answers 0 for code made of constants, points and rectangles, and otherwise an error naming what
// was found. It only reads the instructions and evaluates nothing. A null block gives
// EXPR_INTERNAL.
int ev_code_literal_check(win::HGLOBAL code) {
  // The text form of points and rectangles calls these two.
  constexpr int kRect = 31225, kPoint = 31226;
  if (!code) return EXPR_INTERNAL;
  const auto* b = static_cast<const uint8_t*>(mem_lock(code));
  uint32_t at = ev_code_begin(b);
  CodeInstruction i{};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  int e = 0;
  while (!e && ev_next_instruction(b, &at, &i, &data, &length) && i.op != OP_END) {
    // A call's data: the argument count and the function number.
    const int function =
        i.op == OP_CALL && data && length >= 4 ? static_cast<uint16_t>(data[2] | data[3] << 8) : 0;
    if (i.op == OP_CALL && function != kRect && function != kPoint) e = EXPR_UNDEFINED_FUNCTION;
    // Reading, referring to and assigning variables are all refused, in the plain and the icon
    // forms alike.
    if (i.op == OP_PUSH_VAR || i.op == OP_PUSH_REF || i.op == OP_ASSIGN_VAR || i.op == OP_ICON_VAR ||
        i.op == OP_ICON_REF || i.op == OP_ASSIGN_REF)
      e = EXPR_UNDEFINED_VARIABLE;
  }
  mem_unlock(code);
  return e;
}

void install_property_hooks() {
  IpropHooks& h = iprop_hooks();
  h.compile = [](IconId icon, const char* text, int calculation, win::HGLOBAL* code, int* position) {
    // The calculation context is a global setting. The old one is kept and put back after
    // compiling, whether or not that succeeded, so that nested or later compiles are not affected.
    const int before = ev_set_calc_context(calculation);
    int length = 0;
    // The decimal mark and separator are given explicitly, so the same text compiles alike under
    // any regional settings.
    const int r = ev_compile(icon, text, code, nullptr, calculation, '.', ',', 0, position, &length);
    ev_set_calc_context(before);
    return r;
  };
  h.error_text = [](int error, const char* text, int position) {
    return expr_error_text(error, text, position, 1);
  };
  h.code_to_text = ev_code_to_text;
  // True only when the text compiles, evaluates and converts to an integer. The caller's value is
  // written in that case alone and otherwise keeps what it had.
  h.eval_text = [](IconId icon, const char* text, int32_t* value) {
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    if (ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length) != 0 || !code)
      return false;
    ExprValue v;
    ev_init_value(&v);
    bool ok = ev_eval_code(icon, code, &v, 0) == 0;
    // The kind is checked besides the conversion's answer, because ev_integer is only meaningful
    // on a value that has really become an integer.
    if (ok) ok = ev_convert_value(&v, VK_INTEGER) == VK_INTEGER && v.kind == VK_INTEGER;
    if (ok) *value = ev_integer(&v);
    ev_free_value(&v);
    mem_free(code);
    return ok;
  };
  // Does the same for code already compiled and stored under a tag of the icon. The block that was
  // read is freed here after the evaluation, while the stored one stays.
  h.eval_number = [](IconId icon, int16_t tag, int32_t* value) {
    win::HGLOBAL code = nd_get_hand(icon, tag);
    if (!code) return false;
    ExprValue v;
    ev_init_value(&v);
    bool ok = ev_eval_code(icon, code, &v, 0) == 0;
    if (ok) ok = ev_convert_value(&v, VK_INTEGER) == VK_INTEGER && v.kind == VK_INTEGER;
    if (ok) *value = ev_integer(&v);
    ev_free_value(&v);
    mem_free(code);
    return ok;
  };
}

void install_list_hooks() {
  IpropListHooks& h = iprop_list_hooks();
  h.list_count = [](const void* value) {
    const auto* v = static_cast<const ExprValue*>(value);
    // -1 stands for something that is not a list, which keeps it apart from an empty list with
    // count 0.
    return v->kind == VK_LIST && list_object(v) ? list_count(v) : -1;
  };
  // False means that the element could not be fetched. An element that is neither a point nor a
  // symbol still answers true, but with a blank item, so callers have to look at its kind.
  h.list_item = [](const void* value, int index, IpropListItem* item) {
    ExprValue e;
    ev_init_value(&e);
    if (list_get(static_cast<const ExprValue*>(value), index, &e) != 0) return false;
    *item = IpropListItem{};
    if (e.kind == VK_POINT && list_object(&e)) {
      int32_t xy[2] = {0, 0};
      static_cast<FixedList*>(list_object(&e))->GetAll(xy);
      *item = IpropListItem{IPROP_ITEM_POINT, xy[0], xy[1], 0};
    } else if (e.kind == VK_SYMBOL) {
      item->kind = IPROP_ITEM_SYMBOL;
      item->symbol = static_cast<uint32_t>(ev_integer(&e));
    }
    ev_free_value(&e);
    return true;
  };
  // Builds the list in a local value and hands it over only when complete. On failure the partial
  // list is freed and the caller's value is not touched. On success the local must not be freed,
  // since the caller's value now holds the same list object.
  h.make_list = [](void* value, const IpropListItem* items, int count) {
    ExprValue list;
    ev_init_value(&list);
    if (!list_new_object(VK_LIST, 0, &list)) return false;
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
      ExprValue e;
      ev_init_value(&e);
      if (items[i].kind == IPROP_ITEM_POINT) {
        ListObjectBase* point = list_new_object(VK_POINT, 0, &e);
        const int32_t xy[2] = {items[i].x, items[i].y};
        if (point) static_cast<FixedList*>(point)->SetAll(xy);
        ok = point != nullptr;
      } else {
        // Any item that is not a point is taken as a symbol, whatever its kind says.
        ev_set_symbol(static_cast<int32_t>(items[i].symbol), &e);
      }
      ok = ok && list_append(&list, &e) == 0;
      // The element is a temporary of this round and is freed whether or not appending worked.
      ev_free_value(&e);
    }
    if (!ok) {
      ev_free_value(&list);
      return false;
    }
    *static_cast<ExprValue*>(value) = list;
    return true;
  };
}

// Fills all the hook tables in one call. The title and variable hooks are built in zeroed
// structures first, so an entry not set here is null.
void ev_install_store_hooks() {
  install_property_hooks();
  install_list_hooks();
  ref_hooks().code_refs = code_refs;
  // Converts the byte order of a code block in place, with the flag telling reading from writing.
  // Code that cannot be walked is reported to the store as damaged.
  nd_swap_hooks().code = [](void* data, uint16_t length, int reading) {
    return ev_swap_code(static_cast<uint8_t*>(data), length, reading != 0) ? 0 : SWAP_ERR_DAMAGED;
  };
  TitleHooks hooks{};
  hooks.condition_text = ev_condition_text;
  hooks.compile_condition = ev_compile_condition;
  title_install_hooks(hooks);
  UtHooks vars{};
  vars.value_text = value_text;
  vars.value_from_text = value_from_text;
  vars.system_variable = sysvar_lookup;
  vars.system_variable_name = sysvar_name;
  vars.free_value = ev_free_value;
  vars.eval_text = eval_text;
  vars.note_list_holder = [](int number, ExprValue* value) {
    // Values that are not lists are passed over, as only a list is noted with the variable that
    // holds it.
    if (ev_is_list_kind(value->kind)) list_note_variable(number, 0, value);
  };
  // A small adapter, as the hook and sysvar_initial_value take their arguments in opposite order.
  vars.system_initial_value = [](int number, ExprValue* out) { sysvar_initial_value(out, number); };
  vars.system_help = sysvar_help;
  ut_set_hooks(vars);
  // A copy of an icon in another file carries the variables that its code
  // names, which the walk finds through the code reader installed above.
  nd_file_hooks().copy_icon_variables = ut_copy_icon_variables;
}

void ev_condition_text(IconId icon, char* buffer, int size) {
  if (!buffer || size < 1) return;
  // Set first, so an icon without a condition, or one whose code cannot be turned into text, reads
  // as an empty string.
  buffer[0] = '\0';
  win::HGLOBAL code = nd_get_hand(icon, EV_TAG_CONDITION);
  if (!code) return;
  if (win::HGLOBAL text = ev_code_to_text(icon, code)) {
    str_copy_bounded(buffer, static_cast<const char*>(mem_deref(text)), size);
    mem_free(text);
  }
  mem_free(code);
}

// Nothing is written when the text does not compile, so the condition already stored with the icon
// stays in force.
int ev_compile_condition(IconId icon, const char* text) {
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (int e = ev_compile(icon, text, &code, nullptr, 0, 0, 0, 0, &position, &length)) return e;
  // The store takes a 16-bit length. A block above 65535 bytes is not written and gets the code 8
  // instead.
  const uint32_t size = mem_get_size(code);
  // The references of the condition (tag 3011) and the back-pointers that
  // follow from them come with the reference machinery of the store.
  const int r = size <= 0xFFFF ? nd_put_hand(icon, EV_TAG_CONDITION, code, static_cast<uint16_t>(size)) : 8;
  mem_free(code);
  if (r == 0) return 0;
  // Code 8 is reported as out of memory, which therefore also covers an oversized condition. Any
  // other store failure becomes EXPR_INTERNAL.
  return r == 8 ? EXPR_OUT_OF_MEMORY : EXPR_INTERNAL;
}
