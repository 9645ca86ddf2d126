// Flowline map drawing: lists, titles, branches, title lists, the level
// label, the divider, one icon alone, and the redraw requests.
#include "shell/mapdraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fileops/pending.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "text/fontstk.h"
#include "win/gdi_region.h"

namespace {

// kAttrBranch holds one of the kBranch values below and decides both the marker under a response
// and whether its flow goes on. kAttrStatus picks the status symbol of a title row.
constexpr IconAttrKey kAttrBranch = 0x01000430;
constexpr IconAttrKey kAttrStatus = 0x0100020C;
constexpr int kBranchTryAgain = 0, kBranchExit = 1, kBranchContinue = 2, kBranchReturn = 3;
constexpr int kMessageFull = 22;
constexpr int kWordMemory = 2;
constexpr int kStringLevel = 7020;

// The brush and pen are made as a pair in the system colours of that moment and kept between
// paints. A changed system colour shows only after map_make_pens runs again.
win::HBRUSH g_brush{};
win::HPEN g_pen{};
// Set at the first failed allocation and cleared by the next paint that gets its block, so a run
// of failing paints shows one message. The counter below goes up with each failure and is not
// reset.
bool g_memory_reported = false;
int g_memory_failures = 0;

const MapMetrics& M() {
  return g_map_metrics;
}

// Printing takes the stock white brush, so paper stays white whatever the window colour is, and a
// stock object needs no deletion. On the screen the brush is made on first use, which also makes
// the pen.
win::HBRUSH window_brush(int print) {
  if (print) return win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
  if (!g_brush) map_make_pens();
  return g_brush;
}

// LineTo leaves out its end point, so a line from x 10 to x 20 covers pixels 10 to 19. The
// coordinates in the callers count on this.
void line(win::HDC dc, int x1, int y1, int x2, int y2) {
  win::MoveToEx(dc, x1, y1, nullptr);
  win::LineTo(dc, x2, y2);
}

// Blanks a piece of the background so that lines already drawn don't show through a symbol put
// there next. FillRect leaves out the right and bottom edges, so exactly width by height pixels
// are filled.
void strip(win::HDC dc, int left, int top, int width, int height, int print) {
  const win::RECT r{left, top, left + width, top + height};
  win::FillRect(dc, &r, window_brush(print));
}

bool link_broken(IconId icon) {
  return cl_library_link_state(icon) < 0;
}

// The icon's symbol with its hot spot at (x, y); answers its bottom.
int32_t draw_symbol(win::HDC dc, IconId icon, int32_t x, int32_t y, int print) {
  // The selected look belongs to the screen alone; a printed icon is drawn plain through the
  // scaled symbol path.
  if (!print) return map_draw_icon_symbol(dc, icon, map_icon_selected(icon), x, y, 0);
  const int s = map_icon_symbol(icon);
  sym_draw_scaled(dc, s, x, y, print);
  // The symbol's top is y less its hot spot, and its height is added to that. With a height of 20,
  // a hot spot of 10 and y at 100, the bottom is 110, where the flow line goes on.
  return y + sym_height(s) - sym_hotspot_y(s);
}

void draw_title(win::HDC dc, IconId icon, int32_t x, int32_t y, int print) {
  win::RECT r;
  const bool container = map_is_container(icon);
  const int32_t left = x + (container ? M().ContainerTitleX : M().TitleX);
  const int32_t base = y + (container ? M().ContainerTitleBaseline : M().TitleBaseline);
  // The box is measured with font 1 around the baseline, while the text itself is drawn in the
  // icon's own title font from the top of that box.
  r = {left, base - fstk_font_ascent(1), left + map_title_max_width(icon), base + fstk_font_descent(1)};
  if (link_broken(icon)) sym_draw_scaled(dc, 55, r.left, r.bottom - fstk_font_descent(1) - 1, print);
  // While a title is being edited its text is left out on the screen, but a print still has it.
  // The broken-link symbol is drawn before this test, so it stays visible during the edit.
  if (map_title_edit_icon() == icon && !print) return;
  // cut has three more bytes than title, room for the "..." that map_fit_title may add.
  char title[ND_TITLE_MAX + 1] = {}, cut[ND_TITLE_MAX + 4] = {};
  title_get(icon, title, sizeof title);
  const int font = map_title_font(icon);
  map_fit_title(dc, font, title, r.right - r.left, cut, sizeof cut);
  fstk_text_out_top(dc, font, r.left, r.top, cut, static_cast<int>(std::strlen(cut)));
}

// Draws the symbol where a branch leaves the branch line. Under an interaction it depends on the
// response type: types 2 to 11 take symbols 16 to 25, so type 5 gives 19, type 12 takes 79, and
// other types draw nothing. Other containers use symbol 78.
void draw_branch_symbol(win::HDC dc, IconId k, IconId a, int32_t x, int32_t y, int print) {
  int s = 78, width = 9;
  if (nd_icon_type(k) == ND_INTERACTION) {
    const int type = nd_icon_subtype(a);
    if (type >= 2 && type <= 11)
      s = 16 + type - 2;
    else if (type == 12)
      s = 79;
    else
      return;
    width = map_response_strip_width(type) + 2;
  }
  // The strip goes one pixel left of the symbol, two above and one below it. It wipes the branch
  // lines there, so it must come after them and before the symbol.
  strip(dc, x - sym_hotspot_x(s) - 1, y - sym_hotspot_y(s) - 2, width, sym_height(s) + 3, print);
  sym_draw_scaled(dc, s, x, y, print);
}

// Marks at the bottom line how a response goes on. Each strip cuts a gap in the line at y2, so
// this must run after the loop and exit lines are drawn. A continue response has no case here,
// because draw_branches gives it symbol 28 near the branch line instead.
void draw_branch_marker(win::HDC dc, IconId a, int32_t xc, int32_t y2, int print) {
  switch (nd_get_attr(a, kAttrBranch)) {
    case kBranchTryAgain:
      strip(dc, xc - 2, y2, 10, 2, print);
      sym_draw_scaled(dc, 26, xc, y2, print);
      break;
    case kBranchExit:
      strip(dc, xc - 7, y2, 10, 2, print);
      sym_draw_scaled(dc, 27, xc, y2, print);
      break;
    case kBranchReturn:
      strip(dc, xc - 2, y2, 5, 2, print);
      sym_draw_scaled(dc, 35, xc, y2, print);
      break;
    default:
      break;
  }
}

// Rows first to first + count - 1 (0-based) of a container's title list,
// the first in `r`, over a row area filled with the window colour.
void draw_title_rows(win::HDC dc, IconId k, int32_t first, int32_t count, win::RECT r, int print) {
  // A row height of at least 1 keeps an empty first rectangle from giving a zero height. The area
  // below covers all rows asked for, so rows past the last child come out blank.
  const int32_t rh = std::max<int32_t>(r.bottom - r.top, 1);
  const win::RECT area{r.left, r.top, r.right, r.top + count * rh};
  win::FillRect(dc, &area, window_brush(print));
  const bool interaction = nd_icon_type(k) == ND_INTERACTION;
  // Rows count from 0 but nd_nth_child_in counts from 1, hence the added 1.
  IconId a = nd_nth_child_in(first + 1, k, ND_LIST_MAIN);
  for (int32_t row = 0; row < count && a; ++row, a = nd_next_sibling(a)) {
    const int32_t top = r.top + row * rh;
    const int font = map_title_font(a);
    if (link_broken(a)) sym_draw_scaled(dc, 55, r.left + 10, top + rh - fstk_font_descent(font) - 1, print);
    if (interaction)
      sym_draw_scaled(dc, 41 + std::clamp<int>(nd_get_attr(a, kAttrStatus), 0, 2), r.left + 15, top + rh / 2,
                      print);
    // The row under edit keeps its link and status symbols and loses only its text; the loop still
    // moves on to the next sibling.
    if (map_title_edit_icon() == a && !print) continue;
    char title[ND_TITLE_MAX + 1] = {};
    title_get(a, title, sizeof title);
    fstk_text_out_top(dc, font, r.left + 20, top, title, static_cast<int>(std::strlen(title)));
  }
}

// Draws a container's title list in one of two ways: through the window's list control when there
// is one, or else as bare rows by draw_title_rows. Printing takes the second way because the box
// is left empty.
void draw_title_list(win::HDC dc, const MapView& v, const FlowlineEntry& e, int print) {
  const IconId k = e.icon;
  win::RECT list;
  map_title_list_rect_in(k, v, e.top, &list);
  const int32_t rh = map_title_row_height();
  const int n = nd_child_list_count(k, ND_LIST_MAIN);
  // The first row is held so that the last five titles can fill the list: with 8 titles it is at
  // most 3, and with 5 or fewer it is 0.
  const int top = std::clamp(map_attached_top(k), 0, std::max(n - 5, 0));
  ScrollingListBox box = print ? ScrollingListBox() : map_title_list_box(k);
  if (box && v.window) {
    // The window's list control, drawn with its bar.
    map_title_list_place(box, k, v, list);
    slb_paint(box, dc);
    return;
  }
  // Printing, or a view no window holds: the rows alone.
  win::FillRect(dc, &list, window_brush(print));
  // The smallest of three limits: the whole rows that fit, the titles left from the first row on,
  // and 5. A list 60 high with rows of 14 fits 4, so with 8 titles from row 3 on, 4 are drawn and
  // not 5.
  const int rows =
      std::min(std::max<int>((list.bottom - list.top) / std::max(rh, 1), 0), std::min(n - top, 5));
  draw_title_rows(dc, k, top, rows, {list.left, list.top, list.right, list.top + rh}, print);
}

}  // namespace

