// Media export: the bitmaps of display and interaction icons, the media
// items of their pictures and the sounds of sound icons written to files in
// a chosen folder, named from the icons' titles, and the sounds linked back
// from their icons; the naming, the crash-safe placing of each file, the
// extension a format takes, and the progress shown while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/dib.h"
#include "engine/expjob.h"
#include "media/medshow.h"
#include "store/node.h"
#include "win/kernel.h"

// Answers beyond the file layer's.
constexpr int EXP_ERR_MEMORY = 8;
constexpr int EXP_ERR_TOO_MANY = 21;  // more bitmaps in one picture than can be handled
constexpr int EXP_ERR_PALETTE = 4;    // no palette buffer, or none the picture set
constexpr int EXP_ERR_DATA = 5000;    // the icon's data cannot be read
constexpr int EXP_ERR_NO_PICTURE = 5002;
constexpr int EXP_ERR_SHORT_WRITE = 5015;
constexpr int EXP_ERR_PLACE = 8006;  // no free name, or a file outside the chosen folder
constexpr int EXP_ERR_NO_EXTENSION = 8011;
constexpr int EXP_ERR_CANCELLED = 8015;
// Bitmaps of one picture, with the palette buffers made for them, that an
// export takes; the next answers 21.
constexpr int EXP_MAX_BITMAPS = 2000;
constexpr int EXP_MAX_TRIES = 1000;

constexpr int EXP_MESSAGE_FAILED = 272;
constexpr int EXP_MESSAGE_NOTHING = 273;
constexpr int EXP_STRING_UNTITLED = 1232;
constexpr int EXP_STRING_TITLE = 8784;
constexpr int EXP_STRING_ICON = 8785;
constexpr int EXP_STRING_FRAME = 8786;

// An entry's item data: the display-object record of the linked media
// element that takes an exported item's place. Its head gives the record's
// length (EXP_ITEM_DATA_SIZE), the display editor's message function for
// media elements, the flags of a new object (EXP_ITEM_FLAGS) and where the
// item stands in the display; the element's fields give its kind (0) and
// the drawing mode and two fill colours the picture had set for the item.
// The rest of the record is zero. An entry for an item whose media was
// linked already has no path and no record is read from it.
constexpr uint16_t EXP_ITEM_FLAGS = 21;
#pragma pack(push, 2)
struct ExportItemRecord {
  MedElementObject object;
  uint8_t spare[EXP_ITEM_DATA_SIZE - sizeof(MedElementObject)];
};
#pragma pack(pop)
static_assert(sizeof(ExportItemRecord) == EXP_ITEM_DATA_SIZE);
// The record for an item standing at `rect` drawn with the mode and
// colours given.
void ex_item_record(ExportItemRecord* out, const win::RECT& rect, uint8_t mode, uint32_t fill_fg,
                    uint32_t fill_bg);
// Whether item data read back is such a record (length, message function,
// flags and element kind as made above).
bool ex_item_record_sound(const ExportItemRecord& record);

// The settings key (section "Directory", key "Export").
int ex_export_get_folder(char* buffer, int size);
int ex_export_set_folder(const char* folder);

// The program's one job, made on first use for the running file (or file
// 1), kept until ex_export_job_free.
ExportJob* ex_export_job();
void ex_export_job_free();

// The whole command over the job's scope: 0, or the first error reported.
int ex_export_media(ExportJob* job);
// One visited icon: 1 to go on, 0 to stop.
int ex_export_icon(ExportJob* job, IconId icon);
void ex_export_error(int error, IconId icon);
int ex_export_pictures(ExportJob* job, IconId icon);
// Rebuilds the icon's picture with each exported item linked to its file
// (the job's entries, in the order of the items). 0, or 8006 with the
// icon's graphics as they were.
int ex_link_exported_pictures(ExportJob* job, IconId icon);
int ex_export_sound(ExportJob* job, IconId icon);
// Movies whose frames are kept in the piece (format 4098): with `count`,
// the number of frames goes out; else the frames are written, numbered,
// into a new sub-folder of the job's folder named from the icon's title.
// 0 for any other movie, which counts nothing.
int ex_export_movie(ExportJob* job, IconId icon, int32_t* count);
struct FmPlay;
int ex_export_frames(ExportJob* job, IconId icon, FmPlay* play);

