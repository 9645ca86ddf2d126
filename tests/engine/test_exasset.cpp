// Sprite objects' display messages against a recording sprite actor, the
// saved sprite records read back with every field checked, and the asset
// instances let go on reset, free and the deletion of their icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../host/fake_asset.h"
#include "../host/running_host.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "engine/exasset.h"
#include "engine/exclick.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokchngc.h"
#include "host/xasset.h"
#include "host/xasstreg.h"
#include "host/xtoolreg.h"
#include "store/ndcopy.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"

namespace {

using asset_test::FakeActor;
using asset_test::FakeAsset;

// An instance whose asset needs no host callback.
struct LocalInstance : AssetInstance {
  VokResult attach_callback() override { return VOK_OK; }
};

struct SpriteMessageTest : ::testing::Test {
  FakeAsset* asset = new FakeAsset;
  LocalInstance inst;
  SpriteObject obj{};
  FakeActor* actor = nullptr;
  void SetUp() override {
    ASSERT_EQ(inst.attach(&asset->face, 0), VOK_OK);
    FakeAsset::release(&asset->face);
    VokInterface* a = nullptr;
    ASSERT_EQ(inst.new_actor(&a), VOK_OK);
    actor = FakeActor::of(a);
    actor->handle_answer = 1;
    obj.head.length = sizeof obj;
    obj.head.id = 77;
    obj.head.bounds = ObjRect{100, 50, 160, 90};
    obj.icon = 0;
    obj.instance = &inst;
    obj.actor = a;
  }
  void TearDown() override {
    if (obj.actor) inst.free_actor(obj.actor);
    // Hit tests made the presentation's display list; it goes with the test.
    scr_reset_for_test();
  }
  void caps(uint32_t flags, uint32_t flags2 = 1) {
    const SpriteCaps c{flags, flags2, 0, 0};
    std::memcpy(&obj.caps, &c, sizeof c);
  }
  int32_t send(int32_t code, int16_t selector = 0, intptr_t key = 0, int32_t x = 0, int32_t y = 0) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.selector = selector;
    a.result = key;
    a.x = x;
    a.y = y;
    return ex_sprite_proc(&obj.head, code, &a);
  }
  std::vector<uint32_t> codes() const {
    std::vector<uint32_t> c;
    for (const SpriteEvent& e : actor->events) c.push_back(e.code);
    return c;
  }
};

