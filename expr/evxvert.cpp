// Value cells: making, copying, freeing and locking cells, conversions between
// kinds, truth, equality and order.
#include "expr/evxvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "expr/list.h"
#include "frame/fmtnum.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/record.h"

namespace {

// Starts at 0 until ev_set_list_separator stores another character. ev_convert_value_fmt hands it
// to list_to_text whenever a list becomes a string, so changing it alters the text of later
// conversions only.
char g_list_separator = 0;
// Slot that VS_STATE cells are read through. Such a cell keeps just a 16-bit record number, so
// changing the slot redirects every state cell already made. At 0 they all read as empty text.
int g_state_slot = 0;
const char kEmpty[1] = {'\0'};

constexpr uint32_t kRealDefaultFlags = 0x80B;
constexpr int kNumberReadLimit = 49;
// Longest symbol text kept, counting its "#". Buffers are declared two bytes larger: "#" goes at
// index 0, the name from index 1, and symbol_text forces a NUL at index 130.
constexpr int kSymbolTextMax = 130;

void clear(ExprValue* v) {
  std::memset(v, 0, sizeof *v);
}

// Relies on a zeroed cell already being an inline string: neither the kind nor the storage tag is
// written, so VK_STRING and VS_INLINE must both be 0. The length counts the NUL and may be at most
// 8. The cell is cleared before the copy, so the text must not lie inside the same cell.
void put_inline(ExprValue* v, const char* text, int32_t length_with_nul) {
  clear(v);
  ev_put_i32(v, 4, length_with_nul);
  std::memcpy(reinterpret_cast<uint8_t*>(v) + 8, text, static_cast<size_t>(length_with_nul));
}

win::HGLOBAL block_handle(const ExprValue* v) {
  return win::HGLOBAL(static_cast<uint32_t>(ev_get_i32(v, 8)));
}

// A word list "A,B,C" split at commas; the text must equal one word whole.
bool in_word_list(const char* list, const char* text) {
  const char* p = list;
  while (*p) {
    const char* comma = std::strchr(p, ',');
    size_t n = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
    // A word of 64 characters or more does not fit here and is passed over without ending the
    // search.
    char word[64];
    if (n < sizeof word) {
      std::memcpy(word, p, n);
      word[n] = '\0';
      if (str_compare_nocase(word, text) == 0) return true;
    }
    if (!comma) break;
    p = comma + 1;
  }
  return false;
}

// The flag is set only when the resource gave some text, so a failed load is tried again on the
// next call. Until then the list is empty and matches nothing.
const char* word_list(int id, char (&cache)[64], bool& loaded) {
  if (!loaded) {
    cache[0] = '\0';
    loaded = str_load_resource(cache, sizeof cache, id, 0) > 0;
  }
  return cache;
}

// The decimal integer at the start of the first 49 bytes: blanks, one sign,
// digits; nothing readable gives 0. Values past 32 bits are held at the limit.
int32_t read_integer(const char* text) {
  int i = 0;
  while (i < kNumberReadLimit && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < kNumberReadLimit && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < kNumberReadLimit && text[i] >= '0' && text[i] <= '9') {
    // Digits past 2^40 are still consumed but no longer added, which keeps the 64-bit value from
    // overflowing. By then it is already beyond 32 bits, so the clamping below gives the right
    // limit: "99999999999999" yields 2147483647.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The C-locale reading of a decimal number from at most `limit` bytes.
double read_real(const char* text, int limit) {
  char buffer[128];
  int n = 0;
  while (n < limit && n < static_cast<int>(sizeof buffer) - 1 && text[n]) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = '\0';
  const char* p = buffer;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0.0;
  // from_chars ignores the locale but skips no blanks and takes no plus sign, hence the handling
  // of both above. When nothing is readable it leaves value untouched, and the result is zero.
  auto result = std::from_chars(p, buffer + n, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small to represent: infinity or zero, as the C reader
    // gives them.
    bool tiny = false;
    // from_chars reports both extremes with the same error, so the sign of the exponent tells them
    // apart: "1e400" becomes infinity, "1e-400" becomes 0.
    for (const char* q = p; q < result.ptr; ++q) {
      if (*q == 'e' || *q == 'E') {
        tiny = q[1] == '-';
        break;
      }
    }
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// Decides the kind when any number will do. Ten or more characters count as real even when all are
// digits, so "1234567890" becomes a real while "12345" stays an integer. An exponent alone does
// not count: "1e5" goes to read_integer, which stops at the "e" and gives 1.
bool text_is_real(const char* text) {
  if (std::strlen(text) >= 10) return true;
  if (std::strchr(text, '.')) return true;
  const char mark = g_intl.decimal_char;
  return mark && std::strchr(text, mark) != nullptr;
}

// Reads a string cell's text into a number cell of the kind asked.
void string_to(ExprValue* v, int kind) {
  // The text may lie inside the cell itself or in its block, so the result is built in a separate
  // cell. Only after the unlock may the old value be freed and replaced.
  const char* text = ex_lock_value_text(v);
  ExprValue out;
  if (kind == VK_INTEGER) {
    int word = ev_boolean_word(text);
    ev_set_integer(word >= 0 ? word : read_integer(text), &out);
  } else if (kind == VK_REAL) {
    ev_set_real(read_real(text, kNumberReadLimit), &out);
  } else if (kind == VK_SYMBOL) {
    // One leading "#" is dropped, so "#foo" and "foo" intern the same name. This also lets the
    // text made by symbol_text convert back to its symbol.
    const char* name = text[0] == '#' ? text + 1 : text;
    ev_set_symbol(static_cast<int32_t>(symdict_intern(name, 1)), &out);
  } else {  // number
    if (text_is_real(text))
      ev_set_real(read_real(text, kNumberReadLimit), &out);
    else {
      int word = ev_boolean_word(text);
      ev_set_integer(word >= 0 ? word : read_integer(text), &out);
    }
  }
  ex_unlock_value_text(v);
  ev_free_value(v);
  *v = out;
}

int32_t real_to_int(double d) {
  if (std::isnan(d)) return 0;
  double t = std::trunc(d);
  if (t >= -9.2e18 && t <= 9.2e18)
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(t)));
  return 0;
}

// Converts a list-kind value to another list kind: a new object with as many
// empty elements, filled element by element until a step fails.
void list_to_list(ExprValue* v, int kind) {
  // The source object belongs to the cell, so the cell is released only after the copying.
  // Elements from the failing step on stay as the new object made them. If no target can be made,
  // the result is an empty string cell, which callers can tell by its kind.
  ListObjectBase* source = list_object(v);
  int count = source ? source->Count() : 0;
  ExprValue result;
  ev_init_value(&result);
  ListObjectBase* target = list_new_object(kind, count, &result);
  if (target && source) {
    for (int i = 1; i <= count; ++i) {
      ExprValue element;
      ev_init_value(&element);
      if (source->GetAt(i, &element) != 0) break;
      int r = target->SetAt(i, &element);
      ev_free_value(&element);
      if (r != 0) break;
    }
  }
  ev_free_value(v);
  if (!target) ev_init_value(&result);
  *v = result;
}

// Names of symbols met while an evaluation holds the cache: a property list
// searched by name compares its symbols' texts on every look-up, and the
// dictionary's own look-up goes through its movable blocks each time.
struct CachedName {
  // One remembered symbol. The text includes the leading "#", as symbol_text returns it.
  int32_t number;
  char text[kSymbolTextMax + 2];
};
// Above 0 the name and order caches are read and filled; at 0 they are bypassed, and
// ev_hold_symbol_names has emptied them.
int g_name_hold = 0;
CachedName g_names[8];
int g_name_count = 0;
int g_name_next = 0;

// The text a symbol converts to ("#name") in a buffer of kSymbolTextMax + 2.
const char* symbol_text(const ExprValue* v, char* text) {
  const int32_t number = ev_integer(v);
  if (g_name_hold > 0) {
    for (int i = 0; i < g_name_count; ++i) {
      // A hit returns the cache slot, not the caller's buffer, so callers must use the returned
      // pointer. It stays good only until that slot is refilled by a later miss.
      if (g_names[i].number == number) return g_names[i].text;
    }
  }
  text[0] = '#';
  symdict_name(static_cast<uint32_t>(number), text + 1, kSymbolTextMax);
  text[kSymbolTextMax] = '\0';
  if (g_name_hold > 0) {
    // The slots are refilled in a ring, the ninth name replacing the first. The count stops at 8
    // and bounds the search, so slots left over from before a reset are not matched.
    CachedName& slot = g_names[g_name_next];
    g_name_next = (g_name_next + 1) % 8;
    if (g_name_count < 8) ++g_name_count;
    slot.number = number;
    std::memcpy(slot.text, text, sizeof slot.text);
  }
  return text;
}

}  // namespace

namespace {
// The order of two symbols by their texts, kept as long as the texts are.
struct SymbolOrder {
  // The pair is kept in the order it was asked: a against b and b against a take separate entries,
  // and neither lookup finds the other.
  int32_t a, b;
  int order;
};
SymbolOrder g_orders[4];
int g_order_count = 0;
int g_order_next = 0;

int symbol_order_of(const ExprValue* a, const ExprValue* b) {
  const int32_t na = ev_integer(a), nb = ev_integer(b);
  if (g_name_hold > 0) {
    for (int i = 0; i < g_order_count; ++i) {
      if (g_orders[i].a == na && g_orders[i].b == nb) return g_orders[i].order;
    }
  }
  char name_a[kSymbolTextMax + 2], name_b[kSymbolTextMax + 2];
  // The first text is copied out: finding the second may put it where the
  // first one was kept.
  const char* ta = symbol_text(a, name_a);
  if (ta != name_a) std::memcpy(name_a, ta, sizeof name_a);
  const int r = str_compare(name_a, symbol_text(b, name_b));
  const int order = r < 0 ? -1 : (r > 0 ? 1 : 0);
  if (g_name_hold > 0) {
    g_orders[g_order_next] = SymbolOrder{na, nb, order};
    g_order_next = (g_order_next + 1) % 4;
    if (g_order_count < 4) ++g_order_count;
  }
  return order;
}
}  // namespace

// Equal numbers mean the same symbol, so the answer is 0 without fetching a text. Otherwise the
// names decide, not the numbers.
int ev_symbol_order(const ExprValue* a, const ExprValue* b) {
  return ev_integer(a) == ev_integer(b) ? 0 : symbol_order_of(a, b);
}

// Sets the level outright rather than counting, so nested users must put back the value returned.
// For example, an outer call sets 1 and gets 0, an inner one sets 2 and gets 1. Restoring 1 keeps
// the caches; restoring 0 empties them. Negative levels count as 0.
int ev_hold_symbol_names(int level) {
  const int old = g_name_hold;
  g_name_hold = level > 0 ? level : 0;
  if (g_name_hold == 0) ev_forget_symbol_names();
  return old;
}

// Resetting the counts is enough, since the searches look no further than them. Entries are
// matched by symbol number alone, so this must run if a number may come to stand for another text
// during a hold.
void ev_forget_symbol_names() {
  g_name_count = 0;
  g_name_next = 0;
  g_order_count = 0;
}

// ---- Makers ----

int ev_set_string(ExprValue* v, const char* text) {
  // Up to seven characters fit inline with their NUL: "abcdefg" needs 8 bytes and stays in the
  // cell, "abcdefgh" needs 9 and gets a block. The previous content is overwritten without being
  // freed, so a cell that owns something must be released first.
  if (!text) text = kEmpty;
  const size_t length = std::strlen(text) + 1;
  if (length <= 8) {
    put_inline(v, text, static_cast<int32_t>(length));
    return 1;
  }
  win::HGLOBAL h = length <= 0x7FFFFFFF ? mem_new_copy(text, static_cast<uint32_t>(length)) : nullptr;
  // Without memory the cell still becomes a valid string, cut to its first seven characters; the 0
  // returned is the only sign of the loss.
  if (!h) {
    char head[8];
    std::memcpy(head, text, 7);
    head[7] = '\0';
    put_inline(v, head, 8);
    return 0;
  }
  clear(v);
  v->payload[0] = VS_BLOCK;
  ev_put_i32(v, 4, static_cast<int32_t>(length));
  ev_put_i32(v, 8, static_cast<int32_t>(h.v));
  return 1;
}

// Takes over the handle in every case: it ends up owned by the cell or is freed here, so the
// caller must not use or free it afterwards. The result is the text's length with its NUL.
int32_t ev_set_string_handle(ExprValue* v, win::HGLOBAL handle) {
  if (!handle) {
    clear(v);
    return 1;
  }
  const uint32_t size = mem_get_size(handle);
  const char* text = static_cast<const char*>(mem_lock(handle));
  const void* nul = text ? std::memchr(text, 0, size) : nullptr;
  uint32_t length = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - text) : size;
  if (length == size) {
    // No terminating NUL inside the block: make room for one.
    mem_unlock(handle);
    // For example, a 5-byte block holding "hello" with no NUL grows to 6 bytes, and byte 5 is set
    // to zero. The block is unlocked for the resize and locked again, because a movable block may
    // have a new address.
    if (!mem_realloc(handle, size + 1, MEM_MOVABLE_ZERO)) {
      mem_free(handle);
      clear(v);
      return 1;
    }
    text = static_cast<const char*>(mem_lock(handle));
    const_cast<char*>(text)[size] = '\0';
  }
  const int32_t with_nul = static_cast<int32_t>(length + 1);
  if (with_nul <= 8) {
    // Short text moves into the cell, so it is copied out first: the block is gone by the time
    // put_inline runs.
    char copy[8];
    std::memcpy(copy, text, static_cast<size_t>(with_nul));
    mem_unlock(handle);
    mem_free(handle);
    put_inline(v, copy, with_nul);
    return with_nul;
  }
  mem_unlock(handle);
  clear(v);
  v->payload[0] = VS_BLOCK;
  ev_put_i32(v, 4, with_nul);
  ev_put_i32(v, 8, static_cast<int32_t>(handle.v));
  return with_nul;
}

// Saves the scan for a block whose size is exactly the text plus its NUL. Only the last byte is
// checked, so the caller must know there is no earlier NUL, or the stored length would be too
// large. Blocks of 8 bytes or less, and those without a final NUL, take the ordinary way.
int32_t ev_set_string_exact(ExprValue* v, win::HGLOBAL handle) {
  const uint32_t size = handle ? mem_get_size(handle) : 0;
  const char* text = size > 8 ? static_cast<const char*>(mem_deref(handle)) : nullptr;
  if (!text || text[size - 1] != '\0' || size > 0x7FFFFFFFu) return ev_set_string_handle(v, handle);
  clear(v);
  v->payload[0] = VS_BLOCK;
  ev_put_i32(v, 4, static_cast<int32_t>(size));
  ev_put_i32(v, 8, static_cast<int32_t>(handle.v));
  return static_cast<int32_t>(size);
}

// Stores the pointer, not the characters, so the text must outlive the cell. Freeing the cell
// leaves the text alone, while ev_copy_value_held gives the copy its own characters.
void ev_set_string_borrowed(ExprValue* v, const char* text) {
  clear(v);
  v->payload[0] = VS_BORROWED;
  ev_put_i32(v, 4, static_cast<int32_t>(std::strlen(text ? text : kEmpty) + 1));
  const char* p = text ? text : kEmpty;
  std::memcpy(reinterpret_cast<uint8_t*>(v) + 8, &p, sizeof p);
}

// The length is stored as given and must count the NUL: ex_value_text_length expects the
// terminator at length - 1 and otherwise counts the characters itself.
void ev_set_string_view(ExprValue* v, const char* text, int32_t length) {
  clear(v);
  v->payload[0] = VS_BORROWED;
  ev_put_i32(v, 4, length);
  std::memcpy(reinterpret_cast<uint8_t*>(v) + 8, &text, sizeof text);
}

// Only the id is kept, low half at byte 8 and high half at byte 10: 0x00051234 is stored as 0x1234
// and 0x0005. The record is fetched at each lock.
void ev_set_string_record(ExprValue* v, uint32_t record_id, int32_t length) {
  clear(v);
  v->payload[0] = VS_RECORD;
  ev_put_i32(v, 4, length);
  ev_put_u16(v, 8, static_cast<uint16_t>(record_id & 0xFFFF));
  ev_put_u16(v, 10, static_cast<uint16_t>(record_id >> 16));
}

void ev_set_string_state(ExprValue* v, uint16_t record_number, int32_t length) {
  clear(v);
  v->payload[0] = VS_STATE;
  ev_put_i32(v, 4, length);
  ev_put_u16(v, 8, record_number);
}

// ---- Queries and life ----

int ev_copy_value_held(ExprValue* dst, const ExprValue* src) {
  if (src->kind == VK_STRING) {
    if (src->payload[0] == VS_INLINE) {
      ExprValue copy = *src;
      copy.spare = 0;
      *dst = copy;
      return 0;
    }
    // Block, record, state and borrowed texts all become text the copy owns, inline again if short
    // enough. The copy therefore does not depend on the source's lifetime or on the state slot.
    ExprValue out;
    const char* text = ex_lock_value_text(src);
    int ok = ev_set_string(&out, text);
    ex_unlock_value_text(src);
    *dst = out;
    return ok ? 0 : EV_ERR_MEMORY;
  }
  if (ev_is_list_kind(src->kind)) {
    const ExprValue copy = *src;
    // A list copy shares the object and adds a reference. The cell is written even when the
    // reference is refused, so the caller must look at the result before using it.
    int r = list_add_ref(&copy) < 0 ? EV_ERR_STALE : 0;
    *dst = copy;
    return r;
  }
  *dst = *src;
  return 0;
}

// Only block strings and lists own anything; record, state and borrowed cells need no release.
// Clearing the handle makes a second call on a string cell harmless, and the cell then reads as
// empty.
void ev_free_value_held(ExprValue* v) {
  if (v->kind == VK_STRING) {
    if (v->payload[0] == VS_BLOCK) {
      if (win::HGLOBAL h = block_handle(v)) mem_free(h);
      ev_put_i32(v, 8, 0);
    }
  } else if (ev_is_list_kind(v->kind)) {
    list_release(v);
  }
}

// Each call must be paired with ex_unlock_value_text on the unchanged cell, and the pointer is
// good only until then. For a state cell the slot must not change in between either, because
// unlocking works the record id out again from it.
const char* ex_lock_value_text(const ExprValue* v) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(v);
  switch (v->payload[0]) {
    case VS_INLINE:
      return reinterpret_cast<const char*>(b + 8);
    case VS_BLOCK: {
      win::HGLOBAL h = block_handle(v);
      const char* p = h ? static_cast<const char*>(mem_lock(h)) : nullptr;
      return p ? p : kEmpty;
    }
    case VS_RECORD:
    case VS_STATE: {
      RecordId id = v->payload[0] == VS_RECORD
                        ? (static_cast<uint32_t>(ev_get_u16(v, 10)) << 16) | ev_get_u16(v, 8)
                        : rm_make_id(g_state_slot, ev_get_u16(v, 8));
      if (v->payload[0] == VS_STATE && g_state_slot == 0) return kEmpty;
      win::HGLOBAL h = rm_get_record(id);
      if (!h) return kEmpty;
      const char* p = static_cast<const char*>(mem_lock(h));
      // The text must end inside the record; a record without its NUL reads
      // as empty rather than running past its end.
      if (!p || !std::memchr(p, 0, mem_get_size(h))) {
        // Both the lock and the hold are given back here, since the caller receives the shared
        // empty text. The unlock repeats the NUL test to know that nothing is left to release.
        if (p) mem_unlock(h);
        rm_release_record(id, 0);
        return kEmpty;
      }
      return p;
    }
    case VS_BORROWED: {
      const char* p;
      std::memcpy(&p, b + 8, sizeof p);
      return p ? p : kEmpty;
    }
    default:
      return kEmpty;
  }
}

