// Reading the headers of a 32-bit program file: where its sections lie,
// the file offset of its export directory's name and of a resource. The
// file is outside input: every offset, count and size is held against the
// file's length before it is followed.
#pragma once

#include <cstdint>

// Reads and moves through a program file. `read` gives the bytes read (up
// to `count`) or -1; `seek` the new position or -1 (origins as the file
// layer's: 0 start, 1 current, 2 end).
struct ExeIo {
  void* context = nullptr;
  int32_t (*read)(void* context, void* buffer, uint32_t count) = nullptr;
  int32_t (*seek)(void* context, int32_t offset, int origin) = nullptr;
  // Only for exchanging resources: the bytes written or -1.
  int32_t (*write)(void* context, const void* buffer, uint32_t count) = nullptr;
};

enum : int {
  PEF_OK = 0,
  PEF_FORMAT = 1,     // not the expected layout
  PEF_NOT_FOUND = 4,  // no section, export directory or resource there
  PEF_IO = 5,         // a read or seek failed or came short
};

struct PefFile {
  ExeIo io;
  uint32_t length = 0;  // of the whole file
  uint32_t new_header = 0;
  uint16_t section_count = 0;
  uint32_t export_address = 0;
  uint32_t resource_address = 0;
  uint32_t section_table = 0;
};

struct PefSection {
  uint32_t virtual_address;
  uint32_t raw_size;
  uint32_t raw_pointer;
};

// Reads the DOS header ("MZ"), the new header's signature ("PE\0\0"), the
// file header and the 32-bit optional header. A 64-bit optional header is
// a format error.
int pef_open(const ExeIo& io, PefFile* out);
// The section holding the address; PEF_NOT_FOUND when none.
int pef_find_section(const PefFile& file, uint32_t address, PefSection* out);
// The file offset of an address through its section, checked to lie in the
// section's raw data and in the file.
int pef_file_offset(const PefFile& file, uint32_t address, uint32_t* offset);
// The file offset of the export directory's name string.
int pef_export_name_offset(const PefFile& file, uint32_t* offset);
// The first data entry of resource `type`, `id`: its file offset and size
// (both inside the file).
int pef_find_resource(const PefFile& file, uint16_t type, uint16_t id, uint32_t* offset, uint32_t* size);
