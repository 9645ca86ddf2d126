// Model palettes: the grid and its sizing, the window and its mouse, the
// context menu's commands, drops of icons as new models, and the settings
// that reopen the palettes at start-up.
#include "fileops/gdpal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "fileops/gdbank.h"
#include "fileops/models.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/palette.h"
#include "shell/pending_wizard.h"
#include "shell/symdim.h"
#include "shell/tooltip.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "store/title.h"
#include "toolbox/image.h"
#include "win/controls.h"
#include "win/user_menu.h"

// State of one palette window. g_palettes owns it from gdpal_open until WM_NCDESTROY erases it, so
// a pointer from find must not be used after its window is destroyed.
struct ModelPalette {
  std::string folder;  // ending in a backslash
  std::string title;
  // Set by fit; painting and hit testing both read it, so it must match the current window width.
  int columns = 1;
  int edge = 0;  // the frame edge being dragged (0: not sizing)
  win::HWND window{};
  int dragged = 0;  // the bank entry being dragged out (0: none)
  // A 1-based position in the grid, not a bank entry number; 0 when no model's context menu is up.
  int highlighted = 0;
  // Client coordinates, kept so that the Delete command can find the model again after the menu
  // has closed.
  win::POINT right_click{};
};

namespace {

// Held through unique_ptr so that a ModelPalette stays at the same address while the vector grows
// or shrinks around it.
std::vector<std::unique_ptr<ModelPalette>> g_palettes;
// A hook that is set replaces the real call or dialog; an empty one leaves the normal behaviour.
GdpalHooks g_hooks;
constexpr const char* kSection = "Palettes";
constexpr const char* kKey = "palette";
constexpr const char* kDefaultTitle = "Model Palette";
constexpr int kMsgDelete = 2120;
constexpr win::DWORD kStyle = win::WS_POPUP | win::WS_CAPTION | win::WS_THICKFRAME | win::WS_SYSMENU;
// A floating palette as the toolbox's are: a tool window kept above the
// main window.
constexpr win::DWORD kExStyle = win::WS_EX_PALETTEWINDOW;
constexpr int kCategoryEdit = 3;

std::string with_backslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

// Takes the path with or without its final backslash, which is dropped before the attributes are
// asked for.
bool is_folder(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.back() == '\\') p.pop_back();
  const win::DWORD a = win::GetFileAttributesA(p.c_str());
  return a != win::INVALID_FILE_ATTRIBUTES && (a & win::FILE_ATTRIBUTE_DIRECTORY);
}

// The bank's models of the palette's folder, in the bank's order.
std::vector<int> models_of(const ModelPalette& p) {
  // Looked up afresh on each call, because a rescan rebuilds the bank and may renumber its
  // entries. Position i in this list is grid cell i + 1; the values are bank entry numbers. A
  // folder the bank does not hold gives an empty list.
  std::vector<int> out;
  const int folder = gd_bank_find_folder(gd_bank(), p.folder);
  if (!folder) return out;
  BankIterator it = gd_bank_iterator(gd_bank(), folder, GD_WALK_MODELS);
  while (int n = gd_bank_next(&it, nullptr)) out.push_back(n);
  return out;
}

// Never below 1, so an empty palette still keeps the room of one cell; gdpal_items gives the true
// count.
int item_count(const ModelPalette& p) {
  return std::max(1, static_cast<int>(models_of(p).size()));
}

// Turns a client size into a window rectangle around a client area at 0,0, so left and top usually
// come out negative. The styles must be the ones gdpal_open creates the window with, or the
// computed sizes would not fit the grid.
win::RECT frame_for(const win::SIZE& client) {
  win::RECT r{0, 0, client.cx, client.cy};
  win::AdjustWindowRectEx(&r, kStyle, 0, kExStyle);
  return r;
}

// Applies the grid rules to a proposed window rectangle.
void fit(ModelPalette* p, win::RECT* window_rect, bool by_rows) {
  // The frame around an empty client area is the border and caption alone; it is taken off before
  // the columns are counted and added back afterwards. Left and top stay as proposed, while right
  // and bottom snap to whole cells.
  const win::RECT frame = frame_for({0, 0});
  const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  const int items = item_count(*p);
  p->columns = gdpal_columns_for(items, window_rect->right - window_rect->left - fw,
                                 window_rect->bottom - window_rect->top - fh, by_rows);
  const win::SIZE c = gdpal_client_size(items, p->columns);
  window_rect->right = window_rect->left + c.cx + fw;
  window_rect->bottom = window_rect->top + c.cy + fh;
}

