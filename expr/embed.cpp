// Embedded expressions in display text: finding, compiling and keeping the
// braced expressions of a text, showing their values and their source, and
// protecting literal braces.
#include "expr/embed.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/pending_vars.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evparse.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/iconprop.h"
#include "store/ndworld.h"

namespace {

// Turns braced expressions in a text into marks with compiled code, and turns those marks back
// into values, source or nothing. Expanding compiles each complete brace pair into the code table
// and records the resulting negative number in a mark. Storing writes the blocks into the icon's
// node data and swaps the numbers for positive tags, and loading does the reverse. Display and
// source conversion fetch code by the sign of the number and edit the text through its replace,
// which must keep the mark positions right. The code table, the pending blocks and the hypertext
// flag are shared by the whole process.
std::vector<win::HGLOBAL> g_codes;  // the in-memory code table, entries from 1
// Raised when a text is found to hold a hypertext mark, and it stays raised until it is cleared
// explicitly.
bool g_kind5 = false;

// The icon whose content a text shows (a library link's library icon is
// resolved by the library code; until then the icon itself).
IconId content_icon(IconId icon) {
  return icon;
}

// Both kinds carry a code number, so loading, storing and the range scan treat them alike, while
// counting, converting and deleting deal with expression marks only.
bool is_code_mark(const EmbedMark& m) {
  return m.kind == EMBED_MARK_EXPRESSION || m.kind == EMBED_MARK_HYPERTEXT;
}

}  // namespace

// Replacing 2..5 by one character gives a delta of -2: a mark at 6..8 moves to 4..6, and a mark at
// exactly 2..5 shrinks to 2..3. Marks that only partly overlap the range, or lie strictly inside
// it, are left as they are.
void embed_shift_marks(std::vector<EmbedMark>& marks, int start, int end, int delta) {
  for (EmbedMark& m : marks) {
    // An empty mark at the insertion point also satisfies start >= end. It is excluded here so
    // that it grows around the new text instead of moving behind it, which lets a mark emptied by
    // one replace be filled again by a later one.
    if (m.start >= end && !(m.start == start && m.end == end)) {
      m.start = static_cast<int16_t>(m.start + delta);
      m.end = static_cast<int16_t>(m.end + delta);
    } else if (m.start <= start && m.end >= end) {
      m.end = static_cast<int16_t>(m.end + delta);
    }
  }
}

void PlainEmbedText::replace(int start, int end, const std::string& with) {
  if (start < 0) start = 0;
  if (end > static_cast<int>(text_.size())) end = static_cast<int>(text_.size());
  if (end < start) end = start;
  text_.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
  // Taken after the clamping, so the marks move by what really changed in the text and not by what
  // the caller asked for.
  const int delta = static_cast<int>(with.size()) - (end - start);
  embed_shift_marks(marks_, start, end, delta);
}

// Answers the length including both braces, or 0 when the expression is not complete. A brace
// inside quotes does not close it: for {"}"} the result is 5, not 3.
int embed_find_end(const char* p, int bytes_left) {
  if (!p || bytes_left < 2 || *p != '{') return 0;
  bool in_string = false;
  const char* end = p + bytes_left;
  const char* last = p;
  for (const char* q = p + 1; q < end && *q;) {
    last = q;
    if (*q == '"') {
      in_string = !in_string;
    } else if (*q == '\\') {
      // The character after a backslash is skipped unexamined, so an escaped quote does not toggle
      // the string state and an escaped brace does not end the expression.
      q = str_next_char(q);
      if (q >= end || !*q) break;
      last = q;
    } else if (*q == '}' && !in_string) {
      return static_cast<int>(q - p) + 1;
    }
    q = str_next_char(q);
  }
  // The text ended first: complete only when its last character is a "}".
  return *last == '}' && last > p ? static_cast<int>(last - p) + 1 : 0;
}

// The table takes ownership of the block on success. When 0 comes back the caller still owns it
// and must free it. Freed slots are filled first, so a number may be used again for another block
// after embed_code_free.
int16_t embed_code_add(win::HGLOBAL code) {
  for (size_t i = 0; i < g_codes.size(); ++i) {
    if (!g_codes[i]) {
      g_codes[i] = code;
      return static_cast<int16_t>(-static_cast<int>(i + 1));
    }
  }
  // Numbers are negative 16-bit values, so the table stops at 32767 entries.
  if (g_codes.size() >= 32767) return 0;
  g_codes.push_back(code);
  return static_cast<int16_t>(-static_cast<int>(g_codes.size()));
}

