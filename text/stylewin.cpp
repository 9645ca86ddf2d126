// The styles palette's list: its data, layout, painting, scrolling,
// clicking and its updates from the selection and the style table.
#include "text/stylewin.h"

#include <algorithm>
#include <cstring>

#include "dialogs/dlgdraw.h"
#include "frame/mem32_w.h"
#include "frame/sa.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "shell/symdim.h"
#include "shell/wlist.h"
#include "store/ndhooks.h"
#include "store/node.h"
#include "text/fontstk.h"
#include "text/stylelist.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbtools.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/user.h"

namespace {

// Lists a file's defined styles with boxes showing their use by the text selection. A data block
// hung on the window's long word holds a copy of the selection's state, the items and their names;
// stw_layout makes it on first need and stw_destroy frees it. A click goes out to the toolbox, and
// the new state comes in through stw_state_changed, which updates the marks and repaints.
// Functions reach the data through a Data holder, which locks the block, and test the holder
// first, as a window may have no data yet.
constexpr int kStylesPaletteKind = 10;
constexpr int kBoxLeft = 4, kBoxRight = 16, kBoxSize = 12;
constexpr int kStyleKindText = TS_KIND_DEFINED;  // the kind of style the palette lists

// The list data, one movable zero-filled block per window.
struct StwData {
  win::HGLOBAL state;  // the list's copy of the selection's style use
  int file;
  int row_height;
  int text_height;
  int rows;  // whole rows that fit
  int box_top;
  int position;  // rows scrolled off the top
  StringArray names;
  HandleArray items;
};

win::HGLOBAL data_block(win::HWND window) {
  return win::handle_from<win::HGLOBAL>(static_cast<uint32_t>(win::GetWindowLongA(window, 0)));
}

// The window's list data, locked for the life of the holder.
class Data {
 public:
  // A null window, a window without a block and a failed lock all leave p_ null, so one test of
  // the holder covers the three cases.
  explicit Data(win::HWND window) : block_(window ? data_block(window) : win::HGLOBAL{}) {
    if (block_) p_ = static_cast<StwData*>(mem_lock(block_));
  }
  ~Data() {
    if (p_) mem_unlock(block_);
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
  StwData* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  win::HGLOBAL block_;
  StwData* p_ = nullptr;
};

int edited_file() {
  // The icon being edited decides the file; the current-file hook is asked only when there is
  // none, and 0 stands for no file.
  if (const uint32_t icon = img_current_icon()) return nd_id_file(icon);
  return nd_file_hooks().current_file ? nd_file_hooks().current_file() : 0;
}

uint32_t mark_for(uint8_t use) {
  // The result is never 0, which lets stw_mouse take a zero mark for no item.
  return use == SSA_APPLIED ? STW_ALL : use == SSA_PARTLY ? STW_PART : STW_EMPTY;
}

bool listed(int style, int file) {
  // Style 1, the default style, is left out even when its kind would match.
  return style > 1 && ts_style_exists(style, file) && ts_style_kind(style, file) == kStyleKindText;
}

// The names the sort compares: the list being sorted (sorts do not nest).
StringArray* g_sort_names = nullptr;

int compare_names(const void* a, const void* b, HandleArrayKey) {
  char x[STW_NAME_MAX + 1], y[STW_NAME_MAX + 1];
  // Items carry only offsets into the string array, so the comparison needs g_sort_names to turn
  // them into text; it is set only while sort_items runs.
  sa_get_string(g_sort_names, static_cast<const StwItem*>(a)->name, x, sizeof x);
  sa_get_string(g_sort_names, static_cast<const StwItem*>(b)->name, y, sizeof y);
  return str_compare_nocase(x, y);
}

void sort_items(StwData* d) {
  g_sort_names = &d->names;
  wbs_sort(&d->items, wbs_key(0, 0));
  g_sort_names = nullptr;
}

// Appends an item for the style with its mark; false when memory runs out.
bool append_item(StwData* d, int style, int file, uint32_t mark) {
  char name[STW_NAME_MAX + 1] = {};
  ts_style_name(style, file, name, sizeof name);
  const uint32_t id = sa_add_string(&d->names, name, 0);
  if (!id) return false;
  const StwItem item{static_cast<uint16_t>(style), static_cast<uint16_t>(file), mark, id};
  return wbs_append(&d->items, &item) != 0;
}

uint32_t find_item(StwData* d, int style) {
  // The search goes item by item because the list is ordered by name, not by style number. Indexes
  // start at 1, which leaves 0 for not found.
  for (uint32_t i = 1; i <= wbs_count(&d->items); ++i) {
    StwItem item{};
    if (wbs_get(&d->items, i, &item) && item.style == style) return i;
  }
  return 0;
}

int scroll_limit(const StwData* d) {
  // The largest allowed position: 10 items with 4 whole rows give 6, and a list that fits gives 0,
  // which also hides the bar.
  return std::max(static_cast<int>(d->items.count) - d->rows, 0);
}

void set_bar(win::HWND window, const StwData* d) {
  win::HWND bar = win::GetDlgItem(window, STW_SCROLL_BAR_ID);
  if (!bar) return;
  win::SetScrollRange(bar, win::SB_CTL, 0, scroll_limit(d), 0);
  win::SetScrollPos(bar, win::SB_CTL, d->position, 1);
  win::ShowWindow(bar, scroll_limit(d) > 0 ? win::SW_SHOW : win::SW_HIDE);
}

// The client area left of the scroll bar.
win::RECT list_area(win::HWND window) {
  win::RECT r{};
  win::GetClientRect(window, &r);
  win::HWND bar = win::GetDlgItem(window, STW_SCROLL_BAR_ID);
  // stw_layout pushes the bar one pixel past the right edge, so it covers one pixel less than its
  // width: with a client width of 100 and a bar of 17 it starts at 84, and so the list ends at 84.
  if (bar && win::IsWindowVisible(bar)) r.right -= win::GetSystemMetrics(win::SM_CXVSCROLL) - 1;
  return r;
}

// Makes the window's list data, its first build for the file included.
bool make_data(win::HWND window, int file) {
  win::HGLOBAL block = mem_alloc(sizeof(StwData), MEM_MOVABLE_ZERO);
  if (!block) return false;
  // The handle has to be in the window's word before the build, because stw_build finds the data
  // through the window. For the same reason stw_destroy can undo a build that failed halfway.
  win::SetWindowLongA(window, 0, static_cast<win::LONG>(block.v));
  if (stw_build(window, file)) return true;
  stw_destroy(window);
  return false;
}

}  // namespace

void stw_row_metrics(win::HWND, int* row_height, int* text_height) {
  // Floors of 7 and 14 keep the row height above zero for the divisions in stw_layout. Ascent 11,
  // descent 3 and leading 2 give a text height of 14 and a row of 16.
  const int text = std::max(fstk_font_ascent(1) + fstk_font_descent(1), 7);
  const int row = std::max(text + fstk_font_leading(1), 14);
  if (row_height) *row_height = row;
  if (text_height) *text_height = text;
}

int stw_min_height(win::HWND window) {
  int row = 0;
  stw_row_metrics(window, &row, nullptr);
  return row;
}

int stw_build(win::HWND window, int file) {
  Data d(window);
  if (!d) return 0;
  // The item array is valid only after a first build, so the state copy and the listener are set
  // up once, and later calls just refill the items.
  if (!wbs_is_valid(&d->items)) {
    d->file = file;
    d->state = ssa_new(file);
    if (!d->state) return 0;
    tb_collect_styles(d->state);
    tb_set_style_callback(stw_state_changed, reinterpret_cast<void*>(static_cast<uintptr_t>(window.v)), 0);
    if (!wbs_create(&d->items, sizeof(StwItem), compare_names)) return 0;
  }
  d->file = file;
  // Items and names are emptied together, since the items' offsets mean nothing in a new string
  // array.
  wbs_remove_all(&d->items);
  sa_free(&d->names);
  if (!sa_open(&d->names, win::HGLOBAL{})) return 0;
  for (int s = ts_next_style(1, file); s > 0; s = ts_next_style(s, file)) {
    if (!listed(s, file)) continue;
    if (!append_item(d.operator->(), s, file, mark_for(ssa_get(d->state, s)))) return 0;
  }
  sort_items(d.operator->());
  // A rebuilt list may be shorter than before; the old position is kept only as far as it still
  // leaves the rows filled.
  d->position = std::min(d->position, scroll_limit(d.operator->()));
  return 1;
}

int stw_layout(win::HWND window) {
  // The data is made before the holder below is constructed, because a holder looks up the block
  // only once, in its constructor.
  if (!data_block(window) && !make_data(window, edited_file())) return 0;
  Data d(window);
  if (!d) return 0;
  stw_row_metrics(window, &d->row_height, &d->text_height);
  win::RECT client{};
  win::GetClientRect(window, &client);
  const int height = client.bottom - client.top;
  // A client height of 100 with rows of 16 gives 6 whole rows and a rest of 4; the 12-pixel box
  // then sits 2 pixels below the top of its row.
  d->rows = height / d->row_height;
  d->box_top = (d->row_height - kBoxSize) / 2;
  d->position = std::min(d->position, scroll_limit(d.operator->()));
  // Whole rows only: the window loses the part row at its foot.
  const int rest = height % d->row_height;
  if (rest) {
    win::RECT outer{};
    win::GetWindowRect(window, &outer);
    // SetWindowPos takes the outer size, so the rest is taken from the window rectangle, not the
    // client one. A layout at the new size with the same row height finds no rest and does not
    // shrink the window again.
    win::SetWindowPos(window, win::HWND{}, 0, 0, outer.right - outer.left, outer.bottom - outer.top - rest,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
  if (win::HWND bar = win::GetDlgItem(window, STW_SCROLL_BAR_ID)) {
    const int width = win::GetSystemMetrics(win::SM_CXVSCROLL);
    // The bar reaches one pixel beyond the client area at the top, right and bottom: for a height
    // of 96 it runs from -1 to 97.
    win::MoveWindow(bar, client.right - width + 1, -1, width, height - rest + 2, 1);
  }
  set_bar(window, d.operator->());
  return 1;
}

void stw_paint(win::HWND window, win::HDC dc) {
  Data d(window);
  if (!d || d->row_height <= 0) return;
  const win::RECT area = list_area(window);
  // The items stay locked through the loop because wbs_element hands out a pointer into them.
  wbs_lock(&d->items);
  for (int top = 0, index = d->position + 1; top < area.bottom && index <= static_cast<int>(d->items.count);
       top += d->row_height, ++index) {
    const auto* item = static_cast<const StwItem*>(wbs_element(&d->items, static_cast<uint32_t>(index)));
    const win::RECT box{kBoxLeft, top + d->box_top, kBoxRight + 1, top + d->box_top + kBoxSize + 1};
    dlg_draw_bevel(dc, box, 0, true, false, true, win::RGB(255, 255, 255));
    if (item->mark == STW_ALL || item->mark == STW_PART)
      sym_blit(dc, item->mark == STW_ALL ? STW_MARK_ALL : STW_MARK_PART, box.left, box.top, SYM_MODE_AND);
    char name[STW_NAME_MAX + 1] = {};
    sa_get_string(&d->names, item->name, name, sizeof name);
    fstk_text_out(dc, 1, STW_TEXT_LEFT, top + d->text_height - 1, name, static_cast<int>(std::strlen(name)));
  }
  wbs_unlock(&d->items);
}

void stw_scroll(win::HWND window, win::HWND, int position, int code) {
  // These are the Windows scroll bar codes: lines (0, 1), pages (2, 3), the thumb (4, 5, which
  // take the position given), top and bottom (6, 7). Code 8, the end of scrolling, changes
  // nothing.
  if (code < 0 || code > 7) return;
  int old = 0, now = 0, row = 0;
  {
    Data d(window);
    if (!d) return;
    const int limit = scroll_limit(d.operator->());
    old = d->position;
    switch (code) {
      case 0:
        now = old - 1;
        break;
      case 1:
        now = old + 1;
        break;
      case 2:
        now = old - d->rows;
        break;
      case 3:
        now = old + d->rows;
        break;
      case 6:
        now = 0;
        break;
      case 7:
        now = limit;
        break;
      default:
        now = position;
        break;
    }
    // With 10 items, 4 rows and position 5, a page down asks for 9 and gets 6. An unchanged
    // position returns early, without redrawing.
    now = std::clamp(now, 0, limit);
    if (now == old) return;
    d->position = now;
    row = d->row_height;
    set_bar(window, d.operator->());
  }
  const win::RECT area = list_area(window);
  // Only the uncovered strip needs painting. Going from 5 to 6 with rows of 16 moves the pixels by
  // -16, that is up.
  win::ScrollWindow(window, 0, (old - now) * row, &area, &area);
  win::UpdateWindow(window);
}

void stw_mouse(win::HWND window, int x, int y, uint32_t message) {
  if (message != win::WM_LBUTTONDOWN) return;
  win::RECT client{};
  win::GetClientRect(window, &client);
  if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) return;
  StwItem item{};
  {
    Data d(window);
    if (!d || d->row_height <= 0) return;
    // The whole row is clickable, not just its box: with rows of 16 and position 3, y = 40 is row
    // 2 of the view and so item 6. Below the last item wbs_get fails and the click is dropped.
    const int index = y / d->row_height + d->position + 1;
    if (index < 1 || !wbs_get(&d->items, static_cast<uint32_t>(index), &item) || !item.mark) return;
  }
  // The data is let go first: applying the style reports back through the
  // listener, which changes the list.
  tb_end_tool();
  // A style applied to only part of the selection is removed by a click, just like one applied to
  // all of it.
  if (item.mark == STW_EMPTY)
    tb_apply_text_style(item.style);
  else
    tb_remove_text_style(item.style);
}

int stw_state_changed(win::HGLOBAL state, void* context) {
  // The context is the window's handle value, widened to a pointer by stw_build when it registered
  // the listener.
  const win::HWND window{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context))};
  {
    Data d(window);
    if (!d || !state) return 0;
    for (int s = ssa_next_diff(d->state, state, 0); s > 0; s = ssa_next_diff(d->state, state, s)) {
      if (!listed(s, d->file)) continue;
      const uint32_t mark = mark_for(ssa_get(state, s));
      if (const uint32_t i = find_item(d.operator->(), s)) {
        StwItem item{};
        wbs_get(&d->items, i, &item);
        item.mark = mark;
        wbs_put(&d->items, i, &item);
      } else {
        append_item(d.operator->(), s, d->file, mark);  // not sorted in
      }
    }
    // The copy is replaced only after the loop, which finds the changed styles by comparing it
    // with the new state.
    ssa_copy(d->state, state);
  }
  win::InvalidateRect(window, nullptr, 1);
  return 1;
}

