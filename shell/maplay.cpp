// Flowline map geometry: the walk, container layouts, panes, levels, hit
// testing and drop places of map windows.
#include "shell/maplay.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "text/fontstk.h"

// Converts the icon tree into window coordinates and window points back into icons. Registered
// views supply the scroll offsets and g_map_metrics the spacing, while the scroll position of a
// container's title list is kept apart, keyed by the container. Layout, y lookup, hit testing and
// drop placement all run the same cursor walk from the top of a pane, so a change of spacing in
// map_cursor_next reaches them together. A map must be registered with map_view_set before an icon
// or window can be looked up; until then the lookups mostly give zeros or empty rectangles.
MapMetrics g_map_metrics;

namespace {

constexpr IconAttrKey kAttrBranch = 0x01000430;
constexpr IconAttrKey kAttrTextEntryBreak = 0x01010102;
constexpr IconAttrKey kAttrDecisionRepeat = 0x020005E0;
constexpr IconAttrKey kAttrDecisionBranching = 0x02000318;

constexpr int kBranchTryAgain = 0;
constexpr int kBranchExit = 1;
constexpr int kBranchContinue = 2;
constexpr int kTextEntry = 2;
constexpr int kListBarWidth = 16;

std::vector<MapView> g_views;
// Per shown container: the first attached icon shown and its title list.
struct AttachedEntry {
  // Zero-based: the number of attached icons scrolled past. The setter keeps it from going
  // negative, but the upper limit depends on the current child count and is applied when a layout
  // is computed.
  int top = 0;
  ScrollingListBox box{};
};
// An entry owns its box, which is destroyed when it is replaced, forgotten or cleared.
std::map<IconId, AttachedEntry> g_attached_tops;

// An attached icon belongs to its container, so the container's flowline is looked up instead.
// Null when that flowline has no registered view.
const MapView* view_showing(IconId icon) {
  // The map whose window shows the flowline that holds the icon.
  IconId owner = nd_is_attached(icon) ? nd_flowline_owner(nd_parent(icon)) : nd_flowline_owner(icon);
  return owner ? map_view_of(owner) : nullptr;
}

// Capped at 32767 because the layout entry takes the count as 16 bits.
int16_t child_count(IconId container) {
  return static_cast<int16_t>(std::min(nd_child_list_count(container, ND_LIST_MAIN), 32767));
}

int32_t symbol_height(IconId icon) {
  return sym_height(map_icon_symbol(icon));
}

bool has_calculation(IconId icon) {
  return nd_get_len(icon, MAP_TAG_CALCULATION) > 0;
}

// The start of the walk of a pane and the walk's flowline x.
int32_t flow_x(const MapView& view) {
  return view.scroll_x + g_map_metrics.FlowX;
}

}  // namespace

// map_adjust_metrics changes the metrics in place and never shrinks them, so going to a smaller
// row height needs this reset first.
void map_reset_metrics() {
  g_map_metrics = MapMetrics{};
}

// Makes room for five title rows of height h plus 3 pixels within a container's depth. The
// shortfall is split: the band moves up by half and the depth grows by the rest. With depth 100, h
// 16 and BandTop 22, slack is 17 and d is 5, so the gap grows by 2, BandTop becomes 20 and the
// depth 103. The slack is then 20, equal to BandTop, so a repeated call with the same h changes
// nothing.
void map_adjust_metrics(int h) {
  MapMetrics& m = g_map_metrics;
  const int32_t slack = m.ContainerDepth - 5 * h - 3;
  if (slack >= m.BandTop) return;
  const int32_t d = m.BandTop - slack;
  const int32_t half = d / 2;
  m.ContainerGap += half;
  m.BandTop -= half;
  m.ContainerDepth += d - half;
}

int map_response_strip_width(int type) {
  static constexpr int kWidths[13] = {0, 0, 9, 9, 6, 9, 7, 9, 6, 7, 5, 7, 5};
  return type >= 0 && type <= 12 ? kWidths[type] : 0;
}

