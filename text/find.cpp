// Find and change: passes over the icons of a piece, the walk, and the
// search of one icon's titles, display text, calculations and keywords.
#include "text/find.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/dmlist.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "expr/embed.h"
#include "expr/evparse.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/utils_w.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "text/ed.h"
#include "text/edpack.h"
#include "text/match.h"
#include "text/wordidx.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"
#include "toolbox/textobj.h"
#include "win/kernel.h"

// The texts of the display being searched, read once per icon: every text
// object read, its embedded expressions shown as source (or values).
struct FcDisplayText {
  std::string text;
  int32_t rect[4];
  int32_t id;
};
// Valid for one icon, and only while read is set. A reading that fails leaves read clear, so the
// next search tries again.
struct FcDisplayCache {
  IconId icon = 0;
  bool read = false;
  std::vector<FcDisplayText> objects;
};

namespace {

// The settings of the latest fc_start_search, less the pending icons, whose array belongs to the
// pass.
FindSettings g_last{};
FindState g_dialog_state{};
int g_read = 0;

// The state whose display the picture playback reads: reached through this
// one value only while the playback runs.
FindState* g_playing = nullptr;

// The next position of a text whose search is over: the next step goes on
// with the next text, where -1 would begin the same text again.
constexpr int16_t kTextDone = -2;

// While a boolean expression is evaluated or stepped through, its current term takes the place of
// the whole search text.
const char* pattern_of(const FindState* s) {
  return s->term ? s->term : s->search_text;
}

// Both ends at 0 mean that no selection limits the search.
bool selection_set(const FindState* s) {
  return s->selection_start != 0 || s->selection_end != 0;
}

bool is_root(IconId icon) {
  return icon && icon != FC_UNUSABLE && nd_parent(icon) == 0;
}

bool has_wildcard(const char* pattern) {
  for (const char* p = pattern; *p; p = str_next_char(p)) {
    // A backslash makes the next character literal, so "a\*" holds no wildcard while "a*" does.
    if (*p == '\\' && p[1]) {
      ++p;
      continue;
    }
    if (*p == '*' || *p == '?') return true;
  }
  return false;
}

// An unescaped "{" in the word: the word is an embedded expression.
bool holds_expression(const char* word) {
  for (const char* p = word; *p; ++p) {
    if (*p == '\\' && p[1]) {
      ++p;
      continue;
    }
    if (*p == '{') return true;
  }
  return false;
}

void free_handle(win::HGLOBAL* h) {
  if (*h) win::GlobalFree(*h);
  *h = nullptr;
}

// Copies up to the terminator or to limit bytes, whichever comes first, and always terminates the
// copy. The caller owns the block; null means no memory.
win::HGLOBAL copy_text(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, n + 1);
  if (!h) return nullptr;
  auto* p = static_cast<char*>(win::GlobalLock(h));
  std::memcpy(p, text, n);
  p[n] = 0;
  win::GlobalUnlock(h);
  return h;
}

void clear_cache(FindState* s) {
  if (s->display) {
    s->display->icon = 0;
    s->display->read = false;
    s->display->objects.clear();
  }
}

// Progress inside one icon, cleared when the walk moves on.
void reset_icon_progress(FindState* s) {
  // -1 stands for the beginning of a text, or its end when searching backwards. kTextDone is the
  // other special value.
  s->next = -1;
  s->kind_in_progress = 0;
  s->object_index = 0;
  s->keyword_index = 0;
  s->word[0] = 0;
}

// ---- Text search in one string ----

int char_length(const char* p, const char* end) {
  const char* n = str_next_char(p);
  // A length of at least 1 keeps the search loops moving, and the cut at end keeps them within the
  // limit.
  if (n <= p) n = p + 1;
  return static_cast<int>((n > end ? end : n) - p);
}

bool boundary_at(const char* text, int pos, int length) {
  return pos >= length || mt_is_boundary(text + pos);
}

bool search_forward(FindState* s, const char* text, int length, int from, int limit) {
  const char* pattern = pattern_of(s);
  const int fold = s->match_case ? 0 : 1;
  const char* end = text + limit;
  // Words with wildcards are split at white space alone, and the pattern is tried once from the
  // start of each word. This is the branch that fills s->word with the text found.
  if (s->whole_words && has_wildcard(pattern)) {
    int p = from;
    while (p < limit) {
      while (p < limit && mt_is_space(text + p)) p += char_length(text + p, end);
      if (p >= limit) return false;
      int we = p;
      while (we < limit && !mt_is_space(text + we)) we += char_length(text + we, end);
      const char* e = mt_match_at(text + p, text + we, pattern, fold, 0, 1);
      if (e && e > text + p) {
        int n = static_cast<int>(e - (text + p));
        // Longer matches are cut to fit the word buffer. The match end and the next position
        // follow the cut length, so the next step goes on behind the part that was kept.
        if (n > FC_WORD_SIZE - 1) {
          // Cut at a character's start so that no double-byte character is split.
          int cut = 0;
          while (cut < n) {
            const int c = char_length(text + p + cut, e);
            if (cut + c > FC_WORD_SIZE - 1) break;
            cut += c;
          }
          n = cut;
        }
        std::memcpy(s->word, text + p, static_cast<size_t>(n));
        s->word[n] = 0;
        s->match_start = static_cast<int16_t>(p);
        // match_end is the last byte of the match while next lies one behind it: three bytes found
        // at 4 give 4, 6 and 7.
        s->match_end = static_cast<int16_t>(p + n - 1);
        s->next = static_cast<int16_t>(p + n);
        return true;
      }
      p = we;
    }
    return false;
  }
  int p = from;
  while (p < limit) {
    const char* e = mt_match_at(text + p, end, pattern, fold, 0, 0);
    // An empty match is no match. With whole words the match must also reach the limit or end
    // where a word may end.
    if (e && e > text + p &&
        (!s->whole_words || e >= end || mt_whole_word_ok(text, text + p, e) ||
         boundary_at(text, static_cast<int>(e - text), length))) {
      s->match_start = static_cast<int16_t>(p);
      s->match_end = static_cast<int16_t>(e - text - 1);
      s->next = static_cast<int16_t>(e - text);
      return true;
    }
    // No other place inside this word can begin a whole word, so the rest of it is skipped along
    // with one character of the boundary.
    if (s->whole_words) {
      while (p < limit && !mt_is_boundary(text + p)) p += char_length(text + p, end);
    }
    if (p < limit) p += char_length(text + p, end);
  }
  return false;
}