std::string ev_value_as_text(const ExprValue* v) {
  ExprValue copy;
  ev_init_value(&copy);
  // A copy memory could not hold reads as the empty text, never as
  // whatever the cell held before.
  if (ev_copy_value(&copy, v) != 0) return {};
  // Conversion replaces a cell's content, so it is done on the copy and the caller's value keeps
  // its kind.
  ev_convert_value(&copy, VK_STRING);
  std::string s = ex_lock_value_text(&copy);
  ex_unlock_value_text(&copy);
  ev_free_value(&copy);
  return s;
}

size_t ex_value_text_length(const ExprValue* v, const char* text, size_t limit) {
  if (v->kind == VK_STRING && v->payload[0] == VS_BLOCK) {
    // Every maker of a block cell keeps the text's length with its NUL;
    // it is used only where the block really ends the text there.
    const int32_t kept = ev_get_i32(v, 4);
    const win::HGLOBAL h = block_handle(v);
    if (kept >= 1 && h && static_cast<uint32_t>(kept) <= mem_get_size(h) && text[kept - 1] == '\0')
      return std::min(static_cast<size_t>(kept - 1), limit);
  } else if (v->kind == VK_STRING && v->payload[0] == VS_BORROWED) {
    // A literal's length is counted when its cell is made, and a view's is
    // checked against its variable's block.
    const int32_t kept = ev_get_i32(v, 4);
    if (kept >= 1 && text[kept - 1] == '\0') return std::min(static_cast<size_t>(kept - 1), limit);
  }
  // Inline, record and state texts are counted here, as are those whose kept length failed its
  // check. No more than limit bytes are looked at.
  return strnlen(text, limit);
}