// Views are keyed by map, so setting one again replaces the old record instead of adding a second.
void map_view_set(const MapView& view) {
  for (MapView& v : g_views) {
    if (v.map == view.map) {
      v = view;
      return;
    }
  }
  g_views.push_back(view);
}
// Title list entries stay in g_attached_tops; map_forget_attached or map_views_clear drops them.
void map_view_remove(IconId map) {
  std::erase_if(g_views, [map](const MapView& v) { return v.map == map; });
}
// The pointer leads into g_views, so it must not be kept across map_view_set, map_view_remove or
// map_views_clear.
const MapView* map_view_of(IconId map) {
  for (const MapView& v : g_views) {
    if (v.map == map) return &v;
  }
  return nullptr;
}
const MapView* map_view_of_window(win::HWND window) {
  for (const MapView& v : g_views) {
    if (v.window == window) return &v;
  }
  return nullptr;
}
void map_views_clear() {
  g_views.clear();
  // The boxes have to be destroyed before the entries go, since clearing the map would merely lose
  // the handles.
  for (auto& [k, e] : g_attached_tops) slb_destroy(e.box);
  g_attached_tops.clear();
}

int map_attached_top(IconId container) {
  // Uses find rather than indexing, because indexing would create an entry and make
  // map_attached_known true.
  auto it = g_attached_tops.find(container);
  return it == g_attached_tops.end() ? 0 : it->second.top;
}
void map_set_attached_top(IconId container, int top) {
  AttachedEntry& e = g_attached_tops[container];
  e.top = std::max(top, 0);
  if (e.box) {
    // The row count is refreshed before scrolling, so the scroll works against the current number
    // of children.
    slb_set_rows(e.box, nd_child_list_count(container, ND_LIST_MAIN), map_title_row_height());
    slb_scroll_to_row(e.box, e.top, 0);
  }
}
void map_forget_attached(IconId container) {
  auto it = g_attached_tops.find(container);
  if (it == g_attached_tops.end()) return;
  slb_destroy(it->second.box);
  g_attached_tops.erase(it);
}
ScrollingListBox map_title_list_box(IconId container) {
  auto it = g_attached_tops.find(container);
  return it == g_attached_tops.end() ? ScrollingListBox() : it->second.box;
}
void map_title_list_place(ScrollingListBox box, IconId k, const MapView& v, const win::RECT& list) {
  const int n = nd_child_list_count(k, ND_LIST_MAIN);
  // The list's left is kept apart from the window's ScrollX, which the
  // control adds itself.
  slb_set_geometry(box, list.left - v.scroll_x, list.top, list.right - list.left, list.bottom - list.top, 1);
  slb_set_rows(box, n, map_title_row_height());
  // Keeps five rows filled where possible: with 8 children and a stored top of 6 the list scrolls
  // to 3. The inner max keeps the upper limit from falling below 0, which std::clamp does not
  // allow. The stored top is left unchanged.
  slb_scroll_to_row(box, std::clamp(map_attached_top(k), 0, std::max(n - 5, 0)), 0);
}
void map_set_title_list_box(IconId container, ScrollingListBox box) {
  AttachedEntry& e = g_attached_tops[container];
  // The entry takes over the box. Passing the box already held must not destroy it.
  if (e.box && e.box != box) slb_destroy(e.box);
  e.box = box;
}
bool map_attached_known(IconId container) {
  return g_attached_tops.contains(container);
}

bool map_is_container(IconId icon) {
  return nd_has_attached_icons(icon);
}

// With map_last_list this bounds the loops over panes. Outside a framework both give the main
// list, so such a loop runs once.
int map_first_list(IconId map) {
  return nd_icon_type(map) == ND_FRAMEWORK ? ND_LIST_ENTRY : ND_LIST_MAIN;
}
int map_last_list(IconId map) {
  return nd_icon_type(map) == ND_FRAMEWORK ? ND_LIST_EXIT : ND_LIST_MAIN;
}
IconId map_list_head(IconId map, int list) {
  return nd_first_child_in(map, list);
}

int map_list_of_icon(IconId map, IconId icon) {
  if (nd_icon_type(map) != ND_FRAMEWORK) return ND_LIST_MAIN;
  // Climbs to the ancestor that is a direct child of the map, so an attached or nested icon
  // reports the pane of the icon that carries it. If the climb never meets the map, the entry list
  // is the answer.
  for (IconId x = icon; x; x = nd_parent(x)) {
    IconId parent = nd_parent(x);
    if (parent == map) {
      int list = nd_child_list_of(map, x);
      return list == ND_LIST_EXIT ? ND_LIST_EXIT : ND_LIST_ENTRY;
    }
  }
  return ND_LIST_ENTRY;
}

