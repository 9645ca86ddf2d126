// Colours and palettes without palette objects: standard colours, a piece's
// colours, the built-in palettes, the identity hash and palette fitting.
#include "display/color.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "display/dib.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

// A COLORREF keeps red in its low byte and blue in its third byte, so 0x99FFFF is red 255, green
// 255, blue 153, a light yellow.
constexpr win::COLORREF kStandardDeep[6] = {0xFFFFFF, 0x99FFFF, 0xFFCCFF, 0x99CC99, 0x9999FF, 0xFFCC99};
constexpr win::COLORREF kStandardFew[6] = {0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x00FF00, 0x0000FF, 0xFFFF00};
constexpr uint16_t kPaletteResourceType = 264;

// The current file's root icon, 0 when no file is open.
IconId current_root() {
  int file = cur_piece_file();
  if (file <= 0 || !nd_file_is_open(file)) return 0;
  return nd_make_id(file, 1);
}

// The value is stored as a signed 32-bit number. Masking it to 24 bits clears the top byte, where
// a COLORREF would carry palette flags.
win::COLORREF stored_color(int16_t tag, win::COLORREF missing) {
  IconId root = current_root();
  int32_t value = 0;
  if (!root || !nd_get_long(root, tag, &value)) return missing;
  return static_cast<uint32_t>(value) & 0xFFFFFF;
}

// The sum of the three channel differences, from 0 for equal colours up to 765 for black against
// white. Entry flags do not count. For example, (10, 20, 30) and (13, 20, 25) are 3 + 0 + 5 = 8
// apart.
int distance(const PaletteEntry& e, win::COLORREF c) {
  return std::abs(e.red - static_cast<int>(c & 0xFF)) +
         std::abs(e.green - static_cast<int>((c >> 8) & 0xFF)) +
         std::abs(e.blue - static_cast<int>((c >> 16) & 0xFF));
}

PaletteEntry entry_of(win::COLORREF c) {
  return PaletteEntry{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                      0};
}

}  // namespace

// The index test comes before the table access, so an index from a file or icon attribute cannot
// read past the six entries.
win::COLORREF color_standard_for_depth(int index, int bits) {
  if (bits < 4 || index < 0 || index > 5) return COLOR_WHITE;
  return bits >= 8 ? kStandardDeep[index] : kStandardFew[index];
}

win::COLORREF color_standard(int index) {
  return color_standard_for_depth(index, pal_screen_bits());
}

win::COLORREF color_of_icon(IconId icon) {
  return color_standard(nd_get_attr(icon, COLOR_ATTR_ICON_COLOR));
}

void color_set_icon_color(IconId icon, int index) {
  nd_set_attr(icon, COLOR_ATTR_ICON_COLOR, index);
}

// The system window colour attribute wins over the stored colour. color_file_stored_background
// skips that attribute and reads the tag directly.
win::COLORREF color_file_background() {
  IconId root = current_root();
  if (!root) return COLOR_WHITE;
  if (nd_get_attr(root, COLOR_ATTR_SYSTEM_WINDOW_COLOR)) return win::GetSysColor(win::COLOR_WINDOW);
  return stored_color(COLOR_TAG_BACKGROUND, COLOR_WHITE);
}

win::COLORREF color_file_stored_background() {
  return stored_color(COLOR_TAG_BACKGROUND, COLOR_WHITE);
}

win::COLORREF color_file_key_color() {
  return stored_color(COLOR_TAG_KEY, COLOR_MAGENTA);
}

// With no file open this is false, so callers then preserve the static colours.
bool color_file_no_preserve() {
  IconId root = current_root();
  return root && nd_get_attr(root, COLOR_ATTR_NO_PRESERVE) != 0;
}

uint32_t color_palette_count(win::HGLOBAL block) {
  uint32_t size = mem_get_size(block);
  if (size < sizeof(LogPaletteHead)) return 0;
  LogPaletteHead head;
  std::memcpy(&head, mem_deref(block), sizeof head);
  if (head.version != LOGPALETTE_VERSION) return 0;
  // The product is 64-bit so that it cannot wrap. A count of 256 needs 4 + 1024 = 1028 bytes,
  // while a longer block is accepted and its tail ignored.
  if (sizeof head + 4ull * head.count > size) return 0;
  return head.count;
}

