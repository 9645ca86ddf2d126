// The "UCD Conversion Options" dialog: what to do with a reference of an
// older file to a function exported by a system library, for which a
// shadow user-code library of this system stands in.
#pragma once

#include <cstdint>

struct DialogEvent;

constexpr int UCD_OPTIONS_DIALOG = 199;
// The buttons, each ending the dialog with its own number.
enum : int {
  UCD_OPTION_CHANGE = 1,
  UCD_OPTION_CANCEL = 2,
  UCD_OPTION_CHANGE_ALL = 3,
  UCD_OPTION_SKIP = 4,
  UCD_OPTION_SKIP_ALL = 5,
};
// The string numbers of the libraries concerned and their replacements.
constexpr int UCD_TEXT_LIBRARIES_FIRST = 7872, UCD_TEXT_LIBRARIES_LAST = 7878;

// The dialog's handler: on opening the text names the function and its
// library and the last answer is cleared; each button ends the dialog with
// its number, which is kept as the last answer.
int32_t ucd_convert_options_proc(int event, DialogEvent* record);
// The button that ended the dialog last (0 none since it opened).
int ucd_convert_options_last();
// Runs the dialog for the function and the library it came from; the
// button, or -1 when the dialog could not run.
int ucd_ask_convert_options(const char* function, const char* library);
