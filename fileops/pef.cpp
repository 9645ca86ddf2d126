// The 32-bit program-file reader.
#include "fileops/pef.h"

#include <algorithm>
#include <cstring>

#include "frame/le.h"

namespace {
constexpr uint32_t kDosHeader = 64;
constexpr uint32_t kNewHeaderAt = 60;
constexpr uint32_t kFileHeader = 20;
constexpr uint32_t kOptionalHeader = 224;
constexpr uint32_t kSectionHeader = 40;
constexpr uint32_t kExportDirectory = 40;
constexpr uint16_t kMagic32 = 0x10b;
constexpr uint32_t kSubdirectory = 0x80000000u;

bool fits(const PefFile& f, uint32_t offset, uint32_t count) {
  return offset <= f.length && count <= f.length - offset;
}

int read_at(const ExeIo& io, uint32_t length, uint32_t offset, void* buffer, uint32_t count) {
  if (offset > length || count > length - offset) return PEF_IO;
  if (!io.read || !io.seek) return PEF_IO;
  if (io.seek(io.context, static_cast<int32_t>(offset), 0) != static_cast<int32_t>(offset)) return PEF_IO;
  if (io.read(io.context, buffer, count) != static_cast<int32_t>(count)) return PEF_IO;
  return PEF_OK;
}

int read_at(const PefFile& f, uint32_t offset, void* buffer, uint32_t count) {
  return read_at(f.io, f.length, offset, buffer, count);
}

// One level of the resource tree: the offset (from the directory's start)
// of the id entry's target, with the subdirectory bit.
int find_entry(const PefFile& f, uint32_t base, uint32_t directory_length, uint32_t directory, uint16_t id,
               uint32_t* target) {
  uint8_t head[16];
  if (directory > directory_length || 16 > directory_length - directory) return PEF_FORMAT;
  if (int r = read_at(f, base + directory, head, sizeof head)) return r;
  const uint32_t named = le_get16(head + 12), ids = le_get16(head + 14);
  const uint32_t first = directory + 16;
  if ((named + ids) * 8ull > directory_length - first) return PEF_FORMAT;
  for (uint32_t i = 0; i < ids; ++i) {
    uint8_t e[8];
    if (int r = read_at(f, base + first + (named + i) * 8, e, sizeof e)) return r;
    const uint32_t name = le_get32(e);
    if (!(name & kSubdirectory) && name == id) {
      *target = le_get32(e + 4);
      return PEF_OK;
    }
  }
  return PEF_NOT_FOUND;
}
}  // namespace

int pef_open(const ExeIo& io, PefFile* out) {
  if (!out || !io.seek || !io.read) return PEF_IO;
  *out = PefFile{};
  out->io = io;
  const int32_t end = io.seek(io.context, 0, 2);
  if (end < 0) return PEF_IO;
  out->length = static_cast<uint32_t>(end);
  uint8_t dos[kDosHeader];
  if (int r = read_at(*out, 0, dos, sizeof dos)) return r;
  if (le_get16(dos) != 0x5A4D) return PEF_FORMAT;
  out->new_header = le_get32(dos + kNewHeaderAt);
  uint8_t sig[4];
  if (int r = read_at(*out, out->new_header, sig, sizeof sig)) return r;
  if (std::memcmp(sig, "PE\0\0", 4) != 0) return PEF_FORMAT;
  uint8_t file_header[kFileHeader];
  if (int r = read_at(*out, out->new_header + 4, file_header, sizeof file_header)) return r;
  out->section_count = le_get16(file_header + 2);
  uint8_t optional[kOptionalHeader];
  if (int r = read_at(*out, out->new_header + 4 + kFileHeader, optional, sizeof optional)) return r;
  if (le_get16(optional) != kMagic32) return PEF_FORMAT;
  out->export_address = le_get32(optional + 96);
  out->resource_address = le_get32(optional + 112);
  out->section_table = out->new_header + 4 + kFileHeader + kOptionalHeader;
  if (!fits(*out, out->section_table, static_cast<uint32_t>(out->section_count) * kSectionHeader))
    return PEF_FORMAT;
  return PEF_OK;
}

