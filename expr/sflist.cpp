// The list system functions (making, reading, changing, copying and sorting
// linear and property lists, TypeOf and List) and the rectangle and point
// functions.
#include "expr/sflist.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pending_vars.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sfstatus.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"

namespace {

bool is_list(const ExprValue* v) {
  return ev_is_list_kind(v->kind) && list_object(v);
}
bool is_props(const ExprValue* v) {
  return (v->kind == VK_PROPLIST || v->kind == VK_OBJECT) && list_object(v);
}
PropList* props(const ExprValue* v) {
  return static_cast<PropList*>(list_object(v));
}
int32_t int_of(const ExprValue* v) {
  ExprValue x;
  ev_copy_value(&x, v);
  ev_convert_value(&x, VK_INTEGER);
  return ev_integer(&x);
}

// ---- Linear and property lists ----

int32_t f_addlinear(int argc, ExprValue* args) {
  if (argc < 2 || args[0].kind != VK_LIST || !list_object(&args[0])) return -1;
  auto* l = static_cast<LinearList*>(list_object(&args[0]));
  if (argc == 2) return l->AddSorted(&args[1]) ? 0 : -1;
  const int r = l->InsertAt(ev_integer(&args[2]), &args[1]);
  if (r == 0) l->set_sort_state(0);
  return r;
}

int32_t f_addproperty(int argc, ExprValue* args) {
  if (argc < 3 || !is_props(&args[0])) return -1;
  PropList* p = props(&args[0]);
  if (argc == 3) return p->AddProp(&args[2], &args[1]) == 0 ? 0 : -1;
  const int index = ev_integer(&args[3]);
  if (index > p->Count()) return p->AppendProp(&args[2], &args[1]);
  return p->InsertPropAt(index, &args[1], &args[2]);
}

bool make_array(const ExprValue* value, const int32_t* dims, int n, ExprValue* out) {
  ExprValue fill;
  ev_copy_value(&fill, value);
  ev_init_value(out);
  // The list starts with copies of the value; the fill is consumed.
  *out = fill;
  if (!list_new_object(VK_LIST, dims[0], out)) {
    ev_free_value(&fill);
    ev_init_value(out);
    return false;
  }
  if (n > 1) {
    for (int i = 1; i <= dims[0]; ++i) {
      ExprValue inner;
      if (!make_array(value, dims + 1, n - 1, &inner)) {
        ev_free_value(out);
        ev_init_value(out);
        return false;
      }
      list_set(out, i, &inner);
      ev_free_value(&inner);
    }
  }
  return true;
}

ExprValue* f_array(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc < 2) return cell;
  std::vector<int32_t> dims;
  for (int i = 1; i < argc; ++i) {
    const int32_t d = ev_integer(&args[i]);
    if (d < 0) return cell;
    dims.push_back(d);
  }
  make_array(&args[0], dims.data(), static_cast<int>(dims.size()), cell);
  return cell;
}

int32_t f_listcount(int argc, ExprValue* args) {
  if (argc != 1 || !is_list(&args[0])) return -1;
  return list_count(&args[0]);
}

int32_t f_deleteatindex(int argc, ExprValue* args) {
  if (argc != 2 || !is_list(&args[0])) return -1;
  return list_delete(&args[0], ev_integer(&args[1]));
}

// The first property whose name equals the symbol, names compared without
// regard to case (symbols compare so by their dictionary).
int find_property(PropList* p, const ExprValue* name, int from) {
  ExprValue key;
  ev_copy_value(&key, name);
  if (key.kind != VK_SYMBOL) ev_convert_value(&key, VK_SYMBOL);
  const int n = p->Count();
  for (int i = from < 1 ? 1 : from; i <= n; ++i) {
    ExprValue k;
    ev_init_value(&k);
    p->GetAt(i, &k);
    const bool same = ev_values_equal(&k, &key) || ev_compare_order(&k, &key) == 0;
    ev_free_value(&k);
    if (same) return i;
  }
  return 0;
}