// Each message with its caps flag on gives its events; with the flag off
// the sprite hears nothing and the message answers 0.
TEST_F(SpriteMessageTest, MessagesReachTheActorOnlyWithTheirCapsFlag) {
  constexpr intptr_t kVk = 0x10000;
  struct Case {
    const char* name;
    int32_t code;
    uint32_t flag;
    int16_t selector;
    intptr_t key;
    std::vector<uint32_t> events;
    int32_t answer;  // with the flag on
    uint32_t key_out;
  } cases[] = {
      {"mouse up elsewhere", 4, 0x02, 0, 0, {4}, 0, 0},
      {"released elsewhere", 84, 0x02, 0, 0, {4}, 0, 0},
      {"right up elsewhere", 51, 0x02, 0, 0, {8}, 0, 0},
      {"mouse down", 6, 0x02, 0, 0, {1}, 1, 0},
      {"double-click", 6, 0x02, 1, 0, {2}, 1, 0},
      {"right down", 50, 0x02, 0, 0, {5}, 1, 0},
      {"right double", 50, 0x02, 1, 0, {6}, 1, 0},
      {"entered", 79, 0x02, 0, 0, {23}, 0, 0},
      {"left", 80, 0x02, 0, 0, {24}, 0, 0},
      {"moved", 81, 0x02, 0, 0, {25}, 0, 0},
      {"left arrow", 61, 0x04, 0, kVk | 37, {9}, 1, 28},
      {"up arrow", 61, 0x04, 0, kVk | 38, {9}, 1, 30},
      {"right arrow", 61, 0x04, 0, kVk | 39, {9}, 1, 29},
      {"down arrow", 61, 0x04, 0, kVk | 40, {9}, 1, 31},
      {"delete", 61, 0x04, 0, kVk | 46, {9}, 1, 127},
      {"key without virtual code", 61, 0x04, 0, 65, {}, 0, 0},
      {"key up", 63, 0x04, 0, kVk | 65, {10}, 1, 0x10041},
      {"character", 64, 0x04, 0, 'a', {9}, 1, 'a'},
      {"character with virtual bit", 64, 0x04, 0, kVk | 'a', {}, 0, 0},
      {"focus gained", 62, 0x04, 1, 0, {11}, 1, 0},
      {"focus lost", 62, 0x04, 0, 0, {12}, 1, 0},
      {"resume", 65, 0x20, 1, 0, {16}, 0, 0},
      {"pause", 65, 0x20, 0, 0, {17}, 0, 0},
      {"window shown", 38, 0x10, 0, 0, {18}, 0, 0},
      {"depth", 83, 0x10, 0, 0, {20}, 0, 0},
      {"idle tick", 15, 0x80, 1, 0, {13}, 0, 0},
      {"no tick", 15, 0x80, 0, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool on : {true, false}) {
      actor->events.clear();
      caps(on ? c.flag : (0xFF & ~c.flag & ~0x01u));
      const int32_t answer = send(c.code, c.selector, c.key);
      if (!on) {
        EXPECT_TRUE(actor->events.empty());
        EXPECT_EQ(answer, 0);
        continue;
      }
      EXPECT_EQ(codes(), c.events);
      EXPECT_EQ(answer, c.answer);
      if (!c.events.empty() && c.key_out) {
        EXPECT_EQ(actor->events[0].key, c.key_out);
      }
    }
  }
}

TEST_F(SpriteMessageTest, ModifiedKeysAreAnsweredWithoutTheSprite) {
  caps(0x04);
  for (intptr_t modifier : {0x20000, 0x40000, 0x80000}) {
    EXPECT_EQ(send(61, 0, 0x10000 | modifier | 39), 1);
    EXPECT_TRUE(actor->events.empty());
  }
}

TEST_F(SpriteMessageTest, WindowGoingSendsPauseThenGoneByFlags) {
  caps(0x30);
  send(39);
  EXPECT_EQ(codes(), (std::vector<uint32_t>{17, 19}));
  actor->events.clear();
  caps(0x10);
  send(39);
  EXPECT_EQ(codes(), (std::vector<uint32_t>{19}));
}

TEST_F(SpriteMessageTest, HitTestAsksTheSpriteOnlyInsideItsRectangle) {
  caps(0x02);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = 99;
  a.y = 60;
  EXPECT_EQ(ex_sprite_proc(&obj.head, DM_HIT, &a), 0);
  a.x = 130;
  a.y = 90;  // the bottom edge is outside
  EXPECT_EQ(ex_sprite_proc(&obj.head, DM_HIT, &a), 0);
  EXPECT_EQ(actor->hit_tests, 0);
  a.y = 89;
  EXPECT_EQ(ex_sprite_proc(&obj.head, DM_HIT, &a), -1);
  EXPECT_EQ(a.id, 77u);
  EXPECT_EQ(actor->hit_tests, 1);
}

TEST_F(SpriteMessageTest, EraseSendsStopAndFreesTheActor) {
  caps(0x40);
  FakeActor* a = actor;
  a->refs++;  // watch it past the free
  send(DM_ERASE);
  ASSERT_EQ(a->events.size(), 1u);
  EXPECT_EQ(a->events[0].code, 15u);
  EXPECT_TRUE(obj.actor == nullptr);  // a packed field: compared, not bound
  EXPECT_EQ(a->refs, 1u) << "the instance released its actor";
  EXPECT_EQ(inst.listeners(), nullptr);
  FakeActor::release(&a->face);
  actor = nullptr;
}