// Keeps the present width as far as it holds whole cells and works out the height again, so a
// changed number of models adds or removes rows. The full repaint is needed even when the size
// stays the same, as the models may differ.
void resize(ModelPalette* p) {
  win::RECT r{};
  win::GetWindowRect(p->window, &r);
  fit(p, &r, false);
  win::SetWindowPos(p->window, win::HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  win::InvalidateRect(p->window, nullptr, 1);
}

void paint(ModelPalette* p, win::HDC dc) {
  const std::vector<int> models = models_of(*p);
  for (size_t i = 0; i < models.size(); ++i) {
    const BankModelInfo m = gd_bank_model_info(gd_bank(), models[i]);
    const win::RECT cell = gdpal_cell_rect(static_cast<int>(i) + 1, p->columns);
    const int x = (cell.left + cell.right) / 2;
    // Middle of the cell, up by half the symbol's height, then down by its hotspot offset: with
    // the middle at 50, a height of 40 and a hotspot at 10, y is 50 - 20 + 10 = 40.
    const int y = (cell.top + cell.bottom) / 2 - sym_height(m.symbol) / 2 + sym_hotspot_y(m.symbol);
    sym_draw_tinted(dc, m.symbol, p->highlighted == static_cast<int>(i) + 1 ? 1 : 0, x, y,
                    static_cast<win::COLORREF>(m.colour));
  }
}

// Gives a 1-based position, 0 for no model; callers take models[n - 1] to reach the bank entry.
int model_index_at(const ModelPalette& p, int x, int y) {
  return gdpal_model_at(x, y, p.columns, static_cast<int>(models_of(p).size()));
}

int do_action(EditAction* a) {
  return g_hooks.do_action ? g_hooks.do_action(a) : cmd_do_action(a);
}

// A model dragged out and released over a screen point.
void drop_model(ModelPalette* p, win::POINT screen) {
  // The path is fetched first, then the drag is cleared, so that each early return below leaves no
  // drag behind.
  const std::string path = gd_bank_model_path(gd_bank(), p->dragged);
  p->dragged = 0;
  if (path.empty()) return;
  const win::HWND under = win::WindowFromPoint(screen);
  if (!under) return;
  win::DWORD pid = 0, own = 0;
  win::GetWindowThreadProcessId(under, &pid);
  win::GetWindowThreadProcessId(p->window, &own);
  // A window of another process is turned down before its kind is looked up.
  if (pid != own) return;
  if (wl_window_kind(under) != MAP_WINDOW_KIND) return;
  win::POINT at = screen;
  win::ScreenToClient(under, &at);
  win::RECT client{};
  win::GetClientRect(under, &client);
  // WindowFromPoint also finds a map by its caption or scroll bars; a release there pastes
  // nothing.
  if (!win::PtInRect(&client, at)) return;
  if (map_active_window() != under) win::SetActiveWindow(under);
  // The map is made active and the paste place set before the action is built and run, the place
  // being in the map's client coordinates.
  mark_place(under, MARK_PASTE, &at);
  EditAction a;
  a.kind = ACT_MODEL;
  a.window = under;
  if (const MapView* v = map_view_of_window(under)) a.map = v->map;
  std::snprintf(a.path, sizeof a.path, "%s", path.c_str());
  // A wizard is prepared only when the action succeeded and the model just placed left one to run.
  if (do_action(&a) && models_last_wizard()) wiz_prepare_launch(models_last_wizard(), 0);
}

void restore_cursor() {
  win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW));
}

// Starts a drag if nothing being edited objects. Each test that fails returns before the capture
// is taken, so a refused press leaves no state to undo; a successful one ends in WM_LBUTTONUP, or
// in WM_CAPTURECHANGED or WM_CANCELMODE.
void begin_drag(ModelPalette* p, int x, int y) {
  tt_hide();
  if (!open_piece_is_open()) return;
  // The display editor keeps its text unless it closes.
  if (g_hooks.close_editor ? !g_hooks.close_editor() : img_current_icon() && !img_commit_edit()) return;
  if (!map_end_title_edit(nullptr)) return;
  mark_place(win::HWND{}, MARK_PASTE, nullptr);
  const std::vector<int> models = models_of(*p);
  const int n = model_index_at(*p, x, y);
  if (!n) return;
  // The entry number is stored rather than the grid position, since drop_model asks the bank for
  // the path directly.
  p->dragged = models[static_cast<size_t>(n - 1)];
  map_deselect_all(map_active_window());
  // With the capture held, the button's release reaches this window even over a map, which is
  // where drop_model is called from.
  win::SetCapture(p->window);
  const BankEntry e = gd_bank_entry(gd_bank(), p->dragged);
  const int number = gdpal_drag_cursor_number(e.type, e.several != 0);
  win::HCURSOR cursor = win::LoadCursorA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(number));
  // If the cursor cannot be loaded the drag goes on with the present one.
  if (cursor) win::SetCursor(cursor);
}

