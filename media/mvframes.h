// Frame movies shown in the movie viewer: the viewer's state for the
// frame movie of an icon and for a movie read through its importer (the
// import preview), fitting it into the viewer's box, painting its frames
// one after another and releasing what it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/fmplay.h"
#include "display/movieimp.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/kernel.h"

// The viewer's kinds of movie (a driver movie, 1, previews through its
// driver).
constexpr int MV_VIEW_NONE = 0;
constexpr int MV_VIEW_ICON_FRAMES = 5;
constexpr int MV_VIEW_IMPORTER = 6;

// One viewer's movie. It keeps pointers into itself (the importer record
// reads the path from it), so it stays where it was made.
struct MvViewerState {
  MvViewerState() = default;
  MvViewerState(const MvViewerState&) = delete;
  MvViewerState& operator=(const MvViewerState&) = delete;
  ~MvViewerState();

  int kind = MV_VIEW_NONE;
  int32_t movie_width = 0, movie_height = 0;
  int32_t frames = 0;  // of the movie; the importer's count for a preview
  int32_t frame = 0;   // the frame painted next
  int scale = 100;     // percent
  // The fitted rectangle in the viewer.
  int32_t left = 0, top = 0, width = 0, height = 0;
  // Kind 5: the icon whose frames play.
  IconId icon = 0;
  std::unique_ptr<FmPlay> play;
  // Kind 6: the importer, its open movie (the record of fm_open_importer),
  // the file's path and the frame as it stands after the frames so far
  // (8-bit rows, bottom row first, each a multiple of 4 bytes).
  MovieImporter importer{};
  win::HGLOBAL movie{};
  std::unique_ptr<char[]> path;
  std::vector<uint8_t> buffer;
};

// Fits the movie into the box: at 100 percent centred when it fits, else
// shrunk by the side that overflows more, then centred (halves rounded
// down). A movie or box without size fits to nothing.
void mv_viewer_fit(MvViewerState* state, int32_t left, int32_t top, int32_t width, int32_t height);

// The import preview: when the list's importer for the file has its three
// movie entries, opens the movie through it into the state (kind 6),
// fitted into the box, and answers 1. Otherwise 0; the importer's codes 1,
// 2, 3, 5, 12 and 14 are shown with message 11 and the file's path. The
// importer list stays loaded until the state is cleared: the movie is
// closed through the importer's own entry.
int mv_viewer_load_preview(win::HGLOBAL importers, const char* path, const win::RECT& box,
                           MvViewerState* out);

// The icon's frame movie (of the library icon it is linked to, when it
// is) in the state (kind 5), fitted into the box: 1, or 0 when the icon
// has no frame movie that plays.
int mv_viewer_setup_frames(IconId icon, const win::RECT& box, MvViewerState* state);

// Paints the next frame into the fitted rectangle and advances, wrapping
// to the first frame after the last. 1 when a frame was painted.
int mv_viewer_paint(MvViewerState* state, win::HDC dc);

// Releases the movie (the importer's, or the icon's frames) and empties the
// state.
void mv_viewer_clear(MvViewerState* state);
