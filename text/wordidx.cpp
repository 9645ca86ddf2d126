// Word indexes of displays and the ignored words.
#include "text/wordidx.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "frame/charmap.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/str.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "text/edpack.h"
#include "text/match.h"
#include "text/stem.h"
#include "win/kernel.h"

namespace {

constexpr int kIndexEntry = 0;  // the text record's entry of the word set

bool double_byte() {
  return str_double_byte() != 0;
}

// Without the hook this gives 0, which root_of passes on as icon 0, so callers see "no root"
// instead of a crash.
int current_file() {
  return nd_file_hooks().current_file ? nd_file_hooks().current_file() : 0;
}

IconId root_of(int file) {
  return file ? nd_make_id(file, 1) : 0;
}

// Folds only the ASCII letters A to Z; accented bytes must match exactly. The final test makes
// both texts end together: "Cat" equals "cat", but against "cats" the loop ends with 0 facing 's'
// and the result is false.
bool same_no_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// Words longer than WI_MAX_WORD are cut before stemming. strncpy leaves no terminator on a word
// that fills the buffer, so the next line writes one.
std::string stem_of(const char* word) {
  char out[WI_MAX_WORD + 3];
  char w[WI_MAX_WORD + 1];
  std::strncpy(w, word, WI_MAX_WORD);
  w[WI_MAX_WORD] = 0;
  stem_word(out, w);
  return out;
}

// The icon's stored block (entry 0 of its text record), copied; empty when
// it has none.
std::vector<uint8_t> stored_block(IconId icon) {
  std::vector<uint8_t> out;
  uint32_t length = 0;
  // The handle is owned here: it is unlocked and freed once its bytes are in the vector.
  win::HGLOBAL h = itext_get(icon, &length, kIndexEntry);
  if (!h) return out;
  const auto* p = static_cast<const uint8_t*>(win::GlobalLock(h));
  if (p) out.assign(p, p + length);
  win::GlobalUnlock(h);
  win::GlobalFree(h);
  return out;
}

// Returns null with length 0 both for an empty block and when memory runs out, so callers cannot
// tell the two apart. The copy must be freed with wi_release.
uint8_t* copy_block(const std::vector<uint8_t>& bytes, uint32_t* length) {
  *length = 0;
  if (bytes.empty()) return nullptr;
  auto* p = static_cast<uint8_t*>(wi_allocate(static_cast<uint32_t>(bytes.size())));
  if (!p) return nullptr;
  std::memcpy(p, bytes.data(), bytes.size());
  *length = static_cast<uint32_t>(bytes.size());
  return p;
}

// The zero count matters as much as the freeing: wi_set_query accepts an unforced text only while
// query_count is 0.
void free_query(WordIndex* index) {
  delete[] index->query_hashes;
  delete[] index->query_words;
  index->query_hashes = nullptr;
  index->query_words = nullptr;
  index->query_count = 0;
}

// A name a piece gives may only be a plain file name: no drive, no folder
// and no parent, so that a piece cannot make the program read any file.
bool plain_name(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p)
    if (*p == ':' || *p == '\\' || *p == '/') return false;
  return true;
}

// Adds a backslash only when the folder does not already end in a separator, as a drive root does.
// The caller frees the path; null means it could not be made.
FilePath* path_in(const char* folder, const char* name) {
  std::string text = folder;
  if (!text.empty() && text.back() != '\\' && text.back() != '/') text += '\\';
  text += name;
  FilePath* p = nullptr;
  return fsp_new_from_text(text.c_str(), &p) == 0 ? p : nullptr;
}

bool exists(const FilePath* p) {
  return p && fs_file_exists(p) == 1;
}

// ---- Collecting an icon's words ----

struct Collect {
  // Must stay the first member: on_text_item receives the playback's context pointer and casts it
  // straight back to Collect.
  PigPlayContext play;
  WordIndex* index;
  IconId icon;
  int failed;
};