TEST_F(SpriteMessageTest, StaleRectangleGoesToTheUpdateListOnce) {
  obj.stale = ObjRect{1, 2, 30, 40};
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  EXPECT_NE(ex_sprite_proc(&obj.head, DM_COPY_BACK, &a), 0);
  EXPECT_NE(a.update, 0);
  const ObjRect zero{};
  EXPECT_EQ(std::memcmp(&obj.stale, &zero, sizeof zero), 0);
  DisplayMessageArgs b;
  dobj_clear_args(&b);
  EXPECT_EQ(ex_sprite_proc(&obj.head, DM_COPY_BACK, &b), 0);
}

// ---- Saved records ----

std::vector<uint8_t> index_of(std::vector<std::pair<uint16_t, uint32_t>> entries, uint32_t total) {
  std::vector<uint8_t> b((entries.size() + 1) * 6);
  for (size_t i = 0; i < entries.size(); ++i) {
    le_put16(b.data() + i * 6, entries[i].first);
    le_put32(b.data() + i * 6 + 2, entries[i].second);
  }
  le_put32(b.data() + entries.size() * 6 + 2, total);
  return b;
}

TEST(SpriteState, IndexEntriesAreCheckedAgainstTheDataRecord) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> entries;
    uint32_t total, data_length;
    std::vector<std::vector<uint32_t>> want;  // icon, offset, length
  } cases[] = {
      {"whole", {{3, 0}, {5, 10}}, 25, 25, {{3, 0, 10}, {5, 10, 15}}},
      {"empty range kept", {{3, 0}, {5, 0}}, 4, 4, {{3, 0, 0}, {5, 0, 4}}},
      {"backwards offset skipped", {{3, 20}, {5, 10}}, 25, 25, {{5, 10, 15}}},
      {"past the data skipped", {{3, 0}, {5, 10}}, 99, 25, {{3, 0, 10}}},
      {"offset past the data", {{3, 0}, {5, 4000000000u}}, 25, 25, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = index_of(c.entries, c.total);
    std::vector<std::vector<uint32_t>> got;
    for (const SpriteStateEntry& e :
         ex_sprite_state_entries(index.data(), uint32_t(index.size()), c.data_length))
      got.push_back({e.icon, e.offset, e.length});
    EXPECT_EQ(got, c.want);
  }
  // The count comes from the record's length: a cut entry is not read.
  const auto index = index_of({{3, 0}, {5, 10}}, 25);
  EXPECT_EQ(ex_sprite_state_entries(index.data(), uint32_t(index.size() - 1), 25).size(), 1u);
  EXPECT_TRUE(ex_sprite_state_entries(index.data(), 11, 25).empty());
  EXPECT_TRUE(ex_sprite_state_entries(nullptr, 0, 0).empty());
}

TEST(SpriteState, ActorDataLengthPrefixIsChecked) {
  uint8_t block[10] = {};
  uint32_t offset = 9, length = 9;
  le_put32(block, 6);
  EXPECT_EQ(ex_sprite_actor_data(block, 10, &offset, &length), 0);
  EXPECT_EQ(offset, 4u);
  EXPECT_EQ(length, 6u);
  le_put32(block, 7);
  EXPECT_EQ(ex_sprite_actor_data(block, 10, &offset, &length), 5000);
  le_put32(block, 0xFFFFFFFFu);
  EXPECT_EQ(ex_sprite_actor_data(block, 10, &offset, &length), 5000);
  EXPECT_EQ(ex_sprite_actor_data(block, 3, &offset, &length), 5000);
}

}  // namespace

// ---- Sprite icons in a running piece ----

