// Text display objects: a display object that owns a text object of the
// text engine. One message function serves the engine's texts, the texts
// made from stored pictures and the display editor's texts: it draws the
// text (with a scrolling text's frame and scroll bar), hit-tests it by its
// box or its characters, tracks the scroll bar, reshapes and lays the text
// out again, switches scrolling on and off and destroys the text. Also the
// packing and unpacking of such an object's text.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "text/ed.h"
#include "win/types.h"

// The common part of a text display object: the head, then the text object
// it owns (kept as bytes: objects in lists are only 2-byte aligned). A
// stored text the engine could not read is kept as its bytes instead, so
// the display writes it back unchanged; such an object is flagged
// DOBJ_FRAMED and draws as the grey frame.
#pragma pack(push, 2)
struct TxoTextObject {
  DisplayObject head;
  uint8_t text[sizeof(TextHandle)];
  int32_t non_scrolling;  // 1: no scroll bar
  int32_t spare;
  uint8_t kept[sizeof(win::HGLOBAL)];
  uint32_t kept_size;
};
#pragma pack(pop)

// The smallest width of a text's lines, past its first-line indent.
constexpr int32_t TXO_MIN_WIDTH = 20;
// A scrolling text switched on near the window's bottom ends this far
// above it.
constexpr int32_t TXO_BOTTOM_MARGIN = 20;

TextHandle txo_text(const DisplayObject* object);
void txo_set_text(DisplayObject* object, TextHandle text);
// The stored bytes of a text that could not be read (none for a readable
// one) and their size.
win::HGLOBAL txo_kept_bytes(const DisplayObject* object, uint32_t* size);

// Clears a record (not yet in a list) to an empty text display object.
void txo_init(TxoTextObject* object, DisplayMessageFn message, uint16_t flags);

// Makes the object's text from a stored text record of `size` bytes (file
// and window for the new text) and sets the non-scrolling flag from it.
// False with the handle left 0 when the record cannot be read.
bool txo_unpack_text(const void* record, uint32_t size, int file, win::HWND window, TxoTextObject* object);
// Moves a text just unpacked with its object by dx, dy and lays it out; a
// text without a scroll bar takes the bottom of its lines as its box's.
void txo_place_text(DisplayObject* object, int32_t dx, int32_t dy);
// Keeps a record that cannot be read as it came and flags the object as
// failed; false when memory fails.
bool txo_keep_stored(TxoTextObject* object, const void* record, uint32_t size);
// The object's whole text with its styles as a stored text record (or the
// kept bytes of one that could not be read): a new block and its size,
// null when there is nothing to pack or memory fails.
win::HGLOBAL txo_pack_text(DisplayObject* object, uint32_t* size);

// True when the point lies on a drawn character of the text (not on white
// space or past the ends of its lines).
bool txo_hit_ink(DisplayMessageArgs* args, DisplayObject* object, win::POINT point);

// Lays the text out again; what changed goes into the object's update list
// and the window is marked for repaint. 0, or the layout's error.
int32_t txo_relayout(DisplayObject* object, win::HDC dc);
// Switches the scroll bar on or off; 0, or 8 when the bar cannot be made.
int32_t txo_set_scrolling(DisplayObject* object, int on);

// The text's outer box: its box with the border (and the scroll bar).
win::RECT txo_outer_box(DisplayObject* object);

int32_t txo_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
