// The header image of a packaged piece or library: its signature block,
// record-file header and directory, read from the packaged file (in either
// byte order) and rewritten in native order for the first segment once the
// records have their new places.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PK_SIGNATURE_SIZE = 16;
constexpr uint32_t PK_HEADER_AT = 32;
constexpr uint32_t PK_HEADER_SIZE = 74;
constexpr uint32_t PK_DIR_AT = PK_HEADER_AT + PK_HEADER_SIZE;  // 106
constexpr uint32_t PK_SHORT_ENTRY = 10;                        // packaged directories
constexpr uint32_t PK_LONG_ENTRY = 30;
// The header flag that marks a packaged directory of 10-byte entries.
constexpr uint16_t PK_FLAG_SHORT_ENTRIES = 2;
// Sizes that add up past this are refused before anything is allocated.
constexpr uint64_t PK_SIZE_LIMIT = 0x80000000ull;

enum PkKind : int { PK_KIND_PIECE = 1, PK_KIND_LIBRARY = 2 };

// Reads `count` bytes at `offset` of the packaged file; false when fewer
// were there.
using PkReadAt = bool (*)(void* context, uint32_t offset, void* buffer, uint32_t count);

struct PkRecordPlace {
  uint32_t offset;
  uint32_t size;
};

struct PkHeaderImage {
  uint8_t signature[PK_SIGNATURE_SIZE];
  uint8_t header[PK_HEADER_SIZE];  // in native order
  std::vector<uint8_t> directory;  // in native order
  PkKind kind = PK_KIND_PIECE;
  bool converted = false;  // the file was of the other byte order
  bool short_entries = false;
  uint32_t record_count = 0;
  uint32_t dir_size = 0;
  uint32_t dir_offset = 0;
  uint32_t end_of_data = 0;
};

// Reads and checks the image of a file of `length` bytes: every count, size
// and offset is held against the length before anything is allocated. 0, or
// -1 with the reason in `reason`.
int pk_read_header_image(PkReadAt read, void* context, uint32_t length, PkHeaderImage* out,
                         std::string* reason);

// Record j's place in the image's directory (j below record_count). Records
// of size 0 are empty and have no place to copy.
PkRecordPlace pk_record_place(const PkHeaderImage& image, uint32_t j);
// Every record's place as read, taken before any is given a new one (in a
// packaged directory a record's new place also moves the next one's start).
std::vector<PkRecordPlace> pk_record_places(const PkHeaderImage& image);
// The bytes before record 0 (the reserved header area of segment 0).
uint32_t pk_header_area(const PkHeaderImage& image);
// Whether the directory lies inside the header area (else it follows the
// records and is written after them).
bool pk_directory_in_header_area(const PkHeaderImage& image);
// Gives record j its new offset (its size is unchanged); for a packaged
// directory the closing entry follows the last record.
void pk_set_record_place(PkHeaderImage* image, uint32_t j, uint32_t offset, uint32_t size);
// New directory offset and end of data.
void pk_set_directory_place(PkHeaderImage* image, uint32_t dir_offset, uint32_t end_of_data);
// The 16-byte block, the header with byte-order mark 1 and the directory,
// as they go at offsets 0, 32 and the directory offset of the written file.
void pk_encode_header(const PkHeaderImage& image, uint8_t out_signature[16], uint8_t out_header[74]);
