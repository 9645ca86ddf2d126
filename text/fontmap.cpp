// The font map: rule store, lookups, the stored record and FONTMAP.TXT.
#include "text/fontmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "frame/charmap.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/message.h"
#include "frame/swap.h"
#include "store/ndheader.h"
#include "store/record.h"
#include "store/tag.h"
#include "text/font.h"
#include "text/fonttab.h"
#include "text/fontw.h"
#include "text/ftok.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"

// Keeps one font map for the program and answers which font, and at what size, stands in for a
// font of the other platform. Names are stored once in a byte pool, an index in name order finds
// them, and rules refer to them by pool offset. Two rule arrays, one per direction, are ordered by
// source, with the rules of a target together and their sizes ascending. Rules arrive from a
// tagged record in a file or from FONTMAP.TXT and are saved by the same two routes. fmap_startup
// must run first, because the rest works on the map behind this pointer and is steered by its
// flags.
FontMapFile* g_fontmap = nullptr;

namespace {

constexpr int kMessageNoUndo = 249;
constexpr int kErrMemory = 8;
constexpr int kErrDamaged = 5000;
// The pool opens with two 32-bit little-endian values, so the first name gets id 8. No name can
// have id 0, which leaves 0 free to mean "no name".
constexpr uint32_t kPoolHead = 8;
constexpr const char* kTextName = "FONTMAP.TXT";

FontMapFile* map() {
  return g_fontmap;
}

// Picks the rule array: 1 for Windows to Mac, 0 for every other combination. write_rules and
// write_used count on the same numbering.
int direction(int source_platform, int target_platform) {
  return source_platform == FONT_PLATFORM_WIN && target_platform == FONT_PLATFORM_MAC ? 1 : 0;
}

// Must follow each change of the pool's length, since view_record reads the second value as the
// number of valid bytes. The pool must already hold its 8 head bytes.
void set_pool_used(std::vector<char>& pool) {
  le_put32(reinterpret_cast<uint8_t*>(pool.data()), 0);
  le_put32(reinterpret_cast<uint8_t*>(pool.data()) + 4, static_cast<uint32_t>(pool.size()));
}

// An id is the byte offset of a zero-terminated name. Ids inside the head or past the end give an
// empty string instead of null, so callers can compare or copy the result unchecked. The pointer
// into the pool goes stale as soon as the pool grows.
const char* name_at(const FontMapFile* m, int32_t id) {
  if (id == FMAP_PROBE) return m->probe ? m->probe : "";
  if (id < static_cast<int32_t>(kPoolHead) || static_cast<size_t>(id) >= m->pool.size()) return "";
  return m->pool.data() + id;
}

// The index is sorted and searched with this one comparison. Changing it, for example to ignore
// case, would need the index sorted anew, or the binary search would miss names.
int compare_names(const char* a, const char* b) {
  return std::strcmp(a, b);  // bytewise, unsigned, with case
}

// The first index entry whose name is not below `name`.
size_t index_place(const FontMapFile* m, const char* name) {
  // Plain binary search for a lower bound. With Arial, Courier and Times, a search for Courier
  // goes mid 1 (not below, hi = 1), then mid 0 (below, lo = 1) and ends at 1. An absent name
  // yields the place where it must be inserted to keep the order.
  size_t lo = 0, hi = m->index.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compare_names(name_at(m, m->index[mid]), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Returns the name's id, or 0 when the pool does not have it. It never adds a name, unlike
// fmap_find_name with `add` set.
int32_t lookup(const FontMapFile* m, const char* name) {
  const size_t at = index_place(m, name);
  if (at < m->index.size() && compare_names(name_at(m, m->index[at]), name) == 0) return m->index[at];
  return 0;
}

// The run of a source in an array: [first, end).
void source_run(const std::vector<FontMapRule>& rules, int32_t source, size_t* first, size_t* end) {
  // Sources are ordered as unsigned numbers here and in the sort after loading, and both must
  // agree for the binary search to work. FMAP_ANY_FONT is treated as just another source value.
  const auto key = static_cast<uint32_t>(source);
  auto lo = std::lower_bound(rules.begin(), rules.end(), key, [](const FontMapRule& r, uint32_t k) {
    return static_cast<uint32_t>(r.source) < k;
  });
  // For a source without rules the run is empty and `first` equals `end`, at the spot where its
  // first rule belongs. insert_rule uses that spot directly.
  auto hi = lo;
  while (hi != rules.end() && hi->source == source) ++hi;
  *first = static_cast<size_t>(lo - rules.begin());
  *end = static_cast<size_t>(hi - rules.begin());
}

// Makes the next lookup decide afresh, because the marks hold answers found against an earlier set
// of rules.
void clear_marks(std::vector<FontMapRule>& rules) {
  for (auto& r : rules) r.flags &= ~FMR_RUNNING_MARKS;
}

// The pool keeps its 8-byte head even when there are no names. Without it set_pool_used would
// write past the end, and the first name would get an id that name_at refuses.
void make_empty(FontMapFile* m) {
  m->pool.assign(kPoolHead, 0);
  set_pool_used(m->pool);
  m->index.clear();
  m->rules[0].clear();
  m->rules[1].clear();
}

// Keeps three orders at once: by source, then targets side by side in order of preference, then
// source sizes ascending within a target. With (T,0), (T,10), (U,0) in the run, a new (T,12)
// passes both T rules, stops at U and goes in at position 2, while (T,8) stops at (T,10) and goes
// in at position 1. Returns 0 or kErrMemory.
int insert_rule(FontMapFile* m, int array, const FontMapRule& rule) {
  auto& rules = m->rules[array];
  size_t first, end;
  source_run(rules, rule.source, &first, &end);
  size_t place = end;
  if (first != end) {
    bool target_seen = false;
    size_t target_end = end;
    bool fixed = false;
    for (size_t j = first; j < end; ++j) {
      if (rules[j].target != rule.target) {
        // The rules of one target are contiguous, so the first different target after a match ends
        // the group.
        if (target_seen) break;
        continue;
      }
      target_seen = true;
      target_end = j + 1;
      // Equal sizes stop here too. A new 12 to 13 is placed before an existing 12 to 14, and
      // use_rule, which takes the first match, then answers 13.
      if (rules[j].source_size >= rule.source_size) {
        place = j;
        fixed = true;
        break;
      }
    }
    // A target already present gets the rule at the end of its group. A new target goes behind all
    // others of this source, and so is tried last.
    if (!fixed) place = target_seen ? target_end : end;
    if (place < end) {
      FontMapRule& there = rules[place];
      // A rule with the same names and sizes is not stored twice; just its translate setting is
      // taken over. The map counts as changed only if that setting differs.
      if (there.source == rule.source && there.target == rule.target &&
          there.source_size == rule.source_size && there.target_size == rule.target_size) {
        const uint32_t flag = rule.flags & FMR_NO_TRANSLATE;
        if ((there.flags & FMR_NO_TRANSLATE) != flag) m->flags |= FMAP_CHANGED;
        there.flags = (there.flags & ~FMR_NO_TRANSLATE) | flag;
        return 0;
      }
    }
    // A new target taken from the styles goes before the other targets, so try_source meets it
    // first.
    if (!target_seen && (rule.flags & FMR_FROM_STYLES)) place = first;
  } else {
    place = first;
  }
  // The flags are touched only after the insertion has worked, so running out of memory does not
  // mark the map as changed.
  try {
    rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(place), rule);
  } catch (const std::bad_alloc&) {
    return kErrMemory;
  }
  m->flags |= FMAP_CHANGED;
  return 0;
}

// Tries the rules of one source (its run from `first`); the index of the
// rule to use, or -1.
long try_source(FontMapFile* m, std::vector<FontMapRule>& rules, size_t first, size_t end,
                int target_platform) {
  // Holds targets already turned down in this call. A target with a name rule and five size rules
  // is thus judged once, by the first of its rules, and the other five are passed over.
  std::vector<int32_t> failed;
  for (size_t j = first; j < end; ++j) {
    FontMapRule& r = rules[j];
    if (std::find(failed.begin(), failed.end(), r.target) != failed.end()) continue;
    // The system is asked about a face once per rule; the answer stays in the flags for later
    // lookups. A font installed afterwards is not noticed while the FMR_TESTED mark stands.
    if (!(r.flags & FMR_TESTED)) {
      r.flags |= FMR_TESTED;
      // Only Windows targets can be looked up on this machine. For a Mac target no rule gets
      // chosen here, and fmap_map_font falls back to the source's first rule.
      if (target_platform == FONT_PLATFORM_WIN && r.target && fontw_face_exists(name_at(m, r.target)))
        r.flags |= FMR_INSTALLED | FMR_CHOSEN;
    }
    if (r.flags & FMR_CHOSEN) return static_cast<long>(j);
    failed.push_back(r.target);
  }
  return -1;
}

// Cuts the name to fit and always terminates it: with size 5, "Times" becomes "Time". A null
// `name` gives an empty string, and a null or empty buffer is left alone.
void copy_name(char* out, int size, const char* name) {
  if (!out || size <= 0) return;
  int i = 0;
  for (; name && name[i] && i < size - 1; ++i) out[i] = name[i];
  out[i] = 0;
}

// `size` goes in as the source size and comes out as the target size, so the caller must set it
// beforehand. The rule at `at` settles the name and translation, while the size may come from
// another rule of the same target.
void use_rule(const FontMapFile* m, const std::vector<FontMapRule>& rules, size_t at, size_t end, char* name,
              int name_size, int32_t* size, int* translate) {
  const FontMapRule& r = rules[at];
  copy_name(name, name_size, name_at(m, r.target));
  if (translate) *translate = (r.flags & FMR_NO_TRANSLATE) ? 0 : 1;
  if (!size) return;
  size_t first, run_end;
  source_run(rules, r.source, &first, &run_end);
  (void)end;
  // Searches the whole run of the source, not just from `at`, for an exact size. With 10 to 12 and
  // 12 to 14, an incoming 12 passes the first and becomes 14; an incoming 11 stops at the 12 rule
  // and stays 11. The early break relies on ascending sizes.
  for (size_t j = first; j < run_end; ++j) {
    const FontMapRule& s = rules[j];
    if (s.target != r.target) continue;
    if (s.source_size > *size) break;
    // A size rule without a target size keeps the size.
    if (s.source_size == *size && s.source_size != 0 && s.target_size != 0) {
      *size = s.target_size;
      break;
    }
  }
}

// ---- Snapshots ----

int take_snapshot(FontMapFile* m) {
  // Does work only between fmap_begin_edit and the end of the edit, and then once. A second load
  // in the same edit must not replace the copy, or Cancel would return to the state after the
  // first load.
  if (!(m->flags & FMAP_SNAPSHOT_ASKED) || (m->flags & FMAP_SNAPSHOT_TAKEN)) return 0;
  bool made = false;
  try {
    m->snapshot.pool = m->pool;
    m->snapshot.index = m->index;
    m->snapshot.rules[0] = m->rules[0];
    m->snapshot.rules[1] = m->rules[1];
    // The two snapshot flags are left out of the copy, so that restoring these flags does not also
    // bring back a pending snapshot.
    m->snapshot.flags = m->flags & ~(FMAP_SNAPSHOT_ASKED | FMAP_SNAPSHOT_TAKEN);
    // The character maps are backed up with the font map, since loading can replace both. If
    // either copy fails the snapshot counts as not made.
    made = cmap_make_backups(g_charmap) == 0;
  } catch (const std::bad_alloc&) {
    made = false;
  }
  if (!made) {
    // A half-filled copy is thrown away whole, so that a restore can never mix old and new parts.
    m->snapshot.pool.clear();
    m->snapshot.index.clear();
    m->snapshot.rules[0].clear();
    m->snapshot.rules[1].clear();
    // Continue loads without a way back; Cancel gives the load up.
    if (show_message(kMessageNoUndo) == 2) return kErrMemory;
    // Dropping the request keeps later loads of this edit from asking the user the same question
    // again.
    m->flags &= ~FMAP_SNAPSHOT_ASKED;
    return 0;
  }
  m->flags |= FMAP_SNAPSHOT_ASKED | FMAP_SNAPSHOT_TAKEN;
  return 0;
}

// ---- Paths ----

FilePath* path_from_text(const char* text) {
  // The caller frees the path with fsp_free; null stands for any failure.
  FilePath* p = nullptr;
  if (fsp_new_from_text(text, &p) != 0) return nullptr;
  return p;
}

// ---- Record checks ----

bool id_fits(int32_t id, const uint8_t* pool, uint32_t used) {
  // FMAP_ANY_FONT and 0 are valid in a rule without any name in the pool. view_record adds its own
  // lower bound for index entries, where neither of them is allowed below the head.
  if (id == FMAP_ANY_FONT || id == 0) return true;
  // Also covers a record without a pool: `used` is then 0, each offset is refused here, and memchr
  // never sees the null pointer.
  if (id < static_cast<int32_t>(kPoolHead) || static_cast<uint32_t>(id) >= used) return false;
  // A name must end inside the used bytes, because name_at later hands it out as a C string.
  return std::memchr(pool + id, 0, used - static_cast<uint32_t>(id)) != nullptr;
}

// Pointers into the caller's record bytes plus the counts that go with them. It owns nothing, so
// the bytes must outlive it.
struct RecordView {
  uint32_t index_count = 0;
  uint32_t rule_count[2] = {0, 0};
  const uint8_t* pool = nullptr;
  uint32_t pool_used = 0;
  const uint8_t* index = nullptr;
  const uint8_t* rules[2] = {nullptr, nullptr};
};

// Checks the whole record before anything is taken over, so that fmap_load_record can copy without
// further tests. Returns 0 or kErrDamaged; after an error the view may be partly filled and must
// not be used.
int view_record(const uint8_t* list, uint32_t size, RecordView* v) {
  if (!list || tag_check(list, size) != 0) return kErrDamaged;
  uint16_t length = 0;
  const uint8_t* header = tag_locate(list, size, FMAP_TAG_HEADER, &length);
  if (!header) return kErrDamaged;
  // The header's length tells the two layouts apart. Both have the index count at 4, but the rule
  // counts sit at 24 and 28 in one and at 8 and 12 in the other. Any other length is refused.
  if (length == FMAP_HEADER_SIZE) {
    v->index_count = le_get32(header + 4);
    v->rule_count[0] = le_get32(header + 24);
    v->rule_count[1] = le_get32(header + 28);
  } else if (length == FMAP_OLD_HEADER_SIZE) {
    v->index_count = le_get32(header + 4);
    v->rule_count[0] = le_get32(header + 8);
    v->rule_count[1] = le_get32(header + 12);
  } else {
    return kErrDamaged;
  }
  v->pool = tag_locate(list, size, FMAP_TAG_POOL, &length);
  if (v->pool) {
    if (length < kPoolHead) return kErrDamaged;
    v->pool_used = le_get32(v->pool + 4);
    if (v->pool_used < kPoolHead || v->pool_used > length) return kErrDamaged;
  }
  v->index = tag_locate(list, size, FMAP_TAG_INDEX, &length);
  // The product is formed in 64 bits, as a count of 0x40000001 times 4 would wrap to 4 in 32 bits
  // and pass. A missing block is accepted only with a count of 0.
  if (v->index ? static_cast<uint64_t>(v->index_count) * 4 > length : v->index_count != 0) return kErrDamaged;
  for (int a = 0; a < 2; ++a) {
    v->rules[a] = tag_locate(list, size, static_cast<int16_t>(FMAP_TAG_RULES + a), &length);
    if (v->rules[a] ? static_cast<uint64_t>(v->rule_count[a]) * 16 > length : v->rule_count[a] != 0)
      return kErrDamaged;
  }
  for (uint32_t i = 0; i < v->index_count; ++i) {
    const auto id = static_cast<int32_t>(le_get32(v->index + 4 * i));
    if (id < static_cast<int32_t>(kPoolHead) || !id_fits(id, v->pool, v->pool_used)) return kErrDamaged;
  }
  for (int a = 0; a < 2; ++a) {
    for (uint32_t i = 0; i < v->rule_count[a]; ++i) {
      const uint8_t* r = v->rules[a] + 16 * i;
      if (!id_fits(static_cast<int32_t>(le_get32(r)), v->pool, v->pool_used) ||
          !id_fits(static_cast<int32_t>(le_get32(r + 4)), v->pool, v->pool_used))
        return kErrDamaged;
    }
  }
  return 0;
}

// A stored rule takes 16 little-endian bytes: source at 0, target at 4, the two 16-bit sizes at 8
// and 10, flags at 12. The running marks describe one session's lookups and are dropped on
// reading; rule_to drops them on writing as well.
FontMapRule rule_from(const uint8_t* p) {
  FontMapRule r;
  r.source = static_cast<int32_t>(le_get32(p));
  r.target = static_cast<int32_t>(le_get32(p + 4));
  r.source_size = le_get16(p + 8);
  r.target_size = le_get16(p + 10);
  r.flags = le_get32(p + 12) & ~FMR_RUNNING_MARKS;
  return r;
}

void rule_to(const FontMapRule& r, uint8_t* p) {
  le_put32(p, static_cast<uint32_t>(r.source));
  le_put32(p + 4, static_cast<uint32_t>(r.target));
  le_put16(p + 8, r.source_size);
  le_put16(p + 10, r.target_size);
  le_put32(p + 12, r.flags & ~FMR_RUNNING_MARKS);
}

// ---- The character maps' blocks in the same record ----

uint16_t record_number(int file) {
  return nd_open_file_header(file, NdHeaderRecord::FontMap);
}

// A copy of the file's record bytes; empty when it has none.
std::vector<uint8_t> read_record(int file, int* error) {
  *error = 0;
  std::vector<uint8_t> out;
  const uint16_t number = record_number(file);
  if (!number) return out;
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) {
    *error = rm_last_error();
    return out;
  }
  // Takes the smaller of the two sizes, so the copy cannot run past the memory block even if the
  // record reports more.
  const size_t size = std::min<size_t>(win::GlobalSize(h), rm_record_size(id, 1));
  const auto* bytes = static_cast<const uint8_t*>(win::GlobalLock(h));
  try {
    out.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    *error = kErrMemory;
  }
  // Reached after a failed copy too, so the lock and the hold on the record are given back on both
  // ways out.
  win::GlobalUnlock(h);
  rm_release_record(id, 0);
  return out;
}

// Ownership of `list` depends on the result: on 0 the record has it, otherwise the caller must
// still free it.
int write_record(int file, win::HGLOBAL list) {
  uint16_t number = record_number(file);
  const bool made = number == 0;
  if (made) {
    number = rm_new_record(rm_make_id(file, 2), FMAP_RECORD_TYPE);
    if (!number) return FMAP_ERR_NO_NUMBER;
    // The new number is entered in the header before the data is stored. Should the record turn
    // out empty afterwards, the entry made here is set back to 0 so the header does not point at
    // nothing; a number that existed before is left as it is.
    nd_set_open_file_header(file, NdHeaderRecord::FontMap, number);
  }
  const RecordId id = rm_make_id(file, number);
  const int r = rm_put_record(id, FMAP_RECORD_TYPE, list, tag_hand_size(list));
  if (r == 0) rm_release_record(id, 0);
  if (rm_record_size(id, 0) == 0 && made) nd_set_open_file_header(file, NdHeaderRecord::FontMap, 0);
  return r;
}

// Fetches one character table from the font map's record, where both kinds of data live. Returns 1
// when `table` was filled and 0 when it was left untouched, which includes read errors and blocks
// that are not exactly 256 bytes long.
int load_table_hook(int file, int t, uint8_t* table) {
  int error = 0;
  std::vector<uint8_t> bytes = read_record(file, &error);
  if (bytes.empty()) return 0;
  uint16_t length = 0;
  const uint8_t* block = tag_locate(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                    static_cast<int16_t>(CMAP_TAG_TABLE0 + t), &length);
  if (!block || length != 256) return 0;
  std::memcpy(table, block, 256);
  return 1;
}

// Builds a fresh list out of the old record's other blocks plus the two new tables. Writing just
// the tables would lose the pool, index and rules stored beside them. A record that fails
// tag_check contributes nothing.
int save_maps_hook(int file, int32_t /*options*/, const uint8_t* table0, const uint8_t* table1) {
  int error = 0;
  std::vector<uint8_t> bytes = read_record(file, &error);
  if (error) return error;
  win::HGLOBAL list = tag_new_list();
  if (!list) return kErrMemory;
  bool ok = true;
  if (!bytes.empty() && tag_check(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0) {
    // Keep every block of the map's own.
    for (int n = 0;; ++n) {
      const int16_t tag = tag_nth(bytes.data(), static_cast<uint32_t>(bytes.size()), n);
      if (tag == 0) break;
      // The old tables are skipped because the new ones are written after the loop.
      if (tag == CMAP_TAG_TABLE0 || tag == CMAP_TAG_TABLE1) continue;
      uint16_t length = 0;
      const uint8_t* data = tag_locate(bytes.data(), static_cast<uint32_t>(bytes.size()), tag, &length);
      ok = ok && data && tag_write(list, tag, data, length, true);
    }
  }
  ok = ok && tag_write(list, CMAP_TAG_TABLE0, table0, 256, true) &&
       tag_write(list, CMAP_TAG_TABLE1, table1, 256, true);
  const int r = ok ? write_record(file, list) : kErrMemory;
  if (r) tag_free_list(list);  // else the record owns the block
  return r;
}

// Hands each tagged block to fmap_swap_record, which knows the layout per tag. The inner callback
// reports 0 throughout, so a block it does not know passes unchanged.
int swap_converter(SwapRecord* /*record*/, uint8_t* data, uint32_t size, int reading) {
  return swap_tagged_list_with(
      0, data, reading,
      [](uint16_t tag, void* block, uint16_t length, int read, intptr_t) {
        fmap_swap_record(static_cast<int16_t>(tag), static_cast<uint8_t*>(block), length, read);
        return 0;
      },
      0, size);
}

// ---- Reading the text ----

struct LineRule {
  std::string source;  // empty: any font
  std::string target;
  int source_platform = 0;
  int target_platform = 0;
  bool translate = true;
  std::vector<std::pair<uint16_t, uint16_t>> sizes;
};

// A name token: a word, or a quoted text.
bool read_name(FontMapTokenizer* t, int token, std::string* out) {
  // After a quote the tokenizer is asked for the quoted text, so a name may hold blanks or match a
  // keyword. `out` changes only on success.
  if (token == FTOK_QUOTE) token = ftok_quoted(t);
  if (token != FONTMAP_TOKEN_TEXT) return false;
  *out = ftok_text(t);
  return true;
}

// Reads one line from its first token; 0, or the file layer's error.
int read_line(FontMapTokenizer* t, int token, std::vector<std::pair<int, LineRule>>* seen) {
  (void)seen;
  bool bad = true;
  // The loop runs once and serves as a block to break out of: each break leaves `bad` set and
  // leads to the error report below.
  do {
    const int p = fmap_platform_of_token(token);
    if (!p) {
      // Another word: a line of some other kind when a colon follows.
      token = ftok_next(t);
      if (token == FONTMAP_TOKEN_COLON) {
        ftok_skip_line(t);
        return 0;
      }
      break;
    }
    if ((token = ftok_next(t)) != FONTMAP_TOKEN_COLON) break;
    token = ftok_next(t);
    // An arrow straight after the platform and colon, with no font name, marks a line for the
    // character maps, which read the rest from the same tokenizer.
    if (token == FONTMAP_TOKEN_ARROW) {
      int error = 0;
      cmap_read_line(g_charmap, t, p, &error);
      if (error) ftok_report(t);
      return t->last == FTOK_ERROR ? -1 : 0;
    }
    LineRule rule;
    rule.source_platform = p;
    if (token != FTOK_DEFAULT && !read_name(t, token, &rule.source)) break;
    if (ftok_next(t) != FONTMAP_TOKEN_ARROW) break;
    token = ftok_next(t);
    rule.target_platform = fmap_platform_of_token(token);
    // A rule must cross platforms; Mac to Mac or Windows to Windows is a line error.
    if (!rule.target_platform || rule.target_platform == p) break;
    if (ftok_next(t) != FONTMAP_TOKEN_COLON) break;
    // The target must have a name, unlike the source, where an empty text means any font.
    if (!read_name(t, ftok_next(t), &rule.target) || rule.target.empty()) break;
    // A named source the pool does not know has no rules yet: were it taken
    // for "_Default_", a file written with its "_Default_" lines first would
    // lose the rules of every new name aimed at the same target on reading.
    const bool known = rule.source.empty() || lookup(g_fontmap, rule.source.c_str()) != 0;
    if (known && fmap_pair_exists(rule.source.c_str(), p, rule.target.c_str(), rule.target_platform, nullptr,
                                  nullptr)) {
      ftok_skip_line(t);  // the first definition wins
      return 0;
    }
    token = ftok_next(t);
    if (token == FTOK_MAP) {
      token = ftok_next(t);
      if (token != FTOK_ALL && token != FTOK_NONE_WORD) break;
      rule.translate = token == FTOK_ALL;
      token = ftok_next(t);
    }
    bool pairs_good = true;
    while (token == FONTMAP_TOKEN_NUMBER) {
      // Copied now because reading the next number overwrites t->number.
      const int32_t from = t->number;
      if (ftok_next(t) != FONTMAP_TOKEN_ARROW || ftok_next(t) != FONTMAP_TOKEN_NUMBER) {
        pairs_good = false;
        break;
      }
      // Rules store sizes in 16 bits, so larger numbers are held at 65535 instead of wrapping:
      // 65548 would otherwise turn into 12.
      rule.sizes.emplace_back(static_cast<uint16_t>(std::min<int32_t>(from, 0xFFFF)),
                              static_cast<uint16_t>(std::min<int32_t>(t->number, 0xFFFF)));
      token = ftok_next(t);
    }
    if (!pairs_good || (token != FONTMAP_TOKEN_LINE_END && token != FONTMAP_TOKEN_END)) break;
    // The rule without sizes goes in first, then one rule per pair, all with the same translate
    // setting. A line with 10 to 12 and 12 to 14 thus makes three rules. write_rules depends on
    // the size-free rule leading its group.
    int r = fmap_add_rule(rule.target.c_str(), 0, rule.target_platform, rule.source.c_str(), 0, p,
                          rule.translate, false);
    for (const auto& s : rule.sizes) {
      if (r) break;
      r = fmap_add_rule(rule.target.c_str(), s.second, rule.target_platform, rule.source.c_str(), s.first, p,
                        rule.translate, false);
    }
    // A positive result, such as kErrMemory, ends the reading of the file, whereas a malformed
    // line is reported and skipped with result 0.
    if (r) return r;
    bad = false;
  } while (false);
  if (t->last == FTOK_ERROR) return -1;
  if (bad) {
    // The flag is up only while the bad line is reported and skipped, and must come down before
    // the next line.
    g_fontmap->flags |= FMAP_LINE_ERROR;
    ftok_report(t);
    ftok_skip_line(t);
    g_fontmap->flags &= ~FMAP_LINE_ERROR;
  }
  return t->last == FTOK_ERROR ? -1 : 0;
}

// ---- Writing the text ----

struct Writer {
  FontMapTokenizer* t;
  int error = 0;
  void put(int token, const char* text = nullptr, uint32_t number = 0, int blank = 0) {
    if (!error) error = ftok_write(t, token, text, number, blank);
  }
  void name(int32_t id) {
    if (id == FMAP_ANY_FONT)
      put(FTOK_DEFAULT);
    else
      put(FTOK_QUOTE, fmap_name(id));
  }
  // Writes the part of a line up to the target and the optional setting against translation. Size
  // pairs and the line end are left to the caller, which is why write_used can put it behind a
  // comment token.
  void head(int source_platform, int32_t source, int target_platform, const char* target, bool no_translate) {
    if (source == FMAP_ANY_FONT) put(FTOK_MARKER);
    put(fmap_token_of_platform(source_platform), nullptr, 0, source == FMAP_ANY_FONT);
    put(FONTMAP_TOKEN_COLON);
    name(source);
    put(FONTMAP_TOKEN_ARROW, nullptr, 0, 1);
    put(fmap_token_of_platform(target_platform), nullptr, 0, 1);
    put(FONTMAP_TOKEN_COLON);
    put(FTOK_QUOTE, target);
    if (no_translate) {
      put(FTOK_MAP, nullptr, 0, 1);
      put(FTOK_NONE_WORD, nullptr, 0, 1);
    }
  }
};

void write_rules(Writer* w, const FontMapFile* m) {
  constexpr int kPlatforms[2][2] = {{FONT_PLATFORM_MAC, FONT_PLATFORM_WIN},
                                    {FONT_PLATFORM_WIN, FONT_PLATFORM_MAC}};
  for (int a = 0; a < 2; ++a) {
    const auto& rules = m->rules[a];
    std::vector<int32_t> sources;
    // Looking at the last entry is enough to drop repeats, because the rules of one source are
    // contiguous.
    for (const auto& r : rules)
      if (sources.empty() || sources.back() != r.source) sources.push_back(r.source);
    // The arrays are in id order, which depends on when names were added. Sorting by name gives a
    // steady text; any font counts as an empty name and comes first.
    std::stable_sort(sources.begin(), sources.end(), [m](int32_t x, int32_t y) {
      const char* nx = x == FMAP_ANY_FONT ? "" : name_at(m, x);
      const char* ny = y == FMAP_ANY_FONT ? "" : name_at(m, y);
      return compare_names(nx, ny) < 0;
    });
    for (int32_t s : sources) {
      size_t first, end;
      source_run(rules, s, &first, &end);
      // Each round covers one target's group and writes one line. Groups keep their array order,
      // because it decides which target is tried first when the text is read back.
      for (size_t j = first; j < end;) {
        size_t k = j + 1;
        while (k < end && rules[k].target == rules[j].target) ++k;
        w->head(kPlatforms[a][0], s, kPlatforms[a][1], name_at(m, rules[j].target),
                (rules[j].flags & FMR_NO_TRANSLATE) != 0);
        // Begins at the second rule: the group's first one gave the head of the line and is
        // expected to be the one without a size.
        for (size_t g = j + 1; g < k; ++g) {
          w->put(FONTMAP_TOKEN_NUMBER, nullptr, rules[g].source_size, 1);
          w->put(FONTMAP_TOKEN_ARROW);
          if (rules[g].target_size) w->put(FONTMAP_TOKEN_NUMBER, nullptr, rules[g].target_size);
        }
        w->put(FONTMAP_TOKEN_LINE_END);
        j = k;
      }
    }
    w->put(FONTMAP_TOKEN_LINE_END);
  }
}

// ---- The used fonts and sizes without a rule ----

struct Use {
  int font_name;  // font name number
  std::string win_name;
  std::vector<int> sizes;           // point sizes above 0, ascending, each once
  std::vector<int> mac_less_sizes;  // of font records without a Mac size
};

// Binary search and insertion keep the list sorted and free of repeats: adding 12, 10, 12 leaves
// 10, 12. Zero and negative sizes are ignored.
void add_size(std::vector<int>* sizes, int size) {
  if (size <= 0) return;
  auto at = std::lower_bound(sizes->begin(), sizes->end(), size);
  if (at == sizes->end() || *at != size) sizes->insert(at, size);
}

// Every font name that a style of an active table uses, in the order of the
// Windows names, with the sizes the styles use it at.
std::vector<Use> used_fonts() {
  std::vector<Use> uses;
  int file = 0;
  // A returned 0 ends the walk; `file` is updated along with the style number, and the two
  // together name a style.
  for (int n = ts_next_style_any(0, &file); n; n = ts_next_style_any(n, &file)) {
    StyleSlot* slot = ts_lock_slot(n, file);
    if (!slot) continue;
    // The fields are copied out so the slot is unlocked before the font and style functions are
    // called.
    const uint32_t mask = slot->mask;
    const int font = slot->font_name;
    ts_unlock(file);
    if (!(mask & TS_FONT) || !font) continue;
    auto it = std::find_if(uses.begin(), uses.end(), [font](const Use& u) { return u.font_name == font; });
    if (it == uses.end()) {
      Use u;
      u.font_name = font;
      char name[64] = {};
      tfn_get_name(font, FONT_PLATFORM_WIN, name, sizeof name);
      u.win_name = name;
      uses.push_back(u);
      // push_back can move the vector's storage, so the iterator is taken again.
      it = uses.end() - 1;
    }
    if (mask & TS_SIZE) {
      if (const int record = ts_style_font_record(n, file)) {
        const int points = tft_size(record, FONT_PLATFORM_WIN);
        add_size(&it->sizes, points);
        if (tft_size(record, FONT_PLATFORM_MAC) == 0) add_size(&it->mac_less_sizes, points);
      }
    }
  }
  std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
    return compare_names(a.win_name.c_str(), b.win_name.c_str()) < 0;
  });
  return uses;
}

