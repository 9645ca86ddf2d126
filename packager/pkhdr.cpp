// Reading, checking and rewriting the header image of a packaged file.
#include "packager/pkhdr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/le.h"
#include "frame/swapfile.h"

namespace {

// Reads the signature block, header and directory of a packaged file through the caller's read
// function into an image that can be changed in memory. Reading brings them into little-endian
// order and checks them against the file's length, and the functions after it index the directory
// without checks of their own, relying on that. Entries come in two forms: long ones store their
// size, short ones get it from the distance to the next entry, and the place functions hide the
// difference. Changes go through the setters, which keep the image's bytes current for the final
// encoding.
constexpr uint32_t kPieceSignature = 'P' | 'C' << 8 | 'R' << 16 | static_cast<uint32_t>('S') << 24;
constexpr uint32_t kLibrarySignature = 'P' | 'L' << 8 | 'I' << 16 | static_cast<uint32_t>('B') << 24;

// Byte offsets of fields within the header, not within the file.
enum : uint32_t {
  H_END = 4,
  H_DIR_SIZE = 12,
  H_COUNT = 16,
  H_DIR_OFFSET = 20,
  H_FLAGS = 54,
  H_ORDER = 56,
};

constexpr uint64_t kMaxRecords = 0x10000;
// Slack of 1 MiB that a directory may have beyond its entries.
constexpr uint64_t kDirectorySpare = 1u << 20;

uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The second word must be the complement of the first. For a piece, a second word one lower is
// accepted too: with c = ~s - 1, ~c gives s + 1.
bool block_valid(uint32_t s, uint32_t c) {
  return ~c == s || (s == kPieceSignature && ~c == s + 1);
}

int fail(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return -1;
}

uint32_t entry_size(const PkHeaderImage& im) {
  return im.short_entries ? PK_SHORT_ENTRY : PK_LONG_ENTRY;
}

// No range check: j must be below the record count, or equal to it for the closing entry of the
// short form.
uint8_t* entry(PkHeaderImage* im, uint32_t j) {
  return im->directory.data() + static_cast<size_t>(j) * entry_size(*im);
}
const uint8_t* entry(const PkHeaderImage& im, uint32_t j) {
  return im.directory.data() + static_cast<size_t>(j) * entry_size(im);
}

}  // namespace

