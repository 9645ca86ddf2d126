// Component values: conversions to and from expression values, text forms
// and the value operations components call.
#include "host/vokvalue.h"

#include <cmath>
#include <cstring>

#include "expr/list.h"
#include "frame/aprintf.h"
#include "frame/fmtnum.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/vokhndl.h"
#include "win/kernel.h"

namespace {

// Converts the values components hold, a kind and one 32-bit word, to and from the program's
// expression values, and offers components a table of operations on them. Integers and symbols sit
// in the word itself, floats and strings in a memory block whose handle it carries, and points,
// rectangles and lists are named by an object slot with counted references. Handles and slots
// coming from a component are checked before use, by live_block, live_text and refer. The
// conversions take a `take` flag that decides whether ownership moves or the content is copied or
// counted again. vok_coerce_value joins both directions to change a value's type.
win::HGLOBAL handle_of(const VokValue* v) {
  return win::handle_from<win::HGLOBAL>(v->data);
}

// A live block of at least `need` bytes: a made-up or freed handle is
// refused before anything reads through it.
bool live_block(win::HGLOBAL h, uint32_t need) {
  // The flags are asked first, because the size and the address mean nothing for a handle that is
  // not valid.
  if (!h || (win::GlobalFlags(h) & win::GMEM_INVALID_HANDLE)) return false;
  return win::GlobalSize(h) >= need && mem_deref(h) != nullptr;
}

// The string block when live and holding a NUL within its size.
bool live_text(win::HGLOBAL h) {
  if (!live_block(h, 1)) return false;
  const void* p = mem_deref(h);
  // The search is bounded by the block's size, so later strlen calls on the text stay inside the
  // block. An empty string needs its one NUL byte.
  return std::memchr(p, 0, win::GlobalSize(h)) != nullptr;
}

// The expression kind a reference value must name.
bool object_kind_fits(uint32_t kind, int object_kind) {
  switch (kind) {
    case VOK_KIND_POINT:
      return object_kind == VK_POINT;
    case VOK_KIND_RECT:
      return object_kind == VK_RECT;
    case VOK_KIND_LIST:
      return object_kind == VK_LIST;
    case VOK_KIND_PROPLIST:
      // Both kinds are accepted because vok_value_from_expr turns both into VOK_KIND_PROPLIST.
      return object_kind == VK_PROPLIST || object_kind == VK_OBJECT;
    default:
      return false;
  }
}

bool is_reference_kind(uint32_t kind) {
  // Relies on the four reference kinds being numbered in one run from point to property list.
  return kind >= VOK_KIND_POINT && kind <= VOK_KIND_PROPLIST;
}

// The cell naming the value's object, without a reference of its own; false
// when the slot holds no object of the value's kind.
bool refer(const VokValue* v, ExprValue* cell) {
  list_refer_to(static_cast<int32_t>(v->data), cell);
  // The kind is compared with what the slot really holds, so a stale slot reused by another kind
  // of object is refused. The cell is then emptied, and the caller has nothing to release.
  if (!object_kind_fits(v->kind, cell->kind)) {
    ev_init_value(cell);
    return false;
  }
  return true;
}

}  // namespace

bool vok_float_of(const VokValue* value, double* out) {
  if (!value || value->kind != VOK_KIND_FLOAT || !live_block(handle_of(value), 8)) return false;
  // Copied bytewise, so the block needs no particular alignment for a double.
  std::memcpy(out, mem_deref(handle_of(value)), 8);
  return true;
}

// A non-null answer leaves the block locked and needs one vok_string_unlock. A null answer has
// locked nothing.
const char* vok_string_lock(const VokValue* value) {
  if (!value || value->kind != VOK_KIND_STRING || !live_text(handle_of(value))) return nullptr;
  return static_cast<const char*>(mem_lock(handle_of(value)));
}

void vok_string_unlock(const VokValue* value) {
  // Looks for a live block but not for the NUL, so a string whose end was overwritten while it was
  // locked still gets its unlock.
  if (value && value->kind == VOK_KIND_STRING && live_block(handle_of(value), 1))
    mem_unlock(handle_of(value));
}

