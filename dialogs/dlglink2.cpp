// The Connections window of an icon.
#include "dialogs/dlglink2.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/maputil.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// The caption's small icon.
constexpr int kSmallIcon = 39;

// Values of record->notify that dlglink2_event tells apart: the check boxes and Go buttons act on
// the first, and the list and column heads paint themselves on the second.
constexpr int kNotifyClicked = 2, kNotifyDraw = 9;
constexpr int kExpressionText = 7148;
constexpr int kTypeNames = 6972;

// What each open window keeps: its connections in list order and the sizes
// its layout follows.
struct Window {
  // The list control shows these in the same order, so its 1-based position p stands for list[p -
  // 1]; fill replaces both together to keep that true.
  std::vector<DlgConnection> list;
  SIZE client{};  // the client size the items were last laid out for
  SIZE least{};   // the template's window size
};
// Keyed by the window handle's value. Since load sets an entry up and DLGE_END erases it, a count
// of 0 means the window is not loaded yet or has ended. References into a std::map survive later
// insertions, so a Window& stays good while other windows open.
std::map<uint32_t, Window> g_windows;

// Creates a zeroed entry when the window has none, so handlers that can run outside the loaded
// period check g_windows.count first.
Window& state_of(HWND w) {
  return g_windows[w.v];
}

IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

// The root is the icon numbered 1 of the same file. Settings and window place are stored there, so
// every Connections window on that file shares them.
IconId root_of(IconId icon) {
  return nd_make_id(nd_id_file(icon), 1);
}

bool shown_kind(const RefRecord* r) {
  return r->kind == REF_ICON || r->kind == REF_NAMED_ICON;
}

// Types 9 to 12 are kept by the store for its own ends.
bool listed_type(int16_t type) {
  return type < 9 || type > 12;
}

struct Collect {
  IconId icon;      // whose references are read
  IconId only = 0;  // keep only the references to this icon (0: all)
  bool self_only = false;
  std::vector<DlgConnection>* out;
};

// Drops a connection that matches in all four fields, because the passes of collect_for overlap.
// Two references from A to B with the same type but different sub values stay as two lines. The
// first occurrence keeps its place, which fixes the list order.
void add(std::vector<DlgConnection>* out, const DlgConnection& c) {
  for (const DlgConnection& o : *out)
    if (o.from == c.from && o.to == c.to && o.type == c.type && o.sub == c.sub) return;
  out->push_back(c);
}

void read_refs(Collect* c) {
  ref_read_icon_refs(
      c->icon,
      [](RefRecord* r, void* user) {
        auto* k = static_cast<Collect*>(user);
        // References to things other than icons, references still pending and types 9 to 12 are
        // not shown. Types 8 and 13 pass.
        if (!shown_kind(r) || ref_key_is_pending(r) || !listed_type(r->role)) return 1;
        const auto target = static_cast<IconId>(r->target);
        if (k->self_only && target != k->icon) return 1;
        if (k->only && target != k->only) return 1;
        add(k->out, DlgConnection{k->icon, target, r->role, r->sub});
        return 1;
      },
      c);
}

// Runs up to three passes in a fixed order: the icon's references to itself, those other icons
// make to it, then its own outgoing ones. A self-reference can turn up in all three, and add keeps
// the first.
void collect_for(IconId icon, bool from, bool to, bool within, std::vector<DlgConnection>* out) {
  // An icon's references to itself are always listed.
  Collect self{icon, 0, true, out};
  read_refs(&self);
  if (to) {
    RefRecord key{};
    ref_key_init(&key, REF_ICON, icon);
    BkList list{};
    bk_list_init(&list, &key);
    if (bk_list_load(&list)) {
      // The referrers are copied out first so that the back-reference list can be freed before
      // their own references are read. The list's entries count from 1 and hold an icon number
      // without its file, so the file of the icon asked about is put back in.
      std::vector<IconId> referrers;
      const uint32_t n = bk_list_count(&list);
      for (uint32_t i = 1; i <= n; ++i) {
        BkEntry e{};
        if (bk_list_entry(&list, i, &e)) referrers.push_back(nd_make_id(nd_id_file(icon), e.icon));
      }
      bk_list_free(&list);
      for (IconId r : referrers) {
        // The back-reference list can name an icon that is no longer valid; such an entry is
        // skipped.
        if (!nd_is_valid_icon(r)) continue;
        // The back-reference entry only names the referring icon. Type and sub come from reading
        // that icon's references again, keeping those that point here.
        Collect c{r, icon, false, out};
        read_refs(&c);
      }
    } else {
      bk_list_free(&list);
    }
  }
  if (from || within) {
    // Within also reads the outgoing references, so a connection inside the subtree appears even
    // when the From box is off.
    Collect c{icon, 0, false, out};
    read_refs(&c);
  }
}

