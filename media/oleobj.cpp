// OLE objects in displays without an OLE runtime: the stored record, the
// holder keeping the image, the display object drawn from its snapshot, the
// operations' answers with OLE off, verb-name handling and snapshot
// rendering.
#include "media/oleobj.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "display/color_w.h"
#include "display/dib.h"
#include "display/dib_w.h"
#include "display/objrect.h"
#include "display/pigfmt.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/swap.h"
#include "frame/waitcurs.h"
#include "media/olecont.h"
#include "win/user.h"

namespace {

// Record field offsets.
constexpr uint32_t AT_TOTAL = 0;
// A 16-bit and a 32-bit word, always 0, kept together as 6 bytes.
constexpr uint32_t AT_ZERO16 = 4;
// Four signed 16-bit values: left, top, right, bottom.
constexpr uint32_t AT_BOUNDS = 10;
constexpr uint32_t AT_TRIGGER = 18;
constexpr uint32_t AT_VERB = 20;
constexpr uint32_t AT_CONVERT = 22;
constexpr uint32_t AT_ICON = 24;
// Both offsets count from the start of the record, not from the end of the head.
constexpr uint32_t AT_PICTURE_AT = 26;
constexpr uint32_t AT_PICTURE_SIZE = 30;
constexpr uint32_t AT_IMAGE_AT = 34;
constexpr uint32_t AT_IMAGE_SIZE = 38;

// Follows the offsets above field by field, 42 bytes in all, and must change with them. Turning
// each 4-byte half of the bounds also exchanges the two 16-bit values in it, so the foreign order
// is top, left, bottom, right.
constexpr uint8_t kHeadLayout[] = {SWAP_32, SWAP_16, SWAP_32, SWAP_2X32, SWAP_16, SWAP_16, SWAP_16,
                                   SWAP_16, SWAP_32, SWAP_32, SWAP_32,   SWAP_32, SWAP_END};
// The 40 bytes of a DIB header: three 32-bit fields, two 16-bit ones, six more of 32 bits. The
// colour table and pixels behind it are not turned.
constexpr uint8_t kDibLayout[] = {SWAP_32, SWAP_32, SWAP_32, SWAP_16, SWAP_16, SWAP_32,
                                  SWAP_32, SWAP_32, SWAP_32, SWAP_32, SWAP_32, SWAP_END};

void reverse(uint8_t* p, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    const uint8_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

// Turns one structure by a layout whatever the program-wide switch says:
// pictures are converted whole, by their own walk, not record by record.
void turn(uint8_t* p, const uint8_t* layout) {
  for (; *layout != SWAP_END; ++layout) {
    switch (*layout) {
      case SWAP_16:
        reverse(p, 2);
        p += 2;
        break;
      case SWAP_32:
        reverse(p, 4);
        p += 4;
        break;
      case SWAP_2X32:
        reverse(p, 4);
        reverse(p + 4, 4);
        p += 8;
        break;
      default:
        return;
    }
  }
}

// The cast brings the sign back: a stored 0xFFFF is read as -1, the value a trigger verb starts
// with.
int16_t i16(const uint8_t* p) {
  return static_cast<int16_t>(le_get16(p));
}

// Handles and pointers sit in the display object as plain bytes; copying them in and out works at
// any alignment, where a cast pointer might not.
template <typename T>
T get_field(const uint8_t* bytes) {
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}
template <typename T>
void put_field(uint8_t* bytes, T v) {
  std::memcpy(bytes, &v, sizeof v);
}

// Holds only for objects that were laid out as OleDisplayObject with the common head first;
// nothing here checks the type.
OleDisplayObject* ole_of(DisplayObject* o) {
  return reinterpret_cast<OleDisplayObject*>(o);
}
const OleDisplayObject* ole_of(const DisplayObject* o) {
  return reinterpret_cast<const OleDisplayObject*>(o);
}
// The kept header words that are always 0 in records this program makes, in
// the object's spare room, so that a record from elsewhere keeps them.
constexpr size_t kZeroAt = 0;

win::RECT bounds_of(const DisplayObject* o) {
  return obj_rect_get(o->bounds);
}

// A temporary display object around a record (restore, draw, free).
struct TempObject {
  OleDisplayObject o{};
  bool made = false;
  int kept = 0;
  TempObject(const void* record, uint32_t size) {
    // The order matters: initialising clears the whole object, and ole_restore_record then stores
    // handles into it without freeing earlier ones.
    ole_init_display_object(&o, ole_display_message, DOBJ_VISIBLE, nullptr, 0);
    made = ole_restore_record(record, size, &o, &kept) != 0;
  }
  // Also right after a failed restore, since the fields not filled are still null from the
  // initialising.
  ~TempObject() { ole_release_display(&o.head); }
};

}  // namespace

// ---- The stored record ----

int ole_read_record(const void* data, uint32_t size, OleRecordView* out) {
  *out = OleRecordView{};
  // The offsets and sizes below lie in the head, so its full length must be there before they are
  // read.
  if (!data || size < OLE_RECORD_HEAD) return OLE_RECORD_DAMAGED;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t total = le_get32(p + AT_TOTAL);
  const uint32_t image_at = le_get32(p + AT_IMAGE_AT);
  const uint32_t image_size = le_get32(p + AT_IMAGE_SIZE);
  const uint32_t picture_at = le_get32(p + AT_PICTURE_AT);
  const uint32_t picture_size = le_get32(p + AT_PICTURE_SIZE);
  // Bytes behind the total would not survive a rewrite: such a record is
  // kept whole instead.
  if (total != size || image_at != OLE_RECORD_HEAD) return OLE_RECORD_DAMAGED;
  // The total equals the size and so is at least the head, which keeps the subtraction from
  // wrapping. An empty image is refused, an empty picture is not.
  if (image_size == 0 || image_size > total - OLE_RECORD_HEAD) return OLE_RECORD_DAMAGED;
  // Image and picture must follow the head without a gap: an image of 100 bytes and a picture of
  // 60 need the picture at head + 100 and a total of head + 160. The sum cannot overflow after the
  // check above.
  if (picture_at != OLE_RECORD_HEAD + image_size) return OLE_RECORD_DAMAGED;
  if (picture_size != total - picture_at) return OLE_RECORD_DAMAGED;
  if (picture_size && pig_dib_extent(p + picture_at, picture_size) == 0) return OLE_RECORD_DAMAGED;
  out->bounds = {i16(p + AT_BOUNDS), i16(p + AT_BOUNDS + 2), i16(p + AT_BOUNDS + 4), i16(p + AT_BOUNDS + 6)};
  out->trigger = i16(p + AT_TRIGGER);
  out->trigger_verb = i16(p + AT_VERB);
  out->convert = i16(p + AT_CONVERT);
  out->icon = i16(p + AT_ICON);
  // The view points into the caller's data and owns nothing, so it is good only while that block
  // stays in place and locked.
  out->image = p + image_at;
  out->image_size = image_size;
  out->picture = picture_size ? p + picture_at : nullptr;
  out->picture_size = picture_size;
  out->total = total;
  return 0;
}

win::HGLOBAL ole_pack_record(const OleRecordFields& f, const void* image, uint32_t image_size,
                             const void* picture, uint32_t picture_size) {
  // Added in 64 bits, so that two large sizes cannot wrap to a small total and pass the limit
  // below.
  const uint64_t total = uint64_t{OLE_RECORD_HEAD} + image_size + picture_size;
  if (total > 0x7FFFFFF0u || (image_size && !image) || (picture_size && !picture)) return nullptr;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(total), 0);
  auto* p = h ? static_cast<uint8_t*>(mem_lock(h)) : nullptr;
  if (!p) {
    mem_free(h);
    return nullptr;
  }
  // Leaves the words at AT_ZERO16 at 0; ole_make_record puts the kept ones there afterwards.
  std::memset(p, 0, OLE_RECORD_HEAD);
  le_put32(p + AT_TOTAL, static_cast<uint32_t>(total));
  // The record has 16 bits for each coordinate, so bounds must lie within -32768 to 32767 to come
  // back unchanged.
  le_put16(p + AT_BOUNDS, static_cast<uint16_t>(f.bounds.left));
  le_put16(p + AT_BOUNDS + 2, static_cast<uint16_t>(f.bounds.top));
  le_put16(p + AT_BOUNDS + 4, static_cast<uint16_t>(f.bounds.right));
  le_put16(p + AT_BOUNDS + 6, static_cast<uint16_t>(f.bounds.bottom));
  le_put16(p + AT_TRIGGER, static_cast<uint16_t>(f.trigger));
  le_put16(p + AT_VERB, static_cast<uint16_t>(f.trigger_verb));
  le_put16(p + AT_CONVERT, static_cast<uint16_t>(f.convert));
  le_put16(p + AT_ICON, static_cast<uint16_t>(f.icon));
  // Written even without a picture, because ole_read_record checks this offset whatever the
  // picture's size is.
  le_put32(p + AT_PICTURE_AT, OLE_RECORD_HEAD + image_size);
  le_put32(p + AT_PICTURE_SIZE, picture_size);
  le_put32(p + AT_IMAGE_AT, OLE_RECORD_HEAD);
  le_put32(p + AT_IMAGE_SIZE, image_size);
  if (image_size) std::memcpy(p + OLE_RECORD_HEAD, image, image_size);
  if (picture_size) std::memcpy(p + OLE_RECORD_HEAD + image_size, picture, picture_size);
  mem_unlock(h);
  return h;
}

