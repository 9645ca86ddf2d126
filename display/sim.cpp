// The presentation window: class registration, opening and closing, the
// frame messages and the sizing window that shows the client size while the
// frame is dragged, saved window state, opening the icon of a chosen object,
// undoing a drag, and the emptiness test of icons.
#include "display/sim.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/color.h"
#include "display/screen_w.h"
#include "engine/exedsel.h"
#include "engine/exmenu.h"
#include "engine/exmove.h"
#include "engine/exwmsg.h"
#include "engine/pending.h"
#include "engine/pending_vars.h"
#include "fileops/open.h"
#include "frame/aprintf.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "media/pending.h"
#include "shell/cmddisp.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "text/fontstk.h"
#include "text/hyper.h"
#include "text/pending.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbwind.h"

namespace {

// Creates, places and destroys one presentation window and handles its frame messages. The
// functions share the state in g: window tells whether it is open, size_window is the child that
// shows the client size during a border drag, and the tracked fields hold one undoable move.
// sim_open_window records the handle once creation has returned, so messages sent during creation
// do not match it yet; WM_DESTROY clears it again. Opening an object's icon and undoing a move
// both find the icon through the owner block at the object's end, read while the display list is
// locked.
struct SimState {
  win::HWND window;
  int nesting;
  uint32_t tracked_icon;
  int16_t tracked_number;
  uint32_t tracked_mark;
  win::POINT tracked_point;
  bool tracking;
  win::HWND size_window;
};
SimState g;

constexpr uint32_t kAttrSmallIcon = 0x2080003;
constexpr uint32_t kAttrCenter = 0x2080780;

// A missing hook and a negative answer both give the fallback, so callers get a usable value when
// no property can be read.
int piece_property(int which, int fallback) {
  auto fn = wndpt_hooks().piece_property;
  if (!fn) return fallback;
  int v = fn(which);
  return v < 0 ? fallback : v;
}
// Asks the hook directly, because size_option's fallback of 3 would hide that there was no answer.
bool piece_open() {
  auto fn = wndpt_hooks().piece_property;
  return fn && fn(WND_PROP_SIZE_OPTION) >= 0;
}
int size_option() {
  return piece_property(WND_PROP_SIZE_OPTION, 3);
}
uint32_t root_icon() {
  auto fn = wndpt_hooks().root_icon;
  return fn ? fn() : 0;
}

// The cast to int16_t extends the sign, so a packed half comes back between -32768 and 32767.
int32_t lo16(win::LONG v) {
  return static_cast<int16_t>(v & 0xFFFF);
}
int32_t hi16(win::LONG v) {
  return static_cast<int16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF);
}
// Width goes in the low word and height in the high word: 640 by 480 packs to 0x01E00280. The
// width is masked because a negative one would otherwise set the height's bits as well.
win::LONG pack(int32_t w, int32_t h) {
  return static_cast<win::LONG>((static_cast<uint32_t>(w) & 0xFFFF) | (static_cast<uint32_t>(h) << 16));
}

win::SIZE outer_size(win::HWND w) {
  win::RECT r{};
  win::GetWindowRect(w, &r);
  return win::SIZE{r.right - r.left, r.bottom - r.top};
}

// Created without WS_VISIBLE, the window stays hidden until a press on the sizing border shows it.
// With a menu bar it starts one pixel below the bar's height, otherwise at the top of the client
// area.
void create_size_window(win::HWND window) {
  int y = piece_property(WND_PROP_MENU_BAR, 1) ? wnd_menu_bar_height() + 1 : 0;
  g.size_window = win::CreateWindowExA(0, SIM_SIZE_CLASS, "", win::WS_CHILD | win::WS_BORDER, 0, y, 100, 20,
                                       window, win::HMENU{}, str_instance(), nullptr);
  win::SetWindowLongPtrA(window, win::GWLP_USERDATA, static_cast<win::LONG_PTR>(g.size_window.v));
}

// HTLEFT to HTBOTTOMRIGHT are consecutive hit codes for the edges and corners; HTGROWBOX lies
// outside that run and needs its own test.
bool on_sizing_border(win::WPARAM hit) {
  return (hit >= static_cast<win::WPARAM>(win::HTLEFT) &&
          hit <= static_cast<win::WPARAM>(win::HTBOTTOMRIGHT)) ||
         hit == static_cast<win::WPARAM>(win::HTGROWBOX);
}

