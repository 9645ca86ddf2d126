// Twenty sprites of a small asset redrawn on each of 600 ticks (each
// invalidated and the display flushed, the actor drawing a 32x32 bitmap
// through DrawFrom), beside the same bitmap blitted straight to the stage
// twenty times a tick: the host's overhead per sprite and frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/screen_w.h"
#include "engine/exasset.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "engine_bench_util.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokstart.h"
#include "host/xasstreg.h"
#include "host/xtoolreg.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user.h"

namespace {

// Registers a minimal asset with the host, puts twenty sprite icons of it on the stage, and times
// their redrawing against plain blits of the same pixels. The asset and its actors are static
// interface structs pointing at shared function tables; the host reaches draw through them, and
// draw copies from g_source, the one context over the bitmap. set_up builds all of this once, and
// both benchmarks call it before their loops, so neither times the set-up and both run on the same
// stage.
constexpr int kW = 640, kH = 480, kSprites = 20, kTicks = 600, kSide = 32;

// The 32x32 bitmap every sprite shows.
struct Bitmap {
  win::BITMAPINFOHEADER header{};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kSide * kSide);
  Bitmap() {
    header.biSize = sizeof header;
    header.biWidth = kSide;
    // A negative height makes the rows run top-down, so pixels[0] is the top left corner.
    header.biHeight = -kSide;
    header.biPlanes = 1;
    header.biBitCount = 32;
    // The largest product, 1023 * 0x010203, still fits an int. The mask clears the top byte, which
    // a 32-bit DIB does not use for colour: i = 255 gives 0x010100FD, stored as 0x0100FD.
    for (int i = 0; i < kSide * kSide; ++i) pixels[size_t(i)] = uint32_t(i * 0x010203) & 0xFFFFFF;
  }
};
Bitmap& bitmap() {
  static Bitmap b;
  return b;
}

VokInterface* g_source = nullptr;  // a context over the bitmap

// ---- The asset and its actor: only what showing and drawing ask ----
uint32_t one(VokInterface*) {
  // Fills two slots in each unk table. The objects are elements of static arrays, so there is no
  // count to keep and nothing to free.
  return 1;
}
VokResult ok(VokInterface*) {
  return VOK_OK;
}
VokResult query_none(VokInterface*, const VokIID*, VokInterface** out) {
  *out = nullptr;
  return VOK_E_NOIFACE;
}
VokResult set_viewer(VokInterface*, VokInterface*) {
  return VOK_OK;
}
VokResult caps(VokInterface*, SpriteCaps* out) {
  *out = SpriteCaps{0, 1, 0, 0};
  return VOK_OK;
}
VokResult draw(VokInterface*, const SpriteDrawInfo* d, const SpritePlayState*, VokInterface* gc) {
  // The destination comes from the host on each call, while the source is the whole bitmap.
  // g_source has to be set by then, which is why set_up creates the context before it shows the
  // first icon.
  const VokRect dst{d->rect[0], d->rect[1], d->rect[2], d->rect[3]};
  const VokRect src{0, 0, kSide, kSide};
  return reinterpret_cast<const VokGcDrawOps*>(gc->ops)->draw_from(gc, &dst, g_source, &src, 0, nullptr, 0);
}
const VokSpriteActorOps& actor_ops() {
  static VokSpriteActorOps o = [] {
    // Slots not assigned here stay null, so any further operation the host is to call needs its
    // own entry. The same holds for asset_ops.
    VokSpriteActorOps t{};
    t.unk = {query_none, one, one};
    t.set_viewer_callback = set_viewer;
    t.get_caps = caps;
    t.draw = draw;
    return t;
  }();
  return o;
}
VokInterface g_actor_faces[kSprites];
int g_next_actor = 0;

VokResult rect(VokInterface*, int32_t* r) {
  r[0] = r[1] = 0;
  r[2] = r[3] = kSide;
  return VOK_OK;
}
VokResult new_actor(VokInterface*, VokInterface** out) {
  // The index wraps, so a 21st actor gets the first struct again. That changes nothing, since the
  // actor functions ignore the object they are called on; an actor with state of its own would
  // need separate storage.
  VokInterface* a = &g_actor_faces[g_next_actor++ % kSprites];
  a->ops = reinterpret_cast<const VokOp*>(&actor_ops());
  *out = a;
  return VOK_OK;
}
VokResult size_zero(VokInterface*, int32_t* n) {
  *n = 0;
  return VOK_OK;
}
VokResult set_callback(VokInterface*, VokInterface*) {
  return VOK_OK;
}
VokResult init_new(VokInterface*, uint32_t) {
  return VOK_OK;
}
const VokAssetOps& asset_ops() {
  static VokAssetOps o = [] {
    VokAssetOps t{};
    t.unk = {query_none, one, one};
    t.set_callback = set_callback;
    t.get_natural_rect = rect;
    t.init_new = init_new;
    t.free_media = ok;
    t.free_props = ok;
    t.get_media_memory = size_zero;
    t.get_media_size = size_zero;
    t.get_props_size = size_zero;
    t.new_sprite_actor = new_actor;
    return t;
  }();
  return o;
}
VokInterface g_assets[kSprites];
int g_next_asset = 0;
VokResult make_asset(void*, const VokIID*, VokInterface** out) {
  VokInterface* a = &g_assets[g_next_asset++ % kSprites];
  a->ops = reinterpret_cast<const VokOp*>(&asset_ops());
  *out = a;
  return VOK_OK;
}

