// Dropped files on map, library, presentation and main windows.
#include "media/meddrop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "components/viewer/vwcom.h"
#include "display/screen_w.h"
#include "fileops/close.h"
#include "fileops/clwnd.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/waitcurs.h"
#include "frame/wnd_w.h"
#include "host/viewer.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "host/xtoolreg.h"
#include "media/meddata.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "shell/menustat.h"
#include "shell/symdim.h"
#include "shell/wlist.h"
#include "store/ndlib.h"
#include "toolbox/image.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

constexpr int kNotFiles = 8006;

// The windows' targets, found again by the window procedure.
// A window's registration: the handle its registrant holds, which stays
// the same when the target moves out of the registry's instance as the
// host stops. Handles are numbers never given twice, so that a late revoke
// of a registration gone with its window cannot reach a newer one.
struct Registration {
  VokDropTarget* target;
  uintptr_t handle;
};
uintptr_t g_last_handle = 0;
// The registrations by window. A window that outlives the program's end
// (the main window when the program stops without closing it) leaves its
// entry here, which is let go with the program: its target, when it is one
// of the program's own (the host's instances go when the host stops).
struct Registrations : std::map<uint32_t, Registration*> {
  ~Registrations() {
    for (auto& [window, r] : *this) {
      if (r->target && !r->target->face) delete r->target;
      delete r;
    }
  }
};
std::map<uint32_t, Registration*>& targets() {
  static Registrations t;
  return t;
}

bool is_regular_file(const std::string& name) {
  const win::DWORD a = win::GetFileAttributesA(name.c_str());
  return a != win::INVALID_FILE_ATTRIBUTES &&
         (a & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) == 0;
}

constexpr int kStringPieceFilter = 6767;

using Family = MedDropFamily;

// The window families a drop may go to, in the order they are tried.
Family family_of(win::HWND window) {
  const int kind = wl_window_kind(window);
  // The presentation window takes drops while a display is open for
  // editing there and no text is being typed into.
  if (kind == WK_PRESENTATION)
    return tb_editing() && img_current_icon() && !tb_active_text_id() ? Family::kPresentation : Family::kNone;
  if (kind == WK_MAP || kind == WK_LIBRARY) return Family::kMap;
  if (window && window == wnd_main_window()) return Family::kMain;
  return Family::kNone;
}

bool can_accept(const VokDropTarget* t) {
  return !menu_blocking_window_open() && family_of(t->window) != Family::kNone;
}

// Whether the name ends as one of the patterns of the pieces' filter (its
// second field), compared in lower case.
bool is_piece_name(const std::string& name) {
  char filter[256] = "";
  if (win::LoadStringA(win::HINSTANCE{}, kStringPieceFilter, filter, sizeof filter) <= 0) return false;
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const std::string f = filter;
  const size_t from = f.find('|'), to = from == std::string::npos ? from : f.find('|', from + 1);
  if (to == std::string::npos) return false;
  const std::string patterns = f.substr(from + 1, to - from - 1);
  for (size_t at = 0; at <= patterns.size();) {
    size_t end = patterns.find(';', at);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(at, end - at);
    std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // "*.ext": the name's ending.
    if (pattern.size() > 1 && pattern[0] == '*') {
      const std::string tail = pattern.substr(1);
      if (lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    }
    at = end + 1;
  }
  return false;
}

// A piece dropped on the main window: the piece open now is closed (the
// author is asked to save its changes and may keep it open instead), then
// the dropped one is opened; the open puts the piece it opened first among
// the recent files. 1 when the dropped piece opened.
int drop_piece(const DroppedFileList& files) {
  if (files.names.empty() || !is_piece_name(files.names.front())) return 0;
  // A file that is no piece at all is refused before the open piece is
  // closed, so that the author keeps it.
  if (!open_check_piece_file(files.names.front().c_str())) return 0;
  if (!cl_close_piece(0)) return 0;
  return open_path(files.names.front().c_str());
}

// Files dropped on the presentation window join the display open there at
// the drop point, shifted by the window's scroll, one after the other.
int drop_on_display(win::HWND window, const DroppedFileList& files, win::POINT point, uint32_t categories,
                    uint32_t key_state, uint32_t key_at_enter) {
  if (!med_category_fits_type(categories, ND_DISPLAY)) return MED_ERR_DOES_NOT_FIT;
  int32_t sx = 0, sy = 0;
  scr_get_scroll_origin(&sx, &sy);
  const win::POINT at{point.x + sx, point.y + sy};
  const uint16_t options = (key_state & MEDDROP_KEY_SHIFT) ? MED_IMPORT_LINK : 0;
  const uint32_t c = (key_at_enter & MEDDROP_KEY_RIGHT) ? MED_CAT_OLE : 0;
  ImportContext context;
  int result = 0;
  med_import_begin(&context, window);
  for (const std::string& name : files.names) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(name.c_str(), &p) != 0) {
      result = 8;
      break;
    }
    result = med_import_file_to_current(&context, p, options, &at, c, false);
    fsp_free(p);
  }
  med_import_end(&context, window);
  return result;
}

