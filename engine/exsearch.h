// The run-time search of the navigation module: the text and keywords of a
// running piece searched through find and change, in the foreground or in
// slices of a timed task; the list of matches (22-byte entries, saved with
// the engine state), progress in SearchPercentComplete and MatchCount,
// excerpts around matches and the highlight of found words.
#pragma once

#include <cstdint>
#include <string>

#include "win/kernel.h"

struct FindState;

constexpr int EX_FOUND_ENTRY_SIZE = 22;
constexpr int EX_SEARCH_TEXT_MAX = 409;
constexpr int EX_EXCERPT_BLOCK_MAX = 32767;
constexpr uint32_t EX_HIGHLIGHT_DEFAULT = 0x00FF00;
constexpr int16_t EX_TAG_HIGHLIGHT_COLOUR = 60;

// Search kinds.
enum : int32_t {
  EX_SEARCH_TEXT = 0,
  EX_SEARCH_KEYWORDS = 1,
  EX_SEARCH_BOTH = 2,
};

// One match. Stored as 22 little-endian bytes: page, icon, text number, then
// the position: start, inclusive end, the engine's match kind and the text
// object's id.
struct ExFoundEntry {
  uint32_t page;  // the framework page holding the match with page results, else the icon
  uint32_t icon;  // the icon holding the match
  int16_t text;   // the text object's number in the display; -1 when no context was kept
  int16_t start;
  int16_t end;
  int16_t reserved;
  int16_t kind;
  int16_t reserved2;
  int32_t object;
};
void ex_found_pack(const ExFoundEntry& entry, uint8_t out[EX_FOUND_ENTRY_SIZE]);
ExFoundEntry ex_found_unpack(const uint8_t in[EX_FOUND_ENTRY_SIZE]);

// Called with (state, match, data) for each match, (state, null, data) at
// the end of each slice and (null, null, data) when a background search
// ends; answers 0 to stop the search.
using ExSearchCallback = int (*)(const FindState* state, const ExFoundEntry* match, void* data);

// Runs a search of the scope icon's flowline (0 or the root: the whole
// piece) and answers the matches found in the first (or only) slice.
int32_t ex_find_text(const char* text, uint32_t scope, int32_t kind, int32_t pattern, int32_t context,
                     int32_t pages, int32_t background, ExSearchCallback callback, void* data, int32_t flag);
// The default collector's work for one match, for collectors of their own:
// 1 when the result list took the entry.
int ex_found_add(const ExFoundEntry* match);

int ex_found_count();
// Result n (from 1): 1 and the entry, or 0 and a zeroed entry.
int ex_found_get(ExFoundEntry* out, int n);
// The page (or icon) of result n; 0 none.
uint32_t ex_found_page(int n);
// Excerpts around the matches of results first to last, joined by carriage
// returns, each at most room / (last - first + 1) - 1 characters; the
// caller's block, or null when the range is invalid or a block cannot be
// built.
win::HGLOBAL ex_found_context(int first, int last, int room, int* length_out);
// The excerpt of one match (bytes start to end, inclusive) in a text: at
// most room - 1 characters, a double-byte character counting as one, cut at
// word breaks, carriage returns and line feeds as spaces.
std::string ex_search_excerpt(std::string text, int start, int end, int room);

// The background search: 1 when it now runs, -1 when it is now paused, 0
// when there is none.
int ex_search_pause();
int ex_search_running();
// Ends a background search as an empty search does.
void ex_search_stop();
// Ends a background search and clears the result list (its record is
// deleted and the highlight turned off).
void ex_search_clear();
int32_t ex_search_percent();
int32_t ex_match_count();
// The longest slice of a background search so far (its first one too), in
// milliseconds.
uint32_t ex_search_longest_slice();

int ex_highlight_shown();
void ex_highlight_on();
void ex_highlight_off();
void ex_highlight_check();
uint32_t ex_highlight_colour();

// The result list with the engine state: writing it to its record (taking
// one when the list is not empty; 0 and the record number, 0 for none, or
// the records service's error with *record left as it was), putting a
// record back (whole entries naming valid icons of the piece are kept, the
// rest dropped; answers the entries kept) and forgetting everything (the
// list's record deleted too when asked).
int ex_found_save(uint16_t* record);
int ex_found_restore(const uint8_t* bytes, uint32_t size, uint16_t record);
void ex_search_reset(bool delete_record = false);
