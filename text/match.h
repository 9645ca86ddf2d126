// Text matching: character classes (white space, punctuation, word
// boundaries), a wildcard matcher anchored at a text position, word
// splitting, and the word-by-word matching of a typed answer against the
// words of an answer pattern. Double-byte characters are stepped over whole
// and are never a wildcard, an escape or a delimiter.
#pragma once

#include <cstdint>

#include "frame/set.h"

// Options of answer matching, in this order.
struct MatchOptions {
  int32_t ignore_case;
  int32_t skip_punct;     // punctuation in the typed text may be passed over
  int32_t surplus_words;  // typed words that match no pattern word are ignored
  int32_t any_order;      // pattern words may be matched in any order
};

// Character tests; each takes the address of a character (null: none).
int mt_is_space(const char* c);
int mt_is_punct(const char* c);
int mt_is_boundary(const char* c);
int mt_is_basic_char(const char* c);
int mt_all_punct(const char* text, int length);

// Wildcard patterns: "*" any run, "?" one character, a backslash makes the
// next pattern character literal. The answer is the text position just
// after the match, or null.
const char* mt_match_at(const char* pos, const char* end, const char* pattern, int ignore_case,
                        int skip_punct, int longest);
const char* mt_match_star(const char* pos, const char* end, const char* pattern, int ignore_case,
                          int skip_punct, int longest);
const char* mt_find_char(const char* pos, const char* end, int c, int ignore_case);
const char* mt_find_unescaped(const char* text, int c);
void mt_remove_char(char* text, int c);
// Removes the backslashes, keeping each escaped character, and cuts the
// text at the first unescaped "--".
void mt_strip_escapes(char* text);
const char* mt_next_word(const char* pos, const char* end, int* length);
int mt_count_words(const char* text);
int mt_whole_word_ok(const char* text, const char* match_start, const char* match_end);

// Answer matching. Used-word keys: bits 0 to 9 the 1-based pattern word,
// bits 10 to 15 the group (0 to 63).
int mt_match_word(const char* word, int length, const char* pattern, int group, KeySet used, int ignore_case,
                  int skip_punct);
// The number of pattern words the text's words matched (each marked used),
// -1 when a word has no place, -2 when the used set cannot take a mark.
int mt_match_words(const char* text, int length, const char* pattern, int group, KeySet used,
                   const MatchOptions* options);
// 0 when the mark cannot be kept (no set, or a set that cannot grow).
int mt_mark_word_used(KeySet used, int group, int index);
int mt_word_is_used(KeySet used, int group, int index);
int mt_count_used(KeySet used, int group);
