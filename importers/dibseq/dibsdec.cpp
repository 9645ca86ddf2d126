// The bitmap-sequence movie reader. Every frame file must carry the headers
// of the file chosen at open; its pixels are exactly rows x height bytes.
#include "importers/dibseq/dibsdec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

constexpr int kNameMax = 260;
constexpr int kMaxFrames = 10000;

// Shared by all records: dibs_open clears it and fail sets it. It outlives the state, so
// dibs_last_error still answers after dibs_close.
int32_t g_error = MIR_ERR_NONE;
win::HINSTANCE g_module;

// The order is tied to the string table: show adds the value to DIBS_STRING_NAME, so kCheckDepth
// (3) loads string 12. A new check needs its string at the matching place, before kCheckNone.
enum Check { kCheckName, kCheckInfoSize, kCheckCompression, kCheckDepth, kCheckColors, kCheckNone };

// Built by dibs_open, hung on the record's library_state and deleted by dibs_close. The prefix and
// extension are enough to rebuild any frame's path, so no list of files is kept.
struct DibsState {
  char prefix[kNameMax + 1] = {};
  char extension[kNameMax + 1] = {};
  win::HFILE file = win::HFILE_ERROR;
  char name[kNameMax + 1] = {};
  DibHeader first{};   // the info header of the file chosen at open
  uint32_t image = 0;  // row bytes x height
  bool from_zero = false;
  bool ended = false;
};

// Returns 0 so that an entry can end with "return fail(...)". The record holds only the low 16
// bits of the code, g_error the whole.
int fail(MovieImportRecord* r, int32_t code) {
  g_error = code;
  r->error = static_cast<uint16_t>(code);
  return 0;
}

void show(Check check) {
  // Both buffers start empty, so a string that fails to load still leaves valid text for the box.
  char caption[128] = "", text[256] = "";
  win::LoadStringA(g_module, DIBS_STRING_CAPTION, caption, sizeof caption);
  win::LoadStringA(g_module, static_cast<win::UINT>(DIBS_STRING_NAME + check), text, sizeof text);
  win::MessageBoxA(win::HWND{}, text, caption, win::MB_OK | win::MB_SYSTEMMODAL);
}

uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The checks with a message of their own, in the order they are made.
Check check_info(const DibHeader& h) {
  if (h.size != 40) return kCheckInfoSize;
  if (h.compression != 0) return kCheckCompression;
  if (static_cast<uint32_t>(h.planes) * h.bit_count != 8) return kCheckDepth;
  if (h.colors_used != 0 && h.colors_used != 256) return kCheckColors;
  return kCheckNone;
}

// Rebuilds what dibs_split_name took apart: prefix "C:\A\SHOT", number 7 and extension "BMP" give
// "C:\A\SHOT0007.BMP".
void frame_name(const DibsState* s, int n, char* out, size_t size) {
  std::snprintf(out, size, "%s%.4d.%s", s->prefix, n, s->extension);
}

// A file that cannot be opened for reading counts as absent, so it ends the sequence just as a gap
// does.
bool exists(const char* path) {
  win::HFILE f = win::_lopen(path, win::OF_READ);
  if (f == win::HFILE_ERROR) return false;
  win::_lclose(f);
  return true;
}

// Reads and checks the file and info headers of the open file; the messages
// are shown here. False for a bad file.
bool read_headers(win::HFILE f, DibHeader* info) {
  const win::LONG size = win::_llseek(f, 0, 2);
  // The seek to the end measured the file; this one must bring the position back to 0 before the
  // headers are read.
  if (size < static_cast<win::LONG>(DIBS_FILE_HEADER) || win::_llseek(f, 0, 0) != 0) return false;
  uint8_t file_header[DIBS_FILE_HEADER];
  if (win::_lread(f, file_header, sizeof file_header) != sizeof file_header) return false;
  if (get16(file_header) != 0x4D42) return false;
  // After this read the position is just past the info header, where dibs_next goes on to read the
  // colour table. Nothing may move it before returning true.
  if (win::_lread(f, info, sizeof *info) != sizeof *info) return false;
  const Check c = check_info(*info);
  if (c != kCheckNone) {
    show(c);
    return false;
  }
  // The pixels must follow one full colour table, where every frame is read.
  return get32(file_header + 10) == DIBS_PIXELS_AT && info->width > 0 && info->height > 0;
}

