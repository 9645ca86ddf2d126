// The display data of an icon, followed through its library link.
#include "fileops/cldisp.h"

#include "fileops/pending.h"
#include "store/ndattr.h"
#include "store/node.h"

uint32_t cl_display_record(uint32_t icon) {
  if (!icon || !nd_is_valid_icon(icon)) return 0;
  const int linked = cl_library_link_state(icon);
  if (linked < 0) return 0;  // linked, but the library icon is gone
  const uint32_t source = linked > 0 ? cl_linked_library_icon(icon) : icon;
  return source && nd_is_valid_icon(source) ? nd_graphics_record(source) : 0;
}