int ole_swap_record(void* data, uint32_t size, int from_foreign) {
  auto* p = static_cast<uint8_t*>(data);
  if (!p || size < OLE_RECORD_HEAD) return OLE_RECORD_DAMAGED;
  // The picture's place, read in this machine's order.
  uint8_t head[OLE_RECORD_HEAD];
  // Worked out on a copy, so a damaged record is refused before a byte of the caller's data has
  // changed.
  std::memcpy(head, p, sizeof head);
  if (from_foreign) turn(head, kHeadLayout);
  const uint32_t at = le_get32(head + AT_PICTURE_AT);
  const uint32_t length = le_get32(head + AT_PICTURE_SIZE);
  const bool picture = length != 0;
  // The picture's 40-byte header must lie inside the data. Testing the offset against the size
  // first keeps the subtraction from wrapping.
  if (picture && (at < OLE_RECORD_HEAD || at > size || size - at < 40)) return OLE_RECORD_DAMAGED;
  if (from_foreign) {
    // Turning the head first does no harm to the next step, as the picture's offset was already
    // taken from the copy.
    turn(p, kHeadLayout);
    if (picture) turn(p + at, kDibLayout);
  } else {
    if (picture) turn(p + at, kDibLayout);
    turn(p, kHeadLayout);
  }
  return 0;
}