// The display record of display and interaction icons (library links are
// followed by the file operations, which are not built: the icon's own).
bool display_record_empty(uint32_t icon) {
  RecordId record = nd_graphics_record(icon);
  return !record || rm_record_size(record, 0) == 0;
}

// A tag of length zero counts as absent. The buffer is written just for a tag that is present: a
// shorter block leaves the rest zero and a longer one is cut at first_size.
bool has_tag(uint32_t icon, int16_t tag, uint8_t* first, uint32_t first_size) {
  uint32_t length = 0;
  const uint8_t* data = nd_data_ptr(icon, &length);
  if (!data) return false;
  uint16_t n = tag_length(data, length, tag);
  if (!n) return false;
  if (first) {
    // The block's first bytes, however long the block is.
    std::memset(first, 0, first_size);
    uint16_t held = 0;
    if (const uint8_t* at = tag_locate(data, length, tag, &held))
      std::memcpy(first, at, std::min<uint32_t>(held, first_size));
  }
  return true;
}

}  // namespace

// The block is measured back from the object's end, so whatever lies between header and block does
// not matter. It is copied because its 2-byte packing does not promise aligned members. On false,
// out is left as it was.
bool sim_owner_block(const DisplayObject* object, EngineOwnerBlock* out) {
  if (object->length < sizeof(DisplayObject) + sizeof(EngineOwnerBlock)) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(object) + object->length - sizeof(EngineOwnerBlock),
              sizeof(*out));
  return true;
}

// Each class is looked up first, so a repeated call registers nothing twice. The result concerns
// the presentation class: its atom when registered here, 1 when it already existed, 0 when
// registration failed.
int sim_register_classes(win::HINSTANCE instance) {
  win::WNDCLASSA existing{};
  int atom = 1;
  if (!win::GetClassInfoA(instance, SIM_PRESENTATION_CLASS, &existing)) {
    win::WNDCLASSA wc{};
    wc.style = win::CS_DBLCLKS;
    wc.lpfnWndProc = ex_window_proc;
    wc.hInstance = instance;
    wc.hCursor = win::LoadCursorA(win::HINSTANCE{}, win::IDC_ARROW);
    wc.lpszClassName = SIM_PRESENTATION_CLASS;
    atom = win::RegisterClassA(&wc);
  }
  if (!win::GetClassInfoA(instance, SIM_SIZE_CLASS, &existing)) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = sim_size_window_proc;
    // Room for four 32-bit values at offsets 0, 4, 8 and 12, where sim_size_window_proc keeps its
    // packed sizes.
    wc.cbWndExtra = 16;
    wc.hInstance = instance;
    wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v);
    wc.lpszClassName = SIM_SIZE_CLASS;
    win::RegisterClassA(&wc);
  }
  return atom;
}

// menu_bar matters just for size option 2 without a title bar; in the other cases it changes
// nothing.
uint32_t sim_window_style(int size_option, int title_bar, int menu_bar) {
  if (size_option == 2) {
    if (title_bar) return 0x46CC0000;
    return menu_bar ? 0x460C0000 : 0x468C0000;
  }
  return title_bar ? 0x46C80000 : 0x46880000;
}

win::HWND sim_window() {
  return g.window;
}

win::HWND sim_size_window() {
  return g.size_window;
}

