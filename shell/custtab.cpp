// The tab control: pages read from dialog templates, the layout of the
// row, painting, hit tests and the notices of tab choices.
#include "shell/custtab.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/resource.h"

namespace {

using namespace win;

TabControl* record_of(HWND w) {
  // Null until WM_NCCREATE has stored the record and again after WM_NCDESTROY; proc leaves
  // messages at such times to the default handling.
  return reinterpret_cast<TabControl*>(GetWindowLongPtrA(w, 0));
}

HFONT font_of(const TabControl* t) {
  // The control's own font wins; otherwise the parent is asked, and its answer may be 0 when it
  // uses the system font.
  if (t->font) return t->font;
  return HFONT(static_cast<uint32_t>(SendMessageA(GetParent(t->window), WM_GETFONT, 0, 0)));
}

void notify(TabControl* t, int tab) {
  // Only reports the choice. The control does not switch pages by itself; the parent does so with
  // TCM_SELECT. Being sent, the notice is handled before this returns.
  SendMessageA(GetParent(t->window), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(tab), TCN_PICK),
               static_cast<LPARAM>(t->window.v));
}

// The tab is an index from 0 here, unlike the numbers from 1 used by most functions.
// TCM_SHARE_PAGE can list the same windows under several tabs, and remove_tab asks here so that it
// destroys only windows no other tab lists.
bool shown_elsewhere(const TabControl* t, int tab, HWND w) {
  for (int i = 0; i < t->count; ++i) {
    if (i == tab) continue;
    const TabItem& o = t->tabs[i];
    for (int k = 0; k < o.window_count; ++k)
      if (o.windows[k] == w) return true;
  }
  return false;
}

void destroy_page(TabItem* item) {
  for (int k = 0; k < item->window_count; ++k) DestroyWindow(item->windows[k]);
  item->window_count = 0;
}

bool is_edit_class(const char* name) {
  char lower[8] = "";
  // Setting bit 0x20 lowers ASCII letters, so "EDIT" and "Edit" both match. Up to seven characters
  // are kept, enough for a longer name such as "EditBox" to differ, and the zeroed buffer stays
  // terminated.
  for (int i = 0; i < 7 && name[i]; ++i) lower[i] = static_cast<char>(name[i] | 0x20);
  return std::strcmp(lower, "edit") == 0;
}

