// Texts and rectangles of the navigation windows, from the root icon.
#include "engine/exhsdlg.h"

#include <cstring>
#include <string>

#include "frame/le.h"
#include "frame/str.h"
#include "store/ndworld.h"
#include "store/node.h"

namespace {

constexpr int kDefaultBase = 7164;
constexpr int16_t kRectTag = 50;  // + dialog - 100
constexpr uint16_t kRectSize = 16;
constexpr int32_t kRectLimit = 32767;

int default_offset(int16_t tag) {
  if (tag >= EX_TEXT_RECENT_TITLE && tag <= EX_TEXT_NOT_LOADED) return tag - EX_TEXT_RECENT_TITLE;
  if (tag == EX_TEXT_PAUSE || tag == EX_TEXT_RESUME) return 8 + tag - EX_TEXT_PAUSE;
  return 0;
}

int16_t rect_tag(int dialog) {
  if (dialog < EX_DIALOG_FIND || dialog > EX_DIALOG_RECENT) return 0;
  return static_cast<int16_t>(kRectTag + dialog - EX_DIALOG_FIND);
}

}  // namespace

void ex_cut_chars(char* out, int size, const char* text, size_t length) {
  if (size <= 0) return;
  std::string ended(text, strnlen(text, length));
  const char* p = ended.c_str();
  while (*p) {
    const char* next = str_next_char(p);
    if (next - ended.c_str() > size - 1) break;
    // A lead byte at the very end has lost its trail byte: it is dropped.
    // (Stepping counts such a byte as one; followed by a trail byte, it
    // is seen for what it is.)
    if (!*next && next - p == 1) {
      const char probe[3] = {*p, 'A', '\0'};
      if (!str_is_single_byte(probe)) break;
    }
    p = next;
  }
  const auto n = static_cast<size_t>(p - ended.c_str());
  std::memcpy(out, ended.data(), n);
  out[n] = '\0';
}

int ex_nav_text(int file, int16_t tag, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const IconId root = file ? nd_make_id(file, 1) : 0;
  const uint16_t length = root && nd_is_valid_icon(root) ? nd_get_len(root, tag) : 0;
  if (length > 0) {
    std::string bytes(length, '\0');
    const uint16_t got = nd_get_block(root, tag, bytes.data(), length);
    if (got > 0 && got <= length) {
      ex_cut_chars(buffer, size, bytes.data(), got);
      if (buffer[0]) return 1;
    }
  }
  // No text of the piece's own, or an empty one: the default.
  str_load_resource(buffer, size, kDefaultBase, default_offset(tag));
  return 0;
}

int ex_window_rect_get(int file, int dialog, int32_t rect[4]) {
  std::memset(rect, 0, 4 * sizeof *rect);
  const int16_t tag = rect_tag(dialog);
  const IconId root = file ? nd_make_id(file, 1) : 0;
  if (!tag || !root || !nd_is_valid_icon(root) || nd_get_len(root, tag) != kRectSize) return 0;
  uint8_t bytes[kRectSize];
  if (nd_get_block(root, tag, bytes, kRectSize) != kRectSize) return 0;
  int32_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<int32_t>(le_get32(bytes + 4 * i));
  if (r[2] <= 0 || r[3] <= 0) return 0;
  // Window positions and sizes are screen coordinates: anything beyond
  // them is damage, and would overflow when the window is placed.
  for (const int32_t v : r)
    if (v < -kRectLimit || v > kRectLimit) return 0;
  std::memcpy(rect, r, sizeof r);
  return 1;
}

int ex_window_rect_put(int file, int dialog, const int32_t rect[4]) {
  const int16_t tag = rect_tag(dialog);
  const IconId root = file ? nd_make_id(file, 1) : 0;
  if (!tag || !root || !nd_is_valid_icon(root)) return -1;
  if (rect[2] <= 0 || rect[3] <= 0) {
    nd_delete_block(root, tag);
    return 0;
  }
  uint8_t bytes[kRectSize];
  for (int i = 0; i < 4; ++i) le_put32(bytes + 4 * i, static_cast<uint32_t>(rect[i]));
  return nd_put_block(root, tag, bytes, kRectSize);
}
