// Playing frame movies: two device bitmaps (image and mask) brought to the
// current frame by applying the stored frames through the display driver,
// per-colour-table caches of ready bitmap headers, the changed area, the
// drawing in the four display modes, and one frame drawn for printing.
#pragma once

#include <cstdint>
#include <vector>

#include "display/fmovie.h"
#include "win/gdi.h"

// The playing record of a frame movie.
struct FmPlay {
  IconId icon = 0;
  win::HGLOBAL movie{};       // the movie record (tag 28)
  win::RECT rect{};           // the movie's rectangle in the presentation
  int32_t current = 0;        // the frame to show (0 upward)
  int32_t frame_count = 0;    // frames shown, the loop frame not counted
  int mode = FM_MODE_OPAQUE;  // display mode
  int black = 0;              // black is the transparent colour
  ChunkList chunks{};
  win::HGLOBAL header{};  // chunk 1, held and locked while playing
  FmHeaderView view{};
  int palette_indices = 0;  // caches hold palette indices (else RGB)
  int color_bytes = 4;      // bytes per cached colour
  win::HBITMAP image{}, mask{};
  std::vector<uint8_t> image_cache, mask_cache;  // one entry per colour table
  int32_t last_applied = -1;
  win::HPALETTE palette{};    // the palette playing started with (not owned)
  uint32_t palette_hash = 0;  // of the palette the caches were made for
  win::HGLOBAL palette_block{};
  // Printing: an 8-bit frame buffer instead of bitmaps.
  std::vector<uint8_t> print_buffer;
  // The frames applied, in order (kept for inspection).
  std::vector<int> applied;
};

int fm_start(IconId icon, FmPlay* play, win::HDC dc, win::HPALETTE palette);
int fm_build_caches(FmPlay* play, win::HPALETTE palette);
void fm_draw(IconId icon, FmPlay* play, win::HDC target, int whole);
int fm_apply_frames(FmPlay* play, win::HDC dc);
void fm_changed_rect(const FmPlay* play, win::RECT* out);
void fm_preload_next(FmPlay* play);
void fm_stop(FmPlay* play);

// The frames that bring the bitmaps from the last applied frame to the
// current one, in the order they are applied.
std::vector<int> fm_frame_range(const FmPlay* play);

int fm_print_open(FmPlay* play, IconId icon);
int fm_print_frame(FmPlay* play, win::HDC dc, const win::RECT* target, win::HGLOBAL* copy);
void fm_print_close(FmPlay* play);

// A palette change for the icon's movie while it plays: its caches are
// made again.
void fm_playing_palette_changed(IconId icon);
