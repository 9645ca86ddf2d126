// Button layout, drawing, bounds, scaled previews, tracking and hit tests.
#include "display/btndraw.h"

#include <algorithm>
#include <cstring>

#include "display/btnwin.h"
#include "display/color_w.h"
#include "display/pigfmt.h"
#include "display/pigform.h"
#include "display/pighit.h"
#include "text/fontw.h"
#include "text/tstyle.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_text.h"
#include "win/kernel.h"
#include "win/user.h"

// Called by btn_track_mouse after it has stored a new state, and only when BTN_TRACK_SOUNDS is
// set. It starts null, and tracking then stays silent, so test it before each call.
void (*g_btn_play_sound)(ButtonId id, int state) = nullptr;

namespace {

// Both ends are included: draw_strip ignores a record whose source lies outside 212 to 251. Colour
// variants sit at +1000 and +2000 and the mask at +3000, so strip 212 uses 212, 1212, 2212 and
// 3212.
constexpr int kFirstStrip = 212, kLastStrip = 251;

// Text extents of the label (lw, lh) and of one space (sw, sh), which btn_layout uses as its unit
// of margin. Both heights are the same font height.
struct Measure {
  int lw, lh, sw, sh;
};

// The label's style: the state's own, or the file's button default when
// the file has no such style.
int label_style(const ButtonRecord* r, int ls, int file) {
  // With file 0 the state's number is returned unchecked, since there is no file to look it up in.
  const int style = r->states[ls].style;
  if (!file) return style;
  if (style > 0 && ts_style_exists(style, file)) return style;
  return ts_button_style(file);
}

// Selects the label's font for the measurement only. If no font is found, the one already selected
// in the DC is measured. Null text counts as empty: its width is 0 but its height is still the
// font's.
void measure(win::HDC dc, int file, int style, int std_font, const char* text, Measure* m) {
  BtnLabelFont font;
  const bool have = btn_label_font(file, style, std_font, &font);
  FontHandleRecord previous{};
  if (have) fontw_select_font(&previous, dc, &font.font);
  FontMetrics fm{};
  fontw_get_metrics(dc, &fm);
  win::SIZE size{};
  const int n = text ? static_cast<int>(std::strlen(text)) : 0;
  win::GetTextExtentPoint32A(dc, text ? text : "", n, &size);
  win::SIZE space{};
  win::GetTextExtentPoint32A(dc, " ", 1, &space);
  const int height = fm.ascent - fm.descent - fm.leading;
  m->lw = size.cx;
  m->lh = height;
  m->sw = space.cx;
  m->sh = height;
  // The previous font goes back into the DC before the label font is given up, because GDI must
  // not delete a font that is still selected.
  if (have) {
    FontHandleRecord ignored{};
    fontw_select_font(&ignored, dc, &previous);
    btn_label_font_done(&font);
  }
}

// A box larger than `on` overhangs it on both sides. With a width of 10 and w of 15 the left edge
// moves by -5 / 2 = -2 and the right edge ends 3 beyond.
win::RECT centred(const win::RECT& on, int w, int h) {
  const int l = on.left + ((on.right - on.left) - w) / 2, t = on.top + ((on.bottom - on.top) - h) / 2;
  return {l, t, l + w, t + h};
}

// For a standard button `source` holds a kind instead of a picture number. btn_draw_image draws
// nothing when it is outside 1 to 12.
bool standard_kind_ok(const ButtonRecord* r) {
  return r->source >= 1 && r->source <= 12;
}

// A strip bitmap by number for the screen's depth, taking the next lower
// variant that exists.
win::HBITMAP load_strip(int number, int bits) {
  win::HMODULE module = win::GetModuleHandleA(nullptr);
  // At 32 bits strip 212 is tried as 2212, 1212, then 212; at 4 bits as 1212, then 212; at 3 bits
  // or fewer only as 212. The caller owns the bitmap returned and must delete it.
  const int first = bits >= 8 ? 2000 : bits > 3 ? 1000 : 0;
  for (int v = first; v >= 0; v -= 1000) {
    if (win::HBITMAP b = win::LoadBitmapA(module, win::MAKEINTRESOURCE(number + v))) return b;
  }
  return nullptr;
}

void draw_strip(const ButtonRecord* r, win::HDC dc, const win::RECT* rect, int row) {
  if (r->source < kFirstStrip || r->source > kLastStrip || r->width <= 0 || r->height <= 0) return;
  win::HBITMAP image = load_strip(r->source, win::GetDeviceCaps(dc, win::BITSPIXEL));
  if (!image) return;
  win::BITMAP info{};
  win::GetObjectA(image, sizeof info, &info);
  const int W = r->width, H = r->height;
  // The row must lie wholly inside the bitmap: with H 20 and a bitmap 80 high, rows 0 to 3 pass
  // and row 4 would need 100. `info` starts zeroed, so a failed GetObjectA is rejected here too.
  if (row < 0 || (row + 1) * H > info.bmHeight || W > info.bmWidth) {
    win::DeleteObject(image);
    return;
  }
  int top = rect->top;
  // Only a strip with its label beside it is centred vertically, since btn_layout gives that image
  // the button's full height.
  if (r->flags & BTN_LABEL_BESIDE) top = rect->top + ((rect->bottom - rect->top) - H) / 2;
  win::HDC src = win::CreateCompatibleDC(dc);
  win::HGDIOBJ old = nullptr;
  win::HBITMAP mask =
      win::LoadBitmapA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(r->source + 3000));
  if (mask) {
    // MERGEPAINT ors the inverted mask into the target: black mask pixels turn the target white,
    // white ones leave it as it was. The SRCAND copy below then shows the image's colours on the
    // whitened part. `old` is taken at the first selection, so it is the DC's original bitmap.
    old = win::SelectObject(src, mask);
    win::BitBlt(dc, rect->left, top, W, H, src, 0, H * row, win::MERGEPAINT);
    win::SelectObject(src, image);
  } else {
    old = win::SelectObject(src, image);
  }
  // Without BTN_TRANSPARENT the plain copy overwrites whatever the mask step did.
  win::BitBlt(dc, rect->left, top, W, H, src, 0, H * row,
              (r->flags & BTN_TRANSPARENT) ? win::SRCAND : win::SRCCOPY);
  // The original bitmap must be selected again first, as a bitmap cannot be deleted while a DC
  // holds it.
  win::SelectObject(src, old);
  win::DeleteDC(src);
  win::DeleteObject(image);
  if (mask) win::DeleteObject(mask);
}

