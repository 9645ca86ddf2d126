// The open-files table and the per-file list of linked libraries.
#include "fileops/cltable.h"

#include <cstdio>
#include <cstring>

#include "fileops/cllink.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "win/kernel.h"

namespace {

// Used as a printf format with the entry number as its one argument, so the text may hold one
// integer conversion and no other.
constexpr int kStrUntitledLibrary = 1513;
constexpr int kStrInternal = 1514;

// Element 0 is the header; entry n is element n. References live beside the
// bytes (the stored form keeps 0 in their field), indexed the same way.
std::vector<uint8_t> g_table;
// Each slot owns its FileRef; slot 0 belongs to the header and stays null. Both vectors have to
// keep the same number of elements, because an entry number that passed the check against the
// table also indexes this one.
std::vector<FileRef*> g_refs;
// While this is false the table has no header to read, so it has to be tested before allocated(),
// used() or element() is reached.
bool g_ready = false;

// There is no range check here: n must lie between 0 and allocated(). The address goes stale when
// cl_new_entry resizes the table or a snapshot replaces it.
uint8_t* element(int n) {
  return g_table.data() + static_cast<size_t>(n) * CL_ENTRY_SIZE;
}
uint32_t allocated() {
  return le_get32(g_table.data() + CL_HDR_ALLOCATED);
}
// Leaves one zeroed element marked as header, which reads as no entries allocated and an empty
// free chain.
void reset_table() {
  for (FileRef* r : g_refs) fsp_free_ref(r);
  g_refs.assign(1, nullptr);
  g_table.assign(CL_ENTRY_SIZE, 0);
  le_put16(g_table.data(), CL_HEADER);
}

// Turns a number into its element, or null for zero, negative, too large or freed numbers. A freed
// element is zeroed, so it fails the in-use test.
uint8_t* used(int n) {
  if (n <= 0 || static_cast<uint32_t>(n) > allocated()) return nullptr;
  uint8_t* e = element(n);
  const uint16_t flags = le_get16(e);
  return (flags & CL_IN_USE) && !(flags & CL_HEADER) ? e : nullptr;
}

// The stored list's validity: header marked, zero word, elements present,
// and a free chain inside the list without a cycle.
bool list_valid(const uint8_t* b, uint32_t size) {
  // Without a whole header element the reads below would run past the block.
  if (size < CL_ENTRY_SIZE) return false;
  if (!(le_get16(b) & CL_HEADER) || le_get32(b + CL_HDR_ZERO) != 0) return false;
  const uint32_t n = le_get32(b + CL_HDR_ALLOCATED);
  // The header takes one element: a size of 1536 holds three, so at most two entries may be
  // claimed.
  if (n > size / CL_ENTRY_SIZE - 1) return false;
  uint32_t free = le_get32(b + CL_HDR_FREE);
  // A chain without a cycle visits at most n entries, so a step count above n means that it loops.
  for (uint32_t steps = 0; free; ++steps) {
    if (free > n || steps > n) return false;
    const uint8_t* e = b + static_cast<size_t>(free) * CL_ENTRY_SIZE;
    if (le_get16(e) & CL_IN_USE) return false;
    // A free element keeps the next free number in its number field, with 0 as the end of the
    // chain. The field is signed, so a negative link is refused before it can become a huge index.
    const int16_t next = le_get16s(e + CL_OFF_NUMBER);
    if (next < 0) return false;
    free = static_cast<uint32_t>(next);
  }
  return true;
}

}  // namespace

// References left from an earlier table are freed by the reset, so calling this again starts over
// with an empty table.
int cl_init() {
  reset_table();
  g_ready = true;
  return 1;
}

void cl_shutdown() {
  if (!g_ready) return;
  for (FileRef* r : g_refs) fsp_free_ref(r);
  g_refs.clear();
  g_table.clear();
  g_ready = false;
}

