// The walk over a packaged file's icons for what Package For Web copies
// beside the map.
#include "packager/pkscan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/wndpt.h"
#include "host/ucdlibs.h"
#include "packager/pkpath.h"
#include "store/chunk.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "win/user.h"

namespace {

// The root icon's window size code and colour settings.
constexpr IconAttrKey kAttrWindowSize = 0x020004F0;
constexpr IconAttrKey kAttrSystemWindowColour = 0x020A0410;
constexpr int16_t kTagBackground = 26;
constexpr int kVariableSize = 2;
constexpr uint32_t kWhite = 0xFFFFFF;

// The linked-library list of a file: 512-byte entries after a header entry
// {u16 flags with the header bit, u32 0, u32 allocated entries, u32 first
// free}, each used one {u16 flags, ...}; the references kept under the
// entries' numbers in a tagged list of their own.
constexpr int kIxLibraryList = 7;
constexpr int kIxLibraryRefs = 36;
constexpr uint32_t kEntrySize = 512;
constexpr uint16_t kEntryUsed = 0x0001, kEntryInternal = 0x0100, kEntryHeader = 0x8000;

// Compiled code: {u16 total, u16 code start in 4-byte units, u16 token
// offset or 0}, data items, then 4-byte instructions {i16 op, i16 operand}.
constexpr uint32_t kCodeHeader = 6;
constexpr int16_t kOpEnd = 0;
constexpr int16_t kOpPushString[] = {2, 22, 23};

struct Walk {
  PkScan* out;
};

bool is_string_push(int16_t op) {
  for (int16_t s : kOpPushString)
    if (op == s) return true;
  return false;
}

std::vector<uint8_t> block_of(IconId icon, int16_t tag) {
  std::vector<uint8_t> b(nd_get_len(icon, tag));
  if (!b.empty() && nd_get_block(icon, tag, b.data(), static_cast<uint16_t>(b.size())) != b.size()) b.clear();
  return b;
}

void note_sound_chunks(IconId icon, PkScan* out) {
  ChunkList list = nd_chunks_get(icon);
  if (!list) return;
  const int n = chunk_list_count(list);
  for (int k = 1; k <= n; ++k) {
    const uint32_t size = chunk_record_size(list, k);
    if (size > out->largest_sound_chunk) out->largest_sound_chunk = size;
  }
  nd_chunks_put(list, 0);
}

int visit_icon(IconId icon, void* user) {
  PkScan* out = static_cast<Walk*>(user)->out;
  const int16_t type = nd_icon_type(icon);
  if (type != ND_DISPLAY && type != ND_INTERACTION && type != ND_MOVIE && type != ND_SOUND) return 1;
  if (type == ND_SOUND) note_sound_chunks(icon, out);
  // A linked icon's media goes with its library; media kept inside the
  // file needs nothing beside the map.
  if (nd_library_link(icon) || !nd_media_is_linked(icon)) return 1;
  for (int16_t tag = ND_FREE_TAG_FIRST; tag <= ND_FREE_TAG_LAST; ++tag) {
    if (!nd_get_len(icon, tag)) continue;
    const std::vector<uint8_t> code = block_of(icon, tag);
    std::string name;
    if (!pk_code_string(code.data(), static_cast<uint32_t>(code.size()), &name)) continue;
    // A URL is fetched from where it is: nothing of this icon is copied.
    if (name.find("://") != std::string::npos) break;
    // A text without a file name in it (emptied, or a bare folder) names
    // nothing to copy.
    if (pk_name_of(name).empty()) continue;
    out->media.push_back(name);
    if (type == ND_MOVIE || type == ND_SOUND) break;
  }
  return 1;
}

struct Libraries {
  int file;
  PkScan* out;
};

int visit_library(int number, const char*, void* user) {
  auto* l = static_cast<Libraries*>(user);
  PkScan::Library lib;
  if (ucd_library_stored_paths(l->file, number, &lib.path16, &lib.path32)) l->out->ucds.push_back(lib);
  return 1;
}

// The record's bytes, empty when it is absent or cannot be read.
std::vector<uint8_t> record_bytes(int file, int slot) {
  std::vector<uint8_t> out;
  const uint32_t number = nd_index_slot(file, slot);
  if (!number) return out;
  const RecordId id = rm_make_id(file, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return out;
  uint32_t size = rm_record_size(id, 1);
  if (size > mem_get_size(h)) size = mem_get_size(h);
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  if (p) out.assign(p, p + size);
  rm_release_record(id, 0);
  return out;
}

std::string reference_text(const uint8_t* bytes, uint16_t length) {
  int error = 0;
  FileRef* ref = fsp_new_ref_from_bytes(bytes, length, &error);
  if (!ref) return std::string();
  PathObject* path = nullptr;
  int changed = 0;
  char text[FSP_BUFFER] = "";
  if (fsp_resolve_ref(ref, &path, &changed) != 0 || !path || fsp_get_text(path, text, sizeof text) != 0)
    text[0] = '\0';
  if (path) fsp_free(path);
  fsp_free_ref(ref);
  return text;
}

// The libraries of the file's linked-library list, made absolute against
// the packaged file's folder (the list keeps them relative to the file).
void linked_libraries(int file, const std::string& folder, PkScan* out) {
  const std::vector<uint8_t> list = record_bytes(file, kIxLibraryList);
  if (list.size() < kEntrySize || !(le_get16(list.data()) & kEntryHeader)) return;
  const std::vector<uint8_t> refs = record_bytes(file, kIxLibraryRefs);
  const bool refs_sound = !refs.empty() && tag_check(refs.data(), static_cast<uint32_t>(refs.size())) == 0;
  const uint32_t allocated = le_get32(list.data() + 6);
  const uint32_t n = std::min<uint32_t>(allocated, static_cast<uint32_t>(list.size() / kEntrySize) - 1);
  for (uint32_t i = 1; i <= n && i <= 0x7FFF; ++i) {
    const uint16_t flags = le_get16(list.data() + static_cast<size_t>(i) * kEntrySize);
    // Internal entries are libraries merged into the file: no file of
    // their own.
    if (!(flags & kEntryUsed) || (flags & (kEntryHeader | kEntryInternal))) continue;
    if (!refs_sound) continue;
    uint16_t length = 0;
    const uint8_t* data =
        tag_locate(refs.data(), static_cast<uint32_t>(refs.size()), static_cast<int16_t>(i), &length);
    if (!data) continue;
    const std::string text = reference_text(data, length);
    if (!text.empty()) out->linked.push_back(pk_absolute(text, folder));
  }
}

void presentation_window(int file, PkScan* out) {
  const IconId root = nd_make_id(file, 1);
  const int code = nd_get_attr(root, kAttrWindowSize);
  int16_t v[4] = {0, 0, 0, 0};
  const std::vector<uint8_t> rect = block_of(root, WND_PRESENTATION_RECT_TAG);
  if (code == kVariableSize && rect.size() == 8) {
    for (int k = 0; k < 4; ++k) v[k] = static_cast<int16_t>(le_get16(rect.data() + 2 * k));
    out->width = std::abs(static_cast<int>(v[2]));
    out->height = std::abs(static_cast<int>(v[3]));
  } else {
    const win::SIZE s = wnd_option_size(code);
    out->width = s.cx;
    out->height = s.cy;
  }
  int32_t colour = 0;
  if (nd_get_attr(root, kAttrSystemWindowColour)) {
    out->colour = win::GetSysColor(win::COLOR_WINDOW) & 0xFFFFFF;
  } else {
    out->colour =
        nd_get_long(root, kTagBackground, &colour) ? static_cast<uint32_t>(colour) & 0xFFFFFF : kWhite;
  }
  out->has_window = true;
}

// Opens the file in a slot; 0 or the store's error.
int open_in(const std::string& path, int slot, uint32_t signature) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(path.c_str(), &p) != 0) {
    if (p) fsp_free(p);
    return 2;
  }
  RecordFileOpen request{p, static_cast<int16_t>(slot), 0, ut_record_file_header, signature, 0};
  const int r = nd_file_open(slot, &request, false, ut_record_file_header, signature);
  fsp_free(p);
  return r;
}

}  // namespace

