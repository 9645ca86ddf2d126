// Lists for components: the lending layer over the expression language's
// list operations, and the three list interfaces.
#include "host/voklist.h"

#include "expr/list.h"
#include "host/vokvalue.h"

namespace {

// Runs list operations for components on the expression language's own lists, keeping the
// component's list object rather than copying it. Each dv_ operation on an existing list makes a
// Lend, which moves the list into an ExprValue, converts the arguments as copies, and moves the
// list back when it goes out of scope. Values made by an operation travel the other way through
// give_out. The interface functions further down mostly add a check of the list kind before the
// dv_ call, and the tables at the end publish them. A result is zero on success, which the code
// relies on when it tests results directly.
VokResult map_result(int r) {
  if (r == EV_OK) return VOK_OK;
  return r == EV_ERR_ARGUMENT ? VOK_E_BADARG : VOK_E_NOMEMORY;
}

// Null is refused here too, so a Lend may be made from a null list.
bool is_list(const VokValue* v) {
  return v && (v->kind == VOK_KIND_LIST || v->kind == VOK_KIND_PROPLIST);
}

// The list lent to the expression language for one operation, its argument
// values converted as copies; the destructor gives the list back into the
// same component value and frees the copies.
struct Lend {
  VokValue* list;
  ExprValue cell{};
  // Two slots are enough because no operation here passes more than a property and a value. arg
  // does not check the bound, so an operation with a third argument needs a larger array.
  ExprValue args[2]{};
  int nargs = 0;
  VokResult result = VOK_OK;

  // Takes the list out of the component's value (flag 1). On failure list becomes null, which
  // tells the destructor that there is nothing to give back.
  explicit Lend(VokValue* l) : list(l) {
    if (!is_list(l)) {
      list = nullptr;
      result = VOK_E_BADARG;
      return;
    }
    if (vok_value_to_expr(l, &cell, 1) != VOK_OK) {
      // A value whose object is gone: nothing was taken.
      list = nullptr;
      result = VOK_E_BADARG;
    }
  }
  bool ok() const { return result == VOK_OK; }
  // Converts an argument without consuming it; false (result set) on failure.
  const ExprValue* arg(const VokValue* v) {
    // After any failure each later call gives null as well, and result keeps the first error. An
    // operation with two arguments can therefore test only the last one: if the property fails,
    // the value is null too.
    if (!ok()) return nullptr;
    // The conversion works on a local copy with flag 0, so the caller keeps its value. A null
    // argument stands for the empty value {0, 0}.
    VokValue copy = v ? *v : VokValue{0, 0};
    ExprValue* slot = &args[nargs];
    const VokResult r = vok_value_to_expr(&copy, slot, 0);
    if (r != VOK_OK) {
      result = r;
      return nullptr;
    }
    // Counted only after success, so the destructor frees just the slots that were filled.
    nargs++;
    return slot;
  }
  // Runs after the return expression has been evaluated, so an operation may still use cell and
  // result in its return statement. The list also goes back when the operation on it failed.
  ~Lend() {
    for (int i = 0; i < nargs; ++i) ev_free_value(&args[i]);
    if (list) vok_value_from_expr(&cell, list, 1);
  }
};

// An out value made from an expression value, taking it over.
VokResult give_out(ExprValue* e, VokValue* out) {
  const VokResult r = vok_value_from_expr(e, out, 1);
  // On success the contents belong to out; only on failure are they still to be freed here. Either
  // way the caller must not free e afterwards.
  if (r != VOK_OK) ev_free_value(e);
  return r;
}

}  // namespace

VokResult dv_new_list(VokValue* out, uint32_t kind) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{0, 0};
  // out is already empty at this point, so a refused kind leaves no stale value in it.
  if (kind != VOK_KIND_LIST && kind != VOK_KIND_PROPLIST) return VOK_E_BADARG;
  ExprValue cell;
  ev_init_value(&cell);
  if (!list_new_object(kind == VOK_KIND_LIST ? VK_LIST : VK_PROPLIST, 0, &cell)) return VOK_E_NOMEMORY;
  return give_out(&cell, out);
}