// Called by the playback for each text item of the picture. Items no longer than their head are
// passed over, and so are those without stored text; the words of the rest go through wi_add_word
// into the index being built.
int32_t on_text_item(PigContext* c) {
  auto* k = reinterpret_cast<Collect*>(c);
  if (!c->item || c->item_length <= PIG_TEXT_HEAD) return 0;
  const auto size = static_cast<uint32_t>(c->item_length - PIG_TEXT_HEAD);
  std::vector<uint8_t> record(c->item + PIG_TEXT_HEAD, c->item + PIG_TEXT_HEAD + size);
  int length = 0;
  const char* text = ed_stored_text(record.data(), size, &length);
  if (!text || length <= 0) return 0;
  const std::string copy(text, static_cast<size_t>(length));
  // Large enough for every word: words are at least one separator apart, so their terminators need
  // at most one byte more than the text. "a b" has 3 bytes and becomes "a", 0, "b", 0, which is 4
  // of the 5 bytes here.
  std::vector<char> words(static_cast<size_t>(length) + 2);
  const int count = wi_tokenize(copy.c_str(), length, words.data(), static_cast<int>(words.size()));
  const char* w = words.data();
  for (int i = 0; i < count; ++i, w += std::strlen(w) + 1) {
    if (!wi_add_word(k->index, k->icon, w)) {
      k->failed = 1;
      return 1;  // stops the playback
    }
  }
  return 0;
}

}  // namespace

// ---- Memory of the word sets ----

void* wi_allocate(uint32_t bytes) {
  // At least one byte is requested, because a movable block of size 0 has no memory to lock. The
  // block stays locked for its whole life, which keeps the returned address valid.
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes ? bytes : 1);
  if (!h) return nullptr;
  void* p = win::GlobalLock(h);
  if (!p) win::GlobalFree(h);
  return p;
}

void wi_release(void* address) {
  if (!address) return;
  // Only the address is kept by callers, so the handle is looked up from it. This works only for
  // addresses that came from wi_allocate.
  win::HGLOBAL h = win::GlobalHandle(address);
  if (!h) return;
  win::GlobalUnlock(h);
  win::GlobalFree(h);
}

// ---- Handles ----

WordIndex* wi_open(IconId icon) {
  if (double_byte()) return nullptr;
  auto* index = new (std::nothrow) WordIndex{};
  if (!index) return nullptr;
  index->icon = icon;
  const int file = icon ? nd_id_file(icon) : current_file();
  // The ignored set comes from the root icon of the icon's file, or of the current file when there
  // is no icon. It is a copy taken once, so a handle already open does not see a later
  // wi_update_ignored_words.
  const std::vector<uint8_t> ignored = stored_block(root_of(file ? file : current_file()));
  index->ignored = copy_block(ignored, &index->ignored_length);
  return index;
}

// Ends whatever the handle is doing: a building set is packed and, unless discarded, stored in its
// icon; a query's copy is freed. The mode ends as WI_MODE_NONE, so the next wi_select starts
// afresh even for the same icon.
int wi_release_set(WordIndex* index, bool discard) {
  if (double_byte()) return 1;
  if (!index) return 1;
  int result = 1;
  if ((index->mode == WI_MODE_BUILD || index->mode == WI_MODE_BUILD_REBUILD) && index->builder) {
    uint8_t* block = nullptr;
    uint16_t length = 0;
    // A building set that cannot be packed is dropped.
    if (ws_finish(index->builder, &block, &length) == WS_DONE && block) {
      // When the packer reports length 0, three bytes of the block are stored;
      // wi_update_ignored_words applies the same rule.
      if (!discard) wi_store_set(index->icon, block, length ? length : 3);
      wi_release(block);
    }
    index->builder = nullptr;
    if (index->mode == WI_MODE_BUILD_REBUILD && !discard) {
      // The rebuild opens a handle of its own and builds in WI_MODE_BUILD, so closing that one
      // does not ask for another rebuild. Its result replaces the set stored just above.
      index->mode = WI_MODE_NONE;
      result = wi_rebuild_icon(index->icon);
    }
  } else if (index->mode == WI_MODE_QUERY) {
    wi_release(index->stored);
    index->stored = nullptr;
    index->stored_length = 0;
  }
  free_query(index);
  index->answer = 0;
  index->mode = WI_MODE_NONE;
  return result;
}

// The set must be released first, since that may still store or rebuild using the handle's fields.
// The handle is gone afterwards, and the outcome of storing is not reported: the result is 1 in
// every case.
int wi_close(WordIndex* index, bool discard) {
  if (!index) return 1;
  wi_release_set(index, discard);
  wi_release(index->ignored);
  delete index;
  return 1;
}

