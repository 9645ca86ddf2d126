// The conversions of stored media for files of earlier versions: the old
// movie and sound file paths made into file-name expressions, and the old
// screen-size codes.
#pragma once

#include <cstdint>
#include <string>

#include "store/node.h"

struct ConvertStep;

// The expression text for a movie's three old paths (one per platform):
// one quoted path when they do not differ, else a TestPlatform call naming
// each; empty when all three are empty.
std::string cv_movie_path_text(const std::string& first, const std::string& second, const std::string& third);
// A text as a quoted string literal, backslashes and quotes escaped.
std::string cv_quote(const std::string& text);
// Compiles the text as an expression of the icon and stores it under the
// tag, then sets the icon's external-media flag to `linked`; 1, or 0 with
// nothing stored when the text does not compile.
int cv_store_path_expression(IconId icon, int16_t tag, const char* text, bool linked);
// The three paths of a movie's old path block: a property list, stored as
// the engine stores a list value, whose entries 2, 1 and 0 are the
// Macintosh, the 32-bit and the 16-bit Windows paths (texts; a missing
// entry is an empty path). 0, also with no block (all empty); 5000 for a
// block that does not read back as such a list (the paths left empty); 8.
int cv_read_old_paths(IconId icon, std::string* first, std::string* second, std::string* third);
// The old path blocks of every icon made into expressions; an old block is
// deleted only once its expression is stored. Icons whose paths could not
// be stored keep them and are named in one message.
int cv_movie_paths(ConvertStep* step);
// A frame movie's rate: its icon's rate expression as an integer cut to 16
// bits; 15 without the expression, for a rate of 0 and for icon 0.
int cv_movie_rate(IconId icon);
// The version step: every frame movie's stored rate set from its icon.
int cv_movie_rates(ConvertStep* step);
// The old screen-size code of the piece's root mapped to the current one.
int cv_screen_size(ConvertStep* step);
// The screen-size mapping itself: 9 to 8, 11 to 7, 10 and 12 to 3.
int cv_map_screen_code(int code);