// The custom strip picture, or null; its recorded bounds checked against
// the record's size and the row.
win::HGLOBAL strip_picture(const ButtonRecord* r, int file, int row, RecordId* id) {
  *id = 0;
  // A non-null result leaves the record held, and the caller must release it with *id. On a null
  // result there is nothing to release.
  if (!(r->flags & BTN_CUSTOM) || !r->source || r->width <= 0 || r->height <= 0 || file < 1) return nullptr;
  *id = rm_make_id(file, r->source);
  win::HGLOBAL h = rm_get_record(*id);
  if (!h) return nullptr;
  win::RECT b{};
  win::RECT rr;
  btn_row_rect(r, row, &rr);
  // rr.bottom includes the extra line of rows after the first, so row 1 of a strip 20 high needs
  // recorded bounds reaching down to 41.
  if (!pig_get_recorded_bounds(h, file, &b) || rr.bottom > b.bottom || r->width > b.right - b.left) {
    rm_release_record(*id, 0);
    return nullptr;
  }
  return h;
}

void draw_custom(const ButtonRecord* r, int file, win::HDC dc, const win::RECT* rect, uint8_t flags, int row,
                 const BtnCallbacks* callbacks) {
  RecordId id = 0;
  win::HGLOBAL picture = strip_picture(r, file, row, &id);
  if (!picture) return;
  color_realize_palette(dc);
  win::RECT rr;
  btn_row_rect(r, row, &rr);
  // The clip is in the picture's own coordinates: the row.
  const win::RECT clip = rr;
  // Places the picture so that the wanted row lands on rect->top. With H 20, row 2 spans 41 to 61;
  // for rect->top 100 the picture starts at 59 and the row covers 100 to 120.
  const win::RECT position{rect->left, rect->top - rr.top, rect->left + r->width,
                           rect->top - rr.top + rr.bottom};
  // This flag is tested first, so the caller's request is not used when both flags are set.
  if (flags & BTN_DRAW_OFFSCREEN) {
    // The whole picture rendered offscreen, the row stretched from it.
    const win::RECT dst{rect->left, rect->top, rect->left + r->width, rect->top + r->height};
    pig_draw_stretched(dc, picture, file, &rr, &dst);
  } else if ((flags & BTN_DRAW_CALLBACKS) && callbacks) {
    // The request is passed on as a local copy, which leaves the caller's const callbacks
    // unchanged.
    PigDrawRequest request = callbacks->request;
    pig_draw_clipped(dc, picture, file, &position, &clip, &request);
  } else {
    PigDrawRequest request{};
    pig_draw_clipped(dc, picture, file, &position, &clip, &request);
  }
  rm_release_record(id, 0);
}

}  // namespace

