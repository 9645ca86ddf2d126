// The progress window of long operations: one modeless dialog at a time
// with a message line, a status line, a thermometer bar and an optional
// Cancel (or Stop) button; the operation moves the bar and pumps messages
// between slices of its work, and the pump reports a cancel once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"
#include "win/user.h"

// The bar's window class: three window words (position, minimum, maximum).
inline constexpr const char* THERM_CLASS = "ThermometerClass";
constexpr int THERM_WORD_POS = 0;
constexpr int THERM_WORD_MIN = 4;
constexpr int THERM_WORD_MAX = 8;

// Bar messages. THM_SETRANGE takes the address of two int32_t {minimum,
// maximum}.
constexpr uint32_t THM_SETPOS = win::WM_USER + 1;
constexpr uint32_t THM_SETRANGE = win::WM_USER + 2;
constexpr uint32_t THM_DELTAPOS = win::WM_USER + 3;
constexpr uint32_t THM_RUNTOEND = win::WM_USER + 4;

// Dialog templates and their items.
constexpr int THERM_TEMPLATE_PLAIN = 227;     // caption "Quillon", Cancel
constexpr int THERM_TEMPLATE_PROGRESS = 230;  // caption "Progress", two status lines, Stop
constexpr int THERM_ITEM_MESSAGE = 101;
constexpr int THERM_ITEM_STATUS = 102;
constexpr int THERM_ITEM_BAR = 103;
constexpr int THERM_ITEM_CANCEL = 2;

// The least time a progress dialog stays up, in milliseconds.
constexpr uint32_t THERM_MIN_SHOWN_MS = 300;

// Registers the bar's class (an existing one is accepted) and forgets any
// progress dialog; 0 when the class cannot be registered.
int therm_register(win::HINSTANCE instance);

// Opens the progress dialog over the active window (else the main window),
// which is disabled until therm_close. 0 when one is open already (it stays
// as it is) or the dialog cannot be made.
int therm_open(const char* text, int32_t minimum, int32_t maximum, int cancel_shown, int template_id);
// Waits (pumping messages) until the dialog has been up THERM_MIN_SHOWN_MS,
// enables the owner, destroys the dialog and sets the arrow cursor.
void therm_close();
// Dispatches waiting messages until none waits or a cancel is seen; returns
// the cancel flag and clears it.
int therm_pump();

// The operations below do nothing and give 0 when no dialog is open.
// Moves the bar; with a format the status line is set as well.
int therm_set_pos(int32_t position, const char* format, ...);
int therm_step(int32_t amount);
int therm_set_range(int32_t minimum, int32_t maximum);
int therm_run_to_end();
// The status line, formatted into at most 127 characters.
int therm_set_text(const char* format, ...);
int therm_set_text_res(int base, int offset, ...);
int therm_enable_cancel(int enable);
int therm_show_cancel(int show);
int therm_set_caption(const char* text);

// The open dialog (null when none) and its bar.
win::HWND therm_dialog();
win::HWND therm_bar();

// What the progress dialogs showed since start-up, for callers' checks.
struct ThermHistory {
  std::vector<std::string> opened;  // the message line of each one opened
  int closed = 0;
  int32_t last_minimum = 0;
  int32_t last_maximum = 0;
  int32_t last_position = 0;  // the bar's position when it last closed
};
ThermHistory& therm_history();

// The bar's fill width for an inner width (64-bit, clamped to the width).
int therm_fill_width(int inner_width, int32_t position, int32_t minimum, int32_t maximum);
// The position after a range change (64-bit, clamped to the new range).
int32_t therm_rescale(int32_t position, int32_t old_min, int32_t old_max, int32_t new_min, int32_t new_max);