uint32_t color_palette_hash(win::HGLOBAL block) {
  if (!block || mem_get_size(block) < sizeof(LogPaletteHead)) return 0;
  auto* p = static_cast<const uint8_t*>(mem_lock(block));
  LogPaletteHead head;
  std::memcpy(&head, p, sizeof head);
  uint64_t bytes = sizeof head + 4ull * head.count;
  // A count that claims more than the block holds is cut to the block's size, so the reading stays
  // inside it.
  if (bytes > mem_get_size(block)) bytes = mem_get_size(block);
  uint32_t hash = 0;
  // Each step rotates the hash right by one byte and XORs in the next byte. The bytes 01 02 give
  // 0x00000001, then 0x01000000 ^ 0x02 = 0x01000002.
  for (uint64_t i = 0; i < bytes; ++i) hash = ((hash >> 8) | (hash << 24)) ^ p[i];
  mem_unlock(block);
  return hash;
}

win::HGLOBAL color_builtin_palette(int bits) {
  win::HMODULE module = win::GetModuleHandleA(nullptr);
  int name = bits >= 8 ? 256 : 16;
  win::HRSRC found =
      win::FindResourceA(module, win::MAKEINTRESOURCE(name), win::MAKEINTRESOURCE(kPaletteResourceType));
  if (!found) return nullptr;
  win::HGLOBAL loaded = win::LoadResource(module, found);
  const auto* riff = static_cast<const uint8_t*>(win::LockResource(loaded));
  uint32_t size = win::SizeofResource(module, found);
  // "RIFF", size, "PAL ", then chunks; the logical palette is the "data" chunk.
  if (!riff || size < 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "PAL ", 4) != 0)
    return nullptr;
  uint32_t at = 12;
  while (size - at >= 8) {
    uint32_t chunk;
    std::memcpy(&chunk, riff + at + 4, 4);
    if (chunk > size - at - 8) return nullptr;
    if (std::memcmp(riff + at, "data", 4) == 0) {
      // Resource memory belongs to the module, so the caller gets its own block, which
      // color_fit_palette can grow and the caller must free.
      win::HGLOBAL copy = mem_new_copy(riff + at + 8, chunk);
      if (copy && color_palette_count(copy) == 0) {
        mem_free(copy);
        return nullptr;
      }
      return copy;
    }
    at += 8 + chunk + (chunk & 1);
  }
  return nullptr;
}

win::HGLOBAL color_default_palette(int bits) {
  IconId root = current_root();
  if (bits >= 8 && root) {
    win::HGLOBAL stored = nd_get_hand(root, COLOR_TAG_PALETTE);
    if (stored && color_palette_count(stored)) return stored;
    // A stored block that does not check out as a palette is freed here, and the built-in palette
    // takes its place.
    if (stored) mem_free(stored);
  }
  return color_builtin_palette(bits);
}

// The bits are tested in order of priority: 1 beats 4, and 4 beats 8. Options 5 therefore give 0,
// and options 0 keep the current flag.
int color_preserve_for_options(uint32_t options, int current) {
  if (options & 1) return 0;
  if (options & 4) return 1;
  if (options & 8) return color_file_no_preserve() ? 0 : 1;
  return current;
}

