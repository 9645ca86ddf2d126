// Flowline map geometry: the layout constants, the walk of a map's lists,
// where every icon, title, column and title list of a map window lies, and
// the mapping of a point back to an icon, a part of one or an insertion place.
#pragma once

#include <cstdint>

#include "display/slb.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/user.h"

struct MapMetrics {
  int32_t LevelLabelGap = 14;
  int32_t LevelLabelTop = 4;
  int32_t LevelLabelMinX = 40;
  int32_t FlowX = 24;
  int32_t FlowTop = 10;
  int32_t IconGap = 8;
  int32_t ContainerGap = 18;
  int32_t ContainerDepth = 42;
  int16_t ShownAttached = 5;
  int32_t RedrawMargin = 4;
  int32_t ListX = 190;
  int32_t ColumnPitch = 26;
  int32_t AttachedY = 24;
  int32_t TitleX = 19;
  int32_t TitleBaseline = 12;
  int32_t ContainerTitleX = 19;
  int32_t ContainerTitleBaseline = 2;
  int32_t BranchStartX = 10;
  int32_t BranchY = 10;
  int32_t BandTop = -9;
  int32_t MapWidth = 360, MapHeight = 243;
  int32_t MapLeft = 39, MapTop = 4;
  int32_t CascadeX = 8, CascadeY = 19;
  int32_t MarkerWidth = 6;
  int32_t FrameworkWidth = 300, FrameworkHeight = 200;
  int32_t DividerDefault = 100;
  int32_t DividerThickness = 4;
};

// The one table; map windows, the library window and printing read it.
extern MapMetrics g_map_metrics;
// Fits five title-list rows into a container's band for a font-1 height;
// applied once at start-up (reset_map_metrics restores the defaults first).
void map_adjust_metrics(int font_height);
void map_reset_metrics();
// Width less 2 of the strip behind a response type's symbol (0 outside 2-12).
int map_response_strip_width(int type);

constexpr int MAP_MAX_ENTRIES = 2001;
constexpr int16_t MAP_TAG_PLACEMENT = 9;
constexpr int16_t MAP_TAG_DIVIDER = 40;
constexpr int16_t MAP_TAG_CALCULATION = 1001;

// A map window as its layout sees it: the map it shows, its scroll origin
// (0 or negative) and the window. Map windows register theirs; printing and
// tests may lay out a view that no window holds.
struct MapView {
  IconId map = 0;
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  win::HWND window{};
};
// Registers (or updates) the view of a map; one view per map.
void map_view_set(const MapView& view);
void map_view_remove(IconId map);
// The registered view of a map, null when no window shows it.
const MapView* map_view_of(IconId map);
const MapView* map_view_of_window(win::HWND window);
void map_views_clear();

// The first attached icon shown of a container (0-based), kept per shown
// container; 0 when the container has none stored.
int map_attached_top(IconId container);
void map_set_attached_top(IconId container, int top);
void map_forget_attached(IconId container);
// Whether the container has an entry in the table.
bool map_attached_known(IconId container);
// The container's title list control (the table owns it: forgetting the
// entry destroys it); none until its window makes one.
ScrollingListBox map_title_list_box(IconId container);
void map_set_title_list_box(IconId container, ScrollingListBox box);
// Places the control where the layout puts the list in a view, with its
// rows and first row.
void map_title_list_place(ScrollingListBox box, IconId container, const MapView& view, const win::RECT& list);

struct FlowlineCursor {
  IconId current = 0;
  IconId next = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t next_start = 0;
  int32_t start = 0;  // where this entry's band begins (the previous end)
};

struct FlowlineEntry {
  uint32_t icon;
  int32_t visible;
  int32_t top;
  int32_t bottom;
  uint32_t firstShown;
  int16_t shownCount;
  int32_t moreBefore;
  int32_t moreAfter;
  int16_t branchColumns;
  int16_t exitColumn;
  int32_t exitArrow;
  int16_t loopColumn;
  int32_t loopHiddenLeft;
  int32_t exitHiddenRight;
  int32_t openLoop;
  int32_t flowEnds;
  int16_t childCount;
};

struct MapHit {
  int32_t region = 0;
  IconId icon = 0;
  win::RECT rect{};
};

enum : int32_t {
  MAP_HIT_NONE = 0,
  MAP_HIT_SYMBOL = 1,
  MAP_HIT_TITLE = 2,
  MAP_HIT_LIST_BAR = 3,
  MAP_HIT_STATUS = 4,
  MAP_HIT_BRANCH = 5,
  MAP_HIT_START = 6,
  MAP_HIT_STOP = 7,
  MAP_HIT_MARKER = 8,
  MAP_HIT_DIVIDER = 13,
  MAP_HIT_CALC = 14,
};

bool map_is_container(IconId icon);
int map_first_list(IconId map);
int map_last_list(IconId map);
IconId map_list_head(IconId map, int list);
int map_list_of_icon(IconId map, IconId icon);

// The stored client size of a map (tag 9), or the default when none is
// stored or the stored one is not positive or larger than the screen.
void map_client_size(IconId map, int32_t* width, int32_t* height);
// The divider's top (tag 40; DividerDefault when absent or 0).
int32_t map_divider(IconId map);
// The divider kept within 20 pixels of the client's top and bottom.
int32_t map_divider_clamped(IconId map, int32_t client_height);
void map_set_divider(IconId map, int32_t y);
void map_pane_rect(IconId map, int list, win::RECT* out);
bool map_divider_handle(IconId map, win::RECT* out);

void map_cursor_init(const MapView& view, FlowlineCursor* cursor, IconId first, int32_t pane_top);
bool map_cursor_next(FlowlineCursor* cursor);

// Fills up to MAP_MAX_ENTRIES entries and a terminating one (icon 0):
// `entries` holds MAP_MAX_ENTRIES + 1. False when the list was cut.
bool map_layout_list(const MapView& view, IconId first, FlowlineEntry* entries, const win::RECT& pane,
                     const win::RECT& paint);
// The attached-icon fields of a container's entry (top already set).
void map_layout_attached(FlowlineEntry* entry);

int32_t map_icon_x(IconId icon);
int32_t map_icon_y(IconId icon);
void map_symbol_rect(IconId icon, win::RECT* out);
// The standard font of an icon's title: 12 for an icon linked to a
// library, broken links included, else 1.
int map_title_font(IconId icon);
int32_t map_title_width(IconId icon);
void map_title_rect(IconId icon, win::RECT* out);
int32_t map_title_max_width(IconId icon);
int map_attached_column(IconId icon);
int map_shown_count(IconId container);
bool map_has_scrolling_list(IconId container);
int32_t map_branch_end_x(IconId container);
// The same for a container laid out in a view with a given scroll origin.
int32_t map_branch_end_at(IconId container, int32_t scroll_x);
// The title list of a container whose top is known, in a view.
void map_title_list_rect_in(IconId container, const MapView& view, int32_t top, win::RECT* out);
// The title list's rectangle in window coordinates and its row height.
void map_title_list_rect(IconId container, win::RECT* out);
int32_t map_title_row_height();

int map_level(IconId map, int list, int* kind);

void map_hit_test(win::HWND window, int x, int y, MapHit* out);
void map_hit_test_view(const MapView& view, int x, int y, MapHit* out);
IconId map_icon_at_point(win::HWND window, int x, int y);
void map_drop_place(const MapView& view, bool dropping_container, win::POINT point, IconId* parent,
                    int* position, int* list);
void map_icon_screen_point(win::HWND window, IconId icon, win::POINT* out);