void map_client_size(IconId map, int32_t* width, int32_t* height) {
  *width = g_map_metrics.MapWidth;
  *height = g_map_metrics.MapHeight;
  uint8_t b[8] = {};
  if (!map || nd_get_block(map, MAP_TAG_PLACEMENT, b, sizeof b) < sizeof b) return;
  // Width and height sit in bytes 4 to 7, low byte first: 0x80, 0x02 reads as 0x0280, or 640. A
  // missing or short block has already returned with the defaults.
  const int16_t w = static_cast<int16_t>(b[4] | b[5] << 8);
  const int16_t h = static_cast<int16_t>(b[6] | b[7] << 8);
  // A placement read from a file may hold anything: a size that cannot be a
  // window on this screen falls back to the default.
  if (w <= 0 || h <= 0 || w > win::GetSystemMetrics(win::SM_CXSCREEN) ||
      h > win::GetSystemMetrics(win::SM_CYSCREEN))
    return;
  *width = w;
  *height = h;
}

int32_t map_divider(IconId map) {
  uint8_t b[2] = {};
  if (nd_get_block(map, MAP_TAG_DIVIDER, b, sizeof b) < sizeof b) return g_map_metrics.DividerDefault;
  const int16_t y = static_cast<int16_t>(b[0] | b[1] << 8);
  // A stored 0 means no position was chosen, so it gives the default.
  return y ? y : g_map_metrics.DividerDefault;
}

int32_t map_divider_clamped(IconId map, int32_t client_height) {
  const int32_t y = map_divider(map);
  // Below 40 the limits 20 and height - 20 would cross, which std::clamp does not allow, so the
  // middle is used: height 30 gives 15, while height 300 limits y to 20 through 280.
  if (client_height < 40) return std::max(client_height / 2, 0);
  return std::clamp(y, 20, client_height - 20);
}

void map_set_divider(IconId map, int32_t y) {
  const int16_t v = static_cast<int16_t>(y);
  // Low byte first, matching how map_divider reads it. Values are cut to 16 bits, and storing 0
  // brings the default back.
  const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
  nd_put_block(map, MAP_TAG_DIVIDER, b, sizeof b);
}

void map_pane_rect(IconId map, int list, win::RECT* out) {
  int32_t w = 0, h = 0;
  map_client_size(map, &w, &h);
  *out = {0, 0, w, h};
  // The two framework panes leave the divider strip to neither: with the divider at 200 and a
  // thickness of 3, the upper pane ends at 197 and the lower one starts at 200.
  if (nd_icon_type(map) != ND_FRAMEWORK) return;
  const int32_t divider = map_divider(map);
  if (list == ND_LIST_EXIT)
    out->top = divider;
  else
    out->bottom = divider - g_map_metrics.DividerThickness;
}

bool map_divider_handle(IconId map, win::RECT* out) {
  if (nd_icon_type(map) != ND_FRAMEWORK) return false;
  win::RECT p;
  // The handle sits at the right end of the divider and reaches 5 pixels above the exit pane, so
  // it overlaps the area above that pane.
  map_pane_rect(map, ND_LIST_EXIT, &p);
  *out = {p.right - 15, p.top - 5, p.right, p.top + 1};
  return true;
}

void map_cursor_init(const MapView& view, FlowlineCursor* c, IconId first, int32_t pane_top) {
  *c = {};
  c->next = first;
  // Adding the pane's top makes the walk yield window coordinates, also for the lower framework
  // pane.
  c->next_start = view.scroll_y + g_map_metrics.FlowTop + pane_top;
}

// Steps to the next icon and works out its band, from start to next_start. An ordinary icon's band
// ends at its symbol's bottom: start 100, gap 10, height 32 and hotspot 4 give top 110 and
// next_start 138. A container's band has a fixed depth below top, whatever its symbol's height. At
// the end of the list the cursor is left on the last icon.
bool map_cursor_next(FlowlineCursor* c) {
  if (!c->next) return false;
  c->current = c->next;
  c->next = nd_next_sibling(c->current);
  c->start = c->next_start;
  const int symbol = map_icon_symbol(c->current);
  const int32_t h = sym_height(symbol), hy = sym_hotspot_y(symbol);
  if (map_is_container(c->current)) {
    c->top = c->start + g_map_metrics.ContainerGap;
    c->bottom = c->top + h - hy;
    c->next_start = c->top + g_map_metrics.ContainerDepth;
  } else {
    c->top = c->start + g_map_metrics.IconGap;
    c->bottom = c->next_start = c->top + h - hy;
  }
  return true;
}