// Rules for any font do not count here: a font covered just by those is still listed as having no
// mapping of its own.
bool has_own_rules(const FontMapFile* m, int array, const char* source) {
  const int32_t id = lookup(m, source);
  if (!id) return false;
  size_t first, end;
  source_run(m->rules[array], id, &first, &end);
  return first != end;
}

// Adds comment lines as drafts to be filled in, first for fonts without a rule and then for sizes
// without one. Being comments, they change nothing when the text is read back. The references are
// refreshed before used_fonts looks at the styles.
void write_used(Writer* w, const FontMapFile* m) {
  ts_mark_references_all();
  // Fonts that only the display editor's undo still holds are not in use.
  tb_forget_undo();
  tfn_count_uses();
  const std::vector<Use> uses = used_fonts();
  bool first = true;
  for (const Use& u : uses) {
    if (u.win_name.empty() || has_own_rules(m, 1, u.win_name.c_str())) continue;
    if (first) {
      w->put(FONTMAP_TOKEN_COMMENT, " These fonts are used but have no mapping.");
      w->put(FONTMAP_TOKEN_LINE_END);
      first = false;
    }
    char mac[64] = {};
    tfn_get_stored_name(u.font_name, FONT_PLATFORM_MAC, mac, sizeof mac);
    // Also suggests the Mac to Windows line, but just for a font that came from the Mac, has the
    // same name on both sides, is not installed here and has no rule in that direction.
    if ((tfn_flags(u.font_name) & TFN_FROM_MAC) && u.win_name == mac &&
        !fontw_face_exists(u.win_name.c_str()) && !has_own_rules(m, 0, mac)) {
      w->put(FONTMAP_TOKEN_COMMENT);
      const int32_t id = lookup(m, mac);
      if (id) {
        w->head(FONT_PLATFORM_MAC, id, FONT_PLATFORM_WIN, mac, false);
      } else {
        // A name the pool does not know has no id for head() to print, so the same line is put
        // together from the plain text.
        w->put(FONTMAP_TOKEN_MAC);
        w->put(FONTMAP_TOKEN_COLON);
        w->put(FTOK_QUOTE, mac);
        w->put(FONTMAP_TOKEN_ARROW, nullptr, 0, 1);
        w->put(FONTMAP_TOKEN_WIN, nullptr, 0, 1);
        w->put(FONTMAP_TOKEN_COLON);
        w->put(FTOK_QUOTE, mac);
      }
      w->put(FONTMAP_TOKEN_LINE_END);
    }
    w->put(FONTMAP_TOKEN_COMMENT);
    w->put(FONTMAP_TOKEN_WIN);
    w->put(FONTMAP_TOKEN_COLON);
    w->put(FTOK_QUOTE, u.win_name.c_str());
    w->put(FONTMAP_TOKEN_ARROW, nullptr, 0, 1);
    w->put(FONTMAP_TOKEN_MAC, nullptr, 0, 1);
    w->put(FONTMAP_TOKEN_COLON);
    // The empty target and the arrows without a number after each size are the blanks left for the
    // user.
    w->put(FTOK_QUOTE, "");
    for (int size : u.sizes) {
      w->put(FONTMAP_TOKEN_NUMBER, nullptr, static_cast<uint32_t>(size), 1);
      w->put(FONTMAP_TOKEN_ARROW);
    }
    w->put(FONTMAP_TOKEN_LINE_END);
  }
  // The pairs with rules whose used sizes have none.
  first = true;
  for (const Use& u : uses) {
    if (u.mac_less_sizes.empty() || u.win_name.empty()) continue;
    char mac[64] = {};
    tfn_get_stored_name(u.font_name, FONT_PLATFORM_MAC, mac, sizeof mac);
    const int32_t source = lookup(m, u.win_name.c_str()), target = lookup(m, mac);
    if (!source || !target) continue;
    size_t run_first, run_end;
    source_run(m->rules[1], source, &run_first, &run_end);
    const FontMapRule* name_rule = nullptr;
    bool size_rules = false;
    // Starts with every used size lacking a Mac size and strikes out those that have a rule; 9,
    // 10, 12 with a rule for 10 leaves 9, 12.
    std::vector<int> missing = u.mac_less_sizes;
    for (size_t j = run_first; j < run_end; ++j) {
      const FontMapRule& r = m->rules[1][j];
      if (r.target != target) continue;
      if (r.source_size == 0) {
        if (!name_rule) name_rule = &r;
        continue;
      }
      size_rules = true;
      missing.erase(std::remove(missing.begin(), missing.end(), static_cast<int>(r.source_size)),
                    missing.end());
    }
    // A pair with a plain name rule, no size rules and no origin in the styles is taken to need no
    // sizes and is passed over.
    if (!name_rule || missing.empty() || (!size_rules && !(name_rule->flags & FMR_FROM_STYLES))) continue;
    if (first) {
      w->put(FONTMAP_TOKEN_COMMENT, " These sizes are used but have no mapping.");
      w->put(FONTMAP_TOKEN_LINE_END);
      first = false;
    }
    w->put(FONTMAP_TOKEN_COMMENT);
    w->head(FONT_PLATFORM_WIN, source, FONT_PLATFORM_MAC, mac, (name_rule->flags & FMR_NO_TRANSLATE) != 0);
    for (int size : missing) {
      w->put(FONTMAP_TOKEN_NUMBER, nullptr, static_cast<uint32_t>(size), 1);
      w->put(FONTMAP_TOKEN_ARROW);
    }
    w->put(FONTMAP_TOKEN_LINE_END);
  }
}

