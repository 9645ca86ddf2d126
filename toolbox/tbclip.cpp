// The toolbox clipboard and its paste point.
#include "toolbox/tbclip.h"

#include <cstring>
#include <utility>
#include <vector>

#include "display/color_w.h"
#include "display/dispobj.h"
#include "display/dmlist.h"
#include "display/groupobj.h"
#include "display/objpig.h"
#include "display/pigfmt.h"
#include "display/pigform.h"
#include "display/pigobjs.h"
#include "display/screen_w.h"
#include "engine/exwind.h"
#include "frame/clp.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/rect.h"
#include "frame/wndpt.h"
#include "media/medclip.h"
#include "media/medshow.h"
#include "media/olepaste.h"
#include "store/node.h"
#include "text/edclip.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbshape.h"
#include "toolbox/tbtext.h"
#include "toolbox/tbtools.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"
#include "win/clipboard.h"

namespace {

constexpr int kPasteStep = 16;
win::POINT g_paste_point = TB_PASTE_POINT_UNSET;

bool unset() {
  return g_paste_point.x == TB_PASTE_POINT_UNSET.x && g_paste_point.y == TB_PASTE_POINT_UNSET.y;
}

// The stage rectangle from the origin.
win::RECT stage() {
  win::RECT r{};
  wnd_presentation_rect(&r);
  return win::RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

}  // namespace

void tb_set_paste_point(win::POINT point) {
  g_paste_point = point;
}

void tb_reset_paste_point() {
  g_paste_point = TB_PASTE_POINT_UNSET;
}

win::POINT tb_kept_paste_point() {
  return g_paste_point;
}

void tb_default_paste_point() {
  if (!unset()) return;
  const win::RECT s = stage();
  g_paste_point = win::POINT{s.right / 2, s.bottom / 2};
}

void tb_advance_paste_point() {
  // An unset point has no place to move on from.
  if (unset()) return;
  const win::RECT s = stage();
  g_paste_point.x += kPasteStep;
  g_paste_point.y += kPasteStep;
  if (g_paste_point.x > s.right || g_paste_point.y > s.bottom) tb_reset_paste_point();
}

win::POINT tb_paste_point() {
  tb_default_paste_point();
  return g_paste_point;
}

// ---------------------------------------------------------------------------
// Cut, Copy and Paste.

namespace {

constexpr int kMsgClip = 41, kMsgMemory = 40;
constexpr int kClipBusy = 1, kNoAlternates = 2, kTooMany = 4;

uint32_t g_clip_format = 0;
// The kept copy of the last picture put on the clipboard, the file it was
// made in and the icon that was open.
win::HGLOBAL g_source{};
int g_source_file = 0;
uint32_t g_source_icon = 0;
// What the kept copy's media items need to paste whole once their icon
// has let go of their data (stored, or the items deleted): memory alone,
// so nothing of the piece is held by the clipboard.
std::vector<MedCarriedData> g_carried;

// The object's rectangle as its kind gives it.
win::RECT object_rect(DisplayObject* o) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.rect = obj_rect_get(o->bounds);
  dobj_send(o, DM_GET_BOUNDS_TOO, &a);
  return a.rect;
}

void set_object_rect(DisplayObject* o, const win::RECT& r) {
  dobj_send(o, DM_INVALIDATE, nullptr);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.rect = r;
  dobj_send(o, DM_SET_BOUNDS, &a);
  dobj_send(o, DM_INVALIDATE, nullptr);
}

void invalidate_display() {
  const win::RECT all{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX};
  scr_invalidate_rect(&all, DOBJ_LAYER_4);
}

int edited_file() {
  return nd_id_file(tb_window_state().icon);
}

bool any_selected(DisplayList* list) {
  if (!list->memory || !dml_lock(list)) return false;
  bool found = false;
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o))
    found = (o->flags & TB_SELECTED_LIVE) == TB_SELECTED_LIVE && !tb_is_layer_object(o);
  dml_unlock(list);
  return found;
}

