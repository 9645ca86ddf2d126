// Services of the engine's jump module (jumps to other pieces) that the
// system functions and the quit steps call before that module is built.
// Each does the least its callers need; see docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/jmpstk.h"
#include "frame/fspglue.h"
#include "win/kernel.h"

// Jump flags.
constexpr int JMP_RESTART = 1 << 0;
constexpr int JMP_FORCE_RESUME = 1 << 1;
constexpr int JMP_RETURN = 1 << 2;
constexpr int JMP_RESUME = 1 << 3;

// Jumps to another piece; `left` receives the file that was left. 1 on
// success. No piece is opened yet: the call is recorded (jmp_pending_calls)
// and answered as set with jmp_pending_answer.
int jmp_to_piece(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                 PathObject* left);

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