uint32_t effect_of(uint32_t key_state) {
  return key_state & MEDDROP_KEY_SHIFT ? MEDDROP_EFFECT_LINK : MEDDROP_EFFECT_COPY;
}

// ---- Symbol feedback ----

// The symbols are the program's symbol bitmaps (a table symbol under 100 by
// its bitmap); "several files" is the picture symbol twice, the second
// offset like a stack.
constexpr int kStackOffset = 3;

int symbol_bitmap(int symbol) {
  if (symbol == MEDDROP_SYMBOL_SEVERAL) return MEDDROP_SYMBOL_PICTURE;
  return symbol < 100 ? symbol + 500 : symbol;
}

void draw_symbol(VokDropTarget* t, win::POINT at, int mode) {
  const int x = at.x - t->symbol_width / 2, y = at.y - t->symbol_height / 2;
  const int bitmap = symbol_bitmap(t->symbol);
  if (t->symbol == MEDDROP_SYMBOL_SEVERAL) {
    sym_blit(t->symbol_dc, bitmap, x + kStackOffset, y, mode);
    sym_blit(t->symbol_dc, bitmap, x, y + kStackOffset, mode);
    return;
  }
  sym_blit(t->symbol_dc, bitmap, x, y, mode);
}

// Takes away the symbol drawn at the last point: its black is whitened,
// then the window paints that place again.
void erase_symbol(VokDropTarget* t) {
  draw_symbol(t, t->last, SYM_MODE_MERGEPAINT);
  const win::RECT r{t->last.x - t->symbol_width / 2, t->last.y - t->symbol_height / 2,
                    t->last.x - t->symbol_width / 2 + t->symbol_width,
                    t->last.y - t->symbol_height / 2 + t->symbol_height};
  win::InvalidateRect(t->window, &r, win::TRUE);
  win::UpdateWindow(t->window);
}

void begin_symbol(VokDropTarget* t, win::POINT at, int symbol) {
  if (t->symbol_shown || !symbol) return;
  t->symbol_dc = win::GetDC(t->window);
  if (!t->symbol_dc) return;
  t->symbol = symbol;
  sym_bitmap_size(t->symbol_dc, symbol_bitmap(symbol), &t->symbol_width, &t->symbol_height);
  if (symbol == MEDDROP_SYMBOL_SEVERAL) {
    t->symbol_width += kStackOffset;
    t->symbol_height += kStackOffset;
  }
  t->last = at;
  t->symbol_shown = true;
  draw_symbol(t, at, SYM_MODE_AND);
}

void move_symbol(VokDropTarget* t, win::POINT at) {
  if (!t->symbol_shown) return;
  erase_symbol(t);
  t->last = at;
  draw_symbol(t, at, SYM_MODE_AND);
}

void end_symbol(VokDropTarget* t) {
  if (!t->symbol_shown) return;
  erase_symbol(t);
  win::ReleaseDC(t->window, t->symbol_dc);
  t->symbol_dc = win::HDC{};
  t->symbol_shown = false;
}

// ---- Rectangle feedback ----

// The outline is drawn by inverting through a grey pen: drawn twice at one
// place it is gone.
void draw_outline(VokDropTarget* t) {
  const win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, win::RGB(0x7F, 0x7F, 0x7F));
  const win::HGDIOBJ old_pen = win::SelectObject(t->rect_dc, pen);
  const win::HGDIOBJ old_brush = win::SelectObject(t->rect_dc, win::GetStockObject(win::NULL_BRUSH));
  const int old_rop = win::SetROP2(t->rect_dc, win::R2_XORPEN);
  const int left = t->rect_last.x - t->drag_width / 2, top = t->rect_last.y - t->drag_height / 2;
  win::Rectangle(t->rect_dc, left, top, left + std::max(t->drag_width, 1), top + std::max(t->drag_height, 1));
  win::SetROP2(t->rect_dc, old_rop);
  win::SelectObject(t->rect_dc, old_brush);
  win::SelectObject(t->rect_dc, old_pen);
  win::DeleteObject(pen);
}

