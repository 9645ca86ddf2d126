// Libraries opened beside a piece, and closed: the record file of entry n
// opens in slot n + 1.
#pragma once

class FilePath;

int cllibs_init();

// Opens the libraries the table names for a file being opened; 1 when the
// author cancelled the last locate question, else 0.
int clib_open_file_libraries(int file, int keep_counts, int from_macintosh, int search);
// 0, or the open flow's error.
int clib_open_library(int file, const FilePath* path, int entry, int read_only, int search);
// Open Library for a chosen path (an entry already naming the file is
// opened again), the command's dialog, and New Library: 1 when a library
// opened.
int clib_open_library_path(const FilePath* path);
int clib_open_library_dialog();
// After Save And Compact of the library of `old_entry`: the compacted copy
// at `path` is opened, and when it came under another entry the piece's
// links to the old one follow it there. 1 when it opened.
int clib_open_compacted(int old_entry, const FilePath* path);
int clib_new_library();
// Asks the author where a library that cannot be found is; 1 cancelled, 0
// opened.
int clib_locate_library(int file, int entry);
// Modes: 0 no question, 4 reopen (entry kept), 5 its window was closed;
// other values are the save question's choice. 1 closed, 0 refused.
int clib_close_library(int entry, int mode, int allow_cancel, int compact);
void clib_close_all();
// Mode 1: each changed library with the save question; 2: saved without
// one. 0 when the author cancelled.
int clib_close_all_ask(int mode);
using ClibCloseAllHook = int (*)(int mode);
// Tests that drive the menu commands alone may answer for the libraries.
ClibCloseAllHook& clib_close_all_hook();
// 1 refused (message 79 when `show`), 0 allowed.
int clib_check_link_limit(int entry, int one_more, int show);
// 2 when no open library is the file at the path, else the record
// manager's answer for it.
int clib_file_open_state(const char* path);
int clib_file_open_query(const char* path);
// Gathers a library's icons under its root when the root lists none: its
// display, interaction, calculation, movie and sound icons are attached,
// the rest freed.
void clib_rebuild_root(int slot);
// Moves icons a library keeps on icon 1 to the end of its root, in order.
void clib_take_icons_from_piece_root(int slot);
// The library record file of an entry open in its slot: its path.
const FilePath* clib_library_path(int entry);
// After a Save As the library's record goes on at the new path.
void clib_set_library_path(int entry, const FilePath* path);
