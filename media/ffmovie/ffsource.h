// A movie file decoded frame by frame for the movie driver: read through
// the platform's file calls, opened only with the demuxers and decoders of
// the driver's kinds, its frames counted, numbered from 0 in showing order
// and converted to 32-bit pixels at any size; its sound track the same way
// on a reader of its own.
#pragma once

#include <cstdint>
#include <vector>

struct FfSource;
struct AVFrame;
struct AVCodecContext;

// The largest side of a frame the driver takes.
constexpr int FFS_MAX_SIDE = 8192;

// Opens the file and counts its frames; null when it is not a movie of
// the driver's kinds, has no picture or its pictures are too large.
FfSource* ffs_open(const char* path);
void ffs_close(FfSource* s);
int ffs_width(const FfSource* s);
int ffs_height(const FfSource* s);
int32_t ffs_frame_count(const FfSource* s);
// Frames a second (a finite number above 0).
double ffs_tempo(const FfSource* s);
// Decodes up to the frame (from the start again when it lies behind);
// frames past the last stay on the last one decoded. The frame now held,
// -1 when none could be decoded.
int32_t ffs_seek(FfSource* s, int32_t frame);
int32_t ffs_current(const FfSource* s);
// The frame held as 32-bit pixels (blue, green, red, unused), `width` by
// `height`, rows from the top; false when there is no frame.
bool ffs_convert(FfSource* s, int width, int height, std::vector<uint8_t>* out);

// The file's first sound track on a reader of its own; null when it has
// none the driver decodes.
FfSource* ffs_open_sound(const char* path);
// The track's next decoded frame; null at its end.
const AVFrame* ffs_next_sound(FfSource* s);
// Moves the reader to a point at or before `seconds` into the track; false
// when the file cannot be sought (the reader is then where it was).
bool ffs_seek_sound(FfSource* s, double seconds);
// The time of a frame the track gave, in seconds from its start; NaN when
// the file does not say.
double ffs_sound_time(const FfSource* s, const AVFrame* f);
// Back to the start of the file; false when it no longer opens.
bool ffs_restart(FfSource* s);
const AVCodecContext* ffs_codec(const FfSource* s);
