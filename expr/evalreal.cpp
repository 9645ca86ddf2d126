// The evaluator's operators: arithmetic and concatenation with their
// conversions, comparisons across kinds, and both applied element by
// element to lists; indexing lists by position or property name.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evxvert.h"
#include "expr/list.h"
#include "frame/mem32_w.h"
#include "frame/str.h"

namespace {

bool is_list(const ExprValue* v) {
  return ev_is_list_kind(v->kind);
}

// Element i of a list value for element-wise operators: a property list
// gives its values.
void element_of(const ExprValue* list, int i, ExprValue* out) {
  // Set before the object is looked up, so the caller can free the element even when the list has
  // no object behind it.
  ev_init_value(out);
  ListObjectBase* o = list_object(list);
  if (!o) return;
  if (list->kind == VK_PROPLIST || list->kind == VK_OBJECT)
    static_cast<PropList*>(o)->values().GetAt(i, out);
  else
    o->GetAt(i, out);
}

int count_of(const ExprValue* v) {
  return is_list(v) ? list_count(v) : 0;
}

// A new object of the kind the first list operand's object records, with
// the names of a property list copied.
bool result_like(const ExprValue* first, ExprValue* result) {
  // The kind comes from the object and not from the value, and a value without an object gives an
  // empty VK_LIST. The new object has the same count as the first list, so its positions can be
  // filled by index.
  ListObjectBase* o = list_object(first);
  const int kind = o ? o->kind() : static_cast<int>(VK_LIST);
  const int count = o ? o->Count() : 0;
  ev_init_value(result);
  if (!list_new_object(kind, count, result)) return false;
  if (kind == VK_PROPLIST && o) {
    auto* from = static_cast<PropList*>(o);
    auto* to = static_cast<PropList*>(list_object(result));
    for (int i = 1; i <= count; ++i) {
      ExprValue name;
      ev_init_value(&name);
      from->names().GetAt(i, &name);
      to->names().SetAt(i, &name);
      ev_free_value(&name);
    }
  }
  return true;
}

// The callers free their value right after this call, so the list has to hold its own copy.
// Positions count from 1.
void put_element(ExprValue* result, int i, const ExprValue* value) {
  ListObjectBase* o = list_object(result);
  if (!o) return;
  if (result->kind == VK_PROPLIST)
    static_cast<PropList*>(o)->values().SetAt(i, value);
  else
    o->SetAt(i, value);
}

// Applies the operator element by element and replaces a by a new list shaped like the first list
// operand. A non-list operand is repeated for each element: 10 - [1, 2] gives [9, 8]. With two
// lists the left one sets the length: [1, 2, 3] + [10, 20] gives [11, 22, 3], and extra elements
// on the right are ignored. Nested lists work because ev_op_binary comes back here for an element
// that is itself a list.
int map2(int op, ExprValue* a, const ExprValue* b) {
  const ExprValue* first = is_list(a) ? a : b;
  ExprValue result;
  if (!result_like(first, &result)) return EXPR_OUT_OF_MEMORY;
  const int count = list_count(&result);
  const bool left_list = is_list(a), right_list = is_list(b);
  const int right_count = count_of(b);
  int error = 0;
  for (int i = 1; i <= count && !error; ++i) {
    ExprValue x, y;
    if (left_list)
      element_of(a, i, &x);
    else
      ev_copy_value(&x, a);
    if (left_list && right_list && i > right_count) {
      put_element(&result, i, &x);  // the right list is shorter: kept as it is
      ev_free_value(&x);
      continue;
    }
    if (right_list)
      element_of(b, i, &y);
    else
      ev_copy_value(&y, b);
    error = ev_op_binary(op, &x, &y);
    if (!error) put_element(&result, i, &x);
    ev_free_value(&x);
    ev_free_value(&y);
  }
  // The old list can go only now, since the loop reads its elements from it. This also runs after
  // a failed element, so a then holds the new list, filled up to the failure.
  ev_free_value(a);
  *a = result;
  return error;
}

// Builds a new list and leaves the elements of the old one as they are, so other values that refer
// to the same object don't see the change.
int map1(int op, ExprValue* a) {
  ExprValue result;
  if (!result_like(a, &result)) return EXPR_OUT_OF_MEMORY;
  const int count = list_count(&result);
  int error = 0;
  for (int i = 1; i <= count && !error; ++i) {
    ExprValue x;
    element_of(a, i, &x);
    error = ev_unary(op, &x);
    if (!error) put_element(&result, i, &x);
    ev_free_value(&x);
  }
  ev_free_value(a);
  *a = result;
  return error;
}

// Converts a copy, so the operand keeps its kind. The result may be an integer or a real, and
// callers have to check which.
void to_number(const ExprValue* v, ExprValue* out) {
  ev_copy_value(out, v);
  ev_convert_value(out, VK_NUMBER);
}

double real_of(const ExprValue* v) {
  return v->kind == VK_REAL ? ev_real(v) : static_cast<double>(ev_integer(v));
}

// The text of a list value for ordering; false when it cannot be built.
bool list_text(const ExprValue* v, ExprValue* out) {
  win::HGLOBAL h = list_to_text(v, 1, 0, 0, 0);
  if (!h) return false;
  // The text block now belongs to out, and freeing that value releases it.
  ev_set_string_handle(out, h);
  return true;
}

}  // namespace

