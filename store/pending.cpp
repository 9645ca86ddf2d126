#include "store/pending.h"

#include <new>

int nd_files_init() { return 1; }
void nd_files_shutdown() {}
void rm_startup() {}
void rm_shutdown() {}
int rm_file_open_query(const char* path) { (void)path; return 2; }
void register_icon_properties() {}
