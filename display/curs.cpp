// Cursors by number (see curs.h): the standard handles, each file's custom
// handles made from its stored cursor items, what is on screen and what the
// piece chose, and the hide count.
#include "display/curs.h"

#include <algorithm>
#include <map>
#include <vector>

#include "display/cursfile.h"
#include "frame/le.h"
#include "store/ndhooks.h"
#include "win/gdi_bitmap.h"
#include "win/kernel.h"

namespace {

// The cursor state shared by the functions here, made by curs_init and deleted by curs_shutdown.
// Before and after that g_state is null, and the functions that use it return early. Custom
// handles belong to the map and are destroyed with their file's entry; the standard ones are
// shared and are not destroyed.
struct CursState {
  // The reference last put on screen, which may be a temporary one that differs from the chosen
  // cursor.
  CursorRef current;
  // What curs_restore brings back.
  CursorRef chosen;
  // Below zero the cursor is hidden; curs_hide brings the count to -1 and curs_show to 0.
  int16_t hide = 0;
  win::HCURSOR standard[CURS_STANDARD_COUNT];
  std::map<int, std::vector<win::HCURSOR>> custom;  // by file; [index - 1]
};
CursState* g_state = nullptr;

// Program cursor resources of the standard numbers that are not the system's.
int standard_resource(int number) {
  switch (number) {
    case CURS_CROSS:
      return 123;
    case CURS_PLUS:
      return 122;
    case CURS_BLANK:
      return 120;
    case CURS_HAND:
      return 121;
    default:
      // The remaining standard numbers come from the system, and load_standard handles them before
      // it gets here.
      return 0;
  }
}

win::HCURSOR load_standard(int number) {
  switch (number) {
    case CURS_ARROW:
      // A null instance asks for the system's own cursor rather than one from the program's
      // resources.
      return win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
    case CURS_IBEAM:
      return win::LoadCursorA(win::HINSTANCE(), win::IDC_IBEAM);
    case CURS_WAIT:
      return win::LoadCursorA(win::HINSTANCE(), win::IDC_WAIT);
    default:
      return win::LoadCursorA(win::GetModuleHandleA(nullptr),
                              win::MAKEINTRESOURCE(standard_resource(number)));
  }
}

int current_file() {
  const NdFileHooks& h = nd_file_hooks();
  // The hook may not be set yet; file 0 then stands for no file.
  return h.current_file ? h.current_file() : 0;
}

void hide_level() {
  // The count drops before the test, so a call at 0 hides at once. Setting a null cursor removes
  // it from the screen.
  if (--g_state->hide < 0) win::SetCursor(win::HCURSOR());
}

void show_level() {
  // Counts up only while hidden, and the chosen cursor returns at the step from -1 to 0.
  if (g_state->hide < 0 && ++g_state->hide == 0) curs_restore();
}

// Standard numbers show their own handle; a missing one changes nothing.
bool show_standard(int number) {
  win::HCURSOR h = g_state->standard[number];
  if (!h) return false;
  win::SetCursor(h);
  return true;
}

}  // namespace

int curs_number_from_index(int32_t kind, int32_t value) {
  // Only the index in the low word survives; the file in the high word is lost. Value 0x00020003
  // gives CURS_CUSTOM_BASE + 3.
  if (kind == 1) return (value & 0xFFFF) + CURS_CUSTOM_BASE;
  // The low 16 bits are read as signed, so a stored 0xFFFF comes back as -1, the reverse of the
  // mask in curs_ref_from_number.
  return static_cast<int16_t>(value);
}

CursorRef curs_ref_from_number(int file, int number) {
  // The file goes into the high word and the index, counted from 1, into the low word. File 2 and
  // CURS_CUSTOM_BASE + 3 give 2 * 65536 + 3 = 0x00020003, which curs_handle splits again.
  if (number > CURS_CUSTOM_BASE) return {1, file * 65536 + (number - CURS_CUSTOM_BASE)};
  if (number <= CURS_HAND) return {0, number & 0xFFFF};
  // Numbers between the last standard cursor and the first custom one name nothing, so they fall
  // back to standard number 0.
  return {0, 0};
}