uint8_t* cl_entry(int number) {
  return g_ready ? used(number) : nullptr;
}
int cl_entry_count() {
  return g_ready ? static_cast<int>(allocated()) : 0;
}
uint16_t cl_entry_flags(int number) {
  const uint8_t* e = cl_entry(number);
  return e ? le_get16(e) : 0;
}
// True when at least one of the given bits is set, not necessarily all of them; an unused number
// has no flags.
int cl_entry_has_flag(int number, uint16_t bits) {
  return (cl_entry_flags(number) & bits) != 0;
}
// Clearing CL_IN_USE this way hides the entry from the other accessors without freeing it or
// putting it on the free chain; cl_free_entry does that.
void cl_entry_set_flag(int number, uint16_t bits, int on) {
  if (uint8_t* e = cl_entry(number))
    le_put16(e, static_cast<uint16_t>(on ? (le_get16(e) | bits) : (le_get16(e) & ~bits)));
}
int cl_open_file_id(int number) {
  const uint8_t* e = cl_entry(number);
  return e ? le_get16(e + CL_OFF_FILE) : 0;
}
int cl_entry_use_count(int number) {
  const uint8_t* e = cl_entry(number);
  return e ? le_get16s(e + CL_OFF_USE) : 0;
}
// The count is a signed 16-bit field, and a negative delta takes uses away, as
// cl_release_file_links does.
void cl_add_use(int number, int delta) {
  if (uint8_t* e = cl_entry(number))
    le_put16(e + CL_OFF_USE, static_cast<uint16_t>(le_get16s(e + CL_OFF_USE) + delta));
}
void cl_set_entry_file(int number, int file) {
  if (uint8_t* e = cl_entry(number)) le_put16(e + CL_OFF_FILE, static_cast<uint16_t>(file));
}
FileRef* cl_entry_ref(int number) {
  return cl_entry(number) ? g_refs[static_cast<size_t>(number)] : nullptr;
}
// Ownership passes in either case: for an unused number the reference is freed at once, so the
// caller must not touch it afterwards.
void cl_set_entry_ref(int number, FileRef* reference) {
  if (!cl_entry(number)) {
    fsp_free_ref(reference);
    return;
  }
  FileRef*& r = g_refs[static_cast<size_t>(number)];
  // Setting the reference the entry already holds must not free it.
  if (r != reference) fsp_free_ref(r);
  r = reference;
}

void cl_open_file_name(int number, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // Emptied first, so an entry that is unused or whose reference does not resolve gives an empty
  // name.
  buffer[0] = '\0';
  const uint16_t flags = cl_entry_flags(number);
  if (!(flags & CL_IN_USE)) return;
  if (flags & CL_INTERNAL) {
    str_load_resource(buffer, size, kStrInternal, 0);
    return;
  }
  // Tested before the path, so an untitled entry shows its numbered name even if it has a
  // reference.
  if (flags & CL_UNTITLED) {
    char format[64] = "";
    str_load_resource(format, sizeof format, kStrUntitledLibrary, 0);
    std::snprintf(buffer, static_cast<size_t>(size), format, number);
    return;
  }
  if (FilePath* p = cl_open_file_new_path(number)) {
    fsp_get_name(p, buffer, size);
    fsp_free(p);
  }
}

// Resolves the entry's reference afresh on each call and copies the result into a path that the
// caller frees. Null also stands for a reference that does not resolve or a failed copy.
FilePath* cl_open_file_new_path(int number) {
  FileRef* r = cl_entry_ref(number);
  if (!r) return nullptr;
  PathObject* place = nullptr;
  int changed = 0;
  if (fsp_resolve_ref(r, &place, &changed) != 0 || !place) {
    fsp_free(place);
    return nullptr;
  }
  FilePath* path = fsp_new();
  if (path && fsp_assign(path, place) != 0) {
    fsp_free(path);
    path = nullptr;
  }
  fsp_free(place);
  fs_take_error();
  return path;
}

void cl_entry_mac_name(int number, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  const uint16_t flags = cl_entry_flags(number);
  // A file from the other platform names its library as that platform did;
  // without that name, the display name is what is known.
  if ((flags & CL_MACINTOSH) && !(flags & (CL_INTERNAL | CL_UNTITLED)))
    fsp_ref_mac_name(cl_entry_ref(number), buffer, size);
  if (!buffer[0]) cl_open_file_name(number, buffer, size);
}

// File 0 marks an entry that is named by links but not open, so it is never searched for.
int cl_find_open_file(int file) {
  if (!g_ready || file <= 0) return 0;
  for (uint32_t n = 1; n <= allocated(); ++n) {
    if (const uint8_t* e = used(static_cast<int>(n)))
      if (le_get16(e + CL_OFF_FILE) == file) return static_cast<int>(n);
  }
  return 0;
}