VokResult vok_value_new_float(double d, VokValue* out) {
  win::HGLOBAL h = mem_alloc(8, MEM_MOVABLE);
  if (!h) return VOK_E_NOMEMORY;
  std::memcpy(mem_deref(h), &d, 8);
  *out = VokValue{VOK_KIND_FLOAT, h.v};
  return VOK_OK;
}

VokResult vok_value_new_string(const char* text, VokValue* out) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  // The length is tested before it is narrowed to 32 bits. A null text has become the empty
  // string, a block of one byte.
  win::HGLOBAL h = n <= 0x7FFFFFFF ? mem_new_copy(text, static_cast<uint32_t>(n)) : nullptr;
  if (!h) return VOK_E_NOMEMORY;
  *out = VokValue{VOK_KIND_STRING, h.v};
  return VOK_OK;
}

// Gives up what the value owns: the block of a float or string, or one reference to an object. The
// value ends as kind 0 with data 0, so its old handle cannot be released through it again.
void vok_value_release(VokValue* value) {
  if (!value) return;
  switch (value->kind) {
    case VOK_KIND_FLOAT:
    case VOK_KIND_STRING:
      // Only a live block of the platform's table is freed: a stale or
      // made-up handle is just cleared.
      if (handle_of(value) && !(win::GlobalFlags(handle_of(value)) & win::GMEM_INVALID_HANDLE))
        mem_free(handle_of(value));
      break;
    default:
      if (is_reference_kind(value->kind)) {
        ExprValue cell;
        // The cell from refer carries no reference of its own, so this release gives back the one
        // the value held.
        if (refer(value, &cell)) list_release(&cell);
      }
      break;
  }
  *value = VokValue{0, 0};
}

int32_t vok_value_type_code(const VokValue* value) {
  switch (value ? value->kind : 0) {
    case VOK_KIND_INTEGER:
      return VOK_TYPE_INTEGER;
    case VOK_KIND_SYMBOL:
      return VOK_TYPE_SYMBOL;
    case VOK_KIND_STRING:
      return VOK_TYPE_STRING;
    case VOK_KIND_FLOAT:
      return VOK_TYPE_FLOAT;
    case VOK_KIND_LIST:
      return VOK_TYPE_LIST;
    case VOK_KIND_POINT:
      return VOK_TYPE_POINT;
    case VOK_KIND_RECT:
      return VOK_TYPE_RECT;
    case VOK_KIND_PROPLIST:
      return VOK_TYPE_PROPLIST;
    default:
      return VOK_TYPE_OTHER;
  }
}

// With `take` the content moves and the value is cleared; without it the value stays usable and
// the cell gets its own copy or reference. On failure the value is left as it was and still
// belongs to the caller.
VokResult vok_value_to_expr(VokValue* value, ExprValue* out, int take) {
  ev_init_value(out);
  if (!value) return VOK_E_BADARG;
  switch (value->kind) {
    case VOK_KIND_NONE:
      break;
    case VOK_KIND_INTEGER:
      ev_set_integer(static_cast<int32_t>(value->data), out);
      break;
    case VOK_KIND_SYMBOL:
      ev_set_symbol(static_cast<int32_t>(value->data), out);
      break;
    case VOK_KIND_FLOAT: {
      double d;
      if (!vok_float_of(value, &d)) return VOK_E_BADARG;
      ev_set_real(d, out);
      // The cell holds the number itself, so the block has no further use once the value is taken.
      if (take) mem_free(handle_of(value));
      break;
    }
    case VOK_KIND_STRING: {
      if (!live_text(handle_of(value))) return VOK_E_BADARG;
      if (take) {
        // The block itself passes to the cell. It must not be freed here as the float's block is.
        ev_set_string_handle(out, handle_of(value));
      } else {
        const char* text = vok_string_lock(value);
        const int ok = ev_set_string(out, text);
        vok_string_unlock(value);
        if (!ok) {
          ev_free_value(out);
          ev_init_value(out);
          return VOK_E_NOMEMORY;
        }
      }
      break;
    }
    default:
      if (!is_reference_kind(value->kind) || !refer(value, out)) return VOK_E_BADARG;
      // refer adds no reference. When taking, the value's own passes to the cell; otherwise the
      // cell needs a new one, or two holders would share one count.
      if (!take) list_add_ref(out);
      break;
  }
  if (take) *value = VokValue{0, 0};
  return VOK_OK;
}

