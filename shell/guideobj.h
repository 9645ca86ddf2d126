// Guide-object icons as the icon clipboard and the map windows meet them:
// their lock, their insert flags and the wizard file each names.
#pragma once

#include <cstdint>

#include "store/ndattr.h"
#include "store/node.h"

class FilePathBase;

constexpr IconAttrKey GD_ATTR_LOCKED = 0x02000780;          // locked: its flowline cannot be opened
constexpr IconAttrKey GD_ATTR_LOCK_ON_INSERT = 0x02000640;  // lock when inserted from a model
constexpr IconAttrKey GD_ATTR_RUN_ON_INSERT = 0x02000520;   // run the wizard when inserted
constexpr int16_t GD_TAG_WIZARD_PATH = 81;

// The nearest locked guide object at the icon or above it (from its parent
// with `from_parent`); bounded, so that a looping tree ends. 0: none.
IconId gd_locked_container(IconId icon, bool from_parent);
bool gd_runs_wizard_on_insert(IconId icon);
// Locks a guide object marked to be locked when inserted; true when it did.
bool gd_lock_on_insert(IconId icon);
// The wizard file as stored (empty when none); the length.
int gd_get_wizard_path(IconId icon, char* buffer, int size);
int gd_set_wizard_path(IconId icon, const char* path);
// A pasted guide object whose wizard file is not found takes the file of
// that name in the folder of `source`, when there is one; true when it did.
bool gd_rebase_wizard_path(IconId icon, const FilePathBase* source);
