// The Image properties dialog over one picture item of the edited display.
#include "media/medprops.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialogs/dlgcolor.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "fileops/cllink.h"
#include "frame/fspglue.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medimp.h"
#include "media/medshow.h"
#include "shell/custtab.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

constexpr int kNotifyClicked = 2, kNotifyChanged = 4, kNotifyFocused = 5, kNotifyUnfocused = 6,
              kNotifyDraw = 9;
constexpr int kScaled = 0, kCropped = 1, kAsIs = 2;

// What one open dialog keeps.
struct Open {
  uint32_t object = 0;
  MedObjectSnapshot before{};
  bool keep = false;        // put nothing back at close (OK)
  bool changed = false;     // a field got text changes since it got the focus
  bool file_given = false;  // a file was imported in this dialog
  POINT pressed{};          // the last left-button press in the placement grid
  DialogItemEntry file[2]{};
  LONG_PTR grid_proc = 0;
  // The location the file field writes, and its reference list, as they
  // were at open: the icon, the tag, and the blocks (none when absent).
  IconId tag_icon = 0;
  int16_t tag = 0;
  std::vector<uint8_t> location, references;
  bool had_location = false, had_references = false;
  // The item's stored block after each file given in this dialog: the
  // media they name (a location, a record of the piece) are the dialog's
  // own, and nothing names them once Cancel puts the item back.
  std::vector<std::vector<uint8_t>> given;
};
std::map<uint32_t, Open> g_open;

Open* open_of(HWND w) {
  auto it = g_open.find(w.v);
  return it == g_open.end() ? nullptr : &it->second;
}

DisplayObject* find_in(DisplayList* list, uint32_t id) {
  if (!list || !id || !dml_lock(list)) return nullptr;
  DisplayObject* found = nullptr;
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o))
    if (o->id == id) found = o;
  dml_unlock(list);
  // The list's block stays where it is while nothing is added to it.
  return found;
}

// The dialog's item, while the editor still holds it: an object of another
// kind, or of another display, under the same id is not it.
DisplayObject* object_of(HWND w) {
  const Open* s = open_of(w);
  DisplayObject* o = s && tb_editing() ? find_in(tb_edit_list(), s->object) : nullptr;
  if (!o || o->message != med_object_proc) return nullptr;
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  return m->owner == static_cast<uint32_t>(dlg_get_param(w)) ? o : nullptr;
}

int32_t send(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return o ? dobj_send(o, code, a) : 0;
}

int32_t send_value(DisplayObject* o, int32_t code, int32_t value) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.value2 = value;
  return send(o, code, &a);
}

RECT bounds(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

// The picture's own size (unscaled, uncropped); empty when it cannot be shown.
RECT natural(DisplayObject* o) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  if (send(o, 68, &a) != 0) return RECT{};
  return a.rect;
}

std::string text_of(HWND w, int item) {
  char buffer[64] = "";
  dlg_get_item_text(w, item, buffer, sizeof buffer);
  return buffer;
}

bool read_field(HWND w, int item, double lowest, double highest, bool decimal, double* value) {
  return med_props_read_number(text_of(w, item).c_str(), lowest, highest, decimal, value);
}

bool read_int(HWND w, int item, int lowest, int* value) {
  double v = 0;
  if (!read_field(w, item, lowest, 32767, false, &v)) return false;
  *value = static_cast<int>(v);
  return true;
}

bool read_field_int(HWND w, int item, int* value) {
  double v = 0;
  if (!read_field(w, item, -32768, 32767, false, &v)) return false;
  *value = static_cast<int>(v);
  return true;
}

std::string two_decimals(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  if (g_intl.decimal_char && g_intl.decimal_char != '.')
    if (char* dot = std::strchr(text, '.')) *dot = g_intl.decimal_char;
  return text;
}

void show_scale(HWND w, int field, int size, int whole) {
  dlg_set_item_text(w, field, whole > 0 ? two_decimals(100.0 * size / whole).c_str() : "");
}

