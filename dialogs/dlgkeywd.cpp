// The Keywords dialog. It works on a copy of one icon's keyword list; the
// copy goes back to the icon on Done, or when the author moves to another
// icon with "Edit Keywords".
#include "dialogs/dlgkeywd.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/mapdraw.h"
#include "shell/wlist.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/title.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/user.h"

using namespace win;

namespace {

// Values of record->notify that command() tests; 2 and 4 match DIM_CLICKED and DIM_CHANGED of the
// item tables.
constexpr int kNotifyClicked = 2, kNotifyDoubleClick = 3, kNotifyChanged = 4, kNotifyFocus = 5;
constexpr int kNotifyDraw = 9;
// The hidden item with the filter list's entry texts, at the list id plus DLGITM_LIST_TEXT_STEP;
// fill_types parses it.
constexpr int kTypeTexts = DKI_TYPE + 1000;
constexpr const char* kNoTitle = "- ?? -";

// The work of the one Keywords dialog that can be open (it is modal).
struct Work {
  // With 0 the icon list stays empty and done() saves no settings.
  IconId root = 0;  // the file whose icons the icon list offers
  IconId icon = 0;  // the edited icon, 0 for none
  // Set by every edit of `copy`; store_copy writes nothing while it is false.
  bool changed = false;
  // Runs parallel to the list DKI_KEYWORDS: list position p is copy[p - 1], so a change to one
  // must be made to the other at the same place.
  std::vector<std::string> copy;
  std::vector<std::string> others;  // list 8's keywords in list order
  // A button that takes the focus is not recorded here, so Select All still knows which list the
  // author came from.
  int focus = DKI_FIELD;            // the last of the lists and the field to hold the focus
};
Work g_work;

bool blank(char c) {
  return c == ' ' || c == '\t';
}

bool same(const std::string& a, const std::string& b) {
  return str_compare_nocase(a.c_str(), b.c_str()) == 0;
}

int find(const std::vector<std::string>& words, const std::string& word) {
  for (size_t i = 0; i < words.size(); ++i)
    if (same(words[i], word)) return static_cast<int>(i);
  return -1;
}

// Adds a word unless an equal one (ignoring case) is there; whether it was added.
bool add_word(std::vector<std::string>* words, const std::string& word) {
  // The spelling that came first wins: with "Red" in the list, "red" is refused.
  if (word.empty() || find(*words, word) >= 0) return false;
  words->push_back(word);
  return true;
}

std::string item_text(HWND w, int item) {
  const int n = dlg_get_item_text_length(w, item);
  // One extra byte for the terminator; the text is then cut at its first NUL, so the string holds
  // no padding if fewer characters arrive than the length promised.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  dlg_get_item_text(w, item, text.data(), n + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The keyword at a 1-based position of list 3 or 8, whole (the lists show
// the words in the order they are kept here).
std::string keyword_at(int item, int position) {
  const std::vector<std::string>& words = item == DKI_OTHERS ? g_work.others : g_work.copy;
  // Position 0, a list without a selection, gives an empty word.
  if (position < 1 || static_cast<size_t>(position) > words.size()) return {};
  return words[static_cast<size_t>(position - 1)];
}

// The 1-based positions of a list's selected entries.
std::vector<int> selected(HWND w, int item) {
  std::vector<int> out;
  const int n = dlg_list_count(w, item);
  for (int p = 1; p <= n; ++p)
    if (dlg_list_entry_selected(w, item, p)) out.push_back(p);
  return out;
}

void select_only(HWND w, int item, int position) {
  const int n = dlg_list_count(w, item);
  for (int p = 1; p <= n; ++p) dlg_set_list_entry_selected(w, item, p, p == position);
}

// Rebuilding drops the selection, so callers select an entry again afterwards.
void show_copy(HWND w) {
  dlg_clear_list(w, DKI_KEYWORDS);
  for (const std::string& k : g_work.copy) dlg_add_list_entry(w, DKI_KEYWORDS, k.c_str(), 0);
}

void show_icon(HWND w) {
  char title[ND_TITLE_MAX + 1] = {};
  if (g_work.icon) nd_get_title(g_work.icon, title, sizeof title);
  dlg_set_item_text(w, DKI_TITLE, g_work.icon ? (title[0] ? title : kNoTitle) : "");
  // The symbol is not drawn here: the repaint comes back to command() as kNotifyDraw, which calls
  // draw_symbol, so g_work.icon must already be the new icon.
  dlg_invalidate_item(w, DKI_SYMBOL, true);
}

void draw_symbol(const DialogEvent* record) {
  const auto* d = static_cast<const DlgDrawRecord*>(record->data);
  if (!d || !d->dc) return;
  // The background is filled before the icon test, so that with no icon the previous symbol is
  // wiped.
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(d->dc, &d->rect, brush);
  DeleteObject(brush);
  if (!g_work.icon) return;
  // The map draws an icon alone in a cell of 38 by 40 from its corner.
  const int x = (d->rect.left + d->rect.right) / 2 - 19;
  // 19 is half the cell's width, while 22 is two more than half its height, which places the cell
  // two pixels above the middle. A rectangle of 0..60 both ways gives x = 11 and y = 8.
  const int y = (d->rect.top + d->rect.bottom) / 2 - 22;
  map_draw_icon_alone(d->dc, g_work.icon, 0, x, y);
}

// Moves the default frame and the Enter key together to Modify or Add; item 0 takes the frame from
// both.
void set_default(HWND w, int item) {
  for (int id : {static_cast<int>(DKI_MODIFY), static_cast<int>(DKI_ADD)}) {
    const DWORD style = id == item ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    SendDlgItemMessageA(w, id, BM_SETSTYLE, style, 1);
  }
  // With none, Enter asks for OK, which this dialog does not have.
  SendMessageA(w, DM_SETDEFID, static_cast<WPARAM>(item ? item : static_cast<int>(IDOK)), 0);
}

void update_buttons(HWND w) {
  // While the author works in the right-hand lists (other keywords or icons), Add, Modify and
  // Remove are off, whatever is selected among the icon's own keywords.
  const bool in_others = g_work.focus == DKI_OTHERS || g_work.focus == DKI_ICONS;
  const int chosen = static_cast<int>(selected(w, DKI_KEYWORDS).size());
  bool add = false, modify = false, remove = false, all = false;
  if (in_others) {
    all = g_work.focus == DKI_OTHERS;
  } else {
    add = g_work.icon && !dlgkeywd_first_word(item_text(w, DKI_FIELD)).empty();
    // Modify replaces one entry, so it needs exactly one selected as well as a word in the field.
    modify = add && chosen == 1;
    remove = chosen > 0;
    all = g_work.focus == DKI_KEYWORDS;
  }
  dlg_enable_item(w, DKI_ADD, add);
  dlg_enable_item(w, DKI_MODIFY, modify);
  dlg_enable_item(w, DKI_REMOVE, remove);
  dlg_enable_item(w, DKI_SELECT_ALL, all);
  dlg_enable_item(w, DKI_EDIT_ICON, dlg_get_list_selection(w, DKI_ICONS) > 0);
  dlg_enable_item(w, DKI_COPY, !selected(w, DKI_OTHERS).empty());
  // With a word in the field, Enter modifies if one keyword is selected and adds if none or
  // several are; without a word neither button is the default.
  set_default(w, !add ? 0 : chosen == 1 ? DKI_MODIFY : DKI_ADD);
}

bool nests(IconId icon) {
  switch (nd_icon_type(icon)) {
    case ND_INTERACTION:
    case ND_DECISION:
    case ND_MAP:
    case ND_FRAMEWORK:
    case ND_GUIDE:
      return true;
    default:
      return false;
  }
}

// List 8: the keywords of the icon chosen in the icon list, and of the icons
// below it when asked.
void show_others(HWND w) {
  const IconId chosen = static_cast<IconId>(dlg_selected_list_data(w, DKI_ICONS));
  // Must come before the test of the box below: a box that was checked for a map stays checked
  // when an icon that cannot nest is chosen, and its disabled state is what keeps the walk from
  // running.
  dlg_enable_item(w, DKI_NESTED, chosen && nests(chosen));
  std::vector<std::string> words;
  if (chosen) {
    // add_word drops repeats ignoring case, so a keyword shared by several icons is listed once,
    // in the spelling met first.
    for (const std::string& k : dlgkeywd_read(chosen)) add_word(&words, k);
    if (dlg_item_enabled(w, DKI_NESTED) && dlg_button_checked(w, DKI_NESTED)) {
      nd_walk(
          chosen, 1,
          [](IconId icon, void* user) {
            auto* out = static_cast<std::vector<std::string>*>(user);
            for (const std::string& k : dlgkeywd_read(icon)) add_word(out, k);
            return 1;
          },
          &words);
    }
  }
  dlg_clear_list(w, DKI_OTHERS);
  for (const std::string& k : words) dlg_add_list_entry(w, DKI_OTHERS, k.c_str(), 0);
  if (!words.empty()) dlg_set_list_entry_selected(w, DKI_OTHERS, 1, true);
  // Moved last, since the loop above still reads `words`; from here on keyword_at matches the new
  // list entries.
  g_work.others = std::move(words);
}

int filter_of(HWND w) {
  return static_cast<int>(dlg_selected_list_data(w, DKI_TYPE));
}

// List 11: every icon of the file of the filter's type, depth first.
void fill_icons(HWND w) {
  struct Fill {
    HWND w;
    int type;
  } fill{w, filter_of(w)};
  dlg_clear_list(w, DKI_ICONS);
  if (g_work.root) {
    nd_walk(
        g_work.root, 1,
        [](IconId icon, void* user) {
          const auto* f = static_cast<const Fill*>(user);
          // Type 0 lets all icons through. A skipped icon returns 1 just like a listed one, so the
          // walk treats both alike.
          if (f->type && nd_icon_type(icon) != f->type) return 1;
          char title[ND_TITLE_MAX + 1] = {};
          nd_get_title(icon, title, sizeof title);
          // The icon id is kept as the entry's data; show_others, edit_chosen and the search below
          // identify the icon by it, as titles may repeat or be empty.
          dlg_add_list_entry(f->w, DKI_ICONS, title[0] ? title : kNoTitle, static_cast<int32_t>(icon));
          return 1;
        },
        &fill);
  }
  if (g_work.icon) dlg_find_list_data(w, DKI_ICONS, static_cast<int32_t>(g_work.icon), true);
  // Has to follow the selection above, because it shows the keywords of whichever icon is selected
  // now.
  show_others(w);
}

void fill_types(HWND w) {
  // Each line is a decimal icon type followed directly by its text: "7Text" becomes the entry
  // "Text" with data 7. Lines without leading digits are skipped.
  const std::string text = item_text(w, kTypeTexts);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (!digits) continue;
    dlg_add_list_entry(w, DKI_TYPE, line.c_str() + digits, std::stoi(line.substr(0, digits)));
  }
}

// Picks the file in order of preference: that of a library window in front, the current piece's,
// then the one the icon belongs to. The result is id 1 in that file, or 0 if there is none.
IconId file_root(IconId icon) {
  const HWND front = wnd_top_child();
  int file = front && wl_window_kind(front) == WK_LIBRARY ? clwnd_file_of_window(front) : 0;
  if (!file) file = cur_piece_file();
  if (!file && icon) file = nd_id_file(icon);
  return file ? nd_make_id(file, 1) : 0;
}

void load(HWND w, IconId icon) {
  g_work = Work{};
  // An invalid id is treated as no icon; the dialog still opens for browsing, with an empty
  // keyword list.
  g_work.icon = icon && nd_is_valid_icon(icon) ? icon : 0;
  g_work.root = file_root(g_work.icon);
  g_work.copy = dlgkeywd_read(g_work.icon);
  fill_types(w);
  int filter = g_work.root ? nd_get_attr(g_work.root, DLGKEYWD_FILTER_KEY) : 0;
  // A stored filter for one type gives way to the edited icon's type, so that the icon appears in
  // the list and can be selected; filter 0 shows it anyway.
  if (g_work.icon && filter != 0) filter = nd_icon_type(g_work.icon);
  // Needs the entries from fill_types; a type the list does not offer falls back to all types.
  if (!dlg_select_list_data(w, DKI_TYPE, filter)) dlg_select_list_data(w, DKI_TYPE, 0);
  // Set before fill_icons, which ends in show_others and reads this box there.
  dlg_check_button(w, DKI_NESTED, g_work.root && nd_get_attr(g_work.root, DLGKEYWD_NESTED_KEY) != 0);
  show_copy(w);
  if (!g_work.copy.empty()) dlg_set_list_entry_selected(w, DKI_KEYWORDS, 1, true);
  fill_icons(w);
  show_icon(w);
  dlg_focus_item(w, DKI_FIELD);
  update_buttons(w);
}

// Returns true when there was nothing to write, so an unchanged list is not stored again.
bool store_copy() {
  if (!g_work.icon || !g_work.changed) return true;
  g_work.changed = false;
  return dlgkeywd_write(g_work.icon, g_work.copy) != 0;
}

void select_field(HWND w) {
  dlg_focus_item(w, DKI_FIELD);
  dlg_select_item_text(w, DKI_FIELD, 0, -1);
}

void add(HWND w) {
  if (!g_work.icon) return;
  // Just the first word counts: "red blue" adds "red". A word already present changes nothing, but
  // the field is selected either way, ready for the next one.
  if (add_word(&g_work.copy, dlgkeywd_first_word(item_text(w, DKI_FIELD)))) {
    g_work.changed = true;
    dlg_add_list_entry(w, DKI_KEYWORDS, g_work.copy.back().c_str(), 0);
  }
  select_field(w);
}

void modify(HWND w) {
  const std::vector<int> chosen = selected(w, DKI_KEYWORDS);
  const std::string word = dlgkeywd_first_word(item_text(w, DKI_FIELD));
  if (chosen.size() != 1 || word.empty()) return;
  const size_t at = static_cast<size_t>(chosen[0] - 1);
  if (at >= g_work.copy.size()) return;
  // The list keeps each keyword once: a word another entry has already
  // leaves the list as it is.
  const int equal = find(g_work.copy, word);
  // Finding the entry itself is allowed, which lets the author change case: "red" to "Red" at
  // position 1 finds index 0, equal to `at`, and is replaced. Were "Red" at position 2 instead,
  // index 1 would differ and nothing would change.
  if (equal < 0 || static_cast<size_t>(equal) == at) {
    if (g_work.copy[at] != word) {
      g_work.copy[at] = word;
      g_work.changed = true;
      // Delete and insert at the same position keep the list in step with `copy`; the new entry
      // arrives without the old selection, hence select_only.
      dlg_delete_list_entry(w, DKI_KEYWORDS, chosen[0]);
      dlg_insert_list_entry(w, DKI_KEYWORDS, chosen[0], word.c_str(), 0);
      select_only(w, DKI_KEYWORDS, chosen[0]);
    }
  }
  select_field(w);
}

void remove(HWND w) {
  const std::vector<int> chosen = selected(w, DKI_KEYWORDS);
  if (chosen.empty()) return;
  // Goes from the last position to the first, so an erase does not shift those still to come: for
  // 1 and 3, index 2 goes first, then index 0.
  for (auto p = chosen.rbegin(); p != chosen.rend(); ++p) {
    const size_t at = static_cast<size_t>(*p - 1);
    if (at < g_work.copy.size()) g_work.copy.erase(g_work.copy.begin() + static_cast<std::ptrdiff_t>(at));
  }
  g_work.changed = true;
  show_copy(w);
  if (!g_work.copy.empty()) {
    dlg_set_list_entry_selected(w, DKI_KEYWORDS, 1, true);
    dlg_set_item_text(w, DKI_FIELD, g_work.copy.front().c_str());
  } else {
    dlg_set_item_text(w, DKI_FIELD, "");
  }
}

void copy_others(HWND w) {
  if (!g_work.icon) return;
  for (int p : selected(w, DKI_OTHERS)) {
    // Words the icon already has are skipped, so copying the same selection twice adds nothing.
    if (add_word(&g_work.copy, keyword_at(DKI_OTHERS, p))) {
      g_work.changed = true;
      dlg_add_list_entry(w, DKI_KEYWORDS, g_work.copy.back().c_str(), 0);
    }
  }
}

void select_all(HWND w) {
  const int list = g_work.focus == DKI_OTHERS ? DKI_OTHERS : DKI_KEYWORDS;
  const int n = dlg_list_count(w, list);
  for (int p = 1; p <= n; ++p) dlg_set_list_entry_selected(w, list, p, true);
}

void edit_chosen(HWND w) {
  const IconId chosen = static_cast<IconId>(dlg_selected_list_data(w, DKI_ICONS));
  if (!chosen) return;
  // Must run before g_work.icon changes, as store_copy writes to the icon named there; later, the
  // old icon's keywords would land on the new one.
  store_copy();
  g_work.icon = chosen;
  g_work.copy = dlgkeywd_read(chosen);
  g_work.changed = false;
  show_copy(w);
  if (!g_work.copy.empty()) dlg_set_list_entry_selected(w, DKI_KEYWORDS, 1, true);
  show_icon(w);
}

void done(HWND w) {
  store_copy();
  if (g_work.root) {
    // Both settings are kept as attributes of the file's root icon, where load() finds them the
    // next time. The filter saved is the one selected now, even if load() had switched it to the
    // icon's type.
    nd_set_attr(g_work.root, DLGKEYWD_FILTER_KEY, filter_of(w));
    nd_set_attr(g_work.root, DLGKEYWD_NESTED_KEY, dlg_button_checked(w, DKI_NESTED) ? 1 : 0);
  }
  dlg_end_modal(w, IDOK, IDOK, 0);
}

int32_t command(DialogEvent* record) {
  const HWND w = record->window;
  const int item = record->item, notify = record->notify;
  if (notify == kNotifyFocus &&
      (item == DKI_KEYWORDS || item == DKI_FIELD || item == DKI_OTHERS || item == DKI_ICONS)) {
    g_work.focus = item;
    update_buttons(w);
    return 0;
  }
  if (item == DKI_SYMBOL && notify == kNotifyDraw) {
    draw_symbol(record);
    return 0;
  }
  // Leaves without store_copy, so edits since the last store are dropped when the dialog ends;
  // those stored by "Edit Keywords" stay.
  if (item == IDCANCEL) return dlg_default_event(DLGE_COMMAND, record, nullptr);
  switch (item) {
    case DKI_KEYWORDS:
      // The field follows the selection just while the author is in this list, so selections made
      // by code with the focus elsewhere do not overwrite typed text.
      if (notify == kNotifyChanged && g_work.focus == DKI_KEYWORDS) {
        const int current = dlg_get_list_selection(w, DKI_KEYWORDS);
        // In a multiple selection the current entry may be one just deselected; the field then
        // keeps its text.
        if (current && dlg_list_entry_selected(w, DKI_KEYWORDS, current))
          dlg_set_item_text(w, DKI_FIELD, keyword_at(DKI_KEYWORDS, current).c_str());
      }
      break;
    case DKI_OTHERS:
      if (notify == kNotifyDoubleClick) copy_others(w);
      break;
    case DKI_ICONS:
      if (notify == kNotifyChanged) show_others(w);
      break;
    case DKI_TYPE:
      if (notify == kNotifyChanged) fill_icons(w);
      break;
    case DKI_NESTED:
      if (notify == kNotifyClicked) show_others(w);
      break;
    case DKI_ADD:
    case DKI_MODIFY:
    case DKI_REMOVE:
    case DKI_SELECT_ALL:
    case DKI_COPY:
    case DKI_EDIT_ICON:
    case DKI_DONE:
      // The button functions lean on the states set by update_buttons, so a click on a disabled
      // item is ignored here.
      if (notify != kNotifyClicked || !dlg_item_enabled(w, item)) return 0;
      if (item == DKI_ADD) add(w);
      if (item == DKI_MODIFY) modify(w);
      if (item == DKI_REMOVE) remove(w);
      if (item == DKI_SELECT_ALL) select_all(w);
      if (item == DKI_COPY) copy_others(w);
      if (item == DKI_EDIT_ICON) edit_chosen(w);
      if (item == DKI_DONE) {
        done(w);
        // Done has ended the dialog, so the button update below is passed over.
        return 0;
      }
      break;
    default:
      break;
  }
  // Typing in the field has no case above and arrives here through the default one; this is how
  // Add and Modify turn on and off as the text changes.
  update_buttons(w);
  return 0;
}

}  // namespace

