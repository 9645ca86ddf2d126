// An asset's own expressions through its callback: slots kept in the icon,
// their text given back cut to a buffer, evaluation, and watches that tell
// the asset once for each change of value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/exeval.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/xv.h"
#include "expr/expr_piece_util.h"
#include "fake_asset.h"
#include "frame/fspglue.h"
#include "host/ixasset.h"
#include "host/vokasset.h"
#include "host/xasstreg.h"
#include "host/xfsp.h"
#include "running_host.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"

using asset_test::FakeAsset;

namespace {

// Runs a fake asset inside a started host and calls the interfaces its callback gives out,
// comparing the answers with the icon's stored blocks. Asking for the icon's instance leads
// through the registration to make_asset, which publishes the new asset here so that tests can
// reach its callback and its record of slot changes. The first fixture covers slots and watches;
// the second builds on it with the media link interface, a made-up piece path and a file object of
// its own. Freeing the instance cache ends the asset while the test's interface references remain,
// and several tests depend on that.
FakeAsset* g_made = nullptr;

// Each call allocates a new asset, whatever IID is asked for, and g_made names the last one made.
// The caller receives the asset's interface through out.
VokResult make_asset(void*, const VokIID*, VokInterface** out) {
  g_made = new FakeAsset;
  *out = &g_made->face;
  return VOK_OK;
}

struct IconExpressionsTest : expr_test::ExprPieceTest, host_test::RunningHost {
  IconId icon = 0;
  VokInterface* slots = nullptr;
  // The trigger module is given this buffer as its state at EM_INIT, so it lives in the fixture
  // and outlasts the EM_FREE sent in TearDown.
  uint8_t trig_state[TRIG_STATE_LENGTH] = {};