// The layout page's fields for the object's display mode, and their values.
// The layout fields that depend on the display mode, shown only while
// their page is: the tab control shows every control of a page it brings
// up and hides them all when it leaves it.
constexpr int kLayoutPage = 2;
void show_mode_fields(HWND w, int mode) {
  const bool page = SendDlgItemMessageA(w, DLG_TAB_ITEM, TCM_GET_CURRENT, 0, 0) == kLayoutPage;
  const bool as_is = mode == kAsIs, scaled = mode == kScaled, cropped = mode == kCropped;
  dlg_show_item(w, MPI_UNSCALED_LABEL, page && scaled);
  dlg_show_item(w, MPI_UNCROPPED_LABEL, page && cropped);
  for (int item : {MPI_NATURAL_WIDTH, MPI_NATURAL_HEIGHT}) dlg_show_item(w, item, page && !as_is);
  for (int item : {MPI_SCALE_LABEL, MPI_SCALE_X, MPI_SCALE_Y}) dlg_show_item(w, item, page && scaled);
  for (int item : {MPI_PLACEMENT_LABEL, MPI_PLACEMENT}) dlg_show_item(w, item, page && (cropped || as_is));
}

void show_layout(HWND w, DisplayObject* o) {
  const int mode = send(o, MED_MSG_GET_MODE, nullptr);
  dlg_find_list_data(w, MPI_DISPLAY, mode, true);
  const bool as_is = mode == kAsIs;
  dlg_enable_item(w, MPI_WIDTH, !as_is);
  dlg_enable_item(w, MPI_HEIGHT, !as_is);
  for (int item : {MPI_NATURAL_WIDTH, MPI_NATURAL_HEIGHT}) dlg_enable_item(w, item, false);
  show_mode_fields(w, mode);
  if (!o) return;
  const RECT r = bounds(o), n = natural(o);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int nw = n.right - n.left, nh = n.bottom - n.top;
  dlg_set_item_int(w, MPI_X, r.left);
  dlg_set_item_int(w, MPI_Y, r.top);
  dlg_set_item_int(w, MPI_WIDTH, width);
  dlg_set_item_int(w, MPI_HEIGHT, height);
  dlg_set_item_int(w, MPI_NATURAL_WIDTH, nw);
  dlg_set_item_int(w, MPI_NATURAL_HEIGHT, nh);
  show_scale(w, MPI_SCALE_X, width, nw);
  show_scale(w, MPI_SCALE_Y, height, nh);
  if (HWND grid = dlg_item_window(w, MPI_PLACEMENT)) InvalidateRect(grid, nullptr, TRUE);
}

void show_facts(HWND w, DisplayObject* o) {
  MedElementFacts facts{};
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = &facts;
  if (!send(o, MED_MSG_FACTS, &a)) facts = MedElementFacts{};
  char text[300];
  if (facts.data_length)
    std::snprintf(text, sizeof text, "%lu bytes", static_cast<unsigned long>(facts.data_length));
  else
    std::snprintf(text, sizeof text, "Unknown");
  dlg_set_item_text(w, MPI_FILE_SIZE, text);
  dlg_set_item_text(w, MPI_FORMAT, facts.format[0] ? facts.format : "Unknown");
  if (facts.depth == 0)
    std::snprintf(text, sizeof text, "Unknown");
  else if (facts.depth == 1)
    std::snprintf(text, sizeof text, "1 bit");
  else
    std::snprintf(text, sizeof text, "%d bits", static_cast<int>(facts.depth));
  dlg_set_item_text(w, MPI_DEPTH, text);
  if (HWND picture = dlg_item_window(w, MPI_PICTURE)) InvalidateRect(picture, nullptr, TRUE);
}

// The file field's key from the object's element: the tag of its medium's
// location, marked as outside the piece when the medium is linked.
void set_file_key(HWND w, DisplayObject* o) {
  Open* s = open_of(w);
  if (!s) return;
  MediaElement e;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = &e;
  uint16_t tag = 0, outside = 0;
  if (send(o, MED_MSG_ELEMENT, &a)) {
    if (e.media) {
      tag = static_cast<uint16_t>(e.media->tag);
      outside = e.media->kind == MED_LINKED ? 1 : 0;
    }
    med_elem_destroy(&e);
  }
  s->file[0] = DialogItemEntry{DIK_MEDIA_FILE, MPI_FILE, 0, MPI_STORAGE, 0};
  dlgitm_set_key(&s->file[0], tag, outside);
  s->file[1] = DialogItemEntry{DIK_END, 0, 0, 0, 0};
}

void note_given(Open* s, DisplayObject* o) {
  uint32_t size = 0;
  win::HGLOBAL h = med_element_data(o, &size);
  if (!h) return;
  if (const auto* p = static_cast<const uint8_t*>(mem_lock(h))) s->given.emplace_back(p, p + size);
  mem_unlock(h);
  mem_free(h);
}

