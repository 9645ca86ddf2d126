// The calculation properties dialog.
#include "dialogs/dlgcalc.h"

#include <algorithm>
#include <map>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "expr/ev_sfunc.h"
#include "expr/eval.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "text/fontstk.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// The caption's small icon.
constexpr int kSmallIcon = 32;

constexpr int kNotifyClicked = 2, kNotifyChanged = 4, kNotifyMeasure = 8, kNotifyDraw = 9;
constexpr int kAttachedCaption = 1952;
constexpr size_t kValueShown = 1024;

// The constant pattern; the handler copies it into g_table and hands out that writable copy, so
// every request starts again from these rows.
const DialogItemEntry kTable[] = {
    {DIK_TITLE, DPI_TITLE, 0, 0, 1},
    {DIK_END, 0, 0, 0, 0},
};
DialogItemEntry g_table[sizeof kTable / sizeof kTable[0]];

// What each open dialog keeps for its resizing: the client size it last
// laid out for and the odd pixel of the height split.
struct Layout {
  SIZE client{};
  int remainder = 0;
};
// Keyed by the window handle's value. DLGE_LOAD makes the entry and DLGE_END erases it, so a
// reused handle does not inherit an old size.
std::map<uint32_t, Layout> g_layouts;

IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

// Packs a variable into one list data value, icon number in the high 16 bits and variable number
// in the low 16: icon 5, number 3 gives 0x00050003. The uint16_t casts keep a negative number from
// spilling its sign bits into the icon half.
int32_t variable_key(const RefCodeItem& item) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(item.icon)) << 16 |
                              static_cast<uint16_t>(item.number));
}

// A variable's reference text: its name, and for a variable of an icon "@"
// and the icon's title in double quotes.
std::string reference_text(IconId icon, int32_t key) {
  const int file = nd_id_file(icon);
  // Going back through int16_t restores the sign: a low half of 0xFFFE is number -2 again.
  const auto number = static_cast<int16_t>(key & 0xFFFF);
  const auto owner = static_cast<uint16_t>(static_cast<uint32_t>(key) >> 16);
  char name[256] = {};
  // When the lookup fails or yields an empty name, string resource 1236 stands in for it.
  if (!ut_variable_name(file, number, name, sizeof name) || !name[0])
    str_load_resource(name, sizeof name, 1236, 0);
  std::string text = name;
  if (!owner) return text;
  char title[ND_TITLE_MAX + 1] = {};
  // The key holds just the icon's number within its file, so the file of the dialog's own icon is
  // added to make a full id.
  nd_get_title(nd_make_id(file, owner), title, sizeof title);
  text += "@\"";
  // Quotes and backslashes inside the title get a backslash so that the closing quote stays
  // unambiguous: x of an icon titled A"B reads x@"A\"B".
  for (const char* c = title; *c; ++c) {
    if (*c == '"' || *c == '\\') text += '\\';
    text += *c;
  }
  return text + "\"";
}

struct Fill {
  HWND w;
  IconId icon;
};

void fill_lists(HWND w) {
  const IconId icon = icon_of(w);
  // Clearing comes first, so an icon without a calculation leaves both lists empty.
  dlg_clear_list(w, DCI_FUNCTIONS);
  dlg_clear_list(w, DCI_VARIABLES);
  HGLOBAL code = nd_get_hand(icon, DLGCALC_CODE_TAG);
  if (!code) return;
  if (ref_hooks().code_refs) {
    Fill fill{w, icon};
    bool changed = false;
    ref_hooks().code_refs(
        code,
        [](RefCodeItem* item, void* user) {
          const auto* f = static_cast<const Fill*>(user);
          if (item->function) {
            char name[64] = {};
            // Only the system's functions are listed, each once.
            if (sysfunc_name(item->number, name) == 0 && name[0] &&
                !dlg_find_list_data(f->w, DCI_FUNCTIONS, item->number, false))
              dlg_add_list_entry(f->w, DCI_FUNCTIONS, name, item->number);
          } else {
            // The icon is part of the key, so one number used on two icons gives two rows, while
            // repeated uses of the same variable give one.
            const int32_t key = variable_key(*item);
            if (!dlg_find_list_data(f->w, DCI_VARIABLES, key, false))
              dlg_add_list_entry(f->w, DCI_VARIABLES, reference_text(f->icon, key).c_str(), key);
          }
          return true;
        },
        &fill, &changed);
  }
  mem_free(code);
}