// An open window is restacked and enabled, not created again: it goes to the front when behind is
// null, else behind that window, which is then raised. If creation fails, g.window stays null and
// nothing is attached.
void sim_open_window(win::HWND behind) {
  if (g.window) {
    if (!behind) {
      wnd_bring_to_front(g.window);
    } else if (wnd_prev_window(g.window) != behind) {
      wnd_place_behind(g.window, behind);
      wnd_bring_to_front(behind);
    }
    wnd_enable(g.window, 1);
    return;
  }
  // The stored position is usable when there is one and it lies reachable
  // below the toolbar as it stands.
  win::RECT stored{};
  int usable = wnd_presentation_stored_rect(size_option(), &stored);
  if (usable) {
    // The stored rectangle is shifted by the present toolbar height before the test. If
    // wnd_keep_reachable would change it, the position is given up and sim_place_window centres
    // the window, unless it fills the screen.
    win::OffsetRect(&stored, 0, wnd_toolbar_height());
    win::RECT kept = stored;
    wnd_keep_reachable(&kept, 0);
    usable = win::EqualRect(&kept, &stored) ? 1 : 0;
  }
  char title[65];
  if (!str_load_resource(title, sizeof(title), SIM_TITLE_STRING, 0))
    std::strcpy(title, "Presentation Window");
  uint32_t style = sim_window_style(size_option(), piece_property(WND_PROP_TITLE_BAR, 1),
                                    piece_property(WND_PROP_MENU_BAR, 1));
  win::HWND window =
      win::CreateWindowExA(0, SIM_PRESENTATION_CLASS, title, style, 0, 0, 0, 0, wnd_main_window(),
                           win::child_id_menu(SIM_CHILD_ID), str_instance(), nullptr);
  if (!window) return;
  g.window = window;
  wnd_set_presentation_window(window);
  uint32_t root = root_icon();
  int choice = root ? nd_get_attr(root, kAttrSmallIcon) : 0;
  wnd_set_small_icon(window, choice == 1 ? 4 : choice == 2 ? 5 : 3);
  if (auto reg = wnd_hooks().register_window) reg(window, SIM_WINDOW_KIND, 0);
  scr_attach_window(window);
  if (behind) wnd_place_behind(window, behind);
  dobj_set_background_color(color_file_background());
  sim_place_window(window, usable);
  win::ShowWindow(window, win::SW_SHOWNORMAL);
  if (!behind) wnd_bring_to_front(window);
  // Any WM_SIZE sent during creation found g.window unset and skipped this read, so it is done
  // here.
  scr_read_client_rect(window);
  sim_register_for_open(window);
  wiz_notify_window(window, 1);
}

void sim_show_window(win::HWND behind) {
  if (g.window) ex_menu_message(13);
  sim_open_window(behind);
}

// A nonzero keep commits the image edit and tells the objects, but leaves the window standing. The
// answer is 0 when no window is open or the edit cannot be committed.
int sim_close_window(int keep) {
  if (!g.window || !img_commit_edit()) return 0;
  if (!keep) wnd_reset_caption_mode();
  dobj_broadcast(scr_list(), 0, DM_WINDOW_CLOSING, nullptr);
  if (!keep) {
    // g.window keeps the handle until the window is destroyed. Cleared earlier, the WM_DESTROY
    // case would not recognise the window and would skip detaching the screen and purging its
    // list.
    win::HWND window = g.window;
    wiz_notify_window(window, 0);
    wnd_destroy_child(window);
    g.window = nullptr;
  }
  return 1;
}

// Pending work is settled first: a refusal by tb_commit_text_edit or ole_close_active stops here,
// before a tool window is destroyed. With no window open the answer is 1.
int sim_close_all() {
  if (g.window) {
    if (!tb_commit_text_edit()) return 0;
    if (!ole_close_active()) return 0;
    for (int kind = 100; kind <= 102; ++kind)
      if (win::HWND tool = wl_first_window_of_kind(kind)) wnd_destroy_child(tool);
    sim_close_window(0);
  }
  return 1;
}

// Tells whether the option's size reaches at least the screen's in each direction asked for: on a
// 1024 by 768 screen, an 800 by 600 option gives 0. Option 1 needs no measuring, and other options
// give 0 when no direction is asked for.
int sim_fits_screen(int vertical, int horizontal) {
  if (!piece_open()) return 0;
  int option = size_option();
  if (option == 1) return 1;
  if (!vertical && !horizontal) return 0;
  win::SIZE s = wnd_option_size(option);
  if (vertical && s.cy < win::GetSystemMetrics(win::SM_CYSCREEN)) return 0;
  if (horizontal && s.cx < win::GetSystemMetrics(win::SM_CXSCREEN)) return 0;
  return 1;
}

void sim_save_state(SimSavedState* out) {
  *out = SimSavedState{};
  out->was_open = g.window ? 1 : 0;
  // Left null while a text editor is current; sim_restore_state then brings the window to the
  // front.
  if (g.window && !tb_editor_current()) out->behind = wnd_prev_window(g.window);
  out->running = ex_running_state();
  out->edit_kind = ex_selected_kind();
  out->edit_icon = ex_selected_icon();
  out->editor_icon = img_current_icon();
  out->caption_hidden = wnd_main_caption_hidden();
}