// Discards the media the files given in the dialog brought in; the item's
// own medium, which it names again, stays.
void discard_given(HWND w, const Open& s) {
  for (const std::vector<uint8_t>& block : s.given) {
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, static_cast<IconId>(dlg_get_param(w)));
    if (med_elem_load(&e, block.data(), static_cast<uint32_t>(block.size())) == 0 && e.media &&
        !(e.media->icon == s.tag_icon && e.media->tag == s.tag))
      med_data_discard(e.media);
    med_elem_destroy(&e);
  }
}

void show_file(HWND w) {
  Open* s = open_of(w);
  if (s) dlgitm_run_entry(w, s->file, &s->file[0], DIM_SHOW);
}

// Stores a file into the object: from the file field (no path: the
// location the field wrote is read again) or from Import (the path, kept
// in the piece unless linked, the object moved to the new picture's
// top-left with its size kept). False when the field's text is refused.
bool store_file(HWND w, const char* path, bool keep_inside, bool resize) {
  Open* s = open_of(w);
  DisplayObject* o = object_of(w);
  if (!s || !o) return false;
  if (!path) {
    if (!dlgitm_run_entry(w, s->file, &s->file[0], DIM_STORE)) return false;
  }
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = const_cast<char*>(path);
  a.selector = keep_inside ? 1 : 0;
  const int32_t answer = send(o, MED_MSG_REPLACE, &a);
  if (path && answer == 0) {
    s->file_given = true;
    note_given(s, o);
  }
  set_file_key(w, o);
  show_file(w);
  // The item keeps its place and size: the picture's own rectangle is in
  // the picture's coordinates, and taking its corner would move the item
  // to the display's top-left.
  if (resize && answer == 0) send(o, DM_INVALIDATE, nullptr);
  show_facts(w, o);
  show_layout(w, o);
  return answer == 0;
}

// A file name typed into the field and not stored yet goes in first.
void store_pending_file(HWND w) {
  Open* s = open_of(w);
  if (s && s->changed && dlg_focus_item_id(w) == MPI_FILE) {
    s->changed = false;
    store_file(w, nullptr, false, false);
  }
}

void apply_geometry(HWND w) {
  DisplayObject* o = object_of(w);
  int x = 0, y = 0, width = 0, height = 0;
  if (!o || !read_field_int(w, MPI_X, &x) || !read_field_int(w, MPI_Y, &y) ||
      !read_int(w, MPI_WIDTH, 0, &width) || !read_int(w, MPI_HEIGHT, 0, &height))
    return;
  send(o, DM_INVALIDATE, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.rect = RECT{x, y, x + width, y + height};
  send(o, DM_SET_BOUNDS, &a);
  send(o, DM_INVALIDATE, nullptr);
}

void import_file(HWND w) {
  FilePath* path = nullptr;
  uint16_t options = 0;
  if (med_run_import_dialog(MED_CAT_IMAGE, &path, &options) != 0 || !path) return;
  const bool linked = options & MED_IMPORT_LINK;
  if (linked) {
    char piece[1024] = "";
    FilePath* base = nullptr;
    if (fsp_open_piece_text(piece, sizeof piece) && fsp_new_from_text(piece, &base) == 0) {
      fsp_make_relative(path, base);
      fsp_free(base);
    }
  }
  char text[1024] = "";
  const bool named = fsp_get_text(path, text, sizeof text) == 0;
  fsp_free(path);
  if (named) store_file(w, text, !linked, true);
}

void draw_grid(HWND w, const DlgDrawRecord* d) {
  if (!d || !d->dc) return;
  const RECT r = d->rect;
  const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), black = CreateSolidBrush(RGB(0, 0, 0));
  FillRect(d->dc, &r, white);
  FrameRect(d->dc, &r, black);
  const int width = r.right - r.left, height = r.bottom - r.top;
  for (int k = 1; k <= 2; ++k) {
    const int x = r.left + k * width / 3, y = r.top + k * height / 3;
    RECT column{x, r.top, x + 1, r.bottom}, row{r.left, y, r.right, y + 1};
    FillRect(d->dc, &column, black);
    FillRect(d->dc, &row, black);
  }
  const int cell = send(object_of(w), MED_MSG_GET_ALIGNMENT, nullptr);
  if (cell >= 0 && cell <= 8) {
    const int col = cell % 3, line = cell / 3;
    RECT box{r.left + col * width / 3 + 2, r.top + line * height / 3 + 2, r.left + (col + 1) * width / 3 - 1,
             r.top + (line + 1) * height / 3 - 1};
    if (box.right > box.left && box.bottom > box.top) FillRect(d->dc, &box, black);
  }
  DeleteObject(white);
  DeleteObject(black);
}

