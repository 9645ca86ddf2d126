// OLE objects in displays on a host without an OLE runtime: the stored
// record (checked, made, restored, turned between byte orders), the holder
// that keeps an object's compound-file image byte for byte, the display
// object drawn from its stored snapshot, the operations with their answers
// while OLE is off, verb names without accelerator marks, and snapshots
// rendered into bitmaps for packaging and Make Static.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "win/gdi.h"
#include "win/kernel.h"

// ---- The stored record ----
// Header: total length, two words that are always 0, the bounds (four
// signed 16-bit values), trigger, trigger verb, convert flag, icon flag,
// picture offset and length, image offset and length; then the image and
// the snapshot (a packed bitmap).
constexpr uint32_t OLE_RECORD_HEAD = 42;
constexpr int OLE_RECORD_DAMAGED = 11;

struct OleRecordView {
  win::RECT bounds;
  int16_t trigger;
  int16_t trigger_verb;
  int16_t convert;
  int16_t icon;
  const uint8_t* image;
  uint32_t image_size;
  const uint8_t* picture;  // null when there is none
  uint32_t picture_size;
  uint32_t total;
};
// Reads a record of `size` bytes that came from a piece: 0, or 11 when it is
// damaged (total length beyond the data, image not at 42 or beyond the
// total, picture not right behind the image, a snapshot that is not a sound
// packed bitmap, or no image at all).
int ole_read_record(const void* data, uint32_t size, OleRecordView* out);
// The fields a record is packed from.
struct OleRecordFields {
  win::RECT bounds;
  int16_t trigger;
  int16_t trigger_verb;
  int16_t convert;
  int16_t icon;
};
// A new block holding the packed record; none when memory fails.
win::HGLOBAL ole_pack_record(const OleRecordFields& f, const void* image, uint32_t image_size,
                             const void* picture, uint32_t picture_size);
// Turns a record between the byte orders in place: the header, then (when
// there is a snapshot) its 40-byte information header; the image is never
// touched. Data read in the other order has its header turned first, so that
// the picture offset can be read. 0, or 11 when the record is too short or
// its picture offset lies outside it (the record is then left alone).
int ole_swap_record(void* data, uint32_t size, int from_foreign);

// ---- The holder of a stored object ----
class OleObjectHolder {
 public:
  OleObjectHolder();
  virtual ~OleObjectHolder();
  OleObjectHolder(const OleObjectHolder&) = delete;
  OleObjectHolder& operator=(const OleObjectHolder&) = delete;

  // A new copy of the kept image, or none.
  virtual win::HGLOBAL GetImage();
  virtual int SetIconic(int on);
  virtual void Reset();
  virtual void IconicChanged(int was_iconic);

  // Keeps a copy of the image: false when memory fails or there is none.
  bool keep_image(const void* image, uint32_t size);
  uint32_t image_size() const { return image_size_; }

  int icon = 0;
  int16_t trigger = 0;
  int32_t trigger_verb = -1;
  int32_t convert = 1;
  int valid = 0;
  // Set for an object just made, so that it takes its real extent once it
  // is known (ole_fit_to_extent).
  bool needs_fit = false;
  win::RECT bounds{};

 private:
  win::HGLOBAL image_{};
  uint32_t image_size_ = 0;
};

// ---- The display object ----
#pragma pack(push, 2)
struct OleDisplayObject {
  DisplayObject head;
  uint8_t site[sizeof(void*)];  // OleObjectHolder*, owned (2-byte alignment)
  int16_t trigger;              // copies of the record's fields
  int16_t trigger_verb;
  int16_t convert;
  int16_t icon;
  uint8_t snapshot[sizeof(win::HGLOBAL)];  // the packed bitmap, owned, or none
  uint8_t kept[sizeof(win::HGLOBAL)];      // a damaged record, kept as it came
  uint32_t kept_size;
  uint8_t mode;  // the item's drawing mode
  uint8_t reserved;
  uint8_t room[118 - 54 - sizeof(void*) - 8 - 2 * sizeof(win::HGLOBAL) - 6];
};
#pragma pack(pop)
static_assert(sizeof(OleDisplayObject) == 118);

OleObjectHolder* ole_site(const DisplayObject* object);
win::HGLOBAL ole_snapshot(const DisplayObject* object);
bool ole_is_damaged(const DisplayObject* object);

// Fills a display object (not yet in a list) from a record: the holder with
// the image and fields, the snapshot. A damaged record leaves no site but is
// kept, to be written back as it came. 1 with a site, 0 without (damaged or
// out of memory; `*kept` tells whether the record was kept).
int ole_restore_record(const void* record, uint32_t size, OleDisplayObject* object, int* kept = nullptr);
// A display object of this kind with its message function, flags and bounds.
void ole_init_display_object(OleDisplayObject* object, DisplayMessageFn message, uint16_t flags,
                             const win::RECT* bounds, uint8_t mode);
// The record of the object: the kept image, fields and snapshot; a damaged
// record as it came. None, with *result 8 when memory fails and 1223 when
// the object holds neither a site nor a kept record.
win::HGLOBAL ole_make_record(DisplayObject* object, int* result);
// Deletes the site, the snapshot and a kept record.
void ole_release_display(DisplayObject* object);
int32_t ole_display_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Draws the object into the rectangle: the snapshot stretched (source copy).
// 1 (nothing to draw is not a failure).
int ole_draw(DisplayObject* object, win::HDC dc, const win::RECT* r);
// The site drawn at the size on white into a packed bitmap with the palette
// (none: the program's current one); none when the bitmap or the device
// context cannot be made.
win::HGLOBAL ole_render_dib(DisplayObject* object, int width, int height, win::HPALETTE palette);
// A record rendered into a packed bitmap at the rectangle's size (none: the
// record's bounds): 0, or 4 when the record holds no usable object or
// rendering failed.
int ole_record_to_dib(const void* record, uint32_t size, const win::RECT* r, win::HGLOBAL* out);
// A stored record drawn into the rectangle by a temporary object: 0 (a
// record that cannot be read draws nothing), or 4 when memory fails.
int ole_draw_stored(win::HDC device, const void* data, uint32_t size, const win::RECT* r);