int cl_find_by_path(const FilePath* path) {
  if (!g_ready || !path) return 0;
  // The comparison needs absolute paths; working on a copy leaves the caller's path as it was.
  FilePath* want = fsp_copy(path);
  if (!want) return 0;
  fsp_make_absolute_to_piece(want);
  int found = 0;
  for (uint32_t n = 1; n <= allocated() && !found; ++n) {
    if (!used(static_cast<int>(n))) continue;
    FilePath* have = cl_open_file_new_path(static_cast<int>(n));
    // An entry whose reference does not resolve names no file: passing it
    // over keeps one library's links from joining another's.
    if (!have) continue;
    char text[FSP_BUFFER] = "";
    // A path that yields no text is not compared, only freed.
    if (fsp_get_text(have, text, sizeof text) == 0 && text[0]) {
      fsp_make_absolute_to_piece(have);
      if (fsp_same_path(have, want)) found = static_cast<int>(n);
    }
    fsp_free(have);
  }
  fsp_free(want);
  return found;
}

// Returns the number at which the visitor returned 0, or 0 when it went through to the end. The
// limit is read again on each pass, so entries appended by the visitor are visited too.
int cl_for_each_entry(ClEntryVisit visit, void* user) {
  if (!g_ready || !visit) return 0;
  for (uint32_t n = 1; n <= allocated(); ++n) {
    if (used(static_cast<int>(n)) && !visit(static_cast<int>(n), user)) return static_cast<int>(n);
  }
  return 0;
}

// Mode 0 counts entries with a file id and mode 1 those with a use count other than 0; other modes
// count the used entries without a further test.
int cl_count_entries(int mode) {
  int count = 0;
  for (int n = 1; n <= cl_entry_count(); ++n) {
    const uint8_t* e = used(n);
    if (!e) continue;
    if (mode == 0 && le_get16(e + CL_OFF_FILE) == 0) continue;
    if (mode == 1 && le_get16s(e + CL_OFF_USE) == 0) continue;
    ++count;
  }
  return count;
}

// Takes the head of the free chain, or appends an element when the chain is empty. On success the
// entry owns the reference; on 0 it is still the caller's to free.
int cl_new_entry(int use_count, int file, FileRef* reference) {
  if (!g_ready) return 0;
  uint32_t n = le_get32(g_table.data() + CL_HDR_FREE);
  if (n) {
    le_put32(g_table.data() + CL_HDR_FREE,
             static_cast<uint32_t>(le_get16s(element(static_cast<int>(n)) + 2)));
  } else {
    // Numbers are stored and chained in signed 16-bit fields, so 32767 is the highest that can be
    // given out.
    if (allocated() >= 0x7FFF) return 0;
    n = allocated() + 1;
    g_table.resize(g_table.size() + CL_ENTRY_SIZE, 0);
    g_refs.push_back(nullptr);
    le_put32(g_table.data() + CL_HDR_ALLOCATED, n);
  }
  // Looked up only now, since the resize above may have moved the table. Clearing it also wipes
  // the old chain link of a reused element.
  uint8_t* e = element(static_cast<int>(n));
  std::memset(e, 0, CL_ENTRY_SIZE);
  le_put16(e, CL_IN_USE);
  le_put16(e + CL_OFF_NUMBER, static_cast<uint16_t>(n));
  le_put16(e + CL_OFF_USE, static_cast<uint16_t>(use_count));
  le_put16(e + CL_OFF_FILE, static_cast<uint16_t>(file));
  g_refs[n] = reference;
  return static_cast<int>(n);
}

// Frees the reference, zeroes the element and links it into the free chain. Entries after it keep
// their numbers, because links refer to libraries by number. Freeing an unused number does
// nothing.
void cl_free_entry(int number) {
  if (!cl_entry(number)) return;
  fsp_free_ref(g_refs[static_cast<size_t>(number)]);
  g_refs[static_cast<size_t>(number)] = nullptr;
  uint8_t* e = element(number);
  std::memset(e, 0, CL_ENTRY_SIZE);
  // Kept in ascending order so that the lowest free number is reused first.
  uint8_t* head = g_table.data() + CL_HDR_FREE;
  uint32_t next = le_get32(head);
  // The new number becomes the head when the chain is empty or starts higher: with head 5, freeing
  // 3 gives 3, 5.
  if (next == 0 || next > static_cast<uint32_t>(number)) {
    le_put16(e + CL_OFF_NUMBER, static_cast<uint16_t>(next));
    le_put32(head, static_cast<uint32_t>(number));
    return;
  }
  uint8_t* at = element(static_cast<int>(next));
  for (;;) {
    const int16_t after = le_get16s(at + CL_OFF_NUMBER);
    // Stops at the last free entry below the new one. With the chain 5, 9 and number 7, entry 5 is
    // followed by 9, so 7 gets the link 9 and 5 gets the link 7.
    if (after == 0 || after > number) {
      le_put16(e + CL_OFF_NUMBER, static_cast<uint16_t>(after));
      le_put16(at + CL_OFF_NUMBER, static_cast<uint16_t>(number));
      return;
    }
    at = element(after);
  }
}