// ---- The holder ----

OleObjectHolder::OleObjectHolder() = default;
OleObjectHolder::~OleObjectHolder() {
  mem_free(image_);
}
// Hands out a duplicate that the caller must free; the holder keeps its own block.
win::HGLOBAL OleObjectHolder::GetImage() {
  if (!image_) return nullptr;
  return mem_dup(image_);
}
// Any value but 0 counts as 1, and IconicChanged gets the former value only when the stored one
// really differs.
int OleObjectHolder::SetIconic(int on) {
  const int was = icon;
  icon = on ? 1 : 0;
  if (was != icon) IconicChanged(was);
  return 1;
}
// Goes back to the defaults that ole_init_display_object also sets, verb -1 and convert 1, and
// drops the image. The bounds are left as they are.
void OleObjectHolder::Reset() {
  trigger = 0;
  trigger_verb = -1;
  convert = 1;
  icon = 0;
  mem_free(image_);
  image_ = nullptr;
  image_size_ = 0;
  valid = 0;
}
void OleObjectHolder::IconicChanged(int) {}
bool OleObjectHolder::keep_image(const void* image, uint32_t size) {
  if (!image || size == 0) return false;
  // The new copy is made before the old image is freed, so a lack of memory leaves the holder as
  // it was.
  win::HGLOBAL h = mem_new_copy(image, size);
  if (!h) return false;
  mem_free(image_);
  image_ = h;
  image_size_ = size;
  valid = 1;
  return true;
}

// ---- The display object ----

OleObjectHolder* ole_site(const DisplayObject* o) {
  // Null for no object, but also for an object whose record was damaged, or one already released;
  // callers use it to tell whether there is something to work on.
  return o ? get_field<OleObjectHolder*>(ole_of(o)->site) : nullptr;
}
win::HGLOBAL ole_snapshot(const DisplayObject* o) {
  return o ? get_field<win::HGLOBAL>(ole_of(o)->snapshot) : win::HGLOBAL{};
}
bool ole_is_damaged(const DisplayObject* o) {
  return o && static_cast<bool>(get_field<win::HGLOBAL>(ole_of(o)->kept));
}

