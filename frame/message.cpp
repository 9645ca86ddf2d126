// Message boxes from message resources: reading the resource, the %m word
// choices, the box's dialog procedure and button layout, and messages shown
// later from the idle step.
#include "frame/message.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/aprintf.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "frame/syserror.h"
#include "frame/task.h"
#include "frame/utils_w.h"
#include "frame/wnd_w.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"
#include "win/user_menu.h"

using namespace win;

namespace {

constexpr int kBufferSize = 300;
constexpr int kTextItem = 100;
constexpr int kIconItem = 101;
constexpr int kWindowKind = MSG_DIALOG;
// The box's caption, as dialog 229 has it.
constexpr char kCaption[] = "Quillon";

MsgHooks g_hooks;

// What the dialog procedure is handed: the parsed resource and the text.
struct BoxData {
  MessageParts parts;
  const char* text = "";
};

LPCSTR icon_of_style(int style) {
  switch (style) {
    case 0:
      return IDI_ASTERISK;
    case 1:
      return IDI_EXCLAMATION;
    case 2:
      return IDI_HAND;
    case 3:
      return IDI_QUESTION;
    default:
      return nullptr;
  }
}

UINT beep_of_style(int style) {
  switch (style) {
    case 0:
      return MB_ICONASTERISK;
    case 1:
      return MB_ICONEXCLAMATION;
    case 2:
      return MB_ICONHAND;
    case 3:
      return MB_ICONQUESTION;
    default:
      return 0;
  }
}

// Word n (from 1; 1 or less gives word 1) of a word list, or "" past its end.
const char* word_at(const char* words, int32_t n) {
  const char* w = words;
  for (int32_t i = 1; i < n && *w; ++i) w += std::strlen(w) + 1;
  return w;
}

struct Expander {
  char* out;
  int left;  // the space count: writing stops before it would reach 1
  const char* words;
  va_list* args;