namespace {

using engine_test::Pixels;

FakeAsset* g_box = nullptr;
VokResult make_box(void*, const VokIID*, VokInterface** out) {
  g_box = new FakeAsset;
  g_box->props = "colour=red";
  g_box->props_size = -2;
  *out = &g_box->face;
  return VOK_OK;
}

constexpr win::COLORREF kRed = 0x0000FF;

struct SpriteRunTest : engine_test::EngineTest, host_test::RunningHost {
  void SetUp() override {
    engine_test::EngineTest::SetUp();
    host_test::RunningHost::start();
    ASSERT_EQ(icon_asset_cache_start(), 0);
    static const VokRegValue values[] = {
        {"actorType", VOK_VALUE_INTEGER, 1, nullptr},
        {"symbolString", VOK_VALUE_STRING, 0, "Box"},
    };
    vok_registry_add(VokRegistrationSpec{1, 1, IID_IVokAsset, 1, "box.p32", values, 2, make_box, nullptr});
    ASSERT_EQ(xasstreg_scan(), 0);
    FakeActor::default_caps() = SpriteCaps{0x46, 1, 0, 0};
    FakeActor::default_fill() = kRed;
    engine_test::EngineTest::start();
  }
  void TearDown() override {
    ex_erase_all();
    // The change notifier is the host's object: it goes before the host
    // stops, not with a later fixture's window.
    ex_sprite_release_all();
    ix_cache_free_all();
    xasstreg_free_all();
    vok_registry_clear();
    FakeActor::default_caps() = SpriteCaps{0x46, 0, 0, 0};
    FakeActor::default_fill() = 0;
    // The engine lets its sprites' assets go before the host that made
    // them stops, as the program's shut-down does.
    ex_stop();
    host_test::RunningHost::stop();
    engine_test::EngineTest::TearDown();
  }
  IconId box(const char* title) {
    const IconId icon = add(root(), ND_SPRITE, title);
    EXPECT_EQ(nd_put_str(icon, ASSET_TAG_SYMBOL, "Box"), 0);
    return icon;
  }
  static NdPoint point(IconId icon, int16_t tag) {
    NdPoint p{-1, -1};
    EXPECT_EQ(nd_get_point(icon, tag, &p), 1) << tag;
    return p;
  }
  static FakeActor* actor_of(IconId icon) {
    AssetNodeCache* n = ix_find(icon);
    return n && n->listeners() ? FakeActor::of(n->listeners()->actor) : nullptr;
  }
};

TEST_F(SpriteRunTest, SpritesAppearDrawTakeClicksAndKeysAndKeepTheirPlace) {
  const IconId a = box("Box A");
  const IconId b = box("Box B");
  const NdPoint at{10, 20}, size{30, 30};
  ASSERT_EQ(nd_put_point(b, 5, &at), 0);
  ASSERT_EQ(nd_put_point(b, 75, &size), 0);
  const IconId c = box("Box C");  // a position and no size
  const NdPoint c_at{250, 5};
  ASSERT_EQ(nd_put_point(c, 5, &c_at), 0);
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);

  // The sprite without a stored place is centred on the stage at its
  // natural 60 by 40, and both are written to the icon.
  win::RECT content{};
  ex_stage_rect(&content);
  const int32_t cx = (content.left + content.right) / 2, cy = (content.top + content.bottom) / 2;
  EXPECT_EQ(point(a, 5).x, cx - 30);
  EXPECT_EQ(point(a, 5).y, cy - 20);
  EXPECT_EQ(point(a, 75).x, 60);
  EXPECT_EQ(point(a, 75).y, 40);
  EXPECT_EQ(point(b, 5).x, 10);
  EXPECT_EQ(point(b, 75).x, 30);
  EXPECT_EQ(point(c, 5).x, 250) << "only what was missing is written, though the sprite is centred";
  EXPECT_EQ(point(c, 75).x, 60);
  EXPECT_EQ(point(c, 75).y, 40);
  ASSERT_NE(actor_of(a), nullptr);
  ASSERT_NE(actor_of(b), nullptr);
  EXPECT_EQ(actor_of(a)->events.empty() ? 0u : actor_of(a)->events[0].code, 14u) << "caps 0x40: started";