// What each selected media item (in groups too) needs to paste whole: 0,
// or 8 when memory fails. An item whose data cannot be read is left out.
int carry_media(DisplayList* list, bool selected_only, std::vector<MedCarriedData>* out) {
  if (!list->memory || !dml_lock(list)) return 0;
  int r = 0;
  for (DisplayObject* o = dml_first(list); o && r == 0; o = dml_next(o)) {
    if (selected_only && ((o->flags & TB_SELECTED_LIVE) != TB_SELECTED_LIVE || tb_is_layer_object(o)))
      continue;
    const int kind = pig_conv_kind(o->message);
    if (kind == PIG_KIND_GROUP) {
      r = carry_media(&reinterpret_cast<GroupObject*>(o)->members, false, out);
    } else if (kind == PIG_KIND_MEDIA) {
      MedCarriedData c;
      const int carried = med_element_carry_data(o, 0, &c);
      if (carried == 8) r = 8;
      if (carried == 0 && c.loaded) out->push_back(std::move(c));
    }
  }
  dml_unlock(list);
  return r;
}

int copy_objects(DisplayList* list) {
  // Nothing selected: the clipboard keeps what it holds.
  if (!any_selected(list)) return 0;
  // Made before the clipboard is emptied: running out of memory leaves it
  // what it held.
  const int file = edited_file();
  win::HGLOBAL picture = pig_conv_objects(list, file, PIG_CONV_SELECTED);
  std::vector<MedCarriedData> carried;
  if (!picture || carry_media(list, true, &carried) != 0) {
    if (picture) mem_free(picture);
    show_message(kMsgMemory);
    return 0;
  }
  if (!clp_open()) {
    mem_free(picture);
    show_message(kMsgClip, kClipBusy);
    return 0;
  }
  tb_free_clip_data();
  win::EmptyClipboard();
  const bool kept = tb_keep_clip_picture(picture, file);
  if (kept) g_carried = std::move(carried);
  clp_set_data(g_clip_format, win::HANDLE(picture.v));
  if (kept) {
    for (uint32_t f : {win::CF_DIB, win::CF_BITMAP, win::CF_METAFILEPICT}) clp_promise(f);
  } else {
    show_message(kMsgClip, kNoAlternates);
  }
  g_source_icon = tb_window_state().icon;
  win::CloseClipboard();
  return 1;
}

// The media items made from a picture get data of their own in the
// edited icon: from what the clipboard carried for them, else from the
// icon whose picture was copied. They would otherwise name that icon's
// location blocks and data records, which go when it deletes or changes
// its items. What each own made goes into `made` with the place of the
// object (of the group holding it) in the top list, `top` inside a group.
// 0 or the conversion's error.
using OwnedCopies = std::vector<std::pair<int, MedOwnedCopies>>;
int own_media(DisplayList* list, uint32_t from, const std::vector<MedCarriedData>* carried, OwnedCopies* made,
              int top = -1) {
  if ((!from && !carried) || !list->memory || !dml_lock(list)) return 0;
  int r = 0;
  int place = 0;
  for (DisplayObject* o = dml_first(list); o && r == 0; o = dml_next(o), ++place) {
    const int at = top < 0 ? place : top;
    const int kind = pig_conv_kind(o->message);
    if (kind == PIG_KIND_MEDIA) {
      const MedCarriedData* match = nullptr;
      if (carried)
        for (const MedCarriedData& c : *carried)
          if (!match && med_element_is_carried(o, c)) match = &c;
      MedOwnedCopies copies;
      const int owned =
          match ? med_element_own_carried(o, *match, &copies) : med_element_own_data(o, from, &copies);
      if (owned == 8) r = PIG_ERR_MEMORY;
      if (copies.tag || copies.record) made->emplace_back(at, copies);
    } else if (kind == PIG_KIND_GROUP) {
      r = own_media(&reinterpret_cast<GroupObject*>(o)->members, from, carried, made, at);
    }
  }
  dml_unlock(list);
  return r;
}