// The rows of a list control, drawn by the same code as the bare rows so that both look alike. The
// value carries the container's icon id, and the drawing is in screen mode.
void map_title_list_rows(ScrollingListBox, int32_t first, int32_t count, const win::RECT* first_rect,
                         win::HDC dc, int, intptr_t value) {
  draw_title_rows(dc, static_cast<IconId>(value), first, count, *first_rect, 0);
}

namespace {

// Draws the lines and icons of a container's branches from the layout in the entry. Columns count
// from 1 at x + c * ColumnPitch, with x on the flow line. The order matters: lines come first,
// then the strips and symbols that cover parts of them, and the response markers in a last pass.
void draw_branches(win::HDC dc, const MapView& v, const FlowlineEntry& e, int print) {
  const IconId k = e.icon;
  const MapMetrics& m = M();
  const int32_t x = v.scroll_x + m.FlowX, t = e.top;
  const int32_t yb = t + m.BranchY, ya = t + m.AttachedY, y2 = t + m.ContainerDepth, yt = t + m.BandTop;
  const int32_t xe = map_branch_end_at(k, v.scroll_x);
  const int type = nd_icon_type(k);
  if (e.moreBefore) sym_draw_scaled(dc, 31, x + m.BranchStartX, yb, print);
  if (e.branchColumns > 0) {
    // With branches hidden on the left, the line starts at column 1, beside symbol 31. On the
    // right it stops at the last branch column, unless an open loop with nothing hidden after it
    // carries it on to the branch end.
    const int32_t from = e.moreBefore ? x + m.ColumnPitch : x + m.BranchStartX;
    const int32_t to = e.openLoop && !e.moreAfter ? xe : x + e.branchColumns * m.ColumnPitch;
    line(dc, from, yb, to, yb);
  }
  if (e.moreAfter) sym_draw_scaled(dc, 31, x + 5 * m.ColumnPitch + 2, yb, print);
  IconId a = e.firstShown;
  for (int c = 1; c <= e.shownCount && a; ++c, a = nd_next_sibling(a)) {
    const int32_t xc = x + c * m.ColumnPitch;
    const int32_t sb = draw_symbol(dc, a, xc, ya, print);
    // A continue response gets neither the line down from the branch line nor the one to the
    // bottom line; symbol 28 stands below the branch line instead.
    if (type == ND_INTERACTION && nd_get_attr(a, kAttrBranch) == kBranchContinue) {
      sym_draw_scaled(dc, 28, xc, yb + sym_height(28) + 2, print);
    } else {
      // Columns past branchColumns have an icon but no line down to it. A framework's attached
      // icons also have no line below them, since their flow doesn't come back.
      if (c <= e.branchColumns) line(dc, xc, yb, xc, ya);
      if (type != ND_FRAMEWORK) line(dc, xc, sb, xc, y2);
    }
    if (type != ND_FRAMEWORK) draw_branch_symbol(dc, k, a, xc, yb, print);
  }
  // The way back starts at the right end on the branch line, and moves down to the bottom line
  // when some column loops. Column 0 means a loop symbol at the right end alone, a positive one a
  // line from that column, and a negative one no looping column.
  int32_t sx = xe, sy = yb;
  if (e.loopColumn == 0) {
    sym_draw_scaled(dc, 36, xe, y2, print);
    sy = y2;
  } else if (e.loopColumn > 0) {
    const int32_t xl = x + e.loopColumn * m.ColumnPitch;
    if (e.loopHiddenLeft) sym_draw_scaled(dc, 36, xl, y2, print);
    line(dc, xl, y2, xe, y2);
    sy = y2;
  }
  // The way back runs to the band's top, then left to the flow line, where symbol 32 ends it.
  if (e.loopColumn >= 0 || e.openLoop) {
    win::MoveToEx(dc, sx, sy, nullptr);
    win::LineTo(dc, xe, yt);
    win::LineTo(dc, x + 1, yt);
    sym_draw_scaled(dc, 32, x + 1, yt, print);
    if (e.openLoop) {
      // The vertical line just drawn passes through here, so a one-pixel column is wiped before
      // symbol 33 goes in. The short line after it joins the symbol to the branch line again.
      strip(dc, xe, yb - sym_height(33) - 2, 1, sym_height(33) + 2, print);
      sym_draw_scaled(dc, 33, xe, yb, print);
      line(dc, xe - 7, yb, xe, yb);
    }
  }
  // As with the loop, column 0 draws only a symbol, here on the flow line, a positive column draws
  // a line from that column back to the flow line, and a negative one draws neither.
  if (e.exitColumn == 0) {
    sym_draw_scaled(dc, 34, x, y2, print);
  } else if (e.exitColumn > 0) {
    const int32_t from = x + e.exitColumn * m.ColumnPitch;
    line(dc, from, y2, x, y2);
    if (e.exitHiddenRight) sym_draw_scaled(dc, 34, from, y2, print);
  }
  if (e.exitArrow) sym_draw_scaled(dc, 32, x, y2, print);
  if (type == ND_INTERACTION) {
    // A second pass over the same icons, because the loop and exit lines along y2 would otherwise
    // run over the markers.
    a = e.firstShown;
    for (int c = 1; c <= e.shownCount && a; ++c, a = nd_next_sibling(a))
      draw_branch_marker(dc, a, x + c * m.ColumnPitch, y2, print);
  }
}

void draw_level_label(win::HDC dc, const MapView& v, int list, const win::RECT& pane,
                      const win::RECT& paint) {
  int kind = ND_LIST_MAIN;
  const int level = map_level(v.map, list, &kind);
  char format[64] = {}, text[80] = {};
  str_load_resource(format, sizeof format, kStringLevel,
                    kind == ND_LIST_ENTRY  ? 1
                    : kind == ND_LIST_EXIT ? 2
                                           : 0);
  std::snprintf(text, sizeof text, format, level);
  const int n = static_cast<int>(std::strlen(text));
  const int32_t top = v.scroll_y + pane.top + M().LevelLabelTop;
  // A label wholly above the area being painted is not drawn.
  if (top + fstk_font_height(1) < paint.top) return;
  // The label is set against the pane's right edge, but in a narrow pane it stops at
  // LevelLabelMinX rather than sliding further left.
  const int32_t left =
      std::max(pane.right - fstk_text_width(dc, 1, text, n) - M().LevelLabelGap, M().LevelLabelMinX);
  fstk_text_out_top(dc, 1, left, top, text, n);
}

// Draws one list from its start symbol to its end symbol. The layout fills entries, which ends
// with an entry whose icon is 0, and overwrites what an earlier list left there.
void draw_list(win::HDC dc, const MapView& v, int list, FlowlineEntry* entries, const win::RECT& paint,
               int print) {
  win::RECT pane;
  map_pane_rect(v.map, list, &pane);
  map_layout_list(v, map_list_head(v.map, list), entries, pane, paint);
  const int32_t x = v.scroll_x + pane.left + M().FlowX;
  int32_t y = v.scroll_y + pane.top + M().FlowTop;
  sym_draw_scaled(dc, 0, x, y, print);
  bool open = true;
  for (FlowlineEntry* e = entries; e->icon; ++e) {
    // The line down to an icon depends on the entry before it: one with flowEnds set leaves a gap.
    // This runs for entries outside the painted area too, since their lines may cross it.
    if (open) {
      line(dc, x, y, x, e->top);
      sym_draw_scaled(dc, 30, x, e->top, print);
    }
    if (e->visible) {
      draw_symbol(dc, e->icon, x, e->top, print);
      draw_title(dc, e->icon, x, e->top, print);
      if (e->shownCount > 0) {
        draw_branches(dc, v, *e, print);
        draw_title_list(dc, v, *e, print);
      }
    }
    y = e->bottom;
    open = !e->flowEnds;
  }
  // The end symbol stands 11 above the pane's bottom, or 5 below the last entry if that is lower.
  // With a bottom of 300, a last entry ending at 200 gives 289, and one ending at 290 gives 295.
  const int32_t end = std::max(pane.bottom - 11, y + 5);
  if (open) line(dc, x, y, x, end);
  sym_draw_scaled(dc, 1, x, end, print);
}

}  // namespace

