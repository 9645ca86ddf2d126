// The open file's header of record numbers kept for the display and text
// subsystems: buttons, cursors, the style table and the font map. Each is 0
// until its owner makes the record; the numbers live in the file's index,
// so they are saved and read back with it.
#pragma once

#include <cstdint>

enum class NdHeaderRecord : int {
  ButtonList,    // record type 31
  ButtonInfo,    // record type 33
  StyleTable,    // record type 25
  FontMap,       // record type 40
  CursorsMono,   // record type 24
  CursorsColor,  // record type 26
  Marks,         // record type 21
};

// The index slot that keeps the record number of an entry.
int nd_header_index_slot(NdHeaderRecord which);
// 0 for a file that is not open or a record not made yet.
uint16_t nd_open_file_header(int file, NdHeaderRecord which);
// Nothing happens for a file that is not open.
void nd_set_open_file_header(int file, NdHeaderRecord which, uint16_t number);
