// The open-files table: every library open in the editor or named by the
// links of an open file, numbered from 1, with the list of linked libraries
// each file keeps (records 7, 35 and 8).
#pragma once

#include <cstdint>
#include <vector>

class FileRef;
class FilePath;

// One 512-byte element; the same bytes are the stored list's.
constexpr uint32_t CL_ENTRY_SIZE = 512;
constexpr int CL_OFF_FLAGS = 0, CL_OFF_NUMBER = 2, CL_OFF_USE = 4, CL_OFF_ITEMS = 6, CL_OFF_WIN_X = 8,
              CL_OFF_WIN_Y = 10, CL_OFF_WIN_W = 12, CL_OFF_WIN_H = 14, CL_OFF_SORT = 16, CL_OFF_REF = 18,
              CL_OFF_FILE = 22, CL_OFF_WINDOW = 24, CL_OFF_REOPENING = 32;
constexpr int CL_HDR_ZERO = 2, CL_HDR_ALLOCATED = 6, CL_HDR_FREE = 10;

enum : uint16_t {
  CL_IN_USE = 0x0001,
  CL_REBUILD_ROOT = 0x0002,
  CL_SORT_DESCENDING = 0x0004,
  CL_ONE_LINE = 0x0008,
  CL_WINDOW_OPEN = 0x0010,
  CL_LINKED = 0x0020,
  CL_UNTITLED = 0x0040,
  CL_REFD_ONLY = 0x0080,
  CL_INTERNAL = 0x0100,
  CL_INTERNAL_TO_PIECE = 0x0400,
  CL_DEFAULT_NAME = 0x0800,
  CL_MACINTOSH = 0x1000,
  CL_DECLINED = 0x2000,
  CL_HEADER = 0x8000,
  CL_VIEW_FLAGS = 0x001C,
};

// Directory slots and record types of the library records.
constexpr int CL_IX_LINKS = 5, CL_IX_LINK_NAMES = 6, CL_IX_LIST = 7, CL_IX_OWN_ENTRY = 8, CL_IX_REFS = 36;
constexpr int16_t CL_TYPE_LINKS = 5, CL_TYPE_LINK_NAMES = 6, CL_TYPE_LIST = 7, CL_TYPE_OWN_ENTRY = 8,
                  CL_TYPE_REFS = 35;
constexpr int CL_MAX_LINKED = 17;
constexpr int CL_MAX_OPEN = 20;

int cl_init();
void cl_shutdown();

// The entry's 512 bytes while it is in use (number > 0), else null. The
// address holds until the next call that makes an entry.
uint8_t* cl_entry(int number);
int cl_entry_count();  // numbers handed out
uint16_t cl_entry_flags(int number);
int cl_entry_has_flag(int number, uint16_t bits);
void cl_entry_set_flag(int number, uint16_t bits, int on);
int cl_open_file_id(int number);
int cl_entry_use_count(int number);
void cl_add_use(int number, int delta);
void cl_set_entry_file(int number, int file);
FileRef* cl_entry_ref(int number);
// The entry takes the reference (its old one is freed).
void cl_set_entry_ref(int number, FileRef* reference);

void cl_open_file_name(int number, char* buffer, int size);
// A new path of the entry's reference (null when it has none).
FilePath* cl_open_file_new_path(int number);
void cl_entry_mac_name(int number, char* buffer, int size);
int cl_find_open_file(int file);
// The first used entry whose reference names the same file as the path;
// entries whose reference cannot be resolved are passed over.
int cl_find_by_path(const FilePath* path);
using ClEntryVisit = int (*)(int number, void* user);
int cl_for_each_entry(ClEntryVisit visit, void* user);
int cl_count_entries(int mode);  // 0 open, 1 linked, 3 used

int cl_new_entry(int use_count, int file, FileRef* reference);
void cl_free_entry(int number);
void cl_init_internal_entry(int file, uint8_t* entry);
int cl_set_entry_path(int number, const FilePath* path, int force);

// A copy of the table with duplicated references, and the way back.
struct ClSnapshot {
  std::vector<uint8_t> block;
  std::vector<FileRef*> refs;
};
ClSnapshot cl_snapshot();
void cl_restore_snapshot(ClSnapshot& snapshot);
void cl_forget_all();

// The per-file list: 0 or an error (5000 for a damaged record). A file
// without a stored list links no library.
int cl_load_file_list(int file);
int cl_save_file_list(int file);
void cl_release_file_links(int file);
// The library's own entry, stored when a library is saved.
int clib_save_own_entry(int file);