// Whether the picture is the kept copy of the editor's last Copy.
bool is_kept_copy(win::HGLOBAL picture) {
  if (!g_source) return false;
  const auto size = mem_get_size(picture);
  if (size != mem_get_size(g_source)) return false;
  const void* a = mem_lock(picture);
  const void* b = mem_lock(g_source);
  const bool same = a && b && std::memcmp(a, b, size) == 0;
  mem_unlock(g_source);
  mem_unlock(picture);
  return same;
}

// The icon whose objects the picture holds: the one open when the kept
// copy was made, when the picture is that copy; 0 when it is not known.
uint32_t source_icon_of(win::HGLOBAL picture) {
  if (!g_source_icon || !nd_is_valid_icon(g_source_icon)) return 0;
  return is_kept_copy(picture) ? g_source_icon : 0;
}

int add_picture_objects(win::HGLOBAL picture, win::POINT position, uint32_t source_icon,
                        const std::vector<MedCarriedData>* carried);

int paste_picture(win::HGLOBAL picture, uint32_t source_icon, const std::vector<MedCarriedData>* carried);

// The editor's own picture from the clipboard, checked as a stored picture
// is (anything may be there under the name): a copy of the caller's, or
// none.
win::HGLOBAL clipboard_picture() {
  if (!clp_open()) {
    show_message(kMsgClip, kClipBusy);
    return win::HGLOBAL{};
  }
  win::HGLOBAL copy{};
  const win::HANDLE data = clp_get_data(g_clip_format);
  const win::HGLOBAL block{data.v};
  const auto size = block ? size_t(win::GlobalSize(block)) : 0;
  if (size > 0) {
    const auto* p = static_cast<const uint8_t*>(win::GlobalLock(block));
    if (p && pig_check_bytes(p, size) == 0) copy = mem_new_copy(p, uint32_t(size));
    if (p) win::GlobalUnlock(block);
  }
  if (data) clp_release_data(data);
  win::CloseClipboard();
  return copy;
}

// The text on the clipboard becomes a new text object at the paste point:
// the text tool begins one there and pastes into it (rich text when the
// clipboard has it), then the tool that was current comes back.
int paste_text() {
  const int previous = tb_tool_state().current;
  if (!tb_select_tool(TB_TEXT_TOOL)) return 0;
  tb_default_paste_point();
  win::POINT at = tb_kept_paste_point();
  tb_snap_point(&at);
  const TextHandle text = tb_text_edit_at(at.x, at.y, 0);
  const uint32_t id = tb_active_text_id();
  if (text) tb_text_paste_or_clear(TB_TEXT_PASTE);
  tb_select_tool(previous);
  return text && id && tb_find_text_object(id) ? 1 : 0;
}

// The media services import the clipboard into the edited icon; the new
// object, last in the list, is centred on the paste point and selected.
int paste_through_component(uint32_t format) {
  tb_deselect_all();
  tb_default_paste_point();
  const win::POINT at = tb_kept_paste_point();
  ex_flush_display();
  const int imported = med_import_clipboard(format, &at);
  // The display came back opened afresh, which unsets the point.
  tb_set_paste_point(at);
  if (imported != 0) return 0;
  DisplayList* list = tb_edit_list();
  if (!list->memory || !dml_lock(list)) return 0;
  DisplayObject* added = dml_last(list);
  if (added && tb_is_layer_object(added)) added = dml_prev(added);
  if (added) {
    win::RECT r = object_rect(added);
    rect_center_on(&at, &r);
    set_object_rect(added, r);
    dobj_send(added, DM_SELECT, nullptr);
  }
  dml_unlock(list);
  invalidate_display();
  tb_end_undo_step(1);
  return added ? 1 : 0;
}