int pef_find_section(const PefFile& f, uint32_t address, PefSection* out) {
  for (uint32_t i = 0; i < f.section_count; ++i) {
    uint8_t s[kSectionHeader];
    if (int r = read_at(f, f.section_table + i * kSectionHeader, s, sizeof s)) return r;
    const uint32_t va = le_get32(s + 12), raw = le_get32(s + 16);
    if (va <= address && static_cast<uint64_t>(va) + raw > address) {
      if (out) *out = PefSection{va, raw, le_get32(s + 20)};
      return PEF_OK;
    }
  }
  return PEF_NOT_FOUND;
}

int pef_file_offset(const PefFile& f, uint32_t address, uint32_t* offset) {
  PefSection s{};
  if (int r = pef_find_section(f, address, &s)) return r;
  const uint64_t at = static_cast<uint64_t>(s.raw_pointer) + (address - s.virtual_address);
  if (at >= f.length) return PEF_FORMAT;
  *offset = static_cast<uint32_t>(at);
  return PEF_OK;
}

int pef_export_name_offset(const PefFile& f, uint32_t* offset) {
  if (!f.export_address) return PEF_NOT_FOUND;
  uint32_t at = 0;
  if (int r = pef_file_offset(f, f.export_address, &at)) return r;
  uint8_t d[kExportDirectory];
  if (int r = read_at(f, at, d, sizeof d)) return r;
  return pef_file_offset(f, le_get32(d + 12), offset);
}

int pef_find_resource(const PefFile& f, uint16_t type, uint16_t id, uint32_t* offset, uint32_t* size) {
  if (!f.resource_address) return PEF_NOT_FOUND;
  PefSection s{};
  if (int r = pef_find_section(f, f.resource_address, &s)) return r;
  uint32_t base = 0;
  if (int r = pef_file_offset(f, f.resource_address, &base)) return r;
  // The tree lies in what is left of its section, and of the file.
  const uint32_t in_section = s.raw_size - (f.resource_address - s.virtual_address);
  const uint32_t directory_length = std::min(in_section, f.length - base);
  uint32_t target = 0;
  if (int r = find_entry(f, base, directory_length, 0, type, &target)) return r;
  if (!(target & kSubdirectory)) return PEF_FORMAT;
  if (int r = find_entry(f, base, directory_length, target & ~kSubdirectory, id, &target)) return r;
  if (!(target & kSubdirectory)) return PEF_FORMAT;
  // The first entry of the language level names the data.
  const uint32_t languages = target & ~kSubdirectory;
  uint8_t head[16];
  if (languages > directory_length || 24 > directory_length - languages) return PEF_FORMAT;
  if (int r = read_at(f, base + languages, head, sizeof head)) return r;
  if (le_get16(head + 12) + le_get16(head + 14) == 0) return PEF_NOT_FOUND;
  uint8_t e[8];
  if (int r = read_at(f, base + languages + 16, e, sizeof e)) return r;
  const uint32_t data = le_get32(e + 4);
  if (data & kSubdirectory) return PEF_FORMAT;
  if (data > directory_length || 16 > directory_length - data) return PEF_FORMAT;
  uint8_t entry[16];
  if (int r = read_at(f, base + data, entry, sizeof entry)) return r;
  uint32_t at = 0;
  if (int r = pef_file_offset(f, le_get32(entry), &at)) return r == PEF_NOT_FOUND ? PEF_FORMAT : r;
  const uint32_t bytes = le_get32(entry + 4);
  if (!fits(f, at, bytes)) return PEF_FORMAT;
  *offset = at;
  *size = bytes;
  return PEF_OK;
}
