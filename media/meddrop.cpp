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

#include "display/screen_w.h"
#include "fileops/close.h"
#include "fileops/clwnd.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "media/medimp.h"
#include "shell/cmdact.h"
#include "shell/maplay.h"
#include "shell/mark.h"
#include "shell/menustat.h"
#include "shell/wlist.h"
#include "store/ndlib.h"
#include "toolbox/image.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbwind.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

constexpr int kNotFiles = 8006;

// The windows' targets, found again by the window procedure.
std::map<uint32_t, VokDropTarget*>& targets() {
  static std::map<uint32_t, VokDropTarget*> t;
  return t;
}

bool is_regular_file(const std::string& name) {
  const win::DWORD a = win::GetFileAttributesA(name.c_str());
  return a != win::INVALID_FILE_ATTRIBUTES &&
         (a & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) == 0;
}

constexpr int kStringPieceFilter = 6767;

// The window families a drop may go to, in the order they are tried.
enum class Family { kNone, kPresentation, kMap, kMain };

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
                    uint32_t key_state) {
  if (!med_category_fits_type(categories, ND_DISPLAY)) return MED_ERR_DOES_NOT_FIT;
  int32_t sx = 0, sy = 0;
  scr_get_scroll_origin(&sx, &sy);
  const win::POINT at{point.x + sx, point.y + sy};
  const uint16_t options = (key_state & MEDDROP_KEY_SHIFT) ? MED_IMPORT_LINK : 0;
  const uint32_t c = (key_state & MEDDROP_KEY_RIGHT) ? MED_CAT_OLE : 0;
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

// The icon under the point that takes the dragged categories (0: none).
IconId target_icon(const VokDropTarget* t, win::POINT p) {
  const IconId icon = wl_window_kind(t->window) == WK_MAP ? map_icon_at_point(t->window, p.x, p.y)
                                                          : clwnd_entry_at(t->window, p);
  if (!icon || nd_library_link(icon)) return 0;
  return med_category_fits_icon(t->categories, icon) ? icon : 0;
}

win::LRESULT drop_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  auto it = targets().find(w.v);
  if (it == targets().end()) return win::DefWindowProcA(w, msg, wp, lp);
  VokDropTarget* t = it->second;
  if (msg == win::WM_DROPFILES) {
    const win::HDROP drop(static_cast<uint32_t>(wp));
    DroppedFileList files;
    win::POINT p{};
    win::DragQueryPoint(drop, &p);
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
    targets().erase(it);
    delete t;
    return win::CallWindowProcA(old_proc, w, msg, wp, lp);
  }
  return win::CallWindowProcA(t->old_proc, w, msg, wp, lp);
}

}  // namespace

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
  auto* t = new (std::nothrow) VokDropTarget{};
  if (!t) return nullptr;
  t->window = window;
  t->old_proc = reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtrA(window, win::GWLP_WNDPROC));
  targets()[window.v] = t;
  win::SetWindowLongPtrA(window, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&drop_proc));
  win::DragAcceptFiles(window, win::TRUE);
  return t;
}

void meddrop_revoke(void* target) {
  if (!target) return;
  // Looked up by value: a target whose window was destroyed has already
  // gone with it.
  auto it = targets().begin();
  while (it != targets().end() && it->second != target) ++it;
  if (it == targets().end()) return;
  VokDropTarget* t = it->second;
  if (win::IsWindow(t->window)) {
    win::DragAcceptFiles(t->window, win::FALSE);
    win::SetWindowLongPtrA(t->window, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(t->old_proc));
  }
  targets().erase(it);
  delete t;
}

int meddrop_play(VokDropTarget* t, const DroppedFileList& files, win::POINT point, uint32_t key_state,
                 uint32_t* effect) {
  *effect = MEDDROP_EFFECT_NONE;
  // Enter.
  t->key_state = t->key_at_enter = key_state;
  if (!can_accept(t)) return 0;
  const Family family = family_of(t->window);
  if (family == Family::kMain) {
    if (!drop_piece(files)) return 0;
    *effect = effect_of(key_state);
    return 0;
  }
  t->categories = meddrop_classify(files, key_state);
  if (family == Family::kPresentation) {
    const int result = drop_on_display(t->window, files, point, t->categories, key_state);
    if (result != MED_ERR_DOES_NOT_FIT) *effect = effect_of(key_state);
    return result;
  }
  t->symbol = meddrop_symbol(t->categories);
  // Over: an icon under the point that takes the files is the target,
  // else the window when its symbol shows.
  t->last = point;
  t->highlighted = target_icon(t, point);
  if (!t->highlighted && !t->symbol) return 0;
  // Drop.
  int result = 0;
  const uint16_t options = (key_state & MEDDROP_KEY_SHIFT) ? MED_IMPORT_LINK : 0;
  const bool map = wl_window_kind(t->window) == WK_MAP;
  // The window the files go to comes in front of its siblings.
  if (win::GetTopWindow(win::GetParent(t->window)) != t->window) win::BringWindowToTop(t->window);
  if (!t->highlighted && map) mark_place(t->window, MARK_PASTE, &point);
  ImportContext context;
  if (!t->highlighted) med_import_begin(&context, t->window);
  for (const std::string& name : files.names) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(name.c_str(), &p) != 0) {
      result = 8;
      break;
    }
    uint32_t c = 0;
    if (key_state & MEDDROP_KEY_RIGHT) c = MED_CAT_OLE;
    if (t->highlighted) {
      ImportRequest q;
      q.path = p;
      q.icon = t->highlighted;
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
  if (!t->highlighted) med_import_end(&context, t->window);
  // An icon's media is changed in place, which the last edit action's Undo
  // knows nothing of.
  if (t->highlighted) cmd_forget_undo();
  t->highlighted = 0;
  t->symbol = 0;
  *effect = effect_of(key_state);
  return result;
}
