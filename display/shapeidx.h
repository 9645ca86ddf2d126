// The settled shapes of a member list: the run at its start of plain shapes
// that are shown, unselected and hold no update lists. An update's walks
// have nothing to do for them except draw those the update's area touches,
// so a list that only grows at its end (a calculation drawing shape after
// shape, each shown at once) costs each update what changed, not what the
// list holds. The run's shapes are kept in a coarse grid of their drawing
// areas; the owner of the list forgets the run whenever its members may
// have changed other than by an update.
#pragma once

#include <cstdint>
#include <vector>

#include "display/dmlist.h"

// Where the settled run of a locked list ends: the offset of its first
// object that is not settled (its end marker when all are), 2 when no run
// is known or the list no longer starts with the run recorded.
uint32_t shidx_settled_end(DisplayList* list);

// Takes the objects after the recorded run into it while they are settled
// (the list locked).
void shidx_extend(DisplayList* list);

// Offsets, ascending and each once, of the settled shapes whose drawing
// areas may touch the area: every one that does is among them. Answers 0
// when the area is too wide for the grid to help (the caller walks the
// whole list then).
int shidx_candidates(DisplayList* list, const win::RECT& area, std::vector<uint32_t>* out);

// Drops the run recorded for the list.
void shidx_forget(DisplayList* list);

// Whether the object would be taken into a settled run.
bool shidx_is_settled(const DisplayObject* object);
