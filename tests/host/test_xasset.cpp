// Asset instances, the per-icon asset cache and the asset registry over a
// recording asset component, on a real piece with the host running.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/dmlist.h"
#include "engine/exasset.h"
#include "engine/exeval.h"
#include "engine/exrec.h"
#include "engine/xv.h"
#include "expr/expr_piece_util.h"
#include "expr/sfmorx.h"
#include "fake_asset.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/viewer.h"
#include "host/vokasset.h"
#include "host/xasset.h"
#include "host/xasstreg.h"
#include "host/xfsp.h"
#include "running_host.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/rmlru.h"
#include "win/kernel_testing.h"

using asset_test::FakeAsset;

namespace {

// What the registrations' create function makes: the last asset made.
FakeAsset* g_made = nullptr;
// The three seeds are copied into an asset when make_asset runs, so a test has to change them
// before the instance is made. SetUp gives them their usual values again for the next test.
std::string g_props_seed;  // properties a new asset starts with
std::string g_media_seed;
int32_t g_media_memory = 0;

// The reference a FakeAsset is born with goes to the caller through `out`. g_made is a plain
// pointer that counts nothing, so it is good only while an instance still holds the asset, and the
// next creation overwrites it.
VokResult make_asset(void*, const VokIID*, VokInterface** out) {
  g_made = new FakeAsset;
  g_made->props = g_props_seed;
  g_made->media = g_media_seed;
  g_made->props_size = -2;
  g_made->media_memory = g_media_memory;
  *out = &g_made->face;
  return VOK_OK;
}

// A 1-bit bitmap block of the size given; `cut` bytes short of whole.
std::string dib_bytes(int32_t w, int32_t h, uint32_t cut = 0) {
  // Lays out the 40-byte header, two 4-byte colours and then the rows. With rows padded to four
  // bytes, as DIB rows are, 16 by 16 gives 40 + 8 + 4 * 16 = 112 bytes.
  DibHeader hd{};
  hd.size = 40;
  hd.width = w;
  hd.height = h;
  hd.planes = 1;
  hd.bit_count = 1;
  std::string s(reinterpret_cast<const char*>(&hd), sizeof hd);
  s.append(8, '\0');  // two colours
  // Bytes 44 to 46 are the second colour's blue, green and red, which makes it white. The first
  // colour stays black and the reserved bytes stay zero.
  s[40 + 4] = s[40 + 5] = s[40 + 6] = char(0xFF);
  s.append(dib_row_bytes(w, 1) * uint32_t(h), '\x55');
  // The bytes go from the end, so the header still claims the full height while the pixels fall
  // short. A cut of 3 leaves 109 of the 112 bytes.
  s.resize(s.size() - cut);
  return s;
}

// Joins a real piece with a running host. SetUp brings up the piece, the host and the icon asset
// cache in that order, and a test then adds its classes and calls xasstreg_scan before it asks for
// instances by symbol.
struct AssetTest : expr_test::ExprPieceTest, host_test::RunningHost {
  std::vector<std::string> icons;  // keeps the byte values alive
  void SetUp() override {
    expr_test::ExprPieceTest::SetUp();
    start();
    g_made = nullptr;
    g_props_seed = "colour=red";
    // The explicit length of 14 keeps the zero byte in the middle: 9 characters, the zero and 4
    // more. Code that took the media for C text would stop after 9 and fail the comparisons.
    g_media_seed = std::string("DIB-BYTES\0tail", 14);
    g_media_memory = 1000;
    // A fixed clock makes the idle times exact numbers: an instance made after advancing by 10
    // carries 5010.
    win::test::set_tick(5000);
    ASSERT_EQ(icon_asset_cache_start(), 0);
  }
  void TearDown() override {
    // Goes back in the reverse order of the setup. The cached instances are released first, while
    // the component classes, the host and the piece they belong to still exist.
    ix_cache_free_all();
    xasstreg_free_all();
    vok_registry_clear();
    stop();
    expr_test::ExprPieceTest::TearDown();
  }
  // Registers an asset class; values after the symbol are optional.
  void add_class(int number, const char* symbol, int32_t actor, int32_t caps = 0,
                 const char* icon_key = nullptr, const std::string& icon = {},
                 const char* display_name = nullptr) {
    // A null symbol leaves symbolString out altogether, which is how a class without a symbol is
    // registered. Likewise, the icon and the display name are present just when their arguments
    // are given.
    std::vector<VokRegValue> v;
    v.push_back({"actorType", VOK_VALUE_INTEGER, actor, nullptr});
    if (symbol) v.push_back({"symbolString", VOK_VALUE_STRING, 0, symbol});
    v.push_back({"assetCaps", VOK_VALUE_FLAGS, caps, nullptr});
    if (icon_key) {
      // The value has to point into the stored copy, since the argument may be a temporary. When
      // the vector grows it moves its strings, and a heap buffer such as a bitmap block's keeps
      // its address; a string short enough to be held inside the object would not.
      icons.push_back(icon);
      v.push_back({icon_key, VOK_VALUE_BYTES, 0, icons.back().data(), uint32_t(icons.back().size())});
    }
    if (display_name) v.push_back({"displayNameString", VOK_VALUE_STRING, 0, display_name});
    // The class number is given twice in the spec, and the registry test reads it back as the
    // entry's library. The array behind `v` ends with this method.
    VokRegistrationSpec spec{number,        1,          IID_IVokAsset, number, "fixture.p32", v.data(),
                             int(v.size()), make_asset, nullptr};
    vok_registry_add(spec);
  }
  static IconId sprite(const char* title, const char* symbol) {
    // Failures are reported with EXPECT because ASSERT can't be used in a function that returns a
    // value.
    const IconId icon = nd_create_icon(1, ND_SPRITE, title, 0);
    EXPECT_NE(icon, 0u);
    if (symbol) {
      // The symbol name is stored with its closing zero, hence the one added to the length. With a
      // null symbol the tag is not written, and ix_get_instance then answers VOK_E_NOTAVAILABLE.
      EXPECT_EQ(nd_put_block(icon, ASSET_TAG_SYMBOL, symbol, uint16_t(std::strlen(symbol) + 1)), 0);
    }
    return icon;
  }
  // Returns the stored bytes by count, so zeros inside them survive. The buffer limits it to tags
  // of at most 512 bytes.
  static std::string tag_bytes(IconId icon, int16_t tag) {
    char buf[512] = {};
    const uint16_t n = nd_get_block(icon, tag, buf, sizeof buf);
    return std::string(buf, n);
  }
};

// ---- Asset instances ----

TEST_F(AssetTest, AttachedCallbackMarksDirtyTellsActorsAndOutlivesItsInstance) {
  // The instance is on the heap because it is deleted halfway through, while its callback is still
  // held. The asset keeps its creation reference until the last line, so its record of calls can
  // be read after the instance has gone.
  auto* asset = new FakeAsset;
  auto* inst = new AssetInstance;
  ASSERT_EQ(inst->attach(&asset->face, 0), VOK_OK);
  EXPECT_EQ(asset->refs, 2u) << "the instance holds one reference";
  ASSERT_NE(asset->callback, nullptr);
  VokInterface* actor = nullptr;
  ASSERT_EQ(inst->new_actor(&actor), VOK_OK);
  EXPECT_TRUE(inst->media_open()) << "a new actor opens the media first";

  auto* cb = reinterpret_cast<const VokAssetCallback2Ops*>(asset->callback->ops);
  // Setting a flag through the callback does two things: the bit can be read back, and the
  // instance's actors are sent event 22. notify_listeners, further down, passes its two numbers to
  // the actor unchanged.
  ASSERT_EQ(cb->set_asset_flags(asset->callback, ASSET_DIRTY_PROPS), VOK_OK);
  uint32_t bits = 0;
  ASSERT_EQ(cb->get_asset_flags(asset->callback, &bits), VOK_OK);
  EXPECT_EQ(bits, ASSET_DIRTY_PROPS);
  ASSERT_EQ(asset->last_actor->events.size(), 1u);
  EXPECT_EQ(asset->last_actor->events[0].code, 22u) << "the actor hears that the asset changed";
  ASSERT_EQ(cb->notify_listeners(asset->callback, 7, 9), VOK_OK);
  ASSERT_EQ(asset->last_actor->changes.size(), 1u);
  EXPECT_EQ(asset->last_actor->changes[0], std::make_pair(7u, 9u));

  // The component keeps the callback past the instance.
  VokInterface* kept = asset->callback;
  // This extra reference keeps the callback object alive when the instance lets go of its own.
  // From then on the callback has to answer VOK_E_NOTAVAILABLE and must not reach for the deleted
  // instance.
  vok_unk_add_ref(kept);
  EXPECT_EQ(inst->free_actor(actor), 0);
  delete inst;
  EXPECT_EQ(cb->get_asset_flags(kept, &bits), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(cb->set_asset_flags(kept, 1), VOK_E_NOTAVAILABLE);
  vok_unk_release(kept);
  EXPECT_EQ(asset->count("FreeMedia"), 1) << "the open media were closed with the instance";
  FakeAsset::release(&asset->face);
}

// When the component refuses the callback, attach has to undo its work: the count is back at 1 and
// the asset pointer is null. The pointer matters because `inst` is destroyed after the asset has
// been released here.
TEST_F(AssetTest, FailedAttachLeavesNoAssetAndFreesNothingOfIt) {
  auto* asset = new FakeAsset;
  asset->set_callback_answer = VOK_E_NOTIMPL;
  AssetInstance inst;
  EXPECT_EQ(inst.attach(&asset->face, 0), VOK_E_NOTIMPL);
  EXPECT_EQ(inst.asset(), nullptr);
  EXPECT_EQ(asset->refs, 1u);
  FakeAsset::release(&asset->face);
}

TEST_F(AssetTest, NaturalRectTakesLow16BitsSwapsOrderAndKeepsOldCacheOnFailure) {
  auto* asset = new FakeAsset;
  AssetInstance inst;
  ASSERT_EQ(inst.attach(&asset->face, 0), VOK_OK);
  // Dropping the creation reference leaves the instance as the owner, so `asset` may be used as
  // long as `inst` lives. The tests below that attach an asset by hand do the same.
  FakeAsset::release(&asset->face);
  // The component answers top, left, bottom, right, and natural_rect gives left, top, right,
  // bottom. The low 16 bits are taken as signed: 0x10005 gives 5, 0x2FFFF gives -1 and 0x18000
  // gives -32768, so {5, -1, 40, -32768} comes out as {-1, 5, -32768, 40}.
  asset->rect[0] = 0x10005;  // top: 5
  asset->rect[1] = 0x2FFFF;  // left: -1
  asset->rect[2] = 40;       // bottom
  asset->rect[3] = 0x18000;  // right: -32768
  int32_t r[4];
  ASSERT_EQ(inst.natural_rect(r), VOK_OK);
  EXPECT_EQ((std::vector<int32_t>{r[0], r[1], r[2], r[3]}), (std::vector<int32_t>{-1, 5, -32768, 40}));
  // With the cached rectangle cleared, the next call has to ask the component again, which is why
  // GetNaturalRect is counted twice. The 99 must not come through, because that second answer is a
  // failure.
  inst.clear_rect_cache();
  asset->rect_answer = VOK_E_NOTIMPL;
  asset->rect[0] = 99;
  EXPECT_EQ(inst.natural_rect(r), VOK_E_NOTIMPL);
  EXPECT_EQ(r[1], 5) << "the old rectangle comes out";
  EXPECT_EQ(asset->count("GetNaturalRect"), 2);
}

// The component receives one value more than the caller passes, with an empty one in front: no
// arguments arrive as 1 value and two arguments as 3. The fake answers with the count it received,
// hence the text "1".
TEST_F(AssetTest, CallWithoutArgumentsPassesOneClearedValue) {
  auto* asset = new FakeAsset;
  AssetInstance inst;
  ASSERT_EQ(inst.attach(&asset->face, 0), VOK_OK);
  FakeAsset::release(&asset->face);
  ExprValue result;
  ev_init_value(&result);
  ASSERT_EQ(inst.call(3, 0, nullptr, &result), VOK_OK);
  EXPECT_EQ(asset->last_call_count, 1u);
  EXPECT_EQ(asset->last_call_first.kind, 0u);
  EXPECT_EQ(asset->last_call_first.data, 0u);
  EXPECT_EQ(text_of(result), "1");
  ExprValue args[2];
  ev_set_integer(4, &args[0]);
  ev_set_integer(5, &args[1]);
  ASSERT_EQ(inst.call(3, 2, args, &result), VOK_OK);
  EXPECT_EQ(asset->last_call_count, 3u);
}

TEST_F(AssetTest, FreeingAnUnknownActorAnswersOneAndPlayStaysLockedUntilStop) {
  auto* asset = new FakeAsset;
  asset->change_flags = ASSET_DIRTY_PROPS;
  AssetInstance inst;
  ASSERT_EQ(inst.attach(&asset->face, ASSET_CAP_OPEN_BEFORE_PLAY), VOK_OK);
  FakeAsset::release(&asset->face);
  asset_test::FakeActor stranger;
  // free_actor answers 0 for an actor the instance made and 1 for one it does not know, as with
  // this stranger that never came from new_actor.
  EXPECT_EQ(inst.free_actor(&stranger.face), 1);
  ASSERT_EQ(inst.play(), VOK_OK);
  EXPECT_TRUE(inst.media_open()) << "caps 0x04 opens the media before Play";
  // The 1 asks stop to fetch the asset's change flags. They end up in the instance's dirty bits,
  // just as if the component had set them through its callback.
  ASSERT_EQ(inst.stop(1), VOK_OK);
  EXPECT_EQ(inst.dirty(), ASSET_DIRTY_PROPS) << "Stop's change flags are taken when asked";
}

// Properties into the icon's tag: 0 from GetPropsSize writes nothing, -1
// still saves from an empty buffer, more than 65498 bytes is refused.
TEST_F(AssetTest, PropertiesIntoAnIconTagBySize) {
  // size_answer is what the asset claims and bytes is what it really holds, so the two can
  // disagree. With a claim of 0 nothing is stored although there are 10 bytes; with -1 all 10 are
  // stored. 65499 is one byte over the limit.
  struct Case {
    int32_t size_answer;
    size_t bytes;
    VokResult result;
    size_t stored;
  } cases[] = {{0, 10, VOK_OK, 0},
               {-1, 10, VOK_OK, 10},
               {10, 10, VOK_OK, 10},
               {-1, 65499, ASSET_E_PROPS_TOO_LARGE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size_answer);
    // Both numbers go into the title, so the two -1 cases get different ones: "P-110" and
    // "P-165499".
    const IconId icon =
        sprite(("P" + std::to_string(c.size_answer) + std::to_string(c.bytes)).c_str(), nullptr);
    auto* asset = new FakeAsset;
    asset->props.assign(c.bytes, 'p');
    asset->props_size = c.size_answer;
    AssetInstance inst;
    ASSERT_EQ(inst.attach(&asset->face, 0), VOK_OK);
    FakeAsset::release(&asset->face);
    EXPECT_EQ(inst.save_props_to_icon(icon, ASSET_TAG_PROPS), c.result);
    EXPECT_EQ(nd_get_len(icon, ASSET_TAG_PROPS), c.stored);
    if (c.stored) {
      // Emptying the asset first proves that the bytes compared below were loaded from the icon's
      // tag and are not left over from the save.
      asset->props.clear();
      ASSERT_EQ(inst.load_props_from_icon(icon, ASSET_TAG_PROPS), VOK_OK);
      EXPECT_EQ(asset->props, std::string(c.bytes, 'p'));
    }
  }
}

// ---- The cache ----

// CallIcon reaches the asset of a sprite icon through the cache, making the
// instance when the icon has none, with the element before the arguments
// left empty for the callee.
TEST_F(AssetTest, CallIconMakesTheInstanceAndCallsTheMethod) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId icon = sprite("Called", "Box");
  // This icon names a class that is not registered, so CallIcon has nothing to create for it.
  const IconId ghost = sprite("Ghost", "NotInstalled");
  ASSERT_EQ(ix_count(), 0);
  const std::string id = std::to_string(icon);
  // result gives the value's type number, a colon and its text. Here "1:3" is the integer 3, and
  // "0:" further down is an empty string, which is what CallIcon answers when it can't reach an
  // asset.
  EXPECT_EQ(result("CallIcon(" + id + ", #go, 5, \"x\")"), "1:3") << "two arguments and the empty first";
  EXPECT_EQ(ix_count(), 1) << "the instance was made";
  ASSERT_NE(g_made, nullptr);
  EXPECT_EQ(g_made->last_call_count, 3u);
  EXPECT_EQ(g_made->last_call_first.kind, uint32_t{VOK_KIND_NONE});
  EXPECT_EQ(result("CallIcon(" + id + ", #go)"), "1:1");
  EXPECT_EQ(ix_count(), 1) << "the same instance answers again";
  EXPECT_EQ(result("CallIcon(" + std::to_string(ghost) + ", #go)"), "0:") << "no component";
  EXPECT_EQ(result("CallIcon(" + std::to_string(expr_test::kContext) + ", #go)"), "0:") << "not a sprite";
}

// These functions talk to the actor, where CallIcon talks to the asset, and they don't create what
// is missing. Without an actor, calls and reads give an empty string and a write gives 0.
TEST_F(AssetTest, SpriteFunctionsReachOnlyTheActorOfASpriteOnScreen) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId icon = sprite("Shown", "Box");
  const std::string id = std::to_string(icon);
  EXPECT_EQ(result("CallSprite(" + id + ", #go, 5)"), "0:");
  EXPECT_EQ(result("GetSpriteProperty(" + id + ", #size)"), "0:");
  EXPECT_EQ(result("SetSpriteProperty(" + id + ", #size, 7)"), "1:0");
  EXPECT_EQ(ix_count(), 0) << "no instance is made for a sprite not on screen";