// Makes the page's controls from the template: hidden children of the
// dialog, moved by the control's place in it, put just before the control
// in the tab order and given its font. A control the template hides (the
// texts a list is filled from) stays hidden when its page shows. False
// when any of it fails.
bool make_page(TabControl* t, TabItem* item, int template_id) {
  HWND dialog = GetParent(t->window);
  HINSTANCE module(static_cast<uint32_t>(GetWindowLongA(dialog, GWL_HINSTANCE)));
  DialogTemplate tmpl;
  // The dialog's own module is tried first; the null instance is a second try only when that
  // module was not null already.
  if (!ReadDialogTemplateA(module, MAKEINTRESOURCE(static_cast<WORD>(template_id)), &tmpl) &&
      !(module && ReadDialogTemplateA(HINSTANCE(), MAKEINTRESOURCE(static_cast<WORD>(template_id)), &tmpl)))
    return false;
  // Checked before any window is made, so the writes to item->windows below cannot pass its end.
  if (tmpl.items.size() > static_cast<size_t>(TAB_MAX_WINDOWS)) return false;
  if (!item->label[0]) std::snprintf(item->label, sizeof item->label, "%s", tmpl.caption.c_str());
  POINT origin{0, 0};
  // Template positions count from the tab control, but the page's windows are children of the
  // dialog; origin is the distance between the two.
  MapWindowPoints(t->window, dialog, &origin, 1);
  HWND after = GetWindow(t->window, GW_HWNDPREV);
  if (!after) after = HWND_TOP;
  const HFONT font = font_of(t);
  for (const DialogTemplateItem& it : tmpl.items) {
    char ordinal_title[16];
    const char* title = it.title.c_str();
    if (it.title_ordinal) {
      // "#" and a number is the form in which Windows accepts a resource number as a window title.
      std::snprintf(ordinal_title, sizeof ordinal_title, "#%d", it.title_ordinal);
      title = ordinal_title;
    }
    const char* cls = it.class_ordinal ? DialogClassOfOrdinal(it.class_ordinal) : it.class_name.c_str();
    // The windows made so far stay listed in the item; add_tab destroys them when this returns
    // false.
    if (!cls) return false;
    DWORD exstyle = it.exstyle;
    if (is_edit_class(cls)) exstyle |= WS_EX_CLIENTEDGE;
    RECT r{it.x, it.y, it.x + it.cx, it.y + it.cy};
    // Turns dialog units into pixels by the dialog's font. It must come before the offset, which
    // is already in pixels.
    MapDialogRect(dialog, &r);
    OffsetRect(&r, origin.x, origin.y);
    // WS_VISIBLE is removed from every window, so a new page stays hidden until show_page shows
    // it.
    HWND c = CreateWindowExA(exstyle, cls, title, (it.style & ~WS_VISIBLE) | WS_CHILD, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, dialog, HMENU(static_cast<uint32_t>(it.id)),
                             module, it.data.empty() ? nullptr : const_cast<BYTE*>(it.data.data()));
    if (!c) return false;
    // Bit k stands for window k, so this must run before the count goes up: the third window sets
    // bit 1 << 2 = 4.
    if (!(it.style & WS_VISIBLE)) item->kept_hidden |= 1u << item->window_count;
    item->windows[item->window_count++] = c;
    SetWindowPos(c, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Each window goes behind the one before it, which keeps the template's order as the tab
    // order.
    after = c;
    if (font) SendMessageA(c, WM_SETFONT, static_cast<WPARAM>(font.v), 0);
  }
  return true;
}

// Adds a tab at a position from 1 (count + 1 appends); its number, or 0
// when it is refused or its page cannot be made (the half-made tab freed).
int add_tab(TabControl* t, int position, int template_id, bool selectable) {
  if (t->count >= TAB_MAX_TABS || position < 1 || position > t->count + 1) return 0;
  // The selectable tabs come first.
  if (selectable && position > t->selectable + 1) return 0;
  // With 3 selectable tabs out of 5, a selectable one may go to positions 1 to 4 and any other to
  // 4 to 6. Layout, hit tests and key steps rely on the selectable tabs being numbers 1 to
  // selectable.
  if (!selectable && position <= t->selectable) return 0;
  TabItem* item = new (std::nothrow) TabItem;
  if (!item) return 0;
  item->owner = t->window;
  item->selectable = selectable;
  if (!make_page(t, item, template_id)) {
    destroy_page(item);
    delete item;
    return 0;
  }
  // Moves from the end down so that no entry is overwritten before it has been copied.
  for (int i = t->count; i >= position; --i) t->tabs[i] = t->tabs[i - 1];
  t->tabs[position - 1] = *item;
  delete item;
  ++t->count;
  if (selectable) ++t->selectable;
  // Keeps current on the same tab: inserting at 2 while 2 is current makes it 3. The new tab has
  // no place in the row until TCM_LAYOUT is sent.
  if (t->current >= position) ++t->current;
  return position;
}

bool remove_tab(TabControl* t, int tab) {
  if (tab < 1 || tab > t->count) return false;
  TabItem& item = t->tabs[tab - 1];
  for (int k = 0; k < item.window_count; ++k)
    if (!shown_elsewhere(t, tab - 1, item.windows[k])) DestroyWindow(item.windows[k]);
  // Read now, because item refers to a slot that the next loop fills with the following tab.
  const bool selectable = item.selectable;
  for (int i = tab; i < t->count; ++i) t->tabs[i - 1] = t->tabs[i];
  t->tabs[t->count - 1] = TabItem{};
  --t->count;
  if (selectable) --t->selectable;
  if (t->current == tab) {
    // No tab is current after the shown one is removed, until the parent selects another. Removing
    // tab 2 while 4 is current makes it 3.
    t->current = 0;
  } else if (t->current > tab) {
    --t->current;
  }
  return true;
}

void show_page(const TabItem& item, int how) {
  // Hiding applies to every window, while showing skips those the template itself hid.
  for (int k = 0; k < item.window_count; ++k)
    if (how == SW_HIDE || !(item.kept_hidden & (1u << k))) ShowWindow(item.windows[k], how);
}

void invalidate_tab(TabControl* t, int tab) {
  if (tab < 1 || tab > t->count) return;
  InvalidateRect(t->window, &t->tabs[tab - 1].rect, TRUE);
}

bool select_tab(TabControl* t, int tab) {
  // Only selectable tabs pass. The enabled flag is not asked here; it limits mouse and key
  // choices, not a request from the parent.
  if (tab < 1 || tab > t->selectable) return false;
  if (tab == t->current) return true;
  const int old = t->current;
  // Hiding has to come before showing: if both tabs share the same windows, the other order would
  // leave the new page hidden.
  if (old) show_page(t->tabs[old - 1], SW_HIDE);
  show_page(t->tabs[tab - 1], SW_SHOW);
  invalidate_tab(t, old);
  invalidate_tab(t, tab);
  t->current = static_cast<uint16_t>(tab);
  InvalidateRect(t->window, nullptr, TRUE);
  return true;
}

void layout(TabControl* t) {
  RECT client;
  GetClientRect(t->window, &client);
  HDC dc = GetDC(t->window);
  HGDIOBJ before = SelectObject(dc, font_of(t));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // A font 16 pixels high gives a row of 2 * 16 - 3 = 29 pixels.
  const int row_height = 2 * tm.tmHeight - 3;
  t->row = client;
  if (t->at_bottom) {
    t->row.top = client.bottom - row_height;
  } else {
    t->row.bottom = client.top + row_height;
  }
  const int n = t->selectable;
  const int width = client.right - client.left;
  // Up to three tabs take a quarter of the width each, four or more share all of it. At a width of
  // 204, two tabs get 100 pixels together and five get 200. The 4 pixels held back are used by the
  // overlap that the last tab adds.
  const int total = n <= 3 ? n * (width - 4) / 4 : width - 4;
  int x = client.left;
  for (int i = 1; i <= t->count; ++i) {
    TabItem& item = t->tabs[i - 1];
    if (!item.selectable) {
      // An empty rect, so a tab that cannot be selected takes no room in the row.
      item.rect = RECT{};
      continue;
    }
    int w;
    if (t->equal_widths) {
      // The difference of two running totals spreads the rounding: 100 pixels over 3 tabs give 33,
      // 33 and 34, with nothing lost. n is at least 1 here because this tab is itself selectable.
      w = i * total / n - (i - 1) * total / n;
    } else {
      SIZE s{};
      GetTextExtentPoint32A(dc, item.label, static_cast<int>(std::strlen(item.label)), &s);
      w = s.cx + 12;
    }
    // Each rect reaches 4 pixels into the next: a width of 33 gives 0 to 37, and the next tab
    // starts at 33.
    item.rect = RECT{x, t->row.top, x + w + 4, t->row.bottom};
    x = item.rect.right - 4;
    item.label_x = (item.rect.left + item.rect.right) / 2;
    // The baseline that centres the text: with height 16, ascent 13 and a row of 29, it lies 13 +
    // 12 / 2 = 19 pixels below the top of the row.
    item.label_y = t->row.top + tm.tmAscent + (row_height - tm.tmHeight - 1) / 2;
  }
  SelectObject(dc, before);
  ReleaseDC(t->window, dc);
}

// The rect a tab answers clicks in: inactive tabs are drawn narrower.
RECT hit_rect(const TabControl* t, int tab) {
  RECT r = t->tabs[tab - 1].rect;
  if (tab != t->current) {
    // Two pixels off each side undo the overlap of 4, so inactive neighbours meet without sharing
    // a point. paint_tab narrows them by the same amounts; keep the two alike.
    r.left += 2;
    r.right -= 2;
    r.bottom -= 1;
  }
  return r;
}

int hit_test(const TabControl* t, POINT p) {
  if (!IsWindowEnabled(t->window) || !PtInRect(&t->row, p)) return 0;
  // The current tab goes first, as it is painted over its neighbours and owns the overlap.
  if (t->current) {
    RECT r = hit_rect(t, t->current);
    if (PtInRect(&r, p)) return t->tabs[t->current - 1].enabled ? t->current : 0;
  }
  for (int i = 1; i <= t->selectable; ++i) {
    if (i == t->current) continue;
    RECT r = hit_rect(t, i);
    // A disabled tab still takes the hit and answers 0.
    if (PtInRect(&r, p)) return t->tabs[i - 1].enabled ? i : 0;
  }
  return 0;
}

void line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
  HGDIOBJ before = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  // LineTo does not draw the end point, so the outlines in paint_tab start each line where the one
  // before stopped.
  LineTo(dc, x1, y1);
  SelectObject(dc, before);
}

