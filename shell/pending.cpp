// Placeholders of the authoring shell's services, and the hooks they install.
#include "shell/pending.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/xv.h"
#include "fileops/pending.h"
#include "frame/ini_w.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/wnd_w.h"
#include "shell/cusbit.h"
#include "shell/cussel.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "shell/mapwin.h"
#include "store/ndattr.h"
#include "store/node.h"
#include "win/gdi.h"

int wl_init() {
  ini_hooks().wizard_mode = wizard_mode;
  wnd_hooks().help_filter = hh_filter_message;
  return 1;
}
namespace {
WizardTarget g_wizard_target;
std::vector<int> g_dispatched;
std::vector<int> g_about_calls;
int g_print_dialogs = 0;
}  // namespace

const WizardTarget& wizard_target() {
  return g_wizard_target;
}

int wizard_target_args(const char* command_line) {
  char value[16];
  g_wizard_target.window = g_main_window;
  main_find_switch_value("-TARGETWINDOW", command_line, value, 11);
  if (value[0])
    g_wizard_target.window =
        win::handle_from<win::HWND>(static_cast<uint32_t>(std::strtoul(value, nullptr, 10)));
  main_find_switch_value("-TARGETICON", command_line, value, 11);
  g_wizard_target.icon = value[0] ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
  return 1;
}

int wizard_mode() {
  return g_wizard_target.icon != 0;
}

const std::vector<int>& cmd_placeholder_log() {
  return g_dispatched;
}
void cmd_placeholder_clear() {
  g_dispatched.clear();
  g_about_calls.clear();
  g_print_dialogs = 0;
}
int tooltip_init() {
  return 0;
}
void tooltip_hide() {}
void tooltip_relay_rect(win::HWND, const win::RECT*) {}
void tooltip_shutdown() {}
int menu_init() {
  return 1;
}
int mnsys_init() {
  return 1;
}
void mnsys_shutdown() {}
void menu_update_recent_files(const char* file) {
  (void)file;
}
int prnt_init() {
  return 1;
}
void prnt_shutdown() {}
void prnt_run_dialog() {
  ++g_print_dialogs;
}
int print_dialog_count() {
  return g_print_dialogs;
}
void prnt_reread_printer(const char* section) {
  (void)section;
}
int tb_create_toolbar(win::HWND main_window, Toolbar** out) {
  (void)main_window;
  *out = nullptr;
  return 1;
}
void tb_show_toolbar(Toolbar* toolbar, int show) {
  (void)toolbar;
  (void)show;
}
void tbar_click(Toolbar* toolbar, int x, int y) {
  (void)toolbar;
  (void)x;
  (void)y;
}
void tbar_destroy(Toolbar* toolbar) {
  (void)toolbar;
}
void tbar_refresh_states() {}
int pal_init() {
  return 1;
}
void pal_shutdown() {}
void pal_repaint() {}
int dlg_init() {
  // The custom controls, until the dialog framework registers them with
  // its dialog classes.
  win::HINSTANCE instance = win::GetModuleHandleA(nullptr);
  return custbutt_register(instance) && custtab_register(instance) && cusbit_register(instance) &&
                 cussel_register(instance)
             ? 1
             : 0;
}
void dlg_shutdown() {}
int dlg_blocks_close() {
  return 0;
}
void dlg_broadcast_event(int event, void* record) {
  (void)event;
  (void)record;
}
win::HWND dlg_current_modeless() {
  return nullptr;
}
int dlg_focus_in_edit(win::HWND dialog) {
  (void)dialog;
  return 0;
}
int dlg_handles_tab(win::HWND dialog) {
  (void)dialog;
  return 0;
}
int debug_init() {
  return 1;
}
int cb_init() {
  return 1;
}
int wlist_register_class(win::HINSTANCE instance) {
  (void)instance;
  return 1;
}
int hh_init() {
  return 1;
}
void hh_shutdown() {}
int hh_filter_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer) {
  (void)w;
  (void)msg;
  (void)wp;
  (void)lp;
  (void)answer;
  return 0;
}
int hh_filter_pointer(const win::MSG* msg) {
  (void)msg;
  return 0;
}
int therm_register_class(win::HINSTANCE instance) {
  (void)instance;
  return 1;
}
void menu_build_insert_menu() {}
void menu_add_morx_items() {}
void menu_prepare_bar() {}
void menu_update_states() {}
void menu_update_system_states(win::HMENU menu) {
  (void)menu;
}
int menu_item_enabled(int menu, int command) {
  (void)menu;
  (void)command;
  return 1;
}
int menu_blocking_window_open() {
  return 0;
}
void menu_delete_bitmaps() {}
void menu_free_bar() {}
void menu_rebuild_font_menu() {}
int mnsys_item_shown() {
  return 0;
}
int mnsys_bitmap_width() {
  return 0;
}
int cmd_dispatch(int command) {
  g_dispatched.push_back(command);
  // The Control menu's Run (Restart) reaches the engine until the shell's
  // dispatcher exists.
  if (command == 558 && open_piece_is_open()) ex_run_command();
  return 1;
}
int dbg_should_stop(uint32_t icon, int32_t state) {
  (void)icon;
  (void)state;
  return 0;
}
void dbg_set_panel_refresh() {}
void wind_open_icon_editor(uint32_t icon) {
  (void)icon;
}
void about_show(int as_startup_screen) {
  g_about_calls.push_back(as_startup_screen);
}
const std::vector<int>& about_placeholder_log() {
  return g_about_calls;
}
void wizard_shutdown() {}
int wiz_filter_message(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer) {
  (void)w;
  (void)msg;
  (void)wp;
  (void)lp;
  (void)answer;
  return 0;
}
int windoid_is_palette_activation(win::WPARAM wp, win::LPARAM lp, win::LRESULT* answer) {
  (void)wp;
  (void)lp;
  *answer = 0;
  return 0;
}
void windoid_reset_metrics() {}