void btn_row_rect(const ButtonRecord* r, int row, win::RECT* out) {
  const int H = r->height;
  *out = {0, row * H, r->width, (row + 1) * H};
  // Rows after the first lie one line lower. With H 20 the rows are 0 to 20, 21 to 41 and 41 to
  // 61, so the spare line falls between rows 0 and 1 only. draw_strip does not use this and counts
  // plain multiples of H.
  if (row > 0) win::OffsetRect(out, 0, 1);
}

// Finds the smallest image offset and label corner over the states that own one, and returns its
// negative, so the leftmost and topmost part lands at 0. Image offsets 3 and -2 with a label at 5
// give a shift of 2. One shift serves all states, which keeps their positions relative to each
// other.
void btn_normal_shift(const ButtonRecord* r, int* sx, int* sy) {
  // The first value found replaces the 0 instead of being compared with it; otherwise offsets that
  // are all positive would never be pulled back to the edge.
  bool any = false;
  int mx = 0, my = 0;
  for (const ButtonState& st : r->states) {
    if (st.flags & BTN_IMAGE_OWN) {
      mx = any ? std::min<int>(mx, st.offset[0]) : st.offset[0];
      my = any ? std::min<int>(my, st.offset[1]) : st.offset[1];
      any = true;
    }
  }
  for (const ButtonState& st : r->states) {
    if (st.flags & BTN_LABEL_OWN) {
      mx = any ? std::min<int>(mx, st.label[0]) : st.label[0];
      my = any ? std::min<int>(my, st.label[1]) : st.label[1];
      any = true;
    }
  }
  *sx = any ? -mx : 0;
  *sy = any ? -my : 0;
}

