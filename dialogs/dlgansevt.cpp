// The Event response page: the components that send events and, for the
// selected one, the events it sends, each pair turned on or off by a
// double-click, with the selected event's description.
#include <algorithm>
#include <string>

#include "dialogs/dlgans.h"
#include "dialogs/dlgdraw.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "frame/str.h"
#include "host/events.h"
#include "text/fontstk.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// Values of record->notify that dlgans_event_event tells apart. The separator answers only the
// draw one, the two lists answer all four.
constexpr int kNotifyDoubleClick = 3;
constexpr int kNotifyChanged = 4;
constexpr int kNotifyMeasure = 8;
constexpr int kNotifyDraw = 9;
constexpr int kInstructionText = 6704;
constexpr int kNameMax = 256;
constexpr int kDescriptionMax = 4096;
// Negative, so it can't equal an event number or an index given out by the fill loops, which count
// from 0. event_exists turns it down as an event.
constexpr int kNoSelection = -2;

// Program-wide: the sender and event selected last, cleared at each show.
int g_sender = kNoSelection;
int g_event = kNoSelection;

// The dialog's parameter carries the id of the response being edited.
IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

// GetKeyState reports "down" in the high bit. The low bit is the toggle state, so the result has
// to be masked and not just tested for nonzero.
bool alt_down() {
  return (GetKeyState(VK_MENU) & 0x8000) != 0;
}

// A name or description from a component, cut at the buffer on a whole
// character.
std::string bounded(const std::string& text, int size) {
  // Filled with zeros so that the length scan below stops at the end of the copied text. The
  // string is then shrunk to that length.
  std::string buffer(static_cast<size_t>(size), '\0');
  str_copy_bounded(buffer.data(), text.c_str(), size);
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool sender_exists(int sender) {
  return eevt_sender_exists(sender) != 0;
}

// The sender is tested first, so the event count is asked only of a sender that exists.
bool event_exists(int sender, int event) {
  return sender_exists(sender) && event >= 0 && event < eevt_event_count(sender);
}

// Gives the number stored with the selected entry, not its place in the list. Position 0 means
// nothing is selected and becomes kNoSelection.
int selected_data(HWND w, int item) {
  const int position = dlg_get_list_selection(w, item);
  return position ? dlg_get_list_data(w, item, position) : kNoSelection;
}

void repaint(HWND w, int item) {
  dlg_invalidate_item(w, item, true);
}

}  // namespace

// Measured on the first call and kept for the rest of the run. The floors of 1 keep the entry
// height from being zero. With a line of 16, a digit width of 8, ascent 11 and descent 3, the
// check starts at 4, the name at 16 and the text 1 below the entry's top.
DlgAnsEventMetrics dlgans_event_metrics() {
  static DlgAnsEventMetrics m{};
  static bool made = false;
  if (!made) {
    const int line = std::max(fstk_line_height(1), 1);
    const int character = std::max(fstk_text_width(HDC{}, 1, "0", 1), 1);
    m.entry_height = line;
    m.check_x = character / 2;
    m.name_x = character * 2;
    m.text_y = (line - fstk_font_ascent(1) - fstk_font_descent(1)) / 2;
    made = true;
  }
  return m;
}

void dlgans_fill_senders(HWND w) {
  dlg_clear_list(w, DAI_EV_SENDERS);
  const int n = eevt_sender_count();
  // Each entry stores its sender index as data, which is what selected_data and draw_entry read
  // back.
  for (int s = 0; s < n; ++s)
    dlg_add_list_entry(w, DAI_EV_SENDERS, bounded(eevt_sender_name(s), kNameMax).c_str(), s);
}

void dlgans_fill_events(HWND w) {
  dlg_clear_list(w, DAI_EV_EVENTS);
  const int sender = selected_data(w, DAI_EV_SENDERS);
  if (!sender_exists(sender)) return;
  const int n = eevt_event_count(sender);
  // Hidden events are left out, but the others keep their own numbers as entry data. With events
  // 0, 1 and 2 and 1 hidden, the two entries carry 0 and 2, so a list position must not be used as
  // an event number.
  for (int e = 0; e < n; ++e) {
    bool hidden = false;
    const std::string name = eevt_event_name(sender, e, &hidden);
    if (!hidden) dlg_add_list_entry(w, DAI_EV_EVENTS, bounded(name, kNameMax).c_str(), e);
  }
}

void dlgans_show_event_description(HWND w) {
  const int sender = selected_data(w, DAI_EV_SENDERS);
  const int event = selected_data(w, DAI_EV_EVENTS);
  std::string text;
  if (event_exists(sender, event)) text = bounded(eevt_event_description(sender, event), kDescriptionMax);
  dlg_set_item_text(w, DAI_EV_DESCRIPTION, text.c_str());
}

