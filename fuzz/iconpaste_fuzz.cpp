// Pastes arbitrary bytes, as another running copy (or any program writing
// the registered format) would put them on the clipboard, into a small
// piece: a block that fails its checks must change nothing, one that passes
// is pasted whole and taken out again by Undo.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/maputil.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/clipboard.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;

struct Piece {
  IconId map = 0;
  bool ready = false;
  Piece() {
    const fs::path dir = fs::temp_directory_path() / "q5paste-fuzz";
    fs::create_directories(dir);
    win::test::map_drive('K', dir.string().c_str());
    mem_set_budget();
    str_init_text("E");
    sd_init();
    list_tables_init();
    sysfunc_table_init();
    sysvar_table_init();
    if (rm_startup() != 1 || nd_files_init() != 1 || !map_sel_start() || cb_startup() != 1) return;
    FilePath* path = nullptr;
    fsp_new_from_text("K:\\paste.q5", &path);
    RecordFileOpen r{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int made = nd_file_create(&r, 1);
    fsp_free(path);
    if (made) return;
    cur_piece_set_file(1);
    ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr);
    map = nd_create_icon(1, ND_MAP, "map", 0);
    nd_link_at(map, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    const IconId d = nd_create_icon(1, ND_DISPLAY, "Intro", 0);
    nd_link_at(d, map, ND_LIST_MAIN, 1);
    // Conflicts are answered as the dialog's OK without renaming.
    cb_paste_hooks().variable_conflicts = [](int, std::vector<VariableConflict>*) { return 1; };
    ready = true;
  }
};

int count_icons(IconId icon, int depth = 0) {
  int n = 1;
  if (depth > 64) return n;
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list)
    for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) n += count_icons(c, depth + 1);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Piece piece;
  if (!piece.ready || size > (1u << 20)) return 0;
  win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
  if (!bytes) return 0;
  if (!win::OpenClipboard(win::HWND())) {
    mem_free(bytes);
    return 0;
  }
  win::EmptyClipboard();
  win::SetClipboardData(cb_format() & 0xFFFF, bytes);
  win::CloseClipboard();
  const int before = count_icons(piece.map);
  const int variables = ut_count_names(nd_make_id(1, 0));
  EditAction a;
  a.kind = ACT_PASTE;
  a.flags = ACT_FLAG_FILLED | ACT_FLAG_MENU;
  a.map = a.first_map = piece.map;
  const int done = cmd_do_action(&a);
  if (done && count_icons(piece.map) > before) cmd_undo();
  // Whatever the bytes, the piece is as before.
  if (count_icons(piece.map) != before) std::abort();
  if (!done && ut_count_names(nd_make_id(1, 0)) != variables) std::abort();
  cmd_forget_undo();
  cb_drop_caches();
  map_sel_clear_all();
  return 0;
}
