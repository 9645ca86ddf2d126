// The record manager: up to 25 record files open at once, their records
// loaded by RecordId into movable memory blocks, kept in one shared cache,
// written into free space of their file and committed with the header last.
//
// Every operation sets the last error (g_rm_error, 0 on success), which
// callers read right after a failed call.
#pragma once

#include <cstdint>

#include "frame/fs_w.h"
#include "win/kernel.h"

// Record file slot (1..25) in the high half, record number (1..65535) in the
// low half; a slot or number of 0 names no record.
using RecordId = uint32_t;

constexpr int RM_SLOT_COUNT = 25;
constexpr RecordId rm_make_id(int slot, uint32_t number) {
  return (static_cast<uint32_t>(slot) << 16) | (number & 0xFFFFu);
}
constexpr int rm_id_slot(RecordId id) {
  return static_cast<int>(id >> 16);
}
constexpr uint16_t rm_id_number(RecordId id) {
  return static_cast<uint16_t>(id & 0xFFFFu);
}

// Record types: -1 any or unknown, -2 and -3 special records; 1 to 42 and
// 50 to 62 typed records that are packed and convertible.
constexpr int16_t RM_TYPE_ANY = -1;

// Error codes.
enum : int {
  RM_OK = 0,
  RM_ERR_MEMORY = 8,
  RM_ERR_SHORT_WRITE = 112,
  RM_ERR_DAMAGED = 5000,
  RM_ERR_OLD_VERSION = 5001,
  RM_ERR_MISSING = 5002,
  RM_ERR_NO_NUMBER = 5003,
  RM_ERR_OTHER_KIND = 5004,
  RM_ERR_READ = 5006,
  RM_ERR_NEW_VERSION = 5009,
  RM_ERR_PACKAGE_SIZE = 5011,
  RM_ERR_PACKAGE_PLACE = 5012,
  RM_ERR_UNREADABLE = 5013,
  RM_ERR_PACKAGED_DIRECTORY = 5014,
  RM_ERR_REPACK_WRITE = 5015,
  RM_ERR_BAD_ARGUMENT = 8004,
  RM_ERR_TYPE = 8006,
};

// Open flags (RecordFileOpen::flags).
enum : uint16_t {
  RM_OPEN_WRITE = 1,          // read and write, creating a missing file
  RM_OPEN_WRITE_THROUGH = 2,  // records are written at once
  RM_OPEN_NEW_AT_END = 4,     // a new record file behind the physical file's end
  RM_OPEN_UNPROTECTED = 8,    // no committed state to protect
  RM_OPEN_MEMORY_ONLY = 16,   // records are never marked for writing
};

// Slot flags.
enum : uint16_t {
  RM_SLOT_OPEN = 1,
  RM_SLOT_READ_ONLY = 2,
  RM_SLOT_CHANGED = 4,
  RM_SLOT_WRITE_THROUGH = 8,
  RM_SLOT_WRITTEN = 16,
  RM_SLOT_PACKAGING = 32,
  RM_SLOT_PACKAGED_OUTPUT = 64,
  RM_SLOT_UNPROTECTED = 128,
  RM_SLOT_MEMORY_ONLY = 256,
};

// An open file of the file layer: its handle and tag.
using RmFileHandle = FsFile;