// The handle is cleared after closing, so a second call does nothing.
int close_file(FontMapTokenizer* t) {
  int r = 0;
  if (t->file.handle && fs_close_file(t->file) != 0) r = static_cast<int>(fs_take_error());
  t->file = FsFile{0, 0};
  return r;
}

// Prefers the file layer's own error; `fallback` is used when that layer has none to give.
int layer_error(int fallback) {
  const win::DWORD e = fs_take_error();
  return e ? static_cast<int>(e) : fallback;
}

}  // namespace

FontMapFile::~FontMapFile() = default;

// ---- Life ----

int fmap_startup() {
  // A second call is harmless and keeps the existing map with its rules.
  if (g_fontmap) return 0;
  g_fontmap = new (std::nothrow) FontMapFile();
  if (!g_fontmap) return kErrMemory;
  if (int r = fmap_init()) {
    delete g_fontmap;
    g_fontmap = nullptr;
    return r;
  }
  // Registration comes after the map is ready, so a failed start leaves no hook behind. The load
  // and save hooks let the character maps keep their tables inside the font map's record.
  swap_register_type(FMAP_RECORD_TYPE, swap_converter);
  cmap_hooks().load_table = load_table_hook;
  cmap_hooks().save_maps = save_maps_hook;
  cmap_hooks().next_token = ftok_next_for_maps;
  cmap_hooks().write_token = ftok_write_for_maps;
  return 0;
}