void show_value(HWND w) {
  const int at = dlg_get_list_selection(w, DCI_VARIABLES);
  // Selection positions count from 1; 0 means no row is selected, and the value is blanked.
  if (!at) {
    dlg_set_item_text(w, DCI_VALUE, "");
    return;
  }
  const int32_t key = dlg_get_list_data(w, DCI_VARIABLES, at);
  VariableRef ref{};
  ref.number = static_cast<int16_t>(key & 0xFFFF);
  ref.icon = static_cast<int16_t>(static_cast<uint32_t>(key) >> 16);
  ref.qualifier = ref.icon ? 0 : 1;
  ExprValue value{};
  ev_deref(icon_of(w), ref, &value);
  dlg_set_item_text(w, DCI_VALUE, dlgcalc_value_text(&value).c_str());
  // Released only after its text has been built and handed to the item.
  ev_free_value(&value);
}

// The standard font's line height.
int line_height() {
  // At least one pixel, because this is also the row height answered to the lists.
  return std::max(fstk_line_height(1), 1);
}

void draw_entry(const DlgDrawRecord* d) {
  if (!d || !d->dc) return;
  HBRUSH brush = CreateSolidBrush(GetSysColor(d->selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  // Position 0 stands for no entry: the background is painted and no text follows.
  if (!d->position) return;
  SetBkMode(d->dc, TRANSPARENT);
  SetTextColor(d->dc, GetSysColor(d->selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT r{d->rect.left + 4, d->rect.top, d->rect.right, d->rect.bottom};
  // DT_NOPREFIX shows an "&" in a title as it is instead of underlining the next letter.
  DrawTextA(d->dc, d->text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

SIZE client_size(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Shifts the item down by dy and grows it by dw and dh; its left edge stays put.
void move_by(HWND w, int item, int dy, int dw, int dh) {
  RECT r = dlg_get_item_rect(w, item);
  r.top += dy;
  r.bottom += dy + dh;
  r.right += dw;
  dlg_set_item_rect(w, item, r);
}

// The lists and the value widen with the window; the height change is
// split between the two lists, the odd pixel kept for the next time.
void relayout(HWND w) {
  auto found = g_layouts.find(w.v);
  if (found == g_layouts.end()) return;
  Layout& l = found->second;
  const SIZE now = client_size(w);
  const int dw = now.cx - l.client.cx, dh = now.cy - l.client.cy;
  if (!dw && !dh) return;
  // Growing by 5 gives each list 2 pixels and keeps 1; growing by 1 more makes total 2, so each
  // list gets 1 and nothing is kept. Shrinking works alike, as the division truncates toward zero
  // and the remainder may be -1.
  const int total = dh + l.remainder;
  const int half = total / 2;
  l.remainder = total - 2 * half;
  move_by(w, DCI_FUNCTIONS, 0, dw, half);
  move_by(w, DCI_VARIABLES_LABEL, half, 0, 0);
  move_by(w, DCI_VARIABLES, half, dw, half);
  move_by(w, DCI_VALUE_LABEL, 2 * half, 0, 0);
  move_by(w, DCI_VALUE, 2 * half, dw, 0);
  // Follows the full height change, so it can be a pixel off the value's shift until the remainder
  // is used up.
  move_by(w, DCI_OPEN, dh, 0, 0);
  l.client = now;
}

void open_after(HWND w) {
  // Asks this window's own handler as if OK had been clicked; a refusal leaves the dialog open and
  // the icon unopened.
  DialogEvent ask = dlg_make_event(DLGCALC_PROPERTIES_DIALOG, w, dlg_get_param(w));
  ask.item = IDOK;
  ask.notify = kNotifyClicked;
  if (!dlg_window_event(w, DLGE_MAY_ACT, &ask)) return;
  // The icon and the held keys are read before the window is closed, since the icon comes from the
  // window's parameter.
  const IconId icon = icon_of(w);
  auto held = [](int vk) { return (GetKeyState(vk) & 0x8000) ? 1 : 0; };
  const bool calc = nd_icon_type(icon) == ND_CALC;
  const int alt = calc ? 0 : held(VK_MENU), ctrl = calc ? 0 : held(VK_CONTROL), shift = held(VK_SHIFT);
  dlg_close_modeless(w, IDOK, 0);
  map_open_icon(icon, alt, 0, ctrl, shift);
}

}  // namespace

std::string dlgcalc_value_text(const ExprValue* value) {
  const std::string raw = ev_value_as_text(value);
  std::string text;
  if (value->kind == VK_STRING) {
    text.reserve(raw.size() + 2);
    text.push_back('"');
    for (char c : raw) {
      // Picks the letter to follow the backslash, with '\0' meaning the character needs none: a
      // tab becomes \t, a quote becomes \".
      const char escaped = c == '\r' ? 'r' : c == '\t' ? 't' : c == '"' || c == '\\' ? c : '\0';
      if (escaped) text.push_back('\\');
      text.push_back(escaped ? escaped : c);
    }
    text.push_back('"');
  } else {
    text = raw;
  }
  // The limit counts the opening quote and the added backslashes: 2000 plain letters end as the
  // quote, 1023 letters and a closing quote.
  if (text.size() > kValueShown) {
    text.resize(kValueShown);
    text.push_back('"');
  }
  return text;
}

int32_t dlgcalc_properties_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  const void* table = dlg_get_item_table(w);
  if (!table) table = g_table;
  switch (event) {
    case DLGE_ITEM_TABLE:
    case DLGE_PRINT_TABLE:
      for (size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) g_table[i] = kTable[i];
      record->data = g_table;
      return 1;
    case DLGE_LOAD: {
      wnd_set_small_icon(w, kSmallIcon);
      // The frame gives the dialog its remembered size while it loads: the
      // items are laid out from the template's size.
      g_layouts[w.v] = Layout{client_size(w), 0};
      // The shared properties handler loads first, so the caption set below for an attached
      // calculation is the one that remains.
      const int32_t answer = dlgprop_event(event, record, table);
      if (nd_icon_type(icon_of(w)) != ND_CALC) {
        char caption[64] = {};
        str_load_resource(caption, sizeof caption, kAttachedCaption, 0);
        SetWindowTextA(w, caption);
      }
      fill_lists(w);
      // Must follow fill_lists, as it reads the selected row of the refilled list.
      show_value(w);
      return answer;
    }
    case DLGE_END:
      g_layouts.erase(w.v);
      break;
    case DLGE_SIZED:
      relayout(w);
      break;
    case DLGE_MOVES_SYMBOL:
      return 1;
    case DLGE_COMMAND:
      if ((record->item == DCI_FUNCTIONS || record->item == DCI_VARIABLES) && record->notify == kNotifyDraw) {
        draw_entry(static_cast<const DlgDrawRecord*>(record->data));
        return 0;
      }
      if ((record->item == DCI_FUNCTIONS || record->item == DCI_VARIABLES) &&
          record->notify == kNotifyMeasure)
        return line_height();
      if (record->item == DCI_VARIABLES && record->notify == kNotifyChanged) {
        show_value(w);
        return 0;
      }
      if (record->item == DCI_OPEN && record->notify == kNotifyClicked) {
        open_after(w);
        return 0;
      }
      break;
    default:
      break;
  }
  // Events that break out above, such as DLGE_END and DLGE_SIZED, still reach the shared
  // properties handler.
  return dlgprop_event(event, record, table);
}

void dlgcalc_register() {
  dlg_set_handler(DLGCALC_PROPERTIES_DIALOG, dlgcalc_properties_event);
}