  const Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(cx, cy) & 0xFFFFFF, 0xFF0000u) << "red (as the window's RGB) inside A";
  EXPECT_EQ(p.at(25, 35) & 0xFFFFFF, 0xFF0000u) << "inside B";
  EXPECT_NE(p.at(5, 5) & 0xFFFFFF, 0xFF0000u) << "outside both";
  EXPECT_NE(p.at(cx + 31, cy) & 0xFFFFFF, 0xFF0000u) << "right of A";

  // C, centred too (its size was missing) and shown after A, is on top.
  FakeActor* actor = actor_of(c);
  ASSERT_NE(actor, nullptr);
  actor->events.clear();
  actor->handle_answer = 1;  // takes the click and the focus
  ex_mouse_down(cx, cy, 0);
  ex_mouse_up(cx, cy);
  ExKeyEvent key;
  key.kind = 1;
  key.flags = 0x10000 | 39;  // Right arrow
  ex_key_event(&key);
  for (int i = 0; i < 5; ++i) ex_key_step();
  std::vector<uint32_t> codes;
  uint32_t arrow = 0;
  for (const SpriteEvent& e : actor->events) {
    codes.push_back(e.code);
    if (e.code == 9) arrow = e.key;
  }
  EXPECT_NE(std::find(codes.begin(), codes.end(), 1u), codes.end()) << "mouse down";
  EXPECT_NE(std::find(codes.begin(), codes.end(), 9u), codes.end()) << "the key reached the focused sprite";
  EXPECT_EQ(arrow, 29u);
  EXPECT_EQ(actor_of(b)->events.size(), 1u) << "B heard only its start";
  EXPECT_EQ(actor_of(a)->events.size(), 1u) << "A, under C, heard only its start";
}

// The state callback of messages 66 and 67: keeps one block.
win::HGLOBAL g_kept;
win::HGLOBAL keep_state(win::HGLOBAL block, int, void*) {
  if (block) {
    if (g_kept) mem_free(g_kept);
    g_kept = mem_dup(block);
    return block;
  }
  win::HGLOBAL out = g_kept;
  g_kept = win::HGLOBAL{};
  return out;
}

// A saved object state brings the sprite's actor back with its data; a
// truncated block answers 5000 and leaves the sprite inert.
TEST_F(SpriteRunTest, ObjectStateRebuildsTheActorWithItsData) {
  const IconId a = box("Saved");
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);
  ASSERT_NE(actor_of(a), nullptr);
  actor_of(a)->data = "position=7";
  DisplayObject* o = ex_find_object(a, 0);
  ASSERT_NE(o, nullptr);
  DisplayMessageArgs args;
  dobj_clear_args(&args);
  args.state = keep_state;
  ex_sprite_proc(o, DM_SAVE_STATE, &args);
  EXPECT_EQ(args.selector, 0);
  ASSERT_TRUE(g_kept);
  EXPECT_EQ(mem_get_size(g_kept), 14u) << "a 32-bit length, then the data";

  // The object as a restored list holds it: its actor gone.
  auto* s = reinterpret_cast<SpriteObject*>(o);
  VokInterface* old = s->actor;
  s->actor = nullptr;
  s->instance->free_actor(old);
  dobj_clear_args(&args);
  args.state = keep_state;
  ex_sprite_proc(o, DM_RESTORE_STATE, &args);
  EXPECT_EQ(args.selector, 0);
  ASSERT_TRUE(s->actor != nullptr);
  EXPECT_EQ(FakeActor::of(s->actor)->data, "position=7");
  std::vector<uint32_t> codes;
  for (const SpriteEvent& e : FakeActor::of(s->actor)->events) codes.push_back(e.code);
  EXPECT_EQ(codes, std::vector<uint32_t>{14}) << "started again";

  // A block shorter than its length prefix.
  old = s->actor;
  s->actor = nullptr;
  s->instance->free_actor(old);
  g_kept = mem_alloc(6, MEM_MOVABLE_ZERO);
  le_put32(mem_lock(g_kept), 10);
  mem_unlock(g_kept);
  dobj_clear_args(&args);
  args.state = keep_state;
  ex_sprite_proc(o, DM_RESTORE_STATE, &args);
  EXPECT_EQ(args.selector, 5000);
  EXPECT_TRUE(s->actor == nullptr);
  EXPECT_TRUE(o->flags & EXO_NOT_ENGINE) << "inert";
  ex_unlock_objects();
}

