// Operations on list cells as the evaluator and the system functions use
// them, and the text form of every list kind.
#include <cstring>

#include "expr/list.h"
#include "frame/str.h"

namespace {

// The bracket and separator texts, loaded once from the string table.
const char* list_text(uint16_t offset) {
  // The offset counts from LIST_TEXT_BASE and must be below 8; anything higher reads as an empty
  // text. Each slot holds 15 characters and the NUL. The separate loaded flags keep a text that is
  // really empty from being fetched again at every call, and the static storage keeps a returned
  // pointer good across later calls.
  static char texts[8][16];
  static bool loaded[8];
  if (offset >= 8) return "";
  if (!loaded[offset]) {
    texts[offset][0] = '\0';
    str_load_resource(texts[offset], sizeof texts[offset], LIST_TEXT_BASE, offset);
    loaded[offset] = true;
  }
  return texts[offset];
}

// Writes a string element between double quotes, escaping when asked.
bool put_quoted(ListTextSink* sink, const char* text, bool escape) {
  if (!sink->put("\"")) return false;
  if (!escape) {
    if (!sink->put(text)) return false;
  } else {
    // `run` marks the first character not written yet, so plain stretches go out in one append.
    // For a"b the quote flushes a, its escape follows, `run` moves on to b, and the final NUL
    // flushes b.
    const char* run = text;
    for (const char* p = text;; ++p) {
      const char* esc = nullptr;
      switch (*p) {
        case '\r':
          esc = "\\r";
          break;
        case '\t':
          esc = "\\t";
          break;
        case '"':
          esc = "\\\"";
          break;
        case '\\':
          esc = "\\\\";
          break;
        default:
          break;
      }
      // The NUL takes the same branch as an escape so that the tail is flushed too. The length
      // test skips the empty stretch between two escapes in a row.
      if (esc || !*p) {
        if (p > run && !flex_append(&sink->buffer, run, static_cast<uint32_t>(p - run))) return false;
        if (!*p) break;
        if (!sink->put(esc)) return false;
        run = p + 1;
      }
    }
  }
  return sink->put("\"");
}

// Null stands both for a cell of the wrong kind and for one whose object is gone, so callers need
// one test before they use the object.
PropList* props_of(const ExprValue* cell) {
  if (!cell || (cell->kind != VK_PROPLIST && cell->kind != VK_OBJECT)) return nullptr;
  return static_cast<PropList*>(list_object(cell));
}

// Kinds 5, 6 and 7: the cell operations that take any sequence.
ListObjectBase* sequence_of(const ExprValue* cell) {
  // The range test relies on these three kinds being numbered in a row. Property lists fall
  // outside it, so list_append or list_set on one answers EV_ERR_ARGUMENT; they have the list_prop
  // functions.
  if (!cell || cell->kind < VK_RECT || cell->kind > VK_LIST) return nullptr;
  return list_object(cell);
}

}  // namespace

bool ListTextSink::put(const char* text) {
  const size_t n = std::strlen(text);
  // An empty text adds nothing but still reports a failure met earlier.
  if (n == 0) return !buffer.failed;
  return flex_append(&buffer, text, static_cast<uint32_t>(n)) != 0;
}

// ---- Text form ----

int ListObjectBase::WriteText(ListTextSink* sink, const ListTextStyle& style) {
  // A nested list comes back here through WriteElement, so one sink collects the whole text, inner
  // brackets included. The first failure ends the writing at every level and is reported as
  // EV_ERR_MEMORY.
  if (!sink->put(list_text(open_text_))) return EV_ERR_MEMORY;
  if (WriteElements(sink, style)) return EV_ERR_MEMORY;
  if (!sink->put(list_text(close_text_))) return EV_ERR_MEMORY;
  return 0;
}

int ListObjectBase::WriteElements(ListTextSink* sink, const ListTextStyle& style) {
  const int n = Count();
  for (int i = 1; i <= n; ++i) {
    if (WriteElement(sink, i, i < n, style)) return EV_ERR_MEMORY;
  }
  return 0;
}

int ListObjectBase::WriteElement(ListTextSink* sink, int index, bool not_last, const ListTextStyle& style) {
  // A working cell: the conversion below rewrites it and not the list's element. No path returns
  // before ev_free_value, so a failed write still frees it.
  ExprValue e;
  ev_init_value(&e);
  GetAt(index, &e);
  bool ok = true;
  if (ev_is_list_kind(e.kind)) {
    if (ListObjectBase* inner = list_object(&e)) {
      ok = inner->WriteText(sink, style) == 0;
    } else {
      // A reference to an object that is gone reads as an empty list.
      ok = sink->put(list_text(LIST_TEXT_OPEN)) && sink->put(list_text(LIST_TEXT_CLOSE));
    }
  } else {
    // Must be noted before the conversion, after which every value is a string: the string "1" is
    // written with quotes, the integer 1 without.
    const bool quoted = e.kind == VK_STRING;
    ev_convert_value_fmt(&e, VK_STRING, style.use_defaults, style.format_flags);
    const char* text = ex_lock_value_text(&e);
    ok = quoted ? put_quoted(sink, text, style.escape != 0) : sink->put(text);
    ex_unlock_value_text(&e);
  }
  ev_free_value(&e);
  if (ok && not_last) {
    // A style separator of 0 keeps the list's own separator text. Any other character is written
    // with a blank after it, so ';' gives "; ".
    if (style.separator == 0) {
      ok = sink->put(list_text(separator_text_));
    } else {
      const char sep[3] = {style.separator, ' ', '\0'};
      ok = sink->put(sep);
    }
  }
  return ok ? 0 : EV_ERR_MEMORY;
}