bool curs_same_ref(CursorRef a, CursorRef b) {
  return a.kind == b.kind && a.value == b.value;
}

int curs_init() {
  // A second call keeps the existing state and its handles.
  if (g_state) return 1;
  g_state = new (std::nothrow) CursState();
  if (!g_state) return 0;
  for (int n = 0; n < CURS_STANDARD_COUNT; ++n) g_state->standard[n] = load_standard(n);
  curs_install_file_hooks();
  return 1;
}

void curs_shutdown() {
  if (!g_state) return;
  // curs_free_file_cursors erases from the map, which would invalidate an iterator in use, so the
  // file numbers are collected first.
  std::vector<int> files;
  for (const auto& entry : g_state->custom) files.push_back(entry.first);
  for (int f : files) curs_free_file_cursors(f);
  // The standard handles are shared ones of the system or the program.
  for (win::HCURSOR& h : g_state->standard) h = win::HCURSOR();
  delete g_state;
  g_state = nullptr;
}

int curs_set_cursor(int number) {
  if (!g_state) return 0;
  const int previous = curs_number_from_index(g_state->current.kind, g_state->current.value);
  if (curs_is_standard(number)) {
    // Without a handle the screen does not change, so the recorded current cursor must not change
    // either.
    if (!show_standard(number)) return previous;
  } else {
    curs_set_resource(number);
  }
  g_state->current = curs_ref_from_number(0, number);
  // The returned number does not carry a custom cursor's file. A caller that wants to put a custom
  // cursor back needs the reference from curs_set_ref instead.
  return previous;
}

CursorRef curs_set_ref(int32_t kind, int32_t value) {
  if (!g_state) return {};
  const CursorRef previous = g_state->current;
  // Standard references are left to the branches below, so the handle lookup serves custom cursors
  // here.
  win::HCURSOR h = kind == 1 ? curs_handle(kind, value) : win::HCURSOR();
  const int number = curs_number_from_index(kind, value);
  if (h) {
    win::SetCursor(h);
  } else if (kind != 1 && curs_is_standard(number)) {
    // A standard reference is shown by its own handle, as by number.
    show_standard(number);
  } else if (!curs_set_resource(number)) {
    // A custom cursor without a handle (its item damaged, its file's
    // cursors not loaded) shows the arrow rather than keeping the last one.
    show_standard(CURS_ARROW);
  }
  // The requested reference is recorded even when the arrow stood in for it, so curs_current_ref
  // returns what was asked for.
  g_state->current = {kind, value};
  return previous;
}

CursorRef curs_current_ref() {
  return g_state ? g_state->current : CursorRef{};
}

// Records the choice without touching the screen; curs_restore is what shows it.
CursorRef curs_set_chosen(int32_t kind, int32_t value) {
  if (!g_state) return {};
  const CursorRef previous = g_state->chosen;
  g_state->chosen = {kind, value};
  return previous;
}

CursorRef curs_chosen_ref() {
  return g_state ? g_state->chosen : CursorRef{};
}

void curs_restore() {
  if (!g_state) return;
  // While hidden, the chosen cursor must not appear. It is shown later, when the count returns to
  // 0.
  if (g_state->hide < 0) {
    win::SetCursor(win::HCURSOR());
    return;
  }
  const CursorRef c = g_state->chosen;
  if (c.kind == 1) {
    curs_set_ref(c.kind, c.value);
  } else {
    curs_set_cursor(curs_number_from_index(c.kind, c.value));
  }
}

void curs_hide() {
  // Ends at exactly -1 from any count. From -3 it counts up to -2 and -1 without reaching 0, so
  // nothing is shown on the way; from 0 one step hides the cursor. Repeated hides therefore do not
  // add up, and a single curs_show undoes them.
  if (!g_state) return;
  while (g_state->hide < -1) show_level();
  while (g_state->hide >= 0) hide_level();
}

void curs_show() {
  // Ends at exactly 0. Coming from below, the last step restores the chosen cursor; at 0 already,
  // nothing is redrawn.
  if (!g_state) return;
  while (g_state->hide > 0) hide_level();
  while (g_state->hide < 0) show_level();
}

