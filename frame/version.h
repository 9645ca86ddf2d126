// The system version record and the tests built on it, and the program's own
// version text and version stamp.
#pragma once

#include <cstdint>

#include "win/kernel.h"

// Made once, zero-filled, kept for the program's life (288 bytes).
struct OsVersion {
  uint16_t first_word;  // never set: always 0
  uint16_t windows95;   // the 9x line below 4.10
  uint16_t windows98;   // the 9x line from 4.10 on
  uint16_t nt;
  uint16_t win32s;
  uint16_t reserved;
  uint32_t major;
  uint32_t minor;
  char text[256];
  uint32_t text_length;
  uint8_t spare[8];
};
static_assert(sizeof(OsVersion) == 288, "the version record keeps its size");

// The record, or null when it cannot be allocated.
const OsVersion* ut_os_version();
// Fills a record from the system's answers: `extended` is the extended
// version query's answer (null when that query failed), `old_version` the
// older call's value (low byte major, next byte minor, high bit: not NT).
void ut_os_version_fill(OsVersion* record, const win::OSVERSIONINFOA* extended, uint32_t old_version);
// Drops the record so that the next query makes it again (tests).
void ut_os_version_reset();
// Uses the given record in place of the system's (tests); null drops it.
void ut_os_version_set_for_test(const OsVersion* record);

int ut_has_v4_shell();
int ut_explorer_dialogs();
int ut_is_windows_nt();
int ut_os_first_word();
int ut_3d_look();
void ut_os_version_text(char* buffer, int size);

// "%s (%s)%s": the version (strings 3, 4, 1, 5, 6), the processor word and
// the code-page mark; empty when a part is missing.
void ut_version_text(char* buffer, int size, int with_processor);
void ut_program_version_text(char* buffer, int size);
// The 32-bit stamp of resource type 260, name 1; a missing stamp is fatal.
uint32_t ut_version_stamp();
// The byte order of a record file's 16-byte signature block.
void ut_swap_signature_block(void* block);