// The block still belongs to the table and must not be freed by the caller. Zero, positive and
// out-of-range numbers give null.
win::HGLOBAL embed_code_get(int16_t number) {
  const int i = -number;
  if (i < 1 || i > static_cast<int>(g_codes.size())) return nullptr;
  return g_codes[static_cast<size_t>(i - 1)];
}

void embed_code_free(int16_t number) {
  const int i = -number;
  if (i < 1 || i > static_cast<int>(g_codes.size())) return;
  if (win::HGLOBAL h = g_codes[static_cast<size_t>(i - 1)]) mem_free(h);
  // The slot is emptied and not erased, because erasing would shift the later entries and change
  // the numbers that marks hold for them.
  g_codes[static_cast<size_t>(i - 1)] = nullptr;
}

void embed_codes_free_all() {
  for (win::HGLOBAL h : g_codes) {
    if (h) mem_free(h);
  }
  g_codes.clear();
}

// The sign decides ownership: a negative number borrows the table's block, while a positive one
// reads a block that embed_unlock_code must free. Passing another number to the unlock would leak
// the block or free one that the table still holds.
win::HGLOBAL embed_lock_code(IconId icon, int16_t number) {
  if (number < 0) return embed_code_get(number);
  if (number > 0) return nd_get_hand(content_icon(icon), number);
  return nullptr;
}

void embed_unlock_code(IconId /*icon*/, int16_t number, win::HGLOBAL code) {
  if (number > 0 && code) mem_free(code);
}

void embed_add_mark(EmbedText* text, int start, int length, int16_t code) {
  text->marks().push_back(EmbedMark{static_cast<int16_t>(start), static_cast<int16_t>(start + length), code,
                                    EMBED_MARK_EXPRESSION});
}

// The position is that of the opening brace and the length counts both braces: for {x+1} at 0 with
// length 5 the source is the 3 characters from 1. On any failure the code stays 0 and no mark is
// added, which is left to the caller.
int embed_compile_mark(EmbedText* text, IconId icon, int position, int length, int16_t* code) {
  *code = 0;
  const std::string all = text->text();
  if (position < 0 || length < 2 || position + length > static_cast<int>(all.size())) return EXPR_SYNTAX;
  // The expression between the braces (the closing one left out).
  const std::string source = all.substr(static_cast<size_t>(position) + 1, static_cast<size_t>(length) - 2);
  win::HGLOBAL block = nullptr;
  int error_position = 0, error_length = 0;
  if (int e = ev_compile(icon, source.c_str(), &block, nullptr, 0, 0, 0, 0, &error_position, &error_length))
    return e;
  const int16_t n = embed_code_add(block);
  if (!n) {
    mem_free(block);
    return EXPR_OUT_OF_MEMORY;
  }
  *code = n;
  return 0;
}

// Only marks are added and the text keeps its characters. In a\{b{x} the backslash gets a mark
// 1..2 with code 0 and the expression a mark 4..7. An expression that fails to compile stays plain
// text and the scan goes on, so the result is the last error met.
int embed_expand_text(EmbedText* text, IconId icon) {
  const std::string all = text->text();
  int result = 0;
  const int size = static_cast<int>(all.size());
  for (int p = 0; p < size;) {
    const char* at = all.c_str() + p;
    if (at[0] == '\\' && at[1] == '{') {
      embed_add_mark(text, p, 1, 0);
      // Steps over the brace too, or it would be taken for the start of an expression.
      p += 2;
      continue;
    }
    if (at[0] == '{') {
      const int length = embed_find_end(at, size - p);
      if (length) {
        int16_t code = 0;
        if (int e = embed_compile_mark(text, icon, p, length, &code))
          result = e;
        else
          embed_add_mark(text, p, length, code);
        p += length;
        continue;
      }
    }
    p = static_cast<int>(str_next_char(at) - all.c_str());
  }
  text->styles_changed();
  return result;
}

void embed_show_value(EmbedText* text, size_t index, IconId icon) {
  const IconId content = content_icon(icon);
  if (!content || index >= text->marks().size()) return;
  // A copy, since the replace at the end changes the marks while the old range is still needed.
  const EmbedMark m = text->marks()[index];
  // Set only for the evaluation and taken back to 0 straight after it, so later evaluations are
  // not run with this icon.
  ex_set_redirect_icon(icon);
  win::HGLOBAL code = embed_lock_code(icon, m.code);
  ExprValue value;
  ev_init_value(&value);
  if (code) ev_eval_code(content, code, &value, 1);
  embed_unlock_code(icon, m.code, code);
  ex_set_redirect_icon(0);
  const bool formatted = text->has_number_format_at(m.start);
  // The separator is a global setting: the regional one applies to this conversion only and the
  // previous one is put back.
  const char previous = ev_set_list_separator(g_intl.list_char);
  if (value.kind != VK_STRING)
    ev_convert_value_fmt(&value, VK_STRING, formatted ? 0 : 1, text->number_format_at(m.start));
  ev_set_list_separator(previous);
  // Copied into a string before the value is unlocked and freed, as the text is used after that.
  const std::string shown = ex_lock_value_text(&value);
  ex_unlock_value_text(&value);
  ev_free_value(&value);
  text->replace(m.start, m.end, shown);
}

