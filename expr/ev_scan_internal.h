// What the scanner hands the parser besides the token stream: the source
// offset and length of every token, so that errors point into the source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/node.h"

struct ScanResult {
  std::string stream;        // the token stream, ended by token 0
  std::vector<int> offsets;  // source offset of each token, in stream order
  std::vector<int> lengths;  // source length of each token
  int error_offset = 0;
  int error_length = 0;
};

int ev_scan_internal(IconId context, const char* text, bool statements, char decimal_mark, char separator,
                     ScanResult* result);

// Appends one token, framed by its kind when it carries text or data.
void append_token(std::string* stream, uint8_t kind, const std::string& lexeme);
