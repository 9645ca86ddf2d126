// Jumps out of the running piece: starting another program, opening or
// printing a document, with or without the piece going on.
#pragma once

#include <string>

// What a jump out starts.
struct JumpOutRequest {
  std::string program;  // the program's full path when it has a folder, else its name
  int program_has_folder = 0;
  std::string document;
  int document_has_folder = 0;
  int document_given = 0;
  int print = 0;
  int return_after = 0;    // the piece goes on while the program runs
  std::string additional;  // more of the command line (empty for the system functions)
};

// Queues a jump out for when the calculation has ended (and stops it); 0
// when a text names no file, which ends the request without a word.
int jmp_out(const char* program, const char* document, int print, int return_after);
// Carries a request out now: the learner is asked first, then the program
// or document is started, a missing program looked for with the open
// dialog; without a return the program's main window is then closed.
// 1 when something was started.
int jmp_out_now(const JumpOutRequest& request);
// Starts the program or document: the shell's result, above 32 on success
// (33: started by the fallback), 2 when there is nothing to start.
int jmp_shell_run(const JumpOutRequest& request);
// 1 when the program's extension is COM, EXE, BAT, PIF or none.
int jmp_is_program(const JumpOutRequest& request);
// Forgets which programs the learner has let start (a new session).
void jmp_out_forget_answers();

// What a jump out asks of the learner and the system; the standard ones
// unless a test puts others in.
struct JmpOutHooks {
  // A program to try in place of one that is missing: 1 and its path text.
  int (*locate)(const JumpOutRequest& request, std::string* chosen) = nullptr;
};
JmpOutHooks& jmp_out_hooks();

// The question before a program starts beside the piece.
constexpr int JMP_MSG_START_BESIDE = 2141;