// Expects icon, top, bottom and a childCount above 0 to be filled in already. Columns count from 1
// among the shown children. For the exit and loop columns, -1 means there is none and 0 that it
// exists but is scrolled out of view.
void map_layout_attached(FlowlineEntry* e) {
  const IconId k = e->icon;
  const int n = e->childCount;
  const int shown_max = g_map_metrics.ShownAttached;
  // With 8 children, 5 shown and a top of 2, the first shown is the third child, and since 2 is
  // below 8 - 5 there are more on both sides.
  const int top = n > shown_max ? std::clamp(map_attached_top(k), 0, n - shown_max) : 0;
  e->shownCount = static_cast<int16_t>(std::min(n, shown_max));
  e->firstShown = nd_nth_child_in(top + 1, k, ND_LIST_MAIN);
  e->moreBefore = top > 0;
  e->moreAfter = n > shown_max && top < n - shown_max;
  const int type = nd_icon_type(k);
  if (type == ND_FRAMEWORK) {
    e->branchColumns = e->shownCount;
    e->exitColumn = e->loopColumn = -1;
    return;
  }
  if (type == ND_DECISION) {
    e->branchColumns = e->shownCount;
    // A repeating decision loops back from column 1 and has no exit column. Otherwise the exit is
    // at the last shown column, and the attribute decides between an arrow and a line running down
    // to the container's full depth.
    if (nd_get_attr(k, kAttrDecisionRepeat) != 0) {
      e->loopColumn = 1;
      e->exitColumn = -1;
    } else {
      e->loopColumn = -1;
      e->exitColumn = e->shownCount;
      if (nd_get_attr(k, kAttrDecisionBranching) == 3)
        e->exitArrow = 1;
      else
        e->bottom = e->top + g_map_metrics.ContainerDepth;
    }
    return;
  }
  e->branchColumns = e->exitColumn = e->loopColumn = -1;
  e->openLoop = 1;
  bool unbroken = true, loops_or_continues = false;
  int i = 0;
  // Visits all children, not just the shown ones, because hidden responses also affect the exit,
  // the loop and where the line breaks.
  for (IconId r = nd_first_child_in(k, ND_LIST_MAIN); r; r = nd_next_sibling(r)) {
    ++i;
    // The visible column, or 0 when scrolled out: with top 2 and 5 shown, children 3 to 7 get
    // columns 1 to 5.
    const int16_t c = static_cast<int16_t>(i > top && i <= top + e->shownCount ? i - top : 0);
    const int b = nd_get_attr(r, kAttrBranch);
    if (b == kBranchExit) {
      // Keeps the rightmost visible exit; a hidden one raises -1 only to 0.
      e->exitColumn = std::max(e->exitColumn, c);
      if (!c && i > top) e->exitHiddenRight = 1;
    }
    if (b == kBranchTryAgain) {
      // Keeps the first visible column, so a 0 left by a hidden response may still be replaced but
      // a visible column may not.
      if (e->loopColumn <= 0) e->loopColumn = c;
      if (!c && i <= top) e->loopHiddenLeft = 1;
    }
    // Runs before the break test below, so the breaking response still gets its column. If the
    // break lies left of the view, branchColumns stays -1.
    if (c && unbroken) e->branchColumns = c;
    if (b == kBranchTryAgain || b == kBranchContinue) loops_or_continues = true;
    if (nd_icon_subtype(r) == kTextEntry && nd_get_attr(r, kAttrTextEntryBreak) && b != kBranchContinue) {
      unbroken = false;
      e->openLoop = 0;
    }
  }
  // When all responses are perpetual, the loop stays open only if one tries again or continues,
  // and an exit gets an arrow. Otherwise any exit, even one out of view, extends the line to full
  // depth, and without one the flow ends here.
  if (ans_all_perpetual(k)) {
    if (!loops_or_continues) e->openLoop = 0;
    if (e->exitColumn >= 0) e->exitArrow = 1;
  } else if (e->exitColumn >= 0) {
    e->bottom = e->top + g_map_metrics.ContainerDepth;
  } else {
    e->flowEnds = 1;
  }
}

namespace {
void fill_entry(const FlowlineCursor& c, const win::RECT& paint, FlowlineEntry* e) {
  std::memset(e, 0, sizeof *e);
  e->icon = c.current;
  e->top = c.top;
  e->bottom = c.bottom;
  // Zero would mean a column that exists out of view, so the cleared fields need -1. It is set
  // before map_layout_attached, which may leave some of them untouched.
  e->branchColumns = e->exitColumn = e->loopColumn = -1;
  const int32_t band_bottom = c.next_start + g_map_metrics.RedrawMargin;
  // Tests the whole band plus the redraw margin, not just the symbol, so titles and branches are
  // repainted too.
  e->visible = c.start < paint.bottom && band_bottom > paint.top;
  if (map_is_container(c.current)) {
    e->childCount = child_count(c.current);
    if (e->childCount > 0) map_layout_attached(e);
  }
}
}  // namespace

