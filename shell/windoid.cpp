// Floating palettes.
#include "shell/windoid.h"

#include <vector>

#include "frame/message.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "win/user_hooks.h"
#include "win/user_messages.h"

namespace {

// The small-caption height last read (-1: none yet) and the change between
// the last two readings.
int g_caption_height = -1;
// Readings of 16 and then 19 give 3; a third reading of 19 gives 0, since each reading is compared
// with the one just before it.
int g_caption_delta = 0;

// A property that is absent reads as 0, because GetPropA returns a null handle for it, so the
// flags need no separate test for presence.
int32_t prop(win::HWND w, const char* name) {
  return static_cast<int32_t>(win::GetPropA(w, name).v);
}

void set_prop(win::HWND w, const char* name, int32_t value) {
  win::SetPropA(w, name, win::HANDLE(static_cast<uint32_t>(value)));
}

bool author_hidden(win::HWND w) {
  return prop(w, WINDOID_HIDDEN) != 0;
}

bool owner_minimised(win::HWND w) {
  win::HWND owner = win::GetWindow(w, win::GW_OWNER);
  return owner && win::IsIconic(owner);
}

// The handles are collected first and acted on afterwards, so showing or hiding a palette does not
// disturb the running enumeration.
std::vector<win::HWND> palettes() {
  std::vector<win::HWND> out;
  win::EnumWindows(
      [](win::HWND w, win::LPARAM lp) -> win::BOOL {
        if (windoid_is_palette(w)) reinterpret_cast<std::vector<win::HWND>*>(lp)->push_back(w);
        return win::TRUE;
      },
      reinterpret_cast<win::LPARAM>(&out));
  return out;
}

}  // namespace

void windoid_mark(win::HWND w) {
  set_prop(w, WINDOID_PROP, 1);
  set_prop(w, WINDOID_ACTIVE, 1);
}

// Active is left in place here: windoid_nonclient removes it, and it sees WM_NCDESTROY before
// windoid_default_proc calls this.
void windoid_unmark(win::HWND w) {
  win::RemovePropA(w, WINDOID_PROP);
  win::RemovePropA(w, WINDOID_HIDDEN);
  win::RemovePropA(w, WINDOID_HEIGHT);
}

bool windoid_is_palette(win::HWND w) {
  return w && win::IsWindow(w) && prop(w, WINDOID_PROP) == 1;
}

// Works through the Active property alone. WM_NCDESTROY is acted on but still answers 0, so the
// caller goes on with its own clean-up; WM_NCACTIVATE is answered in full, with result optional.
int windoid_nonclient(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM, win::LRESULT* result) {
  if (!win::IsWindow(w)) return 0;
  switch (msg) {
    case win::WM_NCDESTROY:
      win::RemovePropA(w, WINDOID_ACTIVE);
      return 0;
    case win::WM_NCACTIVATE:
      set_prop(w, WINDOID_ACTIVE, wp ? 1 : 0);
      if (result) *result = 1;
      return 1;
    default:
      // The platform draws the tool-window caption and frame and tests
      // their hits itself.
      return 0;
  }
}

// Messages pass the help filter first, then the caption rule, then windoid_nonclient, and reach
// DefWindowProcA at the end unless a step has answered them.
win::LRESULT windoid_default_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (!win::IsWindow(w)) return 0;
  win::LRESULT answer = 0;
  if (hh_filter_message(w, msg, wp, lp, &answer)) return answer;
  // The palette keeps the look it has: it never takes the active look from
  // the main window, nor gives its own up.
  if (msg == win::WM_NCACTIVATE) return 1;
  if (windoid_nonclient(w, msg, wp, lp, &answer)) return answer;
  switch (msg) {
    case win::WM_SHOWWINDOW:
      // Being shown clears the author's hide, so code that brings palettes back has to test
      // author_hidden before it calls ShowWindow.
      if (wp) win::RemovePropA(w, WINDOID_HIDDEN);
      break;
    case win::WM_ACTIVATEAPP:
      if (wp) {
        if (owner_minimised(w)) return 0;
        if (!author_hidden(w)) win::ShowWindow(w, win::SW_SHOWNA);
      } else if (win::IsWindowVisible(w)) {
        // Hidden is not set here, which is how the palette is known to be wanted when the
        // application becomes active again.
        win::ShowWindow(w, win::SW_HIDE);
        if (win::HWND owner = win::GetWindow(w, win::GW_OWNER))
          win::SendMessageA(owner, win::WM_NCACTIVATE, 0, 0);
      }
      return 0;
    case win::WM_NCCREATE:
      windoid_mark(w);
      break;
    case win::WM_NCDESTROY:
      windoid_unmark(w);
      break;
    case win::WM_SYSCOMMAND:
      // Hidden first, so that the close that follows shows no half-closed
      // window.
      if ((wp & 0xFFF0) == win::SC_CLOSE) win::ShowWindow(w, win::SW_HIDE);
      break;
    default:
      break;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

void windoid_show(win::HWND w, bool show) {
  if (!win::IsWindow(w)) return;
  if (!show) {
    set_prop(w, WINDOID_HIDDEN, 1);
    win::ShowWindow(w, win::SW_HIDE);
    return;
  }
  win::RemovePropA(w, WINDOID_HIDDEN);
  win::ShowWindow(w, win::SW_SHOWNA);
  // With a delta of 3 and no Height yet, the window grows by 3 and Height becomes 3, so a second
  // show leaves the size alone.
  if (ut_has_v4_shell() && prop(w, WINDOID_HEIGHT) != g_caption_delta) {
    // The system's caption grew or shrank since the palette was sized: the
    // client area keeps its height.
    win::RECT r{};
    win::GetWindowRect(w, &r);
    win::SetWindowPos(w, win::HWND(), 0, 0, r.right - r.left, r.bottom - r.top + g_caption_delta,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    set_prop(w, WINDOID_HEIGHT, g_caption_delta);
  }
}

// Hiding leaves the Hidden property untouched, so a later call with show set can tell these
// palettes from those the author hid.
void windoid_show_all(bool show) {
  for (win::HWND w : palettes()) {
    if (show) {
      if (!author_hidden(w)) win::ShowWindow(w, win::SW_SHOWNA);
    } else if (win::IsWindowVisible(w)) {
      win::ShowWindow(w, win::SW_HIDE);
    }
  }
}

void windoid_update_caption_delta() {
  const int h = wnd_small_caption_height();
  if (g_caption_height >= 0) g_caption_delta = h - g_caption_height;
  g_caption_height = h;
}

int windoid_caption_delta() {
  return g_caption_delta;
}

void windoid_reset_caption_delta() {
  g_caption_height = -1;
  g_caption_delta = 0;
}

int windoid_keeps_main_active(win::HWND, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) {
  if (wp != 0 || !windoid_is_palette(win::HWND(static_cast<uint32_t>(lp)))) return 0;
  if (result) *result = 1;
  return 1;
}

void windoid_install_hooks() {
  msg_hooks().show_palettes = [](int show) { windoid_show_all(show != 0); };
}
