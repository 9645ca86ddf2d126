// The file layer: every file the program reads or writes goes through here.
//
// An open file is known by the pair {handle, tag}: tag 0 is a disk file with
// the system's handle, tag 32768 a disk file on a removable disk that is
// closed between uses ("parked"), tag 65536 a memory-based file. All open
// files are entries of one program-wide table. Failures travel through the
// thread's last-error value with the Windows error numbers; the layer adds
// 1118 (a path that cannot name a file), 160 (no such entry, or a position
// out of range), 2 (a memory-based entry not found), 112 (a memory-based file
// cannot grow), 8 (no copy buffer), 1223 (cancelled) and 108 (a disk that
// refuses files).
#pragma once

#include <cstdint>

#include "frame/fsp.h"
#include "win/kernel.h"

struct FsFile {
  uint32_t handle;
  uint32_t tag;
};
static_assert(sizeof(FsFile) == 8);

constexpr uint32_t FS_TAG_PARKED = 0x8000;
constexpr uint32_t FS_TAG_MEMORY = 65536;

// Open modes: bits 0-1 the access (0 read, 1 write, 2 and 3 read and write);
// FS_MODE_FORCE_READ makes it read whatever the low bits say.
enum : int {
  FS_MODE_READ = 0,
  FS_MODE_WRITE = 1,
  FS_MODE_READ_WRITE = 2,
  FS_MODE_FORCE_READ = 8,
};

// Origins of reads, writes and seeks.
enum : int {
  FS_FROM_START = 0,
  FS_FROM_CURRENT = 1,
  FS_FROM_END = 2,
};

// A caller's progress record: its first field is the function, called with
// the record itself and a per-mille value; nonzero cancels.
struct FsProgress {
  int (*report)(FsProgress* self, int32_t per_mille);
};

// The folder search state (one for the whole program); saved and restored
// around an inner search.
struct FsSearchState {
  int32_t ended;
  FilePath* pattern;
  win::HANDLE find;
  win::WIN32_FIND_DATAA hit;
};

// ---- Life of the layer ----

int fs_table_create();
void fs_table_free();

// ---- Paths ----

// 1 when a file or folder of that name exists (wildcards match as the
// folder search matches them); relative names are looked up in the open
// piece's folder. 0 and error 1118 for a path that cannot name a file.
int fs_file_exists(const PathObject* path);
// The same in the current folder.
int fs_file_exists_here(const PathObject* path);
int32_t fs_get_file_size(const PathObject* path);  // -1 when it cannot be opened
// Makes the first missing folder along the path and creates the file anew
// (an existing one is emptied). A memory-based file gets a new empty block.
// When the file cannot be made, a folder made for it is removed again.
int fs_create_file(PathObject* path);
// The same, but only where no file of that name exists: an existing file
// (or a memory-based file holding data) is left alone with error 80.
int fs_create_new_file(PathObject* path);
// Deletes a file, or an empty folder of that name.
int fs_delete_file(const PathObject* path);
int fs_move_file(const PathObject* from, const PathObject* to);
// Renames `from` over `to` in one step, replacing a file of that name, and
// flushes the folder: afterwards `to` names the one file or the other,
// whenever the program or the power stops. 0 or the system's error.
int fs_replace_file(const PathObject* from, const PathObject* to);
// Flushes the folder that holds the path, so that a file created, renamed or
// deleted there survives a power cut; 0 or the system's error.
int fs_flush_folder_of(const PathObject* path);
// Creates the first missing folder along the path's folder part: one level
// per call; 0 with nothing made when none is missing.
int fs_make_folder(const PathObject* path);
// Drive 0 is the current drive, 1 drive A and so on; always 0.
int fs_get_current_folder(int drive, PathObject* path);
int fs_set_current_folder(const PathObject* path);
// A new path naming the program's folder (or the program file); -1 when its
// name cannot be read.
int fs_program_folder(FilePath** place);
int fs_program_path(FilePath** place);
win::UINT fs_drive_type(const PathObject* path);
// 1 when the free space of the path's volume can be asked, 0 when not.
int fs_volume_available(const PathObject* path);
int fs_is_write_protected(const PathObject* path);
// 1 when a probe file cannot be made in the path's folder because the disk
// refuses it (access denied, write-protected, drive locked).
int fs_folder_refuses_files(const PathObject* path);
int fs_prepare_removable(PathObject* path, int make_folders, int create);
int fs_get_file_time(FsFile file, win::FILETIME* time);
int fs_set_file_time(FsFile file, const win::FILETIME* time);