void curs_reset_hidden() {
  // Resets the count alone and does not redraw; a caller that wants the cursor back calls
  // curs_restore.
  if (g_state) g_state->hide = 0;
}

int curs_hide_count() {
  return g_state ? g_state->hide : 0;
}

int32_t curs_fn_show_cursor(int32_t argument) {
  if (argument) {
    curs_show();
  } else {
    curs_hide();
  }
  return 0;
}

int32_t curs_fn_set_cursor(int32_t argument) {
  if (!g_state) return 0;
  // A custom number applies to the current file, so the same number gives different references in
  // different files.
  const CursorRef ref = curs_ref_from_number(current_file(), argument);
  // A temporary cursor on screen (a response area's) is left alone: the new
  // choice shows when that one is restored.
  const bool showing_chosen = curs_same_ref(g_state->current, g_state->chosen);
  // The comparison above has to come before this call, which replaces the chosen reference it
  // looks at.
  const CursorRef previous = curs_set_chosen(ref.kind, ref.value);
  if (showing_chosen && g_state->hide >= 0) curs_restore();
  // The previous choice is returned as a plain number, without its file.
  return curs_number_from_index(previous.kind, previous.value);
}

int curs_set_resource(int id) {
  win::HCURSOR h = win::LoadCursorA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(id));
  // The program's own resources come first, then the system's cursors with the same id.
  if (!h) h = win::LoadCursorA(win::HINSTANCE(), win::MAKEINTRESOURCE(id));
  if (!h) return 0;
  win::SetCursor(h);
  return 1;
}

// Bypasses the recorded current reference: the previous handle comes from the system, and the
// caller can pass it back to restore the cursor.
win::HCURSOR curs_set_handle(int id, win::HCURSOR handle) {
  win::HCURSOR previous = win::GetCursor();
  if (handle) {
    win::SetCursor(handle);
  } else {
    curs_set_resource(id);
  }
  return previous;
}

win::HCURSOR curs_handle(int32_t kind, int32_t value) {
  if (!g_state) return win::HCURSOR();
  if (kind == 0) return curs_is_standard(value) ? g_state->standard[value] : win::HCURSOR();
  // The cast to unsigned makes the shift bring in zeros, so a file number with its top bit set
  // does not turn negative.
  auto it = g_state->custom.find(static_cast<int>(static_cast<uint32_t>(value) >> 16));
  const int index = value & 0xFFFF;
  if (it == g_state->custom.end() || index < 1 || static_cast<size_t>(index) > it->second.size())
    return win::HCURSOR();
  // Indexes count from 1 and the vector from 0: value 0x00020003 is element 2 of file 2's list.
  // The handle still belongs to the map, so callers must not destroy it, and it ends with
  // curs_free_file_cursors.
  return it->second[static_cast<size_t>(index) - 1];
}

bool curs_is_standard(int number) {
  return number >= 0 && number < CURS_STANDARD_COUNT;
}

namespace {

// Carries the target list through the untyped user pointer of curs_for_each_item to load_one.
struct LoadState {
  std::vector<win::HCURSOR>* list;
};

int load_one(int index, const uint8_t* item, uint32_t length, uint16_t, void* user) {
  auto* s = static_cast<LoadState*>(user);
  // The list grows to the item's index, and skipped positions hold null handles. If item 3 comes
  // first, the list gets three places and the first two stay empty until their items arrive. A
  // damaged item also leaves a null handle, so later indexes do not shift.
  if (s->list->size() < static_cast<size_t>(index)) s->list->resize(static_cast<size_t>(index));
  (*s->list)[static_cast<size_t>(index) - 1] = curs_item_handle(item, length);
  return 1;
}

}  // namespace

void curs_load_file_cursors(int file) {
  if (!g_state) return;
  // The entry is created even when the file has no cursor items. Handles already in the list would
  // be overwritten without being destroyed, so a file that is loaded again must be freed first, as
  // curs_reload_file_cursors does.
  std::vector<win::HCURSOR>& list = g_state->custom[file];
  LoadState s{&list};
  curs_for_each_item(file, load_one, &s);
}