  AssetNodeCache* node = nullptr;
  // Making the instance is not yet enough; new_actor is what puts the sprite on screen as far as
  // these functions are concerned.
  ASSERT_EQ(ix_get_instance(icon, 0, &node), VOK_OK);
  VokInterface* actor = nullptr;
  ASSERT_EQ(node->new_actor(&actor), VOK_OK);
  auto* fake = asset_test::FakeActor::of(actor);
  EXPECT_EQ(result("CallSprite(" + id + ", #go, 5)"), "1:5");
  EXPECT_EQ(fake->last_call_count, 2u) << "the argument and the empty first";
  EXPECT_EQ(result("CallSprite(" + id + ", #go)"), "1:1");
  // The fake answers a property read with ten times the symbol's number, so the expected text
  // shows that the right symbol arrived. Were "size" symbol 12, the answer would be "1:120".
  const uint32_t size = symdict_intern("size", 1);
  EXPECT_EQ(result("GetSpriteProperty(" + id + ", #size)"), "1:" + std::to_string(size * 10));
  EXPECT_EQ(result("SetSpriteProperty(" + id + ", #size, 7)"), "1:1");
  ASSERT_EQ(fake->sets.size(), 1u);
  EXPECT_EQ(fake->sets[0].first, size);
  EXPECT_EQ(fake->sets[0].second.data, 7u);
  // The fake's symbol 1 is a property it does not handle.
  ExprValue v;
  // The two functions are called directly here because the script functions do not show the
  // component's result code.
  ev_set_integer(3, &v);
  EXPECT_EQ(xasset_actor_set_prop(actor, 1, &v), static_cast<VokResult>(0x800407d5u));
  ExprValue out;
  // A failed read still leaves a string in `out`, so it is freed like the value of a successful
  // one.
  EXPECT_EQ(xasset_actor_get_prop(actor, 1, &out), static_cast<VokResult>(0x800407d5u));
  EXPECT_EQ(out.kind, VK_STRING);
  ev_free_value(&out);
  // A value with no component form never reaches the actor.
  ExprValue ref;
  ev_init_value(&ref);
  ref.kind = VK_VARREF;
  EXPECT_EQ(xasset_actor_set_prop(actor, size, &ref), VOK_E_BADARG);
  EXPECT_EQ(fake->sets.size(), 1u);
  EXPECT_EQ(result("GetSpriteProperty(" + std::to_string(expr_test::kContext) + ", #size)"), "0:");
  // Once the actor is freed the sprite counts as off screen again, and the call is back to the
  // empty string it gave before the actor was made.
  ASSERT_EQ(node->free_actor(actor), 0);
  EXPECT_EQ(result("CallSprite(" + id + ", #go, 5)"), "0:") << "the sprite left the screen";
}