// Computes rectangles only and draws nothing; the DC serves to measure text. btn_draw and
// btn_bounds both rely on it, so a change here moves the drawing and the reported bounds together.
void btn_layout(win::HDC dc, int file, const ButtonRecord* r, uint8_t flags, const char* text, int state,
                const win::RECT* rect, BtnLayout* out, int std_font) {
  *out = BtnLayout{};
  if (state < 0 || state >= BTN_STATE_COUNT) state = 0;
  const bool resolve = flags & BTN_DRAW_RESOLVE;
  // Label and image are resolved separately and may come from two different states. Without
  // BTN_DRAW_RESOLVE only what the state itself owns counts.
  const int ls = resolve ? btn_resolve_state(r, state, BTN_KIND_LABEL) : state;
  const int is = resolve ? btn_resolve_state(r, state, BTN_KIND_IMAGE) : state;
  const bool has_label = (r->states[ls].flags & BTN_LABEL_OWN) != 0;
  Measure m{0, 0, 0, 0};
  if (has_label) measure(dc, file, label_style(r, ls, file), std_font, text, &m);
  const int W = r->width, H = r->height;
  win::RECT button = *rect;
  // With a size flag the button takes its natural size, centred in the rectangle; without one it
  // fills the rectangle. A label 50 by 16 with a space 4 wide gives 6 * 4 + 50 = 74 by 16 + 24 =
  // 40, and 4 more on each side for a Mac push button.
  if (flags & (BTN_DRAW_SIZE | BTN_DRAW_SIZE_NO_SHIFT)) {
    int w, h;
    if (r->flags & BTN_CUSTOM) {
      w = W, h = H;
    } else if (!has_label) {
      w = 32, h = 20;
    } else {
      w = std::max(6 * m.sw + m.lw, 32);
      h = std::max(m.lh + 3 * m.sh / 2, 20);
    }
    button = centred(*rect, w, h);
    if (btn_is_mac_push(r)) win::InflateRect(&button, 4, 4);
  }
  const int bw = button.right - button.left;
  win::RECT image, label;
  if (r->flags & BTN_LABEL_BESIDE) {
    image = {button.left, button.top, button.left + W, button.bottom};
    // centred() supplies only the size and vertical place here; the next line sets the left edge
    // one space after the image. With a button 100 wide, W 16 and a space of 4, the label runs
    // from 20 to 100.
    label = centred(button, bw - m.sw - W, m.lh);
    win::OffsetRect(&label, button.left + W + m.sw - label.left, 0);
  } else if (r->flags & BTN_STANDARD) {
    image = button;
    label = centred(button, bw - 2 * m.sw, m.lh);
  } else {
    image = {button.left, button.top, button.left + W, button.top + H};
    const ButtonState& lst = r->states[ls];
    if (lst.label[2] > lst.label[0] && lst.label[3] > lst.label[1]) {
      label = {lst.label[0] + button.left, lst.label[1] + button.top, lst.label[2] + button.left,
               lst.label[3] + button.top};
      // A label rectangle too small for its text grows about its centre: 10 to 40 with text 50
      // wide becomes 0 to 50.
      const int gw = m.lw - (label.right - label.left), gh = m.lh - (label.bottom - label.top);
      if (gw > 0) label.left -= gw / 2, label.right = label.left + m.lw;
      if (gh > 0) label.top -= gh / 2, label.bottom = label.top + m.lh;
    } else {
      // Done before the image is moved by its offset, so a state's image offset does not carry the
      // label along.
      label = centred(image, m.lw, m.lh);
    }
    const ButtonState& ist = r->states[is];
    // Here the image keeps its raw offset and the label stays put. Otherwise both get the common
    // shift as well, and must get the same one to stay aligned.
    if (flags & BTN_DRAW_SIZE_NO_SHIFT) {
      win::OffsetRect(&image, ist.offset[0], ist.offset[1]);
    } else {
      int sx, sy;
      btn_normal_shift(r, &sx, &sy);
      win::OffsetRect(&image, ist.offset[0] + sx, ist.offset[1] + sy);
      win::OffsetRect(&label, sx, sy);
    }
  }
  // The text box within the label rectangle, by alignment.
  const int align = r->states[ls].align;
  const int top = label.top + ((label.bottom - label.top) - m.lh) / 2;
  int left = label.left + ((label.right - label.left) - m.lw) / 2;
  // Alignment 1 is left, 2 is right, and other values stay centred. The result is exactly the size
  // of the text, so text that is too wide sticks out of the label rectangle.
  if (align == 1) left = label.left;
  if (align == 2) left = label.right - m.lw;
  label = {left, top, left + m.lw, top + m.lh};
  // A standard button has a face in every state, because it is drawn by code and not taken from an
  // image of its own.
  out->has_image = (r->states[is].flags & BTN_IMAGE_OWN) != 0 || (r->flags & BTN_STANDARD);
  out->image = image;
  out->has_label = has_label;
  out->label = label;
}