// Frees the old pair first, so it can be called again to take up new system colours without losing
// the earlier objects.
void map_make_pens() {
  map_free_pens();
  g_brush = win::CreateSolidBrush(win::GetSysColor(win::COLOR_WINDOW));
  g_pen = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(win::COLOR_WINDOWTEXT));
}

void map_free_pens() {
  if (g_brush) win::DeleteObject(g_brush);
  if (g_pen) win::DeleteObject(g_pen);
  // Cleared handles make window_brush and map_draw_view build the pair again at their next use.
  g_brush = {};
  g_pen = {};
}

// Copies the title whole if it fits. Otherwise it finds the longest beginning that fits, gives up
// three more characters and adds "...": if 12 of 20 characters fit, the result is 9 and the dots.
// When three or fewer fit, only the dots remain.
void map_fit_title(win::HDC dc, int font, const char* title, int width, char* out, int size) {
  const int n = static_cast<int>(std::strlen(title));
  std::snprintf(out, static_cast<size_t>(size), "%s", title);
  if (fstk_text_width(dc, font, title, n) <= width) return;
  int fit = n;
  while (fit > 0 && fstk_text_width(dc, font, title, fit) > width) --fit;
  fit = std::max(fit - 3, 0);
  std::snprintf(out, static_cast<size_t>(size), "%.*s...", fit, title);
}