// Fills a caller's buffer, not a table element. The flags are replaced as a whole, and bytes other
// than the flags and the file id stay as they were.
void cl_init_internal_entry(int file, uint8_t* entry) {
  if (!entry) return;
  le_put16(entry, CL_IN_USE | CL_INTERNAL);
  le_put16(entry + CL_OFF_FILE, static_cast<uint16_t>(file));
}

int cl_set_entry_path(int number, const FilePath* path, int force) {
  if (!cl_entry(number) || !path) return 0;
  // The flag would otherwise win over the path in cl_open_file_name.
  cl_entry_set_flag(number, CL_UNTITLED, 0);
  FileRef* r = cl_entry_ref(number);
  bool fresh = force || !r;
  // The present reference is kept and pointed at the new path when it still resolves to the same
  // name; otherwise a new one is made.
  if (!fresh) {
    FilePath* was = cl_open_file_new_path(number);
    fresh = !was || !fsp_same_name(was, path);
    fsp_free(was);
  }
  if (fresh) {
    r = fsp_new_ref();
    if (!r) return 0;
    // The entry owns the new reference from here on, so a failure to set its path below leaks
    // nothing.
    cl_set_entry_ref(number, r);
  }
  return fsp_ref_set_path(r, path) == 0 ? 1 : 0;
}

// References are duplicated because the table frees its own on restore. The snapshot has no
// destructor, so copies that are never restored remain the caller's to free.
ClSnapshot cl_snapshot() {
  ClSnapshot s;
  if (!g_ready) return s;
  s.block = g_table;
  for (FileRef* r : g_refs) s.refs.push_back(r ? fsp_copy_ref(r) : nullptr);
  return s;
}

// Moves the snapshot's bytes and references into the table. An empty snapshot, as taken before
// cl_init, is ignored.
void cl_restore_snapshot(ClSnapshot& snapshot) {
  if (!g_ready || snapshot.block.size() < CL_ENTRY_SIZE) return;
  for (FileRef* r : g_refs) fsp_free_ref(r);
  g_table = std::move(snapshot.block);
  g_refs = std::move(snapshot.refs);
  // Keeps one reference slot per element even if the snapshot's lists differ in length.
  g_refs.resize(g_table.size() / CL_ENTRY_SIZE, nullptr);
  // The references now belong to the table; clearing the snapshot keeps them from being owned
  // twice.
  snapshot = ClSnapshot{};
}

// The bytes and references stay in place, but the numbers are not on the free chain, so they are
// not given out again until the table is reset or a snapshot is restored.
void cl_forget_all() {
  for (int n = 1; n <= cl_entry_count(); ++n) cl_entry_set_flag(n, CL_IN_USE, 0);
}

// ---- The per-file list ----