int fmap_shutdown() {
  delete g_fontmap;
  g_fontmap = nullptr;
  cmap_hooks().load_table = nullptr;
  cmap_hooks().save_maps = nullptr;
  return 0;
}

// Empties the map and replaces all flags, including those for changes, text reading and snapshots.
// Callers that need one of them must carry it across, as fmap_reset does.
int fmap_init() {
  FontMapFile* m = map();
  if (!m) return kErrMemory;
  try {
    make_empty(m);
  } catch (const std::bad_alloc&) {
    m->pool.clear();
    return kErrMemory;
  }
  m->flags = FMAP_SET_UP;
  return 0;
}

int fmap_reset() {
  FontMapFile* m = map();
  if (!m) return 0;
  int r = 0;
  if (m->flags & FMAP_CHANGED) {
    // A reset in the middle of an edit must not forget the snapshot, or fmap_cancel_edit would
    // have nothing to restore.
    const uint32_t keep = m->flags & (FMAP_SNAPSHOT_ASKED | FMAP_SNAPSHOT_TAKEN);
    r = fmap_init();
    m->flags |= keep;
  }
  // Cleared even when the map was unchanged, so the next fmap_open_for_file loads again.
  m->flags &= ~FMAP_TEXT_READ;
  const int c = cmap_reset(g_charmap);
  return r ? r : g_charmap ? c : 0;
}

