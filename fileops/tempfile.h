// Files written beside their target and renamed over it when whole.
#pragma once

class FilePath;
class PathObject;

// A new path in the target's folder naming no file yet; null without memory.
FilePath* fo_temp_beside(const FilePath* target);