VokResult dv_append(VokValue* list, const VokValue* value) {
  Lend l(list);
  const ExprValue* v = l.arg(value);
  return v ? map_result(list_append(&l.cell, v)) : l.result;
}

VokResult dv_add_prop(VokValue* list, const VokValue* prop, const VokValue* value) {
  Lend l(list);
  const ExprValue* p = l.arg(prop);
  const ExprValue* v = l.arg(value);
  if (!v) return l.result;
  // Any failure of the append itself is reported as lack of memory, without the distinction that
  // map_result makes.
  return list_prop_append(&l.cell, p, v) == EV_OK ? VOK_OK : VOK_E_NOMEMORY;
}

// out must not be the list's own value, because it is cleared before the list is lent. The same
// holds for the other operations that give a value out.
VokResult dv_get_prop(VokValue* list, const VokValue* prop, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{0, 0};
  Lend l(list);
  const ExprValue* p = l.arg(prop);
  if (!p) return l.result;
  ExprValue e;
  ev_init_value(&e);
  if (VokResult r = map_result(list_prop_get(&l.cell, p, &e))) {
    // give_out, which would take e over, is not reached on this path, so e is freed here.
    ev_free_value(&e);
    return r;
  }
  return give_out(&e, out);
}

VokResult dv_set_prop(VokValue* list, const VokValue* prop, const VokValue* value) {
  Lend l(list);
  const ExprValue* p = l.arg(prop);
  const ExprValue* v = l.arg(value);
  if (!v) return l.result;
  return list_prop_set(&l.cell, p, v) == EV_OK ? VOK_OK : VOK_E_NOMEMORY;
}

// Gives the property name at the position; dv_get_at gives the value there. The range check is
// left to list_prop_name_at.
VokResult dv_get_prop_at(VokValue* list, int32_t position, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{0, 0};
  Lend l(list);
  if (!l.ok()) return l.result;
  ExprValue e;
  ev_init_value(&e);
  if (VokResult r = map_result(list_prop_name_at(&l.cell, position, &e))) {
    ev_free_value(&e);
    return r;
  }
  return give_out(&e, out);
}

// A value that is no list counts 0, the same answer as an empty list.
int32_t dv_count(VokValue* list) {
  Lend l(list);
  return l.ok() ? list_count(&l.cell) : 0;
}

VokResult dv_get_at(VokValue* list, int32_t position, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{0, 0};
  Lend l(list);
  if (!l.ok()) return l.result;
  ExprValue e;
  ev_init_value(&e);
  int r;
  // A linear list leaves p null and goes on to list_get. For a property list the values are read
  // directly, with the range checked first: with 3 entries, positions 1 to 3 pass, while 0 and 4
  // give EV_ERR_ARGUMENT, which becomes VOK_E_BADARG.
  if (PropList* p = l.cell.kind == VK_LIST ? nullptr : static_cast<PropList*>(list_object(&l.cell))) {
    // The value of the entry at the position.
    r = position < 1 || position > p->Count() ? EV_ERR_ARGUMENT : p->values().GetAt(position, &e);
  } else {
    r = list_get(&l.cell, position, &e);
  }
  if (VokResult m = map_result(r)) {
    ev_free_value(&e);
    return m;
  }
  return give_out(&e, out);
}

VokResult dv_set_at(VokValue* list, int32_t position, const VokValue* value) {
  Lend l(list);
  const ExprValue* v = l.arg(value);
  if (!v) return l.result;
  // Positions start at 1 and setting does not extend the list: with 3 entries, position 4 is
  // refused.
  if (position < 1 || position > list_count(&l.cell)) return VOK_E_BADARG;
  return map_result(list_set(&l.cell, position, v));
}

