// A file's button data brought up to the current version when the file is
// opened, missing information records rebuilt, and the references of icons
// to deleted buttons reset.
#pragma once

#include <cstdint>

#include "frame/set.h"

int btn_data_version(int file);
// Steps 2 to 6 in turn, stopping at the first error (answered); the
// information repair runs whatever the outcome.
int btn_upgrade_file(int file);
// 0, or the error of a failed write.
int btn_repair_infos(int file);
// `deleted`: a 16-bit set of button numbers; null changes nothing.
void btn_remove_deleted_refs(int file, KeySet deleted, bool progress);
// Step 3's rebuild of one custom button's strip, installed by the image
// module (unset: the strip is kept as stored).
using BtnRebuildStrip = void (*)(struct ButtonRecord* record, struct ButtonInfo* info, int file);
extern BtnRebuildStrip g_btn_rebuild_strip;
// Step 3's area of a button response: the button's bounds for the stored
// area, installed by the layout module (unset: the area is kept).
using BtnResponseBounds = bool (*)(uint32_t button, const char* label, const int32_t area[4], int32_t out[4]);
extern BtnResponseBounds g_btn_response_bounds;
