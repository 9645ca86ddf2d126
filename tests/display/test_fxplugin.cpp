// Plug-in transitions: the registry the service builds from the component
// registrations, the look-ups, and playing a fake transition component
// handed in through the registry's enumeration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "display/fxplugin.h"
#include "display/fxset.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "fx_test_util.h"
#include "host/pending_vok.h"
#include "host/running_host.h"
#include "host/vokgc.h"
#include "host/vokmstrm.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/test_icon_util.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_messages.h"

namespace {

using namespace fx_test;

// A transition component: its asset interface and its transition interface.
struct Fake {
  // from_asset casts an interface pointer straight to Fake, so this has to stay the first member.
  // The transition interface is found through its offset instead and has no such tie.
  VokInterface asset;
  VokInterface transition;
  // One count serves both interfaces: create and get_transition each add a reference, and so do
  // the add_ref slots. A finished play has to bring it back to 0.
  int refs = 0;
  bool fail_load = false;
  bool fail_begin = false;
  int finish_after = 3;  // steps; 0: never
  int escape_at = 0;     // the step that presses Escape
  // The order of calls is compared as a whole list, so a missing, repeated or misplaced call fails
  // the test.
  std::vector<std::string> calls;
  std::string properties;
  VokRect area{};
  TransitionSettings begun{};
  // Every step adds an entry and end adds one more, so a run of three steps leaves four values.
  std::vector<int32_t> elapsed;
  win::HDC to{}, from{};
  uint32_t to_kind = 0, from_kind = 0;
  // The contexts it was given, held past the end so that a test sees the
  // player let go of its own references.
  VokInterface *held_to = nullptr, *held_from = nullptr;
  int steps = 0;
};

Fake* from_asset(VokInterface* i) {
  return reinterpret_cast<Fake*>(i);
}
// Steps back from the embedded transition member to the Fake that holds it, since the interface
// pointer is not the address of the object.
Fake* from_transition(VokInterface* i) {
  return reinterpret_cast<Fake*>(reinterpret_cast<char*>(i) - offsetof(Fake, transition));
}
VokResult query(VokInterface* self, const VokIID*, VokInterface** out) {
  *out = self;
  return VOK_OK;
}
uint32_t add_ref_a(VokInterface* s) {
  return static_cast<uint32_t>(++from_asset(s)->refs);
}
uint32_t release_a(VokInterface* s) {
  return static_cast<uint32_t>(--from_asset(s)->refs);
}
uint32_t add_ref_t(VokInterface* s) {
  return static_cast<uint32_t>(++from_transition(s)->refs);
}
uint32_t release_t(VokInterface* s) {
  return static_cast<uint32_t>(--from_transition(s)->refs);
}
// Fills the slots these tests have no use for. A call that lands on one gets a failure and leaves
// no trace in calls.
VokResult unused(VokInterface*) {
  return VOK_E_FAIL;
}
// Reads the stream to its end in pieces of at most 4 bytes, so properties such as the 11 bytes of
// "saved-bytes" take several reads and must be joined in order. The failure asked for by fail_load
// is answered only after reading and closing, which lets a test check the bytes even when loading
// fails.
VokResult load(VokInterface* s, VokInterface* stream) {
  Fake* f = from_asset(s);
  f->calls.push_back("load");
  const auto& ops = *reinterpret_cast<const VokByteStreamOps*>(stream->ops);
  if (ops.open(stream, 0, 0) != VOK_OK) return VOK_E_FAIL;
  char buffer[4];
  uint32_t n = 0;
  do {
    // Cleared before each read, so that a read which fails without setting the count ends the loop
    // instead of appending the last piece again.
    n = 0;
    ops.read(stream, buffer, sizeof buffer, &n);
    f->properties.append(buffer, n);
  } while (n);
  ops.close(stream);
  return f->fail_load ? VOK_E_FAIL : VOK_OK;
}
VokResult get_transition(VokInterface* s, VokInterface** out) {
  Fake* f = from_asset(s);
  f->calls.push_back("transition");
  // The caller receives a counted reference and has to release it apart from the one it got from
  // create.
  ++f->refs;
  *out = &f->transition;
  return VOK_OK;
}
// Records what the player passed in, then asks both contexts for their surfaces so that step can
// copy between them. The settings are copied by value here, which keeps the starting values apart
// from what later calls bring. With fail_begin the failure comes last, after both contexts are
// held, so a test can still check their references.
VokResult begin(VokInterface* s, VokInterface* to, VokInterface* from, const VokRect* area,
                TransitionSettings* settings) {
  Fake* f = from_transition(s);
  f->calls.push_back("begin");
  f->area = *area;
  f->begun = *settings;
  // The device context is word 1 of both a window and a bitmap surface.
  for (auto [gc, dc, kind, held] : {std::tuple{to, &f->to, &f->to_kind, &f->held_to},
                                    std::tuple{from, &f->from, &f->from_kind, &f->held_from}}) {
    VokGcSurface surface{};
    if (reinterpret_cast<const VokGcDrawOps*>(gc->ops)->get_surface(gc, &surface) != VOK_OK)
      return VOK_E_FAIL;
    *dc = win::HDC{uint32_t(surface.word[0])};
    *kind = surface.kind;
    // This reference belongs to the fake. When the test later releases it and gets 0, no other
    // reference was left, which shows that the player had dropped its own.
    vok_add_ref(gc);
    *held = gc;
  }
  return f->fail_begin ? VOK_E_FAIL : VOK_OK;
}
// Notes the elapsed time first and moves the clock by 40 ms afterwards, so the first step sees 0,
// the next 40, then 80, and end sees 120 after three steps. The source is copied only in the
// finishing step; until then the target keeps its old picture.
VokResult step(VokInterface* s, TransitionSettings* settings, int32_t* finished) {
  Fake* f = from_transition(s);
  f->calls.push_back("step");
  f->elapsed.push_back(settings->elapsed);
  ++f->steps;
  win::test::advance_tick(40);
  // The key is only queued here and the step still succeeds, so it is up to the player's loop to
  // notice it and stop.
  if (f->steps == f->escape_at) win::test::key_event(win::VK_ESCAPE, true);
  *finished = f->finish_after && f->steps >= f->finish_after;
  if (*finished)
    win::BitBlt(f->to, f->area.left, f->area.top, f->area.right - f->area.left, f->area.bottom - f->area.top,
                f->from, f->area.left, f->area.top, win::SRCCOPY);
  return VOK_OK;
}
VokResult end(VokInterface* s, TransitionSettings* settings) {
  Fake* f = from_transition(s);
  f->calls.push_back("end");
  f->elapsed.push_back(settings->elapsed);
  return VOK_OK;
}

// The tables hold one common function type, so each function is cast to it. A caller has to cast
// the slot back to the function's real signature before calling.
#define OP(f) reinterpret_cast<VokOp>(f)
// The position in the table is what the caller goes by: counted from 0, load has to stay in slot
// 16 and get_transition in slot 20, with the three basic operations in slots 0 to 2.
const VokOp kAssetOps[21] = {OP(query),  OP(add_ref_a), OP(release_a),     OP(unused), OP(unused), OP(unused),
                             OP(unused), OP(unused),    OP(unused),        OP(unused), OP(unused), OP(unused),
                             OP(unused), OP(unused),    OP(unused),        OP(unused), OP(load),   OP(unused),
                             OP(unused), OP(unused),    OP(get_transition)};
// After the three basic operations and one spare slot come begin, step and end in slots 4, 5 and
// 6. Moving one would make the player call the wrong function.
const VokOp kTransitionOps[7] = {OP(query), OP(add_ref_t), OP(release_t), OP(unused),
                                 OP(begin), OP(step),      OP(end)};
#undef OP

// The factory given with each registration; user is the Fake passed as the last field of the spec.
// Another interface is refused before anything is logged or counted, so calls and refs show only
// objects really handed out.
VokResult create(void* user, const VokIID* iid, VokInterface** out) {
  auto* f = static_cast<Fake*>(user);
  if (!vok_same_iid(iid, &IID_IVokAsset)) return VOK_E_NOINTERFACE;
  f->calls.push_back("create");
  ++f->refs;
  *out = &f->asset;
  return VOK_OK;
}

// Registers one component with the given actor type and interface. A null symbol leaves the
// symbolString value out altogether rather than making it empty. The area 1, chunk 40 and duration
// 1200 are the defaults the registry test reads back, and the file name is built from the display
// name, as in "C:\PLUG\Soft Wipe.X32".
void add(int32_t number, int set, const VokIID& iid, int32_t actor, const char* symbol, const char* name,
         Fake* fake = nullptr) {
  std::vector<VokRegValue> v = {{"actorType", VOK_VALUE_INTEGER, actor, nullptr},
                                {"displayNameString", VOK_VALUE_STRING, 0, name},
                                {"displayCategoryString", VOK_VALUE_STRING, 0, "Wipe"},
                                {"transitionCaps", VOK_VALUE_FLAGS, 7, nullptr},
                                {"transitionDefaultArea", VOK_VALUE_INTEGER, 1, nullptr},
                                {"transitionDefaultChunkSize", VOK_VALUE_INTEGER, 40, nullptr},
                                {"transitionDefaultDuration", VOK_VALUE_INTEGER, 1200, nullptr},
                                {"assetCaps", VOK_VALUE_FLAGS, 8 | 2, nullptr}};
  if (symbol) v.push_back({"symbolString", VOK_VALUE_STRING, 0, symbol});
  const std::string file = "C:\\PLUG\\" + std::string(name ? name : "none") + ".X32";
  VokRegistrationSpec spec{number, set, iid, number * 10, file.c_str(), v.data(), static_cast<int>(v.size()),
                           create, fake};
  vok_registry_add(spec);
}

// The host runs (over an empty component folder) for its graphics contexts
// and memory streams.
struct FxPluginTest : icon_test::IconStoreTest, host_test::RunningHost {
  void SetUp() override {
    IconStoreTest::SetUp();
    RunningHost::start();
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(register_icon_properties(), 1);
    // This is the create inherited from the fixture's base, which hides the component factory of
    // the same name inside the class.
    ASSERT_EQ(create(1, "plug.q5"), 0);
    win::test::reset_user();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "FxPluginWindow";
    win::RegisterClassA(&wc);
    window_ = win::CreateWindowExA(0, "FxPluginWindow", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 50, 50,
                                   win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    win::SetFocus(window_);
    win::test::set_tick(7000);
    missing().clear();
    fx_hooks() = FxHooks{};
    // Collects the reported names in place of showing a message, so a test can compare which were
    // reported and in what order.
    fx_hooks().show_missing = [](const char* name) { missing().push_back(name); };
    for (Fake* f : {&fake_, &other_}) {
      f->asset.ops = kAssetOps;
      f->transition.ops = kTransitionOps;
    }
    // The registrations have to be in place before the service starts, because it builds its
    // registry from them. Of the six only Wipe and Alpha should remain: 6 differs from 5 only in
    // case, 8 has another actor type, 9 has no symbol and 10 offers another interface.
    vok_registry_clear();
    add(5, 1, IID_IVokAsset, 2, "Wipe", "Soft Wipe", &fake_);
    add(6, 2, IID_IVokAsset, 2, "wipe", "Other Wipe", &other_);
    add(7, 1, IID_IVokAsset, 2, "Alpha", "Alpha Blend", &fake_);
    add(8, 1, IID_IVokAsset, 3, "Sprite", "Not a transition");
    add(9, 1, IID_IVokAsset, 2, nullptr, "No symbol");
    add(10, 1, IID_IVokGcDrawHost, 2, "Elsewhere", "Another interface");
    fx_service_init(fx_service());
    ASSERT_EQ(fx_service_start(fx_service()), 0);
  }
  void TearDown() override {
    fx_service_stop(fx_service());
    vok_registry_clear();
    fx_hooks() = FxHooks{};
    win::DestroyWindow(window_);
    win::test::reset_user();
    win::test::use_real_clock();
    iprop_release();
    sd_shutdown();
    // Contexts a test has not released itself are let go here, while the host that provides them
    // is still running. Tests that release them set the pointers to null, which keeps this from
    // releasing them twice.
    for (Fake* f : {&fake_, &other_})
      for (VokInterface* gc : {f->held_to, f->held_from})
        if (gc) vok_release(gc);
    RunningHost::stop();
    IconStoreTest::TearDown();
  }
  // Static because the hook's lambda captures nothing and so cannot reach the fixture. It outlives
  // a single test, which is why SetUp clears it.
  static std::vector<std::string>& missing() {
    static std::vector<std::string> m;
    return m;
  }
  // Makes a display icon set to the plug-in transition, with the display name in attribute 63, the
  // symbol in 64 and the saved properties in 65. Null properties leave 65 unset. The sizes leave
  // out the closing zero, so "saved-bytes" is stored as 11 bytes.
  IconId plugin_icon(const char* symbol, const char* name, const char* properties) {
    const IconId icon = nd_create_icon(1, ND_DISPLAY, "x", 0);
    nd_link_icon(icon, nd_make_id(1, 1), ND_LIST_MAIN);
    nd_set_attr(icon, 0x04020001, FX_PLUGIN);
    nd_set_attr(icon, 0x02060308, 1);
    nd_put_str(icon, 63, name);
    nd_put_str(icon, 64, symbol);
    if (properties) {
      win::HGLOBAL h = mem_new_copy(properties, static_cast<uint32_t>(std::strlen(properties)));
      nd_put_hand(icon, 65, h, static_cast<uint16_t>(std::strlen(properties)));
      mem_free(h);
    }
    return icon;
  }
  Fake fake_, other_;
  win::HWND window_{};
};

TEST_F(FxPluginTest, RegistryKeepsOneEntryPerNameSortedByItsBytes) {
  ASSERT_EQ(fx_plugin_count(), 2) << "only transitions with a symbol; Wipe and wipe are one";
  // Entry numbers start at 1 in sorted order, which leaves 0 free to mean that no such plug-in was
  // found.
  EXPECT_EQ(fx_find_plugin("Alpha"), 1);
  EXPECT_EQ(fx_find_plugin("Wipe"), 2);
  EXPECT_EQ(fx_find_plugin("wipe"), 0) << "the later of two equal names goes";
  EXPECT_EQ(fx_find_plugin("WIPE"), 0) << "a name differing in case is not found";
  EXPECT_EQ(fx_find_plugin("Sprite"), 0);
  EXPECT_EQ(fx_find_plugin(""), 0);
  char text[64];
  fx_plugin_symbol(2, text, sizeof text);
  EXPECT_STREQ(text, "Wipe");
  fx_plugin_symbol(3, text, sizeof text);
  EXPECT_STREQ(text, "");
  // The answer is the number given at registration, not the position: entry 1 is Alpha, registered
  // as 7.
  EXPECT_EQ(fx_plugin_registration(1), 7);
  EXPECT_EQ(fx_plugin_registration(0), 0);
  EXPECT_EQ(fx_plugin_valid(2), 2);
  EXPECT_EQ(fx_plugin_valid(3), 0);
  EXPECT_NE(fx_plugin_entry(1), nullptr);
  EXPECT_EQ(fx_plugin_entry(9), nullptr);
  EXPECT_EQ(fx_plugin_library_name(2, text, sizeof text), 0);
  EXPECT_STREQ(text, "C:\\PLUG\\Soft Wipe.X32");
  EXPECT_EQ(fx_plugin_library_name(4, text, sizeof text), static_cast<VokResult>(0x80040006u));
  // The names and capabilities the icon store and the dialogs read.
  const IconId icon = plugin_icon("Wipe", "Soft Wipe", nullptr);
  fx_transition_name(icon, 0, text, sizeof text);
  EXPECT_STREQ(text, "Soft Wipe");
  // No registration has this symbol, so the name stored in the icon is not shown and the missing
  // text takes its place.
  const IconId gone = plugin_icon("Gone", "Gone Wipe", nullptr);
  fx_transition_name(gone, 0, text, sizeof text);
  EXPECT_STREQ(text, "(missing)");
  int32_t area = 0, chunk = 0, duration = 0;
  IconAttrKey key = 0;
  ASSERT_TRUE(iprop_transition_attrs(icon, nullptr, &key, 0));
  EXPECT_EQ(iprop_transition_caps(icon, key, &area, &chunk, &duration, 0),
            0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80)
      << "about (bit 3) and options (bit 1 without bit 2)";
  EXPECT_EQ(area, 1);
  EXPECT_EQ(chunk, 40);
  EXPECT_EQ(duration, 1200);
}

// An icon's plug-in runs through begin, steps and end with its saved
// properties; every object made for it is released again.
TEST_F(FxPluginTest, PlaysTheIconsPlugInWithItsProperties) {
  const IconId icon = plugin_icon("Alpha", "Alpha Blend", "saved-bytes");
  // The 1.0 answered for tag 1047 reaches the plug-in as a duration of 1000 ms, while the 30.0
  // answered for other tags arrives unchanged as its chunk.
  fx_hooks().eval_real = [](IconId, int16_t tag, double* v) {
    *v = tag == 1047 ? 1.0 : 30.0;
    return true;
  };
  Surface dst(30, 20, false), src(30, 20, true);
  // The changed rectangle lies inside the area and shares no edge with it, so the bounds checked
  // below tell which of the two the plug-in was given.
  const win::RECT changed{2, 3, 9, 8}, area{1, 2, 25, 18};
  // Counted after the icon and the surfaces exist, so that any difference later comes from the
  // play itself.
  const size_t blocks = win::test::live_block_count();
  EXPECT_EQ(fx_play_transition(dst.dc, src.dc, &changed, &area, FX_PLUGIN, icon, 63), 1);
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"create", "load", "transition", "begin", "step", "step",
                                                   "step", "end"}));
  EXPECT_EQ(fake_.properties, "saved-bytes");
  EXPECT_EQ(fake_.area.top, 2);
  EXPECT_EQ(fake_.area.left, 1);
  EXPECT_EQ(fake_.area.bottom, 18);
  EXPECT_EQ(fake_.area.right, 25);
  EXPECT_EQ(fake_.to, dst.dc);
  EXPECT_EQ(fake_.from, src.dc);
  EXPECT_EQ(fake_.from_kind, VOK_GC_MEMORY) << "the source as a bitmap surface";
  EXPECT_EQ(fake_.begun.valid, 1);
  EXPECT_EQ(fake_.begun.chunk, 30) << "a plug-in gets the smoothness as stored";
  EXPECT_EQ(fake_.begun.duration, 1000);
  EXPECT_EQ(fake_.elapsed, (std::vector<int32_t>{0, 40, 80, 120}));
  EXPECT_EQ(fake_.refs, 0);
  EXPECT_EQ(win::test::live_block_count(), blocks) << "the stream freed the properties' copy";
  for (VokInterface** gc : {&fake_.held_to, &fake_.held_from}) {
    EXPECT_EQ(vok_release(*gc), 0u) << "the player released its context";
    *gc = nullptr;
  }
  // The whole area has to show the source, also outside the changed rectangle, and the border
  // around it has to keep the old picture.
  Mask m(30, 20);
  m.add(area);
  EXPECT_EQ(mismatches([&](int x, int y) { return dst.at(x, y); }, m, nullptr), 0);
}