int wi_select(WordIndex* index, IconId icon, int32_t mode) {
  if (double_byte()) return 1;
  if (!index) return 0;
  // Staying on the same icon and mode keeps the current state. This lets repeated wi_add_word
  // calls fill one builder and repeated queries reuse one copy of the stored block.
  if (index->icon == icon && index->mode == mode) return 1;
  // Moving on commits the earlier work: after adding words for icon A, selecting icon B packs and
  // stores A's set before B's builder is made.
  wi_release_set(index, false);
  index->icon = icon;
  index->mode = mode;
  if (mode == WI_MODE_BUILD || mode == WI_MODE_BUILD_REBUILD) {
    index->builder = ws_create(wi_allocate, wi_release);
    if (!index->builder) {
      // Back to no mode, or the next call with the same icon and mode would return early as if a
      // builder existed.
      index->mode = WI_MODE_NONE;
      return 0;
    }
  } else if (mode == WI_MODE_QUERY) {
    // An icon without a stored block still counts as selected; the query functions check
    // index->stored themselves.
    index->stored = copy_block(stored_block(icon), &index->stored_length);
  }
  return 1;
}

// ---- Words ----

int wi_tokenize(const char* text, int length, char* out, int size) {
  // An apostrophe counts as part of a word, so "don't stop, now" yields "don't", "stop" and "now".
  // The words are written one after another, each with its terminating zero.
  int count = 0, used = 0;
  const char* end = text + length;
  const char* p = text;
  while (p < end && *p) {
    while (p < end && *p && (mt_is_space(p) || (mt_is_punct(p) && *p != '\''))) p = str_next_char(p);
    const char* start = p;
    while (p < end && *p && !mt_is_space(p) && !(mt_is_punct(p) && *p != '\'')) p = str_next_char(p);
    // Stepping over a multi-byte character that is cut by the end of the text can land beyond it.
    if (p > end) p = end;
    const int n = static_cast<int>(p - start);
    // Overlong words are left out entirely, not shortened. The zero case arises when only
    // separators remained at the end.
    if (n < 1 || n > WI_MAX_WORD) continue;
    // Only whole words are written. With size 6, "stop now" puts "stop" in 5 bytes; "now" would
    // need 5 + 3 + 1 = 9, so the count is 1.
    if (used + n + 1 > size) break;
    std::memcpy(out + used, start, static_cast<size_t>(n));
    out[used + n] = 0;
    used += n + 1;
    ++count;
  }
  return count;
}

int wi_split_words(const char* text, int length, char* out, int size) {
  std::vector<char> words(static_cast<size_t>(size > 0 ? size : 1));
  const int count = wi_tokenize(text, length, words.data(), size);
  int used = 0, stemmed = 0;
  const char* w = words.data();
  for (int i = 0; i < count; ++i, w += std::strlen(w) + 1) {
    const std::string s = stem_of(w);
    // Checked again because a stem need not have the length of its word. The result counts the
    // stems that were written, which can be fewer than the words found.
    if (used + static_cast<int>(s.size()) + 1 > size) break;
    std::memcpy(out + used, s.c_str(), s.size() + 1);
    used += static_cast<int>(s.size()) + 1;
    ++stemmed;
  }
  return stemmed;
}

// Returns 1 when the query holds the text's words, 0 when the call left the query alone, and -1 on
// a null handle or lack of memory. Unless forced, a text is taken only while no query is held, so
// a new text needs force to replace an old one.
int wi_set_query(WordIndex* index, const char* text, bool force) {
  if (!index) return -1;
  if (!force && !(index->query_count == 0 && text && *text)) return 0;
  char words[WI_QUERY_SIZE];
  const int count = text ? wi_split_words(text, static_cast<int>(std::strlen(text)), words, sizeof words) : 0;
  // The same stems in the same order keep the existing arrays and hashes.
  if (count == index->query_count && index->query_words) {
    bool same = true;
    const char* a = words;
    const char* b = index->query_words;
    for (int i = 0; i < count && same; ++i) {
      same = same_no_case(a, b);
      a += std::strlen(a) + 1;
      b += std::strlen(b) + 1;
    }
    if (same) return 1;
  }
  free_query(index);
  size_t bytes = 0;
  {
    const char* w = words;
    for (int i = 0; i < count; ++i) {
      const size_t n = std::strlen(w) + 1;
      bytes += n;
      w += n;
    }
  }
  index->query_hashes = new (std::nothrow) uint32_t[count ? count : 1];
  index->query_words = new (std::nothrow) char[bytes ? bytes : 1];
  if (!index->query_hashes || !index->query_words) {
    // Drops whichever array was made, leaving an empty query instead of half of one.
    free_query(index);
    return -1;
  }
  std::memcpy(index->query_words, words, bytes);
  const char* w = index->query_words;
  for (int i = 0; i < count; ++i, w += std::strlen(w) + 1) index->query_hashes[i] = ws_hash(w);
  index->query_count = count;
  return 1;
}

