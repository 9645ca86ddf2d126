// Placeholder of the text display objects' message function as the
// presentation engine's text objects need it: the record's common part, and
// drawing, hit testing and destroying the text; see docs/placeholders.md.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "text/ed.h"

// The common part of a text display object: the head, then the text object
// it owns (kept as bytes: objects in lists are only 2-byte aligned).
#pragma pack(push, 2)
struct TxoTextObject {
  DisplayObject head;
  uint8_t text[sizeof(TextHandle)];
  int32_t non_scrolling;  // 1: no scroll bar
  int32_t spare;
};
#pragma pack(pop)

TextHandle txo_text(const DisplayObject* object);
void txo_set_text(DisplayObject* object, TextHandle text);

// Draws the text (0), hits its box (1, the object goes into the argument's
// id), destroys the text with the object (12); every other message goes to
// the default function.
int32_t txo_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