// A resumed piece can bring a sprite back before the cache holds its
// icon's instance: the instance is made for it, not left inert.
TEST_F(SpriteRunTest, ARestoredSpriteMakesItsInstanceWhenTheCacheLacksIt) {
  const IconId a = box("Resumed");
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);
  ASSERT_NE(actor_of(a), nullptr);
  actor_of(a)->data = "position=3";
  DisplayObject* o = ex_find_object(a, 0);
  ASSERT_NE(o, nullptr);
  DisplayMessageArgs args;
  dobj_clear_args(&args);
  args.state = keep_state;
  ex_sprite_proc(o, DM_SAVE_STATE, &args);
  ASSERT_EQ(args.selector, 0);
  auto* s = reinterpret_cast<SpriteObject*>(o);
  VokInterface* old = s->actor;
  s->actor = nullptr;
  s->instance->free_actor(old);
  s->instance = nullptr;
  ix_cache_free_all();
  ASSERT_EQ(icon_asset_cache_start(), 0);
  ASSERT_EQ(ix_find(a), nullptr);

  dobj_clear_args(&args);
  args.state = keep_state;
  ex_sprite_proc(o, DM_RESTORE_STATE, &args);
  EXPECT_EQ(args.selector, 0);
  EXPECT_NE(ix_find(a), nullptr);
  ASSERT_TRUE(s->actor != nullptr);
  EXPECT_EQ(FakeActor::of(s->actor)->data, "position=3");
  EXPECT_FALSE(o->flags & EXO_NOT_ENGINE);
  ex_unlock_objects();
}

// Resetting or freeing the presentation's objects lets the sprites'
// asset instances go with them; the next showing makes a new one.
TEST_F(SpriteRunTest, ResetAndFreeLetTheAssetInstancesGo) {
  const IconId a = box("Let go");
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);
  for (uint32_t code : {EM_RESET, EM_FREE}) {
    SCOPED_TRACE(code);
    if (!ex_object_exists(a, 0)) {
      ASSERT_NE(ex_show_sprite(a), 0u);
    }
    ASSERT_EQ(ix_count(), 1);
    ASSERT_NE(actor_of(a), nullptr);
    EngineMessage m;
    m.code = code;
    EXPECT_EQ(ex_send_module(13, &m), 0);
    EXPECT_EQ(ix_count(), 0);
    EXPECT_FALSE(ex_object_exists(a, 0));
  }
  ASSERT_NE(ex_show_sprite(a), 0u);
  EXPECT_EQ(ix_count(), 1) << "a new instance for the next showing";
  ex_erase_all();
}

// Deleting a sprite icon while the piece is being edited takes its object
// and its cached instance away; another sprite's instance stays. The icons
// are those of the running piece, whatever file the shell calls its own.
TEST_F(SpriteRunTest, ADeletedIconsInstanceGoesWithIt) {
  const IconId a = box("Deleted"), b = box("Kept");
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);
  ASSERT_EQ(ix_count(), 2);
  nd_delete_icon(a);
  const auto shell_file = nd_file_hooks().current_file;
  nd_file_hooks().current_file = [] { return 0; };  // no piece open in the shell
  EngineMessage m;
  m.code = EM_EDIT;
  m.notice_kind = EX_EDIT_ICONS_DELETED;
  EXPECT_EQ(ex_send_module(13, &m), 0);
  nd_file_hooks().current_file = shell_file;
  EXPECT_FALSE(ex_object_exists(a, 0));
  EXPECT_EQ(ix_count(), 1);
  EXPECT_FALSE(ix_find(a));
  EXPECT_TRUE(ix_find(b));
  EXPECT_NE(actor_of(b), nullptr) << "the kept sprite still draws";
  ex_erase_all();
}

