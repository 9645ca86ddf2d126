// Button image strips, clipboard images, state sounds and label styles.
#include "display/btnclp.h"

#include <algorithm>
#include <cstring>

#include "display/btndraw.h"
#include "display/btnxv.h"
#include "display/color_w.h"
#include "display/dib.h"
#include "display/dib_w.h"
#include "display/dibmsk_w.h"
#include "display/pigfmt.h"
#include "display/pigform.h"
#include "display/pigutil.h"
#include "engine/pending.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "media/pending.h"
#include "shell/pending.h"
#include "shell/therm_w.h"
#include "store/fgroup.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/user.h"

namespace {

// Builds and stores the images, sounds and label styles of a button's states. The images share one
// strip picture, a row for each different image; changing one renders the old rows, draws them
// with the new one into a fresh strip and stores that under the button's record number. Sound
// lists and their formats are entries of a second record, told apart by tags worked out from the
// state. A state may borrow an image, sound or label from another, so readers resolve the owning
// state first. Label changes make or find a whole style instead of editing the current one.
constexpr int kMsgButton = 117, kMsgClip = 41;

// The picture of a record's strip as a copy the caller frees, or null.
win::HGLOBAL strip_copy(const ButtonRecord* r, int file) {
  // A button without a custom strip has no picture to copy. The copy lets the stored record be
  // released at once and replaced later while the old picture is still being drawn from.
  if (!(r->flags & BTN_CUSTOM) || !r->source || file < 1) return nullptr;
  const RecordId id = rm_make_id(file, r->source);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return nullptr;
  win::HGLOBAL copy = mem_dup(h);
  rm_release_record(id, 0);
  return copy;
}

bool dib_size(win::HGLOBAL dib, int* w, int* h) {
  // The block must hold a full header before one is read from it. A negative height marks a
  // top-down bitmap, so its absolute value is reported.
  if (!dib || mem_get_size(dib) < sizeof(DibHeader)) return false;
  DibHeader hd;
  std::memcpy(&hd, mem_deref(dib), sizeof hd);
  *w = hd.width;
  *h = hd.height < 0 ? -hd.height : hd.height;
  return *w > 0 && *h > 0;
}

int depth_of(win::HGLOBAL picture, int file) {
  int d = picture ? static_cast<int>(pig_max_bit_depth(picture, file)) : 0;
  // Depths from 2 to 7 count as 8; 1 stays, and 0 means no picture or no bitmap in it.
  if (d >= 2 && d <= 7) d = 8;
  return d;
}

// The wait cursor while strips are built.
struct WaitCursor {
  // The former cursor comes back in the destructor, so every early return of the build restores
  // it.
  win::HCURSOR old = win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_WAIT));
  ~WaitCursor() { win::SetCursor(old); }
};

int16_t sound_tag(RecordId data, int s) {
  return btn_sound_list_tag(data, s);
}

}  // namespace

// The record number is forgotten here but the stored record is not deleted, so callers who want it
// gone must do that first.
void btn_clear_images(ButtonRecord* r) {
  for (ButtonState& st : r->states) st.flags &= static_cast<uint8_t>(~BTN_IMAGE_OWN);
  r->source = 0;
}

win::HGLOBAL btn_render_row(win::HGLOBAL picture, int file, const ButtonRecord* r, int row, int width,
                            int height) {
  if (!picture || width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * height > BTN_MAX_SURFACE_PIXELS) {
    show_message(kMsgButton, 7);
    return nullptr;
  }
  PigOffscreen off{};
  win::HDC dc = pig_offscreen_open(&off, width, height);
  if (!dc) {
    show_message(kMsgButton, 7);
    return nullptr;
  }
  color_realize_palette(dc);
  win::RECT src;
  // The row is cut from the strip by the record's present cell size and stretched to the size
  // asked for, so the record must still describe this strip.
  btn_row_rect(r, row, &src);
  const win::RECT dst{0, 0, width, height};
  pig_draw_stretched(dc, picture, file, &src, &dst);
  // The pixels are taken out before the surface is closed.
  win::HGLOBAL dib = pig_offscreen_to_dib(&off, color_current_palette());
  pig_offscreen_close(&off);
  if (!dib) show_message(kMsgButton, 7);
  return dib;
}

