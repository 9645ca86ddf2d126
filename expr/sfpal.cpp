// SetPalette([filename, resId, resType, options]): 0 installed, 1 no
// presentation window, 2 no path or the palette cannot be made or
// installed, 3 no such file, 4 neither a palette file nor a bitmap with a
// colour table.
#include "expr/sfpal.h"

#include <cstring>
#include <string>

#include "display/color_w.h"
#include "expr/evxvert.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/ucdtypes.h"
#include "win/user.h"

namespace {

// Reads a palette from a file and installs it for the presentation window. The bytes go through
// read_file, then sfpal_read_palette, which turns either accepted format into one logical palette
// layout: version, count, then four bytes per colour. f_setpalette makes a system palette from
// that block and passes it to the display code. Each stage's failure ends the call with its own
// result code, and whatever was allocated up to then is released.
constexpr uint16_t kPaletteVersion = 0x0300;

uint16_t u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Assembled byte by byte, so the offset need not be aligned. The casts come before the shifts
// because shifting a high byte left by 24 as a signed int could overflow.
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void put_head(std::vector<uint8_t>* out, uint16_t version, uint32_t count) {
  // Sizes the block for the whole palette, so the caller can write its entries straight after the
  // 4-byte head.
  out->assign(4 + 4 * count, 0);
  (*out)[0] = static_cast<uint8_t>(version);
  (*out)[1] = static_cast<uint8_t>(version >> 8);
  (*out)[2] = static_cast<uint8_t>(count);
  (*out)[3] = static_cast<uint8_t>(count >> 8);
}

bool read_riff(const uint8_t* b, size_t size, std::vector<uint8_t>* out) {
  // 28 bytes hold the 24-byte head and one colour, which also makes the reads at offsets 20 to 23
  // valid.
  if (size < 28 || std::memcmp(b, "RIFF", 4) || std::memcmp(b + 8, "PAL ", 4) ||
      std::memcmp(b + 12, "data", 4))
    return false;
  const uint32_t n = u16(b + 22);
  if (n == 0 || n > 256 || 24 + 4 * static_cast<size_t>(n) > size) return false;
  // The copy starts at the version field, since version, count and entries already have the wanted
  // layout. 256 colours give 4 + 1024 = 1028 bytes.
  out->assign(b + 20, b + 24 + 4 * n);
  return true;
}

// The colour table follows the information head, whose size tells its
// version: the first (40 bytes) and the two longer ones that current image
// programs write (108 and 124 bytes) lay out the fields read here alike.
bool read_bitmap(const uint8_t* b, size_t size, std::vector<uint8_t>* out) {
  // The 14-byte file head and the shortest information head must be present before any field is
  // read.
  if (size < 14 + 40 || u16(b) != 19778) return false;
  const uint32_t head = u32(b + 14);
  if (head != 40 && head != 108 && head != 124) return false;
  const uint16_t bits = u16(b + 14 + 14);
  const uint32_t used = u32(b + 14 + 32);
  if (bits == 0 || bits > 8) return false;
  // The depth sets the largest table: 1 bit gives 2 colours, up to 4 bits 16, up to 8 bits 256. A
  // nonzero count in the head can only shrink it, so 8 bits with a count of 20 gives 20.
  uint32_t n = bits == 1 ? 2 : bits <= 4 ? 16 : 256;
  if (used && used < n) n = used;
  const size_t table = 14 + static_cast<size_t>(head);
  // With a 40-byte head and 256 colours the file needs at least 54 + 1024 = 1078 bytes.
  if (table + 4 * static_cast<size_t>(n) > size) return false;
  put_head(out, kPaletteVersion, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = b + table + 4 * i;
    uint8_t* o = out->data() + 4 + 4 * i;
    // Bitmap tables store blue, green, red; palette entries start with red, so the outer two bytes
    // change places.
    o[0] = e[2];
    o[1] = e[1];
    o[2] = e[0];
    o[3] = e[3];
  }
  return true;
}

// The file's first bytes: 0, 2 without a path, 3 when it is not there.
int read_file(const std::string& name, std::vector<uint8_t>* bytes) {
  FilePath* path = nullptr;
  if (name.empty() || name.size() > 260 || fsp_new_from_text(name.c_str(), &path) != 0 || !path ||
      !fsp_is_valid(path)) {
    // The path may have been created and then found invalid, so it is freed before leaving.
    if (path) fsp_free(path);
    return 2;
  }
  const int exists = fs_file_exists(path);
  fsp_free(path);
  if (!exists) return 3;
  char full[1024];
  path = nullptr;
  // Existence was tested with the name as given; the file is opened by its full path, so the path
  // object is built anew.
  if (fsp_full_text_of(name.c_str(), full, sizeof full) != 0 || fsp_new_from_text(full, &path) != 0 ||
      !path) {
    if (path) fsp_free(path);
    return 2;
  }
  FsFile f = fs_open_file(path, FS_MODE_READ);
  fsp_free(path);
  if (!f.handle && !f.tag) return 3;
  const int32_t length = fs_get_length(f);
  // A negative length counts as 0, and no more than the limit is read, however large the file is.
  const size_t want = length < 0 ? 0 : std::min(static_cast<size_t>(length), SFPAL_READ_LIMIT);
  bytes->assign(want, 0);
  const int32_t got =
      want ? fs_read_file(f, bytes->data(), static_cast<uint32_t>(want), FS_FROM_START, 0) : 0;
  fs_close_file(f);
  // Trims to what was actually read. An empty file or failed read still returns 0 here, and
  // f_setpalette then answers 4 because no format matches.
  bytes->resize(got > 0 ? static_cast<size_t>(got) : 0);
  return 0;
}

int32_t f_setpalette(int argc, ExprValue* args) {
  const win::HWND window = wnd_presentation_window();
  if (!window) return 1;
  // Without arguments no file is read: the window is sent a message instead, and the answer is 0
  // whatever it does.
  if (argc == 0) {
    win::SendMessage(window, UCD_HM_FILE_PALETTE, 0, 0);
    return 0;
  }
  const std::string name = ev_value_as_text(&args[0]);
  std::vector<uint8_t> bytes;
  if (const int e = read_file(name, &bytes)) return e;
  std::vector<uint8_t> logical;
  if (sfpal_read_palette(bytes.data(), bytes.size(), &logical)) return 4;
  win::HGLOBAL block = mem_new_copy(logical.data(), static_cast<uint32_t>(logical.size()));
  if (!block) return 2;
  win::HPALETTE palette = pal_create_from_block(block);
  // The block is needed only to create the palette, so it is freed before the result is checked.
  mem_free(block);
  if (!palette) return 2;
  const uint32_t options =
      argc >= 4 && args[3].kind == VK_INTEGER ? static_cast<uint32_t>(ev_integer(&args[3])) : 0;
  // Bit 1 of the options (value 2) is also passed on separately as a flag. The palette is deleted
  // here only on failure; after success it is in use and must not be.
  if (!color_set_palette(palette, options, (options & 2) ? 1 : 0)) {
    win::DeleteObject(palette);
    return 2;
  }
  return 0;
}

}  // namespace

// Both readers check everything before they write, so a failed first attempt leaves nothing behind
// for the second. On failure the output is empty and the result is the 4 that SetPalette reports.
int sfpal_read_palette(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  if (bytes && (read_riff(bytes, size, out) || read_bitmap(bytes, size, out))) return 0;
  out->clear();
  return 4;
}

const SfBody kSfpalBodies[] = {
    {31197, sf_entry(f_setpalette)},
};
const int kSfpalBodyCount = static_cast<int>(sizeof kSfpalBodies / sizeof kSfpalBodies[0]);
