// Placeholders of the media-export module (see docs/placeholders.md).
#include "engine/pending_export.h"

MediaExportLog& ex_media_export_log() {
  static MediaExportLog log;
  return log;
}

int ex_media_export_cancelled() {
  return ex_media_export_log().cancel;
}

void ex_media_export_progress(uint32_t icon, int percent) {
  MediaExportLog& log = ex_media_export_log();
  log.icon = icon;
  log.percent = percent;
  ++log.reports;
}