// The order matters: the window is reopened first because the editor steps need it, and one that
// was closed at saving is closed again after them. That closing replaces the result of reopening
// the editor.
int sim_restore_state(const SimSavedState* s) {
  ++g.nesting;
  int result = 1;
  if (s->was_open) {
    win::HWND behind = s->behind;
    // The saved neighbour may have been destroyed since; its handle is dropped then and the window
    // goes to the front.
    if (behind && !win::IsWindow(behind)) behind = nullptr;
    sim_set_running(s->running);
    sim_open_window(behind);
  }
  ex_select_for_editing(s->edit_kind, s->edit_icon);
  if (g.window && img_current_icon() != s->editor_icon) {
    // tb_close_editor runs just when an icon is being edited. If it refuses and there is no valid
    // saved icon to open, the toolbox is kept.
    bool closed = img_current_icon() == 0 || tb_close_editor();
    if (s->editor_icon && nd_is_valid_icon(s->editor_icon))
      result = img_open_for_edit(s->editor_icon, 0);
    else if (closed)
      tb_destroy_toolbox();
  }
  if (g.window && wnd_main_maximized() && wnd_presentation_over_menu() &&
      wnd_main_caption_hidden() != s->caption_hidden)
    wnd_set_caption_mode(s->caption_hidden ? 2 : 0);
  if (!s->was_open && g.window) result = sim_close_window(0);
  // Set a second time in case the calls above altered it; when the state already matches, nothing
  // happens.
  if (s->was_open) sim_set_running(s->running);
  --g.nesting;
  return result;
}

// Nonzero values are reduced to 1 so that the comparison with the current state holds. Selections
// are dropped on entering the running state, not on leaving it.
void sim_set_running(int running) {
  running = running ? 1 : 0;
  if (ex_running_state() == running) return;
  ex_set_running(running);
  if (running) tb_deselect_all();
}

void sim_refit_window() {
  if (g.window) wnd_center_presentation(g.window);
}

// The window keeps its place unless the root icon's attribute asks for centring or the stored
// position is unusable; a window that fills the screen is not centred.
void sim_place_window(win::HWND window, int position_usable) {
  win::RECT r{};
  wnd_get_rect(window, &r);
  uint32_t root = root_icon();
  bool centre = root && nd_get_attr(root, kAttrCenter) != 0;
  if (!wnd_presentation_fills_screen() && (centre || !position_usable)) {
    win::RECT work{};
    wnd_work_area(&work);
    int w = r.right - r.left, h = r.bottom - r.top;
    // In a 1920 by 1040 work area at the origin, a 640 by 480 window goes to x = 1280 / 2 = 640
    // and y = 560 / 2 = 280.
    int x = work.left + ((work.right - work.left) - w) / 2;
    int y = work.top + ((work.bottom - work.top) - h) / 2;
    r = win::RECT{x, y, x + w, y + h};
  }
  wnd_keep_reachable(&r, 0);
  // The left edge may lie at -1 but no further out: -30 is shifted by 29.
  if (r.left < -1) win::OffsetRect(&r, -1 - r.left, 0);
  wnd_move(window, r.left, r.top);
}

// The owner block is copied under the lock, so nothing here points into the list once wind_open
// runs. The block's number, in some cases with the icon's type, picks the window kind; kind 0
// opens nothing and answers 0.
int sim_open_object_icon(uint32_t id) {
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return 0;
  DisplayObject* o = dml_find_deep(list, id);
  EngineOwnerBlock owner{};
  bool found = o && sim_owner_block(o, &owner);
  dml_unlock(list);
  if (!found || !owner.icon) return 0;
  int kind = 0;
  int16_t type = nd_icon_type(owner.icon);
  switch (owner.number) {
    case 0:
      // GetKeyState is negative while a key is down, so holding Alt or Ctrl opens the properties
      // dialog in place of the icon's usual window.
      if (win::GetKeyState(win::VK_MENU) < 0 || win::GetKeyState(win::VK_CONTROL) < 0)
        kind = wind_properties_dialog_for_icon(owner.icon);
      else
        kind = wind_kind_for_icon(owner.icon);
      break;
    case 1:
      kind = 116;
      break;
    case 2:
      kind = 129;
      break;
    case 4:
      kind = type == 4 ? 104 : 0;
      break;
    case 5:
      kind = type == 5 ? 105 : type == 7 ? 106 : 116;
      break;
    case 10:
      kind = 107;
      break;
    default:
      kind = 0;
  }
  if (!kind) return 0;
  wind_open(kind, owner.icon, nullptr);
  return 1;
}

