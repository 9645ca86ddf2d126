// Services of the engine's jump module (jumps to other pieces, the jump
// stack and the resume file) that the system functions call before that
// module is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/fspglue.h"
#include "win/kernel.h"

// Jump flags.
constexpr int JMP_RETURN = 1 << 2;
constexpr int JMP_RESUME = 1 << 3;

// Writes the two paths into a jump block (tags 1 and 2 hold their texts);
// 0 on success.
int jmp_put_path_pair(win::HGLOBAL block, const PathObject* target, const PathObject* folder);
// Reads them back into new paths the caller frees; 0 on success.
int jmp_get_path_pair(win::HGLOBAL block, FilePath** target, FilePath** folder);

// Jumps to another piece; `left` receives the file that was left. 1 on
// success. No piece is opened yet: the call is recorded (jmp_pending_calls)
// and answered as set with jmp_pending_answer.
int jmp_to_piece(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                 PathObject* left);

// The jump stack: a tag block whose tag 1 holds a 16-bit count n and whose
// tags 101 to 100+n hold the entries, each a path pair with the variable
// list in tag 3; the newest is the last. It has the resume file's layout.
int jmp_push(const PathObject* left, const PathObject* folder, const char* variables);
// Replaces the stack by the resume file's contents; 1 when it was read.
int jmp_load_resume(const PathObject* file);
// Pops the newest entry: new paths the caller frees and at most room - 1
// characters of its variable list. 1 when there was one.
int jmp_pop(FilePath** target, FilePath** folder, char* variables, int room);
// The newest entry's target of a resume file, without touching the stack;
// a new path the caller frees, or null.
FilePath* jmp_resume_target(const PathObject* file);
// Writes the stack as a resume file; 0 on success.
int jmp_save_resume(const PathObject* file);
// Sets the path's name to "RESUME" and its extension to "QN0".
void jmp_resume_path(PathObject* path);
int jmp_stack_count();
void jmp_free_stack();

// The recording of jmp_to_piece, for tests.
struct JumpCall {
  std::string target;
  std::string folder;
  std::string variables;
  int flags = 0;
};
std::vector<JumpCall>& jmp_pending_calls();
// What jmp_to_piece answers from now on, and the file it reports as left.
void jmp_pending_answer(int succeeds, const char* left);