struct Pens {
  // Made anew for each paint, so the pens follow changes of the system colours.
  HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
  Pens() = default;
  Pens(const Pens&) = delete;
  Pens& operator=(const Pens&) = delete;
  ~Pens() {
    DeleteObject(highlight);
    DeleteObject(shadow);
    DeleteObject(frame);
  }
};

void paint_tab(const TabControl* t, HDC dc, const Pens& pens, int tab, bool focus) {
  const TabItem& item = t->tabs[tab - 1];
  const bool current = tab == t->current;
  RECT r = item.rect;
  if (!current) {
    r.left += 2;
    r.right -= 2;
    r.bottom -= 1;
  }
  RECT fill = r;
  if (!current) {
    // One pixel narrower where the tab touches a neighbour.
    if (tab > 1) fill.left += 1;
    if (tab < t->selectable) fill.right -= 1;
  }
  FillRect(dc, &fill, sys_color_brush_value(COLOR_BTNFACE));
  line(dc, pens.highlight, r.left, r.top, r.left, r.bottom - 4);
  line(dc, pens.highlight, r.left, r.bottom - 4, r.left + 3, r.bottom - 1);
  line(dc, pens.shadow, r.left + 3, r.bottom - 2, r.right - 3, r.bottom - 2);
  line(dc, pens.shadow, r.right - 2, r.bottom - 3, r.right - 2, r.top - 1);
  line(dc, pens.frame, r.left + 3, r.bottom - 1, r.right - 3, r.bottom - 1);
  line(dc, pens.frame, r.right - 1, r.bottom - 3, r.right - 1, r.top - 1);
  // layout stored the middle and the baseline of each label, so the text is placed by those and
  // not by its top left corner.
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  TextOutA(dc, item.label_x, item.label_y, item.label, static_cast<int>(std::strlen(item.label)));
  if (current && focus) {
    RECT f{r.left + 3, r.top + 2, r.right - 4, r.bottom - 3};
    DrawFocusRect(dc, &f);
  }
}

