// The steps of a quit that concern jumps between pieces: going back to the
// calling piece, and leaving the way back in the resume file.
#pragma once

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
