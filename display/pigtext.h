// Services the host hands a picture importer library: the text service,
// through which the importer makes, fills, styles, measures and packs a text
// object (and imports a text or rich text file), and the preview, which
// draws a picture scaled down to fit a frame, centred, its aspect kept.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/gdi.h"
#include "win/types.h"

constexpr uint32_t PIG_TEXT_SERVICE_VERSION = 2000;
constexpr uint32_t PIG_TEXT_KEEP_EXPRESSIONS = 0x01;  // option: pack expressions unresolved

struct PigTextService;
using PigTextCallback = int (*)(PigTextService* service, int message, int32_t value, void* data);

struct PigTextService {
  uint32_t version;
  PigTextCallback callback;
  uint32_t owner;  // IconId whose file receives the text object
  TextHandle text;
  uint32_t options;
  int16_t flags;     // the import job's flags for message 24
  int32_t imported;  // a file import has run (its result is held)
};

// Message 4's data.
struct PigTextFont {
  const char* face;  // or null
  int32_t size;
  int32_t mapped;
};
// Message 16's data.
struct PigTextMeasure {
  const char* text;
  int32_t length;
  win::RECT box;
};
// Message 21's data.
struct PigTextPack {
  int16_t start;
  int16_t end;
  win::HGLOBAL record;
  uint32_t size;
};

void pig_text_service_init(PigTextService* service, uint32_t owner);
int pig_text_service_call(PigTextService* service, int message, int32_t value, void* data);

// A text or rich text file imported into the service's owner icon: 0 done,
// 1 not opened or read, 2 empty, 3 no memory, else an import's mapped
// result; 0 at once when the service holds a result already.
int rtf_import_file(const char* path, void* data, PigTextService* service);

// The scale (percent) and the drawn rectangle of a picture whose origin
// rectangle is width by height in the frame; 0 when the picture has no
// area to draw.
double pig_preview_layout(int32_t width, int32_t height, const win::RECT* frame, win::RECT* drawn);
// Draws the picture as a preview; the scale, or 0 when nothing could be
// drawn, then with the error flag set message 11 is shown (argument 6) and
// the flag cleared.
double pig_preview_draw(win::HDC dc, const win::RECT* frame, win::HGLOBAL picture, int file, int mode,
                        int* error_flag);
