// Stored file names to local paths.
#pragma once

// Converts a stored file name to a local path: a URL (it contains "://") is
// copied unchanged; a name with a drive letter keeps it, later colons and
// slashes becoming backslashes; a name starting with colons (the other
// platform's relative form) becomes ".\" for the first colon and "..\" for
// each further one, then the rest with colons and slashes as backslashes.
// The result is cut to `size` - 1 characters.
char* xfsp_local_path(const char* stored, char* buffer, int size);