TEST_F(AssetTest, IconPropertiesOfASpriteReachItsAssetAndKeepALinkedFileName) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId icon = sprite("Linked", "Box");
  const std::string id = std::to_string(icon);
  const uint32_t colour = symdict_intern("colour", 1);
  EXPECT_EQ(result("GetIconProperty(" + id + ", #colour)"), "1:" + std::to_string(colour * 10));
  EXPECT_EQ(result("SetIconProperty(" + id + ", #colour, 3)"), "1:1");
  ASSERT_NE(g_made, nullptr);
  EXPECT_EQ(g_made->set_symbols.back(), colour);
  // Makes the fake refuse this one symbol. A refused read turns into an empty string, while a
  // write reports 1 whether or not the asset took it.
  g_made->unhandled_symbol = symdict_intern("noSuchProperty", 1);
  EXPECT_EQ(result("GetIconProperty(" + id + ", #noSuchProperty)"), "0:");
  EXPECT_EQ(result("SetIconProperty(" + id + ", #noSuchProperty, 3)"), "1:1") << "whatever it answers";

  // Not linked: the asset reloads and no location is kept.
  const uint32_t filename = symdict_intern("filename", 1);
  // With filename refused by the asset, the name read at the end of the test can't have come from
  // there; it has to come from the icon's block 1700.
  g_made->unhandled_symbol = filename;
  // The count is taken beforehand because properties may have been loaded earlier. Writing
  // filename adds one load, and writing pathname adds another.
  const int loads = g_made->count("LoadProps");
  EXPECT_EQ(result("SetIconProperty(" + id + ", #filename, \"x.mov\")"), "1:1");
  EXPECT_EQ(g_made->count("LoadProps"), loads + 1);
  EXPECT_EQ(nd_get_len(icon, 1700), 0);
  EXPECT_EQ(result("SetIconProperty(" + id + ", #pathname, \"y\")"), "1:1");
  EXPECT_EQ(g_made->count("LoadProps"), loads + 2);

  // Linked: the name is kept as a string literal, quotes and backslashes
  // escaped, and read back when the asset does not answer.
  nd_set_media_linked(icon, true);
  // The limit of 409 applies to the name before escaping. 409 backslashes double to 818 characters
  // plus two quotes and still come back whole, while 500 letters are cut to 409.
  const std::string names[] = {"media\\clip \"one\".mov", std::string(409, '\\'), std::string(500, 'a')};
  for (const std::string& name : names) {
    ExprValue v;
    ev_set_string(&v, name.c_str());
    int error = -1;
    // Calling the function directly spares the names a second round of escaping in a script. The
    // error starts at -1, so the 0 expected below must have been written by the call.
    ASSERT_TRUE(sfmorx_set_icon_property(icon, filename, &v, &error));
    ev_free_value(&v);
    EXPECT_EQ(error, 0);
    ExprValue stored;
    // Evaluating the block as an expression undoes the escaping, so a quote or backslash that was
    // stored unescaped would show up as an error or a different text.
    ASSERT_EQ(ex_eval_icon_expr(icon, 1700, &stored), 0) << name.size();
    EXPECT_EQ(ev_value_as_text(&stored), name.substr(0, 409)) << name.size();
    ev_free_value(&stored);
  }
  // The last name written was the 500 letters, so the first 409 of them are what is read back.
  EXPECT_EQ(result("GetIconProperty(" + id + ", #filename)"), "0:" + std::string(409, 'a'));
}

