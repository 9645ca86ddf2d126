// Placeholders of the media-export module's side of exporting a medium to
// a file (see docs/placeholders.md): the cancel flag is answered from a
// log that tests set, and the progress reports are only kept.
#pragma once

#include <cstdint>

struct MediaExportLog {
  uint32_t icon = 0;
  int percent = -1;
  int reports = 0;
  int cancel = 0;  // the flag answered
};
MediaExportLog& ex_media_export_log();
int ex_media_export_cancelled();
void ex_media_export_progress(uint32_t icon, int percent);
