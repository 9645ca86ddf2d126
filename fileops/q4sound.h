// Stored sounds of earlier versions cut again into chunks of the current
// size, and the check that the file has record numbers enough for them.
#pragma once

#include <cstdint>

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
// The same for the sound of every state of every button of the file, each
// state's list stored again (before its old chunks go) and the button's
// sound checksum made anew. 0, 5000 for a damaged list or header, or the
// record manager's error.
int q4_resize_button_sounds(int file);
// The version step: every sound icon's chunks resized, then every button
// state's; its work units.
int q4_resize_step(ConvertStep* step);
int q4_resize_step_work(int file);

// The older 50-byte sound header (a 10-byte extended-precision sample rate
// at 28) and what follows it, in the current 48-byte form: the rate a
// double, everything behind it two bytes lower. A new block of length - 2
// bytes (*new_length), or null when memory runs out or `length` is below
// 50.
win::HGLOBAL snd_header_upgrade(const uint8_t* old, uint32_t length, uint32_t* new_length);
// Whether some button of the file keeps state data.
bool q4_has_button_state_data(int file);
// The version step that brings the header of every button state's sound
// into the current form; 5000 for a header shorter than the old form's.
int q4_upgrade_button_headers(ConvertStep* step);
bool q4_button_headers_needed(int file);
