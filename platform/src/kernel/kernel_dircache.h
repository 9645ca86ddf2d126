// The folder listings kept for matching names without regard to case.
#pragma once

#include <sys/stat.h>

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
// With `folder_st`, the folder's own lstat just made (a folder, not a link),
// the listing is also noted as that folder's, for known_absent.
bool find_nocase(const std::string& folder, const std::string& name_cp1252, std::string* found,
                 const struct stat* folder_st = nullptr);

// Whether a folder whose lstat was just made (`folder_st`) is known to hold
// no name matching `name_cp1252` in any letter case, from a listing kept
// current by its notices: the look at the disk for the name is then spared.
// False whenever that is not known (no listing kept for that very folder,
// or notices lost): the caller looks at the disk as before.
bool known_absent(const std::string& folder, const struct stat& folder_st, const std::string& name_cp1252);

}  // namespace win::dircache