VokResult dv_set_prop_at(VokValue* list, int32_t position, const VokValue* prop, const VokValue* value) {
  Lend l(list);
  const ExprValue* p = l.arg(prop);
  const ExprValue* v = l.arg(value);
  if (!v) return l.result;
  if (position < 1 || position > list_count(&l.cell)) return VOK_E_BADARG;
  return map_result(list_prop_set_at(&l.cell, position, p, v));
}

VokResult dv_insert_at(VokValue* list, int32_t position, const VokValue* value) {
  Lend l(list);
  const ExprValue* v = l.arg(value);
  if (!v) return l.result;
  // Inserting also accepts the place just after the last entry: with 3 entries, 1 to 4 are valid,
  // and an empty list takes only 1.
  if (position < 1 || position > list_count(&l.cell) + 1) return VOK_E_BADARG;
  return map_result(list_insert(&l.cell, position, v));
}

VokResult dv_insert_prop_at(VokValue* list, int32_t position, const VokValue* prop, const VokValue* value) {
  Lend l(list);
  const ExprValue* p = l.arg(prop);
  const ExprValue* v = l.arg(value);
  if (!v) return l.result;
  if (position < 1 || position > list_count(&l.cell) + 1) return VOK_E_BADARG;
  return map_result(list_prop_insert(&l.cell, position, p, v));
}

VokResult dv_delete_at(VokValue* list, int32_t position) {
  Lend l(list);
  if (!l.ok()) return l.result;
  // An empty list has a count of 0, so every position is refused.
  if (position < 1 || position > list_count(&l.cell)) return VOK_E_BADARG;
  return map_result(list_delete(&l.cell, position));
}

// The last argument of list_find selects the search: 1 here for values, 0 in dv_find_prop for
// property names. A failed conversion also answers 0, so 0 alone does not prove that the value is
// absent.
int32_t dv_find_value(VokValue* list, const VokValue* value) {
  Lend l(list);
  const ExprValue* v = l.arg(value);
  return v ? list_find(&l.cell, v, 1) : 0;
}

int32_t dv_find_prop(VokValue* list, const VokValue* prop) {
  Lend l(list);
  const ExprValue* p = l.arg(prop);
  // A linear list has no property names, so it is answered without a search.
  if (!p || l.cell.kind == VK_LIST) return 0;
  return list_find(&l.cell, p, 0);
}

