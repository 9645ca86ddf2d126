// Paste Special on a host without OLE: the paste entries built from a
// caller's list of clipboard formats (names, result texts, media, flags),
// and the dialog of ours that offers those the clipboard holds; only the
// plain formats can be chosen, since no OLE object can be made.
#pragma once

#include <cstdint>

#include "win/kernel.h"

constexpr int OLE_PASTE_DIALOG = 2140;
constexpr int OLE_PASTE_HELP_CONTEXT = 7131;
constexpr int OLE_PASTE_MAX_ENTRIES = 32;

struct OlePasteEntry {
  uint32_t format;
  uint32_t medium;  // TYMED_*
  char name[64];
  char result[64];
  uint32_t flags;
};

// The display editor's own clipboard format (0: none registered yet).
void ole_set_editor_clip_format(uint32_t format);
uint32_t ole_editor_clip_format();

// Entries for the formats of the zero-terminated list (formats without an
// entry are skipped and do not count), at most `room`: their number.
int ole_paste_entries(const uint32_t* formats, OlePasteEntry* out, int room);
// Runs Paste Special over the clipboard: the chosen clipboard format, or 0
// when cancelled or nothing could be chosen. No icon picture is ever made
// here (none).
uint32_t ole_paste_special(const uint32_t* formats, win::HGLOBAL* icon);
