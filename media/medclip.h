// Media objects imported into icons: the clipboard's contents (and any
// other media object of the viewer services) by the category chosen for
// them, pictures as media elements of the display's picture, rich text
// through the text engine's reader, into a given icon or the display open
// for editing.
#pragma once

#include <cstdint>

#include "host/vokabi.h"
#include "media/medimp.h"
#include "store/node.h"
#include "store/record.h"
#include "win/types.h"

struct MediaImportRequest {
  VokInterface* media = nullptr;
  uint16_t options = 0;  // MED_IMPORT_LINK: only an OLE object can be linked
  IconId icon = 0;
  bool has_point = false;
  win::POINT point{};
  uint32_t category = 0;  // 0: detect (mask 31)
  uint32_t format = 0;    // 0: choose under the category
  bool show_errors = false;
  bool centre = false;  // without a point: centred in the presentation window
};

// True when the request's category is OLE or it stores its media, and the
// category (detected when missing) fits the icon.
bool med_media_fits_icon(MediaImportRequest* request);

// Imports the object into the icon: 0; 5004 when its category does not fit
// the icon or no branch takes it; 8006 when the icon is the display open
// for editing (med_import_media_to_current takes that one); 8014 for OLE
// objects (no container on this host); the format choice's, the media
// services' and the text reader's failures.
int med_import_media(ImportContext* context, const MediaImportRequest* request);

// The same into the display open for editing, which is stored first and
// opened again with the import: 8006 when none is open or it cannot be
// stored.
int med_import_media_to_current(ImportContext* context, VokInterface* media, uint16_t options,
                                const win::POINT* position, uint32_t category, uint32_t format,
                                bool show_errors);

// The object into a window as med_import_one puts a file there: its
// category detected, a new icon (named "Untitled") at the paste hand of the
// map window that shows it or in a library window, taken away again when
// the import fails; the presentation window takes it into the display open
// for editing.
int med_import_media_into_window(ImportContext* context, win::HWND window, VokInterface* media,
                                 uint16_t options, uint32_t format, bool show_errors);

// The clipboard's contents into the display open for editing, errors
// shown; with `link_only` only an OLE object would fit. 8006 when the
// clipboard gives no media object, 8011 without the media services.
int med_import_clipboard_media(ImportContext* context, bool link_only, const win::POINT* position,
                               uint32_t category, uint32_t format);

// The clipboard's contents as a new media object (one reference) of the
// media services: 0, 8011 without them, or their failure mapped.
int med_clipboard_media(VokInterface** out);

// The clipboard formats the media services take from the clipboard (the
// device-independent and device bitmaps, metafile pictures and rich text,
// each while the services know it), at most `room`: 0 with their number,
// 8011 without the services.
int med_clipboard_formats(uint32_t* out, int room, int* count);
// Whether the media services take that clipboard format.
bool med_accepts_format(uint32_t clipboard_format);
// The clipboard's contents in that clipboard format (0: the best one) into
// the display open for editing at the point, errors shown: 0 or an error.
int med_import_clipboard(uint32_t clipboard_format, const win::POINT* point);

// Where med_clipboard_display_record put the picture.
struct MedClipRecord {
  RecordId record = 0;
  int file = 0;
};
// The clipboard's picture stored as a display record of its own in the
// icon's file (button images): one media element holding the picture's
// bytes itself (memory media), centred in the presentation window, drawn
// in mode 0. `format` is the media services' id of a picture format the
// clipboard offers, or 0 for the best one (a bitmap, else a metafile
// picture). 0 with the record; 8013 for another format or data that is not
// what it claims; 8006 when the clipboard holds no picture; 8011 without
// the media services; 8 when the record cannot be written.
int med_clipboard_display_record(ImportContext* context, MedClipRecord* out, IconId icon, uint32_t format);

// The clipboard's picture as a new picture of the icon's file, for a
// button's image: med_clipboard_display_record makes the display record,
// which is read back into a block the caller frees and then deleted, so the
// file keeps nothing of the paste. `format` as there. 0 with the picture
// and its file, else that function's answer.
int imp_clipboard_picture(ImportContext* context, win::HGLOBAL* picture, int* file, IconId icon,
                          uint32_t format);