void paint(TabControl* t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t->window, &ps);
  RECT client;
  GetClientRect(t->window, &client);
  HGDIOBJ before = SelectObject(dc, font_of(t));
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  const bool focus = GetFocus() == t->window;
  {
    // The inner block makes the pens go away before EndPaint; line has already put the former pen
    // back each time.
    Pens pens;
    for (int i = 1; i <= t->selectable; ++i)
      if (i != t->current) paint_tab(t, dc, pens, i, focus);
    // Painted last so that its wider outline covers the edges of its neighbours.
    if (t->current) paint_tab(t, dc, pens, t->current, focus);
    // The page frame above the row.
    const int y = t->row.top - 1 < client.top ? client.top : t->row.top;
    if (t->selectable > 0) {
      const int edge = t->row.top;
      const TabItem* cur = t->current ? &t->tabs[t->current - 1] : nullptr;
      // Skipped for the first tab, which starts at the left edge and leaves nothing to draw there.
      if (cur && t->current != 1) line(dc, pens.shadow, cur->rect.left, edge, client.left, edge);
      line(dc, pens.highlight, client.left, edge, client.left, client.top);
      line(dc, pens.highlight, client.left, client.top, client.right - 1, client.top);
      line(dc, pens.frame, client.right - 1, client.top, client.right - 1, edge);
      const TabItem& last = t->tabs[t->selectable - 1];
      if (t->selectable <= 3) {
        // With three tabs or fewer the row can stop short of the right edge, so the frame goes on
        // from the last tab; an inactive one is narrower and the line starts 3 pixels earlier.
        const int end = t->current == t->selectable ? last.rect.right : last.rect.right - 3;
        line(dc, pens.frame, end, edge, client.right - 1, edge);
      }
      line(dc, pens.shadow, client.right - 2, client.top + 1, client.right - 2, edge);
      if (cur && (t->selectable < 4 || t->current != t->selectable))
        line(dc, pens.shadow, cur->rect.right - 3, edge - 1, client.right - 2, edge - 1);
    }
    (void)y;
  }
  SelectObject(dc, before);
  EndPaint(t->window, &ps);
}

int next_tab(const TabControl* t, int step) {
  const int n = t->selectable;
  if (n == 0) return 0;
  // Without a current tab the start is chosen so that the first step wraps to an end: going right
  // it starts at n and lands on 1, going left it starts at 1 and lands on n.
  int tab = t->current ? t->current : (step > 0 ? n : 1);
  // The n steps come back to the starting tab last. If only the current tab is enabled, its own
  // number is returned, and WM_KEYDOWN then sends no notice.
  for (int k = 0; k < n; ++k) {
    tab += step;
    if (tab > n) tab = 1;
    if (tab < 1) tab = n;
    if (t->tabs[tab - 1].enabled) return tab;
  }
  return 0;
}