int32_t category_dialog(int event, DialogEvent* record);
// Carries the typed name from category_dialog to ask_category, as the dialog's own field is gone
// once the modal run returns.
std::string g_category;

int ask_category(std::string* name) {
  if (g_hooks.ask_category) return g_hooks.ask_category(name);
  dlg_set_handler(GDPAL_NEW_CATEGORY_DIALOG, category_dialog);
  // Cleared before each run, so that a name from an earlier dialog cannot be returned again.
  // Cancel and an empty name both give 0 and leave the caller's string alone.
  g_category.clear();
  if (dlg_run_modal(GDPAL_NEW_CATEGORY_DIALOG, 0, nullptr, 0) != win::IDOK || g_category.empty()) return 0;
  *name = g_category;
  return 1;
}

int32_t category_dialog(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      // The limit of 255 characters matches the 256-byte buffer read on OK, which needs one byte
      // for the terminator.
      win::SendDlgItemMessageA(w, kCategoryEdit, win::EM_LIMITTEXT, 255, 0);
      dlg_enable_item(w, win::IDOK, false);
      return 1;
    case DLGE_COMMAND:
      if (record->item == kCategoryEdit) {
        // OK follows the field: disabled at load, enabled while there is text, disabled again when
        // it is emptied.
        dlg_enable_item(w, win::IDOK, dlg_get_item_text_length(w, kCategoryEdit) > 0);
        return 0;
      }
      if (record->item == win::IDOK) {
        char text[256] = {};
        dlg_get_item_text(w, kCategoryEdit, text, sizeof text);
        // Saved before the event goes on to the default handling below, while the field can still
        // be read.
        g_category = text;
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

// Over a model the menu begins with New Category and Delete Icon; elsewhere it holds just the
// categories. The chosen command is run here through gdpal_command.
void context_menu(ModelPalette* p, int x, int y) {
  const std::vector<int> models = models_of(*p);
  const int n = model_index_at(*p, x, y);
  win::HMENU menu = win::CreatePopupMenu();
  if (!menu) return;
  if (n) {
    p->highlighted = n;
    win::InvalidateRect(p->window, nullptr, 1);
    // Set only over a model. That is enough, because Delete, the one command that reads the point,
    // is offered only there.
    p->right_click = {x, y};
    win::AppendMenuA(menu, win::MF_STRING, GDPAL_CMD_NEW_CATEGORY, "New Category");
    win::AppendMenuA(menu, win::MF_STRING, GDPAL_CMD_DELETE, "Delete Icon");
    win::AppendMenuA(menu, win::MF_SEPARATOR, 0, nullptr);
  }
  // Entry 1 is the Guide Objects folder, so this walk lists its direct sub-folders. Each command
  // number is the entry number plus the base: entry 4 goes in as base + 4, and gdpal_command
  // subtracts the base to get 4 back.
  BankIterator it = gd_bank_iterator(gd_bank(), 1, GD_WALK_FOLDERS);
  BankEntry e;
  while (int c = gd_bank_next(&it, &e))
    win::AppendMenuA(menu, win::MF_STRING, static_cast<win::UINT_PTR>(c + GDPAL_CMD_CATEGORY_BASE),
                     e.name.c_str());
  win::POINT screen{x, y};
  win::ClientToScreen(p->window, &screen);
  // TPM_RETURNCMD makes the call return the chosen number instead of posting WM_COMMAND; 0 means
  // the menu was dismissed.
  const int command = static_cast<int>(
      win::TrackPopupMenu(menu, win::TPM_RETURNCMD, screen.x, screen.y, 0, p->window, nullptr));
  win::DestroyMenu(menu);
  p->highlighted = 0;
  win::InvalidateRect(p->window, nullptr, 1);
  if (command) gdpal_command(p->window, command, p->right_click);
}

// Null for a window that is not in the list, which includes a palette still inside
// CreateWindowExA: it is added only after that call returns, so the window procedure must cope
// with null.
ModelPalette* find(win::HWND w) {
  for (auto& p : g_palettes)
    if (p->window == w) return p.get();
  return nullptr;
}

bool register_class() {
  win::WNDCLASSA known{};
  // The class is registered once; later palettes find it here, where a second registration would
  // fail.
  if (win::GetClassInfoA(win::HINSTANCE(), QNV_GDPAL_CLASS, &known)) return true;
  win::WNDCLASSA wc{};
  wc.style = win::CS_HREDRAW | win::CS_VREDRAW;
  wc.lpfnWndProc = gdpal_window_proc;
  wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
  wc.hbrBackground = win::GetSysColorBrush(win::COLOR_BTNFACE);
  wc.lpszClassName = QNV_GDPAL_CLASS;
  return win::RegisterClassA(&wc) != 0;
}

}  // namespace

GdpalHooks& gdpal_hooks() {
  return g_hooks;
}

// ---- The grid ----

win::RECT gdpal_cell_rect(int n, int columns) {
  columns = std::max(columns, 1);
  // Cells are numbered from 1, row by row. With 3 columns, cell 5 gives column 4 % 3 = 1 and row 4
  // / 3 = 1, the middle of the second row.
  const int column = (n - 1) % columns, row = (n - 1) / columns;
  return {GDPAL_CELL_W * column, GDPAL_CELL_H * row + GDPAL_TOP, GDPAL_CELL_W * column + GDPAL_CELL_W,
          GDPAL_CELL_H * row + GDPAL_TOP + GDPAL_CELL_H};
}

int gdpal_model_at(int x, int y, int columns, int items) {
  columns = std::max(columns, 1);
  // These bounds must come before the division. A slightly negative offset would round to 0 and
  // hit the first row or column, and an x past the last column would be counted as a cell of the
  // next row.
  if (x < 0 || y < GDPAL_TOP || x >= GDPAL_CELL_W * columns) return 0;
  // The inverse of gdpal_cell_rect: with 3 columns, a point in column 1 of row 1 gives 1 * 3 + 1 +
  // 1 = 5. Blank cells after the last model give 0.
  const int n = ((y - GDPAL_TOP) / GDPAL_CELL_H) * columns + x / GDPAL_CELL_W + 1;
  return n <= items ? n : 0;
}

int gdpal_drag_cursor_number(int type, bool several) {
  // By icon type 0 to 15: the one-icon cursor; the several-icons cursors
  // follow in the same order from 20.
  static constexpr int kOne[] = {1, 1, 2, 3, 8, 7, 10, 4, 9, 11, 12, 13, 6, 5, 18, 19};
  // Must stay as long as kOne, whose length alone bounds the index. Type 4, for example, gives 8
  // for one icon and 27 for several; a type outside the tables is treated as 0.
  static constexpr int kSeveral[] = {1, 20, 21, 22, 27, 26, 29, 23, 28, 30, 31, 32, 25, 24, 33, 34};
  if (type < 0 || type >= static_cast<int>(std::size(kOne))) type = 0;
  return several ? kSeveral[type] : kOne[type];
}

// Dragging the top or bottom edge fixes the rows and derives the columns; otherwise the width
// fixes the columns. Both are clamped between 1 and the number of items, so no empty columns are
// made and the divisor is never 0.
int gdpal_columns_for(int items, int width, int height, bool by_rows) {
  items = std::max(items, 1);
  if (by_rows) {
    const int rows = std::clamp(height / GDPAL_CELL_H, 1, items);
    // Rounded up so that all items fit. With 5 items and room for 4 rows this is (5 + 3) / 4 = 2
    // columns, which gdpal_client_size then needs just 3 rows for, so the height snaps to 3.
    return (items + rows - 1) / rows;
  }
  return std::clamp(width / GDPAL_CELL_W, 1, items);
}

// The row count is rounded up, so a part-filled last row gets its full height: 7 items in 3
// columns take (7 + 2) / 3 = 3 rows.
win::SIZE gdpal_client_size(int items, int columns) {
  items = std::max(items, 1);
  columns = std::max(columns, 1);
  return {GDPAL_CELL_W * columns, GDPAL_CELL_H * ((items + columns - 1) / columns) + GDPAL_TOP};
}

// ---- Names ----

std::string gdpal_clean_name(const std::string& title) {
  // Works byte by byte: anything but an ASCII letter, digit, blank, hyphen or underscore becomes
  // an underscore. Backslashes and dots cannot survive, so the result names something directly
  // inside its folder; "..\x" becomes "___x".
  std::string out;
  for (char ch : title) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '-' || c == '_';
    out += keep ? ch : '_';
  }
  // Dots are gone already; leading blanks would vanish on some disks.
  while (!out.empty() && (out.front() == ' ' || out.front() == '.')) out.erase(out.begin());
  // Shortened before the trailing blanks are taken off, because the cut itself can leave a blank
  // at the end.
  if (out.size() > GDPAL_NAME_MAX) out.resize(GDPAL_NAME_MAX);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Reached for an empty title or one made of blanks alone, so the name is never empty.
  if (out.empty()) out = "Untitled";
  return out;
}

