// The open file's header of record numbers kept for the display and text
// subsystems, kept in unnamed slots of the file's index.
#include "store/ndheader.h"

#include "store/node.h"

int nd_header_index_slot(NdHeaderRecord which) {
  // Each record number sits in the index slot of its record's type, as the
  // store's own tables do.
  switch (which) {
    case NdHeaderRecord::ButtonList:
      return 31;
    case NdHeaderRecord::ButtonInfo:
      return 33;
    case NdHeaderRecord::StyleTable:
      return 25;
    case NdHeaderRecord::FontMap:
      return 40;
    case NdHeaderRecord::CursorsMono:
      return 24;
    case NdHeaderRecord::CursorsColor:
      return 26;
    case NdHeaderRecord::Marks:
      return 21;
  }
  return -1;
}

uint16_t nd_open_file_header(int file, NdHeaderRecord which) {
  return static_cast<uint16_t>(nd_index_slot(file, nd_header_index_slot(which)));
}

void nd_set_open_file_header(int file, NdHeaderRecord which, uint16_t number) {
  nd_set_index_slot(file, nd_header_index_slot(which), number);
}
