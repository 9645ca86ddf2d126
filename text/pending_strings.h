// Services of the font mapping file that the character maps call before this
// subsystem is built; see docs/placeholders.md. The reader works over a text
// in memory and the writer collects its output in memory.
#pragma once

#include <cstdint>
#include <string>

#include "frame/charmap.h"  // the token kinds

struct FontMapReader {
  std::string text;
  size_t pos = 0;
  int32_t value = 0;  // the number of the last number token
};

struct FontMapWriter {
  std::string text;
};

// Blanks between tokens are skipped; a ';' comment runs to the line end,
// which it leaves for the next call. A word that is no keyword is a text.
int fontmap_next_token(FontMapReader* reader);
// Returns 0, or 2 without a writer.
int fontmap_write_token(FontMapWriter* writer, int kind, const char* text, int32_t number, int blank);