// The opposite direction, with the same meaning of `take`. A failure returns before the input cell
// is cleared, so the caller still has to free it.
VokResult vok_value_from_expr(ExprValue* in, VokValue* out, int take) {
  *out = VokValue{0, 0};
  switch (in->kind) {
    case VK_STRING: {
      const char* text = ex_lock_value_text(in);
      // The limit leaves room for the NUL: at most 0x7FFFFFFE bytes of text make a block of
      // 0x7FFFFFFF.
      const size_t n = ex_value_text_length(in, text, 0x7FFFFFFE);
      win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(n + 1), MEM_MOVABLE);
      if (h) {
        std::memcpy(mem_deref(h), text, n);
        static_cast<char*>(mem_deref(h))[n] = '\0';
      }
      // The text is unlocked before the allocation is judged, so that the failure path does not
      // leave the cell locked.
      ex_unlock_value_text(in);
      if (!h) return VOK_E_NOMEMORY;
      *out = VokValue{VOK_KIND_STRING, h.v};
      // The string was copied, not moved, so taking means freeing the cell's original.
      if (take) ev_free_value(in);
      break;
    }
    case VK_INTEGER:
      *out = VokValue{VOK_KIND_INTEGER, static_cast<uint32_t>(ev_integer(in))};
      break;
    case VK_SYMBOL:
      *out = VokValue{VOK_KIND_SYMBOL, static_cast<uint32_t>(ev_integer(in))};
      break;
    case VK_REAL:
      if (VokResult r = vok_value_new_float(ev_real(in), out)) return r;
      break;
    case VK_RECT:
    case VK_POINT:
    case VK_LIST:
    case VK_PROPLIST:
    case VK_OBJECT: {
      // Indexed by the distance from VK_RECT, so the entries must follow the numbering of the
      // expression kinds: rectangle, point, list, property list, object.
      static constexpr uint32_t kKinds[] = {VOK_KIND_RECT, VOK_KIND_POINT, VOK_KIND_LIST, VOK_KIND_PROPLIST,
                                            VOK_KIND_PROPLIST};
      *out = VokValue{kKinds[in->kind - VK_RECT], static_cast<uint32_t>(ev_object_slot(in))};
      if (!take) list_add_ref(in);
      break;
    }
    default:
      return VOK_E_BADARG;
  }
  // The content now belongs to `out`. Emptying the cell without a release keeps a later
  // ev_free_value from giving up the same reference.
  if (take) ev_init_value(in);
  return VOK_OK;
}

// Writes a readable form: symbols with a leading #, strings in quotes, lists by their own text. A
// float or string whose block is not usable is shown as its kind in decimal and its data in
// hexadecimal, so data 31 appears as 1f. The buffer is emptied first and holds valid text also
// when 0 is answered.
int vok_value_to_text(char* buffer, int size, const VokValue* value) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!value) return 0;
  switch (vok_value_type_code(value)) {
    case VOK_TYPE_INTEGER:
      return pf_format(buffer, size, "%ld", static_cast<int32_t>(value->data));
    case VOK_TYPE_SYMBOL: {
      char name[256] = {};
      symdict_name(value->data, name, sizeof name);
      return pf_format(buffer, size, "#%s", name);
    }
    case VOK_TYPE_STRING: {
      const char* text = vok_string_lock(value);
      if (!text) return pf_format(buffer, size, "<%ld, %lx>", value->kind, value->data);
      const int n = pf_format(buffer, size, "\"%s\"", text);
      vok_string_unlock(value);
      return n;
    }
    case VOK_TYPE_FLOAT: {
      double d;
      if (!vok_float_of(value, &d)) return pf_format(buffer, size, "<%ld, %lx>", value->kind, value->data);
      char text[128];
      fmt_format_real(d, 0x80B, text);
      return pf_format(buffer, size, "%s", text);
    }
    case VOK_TYPE_LIST:
    case VOK_TYPE_POINT:
    case VOK_TYPE_RECT:
    case VOK_TYPE_PROPLIST: {
      ExprValue cell;
      // A slot that holds no fitting object gives an empty text, unlike the bad blocks above.
      if (!refer(value, &cell)) return 0;
      win::HGLOBAL h = list_to_text(&cell, 1, 0, 0, 0);
      if (!h) return 0;
      const int n = pf_format(buffer, size, "%s", static_cast<const char*>(mem_lock(h)));
      mem_unlock(h);
      mem_free(h);
      return n;
    }
    default:
      return pf_format(buffer, size, "<%ld, %lx>", value->kind, value->data);
  }
}

