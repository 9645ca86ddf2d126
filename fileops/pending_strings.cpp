// Placeholder of the current piece that the character maps and the icon store ask for.
#include "fileops/pending_strings.h"

namespace {
int g_cur_piece_file = 0;
}  // namespace

int cur_piece_file() {
  return g_cur_piece_file;
}
void cur_piece_set_file(int file) {
  g_cur_piece_file = file;
}
