// Clipboard services over the platform's clipboard, and the Window menu's
// list of open libraries.
#include "frame/clp.h"

#include <cstring>

#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "win/gdi_metafile.h"

namespace {

using namespace win;

ClpHooks g_hooks;

constexpr int kBitmapNotLoaded = 45;
constexpr int kBitmapChanged = 33;
constexpr int kMenuTextSize = 60;  // at most 59 characters

// The list ends at its first zero entry. Only the low 16 bits of an entry are compared, so callers
// may keep other data in the high half.
bool in_list(const uint32_t* formats, UINT format) {
  for (const uint32_t* f = formats; *f; ++f) {
    if ((*f & 0xFFFF) == format) return true;
  }
  return false;
}

void free_item(const ClipItem& item) {
  if (!item.handle) return;
  switch (item.format & 0xFFFF) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
      DeleteObject(HGDIOBJ(item.handle));
      break;
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT: {
      HGLOBAL block(item.handle);
      // The block only carries the metafile's handle, so the metafile must be deleted separately
      // or it would outlive the block. A block too small for the structure is freed without being
      // read.
      if (GlobalSize(block) >= sizeof(METAFILEPICT)) {
        const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(block));
        if (picture) {
          // The handle is copied out while the block is locked, since the pointer may not be used
          // after the unlock.
          HMETAFILE mf = picture->hMF;
          GlobalUnlock(block);
          if (mf) DeleteMetaFile(mf);
        }
      }
      mem_free(block);
      break;
    }
    default:
      mem_free(HGLOBAL(item.handle));
      break;
  }
}

}  // namespace

ClpHooks& clp_hooks() {
  return g_hooks;
}

uint32_t clp_register_format(const char* name) {
  return name ? RegisterClipboardFormatA(name) : 0;
}

int clp_open() {
  return OpenClipboard(wnd_main_window()) ? 1 : 0;
}

HANDLE clp_set_data(uint32_t format, HANDLE data) {
  // A null handle would be taken by the system as a promise to render later, which is
  // clp_promise's job, so it is skipped here.
  if (data) SetClipboardData(format & 0xFFFF, data);
  return HANDLE{};
}

void clp_promise(uint32_t format) {
  SetClipboardData(format & 0xFFFF, HANDLE{});
}

HANDLE clp_get_data(uint32_t format) {
  return GetClipboardData(format & 0xFFFF);
}

void clp_release_data(HANDLE /*data*/) {}

uint32_t clp_first_format_of(const uint32_t* formats) {
  if (!formats || !OpenClipboard(wnd_main_window())) return 0;
  uint32_t found = 0;
  // Enumeration starts from 0 and continues from the last format seen; the clipboard has to stay
  // open throughout.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
    if (in_list(formats, f)) {
      found = f;
      break;
    }
  }
  CloseClipboard();
  return found;
}

// This opens and closes the clipboard by itself, so call it outside a clp_open session.
int clp_has_format(const uint32_t* formats) {
  return clp_first_format_of(formats) ? 1 : 0;
}

void clp_put_text(const char* text) {
  if (!text) text = "";
  if (!OpenClipboard(wnd_main_window())) return;
  if (EmptyClipboard()) {
    HGLOBAL copy = mem_new_copy(text, static_cast<uint32_t>(std::strlen(text) + 1));
    // After a successful call the system owns the block; it is freed here only when the clipboard
    // refused it.
    if (copy && !SetClipboardData(CF_TEXT, copy)) mem_free(copy);
  }
  CloseClipboard();
}

void clp_free_items(HandleArray* items) {
  if (!items || !wbs_is_valid(items)) return;
  uint32_t n = wbs_count(items);
  // Items are numbered from 1, which also lets the unsigned counter stop at 0 without wrapping.
  for (uint32_t i = n; i >= 1; --i) {
    ClipItem item{};
    if (wbs_get(items, i, &item)) free_item(item);
  }
  wbs_free(items);
}

int lib_menu_build(HMENU menu) {
  if (!g_hooks.open_file_count || !g_hooks.open_file_entry) return 0;
  int added = 0;
  int count = g_hooks.open_file_count();
  // The command number follows the table index, libraries or not, so that a
  // command always maps back to its entry.
  for (int i = 0; i < count; ++i) {
    // Table index 3 gets command 637 even if entries 0 to 2 were skipped.
    uint32_t command = LIB_MENU_FIRST_COMMAND + static_cast<uint32_t>(i);
    LibMenuEntry entry{};
    if (!g_hooks.open_file_entry(i, &entry)) continue;
    // The sign is tested first because a negative value can have bit 1 set too: -1 does.
    if (entry.flags < 0 || !(entry.flags & 1)) continue;
    char text[kMenuTextSize] = "";
    if (entry.path) fsp_get_display_text(entry.path, text, sizeof text, FSP_DISPLAY_MENU);
    UINT state = entry.data_loaded ? MF_ENABLED : MF_GRAYED;
    // An item that could not be appended is neither counted nor given a bitmap.
    if (!AppendMenuA(menu, MF_STRING | state, command, text)) continue;
    ++added;
    // Not loaded takes precedence over changed, and 0 means no bitmap.
    int bitmap = !entry.data_loaded ? kBitmapNotLoaded : (entry.flags & 0x20) ? kBitmapChanged : 0;
    if (bitmap && g_hooks.set_menu_bitmap) g_hooks.set_menu_bitmap(menu, command, bitmap);
  }
  return added;
}