void ex_unlock_value_text(const ExprValue* v) {
  switch (v->payload[0]) {
    case VS_BLOCK:
      if (win::HGLOBAL h = block_handle(v)) mem_unlock(h);
      break;
    case VS_RECORD:
    case VS_STATE: {
      if (v->payload[0] == VS_STATE && g_state_slot == 0) break;
      RecordId id = v->payload[0] == VS_RECORD
                        ? (static_cast<uint32_t>(ev_get_u16(v, 10)) << 16) | ev_get_u16(v, 8)
                        : rm_make_id(g_state_slot, ev_get_u16(v, 8));
      if (win::HGLOBAL held = rm_get_record(id)) {
        // The hold just taken, and the lock and hold taken by
        // ex_lock_value_text, which gave those back itself when the record
        // had no NUL.
        rm_release_record(id, 0);
        if (std::memchr(mem_deref(held), 0, mem_get_size(held))) {
          mem_unlock(held);
          rm_release_record(id, 0);
        }
      }
      break;
    }
    default:
      break;
  }
}

// ---- Texts ----

int ev_boolean_word(const char* text) {
  static char true_words[64], false_words[64];
  static bool true_loaded = false, false_loaded = false;
  // The true words are tried first, ignoring case. The -1 for neither list lets the callers go on
  // to read the text as a number.
  if (in_word_list(word_list(53, true_words, true_loaded), text)) return 1;
  if (in_word_list(word_list(54, false_words, false_loaded), text)) return 0;
  return -1;
}

