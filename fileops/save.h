// Saving open files in place and under a new name.
#pragma once

#include <cstdint>

class FilePath;

int save_file(int file, int keep_prepared, int skip_prepare, int save_styles, int mode, int quiet);
// `path` null: the Save As dialog asks (8015 when cancelled).
int save_file_as(int file, const char* path, int compact, int save_styles, int quiet);
int save_after_write(int file, int from_dialog);
int save_prepare(int file, int skip_prepare, int save_styles, int mode);
void save_forget_last_target();
// The path of the last Save As (null: none yet).
const FilePath* save_last_target();
void save_shutdown();