// The dragged object's size: a single picture file's own, read through a
// viewer over it; otherwise unknown, and the outline is the point itself.
void ask_extent(VokDropTarget* t) {
  t->drag_width = 0;
  t->drag_height = 0;
  if (t->files.names.size() != 1 || !(t->categories & MED_CAT_IMAGE)) return;
  VokInterface* services = med_viewer_services();
  if (!services) return;
  const auto& ops = *reinterpret_cast<const VwViewerServicesOps*>(services->ops);
  VokInterface *media = nullptr, *viewer = nullptr;
  if (ops.media_from_file(services, t->files.names.front().c_str(), &media) != VOK_OK || !media) return;
  char type[64] = "";
  const VokResult made = ops.create_viewer(services, media, type, sizeof type, &viewer);
  vok_unk_release(media);
  if (made != VOK_OK || !viewer) return;
  AssetInstance instance;
  int32_t natural[4] = {};
  if (viewer_attach_asset(&instance, viewer) == VOK_OK && instance.natural_rect(natural) == VOK_OK &&
      natural[2] > natural[0] && natural[3] > natural[1]) {
    t->drag_width = natural[2] - natural[0];
    t->drag_height = natural[3] - natural[1];
  }
  vok_unk_release(viewer);
}

// ---- The families ----

uint32_t categories_of(const VokDropTarget* t) {
  return meddrop_classify(t->files, t->key_at_enter);
}

bool presentation_enter(VokDropTarget* t, win::POINT at) {
  t->categories = categories_of(t);
  if (!med_category_fits_type(t->categories, ND_DISPLAY)) return false;
  ask_extent(t);
  t->rect_dc = win::GetDC(t->window);
  if (!t->rect_dc) return false;
  t->rect_last = at;
  t->rect_shown = true;
  t->size_pending = true;
  draw_outline(t);
  return true;
}

bool presentation_over(VokDropTarget* t, win::POINT at) {
  if (!t->rect_shown) return false;
  draw_outline(t);
  if (t->size_pending && !t->drag_width && !t->drag_height) {
    ask_extent(t);
    t->size_pending = false;
  }
  t->rect_last = at;
  draw_outline(t);
  return true;
}

void presentation_leave(VokDropTarget* t) {
  if (!t->rect_shown) return;
  draw_outline(t);
  win::ReleaseDC(t->window, t->rect_dc);
  t->rect_dc = win::HDC{};
  t->rect_shown = false;
}

// The icon under the point that may take media (0: none, or one linked to
// a library).
IconId icon_at(const VokDropTarget* t, win::POINT p) {
  const IconId icon = wl_window_kind(t->window) == WK_MAP ? map_icon_at_point(t->window, p.x, p.y)
                                                          : clwnd_entry_at(t->window, p);
  return icon && !nd_library_link(icon) ? icon : 0;
}

bool map_enter(VokDropTarget* t, win::POINT at) {
  map_deselect_all(t->window);
  t->highlighted = 0;
  t->categories = categories_of(t);
  const int symbol = meddrop_symbol(t->categories);
  if (!symbol) return false;
  t->symbol = symbol;
  begin_symbol(t, at, symbol);
  return true;
}

void unhighlight(VokDropTarget* t) {
  if (t->highlighted && nd_is_valid_icon(t->highlighted)) map_deselect_icon(t->highlighted);
  t->highlighted = 0;
}

bool map_over(VokDropTarget* t, win::POINT at) {
  const IconId icon = icon_at(t, at);
  if (icon != t->highlighted) unhighlight(t);
  if (icon && med_category_fits_icon(t->categories, icon)) {
    if (icon != t->highlighted) map_select_icon(icon);
    t->highlighted = icon;
    end_symbol(t);
    return true;
  }
  if (t->categories && t->categories != MED_CAT_UNKNOWN && t->symbol) {
    if (t->symbol_shown)
      move_symbol(t, at);
    else
      begin_symbol(t, at, t->symbol);
    return true;
  }
  return false;
}

bool main_enter(VokDropTarget* t, win::POINT at) {
  if (t->files.names.empty() || !is_piece_name(t->files.names.front())) return false;
  begin_symbol(t, at, MEDDROP_SYMBOL_PIECE);
  return true;
}

bool family_enter(VokDropTarget* t, win::POINT at) {
  switch (t->family) {
    case Family::kPresentation:
      return presentation_enter(t, at);
    case Family::kMap:
      return map_enter(t, at);
    case Family::kMain:
      return main_enter(t, at);
    default:
      return false;
  }
}

bool family_over(VokDropTarget* t, win::POINT at) {
  switch (t->family) {
    case Family::kPresentation:
      return presentation_over(t, at);
    case Family::kMap:
      return map_over(t, at);
    case Family::kMain:
      move_symbol(t, at);
      return t->symbol_shown;
    default:
      return false;
  }
}

void family_leave(VokDropTarget* t) {
  presentation_leave(t);
  end_symbol(t);
}

