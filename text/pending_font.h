// The font-record query that BackDoor's font selector asks of the text
// subsystem before its font records answer it; see docs/placeholders.md.
#pragma once

#include <cstdint>

struct ExprValue;

// Looks the font name up and finds the record of that font and size; what
// 0 "outline" or "bitmap", 1 "win" or "mac", 2 the record's number, 100 and
// 101 set its mapping state. Not built: no record is found, so the answer
// is the empty value.
void font_record_query(ExprValue* out, const char* name, int32_t size, int32_t what);