// A plug-in whose loading of properties fails: the change is shown at once
// and the copy of the properties is freed exactly once (by the stream that
// took it).
TEST_F(FxPluginTest, FailedPropertyLoadingShowsTheChangeAndFreesTheCopyOnce) {
  fake_.fail_load = true;
  const IconId icon = plugin_icon("Alpha", "Alpha Blend", "bytes");
  Surface dst(10, 10, false), src(10, 10, true);
  const win::RECT area{0, 0, 10, 10};
  const size_t blocks = win::test::live_block_count();
  TransitionSettings settings{};
  // Entry 1 is Alpha. Played directly, a failure comes back as 0; the same failure through
  // fx_play_transition below gives 1, because the player then copies the area itself.
  EXPECT_EQ(fx_play_plugin(1, dst.dc, src.dc, &area, icon, 63, &settings), 0);
  // Checked before the second play, because load appends to the string and would make it
  // "bytesbytes".
  EXPECT_EQ(fake_.properties, "bytes");
  EXPECT_EQ(win::test::live_block_count(), blocks);
  EXPECT_EQ(fake_.refs, 0);
  // Through the player: copied at once.
  EXPECT_EQ(fx_play_transition(dst.dc, src.dc, &area, &area, FX_PLUGIN, icon, 63), 1);
  Mask m(10, 10);
  m.add(area);
  EXPECT_EQ(mismatches([&](int x, int y) { return dst.at(x, y); }, m, nullptr), 0);
  EXPECT_EQ(win::test::live_block_count(), blocks);
  // A begin that fails: shown at once too, nothing left behind.
  fake_.fail_load = false;
  fake_.fail_begin = true;
  EXPECT_EQ(fx_play_plugin(1, dst.dc, src.dc, &area, icon, 63, &settings), 0);
  for (VokInterface** gc : {&fake_.held_to, &fake_.held_from}) {
    // The earlier plays failed in load and never reached begin, so a pointer set here proves that
    // this play got as far as begin before failing.
    ASSERT_NE(*gc, nullptr);
    EXPECT_EQ(vok_release(*gc), 0u) << "the player released its context after the failed begin";
    *gc = nullptr;
  }
  EXPECT_EQ(fake_.refs, 0);
}

