// Placeholders of the file operations' services, and the hooks they install.
#include "fileops/pending.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "fileops/clcmd.h"
#include "fileops/clupdate.h"
#include "fileops/q4conv.h"
#include "frame/charmap.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/space.h"
#include "frame/wnd_w.h"
#include "shell/cmdact.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "store/record.h"
#include "store/title.h"

int fileops_install_hooks() {
  fsp_piece_hooks().is_open = open_piece_is_open;
  fsp_piece_hooks().display_path = open_piece_display_path;
  space_hooks().piece_free_disk = [] { return static_cast<int64_t>(rm_free_disk_space(cur_piece_file())); };
  cmap_hooks().current_file = cur_piece_file;
  NdFileHooks& nd = nd_file_hooks();
  nd.current_file = cur_piece_file;
  nd.convert_file = q4_convert_hook;
  nd.library_window_refresh = clwnd_refresh_file;
  return 1;
}

int cllib_carry_out_action(EditAction* action) {
  switch (action->kind) {
    case 16:
    case 20:
      return clcmd_add_to_library(action);
    case 27:
      return clcmd_unlink_from_library(action);
    case 17:
    case 21:
      return clcmd_library_to_map(action);
    case 25:
      return clcmd_rename_link(action);
    case 18:
    case 22:
      return clcmd_library_to_library(action);
    case 19:
      return clcmd_new_icon_recorded(action);
    case 24:
      return clcmd_relink_icons(action);
    case 28:
      return clcmd_undo_relink(action);
    case 26:
      return clcmd_set_comment(action);
    default:
      return clib_carry_out_update(action);
  }
}

namespace {
int g_v4_recovery = 0;
}  // namespace
void cv_set_v4_recovery(int on) {
  g_v4_recovery = on ? 1 : 0;
}
int cv_v4_recovery() {
  return g_v4_recovery;
}