namespace {

// Operations for one list kind refuse the other.
bool linear(const VokValue* list) {
  return list && list->kind == VOK_KIND_LIST;
}
bool props(const VokValue* list) {
  return list && list->kind == VOK_KIND_PROPLIST;
}

VokResult new_list(VokInterface*, VokValue* out) {
  return dv_new_list(out, VOK_KIND_LIST);
}
VokResult new_prop_list(VokInterface*, VokValue* out) {
  return dv_new_list(out, VOK_KIND_PROPLIST);
}
VokResult append_value(VokInterface*, VokValue* list, const VokValue* value) {
  return linear(list) ? dv_append(list, value) : VOK_E_BADARG;
}
int32_t count(VokInterface*, VokValue* list) {
  return dv_count(list);
}
VokResult get_value_at(VokInterface*, VokValue* list, int32_t position, VokValue* out) {
  if (!linear(list)) {
    // dv_get_at normally clears out, but it is not reached for the wrong kind, so the clearing is
    // done here.
    if (out) *out = VokValue{0, 0};
    return VOK_E_BADARG;
  }
  return dv_get_at(list, position, out);
}
VokResult set_value_at(VokInterface*, VokValue* list, int32_t position, const VokValue* value) {
  return linear(list) ? dv_set_at(list, position, value) : VOK_E_BADARG;
}
VokResult add_prop(VokInterface*, VokValue* list, const VokValue* prop, const VokValue* value) {
  return props(list) ? dv_add_prop(list, prop, value) : VOK_E_BADARG;
}
VokResult get_prop_value(VokInterface*, VokValue* list, const VokValue* prop, VokValue* out) {
  if (!props(list)) {
    if (out) *out = VokValue{0, 0};
    return VOK_E_BADARG;
  }
  return dv_get_prop(list, prop, out);
}
VokResult set_prop_value(VokInterface*, VokValue* list, const VokValue* prop, const VokValue* value) {
  return props(list) ? dv_set_prop(list, prop, value) : VOK_E_BADARG;
}
VokResult get_prop_name_at(VokInterface*, VokValue* list, int32_t position, VokValue* out) {
  if (!props(list)) {
    if (out) *out = VokValue{0, 0};
    return VOK_E_BADARG;
  }
  return dv_get_prop_at(list, position, out);
}
// Serves both the linear and the property interface, so the kind is not checked. position may be
// null; otherwise it receives 0 when nothing was found.
VokResult get_pos(VokInterface*, VokValue* list, const VokValue* value, int32_t* position) {
  const int32_t at = dv_find_value(list, value);
  if (position) *position = at;
  return at ? VOK_OK : VOK_E_BADARG;
}
VokResult insert_value_at(VokInterface*, VokValue* list, int32_t position, const VokValue* value) {
  return linear(list) ? dv_insert_at(list, position, value) : VOK_E_BADARG;
}
VokResult delete_at(VokInterface*, VokValue* list, int32_t position) {
  return dv_delete_at(list, position);
}
VokResult get_prop_at(VokInterface*, VokValue* list, int32_t position, VokValue* prop, VokValue* out) {
  if (prop) *prop = VokValue{0, 0};
  if (out) *out = VokValue{0, 0};
  if (!props(list) || !prop || !out) return VOK_E_BADARG;
  if (VokResult r = dv_get_prop_at(list, position, prop)) return r;
  if (VokResult r = dv_get_at(list, position, out)) {
    // The name has already been handed out, so it is released to avoid giving the caller half a
    // pair along with an error.
    vok_value_release(prop);
    return r;
  }
  return VOK_OK;
}
VokResult set_prop_at(VokInterface*, VokValue* list, int32_t position, const VokValue* prop,
                      const VokValue* value) {
  return props(list) ? dv_set_prop_at(list, position, prop, value) : VOK_E_BADARG;
}
VokResult insert_prop_at(VokInterface*, VokValue* list, int32_t position, const VokValue* prop,
                         const VokValue* value) {
  return props(list) ? dv_insert_prop_at(list, position, prop, value) : VOK_E_BADARG;
}
// Finds the property, then deletes by position, in two separate lends with the list back in its
// value between them. dv_find_prop answers 0 for a linear list, so that kind is refused without a
// check of its own.
VokResult delete_prop(VokInterface*, VokValue* list, const VokValue* prop) {
  const int32_t at = dv_find_prop(list, prop);
  return at ? dv_delete_at(list, at) : VOK_E_BADARG;
}

// The entries are positional, so their order must match the members of the table's type.
const VokDvListOps kListOps = {
    {},
    new_list,
    append_value,
    count,
    get_value_at,
    set_value_at,
    new_prop_list,
    add_prop,
    get_prop_value,
    set_prop_value,
    get_prop_name_at,
};
const VokDvLinearListOps kLinearOps = {
    {}, new_list, count, get_value_at, set_value_at, append_value, get_pos, insert_value_at, delete_at,
};
// count, get_pos and delete_at are the same functions as in the linear table, since they accept
// either kind of list.
const VokDvPropListOps kPropOps = {
    {},      new_prop_list,  count,     get_prop_at, set_prop_at, add_prop, get_prop_value, set_prop_value,
    get_pos, insert_prop_at, delete_at, delete_prop,
};

}  // namespace

const VokDvListOps& vok_dv_list_ops() {
  return kListOps;
}
const VokDvLinearListOps& vok_dv_linear_list_ops() {
  return kLinearOps;
}
const VokDvPropListOps& vok_dv_prop_list_ops() {
  return kPropOps;
}
