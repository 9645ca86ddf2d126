// Files written beside their target and renamed over it when whole.
#pragma once

class FilePath;
class PathObject;

// A new empty file in the target's folder (which must exist), and its path;
// null when none can be made, with the reason in the file layer's error
// (fs_take_error).
FilePath* fo_temp_beside(const FilePath* target);