// The drop on a map or library window: into the highlighted icon when it
// takes the files, else new icons at the point (a map's paste mark). The
// last import's answer; 0 with *accepted false when nothing was dropped.
int map_drop(VokDropTarget* t, win::POINT point, bool* accepted) {
  const IconId into =
      t->highlighted && med_category_fits_icon(t->categories, t->highlighted) ? t->highlighted : 0;
  *accepted = into || (t->categories && t->categories != MED_CAT_UNKNOWN && meddrop_symbol(t->categories));
  if (!*accepted) return 0;
  int result = 0;
  const uint16_t options = (t->key_state & MEDDROP_KEY_SHIFT) ? MED_IMPORT_LINK : 0;
  const bool map = wl_window_kind(t->window) == WK_MAP;
  // The window the files go to comes in front of its siblings.
  if (win::GetTopWindow(win::GetParent(t->window)) != t->window) win::BringWindowToTop(t->window);
  if (!into && map) mark_place(t->window, MARK_PASTE, &point);
  ImportContext context;
  if (!into) med_import_begin(&context, t->window);
  for (const std::string& name : t->files.names) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(name.c_str(), &p) != 0) {
      result = 8;
      break;
    }
    const uint32_t c = (t->key_at_enter & MEDDROP_KEY_RIGHT) ? MED_CAT_OLE : 0;
    if (into) {
      ImportRequest q;
      q.path = p;
      q.icon = into;
      q.options = options;
      q.category = c;
      result = med_import_file(&context, &q);
    } else {
      ImportOneRequest q;
      q.window = t->window;
      q.path = p;
      q.options = options;
      q.category = c;
      result = med_import_one(&context, &q);
    }
    fsp_free(p);
  }
  if (!into) med_import_end(&context, t->window);
  // An icon's media is changed in place, which the last edit action's Undo
  // knows nothing of.
  if (into) cmd_forget_undo();
  return result;
}

void free_target(VokDropTarget* t);

win::LRESULT drop_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  auto it = targets().find(w.v);
  if (it == targets().end()) return win::DefWindowProcA(w, msg, wp, lp);
  VokDropTarget* t = it->second->target;
  if (msg == win::WM_DROPFILES) {
    const win::HDROP drop(static_cast<uint32_t>(wp));
    DroppedFileList files;
    win::POINT p{};
    win::DragQueryPoint(drop, &p);
    // The platform reports no motion while another program drags over
    // the window: the whole drag is played at the drop point.
    if (meddrop_files_open(drop, &files) == 0) {
      const uint32_t keys = win::GetKeyState(win::VK_SHIFT) < 0 ? MEDDROP_KEY_SHIFT : 0;
      uint32_t effect = 0;
      meddrop_play(t, files, p, keys, &effect);
    }
    win::DragFinish(drop);
    return 0;
  }
  if (msg == win::WM_NCDESTROY) {
    // The window's last message: its target goes with it, so that no
    // entry outlives the window (a later revoke finds nothing to do).
    const win::WNDPROC old_proc = t->old_proc;
    delete it->second;
    targets().erase(it);
    free_target(t);
    return win::CallWindowProcA(old_proc, w, msg, wp, lp);
  }
  return win::CallWindowProcA(t->old_proc, w, msg, wp, lp);
}

// ---- The drops of each family, with the point in client coordinates ----

// The files dropped on the presentation window, at the top-left of the
// dragged object's rectangle centred on the point.
int presentation_drop(VokDropTarget* t, win::POINT at, bool* accepted) {
  const win::POINT corner{at.x - t->drag_width / 2, at.y - t->drag_height / 2};
  presentation_leave(t);
  const int result =
      drop_on_display(t->window, t->files, corner, t->categories, t->key_state, t->key_at_enter);
  *accepted = result != MED_ERR_DOES_NOT_FIT;
  return result;
}

int family_drop(VokDropTarget* t, win::POINT at, bool* accepted) {
  *accepted = false;
  switch (t->family) {
    case Family::kPresentation:
      return presentation_drop(t, at, accepted);
    case Family::kMap:
      // The feedback goes before the import redraws the window.
      end_symbol(t);
      return map_drop(t, at, accepted);
    case Family::kMain:
      end_symbol(t);
      *accepted = drop_piece(t->files) != 0;
      return 0;
    default:
      return 0;
  }
}

// ---- The class's interface ----

VokDropTarget* own_of_object(VokInterface* object) {
  // The host's class keeps the target as its instance's own data.
  return reinterpret_cast<VokDropTarget*>(reinterpret_cast<uint8_t*>(object) + sizeof(VokInstance));
}
VokDropTarget* target_of(VokInterface* self) {
  return meddrop_target_of(self);
}
win::POINT point_of(VwPoint p) {
  return win::POINT{p.x, p.y};
}
VokResult answer(bool b) {
  return b ? 1 : 0;
}

