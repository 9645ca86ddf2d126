// Trace output and palette look-ups for components.
#include <cstring>
#include <string>

#include "display/color_w.h"
#include "frame/aprintf.h"
#include "frame/mem32_w.h"
#include "host/vokapp.h"
#include "host/vokgc.h"
#include "shell/pending.h"
#include "shell/scrpal.h"
#include "win/gdi_bitmap.h"

namespace {

// Gives components a trace output, formatted with up to four arguments, and conversions between
// colours and indexes of the current palette. The print entries format into a temporary block,
// pass the text through vok_trace_text to complete its line ends and write it to the trace. The
// palette entries ask for the current palette on each call and fail when there is none. The
// functions keep no state and are reached through the table from vok_utils_basic_ops.
constexpr uint32_t kFormatBlock = 4096;

VokResult print_text(VokInterface*, const char* text) {
  dlgtrace_write_text(vok_trace_text(text).c_str());
  return VOK_OK;
}

// Formats into a movable block and prints it. The argument words are
// pointer-sized: the formatter reads a number's low 32 bits from its word.
// The format comes from the component: it may name more arguments than
// were passed, and those read as 0.
template <class... Words>
VokResult print_formatted(const char* format, Words... words) {
  win::HGLOBAL block = mem_alloc(kFormatBlock, MEM_MOVABLE);
  if (!block) return VOK_E_NOMEMORY;
  char* text = static_cast<char*>(mem_lock(block));
  // The words go with their count, which lets the formatter tell given arguments from those the
  // format merely names.
  const uintptr_t given[] = {static_cast<uintptr_t>(words)...};
  pf_format_words(text, int(kFormatBlock), format ? format : "", given, static_cast<int>(sizeof...(words)));
  dlgtrace_write_text(vok_trace_text(text).c_str());
  mem_unlock(block);
  mem_free(block);
  return VOK_OK;
}

VokResult print1(VokInterface*, const char* f, uintptr_t a) {
  return print_formatted(f, a);
}
VokResult print2(VokInterface*, const char* f, uintptr_t a, uintptr_t b) {
  return print_formatted(f, a, b);
}
VokResult print3(VokInterface*, const char* f, uintptr_t a, uintptr_t b, uintptr_t c) {
  return print_formatted(f, a, b, c);
}
VokResult print4(VokInterface*, const char* f, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  return print_formatted(f, a, b, c, d);
}

VokResult create_gc(VokInterface*, const void* surface, VokInterface** out) {
  return vok_gc_from_surface(static_cast<const VokGcSurface*>(surface), out);
}

VokResult nearest_index(VokInterface*, const uint8_t* rgb, uint8_t* index) {
  win::HPALETTE palette = color_current_palette();
  // The palette is tested before the arguments, so without one the answer is VOK_E_NOTAVAILABLE
  // even for null pointers.
  if (!palette) return VOK_E_NOTAVAILABLE;
  if (!rgb || !index) return VOK_E_BADARG;
  // Red goes in the lowest byte: {0x12, 0x34, 0x56} becomes 0x00563412.
  const win::COLORREF colour =
      win::COLORREF(rgb[0]) | win::COLORREF(rgb[1]) << 8 | win::COLORREF(rgb[2]) << 16;
  *index = static_cast<uint8_t>(win::GetNearestPaletteIndex(palette, colour));
  return VOK_OK;
}

VokResult index_to_rgb(VokInterface*, uint32_t index, uint8_t* rgb) {
  win::HPALETTE palette = color_current_palette();
  if (!palette) return VOK_E_NOTAVAILABLE;
  if (!rgb) return VOK_E_BADARG;
  // Only the low byte of the index counts, so 258 reads entry 2.
  const win::COLORREF c = pal_get_entry_rgb(palette, int(index & 0xFF));
  rgb[0] = uint8_t(c);
  rgb[1] = uint8_t(c >> 8);
  rgb[2] = uint8_t(c >> 16);
  return VOK_OK;
}

const VokDvUtilsBasicOps kOps = {{},     print_text, print1,        print2,      print3,
                                 print4, create_gc,  nearest_index, index_to_rgb};

}  // namespace

std::string vok_trace_text(const char* text) {
  if (!text) return "<null>";
  std::string out;
  for (const char* p = text; *p; ++p) {
    out += *p;
    // A carriage return without a line feed gets one: "a\rb" becomes "a\r\nb", while "a\r\nb"
    // stays. A return at the very end is completed too, since the next byte is then the NUL.
    if (*p == '\r' && p[1] != '\n') out += '\n';
  }
  return out;
}

const VokDvUtilsBasicOps& vok_utils_basic_ops() {
  return kOps;
}