int32_t f_deleteatproperty(int argc, ExprValue* args) {
  if (argc != 2 || !is_props(&args[0])) return -1;
  const int at = find_property(props(&args[0]), &args[1], 1);
  return at ? props(&args[0])->DeleteAt(at) : -1;
}

ExprValue* f_propertyatindex(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc == 2 && is_props(&args[0]) && list_prop_name_at(&args[0], ev_integer(&args[1]), cell) != 0)
    ev_init_value(cell);
  return cell;
}

int32_t f_findvalue(int argc, ExprValue* args) {
  if (argc < 2 || !is_list(&args[0])) return -1;
  const int from = argc >= 3 ? ev_integer(&args[2]) : 1;
  ListObjectBase* o = list_object(&args[0]);
  if (is_props(&args[0])) return props(&args[0])->values().FindElement(from, 0, &args[1]);
  return o->FindElement(from, 0, &args[1]);
}

int32_t f_findproperty(int argc, ExprValue* args) {
  if (argc < 2 || !is_props(&args[0])) return -1;
  const int from = argc >= 3 ? ev_integer(&args[2]) : 1;
  return find_property(props(&args[0]), &args[1], from);
}

int32_t f_setatindex(int argc, ExprValue* args) {
  if (argc != 3 || !is_list(&args[0])) return -1;
  const int32_t index = ev_integer(&args[2]);
  if (is_props(&args[0])) return props(&args[0])->values().SetAt(index, &args[1]);
  return list_object(&args[0])->SetAt(index, &args[1]);
}

int32_t sort_lists(int argc, ExprValue* args, bool by_property) {
  if (argc < 1 || !is_list(&args[0])) return -1;
  int lists = argc;
  int order = 1;
  if (!is_list(&args[argc - 1])) {
    ExprValue o;
    ev_copy_value(&o, &args[argc - 1]);
    order = ev_to_boolean(&o) ? 1 : 2;
    lists = argc - 1;
  }
  const int count = list_count(&args[0]);
  for (int i = 0; i < lists; ++i) {
    if (!is_list(&args[i]) || list_count(&args[i]) != count) return -1;
    if (by_property && !is_props(&args[i])) return -1;
  }
  LinearList* key = nullptr;
  if (by_property)
    key = &props(&args[0])->names();
  else if (is_props(&args[0]))
    key = &props(&args[0])->values();
  else if (args[0].kind == VK_LIST)
    key = static_cast<LinearList*>(list_object(&args[0]));
  if (!key) return -1;  // rectangles and points keep their order
  uint32_t* perm = nullptr;
  if (!key->SortPermutation(order, &perm)) return -1;
  for (int i = 0; i < lists; ++i) {
    if (is_props(&args[i])) {
      props(&args[i])->names().Permute(perm);
      props(&args[i])->values().Permute(perm);
    } else if (args[i].kind == VK_LIST) {
      static_cast<LinearList*>(list_object(&args[i]))->Permute(perm);
    }
    list_notify_holders(ev_object_slot(&args[i]));
  }
  std::free(perm);
  return 0;
}

int32_t f_sortbyvalue(int argc, ExprValue* args) {
  return sort_lists(argc, args, false);
}
int32_t f_sortbyproperty(int argc, ExprValue* args) {
  return sort_lists(argc, args, true);
}

ExprValue* f_valueatindex(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc != 2 || !is_list(&args[0])) return cell;
  const int32_t index = ev_integer(&args[1]);
  const int r =
      is_props(&args[0]) ? props(&args[0])->values().GetAt(index, cell) : list_get(&args[0], index, cell);
  if (r != 0) ev_init_value(cell);
  return cell;
}

