// The editor's own list control: items, scrolling, painting through the
// owner, selection by click and marquee.
#include "shell/wlistctl.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "shell/marq.h"
#include "win/controls.h"

namespace {

// One list's state. Positions given to and returned from the functions count from 1, so item p
// sits at items[p - 1], and 0 is free to mean none or failure.
struct ListRecord {
  WlistCallback callback = nullptr;
  WlistCompare compare = nullptr;
  std::vector<WlistItem> items;
  int first = 1;
  int item_height = 1;
  bool in_use = false;
};
// The window word holds the index + 1; records stay where they are while
// owners make further lists from their callbacks.
std::vector<std::unique_ptr<ListRecord>> g_records;

// One drag for the whole program: only one list can have the mouse.
enum class Drag { idle, pressed, item_pressed, marquee };
// pressed can still turn into a marquee, item_pressed cannot: the click was taken as a selection.
// The window is kept with the state so that another list's mouse messages do not act on this drag.
struct DragState {
  Drag state = Drag::idle;
  win::HWND window{};
  win::POINT press{};
  Marquee* marquee = nullptr;
};
DragState g_drag;

bool g_registered = false;
// Squared distance in pixels, which saves a square root: a move of (3, 1) gives 10 and starts a
// marquee, (3, 0) gives 9 and does not.
constexpr int kMarqueeDistance2 = 10;

// Turns the window word into a record. Zero, an index past the vector and a record no longer in
// use all give null, so a caller can also use this after a callback to learn whether the list
// still exists.
ListRecord* record_of(win::HWND w) {
  if (!w) return nullptr;
  const auto index = static_cast<size_t>(win::GetWindowLongA(w, 0));
  if (index == 0 || index > g_records.size() || !g_records[index - 1] || !g_records[index - 1]->in_use)
    return nullptr;
  return g_records[index - 1].get();
}

int client_height(win::HWND w) {
  win::RECT r{};
  win::GetClientRect(w, &r);
  return r.bottom - r.top;
}

// Whole rows only: a client height of 100 with rows of 16 gives 6, and the 4 pixels left over are
// not counted.
int visible_of(win::HWND w, const ListRecord& l) {
  return l.item_height > 0 ? client_height(w) / l.item_height : 0;
}

// The highest value first may take, which puts the last item in the last whole row: 20 items with
// 5 visible give 16, showing 16 to 20. It is 1 when everything fits.
int range_max(win::HWND w, const ListRecord& l) {
  const int n = static_cast<int>(l.items.size());
  const int top = n - visible_of(w, l) + 1;
  return top > 1 ? top : 1;
}

// Has to run after a change in the item count, the item height or the window size, since each can
// leave first beyond the new maximum.
void update_scroll_range(win::HWND w, ListRecord& l, bool redraw) {
  const int top = range_max(w, l);
  if (top <= 1) l.first = 1;
  l.first = std::clamp(l.first, 1, top);
  win::SetScrollRange(w, win::SB_VERT, 1, top, redraw ? 1 : 0);
  win::SetScrollPos(w, win::SB_VERT, l.first, redraw ? 1 : 0);
}

// The upper bound takes in one row more than fits whole: with first 3 and 5 visible it accepts 3
// to 8, 8 being the row that may show in part.
bool in_visible_range(win::HWND w, const ListRecord& l, int position) {
  return position >= l.first && position <= l.first + visible_of(w, l);
}

void repaint(win::HWND w) {
  win::InvalidateRect(w, nullptr, 1);
}

// A list without a callback answers 1, which lets the default handling go on, whereas 0 from a
// callback holds it back.
int call(ListRecord* l, WlistEvent* e, win::LRESULT* result) {
  if (!l || !l->callback) return 1;
  win::LRESULT ignored = 0;
  return l->callback(e, result ? result : &ignored);
}

void redraw_selected(win::HWND w, ListRecord& l, int position) {
  if (!in_visible_range(w, l, position) || position > static_cast<int>(l.items.size())) return;
  WlistEvent e;
  e.window = w;
  e.code = WLIST_EV_REDRAW_SELECTED;
  e.first = position;
  e.item = l.items[static_cast<size_t>(position - 1)];
  e.y = (position - l.first) * l.item_height;
  e.dc = win::GetDC(w);
  call(&l, &e, nullptr);
  win::ReleaseDC(w, e.dc);
}

// Needs a position from 1 to the item count. The state is changed before the redraw, so the
// event's copy of the item carries the new flag. An unchanged state returns early and spares the
// owner a redraw.
void set_selected(win::HWND w, ListRecord& l, int position, bool on) {
  WlistItem& it = l.items[static_cast<size_t>(position - 1)];
  const bool was = (it.state & WLIST_SELECTED) != 0;
  if (was == on) return;
  it.state = static_cast<uint16_t>(on ? it.state | WLIST_SELECTED : it.state & ~WLIST_SELECTED);
  redraw_selected(w, l, position);
}

void fill_mouse(win::HWND w, ListRecord& l, uint32_t msg, win::WPARAM wp, win::LPARAM lp, WlistEvent* e) {
  // The halves are read as signed 16-bit values because a captured mouse reports negative
  // coordinates left of or above the window.
  const int x = static_cast<int16_t>(lp & 0xFFFF), y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  win::RECT c{};
  win::GetClientRect(w, &c);
  e->window = w;
  e->mouse_window = w;
  e->x = x;
  e->mouse_x = std::clamp(x, 0, std::max(0, static_cast<int>(c.right) - 1));
  e->mouse_y = std::clamp(y, 0, std::max(0, static_cast<int>(c.bottom) - 1));
  e->double_click = msg == win::WM_LBUTTONDBLCLK || msg == win::WM_RBUTTONDBLCLK;
  e->shift = (wp & win::MK_SHIFT) != 0;
  e->control = (wp & win::MK_CONTROL) != 0;
  e->alt = win::GetKeyState(static_cast<int>(win::VK_MENU)) < 0;
  e->right_button = msg == win::WM_RBUTTONDOWN || msg == win::WM_RBUTTONUP || msg == win::WM_RBUTTONDBLCLK ||
                    (wp & win::MK_RBUTTON) != 0;
  e->any_button = (wp & (win::MK_LBUTTON | win::MK_RBUTTON)) != 0;
  e->message = msg;
  e->wparam = static_cast<uint16_t>(wp);
  e->lparam = lp;
  if (l.item_height > 0) {
    // Rounds towards minus infinity, which plain division would not: with rows of 16, y = -1 and y
    // = -16 give row -1 and y = -17 gives -2. Without it the points just above the list would
    // count as row 0.
    const int row = (y >= 0 ? y / l.item_height : -1 - (-y - 1) / l.item_height);
    e->first = l.first + row;
    e->y = y - row * l.item_height;
    if (e->first >= 1 && e->first <= static_cast<int>(l.items.size()))
      e->item = l.items[static_cast<size_t>(e->first - 1)];
  }
}

void scroll(win::HWND w, ListRecord& l, int request, int position) {
  const int v = visible_of(w, l);
  int to = l.first;
  switch (request) {
    case win::SB_LINEUP:
      --to;
      break;
    case win::SB_LINEDOWN:
      ++to;
      break;
    case win::SB_PAGEUP:
      // A page is one row short of the visible count, so 6 visible rows move by 5 and one row
      // stays in view as a reference.
      to -= std::max(v - 1, 0);
      break;
    case win::SB_PAGEDOWN:
      to += std::max(v - 1, 0);
      break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK:
      to = position;
      break;
    default:
      break;
  }
  to = std::clamp(to, 1, range_max(w, l));
  if (to == l.first) return;
  win::SetScrollPos(w, win::SB_VERT, to, 1);
  // Pending damage is painted while first still has the old value; after the pixels have moved it
  // would be in the wrong place.
  win::UpdateWindow(w);
  // Going from first 5 to 7 with rows of 16 moves the contents by -32, that is upwards. first is
  // changed before the second UpdateWindow, so that the uncovered rows are painted with the new
  // positions.
  win::ScrollWindow(w, 0, (l.first - to) * l.item_height, nullptr, nullptr);
  l.first = to;
  win::UpdateWindow(w);
}

void paint(win::HWND w, ListRecord& l, win::HDC dc, const win::RECT& area) {
  win::SetTextColor(dc, win::GetSysColor(win::COLOR_WINDOWTEXT));
  win::SetBkColor(dc, win::GetSysColor(win::COLOR_WINDOW));
  if (l.item_height <= 0) return;
  const int n = static_cast<int>(l.items.size());
  int position = l.first + std::max(0, static_cast<int>(area.top)) / l.item_height;
  for (; position <= n; ++position) {
    const int top = (position - l.first) * l.item_height;
    if (top >= area.bottom) break;
    WlistEvent e;
    e.window = w;
    e.code = WLIST_EV_DRAW;
    e.first = position;
    e.item = l.items[static_cast<size_t>(position - 1)];
    e.x = 0;
    e.y = top;
    e.rect.left = area.left;
    e.rect.right = area.right;
    // rect.top is the offset inside the row and rect.bottom the height to draw from there. With
    // rows of 16, first 1 and an area from 20 to 40, item 2 has its top at 16 and gets 4 and 12,
    // item 3 at 32 gets 0 and 8.
    e.rect.top = std::max(0, static_cast<int>(area.top) - top);
    e.rect.bottom = std::min(l.item_height, static_cast<int>(area.bottom) - top) - e.rect.top;
    e.dc = dc;
    e.message = win::WM_PAINT;
    if (!call(&l, &e, nullptr)) break;
  }
}

// The marquee goes before the early returns, so it is destroyed also when there is nothing to
// report. The press point in g_drag is still needed here, and the caller resets it afterwards.
void end_marquee(win::HWND w, ListRecord& l, win::POINT release) {
  if (g_drag.marquee) marq_destroy(g_drag.marquee);
  g_drag.marquee = nullptr;
  const int n = static_cast<int>(l.items.size());
  if (n == 0 || !l.callback || l.item_height <= 0) return;
  const int top = std::min(g_drag.press.y, release.y), bottom = std::max(g_drag.press.y, release.y);
  auto row_of = [&l](int y) { return y >= 0 ? y / l.item_height : -1 - (-y - 1) / l.item_height; };
  WlistEvent e;
  e.window = w;
  e.code = WLIST_EV_MARQUEE;
  // With rows of 16 and first 1, a drag from y 20 to y 50 spans rows 1 to 3, so the event reports
  // items 2 to 4, with rect.top 4 inside item 2 and rect.bottom 2 inside item 4.
  const int first_row = row_of(top), last_row = row_of(bottom);
  e.first = std::clamp(l.first + first_row, 1, n);
  const int last = l.first + last_row;
  e.second = std::clamp(last, 1, n);
  e.rect.left = std::min(g_drag.press.x, release.x);
  e.rect.right = std::max(g_drag.press.x, release.x);
  e.rect.top = std::max(0, top - first_row * l.item_height);
  if (l.first + first_row < 1) e.rect.top = 0;
  int b = bottom - last_row * l.item_height;
  if (b == 0 || last > n) b = l.item_height;
  e.rect.bottom = b;
  e.mouse_window = w;
  call(&l, &e, nullptr);
}

void mouse(win::HWND w, ListRecord& l, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  const win::POINT p{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
  int n = static_cast<int>(l.items.size());
  switch (msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK: {
      if (g_drag.state != Drag::idle) return;
      g_drag = {Drag::pressed, w, p, nullptr};
      WlistEvent e;
      fill_mouse(w, l, msg, wp, lp, &e);
      if (l.item_height > 0 && e.first >= 1 && e.first <= n) {
        e.code = WLIST_EV_CLICK;
        const int answer = call(&l, &e, nullptr);
        // The owner may have ended or changed the list meanwhile.
        if (record_of(w) != &l) {
          g_drag = DragState{};
          return;
        }
        n = static_cast<int>(l.items.size());
        if (answer && e.first <= n) {
          if (wp & win::MK_SHIFT) {
            const bool on = (l.items[static_cast<size_t>(e.first - 1)].state & WLIST_SELECTED) != 0;
            set_selected(w, l, e.first, !on);
          } else {
            for (int i = 1; i <= n; ++i) set_selected(w, l, i, i == e.first);
          }
          // Reached only when the owner answered other than 0. After a 0 the state stays pressed,
          // so a drag from that item can still become a marquee.
          g_drag.state = Drag::item_pressed;
        }
      }
      win::SetCapture(w);
      return;
    }
    case win::WM_MOUSEMOVE: {
      if (g_drag.window != w) return;
      if (g_drag.state == Drag::pressed) {
        const int dx = p.x - g_drag.press.x, dy = p.y - g_drag.press.y;
        if (dx * dx + dy * dy >= kMarqueeDistance2) {
          win::UpdateWindow(w);
          g_drag.marquee = marq_create(w, g_drag.press.x, g_drag.press.y, p.x, p.y);
          g_drag.state = Drag::marquee;
        }
      } else if (g_drag.state == Drag::marquee && g_drag.marquee) {
        marq_resize(g_drag.marquee, p.x, p.y);
      }
      return;
    }
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP: {
      if (win::GetCapture() == w) win::ReleaseCapture();
      if (g_drag.window == w && g_drag.state == Drag::marquee) end_marquee(w, l, p);
      if (g_drag.window == w) g_drag = DragState{};
      return;
    }
    default:
      return;
  }
}

int32_t event_code_of(uint32_t msg) {
  switch (msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONDBLCLK:
      return WLIST_EV_DOWN;
    case win::WM_MOUSEMOVE:
      return WLIST_EV_MOVE;
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP:
      return WLIST_EV_UP;
    default:
      return -1;
  }
}

}  // namespace

int wlist_register_class(win::HINSTANCE instance) {
  win::WNDCLASSA wc{};
  wc.style = win::CS_DBLCLKS | win::CS_HREDRAW | win::CS_VREDRAW;
  wc.lpfnWndProc = wlist_window_proc;
  // Four extra bytes per window for the index + 1; they start as 0, which record_of reads as no
  // list.
  wc.cbWndExtra = 4;
  wc.hInstance = instance;
  wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
  wc.hbrBackground = win::HBRUSH(static_cast<uint32_t>(win::COLOR_WINDOW + 1));
  wc.lpszClassName = QNV_WLIST_CLASS;
  if (win::RegisterClassA(&wc)) g_registered = true;
  win::WNDCLASSA existing{};
  return g_registered || win::GetClassInfoA(instance, QNV_WLIST_CLASS, &existing) ? 1 : 0;
}

// Takes the first record not in use before growing the vector, and writes the window word once the
// record is complete. Until then wlist_window_proc sends a new window's messages to
// DefWindowProcA.
int wlist_attach(win::HWND w, int item_height, WlistCallback callback, WlistCompare compare) {
  if (!w) return 0;
  size_t index = 0;
  while (index < g_records.size() && g_records[index] && g_records[index]->in_use) ++index;
  try {
    if (index == g_records.size()) g_records.emplace_back();
    if (!g_records[index]) g_records[index] = std::make_unique<ListRecord>();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  ListRecord& l = *g_records[index];
  l = ListRecord{};
  l.in_use = true;
  l.callback = callback;
  l.compare = compare;
  // At least 1, as the row computations divide by it.
  l.item_height = std::max(item_height, 1);
  win::SetWindowLongA(w, 0, static_cast<win::LONG>(index + 1));
  win::SetScrollRange(w, win::SB_VERT, 1, 1, 0);
  return 1;
}

win::HWND wlist_create(win::HWND parent, int id, const win::RECT& r, int item_height, WlistCallback callback,
                       WlistCompare compare) {
  if (!g_registered) wlist_register_class(win::HINSTANCE());
  // r includes its right and bottom edges: {0, 0, 99, 49} makes a window of 100 by 50.
  win::HWND w =
      win::CreateWindowExA(0, QNV_WLIST_CLASS, "", win::WS_CHILD | win::WS_VISIBLE | win::WS_VSCROLL, r.left,
                           r.top, r.right - r.left + 1, r.bottom - r.top + 1, parent,
                           win::HMENU(static_cast<uint32_t>(id)), win::HINSTANCE(), nullptr);
  if (!w) return {};
  if (!wlist_attach(w, item_height, callback, compare)) {
    win::DestroyWindow(w);
    return {};
  }
  update_scroll_range(w, *record_of(w), false);
  return w;
}

// Empties the record but keeps its memory for reuse. A drag in this window is dropped with it, so
// that no marquee outlives the list.
void wlist_detach(win::HWND w) {
  if (ListRecord* l = record_of(w)) {
    *l = ListRecord{};
    win::SetWindowLongA(w, 0, 0);
  }
  if (g_drag.window == w) {
    if (g_drag.marquee) marq_destroy(g_drag.marquee);
    g_drag = DragState{};
  }
}

int wlist_count(win::HWND w) {
  const ListRecord* l = record_of(w);
  return l ? static_cast<int>(l->items.size()) : 0;
}

int wlist_first_visible(win::HWND w) {
  const ListRecord* l = record_of(w);
  return l ? l->first : 1;
}

int wlist_visible_count(win::HWND w) {
  const ListRecord* l = record_of(w);
  return l ? visible_of(w, *l) : 0;
}

int wlist_item_height(win::HWND w) {
  const ListRecord* l = record_of(w);
  return l ? l->item_height : 0;
}

int wlist_scroll_min(win::HWND w) {
  int lo = 0, hi = 0;
  win::GetScrollRange(w, win::SB_VERT, &lo, &hi);
  return lo;
}

int wlist_scroll_max(win::HWND w) {
  int lo = 0, hi = 0;
  win::GetScrollRange(w, win::SB_VERT, &lo, &hi);
  return hi;
}

int wlist_get_item(win::HWND w, int position, WlistItem* out) {
  const ListRecord* l = record_of(w);
  if (!l || position < 1 || position > static_cast<int>(l->items.size())) return 0;
  if (out) *out = l->items[static_cast<size_t>(position - 1)];
  return position;
}

// sample goes both ways: it is what the items are compared with, and on a match it is overwritten
// with the first matching item. Without a compare function the values decide.
int wlist_find_item(win::HWND w, WlistItem* sample, int32_t key) {
  const ListRecord* l = record_of(w);
  if (!l || !sample) return 0;
  for (size_t i = 0; i < l->items.size(); ++i) {
    const bool same =
        l->compare ? l->compare(&l->items[i], sample, key) == 0 : l->items[i].value == sample->value;
    if (same) {
      *sample = l->items[i];
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

namespace {

// Shared by append and sorted insert. A new item starts unselected whatever state it came with,
// and 0 is returned when memory runs out, before the scroll range is touched.
int insert_at(win::HWND w, ListRecord& l, size_t at, WlistItem item, bool do_repaint) {
  item.state = 0;
  try {
    l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(at), item);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  update_scroll_range(w, l, true);
  const int position = static_cast<int>(at + 1);
  if (do_repaint && in_visible_range(w, l, position)) repaint(w);
  return position;
}

}  // namespace

int wlist_append(win::HWND w, const WlistItem& item, bool do_repaint) {
  ListRecord* l = record_of(w);
  return l ? insert_at(w, *l, l->items.size(), item, do_repaint) : 0;
}

// Needs a list already in compare's order. The binary search stops at the first item not less than
// the new one, so equals go behind it: 4 into 2, 4, 4, 7 returns position 2. Without a compare
// function the item is appended.
int wlist_insert_sorted(win::HWND w, const WlistItem& item, int32_t key, bool do_repaint) {
  ListRecord* l = record_of(w);
  if (!l) return 0;
  size_t lo = 0, hi = l->items.size();
  while (lo < hi && l->compare) {
    const size_t mid = (lo + hi) / 2;
    if (l->compare(&l->items[mid], &item, key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (!l->compare) lo = l->items.size();
  return insert_at(w, *l, lo, item, do_repaint);
}

int wlist_delete(win::HWND w, int position, bool do_repaint) {
  ListRecord* l = record_of(w);
  if (!l || position < 1 || position > static_cast<int>(l->items.size())) return 0;
  const bool shown = in_visible_range(w, *l, position);
  l->items.erase(l->items.begin() + (position - 1));
  update_scroll_range(w, *l, true);
  if (do_repaint && shown) repaint(w);
  return position;
}

void wlist_clear(win::HWND w) {
  ListRecord* l = record_of(w);
  if (!l) return;
  l->items.clear();
  l->first = 1;
  update_scroll_range(w, *l, true);
  repaint(w);
}

// A Shell sort with gaps 1, 4, 13 and so on: 100 items start at 13 and go on with 4 and 1. Equal
// items may change their order. Whole items move, so the selection goes with them. Without a
// compare function the order is left alone.
void wlist_sort(win::HWND w, int32_t arg, bool do_repaint) {
  ListRecord* l = record_of(w);
  if (!l) return;
  win::HCURSOR was = win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_WAIT));
  const int n = static_cast<int>(l->items.size());
  if (l->compare && n > 1) {
    int gap = 1;
    while (gap <= n / 9) gap = 3 * gap + 1;
    for (; gap >= 1; gap /= 3) {
      for (int i = gap; i < n; ++i) {
        const WlistItem v = l->items[static_cast<size_t>(i)];
        int j = i;
        while (j >= gap && l->compare(&l->items[static_cast<size_t>(j - gap)], &v, arg) > 0) {
          l->items[static_cast<size_t>(j)] = l->items[static_cast<size_t>(j - gap)];
          j -= gap;
        }
        l->items[static_cast<size_t>(j)] = v;
      }
    }
  }
  win::SetCursor(was);
  if (do_repaint) repaint(w);
}

void wlist_set_item_height(win::HWND w, int height) {
  ListRecord* l = record_of(w);
  if (!l) return;
  l->item_height = std::max(height, 1);
  update_scroll_range(w, *l, true);
  repaint(w);
}

// Runs the same path as a thumb message, clamping included, but sends the owner no scroll event.
void wlist_scroll_to(win::HWND w, int position) {
  if (ListRecord* l = record_of(w)) scroll(w, *l, win::SB_THUMBPOSITION, position);
}

// Relative to the client area, so items above the first visible one have negative tops: position 3
// with first 5 and rows of 16 gives -32.
int wlist_item_top(win::HWND w, int position) {
  const ListRecord* l = record_of(w);
  return l ? (position - l->first) * l->item_height : 0;
}

void wlist_redraw_item(win::HWND w, int position) {
  const ListRecord* l = record_of(w);
  if (!l || position < 1 || position > static_cast<int>(l->items.size())) return;
  win::RECT c{};
  win::GetClientRect(w, &c);
  const int top = wlist_item_top(w, position);
  const win::RECT r{0, top, c.right, top + l->item_height};
  win::InvalidateRect(w, &r, 1);
}

void wlist_redraw_matching(win::HWND w, WlistItem* sample, int32_t key) {
  if (const int position = wlist_find_item(w, sample, key)) wlist_redraw_item(w, position);
}

// The answer can lie outside the list, such as 0 for a point just above item 1 or the count + 1
// just below the last, so callers have to check the range.
int wlist_hit_test(win::HWND w, win::POINT p) {
  const ListRecord* l = record_of(w);
  if (!l || l->item_height <= 0) return 0;
  const int row = p.y >= 0 ? p.y / l->item_height : -1 - (-p.y - 1) / l->item_height;
  return l->first + row;
}

void wlist_select(win::HWND w, int position, bool selected) {
  ListRecord* l = record_of(w);
  if (!l || position < 1 || position > static_cast<int>(l->items.size())) return;
  set_selected(w, *l, position, selected);
}

void wlist_select_all(win::HWND w, bool selected) {
  ListRecord* l = record_of(w);
  if (!l) return;
  for (int i = 1, n = static_cast<int>(l->items.size()); i <= n; ++i) set_selected(w, *l, i, selected);
}

bool wlist_is_selected(win::HWND w, int position) {
  WlistItem it;
  return wlist_get_item(w, position, &it) && (it.state & WLIST_SELECTED) != 0;
}

int wlist_single_selection(win::HWND w) {
  const ListRecord* l = record_of(w);
  if (!l) return 0;
  int found = 0;
  for (size_t i = 0; i < l->items.size(); ++i) {
    if (!(l->items[i].state & WLIST_SELECTED)) continue;
    if (found) return 0;
    found = static_cast<int>(i + 1);
  }
  return found;
}

// Returns the last visit's answer, or 1 when nothing was visited.
int wlist_for_each_selected(win::HWND w, WlistVisit visit, void* user) {
  const ListRecord* l = record_of(w);
  int r = 1;
  if (!l || !visit) return r;
  const std::vector<WlistItem> items = l->items;  // the visit may change the list
  for (const WlistItem& it : items) {
    if (!(it.state & WLIST_SELECTED)) continue;
    r = visit(it.value, user);
    if (r == 0) break;
  }
  return r;
}

// The owner's callback sees a message before the list acts on it, and its 0 holds the list's own
// handling back. WM_DESTROY and WM_SIZE differ: the first goes unannounced, the second updates the
// range whatever the answer.
win::LRESULT wlist_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  ListRecord* l = record_of(w);
  if (!l) return win::DefWindowProcA(w, msg, wp, lp);
  const int32_t mouse_code = event_code_of(msg);
  if (mouse_code >= 0) {
    WlistEvent e;
    fill_mouse(w, *l, msg, wp, lp, &e);
    e.code = mouse_code;
    win::LRESULT result = 0;
    if (!call(l, &e, &result)) return result;
    if ((l = record_of(w)) == nullptr) return 0;  // the owner destroyed it
    // Right presses start no drag or selection, but a right release goes on to mouse and ends a
    // drag like a left one.
    if (msg != win::WM_RBUTTONDOWN && msg != win::WM_RBUTTONDBLCLK) mouse(w, *l, msg, wp, lp);
    return 0;
  }
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps;
      // BeginPaint and EndPaint frame the call even when the owner paints, as they clear the
      // damage; without them WM_PAINT would keep coming.
      win::HDC dc = win::BeginPaint(w, &ps);
      WlistEvent e;
      e.window = w;
      e.code = WLIST_EV_OTHER;
      e.message = msg;
      e.dc = dc;
      win::LRESULT result = 0;
      if (call(l, &e, &result)) paint(w, *l, dc, ps.rcPaint);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_VSCROLL: {
      WlistEvent e;
      e.window = w;
      e.code = WLIST_EV_SCROLL;
      e.first = static_cast<int16_t>((wp >> 16) & 0xFFFF);
      e.second = static_cast<int>(wp & 0xFFFF);
      e.message = msg;
      win::LRESULT result = 0;
      if (!call(l, &e, &result)) return result;
      scroll(w, *l, static_cast<int>(wp & 0xFFFF), static_cast<int16_t>((wp >> 16) & 0xFFFF));
      return 0;
    }
    case win::WM_DESTROY:
      wlist_detach(w);
      return 0;
    case win::WM_SIZE: {
      WlistEvent e;
      e.window = w;
      e.message = msg;
      e.wparam = static_cast<uint16_t>(wp);
      e.lparam = lp;
      win::LRESULT result = 0;
      call(l, &e, &result);
      // Looked up again because the callback may have ended the list.
      if ((l = record_of(w)) != nullptr) update_scroll_range(w, *l, true);
      return 0;
    }
    default: {
      WlistEvent e;
      e.window = w;
      e.code = WLIST_EV_OTHER;
      e.message = msg;
      e.wparam = static_cast<uint16_t>(wp);
      e.lparam = lp;
      win::LRESULT result = 0;
      if (!call(l, &e, &result)) return result;
      return win::DefWindowProcA(w, msg, wp, lp);
    }
  }
}