bool map_layout_list(const MapView& view, IconId first, FlowlineEntry* entries, const win::RECT& pane,
                     const win::RECT& paint) {
  FlowlineCursor c;
  map_cursor_init(view, &c, first, pane.top);
  int n = 0;
  bool whole = true;
  while (map_cursor_next(&c)) {
    // Tested after a successful step, so exactly MAP_MAX_ENTRIES icons still count as whole.
    if (n == MAP_MAX_ENTRIES) {
      whole = false;
      break;
    }
    fill_entry(c, paint, &entries[n++]);
  }
  // The zeroed entry ends the list, so the caller's array needs room for MAP_MAX_ENTRIES + 1
  // entries.
  std::memset(&entries[n], 0, sizeof entries[n]);
  return whole;
}

int map_shown_count(IconId container) {
  return std::min<int>(g_map_metrics.ShownAttached, nd_child_list_count(container, ND_LIST_MAIN));
}
bool map_has_scrolling_list(IconId container) {
  return nd_child_list_count(container, ND_LIST_MAIN) > 5;
}

int map_attached_column(IconId icon) {
  if (!nd_is_attached(icon)) return 0;
  const IconId k = nd_parent(icon);
  const int n = nd_child_list_count(k, ND_LIST_MAIN);
  const int shown = map_shown_count(k);
  // The same clamp as in map_layout_attached, so both agree on the columns. With top 2, the fourth
  // sibling is in column 2; a sibling out of view gives 0.
  const int top = n > shown ? std::clamp(map_attached_top(k), 0, n - shown) : 0;
  const int c = nd_sibling_index(icon) - top;
  return c >= 1 && c <= shown ? c : 0;
}

int32_t map_icon_x(IconId icon) {
  const MapView* v = view_showing(icon);
  if (!v) return 0;
  const int32_t x = flow_x(*v);
  if (!nd_is_attached(icon)) return x;
  const int c = map_attached_column(icon);
  // Zero tells the caller that the attached icon is scrolled out of view; map_symbol_rect relies
  // on this.
  return c ? x + c * g_map_metrics.ColumnPitch : 0;
}

int32_t map_icon_y(IconId icon) {
  if (nd_is_attached(icon)) return map_icon_y(nd_parent(icon)) + g_map_metrics.AttachedY;
  const MapView* v = view_showing(icon);
  if (!v) return 0;
  const IconId parent = nd_parent(icon);
  const int list = nd_child_list_of(parent, icon);
  win::RECT pane;
  map_pane_rect(v->map, list, &pane);
  FlowlineCursor c;
  map_cursor_init(*v, &c, nd_first_child_in(parent, list), pane.top);
  // An icon's y depends on the heights of all icons before it, so the walk starts at the list
  // head. An icon beyond the walk's limit gives 0.
  for (int n = 0; n <= MAP_MAX_ENTRIES && map_cursor_next(&c); ++n) {
    if (c.current == icon) return c.top;
  }
  return 0;
}

namespace {
void symbol_rect_at(IconId icon, int32_t x, int32_t y, win::RECT* out) {
  *out = {x - 9, y, x + 9, y + symbol_height(icon)};
}
void title_rect_at(IconId icon, int32_t x, int32_t y, win::RECT* out) {
  const bool container = map_is_container(icon);
  const int32_t left = x + (container ? g_map_metrics.ContainerTitleX : g_map_metrics.TitleX);
  const int32_t base = y + (container ? g_map_metrics.ContainerTitleBaseline : g_map_metrics.TitleBaseline);
  *out = {left, base - fstk_font_ascent(1), left + map_title_width(icon), base + fstk_font_descent(1)};
}
}  // namespace