// Linked media are read through the viewer services' file access, the file
// looked for as the piece looks for files.
TEST_F(AssetTest, LinkedMediaAreReadFromTheirFile) {
  // SetUp has already started the host, so it is stopped while the viewer component is copied into
  // the folder and then started with that file in place. The cache is started again after it, and
  // the class is registered and scanned last.
  vok_host_stop();
  std::filesystem::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  ASSERT_EQ(icon_asset_cache_start(), 0);
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  std::filesystem::create_directories(host_dir / "media");
  {
    // The inner block closes the stream, so the bytes are in the file before the asset opens it.
    std::ofstream f(host_dir / "media" / "clip.bin", std::ios::binary);
    f << "LINKED-MEDIA";
  }
  const IconId icon = sprite("Linked", "Box");
  const std::string path = host_test::win_path(host_dir / "media" / "clip.bin");
  std::string literal = "\"";
  // The location is stored as an expression, so backslashes are doubled within the quotes: C:\a
  // becomes "C:\\a".
  for (char c : path) literal += c == '\\' ? std::string("\\\\") : std::string(1, c);
  literal += "\"";
  ASSERT_EQ(xfsp_put_location(icon, 1700, literal.c_str(), 1), 1);
  AssetNodeCache* node = nullptr;
  ASSERT_EQ(ix_get_instance(icon, 0, &node), VOK_OK);
  // A new instance can be left with its media open. Closing it first makes the open below really
  // read the linked file.
  node->close();
  ASSERT_EQ(node->open(), VOK_OK);
  EXPECT_EQ(g_made->media, "LINKED-MEDIA");
  node->close();

  // A file that is not there fails the opening and leaves the media alone.
  ASSERT_EQ(xfsp_put_location(icon, 1700, "\"C:\\\\gone\\\\clip.bin\"", 1), 1);
  // A marker in the media shows whether the failed open wrote anything.
  g_made->media = "kept";
  EXPECT_NE(node->open(), VOK_OK);
  EXPECT_EQ(g_made->media, "kept");
  // Unlinked, the media come from the piece again.
  nd_set_media_linked(icon, false);
  EXPECT_EQ(node->open(), VOK_OK);
}