// Takes over the picture: it is freed here if storing fails and otherwise left to the record, so
// the caller must not use it again. A null picture takes the image away from every state and makes
// the states after 0 follow state 0.
void btn_set_picture(ButtonRecord* r, ButtonInfo* info, int file, win::HGLOBAL picture) {
  if (!picture) {
    for (int s = 0; s < BTN_STATE_COUNT; ++s) {
      r->states[s].flags &= static_cast<uint8_t>(~BTN_IMAGE_OWN);
      if (s) btn_set_same_as(r, s, BTN_KIND_IMAGE, true);
    }
    return;
  }
  if (info) info->image_sum = static_cast<int32_t>(pig_bitmap_checksum(picture, file));
  const bool fresh = r->source == 0;
  // A button that had a strip keeps its record number and the new picture replaces the old one
  // under it.
  uint16_t n = r->source;
  if (fresh) n = rm_free_record_number(rm_make_id(file, 2));
  const RecordId id = rm_make_id(file, n);
  if (!n || rm_put_record(id, BTN_PICTURE_TYPE, picture, mem_get_size(picture)) != 0) {
    if (fresh) r->source = 0;
    // The bitmap records made for this picture are removed as well, since no stored picture will
    // refer to them.
    pig_play_standard(picture, file, 0);
    mem_free(picture);
    return;
  }
  rm_release_record(id, 0);
  r->source = n;
}

