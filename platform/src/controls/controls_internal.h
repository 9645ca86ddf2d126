// Inside the standard controls: the state each control keeps with the
// layer, the class registration, notifications to the parent, text metrics
// and the classic three-dimensional drawing the controls share.
#pragma once

#include <memory>
#include <string>

#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user.h"

namespace win::ctl {

// The state of one control window; each class derives its own.
struct ControlState {
  virtual ~ControlState() = default;
  HFONT font;
};

ControlState* find_state(HWND w);
void set_state(HWND w, std::unique_ptr<ControlState> state);
void drop_state(HWND w);
template <class T>
T* get(HWND w) {
  return dynamic_cast<T*>(find_state(w));
}
// The control's state, made on first use.
template <class T>
T* ensure(HWND w) {
  if (T* s = get<T>(w)) return s;
  auto fresh = std::make_unique<T>();
  T* raw = fresh.get();
  set_state(w, std::move(fresh));
  return raw;
}

// Registers the system classes when they are not registered (again, after
// a reset of the window services).
void ensure_classes();

// WM_COMMAND (id, code) from the control to its parent.
void notify(HWND control, WORD code);
// The parent's brush for the control (WM_CTLCOLOR* sent to the parent);
// the system colour's brush when the parent gives none.
HBRUSH parent_brush(HWND control, HDC dc, UINT msg);
DWORD style_of(HWND w);
// Repaints the control unless its drawing is off (WM_SETREDRAW).
void repaint(HWND w);
bool redraw_on(HWND w);

// Text metrics of a font (the dialog face for a null one): average
// character width and cell height; widths measured glyph by glyph.
struct Metrics {
  int avg_width = 6;
  int height = 13;
  int ascent = 10;
};
Metrics metrics(HFONT font);
int text_width(HFONT font, const char* text, size_t n);
// The position in the text nearest to x pixels from its start.
size_t char_at(HFONT font, const char* text, size_t n, int x);

// Drawing in the classic look.
void fill(HDC dc, const RECT& r, int sys_color);
void fill_brush(HDC dc, const RECT& r, HBRUSH brush);
// Two-colour frames one pixel wide: the top and left lines in `tl`, the
// bottom and right in `br` (system colour indexes).
void frame(HDC dc, const RECT& r, int tl, int br);
void raised_edge(HDC dc, RECT r);  // a push button's face border
void sunken_edge(HDC dc, RECT r);  // an edit's or list's well
void focus_rect(HDC dc, const RECT& r);
// A bitmap's size; false for what is not a bitmap.
bool bitmap_size(HANDLE bitmap, SIZE* out);
// Draws a bitmap with its top-left corner at (x, y).
void draw_bitmap(HDC dc, HANDLE bitmap, int x, int y);
// The text of a control through DrawText, with '&' mnemonics underlined.
void draw_text(HDC dc, HFONT font, const RECT& r, const std::string& text, UINT format, int sys_color);
// The character after '&' in a control text, lower-cased; 0 when none.
char mnemonic_of(const std::string& text);

// The text the edit controls cut, copy and paste (CF_TEXT).
void clipboard_set_text(HWND owner, const std::string& text);
bool clipboard_get_text(HWND owner, std::string* out);

// Whether the window is a combo box (of any class built on ComboBox).
bool is_combo(HWND w);

// The window procedures of the classes.
LRESULT button_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT static_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT listbox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT combobox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT scrollbar_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT tooltip_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT mdiclient_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// The combo box's request to its list: the combo it belongs to (wParam).
constexpr UINT kSetOwnerCombo = WM_USER + 0x3F0;

// The non-client parts of a control: its border (WS_BORDER, the client or
// static edge) and its own scroll bars; a click on a bar scrolls.
void nc_paint(HWND w);
bool nc_scroll_click(HWND w, WPARAM hit, LPARAM screen);
// The frame messages every control handles this way; true when handled.
bool nc_message(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// Window scroll bars of windows with WS_HSCROLL / WS_VSCROLL.
void drop_window_scroll(HWND w);
void reset_scroll_state();

}  // namespace win::ctl
