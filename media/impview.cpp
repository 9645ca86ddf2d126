// The import dialog's preview control and its viewers: pictures decoded
// once per selection and scaled into the control, driver movies advanced by
// the control's timer, and nothing for sounds and display-list pictures.
// Every file shown is outside input: one that does not decode leaves the
// preview blank, with no message.
#include "media/impview.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "components/viewer/vwmedia.h"
#include "frame/fs_w.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "media/impdll.h"
#include "media/medimp.h"
#include "media/mvicon.h"
#include "win/gdi_bitmap.h"

using namespace win;

namespace {

constexpr int kMsgMovie = 11;
constexpr int kWordNoTimer = 7;
constexpr int kWordImportersOld = 3;
constexpr int kWordImportersMissing = 9;
// What MoviePreview::Init answers when it has no importers. Any nonzero answer makes
// PreviewDispatcher::Init drop that viewer.
constexpr int kNotShown = 8006;
// Picture files larger than this are not read for a preview.
constexpr int32_t kMaxPreviewFile = 256 * 1024 * 1024;

// One list shared by every MoviePreview. The viewer that loaded it is remembered as owner, and
// only the owner's destructor frees it; the others just read it.
win::HGLOBAL g_importers{};
const PreviewViewer* g_importers_owner = nullptr;
std::vector<PreviewDispatcher*> g_viewers;  // by the handle kept in the window

// Reads the file into `out`: 0, 2 when it cannot be opened or read in full, or a VW_E code. An
// empty file counts as unreadable. Once opened, the file is closed on every path, which is why
// errors are carried in `r` instead of returning early.
int read_whole(const FilePath* path, std::vector<uint8_t>* out) {
  FsFile f = fs_open_file(path, FS_MODE_READ);
  if (!f.handle && !f.tag) return 2;
  const int32_t n = fs_get_length(f);
  int r = n <= 0 || n > kMaxPreviewFile ? VW_E_UNREADABLE : 0;
  if (r == 0) {
    try {
      out->resize(size_t(n));
    } catch (const std::bad_alloc&) {
      r = VW_E_NOMEMORY;
    }
  }
  if (r == 0 && fs_read_file(f, out->data(), uint32_t(n), FS_FROM_START, 0) != n) r = 2;
  fs_close_file(f);
  return r;
}

std::string text_of(const FilePath* path) {
  char b[MAX_PATH * 2] = "";
  if (path) fsp_get_text(path, b, sizeof b);
  return b;
}

// Whether any file of the pattern is in the program's folder.
bool program_folder_has(const char* pattern) {
  char folder[MAX_PATH + 1] = "";
  // The pattern is appended directly to this text, so the folder has to come back with its
  // trailing separator.
  ut_program_folder(folder, sizeof folder, 1);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((std::string(folder) + pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

// The list ends at the entry without a library, so the first entry alone tells whether the list is
// empty. The size is checked before that entry is read.
bool list_has_importer(win::HGLOBAL list) {
  const auto* e = static_cast<const ImporterEntry*>(GlobalLock(list));
  const bool any = e && GlobalSize(list) >= sizeof(ImporterEntry) && e->library;
  GlobalUnlock(list);
  return any;
}

// Window procedure of the preview control. Each window owns one PreviewDispatcher, kept in
// g_viewers; messages find it through imp_viewer_of and do nothing when there is none.
LRESULT viewer_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      RECT client;
      GetClientRect(w, &client);
      auto* d = new (std::nothrow) PreviewDispatcher(w, client);
      // Answering -1 makes the window's creation fail. No slot has been stored yet, so WM_DESTROY
      // finds 0 and deletes nothing.
      if (!d) return -1;
      d->Init();
      // The first free slot is reused, so the vector does not grow with each dialog opened. With
      // slots {A, none, C} the new dispatcher takes index 1 and the window stores 2.
      size_t slot = 0;
      while (slot < g_viewers.size() && g_viewers[slot]) ++slot;
      if (slot == g_viewers.size()) g_viewers.push_back(nullptr);
      g_viewers[slot] = d;
      // The window keeps index + 1, because fresh extra bytes are zero and 0 must mean "no
      // dispatcher". An index is stored since a LONG is too narrow for a 64-bit pointer.
      SetWindowLongA(w, 4, LONG(slot + 1));
      // A missing timer is reported but the window still opens: pictures need no ticks.
      if (!SetTimer(w, IMP_TIMER, IMP_TIMER_MS, nullptr)) show_message(kMsgMovie, kWordNoTimer);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a dispatcher; otherwise the area would stay
      // invalid and WM_PAINT would keep coming.
      HDC dc = BeginPaint(w, &ps);
      if (PreviewDispatcher* d = imp_viewer_of(w)) d->Paint(dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_TIMER:
      // Nothing left to advance: the timer stops until the next file.
      if (wp == IMP_TIMER) {
        PreviewDispatcher* d = imp_viewer_of(w);
        if (!d || !d->Tick()) KillTimer(w, IMP_TIMER);
      }
      return 0;
    case IMP_MSG_SHOW: {
      PreviewDispatcher* d = imp_viewer_of(w);
      // The path object stays the sender's and must live until the message is handled; a viewer
      // that needs it later keeps its own copy.
      if (!d || !d->Show(reinterpret_cast<const FilePath*>(lp))) return 0;
      // An earlier tick may have killed the timer. Setting the same id again restarts it, and
      // merely resets it if it still runs.
      SetTimer(w, IMP_TIMER, IMP_TIMER_MS, nullptr);
      return 1;
    }
    case IMP_MSG_CLEAR:
      if (PreviewDispatcher* d = imp_viewer_of(w)) d->Clear();
      return 0;
    case IMP_MSG_MASK:
      // The new mask takes effect at the next IMP_MSG_SHOW; what is shown now stays.
      if (PreviewDispatcher* d = imp_viewer_of(w)) d->set_mask(uint32_t(lp));
      return 0;
    case WM_DESTROY: {
      KillTimer(w, IMP_TIMER);
      const LONG slot = GetWindowLongA(w, 4);
      if (slot > 0 && size_t(slot) <= g_viewers.size()) {
        delete g_viewers[size_t(slot - 1)];
        // Emptying the slot both frees it for the next window and makes imp_viewer_of answer none.
        g_viewers[size_t(slot - 1)] = nullptr;
      }
      SetWindowLongA(w, 4, 0);
      return 0;
    }
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

// The movie viewer windows and their movies: a driver movie's preview or
// a frame movie's viewer state, one of them at a time.
struct MovieViewer {
  XmoPreview driver{};
  MvViewerState frames;
};
// Owns the states: WM_CREATE adds a pair, WM_DESTROY deletes it. Windows are found by linear
// search.
std::vector<std::pair<HWND, MovieViewer*>> g_movie_viewers;

MovieViewer* viewer_of(HWND w) {
  for (auto& v : g_movie_viewers)
    if (v.first == w) return v.second;
  return nullptr;
}

// Answers the driver state even when nothing plays; callers must test its `movie` field.
XmoPreview* movie_of(HWND w) {
  MovieViewer* v = viewer_of(w);
  return v ? &v->driver : nullptr;
}

LRESULT movie_viewer_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      auto* state = new (std::nothrow) MovieViewer{};
      if (!state) return -1;
      g_movie_viewers.emplace_back(w, state);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (MovieViewer* v = viewer_of(w)) {
        if (v->frames.kind != MV_VIEW_NONE)
          mv_viewer_paint(&v->frames, dc);
        else
          xmo_preview_paint(w, &v->driver, dc);
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_TIMER: {
      MovieViewer* v = viewer_of(w);
      if (wp != IMP_TIMER) return 0;
      // A frame movie paints its next frame each time it is painted.
      if (v && v->frames.kind != MV_VIEW_NONE)
        InvalidateRect(w, nullptr, FALSE);
      else if (!v || !xmo_preview_tick(w, &v->driver))
        KillTimer(w, IMP_TIMER);
      else
        InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      KillTimer(w, IMP_TIMER);
      for (size_t i = 0; i < g_movie_viewers.size(); ++i)
        if (g_movie_viewers[i].first == w) {
          // Both kinds are released without asking which one played, and before the delete, while
          // the window handle is still valid.
          xmo_preview_stop(w, &g_movie_viewers[i].second->driver);
          mv_viewer_clear(&g_movie_viewers[i].second->frames);
          delete g_movie_viewers[i].second;
          g_movie_viewers.erase(g_movie_viewers.begin() + long(i));
          // The erase has shifted the later entries, and a window is listed once, so the search
          // ends here.
          break;
        }
      return 0;
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace

bool med_register_movie_viewer_class() {
  WNDCLASSA probe;
  // Makes repeated calls harmless: registering the same class twice would fail.
  if (GetClassInfoA(str_instance(), MED_MOVIE_VIEWER_CLASS, &probe)) return true;
  WNDCLASSA c{};
  c.style = CS_GLOBALCLASS;
  c.lpfnWndProc = movie_viewer_proc;
  c.cbWndExtra = 4;
  c.hInstance = str_instance();
  c.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  c.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH).v);
  c.lpszClassName = MED_MOVIE_VIEWER_CLASS;
  return RegisterClassA(&c) != 0;
}

int med_movie_viewer_play(HWND viewer, const char* path) {
  XmoPreview* m = movie_of(viewer);
  // A viewer plays one movie at a time: a running driver or frame movie must end before another
  // starts.
  if (!m || !path || m->movie || med_movie_viewer_frames(viewer)) return 0;
  if (!xmo_preview_start(viewer, m, path)) {
    *m = XmoPreview{};
    return 0;
  }
  if (xmo_read_movie_record(m->movie, m->record)) {
    // The tempo is a 16-bit value stored low byte first: bytes 44 and 1 give 44 + 256 = 300. It is
    // passed as the address of a local double, valid only inside this block.
    double tempo = double(m->record[6] | m->record[7] << 8);
    xmo_send(m->movie, 15, reinterpret_cast<intptr_t>(&tempo));
  }
  // Played in the window's size.
  RECT c;
  GetClientRect(viewer, &c);
  // A client rectangle starts at 0,0, so right and bottom are the width and height. They go in low
  // byte first: 640 is stored as 128 and 2.
  m->record[8] = uint8_t(c.right);
  m->record[9] = uint8_t(c.right >> 8);
  m->record[10] = uint8_t(c.bottom);
  m->record[11] = uint8_t(c.bottom >> 8);
  // Without a timer the movie would never advance, so it is stopped and the state emptied, which
  // also lets a later call start again.
  if (!SetTimer(viewer, IMP_TIMER, IMP_TIMER_MS, nullptr)) {
    xmo_preview_stop(viewer, m);
    *m = XmoPreview{};
    return 0;
  }
  InvalidateRect(viewer, nullptr, FALSE);
  return 1;
}

const XmoPreview* med_movie_viewer_state(HWND viewer) {
  const XmoPreview* m = movie_of(viewer);
  return m && m->movie ? m : nullptr;
}

int med_movie_viewer_play_frames(HWND viewer, uint32_t icon) {
  MovieViewer* v = viewer_of(viewer);
  if (!v || v->driver.movie || v->frames.kind != MV_VIEW_NONE) return 0;
  RECT c;
  GetClientRect(viewer, &c);
  if (!mv_viewer_setup_frames(icon, c, &v->frames)) return 0;
  if (!SetTimer(viewer, IMP_TIMER, IMP_TIMER_MS, nullptr)) {
    show_message(kMsgMovie, kWordNoTimer);
    // Undone because a viewer that still holds a frame movie refuses the next one.
    mv_viewer_clear(&v->frames);
    return 0;
  }
  InvalidateRect(viewer, nullptr, TRUE);
  return 1;
}

const MvViewerState* med_movie_viewer_frames(HWND viewer) {
  const MovieViewer* v = viewer_of(viewer);
  return v && v->frames.kind != MV_VIEW_NONE ? &v->frames : nullptr;
}

bool imp_register_viewer_class() {
  WNDCLASSA probe;
  if (GetClassInfoA(str_instance(), IMP_VIEWER_CLASS, &probe)) return true;
  WNDCLASSA c{};
  c.style = CS_GLOBALCLASS;
  c.lpfnWndProc = viewer_proc;
  // The slot is a LONG at offset 4, so it needs all 8 bytes.
  c.cbWndExtra = 8;
  c.hInstance = str_instance();
  c.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  c.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH).v);
  c.lpszClassName = IMP_VIEWER_CLASS;
  return RegisterClassA(&c) != 0;
}

PreviewDispatcher* imp_viewer_of(HWND window) {
  if (!window) return nullptr;
  const LONG slot = GetWindowLongA(window, 4);
  // 0 is what a window holds before its dispatcher is stored and after WM_DESTROY.
  if (slot <= 0 || size_t(slot) > g_viewers.size()) return nullptr;
  return g_viewers[size_t(slot - 1)];
}

win::HGLOBAL imp_movie_importers() {
  return g_importers;
}

// Resetting the owner along with the list keeps the former owner's destructor from freeing it
// again and lets a later MoviePreview::Init load a new one.
void impview_shutdown() {
  if (g_importers) imp_free_importers(g_importers);
  g_importers = {};
  g_importers_owner = nullptr;
}

// ---- Pictures ----

int med_preview_picture_load(const FilePath* path, const RECT* box, PreviewPicture* out) {
  *out = PreviewPicture{};
  if (!path || !box) return 8004;
  std::vector<uint8_t> bytes;
  if (const int r = read_whole(path, &bytes)) return r;
  // The format comes from the file's contents, not from its extension.
  const uint16_t format = vw_identify(bytes.data(), bytes.size());
  const VwFormatInfo* info = vw_format_info(format);
  if (!info || info->category != VW_PICTURE || !info->readable) return VW_E_UNREADABLE;
  VwImage image;
  if (vw_decode_image(format, bytes.data(), bytes.size(), &image) != VW_OK) return VW_E_UNREADABLE;
  // The file's bytes are no longer needed once decoded. clear() alone would keep the memory while
  // the scaled copy is allocated.
  bytes.clear();
  bytes.shrink_to_fit();
  out->natural_width = int32_t(image.width);
  out->natural_height = int32_t(image.height);
  RECT r{0, 0, out->natural_width, out->natural_height};
  med_fit_rect(&r, box->left, box->top, box->right - box->left, box->bottom - box->top);
  // A sliver of a very long picture still shows one pixel.
  r.right = std::max(r.right, r.left + 1);
  r.bottom = std::max(r.bottom, r.top + 1);
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  try {
    // Rows follow each other without padding, as 4-byte pixels are already aligned the way a
    // bitmap's rows must be. The sizes are widened before multiplying so the product cannot
    // overflow 32 bits.
    out->bgra.resize(size_t(w) * size_t(h) * 4);
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  out->place = r;
  // Each preview pixel takes the picture's pixel under its centre, laid
  // over white where the picture is transparent.
  for (int32_t y = 0; y < h; ++y) {
    // Integer form of (y + 0.5) * image.height / h. For 100 rows shrunk to 4, y = 0 takes row 100
    // / 8 = 12 and y = 3 takes row 700 / 8 = 87.
    const size_t sy =
        std::min<size_t>(image.height - 1, (size_t(y) * 2 + 1) * image.height / (size_t(h) * 2));
    const uint8_t* row = image.rgba.data() + sy * image.width * 4;
    uint8_t* o = out->bgra.data() + size_t(y) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x, o += 4) {
      const size_t sx =
          std::min<size_t>(image.width - 1, (size_t(x) * 2 + 1) * image.width / (size_t(w) * 2));
      const uint8_t* p = row + sx * 4;
      // Without an alpha channel the fourth byte is ignored and the pixel counts as opaque.
      const unsigned a = image.has_alpha ? p[3] : 255;
      // The 127 rounds to nearest. With c = 10 and a = 100 the sum is 1000 + 39525 = 40525, which
      // would truncate to 158; adding 127 gives 159.
      auto over_white = [a](uint8_t c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
      // The decoder's red, green, blue order is turned into the bitmap's blue, green, red.
      o[0] = over_white(p[2]);
      o[1] = over_white(p[1]);
      o[2] = over_white(p[0]);
      o[3] = 0;
    }
  }
  return 0;
}

void med_preview_picture_draw(HDC dc, const PreviewPicture* picture) {
  if (!dc || !picture || picture->bgra.empty()) return;
  const int32_t w = picture->place.right - picture->place.left;
  const int32_t h = picture->place.bottom - picture->place.top;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height marks the rows as top row first; a positive one would draw the picture
  // upside down.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Copied pixel for pixel: the scaling was done at load time.
  SetDIBitsToDevice(dc, picture->place.left, picture->place.top, DWORD(w), DWORD(h), 0, 0, 0, UINT(h),
                    picture->bgra.data(), &bi, DIB_RGB_COLORS);
}

// Reads and decodes the file at each call, unlike PicturePreview, which keeps the scaled picture
// between paints.
int med_draw_preview_image(const FilePath* path, HDC dc, const RECT* rect) {
  PreviewPicture p;
  if (med_preview_picture_load(path, rect, &p) == 0) med_preview_picture_draw(dc, &p);
  return 0;
}

// ---- Viewers ----

PreviewViewer::~PreviewViewer() {
  if (path_) fsp_free(path_);
}

// Keeps a copy of its own. The old copy is freed first, so `path` must not be this viewer's own
// path(); null just forgets the file.
void PreviewViewer::keep_path(const FilePath* path) {
  if (path_) fsp_free(path_);
  path_ = nullptr;
  if (path) path_ = fsp_copy(path);
}

void PreviewViewer::Clear() {
  if (path_) fsp_free(path_);
  path_ = nullptr;
  // Erasing the background is what wipes the old picture, since nothing is painted afterwards.
  if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void PicturePreview::Clear() {
  picture_ = PreviewPicture{};
  PreviewViewer::Clear();
}

int PicturePreview::Show(const FilePath* path) {
  // Decoded now, so that a file that is no picture shows nothing at all.
  if (med_preview_picture_load(path, &client_, &picture_) != 0) {
    // A load that fails late has already filled in the natural size, so the whole record is reset.
    picture_ = PreviewPicture{};
    return 0;
  }
  keep_path(path);
  if (window_) InvalidateRect(window_, nullptr, FALSE);
  return 1;
}

int PicturePreview::Paint(HDC dc) {
  if (picture_.bgra.empty()) return 0;
  med_preview_picture_draw(dc, &picture_);
  return 1;
}

MoviePreview::~MoviePreview() {
  // The movie is closed before the importer list goes, because a frame movie is read through those
  // importers.
  close();
  if (owns_importers_ && g_importers_owner == this) impview_shutdown();
}

int MoviePreview::Init() {
  state_ = XmoPreview{};
  // Another viewer has already loaded the list; this one uses it without becoming its owner.
  if (g_importers) return 0;
  win::HGLOBAL list = imp_load_importers("*.imm", 5);
  int word = 0;
  if (!list)
    word = program_folder_has("*.imm") ? kWordImportersOld : kWordImportersMissing;
  else if (!list_has_importer(list))
    word = kWordImportersMissing;
  if (word) {
    if (list) imp_free_importers(list);
    show_message(kMsgMovie, word);
    // The nonzero answer removes only the movie viewer; the dispatcher's other viewers go on
    // working.
    return kNotShown;
  }
  g_importers = list;
  g_importers_owner = this;
  owns_importers_ = true;
  return 0;
}

// Ends whichever kind of movie is open and returns to the idle state. Harmless when nothing plays,
// so Show, Clear and the destructor all call it.
void MoviePreview::close() {
  if (kind_ == MV_KIND_DRIVER) xmo_preview_stop(window_, &state_);
  mv_viewer_clear(&frames_);
  state_ = XmoPreview{};
  kind_ = 0;
}

void MoviePreview::Clear() {
  close();
  PreviewViewer::Clear();
}

int MoviePreview::Show(const FilePath* path) {
  keep_path(path);
  close();
  const std::string text = text_of(path);
  if (text.empty()) return 0;
  const int kind = mv_file_kind(g_importers, text.c_str());
  if (kind == MV_KIND_FRAMES) return show_importer_movie(text.c_str());
  if (kind != MV_KIND_DRIVER) return 0;
  if (!xmo_preview_start(window_, &state_, text.c_str())) {
    state_ = XmoPreview{};
    return 0;
  }
  // Set only after the start succeeded, because close, Paint and Tick go by it.
  kind_ = kind;
  // The movie's facts from the open movie, then its own tempo.
  if (xmo_read_movie_record(state_.movie, state_.record)) {
    double tempo = double(state_.record[6] | state_.record[7] << 8);
    xmo_send(state_.movie, 15, reinterpret_cast<intptr_t>(&tempo));
  }
  // Shown within the control: a larger movie is shrunk to fit it.
  RECT size{0, 0, state_.record[8] | state_.record[9] << 8, state_.record[10] | state_.record[11] << 8};
  // A record without a usable size is left as it is. Otherwise the fitted width and height replace
  // the movie's own in the record, at least 1 each, low byte first: 320 becomes 64 and 1.
  if (size.right > 0 && size.bottom > 0) {
    med_fit_rect(&size, 0, 0, client_.right - client_.left, client_.bottom - client_.top);
    const int32_t w = std::max<int32_t>(1, size.right - size.left),
                  h = std::max<int32_t>(1, size.bottom - size.top);
    state_.record[8] = uint8_t(w);
    state_.record[9] = uint8_t(w >> 8);
    state_.record[10] = uint8_t(h);
    state_.record[11] = uint8_t(h >> 8);
  }
  if (window_) InvalidateRect(window_, nullptr, TRUE);
  return 1;
}

// A movie importer's movie, read frame by frame through its importer and
// fitted into the control: each paint shows its next frame.
int MoviePreview::show_importer_movie(const char* path) {
  // On failure kind_ stays 0, as close left it, so nothing is painted.
  if (!mv_viewer_load_preview(g_importers, path, client_, &frames_)) return 0;
  kind_ = MV_KIND_FRAMES;
  if (window_) InvalidateRect(window_, nullptr, TRUE);
  return 1;
}

int MoviePreview::Paint(HDC dc) {
  if (kind_ == MV_KIND_FRAMES) return mv_viewer_paint(&frames_, dc);
  if (kind_ != MV_KIND_DRIVER) return 0;
  return xmo_preview_paint(window_, &state_, dc);
}

int MoviePreview::Tick() {
  if (kind_ == MV_KIND_FRAMES) {
    // A tick only asks for a paint; the paint moves to the next frame. A repaint for another
    // reason, such as uncovering the window, therefore advances the movie too.
    if (window_) InvalidateRect(window_, nullptr, FALSE);
    return 1;
  }
  if (kind_ != MV_KIND_DRIVER) return 0;
  if (!xmo_preview_tick(window_, &state_)) {
    kind_ = 0;
    return 0;
  }
  if (window_) InvalidateRect(window_, nullptr, FALSE);
  return 1;
}

PreviewDispatcher::~PreviewDispatcher() {
  for (PreviewViewer*& v : viewers_) {
    delete v;
    v = nullptr;
  }
}

// Always 0: a viewer that cannot be made or is not ready leaves an empty slot, and Show then shows
// nothing for that kind of file.
int PreviewDispatcher::Init() {
  viewers_[0] = new (std::nothrow) PicturePreview(window_, client_);
  viewers_[1] = new (std::nothrow) SoundPreview(window_, client_);
  viewers_[2] = new (std::nothrow) MoviePreview(window_, client_);
  viewers_[3] = new (std::nothrow) PictureListPreview(window_, client_);
  for (PreviewViewer*& v : viewers_)
    if (v && v->Init() != 0) {
      delete v;
      v = nullptr;
    }
  return 0;
}

void PreviewDispatcher::Clear() {
  // current_ only points at one of viewers_, so it is cleared and dropped, never deleted here.
  if (current_) {
    current_->Clear();
    current_ = nullptr;
  } else {
    PreviewViewer::Clear();
  }
}

int PreviewDispatcher::Show(const FilePath* path) {
  Clear();
  if (!path) return 0;
  uint32_t category = 0;
  if (med_file_category(mask_, path, &category) != 0) return 0;
  int index = -1;
  // Exactly one category bit must remain after masking. A kind switched off by the mask leaves 0
  // and ends in the default case.
  switch (category & mask_) {
    case MED_CAT_IMAGE:
      index = 0;
      break;
    case MED_CAT_SOUND:
      index = 1;
      break;
    case MED_CAT_MOVIE:
      index = 2;
      break;
    case MED_CAT_TEXT:
      index = 3;
      break;
    default:
      return 0;
  }
  // Set before the viewer's Show, so that the Clear after a failure reaches that viewer.
  current_ = viewers_[index];
  if (!current_) return 0;
  if (current_->Show(path) == 0) {
    Clear();
    return 0;
  }
  return 1;
}

int PreviewDispatcher::Paint(HDC dc) {
  if (!current_) return 0;
  if (current_->Paint(dc) == 0) {
    // Clear invalidates the window once more; with current_ gone, the following paint does nothing
    // and the repainting ends.
    Clear();
    return 0;
  }
  return 1;
}

int PreviewDispatcher::Tick() {
  if (!current_) return 0;
  // A viewer's 0 blanks the preview, and the 0 passed on makes the window kill its timer. This is
  // why PicturePreview::Tick answers 1: a still picture has to survive the ticks.
  if (current_->Tick() == 0) {
    Clear();
    return 0;
  }
  return 1;
}