// ---- Open files ----

// {0, 0} on failure. A memory-based file's data is copied into the entry.
FsFile fs_open_file(const PathObject* path, int mode);
// A disk file that is not in the table is left open (160); a memory-based
// file keeps its entry until its data is taken.
int fs_close_file(FsFile file);
// Hands over a memory-based file's data block (freed when no place is
// given) and its length, and removes the entry; 2 for anything else.
int fs_take_memory_data(FsFile file, win::HGLOBAL* data, uint32_t* length);
// Move by origin and offset, then read or write; the count or -1.
int32_t fs_read_file(FsFile file, void* buffer, uint32_t count, int origin, int32_t offset);
int32_t fs_write_file(FsFile file, const void* buffer, uint32_t count, int origin, int32_t offset);
int32_t fs_seek_file(FsFile file, int32_t offset, int origin);
// Moves to the end and returns the length (the recorded size of a parked
// file); -1 for an entry not in the table.
int32_t fs_get_length(FsFile file);
int32_t fs_set_length(FsFile file, int32_t length);
int fs_flush_file(FsFile file);
int32_t fs_open_file_free_space(FsFile file);
int fs_prefetch_range(FsFile file, uint32_t offset, uint32_t length);
int fs_range_available(FsFile file, uint32_t offset, uint32_t length);
// Copies the whole source into the target (appending when asked); the pairs
// are updated in place. A copy that fails or is cancelled (1223) leaves the
// target as it was before an append, and empty otherwise.
int fs_copy_open_file(FsFile* source, FsFile* target, int append, FsProgress* progress);
// 1 when the two paths name one disk file: their full names agree (without
// case), or both exist and are one file on one volume (links and other
// spellings of one file); 0 otherwise. The error state is left as it was.
int fs_same_file(const PathObject* a, const PathObject* b);
// Copies a named file into a new file of another name; the target is
// removed when the copy fails or is cancelled.
int fs_copy_named_file(const PathObject* source, PathObject* target, FsProgress* progress);
FsFile fs_park_file(FsFile file);
// Opens a parked file again, asking for its disk while it is missing. When
// the user cancels, the parked pair comes back unchanged with error 1223.
FsFile fs_reclaim_file(FsFile file);
int fs_file_unchanged(FsFile file);

// ---- Folder search ----

int fs_find_first(const PathObject* path);
int fs_find_first_pattern(const PathObject* path, const char* pattern);
// 1 and the next hit (16 in the flag for a folder), 0 at the end.
int fs_find_next(PathObject* path, int* folder_flag);
void fs_save_search(FsSearchState* block);
void fs_restore_search(const FsSearchState* block);

// ---- Errors ----

win::DWORD fs_take_error();
win::DWORD fs_set_error(win::DWORD code);

// ---- The "Change Disk" prompt ----

// Asks for the disk of a parked file: IDOK when the user says it is in,
// IDCANCEL to give up. The prompt shows one line of text.
using FsChangeDiskPrompt = int (*)(const char* line);
// Null restores the standard prompt, which answers IDCANCEL while no dialog
// can be shown.
void fs_set_change_disk_prompt(FsChangeDiskPrompt prompt);
// "Cannot find NAME, Please insert in drive X:" for a recorded file name,
// cut to 93 characters.
void fs_change_disk_text(const char* recorded_name, char* out, int size);
int fs_change_disk_prompt(const char* recorded_name);