void ole_init_display_object(OleDisplayObject* o, DisplayMessageFn message, uint16_t flags,
                             const win::RECT* bounds, uint8_t mode) {
  // The zeros matter beyond tidiness: they make the holder, snapshot and kept handles null, which
  // ole_release_display and ole_is_damaged rely on.
  std::memset(o, 0, sizeof *o);
  o->head.length = sizeof *o;
  o->head.message = message;
  o->head.flags = flags;
  if (bounds) obj_rect_set(o->head.bounds, *bounds);
  o->head.saved_bounds = o->head.bounds;
  o->trigger_verb = -1;
  o->convert = 1;
  o->mode = mode;
}

// Three outcomes: 1 with holder and image in place, 0 with kept set to 1 for a damaged record
// stored whole, and 0 with kept at 0 when memory ran out. The object must hold no blocks on entry,
// since its fields are overwritten unfreed.
int ole_restore_record(const void* record, uint32_t size, OleDisplayObject* o, int* kept) {
  if (kept) *kept = 0;
  waitcurs_begin();
  OleRecordView v;
  int made = 0;
  if (ole_read_record(record, size, &v) != 0) {
    // Kept as it came: written back unchanged, drawn as a crossed box in
    // the editor and as nothing in the running piece.
    win::HGLOBAL h = record && size ? mem_new_copy(record, size) : win::HGLOBAL{};
    put_field(o->kept, h);
    o->kept_size = h ? size : 0;
    if (kept) *kept = h ? 1 : 0;
  } else {
    auto* site = new (std::nothrow) OleObjectHolder();
    if (site && site->keep_image(v.image, v.image_size)) {
      site->bounds = v.bounds;
      site->trigger = v.trigger;
      site->trigger_verb = v.trigger_verb;
      site->convert = v.convert;
      site->SetIconic(v.icon);
      // SetIconic reduces the value to 0 or 1 and notifies; this puts the exact stored value back.
      // A stored 5 becomes 1, then 5 again, and is written out as 5.
      site->icon = v.icon;
      obj_rect_set(o->head.bounds, v.bounds);
      o->trigger = v.trigger;
      o->trigger_verb = v.trigger_verb;
      o->convert = v.convert;
      o->icon = v.icon;
      // These six bytes have no meaning here but are carried along, for ole_make_record to write
      // them back.
      std::memcpy(o->room + kZeroAt, static_cast<const uint8_t*>(record) + AT_ZERO16, 6);
      win::HGLOBAL snap = v.picture ? mem_new_copy(v.picture, v.picture_size) : win::HGLOBAL{};
      // A record with a picture that cannot be copied counts as a failure, not as an object
      // without a picture.
      if (v.picture && !snap) {
        delete site;
      } else {
        // From here the display object owns both; they are attached together, once nothing can
        // fail any more.
        put_field(o->snapshot, snap);
        put_field(o->site, site);
        made = 1;
      }
    } else {
      delete site;
    }
  }
  waitcurs_end();
  return made;
}

// The caller frees the record. On failure the result is 1223 for an object without a holder and 8
// when a needed block could not be had; it is 0 on success.
win::HGLOBAL ole_make_record(DisplayObject* object, int* result) {
  if (result) *result = 0;
  OleDisplayObject* o = ole_of(object);
  // Comes before the holder test, because a damaged object has no holder and would otherwise be
  // refused instead of being written back byte for byte.
  if (ole_is_damaged(object)) {
    win::HGLOBAL kept = get_field<win::HGLOBAL>(o->kept);
    win::HGLOBAL copy = mem_dup(kept);
    if (!copy && result) *result = 8;
    return copy;
  }
  OleObjectHolder* site = ole_site(object);
  if (!site) {
    if (result) *result = 1223;
    return nullptr;
  }
  waitcurs_begin();
  ole_deactivate(object);
  OleRecordFields f{};
  // The bounds come from the display object, the other settings from the holder.
  f.bounds = bounds_of(object);
  f.trigger = site->trigger;
  f.trigger_verb = static_cast<int16_t>(site->trigger_verb);
  f.convert = static_cast<int16_t>(site->convert);
  f.icon = static_cast<int16_t>(site->icon);
  win::HGLOBAL image = site->GetImage();
  win::HGLOBAL snap = ole_snapshot(object);
  const void* ip = image ? mem_lock(image) : nullptr;
  const void* sp = snap ? mem_lock(snap) : nullptr;
  win::HGLOBAL record{};
  // A snapshot that exists but cannot be locked stops the packing; going on would store the object
  // without its picture.
  if (ip && (!snap || sp)) {
    record = ole_pack_record(f, ip, mem_get_size(image), sp, sp ? mem_get_size(snap) : 0);
    if (record) {
      auto* p = static_cast<uint8_t*>(mem_lock(record));
      std::memcpy(p + AT_ZERO16, o->room + kZeroAt, 6);
      mem_unlock(record);
    }
  }
  if (sp) mem_unlock(snap);
  if (ip) mem_unlock(image);
  // The image is the duplicate from GetImage and is freed here; the snapshot still belongs to the
  // object and is only unlocked.
  mem_free(image);
  if (!record && result) *result = 8;
  waitcurs_end();
  return record;
}

