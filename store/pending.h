// Services of the piece store subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

int nd_files_init();
void nd_files_shutdown();
void rm_startup();
void rm_shutdown();
int rm_file_open_query(const char* path);
void register_icon_properties();
