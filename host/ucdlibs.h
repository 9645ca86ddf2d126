// The user-code libraries a file names, read from its function tables alone:
// a program that only packages files (no expression language, no loader)
// walks them this way.
#pragma once

#include <string>

// Answers 1 to go on, 0 to stop.
using UcdLibraryVisit = int (*)(int number, const char* name, void* user);

// Calls `visit` for each function-library entry of the file in number
// order, passing over deleted entries (named "%").
void ucd_for_each_library(int file, UcdLibraryVisit visit, void* user);

// The entry's stored library paths: the 16-bit library's (the reference's
// DOS form) and the 32-bit library's (its Windows form: the long text, else
// its DOS text). Empty texts for a form not stored; false, both empty, when
// no reference is stored or it cannot be read.
bool ucd_library_stored_paths(int file, int number, std::string* path16, std::string* path32);
