// Opening a file of an earlier version: the file is copied into a new file
// of the author's choosing and the copy converted; the original is never
// written to.
#pragma once

class FilePath;
struct ConvertStep;

// Kinds of file converted.
enum : int { Q4_PIECE = 0, Q4_LIBRARY = 1, Q4_MODEL = 2 };
// The author cancelled the choice of the new file.
constexpr int Q4_ERR_DIALOG_CANCELLED = 100;

// Converts the file at `path` (which the current header check or the
// internal version refused with 5001) into a new file, using the record
// slot `slot` while it works. 0 with *out set to the new file's path (the
// caller frees it), or an error; *report is 0 for the cancels (100, 1223,
// 8015) and for a failure already told to the author, which need no
// further message.
int q4_convert_file(const FilePath* path, int kind, int slot, FilePath** out, int* report);

// The new file's path: proposed beside the old one with the current
// extension, confirmed by the author, never the old file itself, and an
// existing file replaced only when the author agrees. 0 with *out set, or
// 100 when cancelled.
int q4_choose_new_file(const FilePath* old_path, int kind, FilePath** out);
// Copies the old file into `target` (made beside the chosen path) with the
// progress bar and Cancel; on any failure or Cancel the target is deleted.
int q4_copy_file(const FilePath* source, FilePath* target);

// Every user variable of the open file without an initial value gets the
// integer 0 in the file's record of initial values (made when the file has
// none). 0; 8006 for a file that is not open; 5000 for a values record that
// is damaged (left as it is); 5003 when no record number is free; 8.
int q4_convert_variables(int file);
// The version step over it.
int q4_variables_step(ConvertStep* step);

// The open file's user-code library references, each resolved from its
// stored location and stored again in the current reference layout; only
// for a file in slot 1 or 25 (others answer 0 untouched). A reference that
// resolves to no path is kept as it was stored. 0; 8006 for a file that is
// not open; 8 or the store's error when a reference cannot be stored.
int q4_update_library_references(int file);

// The open model's description block (block 2 of its clipboard record)
// rewritten in the current header layout: its signature, length and
// version, the description (kept, and also stored as block 8, with its
// character set made the Windows one) and the fields that tell the model's
// first icon (whether there are more, its type, its map symbol, its
// colour); the date, tick and stamp are kept. 0; 8006 for a file that is
// not open; 5000 for a missing or damaged record or a block shorter than
// the header; 8 or the store's error when it cannot be stored.
int q4_convert_model(int file);

// The store's conversion hook: while the open flow offers conversion, a
// file of an earlier internal version is refused (5001) so that the flow
// converts a copy of it; the copy being converted runs the version steps;
// other openers get the file as it is.
int q4_convert_hook(int file);
// Whether the open flow offers conversion for the file it opens now.
void q4_offer_conversion(bool on);

// Where a test stands in for the author: the path chosen in the Save As
// dialog from the proposed one (1 with *out set, 0 cancelled).
struct Q4TestHooks {
  int (*choose_path)(const char* proposed, FilePath** out) = nullptr;
};
Q4TestHooks& q4_test_hooks();