// Finds a free name by trying the plain one, then the same with 2, 3 and so on up to 999: if
// Plan.q5d exists, Plan2.q5d is tried. Returns 0 with the path in out, or 8006 when the path is
// too long or no number is free. The file itself is not created here.
int gdpal_new_model_path(const std::string& folder_text, const std::string& title, std::string* out) {
  const std::string folder = with_backslash(folder_text);
  const std::string name = gdpal_clean_name(title);
  for (int n = 1; n <= 999; ++n) {
    const std::string candidate = folder + (n == 1 ? name : name + std::to_string(n)) + ".q5d";
    // The new file must stay in the palette's folder.
    const size_t cut = candidate.find_last_of('\\');
    if (candidate.substr(0, cut + 1) != folder || candidate.size() > MODELS_PATH_MAX) return 8006;
    // No attributes means that nothing of that name is there, so the name can be used.
    if (win::GetFileAttributesA(candidate.c_str()) == win::INVALID_FILE_ATTRIBUTES) {
      *out = candidate;
      return 0;
    }
  }
  return 8006;
}

// ---- Windows ----

int gdpal_open(const char* folder_text, const win::RECT* rect) {
  // Opens a palette on a folder: settles folder and title, makes the folder if needed, creates and
  // registers the window, then fits it to the grid. Until the window exists the unique_ptr holds
  // the state, so a failed return frees it.
  auto p = std::make_unique<ModelPalette>();
  std::string folder = folder_text ? folder_text : "";
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // The last part of the path becomes the title: a folder ending in "\Guide\Work\" is titled Work.
  // Text that is empty or holds no backslash selects the default palette instead.
  const size_t cut = folder.find_last_of('\\');
  if (folder.empty() || cut == std::string::npos) {
    p->title = kDefaultTitle;
    p->folder = models_guide_folder() + kDefaultTitle + "\\";
  } else {
    p->title = folder.substr(cut + 1);
    p->folder = folder + "\\";
  }
  if (!is_folder(p->folder)) {
    const std::string guide = models_guide_folder();
    // CreateDirectoryA makes one level at a time, so the Guide Objects folder has to exist before
    // the category inside it.
    if (!is_folder(guide)) win::CreateDirectoryA(guide.substr(0, guide.size() - 1).c_str(), nullptr);
    win::CreateDirectoryA(p->folder.substr(0, p->folder.size() - 1).c_str(), nullptr);
    // The bank learns of the new folder only by a rescan; until then models_of would not find it.
    gd_rescan_folder(gd_bank());
  }
  if (!register_class()) return 8006;
  win::RECT r{};
  if (rect) {
    r = *rect;
  } else {
    const win::POINT at = wnd_point_from_work_area({4, 440}, 1);
    const win::RECT f = frame_for({GDPAL_DEFAULT_W, GDPAL_DEFAULT_H});
    // Adding the frame's negative left and top puts the client area's corner, not the window's, at
    // the chosen point.
    r = {at.x + f.left, at.y + f.top, at.x + f.right, at.y + f.bottom};
  }
  const win::HWND w = win::CreateWindowExA(kExStyle, QNV_GDPAL_CLASS, p->title.c_str(), kStyle, r.left, r.top,
                                           r.right - r.left, r.bottom - r.top, wnd_main_window(),
                                           win::HMENU(), win::HINSTANCE(), nullptr);
  if (!w) return 8006;
  p->window = w;
  // Taken before the move, which leaves p empty; it stays valid because the vector moves the
  // owning pointers and not the object.
  ModelPalette* raw = p.get();
  g_palettes.push_back(std::move(p));
  wl_register_window(w, GDPAL_WINDOW_KIND, static_cast<uint32_t>(g_palettes.size()));
  windoid_mark(w);
  // Called even for a saved rectangle, since the number of models may have changed since it was
  // stored.
  resize(raw);
  // Shown without activation, so the window being worked in keeps the focus.
  win::ShowWindow(w, win::SW_SHOWNOACTIVATE);
  return 0;
}