int color_fit_palette(win::HGLOBAL* block, int preserve, const ColorSystemFacts* facts) {
  uint32_t size = facts->palette_size;
  if (size == 0) return 1;
  uint32_t statics = facts->static_count > 20 ? 20 : facts->static_count;
  // Half of the reserved slots lie at each end of the palette. With 256 entries and 20 statics,
  // preserving leaves slots 10 to 245 free (236 entries); without preserving, slots 1 to 254 are
  // free.
  uint32_t reserved = preserve ? statics : 2;
  if (reserved > size) reserved = size;
  uint32_t free_entries = size - reserved;

  uint32_t count = color_palette_count(*block);
  std::vector<PaletteEntry> entries(count);
  if (count) std::memcpy(entries.data(), static_cast<const uint8_t*>(mem_deref(*block)) + 4, 4ull * count);

  std::vector<win::COLORREF> protect;
  if (preserve) {
    protect.assign(facts->statics, facts->statics + statics);
  } else {
    protect = {COLOR_BLACK, COLOR_WHITE};
  }
  // Drop repeated colours (the first stays) and the protected colours.
  std::vector<PaletteEntry> kept;
  kept.reserve(entries.size());
  std::unordered_set<uint32_t> seen;
  for (const PaletteEntry& e : entries) {
    // The key leaves out the flags, so two entries that differ only in flags count as the same
    // colour.
    uint32_t rgb = e.red | e.green << 8 | static_cast<uint32_t>(e.blue) << 16;
    if (!seen.insert(rgb).second) continue;
    if (std::any_of(protect.begin(), protect.end(), [&](win::COLORREF c) { return distance(e, c) == 0; }))
      continue;
    kept.push_back(e);
  }
  // Too many left: give up those nearest to a protected colour. Taking the
  // pairs of (protected colour, entry) in order of distance, each entry once,
  // is taking the entries by their distance to the nearest protected colour.
  if (kept.size() > free_entries && !protect.empty()) {
    std::vector<std::pair<int, uint32_t>> order;
    for (uint32_t i = 0; i < kept.size(); ++i) {
      int best = INT32_MAX;
      for (win::COLORREF c : protect) best = std::min(best, distance(kept[i], c));
      order.emplace_back(best, i);
    }
    // The stable sort keeps palette order among equal distances, so the earlier of two equally
    // near entries is given up first.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> gone(kept.size(), false);
    // Entries are marked rather than erased so that the remaining ones keep their palette order.
    // With 250 kept and 236 free, the 14 nearest to a protected colour go.
    for (size_t k = 0; k < kept.size() - free_entries; ++k) gone[order[k].second] = true;
    std::vector<PaletteEntry> left;
    for (uint32_t i = 0; i < kept.size(); ++i)
      if (!gone[i]) left.push_back(kept[i]);
    kept.swap(left);
  }
  // This matters when there are no protected colours to measure against: the surplus is then cut
  // from the end.
  if (kept.size() > free_entries) kept.resize(free_entries);

  uint32_t bytes = static_cast<uint32_t>(sizeof(LogPaletteHead) + 4ull * size);
  if (mem_get_size(*block) < bytes) {
    // The caller's handle changes only after the block has grown, so on failure it still owns its
    // old block.
    win::HGLOBAL grown = mem_realloc(*block, bytes, MEM_MOVABLE_ZERO);
    if (!grown) return 0;
    *block = grown;
  }
  // The result has as many entries as the system palette. Slots that no colour fills stay black.
  std::vector<PaletteEntry> out(size, PaletteEntry{0, 0, 0, 0});
  uint32_t half = reserved / 2;
  for (uint32_t i = 0; i < kept.size() && half + i < size - half; ++i) out[half + i] = kept[i];
  for (uint32_t i = half; i < size - half; ++i) out[i].flags = COLOR_NO_COLLAPSE;
  if (preserve) {
    // The low statics go to the bottom and the high ones to the top, where the system keeps them.
    // With 20 statics and 256 entries, statics 0 to 9 fill slots 0 to 9 and statics 10 to 19 fill
    // slots 246 to 255.
    for (uint32_t i = 0; i < half; ++i) {
      out[i] = entry_of(facts->statics[i]);
      out[size - half + i] = entry_of(facts->statics[statics - half + i]);
    }
  } else if (half) {
    // The outermost slots take the first and last static colour, or plain black and white when the
    // system reported no statics.
    out[0] = entry_of(statics ? facts->statics[0] : COLOR_BLACK);
    out[size - 1] = entry_of(statics ? facts->statics[statics - 1] : COLOR_WHITE);
  }
  auto* p = static_cast<uint8_t*>(mem_lock(*block));
  LogPaletteHead head{LOGPALETTE_VERSION, static_cast<uint16_t>(size)};
  std::memcpy(p, &head, sizeof head);
  std::memcpy(p + sizeof head, out.data(), 4ull * size);
  mem_unlock(*block);
  return 1;
}