char* ev_number_text(const ExprValue* v, int use_defaults, uint32_t format_flags, char* out) {
  if (v->kind == VK_REAL)
    fmt_format_real(ev_real(v), use_defaults ? kRealDefaultFlags : format_flags, out);
  else
    fmt_format_int(ev_integer(v), use_defaults ? 0 : format_flags, out);
  // A value below one is written with its zero before the decimal mark
  // (0.5, -0.25), as authors read numbers.
  char* p = out[0] == '-' ? out + 1 : out;
  if (*p && (*p < '0' || *p > '9') && *p != '#') {
    // The move takes the NUL along, so out needs one byte beyond the formatted text. A text
    // starting with "#" is left as it is.
    std::memmove(p + 1, p, std::strlen(p) + 1);
    *p = '0';
  }
  return out;
}

char ev_get_list_separator() {
  return g_list_separator;
}

char ev_set_list_separator(char c) {
  char old = g_list_separator;
  g_list_separator = c;
  return old;
}

void ev_set_state_file_slot(int slot) {
  g_state_slot = slot;
}

int ev_state_file_slot() {
  return g_state_slot;
}

double ev_text_to_real(const char* text) {
  // Reads up to 99 characters, where string cells are converted from their first 49.
  return read_real(text ? text : kEmpty, 99);
}