VokResult t_enter(VokInterface* self, VokInterface* data, uint32_t keys, VwPoint at, uint32_t* effect) {
  VokDropTarget* t = target_of(self);
  if (!data || !effect) return VokResult(MEDDROP_E_ARGUMENT);
  DroppedFileList files;
  if (meddrop_files_of(data, &files) != 0) {
    // Not a list of files this program takes: the drag is refused.
    *effect = MEDDROP_EFFECT_NONE;
    return VokResult(MEDDROP_E_ARGUMENT);
  }
  return VokResult(meddrop_drag_enter(t, &files, keys, point_of(at), effect));
}
VokResult t_over(VokInterface* self, uint32_t keys, VwPoint at, uint32_t* effect) {
  if (!effect) return VokResult(MEDDROP_E_ARGUMENT);
  return VokResult(meddrop_drag_over(target_of(self), keys, point_of(at), effect));
}
VokResult t_leave(VokInterface* self) {
  return VokResult(meddrop_drag_leave(target_of(self)));
}
VokResult t_drop(VokInterface* self, VokInterface* data, uint32_t keys, VwPoint at, uint32_t* effect) {
  VokDropTarget* t = target_of(self);
  if (!data || !effect) return VokResult(MEDDROP_E_ARGUMENT);
  // The files are the ones held since the enter.
  const DroppedFileList files = t->files;
  return VokResult(meddrop_drop(t, &files, keys, point_of(at), effect));
}
VokResult t_is_copy(VokInterface* self) {
  return answer(!(target_of(self)->key_state & MEDDROP_KEY_SHIFT));
}
VokResult t_is_right_drag(VokInterface* self) {
  return answer(target_of(self)->key_at_enter & MEDDROP_KEY_RIGHT);
}
VokResult t_can_accept(VokInterface* self) {
  return answer(can_accept(target_of(self)));
}
VokResult t_classify(VokInterface* self, uint32_t* categories) {
  if (!categories) return VokResult(MEDDROP_E_ARGUMENT);
  *categories = meddrop_classify(target_of(self)->files, 0);
  return VOK_OK;
}
VokResult t_drop_rect(VokInterface* self, win::RECT* r) {
  if (!r) return VokResult(MEDDROP_E_ARGUMENT);
  const VokDropTarget* t = target_of(self);
  const win::POINT p = t->rect_shown ? t->rect_last : t->last;
  r->left = p.x - t->drag_width / 2;
  r->top = p.y - t->drag_height / 2;
  r->right = r->left + t->drag_width;
  r->bottom = r->top + t->drag_height;
  return VOK_OK;
}
VokResult t_zero(VokInterface*) {
  return VOK_OK;
}
VokResult t_has_symbol(VokInterface* self) {
  return answer(target_of(self)->symbol_shown);
}
VokResult t_begin_symbol(VokInterface* self, VwPoint at, int symbol) {
  VokDropTarget* t = target_of(self);
  begin_symbol(t, point_of(at), symbol);
  return answer(t->symbol_shown);
}
VokResult t_move_symbol(VokInterface* self, VwPoint at) {
  move_symbol(target_of(self), point_of(at));
  return VOK_OK;
}
VokResult t_end_symbol(VokInterface* self) {
  end_symbol(target_of(self));
  return VOK_OK;
}

// A family's slots run its steps with the family chosen for the call.
template <Family F>
VokDropTarget* as_family(VokInterface* self) {
  VokDropTarget* t = target_of(self);
  t->family = F;
  return t;
}
template <Family F>
VokResult f_enter(VokInterface* self, VwPoint at) {
  return answer(family_enter(as_family<F>(self), point_of(at)));
}
template <Family F>
VokResult f_over(VokInterface* self, VwPoint at) {
  return answer(family_over(as_family<F>(self), point_of(at)));
}
template <Family F>
VokResult f_leave(VokInterface* self) {
  family_leave(as_family<F>(self));
  return VOK_OK;
}
template <Family F>
VokResult f_drop(VokInterface* self, VwPoint at) {
  bool accepted = false;
  const int result = family_drop(as_family<F>(self), point_of(at), &accepted);
  return accepted ? VokResult(result) : VokResult(MEDDROP_S_CANCELLED);
}
VokResult presentation_test(VokInterface* self) {
  return answer(family_of(target_of(self)->window) == Family::kPresentation);
}
VokResult map_test(VokInterface* self) {
  return answer(wl_window_kind(target_of(self)->window) == WK_MAP);
}
VokResult library_test(VokInterface* self) {
  return answer(wl_window_kind(target_of(self)->window) == WK_LIBRARY);
}
VokResult main_test(VokInterface* self) {
  return answer(family_of(target_of(self)->window) == Family::kMain);
}
// The import of the presentation family: the dragged files into the open
// display at the point.
VokResult presentation_import(VokInterface* self, VwPoint at) {
  VokDropTarget* t = as_family<Family::kPresentation>(self);
  return VokResult(
      drop_on_display(t->window, t->files, point_of(at), t->categories, t->key_state, t->key_at_enter));
}

