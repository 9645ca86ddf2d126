// Clipboard edit actions in their least form.
#include "shell/pending_clip.h"

#include <vector>

#include "frame/set.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "store/ndgroup.h"

int clip_carry_out_action(EditAction*) {
  return 0;
}

int map_palette_action(EditAction*) {
  return 0;
}

int clip_clear(EditAction* a) {
  std::vector<IconId> icons;
  for (int i = 0, n = set_entry_count(a->saved); i < n; ++i)
    icons.push_back(static_cast<IconId>(set32_get(a->saved, i + 1)));
  // An icon inside another one of the set goes with it.
  std::vector<IconId> tops;
  for (IconId i : icons) {
    bool inside = false;
    for (IconId j : icons) inside = inside || (j != i && nd_is_within(i, j));
    if (!inside && i != a->map && nd_is_valid_icon(i) && nd_parent(i)) tops.push_back(i);
  }
  for (IconId i : tops) map_clear_icon(i);
  return 1;
}