// "  red blue" gives "red" (at = 2, end = 5); text of nothing but spaces and tabs gives an empty
// string, which callers take as no word.
std::string dlgkeywd_first_word(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  size_t end = at;
  while (end < text.size() && !blank(text[end])) ++end;
  return text.substr(at, end - at);
}

std::vector<std::string> dlgkeywd_read(IconId icon) {
  std::vector<std::string> out;
  if (!icon) return out;
  uint32_t length = 0;
  HGLOBAL h = itext_read(icon, &length);
  if (!h) return out;
  // The smaller of the stored length and the block's real size bounds the loop, so a length that
  // is too large does not lead past the block.
  const uint32_t size = std::min(length, mem_get_size(h));
  const auto* p = static_cast<const char*>(mem_lock(h));
  // The list ends at an empty word, or where the bytes do.
  for (uint32_t at = 0; at < size && p[at];) {
    // The bytes "red", 0, "blue", 0, 0 give two words: `end` stops at 3, `at` moves to 4, and
    // after "blue" it meets the empty word at 9. A last word without a terminator is taken up to
    // `size`.
    uint32_t end = at;
    while (end < size && p[end]) ++end;
    out.emplace_back(p + at, p + end);
    at = end + 1;
  }
  mem_unlock(h);
  mem_free(h);
  return out;
}

