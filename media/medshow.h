// Media elements shown: the display objects of a picture's media items and
// the media items the picture drawers meet. An object's element is loaded
// from its stored block for the icon that holds the picture and attached:
// its medium made a viewer medium (by the viewer services, else the
// program's own picture medium over their decoders), an asset instance
// made over it and its sprite actor drawing the medium placed by the
// element's display mode and alignment, by the ink of the object's drawing
// mode. The picture drawers' items are still decoded and drawn here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/dispobj.h"

struct DisplayList;
#include "win/gdi.h"
#include "win/kernel.h"

#pragma pack(push, 2)
struct MedElementObject {
  DisplayObject head;
  int16_t kind;
  ObjRect source;
  uint8_t mode;
  uint8_t reserved;
  uint32_t fill_fg, fill_bg;
  uint8_t data[sizeof(win::HGLOBAL)];  // the item's data, owned; kept as bytes (2-byte alignment)
  uint32_t size;
  uint32_t owner;
  // The number of the element's attachment (its asset instance and sprite)
  // in the running presentation; 0 before it is attached. Kept as bytes.
  uint8_t attached[4];
};
#pragma pack(pop)

// The message function of media element objects in the running
// presentation: draws through the element's sprite (0 when the object
// meets the update region, 10 always; a crossed box without one while the
// display editor is active), hit tests through it (1, 47: a pixel the
// medium covers), releases the sprite and the element (12, 27; 12 frees
// the object's block too), gives the natural rectangle (68, into the
// message's rectangle) and attaches again for a new or changed medium
// (74); the rest as the default does.
int32_t med_object_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
// The same object while the author edits the display (the object answers
// as this from message 18 to message 19): a medium that cannot be shown is
// drawn as a crossed box; resizing an as-is object asks whether it is to
// be scaled (message 253), Cancel refusing the resize; and the messages
// below. The rest as med_object_proc.
int32_t med_object_edit_proc(DisplayObject* object, int32_t code, DisplayMessageArgs* args);

// Messages of media element objects. Getting the alignment (0 to 8) or
// display mode answers it (-1 without a block); setting takes `value2` and
// answers 1 when taken, an as-is object then taking its picture's size.
// The path names a buffer in `pointer` of `value2` bytes for the file a
// linked medium names (answers 1 when there is one); the facts fill the
// record in `pointer`. Replacing the media links the element to the file
// `pointer` names (copied into the piece when `selector` is set), or with
// no file reads the object's own medium again (what the icon's other items
// keep stays); an object without a size then takes its picture's. It
// answers 0 or the link's error. The last two are understood in the running
// presentation too.
constexpr int32_t MED_MSG_GET_ALIGNMENT = 69;
constexpr int32_t MED_MSG_SET_ALIGNMENT = 70;
constexpr int32_t MED_MSG_GET_MODE = 71;
constexpr int32_t MED_MSG_SET_MODE = 72;
constexpr int32_t MED_MSG_PATH = 73;
constexpr int32_t MED_MSG_REPLACE = 74;
constexpr int32_t MED_MSG_FACTS = 75;
// The element itself: loaded from the object's block into the MediaElement
// that `pointer` names (the caller destroys it); 1, or 0 when it does not
// load.
constexpr int32_t MED_MSG_ELEMENT = 76;
struct MedElementFacts {
  char format[256];
  uint32_t data_length;
  uint32_t depth;  // bits per pixel of a picture; 0 for other media
};

// Fills a record (not yet in a list) with a copy of the data: 1, or 0 when
// memory fails. A rectangle empty in width or height takes the size of the
// item's picture, keeping its top-left corner (the picture drawers do the
// same).
int med_element_from_stored(MedElementObject* object, int16_t kind, const win::RECT* rect,
                            const win::RECT* source, const void* data, uint32_t size, uint32_t owner,
                            uint16_t flags);
// Attaches the element of the object (not yet in a list, or in one): its
// block is loaded for its owner, the medium made a viewer medium (the
// viewer services', else the program's own picture medium), an asset
// instance made over it and its sprite actor kept for the object's draws
// and hit tests. An object without a size takes the medium's, and an as-is
// object the place its layout gives it. 0, or the failure (the object
// then draws nothing); a medium not there yet (2: a file not found, a URL
// being fetched) with a list makes the object a placeholder appended to
// it (flags 20, its new id in the object) and answers 0.
int32_t med_element_attach(DisplayObject* object, DisplayList* list);
// 1 when the object's element is attached with a sprite.
int med_element_has_sprite(const DisplayObject* object);
// The attachments alive, those with a sprite, and those of them whose
// medium is the viewer services' (tests).
int med_attached_count();
int med_attached_sprite_count();
int med_attached_viewer_count();
// Releases every attachment (before the viewer services stop); an object
// drawn again attaches anew.
void med_attachments_release();

