// Placeholder of the font-record query (see docs/placeholders.md).
#include "text/pending_font.h"

#include "expr/evxvert.h"

void font_record_query(ExprValue* out, const char*, int32_t, int32_t) {
  if (out) ev_init_value(out);
}
