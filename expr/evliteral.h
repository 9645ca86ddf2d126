// A text written as a string literal of the expression language.
#pragma once

#include <string>

// The text in quotes, its quotes and backslashes escaped; the second byte of
// a double-byte character is kept as it is. Built to its full length, so a
// text of any length fits.
std::string ev_string_literal(const std::string& text);
