// Location texts of component media: the forms a location takes as the
// piece keeps it (URLs, drive paths, colon-relative paths of the other
// platform) turned into the paths this program opens.
#pragma once

#include <string>

// URLs (http, file, rtsp) are kept; a drive path keeps its form, with any
// later ':' or '/' turned into '\'; a text starting with ':' is relative
// (each further leading ':' one folder up) and its ':' and '/' become '\'.
// Any other text is kept. A double-byte character counts as one.
std::string xfsp_normalise(const char* text);
// A path as the other platform's file record keeps it: the drive and the
// leading separators dropped, every '\' and '/' turned into ':'
// (C:\media\clip.mov gives media:clip.mov). At most 260 characters.
std::string xfsp_to_mac_path(const char* path);
// A path from the other platform's record text: one holding ':' becomes
// "C:\" and the text with each ':' after its first two characters turned
// into '\'; any other text is kept.
std::string xfsp_mac_to_path(const char* text);
