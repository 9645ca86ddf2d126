// Message boxes from message resources: the numbered texts with their icon
// style, up to three placed buttons and word choices, shown in the program's
// own box (dialog 229), and the same shown later from the idle step.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "win/dialogs.h"

// Resource type and the program's dialog of the box.
constexpr int MSG_RESOURCE_TYPE = 256;
constexpr int MSG_DIALOG = 229;
// Shown in place of a message that cannot be loaded (its number for %d).
constexpr int MSG_MISSING = 207;
// The timed-task kind of a message shown later.
constexpr uint16_t MSG_LATER_TASK_KIND = 295;

// Shows message resource `number` and returns the position (1 to 3) of the
// chosen button's label in the resource; 1 when the message could not be
// shown and the author chose to continue. The arguments are 32-bit values
// (pointers for text fields): first one per %m choice in the order the
// choices are met while expanding (words included), then the printf
// arguments in format order.
int show_message(int number, ...);
// The same with a ready argument list.
int msg_show_resource(int number, va_list args);

// Shows the message 500 milliseconds later from the idle step, for callers
// that must not block; returns the timed-task number (0 when none could be
// made). When it runs: with a non-zero error number the message gets one
// argument, the text for that error; else with a non-zero argument it gets
// the argument and the text; else with a non-empty text the text alone;
// else nothing. The text is kept up to 254 characters.
int32_t msg_show_later(int number, int32_t argument, const char* text, int error);

// The box's parts, for readers of the resource (tests, the layout).
struct MessageParts {
  int style = 0;               // 0 information, 1 warning, 2 error, 3 question
  const char* labels[3] = {};  // as stored, digit included; "" for no button
  const char* format = "";
  const char* words = "";  // word 1, NUL, word 2, NUL, ..., NUL
};
// Splits the bytes of a message resource; false when they are not one.
bool msg_parse(const void* data, uint32_t size, MessageParts* out);
// The slot (0 to 2, from the left) of label n (0 to 2): its leading digit
// minus 1 when it has one (a double-byte character is never a digit), else n.
int msg_label_slot(const char* label, int n);
// Expands the %m choices of `format` from `words`, taking one argument per
// choice from `args`, into `out` of `size` bytes (cut as the box cuts).
void msg_expand_choices(char* out, int size, const char* format, const char* words, va_list* args);

// The dialog procedure of dialog 229 and its button layout (exposed for the
// tests of the layout).
win::INT_PTR msg_dialog_proc(win::HWND dialog, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
void msg_layout_buttons(win::HWND dialog, const char* const labels[3], int shown);

// The services of the higher subsystems that the box uses, installed by the
// authoring shell at start-up; unset, the box does without them.
struct MsgHooks {
  // Hides (0) or shows again (1) the floating palettes around the box.
  void (*show_palettes)(int show) = nullptr;
  // Sets the dialog's font for double-byte text.
  void (*set_double_byte_font)(win::HWND dialog) = nullptr;
  // In wizard mode: brings the box in front of the wizard's windows.
  void (*wizard_bring_to_front)(win::HWND dialog) = nullptr;
  // The text of an error number (cut to size - 1, NUL ended).
  void (*error_text)(int error, char* buffer, int size) = nullptr;
};
MsgHooks& msg_hooks();