bool deep_copy(const ExprValue* from, ExprValue* out) {
  ListObjectBase* o = list_object(from);
  ev_init_value(out);
  if (!o) return false;
  const int kind = from->kind == VK_OBJECT ? static_cast<int>(VK_OBJECT) : o->kind();
  const int count = o->Count();
  if (!list_new_object(kind, count, out)) return false;
  for (int i = 1; i <= count; ++i) {
    ExprValue e, copy;
    ev_init_value(&e);
    if (is_props(from))
      props(from)->values().GetAt(i, &e);
    else
      o->GetAt(i, &e);
    bool ok = true;
    if (ev_is_list_kind(e.kind)) {
      ok = deep_copy(&e, &copy);
    } else {
      copy = e;
      ev_init_value(&e);
    }
    ev_free_value(&e);
    if (!ok) {
      ev_free_value(out);
      ev_init_value(out);
      return false;
    }
    if (is_props(from)) {
      ExprValue name;
      ev_init_value(&name);
      props(from)->names().GetAt(i, &name);
      props(out)->SetPropAt(i, &name, &copy);
      ev_free_value(&name);
    } else {
      list_object(out)->SetAt(i, &copy);
    }
    ev_free_value(&copy);
  }
  return true;
}

ExprValue* f_copylist(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc == 1 && is_list(&args[0])) deep_copy(&args[0], cell);
  return cell;
}

void set_eval_status(int error, const std::string& source, int position, int length) {
  sf_set_eval_status(error, error ? expr_error_text(error, source.c_str(), position, length) : nullptr);
}

ExprValue* f_list(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  int error = 0, position = 0, length = 0;
  std::string source;
  if (argc >= 1) {
    const ExprValue* v = &args[0];
    if (v->kind == VK_LIST && list_object(v)) {
      ev_copy_value(cell, v);
    } else {
      bool parsed = false;
      if (v->kind == VK_STRING) {
        source = ex_lock_value_text(v);
        ex_unlock_value_text(v);
        const size_t first = source.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && source[first] == '[') {
          parsed = true;
          auto mark = [&](int i) {
            if (i >= argc || args[i].kind != VK_STRING) return '\0';
            const char* t = ex_lock_value_text(&args[i]);
            const char c = t[0];
            ex_unlock_value_text(&args[i]);
            return c;
          };
          win::HGLOBAL code = nullptr;
          error = ev_compile(sysfunc_current_context(), source.c_str(), &code, nullptr, 0, mark(1), mark(2),
                             0, &position, &length);
          if (!error) {
            error = ev_eval_code(sysfunc_current_context(), code, cell, 0);
            mem_free(code);
          }
        }
      }
      if (!parsed) {
        ev_init_value(cell);
        if (list_new_object(VK_LIST, 0, cell)) list_append(cell, v);
      }
    }
  }
  set_eval_status(error, source, position, length);
  return cell;
}

int32_t f_typeof(int argc, ExprValue* args) {
  if (argc != 1) return 0;
  const char* name = nullptr;
  switch (args[0].kind) {
    case VK_STRING:
      name = "string";
      break;
    case VK_INTEGER:
      name = "integer";
      break;
    case VK_REAL:
      name = "real";
      break;
    case VK_SYMBOL:
      name = "symbol";
      break;
    case VK_RECT:
      name = "rect";
      break;
    case VK_POINT:
      name = "point";
      break;
    case VK_LIST:
      name = "linearList";
      break;
    case VK_PROPLIST:
      name = "propList";
      break;
    case VK_OBJECT:
      name = "event";
      break;
    default:
      return 0;
  }
  return static_cast<int32_t>(symdict_intern(name, 1));
}

// ---- Rectangles and points ----

bool numbers_of(const ExprValue* v, int kind, int32_t* out) {
  if (v->kind != kind || !list_object(v)) return false;
  static_cast<FixedList*>(list_object(v))->GetAll(out);
  return true;
}

bool new_fixed(int kind, const int32_t* numbers, ExprValue* out) {
  ev_init_value(out);
  ListObjectBase* o = list_new_object(kind, 0, out);
  if (!o) return false;
  static_cast<FixedList*>(o)->SetAll(numbers);
  return true;
}

ExprValue* f_rect(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc == 4) {
    const int32_t n[4] = {int_of(&args[0]), int_of(&args[1]), int_of(&args[2]), int_of(&args[3])};
    new_fixed(VK_RECT, n, cell);
  } else if (argc == 2) {
    int32_t a[2], b[2];
    if (!numbers_of(&args[0], VK_POINT, a) || !numbers_of(&args[1], VK_POINT, b)) return cell;
    const int32_t n[4] = {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1], a[0] > b[0] ? a[0] : b[0],
                          a[1] > b[1] ? a[1] : b[1]};
    new_fixed(VK_RECT, n, cell);
  }
  return cell;
}

