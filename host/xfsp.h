// Location texts of component media: the forms a location takes as the
// piece keeps it (URLs, drive paths, colon-relative paths of the other
// platform) turned into the paths this program opens.
#pragma once

#include <cstdint>
#include <string>

#include "store/node.h"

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

// ---- Locations kept as expressions in an icon's tag ----

// A location that cannot be made.
constexpr int XFSP_E_LOCATION = 8006;
// The system variable whose non-empty text overrides every linked
// location.
constexpr int XFSP_LOCATION_OVERRIDE = 8438;

// The location text of the icon's tag, not normalised: the override when
// it is set, else the tag's expression evaluated as a string. 0, or 8006
// when neither gives a text (an empty text is no error).
int xfsp_location_text(IconId icon, int16_t tag, std::string* text);
// An http, file or rtsp URL.
bool xfsp_is_url(const std::string& text);
// The location as a path to open: normalised, and a relative file path
// taken from the open piece's folder when the piece has one. Empty when
// there is no location.
std::string xfsp_location_path(IconId icon, int16_t tag);
// Compiles the text into the tag and sets the icon's linked-media flag to
// `linked`; the tag's stored references go. The text is compiled whole (a
// quoted name may be twice its name's length).
// 1, or 0 when the text does not compile or cannot be written.
int xfsp_put_location(IconId icon, int16_t tag, const char* text, int linked);
// The location as a path object (the caller's, freed with
// fs_release_path): the location path above; null when there is none.
class PathObject;
PathObject* xfsp_set_source(uint32_t icon, int16_t tag);
