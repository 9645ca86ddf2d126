// The Palette dialog, and the reading of palette and bitmap files into a
// palette record.
#include "dialogs/dlgpal.h"

#include <cstring>
#include <vector>

#include "dialogs/dlgcolor.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgwin.h"
#include "display/color.h"
#include "display/color_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "shell/scrpal.h"
#include "shell/stdfil_w.h"
#include "store/ndworld.h"
#include "win/user.h"

using namespace win;

namespace {

// Lets the author load, drop or preserve the palette kept as a block on the root icon, and shows
// the result at once. A chosen file is tried as a RIFF palette and then as a bitmap, and either
// way becomes one record in the shape of a Windows LOGPALETTE. After a change, reinstall refreshes
// the installed palette, the main window and the grid. It also sets g_changed, so that Cancel can
// refresh them again once the node layer has put the icon back.
constexpr int kNotifyClicked = 2;
constexpr int kMaxEntries = 256;
// Beyond the colours a palette keeps beside the system's own.
constexpr int kKeptBesideSystem = 236;
constexpr int kMsgColours = 106, kTooManyColours = 1;
// "Load Palette", the palette files' filter and their remembered folder.
constexpr int kLoadTitle = 18, kLoadFilter = 20, kPaletteFolder = 6;

// The attribute says the opposite of the label, hence the inverted kind: a checked box means the
// attribute is off.
const DialogItemEntry kTable[] = {
    {DIK_INVERTED_CHECK, DLGPAL_PRESERVE, static_cast<int32_t>(COLOR_ATTR_NO_PRESERVE), 0, 0},
    {DIK_END, 0, 0, 0, 0},
};
DialogItemEntry g_table[sizeof kTable / sizeof kTable[0]];

// What the open dialog changed of the installed palette (one at a time).
bool g_changed = false;

// Reads little-endian values byte by byte, so offsets in a file need not be aligned.
uint32_t u16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
  return u16(p) | u16(p + 2) << 16;
}

// Builds the record from entries lying step bytes apart: two version bytes, the count as a
// little-endian word, then red, green, blue and a cleared flag byte for each colour. 16 colours
// make 4 + 4 * 16 = 68 bytes; 256 make 1028, with the count bytes 0x00 and 0x01. A count of 0 or
// above 256 gives no record. The caller frees the block.
HGLOBAL make_record(uint32_t count, const uint8_t* entries, int step, bool bgr) {
  if (count == 0 || count > kMaxEntries) return HGLOBAL{};
  HGLOBAL block = mem_alloc(4 + 4 * count, MEM_MOVABLE_ZERO);
  if (!block) return block;
  auto* p = static_cast<uint8_t*>(mem_lock(block));
  p[0] = 0x00;
  p[1] = 0x03;
  p[2] = static_cast<uint8_t>(count & 0xFF);
  p[3] = static_cast<uint8_t>(count >> 8);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + static_cast<size_t>(i) * step;
    uint8_t* out = p + 4 + 4 * i;
    out[0] = bgr ? e[2] : e[0];
    out[1] = e[1];
    out[2] = bgr ? e[0] : e[2];
    out[3] = 0;
  }
  mem_unlock(block);
  return block;
}

// "RIFF" size "PAL " and then chunks, one of them "data": version, count,
// entries of red, green, blue and flags.
HGLOBAL read_riff(const uint8_t* b, size_t n) {
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "PAL ", 4) != 0) return HGLOBAL{};
  size_t at = 12;
  while (at + 8 <= n) {
    const uint32_t size = u32(b + at + 4);
    const size_t body = at + 8;
    // body is at most n here, so the subtraction cannot wrap; a chunk claiming more than the file
    // holds ends the reading.
    if (size > n - body) return HGLOBAL{};
    if (std::memcmp(b + at, "data", 4) == 0) {
      if (size < 4) return HGLOBAL{};
      const uint32_t count = u16(b + body + 2);
      // Version and count take four bytes of the chunk, so 256 colours need a size of at least
      // 1028.
      if (static_cast<size_t>(count) * 4 > size - 4) return HGLOBAL{};
      return make_record(count, b + body + 4, 4, false);
    }
    // Chunks start at even distances: after a body of 5 bytes, a pad byte is skipped too.
    at = body + size + (size & 1);
  }
  return HGLOBAL{};
}

// A bitmap file's colour table (blue, green, red: four bytes each after an
// information header, three after a core header).
HGLOBAL read_bitmap(const uint8_t* b, size_t n) {
  size_t at = 0;
  // The 14-byte file header is optional; without it the information header is taken to start at
  // byte 0.
  if (n >= 14 && b[0] == 'B' && b[1] == 'M') at = 14;
  if (n < at + 12) return HGLOBAL{};
  const uint32_t header = u32(b + at);
  uint32_t bits = 0, used = 0;
  int step = 4;
  if (header == 12) {
    bits = u16(b + at + 10);
    step = 3;
  } else if (header >= 40 && n >= at + 40) {
    bits = u16(b + at + 14);
    used = u32(b + at + 32);
  } else {
    return HGLOBAL{};
  }
  // Above 8 bits the pixels hold their colours themselves, so there is no table to take.
  if (bits == 0 || bits > 8) return HGLOBAL{};
  uint32_t count = 1u << bits;
  // A used count of 0 means a full table. At 8 bits, 236 used gives 236 colours, while 300 is held
  // to 256.
  if (used && used < count) count = used;
  const size_t table = at + header;
  if (table > n || static_cast<size_t>(count) * step > n - table) return HGLOBAL{};
  return make_record(count, b + table, step, true);
}

