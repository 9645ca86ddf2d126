// The folder listings kept for matching names without regard to case.
#pragma once

#include <string>

namespace win::dircache {

// The host spelling of a name (code page 1252) in a host folder, matched
// without regard to case; when several spellings match, the first in byte
// order. False when the folder holds none or cannot be read.
//
// Listings are kept per folder and brought up to date from the host's
// change notices (inotify), so every change is seen, whoever made it: this
// program through the file calls, another part of it behind their back, or
// another process. Without notices (none left, a network file system whose
// other clients send none) the folder is read again on every call.
bool find_nocase(const std::string& folder, const std::string& name_cp1252, std::string* found);

}  // namespace win::dircache