bool same_frame_format(const DibHeader& a, const DibHeader& b) {
  return a.width == b.width && a.height == b.height && a.planes == b.planes && a.bit_count == b.bit_count &&
         a.compression == b.compression && a.colors_used == b.colors_used;
}

}  // namespace

bool dibs_split_name(const char* path, char* prefix, int prefix_size, int* number, char* extension,
                     int extension_size) {
  if (!path) return false;
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  // The first digit after the last backslash starts the number, so "SHOT0012.BMP" gives 12, but
  // "TAKE2_0012.BMP" is refused: its first run of digits is only "2".
  const char* digits = name;
  while (*digits && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
  int n = 0, count = 0;
  const char* p = digits;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++count) n = n * 10 + (*p - '0');
  if (count != DIBS_DIGITS || *p != '.') return false;
  // Measured from the start of the path, not of the name, so the prefix keeps the folder.
  const size_t prefix_length = static_cast<size_t>(digits - path);
  const size_t extension_length = std::strlen(p + 1);
  // Equality is refused too, because each buffer also needs room for the closing zero.
  if (prefix_length >= static_cast<size_t>(prefix_size) ||
      extension_length >= static_cast<size_t>(extension_size))
    return false;
  // The outputs are written only once every check has passed; a false answer leaves them
  // untouched.
  std::memcpy(prefix, path, prefix_length);
  prefix[prefix_length] = 0;
  std::memcpy(extension, p + 1, extension_length + 1);
  *number = n;
  return true;
}

void dibs_set_module(win::HINSTANCE module) {
  g_module = module;
}

int dibs_open(MovieImportRecord* r) {
  g_error = MIR_ERR_NONE;
  r->error = MIR_ERR_NONE;
  r->library_state = nullptr;
  auto* s = new (std::nothrow) DibsState;
  if (!s) return fail(r, MIR_ERR_MEMORY);
  // Attached before anything else can fail, so dibs_close can free the state after an unsuccessful
  // open as well.
  r->library_state = s;
  if (!r->path || std::strlen(r->path) > static_cast<size_t>(kNameMax)) return fail(r, MIR_ERR_OPEN);
  std::strcpy(s->name, r->path);
  int chosen = 0;
  if (!dibs_split_name(s->name, s->prefix, sizeof s->prefix, &chosen, s->extension, sizeof s->extension)) {
    show(kCheckName);
    return fail(r, MIR_ERR_OPEN);
  }
  win::HFILE f = win::_lopen(s->name, win::OF_READ);
  if (f == win::HFILE_ERROR) return fail(r, MIR_ERR_OPEN);
  const bool good = read_headers(f, &r->header);
  win::_lclose(f);
  if (!good) return fail(r, MIR_ERR_BAD_FILE);
  // Later frames are compared with this copy, so changes to the record's header do not affect the
  // check.
  s->first = r->header;
  // Rows are padded to four bytes: width 5 gives (40 + 31) / 32 * 4 = 8. The 64-bit arithmetic
  // keeps a large width and height from wrapping before the limit is tested.
  const uint64_t row = (static_cast<uint64_t>(r->header.width) * 8 + 31) / 32 * 4;
  const uint64_t image = row * static_cast<uint64_t>(r->header.height);
  if (image > 0x7FFFFFFF) return fail(r, MIR_ERR_MEMORY);
  s->image = static_cast<uint32_t>(image);

  char path[2 * kNameMax + 16];
  int count = 0;
  // Counting starts at 1 whatever number the chosen file has, and stops at the first gap. With
  // 0000, 0001, 0002 and 0004 present, the loop counts two and the test for 0000 below makes it
  // three; 0004 is left out.
  for (int n = 1; n < kMaxFrames; ++n, ++count) {
    frame_name(s, n, path, sizeof path);
    if (!exists(path)) break;
  }
  frame_name(s, 0, path, sizeof path);
  if (exists(path)) {
    s->from_zero = true;
    ++count;
  }
  // Reached when neither 0000 nor 0001 exists, for instance when 0005 was chosen from a series
  // that starts there.
  if (count == 0) return fail(r, MIR_ERR_BAD_FILE);
  r->frame_count = static_cast<uint16_t>(count);
  r->frame_rate = 15.0;
  return 1;
}