void btn_draw(win::HDC dc, int file, const ButtonRecord* r, uint8_t flags, const char* text, int state,
              const win::RECT* rect, BtnLayout* out, const BtnCallbacks* callbacks, int std_font) {
  BtnLayout l;
  btn_layout(dc, file, r, flags, text, state, rect, &l, std_font);
  // btn_layout corrected only its own copy of the state, so it is corrected again before indexing
  // the states here.
  if (state < 0 || state >= BTN_STATE_COUNT) state = 0;
  const bool resolve = flags & BTN_DRAW_RESOLVE;
  const int is = resolve ? btn_resolve_state(r, state, BTN_KIND_IMAGE) : state;
  const int ls = resolve ? btn_resolve_state(r, state, BTN_KIND_LABEL) : state;
  // The image comes before the label, which must end up on top of it.
  if (!(flags & BTN_DRAW_LABEL_ONLY) && l.has_image)
    btn_draw_image(r, file, dc, &l.image, flags, r->states[is].row, state, std_font, callbacks);
  if (l.has_label)
    btn_draw_label(r, dc, &l.label, flags, file, state, btn_smooth_label(r, ls), text,
                   label_style(r, ls, file), std_font);
  if (out) *out = l;
}

void btn_draw_image(const ButtonRecord* r, int file, win::HDC dc, const win::RECT* rect, uint8_t flags,
                    int row, int state, int std_font, const BtnCallbacks* callbacks) {
  if (r->flags & BTN_STANDARD) {
    if (!standard_kind_ok(r)) return;
    const int style = btn_drawing_style(r);
    const bool default_look = flags & BTN_DRAW_DEFAULT;
    // The drawing style picks the routine: 2, 9 and 10 go to btn_draw_mac, 3 to 5 to btn_draw_win,
    // and all others to btn_draw_win31.
    if (style == 2 || style == 9 || style == 10) {
      btn_draw_mac(dc, state, rect, default_look, style, std_font);
    } else if (style == 3 || style == 4 || style == 5) {
      btn_draw_win(dc, state, rect, default_look, style, std_font);
    } else {
      btn_draw_win31(dc, state, rect, default_look, style, std_font);
    }
  } else if (r->flags & BTN_STRIP) {
    draw_strip(r, dc, rect, row);
  } else if (r->flags & BTN_CUSTOM) {
    draw_custom(r, file, dc, rect, flags, row, callbacks);
  }
}

void btn_draw_at(win::HDC dc, ButtonId id, const char* text, int state, const win::RECT* rect, uint8_t flags,
                 const BtnCallbacks* callbacks) {
  ButtonRecord* r = btn_lock_record(id);
  if (!r) return;
  btn_draw(dc, btn_id_file(id), r, flags, text, state, rect, nullptr, callbacks, 0);
  btn_unlock_record(id, r, false);
}

// States 0 to 3 are unchecked and 4 to 7 the same looks checked, with 3 and 7 disabled. Base 2
// becomes 6 when checked, and base 6 becomes 2 when not. A base outside 0 to 7 passes through if
// enabled, and btn_draw then treats it as 0.
int btn_standard_state(int base, bool enabled, bool checked) {
  if (checked) {
    if (!enabled) return 7;
    if (base == 0 || base == 4) return 4;
    return base >= 1 && base <= 3 ? base + 4 : base;
  }
  if (!enabled) return 3;
  if (base == 0 || base == 4) return 0;
  return base >= 5 && base <= 7 ? base - 4 : base;
}

void btn_draw_state_standard(win::HDC dc, ButtonId id, const char* text, int base, const win::RECT* rect,
                             bool enabled, bool checked, uint8_t flags, int std_font) {
  ButtonRecord* r = btn_lock_record(id);
  if (!r) return;
  // File 0 means that label styles are not looked up in a file and that a custom strip picture is
  // not drawn, as strip_picture needs a file of at least 1.
  btn_draw(dc, 0, r, flags, text, btn_standard_state(base, enabled, checked), rect, nullptr, nullptr,
           std_font);
  btn_unlock_record(id, r, false);
}