// Returns 1 when the stored set holds all the query words, -1 when one is absent or the text is an
// ignored word, and 0 when it cannot tell or something failed.
int wi_all_words_present(WordIndex* index, const char* text, bool force) {
  if (!index) return 0;
  const int set = wi_set_query(index, text, force);
  if (set == -1) {
    index->answer = 0;
    return 0;
  }
  // The query was left as it was, so the answer remembered from the last full test is given
  // without looking at the set again.
  if (set == 0) return index->answer ? 1 : -1;
  if (set != 1) return 0;
  index->answer = 0;
  if (!index->stored) return 0;
  // Ignored words are kept out of the sets by wi_add_word, so looking one up would prove nothing.
  // The whole text is tested here as a single word.
  if (text && wi_is_ignored(index, text, false)) return -1;
  int result = 1;
  for (int i = index->query_count - 1; i >= 0; --i) {
    const int r = ws_contains_hash(index->stored, index->stored_length, index->query_hashes[i]);
    if (r == WS_NOT_MEMBER) return -1;
    // A word the block cannot tell about keeps the answer open, unless
    // another word is surely absent.
    if (r != WS_MEMBER) result = 0;
  }
  if (result == 1) index->answer = 1;
  return result;
}

int wi_query(WordIndex* index, IconId icon, const char* text, bool force) {
  if (double_byte()) return -1;
  if (!index || !text) return 0;
  // Selecting the query mode first finishes a set this handle was building, so that set is stored
  // before anything is looked up.
  if (!wi_select(index, icon, WI_MODE_QUERY)) return 0;
  if (!index->stored) return 0;
  int r = wi_all_words_present(index, text, force);
  // The stored words may be in Macintosh characters. A text with high characters that was not
  // found is therefore tried once more, converted; plain ASCII text skips this.
  if (r == -1 && cmap_has_high_chars(text) && g_charmap) {
    std::string converted(text);
    cmap_map_text(g_charmap, converted.data(), CMAP_WIN, CMAP_MAC);
    if (converted != text) {
      // Forced, because the query already holds the unconverted words and would otherwise be left
      // in place.
      r = wi_all_words_present(index, converted.c_str(), true);
      // The query words go back to the text as asked.
      const int answer = index->answer;
      wi_set_query(index, text, true);
      index->answer = answer;
    }
  }
  return r;
}

// The packed set is tested first because it is in memory. With confirm, a match there is also
// looked up in the ignored-words file, which is read through on each such call, and a word not
// found in the file does not count as ignored.
int wi_is_ignored(WordIndex* index, const char* word, bool confirm) {
  if (double_byte()) return 1;
  if (!index || !index->ignored || !word || !*word) return 0;
  const std::string s = stem_of(word);
  if (ws_contains(index->ignored, index->ignored_length, s.c_str()) != WS_MEMBER) return 0;
  return confirm ? wi_file_has_word(word) : 1;
}

int wi_add_word(WordIndex* index, IconId icon, const char* word) {
  if (double_byte()) return 0;
  if (!index || !word || !*word) return 0;
  // An ignored word counts as success, so on_text_item goes on with the following words.
  if (wi_is_ignored(index, word, true)) return 1;
  if (!wi_select(index, icon, WI_MODE_BUILD) || !index->builder) return 0;
  return ws_add(index->builder, stem_of(word).c_str()) == WS_DONE ? 1 : 0;
}

// The block is copied into a handle made and freed here, so the caller keeps ownership of its own
// block.
int wi_store_set(IconId icon, const uint8_t* block, uint32_t length) {
  if (double_byte() || !block || !icon) return 0;
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, length);
  if (!h) return 0;
  std::memcpy(win::GlobalLock(h), block, length);
  win::GlobalUnlock(h);
  const int r = itext_put(icon, h, length, kIndexEntry);
  win::GlobalFree(h);
  return r;
}

// ---- Rebuilding ----