// A component may keep the change notifier and the viewer callback after
// its sprite is gone, whether the engine erased it and emptied the cache,
// reset or freed its objects: a later call reaches no freed object and the
// asset the callback names is still there.
TEST_F(SpriteRunTest, CallbacksAComponentKeepsOutliveItsSprite) {
  FakeActor::keeps_callbacks() = true;
  const IconId a = box("Kept");
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);
  for (uint32_t code : {0u, uint32_t{EM_RESET}, uint32_t{EM_FREE}}) {
    SCOPED_TRACE(code);
    if (!ex_object_exists(a, 0)) {
      ASSERT_NE(ex_show_sprite(a), 0u);
    }
    FakeActor* actor = actor_of(a);
    ASSERT_NE(actor, nullptr);
    DisplayObject* o = ex_find_object(a, 0);
    ASSERT_NE(o, nullptr);
    const uint32_t id = o->id;
    ex_unlock_objects();
    ASSERT_EQ(ex_sprite_update(id), VOK_OK);
    VokInterface* notifier = actor->kept_notifier;
    VokInterface* viewer = actor->kept_viewer;
    ASSERT_TRUE(notifier && viewer);
    vok_unk_add_ref(notifier);
    vok_unk_add_ref(viewer);
    FakeAsset* asset = g_box;
    const int notices = asset->count("Notify");

    if (code) {
      EngineMessage m;
      m.code = code;
      EXPECT_EQ(ex_send_module(13, &m), 0);
    } else {
      ex_erase_all();
      ix_cache_free_all();
    }
    EXPECT_EQ(ix_count(), 0);
    const VokRect r{0, 0, 10, 10};
    const auto* inv = reinterpret_cast<const VokSpriteInvalidateOps*>(notifier->ops);
    EXPECT_EQ(inv->invalidate_rect(notifier, &r), VOK_OK);
    EXPECT_EQ(inv->redraw_rect(notifier, &r), VOK_OK);
    const auto* ops = reinterpret_cast<const VokViewerCallbackOps*>(viewer->ops);
    EXPECT_EQ(ops->notify_asset(viewer, 1, nullptr), VOK_OK);
    EXPECT_EQ(asset->count("Notify"), notices + 1);
    EXPECT_NE(ops->update_sprite(viewer), VOK_OK) << "the sprite is gone";
    vok_unk_release(viewer);
    vok_unk_release(notifier);
  }
  FakeActor::keeps_callbacks() = false;
}

// Two sprites of the fixture asset component loaded from its file, run by
// idle steps: the one without a place is centred, both are drawn in the
// component's colour, and a click then Right arrow turn the clicked one
// green while the other stays red; both come back as they were from the
// saved engine state and from the piece saved and read back.
struct SpriteFileTest : engine_test::EngineTest, host_test::RunningHost {
  void SetUp() override {
    engine_test::EngineTest::SetUp();
    host_test::RunningHost::start();
    vok_host_stop();
    std::filesystem::copy_file(Q5_BOXASSET_P32, host_dir / "MORXS" / "boxasset.p32");
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    ASSERT_EQ(icon_asset_cache_start(), 0);
    ASSERT_EQ(xasstreg_scan(), 0);
    engine_test::EngineTest::start();
  }
  void TearDown() override {
    ex_erase_all();
    ex_sprite_release_all();
    ix_cache_free_all();
    xasstreg_free_all();
    ex_stop();
    host_test::RunningHost::stop();
    engine_test::EngineTest::TearDown();
  }
  IconId box(const char* title) {
    const IconId icon = add(root(), ND_SPRITE, title);
    EXPECT_EQ(nd_put_str(icon, ASSET_TAG_SYMBOL, "FixtureBox"), 0);
    return icon;
  }
  // The whole stage drawn again from its objects through every layer, as
  // a resumed program's new window is.
  static void repaint() {
    const win::RECT all{0, 0, 320, 240};
    scr_invalidate_rect(&all, DOBJ_LAYER_2);
    scr_update();
  }
};