TEST_F(AssetTest, UninstalledComponentAnswers7d3AndLeavesNoNode) {
  // Two failures are kept apart: a symbol that no registered class carries gives
  // ASSET_E_NO_COMPONENT, and an icon without the symbol tag gives VOK_E_NOTAVAILABLE. Neither may
  // leave a node behind in the cache.
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId icon = sprite("Ghost", "NotInstalled");
  AssetNodeCache* node = nullptr;
  EXPECT_EQ(ix_get_instance(icon, 0, &node), ASSET_E_NO_COMPONENT);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(ix_count(), 0);
  const IconId bare = sprite("Bare", nullptr);
  EXPECT_EQ(ix_get_instance(bare, 0, &node), VOK_E_NOTAVAILABLE) << "no tag 74";
  EXPECT_EQ(ix_count(), 0);
}

TEST_F(AssetTest, NewInstanceStoresPropsAndMediaAndAReadBackLoadsThem) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId icon = sprite("Box 1", "Box");
  AssetNodeCache* node = nullptr;
  ASSERT_EQ(ix_get_instance(icon, 3, &node), VOK_OK);
  EXPECT_EQ(ix_count(), 1);
  EXPECT_EQ(tag_bytes(icon, ASSET_TAG_PROPS), "colour=red");
  EXPECT_EQ(nd_get_attr(icon, ASSET_ATTR_INITIALISED), 1);
  // The attribute is a signed 16-bit number. The cast to uint16_t below keeps a record number
  // above 32767 from being sign-extended when the record id is built.
  const int16_t record = nd_get_attr(icon, ASSET_ATTR_MEDIA_RECORD);
  ASSERT_NE(record, 0);
  // The record holds the full 14 bytes, including the zero in the middle.
  EXPECT_EQ(rm_record_size(rm_make_id(1, uint16_t(record)), 1), g_media_seed.size());
  EXPECT_EQ(node->dirty(), 0u);
  // The cache counts the memory the asset reports, 1000 here, and not the 14 bytes of media that
  // were stored.
  EXPECT_EQ(ix_total_bytes(), 1000u) << "InitNew leaves the media open and counted";
  AssetNodeCache* again = nullptr;
  ASSERT_EQ(ix_get_instance(icon, 0, &again), VOK_OK);
  EXPECT_EQ(again, node);

  // A fresh cache reads what the first one stored.
  ix_cache_free_all();
  ASSERT_EQ(icon_asset_cache_start(), 0);
  EXPECT_EQ(ix_total_bytes(), 0u);
  // With the seeds cleared a new asset starts out empty, so the properties and media found below
  // must come from the icon. InitNew must not run this time, as it would treat the icon as a new
  // one.
  g_props_seed.clear();
  g_media_seed.clear();
  ASSERT_EQ(ix_get_instance(icon, 0, &node), VOK_OK);
  EXPECT_EQ(g_made->props, "colour=red");
  EXPECT_EQ(g_made->count("InitNew"), 0);
  ASSERT_EQ(node->open(), VOK_OK);
  EXPECT_EQ(g_made->media, std::string("DIB-BYTES\0tail", 14));
}

