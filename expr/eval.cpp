// The evaluator's loops: the shared value stack, the evaluation state saved
// around nested evaluations, the interpreter of the instructions, the runner
// of their cached execution form, variable references read and assigned at
// run time, and calls of system and user-code functions.
#include "expr/eval.h"

#include <cstring>

#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/extrig.h"
#include "engine/pending_vars.h"
#include "expr/ev_scan.h"
#include "expr/ev_sfunc.h"
#include "expr/evexpr.h"
#include "expr/evfast.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "frame/charmap.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "frame/utils_w.h"
#include "host/pending.h"
#include "host/ucdcall.h"
#include "shell/cmddisp.h"
#include "shell/pending.h"
#include "store/ndgroup.h"
#include "store/title.h"

namespace {

ExprValue g_stack[EV_STACK_SIZE];
int g_sp = 0;
ExprValue g_scratch;
// Set by instructions that reach outside code (calls, assignments, list
// changes, system variables): only after those can the presentation window
// or the engine's running state have changed.
bool g_reached_out = false;

struct EvalState {
  IconId context = 0;
  int error = 0;
  int no_assign = 0;
  const uint8_t* code = nullptr;
  int base = 0;
};
EvalState g_state;

uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void set_error(int e) {
  if (!g_state.error) g_state.error = e;
}

// The next free cell, or null (and the error) when the stack is full.
ExprValue* next_cell() {
  if (g_sp >= EV_STACK_SIZE) {
    set_error(EXPR_TOO_COMPLEX);
    return nullptr;
  }
  return &g_stack[g_sp];
}

// Before code that may reach the engine or a system function: the stop
// checks follow, and the symbol texts held may no longer hold.
bool g_forget_names = false;
void reach_out() {
  g_reached_out = true;
  g_forget_names = true;
}

bool is_system_number(int16_t number) {
  const uint16_t n = static_cast<uint16_t>(number);
  return n >= 8193 && n <= 12288;
}

void push(const ExprValue& v) {
  if (g_sp >= EV_STACK_SIZE) {
    set_error(EXPR_TOO_COMPLEX);
    g_scratch = v;
    ev_free_value(&g_scratch);
    return;
  }
  g_stack[g_sp++] = v;
}

// Pops into out (the caller owns it); below the evaluation's start an empty
// string comes instead.
void pop(ExprValue* out) {
  if (g_sp <= g_state.base) {
    ev_init_value(out);
    return;
  }
  *out = g_stack[--g_sp];
}

ExprValue* top() {
  if (g_sp <= g_state.base) {
    set_error(EV_UNDERFLOW);
    ev_init_value(&g_scratch);
    return &g_scratch;
  }
  return &g_stack[g_sp - 1];
}

bool in_library_part(IconId icon) {
  return icon && nd_is_within(icon, nd_make_id(nd_id_file(icon), 2));
}

IconId icon_of(IconId context, const VariableRef& ref) {
  if (ref.qualifier == 1 || ref.icon == 0) return 0;
  return nd_make_id(nd_id_file(context), static_cast<uint16_t>(ref.icon));
}

// The icon a dynamic reference designates, with the variable number it has
// in that icon's file; false when there is none.
bool designated_icon(IconId context, const ExprValue* designator, bool for_assignment, int* number,
                     IconId* out) {
  const bool from_library = in_library_part(context);
  const IconId redirect = ex_redirect_icon();
  IconId icon = 0;
  if (designator->kind == VK_STRING) {
    const char* title = ex_lock_value_text(designator);
    std::string t = title;
    ex_unlock_value_text(designator);
    if (t.empty()) return false;
    if (from_library && redirect) {
      uint16_t n = 0;
      if (ev_resolve_icon_title(nd_id_file(redirect), t.c_str(), &n)) return false;
      icon = nd_make_id(nd_id_file(redirect), n);
      if (icon == redirect) icon = context;
    } else {
      uint16_t n = 0;
      if (ev_resolve_icon_title(nd_id_file(context), t.c_str(), &n)) return false;
      icon = nd_make_id(nd_id_file(context), n);
    }
  } else {
    ExprValue v;
    ev_copy_value(&v, designator);
    ev_convert_value(&v, VK_INTEGER);
    icon = static_cast<IconId>(ev_integer(&v));
    if (!nd_is_valid_icon(icon)) return false;
    if (from_library) {
      if (icon == redirect) icon = context;
      if (in_library_part(icon) && icon != context) return false;
    } else if (nd_id_file(icon) != nd_id_file(context)) {
      return false;
    }
  }
  if (nd_id_file(icon) != nd_id_file(context)) {
    // The variable of that name in the icon's file.
    if (*number <= 8192) return false;
  }
  if (for_assignment && nd_id_file(icon) != nd_id_file(context)) return false;
  *out = icon;
  return true;
}

// Assigns the value to the variable a reference cell names. Taken, the
// value goes to the variable itself and the cell is left empty (the value
// was to be dropped); a refused assignment leaves it as it was.
void assign(const ExprValue* reference, ExprValue* value, bool take = false) {
  if (g_state.no_assign > 0) {
    set_error(EXPR_IMPROPER_ASSIGNMENT);
    return;
  }
  const VariableRef ref = ev_varref(reference);
  const int number = static_cast<uint16_t>(ref.number);
  if (take)
    ex_take_variable(g_state.context, number, icon_of(g_state.context, ref), value);
  else
    ex_set_variable(g_state.context, number, icon_of(g_state.context, ref), value);
}

// Replaces a reference cell by the variable's value.
void resolve(ExprValue* v) {
  if (v->kind != VK_VARREF) return;
  const VariableRef ref = ev_varref(v);
  if (is_system_number(ref.number)) reach_out();
  ev_deref(g_state.context, ref, v);
}

// Symbols interned once per evaluation, by the offset of their name.
struct SymbolSeen {
  uint16_t offset;
  int32_t number;
};

// What running one instruction needs of the evaluation: the block's bytes,
// where its instructions lie, and the symbols interned so far.
struct RunState {
  const uint8_t* b;
  uint32_t begin;
  uint32_t count;
  SymbolSeen symbols[16];
  int symbol_count;
};

// The symbol number of the name at the offset, interned on first use.
int32_t symbol_at(RunState& r, uint16_t offset) {
  for (int k = 0; k < r.symbol_count; ++k) {
    if (r.symbols[k].offset == offset) return r.symbols[k].number;
  }
  const int32_t number = static_cast<int32_t>(symdict_intern(reinterpret_cast<const char*>(r.b + offset), 1));
  if (r.symbol_count < 16) r.symbols[r.symbol_count++] = SymbolSeen{offset, number};
  return number;
}

// Ctrl+Break: pauses the run with the message and stops the evaluation
// (true).
bool user_broke() {
  if (!ut_check_user_break()) return false;
  cmd_pause_for_editing();
  char title[ND_TITLE_MAX];
  title_get(g_state.context, title, sizeof title);
  str_cut_with_ellipsis(title, 64);
  show_message(98, title);
  g_state.error = EV_STOPPED;
  return true;
}

// Calls a system or user-code function on the top argc cells, which give
// way to its result.
void call_function(int argc, int number) {
  reach_out();
  if (g_sp - g_state.base < argc) {
    set_error(EV_UNDERFLOW);
    return;
  }
  ExprValue* args = &g_stack[g_sp - argc];
  ExprValue result;
  ev_init_value(&result);
  // The called code may replace the symbol dictionary: no texts are held
  // across it.
  const int held = ev_hold_symbol_names(0);
  if (number >= SF_FIRST && number <= SF_LAST)
    sysfunc_execute(g_state.context, number, argc, args, &result);
  else
    ucd_call(number, g_state.context, argc, args, &result);
  ev_hold_symbol_names(held);
  for (int i = 0; i < argc; ++i) {
    ExprValue v;
    pop(&v);
    ev_free_value(&v);
  }
  push(result);
}

// Runs the instruction at index pc and moves pc on (a jump sets it); false
// when the evaluation ends there.
bool step(RunState& r, uint32_t& pc) {
  const uint8_t* b = r.b;
  const uint32_t begin = r.begin, count = r.count;
  {
    const uint32_t at = begin + 4 * pc;
    const int16_t op = static_cast<int16_t>(rd16(b + at));
    const int16_t operand = static_cast<int16_t>(rd16(b + at + 2));
    const uint8_t* data = b + static_cast<uint16_t>(operand);
    ++pc;
    switch (op) {
      case OP_END:
        return false;
      case OP_PUSH_REAL: {
        double d;
        std::memcpy(&d, data, 8);
        if (ExprValue* c = next_cell()) {
          ev_set_real(d, c);
          ++g_sp;
        }
        break;
      }
      case OP_PUSH_STRING:
      case OP_PUSH_STRING_HIGH:
      case OP_PUSH_STRING_MAPPED: {
        ExprValue v;
        const char* text = reinterpret_cast<const char*>(data);
        if (op == OP_PUSH_STRING_MAPPED && g_charmap && cmap_table_flag6(g_charmap)) {
          std::string copy = text;
          copy.push_back('\0');
          cmap_map_text(g_charmap, copy.data(), CMAP_MAC, CMAP_WIN);
          if (!ev_set_string(&v, copy.c_str())) set_error(EXPR_OUT_OF_MEMORY);
        } else {
          ev_set_string_borrowed(&v, text);
        }
        push(v);
        break;
      }
      case OP_PUSH_SMALL:
        if (ExprValue* c = next_cell()) {
          ev_set_integer(operand, c);
          ++g_sp;
        }
        break;
      case OP_PUSH_INT: {
        int32_t x;
        std::memcpy(&x, data, 4);
        if (ExprValue* c = next_cell()) {
          ev_set_integer(x, c);
          ++g_sp;
        }
        break;
      }
      case OP_PUSH_SYMBOL: {
        const int32_t number = symbol_at(r, static_cast<uint16_t>(operand));
        if (ExprValue* c = next_cell()) {
          ev_set_symbol(number, c);
          ++g_sp;
        }
        break;
      }
      case OP_PUSH_VAR: {
        VariableRef ref;
        std::memcpy(&ref, data, 6);
        ExprValue v;
        if (is_system_number(ref.number)) {
          reach_out();
          ev_deref(g_state.context, ref, &v);
        } else if (ev_only_read_by_call(b, begin + 4 * pc, begin + 4 * count)) {
          ev_init_value(&v);
          ex_view_variable(g_state.context, static_cast<uint16_t>(ref.number), icon_of(g_state.context, ref),
                           &v);
        } else {
          ev_deref(g_state.context, ref, &v);
        }
        push(v);
        break;
      }
      case OP_PUSH_REF: {
        VariableRef ref;
        std::memcpy(&ref, data, 6);
        if (ExprValue* c = next_cell()) {
          ev_set_varref(ref, c);
          ++g_sp;
        }
        break;
      }
      case OP_ASSIGN_VAR: {
        g_reached_out = true;
        VariableRef ref;
        std::memcpy(&ref, data, 6);
        ExprValue r;
        ev_set_varref(ref, &r);
        assign(&r, top());
        break;
      }
      case OP_UNARY:
        if (int e = ev_unary(operand, top())) set_error(e);
        break;
      case OP_BINARY: {
        if (g_sp - g_state.base >= 2) {
          // In place: the right operand is freed and the left one becomes
          // the result.
          ExprValue* right = &g_stack[g_sp - 1];
          ExprValue* left = right - 1;
          resolve(right);
          resolve(left);
          if (left->kind == VK_INTEGER && right->kind == VK_INTEGER &&
              (operand == 3 || operand == 5 || operand == 6)) {
            // Integers wrap as the operator module's own integer path does.
            const uint32_t p = static_cast<uint32_t>(ev_integer(left)),
                           q = static_cast<uint32_t>(ev_integer(right));
            const uint32_t r = operand == 3 ? p * q : (operand == 5 ? p + q : p - q);
            ev_set_integer(static_cast<int32_t>(r), left);
          } else if (int e = ev_op_binary(operand, left, right)) {
            set_error(e);
          }
          ev_free_value(right);
          --g_sp;
          break;
        }
        ExprValue right;
        pop(&right);
        resolve(&right);
        ExprValue* left = top();
        resolve(left);
        if (int e = ev_op_binary(operand, left, &right)) set_error(e);
        ev_free_value(&right);
        break;
      }
      case OP_RELATION: {
        if (g_sp - g_state.base >= 2) {
          // The left operand stays; the right one becomes the truth.
          ExprValue* right = &g_stack[g_sp - 1];
          const int r = ev_compare(operand, right - 1, right);
          ev_free_value(right);
          if (r < 0) {
            --g_sp;
            set_error(r);
            break;
          }
          ev_set_integer(r, right);
          break;
        }
        ExprValue right;
        pop(&right);
        const int r = ev_compare(operand, top(), &right);
        ev_free_value(&right);
        if (r < 0) {
          set_error(r);
          break;
        }
        ExprValue v;
        ev_set_integer(r, &v);
        push(v);
        break;
      }
      case OP_CALL: {
        int16_t d[2];
        std::memcpy(d, data, 4);
        call_function(d[0] < 0 ? 0 : d[0], static_cast<uint16_t>(d[1]));
        break;
      }
      case OP_DROP_BELOW: {
        if (g_sp - g_state.base >= 2) {
          ExprValue* below = &g_stack[g_sp - 2];
          ev_free_value(below);
          *below = below[1];
          --g_sp;
          break;
        }
        ExprValue v;
        pop(&v);
        ExprValue* below = top();
        ev_free_value(below);
        *below = v;
        break;
      }
      case OP_AND_JUMP:
      case OP_OR_JUMP: {
        ExprValue* t = top();
        resolve(t);
        const int32_t truth = ev_to_boolean(t);
        if ((op == OP_AND_JUMP) == (truth != 0)) {
          ExprValue v;
          pop(&v);
          ev_free_value(&v);
        } else {
          pc = static_cast<uint32_t>(operand);
        }
        break;
      }
      case OP_JUMP_FALSE: {
        if (user_broke()) return false;
        ExprValue v;
        pop(&v);
        if (v.kind == VK_INTEGER) {
          if (!ev_integer(&v)) pc = static_cast<uint32_t>(operand);
          break;
        }
        resolve(&v);
        if (!ev_to_boolean(&v)) pc = static_cast<uint32_t>(operand);
        ev_free_value(&v);
        break;
      }
      case OP_JUMP:
        pc = static_cast<uint32_t>(operand);
        break;
      case OP_POP: {
        ExprValue v;
        pop(&v);
        ev_free_value(&v);
        break;
      }
      case OP_ICON_VAR:
      case OP_ICON_REF: {
        reach_out();
        VariableRef ref;
        std::memcpy(&ref, data, 6);
        ExprValue* t = top();
        resolve(t);
        int number = static_cast<uint16_t>(ref.number);
        IconId icon = 0;
        const bool found = designated_icon(g_state.context, t, op == OP_ICON_REF, &number, &icon);
        ev_free_value(t);
        if (!found) {
          ev_init_value(t);
          break;
        }
        if (op == OP_ICON_VAR) {
          ex_get_variable(g_state.context, number, icon, t);
        } else {
          ev_set_varref(
              VariableRef{static_cast<int16_t>(number), 0, static_cast<int16_t>(nd_id_number(icon))}, t);
        }
        break;
      }
      case OP_NEW_LIST:
      case OP_NEW_PROPLIST: {
        ExprValue v;
        ev_init_value(&v);
        if (!list_new_object(op == OP_NEW_LIST ? VK_LIST : VK_PROPLIST, 0, &v)) set_error(EXPR_OUT_OF_MEMORY);
        push(v);
        break;
      }
      case OP_LIST_APPEND: {
        g_reached_out = true;
        ExprValue v;
        pop(&v);
        resolve(&v);
        list_append(top(), &v);
        ev_free_value(&v);
        break;
      }
      case OP_PROP_APPEND: {
        g_reached_out = true;
        ExprValue v, name;
        pop(&v);
        pop(&name);
        resolve(&v);
        resolve(&name);
        list_prop_append(top(), &name, &v);
        ev_free_value(&v);
        ev_free_value(&name);
        break;
      }
      case OP_INDEX: {
        ExprValue index;
        pop(&index);
        resolve(&index);
        ExprValue* t = top();
        resolve(t);
        ExprValue element;
        ev_index_get(t, &index, &element);
        ev_free_value(t);
        *t = element;
        ev_free_value(&index);
        break;
      }
      case OP_STORE_INDEX: {
        g_reached_out = true;
        ExprValue value, index;
        pop(&value);
        pop(&index);
        resolve(&value);
        resolve(&index);
        ExprValue* t = top();
        resolve(t);
        if (g_state.no_assign > 0)
          set_error(EXPR_IMPROPER_ASSIGNMENT);
        else
          ev_index_set(t, &index, &value);
        ev_free_value(t);
        *t = value;
        ev_free_value(&index);
        break;
      }
      case OP_ASSIGN_REF: {
        g_reached_out = true;
        ExprValue value;
        pop(&value);
        resolve(&value);
        ExprValue* t = top();
        if (g_sp > g_state.base && pc < count && rd16(b + begin + 4 * pc) == OP_POP) {
          // A statement: the value is not used again, so the variable takes
          // it rather than a copy, and the drop that follows is done here.
          if (t->kind == VK_VARREF) assign(t, &value, true);
          ev_free_value(t);
          ev_free_value(&value);
          --g_sp;
          ++pc;
          break;
        }
        if (t->kind == VK_VARREF) assign(t, &value);
        ev_free_value(t);
        *t = value;
        break;
      }
      case OP_LOOP_IN:
      case OP_LOOP_IN_INDEXED: {
        g_reached_out = true;
        ExprValue list, counter;
        pop(&list);
        resolve(&list);
        pop(&counter);
        ExprValue target[2];
        const int cells = op == OP_LOOP_IN ? 1 : 2;
        for (int i = cells - 1; i >= 0; --i) pop(&target[i]);
        ExprValue element;
        ev_init_value(&element);
        ev_convert_value(&counter, VK_INTEGER);
        const int position = ev_integer(&counter);
        bool ok = false;
        if (list.kind >= VK_RECT && list.kind <= VK_LIST) {
          ok = list_get(&list, position, &element) == 0;
        } else if (list.kind == VK_PROPLIST || list.kind == VK_OBJECT) {
          ListObjectBase* o = list_object(&list);
          ok = o && static_cast<PropList*>(o)->values().GetAt(position, &element) == 0;
        }
        if (ok) {
          if (op == OP_LOOP_IN) {
            if (target[0].kind == VK_VARREF) assign(&target[0], &element);
          } else if (target[0].kind == VK_VARREF) {
            ExprValue holder;
            ev_deref(g_state.context, ev_varref(&target[0]), &holder);
            ev_index_set(&holder, &target[1], &element);
            ev_free_value(&holder);
          } else {
            ev_index_set(&target[0], &target[1], &element);
          }
        }
        ev_free_value(&element);
        for (int i = 0; i < cells; ++i) ev_free_value(&target[i]);
        ev_free_value(&list);
        ExprValue flag;
        ev_set_integer(ok ? 1 : 0, &flag);
        push(flag);
        break;
      }
      case OP_DUP: {
        const int n = operand < 0 ? -operand : operand;
        if (g_sp - g_state.base < n) {
          set_error(EV_UNDERFLOW);
          break;
        }
        const int from = g_sp - n;
        for (int i = 0; i < n; ++i) {
          ExprValue* c = next_cell();
          if (!c) break;
          ev_copy_value(c, &g_stack[from + i]);
          ++g_sp;
          if (operand < 0) resolve(c);
        }
        break;
      }
      default:
        set_error(EV_BAD_OPCODE);
        return false;
    }
  }
  return true;
}

// What the stop checks compare against: the presentation window and the
// engine's running state when the evaluation began.
struct StopCheck {
  win::HWND window;
  int running;
};

// Before the next instruction: false when the evaluation ends (an error,
// or a stop after code that reached outside).
inline bool may_go_on(const StopCheck& s) {
  if (g_state.error) return false;
  if (g_reached_out) {
    g_reached_out = false;
    if (g_forget_names) {
      ev_forget_symbol_names();
      g_forget_names = false;
    }
    if (!(scr_window() == s.window) || ex_engine_running() != s.running) {
      g_state.error = EV_STOPPED;
      return false;
    }
  }
  return true;
}

// Interprets the block's instructions while pc stays in [first, until);
// false when the evaluation ends.
bool interpret(RunState& r, uint32_t& pc, uint32_t first, uint32_t until, const StopCheck& s) {
  while (pc >= first && pc < until) {
    if (!may_go_on(s)) return false;
    if (!step(r, pc)) return false;
  }
  return true;
}

void run(uint32_t begin, uint32_t end) {
  const StopCheck s{scr_window(), ex_engine_running()};
  RunState r{g_state.code, begin, (end - begin) / 4, {}, 0};
  uint32_t pc = 0;
  interpret(r, pc, 0, r.count, s);
}

// Two words at a time: the library's compare is not always inlined, and this
// runs several times a round in a fused loop.
inline bool same_cell(const ExprValue* a, const ExprValue* b) {
  uint64_t x[2], y[2];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// A value an assignment may put straight into a slot: one that needs no
// copy and no list records.
bool slot_can_take(const ExprValue* v) {
  if (v->kind == VK_STRING) return ev_string_form(v) != VS_BORROWED;
  return v->kind != VK_VARREF && !ev_is_list_kind(v->kind);
}

// Puts an owned value (slot_can_take) into a slot that holds no list.
// Watches of the variable learn of the change.
void slot_put(ExRunningSlot* slot, const ExprValue& value, int number) {
  if (slot->held) ev_free_value(&slot->value);
  slot->value = value;
  slot->held = true;
  ex_notify_trigger(1, static_cast<uint32_t>(number));
}

// Integers wrap as the operator module's own integer path does.
inline bool int_binary(int op, ExprValue* left, const ExprValue* right) {
  if (left->kind != VK_INTEGER || right->kind != VK_INTEGER || (op != 3 && op != 5 && op != 6)) return false;
  const uint32_t p = static_cast<uint32_t>(ev_integer(left)), q = static_cast<uint32_t>(ev_integer(right));
  const uint32_t v = op == 3 ? p * q : (op == 5 ? p + q : p - q);
  ev_set_integer(static_cast<int32_t>(v), left);
  return true;
}

// The live object of a list cell that a variable holds, remembered by the
// instruction for the next round.
ListObjectBase* object_of(const FastInsn* f, const ExprValue* cell) {
  const uint32_t stamp = list_tables_stamp();
  if (f->seen_stamp == stamp && same_cell(&f->seen, cell)) return f->seen_object;
  ListObjectBase* o = list_object(cell);
  if (o) {
    f->seen = *cell;
    f->seen_object = o;
    f->seen_stamp = stamp;
    f->seen_position = 0;
  }
  return o;
}

// Finds a property and, for a symbol, keeps where it was found.
[[gnu::noinline]] int find_property(const FastInsn* f, PropList* p, const ExprValue* index) {
  if (index->kind != VK_SYMBOL) return p->FindElement(1, 0, index);
  LinearList& names = p->names();
  const int at = names.FindSymbol(index);
  f->seen_position = at;
  f->seen_key = ev_integer(index);
  f->seen_changes = names.changes();
  return at;
}

// The position of a property in a property list that object_of gave: kept
// by the instruction while the list's names do not change.
inline int property_position(const FastInsn* f, PropList* p, const ExprValue* index) {
  if (index->kind == VK_SYMBOL && f->seen_position > 0 && f->seen_key == ev_integer(index) &&
      f->seen_changes == p->names().changes())
    return f->seen_position;
  return find_property(f, p, index);
}

// An element of a list or property list that a variable holds, as
// ev_index_get reads it.
void index_get(const FastInsn* f, const ExprValue* list, const ExprValue* index, ExprValue* out) {
  if (list->kind == VK_LIST && index->kind == VK_INTEGER) {
    ev_init_value(out);
    ListObjectBase* o = object_of(f, list);
    if (!o || o->GetAt(ev_integer(index), out) != 0) ev_init_value(out);
    return;
  }
  if (list->kind == VK_PROPLIST) {
    ev_init_value(out);
    auto* p = static_cast<PropList*>(object_of(f, list));
    const int at = p ? property_position(f, p, index) : 0;
    if (!at || p->values().GetAt(at, out) != 0) ev_init_value(out);
    return;
  }
  ev_index_get(list, index, out);
}

// The same for storing, as ev_index_set does.
void index_set(const FastInsn* f, const ExprValue* list, const ExprValue* index, const ExprValue* value) {
  if (list->kind == VK_LIST && index->kind == VK_INTEGER) {
    if (ListObjectBase* o = object_of(f, list)) o->SetAt(ev_integer(index), value);
    return;
  }
  if (list->kind == VK_PROPLIST) {
    auto* p = static_cast<PropList*>(object_of(f, list));
    if (!p) return;
    const int at = property_position(f, p, index);
    if (!at)
      p->AppendProp(value, index);
    else
      p->values().SetAt(at, value);
    return;
  }
  ev_index_set(list, index, value);
}

// What a counting loop's test compares with: its constant or the running
// value of its bound variable; null when the test must be interpreted.
inline const ExprValue* loop_bound(const FastInsn* f) {
  if (f->from != FX_FROM_VAR) return &f->cell;
  const ExRunningSlot* b = f->v2->slot;
  return b && b->held && !ev_is_list_kind(b->value.kind) ? &b->value : nullptr;
}

// A counting loop's relation; below 0 for an error.
inline int loop_truth(int op, const ExprValue* value, const ExprValue* bound) {
  // <= and >= of two integers, as the relation module orders them.
  if (value->kind == VK_INTEGER && bound->kind == VK_INTEGER && (op == 10 || op == 11))
    return op == 10 ? ev_integer(value) <= ev_integer(bound) : ev_integer(value) >= ev_integer(bound);
  return ev_compare(op, value, bound);
}

// A fused operator assignment: the operator on two integers, the result
// straight into the variable whose reference lies below `left`. False, with
// nothing changed, when the interpreter must do it.
inline bool assign_int_result(const FastInsn* f, ExprValue* left, const ExprValue* right) {
  ExRunningSlot* slot = f->v->slot;
  if (!slot || !same_cell(left - 1, &f->v->ref) || (slot->held && ev_is_list_kind(slot->value.kind)) ||
      !int_binary(f->operand, left, right))
    return false;
  slot_put(slot, *left, f->v->number);
  return true;
}

// Runs the execution form. Each instruction does what the block's
// instructions it covers do; when what it finds is not what it was made for
// (a value of another kind, a full stack, a variable not yet running, a
// refused assignment) it hands those instructions to the interpreter.
// Puts two texts on the end of a variable's own text block, grown ahead so
// that a text built up in a loop is not moved on every round. False (and
// nothing changed) where the long way must do it: the value is not a text
// in a block of its own, or the result would need cutting.
bool append_in_place(ExRunningSlot* slot, const char* first, uint32_t first_length, const char* second,
                     uint32_t second_length) {
  if (slot->value.kind != VK_STRING || ev_string_form(&slot->value) != VS_BLOCK) return false;
  const win::HGLOBAL h(static_cast<uint32_t>(ev_get_i32(&slot->value, 8)));
  char* text = h ? static_cast<char*>(mem_deref(h)) : nullptr;
  if (!text) return false;
  const uint32_t room = mem_get_size(h);
  const uint32_t length = static_cast<uint32_t>(strnlen(text, room));
  const uint64_t added = static_cast<uint64_t>(first_length) + second_length;
  if (length >= room || length + added > static_cast<uint64_t>(EV_CONCAT_MAX)) return false;
  const uint32_t size = length + static_cast<uint32_t>(added) + 1;
  if (room < size) {
    uint32_t grown = size + size / 2;
    if (grown > static_cast<uint32_t>(EV_CONCAT_MAX) + 1) grown = static_cast<uint32_t>(EV_CONCAT_MAX) + 1;
    if (!mem_set_size(h, grown, 0)) return false;
    text = static_cast<char*>(mem_deref(h));
  }
  if (first_length) std::memcpy(text + length, first, first_length);
  std::memcpy(text + length + first_length, second, second_length);
  text[size - 1] = '\0';
  ev_put_i32(&slot->value, 4, static_cast<int32_t>(size));
  return true;
}

void run_fast(FastProgram& p) {
  const StopCheck s{scr_window(), ex_engine_running()};
  RunState r{g_state.code, p.begin, p.count, {}, 0};
  ev_fast_resolve(p, g_state.context);
  // The stack's top is kept here and given back to g_sp around anything that
  // may run other code (a nested evaluation starts above it).
  ExprValue* const stack = g_stack;
  const int base = g_state.base;
  const bool may_assign = g_state.no_assign <= 0;
  int sp = g_sp;
  const FastInsn* const code = p.code.data();
  const FastInsn* f = code;
  int32_t symbols[FAST_SYMBOLS_MAX];
  for (int i = 0; i < p.symbols; ++i) symbols[i] = -1;
  // The symbol of a symbol instruction, interned once per evaluation.
  auto symbol = [&](const FastInsn* at) {
    int32_t& n = symbols[at->var2];
    if (n < 0) n = symbol_at(r, at->offset);
    return n;
  };
  for (;;) {
    if (!may_go_on(s)) break;
  next:  // after instructions that cannot fail or reach outside
    switch (f->op) {
      case FX_END:
        g_sp = sp;
        return;
      case FX_PUSH_CELL:
        if (sp >= EV_STACK_SIZE) break;
        stack[sp++] = f->cell;
        ++f;
        goto next;
      case FX_PUSH_TEXT:
        if (sp >= EV_STACK_SIZE) break;
        ev_set_string_borrowed(&stack[sp++], reinterpret_cast<const char*>(r.b + f->offset));
        ++f;
        goto next;
      case FX_PUSH_SYMBOL:
        if (sp >= EV_STACK_SIZE) break;
        ev_set_symbol(symbol(f), &stack[sp++]);
        ++f;
        goto next;
      case FX_PUSH_VAR: {
        const ExRunningSlot* slot = f->v->slot;
        if (sp >= EV_STACK_SIZE || !slot || !slot->held) break;
        ev_copy_value(&stack[sp++], &slot->value);
        ++f;
        goto next;
      }
      case FX_BINARY: {
        if (sp - base < 2) break;
        ExprValue* right = &stack[sp - 1];
        ExprValue* left = right - 1;
        if (int_binary(f->operand, left, right)) {
          --sp;
          ++f;
          goto next;
        }
        g_sp = sp;
        resolve(right);
        resolve(left);
        if (!int_binary(f->operand, left, right)) {
          if (int e = ev_op_binary(f->operand, left, right)) set_error(e);
        }
        ev_free_value(right);
        sp = g_sp - 1;
        ++f;
        continue;
      }
      case FX_BINARY_CELL: {
        if (sp - base < 1 || sp >= EV_STACK_SIZE) break;
        ExprValue* left = &stack[sp - 1];
        ++f;
        if (int_binary(f[-1].operand, left, &f[-1].cell)) goto next;
        g_sp = sp;
        resolve(left);
        if (!int_binary(f[-1].operand, left, &f[-1].cell)) {
          if (int e = ev_op_binary(f[-1].operand, left, &f[-1].cell)) set_error(e);
        }
        sp = g_sp;
        continue;
      }
      case FX_VAR_BINARY: {
        const ExRunningSlot* slot = f->v->slot;
        if (sp + 2 > EV_STACK_SIZE || !slot || !slot->held) break;
        ExprValue* left = &stack[sp++];
        ev_copy_value(left, &slot->value);
        ++f;
        if (int_binary(f[-1].operand, left, &f[-1].cell)) goto next;
        if (int e = ev_op_binary(f[-1].operand, left, &f[-1].cell)) set_error(e);
        continue;
      }
      case FX_POP:
        // Below the evaluation's start there is nothing to drop.
        if (sp > base) ev_free_value(&stack[--sp]);
        ++f;
        goto next;
      case FX_JUMP:
        f = code + f->target;
        goto next;
      case FX_JUMP_FALSE: {
        g_sp = sp;
        if (user_broke()) return;
        ExprValue v;
        pop(&v);
        bool truth;
        if (v.kind == VK_INTEGER) {
          truth = ev_integer(&v) != 0;
        } else {
          resolve(&v);
          truth = ev_to_boolean(&v) != 0;
          ev_free_value(&v);
        }
        sp = g_sp;
        f = truth ? f + 1 : code + f->target;
        continue;
      }
      case FX_AND_JUMP: {
        if (sp - base < 1) break;
        g_sp = sp;
        ExprValue* t = &stack[sp - 1];
        resolve(t);
        const int32_t truth = ev_to_boolean(t);
        if ((f->operand == 1) == (truth != 0)) {
          ev_free_value(&stack[--g_sp]);
          ++f;
        } else {
          f = code + f->target;
        }
        sp = g_sp;
        continue;
      }
      case FX_ASSIGN_POP: {
        if (sp - base < 2 || !may_assign) break;
        ExprValue* value = &stack[sp - 1];
        ExRunningSlot* slot = f->v->slot;
        if (!slot || !same_cell(value - 1, &f->v->ref) || !slot_can_take(value) ||
            (slot->held && ev_is_list_kind(slot->value.kind)))
          break;
        slot_put(slot, *value, f->v->number);
        sp -= 2;
        ++f;
        goto next;
      }
      case FX_APPEND: {
        ExRunningSlot* slot = f->v->slot;
        if (!slot || !slot->held || !may_assign || sp + 3 > EV_STACK_SIZE ||
            !append_in_place(slot, nullptr, 0, reinterpret_cast<const char*>(r.b + f->offset), f->length))
          break;
        ex_notify_trigger(1, static_cast<uint32_t>(f->v->number));
        ++f;
        goto next;
      }
      case FX_APPEND_VAR: {
        // Only a whole number's text goes on here: other values convert by
        // the long way, which also reports their errors.
        ExRunningSlot* slot = f->v->slot;
        const ExRunningSlot* other = f->v2 ? f->v2->slot : nullptr;
        if (!slot || !slot->held || !may_assign || sp + 3 > EV_STACK_SIZE || !other || !other->held ||
            other == slot || other->value.kind != VK_INTEGER)
          break;
        char digits[128];
        const char* number = ev_number_text(&other->value, 1, 0, digits);
        if (!append_in_place(slot, number, static_cast<uint32_t>(std::strlen(number)),
                             reinterpret_cast<const char*>(r.b + f->offset), f->length))
          break;
        ex_notify_trigger(1, static_cast<uint32_t>(f->v->number));
        ++f;
        goto next;
      }
      case FX_STEP: {
        if (sp - base < 1 || sp + 3 > EV_STACK_SIZE) break;
        const ExRunningSlot* slot = f->v->slot;
        ExprValue* t = &stack[sp - 1];
        if (!slot || !slot->held || slot->value.kind != VK_INTEGER || !same_cell(t, &f->v->ref)) break;
        t[1] = *t;
        ev_set_integer(static_cast<int32_t>(static_cast<uint32_t>(ev_integer(&slot->value)) +
                                            static_cast<uint32_t>(static_cast<int32_t>(f->operand))),
                       &t[2]);
        sp += 2;
        ++f;
        goto next;
      }
      case FX_TEST: {
        if (sp - base < 2 || !may_assign) break;
        ExprValue* value = &stack[sp - 1];
        ExRunningSlot* slot = f->v->slot;
        if (!slot || value->kind != VK_INTEGER || !same_cell(value - 1, &f->v->ref) ||
            (slot->held && ev_is_list_kind(slot->value.kind)))
          break;
        const ExprValue* bound = loop_bound(f);
        if (!bound) break;
        slot_put(slot, *value, f->v->number);
        const int truth = loop_truth(f->operand, value, bound);
        sp -= 2;
        if (truth < 0) {
          set_error(truth);
          continue;
        }
        g_sp = sp;
        if (user_broke()) return;
        f = truth ? f + 1 : code + f->target;
        goto next;
      }
      case FX_PUSH_REF_VAR: {
        const ExRunningSlot* slot = f->v->slot;
        if (sp + 2 > EV_STACK_SIZE || !slot || !slot->held) break;
        stack[sp++] = f->cell;
        ev_copy_value(&stack[sp++], &slot->value);
        ++f;
        goto next;
      }
      case FX_BINARY_ASSIGN: {
        // Two integers into a variable that holds no list; else the long way.
        if (sp - base < 3 || !may_assign || !assign_int_result(f, &stack[sp - 2], &stack[sp - 1])) break;
        sp -= 3;
        ++f;
        goto next;
      }
      case FX_CELL_ASSIGN: {
        // The interpreter pushes the number first: no room, no push.
        if (sp - base < 2 || sp >= EV_STACK_SIZE || !may_assign ||
            !assign_int_result(f, &stack[sp - 1], &f->cell))
          break;
        sp -= 2;
        ++f;
        goto next;
      }
      case FX_LOOP: {
        // What FX_STEP and then FX_TEST would do when neither hands over.
        if (sp - base < 1 || sp + 3 > EV_STACK_SIZE || !may_assign) break;
        ExRunningSlot* slot = f->v->slot;
        if (!slot || !slot->held || slot->value.kind != VK_INTEGER || !same_cell(&stack[sp - 1], &f->v->ref))
          break;
        const ExprValue* bound = loop_bound(f);
        if (!bound) break;
        ExprValue value;
        ev_set_integer(static_cast<int32_t>(static_cast<uint32_t>(ev_integer(&slot->value)) +
                                            static_cast<uint32_t>(static_cast<int16_t>(f->length))),
                       &value);
        slot->value = value;
        ex_notify_trigger(1, static_cast<uint32_t>(f->v->number));
        const int truth = loop_truth(f->operand, &value, bound);
        if (truth < 0) {
          set_error(truth);
          continue;
        }
        g_sp = sp;
        if (user_broke()) return;
        f = truth ? f + 2 : code + f->target;
        goto next;
      }
      case FX_CALL: {
        if (sp - base < f->operand) break;
        g_sp = sp;
        call_function(f->operand, f->var);
        sp = g_sp;
        ev_fast_resolve(p, g_state.context);
        ++f;
        continue;
      }
      case FX_INDEX_VAR: {
        const ExRunningSlot* slot = f->v->slot;
        if (sp + 2 > EV_STACK_SIZE || !slot || !slot->held) break;
        ExprValue index = f->cell;
        if (f->from == FX_FROM_VAR) {
          const ExRunningSlot* i = f->v2->slot;
          if (!i || !i->held) break;
          ev_copy_value(&index, &i->value);
        } else if (f->from == FX_FROM_SYMBOL) {
          ev_set_symbol(symbol(f), &index);
        }
        index_get(f, &slot->value, &index, &stack[sp]);
        ++sp;
        ev_free_value(&index);
        ++f;
        goto next;
      }
      case FX_STORE_INDEX: {
        if (sp - base < 3 || !may_assign) break;
        ExprValue* value = &stack[sp - 1];
        ExprValue* index = value - 1;
        ExRunningSlot* slot = f->v->slot;
        if (!slot || !slot->held || !ev_is_list_kind(slot->value.kind) || !same_cell(value - 2, &f->v->ref) ||
            value->kind == VK_VARREF || index->kind == VK_VARREF)
          break;
        g_reached_out = true;
        if (list_has_variable_notice()) {
          // The notice may reach code that assigns the variable: the list
          // is held while it changes.
          g_sp = sp;
          ExprValue list;
          ev_copy_value(&list, &slot->value);
          ev_index_set(&list, index, value);
          ev_free_value(&list);
          ev_fast_resolve(p, g_state.context);
        } else {
          index_set(f, &slot->value, index, value);
        }
        ev_free_value(value);
        ev_free_value(index);
        sp -= 3;
        ++f;
        continue;
      }
      case FX_ORIGINAL:
        break;
    }
    // The interpreter runs what the form does not.
    g_sp = sp;
    uint32_t pc = f->first;
    if (!interpret(r, pc, f->first, f->first + f->count, s)) return;
    sp = g_sp;
    ev_fast_resolve(p, g_state.context);
    const int32_t to = pc < p.count ? p.fast_of[pc] : p.fast_of[p.count];
    if (to < 0) {
      interpret(r, pc, 0, p.count, s);
      return;
    }
    f = code + to;
  }
  g_sp = sp;
}

}  // namespace

IconId ev_current_icon() {
  return g_state.context;
}

int ev_error() {
  return g_state.error;
}

bool ev_may_assign() {
  return g_state.no_assign <= 0;
}

void ev_set_error(int error) {
  g_state.error = error;
}

int ev_stack_depth() {
  return g_sp;
}

void ev_deref(IconId context, const VariableRef& ref, ExprValue* out) {
  ev_init_value(out);
  ex_get_variable(context, static_cast<uint16_t>(ref.number), icon_of(context, ref), out);
}

int ev_eval_bytes(IconId context, const uint8_t* code, uint32_t size, ExprValue* out, int allow_assignments) {
  ev_init_value(out);
  std::shared_ptr<FastProgram> program;
  if (!code || !ev_fast_program(code, size, &program)) return EV_BAD_OPERAND;
  const EvalState saved = g_state;
  g_state.context = context;
  g_state.error = 0;
  g_state.code = code;
  g_state.base = g_sp;
  if (!allow_assignments) ++g_state.no_assign;
  const int held = ev_hold_symbol_names(1);
  // A nested evaluation runs from outside code, so the one around it checks
  // for stops afterwards whatever this one saw.
  const bool outer_reached = g_reached_out, outer_forget = g_forget_names;
  g_reached_out = g_forget_names = false;
  if (program)
    run_fast(*program);
  else
    run(ev_code_begin(code), ev_code_end(code));
  g_reached_out = g_reached_out || outer_reached;
  g_forget_names = g_forget_names || outer_forget;
  ev_hold_symbol_names(held);
  int error = g_state.error;
  if (error) {
    while (g_sp > g_state.base) ev_free_value(&g_stack[--g_sp]);
  }
  if (g_sp - g_state.base == 1) {
    ExprValue v = g_stack[--g_sp];
    if (v.kind == VK_STRING && ev_string_form(&v) == VS_BORROWED) {
      if (ev_copy_value(out, &v) == EV_ERR_MEMORY && !error) error = EXPR_OUT_OF_MEMORY;
    } else if (v.kind == VK_VARREF) {
      ev_deref(context, ev_varref(&v), out);
    } else {
      *out = v;
    }
  } else {
    while (g_sp > g_state.base) ev_free_value(&g_stack[--g_sp]);
  }
  g_state = saved;
  return error == EV_STOPPED ? 0 : error;
}

int ev_eval_code(IconId context, win::HGLOBAL code, ExprValue* out, int allow_assignments) {
  ev_init_value(out);
  if (!code) return EV_BAD_OPERAND;
  const auto* b = static_cast<const uint8_t*>(mem_lock(code));
  const int r = ev_eval_bytes(context, b, mem_get_size(code), out, allow_assignments);
  mem_unlock(code);
  return r;
}