int pk_read_header_image(PkReadAt read, void* context, uint32_t length, PkHeaderImage* out,
                         std::string* reason) {
  *out = PkHeaderImage{};
  // 1. The signature block, in either byte order.
  if (length < PK_DIR_AT) return fail(reason, "the file is too short for a header");
  uint8_t block[PK_SIGNATURE_SIZE];
  if (!read(context, 0, block, sizeof block)) return fail(reason, "the signature block cannot be read");
  uint32_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = le_get32(block + 4 * i);
  // A block of the other byte order passes the complement check as well
  // (reversing the bytes keeps a complement a complement), so the reversed
  // block is tried whenever the first reading is not a known signature.
  auto known = [](uint32_t s) { return s == kPieceSignature || s == kLibrarySignature; };
  bool valid = block_valid(w[0], w[1]);
  if (!valid || !known(w[0])) {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) r[i] = swap32(w[i]);
    // The reversed reading wins if it gives a known signature, or if the first reading failed the
    // complement check. The second case lets an intact block of an unknown kind be reported as
    // such instead of as damaged.
    if (block_valid(r[0], r[1]) && (known(r[0]) || !valid)) {
      std::memcpy(w, r, sizeof w);
      valid = true;
    }
  }
  if (!valid) return fail(reason, "the signature block is damaged");
  if (!known(w[0])) return fail(reason, "the file is not a packaged piece or library");
  out->kind = w[0] == kPieceSignature ? PK_KIND_PIECE : PK_KIND_LIBRARY;
  // Normalizes the complement, so a piece accepted with the value one lower is kept with the exact
  // one.
  w[1] = ~w[0];
  for (int i = 0; i < 4; ++i) le_put32(out->signature + 4 * i, w[i]);

  // 2. The header, converted to native order when it is of the other.
  if (!read(context, PK_HEADER_AT, out->header, PK_HEADER_SIZE))
    return fail(reason, "the header cannot be read");
  // The header's own byte decides about its conversion, independently of whether the signature
  // block had to be reversed.
  const uint8_t order = out->header[H_ORDER];
  if (order != 0 && order != 1) {
    swapfile_header(out->header);
    out->converted = true;
  }
  out->end_of_data = le_get32(out->header + H_END);
  out->dir_size = le_get32(out->header + H_DIR_SIZE);
  out->record_count = le_get32(out->header + H_COUNT);
  out->dir_offset = le_get32(out->header + H_DIR_OFFSET);
  out->short_entries = (le_get16(out->header + H_FLAGS) & PK_FLAG_SHORT_ENTRIES) != 0;

  // 3. The directory, checked against the file before it is read.
  const uint64_t count = out->record_count;
  if (out->dir_size < 10 * count) return fail(reason, "the directory is smaller than its record count");
  // The short form needs one entry more than there are records, since the last record's size comes
  // from the entry behind it: 3 records take 4 entries.
  const uint64_t needed = out->short_entries ? (count + 1) * PK_SHORT_ENTRY : count * PK_LONG_ENTRY;
  if (needed > out->dir_size) return fail(reason, "the directory is smaller than its entries");
  // A record file holds at most 65,536 records, and its directory little
  // more than their entries.
  if (count > kMaxRecords) return fail(reason, "the record count is beyond any record file");
  // With the limit on the record count, this bounds the allocation below, whatever size the header
  // claims.
  if (out->dir_size > needed + kDirectorySpare)
    return fail(reason, "the directory is larger than its entries");
  if (out->dir_size != 0 && out->dir_offset < PK_DIR_AT)
    return fail(reason, "the directory overlaps the header");
  // The sum is formed in 64 bits; in 32 bits an offset of 0xFFFFFFF0 plus a size of 0x20 would
  // wrap to 0x10 and pass.
  if (static_cast<uint64_t>(out->dir_offset) + out->dir_size > length)
    return fail(reason, "the directory lies beyond the end of the file");
  try {
    out->directory.resize(out->dir_size);
  } catch (const std::bad_alloc&) {
    return fail(reason, "not enough memory for the directory");
  }
  if (out->dir_size && !read(context, out->dir_offset, out->directory.data(), out->dir_size))
    return fail(reason, "the directory cannot be read");
  if (out->converted) {
    // The closing entry of the short form has to be converted as well, or the last record's size
    // would be wrong.
    const uint32_t n = out->short_entries ? out->record_count + 1 : out->record_count;
    for (uint32_t j = 0; j < n; ++j) {
      if (out->short_entries) {
        swapfile_packaged_entry(entry(out, j));
      } else {
        swapfile_dir_entry(entry(out, j));
      }
    }
  }
  // Every record within the file and behind the header, their sum below 2 GiB.
  uint64_t sum = 0;
  for (uint32_t j = 0; j < out->record_count; ++j) {
    const uint8_t* e = entry(*out, j);
    uint64_t offset, size;
    if (out->short_entries) {
      offset = le_get32(e);
      const uint32_t next = le_get32(e + PK_SHORT_ENTRY);
      // Tested before the subtraction, which is unsigned and would turn a backward step into a
      // huge size.
      if (next < offset) return fail(reason, "a record has a negative size");
      size = next - offset;
    } else {
      offset = le_get32(e + 24);
      size = le_get32(e + 8);
    }
    // An empty record occupies no bytes, so its offset is not checked.
    if (size == 0) continue;
    if (offset < PK_DIR_AT) return fail(reason, "a record overlaps the header");
    if (offset + size > length) return fail(reason, "a record lies beyond the end of the file");
    sum += size;
    if (sum >= PK_SIZE_LIMIT) return fail(reason, "the records add up to 2 GiB or more");
  }
  if (pk_directory_in_header_area(*out) == false && out->dir_size != 0) {
    // A directory among the records would be overwritten by them.
    const uint64_t dir_end = static_cast<uint64_t>(out->dir_offset) + out->dir_size;
    for (uint32_t j = 0; j < out->record_count; ++j) {
      PkRecordPlace p = pk_record_place(*out, j);
      // Both ranges exclude their end: a directory from 1000 to 1200 and a record starting at 1200
      // do not overlap.
      if (p.size && p.offset < dir_end && out->dir_offset < static_cast<uint64_t>(p.offset) + p.size)
        return fail(reason, "the directory overlaps a record");
    }
  }
  return 0;
}