bool search_backward(FindState* s, const char* text, int from, int low, int limit) {
  const char* pattern = pattern_of(s);
  const int fold = s->match_case ? 0 : 1;
  const char* end = text + limit;
  // Steps to the start of the previous character and always lands below pos, so a backward loop
  // cannot stand still.
  auto back = [&](int pos) {
    const char* q = str_prev_char(text, text + pos, 0);
    const int at = q ? static_cast<int>(q - text) : pos - 1;
    return at < pos ? at : pos - 1;
  };
  int p = from;
  while (p >= low) {
    // Goes back over boundaries to the end of a word and then to its start, since a whole word can
    // match only there. Still standing on a boundary at low means that no word is left.
    if (s->whole_words) {
      while (p > low && mt_is_boundary(text + p)) p = back(p);
      if (mt_is_boundary(text + p)) return false;
      while (p > low && !mt_is_boundary(text + back(p))) p = back(p);
    }
    // Even backwards the pattern is compared forwards from p, up to the limit and not merely to
    // the previous match.
    const char* e = mt_match_at(text + p, end, pattern, fold, 0, 0);
    if (e && e > text + p && (!s->whole_words || e >= end || mt_whole_word_ok(text, text + p, e))) {
      s->match_start = static_cast<int16_t>(p);
      s->match_end = static_cast<int16_t>(e - text - 1);
      // A match at the lower limit leaves nothing before it. A plain -1 would start again from the
      // end and find the same matches for ever.
      s->next = p > low ? static_cast<int16_t>(back(p)) : kTextDone;
      return true;
    }
    if (p <= low) break;
    p = back(p);
  }
  return false;
}

// Searches one string from the state's position; the match and the next
// position go into the state.
bool search_string(FindState* s, const char* text, int length) {
  const char* pattern = pattern_of(s);
  if (!pattern || !*pattern || !text || s->next == kTextDone) return false;
  if (length > FC_MAX_TEXT) length = FC_MAX_TEXT;
  int low = 0, limit = length;
  // The selection narrows the search to low..limit, while all positions stay relative to the whole
  // text. Text behind the limit does not take part in a match either.
  if (selection_set(s)) {
    low = s->selection_start < 0 ? 0 : s->selection_start;
    limit = s->selection_end < length ? s->selection_end : length;
    s->length_at_search = static_cast<int16_t>(length);
    if (s->next >= limit && !s->backwards) return false;
  }
  if (low >= limit) return false;
  if (!s->backwards) {
    const int from = s->next < 0 ? low : s->next;
    return from < limit && search_forward(s, text, length, from, limit);
  }
  // Backwards starts on the last byte of the range, also when the saved position lies beyond it.
  const int from = s->next < 0 ? limit - 1 : (s->next >= limit ? limit - 1 : s->next);
  return from >= low && search_backward(s, text, from, low, limit);
}

// ---- The kinds of text of one icon ----

bool search_title(FindState* s, IconId icon) {
  char title[FC_SEARCH_SIZE] = {};
  title_display(icon, title, sizeof title);
  return search_string(s, title, static_cast<int>(std::strlen(title)));
}

// Called by the picture playback for each text item. The state comes through g_playing, and an
// item with nothing after its head is not counted as an object.
int32_t on_text_item(PigContext* c) {
  FindState* s = g_playing;
  if (!s || !s->display || !c->item || c->item_length <= PIG_TEXT_HEAD) return 0;
  const auto size = static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD);
  const uint8_t* record = c->item + PIG_TEXT_HEAD;
  FcDisplayText object{};
  // Objects are numbered from 1 in the order they are played.
  object.id = static_cast<int32_t>(s->display->objects.size()) + 1;
  ++g_read;
  std::vector<uint8_t> copy(record, record + size);
  // 0 means plain characters, more means that the object has to be unpacked. Any other answer
  // leaves the text empty, but the object is still listed, so the numbers of those after it do not
  // shift.
  const int ranges = ed_stored_ranges_size(copy.data(), size);
  if (ranges == 0) {
    // Nothing over the characters: they are read in place, without making
    // and laying out a text object.
    int length = 0;
    if (const char* chars = ed_stored_text(copy.data(), size, &length))
      object.text.assign(chars, static_cast<size_t>(length));
  } else if (ranges > 0) {
    if (TextHandle text = ed_unpack_ptr(copy.data(), size, nd_id_file(s->display->icon), nullptr)) {
      // One byte more than the text for the terminator; the resize then cuts the string to the
      // bytes really copied.
      std::string chars(static_cast<size_t>(ed_text_length(text)) + 1, '\0');
      chars.resize(static_cast<size_t>(ed_copy_text_into(text, 0, ED_MAX_TEXT, chars.data())));
      PlainEmbedText embed(chars);
      // Only expression marks matter here. They are gathered from the object's ranges, numbered
      // from 1, until ed_get_range finds no more.
      RangeEntry e{};
      for (int i = 1; ed_get_range(text, i, &e); ++i)
        if (e.kind == EMBED_MARK_EXPRESSION)
          embed.marks().push_back(EmbedMark{e.start, e.end, static_cast<int16_t>(e.value), e.kind});
      // Embedded expressions as their source, or in a run-time search as
      // their values.
      if (!embed.marks().empty()) embed_convert_runs(&embed, s->display->icon, s->run_time ? 0 : 1);
      object.text = embed.text();
      ed_destroy(text);
    }
  }
  if (object.text.size() > static_cast<size_t>(FC_MAX_TEXT)) object.text.resize(FC_MAX_TEXT);
  StoredTextFrame frame{};
  // Without a stored frame the rectangle stays all zero.
  if (ed_stored_frame(record, size, &frame)) {
    object.rect[0] = frame.layout.left;
    object.rect[1] = frame.layout.top;
    object.rect[2] = frame.layout.right;
    object.rect[3] = frame.layout.bottom;
  }
  s->display->objects.push_back(std::move(object));
  return 0;
}

