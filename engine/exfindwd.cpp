// The Find Word (dialogs 100 and 101) and Recent Pages (102) windows: modeless
// framework dialogs the navigate icons open while a piece runs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgsvc.h"
#include "engine/exeval.h"
#include "engine/exhsdlg.h"
#include "engine/exhylk.h"
#include "engine/exkey.h"
#include "engine/exsearch.h"
#include "expr/evxvert.h"
#include "expr/sfcontxt.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "text/hyper.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/user.h"

namespace {

// Lets the user search a piece for words or return to pages shown before, through two modeless
// dialogs. The open functions put the navigate icon's record or owner into globals first, because
// the dialog's create event reads them. A search reports to collect, which adds each result at the
// same place in the list box and in g_find.pages; drawing reads that vector, while a jump uses the
// page id stored with the row. Closing a window saves its rectangle and clears its handle, and a
// null handle means that the window is not open.
constexpr int kEdit = 3, kList = 4, kProgress = 7, kWordLabel = 8, kPagesLabel = 9;
constexpr int kFind = 1, kCancel = 2, kGoToPage = 5, kPause = 6;
constexpr int kRecentList = 3;
constexpr int kSearchMax = 127;
constexpr int16_t kPresetTag = 1046;
constexpr int kNotifyMeasure = 8;  // the framework's measure-item notice
constexpr int kNotifyDraw = 9;     // the framework's draw-item notice
constexpr int kExcerptRoom = 256;  // characters of an entry's excerpt
constexpr int kExcerptGap = 8;     // pixels between the title and the excerpt
constexpr int kEntryMax = 255;     // bytes of a list entry's title
// The piece closes a navigation window once it has shown a page.
constexpr IconAttrKey kCloseAfterPage = nd_attr_key(2, 2, 2, 0x04);
constexpr IconAttrKey kRecentCount = nd_attr_key(4, 5, 0, 2);

// State shared by the plain and the in-context Find Word dialog, of which one at a time is open.
// The closing event replaces it with a fresh one, so whatever is needed from it must be read
// before that.
struct FindWindow {
  win::HWND window;
  int dialog = 0;
  HyperLink record{};
  // Index n here is row n of the list box; draw_entry relies on this, so both must be changed
  // together.
  std::vector<ExFoundEntry> pages;  // in the list's order
  // Starts below 0 so that the first slice prints its progress even at 0%.
  int shown_percent = -1;
  std::string text;  // what was searched for
};

FindWindow g_find;
win::HWND g_recent;

int file_of(uint32_t icon) {
  return icon ? nd_id_file(icon) : 0;
}

// Item 0 stands for the window itself, whose title is set.
void label(win::HWND w, int item, int file, int16_t tag) {
  char text[256];
  ex_nav_text(file, tag, text, sizeof text);
  if (item)
    win::SetDlgItemTextA(w, item, text);
  else
    win::SetWindowTextA(w, text);
}

// Keeps position and size, not two corners: a window from 100,50 to 400,250 is stored as 100, 50,
// 300, 200, the order restore_rect reads.
void remember_rect(win::HWND w, int dialog, int file) {
  win::RECT r{};
  if (!win::GetWindowRect(w, &r)) return;
  const int32_t rect[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
  ex_window_rect_put(file, dialog, rect);
}

void restore_rect(win::HWND w, int dialog, int file) {
  int32_t rect[4];
  if (!ex_window_rect_get(file, dialog, rect)) return;
  win::RECT now{};
  win::GetWindowRect(w, &now);
  // Never smaller than the laid-out window.
  const int32_t width = rect[2] > now.right - now.left ? rect[2] : now.right - now.left;
  const int32_t height = rect[3] > now.bottom - now.top ? rect[3] : now.bottom - now.top;
  win::SetWindowPos(w, win::HWND{}, rect[0], rect[1], width, height, win::SWP_NOZORDER);
}

// Sorting and display both use this cut title, so the order always agrees with the text in the
// list.
std::string entry_title(uint32_t page) {
  const std::string t = sf_page_title(page);
  char cut[kEntryMax + 1];
  ex_cut_chars(cut, sizeof cut, t.c_str(), t.size());
  return cut;
}

// The setting is held by the file, on its icon number 1, not by the navigate icon; without an
// owner the answer is false.
bool closes_after_page(uint32_t icon) {
  const int file = file_of(icon);
  return file && nd_get_attr(nd_make_id(file, 1), kCloseAfterPage) != 0;
}

// ---- Find Word ----

int title_order(const std::string& a, const std::string& b) {
  // A string that has ended reads as -1, below every byte, so "Page" sorts before "Pages". When
  // both have ended x is -1 too, which returns 0 and ends the loop.
  for (size_t i = 0;; ++i) {
    const int x = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : -1;
    const int y = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : -1;
    if (x != y || x < 0) return x - y;
  }
}

// The search calls this in three ways: without a state when it is over, with a state but no match
// at the end of a slice, and with both for a result. Every path returns 1.
int collect(const FindState* state, const ExFoundEntry* match, void* data) {
  auto* f = static_cast<FindWindow*>(data);
  // The search is given a pointer to the global g_find, which stays valid after the window closes;
  // the cleared handle makes a late call harmless to the controls.
  if (!f->window) return 1;
  if (!state) {
    // The search is over, ended or replaced: nothing is left to pause.
    if (ex_search_percent() >= 100 && f->shown_percent < 100) {
      win::SetDlgItemTextA(f->window, kProgress, "100%");
      f->shown_percent = 100;
    }
    // The button may still read Resume if the search ended while paused, so its text is set back.
    label(f->window, kPause, file_of(f->record.owner), EX_TEXT_PAUSE);
    win::EnableWindow(win::GetDlgItem(f->window, kPause), win::FALSE);
    return 1;
  }
  if (!match) {
    // The end of a slice: the progress, and Pause once the search is done.
    const int32_t percent = ex_search_percent();
    if (percent > f->shown_percent) {
      char text[16];
      std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
      win::SetDlgItemTextA(f->window, kProgress, text);
      f->shown_percent = percent;
    }
    win::EnableWindow(win::GetDlgItem(f->window, kPause), percent < 100);
    return 1;
  }
  ExFoundEntry e = *match;
  // A match may lie in any icon of a page; the list holds pages, so a match that belongs to no
  // framework page is dropped.
  e.page = hyper_framework_page(e.icon);
  if (!e.page) return 1;
  // Without context a page is listed once, however many matches it has; with context each match
  // gets a row of its own, as each has its own excerpt.
  const bool every = f->record.show_in_context != 0;
  if (!every)
    for (const ExFoundEntry& had : f->pages)
      if (had.page == e.page) return 1;
  // The engine's result list must take the match before the row is made, because excerpt_of later
  // looks it up there.
  if (!ex_found_add(&e)) return 1;
  const std::string title = entry_title(e.page);
  // Going past equal titles keeps rows of the same title in the order they were found.
  // LB_INSERTSTRING does not sort, so the row lands at this very index.
  size_t at = 0;
  while (at < f->pages.size() && title_order(entry_title(f->pages[at].page), title) <= 0) ++at;
  f->pages.insert(f->pages.begin() + static_cast<long>(at), e);
  const win::HWND list = win::GetDlgItem(f->window, kList);
  const auto index =
      win::SendMessageA(list, win::LB_INSERTSTRING, at, reinterpret_cast<win::LPARAM>(title.c_str()));
  win::SendMessageA(list, win::LB_SETITEMDATA, static_cast<win::WPARAM>(index),
                    static_cast<win::LPARAM>(e.page));
  return 1;
}

void find(win::HWND w) {
  // Room for kSearchMax double-byte characters, then cut at that many
  // whole characters.
  char text[2 * kSearchMax + 1] = "";
  win::GetDlgItemTextA(w, kEdit, text, sizeof text);
  // The limit counts characters, not bytes: 200 single-byte characters are cut to 127 bytes, while
  // 127 double-byte ones keep all 254.
  const int bytes = str_bytes_for_chars(text, 0, kSearchMax);
  if (bytes >= 0 && bytes < static_cast<int>(std::strlen(text))) text[bytes] = '\0';
  // An empty field leaves the previous results in the list.
  if (!text[0]) return;
  win::SendDlgItemMessageA(w, kList, win::LB_RESETCONTENT, 0, 0);
  g_find.pages.clear();
  g_find.text = text;
  g_find.shown_percent = -1;
  const HyperLink& r = g_find.record;
  const int kind = r.considers == 1 ? EX_SEARCH_KEYWORDS : r.considers == 2 ? EX_SEARCH_TEXT : EX_SEARCH_BOTH;
  const uint32_t scope = r.current_framework ? hyper_enclosing_framework(r.owner) : 0;
  win::EnableWindow(win::GetDlgItem(w, kPause), win::TRUE);
  label(w, kPause, file_of(r.owner), EX_TEXT_PAUSE);
  ex_find_text(text, scope, kind, str_double_byte(), r.show_in_context, 1, 1, collect, &g_find, 0);
  // Selects the whole text so that typing the next word replaces it.
  win::SendDlgItemMessageA(w, kEdit, win::EM_SETSEL, 0, -1);
}

// The navigate icon's preset search text (its expression under the search
// block's tag), empty when it has none or it gives no text.
std::string preset_text(const HyperLink& r) {
  // The settings icon, where the record names one, takes precedence over the icon that owns the
  // link.
  const IconId icon = r.settings ? r.settings : r.owner;
  if (!icon || !nd_is_valid_icon(icon)) return "";
  ExprValue v;
  ev_init_value(&v);
  std::string text;
  if (ex_eval_icon_expr(icon, kPresetTag, &v) == 0) text = ev_value_as_text(&v);
  ev_free_value(&v);
  return text;
}

// The excerpt kept with a result of the window's list: its place in the
// engine's result list found by the match it holds.
std::string excerpt_of(const ExFoundEntry& e) {
  // Results are numbered from 1. Icon, text, start and end together identify a match, since one
  // page can have several.
  for (int n = 1; n <= ex_found_count(); ++n) {
    ExFoundEntry had{};
    if (!ex_found_get(&had, n) || had.icon != e.icon || had.text != e.text || had.start != e.start ||
        had.end != e.end)
      continue;
    int length = 0;
    win::HGLOBAL h = ex_found_context(n, n, kExcerptRoom, &length);
    if (!h) return "";
    // The excerpt is built from the returned length, so it does not depend on a terminator. The
    // block must be unlocked and freed here, after the copy.
    std::string out(static_cast<const char*>(mem_lock(h)), static_cast<size_t>(length));
    mem_unlock(h);
    mem_free(h);
    return out;
  }
  return "";
}

// Whether an excerpt's word is one of the searched words (without regard
// to case, the punctuation around it left out).
bool searched_word(std::string word, const std::string& text) {
  auto trim = [](std::string s) {
    auto mark = [](unsigned char c) { return std::ispunct(c) != 0; };
    while (!s.empty() && mark(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t at = 0;
    while (at < s.size() && mark(static_cast<unsigned char>(s[at]))) ++at;
    return s.substr(at);
  };
  word = trim(word);
  // Blanks in a row in the searched text give empty pieces in the loop below, which a word made
  // only of punctuation would otherwise equal.
  if (word.empty()) return false;
  size_t at = 0;
  while (at < text.size()) {
    // The min turns "not found" into the end of the text. For the text "red, Fox" and the word
    // "(fox)", the pieces are "red" and "Fox", and the second matches.
    const size_t end = std::min(text.find(' ', at), text.size());
    if (str_compare_nocase(trim(text.substr(at, end - at)).c_str(), word.c_str()) == 0) return true;
    at = end + 1;
  }
  return false;
}

int text_width(win::HDC dc, const std::string& s) {
  win::SIZE size{};
  win::GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size.cx;
}

// An entry is one line of the list's font high.
int32_t entry_height(win::HWND w) {
  const win::HWND list = win::GetDlgItem(w, kList);
  const auto font = win::HFONT(static_cast<uint32_t>(win::SendMessageA(w, win::WM_GETFONT, 0, 0)));
  const win::HDC dc = win::GetDC(list);
  if (!dc) return 0;
  const win::HGDIOBJ was = font ? win::SelectObject(dc, font) : win::HGDIOBJ{};
  win::TEXTMETRICA tm{};
  win::GetTextMetricsA(dc, &tm);
  if (was) win::SelectObject(dc, was);
  win::ReleaseDC(list, dc);
  // One pixel is added between lines: a font 16 high gives 17.
  return tm.tmHeight > 0 ? tm.tmHeight + 1 : 0;
}

// An entry: the page's title in the list's colours and, with results in
// context, the excerpt behind it cut at blanks to the entry's width, the
// searched words in the bold of the list's font.
void draw_entry(win::HWND w, const DlgDrawRecord* d) {
  // Positions count from 1, so position 3 is pages[2]; one outside the vector, as with an empty
  // list, draws nothing.
  if (!d || !d->dc || d->position < 1 || d->position > static_cast<int>(g_find.pages.size())) return;
  const ExFoundEntry& e = g_find.pages[static_cast<size_t>(d->position - 1)];
  const win::HDC dc = d->dc;
  const win::COLORREF back = win::GetSysColor(d->selected ? win::COLOR_HIGHLIGHT : win::COLOR_WINDOW);
  const win::COLORREF ink = win::GetSysColor(d->selected ? win::COLOR_HIGHLIGHTTEXT : win::COLOR_WINDOWTEXT);
  const win::HBRUSH brush = win::CreateSolidBrush(back);
  win::FillRect(dc, &d->rect, brush);
  win::DeleteObject(brush);
  const auto font =
      win::HFONT(static_cast<uint32_t>(win::SendDlgItemMessageA(w, kList, win::WM_GETFONT, 0, 0)));
  const win::HGDIOBJ was = font ? win::SelectObject(dc, font) : win::HGDIOBJ{};
  // Keeps the text from painting its own background over the filled row.
  win::SetBkMode(dc, win::TRANSPARENT);
  win::SetTextColor(dc, ink);
  const std::string title = entry_title(e.page);
  int x = d->rect.left + 2;
  const int y = d->rect.top;
  win::TextOutA(dc, x, y, title.c_str(), static_cast<int>(title.size()));
  x += text_width(dc, title) + kExcerptGap;
  std::string excerpt = g_find.record.show_in_context ? excerpt_of(e) : "";
  // Whole words only: the excerpt loses words from its end until it fits.
  while (!excerpt.empty() && x + text_width(dc, excerpt) > d->rect.right - 2) {
    // "the red fox" shrinks to "the red", then "the"; with no blank left the rest is erased whole,
    // which also ends the loop.
    const size_t blank = excerpt.find_last_of(' ');
    excerpt.erase(blank == std::string::npos ? 0 : blank);
  }
  win::HFONT bold{};
  // Bold is made only when there is an excerpt and the list has a font. If it cannot be made,
  // strong stays false below and every word is drawn plain.
  if (!excerpt.empty()) {
    win::LOGFONTA lf{};
    if (font && win::GetObjectA(font, sizeof lf, &lf) > 0) {
      lf.lfWeight = 700;
      bold = win::CreateFontIndirectA(&lf);
    }
  }
  size_t at = 0;
  while (at < excerpt.size()) {
    size_t end = excerpt.find(' ', at);
    if (end == std::string::npos) end = excerpt.size();
    const std::string word = excerpt.substr(at, end - at);
    const bool strong = bold && searched_word(word, g_find.text);
    if (strong) win::SelectObject(dc, bold);
    win::TextOutA(dc, x, y, word.c_str(), static_cast<int>(word.size()));
    // Measured while the word's own font is still selected, because bold text is wider; the blank
    // after it is measured in the normal font.
    x += text_width(dc, word);
    if (strong) win::SelectObject(dc, font);
    if (end < excerpt.size()) x += text_width(dc, " ");
    at = end + 1;
  }
  if (was) win::SelectObject(dc, was);
  // Each strong word has selected the normal font again, so bold is no longer in use by the device
  // context and can be deleted.
  if (bold) win::DeleteObject(bold);
}

void go_to_selected(win::HWND w) {
  const win::HWND list = win::GetDlgItem(w, kList);
  const auto index = win::SendMessageA(list, win::LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives a negative value when no row is selected.
  if (index < 0) return;
  const auto page =
      static_cast<uint32_t>(win::SendMessageA(list, win::LB_GETITEMDATA, static_cast<win::WPARAM>(index), 0));
  // The page may have been deleted or changed since it was listed, so its id is checked again
  // before the jump.
  if (!page || !nd_is_valid_icon(page) || !nd_is_framework_page(page)) return;
  ex_go_to_page(page, g_find.record.call_and_return, 0);
  // Closing comes last because the closing event resets g_find, whose record is used up to here.
  if (closes_after_page(g_find.record.owner)) dlg_close_modeless(w, kCancel, 0);
}

void pause(win::HWND w) {
  const int now = ex_search_pause();
  // 0 leaves the button as it is; a negative answer makes it offer Resume.
  if (!now) return;
  label(w, kPause, file_of(g_find.record.owner), now < 0 ? EX_TEXT_RESUME : EX_TEXT_PAUSE);
}

int32_t find_event(int event, DialogEvent* e) {
  const win::HWND w = e->window;
  const int file = file_of(g_find.record.owner);
  switch (event) {
    case DLGE_CREATE:
      g_find.window = w;
      g_find.dialog = e->dialog;
      g_find.pages.clear();
      g_find.shown_percent = -1;
      label(w, 0, file, EX_TEXT_FIND_TITLE);
      label(w, kWordLabel, file, EX_TEXT_WORD);
      label(w, kPagesLabel, file, EX_TEXT_PAGES);
      label(w, kFind, file, EX_TEXT_FIND);
      label(w, kGoToPage, file, EX_TEXT_GO_TO_PAGE);
      label(w, kPause, file, EX_TEXT_PAUSE);
      label(w, kCancel, file, EX_TEXT_CANCEL);
      win::EnableWindow(win::GetDlgItem(w, kPause), win::FALSE);
      restore_rect(w, e->dialog, file);
      if (const std::string preset = preset_text(g_find.record); !preset.empty()) {
        win::SetDlgItemTextA(w, kEdit, preset.c_str());
        // Searching at once needs a preset text; without one the setting has no effect.
        if (g_find.record.search_immediately) find(w);
      }
      return 1;
    case DLGE_COMMAND:
      if (e->item == kList && e->notify == kNotifyMeasure) return entry_height(w);
      if (e->item == kList && e->notify == kNotifyDraw) {
        draw_entry(w, static_cast<const DlgDrawRecord*>(e->data));
        return 1;
      }
      if (e->item == kFind) find(w);
      if (e->item == kGoToPage || (e->item == kList && e->notify == win::LBN_DBLCLK)) go_to_selected(w);
      if (e->item == kPause) pause(w);
      if (e->item == kCancel) dlg_close_modeless(w, kCancel, 0);
      return 1;
    case DLGE_CLOSE_BOX:
      dlg_close_modeless(w, kCancel, 0);
      return 1;
    case DLGE_CLOSING:
      // Order matters: the rectangle is read while the window still exists, and the search is
      // stopped and the record consulted before g_find is wiped.
      remember_rect(w, e->dialog, file);
      ex_search_stop();
      // With closing after a page set, the highlight stays, since this close may directly follow a
      // jump and would take it off the page just opened.
      if (!closes_after_page(g_find.record.owner)) ex_highlight_off();
      g_find = FindWindow{};
      return 1;
    case DLGE_MODALITY:
      return 2;
    default:
      return dlg_default_event(event, e, nullptr);
  }
}

// ---- Recent Pages ----

uint32_t g_recent_owner = 0;

int32_t recent_event(int event, DialogEvent* e) {
  const win::HWND w = e->window;
  const int file = file_of(g_recent_owner);
  switch (event) {
    case DLGE_CREATE:
      g_recent = w;
      label(w, 0, file, EX_TEXT_RECENT_TITLE);
      ex_fill_recent(w, win::GetDlgItem(w, kRecentList), 1);
      restore_rect(w, EX_DIALOG_RECENT, file);
      return 1;
    case DLGE_COMMAND:
      if (e->item == kRecentList && e->notify == win::LBN_DBLCLK) {
        const win::HWND list = win::GetDlgItem(w, kRecentList);
        const auto index = win::SendMessageA(list, win::LB_GETCURSEL, 0, 0);
        // No selection gives page 0, which the test below refuses.
        const auto page = index < 0 ? 0u
                                    : static_cast<uint32_t>(win::SendMessageA(
                                          list, win::LB_GETITEMDATA, static_cast<win::WPARAM>(index), 0));
        // An entry whose page is gone does nothing.
        if (page && nd_is_valid_icon(page) && nd_is_framework_page(page)) {
          ex_go_to_page(page, 0, 1);
          if (closes_after_page(g_recent_owner)) dlg_close_modeless(w, kCancel, 0);
        }
      }
      if (e->item == kCancel) dlg_close_modeless(w, kCancel, 0);
      return 1;
    case DLGE_CLOSE_BOX:
      dlg_close_modeless(w, kCancel, 0);
      return 1;
    case DLGE_CLOSING:
      remember_rect(w, EX_DIALOG_RECENT, file);
      g_recent = win::HWND{};
      return 1;
    case DLGE_MODALITY:
      return 2;
    default:
      return dlg_default_event(event, e, nullptr);
  }
}

void register_handlers() {
  dlg_set_handler(EX_DIALOG_FIND, find_event);
  dlg_set_handler(EX_DIALOG_FIND_CONTEXT, find_event);
  dlg_set_handler(EX_DIALOG_RECENT, recent_event);
}

}  // namespace

void ex_open_find_word(const HyperLink* record) {
  if (!record) return;
  register_handlers();
  const int dialog = record->show_in_context ? EX_DIALOG_FIND_CONTEXT : EX_DIALOG_FIND;
  const int other = dialog == EX_DIALOG_FIND ? EX_DIALOG_FIND_CONTEXT : EX_DIALOG_FIND;
  // Both dialogs share g_find, so the other kind is closed first; its closing event wipes the
  // state, which is why the new record is stored only afterwards.
  if (g_find.window && g_find.dialog == other) dlg_close_modeless(g_find.window, kCancel, 0);
  if (g_find.window) {
    // An open window of the same kind takes the new record but keeps its text and results; the
    // preset is applied only on creation.
    g_find.record = *record;
    dlg_show_front(g_find.window);
    return;
  }
  g_find.record = *record;
  const int file = file_of(record->owner);
  dlg_open_modeless(dialog, static_cast<int32_t>(file ? nd_make_id(file, 1) : 0), nullptr, 0);
}

void ex_open_recent_pages(const HyperLink* record) {
  if (!record) return;
  register_handlers();
  g_recent_owner = record->owner;
  if (g_recent) {
    // The new owner may belong to another file with its own limit on the count, so the list is
    // filled again.
    ex_fill_recent(g_recent, win::GetDlgItem(g_recent, kRecentList), 0);
    dlg_show_front(g_recent);
    return;
  }
  const int file = file_of(record->owner);
  dlg_open_modeless(EX_DIALOG_RECENT, static_cast<int32_t>(file ? nd_make_id(file, 1) : 0), nullptr, 0);
}

void ex_fill_recent(win::HWND window, win::HWND list, int resize) {
  if (!window || !list) return;
  win::SendMessageA(list, win::LB_RESETCONTENT, 0, 0);
  const int file = file_of(g_recent_owner);
  const int setting = file ? nd_get_attr(nd_make_id(file, 1), kRecentCount) : 0;
  const int count = ex_history_count();
  // With a setting of 5 and 12 pages in the history, 5 are listed; a setting of 0, or one above
  // 12, lists all 12.
  const int n = setting > 0 && setting < count ? setting : count;
  for (int k = 1; k <= n; ++k) {
    const uint32_t page = ex_history_page(k);
    // A history place without a page is skipped, not replaced, so fewer than n rows may appear.
    if (!page) continue;
    const std::string title = entry_title(page);
    const auto index =
        win::SendMessageA(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(title.c_str()));
    win::SendMessageA(list, win::LB_SETITEMDATA, static_cast<win::WPARAM>(index),
                      static_cast<win::LPARAM>(page));
  }
  if (resize) {
    win::RECT client{};
    win::GetClientRect(window, &client);
    win::MoveWindow(list, 0, 0, client.right, client.bottom, win::TRUE);
  }
}

void ex_recent_page_shown() {
  if (g_recent) ex_fill_recent(g_recent, win::GetDlgItem(g_recent, kRecentList), 0);
}

void ex_close_nav_windows() {
  if (g_find.window) dlg_close_modeless(g_find.window, kCancel, 0);
  if (g_recent) dlg_close_modeless(g_recent, kCancel, 0);
}

win::HWND ex_find_word_window() {
  return g_find.window;
}

win::HWND ex_recent_pages_window() {
  return g_recent;
}
