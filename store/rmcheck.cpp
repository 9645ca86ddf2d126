// Recognising record files: the 16-byte signature block at the data start,
// the header checks of current and previous-version files, and the data
// start of a piece appended to a runtime program.
#include <cstring>

#include "frame/le.h"
#include "frame/swap.h"
#include "frame/swapfile.h"
#include "store/rm_internal.h"
#include "win/resource.h"

namespace {

constexpr int32_t kFormatCurrent = -8;
constexpr int32_t kFormatSavedState = -6;
constexpr int32_t kFormatPrevious = -7;
constexpr int32_t kFormatPreviousSavedState = -5;
constexpr uint32_t kDataStartOffset = 32;  // in the runtime program's header
constexpr uint32_t kProgramHeaderMinimum = 64;

// The program's version stamp (resource type 260, name 1), read once.
uint32_t program_version() {
  static bool read = false;
  static uint32_t value = 0;
  if (!read) {
    read = true;
    win::HRSRC r = win::FindResourceA(nullptr, win::MAKEINTRESOURCE(1), win::MAKEINTRESOURCE(260));
    if (r && win::SizeofResource(nullptr, r) >= 4) {
      const auto* p = static_cast<const uint8_t*>(win::LockResource(win::LoadResource(nullptr, r)));
      if (p) value = le_get32(p);
    }
  }
  return value;
}

struct Block {
  uint32_t signature;
  uint32_t check;
  uint32_t version;
  int32_t format;
};

Block decode(const uint8_t* raw) {
  return Block{le_get32(raw), le_get32(raw + 4), le_get32(raw + 8), static_cast<int32_t>(le_get32(raw + 12))};
}

}  // namespace

uint32_t ut_embedded_data_start(const RmFileHandle* file) {
  if (!file || !file->handle) return 0;
  uint8_t head[kProgramHeaderMinimum];
  uint32_t got = 0;
  if (rmf_read(*file, 0, head, sizeof head, &got) != 0 || got < kProgramHeaderMinimum) return 0;
  if (head[0] != 'M' || head[1] != 'Z') return 0;
  return le_get32(head + kDataStartOffset);
}

uint32_t ut_embedded_data_start_path(const char* path) {
  if (!path) return 0;
  RmFileHandle f{};
  if (rmf_open(path, false, &f) != 0) return 0;
  uint32_t start = ut_embedded_data_start(&f);
  rmf_close(f);
  return start;
}

int ut_record_file_check_path(const char* path) {
  if (!path) return RM_ERR_DAMAGED;
  RmFileHandle f{};
  if (const int r = rmf_open(path, false, &f)) return r;
  const int r = ut_signature_block_io(0, &f, nullptr, RM_SIG_ANY, nullptr, 0);
  rmf_close(f);
  return r;
}

int ut_check_format_number(int32_t value, int32_t lowest, int32_t current) {
  if (value < 0) {
    if (lowest < value) return swap_enabled() ? RM_ERR_UNREADABLE : RM_ERR_OLD_VERSION;
    if (current > value) return RM_ERR_NEW_VERSION;
    return 0;
  }
  if (lowest < 0 || lowest > value) return RM_ERR_OLD_VERSION;
  if (lowest < value) return RM_ERR_DAMAGED;
  return 0;
}

int ut_signature_block_io(int16_t mode, const RmFileHandle* file, int32_t* header_offset, uint32_t requested,
                          RecordFileSignature* block, int32_t expected) {
  if (!file || !file->handle) {
    if (header_offset) *header_offset = static_cast<int32_t>(RM_HEADER_GAP);
    return 0;
  }
  uint32_t start = 0;
  if (mode == 2) {
    int64_t length = rmf_length(*file);
    if (length < 0) return rm_system_error(RM_ERR_READ);
    if (length > 0x7FFFFFFF - 64) return RM_ERR_DAMAGED;
    start = static_cast<uint32_t>(length);
  } else {
    start = ut_embedded_data_start(file);
    if (start > 0x7FFFFFFF - 64) return RM_ERR_DAMAGED;
  }
  if (header_offset) *header_offset = static_cast<int32_t>(start + RM_HEADER_GAP);

  uint8_t raw[RM_SIGNATURE_SIZE];
  if (mode != 0) {
    if (requested == RM_SIG_ANY) return 0;
    le_put32(raw, requested);
    le_put32(raw + 4, ~requested);
    le_put32(raw + 8, program_version());
    le_put32(raw + 12, static_cast<uint32_t>(expected));
    int r = rmf_write(*file, start, raw, sizeof raw);
    if (r != 0) return r == RM_ERR_SHORT_WRITE || r == win::ERROR_DISK_FULL ? RM_ERR_SHORT_WRITE : r;
    if (block) *block = RecordFileSignature{requested, program_version(), expected};
    return 0;
  }

  uint32_t got = 0;
  if (rmf_read(*file, start, raw, sizeof raw, &got) != 0 || got < sizeof raw) return RM_ERR_DAMAGED;
  Block b = decode(raw);
  if (b.check != ~b.signature)
    return std::memcmp(raw, "Copyrigh", 8) == 0 ? RM_ERR_UNREADABLE : RM_ERR_DAMAGED;
  if (requested != RM_SIG_ANY) {
    if (b.signature != requested) {
      // A saved-state file may carry its first character in the other order.
      bool saved_state =
          (requested & 0xFF) == 'W' && (b.signature & 0xFFFFFF00u) == (requested & 0xFFFFFF00u);
      if (!saved_state) return RM_ERR_OTHER_KIND;
      swapfile_signature_block(raw);
      b = decode(raw);
      if (!swap_enabled()) {
        int r = ut_check_format_number(b.format, expected, expected);
        if (r != 0) return r;
      } else {
        int r = rmf_write(*file, start, raw, sizeof raw);
        if (r != 0) return RM_ERR_SHORT_WRITE;
      }
    }
    int r = ut_check_format_number(b.format, expected, expected);
    if (r == RM_ERR_NEW_VERSION) {
      // Perhaps a block written in the other byte order.
      uint8_t other[RM_SIGNATURE_SIZE];
      std::memcpy(other, raw, sizeof other);
      swapfile_signature_block(other);
      Block o = decode(other);
      int again = ut_check_format_number(o.format, expected, expected);
      if (again == 0) {
        b = o;
        r = 0;
      } else if (again == RM_ERR_OLD_VERSION) {
        r = RM_ERR_OLD_VERSION;
      }
    }
    if (r != 0) return r;
  }
  if (block) *block = RecordFileSignature{b.signature, b.version, b.format};
  return 0;
}

int ut_record_file_header(int16_t mode, const RmFileHandle* file, int32_t* header_offset, uint32_t requested,
                          RecordFileSignature* block) {
  int32_t expected = requested == RM_SIG_SAVED_STATE ? kFormatSavedState : kFormatCurrent;
  return ut_signature_block_io(mode, file, header_offset, requested, block, expected);
}

int ut_record_file_header_v4(int16_t mode, const RmFileHandle* file, int32_t* header_offset,
                             uint32_t requested, RecordFileSignature* block) {
  int32_t expected = requested == RM_SIG_SAVED_STATE ? kFormatPreviousSavedState : kFormatPrevious;
  return ut_signature_block_io(mode, file, header_offset, requested, block, expected);
}