void draw_colour(HWND w, int item, const DlgDrawRecord* d) {
  if (!d || !d->dc) return;
  uint8_t mode = 0;
  uint32_t fg = 0, bg = 0;
  if (DisplayObject* o = object_of(w)) med_object_drawing(o, &mode, &fg, &bg);
  const HBRUSH brush = CreateSolidBrush(item == MPI_FOREGROUND ? fg : bg);
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  const HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  FrameRect(d->dc, &d->rect, frame);
  DeleteObject(frame);
}

void pick_colour(HWND w, int item) {
  DisplayObject* o = object_of(w);
  if (!o) return;
  store_pending_file(w);
  uint8_t mode = 0;
  uint32_t fg = 0, bg = 0;
  med_object_drawing(o, &mode, &fg, &bg);
  COLORREF colour = item == MPI_FOREGROUND ? fg : bg;
  if (dlgcolor_pick(&colour) != 1) return;
  if ((o = object_of(w)) == nullptr) return;
  med_object_set_drawing(o, mode, item == MPI_FOREGROUND ? colour : fg, item == MPI_BACKGROUND ? colour : bg);
  if (HWND button = dlg_item_window(w, item)) InvalidateRect(button, nullptr, TRUE);
}

LRESULT grid_proc(HWND grid, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND w = GetParent(grid);
  Open* s = open_of(w);
  if (!s) s = open_of(GetParent(w));
  const LONG_PTR previous = s ? s->grid_proc : 0;
  if (s && msg == WM_LBUTTONDOWN)
    s->pressed = POINT{static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp))),
                       static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lp)))};
  if (!previous) return DefWindowProcA(grid, msg, wp, lp);
  return CallWindowProcA(reinterpret_cast<WNDPROC>(previous), grid, msg, wp, lp);
}

void placement_clicked(HWND w) {
  Open* s = open_of(w);
  DisplayObject* o = object_of(w);
  if (!s || !o) return;
  if (s->changed) {
    s->changed = false;
    apply_geometry(w);
  }
  RECT r{};
  if (HWND grid = dlg_item_window(w, MPI_PLACEMENT)) GetClientRect(grid, &r);
  const int cell = med_props_grid_cell(r.right - r.left, r.bottom - r.top, s->pressed.x, s->pressed.y);
  send_value(o, MED_MSG_SET_ALIGNMENT, cell);
  show_layout(w, o);
}

// The icon whose tags the file field writes (a library link's library icon).
IconId content_icon(IconId icon) {
  return cl_linked_library_icon(icon) ? cl_resolve_library_link(icon) : icon;
}

bool keep_block(IconId icon, int16_t tag, std::vector<uint8_t>* out) {
  win::HGLOBAL h = nd_get_hand(icon, tag);
  if (!h) return false;
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  if (p) out->assign(p, p + mem_get_size(h));
  mem_unlock(h);
  mem_free(h);
  return p != nullptr;
}

