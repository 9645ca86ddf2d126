// Services of the file operations subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/clwin.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "win/kernel.h"
#include "win/user.h"

// The start-up hooks of the file operations for the layers below.
int fileops_install_hooks();

struct EditAction;
// The library commands' edit actions (kinds 16 to 30), carried out here.
int cllib_carry_out_action(EditAction* action);

// The two further recovery steps of converting version-4 files: only kept
// until the conversion is built.
void cv_set_v4_recovery(int on);
int cv_v4_recovery();
