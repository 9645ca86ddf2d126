// "file:" URLs of this machine: the path they name, and whether the
// application may read or open them (only inside the folders user-code
// libraries load from).
#pragma once

#include <string>

// The path of a "file:" URL of this machine ("file:///C:/dir/name",
// "file://localhost/C:/...", "file:C:\..."), escapes decoded; empty for
// another host, an escaped NUL, a path past 260 characters or a text that
// is no such URL.
std::string inet_file_url_path(const char* url);
// True for a "file:" URL whose file exists inside the allowed folders.
bool inet_file_url_allowed(const char* url);
