// Library links: per open file, the table of links that tie its icons to
// icons of library files (records 5 and 6), their resolving when libraries
// open, and the lookups through which the program finds a linked icon's
// content.
#pragma once

#include <cstdint>
#include <vector>

// One link, also its stored form (16 bytes).
struct LibraryLink {
  uint16_t flags = 0;
  int16_t number = 0;     // own number; in a free link the next free one
  uint16_t library = 0;   // open-files entry (in the stored record: list number)
  uint16_t icon = 0;      // target inside the library file; 0 broken
  uint16_t type = 0;      // the target's icon type
  int16_t use_count = 0;  // icons of the file linked through it
  uint32_t name = 0;      // offset of the link name in the names block
};
constexpr uint32_t CLIB_LINK_SIZE = 16;
// A library keeps its icons on icon 2 of its file (icon 1 is a piece's root).
constexpr uint16_t CLIB_ROOT_ICON = 2;
enum : uint16_t { CLIB_LINK_USED = 0x0001, CLIB_LINK_RESOLVED = 0x0002 };
constexpr int CLIB_SLOTS = 26;

int clib_init();
void clib_shutdown();

// Per-file life: 0 or an error (5000 a damaged record).
int clib_file_opened(int file);
int clib_file_saving(int file);
void clib_file_closing(int file);

int clib_load_links(int file);
int clib_save_links(int file);
void clib_detach_links(int file);
bool clib_ensure_links(int file);
bool clib_has_links(int file);

// Lookups.
uint32_t clib_entry_icon(int file, int link);
uint32_t cl_linked_library_icon(uint32_t icon);
uint32_t cl_resolve_library_link(uint32_t icon);
// 0 not linked, 1 linked and resolved, -1 linked but broken.
int cl_library_link_state(uint32_t icon);
uint32_t clib_tag_owner(uint32_t icon, int tag);
int clib_link_entry(int file, int link);
int clib_link_use_count(int file, int link);
bool clib_get_link(int file, int link, LibraryLink* out);
void clib_get_link_name(int file, int link, char* buffer, int size);
int clib_count_links(int file, int mode, int entry);
void clib_entry_title(uint32_t icon, char* buffer, int size);
int clib_count_library_icons(int file);
int clib_copy_link(int target_file, uint32_t copied_icon, int link, int source_file);
// The number of the file's used links naming each entry (index = entry);
// false when the file has no link data.
bool clib_count_file_links(int file, std::vector<int>& out);
// Library numbers of the stored list to table numbers (0: gone).
void clib_renumber_libraries(int file, const std::vector<uint16_t>& map);

// Maintenance.
int clib_add_link(int file, const LibraryLink& link, const char* name);
int clib_new_link(int file, const LibraryLink& link, uint32_t name_offset);
void clib_add_link_use(int file, int link, int delta, bool delete_at_zero);
void clib_delete_link(int file, int link);
int clib_find_link(int file, int entry, int type, const char* name);
int clib_find_link_to_icon(int file, int entry, uint32_t library_icon);
void clib_retarget_link(int file, int old_entry, uint32_t old_icon, int new_entry, uint32_t new_icon,
                        const char* name);
void clib_break_link(int file, int entry, uint32_t library_icon);
void clib_resolve_link_by_name(int file, int entry, uint32_t icon, const char* name);
// Pairs (icon, former link) go to `pairs` when given.
void clib_merge_links(int file, int link, const char* name, std::vector<uint32_t>* pairs);
void clib_move_links(int file, int from_entry, int to_entry);
void clib_mark_unresolved(int file, int entry);
void clib_mark_resolved(int file, int entry);
void clib_relink(int file, int entry);
bool clib_set_link_name(int file, int link, const char* name);
// Points a link at another icon number of its library, resolved or not.
void clib_set_link_icon(int file, int link, uint16_t icon);
// An icon moved to another library (message 70) or pasted (message 69):
// the file's broken link to it under the old entry follows it once the
// author agrees, asked once per operation. 0 when the link limit ended
// the operation.
constexpr int CLIB_MSG_RELINK_PASTED = 69;
constexpr int CLIB_MSG_RELINK_MOVED = 70;
struct ClibRelinkAsk {
  bool asked = false;
  int answer = 0;
  bool limit_shown = false;
};
int clib_relink_moved_icon(int file, uint32_t new_icon, int old_entry, int new_entry, int message,
                           ClibRelinkAsk* ask);
// A linked icon deleted from its file: one use less, the link gone with
// its last icon.
void clib_icon_deleted(uint32_t icon);
// Redraws the map's icons linked through a link (0: through any).
void clib_redraw_link_icons(int file, int link);