// Reads the 80-bit extended format stored low byte first: eight mantissa bytes, then 15 exponent
// bits with the sign on top. The value is mantissa * 2^(exponent - 16383 - 63). For 1.0 the
// mantissa is 2^63 and the exponent 16383, giving 2^63 * 2^-63. Exponent 0 is scaled as 1, as
// denormals require.
void ev_extended_to_double(const uint8_t* b, double* out) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
  const int exponent = ((b[9] & 0x7F) << 8) | b[8];
  const bool negative = (b[9] & 0x80) != 0;
  long double value;
  if (exponent == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the fraction decides between infinity and
    // NaN.
    value = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  } else {
    // Exact in long double where it has a 64-bit mantissa; the one rounding
    // is the cast to double below.
    value = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  *out = static_cast<double>(negative ? -value : value);
}

// ---- Conversions ----

int ev_convert_value(ExprValue* v, int kind) {
  return ev_convert_value_fmt(v, kind, 1, 0);
}

// Converts in place, releases what the old value owned and returns the kind the cell ends up with.
// That can differ from the one asked: VK_NUMBER gives an integer or a real, and a list that cannot
// be created leaves an empty string. Callers needing a certain kind should test the result.
int ev_convert_value_fmt(ExprValue* v, int kind, int use_defaults, uint32_t format_flags) {
  const int source = v->kind;
  if (kind == VK_ANY) return source;
  if (kind == VK_NUMBER) {
    if (source == VK_INTEGER || source == VK_REAL) return source;
  } else if (kind == source) {
    return source;
  }
  if (source == VK_VARREF) {
    // A reference is resolved before use; one that reaches a conversion
    // counts as the empty string.
    ev_init_value(v);
    return ev_convert_value_fmt(v, kind, use_defaults, format_flags);
  }
  if (ev_is_list_kind(source)) {
    if (ev_is_list_kind(kind)) {
      list_to_list(v, kind);
      return v->kind;
    }
    ExprValue out;
    if (kind == VK_STRING) {
      win::HGLOBAL h = list_to_text(v, use_defaults, format_flags, 0, g_list_separator);
      ev_set_string_handle(&out, h);
    } else if (kind == VK_REAL) {
      ev_set_real(0.0, &out);
    } else if (kind == VK_SYMBOL) {
      ev_set_symbol(0, &out);
    } else {
      ev_set_integer(0, &out);
    }
    // The list is released only now because list_to_text above still reads it.
    ev_free_value(v);
    *v = out;
    return v->kind;
  }
  if (ev_is_list_kind(kind)) {
    // A plain value does not become an element: it is dropped and the result is an empty list.
    ev_free_value(v);
    ExprValue empty;
    ev_init_value(&empty);
    if (!list_new_object(kind, 0, &empty)) ev_init_value(&empty);
    *v = empty;
    return v->kind;
  }
  switch (source) {
    case VK_STRING:
      string_to(v, kind);
      break;
    case VK_INTEGER: {
      const int32_t x = ev_integer(v);
      if (kind == VK_STRING) {
        // The text is formatted in a local buffer first, since setting the string overwrites the
        // number. Number cells own nothing, so no release is needed.
        char text[128];
        ev_number_text(v, use_defaults, format_flags, text);
        ev_set_string(v, text);
      } else if (kind == VK_REAL) {
        ev_set_real(x, v);
      } else if (kind == VK_SYMBOL) {
        ev_set_symbol(x, v);
      }
      break;
    }
    case VK_REAL: {
      const double d = ev_real(v);
      if (kind == VK_STRING) {
        char text[128];
        ev_number_text(v, use_defaults, format_flags, text);
        ev_set_string(v, text);
      } else if (kind == VK_INTEGER) {
        ev_set_integer(real_to_int(d), v);
      } else if (kind == VK_SYMBOL) {
        ev_set_symbol(real_to_int(d), v);
      }
      break;
    }
    case VK_SYMBOL: {
      char text[kSymbolTextMax + 2];
      // Other kinds are reached through the text "#name", not the symbol's number. Reading stops
      // at the "#", so an integer comes out as 0 unless the whole text is a boolean word. The
      // opposite direction, integer to symbol, does take the number directly.
      ev_set_string(v, symbol_text(v, text));
      if (kind != VK_STRING) string_to(v, kind);
      break;
    }
    default:
      ev_init_value(v);
      if (kind != VK_STRING) string_to(v, kind);
      break;
  }
  return v->kind;
}