int dlgkeywd_write(IconId icon, const std::vector<std::string>& words) {
  if (!icon) return 0;
  // No keywords means the stored text is removed, not replaced by an empty block; itext_clear
  // reports success as 0, which is turned into 1 here.
  if (words.empty()) return itext_clear(icon, 1) == 0 ? 1 : 0;
  std::string block;
  for (const std::string& k : words) block.append(k).push_back('\0');
  // Each word already has its own terminator; these two add the empty word that ends the list for
  // dlgkeywd_read. A lone "red" makes 6 bytes.
  block.append(2, '\0');
  HGLOBAL h = mem_new_copy(block.data(), static_cast<uint32_t>(block.size()));
  if (!h) return 0;
  const int r = itext_write(icon, h, static_cast<uint32_t>(block.size()));
  // The block belongs to this function and is freed whether or not the write succeeded.
  mem_free(h);
  return r;
}

int32_t dlgkeywd_event(int event, DialogEvent* record) {
  if (!record) return 0;
  switch (event) {
    case DLGE_LOAD:
      load(record->window, static_cast<IconId>(record->param));
      return 1;
    case DLGE_COMMAND:
      return command(record);
    case DLGE_END:
      // Forgets the copy without storing it, since done() has stored it by now if it was to be
      // kept; the default handling of the event still follows.
      g_work = Work{};
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

void dlgkeywd_register() {
  dlg_set_handler(DLGKEYWD_DIALOG, dlgkeywd_event);
}
