// Inside the dialog manager: templates read into their parts, the state the
// layer keeps per dialog window, and the helpers the file dialogs and the
// message box share with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/dialogs.h"

namespace win::dlg {

using TemplateItem = DialogTemplateItem;
using Template = DialogTemplate;

// Reads a DIALOG or DIALOGEX template of `size` bytes; false when a field
// runs past the end.
bool parse_template(const BYTE* data, size_t size, Template* out);
// The class name of a predefined class ordinal, null for others.
const char* class_of_ordinal(WORD ordinal);

// What the layer keeps per dialog window.
struct DialogState {
  HFONT font;
  bool own_font = false;
  int base_x = 6;  // average character width of the dialog's font
  int base_y = 13;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND saved_focus;  // the control that had the focus when the dialog lost activation
  bool has_def_id = false;
  UINT def_id = 0;
  DLGPROC proc = nullptr;  // for classes without the dialog window bytes
  WORD point_size = 0;     // of the template's font, 0 for the system font
  bool aborted = false;    // the modal loop ended on WM_QUIT
  HWND owner_disabled;     // the owner a modal dialog disabled
};
DialogState* state(HWND dialog);  // null for windows that are not dialogs
DialogState* make_state(HWND dialog);
void drop_state(HWND dialog);
void reset_dialogs();

// Dialog units to pixels for the dialog's base units, each edge rounded.
int mul_div(int v, int num, int den);
void map_rect(const DialogState& s, RECT* r);

// The text metrics the dialog units follow for a font of the given point
// size at 96 dpi: average character width and height.
void base_units_for_points(int points, int* x, int* y);

// Runs the modal loop of a dialog until EndDialog; the owner is disabled
// meanwhile and enabled again before the dialog is destroyed.
INT_PTR run_modal(HWND dialog, HWND owner);

// A modal dialog from a template: the owner's top-level window is disabled
// while it runs; -1 when it cannot be made.
INT_PTR dialog_box(HINSTANCE instance, const Template& t, HWND owner, DLGPROC proc, LPARAM init);

// A message box shown as a dialog of the layer; 0 when it cannot be shown
// that way (no one could answer it, or the host shows no text of ours).
int run_message_box(HWND owner, const std::string& text, const std::string& caption, UINT type);

// A dialog made from a template held in memory.
HWND create_from_template(HINSTANCE instance, const Template& t, HWND owner, DLGPROC proc, LPARAM init,
                          bool modal);

// Finds a dialog template resource; false (with the last error set) when
// there is none.
bool load_template(HINSTANCE instance, LPCSTR name, Template* out);

}  // namespace win::dlg