// Reads the display's text objects into the state's cache (once per icon).
bool read_display(FindState* s, IconId icon) {
  if (!s->display) {
    s->display = new (std::nothrow) FcDisplayCache;
    if (!s->display) return false;
  }
  FcDisplayCache* d = s->display;
  // Each step of a search comes through here, so the picture is played only for the first step on
  // an icon.
  if (d->icon == icon && d->read) return true;
  // The icon must be set before the playback, because on_text_item takes its file and expression
  // context from the cache.
  d->icon = icon;
  d->read = false;
  d->objects.clear();
  const RecordId record = nd_graphics_record(icon);
  win::HGLOBAL picture = record ? rm_get_record(record) : nullptr;
  if (!picture) return false;
  PigPlayContext play{};
  if (pig_draw_begin(&play, picture, static_cast<int>(rm_id_slot(record))) == 0) {
    // Only the handler for text items is replaced; it fills the cache while the picture runs.
    play.table.entry[PIG_TEXT] = on_text_item;
    g_playing = s;
    pig_draw_run(&play);
    g_playing = nullptr;
    d->read = true;
  }
  // The playback is ended even when its beginning failed, and only then is the record it reads
  // released.
  pig_draw_end(&play);
  rm_release_record(record, 0);
  return d->read;
}

bool search_display(FindState* s, IconId icon) {
  const int16_t type = nd_icon_type(icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION) return false;
  if (s->run_time && nd_get_attr(icon, FC_ATTR_NOT_SEARCHED)) return false;
  // The display open for editing is not looked up in the word index but read. The index is asked
  // just once per icon, before the first object, and only for whole words without wildcards.
  const bool edited = icon == img_current_icon();
  // A wildcard cannot be asked of a set of stems.
  if (!edited && s->whole_words && s->index && !has_wildcard(pattern_of(s)) && s->next == -1 &&
      s->object_index == 0) {
    const int answer = wi_query(s->index, icon, pattern_of(s), true);
    // -1 is a firm no, which spares reading the display at all.
    if (answer == -1) return false;
    // A yes is enough when the caller needs no exact place. The match then has no position, and
    // next at -1 tells the step functions to leave this icon afterwards.
    if (!s->exact_positions && answer == 1) {
      s->match_start = s->match_end = 0;
      s->next = -1;
      return true;
    }
    // Unknown (no index, a damaged one, a word the set cannot tell about):
    // the texts are read, as with exact positions.
  }
  if (!read_display(s, icon)) return false;
  const auto& objects = s->display->objects;
  const int count = static_cast<int>(objects.size());
  if (!s->backwards) {
    for (int i = s->object_index; i < count; ++i) {
      const FcDisplayText& o = objects[static_cast<size_t>(i)];
      // The loop passes over hits that are embedded expressions. search_string has already moved
      // next behind such a hit, so the same object is searched on from there.
      while (search_string(s, o.text.c_str(), static_cast<int>(o.text.size()))) {
        if (s->whole_words && s->word[0] && holds_expression(s->word)) continue;
        s->object_index = static_cast<int16_t>(i);
        s->object_id = o.id;
        std::memcpy(s->object_rect, o.rect, sizeof s->object_rect);
        return true;
      }
      // The object is used up: the next one starts at its beginning, and the saved index keeps a
      // later step from returning to this one.
      s->next = -1;
      s->object_index = static_cast<int16_t>(i + 1);
    }
    return false;
  }
  // Backwards the index counts the objects passed from the last one.
  for (int i = s->object_index; i < count; ++i) {
    const FcDisplayText& o = objects[static_cast<size_t>(count - 1 - i)];
    if (search_string(s, o.text.c_str(), static_cast<int>(o.text.size()))) {
      s->object_index = static_cast<int16_t>(i);
      s->object_id = o.id;
      std::memcpy(s->object_rect, o.rect, sizeof s->object_rect);
      return true;
    }
    s->next = -1;
    s->object_index = static_cast<int16_t>(i + 1);
  }
  return false;
}

bool search_calc(FindState* s, IconId icon) {
  char window_text[FC_MAX_TEXT + 1];
  // An open calculation window's text, else the stored code as source.
  auto open_text = fc_hooks().calc_window_text ? fc_hooks().calc_window_text : calc_window_text;
  // The text in an open window goes before the stored code, and if it holds no match the stored
  // code is not tried.
  if (open_text(icon, window_text, sizeof window_text))
    return search_string(s, window_text, static_cast<int>(std::strlen(window_text)));
  if (!nd_get_attr(icon, 1)) return false;
  win::HGLOBAL code = nd_get_hand(icon, FC_TAG_CALCULATION);
  if (!code) return false;
  win::HGLOBAL text = ev_code_to_text(icon, code);
  win::GlobalFree(code);
  if (!text) return false;
  const auto* p = static_cast<const char*>(win::GlobalLock(text));
  const size_t size = win::GlobalSize(text);
  // The length is limited by the block's size, in case the text has no terminator.
  size_t n = 0;
  while (p && n < size && p[n]) ++n;
  const bool found = p && search_string(s, p, static_cast<int>(n));
  win::GlobalUnlock(text);
  win::GlobalFree(text);
  return found;
}

