// Placeholders of the engine's jump module (see docs/placeholders.md).
#include "engine/pending_jump.h"

#include <string>

namespace {

constexpr int kPathRoom = 262;

std::vector<JumpCall> g_calls;
int g_answer = 1;
std::string g_left;

std::string path_text(const PathObject* p) {
  char text[kPathRoom] = {};
  if (p) fsp_get_text(p, text, sizeof text);
  return text;
}

}  // namespace

int jmp_to_piece(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                 PathObject* left) {
  char folder_text[kPathRoom] = {};
  if (folder) fsp_get_folder(folder, folder_text, sizeof folder_text);
  g_calls.push_back({path_text(target), folder_text, variables ? variables : "", flags});
  if (g_answer && left && !g_left.empty()) fsp_set_text(left, g_left.c_str());
  return g_answer;
}

std::vector<JumpCall>& jmp_pending_calls() {
  return g_calls;
}

void jmp_pending_answer(int succeeds, const char* left) {
  g_answer = succeeds;
  g_left = left ? left : "";
}