// Each field is set to null after its block is freed, so a second call, or a restore into the same
// object, starts from nothing.
void ole_release_display(DisplayObject* object) {
  OleDisplayObject* o = ole_of(object);
  delete ole_site(object);
  put_field<OleObjectHolder*>(o->site, nullptr);
  mem_free(get_field<win::HGLOBAL>(o->snapshot));
  put_field(o->snapshot, win::HGLOBAL{});
  mem_free(get_field<win::HGLOBAL>(o->kept));
  put_field(o->kept, win::HGLOBAL{});
  o->kept_size = 0;
}

// Answers 1 whether or not anything was drawn; an object without a snapshot simply leaves the
// device as it is.
int ole_draw(DisplayObject* object, win::HDC dc, const win::RECT* r) {
  win::HGLOBAL snap = ole_snapshot(object);
  if (!snap || !dc || !r) return 1;
  const auto* h = static_cast<const DibHeader*>(mem_lock(snap));
  if (!h) return 1;
  // Snapshots come from pieces: a height of -2^31 has no positive form.
  const int64_t rows = h->height < 0 ? -int64_t{h->height} : int64_t{h->height};
  // The source is the whole picture, as a positive height whichever way the rows run; a height of
  // -2^31 is held at 2147483647.
  const win::RECT src{0, 0, h->width, static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX))};
  mem_unlock(snap);
  dib_draw(dc, snap, &src, r, win::SRCCOPY);
  return 1;
}

int32_t ole_display_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  OleObjectHolder* site = ole_site(o);
  switch (code) {
    case DM_DRAW: {
      // Drawn for the background and composite layers, or when the object
      // lies on the window layer alone.
      const bool asked = a && ((a->selector & (DOBJ_LAYER_2 | DOBJ_LAYER_4)) != 0 ||
                               (o->flags & DOBJ_LAYERS) == DOBJ_LAYER_8);
      // A damaged object has no holder, so it gets the default handling alone.
      if (!site || !asked) return dobj_default_message(o, code, a);
      win::RECT r = bounds_of(o);
      if (rl_clip_to_list(o->redraw_list, &r, a->dc)) ole_draw(o, a->dc, &r);
      return dobj_default_message(o, code, a);
    }
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT r = bounds_of(o);
      // Right and bottom are outside: with left 10 and right 20, x from 10 to 19 hits.
      if (a->x < r.left || a->x >= r.right || a->y < r.top || a->y >= r.bottom) return 0;
      a->pointer = o;
      return -1;
    }
    case DM_ACTIVATE: {
      if (!a) return 0;
      const win::RECT r = bounds_of(o);
      if (a->x < r.left || a->x >= r.right || a->y < r.top || a->y >= r.bottom) return 0;
      if (!site) return dobj_default_message(o, code, a);
      const int double_click = a->selector;
      // Trigger 1 answers a single click, 2 a double click. With any other value, or the other
      // kind of click, the default handling takes over.
      if ((site->trigger == 1 && double_click == 0) || (site->trigger == 2 && double_click != 0)) {
        // The trigger verb needs a server; a learner's click stays silent.
        ole_do_trigger_verb(o);
        return 1;
      }
      return dobj_default_message(o, code, a);
    }
    case DM_SET_BOUNDS:
      if (a) {
        obj_rect_set(o->bounds, a->rect);
        // The holder has its own copy of the bounds, which must move along with the object's, as
        // in ole_set_bounds.
        if (site) site->bounds = a->rect;
      }
      return 0;
    case DM_REMOVE:
      // The object's own blocks go first, while the default handling has yet to run.
      ole_release_display(o);
      return dobj_default_message(o, code, a);
    case DM_WINDOW_DESTROYED:
      ole_close_active();
      return dobj_default_message(o, code, a);
    case DM_SAVE_STATE: {
      if (!a) return 0;
      int result = 0;
      win::HGLOBAL record = ole_make_record(o, &result);
      if (record) {
        // The record is freed as soon as the callback returns, so a callback that wants to keep it
        // must take a copy.
        if (a->state) a->state(record, 1, a->pointer);
        mem_free(record);
      } else {
        a->result = result;
      }
      return 0;
    }
    case DM_RESTORE_STATE: {
      if (!a) return 0;
      // The same callback, called with no record, supplies one; the handle it returns is freed
      // here.
      win::HGLOBAL record = a->state ? a->state(nullptr, 1, a->pointer) : win::HGLOBAL{};
      const void* p = record ? mem_lock(record) : nullptr;
      if (!p) {
        a->result = 8;
        mem_free(record);
        return 0;
      }
      // Done only once the new record is locked, so a failed fetch leaves the present object
      // whole. It cannot be left out, because ole_restore_record overwrites the handles without
      // freeing them.
      ole_release_display(o);
      ole_restore_record(p, mem_get_size(record), ole_of(o));
      mem_unlock(record);
      mem_free(record);
      return 0;
    }
    default:
      return dobj_default_message(o, code, a);
  }
}