// One bitmap of a picture: its 40-byte header and bits as the item keeps
// them, the palette buffer the picture set (1,064 bytes: header room and
// 256 entries) or none, the picture's two fill colours, and the item's
// rectangles. The file's path goes out (the caller frees it) when one was
// written. 0, or 4 (no palette), 8006, 5015 and the file layer's errors.
struct ExportBitmap {
  const uint8_t* header = nullptr;  // 40 bytes
  const uint8_t* bits = nullptr;
  size_t bits_size = 0;
  const uint8_t* palette = nullptr;  // none: the picture set no palette
  uint32_t fill_fg = 0;              // opcode 6, colour 1 of a 1-bit bitmap
  uint32_t fill_bg = 0;              // opcode 14, colour 0
};
int ex_export_bitmap(ExportJob* job, IconId icon, const ExportBitmap& bitmap, std::string* written);
// The BMP file's bytes for such a bitmap (what ex_export_bitmap writes):
// 0, 4 without the palette its depth needs, 5000 for a header or bits that
// do not hold together.
int ex_bitmap_file_bytes(const ExportBitmap& bitmap, std::string* file);

// The bytes of a BMP file for a device-independent bitmap held whole in
// `dib` (header, colour table or bit-field masks, bits): 0, or 5000 when
// the header is not sound or the bytes do not hold all it announces.
int ex_bmp_file_bytes(const uint8_t* dib, size_t size, std::string* out);
// Writes the bitmap block as a BMP file under exactly `path`, never over
// an existing name (80 then). 0 or an error; nothing is left on failure.
int ex_write_bmp(win::HGLOBAL dib, const char* path);

// Naming. A title's unusable characters become '_' (also '.', digits and
// spaces when asked); a double-byte character goes whole.
void ex_clean_name(char* text, int dots, int digits, int spaces);
// The first free name in `folder` for the icon's title and `extension`:
// numbered names are the title's first four characters and the counter in
// four digits; plain names the title, then the title and the counter. The
// counter goes out past the name given. 0 or 8006 after 1000 names taken.
int ex_unique_export_path(std::string* out, const char* folder, IconId icon, const char* extension,
                          int numbered, int spaces, int32_t* counter);
// Extends the job's folder by a new sub-folder named from the icon's title
// (the old folder kept for ex_export_restore_folder). 0 or 8006.
int ex_export_name_prefix(ExportJob* job, IconId icon);
void ex_export_restore_folder(ExportJob* job);
// The extension the media-format service gives the format (".png"); 0, or
// 8011 when it names none, or the service's failure mapped.
int ex_format_extension(const char* format, char* buffer, int size);

// Places `bytes` as a new file in `folder`: written whole under a
// temporary name there, flushed, checked to lie in the folder itself, then
// renamed onto the first free name that `naming` gives (a name taken in the
// meantime moves on to the next), and the folder flushed. The temporary
// file is all a failure or a cancel removes. 0 with the path, or an error.
struct ExportNaming {
  const char* folder = "";
  IconId icon = 0;
  const char* extension = "";
  int numbered = 0;
  int32_t* counter = nullptr;  // numbered names
};
int ex_place_file(ExportJob* job, const ExportNaming& naming, const uint8_t* bytes, size_t size,
                  std::string* written);

// Tests only: called at the two moments another program could take a
// name from under the export: with the temporary name before the file is
// made there (EXP_RACE_CREATE) and with the chosen name before the written
// file is renamed onto it (EXP_RACE_RENAME). Null (the default): nothing.
enum : int { EXP_RACE_CREATE = 0, EXP_RACE_RENAME = 1 };
using ExportRaceHook = void (*)(int moment, const char* path);
void ex_set_race_hook(ExportRaceHook hook);

// Progress.
void ex_export_progress_open(ExportJob* job);
void ex_export_progress(ExportJob* job, IconId icon, int32_t frame, int32_t percent);
void ex_export_progress_close(ExportJob* job);

// What the media objects call while they write a file for the export: the
// job's cancel flag (messages pumped), and the percentage written.
int ex_media_export_cancelled();
void ex_media_export_progress(uint32_t icon, int percent);
