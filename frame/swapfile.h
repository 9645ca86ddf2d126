// Byte-order conversion of the structures of a record file itself: the
// signature block, the header and the directory entries of every version.
// Each call switches the conversion on for its own duration.
#pragma once

#include <cstdint>

// The 74-byte header: its eight 32-bit fields and the 16-bit fields at 32
// and 54.
void swapfile_header(void* header);
// A 30-byte version-5 directory entry.
void swapfile_dir_entry(void* entry);
// A 10-byte entry of a packaged directory.
void swapfile_packaged_entry(void* entry);
// A 10-byte version-2 entry, or a 16-byte version-3 or version-4 entry.
void swapfile_old_entry(void* entry, uint32_t version);
// The 16-byte signature block: its program version and format number (the
// four characters and their check word are compared as bytes).
void swapfile_signature_block(void* block);