// Shows a value the caller already has, without evaluating the code. Only the first expression
// mark with this number is replaced, and false means there was none.
bool embed_show_value_for_code(EmbedText* text, int16_t code, const ExprValue* value) {
  auto& marks = text->marks();
  for (const EmbedMark& m : marks) {
    if (m.kind != EMBED_MARK_EXPRESSION || m.code != code) continue;
    ExprValue v;
    // The conversion to a string works in place, so it is done on a copy and the caller's value
    // keeps its kind.
    ev_copy_value(&v, value);
    const char previous = ev_set_list_separator(g_intl.list_char);
    ev_convert_value_fmt(&v, VK_STRING, text->has_number_format_at(m.start) ? 0 : 1,
                         text->number_format_at(m.start));
    ev_set_list_separator(previous);
    const std::string shown = ex_lock_value_text(&v);
    ex_unlock_value_text(&v);
    ev_free_value(&v);
    text->replace(m.start, m.end, shown);
    return true;
  }
  return false;
}

// The mark keeps its code and now covers the source with its braces. When the code cannot be found
// or turned into text, the range becomes {}.
void embed_source_text(EmbedText* text, IconId icon, size_t index) {
  if (index >= text->marks().size()) return;
  const EmbedMark m = text->marks()[index];
  std::string source;
  win::HGLOBAL code = embed_lock_code(icon, m.code);
  if (code) {
    if (win::HGLOBAL t = ev_code_to_text(icon, code)) {
      source = static_cast<const char*>(mem_deref(t));
      mem_free(t);
    }
  }
  embed_unlock_code(icon, m.code, code);
  text->replace(m.start, m.end, "{" + source + "}");
}

// Mode 0 puts values in place of the expressions, mode 1 their source, and any other mode removes
// them.
void embed_convert_runs(EmbedText* text, IconId icon, int mode) {
  auto& marks = text->marks();
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].kind != EMBED_MARK_EXPRESSION) continue;
    if (marks[i].code == 0) {
      // Showing removes the backslash and leaves an empty mark where it stood, say 1..1. Mode 1
      // later writes the backslash into that mark, which grows to 1..2 again.
      text->replace(marks[i].start, marks[i].end, mode == 1 ? "\\" : "");
    } else if (mode == 0) {
      embed_show_value(text, i, icon);
    } else if (mode == 1) {
      embed_source_text(text, icon, i);
    } else {
      text->replace(marks[i].start, marks[i].end, "");
    }
  }
  // Once the source is back in the text, the expression marks and their in-memory code are
  // dropped, and expanding the text makes them anew.
  if (mode == 1) {
    embed_delete_marks(text);
    embed_set_kind5_if_present(text);
  }
}

// Gives each mark its own table entry in place of its tag. When the block is missing or the table
// is full, the mark keeps its tag and the code is still read from the icon on demand.
void embed_load_codes(EmbedText* text, IconId icon) {
  for (EmbedMark& m : text->marks()) {
    if (!is_code_mark(m) || m.code <= 0) continue;
    win::HGLOBAL block = nd_get_hand(content_icon(icon), m.code);
    if (!block) continue;
    const int16_t n = embed_code_add(block);
    if (n)
      m.code = n;
    else
      mem_free(block);
  }
}

// The counter belongs to the caller and moves on only after a successful write, so the tags have
// no gaps. The blocks stay in the table, although the marks no longer name them.
void embed_store_codes(EmbedText* text, IconId icon, int16_t* tag_counter) {
  for (EmbedMark& m : text->marks()) {
    if (!is_code_mark(m) || m.code >= 0) continue;
    win::HGLOBAL block = embed_code_get(m.code);
    const uint32_t size = block ? mem_get_size(block) : 0;
    // The store takes a 16-bit length, so a larger block is not written.
    const bool written =
        block && size <= 0xFFFF && nd_put_hand(icon, *tag_counter, block, static_cast<uint16_t>(size)) == 0;
    // What the code depends on goes under the tag plus 2000, for watches of
    // the shown value.
    if (written) {
      const auto refs_tag = static_cast<int16_t>(*tag_counter + 2000);
      // For tag 5 the references go under 2005. When none are collected, whatever was stored there
      // earlier is deleted so that it is not taken for this code's.
      win::HGLOBAL refs = nullptr;
      if (iprop_hooks().collect_refs && iprop_hooks().collect_refs(icon, block, &refs) == 0 && refs)
        nd_put_hand(icon, refs_tag, refs, static_cast<uint16_t>(mem_get_size(refs)));
      else
        nd_delete_block(icon, refs_tag);
      if (refs) mem_free(refs);
    }
    m.code = written ? *tag_counter : 0;
    if (written) ++*tag_counter;
  }
}

