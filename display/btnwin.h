// Standard buttons drawn by code: the drawing style of a standard kind, the
// colour roles, the Windows 3.1, Windows and Macintosh looks of push
// buttons, check boxes and radio buttons in every state, and the label of
// any button.
#pragma once

#include <cstdint>

#include "display/button.h"
#include "text/fontw.h"
#include "win/gdi.h"

// The file attribute of "Standard Appearance" (kept on the file's first icon).
constexpr uint32_t BTN_STANDARD_APPEARANCE_ATTR = 0x020A0520;

struct BtnColors {
  win::COLORREF window, frame, face, highlight, shadow, text, window_text;
};

int btn_drawing_style(const ButtonRecord* record);
void btn_system_colors(win::HDC dc, BtnColors* out);
// `pressed`, `checked` and `disabled` come from the state.
void btn_draw_win31(win::HDC dc, int state, const win::RECT* rect, bool default_look, int style,
                    int std_font);
void btn_draw_mac(win::HDC dc, int state, const win::RECT* rect, bool default_look, int style, int std_font);
void btn_draw_win(win::HDC dc, int state, const win::RECT* rect, bool default_look, int style, int std_font);
// The label's text with its baseline on the rectangle's bottom edge.
void btn_draw_label(const ButtonRecord* record, win::HDC dc, const win::RECT* rect, uint8_t draw_flags,
                    int file, int state, bool smooth, const char* text, int style, int std_font);
// The font a label is drawn and measured in: the style's when there is a
// file, else the standard font (13 when 0). Select with fontw_select_font
// and undo with btn_label_font_done.
struct BtnLabelFont {
  FontHandleRecord font;
  bool made;
};
bool btn_label_font(int file, int style, int std_font, BtnLabelFont* out);
void btn_label_font_done(BtnLabelFont* font);

inline bool btn_state_pressed(int s) {
  return s == 2 || s == 6;
}
inline bool btn_state_checked(int s) {
  return s >= 4 && s <= 7;
}
inline bool btn_state_disabled(int s) {
  return s == 3 || s == 7;
}