namespace {
// Of the two flags the one standing higher goes first, the paste hand last.
void draw_marks(win::HDC dc, win::HWND window, const win::RECT& paint) {
  win::RECT start{}, stop{};
  const bool has_start = mark_rect(MARK_START, &start);
  const bool has_stop = mark_rect(MARK_STOP, &stop);
  // A mark drawn later covers an earlier one where they overlap. With equal tops the start mark
  // goes first.
  const bool stop_first = has_stop && (!has_start || stop.top < start.top);
  mark_draw(window, stop_first ? MARK_STOP : MARK_START, dc, &paint);
  mark_draw(window, stop_first ? MARK_START : MARK_STOP, dc, &paint);
  mark_draw(window, MARK_PASTE, dc, &paint);
}
}  // namespace

// With invert the lines flip the pixels under them, so drawing them again at the same place
// restores those pixels. The long line ends short of the block at the right; if they overlapped,
// the shared pixels would be flipped twice.
void map_draw_divider(win::HDC dc, const win::RECT& p, bool invert) {
  const int old = invert ? win::SetROP2(dc, win::R2_NOT) : 0;
  const int32_t y = p.top - 2;
  line(dc, p.left, y, p.right - 16, y);
  sym_draw_scaled(dc, 32, p.right, y, 0);
  for (int32_t hy = p.top - 5; hy < p.top + 1; ++hy) line(dc, p.right - 15, hy, p.right, hy);
  if (invert) win::SetROP2(dc, old);
}