void stw_style_added_or_removed(int style, int file, bool added) {
  // The kind is read from the table for a removal too, so the call has to come while the slot
  // still gives it.
  if (style == 1 || ts_style_kind(style, file) != kStyleKindText) return;
  win::HWND window = wl_first_window_of_kind(kStylesPaletteKind);
  if (!window || !data_block(window)) return;
  {
    Data d(window);
    if (!d || !wbs_is_valid(&d->items)) return;
    if (added) {
      // Only the edited file's styles are listed.
      if (file != d->file || find_item(d.operator->(), style)) return;
      if (!append_item(d.operator->(), style, file, mark_for(ssa_get(d->state, style)))) return;
      sort_items(d.operator->());
    } else if (const uint32_t i = find_item(d.operator->(), style)) {
      // Only the item goes; its name stays in the string array until the next build or the end of
      // the list.
      wbs_delete(&d->items, i);
    }
    d->position = std::min(d->position, scroll_limit(d.operator->()));
    set_bar(window, d.operator->());
  }
  win::InvalidateRect(window, nullptr, 1);
  win::UpdateWindow(window);
}

void stw_destroy(win::HWND window) {
  win::HGLOBAL block = data_block(window);
  if (!block) return;
  {
    Data d(window);
    if (d) {
      ssa_free(d->state);
      void* context = nullptr;
      // The listener is taken out only if it is still this window's, so that another window's
      // registration is left standing.
      if (tb_style_callback(0, &context) == stw_state_changed &&
          context == reinterpret_cast<void*>(static_cast<uintptr_t>(window.v)))
        tb_set_style_callback(nullptr, nullptr, 0);
      sa_free(&d->names);
      wbs_free(&d->items);
    }
  }
  // The holder's scope has ended by now, so the block is unlocked before it is freed. Clearing the
  // word afterwards makes a second call return at once.
  mem_free(block);
  win::SetWindowLongA(window, 0, 0);
}

int stw_item_count(win::HWND window) {
  Data d(window);
  return d && wbs_is_valid(&d->items) ? static_cast<int>(wbs_count(&d->items)) : 0;
}

bool stw_item(win::HWND window, int index, StwItem* item, char* name, int size) {
  Data d(window);
  StwItem got{};
  if (!d || index < 1 || !wbs_get(&d->items, static_cast<uint32_t>(index), &got)) return false;
  if (item) *item = got;
  if (name && size > 0) sa_get_string(&d->names, got.name, name, static_cast<uint32_t>(size));
  return true;
}

int stw_scroll_position(win::HWND window) {
  Data d(window);
  return d ? d->position : 0;
}

int stw_whole_rows(win::HWND window) {
  Data d(window);
  return d ? d->rows : 0;
}