void put_block(IconId icon, int16_t tag, bool had, const std::vector<uint8_t>& bytes) {
  if (!had) {
    nd_delete_block(icon, tag);
    return;
  }
  nd_put_block(icon, tag, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

void keep_location(HWND w, Open& s) {
  uint16_t tag = 0, outside = 0;
  dlgitm_get_key(&s.file[0], &tag, &outside);
  s.tag_icon = content_icon(static_cast<IconId>(dlg_get_param(w)));
  s.tag = static_cast<int16_t>(tag);
  if (!s.tag || !s.tag_icon) return;
  s.had_location = keep_block(s.tag_icon, s.tag, &s.location);
  s.had_references =
      keep_block(s.tag_icon, static_cast<int16_t>(s.tag + DLGITM_REFS_TAG_OFFSET), &s.references);
}

void load(DialogEvent* record) {
  const HWND w = record->window;
  Open& s = g_open[w.v];
  s = Open{};
  s.object = static_cast<uint32_t>(dlg_get_param2(w));
  DisplayObject* o = object_of(w);
  if (o) med_object_snapshot(o, &s.before);
  set_file_key(w, o);
  keep_location(w, s);

  char title[ND_TITLE_MAX + 1] = "";
  title_get(static_cast<IconId>(record->param), title, sizeof title);
  dlg_set_item_text(w, MPI_TITLE, title);
  dlg_enable_item(w, MPI_TITLE, false);
  for (int list : {MPI_MODE, MPI_DISPLAY}) {
    DialogItemEntry entry[2] = {{DIK_LIST, static_cast<int16_t>(list), -1, 0, 0}, {DIK_END, 0, 0, 0, 0}};
    dlgitm_run_entry(w, entry, entry, DIM_SHOW);
  }
  uint8_t mode = 0;
  if (o) med_object_drawing(o, &mode, nullptr, nullptr);
  dlg_find_list_data(w, MPI_MODE, mode, true);
  show_layout(w, o);
  show_file(w);
  show_facts(w, o);
  dlg_show_item(w, MPI_OPTIONS, false);
  dlg_show_item(w, MPI_ABOUT, false);
  const HWND import = dlg_item_window(w, MPI_IMPORT);
  if (import && IsWindowEnabled(import))
    dlg_focus_item(w, MPI_IMPORT);
  else if (HWND file = dlg_item_window(w, MPI_FILE); file && IsWindowEnabled(file))
    dlg_focus_item(w, MPI_FILE);
  else
    dlg_focus_item(w, MPI_X);
  if (HWND grid = dlg_item_window(w, MPI_PLACEMENT))
    s.grid_proc = SetWindowLongPtrA(grid, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&grid_proc));
}

void closing(DialogEvent* record) {
  const HWND w = record->window;
  Open* s = open_of(w);
  if (!s) return;
  if (HWND grid = dlg_item_window(w, MPI_PLACEMENT); grid && s->grid_proc)
    SetWindowLongPtrA(grid, GWLP_WNDPROC, s->grid_proc);
  // Any close but OK puts the object back as it was.
  if (!s->keep && record->item != IDOK) {
    if (s->tag && s->tag_icon) {
      put_block(s->tag_icon, s->tag, s->had_location, s->location);
      put_block(s->tag_icon, static_cast<int16_t>(s->tag + DLGITM_REFS_TAG_OFFSET), s->had_references,
                s->references);
    }
    // The media given go only once the item no longer names them: an item
    // not put back (memory ran out, or it left the editor, where an undo
    // could bring it back) still needs them.
    DisplayObject* o = object_of(w);
    if (o && med_object_put_back(o, s->before)) discard_given(w, *s);
  }
  g_open.erase(w.v);
}

// Text fields: the scale and size fields follow each other when one of
// them loses the focus after a change.
void field_done(HWND w, int item) {
  Open* s = open_of(w);
  DisplayObject* o = object_of(w);
  if (!s || !o) return;
  const bool changed = s->changed;
  s->changed = false;
  const RECT n = natural(o);
  const bool horizontal = item == MPI_WIDTH || item == MPI_SCALE_X;
  const int whole = horizontal ? n.right - n.left : n.bottom - n.top;
  double v = 0;
  switch (item) {
    case MPI_X:
    case MPI_Y:
      if (read_field(w, item, -32768, 32767, false, &v))
        apply_geometry(w);
      else
        show_layout(w, o);
      return;
    case MPI_WIDTH:
    case MPI_HEIGHT:
      if (!changed) return;
      if (read_field(w, item, 0, 32767, false, &v))
        show_scale(w, horizontal ? MPI_SCALE_X : MPI_SCALE_Y, static_cast<int>(v), whole);
      else
        show_layout(w, o);
      apply_geometry(w);
      return;
    case MPI_SCALE_X:
    case MPI_SCALE_Y:
      if (!changed) return;
      // A scale giving a size the size field would refuse is refused too.
      if (read_field(w, item, 0, 32767, true, &v) && whole * v * 0.01 < 32768) {
        dlg_set_item_text(w, item, two_decimals(v).c_str());
        dlg_set_item_int(w, horizontal ? MPI_WIDTH : MPI_HEIGHT, static_cast<int>(whole * v * 0.01));
      } else {
        show_layout(w, o);
      }
      apply_geometry(w);
      return;
    case MPI_FILE:
      if (changed) store_file(w, nullptr, false, false);
      return;
    default:
      return;
  }
}

int32_t command(DialogEvent* record) {
  const HWND w = record->window;
  Open* s = open_of(w);
  if (!s) return -1;
  const int item = record->item, notify = record->notify;
  switch (item) {
    case MPI_X:
    case MPI_Y:
    case MPI_WIDTH:
    case MPI_HEIGHT:
    case MPI_SCALE_X:
    case MPI_SCALE_Y:
    case MPI_FILE:
      if (notify == kNotifyFocused) s->changed = false;
      if (notify == kNotifyChanged) s->changed = true;
      if (notify == kNotifyUnfocused) field_done(w, item);
      return 0;
    case MPI_DISPLAY:
      if (notify == kNotifyChanged) {
        DisplayObject* o = object_of(w);
        send_value(o, MED_MSG_SET_MODE, dlg_selected_list_data(w, MPI_DISPLAY));
        show_layout(w, o);
      }
      return 0;
    case MPI_MODE:
      if (notify == kNotifyChanged) {
        store_pending_file(w);
        if (DisplayObject* o = object_of(w)) {
          uint8_t mode = 0;
          uint32_t fg = 0, bg = 0;
          med_object_drawing(o, &mode, &fg, &bg);
          med_object_set_drawing(o, static_cast<uint8_t>(dlg_selected_list_data(w, MPI_MODE)), fg, bg);
        }
      }
      return 0;
    case MPI_PLACEMENT:
      if (notify == kNotifyClicked) placement_clicked(w);
      if (notify == kNotifyDraw) draw_grid(w, static_cast<const DlgDrawRecord*>(record->data));
      return 0;
    case MPI_FOREGROUND:
    case MPI_BACKGROUND:
      if (notify == kNotifyClicked) pick_colour(w, item);
      if (notify == kNotifyDraw) draw_colour(w, item, static_cast<const DlgDrawRecord*>(record->data));
      return 0;
    case MPI_IMPORT:
      if (notify == kNotifyClicked) import_file(w);
      return 0;
    case IDOK:
      if (notify == kNotifyClicked) {
        // A field being typed in counts, as it would when it lost the focus.
        const int focus = dlg_focus_item_id(w);
        if (s->changed) field_done(w, focus);
        if ((s = open_of(w)) != nullptr) s->keep = true;
        // The palettes show the selection's attributes, which may have
        // changed with it.
        tb_post_palette_update();
      }
      return -1;
    default:
      return -1;
  }
}

}  // namespace

