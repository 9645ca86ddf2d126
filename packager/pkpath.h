// Windows path texts and files for the packager, over the file layer.
#pragma once

#include <cstdint>
#include <string>

#include "frame/fs_w.h"

std::string pk_folder_of(const std::string& path);  // with its trailing backslash, "" when none
std::string pk_name_of(const std::string& path);    // name with extension
std::string pk_base_of(const std::string& path);    // name without extension
std::string pk_lower(std::string text);
bool pk_same_name(const std::string& a, const std::string& b);  // file names, ignoring case
// Whether `path` lies in `folder` or below it (paths already made absolute).
bool pk_inside_folder(const std::string& path, const std::string& folder);
// "a\.\b\..\c" to "a\c"; a relative path is first put below `base`.
std::string pk_absolute(const std::string& path, const std::string& base);

FsFile pk_open_file(const std::string& path, int mode);  // {0, 0} on failure
FsFile pk_create_file(const std::string& path);  // created new (none there), open for reading and writing
int pk_replace_file(const std::string& from, const std::string& to);
void pk_delete_file(const std::string& path);
bool pk_is_regular_file(const std::string& path);
// The first of PATH~, PATH~1, PATH~2, ... that no file or folder has, for a
// file written aside before it replaces PATH: an author's own file under
// such a name (or one a power cut left, which cannot be told from it) is
// never written over or deleted. PATH~ itself when all are taken.
std::string pk_free_temp_name(const std::string& path);
int64_t pk_file_size(const std::string& path);  // -1 when it cannot be opened
// Whether two paths reach one file (by the files' identity, whatever their
// spelling); false when either cannot be opened.
bool pk_same_file(const std::string& a, const std::string& b);