int wi_collect_icon_words(IconId icon, WordIndex* index) {
  if (double_byte() || !index) return 0;
  const RecordId record = nd_graphics_record(icon);
  win::HGLOBAL picture = record ? rm_get_record(record) : nullptr;
  if (!picture) return 0;
  Collect k{};
  k.index = index;
  k.icon = icon;
  int ok = 0;
  if (pig_draw_begin(&k.play, picture, static_cast<int>(rm_id_slot(record))) == 0) {
    // Installed between begin and run, so that the playback delivers the text items to
    // on_text_item.
    k.play.table.entry[PIG_TEXT] = on_text_item;
    pig_draw_run(&k.play);
    ok = k.failed ? 0 : 1;
  }
  // Runs even when pig_draw_begin failed; the record fetched above is then released on both paths.
  pig_draw_end(&k.play);
  rm_release_record(record, 0);
  return ok;
}

int wi_rebuild_icon(IconId icon) {
  if (double_byte()) return 0;
  WordIndex* index = wi_open(icon);
  if (!index) return 0;
  const int ok = wi_collect_icon_words(icon, index);
  // After a failed collection the partial set is discarded, so the block already stored in the
  // icon stays. After a good one, closing is what packs and stores the new set.
  wi_close(index, ok == 0);
  return ok;
}

// With a handle the rebuild is put off until the handle is released or selects something else,
// where wi_release_set carries it out. Without one it happens at once.
int wi_mark_rebuild(WordIndex* index, IconId icon) {
  if (double_byte()) return 1;
  if (!index) {
    wi_rebuild_icon(icon);
    return 1;
  }
  wi_select(index, icon, WI_MODE_BUILD_REBUILD);
  return 1;
}

int wi_rebuild_all(IconId icon, void (*step)(int amount)) {
  if (double_byte() || !icon) return 1;
  struct Walk {
    void (*step)(int);
  } w{step};
  nd_walk(
      icon, 1,
      [](IconId id, void* user) {
        const int16_t type = nd_icon_type(id);
        if (type == ND_DISPLAY || type == ND_INTERACTION) wi_rebuild_icon(id);
        // Progress advances by one for each icon visited, whatever its type, not just for those
        // rebuilt.
        if (auto* walk = static_cast<Walk*>(user); walk->step) walk->step(1);
        return 1;
      },
      &w);
  return 1;
}

// ---- The ignored-words file ----

int wi_find_ignored_file(IconId root, FilePath** path) {
  // A path handed out belongs to the caller even when the result is 0: it is then the bare name
  // that was not found. It stays null if the name was refused or no path could be made.
  if (path) *path = nullptr;
  if (double_byte() || !root) return 0;
  char name[FSP_BUFFER] = {};
  const uint16_t n = nd_get_block(root, WI_TAG_IGNORED_NAME, name, sizeof name - 1);
  name[n < sizeof name ? n : sizeof name - 1] = 0;
  if (!name[0]) std::strcpy(name, WI_DEFAULT_IGNORED);
  if (!plain_name(name)) return 0;  // treated as a missing file
  FilePath* p = nullptr;
  if (fsp_new_from_text(name, &p) != 0) return 0;
  // The name is tried as it stands first, then in the program, Windows and System folders; the
  // first existing file wins.
  if (exists(p)) {
    if (path)
      *path = p;
    else
      fsp_free(p);
    return 1;
  }
  // The program's, the Windows and the System folders.
  std::vector<std::string> folders;
  FilePath* program = nullptr;
  if (fs_program_folder(&program) == 0 && program) {
    char full[FSP_BUFFER] = {};
    program->GetFullText(full);
    folders.emplace_back(full);
    fsp_free(program);
  }
  char folder[FSP_BUFFER];
  if (win::GetWindowsDirectoryA(folder, sizeof folder)) folders.emplace_back(folder);
  if (win::GetSystemDirectoryA(folder, sizeof folder)) folders.emplace_back(folder);
  for (const std::string& f : folders) {
    FilePath* there = path_in(f.c_str(), name);
    if (exists(there)) {
      fsp_free(p);
      if (path)
        *path = there;
      else
        fsp_free(there);
      return 1;
    }
    fsp_free(there);
  }
  if (path)
    *path = p;
  else
    fsp_free(p);
  return 0;
}

