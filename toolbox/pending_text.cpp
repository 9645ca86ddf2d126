// Placeholder of the display editor's text objects (see docs/placeholders.md).
#include "toolbox/pending_text.h"

#include "toolbox/textobj.h"

int32_t tb_text_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  return txo_message(o, code, a);
}
