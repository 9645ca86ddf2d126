// The list helpers: one set of requests for list boxes and one for combo
// boxes, picked by the item's class.
#include "dialogs/dlglist.h"

#include <string>

#include "frame/str.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/user_messages.h"

namespace {

using namespace win;

// Both tables below are filled by position, so a message added or moved here must be added or
// moved in each of them in the same place.
struct ListMessages {
  UINT add, insert, remove, reset, count, get_data, set_data, get_text, text_length, get_current, set_current;
};

constexpr ListMessages kListBox{LB_ADDSTRING,  LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                LB_GETCOUNT,   LB_GETITEMDATA,  LB_SETITEMDATA,  LB_GETTEXT,
                                LB_GETTEXTLEN, LB_GETCURSEL,    LB_SETCURSEL};
constexpr ListMessages kComboBox{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                 CB_GETCOUNT,     CB_GETITEMDATA,  CB_SETITEMDATA,  CB_GETLBTEXT,
                                 CB_GETLBTEXTLEN, CB_GETCURSEL,    CB_SETCURSEL};

// An item resolved for one call: its window and the message set that fits its class. It tests
// false when the dialog or the item doesn't exist, and m points at a table even then.
struct List {
  HWND w{};
  bool list_box = false;
  const ListMessages* m = &kComboBox;
  explicit operator bool() const { return w != HWND{}; }
  LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return SendMessageA(w, msg, wp, lp); }
  // Each class has its own style bit for sorting, so the class has to be known before the style is
  // read.
  bool sorted() const {
    const auto style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    return list_box ? (style & LBS_SORT) != 0 : (style & CBS_SORT) != 0;
  }
};

// Looks the item up afresh each time and picks the messages by class name, ignoring case. Whatever
// is not one of the two list-box classes is treated as a combo box.
List list_of(HWND dialog, int item) {
  List l;
  l.w = dialog ? GetDlgItem(dialog, item) : HWND{};
  if (!l.w) return l;
  char name[32] = "";
  GetClassNameA(l.w, name, sizeof name);
  l.list_box = str_compare_nocase(name, "listbox") == 0 || str_compare_nocase(name, "buttonlistbox") == 0;
  l.m = l.list_box ? &kListBox : &kComboBox;
  return l;
}

bool is_error(LRESULT r) {
  return r == LB_ERR || r == LB_ERRSPACE;  // the combo box's errors have the same values
}

// A control's 0-based answer as a position: 1-based, 0 for an error.
int position_of(LRESULT r) {
  return is_error(r) || r < 0 ? 0 : static_cast<int>(r) + 1;
}

// Takes a 0-based index and gives an empty string on any error.
std::string entry_text(const List& l, int index) {
  const LRESULT n = l.send(l.m->text_length, static_cast<WPARAM>(index));
  if (is_error(n) || n < 0) return {};
  // One character more than the reported length, since the control also writes a terminating zero.
  // The string is then cut to the length actually copied.
  std::string t(static_cast<size_t>(n) + 1, '\0');
  const LRESULT got = l.send(l.m->get_text, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
  t.resize(is_error(got) || got < 0 ? 0 : static_cast<size_t>(got));
  return t;
}

// Takes the raw answer of an add or insert, so a failed one falls straight through to 0. Otherwise
// it attaches the data and turns the index into a position: index 4 gives 5.
int put_data(const List& l, LRESULT index, int32_t data) {
  if (is_error(index) || index < 0) return 0;
  if (is_error(l.send(l.m->set_data, static_cast<WPARAM>(index), static_cast<LPARAM>(data)))) return 0;
  return static_cast<int>(index) + 1;
}

}  // namespace

int dlg_add_list_entry(HWND dialog, int item, const char* text, int32_t data) {
  const List l = list_of(dialog, item);
  if (!l) return 0;
  return put_data(l, l.send(l.m->add, 0, reinterpret_cast<LPARAM>(text ? text : "")), data);
}

int dlg_insert_list_entry(HWND dialog, int item, int position, const char* text, int32_t data) {
  const List l = list_of(dialog, item);
  if (!l) return 0;
  const LRESULT at =
      l.send(l.m->insert, static_cast<WPARAM>(position - 1), reinterpret_cast<LPARAM>(text ? text : ""));
  return put_data(l, at, data);
}

// The controls can't change an entry's text in place, so the entry is removed and put in again.
// Its data has to be read first, because the removal discards it.
int dlg_replace_list_entry(HWND dialog, int item, int position, const char* text) {
  const List l = list_of(dialog, item);
  if (!l || position < 1) return 0;
  const LRESULT data = l.send(l.m->get_data, static_cast<WPARAM>(position - 1));
  // A position past the end is caught here by the control's own error, before anything has
  // changed.
  if (is_error(l.send(l.m->remove, static_cast<WPARAM>(position - 1)))) return 0;
  const int32_t kept = static_cast<int32_t>(data);
  // Only the add message looks for the sorted place; an insert would leave the new text where the
  // old one stood.
  return l.sorted() ? dlg_add_list_entry(dialog, item, text, kept)
                    : dlg_insert_list_entry(dialog, item, position, text, kept);
}

int dlg_delete_list_entry(HWND dialog, int item, int position) {
  const List l = list_of(dialog, item);
  if (!l || position < 1) return 0;
  const LRESULT left = l.send(l.m->remove, static_cast<WPARAM>(position - 1));
  // 0 is also the answer after the last remaining entry was deleted, so it does not by itself mean
  // failure.
  return is_error(left) || left < 0 ? 0 : static_cast<int>(left);
}

int dlg_list_count(HWND dialog, int item) {
  const List l = list_of(dialog, item);
  if (!l) return 0;
  const LRESULT n = l.send(l.m->count);
  return is_error(n) || n < 0 ? 0 : static_cast<int>(n);
}

