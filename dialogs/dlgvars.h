// The Variables window's checks that other modules share (the window itself
// is not built): the test of a new variable's name.
#pragma once

#include <cstdint>

// Trims blanks at both ends of the name in place and tests it: not empty,
// at most 40 characters, an identifier, not a reserved word and, with an
// owner (a file context), not the name of an existing variable there. With
// `show` the reason is shown (message 7). 1 when the name is usable.
int dlgvars_check_name(uint32_t owner, char* name, int show);
