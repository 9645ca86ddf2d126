// The tooltip manager.
#include "shell/tooltip.h"

#include <cstring>
#include <new>

#include "frame/clk.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "win/controls.h"
#include "win/kernel.h"
#include "win/user_messages.h"

namespace {

// Keeps one tooltip control in step with the region under the mouse. A reported region first has
// any override applied, then is compared with the one held: if nothing changed, only the mouse
// position is relayed, otherwise the new state is stored and the control's tool is added or
// updated. The flags carry the state between calls, and the tool's description is rebuilt from the
// stored fields each time it is needed, so those fields must still match the control when a tool
// is removed. The free functions forward to one shared manager and do nothing while there is none.
TooltipManager* g_manager = nullptr;

constexpr int kNoWindow = 8;
constexpr const char* kSection = "ToolTips";
constexpr const char* kKey = "ToolTipDisplay";

bool same_rect(const win::RECT& a, const win::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Null text gives an empty string. With size 3 and a text of one single-byte character followed by
// a double-byte one, the second would end at 3, past the limit of 2, so only 1 byte is copied;
// size 4 takes all 3.
int tt_copy_whole_chars(char* out, int size, const char* text) {
  if (!out || size <= 0) return 0;
  int n = 0;
  if (text) {
    while (text[n] && n < size - 1) {
      const bool lead = win::IsDBCSLeadByte(static_cast<uint8_t>(text[n]));
      // A lead byte directly before the terminator counts as one byte, so the scan cannot step
      // over the end of the text.
      const int step = lead && text[n + 1] ? 2 : 1;
      if (n + step > size - 1) break;
      n += step;
    }
    std::memcpy(out, text, static_cast<size_t>(n));
  }
  out[n] = '\0';
  return n;
}

TooltipManager::~TooltipManager() {
  if (tip_) win::DestroyWindow(tip_);
}

int TooltipManager::init() {
  char value[16] = {};
  ini_read_string(value, sizeof value, kSection, kKey, "");
  if (!value[0]) {
    std::strcpy(value, "On");
    ini_write_string(kSection, kKey, value);
  }
  // Off does not stop the window from being made; start-up still succeeds and track_region turns
  // the calls away.
  if (value[0] == '0' || str_compare_nocase(value, "Off") == 0) flags_ |= Off;
  tip_ = win::CreateWindowExA(win::WS_EX_TOPMOST, "tooltips_class32", "", win::TTS_ALWAYSTIP, -20, -20, 10,
                              10, wnd_main_window(), win::HMENU(), str_instance(), nullptr);
  if (!tip_) return kNoWindow;
  flags_ |= Created;
  return 0;
}

void TooltipManager::describe(win::TOOLINFOA* ti) {
  *ti = {};
  ti->cbSize = sizeof *ti;
  ti->hwnd = window_;
  if (flags_ & WholeWindow) {
    ti->uFlags = win::TTF_IDISHWND | win::TTF_CENTERTIP;
    // The control knows a tool by window and id together: a whole-window tool uses the window
    // handle as its id, a region uses 1.
    ti->uId = window_.v;
    win::GetClientRect(window_, &ti->rect);
  } else {
    ti->uId = 1;
    ti->rect = region_;
  }
  ti->hinst = str_instance();
  // Without held text the pointer carries a string number in its low 16 bits, which the control
  // loads from hinst: base 1000 and offset 5 give 1005.
  ti->lpszText =
      (flags_ & TextHeld)
          ? text_
          : reinterpret_cast<char*>(static_cast<uintptr_t>(static_cast<uint16_t>(base_ + offset_)));
}

// The control does not see the mouse messages of the tool's window by itself, so a mouse move is
// built from the stored position and sent to it.
void TooltipManager::relay() {
  win::MSG msg{};
  msg.hwnd = window_;
  msg.message = win::WM_MOUSEMOVE;
  msg.lParam = win::MAKELPARAM(static_cast<uint16_t>(mouse_x_), static_cast<uint16_t>(mouse_y_));
  msg.time = clk_get_millis();
  msg.pt = {mouse_x_, mouse_y_};
  win::SendMessageA(tip_, win::TTM_RELAYEVENT, 0, reinterpret_cast<win::LPARAM>(&msg));
}

void TooltipManager::show() {
  win::TOOLINFOA ti;
  describe(&ti);
  const win::LPARAM lp = reinterpret_cast<win::LPARAM>(&ti);
  // A registered tool is updated in place; adding it again would give the control a second tool.
  if (flags_ & Registered) {
    if (!win::IsWindowVisible(tip_)) win::SendMessageA(tip_, win::TTM_ACTIVATE, 0, 0);
    win::SendMessageA(tip_, win::TTM_NEWTOOLRECTA, 0, lp);
    win::SendMessageA(tip_, win::TTM_UPDATETIPTEXTA, 0, lp);
  } else {
    win::SendMessageA(tip_, win::TTM_ADDTOOLA, 0, lp);
  }
  tool_id_ = ti.uId;
  relay();
  win::SetWindowPos(tip_, win::HWND_TOPMOST, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  win::SendMessageA(tip_, win::TTM_ACTIVATE, 1, 0);
  flags_ |= Registered;
}

void TooltipManager::track_region(win::HWND window, const win::RECT& region, int x, int y, int base,
                                  int offset, const char* text, bool whole_window) {
  if (flags_ & Off) {
    flags_ &= ~Tracking;
    return;
  }
  win::RECT r = region;
  // The override replaces only window, region and position; the text source stays the caller's.
  if (flags_ & Override) {
    window = override_window_;
    r = override_region_;
    x = override_x_;
    y = override_y_;
  }
  if (flags_ & Tracking && window == window_ && same_rect(r, region_)) {
    bool same_source = !(flags_ & TextHeld) && base_ == base && offset_ == offset;
    if (text) {
      // Compared as it would be kept.
      char cut[kTextSize];
      // Without the cut, a 300-byte text would never equal the 255 bytes held, and each call would
      // rebuild the tip.
      tt_copy_whole_chars(cut, kTextSize, text);
      same_source = (flags_ & TextHeld) && std::strcmp(cut, text_) == 0;
    }
    if (same_source) {
      mouse_x_ = x;
      mouse_y_ = y;
      relay();
      return;
    }
  }
  // Must come before window_ is overwritten, since hide describes the old tool from the stored
  // fields.
  if (flags_ & Tracking && window != window_) hide();
  window_ = window;
  region_ = r;
  mouse_x_ = x;
  mouse_y_ = y;
  base_ = static_cast<int16_t>(base);
  offset_ = static_cast<int16_t>(offset);
  if (text) {
    tt_copy_whole_chars(text_, kTextSize, text);
    flags_ |= TextHeld;
  } else {
    text_[0] = '\0';
    flags_ &= ~TextHeld;
  }
  if (whole_window)
    flags_ |= WholeWindow;
  else
    flags_ &= ~WholeWindow;
  flags_ |= Tracking;
  show();
}

void TooltipManager::mouse_moved(win::HWND window, int x, int y) {
  if (!(flags_ & Tracking)) return;
  if (flags_ & Override) {
    window = override_window_;
    x = override_x_;
    y = override_y_;
  }
  if (window != window_) {
    hide();
    return;
  }
  mouse_x_ = x;
  mouse_y_ = y;
  relay();
}

void TooltipManager::hide() {
  if ((flags_ & Tracking) && (flags_ & Registered)) {
    win::TOOLINFOA ti;
    // Describe needs WholeWindow as it was at registration to find the right id, so the flags are
    // cleared last.
    describe(&ti);
    win::SendMessageA(tip_, win::TTM_ACTIVATE, 0, 0);
    win::SendMessageA(tip_, win::TTM_DELTOOLA, 0, reinterpret_cast<win::LPARAM>(&ti));
    flags_ &= ~Registered;
    tool_id_ = 0;
  }
  flags_ &= ~(Tracking | WholeWindow);
}

void TooltipManager::set_override(win::HWND window, const win::RECT& region, int x, int y) {
  // The first override holds until it is cleared; a second one is ignored.
  if (flags_ & Override) return;
  override_window_ = window;
  override_region_ = region;
  override_x_ = x;
  override_y_ = y;
  flags_ |= Override;
}

void TooltipManager::clear_override() {
  flags_ &= ~Override;
}

int tt_startup() {
  if (g_manager) return 0;
  auto* m = new (std::nothrow) TooltipManager;
  if (!m) return kNoWindow;
  if (int r = m->init()) {
    delete m;
    return r;
  }
  g_manager = m;
  return 0;
}

void tt_shutdown() {
  delete g_manager;
  g_manager = nullptr;
}

TooltipManager* tt_manager() {
  return g_manager;
}

void tt_track_region(win::HWND window, const win::RECT& region, int x, int y, int base, int offset,
                     const char* text, bool whole_window) {
  if (g_manager) g_manager->track_region(window, region, x, y, base, offset, text, whole_window);
}

void tt_mouse_moved(win::HWND window, int x, int y) {
  if (g_manager) g_manager->mouse_moved(window, x, y);
}

void tt_hide() {
  if (g_manager) g_manager->hide();
}

void tt_set_override(win::HWND window, const win::RECT& region, int x, int y) {
  if (g_manager) g_manager->set_override(window, region, x, y);
}

void tt_clear_override() {
  if (g_manager) g_manager->clear_override();
}