bool search_keywords(FindState* s, IconId icon) {
  uint32_t length = 0;
  win::HGLOBAL h = itext_read(icon, &length);
  if (!h) return false;
  const auto* p = static_cast<const char*>(win::GlobalLock(h));
  std::vector<std::string> words;
  // The keywords lie one after another, each with its terminator, and an empty one ends the list:
  // "red", 0, "blue", 0 gives two words. The step of n + 1 passes the terminator.
  for (uint32_t at = 0; p && at < length && p[at];) {
    uint32_t n = 0;
    while (at + n < length && p[at + n]) ++n;
    words.emplace_back(p + at, n);
    at += n + 1;
  }
  win::GlobalUnlock(h);
  win::GlobalFree(h);
  const int count = static_cast<int>(words.size());
  for (int i = s->keyword_index; i < count; ++i) {
    // As with display objects, the index counts the words passed, so backwards 0 means the last
    // word.
    const std::string& w = words[static_cast<size_t>(s->backwards ? count - 1 - i : i)];
    if (search_string(s, w.c_str(), static_cast<int>(w.size()))) {
      s->keyword_index = static_cast<int16_t>(i);
      return true;
    }
    s->next = -1;
    s->keyword_index = static_cast<int16_t>(i + 1);
  }
  return false;
}

// A kind switched off in the settings answers no, and search_icon_plain goes on to the next one.
bool try_kind(FindState* s, IconId icon, int kind) {
  switch (kind) {
    case FC_MATCH_TITLE:
      return s->search_titles && search_title(s, icon);
    case FC_MATCH_DISPLAY:
      return s->search_display && search_display(s, icon);
    case FC_MATCH_CALC:
      return s->search_calcs && search_calc(s, icon);
    case FC_MATCH_KEYWORD:
      return s->search_keywords && search_keywords(s, icon);
    default:
      return false;
  }
}

void check_word(FindState* s) {
  s->word_excluded = fc_word_has_excluded(s->word) ? 1 : 0;
}

// The text of a text object of the display being edited, copied once.
win::HGLOBAL edited_object_text(int32_t id) {
  DisplayList* list = tb_edit_list();
  DisplayObject* o = list ? dml_find_deep(list, static_cast<uint32_t>(id)) : nullptr;
  const TextHandle text = o ? txo_text(o) : TextHandle();
  // No edit list, an unknown number or an object without text gives null, which search_object_text
  // treats as no match.
  if (!text) return nullptr;
  ++g_read;
  const int n = ed_text_length(text);
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, static_cast<size_t>(n) + 1);
  if (h) {
    auto* p = static_cast<char*>(win::GlobalLock(h));
    p[ed_copy_text_into(text, 0, ED_MAX_TEXT, p)] = 0;
    win::GlobalUnlock(h);
  }
  return h;
}

bool search_object_text(FindState* s) {
  if (!s->object_text) return false;
  const auto* p = static_cast<const char*>(win::GlobalLock(s->object_text));
  const bool found = p && search_string(s, p, static_cast<int>(std::strlen(p)));
  win::GlobalUnlock(s->object_text);
  return found;
}

// The highlighted text of the display editor: with a selection range the
// listed object alone, else the objects of the list one after another. The
// answer is true while objects remain; the kind tells whether one matched.
bool search_objects(FindState* s) {
  s->kind = FC_MATCH_NONE;
  // The text is copied at the first call only; later calls continue in the same copy from the
  // saved position.
  if (selection_set(s) || !s->list) {
    if (!s->object_active) {
      s->object_active = 1;
      s->object_text = edited_object_text(s->object_current);
    }
    if (search_object_text(s)) {
      s->kind = FC_MATCH_DISPLAY;
      s->object_id = s->object_current;
      return true;
    }
    s->object_exhausted = 1;
    return false;
  }
  // object_list_index counts from 0 while the set counts from 1, hence the + 1 below. An object
  // stays active over several calls until its matches are used up.
  while (s->object_list_index < set_entry_count(s->list)) {
    if (!s->object_active) {
      s->object_current = set32_get(s->list, s->object_list_index + 1);
      s->object_active = 1;
      s->object_exhausted = 0;
      s->next = -1;
      free_handle(&s->object_text);
      s->object_text = edited_object_text(s->object_current);
    }
    if (search_object_text(s)) {
      s->kind = FC_MATCH_DISPLAY;
      s->object_id = s->object_current;
      return true;
    }
    s->object_exhausted = 1;
    s->object_active = 0;
    ++s->object_list_index;
    // True without a kind hands control back between two objects; step_forward passes this on
    // without naming a matched icon.
    if (s->object_list_index < set_entry_count(s->list)) return true;
  }
  // The list is the pass's own copy. Emptying the field after freeing it keeps fc_end_search from
  // freeing it again.
  set_free(s->list);
  s->list = KeySet{};
  return false;
}

// Searches the current icon with the state's search text (no boolean
// expression): the kinds in order, resuming the one in progress.
bool search_icon_plain(FindState* s) {
  const IconId icon = s->current;
  static const int forward[] = {FC_MATCH_TITLE, FC_MATCH_DISPLAY, FC_MATCH_CALC, FC_MATCH_KEYWORD};
  static const int backward[] = {FC_MATCH_KEYWORD, FC_MATCH_CALC, FC_MATCH_DISPLAY, FC_MATCH_TITLE};
  const int* order = s->backwards ? backward : forward;
  const char* pattern = pattern_of(s);
  if (!pattern || !*pattern) return false;
  for (int i = 0; i < 4; ++i) {
    const int kind = order[i];
    // Kinds before the one in progress were finished by earlier steps. After a match in the
    // display, the next forward step skips the title and goes on in the display.
    if (s->kind_in_progress != 0 && s->kind_in_progress != kind) continue;
    s->kind_in_progress = kind;
    if (try_kind(s, icon, kind)) {
      s->kind = kind;
      // Calculations are left out of the word check, so word_excluded keeps its earlier value for
      // them.
      if (kind != FC_MATCH_CALC) check_word(s);
      return true;
    }
    // The kind is used up; the next one must start at the beginning of its first text.
    s->kind_in_progress = 0;
    s->next = -1;
    s->object_index = 0;
    s->keyword_index = 0;
  }
  return false;
}