// Codes -3, 0 and 5 give -3 and 5. Without any code mark both outputs are left untouched, so the
// caller must look at the result first.
bool embed_code_range(EmbedText* text, int16_t* lowest, int16_t* highest) {
  bool any = false;
  for (const EmbedMark& m : text->marks()) {
    if (!is_code_mark(m)) continue;
    if (!any || m.code < *lowest) *lowest = m.code;
    if (!any || m.code > *highest) *highest = m.code;
    any = true;
  }
  return any;
}

// Escaped braces count as well, since their marks are of the same kind with code 0.
int embed_count_marks(EmbedText* text) {
  return static_cast<int>(std::count_if(text->marks().begin(), text->marks().end(),
                                        [](const EmbedMark& m) { return m.kind == EMBED_MARK_EXPRESSION; }));
}

void embed_delete_marks(EmbedText* text) {
  auto& marks = text->marks();
  // The blocks are freed before the marks go, because the marks hold the only numbers by which
  // this text knows them.
  for (const EmbedMark& m : marks) {
    if (m.kind == EMBED_MARK_EXPRESSION && m.code < 0) embed_code_free(m.code);
  }
  marks.erase(std::remove_if(marks.begin(), marks.end(),
                             [](const EmbedMark& m) { return m.kind == EMBED_MARK_EXPRESSION; }),
              marks.end());
}

// Turns a{b into a\{b with a code 0 mark at 1..2. It expects text whose escapes were taken off: a
// brace that already has its backslash would get a second one.
void embed_escape_braces(EmbedText* text) {
  const std::string all = text->text();
  // Walked from the end so that the positions of earlier stretches hold.
  for (int p = static_cast<int>(all.size()) - 1; p >= 0; --p) {
    if (all[static_cast<size_t>(p)] != '{') continue;
    bool inside = false;
    for (const EmbedMark& m : text->marks()) {
      if (m.kind == EMBED_MARK_EXPRESSION && m.code != 0 && p >= m.start && p < m.end) inside = true;
    }
    if (inside) continue;
    text->replace(p, p, "\\");
    embed_add_mark(text, p, 1, 0);
  }
}

void embed_after_store(EmbedText*) {}

bool embed_kind5_flag() {
  return g_kind5;
}

void embed_clear_kind5_flag() {
  g_kind5 = false;
}

// Only ever raises the flag, so several texts can be checked between one clear and one look at the
// result.
void embed_set_kind5_if_present(EmbedText* text) {
  for (const EmbedMark& m : text->marks()) {
    if (m.kind == EMBED_MARK_HYPERTEXT) g_kind5 = true;
  }
}

// Frees nothing: a table block that such a mark named stays until the table is emptied.
void embed_zero_kind5_numbers(EmbedText* text) {
  for (EmbedMark& m : text->marks()) {
    if (m.kind == EMBED_MARK_HYPERTEXT) m.code = 0;
  }
}

namespace {
// Numbered from -1 like the code table but separate from it, so a number is meaningful only in the
// store that gave it out. Entries are never removed singly, which keeps the numbers steady until
// all are freed.
std::vector<win::HGLOBAL> g_pending_blocks;
}  // namespace

// When 0 comes back the block was not taken and remains the caller's.
int16_t embed_add_pending_block(win::HGLOBAL block) {
  if (!block || g_pending_blocks.size() >= 0x7FFF) return 0;
  try {
    g_pending_blocks.push_back(block);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return static_cast<int16_t>(-static_cast<int>(g_pending_blocks.size()));
}

win::HGLOBAL embed_get_pending_block(int16_t number) {
  // Number -1 is entry 0. Working in int keeps the negation of -32768 from overflowing.
  const int at = -static_cast<int>(number) - 1;
  if (number >= 0 || at >= static_cast<int>(g_pending_blocks.size())) return win::HGLOBAL();
  return g_pending_blocks[static_cast<size_t>(at)];
}

// All numbers given out before are void afterwards, and the next block added gets -1 again.
void embed_free_pending_blocks() {
  for (win::HGLOBAL b : g_pending_blocks)
    if (b) mem_free(b);
  g_pending_blocks.clear();
}