bool med_props_read_number(const char* text, double lowest, double highest, bool decimal, double* value) {
  if (!text) return false;
  const char* p = text;
  std::string plain;
  if (*p == '-') {
    if (lowest >= 0) return false;
    plain += *p++;
  }
  bool digits = false, mark = false;
  for (; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      plain += *p;
      digits = true;
    } else if (decimal && !mark && (*p == '.' || (g_intl.decimal_char && *p == g_intl.decimal_char))) {
      plain += '.';
      mark = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  const double v = std::strtod(plain.c_str(), nullptr);
  if (v < lowest || v > highest) return false;
  *value = v;
  return true;
}

int med_props_grid_cell(int width, int height, int x, int y) {
  const auto band = [](int size, int at) {
    if (at < size / 3) return 0;
    if (at < 2 * size / 3 - 1) return 1;
    return 2;
  };
  return band(height, y) * 3 + band(width, x);
}

int32_t dlgimage_event(int event, DialogEvent* record) {
  if (!record) return 0;
  switch (event) {
    case DLGE_LOAD:
      load(record);
      break;
    case DLGE_CLOSING:
      closing(record);
      return 0;
    case DLGE_SHOW_PAGE: {
      const int32_t answer = dlg_default_event(event, record, nullptr);
      show_mode_fields(record->window, send(object_of(record->window), MED_MSG_GET_MODE, nullptr));
      return answer;
    }
    case DLGE_COMMAND:
      if (const int32_t answer = command(record); answer >= 0) return answer;
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

void med_props_close() {
  while (HWND open = wl_first_window_of_kind(MED_PROPS_DIALOG)) {
    if (Open* s = open_of(open)) s->keep = true;
    dlg_close_modeless(open, IDOK, 0);
    if (wl_first_window_of_kind(MED_PROPS_DIALOG) == open) return;
  }
}

HWND med_props_open(DisplayObject* o) {
  if (!o) return HWND{};
  if (!dlg_handler(MED_PROPS_DIALOG)) dlg_set_handler(MED_PROPS_DIALOG, dlgimage_event);
  if (HWND open = wl_first_window_of_kind(MED_PROPS_DIALOG)) {
    if (const Open* s = open_of(open); s && s->object == o->id) {
      BringWindowToTop(open);
      return open;
    }
  }
  med_props_close();
  if (wl_first_window_of_kind(MED_PROPS_DIALOG)) return HWND{};
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  return dlg_open_modeless(MED_PROPS_DIALOG, static_cast<int32_t>(m->owner), nullptr,
                           static_cast<int32_t>(o->id));
}
