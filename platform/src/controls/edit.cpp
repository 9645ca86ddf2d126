// The EDIT class: single- and multi-line text with a selection, one level
// of undo, the clipboard, read-only and password forms, a limit, scrolling
// to the caret, EM_* requests and EN_* notifications.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "controls/controls_internal.h"
#include "win/clipboard.h"
#include "win/user_menu.h"

namespace win::ctl {
namespace {

constexpr size_t kDefaultLimit = 32767;

// The kind of the last change. snapshot joins neighbouring changes of the same kind into one undo
// step, except for Other, which starts a new step each time.
enum class Op { None, Typing, Deleting, Other };

// Positions are byte offsets into `text`, and a "\r\n" break counts as two. Code that changes
// `text`, `font` or `wrap` must set `lines_dirty`, since the line tables are rebuilt only on
// demand.
struct Edit : ControlState {
  std::string text;
  size_t anchor = 0;  // where the selection started
  size_t caret = 0;   // where it ends (the caret)
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focused = false;
  bool tracking = false;
  char password = 0;
  // One level of undo: the text and selection before the last change.
  bool can_undo = false;
  std::string undo_text;
  size_t undo_anchor = 0, undo_caret = 0;
  Op last_op = Op::None;
  // The caret after the last replacement; a run of typing continues only from this spot.
  size_t last_caret = 0;
  // Scrolling: the first visible line and the horizontal offset in pixels.
  size_t top_line = 0;
  int x_offset = 0;
  int margin_left = 1, margin_right = 1;
  // Line starts of a multi-line edit (lines end at "\r\n" or "\n").
  mutable std::vector<size_t> lines;
  // Runs parallel to `lines`. Both are mutable so that const readers can rebuild them through
  // line_starts.
  mutable std::vector<size_t> lengths;  // of each line, without its line break
  mutable bool lines_dirty = true;
  int wrap = 0;  // the width lines wrap at in pixels, 0 for none
  std::vector<int> tabs;
};

bool multiline(HWND w) {
  return (style_of(w) & ES_MULTILINE) != 0;
}

size_t sel_min(const Edit* e) {
  return std::min(e->anchor, e->caret);
}
size_t sel_max(const Edit* e) {
  return std::max(e->anchor, e->caret);
}

// Breaks the text into lines: at each line break and, when the edit wraps,
// after the last blank that still fits the width (or inside a word longer
// than the width). The blank stays at the end of its line.
void break_lines(const Edit* e) {
  // There is at least one line, even for empty text, and a final break opens an empty last line:
  // "ab\r\n" gives starts 0 and 4 with lengths 2 and 0.
  e->lines.clear();
  e->lengths.clear();
  size_t n = e->text.size();
  size_t start = 0;
  while (true) {
    size_t nl = e->text.find('\n', start);
    size_t end = nl == std::string::npos ? n : nl;
    // The '\r' before a '\n' is part of the break, so it is left out of the measured and reported
    // length.
    size_t hard_end = end > start && e->text[end - 1] == '\r' ? end - 1 : end;
    size_t pos = start;
    if (e->wrap > 0) {
      // With 6-pixel characters and a wrap of 30, "one two three" breaks at 0, 4 and 8. Five
      // characters fit at first, the cut falls back to just after the blank, and the last word is
      // exactly 30 wide, so it needs no further cut.
      while (text_width(e->font, e->text.data() + pos, hard_end - pos) > e->wrap) {
        const char* at = e->text.data() + pos;
        size_t len = hard_end - pos;
        // The most characters that fit the width (at least one).
        size_t k = char_at(e->font, at, len, e->wrap);
        while (k > 0 && text_width(e->font, at, k) > e->wrap) --k;
        while (k < len && text_width(e->font, at, k + 1) <= e->wrap) ++k;
        // At least one character is taken even when none fits; otherwise `pos` would not advance
        // and the loop would not end.
        size_t fit = pos + std::max<size_t>(1, k);
        size_t cut = fit;
        for (size_t k = fit; k > pos; --k)
          if (e->text[k - 1] == ' ' || e->text[k - 1] == '\t') {
            cut = k;
            break;
          }
        // Blanks right after the cut stay on this line too.
        while (cut < hard_end && e->text[cut] == ' ') ++cut;
        // Only blanks remained after the cut, so the rest is kept as one line rather than opening
        // an empty one.
        if (cut >= hard_end) break;
        e->lines.push_back(pos);
        e->lengths.push_back(cut - pos);
        pos = cut;
      }
    }
    e->lines.push_back(pos);
    e->lengths.push_back(hard_end - pos);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  e->lines_dirty = false;
}

const std::vector<size_t>& line_starts(const Edit* e) {
  // The returned reference is to the live table. It must not be held across a change to the text,
  // because the next rebuild overwrites it.
  if (e->lines_dirty) break_lines(e);
  return e->lines;
}

size_t line_of(const Edit* e, size_t pos) {
  const auto& ls = line_starts(e);
  return static_cast<size_t>(std::upper_bound(ls.begin(), ls.end(), pos) - ls.begin()) - 1;
}

// The length of a line without its line break.
size_t line_length(const Edit* e, size_t line) {
  // Called for its rebuild alone, so that `lengths` is current before it is read.
  line_starts(e);
  return line < e->lengths.size() ? e->lengths[line] : 0;
}

RECT format_rect(HWND w, const Edit* e) {
  RECT r;
  GetClientRect(w, &r);
  // The margins narrow the rectangle only at the sides; top and bottom stay those of the client
  // area.
  r.left += e->margin_left;
  r.right -= e->margin_right;
  return r;
}

// Where a line starts across the format rectangle: centred and right-aligned
// lines move in by the room they leave.
int align_x(HWND w, const Edit* e, size_t line) {
  DWORD a = style_of(w) & (ES_CENTER | ES_RIGHT);
  if (!a) return 0;
  RECT f = format_rect(w, e);
  int room =
      (f.right - f.left) - text_width(e->font, e->text.data() + line_starts(e)[line], line_length(e, line));
  // A line that fills or exceeds the width starts at the left edge, and x_offset does the rest.
  if (room <= 0) return 0;
  // Right alignment keeps one pixel free for the caret bar: 40 pixels of text in a width of 100
  // start at 59, which puts the caret at 99, still inside.
  return (a & ES_CENTER) ? room / 2 : room - 1;
}

int visible_lines(HWND w, const Edit* e) {
  RECT r = format_rect(w, e);
  int h = metrics(e->font).height;
  // Counts whole rows only, but at least one, so that paging and scrolling move even in a very low
  // window.
  return std::max(1, static_cast<int>((r.bottom - r.top) / h));
}

// The caret's x in the text of its line, in pixels from the line's start.
int caret_x(const Edit* e) {
  size_t line = line_of(e, e->caret);
  size_t start = line_starts(e)[line];
  return text_width(e->font, e->text.data() + start, e->caret - start);
}

// Changes the offsets only when the caret is out of view, and draws nothing itself; the caller
// sees to the repaint.
void scroll_to_caret(HWND w, Edit* e) {
  RECT r = format_rect(w, e);
  int width = std::max<int>(1, r.right - r.left);
  int x = caret_x(e);
  // Going left, the caret lands a quarter of the width in: at width 100 and x = 40 with an offset
  // of 80, the offset becomes 15.
  if (x < e->x_offset) e->x_offset = std::max(0, x - width / 4);
  // Going right, a single line puts the caret on the last pixel, while a multi-line edit leaves a
  // quarter of the width beyond it. For x = 150 and width 100, the offsets are 51 and 76.
  if (x > e->x_offset + width - 1) e->x_offset = x - width + 1 + width / 4 * (multiline(w) ? 1 : 0);
  if (multiline(w)) {
    size_t line = line_of(e, e->caret);
    size_t n = static_cast<size_t>(visible_lines(w, e));
    if (line < e->top_line) e->top_line = line;
    if (line >= e->top_line + n) e->top_line = line - n + 1;
  }
}

// A multi-line edit without horizontal scrolling wraps its lines at the
// width of its format rectangle.
void set_wrap(HWND w, Edit* e) {
  DWORD s = style_of(w);
  int wrap = 0;
  if ((s & ES_MULTILINE) && !(s & (ES_AUTOHSCROLL | WS_HSCROLL))) {
    RECT r = format_rect(w, e);
    wrap = std::max<int>(1, r.right - r.left);
  }
  // The line table is discarded only when the width really differs, since measuring the words
  // again is costly.
  if (wrap != e->wrap) {
    e->wrap = wrap;
    e->lines_dirty = true;
  }
}

// The edit's own vertical bar follows its lines and the first one shown.
void update_bar(HWND w, Edit* e) {
  if (!multiline(w) || !(style_of(w) & WS_VSCROLL)) return;
  // The range runs from 0 to the last line's index, and the page is the number of whole rows
  // shown.
  SCROLLINFO si{sizeof si,
                SIF_RANGE | SIF_PAGE | SIF_POS,
                0,
                static_cast<int>(line_starts(e).size()) - 1,
                static_cast<UINT>(visible_lines(w, e)),
                static_cast<int>(e->top_line),
                0};
  SetScrollInfo(w, SB_VERT, &si, redraw_on(w));
}

// The common end of edits made by replace_selection and undo. The lines are marked stale first,
// because scrolling and the bar look them up. EN_UPDATE goes out before the repaint is requested
// and EN_CHANGE after it.
void changed(HWND w, Edit* e) {
  e->lines_dirty = true;
  e->modified = true;
  scroll_to_caret(w, e);
  update_bar(w, e);
  notify(w, EN_UPDATE);
  repaint(w);
  notify(w, EN_CHANGE);
}

// Must run before the text is altered, as it stores the state to return to. Typing "abc" into an
// empty edit stores "" at the first letter; the other two find the same kind of change at the
// expected caret and keep it, so one undo removes all three.
void snapshot(Edit* e, Op op) {
  bool merge = op != Op::Other && op == e->last_op && e->caret == e->last_caret && e->can_undo;
  if (!merge) {
    e->undo_text = e->text;
    e->undo_anchor = e->anchor;
    e->undo_caret = e->caret;
    e->can_undo = true;
  }
  e->last_op = op;
}

// The text as it may go in: case, digits, the single line's first line.
bool filter(HWND w, std::string& in) {
  DWORD s = style_of(w);
  if (!multiline(w)) {
    // The cut comes before the digit test, so "12\r\nab" pasted into a single-line number edit
    // passes as "12".
    size_t br = in.find_first_of("\r\n");
    if (br != std::string::npos) in.resize(br);
  }
  if (s & ES_NUMBER) {
    // One character that is not a digit refuses the whole insertion: "12a" adds nothing.
    for (char c : in)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  for (char& c : in) {
    if (s & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return true;
}

// Replaces the selection; false when nothing could go in.
bool replace_selection(HWND w, Edit* e, std::string in, Op op, bool undoable) {
  if (!filter(w, in)) {
    MessageBeep(0);
    return false;
  }
  size_t a = sel_min(e), b = sel_max(e);
  // The selection's space counts as free: a limit of 10 with 8 characters, 3 of them selected,
  // leaves room for 5. The inner min keeps the unsigned subtraction from wrapping when the text is
  // already over the limit.
  size_t room = e->limit - std::min(e->limit, e->text.size() - (b - a));
  bool cut = false;
  if (in.size() > room) {
    in.resize(room);
    cut = true;
  }
  if (!multiline(w) && !(style_of(w) & ES_AUTOHSCROLL)) {
    // Without horizontal scrolling a single line holds what its width shows.
    RECT r = format_rect(w, e);
    int width = r.right - r.left;
    size_t keep = in.size();
    while (keep > 0 && text_width(e->font, nullptr, e->text.size() - (b - a) + keep) > width) --keep;
    if (keep < in.size()) {
      in.resize(keep);
      cut = true;
    }
  }
  // Sent before the part that fits goes in.
  if (cut) notify(w, EN_MAXTEXT);
  // With a selection, empty input still goes on and deletes it; this is how clear and the delete
  // keys work.
  if (in.empty() && a == b) return false;
  if (undoable)
    snapshot(e, op);
  else
    e->can_undo = false;
  e->text.replace(a, b - a, in);
  e->anchor = e->caret = a + in.size();
  // Noted for snapshot, which compares it with the caret at the next change.
  e->last_caret = e->caret;
  changed(w, e);
  return true;
}

bool readonly(HWND w) {
  return (style_of(w) & ES_READONLY) != 0;
}

void copy(HWND w, Edit* e) {
  // The password style blocks copying, and with it the copy half of cutting. An empty selection
  // leaves the clipboard as it is.
  if ((style_of(w) & ES_PASSWORD) || e->anchor == e->caret) return;
  clipboard_set_text(w, e->text.substr(sel_min(e), sel_max(e) - sel_min(e)));
}

void paste(HWND w, Edit* e) {
  std::string t;
  if (readonly(w) || !clipboard_get_text(w, &t)) return;
  // Goes in as Op::Other, so a paste is an undo step of its own and is subject to the same filter
  // and limit as typing.
  replace_selection(w, e, t, Op::Other, true);
}

void clear(HWND w, Edit* e) {
  if (readonly(w) || e->anchor == e->caret) return;
  replace_selection(w, e, "", Op::Other, true);
}

void undo(HWND w, Edit* e) {
  if (!e->can_undo || readonly(w)) return;
  // The present and stored texts trade places and can_undo stays set, which is what makes the
  // second undo a redo.
  std::swap(e->text, e->undo_text);
  size_t a = e->anchor, c = e->caret;
  e->anchor = e->undo_anchor;
  e->caret = e->undo_caret;
  // Undoing again puts the change back.
  e->undo_anchor = a;
  e->undo_caret = c;
  // Keeps typing after an undo from joining the run before it; the next change takes a new
  // snapshot.
  e->last_op = Op::Other;
  e->anchor = std::min(e->anchor, e->text.size());
  e->caret = std::min(e->caret, e->text.size());
  changed(w, e);
}

// Both ends are clamped to the text, and their order is kept, so the caret may lie before the
// anchor. Callers that need the caret in view scroll afterwards.
void set_sel(HWND w, Edit* e, size_t anchor, size_t caret) {
  e->anchor = std::min(anchor, e->text.size());
  e->caret = std::min(caret, e->text.size());
  // The caret never sits between CR and LF.
  if (e->caret > 0 && e->caret < e->text.size() && e->text[e->caret - 1] == '\r' && e->text[e->caret] == '\n')
    --e->caret;
  // Moving the selection ends a run of typing, so what is typed next can be undone separately.
  e->last_op = Op::None;
  repaint(w);
}

bool is_word_char(char c) {
  // Bytes from 0xC0 up count as part of a word whatever isalnum says of them. The casts matter, as
  // isalnum is undefined for negative values.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0xC0;
}

// Skips the separators before `p` and then the word before those: in "one two", 7 goes to 4 and 4
// goes to 0.
size_t word_left(const Edit* e, size_t p) {
  while (p > 0 && !is_word_char(e->text[p - 1])) --p;
  while (p > 0 && is_word_char(e->text[p - 1])) --p;
  return p;
}

// Skips the rest of the word and then the separators, landing on the start of the next word: in
// "one two", 0 goes to 4.
size_t word_right(const Edit* e, size_t p) {
  size_t n = e->text.size();
  while (p < n && is_word_char(e->text[p])) ++p;
  while (p < n && !is_word_char(e->text[p])) ++p;
  return p;
}

size_t step_left(const Edit* e, size_t p) {
  if (p == 0) return 0;
  // A "\r\n" pair is crossed in one step, so arrows and deletion do not split it.
  if (p >= 2 && e->text[p - 1] == '\n' && e->text[p - 2] == '\r') return p - 2;
  return p - 1;
}

size_t step_right(const Edit* e, size_t p) {
  size_t n = e->text.size();
  if (p >= n) return n;
  if (p + 1 < n && e->text[p] == '\r' && e->text[p + 1] == '\n') return p + 2;
  return p + 1;
}

// The position in `line` nearest to x pixels from the line's start.
size_t pos_in_line(const Edit* e, size_t line, int x) {
  size_t start = line_starts(e)[line];
  return start + char_at(e->font, e->text.data() + start, line_length(e, line), x);
}

size_t pos_from_point(HWND w, const Edit* e, int x, int y) {
  RECT r = format_rect(w, e);
  size_t line = 0;
  if (multiline(w)) {
    int h = metrics(e->font).height;
    // A point above the rectangle gives row -1, the line before the first visible one. Dragging
    // upwards therefore scrolls, since move_caret brings that line into view.
    int row = y < r.top ? -1 : static_cast<int>((y - r.top) / h);
    long l = static_cast<long>(e->top_line) + row;
    line = static_cast<size_t>(std::clamp<long>(l, 0, static_cast<long>(line_starts(e).size()) - 1));
  }
  // Reverses the shifts used in drawing, the margin, alignment and scroll offset, to get an x
  // within the line's text.
  return pos_in_line(e, line, x - r.left - align_x(w, e, line) + e->x_offset);
}

// Extending keeps the anchor and moves only the caret; otherwise both go to `to`. set_sel merely
// invalidates the window, so the scroll that follows is already in effect when it is painted.
void move_caret(HWND w, Edit* e, size_t to, bool extend) {
  if (extend)
    set_sel(w, e, e->anchor, to);
  else
    set_sel(w, e, to, to);
  scroll_to_caret(w, e);
}

void key_down(HWND w, Edit* e, WPARAM vk) {
  // The high bit of the key state says the key is down.
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  size_t line = line_of(e, e->caret);
  size_t n_lines = line_starts(e).size();
  switch (vk) {
    case VK_LEFT:
      // Without Shift or Ctrl, an arrow key collapses a selection to its edge on that side instead
      // of moving one character from the caret.
      if (!shift && e->anchor != e->caret && !ctrl)
        move_caret(w, e, sel_min(e), false);
      else
        move_caret(w, e, ctrl ? word_left(e, e->caret) : step_left(e, e->caret), shift);
      break;
    case VK_RIGHT:
      if (!shift && e->anchor != e->caret && !ctrl)
        move_caret(w, e, sel_max(e), false);
      else
        move_caret(w, e, ctrl ? word_right(e, e->caret) : step_right(e, e->caret), shift);
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multiline(w)) {
        // A single line takes Up like Left and Down like Right.
        key_down(w, e, vk == VK_UP || vk == VK_PRIOR ? VK_LEFT : VK_RIGHT);
        return;
      }
      long step = vk == VK_UP      ? -1
                  : vk == VK_DOWN  ? 1
                  : vk == VK_PRIOR ? -visible_lines(w, e)
                                   : visible_lines(w, e);
      // The target is held within the lines, so moving up from the first line or down from the
      // last stays there.
      long to = std::clamp<long>(static_cast<long>(line) + step, 0, static_cast<long>(n_lines) - 1);
      if (vk == VK_PRIOR || vk == VK_NEXT) {
        // The page keys move the view along with the caret, at most until the last page fills the
        // window: 100 lines with 10 visible stop at 90.
        long top = std::clamp<long>(static_cast<long>(e->top_line) + step, 0,
                                    std::max<long>(0, static_cast<long>(n_lines) - visible_lines(w, e)));
        e->top_line = static_cast<size_t>(top);
      }
      // The x is taken from the caret's present line at each key press; no earlier column is
      // remembered.
      move_caret(w, e, pos_in_line(e, static_cast<size_t>(to), caret_x(e)), shift);
      break;
    }
    case VK_HOME:
      move_caret(w, e, ctrl ? 0 : line_starts(e)[line], shift);
      break;
    case VK_END:
      move_caret(w, e, ctrl ? e->text.size() : line_starts(e)[line] + line_length(e, line), shift);
      break;
    case VK_DELETE:
      if (readonly(w)) break;
      if (shift) {
        // Shift+Delete cuts: the text must be copied before clear removes it.
        copy(w, e);
        clear(w, e);
      } else if (e->anchor == e->caret) {
        if (e->caret < e->text.size()) {
          // The next character is selected by moving the anchor, which leaves the caret in place,
          // so repeated Delete presses merge into one undo step. At the end of the text nothing
          // happens.
          e->anchor = step_right(e, e->caret);
          replace_selection(w, e, "", Op::Deleting, true);
        }
      } else {
        replace_selection(w, e, "", Op::Other, true);
      }
      break;
    case VK_INSERT:
      if (ctrl)
        copy(w, e);
      else if (shift)
        paste(w, e);
      break;
    default:
      break;
  }
}

// Ctrl combinations arrive here as control characters. They are handled before the read-only test,
// so selecting all and copying still work in a read-only edit.
void char_typed(HWND w, Edit* e, WPARAM wp) {
  unsigned char c = static_cast<unsigned char>(wp);
  switch (c) {
    case 1:  // Ctrl+A
      set_sel(w, e, 0, e->text.size());
      return;
    case 3:  // Ctrl+C
      copy(w, e);
      return;
    case 0x16:  // Ctrl+V
      paste(w, e);
      return;
    case 0x18:  // Ctrl+X
      if (!readonly(w)) {
        copy(w, e);
        clear(w, e);
      }
      return;
    case 0x1A:  // Ctrl+Z
      undo(w, e);
      return;
    default:
      break;
  }
  if (readonly(w)) {
    MessageBeep(0);
    return;
  }
  if (c == 8) {
    if (e->anchor == e->caret) {
      // At the start of the text there is nothing to the left to delete.
      if (e->caret == 0) return;
      e->anchor = step_left(e, e->caret);
      std::swap(e->anchor, e->caret);
      replace_selection(w, e, "", Op::Deleting, true);
    } else {
      replace_selection(w, e, "", Op::Other, true);
    }
    return;
  }
  if (c == '\r' || c == '\n') {
    // Return is stored as "\r\n" and forms its own undo step. A single-line edit ignores it.
    if (multiline(w)) replace_selection(w, e, "\r\n", Op::Other, true);
    return;
  }
  if (c == '\t') {
    if (multiline(w)) replace_selection(w, e, "\t", Op::Typing, true);
    return;
  }
  // The remaining control characters, such as Escape, are dropped without a beep.
  if (c < 0x20 || c == 0x7F) return;
  std::string one(1, static_cast<char>(c));
  if ((style_of(w) & ES_NUMBER) && !std::isdigit(c)) {
    MessageBeep(0);
    return;
  }
  replace_selection(w, e, one, Op::Typing, true);
}

void paint(HWND w, Edit* e, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  // Read-only and disabled edits ask the parent for static colours, as classic ones do, and show
  // gray text.
  bool gray = readonly(w) || !IsWindowEnabled(w);
  HBRUSH bg = parent_brush(w, dc, gray ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  fill_brush(dc, r, bg);
  RECT f = format_rect(w, e);
  Metrics m = metrics(e->font);
  // The reference stays valid through the loop because nothing in it marks the lines stale.
  const auto& ls = line_starts(e);
  size_t first = multiline(w) ? e->top_line : 0;
  // One more than the whole rows, so a partly visible line at the bottom is drawn too.
  size_t count = multiline(w) ? static_cast<size_t>(visible_lines(w, e)) + 1 : 1;
  bool show_sel = e->focused || (style_of(w) & ES_NOHIDESEL);
  for (size_t l = first; l < ls.size() && l < first + count; ++l) {
    int y = f.top + static_cast<int>(l - first) * m.height;
    size_t start = ls[l], len = line_length(e, l);
    std::string shown = e->text.substr(start, len);
    // Each character is replaced by one password character, so offsets into the line still fit
    // `shown`.
    if (e->password) shown.assign(len, e->password);
    int left = f.left - e->x_offset + align_x(w, e, l);
    // The left side may lie outside the margin when scrolled, so that the text keeps its place;
    // only the right side is held to the rectangle.
    RECT tr{left, y, f.right, y + m.height};
    draw_text(dc, e->font, tr, shown, 0x820 /* one line, no prefix */,
              gray ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if (show_sel && e->anchor != e->caret) {
      // The selected part again, in the highlight colours.
      size_t a = std::max(sel_min(e), start), b = std::min(sel_max(e), start + len);
      if (a < b) {
        int x0 = left + text_width(e->font, shown.data(), a - start);
        int x1 = left + text_width(e->font, shown.data(), b - start);
        fill(dc, {std::max<LONG>(x0, f.left), y, std::min<LONG>(x1, f.right), y + m.height}, COLOR_HIGHLIGHT);
        RECT sr{x0, y, std::min<LONG>(x1, f.right), y + m.height};
        draw_text(dc, e->font, sr, shown.substr(a - start, b - a), 0x820, COLOR_HIGHLIGHTTEXT);
      }
    }
  }
  // No bar is drawn while text is selected; the highlight shows the position instead.
  if (e->focused && e->anchor == e->caret) {
    // The caret: a one-pixel bar.
    size_t line = line_of(e, e->caret);
    if (line >= first && line < first + count) {
      int x = f.left - e->x_offset + align_x(w, e, line) + caret_x(e);
      int y = f.top + static_cast<int>(line - first) * m.height;
      if (x >= f.left && x < f.right) fill(dc, {x, y, x + 1, y + m.height}, COLOR_WINDOWTEXT);
    }
  }
}

// The edit's own menu of the right button (or Shift+F10).
void context_menu(HWND w, Edit* e, LPARAM lp) {
  enum : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };
  bool ro = readonly(w), sel = e->anchor != e->caret, pw = (style_of(w) & ES_PASSWORD) != 0;
  HMENU m = CreatePopupMenu();
  auto add = [&](UINT id, const char* text, bool on) {
    AppendMenuA(m, MF_STRING | (on ? 0 : MF_GRAYED), id, text);
  };
  // Undo, cut, paste and delete are grayed in a read-only edit; cut and copy are grayed for the
  // password style too, matching what copy refuses.
  add(kUndo, "&Undo", e->can_undo && !ro);
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  add(kCut, "Cu&t", sel && !ro && !pw);
  add(kCopy, "&Copy", sel && !pw);
  add(kPaste, "&Paste", !ro && IsClipboardFormatAvailable(CF_TEXT));
  add(kDelete, "&Delete", sel && !ro);
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  add(kSelectAll, "Select &All", !e->text.empty());
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  // -1 marks a menu opened from the keyboard, which has no mouse position, so the menu goes to the
  // caret instead. EM_POSFROMCHAR answers in client coordinates and must be converted.
  if (lp == -1) {
    LRESULT at = SendMessageA(w, EM_POSFROMCHAR, e->caret, 0);
    p = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(w, &p);
  }
  // The menu returns the chosen id instead of sending a command; 0, when it is dismissed, falls
  // through to the default below.
  UINT cmd = static_cast<UINT>(
      TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, w, nullptr));
  DestroyMenu(m);
  // Messages were dispatched while the menu was open and the edit may have been destroyed, so its
  // state is looked up again before use.
  if (!(e = get<Edit>(w))) return;
  switch (cmd) {
    case kUndo:
      undo(w, e);
      break;
    case kCut:
      copy(w, e);
      clear(w, e);
      break;
    case kCopy:
      copy(w, e);
      break;
    case kPaste:
      paste(w, e);
      break;
    case kDelete:
      clear(w, e);
      break;
    case kSelectAll:
      set_sel(w, e, 0, e->text.size());
      break;
    default:
      break;
  }
}

// The first two bytes of the buffer hold its capacity and are read before the copy overwrites
// them. No terminator is added: "hello" into a buffer of 10 returns 5 and writes five bytes. A
// line past the end returns 0.
LRESULT get_line(Edit* e, size_t line, char* buffer) {
  if (!buffer) return 0;
  WORD size;
  std::memcpy(&size, buffer, 2);
  if (line >= line_starts(e).size()) return 0;
  size_t len = std::min<size_t>(line_length(e, line), size);
  std::memcpy(buffer, e->text.data() + line_starts(e)[line], len);
  return static_cast<LRESULT>(len);
}

}  // namespace

LRESULT edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // The frame comes first: WM_PAINT is passed on after the border is drawn, and messages that were
  // fully handled stop here.
  if (nc_message(w, msg, wp, lp)) return 0;
  Edit* e = ensure<Edit>(w);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      // A name that is an integer resource is not a string pointer and must not be read as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = cs->lpszName;
      if (!multiline(w)) {
        size_t br = e->text.find_first_of("\r\n");
        if (br != std::string::npos) e->text.resize(br);
      }
      if (style_of(w) & ES_PASSWORD) e->password = '*';
      // Multi-line edits start practically without a limit; single-line ones keep kDefaultLimit.
      if (multiline(w)) e->limit = 0xFFFFFFFFu;
      return DefWindowProcA(w, msg, wp, lp);
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      auto* m = reinterpret_cast<const MSG*>(lp);
      // Only a Return key press in an edit with ES_WANTRETURN claims all keys, so otherwise the
      // dialog can use Return for its default button.
      if (multiline(w) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
          (style_of(w) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      std::string t = lp ? reinterpret_cast<const char*>(lp) : "";
      if (!multiline(w)) {
        size_t br = t.find_first_of("\r\n");
        if (br != std::string::npos) t.resize(br);
      }
      // The text is set directly, so the limit and the digit and case styles do not apply, and the
      // undo step is dropped.
      e->text = t;
      e->anchor = e->caret = 0;
      e->can_undo = false;
      e->last_op = Op::None;
      e->top_line = 0;
      e->x_offset = 0;
      e->lines_dirty = true;
      update_bar(w, e);
      notify(w, EN_UPDATE);
      repaint(w);
      // Cleared before EN_CHANGE, so a handler that asks EM_GETMODIFY then gets false.
      e->modified = false;
      notify(w, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lp);
      if (!out || wp == 0) return 0;
      // One byte of the buffer is kept for the terminator: a size of 4 and the text "hello" give
      // "hel" and return 3.
      size_t n = std::min(e->text.size(), static_cast<size_t>(wp - 1));
      std::memcpy(out, e->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e->text.size());
    case EM_GETSEL: {
      DWORD a = static_cast<DWORD>(sel_min(e)), b = static_cast<DWORD>(sel_max(e));
      if (wp) *reinterpret_cast<DWORD*>(wp) = a;
      if (lp) *reinterpret_cast<DWORD*>(lp) = b;
      // The packed result holds 16 bits for each end and stops at 0xFFFF; the pointers receive the
      // full values.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)),
                                           static_cast<WORD>(std::min<DWORD>(b, 0xFFFF))));
    }
    case EM_SETSEL: {
      // Narrowing through int turns 0xFFFFFFFF back into -1 before the sign is tested.
      long a = static_cast<long>(static_cast<int>(wp)), b = static_cast<long>(static_cast<int>(lp));
      size_t n = e->text.size();
      if (a < 0) {
        set_sel(w, e, e->caret, e->caret);  // no selection, the caret stays
        return 0;
      }
      size_t sa = std::min<size_t>(static_cast<size_t>(a), n);
      // A negative end means the end of the text, so 0 and -1 select everything and leave the
      // caret last.
      size_t sb = b < 0 ? n : std::min<size_t>(static_cast<size_t>(b), n);
      set_sel(w, e, sa, sb);
      return 0;
    }
    case EM_REPLACESEL: {
      if (!lp) return 0;
      // Read-only is not checked here, so a program can still write into such an edit. wParam says
      // whether the change can be undone.
      replace_selection(w, e, reinterpret_cast<const char*>(lp), Op::Other, wp != 0);
      return 0;
    }
    case EM_SCROLLCARET:
      scroll_to_caret(w, e);
      update_bar(w, e);
      repaint(w);
      return TRUE;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit, not for an empty edit. Text already longer is kept.
      e->limit = wp ? static_cast<size_t>(wp) : (multiline(w) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
    case EM_GETMODIFY:
      return e->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      e->modified = wp != 0;
      return 0;
    case EM_CANUNDO:
      return e->can_undo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: {
      // Worked out beforehand, because undo leaves can_undo set and so gives no sign of whether it
      // did anything.
      bool could = e->can_undo && !readonly(w);
      undo(w, e);
      return could ? TRUE : FALSE;
    }
    case EM_EMPTYUNDOBUFFER:
      e->can_undo = false;
      e->undo_text.clear();
      return 0;
    case WM_CUT:
      if (!readonly(w)) {
        copy(w, e);
        clear(w, e);
      }
      return 0;
    case WM_COPY:
      copy(w, e);
      return 0;
    case WM_PASTE:
      paste(w, e);
      return 0;
    case WM_CLEAR:
      clear(w, e);
      return 0;
    case EM_SETREADONLY: {
      DWORD s = style_of(w);
      // The style bit is the only record of read-only; readonly reads it at each use.
      SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(wp ? (s | ES_READONLY) : (s & ~ES_READONLY)));
      repaint(w);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      e->password = static_cast<char>(wp);
      repaint(w);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(e->password);
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(multiline(w) ? line_starts(e).size() : 1);
    case EM_LINEINDEX: {
      long line = static_cast<int>(wp);
      // A negative index asks for the caret's line.
      if (line < 0) line = static_cast<long>(line_of(e, e->caret));
      if (static_cast<size_t>(line) >= line_starts(e).size()) return -1;
      return static_cast<LRESULT>(line_starts(e)[static_cast<size_t>(line)]);
    }
    case EM_LINELENGTH: {
      long pos = static_cast<int>(wp);
      if (pos < 0) {
        // The unselected part of the lines the selection touches.
        size_t a = line_of(e, sel_min(e)), b = line_of(e, sel_max(e));
        // For a selection of 2 to 5 in an 11-character line, this is 2 before it and 6 after it, 8
        // in all.
        return static_cast<LRESULT>((sel_min(e) - line_starts(e)[a]) +
                                    (line_starts(e)[b] + line_length(e, b) - sel_max(e)));
      }
      return static_cast<LRESULT>(
          line_length(e, line_of(e, std::min(static_cast<size_t>(pos), e->text.size()))));
    }
    case EM_LINEFROMCHAR: {
      long pos = static_cast<int>(wp);
      // A negative position means the start of the selection, which is not necessarily the caret.
      size_t p = pos < 0 ? sel_min(e) : std::min(static_cast<size_t>(pos), e->text.size());
      return static_cast<LRESULT>(line_of(e, p));
    }
    case EM_GETLINE:
      return get_line(e, multiline(w) ? static_cast<size_t>(wp) : 0, reinterpret_cast<char*>(lp));
    case EM_GETFIRSTVISIBLELINE:
      // A single line has no rows to report, so it answers with the first visible character
      // instead.
      return multiline(w)
                 ? static_cast<LRESULT>(e->top_line)
                 : static_cast<LRESULT>(char_at(e->font, e->text.data(), e->text.size(), e->x_offset));
    case EM_LINESCROLL: {
      if (!multiline(w)) return FALSE;
      long lines = static_cast<long>(line_starts(e).size());
      // Scrolls until only the last line is left at the top, further than EM_SCROLL, which stops
      // at a full last page.
      long top = std::clamp<long>(static_cast<long>(e->top_line) + static_cast<long>(static_cast<int>(lp)), 0,
                                  std::max<long>(0, lines - 1));
      e->top_line = static_cast<size_t>(top);
      e->x_offset = std::max(0, e->x_offset + static_cast<int>(wp) * metrics(e->font).avg_width);
      update_bar(w, e);
      repaint(w);
      return TRUE;
    }
    case EM_SCROLL: {
      if (!multiline(w)) return FALSE;
      long page = visible_lines(w, e);
      long d = wp == SB_LINEUP     ? -1
               : wp == SB_LINEDOWN ? 1
               : wp == SB_PAGEUP   ? -page
               : wp == SB_PAGEDOWN ? page
                                   : 0;
      long lines = static_cast<long>(line_starts(e).size());
      long before = static_cast<long>(e->top_line);
      long top = std::clamp<long>(before + d, 0, std::max<long>(0, lines - page));
      e->top_line = static_cast<size_t>(top);
      update_bar(w, e);
      repaint(w);
      // The low word is the signed number of lines really moved, which is smaller than asked for
      // at either end and 0 for other codes.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(static_cast<SHORT>(top - before)), TRUE));
    }
    case WM_VSCROLL:
      if (LOWORD(wp) == SB_THUMBPOSITION || LOWORD(wp) == SB_THUMBTRACK) {
        // Thumb positions carry the line in the high word and are clamped to the last line; other
        // scroll codes go through EM_SCROLL.
        e->top_line = std::min<size_t>(HIWORD(wp), line_starts(e).size() - 1);
        update_bar(w, e);
        repaint(w);
        return 0;
      }
      SendMessageA(w, EM_SCROLL, LOWORD(wp), 0);
      return 0;
    case EM_GETRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = format_rect(w, e);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lp) {
        RECT c;
        GetClientRect(w, &c);
        const RECT& r = *reinterpret_cast<const RECT*>(lp);
        // Only the sides of the rectangle are kept, as margins against the client area; negative
        // ones become 0. The wrap width follows from them.
        e->margin_left = std::max<int>(0, r.left - c.left);
        e->margin_right = std::max<int>(0, c.right - r.right);
        set_wrap(w, e);
        if (msg == EM_SETRECT) repaint(w);
      }
      return 0;
    case EM_SETMARGINS:
      // Bit 1 selects the left margin from the low word and bit 2 the right one from the high
      // word; a margin not flagged keeps its value.
      if (wp & 1) e->margin_left = LOWORD(static_cast<uintptr_t>(lp));
      if (wp & 2) e->margin_right = HIWORD(static_cast<uintptr_t>(lp));
      repaint(w);
      return 0;
    case EM_GETMARGINS:
      return static_cast<LRESULT>(
          MAKELONG(static_cast<WORD>(e->margin_left), static_cast<WORD>(e->margin_right)));
    case EM_POSFROMCHAR: {
      size_t p = std::min<size_t>(wp, e->text.size());
      RECT f = format_rect(w, e);
      size_t line = line_of(e, p);
      size_t start = line_starts(e)[line];
      int x =
          f.left - e->x_offset + align_x(w, e, line) + text_width(e->font, e->text.data() + start, p - start);
      // Lines above the first visible one get a negative y, so the difference is taken in signed
      // numbers.
      int y = f.top + (static_cast<int>(line) - static_cast<int>(e->top_line)) * metrics(e->font).height;
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    case EM_CHARFROMPOS: {
      size_t p = pos_from_point(w, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(p), static_cast<WORD>(line_of(e, p))));
    }
    case EM_SETTABSTOPS: {
      e->tabs.clear();
      const int* t = reinterpret_cast<const int*>(lp);
      for (WPARAM i = 0; t && i < wp; ++i) e->tabs.push_back(t[i]);
      return TRUE;
    }
    case EM_FMTLINES:
    case EM_GETHANDLE:
    case EM_SETHANDLE:
      return 0;

    case WM_KEYDOWN:
      // The field of a combo box leaves Up, Down and F4 to the combo box.
      if ((wp == VK_UP || wp == VK_DOWN || wp == VK_F4 || wp == VK_PRIOR || wp == VK_NEXT) && !multiline(w) &&
          is_combo(GetParent(w))) {
        // Sent to the combo box, which then decides what the key does; the edit's own caret stays
        // put.
        SendMessageA(GetParent(w), WM_KEYDOWN, wp, lp);
        return 0;
      }
      key_down(w, e, wp);
      return 0;
    case WM_CONTEXTMENU:
      if (GetFocus() != w) SetFocus(w);
      if ((e = get<Edit>(w))) context_menu(w, e, lp);
      return 0;
    case WM_CHAR:
      char_typed(w, e, wp);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != w) SetFocus(w);
      // Taking the focus notifies the parent, whose handler may destroy the edit, so the state is
      // fetched again.
      if (!(e = get<Edit>(w))) return 0;
      // The capture keeps mouse moves coming while the drag is outside the window, so the
      // selection can go on growing.
      SetCapture(w);
      e->tracking = true;
      size_t p = pos_from_point(w, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      move_caret(w, e, p, (wp & MK_SHIFT) != 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Moves count only during a drag that began here.
      if (e->tracking) move_caret(w, e, pos_from_point(w, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->tracking) {
        // Cleared before the capture is released, because releasing it sends WM_CAPTURECHANGED
        // back to this procedure.
        e->tracking = false;
        if (GetCapture() == w) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      size_t p = pos_from_point(w, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // Grows from the clicked position in both directions over word characters. A spot with none
      // on either side leaves an empty selection.
      size_t a = p, b = p;
      while (a > 0 && is_word_char(e->text[a - 1])) --a;
      while (b < e->text.size() && is_word_char(e->text[b])) ++b;
      set_sel(w, e, a, b);
      return 0;
    }
    case WM_CAPTURECHANGED:
      e->tracking = false;
      return 0;
    case WM_SETFOCUS:
      e->focused = true;
      repaint(w);
      notify(w, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = false;
      repaint(w);
      notify(w, EN_KILLFOCUS);
      return 0;
    case WM_CREATE:
    case WM_SIZE:
      // The wrap width comes first, since the caret's line depends on it, and the bar last, since
      // it shows the top line that scrolling chose.
      set_wrap(w, e);
      scroll_to_caret(w, e);
      update_bar(w, e);
      return DefWindowProcA(w, msg, wp, lp);
    case WM_ENABLE:
      repaint(w);
      return 0;
    case WM_SETFONT:
      e->font = HFONT(static_cast<uint32_t>(wp));
      // Line breaks were measured with the earlier font. The handle is only stored, and the edit
      // does not delete it.
      e->lines_dirty = true;
      if (lp) repaint(w);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(e->font.v);
    case WM_SETREDRAW:
      // Passed on first, so that update_bar sees the new redraw setting.
      DefWindowProcA(w, msg, wp, lp);
      // Drawing on again: what changed meanwhile shows.
      if (wp) {
        update_bar(w, e);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case WM_ERASEBKGND:
      // Erasing is reported as done, because paint fills the whole client area with the parent's
      // brush.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      paint(w, e, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      // Frees the state that `e` points to, so nothing after this line may use it.
      drop_state(w);
      return DefWindowProcA(w, msg, wp, lp);
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

}  // namespace win::ctl