// Draws all lists of a map over a background the caller has already filled, and answers false if
// there was no memory for the layout. The entries are shared by the lists in turn, so each must be
// laid out and drawn before the next.
bool map_draw_view(const MapView& v, win::HDC dc, const win::RECT& paint, int print) {
  // One block of entries for the whole paint; without it only the
  // background is painted and the author is told once.
  win::HGLOBAL block = mem_alloc(static_cast<uint32_t>((MAP_MAX_ENTRIES + 1) * sizeof(FlowlineEntry)), 0);
  auto* entries = block ? static_cast<FlowlineEntry*>(mem_lock(block)) : nullptr;
  if (!entries) {
    if (block) mem_free(block);
    win::FillRect(dc, &paint, window_brush(print));
    ++g_memory_failures;
    if (!g_memory_reported) {
      g_memory_reported = true;
      show_message(kMessageFull, kWordMemory);
    }
    return false;
  }
  g_memory_reported = false;
  if (!g_pen) map_make_pens();
  // The old pen must go back before returning: map_free_pens may delete g_pen later, and a pen
  // still selected in a device context can't be deleted.
  win::HGDIOBJ old_pen = win::SelectObject(dc, g_pen);
  win::SetTextColor(dc, win::GetSysColor(win::COLOR_WINDOWTEXT));
  win::SetBkColor(dc, print ? win::RGB(255, 255, 255) : win::GetSysColor(win::COLOR_WINDOW));
  const bool framework = nd_icon_type(v.map) == ND_FRAMEWORK;
  for (int list = map_first_list(v.map); list <= map_last_list(v.map); ++list) {
    win::RECT pane;
    map_pane_rect(v.map, list, &pane);
    int saved = 0;
    // A framework shows several panes, so each is clipped to keep its drawing out of the others.
    // RestoreDC lifts the clip again before the next pane, as clips would otherwise intersect to
    // nothing, and before the divider.
    if (framework) {
      saved = win::SaveDC(dc);
      win::IntersectClipRect(dc, pane.left, pane.top, pane.right, pane.bottom);
    }
    draw_level_label(dc, v, list, pane, paint);
    draw_list(dc, v, list, entries, paint, print);
    if (framework) win::RestoreDC(dc, saved);
  }
  if (framework) {
    win::RECT exit_pane;
    map_pane_rect(v.map, ND_LIST_EXIT, &exit_pane);
    map_draw_divider(dc, exit_pane, false);
  }
  // Marks belong to a window; prints and views without a window leave them out.
  if (!print && v.window) draw_marks(dc, v.window, paint);
  win::SelectObject(dc, old_pen);
  mem_unlock(block);
  mem_free(block);
  return true;
}