int32_t map_branch_end_at(IconId k, int32_t scroll_x) {
  const MapMetrics& m = g_map_metrics;
  // One column past the last shown, or the title's end plus 10 when that is further right. With no
  // scroll, FlowX 40, pitch 30 and 3 shown, c is 160. With ContainerTitleX 20, a title 50 wide
  // ends at 120 and gives 160; one 150 wide gives 220, capped at 187 if ListX is 200.
  const int32_t c = scroll_x + m.FlowX + (map_shown_count(k) + 1) * m.ColumnPitch;
  const int32_t t = scroll_x + m.FlowX + m.ContainerTitleX + 10 + map_title_width(k);
  // The cap moves with the content, as the title list after it does.
  return t < c ? c : std::min(t, scroll_x + m.ListX - 13);
}
void map_title_list_rect_in(IconId k, const MapView& v, int32_t top, win::RECT* out) {
  const MapMetrics& m = g_map_metrics;
  win::RECT pane;
  map_pane_rect(v.map, map_list_of_icon(v.map, k), &pane);
  const int n = nd_child_list_count(k, ND_LIST_MAIN);
  *out = {v.scroll_x + pane.left + m.ListX, top + m.BandTop, pane.right, top + m.ContainerDepth + 1};
  if (n > 5) return;
  // A short list loses its missing rows and is centred in the band, 2 pixels lower. With 3
  // children and rows of 14, 28 pixels go: top moves down 16 and bottom up 12.
  const int32_t removed = (5 - n) * map_title_row_height();
  out->bottom -= removed;
  out->left = map_branch_end_at(k, v.scroll_x) + 10;
  out->left += 2;
  out->right += 2;
  out->top += removed / 2 + 2;
  out->bottom += removed / 2 + 2;
}

void map_symbol_rect(IconId icon, win::RECT* out) {
  const int32_t x = map_icon_x(icon);
  if (nd_is_attached(icon) && !x) {
    *out = {};
    return;
  }
  symbol_rect_at(icon, x, map_icon_y(icon), out);
}

int map_title_font(IconId icon) {
  return nd_library_link(icon) ? 12 : 1;
}

int32_t map_title_width(IconId icon) {
  char title[ND_TITLE_MAX + 1] = {};
  title_get(icon, title, sizeof title);
  return fstk_text_width(win::HDC(), map_title_font(icon), title, static_cast<int>(std::strlen(title)));
}

void map_title_rect(IconId icon, win::RECT* out) {
  title_rect_at(icon, map_icon_x(icon), map_icon_y(icon), out);
}

int32_t map_title_max_width(IconId icon) {
  const MapMetrics& m = g_map_metrics;
  // The 23 is the 10 and 13 from map_branch_end_at: a title this wide ends exactly at the cap
  // there, before the title list.
  return map_is_container(icon) ? m.ListX - m.FlowX - m.ContainerTitleX - 23 : 32000;
}

int32_t map_branch_end_x(IconId container) {
  const MapView* v = view_showing(container);
  return map_branch_end_at(container, v ? v->scroll_x : 0);
}

int32_t map_title_row_height() {
  return fstk_font_height(1);
}

void map_title_list_rect(IconId container, win::RECT* out) {
  const MapView* v = view_showing(container);
  if (!v) {
    *out = {};
    return;
  }
  map_title_list_rect_in(container, *v, map_icon_y(container), out);
}

// Counts the maps and guides above this map until a framework's entry or exit list ends the climb.
// A map inside a map in a framework's entry pane starts at 1, reaches 2 at its parent and returns
// 3 with the entry list as kind. Ancestors of other types add nothing.
int map_level(IconId map, int list, int* kind) {
  if (nd_icon_type(map) == ND_FRAMEWORK) {
    *kind = list;
    return 1;
  }
  int level = 1;
  IconId below = map;
  // Bounds the climb by the file's slot count, so a damaged parent chain that loops still ends.
  long budget = nd_slot_count(nd_id_file(map)) + 1;
  for (IconId a = nd_parent(map); a && budget-- > 0; below = a, a = nd_parent(a)) {
    const int type = nd_icon_type(a);
    if (type == ND_MAP || type == ND_GUIDE) {
      ++level;
    } else if (type == ND_FRAMEWORK) {
      const int l = nd_child_list_of(a, below);
      if (l == ND_LIST_ENTRY || l == ND_LIST_EXIT) {
        *kind = l;
        return level + 1;
      }
    }
  }
  *kind = ND_LIST_MAIN;
  return level;
}

