// Location texts of component media: the forms a location takes as the
// piece keeps it (URLs, drive paths, colon-relative paths of the other
// platform) turned into the paths this program opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// ---- Storing and giving back a location ----

// The longest path or location text a location takes, and the longest
// expression source it gives back.
constexpr size_t XFSP_LOCATION_TEXT_MAX = 410;
constexpr size_t XFSP_SOURCE_MAX = 65535;
// A block that does not hold what its lengths say.
constexpr int XFSP_E_BLOCK = 8004;
// The two block forms: the expression's source text, or only the tag.
constexpr uint32_t XFSP_BLOCK_TEXT = 3;
constexpr uint32_t XFSP_BLOCK_TAG = 2;

// The path's text (empty when there is none or no path) as a string
// literal in the tag; the tag's references go. 0, or 8006 (also for a
// text over 410 bytes, which is refused rather than cut).
int xfsp_store_path(IconId icon, int16_t tag, const PathObject* path);
// The source compiled into the tag, its references under tag + 2000.
// 0, or 8006 on any failure.
int xfsp_store_text(IconId icon, int16_t tag, const char* source);
// The tag's expression as source text: 0; 8006 when it does not fit the
// buffer (left empty); 8 when there is no expression to give.
int xfsp_source_text(IconId icon, int16_t tag, char* buffer, int size, int* length);
// The same, and whether the expression is one string literal.
int xfsp_source_and_kind(IconId icon, int16_t tag, char* buffer, int size, int* literal);
// The location as the author sees it: a string literal's own text, any
// other expression as "=" and its source. 1 when there is one and it fits
// whole, else 0 and an empty buffer.
int xfsp_get_location(IconId icon, int16_t tag, char* buffer, int size);

// The location's block, little-endian. Mode 1: {u32 3, u32 total, the
// source text NUL-ended, padded to an even total}; any other mode:
// {u32 2, u16 tag}. The size is 0 when mode 1 has no source to give.
uint32_t xfsp_location_block_size(IconId icon, int16_t tag, int mode);
int xfsp_write_location_block(IconId icon, int16_t tag, int mode, std::vector<uint8_t>* out);
// Reads a block from a piece: the tag form sets the tag; the text form,
// or no block (an empty location), compiles its text into the tag (a free
// tag of the icon when *tag is 0). 0; 8004 when a length or the text's end
// lies outside the block; 8006 with no icon, no free tag or a failed
// write; a compile error 11 as 8, 22 as 8015, any other as 8006.
int xfsp_read_location_block(IconId icon, int16_t* tag, const uint8_t* block, uint32_t length);
// The block's form (XFSP_BLOCK_TAG with the tag, or XFSP_BLOCK_TEXT with
// the text) without storing anything: 0, or 8004 for a damaged block
// (tags outside 1 to 30767 included).
int xfsp_parse_location_block(const uint8_t* block, uint32_t length, uint32_t* kind, int16_t* tag,
                              std::string* text);
// The text form's block for a source text.
std::vector<uint8_t> xfsp_text_block(const std::string& source);

// Locations keep no program-wide state, so there is nothing to let go at
// shut-down.
void xfsp_shutdown();
