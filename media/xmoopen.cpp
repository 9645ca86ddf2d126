// Driver movies opened for icons, locating their files, and the viewer's
// driver preview.
#include "media/xmoopen.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/wnd_w.h"
#include "media/xmoicon.h"
#include "shell/stdfil_w.h"
#include "win/resource.h"

namespace {

// "All files|*.*|", from the media strings.
constexpr uint32_t kStringAllFiles = 6766;
constexpr int kLocateTitle = 1;  // "Open File"

struct IconInstance {
  uint32_t icon;
  XmoInstance* movie;
};
// Each entry owns its movie until close_movie deletes it. An icon has at most one entry, and the
// order must be kept because find_icon searches by halves.
std::vector<IconInstance> g_icons;  // sorted by icon
XmoIconHooks g_hooks;

// Gives the first entry whose icon is not below the one asked for, which is also the place to
// insert it. With icons 10, 20 and 30, asking for 15 gives the entry of 20, so callers must
// compare the icon before using it.
std::vector<IconInstance>::iterator find_icon(uint32_t icon) {
  return std::lower_bound(g_icons.begin(), g_icons.end(), icon,
                          [](const IconInstance& e, uint32_t i) { return e.icon < i; });
}

// For a movie whose kind was found and whose driver was loaded. The stop comes first because it
// still needs the driver, which the release may unload.
void close_movie(XmoInstance* m) {
  xmo_stop(m);
  xmo_release(m);
  delete m;
}

}  // namespace

XmoIconHooks& xmo_icon_hooks() {
  return g_hooks;
}

int xmo_locate_icon_file(char* path, int size) {
  if (!path || size < 1) return 0;
  FilePath* found = nullptr;
  if (path[0] && open_locate_file(path, &found) == 1 && found) {
    char text[FSP_BUFFER];
    const bool fits =
        fsp_get_full_text(found, text, sizeof text) == 0 && static_cast<int>(std::strlen(text)) < size;
    fsp_free(found);
    if (fits) std::strcpy(path, text);
    return 1;
  }
  fsp_free(found);
  char filters[1024];
  const int length = xmo_filters(filters, sizeof filters);
  char all[128] = "";
  win::LoadStringA(win::HINSTANCE{}, kStringAllFiles, all, sizeof all);
  // Appended only when both texts and the closing zero fit: 1000 characters and 23 more do, 24
  // more do not.
  if (length + static_cast<int>(std::strlen(all)) < static_cast<int>(sizeof filters))
    std::strcat(filters, all);
  FilePath* chosen = nullptr;
  FileDialogRequest request;
  request.title_number = kLocateTitle;
  request.filter_text = filters;
  request.result = &chosen;
  const int answer = stdfil_open_dialog(&request);
  int result = 0;
  // A chosen path too long for the caller's buffer gives 0, like a cancelled dialog, and leaves
  // the path as it was.
  if (answer == 1 && chosen) {
    char text[FSP_BUFFER];
    if (fsp_get_text(chosen, text, sizeof text) == 0 && static_cast<int>(std::strlen(text)) < size) {
      std::strcpy(path, text);
      result = 2;
    }
  }
  fsp_free(chosen);
  return result;
}

int xmo_open_for_icon(uint32_t icon) {
  if (!icon) return 0;
  auto at = find_icon(icon);
  if (at != g_icons.end() && at->icon == icon) return 1;
  // A shown icon's movie belongs to its display object, which the table
  // does not keep: it would outlive the object.
  if (g_hooks.shown_instance && g_hooks.shown_instance(icon)) return 1;
  char path[win::MAX_PATH] = "";
  // The result is not tested: without a location the path stays empty, and the locating step goes
  // straight to the dialog.
  xmo_icon_file_path(icon, path, sizeof path);
  if (!xmo_locate_icon_file(path, sizeof path)) return 0;
  auto* m = new (std::nothrow) XmoInstance;
  if (!m) return 0;
  // Without a loaded driver there is no use to give back, so the record is just deleted. From here
  // on a failure must go through close_movie.
  if (!xmo_kind_for_file(m, path)) {
    delete m;
    return 0;
  }
  if (!xmo_open_file(m, wnd_main_window().v, icon, g_hooks.callback, 1, path)) {
    close_movie(m);
    return 0;
  }
  try {
    // The place is looked up again, since the dialog and the driver have run since the first
    // lookup and a change to the table would make that iterator invalid.
    g_icons.insert(find_icon(icon), IconInstance{icon, m});
  } catch (const std::bad_alloc&) {
    close_movie(m);
    return 0;
  }
  return 1;
}

