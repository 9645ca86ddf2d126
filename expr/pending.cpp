#include "expr/pending.h"

#include <new>

int sysvar_table_init() {
  return 1;
}
int sysfunc_table_init() {
  return 1;
}
