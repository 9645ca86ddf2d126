// A recorder put in the place of the jump itself, for tests of its callers
// (the system functions, the quit steps): each call is kept, and answered
// as the test sets, reporting a set file as the piece left.
#pragma once

#include <string>
#include <vector>

#include "engine/jmpcrs.h"
#include "engine/jmpstk.h"

namespace jump_test {

struct JumpCall {
  std::string target;
  std::string folder;
  std::string variables;
  int flags = 0;
};

struct Recorder {
  std::vector<JumpCall> calls;
  int answer = 1;
  std::string left;
};

inline Recorder& recorder() {
  static Recorder r;
  return r;
}

// Puts the recorder in (answering `succeeds`, reporting `left`) or, with
// `on` false, takes it out.
inline void record_jumps(bool on, int succeeds = 1, const char* left = nullptr) {
  Recorder& r = recorder();
  r.calls.clear();
  r.answer = succeeds;
  r.left = left ? left : "";
  if (!on) {
    jmp_hooks().to_piece = nullptr;
    return;
  }
  jmp_hooks().to_piece = [](const PathObject* target, const PathObject* folder, const char* variables,
                            int flags, PathObject* left_out) {
    Recorder& rec = recorder();
    char t[262] = {}, f[262] = {};
    if (target) fsp_get_text(target, t, sizeof t);
    if (folder) fsp_get_folder(folder, f, sizeof f);
    rec.calls.push_back({t, f, variables ? variables : "", flags});
    if (rec.answer && left_out && !rec.left.empty()) fsp_set_text(left_out, rec.left.c_str());
    return rec.answer;
  };
}

}  // namespace jump_test