namespace {
bool in_rect(const win::RECT& r, int x, int y) {
  // Right and bottom are exclusive, so a point on a shared edge belongs to one rectangle.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The title list: its bar, or the row's icon with the part of the row.
bool hit_title_list(const MapView& v, const FlowlineCursor& c, int x, int y, MapHit* out, bool* stop) {
  const IconId k = c.current;
  win::RECT list;
  map_title_list_rect_in(k, v, c.top, &list);
  if (!in_rect(list, x, y)) return false;
  int row = 0;
  if (ScrollingListBox box = map_title_list_box(k); box && v.window) {
    // The box is placed again before the test, since scrolling or changed children may have
    // outdated its geometry.
    map_title_list_place(box, k, v, list);
    int part = SLB_PART_NONE;
    int32_t n = 0;
    slb_hit_test(box, x, y, &part, &n, nullptr);
    if (part == SLB_PART_BAR) {
      *out = {MAP_HIT_LIST_BAR, k, list};
      return true;
    }
    // Makes the row relative to the top. With top 3, control row 5 becomes 2 and child number 6 is
    // looked up below. When no row is hit, the value makes that number 0, before the first child.
    row = part == SLB_PART_ROW ? n - map_attached_top(k) : -map_attached_top(k) - 1;
  } else {
    if (map_has_scrolling_list(k) && x >= list.right - kListBarWidth) {
      *out = {MAP_HIT_LIST_BAR, k, list};
      return true;
    }
    const int32_t rh = map_title_row_height();
    row = rh > 0 ? (y - list.top) / rh : 0;
  }
  const IconId icon = nd_nth_child_in(map_attached_top(k) + row + 1, k, ND_LIST_MAIN);
  // A point in the list but on no icon ends the whole test with an empty hit, so nothing behind
  // the list is found.
  if (!icon || !nd_is_valid_icon(icon)) {
    *out = {};
    *stop = true;
    return true;
  }
  if (x <= list.left + 20) {
    *out = {MAP_HIT_STATUS, icon, {}};
    return true;
  }
  // While the title is being edited the rest of its row counts as title; otherwise the hit ends
  // shortly after the text, and points beyond it go on to the column test.
  if (map_title_edit_icon() == icon || x < list.left + map_title_width(icon) + 20) {
    *out = {MAP_HIT_TITLE, icon, {}};
    return true;
  }
  return false;
}

bool hit_columns(const MapView& v, const FlowlineCursor& c, int x, int y, MapHit* out) {
  const IconId k = c.current;
  const int32_t fx = flow_x(v);
  // Shifts each column's zone 13 pixels left of its line. With a pitch of 30, column 2 covers 47
  // to 76 pixels right of the flowline.
  const int offset = x + 13 - fx;
  if (offset < 0) return false;
  const int col = offset / g_map_metrics.ColumnPitch;
  if (col < 1 || col > map_shown_count(k)) return false;
  const int n = nd_child_list_count(k, ND_LIST_MAIN);
  const int top = n > map_shown_count(k) ? std::clamp(map_attached_top(k), 0, n - map_shown_count(k)) : 0;
  const IconId icon = nd_nth_child_in(top + col, k, ND_LIST_MAIN);
  if (!icon) return false;
  const int32_t xc = fx + col * g_map_metrics.ColumnPitch, yc = c.top + g_map_metrics.AttachedY;
  win::RECT s;
  symbol_rect_at(icon, xc, yc, &s);
  if (in_rect(s, x, y)) {
    *out = {MAP_HIT_SYMBOL, icon, s};
    return true;
  }
  if (has_calculation(icon) && in_rect({xc - 9, yc - 7, xc + 1, yc}, x, y)) {
    *out = {MAP_HIT_CALC, icon, {}};
    return true;
  }
  const int type = nd_icon_type(k);
  if ((type == ND_INTERACTION || type == ND_DECISION) && x >= s.left + 3 && x < s.right - 3) {
    // The lower zone goes first because the branch test below has no lower limit of its own and
    // would swallow the marker.
    if (y >= c.top + g_map_metrics.BranchY + 6) {
      *out = {MAP_HIT_MARKER, icon, {}};
      return true;
    }
    if (y >= c.top + g_map_metrics.BranchY - 3) {
      *out = {MAP_HIT_BRANCH, icon, {}};
      return true;
    }
  }
  return false;
}

// One entry of the walk; true when the test has its answer.
bool hit_entry(const MapView& v, const FlowlineCursor& c, int x, int y, MapHit* out) {
  const IconId icon = c.current;
  const int32_t fx = flow_x(v);
  win::RECT r;
  symbol_rect_at(icon, fx, c.top, &r);
  if (in_rect(r, x, y)) {
    *out = {MAP_HIT_SYMBOL, icon, r};
    return true;
  }
  if (has_calculation(icon) && in_rect({fx - 9, c.top - 7, fx + 1, c.top}, x, y)) {
    *out = {MAP_HIT_CALC, icon, {}};
    return true;
  }
  title_rect_at(icon, fx, c.top, &r);
  // The edited title may outgrow its stored width, so the hit area widens to the most a title may
  // take.
  if (map_title_edit_icon() == icon) r.right = std::max(r.right, r.left + map_title_max_width(icon));
  if (in_rect(r, x, y)) {
    *out = {MAP_HIT_TITLE, icon, r};
    return true;
  }
  if (!map_is_container(icon) || nd_child_list_count(icon, ND_LIST_MAIN) == 0 || x < fx) return false;
  bool stop = false;
  // The list is tested before the columns, so it wins where they overlap.
  if (hit_title_list(v, c, x, y, out, &stop)) return true;
  return hit_columns(v, c, x, y, out);
}
}  // namespace

void map_hit_test_view(const MapView& v, int x, int y, MapHit* out) {
  *out = {};
  win::RECT handle;
  // Goes before the panes because the handle overlaps them.
  if (map_divider_handle(v.map, &handle) && in_rect(handle, x, y)) {
    *out = {MAP_HIT_DIVIDER, 0, handle};
    return;
  }
  for (int list = map_first_list(v.map); list <= map_last_list(v.map); ++list) {
    win::RECT pane;
    map_pane_rect(v.map, list, &pane);
    if (!in_rect(pane, x, y)) continue;
    FlowlineCursor c;
    map_cursor_init(v, &c, map_list_head(v.map, list), pane.top);
    for (int n = 0; n < MAP_MAX_ENTRIES && map_cursor_next(&c); ++n) {
      // Bands run downward, so once one starts below the point no later icon can match.
      if (y < c.start) break;
      // The margin makes neighbouring bands overlap; the earlier icon is tried first and a miss
      // goes on to the next.
      if (y >= c.next_start + g_map_metrics.RedrawMargin) continue;
      if (hit_entry(v, c, x, y, out)) return;
    }
    break;
  }
  int flag = 0;
  // The flags come last, so an icon or title under a flag takes the hit.
  if (mark_which_flag_at(v.window, {x, y}, &flag))
    out->region = flag == MARK_START ? MAP_HIT_START : MAP_HIT_STOP;
}

void map_hit_test(win::HWND window, int x, int y, MapHit* out) {
  const MapView* v = map_view_of_window(window);
  if (!v) {
    *out = {};
    return;
  }
  map_hit_test_view(*v, x, y, out);
}

IconId map_icon_at_point(win::HWND window, int x, int y) {
  MapHit hit;
  map_hit_test(window, x, y, &hit);
  return hit.region == MAP_HIT_SYMBOL ? hit.icon : 0;
}

void map_drop_place(const MapView& v, bool dropping_container, win::POINT p, IconId* parent, int* position,
                    int* list) {
  const int first = map_first_list(v.map), last = map_last_list(v.map);
  int l = last;
  for (int i = first; i <= last; ++i) {
    win::RECT pane;
    map_pane_rect(v.map, i, &pane);
    // Takes the first pane ending below the point. A point on the divider strip falls to the exit
    // pane, and one below everything to the last.
    if (pane.bottom > p.y) {
      l = i;
      break;
    }
  }
  *parent = v.map;
  *list = l;
  *position = 1;
  win::RECT pane;
  map_pane_rect(v.map, l, &pane);
  const int32_t fx = flow_x(v);
  FlowlineCursor c;
  map_cursor_init(v, &c, map_list_head(v.map, l), pane.top);
  for (int n = 0; n < MAP_MAX_ENTRIES && map_cursor_next(&c); ++n) {
    const int32_t y = c.top;
    // A container being dropped is never attached to another; it skips this and gets a place on
    // the flowline.
    if (map_is_container(c.current) && !dropping_container && y < p.y &&
        p.y < y + g_map_metrics.ContainerDepth && p.x > fx + 3) {
      // With the point 70 right of the flowline and a pitch of 30, col is 2, giving place 3 after
      // the scrolled-off children. The cap allows one place past the last shown column.
      const int col = (p.x - fx) / g_map_metrics.ColumnPitch;
      *position = map_attached_top(c.current) + std::min(col + 1, map_shown_count(c.current) + 1);
      *parent = c.current;
      *list = ND_LIST_MAIN;
      return;
    }
    // A point above the symbol's bottom inserts before this icon. Passing all of them leaves the
    // position one past the last.
    if (p.y < y + symbol_height(c.current)) return;
    ++*position;
  }
}

void map_icon_screen_point(win::HWND window, IconId icon, win::POINT* out) {
  *out = {0, 0};
  if (map_view_of_window(window)) *out = {map_icon_x(icon), map_icon_y(icon)};
  win::ClientToScreen(window, out);
  // Moves the point right and down by the symbol's height plus 5, clear of the symbol. Without a
  // view it starts from the client origin.
  const int32_t h = symbol_height(icon) + 5;
  out->x += h;
  out->y += h;
}
