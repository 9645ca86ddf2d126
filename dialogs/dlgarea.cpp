// The pages of the four response types judged against a place in the
// presentation window (hot spot, target area, button, hot object) and the
// layer they share: the position fields kept in step with the response's
// rectangle, the area moved and resized in the paused presentation, the
// match list, the cursor and the objects chosen by clicking them.
#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/dlgans.h"
#include "dialogs/dlgdraw.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgprint.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "dialogs/pending.h"
#include "display/btndraw.h"
#include "display/button.h"
#include "display/curs.h"
#include "display/cursfile.h"
#include "display/sim.h"
#include "engine/exclick.h"
#include "engine/exdata.h"
#include "engine/exobj.h"
#include "engine/xv.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/mapdraw.h"
#include "shell/pending.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "toolbox/tbarea.h"
#include "toolbox/tbedit.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

constexpr int kNotifyClicked = 2;
constexpr int kNotifyChanged = 4;
constexpr int kNotifyUnfocused = 6;
constexpr int kNotifyDraw = 9;
// The three mouse events carry the pointer's x in a, its y in b and the handle of the window they
// came from in word. in_presentation compares that handle before a page acts on them.
constexpr int kMouseMove = DLGE_USER_FIRST;      // forwarded from the presentation window
constexpr int kMouseDown = DLGE_USER_FIRST + 1;  // left button
constexpr int kMouseUp = DLGE_USER_FIRST + 2;
constexpr int kEditAreaKind = 3;  // the presentation's edit selection: a response's area
constexpr int kHotObjectText = 6703, kDragText = 6705, kSelectTargetText = 6715;
constexpr int kHotSpotMatchLine = 52, kHotObjectMatchLine = 452;
constexpr int kMatchNotJudged = 0;
// These values are also the data of the match list's entries: the pages select an entry by them
// and hand the selected entry's data to dlgans_store_match unchanged.
constexpr int kMatchSingle = 1, kMatchDouble = 2, kMatchInArea = 3;

// The dialog's parameter is the response's icon id, so handlers here can find the response from
// the window alone.
IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

int16_t type_of(IconId icon) {
  return nd_icon_subtype(icon);
}

// ANS_EVENT has an item table in dlgans_area_page_entries but is not an area type, so
// dlgans_area_page_shown leaves its page alone.
bool is_area_type(int type) {
  return type == ANS_HOT_SPOT || type == ANS_TARGET_AREA || type == ANS_BUTTON_RESPONSE ||
         type == ANS_HOT_OBJECT;
}

std::string text(int number) {
  char s[256] = "";
  str_load_resource(s, sizeof s, number, 0);
  return s;
}

std::string item_text(HWND w, int item) {
  return dlgans_item_text(w, item);
}

// The first item of each page's eight position items (logical 1).
int first_position_item(int type) {
  switch (type) {
    case ANS_HOT_SPOT:
      return 99;
    case ANS_TARGET_AREA:
      return 85;
    case ANS_BUTTON_RESPONSE:
      return 54;
    default:
      // Zero means the page has no position items. A hot object ends here, and the loops over
      // kPositionFields then find no item to read or fill.
      return 0;
  }
}

// Translates both ways within a run of eight consecutive items, with 0 for anything outside it. On
// the hot spot page, which starts at 99, item 101 gives logical 3 and logical 3 gives item 101;
// item 107 is past the run and gives 0.
int page_area_items(int type, int detail, int value) {
  const int first = first_position_item(type);
  if (!first) return 0;
  if (detail == DLGANS_ITEM_TO_LOGICAL) return value >= first && value < first + 8 ? value - first + 1 : 0;
  if (detail == DLGANS_LOGICAL_TO_ITEM) return value >= 1 && value <= 8 ? first + value - 1 : 0;
  return 0;
}

// The inverse of dlgans_area_item. The request carries the direction in value and the number to
// translate in item, which is how dlgans_area_event unpacks DLGE_AREA_ITEMS.
int area_logical(HWND w, int item) {
  DialogEvent ask = dlg_make_event(DLGANS_DIALOG, w, dlg_get_param(w));
  ask.value = DLGANS_ITEM_TO_LOGICAL;
  ask.item = item;
  return dlgans_page_event(DLGE_AREA_ITEMS, &ask);
}

// The default case stands for the height, so a logical number outside kPositionFields would
// silently get the height's tag. The callers pass values from that array.
int16_t tag_of_logical(int logical) {
  switch (logical) {
    case DLGANS_LOGICAL_X:
      return DLGANS_X_TAG;
    case DLGANS_LOGICAL_Y:
      return DLGANS_Y_TAG;
    case DLGANS_LOGICAL_WIDTH:
      return DLGANS_WIDTH_TAG;
    default:
      return DLGANS_HEIGHT_TAG;
  }
}

// dlgans_store_area_fields depends on this order: a new X or Y first moves the area with its old
// size, and a new width or height is then measured from the moved edge.
constexpr int kPositionFields[] = {DLGANS_LOGICAL_X, DLGANS_LOGICAL_Y, DLGANS_LOGICAL_WIDTH,
                                   DLGANS_LOGICAL_HEIGHT};

// A button whose images have a size of their own keeps that size.
bool fixed_size(IconId icon) {
  if (type_of(icon) != ANS_BUTTON_RESPONSE) return false;
  const ButtonId id = btn_icon_button_id(icon);
  ButtonRecord* record = btn_lock_record(id);
  // A button without a record counts as resizable. There is nothing to unlock on this path; past
  // it, the lock must be paired with the unlock below.
  if (!record) return false;
  const bool fixed = btn_test_flag0(record);
  btn_unlock_record(id, record, false);
  return fixed;
}

int32_t clamp_edge(int32_t v) {
  return std::clamp(v, DLGANS_EDGE_MIN, DLGANS_EDGE_MAX);
}

// A left or top edge moved to `v` with the area's size kept inside the
// edges' range.
int32_t keep_size_edge(int32_t v, int32_t size) {
  // The inner max keeps the upper bound from falling below the lower one when the size exceeds the
  // whole range, since std::clamp is undefined for crossed bounds. Such an area is pinned to
  // DLGANS_EDGE_MIN. With a size of 100, the highest edge allowed is DLGANS_EDGE_MAX - 100.
  return std::clamp(v, DLGANS_EDGE_MIN, std::max(DLGANS_EDGE_MIN, DLGANS_EDGE_MAX - size));
}

// Width and height are not stored but derived from opposite edges: left 20 and right 100 show a
// width of 80.
int32_t shown_value(const NdRect& r, int logical) {
  switch (logical) {
    case DLGANS_LOGICAL_X:
      return r.left;
    case DLGANS_LOGICAL_Y:
      return r.top;
    case DLGANS_LOGICAL_WIDTH:
      return r.right - r.left;
    default:
      return r.bottom - r.top;
  }
}

void show_field(HWND w, int item, const NdRect& r, int logical) {
  const std::string shown = std::to_string(shown_value(r, logical));
  // The text is compared as a string, so a field reading "007" is rewritten as "7" while one that
  // already reads "7" is left untouched.
  if (item_text(w, item) != shown) dlg_set_item_text(w, item, shown.c_str());
}

// Removes a field's stored expression together with its references block, which lies at a fixed
// offset from the tag. Once the tag is empty, dlgans_fill_area_fields treats the field as a plain
// number again.
void delete_with_refs(HWND w, IconId icon, int16_t tag) {
  const auto refs = static_cast<int16_t>(tag + DLGITM_REFS_TAG_OFFSET);
  // With neither block present, the response is not noted as written, so storing plain numbers
  // repeatedly does not count as a change.
  if (!nd_get_len(icon, tag) && !nd_get_len(icon, refs)) return;
  dlgnode_note_write(w, icon);
  nd_delete_block(icon, tag);
  nd_delete_block(icon, refs);
}

// Writes the rectangle when at least one edge differs. Callers can therefore pass the current
// rectangle back without marking the response as written.
void set_response_rect(HWND w, IconId icon, const NdRect& r) {
  NdRect now{};
  nd_get_response_rect(icon, &now);
  if (now.left == r.left && now.top == r.top && now.right == r.right && now.bottom == r.bottom) return;
  dlgnode_note_write(w, icon);
  nd_set_response_rect(icon, &r);
}

// The first {icon number, object number} pair of a tag whose icon exists.
bool chosen_object(IconId response, int16_t tag, IconId* icon, int16_t* object) {
  // The tag holds four-byte pairs, so a shorter block cannot name an object. On a false answer the
  // two outputs are left as the caller set them.
  uint16_t n = nd_get_len(response, tag);
  if (n < 4) return false;
  std::string bytes(n, '\0');
  n = nd_get_block(response, tag, bytes.data(), n);
  // The bound is the length the read answered, and an incomplete pair at the end is ignored: 10
  // bytes give pairs at 0 and 4, and the last two bytes are skipped.
  for (uint16_t at = 0; at + 4 <= n; at += 4) {
    const auto number =
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
    const auto part =
        static_cast<int16_t>(static_cast<uint8_t>(bytes[at + 2]) | static_cast<uint8_t>(bytes[at + 3]) << 8);
    // A pair stores just the icon's number. The file part comes from the response, so a chosen
    // object is looked up in the response's own file.
    const IconId id = nd_make_id(nd_id_file(response), number);
    // Number 0 and icons that no longer exist are passed over, so a later pair can still supply
    // the object.
    if (number && nd_is_valid_icon(id)) {
      *icon = id;
      *object = part;
      return true;
    }
  }
  return false;
}

std::string chosen_title(IconId response, int16_t tag) {
  IconId icon = 0;
  int16_t object = 0;
  // No valid choice gives an empty string, which the pages show as a blank name.
  if (!chosen_object(response, tag, &icon, &object)) return std::string();
  char title[ND_TITLE_MAX + 1] = "";
  title_get(icon, title, sizeof title);
  return title;
}

void put_chosen(HWND w, IconId response, int16_t tag, IconId icon, int16_t object) {
  const uint16_t number = nd_id_number(icon);
  // Low byte first, as chosen_object reads it: icon number 0x1234 with object 2 is stored as 34 12
  // 02 00. The object goes through uint16_t so that a negative number is shifted as a plain bit
  // pattern.
  const uint8_t pair[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                           static_cast<uint8_t>(object),
                           static_cast<uint8_t>(static_cast<uint16_t>(object) >> 8)};
  dlgnode_note_write(w, response);
  nd_put_block(response, tag, pair, sizeof pair);
}

// ---- Cursor ----

void draw_cursor_picture(HWND w, const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  const COLORREF white = RGB(255, 255, 255);
  // The brush belongs to this function and is deleted as soon as the fill is done; otherwise each
  // repaint would leak a GDI object.
  HBRUSH brush = CreateSolidBrush(white);
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  dlg_draw_bevel(d->dc, d->rect, 0, true, false, false, white);
  const CursorRef ref = curs_icon_ref(icon_of(w));
  RECT inside = d->rect;
  // The preview gets a rectangle two pixels smaller on each side, which leaves room for the bevel
  // just drawn.
  InflateRect(&inside, -2, -2);
  curs_draw_preview(d->dc, ref.kind, ref.value, &inside);
}

void choose_cursor(HWND w, int picture) {
  const IconId icon = icon_of(w);
  const CursorRef now = curs_icon_ref(icon);
  CursorRef chosen = now;
  // A false answer leaves both the stored cursor and the picture as they are. After a true answer
  // the picture is redrawn even when the same cursor was picked, but the response is written only
  // if the choice differs.
  if (!dlgcurs_choose(nd_id_file(icon), now, &chosen)) return;
  if (!curs_same_ref(now, chosen)) {
    dlgnode_note_write(w, icon);
    curs_icon_set(icon, chosen.kind, chosen.value);
  }
  dlg_invalidate_item(w, picture, true);
}

// ---- Match ----

int match_item(int type) {
  // Zero marks a type without a match list, and dlgans_show_match stops on it.
  return type == ANS_HOT_SPOT ? DAI_HS_MATCH : type == ANS_HOT_OBJECT ? DAI_HO_MATCH : 0;
}
// Anything but a hot spot gets the hot object's item, so this is meant to be called for the two
// types that have a match list.
int highlight_item(int type) {
  return type == ANS_HOT_SPOT ? DAI_HS_HIGHLIGHT : DAI_HO_HIGHLIGHT;
}

// Highlight and Status as the match allows: "Cursor in Area" judges
// nothing and highlights nothing.
void sync_match_dependents(HWND w, int value) {
  // Runs both when the page is shown and when the match changes, so the dependent items agree with
  // the match in either case. Leaving "Cursor in Area" enables the two items again but does not
  // bring back the values cleared on entering it.
  const IconId icon = icon_of(w);
  const int type = type_of(icon);
  const int highlight = highlight_item(type);
  const bool in_area = value == kMatchInArea;
  if (in_area) {
    dlgans_set_attr(w, icon, DLGANS_HIGHLIGHT, 0);
    dlg_check_button(w, highlight, false);
    // The map's status cell is redrawn only if the judgement really changes here.
    if (nd_get_attr(icon, ANS_JUDGE) != kMatchNotJudged) {
      dlgans_set_attr(w, icon, ANS_JUDGE, kMatchNotJudged);
      map_redraw_status_cell(icon);
    }
    // The list selection is set even if the attribute already held this value, so the dialog
    // cannot keep showing another status.
    dlg_select_list_data(w, DAI_STATUS, kMatchNotJudged);
  }
  dlg_enable_item(w, highlight, !in_area);
  dlg_enable_item(w, DAI_STATUS, !in_area);
}

// The match line with the word of the shown value (the words follow the
// line, by value).
void print_match(IconId icon, int type) {
  const int line = type == ANS_HOT_SPOT ? kHotSpotMatchLine : kHotObjectMatchLine;
  dlgitm_print_line(DLGANS_DIALOG, line, line + dlgans_match_value(icon));
}

// ---- The shared layer ----

void select_area_object(HWND w) {
  const IconId icon = icon_of(w);
  // The old selection is dropped before the engine test, so it goes away even when there is no
  // running presentation to select in.
  tb_deselect_all();
  // Only a presentation that has run holds the area's object.
  if (!ex_engine_started()) return;
  // A successful find has to be matched by ex_unlock_objects, and the pointer is used just between
  // the two. When nothing is found, there is no unlock.
  if (DisplayObject* area = ex_find_object(icon, 1)) {
    tb_select_object(area, 1);
    ex_unlock_objects();
  }
}

// The order matters: the rectangle and the computed flag must be stored before the engine is told
// that the response changed.
void store_and_tell(HWND w) {
  dlgans_store_area_fields(w);
  dlgans_notify_engine(icon_of(w));
}

// The pointer's point in the presentation window of a forwarded event.
POINT event_point(const DialogEvent* record) {
  // The casts keep the low 16 bits as a signed number, so 0xFFFF becomes -1. Points left of or
  // above the window's origin need this.
  return POINT{static_cast<int16_t>(record->a), static_cast<int16_t>(record->b)};
}

bool in_presentation(const DialogEvent* record) {
  const HWND pw = wnd_presentation_window();
  // Without a presentation window nothing matches, even an event whose word is 0.
  return pw && static_cast<uint32_t>(record->word) == pw.v;
}

// Press, move and release on the response's own area: the pointer tool
// first, then the presentation's button handling. Answers whether the
// event was the layer's.
bool area_mouse(int event, DialogEvent* record, int32_t* answer) {
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  const POINT p = event_point(record);
  *answer = 0;
  switch (event) {
    case kMouseDown:
      // A press is claimed only if the tool took it, which lets the target page go on to look for
      // an object under the pointer. The last argument lets a button of fixed size be moved but
      // not resized.
      return tb_area_mouse_down(icon, p.x, p.y, !fixed_size(icon)) != 0;
    case kMouseMove:
      // Moves and releases are claimed whether or not the tool was tracking. What the tool
      // declines goes to the button handling, provided the engine has started.
      if (!tb_area_mouse_move(icon, p.x, p.y) && ex_engine_started()) ex_button_mouse_move(p.x, p.y);
      return true;
    case kMouseUp:
      if (!tb_area_mouse_up(icon, p.x, p.y) && ex_engine_started()) ex_button_mouse_up(p.x, p.y);
      // The fields are read back from the rectangle at the release, before the engine is told.
      // They are not refreshed here while the pointer is still moving.
      dlgans_fill_area_fields(w);
      dlgans_notify_engine(icon);
      return true;
    default:
      return false;
  }
}

// The object of an existing icon under a press, other than the response's
// own area.
bool object_at(const DialogEvent* record, IconId* icon, int16_t* object) {
  uint32_t hit_icon = 0;
  int16_t number = 0;
  if (!ex_hit_object(event_point(record), &hit_icon, &number)) return false;
  // A hit on the response's own icon is refused, so a response cannot choose its own area as its
  // object. The outputs are written only after these tests pass.
  if (!hit_icon || hit_icon == icon_of(record->window) || !nd_is_valid_icon(hit_icon)) return false;
  *icon = hit_icon;
  *object = number;
  return true;
}

// ---- Target area ----

void show_target(HWND w) {
  const IconId icon = icon_of(w);
  // When any object is accepted, the name is blanked but the stored choice is not touched here, so
  // the name can be shown again once the check is cleared.
  const bool any = nd_get_attr(icon, DLGANS_ANY_OBJECT) != 0;
  IconId target = 0;
  int16_t object = 0;
  const bool set = chosen_object(icon, DLGANS_TARGET_TAG, &target, &object);
  dlg_hide_item_offscreen(w, DAI_TA_INSTRUCTION, !any, true, true);
  if (!any) dlg_set_item_text(w, DAI_TA_INSTRUCTION, text(set ? kDragText : kSelectTargetText).c_str());
  // The temporary string from chosen_title lives until the end of this statement, which is long
  // enough for its c_str to be passed on.
  dlg_set_item_text(w, DAI_TA_OBJECT, any ? "" : chosen_title(icon, DLGANS_TARGET_TAG).c_str());
  dlg_invalidate_item(w, DPI_PICTURE, true);
}

// The area follows the dragged target object to its new top-left corner.
void target_dropped(intptr_t data) {
  // The window's handle value travels through the drag as plain data. The dialog may have been
  // closed by the time the object is released, so the handle is tested before it is used.
  const HWND w = handle_from<HWND>(static_cast<uint32_t>(data));
  if (!IsWindow(w)) return;
  const IconId icon = icon_of(w);
  IconId target = 0;
  int16_t object = 0;
  RECT at{};
  if (!chosen_object(icon, DLGANS_TARGET_TAG, &target, &object) || !ex_object_rect(target, object, &at))
    return;
  NdRect r{};
  nd_get_response_rect(icon, &r);
  // The size is taken before the edges move, so the area is shifted but not resized. An area 100
  // wide and 50 high at (10, 10), with the object dropped at (200, 120), becomes 200, 120, 300,
  // 170 if that lies within the range.
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  r.left = keep_size_edge(at.left, width);
  r.top = keep_size_edge(at.top, height);
  r.right = r.left + width;
  r.bottom = r.top + height;
  set_response_rect(w, icon, r);
  dlgans_fill_area_fields(w);
  dlgans_notify_engine(icon);
}

void target_clicked(HWND w, IconId target, int16_t object) {
  const IconId icon = icon_of(w);
  // An object that cannot be moved could not be dragged to the target, so its icon's attribute is
  // switched on. This writes to the clicked icon, not to the response.
  if (nd_get_attr(target, DLGANS_MOVABLE) == 0) {
    // The display's objects become movable: a change of that icon.
    dlgans_set_attr(w, target, DLGANS_MOVABLE, 1);
    nd_mark_changed(target);
    if (ex_engine_started()) ex_icon_word_init(target);
  }
  // The choice must be stored before the drag begins, because target_dropped reads the target back
  // from this tag.
  put_chosen(w, icon, DLGANS_TARGET_TAG, target, object);
  show_target(w);
  // The object follows the pointer until the release moves the area to it.
  if (ex_engine_started()) ex_begin_drag(target, object, static_cast<intptr_t>(w.v), target_dropped);
}

// ---- Hot object ----

void show_hot_object(HWND w) {
  dlg_set_item_text(w, DAI_HO_INSTRUCTION, text(kHotObjectText).c_str());
  dlg_set_item_text(w, DAI_HO_OBJECT, chosen_title(icon_of(w), DLGANS_HOT_OBJECT_TAG).c_str());
  dlg_invalidate_item(w, DPI_PICTURE, true);
}

void hot_object_clicked(HWND w, IconId object_icon, int16_t object) {
  const IconId icon = icon_of(w);
  put_chosen(w, icon, DLGANS_HOT_OBJECT_TAG, object_icon, object);
  RECT at{};
  // This one-unit rectangle is stored when the object is not shown or its rectangle cannot be had;
  // the response's earlier area is not kept.
  NdRect r{0, 0, 1, 1};
  // Unlike a target, a hot object gives the response its whole rectangle. The edges are clamped
  // one by one, so an object reaching past the range yields a smaller area.
  if (ex_object_shown(object_icon, object) && ex_object_rect(object_icon, object, &at))
    r = NdRect{clamp_edge(at.left), clamp_edge(at.top), clamp_edge(at.right), clamp_edge(at.bottom)};
  set_response_rect(w, icon, r);
  show_hot_object(w);
}

// A miniature of the chosen object's display, when it is a display or an
// interaction.
void draw_chosen_miniature(const DialogEvent* record, int16_t tag) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  const IconId icon = icon_of(record->window);
  // A target page that accepts any object leaves the picture empty, even if a target is still
  // stored.
  if (!d || !d->dc || (tag == DLGANS_TARGET_TAG && nd_get_attr(icon, DLGANS_ANY_OBJECT))) return;
  IconId chosen = 0;
  int16_t object = 0;
  if (!chosen_object(icon, tag, &chosen, &object)) return;
  const int kind = nd_icon_type(chosen);
  if (kind != ND_DISPLAY && kind != ND_INTERACTION) return;
  RECT box = d->rect;
  InflateRect(&box, -2, -2);
  map_draw_display_miniature(d->dc, chosen, &box);
}

// ---- Button ----

ButtonId g_button_seen = 0;

void draw_button_picture(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  const IconId icon = icon_of(record->window);
  char title[ND_TITLE_MAX + 1] = "";
  title_get(icon, title, sizeof title);
  RECT box = d->rect;
  InflateRect(&box, -2, -2);
  btn_draw_at(d->dc, btn_icon_button_id(icon), title, 0, &box, 0, nullptr);
}

// The Buttons dialog may have changed the button: plain position fields
// show the rectangle again.
void button_activated(HWND w) {
  const IconId icon = icon_of(w);
  const ButtonId id = btn_icon_button_id(icon);
  // g_button_seen holds the button id from the last time the page was shown or a change was
  // noticed. Ordinary activations with the same id do not touch the fields.
  if (id == g_button_seen) return;
  g_button_seen = id;
  dlgans_fill_area_fields(w);
}

int32_t pass_on(int event, DialogEvent* record) {
  return dlgans_pass_on(event, record);
}

}  // namespace

// Accepts leading spaces or tabs, one optional minus sign and then digits up to the end. Anything
// else, such as "+5", "- 5", "12 " or an empty string, is refused and leaves value unwritten. The
// caller takes a refused, non-empty text for an expression. value may be null when just the test
// is wanted.
bool dlgans_parse_area_number(const char* s, int32_t* value) {
  if (!s) return false;
  while (*s == ' ' || *s == '\t') ++s;
  const bool negative = *s == '-';
  if (negative) ++s;
  const bool double_byte = str_double_byte() != 0;
  // Sixty-four bits leave room for the one further digit that may be added when v is already at
  // ten times the largest edge.
  int64_t v = 0;
  int digits = 0;
  while (*s) {
    int digit = -1;
    const auto c = static_cast<unsigned char>(*s);
    if (c >= '0' && c <= '9') {
      digit = c - '0';
      ++s;
    } else if (double_byte && c == 0x82 && static_cast<unsigned char>(s[1]) >= 0x4F &&
               static_cast<unsigned char>(s[1]) <= 0x58) {
      // In Shift-JIS the full-width digits 0 to 9 are 0x82 followed by 0x4F to 0x58, so the bytes
      // 82 51 give 2. A string ending right after 0x82 has a zero as its second byte and fails the
      // test without being read past its end.
      digit = static_cast<unsigned char>(s[1]) - 0x4F;
      s += 2;
    } else {
      return false;
    }
    // Past the edges' range the digits no longer matter: the value is clamped.
    if (v <= DLGANS_EDGE_MAX * 10LL) v = v * 10 + digit;
    ++digits;
  }
  // The digits are counted rather than v tested, so "0" is a number while a lone "-" is not.
  if (!digits) return false;
  if (negative) v = -v;
  // The sign is applied before clamping, because it decides which end of the range a long number
  // falls to.
  if (value) *value = static_cast<int32_t>(std::clamp<int64_t>(v, DLGANS_EDGE_MIN, DLGANS_EDGE_MAX));
  return true;
}

// Answers 0 when the page has no item for the logical field; the loops over kPositionFields skip
// such fields.
int dlgans_area_item(HWND w, int logical) {
  DialogEvent ask = dlg_make_event(DLGANS_DIALOG, w, dlg_get_param(w));
  ask.value = DLGANS_LOGICAL_TO_ITEM;
  ask.item = logical;
  return dlgans_page_event(DLGE_AREA_ITEMS, &ask);
}

// Starts from the stored rectangle and lets each plain number change its own part, so a field that
// is empty or holds an expression leaves its part as it was. The rectangle is written once, at the
// end.
void dlgans_store_area_fields(HWND w) {
  const IconId icon = icon_of(w);
  const bool fixed = fixed_size(icon);
  NdRect r{};
  nd_get_response_rect(icon, &r);
  bool expression = false;
  std::vector<int> plain;
  for (int logical : kPositionFields) {
    const int item = dlgans_area_item(w, logical);
    if (!item) continue;
    const std::string t = item_text(w, item);
    // An empty field counts neither as a number nor as an expression: its stored blocks stay, and
    // its text is not refreshed below.
    if (t.empty()) continue;
    int32_t v = 0;
    // One field that is not a number is enough to have the whole area marked as computed. The
    // expression's text is not stored here.
    if (!dlgans_parse_area_number(t.c_str(), &v)) {
      expression = true;
      continue;
    }
    // The field now holds a plain number, so the expression stored earlier under its tag must go,
    // even if the number equals the current value.
    delete_with_refs(w, icon, tag_of_logical(logical));
    plain.push_back(item);
    // A number the author left as the rectangle shows it changes nothing.
    if (v == shown_value(r, logical)) continue;
    // Taken anew for each field, because an earlier pass of the loop may have changed the
    // rectangle.
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    switch (logical) {
      case DLGANS_LOGICAL_X:
        // X moves the area without resizing it: with edges 10 and 110, typing 50 gives 50 and 150.
        r.left = keep_size_edge(v, width);
        r.right = r.left + width;
        break;
      case DLGANS_LOGICAL_Y:
        r.top = keep_size_edge(v, height);
        r.bottom = r.top + height;
        break;
      case DLGANS_LOGICAL_WIDTH:
        // The typed size is ignored for a button of fixed size. Its item is already in plain, so
        // the loop at the end puts the true size back into the field.
        if (fixed) break;
        // At the top of the range the minimum size pushes the area back.
        r.left = std::min(r.left, DLGANS_EDGE_MAX - DLGANS_AREA_MIN);
        // With left at 20, a width of 80 puts the right edge at 100. Widths below the minimum,
        // including zero and negative ones, are raised to it. The upper end is not limited until
        // the clamp after the loop.
        r.right = r.left + std::max(v, DLGANS_AREA_MIN);
        break;
      default:
        if (fixed) break;
        r.top = std::min(r.top, DLGANS_EDGE_MAX - DLGANS_AREA_MIN);
        r.bottom = r.top + std::max(v, DLGANS_AREA_MIN);
        break;
    }
  }
  // A width or height reaching past the range is cut off here, with the left or top edge staying
  // where it is.
  r = NdRect{clamp_edge(r.left), clamp_edge(r.top), clamp_edge(r.right), clamp_edge(r.bottom)};
  set_response_rect(w, icon, r);
  // Both sides are compared as truth values, and the flag is written only when it changes, so
  // leaving a field does not mark the response for nothing.
  if ((nd_response_area_computed(icon) != 0) != expression) {
    dlgnode_note_write(w, icon);
    nd_set_response_area_computed(icon, expression ? 1 : 0);
  }
  // The plain fields show what was stored; expressions stay as typed.
  for (int logical : kPositionFields) {
    const int item = dlgans_area_item(w, logical);
    if (std::find(plain.begin(), plain.end(), item) != plain.end()) show_field(w, item, r, logical);
  }
}

// Copies the rectangle into the fields that have no stored expression. It is the opposite
// direction to dlgans_store_area_fields and overwrites plain text not yet stored.
void dlgans_fill_area_fields(HWND w) {
  const IconId icon = icon_of(w);
  NdRect r{};
  nd_get_response_rect(icon, &r);
  for (int logical : kPositionFields) {
    const int item = dlgans_area_item(w, logical);
    if (item && !nd_get_len(icon, tag_of_logical(logical))) show_field(w, item, r, logical);
  }
  const bool resizable = !fixed_size(icon);
  // The button in use decides whether a size can be typed, so the state is set on every fill and
  // not just when the page opens.
  for (int logical : {DLGANS_LOGICAL_WIDTH, DLGANS_LOGICAL_HEIGHT})
    if (const int item = dlgans_area_item(w, logical)) dlg_enable_item(w, item, resizable);
}

int dlgans_match_value(IconId icon) {
  // Double click wins if both attributes are set, and neither set means a single click.
  if (nd_get_attr(icon, DLGANS_DOUBLE_CLICK)) return kMatchDouble;
  if (nd_get_attr(icon, DLGANS_IN_AREA)) return kMatchInArea;
  return kMatchSingle;
}

void dlgans_show_match(HWND w) {
  const IconId icon = icon_of(w);
  const int item = match_item(type_of(icon));
  if (!item) return;
  // The page's table gives this list no attribute, because its value is spread over two. A
  // temporary entry lets the ordinary list handler show it, and the selection is then made from
  // dlgans_match_value.
  DialogItemEntry list{DIK_LIST, static_cast<int16_t>(item), -1, 0, 0};
  dlgitm_kind_handler(DIK_LIST)(w, nullptr, &list, DIM_SHOW);
  const int value = dlgans_match_value(icon);
  dlg_select_list_data(w, item, value);
  sync_match_dependents(w, value);
}

void dlgans_store_match(HWND w, int value) {
  const IconId icon = icon_of(w);
  // Both attributes are written on every change, so at most one stays set: single click stores 0
  // and 0, double click 1 and 0, "Cursor in Area" 0 and 1.
  dlgans_set_attr(w, icon, DLGANS_DOUBLE_CLICK, value == kMatchDouble ? 1 : 0);
  dlgans_set_attr(w, icon, DLGANS_IN_AREA, value == kMatchInArea ? 1 : 0);
  sync_match_dependents(w, value);
  // The branch list and the map icon are refreshed last, once the match and the items depending on
  // it are in place.
  dlgans_rebuild_branch_list(w);
  map_redraw_icon(icon);
}

// The tables are static, so the pointer stays valid after the return. A reader must stop at the
// DIK_END entry; a type without a table gets null.
const DialogItemEntry* dlgans_area_page_entries(int type) {
  static const DialogItemEntry kHotSpot[] = {
      {DIK_EXPRESSION, DAI_HS_X, DLGANS_X_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_HS_Y, DLGANS_Y_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_HS_WIDTH, DLGANS_WIDTH_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_HS_HEIGHT, DLGANS_HEIGHT_TAG, 0, 0},
      {DIK_STRING, DAI_HS_KEYS, 10, 0, 51},
      {DIK_LIST, DAI_HS_MATCH, 0, 0, 0},  // kept and printed by the page
      {DIK_CHECK, DAI_HS_HIGHLIGHT, static_cast<int32_t>(DLGANS_HIGHLIGHT), 0, 57},
      {DIK_CHECK, DAI_HS_MARK, static_cast<int32_t>(DLGANS_MARK), 0, 58},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kTargetArea[] = {
      {DIK_EXPRESSION, DAI_TA_X, DLGANS_X_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_TA_Y, DLGANS_Y_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_TA_WIDTH, DLGANS_WIDTH_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_TA_HEIGHT, DLGANS_HEIGHT_TAG, 0, 0},
      {DIK_LIST, DAI_TA_ON_DROP, static_cast<int32_t>(DLGANS_ON_DROP), 0, 101},
      {DIK_CHECK, DAI_TA_ANY, static_cast<int32_t>(DLGANS_ANY_OBJECT), 0, 105},
      {DIK_END, 0, 0, 0, 0},
  };
  // The button page reuses two attributes in other roles: the double-click attribute holds its
  // default check, and its hide check shows the highlight attribute inverted. Code reading those
  // attributes must look at the response type first.
  static const DialogItemEntry kButton[] = {
      {DIK_EXPRESSION, DAI_BT_X, DLGANS_X_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_BT_Y, DLGANS_Y_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_BT_WIDTH, DLGANS_WIDTH_TAG, 0, 0},
      {DIK_EXPRESSION, DAI_BT_HEIGHT, DLGANS_HEIGHT_TAG, 0, 0},
      {DIK_TITLE, DAI_BT_LABEL, DPI_TITLE, -DPI_PICTURE, 251},
      {DIK_STRING, DAI_BT_KEYS, 10, 0, 252},
      {DIK_CHECK, DAI_BT_DEFAULT, static_cast<int32_t>(DLGANS_DOUBLE_CLICK), 0, 253},
      {DIK_INVERTED_CHECK, DAI_BT_HIDE, static_cast<int32_t>(DLGANS_HIGHLIGHT), 0, 254},
      {DIK_END, 0, 0, 0, 0},
  };
  // There are no position fields, since this response takes its rectangle from the object clicked.
  static const DialogItemEntry kHotObject[] = {
      {DIK_STRING, DAI_HO_KEYS, 10, 0, 451},
      {DIK_LIST, DAI_HO_MATCH, 0, 0, 0},  // kept and printed by the page
      {DIK_CHECK, DAI_HO_HIGHLIGHT, static_cast<int32_t>(DLGANS_HIGHLIGHT), 0, 457},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kEvent[] = {
      {DIK_CHECK, DAI_EV_SUSPEND, static_cast<int32_t>(DLGANS_SUSPEND), 0, 501},
      {DIK_END, 0, 0, 0, 0},
  };
  switch (type) {
    case ANS_HOT_SPOT:
      return kHotSpot;
    case ANS_TARGET_AREA:
      return kTargetArea;
    case ANS_BUTTON_RESPONSE:
      return kButton;
    case ANS_HOT_OBJECT:
      return kHotObject;
    case ANS_EVENT:
      return kEvent;
    default:
      return nullptr;
  }
}

void dlgans_area_page_shown(HWND w) {
  const IconId icon = icon_of(w);
  const int type = type_of(icon);
  if (!is_area_type(type)) return;
  // Tracking left from an earlier page is dropped before the area of this response is selected.
  tb_area_reset();
  select_area_object(w);
  if (type != ANS_HOT_OBJECT) dlgans_fill_area_fields(w);
  switch (type) {
    case ANS_HOT_SPOT:
      dlgans_show_match(w);
      break;
    case ANS_TARGET_AREA:
      show_target(w);
      break;
    case ANS_BUTTON_RESPONSE:
      // Records the present button, so that the next activation refills the fields only if another
      // one has been assigned since.
      g_button_seen = btn_icon_button_id(icon);
      break;
    case ANS_HOT_OBJECT:
      dlgans_show_match(w);
      show_hot_object(w);
      break;
    default:
      break;
  }
}

// The common end of the four pages' handlers. Events it answers itself return at once; the others,
// including some it has acted on, continue to pass_on.
int32_t dlgans_area_event(int event, DialogEvent* record) {
  if (!record || !record->window) return pass_on(event, record);
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  const int type = type_of(icon);
  switch (event) {
    case DLGE_AREA_ITEMS:
      return page_area_items(type, record->value, record->item);
    case DLGE_PRESENTATION_STATE:
      // Fills in the caller's saved state so that the presentation's edit selection is this
      // response's area, and still lets the event go on.
      if (auto* state = static_cast<SimSavedState*>(record->data)) {
        state->edit_kind = kEditAreaKind;
        state->edit_icon = icon;
      }
      break;
    case DLGE_CLOSING:
      // A track whose release never reached the dialog ends with it.
      tb_area_reset();
      // The fields are stored only when the dialog closes with OK, which catches a number typed
      // without leaving its field. A hot object has no such fields.
      if (record->item == IDOK && type != ANS_HOT_OBJECT) dlgans_store_area_fields(w);
      break;
    case DLGE_CANCELLED:
      tb_area_reset();
      break;
    case DLGE_COMMAND:
      // Storing waits until the field loses the focus, so a half-typed number is not taken as a
      // value. Only X, Y, width and height are treated this way; the page's other position items
      // pass on.
      if (record->notify == kNotifyUnfocused) {
        const int logical = area_logical(w, record->item);
        if (logical == DLGANS_LOGICAL_X || logical == DLGANS_LOGICAL_Y || logical == DLGANS_LOGICAL_WIDTH ||
            logical == DLGANS_LOGICAL_HEIGHT) {
          store_and_tell(w);
          return 0;
        }
      }
      break;
    case kMouseDown:
    case kMouseMove:
    case kMouseUp: {
      if (!in_presentation(record)) break;
      int32_t answer = 0;
      if (area_mouse(event, record, &answer)) return answer;
      break;
    }
    default:
      break;
  }
  return pass_on(event, record);
}

int32_t dlgans_hot_spot_event(int event, DialogEvent* record) {
  if (event == DLGE_COMMAND && record->window) {
    const HWND w = record->window;
    if (record->item == DAI_HS_MATCH && record->notify == kNotifyChanged) {
      dlgans_store_match(w, dlg_selected_list_data(w, DAI_HS_MATCH));
      return 0;
    }
    if (record->item == DAI_HS_MARK && record->notify == kNotifyClicked) {
      // The common handling runs first, so the engine is told after the check has been dealt with.
      const int32_t answer = dlgans_area_event(event, record);
      dlgans_notify_engine(icon_of(w));
      return answer;
    }
    if (record->item == DAI_HS_CURSOR && record->notify == kNotifyDraw) {
      draw_cursor_picture(w, record);
      return 0;
    }
    if (record->item == DAI_HS_CHOOSE_CURSOR && record->notify == kNotifyClicked) {
      choose_cursor(w, DAI_HS_CURSOR);
      return 0;
    }
  }
  if (event == DLGE_PRINT_ITEM && record->item == DAI_HS_MATCH) {
    // Printing takes the response from the record's parameter and does not need a dialog window.
    print_match(static_cast<IconId>(record->param), ANS_HOT_SPOT);
    return 1;
  }
  return dlgans_area_event(event, record);
}

int32_t dlgans_target_area_event(int event, DialogEvent* record) {
  if (event == DLGE_COMMAND && record->window) {
    const HWND w = record->window;
    if (record->item == DAI_TA_ANY && record->notify == kNotifyClicked) {
      // The common handling goes first because show_target reads the attribute this check
      // controls.
      const int32_t answer = dlgans_area_event(event, record);
      show_target(w);
      return answer;
    }
    if (record->item == DAI_TA_SEPARATOR && record->notify == kNotifyDraw) {
      if (const auto* d = static_cast<const DlgDrawRecord*>(record->data))
        dlg_draw_etched_line(d->dc, d->rect, false);
      return 0;
    }
  }
  if (event == DLGE_DRAW_PICTURE && record->window) {
    draw_chosen_miniature(record, DLGANS_TARGET_TAG);
    return 0;
  }
  if (event == kMouseDown && record->window && in_presentation(record)) {
    int32_t answer = 0;
    // The response's own area has priority: an object under it can be chosen only where the tool
    // does not take the press. Once past this test the press ends here, whether or not it hit an
    // object.
    if (area_mouse(event, record, &answer)) return answer;
    IconId target = 0;
    int16_t object = 0;
    if (object_at(record, &target, &object)) target_clicked(record->window, target, object);
    return 0;
  }
  return dlgans_area_event(event, record);
}

int32_t dlgans_button_event(int event, DialogEvent* record) {
  if (record && record->window) {
    const HWND w = record->window;
    const IconId icon = icon_of(w);
    switch (event) {
      case DLGE_DRAW_PICTURE:
        draw_button_picture(record);
        return 0;
      case DLGE_ACTIVATION:
        if (record->value) button_activated(w);
        break;
      case DLGE_CANCELLED: {
        // The cancel is carried out first and the button is looked up afterwards, so the test sees
        // the state the cancel leaves behind.
        const int32_t answer = dlgans_area_event(event, record);
        // A deleted button leaves the response with the standard one.
        const ButtonId id = btn_icon_button_id(icon);
        // The lock serves purely as a test that the button still exists and is released at once.
        // This record hides the event record of the same name inside the if and else.
        if (ButtonRecord* record = btn_lock_record(id))
          btn_unlock_record(id, record, false);
        else
          btn_set_icon_button(icon, 0);
        return answer;
      }
      case DLGE_COMMAND:
        if ((record->item == DPI_PICTURE || record->item == DAI_BUTTONS) &&
            record->notify == kNotifyClicked) {
          dlgbtn_open(icon, DPI_PICTURE);
          return 0;
        }
        if ((record->item == DPI_TITLE || record->item == DAI_BT_LABEL) && record->notify == kNotifyChanged) {
          // The label change is handled first, so the refilled fields show the rectangle as it
          // stands afterwards.
          const int32_t answer = dlgans_area_event(event, record);
          dlgans_fill_area_fields(w);
          return answer;
        }
        if (record->item == DAI_BT_CURSOR && record->notify == kNotifyDraw) {
          draw_cursor_picture(w, record);
          return 0;
        }
        if (record->item == DAI_BT_CHOOSE_CURSOR && record->notify == kNotifyClicked) {
          choose_cursor(w, DAI_BT_CURSOR);
          return 0;
        }
        break;
      default:
        break;
    }
  }
  return dlgans_area_event(event, record);
}

int32_t dlgans_hot_object_event(int event, DialogEvent* record) {
  if (event == DLGE_COMMAND && record->window) {
    const HWND w = record->window;
    if (record->item == DAI_HO_MATCH && record->notify == kNotifyChanged) {
      dlgans_store_match(w, dlg_selected_list_data(w, DAI_HO_MATCH));
      return 0;
    }
    if (record->item == DAI_HO_SEPARATOR && record->notify == kNotifyDraw) {
      if (const auto* d = static_cast<const DlgDrawRecord*>(record->data))
        dlg_draw_etched_line(d->dc, d->rect, false);
      return 0;
    }
    if (record->item == DAI_HO_CURSOR && record->notify == kNotifyDraw) {
      draw_cursor_picture(w, record);
      return 0;
    }
    if (record->item == DAI_HO_CHOOSE_CURSOR && record->notify == kNotifyClicked) {
      choose_cursor(w, DAI_HO_CURSOR);
      return 0;
    }
  }
  if (event == DLGE_DRAW_PICTURE && record->window) {
    draw_chosen_miniature(record, DLGANS_HOT_OBJECT_TAG);
    return 0;
  }
  if (event == DLGE_PRINT_ITEM && record->item == DAI_HO_MATCH) {
    print_match(static_cast<IconId>(record->param), ANS_HOT_OBJECT);
    return 1;
  }
  // A press does not go to the area tool, so the area cannot be grabbed here; it changes by
  // choosing an object. The press is used up even if it hits nothing, while moves and releases
  // still reach the shared layer.
  if (event == kMouseDown && record->window && in_presentation(record)) {
    IconId object_icon = 0;
    int16_t object = 0;
    if (object_at(record, &object_icon, &object)) hot_object_clicked(record->window, object_icon, object);
    return 0;
  }
  return dlgans_area_event(event, record);
}