void curs_free_file_cursors(int file) {
  if (!g_state) return;
  auto it = g_state->custom.find(file);
  if (it == g_state->custom.end()) return;
  for (win::HCURSOR h : it->second) {
    // Places left by gaps or damaged items hold null handles and are skipped.
    if (h) win::DestroyCursor(h);
  }
  g_state->custom.erase(it);
  // The current reference must not go on naming a cursor of this file, whose handles have just
  // been destroyed. The chosen reference is kept.
  if (g_state->current.kind == 1 &&
      (static_cast<uint32_t>(g_state->current.value) >> 16) == static_cast<uint32_t>(file))
    g_state->current = CursorRef{};
}

void curs_reload_file_cursors(int file) {
  // A file whose handles were never made (a new one) gets them now.
  if (!g_state) return;
  // Freeing comes before loading because load_one replaces list entries without destroying them.
  curs_free_file_cursors(file);
  curs_load_file_cursors(file);
}

// Visits the standard cursors or those of one file in order of number, and stops at the first
// visit that returns false, giving that cursor's reference. The visitor may receive null handles,
// for damaged items for instance.
CursorRef curs_for_each(CursVisit visit, void* user, bool custom, int file) {
  if (!g_state || !visit) return {};
  if (!custom) {
    for (int n = 0; n < CURS_STANDARD_COUNT; ++n) {
      if (!visit(0, n, g_state->standard[n], user)) return {0, n};
    }
    return {};
  }
  auto it = g_state->custom.find(file);
  if (it == g_state->custom.end()) return {};
  for (size_t i = 0; i < it->second.size(); ++i) {
    const int32_t value = file * 65536 + static_cast<int32_t>(i + 1);
    if (!visit(1, value, it->second[i], user)) return {1, value};
  }
  return {};
}

win::HCURSOR curs_item_handle(const uint8_t* item, uint32_t length) {
  // The head is read without further checks below, so its length is tested first.
  if (!item || length < CURS_ITEM_HEAD) return win::HCURSOR();
  const int hot_x = le_get16s(item), hot_y = le_get16s(item + 2);
  const int width = le_get16s(item + 4), height = le_get16s(item + 6), bits = le_get16s(item + 8);
  // The width must be a whole number of bytes and the planes monochrome. The limits also bound the
  // plane sizes computed next.
  if (width < 8 || width > 256 || height < 1 || height > 256 || width % 8 != 0 || bits != 1)
    return win::HCURSOR();
  const size_t row = static_cast<size_t>(width) / 8;
  const size_t plane = row * static_cast<size_t>(height);
  // The head length was checked above, so this subtraction cannot wrap. Both planes must be
  // complete: a 32 by 32 cursor needs 2 * 128 bytes after the head.
  if (length - CURS_ITEM_HEAD < 2 * plane) return win::HCURSOR();
  // The system wants rows padded to two bytes.
  const size_t padded = (row + 1) & ~size_t{1};
  // A width of 24 has 3-byte rows that become 4 bytes here, while a width of 32 keeps its 4. The
  // vectors start out zeroed, so the padding bytes are 0.
  std::vector<uint8_t> and_plane(padded * static_cast<size_t>(height)), xor_plane(and_plane.size());
  const uint8_t* a = item + CURS_ITEM_HEAD;
  const uint8_t* x = a + plane;
  for (int y = 0; y < height; ++y) {
    std::copy_n(a + row * static_cast<size_t>(y), row,
                and_plane.begin() + static_cast<std::ptrdiff_t>(padded * y));
    std::copy_n(x + row * static_cast<size_t>(y), row,
                xor_plane.begin() + static_cast<std::ptrdiff_t>(padded * y));
  }
  // A hot spot outside the picture is moved to its edge: x = 40 in a 32-pixel cursor becomes 31.
  return win::CreateCursor(win::GetModuleHandleA(nullptr), std::clamp(hot_x, 0, width - 1),
                           std::clamp(hot_y, 0, height - 1), width, height, and_plane.data(),
                           xor_plane.data());
}