// ---- Boolean mode ----

std::string g_term;
// The kind of the first term found during one evaluation; 0 while none has matched.
int32_t g_term_kind = 0;

// The evaluator's callback for one term of the expression. The term is copied to g_term, which
// must stay unchanged as long as s->term points into it.
bool term_search(const char* text, int start, int length, void* state, int) {
  auto* s = static_cast<FindState*>(state);
  g_term.assign(text + start, static_cast<size_t>(length));
  s->term = g_term.c_str();
  // Every term is looked for in the whole icon, so no progress of the term before may carry over.
  reset_icon_progress(s);
  const bool found = search_icon_plain(s);
  if (found && !g_term_kind) g_term_kind = s->kind;
  return found;
}

bool compile_expression(FindState* s) {
  // Set before the result is known, so that a faulty expression is compiled and reported only once
  // in a pass.
  s->compiled = 1;
  const auto* text = static_cast<const char*>(win::GlobalLock(s->expression));
  const uint16_t error =
      text ? bs_compile(text, s->program, BS_PROGRAM_WORDS) : static_cast<uint16_t>(BS_SYNTAX_ERROR);
  win::GlobalUnlock(s->expression);
  if (error == BS_OK) return true;
  s->compile_failed = 1;
  if (s->report_errors) {
    if (fc_hooks().expression_error)
      fc_hooks().expression_error(error);
    else
      show_message(BS_MESSAGE, static_cast<int32_t>(error));
  }
  return false;
}

// Steps through the collected terms of the positions icon.
bool step_positions(FindState* s) {
  const uint32_t count = wbs_count(&s->positions);
  const auto* expr = static_cast<const char*>(win::GlobalLock(s->expression));
  bool found = false;
  // The positions count from 1, so the index may equal the count. Each gives the start and length
  // of a term inside the expression text.
  while (static_cast<uint32_t>(s->position_index) <= count) {
    FindPosition at{};
    wbs_get(&s->positions, static_cast<uint32_t>(s->position_index), &at);
    g_term.assign(expr + at.start, static_cast<size_t>(at.length));
    s->term = g_term.c_str();
    if (search_icon_plain(s)) {
      found = true;
      if (s->next == -1) {
        // A match without a position (the word index's yes): the next step
        // takes the next term.
        ++s->position_index;
        s->kind_in_progress = 0;
      }
      break;
    }
    ++s->position_index;
    // The next term starts afresh at the icon's first kind of text.
    reset_icon_progress(s);
  }
  win::GlobalUnlock(s->expression);
  if (!found) {
    // Clearing this lets the walk go on, because next_icon stays on the icon as long as terms are
    // being stepped through.
    s->stepping_positions = 0;
    s->positions_icon = FC_UNUSABLE;
    s->term = nullptr;
  }
  return found;
}

// Puts the state back as it was before an evaluation, keeping the display
// texts it read (they belong to the state, not to the evaluation).
void restore(FindState* s, const FindState& saved) {
  // The cache may have been made during the evaluation. Taking the saved pointer back would lose
  // it and have the display read again.
  FcDisplayCache* display = s->display;
  *s = saved;
  s->display = display;
}

bool search_icon_boolean(FindState* s) {
  if (!s->compiled && !compile_expression(s)) return false;
  if (s->compile_failed) return false;
  // The expression already holds for this icon; only the matches of its terms are still being
  // handed out, one per step.
  if (s->stepping_positions && s->positions_icon == s->current) return step_positions(s);
  const auto* expr = static_cast<const char*>(win::GlobalLock(s->expression));
  if (!expr) return false;
  // The evaluation works on a copy, so the expression block need not stay locked while texts are
  // searched.
  const std::string text(expr);
  win::GlobalUnlock(s->expression);
  FindState saved = *s;
  g_term_kind = 0;
  const bool yes = bs_evaluate(text.c_str(), s->program, term_search, term_search, s);
  const int32_t kind = g_term_kind;
  restore(s, saved);
  if (!yes) return false;
  // Without collecting, a true expression gives one match without a position for the icon. An
  // expression can be true with no term found, such as a negation, and then counts as a display
  // match.
  if (!s->collect) {
    s->kind = kind ? kind : FC_MATCH_DISPLAY;
    s->match_start = s->match_end = 0;
    s->next = -1;
    return true;
  }
  if (!s->has_positions) {
    if (!wbs_create(&s->positions, sizeof(FindPosition), nullptr)) return false;
    s->has_positions = 1;
  }
  wbs_remove_all(&s->positions);
  // The collecting fills a separate copy of the array's descriptor, because the restore below puts
  // the state's own one back to its earlier value. The filled copy is stored after it.
  HandleArray positions = s->positions;
  bs_evaluate_collect(text.c_str(), s->program, term_search, term_search, s, &positions);
  restore(s, saved);
  s->positions = positions;
  s->has_positions = 1;
  s->position_index = 1;
  s->positions_icon = s->current;
  s->stepping_positions = 1;
  reset_icon_progress(s);
  return step_positions(s);
}

bool search_icon(FindState* s) {
  if (s->object_selection_mode) return search_objects(s);
  if (s->boolean_mode) return search_icon_boolean(s);
  return search_icon_plain(s);
}

// ---- The walk ----

bool inside(IconId icon, IconId ancestor) {
  // An icon counts as inside itself, so the last icon and all below it belong to the same range.
  for (IconId p = icon; p; p = nd_parent(p))
    if (p == ancestor) return true;
  return false;
}

