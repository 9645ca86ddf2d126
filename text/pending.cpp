#include "text/pending.h"

#include <new>

int txtstyle_init() {
  return 1;
}
void txtstyle_shutdown() {}
int sigmorph_init() {
  return 1;
}
void sigmorph_shutdown() {}
int rtfparse_init() {
  return 1;
}
void rtfparse_shutdown() {}
int font_init() {
  return 0;
}
void font_shutdown() {}
int fontstk_init() {
  return 1;
}
void fontstk_shutdown() {}
void fontstk_empty() {}

void txtstyle_file_new(int /*file*/) {}
int txtstyle_load_file(int /*file*/) {
  return 0;
}
int txtstyle_save_file(int /*file*/) {
  return 0;
}
void txtstyle_release_file(int /*file*/) {}
int fontmap_save_file(int /*file*/) {
  return 0;
}