  void SetUp() override {
    expr_test::ExprPieceTest::SetUp();
    start();
    ASSERT_EQ(icon_asset_cache_start(), 0);
    std::vector<VokRegValue> v{{"actorType", VOK_VALUE_INTEGER, 1, nullptr},
                               {"symbolString", VOK_VALUE_STRING, 0, "Box"},
                               {"assetCaps", VOK_VALUE_FLAGS, 0, nullptr}};
    // The registration must be in place before xasstreg_scan runs, as the scan is what makes it
    // known to the icon code.
    vok_registry_add(VokRegistrationSpec{1, 1, IID_IVokAsset, 1, "fixture.p32", v.data(), int(v.size()),
                                         make_asset, nullptr});
    ASSERT_EQ(xasstreg_scan(), 0);
    icon = nd_create_icon(1, ND_SPRITE, "Box 1", 0);
    // The block holds the symbol the registration gives as symbolString, which ties this icon to
    // the fake asset. The length 4 counts the terminator.
    ASSERT_EQ(nd_put_block(icon, ASSET_TAG_SYMBOL, "Box", 4), 0);
    AssetNodeCache* node = nullptr;
    ASSERT_EQ(ix_get_instance(icon, 0, &node), VOK_OK);
    ASSERT_NE(g_made, nullptr);
    ASSERT_NE(g_made->callback, nullptr);
    // The reference got here is the test's own and is given back in TearDown, or earlier by a test
    // that then sets slots to null.
    ASSERT_EQ(reinterpret_cast<const VokUnknownOps*>(g_made->callback->ops)
                  ->query(g_made->callback, &IID_IVokIconExpressions, &slots),
              VOK_OK);
  }
  // Undoes SetUp from the inside out: triggers first, since they evaluate against the icon, then
  // the interface, the instances, the registrations and at last the host and the piece.
  void TearDown() override {
    stop_triggers();
    if (slots) vok_unk_release(slots);
    ix_cache_free_all();
    xasstreg_free_all();
    vok_registry_clear();
    stop();
    expr_test::ExprPieceTest::TearDown();
  }
  const VokIconExpressionsOps* x() const {
    return reinterpret_cast<const VokIconExpressionsOps*>(slots->ops);
  }
  // Passes null for the two error positions; a test that wants them calls set_slot_expression
  // itself.
  VokResult put(int32_t n, const char* text) {
    return x()->set_slot_expression(slots, text, n, 0, 0, nullptr, nullptr);
  }
  // Opens the records before the module gets EM_INIT, and sets the flag only when both succeeded,
  // so stop_triggers never frees a module that was not started.
  void start_triggers() {
    ASSERT_EQ(exrec_open(nullptr), 0);
    EngineMessage m;
    m.code = EM_INIT;
    m.state = trig_state;
    m.state_length = TRIG_STATE_LENGTH;
    ASSERT_EQ(ex_trigger_module(&m), 0);
    triggers = true;
  }
  // Assigns through the expression engine and reads the variable back, so a failed assignment
  // shows here and not later as a missing notification. For 4 the text read back is "1:4".
  static void assign(int value) {
    const std::string v = std::to_string(value);
    expr_test::ExprPieceTest::result("Score := " + v, true);
    ASSERT_EQ(expr_test::ExprPieceTest::result("Score"), "1:" + v);
  }
  bool triggers = false;
  // Clearing the flag first makes a second call do nothing; tests may stop the triggers themselves
  // and TearDown calls this again.
  void stop_triggers() {
    if (!triggers) return;
    triggers = false;
    EngineMessage m;
    m.code = EM_FREE;
    ex_trigger_module(&m);
  }
};

TEST_F(IconExpressionsTest, SlotsAreCheckedStoredInTheIconAndGivenBackAsText) {
  ASSERT_GT(declare("abcdef"), 0);
  uint32_t id = 0;
  EXPECT_EQ(x()->get_icon_id(slots, &id), VOK_OK);
  EXPECT_EQ(id, icon);
  // Slots run from 1 to 100, so these are the nearest numbers outside the range on either side.
  for (int32_t n : {0, 101}) {
    EXPECT_EQ(put(n, "abcdef"), VOK_E_BADARG) << n;
    EXPECT_EQ(x()->delete_slot(slots, n), VOK_E_BADARG) << n;
    EXPECT_EQ(x()->evaluate_slot(slots, n, nullptr), VOK_E_BADARG) << n;
  }
  EXPECT_EQ(put(100, "abcdef"), VOK_OK);
  // Slot n keeps its code under tag 1599 + n and its dependencies under 3599 + n, so slot 100 uses
  // 1699 and 3699.
  EXPECT_GT(nd_get_len(icon, 1699), 0) << "slot 100's code";
  EXPECT_GT(nd_get_len(icon, 3699), 0) << "and its dependencies";

  int32_t length = 0;
  EXPECT_EQ(x()->get_slot_text_length(slots, 100, &length), VOK_OK);
  EXPECT_EQ(length, 6);
  char buffer[8];
  std::memset(buffer, 'z', sizeof buffer);
  // A size of 5 leaves room for four characters and the terminator. The cut text is still written
  // and ended, but unlike a full copy it is reported by its own code.
  EXPECT_EQ(x()->get_slot_text(slots, 100, buffer, 5), VOK_E_TEXT_CUT);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(buffer[5], 'z') << "nothing written past the size";
  EXPECT_EQ(x()->get_slot_text(slots, 100, buffer, 8), VOK_OK);
  EXPECT_STREQ(buffer, "abcdef");

  EXPECT_EQ(x()->delete_slot(slots, 100), VOK_OK);
  EXPECT_EQ(nd_get_len(icon, 3699), 0);
  EXPECT_EQ(x()->get_slot_text_length(slots, 100, &length), VOK_E_EXPR_EMPTY_SLOT);
  EXPECT_EQ(x()->get_slot_text(slots, 100, buffer, 8), VOK_E_EXPR_EMPTY_SLOT);
  // An empty slot is reported differently by evaluation than by the two text operations, so
  // callers have to expect both codes.
  EXPECT_EQ(x()->evaluate_slot(slots, 100, nullptr), VOK_E_EXPR_NO_ICON);
}

TEST_F(IconExpressionsTest, EvaluatesInTheIconsContextAndReportsCompileErrors) {
  ASSERT_GT(declare("Score"), 0);
  assign(41);
  ASSERT_EQ(put(1, "Score + 1"), VOK_OK);
  VokValue out{};
  EXPECT_EQ(x()->evaluate_slot(slots, 1, &out), VOK_OK);
  EXPECT_EQ(out.kind, uint32_t{VOK_KIND_INTEGER});
  EXPECT_EQ(int32_t(out.data), 42);

  int32_t start = -1, end = -1;
  const VokResult e = x()->set_slot_expression(slots, "3 + ) + 4", 2, 0, 0, &start, &end);
  EXPECT_NE(e, VOK_OK);
  // The high word 0x8004 marks a failure code defined by the interface itself; the low word, which
  // depends on the error, is left unchecked.
  EXPECT_EQ(uint32_t(e) & 0xFFFF0000u, 0x80040000u) << "a component code";
  // Counting from 0, the bracket in "3 + ) + 4" is character 4, and the end is one past it.
  EXPECT_EQ(start, 4) << "the fragment at the stray bracket";
  EXPECT_EQ(end, 5);
  // Slot 2 would keep its code under tag 1601. The compile comes before any store, so a failure
  // leaves the slot as it was.
  EXPECT_EQ(nd_get_len(icon, 1601), 0) << "nothing stored";
}

TEST_F(IconExpressionsTest, AWatchTellsTheAssetOnceForEachChange) {
  const int score = declare("Score");
  ASSERT_GT(score, 0);
  // The trigger module has to be running before a slot is watched, because the passes below are
  // what evaluate the watches.
  start_triggers();
  assign(3);
  ASSERT_EQ(put(7, "Score"), VOK_OK);
  ASSERT_EQ(put(8, "Score * 10"), VOK_OK);
  VokValue three{VOK_KIND_INTEGER, 3};
  EXPECT_EQ(x()->watch_slot(slots, 7, &three), VOK_OK);
  ex_trigger_pass();
  EXPECT_TRUE(g_made->slot_changes.empty()) << "the value given is the one it has";

  assign(4);
  ex_trigger_pass();
  // The second pass finds 4 again, the value already told, so one change gives one notification
  // however many passes follow.
  ex_trigger_pass();
  ASSERT_EQ(g_made->slot_changes.size(), 1u);
  EXPECT_EQ(g_made->slot_changes[0].slot, 7u);
  EXPECT_EQ(g_made->slot_changes[0].kind, uint32_t{VOK_KIND_INTEGER});
  EXPECT_EQ(g_made->slot_changes[0].data, 4u);

  // Without a value the first evaluation tells; the same value again tells
  // nothing to the watch that holds it.
  EXPECT_EQ(x()->watch_slot(slots, 8, nullptr), VOK_OK);
  // Score is 4 already, but the assignment still causes evaluation. Slot 8 has no value to compare
  // with and tells 4 * 10 = 40, while slot 7 holds 4 and stays silent, so the count goes from 1 to
  // 2.
  assign(4);
  ex_trigger_pass();
  ASSERT_EQ(g_made->slot_changes.size(), 2u);
  EXPECT_EQ(g_made->slot_changes[1].slot, 8u);
  EXPECT_EQ(g_made->slot_changes[1].data, 40u);

  EXPECT_EQ(x()->clear_slot_watch(slots, 7), VOK_OK);
  EXPECT_EQ(x()->clear_slot_watch(slots, 8), VOK_OK);
  // Both slots would have a new value at 5, so an unchanged count shows that both watches are
  // gone.
  assign(5);
  ex_trigger_pass();
  EXPECT_EQ(g_made->slot_changes.size(), 2u) << "no watch left";

  // A watch kept past its instance tells nobody.
  EXPECT_EQ(x()->watch_slot(slots, 7, nullptr), VOK_OK);
  // The new watch on slot 7 has no starting value and would tell at its first evaluation. With the
  // instance freed beforehand, the pass has to get by without an asset to call.
  ix_cache_free_all();
  assign(6);
  ex_trigger_pass();
  stop_triggers();
}

// The asset that made a slot goes and the icon's next asset watches it:
// the value it gives is the one the watch starts from.
TEST_F(IconExpressionsTest, TheNextAssetOfTheIconWatchesTheSlotAfresh) {
  ASSERT_GT(declare("Score"), 0);
  start_triggers();
  assign(3);
  ASSERT_EQ(put(7, "Score"), VOK_OK);
  // This watch is left without a first evaluation. Were it to survive its asset, it would tell at
  // the next assignment of 3 and spoil the empty list checked below.
  EXPECT_EQ(x()->watch_slot(slots, 7, nullptr), VOK_OK);
  vok_unk_release(slots);
  // Set to null at once, so that TearDown does not release the same reference again if a check
  // below fails.
  slots = nullptr;
  ix_cache_free_all();
  // Cleared so that the check after ix_get_instance proves a second asset was made and not the
  // first one found again.
  g_made = nullptr;
  AssetNodeCache* node = nullptr;
  ASSERT_EQ(ix_get_instance(icon, 0, &node), VOK_OK);
  ASSERT_NE(g_made, nullptr);
  ASSERT_EQ(reinterpret_cast<const VokUnknownOps*>(g_made->callback->ops)
                ->query(g_made->callback, &IID_IVokIconExpressions, &slots),
            VOK_OK);
  VokValue three{VOK_KIND_INTEGER, 3};
  EXPECT_EQ(x()->watch_slot(slots, 7, &three), VOK_OK);
  assign(3);
  ex_trigger_pass();
  EXPECT_TRUE(g_made->slot_changes.empty()) << "the value given is the one it has";
  assign(4);
  ex_trigger_pass();
  ASSERT_EQ(g_made->slot_changes.size(), 1u);
  EXPECT_EQ(g_made->slot_changes[0].data, 4u);
  stop_triggers();
}

TEST_F(IconExpressionsTest, ACallbackPastItsInstanceHasNoIcon) {
  // The reference in slots keeps the callback callable after its instance has gone; the operations
  // must notice that the icon is no longer there.
  ix_cache_free_all();
  uint32_t id = 5;
  EXPECT_EQ(x()->get_icon_id(slots, &id), VOK_E_EXPR_NO_ICON);
  // The id started as 5, so 0 shows that the output is cleared even when the call fails.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(put(1, "1"), VOK_E_EXPR_NO_ICON);
  EXPECT_EQ(x()->watch_slot(slots, 1, nullptr), VOK_E_EXPR_NO_ICON);
  EXPECT_EQ(put(0, "1"), VOK_E_BADARG) << "the slot is checked first";
}

}  // namespace