// Needs an image that passed reading, as the short form subtracts without a check. An empty record
// gets offset 0 in the long form but keeps its stored offset in the short one.
PkRecordPlace pk_record_place(const PkHeaderImage& im, uint32_t j) {
  const uint8_t* e = entry(im, j);
  if (im.short_entries) {
    const uint32_t offset = le_get32(e);
    return {offset, le_get32(e + PK_SHORT_ENTRY) - offset};
  }
  const uint32_t size = le_get32(e + 8);
  return {size ? le_get32(e + 24) : 0u, size};
}

// The places are copies, so they keep the old layout while the entries are being rewritten.
std::vector<PkRecordPlace> pk_record_places(const PkHeaderImage& im) {
  std::vector<PkRecordPlace> out(im.record_count);
  for (uint32_t j = 0; j < im.record_count; ++j) out[j] = pk_record_place(im, j);
  return out;
}

// Finds where the first data byte lies, as the lowest offset of a non-empty record; the records
// need not be in file order. Non-empty records at 1200 and 1000 give 1000. UINT32_MAX can stand
// for "none", because a checked record with data ends within a 32-bit length and so starts below
// it.
uint32_t pk_header_area(const PkHeaderImage& im) {
  uint32_t n = UINT32_MAX;
  for (uint32_t j = 0; j < im.record_count; ++j) {
    PkRecordPlace p = pk_record_place(im, j);
    if (p.size) n = std::min(n, p.offset);
  }
  if (n != UINT32_MAX) return n;
  // No data: the header area holds the header and a directory behind it.
  if (im.dir_size && im.dir_offset == PK_DIR_AT) return PK_DIR_AT + im.dir_size;
  return PK_DIR_AT;
}

bool pk_directory_in_header_area(const PkHeaderImage& im) {
  return im.dir_size == 0 || static_cast<uint64_t>(im.dir_offset) + im.dir_size <= pk_header_area(im);
}

// In the short form this also writes the start of record j + 1: offset 1000 and size 200 store
// 1000 and 1200. Records must therefore follow each other without gaps, since a different start
// for the next one would change this one's size. In the long form the stored size is left alone,
// and an empty record's entry is not touched.
void pk_set_record_place(PkHeaderImage* im, uint32_t j, uint32_t offset, uint32_t size) {
  uint8_t* e = entry(im, j);
  if (im->short_entries) {
    le_put32(e, offset);
    le_put32(e + PK_SHORT_ENTRY, offset + size);
  } else if (size) {
    le_put32(e + 24, offset);
  }
}

// Updates the fields and the header bytes together, because the encoding copies only the bytes.
void pk_set_directory_place(PkHeaderImage* im, uint32_t dir_offset, uint32_t end_of_data) {
  im->dir_offset = dir_offset;
  im->end_of_data = end_of_data;
  le_put32(im->header + H_DIR_OFFSET, dir_offset);
  le_put32(im->header + H_END, end_of_data);
}

void pk_encode_header(const PkHeaderImage& im, uint8_t out_signature[16], uint8_t out_header[74]) {
  std::memcpy(out_signature, im.signature, PK_SIGNATURE_SIZE);
  std::memcpy(out_header, im.header, PK_HEADER_SIZE);
  // Marks the header as already in the order it is written in, so reading it back does not convert
  // it again.
  out_header[H_ORDER] = 1;
}
