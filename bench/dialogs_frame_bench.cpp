// The properties frame: opening a properties dialog on an icon and
// cancelling it (snapshot taken, the fields shown, the snapshot put back)
// on icons of 4 KB to 4 MB of node data, beside one copy of the node data
// and one store of it (the limit: the snapshot cannot cost less).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/store_bench_util.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
// Measures what the properties frame adds to the handling of an icon's node data. Both benchmarks
// share the one Piece, whose make() brings up the store and the dialog system when first needed
// and then builds an icon with the requested amount of data. The first benchmark opens and cancels
// a dialog on that icon, and the second copies its data and stores the copy back. Making the icon
// happens before the timed loop.
constexpr int kSlot = 22;
constexpr int kDialog = 160;  // the test properties template
// Has to stay below 65,536, since the tag length is passed as a 16-bit number.
constexpr int kChunk = 60000;

DialogItemEntry g_table[] = {{DIK_TITLE, 4, 0, 0, 0}, {DIK_END, 0, 0, 0, 0}};

// Supplies the item table when asked and passes every other event to the common header handling.
// The table is static, so the pointer handed out stays valid after the return.
int32_t handler(int event, DialogEvent* r) {
  if (event == DLGE_ITEM_TABLE) {
    r->data = g_table;
    return 1;
  }
  return dlgprop_header_event(event, r, dlg_get_item_table(r->window));
}

struct Piece {
  fs::path dir;
  IconId icon = 0;
  long size = 0;
  // Set at the very end of start(), so a start that failed part of the way is tried again by the
  // next make().
  bool up = false;
  Piece() {
    dir = fs::temp_directory_path() / ("q5frame-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    win::test::map_drive('K', dir.string().c_str());
  }
  ~Piece() {
    // The error code form keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  bool start() {
    if (up) return true;
    if (!store_bench::store_up() || (!nd_file_entry(1) && nd_files_init() != 1)) return false;
    win::test::set_screen(1024, 768);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "FrameBenchMain";
    win::RegisterClassA(&wc);
    const win::HWND main =
        win::CreateWindowExA(0, "FrameBenchMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 900, 700,
                             win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    if (wl_init() != 1 || dlg_init() != 1) return false;
    dlg_set_handler(kDialog, handler);
    up = true;
    return true;
  }
  // A display icon holding `bytes` of node data in tags of up to 60,000.
  bool make(long bytes) {
    if (!start()) return false;
    // The benchmark library may call a benchmark function several times for one size while it
    // settles the iteration count. Only the first such call builds the icon.
    if (size == bytes) return true;
    if (nd_file_is_open(kSlot)) nd_file_close(kSlot);
    // Cleared before the rebuild, so that a failure below cannot leave the old size standing for
    // an icon that is gone.
    size = 0;
    FilePath* path = nullptr;
    fsp_new_from_text(("K:\\frame" + std::to_string(bytes) + ".q5").c_str(), &path);
    RecordFileOpen r{path, kSlot, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    const int made = nd_file_create(&r, kSlot);
    fsp_free(path);
    if (made != 0) return false;
    icon = nd_create_icon(kSlot, ND_DISPLAY, "Display", 0);
    nd_link_at(icon, nd_make_id(kSlot, 1), ND_LIST_MAIN, 1);
    // The node data is built as one list past the size a single write
    // takes, then stored whole.
    std::vector<uint8_t> chunk(kChunk);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 7);
    win::HGLOBAL list = tag_new_list();
    int16_t tag = 1000;
    bool ok = list != win::HGLOBAL{};
    // 4 MB makes 69 full tags and one of 54,304 bytes, numbered 1000 to 1069. A failed write ends
    // the loop through ok.
    for (long left = bytes; ok && left > 0; left -= kChunk, ++tag) {
      const auto n = static_cast<uint16_t>(left < kChunk ? left : kChunk);
      ok = tag_write(list, tag, chunk.data(), n, true);
    }
    ok = ok && nd_data_store(icon, list) == 0;
    // The list still belongs to this function after the store, so it is freed whether or not the
    // store succeeded.
    if (list) tag_free_list(list);
    if (!ok) return false;
    size = bytes;
    return true;
  }
};

Piece& piece() {
  static Piece p;
  return p;
}

void BM_FrameOpenCancel(benchmark::State& state) {
  Piece& p = piece();
  if (!p.make(state.range(0))) {
    state.SkipWithError("the icon could not be made");
    return;
  }
  for (auto _ : state) {
    const win::HWND w = dlg_open_modeless(kDialog, static_cast<int32_t>(p.icon), nullptr, 0);
    if (!w) {
      state.SkipWithError("the dialog did not open");
      return;
    }
    dlg_close_modeless(w, win::IDCANCEL, 1);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_NodeDataCopyAndStore(benchmark::State& state) {
  Piece& p = piece();
  if (!p.make(state.range(0))) {
    state.SkipWithError("the icon could not be made");
    return;
  }
  for (auto _ : state) {
    win::HGLOBAL copy = nd_data_copy(p.icon);
    // A null copy becomes -1 and so ends in the same error as a failed store.
    const int stored = copy ? nd_data_store(p.icon, copy) : -1;
    if (copy) mem_free(copy);
    if (stored != 0) {
      state.SkipWithError("copy or store failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Gives five sizes: 4,096, 32,768, 262,144, 2,097,152 and 4,194,304 bytes. The copy-and-store
// benchmark needs the same range for the rows to be comparable.
BENCHMARK(BM_FrameOpenCancel)->RangeMultiplier(8)->Range(4 << 10, 4 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeDataCopyAndStore)
    ->RangeMultiplier(8)
    ->Range(4 << 10, 4 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
