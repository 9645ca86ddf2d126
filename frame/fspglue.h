// The flat path functions through which the program uses path objects, and
// file references: persistent links to one outside file kept in up to four
// forms (DOS path, Windows file spec, Macintosh file spec, URL) that pieces
// store as blocks.
//
// A path handle is the path object itself. Every function takes a null
// handle as no path (8004 unless said otherwise). Paths made here are given
// back with fsp_free. Results are 0 or an error code unless said otherwise.
#pragma once

#include <cstdint>

#include "frame/fsp.h"
#include "win/kernel.h"

class UrlPath;

// ---- Making and freeing paths ----

FilePath* fsp_new();
// The new path is in the place even when the parse failed (its result is
// returned); 8 when no path can be made (the place is then unchanged).
int fsp_new_from_text(const char* text, FilePath** place);
int fsp_new_from_folder(const char* folder, FilePath** place);
FilePath* fsp_new_temp();
// A memory-based file holding a copy of the block (or none) and the numbers.
MemoryFile* fsp_new_memory_file(win::HGLOBAL data, uint32_t length, uint32_t capacity);
PathObject* fsp_copy(const PathObject* path);
FilePath* fsp_copy(const FilePath* path);
int fsp_assign(PathObject* target, const PathObject* source);
void fsp_free(PathObject* path);

// ---- Parts ----

int fsp_set_text(PathObject* path, const char* text);
int fsp_set_folder(PathObject* path, const char* folder);
int fsp_set_folder_handle(PathObject* path, win::HGLOBAL folder);
int fsp_set_name(PathObject* path, const char* name);
int fsp_get_folder(const PathObject* path, char* buffer, int size);
int fsp_get_folder_handle(const PathObject* path, win::HGLOBAL* out, uint32_t* size);
int fsp_get_root(const PathObject* path, char* buffer, int size);
int fsp_get_name(const PathObject* path, char* buffer, int size);
int fsp_get_base_name(const PathObject* path, char* buffer, int size);
// The whole text cut to the size; 2 when there is none.
int fsp_get_text(const PathObject* path, char* buffer, int size);
// The absolute form, relative names taken from the open piece's folder.
int fsp_get_full_text(const PathObject* path, char* buffer, int size);
int fsp_get_dos_text(const PathObject* path, char* buffer, int size);
// The innermost folder's name: "B" for C:\A\B\X.TXT and for the folder
// C:\A\B; empty for C:\.
int fsp_get_folder_name(const PathObject* path, char* buffer, int size);
// The extension from and to a 4-byte type code (up to three characters).
int fsp_set_type(PathObject* path, uint32_t type_code);
int fsp_get_type(const PathObject* path, uint8_t* place);
// There is no creator code on this system: 8004 for none, else nothing.
int fsp_set_creator(PathObject* path, uint32_t creator);
int fsp_set_to_drive(PathObject* path, char letter);
int fsp_has_drive(const PathObject* path);
int fsp_unc_root_length(const PathObject* path);
int fsp_get_display_text(const PathObject* path, char* buffer, int size, int mode);
// The Windows and system folders, each with a trailing backslash, as the
// path's folder.
int fsp_set_windows_folder(PathObject* path);
int fsp_set_system_folder(PathObject* path);

// ---- Relative and absolute ----

int fsp_make_relative(PathObject* path, const PathObject* base);
int fsp_make_absolute(PathObject* path, const PathObject* base);
int fsp_make_absolute_to_piece(PathObject* path);

// ---- Volumes ----

// Free bytes of the path's volume (at most 2147483647), -1 when unknown, 0
// for none.
int32_t fsp_free_space(const PathObject* path);
uint32_t fsp_cluster_size(const PathObject* path);
// 1 when the path can name a file: a file path whose name holds no control
// character and none of < > " | and fits its volume (a path without a name
// is valid); a URL path with a text whose name holds no blank. Memory-based
// files and none are not valid.
int fsp_is_valid(const PathObject* path);
int fsp_expand_long_names(PathObject* path);

// ---- Kinds and comparison ----

int fsp_is_memory_file(const PathObject* path);
int fsp_same_path(const PathObject* a, const PathObject* b);
int fsp_same_folder(const PathObject* a, const PathObject* b);
int fsp_same_name(const PathObject* a, const PathObject* b);
int fsp_same_extension(const PathObject* a, const PathObject* b);

// ---- Memory-based files ----

int fsp_set_memory_data(PathObject* path, win::HGLOBAL data, uint32_t length, uint32_t capacity);
// A copy of the data block; the numbers are stored first. 8 when the copy
// cannot be made.
int fsp_get_memory_data(const PathObject* path, win::HGLOBAL* data, uint32_t* length, uint32_t* capacity);

// ---- File references ----

FileRef* fsp_new_ref();
// Reads a stored block of `size` bytes; none when reading fails.
FileRef* fsp_new_ref_from_handle(win::HGLOBAL block, uint32_t size);
// The same from bytes in memory; the error (8004 a length beyond the block,
// 5000 a damaged Windows form, 8 out of memory) through `error`.
FileRef* fsp_new_ref_from_bytes(const uint8_t* bytes, uint32_t size, int* error);
FileRef* fsp_copy_ref(const FileRef* reference);
void fsp_free_ref(FileRef* reference);
// A new block holding the stored reference; its size is reported also when
// the block cannot be made.
win::HGLOBAL fsp_ref_to_handle(const FileRef* reference, uint32_t* size);
int fsp_ref_set_path(FileRef* reference, const PathObject* path);
int fsp_ref_set_path_with_dos(FileRef* reference, const PathObject* path);
// A new path for the reference (a URL path for a URL form); an empty file
// path when it holds no form. The changed mark goes to the caller and is
// cleared.
int fsp_resolve_ref(FileRef* reference, PathObject** place, int* changed);
int fsp_set_from_ref(FileRef* reference, PathObject* path, int* changed);
FileRef* fsp_ref_make_relative(FileRef* reference);
FileRef* fsp_ref_make_absolute(FileRef* reference);
int fsp_ref_get_display_text(const FileRef* reference, char* buffer, int size, int mode);
// The file name the reference keeps from the other platform: the last part
// of its Macintosh form's colon-separated text, or that form's name; 2 when
// the reference has no Macintosh form (the buffer then empty), 8004 for none.
int fsp_ref_mac_name(const FileRef* reference, char* buffer, int size);
// The number of form places and whether one is filled.
int fsp_ref_place_count(const FileRef* reference);
int fsp_ref_has_form(const FileRef* reference, int index);

// ---- Services of the path modules ----

// The absolute form of a path text with the open piece's folder current for
// the conversion; 2 when there is no text.
int fsp_full_text_of(const char* text, char* buffer, int size);
// The open piece's path text; 1 when a piece is open and its path known.
int fsp_open_piece_text(char* buffer, int size);

// The open piece, which the file operations know: they install these in
// their start-up routine. Unset, no piece is open.
struct FspPieceHooks {
  int (*is_open)() = nullptr;
  // Writes the open piece's display path; non-zero when it has one.
  int (*display_path)(char* out, int size) = nullptr;
};
FspPieceHooks& fsp_piece_hooks();
// The Windows form of a reference (its long text and DOS text) and its URL
// form.
FileForm* fsp_form_new_windows(const char* long_text, const char* dos_text);
FileForm* fsp_form_new_url(const char* url);
// Resolves a reference into a new path as fsp_resolve_ref does; none for
// none.
int fsp_ref_resolve(FileRef* reference, PathObject** place, int* changed);