int vok_value_text(char* buffer, int size, const void* value) {
  return vok_value_to_text(buffer, size, static_cast<const VokValue*>(value));
}

namespace {

// Copies at most size - 1 bytes, never half a double-byte character.
void copy_cut(char* buffer, uint32_t size, const char* text) {
  if (!buffer || size == 0) return;
  uint32_t n = 0;
  while (text[n] && n + 1 < size) {
    // With size 4 and "ab" followed by a two-byte character, n is 2 at the lead byte and 2 + 2
    // reaches the size, so the result is "ab". A lead byte right before the NUL counts as one
    // byte, which keeps the loop from stepping over the end.
    if (win::IsDBCSLeadByte(static_cast<uint8_t>(text[n])) && text[n + 1]) {
      if (n + 2 >= size) break;
      n += 2;
    } else {
      n += 1;
    }
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

VokResult symbol_from_string(VokInterface*, const char* name, uint32_t* symbol) {
  if (!symbol) return VOK_E_BADARG;
  *symbol = name && *name ? symdict_intern(name, 1) : 0;
  // Symbol 0 means none, so a null or empty name, which is not looked up, also answers the
  // failure.
  return *symbol ? VOK_OK : VOK_E_NOMEMORY;
}

VokResult string_from_symbol(VokInterface*, uint32_t symbol, char* buffer, uint32_t size) {
  char name[256] = {};
  if (!symbol || symdict_name(symbol, name, sizeof name) <= 0) {
    // A failed look-up still leaves an empty string, so the buffer can be used whatever the
    // result.
    if (buffer && size) buffer[0] = '\0';
    return VOK_E_BADARG;
  }
  copy_cut(buffer, size, name);
  return VOK_OK;
}

VokResult get_value_type(VokInterface*, const VokValue* value, int32_t* type) {
  if (type) *type = vok_value_type_code(value);
  return VOK_OK;
}

// Makes the value independent in place: a float or string gets a new block, a reference kind one
// more reference, and other kinds need nothing. The former block is not freed, because it still
// belongs to the value this one was duplicated from. On failure the value is unchanged.
VokResult copy_value(VokInterface*, VokValue* value) {
  if (!value) return VOK_E_BADARG;
  VokValue copy{};
  switch (value->kind) {
    case VOK_KIND_FLOAT: {
      double d;
      if (!vok_float_of(value, &d)) return VOK_E_BADARG;
      if (VokResult r = vok_value_new_float(d, &copy)) return r;
      break;
    }
    case VOK_KIND_STRING: {
      const char* text = vok_string_lock(value);
      if (!text) return VOK_E_NOTSTRING;
      const VokResult r = vok_value_new_string(text, &copy);
      vok_string_unlock(value);
      if (r) return r;
      break;
    }
    default:
      if (is_reference_kind(value->kind)) {
        ExprValue cell;
        if (!refer(value, &cell)) return VOK_E_BADARG;
        list_add_ref(&cell);
      }
      return VOK_OK;
  }
  *value = copy;
  return VOK_OK;
}

VokResult release_value(VokInterface*, VokValue* value) {
  vok_value_release(value);
  return VOK_OK;
}

VokResult integer_from_value(VokInterface*, const VokValue* value, int32_t* out) {
  int32_t result = 0;
  VokResult r = VOK_OK;
  double d;
  if (value && value->kind == VOK_KIND_INTEGER) {
    // The bound lies just under 2^63, about 9.22e18, so the 64-bit conversion is defined;
    // infinities and NaN are refused. Then -2.9 gives -2, and 4294967298.7 gives 2, the low 32
    // bits of 4294967298.
    result = static_cast<int32_t>(value->data);
  } else if (vok_float_of(value, &d) && std::isfinite(d) && std::fabs(d) < 9.2e18) {
    // Toward zero, keeping the low 32 bits of the whole number.
    result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
  } else {
    r = VOK_E_NOTINTEGER;
  }
  if (out) *out = result;
  return r;
}

VokResult symbol_from_value(VokInterface*, const VokValue* value, uint32_t* out) {
  const bool ok = value && value->kind == VOK_KIND_SYMBOL;
  if (out) *out = ok ? value->data : 0;
  return ok ? VOK_OK : VOK_E_BADARG;
}

VokResult float_from_value(VokInterface*, const VokValue* value, double* out) {
  double d = 0.0;
  VokResult r = VOK_OK;
  if (value && value->kind == VOK_KIND_INTEGER) {
    // The word is read as signed: 0xFFFFFFFF becomes -1.0.
    d = static_cast<int32_t>(value->data);
  } else if (!vok_float_of(value, &d)) {
    d = 0.0;
    r = VOK_E_BADARG;
  }
  if (out) *out = d;
  return r;
}

VokResult string_length_from_value(VokInterface*, const VokValue* value, uint32_t* out) {
  const char* text = vok_string_lock(value);
  if (out) *out = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  if (!text) return VOK_E_NOTSTRING;
  vok_string_unlock(value);
  return VOK_OK;
}

VokResult string_from_value(VokInterface*, const VokValue* value, char* buffer, uint32_t size) {
  const char* text = vok_string_lock(value);
  if (!text) return VOK_E_NOTSTRING;
  copy_cut(buffer, size, text);
  vok_string_unlock(value);
  return VOK_OK;
}

// Success leaves the block locked, and the pointer is good until unlock_string_value is called for
// the same value.
VokResult lock_string_value(VokInterface*, const VokValue* value, const char** out) {
  const char* text = vok_string_lock(value);
  if (out) *out = text;
  return text ? VOK_OK : VOK_E_NOTSTRING;
}

VokResult unlock_string_value(VokInterface*, const VokValue* value) {
  if (!value || value->kind != VOK_KIND_STRING || !live_block(handle_of(value), 1)) return VOK_E_NOTSTRING;
  mem_unlock(handle_of(value));
  return VOK_OK;
}

// Reads the numbers of a point or rectangle value; false when it names none.
bool fixed_numbers(const VokValue* value, uint32_t kind, int32_t* numbers) {
  ExprValue cell;
  if (!value || value->kind != kind || !refer(value, &cell)) return false;
  // The cast holds because refer has matched the object's kind. `numbers` must have room for two
  // integers for a point and four for a rectangle.
  static_cast<FixedList*>(list_object(&cell))->GetAll(numbers);
  return true;
}

VokResult point_from_value(VokInterface*, const VokValue* value, VokPoint* out) {
  int32_t n[2] = {0, 0};
  const bool ok = fixed_numbers(value, VOK_KIND_POINT, n);
  // The list keeps h before v, while VokPoint's first field takes the second number: {10, 20} is
  // given out as {20, 10}. value_from_point goes back the other way.
  if (out) *out = ok ? VokPoint{n[1], n[0]} : VokPoint{0, 0};
  return ok ? VOK_OK : VOK_E_NOTPOINT;
}

VokResult rect_from_value(VokInterface*, const VokValue* value, VokRect* out) {
  int32_t n[4] = {0, 0, 0, 0};
  const bool ok = fixed_numbers(value, VOK_KIND_RECT, n);
  // The pairs are swapped here too: numbers 1, 2, 3, 4 fill the VokRect as 2, 1, 4, 3.
  if (out) *out = ok ? VokRect{n[1], n[0], n[3], n[2]} : VokRect{0, 0, 0, 0};
  return ok ? VOK_OK : VOK_E_NOTRECT;
}

VokResult value_from_integer(VokInterface*, int32_t integer, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{VOK_KIND_INTEGER, static_cast<uint32_t>(integer)};
  return VOK_OK;
}

VokResult value_from_symbol(VokInterface*, uint32_t symbol, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{VOK_KIND_SYMBOL, symbol};
  return VOK_OK;
}

VokResult value_from_float(VokInterface*, uint32_t low, uint32_t high, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  // The double arrives as two 32-bit words and is put together bit by bit: 1.0 comes as high
  // 0x3FF00000 and low 0.
  const uint64_t bits = static_cast<uint64_t>(high) << 32 | low;
  double d;
  std::memcpy(&d, &bits, 8);
  return vok_value_new_float(d, out);
}

VokResult value_from_string(VokInterface*, const char* text, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  return vok_value_new_string(text, out);
}

VokResult value_from_string_handle(VokInterface* self, uint32_t handle, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  // Detaching takes the block out of the component's handle table, so the value becomes its owner.
  // A handle that yields no block gives a value of no kind, and the call still succeeds.
  const uint32_t block = vok_handle_detach(vok_handle_table(self), handle);
  *out = VokValue{block ? VOK_KIND_STRING : VOK_KIND_NONE, block};
  return VOK_OK;
}

// `numbers` must hold as many integers as the kind has, two or four.
VokResult new_fixed(int kind, const int32_t* numbers, uint32_t vok_kind, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  ExprValue cell;
  ev_set_integer(0, &cell);
  ListObjectBase* o = list_new_object(kind, 0, &cell);
  if (!o) return VOK_E_NOMEMORY;
  // The cell is not released at the end: its reference to the new object passes to `out`, and
  // vok_value_release gives it back.
  static_cast<FixedList*>(o)->SetAll(numbers);
  *out = VokValue{vok_kind, static_cast<uint32_t>(ev_object_slot(&cell))};
  return VOK_OK;
}

VokResult value_from_point(VokInterface*, const VokPoint* point, VokValue* out) {
  if (!point) return VOK_E_BADARG;
  const int32_t n[2] = {point->h, point->v};
  return new_fixed(VK_POINT, n, VOK_KIND_POINT, out);
}

VokResult value_from_rect(VokInterface*, const VokRect* rect, VokValue* out) {
  if (!rect) return VOK_E_BADARG;
  const int32_t n[4] = {rect->left, rect->top, rect->right, rect->bottom};
  return new_fixed(VK_RECT, n, VOK_KIND_RECT, out);
}

// Filled by position, so the order must stay that of the fields of VokValueOps.
const VokValueOps kValueOps = {
    symbol_from_string,
    string_from_symbol,
    get_value_type,
    copy_value,
    release_value,
    integer_from_value,
    symbol_from_value,
    float_from_value,
    string_length_from_value,
    string_from_value,
    lock_string_value,
    unlock_string_value,
    point_from_value,
    rect_from_value,
    value_from_integer,
    value_from_symbol,
    value_from_float,
    value_from_string,
    value_from_string_handle,
    value_from_point,
    value_from_rect,
};

}  // namespace

const VokValueOps& vok_value_ops() {
  return kValueOps;
}

VokResult vok_coerce_value(VokInterface*, const VokValue* value, int32_t type, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{0, 0};
  int kind;
  switch (type) {
    case VOK_TYPE_INTEGER:
      kind = VK_INTEGER;
      break;
    case VOK_TYPE_STRING:
      kind = VK_STRING;
      break;
    case VOK_TYPE_FLOAT:
      kind = VK_REAL;
      break;
    default:
      return VOK_E_BADARG;
  }
  ExprValue cell;
  // A local copy, since vok_value_to_expr may write to its argument. It is converted with take 0,
  // because the block or reference still belongs to the caller's value.
  VokValue source = value ? *value : VokValue{0, 0};
  // A value of unknown kind converts the empty string.
  if (VokResult r = vok_value_to_expr(&source, &cell, 0)) {
    if (r == VOK_E_NOMEMORY) return r;
    ev_init_value(&cell);
  }
  ev_convert_value(&cell, kind);
  const VokResult r = vok_value_from_expr(&cell, out, 1);
  // After a successful take the cell is already empty and this does nothing more; after a failure
  // it frees the converted content.
  ev_free_value(&cell);
  return r;
}
