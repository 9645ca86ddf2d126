// The program's own formatter, used for every message, log line and composed
// text. It writes into a caller's buffer of a given size and never beyond it.
//
// Directives: %[#][0][width][$[0][width]][l|L]conv with conv one of
// % c C d D u U x X k K s S P p v. Every integer argument is 32 bits (int,
// int32_t or uint32_t; 'l' has no effect); s, S, P and v take a pointer;
// p takes two 32-bit values and writes "SECOND:FIRST" in hexadecimal.
// A width followed by '$' names the argument position (from 1); the
// directives after it go on from there. A format starting with "%$" is in
// positional mode: every directive without a position takes argument 2.
#pragma once

#include <cstdarg>
#include <cstdint>

// Returns the number of characters written (the NUL not counted); the buffer
// always ends with a NUL when size is at least 1.
int pf_format(char* buffer, int size, const char* format, ...);
int pf_vformat(char* buffer, int size, const char* format, va_list args);
// As pf_format with the arguments as pointer-sized words from outside code:
// a number is a word's low 32 bits, a pointer the word; the positions the
// format names past `count` read as 0 and a null pointer, never past the
// words given.
int pf_format_words(char* buffer, int size, const char* format, const uintptr_t* words, int count);

// The formatter's upward service: %v writes a plug-in value through the
// extension host, which installs value_text in its start-up routine. Unset,
// %v writes nothing (no plug-in values exist without the host).
struct PfHooks {
  // Writes the value as text (cut to size - 1, NUL ended); returns its length.
  int (*value_text)(char* buffer, int size, const void* value) = nullptr;
};
PfHooks& pf_hooks();
