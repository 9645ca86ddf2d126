// State shared by the record manager's modules: the slot table, the
// in-memory directory and header, the file adapter and the cross-module
// helpers. Not for use outside the record manager.
#pragma once

#include <cstdint>
#include <vector>

#include "store/record.h"
#include "store/rmhole.h"
#include "store/rmlru.h"
#include "store/rmstats.h"
#include "win/kernel.h"

// ---- Stored layouts ----

constexpr uint32_t RM_HEADER_SIZE = 74;
constexpr uint32_t RM_DIR_ENTRY_SIZE = 30;
constexpr uint32_t RM_PACKAGED_ENTRY_SIZE = 10;
constexpr uint32_t RM_V2_ENTRY_SIZE = 10;
constexpr uint32_t RM_V3_ENTRY_SIZE = 16;
constexpr uint32_t RM_SIGNATURE_SIZE = 16;
constexpr uint32_t RM_HEADER_GAP = 32;  // from the data start to the header
constexpr uint32_t RM_DIR_SPARE = 960;  // room added when the directory grows

// Header flags.
constexpr uint16_t RM_HEADER_PACKAGED = 2;

// Directory entry flags.
constexpr uint16_t RM_ENTRY_CHANGED = 1;
constexpr uint16_t RM_ENTRY_AT_COMMIT = 2;

// The header as held in memory; rm_header_decode and rm_header_encode read
// and write its 74 stored bytes field by field.
struct RmHeader {
  uint32_t version;
  uint32_t end;
  uint32_t data_bytes;
  uint32_t dir_size;
  uint32_t dir_count;
  uint32_t dir_position;
  uint32_t free_bytes;
  uint32_t used_bytes;
  uint16_t zero;
  uint8_t kept1[20];
  uint16_t flags;
  uint8_t byte_order;
  uint8_t kept2[17];
};

void rm_header_decode(const uint8_t* bytes, RmHeader* out);
void rm_header_encode(const RmHeader& h, uint8_t* bytes);
void rm_dir_entry_decode(const uint8_t* bytes, RecordInfo* out);
void rm_dir_entry_encode(const RecordInfo& e, uint8_t* bytes);

// ---- Slots ----

struct RmHole {
  uint32_t position;
  uint32_t size;
};
struct RmHoleIndex;
struct RmSlot;

// What the slot knows of the bytes at its directory places, so that a
// commit writes only the entries that changed. The place the header on disk
// names (committed) stays as it is; the one it named before (spare) is kept
// off the free list and holds the directory of two commits ago, which the
// next commit brings up to date by writing the bytes that differ. Beside
// the bytes of each place are the entries they were encoded from, so that
// bringing a place up to date compares entries and encodes only those that
// changed, rather than encoding the whole directory again.
struct RmDirPlaces {
  std::vector<uint8_t> committed;  // the bytes at the committed place, when known
  bool committed_known = false;
  uint32_t spare_position = 0, spare_size = 0;  // none: position 0
  std::vector<uint8_t> spare;
  std::vector<uint8_t> next;  // what this commit wrote at the new place
  bool next_known = false;
  // The entries the bytes above encode, in order (the bytes past the last
  // one are zero); each list goes with its bytes wherever they go.
  std::vector<RecordInfo> committed_entries, spare_entries, next_entries;
};
// Frees the slot's free list.
void rm_free_hole_index(RmSlot* s);

// The directory entries that may have changed over a stretch of time: the
// numbers of those handed out for writing, the first index an insertion or
// removal moved, or all of them (a caller given the whole directory, or
// more numbers than are worth listing). A commit brings a directory place
// up to date and clears the entries' changed marks by these alone.
struct RmDirTouched {
  std::vector<uint32_t> numbers;  // in any order, repeats allowed
  uint32_t moved_from = 0xFFFFFFFFu;
  bool all = true;
};

struct RmSlot {
  uint16_t flags;
  int16_t number;
  RmFileHandle file;
  bool has_file;
  bool memory_file;   // a memory-based file of the file layer
  bool created;       // the file was made by this open
  bool packaged_dir;  // read through a packaged directory
  // A compaction stopped half-way: records behind the committed length may
  // have been overwritten, so this slot commits nothing more.
  bool broken;
  // The folder has not been flushed since the file was opened, or since it
  // was replaced by its compacted copy: the next commit flushes it first.
  bool folder_unflushed;
  int32_t committed_length;
  int32_t end;
  uint32_t file_length;  // the physical length as last set or seen
  uint16_t last_number;
  int32_t last_index;
  RmHeader header;
  // The directory: RecordInfo entries sorted by number, in a movable block.
  win::HGLOBAL dir;
  uint32_t dir_count;
  uint32_t dir_block_entries;  // entries the block has room for
  uint32_t dir_capacity;       // bytes of file space the directory is given
  int32_t header_position;     // H
  RecordHeaderCheck check;
  uint32_t check_arg;
  RecordFileSignature signature;
  // The free list, indexed by size and by position (rmhole).
  RmHoleIndex* holes;
  RmDirPlaces* dir_places;
  int32_t cluster;
  win::FILETIME time;
  bool time_known;
  // The directory place that the header on disk names; never reused before
  // a commit has written a header that no longer names it.
  uint32_t committed_dir_position;
  uint32_t committed_dir_size;
  char path[262];  // the full path text the slot was opened with
  // Entries touched since the last commit that completed, and between the
  // two before it: together what differs from the spare directory place.
  RmDirTouched touched;
  RmDirTouched touched_before;
};