uint32_t chosen_format(int special) {
  uint32_t formats[TB_PASTE_FORMATS_ROOM];
  tb_paste_formats_list(formats, TB_PASTE_FORMATS_ROOM);
  if (special) return ole_paste_special(formats, nullptr);
  return clp_first_format_of(formats);
}

int paste_formats(int special) {
  const uint32_t format = chosen_format(special);
  if (!format) return 0;
  if (format == g_clip_format) {
    win::HGLOBAL picture = clipboard_picture();
    if (!picture) return 0;
    const int r =
        paste_picture(picture, source_icon_of(picture), is_kept_copy(picture) ? &g_carried : nullptr);
    mem_free(picture);
    if (r == PIG_ERR_TOO_MANY)
      show_message(kMsgClip, kTooMany);
    else if (r != 0)
      show_message(kMsgMemory);
    return r == 0;
  }
  if (format == win::CF_TEXT) return paste_text();
  return paste_through_component(special ? format : 0);
}

}  // namespace

int tb_clip_init() {
  g_clip_format = clp_register_format(TB_CLIP_FORMAT_NAME);
  ole_set_editor_clip_format(g_clip_format);
  return g_clip_format != 0;
}

uint32_t tb_clip_format() {
  return g_clip_format;
}

int tb_paste_formats_list(uint32_t* out, int room) {
  int n = 0;
  auto add = [&](uint32_t f) {
    if (f && n < room - 1) out[n++] = f;
  };
  add(g_clip_format);
  add(win::CF_TEXT);
  uint32_t media[TB_PASTE_FORMATS_ROOM];
  int count = 0;
  if (med_clipboard_formats(media, TB_PASTE_FORMATS_ROOM, &count) == 0)
    for (int i = 0; i < count; ++i) add(media[i]);
  if (room > 0) out[n] = 0;
  return n;
}

int tb_copy(int reset_paste_point) {
  if (reset_paste_point) tb_reset_paste_point();
  if (tb_text_tool_active()) {
    const TextHandle text = tb_active_text();
    int start = 0, end = 0;
    ed_get_selection(text, &start, &end);
    if (!text || start == end) return 0;
    ed_copy(text);
    return 1;
  }
  return copy_objects(tb_edit_list());
}

int tb_paste(int special) {
  if (tb_text_tool_active()) {
    tb_text_paste_or_clear(TB_TEXT_PASTE);
    tb_post_palette_update();
    return 1;
  }
  const int pasted = paste_formats(special);
  if (pasted) tb_advance_paste_point();
  tb_post_palette_update();
  return pasted;
}

int tb_paste_picture(win::HGLOBAL picture, uint32_t source_icon) {
  return paste_picture(picture, source_icon, nullptr);
}

int tb_add_picture_objects(win::HGLOBAL picture, win::POINT position, uint32_t source_icon) {
  return add_picture_objects(picture, position, source_icon, nullptr);
}

