// The file-system manager (a pool of ready-made paths and the list of
// network connections) and the path operations that ask the system about
// volumes, network drives, short and long names and shortcuts.
#pragma once

#include <cstdint>

#include "frame/fsp.h"
#include "win/kernel.h"

class UrlPath;

// ---- The manager ----

// Makes the program-wide manager with its 50 pooled paths; 0 when memory
// runs out. fs_shutdown destroys it. Without a manager every path is made
// and destroyed one by one.
int fs_init();
void fs_shutdown();
// The main window was activated: the connection list is rebuilt before its
// next use.
void fs_mark_reactivated();

// A path from the pool (reset when it came back) or, when all 50 are in use,
// a new one; none when memory runs out.
FilePath* fs_new_path();
// A pooled path is reset and made free; any other is destroyed. None is
// allowed.
void fs_release_path(PathObject* path);
UrlPath* fs_new_url_path();
MemoryFile* fs_new_memory_file();
// A copy of a file or URL path (memory-based files are copied by
// fsp_copy); none when memory runs out.
PathObject* fs_copy_path(const PathObject* path);
// Copies one path into another of a path kind (file or URL); a URL takes a
// file path's text and the other way round. 8 when memory runs out, 8004 for
// a missing or memory-based path.
int fs_path_assign(PathObject* target, const PathObject* source);
// A new path naming a new empty temporary file.
FilePath* fs_new_temp_path();

// ---- Volumes ----

// Free bytes of the path's volume, at most 2147483647; -1 when the volume
// cannot be asked (unknown, which is not the same as full).
int32_t fs_volume_free_bytes(const FilePathBase* path);
// A 64-bit free byte count as free clusters, sectors per cluster and bytes
// per sector: counts up to 2147483647 as clusters of one sector of 2 to the
// power of its trailing zero bits (at most 1024) bytes, larger ones in
// 1024-byte sectors, and clusters of 1024 sectors beyond that.
void fs_split_free_bytes(uint64_t bytes, win::DWORD* free_clusters, win::DWORD* sectors_per_cluster,
                         win::DWORD* bytes_per_sector);
// Sectors per cluster times bytes per sector; 0 when unknown.
uint32_t fs_volume_cluster_size(const FilePathBase* path);
// 1 when the path has no file name or its name fits the longest component
// of its volume (the current drive's for a path without a root).
int fs_name_fits_volume(const FilePath* path);

// ---- Network connections ----

// Rebuilds the list when it is stale; 0, 8003 without a manager, 8 when
// memory runs out.
int fs_refresh_connections();
// Iteration: 8003 without a list; begin gives 8 for an empty list. Next
// gives 0 and the names (valid until the list changes), or 2 at the end.
// Every iteration that began is ended.
int fs_begin_connections();
int fs_next_connection(const char** local, const char** remote);
int fs_end_connections();
// "X:\DOCS\F.TXT" on a drive connected to \\SRV\SH gives
// "\\SRV\SH\DOCS\F.TXT"; 1 when a connection matched.
int fs_to_network_form(const char* text, char* out, int size);
// The other way: "\\SRV\SH\DOCS" gives "X:\DOCS"; 1 when one matched.
int fs_to_drive_form(const char* text, char* out, int size);

// ---- Names ----

// Every component replaced by its short name, its long name, or its long
// name in the letter case on disk (on this system short and long names are
// the same). A lookup that finds nothing leaves the path unchanged.
int fs_short_names(FilePath* path);
int fs_long_names(FilePath* path);
int fs_long_names_exact(FilePath* path);
// The DOS form of a path's text: a UNC folder on a connected drive gets its
// drive letter, then every component its short name.
int fs_dos_text(const FilePath* path, char* buffer, int size);
