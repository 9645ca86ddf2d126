// Placeholders of the graphics and display objects' services (see docs/placeholders.md).
#include "display/pending.h"

#include <new>

#include "store/ndhooks.h"

int curs_init() {
  nd_file_hooks().cursors_load = curs_load_file;
  return 1;
}
void curs_shutdown() {}
int button_init() {
  nd_file_hooks().buttons_new = button_file_new;
  nd_file_hooks().buttons_load = button_load_file;
  return 1;
}
void button_shutdown() {}
int fm_init() {
  return 1;
}
void fm_shutdown() {}
int qniml_init() {
  return 1;
}
void qniml_set_context(void* host_object) {
  (void)host_object;
}
void qniml_shutdown() {}

void button_file_new(int /*file*/) {}
void curs_load_file(int /*file*/) {}
void button_load_file(int /*file*/) {}

int curs_carry_to_file(int /*source*/, int cursor, int /*target*/) {
  return cursor;
}