bool pk_code_string(const uint8_t* b, uint32_t size, std::string* out) {
  out->clear();
  if (!b || size < kCodeHeader) return false;
  const uint32_t total = le_get16(b);
  const uint32_t begin = 4u * le_get16(b + 2);
  const uint32_t tokens = le_get16(b + 4);
  if (total > size || begin < kCodeHeader || begin > total || (tokens && (tokens < begin || tokens > total)))
    return false;
  const uint32_t end = tokens ? tokens : total;
  if (end - begin < 8) return false;
  const int16_t op = static_cast<int16_t>(le_get16(b + begin));
  const uint32_t operand = le_get16(b + begin + 2);
  const int16_t next = static_cast<int16_t>(le_get16(b + begin + 4));
  if (!is_string_push(op) || next != kOpEnd) return false;
  // The text lies among the data items, ended before the instructions.
  if (operand < kCodeHeader || operand >= begin) return false;
  const void* nul = std::memchr(b + operand, 0, begin - operand);
  if (!nul) return false;
  out->assign(reinterpret_cast<const char*>(b + operand), static_cast<const uint8_t*>(nul) - (b + operand));
  return true;
}

int pk_scan_file(const std::string& path, PkKind, const PkScanStep& step, PkScan* out, std::string* reason) {
  *out = PkScan{};
  int slot = PK_SCAN_PIECE_SLOT;
  int r = open_in(path, slot, RM_SIG_PACKAGED_PIECE);
  if (r != 0) {
    slot = PK_SCAN_LIBRARY_SLOT;
    const int as_library = open_in(path, slot, RM_SIG_PACKAGED_LIBRARY);
    if (as_library != 0) {
      if (reason)
        *reason = "the file cannot be opened as a packaged piece or library (error " + std::to_string(r) +
                  ", " + std::to_string(as_library) + ")";
      return -1;
    }
    nd_file_set_library(slot, true);
  }
  // Opening the file loads its icon tables too: the first two steps follow
  // one another.
  auto go_on = [&](int k) {
    if (!step || step(k)) return true;
    nd_file_close(slot);
    *out = PkScan{};
    if (reason) *reason = "cancelled";
    return false;
  };
  if (!go_on(1) || !go_on(2)) return -1;
  Walk walk{out};
  nd_walk(nd_make_id(slot, 1), 5, visit_icon, &walk);
  Libraries libraries{slot, out};
  ucd_for_each_library(slot, visit_library, &libraries);
  linked_libraries(slot, pk_folder_of(path), out);
  if (slot == PK_SCAN_PIECE_SLOT) presentation_window(slot, out);
  if (!go_on(3)) return -1;
  nd_file_close(slot);
  return 0;
}