// The library family runs the map family's steps.
const MedDropTargetOps kTargetOps = {
    {{nullptr, nullptr, nullptr}, t_enter, t_over, t_leave, t_drop},
    t_is_copy,
    t_is_right_drag,
    t_can_accept,
    t_classify,
    t_drop_rect,
    t_zero,
    t_zero,
    t_has_symbol,
    t_begin_symbol,
    t_move_symbol,
    t_end_symbol,
    {presentation_test, f_enter<Family::kPresentation>, f_over<Family::kPresentation>,
     f_leave<Family::kPresentation>, f_drop<Family::kPresentation>},
    presentation_import,
    {map_test, f_enter<Family::kMap>, f_over<Family::kMap>, f_leave<Family::kMap>, f_drop<Family::kMap>},
    {library_test, f_enter<Family::kMap>, f_over<Family::kMap>, f_leave<Family::kMap>, f_drop<Family::kMap>},
    {main_test, f_enter<Family::kMain>, f_over<Family::kMain>, f_leave<Family::kMain>, f_drop<Family::kMain>},
};

const VwDropServicesOps& drop_ops(VokInterface* services) {
  return *reinterpret_cast<const VwDropServicesOps*>(services->ops);
}

// The media services' drop services, made for one call (they are not kept:
// the host may stop before a window goes); none without them.
VokInterface* drop_services() {
  VokInterface* services = nullptr;
  if (!vok_host_object() || plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices,
                                                   &IID_IVokDropServices, &services) != VOK_OK)
    return nullptr;
  return services;
}

// Registers the target's interface with the drop services: false when
// there are none or they refuse it.
bool register_with_services(VokDropTarget* t) {
  if (!t->face) return false;
  VokInterface* services = drop_services();
  if (!services) return false;
  const bool taken = drop_ops(services).register_target(services, t->window.v, t->face) == VOK_OK;
  vok_unk_release(services);
  t->registered = taken;
  return taken;
}

// A new target: an instance of the registry's class when there is a
// registry, else one of the program's own.
VokDropTarget* new_target() {
  VokInterface* face = nullptr;
  if (vok_host_object() &&
      plugin_create_instance(vok_host_object(), &CLSID_VokDropTarget, &IID_IDropTarget, &face) == VOK_OK &&
      face) {
    VokDropTarget* t = meddrop_target_of(face);
    t->face = face;
    return t;
  }
  return new (std::nothrow) VokDropTarget{};
}

void free_target(VokDropTarget* t) {
  if (t->face)
    vok_unk_release(t->face);  // the instance takes its own data with it
  else
    delete t;
}

}  // namespace

int meddrop_files_of(VokInterface* data, DroppedFileList* list) {
  list->names.clear();
  list->next = 0;
  if (!data || !vok_host_object()) return kNotFiles;
  VokInterface *drop = nullptr, *names = nullptr;
  if (vok_create_and_query(&CLSID_VokMediaServices, &IID_IVokDropServices, &drop, &IID_IVokFormatNames,
                           &names) != VOK_OK) {
    if (drop) vok_unk_release(drop);
    if (names) vok_unk_release(names);
    return kNotFiles;
  }
  const auto& mo = *reinterpret_cast<const VwMediaObjectOps*>(data->ops);
  const auto& nm = *reinterpret_cast<const VwFormatNamesOps*>(names->ops);
  VokInterface* formats = nullptr;
  uint32_t medium = 0;
  if (mo.enum_formats(data, 1, &formats) == VOK_OK && formats) {
    const auto& fe = *reinterpret_cast<const VwFormatEnumOps*>(formats->ops);
    VwFormatRecord record{};
    uint32_t fetched = 0;
    while (!medium && fe.next(formats, 1, &record, &fetched) == VOK_OK && fetched == 1) {
      char name[MED_FORMAT_SIZE] = "";
      if (nm.name_of_format(names, record.format_id, sizeof name, name) == VOK_OK &&
          std::strcmp(name, "kVokCfFormat_DraggedFiles") == 0 &&
          mo.get_format_data(data, &record, &medium) != VOK_OK)
        medium = 0;
    }
    vok_unk_release(formats);
  }
  uint32_t count = 0;
  const auto& dr = drop_ops(drop);
  if (medium && dr.dropped_file_count(drop, medium, &count) == VOK_OK) {
    char name[MEDDROP_NAME_MAX + 1];
    for (uint32_t i = 0; i < count; ++i) {
      // A name the services refuse (longer than a path may be) is skipped.
      if (dr.dropped_file_name(drop, medium, i, name) != VOK_OK) continue;
      if (is_regular_file(name)) list->names.emplace_back(name);
    }
  }
  if (medium) win::GlobalFree(win::HGLOBAL(medium));
  vok_unk_release(names);
  vok_unk_release(drop);
  return list->names.empty() ? kNotFiles : 0;
}

