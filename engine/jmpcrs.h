// Jumps between pieces: closing the running piece and opening and running
// another with the learner's values, and the steps of a quit that go back
// to the calling piece or leave the way back in the resume file.
#pragma once

#include "frame/fspglue.h"

// Jump flags.
constexpr int JMP_RESTART = 1 << 0;       // the engine restarts first
constexpr int JMP_FORCE_RESUME = 1 << 1;  // resume the target from its records
constexpr int JMP_RETURN = 1 << 2;        // a return is expected
constexpr int JMP_RESUME = 1 << 3;        // the file name is taken exactly as given

// Closes the running piece and opens and runs the target, whose records
// file is the folder's (the current piece's folder when none is given)
// with the target's name and the extension "rec". The variables of the
// list (names and "*" patterns, comma-separated) and the learner's names
// are handed over to the variables of the same names in the target. The
// path of the piece left goes into `left`. 1 on success; 0 when nothing
// changed (the current piece goes on) or the piece left was opened again.
int jmp_to_piece(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                 PathObject* left);

// 1 while a jump between pieces is being carried out.
int jmp_in_progress();

// What a jump asks of the learner; the standard open dialog unless a test
// puts another in. `to_piece`, when set, takes the place of the whole jump
// (for tests of its callers).
struct JmpHooks {
  // A file to try in place of one that is missing or no piece: 1 and a new
  // path the caller frees, 0 when the learner cancelled.
  int (*locate)(const PathObject* wanted, FilePath** chosen) = nullptr;
  int (*to_piece)(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                  PathObject* left) = nullptr;
};
JmpHooks& jmp_hooks();

// 1 when the name matches the pattern as a whole, "*" standing for any run
// of characters, without regard to case.
int jmp_name_matches(const char* pattern, const char* name);

// The return step (quit option 0): takes the newest entry of the return
// stack and jumps back to it, resuming it from its records; the resume
// file in its records folder goes once the jump was made, and a failed
// jump puts the entry back. 1 when an entry was taken (the quit is then
// handled), 0 when the stack is empty.
int jmp_return(int restart = 0);
// The resume step (quit options 1 to 3): with calls to come back to, or a
// piece that can be resumed, the stack with the current piece on top is
// written to the resume file of the records folder; otherwise the file is
// deleted.
void jmp_end_session(int code);