// Records the centre of the bounds saved before the drag: 100,50 to 200,150 gives the point
// 150,100. Unchanged bounds leave an earlier record in place; a new one replaces it and drops the
// toolbox's undo too.
void sim_track_move(DisplayObject* object) {
  ObjRect b = object->bounds, s = object->saved_bounds;
  if (std::memcmp(&b, &s, sizeof(b)) == 0) return;
  EngineOwnerBlock owner{};
  if (!sim_owner_block(object, &owner)) return;
  g.tracked_icon = owner.icon;
  g.tracked_number = owner.number;
  g.tracked_mark = owner.mark;
  win::RECT saved = obj_rect_get(s);
  g.tracked_point = win::POINT{(saved.left + saved.right) / 2, (saved.top + saved.bottom) / 2};
  g.tracking = true;
  tb_forget_undo();
  nd_mark_changed(owner.icon);
}

namespace {
// The tracked object in the screen list, with its owner block.
DisplayObject* tracked_object(EngineOwnerBlock* owner) {
  // The caller must hold the list's lock. owner is meaningful just when an object is returned, as
  // a failed search leaves the last block copied in it.
  DisplayList* list = scr_list();
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (!sim_owner_block(o, owner)) continue;
    if (owner->icon == g.tracked_icon && owner->number == g.tracked_number) return o;
  }
  return nullptr;
}
}  // namespace

// The mark must match as well: an object with the same icon and number but another mark does not
// count as the one that was moved.
int sim_can_undo_move() {
  if (!g.tracking || !g.window) return 0;
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return 0;
  EngineOwnerBlock owner{};
  DisplayObject* o = tracked_object(&owner);
  bool same = o && owner.mark == g.tracked_mark;
  dml_unlock(list);
  return same ? 1 : 0;
}