int pal_screen_bits() {
  win::HDC dc = win::GetDC(nullptr);
  if (!dc) return 0;
  int bits = win::GetDeviceCaps(dc, win::BITSPIXEL) * win::GetDeviceCaps(dc, win::PLANES);
  win::ReleaseDC(nullptr, dc);
  return bits;
}

void cmd_pause_run() {}

void sym_blit(win::HDC, int, int, int, int) {}
void sym_blit_masked(win::HDC, int, int, int) {}
void sym_bitmap_size(win::HDC, int, int* width, int* height) {
  *width = 0;
  *height = 0;
}

namespace {
int g_stale = 0;
std::vector<WindOpenRecord> g_wind_log;
}  // namespace
void tbar_mark_stale(int /*what*/) {
  ++g_stale;
}
int tbar_stale_count() {
  return g_stale;
}
void dbg_set_panel_refresh(int /*on*/) {}
void wiz_notify_window(win::HWND /*window*/, int /*opened*/) {}
void wind_open(int kind, uint32_t icon) {
  g_wind_log.push_back(WindOpenRecord{kind, icon});
  if (kind == MAP_WINDOW_KIND) map_open_window(icon, win::HWND());
}
int wind_kind_for_icon(uint32_t /*icon*/) {
  return 0;
}
int wind_properties_dialog_for_icon(uint32_t /*icon*/) {
  return 0;
}
win::HWND wl_first_window_of_kind(int /*kind*/) {
  return win::HWND{};
}
const std::vector<WindOpenRecord>& wind_open_log() {
  return g_wind_log;
}
void wind_open_log_clear() {
  g_wind_log.clear();
}

void therm_step(int /*amount*/) {}

ThermLog& therm_log() {
  static ThermLog log;
  return log;
}
void therm_open(int text, int range) {
  therm_log().opened.push_back(text);
  therm_log().last_text = text;
  therm_log().last_range = range;
  therm_log().last_position = 0;
}
void therm_set(int position, int text) {
  therm_log().last_position = position;
  if (text) therm_log().last_text = text;
}
void therm_close() {
  ++therm_log().closed;
}