int gdpal_open_default() {
  return gdpal_open(nullptr, nullptr);
}

int gdpal_restore_all() {
  for (int n = 1;; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", kKey, n);
    char value[400] = {};
    ini_read_string(value, sizeof value, kSection, key, "");
    // The first number with no value ends the list, so the keys have to run without gaps;
    // gdpal_save_all numbers them that way.
    if (!value[0]) break;
    const std::string v = value;
    const size_t semi = v.find(';');
    const std::string folder = v.substr(0, semi);
    // Skipped because gdpal_open would turn such text into the default palette.
    if (folder.empty() || folder.find('\\') == std::string::npos) continue;
    int numbers[4] = {};
    int count = 0;
    if (semi != std::string::npos) {
      size_t at = semi + 1;
      // Reads up to four numbers and stops at an empty or overlong part. With fewer than four, the
      // palette opens at the default place.
      while (count < 4 && at <= v.size()) {
        const size_t comma = v.find(',', at);
        const std::string part = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (part.empty() || part.size() >= 20) break;
        numbers[count++] = std::atoi(part.c_str());
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
    // Stored as top, left, bottom, right.
    const win::RECT r{numbers[1], numbers[0], numbers[3], numbers[2]};
    gdpal_open(folder.c_str(), count == 4 ? &r : nullptr);
  }
  return 1;
}

int gdpal_save_all() {
  // The whole list in one write: each write of the settings file is
  // flushed to the disk.
  std::string section;
  int n = 1;
  for (auto& p : g_palettes) {
    // A skipped palette does not use up a number, which keeps the saved keys consecutive.
    if (!win::IsWindow(p->window)) continue;
    win::RECT r{};
    win::GetWindowRect(p->window, &r);
    char key[32], value[400];
    std::snprintf(key, sizeof key, "%s%d", kKey, n++);
    std::string folder = p->folder;
    // The folder is stored without its final backslash; gdpal_open puts it back.
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    std::snprintf(value, sizeof value, "%s;%d,%d,%d,%d", folder.c_str(), static_cast<int>(r.top),
                  static_cast<int>(r.left), static_cast<int>(r.bottom), static_cast<int>(r.right));
    section += std::string(key) + "=" + value;
    // Each entry ends in a null, and the terminator that c_str adds supplies the second null which
    // closes the list.
    section += '\0';
  }
  if (section.empty())
    ini_write_string(kSection, nullptr, nullptr);
  else
    ini_write_section(kSection, section.c_str());
  return 1;
}

void gdpal_relayout_all() {
  // Run after a rescan, when any palette's number of models may have changed.
  for (auto& p : g_palettes)
    if (win::IsWindow(p->window)) resize(p.get());
}

void gdpal_close_all() {
  while (!g_palettes.empty()) {
    const win::HWND w = g_palettes.back()->window;
    if (win::IsWindow(w)) {
      // DestroyWindow sends WM_NCDESTROY before it returns, and that handler erases the palette
      // from the list. Popping here as well would remove a second one, so pop_back is left to
      // entries whose window is already gone.
      win::DestroyWindow(w);
    } else {
      g_palettes.pop_back();
    }
  }
}

int gdpal_count() {
  return static_cast<int>(g_palettes.size());
}

ModelPalette* gdpal_from_window(win::HWND window) {
  return wl_window_kind(window) == GDPAL_WINDOW_KIND ? find(window) : nullptr;
}

std::string gdpal_folder(win::HWND window) {
  const ModelPalette* p = find(window);
  return p ? p->folder : std::string();
}

std::string gdpal_title(win::HWND window) {
  const ModelPalette* p = find(window);
  return p ? p->title : std::string();
}

int gdpal_columns(win::HWND window) {
  const ModelPalette* p = find(window);
  return p ? p->columns : 0;
}

int gdpal_items(win::HWND window) {
  const ModelPalette* p = find(window);
  return p ? static_cast<int>(models_of(*p).size()) : 0;
}

std::string gdpal_model_path(win::HWND window, int n) {
  const ModelPalette* p = find(window);
  if (!p) return std::string();
  const std::vector<int> models = models_of(*p);
  // n is a 1-based grid position; outside the list the path is empty, as it is for a window that
  // is no palette.
  if (n < 1 || n > static_cast<int>(models.size())) return std::string();
  return gd_bank_model_path(gd_bank(), models[static_cast<size_t>(n - 1)]);
}

int gdpal_drop_selection(win::HWND window, IconId icon, win::POINT) {
  ModelPalette* p = find(window);
  if (!p) return RM_ERR_BAD_ARGUMENT;
  // Stays empty without an icon, and gdpal_clean_name then names the model "Untitled".
  char title[ND_TITLE_MAX] = {};
  if (icon) nd_get_title(icon, title, sizeof title);
  std::string path;
  // A drop that makes no model says why, as a failed save does.
  if (int e = gdpal_new_model_path(p->folder, title, &path)) {
    show_message(MODELS_MSG_SAVE, 1, oserr_error_text(e));
    return e;
  }
  const int before = static_cast<int>(models_of(*p).size());
  // Has to be noted before the rescan, whose relayout changes columns. As fit never allows more
  // columns than items, this holds when all models stand in a single row.
  const bool one_row = before > 0 && p->columns >= before;
  // The icons go with the map they were dragged from.
  const IconId map = icon ? nd_flowline_owner(nd_is_attached(icon) ? nd_parent(icon) : icon) : 0;
  if (int e =
          map ? models_write_palette_model_of(map, path.c_str()) : models_write_palette_model(path.c_str())) {
    show_message(MODELS_MSG_SAVE, 1, oserr_error_text(e));
    return e;
  }
  gd_rescan_folder(gd_bank());
  if (one_row) {
    win::RECT r{};
    win::GetWindowRect(p->window, &r);
    // The relayout has kept the old width, so a row of 3 that gains a model now has 3 columns and
    // 2 rows. One more cell of width lets fit choose 4 columns and restores the single row.
    r.right += GDPAL_CELL_W;
    fit(p, &r, false);
    win::SetWindowPos(p->window, win::HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
  if (icon) map_scroll_to_icon(icon);
  return 0;
}

// Points an existing palette at another category. The entry number must come from the current
// bank, since a rescan may renumber entries; one with no folder path is refused before the palette
// is changed.
int gdpal_show_category(win::HWND window, int entry) {
  ModelPalette* p = find(window);
  const std::string folder = gd_bank_folder_path(gd_bank(), entry);
  if (!p || folder.empty()) return RM_ERR_BAD_ARGUMENT;
  p->folder = folder;
  p->title = gd_bank_folder_name(gd_bank(), entry);
  win::SetWindowTextA(window, p->title.c_str());
  win::RECT r{};
  win::GetWindowRect(window, &r);
  // Starts again from the default size, so the shape chosen for the previous category does not
  // carry over.
  const win::RECT f = frame_for({GDPAL_DEFAULT_W, GDPAL_DEFAULT_H});
  r.right = r.left + (f.right - f.left);
  r.bottom = r.top + (f.bottom - f.top);
  fit(p, &r, false);
  win::SetWindowPos(window, win::HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  win::InvalidateRect(window, nullptr, 1);
  return 0;
}

int gdpal_command(win::HWND window, int command, win::POINT point) {
  ModelPalette* p = find(window);
  if (!p) return RM_ERR_BAD_ARGUMENT;
  if (command == GDPAL_CMD_NEW_CATEGORY) {
    std::string name;
    if (!ask_category(&name)) return MODELS_ERR_CANCELLED;
    const std::string clean = gdpal_clean_name(name);
    const std::string guide = models_guide_folder();
    if (!is_folder(guide)) win::CreateDirectoryA(guide.substr(0, guide.size() - 1).c_str(), nullptr);
    const std::string folder = guide + clean + "\\";
    // A category that already exists is simply shown; 5 is returned only when a missing folder
    // cannot be made.
    if (!is_folder(folder) && !win::CreateDirectoryA(folder.substr(0, folder.size() - 1).c_str(), nullptr))
      return 5;
    gd_rescan_folder(gd_bank());
    // The folder gets its entry number from the rescan above, so the search must follow it; 3
    // means the bank still does not list it.
    const int entry = gd_bank_find_folder(gd_bank(), folder);
    return entry ? gdpal_show_category(window, entry) : 3;
  }
  if (command == GDPAL_CMD_DELETE) {
    const int n = model_index_at(*p, point.x, point.y);
    const std::vector<int> models = models_of(*p);
    if (!n) return 0;
    // A copy, so the name shown in the question and the path deleted below belong to the same
    // file.
    const BankEntry e = gd_bank_entry(gd_bank(), models[static_cast<size_t>(n - 1)]);
    // The file goes only when the author agrees.
    const int ok = g_hooks.confirm_delete ? g_hooks.confirm_delete(e.name.c_str())
                                          : show_message(kMsgDelete, e.name.c_str()) == 1;
    if (!ok) return MODELS_ERR_CANCELLED;
    // The error code is read straight after the failed call, before another system call can
    // replace it.
    if (!win::DeleteFileA(e.path.c_str())) return static_cast<int>(win::GetLastError());
    gd_rescan_folder(gd_bank());
    return 0;
  }
  if (command > GDPAL_CMD_CATEGORY_BASE)
    return gdpal_show_category(window, command - GDPAL_CMD_CATEGORY_BASE);
  return 0;
}

win::LRESULT gdpal_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  ModelPalette* p = find(w);
  // The casts to int16_t keep the sign: while the mouse is captured, a point left of or above the
  // window arrives as, say, 0xFFFB and must become -5. The values have meaning for the mouse
  // messages only.
  const int x = static_cast<int16_t>(lp & 0xFFFF), y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
  switch (msg) {
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      // BeginPaint and EndPaint run even without a palette, because the update region must be
      // validated or Windows would keep sending WM_PAINT.
      win::HDC dc = win::BeginPaint(w, &ps);
      if (p) paint(p, dc);
      win::EndPaint(w, &ps);
      return 0;
    }
    case win::WM_SIZING:
      if (p) {
        p->edge = static_cast<int>(wp);
        auto* r = reinterpret_cast<win::RECT*>(lp);
        // Corners and side edges go by width; only a pure top or bottom drag goes by height.
        const bool by_rows = wp == win::WMSZ_TOP || wp == win::WMSZ_BOTTOM;
        // Changes the rectangle behind lp in place; returning 1 tells Windows to use the changed
        // one, so the frame jumps from one whole grid size to the next while being dragged.
        fit(p, r, by_rows);
      }
      return 1;
    case win::WM_EXITSIZEMOVE:
      if (p) p->edge = 0;
      return 0;
    case win::WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<win::MINMAXINFO*>(lp);
      // Lets the window shrink to one column and no further; the minimum height is left as Windows
      // set it.
      const win::RECT f = frame_for({GDPAL_CELL_W, 0});
      mm->ptMinTrackSize.x = f.right - f.left;
      return 0;
    }
    case win::WM_MOUSEMOVE:
      if (!p) break;
      if (wp & win::MK_LBUTTON) {
        tt_hide();
      } else if (const int n = model_index_at(*p, x, y)) {
        // Both lists come from the same bank state and n is not 0 here, so the index is in range.
        const BankEntry e = gd_bank_entry(gd_bank(), models_of(*p)[static_cast<size_t>(n - 1)]);
        tt_track_region(w, gdpal_cell_rect(n, p->columns), x, y, 0, 0, e.name.c_str(), false);
      } else {
        tt_mouse_moved(w, x, y);
      }
      return 0;
    case win::WM_LBUTTONDOWN:
      if (p) begin_drag(p, x, y);
      return 0;
    case win::WM_LBUTTONUP:
      if (p && p->dragged) {
        // The item is taken before the capture ends, so that the capture's
        // loss does not drop it.
        const int dragged = p->dragged;
        // ReleaseCapture sends WM_CAPTURECHANGED at once, and with dragged at 0 that case does
        // nothing. The value is put back just for drop_model, which clears it again.
        p->dragged = 0;
        win::ReleaseCapture();
        restore_cursor();
        p->dragged = dragged;
        win::POINT screen{x, y};
        win::ClientToScreen(w, &screen);
        drop_model(p, screen);
      }
      return 0;
    case win::WM_CAPTURECHANGED:
    case win::WM_CANCELMODE:
      // The capture went elsewhere before the release: nothing is pasted.
      if (p && p->dragged) {
        p->dragged = 0;
        restore_cursor();
      }
      break;
    case win::WM_RBUTTONUP:
      if (p) context_menu(p, x, y);
      return 0;
    case win::WM_NCDESTROY:
      windoid_unmark(w);
      wl_unregister_window(w);
      // The palette's state ends with its window. After the erase both p and the iterator are
      // invalid, so the loop stops at once and the default procedure below is given the window
      // handle alone.
      for (auto it = g_palettes.begin(); it != g_palettes.end(); ++it) {
        if ((*it)->window == w) {
          g_palettes.erase(it);
          break;
        }
      }
      break;
    default:
      break;
  }
  return windoid_default_proc(w, msg, wp, lp);
}