int32_t xmo_query_icon(uint32_t icon) {
  XmoInstance* m = nullptr;
  auto at = find_icon(icon);
  if (at != g_icons.end() && at->icon == icon)
    m = at->movie;
  else if (g_hooks.shown_instance)
    m = g_hooks.shown_instance(icon);
  if (!m) return 0;
  int32_t value = 0;
  return xmo_send(m, 26, reinterpret_cast<intptr_t>(&value)) == 0 ? value : 0;
}

void xmo_close_icon_instances() {
  std::vector<IconInstance> all;
  // The table is emptied before any driver is called, so code reached from a closing movie finds
  // no entry that is about to be deleted.
  all.swap(g_icons);
  for (const IconInstance& e : all) close_movie(e.movie);
}

int xmo_icon_instance_count() {
  return static_cast<int>(g_icons.size());
}

// The caller fills the state's record beforehand; tempo, size and frame count are read from it. A
// state that already has a movie is refused, so its movie is not lost.
int xmo_preview_start(win::HWND window, XmoPreview* state, const char* path) {
  if (!state || !path || state->movie) return 0;
  auto* m = new (std::nothrow) XmoInstance;
  if (!m) return 0;
  if (!xmo_kind_for_file(m, path)) {
    delete m;
    return 0;
  }
  if (!xmo_open_file(m, window.v, 0, 0, 0, path)) {
    close_movie(m);
    return 0;
  }
  // Bytes 6 and 7 hold whole frames a second, low byte first: 25 and 0 give 25.0. The driver gets
  // the address of a double.
  double tempo = static_cast<double>(state->record[6] | state->record[7] << 8);
  xmo_send(m, 15, reinterpret_cast<intptr_t>(&tempo));
  int32_t capabilities[12] = {};
  // Word 7 starts at byte 28, which in XmoCapabilities is values[5], as the switches begin at byte
  // 8.
  if (xmo_send(m, 11, reinterpret_cast<intptr_t>(capabilities)) == 0 && capabilities[7]) xmo_send(m, 9, 0);
  state->movie = m;
  state->window = window;
  state->ticks = 0;
  return 1;
}

int xmo_preview_paint(win::HWND /*window*/, XmoPreview* state, win::HDC dc) {
  if (!state || !state->movie) return 0;
  struct {
    uint32_t dc;
    int32_t rect[4];
  } block{dc.v, {0, 0, state->record[8] | state->record[9] << 8, state->record[10] | state->record[11] << 8}};
  return xmo_send(state->movie, 23, reinterpret_cast<intptr_t>(&block)) == 0 ? 1 : 0;
}

int xmo_preview_tick(win::HWND window, XmoPreview* state) {
  if (!state || !state->movie) return 0;
  XmoInstance* m = state->movie;
  // Still playing its pass: nothing to do this tick.
  if (xmo_send(m, 20, 0) == 0) return 1;
  struct {
    uint32_t dc;
    uint32_t bitmap;
    int32_t words[2];
    uint32_t window;
  } target{state->dc.v, state->bitmap.v, {state->words[0], state->words[1]}, window.v};
  if (xmo_send(m, 22, reinterpret_cast<intptr_t>(&target)) != 0) {
    xmo_preview_stop(window, state);
    return 0;
  }
  int32_t frame = 0;
  // A refusal from here on gives up this tick but keeps the preview, so the next tick tries again.
  if (xmo_send(m, 21, reinterpret_cast<intptr_t>(&frame)) != 0) return 1;
  if (xmo_send(m, 17, 0) != 0) return 1;
  if (xmo_send(m, 25, 0) != 0) return 1;
  // Round again from the first frame to the last the record knows (the
  // frame shown when the driver cannot say more).
  const int64_t frames =
      static_cast<int64_t>(state->record[2] | state->record[3] << 8 | state->record[4] << 16) |
      static_cast<int64_t>(state->record[5]) << 24;
  // Bytes 2 to 5 hold the count, low byte first: 0x2C, 1, 0, 0 are 300 frames, so the last is 299.
  // The top byte is widened before its shift so that a large count does not turn negative.
  const int32_t last = frames > 1 ? static_cast<int32_t>(std::min<int64_t>(frames - 1, INT32_MAX)) : frame;
  const int32_t play[2] = {std::max(last, 1), 1};
  if (xmo_send(m, 16, reinterpret_cast<intptr_t>(play)) != 0) return 1;
  if (xmo_send(m, 12, 1) == 0) xmo_send(m, 13, 3);
  ++state->ticks;
  return 1;
}

void xmo_preview_stop(win::HWND /*window*/, XmoPreview* state) {
  if (!state || !state->movie) return;
  close_movie(state->movie);
  state->movie = nullptr;
}
