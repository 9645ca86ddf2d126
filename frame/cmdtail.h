// The text of a command line after the program's own name, as the system
// hands it to a program's entry: shared by the programs' entries.
#pragma once

// The arguments of a whole command line: past the program name (quoted or
// not) and the blanks after it; "" for no line.
const char* cmd_arguments_of(const char* line);