namespace {

// A monochrome bitmap of rows of `row` bytes from the top.
win::HBITMAP mono_bitmap(const uint8_t* bits, size_t row, int width, int height) {
  // CreateBitmap expects rows padded to two bytes, while the source rows are packed to single
  // bytes.
  const size_t padded = (row + 1) & ~size_t{1};
  std::vector<uint8_t> data(padded * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    std::copy_n(bits + row * static_cast<size_t>(y), row,
                data.begin() + static_cast<std::ptrdiff_t>(padded * y));
  return win::CreateBitmap(width, height, 1, 1, data.data());
}

}  // namespace

void curs_draw_item(win::HDC dc, const uint8_t* and_bits, const uint8_t* xor_bits, int width, int height,
                    int bits, const win::RECT* rect) {
  if (!dc || !and_bits || !xor_bits || !rect || width <= 0 || height <= 0 || bits != 1) return;
  // Rounded up to whole bytes, so a width of 12 takes 2 bytes per row.
  const size_t row = (static_cast<size_t>(width) + 7) / 8;
  // Visible bounds: the pixels that are not transparent.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (size_t b = 0; b < row; ++b) {
      const size_t at = row * static_cast<size_t>(y) + b;
      // A pixel is transparent when its AND bit is 1 and its XOR bit is 0; any other pair shows,
      // including inverting pixels. AND 0xF0 with XOR 0x00 gives 0x0F, so first is 4 and last is
      // 7; in the second byte of a row that means columns 12 to 15.
      const uint8_t seen = static_cast<uint8_t>(~and_bits[at] | xor_bits[at]);
      if (!seen) continue;
      int first = 0, last = 7;
      while (!(seen & (0x80 >> first))) ++first;
      while (!(seen & (0x80 >> last))) --last;
      left = std::min(left, static_cast<int>(b) * 8 + first);
      right = std::max(right, static_cast<int>(b) * 8 + last);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // No pixel shows, so there is nothing to draw.
  if (right < 0) return;
  // Padding bits after the last real column may have counted as visible.
  right = std::min(right, width - 1);
  const int w = right - left + 1, h = bottom - top + 1;
  const int room_w = rect->right - rect->left, room_h = rect->bottom - rect->top;
  // The visible part is centred, not the whole cursor. A part 12 pixels wide in 20 pixels of room
  // starts 4 to the right; one that does not fit starts at the left edge and is cut to the room.
  const int x = w < room_w ? rect->left + (room_w - w) / 2 : rect->left;
  const int y = h < room_h ? rect->top + (room_h - h) / 2 : rect->top;
  const int cw = std::min(w, room_w), ch = std::min(h, room_h);
  if (cw <= 0 || ch <= 0) return;
  win::HBITMAP mask = mono_bitmap(and_bits, row, width, height);
  win::HBITMAP image = mono_bitmap(xor_bits, row, width, height);
  win::HDC mem = win::CreateCompatibleDC(dc);
  // When a monochrome bitmap is copied to a colour context, 1 bits take the background colour and
  // 0 bits the text colour. White and black make the two operations below work on the plain bits.
  const win::COLORREF old_bk = win::SetBkColor(dc, win::RGB(255, 255, 255));
  const win::COLORREF old_text = win::SetTextColor(dc, win::RGB(0, 0, 0));
  win::HGDIOBJ old = win::SelectObject(mem, mask);
  // The mask has to come first: it blackens the opaque pixels and keeps the rest, and the XOR step
  // then adds the image or inverts what was kept.
  win::BitBlt(dc, x, y, cw, ch, mem, left, top, win::SRCAND);
  win::SelectObject(mem, image);
  win::BitBlt(dc, x, y, cw, ch, mem, left, top, win::SRCINVERT);
  // A bitmap still selected in a context cannot be deleted, so the old one goes back in first.
  win::SelectObject(mem, old);
  win::SetBkColor(dc, old_bk);
  win::SetTextColor(dc, old_text);
  win::DeleteDC(mem);
  win::DeleteObject(mask);
  win::DeleteObject(image);
}

void curs_draw_handle(win::HDC dc, win::HCURSOR handle, const win::RECT* rect) {
  if (!handle) return;
  win::ICONINFO info{};
  // GetIconInfo creates new bitmaps for the caller, which is why they are deleted at the end even
  // when nothing is drawn.
  if (!win::GetIconInfo(handle, &info)) return;
  win::BITMAP bm{};
  win::GetObjectA(info.hbmMask, sizeof bm, &bm);
  // Without a colour bitmap the mask holds the AND plane above the XOR one;
  // with one, the XOR plane is its pixels that are not black.
  const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  if (height >= 1 && bm.bmWidth >= 1 && bm.bmWidthBytes > 0) {
    std::vector<uint8_t> planes(static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
    win::GetBitmapBits(info.hbmMask, static_cast<win::LONG>(planes.size()), planes.data());
    // The mask's rows are bmWidthBytes long with padding, and curs_draw_item expects rows packed
    // to whole bytes, so each row is copied separately.
    const size_t row = (static_cast<size_t>(bm.bmWidth) + 7) / 8;
    std::vector<uint8_t> and_bits(row * static_cast<size_t>(height)), xor_bits(and_bits.size(), 0);
    win::HDC mem = info.hbmColor ? win::CreateCompatibleDC(dc) : win::HDC();
    win::HGDIOBJ old = mem ? win::SelectObject(mem, info.hbmColor) : win::HGDIOBJ();
    for (int y = 0; y < height; ++y) {
      std::copy_n(planes.begin() + static_cast<std::ptrdiff_t>(bm.bmWidthBytes) * y, row,
                  and_bits.begin() + static_cast<std::ptrdiff_t>(row) * y);
      if (!mem) {
        // In a mask without a colour bitmap, the XOR row for y lies height rows further down. For
        // a 32 by 32 cursor, the mask is 64 rows high and row 0 pairs with row 32.
        std::copy_n(planes.begin() + static_cast<std::ptrdiff_t>(bm.bmWidthBytes) * (y + height), row,
                    xor_bits.begin() + static_cast<std::ptrdiff_t>(row) * y);
        continue;
      }
      for (int x = 0; x < bm.bmWidth; ++x) {
        // Any colour other than black becomes a set XOR bit, so the drawing is monochrome. The
        // leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of the row.
        if ((win::GetPixel(mem, x, y) & 0xFFFFFF) != 0)
          xor_bits[row * static_cast<size_t>(y) + static_cast<size_t>(x) / 8] |=
              static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    if (mem) {
      win::SelectObject(mem, old);
      win::DeleteDC(mem);
    }
    curs_draw_item(dc, and_bits.data(), xor_bits.data(), bm.bmWidth, height, 1, rect);
  }
  win::DeleteObject(info.hbmMask);
  if (info.hbmColor) win::DeleteObject(info.hbmColor);
}

void curs_draw_preview(win::HDC dc, int32_t kind, int32_t value, const win::RECT* rect) {
  if (!dc || !rect) return;
  // The arrow has its own preview bitmap; other cursors are drawn from their handles, and one
  // without a handle draws nothing.
  if (curs_number_from_index(kind, value) == CURS_ARROW) {
    win::HBITMAP bm =
        win::LoadBitmapA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(CURS_ARROW_PREVIEW_BITMAP));
    if (!bm) return;
    win::BITMAP info{};
    win::GetObjectA(bm, sizeof info, &info);
    // At most 27 by 12 pixels of the bitmap are copied, taken from its top left corner and centred
    // in the rectangle.
    const int w = std::min<int>(info.bmWidth, 27), h = std::min<int>(info.bmHeight, 12);
    win::HDC mem = win::CreateCompatibleDC(dc);
    win::HGDIOBJ old = win::SelectObject(mem, bm);
    win::BitBlt(dc, rect->left + (rect->right - rect->left - w) / 2,
                rect->top + (rect->bottom - rect->top - h) / 2, w, h, mem, 0, 0, win::SRCCOPY);
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
    win::DeleteObject(bm);
    return;
  }
  curs_draw_handle(dc, curs_handle(kind, value), rect);
}