int fmap_loaded() {
  const FontMapFile* m = map();
  return m && (m->flags & FMAP_SET_UP) && (!m->rules[0].empty() || !m->rules[1].empty()) ? 1 : 0;
}

// ---- Names ----

int fmap_find_name(const char* name, int32_t* id, bool add) {
  FontMapFile* m = map();
  if (id) *id = 0;
  if (!m || !name) return 0;
  const size_t at = index_place(m, name);
  if (at < m->index.size() && compare_names(name_at(m, m->index[at]), name) == 0) {
    if (id) *id = m->index[at];
    return 0;
  }
  if (!add) return 0;
  const size_t length = std::strlen(name);
  const auto new_id = static_cast<int32_t>(m->pool.size());
  try {
    // Space in the index is secured first. Once the pool has grown, the insertion into the index
    // can no longer fail, and no name is left without an entry.
    m->index.reserve(m->index.size() + 1);
    // The terminating zero is copied too. In an empty map "Arial" gets id 8 and the pool grows
    // from 8 to 14 bytes.
    m->pool.insert(m->pool.end(), name, name + length + 1);
  } catch (const std::bad_alloc&) {
    return kErrMemory;
  }
  set_pool_used(m->pool);
  m->index.insert(m->index.begin() + static_cast<std::ptrdiff_t>(at), new_id);
  m->flags |= FMAP_CHANGED;
  if (id) *id = new_id;
  return 0;
}