// False means no file, a failed open or a failed read. In the last case the visitor may already
// have received words from earlier pieces.
bool wi_read_ignored_file(void (*visit)(const char* word, void* user), void* user) {
  FilePath* path = nullptr;
  if (!wi_find_ignored_file(root_of(current_file()), &path)) {
    fsp_free(path);
    return false;
  }
  FsFile file = fs_open_file(path, FS_MODE_READ);
  fsp_free(path);
  if (!file.handle) return false;
  const bool good = wi_read_words(file, visit, user);
  fs_close_file(file);
  return good;
}

// Reads the file piece by piece from its start. The offset grows with each byte consumed, so after
// a piece it stands exactly where the next one begins.
bool wi_read_words(FsFile file, void (*visit)(const char* word, void* user), void* user) {
  uint8_t piece[WI_FILE_PIECE];
  int32_t offset = 0;
  bool good = true;
  for (;;) {
    const int32_t got = fs_read_file(file, piece, sizeof piece, FS_FROM_START, offset);
    if (got < 0) {
      good = false;
      break;
    }
    int i = 0;
    while (i < got) {
      const uint8_t c = piece[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i;
        ++offset;
        continue;
      }
      char word[WI_MAX_WORD + 1];
      int n = 0;
      while (i + n < got && n < WI_MAX_WORD) {
        const uint8_t d = piece[i + n];
        if (d == ' ' || d == '\t' || d == '\r' || d == '\n') break;
        word[n] = static_cast<char>(d);
        ++n;
      }
      word[n] = 0;
      // The word and the byte that ended it: a blank, or the 64th byte of a
      // longer run (skipped); a word cut by the end of the piece is taken as
      // it stands and reading goes on behind it.
      const bool ended_inside = i + n < got;
      // With "stop now" and a line end, 9 bytes, the first word takes 4 + 1 and leaves i at 5; the
      // second takes 3 + 1 and leaves it at 9, the end of the piece.
      i += n + (ended_inside ? 1 : 0);
      offset += n + (ended_inside ? 1 : 0);
      // A word that begins with a NUL is empty as a text: nothing to visit.
      if (n > 0 && word[0] && visit) visit(word, user);
    }
    // A short piece is the last one. A file that fills its pieces exactly is read once more, and a
    // result of 0 ends the loop here.
    if (got < WI_FILE_PIECE) break;
  }
  return good;
}

int wi_file_has_word(const char* word) {
  if (double_byte() || !word || !*word) return 0;
  struct Find {
    const char* word;
    std::string stem;
    int found;
  } f{word, stem_of(word), 0};
  wi_read_ignored_file(
      [](const char* w, void* user) {
        auto* find = static_cast<Find*>(user);
        // The visitor cannot stop the reading, so after a match the remaining words are just
        // passed over.
        if (find->found) return;
        // Either the word itself or its stem may match, so a listed word also covers other forms
        // that share its stem.
        if (same_no_case(w, find->word) || same_no_case(stem_of(w).c_str(), find->stem.c_str()))
          find->found = 1;
      },
      &f);
  return f.found;
}

// Builds a fresh set from the ignored-words file and compares it with the one stored in the root
// icon. Returns 1 when they differ, also after storing the new one; with store false it only
// reports.
int wi_update_ignored_words(bool store) {
  if (double_byte()) return 0;
  const IconId root = root_of(current_file());
  if (!root) return 0;
  const std::vector<uint8_t> stored = stored_block(root);
  WordSet* set = ws_create(wi_allocate, wi_release);
  if (!set) return 0;
  const bool read = wi_read_ignored_file(
      [](const char* w, void* user) { ws_add(static_cast<WordSet*>(user), stem_of(w).c_str()); }, set);
  uint8_t* block = nullptr;
  uint16_t length = 0;
  const int packed = ws_finish(set, &block, &length);
  if (!read) {
    wi_release(block);
    return stored.empty() ? 0 : 1;  // a set stored but no file
  }
  if (packed != WS_DONE || !block) return 0;
  const uint32_t size = length ? length : 3;
  // A stored block begins with its length, low byte first: the bytes 0x2C 0x01 give 44 + 256 =
  // 300.
  const uint32_t stored_length = stored.size() >= 2 ? static_cast<uint32_t>(stored[0] | (stored[1] << 8)) : 0;
  // The order of the tests matters: the size check comes before memcmp, so the comparison cannot
  // run past the end of a short stored block.
  bool differ = stored.empty() || stored_length != length || stored.size() < size ||
                std::memcmp(stored.data(), block, length ? length : 2) != 0;
  if (differ && store) wi_store_set(root, block, size);
  wi_release(block);
  return differ ? 1 : 0;
}