win::HGLOBAL ole_render_dib(DisplayObject* object, int width, int height, win::HPALETTE palette) {
  if (width <= 0 || height <= 0) return nullptr;
  if (!palette) palette = color_current_palette();
  win::HDC screen = win::GetDC(nullptr);
  // Made from the screen's context: a fresh memory context holds a monochrome bitmap, and one made
  // to match it would lose the colours.
  win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, width, height);
  win::HDC dc = bitmap ? win::CreateCompatibleDC(screen) : win::HDC{};
  win::HGLOBAL dib{};
  if (bitmap && dc) {
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    win::HPALETTE old_palette{};
    if (palette) {
      old_palette = win::SelectPalette(dc, palette, 0);
      win::RealizePalette(dc);
    }
    // White shows wherever the snapshot does not paint, so an object without one gives a blank
    // white picture, not leftover memory.
    win::PatBlt(dc, 0, 0, width, height, win::WHITENESS);
    const win::RECT r{0, 0, width, height};
    ole_draw(object, dc, &r);
    if (palette) win::SelectPalette(dc, old_palette, 0);
    // The bitmap leaves the context before its bits are read, as GDI asks of a bitmap turned into
    // a DIB, and before the context is deleted.
    win::SelectObject(dc, old);
    dib = dib_from_bitmap(bitmap, 0, 0, palette);
  }
  if (dc) win::DeleteDC(dc);
  if (bitmap) win::DeleteObject(bitmap);
  win::ReleaseDC(nullptr, screen);
  return dib;
}

int ole_record_to_dib(const void* record, uint32_t size, const win::RECT* r, win::HGLOBAL* out) {
  *out = nullptr;
  TempObject t(record, size);
  if (!t.made) return 4;
  // Only the width and height count; the picture is drawn from 0, 0.
  const win::RECT b = r ? *r : bounds_of(&t.o.head);
  *out = ole_render_dib(&t.o.head, b.right - b.left, b.bottom - b.top, ole_object_palette(&t.o.head));
  return *out ? 0 : 4;
}

// Answers 1 for a record that cannot be read or is not to be converted, 4 when no bitmap could be
// made, and 0 with a bitmap for the caller to free.
int ole_packaged_bitmap(const void* record, uint32_t size, const win::RECT* bounds, win::HGLOBAL* out) {
  *out = nullptr;
  OleRecordView v;
  if (ole_read_record(record, size, &v) != 0 || v.convert == 0) return 1;
  const win::RECT b = bounds ? *bounds : v.bounds;
  if (v.picture && v.picture_size > 40) {
    DibHeader h;
    // Copied out because the picture starts right behind an image of any length and need not be
    // aligned.
    std::memcpy(&h, v.picture, sizeof h);
    const int64_t rows = h.height < 0 ? -int64_t{h.height} : int64_t{h.height};
    // A picture that already fits is passed on as stored, with no redrawing: bounds 10, 10, 110,
    // 60 match a width of 100 and a height of 50 or -50. Other sizes are rendered to the bounds.
    if (h.width == b.right - b.left && rows == b.bottom - b.top) {
      *out = mem_new_copy(v.picture, v.picture_size);
      return *out ? 0 : 4;
    }
  }
  return ole_record_to_dib(record, size, &b, out) == 0 ? 0 : 4;
}