int32_t dlg_get_list_data(HWND dialog, int item, int position) {
  const List l = list_of(dialog, item);
  if (!l || position < 1) return 0;
  const LRESULT data = l.send(l.m->get_data, static_cast<WPARAM>(position - 1));
  // Data values of -1 and -2 equal the error codes, so an entry holding one of them reads as 0
  // here.
  return is_error(data) ? 0 : static_cast<int32_t>(data);
}

bool dlg_set_list_data(HWND dialog, int item, int position, int32_t data) {
  const List l = list_of(dialog, item);
  return l && position >= 1 && put_data(l, position - 1, data) != 0;
}

int dlg_get_list_text(HWND dialog, int item, int position, char* buffer, int size) {
  // Cleared before any check, so that a caller with a usable buffer finds an empty string when the
  // call fails.
  if (buffer && size > 0) buffer[0] = '\0';
  const List l = list_of(dialog, item);
  if (!l || position < 1 || !buffer || size <= 0) return 0;
  const std::string t = entry_text(l, position - 1);
  // One place is left for the terminating zero: with a size of 5, "Keyword" becomes "Keyw" and the
  // result is 4.
  const size_t n = t.size() < static_cast<size_t>(size) ? t.size() : static_cast<size_t>(size) - 1;
  t.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int dlg_get_list_selection(HWND dialog, int item) {
  const List l = list_of(dialog, item);
  if (!l) return 0;
  if (const int current = position_of(l.send(l.m->get_current))) return current;
  // A multiple-selection list box has no current selection of its own; one
  // selected entry stands for it.
  if (!l.list_box || l.send(LB_GETSELCOUNT) != 1) return 0;
  int index = -1;
  // Asks for at most one index, which fits the single int; the answer is the number of indexes
  // written.
  if (l.send(LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&index)) != 1) return 0;
  return index + 1;
}

bool dlg_set_list_selection(HWND dialog, int item, int position) {
  const List l = list_of(dialog, item);
  if (!l) return false;
  const LRESULT r = l.send(l.m->set_current, static_cast<WPARAM>(position - 1));
  // Position 0 is sent as index -1, which clears the selection. The control answers that with its
  // error value even though it worked, so the answer counts only for real positions.
  return position < 1 || !is_error(r);
}

int32_t dlg_selected_list_data(HWND dialog, int item) {
  const int position = dlg_get_list_selection(dialog, item);
  // 0 can mean no selection as well as a selected entry whose data is 0.
  return position ? dlg_get_list_data(dialog, item, position) : 0;
}

int dlg_find_list_data(HWND dialog, int item, int32_t data, bool select) {
  const List l = list_of(dialog, item);
  if (!l) return 0;
  // Runs from the end, so with the same data at positions 2 and 5 the result is 5.
  for (int position = dlg_list_count(dialog, item); position >= 1; --position) {
    const LRESULT value = l.send(l.m->get_data, static_cast<WPARAM>(position - 1));
    if (is_error(value) || static_cast<int32_t>(value) != data) continue;
    if (select) dlg_set_list_selection(dialog, item, position);
    return position;
  }
  return 0;
}

bool dlg_delete_list_data(HWND dialog, int item, int32_t data) {
  const int position = dlg_find_list_data(dialog, item, data, false);
  return position && dlg_delete_list_entry(dialog, item, position) >= 0;
}

bool dlg_select_list_data(HWND dialog, int item, int32_t data) {
  return dlg_find_list_data(dialog, item, data, true) != 0;
}

int dlg_list_selected_count(HWND dialog, int item) {
  const List l = list_of(dialog, item);
  if (!l || !l.list_box) return 0;
  // A single-selection list box answers this message with an error, which becomes 0.
  const LRESULT n = l.send(LB_GETSELCOUNT);
  return is_error(n) || n < 0 ? 0 : static_cast<int>(n);
}

bool dlg_list_entry_selected(HWND dialog, int item, int position) {
  const List l = list_of(dialog, item);
  if (!l || !l.list_box || position < 1) return false;
  const LRESULT r = l.send(LB_GETSEL, static_cast<WPARAM>(position - 1));
  return !is_error(r) && r > 0;
}

bool dlg_set_list_entry_selected(HWND dialog, int item, int position, bool on) {
  const List l = list_of(dialog, item);
  // The position check matters here: an index of -1 would make the control select or clear every
  // entry.
  if (!l || !l.list_box || position < 1) return false;
  // This message takes the on/off flag first and the index second, the reverse of the other calls.
  return !is_error(l.send(LB_SETSEL, on, static_cast<LPARAM>(position - 1)));
}

bool dlg_clear_list(HWND dialog, int item) {
  const List l = list_of(dialog, item);
  if (!l) return false;
  l.send(l.m->reset);
  return true;
}

bool dlg_set_item_redraw(HWND dialog, int item, bool on) {
  const List l = list_of(dialog, item);
  if (!l) return false;
  l.send(WM_SETREDRAW, on);
  // Turning drawing back on does not repaint what changed meanwhile, so the item is invalidated
  // and updated at once. A caller that turns drawing off must turn it on again for the item to
  // show its changes.
  if (on) {
    InvalidateRect(l.w, nullptr, TRUE);
    UpdateWindow(l.w);
  }
  return true;
}

bool dlg_scroll_to_selection(HWND dialog, int item) {
  const List l = list_of(dialog, item);
  if (!l || !l.list_box) return false;
  const int position = dlg_get_list_selection(dialog, item);
  if (!position) return false;
  l.send(LB_SETTOPINDEX, static_cast<WPARAM>(position - 1));
  return true;
}