int meddrop_files_open(win::HDROP drop, DroppedFileList* list) {
  list->names.clear();
  list->next = 0;
  if (!drop) return kNotFiles;
  // The block is read once: a drop of many files is not walked again for
  // each of its names.
  std::vector<std::string> names;
  if (!win::DragQueryFileNames(drop, &names)) return kNotFiles;
  for (std::string& name : names) {
    // A name longer than a path may be is not cut into another file's name.
    if (name.empty() || name.size() > MEDDROP_NAME_MAX) continue;
    if (is_regular_file(name)) list->names.push_back(std::move(name));
  }
  return list->names.empty() ? kNotFiles : 0;
}

int meddrop_next_file(DroppedFileList* list, FilePath** path) {
  *path = nullptr;
  if (list->next >= list->names.size()) return kNotFiles;
  const int r = fsp_new_from_text(list->names[list->next].c_str(), path);
  ++list->next;
  return r ? 8 : 0;
}

void meddrop_files_close(DroppedFileList* list) {
  list->names.clear();
  list->next = 0;
}

uint32_t meddrop_classify(const DroppedFileList& list, uint32_t key_state) {
  if (key_state & MEDDROP_KEY_RIGHT) return MED_CAT_OLE;
  uint32_t all = 0;
  for (const std::string& name : list.names) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(name.c_str(), &p) != 0) continue;
    uint32_t c = MED_CAT_UNKNOWN;
    if (med_file_category(MED_CAT_ANY_FILE, p, &c) != 0) c = MED_CAT_UNKNOWN;
    fsp_free(p);
    all |= c;
  }
  if (list.names.size() >= 2) all |= MED_CAT_SEVERAL;
  return all;
}

int meddrop_symbol(uint32_t c) {
  if (c == MED_CAT_UNKNOWN || c == 0) return 0;
  if (c & MED_CAT_SEVERAL) return MEDDROP_SYMBOL_SEVERAL;
  if (c & (MED_CAT_IMAGE | MED_CAT_TEXT | MED_CAT_VECTOR | MED_CAT_OLE)) return MEDDROP_SYMBOL_PICTURE;
  if (c == MED_CAT_SOUND) return MEDDROP_SYMBOL_SOUND;
  if (c == MED_CAT_MOVIE) return MEDDROP_SYMBOL_MOVIE;
  return 0;
}

void* meddrop_register(win::HWND window) {
  if (!window || targets().count(window.v)) return nullptr;
  VokDropTarget* t = new_target();
  if (!t) return nullptr;
  auto* r = new (std::nothrow) Registration{t, ++g_last_handle};
  if (!r) {
    free_target(t);
    return nullptr;
  }
  void* handle = reinterpret_cast<void*>(r->handle);
  t->window = window;
  targets()[window.v] = r;
  if (register_with_services(t)) return handle;
  t->old_proc = reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtrA(window, win::GWLP_WNDPROC));
  win::SetWindowLongPtrA(window, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&drop_proc));
  win::DragAcceptFiles(window, win::TRUE);
  return handle;
}

VokDropTarget* meddrop_target_for(win::HWND window) {
  auto it = targets().find(window.v);
  return it == targets().end() ? nullptr : it->second->target;
}

void meddrop_revoke(void* registration) {
  if (!registration) return;
  // Looked up by value: a target whose window was destroyed has already
  // gone with it.
  auto it = targets().begin();
  while (it != targets().end() && it->second->handle != reinterpret_cast<uintptr_t>(registration)) ++it;
  if (it == targets().end()) return;
  VokDropTarget* t = it->second->target;
  if (t->registered) {
    // A window already gone, or services stopped since, took the
    // registration with them.
    if (VokInterface* services = drop_services()) {
      drop_ops(services).revoke_target(services, t->window.v);
      vok_unk_release(services);
    }
  } else if (win::IsWindow(t->window)) {
    win::DragAcceptFiles(t->window, win::FALSE);
    win::SetWindowLongPtrA(t->window, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(t->old_proc));
  }
  delete it->second;
  targets().erase(it);
  free_target(t);
}