int32_t ev_to_boolean(ExprValue* v) {
  int32_t truth;
  switch (v->kind) {
    case VK_INTEGER:
      truth = ev_integer(v) != 0;
      break;
    case VK_REAL: {
      uint64_t bits;
      std::memcpy(&bits, v->payload, 8);
      // Masking the sign bit makes -0.0 false like 0.0, while NaN has other bits set and counts as
      // true.
      truth = (bits & 0x7FFFFFFFFFFFFFFFull) != 0;
      break;
    }
    case VK_STRING:
    case VK_SYMBOL:
      // Text follows the integer reading: a true word gives 1, but "0.5" reads as 0 and is false.
      ev_convert_value(v, VK_INTEGER);
      truth = ev_integer(v) != 0;
      break;
    case VK_VARREF:
      truth = 0;
      break;
    default:
      // A list is true even when it is empty.
      truth = ev_is_list_kind(v->kind) ? 1 : 0;
      break;
  }
  ev_free_value(v);
  ev_set_integer(truth, v);
  return truth;
}

bool ev_values_equal(const ExprValue* a, const ExprValue* b) {
  // Kinds are not reconciled: integer 1 and real 1.0 are unequal here, although ev_compare_order
  // ranks them the same.
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case VK_STRING:
      return ev_compare_text(a, b) == 0;
    case VK_REAL:
      return ev_real(a) == ev_real(b);
    case VK_VARREF:
      return false;
    default:
      // Symbols compare by number, and lists by the integer in their cells, not element by
      // element.
      return ev_integer(a) == ev_integer(b);
  }
}

