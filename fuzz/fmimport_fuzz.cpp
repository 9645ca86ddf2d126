// The movie import from an importer that hands over arbitrary records: a
// bitmap header, colour tables and frame data of any length, coded or raw,
// with any per-frame flags, processed frame by frame into a movie icon's
// chunk list, which is then played and re-processed with mattes.
//
// Input: 40 bytes of bitmap header, a flag byte (plain, matte, black, bit 0
// of the importer's word cleared), then frames as a flag byte (coded, new
// colours with the next 1024 bytes, host frees), a u16 length and the data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/fmplay.h"
#include "fm_fuzz_piece.h"
#include "frame/le.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;
uint8_t g_options = 0;
int g_frames = 0;

int open_movie(MovieImportRecord* r) {
  std::memcpy(&r->header, g_data, 40);
  r->frame_count = 20;
  if (g_options & 8) r->flags &= static_cast<uint16_t>(~MIR_DELTA);
  return 1;
}

int next_frame(MovieImportRecord* r) {
  if (g_at + 3 > g_size || ++g_frames > 20) {
    r->error = 0;
    return 0;
  }
  const uint8_t flags = g_data[g_at];
  const uint32_t n = le_get16(g_data + g_at + 1);
  g_at += 3;
  r->flags &= static_cast<uint16_t>(~(MIR_CODED | MIR_NEW_COLORS | MIR_HOST_FREES));
  if (flags & 1) r->flags |= MIR_CODED;
  if ((flags & 2) && g_at + 1024 <= g_size) {
    r->flags |= MIR_NEW_COLORS;
    std::memcpy(r->colors, g_data + g_at, 1024);
    g_at += 1024;
  }
  const uint32_t take = static_cast<uint32_t>(n < g_size - g_at ? n : g_size - g_at);
  if (flags & 4) {
    // A block the host frees.
    win::HGLOBAL block = take ? mem_new_copy(g_data + g_at, take) : mem_alloc(1, MEM_MOVABLE_ZERO);
    r->bits_handle = block.v;
    r->bits = block ? static_cast<const uint8_t*>(mem_deref(block)) : nullptr;
    r->flags |= MIR_HOST_FREES;
  } else {
    r->bits = g_data + g_at;
  }
  r->bits_size = take;
  g_at += take;
  return 1;
}

int close_movie(MovieImportRecord*) {
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 41 || size > (1u << 18)) return 0;
  // Frames no larger than the input can fill keep each run short.
  int32_t width = 0, height = 0;
  std::memcpy(&width, data + 4, 4);
  std::memcpy(&height, data + 8, 4);
  if (static_cast<int64_t>(width) * height > (1 << 20)) return 0;
  fm_fuzz::Piece piece;
  if (!piece.movie) return 0;
  g_data = data;
  g_size = size;
  g_at = 41;
  g_options = data[40];
  g_frames = 0;
  const MovieImporter importer{open_movie, next_frame, close_movie};
  FmImportResult res{};
  const int matte = (g_options >> 1) & 1, black = (g_options >> 2) & 1;
  if (fm_import(&importer, "fuzz", matte, 1, black, g_options & 1, nullptr, &res) != 0) return 0;
  const IconId icon = piece.movie;
  nd_chunks_replace(icon, res.chunks, 0);
  auto* m = static_cast<uint8_t*>(mem_lock(res.movie));
  nd_put_block(icon, FM_TAG_MOVIE, m, FM_MOVIE_RECORD_SIZE);
  mem_unlock(res.movie);
  mem_free(res.movie);
  nd_set_attr(icon, FM_ATTR_MODE, matte ? FM_MODE_MATTED : FM_MODE_TRANSPARENT);
  nd_set_attr(icon, FM_ATTR_BLACK, black);
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP target = win::CreateCompatibleBitmap(screen, 32, 32);
  win::ReleaseDC(win::HWND(), screen);
  win::HGDIOBJ old = win::SelectObject(dc, target);
  FmPlay play;
  play.rect = win::RECT{0, 0, 32, 32};
  if (fm_start(icon, &play, dc, win::HPALETTE())) {
    // A movie just made always fits its records.
    for (int f = 0; f < play.frame_count; ++f) {
      play.current = f;
      fm_draw(icon, &play, dc, 1);
      if (play.last_applied != f) __builtin_trap();
    }
  } else {
    __builtin_trap();
  }
  fm_stop(&play);
  fm_reprocess(icon, FM_MODE_MATTED, black, nullptr, 1);
  win::SelectObject(dc, old);
  win::DeleteObject(target);
  win::DeleteDC(dc);
  return 0;
}