// Works in steps: check the old strip, find the cell size, number the rows, draw each row once,
// then store the result and update the states. The new picture stays the caller's, while the copy
// of the old strip is freed here on every way out.
void btn_build_images(ButtonRecord* r, ButtonInfo* info, int file, bool no_matte, bool progress,
                      bool with_new, win::HGLOBAL new_picture, int new_file, int new_state) {
  WaitCursor wait;
  win::HGLOBAL old = strip_copy(r, file);
  win::RECT ob{};
  // The strip is usable only if its recorded bounds take in the origin and match the record's cell
  // width; otherwise rows cut from it would come from the wrong places.
  const bool old_ok = old && pig_get_recorded_bounds(old, file, &ob) && ob.left <= 0 && ob.top <= 0 &&
                      ob.right - ob.left == r->width;
  if (!with_new && !old_ok) {
    if (old) mem_free(old);
    btn_clear_images(r);
    show_message(kMsgButton, 6);
    return;
  }
  // With a new picture the build goes on without the damaged strip; other states that had images
  // in it lose them in the drawing loop.
  if (old && !old_ok) {
    mem_free(old);
    old = nullptr;
  }
  const int new_depth = with_new ? depth_of(new_picture, new_file) : 0;
  int depth = std::max(depth_of(old, file), new_depth);
  // Cell size.
  win::RECT nb{};
  if (with_new && new_picture && pig_get_recorded_bounds(new_picture, new_file, &nb) && info) {
    info->states[new_state].width = static_cast<int16_t>(nb.right - nb.left);
    info->states[new_state].height = static_cast<int16_t>(nb.bottom - nb.top);
  }
  int W = 0, H = 0;
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    // The cell must fit the largest image among the states that will own one, including the state
    // just getting the new picture.
    const bool own = (r->states[s].flags & BTN_IMAGE_OWN) || (with_new && s == new_state && new_picture);
    if (!own || !info) continue;
    W = std::max<int>(W, info->states[s].width);
    H = std::max<int>(H, info->states[s].height);
  }
  // Rows.
  uint8_t old_row[BTN_STATE_COUNT], new_row[BTN_STATE_COUNT];
  for (int s = 0; s < BTN_STATE_COUNT; ++s)
    old_row[s] = (r->states[s].flags & BTN_IMAGE_OWN) ? r->states[s].row : 255;
  int n = 0;
  for (int s = 0; s < BTN_STATE_COUNT; ++s) new_row[s] = 255;
  // Rows are renumbered without gaps in order of first use, and states that shared a row go on
  // sharing it. If the first four states had rows 2, none, 2 and 5, they get 0, none, 0 and 1, and
  // n is 2.
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    if (old_row[s] == 255 || new_row[s] != 255) continue;
    for (int t = s; t < BTN_STATE_COUNT; ++t)
      if (old_row[t] == old_row[s]) new_row[t] = static_cast<uint8_t>(n);
    ++n;
  }
  if (with_new && new_picture) {
    // A state that owned its row alone keeps it; any other takes a new row.
    const bool alone = old_row[new_state] != 255 && !btn_row_shared(r, new_state);
    // A state leaving a shared row gets one of its own at the end, so the states it shared with
    // keep their picture.
    if (!alone) new_row[new_state] = static_cast<uint8_t>(n++);
  }
  for (int s = 0; s < BTN_STATE_COUNT; ++s)
    if (new_row[s] == 255) new_row[s] = 0;
  if (n == 0 || W <= 0 || H <= 0) {
    if (old) mem_free(old);
    // No state owns an image, so there is nothing to build and no message.
    if (n == 0) return;
    btn_clear_images(r);
    show_message(kMsgButton, 6);
    return;
  }
  const bool show = progress && n > 1;
  if (show) {
    char text[128];
    str_load_resource(text, sizeof text, 1154, 0);
    therm_open(text, 0, n + 2, 0, THERM_TEMPLATE_PLAIN);
  }
  r->flags &= static_cast<uint8_t>(~BTN_TRANSPARENT);
  PigOffscreen off{};
  // Three rows of height 20 give 3 * 21 - 1 = 62, one line more for each row after the first.
  const int strip_h = n * (H + 1) - 1;
  win::HDC dc = static_cast<int64_t>(W) * strip_h <= BTN_MAX_SURFACE_PIXELS && strip_h <= 32767
                    ? pig_offscreen_open(&off, W, strip_h)
                    : win::HDC();
  if (!dc) {
    if (old) mem_free(old);
    btn_clear_images(r);
    show_message(kMsgButton, 7);
    if (show) therm_close();
    return;
  }
  color_realize_palette(dc);
  // Kept by row and not by state, so a row used by several states is rendered once.
  bool drawn[BTN_STATE_COUNT + 1] = {};
  bool matte = false;
  int placed = 0;
  // Ownership as it will be after the build. A state whose image fails is struck out here, and the
  // record is not changed until the loop is over.
  bool own_after[BTN_STATE_COUNT];
  for (int s = 0; s < BTN_STATE_COUNT; ++s)
    own_after[s] = (r->states[s].flags & BTN_IMAGE_OWN) || (with_new && s == new_state && new_picture);
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    if (!own_after[s] || drawn[new_row[s]]) continue;
    win::HGLOBAL bm = nullptr;
    if (with_new && s == new_state) {
      bm = pig_to_dib(new_picture, new_file, 0, 0, color_current_palette());
    } else if (old) {
      // Old rows are rendered at the old cell size, which is why the record's width and height
      // change only after this loop.
      bm = btn_render_row(old, file, r, old_row[s], r->width, r->height);
    }
    int bw = 0, bh = 0;
    if (!dib_size(bm, &bw, &bh)) {
      if (bm) mem_free(bm);
      show_message(kMsgButton, 7);
      own_after[s] = false;
      continue;
    }
    // A new picture without bitmap items of its own (a pasted medium, a
    // drawing) has the depth it is drawn at, as the strip will.
    if (with_new && s == new_state && new_depth == 0) {
      DibHeader hd;
      std::memcpy(&hd, mem_deref(bm), sizeof hd);
      depth = std::max<int>(depth, hd.bit_count);
    }
    if (!no_matte) {
      win::HGLOBAL mask = nullptr;
      // The mask is wanted only as a sign that the image has a matte, and is freed at once. One
      // such image makes the whole strip transparent.
      if (dib_matte_mask(bm, &mask, 0xFFFFFF, DIB_MASK_POLARITY_WHITE) != 0) {
        show_message(kMsgButton, 6);
      } else if (mask) {
        matte = true;
        mem_free(mask);
      }
    }
    win::RECT cell{0, new_row[s] * H, W, (new_row[s] + 1) * H};
    if (new_row[s] > 0) cell.top += 1, cell.bottom += 1;
    // Smaller images are centred in the cell: one 20 wide in a cell of 40 starts 10 from the left.
    const int x = cell.left + (W - bw) / 2, y = cell.top + (H - bh) / 2;
    const win::RECT src{0, 0, bw, bh}, dst{x, y, x + bw, y + bh};
    const int ok = dib_draw(dc, bm, &src, &dst, win::SRCCOPY);
    mem_free(bm);
    if (!ok) {
      show_message(kMsgButton, 6);
      own_after[s] = false;
      continue;
    }
    drawn[new_row[s]] = true;
    ++placed;
    if (show) {
      therm_set_pos(placed, nullptr);
      therm_set_text_res(1156, 0);
    }
  }
  win::HGLOBAL strip = pig_offscreen_to_dib(&off, color_current_palette());
  pig_offscreen_close(&off);
  if (old) mem_free(old);
  if (!strip) {
    show_message(kMsgButton, 7);
    if (show) therm_close();
    return;
  }
  if (show) {
    therm_set_pos(8, nullptr);
    therm_set_text_res(1157, 0);
  }
  // All old rows have been drawn by now, so the record can take the new cell size.
  r->width = static_cast<int16_t>(W);
  r->height = static_cast<int16_t>(H);
  if (depth >= 2 && depth <= 7) depth = 8;
  r->depth = static_cast<uint8_t>(depth);
  // The old strip's bitmap records go; its record number is kept.
  if (r->source && file >= 1) {
    const RecordId id = rm_make_id(file, r->source);
    if (win::HGLOBAL h = rm_get_record(id)) {
      // Done after the old strip was rendered, since its copy still drew from these bitmap
      // records. The number stays in the record for btn_set_picture to reuse.
      pig_play_standard(h, file, 0);
      rm_release_record(id, 0);
    }
  }
  const bool transparent = matte && !no_matte;
  PigBitmapSpec spec{{0, 0, W, strip_h}, file, transparent ? 0 : 4, 1};
  PigPicture p = pig_from_bitmap(strip, &spec);
  mem_free(strip);
  for (int s = 0; s < BTN_STATE_COUNT; ++s) {
    if (own_after[s]) {
      btn_set_state_has(r, file, s, BTN_KIND_IMAGE, true);
      // Rows are written together with ownership, so a state never points at a row of the new
      // strip that was not drawn.
      r->states[s].row = new_row[s];
    } else {
      r->states[s].flags &= static_cast<uint8_t>(~BTN_IMAGE_OWN);
    }
  }
  if (transparent) r->flags |= BTN_TRANSPARENT;
  if (with_new && !new_picture) r->states[new_state].flags &= static_cast<uint8_t>(~BTN_IMAGE_OWN);
  btn_set_picture(r, info, file, p.picture);
  btn_update_composite(r);
  if (show) therm_close();
}