int ev_unary(int op, ExprValue* a) {
  // Checked before the list case: an empty list runs no element, so an unknown operator would
  // otherwise pass unnoticed.
  if (op != 5 && op != 6 && op != 15) return EV_BAD_OPERATOR;
  if (is_list(a)) return map1(op, a);
  if (op == 5) return 0;
  if (op == 15) {
    // Operator 15 is logical not and yields the integer 1 or 0, whatever kind the operand had.
    const int32_t truth = ev_to_boolean(a);
    ev_set_integer(truth ? 0 : 1, a);
    return 0;
  }
  if (a->kind != VK_INTEGER && a->kind != VK_REAL) ev_convert_value(a, VK_NUMBER);
  // Negation keeps the number's kind. The integer is negated as unsigned because the lowest value,
  // -2147483648, has no positive counterpart; it wraps to itself without signed overflow.
  if (a->kind == VK_REAL)
    ev_set_real(-ev_real(a), a);
  else
    ev_set_integer(static_cast<int32_t>(0u - static_cast<uint32_t>(ev_integer(a))), a);
  return 0;
}

namespace {

// Appends a text (the text of `b`, when given) to a string held in its own
// block by growing the block; false (nothing changed) when the result would
// need cutting or the block cannot grow.
bool append_to_block(ExprValue* a, const ExprValue* b, const char* tail) {
  // The kept lengths, so that a loop of appends does not count its text
  // again each time.
  const size_t extra = b ? ex_value_text_length(b, tail, SIZE_MAX) : std::strlen(tail);
  // A string value of the VS_BLOCK form keeps its block handle at offset 8 and the byte size,
  // terminator included, at offset 4.
  const win::HGLOBAL h(static_cast<uint32_t>(ev_get_i32(a, 8)));
  const char* text = h ? static_cast<const char*>(mem_lock(h)) : nullptr;
  if (!text) return false;
  const size_t length = ex_value_text_length(a, text, SIZE_MAX);
  // Unlocked before the block is resized. Growing may move the text, so the earlier pointer must
  // not be used again and the block is locked anew for writing.
  mem_unlock(h);
  // Bytes bound characters: a text of at most the limit in bytes needs no cut.
  if (length + extra > static_cast<size_t>(EV_CONCAT_MAX)) return false;
  // Lengths of 29990 and 10 reach the limit of 30000 exactly and still go in place, in a block of
  // 30001 bytes with the terminator.
  const uint32_t size = static_cast<uint32_t>(length + extra + 1);
  if (mem_get_size(h) < size && !mem_set_size(h, size, 0)) return false;
  char* p = static_cast<char*>(mem_lock(h));
  if (!p) return false;
  std::memcpy(p + length, tail, extra);
  p[length + extra] = '\0';
  mem_unlock(h);
  // The stored size must follow the new text, or later reads of the length would miss the appended
  // part.
  ev_put_i32(a, 4, static_cast<int32_t>(size));
  return true;
}

}  // namespace