  bool put(const char* p, int n) {
    if (left - n <= 1) {
      left = 0;
      return false;
    }
    std::memcpy(out, p, static_cast<size_t>(n));
    out += n;
    left -= n;
    return true;
  }
  // False once the space is used up.
  bool run(const char* text, int depth) {
    for (const char* p = text; *p;) {
      if (str_double_byte() && !str_is_single_byte(p) && p[1]) {
        if (!put(p, 2)) return false;
        p += 2;
        continue;
      }
      if (p[0] == '%' && p[1] == 'm') {
        int32_t n = va_arg(*args, int32_t);
        // A word that chooses itself again would never end.
        if (depth < 8 && !run(word_at(words, n), depth + 1)) return false;
        p += 2;
        continue;
      }
      if (!put(p, 1)) return false;
      ++p;
    }
    return true;
  }
};

// The label as shown: without its placing digit.
const char* shown_label(const char* label) {
  return label[0] >= '0' && label[0] <= '9' && str_is_single_byte(label) ? label + 1 : label;
}

int label_width(HWND dialog, const char* label) {
  const char* text = shown_label(label);
  if (!*text) return 0;
  std::string plain;
  for (const char* p = text; *p; ++p) {
    if (*p == '&' && p[1] != '&') continue;
    plain += *p;
  }
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(static_cast<uint32_t>(SendMessageA(dialog, WM_GETFONT, 0, 0))));
  SIZE s{};
  GetTextExtentPoint32A(dc, plain.c_str(), static_cast<int>(plain.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return s.cx;
}

// The rectangles of the three template buttons, in client terms: the slots.
void slot_rects(HWND dialog, RECT slots[3]) {
  for (int k = 0; k < 3; ++k) {
    slots[k] = RECT{};
    if (HWND b = GetDlgItem(dialog, k + 1)) wnd_get_rect(b, &slots[k]);
  }
}

bool id2_visible(HWND dialog) {
  HWND b = GetDlgItem(dialog, 2);
  return b && IsWindowVisible(b);
}

// Runs the box; -1 when it could not be made.
int run_box(const MessageParts& parts, const char* text) {
  int answer = 0;
  if (AnswerBoxUnshown(wnd_main_window(), kCaption, text, beep_of_style(parts.style), 1, &answer))
    return answer;
  BoxData data;
  data.parts = parts;
  data.text = text;
  if (g_hooks.show_palettes) g_hooks.show_palettes(0);
  INT_PTR r = DialogBoxParamA(str_instance(), MAKEINTRESOURCE(MSG_DIALOG), wnd_main_window(), msg_dialog_proc,
                              reinterpret_cast<LPARAM>(&data));
  if (g_hooks.show_palettes) g_hooks.show_palettes(1);
  return r >= 1 && r <= 3 ? static_cast<int>(r) : -1;
}

// Loads and shows one message; -1 when it could not be shown.
int show_loaded(int number, va_list args) {
  HINSTANCE module = str_instance();
  HRSRC found = FindResourceA(module, MAKEINTRESOURCE(number), MAKEINTRESOURCE(MSG_RESOURCE_TYPE));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  MessageParts parts;
  if (!bytes || !msg_parse(bytes, SizeofResource(module, found), &parts)) return -1;

  char expanded[kBufferSize];
  va_list rest;
  va_copy(rest, args);
  msg_expand_choices(expanded, sizeof expanded, parts.format, parts.words, &rest);
  char text[kBufferSize];
  pf_vformat(text, sizeof text, expanded, rest);
  va_end(rest);

  ut_message_beep(beep_of_style(parts.style));
  return run_box(parts, text);
}

// The fallback's form, with the missing number as its argument.
int show_number(int number, ...) {
  va_list args;
  va_start(args, number);
  int r = show_loaded(number, args);
  va_end(args);
  return r;
}

// What a message shown later carries.
struct LaterTask {
  TimedTask task;
  int32_t number;
  int32_t argument;
  int32_t error;
  char text[255];
};

int run_later(TimedTask* task) {
  LaterTask copy;
  std::memcpy(&copy, task, sizeof copy);
  task->finished = 1;  // shown once, even when the box's own loop runs the idle step
  if (copy.error != 0) {
    char error_text[256] = "";
    if (g_hooks.error_text) g_hooks.error_text(copy.error, error_text, sizeof error_text);
    show_message(copy.number, error_text);
  } else if (copy.argument != 0) {
    show_message(copy.number, copy.argument, copy.text);
  } else if (copy.text[0]) {
    show_message(copy.number, copy.text);
  } else {
    show_message(copy.number);
  }
  return 1;
}

}  // namespace

MsgHooks& msg_hooks() {
  return g_hooks;
}

bool msg_parse(const void* data, uint32_t size, MessageParts* out) {
  if (!data || size < 2) return false;
  const char* p = static_cast<const char*>(data);
  const char* end = p + size;
  auto next = [&](const char** field) {
    const void* nul = std::memchr(p, 0, static_cast<size_t>(end - p));
    if (!nul) return false;
    *field = p;
    p = static_cast<const char*>(nul) + 1;
    return true;
  };
  MessageParts parts;
  parts.style = static_cast<int16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
  p += 2;
  for (const char*& label : parts.labels)
    if (!next(&label)) return false;
  if (!next(&parts.format)) return false;
  // The word list ends with an empty word; every word must end inside.
  parts.words = p;
  for (;;) {
    const char* w;
    if (!next(&w)) return false;
    if (!*w) break;
  }
  *out = parts;
  return true;
}

int msg_label_slot(const char* label, int n) {
  if (label[0] >= '1' && label[0] <= '3' && str_is_single_byte(label)) return label[0] - '1';
  return n;
}

void msg_expand_choices(char* out, int size, const char* format, const char* words, va_list* args) {
  if (size <= 0) return;
  Expander e{out, size, words, args};
  e.run(format, 0);
  *e.out = '\0';
}

void msg_layout_buttons(HWND dialog, const char* const labels[3], int shown) {
  RECT base{0, 0, 4, 8};
  MapDialogRect(dialog, &base);
  const int a = base.right;
  const int margin = 3 * a, gap = 3 * a / 2, minimum = 9 * a;
  RECT client;
  GetClientRect(dialog, &client);
  int c = client.right;

  RECT slots[3];
  slot_rects(dialog, slots);
  int width[3] = {0, 0, 0};   // label widths by slot
  int button[3] = {0, 0, 0};  // button id (label position + 1) by slot, 0 for none
  for (int n = 0; n < 3; ++n) {
    if (!*labels[n]) continue;
    int slot = msg_label_slot(labels[n], n);
    width[slot] = label_width(dialog, labels[n]);
    button[slot] = n + 1;
  }
  auto w_of = [&](int s) { return static_cast<int>(slots[s].right - slots[s].left); };
  auto place = [&](int s, int left) {
    int w = w_of(s);
    slots[s].left = left;
    slots[s].right = left + w;
  };
  if (shown == 1) {
    int s = button[0] ? 0 : button[1] ? 1 : 2;
    place(s, (c - (w_of(s) + 1)) / 2);
  } else if (shown == 2) {
    int t = c / 3, w0 = w_of(0), w1 = w_of(1);
    if (t + w0 / 2 + gap < 2 * t - w1 / 2) {
      place(0, t - w0 / 2);
      place(1, 2 * t - w0 / 2);
    } else {
      place(0, (c - gap) / 2 - w0);
      place(1, (c + gap) / 2);
    }
  }

  bool too_wide = false;
  for (int s = 0; s < 3; ++s)
    if (button[s] && width[s] > w_of(s) - margin) too_wide = true;
  if (too_wide) {
    // One row, each button as wide as its label needs.
    int row = 0;
    for (int s = 0; s < 3; ++s)
      if (button[s]) row += std::max(width[s], minimum - margin);
    row += (shown + 1) * gap + 3 * margin;
    int x = (c - row) / 2 + gap;
    if ((c - row) / 2 < 0) {
      int grow = -((c - row) / 2);
      RECT wr;
      GetWindowRect(dialog, &wr);
      MoveWindow(dialog, wr.left - grow, wr.top, wr.right - wr.left + 2 * grow, wr.bottom - wr.top, TRUE);
      x = gap;
    }
    for (int s = 0; s < 3; ++s) {
      if (!button[s]) continue;
      int w = std::max(width[s] + margin, minimum);
      slots[s].left = x;
      slots[s].right = x + w;
      x += w + gap;
    }
  }

  for (int s = 0; s < 3; ++s) {
    if (!button[s]) continue;
    const RECT& r = slots[s];
    MoveWindow(GetDlgItem(dialog, button[s]), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  // Tab order follows the slots: slot 0, slot 1, then the rest.
  for (int s : {1, 0})
    if (button[s]) SetWindowPos(GetDlgItem(dialog, button[s]), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

INT_PTR msg_dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* data = reinterpret_cast<const BoxData*>(lp);
      if (wnd_hooks().register_window) wnd_hooks().register_window(dialog, kWindowKind, 0);
      if (str_double_byte() && g_hooks.set_double_byte_font) g_hooks.set_double_byte_font(dialog);
      if (LPCSTR icon = icon_of_style(data->parts.style))
        SendDlgItemMessageA(dialog, kIconItem, STM_SETICON,
                            static_cast<WPARAM>(LoadIconA(HINSTANCE(), icon).v), 0);
      SetDlgItemTextA(dialog, kTextItem, data->text);
      int shown = 0;
      for (int n = 0; n < 3; ++n) {
        const char* label = data->parts.labels[n];
        HWND b = GetDlgItem(dialog, n + 1);
        if (!b) continue;
        SetWindowTextA(b, shown_label(label));
        if (*label) {
          ++shown;
        } else {
          ShowWindow(b, SW_HIDE);
        }
      }
      msg_layout_buttons(dialog, data->parts.labels, shown);
      if (HMENU menu = GetSystemMenu(dialog, FALSE)) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
      RECT r;
      GetWindowRect(dialog, &r);
      wnd_move(dialog, GetSystemMetrics(SM_CXSCREEN) / 2 - (r.right - r.left) / 2,
               GetSystemMetrics(SM_CYSCREEN) / 2 - (r.bottom - r.top) / 2);
      if (ini_hooks().wizard_mode && ini_hooks().wizard_mode()) {
        if (g_hooks.wizard_bring_to_front) g_hooks.wizard_bring_to_front(dialog);
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      }
      return 1;
    }
    case WM_COMMAND: {
      // Escape comes as button 2, which ends the box only where it is shown.
      int id = LOWORD(wp);
      if (id == 1 || id == 3 || (id == 2 && id2_visible(dialog))) EndDialog(dialog, id);
      return 1;
    }
    case WM_DESTROY:
      if (wnd_hooks().unregister_window) wnd_hooks().unregister_window(dialog);
      return 0;
    default:
      return 0;
  }
}

int msg_show_resource(int number, va_list args) {
  int r = show_loaded(number, args);
  if (r > 0) return r;
  if (number == MSG_MISSING || show_number(MSG_MISSING, number) != 1)
    internal_error("%s, %d", "message", 284);
  return 1;
}

int show_message(int number, ...) {
  va_list args;
  va_start(args, number);
  int r = msg_show_resource(number, args);
  va_end(args);
  return r;
}

int32_t msg_show_later(int number, int32_t argument, const char* text, int error) {
  LaterTask later{};
  later.number = number;
  later.argument = argument;
  later.error = error;
  if (text) {
    std::strncpy(later.text, text, 254);
    later.text[254] = '\0';
  }
  return task_set(0, &later.task, sizeof later, run_later, 500, MSG_LATER_TASK_KIND);
}
