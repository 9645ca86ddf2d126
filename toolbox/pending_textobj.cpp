// Placeholder of the text display objects' message function (see
// docs/placeholders.md).
#include "toolbox/pending_textobj.h"

#include <cstring>

#include "display/objrect.h"
#include "text/edout.h"
#include "text/scroll.h"

// Draws, hit-tests and destroys the text that a display object owns, and leaves other messages to
// the default function. The text handle sits in the record as bytes, so both accessors copy it
// with memcpy; a null object reads as an empty handle and ignores a store.
TextHandle txo_text(const DisplayObject* object) {
  TextHandle text{};
  if (object) std::memcpy(&text, reinterpret_cast<const TxoTextObject*>(object)->text, sizeof text);
  return text;
}

void txo_set_text(DisplayObject* object, TextHandle text) {
  if (object) std::memcpy(reinterpret_cast<TxoTextObject*>(object)->text, &text, sizeof text);
}

int32_t txo_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args) {
  const TextHandle text = txo_text(object);
  switch (code) {
    case DM_DRAW:
      if (text && args && args->dc) {
        // The layout's bottom is open: the box says where the text ends.
        ObjRect b = object->bounds;
        const win::RECT box = obj_rect_get(b);
        ed_draw(text, args->dc, &box);
        if (ed_has_scroll_state(text)) ed_draw_scroll_bar(text, args->dc);
      }
      return 0;
    case DM_HIT: {
      if (!args || (object->flags & DOBJ_ERASED)) return 0;
      ObjRect b = object->bounds;
      const win::RECT box = obj_rect_get(b);
      if (!win::PtInRect(&box, win::POINT{args->x, args->y})) return 0;
      args->id = object->id;
      // -1 stands for the object as a whole; the pointer tool uses 1 to 8 for handles.
      return -1;
    }
    case DM_REMOVE:
      ed_destroy(text);
      // Cleared before the default function runs, so that it meets an object without text.
      txo_set_text(object, TextHandle());
      return dobj_default_message(object, code, args);
    default:
      return dobj_default_message(object, code, args);
  }
}
