// The icon clipboard: Copy, and Cut with Undo, of 2,000 calculation icons
// that refer to one another by title, beside nd_copy_icon of the same icons
// into another open file (the limit: the store's own copying); the
// difference is the block format's overhead (the block file, its tables,
// the references collected and the description picture). And Paste of
// 2,000 copied icons holding 500 variable references into a piece of 5,000
// icons, beside copying the same icons out of the opened block with
// nd_copy_icon alone (the limit: what a paste adds is the checks, the
// unique titles, the variables and the reconnected references).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/exeval.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/set.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "frame/wnd_w.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/utils.h"
#include "win/clipboard.h"
#include "win/kernel_testing.h"

namespace {

namespace fs = std::filesystem;
constexpr int kCount = 2000;

// The program's parts the benchmarks need, started once for all of them.
bool started() {
  static const bool ok = [] {
    mem_set_budget();
    str_init_text("E");
    sd_init();
    list_tables_init();
    sysfunc_table_init();
    sysvar_table_init();
    return rm_startup() == 1 && nd_files_init() == 1 && map_sel_start() && cb_startup() == 1;
  }();
  return ok;
}

bool create_file(int slot, const char* path_text) {
  FilePath* path = nullptr;
  fsp_new_from_text(path_text, &path);
  RecordFileOpen r{path, static_cast<int16_t>(slot), RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  const int made = nd_file_create(&r, slot);
  fsp_free(path);
  return made == 0;
}

struct ClipPiece {
  fs::path dir;
  IconId map = 0;
  std::vector<IconId> icons;
  bool ready = false;
  ClipPiece() {
    dir = fs::temp_directory_path() / ("q5clip-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('K', dir.string().c_str());
    if (!started()) return;
    if (!create(1, "K:\\clip.q5") || !create(2, "K:\\other.q5")) return;
    cur_piece_set_file(1);
    ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr);
    map = nd_create_icon(1, ND_MAP, "map", 0);
    nd_link_at(map, nd_make_id(1, 1), ND_LIST_MAIN, 1);
    for (int k = 0; k < kCount; ++k) {
      const IconId i = nd_create_icon(1, ND_CALC, ("icon " + std::to_string(k)).c_str(), 0);
      if (!i) return;
      nd_link_at(i, map, ND_LIST_MAIN, k + 1);
      icons.push_back(i);
    }
    // Each refers to its neighbour, the last to the first.
    for (int k = 0; k < kCount; ++k) {
      const std::string text = "v := IconID@\"icon " + std::to_string((k + 1) % kCount) + "\"";
      if (ex_store_icon_expr(icons[k], 1001, text.c_str(), 1) != 0) return;
      nd_set_attr(icons[k], 2, 1);  // it holds references
    }
    bk_rebuild_file(1);
    ready = true;
  }
  ~ClipPiece() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static bool create(int slot, const char* path_text) { return create_file(slot, path_text); }
  void select_all() {
    map_sel_clear_all();
    for (IconId i : icons) map_select_icon(i);
  }
};

ClipPiece& piece() {
  static ClipPiece p;
  return p;
}

void BM_CopyBlock2000(benchmark::State& state) {
  ClipPiece& p = piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  for (auto _ : state) {
    EditAction a;
    a.kind = ACT_COPY;
    a.first_map = p.map;
    a.saved = set_create();
    for (IconId i : p.icons) set32_add(a.saved, static_cast<int32_t>(i));
    if (!cb_copy_selection(&a)) state.SkipWithError("the copy failed");
    set_free(a.saved);
  }
  if (cb_clipboard_cache().tables.icons.size() != kCount) state.SkipWithError("not every icon was copied");
}
BENCHMARK(BM_CopyBlock2000)->Unit(benchmark::kMillisecond);

void BM_CutWithUndo2000(benchmark::State& state) {
  ClipPiece& p = piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  for (auto _ : state) {
    p.select_all();
    EditAction a;
    a.kind = ACT_CUT;
    a.map = p.map;
    a.first_map = p.map;
    a.flags = ACT_FLAG_FILLED;
    if (!cmd_do_action(&a)) state.SkipWithError("the cut failed");
    cmd_undo();
    if (nd_child_count(p.map) != kCount) state.SkipWithError("the undo did not put the icons back");
    // The restored icons are the ones the next round cuts.
    p.icons.clear();
    for (IconId i = nd_first_child(p.map); i; i = nd_next_sibling(i)) p.icons.push_back(i);
  }
}
BENCHMARK(BM_CutWithUndo2000)->Unit(benchmark::kMillisecond);

// The same with the map shown in its window: the edit bracket lays the
// window out and draws it once at the end of each edit, where drawing
// each icon's change would walk the flowline for every one of them.
void BM_CutWithUndo2000Shown(benchmark::State& state) {
  ClipPiece& p = piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  static const win::HWND window = [&] {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ClipBenchMain";
    win::RegisterClassA(&wc);
    const win::HWND main =
        win::CreateWindowExA(0, "ClipBenchMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 1000, 700,
                             win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    return map_init() == 1 ? map_open_window(p.map, win::HWND()) : win::HWND();
  }();
  if (!window) {
    state.SkipWithError("the map window could not be opened");
    return;
  }
  for (auto _ : state) {
    p.select_all();
    EditAction a;
    a.kind = ACT_CUT;
    a.map = p.map;
    a.first_map = p.map;
    a.flags = ACT_FLAG_FILLED;
    if (!cmd_do_action(&a)) state.SkipWithError("the cut failed");
    cmd_undo();
    if (nd_child_count(p.map) != kCount) state.SkipWithError("the undo did not put the icons back");
    p.icons.clear();
    for (IconId i = nd_first_child(p.map); i; i = nd_next_sibling(i)) p.icons.push_back(i);
    win::ValidateRect(window, nullptr);
  }
}
BENCHMARK(BM_CutWithUndo2000Shown)->Unit(benchmark::kMillisecond);

// The limit: the same icons copied into another open file by the store
// alone, and deleted again.
void BM_CopyIconsToFile2000(benchmark::State& state) {
  ClipPiece& p = piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  const IconId root = nd_make_id(2, 1);
  std::vector<IconId> made;
  made.reserve(kCount);
  for (auto _ : state) {
    made.clear();
    int position = 1;
    for (IconId i : p.icons) {
      const IconId c = nd_create_icon(2, ND_MAP, "", 0);
      nd_link_at(c, root, ND_LIST_MAIN, position++);
      if (nd_copy_icon(i, c, ND_COPY_DEEP | ND_COPY_MEDIA | ND_COPY_LIBRARY) != 0)
        state.SkipWithError("copy");
      made.push_back(c);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      nd_unlink_icon(*it);
      nd_delete_icon(*it);
    }
  }
}
BENCHMARK(BM_CopyIconsToFile2000)->Unit(benchmark::kMillisecond);

// ---- Paste ----

constexpr int kPieceIcons = 5000, kCopied = 2000, kVariableRefs = 500;
constexpr int kPasteFile = 3;

// A piece of 5,000 icons (2,000 calculations, 500 of them using one of 50
// variables, and 3,000 displays) whose calculations are on the clipboard.
struct PastePiece {
  fs::path dir;
  IconId map = 0;
  std::vector<IconId> calcs;
  bool ready = false;
  PastePiece() {
    dir = fs::temp_directory_path() / ("q5paste-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('P', dir.string().c_str());
    if (!started() || !create_file(kPasteFile, "P:\\paste.q5")) return;
    for (int k = 0; k < 50; ++k)
      ut_create_variable(nd_make_id(kPasteFile, 0), ("v" + std::to_string(k)).c_str(), nullptr, nullptr);
    map = nd_create_icon(kPasteFile, ND_MAP, "map", 0);
    nd_link_at(map, nd_make_id(kPasteFile, 1), ND_LIST_MAIN, 1);
    IconId last = 0;
    for (int k = 0; k < kPieceIcons; ++k) {
      const bool calc = k < kCopied;
      const std::string title = (calc ? "calc " : "page ") + std::to_string(k);
      const IconId i = nd_create_icon(kPasteFile, calc ? ND_CALC : ND_DISPLAY, title.c_str(), 0);
      if (!i) return;
      if (last) {
        nd_link_icon(i, last, 1);
      } else {
        nd_link_at(i, map, ND_LIST_MAIN, 1);
      }
      last = i;
      if (!calc) continue;
      calcs.push_back(i);
      if (k < kVariableRefs) {
        const std::string v = "v" + std::to_string(k % 50);
        if (ex_store_icon_expr(i, 1001, (v + " := 1").c_str(), 1) != 0) return;
        nd_set_attr(i, 2, 1);
      }
    }
    bk_rebuild_file(kPasteFile);
    ready = copy();
  }
  ~PastePiece() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  bool copy() {
    EditAction a;
    a.kind = ACT_COPY;
    a.first_map = map;
    a.saved = set_create();
    for (IconId i : calcs) set32_add(a.saved, static_cast<int32_t>(i));
    const int r = cb_copy_selection(&a);
    set_free(a.saved);
    return r == 1 && cb_clipboard_cache().tables.icons.size() == kCopied;
  }
  // Takes away every icon after the piece's own.
  void trim() {
    IconId i = nd_first_child(map);
    for (int k = 1; i && k < kPieceIcons; ++k) i = nd_next_sibling(i);
    std::vector<IconId> extra;
    for (IconId e = i ? nd_next_sibling(i) : 0; e; e = nd_next_sibling(e)) extra.push_back(e);
    for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
      map_deselect_icon(*it);
      nd_unlink_icon(*it);
      nd_delete_icon(*it);
    }
  }
};

PastePiece& paste_piece() {
  static PastePiece p;
  return p;
}

void BM_Paste2000(benchmark::State& state) {
  PastePiece& p = paste_piece();
  if (!p.ready) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  cur_piece_set_file(kPasteFile);
  for (auto _ : state) {
    EditAction a;
    a.kind = ACT_PASTE;
    a.flags = ACT_FLAG_FILLED;
    a.map = a.first_map = p.map;
    if (!cmd_do_action(&a)) state.SkipWithError("the paste failed");
    state.PauseTiming();
    if (nd_child_count(p.map) != kPieceIcons + kCopied) state.SkipWithError("not every icon was pasted");
    cmd_forget_undo();
    p.trim();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Paste2000)->Unit(benchmark::kMillisecond);

// The limit: the block's icons copied into the piece by the store alone.
void BM_CopyOutOfBlock2000(benchmark::State& state) {
  PastePiece& p = paste_piece();
  if (!p.ready || !win::OpenClipboard(win::HWND())) {
    state.SkipWithError("the piece could not be made");
    return;
  }
  win::HGLOBAL bytes = mem_dup(win::clipboard_block(win::GetClipboardData(cb_format() & 0xFFFF)));
  win::CloseClipboard();
  MemoryFile* file = nullptr;
  if (!bytes || cb_open_block_file(bytes, mem_get_size(bytes), RM_SIG_CLIPBOARD, &file) != 0) {
    state.SkipWithError("the block could not be opened");
    return;
  }
  IconId last = 0;
  for (IconId i = nd_first_child(p.map); i; i = nd_next_sibling(i)) last = i;
  for (auto _ : state) {
    IconId previous = last;
    for (IconId b = nd_first_child(nd_make_id(CB_FILE, 1)); b; b = nd_next_sibling(b)) {
      const IconId c = nd_create_icon(kPasteFile, ND_MAP, "", 0);
      nd_link_icon(c, previous, 1);
      previous = c;
      if (nd_copy_icon(b, c, ND_COPY_DEEP | ND_COPY_MEDIA | ND_COPY_LIBRARY) != 0)
        state.SkipWithError("copy");
    }
    state.PauseTiming();
    p.trim();
    state.ResumeTiming();
  }
  cb_close_block_file(file);
  mem_free(bytes);
}
BENCHMARK(BM_CopyOutOfBlock2000)->Unit(benchmark::kMillisecond);

}  // namespace