// ---- Clipboard ----

win::UINT btn_picture_format() {
  // Registering the same name again returns the same number, so this can be called whenever the
  // format is needed.
  return win::RegisterClipboardFormatA("ZUD4");
}

int btn_copy_state_image(const ButtonRecord* r, int state, int file) {
  if (!(r->flags & BTN_CUSTOM) || !r->source) return RM_ERR_MEMORY;
  win::HGLOBAL strip = strip_copy(r, file);
  if (!strip) return RM_ERR_MEMORY;
  // A state showing a borrowed image copies the row of the state that owns it.
  const int is = btn_resolve_state(r, state, BTN_KIND_IMAGE);
  win::HGLOBAL bm = btn_render_row(strip, file, r, r->states[is].row, r->width, r->height);
  mem_free(strip);
  if (!bm) return RM_ERR_MEMORY;
  PigBitmapSpec spec{{0, 0, r->width, r->height}, file, (r->flags & BTN_TRANSPARENT) ? 0 : 4, 0};
  PigPicture p = pig_from_bitmap(bm, &spec);
  mem_free(bm);
  if (!p.picture) return RM_ERR_MEMORY;
  // The picture is complete before the clipboard is opened, so a failure up to here leaves the
  // former contents in place.
  if (!win::OpenClipboard(win::HWND())) {
    show_message(kMsgClip, 1);
    mem_free(p.picture);
    return 8000;
  }
  win::EmptyClipboard();
  if (!tb_keep_clip_picture(p.picture, file)) show_message(kMsgClip, 2);
  win::SetClipboardData(btn_picture_format(), p.picture);
  for (win::UINT f : {win::CF_METAFILEPICT, win::CF_DIB, win::CF_BITMAP, win::CF_PALETTE})
    win::SetClipboardData(f, win::HANDLE());
  win::CloseClipboard();
  return 0;
}