// The pending icons form a stack: what is pushed last is visited first. An icon of 0 is ignored
// and counts as success.
bool push_pending(FindState* s, IconId icon) {
  if (!icon) return true;
  if (!s->has_pending) {
    if (!wbs_create(&s->pending, sizeof(IconId), nullptr)) return false;
    s->has_pending = 1;
  }
  return wbs_append(&s->pending, &icon) != 0;
}

IconId pop_pending(FindState* s) {
  if (!s->has_pending) return 0;
  const uint32_t n = wbs_count(&s->pending);
  if (!n) return 0;
  IconId icon = 0;
  wbs_get(&s->pending, n, &icon);
  wbs_delete(&s->pending, n);
  return icon;
}

// Passing the last icon is remembered for the rest of the walk, since icons below it may still
// follow.
void arrive(FindState* s, IconId icon) {
  s->current = icon;
  if (icon && icon == s->last) s->passed_last = 1;
  if (icon) map_set_icon_selected(icon, true);
}

// Moves to the next icon of the walk; false when there is none.
bool next_icon(FindState* s, int scope) {
  // Terms of the current icon are still to be handed out, so the walk stays where it is and keeps
  // its progress.
  if (s->stepping_positions) return s->current != 0;
  ++s->icons_visited;
  const IconId cur = s->current;
  if (cur) map_set_icon_selected(cur, false);
  reset_icon_progress(s);
  clear_cache(s);
  // The list replaces the walk through the tree. list_index is the number of the entry taken last,
  // counted from 1, so it is raised before the next one is read.
  if (s->list && !s->display_editor_active) {
    const int count = set_entry_count(s->list);
    if (static_cast<int>(s->list_index) >= count) {
      s->current = 0;
      return false;
    }
    arrive(s, static_cast<IconId>(set32_get(s->list, static_cast<int>(++s->list_index))));
    return s->current != 0;
  }
  if (!cur) return false;
  // With a selection the search does not go down into the icon, so its panes and children count as
  // absent.
  const IconId child = selection_set(s) ? 0 : nd_first_child_in(cur, ND_LIST_MAIN);
  const IconId entry = selection_set(s) ? 0 : nd_first_child_in(cur, ND_LIST_ENTRY);
  const IconId exit = selection_set(s) ? 0 : nd_first_child_in(cur, ND_LIST_EXIT);
  const IconId sibling = nd_next_sibling(cur);
  const bool has_last = s->last && s->last != FC_UNUSABLE;
  if (s->passed_last || cur == s->last) {
    if (scope == FC_SCOPE_EDITED_DISPLAY) {
      s->current = 0;
      return false;
    }
    // Nothing below or beside the icon: only icons left behind on the way down can follow.
    if (!child && !entry && !exit && !sibling) {
      arrive(s, pop_pending(s));
      return s->current != 0;
    }
    // Once the last icon is reached, the walk goes on only inside it. Its children are still
    // searched, but its next sibling lies outside and ends the pass.
    if (has_last) {
      const IconId candidate = child ? child : entry ? entry : exit ? exit : sibling;
      if (s->run_time || !inside(candidate, s->last)) {
        s->current = 0;
        return false;
      }
    }
  }
  IconId next = child ? child : entry ? entry : exit ? exit : sibling;
  // The pushes run in the reverse of the visiting order. An icon with a child, both panes and a
  // sibling pushes sibling, exit and entry, and once the child's branch is done they come off as
  // entry, exit and sibling. The sibling is left out when the range ends at or below this icon.
  if (next && next != sibling) {
    // Descending: what is left behind comes off as entry pane, exit pane,
    // next sibling.
    if (sibling && cur != s->last && !(has_last && inside(s->last, cur))) push_pending(s, sibling);
    if (next != exit && exit) push_pending(s, exit);
    if (next == child && entry) push_pending(s, entry);
  }
  if (!next) next = pop_pending(s);
  arrive(s, next);
  return s->current != 0;
}

bool slice_over(FindState* s) {
  if (!s->time_sliced) return false;
  if (win::GetTickCount() - s->slice_start > s->slice_length) {
    s->slice_state = FC_SLICE_USED;
    return true;
  }
  return false;
}

// A pass cut into time slices does not ask for a break here; it returns to its caller after each
// slice instead.
bool user_break(FindState* s) {
  if (s->time_sliced || !ut_check_user_break()) return false;
  s->slice_state = FC_SLICE_BROKEN;
  return true;
}

bool step_forward(FindState* s, int scope) {
  while (s->current) {
    if (user_break(s)) return false;
    if (search_icon(s)) {
      // An object without a match was finished: the caller gets a true answer while matched stays
      // 0.
      if (s->object_selection_mode && s->kind == FC_MATCH_NONE) return true;
      s->matched = s->current;
      if (s->next == -1 && !s->stepping_positions && !s->object_selection_mode) {
        // Matched without a position: the next step starts on the next icon.
        const int32_t kind = s->kind;
        const int32_t excluded = s->word_excluded;
        char word[FC_WORD_SIZE];
        // next_icon clears the progress of the icon and with it the word, which the caller still
        // needs to see together with the match.
        std::memcpy(word, s->word, sizeof word);
        next_icon(s, scope);
        s->kind = kind;
        s->word_excluded = excluded;
        std::memcpy(s->word, word, sizeof word);
      }
      return true;
    }
    // The highlighted objects belong to one display, so there is no walk to other icons.
    if (s->object_selection_mode) return false;
    if (!next_icon(s, scope)) return false;
    // Tested after the move, so the next call begins with the new icon and does not search this
    // one twice.
    if (slice_over(s)) return false;
  }
  return false;
}