// What an element's data needs to be given again in an icon of its own
// once the icon it came from has let go of it: its stored block, the
// location blocks it names and the bytes of its data record or of its
// icon's chunks, held in memory alone (no block or record of the piece
// is kept alive by it).
struct MedCarriedData {
  std::vector<uint8_t> block;        // the element's stored block, as the item holds it
  bool loaded = false;               // false: the block did not load; nothing is carried
  bool located = false;              // whether a location block was found
  std::vector<uint8_t> location[2];  // the location blocks (tag, tag + 2000)
  bool has_companion = false;        // whether the second one was there
  bool has_bytes = false;            // a data record's or chunked medium's bytes
  std::vector<uint8_t> bytes;
  std::string format;
};
// Takes what the object's data names in icon `from` (0: the object's
// owner) into `out`: 0; 8 when memory fails; another error when the data
// it names cannot be read (a block that does not load is carried as it
// is).
int med_element_carry_data(const DisplayObject* object, uint32_t from, MedCarriedData* out);
// Whether the object's block is the one carried (compared in place, so
// that memory running out cannot miss it).
bool med_element_is_carried(const DisplayObject* object, const MedCarriedData& carried);
// What giving an element data of its own made: the location blocks under
// `tag` of `icon` and the data record, each 0 when none was made.
struct MedOwnedCopies {
  uint32_t icon = 0;
  int16_t tag = 0;
  uint32_t record = 0;
};
// Gives the element data of its own in the icon it belongs to (its owner)
// from what was carried, when its block is the carried one: the location
// blocks go into the owner under a free tag and the bytes into a new data
// record of its file (a chunked medium becomes a record medium, since the
// owner's chunks are its own), the block then naming the copies. 0 (also
// when the block is another one, nothing changed); 8 when memory fails;
// another error when the copies cannot be made (nothing is left behind).
// With `made`, what was made is told there, so that a caller whose work
// fails later can take it back (med_element_drop_copies).
int med_element_own_carried(DisplayObject* object, const MedCarriedData& carried,
                            MedOwnedCopies* made = nullptr);
// The same straight from icon `from`, so that what `from` later deletes
// or changes leaves the element alone.
int med_element_own_data(DisplayObject* object, uint32_t from, MedOwnedCopies* made = nullptr);
// Deletes the location blocks and the data record an own made.
void med_element_drop_copies(const MedOwnedCopies& made);
// A copy of the object's data (the element's stored block as it came) and
// its size; none when it has none or memory fails.
win::HGLOBAL med_element_data(const DisplayObject* object, uint32_t* size);
// What an object looks like and holds, kept so that it can be put back as
// it was (the Image dialog's Cancel): its rectangle, the part of its
// picture, drawing mode and colours, and a copy of its stored block (which
// carries its display mode and alignment).
struct MedObjectSnapshot {
  win::RECT bounds;
  win::RECT source;
  uint8_t mode;
  uint32_t fill_fg, fill_bg;
  std::vector<uint8_t> block;
};
void med_object_snapshot(const DisplayObject* object, MedObjectSnapshot* out);
// Puts the object back; its own block is replaced by a copy of the kept
// one. 1, or 0 when memory fails (the object then unchanged).
int med_object_put_back(DisplayObject* object, const MedObjectSnapshot& state);
// The drawing mode and colours of an object, read and set (set
// invalidates the object's area before and after).
void med_object_drawing(const DisplayObject* object, uint8_t* mode, uint32_t* fill_fg, uint32_t* fill_bg);
void med_object_set_drawing(DisplayObject* object, uint8_t mode, uint32_t fill_fg, uint32_t fill_bg);
// The frames of the element's medium: a picture has one.
int32_t med_element_frame_count(const DisplayObject* object);

// A media item drawn by the picture drawers. `mode` is the drawing mode.
struct MediaStoredDraw {
  uint32_t icon;
  int16_t kind;
  win::RECT source;
  win::RECT rect;
  uint8_t mode;
  uint32_t fill_fg, fill_bg;
};
// Loads the element from the item's data for the icon and draws it into
// the rectangle. A medium that cannot be shown (not found, a damaged block,
// an unreadable picture, not a picture) leaves its place empty and answers
// 0, so that the rest of the picture is drawn; 8 when memory runs out.
int32_t med_draw_stored(win::HDC device, const MediaStoredDraw* element, const void* data, uint32_t size);
// Prepares the media element of a picture item ahead of its display: bound
// to the owner, loaded from the item's data and its picture decoded and
// kept for the draws that follow (with `preload` or `prepare`; the preload
// flags change nothing). With `preload` a medium at an http or https
// location is first fetched into the download cache. Answers as the draw
// does.
int32_t med_prepare_stored(uint32_t owner, const void* data, uint32_t size, int preload,
                           uint8_t preload_flags, int prepare);

// Decoded pictures kept for the drawers, latest first; how many there are
// (tests) and emptying them.
int med_shown_cache_count();
// Those of them the viewer services' viewer media drew (the rest were
// decoded here, without the services).
int med_shown_viewer_count();
// Emptying them also gives up the fetches of pictures at URLs.
void med_shown_cache_clear();
// The pictures at http or https URLs being fetched while shown (tests).
int med_shown_fetch_count();
// Lets go of the pictures kept for one icon (its display unloaded), and
// of its fetches (one that failed may then be tried again).
void med_shown_forget(uint32_t icon);

// A medium of the icon that was not there has arrived (a picture at a URL
// fetched while shown): the icon's object in the presentation, and its
// items in the display editor, are drawn again. The presentation's items
// recorded at a point take their picture's size there first, and the
// display's bounds reach over them.
void med_media_arrived(uint32_t icon);

// The engine's watch of a linked item whose location is an expression:
// registered when the item is read while a piece runs; when the value
// changes, the icon's decodes are forgotten and its object drawn again,
// so the item shows the file the location names now.
struct ExprValue;
void med_media_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t argument);