// Tries to extend the left string in its own block first, which spares copying the whole text on
// each append in a loop. When that is refused, a is still unchanged and the general way below
// converts both sides to strings and builds a new text.
int ev_concat(ExprValue* a, const ExprValue* b) {
  if (a->kind == VK_STRING && a->payload[0] == VS_BLOCK && b->kind == VK_STRING) {
    const char* tail = ex_lock_value_text(b);
    const bool done = append_to_block(a, b, tail);
    ex_unlock_value_text(b);
    if (done) return 0;
  }
  if (a->kind == VK_STRING && a->payload[0] == VS_BLOCK && b->kind == VK_INTEGER) {
    // The integer's text as its conversion writes it, straight onto the block.
    char digits[128];
    if (append_to_block(a, nullptr, ev_number_text(b, 1, 0, digits))) return 0;
  }
  ExprValue y;
  ev_copy_value(&y, b);
  ev_convert_value(a, VK_STRING);
  ev_convert_value(&y, VK_STRING);
  std::string text = ex_lock_value_text(a);
  ex_unlock_value_text(a);
  text += ex_lock_value_text(&y);
  ex_unlock_value_text(&y);
  ev_free_value(&y);
  // Cut to the first 30000 characters.
  if (text.size() > static_cast<size_t>(EV_CONCAT_MAX)) {
    // The size test above counts bytes, while the cut counts whole characters so that none is
    // split. A text of 30001 bytes with one two-byte character has 30000 characters and is kept
    // entire.
    const char* p = text.c_str();
    int chars = 0;
    while (*p && chars < EV_CONCAT_MAX) {
      p = str_next_char(p);
      ++chars;
    }
    text.resize(static_cast<size_t>(p - text.c_str()));
  }
  // The joined text lives in its own buffer by now, so the old value can be freed before the new
  // one is set.
  ev_free_value(a);
  return ev_set_string(a, text.c_str()) ? 0 : EXPR_OUT_OF_MEMORY;
}

// Operators 3, 5 and 6 multiply, add and subtract, and stay integer when both numbers are
// integers. Operators 4 and 37, division and power, always give a real: 7 / 2 is 3.5.
int ev_arith(int op, ExprValue* a, const ExprValue* b) {
  // Two integers: no conversion needed.
  if (a->kind == VK_INTEGER && b->kind == VK_INTEGER && op != 4 && op != 37) {
    // Unsigned arithmetic makes overflow wrap: 2147483647 + 1 gives -2147483648.
    const uint32_t p = static_cast<uint32_t>(ev_integer(a)), q = static_cast<uint32_t>(ev_integer(b));
    switch (op) {
      case 3:
        ev_set_integer(static_cast<int32_t>(p * q), a);
        return 0;
      case 5:
        ev_set_integer(static_cast<int32_t>(p + q), a);
        return 0;
      case 6:
        ev_set_integer(static_cast<int32_t>(p - q), a);
        return 0;
      default:
        return EV_BAD_OPERATOR;
    }
  }
  ExprValue x, y;
  to_number(a, &x);
  to_number(b, &y);
  const bool real = x.kind == VK_REAL || y.kind == VK_REAL || op == 4 || op == 37;
  ExprValue r;
  if (real) {
    const double p = real_of(&x), q = real_of(&y);
    double v = 0;
    switch (op) {
      case 3:
        v = p * q;
        break;
      case 4:
        // A zero divisor gives positive infinity without an error, whatever the dividend, so -1 /
        // 0 and 0 / 0 give it too.
        v = q == 0.0 ? HUGE_VAL : p / q;
        break;
      case 5:
        v = p + q;
        break;
      case 6:
        v = p - q;
        break;
      case 37:
        v = std::pow(p, q);
        break;
      default:
        return EV_BAD_OPERATOR;
    }
    ev_set_real(v, &r);
  } else {
    const uint32_t p = static_cast<uint32_t>(ev_integer(&x)), q = static_cast<uint32_t>(ev_integer(&y));
    uint32_t v = 0;
    switch (op) {
      case 3:
        v = p * q;
        break;
      case 5:
        v = p + q;
        break;
      case 6:
        v = p - q;
        break;
      default:
        return EV_BAD_OPERATOR;
    }
    ev_set_integer(static_cast<int32_t>(v), &r);
  }
  ev_free_value(a);
  *a = r;
  return 0;
}

int ev_op_binary(int op, ExprValue* a, const ExprValue* b) {
  // Rejects unknown operators before the operands are looked at, so that lists without elements
  // report them as well.
  if (op != 3 && op != 4 && op != 5 && op != 6 && op != 35 && op != 37) return EV_BAD_OPERATOR;
  if (is_list(a) || is_list(b)) return map2(op, a, b);
  if (op == 35) return ev_concat(a, b);
  return ev_arith(op, a, b);
}

