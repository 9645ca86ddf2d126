// The tooltip manager: one system tooltip control drives the tips of the
// editor's drawn controls (toolbar buttons, palette cells, map icons, dialog
// items), which are regions of windows rather than windows of their own.
// The region under the mouse is the control's only tool; it is registered
// again only when the window, the region or the text source changes.
#pragma once

#include <cstdint>

#include "win/controls.h"
#include "win/user.h"

class TooltipManager {
 public:
  enum : uint32_t {
    Created = 1,
    Tracking = 2,
    Registered = 4,
    WholeWindow = 8,
    TextHeld = 16,
    Off = 32,
    Override = 0x80000000u,
  };
  static constexpr int kTextSize = 256;  // at most 255 characters are kept

  TooltipManager() = default;
  virtual ~TooltipManager();
  TooltipManager(const TooltipManager&) = delete;
  TooltipManager& operator=(const TooltipManager&) = delete;

  // Reads the setting and makes the tooltip window: 0, or 8 when it cannot
  // be made.
  int init();
  void track_region(win::HWND window, const win::RECT& region, int x, int y, int base, int offset,
                    const char* text, bool whole_window);
  void mouse_moved(win::HWND window, int x, int y);
  void hide();
  void set_override(win::HWND window, const win::RECT& region, int x, int y);
  void clear_override();

  uint32_t flags() const { return flags_; }
  win::HWND tooltip_window() const { return tip_; }
  const char* text() const { return text_; }
  uintptr_t tool_id() const { return tool_id_; }
  const win::RECT& region() const { return region_; }

 private:
  void show();
  void relay();
  void describe(win::TOOLINFOA* ti);

  uint32_t flags_ = 0;
  int32_t mouse_x_ = 0, mouse_y_ = 0;
  int16_t base_ = 0, offset_ = 0;
  char text_[kTextSize] = {};
  win::HWND tip_;
  win::HWND window_;
  win::RECT region_{};
  uintptr_t tool_id_ = 0;
  win::HWND override_window_;
  win::RECT override_region_{};
  int32_t override_x_ = 0, override_y_ = 0;
};

// Start-up phase 2: makes the manager (0, or 8 when its window cannot be
// made). Shut-down deletes it, which destroys the tooltip window.
int tt_startup();
void tt_shutdown();
// The manager, null before start-up.
TooltipManager* tt_manager();

// The mouse is over a region with a tip: the text is given, or (text null)
// it is string base + offset of the program's strings.
void tt_track_region(win::HWND window, const win::RECT& region, int x, int y, int base, int offset,
                     const char* text, bool whole_window);
void tt_mouse_moved(win::HWND window, int x, int y);
// Ends the current tip (leaving, clicking, commands).
void tt_hide();
// While an override is in force, later calls use these values in place of
// their own window, region and position.
void tt_set_override(win::HWND window, const win::RECT& region, int x, int y);
void tt_clear_override();

// Copies a text into a buffer of a size, cut short at a whole character
// (never the lead byte of a double-byte character alone). Answers the
// length copied.
int tt_copy_whole_chars(char* out, int size, const char* text);