namespace {

int paste_picture(win::HGLOBAL picture, uint32_t source_icon, const std::vector<MedCarriedData>* carried) {
  tb_deselect_all();
  const int file = edited_file();
  win::RECT recorded{};
  if (!pig_get_recorded_bounds(picture, file, &recorded)) return PIG_ERR_DAMAGED;
  // Unset, the paste point puts the objects back where they were.
  if (tb_kept_paste_point().x == TB_PASTE_POINT_UNSET.x && tb_kept_paste_point().y == TB_PASTE_POINT_UNSET.y)
    tb_set_paste_point(
        win::POINT{(recorded.left + recorded.right) / 2, (recorded.top + recorded.bottom) / 2});
  const win::POINT at = tb_kept_paste_point();
  win::RECT placed = recorded;
  rect_center_on(&at, &placed);
  const win::POINT position{placed.left, placed.top};
  ex_flush_display();
  const int r = add_picture_objects(picture, position, source_icon, carried);
  invalidate_display();
  tb_end_undo_step(1);
  return r;
}

int add_picture_objects(win::HGLOBAL picture, win::POINT position, uint32_t source_icon,
                        const std::vector<MedCarriedData>* carried) {
  const int file = edited_file();
  // The objects are made in a list of their own, take the editor's
  // message functions there, and join the edit list one by one as added
  // objects (selected, each an undo entry).
  DisplayList made{};
  dml_init(&made);
  if (!dml_create(&made)) return PIG_ERR_MEMORY;
  const uint32_t icon = tb_window_state().icon;
  int r = pig_to_display_objects(picture, file, &made, icon, &position, 0);
  OwnedCopies copies;
  if (r == 0) r = own_media(&made, source_icon, carried, &copies);
  // The objects from here on were not added and still own what they hold.
  int added = 0;
  if (r == 0) {
    tb_install_edit_messages(&made);
    if (dml_lock(&made)) {
      for (DisplayObject* o = dml_first(&made); o && r == 0; o = dml_next(o)) {
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        a.id = icon;
        dobj_send(o, DM_EDIT_BEGIN, &a);
        dobj_clear_args(&a);
        a.id = icon;
        dobj_send(o, DM_CONTENT_CHANGED, &a);
        std::vector<uint8_t> record(o->length + 2u);
        std::memcpy(record.data(), o, record.size());
        auto* copy = reinterpret_cast<DisplayObject*>(record.data());
        copy->flags = static_cast<uint16_t>(copy->flags & ~DOBJ_SELECTED);
        if (!tb_add_object(copy))
          r = PIG_ERR_MEMORY;
        else
          ++added;
      }
      dml_unlock(&made);
    }
  }
  if (r != 0 && made.memory && dml_lock(&made)) {
    int n = 0;
    for (DisplayObject* o = dml_first(&made); o; o = dml_next(o))
      if (n++ >= added) dobj_send(o, DM_REMOVE, nullptr);
    dml_unlock(&made);
  }
  // The blocks and records given to objects not added go with them.
  if (r != 0)
    for (const auto& [at, owned] : copies)
      if (at >= added) med_element_drop_copies(owned);
  // The records added were copied into the edit list, what they hold with
  // them.
  dml_free(&made);
  return r;
}

}  // namespace

bool tb_keep_clip_picture(win::HGLOBAL picture, int file) {
  win::HGLOBAL copy = picture ? mem_dup(picture) : win::HGLOBAL{};
  if (picture && !copy) return false;
  if (g_source) mem_free(g_source);
  g_source = copy;
  g_source_file = file;
  g_source_icon = 0;
  g_carried.clear();
  return true;
}

win::HGLOBAL tb_kept_clip_picture() {
  return g_source;
}

void tb_free_clip_data() {
  tb_keep_clip_picture(win::HGLOBAL{}, 0);
}

void tb_render_format(uint32_t format) {
  if (!g_source) return;
  // The icon gone or its file closed: its file part alone still names the
  // file whose records the picture uses.
  uint32_t icon = g_source_icon;
  if (!icon || !nd_is_valid_icon(icon)) icon &= 0xFFFF0000u;
  const win::HPALETTE palette = color_current_palette();
  if (format == win::CF_BITMAP) {
    if (const win::HBITMAP b = pig_to_device_bitmap(g_source, g_source_file, icon, 0, palette))
      win::SetClipboardData(format, win::HGDIOBJ(b));
  } else if (format == win::CF_METAFILEPICT || format == win::CF_DIB) {
    const win::HGLOBAL made = format == win::CF_DIB ? pig_to_dib(g_source, g_source_file, icon, 0, palette)
                                                    : pig_to_metafile(g_source, g_source_file, icon, 0);
    if (made) win::SetClipboardData(format, made);
  }
}

int tb_render_all() {
  if (!g_source) return 1;
  if (!win::OpenClipboard(win::HWND())) return 0;
  for (uint32_t f : {win::CF_METAFILEPICT, win::CF_DIB, win::CF_BITMAP}) tb_render_format(f);
  win::CloseClipboard();
  return 1;
}