const char* fmap_name(int32_t id) {
  const FontMapFile* m = map();
  if (!m || id == FMAP_PROBE) return "";
  return name_at(m, id);
}

// ---- Rules ----

int fmap_add_rule(const char* target_name, int target_size, int target_platform, const char* source_name,
                  int source_size, int source_platform, bool translate, bool from_file) {
  // Target comes before source in the arguments. An empty source means any font and an empty
  // target is stored as id 0. Names added here stay in the pool even if the rule itself cannot be
  // inserted.
  FontMapFile* m = map();
  if (!m) return kErrMemory;
  FontMapRule r{};
  r.source = FMAP_ANY_FONT;
  if (source_name && *source_name)
    if (int e = fmap_find_name(source_name, &r.source, true)) return e;
  if (target_name && *target_name)
    if (int e = fmap_find_name(target_name, &r.target, true)) return e;
  // Sizes outside the 16-bit range are held at its ends: -3 becomes 0 and 70000 becomes 65535.
  // Size 0 marks a rule for the name alone.
  r.source_size = static_cast<uint16_t>(std::clamp(source_size, 0, 0xFFFF));
  r.target_size = static_cast<uint16_t>(std::clamp(target_size, 0, 0xFFFF));
  r.flags = FMR_ALWAYS | (translate ? 0u : static_cast<uint32_t>(FMR_NO_TRANSLATE)) |
            (from_file ? static_cast<uint32_t>(FMR_FROM_STYLES) : 0u);
  return insert_rule(m, direction(source_platform, target_platform), r);
}

bool fmap_pair_exists(const char* source_name, int source_platform, const char* target_name,
                      int target_platform, int* array, int* index) {
  const FontMapFile* m = map();
  const int a = direction(source_platform, target_platform);
  if (array) *array = a;
  if (index) *index = -1;
  if (!m) return false;
  int32_t source = source_name && *source_name ? lookup(m, source_name) : FMAP_ANY_FONT;
  // An unknown source is looked up as any font. A caller that must tell the two apart has to check
  // the name first, as read_line does.
  if (!source) source = FMAP_ANY_FONT;
  const int32_t target = target_name && *target_name ? lookup(m, target_name) : 0;
  if (!target) return false;
  size_t first, end;
  source_run(m->rules[a], source, &first, &end);
  for (size_t j = first; j < end; ++j) {
    if (m->rules[a][j].target == target) {
      if (index) *index = static_cast<int>(j);
      return true;
    }
  }
  return false;
}

// Tries the source's own rules, then those for any font, then the source's first rule even though
// its target was not found. Returns 3 for an installed target of its own rules, 2 for an installed
// target of the general rules, 1 for a rule used without that proof, and 0 when no rule applied
// and the name is handed back as it came.
int fmap_map_font(char* name, int name_size, int32_t* size, int* translate, int target_platform,
                  const char* source_name, int32_t source_size, int source_platform) {
  FontMapFile* m = map();
  if (size) *size = source_size;
  if (m && source_name) {
    auto& rules = m->rules[direction(source_platform, target_platform)];
    const int32_t id = lookup(m, source_name);
    size_t own_first = 0, own_end = 0;
    if (id) {
      source_run(rules, id, &own_first, &own_end);
      const long r = try_source(m, rules, own_first, own_end, target_platform);
      if (r >= 0) {
        use_rule(m, rules, static_cast<size_t>(r), own_end, name, name_size, size, translate);
        return (rules[static_cast<size_t>(r)].flags & FMR_INSTALLED) ? 3 : 1;
      }
    }
    size_t first, end;
    source_run(rules, FMAP_ANY_FONT, &first, &end);
    const long d = try_source(m, rules, first, end, target_platform);
    if (d >= 0) {
      use_rule(m, rules, static_cast<size_t>(d), end, name, name_size, size, translate);
      return (rules[static_cast<size_t>(d)].flags & FMR_INSTALLED) ? 2 : 1;
    }
    if (own_first != own_end) {
      // Pins the fallback, so that the next lookup of this font ends in the first try_source and
      // gives the same answer without going through the general rules.
      rules[own_first].flags |= FMR_CHOSEN;
      use_rule(m, rules, own_first, own_end, name, name_size, size, translate);
      return 1;
    }
  }
  copy_name(name, name_size, source_name);
  if (translate) *translate = 0;
  return 0;
}

// Looks up the size alone for a pair of fonts already settled. Returns 3 when a size rule matched;
// otherwise 0, with `size` equal to the source size.
int fmap_map_size(const char* target_name, int32_t* size, int target_platform, const char* source_name,
                  int32_t source_size, int source_platform) {
  if (size) *size = source_size;
  const FontMapFile* m = map();
  if (!m || !target_name) return 0;
  const auto& rules = m->rules[direction(source_platform, target_platform)];
  const int32_t target = lookup(m, target_name);
  if (!target) return 0;
  auto size_rule = [&](int32_t source) {
    size_t first, end;
    source_run(rules, source, &first, &end);
    for (size_t j = first; j < end; ++j) {
      const FontMapRule& r = rules[j];
      if (r.target != target) continue;
      if (r.source_size > source_size) break;
      // Size 0 never matches, because it marks name rules, and a matching rule without a target
      // size is passed over in favour of a later one.
      if (source_size != 0 && r.source_size == source_size && r.target_size != 0) {
        if (size) *size = r.target_size;
        return true;
      }
    }
    return false;
  };
  const int32_t source = source_name ? lookup(m, source_name) : 0;
  if (source && size_rule(source)) return 3;
  size_t first, end;
  source_run(rules, FMAP_ANY_FONT, &first, &end);
  // The general rules count only if their first target is the font asked about.
  if (first != end && rules[first].target == target && size_rule(FMAP_ANY_FONT)) return 3;
  return 0;
}

// ---- Platforms ----

int fmap_platform_of_token(int token) {
  return token == FONTMAP_TOKEN_MAC ? FONT_PLATFORM_MAC : token == FONTMAP_TOKEN_WIN ? FONT_PLATFORM_WIN : 0;
}

int fmap_token_of_platform(int platform) {
  return platform == FONT_PLATFORM_MAC   ? FONTMAP_TOKEN_MAC
         : platform == FONT_PLATFORM_WIN ? FONTMAP_TOKEN_WIN
                                         : 0;
}

// ---- The stored record ----