// Takes the scroll position from the window's view but draws the map given, even if the view holds
// another one. A window without a view is drawn unscrolled.
void map_draw(win::HWND window, win::HDC dc, IconId map, const win::RECT& paint, int print) {
  const MapView* v = map_view_of_window(window);
  MapView view = v ? *v : MapView{map, 0, 0, window};
  view.map = map;
  map_draw_view(view, dc, paint, print);
}

void map_paint(win::HWND window, win::HDC dc, const win::RECT& paint) {
  const MapView* v = map_view_of_window(window);
  // The background must be filled here, since map_draw_view does so only when it runs out of
  // memory. A window without a view gets just the background.
  win::FillRect(dc, &paint, window_brush(0));
  if (v) map_draw_view(*v, dc, paint, 0);
}

// Answers the map's full size and draws only when print is set, so a call with print 0 just
// measures.
win::SIZE map_draw_into(win::HDC dc, IconId map, int print) {
  int32_t w = 0, h = 0;
  map_client_size(map, &w, &h);
  if (print) {
    // A map whose window is closed has no title lists: give its containers
    // entries for the drawing and take away only those afterwards, so that
    // open windows keep their lists' first rows.
    std::vector<IconId> added;
    for (int list = map_first_list(map); list <= map_last_list(map); ++list) {
      for (IconId i = map_list_head(map, list); i; i = nd_next_sibling(i)) {
        if (!map_is_container(i) || map_attached_known(i)) continue;
        map_set_attached_top(i, 0);
        added.push_back(i);
      }
    }
    // A view without a window has no scroll and sends draw_title_list to the bare rows.
    const MapView v{map, 0, 0, {}};
    map_draw_view(v, dc, {0, 0, w, h}, print);
    for (IconId i : added) map_forget_attached(i);
  }
  return {w, h};
}

