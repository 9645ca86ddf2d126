// The walk over a packaged piece's or library's icons that Package For Web
// makes once its records are copied: the external media its display,
// interaction, movie and sound icons name, the largest sound chunk, the
// user-code libraries and linked libraries it names, and a piece's
// presentation window size and background colour.
#pragma once

#include <cstdint>
#include <string>

#include "packager/pkweb.h"

// The file slots the walk opens the packaged file in.
constexpr int PK_SCAN_PIECE_SLOT = 1;
constexpr int PK_SCAN_LIBRARY_SLOT = 2;

// Opens the packaged file through the piece store (as a piece, else as a
// library), walks it and closes it; 0, or -1 with a reason (also when
// `step`, when given, answers false).
int pk_scan_file(const std::string& path, PkKind kind, const PkScanStep& step, PkScan* out,
                 std::string* reason);

// The file name a stored media expression names: the code block holds one
// string and nothing else. False for any other code or a damaged block.
bool pk_code_string(const uint8_t* block, uint32_t size, std::string* out);
