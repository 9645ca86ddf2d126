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