// Slot 0 is never used.
extern RmSlot g_rm_slots[RM_SLOT_COUNT + 1];

// The slot of a number, or none for 0, a number above 25 or a closed slot.
RmSlot* rm_open_slot(int slot);
inline bool rm_slot_writable(const RmSlot* s) {
  return s->has_file && !(s->flags & RM_SLOT_READ_ONLY);
}
// Frees the slot's blocks and clears it (the file is not touched).
void rm_clear_slot(RmSlot* s);

// ---- The file adapter ----
// Reads and writes at absolute positions; results are 0 or an error code
// (112 for a short write without a system error).
int rmf_open_path(const PathObject* path, bool write, RmFileHandle* out);
int rmf_open(const char* path, bool write, RmFileHandle* out);
int rmf_create(const PathObject* path);  // a file not there yet; an existing one is kept (80)
int rmf_read(const RmFileHandle& f, uint32_t position, void* buffer, uint32_t count, uint32_t* got);
int rmf_write(const RmFileHandle& f, uint32_t position, const void* buffer, uint32_t count);
int64_t rmf_length(const RmFileHandle& f);
int rmf_set_length(const RmFileHandle& f, uint32_t length);
int rmf_flush(const RmFileHandle& f);
// Flushes the folder holding the file, so that a rename in it is on disk.
int rmf_flush_folder(const char* path);
void rmf_close(const RmFileHandle& f);
// Writes and keeps the slot's physical length in step.
int rm_slot_write(RmSlot* s, uint32_t position, const void* buffer, uint32_t count);
int rm_slot_set_length(RmSlot* s, uint32_t length);

// ---- The directory (rmdir) ----
// The entries for writing: every one counts as touched. Valid until the
// directory block changes.
RecordInfo* rm_dir_entries(RmSlot* s);
// The entries for reading only.
const RecordInfo* rm_dir_view(const RmSlot* s);
// Index of the entry (found = true), or the index at which it belongs.
uint32_t rm_dir_search(RmSlot* s, uint32_t number, bool* found);
// The entry of a number for writing (it counts as touched), or none.
RecordInfo* rm_dir_find(RmSlot* s, uint32_t number);
// The entry of a number for reading only, or none.
const RecordInfo* rm_dir_lookup(RmSlot* s, uint32_t number);
// Notes entries as touched: one number, those from an index on, or all.
void rm_dir_touch(RmSlot* s, uint32_t number);
void rm_dir_touch_from(RmSlot* s, uint32_t index);
void rm_dir_touch_all(RmSlot* s);
// Inserts a new entry (type, format tag, packing 1, byte order 1); grows the
// directory's block and file space when full. Null and the error when not.
RecordInfo* rm_dir_insert(RmSlot* s, uint32_t number, int16_t type, int* error);
void rm_dir_remove(RmSlot* s, uint32_t number);
// Reads the header and the directory at open; 0 or an error.
int rm_dir_read(RmSlot* s);
// The directory's stored bytes (capacity bytes: entries then zeros) in a new
// block; none when memory runs out.
win::HGLOBAL rm_dir_encode(RmSlot* s, uint32_t* size);
// The same bytes into a vector; false when memory runs out.
bool rm_dir_encode_into(RmSlot* s, std::vector<uint8_t>* out);
// Gives up the spare directory place: it becomes a hole now.
void rm_drop_spare_directory(RmSlot* s);
// Writes the packaged form of the directory at the end of the data; 0 or 8.
int rm_dir_write_packaged(RmSlot* s);

// ---- Compacted copies ----
// The name of a compacted copy of the file at `path` that the program with
// this process id writes: "<path>.<id as 8 hex digits>.TMP" beside it; false
// when it would be too long.
bool rm_copy_name(const char* path, uint32_t pid, char* out, size_t size);
// Makes this program's copy file (any free temporary name in the folder when
// the name would be too long); false with the last error set.
bool rm_make_copy_file(const char* path, char* out, size_t size);
// Deletes the copies of the file that a compaction left when it was stopped
// part-way, but never one whose program still runs. Returns how many.
int rm_remove_stale_copies(const char* path);

// ---- Commit helpers (rmhole) ----
// A place of the committed state that becomes free when the next commit
// completes.
// `content`: the place held a record's bytes, which are cleared first.
void rm_free_after_commit(RmSlot* s, uint32_t position, uint32_t size, bool content = false);
// Writes zeros over bytes that no record names any more; 0 or an error.
int rm_zero_fill(RmSlot* s, uint32_t position, uint32_t size);
// Rewrites the whole file compacted into a new file that replaces it; 0 or
// an error, after which the file on disk still holds one committed state.
int rm_compact_by_copy(RmSlot* s);

// ---- Cache helpers shared with the record operations ----
void rm_drop_slot_records(int slot, bool keep_held_or_changed);

// ---- Record bytes ----
extern uint64_t g_rm_record_bytes;
void rm_sub_record_bytes(uint32_t n);

// The thread's last error, or `fallback` when it is 0.
inline int rm_system_error(int fallback) {
  win::DWORD e = win::GetLastError();
  return e ? static_cast<int>(e) : fallback;
}

inline int rm_fail(int error) {
  g_rm_error = error;
  return error;
}
