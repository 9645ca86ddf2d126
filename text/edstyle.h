// Styles inside text objects: style ranges applied to and removed from the
// selection or the pending style set at the caret, ranges merged, split and
// repaired, and the runs rebuilt from the ranges.
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "text/ed.h"

// On a handle; the style callbacks run afterwards.
void ed_set_selection_style(TextHandle object, int style);
void ed_add_selection_style(TextHandle object, int style);
void ed_remove_selection_style(TextHandle object, int style);
void ed_mark_styles_changed(TextHandle object);

// On a locked record.
void ed_resolve_runs(TextObject* record);
void ed_fill_pending(TextObject* record, int position);
// Gives start..end exactly the styles of the set (clean) or adds them.
void ed_apply_pending(TextObject* record, int start, int end, KeySet styles, int clean);
// Applies the style's attributes over start..end (start = end: the pending
// set at the caret).
void ed_apply_style(TextObject* record, int style, int start, int end);
void ed_add_style(TextObject* record, int style, int start, int end);
void ed_add_style_range(TextObject* record, int style, int start, int end);
void ed_remove_style(TextObject* record, int style, int start, int end);
// Merges touching or overlapping style ranges of the style (0: every style).
void ed_merge_style_ranges(TextObject* record, int style);
// Paragraph styles over text pasted at start..end keep to whole paragraphs.
void ed_repair_pasted_paragraphs(TextObject* record, int start, int end);
