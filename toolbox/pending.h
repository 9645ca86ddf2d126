// Services of the display editing toolbox subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

int tb_register_clip_format();
void tool_init();
void tbole_init();
void tbwind_shutdown();
void tb_render_format(uint32_t format);
int tb_render_all();
void tb_free_clip_data();
