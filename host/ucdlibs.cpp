// The user-code libraries a file names, from its name and library records.
#include "host/ucdlibs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/fspglue.h"
#include "frame/le.h"
#include "host/ucdesc.h"
#include "store/fgroup.h"
#include "store/node.h"
#include "store/record.h"

namespace {

RecordId record_of(int file, int16_t type) {
  if (file < 1 || file >= ND_FILE_COUNT || !nd_file_entry(file) || !nd_file_entry(file)->attached) return 0;
  const uint32_t number = nd_index_slot(file, type);
  return number ? rm_make_id(file, number) : 0;
}

// The bytes of one place of a stored reference, or none.
struct Place {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// The places of a stored reference: the version-1 layout {u32 1, u32 count,
// then per place u32 length and its bytes}, or the older one of three places
// without a header. False when a place runs past the bytes.
bool places_of(const uint8_t* b, uint32_t size, std::vector<Place>* out) {
  out->clear();
  if (size < 12) return true;
  const uint32_t w0 = le_get32(b), w1 = le_get32(b + 4), w2 = le_get32(b + 8);
  const bool older = uint64_t{w0} + w1 + w2 + 12 == size || w0 != 1;
  uint32_t at = older ? 0 : 8;
  const uint32_t count = older ? 3 : w1;
  for (uint32_t k = 0; k < count; ++k) {
    if (size - at < 4) return false;
    const uint32_t n = le_get32(b + at);
    at += 4;
    if (n > size - at) return false;
    if (k < 2) out->push_back(Place{n ? b + at : nullptr, n});
    at += n;
  }
  return true;
}

// A NUL-terminated text that must end inside its n bytes.
bool text_in(const uint8_t* p, uint32_t n, std::string* out) {
  out->clear();
  if (n == 0) return true;
  const void* end = std::memchr(p, 0, n);
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(end) - p);
  return true;
}

}  // namespace

void ucd_for_each_library(int file, UcdLibraryVisit visit, void* user) {
  const RecordId id = record_of(file, UCD_TYPE_NAME);
  if (!id || !visit) return;
  std::vector<std::pair<int, std::string>> names;
  fg_enum_blocks(
      id,
      [](int16_t tag, uint8_t* data, uint16_t length, void* user, TagEnumContext*) -> int {
        auto* v = static_cast<std::vector<std::pair<int, std::string>>*>(user);
        const auto* text = reinterpret_cast<const char*>(data);
        v->emplace_back(static_cast<uint16_t>(tag), std::string(text, strnlen(text, length)));
        return 1;
      },
      &names);
  std::sort(names.begin(), names.end());
  for (const auto& [number, name] : names) {
    if (name.empty() || name == "%") continue;
    if (!visit(number, name.c_str(), user)) return;
  }
}

bool ucd_library_stored_paths(int file, int number, std::string* path16, std::string* path32) {
  path16->clear();
  path32->clear();
  const RecordId id = record_of(file, UCD_TYPE_LIBRARY);
  if (!id || number < UCD_FIRST || number > UCD_LAST) return false;
  const uint16_t length = fg_get_len(id, static_cast<int16_t>(number));
  if (length == 0) return false;
  std::vector<uint8_t> bytes(length);
  if (fg_get_block(id, static_cast<int16_t>(number), bytes.data(), length) != length) return false;
  // The file layer reads it first, so that only a reference it would take
  // is read here.
  int error = 0;
  FileRef* ref = fsp_new_ref_from_bytes(bytes.data(), length, &error);
  if (!ref) return false;
  fsp_free_ref(ref);
  std::vector<Place> places;
  if (!places_of(bytes.data(), length, &places)) return false;
  if (places.size() > 0 && places[0].data && !text_in(places[0].data, places[0].length, path16)) return false;
  if (places.size() > 1 && places[1].data) {
    // The Windows form: {u32 length, long text, u32 length, DOS text}.
    const uint8_t* p = places[1].data;
    const uint32_t n = places[1].length;
    if (n < 4) return false;
    const uint32_t l1 = le_get32(p);
    if (l1 > n - 4) return false;
    std::string long_text, dos_text;
    if (!text_in(p + 4, l1, &long_text)) return false;
    const uint32_t rest = n - 4 - l1;
    if (rest >= 4) {
      const uint32_t l2 = le_get32(p + 4 + l1);
      if (l2 > rest - 4 || !text_in(p + 8 + l1, l2, &dos_text)) return false;
    }
    *path32 = long_text.empty() ? dos_text : long_text;
  }
  return !path16->empty() || !path32->empty();
}