// The state must already be in range, as it indexes the record directly when `resolve` is false.
// On false the outputs are left untouched.
bool btn_state_geometry(ButtonId id, int state, bool resolve, win::RECT* row, int* sx, int* sy) {
  ButtonRecord* r = btn_lock_record(id);
  if (!r) return false;
  const int is = resolve ? btn_resolve_state(r, state, BTN_KIND_IMAGE) : state;
  btn_row_rect(r, r->states[is].row, row);
  btn_normal_shift(r, sx, sy);
  btn_unlock_record(id, r, false);
  return true;
}

void btn_bounds(ButtonId id, const char* text, const win::RECT* rect, bool in_place, win::RECT* out) {
  *out = *rect;
  if ((id >> 16) == 0) return;
  ButtonRecord* locked = btn_lock_record(id);
  if (!locked) return;
  // Works on a copy, because the loop below fills in styles and label rectangles that must not
  // reach the record.
  ButtonRecord r = *locked;
  btn_unlock_record(id, locked, false);
  const int file = btn_id_file(id);
  win::HDC dc = win::CreateCompatibleDC(win::HDC());
  win::RECT u{0, 0, 0, 0};
  bool any = false;
  auto unite = [&](const win::RECT& x) {
    if (!any) {
      u = x;
      any = true;
    } else {
      win::UnionRect(&u, &u, &x);
    }
  };
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    ButtonState& st = r.states[s];
    const bool own_image = st.flags & BTN_IMAGE_OWN, own_label = st.flags & BTN_LABEL_OWN;
    if (!own_image && !own_label) continue;
    if (own_label && file && (st.style <= 0 || !ts_style_exists(st.style, file)))
      st.style = static_cast<int16_t>(ts_button_style(file));
    // An empty label rectangle becomes the whole image size, so btn_layout takes the branch that
    // grows the rectangle around its text.
    if (own_label && !(st.label[2] > st.label[0] && st.label[3] > st.label[1])) {
      st.label[0] = st.label[1] = 0;
      st.label[2] = r.width;
      st.label[3] = r.height;
    }
    BtnLayout l;
    btn_layout(dc, file, &r, in_place ? 0 : BTN_DRAW_SIZE, text, s, rect, &l, 0);
    if (own_image || (r.flags & BTN_STANDARD)) unite(l.image);
    if (own_label) unite(l.label);
  }
  win::DeleteDC(dc);
  if (!any) u = {0, 0, 0, 0};
  // Only the size comes from the union; the place is the centre of `rect`. For a rect from 0 to
  // 100 and a union 41 wide the result is 30 to 71. Adding the full width keeps the odd pixel.
  // With no parts it is an empty rectangle at the centre.
  const int cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
  const int w = u.right - u.left, h = u.bottom - u.top;
  *out = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

// `out` must not be the same object as `rect`: btn_bounds overwrites it, and the move to rect's
// corner would then come out as zero.
void btn_natural_rect(ButtonId id, const char* text, const win::RECT* rect, win::RECT* out) {
  btn_bounds(id, text, rect, false, out);
  win::OffsetRect(out, rect->left - out->left, rect->top - out->top);
}