// A plug-in that is not installed: message 24 once per name, the change at
// once every time.
TEST_F(FxPluginTest, MissingPlugInIsReportedOncePerName) {
  // a and b are separate icons with the same plug-in, which shows that the report goes by name and
  // not by icon. c has an empty display name, so its symbol is reported instead.
  const IconId a = plugin_icon("Gone", "Gone Wipe", nullptr), b = plugin_icon("Gone", "Gone Wipe", nullptr),
               c = plugin_icon("Lost", "", nullptr);
  Surface dst(8, 8, false), src(8, 8, true);
  const win::RECT area{0, 0, 8, 8};
  // Playing a again after c checks that a name stays remembered once another has been reported:
  // four plays, two messages.
  for (IconId icon : {a, b, c, a})
    EXPECT_EQ(fx_play_transition(dst.dc, src.dc, &area, &area, FX_PLUGIN, icon, 63), 1);
  EXPECT_EQ(missing(), (std::vector<std::string>{"Gone Wipe", "Lost"}));
  Mask m(8, 8);
  m.add(area);
  EXPECT_EQ(mismatches([&](int x, int y) { return dst.at(x, y); }, m, nullptr), 0);
}

// Escape ends the plug-in's loop; end is still called and the result is 1.
// Without an icon the pending record names the plug-in and holds its
// properties, which stay the record's.
TEST_F(FxPluginTest, EscapeAndThePendingRecord) {
  // The fake never finishes by itself, so only the key pressed in its second step can end the
  // loop. That is why exactly two steps are expected before end.
  fake_.finish_after = 0;
  fake_.escape_at = 2;
  PendingTransition* p = nullptr;
  ASSERT_EQ(fx_pending_lock(&p), 1);
  p->pending = 1;
  std::strcpy(p->symbol, "Alpha");
  std::strcpy(p->name, "Alpha Blend");
  p->smoothness = 12;
  p->duration = 900;
  p->settings = mem_new_copy("rec", 3);
  p->settings_size = 3;
  // Kept to check afterwards that the record still holds this same handle at its full 3 bytes, so
  // the play must have worked without using up the record's own block.
  const win::HGLOBAL held = p->settings;
  fx_pending_unlock();
  Surface dst(8, 8, false), src(8, 8, true);
  const win::RECT changed{1, 1, 2, 2}, area{0, 0, 8, 8};
  // Icon 0 means there is no icon to read from, so the symbol, the properties, the smoothness and
  // the duration all have to come from the record filled above.
  EXPECT_EQ(fx_play_transition(dst.dc, src.dc, &changed, &area, FX_PLUGIN, 0, 63), 1);
  EXPECT_EQ(fake_.calls,
            (std::vector<std::string>{"create", "load", "transition", "begin", "step", "step", "end"}));
  EXPECT_EQ(fake_.properties, "rec");
  EXPECT_EQ(fake_.begun.chunk, 12) << "a plug-in gets the smoothness as stored";
  EXPECT_EQ(fake_.begun.duration, 900);
  EXPECT_EQ(fake_.area.right, 8) << "the whole area without an icon";
  win::MSG m{};
  // Looks without removing; finding nothing means the player took the Escape key out of the queue.
  EXPECT_FALSE(win::PeekMessageA(&m, win::HWND(), win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_NOREMOVE));
  ASSERT_EQ(fx_pending_lock(&p), 1);
  // The play clears only the pending mark, so the record is not used a second time while its
  // settings stay in place.
  EXPECT_EQ(p->pending, 0);
  EXPECT_EQ(p->settings, held);
  EXPECT_EQ(mem_get_size(held), 3u);
  fx_pending_unlock();
}

}  // namespace