// Preload makes a sprite's instance and opens its media; Unload saves and
// releases it unless the sprite is on screen; a missing component is passed
// by.
TEST_F(AssetTest, PreloadOpensASpritesMediaAndUnloadReleasesIt) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId icon = sprite("Box 1", "Box");
  AssetNodeCache* node = nullptr;
  // The first instance is there to give the icon a media record. The cache is then emptied and the
  // seed cleared, so Preload can get the bytes from that record and nowhere else.
  ASSERT_EQ(ix_get_instance(icon, 3, &node), VOK_OK);  // stores its media once
  ix_cache_free_all();
  ASSERT_EQ(icon_asset_cache_start(), 0);
  g_media_seed.clear();

  const std::string id = std::to_string(icon);
  EXPECT_EQ(result("Preload(" + id + ")"), "1:1");
  ASSERT_EQ(ix_count(), 1);
  node = ix_find(icon);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->media_open());
  EXPECT_EQ(g_made->media, std::string("DIB-BYTES\0tail", 14)) << "read from its record";
  EXPECT_EQ(result("Preload(" + id + ")"), "1:1") << "an instance there already is left as it is";
  EXPECT_EQ(ix_count(), 1);
  EXPECT_EQ(result("Unload(" + id + ")"), "1:0");
  EXPECT_EQ(ix_count(), 0);
  EXPECT_EQ(result("Unload(" + id + ")"), "1:0") << "nothing left to release";

  // Preload answers 1 for this icon as well, so its result does not tell whether an instance was
  // made; ix_count does.
  const IconId ghost = sprite("Ghost", "NotInstalled");
  EXPECT_EQ(result("Preload(" + std::to_string(ghost) + ")"), "1:1") << "no component: passed by";
  EXPECT_EQ(ix_count(), 0);
}

// An instance an actor watches stays through Unload of its icon and
// through Unload(-1), which releases every other instance.
TEST_F(AssetTest, UnloadSparesAWatchedInstanceAndUnloadAllReleasesTheRest) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  const IconId watched = sprite("Box 1", "Box"), idle = sprite("Box 2", "Box");
  const std::string w = std::to_string(watched), i = std::to_string(idle);
  EXPECT_EQ(result("Preload(" + w + ")"), "1:1");
  EXPECT_EQ(result("Preload(" + i + ")"), "1:1");
  ASSERT_EQ(ix_count(), 2);
  // The actor is what protects the instance. Once it is freed at the end, the same Unload(-1)
  // releases the instance it had passed over.
  VokInterface* actor = nullptr;
  ASSERT_EQ(ix_find(watched)->new_actor(&actor), VOK_OK);
  EXPECT_EQ(result("Unload(" + w + ")"), "1:0");
  EXPECT_NE(ix_find(watched), nullptr) << "its actor still watches it";
  EXPECT_EQ(result("Unload(-1)"), "1:0");
  EXPECT_EQ(ix_count(), 1) << "only the watched instance is left";
  EXPECT_EQ(ix_find(idle), nullptr);
  ASSERT_NE(ix_find(watched), nullptr);
  EXPECT_EQ(ix_find(watched)->free_actor(actor), 0);
  EXPECT_EQ(result("Unload(-1)"), "1:0");
  EXPECT_EQ(ix_count(), 0);
}

TEST_F(AssetTest, IdleListPurgesLeastRecentlyIdleAndSparesLockedAndDirtyNodes) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  AssetNodeCache* n[3] = {};
  // The clock moves on by 10 before each creation, so the nodes carry 5010, 5020 and 5030 and the
  // oldest is the first one.
  for (int i = 0; i < 3; ++i) {
    win::test::advance_tick(10);
    ASSERT_EQ(ix_get_instance(sprite(("B" + std::to_string(i)).c_str(), "Box"), 0, &n[i]), VOK_OK);
  }
  EXPECT_EQ(ix_total_bytes(), 3000u);
  EXPECT_EQ(ix_purgeable_bytes(), 3000u);
  EXPECT_EQ(ix_oldest_tick(), 5010u);

  // A locked node leaves the idle list, and so does one with unsaved media, which would be lost in
  // a purge. That leaves n[2] with its 1000 bytes.
  n[0]->lock();  // in use
  EXPECT_FALSE(n[0]->listed());
  n[1]->mark_dirty(ASSET_DIRTY_MEDIA);
  EXPECT_FALSE(n[1]->listed()) << "dirty media are not purgeable";
  EXPECT_EQ(ix_purgeable_bytes(), 1000u);
  // purge answers how many bytes it freed, here fewer than the 5000 asked for. The list is empty
  // afterwards, which ix_oldest_tick shows as 0xFFFFFFFF.
  EXPECT_EQ(ix_purge(5000), 1000u);
  EXPECT_FALSE(n[2]->media_open());
  EXPECT_TRUE(n[0]->media_open());
  EXPECT_TRUE(n[1]->media_open());
  EXPECT_EQ(ix_oldest_tick(), 0xFFFFFFFFu);
  EXPECT_EQ(ix_total_bytes(), 2000u);

  // Unlocking puts the node at the head with a fresh time.
  win::test::advance_tick(100);
  // n[2] is reopened at 5130 and n[0] is unlocked at 5230. That makes n[2] the older one, although
  // n[0] was created first.
  ASSERT_EQ(n[2]->open(), VOK_OK);
  win::test::advance_tick(100);
  n[0]->unlock();
  EXPECT_TRUE(n[0]->listed());
  EXPECT_EQ(n[0]->last_use(), 5230u);
  EXPECT_EQ(ix_oldest_tick(), 5130u);
  // Media are released by whole nodes, so asking for 1 byte frees 1000. It stops there, and n[0]
  // keeps its media.
  EXPECT_EQ(ix_purge(1), 1000u) << "the tail goes first";
  EXPECT_FALSE(n[2]->media_open());
  EXPECT_TRUE(n[0]->media_open());
  // Saving clears the dirty state that kept the node off the list since mark_dirty.
  ASSERT_EQ(n[1]->save_dirty_media(), VOK_OK);
  EXPECT_TRUE(n[1]->listed()) << "saved media become purgeable";
}