void sim_undo_move() {
  if (!sim_can_undo_move()) return;
  sim_open_window(win::HWND{});
  DisplayList* list = scr_list();
  if (!dml_lock(list)) return;
  EngineOwnerBlock owner{};
  DisplayObject* o = tracked_object(&owner);
  win::POINT from{};
  if (o) {
    ObjRect b = o->bounds;
    from = win::POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
  dml_unlock(list);
  if (!o) return;
  // The list is unlocked during the move, so the object is looked up afresh afterwards and its
  // earlier pointer is not used again.
  ex_move_object(g.tracked_icon, g.tracked_number, g.tracked_point.x, g.tracked_point.y, 0);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  if (dml_lock(list)) {
    if (DisplayObject* moved = tracked_object(&owner)) dobj_send(moved, DM_BOUNDS_CHANGED, &a);
    dml_unlock(list);
  }
  // The centre it was moved from becomes the new target, so a second call redoes the move and
  // further calls alternate.
  g.tracked_point = from;
}

void sim_forget_move() {
  g.tracking = false;
}

int sim_engine_message(int message) {
  switch (message) {
    case 1:
      g.nesting = 0;
      break;
    case 5:
    case 6:
    case 7:
    case 14:
      sim_forget_move();
      tb_forget_undo();
      break;
    default:
      break;
  }
  return 0;
}

// Answers 1 for messages it finishes itself, with *result 0, and 0 for those it merely acts on or
// ignores.
int sim_frame_message(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT* result) {
  *result = 0;
  switch (msg) {
    case win::WM_CREATE:
      wnd_size_presentation_window(window, 0);
      // With other size options g.size_window stays null, and the drag handling below skips it.
      if (size_option() == 2) create_size_window(window);
      return 0;
    case win::WM_MOVE:
      wnd_save_presentation_rect(window);
      ex_window_moved();
      return 0;
    case win::WM_SIZE:
      wnd_save_presentation_rect(window);
      if (window == g.window) {
        scr_read_client_rect(window);
        sim_take_client_rect(window);
      }
      return 0;
    case win::WM_CLOSE:
      // The message counts as finished even when sim_close_all refuses, so a refused close leaves
      // the window up.
      sim_close_all();
      return 1;
    case win::WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<win::MINMAXINFO*>(lp);
      info->ptMaxTrackSize = win::POINT{4096, 4096};
      return 1;
    }
    case win::WM_DESTROY:
      if (window == g.window) {
        // The objects are told while the screen is still attached and the list still whole;
        // purging comes last.
        dobj_broadcast(scr_list(), 0, DM_WINDOW_DESTROYED, nullptr);
        scr_detach_window();
        dobj_purge_list(scr_list(), 1);
        sim_unregister_for_open(window);
        g.window = nullptr;
      }
      return 0;
    case win::WM_NCDESTROY:
      // Children go first, so the sizing window may be gone already.
      if (g.size_window) {
        if (win::IsWindow(g.size_window)) win::DestroyWindow(g.size_window);
        g.size_window = nullptr;
      }
      return 0;
    case win::WM_NCLBUTTONDOWN:
      // Shown without activation, so the focus does not move as the drag begins.
      if (on_sizing_border(wp) && g.size_window) win::ShowWindow(g.size_window, win::SW_SHOWNOACTIVATE);
      [[fallthrough]];
    case win::WM_NCLBUTTONDBLCLK:
      // While the main caption is hidden and the window lies over the menu, presses and double
      // clicks on its caption are swallowed, so it cannot be dragged or maximized by them.
      if (wnd_main_caption_hidden() && wnd_presentation_over_menu() &&
          wp == static_cast<win::WPARAM>(win::HTCAPTION))
        return 1;
      return 0;
    case win::WM_SYSCOMMAND: {
      // The system uses the low four bits of the command itself, so they are masked off for
      // comparing; cmd_dispatch gets the whole value.
      win::WPARAM command = wp & 0xFFF0;
      if (command == 0x7FF0) {
        cmd_dispatch(static_cast<int>(wp));
        return 1;
      }
      if (command == win::SC_MINIMIZE || command == win::SC_RESTORE) {
        win::PostMessageA(wnd_main_window(), win::WM_SYSCOMMAND, wp, lp);
        return 1;
      }
      return 0;
    }
    case win::WM_SIZING:
    case win::WM_MOVING:
      // lp points to the proposed frame rectangle, which is valid just during this message, so it
      // is sent and not posted.
      if (g.size_window && win::IsWindowVisible(g.size_window))
        win::SendMessageA(g.size_window, SIM_SIZE_PROPOSED, 0, lp);
      return 0;
    default:
      return 0;
  }
}