void meddrop_host_stopping() {
  for (auto& [window, r] : targets()) {
    VokDropTarget* t = r->target;
    if (!t->face) continue;
    // The instance goes with the host's memory: the target carries on as
    // one of the program's own, taking the drops through the window's
    // procedure (the drop services go with the host too).
    auto* own = new (std::nothrow) VokDropTarget(*t);
    if (own) {
      own->face = nullptr;
      own->registered = false;
    }
    if (t->registered) {
      if (VokInterface* services = drop_services()) {
        drop_ops(services).revoke_target(services, window);
        vok_unk_release(services);
      }
      if (own && win::IsWindow(own->window)) {
        own->old_proc =
            reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtrA(own->window, win::GWLP_WNDPROC));
        win::SetWindowLongPtrA(own->window, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&drop_proc));
        win::DragAcceptFiles(own->window, win::TRUE);
      }
    }
    vok_unk_release(t->face);
    r->target = own;
  }
  // A target that could not be kept leaves its window's own handling.
  for (auto it = targets().begin(); it != targets().end();) {
    if (it->second->target) {
      ++it;
      continue;
    }
    delete it->second;
    it = targets().erase(it);
  }
}

const VokOp* meddrop_target_ops(int* count) {
  *count = int(sizeof kTargetOps / sizeof(VokOp));
  return reinterpret_cast<const VokOp*>(&kTargetOps);
}

// The class's operations and the host's stop reach the host as this file
// is linked in.
[[maybe_unused]] const bool kInstalled = [] {
  int count = 0;
  const VokOp* ops = meddrop_target_ops(&count);
  vok_set_drop_target_ops(ops, count);
  vok_set_host_stopping_hook(meddrop_host_stopping);
  return true;
}();

VokDropTarget* meddrop_target_of(VokInterface* face) {
  auto* owner = reinterpret_cast<VokInterfaceObject*>(face)->owner;
  return own_of_object(reinterpret_cast<VokInterface*>(owner));
}

MedDropFamily meddrop_family(const VokDropTarget* t) {
  return can_accept(t) ? family_of(t->window) : Family::kNone;
}

bool meddrop_has_symbol_feedback(const VokDropTarget* t) {
  return t->symbol_shown;
}

uint32_t meddrop_drag_enter(VokDropTarget* t, const DroppedFileList* files, uint32_t key_state, win::POINT,
                            uint32_t* effect) {
  if (!files || !effect) return MEDDROP_E_ARGUMENT;
  t->key_state = t->key_at_enter = key_state;
  *effect = can_accept(t) ? effect_of(key_state) : MEDDROP_EFFECT_NONE;
  t->entered = false;
  t->refused = false;
  t->family = Family::kNone;
  t->files = *files;
  t->files.next = 0;
  t->holding = true;
  t->result = 0;
  return 0;
}

uint32_t meddrop_drag_over(VokDropTarget* t, uint32_t key_state, win::POINT screen, uint32_t* effect) {
  if (!effect) return MEDDROP_E_ARGUMENT;
  t->key_state = key_state;
  win::POINT at = screen;
  win::ScreenToClient(t->window, &at);
  *effect = MEDDROP_EFFECT_NONE;
  if (!t->holding || !can_accept(t)) return 0;
  if (!t->entered) {
    t->entered = true;
    t->family = family_of(t->window);
    t->refused = !family_enter(t, at);
  }
  if (!t->refused && family_over(t, at)) *effect = effect_of(key_state);
  return 0;
}

uint32_t meddrop_drag_leave(VokDropTarget* t) {
  family_leave(t);
  t->highlighted = 0;
  t->symbol = 0;
  t->holding = false;
  t->entered = false;
  t->files = DroppedFileList{};
  return 0;
}

uint32_t meddrop_drop(VokDropTarget* t, const DroppedFileList* files, uint32_t key_state, win::POINT screen,
                      uint32_t* effect) {
  if (!files || !effect) return MEDDROP_E_ARGUMENT;
  t->key_state = key_state;
  *effect = MEDDROP_EFFECT_NONE;
  if (!t->holding) {
    t->files = *files;
    t->holding = true;
  }
  if (!can_accept(t) || t->refused) {
    meddrop_drag_leave(t);
    return MEDDROP_S_CANCELLED;
  }
  if (!t->entered) {
    // A drop with no over before it: the family is chosen now.
    t->family = family_of(t->window);
    t->categories = categories_of(t);
  }
  win::POINT at = screen;
  win::ScreenToClient(t->window, &at);
  waitcurs_begin();
  bool accepted = false;
  const int result = family_drop(t, at, &accepted);
  meddrop_drag_leave(t);
  waitcurs_end();
  t->result = result;
  if (!accepted) return MEDDROP_S_CANCELLED;
  *effect = effect_of(key_state);
  return 0;
}

int meddrop_play(VokDropTarget* t, const DroppedFileList& files, win::POINT point, uint32_t key_state,
                 uint32_t* effect) {
  *effect = MEDDROP_EFFECT_NONE;
  win::POINT screen = point;
  win::ClientToScreen(t->window, &screen);
  uint32_t e = 0;
  meddrop_drag_enter(t, &files, key_state, screen, &e);
  meddrop_drag_over(t, key_state, screen, &e);
  meddrop_drop(t, &files, key_state, screen, effect);
  return t->result;
}