void dlgans_toggle_sender(HWND w, bool all) {
  const IconId icon = icon_of(w);
  const int sender = selected_data(w, DAI_EV_SENDERS);
  if (!sender_exists(sender)) return;
  // The new state is the opposite of the selected sender's and is given to all senders alike when
  // `all` is set. Mixed senders therefore end up the same instead of each being flipped.
  const int on = eevt_response_listens(icon, sender, EEVT_EVERY_EVENT) ? 0 : 1;
  // Noted before the first change, because the response is edited in place and Cancel has to put
  // it back.
  dlgnode_note_write(w, icon);
  if (all) {
    for (int s = 0; s < eevt_sender_count(); ++s) eevt_response_set(icon, s, EEVT_EVERY_EVENT, on);
  } else {
    eevt_response_set(icon, sender, EEVT_EVERY_EVENT, on);
  }
  repaint(w, DAI_EV_SENDERS);
  // The event entries draw their own check marks for this sender, so they are redrawn too.
  repaint(w, DAI_EV_EVENTS);
}

void dlgans_toggle_event(HWND w, bool all) {
  const IconId icon = icon_of(w);
  const int sender = selected_data(w, DAI_EV_SENDERS);
  const int event = selected_data(w, DAI_EV_EVENTS);
  if (!event_exists(sender, event)) return;
  const int on = eevt_response_listens(icon, sender, event) ? 0 : 1;
  dlgnode_note_write(w, icon);
  if (all) {
    // Runs over the sender's event count and not over the list, so events hidden from the list are
    // set as well.
    for (int e = 0; e < eevt_event_count(sender); ++e) eevt_response_set(icon, sender, e, on);
  } else {
    eevt_response_set(icon, sender, event, on);
  }
  repaint(w, DAI_EV_EVENTS);
  if (on) repaint(w, DAI_EV_SENDERS);
}

