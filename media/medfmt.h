// The media format registry: which formats the plug-in components register
// for the media-format interface, read through the viewer services to name
// a file's format by its extension, give a format its import category,
// list the formats that can be pasted, and build the import dialog's
// file-type filter.
#pragma once

#include <cstdint>

#include "host/vokabi.h"

// Import categories.
constexpr uint32_t MED_CAT_IMAGE = 1;
constexpr uint32_t MED_CAT_SOUND = 2;
constexpr uint32_t MED_CAT_MOVIE = 4;
constexpr uint32_t MED_CAT_TEXT = 8;
constexpr uint32_t MED_CAT_VECTOR = 16;
constexpr uint32_t MED_CAT_OLE = 32;
constexpr uint32_t MED_CAT_UNKNOWN = 64;

constexpr uint32_t MED_STRING_TEXT_FILTER = 8184;
constexpr uint32_t MED_STRING_ALL_AVAILABLE = 8177;
// Dictionary values are read into buffers of this size.
constexpr int MED_REG_VALUE_SIZE = 256;
// The movie importers' and the movie drivers' parts of the filter.
constexpr int MED_MOVIE_FILTER_SIZE = 400;

// The viewer services, made and started on first use and kept until
// medfmt_shutdown; null when the component is not available.
VokInterface* med_viewer_services();
void medfmt_shutdown();

// The registry's category number for a FormatCategory text; with
// `movies`, "Movie" counts, else it is unknown as well.
uint32_t med_category_of_text(const char* text, bool movies);

// The format name for a file by its extension: 0, 8004 (no text or no
// output), 8011 (no viewer services) or 8006 (no registration found).
int med_format_by_extension(const char* path, char* name, int size);
// True when a registration reads the media object in that format and its
// category is in the mask; the category is handed out.
bool med_format_category(uint32_t format, VokInterface* media, uint32_t mask, uint32_t* category);
// The format ids that can be pasted or dropped as images or sounds, and
// the 32-bit entries their registrations give; either array may be null.
// 0 or the mapped result of the last component call.
int med_accepted_formats(uint32_t mask, uint16_t* ids, int room, int* count, uint32_t* entries,
                         int entries_room, int* entries_count);
// Clipboard formats and media format ids are one numbering.
inline uint32_t med_format_for_clipboard(uint32_t clipboard_format) {
  return clipboard_format;
}
// True when the media services can name the format.
bool med_format_known(uint32_t format);
// The import dialog's file-type filter for a category mask: 0, or 8 when
// the work block cannot be had. Always terminated within `size`.
int med_import_filter(uint32_t mask, char* out, int size);
// Puts the all-available entry (the title, then every entry's patterns
// joined with ";") in front of `filters`... into `out`: true when
// everything fit; the number of pattern parts seen is handed out.
bool med_all_available_filter(char* out, int size, const char* filters, const char* title, int* count);

// The ids of the well-known clipboard formats as the media services name
// them (0 when unknown).
uint32_t med_format_id_of(const char* name);
