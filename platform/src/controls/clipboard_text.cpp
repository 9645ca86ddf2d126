// The text the edit controls cut, copy and paste: CF_TEXT on the clipboard.
#include <cstring>
#include <string>

#include "controls/controls_internal.h"
#include "win/clipboard.h"
#include "win/kernel.h"

namespace win::ctl {

void clipboard_set_text(HWND owner, const std::string& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr) {
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

bool clipboard_get_text(HWND owner, std::string* out) {
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return false;
  bool ok = false;
  HGLOBAL block = clipboard_block(GetClipboardData(CF_TEXT));
  if (const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
    // The text ends at its NUL or at the end of the block, whichever is first.
    size_t size = GlobalSize(block);
    out->assign(p, strnlen(p, size));
    GlobalUnlock(block);
    ok = true;
  }
  CloseClipboard();
  return ok;
}

}  // namespace win::ctl