int ev_compare_text(const ExprValue* a, const ExprValue* b) {
  // For anything but two strings the 0 does not mean equal, so callers must check the kinds first.
  if (a->kind != VK_STRING || b->kind != VK_STRING) return 0;
  const uint8_t fa = a->payload[0], fb = b->payload[0];
  // Two cells naming the same record hold the same text, so nothing needs to be fetched or locked.
  if (fa == fb && fa == VS_RECORD && ev_get_i32(a, 8) == ev_get_i32(b, 8)) return 0;
  if (fa == fb && fa == VS_STATE && ev_get_u16(a, 8) == ev_get_u16(b, 8)) return 0;
  const char* ta = ex_lock_value_text(a);
  const char* tb = ex_lock_value_text(b);
  int r = str_compare(ta, tb);
  ex_unlock_value_text(b);
  ex_unlock_value_text(a);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Numbers compare by value and strings and symbols by text; other pairs without a list are turned
// into strings. Integer 10 against the string "9" is thus decided on the texts "10" and "9". Every
// list ranks after every other value.
int ev_compare_order(const ExprValue* a, const ExprValue* b) {
  const bool num_a = a->kind == VK_INTEGER || a->kind == VK_REAL;
  const bool num_b = b->kind == VK_INTEGER || b->kind == VK_REAL;
  if (num_a && num_b) {
    const double x = a->kind == VK_REAL ? ev_real(a) : ev_integer(a);
    const double y = b->kind == VK_REAL ? ev_real(b) : ev_integer(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const bool list_a = ev_is_list_kind(a->kind), list_b = ev_is_list_kind(b->kind);
  const bool text_a = a->kind == VK_STRING || a->kind == VK_SYMBOL;
  const bool text_b = b->kind == VK_STRING || b->kind == VK_SYMBOL;
  if (text_a && text_b) {
    // Property names: one symbol is one name, and texts compare as they
    // stand, so no string cells are made.
    if (a->kind == VK_SYMBOL && b->kind == VK_SYMBOL)
      return ev_integer(a) == ev_integer(b) ? 0 : symbol_order_of(a, b);
    char name_a[kSymbolTextMax + 2], name_b[kSymbolTextMax + 2];
    // At most one side is a symbol at this point, so no second lookup can refill the cache slot
    // this pointer may refer to. The symbol's text keeps its "#", so symbol foo is compared as
    // "#foo".
    const char* ta = a->kind == VK_SYMBOL ? symbol_text(a, name_a) : ex_lock_value_text(a);
    const char* tb = b->kind == VK_SYMBOL ? symbol_text(b, name_b) : ex_lock_value_text(b);
    const int r = str_compare(ta, tb);
    if (b->kind == VK_STRING) ex_unlock_value_text(b);
    if (a->kind == VK_STRING) ex_unlock_value_text(a);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  if (!list_a && !list_b) {
    // Conversion changes a cell, so copies are converted and the arguments stay as they are. A
    // variable reference counts as the empty string.
    ExprValue x, y;
    ev_copy_value(&x, a);
    ev_copy_value(&y, b);
    ev_convert_value(&x, VK_STRING);
    ev_convert_value(&y, VK_STRING);
    int r = ev_compare_text(&x, &y);
    ev_free_value(&x);
    ev_free_value(&y);
    return r;
  }
  if (!list_a) return -1;
  if (!list_b) return 1;
  // Two lists are ordered by length alone, so 0 means equally many elements, not equal contents.
  const int ca = list_count(a), cb = list_count(b);
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}