win::HWND g_stage;
std::vector<IconId> g_icons;

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  g_stage = engine_bench::set_up_stage(kW, kH, true);
  ex_install_hooks();
  ex_set_running_file(1);
  ex_start_records("X:\\sprites.rec");
  const auto dir = std::filesystem::temp_directory_path() / "q5-sprite-bench";
  std::filesystem::create_directories(dir / "MORXS");
  std::filesystem::create_directories(dir / "win");
  win::test::set_windows_folder((dir / "win").string().c_str());
  std::string folder = "C:" + (dir / "MORXS").string() + "\\";
  // With a temporary directory of /tmp this gives C:\tmp\q5-sprite-bench\MORXS\, the form of path
  // that the host is given.
  for (char& c : folder)
    if (c == '/') c = '\\';
  vok_set_component_folder(folder.c_str());
  vok_host_start_all();
  icon_asset_cache_start();
  // Static, so the pointer in the registration stays valid after set_up returns. The 2 passed
  // below is the number of entries and must change with them.
  static const VokRegValue values[] = {
      {"actorType", VOK_VALUE_INTEGER, 1, nullptr},
      {"symbolString", VOK_VALUE_STRING, 0, "BenchBox"},
  };
  vok_registry_add(VokRegistrationSpec{1, 1, IID_IVokAsset, 1, "bench.p32", values, 2, make_asset, nullptr});
  // Scanned only after the registration is added, and before any icon names the asset by its
  // symbol, BenchBox.
  xasstreg_scan();
  // The bitmap as a context that DrawFrom reads.
  VokInterface* setup = nullptr;
  plugin_create_instance(static_cast<VokHost*>(vok_host_object()), &CLSID_VokHostGraphicsContext,
                         &IID_IVokGcSetupHost, &setup);
  // The surface holds bare addresses of the header and pixels, so the bitmap must neither move nor
  // be resized while the context is in use; bitmap() keeps it in a function static.
  const VokGcSurface s{VOK_GC_DIB,
                       0,
                       {0, reinterpret_cast<uintptr_t>(&bitmap().header),
                        reinterpret_cast<uintptr_t>(bitmap().pixels.data()), 0}};
  reinterpret_cast<const VokGcSetupOps*>(setup->ops)->attach_surface(setup, &s, 0, 0);
  // Queried before the set-up interface is released, so that a reference to the context remains.
  vok_unk_query(setup, &IID_IVokGcDrawHost, &g_source);
  vok_unk_release(setup);
  for (int i = 0; i < kSprites; ++i) {
    const std::string title = "Sprite " + std::to_string(i);
    const IconId icon = nd_create_icon(1, ND_SPRITE, title.c_str(), 0);
    nd_put_str(icon, ASSET_TAG_SYMBOL, "BenchBox");
    // Five columns by four rows: sprite 7 is at (250, 120), and the last, 19, at (490, 340),
    // ending at (522, 372) inside the window. The steps exceed 32 pixels, so no two overlap. The
    // blitting benchmark repeats this formula and must change with it.
    const NdPoint at{(i % 5) * 120 + 10, (i / 5) * 110 + 10}, size{kSide, kSide};
    nd_put_point(icon, 5, &at);
    nd_put_point(icon, 75, &size);
    ex_show_sprite(icon);
    g_icons.push_back(icon);
  }
  // Draws what showing the sprites left pending, so the first timed tick does not pay for it.
  ex_flush_display();
}

void BM_SpritesRedrawnEachTick(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    for (int tick = 0; tick < kTicks; ++tick) {
      for (IconId icon : g_icons) {
        DisplayObject* o = ex_find_object(icon, 0);
        if (!o) continue;
        const win::RECT r{o->bounds.left, o->bounds.top, o->bounds.right, o->bounds.bottom};
        dobj_invalidate_rect(o, &r);
        ex_unlock_objects();
      }
      // One flush per tick, after all the sprites are invalidated, so they share a single update.
      ex_flush_display();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTicks * kSprites);
}
BENCHMARK(BM_SpritesRedrawnEachTick)->Unit(benchmark::kMillisecond);

void BM_BitmapsBlittedEachTick(benchmark::State& state) {
  set_up();
  // One device context serves all ticks, leaving only the blits in the timing.
  win::HDC dc = win::GetDC(g_stage);
  for (auto _ : state) {
    for (int tick = 0; tick < kTicks; ++tick) {
      for (int i = 0; i < kSprites; ++i)
        benchmark::DoNotOptimize(win::StretchDIBits(
            dc, (i % 5) * 120 + 10, (i / 5) * 110 + 10, kSide, kSide, 0, 0, kSide, kSide,
            bitmap().pixels.data(), reinterpret_cast<const win::BITMAPINFO*>(&bitmap().header),
            win::DIB_RGB_COLORS, win::SRCCOPY));
    }
  }
  win::ReleaseDC(g_stage, dc);
  // 600 ticks of 20 blits are 12,000 items per iteration, the same count as for the sprites, so
  // the two rates compare directly.
  state.SetItemsProcessed(int64_t(state.iterations()) * kTicks * kSprites);
}
BENCHMARK(BM_BitmapsBlittedEachTick)->Unit(benchmark::kMillisecond);

}  // namespace
