// Storing the pages of a rich text or plain text import that has no target
// text object: into the display open for editing, into the icon's display
// record as a picture of one text object, and, for every further page, into
// a new display icon titled after the document.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "text/rtfimport.h"

// Stores the page (the working text object, laid out at the job's page
// rectangle) for the job: an import result. The first page goes to the
// job's icon, later ones to new display icons linked after the last one.
int rtf_store_display_page(RtfImportJob* job, TextHandle page, int page_index);

// The page as a picture of one text item at its layout rectangle, in the
// file's terms; none when memory runs out (*memory set) or the text cannot
// be packed.
win::HGLOBAL rtf_page_picture(TextHandle page, int file, bool* memory);
// Replaces the icon's display record with the picture (which the record
// keeps on success, else it is freed) and marks the icon's word index for
// rebuilding: an import result.
int rtf_store_icon_picture(uint32_t icon, win::HGLOBAL picture);

// The base of further pages' titles: the text cut to 49 characters with its
// trailing decimal digits removed.
void rtf_base_title(const char* text, char* out, int size);
