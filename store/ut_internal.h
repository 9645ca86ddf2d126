// What the user-variable store's modules share: numbers taken for names and
// stored cells copied between holders with the long texts they own.
#pragma once

#include <cstdint>

// The number a new variable of that name takes in a file: the entry of the
// name (`existed`), else a freed one, else the highest + 1; 0 past 8192.
int ut_take_number(int file, const char* name, bool* existed);
// A holder's stored cell as written (16 bytes, `length` 2 or 16); false when
// it has none or it is damaged.
bool ut_read_cell(uint32_t holder, int number, uint8_t* cell, uint16_t* length);
// Writes the cell of (from, from_number) as the cell of (to, to_number); a
// long text gets a record of its own in the target's file. 0 or an error.
int ut_copy_cell(uint32_t from, int from_number, uint32_t to, int to_number);
// Gives the stored value of a variable of the current piece to the running
// engine (nothing for other files or without the engine).
void ut_tell_engine(uint32_t file, int number);
