// Stored text records from arbitrary bytes, as the clipboard or a picture of
// another program hands them over: turned from the other byte order when the
// first byte says so, checked, unpacked into a new object and pasted into
// one that holds text, both laid out and drawn onto a small surface, packed
// again (what is packed must pass the check and unpack), and their
// references walked. The record is exactly as long as the input, so any read
// past a section shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/le.h"
#include "frame/str.h"
#include "text/edcaret.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/tstyle.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

using namespace win;

constexpr int kFile = 1;
// The longest text the harness lays out, and the most lines it lets that
// text make.
constexpr uint32_t kMaxText = 2000;
constexpr uint64_t kMaxLines = 1000;

// A fresh style table for each input, so that merged styles do not pile up.
bool ready() {
  static const bool started = [] {
    str_init_text("E");
    return ts_startup() != 0;
  }();
  if (!started) return false;
  ts_close_table(kFile);
  return ts_open_table(kFile) == 0;
}

// Keeps the heights and Mac sizes of the font records of a style section
// small: the platform keeps every font realised while they are measured.
void bound_font_heights(uint8_t* r, size_t size) {
  if (size < 24) return;
  const uint64_t offset = le_get32(r + 6), fonts = le_get32(r + 14);
  if (offset + fonts > size || fonts < 4) return;
  uint8_t* t = r + offset;
  const uint32_t count = le_get16(t), stride = le_get16(t + 2);
  for (uint32_t i = 0; i < count && stride >= 2; ++i) {
    const uint64_t at = 4 + static_cast<uint64_t>(i) * stride + 2;
    if (at + 28 > fonts) break;
    uint8_t* f = t + at;
    const size_t w = le_get16s(f) == 1 ? 24 : 26;
    le_put16(f + w, static_cast<uint16_t>(le_get16s(f + w) % 48));
    le_put16(f + 6, static_cast<uint16_t>(le_get16s(f + 6) % 48));
  }
}

// The style section, when the header's sizes place it inside the record.
void bound_styles(std::vector<uint8_t>& r) {
  if (r.size() < ED_STORED_HEADER) return;
  const uint64_t at = uint64_t{ED_STORED_HEADER} + le_get32(&r[26]) + le_get32(&r[60]) + le_get32(&r[64]);
  const uint64_t size = le_get32(&r[68]);
  if (at + size <= r.size()) bound_font_heights(&r[at], static_cast<size_t>(size));
}

// Roughly how many lines the text of a record lays out into: one for each
// return the record may hold, and its characters, some eight pixels wide,
// across the layout's width.
uint64_t lines_claimed(const uint8_t* r, uint32_t size) {
  if (size < ED_STORED_HEADER) return 0;
  const uint64_t text = le_get32(r + 38);
  const int width = std::max(8, le_get16s(r + 8) - le_get16s(r + 4));
  const auto breaks = static_cast<uint64_t>(std::count(r, r + size, '\r'));
  return breaks + text * 8 / static_cast<uint64_t>(width);
}

void show(TextHandle h, HDC dc) {
  ed_layout(h, dc, nullptr, 0, 0, 0);
  RECT clip{0, 0, 160, 120};
  ed_draw(h, dc, &clip);
}

// Packed again, the object's record must be sound and unpack.
void repack(TextHandle h, int clipboard) {
  uint32_t size = 0;
  HGLOBAL block = ed_pack_range(h, 0, 0x7FFF, clipboard, &size);
  if (!block) return;
  const void* p = GlobalLock(block);
  if (ed_stored_check(p, size) != ED_STORED_OK) __builtin_trap();
  TextHandle again = ed_unpack_ptr(p, size, kFile, HWND());
  if (!again) __builtin_trap();
  ed_destroy(again);
  GlobalUnlock(block);
  GlobalFree(block);
}

int visit(RefRecord* r, void*) {
  r->sub = static_cast<int16_t>(r->sub & 0xFF);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !ready()) return 0;
  const uint8_t mode = data[0];
  // An exact-size block, so that reading past the record is caught.
  auto* record = static_cast<uint8_t*>(std::malloc(size - 1 ? size - 1 : 1));
  std::memcpy(record, data + 1, size - 1);
  const auto n = static_cast<uint32_t>(size - 1);
  if (mode & 1) ed_stored_convert_order(record, n, 1);
  // A long text in a narrow layout makes a line of nearly every character,
  // and laying out thousands of lines several times takes a second: the
  // harness keeps to short texts of a modest number of lines so that it
  // searches.
  if (n >= ED_STORED_HEADER && (le_get32(record + 38) > kMaxText || lines_claimed(record, n) > kMaxLines)) {
    std::free(record);
    return 0;
  }
  {
    std::vector<uint8_t> bounded(record, record + n);
    bound_styles(bounded);
    if (n) std::memcpy(record, bounded.data(), n);
  }
  HDC screen = GetDC(HWND());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 160, 120);
  ReleaseDC(HWND(), screen);
  HGDIOBJ old = SelectObject(dc, bitmap);

  const bool sound = ed_stored_check(record, n) == ED_STORED_OK;
  TextHandle made = ed_unpack_ptr(record, n, kFile, HWND());
  if (made && !sound) __builtin_trap();
  if (made) {
    show(made, dc);
    repack(made, mode & 2);
    ed_destroy(made);
  }
  RECT d{0, 0, 150, ED_OPEN_HEIGHT}, l{0, 0, 150, 100};
  TextHandle into = ed_create(&d, &l, kFile, HWND());
  if (into) {
    ed_insert_text(into, "Some text\rto paste into", 23);
    ed_set_selection(into, HDC(), mode % 24, mode % 24);
    if (ed_unpack_into(record, n, &into, kFile) && !sound) __builtin_trap();
    show(into, dc);
    ed_destroy(into);
  }
  int changed = 0;
  ed_stored_walk_refs(record, n, kFile, visit, nullptr, &changed);
  int length = 0;
  ed_stored_text(record, n, &length);
  ed_stored_convert_order(record, n, 0);

  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  test::clear_message_boxes();
  std::free(record);
  return 0;
}
