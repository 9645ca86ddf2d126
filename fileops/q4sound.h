// Stored sounds of earlier versions cut again into chunks of the current
// size, and the check that the file has record numbers enough for them.
#pragma once

#include "store/chunk.h"
#include "store/node.h"

struct ConvertStep;

// Record types of sound chunks: a sound header chunk, the data chunks that
// follow one, and plain sound data.
constexpr int16_t Q4_SOUND_HEADER = 54;
constexpr int16_t Q4_SOUND_AFTER_HEADER = 55;
constexpr int16_t Q4_SOUND_DATA = 60;
// Said when the resized chunks would not fit the file's record numbers.
constexpr int Q4_MSG_TOO_LARGE = 277;

// The chunks of 4096 bytes a sound list needs: its data (less a leading
// header chunk) in 4096-byte chunks, plus the header's own.
int q4_sound_chunk_count(ChunkList list);
// The icon's sound, when it is a sound icon of its own (not linked to a
// library), stored again in chunks of 4096 bytes: behind a header chunk
// (whose chunk size becomes 4096) as data-after-header chunks, else as
// plain data chunks. 0, or the error (the old chunks are kept on failure).
int q4_resize_sound_chunks(IconId icon);
// 0 when the resized sounds of the file's icons fit its record numbers;
// else message 277 and 1223, so the conversion stops without a further
// report.
int q4_check_size(int file);
// The version step: every sound icon's chunks resized.
int q4_resize_step(ConvertStep* step);