win::HGLOBAL list_to_text(const ExprValue* cell, int use_defaults, uint32_t format_flags, int escape,
                          char separator) {
  ListObjectBase* object = ev_is_list_kind(cell->kind) ? list_object(cell) : nullptr;
  if (!object) return nullptr;
  ListTextSink sink;
  if (!flex_begin(&sink.buffer, 256, 256)) return nullptr;
  const ListTextStyle style{use_defaults, format_flags, escape, separator};
  object->WriteText(&sink, style);
  // Appends the closing NUL directly, because put would drop an empty text.
  flex_append(&sink.buffer, "", 1);
  uint32_t size = 0;
  return flex_finish(&sink.buffer, &size);
}

// ---- Cell operations ----

int list_count(const ExprValue* cell) {
  ListObjectBase* o = ev_is_list_kind(cell->kind) ? list_object(cell) : nullptr;
  return o ? o->Count() : 0;
}

// The const covers the cell, not the object behind it: the object is changed in place, and every
// cell that refers to it sees the new element.
int list_append(const ExprValue* list, const ExprValue* value) {
  ListObjectBase* o = sequence_of(list);
  return o ? o->Append(value) : EV_ERR_ARGUMENT;
}

int list_insert(const ExprValue* list, int index, const ExprValue* value) {
  ListObjectBase* o = sequence_of(list);
  return o ? o->InsertAt(index, value) : EV_ERR_ARGUMENT;
}

int list_prop_insert(const ExprValue* list, int index, const ExprValue* name, const ExprValue* value) {
  PropList* p = props_of(list);
  return p ? p->InsertPropAt(index, name, value) : EV_ERR_ARGUMENT;
}

int list_delete(const ExprValue* list, int index) {
  ListObjectBase* o = ev_is_list_kind(list->kind) ? list_object(list) : nullptr;
  return o ? o->DeleteAt(index) : EV_ERR_ARGUMENT;
}

// Answers a position from 1, or 0 when nothing matches or there is no list. A property list is
// searched by name unless in_values is set.
int list_find(const ExprValue* list, const ExprValue* value, int in_values) {
  if (PropList* p = props_of(list)) {
    return in_values ? p->values().FindElement(1, 0, value) : p->FindElement(1, 0, value);
  }
  ListObjectBase* o = ev_is_list_kind(list->kind) ? list_object(list) : nullptr;
  return o ? o->FindElement(1, 0, value) : 0;
}

int list_get(const ExprValue* list, int index, ExprValue* out) {
  ListObjectBase* o = sequence_of(list);
  if (!o) return EV_ERR_ARGUMENT;
  // An index outside 1 to Count is refused here and `out` stays as it was. list_set leaves the
  // index to SetAt.
  if (index < 1 || index > o->Count()) return EV_ERR_ARGUMENT;
  return o->GetAt(index, out);
}

int list_set(const ExprValue* list, int index, const ExprValue* value) {
  ListObjectBase* o = sequence_of(list);
  return o ? o->SetAt(index, value) : EV_ERR_ARGUMENT;
}

int list_prop_append(const ExprValue* list, const ExprValue* name, const ExprValue* value) {
  PropList* p = props_of(list);
  // AppendProp takes the value first and the name second, the reverse of InsertPropAt and
  // SetPropAt.
  return p ? p->AppendProp(value, name) : EV_ERR_ARGUMENT;
}

int list_prop_get(const ExprValue* list, const ExprValue* name, ExprValue* out) {
  PropList* p = props_of(list);
  if (!p) return EV_ERR_ARGUMENT;
  // Names and values share their positions: a name found at 2 has its value at 2 of values().
  // Position 0 means not found, which is an error here and leaves `out` alone.
  const int at = p->FindElement(1, 0, name);
  if (!at) return EV_ERR_ARGUMENT;
  return p->values().GetAt(at, out);
}

int list_prop_set(const ExprValue* list, const ExprValue* name, const ExprValue* value) {
  PropList* p = props_of(list);
  if (!p) return EV_ERR_ARGUMENT;
  const int at = p->FindElement(1, 0, name);
  // Unlike list_prop_get, a missing name is no error: the pair is added. An existing name keeps
  // its position and only its value changes.
  if (!at) return p->AppendProp(value, name);
  return p->values().SetAt(at, value);
}

int list_prop_set_at(const ExprValue* list, int index, const ExprValue* name, const ExprValue* value) {
  PropList* p = props_of(list);
  return p ? p->SetPropAt(index, name, value) : EV_ERR_ARGUMENT;
}

int list_prop_name_at(const ExprValue* list, int index, ExprValue* out) {
  PropList* p = props_of(list);
  if (!p) return EV_ERR_ARGUMENT;
  if (index < 1 || index > p->Count()) return EV_ERR_ARGUMENT;
  return p->GetAt(index, out);
}
