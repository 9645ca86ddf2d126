// A small program for the import dialog's smoke test, built beside the
// authoring program so that the viewer services and the movie importers are
// found as they are there: the import dialog over the folder given, with
// the preview on, then its answer.
#include <cstdio>
#include <string>

#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "host/vokstart.h"
#include "media/impdlg.h"
#include "media/impview.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "shell/pending.h"
#include "shell/stdfil_w.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  str_init_text("E");
  if (!wl_init()) return 2;
  if (vok_host_start_all() != 0) std::printf("no component host\n");
  ini_write_string_res(STDFIL_FOLDER_BASE, 0, IMP_FOLDER_KIND, argv[1]);
  imp_set_preview_on(true);
  std::printf("ready\n");
  std::fflush(stdout);
  FilePath* path = nullptr;
  uint16_t options = 0;
  const int answer = med_run_import_dialog(31, &path, &options);
  char text[520] = "";
  if (path) fsp_get_text(path, text, sizeof text);
  std::printf("answer %d %s\n", answer, text);
  std::fflush(stdout);
  fsp_free(path);
  impview_shutdown();
  medfmt_shutdown();
  vok_host_stop();
  return 0;
}
