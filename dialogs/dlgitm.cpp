// The item tables of the property dialogs and the kind handlers that show,
// store, follow and print their fields.
#include "dialogs/dlgitm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dlgexpr.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgprint.h"
#include "dialogs/dlgwin.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "expr/evparse.h"
#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/mapdraw.h"
#include "shell/pending.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "win/user.h"

using namespace win;

namespace {

// Runs property dialog pages from tables of DialogItemEntry rows. Each event becomes a mode, the
// row's kind picks a handler from kHandlers, and the handler moves one field between its control
// and the icon's attributes or tagged blocks. dlgitm_load_items shows the rows, dlgitm_command
// passes on a control's notification, and dlgitm_may_act stores the visible, enabled rows, where
// an answer of 0 stops the run. Program-wide counters separate changes made by filling from those
// typed, and g_cut keeps a shortened text from replacing the stored one. Printing reads the icon's
// data directly and needs no window.
constexpr int kMsgMemory = 9;
constexpr int kCannotSave = 4;
constexpr int kPrintIndent = 15;
constexpr int kResponseDialog = 116;
constexpr int kConditionalResponse = 8;
constexpr int kConditionalLine = 301;
constexpr int kPrintTextSize = 300;
constexpr const char* kExternal = "External";
constexpr const char* kInternal = "Internal";
constexpr const char* kLibrary = "Library";
constexpr const char* kUnknown = "Unknown";

// Program-wide: the change notifications that filling a field causes are
// not the author's.
int g_filling_expr = 0;
// Raised while kind_title shows the title: the change it causes must not rename the icon, but is
// still copied to the mirror item.
int g_filling_title = 0;
// Raised while the mirror item is written, so that a title row on that item does not answer by
// writing back.
int g_mirroring_title = 0;
// Raised during a media field's compile; another media store arriving meanwhile returns 1 and does
// nothing.
int g_compiling_media = 0;

// Raises a counter for the length of a scope and lowers it on every way out, early returns
// included. Being a count and not a bool, a nested scope takes it from 1 to 2 and back without
// ending the outer one. It holds a reference, so the counter must outlive it.
struct Flag {
  int& flag;
  explicit Flag(int& f) : flag(f) { ++flag; }
  ~Flag() { --flag; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;
};

// Fields shown cut and not edited since.
std::vector<std::pair<HWND, int>> g_cut;

// Keeps each window and item pair at most once, so repeated calls are harmless and a single erase
// clears the mark.
void set_cut(HWND w, int item, bool on) {
  const auto at = std::find(g_cut.begin(), g_cut.end(), std::make_pair(w, item));
  if (on && at == g_cut.end()) g_cut.emplace_back(w, item);
  if (!on && at != g_cut.end()) g_cut.erase(at);
}

// The dialog's parameter is the id of the icon being edited, so these pages must be opened with
// it.
IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

int16_t tag_of(const DialogItemEntry* e) {
  // The low half of the key is the tag: 0x00010005 gives 5, whatever the high half says.
  return static_cast<int16_t>(e->key & 0xFFFF);
}

// The whole text of an item (empty when it has none).
std::string item_text(HWND w, int item) {
  const int n = dlg_get_item_text_length(w, item);
  if (n <= 0) return std::string();
  std::string s(static_cast<size_t>(n) + 1, '\0');
  const int got = dlg_get_item_text(w, item, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

// The text cut to at most `limit` bytes, never inside a double-byte
// character.
std::string cut_whole(const std::string& text, int limit, bool* cut) {
  *cut = static_cast<int>(text.size()) > limit;
  if (!*cut) return text;
  const char* p = text.c_str();
  const char* end = p;
  // Walks whole characters and stops before the one that would pass the limit. With limit 5, two
  // single bytes and two double-byte characters end at 1, 2, 4 and 6, so 4 bytes are kept.
  while (*end) {
    const char* next = str_next_char(end);
    if (next - p > limit) break;
    end = next;
  }
  return std::string(p, end);
}

// Shows a text in an edit field of a limit: cut to it (and remembered as
// cut) when it arrived longer, the caret at the end.
void show_limited(HWND w, int item, const std::string& text, int limit) {
  // Setting the text can cause a change notification, so callers hold a filling flag around this
  // call; otherwise the fill would be handled as typing.
  bool cut = false;
  const std::string shown = cut_whole(text, limit, &cut);
  dlg_limit_item_text(w, item, limit);
  dlg_set_item_text(w, item, shown.c_str());
  set_cut(w, item, cut);
  const int end = static_cast<int>(shown.size());
  dlg_select_item_text(w, item, end, end);
}

// The expression of a code block as text; empty when there is none.
std::string code_text(IconId icon, int16_t tag) {
  // Both the code block and the text block made from it are freed here; the caller receives a
  // plain copy.
  HGLOBAL code = nd_get_hand(icon, tag);
  if (!code) return std::string();
  HGLOBAL text = ev_code_to_text(icon, code);
  mem_free(code);
  if (!text) return std::string();
  std::string s(static_cast<const char*>(mem_lock(text)),
                strnlen(static_cast<const char*>(mem_lock(text)), mem_get_size(text)));
  // Each of the two constructor arguments above locked the block, so it takes two unlocks before
  // the free.
  mem_unlock(text);
  mem_unlock(text);
  mem_free(text);
  return s;
}

// Must run before the icon's data is changed, as every caller here does.
void note(HWND w, IconId icon) {
  dlgnode_note_write(w, icon);
}

// Shows the message and answers 0, so a handler can return it directly and stop the run.
int32_t no_memory() {
  show_message(kMsgMemory, kCannotSave);
  return 0;
}

// Compiles a text for an icon and writes its code and reference list under
// the tag and the tag + 2000. 0 when refused (shown and selected) or when
// a write fails.
int32_t compile_and_store(HWND w, int item, IconId icon, int16_t tag, const char* text, bool calculation,
                          DlgSelectRange select) {
  // Lives on this stack frame and is passed by address, so the select callback may use it only
  // during the check.
  DlgItemTarget target{w, item};
  HGLOBAL code{};
  int start = 0, end = 0;
  const int before = calculation ? ev_set_calc_context(1) : 0;
  const int error = dlg_check_expr_text(icon, text, &code, nullptr, calculation ? 1 : 0, &start, &end, select,
                                        reinterpret_cast<intptr_t>(&target));
  // Put back before the error test, so a refused calculation does not leave the context switched
  // on.
  if (calculation) ev_set_calc_context(before);
  // Nothing has been written yet at this point, so a refused text leaves the stored code and
  // references as they were.
  if (error) {
    if (code) mem_free(code);
    return 0;
  }
  HGLOBAL refs{};
  int16_t refs_length = 0;
  // A calculation has no references collected; its list stays null with length 0.
  if (!calculation && ex_collect_expr_refs(code, icon, &refs, &refs_length) != 0) {
    if (code) mem_free(code);
    return no_memory();
  }
  note(w, icon);
  // No code without an error removes the old block instead of storing an empty one.
  int failed = code ? nd_put_hand(icon, tag, code, static_cast<uint16_t>(mem_get_size(code)))
                    : nd_delete_block(icon, tag);
  // Written only after the code went in. The code under tag 12, for instance, has its references
  // under 2012.
  if (!failed)
    failed = nd_put_hand(icon, static_cast<int16_t>(tag + DLGITM_REFS_TAG_OFFSET), refs,
                         static_cast<uint16_t>(refs_length));
  if (code) mem_free(code);
  if (refs) mem_free(refs);
  return failed ? no_memory() : 1;
}

// ---- Kinds ----

int32_t check_value(HWND w, const DialogItemEntry* e) {
  // A negative key keeps the value in the row itself, key 0 has no storage and reads 0, and a
  // positive key names an attribute of the icon.
  if (e->key < 0) return e->value;
  if (e->key == 0) return 0;
  return nd_get_attr(icon_of(w), static_cast<IconAttrKey>(e->key));
}

void store_value(HWND w, DialogItemEntry* e, int32_t value) {
  if (e->key < 0) {
    e->value = static_cast<int16_t>(value);
    return;
  }
  if (e->key == 0) return;
  const IconId icon = icon_of(w);
  // An unchanged value returns before note, so a click that changes nothing is not recorded as a
  // write.
  if (nd_get_attr(icon, static_cast<IconAttrKey>(e->key)) == static_cast<int16_t>(value)) return;
  note(w, icon);
  nd_set_attr(icon, static_cast<IconAttrKey>(e->key), value);
}

// The value is stored at the click, so DIM_STORE has nothing left to do and answers 1. For an
// inverted row an attribute of 0 shows as checked, and clearing the box stores 1.
int32_t kind_check(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  const bool inverted = e->kind == DIK_INVERTED_CHECK;
  if (mode == DIM_SHOW) {
    const bool on = check_value(w, e) != 0;
    dlg_check_button(w, e->item, inverted ? !on : on);
  } else if (mode == DIM_CLICKED) {
    const bool checked = dlg_button_checked(w, e->item);
    store_value(w, e, (inverted ? !checked : checked) ? 1 : 0);
  }
  return 1;
}

// Each button is a row, and the rows of a group share a key. The row's value is what choosing that
// button stores.
int32_t kind_radio(HWND w, DialogItemEntry* table, DialogItemEntry* e, int mode) {
  if (mode == DIM_SHOW) {
    dlg_check_button(w, e->item, check_value(w, e) == e->value);
  } else if (mode == DIM_CLICKED) {
    store_value(w, e, e->value);
    // Clears the rest of the group by key rather than by item id, so its buttons need neither
    // neighbouring ids nor neighbouring rows.
    for (DialogItemEntry* o = table; o && o->kind; ++o)
      if (o->kind == DIK_RADIO && o->key == e->key) dlg_check_button(w, o->item, o == e);
  }
  return 1;
}

int32_t kind_expression(HWND w, DialogItemEntry* table, DialogItemEntry* e, int mode) {
  const bool calculation = e->kind == DIK_CALCULATION;
  const IconId icon = icon_of(w);
  if (mode == DIM_SHOW) {
    Flag filling(g_filling_expr);
    show_limited(w, e->item, code_text(icon, tag_of(e)), calculation ? DLGITM_CALC_LIMIT : DLGITM_EXPR_LIMIT);
    return 1;
  }
  if (mode == DIM_STORE) {
    // Sent before the cut test and the length are read, so whatever the page's handler puts in the
    // field is what gets checked and compiled.
    dlg_window_event(w, DLGE_BEFORE_ITEM_READ);
    // A text shown cut is not the stored one: it is left as it was.
    if (dlgitm_text_was_cut(w, e->item)) return 1;
    // An empty field removes both the code and its reference list. The write is noted only when at
    // least one of them held something.
    if (dlg_get_item_text_length(w, e->item) <= 0) {
      if (nd_get_len(icon, tag_of(e)) ||
          nd_get_len(icon, static_cast<int16_t>(tag_of(e) + DLGITM_REFS_TAG_OFFSET)))
        note(w, icon);
      nd_delete_block(icon, tag_of(e));
      nd_delete_block(icon, static_cast<int16_t>(tag_of(e) + DLGITM_REFS_TAG_OFFSET));
      return 1;
    }
    HGLOBAL text = dlg_get_item_text_handle(w, e->item);
    // The length was found above zero just before, so no block here is taken as out of memory.
    if (!text) return no_memory();
    const int32_t answer =
        compile_and_store(w, e->item, icon, tag_of(e), static_cast<const char*>(mem_lock(text)), calculation,
                          dlgitm_select_error);
    mem_unlock(text);
    mem_free(text);
    return answer;
  }
  if (mode == DIM_CHANGED) {
    if (g_filling_expr) return 1;
    // Once typed in, the field holds the author's own text, and DIM_STORE may write it again.
    set_cut(w, e->item, false);
    // In these rows the value is the id of a linked button, 0 for none. Typing in the field
    // chooses that button, and one already checked needs no second click.
    if (!e->value || dlg_button_checked(w, e->value)) return 1;
    const DialogItemEntry* linked = dlgitm_find(table, e->value);
    // A linked radio row is left to kind_radio, which checks it and clears its group. Any other
    // button is checked here first, because kind_check reads the button's state when the click
    // arrives.
    if (!linked || linked->kind != DIK_RADIO) dlg_check_button(w, e->value, true);
    // Sent as a normal command so the page reacts as it does to a real click, including storing
    // the linked row's value.
    DialogEvent click = dlg_make_event(
        static_cast<int16_t>(dlg_get_record(w) ? dlg_get_record(w)->dialog : 0), w, dlg_get_param(w));
    click.item = e->value;
    click.notify = DIM_CLICKED;
    dlg_window_event(w, DLGE_COMMAND, &click);
  }
  return 1;
}

int32_t kind_list(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  if (mode == DIM_SHOW) {
    dlg_clear_list(w, e->item);
    // The entries come from the texts of other items, a fixed id step apart; the first one missing
    // or empty ends the list.
    for (int k = 1;; ++k) {
      const int source = e->item + k * DLGITM_LIST_TEXT_STEP;
      if (!dlg_item_window(w, source)) break;
      const std::string text = item_text(w, source);
      if (text.empty()) break;
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // Skips a whole run of line breaks, so "\r\n" counts as one and blank lines add no entry.
        at = text.find_first_not_of("\r\n", end);
        if (at == std::string::npos) at = text.size();
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        // A line needs a leading number, which becomes the entry's data. "12 Fade" adds "Fade"
        // with 12, "12Fade" does the same, and "Fade" is skipped.
        if (!digits) continue;
        const auto value = static_cast<int32_t>(std::strtol(line.substr(0, digits).c_str(), nullptr, 10));
        const size_t words = digits < line.size() && line[digits] == ' ' ? digits + 1 : digits;
        dlg_add_list_entry(w, e->item, line.c_str() + words, value);
      }
    }
    // Position 0 means no selection, as the DIM_CHANGED branch reads it, so the old choice is
    // cleared before the stored value is looked for.
    dlg_set_list_selection(w, e->item, 0);
    dlg_find_list_data(w, e->item, check_value(w, e), true);
  } else if (mode == DIM_CHANGED) {
    const int position = dlg_get_list_selection(w, e->item);
    if (!position) return 1;
    const int32_t value = dlg_get_list_data(w, e->item, position);
    if (value != check_value(w, e)) store_value(w, e, value);
  }
  return 1;
}

// The icon is renamed with each typed change, so DIM_STORE only checks the title, and a refused
// one gets the focus and an answer of 0. In a title row the key is not an attribute but the id of
// an item that mirrors the text.
int32_t kind_title(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  const IconId icon = icon_of(w);
  if (mode == DIM_SHOW) {
    char title[ND_TITLE_MAX + 1] = "";
    title_get(icon, title, sizeof title);
    Flag filling(g_filling_title);
    show_limited(w, e->item, title, DLGITM_TEXT_LIMIT);
    return 1;
  }
  if (mode == DIM_STORE) {
    if (dlgitm_text_was_cut(w, e->item)) return 1;
    const std::string text = item_text(w, e->item);
    if (title_check(icon, text.c_str())) return 1;
    dlg_focus_item(w, e->item);
    dlg_select_item_text(w, e->item, 0, -1);
    return 0;
  }
  if (mode == DIM_CHANGED) {
    if (g_mirroring_title) return 1;
    const std::string text = item_text(w, e->item);
    if (!g_filling_title) {
      set_cut(w, e->item, false);
      note(w, icon);
      title_rename_icon(icon, text.c_str());
      // Icons of a library file are left out of the map redraw.
      if (!nd_file_is_library(nd_id_file(icon))) map_redraw_icon_title(icon);
    }
    if (e->key) {
      Flag mirroring(g_mirroring_title);
      dlg_set_item_text(w, e->key, text.c_str());
    }
    // The sign of the value chooses the erase: 12 redraws item 12 with its background erased, -12
    // redraws the same item without.
    if (e->value) dlg_invalidate_item(w, e->value > 0 ? e->value : -e->value, e->value > 0);
  }
  return 1;
}

std::string tag_string(IconId icon, int16_t tag) {
  const uint16_t n = nd_get_len(icon, tag);
  if (!n) return std::string();
  // Room for the stored length and a NUL; the string is then cut at the first NUL, so its size
  // matches the text.
  std::string s(n + 1u, '\0');
  nd_get_str(icon, tag, s.data(), static_cast<uint16_t>(n + 1));
  s.resize(std::strlen(s.c_str()));
  return s;
}

int32_t store_string(HWND w, DialogItemEntry* e) {
  const IconId icon = icon_of(w);
  const std::string text = item_text(w, e->item);
  // Compared first, so an unchanged text is neither noted nor written.
  if (tag_string(icon, tag_of(e)) == text) return 1;
  note(w, icon);
  return nd_put_str(icon, tag_of(e), text.c_str()) ? no_memory() : 1;
}

int32_t kind_string(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  // Without a tag the field is the page's own to fill and keep.
  if (!tag_of(e)) return 1;
  if (mode == DIM_SHOW) {
    Flag filling(g_filling_expr);
    show_limited(w, e->item, tag_string(icon_of(w), tag_of(e)), DLGITM_TEXT_LIMIT);
  } else if (mode == DIM_STORE) {
    if (!dlgitm_text_was_cut(w, e->item)) return store_string(w, e);
  } else if (mode == DIM_CHANGED && !g_filling_expr) {
    set_cut(w, e->item, false);
    // A value names an item that depends on this text: every change is then stored at once, so
    // that the redraw sees the new text. Without one the text waits for DIM_STORE.
    if (e->value) {
      store_string(w, e);
      dlg_invalidate_item(w, e->value, true);
    }
  }
  return 1;
}

// Unlike kind_check this writes at DIM_STORE and not at the click, so leaving with Cancel drops
// the choice. It moves the raw button state, which keeps a third state as well.
int32_t kind_confirm_check(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  if (e->key <= 0) return 1;
  if (mode == DIM_SHOW) dlg_set_button_state(w, e->item, check_value(w, e));
  if (mode == DIM_STORE) store_value(w, e, dlg_get_button_state(w, e->item));
  return 1;
}

int32_t kind_button_look(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  if (mode == DIM_SHOW) dlg_set_button_style(w, e->item, e->value);
  return 1;
}

int32_t kind_tag_text(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  if (mode == DIM_SHOW) dlg_set_item_text(w, e->item, tag_string(icon_of(w), tag_of(e)).c_str());
  return 1;
}

// A plain string literal's text, when the expression is nothing else; its
// escapes read as the expression scanner reads them, so that showing and
// storing again gives back the same text.
bool unquote(const std::string& expr, std::string* out) {
  // The loop below looks only between the two outer quotes. On a false answer `out` may be partly
  // filled and must not be used.
  if (expr.size() < 2 || expr.front() != '"' || expr.back() != '"') return false;
  out->clear();
  for (size_t i = 1; i + 1 < expr.size(); ++i) {
    char c = expr[i];
    // The bound keeps the closing quote from being read as escaped: in a literal ending with a
    // single backslash, that backslash is kept as text.
    if (c == '\\' && i + 2 < expr.size()) {
      switch (expr[i + 1]) {
        case '"':
        case '\\':
          c = expr[++i];
          break;
        case 'r':
          c = '\r', ++i;
          break;
        case 'n':
          c = '\n', ++i;
          break;
        case 't':
          c = '\t', ++i;
          break;
        default:
          break;  // the backslash is the text's own
      }
    } else if (c == '"') {
      // A bare quote inside means more than one literal: "a" ^ "b" starts and ends with quotes but
      // is not a plain text.
      return false;
    }
    out->push_back(c);
  }
  return true;
}

// The text as a string literal, in a block of its own size.
HGLOBAL quoted_block(const char* text) {
  // Used for both the counting and the writing pass, so the size and the bytes written agree. The
  // set must also match the escapes unquote reads back.
  auto escaped = [](char c) { return c == '"' || c == '\\' || c == '\r' || c == '\n' || c == '\t'; };
  // Two quotes and the NUL. A text of a, a quote and b needs 3 + 1 + 2 + 1 = 7 bytes.
  size_t n = 3;
  for (const char* p = text; *p; ++p) n += escaped(*p) ? 2 : 1;
  HGLOBAL h = mem_alloc(static_cast<uint32_t>(n), MEM_MOVABLE);
  if (!h) return h;
  char* q = static_cast<char*>(mem_lock(h));
  *q++ = '"';
  for (const char* p = text; *p; ++p) {
    if (escaped(*p)) *q++ = '\\';
    *q++ = *p == '\r' ? 'r' : *p == '\n' ? 'n' : *p == '\t' ? 't' : *p;
  }
  *q++ = '"';
  *q = 0;
  mem_unlock(h);
  return h;
}

// The length of a leading "=" (or its full-width form), 0 without one.
int equals_prefix(const char* text) {
  if (text[0] == '=') return 1;
  // Tested only in double-byte mode, since elsewhere these two bytes are ordinary characters. The
  // answer is in bytes, so the caller can add it to the text pointer.
  if (str_double_byte() && static_cast<uint8_t>(text[0]) == 0x81 && static_cast<uint8_t>(text[1]) == 0x81)
    return 2;
  return 0;
}

int32_t kind_media_file(HWND w, DialogItemEntry*, DialogItemEntry* e, int mode) {
  const IconId icon = icon_of(w);
  const bool linked = cl_linked_library_icon(icon) != 0;
  // A linked icon shows the data of its library's icon, so reads use `content` while the link test
  // stays on the icon itself.
  const IconId content = linked ? cl_resolve_library_link(icon) : icon;
  // Any nonzero high half of the key marks the file as external; dlgitm_set_key packs it there.
  const bool external = ((static_cast<uint32_t>(e->key) >> 16) & 0xFFFF) != 0;
  const int16_t tag = tag_of(e);
  if (mode == DIM_SHOW) {
    const bool has = nd_get_len(content, tag) != 0;
    const std::string expr = code_text(content, tag);
    std::string plain;
    const bool literal = unquote(expr, &plain);
    if (external && !linked) {
      if (e->value) dlg_set_item_text(w, e->value, kExternal);
      Flag filling(g_filling_expr);
      // A plain literal loses its quotes and any other expression gains a "=", which DIM_STORE
      // undoes: "clip.avi" in quotes shows as clip.avi, and Folder ^ Name shows as =Folder ^ Name.
      show_limited(w, e->item, literal ? plain : (has ? "=" + expr : std::string()), DLGITM_EXPR_LIMIT);
      dlg_set_item_readonly(w, e->item, false);
    } else {
      if (e->value) dlg_set_item_text(w, e->value, linked ? kLibrary : kInternal);
      Flag filling(g_filling_expr);
      dlg_set_item_text(w, e->item, has ? (literal ? plain : expr).c_str() : kUnknown);
      set_cut(w, e->item, false);
      // Besides stopping typing, this style is what DIM_STORE tests, so a linked or internal file
      // is never written back from the shown text.
      dlg_set_item_readonly(w, e->item, true);
    }
    return 1;
  }
  if (mode != DIM_STORE || g_compiling_media) return 1;
  const HWND field = dlg_item_window(w, e->item);
  if (!field || (static_cast<DWORD>(GetWindowLongA(field, GWL_STYLE)) & ES_READONLY)) return 1;
  if (dlgitm_text_was_cut(w, e->item)) return 1;
  const std::string text = item_text(w, e->item);
  // An empty field with nothing stored stays that way; with a block present, an empty field is
  // stored as an empty literal.
  if (text.empty() && !nd_get_len(content, tag)) return 1;
  Flag compiling(g_compiling_media);
  const int skip = equals_prefix(text.c_str());
  if (skip) {
    // The error callback selects one character further on, past the "=".
    return compile_and_store(w, e->item, content, tag, text.c_str() + skip, false,
                             dlgitm_select_error_shifted);
  }
  HGLOBAL quoted = quoted_block(text.c_str());
  if (!quoted) return no_memory();
  const int32_t answer =
      compile_and_store(w, e->item, content, tag, static_cast<const char*>(mem_lock(quoted)), false, nullptr);
  mem_unlock(quoted);
  mem_free(quoted);
  if (!answer) {
    // The quoted text has no place of the author's to point at: all of it.
    dlg_focus_item(w, e->item);
    dlg_select_item_text(w, e->item, 0, -1);
  }
  return answer;
}

// Indexed by the row's kind number, so the order must follow the DIK_ values and a new kind goes
// in at its own place. A null slot is a kind with no work to do, not an error.
constexpr DialogItemKindHandler kHandlers[] = {
    nullptr,          kind_check, kind_radio,    kind_expression, kind_expression,
    kind_list,        kind_title, kind_string,   kind_check,      kind_confirm_check,
    kind_button_look, nullptr,    kind_tag_text, nullptr,         kind_media_file,
};

// ---- Printing ----

// A format with one text put in where it asks for a string.
std::string formatted(const std::string& format, const std::string& text) {
  // The text is spliced in rather than passed to a printf call, so percent signs in it stay as
  // they are: "Title: %s" with "50%d" gives "Title: 50%d". Only one mark is filled, and a format
  // without any is returned unchanged.
  for (const char* mark : {"%ls", "%s"}) {
    const size_t at = format.find(mark);
    if (at != std::string::npos) return format.substr(0, at) + text + format.substr(at + std::strlen(mark));
  }
  return format;
}

std::string load_text(int base, int offset) {
  char text[kPrintTextSize] = "";
  str_load_resource(text, sizeof text, base, offset);
  return text;
}

void print(const std::string& line) {
  prn_print_text(line.c_str(), kPrintIndent);
}

}  // namespace

DialogItemKindHandler dlgitm_kind_handler(int kind) {
  if (kind < 0 || kind >= static_cast<int>(sizeof kHandlers / sizeof kHandlers[0])) return nullptr;
  return kHandlers[kind];
}

// A row of kind 0 ends the table, so each table must have one. A null table finds nothing, and of
// rows sharing an item the first is returned.
DialogItemEntry* dlgitm_find(DialogItemEntry* table, int item) {
  for (DialogItemEntry* e = table; e && e->kind; ++e)
    if (e->item == item) return e;
  return nullptr;
}

const DialogItemEntry* dlgitm_find(const DialogItemEntry* table, int item) {
  return dlgitm_find(const_cast<DialogItemEntry*>(table), item);
}

int32_t dlgitm_run_entry(HWND window, DialogItemEntry* table, DialogItemEntry* entry, int mode) {
  if (!entry) return 0;
  const DialogItemKindHandler h = dlgitm_kind_handler(entry->kind);
  // A kind without a handler answers 1, so that it does not stop dlgitm_run_all; only a missing
  // entry answers 0.
  return h ? h(window, table, entry, mode) : 1;
}

int32_t dlgitm_run_item(HWND window, DialogItemEntry* table, int item, int mode) {
  DialogItemEntry* e = dlgitm_find(table, item);
  return e ? dlgitm_run_entry(window, table, e, mode) : 0;
}

// Stops at the first row that answers 0. The rows before it have already done their work, and the
// ones after it are not run.
int32_t dlgitm_run_all(HWND window, DialogItemEntry* table, int mode) {
  for (DialogItemEntry* e = table; e && e->kind; ++e)
    if (!dlgitm_run_entry(window, table, e, mode)) return 0;
  return 1;
}

int32_t dlgitm_store_shown(HWND window, DialogItemEntry* table, int mode) {
  for (DialogItemEntry* e = table; e && e->kind; ++e) {
    // A hidden, disabled or missing item is passed over, so a field the author cannot reach cannot
    // hold the dialog with an error.
    if (!dlg_item_visible(window, e->item) || !dlg_item_enabled(window, e->item)) continue;
    if (!dlgitm_run_entry(window, table, e, mode)) return 0;
  }
  return 1;
}

// Tag 5 with high 1 packs to 0x00010005. A high half of 0x8000 or more makes the key negative,
// which check_value and store_value take as a value kept in the row.
void dlgitm_set_key(DialogItemEntry* entry, uint16_t tag, uint16_t high) {
  if (entry) entry->key = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | tag);
}

void dlgitm_get_key(const DialogItemEntry* entry, uint16_t* tag, uint16_t* high) {
  // Unsigned, so the shift does not drag the sign along: a key of -1 gives 0xFFFF for both halves.
  // A null entry gives zeros.
  const auto key = entry ? static_cast<uint32_t>(entry->key) : 0u;
  if (tag) *tag = static_cast<uint16_t>(key & 0xFFFF);
  if (high) *high = static_cast<uint16_t>(key >> 16);
}

// The target is the address of a DlgItemTarget, as compile_and_store passes it, and is not kept
// after the call.
void dlgitm_select_error(intptr_t target, int start, int end) {
  const auto* t = reinterpret_cast<const DlgItemTarget*>(target);
  if (!t) return;
  dlg_focus_item(t->window, t->item);
  dlg_select_item_text(t->window, t->item, start, end);
}

void dlgitm_select_error_shifted(intptr_t target, int start, int end) {
  // The field has the "=" in front of the compiled text, so an error at 4 to 6 is at 5 to 7 in the
  // field.
  dlgitm_select_error(target, start + 1, end + 1);
}

bool dlgitm_text_was_cut(HWND window, int item) {
  return std::find(g_cut.begin(), g_cut.end(), std::make_pair(window, item)) != g_cut.end();
}

int32_t dlgitm_load_items(DialogEvent* record, const void* table) {
  // The const is cast away because rows with a negative key keep their value in the table. Such a
  // table must therefore be writable, and its values last beyond the window.
  auto* t = static_cast<DialogItemEntry*>(const_cast<void*>(table));
  // Marks of an earlier window that had this handle are stale.
  g_cut.erase(
      std::remove_if(g_cut.begin(), g_cut.end(), [&](const auto& c) { return c.first == record->window; }),
      g_cut.end());
  return dlgitm_run_all(record->window, t, DIM_SHOW);
}

int32_t dlgitm_may_act(DialogEvent* record, const void* table) {
  // Cancel skips the checks, so a bad field cannot keep the dialog open; what clicks and typing
  // already stored is not undone here.
  if (record->item == IDCANCEL) return 1;
  return dlgitm_store_shown(record->window, static_cast<DialogItemEntry*>(const_cast<void*>(table)),
                            DIM_STORE);
}

int32_t dlgitm_command(DialogEvent* record, const void* table) {
  if (record->item == IDOK || record->item == IDCANCEL) return 0;
  auto* t = static_cast<DialogItemEntry*>(const_cast<void*>(table));
  DialogItemEntry* e = dlgitm_find(t, record->item);
  // The notification number is used as the mode directly, so the two share one numbering. An item
  // without a row answers 0.
  return e ? dlgitm_run_entry(record->window, t, e, record->notify) : 0;
}

void dlgitm_print_line(int dialog, int line, int word) {
  const int base = dlg_print_base(dialog);
  print(formatted(load_text(base, line), load_text(base, word)));
}

void dlgitm_print_entry(int dialog, int32_t param, const DialogItemEntry* e) {
  if (!e || !e->kind) return;
  const auto icon = static_cast<IconId>(param);
  const int base = dlg_print_base(dialog);
  const std::string line = load_text(base, e->print_line);
  // Follows the same three key cases as check_value, but takes the icon from the parameter because
  // there is no window to ask.
  const int32_t v = e->key < 0 ? e->value : e->key ? nd_get_attr(icon, static_cast<IconAttrKey>(e->key)) : 0;
  switch (e->kind) {
    case DIK_CHECK:
      if (e->print_line && v) print(line);
      break;
    case DIK_INVERTED_CHECK:
      if (e->print_line && !v) print(line);
      break;
    case DIK_RADIO:
      if (e->print_line && v == e->value) print(formatted(line, load_text(base, e->print_line + 1 + v)));
      break;
    case DIK_LIST:
      if (e->print_line) print(formatted(line, load_text(base, e->print_line + 1 + v)));
      break;
    case DIK_EXPRESSION:
    case DIK_CALCULATION: {
      if (!e->print_line) break;
      const std::string text = code_text(icon, tag_of(e));
      size_t at = 0;
      // Each line of the expression is printed in its own copy of the format, and blank lines are
      // left out.
      while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        print(formatted(line, text.substr(at, end - at)));
        at = text.find_first_not_of("\r\n", end);
        if (at == std::string::npos) break;
      }
      break;
    }
    // Printed even when print_line is 0, unlike the other kinds. A conditional response swaps the
    // format for one of its own before the title goes in.
    case DIK_TITLE: {
      char title[ND_TITLE_MAX + 1] = "";
      title_get(icon, title, sizeof title);
      std::string format = line;
      if (dialog == kResponseDialog && ex_response_type(icon) == kConditionalResponse)
        format = load_text(kConditionalLine, 0);
      print(formatted(format, title));
      break;
    }
    case DIK_STRING:
      if (e->print_line) print(formatted(line, tag_string(icon, tag_of(e))));
      break;
    default:
      break;
  }
}