std::string title_of(IconId icon) {
  char title[ND_TITLE_MAX + 1] = {};
  nd_get_title(icon, title, sizeof title);
  return title;
}

// Rebuilds the list from the present state of the three check boxes, so these must be set before
// it is called. Any earlier selection is lost and the first line is selected.
void fill(HWND w) {
  Window& s = state_of(w);
  const IconId icon = icon_of(w);
  s.list = dlglink2_collect(icon, dlg_button_checked(w, DLI_FROM), dlg_button_checked(w, DLI_TO),
                            dlg_button_checked(w, DLI_WITHIN));
  dlg_clear_list(w, DLI_LIST);
  for (const DlgConnection& c : s.list) {
    // The three column texts travel as one entry separated by carriage returns; draw_entry splits
    // them at the same character. The data value stays 0 because lines are found by position.
    const std::string text = title_of(c.from) + "\r" + title_of(c.to) + "\r" + dlglink2_type_text(c);
    dlg_add_list_entry(w, DLI_LIST, text.c_str(), 0);
  }
  const bool any = !s.list.empty();
  if (any) dlg_set_list_selection(w, DLI_LIST, 1);
  dlg_enable_item(w, DLI_GO_FROM, any);
  dlg_enable_item(w, DLI_GO_TO, any);
}

// Columns have no stored widths: each starts where its head starts, measured from the list's left
// edge. With the list at 10 and a head at 210, the column begins at 200. Moving a head in relayout
// therefore moves its column too.
int column_x(HWND w, int header) {
  return dlg_get_item_rect(w, header).left - dlg_get_item_rect(w, DLI_LIST).left;
}

