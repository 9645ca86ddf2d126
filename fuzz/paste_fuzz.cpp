// Clipboard blocks of every form a paste takes (plain text, the program's
// stored text record, rich text), any bytes and any size, pasted into a text
// object that holds text and a selection, with the display editor in charge
// or not; the object is then laid out, drawn and packed again, and what is
// packed must pass the check. Each block is exactly as long as the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/clp.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "text/edcaret.h"
#include "text/edclip.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

constexpr int kFile = 1;
// The most text a stored record may claim: longer ones make thousands of
// lines in the narrow layout, and the harness should search, not lay out.
constexpr uint32_t kMaxStoredText = 2000;

bool g_in_charge = false;

HWND ready() {
  static HWND window = [] {
    test::use_private_runtime_folder();
    str_init_text("E");
    if (!ts_startup()) return HWND();
    rtf_load_words();
    HWND w = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
    wnd_set_main_window(w);
    tb_editor_hooks().current = [] { return g_in_charge ? 1 : 0; };
    return w;
  }();
  if (!window) return window;
  ts_close_table(kFile);
  return ts_open_table(kFile) == 0 ? window : HWND();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  HWND window = ready();
  if (!window) return 0;
  const uint8_t mode = data[0];
  const int selection_start = data[1] % 40, selection_length = data[2] % 8;
  const uint8_t* bytes = data + 3;
  const auto n = static_cast<uint32_t>(size - 3);
  g_in_charge = (mode & 4) != 0;
  const int form = mode % 4;  // 0 plain, 1 the stored record, 2 rich text, 3 plain and the record
  if ((form == 1 || form == 3) && n >= ED_STORED_HEADER && le_get32(bytes + 38) > kMaxStoredText) return 0;

  if (!OpenClipboard(window)) return 0;
  EmptyClipboard();
  auto put = [&](UINT format) {
    HGLOBAL b = mem_new_copy(bytes, n);
    if (b) SetClipboardData(format, HANDLE(b.v));
  };
  if (form == 0 || form == 3) put(CF_TEXT);
  if (form == 1 || form == 3) put(clp_register_format(ED_CLIP_FORMAT_NAME));
  if (form == 2) put(clp_register_format(ED_RTF_FORMAT_NAME));
  CloseClipboard();

  HDC screen = GetDC(HWND());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 160, 120);
  ReleaseDC(HWND(), screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Wide, so that long plain text makes few lines.
  RECT d{0, 0, 4000, ED_OPEN_HEIGHT}, l{0, 0, 4000, 100};
  TextHandle into = ed_create(&d, &l, kFile, HWND());
  if (into) {
    static const char kText[] = "Some text\rto paste into\rand more after it";
    ed_insert_text(into, kText, static_cast<int>(sizeof kText - 1));
    ed_set_selection(into, HDC(), selection_start, selection_start + selection_length);
    if (mode & 8)
      ed_paste_and_fix(into);
    else
      ed_paste(into);
    if (ed_text_length(into) > ED_MAX_TEXT) __builtin_trap();
    ed_layout(into, dc, nullptr, 0, 1, 0);
    RECT clip{0, 0, 160, 120};
    ed_draw(into, dc, &clip);
    uint32_t packed_size = 0;
    HGLOBAL packed = ed_pack_range(into, 0, 0x7FFF, 0, &packed_size);
    if (packed) {
      if (ed_stored_check(GlobalLock(packed), packed_size) != ED_STORED_OK) __builtin_trap();
      GlobalUnlock(packed);
      GlobalFree(packed);
    }
    ed_destroy(into);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  test::clear_message_boxes();
  return 0;
}
