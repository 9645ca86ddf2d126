// The return stack of jumps between pieces and its resume file: a tag
// block whose tag 1 holds a 16-bit depth n and whose tags 101 to 100+n
// hold the entries (the newest last), each a tag block with the calling
// piece's path (tag 1), its records folder (tag 2) and the variable list
// (tag 3, when there was one). The resume file holds the block as it is.
#pragma once

#include <cstdint>

#include "frame/fspglue.h"
#include "win/kernel.h"

// Writes the two paths into a jump block (tags 1 and 2 hold their texts);
// 0 on success.
int jmp_put_path_pair(win::HGLOBAL block, const PathObject* target, const PathObject* folder);
// Reads them back into new paths the caller frees; 0 on success.
int jmp_get_path_pair(win::HGLOBAL block, FilePath** target, FilePath** folder);

int jmp_push(const PathObject* left, const PathObject* folder, const char* variables);
// Replaces the stack by the resume file's contents; 1 when it was read. A
// file that is not a whole stack counts as absent: it is left on disk and
// reported once (message 28).
int jmp_load_resume(const PathObject* file);
// Pops the newest entry: new paths the caller frees and at most room - 1
// characters of its variable list. 1 when there was one.
int jmp_pop(FilePath** target, FilePath** folder, char* variables, int room);
// The newest entry's target of a resume file, without touching the stack;
// a new path the caller frees, or null.
FilePath* jmp_resume_target(const PathObject* file);
// Writes the stack as the resume file: into a file beside it first, then
// renamed over it, so that the file on disk is always a whole stack. 0 on
// success, 5002 when there is no stack.
int jmp_save_resume(const PathObject* file);
// Sets the path's name to "RESUME" and its extension to "QN0".
void jmp_resume_path(PathObject* path);
int jmp_stack_count();
void jmp_free_stack();
// At program end: the stack goes.
void jmp_shutdown();

// 1 when the bytes are a whole return stack: a tag list with the depth in
// tag 1, exactly the entries 101 to 100+depth, each with two path texts
// and at most a variable text, all ended within their entries.
int jmp_stack_valid(const uint8_t* bytes, uint32_t size);
// How often a damaged resume file was reported (for tests).
int jmp_damaged_reports();
void jmp_reset_damaged_report();