int ole_draw_stored(win::HDC device, const void* data, uint32_t size, const win::RECT* r) {
  TempObject t(data, size);
  // A record that cannot be read is drawn as nothing, and the items behind
  // it still draw; only a lack of memory stops the picture.
  if (!t.made) return t.kept || ole_is_damaged(&t.o.head) ? 0 : 4;
  ole_draw(&t.o.head, device, r);
  return 0;
}

// ---- Operations ----
// OLE never runs on this host: every operation gives its answer for OLE
// off, or for no site.

int ole_verb_count(DisplayObject*) {
  return 0;
}
int ole_verb_id(DisplayObject*, int, int32_t* verb) {
  if (verb) *verb = 0;
  return 0;
}
int ole_verb_name(DisplayObject*, int, char* buffer, int size, int) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
// No verb runs; the 1 tells only that the object has a holder. The other calls that answer this
// way also leave the holder unchanged.
int ole_do_verb(DisplayObject* o, int) {
  return ole_site(o) ? 1 : 0;
}
int ole_do_primary_verb(DisplayObject* o) {
  return ole_site(o) ? 1 : 0;
}
int ole_do_verb_by_name(DisplayObject* o, const char*) {
  return ole_site(o) ? 1 : 0;
}
int ole_set_iconic(DisplayObject* o, int) {
  return ole_site(o) ? 1 : 0;
}
int ole_is_iconic(DisplayObject*) {
  return 0;
}
int ole_set_auto_update(DisplayObject* o, int) {
  return ole_site(o) ? 1 : 0;
}
int ole_update_now(DisplayObject* o) {
  if (!ole_site(o)) return 0;
  ole_redraw(o, nullptr);
  return 1;
}
int ole_set_trigger(DisplayObject* o, int) {
  return ole_site(o) ? 1 : 0;
}
// Gives 0 even if the holder has a trigger; the click handling reads the holder's field directly.
int ole_trigger(DisplayObject*) {
  return 0;
}
void ole_set_trigger_verb(DisplayObject*, int) {}
int ole_trigger_verb(DisplayObject* o) {
  OleObjectHolder* s = ole_site(o);
  // Narrowed to 16 bits, the width the record stores. The 0 for no holder differs from the -1 a
  // new holder carries.
  return s ? static_cast<int16_t>(s->trigger_verb) : 0;
}
int ole_set_trigger_verb_name(DisplayObject* o, const char*) {
  return ole_site(o) ? 1 : 0;
}
int ole_trigger_verb_name(DisplayObject*, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
int ole_do_trigger_verb(DisplayObject* o) {
  return ole_site(o) ? 1 : 0;
}
void ole_set_package_as_object(DisplayObject*, int) {}
int ole_package_as_object(DisplayObject* o) {
  return ole_site(o) ? 1 : 0;
}
int ole_converts_when_packaged(const DisplayObject* o) {
  if (!o) return 0;
  if (const OleObjectHolder* s = ole_site(o)) return s->convert != 0 ? 1 : 0;
  // Without a holder the display object's own field decides; for a damaged record that is still
  // the 1 set at initialising.
  return ole_of(o)->convert != 0 ? 1 : 0;
}
int ole_is_visible(DisplayObject* o) {
  return ole_site(o) ? 1 : 0;
}
int ole_is_active(DisplayObject*) {
  return 0;
}
// An empty palette makes ole_render_dib fall back on the current one.
win::HPALETTE ole_object_palette(DisplayObject*) {
  return win::HPALETTE{};
}
int ole_object_name(DisplayObject*, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
int ole_deactivate(DisplayObject*) {
  return 1;
}
void ole_set_bounds(DisplayObject* o, const win::RECT* r) {
  if (!o || !r) return;
  obj_rect_set(o->bounds, *r);
  if (OleObjectHolder* s = ole_site(o)) s->bounds = *r;
}
bool ole_extent_pixels(DisplayObject* o, win::SIZE* out) {
  const win::HGLOBAL snapshot = o ? ole_snapshot(o) : win::HGLOBAL{};
  const auto* h = snapshot ? static_cast<const uint8_t*>(win::GlobalLock(snapshot)) : nullptr;
  if (!h) return false;
  const auto width = int32_t(le_get32(h + 4));
  const auto height = int32_t(le_get32(h + 8));
  win::GlobalUnlock(snapshot);
  // The snapshot passed the checked reader: its height is never -2^31.
  *out = win::SIZE{width, height < 0 ? -height : height};
  // The size is filled in as soon as a snapshot can be read, so it may hold zeros or a negative
  // width when the answer is false.
  return out->cx > 0 && out->cy > 0;
}

bool ole_fit_to_extent(DisplayObject* o) {
  OleObjectHolder* site = ole_site(o);
  if (!site || !site->needs_fit) return false;
  // Cleared before the attempt, so the fit is tried once even if no size can be had.
  site->needs_fit = false;
  win::SIZE extent{};
  if (!ole_extent_pixels(o, &extent)) return false;
  const win::RECT b = bounds_of(o);
  if (b.right - b.left == extent.cx && b.bottom - b.top == extent.cy) return false;
  // Invalidates the old area while the old bounds still stand; the redraw after the change covers
  // the new one.
  dobj_send(o, DM_INVALIDATE, nullptr);
  // The top left corner stays: bounds 10, 20, 110, 70 with a picture of 200 by 80 become 10, 20,
  // 210, 100.
  const win::RECT fitted{b.left, b.top, b.left + extent.cx, b.top + extent.cy};
  ole_set_bounds(o, &fitted);
  dobj_send(o, DM_REDRAW, nullptr);
  return true;
}

void ole_redraw(DisplayObject* o, win::HWND whole_window) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(o, DM_INVALIDATE, &a);
  if (whole_window) win::InvalidateRect(whole_window, nullptr, 1);
}

// ---- Verb names ----

void ole_strip_accelerators(const char* in, char* out, int size) {
  if (!out || size <= 0) return;
  int n = 0;
  const auto put = [&](char c) {
    // Keeps the last byte for the terminator; what does not fit is dropped while the scan runs on.
    if (n < size - 1) out[n++] = c;
  };
  for (const char* p = in ? in : ""; *p;) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '&') {
      ++p;
      continue;
    }
    // A bracketed group goes as a whole, so Edit(&E) becomes Edit. Without a closing bracket the
    // opening one is copied like any other character.
    if (c == '(') {
      const char* close = std::strchr(p, ')');
      if (close) {
        p = close + 1;
        continue;
      }
    }
    // Both bytes of a double-byte character move together, so the second is not taken for a
    // character of its own. The test of p[1] keeps a lone lead byte from carrying the scan past
    // the end.
    if (win::IsDBCSLeadByte(c) && p[1]) {
      put(p[0]);
      put(p[1]);
      p += 2;
      continue;
    }
    put(*p++);
  }
  out[n] = 0;
}

