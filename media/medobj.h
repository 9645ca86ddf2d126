// Media that arrives as a media object of the viewer services (the
// clipboard's contents, data from other programs): choosing the format to
// import under a set of categories, finding one format among an object's,
// and converting the clipboard formats the media services cannot read
// themselves (device-independent bitmaps, PICT pictures, metafile
// pictures) into the bytes of formats they can.
#pragma once

#include <cstdint>

#include "components/viewer/vwcom.h"
#include "host/vokabi.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"

constexpr int MED_BMP_FILE_HEADER_SIZE = 14;
constexpr int MED_PICT_PREAMBLE = 512;
constexpr int MED_PICT_HEADER_SIZE = 10;  // picture size and frame
constexpr int MED_PLACEABLE_HEADER_SIZE = 22;
constexpr uint32_t MED_PLACEABLE_KEY = 0x9AC6CDD7u;

// The ids of the well-known formats that the format choice asks for, in
// that order; an id that could not be had is 0, as are all after it.
struct MedKnownFormats {
  uint32_t bitmap = 0;
  uint32_t dib = 0;
  uint32_t rich_text = 0;
  uint32_t metafile = 0;
};
MedKnownFormats med_known_formats();

// A format record as the system builds one for an id.
VwFormatRecord med_format_record(uint32_t format);

// Finds the format among the object's: 0 with its record copied and its
// name (when a buffer is given), 8013 when the object does not offer it,
// else a component failure mapped.
int med_find_media_format(VokInterface* media, uint32_t format, VwFormatRecord* record, char* name, int size);
// True when the format is a picture format the media services can turn
// into a picture for the object.
bool med_format_convertible(VokInterface* media, uint32_t format);
// Chooses the format to import under the category mask: 0 with the record,
// its name and category; 8011 without viewer services, 8004 for missing
// arguments, 8006 when nothing fits.
int med_choose_media_format(uint32_t mask, VokInterface* media, VwFormatRecord* record, char* name, int size,
                            uint32_t* category);
// The category of the format chosen under the mask (64 when none).
int med_media_category(uint32_t mask, VokInterface* media, uint32_t* category);

// The object's data in the format at the start of one new block of
// `spare` more bytes (zeroed): 0 with the block and the data's size, or
// a component failure mapped (out of memory 8).
int med_media_data_block(VokInterface* media, const VwFormatRecord* record, win::HGLOBAL* out, uint32_t* size,
                         uint32_t spare);

// Writes the 14-byte BMP file header: "BM", the file size, the offset of the
// bits (`data_offset` being the header and colour table's length).
void med_bmp_file_header(uint8_t* out, uint32_t data_offset, uint32_t image_size);
// A BMP file made of a packed DIB of `size` bytes (a new block): 0, 8013
// when the header, colour table and image do not fit the bytes, 8 when
// memory runs out.
int med_dib_to_bmp(const uint8_t* dib, uint32_t size, win::HGLOBAL* out, uint32_t* out_size);
// A PICT file made of PICT data: the data behind a zeroed 512-byte
// preamble; 8013 when the data is shorter than its header.
int med_pict_to_file(const uint8_t* pict, uint32_t size, win::HGLOBAL* out, uint32_t* out_size);
// A placeable metafile made of a metafile picture: the 22-byte header and
// the metafile's bits; 8004 for an empty or negative metafile, 8013 for a
// metafile larger than the program takes, 8006 for a short copy, 8 when
// memory runs out.
int med_placeable_metafile(const win::METAFILEPICT* picture, win::HGLOBAL* out, uint32_t* out_size);
// The same for the raw bytes of a METAFILEPICT block handed over by another
// program; 8013 when the block is not one.
int med_placeable_from_block(const uint8_t* block, uint32_t size, win::HGLOBAL* out, uint32_t* out_size);
// Largest metafile the converter takes.
constexpr uint32_t MED_METAFILE_LIMIT = 64u << 20;

// The converted bytes as host memory streams (the stream and its set-up
// interface, each one reference; the stream owns the block). A DIB block;
// a medium's PICT data; a medium's metafile picture. 0, or the converter's
// or the component's failure (nothing is handed out then).
int med_dib_stream(win::HGLOBAL dib, VokInterface** stream, VokInterface** setup);
int med_pict_stream(VokInterface* media, const VwFormatRecord* record, VokInterface** stream,
                    VokInterface** setup);
int med_metafile_stream(VokInterface* media, const VwFormatRecord* record, VokInterface** stream,
                        VokInterface** setup);
