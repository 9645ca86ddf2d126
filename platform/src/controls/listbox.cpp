// The LISTBOX class (and the list of a combo box): items with texts and
// data, sorting, single, multiple and extended selection, owner-drawn
// items of fixed and variable height, the top index, keyboard and mouse
// selection, LB_* requests and LBN_* notifications.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "controls/controls_internal.h"
#include "controls/item_list.h"
#include "kernel/kernel_internal.h"

namespace win::ctl {
namespace {

struct ListBox : ControlState {
  ItemList items;
  long cur = -1;     // single selection: the selected item
  long caret = -1;   // the item with the focus rectangle
  long anchor = -1;  // where an extended selection started
  long top = 0;
  size_t selected = 0;  // how many items are selected (multiple selection)
  int item_height = 0;
  bool focused = false;
  bool tracking = false;
  std::vector<int> tabs;
  int h_extent = 0;
  int column_width = 0;
  HWND owner_combo;      // set for the list of a combo box
  bool has_bar = false;  // made with WS_VSCROLL: the bar comes and goes
};

DWORD lstyle(HWND w) {
  return style_of(w);
}
bool multi(HWND w) {
  return (lstyle(w) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool owner_draw(HWND w) {
  return (lstyle(w) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
bool has_strings(HWND w) {
  return !owner_draw(w) || (lstyle(w) & LBS_HASSTRINGS);
}
long count(const ListBox* l) {
  return static_cast<long>(l->items.size());
}

// Where notifications and owner-draw messages go: the combo box for its
// list, else the parent.
HWND target(HWND w, const ListBox* l) {
  if (l->owner_combo) return GetParent(l->owner_combo);
  return GetParent(w);
}
UINT ctl_type(const ListBox* l) {
  return l->owner_combo ? ODT_COMBOBOX : ODT_LISTBOX;
}
UINT ctl_id(HWND w, const ListBox* l) {
  return static_cast<UINT>(GetDlgCtrlID(l->owner_combo ? l->owner_combo : w));
}

void lnotify(HWND w, ListBox* l, WORD code) {
  if (l->owner_combo) {
    SendMessageA(l->owner_combo, WM_COMMAND, MAKEWPARAM(COMBO_LIST_ID, code), static_cast<LPARAM>(w.v));
    return;
  }
  bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS || code == static_cast<WORD>(LBN_ERRSPACE);
  if (always || (lstyle(w) & LBS_NOTIFY)) notify(w, code);
}

int height_of(HWND w, ListBox* l, long index) {
  if ((lstyle(w) & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < count(l)) {
    int h = l->items.at(static_cast<size_t>(index)).height;
    return h > 0 ? h : l->item_height;
  }
  return l->item_height;
}

int client_height(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  return r.bottom - r.top;
}

long visible_count(HWND w, ListBox* l) {
  if (!(lstyle(w) & LBS_OWNERDRAWVARIABLE))
    return std::max(1, client_height(w) / std::max(1, l->item_height));
  long n = 0;
  int y = 0;
  for (long i = l->top; i < count(l); ++i) {
    y += height_of(w, l, i);
    if (y > client_height(w)) break;
    ++n;
  }
  return std::max(1L, n);
}

void update_scroll(HWND w, ListBox* l) {
  // With drawing off the bar waits until drawing is on again.
  if (!l->has_bar || !redraw_on(w)) return;
  // Without LBS_DISABLENOSCROLL the bar shows only while items are hidden.
  bool need = count(l) > visible_count(w, l) || (lstyle(w) & LBS_DISABLENOSCROLL);
  if (need != ((lstyle(w) & WS_VSCROLL) != 0)) {
    ShowScrollBar(w, SB_VERT, need);
    if (!(l = get<ListBox>(w))) return;
  }
  if (!need) {
    l->top = 0;
    return;
  }
  SCROLLINFO si{sizeof(SCROLLINFO),
                SIF_RANGE | SIF_PAGE | SIF_POS,
                0,
                static_cast<int>(std::max(0L, count(l) - 1)),
                static_cast<UINT>(visible_count(w, l)),
                static_cast<int>(l->top),
                0};
  if (lstyle(w) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(w, SB_VERT, &si, redraw_on(w));
}

void set_top(HWND w, ListBox* l, long top) {
  long n = count(l);
  long max_top = std::max(0L, n - visible_count(w, l));
  if (lstyle(w) & LBS_OWNERDRAWVARIABLE) max_top = std::max(0L, n - 1);
  top = std::clamp(top, 0L, max_top);
  if (top == l->top) return;
  l->top = top;
  update_scroll(w, l);
  repaint(w);
}

void make_visible(HWND w, ListBox* l, long index) {
  if (index < 0) return;
  if (index < l->top) {
    set_top(w, l, index);
  } else {
    long vis = visible_count(w, l);
    if (index >= l->top + vis) set_top(w, l, index - vis + 1);
  }
}

bool item_selected(ListBox* l, HWND w, long i) {
  if (i < 0 || i >= count(l)) return false;
  return multi(w) ? l->items.at(static_cast<size_t>(i)).selected : l->cur == i;
}

void select_item(ListBox* l, long i, bool on) {
  if (i < 0 || i >= count(l)) return;
  ListItem& it = l->items.at(static_cast<size_t>(i));
  if (it.selected == on) return;
  it.selected = on;
  l->selected += on ? 1 : static_cast<size_t>(-1);
}

void select_range(ListBox* l, long a, long b, bool on) {
  if (a > b) std::swap(a, b);
  a = std::max(0L, a);
  b = std::min(b, count(l) - 1);
  for (long i = a; i <= b; ++i) select_item(l, i, on);
}

void clear_selection(ListBox* l) {
  if (l->selected == 0) return;
  l->items.each_from(0, [&](size_t, ListItem& it) {
    if (it.selected) {
      it.selected = false;
      --l->selected;
    }
    return l->selected > 0;
  });
}

int compare_items(HWND w, ListBox* l, const ListItem& a, const ListItem& b) {
  if (has_strings(w)) return compare_nocase(a.text, b.text);
  COMPAREITEMSTRUCT ci{};
  ci.CtlType = ctl_type(l);
  ci.CtlID = ctl_id(w, l);
  ci.hwndItem = l->owner_combo ? l->owner_combo : w;
  ci.itemID1 = static_cast<UINT>(-1);
  ci.itemData1 = a.data;
  ci.itemID2 = static_cast<UINT>(-1);
  ci.itemData2 = b.data;
  return static_cast<int>(
      SendMessageA(target(w, l), WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)));
}

void measure(HWND w, ListBox* l, ListItem& it, long index) {
  if (!(lstyle(w) & LBS_OWNERDRAWVARIABLE)) return;
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = ctl_type(l);
  mi.CtlID = ctl_id(w, l);
  mi.itemID = static_cast<UINT>(index);
  mi.itemHeight = static_cast<UINT>(l->item_height);
  mi.itemData = it.data;
  SendMessageA(target(w, l), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  it.height = static_cast<int>(std::max<UINT>(1, mi.itemHeight));
}

ListItem item_from(HWND w, LPARAM lp) {
  ListItem it;
  if (has_strings(w))
    it.text = lp ? reinterpret_cast<const char*>(lp) : "";
  else
    it.data = static_cast<uintptr_t>(lp);
  return it;
}

// Inserted at `index` (-1 the end): the later selection indexes move along.
LRESULT insert(HWND w, ListBox* l, long index, ListItem it) {
  long n = count(l);
  if (index < 0 || index > n) index = n;
  if (n >= 0x7FFFFFF0) return LB_ERRSPACE;
  measure(w, l, it, index);
  l->items.insert(static_cast<size_t>(index), std::move(it));
  if (l->cur >= index) ++l->cur;
  if (l->caret >= index) ++l->caret;
  if (l->anchor >= index) ++l->anchor;
  update_scroll(w, l);
  repaint(w);
  return index;
}

LRESULT add(HWND w, ListBox* l, LPARAM lp) {
  ListItem it = item_from(w, lp);
  long index = count(l);
  if (lstyle(w) & LBS_SORT)
    index = static_cast<long>(l->items.upper_bound(
        [&](const ListItem& a, const ListItem& b) { return compare_items(w, l, a, b) < 0; }, it));
  return insert(w, l, index, std::move(it));
}

void send_delete(HWND w, ListBox* l, long index) {
  if (!owner_draw(w) && !l->items.at(static_cast<size_t>(index)).data) return;
  DELETEITEMSTRUCT di{};
  di.CtlType = ctl_type(l);
  di.CtlID = ctl_id(w, l);
  di.itemID = static_cast<UINT>(index);
  di.hwndItem = l->owner_combo ? l->owner_combo : w;
  di.itemData = l->items.at(static_cast<size_t>(index)).data;
  SendMessageA(target(w, l), WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

LRESULT erase(HWND w, ListBox* l, long index) {
  if (index < 0 || index >= count(l)) return LB_ERR;
  send_delete(w, l, index);
  if (!(l = get<ListBox>(w)) || index >= count(l)) return LB_ERR;
  if (l->items.at(static_cast<size_t>(index)).selected) --l->selected;
  l->items.erase(static_cast<size_t>(index));
  auto shift = [&](long& v) {
    if (v == index)
      v = -1;
    else if (v > index)
      --v;
  };
  shift(l->cur);
  if (l->caret > index || (l->caret == index && l->caret >= count(l))) --l->caret;
  shift(l->anchor);
  if (l->top > 0 && l->top >= count(l)) l->top = std::max(0L, count(l) - 1);
  update_scroll(w, l);
  repaint(w);
  return count(l);
}

void reset(HWND w, ListBox* l) {
  for (long i = count(l) - 1; i >= 0 && owner_draw(w); --i) send_delete(w, l, i);
  if (!(l = get<ListBox>(w))) return;
  l->items.clear();
  l->cur = l->caret = l->anchor = -1;
  l->top = 0;
  l->selected = 0;
  update_scroll(w, l);
  repaint(w);
}

LRESULT find(HWND w, ListBox* l, long start, LPARAM lp, bool exact) {
  long n = count(l);
  if (n == 0) return LB_ERR;
  std::string key = has_strings(w) && lp ? reinterpret_cast<const char*>(lp) : "";
  long first = start < 0 || start >= n ? 0 : start + 1;
  for (long k = 0; k < n; ++k) {
    long i = (first + k) % n;
    const ListItem& it = l->items.at(static_cast<size_t>(i));
    if (!has_strings(w)) {
      if (it.data == static_cast<uintptr_t>(lp)) return i;
      continue;
    }
    if (exact ? equal_nocase(it.text, key)
              : it.text.size() >= key.size() &&
                    equal_nocase(std::string_view(it.text).substr(0, key.size()), key))
      return i;
  }
  return LB_ERR;
}

RECT item_rect(HWND w, ListBox* l, long index) {
  RECT c;
  GetClientRect(w, &c);
  int y = 0;
  if (lstyle(w) & LBS_OWNERDRAWVARIABLE) {
    if (index >= l->top)
      for (long i = l->top; i < index; ++i) y += height_of(w, l, i);
    else
      for (long i = index; i < l->top; ++i) y -= height_of(w, l, i);
  } else {
    y = static_cast<int>(index - l->top) * l->item_height;
  }
  return {c.left, y, c.right, y + height_of(w, l, index)};
}

long item_at(HWND w, ListBox* l, int y, bool* outside) {
  *outside = false;
  if (count(l) == 0) {
    *outside = true;
    return 0;
  }
  if (y < 0) {
    *outside = true;
    return l->top;
  }
  int at = 0;
  for (long i = l->top; i < count(l); ++i) {
    int h = height_of(w, l, i);
    if (y < at + h) return i;
    at += h;
    if (!(lstyle(w) & LBS_OWNERDRAWVARIABLE)) {
      long k = l->top + y / std::max(1, l->item_height);
      if (k < count(l)) return k;
      break;
    }
  }
  *outside = true;
  return count(l) - 1;
}

void draw_item(HWND w, ListBox* l, HDC dc, long i, UINT action) {
  RECT r = item_rect(w, l, i);
  bool sel = item_selected(l, w, i);
  bool focus = l->focused && l->caret == i;
  if (owner_draw(w)) {
    DRAWITEMSTRUCT di{};
    di.CtlType = ctl_type(l);
    di.CtlID = ctl_id(w, l);
    di.itemID = static_cast<UINT>(i);
    di.itemAction = action;
    di.itemState =
        (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (IsWindowEnabled(w) ? 0 : ODS_DISABLED);
    di.hwndItem = l->owner_combo ? l->owner_combo : w;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = i >= 0 && i < count(l) ? l->items.at(static_cast<size_t>(i)).data : 0;
    SendMessageA(target(w, l), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  if (sel) fill(dc, r, COLOR_HIGHLIGHT);
  RECT tr = r;
  tr.left += 2;
  draw_text(dc, l->font, tr, l->items.at(static_cast<size_t>(i)).text,
            0x820 | ((lstyle(w) & LBS_USETABSTOPS) ? 0x80 : 0), sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  if (focus) focus_rect(dc, r);
}

void paint(HWND w, ListBox* l, HDC dc) {
  RECT c;
  GetClientRect(w, &c);
  fill_brush(dc, c, parent_brush(l->owner_combo ? l->owner_combo : w, dc, WM_CTLCOLORLISTBOX));
  int y = 0;
  for (long i = l->top; i < count(l) && y < c.bottom; ++i) {
    draw_item(w, l, dc, i, ODA_DRAWENTIRE);
    y += height_of(w, l, i);
  }
  if (count(l) == 0 && l->focused && owner_draw(w)) {
    // An empty owner-drawn list still shows where the focus is.
    DRAWITEMSTRUCT di{};
    di.CtlType = ctl_type(l);
    di.CtlID = ctl_id(w, l);
    di.itemID = static_cast<UINT>(-1);
    di.itemAction = ODA_FOCUS;
    di.itemState = ODS_FOCUS;
    di.hwndItem = w;
    di.hDC = dc;
    di.rcItem = {c.left, c.top, c.right, c.top + l->item_height};
    SendMessageA(target(w, l), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  }
}

// The user moved to item i (with the keyboard or the mouse).
void choose(HWND w, ListBox* l, long i, bool shift, bool ctrl, bool toggle_only) {
  if (i < 0 || i >= count(l) || (lstyle(w) & LBS_NOSEL)) return;
  bool changed = false;
  DWORD s = lstyle(w);
  if (s & LBS_EXTENDEDSEL) {
    size_t before = l->selected;
    if (shift && l->anchor >= 0) {
      if (!ctrl) clear_selection(l);
      select_range(l, l->anchor, i, true);
    } else if (ctrl && !toggle_only) {
      select_item(l, i, !l->items.at(static_cast<size_t>(i)).selected);
      l->anchor = i;
    } else if (!ctrl) {
      clear_selection(l);
      select_item(l, i, true);
      l->anchor = i;
    }
    (void)before;
    changed = true;
  } else if (s & LBS_MULTIPLESEL) {
    if (!toggle_only) {
      select_item(l, i, !l->items.at(static_cast<size_t>(i)).selected);
      changed = true;
    }
  } else {
    changed = l->cur != i;
    l->cur = i;
  }
  l->caret = i;
  make_visible(w, l, i);
  repaint(w);
  if (changed) lnotify(w, l, LBN_SELCHANGE);
}

void key_down(HWND w, ListBox* l, WPARAM vk) {
  long n = count(l);
  if (n == 0) return;
  long at = multi(w) ? l->caret : l->cur;
  if (at < 0) at = l->caret >= 0 ? l->caret : -1;
  long page = visible_count(w, l);
  long to = at;
  switch (vk) {
    case VK_UP:
    case VK_LEFT:
      to = at < 0 ? 0 : at - 1;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      to = at + 1;
      break;
    case VK_PRIOR:
      to = at - (page - 1);
      break;
    case VK_NEXT:
      to = at < 0 ? page - 1 : at + (page - 1);
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_SPACE:
      if (lstyle(w) & LBS_MULTIPLESEL && l->caret >= 0) {
        select_item(l, l->caret, !l->items.at(static_cast<size_t>(l->caret)).selected);
        repaint(w);
        lnotify(w, l, LBN_SELCHANGE);
      } else if (lstyle(w) & LBS_EXTENDEDSEL && l->caret >= 0) {
        choose(w, l, l->caret, (GetKeyState(VK_SHIFT) & 0x8000) != 0, false, false);
      }
      return;
    default:
      return;
  }
  to = std::clamp(to, 0L, n - 1);
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (lstyle(w) & LBS_MULTIPLESEL) {
    l->caret = to;
    make_visible(w, l, to);
    repaint(w);
    return;
  }
  if ((lstyle(w) & LBS_EXTENDEDSEL) && ctrl && !shift) {
    l->caret = to;
    make_visible(w, l, to);
    repaint(w);
    return;
  }
  choose(w, l, to, shift, false, false);
}

void char_typed(HWND w, ListBox* l, WPARAM ch) {
  if (!has_strings(w) || ch < ' ') return;
  char key[2] = {static_cast<char>(ch), 0};
  long from = multi(w) ? l->caret : l->cur;
  LRESULT i = find(w, l, from, reinterpret_cast<LPARAM>(key), false);
  if (i != LB_ERR) choose(w, l, static_cast<long>(i), false, false, false);
}

void initial_height(HWND w, ListBox* l) {
  l->item_height = metrics(l->font).height;
  if (lstyle(w) & LBS_OWNERDRAWFIXED) {
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ctl_type(l);
    mi.CtlID = ctl_id(w, l);
    mi.itemHeight = static_cast<UINT>(l->item_height);
    SendMessageA(target(w, l), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    if (mi.itemHeight > 0 && mi.itemHeight < 256) l->item_height = static_cast<int>(mi.itemHeight);
  }
  if (!(lstyle(w) & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) && !l->owner_combo) {
    // Whole items only: the list is made shorter to a multiple of the
    // item height.
    RECT wr, c;
    GetWindowRect(w, &wr);
    GetClientRect(w, &c);
    int extra = (c.bottom - c.top) % std::max(1, l->item_height);
    if (extra && (c.bottom - c.top) > l->item_height)
      SetWindowPos(w, HWND(), 0, 0, wr.right - wr.left, wr.bottom - wr.top - extra,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

LRESULT listbox_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (nc_message(w, msg, wp, lp)) return 0;
  ListBox* l = ensure<ListBox>(w);
  switch (msg) {
    case WM_CREATE:
      l->has_bar = (lstyle(w) & WS_VSCROLL) != 0;
      initial_height(w, l);
      update_scroll(w, l);
      return 0;
    case kSetOwnerCombo:
      l->owner_combo = HWND(static_cast<uint32_t>(wp));
      initial_height(w, l);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
      // A dropped combo list takes clicks without taking the activation.
      if (l->owner_combo) return MA_NOACTIVATE;
      return DefWindowProcA(w, msg, wp, lp);
    case LB_ADDSTRING:
      return add(w, l, lp);
    case LB_INSERTSTRING:
      return insert(w, l, static_cast<int>(wp), item_from(w, lp));
    case LB_DELETESTRING:
      return erase(w, l, static_cast<int>(wp));
    case LB_RESETCONTENT:
      reset(w, l);
      return 0;
    case LB_GETCOUNT:
      return count(l);
    case LB_INITSTORAGE:
      l->items.reserve(l->items.size() + wp);
      return static_cast<LRESULT>(l->items.size() + wp);
    case LB_GETTEXT: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l) || !lp) return LB_ERR;
      const ListItem& it = l->items.at(static_cast<size_t>(i));
      if (!has_strings(w)) {
        std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
        return sizeof it.data;
      }
      std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
      return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l)) return LB_ERR;
      return has_strings(w) ? static_cast<LRESULT>(l->items.at(static_cast<size_t>(i)).text.size())
                            : static_cast<LRESULT>(sizeof(uintptr_t));
    }
    case LB_GETITEMDATA: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l)) return LB_ERR;
      return static_cast<LRESULT>(l->items.at(static_cast<size_t>(i)).data);
    }
    case LB_SETITEMDATA: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l)) return LB_ERR;
      l->items.at(static_cast<size_t>(i)).data = static_cast<uintptr_t>(lp);
      return TRUE;
    }
    case LB_SETCURSEL: {
      if (multi(w)) return LB_ERR;
      long i = static_cast<int>(wp);
      if (i < -1 || i >= count(l)) {
        // Out of range: nothing is selected.
        l->cur = -1;
        repaint(w);
        return LB_ERR;
      }
      l->cur = i;
      if (i >= 0) {
        l->caret = i;
        make_visible(w, l, i);
      }
      repaint(w);
      return i < 0 ? LB_ERR : i;
    }
    case LB_GETCURSEL:
      if (multi(w)) return l->caret >= 0 ? l->caret : LB_ERR;
      return l->cur >= 0 ? l->cur : LB_ERR;
    case LB_SETSEL: {
      if (!multi(w)) return LB_ERR;
      long i = static_cast<int>(lp);
      if (i == -1)
        select_range(l, 0, count(l) - 1, wp != 0);
      else if (i < 0 || i >= count(l))
        return LB_ERR;
      else {
        select_item(l, i, wp != 0);
        l->caret = i;
        if (wp) l->anchor = i;
      }
      repaint(w);
      return 0;
    }
    case LB_GETSEL: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l)) return LB_ERR;
      return item_selected(l, w, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT:
      if (!multi(w)) return LB_ERR;
      return static_cast<LRESULT>(l->selected);
    case LB_GETSELITEMS: {
      if (!multi(w)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lp);
      long max = static_cast<long>(wp), got = 0;
      if (!out || l->selected == 0) return 0;
      size_t seen = 0;
      l->items.each_from(0, [&](size_t i, ListItem& it) {
        if (it.selected) {
          ++seen;
          if (got < max) out[got++] = static_cast<int>(i);
        }
        return got < max && seen < l->selected;
      });
      return got;
    }
    case LB_SELITEMRANGE:
      if (!multi(w)) return LB_ERR;
      select_range(l, LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)), wp != 0);
      repaint(w);
      return 0;
    case LB_SELITEMRANGEEX: {
      if (!multi(w)) return LB_ERR;
      long a = static_cast<int>(wp), b = static_cast<int>(lp);
      select_range(l, a, b, a <= b);
      repaint(w);
      return 0;
    }
    case LB_SELECTSTRING: {
      LRESULT i = find(w, l, static_cast<int>(wp), lp, false);
      if (i == LB_ERR || multi(w)) return i == LB_ERR ? LB_ERR : i;
      l->cur = static_cast<long>(i);
      l->caret = l->cur;
      make_visible(w, l, l->cur);
      repaint(w);
      return i;
    }
    case LB_FINDSTRING:
      return find(w, l, static_cast<int>(wp), lp, false);
    case LB_FINDSTRINGEXACT:
      return find(w, l, static_cast<int>(wp), lp, true);
    case LB_GETTOPINDEX:
      return l->top;
    case LB_SETTOPINDEX: {
      long i = static_cast<int>(wp);
      if (i < 0 || (i >= count(l) && count(l) > 0)) return LB_ERR;
      set_top(w, l, i);
      return 0;
    }
    case LB_GETCARETINDEX:
      return l->caret >= 0 ? l->caret : (count(l) ? 0 : LB_ERR);
    case LB_SETCARETINDEX: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l)) return LB_ERR;
      l->caret = i;
      if (!lp) make_visible(w, l, i);
      repaint(w);
      return 0;
    }
    case LB_GETANCHORINDEX:
      return l->anchor >= 0 ? l->anchor : 0;
    case LB_SETANCHORINDEX: {
      long i = static_cast<int>(wp);
      if (i < 0 || i >= count(l)) return LB_ERR;
      l->anchor = i;
      return 0;
    }
    case LB_GETITEMRECT: {
      long i = static_cast<int>(wp);
      if (!lp || i < 0 || (i >= count(l) && !(i == 0 && count(l) == 0))) return LB_ERR;
      *reinterpret_cast<RECT*>(lp) = item_rect(w, l, i);
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      long i = item_at(w, l, GET_Y_LPARAM(lp), &outside);
      RECT c;
      GetClientRect(w, &c);
      if (GET_X_LPARAM(lp) < c.left || GET_X_LPARAM(lp) >= c.right) outside = true;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(i), outside ? 1 : 0));
    }
    case LB_SETITEMHEIGHT: {
      int h = LOWORD(static_cast<uintptr_t>(lp));
      if (h <= 0 || h > 255) return LB_ERR;
      if (lstyle(w) & LBS_OWNERDRAWVARIABLE) {
        long i = static_cast<int>(wp);
        if (i < 0 || i >= count(l)) return LB_ERR;
        l->items.at(static_cast<size_t>(i)).height = h;
      } else {
        l->item_height = h;
      }
      update_scroll(w, l);
      repaint(w);
      return 0;
    }
    case LB_GETITEMHEIGHT: {
      long i = static_cast<int>(wp);
      if ((lstyle(w) & LBS_OWNERDRAWVARIABLE) && (i < 0 || i >= count(l))) return LB_ERR;
      return height_of(w, l, i);
    }
    case LB_SETTABSTOPS: {
      l->tabs.clear();
      const int* t = reinterpret_cast<const int*>(lp);
      for (WPARAM i = 0; t && i < wp; ++i) l->tabs.push_back(t[i]);
      return (lstyle(w) & LBS_USETABSTOPS) ? TRUE : FALSE;
    }
    case LB_SETHORIZONTALEXTENT:
      l->h_extent = static_cast<int>(wp);
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return l->h_extent;
    case LB_SETCOLUMNWIDTH:
      l->column_width = static_cast<int>(wp);
      return 0;
    case LB_DIR:
    case LB_ADDFILE:
    case LB_SETCOUNT:
      return LB_ERR;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != w && !l->owner_combo) SetFocus(w);
      if (!(l = get<ListBox>(w))) return 0;
      bool outside = false;
      long i = item_at(w, l, GET_Y_LPARAM(lp), &outside);
      if (msg == WM_LBUTTONDBLCLK && !outside) {
        lnotify(w, l, LBN_DBLCLK);
        return 0;
      }
      if (!outside) choose(w, l, i, (wp & MK_SHIFT) != 0, (wp & MK_CONTROL) != 0, false);
      if (!(l = get<ListBox>(w))) return 0;
      l->tracking = true;
      SetCapture(w);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!l->tracking) return 0;
      bool outside = false;
      long i = item_at(w, l, GET_Y_LPARAM(lp), &outside);
      if (GET_Y_LPARAM(lp) < 0 && l->top > 0) i = l->top - 1;
      if (lstyle(w) & LBS_MULTIPLESEL) return 0;
      if (i != (multi(w) ? l->caret : l->cur))
        choose(w, l, i, (lstyle(w) & LBS_EXTENDEDSEL) != 0, false, false);
      return 0;
    }
    case WM_LBUTTONUP:
      if (l->tracking) {
        l->tracking = false;
        if (GetCapture() == w) ReleaseCapture();
        if (l->owner_combo)
          SendMessageA(l->owner_combo, WM_COMMAND, MAKEWPARAM(COMBO_LIST_ID, CBN_SELENDOK),
                       static_cast<LPARAM>(w.v));
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (l) l->tracking = false;
      return 0;
    case WM_KEYDOWN: {
      if (lstyle(w) & LBS_WANTKEYBOARDINPUT) {
        long at = multi(w) ? l->caret : l->cur;
        LRESULT r =
            SendMessageA(GetParent(w), WM_VKEYTOITEM,
                         MAKEWPARAM(static_cast<WORD>(wp), static_cast<WORD>(at)), static_cast<LPARAM>(w.v));
        if (!(l = get<ListBox>(w)) || r == -2) return 0;
        if (r >= 0) {
          choose(w, l, static_cast<long>(r), false, false, false);
          return 0;
        }
      }
      key_down(w, l, wp);
      return 0;
    }
    case WM_CHAR:
      if (lstyle(w) & LBS_WANTKEYBOARDINPUT && !has_strings(w)) {
        long at = multi(w) ? l->caret : l->cur;
        LRESULT r =
            SendMessageA(GetParent(w), WM_CHARTOITEM,
                         MAKEWPARAM(static_cast<WORD>(wp), static_cast<WORD>(at)), static_cast<LPARAM>(w.v));
        if (!(l = get<ListBox>(w))) return 0;
        if (r >= 0) choose(w, l, static_cast<long>(r), false, false, false);
        return 0;
      }
      char_typed(w, l, wp);
      return 0;
    case WM_VSCROLL: {
      long page = visible_count(w, l);
      switch (LOWORD(wp)) {
        case SB_LINEUP:
          set_top(w, l, l->top - 1);
          break;
        case SB_LINEDOWN:
          set_top(w, l, l->top + 1);
          break;
        case SB_PAGEUP:
          set_top(w, l, l->top - page);
          break;
        case SB_PAGEDOWN:
          set_top(w, l, l->top + page);
          break;
        case SB_TOP:
          set_top(w, l, 0);
          break;
        case SB_BOTTOM:
          set_top(w, l, count(l));
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
          SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
          GetScrollInfo(w, SB_VERT, &si);
          set_top(w, l, si.nTrackPos ? si.nTrackPos : HIWORD(wp));
          break;
        }
        default:
          break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      set_top(w, l, l->top - 3 * (static_cast<short>(HIWORD(wp)) / WHEEL_DELTA));
      return 0;
    case WM_SETFOCUS:
      l->focused = true;
      if (l->caret < 0 && count(l) > 0) l->caret = l->cur >= 0 ? l->cur : 0;
      repaint(w);
      lnotify(w, l, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l->focused = false;
      repaint(w);
      lnotify(w, l, LBN_KILLFOCUS);
      return 0;
    case WM_SIZE:
      update_scroll(w, l);
      return DefWindowProcA(w, msg, wp, lp);
    case WM_SETFONT:
      l->font = HFONT(static_cast<uint32_t>(wp));
      if (!owner_draw(w)) l->item_height = metrics(l->font).height;
      update_scroll(w, l);
      if (lp) repaint(w);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(l->font.v);
    case WM_SETREDRAW:
      DefWindowProcA(w, msg, wp, lp);
      // Drawing on again: what changed meanwhile shows.
      if (wp) {
        update_scroll(w, l);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(w, l, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      if (owner_draw(w) && count(l) > 0) reset(w, l);
      drop_state(w);
      drop_window_scroll(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl
