// The Response Type dialog and the Response properties dialog.
#include "dialogs/dlgans.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dlgdraw.h"
#include "dialogs/dlggeo.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgwin.h"
#include "display/cursfile.h"
#include "display/sim.h"
#include "engine/exbutton.h"
#include "engine/xv.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/custtab.h"
#include "shell/mapdraw.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/symdim.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/tag.h"
#include "store/title.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// Lets an author choose a response's type in one dialog and edit its settings in another, both
// driven by events sent to the two handlers registered at the end. Each dialog supplies a table of
// items, and events it does not finish itself go on to the shared node or property handling. Type
// changes run through one conversion routine that copies the response first and puts it back when
// the result is incomplete. The properties dialog then lays out the new type and reloads its page.
// Branch labels, the batch and the remembered choices are program-wide, not kept per window.
constexpr int kNotifyClicked = 2;
constexpr int kNotifyChanged = 4;
constexpr int kNotifyDraw = 9;
constexpr int kHelpContextBase = 5000;
constexpr int kSeparator = 4;
constexpr int kTypeNames = 1328;
constexpr int kUntitled = 1232;
constexpr int kSmallIcon = 38;
constexpr int kMsgNoMemory = 9;
constexpr int kNoMemoryToSave = 4;
constexpr int kWorkBytes = 8;  // the last layout offsets: two i32
constexpr int16_t kConditionTag = 1011;
constexpr int16_t kActiveIfTag = 1008;
constexpr int16_t kScoreTag = 1056;
constexpr int16_t kMatchWordsTag = 1035;
constexpr int16_t kMenuKeysTag = 10;
constexpr int16_t kSecondsTag = 1009;
constexpr int16_t kMaxTriesTag = 1010;
constexpr int kTimeRemainingSymbol = 51;
constexpr IconAttrKey kTypeAttr = 0;
constexpr IconAttrKey kEraseAttr = 7;
constexpr int kBranchTryAgain = 0, kBranchExit = 1, kBranchContinue = 2, kBranchReturn = 3;

// The types in the order of the type dialog's radio buttons' ids.
struct TypeRadio {
  int16_t type;
  int16_t item;
};
constexpr TypeRadio kRadios[] = {{ANS_BUTTON_RESPONSE, 6}, {ANS_HOT_SPOT, 8},  {ANS_HOT_OBJECT, 10},
                                 {ANS_TARGET_AREA, 12},    {ANS_MENU, 14},     {ANS_CONDITIONAL, 16},
                                 {ANS_TEXT_ENTRY, 18},     {ANS_KEYPRESS, 20}, {ANS_TRIES_LIMIT, 22},
                                 {ANS_TIME_LIMIT, 24},     {ANS_EVENT, 26}};
constexpr int kRadioCount = sizeof kRadios / sizeof kRadios[0];

// While this is null, dlgans_convert falls back on ans_set_type.
DlgAnsConverter g_converter = nullptr;

// The Response Type dialog's program-wide state.
int16_t g_type_at_open = 0;
// A run of sibling responses pasted together. OK in the type dialog converts the whole run and
// then clears it, so it serves for one confirmed dialog.
struct Batch {
  IconId first = 0, last = 0;
  bool active = false;
} g_batch;
std::array<DialogItemEntry, kRadioCount + 1> g_type_table{};

// The Response properties dialog's: its table (every type), the table
// printed for one icon, the Branch list's entries saved at open and the
// type laid out last.
constexpr int kCommonCount = 8;
// The text entry page fills these eight places exactly. A ninth entry would be dropped by
// set_page_entries, so raise this before adding one; the extra place in the arrays holds the end
// mark.
constexpr int kPageMax = 8;
std::array<DialogItemEntry, kCommonCount + kPageMax + 1> g_table{};
std::array<DialogItemEntry, kCommonCount + kPageMax + 1> g_print_table{};
constexpr size_t kBranchEntryMax = 64;
// The Branch list is cleared and refilled whenever a choice comes or goes, so its labels and
// values have to live outside the control.
std::vector<std::pair<std::string, int32_t>> g_branch_entries;
// Holds -1 when nothing has been laid out for the current dialog, which forces the tab to be
// labelled even if the previous dialog showed the same type.
int g_last_laid_out = -1;
// The cursor each open dialog's response showed at open.
std::vector<std::pair<HWND, CursorRef>> g_cursors;

IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

int16_t type_of(IconId icon) {
  return nd_icon_subtype(icon);
}

std::string text(int number) {
  char s[256] = "";
  str_load_resource(s, sizeof s, number, 0);
  return s;
}

// Types that cannot be perpetual: a change to one of them clears the attribute, and the layout
// unchecks and disables the box.
bool clears_perpetual(int type) {
  return type == ANS_TEXT_ENTRY || type == ANS_KEYPRESS || type == ANS_TIME_LIMIT || type == ANS_TRIES_LIMIT;
}
bool has_cursor(int type) {
  return type == ANS_HOT_SPOT || type == ANS_BUTTON_RESPONSE || type == ANS_HOT_OBJECT;
}

void set_attr(HWND w, IconId icon, IconAttrKey key, int32_t value) {
  dlgans_set_attr(w, icon, key, value);
}

void refresh_title(IconId icon) {
  title_refresh_windows(icon);
  map_redraw_icon_title(icon);
}

// What both dialogs do after a type changed from `old_type`: the branch and
// Perpetual the new type needs, and the title of a conditional response.
void settle_type_change(HWND w, IconId icon, int old_type, int new_type) {
  // Both limit types begin with the exit branch, whatever branch the response had before.
  if (new_type == ANS_TIME_LIMIT || new_type == ANS_TRIES_LIMIT)
    set_attr(w, icon, ANS_BRANCHING, kBranchExit);
  if (clears_perpetual(new_type)) set_attr(w, icon, ANS_PERPETUAL, 0);
  // The title needs work only when the change enters or leaves the conditional type, where the
  // title field holds the condition.
  if (new_type != ANS_CONDITIONAL && old_type != ANS_CONDITIONAL) return;
  // A response that leaves the conditional type with an empty title is given the untitled text, so
  // it does not stay nameless on the map.
  if (old_type == ANS_CONDITIONAL) {
    char title[ND_TITLE_MAX + 1] = "";
    title_get(icon, title, sizeof title);
    if (!title[0]) {
      if (w) dlgnode_note_write(w, icon);
      title_rename_icon(icon, text(kUntitled).c_str());
    }
  }
  refresh_title(icon);
}

void update_active_map() {
  const HWND active = wnd_active_child();
  if (active && wl_window_kind(active) == WK_MAP) UpdateWindow(active);
}

void redraw_symbol(IconId icon) {
  map_redraw_icon(icon);
}

// The blocks a conversion to `type` must leave behind none of.
bool left_over_blocks(IconId icon, int16_t type) {
  std::vector<int16_t> tags;
  // The shared list ends with a zero tag. The switch adds tags that are unwanted only for some
  // target types.
  for (const int16_t* t = ANS_TYPE_CHANGE_TAGS; *t; ++t) tags.push_back(*t);
  switch (type) {
    case ANS_TARGET_AREA:
    case ANS_KEYPRESS:
    case ANS_TIME_LIMIT:
      tags.push_back(10);
      // This is the menu keys tag. A menu response with a key block that turns into a keypress
      // response must have lost the block, or the conversion counts as failed.
      break;
    case ANS_CONDITIONAL:
    case ANS_TEXT_ENTRY:
    case ANS_TRIES_LIMIT:
      // Tag 1008 is the Active If expression. These are the same three types for which
      // dlgans_layout_for_type empties and disables that field.
      tags.insert(tags.end(), {1008, 3008, 10});
      break;
    default:
      break;
  }
  uint32_t n = 0;
  // With no data the pointer is null, the loop finds nothing, and the response counts as having
  // nothing left over.
  const uint8_t* p = nd_data_ptr(icon, &n);
  for (int16_t t : tags)
    if (p && tag_find(p, n, t)) return true;
  return false;
}

// ---- The Response Type dialog ----

int radio_type(int item) {
  for (const TypeRadio& r : kRadios)
    if (r.item == item) return r.type;
  return 0;
}

void check_type_radio(HWND w, int type) {
  for (const TypeRadio& r : kRadios) dlg_check_button(w, r.item, r.type == type);
}

// A click changes only the type attribute and what settle_type_change adjusts. The data blocks are
// not converted until OK, so trying several radios one after another loses none of them.
void type_clicked(HWND w, int type) {
  const IconId icon = icon_of(w);
  const int old_type = type_of(icon);
  check_type_radio(w, type);
  if (type == old_type) return;
  set_attr(w, icon, kTypeAttr, type);
  redraw_symbol(icon);
  settle_type_change(w, icon, old_type, type);
}

// The other responses of the batch the dialog's response belongs to: the
// pasted ones from the first up to the last, walked within the
// interaction's attached icons only (when the last one has gone from
// there, the walk ends with the list). None when the response is not one
// of them.
std::vector<IconId> batch_others(IconId icon) {
  // With A, B and C pasted and the dialog open on B, the result is A and C. If the dialog is on D,
  // a sibling outside the run, the result is empty.
  std::vector<IconId> out;
  if (!g_batch.active) return out;
  const IconId owner = nd_parent(icon);
  // The response must hang on an interaction, and the first pasted icon must still be attached to
  // that same one; otherwise the batch does not apply here.
  if (!owner || nd_icon_type(owner) != ND_INTERACTION || nd_parent(g_batch.first) != owner) return out;
  bool in_batch = false;
  for (IconId i = g_batch.first; i && nd_parent(i) == owner; i = nd_next_sibling(i)) {
    if (i == icon)
      in_batch = true;
    else
      out.push_back(i);
    if (i == g_batch.last) break;
  }
  // The walk never met the dialog's own response, so it is not part of the run and the icons
  // gathered are dropped.
  if (!in_batch) out.clear();
  return out;
}

// OK: the response (and each other one of its batch) converted to the
// chosen type. A response that already has that type is left as it is: a
// pasted one keeps its settings. False when the dialog's own response
// could not be converted.
bool type_dialog_ok(HWND w) {
  const IconId icon = icon_of(w);
  // The radio clicks wrote the choice straight into the icon, so the choice is read back from
  // there.
  const int16_t chosen = type_of(icon);
  const std::vector<IconId> others = batch_others(icon);
  // The opening type goes back first, so that the conversion starts from the type the data blocks
  // belong to. Without this the icon would already claim the new type.
  nd_set_attr(icon, kTypeAttr, g_type_at_open);
  if (chosen != g_type_at_open) {
    if (!dlgans_convert(icon, chosen)) {
      // What the radio click settled goes too: the response as it opened.
      DialogEvent back = dlg_make_event(DLGANS_TYPE_DIALOG, w, static_cast<int32_t>(icon));
      // The cancel handling runs before the radios are set and the symbol is redrawn, so both show
      // the response as it was at open.
      dlgnode_event(DLGE_CANCELLED, &back, dlgans_type_table());
      check_type_radio(w, g_type_at_open);
      redraw_symbol(icon);
      show_message(kMsgNoMemory, kNoMemoryToSave);
      return false;
    }
    dlgnode_note_write(w, icon);
  }
  // A failure here ends the loop but not the OK: the responses converted so far keep their new
  // type, the rest keep their old one, and the dialog still closes.
  for (IconId other : others) {
    if (type_of(other) == chosen) continue;
    if (!dlgans_convert(other, chosen)) {
      show_message(kMsgNoMemory, kNoMemoryToSave);
      break;
    }
    dlgnode_note_write(w, other);
    // Refreshed for the others one by one, since the dialog itself is attached only to its own
    // response.
    bk_refresh_icon_refs(other, nullptr);
    map_redraw_icon(other);
  }
  dlgans_clear_batch();
  update_active_map();
  return true;
}

void end_as_cancel(HWND w) {
  if (dlg_is_modal(w))
    dlg_end_modal(w, IDCANCEL, 0, 1);
  else
    dlg_close_modeless(w, IDCANCEL, 1);
}

// ---- The Response properties dialog ----

DialogItemEntry* table_of(HWND w) {
  auto* t = static_cast<DialogItemEntry*>(const_cast<void*>(dlg_get_item_table(w)));
  return t ? t : g_table.data();
}

void fill_common(DialogItemEntry* t) {
  // A check or list entry carries an attribute as its key, an expression entry a data tag. There
  // must be exactly kCommonCount entries before the end mark, because the page's entries are
  // written at that offset.
  const DialogItemEntry common[kCommonCount + 1] = {
      {DIK_TITLE, DPI_TITLE, 0, 0, 15},
      {DIK_LIST, DAI_TYPE_LIST, 0, 0, 0},
      {DIK_CHECK, DAI_PERPETUAL, static_cast<int32_t>(ANS_PERPETUAL), 0, 16},
      {DIK_EXPRESSION, DAI_ACTIVE_IF, kActiveIfTag, 0, 17},
      {DIK_LIST, DAI_STATUS, static_cast<int32_t>(ANS_JUDGE), 0, 18},
      {DIK_LIST, DAI_BRANCH, static_cast<int32_t>(ANS_BRANCHING), 0, 22},
      {DIK_LIST, DAI_ERASE, static_cast<int32_t>(kEraseAttr), 0, 27},
      {DIK_EXPRESSION, DAI_SCORE, kScoreTag, 0, 32},
      {DIK_END, 0, 0, 0, 0},
  };
  for (int i = 0; i <= kCommonCount; ++i) t[i] = common[i];
}

// The title's entry for a type: the field that stands for the title, or
// the condition itself for a conditional response.
void set_title_entry(DialogItemEntry* t, int type) {
  // The entry is reset to a plain title before the switch, so that a key or expression kind from
  // the previous type does not linger.
  DialogItemEntry* e = dlgitm_find(t, DPI_TITLE);
  if (!e) return;
  *e = DialogItemEntry{DIK_TITLE, DPI_TITLE, 0, 0, 15};
  switch (type) {
    case ANS_TEXT_ENTRY:
      e->key = 118;
      break;
    case ANS_MENU:
      e->key = 79;
      break;
    case ANS_KEYPRESS:
      e->key = 74;
      break;
    case ANS_BUTTON_RESPONSE:
      e->key = 63;
      e->value = -DPI_PICTURE;  // repainted without erasing
      break;
    case ANS_CONDITIONAL:
      // For a conditional response the title field edits the expression stored under the condition
      // tag, not a plain title.
      e->kind = DIK_EXPRESSION;
      e->key = kConditionTag;
      e->print_line = 301;
      break;
    default:
      break;
  }
}

// The entries of a type's page, written after the common ones.
void set_page_entries(DialogItemEntry* t, int type) {
  // The pattern field has the title item as its key instead of an attribute or tag; the menu item
  // and keys fields further down do the same.
  static const DialogItemEntry kTextEntry[] = {
      {DIK_TITLE, DAI_PATTERN, DPI_TITLE, 0, 1},
      {DIK_EXPRESSION, DAI_MATCH_WORDS, kMatchWordsTag, 0, 2},
      {DIK_CHECK, DAI_INCREMENTAL, static_cast<int32_t>(DLGANS_INCREMENTAL), 0, 3},
      {DIK_CHECK, DAI_IGNORE_CASE, static_cast<int32_t>(DLGANS_IGNORE_CASE), 0, 4},
      {DIK_CHECK, DAI_IGNORE_SPACES, static_cast<int32_t>(DLGANS_IGNORE_SPACES), 0, 5},
      {DIK_CHECK, DAI_EXTRA_WORDS, static_cast<int32_t>(DLGANS_EXTRA_WORDS), 0, 6},
      {DIK_CHECK, DAI_EXTRA_PUNCTUATION, static_cast<int32_t>(DLGANS_EXTRA_PUNCTUATION), 0, 7},
      {DIK_CHECK, DAI_WORD_ORDER, static_cast<int32_t>(DLGANS_WORD_ORDER), 0, 8},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kMenu[] = {
      {DIK_TITLE, DAI_MENU_ITEM, DPI_TITLE, 0, 151},
      {DIK_STRING, DAI_MENU_KEYS, kMenuKeysTag, 0, 152},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kKeypress[] = {
      {DIK_TITLE, DAI_KEYS, DPI_TITLE, 0, 201},
      {DIK_END, 0, 0, 0, 0},
  };
  // The condition entry has no tag of its own. Its text is kept equal to the title field, and the
  // title's entry carries the condition tag.
  static const DialogItemEntry kConditional[] = {
      {DIK_STRING, DAI_CONDITION, 0, 0, 0},
      {DIK_LIST, DAI_AUTOMATIC, static_cast<int32_t>(DLGANS_AUTOMATIC), 0, 302},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kTimeLimit[] = {
      {DIK_EXPRESSION, DAI_SECONDS, kSecondsTag, 0, 351},
      {DIK_LIST, DAI_INTERRUPTION, static_cast<int32_t>(DLGANS_INTERRUPTION), 0, 352},
      {DIK_CHECK, DAI_SHOW_TIME, static_cast<int32_t>(DLGANS_SHOW_TIME), 0, 357},
      {DIK_CHECK, DAI_RESTART_EACH_TRY, static_cast<int32_t>(DLGANS_RESTART_EACH_TRY), 0, 358},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kTriesLimit[] = {
      {DIK_EXPRESSION, DAI_MAX_TRIES, kMaxTriesTag, 0, 401},
      {DIK_END, 0, 0, 0, 0},
  };
  static const DialogItemEntry kNone[] = {{DIK_END, 0, 0, 0, 0}};
  // The area types get their entries from this call, and the switch replaces the result for the
  // types whose tables are here. A type known to neither gets an empty page.
  const DialogItemEntry* page = dlgans_area_page_entries(type);
  if (!page) page = kNone;
  switch (type) {
    case ANS_TEXT_ENTRY:
      page = kTextEntry;
      break;
    case ANS_MENU:
      page = kMenu;
      break;
    case ANS_KEYPRESS:
      page = kKeypress;
      break;
    case ANS_CONDITIONAL:
      page = kConditional;
      break;
    case ANS_TIME_LIMIT:
      page = kTimeLimit;
      break;
    case ANS_TRIES_LIMIT:
      page = kTriesLimit;
      break;
    default:
      break;
  }
  DialogItemEntry* out = t + kCommonCount;
  int n = 0;
  // Stops at the end mark or after kPageMax entries. At the limit the end mark still fits, in the
  // last place of the array.
  while (page[n].kind && n < kPageMax) {
    out[n] = page[n];
    ++n;
  }
  out[n] = DialogItemEntry{DIK_END, 0, 0, 0, 0};
}

void set_type_entries(DialogItemEntry* t, int type) {
  set_title_entry(t, type);
  set_page_entries(t, type);
}

// Does nothing when the state is already right, so a repeated layout does not make the fields
// flicker.
void enable_repainted(HWND w, int item, bool on) {
  if (dlg_item_enabled(w, item) == on) return;
  dlg_enable_item(w, item, on);
  dlg_invalidate_item(w, item, true);
}

// Has to run while the list still holds its full set of entries, that is before the first
// dlgans_rebuild_branch_list, which clears it. List positions count from 1, and a label is cut at
// 64 characters.
void save_branch_entries(HWND w) {
  g_branch_entries.clear();
  const int n = dlg_list_count(w, DAI_BRANCH);
  for (int i = 1; i <= n; ++i) {
    char s[kBranchEntryMax + 1] = "";
    dlg_get_list_text(w, DAI_BRANCH, i, s, sizeof s);
    g_branch_entries.emplace_back(s, dlg_get_list_data(w, DAI_BRANCH, i));
  }
}

// The pointer leads into the vector and is good only until an entry is added or removed, so use it
// at once and do not keep it.
CursorRef* remembered_cursor(HWND w) {
  for (auto& c : g_cursors)
    if (c.first == w) return &c.second;
  return nullptr;
}

void forget_cursor(HWND w) {
  for (size_t i = 0; i < g_cursors.size(); ++i)
    if (g_cursors[i].first == w) {
      // The search returns straight after the erase, because the index no longer matches the
      // shifted entries.
      g_cursors.erase(g_cursors.begin() + static_cast<long>(i));
      return;
    }
}

void draw_response_symbol(HWND w, const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(window);
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  dlg_draw_bevel(d->dc, d->rect, 0, true, false, true, window);
  // The map draws an attached icon in a cell of 38 by 40 from its corner.
  const int x = (d->rect.left + d->rect.right) / 2 - 19;
  // In a 60 by 60 rectangle at the origin the corner is x = 11 and y = 8. The cell is centred
  // across but sits 2 pixels above the middle, 22 being 2 more than half of 40.
  const int y = (d->rect.top + d->rect.bottom) / 2 - 22;
  map_draw_icon_alone(d->dc, icon_of(w), 0, x, y);
}

void move_item(HWND w, int item, int dx, int dy, int grow_x) {
  // Items without a window are skipped, so the resize code can name the fields of pages that do
  // not exist in this dialog.
  if (!dlg_item_window(w, item)) return;
  RECT r = dlg_get_item_rect(w, item);
  r.left += dx;
  // The left edge moves by dx and the right by dx + grow_x, so passing 0 and a growth widens an
  // item in place.
  r.right += dx + grow_x;
  r.top += dy;
  r.bottom += dy;
  dlg_set_item_rect(w, item, r);
}

void resized(DialogEvent* record) {
  int32_t dx = 0, dy = 0;
  dlg_geo_size_delta(record, &dx, &dy);
  const HWND w = record->window;
  if (dx) {
    move_item(w, DAI_TYPE_LIST, 0, 0, dx);
    move_item(w, DLG_TAB_ITEM, 0, 0, dx);
    for (int item : {DAI_ACTIVE_IF, DAI_ERASE, DAI_BRANCH, DAI_STATUS, DAI_SCORE})
      move_item(w, item, 0, 0, dx);
    // The type pages' full-width fields, whichever page shows now.
    for (int item : {DAI_PATTERN, DAI_MENU_NAME, DAI_MENU_ITEM, DAI_MENU_KEYS, DAI_KEYS, DAI_CONDITION,
                     DAI_AUTOMATIC, DAI_INTERRUPTION, DAI_TA_INSTRUCTION, DAI_TA_SEPARATOR, DAI_TA_ON_DROP,
                     DAI_HO_INSTRUCTION, DAI_HO_SEPARATOR})
      move_item(w, item, 0, 0, dx);
    // An X field and its Y field share the added width: the Y field and
    // its column head move right by the X field's half.
    const int half = dx / 2;
    const std::pair<int, int> pairs[] = {{DAI_HS_WIDTH, DAI_HS_HEIGHT}, {DAI_HS_X, DAI_HS_Y},
                                         {DAI_TA_WIDTH, DAI_TA_HEIGHT}, {DAI_TA_X, DAI_TA_Y},
                                         {DAI_BT_WIDTH, DAI_BT_HEIGHT}, {DAI_BT_X, DAI_BT_Y}};
    for (const auto& [x, y] : pairs) {
      move_item(w, x, 0, 0, half);
      // The Y field takes the odd pixel. With dx = 15 the X field grows by 7, and the Y field
      // moves by 7 and grows by 8, so its right edge moves the full 15.
      move_item(w, y, half, 0, dx - half);
    }
    for (int head : {DAI_HS_Y_HEAD, DAI_TA_Y_HEAD, DAI_BT_Y_HEAD}) move_item(w, head, half, 0, 0);
    // The cursor column stays at the page's right edge: left where it
    // was, the grown Y fields would run under its picture.
    for (int item :
         {DAI_HS_CURSOR_HEAD, DAI_HS_CURSOR, DAI_HS_CHOOSE_CURSOR, DAI_BT_CURSOR_HEAD, DAI_BT_CURSOR,
          DAI_BT_CHOOSE_CURSOR, DAI_HO_CURSOR_HEAD, DAI_HO_CURSOR, DAI_HO_CHOOSE_CURSOR})
      move_item(w, item, dx, 0, 0);
  }
  if (dy) {
    move_item(w, DAI_SYMBOL, 0, dy, 0);
    move_item(w, DAI_OPEN, 0, dy, 0);
    // The tab strip frames the pages: the event page's lists take the
    // added height, so the strip grows with them.
    if (dlg_item_window(w, DLG_TAB_ITEM)) {
      RECT tab = dlg_get_item_rect(w, DLG_TAB_ITEM);
      tab.bottom += dy;
      dlg_set_item_rect(w, DLG_TAB_ITEM, tab);
    }
  }
  // The event page follows too while hidden: the type may change to it.
  if (dx || dy) dlgans_layout_event_page(w, dx, dy);
}

bool key_down(int vk) {
  // The high bit tells that the key is down; the low bit is only its toggle state.
  return (GetKeyState(vk) & 0x8000) != 0;
}

void open_pressed(DialogEvent* record) {
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  // Asks the dialog the question it is asked for a click on OK. A zero answer leaves it open and
  // the icon unopened.
  DialogEvent ask = dlg_make_event(record->dialog, w, record->param);
  ask.item = IDOK;
  ask.notify = kNotifyClicked;
  if (!dlg_window_event(w, DLGE_MAY_ACT, &ask)) return;
  // The modifier keys are read before the dialog closes, and the icon was fetched above, because
  // neither should depend on the window once it is gone.
  const int alt = key_down(VK_MENU), ctrl = key_down(VK_CONTROL), shift = key_down(VK_SHIFT);
  dlg_close_modeless(w, IDOK, 0);
  update_active_map();
  map_open_icon(icon, alt, 0, ctrl, shift);
}

// The cases that call dlgprop_event themselves have follow-up work that needs the new state, so
// they return its answer instead of falling out of the switch. What does fall out goes to the
// type's page handler.
int32_t response_command(DialogEvent* record) {
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  const void* table = table_of(w);
  switch (record->item) {
    case DAI_OPEN:
      if (record->notify == kNotifyClicked) {
        open_pressed(record);
        return 0;
      }
      break;
    case IDCANCEL: {
      const int32_t answer = dlgprop_event(DLGE_COMMAND, record, table);
      // Redrawn after the cancel has been handled, so the map shows the response as it then
      // stands.
      redraw_symbol(icon);
      return answer;
    }
    case IDOK: {
      const int32_t answer = dlgprop_event(DLGE_COMMAND, record, table);
      update_active_map();
      return answer;
    }
    case DAI_TYPE_LIST:
      if (record->notify == kNotifyChanged) {
        const int32_t type = dlg_selected_list_data(w, DAI_TYPE_LIST);
        // Zero means no entry is selected. Choosing the type the response already has must not
        // start a conversion.
        if (type && type != type_of(icon)) dlgans_change_type(w, type);
        return 0;
      }
      break;
    case DAI_STATUS:
      if (record->notify == kNotifyChanged) {
        const int32_t answer = dlgprop_event(DLGE_COMMAND, record, table);
        map_redraw_status_cell(icon);
        return answer;
      }
      break;
    case DAI_BRANCH:
      if (record->notify == kNotifyChanged) {
        // The shared handler comes first: the rebuild below compares the offered entries with the
        // branch attribute held by the icon.
        const int32_t answer = dlgprop_event(DLGE_COMMAND, record, table);
        dlg_invalidate_item(w, DAI_SYMBOL, true);
        dlgans_rebuild_branch_list(w);
        redraw_symbol(icon);
        return answer;
      }
      break;
    case DAI_PERPETUAL:
      if (record->notify == kNotifyClicked) {
        // Both calls after this read the Perpetual attribute from the icon, so the click has to be
        // processed first. Turning Perpetual off may also take the Return choice away, which
        // changes the branch symbol.
        const int32_t answer = dlgprop_event(DLGE_COMMAND, record, table);
        dlgans_rebuild_branch_list(w);
        dlgans_sync_automatic(w, false);
        redraw_symbol(icon);
        return answer;
      }
      break;
    case DAI_SYMBOL:
      if (record->notify == kNotifyDraw) {
        draw_response_symbol(w, record);
        return 0;
      }
      break;
    default:
      break;
  }
  return dlgans_page_event(DLGE_COMMAND, record);
}

void response_load(DialogEvent* record, int32_t* answer) {
  const HWND w = record->window;
  const IconId icon = icon_of(w);
  DialogItemEntry* t = table_of(w);
  // The entries must match the type before a field is shown through them.
  set_type_entries(t, type_of(icon));
  for (int item : {DAI_TYPE_LIST, DAI_PERPETUAL, DAI_ACTIVE_IF, DAI_STATUS, DAI_BRANCH, DAI_ERASE, DAI_SCORE})
    dlgitm_run_item(w, t, item, DIM_SHOW);
  *answer = dlgans_page_event(DLGE_LOAD, record);
  wnd_set_small_icon(w, kSmallIcon);
  // Saved ahead of the layout call below, which clears and refills the Branch list from this copy.
  save_branch_entries(w);
  dlg_select_list_data(w, DAI_TYPE_LIST, type_of(icon));
  g_last_laid_out = -1;
  dlgans_layout_for_type(w);
}

// The title field and the fields of the type page; the common fields were
// shown at open and keep their state.
void show_title_and_page(HWND w) {
  DialogItemEntry* t = table_of(w);
  dlgitm_run_item(w, t, DPI_TITLE, DIM_SHOW);
  // The page starts right behind the common entries and ends at the end mark, the entry whose kind
  // is zero.
  for (DialogItemEntry* e = t + kCommonCount; e->kind; ++e) dlgitm_run_entry(w, t, e, DIM_SHOW);
}

// ---- The type pages ----

// Program-wide while a dialog is open: the mirror between the title field
// and the condition, Automatic's remembered choice (-1 none) and Show Time
// Remaining's remembered check.
bool g_mirroring_condition = false;
// A value of 0 or above means Perpetual has taken over the Automatic list and this is the choice
// to give back.
int g_automatic_remembered = -1;
int g_show_time_remembered = 0;

std::string item_text(HWND w, int item) {
  return dlgans_item_text(w, item);
}

void sync_show_time(HWND w) {
  // Show Time Remaining makes sense only with a limit entered, so its state follows whether
  // Seconds has text; the check is remembered across an empty field.
  dlg_keep_button_state(dlg_item_has_text(w, DAI_SECONDS), w, DAI_SHOW_TIME, &g_show_time_remembered);
}

// What a page does once its fields are shown.
void page_shown(HWND w) {
  const IconId icon = icon_of(w);
  switch (type_of(icon)) {
    case ANS_MENU: {
      // Stays empty when the response has no parent, which blanks the menu name field.
      char name[ND_TITLE_MAX + 1] = "";
      if (const IconId owner = nd_parent(icon)) title_get(owner, name, sizeof name);
      dlg_set_item_text(w, DAI_MENU_NAME, name);
      break;
    }
    case ANS_CONDITIONAL: {
      {
        // The earlier value is put back instead of a plain false, so a copy already under way
        // stays guarded. The flag keeps the change notice of this text from being copied back into
        // the title.
        const bool was = g_mirroring_condition;
        g_mirroring_condition = true;
        dlg_set_item_text(w, DAI_CONDITION, item_text(w, DPI_TITLE).c_str());
        g_mirroring_condition = was;
      }
      dlg_invalidate_item(w, DAI_CONDITION, true);
      // Forgets first, so that a choice remembered for another response or an earlier page is not
      // written into this one.
      dlgans_sync_automatic(w, true);
      break;
    }
    case ANS_TIME_LIMIT:
      // The remembered check starts afresh for each showing of the page, since the variable
      // outlives the dialog.
      g_show_time_remembered = 0;
      sync_show_time(w);
      break;
    case ANS_EVENT:
      dlgans_event_page_shown(w);
      break;
    default:
      dlgans_area_page_shown(w);
      break;
  }
}

int32_t pass_on(int event, DialogEvent* record) {
  return dlgans_pass_on(event, record);
}

void draw_time_remaining(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  // The picture stays blank while the attribute is off, which is why a click on the check box has
  // to invalidate it.
  if (!d || !d->dc || !nd_get_attr(icon_of(record->window), DLGANS_SHOW_TIME)) return;
  const int x = (d->rect.left + d->rect.right) / 2;
  // With a rectangle from 0 to 100, a symbol 30 high and its hotspot at 10, y is 50 - 15 + 10 =
  // 45.
  const int y = (d->rect.top + d->rect.bottom) / 2 - sym_height(kTimeRemainingSymbol) / 2 +
                sym_hotspot_y(kTimeRemainingSymbol);
  sym_draw(d->dc, kTimeRemainingSymbol, x, y);
}

}  // namespace

int32_t dlgans_text_entry_event(int event, DialogEvent* record) {
  if (event == DLGE_COMMAND && record->notify == kNotifyClicked && record->item == DAI_EXTRA_WORDS) {
    // The click is processed before the pattern flag is worked out again from the text now in the
    // field.
    const int32_t answer = pass_on(event, record);
    title_update_pattern_flag(icon_of(record->window), item_text(record->window, DAI_PATTERN).c_str());
    return answer;
  }
  return pass_on(event, record);
}

int32_t dlgans_menu_event(int event, DialogEvent* record) {
  return pass_on(event, record);
}

int32_t dlgans_keypress_event(int event, DialogEvent* record) {
  return pass_on(event, record);
}

// Keeps the title field and the condition field equal, whichever one is typed in. The event then
// goes on to the shared handling as usual.
int32_t dlgans_conditional_event(int event, DialogEvent* record) {
  if (event == DLGE_COMMAND && record->notify == kNotifyChanged &&
      (record->item == DPI_TITLE || record->item == DAI_CONDITION) && !g_mirroring_condition) {
    const HWND w = record->window;
    const int other =
        record->item == DPI_TITLE ? static_cast<int>(DAI_CONDITION) : static_cast<int>(DPI_TITLE);
    // Setting the other field's text can raise its own change notice. The flag makes that notice
    // skip the copy, or the two fields would keep answering each other.
    g_mirroring_condition = true;
    dlg_set_item_text(w, other, item_text(w, record->item).c_str());
    g_mirroring_condition = false;
  }
  return pass_on(event, record);
}

int32_t dlgans_time_limit_event(int event, DialogEvent* record) {
  if (event == DLGE_COMMAND && record->item == DAI_SECONDS && record->notify == kNotifyChanged) {
    // Show Time Remaining is brought into line once the edit itself has been handled.
    const int32_t answer = pass_on(event, record);
    sync_show_time(record->window);
    return answer;
  }
  if (event == DLGE_COMMAND && record->item == DAI_SHOW_TIME && record->notify == kNotifyClicked) {
    const int32_t answer = pass_on(event, record);
    // The picture is drawn from the attribute, so it is repainted after the click has been
    // processed.
    dlg_invalidate_item(record->window, DPI_PICTURE, true);
    return answer;
  }
  if (event == DLGE_DRAW_PICTURE && record->window) {
    draw_time_remaining(record);
    return 0;
  }
  return pass_on(event, record);
}

int32_t dlgans_tries_limit_event(int event, DialogEvent* record) {
  return pass_on(event, record);
}

// While Perpetual is on, Automatic is fixed to On False To True and disabled. If it held another
// value, that value is remembered, and it comes back with the list enabled when Perpetual is
// turned off. Other response types are left alone.
void dlgans_sync_automatic(HWND w, bool forget) {
  const IconId icon = icon_of(w);
  if (type_of(icon) != ANS_CONDITIONAL) return;
  if (forget) g_automatic_remembered = -1;
  if (nd_get_attr(icon, ANS_PERPETUAL)) {
    // Remembers only when nothing is remembered yet. A second call while Perpetual is on would
    // otherwise save the forced value over the author's choice.
    if (g_automatic_remembered < 0) g_automatic_remembered = nd_get_attr(icon, DLGANS_AUTOMATIC);
    set_attr(w, icon, DLGANS_AUTOMATIC, DLGANS_ON_FALSE_TO_TRUE);
    dlg_select_list_data(w, DAI_AUTOMATIC, DLGANS_ON_FALSE_TO_TRUE);
    enable_repainted(w, DAI_AUTOMATIC, false);
  } else if (g_automatic_remembered >= 0) {
    set_attr(w, icon, DLGANS_AUTOMATIC, g_automatic_remembered);
    dlg_select_list_data(w, DAI_AUTOMATIC, g_automatic_remembered);
    // Marks the choice as given back, so a later call with Perpetual off leaves the list as the
    // author has since set it.
    g_automatic_remembered = -1;
    enable_repainted(w, DAI_AUTOMATIC, true);
  }
}

std::string dlgans_item_text(HWND w, int item) {
  const int n = dlg_get_item_text_length(w, item);
  if (n <= 0) return std::string();
  // One byte more than the reported length, for the terminating zero.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  dlg_get_item_text(w, item, s.data(), n + 1);
  // Cuts the string at its first zero, because the reported length may be larger than the text
  // actually copied.
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

int32_t dlgans_pass_on(int event, DialogEvent* record) {
  // A record without a table of its own, or no record, is answered from the static table.
  const void* table = record ? dlg_get_item_table(record->window) : nullptr;
  return dlgprop_event(event, record, table ? table : g_table.data());
}

void dlgans_set_attr(HWND w, IconId icon, IconAttrKey key, int32_t value) {
  // An equal value is neither noted nor written, so a repeated call does not mark the icon as
  // changed. A null window is accepted and only skips the note.
  if (nd_get_attr(icon, key) == value) return;
  if (w) dlgnode_note_write(w, icon);
  nd_set_attr(icon, key, value);
}

// ---- The tables ----

const DialogItemEntry* dlgans_type_table() {
  // Refilled with the same contents on each call, so a pointer handed out earlier stays valid.
  for (int i = 0; i < kRadioCount; ++i)
    g_type_table[static_cast<size_t>(i)] = {DIK_RADIO, kRadios[i].item, static_cast<int32_t>(kTypeAttr),
                                            kRadios[i].type, 0};
  g_type_table[kRadioCount] = {DIK_END, 0, 0, 0, 0};
  return g_type_table.data();
}

const DialogItemEntry* dlgans_response_table(IconId icon) {
  // Without an icon (a dialog being made) the common entries only: the
  // page's are written when the response's type is laid out.
  DialogItemEntry* t = icon ? g_print_table.data() : g_table.data();
  // Printing fills a table of its own, so it does not overwrite the entries an open dialog may be
  // using.
  fill_common(t);
  // Written for type 0 first so that the table is closed by an end mark even when no icon follows.
  set_page_entries(t, 0);
  if (icon) set_type_entries(t, type_of(icon));
  return t;
}

// The reverse of radio_type: the radio button for a type, or 0 for a type that has none.
int dlgans_type_radio(int type) {
  for (const TypeRadio& r : kRadios)
    if (r.type == type) return r.item;
  return 0;
}

// ---- Converting ----

void dlgans_set_converter(DlgAnsConverter converter) {
  g_converter = converter;
}

// Either converts the response completely or leaves it as it was. Both copies must exist before
// the first change; if one cannot be made, the result is false and the icon is untouched.
bool dlgans_convert(IconId icon, int16_t type) {
  HGLOBAL header = nd_snapshot_header(icon);
  HGLOBAL data = header ? nd_data_copy(icon) : HGLOBAL{};
  if (!data) {
    // Only the header copy can exist here, because the data copy is what failed or was not tried.
    if (header) mem_free(header);
    return false;
  }
  if (g_converter)
    g_converter(icon, type);
  else
    ans_set_type(icon, type);
  // Success is judged from the icon itself, not from an answer of the converter: the type must be
  // the one asked for and no block of the old type may remain.
  const bool whole = type_of(icon) == type && !left_over_blocks(icon, type);
  if (!whole) {
    // Half converted is worse than not at all: the response goes back.
    nd_restore_header(icon, header);
    nd_data_store(icon, data);
  }
  // The copies belong to this function and are freed whether or not they were needed to go back.
  mem_free(header);
  mem_free(data);
  return whole;
}

void dlgans_set_batch(IconId first, IconId last) {
  // A first icon of 0 stores an inactive batch.
  g_batch = {first, last, first != 0};
}
void dlgans_clear_batch() {
  g_batch = Batch{};
}
bool dlgans_batch_active() {
  return g_batch.active;
}

void dlgans_notify_engine(IconId icon) {
  // The hook is optional, and the outline is refreshed only while an engine is running.
  if (ans_hooks().engine_notice) ans_hooks().engine_notice(7, icon);
  // The paused presentation shows the area where it now is.
  if (ex_engine_started()) ex_refresh_response_outline(icon);
}

// ---- The Response Type dialog ----

int32_t dlgans_type_dialog_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  const void* table = dlgans_type_table();
  switch (event) {
    case DLGE_ITEM_TABLE:
      record->data = const_cast<DialogItemEntry*>(dlgans_type_table());
      return 1;
    case DLGE_LOAD: {
      const int32_t answer = dlgnode_event(event, record, table);
      // The starting point for OK: later clicks overwrite the icon's type, and type_dialog_ok
      // needs this value to convert from or go back to.
      g_type_at_open = type_of(icon_of(w));
      check_type_radio(w, g_type_at_open);
      return answer;
    }
    case DLGE_COMMAND:
      if (record->item == DPI_HELP && record->notify == kNotifyClicked) {
        hh_help_for_window(w, kHelpContextBase + record->dialog);
        return 0;
      }
      if (record->item == kSeparator && record->notify == kNotifyDraw) {
        if (const auto* d = static_cast<const DlgDrawRecord*>(record->data))
          dlg_draw_etched_line(d->dc, d->rect, true);
        return 0;
      }
      // Radios are finished here and do not reach the shared handler; notices other than a click
      // are swallowed.
      if (const int type = radio_type(record->item)) {
        if (record->notify == kNotifyClicked) type_clicked(w, type);
        return 0;
      }
      break;
    case DLGE_MAY_ACT:
      // Converts before the dialog is allowed to close. A zero answer keeps it open, so the author
      // can choose again after the memory message.
      if (record->item == IDOK) return type_dialog_ok(w) ? 1 : 0;
      break;
    case DLGE_CLOSE_BOX:
      end_as_cancel(w);
      return 0;
    default:
      break;
  }
  return dlgnode_event(event, record, table);
}

// ---- The Response properties dialog ----

int32_t dlgans_page_event(int event, DialogEvent* record) {
  // Without a window (printing) the framework answers the printed table;
  // the pages that keep a list of their own print it.
  if (!record) return pass_on(event, record);
  // Printing an item is the one event that goes on without a window. Its icon then comes from the
  // record's parameter instead of the dialog.
  if (!record->window && event != DLGE_PRINT_ITEM) return pass_on(event, record);
  const IconId icon = record->window ? icon_of(record->window) : static_cast<IconId>(record->param);
  switch (type_of(icon)) {
    case ANS_TEXT_ENTRY:
      return dlgans_text_entry_event(event, record);
    case ANS_MENU:
      return dlgans_menu_event(event, record);
    case ANS_KEYPRESS:
      return dlgans_keypress_event(event, record);
    case ANS_CONDITIONAL:
      return dlgans_conditional_event(event, record);
    case ANS_TIME_LIMIT:
      return dlgans_time_limit_event(event, record);
    case ANS_TRIES_LIMIT:
      return dlgans_tries_limit_event(event, record);
    case ANS_HOT_SPOT:
      return dlgans_hot_spot_event(event, record);
    case ANS_TARGET_AREA:
      return dlgans_target_area_event(event, record);
    case ANS_BUTTON_RESPONSE:
      return dlgans_button_event(event, record);
    case ANS_HOT_OBJECT:
      return dlgans_hot_object_event(event, record);
    case ANS_EVENT:
      return dlgans_event_event(event, record);
    default:
      return pass_on(event, record);
  }
}

// Deals with the events that concern the dialog as a whole and hands the rest to the page of the
// response's type. Cases that end in break do their own part first and let the page see the event
// as well.
int32_t dlgans_response_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  switch (event) {
    case DLGE_ITEM_TABLE:
      record->data = const_cast<DialogItemEntry*>(dlgans_response_table(0));
      return 1;
    case DLGE_PRINT_TABLE:
      record->data = const_cast<DialogItemEntry*>(dlgans_response_table(static_cast<IconId>(record->param)));
      return 1;
    case DLGE_WORK_SIZE:
      return kWorkBytes;
    case DLGE_MODALITY:
      return 1;
    case DLGE_MOUSE_OVER_BELOW:
      return static_cast<uint32_t>(record->word) == wnd_presentation_window().v ? 2 : 1;
    case DLGE_KEEPS_PRESENTATION:
      return map_opened_with_ctrl() ? 0 : 1;
    case DLGE_CLOSING:
      // The engine is told while the window still answers which icon it belongs to.
      dlgans_notify_engine(icon_of(w));
      break;
    case DLGE_CREATE: {
      const int32_t answer = dlgans_page_event(event, record);
      const IconId icon = static_cast<IconId>(record->param);
      // The cursor is remembered only when the page accepts the dialog and the type shows one. The
      // icon comes from the record, not from the window.
      if (answer && has_cursor(type_of(icon))) g_cursors.emplace_back(w, curs_icon_ref(icon));
      return answer;
    }
    case DLGE_CANCELLED: {
      const IconId icon = icon_of(w);
      // Read before the cancel is passed on, because cancelling may put the icon's earlier cursor
      // back and the one chosen since would no longer be known.
      const CursorRef now = curs_icon_ref(icon);
      const int32_t answer = dlgans_page_event(event, record);
      if (const CursorRef* before = remembered_cursor(w)) {
        // Keeps the cursor use counts right. When the dialog opened on A and B was chosen, a
        // cancel releases B and counts A again; equal cursors need neither.
        if (!curs_same_ref(*before, now)) {
          curs_release_ref(now.kind, now.value);
          curs_add_ref(before->kind, before->value);
        }
      }
      return answer;
    }
    case DLGE_END:
      forget_cursor(w);
      break;
    case DLGE_LOAD: {
      int32_t answer = 0;
      response_load(record, &answer);
      return answer;
    }
    case DLGE_COMMAND:
      return response_command(record);
    case DLGE_LOAD_ITEMS:
      // The title field has to be filled first, since page_shown copies its text into the
      // condition field of a conditional response.
      show_title_and_page(w);
      page_shown(w);
      return 1;
    case DLGE_SIZED:
      resized(record);
      break;
    default:
      break;
  }
  return dlgans_page_event(event, record);
}

// Brings the dialog's fields into line with the icon's present type. It runs at load and after a
// type change, and it only arranges things: the values of the page are shown later by
// DLGE_LOAD_ITEMS.
void dlgans_layout_for_type(HWND w) {
  const IconId icon = icon_of(w);
  const int type = type_of(icon);
  const bool button = type == ANS_BUTTON_RESPONSE;
  dlg_hide_item_offscreen(w, DAI_BUTTONS, button, button, true);
  enable_repainted(w, DPI_PICTURE, button);
  if (clears_perpetual(type)) {
    // Only the box changes here. On a type change the attribute itself was already cleared by
    // settle_type_change.
    dlg_check_button(w, DAI_PERPETUAL, false);
    enable_repainted(w, DAI_PERPETUAL, false);
  } else {
    enable_repainted(w, DAI_PERPETUAL, true);
  }
  if (type == ANS_TEXT_ENTRY || type == ANS_CONDITIONAL || type == ANS_TRIES_LIMIT) {
    // These types do not use Active If, so the text left from the previous type is emptied before
    // the field is disabled.
    dlg_set_item_text(w, DAI_ACTIVE_IF, "");
    enable_repainted(w, DAI_ACTIVE_IF, false);
  } else {
    enable_repainted(w, DAI_ACTIVE_IF, true);
  }
  // A hot spot's and a hot object's page decide on Status themselves.
  if (type != ANS_HOT_SPOT && type != ANS_HOT_OBJECT) enable_repainted(w, DAI_STATUS, true);
  dlgans_rebuild_branch_list(w);
  set_type_entries(table_of(w), type);
  // The tab is touched only when the type differs from the one last laid out, so repeated layouts
  // leave its label alone.
  if (type != g_last_laid_out) {
    if (HWND tabs = GetDlgItem(w, DLG_TAB_ITEM)) {
      SendMessageA(tabs, TCM_SHARE_PAGE, static_cast<WPARAM>(type + 1), 1);
      // The names lie in the string resources in type order: type 3 reads string 1331.
      const std::string name = text(kTypeNames + type);
      char label[TAB_LABEL_MAX + 1];
      str_copy_bounded(label, name.c_str(), sizeof label);
      SendMessageA(tabs, TCM_SET_LABEL, 1, reinterpret_cast<LPARAM>(label));
    }
    g_last_laid_out = type;
  }
}

// Offers only the branches the response can take now: Return needs Perpetual, and Continue is left
// out for a hot spot or hot object whose in-area attribute is set. A branch still on offer stays
// selected.
void dlgans_rebuild_branch_list(HWND w) {
  const IconId icon = icon_of(w);
  const int type = type_of(icon);
  const bool perpetual = nd_get_attr(icon, ANS_PERPETUAL) != 0;
  const bool no_continue =
      (type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && nd_get_attr(icon, DLGANS_IN_AREA);
  const int32_t before = nd_get_attr(icon, ANS_BRANCHING);
  dlg_clear_list(w, DAI_BRANCH);
  bool offered = false;
  for (const auto& [label, value] : g_branch_entries) {
    if (value == kBranchReturn && !perpetual) continue;
    if (value == kBranchContinue && no_continue) continue;
    dlg_add_list_entry(w, DAI_BRANCH, label.c_str(), value);
    offered = offered || value == before;
  }
  if (offered) {
    dlg_select_list_data(w, DAI_BRANCH, before);
    return;
  }
  // The stored branch is no longer offered, so it becomes Try Again. With Return chosen and
  // Perpetual then turned off, this stops the icon from keeping a branch the list cannot show.
  set_attr(w, icon, ANS_BRANCHING, kBranchTryAgain);
  dlg_select_list_data(w, DAI_BRANCH, kBranchTryAgain);
  dlg_invalidate_item(w, DAI_SYMBOL, true);
  redraw_symbol(icon);
}

bool dlgans_change_type(HWND w, int type) {
  const IconId icon = icon_of(w);
  const int old_type = type_of(icon);
  DialogItemEntry* t = table_of(w);
  // What was typed for the old type is stored while its fields and table entries still stand. If
  // that fails, the type list goes back to the old type and nothing is converted.
  if (!dlgitm_store_shown(w, t, DIM_STORE)) {
    dlg_select_list_data(w, DAI_TYPE_LIST, old_type);
    return false;
  }
  // The position fields' plain numbers go into the rectangle, not tags.
  if (dlgans_area_item(w, DLGANS_LOGICAL_X)) dlgans_store_area_fields(w);
  // On failure the conversion has already put the icon back, so only the list selection must
  // follow.
  if (!dlgans_convert(icon, static_cast<int16_t>(type))) {
    dlg_select_list_data(w, DAI_TYPE_LIST, old_type);
    show_message(kMsgNoMemory, kNoMemoryToSave);
    return false;
  }
  dlgnode_note_write(w, icon);
  settle_type_change(w, icon, old_type, type);
  // The attribute was set to the exit branch just above; this makes the list agree with it.
  if (type == ANS_TIME_LIMIT || type == ANS_TRIES_LIMIT) dlg_select_list_data(w, DAI_BRANCH, kBranchExit);
  SimSavedState state{};
  sim_save_state(&state);
  DialogEvent offer = dlg_make_event(DLGANS_DIALOG, w, static_cast<int32_t>(icon));
  // Points to a local variable, so the state is valid only during the call below, which may alter
  // it before it is restored.
  offer.data = &state;
  dlg_window_event(w, DLGE_PRESENTATION_STATE, &offer);
  sim_restore_state(&state);
  dlg_invalidate_item(w, DPI_PICTURE, true);
  dlg_invalidate_item(w, DAI_SYMBOL, true);
  redraw_symbol(icon);
  // Must come before DLGE_LOAD_ITEMS: it writes the new type's entries into the table, and
  // show_title_and_page walks that table to fill the fields.
  dlgans_layout_for_type(w);
  DialogEvent load = dlg_make_event(DLGANS_DIALOG, w, static_cast<int32_t>(icon));
  dlg_window_event(w, DLGE_LOAD_ITEMS, &load);
  dlg_select_list_data(w, DAI_TYPE_LIST, type);
  return true;
}

// Has to run before either dialog is opened, since these handlers supply the item tables.
void dlgans_register() {
  dlg_set_handler(DLGANS_TYPE_DIALOG, dlgans_type_dialog_event);
  dlg_set_handler(DLGANS_DIALOG, dlgans_response_event);
}
