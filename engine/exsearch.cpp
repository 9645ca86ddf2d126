// The run-time search: find and change set up over the running piece, its
// matches collected into the result list, in one go or in background slices.
#include "engine/exsearch.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/dispobj.h"
#include "display/dmlist.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/task.h"
#include "frame/waitcurs.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/find.h"
#include "win/kernel.h"

namespace {

constexpr int kLastSearchString = 8378;
constexpr int kSearchPercent = 8377;
constexpr int kMatchCount = 8359;
constexpr IconAttrKey kHighlightFound = nd_attr_key(2, 8, 4, 0x10);
constexpr uint16_t kTaskKind = 4;
constexpr int32_t kTaskInterval = 56;  // due at every idle pass

// The block holds `count` packed entries back to back. The record number stays 0 until a record is
// taken for the list.
struct ResultList {
  win::HGLOBAL block;
  int count = 0;
  uint16_t record = 0;
};

// One search in progress. `state` and `settings` are owned here and freed by free_pass; a non-null
// `state` is what ex_search_stop takes as a search to end, and a nonzero `task` as one that runs
// in the background.
struct Search {
  FindState* state = nullptr;
  FindSettings* settings = nullptr;
  uint32_t scope = 0;  // 0: the whole piece
  int32_t context = 0;
  int32_t pages = 0;
  ExSearchCallback callback = nullptr;
  void* data = nullptr;
  int32_t task = 0;
  bool paused = false;
  bool abandoned = false;
};

ResultList g_list;
Search g_search;
// Kept outside g_search, which is emptied when a search ends, so the last percentage and match
// count can still be read afterwards.
int32_t g_percent = 0;
int32_t g_matches = 0;
bool g_highlight = false;
std::string g_last_text;  // the text searched for, as the engine was given it
uint32_t g_longest_slice = 0;

// The running piece's file; outside a run, the file being edited.
int current_file() {
  if (const int running = ex_running_file()) return running;
  return nd_file_hooks().current_file ? nd_file_hooks().current_file() : 0;
}

uint32_t root_icon() {
  // The root is icon 1 of the file; 0 when there is no file.
  const int file = current_file();
  return file ? nd_make_id(file, 1) : 0;
}

// The progress variables are answered from the module's values; a change
// is told to the triggers watching them.
void set_integer(int number, int32_t) {
  // The value passed is dropped, so a caller must store the new one in g_percent or g_matches
  // before calling.
  ex_notify_trigger(1, static_cast<uint32_t>(number));
}

bool is_blank(const char* p) {
  const auto c = static_cast<unsigned char>(*p);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
  // The double-byte space of double-byte systems.
  return str_double_byte() && str_char_code(p) == 0x4081;
}

const char* skip_blanks(const char* p) {
  while (*p && is_blank(p)) p = str_next_char(p);
  return p;
}

// Copies at most `chars` characters of the text, never half a double-byte
// character, into a buffer of `size` bytes.
void copy_chars(char* out, int size, const char* text, int chars) {
  const char* p = text;
  for (int n = 0; *p && n < chars; ++n) {
    const char* next = str_next_char(p);
    // Leaves one byte for the terminator: with a size of 4, three single-byte characters are taken
    // and the fourth stops the loop.
    if (next - text >= size) break;
    p = next;
  }
  const auto length = static_cast<size_t>(p - text);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// An icon counts as within itself, so a match on the scope icon is accepted.
bool within(uint32_t icon, uint32_t ancestor) {
  for (uint32_t p = icon; p; p = nd_parent(p))
    if (p == ancestor) return true;
  return false;
}

uint32_t page_of(uint32_t icon) {
  for (uint32_t p = icon; p; p = nd_parent(p))
    if (nd_is_framework_page(p)) return p;
  return 0;
}

// With context each match gets its own entry; without it ex_found_add refuses a second entry for
// the same page.
bool keeps_every_match() {
  return g_search.context != 0;
}

// A null match marks the end of a slice or of the search and needs no work here. The answer is 1
// on each path, so this collector does not stop a search.
int default_collector(const FindState*, const ExFoundEntry* match, void*) {
  if (!match) return 1;
  if (waitcurs_depth() > 0) waitcurs_step();
  ExFoundEntry e = *match;
  if (g_search.pages) {
    e.page = page_of(e.icon);
    // A match outside a framework page is left out of the list, although run_slice has already
    // counted it in `found`.
    if (!e.page) return 1;
  }
  ex_found_add(&e);
  return 1;
}

// The record goes with the entries, so the next list takes a new one. Matches are appended, which
// is why this must run before the first slice of a new search.
void clear_list() {
  if (g_list.block) mem_free(g_list.block);
  g_list.block = win::HGLOBAL{};
  if (g_list.record) exrec_delete_record(g_list.record);
  g_list.record = 0;
  g_list.count = 0;
  ex_highlight_off();
}

void free_pass() {
  if (g_search.state) {
    // fc_end_search needs the state, so it comes before the delete. The pointers are nulled below,
    // which makes a second call do nothing.
    fc_end_search(g_search.state);
    delete g_search.state;
  }
  delete g_search.settings;
  g_search.state = nullptr;
  g_search.settings = nullptr;
}

// 50 icons visited of 200 give 25. An empty total counts as finished, and a visit count above the
// total is held at 100.
int32_t percent_done(const FindState* s) {
  if (s->icon_total <= 0) return 100;
  const int32_t p = static_cast<int32_t>(s->icons_visited) * 100 / s->icon_total;
  return p > 100 ? 100 : p;
}

// The page starts out as the icon; default_collector replaces it when page results are wanted.
// Without context the positions stay 0 and text stays -1, which tells excerpt_of to look the match
// up again.
ExFoundEntry entry_of(const FindState* s) {
  ExFoundEntry e{};
  e.page = e.icon = s->matched;
  e.text = -1;
  e.kind = static_cast<int16_t>(s->kind);
  if (g_search.context) {
    // A match that is not in the display has no text object, so it gets -1 even when context is
    // kept.
    e.text = s->kind == FC_MATCH_DISPLAY ? s->object_index : -1;
    e.start = s->match_start;
    e.end = s->match_end;
    e.object = s->object_id;
  }
  return e;
}

// Steps 7 and 8 of a search: the matches of one slice; false when the
// callback stopped the search.
int run_slice(int* found) {
  FindState* s = g_search.state;
  bool go_on = true;
  // The loop ends when the callback answers 0 or the step finds nothing more for now. Whether the
  // search is over or only this slice is read from slice_state by the callers.
  while (go_on && fc_search_step(s, g_search.settings)) {
    // The walk of a scope reaches the scope's next sibling, which is not
    // part of it.
    if (g_search.scope && !within(s->matched, g_search.scope)) continue;
    const ExFoundEntry e = entry_of(s);
    // Counted before the callback, so this is the number of matches found, not of entries the list
    // accepted.
    ++*found;
    go_on = g_search.callback(s, &e, g_search.data) != 0;
  }
  g_percent = percent_done(s);
  set_integer(kSearchPercent, g_percent);
  set_integer(kMatchCount, g_matches);
  // The end of the slice is told only if no match call has stopped the search; its answer can stop
  // it too.
  if (go_on) go_on = g_search.callback(s, nullptr, g_search.data) != 0;
  return go_on ? 1 : 0;
}

void highlight_when_found() {
  const uint32_t root = root_icon();
  // found_anything is read from the state, so this must run before free_pass.
  if (g_search.state && g_search.state->found_anything && root && nd_get_attr(root, kHighlightFound))
    ex_highlight_on();
}

// The background search is over: ended, abandoned or replaced.
void finish_background() {
  if (!g_search.abandoned) highlight_when_found();
  if (!g_search.abandoned) {
    g_percent = 100;
    set_integer(kSearchPercent, g_percent);
  }
  // The end is told for abandoned searches as well, so a callback can release what it holds in
  // `data`.
  if (g_search.callback) g_search.callback(nullptr, nullptr, g_search.data);
  // Skipped when background_step has already zeroed the number, because there the task ends by its
  // answer instead.
  if (g_search.task) task_remove(g_search.task);
  g_search.task = 0;
  g_search.paused = false;
  free_pass();
}

// Answers 0 to keep the task for another slice and 1 to end it.
int background_step(TimedTask*) {
  if (!g_search.state || !g_search.task) return 1;
  FindState* s = g_search.state;
  const uint32_t begun = win::GetTickCount();
  // Restarts the slice's clock; the value left from the previous slice would count the time spent
  // between the two.
  s->slice_start = begun;
  int found = 0;
  const int go_on = run_slice(&found);
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32.
  const uint32_t spent = win::GetTickCount() - begun;
  if (spent > g_longest_slice) g_longest_slice = spent;
  if (go_on && s->slice_state == FC_SLICE_USED) return 0;
  // A stop by the callback counts as abandoned, so the percentage stays where it was and no
  // highlight is turned on.
  g_search.abandoned = !go_on;
  g_search.task = 0;  // the task list ends the task on this answer
  finish_background();
  return 1;
}

int visit_highlight(DisplayObject* o, EngineObjectTail*, void* data) {
  DisplayMessageArgs a{};
  // The selector carries the show flag given to send_highlight, 1 or 0.
  a.selector = static_cast<int16_t>(*static_cast<int*>(data));
  a.value2 = static_cast<int32_t>(ex_highlight_colour());
  dobj_send(o, DM_NAVIGATION, &a);
  return 1;
}

void send_highlight(int show) {
  ex_for_each_object(visit_highlight, &show, nullptr, nullptr);
}

// The characters of a text: where each starts, and the text's end.
std::vector<size_t> char_starts(const std::string& t) {
  std::vector<size_t> out;
  const char* base = t.c_str();
  for (const char* p = base; *p; p = str_next_char(p)) out.push_back(static_cast<size_t>(p - base));
  // The closing entry makes the character count size() - 1 and lets a range end at the text's end:
  // "abc" gives 0, 1, 2, 3.
  out.push_back(t.size());
  return out;
}

// The first character starting at or after the byte; beyond the text it is the character count.
// With starts 0, 1, 3, 4 the byte 2 gives character 2.
int char_at_byte(const std::vector<size_t>& starts, size_t byte) {
  int i = 0;
  const int n = static_cast<int>(starts.size()) - 1;
  while (i < n && starts[static_cast<size_t>(i)] < byte) ++i;
  return i;
}

// Testing the plain space is enough for line ends too, as ex_search_excerpt has turned them into
// spaces.
bool blank_char(const std::string& t, const std::vector<size_t>& starts, int i) {
  return t[starts[static_cast<size_t>(i)]] == ' ';
}

}  // namespace

std::string ex_search_excerpt(std::string text, int start, int end, int room) {
  // One byte replaces one byte, so the offsets `start` and `end` still point at the match.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  const int limit = room - 1;
  if (limit <= 0) return {};
  const std::vector<size_t> starts = char_starts(text);
  const int n = static_cast<int>(starts.size()) - 1;
  if (n <= limit) return text;  // the whole text fits
  const int ms = char_at_byte(starts, static_cast<size_t>(start < 0 ? 0 : start));
  // `end` is inclusive, hence the + 1 for an exclusive character index. An end before the start
  // becomes an empty match at `start`.
  int me = char_at_byte(starts, static_cast<size_t>(end < start ? start : end + 1));
  if (me < ms) me = ms;
  auto bytes = [&](int from, int to) {
    return text.substr(starts[static_cast<size_t>(from)],
                       starts[static_cast<size_t>(to)] - starts[static_cast<size_t>(from)]);
  };
  // A match that fills the limit is cut from its own start, without regard to words.
  if (me - ms >= limit) return bytes(ms, ms + limit > n ? n : ms + limit);
  // With room 21 the limit is 20; a match on characters 20 to 23 has ms 20 and me 24, so 16 are
  // spare and the aim is 12. If the word there starts at 10, the excerpt runs from 10 to at most
  // 30.
  const int spare = limit - (me - ms);
  // A word break near half the spare room before the match: back to the
  // word's start while the match still fits, else on to the next word.
  const int aim = ms - spare / 2 < 0 ? 0 : ms - spare / 2;
  int from = aim;
  while (from > 0 && !blank_char(text, starts, from - 1)) --from;
  if (ms - from > spare) {
    // Going back to the word's start would push the match's end over the limit, so the start moves
    // forward from the aim, at most to the match itself.
    from = aim;
    while (from < ms && from > 0 && !blank_char(text, starts, from - 1)) ++from;
  }
  // Here ms - from is at most `spare`, so `to` cannot fall before the match's end.
  int to = from + limit > n ? n : from + limit;
  if (to < n) {
    // The end goes back to a space but not into the match; with no space on the way, everything
    // after the match is dropped.
    int t = to;
    while (t > me && !blank_char(text, starts, t)) --t;
    to = t;
  }
  std::string out = bytes(from, to);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

namespace {

// The bytes of the character at `at` (1 at the end).
size_t char_width(const std::string& text, size_t at) {
  const char* c = text.c_str() + at;
  const char* n = str_next_char(c);
  // At least 1, so that loops stepping by this width move on.
  return n > c ? static_cast<size_t>(n - c) : 1;
}

// The caller must make sure that word.size() bytes follow `at` in the text, as find_in_display
// does in its loop condition.
bool same_letters(const std::string& text, size_t at, const std::string& word) {
  for (size_t k = 0; k < word.size();) {
    const size_t width = char_width(text, at + k);
    if (width > 1) {  // a double-byte character: both bytes exactly
      if (text.compare(at + k, width, word, k, width) != 0) return false;
      k += width;
      continue;
    }
    const auto a = static_cast<unsigned char>(text[at + k]), b = static_cast<unsigned char>(word[k]);
    // Case is ignored for ASCII letters only; a byte from 128 up must be equal.
    if (a != b && !(a < 128 && b < 128 && std::tolower(a) == std::tolower(b))) return false;
    ++k;
  }
  return true;
}

// The match of an entry kept without context: the first text of the
// display that holds the searched text.
bool find_in_display(uint32_t icon, const std::string& word, std::string* text, int* start, int* end) {
  // An empty word would match at the start of the first text.
  if (word.empty()) return false;
  for (int number = 0; fc_display_text(icon, number, text); ++number) {
    for (size_t at = 0; at + word.size() <= text->size(); at += char_width(*text, at))
      if (same_letters(*text, at, word)) {
        *start = static_cast<int>(at);
        *end = static_cast<int>(at + word.size()) - 1;
        return true;
      }
  }
  return false;
}

std::string excerpt_of(const ExFoundEntry& e, int room) {
  std::string text;
  int start = e.start, end = e.end;
  // A stored text number has stored positions with it. Otherwise the display is searched for
  // g_last_text, so the excerpt depends on the latest search; if the words are not there, as may
  // happen with a keyword match, it is empty.
  if (e.text >= 0) {
    if (!fc_display_text(e.icon, e.text, &text)) return {};
  } else if (!find_in_display(e.icon, g_last_text, &text, &start, &end)) {
    return {};
  }
  return ex_search_excerpt(text, start, end, room);
}

bool valid_entry(const ExFoundEntry& e) {
  if (!nd_is_valid_icon(e.icon) || !nd_is_valid_icon(e.page)) return false;
  // With no current file only the icons' validity is checked; otherwise both must belong to that
  // file.
  const int file = current_file();
  return !file || (nd_id_file(e.icon) == file && nd_id_file(e.page) == file);
}

}  // namespace

// The fields are written one by one because the struct in memory has two reserved fields that are
// not stored. The stored entry ends with two zero bytes, so its size is 22.
void ex_found_pack(const ExFoundEntry& e, uint8_t out[EX_FOUND_ENTRY_SIZE]) {
  le_put32(out, e.page);
  le_put32(out + 4, e.icon);
  le_put16(out + 8, static_cast<uint16_t>(e.text));
  le_put16(out + 10, static_cast<uint16_t>(e.start));
  le_put16(out + 12, static_cast<uint16_t>(e.end));
  le_put16(out + 14, static_cast<uint16_t>(e.kind));
  le_put32(out + 16, static_cast<uint32_t>(e.object));
  le_put16(out + 20, 0);
}

ExFoundEntry ex_found_unpack(const uint8_t in[EX_FOUND_ENTRY_SIZE]) {
  ExFoundEntry e{};
  e.page = le_get32(in);
  e.icon = le_get32(in + 4);
  // Read as signed, so a stored 0xFFFF comes back as -1, the mark for no text number.
  e.text = le_get16s(in + 8);
  e.start = le_get16s(in + 10);
  e.end = le_get16s(in + 12);
  e.kind = le_get16s(in + 14);
  e.object = static_cast<int32_t>(le_get32(in + 16));
  return e;
}

int ex_found_add(const ExFoundEntry* match) {
  if (!match) return 0;
  if (!keeps_every_match()) {
    // Without context a page is listed once; the comparison uses the page, not the icon.
    for (int n = 1; n <= g_list.count; ++n) {
      ExFoundEntry had{};
      if (ex_found_get(&had, n) && had.page == match->page) return 0;
    }
  }
  // Grows by one entry per match. The count goes up only after the entry is written, so a failure
  // on the way leaves the list as it was.
  const auto size = static_cast<uint32_t>(g_list.count + 1) * EX_FOUND_ENTRY_SIZE;
  if (!g_list.block) {
    g_list.block = mem_alloc(size, MEM_MOVABLE);
    if (!g_list.block) return 0;
  } else if (mem_set_size(g_list.block, size, MEM_MOVABLE) == 0) {
    return 0;  // no memory: the match is not kept
  }
  auto* p = static_cast<uint8_t*>(mem_lock(g_list.block));
  if (!p) return 0;
  ex_found_pack(*match, p + static_cast<size_t>(g_list.count) * EX_FOUND_ENTRY_SIZE);
  mem_unlock(g_list.block);
  ++g_list.count;
  // The record is taken with the first entry if the records are open; otherwise ex_found_save
  // takes it.
  if (!g_list.record && exrec_is_open()) g_list.record = exrec_new_record();
  ++g_matches;
  set_integer(kMatchCount, g_matches);
  return 1;
}

int ex_found_count() {
  return g_list.count;
}

int ex_found_get(ExFoundEntry* out, int n) {
  *out = ExFoundEntry{};
  if (!g_list.block || n < 1 || n > g_list.count) return 0;
  const auto* p = static_cast<const uint8_t*>(mem_lock(g_list.block));
  if (!p) return 0;
  *out = ex_found_unpack(p + static_cast<size_t>(n - 1) * EX_FOUND_ENTRY_SIZE);
  mem_unlock(g_list.block);
  return 1;
}

uint32_t ex_found_page(int n) {
  ExFoundEntry e{};
  return ex_found_get(&e, n) ? e.page : 0;
}

win::HGLOBAL ex_found_context(int first, int last, int room, int* length_out) {
  if (length_out) *length_out = 0;
  if (!g_list.block || first < 1 || last < first || last > g_list.count || room <= 0) return win::HGLOBAL{};
  // A room of 300 for results 2 to 4 gives each 100, so at most 99 characters of excerpt. A share
  // of 1 or less gives empty excerpts, still joined by carriage returns.
  const int per = room / (last - first + 1);
  std::string block;
  for (int n = first; n <= last; ++n) {
    ExFoundEntry e{};
    if (!ex_found_get(&e, n)) return win::HGLOBAL{};
    const std::string piece = excerpt_of(e, per);
    // The extra byte covers the separator or terminator. Too long a block gives null, not a
    // shortened text.
    if (block.size() + piece.size() + 1 >= static_cast<size_t>(EX_EXCERPT_BLOCK_MAX)) return win::HGLOBAL{};
    if (n > first) block += '\r';
    block += piece;
  }
  // The copy includes the terminator; the length reported does not.
  win::HGLOBAL h = mem_new_copy(block.c_str(), static_cast<uint32_t>(block.size() + 1));
  if (h && length_out) *length_out = static_cast<int>(block.size());
  return h;
}

int32_t ex_find_text(const char* text, uint32_t scope, int32_t kind, int32_t pattern, int32_t context,
                     int32_t pages, int32_t background, ExSearchCallback callback, void* data, int32_t flag) {
  // Comes before the test for blank text, so a blank search ends a running one and leaves its
  // result list in place.
  ex_search_stop();
  const char* start = skip_blanks(text ? text : "");
  if (!*start) return 0;
  const uint32_t root = root_icon();
  // The root means the whole piece, and with a scope of 0 run_slice skips its ancestry test.
  if (scope == root) scope = 0;
  g_percent = 0;
  g_matches = 0;
  set_integer(kSearchPercent, 0);
  set_integer(kMatchCount, 0);
  // Stores the text from its first nonblank character at full length, while the engine gets at
  // most EX_SEARCH_TEXT_MAX characters of it.
  ex_set_variable_string(scope ? scope : root, kLastSearchString, 0, start);

  auto* settings = new (std::nothrow) FindSettings{};
  auto* state = new (std::nothrow) FindState{};
  if (!settings || !state) {
    delete settings;
    delete state;
    return 0;
  }
  copy_chars(settings->search, FC_SEARCH_SIZE, start, EX_SEARCH_TEXT_MAX);
  // Taken from the shortened copy, so that excerpts look for exactly what the engine looked for.
  g_last_text = settings->search;
  settings->scope = FC_SCOPE_GIVEN;
  settings->first = scope ? scope : root;
  settings->last = scope ? nd_next_sibling(scope) : 0;
  // The text kind searches the display, the keywords kind the keywords, and any other value both.
  settings->search_display = kind == EX_SEARCH_KEYWORDS ? 0 : 1;
  settings->search_keywords = kind == EX_SEARCH_TEXT ? 0 : 1;
  settings->whole_words = pattern ? 0 : 1;
  settings->exact_positions = context ? 1 : 0;
  settings->run_time = 1;
  settings->time_sliced = background ? 1 : 0;
  settings->caller_values[0] = flag;
  if (!fc_start_search(state, settings)) {
    // g_search does not own these two yet, so they are released here and not by free_pass. The
    // earlier result list is still untouched.
    fc_end_search(state);
    delete state;
    delete settings;
    return 0;
  }
  // A background search keeps every slice short, its first one too, so the
  // window keeps answering.
  if (background) state->slice_length = FC_LATER_SLICE_MS;
  g_search = Search{};
  g_search.state = state;
  g_search.settings = settings;
  g_search.scope = scope;
  g_search.context = context;
  g_search.pages = pages;
  g_search.data = data;
  g_search.callback = callback ? callback : default_collector;
  // The wait cursor is shown only when this call does all the work with its own collector;
  // waitcurs_begin and waitcurs_end must stay paired under this same condition.
  const bool busy = !callback && !background;
  if (busy) waitcurs_begin();
  clear_list();

  int found = 0;
  const uint32_t begun = win::GetTickCount();
  const int go_on = run_slice(&found);
  if (background && win::GetTickCount() - begun > g_longest_slice)
    g_longest_slice = win::GetTickCount() - begun;
  // There is more to find only if the slice ran out of time and the callback did not stop it.
  const bool more = go_on && state->slice_state == FC_SLICE_USED;
  if (background && more) {
    TimedTask record{};
    g_search.task = task_set(0, &record, sizeof record, background_step, kTaskInterval, kTaskKind);
    if (g_search.task) return found;
    // No task: the search ends with what the first slice found.
  }
  // Must precede free_pass, as it reads the state.
  highlight_when_found();
  // A background search over in its first slice still tells its end.
  if (background && !more && go_on) {
    g_percent = 100;
    set_integer(kSearchPercent, g_percent);
  }
  // A background caller gets its end call here too, when no task was left to give it.
  if (background) g_search.callback(nullptr, nullptr, g_search.data);
  free_pass();
  g_search = Search{};
  if (busy) waitcurs_end();
  return found;
}

void ex_search_stop() {
  if (!g_search.state) return;
  // Set first, so that finish_background neither reports 100 percent nor turns the highlight on.
  g_search.abandoned = true;
  finish_background();
  g_search = Search{};
}

void ex_search_clear() {
  ex_search_stop();
  clear_list();
}

namespace {
int flip_suspended(TimedTask* task, intptr_t number) {
  // The walk passes other tasks too; only the one with the search's number is changed.
  if (task->number != static_cast<int32_t>(number)) return 0;
  task->suspended = task->suspended ? 0 : 1;
  return 2;
}
}  // namespace

int ex_search_pause() {
  if (!g_search.task) return 0;
  task_walk(flip_suspended, g_search.task);
  // Mirrors the task's own flag, so the two must be flipped together.
  g_search.paused = !g_search.paused;
  return g_search.paused ? -1 : 1;
}

int ex_search_running() {
  return g_search.task != 0;
}

int32_t ex_search_percent() {
  return g_percent;
}

int32_t ex_match_count() {
  return g_matches;
}

uint32_t ex_search_longest_slice() {
  return g_longest_slice;
}

// ---- Highlight ----

uint32_t ex_highlight_colour() {
  const uint32_t root = root_icon();
  uint8_t bytes[4];
  // A stored colour counts only when its block is exactly 4 bytes long.
  if (root && nd_get_len(root, EX_TAG_HIGHLIGHT_COLOUR) == 4 &&
      nd_get_block(root, EX_TAG_HIGHLIGHT_COLOUR, bytes, 4) == 4)
    return le_get32(bytes);
  return EX_HIGHLIGHT_DEFAULT;
}

void ex_highlight_on() {
  g_highlight = true;
  send_highlight(1);
}

// Sends nothing unless the highlight is on, so clear_list can call it for each new search.
void ex_highlight_off() {
  if (!g_highlight) return;
  send_highlight(0);
  g_highlight = false;
}

void ex_highlight_check() {
  const uint32_t root = root_icon();
  // Only turns the highlight off, when the root is gone or its attribute is cleared; it does not
  // turn it on.
  if (!root || !nd_get_attr(root, kHighlightFound)) ex_highlight_off();
}

int ex_highlight_shown() {
  return g_highlight ? 1 : 0;
}

// ---- With the engine state ----

int ex_found_save(uint16_t* record) {
  // A list that has a record is written even when empty, so the record does not keep old entries.
  if (!g_list.record && (!g_list.count || !g_list.block)) {
    *record = 0;
    return 0;
  }
  if (!g_list.record) g_list.record = exrec_new_record();
  if (!g_list.record) return 8;
  const uint32_t size = g_list.block ? static_cast<uint32_t>(g_list.count) * EX_FOUND_ENTRY_SIZE : 0;
  const void* p = size ? mem_lock(g_list.block) : nullptr;
  if (size && !p) return 8;
  const int error = exrec_put_bytes(g_list.record, p, size);
  if (p) mem_unlock(g_list.block);
  if (error) return error;
  *record = g_list.record;
  return 0;
}

int ex_found_restore(const uint8_t* bytes, uint32_t size, uint16_t record) {
  // clear_list is not used here, since it would also delete the old record and turn the highlight
  // off.
  if (g_list.block) mem_free(g_list.block);
  g_list.block = win::HGLOBAL{};
  g_list.count = 0;
  g_list.record = record;
  // Only whole entries, and only those naming icons of this piece.
  const uint32_t whole = size / EX_FOUND_ENTRY_SIZE;
  if (!bytes || !whole) return 0;
  g_list.block = mem_alloc(whole * EX_FOUND_ENTRY_SIZE, MEM_MOVABLE);
  if (!g_list.block) return 0;
  auto* p = static_cast<uint8_t*>(mem_lock(g_list.block));
  if (!p) {
    mem_free(g_list.block);
    g_list.block = win::HGLOBAL{};
    return 0;
  }
  int kept = 0;
  for (uint32_t i = 0; i < whole; ++i) {
    const uint8_t* at = bytes + static_cast<size_t>(i) * EX_FOUND_ENTRY_SIZE;
    if (!valid_entry(ex_found_unpack(at))) continue;
    // Kept entries close up over dropped ones, so the order stays and the results are numbered
    // without gaps.
    std::memcpy(p + static_cast<size_t>(kept) * EX_FOUND_ENTRY_SIZE, at, EX_FOUND_ENTRY_SIZE);
    ++kept;
  }
  mem_unlock(g_list.block);
  g_list.count = kept;
  if (!kept) {
    mem_free(g_list.block);
    g_list.block = win::HGLOBAL{};
  } else {
    // The answer can be ignored: if shrinking fails the block is merely larger than `count` needs.
    mem_set_size(g_list.block, static_cast<uint32_t>(kept) * EX_FOUND_ENTRY_SIZE, MEM_MOVABLE);
  }
  g_matches = kept;
  return kept;
}

void ex_search_reset(bool delete_record) {
  // Comes first, because the end call it makes may still reach the list.
  ex_search_stop();
  if (delete_record && g_list.record) exrec_delete_record(g_list.record);
  if (g_list.block) mem_free(g_list.block);
  g_list = ResultList{};
  g_percent = g_matches = 0;
  // Only the flag is cleared; the objects are not told.
  g_highlight = false;
  g_longest_slice = 0;
}