void map_draw_icon_alone(win::HDC dc, IconId icon, int print, int x0, int y0) {
  const bool attached = nd_is_attached(icon);
  const IconId parent = nd_parent(icon);
  const int ptype = nd_icon_type(parent);
  const bool response = attached && ptype == ND_INTERACTION;
  const bool path = attached && ptype == ND_DECISION;
  const int type = nd_icon_type(icon);
  // Responses and paths start lower, at 16, because their branch symbol stands 10 above the icon.
  const int m = response || path ? 16 : type == ND_INTERACTION ? 10 : 12;
  const int32_t x = x0 + 19, y = y0 + m;
  const bool is_continue = response && nd_get_attr(icon, kAttrBranch) == kBranchContinue;
  // Tells whether flow leaves an icon downwards. A navigate icon ends it. An interaction with
  // children lets it through only if ans_all_perpetual holds or one of its responses has the exit
  // branch; other icons pass it on.
  auto flow_continues = [](IconId i) {
    if (!i || nd_icon_type(i) == ND_NAVIGATE) return false;
    if (nd_icon_type(i) != ND_INTERACTION || !nd_first_child(i)) return true;
    if (ans_all_perpetual(i)) return true;
    for (IconId r = nd_first_child(i); r; r = nd_next_sibling(r)) {
      if (nd_get_attr(r, kAttrBranch) == kBranchExit) return true;
    }
    return false;
  };
  const IconId before = nd_prev_sibling(icon);
  const bool root = !parent;
  // A line comes in from above for an attached icon, one without a parent, or one whose sibling
  // before it lets the flow through. A first child that isn't attached has no sibling before it
  // and gets none.
  if ((attached || root || (before && flow_continues(before))) && !is_continue) {
    line(dc, x, y0 + 4, x, y);
    if (!attached) sym_draw_scaled(dc, 30, x, y, print);
  }
  const int32_t bottom = draw_symbol(dc, icon, x, y, print);
  if (map_is_container(icon) && nd_first_child(icon)) line(dc, x0 + 29, y + 10, x0 + 35, y + 10);
  if (is_continue)
    sym_draw_scaled(dc, 57, x, bottom, print);
  else if (flow_continues(icon))
    line(dc, x, bottom, x, y0 + 37);
  if (response || path) draw_branch_symbol(dc, parent, icon, x, y - 10, print);
  if (response)
    draw_branch_marker(dc, icon, x, nd_get_attr(icon, kAttrBranch) == kBranchReturn ? y0 + 34 : y0 + 36,
                       print);
}

namespace {
void invalidate(const MapView* v, const win::RECT& r, bool erase = true) {
  if (v && v->window) win::InvalidateRect(v->window, &r, erase);
}
// The view to draw an icon's part again in; none while an edit bracket
// holds its window (drawn whole at the bracket's end).
const MapView* view_of_icon(IconId icon) {
  // An attached icon is looked up through its container, whose flowline decides which map shows
  // it.
  IconId owner = nd_flowline_owner(nd_is_attached(icon) ? nd_parent(icon) : icon);
  const MapView* v = map_view_of(owner);
  return v && mu_edit_holds(v->window) ? nullptr : v;
}
void pane_of(const MapView* v, IconId icon, win::RECT* pane) {
  map_pane_rect(v->map, map_list_of_icon(v->map, icon), pane);
}
}  // namespace

// Redraws the whole band of the icon's container, or of the icon itself if it isn't attached,
// because a changed branch can move loop and exit lines across all columns.
void map_redraw_icon_symbol(win::HWND, IconId icon) {
  const IconId k = nd_is_attached(icon) ? nd_parent(icon) : icon;
  const MapView* v = view_of_icon(k);
  if (!v) return;
  win::RECT pane;
  pane_of(v, k, &pane);
  const int32_t top = map_icon_y(k);
  win::RECT r{pane.left, top + M().BandTop - M().RedrawMargin, pane.right,
              top + M().ContainerDepth + M().RedrawMargin};
  // An interaction's area reaches down to the next icon, or to the pane's bottom. That takes in
  // the flow line between them, which draw_list leaves out when the entry ends the flow.
  if (nd_icon_type(k) == ND_INTERACTION) {
    const IconId next = nd_next_sibling(k);
    r.bottom = std::max(r.bottom, next ? map_icon_y(next) : pane.bottom);
  }
  invalidate(v, r);
}