TEST_F(SpriteFileTest, SpritesOfAComponentFileShowAndAnswerAClickAndRightArrow) {
  const IconId a = box("Box A");
  const IconId b = box("Box B");
  const NdPoint at{10, 20}, size{30, 30};
  ASSERT_EQ(nd_put_point(b, 5, &at), 0);
  ASSERT_EQ(nd_put_point(b, 75, &size), 0);
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  run_to_end(200);
  win::RECT content{};
  ex_stage_rect(&content);
  const int32_t cx = (content.left + content.right) / 2, cy = (content.top + content.bottom) / 2;
  NdPoint placed{-1, -1};
  ASSERT_EQ(nd_get_point(a, 5, &placed), 1);
  EXPECT_EQ(placed.x, cx - 30) << "centred at the component's natural 60 by 40";
  EXPECT_EQ(placed.y, cy - 20);
  Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(cx, cy) & 0xFFFFFF, 0xFF0000u) << "A in red";
  EXPECT_EQ(p.at(25, 35) & 0xFFFFFF, 0xFF0000u) << "B in red";
  EXPECT_NE(p.at(5, 5) & 0xFFFFFF, 0xFF0000u) << "outside both";

  ex_mouse_down(cx, cy, 0);
  ex_mouse_up(cx, cy);
  ExKeyEvent key;
  key.kind = 1;
  key.flags = 0x10000 | 39;  // Right arrow
  ex_key_event(&key);
  for (int i = 0; i < 5; ++i) ex_key_step();
  // The part the component asked to be drawn again, as the idle step
  // brings the screen up to date.
  ASSERT_EQ(scr_update_pending(), 1);
  scr_update();
  p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(cx, cy) & 0xFFFFFF, 0x00FF00u) << "A, clicked and given Right arrow, in green";
  EXPECT_EQ(p.at(25, 35) & 0xFFFFFF, 0xFF0000u) << "B unchanged";
  EXPECT_TRUE(ix_find(a)->dirty() & ASSET_DIRTY_PROPS);

  // The engine state saved and resumed: the component's actors are made
  // again and draw each box as it was.
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  repaint();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(cx, cy) & 0xFFFFFF, 0xFFFFFFu)
      << "nothing shown once stopped";
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  for (int i = 0; i < 5; ++i) ex_tick();
  repaint();
  p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(cx, cy) & 0xFFFFFF, 0x00FF00u) << "A resumed in green";
  EXPECT_EQ(p.at(25, 35) & 0xFFFFFF, 0xFF0000u) << "B resumed in red";

  // The piece saved (the assets write themselves into their icons first)
  // and read back: the icons keep the property and the media record, and
  // a new run shows A green again.
  ex_stop();
  ex_sprite_release_all();
  ix_release_all();
  ix_cache_free_all();
  repaint();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(cx, cy) & 0xFFFFFF, 0xFFFFFFu);
  save_and_reopen(1, "piece.q5");
  EXPECT_EQ(nd_get_len(a, ASSET_TAG_PROPS), 4);
  for (IconId icon : {a, b}) {
    const auto record = uint16_t(nd_get_attr(icon, ASSET_ATTR_MEDIA_RECORD));
    ASSERT_NE(record, 0u);
    EXPECT_EQ(rm_record_size(rm_make_id(1, record), 1), 16u) << "the 2 by 2 bitmap";
  }
  ASSERT_EQ(icon_asset_cache_start(), 0);
  engine_test::EngineTest::start();
  run_to_end(200);
  p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(cx, cy) & 0xFFFFFF, 0x00FF00u) << "A's colour read back from its icon";
  EXPECT_EQ(p.at(25, 35) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