int btn_paste_state_image(ButtonRecord* r, ButtonInfo* info, int state, int file) {
  win::HGLOBAL picture = nullptr;
  int picture_file = file;
  const win::UINT format = btn_picture_format();
  if (win::IsClipboardFormatAvailable(format)) {
    if (!win::OpenClipboard(win::HWND())) {
      show_message(kMsgClip, 1);
      return 8000;
    }
    win::HANDLE data = win::GetClipboardData(format);
    const win::HGLOBAL block{data.v};
    // Anything may be there under the name: it is checked as a stored
    // picture is before it is used.
    if (block && mem_get_size(block) > 0 &&
        pig_check_bytes(static_cast<const uint8_t*>(win::GlobalLock(block)), mem_get_size(block)) == 0) {
      win::GlobalUnlock(block);
      // Clipboard data belongs to the clipboard and may go once it is closed, so the build works
      // on a copy.
      picture = mem_dup(block);
    } else if (block) {
      win::GlobalUnlock(block);
    }
    // Closed before the result is tested, so that a rejected block does not leave the clipboard
    // open to this program and shut to others.
    win::CloseClipboard();
    if (!picture) return RM_ERR_MEMORY;
  } else {
    // Another program's picture: the media import makes a picture of this
    // file of it.
    ImportContext context;
    const IconId holder = nd_make_id(file, 1);
    if (const int e = imp_clipboard_picture(&context, &picture, &picture_file, holder, 0)) return e;
  }
  // A picture no strip could hold would have the rebuild take every image
  // off the button: it is refused while the button is as it was.
  win::RECT bounds{};
  if (pig_get_recorded_bounds(picture, picture_file, &bounds)) {
    // Widened before subtracting, as pasted bounds may be far apart. A picture 40000 by 10 is
    // refused for its width although its area is small.
    const int64_t w = int64_t(bounds.right) - bounds.left, h = int64_t(bounds.bottom) - bounds.top;
    if (w > 32767 || h > 32767 || w * h > BTN_MAX_SURFACE_PIXELS) {
      mem_free(picture);
      show_message(kMsgButton, 7);
      return RM_ERR_MEMORY;
    }
  }
  btn_build_images(r, info, file, false, true, true, picture, picture_file, state);
  mem_free(picture);
  btn_set_state_has(r, file, state, BTN_KIND_IMAGE, true);
  return 0;
}

// ---- Sounds ----

ChunkList btn_state_sound_list(const ButtonRecord* r, int file, int state) {
  const int s = btn_resolve_state(r, state, BTN_KIND_SOUND);
  if (!r->state_data || !(r->states[s].flags & BTN_SOUND_OWN) || file < 1) return nullptr;
  const RecordId data = rm_make_id(file, r->state_data);
  win::HGLOBAL h = fg_get_hand_g(data, sound_tag(data, s));
  if (!h) return nullptr;
  int error = 0;
  ChunkList list = chunk_list_from_stored(static_cast<const uint8_t*>(mem_deref(h)), mem_get_size(h),
                                          static_cast<uint32_t>(file) << 16, &error);
  mem_free(h);
  return list;
}

win::HGLOBAL btn_state_sound_format(const ButtonRecord* r, int file, int state) {
  const int s = btn_resolve_state(r, state, BTN_KIND_SOUND);
  if (!r->state_data || file < 1) return nullptr;
  // Formats sit eight tags above the state number: state 0 at 8, state 3 at 11.
  return fg_get_hand_g(rm_make_id(file, r->state_data), static_cast<int16_t>(s + 8));
}

uint32_t btn_state_sound_format_len(const ButtonRecord* r, int file, int state) {
  const int s = btn_resolve_state(r, state, BTN_KIND_SOUND);
  if (!r->state_data || file < 1) return 0;
  return fg_get_len(rm_make_id(file, r->state_data), static_cast<int16_t>(s + 8));
}

void btn_play_state_sound(const ButtonRecord* r, int file, int state) {
  // Only a sound the state owns is played; btn_play_sound resolves a borrowing state before it
  // calls this.
  if (state < 0 || state >= BTN_STATE_COUNT || !(r->states[state].flags & BTN_SOUND_OWN)) return;
  ChunkList list = btn_state_sound_list(r, file, state);
  if (!list) return;
  win::HGLOBAL format = btn_state_sound_format(r, file, state);
  // Plays on behalf of the current file's root, or of the button's own file when none is current.
  const int current = btn_current_file();
  ex_play_button_sound(nd_make_id(current ? current : file, 1), list, format,
                       btn_state_sound_format_len(r, file, state));
  if (format) mem_free(format);
  chunk_list_free(list);
}