// Returns the percentage used, 100 when the button fits as it is. It is never enlarged.
int btn_draw_scaled(win::HDC dc, ButtonId id, const char* text, int state, const win::RECT* rect,
                    bool resolve) {
  win::RECT b;
  btn_bounds(id, text, rect, false, &b);
  const int w = b.right - b.left, h = b.bottom - b.top;
  const int tw = rect->right - rect->left, th = rect->bottom - rect->top;
  if (w <= 0 || h <= 0 || (w <= tw && h <= th)) {
    btn_draw_at(dc, id, text, state, rect, static_cast<uint8_t>(resolve ? 0x43 : 0x42), nullptr);
    return 100;
  }
  // The side that limits (the height when both ratios are equal).
  const bool by_width = static_cast<double>(tw) / w < static_cast<double>(th) / h;
  // For a button 200 by 100 in a space of 100 by 80 the width limits: 50 percent, drawn 100 by 50
  // and 15 down from the top.
  const int percent = by_width ? win::MulDiv(tw, 100, w) : win::MulDiv(th, 100, h);
  const int sw = win::MulDiv(w, percent, 100), sh = win::MulDiv(h, percent, 100);
  // MulDiv rounds to nearest, so the scaled side can exceed the space: 200 of 300 gives 67 percent
  // and 201 pixels. The max keeps the start from moving outside the rectangle.
  const int left = rect->left + std::max(0, (tw - sw) / 2), top = rect->top + std::max(0, (th - sh) / 2);
  // A button of a size no screen shows (its record's fields come from the
  // file) is not drawn at full size first.
  if (static_cast<int64_t>(w) * h > BTN_MAX_SURFACE_PIXELS) return percent;
  win::HDC mem = win::CreateCompatibleDC(dc);
  // Made from `dc` and not `mem`: a new memory DC holds a monochrome bitmap and would yield
  // another one.
  win::HBITMAP bm = win::CreateCompatibleBitmap(dc, w, h);
  if (!bm) {
    win::DeleteDC(mem);
    return percent;
  }
  win::HGDIOBJ old = win::SelectObject(mem, bm);
  const win::RECT whole{0, 0, w, h};
  // A new bitmap's contents are undefined, and transparent strips blend with what lies under them,
  // so the surface is filled first.
  win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
  win::FillRect(mem, &whole, white);
  win::DeleteObject(white);
  btn_draw_at(mem, id, text, state, &whole, static_cast<uint8_t>(resolve ? BTN_DRAW_RESOLVE : 0), nullptr);
  win::StretchBlt(dc, left, top, sw, sh, mem, 0, 0, w, h, win::SRCCOPY);
  win::SelectObject(mem, old);
  win::DeleteObject(bm);
  win::DeleteDC(mem);
  return percent;
}

// Returns 1 only on a real change, which keeps btn_track_mouse from repeating a sound on every
// mouse move.
int btn_set_state_if_changed(int* variable, int state) {
  if (*variable == state) return 0;
  *variable = state;
  return 1;
}

// Updates the inside flag on every call, but only reads the down, over and checked flags, which
// the caller must maintain. It never produces the disabled states 3 and 7.
int btn_track_mouse(ButtonId id, int* state, uint8_t* flags, win::POINT point, const win::RECT* rect) {
  const bool inside = win::PtInRect(rect, point) != 0;
  if (inside) {
    *flags |= BTN_TRACK_INSIDE;
  } else {
    *flags &= static_cast<uint8_t>(~BTN_TRACK_INSIDE);
  }
  const int checked = (*flags & BTN_TRACK_CHECKED) ? 4 : 0;
  int next;
  // Down wins over over. On a checked button, pressing inside gives 2 + 4 = 6, and dragging out
  // while still down gives 4.
  if (*flags & BTN_TRACK_DOWN) {
    next = (inside ? 2 : 0) + checked;
  } else if (*flags & BTN_TRACK_OVER) {
    next = (inside ? 1 : 0) + checked;
  } else {
    next = checked;
  }
  const int changed = btn_set_state_if_changed(state, next);
  if (changed && (*flags & BTN_TRACK_SOUNDS) && g_btn_play_sound) g_btn_play_sound(id, next);
  return changed;
}

