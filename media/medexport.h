// Exporting a medium's bytes to a file: written whole into a temporary
// file beside the target, flushed, then renamed over it, so that an
// existing file stays as it was until the new one is complete and a
// failure or Cancel leaves only the old file.
#pragma once

#include <cstdint>
#include <vector>

#include "media/meddata.h"

// The stream's bytes (appended to an existing file with `append`). 5015
// for linked and temporary media and for a write that fell short; the
// media-export cancel flag ends it with 8015.
int med_data_export_to_file(MediaData* m, const char* path, int append);
// A chunked sound as a WAVE file: the header built from the sound header
// (`length` bytes), then the samples. 8006 for media that are no chunked
// sound.
int med_data_export_sound(MediaData* m, const char* path, const uint8_t* header, uint32_t length);

// The bytes the two exports above would write, collected into `out` for a
// writer that places the file itself: the stream's bytes, or a chunked
// sound's WAVE header and samples. The same answers (no append); the
// cancel flag is looked at between reads.
int med_data_export_bytes(MediaData* m, std::vector<uint8_t>* out);
int med_data_export_sound_bytes(MediaData* m, const uint8_t* header, uint32_t length,
                                std::vector<uint8_t>* out);