namespace {
// Height, hot-spot x, hot-spot y of symbols 0 to 99, in runs.
struct SymbolRun {
  int first, last, height, hot_x, hot_y;
};
constexpr SymbolRun kSymbolRuns[] = {
    {0, 0, 4, 3, 4},     {1, 1, 4, 3, 0},      {2, 2, 16, 6, 0},     {3, 3, 18, 6, 2},
    {4, 4, 16, 6, 0},    {5, 5, 21, 9, 0},     {6, 9, 20, 9, 0},     {10, 10, 16, 9, 0},
    {11, 11, 18, 9, 0},  {12, 12, 12, 9, 0},   {13, 13, 17, 9, 0},   {14, 15, 16, 9, 0},
    {16, 16, 5, 3, 2},   {17, 17, 5, 4, 2},    {18, 18, 5, 3, 2},    {19, 19, 8, 4, 3},
    {20, 20, 6, 3, 2},   {21, 21, 5, 4, 2},    {22, 22, 3, 2, 1},    {23, 23, 7, 3, 3},
    {24, 24, 5, 2, 2},   {25, 25, 7, 3, 3},    {26, 26, 4, 0, 2},    {27, 27, 4, 8, 2},
    {28, 28, 6, 3, 2},   {29, 29, 4, 3, 1},    {30, 30, 4, 3, 4},    {31, 31, 1, 0, 0},
    {32, 32, 8, 0, 3},   {33, 33, 6, 2, 5},    {34, 34, 1, 0, 0},    {35, 35, 6, 3, 2},
    {36, 36, 1, 17, 0},  {37, 37, 16, 23, 9},  {38, 38, 16, 17, 13}, {39, 40, 17, 23, 14},
    {41, 42, 5, 2, 2},   {43, 43, 5, 2, 0},    {44, 44, 31, 9, 4},   {45, 47, 8, 4, 3},
    {48, 50, 8, 4, 2},   {51, 51, 30, 13, 17}, {52, 53, 30, 3, 3},   {54, 54, 30, 10, 4},
    {55, 55, 8, 7, 7},   {56, 56, 10, 5, 5},   {57, 57, 5, 3, 0},    {58, 58, 20, 9, 0},
    {59, 73, 12, 9, 0},  {74, 74, 3, 0, 4},    {75, 76, 0, 0, 0},    {77, 77, 18, 8, 0},
    {78, 78, 7, 3, 3},   {79, 79, 7, 2, 3},    {80, 81, 10, 5, 5},   {82, 83, 0, 0, 0},
    {84, 84, 17, 9, 0},  {85, 85, 20, 9, 0},   {86, 87, 20, 10, 0},  {88, 88, 22, 11, 0},
    {89, 89, 26, 13, 0}, {90, 90, 14, 14, 0},  {91, 91, 24, 14, 0},  {92, 92, 27, 13, 0},
    {93, 93, 16, 12, 0}, {94, 94, 20, 12, 0},  {95, 95, 23, 12, 0},  {96, 97, 20, 12, 0},
    {98, 98, 21, 12, 0}, {99, 99, 22, 11, 0},
};
const SymbolRun* symbol_run(int symbol) {
  for (const SymbolRun& r : kSymbolRuns) {
    if (symbol >= r.first && symbol <= r.last) return &r;
  }
  return nullptr;
}
// Normal symbols by icon type 0 to 15.
constexpr int kTypeSymbols[16] = {0, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 58, 59, 77, 84};
}  // namespace

int sym_height(int symbol) {
  const SymbolRun* r = symbol_run(symbol);
  return r ? r->height : 0;
}
int sym_hotspot_x(int symbol) {
  const SymbolRun* r = symbol_run(symbol);
  return r ? r->hot_x : 0;
}
int sym_hotspot_y(int symbol) {
  const SymbolRun* r = symbol_run(symbol);
  return r ? r->hot_y : 0;
}
void sym_draw(win::HDC dc, int symbol, int x, int y, int) {
  const int h = sym_height(symbol);
  if (!dc || h <= 0) return;
  const int left = x - sym_hotspot_x(symbol), top = y - sym_hotspot_y(symbol);
  const int w = std::max(sym_hotspot_x(symbol) * 2 + 1, 3);
  if (h < 3) {
    win::MoveToEx(dc, left, top, nullptr);
    win::LineTo(dc, left + w, top);
    return;
  }
  win::HGDIOBJ old_brush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
  win::Rectangle(dc, left, top, left + w, top + h);
  win::SelectObject(dc, old_brush);
}

int map_icon_symbol(uint32_t icon) {
  const int type = nd_icon_type(icon);
  if (type == ND_DECISION) {
    switch (nd_get_attr(icon, 0x02000318)) {
      case 1:
        return 8;
      case 2:
        return 7;
      case 3:
        return 9;
      default:
        return 6;
    }
  }
  return type >= 0 && type < 16 ? kTypeSymbols[type] : 0;
}

namespace {
std::vector<uint32_t> g_selected;
int g_library_ends = 0;
}  // namespace
void msel_add(uint32_t icon) {
  if (!msel_contains(icon)) g_selected.push_back(icon);
}
void msel_remove(uint32_t icon) {
  std::erase(g_selected, icon);
}
bool msel_contains(uint32_t icon) {
  return std::find(g_selected.begin(), g_selected.end(), icon) != g_selected.end();
}
const std::vector<uint32_t>& msel_icons() {
  return g_selected;
}
void msel_clear() {
  g_selected.clear();
}
void msel_end_library_selection() {
  ++g_library_ends;
}
int msel_library_ends() {
  return g_library_ends;
}