// Reads the frame that current_frame names, without advancing that number itself. A 0 at the end
// of the movie leaves the error field alone, which tells it from a failure.
int dibs_next(MovieImportRecord* r) {
  r->flags = 0;
  auto* s = static_cast<DibsState*>(r->library_state);
  // Every failure goes through here, so no frame file stays open and bits never points at an
  // earlier frame's block.
  auto bad = [&](int32_t code) {
    if (s && s->file != win::HFILE_ERROR) {
      win::_lclose(s->file);
      s->file = win::HFILE_ERROR;
    }
    r->bits = nullptr;
    return fail(r, code);
  };
  if (!s || s->image == 0) return bad(MIR_ERR_BAD_FILE);
  if (r->current_frame == r->frame_count) {
    s->ended = true;
    return 0;
  }
  char path[2 * kNameMax + 16];
  // Frame 0 is file 0000 when the series has one, otherwise file 0001.
  frame_name(s, r->current_frame + (s->from_zero ? 0 : 1), path, sizeof path);
  s->file = win::_lopen(path, win::OF_READ);
  if (s->file == win::HFILE_ERROR) return bad(MIR_ERR_BAD_FILE);
  DibHeader info{};
  if (!read_headers(s->file, &info) || !same_frame_format(info, s->first)) return bad(MIR_ERR_BAD_FILE);
  DibQuad colors[256];
  if (win::_lread(s->file, colors, sizeof colors) != sizeof colors) return bad(MIR_ERR_BAD_FILE);
  // The host keeps a frame's colours only when told they changed.
  if (std::memcmp(colors, r->colors, sizeof colors) != 0) r->flags |= MIR_NEW_COLORS;
  std::memcpy(r->colors, colors, sizeof colors);
  // A frame must hold its pixels before they are given room.
  const win::LONG here = win::_llseek(s->file, 0, 1);
  const win::LONG end = win::_llseek(s->file, 0, 2);
  // Extra bytes after the pixels are accepted. The position must return to the first pixel, since
  // measuring moved it to the end.
  if (here < 0 || end < here || static_cast<uint64_t>(end - here) < s->image ||
      win::_llseek(s->file, here, 0) != here)
    return bad(MIR_ERR_BAD_FILE);
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, s->image);
  if (!block) return bad(MIR_ERR_MEMORY);
  auto* bits = static_cast<uint8_t*>(win::GlobalLock(block));
  // An image of 150000 bytes is read as 64000, 64000 and 22000.
  for (uint32_t done = 0; done < s->image;) {
    const uint32_t piece = s->image - done < DIBS_READ_PIECE ? s->image - done : DIBS_READ_PIECE;
    if (win::_lread(s->file, bits + done, piece) != piece) {
      // The record has not been given the block yet, so it must be released here.
      win::GlobalUnlock(block);
      win::GlobalFree(block);
      return bad(MIR_ERR_BAD_FILE);
    }
    done += piece;
  }
  win::_lclose(s->file);
  s->file = win::HFILE_ERROR;
  // The block is handed over still locked: bits is the locked address and bits_handle the handle
  // needed to free it.
  r->bits = bits;
  r->bits_handle = block.v;
  r->bits_size = s->image;
  r->flags |= MIR_HOST_FREES;
  return 1;
}

// Frame blocks already handed out are not touched, as they belong to the host. The record's error
// field receives the last code, so an earlier failure is still reported although closing answers
// 1.
int dibs_close(MovieImportRecord* r) {
  if (auto* s = static_cast<DibsState*>(r->library_state)) {
    if (s->file != win::HFILE_ERROR) win::_lclose(s->file);
    delete s;
    r->library_state = nullptr;
  }
  r->error = static_cast<uint16_t>(g_error);
  return 1;
}

int32_t dibs_last_error() {
  return g_error;
}