LRESULT proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  TabControl* t = record_of(w);
  if (msg == WM_NCCREATE) {
    t = new (std::nothrow) TabControl;
    // FALSE here makes the creation of the window fail, so no control lives on without a record.
    if (!t) return FALSE;
    t->window = w;
    SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(t));
    // The pages' controls lie over the control: its painting leaves them.
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | static_cast<LONG>(WS_CLIPSIBLINGS));
    return DefWindowProcA(w, msg, wp, lp);
  }
  if (msg == WM_NCDESTROY) {
    // The last message a window gets, so nothing uses the record afterwards. The pages' windows
    // are children of the dialog and are not destroyed here.
    delete t;
    SetWindowLongPtrA(w, 0, 0);
    return DefWindowProcA(w, msg, wp, lp);
  }
  if (!t) return DefWindowProcA(w, msg, wp, lp);
  switch (msg) {
    case TCM_SET_EQUAL_WIDTHS:
      t->equal_widths = wp != 0;
      return 0;
    case TCM_SET_AT_BOTTOM:
      t->at_bottom = wp != 0;
      return 0;
    case TCM_ADD_PAGE:
      // Always appends, so a selectable page is refused with 0 once a tab that is not selectable
      // has been added.
      return add_tab(t, t->count + 1, static_cast<int>(wp), lp != 0);
    case TCM_ENABLE_TAB: {
      const int tab = static_cast<int>(lp);
      if (tab < 1 || tab > t->count) return 0;
      t->tabs[tab - 1].enabled = wp != 0;
      invalidate_tab(t, tab);
      return 1;
    }
    case TCM_REMOVE_TAB:
      return remove_tab(t, static_cast<int>(wp)) ? 1 : 0;
    case TCM_LAYOUT:
      // Tab rects change only here. Send it after adding or removing tabs or after changing
      // labels, the font, the row's place or the size.
      layout(t);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case TCM_GET_CURRENT:
      return t->current;
    case TCM_SELECT:
      return select_tab(t, static_cast<int>(wp)) ? 1 : 0;
    case TCM_SET_LABEL: {
      const int tab = static_cast<int>(wp);
      const char* text = reinterpret_cast<const char*>(lp);
      if (tab < 1 || tab > t->count || !text) return 0;
      std::snprintf(t->tabs[tab - 1].label, sizeof t->tabs[tab - 1].label, "%s", text);
      invalidate_tab(t, tab);
      return 1;
    }
    case TCM_SHARE_PAGE: {
      const int from = static_cast<int>(wp), to = static_cast<int>(lp);
      if (from < 1 || from > t->count || to < 1 || to > t->count) return 0;
      TabItem& target = t->tabs[to - 1];
      const TabItem& source = t->tabs[from - 1];
      // The tab being shown trades its windows for the source's at once.
      const bool shown = t->current == to && from != to;
      if (shown) show_page(target, SW_HIDE);
      target.window_count = source.window_count;
      // Copies handles, not windows, so both tabs list the same controls from now on. The
      // kept_hidden bits go with them because they count by position in this array.
      for (int k = 0; k < source.window_count; ++k) target.windows[k] = source.windows[k];
      target.kept_hidden = source.kept_hidden;
      if (shown) show_page(target, SW_SHOW);
      return 1;
    }
    case WM_SETFONT:
      // The font stays the sender's: it is stored but never deleted, and must last as long as the
      // control uses it.
      t->font = HFONT(static_cast<uint32_t>(wp));
      if (lp) InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(font_of(t).v);
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_MOVE:
    case WM_SIZE:
      // A new size repaints with the rects from the last layout.
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      // Without this the dialog would use the arrow keys to move the focus, and the tab steps in
      // WM_KEYDOWN would not be reached.
      return DLGC_WANTARROWS;
    case WM_PAINT:
      paint(t);
      return 0;
    case WM_LBUTTONDOWN: {
      const int tab = hit_test(t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // A click on the current tab sends nothing.
      if (tab && tab != t->current) notify(t, tab);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_RIGHT || wp == VK_LEFT) {
        const int tab = next_tab(t, wp == VK_RIGHT ? 1 : -1);
        if (tab && tab != t->current) notify(t, tab);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int custtab_register(HINSTANCE instance) {
  // A start-up run again in the same process finds the class there.
  WNDCLASSA known{};
  if (GetClassInfoA(instance, CUSTTAB_CLASS, &known)) return 1;
  WNDCLASSA wc{};
  // There is no CS_DBLCLKS, so the second press of a quick pair arrives as another WM_LBUTTONDOWN.
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = proc;
  // Room for the record pointer, cleared by Windows, which is why record_of gives null at first.
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  wc.hbrBackground = sys_color_brush_value(COLOR_WINDOW);
  wc.lpszClassName = CUSTTAB_CLASS;
  return RegisterClassA(&wc) ? 1 : 0;
}

const TabControl* custtab_record(HWND w) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  // The class is checked first, because another window's extra bytes would be read as a pointer to
  // a record.
  if (std::strcmp(name, CUSTTAB_CLASS) != 0) return nullptr;
  return record_of(w);
}
