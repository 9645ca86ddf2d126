// The media export's job: the export folder, the option words the Export
// Media dialog fills, and the list of files written for one icon's picture,
// which the relinking reads back in the order of the picture's items.
#pragma once

#include <cstdint>

#include "frame/fspglue.h"
#include "win/types.h"

constexpr int EXP_FOLDER_SIZE = 261;
// Bytes of an entry's item data: a linked item's display-object record and
// the two-byte value behind it.
constexpr int EXP_ITEM_DATA_SIZE = 162;
constexpr int EXP_ENTRY_STEP = 50;

// The option words, by their place.
enum : int {
  EXP_W_RUN = 0,        // set by a successful OK
  EXP_W_SCOPE = 1,      // 1 every icon, 0 the selected ones
  EXP_W_LINK = 2,       // link the icons to the written files (the entry list is in use)
  EXP_W_COUNT = 3,      // items the counting pass found
  EXP_W_POSITION = 4,   // progress position
  EXP_W_RANGE = 5,      // progress range
  EXP_W_LAST_ICON = 6,  // icon last named in the progress, -1 none
  EXP_W_CANCEL = 7,
  EXP_W_START = 8,     // the start icon
  EXP_W_COUNTING = 9,  // counting pass flag
  EXP_WORDS = 10
};

struct ExportEntry {
  FilePath* path;  // owned; none for an item whose media was linked already
  uint8_t data[EXP_ITEM_DATA_SIZE];
  int32_t has_rect;
  win::RECT rect;
};

struct ExportJob {
  char folder[EXP_FOLDER_SIZE];
  char saved_folder[EXP_FOLDER_SIZE];  // the folder before a movie's export extended it
  int32_t words[EXP_WORDS];
  ExportEntry* entries;
  int32_t capacity;
  int32_t count;
  int32_t spare;
};

// The folder read from the settings, the texts emptied and the words set;
// `root` is the running file's first icon.
void exp_job_init(ExportJob* job, uint32_t root);
// Frees every entry's path and the block; with the list switched on, a new
// block of 50 zeroed entries.
void exp_reset_entries(ExportJob* job);
void exp_free_entries(ExportJob* job);
// Takes `path`; `data` is EXP_ITEM_DATA_SIZE bytes or none. Nothing is added
// (and 0 answered, the path left to the caller) when a bigger block cannot
// be had; else 1.
int exp_add_entry(ExportJob* job, FilePath* path, const void* data, int has_rect, const win::RECT* rect);
FilePath* exp_entry_path(const ExportJob* job, int index);
uint8_t* exp_entry_data(ExportJob* job, int index);
const win::RECT* exp_entry_rect(const ExportJob* job, int index);