// ---- The object as the OLE functions of expressions drive it ----
// Verbs are numbered from 1 (0: the primary verb); their names come with
// their accelerator marks.
struct OleObjectView {
  virtual ~OleObjectView() = default;
  virtual int verb_count() = 0;
  virtual int verb_name(int verb, char* out, int size) = 0;  // 1 when the verb exists
  virtual void do_verb(int verb) = 0;
  virtual void iconize(int on) = 0;
  virtual void set_auto_update(int on) = 0;
  virtual void update_now() = 0;
  virtual void set_trigger(int trigger) = 0;
  virtual int trigger() = 0;
  // By name with the container's own matching; null: the primary verb.
  virtual void set_trigger_verb(const char* name) = 0;
  virtual int trigger_verb_name(char* out, int size) = 0;
};

// ---- Operations (the answers with OLE off, as on this host) ----
int ole_verb_count(DisplayObject* o);
int ole_verb_id(DisplayObject* o, int n, int32_t* verb);
int ole_verb_name(DisplayObject* o, int n, char* buffer, int size, int strip);
int ole_do_verb(DisplayObject* o, int n);
int ole_do_primary_verb(DisplayObject* o);
int ole_do_verb_by_name(DisplayObject* o, const char* name);
int ole_set_iconic(DisplayObject* o, int on);
int ole_is_iconic(DisplayObject* o);
int ole_set_auto_update(DisplayObject* o, int on);
int ole_update_now(DisplayObject* o);
int ole_set_trigger(DisplayObject* o, int value);
int ole_trigger(DisplayObject* o);
void ole_set_trigger_verb(DisplayObject* o, int value);
int ole_trigger_verb(DisplayObject* o);
int ole_set_trigger_verb_name(DisplayObject* o, const char* name);
int ole_trigger_verb_name(DisplayObject* o, char* buffer, int size);
int ole_do_trigger_verb(DisplayObject* o);
void ole_set_package_as_object(DisplayObject* o, int on);
int ole_package_as_object(DisplayObject* o);
// The stored convert flag (also with OLE off): 1 when packaging turns the
// object into its picture, so that the learner cannot use it as an object.
int ole_converts_when_packaged(const DisplayObject* o);
int ole_is_visible(DisplayObject* o);
int ole_is_active(DisplayObject* o);
win::HPALETTE ole_object_palette(DisplayObject* o);
int ole_object_name(DisplayObject* o, char* buffer, int size);
int ole_deactivate(DisplayObject* o);
void ole_set_bounds(DisplayObject* o, const win::RECT* r);
// The object's extent in pixels: with no server to ask, the size of the
// picture it shows (its snapshot); false when it has none.
bool ole_extent_pixels(DisplayObject* o, win::SIZE* out);
// When the object needs fitting and its extent differs from the bounds'
// size, the bounds keep their top-left corner and take the extent (the
// object invalidated before and redrawn after); the flag is cleared. True
// when the bounds changed.
bool ole_fit_to_extent(DisplayObject* o);
// Sends message 8 to the object and, when asked, invalidates the whole
// window with erasing.
void ole_redraw(DisplayObject* o, win::HWND whole_window);

// Verb names: "&" removed (the character behind it stays) and every part
// from "(" to the next ")" removed; a "(" without ")" stays. Double-byte
// characters are stepped over whole.
void ole_strip_accelerators(const char* in, char* out, int size);
// Two absent or empty names are equal, one empty name differs; otherwise
// both (at most 39 characters) compared without case with "&" skipped.
bool ole_verb_names_equal(const char* a, const char* b);

// The bitmap an OLE item becomes when its piece is packaged, at the item's
// bounds: the stored snapshot itself when it has the bounds' size, else the
// record rendered at the bounds. 0 with the bitmap; 1 when the object is
// packaged as an OLE object (its convert flag clear) or its record cannot be
// read (the item then stays as it came); 4 when no bitmap can be made.
int ole_packaged_bitmap(const void* record, uint32_t size, const win::RECT* bounds, win::HGLOBAL* out);

// ---- Make Static ----
// A copy of the picture with every OLE item replaced by a bitmap item of
// its snapshot at the item's bounds, with a mask by the item's drawing mode
// (0: white reached from the border transparent, 1: every white pixel, other
// modes none). 1 with the new picture, 0 when the picture holds no OLE item
// (nothing made), -1 when the conversion failed.
int ole_picture_make_static(win::HGLOBAL picture, int file, win::HGLOBAL* out);
// Converts one icon's display (following its library link): 1 changed and
// marked, 0 unchanged.
int ole_make_static_icon(uint32_t icon);
// Make Static over icons: asks message 218 first (0 when cancelled), then
// converts the start icon (when it is a display or interaction icon not
// linked to a library icon and, with check-selection, selected) and every
// icon below it to any depth. The number of icons changed.
int ole_make_static_icons(uint32_t start, int check_selection, int option);
