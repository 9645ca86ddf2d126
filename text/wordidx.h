// Word indexes: the word set of the stems of every display and interaction
// icon's words, kept as entry 0 of the icon's text record, which whole-word
// searches ask before reading a display's texts; and the ignored words, a
// plain text file whose stems are kept as a word set with the root icon.
// Nothing of this works with a double-byte code page.
#pragma once

#include <cstdint>

#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "store/node.h"
#include "text/wordset.h"

enum : int32_t {
  WI_MODE_NONE = 0,
  WI_MODE_BUILD = 1,
  WI_MODE_BUILD_REBUILD = 2,
  WI_MODE_QUERY = 3,
};

constexpr int WI_MAX_WORD = 63;
constexpr int WI_QUERY_SIZE = 512;
constexpr int WI_FILE_PIECE = 512;
constexpr int16_t WI_TAG_IGNORED_NAME = 49;
constexpr const char* WI_DEFAULT_IGNORED = "Ignored.txt";

struct WordIndex {
  IconId icon;
  int32_t mode;
  uint8_t* ignored;  // the file's ignored-word set, or none
  uint32_t ignored_length;
  WordSet* builder;  // modes 1 and 2
  uint8_t* stored;   // mode 3: the icon's stored index, or none
  uint32_t stored_length;
  uint32_t* query_hashes;
  char* query_words;
  int32_t query_count;
  int32_t answer;
};

// The allocation pair handed to word-set builders: locked movable blocks.
void* wi_allocate(uint32_t bytes);
void wi_release(void* address);

WordIndex* wi_open(IconId icon);
int wi_close(WordIndex* index, bool discard);
int wi_release_set(WordIndex* index, bool discard);
int wi_select(WordIndex* index, IconId icon, int32_t mode);
int wi_query(WordIndex* index, IconId icon, const char* text, bool force);
int wi_all_words_present(WordIndex* index, const char* text, bool force);
int wi_set_query(WordIndex* index, const char* text, bool force);
// Words of the text, each of 1 to 63 bytes, packed NUL-ended into out;
// their number.
int wi_tokenize(const char* text, int length, char* out, int size);
int wi_split_words(const char* text, int length, char* out, int size);
int wi_is_ignored(WordIndex* index, const char* word, bool confirm);
int wi_file_has_word(const char* word);
int wi_add_word(WordIndex* index, IconId icon, const char* word);
int wi_collect_icon_words(IconId icon, WordIndex* index);
int wi_store_set(IconId icon, const uint8_t* block, uint32_t length);
int wi_rebuild_icon(IconId icon);
int wi_mark_rebuild(WordIndex* index, IconId icon);
// `step` advances the caller's thermometer by one per icon visited (none:
// no thermometer).
int wi_rebuild_all(IconId icon, void (*step)(int amount));
int wi_find_ignored_file(IconId root, FilePath** path);
int wi_update_ignored_words(bool store);
// Calls visit for every word of the ignored-words file of the current file,
// read as the index reads it; false when the file cannot be found or read.
bool wi_read_ignored_file(void (*visit)(const char* word, void* user), void* user);
// The same over a file open for reading (left open).
bool wi_read_words(FsFile file, void (*visit)(const char* word, void* user), void* user);
