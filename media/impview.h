// The import dialog's preview control: the window class that shows the
// selected picture or plays the selected movie, the viewers behind it (one
// per kind of medium and a dispatcher that picks among them), and the
// drawing of a picture file fitted into a rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/fspglue.h"
#include "media/mvframes.h"
#include "media/xmoopen.h"
#include "win/gdi.h"
#include "win/user.h"

// The control's messages: show the file named by the path object in
// lParam, clear, set the category mask in lParam.
constexpr win::UINT IMP_MSG_SHOW = win::WM_USER + 200;
constexpr win::UINT IMP_MSG_CLEAR = win::WM_USER + 201;
constexpr win::UINT IMP_MSG_MASK = win::WM_USER + 202;
constexpr const char* IMP_VIEWER_CLASS = "ImportViewer3532";
constexpr win::UINT_PTR IMP_TIMER = 1;
constexpr win::UINT IMP_TIMER_MS = 33;

// Registers the control's class once: true when it is there.
bool imp_register_viewer_class();

// A picture decoded and scaled for a preview rectangle: 32-bit rows, top
// row first, at the fitted place.
struct PreviewPicture {
  win::RECT place{};
  int32_t natural_width = 0;
  int32_t natural_height = 0;
  std::vector<uint8_t> bgra;
};
// Reads and decodes the file, fits it into `box` (centred, shrunk when it
// is larger): 0, 2 when the file cannot be read, 8013 when it does not
// decode.
int med_preview_picture_load(const FilePath* path, const win::RECT* box, PreviewPicture* out);
void med_preview_picture_draw(win::HDC dc, const PreviewPicture* picture);
// Draws the picture file fitted into the rectangle; nothing when it cannot
// be read. Always 0.
int med_draw_preview_image(const FilePath* path, win::HDC dc, const win::RECT* rect);

// The viewers. Each keeps the window, its client rectangle and the path of
// the file it shows.
class PreviewViewer {
 public:
  PreviewViewer(win::HWND window, const win::RECT& client) : window_(window), client_(client) {}
  virtual ~PreviewViewer();
  PreviewViewer(const PreviewViewer&) = delete;
  PreviewViewer& operator=(const PreviewViewer&) = delete;
  // 0 when ready.
  virtual int Init() { return 0; }
  // Forgets the file and repaints.
  virtual void Clear();
  // 0 when the file cannot be shown.
  virtual int Show(const FilePath* path) = 0;
  virtual int Paint(win::HDC dc) = 0;
  // 0: stop.
  virtual int Tick() = 0;
  const FilePath* path() const { return path_; }

 protected:
  void keep_path(const FilePath* path);
  win::HWND window_;
  win::RECT client_;
  FilePath* path_ = nullptr;
};

class PicturePreview : public PreviewViewer {
 public:
  using PreviewViewer::PreviewViewer;
  void Clear() override;
  int Show(const FilePath* path) override;
  int Paint(win::HDC dc) override;
  int Tick() override { return 1; }
  const PreviewPicture& picture() const { return picture_; }

 private:
  PreviewPicture picture_;
};

class SoundPreview : public PreviewViewer {
 public:
  using PreviewViewer::PreviewViewer;
  int Show(const FilePath*) override { return 0; }
  int Paint(win::HDC) override { return 0; }
  int Tick() override { return 0; }
};

// Display-list pictures: none is ever handed to it, so it shows nothing.
class PictureListPreview : public PreviewViewer {
 public:
  using PreviewViewer::PreviewViewer;
  int Show(const FilePath*) override { return 0; }
  int Paint(win::HDC) override { return 1; }
  int Tick() override { return 1; }
};

class MoviePreview : public PreviewViewer {
 public:
  using PreviewViewer::PreviewViewer;
  ~MoviePreview() override;
  int Init() override;
  void Clear() override;
  int Show(const FilePath* path) override;
  int Paint(win::HDC dc) override;
  int Tick() override;
  int kind() const { return kind_; }
  const XmoPreview& state() const { return state_; }
  // A movie importer's movie (kind 5): its viewer state.
  const MvViewerState& frames() const { return frames_; }

 private:
  void close();
  int show_importer_movie(const char* path);
  XmoPreview state_{};
  MvViewerState frames_;
  int kind_ = 0;
  bool owns_importers_ = false;
};

class PreviewDispatcher : public PreviewViewer {
 public:
  PreviewDispatcher(win::HWND window, const win::RECT& client) : PreviewViewer(window, client) {}
  ~PreviewDispatcher() override;
  int Init() override;
  void Clear() override;
  int Show(const FilePath* path) override;
  int Paint(win::HDC dc) override;
  int Tick() override;
  void set_mask(uint32_t mask) { mask_ = mask; }
  uint32_t mask() const { return mask_; }
  PreviewViewer* current() const { return current_; }
  PreviewViewer* viewer(int index) const { return viewers_[index]; }

 private:
  PreviewViewer* viewers_[4] = {};  // picture, sound, movie, picture list
  PreviewViewer* current_ = nullptr;
  uint32_t mask_ = 31;
};

// The movie viewer window: a popup that plays a driver movie file on its
// own timer until it is closed.
constexpr const char* MED_MOVIE_VIEWER_CLASS = "MovieViewer3532";
bool med_register_movie_viewer_class();
// Starts the movie file in a viewer window: 1 when it plays.
int med_movie_viewer_play(win::HWND viewer, const char* path);
// The viewer's movie (none when it plays nothing).
const XmoPreview* med_movie_viewer_state(win::HWND viewer);
// Plays the icon's frame movie (of its library icon when it is linked)
// fitted into the viewer window, a frame a timer tick: 1 when it plays.
int med_movie_viewer_play_frames(win::HWND viewer, uint32_t icon);
// The viewer's frame movie (none when it plays none).
const MvViewerState* med_movie_viewer_frames(win::HWND viewer);

// The dispatcher of a preview control window (none for other windows).
PreviewDispatcher* imp_viewer_of(win::HWND window);
// The program-wide movie importer list (loaded by the first movie viewer
// that needs it) and its release at program end.
win::HGLOBAL imp_movie_importers();
void impview_shutdown();