namespace {

// Draws with whatever pen is selected in the dc. At 0, 0 with size 12 the stroke runs from 0, 6
// down to 4, 12 and up to 12, 0.
void draw_check(HDC dc, int x, int y, int size) {
  MoveToEx(dc, x, y + size / 2, nullptr);
  LineTo(dc, x + size / 3, y + size);
  LineTo(dc, x + size, y);
}

// One entry of either list: cleared (in the highlight colours when
// selected), the check mark when the response answers to it, the name.
void draw_entry(HWND w, const DlgDrawRecord* d, bool sender_list) {
  if (!d || !d->dc || !d->position) return;
  const int data = dlg_get_list_data(w, sender_list ? DAI_EV_SENDERS : DAI_EV_EVENTS, d->position);
  const int sender = sender_list ? data : selected_data(w, DAI_EV_SENDERS);
  // A sender's entry asks about every event, an event's entry about that one event of the selected
  // sender.
  const int event = sender_list ? EEVT_EVERY_EVENT : data;
  const COLORREF back = GetSysColor(d->selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF fore = GetSysColor(d->selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  // Tested after the background is filled, so an entry whose sender or event no longer exists
  // shows as a blank row.
  if (!(sender_list ? sender_exists(sender) : event_exists(sender, event))) return;
  const std::string name = sender_list ? eevt_sender_name(sender) : eevt_event_name(sender, event, nullptr);
  const DlgAnsEventMetrics m = dlgans_event_metrics();
  const int top = d->rect.top + m.text_y;
  HPEN pen = CreatePen(PS_SOLID, 1, fore);
  HGDIOBJ old_pen = SelectObject(d->dc, pen);
  if (eevt_response_listens(icon_of(w), sender, event))
    draw_check(d->dc, d->rect.left + m.check_x, top + 1, std::max(m.entry_height - 4, 4));
  // The old pen goes back first, since a pen must not be deleted while it is selected in a dc.
  SelectObject(d->dc, old_pen);
  DeleteObject(pen);
  const std::string text = bounded(name, kNameMax);
  SetTextColor(d->dc, fore);
  SetBkMode(d->dc, TRANSPARENT);
  fstk_text_out_top(d->dc, 1, d->rect.left + m.name_x, top, text.c_str(), static_cast<int>(text.size()));
}

// The left edge stays put; `grow` moves only the right one.
void move_box(HWND w, int item, int top, int height, int grow) {
  if (!dlg_item_window(w, item)) return;
  RECT r = dlg_get_item_rect(w, item);
  r.right += grow;
  r.top = top;
  r.bottom = top + height;
  dlg_set_item_rect(w, item, r);
}

// Sets the label one pixel below the top of its box and keeps its height. It reads the box's
// present place, so the box must be moved first.
void level_label(HWND w, int label, int box) {
  if (!dlg_item_window(w, label) || !dlg_item_window(w, box)) return;
  RECT l = dlg_get_item_rect(w, label);
  const int h = l.bottom - l.top;
  l.top = dlg_get_item_rect(w, box).top + 1;
  l.bottom = l.top + h;
  dlg_set_item_rect(w, label, l);
}

void move_down(HWND w, int item, int dy) {
  if (!dlg_item_window(w, item)) return;
  RECT r = dlg_get_item_rect(w, item);
  r.top += dy;
  r.bottom += dy;
  dlg_set_item_rect(w, item, r);
}

}  // namespace

// dx and dy are changes since the last layout, applied to where the items are now.
void dlgans_layout_event_page(HWND w, int dx, int dy) {
  if (!dlg_item_window(w, DAI_EV_SENDERS) || !dlg_item_window(w, DAI_EV_DESCRIPTION)) return;
  RECT sep = dlg_get_item_rect(w, DAI_EV_SEPARATOR);
  sep.right += dx;
  dlg_set_item_rect(w, DAI_EV_SEPARATOR, sep);
  const int top = dlg_get_item_rect(w, DAI_EV_SENDERS).top;
  const int bottom = dlg_get_item_rect(w, DAI_EV_DESCRIPTION).bottom + dy;
  constexpr int kGaps = 12, kGap = 6;
  // kGaps is the two kGap spaces between the three boxes. The floor of 3 leaves each box a height
  // of at least 1.
  const int room = std::max(bottom - top - kGaps, 3);
  const int list = room * 3 / 8;
  // The description takes what the division leaves over, so its bottom lands on the wanted edge.
  // From top 100 to bottom 272 the room is 160, the lists get 60 each and the description 40:
  // 100-160, 166-226 and 232-272.
  const int description = room - 2 * list;
  move_box(w, DAI_EV_SENDERS, top, list, dx);
  move_box(w, DAI_EV_EVENTS, top + list + kGap, list, dx);
  move_box(w, DAI_EV_DESCRIPTION, top + 2 * (list + kGap), description, dx);
  level_label(w, DAI_EV_SENDER_LABEL, DAI_EV_SENDERS);
  level_label(w, DAI_EV_EVENT_LABEL, DAI_EV_EVENTS);
  level_label(w, DAI_EV_DESCRIPTION_LABEL, DAI_EV_DESCRIPTION);
  move_down(w, DAI_EV_OPTIONS, dy);
  move_down(w, DAI_EV_SUSPEND, dy);
}

void dlgans_event_page_shown(HWND w) {
  // These outlive the dialog. Without the reset, choosing the sender left from an earlier showing
  // would look like no change and its events would not be listed.
  g_sender = kNoSelection;
  g_event = kNoSelection;
  char instruction[256] = "";
  str_load_resource(instruction, sizeof instruction, kInstructionText, 0);
  dlg_set_item_text(w, DAI_EV_INSTRUCTION, instruction);
  dlgans_fill_senders(w);
  // Reads the sender list's selection, so it comes after that list is filled.
  dlgans_fill_events(w);
  // Read-only instead of disabled, so a long description can still be scrolled and selected.
  if (HWND description = GetDlgItem(w, DAI_EV_DESCRIPTION)) SendMessageA(description, EM_SETREADONLY, 1, 0);
  dlgans_show_event_description(w);
}

int32_t dlgans_event_event(int event, DialogEvent* record) {
  if (event != DLGE_COMMAND || !record || !record->window) return dlgans_pass_on(event, record);
  const HWND w = record->window;
  switch (record->item) {
    case DAI_EV_SEPARATOR:
      if (record->notify == kNotifyDraw) {
        if (const auto* d = static_cast<const DlgDrawRecord*>(record->data))
          dlg_draw_etched_line(d->dc, d->rect, false);
        return 0;
      }
      break;
    case DAI_EV_SENDERS:
    case DAI_EV_EVENTS: {
      const bool senders = record->item == DAI_EV_SENDERS;
      switch (record->notify) {
        case kNotifyChanged: {
          const int now = selected_data(w, record->item);
          if (senders) {
            // A repeated notice for the same sender stops here, as a refill would clear the event
            // list and lose its selection.
            if (now == g_sender) return 0;
            g_sender = now;
            g_event = kNoSelection;
            // Refilled before the description is shown, which depends on the selections in both
            // lists.
            dlgans_fill_events(w);
          } else {
            g_event = now;
          }
          dlgans_show_event_description(w);
          return 0;
        }
        case kNotifyDoubleClick:
          if (senders)
            dlgans_toggle_sender(w, alt_down());
          else
            dlgans_toggle_event(w, alt_down());
          return 0;
        case kNotifyDraw:
          draw_entry(w, static_cast<const DlgDrawRecord*>(record->data), senders);
          return 0;
        case kNotifyMeasure:
          // The height is handed back as the handler's return value, not through the record.
          return dlgans_event_metrics().entry_height;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  // Notices of these items that aren't handled above also reach the title layer.
  return dlgans_pass_on(event, record);
}