void map_redraw_icon(IconId icon) {
  if (nd_is_attached(icon)) {
    map_redraw_icon_symbol(win::HWND(), nd_parent(icon));
    return;
  }
  const MapView* v = view_of_icon(icon);
  if (!v) return;
  win::RECT pane;
  pane_of(v, icon, &pane);
  // Everything from the icon to the pane's bottom is redrawn, as a change here can shift what
  // follows. For a container the top moves by BandTop to take in the way back drawn at that
  // offset.
  int32_t top = map_icon_y(icon) - M().RedrawMargin;
  if (map_is_container(icon)) top += M().BandTop;
  invalidate(v, {pane.left, top, pane.right, pane.bottom});
}

void map_redraw_icon_title(IconId icon) {
  // The text is brought up to date before the view is looked up, so it happens even when nothing
  // can be redrawn.
  map_title_sync_text(icon);
  const MapView* v = view_of_icon(icon);
  if (!v) return;
  win::RECT r;
  if (nd_is_attached(icon)) {
    // An attached icon's title is a row of its container's list, so the whole list is redrawn.
    map_title_list_rect(nd_parent(icon), &r);
  } else {
    map_title_rect(icon, &r);
  }
  invalidate(v, {r.left - M().RedrawMargin, r.top - M().RedrawMargin, r.right + M().RedrawMargin,
                 r.bottom + M().RedrawMargin});
}

void map_redraw_branches(IconId k) {
  const MapView* v = view_of_icon(k);
  if (!v) return;
  win::RECT pane;
  pane_of(v, k, &pane);
  const int32_t top = map_icon_y(k);
  // A rectangle's right edge is left out, so the added 1 keeps the pixel column at the branch end
  // in.
  invalidate(v, {pane.left, top + M().BandTop - M().RedrawMargin, map_branch_end_x(k) + M().RedrawMargin + 1,
                 top + M().ContainerDepth + M().RedrawMargin});
}

void map_redraw_icon_area(win::HWND, IconId icon) {
  const MapView* v = view_of_icon(icon);
  const int32_t x = map_icon_x(icon);
  // An attached icon with an x of 0 is taken as having no place on the map now, and nothing is
  // redrawn.
  if (!v || (nd_is_attached(icon) && !x)) return;
  const int32_t top = map_icon_y(icon);
  const int32_t bottom = nd_icon_type(icon) == ND_DECISION ? top + M().ContainerDepth + M().RedrawMargin
                                                           : top + sym_height(map_icon_symbol(icon)) + 1;
  invalidate(v, {x - 13, top - M().RedrawMargin, x + 13, bottom});
}

// Paints over the symbol at once instead of asking for a redraw, so the icon stays gone until its
// area is next painted. The window test matters, as GetDC without a window gives the whole screen.
void map_erase_icon_symbol(IconId icon) {
  const MapView* v = view_of_icon(icon);
  if (!v || !v->window) return;
  const int32_t x = map_icon_x(icon), top = map_icon_y(icon);
  win::HDC dc = win::GetDC(v->window);
  const win::RECT r{x - 13, top - 4, x + 13, top + sym_height(map_icon_symbol(icon))};
  win::FillRect(dc, &r, window_brush(0));
  win::ReleaseDC(v->window, dc);
}

// A window given must be the one showing the icon; an empty one accepts whichever view is found.
void map_clear_icon_place(win::HWND window, IconId icon) {
  const MapView* v = view_of_icon(icon);
  if (!v || !v->window || (window && window != v->window)) return;
  if (nd_is_attached(icon) && !map_icon_x(icon)) return;
  map_erase_icon_symbol(icon);
}

void map_redraw_status_cell(IconId icon) {
  const IconId k = nd_parent(icon);
  const MapView* v = view_of_icon(k);
  if (!v) return;
  win::RECT list;
  map_title_list_rect(k, &list);
  // The sibling index counts from 1: index 7 with first row 3 is row 3. Rows outside 0 to 4 are
  // scrolled out of the list and need no redraw.
  const int row = nd_sibling_index(icon) - 1 - map_attached_top(k);
  if (row < 0 || row >= 5) return;
  const int32_t rh = map_title_row_height();
  // The cell is the 20 pixels left of the title text, holding the link and status symbols. It is
  // not erased first, since the painting fills the row's background itself.
  invalidate(v, {list.left, list.top + row * rh, list.left + 20, list.top + (row + 1) * rh}, false);
}

int map_paint_memory_failures() {
  return g_memory_failures;
}