void fmap_swap_record(int16_t tag, uint8_t* block, uint32_t size, int reading) {
  if (!block || !swap_enabled()) return;
  // Skips a field that does not fit in the block whole, so short blocks are not overrun.
  auto at32 = [&](uint32_t offset) {
    if (offset + 4 <= size) swap_int32(block + offset);
  };
  if (tag == FMAP_TAG_HEADER) {
    at32(0);
    at32(4);
    // The offsets follow the two header layouts that view_record reads, and a change to one has to
    // be made in both.
    if (size == FMAP_OLD_HEADER_SIZE) {
      at32(8);
      at32(12);
    } else if (size == FMAP_HEADER_SIZE) {
      at32(24);
      at32(28);
    }
  } else if (tag == FMAP_TAG_POOL) {
    // Only the two numbers in the pool's head are swapped; the names are single bytes.
    at32(0);
    at32(4);
  } else if (tag == FMAP_TAG_INDEX) {
    for (uint32_t o = 0; o + 4 <= size; o += 4) swap_int32(block + o);
  } else if (tag >= FMAP_TAG_RULES && tag <= 199) {
    for (uint32_t o = 0; o + 16 <= size; o += 16) {
      uint8_t* r = block + o;
      // The running marks never travel: cleared on this machine's side.
      if (!reading) le_put32(r + 12, le_get32(r + 12) & ~FMR_RUNNING_MARKS);
      swap_int32(r);
      swap_int32(r + 4);
      swap_int16(r + 8);
      swap_int16(r + 10);
      swap_int32(r + 12);
      if (reading) le_put32(r + 12, le_get32(r + 12) & ~FMR_RUNNING_MARKS);
    }
  }
}

// Tests a record without touching the map.
int fmap_check_record(const uint8_t* list, uint32_t size) {
  RecordView v;
  return view_record(list, size, &v);
}

// Replaces names and rules with those of the record. A missing or damaged record is no error: it
// empties the map and usually returns 0.
int fmap_load_record(const uint8_t* list, uint32_t size) {
  FontMapFile* m = map();
  if (!m) return 0;
  if (int e = take_snapshot(m)) return e;
  RecordView v;
  if (view_record(list, size, &v) != 0) {
    // fmap_reset clears only a map marked as changed, so the mark is set to force it.
    m->flags |= FMAP_CHANGED;
    return fmap_reset();
  }
  try {
    std::vector<char> pool;
    if (v.pool)
      pool.assign(reinterpret_cast<const char*>(v.pool), reinterpret_cast<const char*>(v.pool) + v.pool_used);
    else
      pool.assign(kPoolHead, 0);
    std::vector<int32_t> index(v.index_count);
    for (uint32_t i = 0; i < v.index_count; ++i) index[i] = static_cast<int32_t>(le_get32(v.index + 4 * i));
    std::vector<FontMapRule> rules[2];
    for (int a = 0; a < 2; ++a) {
      rules[a].resize(v.rule_count[a]);
      for (uint32_t i = 0; i < v.rule_count[a]; ++i) rules[a][i] = rule_from(v.rules[a] + 16 * i);
    }
    // Swapping starts after all the copies are made, so running out of memory during the copying
    // leaves the old map intact. The index is sorted after the new pool is in place, because its
    // comparison reads names from there.
    m->pool.swap(pool);
    set_pool_used(m->pool);
    m->index.swap(index);
    // Lookups search the index by name: keep it in name order whatever came.
    std::stable_sort(m->index.begin(), m->index.end(),
                     [m](int32_t x, int32_t y) { return compare_names(name_at(m, x), name_at(m, y)) < 0; });
    for (int a = 0; a < 2; ++a) {
      m->rules[a].swap(rules[a]);
      // The stable sort restores the order source_run needs while keeping the stored order of
      // targets and sizes within each source.
      std::stable_sort(m->rules[a].begin(), m->rules[a].end(),
                       [](const FontMapRule& x, const FontMapRule& y) {
                         return static_cast<uint32_t>(x.source) < static_cast<uint32_t>(y.source);
                       });
    }
  } catch (const std::bad_alloc&) {
    return kErrMemory;
  }
  m->flags |= FMAP_TEXT_READ | FMAP_CHANGED;
  return 0;
}

// The returned block belongs to the caller until write_record succeeds. Null means there is no map
// or the list could not be built.
win::HGLOBAL fmap_pack_record_list(uint32_t* size) {
  if (size) *size = 0;
  const FontMapFile* m = map();
  if (!m) return nullptr;
  win::HGLOBAL list = tag_new_list();
  if (!list) return nullptr;
  bool ok = true;
  std::vector<char> pool = m->pool;
  set_pool_used(pool);
  ok = ok && tag_write(list, FMAP_TAG_POOL, pool.data(),
                       static_cast<uint16_t>(std::min<size_t>(pool.size(), 0xFFFF)), true);
  std::vector<uint8_t> bytes(m->index.size() * 4);
  for (size_t i = 0; i < m->index.size(); ++i)
    le_put32(bytes.data() + 4 * i, static_cast<uint32_t>(m->index[i]));
  if (!bytes.empty())
    ok = ok && tag_write(list, FMAP_TAG_INDEX, bytes.data(), static_cast<uint16_t>(bytes.size()), true);
  for (int a = 0; a < 2; ++a) {
    bytes.assign(m->rules[a].size() * 16, 0);
    for (size_t i = 0; i < m->rules[a].size(); ++i) rule_to(m->rules[a][i], bytes.data() + 16 * i);
    if (!bytes.empty())
      ok = ok && tag_write(list, static_cast<int16_t>(FMAP_TAG_RULES + a), bytes.data(),
                           static_cast<uint16_t>(bytes.size()), true);
  }
  uint8_t header[FMAP_HEADER_SIZE] = {};
  le_put32(header, 1);
  le_put32(header + 4, static_cast<uint32_t>(m->index.size()));
  le_put32(header + 24, static_cast<uint32_t>(m->rules[0].size()));
  le_put32(header + 28, static_cast<uint32_t>(m->rules[1].size()));
  ok = ok && tag_write(list, FMAP_TAG_HEADER, header, sizeof header, true);
  if (!ok) {
    tag_free_list(list);
    return nullptr;
  }
  if (size) *size = tag_hand_size(list);
  return list;
}

int fmap_load_from_file(int file) {
  FontMapFile* m = map();
  if (!m) return 0;
  int error = 0;
  std::vector<uint8_t> bytes = read_record(file, &error);
  if (error) return error;
  if (int r = fmap_load_record(bytes.data(), static_cast<uint32_t>(bytes.size()))) return r;
  // The character maps come second, after fmap_load_record has had its chance to back them up for
  // an edit.
  if (g_charmap) cmap_load_for_file(g_charmap, file);
  return 0;
}

// Stores the packed map first and then lets the character maps save theirs, which rewrites the
// same record through save_maps_hook.
int fmap_save_to_file(int file) {
  if (!map()) return 0;
  uint32_t size = 0;
  win::HGLOBAL list = fmap_pack_record_list(&size);
  if (!list) return kErrMemory;
  // The character maps' blocks already in the record stay.
  int error = 0;
  std::vector<uint8_t> old = read_record(file, &error);
  if (!old.empty() && tag_check(old.data(), static_cast<uint32_t>(old.size())) == 0) {
    for (int16_t tag : {CMAP_TAG_TABLE0, CMAP_TAG_TABLE1}) {
      uint16_t length = 0;
      if (const uint8_t* data = tag_locate(old.data(), static_cast<uint32_t>(old.size()), tag, &length))
        tag_write(list, tag, data, length, true);
    }
  }
  const int r = write_record(file, list);
  if (r) {
    tag_free_list(list);  // else the record owns the block
    return r;
  }
  return g_charmap ? cmap_save_for_file(g_charmap, file) : 0;
}

// Loads at most once until the next reset: from the file's record if it has one, otherwise from
// the default text. The mark is set even after a failed load, so the load is not repeated for each
// further file.
int fmap_open_for_file(int file) {
  FontMapFile* m = map();
  if (!m || (m->flags & FMAP_TEXT_READ)) return 0;
  if (record_number(file)) {
    const int r = fmap_load_from_file(file);
    m->flags |= FMAP_TEXT_READ;
    return r;
  }
  return fmap_load_default_text();
}