namespace {

// The reference stored for a stored entry, from the file's reference
// record; a new empty one when there is none.
FileRef* stored_ref(int file, int stored_number) {
  const uint32_t number = nd_index_slot(file, CL_IX_REFS);
  FileRef* found = nullptr;
  if (number) {
    const RecordId id = rm_make_id(file, number);
    if (win::HGLOBAL h = rm_get_record(id)) {
      // The smaller of the recorded size and the memory block's size, so that the tag list is not
      // read past either.
      const uint32_t size = rm_record_size(id, 1) < mem_get_size(h) ? rm_record_size(id, 1) : mem_get_size(h);
      const uint8_t* list = static_cast<const uint8_t*>(mem_deref(h));
      uint16_t length = 0;
      if (tag_check(list, size) == 0) {
        if (const uint8_t* data = tag_locate(list, size, static_cast<int16_t>(stored_number), &length)) {
          int error = 0;
          found = fsp_new_ref_from_bytes(data, length, &error);
        }
      }
      rm_release_record(id, 0);
    }
  }
  return found ? found : fsp_new_ref();
}

int merge_entry(int file, const uint8_t* stored, int stored_number) {
  FileRef* reference = stored_ref(file, stored_number);
  PathObject* place = nullptr;
  int changed = 0;
  FilePath* path = nullptr;
  if (reference && fsp_resolve_ref(reference, &place, &changed) == 0 && place) {
    path = fsp_new();
    if (path) fsp_assign(path, place);
  }
  fsp_free(place);
  // A reference that does not resolve matches nothing, and the stored entry then gets a table
  // entry of its own.
  int number = path ? cl_find_by_path(path) : 0;
  fsp_free(path);
  const uint16_t flags = le_get16(stored);
  const int16_t stored_use = le_get16s(stored + CL_OFF_USE);
  if (number) {
    fsp_free_ref(reference);
    // Setting only adds bits, so the old view bits are cleared first: 0x18 in the table and 0x04
    // in the file leave 0x04.
    cl_entry_set_flag(number, CL_VIEW_FLAGS, 0);
    cl_entry_set_flag(number, flags & CL_VIEW_FLAGS, 1);
    // The file's release takes one per link, so its links are what it adds.
    cl_add_use(number, stored_use > 0 ? stored_use : 0);
  } else {
    const int file_id = (flags & CL_REBUILD_ROOT) ? 0 : le_get16(stored + CL_OFF_FILE);
    number = cl_new_entry(stored_use, file_id, reference);
    if (!number) {
      // No entry was made, so the reference is still owned here.
      fsp_free_ref(reference);
      return 0;
    }
    le_put16(cl_entry(number), static_cast<uint16_t>(flags | CL_IN_USE));
  }
  uint8_t* e = cl_entry(number);
  // Five 16-bit fields from offset 8 to 17: window position, window size and sort. The reference
  // field at 18 is not touched.
  std::memcpy(e + CL_OFF_WIN_X, stored + CL_OFF_WIN_X, 10);
  cl_entry_set_flag(number, CL_DECLINED, 0);
  return number;
}

}  // namespace

int cl_load_file_list(int file) {
  const uint32_t number = nd_index_slot(file, CL_IX_LIST);
  if (!number) return 0;  // a file that never linked a library
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return 5000;
  uint32_t size = rm_record_size(id, 1);
  if (size > mem_get_size(h)) size = mem_get_size(h);
  // Copied out so that the record can be released before the entries are checked and merged.
  std::vector<uint8_t> list(static_cast<const uint8_t*>(mem_deref(h)),
                            static_cast<const uint8_t*>(mem_deref(h)) + size);
  rm_release_record(id, 0);
  if (!list_valid(list.data(), size)) return 5000;
  const uint32_t n = le_get32(list.data() + CL_HDR_ALLOCATED);
  // Maps stored numbers to table numbers. If stored entries 1 and 3 become 4 and 2, the map is 0,
  // 4, 0, 2, and the file's links are renumbered by it.
  std::vector<uint16_t> map(n + 1, 0);
  for (uint32_t i = 1; i <= n; ++i) {
    const uint8_t* e = list.data() + static_cast<size_t>(i) * CL_ENTRY_SIZE;
    const uint16_t flags = le_get16(e);
    if (!(flags & CL_IN_USE) || (flags & CL_HEADER)) continue;
    map[i] = static_cast<uint16_t>(merge_entry(file, e, static_cast<int>(i)));
  }
  clib_renumber_libraries(file, map);
  return 0;
}