namespace {

// A component's file object: a name set through operation 3 and given back
// through 18 and 19.
struct FakeFile {
  // Must stay the first member: of() turns the interface pointer straight back into the FakeFile
  // that holds it.
  VokInterface face;
  std::string name;
  int32_t kind = 0;
  static FakeFile* of(VokInterface* i) { return reinterpret_cast<FakeFile*>(i); }
  static VokResult query(VokInterface*, const VokIID*, VokInterface** out) {
    *out = nullptr;
    return VOK_E_NOIFACE;
  }
  // Serves for both reference operations and counts nothing, because these objects live on a
  // test's stack and are not freed by a release.
  static uint32_t one(VokInterface*) { return 1; }
  // Copies the name, so the caller's buffer need not outlive the call. The kind is kept for tests
  // to tell a path from a URL.
  static VokResult set(VokInterface* i, const char* name, int32_t kind, uint32_t, uint32_t) {
    of(i)->name = name;
    of(i)->kind = kind;
    return VOK_OK;
  }
  // The length leaves out the terminator, so a reader needs a buffer one byte larger to get the
  // whole name.
  static VokResult length(VokInterface* i, int32_t* n) {
    *n = int32_t(of(i)->name.size());
    return VOK_OK;
  }
  static VokResult get(VokInterface* i, char* buffer, uint32_t size) {
    std::snprintf(buffer, size, "%s", of(i)->name.c_str());
    return VOK_OK;
  }
  static VokResult unused(VokInterface*) { return VOK_E_NOTIMPL; }
  VokOp table[20];
  explicit FakeFile(std::string n = {}) : name(std::move(n)) {
    // Fills the whole table first, so that an operation not faked below answers VOK_E_NOTIMPL
    // instead of jumping through an unset pointer.
    for (VokOp& op : table) op = reinterpret_cast<VokOp>(unused);
    table[0] = reinterpret_cast<VokOp>(query);
    table[1] = table[2] = reinterpret_cast<VokOp>(one);
    table[3] = reinterpret_cast<VokOp>(set);
    table[18] = reinterpret_cast<VokOp>(length);
    table[19] = reinterpret_cast<VokOp>(get);
    // The interface points into this object's own table, so a FakeFile has to be used where it was
    // built; a copy would still point at the table of the first.
    face.ops = table;
  }
};

// The path hook below captures nothing, so the path it reports is kept outside the fixture.
std::string g_piece;

struct MediaLinkTest : IconExpressionsTest {
  VokInterface* link = nullptr;
  void SetUp() override {
    IconExpressionsTest::SetUp();
    g_piece = "C:\\course\\piece.q5p";
    fsp_piece_hooks().is_open = [] { return 1; };
    fsp_piece_hooks().display_path = [](char* out, int size) {
      std::snprintf(out, size_t(size), "%s", g_piece.c_str());
      return 1;
    };
    ASSERT_EQ(reinterpret_cast<const VokUnknownOps*>(g_made->callback->ops)
                  ->query(g_made->callback, &IID_IVokAssetMediaLink, &link),
              VOK_OK);
  }
  // Gives the link back before the base class frees the instances, and removes the hooks so that
  // later tests do not see this piece path.
  void TearDown() override {
    if (link) vok_unk_release(link);
    fsp_piece_hooks().is_open = nullptr;
    fsp_piece_hooks().display_path = nullptr;
    IconExpressionsTest::TearDown();
  }
  const VokAssetMediaLinkOps* m() const { return reinterpret_cast<const VokAssetMediaLinkOps*>(link->ops); }
  // Evaluates the stored location in the icon's context, so tests compare its value and not its
  // quoted source. The text is taken before the value is freed.
  std::string location() const {
    ExprValue v;
    ex_eval_icon_expr(icon, 1700, &v);
    std::string s = ev_value_as_text(&v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(MediaLinkTest, LinkingAFileKeepsItRelativeAndTheLinkedState) {
  // A relative location needs a piece with a folder, so the test stops here if the piece counts as
  // untitled.
  ASSERT_FALSE(nd_file_is_untitled(1));
  FakeFile chosen("C:\\course\\media\\clip.mov");
  EXPECT_EQ(m()->link_media_file(link, &chosen.face), VOK_OK);
  // The piece lies in C:\course, so that part of the file's path is replaced by a dot.
  EXPECT_EQ(location(), ".\\media\\clip.mov") << "relative to the piece's folder";
  EXPECT_EQ(m()->is_media_linked(link), 0u) << "an unlinked asset stays unlinked";

  FakeFile given;
  // The answer comes back through the file object's set operation, which records the name and the
  // kind.
  EXPECT_EQ(m()->get_media_file_spec(link, &given.face), VOK_OK);
  EXPECT_EQ(given.name, "C:\\course\\media\\clip.mov") << "absolute again for the component";
  EXPECT_EQ(given.kind, -1);

  EXPECT_EQ(m()->set_media_linked(link, 1), VOK_OK);
  EXPECT_EQ(m()->is_media_linked(link), 1u);
  // The location is stored as a quoted expression, so the quotes inside this name must be escaped
  // to come back unchanged when it is evaluated.
  FakeFile other("D:\\elsewhere\\a \"b\".mov");
  EXPECT_EQ(m()->link_media_file(link, &other.face), VOK_OK);
  EXPECT_EQ(location(), "D:\\elsewhere\\a \"b\".mov") << "another drive stays whole, quotes escaped";
  EXPECT_EQ(m()->is_media_linked(link), 1u) << "a linked asset stays linked";

  FakeFile copy;
  // Reads the name from one file object through slots 18 and 19 and sets it on the other, without
  // touching the icon's location.
  EXPECT_EQ(m()->copy_file_name(link, &other.face, 0, &copy.face), VOK_OK);
  EXPECT_EQ(copy.name, other.name);
  EXPECT_EQ(copy.kind, -1);
  EXPECT_EQ(m()->link_media_file(link, nullptr), VOK_E_BADARG);
}

TEST_F(MediaLinkTest, UrlLocationsAndTheOption) {
  // Locations are expression source, hence the inner quotes. The last argument is the linked
  // state: 1 makes the media linked and 0 does not.
  ASSERT_EQ(xfsp_put_location(icon, 1700, "\"http://127.0.0.1:9/clip.mov\"", 1), 1);
  FakeFile given;
  EXPECT_EQ(m()->get_media_file_spec_alias(link, &given.face), VOK_OK);
  EXPECT_EQ(given.name, "http://127.0.0.1:9/clip.mov");
  // A URL is handed over with kind 4, where a file path gets -1.
  EXPECT_EQ(given.kind, 4);
  // Starts as a pointer that is not null, so the later check shows that a refused open clears it.
  VokInterface* stream = reinterpret_cast<VokInterface*>(&given);
  EXPECT_EQ(m()->open_linked_url_stream(link, nullptr), VOK_E_BADARG);
  ASSERT_EQ(m()->set_media_linked(link, 0), VOK_OK);
  EXPECT_EQ(m()->open_linked_url_stream(link, &stream), VOK_E_BADARG) << "not linked";
  EXPECT_EQ(stream, nullptr);
  // Storing with 1 makes the media linked again, so the refusal that follows comes from the kind
  // of location and not from the linked state.
  ASSERT_EQ(xfsp_put_location(icon, 1700, "\"media\\\\clip.mov\"", 1), 1);
  EXPECT_EQ(m()->open_linked_url_stream(link, &stream), VOK_E_BADARG) << "a file path";

  EXPECT_EQ(m()->get_asset_option_4000(link), 0u);
  EXPECT_EQ(m()->set_asset_option_4000(link, 1), VOK_OK);
  EXPECT_EQ(m()->get_asset_option_4000(link), 1u);
  EXPECT_EQ(m()->no_operation(link, 1, 2, 3, 4), VOK_OK);

  ix_cache_free_all();
  // Without the instance the operations that can report a failure do so, while the two that answer
  // a plain value give 0.
  EXPECT_EQ(m()->set_media_linked(link, 1), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(m()->get_media_file_spec(link, &given.face), VOK_E_NOTAVAILABLE);
  EXPECT_EQ(m()->is_media_linked(link), 0u);
  EXPECT_EQ(m()->get_asset_option_4000(link), 0u);
  EXPECT_EQ(m()->open_linked_url_stream(link, &stream), VOK_E_BADARG);
}

// Locations kept as expressions: evaluated, normalised and taken from the
// piece's folder; an empty one is no location and no error.
TEST_F(MediaLinkTest, LocationsAreEvaluatedNormalisedAndTakenFromThePiece) {
  // Starts with some text so that clearing it on failure can be seen.
  std::string text = "x";
  EXPECT_EQ(xfsp_location_text(icon, 1700, &text), XFSP_E_LOCATION) << "no expression";
  EXPECT_EQ(text, "");
  EXPECT_EQ(xfsp_location_path(icon, 1700), "");
  ASSERT_GT(declare("Folder"), 0);
  expr_test::ExprPieceTest::result("Folder := \":media:\"", true);
  // The operator ^ joins the two texts, so the location follows the variable Folder each time it
  // is evaluated.
  ASSERT_EQ(xfsp_put_location(icon, 1700, "Folder ^ \"clip.mov\"", 0), 1);
  EXPECT_FALSE(nd_media_is_linked(icon));
  EXPECT_EQ(xfsp_location_text(icon, 1700, &text), 0);
  EXPECT_EQ(text, ":media:clip.mov") << "the expression's value, not normalised";
  // The colons are turned into backslashes, the leading one marks the path as relative, and the
  // piece's folder is put in front.
  EXPECT_EQ(xfsp_location_path(icon, 1700), "C:\\course\\media\\clip.mov");
  ASSERT_EQ(xfsp_put_location(icon, 1700, "\"D:\\\\m\\\\a.mov\"", 1), 1);
  EXPECT_TRUE(nd_media_is_linked(icon));
  EXPECT_EQ(xfsp_location_path(icon, 1700), "D:\\m\\a.mov") << "a drive path stays";
  EXPECT_EQ(xfsp_put_location(icon, 1700, "3 + )", 1), 0) << "does not compile";
  EXPECT_EQ(xfsp_location_path(icon, 1700), "D:\\m\\a.mov") << "the old location stays";
  ASSERT_EQ(xfsp_put_location(icon, 1700, "\"\"", 1), 1);
  EXPECT_EQ(xfsp_location_text(icon, 1700, &text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(xfsp_location_path(icon, 1700), "") << "an empty text is no location";
  // A relative location too long for a path stays as it is.
  const std::string along(300, 'a');
  ASSERT_EQ(xfsp_put_location(icon, 1700, ("\"media\\\\" + along + "\"").c_str(), 1), 1);
  // The text is 306 characters long and would grow further with the folder in front, so it is
  // returned without one. No source is made from it either.
  EXPECT_EQ(xfsp_location_path(icon, 1700), "media\\" + along);
  EXPECT_EQ(xfsp_set_source(icon, 1700), nullptr);
}

}  // namespace
