// Cursor files through the reader, the cross-platform form and the cursor
// handle made from the item; and the bytes taken as a stored cursor item,
// as a piece file holds them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/curs.h"
#include "display/cursfile.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

void use_item(const uint8_t* item, size_t size) {
  win::HCURSOR h = curs_item_handle(item, static_cast<uint32_t>(size));
  if (h) {
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP bm = win::CreateBitmap(40, 40, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, bm);
    const win::RECT room{0, 0, 40, 40};
    curs_draw_handle(dc, h, &room);
    win::SelectObject(dc, old);
    win::DeleteObject(bm);
    win::DeleteDC(dc);
    win::DestroyCursor(h);
  }
  std::vector<uint8_t> xp;
  if (curs_xp_form(item, static_cast<uint32_t>(size), &xp)) {
    win::HCURSOR x = curs_item_handle(xp.data(), static_cast<uint32_t>(xp.size()));
    if (x) win::DestroyCursor(x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    win::test::reset_user();
    return true;
  }();
  (void)ready;
  std::vector<uint8_t> bytes(data, data + size);  // exactly the bytes given
  std::vector<uint8_t> item;
  if (curs_read_cursor_bytes(bytes.data(), bytes.size(), &item)) use_item(item.data(), item.size());
  use_item(bytes.data(), bytes.size());
  return 0;
}