// Signatures: four characters, the first in the lowest byte.
constexpr uint32_t rm_signature(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
constexpr uint32_t RM_SIG_PIECE = rm_signature("QCRS");
constexpr uint32_t RM_SIG_LIBRARY = rm_signature("QLIB");
constexpr uint32_t RM_SIG_MODEL = rm_signature("QMOD");
constexpr uint32_t RM_SIG_CLIPBOARD = rm_signature("QCLP");
constexpr uint32_t RM_SIG_PACKAGED_PIECE = rm_signature("PCRS");
constexpr uint32_t RM_SIG_PACKAGED_LIBRARY = rm_signature("PLIB");
constexpr uint32_t RM_SIG_SAVED_STATE = rm_signature("WSTU");
constexpr uint32_t RM_SIG_ANY = rm_signature("    ");

// What a file's signature block said (or is to say).
struct RecordFileSignature {
  uint32_t signature;
  uint32_t program_version;
  int32_t format;  // in: the number to write; out: the file's
};

// Header check: mode 0 checks an existing file, 2 places the block of a new
// file at the file's end, any other mode writes the block at the data start.
// Always sets *header_offset (data start + 32). Returns 0 or an error.
using RecordHeaderCheck = int (*)(int16_t mode, const RmFileHandle* file, int32_t* header_offset,
                                  uint32_t requested, RecordFileSignature* block);

struct RecordFileOpen {
  const PathObject* path;  // a file path or a memory-based file; none: a slot without a file
  int16_t slot;
  uint16_t flags;
  RecordHeaderCheck check;
  uint32_t check_arg;   // the signature expected
  int allow_empty_new;  // an empty new file may fail the header check
};

// A directory entry as handed between the operations.
struct RecordInfo {
  uint32_t number;
  int16_t type;
  uint16_t format;
  uint32_t stored_size;
  uint32_t memory_size;
  uint16_t packing;    // 1 as it is, 2 deflate
  uint8_t byte_order;  // 1 little-endian, 2 the other order
  uint32_t position;
  uint16_t flags;  // bit 0 changed since the last commit, bit 1 write only at commit
};

struct RecordRequest {
  int16_t active;
  int16_t type;
  RecordId id;
};

extern int g_rm_error;
inline int rm_last_error() {
  return g_rm_error;
}

// ---- Set-up ----
int rm_startup();  // 1, or 0 when memory runs out
void rm_shutdown();
uint32_t rm_header_size();  // 74

// ---- Files ----
int rm_open_file(const RecordFileOpen* request);
// Mode 1 compacts the space added since the last commit, mode 2 the whole
// file; any other value does not compact.
int rm_commit(int slot, int compaction);
// A memory-based file's data stays with the file layer after the close:
// its owner takes it (fs_take_memory_data) with the pair rm_file_handle gave.
int rm_close_file(int slot);
int rm_set_header_check(int slot, RecordHeaderCheck check, uint32_t argument);
// 2 when the slot has no file or the paths name different files, else 1 for
// a writable slot and 0 for a read-only one. A null `path` stands for the
// path the slot was opened with.
int rm_check_same_file(const char* path, int slot, const char* other);
// The answer to another running copy asking whether a file is open here as
// a piece: rm_check_same_file against every open piece slot; 2 when none.
int rm_file_open_query(const char* path);
RmFileHandle rm_file_handle(int slot);
int rm_is_read_only(int slot);
int32_t rm_committed_length(int slot);
uint32_t rm_record_count(int slot);
int64_t rm_free_disk_space(int slot);
uint16_t rm_slot_flags(int slot);
// Packaging: records of the slot get their final places in number order and
// the commit writes the packaged directory.
int rm_set_packaged_output(int slot, int on);
// Writes a compacted copy of the slot's records (changed ones from memory)
// at the end of `destination` under the signature `tag`; with
// `switch_to_copy` the slot then works on the copy, which it owns from then
// on (its path, when given, for later compactions). 0 or an error; without
// the switch the slot is left as it was.
int rm_save_copy(int slot, const RmFileHandle* destination, uint32_t tag, int switch_to_copy,
                 const char* destination_path = nullptr);
// Rewrites the records of packed types back to back, packing those stored
// plain; records of other types (and changed ones, which the commit writes)
// keep their places. Meant to be followed by a commit. 0 or an error.
int rm_repack_file(int slot);
// Gives the directory room and a place for `count` entries and marks the
// slot for packaging (and for a packaged directory with `packaged`).
int rm_prepare_package(int slot, int packaged, uint32_t count);
// The signature block the header check read at open.
RecordFileSignature rm_file_signature(int slot);

// ---- Records ----
win::HGLOBAL rm_get_record(RecordId id);
void rm_release_record(RecordId id, int all);
// The record's data as a block the caller owns, for a caller that holds the
// record: the cached block itself when nobody else holds it and it has no
// change to commit, else a copy, the caller's hold released. A record that
// nobody holds is got first. A caller that does not hold the record must
// get it before taking it: one other holder would otherwise look like the
// caller, and lose its block.
win::HGLOBAL rm_take_record(RecordId id);
int rm_put_record(RecordId id, int16_t type, win::HGLOBAL block, uint32_t size);
int rm_delete_record(RecordId id);
uint32_t rm_record_size(RecordId id, int memory);
uint16_t rm_free_record_number(RecordId id);
// Takes the first free number at or above the id's, stores an empty record
// of the type there and releases it; the number, or 0.
uint16_t rm_new_record(RecordId id, int16_t type = RM_TYPE_ANY);
int rm_reserve_record(RecordId id, uint32_t size);
int rm_check_record(RecordId id);
win::HGLOBAL rm_cached_block(const RecordRequest* request);
// Whether anything holds the record now.
bool rm_record_held(RecordId id);
int rm_replace_block(RecordId id, win::HGLOBAL block);
int rm_set_write_at_commit(RecordId id, int flag);
int rm_set_record_type(const RecordRequest* request, uint16_t format_tag);
uint32_t rm_record_bytes();
// The directory entry of a record; 0 when there is none.
int rm_record_info(RecordId id, RecordInfo* out);

// ---- Requests ----
void rm_ctx_reset(RecordRequest* request);
void rm_ctx_init(RecordRequest* request, int16_t active, RecordId id, int16_t type);
int rm_ctx_open(RecordRequest* request, int16_t active, RecordId id, int16_t type);
int rm_ctx_open_any(RecordRequest* request, int16_t active, RecordId id);
int rm_ctx_new(RecordRequest* request, int slot, int16_t type);
void rm_ctx_close(RecordRequest* request);
win::HGLOBAL rm_ctx_get_record(const RecordRequest* request);
void rm_ctx_release_record(const RecordRequest* request, int all);
int rm_ctx_put_record(const RecordRequest* request, win::HGLOBAL block, uint32_t size);
int rm_ctx_delete_record(const RecordRequest* request);

// ---- Signature blocks (the header checks of the authoring application) ----
int ut_record_file_header(int16_t mode, const RmFileHandle* file, int32_t* header_offset, uint32_t requested,
                          RecordFileSignature* block);
int ut_record_file_header_v4(int16_t mode, const RmFileHandle* file, int32_t* header_offset,
                             uint32_t requested, RecordFileSignature* block);
uint32_t ut_embedded_data_start(const RmFileHandle* file);
uint32_t ut_embedded_data_start_path(const char* path);
// Whether the file at the path is a record file of some kind, its signature
// block whole (read only, nothing written): 0, or what an open would answer.
int ut_record_file_check_path(const char* path);
int ut_signature_block_io(int16_t mode, const RmFileHandle* file, int32_t* header_offset, uint32_t requested,
                          RecordFileSignature* block, int32_t expected_format);
int ut_check_format_number(int32_t value, int32_t lowest, int32_t current);