TEST_F(AssetTest, RecordManagerPurgesTheAssetCacheThroughItsHook) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  AssetNodeCache* node = nullptr;
  ASSERT_EQ(ix_get_instance(sprite("Hooked", "Box"), 0, &node), VOK_OK);
  uint32_t assets = 0, bitmaps = 0;
  // The record manager has no direct link to this test's cache and gets the number through the
  // hook. It follows the cache down to 0 once the nodes are freed.
  rm_media_cache_bytes(&assets, &bitmaps);
  EXPECT_EQ(assets, 1000u) << "the record manager's statistics see the media bytes";
  ix_cache_free_all();
  rm_media_cache_bytes(&assets, &bitmaps);
  EXPECT_EQ(assets, 0u);
}

// ---- Asset data saved with the engine state ----

int sprite_module(uint32_t code, uint8_t* state) {
  // Sends one engine message to the sprite module. The same state block has to be passed from save
  // to restore, since it carries the numbers of the records written.
  EngineMessage m;
  m.code = code;
  m.state = state;
  m.state_length = EX_SPRITE_STATE_LENGTH;
  return ex_sprite_module_proc(&m);
}

TEST_F(AssetTest, NoCachedInstanceSavesNoRecords) {
  ASSERT_EQ(exrec_open(nullptr), 0);
  uint8_t state[EX_SPRITE_STATE_LENGTH] = {};
  ASSERT_EQ(sprite_module(EM_INIT, state), 0);
  ASSERT_EQ(sprite_module(EM_SAVE, state), 0);
  // The first word, 4, marks the block as this module's, and restore refuses any other value with
  // 5001. The words at offsets 4 and 6 are the record numbers, both 0 when there was nothing to
  // save.
  EXPECT_EQ(le_get16(state), 4);
  EXPECT_EQ(le_get16(state + 4), 0);
  EXPECT_EQ(le_get16(state + 6), 0);
  state[0] = 9;
  EXPECT_EQ(sprite_module(EM_RESTORE, state), 5001) << "another module's state";
  exrec_close();
}

TEST_F(AssetTest, EngineStateBringsEachAssetsDataBackAndSkipsIconsNoLongerSprites) {
  add_class(1, "Box", 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  ASSERT_EQ(exrec_open(nullptr), 0);
  const IconId a = sprite("Saved A", "Box");
  const IconId b = sprite("Saved B", "Box");
  const IconId c = sprite("Saved C", "Box");
  AssetNodeCache* n = nullptr;
  const char* data[] = {"alpha", "", "gamma!"};
  const IconId icons[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ix_get_instance(icons[i], 0, &n), VOK_OK);
    // g_made is the asset of the instance made just above, so each text lands on the icon of the
    // same index.
    g_made->saved_state = data[i];
  }
  uint8_t state[EX_SPRITE_STATE_LENGTH] = {};
  ASSERT_EQ(sprite_module(EM_INIT, state), 0);
  ASSERT_EQ(sprite_module(EM_SAVE, state), 0);
  ASSERT_NE(le_get16(state + 4), 0);
  ASSERT_NE(le_get16(state + 6), 0);

  // A new cache; icon C is no longer a sprite icon.
  ix_cache_free_all();
  ASSERT_EQ(icon_asset_cache_start(), 0);
  // C's data are still in the saved records, but its icon is gone. Restore has to step over that
  // entry and go on without an error.
  nd_delete_icon(c);
  ASSERT_EQ(sprite_module(EM_RESTORE, state), 0);
  // Restore creates the instances itself, as the cache was empty before. B gets one too, although
  // its saved data are empty.
  ASSERT_EQ(ix_count(), 2);
  auto restored = [](IconId icon) {
    AssetNodeCache* node = ix_find(icon);
    // The cast from the asset's interface back to the fake relies on `face` lying at the start of
    // FakeAsset.
    return node ? reinterpret_cast<FakeAsset*>(node->asset())->restored_state : std::string("(none)");
  };
  EXPECT_EQ(restored(a), "alpha");
  EXPECT_EQ(restored(b), "") << "an empty range loads nothing";
  EXPECT_EQ(restored(c), "(none)");
  ASSERT_EQ(sprite_module(EM_RESET, state), 0);
  // Both start at 1 so that the zeros below show that EM_RESET cleared the record numbers.
  uint16_t index = 1, rest = 1;
  ex_sprite_state_records(&index, &rest);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(rest, 0);
  exrec_close();
}

// ---- Media elements shown as sprite-like objects ----