// Orders by the first difference found: a non-list comes before a list, a kind below VK_PROPLIST
// before the others, then fewer elements before more, and only then the texts are compared. So [9]
// comes before [1, 2] on count alone. Two non-lists count as equal.
int ev_compare_lists(const ExprValue* a, const ExprValue* b) {
  const bool la = is_list(a), lb = is_list(b);
  if (!la) return lb ? -1 : 0;
  if (!lb) return 1;
  const int ga = a->kind >= VK_PROPLIST ? 1 : 0, gb = b->kind >= VK_PROPLIST ? 1 : 0;
  if (ga != gb) return ga < gb ? -1 : 1;
  const int ca = list_count(a), cb = list_count(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  ExprValue ta, tb;
  const bool ha = list_text(a, &ta), hb = list_text(b, &tb);
  int r;
  // A list whose text can't be built comes before one whose text can; two such lists are equal.
  if (!ha || !hb) {
    r = ha == hb ? 0 : (ha ? 1 : -1);
  } else {
    r = ev_compare_text(&ta, &tb);
  }
  if (ha) ev_free_value(&ta);
  if (hb) ev_free_value(&tb);
  return r;
}

// Reduces both operands to one order value c, then tests the relation on it. The tests look for
// exactly -1, 0 or 1, so a branch that gave c as a plain difference would break them.
int ev_compare(int relation, const ExprValue* a, const ExprValue* b) {
  int c;
  if (a->kind == VK_INTEGER && b->kind == VK_INTEGER) {
    const int32_t p = ev_integer(a), q = ev_integer(b);
    c = p < q ? -1 : (p > q ? 1 : 0);
  } else if (is_list(a) || is_list(b)) {
    c = ev_compare_lists(a, b);
  } else if ((a->kind == VK_STRING || a->kind == VK_SYMBOL) &&
             (b->kind == VK_STRING || b->kind == VK_SYMBOL)) {
    c = ev_compare_order(a, b);
  } else if (a->kind == VK_SYMBOL || b->kind == VK_SYMBOL) {
    // A symbol against a value that is neither string nor symbol, such as a number, is compared as
    // text, on copies.
    ExprValue x, y;
    ev_copy_value(&x, a);
    ev_copy_value(&y, b);
    ev_convert_value(&x, VK_STRING);
    ev_convert_value(&y, VK_STRING);
    c = ev_compare_text(&x, &y);
    ev_free_value(&x);
    ev_free_value(&y);
  } else {
    // The remaining pairs, such as a string and a number, compare as numbers. Integers stay out of
    // floating point unless one side is real.
    ExprValue x, y;
    to_number(a, &x);
    to_number(b, &y);
    if (x.kind == VK_REAL || y.kind == VK_REAL) {
      const double p = real_of(&x), q = real_of(&y);
      c = p < q ? -1 : (p > q ? 1 : (p == q ? 0 : 2));  // 2: unordered (not a number)
    } else {
      const int32_t p = ev_integer(&x), q = ev_integer(&y);
      c = p < q ? -1 : (p > q ? 1 : 0);
    }
  }
  // Relations 7 to 12 are equal, greater, less, at most, at least and not equal. With c at 2 only
  // relation 12 holds.
  switch (relation) {
    case 7:
      return c == 0;
    case 8:
      return c == 1;
    case 9:
      return c == -1;
    case 10:
      return c == -1 || c == 0;
    case 11:
      return c == 1 || c == 0;
    case 12:
      return c != 0;
    default:
      return EV_BAD_OPERATOR;
  }
}

void ev_index_get(const ExprValue* list, const ExprValue* index, ExprValue* out) {
  // Each early return and failed lookup leaves out at this initial value, so callers get no error
  // for a bad index.
  ev_init_value(out);
  if (list->kind == VK_PROPLIST || list->kind == VK_OBJECT) {
    if (list_prop_get(list, index, out) != 0) ev_init_value(out);
    return;
  }
  if (list->kind < VK_RECT || list->kind > VK_LIST) return;
  if (index->kind == VK_INTEGER) {
    if (list_get(list, ev_integer(index), out) != 0) ev_init_value(out);
    return;
  }
  // The index belongs to the caller, so a copy is converted to an integer position.
  ExprValue i;
  ev_copy_value(&i, index);
  ev_convert_value(&i, VK_INTEGER);
  if (list_get(list, ev_integer(&i), out) != 0) ev_init_value(out);
  ev_free_value(&i);
}

// The list value itself stays as it is; the change goes to the object it refers to. Results of the
// store aren't passed on, and a value that is no list is silently ignored.
void ev_index_set(const ExprValue* list, const ExprValue* index, const ExprValue* value) {
  if (list->kind == VK_PROPLIST || list->kind == VK_OBJECT) {
    list_prop_set(list, index, value);
    return;
  }
  if (list->kind < VK_RECT || list->kind > VK_LIST) return;
  if (index->kind == VK_INTEGER) {
    list_set(list, ev_integer(index), value);
    return;
  }
  ExprValue i;
  ev_copy_value(&i, index);
  ev_convert_value(&i, VK_INTEGER);
  list_set(list, ev_integer(&i), value);
  ev_free_value(&i);
}
