// Stored frame movies from arbitrary bytes: a movie record, a header record
// and data records put into a movie icon's chunk list, then played in the
// display mode the input names (frames drawn forward, back and around),
// printed, re-mapped and stripped of mattes.
//
// Input: 46 bytes of movie record, one byte of mode and black flag, then
// records as a u16 length and that many bytes (chunk 1 the header, the
// others data), then the frame numbers to show, one byte each.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/fmplay.h"
#include "fm_fuzz_piece.h"
#include "frame/le.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 47 || size > (1u << 18)) return 0;
  fm_fuzz::Piece piece;
  if (!piece.movie) return 0;
  const IconId icon = piece.movie;
  nd_put_block(icon, FM_TAG_MOVIE, data, 46);
  nd_set_attr(icon, FM_ATTR_MODE, data[46] & 3);
  nd_set_attr(icon, FM_ATTR_BLACK, (data[46] >> 2) & 1);
  size_t at = 47;
  ChunkList list = nd_chunks_new(1);
  for (int chunk = 1; list && chunk < 12 && at + 2 <= size; ++chunk) {
    const uint32_t n = le_get16(data + at);
    at += 2;
    const uint32_t take = static_cast<uint32_t>(n < size - at ? n : size - at);
    win::HGLOBAL block = take ? mem_new_copy(data + at, take) : mem_alloc(1, MEM_MOVABLE_ZERO);
    at += take;
    if (!block) break;
    if (chunk_put(list, chunk, chunk == 1 ? FM_HEADER_TYPE : FM_DATA_TYPE, block, take) != 0) {
      mem_free(block);
      break;
    }
    chunk_release(list, chunk);
    if (n == 0) break;  // an empty record ends the records
  }
  if (list) nd_chunks_replace(icon, list, 0);
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP target = win::CreateCompatibleBitmap(screen, 64, 64);
  win::ReleaseDC(win::HWND(), screen);
  win::HGDIOBJ old = win::SelectObject(dc, target);
  FmPlay play;
  play.rect = win::RECT{2, 3, 50, 40};
  if (fm_start(icon, &play, dc, win::HPALETTE())) {
    for (size_t i = at; i < size && i < at + 32; ++i) {
      play.current = data[i] % (play.view.entries + 1);
      win::RECT changed{};
      fm_changed_rect(&play, &changed);
      fm_draw(icon, &play, dc, i & 1);
      fm_preload_next(&play);
    }
  }
  fm_stop(&play);
  FmPlay print;
  if (fm_print_open(&print, icon)) {
    for (size_t i = at; i < size && i < at + 8; ++i) {
      print.current = data[i] % print.view.entries;
      win::HGLOBAL copy{};
      const win::RECT r{0, 0, 30, 20};
      fm_print_frame(&print, dc, &r, &copy);
      if (copy) mem_free(copy);
    }
  }
  fm_print_close(&print);
  fm_remap_palette(icon);
  fm_remove_mattes(icon);
  win::SelectObject(dc, old);
  win::DeleteObject(target);
  win::DeleteDC(dc);
  return 0;
}