int btn_hit_test(ButtonId id, int state, const win::RECT* rect, win::POINT point) {
  if (btn_is_builtin(id) || !win::PtInRect(rect, point)) return win::PtInRect(rect, point) ? 1 : 0;
  ButtonRecord* locked = btn_lock_record(id);
  // The point is already known to be inside the rectangle, so a record that cannot be locked still
  // counts as hit.
  if (!locked) return 1;
  const ButtonRecord r = *locked;
  btn_unlock_record(id, locked, false);
  if (!(r.flags & BTN_CUSTOM)) return 1;
  if (state < 0 || state >= BTN_STATE_COUNT) state = 0;
  const int file = btn_id_file(id);
  int x = point.x - rect->left, y = point.y - rect->top;
  int sx, sy;
  // The same shift as in btn_layout must be applied, or the tested areas would not match what is
  // drawn.
  btn_normal_shift(&r, &sx, &sy);
  const int ls = btn_resolve_state(&r, state, BTN_KIND_LABEL);
  const ButtonState& lst = r.states[ls];
  // The whole stored label rectangle counts, including the gaps between letters, and it is tested
  // before the image.
  if ((lst.flags & BTN_LABEL_OWN) && lst.label[2] > lst.label[0]) {
    const win::RECT label{lst.label[0] + sx, lst.label[1] + sy, lst.label[2] + sx, lst.label[3] + sy};
    if (win::PtInRect(&label, win::POINT{x, y})) return 1;
  }
  const int is = btn_resolve_state(&r, state, BTN_KIND_IMAGE);
  const ButtonState& ist = r.states[is];
  if (!(ist.flags & BTN_IMAGE_OWN)) return 0;
  // Makes the point relative to the image's own corner: 15 with a shift of 2 and an offset of 3
  // becomes 10.
  x -= sx + ist.offset[0];
  y -= sy + ist.offset[1];
  if (!(r.flags & BTN_TRANSPARENT)) return x >= 0 && y >= 0 && x < r.width && y < r.height ? 1 : 0;
  // Points up to one pixel outside still go on to the picture test, in step with the tolerance of
  // the area below.
  if (x < -1 || y < -1 || x > r.width || y > r.height) return 0;
  RecordId pic = 0;
  win::HGLOBAL picture = strip_picture(&r, file, ist.row, &pic);
  if (!picture) return 0;
  win::RECT rr;
  btn_row_rect(&r, ist.row, &rr);
  const int py = y + rr.top;
  // One pixel of tolerance, kept inside the state's row.
  const win::RECT area{std::max(x - 1, 0), std::max(py - 1, static_cast<int>(rr.top)),
                       std::min(x + 2, rr.right), std::min(py + 2, static_cast<int>(rr.bottom))};
  // For row 1 with H 20 and y 0, py is 21 and the area spans 21 to 23, so it cannot touch row 0.
  // PIG_ERR_HIT is the one result that means a hit; any other counts as a miss.
  const int hit = pig_hit_test(picture, file, x, py, &area, 1);
  rm_release_record(pic, 0);
  return hit == PIG_ERR_HIT ? 1 : 0;
}

// Takes a rectangle in the coordinates where the state's image has its corner at x0, y0, and
// stores it relative to the button. With the image at 100, its offset 5 and rect->left 110,
// label[0] becomes 110 - 100 + 5 = 15.
void btn_set_label_rect(ButtonRecord* r, int state, int x0, int y0, const win::RECT* rect) {
  if (state < 0 || state >= BTN_STATE_COUNT) return;
  int dx = -x0, dy = -y0;
  const ButtonState& st = r->states[state];
  if (st.flags & BTN_IMAGE_OWN) {
    dx += st.offset[0], dy += st.offset[1];
  } else if (st.flags & BTN_IMAGE_SAME) {
    const ButtonState& to = r->states[btn_resolve_state(r, state, BTN_KIND_IMAGE)];
    if (to.flags & BTN_IMAGE_OWN) dx += to.offset[0], dy += to.offset[1];
  }
  ButtonState& w = r->states[state];
  // Stored in 16 bits, so the results must fit in -32768 to 32767.
  w.label[0] = static_cast<int16_t>(rect->left + dx);
  w.label[1] = static_cast<int16_t>(rect->top + dy);
  w.label[2] = static_cast<int16_t>(rect->right + dx);
  w.label[3] = static_cast<int16_t>(rect->bottom + dy);
  // Comes last so that it works from the new label rectangle.
  btn_update_composite(r);
}