bool step_backward(FindState* s, int scope) {
  if (!s->has_backward) {
    // The first step walks the whole range at once; icons are then taken
    // from its end.
    if (!wbs_create(&s->backward, sizeof(IconId), nullptr)) return false;
    s->has_backward = 1;
    // Runs the forward walk to its end without searching and records its icons, the first one
    // included. This first step is not cut by the time slice.
    for (bool more = s->current != 0; more; more = next_icon(s, scope)) wbs_append(&s->backward, &s->current);
    s->current = 0;
  }
  for (;;) {
    // A current icon of 0 means that the next one is to be taken from the end of the list. After a
    // match with a position it stays set, and the following step goes on inside it.
    if (!s->current) {
      const uint32_t n = s->has_backward ? wbs_count(&s->backward) : 0;
      if (!n) {
        if (s->has_backward) wbs_free(&s->backward);
        s->has_backward = 0;
        return false;
      }
      IconId icon = 0;
      wbs_get(&s->backward, n, &icon);
      wbs_delete(&s->backward, n);
      s->current = icon;
      reset_icon_progress(s);
      clear_cache(s);
    }
    if (user_break(s)) return false;
    if (search_icon(s)) {
      s->matched = s->current;
      // Matched without a position: the next step takes the icon before.
      if (s->next == -1 && !s->stepping_positions) s->current = 0;
      return true;
    }
    s->current = 0;
    if (slice_over(s)) return false;
  }
}

// Counts the icons in all three lists below the icon, at every depth, without the icon itself.
int count_below(IconId icon) {
  int n = 0;
  for (int list : {ND_LIST_MAIN, ND_LIST_ENTRY, ND_LIST_EXIT})
    for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) n += 1 + count_below(c);
  return n;
}

}  // namespace

// ---- Passes ----

bool fc_start_search(FindState* s, FindSettings* settings) {
  g_last = *settings;
  // The pending array passes from the settings to the state, so the remembered copy must not refer
  // to it.
  g_last.pending = HandleArray{};
  g_last.pending_prepared = 0;
  // Frees what an earlier pass left behind before the state is wiped. The state must therefore be
  // zeroed or have been used before, never uninitialised.
  fc_end_search(s);
  FcDisplayCache* display = s->display;
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->display = display;
  if (settings->first == FC_UNUSABLE || settings->last == FC_UNUSABLE) return false;
  IconId first = settings->first;
  if (!first) {
    // 0: the root icon of the current file.
    const int file = nd_file_hooks().current_file ? nd_file_hooks().current_file() : 0;
    first = file ? nd_make_id(file, 1) : 0;
  }
  if (!first || !nd_is_valid_icon(first)) return false;
  s->search = copy_text(settings->search, FC_SEARCH_SIZE - 1);
  s->change = copy_text(settings->change, FC_CHANGE_SIZE - 1);
  if (!s->search || !s->change) {
    fc_end_search(s);
    return false;
  }
  // A prepared array changes its owner: the settings are emptied, so that only fc_end_search frees
  // it.
  if (settings->pending_prepared) {
    s->pending = settings->pending;
    s->has_pending = 1;
    settings->pending = HandleArray{};
    settings->pending_prepared = 0;
  } else {
    if (!wbs_create(&s->pending, sizeof(IconId), nullptr)) {
      fc_end_search(s);
      return false;
    }
    s->has_pending = 1;
  }
  s->search_text = static_cast<char*>(win::GlobalLock(s->search));  // locked for the pass
  s->next = -1;
  s->first = first;
  s->current = first;
  s->last = settings->last;
  s->selection_start = settings->selection_start;
  s->selection_end = settings->selection_end;
  s->backwards = settings->backwards;
  s->search_titles = settings->search_titles;
  s->search_display = settings->search_display;
  s->search_calcs = settings->search_calcs;
  s->search_keywords = settings->search_keywords;
  s->match_case = settings->match_case;
  s->whole_words = settings->whole_words;
  s->display_editor_active = settings->display_editor_active;
  s->object_selection_mode = settings->object_selection_mode;
  // The objects of the display editor's highlighted text are the pass's own
  // copy, used up as they are searched; an icon list stays the caller's.
  s->list = s->object_selection_mode && settings->list ? set_copy(settings->list) : settings->list;
  s->object_current = settings->listed_object;
  s->run_time = settings->run_time;
  s->time_sliced = settings->time_sliced;
  // Double-byte text always asks for exact positions; the word index is not opened for it either.
  s->exact_positions = settings->exact_positions || str_double_byte();
  s->caller_values[0] = settings->caller_values[0];
  s->caller_values[1] = settings->caller_values[1];
  s->boolean_mode = settings->boolean_mode;
  s->report_errors = settings->report_errors;
  s->collect = settings->collect_positions;
  s->selected_scope = settings->scope == FC_SCOPE_SELECTED;
  if (s->boolean_mode) {
    // A boolean search text is also kept as the expression, apart from the locked search text.
    s->expression = copy_text(settings->search, FC_SEARCH_SIZE - 1);
    if (!s->expression) {
      fc_end_search(s);
      return false;
    }
  }
  s->index = str_double_byte() ? nullptr : wi_open(0);
  const int total = 1 + count_below(first);
  // The total is held in 16 bits and stops at 32767 for larger trees.
  s->icon_total = static_cast<int16_t>(total > 32767 ? 32767 : total);
  s->slice_length = FC_FIRST_SLICE_MS;
  s->slice_start = win::GetTickCount();
  s->positions_icon = FC_UNUSABLE;
  if (s->list && !s->display_editor_active && !s->object_selection_mode) {
    // List mode starts on the list's first entry.
    s->list_index = 0;
    s->current = 0;
    const int count = set_entry_count(s->list);
    // The first entry counts as taken, so next_icon goes on with the second. An empty list leaves
    // no current icon, and the first step finds nothing.
    if (count > 0) {
      s->list_index = 1;
      s->current = static_cast<IconId>(set32_get(s->list, 1));
    }
  }
  if (s->current) map_set_icon_selected(s->current, true);
  // A pass whose first icon is also its last must still search it, but then goes no further than
  // what lies below it.
  if (s->current == s->last) s->passed_last = 1;
  return true;
}

