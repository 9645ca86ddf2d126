// The program-file operations of the resource module: finding a resource of
// a 16-bit program file and exchanging the contents of two resources of
// equal length. Offsets and lengths read from the file are held against
// its length.
#pragma once

#include <cstdint>

#include "fileops/pef.h"

constexpr int RESED_DIFFERENT_LENGTHS = 5000;

// Resource `type`, `id` of a 16-bit program file: 1 with its file offset
// and length (both inside the file), 0 when not found or not of that
// format.
int resed_ne_find_resource(const ExeIo& io, uint16_t type, uint16_t id, uint32_t* offset, uint32_t* length);
// Writes each of the two ranges' bytes in the other's place: 0, 5000 when
// the lengths differ, or PEF_IO when a read or write fails.
int resed_swap_resources(const ExeIo& io, uint32_t offset_a, uint32_t length_a, uint32_t offset_b,
                         uint32_t length_b);
