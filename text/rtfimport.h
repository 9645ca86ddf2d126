// Rich text and plain text import: data held in memory becomes text objects
// with styles, page by page, stored into the text object being edited or
// handed to the display store for the icon.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/kernel.h"
#include "win/types.h"

constexpr int16_t RTF_IGNORE_PAGE_BREAKS = 0x01;
constexpr int16_t RTF_SCROLLING = 0x02;
constexpr int16_t RTF_INTERACTIVE = 0x04;

// Results of rtf_import.
enum : int {
  RTF_IMPORT_DONE = 0,
  RTF_IMPORT_CANCELLED = 1,
  RTF_IMPORT_MEMORY = 2,
  RTF_IMPORT_STORE_FAILED = 3,
  RTF_IMPORT_EMPTY_PAGE = 4,
  RTF_IMPORT_EXPRESSION = 5,
  RTF_IMPORT_NO_ICON = 6,
};
constexpr int RTF_OUT_OF_MEMORY_MESSAGE = 40;

struct RtfImportJob {
  uint32_t icon;         // receives the first page; its file owns the styles
  uint32_t stored_icon;  // received the last page, 0 until one is stored
  int16_t page_number;   // pages stored so far
  TextHandle target;     // text object to insert into, or none
  win::RECT rect;
  char base_title[50];
  int16_t flags;
  int file;  // the file of the styles when there is neither target nor icon
  // The document's title, when it gives one.
  char title[50];
};

// Services the importer calls that higher subsystems install: the author's
// Cancel in the progress dialog, and storing a page without a target text
// object (into the display open for editing, the icon's display record or a
// new display icon). The page is the working text object; the hook answers
// an import result.
struct RtfImportHooks {
  bool (*cancelled)() = nullptr;
  int (*store_page)(RtfImportJob* job, TextHandle page, int page_index) = nullptr;
};
RtfImportHooks& rtf_import_hooks();

// Imports length bytes (rich text when they begin with a group and the rtf
// word, else plain text); an import result.
int rtf_import(TextHandle target, const void* data, int32_t length, win::POINT insertion, RtfImportJob* job);
// The result as callers of the block and file entry points see it.
int rtf_map_result(int result);
// A memory block's data into the target (or the icon): a mapped result; an
// interactive import that runs out of memory says so (message 40).
int rtf_import_block(TextHandle target, win::HGLOBAL block, uint32_t icon, int flags);
