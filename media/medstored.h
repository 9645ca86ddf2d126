// The stored data of media elements kept inside pictures (a picture's
// media item holds an element's stored block): released with the picture
// and counted into its size.
#pragma once

#include <cstdint>

// Loads the block as an element of `owner` and discards what it stores
// (its data record or chunks and its location blocks); 0, or the load's
// error with nothing discarded.
int med_release_stored(uint32_t owner, const void* data, uint32_t size);
// The medium kind a stored block names (MED_RECORD, MED_CHUNKED, ...); 0
// for a block too short to hold one. Read from the head only: the block is
// not loaded.
int16_t med_stored_kind(const void* data, uint32_t size);
// The bytes of the data record a stored block of kind 2 names; 0 for other
// kinds and for blocks that do not load.
uint32_t med_stored_size(uint32_t owner, const void* data, uint32_t size);
// Where a stored block's medium lives: the icon tag its location refers to
// (0 for an embedded location, whose tag loading compiled is deleted again
// since only reading was asked) and whether the medium is a linked file;
// 0, or the load's error with *tag 0 and *linked false.
int med_stored_location(uint32_t owner, const void* data, uint32_t size, int16_t* tag, bool* linked);
// Whether two stored blocks name the same medium: the same kind and the
// same payload, whatever their names, display modes and alignments (an
// edited item keeps its medium); blocks too short to read are compared
// whole.
bool med_stored_same_media(const void* a, uint32_t a_size, const void* b, uint32_t b_size);
