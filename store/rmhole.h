// Free space of a record file: the holes between records, placement of
// records and of the directory, and compaction.
#pragma once

#include <cstdint>

#include "store/record.h"
#include "win/types.h"

struct RecordInfo;

constexpr uint32_t RM_HOLE_STEP = 32;
constexpr uint32_t RM_COMPACT_BUFFER = 0x40000;

// Placement modes of rm_allocate_space.
enum : int { RM_PLACE_PUT = 0, RM_PLACE_SET_ASIDE = 1, RM_PLACE_WRITE_NOW = 2 };

int rm_reset_free_list(int slot);
uint32_t rm_take_hole(int slot, uint32_t size);
void rm_add_hole(int slot, uint32_t position, uint32_t size);
void rm_remove_hole(int slot, uint32_t index);
// 0, or 8 when the list's block cannot be made.
int rm_build_free_list(int slot, uint32_t extra_position, uint32_t extra_size);
// After a commit completes: the places it freed join the list (or the list
// is built anew where that cannot be trusted).
int rm_update_free_list_after_commit(int slot);
int rm_extend_end(int slot, int32_t n);
int rm_allocate_space(int slot, win::HGLOBAL block, uint32_t size, int mode, RecordInfo* entry);
// Without write_now the place is only chosen: the commit writes the bytes.
int rm_place_directory(int slot, uint32_t size, bool write_now = true);
void rm_cut_trailing_hole(int slot);
int rm_compact(int slot, int mode);
using RmEntryVisit = void (*)(RecordId id, void* argument, RecordInfo* entry);
void rm_for_each_entry(int slot, RmEntryVisit visit, void* argument);
// The holes of a slot in size order, smallest first and, among equal sizes,
// lowest place first: the order best fit takes them in (for tests and
// statistics; finding the n-th costs O(n)).
uint32_t rm_hole_count(int slot);
int rm_hole_at(int slot, uint32_t index, uint32_t* position, uint32_t* size);
// Every hole in position order.
using RmHoleVisit = void (*)(uint32_t position, uint32_t size, void* argument);
void rm_for_each_hole(int slot, RmHoleVisit visit, void* argument);
