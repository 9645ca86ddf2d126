// The node layer of every dialog that edits an icon in place: the snapshot
// that Cancel puts back, the presentation window while the dialog is up,
// and marking changed what the dialog wrote.
#pragma once

#include <cstdint>

#include "dialogs/dlgevent.h"
#include "store/node.h"
#include "win/types.h"

// Entries of the dialog's opening block.
constexpr int16_t DLGNODE_TAG_SNAPSHOT = 1;
constexpr int16_t DLGNODE_TAG_PRESENTATION = 2;
constexpr int16_t DLGNODE_TAG_WRITTEN = 3;  // the icons written while the dialog is up

int32_t dlgnode_event(int event, DialogEvent* record, const void* table);

// Notes that the dialog wrote into an icon (its own or another one). When
// the dialog closes without its snapshot put back, every icon written is
// marked changed, so the edits are never lost without a save question.
void dlgnode_note_write(win::HWND window, IconId icon);
// Whether the dialog has a snapshot (from creation until its end).
bool dlgnode_has_snapshot(win::HWND window);

// The window caption: the icon's display name.
void dlgnode_set_caption(win::HWND window);