// ---- FONTMAP.TXT ----

int fmap_default_text_path(char* buffer, int size) {
  // Gives the path of FONTMAP.TXT in the program's folder. If the folder cannot be found, `buffer`
  // is left untouched.
  FilePath* folder = nullptr;
  if (int r = fs_program_folder(&folder)) return r;
  int r = folder->SetName(kTextName);
  char full[FSP_BUFFER] = {};
  if (r == 0) r = folder->GetFullText(full);
  fsp_free(folder);
  copy_name(buffer, size, full);
  return r;
}

int fmap_load_default_text() {
  FontMapFile* m = map();
  if (!m) return 0;
  // The reset clears FMAP_TEXT_READ, which is why the flag is set again at the end. A missing text
  // file is no error and leaves the map without rules.
  fmap_reset();
  char path[FSP_BUFFER];
  int r = 0;
  if (fmap_default_text_path(path, sizeof path) == 0) {
    FilePath* p = path_from_text(path);
    const bool there = p && fs_file_exists(p) == 1;
    fsp_free(p);
    if (there) r = fmap_read_text(path, false);
  }
  m->flags |= FMAP_TEXT_READ;
  return r;
}

int fmap_read_text(const char* path, bool merge) {
  FontMapFile* m = map();
  if (!m || !path) return kErrMemory;
  // Must come before any rule is replaced. A user who answers Cancel gets kErrMemory here, with
  // the map as it was.
  if (int e = take_snapshot(m)) return e;
  FilePath* p = path_from_text(path);
  if (!p) return kErrMemory;
  fs_take_error();
  FsFile file = fs_open_file(p, FS_MODE_READ);
  fsp_free(p);
  if (!file.handle) return layer_error(2);
  return fmap_read_open_text(file, path, merge);
}

// Takes over `file` and closes it on each way out. With `merge` the text is read into empty rule
// arrays and the old rules are added behind it; otherwise the map is reset first.
int fmap_read_open_text(FsFile file, const char* path, bool merge) {
  FontMapFile* m = map();
  if (!m) {
    fs_close_file(file);
    return kErrMemory;
  }
  FontMapTokenizer t;
  ftok_init(&t);
  if (ftok_setup(&t)) {
    fs_close_file(file);
    return kErrMemory;
  }
  t.file = file;
  t.path = path ? path : "";
  // A byte-order mark some editors put first is no part of the text.
  uint8_t mark[3] = {};
  // Without a mark the three bytes belong to the text, so reading goes back to the start.
  if (fs_read_file(file, mark, 3, FS_FROM_START, 0) != 3 || mark[0] != 0xEF || mark[1] != 0xBB ||
      mark[2] != 0xBF)
    fs_seek_file(file, 0, FS_FROM_START);
  std::vector<FontMapRule> aside[2];
  std::vector<std::pair<int32_t, int32_t>> given[2];
  if (merge) {
    // Moving the old rules away lets read_line's test for existing pairs see just the text's own
    // lines. The pool stays, so ids in the rules set aside remain valid.
    aside[0].swap(m->rules[0]);
    aside[1].swap(m->rules[1]);
  } else {
    fmap_reset();
  }
  int result = 0;
  for (int token = ftok_next_line(&t); token != FONTMAP_TOKEN_END; token = ftok_next_line(&t)) {
    if (token == FTOK_ERROR) {
      result = layer_error(30);
      break;
    }
    const int r = read_line(&t, token, nullptr);
    if (r < 0) {
      result = layer_error(30);
      break;
    }
    if (r > 0) {
      result = r;
      break;
    }
  }
  if (merge) {
    if (result == 0) {
      // The text wins for each pair it gave rules.
      for (int a = 0; a < 2; ++a) {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        // The pairs are noted before any old rule returns. Otherwise the first old rule of a pair
        // would make its own size rules look like duplicates from the text.
        for (const auto& r : m->rules[a]) pairs.emplace_back(r.source, r.target);
        for (const auto& r : aside[a]) {
          if (std::find(pairs.begin(), pairs.end(), std::make_pair(r.source, r.target)) != pairs.end())
            continue;
          if (int e = insert_rule(m, a, r)) {
            result = e;
            break;
          }
        }
      }
      clear_marks(m->rules[0]);
      clear_marks(m->rules[1]);
    } else {
      // A failed merge keeps what the map held.
      aside[0].swap(m->rules[0]);
      aside[1].swap(m->rules[1]);
    }
  }
  // Closed before the tokenizer is freed, as the handle is kept in it.
  close_file(&t);
  ftok_free(&t);
  m->flags |= FMAP_TEXT_READ;
  return result;
}

int fmap_write_text(const char* path) {
  FontMapFile* m = map();
  if (!m || !path) return kErrMemory;
  // Written beside the old file and renamed over it, so that a failure part
  // way leaves the author's file whole.
  std::string temporary = std::string(path) + ".$$$";
  FilePath* target = path_from_text(path);
  FilePath* temp = path_from_text(temporary.c_str());
  if (!target || !temp) {
    fsp_free(target);
    fsp_free(temp);
    return kErrMemory;
  }
  fs_take_error();
  // The steps depend on each other through `result`: the old file is replaced only if creating,
  // writing, flushing and closing the new one all succeeded.
  int result = fs_create_file(temp);
  FsFile file{0, 0};
  if (result == 0) {
    file = fs_open_file(temp, FS_MODE_WRITE);
    if (!file.handle) result = layer_error(5);
  } else {
    result = layer_error(result);
  }
  if (result == 0) {
    FontMapTokenizer t;
    ftok_init(&t);
    if (ftok_setup(&t)) {
      result = kErrMemory;
    } else {
      t.file = file;
      t.path = path;
      Writer w{&t};
      write_rules(&w, m);
      write_used(&w, m);
      result = w.error;
      if (result == 0 && g_charmap) result = cmap_write_all(g_charmap, &t);
      if (result == 0 && fs_flush_file(file) != 0) result = layer_error(29);
      // The handle is taken out of the tokenizer because this function closes the file itself just
      // below.
      t.file = FsFile{0, 0};
      ftok_free(&t);
    }
    if (fs_close_file(file) != 0 && result == 0) result = layer_error(29);
  }
  if (result == 0) {
    result = fs_replace_file(temp, target);
    if (result) result = layer_error(result);
  }
  // After a failure at any step the temporary file is removed and the old text stays.
  if (result != 0) fs_delete_file(temp);
  fsp_free(target);
  fsp_free(temp);
  return result;
}

// ---- The Font Mapping dialog's snapshots ----

int fmap_begin_edit() {
  FontMapFile* m = map();
  if (!m) return 0;
  // Just asks for a snapshot; take_snapshot makes it when a record or a text is loaded during the
  // edit.
  m->flags |= FMAP_SNAPSHOT_ASKED;
  cmap_begin_edit(g_charmap);
  return 0;
}

void fmap_cancel_edit() {
  FontMapFile* m = map();
  if (!m) return;
  if (m->flags & FMAP_SNAPSHOT_TAKEN) {
    // Pool, index and rules go back together, since the ids in the index and rules have meaning
    // only for their own pool. If no snapshot was taken the map stays as it is.
    m->pool.swap(m->snapshot.pool);
    m->index.swap(m->snapshot.index);
    m->rules[0].swap(m->snapshot.rules[0]);
    m->rules[1].swap(m->snapshot.rules[1]);
    m->flags = m->snapshot.flags;
  }
  m->flags &= ~(FMAP_SNAPSHOT_ASKED | FMAP_SNAPSHOT_TAKEN);
  m->snapshot.pool.clear();
  m->snapshot.index.clear();
  m->snapshot.rules[0].clear();
  m->snapshot.rules[1].clear();
  cmap_cancel_edit(g_charmap);
}

void fmap_end_edit() {
  FontMapFile* m = map();
  if (!m) return;
  // Accepts the edit: the copies are dropped and the current rules stay.
  m->flags &= ~(FMAP_SNAPSHOT_ASKED | FMAP_SNAPSHOT_TAKEN);
  m->snapshot.pool.clear();
  m->snapshot.index.clear();
  m->snapshot.rules[0].clear();
  m->snapshot.rules[1].clear();
  cmap_end_edit(g_charmap);
}