// An element's start event goes with the start-and-stop caps flag (0x40),
// as for every sprite; the pause flag (0x20) alone sends none.
TEST_F(AssetTest, ElementObjectsStartOnTheStartStopFlagAndDrawDirectOnModeTwo) {
  // `flags` holds the object flags expected after showing. The first two cases give 0x0014; mode
  // two in the last caps field swaps 0x0004 for 0x0008 and gives 0x0018.
  struct Case {
    SpriteCaps caps;
    bool started;
    uint16_t flags;
  } cases[] = {
      {{0x40, 1, 0, 0}, true, 0x0014},
      {{0x20, 1, 0, 0}, false, 0x0014},
      {{0x00, 1, 0, 2}, false, 0x0018},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps.flags);
    auto* asset = new FakeAsset;
    AssetInstance inst;
    ASSERT_EQ(viewer_attach_asset(&inst, &asset->face), VOK_OK);
    FakeAsset::release(&asset->face);
    DisplayList list{};
    ASSERT_TRUE(dml_create(&list));
    SpriteObject head{};
    // The caller fills in the length, the message procedure and the bounds. The 0x0001 set here
    // has to survive, as viewer_show_element adds its own flags to it.
    head.head.length = sizeof head;
    head.head.message = ex_sprite_proc;
    head.head.flags = 0x0001;
    head.head.bounds = ObjRect{0, 0, 10, 10};
    // The actor's caps are set before it is made: the fake gives the same
    // caps to every actor through the asset's first one.
    asset_test::FakeActor::default_caps() = c.caps;
    ASSERT_EQ(viewer_show_element(&list, &head, &inst), VOK_OK);
    ASSERT_NE(asset->last_actor, nullptr);
    std::vector<uint32_t> codes;
    for (const SpriteEvent& e : asset->last_actor->events) codes.push_back(e.code);
    EXPECT_EQ(codes, c.started ? std::vector<uint32_t>{14} : std::vector<uint32_t>{});
    EXPECT_EQ(head.head.flags, c.flags | 0x0001);
    // The list stays locked for as long as `placed` is in use, and is unlocked before it is freed.
    ASSERT_NE(dml_lock(&list), nullptr);
    DisplayObject* placed = dml_first(&list);
    ASSERT_NE(placed, nullptr);
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    // Removing the object must free its actor, or the instance would go on holding an actor whose
    // object no longer exists.
    ex_sprite_proc(placed, DM_REMOVE, &a);
    EXPECT_EQ(inst.listeners(), nullptr) << "the element's actor goes with its object";
    dml_unlock(&list);
    dml_free(&list);
    // default_caps is shared by the fakes, so the usual value is put back for the tests that
    // follow.
    asset_test::FakeActor::default_caps() = SpriteCaps{0x46, 0, 0, 0};
  }
}

// ---- The registry ----

TEST_F(AssetTest, RegistryEntersActorTypeOneOnceBySymbolWithSmallIconsOnly) {
  // Four of the seven classes are entered. The second has a symbol already taken, the sixth is not
  // of actor type 1 and the seventh has no symbol; Large and Broken are entered, but without a
  // picture.
  add_class(1, "Box", 1, 0x01, "BWIcon", dib_bytes(16, 16), "Box Asset");
  add_class(2, "box", 1, 0x00);  // the same symbol: the first one stays
  add_class(3, "Tall", 1, 0, "colorIcon", dib_bytes(32, 20));
  add_class(4, "Large", 1, 0, "BWIcon", dib_bytes(32, 32));
  add_class(5, "Broken", 1, 0, "BWIcon", dib_bytes(16, 16, 3));
  add_class(6, "Transition", 2);
  add_class(7, nullptr, 1);
  ASSERT_EQ(xasstreg_scan(), 0);
  EXPECT_EQ(xasstreg_count(), 4);
  // Symbols match regardless of case, which is why "box" counts as a duplicate of "Box" and "BOX"
  // finds the same entry.
  const uint32_t box = symdict_find("Box");
  const AssetRegEntry* e = xasstreg_find(box);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->library, 1) << "the first registration keeps the symbol";
  EXPECT_EQ(xasstreg_caps_bit(box), 1);
  EXPECT_EQ(xasstreg_caps_bit_by_name("BOX"), 1);
  EXPECT_NE(xasstreg_bitmap(box), win::HBITMAP{});
  EXPECT_NE(xasstreg_cursor(box), win::HCURSOR{});
  EXPECT_EQ(xasstreg_icon_height(box), 16);
  // The hotspot lies in the middle of the icon: half of 16 is 8.
  EXPECT_EQ(xasstreg_hotspot_x(box), 8);
  const uint32_t tall = symdict_find("Tall");
  EXPECT_EQ(xasstreg_icon_height(tall), 20)
      << "colorIcon is taken without BWIcon; one side within 24 is enough";
  EXPECT_NE(xasstreg_bitmap(tall), win::HBITMAP{});
  // An icon that can't be used does not cost the class its entry. Large has both sides over 24 and
  // Broken is 3 bytes short, so bitmap, cursor and height all come back empty.
  for (const char* none : {"Large", "Broken"}) {
    SCOPED_TRACE(none);
    const uint32_t s = symdict_find(none);
    ASSERT_NE(xasstreg_find(s), nullptr);
    EXPECT_EQ(xasstreg_bitmap(s), win::HBITMAP{});
    EXPECT_EQ(xasstreg_cursor(s), win::HCURSOR{});
    EXPECT_EQ(xasstreg_icon_height(s), 0);
  }
  // symdict_intern gives a symbol number even if the scan never entered this name, so the lookup
  // is made with a real symbol.
  EXPECT_EQ(xasstreg_find(symdict_intern("Transition", 0)), nullptr) << "actorType 2 is not a sprite asset";

  const IconId icon = sprite("Named", "Box");
  char name[64] = {};
  EXPECT_EQ(ix_display_name(icon, name, sizeof name), 1);
  EXPECT_STREQ(name, "Box Asset");
  // A class with its own bitmap is answered as its symbol number with the top bit set. Large has
  // none and gets the plain number 77, which does not have that bit.
  EXPECT_EQ(ix_icon_picture(icon), box | 0x80000000u);
  EXPECT_EQ(ix_icon_picture(sprite("Plain", "Large")), 77u);
  EXPECT_EQ(ix_caps_bit(icon), 1);
  EXPECT_EQ(ix_drag_cursor(icon), xasstreg_cursor(box));
  EXPECT_EQ(ix_drag_cursor(sprite("No icon", "Large")), win::HCURSOR{});
}

}  // namespace