void btn_play_sound(ButtonId id, int state) {
  ButtonRecord* r = btn_lock_record(id);
  if (!r) return;
  btn_play_state_sound(r, btn_id_file(id), btn_resolve_state(r, state, BTN_KIND_SOUND));
  btn_unlock_record(id, r, false);
}

void btn_set_state_sound(ButtonRecord* r, ButtonInfo* info, int file, int s, ChunkList list,
                         const void* format, uint16_t format_length) {
  if (s < 0 || s >= BTN_STATE_COUNT || !list || file < 1) return;
  // The old sound goes before the new one is stored, so that a former format entry is not taken
  // for the new sound's when none is passed.
  if (r->states[s].flags & BTN_SOUND_OWN) btn_set_state_has(r, file, s, BTN_KIND_SOUND, false);
  const bool fresh = r->state_data == 0;
  // A record number is taken only for the button's first sound, and given up again below if
  // storing fails.
  if (fresh) r->state_data = rm_free_record_number(rm_make_id(file, 2));
  const RecordId data = rm_make_id(file, r->state_data);
  // State 7's list and state 0's format block would both take tag 8.
  int16_t tag = static_cast<int16_t>(s + 1);
  if (s == 7 && (r->states[0].flags & BTN_SOUND_OWN)) tag = BTN_STATE7_SOUND_TAG;
  if (s == 0 && (r->states[7].flags & BTN_SOUND_OWN) && fg_get_len(data, 8) && !fg_get_len(data, 16)) {
    // State 7's list moves out of the way of state 0's format block.
    if (win::HGLOBAL h = fg_get_hand_g(data, 8)) {
      fg_put_hand(data, BTN_STATE_DATA_TYPE, BTN_STATE7_SOUND_TAG, h, static_cast<uint16_t>(mem_get_size(h)));
      mem_free(h);
    }
  }
  const uint32_t size = chunk_list_data_size(list);
  // The size is tested before it is cut to 16 bits for the call.
  if (!r->state_data || size > TAG_MAX_ENTRY ||
      fg_put_block(data, BTN_STATE_DATA_TYPE, tag, mem_deref(list), static_cast<uint16_t>(size)) != 0) {
    if (fresh) r->state_data = 0;
    show_message(kMsgButton, 1);
    return;
  }
  // Ownership is set only once the list is stored, so the flag does not point at a missing entry.
  btn_set_state_has(r, file, s, BTN_KIND_SOUND, true);
  if (info) btn_info_set_sound_sum(info, s, chunk_list_checksum(list));
  if (format && format_length)
    fg_put_block(data, BTN_STATE_DATA_TYPE, static_cast<int16_t>(s + 8), format, format_length);
}

// ---- Label styles ----

void btn_change_label_style(ButtonRecord* r, int file, int state, uint32_t mask, const char* font, int size,
                            uint32_t bits, uint32_t color) {
  // Styles are shared by number, so the change is made on a new one; editing the current style
  // would alter every other label that uses it.
  const int n = ts_new_style(TS_KIND_EDIT_CHAR, file);
  if (!n) return;
  const int current = btn_label_style(r, state);
  // The current style is merged in first, so whatever the mask leaves out keeps its present value.
  if (current > 0 && ts_style_exists(current, file)) ts_merge_style(current, n, file);
  if (mask & 0x100) ts_set_font_name(n, file, font);
  if (mask & 0x200) ts_set_size(n, file, size);
  if (mask & 0x7F) ts_set_style_bits(n, file, mask & 0x7F, bits);
  if (mask & 0x4000) ts_set_color(n, file, color);
  const int ls = btn_resolve_state(r, state, BTN_KIND_LABEL);
  const int equal = ts_find_equal(n, file);
  // If the file already has the same style, that number is used and the new one released, which
  // keeps repeated changes from filling the table.
  if (equal) {
    ts_release_style(n, file);
    // Written to the state that owns the label, so states borrowing it change along with it.
    r->states[ls].style = static_cast<int16_t>(equal);
  } else {
    r->states[ls].style = static_cast<int16_t>(n);
  }
}