IconId root_of(const DialogEvent* record) {
  return static_cast<IconId>(record->param);
}

// Called after the icon's settings have changed, not before, so that the palette follows the new
// ones.
void reinstall(HWND w) {
  color_forget_file_palette();
  color_install_file_palette();
  if (HWND main = wnd_main_window()) InvalidateRect(main, nullptr, TRUE);
  dlgcolor_rebuild_grid(w);
  g_changed = true;
}

void enable_default(HWND w, IconId root) {
  // There is a default to go back to only while the icon holds a palette block.
  dlg_enable_item(w, DLGPAL_DEFAULT, pal_screen_bits() >= 5 && nd_get_len(root, COLOR_TAG_PALETTE) > 0);
}

// The bytes of a chosen file, or nothing.
std::vector<uint8_t> file_bytes(const FilePath* path) {
  std::vector<uint8_t> bytes;
  FsFile f = fs_open_file(path, FS_MODE_READ);
  if (!f.handle && !f.tag) return bytes;
  const int32_t n = fs_get_length(f);
  if (n > 0) {
    bytes.resize(static_cast<size_t>(n));
    // All or nothing: a short read gives an empty vector, which the caller then finds to be no
    // palette.
    if (fs_read_file(f, bytes.data(), static_cast<uint32_t>(n), FS_FROM_START, 0) != n) bytes.clear();
  }
  fs_close_file(f);
  return bytes;
}

void load_file(HWND w, IconId root) {
  FilePath* chosen = nullptr;
  FileDialogRequest r;
  r.title_number = kLoadTitle;
  r.filter_number = kLoadFilter;
  r.folder_kind = kPaletteFolder;
  r.result = &chosen;
  const int ok = stdfil_open_dialog(&r);
  if (ok != 1 || !chosen) {
    if (chosen) fsp_free(chosen);
    return;
  }
  const std::vector<uint8_t> bytes = file_bytes(chosen);
  fsp_free(chosen);
  // A file that is no palette changes nothing.
  HGLOBAL record = dlgpal_read_palette(bytes.data(), bytes.size());
  if (!record) return;
  const uint32_t size = mem_get_size(record);
  const int colours = static_cast<int>(size / 4 - 1);
  // Only informs the author; the palette is stored with all its colours.
  if (colours > kKeptBesideSystem) show_message(kMsgColours, kTooManyColours, colours);
  // Noted only once the file has proved to be a palette, so another file leaves the icon unmarked.
  dlgnode_note_write(w, root);
  nd_put_hand(root, COLOR_TAG_PALETTE, record, static_cast<uint16_t>(size));
  mem_free(record);
  reinstall(w);
  enable_default(w, root);
}

}  // namespace

HGLOBAL dlgpal_read_palette(const uint8_t* bytes, size_t size) {
  if (!bytes) return HGLOBAL{};
  // RIFF comes first because it needs a signature; read_bitmap also accepts data without one.
  if (HGLOBAL riff = read_riff(bytes, size)) return riff;
  return read_bitmap(bytes, size);
}

int32_t dlgpal_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  const IconId root = root_of(record);
  switch (event) {
    case DLGE_WORK_SIZE:
      return dlgcolor_work_size();
    case DLGE_ITEM_TABLE:
    case DLGE_PRINT_TABLE:
      for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) g_table[i] = kTable[i];
      record->data = g_table;
      return 1;
    case DLGE_LOAD: {
      g_changed = false;
      // Without its grid the dialog answers 0 and the node layer does not get the event.
      if (!dlgcolor_setup_grid(w, DLGPAL_GRID, false)) return 0;
      enable_default(w, root);
      dlg_enable_item(w, DLGPAL_PRESERVE, pal_screen_bits() > 4);
      dlg_enable_item(w, DLGPAL_LOAD, pal_screen_bits() > 4);
      break;
    }
    case DLGE_COMMAND:
      if (record->notify != kNotifyClicked) break;
      if (record->item == DLGPAL_PRESERVE) {
        // The check box's kind stores the setting first.
        const int32_t answer = dlgnode_event(event, record, g_table);
        reinstall(w);
        return answer;
      }
      if (record->item == DLGPAL_LOAD) {
        load_file(w, root);
        return 0;
      }
      if (record->item == DLGPAL_DEFAULT) {
        dlgnode_note_write(w, root);
        nd_delete_block(root, COLOR_TAG_PALETTE);
        reinstall(w);
        enable_default(w, root);
        return 0;
      }
      break;
    case DLGE_CANCELLED: {
      // The node layer puts the icon back; the palette follows it.
      const int32_t answer = dlgnode_event(event, record, g_table);
      // A Cancel with no palette change skips the refresh. The mark is cleared afterwards because
      // reinstall sets it.
      if (g_changed) reinstall(w);
      g_changed = false;
      return answer;
    }
    case DLGE_PALETTE_CHANGED:
      // Only the grid is rebuilt; g_changed stays as it was, since the icon's settings did not
      // change.
      dlgcolor_rebuild_grid(w);
      break;
    default:
      break;
  }
  return dlgnode_event(event, record, g_table);
}

void dlgpal_register() {
  dlg_set_handler(DLGPAL_DIALOG, dlgpal_event);
}