void draw_entry(HWND w, const DlgDrawRecord* d) {
  if (!d || !d->dc) return;
  const COLORREF back = GetSysColor(d->selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  // Position 0 means there is no entry to draw, so only the background is painted.
  if (!d->position) return;
  SetBkMode(d->dc, TRANSPARENT);
  SetTextColor(d->dc, GetSysColor(d->selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // The fourth value is the row's full width and closes the last column, so each cell i can end at
  // columns[i + 1].
  const int columns[] = {column_x(w, DLI_HEAD_FROM), column_x(w, DLI_HEAD_TO), column_x(w, DLI_HEAD_TYPE),
                         d->rect.right - d->rect.left};
  const char* part = d->text;
  for (int i = 0; i < 3 && part; ++i) {
    // For "Intro\rQuiz\rHot text" the first pass draws 5 characters and moves on to "Quiz"; the
    // third finds no separator, takes the rest by its length and ends the loop.
    const char* end = std::strchr(part, '\r');
    const int n = end ? static_cast<int>(end - part) : static_cast<int>(std::strlen(part));
    RECT cell{d->rect.left + columns[i] + 8, d->rect.top, d->rect.left + columns[i + 1], d->rect.bottom};
    DrawTextA(d->dc, part, n, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    part = end ? end + 1 : nullptr;
  }
}

void draw_header(HWND w, int item, const DlgDrawRecord* d) {
  if (!d || !d->dc) return;
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  FrameRect(d->dc, &d->rect, frame);
  DeleteObject(frame);
  char text[64] = {};
  dlg_get_item_text(w, item, text, sizeof text);
  SetBkMode(d->dc, TRANSPARENT);
  SetTextColor(d->dc, GetSysColor(COLOR_BTNTEXT));
  // The 8 pixel indent matches the one in draw_entry, which keeps the head text lined up with the
  // column below it.
  RECT r{d->rect.left + 8, d->rect.top, d->rect.right, d->rect.bottom};
  DrawTextA(d->dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void go_to(HWND w, bool from_icon) {
  const int at = dlg_get_list_selection(w, DLI_LIST);
  const Window& s = state_of(w);
  // Nothing selected gives 0, which stops here along with any position past the stored list.
  if (at < 1 || at > static_cast<int>(s.list.size())) return;
  // The high bit of each key state is set while that key is down, so joining the three tests
  // Shift, Ctrl and Alt at once. With any of them held the click does nothing.
  const bool held = (GetKeyState(VK_SHIFT) | GetKeyState(VK_CONTROL) | GetKeyState(VK_MENU)) & 0x8000;
  if (held) return;
  const DlgConnection& c = s.list[static_cast<size_t>(at - 1)];
  map_show_icon(from_icon ? c.from : c.to);
  dlg_show_front(w);
}

SIZE client_size(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// dx and dy shift the whole item, while dw and dh move only its right and bottom edges. An item
// from 10 to 110 moved with dx 3 and dw 3 ends up from 13 to 116.
void move_by(HWND w, int item, int dx, int dy, int dw, int dh) {
  RECT r = dlg_get_item_rect(w, item);
  r.left += dx;
  r.right += dx + dw;
  r.top += dy;
  r.bottom += dy + dh;
  dlg_set_item_rect(w, item, r);
}

// A third of the width change goes to each column; the list takes the
// whole change and the buttons below it move down with it.
void relayout(HWND w) {
  Window& s = state_of(w);
  const SIZE now = client_size(w);
  // Everything is worked out as a change from the size last laid out for, so a repeated call at
  // the same size does nothing.
  const int dx = now.cx - s.client.cx, dy = now.cy - s.client.cy;
  if (!dx && !dy) return;
  // The last column takes the remainder so that the heads still span the whole change. For dx 10
  // the first two grow by 3 and the third moves by 6 and grows by 4.
  const int third = dx / 3;
  move_by(w, DLI_HEAD_FROM, 0, 0, third, 0);
  move_by(w, DLI_HEAD_TO, third, 0, third, 0);
  move_by(w, DLI_HEAD_TYPE, 2 * third, 0, dx - 2 * third, 0);
  move_by(w, DLI_LIST, 0, 0, dx, dy);
  move_by(w, DLI_GO_FROM, 0, dy, 0, 0);
  move_by(w, DLI_GO_TO, 0, dy, 0, 0);
  move_by(w, IDOK, dx, dy, 0, 0);
  // Must follow the moves: the next call measures its change from this size, and a stale value
  // would apply the same change twice.
  s.client = now;
  InvalidateRect(w, nullptr, TRUE);
}

// Applies the size and position kept by closing. A missing block, or one of another length, leaves
// the window as the template made it.
void place(DialogEvent* record) {
  const HWND w = record->window;
  const IconId root = root_of(icon_of(w));
  int16_t stored[4] = {};
  if (nd_get_block(root, DLGLINK2_PLACE_TAG, stored, sizeof stored) != sizeof stored) return;
  const Window& s = state_of(w);
  // A stored size below the template's is raised to it: 300 by 200 against a least size of 400 by
  // 250 opens at 400 by 250.
  const int width = std::max<int>(stored[2], s.least.cx), height = std::max<int>(stored[3], s.least.cy);
  // Sets the size only; the stored left and top go out with the DLGE_PLACE event below.
  SetWindowPos(w, HWND{}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  DialogEvent e = dlg_make_event(record->dialog, w, record->param);
  e.a = stored[0];
  e.b = stored[1];
  dlg_window_event(w, DLGE_PLACE, &e);
}

// The order matters. The template's sizes are recorded before place resizes the window, since
// relayout needs them as its starting point, and the check boxes are set before fill reads them.
void load(DialogEvent* record) {
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  const IconId root = root_of(icon);
  Window& s = state_of(w);
  // Starts from an empty state in case the handle's value already has an entry.
  s = Window{};
  s.client = client_size(w);
  RECT frame{};
  GetWindowRect(w, &frame);
  s.least = SIZE{frame.right - frame.left, frame.bottom - frame.top};
  dlg_set_item_text(w, DLI_TITLE, title_of(icon).c_str());
  dlg_check_button(w, DLI_FROM, nd_get_attr(root, DLGLINK2_FROM_KEY) != 0);
  dlg_check_button(w, DLI_TO, nd_get_attr(root, DLGLINK2_TO_KEY) != 0);
  dlg_check_button(w, DLI_WITHIN, nd_get_attr(root, DLGLINK2_WITHIN_KEY) != 0);
  place(record);
  // If resizing in place already led to a layout through DLGE_SIZED, the sizes agree and this call
  // does nothing.
  relayout(w);
  fill(w);
}

// Reads the check boxes and the window's rectangle, so it has to run while the window and its
// items still exist.
void closing(const DialogEvent* record) {
  const HWND w = record->window;
  const IconId root = root_of(icon_of(w));
  nd_set_attr(root, DLGLINK2_FROM_KEY, dlg_button_checked(w, DLI_FROM) ? 1 : 0);
  nd_set_attr(root, DLGLINK2_TO_KEY, dlg_button_checked(w, DLI_TO) ? 1 : 0);
  nd_set_attr(root, DLGLINK2_WITHIN_KEY, dlg_button_checked(w, DLI_WITHIN) ? 1 : 0);
  const RECT at = dlg_item_rect_in_main(w);
  // Left, top, width and height, in the order place reads them back.
  const int16_t stored[4] = {static_cast<int16_t>(at.left), static_cast<int16_t>(at.top),
                             static_cast<int16_t>(at.right - at.left),
                             static_cast<int16_t>(at.bottom - at.top)};
  nd_put_block(root, DLGLINK2_PLACE_TAG, stored, sizeof stored);
}

}  // namespace

std::vector<DlgConnection> dlglink2_collect(IconId icon, bool from, bool to, bool within) {
  std::vector<DlgConnection> out;
  // A zero or invalid icon gives an empty list, which makes fill disable both Go buttons.
  if (!icon || !nd_is_valid_icon(icon)) return out;
  collect_for(icon, from, to, within, &out);
  if (within) {
    struct Each {
      bool from, to;
      std::vector<DlgConnection>* out;
    } each{from, to, &out};
    nd_walk(
        icon, 1,
        [](IconId below, void* user) {
          const auto* e = static_cast<const Each*>(user);
          // Each icon the walk reaches gets the same passes as the top one, all adding to one
          // list. A reference between two icons of the subtree can be found from both its ends and
          // is still listed once.
          collect_for(below, e->from, e->to, true, e->out);
          return 1;
        },
        &each);
  }
  return out;
}

std::string dlglink2_type_text(const DlgConnection& c) {
  char text[64] = {};
  // Types 1 to 4 all share one text, whatever the icon.
  if (c.type >= 1 && c.type <= 4) {
    str_load_resource(text, sizeof text, kExpressionText, 0);
    return text;
  }
  if (c.type == REF_ROLE_TARGET_AREA) return "Target object response";
  if (c.type == REF_ROLE_HOT_OBJECT) return "Hot object response";
  if (c.type == REF_ROLE_DISPLAY_TEXT) return "Hot text";
  // For the remaining types the text is the type name of the referring icon, not of its target.
  // Icon type 1 takes string 0 and type 15 takes string 14; outside that range the text stays
  // empty.
  const int type = nd_icon_type(c.from);
  if (type >= 1 && type <= 15) str_load_resource(text, sizeof text, kTypeNames, type - 1);
  return text;
}

int32_t dlglink2_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      wnd_set_small_icon(w, kSmallIcon);
      load(record);
      return 1;
    case DLGE_CLOSING:
      closing(record);
      return 0;
    case DLGE_END:
      // The default handler still sees this event after the entry is gone.
      g_windows.erase(w.v);
      break;
    case DLGE_SIZED:
      // Without the check, a size event before load would create a zeroed entry, and relayout
      // would take the whole client size as growth.
      if (g_windows.count(w.v)) relayout(w);
      return 0;
    case DLGE_MIN_SIZE:
      if (auto* p = static_cast<POINT*>(record->data); p && g_windows.count(w.v)) {
        // The window can't be sized below the template's outer size, the same limit that place
        // applies to a stored size.
        p->x = state_of(w).least.cx;
        p->y = state_of(w).least.cy;
      }
      return 0;
    case DLGE_COMMAND:
      switch (record->item) {
        case DLI_LIST:
          if (record->notify == kNotifyDraw) {
            draw_entry(w, static_cast<const DlgDrawRecord*>(record->data));
            return 0;
          }
          break;
        case DLI_HEAD_FROM:
        case DLI_HEAD_TO:
        case DLI_HEAD_TYPE:
          if (record->notify == kNotifyDraw) {
            draw_header(w, record->item, static_cast<const DlgDrawRecord*>(record->data));
            return 0;
          }
          break;
        case DLI_FROM:
        case DLI_TO:
        case DLI_WITHIN:
          if (record->notify == kNotifyClicked) fill(w);
          return 0;
        case DLI_GO_FROM:
        case DLI_GO_TO:
          if (record->notify == kNotifyClicked) go_to(w, record->item == DLI_GO_FROM);
          return 0;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

void dlglink2_register() {
  dlg_set_handler(DLGLINK2_DIALOG, dlglink2_event);
}