bool fc_search_step(FindState* s, const FindSettings* settings) {
  s->matched = 0;
  s->kind = FC_MATCH_NONE;
  s->slice_state = FC_SLICE_RUNNING;
  // There is no search text before a successful start or after the end of a pass.
  if (!s->search_text) return false;
  const int scope = settings ? settings->scope : 0;
  bool found = false;
  // Matches in a root icon are never reported. The loop searches on past them until another icon
  // matches, the range ends or the slice is over.
  do {
    if (user_break(s)) {
      found = false;
      break;
    }
    found = s->backwards ? step_backward(s, scope) : step_forward(s, scope);
  } while (s->slice_state == FC_SLICE_RUNNING && found && is_root(s->matched));
  // The slice ran out or the user broke off just after a root matched, so that match is withdrawn
  // here.
  if (found && is_root(s->matched)) {
    found = false;
    s->matched = 0;
    s->kind = FC_MATCH_NONE;
  }
  if (found) s->found_anything = 1;
  // Only the first step uses the length set by fc_start_search.
  s->slice_length = FC_LATER_SLICE_MS;
  return found;
}

// Frees all that the pass owns and clears each field, so it may be called on a zeroed state or
// twice in a row.
void fc_end_search(FindState* s) {
  // The search text was locked for the whole pass and has to be unlocked before its block is
  // freed.
  if (s->search && s->search_text) win::GlobalUnlock(s->search);
  free_handle(&s->search);
  free_handle(&s->change);
  free_handle(&s->expression);
  free_handle(&s->object_text);
  s->search_text = nullptr;
  s->change_text = nullptr;
  s->term = nullptr;
  if (s->has_pending) wbs_free(&s->pending);
  if (s->has_backward) wbs_free(&s->backward);
  if (s->has_positions) wbs_free(&s->positions);
  s->has_pending = s->has_backward = s->has_positions = 0;
  // Only the list of highlighted objects is the pass's own copy; an icon list belongs to the
  // caller.
  if (s->object_selection_mode && s->list) set_free(s->list);
  if (s->object_selection_mode) s->list = KeySet{};
  if (s->index) wi_close(s->index, false);
  s->index = nullptr;
  delete s->display;
  s->display = nullptr;
  s->matched = 0;
  s->kind = FC_MATCH_NONE;
  s->next = -1;
  s->stepping_positions = 0;
}

// Clears the last result and the mark for the last icon, but leaves the current icon and the
// position in its text alone. The answer tells whether the pass can go on.
bool fc_rewind(FindState* s) {
  s->matched = 0;
  s->kind = FC_MATCH_NONE;
  s->match_start = s->match_end = 0;
  s->offset_base = 0;
  s->passed_last = 0;
  return s->current != 0 && s->search_text && *s->search_text;
}

bool fc_set_change_text(FindState* s, const FindSettings* settings) {
  // The new copy is made first, so that without memory the old change text stays in use.
  win::HGLOBAL h = copy_text(settings->change, FC_CHANGE_SIZE - 1);
  if (!h) return false;
  free_handle(&s->change);
  s->change = h;
  s->change_text = nullptr;
  return true;
}

// Reads one text of an icon's display by its number from 0, through a temporary state and without
// starting a pass. The output is empty whenever the answer is false.
bool fc_display_text(IconId icon, int number, std::string* out) {
  out->clear();
  if (!icon || number < 0 || !nd_is_valid_icon(icon)) return false;
  auto* s = new (std::nothrow) FindState{};
  if (!s) return false;
  // Run-time mode makes embedded expressions appear as their values and not as their source.
  s->run_time = 1;
  bool found = false;
  if (read_display(s, icon) && number < static_cast<int>(s->display->objects.size())) {
    *out = s->display->objects[static_cast<size_t>(number)].text;
    found = true;
  }
  // The state holds the cache by a plain pointer, so deleting the state alone would not free it.
  delete s->display;
  delete s;
  return found;
}

// ---- Module state ----

FcHooks& fc_hooks() {
  // Made at the first call and shared by all callers, who set the hooks through this reference.
  static FcHooks hooks;
  return hooks;
}

const FindSettings& fc_last_settings() {
  return g_last;
}

FindState& find_dialog_state() {
  return g_dialog_state;
}

void find_shutdown() {
  fc_end_search(&g_dialog_state);
}

// Counts the texts taken from stored displays and from the display being edited. A display
// answered from the cache does not raise it.
int fc_read_objects() {
  return g_read;
}

void fc_reset_read_objects() {
  g_read = 0;
}

// ---- The word check ----

int fc_char_flags(unsigned char c) {
  // The answer is a set of bits: 1 excludes the character at the start of a word, 4 at its end and
  // 2 anywhere. So 7 never fits a word, while 5 is allowed in the middle.
  if (c < '!' || c > '~') return 0;
  switch (c) {
    case '!':
    case '(':
    case ')':
    case '*':
    case '/':
    case '<':
    case '>':
    case '?':
    case '[':
    case ']':
    case '{':
    case '}':
    case '`':
      return 7;
    case '"':
    case '\'':
    case ',':
    case '-':
    case '.':
    case ':':
    case ';':
      return 5;
    default:
      return 0;
  }
}

bool fc_word_has_excluded(const char* word) {
  if (!word || !*word) return false;
  const size_t n = std::strlen(word);
  for (size_t i = 0; i < n;) {
    const char* p = word + i;
    const char* q = str_next_char(p);
    const size_t step = q > p ? static_cast<size_t>(q - p) : 1;
    // Characters of more than one byte are passed over as allowed, so that their second byte is
    // not mistaken for a sign.
    if (step == 1) {
      const int f = fc_char_flags(static_cast<unsigned char>(*p));
      // An apostrophe has 5: "don't" passes, but a word that begins or ends with one does not. A
      // star has 7, so "a*b" is excluded.
      if ((f & 2) || (i == 0 && (f & 1)) || (i + 1 == n && (f & 4))) return true;
    }
    i += step;
  }
  return false;
}