ExprValue* f_point(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc != 2) return cell;
  const int32_t n[2] = {ev_integer(&args[0]), ev_integer(&args[1])};
  new_fixed(VK_POINT, n, cell);
  return cell;
}

int32_t change_rect(int argc, ExprValue* args, bool inflate) {
  int32_t r[4];
  if (argc != 3 || !numbers_of(&args[0], VK_RECT, r)) return -1;
  const int32_t dx = ev_integer(&args[1]), dy = ev_integer(&args[2]);
  if (inflate) {
    r[0] -= dx;
    r[1] -= dy;
    r[2] += dx;
    r[3] += dy;
  } else {
    r[0] += dx;
    r[1] += dy;
    r[2] += dx;
    r[3] += dy;
  }
  static_cast<FixedList*>(list_object(&args[0]))->SetAll(r);
  return 0;
}

int32_t f_inflaterect(int argc, ExprValue* args) {
  return change_rect(argc, args, true);
}
int32_t f_offsetrect(int argc, ExprValue* args) {
  return change_rect(argc, args, false);
}

int32_t f_pointinrect(int argc, ExprValue* args) {
  int32_t r[4], p[2];
  if (argc != 2 || !numbers_of(&args[0], VK_RECT, r) || !numbers_of(&args[1], VK_POINT, p)) return 0;
  return r[0] <= p[0] && p[0] <= r[2] && r[1] <= p[1] && p[1] <= r[3] ? 1 : 0;
}

ExprValue* combine(ExprValue* cell, int argc, ExprValue* args, bool intersect) {
  ev_init_value(cell);
  int32_t a[4], b[4];
  if (argc != 2 || !numbers_of(&args[0], VK_RECT, a) || !numbers_of(&args[1], VK_RECT, b)) return cell;
  auto lo = [](int32_t x, int32_t y) { return x < y ? x : y; };
  auto hi = [](int32_t x, int32_t y) { return x > y ? x : y; };
  const int32_t n[4] = {
      intersect ? hi(a[0], b[0]) : lo(a[0], b[0]), intersect ? hi(a[1], b[1]) : lo(a[1], b[1]),
      intersect ? lo(a[2], b[2]) : hi(a[2], b[2]), intersect ? lo(a[3], b[3]) : hi(a[3], b[3])};
  new_fixed(VK_RECT, n, cell);
  return cell;
}

ExprValue* f_intersect(ExprValue* cell, int argc, ExprValue* args) {
  return combine(cell, argc, args, true);
}
ExprValue* f_unionrect(ExprValue* cell, int argc, ExprValue* args) {
  return combine(cell, argc, args, false);
}

}  // namespace

const SfBody kSflistBodies[] = {
    {31209, sf_entry(f_addlinear)},
    {31210, sf_entry(f_addproperty)},
    {31211, sf_entry(f_array)},
    {31212, sf_entry(f_listcount)},
    {31213, sf_entry(f_deleteatindex)},
    {31214, sf_entry(f_deleteatproperty)},
    {31215, sf_entry(f_propertyatindex)},
    {31216, sf_entry(f_findvalue)},
    {31217, sf_entry(f_findproperty)},
    {31218, sf_entry(f_setatindex)},
    {31219, sf_entry(f_sortbyvalue)},
    {31220, sf_entry(f_sortbyproperty)},
    {31221, sf_entry(f_valueatindex)},
    {31222, sf_entry(f_copylist)},
    {31046, sf_entry(f_list)},
    {31239, sf_entry(f_typeof)},
    {31225, sf_entry(f_rect)},
    {31226, sf_entry(f_point)},
    {31227, sf_entry(f_inflaterect)},
    {31228, sf_entry(f_pointinrect)},
    {31229, sf_entry(f_intersect)},
    {31230, sf_entry(f_offsetrect)},
    {31231, sf_entry(f_unionrect)},
};
const int kSflistBodyCount = static_cast<int>(sizeof kSflistBodies / sizeof kSflistBodies[0]);