void btn_set_label_font(ButtonRecord* r, int file, int state, const char* font) {
  btn_change_label_style(r, file, state, 0x100, font, 0, 0, 0);
}
void btn_set_label_size(ButtonRecord* r, int file, int state, int size) {
  btn_change_label_style(r, file, state, 0x200, nullptr, size, 0, 0);
}
void btn_set_label_bits(ButtonRecord* r, int file, int state, uint32_t bits, uint32_t value) {
  // The mask is cut to the low seven bits so that a stray bit cannot select the font, size or
  // colour change with the empty values passed here.
  btn_change_label_style(r, file, state, bits & 0x7F, nullptr, 0, value, 0);
}
void btn_set_label_color(ButtonRecord* r, int file, int state, uint32_t color) {
  btn_change_label_style(r, file, state, 0x4000, nullptr, 0, 0, color);
}

namespace {
void mark_record(const ButtonRecord* r, int file) {
  for (const ButtonState& st : r->states) {
    // Borrowed labels are passed over, because their style is marked through the state that owns
    // it.
    if (!(st.flags & BTN_LABEL_OWN) || st.style <= 1) continue;
    if (StyleSlot* slot = ts_lock_slot(st.style, file)) {
      slot->flags |= TS_FLAGGED;
      ts_unlock(file);
    }
  }
}
}  // namespace

void btn_mark_label_styles(int file) {
  // All marks are cleared before any is set, so that afterwards a marked style is one that a
  // built-in button or one of this file's buttons uses.
  for (int n = ts_next_style(0, file); n; n = ts_next_style(n, file)) {
    if (StyleSlot* slot = ts_lock_slot(n, file)) {
      slot->flags &= static_cast<uint16_t>(~TS_FLAGGED);
      ts_unlock(file);
    }
  }
  for (int slot = 0; slot < BTN_BUILTIN_COUNT; ++slot)
    if (const ButtonRecord* r = btn_builtin_record(slot)) mark_record(r, file);
  btn_enumerate(
      file,
      [](ButtonId id, uint8_t, ButtonRecord* r, ButtonInfo*, int, void*) {
        mark_record(r, btn_id_file(id));
        return 1;
      },
      nullptr, false);
}

ButtonId btn_find_by_style(int file, int style, int n, char* name, int size) {
  // The name is emptied first, so a search without result leaves an empty string. With size 0 the
  // name is not touched.
  if (size > 0) name[0] = 0;
  struct Ctx {
    int style, left;
  } ctx{style, n};
  const ButtonId found = btn_enumerate(
      file,
      [](ButtonId, uint8_t, ButtonRecord* r, ButtonInfo*, int, void* c) {
        auto* x = static_cast<Ctx*>(c);
        for (int s = 0; s < BTN_STATE_COUNT; ++s) {
          if (!(r->states[s].flags & BTN_LABEL_OWN) || btn_label_style(r, s) != x->style) continue;
          // Counts matching states and not buttons: with n 2, a button whose first two matching
          // states carry the style is the answer. Returning 0 ends the enumeration at this button.
          if (--x->left == 0) return 0;
        }
        return 1;
      },
      &ctx, false);
  if (!found || n < 1) return 0;
  if (ButtonInfo* info = btn_lock_info(found)) {
    if (size > 0) {
      std::strncpy(name, btn_info_name(info), static_cast<size_t>(size - 1));
      // strncpy leaves no terminator when the name fills the buffer, so one is set.
      name[size - 1] = 0;
    }
    btn_unlock_info(found, info, false);
  }
  return found;
}

// Connects other code to these functions through function pointers, and has to run before they can
// reach them. The rebuild hook redraws the existing strip with no new picture and no progress
// window; the bounds hook converts between four-integer arrays and rectangles.
void btnclp_install() {
  g_btn_rebuild_strip = [](ButtonRecord* r, ButtonInfo* info, int file) {
    btn_build_images(r, info, file, false, false, false, nullptr, 0, 0);
  };
  g_btn_response_bounds = [](uint32_t button, const char* label, const int32_t area[4], int32_t out[4]) {
    const win::RECT in{area[0], area[1], area[2], area[3]};
    win::RECT got;
    btn_bounds(button, label, &in, false, &got);
    out[0] = got.left, out[1] = got.top, out[2] = got.right, out[3] = got.bottom;
    return true;
  };
  g_btn_play_sound = btn_play_sound;
}