// The extra bytes hold four packed sizes: at 0 the client size and at 4 the outer size from when
// the window was shown, at 8 the client size to display, at 12 the last outer size proposed.
win::LRESULT sim_size_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
    case win::WM_CREATE:
      return 0;
    case win::WM_SHOWWINDOW:
      if (wp) {
        win::HWND parent = win::GetParent(w);
        win::RECT client{};
        win::GetClientRect(parent, &client);
        win::SIZE outer = outer_size(parent);
        win::SetWindowLongA(w, 0, pack(client.right, client.bottom));
        win::SetWindowLongA(w, 8, pack(client.right, client.bottom));
        win::SetWindowLongA(w, 4, pack(outer.cx, outer.cy));
        win::SetWindowLongA(w, 12, pack(outer.cx, outer.cy));
        // The release of the mouse button need not reach this window, so a timer polls the button
        // every 100 ms and hides the window once it is up. Hiding brings WM_SHOWWINDOW again,
        // which stops the timer.
        win::SetTimer(w, 1, 100, nullptr);
      } else {
        win::KillTimer(w, 1);
      }
      return win::DefWindowProcA(w, msg, wp, lp);
    case win::WM_TIMER:
      if (!(win::GetAsyncKeyState(win::VK_LBUTTON) & 0x8000)) win::ShowWindow(w, win::SW_HIDE);
      return 0;
    case SIM_SIZE_PROPOSED: {
      const auto* r = reinterpret_cast<const win::RECT*>(lp);
      if (!r) return 0;
      int32_t ow = r->right - r->left, oh = r->bottom - r->top;
      win::LONG last = win::GetWindowLongA(w, 12);
      // WM_MOVING is forwarded as well, with the size unchanged; returning here avoids a repaint
      // at each step.
      if (ow == lo16(last) && oh == hi16(last)) return 0;
      win::SetWindowLongA(w, 12, pack(ow, oh));
      win::LONG client = win::GetWindowLongA(w, 0), first = win::GetWindowLongA(w, 4);
      // The frame's thickness is taken as constant during the drag: from client 640 by 480 and
      // outer 648 by 507, a proposed 700 by 560 shows 692 by 533.
      win::SetWindowLongA(w, 8, pack(lo16(client) + ow - lo16(first), hi16(client) + oh - hi16(first)));
      win::InvalidateRect(w, nullptr, win::TRUE);
      win::UpdateWindow(w);
      return 0;
    }
    case win::WM_PAINT: {
      win::PAINTSTRUCT ps{};
      win::HDC dc = win::BeginPaint(w, &ps);
      win::LONG shown = win::GetWindowLongA(w, 8);
      sim_draw_size(w, dc, lo16(shown), hi16(shown));
      win::EndPaint(w, &ps);
      return 0;
    }
    default:
      return win::DefWindowProcA(w, msg, wp, lp);
  }
}

void sim_draw_size(win::HWND window, win::HDC dc, int width, int height) {
  char text[64];
  pf_format(text, sizeof(text), "  w: %d    h:%d", width, height);
  win::RECT r{};
  win::GetClientRect(window, &r);
  win::HGDIOBJ old = win::SelectObject(dc, fstk_font_handle(1));
  win::DrawTextA(dc, text, -1, &r, win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOCLIP);
  win::SelectObject(dc, old);
}

// Each listed type has its own test; a type not listed counts as not empty.
int sim_icon_is_empty(uint32_t icon) {
  switch (nd_icon_type(icon)) {
    case 1:
    case 4:
      return display_record_empty(icon) ? 1 : 0;
    case 2: {
      uint8_t first[2];
      // The tag's first two bytes are read as a signed number; a missing tag or a number of zero
      // or less means empty.
      if (!has_tag(icon, 12, first, sizeof(first))) return 1;
      int16_t number;
      std::memcpy(&number, first, 2);
      return number > 0 ? 0 : 1;
    }
    case 3: {
      if (nd_get_attr(icon, 0x20105E0) == 1) return 0;
      uint32_t length = 0;
      const uint8_t* data = nd_data_ptr(icon, &length);
      if (!data) return 1;
      uint16_t n = tag_length(data, length, 11);
      if (!n) return 1;
      std::vector<uint8_t> block(n);
      tag_read(data, length, 11, block.data(), n);
      // Entries are 4 bytes, each starting with a signed 16-bit number, and one above zero is
      // enough. An incomplete tail is ignored: with n = 10 the loop reads at 0 and 4.
      for (uint32_t at = 0; at + 4 <= n; at += 4) {
        int16_t number;
        std::memcpy(&number, block.data() + at, 2);
        if (number > 0) return 0;
      }
      return 1;
    }
    case 8:
      return has_tag(icon, 1001, nullptr, 0) ? 0 : 1;
    case 9:
      return mv_movie_format(icon) != 4098 && !xmo_icon_file_found(icon) ? 1 : 0;
    case 10:
      // Linked icons are followed by the file operations, which are not
      // built: a link that cannot be followed counts as not empty.
      if (nd_library_link(icon)) return 0;
      // Either tag alone makes the icon not empty.
      return !has_tag(icon, 35, nullptr, 0) && !has_tag(icon, 54, nullptr, 0) ? 1 : 0;
    case 11:
      return has_tag(icon, 1033, nullptr, 0) ? 0 : 1;
    case 13:
      return hyper_is_unlinked(icon) ? 1 : 0;
    case 14:
      return nd_get_attr(icon, 0x2070780) == 0 ? 1 : 0;
    case 15:
      return nd_get_attr(icon, 0x2000410) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

void sim_reset_for_test() {
  g = SimState{};
}