// Writes a copy of the table reduced to what this file links to, first the references and then the
// list. The live table keeps its file ids, windows and use counts.
int cl_save_file_list(int file) {
  if (!g_ready) return 0;
  std::vector<uint8_t> copy = g_table;
  const uint32_t n = allocated();
  // The references, written out under their entry numbers.
  win::HGLOBAL refs = tag_new_list();
  if (!refs) return 8;
  std::vector<int> links(n + 1, 0);
  clib_count_file_links(file, links);
  for (uint32_t i = 1; i <= n; ++i) {
    uint8_t* e = copy.data() + static_cast<size_t>(i) * CL_ENTRY_SIZE;
    const uint16_t flags = le_get16(e);
    if (!(flags & CL_IN_USE)) continue;
    // The file id, window and reference fields mean something only in the running program.
    le_put16(e + CL_OFF_FILE, 0);
    le_put32(e + CL_OFF_WINDOW, 0);
    le_put32(e + CL_OFF_REF, 0);
    le_put16(e + CL_OFF_USE, static_cast<uint16_t>(links[i]));
    // Entries this file does not link to are emptied and put at the front of the copy's free
    // chain, which keeps the other numbers unchanged. With entries 1 to 3, no free ones and links
    // to 2 alone, the chain becomes 3, 1.
    if (!(flags & CL_INTERNAL) && links[i] == 0) {
      std::memset(e, 0, CL_ENTRY_SIZE);
      le_put16(e + CL_OFF_NUMBER, static_cast<uint16_t>(le_get32(copy.data() + CL_HDR_FREE)));
      le_put32(copy.data() + CL_HDR_FREE, i);
      continue;
    }
    if (FileRef* r = g_refs[i]) {
      // Stored relative to the open piece, so that a piece moved together
      // with its libraries finds them again.
      FileRef* stored = fsp_copy_ref(r);
      if (stored) fsp_ref_make_relative(stored);
      uint32_t bytes = 0;
      // When the copy cannot be made, the reference is stored as it stands.
      win::HGLOBAL out = fsp_ref_to_handle(stored ? stored : r, &bytes);
      fsp_free_ref(stored);
      if (!out) {
        tag_free_list(refs);
        return 8;
      }
      // A tag's length has 16 bits, so a longer reference is refused instead of being cut short.
      // The tag is the entry number, by which stored_ref finds it again.
      const bool put = bytes <= 0xFFFF && tag_write(refs, static_cast<int16_t>(i), mem_deref(out),
                                                    static_cast<uint16_t>(bytes), true);
      mem_free(out);
      if (!put) {
        tag_free_list(refs);
        return 8;
      }
    }
  }
  uint32_t refs_number = nd_index_slot(file, CL_IX_REFS);
  if (!refs_number) refs_number = rm_new_record(rm_make_id(file, 2), CL_TYPE_REFS);
  if (!refs_number) {
    tag_free_list(refs);
    return 5003;
  }
  const uint32_t refs_size = tag_hand_size(refs);
  // The list is freed here only when the put fails; after a success the record store has it.
  if (int r = rm_put_record(rm_make_id(file, refs_number), CL_TYPE_REFS, refs, refs_size)) {
    tag_free_list(refs);
    return r;
  }
  rm_release_record(rm_make_id(file, refs_number), 0);
  // The index slot is set only after the record was written, so a failed put does not leave it
  // naming a new, unwritten record.
  nd_set_index_slot(file, CL_IX_REFS, refs_number);
  uint32_t number = nd_index_slot(file, CL_IX_LIST);
  if (!number) number = rm_new_record(rm_make_id(file, 2), CL_TYPE_LIST);
  if (!number) return 5003;
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>(copy.size()), MEM_MOVABLE_ZERO);
  if (!block) return 8;
  std::memcpy(mem_deref(block), copy.data(), copy.size());
  if (int r =
          rm_put_record(rm_make_id(file, number), CL_TYPE_LIST, block, static_cast<uint32_t>(copy.size()))) {
    mem_free(block);
    return r;
  }
  rm_release_record(rm_make_id(file, number), 0);
  nd_set_index_slot(file, CL_IX_LIST, number);
  return 0;
}

// Takes back what loading added: a file with 3 links to an entry used 5 times leaves it at 2. It
// has to run while the file's links can still be counted.
void cl_release_file_links(int file) {
  std::vector<int> links(static_cast<size_t>(cl_entry_count()) + 1, 0);
  if (!clib_count_file_links(file, links)) return;
  for (int i = 1; i <= cl_entry_count(); ++i) {
    if (links[static_cast<size_t>(i)]) cl_add_use(i, -links[static_cast<size_t>(i)]);
  }
}

// A file without a table entry has nothing to store, which counts as success. Otherwise 5003 means
// no record and 8 no memory.
int clib_save_own_entry(int file) {
  const int number = cl_find_open_file(file);
  if (!number) return 0;
  uint32_t record = nd_index_slot(file, CL_IX_OWN_ENTRY);
  if (!record) record = rm_new_record(rm_make_id(file, 2), CL_TYPE_OWN_ENTRY);
  if (!record) return 5003;
  win::HGLOBAL block = mem_alloc(CL_ENTRY_SIZE, MEM_MOVABLE_ZERO);
  if (!block) return 8;
  std::memcpy(mem_deref(block), cl_entry(number), CL_ENTRY_SIZE);
  uint8_t* e = static_cast<uint8_t*>(mem_deref(block));
  // Cleared in the copy only; the live entry stays tied to its open file and window.
  le_put16(e + CL_OFF_FILE, 0);
  le_put32(e + CL_OFF_WINDOW, 0);
  if (int r = rm_put_record(rm_make_id(file, record), CL_TYPE_OWN_ENTRY, block, CL_ENTRY_SIZE)) {
    mem_free(block);
    return r;
  }
  rm_release_record(rm_make_id(file, record), 0);
  nd_set_index_slot(file, CL_IX_OWN_ENTRY, record);
  return 0;
}