bool ole_verb_names_equal(const char* a, const char* b) {
  const bool ea = !a || !*a, eb = !b || !*b;
  // Null and empty count as the same name, and equal only each other.
  if (ea || eb) return ea == eb;
  char x[40], y[40];
  // Only the first 39 bytes are compared, markers included. strncpy adds no terminator to a longer
  // name, hence the explicit one.
  std::strncpy(x, a, 39);
  x[39] = 0;
  std::strncpy(y, b, 39);
  y[39] = 0;
  const char *p = x, *q = y;
  for (;;) {
    while (*p == '&') ++p;
    while (*q == '&') ++q;
    // Checked after the markers are skipped, so &Open equals open, while Open and Opens differ
    // when the first one ends.
    if (!*p || !*q) return !*p && !*q;
    const auto c = static_cast<unsigned char>(*p), d = static_cast<unsigned char>(*q);
    if (win::IsDBCSLeadByte(c) || win::IsDBCSLeadByte(d)) {
      // Double-byte characters must match exactly: a second byte can look like an ASCII letter,
      // and folding its case would make different characters equal.
      if (c != d || !p[1] || p[1] != q[1]) return false;
      p += 2;
      q += 2;
      continue;
    }
    if (std::tolower(c) != std::tolower(d)) return false;
    ++p;
    ++q;
  }
}
