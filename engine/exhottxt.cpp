// Hot text and search highlights of the engine's text display objects.
#include "engine/exhottxt.h"

#include <cctype>
#include <string>
#include <vector>

#include "display/dispobj.h"
#include "engine/exclick.h"
#include "engine/exhylk.h"
#include "engine/exsearch.h"
#include "engine/extext.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "frame/str.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/hyper.h"
#include "text/scroll.h"
#include "text/tstyle.h"
#include "toolbox/textobj.h"

namespace {

// Turns the cursor and clicks over display text into navigation, judged clicks and highlights.
// ex_text_hit maps a point to a character and its style, and the style's trigger decides whether a
// click, a double click or the cursor alone counts. A click first fills the click variables;
// activate then follows the run at once, or inverts it and leaves the decision to ex_text_release.
// Cursor Within text is followed from ex_text_cursor, held to once by two flags that each cursor
// pass updates. Search matches are marked apart from this, by stored positions or by matching the
// searched words.
constexpr int kHotTextClicked = 8366;
constexpr int kWordClicked = 8344, kLastWordClicked = 8351;
constexpr int kLineClicked = 8345, kLastLineClicked = 8352;
constexpr int kParagraphClicked = 8434, kLastParagraphClicked = 8435;
constexpr int kLastSearchString = 8378;
constexpr int kWordMax = 409;

// Cursor Within text has fired; the cursor was over such text this pass.
int32_t g_within_fired = 0;
int32_t g_within_seen = 0;

// Valid for text objects only: the cast relies on the DisplayObject head lying at the very start
// of ExTextObject.
ExTextObject* as_text(DisplayObject* o) {
  return reinterpret_cast<ExTextObject*>(o);
}

// Text without a style or trigger answers EX_HOT_ANY (-1), which equals none of the wanted kinds 0
// to 2, so plain text never passes the comparison in ex_text_click.
int interactivity(int style, int file) {
  if (!style || !(ts_style_mask(style, file) & TS_TRIGGER)) return EX_HOT_ANY;
  return ts_style_trigger(style, file);
}

// The style run holding character c: [first, end).
bool run_around(TextHandle text, int c, int* first, int* end, int* style) {
  TextRun run{}, next{};
  for (int i = 0; ed_get_run(text, i, &run); ++i) {
    // A run stores only its start, so it ends where the next one starts or at the text's end. With
    // runs at 0 and 5 in a text of 12 characters, c = 7 gives [5, 12); c = 12 lies in no run.
    const int stop = ed_get_run(text, i + 1, &next) ? next.start : ed_text_length(text);
    if (c >= run.start && c < stop) {
      *first = run.start;
      *end = stop;
      if (style) *style = run.style;
      return true;
    }
  }
  return false;
}

// The range is clamped to what was copied, so callers may pass ED_MAX_TEXT as the end to get the
// whole text; an empty or reversed range gives an empty string.
std::string chars(TextHandle text, int first, int end) {
  std::string all(static_cast<size_t>(ed_text_length(text)) + 1, '\0');
  all.resize(static_cast<size_t>(ed_copy_text_into(text, 0, ED_MAX_TEXT, all.data())));
  if (first < 0) first = 0;
  if (end > static_cast<int>(all.size())) end = static_cast<int>(all.size());
  return end > first ? all.substr(static_cast<size_t>(first), static_cast<size_t>(end - first))
                     : std::string();
}

// `last` is inclusive here, while ed_invert_range takes the end after it. Inverting the same range
// twice restores it, so `highlighted` must change with each call or the text is left inverted.
void invert(ExTextObject* t, int first, int last) {
  ed_invert_range(txo_text(&t->txo.head), win::HDC{}, first, last + 1);
}

// Following hot text at character c: HotTextClicked, then its destination
// or the piece's own click handling.
void follow(ExTextObject* t, int c) {
  const TextHandle text = txo_text(&t->txo.head);
  int first = 0, end = 0;
  if (!run_around(text, c, &first, &end, nullptr)) return;
  ex_set_variable_string(0, kHotTextClicked, 0, chars(text, first, end).c_str());
  HyperLink link{};
  if (hyper_link_at(t->icon, text, first, end, &link)) {
    ex_navigate(&link);
    return;
  }
  // Judged at the stored click point, so click_x and click_y must be set before follow is called.
  // After a tracked release this is still the point where the button went down.
  ex_judge_click(t->click_x, t->click_y, 0);
}

void activate(ExTextObject* t, int c, int style) {
  const TextHandle text = txo_text(&t->txo.head);
  if (!(ts_style_mask(style, ed_file_number(text)) & TS_AUTO_HIGHLIGHT)) {
    follow(t, c);
    return;
  }
  int first = 0, end = 0;
  if (!run_around(text, c, &first, &end, nullptr)) return;
  // A range still tracked is put back before another one is taken.
  if (t->tracking && t->highlighted) invert(t, t->tracked_first, t->tracked_last);
  t->tracking = 1;
  t->tracked_first = static_cast<int16_t>(first);
  // Kept as the last character, not the end: a run [5, 12) is stored as 5 to 11, and invert adds
  // the one back.
  t->tracked_last = static_cast<int16_t>(end - 1);
  invert(t, t->tracked_first, t->tracked_last);
  t->highlighted = 1;
}

bool inside_tracked(ExTextObject* t, int32_t x, int32_t y) {
  const int16_t c = ex_text_hit(txo_text(&t->txo.head), x, y, EX_HOT_ANY, nullptr);
  return c >= 0 && c >= t->tracked_first && c <= t->tracked_last;
}

void set_click_variables(TextHandle text, int32_t x, int32_t y) {
  int line = 0, paragraph = 0;
  char word[kWordMax + 1] = "";
  ed_hit_info(text, win::HDC{}, x, y, &line, &paragraph, word, sizeof word);
  // Only what was hit is stored: a click that finds no line, paragraph or word leaves that
  // variable with its earlier value.
  if (line) {
    ex_set_variable_integer(0, kLineClicked, 0, line);
    ex_set_variable_integer(0, kLastLineClicked, 0, line);
  }
  if (paragraph) {
    ex_set_variable_integer(0, kParagraphClicked, 0, paragraph);
    ex_set_variable_integer(0, kLastParagraphClicked, 0, paragraph);
  }
  if (word[0]) {
    ex_set_variable_string(0, kWordClicked, 0, word);
    ex_set_variable_string(0, kLastWordClicked, 0, word);
  }
}

// The start of the character after the one at `at`: matches begin and
// end on whole double-byte characters only.
size_t next_char(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  const char* c = text.c_str() + at;
  const char* n = str_next_char(c);
  // At least one byte is stepped even where str_next_char does not move, as at a NUL, so that the
  // loops over the text always end.
  return at + (n > c ? static_cast<size_t>(n - c) : 1);
}

// A pattern word against the text at `at`, ignoring case; "*" matches any
// run of characters within a word. The end of the shortest match, or -1.
int match_at(const std::string& text, size_t at, const std::string& pattern, size_t p) {
  if (p == pattern.size()) return static_cast<int>(at);
  if (pattern[p] == '*') {
    // A closing "*" takes the rest of the word: "cat*" at the start of "cats sleep" ends at 4,
    // before the space.
    if (p + 1 == pattern.size()) {
      while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
        at = next_char(text, at);
      return static_cast<int>(at);
    }
    // An inner "*" tries the rest of the pattern at each position, nearest first: "c*t" on "cart"
    // fails at 1 and 2, matches the t at 3 and answers 4.
    for (size_t k = at; k <= text.size(); k = next_char(text, k)) {
      const int m = match_at(text, k, pattern, p + 1);
      if (m >= 0) return m;
      // Leaving at the text's size is needed because next_char stays there and k would never pass
      // it; leaving at white space keeps the match inside one word.
      if (k == text.size() || std::isspace(static_cast<unsigned char>(text[k]))) break;
    }
    return -1;
  }
  if (at >= text.size()) return -1;
  const size_t width = next_char(text, at) - at;
  if (width > 1)  // a double-byte character: both bytes exactly
    return text.compare(at, width, pattern, p, width) == 0 ? match_at(text, at + width, pattern, p + width)
                                                           : -1;
  const auto a = static_cast<unsigned char>(text[at]), b = static_cast<unsigned char>(pattern[p]);
  // Case is ignored for ASCII letters only; single bytes from 128 up must be equal.
  if (a != b && !(a < 128 && b < 128 && std::tolower(a) == std::tolower(b))) return -1;
  return match_at(text, at + 1, pattern, p + 1);
}

std::vector<std::string> search_words() {
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(0, kLastSearchString, 0, &v);
  const std::string s = ev_value_as_text(&v);
  ev_free_value(&v);
  std::vector<std::string> words;
  std::string w;
  // The added space closes the last word, so no separate step is needed after the loop.
  for (const char c : s + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  return words;
}

// Every occurrence of each searched word; the first one found.
bool mark_words(TextHandle text, int32_t colour, int* first_start, int* first_end) {
  const std::string all = chars(text, 0, ED_MAX_TEXT);
  bool any = false;
  for (const std::string& word : search_words()) {
    for (size_t at = 0; at < all.size();) {
      const int end = match_at(all, at, word, 0);
      // Both no match (-1) and an empty one step on by a character. The word "*" at a space
      // answers the same position, and without this test the loop would stand still.
      if (end > static_cast<int>(at)) {
        ed_mark_area(text, static_cast<int>(at), end, 1, colour);
        // The words are searched one after another, so a later word may have an earlier match; the
        // smallest start over all words is kept.
        if (!any || static_cast<int>(at) < *first_start) {
          *first_start = static_cast<int>(at);
          *first_end = end;
        }
        any = true;
        at = static_cast<size_t>(end);
      } else {
        at = next_char(all, at);
      }
    }
  }
  return any;
}

}  // namespace

int16_t ex_text_hit(TextHandle text, int32_t x, int32_t y, int wanted, int* style) {
  if (style) *style = 0;
  if (!text) return -1;
  int c = edc_hit_char_dc(text, win::HDC{}, win::POINT{x, y}, EDC_HIT_STRICT, nullptr);
  if (c < 0 || c >= ed_text_length(text)) return -1;
  int first = 0, end = 0, s = 0;
  if (!run_around(text, c, &first, &end, &s)) return static_cast<int16_t>(c);
  const int file = ed_file_number(text);
  // On the border the run before may be the one asked for: its last
  // character is answered, so that what acts on it finds that run.
  if (c == first && c > 0 && wanted != EX_HOT_ANY && interactivity(s, file) != wanted) {
    int pf = 0, pe = 0, ps = 0;
    if (run_around(text, c - 1, &pf, &pe, &ps) && interactivity(ps, file) == wanted) {
      s = ps;
      --c;
    }
  }
  if (style) *style = s;
  return static_cast<int16_t>(c);
}

int ex_text_cursor(DisplayObject* o, int32_t x, int32_t y, int* cursor) {
  ExTextObject* t = as_text(o);
  const TextHandle text = txo_text(o);
  int style = 0;
  if (ex_text_hit(text, x, y, EX_HOT_WITHIN, &style) < 0 || !style) return 0;
  const int file = ed_file_number(text);
  const uint32_t mask = ts_style_mask(style, file);
  if (!(mask & (TS_TRIGGER | TS_CURSOR))) return 0;
  if (interactivity(style, file) == EX_HOT_WITHIN) {
    g_within_seen = 1;
    if (!g_within_fired) {
      g_within_fired = 1;
      t->click_x = x;
      t->click_y = y;
      // No button is down, so no release would end a tracking: the text
      // is followed at once, with or without Auto Highlight.
      follow(t, ex_text_hit(text, x, y, EX_HOT_WITHIN, nullptr));
    }
  }
  if (cursor && (mask & TS_CURSOR)) *cursor = ts_style_cursor(style, file);
  return 1;
}

int ex_text_click(DisplayObject* o, int32_t x, int32_t y, int double_click) {
  ExTextObject* t = as_text(o);
  const TextHandle text = txo_text(o);
  if (!text) return 0;
  set_click_variables(text, x, y);
  t->click_x = x;
  t->click_y = y;
  const int wanted = double_click ? EX_HOT_DOUBLE : EX_HOT_SINGLE;
  int style = 0;
  const int16_t c = ex_text_hit(text, x, y, wanted, &style);
  // The kind must agree exactly: a double click on Single Click text is not taken here, though its
  // click variables have been set.
  if (c < 0 || interactivity(style, ed_file_number(text)) != wanted) return 0;
  activate(t, c, style);
  return 1;
}

void ex_text_track(DisplayObject* o, int32_t x, int32_t y) {
  ExTextObject* t = as_text(o);
  if (!t->tracking) return;
  const int inside = inside_tracked(t, x, y) ? 1 : 0;
  // Inverts only when the cursor crosses the range's border; doing so on every move would make the
  // highlight flicker on and off.
  if (inside != t->highlighted) {
    invert(t, t->tracked_first, t->tracked_last);
    t->highlighted = static_cast<int16_t>(inside);
  }
}

void ex_text_release(DisplayObject* o, int32_t x, int32_t y) {
  ExTextObject* t = as_text(o);
  if (!t->tracking) return;
  // Tracking is closed and the inversion undone before follow, which may jump to another page. A
  // release outside the range ends the tracking and follows nothing.
  t->tracking = 0;
  if (t->highlighted) invert(t, t->tracked_first, t->tracked_last);
  t->highlighted = 0;
  if (inside_tracked(t, x, y)) follow(t, t->tracked_first);
}

void ex_cursor_pass_begin() {
  g_within_seen = 0;
}

void ex_cursor_pass_end() {
  // Ready to fire again only after a whole pass without Cursor Within text. Moving straight from
  // one such text to another keeps g_within_seen at 1, so the second is not followed.
  if (!g_within_seen) g_within_fired = 0;
}

void ex_hot_text_reset() {
  g_within_fired = g_within_seen = 0;
}

int ex_text_search_highlight(DisplayObject* o, int show) {
  ExTextObject* t = as_text(o);
  const TextHandle text = txo_text(o);
  if (!text) return 0;
  if (!show) {
    if (!t->search_shown) return 0;
    ed_mark_area(text, 0, ED_MAX_TEXT, 0, 0);
    t->search_shown = 0;
    return 1;
  }
  const auto colour = static_cast<int32_t>(ex_highlight_colour());
  bool any = false;
  for (int n = 1; n <= ex_found_count(); ++n) {
    ExFoundEntry e{};
    if (!ex_found_get(&e, n) || e.icon != t->icon) continue;
    // A negative text number gives no position to mark, so the words are looked up in the whole
    // text; one such entry covers the object and the loop can stop.
    if (e.text < 0) {
      int first = 0, end = 0;
      if (mark_words(text, colour, &first, &end)) {
        any = true;
        if (ed_has_scroll_state(text)) ed_set_selection(text, win::HDC{}, first, end);
      }
      break;
    }
    if (e.text == t->number && e.kind != 4) {
      ex_text_resolve(o);
      // The found entry's end is its last character, while ed_mark_area takes the end after it,
      // hence the one added.
      ed_mark_area(text, e.start, e.end + 1, 1, colour);
      any = true;
    }
  }
  if (any) t->search_shown = 1;
  return any ? 1 : 0;
}
