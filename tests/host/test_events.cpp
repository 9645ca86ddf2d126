// External events: the queue's limit, argument keys from the sender's
// event table, and replies that reach only a live sender that asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../expr/expr_piece_util.h"
#include "expr/list.h"
#include "fake_asset.h"
#include "frame/symdict.h"
#include "host/events.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/vokasset.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/vokvalue.h"
#include "running_host.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/title.h"

namespace {

// An event source made in the test: its table, its name, the replies it got.
struct Source {
  // Must stay the first member: src() and sender() cast between Source and VokInterface, and
  // callers reach the functions through the table pointer at the start of the object.
  const VokOp* ops;
  uint32_t refs = 1;
  struct Reply {
    uint32_t name, reference;
    int32_t value;
  };
  // Replies in the order they arrived, so a test can check both how many came and what each one
  // held.
  std::vector<Reply> replies;
};
// The reverse of the cast in EventsTest::sender(); it holds only for interfaces that really are a
// Source.
Source* src(VokInterface* self) {
  return reinterpret_cast<Source*>(self);
}
// Every interface id is answered with the same object, because its one table serves all the calls
// made on it. The reference handed out is counted like any other.
VokResult s_query(VokInterface* self, const VokIID*, VokInterface** out) {
  ++src(self)->refs;
  *out = self;
  return VOK_OK;
}
uint32_t s_add_ref(VokInterface* self) {
  return ++src(self)->refs;
}
// Nothing is freed at zero, as the object is a member of the fixture. The count exists so that
// TearDown can compare it with the starting value.
uint32_t s_release(VokInterface* self) {
  return --src(self)->refs;
}
// The names before the dashes become the keys of an event's arguments, so the first is found under
// x and the second under y.
VokResult s_table(VokInterface*, char* buffer, uint32_t size) {
  // Filled to the end of the buffer without a terminator after the entry.
  const char entry[] = "Clicked integer x, integer y -- the mouse\n";
  std::memset(buffer, ' ', size);
  std::memcpy(buffer, entry, sizeof entry - 1);
  return VOK_OK;
}
VokResult s_name(VokInterface*, char* buffer, uint32_t size) {
  std::snprintf(buffer, size, "Clicker");
  return VOK_OK;
}
// A reply that is not an integer is recorded as -1, which keeps it apart from the 5 that the test
// sends.
VokResult s_reply(VokInterface* self, uint32_t name, VokValue* reply, uint32_t reference) {
  src(self)->replies.push_back(
      {name, reference, reply->kind == VOK_KIND_INTEGER ? int32_t(reply->data) : -1});
  return VOK_OK;
}
// Callers pick a function by its position, so the order is fixed: the three reference functions,
// the table twice, the name, then the reply. The casts drop the signatures, so the compiler will
// not notice a swapped entry.
const VokOp kSourceOps[] = {reinterpret_cast<VokOp>(s_query),   reinterpret_cast<VokOp>(s_add_ref),
                            reinterpret_cast<VokOp>(s_release), reinterpret_cast<VokOp>(s_table),
                            reinterpret_cast<VokOp>(s_table),   reinterpret_cast<VokOp>(s_name),
                            reinterpret_cast<VokOp>(s_reply)};

struct EventsTest : expr_test::ExprPieceTest {
  // Starts with one reference, the fixture's own; whatever the event code takes comes on top of
  // it.
  Source source{kSourceOps, 1, {}};
  VokInterface* sender() { return reinterpret_cast<VokInterface*>(&source); }
  void TearDown() override {
    // The reset has to come before the count is checked, because the sender is held beyond the
    // life of its events and is let go only here.
    event_reset();
    EXPECT_EQ(source.refs, 1u) << "every reference given back";
    ExprPieceTest::TearDown();
  }
  uint32_t symbol(const char* name) { return symdict_intern(name, 0); }
  // Argument i has the value 10 + i, so a value read back tells which position it came from. The
  // reference matters only when a reply is asked for.
  VokResult send(int count, bool reply = false, uint32_t reference = 0) {
    std::vector<VokValue> args;
    for (int i = 0; i < count; ++i) args.push_back({VOK_KIND_INTEGER, uint32_t(10 + i)});
    return event_props_build(sender(), symbol("Clicked"), args.data(), uint32_t(count), reference, reply, 0);
  }
  // Gives the kind and the text joined by a colon, or "none" when the key is absent. An integer 10
  // reads "1:10", a text starts with "0:" and a symbol with "4:".
  static std::string prop(const ExprValue& event, const char* key) {
    ExprValue k, v;
    ev_set_symbol(int32_t(symdict_intern(key, 0)), &k);
    ev_init_value(&v);
    if (list_prop_get(&event, &k, &v) != 0) return "none";
    const std::string s = std::to_string(v.kind) + ":" + text_of(v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(EventsTest, TheQueueHoldsAHundredEvents) {
  for (int i = 0; i < EVENT_QUEUE_MAX; ++i) ASSERT_EQ(send(0), VOK_OK) << i;
  // A full queue refuses the new event and keeps the old ones; dropping one then makes room for
  // the next send.
  EXPECT_EQ(send(0), EVENT_E_REFUSED);
  EXPECT_EQ(event_queued_count(), EVENT_QUEUE_MAX);
  event_drop_first();
  EXPECT_EQ(send(0), VOK_OK);
  EXPECT_EQ(event_sender_count(), 1) << "one id per sender";
  ExprValue queue;
  event_queue_value(&queue);
  EXPECT_EQ(queue.kind, VK_LIST);
  EXPECT_EQ(list_count(&queue), EVENT_QUEUE_MAX);
  ev_free_value(&queue);
  EXPECT_EQ(result("ListCount(EventQueue)"), "1:" + std::to_string(EVENT_QUEUE_MAX))
      << "the variable reads the queue";
  // Flushing from an expression answers integer 0 and empties the same queue that the C++ calls
  // read.
  EXPECT_EQ(result("FlushEventQueue()"), "1:0");
  EXPECT_EQ(event_queued_count(), 0);
  event_queue_value(&queue);
  EXPECT_TRUE(ev_is_empty(&queue));
}

TEST_F(EventsTest, ArgumentsAreKeyedByTheTableElseByIndex) {
  // Three arguments meet a table that names two. The third has index 2 counted from zero, so its
  // key is arg2.
  ASSERT_EQ(send(3), VOK_OK);
  ExprValue event;
  ASSERT_TRUE(event_take_first(&event));
  EXPECT_EQ(event.kind, VK_OBJECT);
  EXPECT_EQ(prop(event, "x"), "1:10");
  EXPECT_EQ(prop(event, "y"), "1:11");
  EXPECT_EQ(prop(event, "arg2"), "1:12");
  EXPECT_EQ(prop(event, "__NumArgs"), "1:3");
  EXPECT_EQ(prop(event, "__SenderMorxName"), "0:Morx Clicker");
  EXPECT_EQ(prop(event, "__EventName"), "4:#Clicked");
  EXPECT_EQ(prop(event, "__ReplyRefcon"), "none");
  EXPECT_EQ(prop(event, "__SenderIconId"), "none");
  // Kept as text because the event is freed before the second one arrives for comparison.
  const std::string id = prop(event, "__Sender");
  ev_free_value(&event);
  EXPECT_FALSE(event_take_first(&event));
  // The same sender has the same id, an entry of the host's table that is
  // no part of its address.
  ASSERT_EQ(send(0), VOK_OK);
  // The queue was empty in between, so an equal id shows that the sender's entry outlives its
  // events.
  ASSERT_TRUE(event_take_first(&event));
  EXPECT_EQ(prop(event, "__Sender"), id);
  ev_free_value(&event);
  // This is what the id would be if it were the low 32 bits of the sender's address read as a
  // signed integer.
  EXPECT_NE(id, "1:" + std::to_string(int32_t(uint32_t(reinterpret_cast<uintptr_t>(sender())))));
  EXPECT_EQ(event_sender_count(), 1);
}

TEST_F(EventsTest, RepliesReachOnlyALiveSenderThatAsked) {
  // The three events are taken in this order: one that asked with reference 77, one that did not
  // ask, and one that asked with 78 and is altered below.
  ASSERT_EQ(send(0, true, 77), VOK_OK);
  ASSERT_EQ(send(0), VOK_OK);
  ASSERT_EQ(send(0, true, 78), VOK_OK);
  ExprValue asked, not_asked, changed, reply;
  ASSERT_TRUE(event_take_first(&asked));
  ASSERT_TRUE(event_take_first(&not_asked));
  ASSERT_TRUE(event_take_first(&changed));
  ev_set_integer(5, &reply);
  // The event has already left the queue; the reply finds its way by the properties the event
  // value carries.
  event_reply(&asked, &reply);
  ASSERT_EQ(source.replies.size(), 1u);
  EXPECT_EQ(source.replies[0].name, symbol("Clicked"));
  EXPECT_EQ(source.replies[0].reference, 77u);
  EXPECT_EQ(source.replies[0].value, 5);
  event_reply(&not_asked, &reply);
  EXPECT_EQ(source.replies.size(), 1u) << "no __ReplyRefcon";
  // A piece that changes __Sender names no sender.
  ExprValue k, other;
  ev_set_symbol(int32_t(symbol("__Sender")), &k);
  ev_set_integer(12345, &other);
  // This event did ask for a reply, so the altered sender id alone must stop it.
  ASSERT_EQ(list_prop_set(&changed, &k, &other), 0);
  event_reply(&changed, &reply);
  EXPECT_EQ(source.replies.size(), 1u);
  // After the reset the sender is released and its id names nothing.
  event_reset();
  // The same event was answered before the reset, so the unchanged count comes from the sender's
  // entry being gone.
  event_reply(&asked, &reply);
  EXPECT_EQ(source.replies.size(), 1u);
  for (ExprValue* v : {&asked, &not_asked, &changed}) ev_free_value(v);
}

// A sprite of the piece whose component sends events: a source before the
// classes, named by its icon's title, its choices kept by the icon's
// number, its events sent through the viewer callback the running sprite
// holds.
struct SpriteEventsTest : expr_test::ExprPieceTest, host_test::RunningHost {
  // Created with one reference, which SetUp gives up once the cache's node holds its own. The
  // pointer is valid only while the cache or the callback keeps the object alive.
  asset_test::FakeAsset* asset = nullptr;
  IconId sprite = 0;
  // The icon in which the choice of events is stored, and against which events are matched.
  IconId response = 0;
  VokInterface* callback = nullptr;
  void SetUp() override {
    ExprPieceTest::SetUp();
    start();
    ASSERT_EQ(icon_asset_cache_start(), 0);
    nd_file_hooks().current_file = [] { return 1; };
    const IconId root = nd_make_id(1, 1);
    // A sprite without a component is no source.
    nd_link_at(nd_create_icon(1, ND_SPRITE, "Bare", 0), root, ND_LIST_MAIN, 1);
    // Number 256: its identity's first byte is 0.
    sprite = nd_create_icon(1, ND_SPRITE, "Box 1", 256);
    // The choice is stored under this number, and the test below compares its bytes, so any other
    // number would break that comparison.
    ASSERT_EQ(nd_id_number(sprite), 256);
    nd_link_at(sprite, root, ND_LIST_MAIN, 2);
    // The length 4 counts the terminator of "Box".
    ASSERT_EQ(nd_put_block(sprite, ASSET_TAG_SYMBOL, "Box", 4), 0);
    response = nd_create_icon(1, ND_MAP, "heard", 0);
    asset = new asset_test::FakeAsset;
    asset->sends_events = true;
    asset->sprite_event_table = "Hit integer x, integer y -- struck\n/Secret\n";
    // Not deleted here: the node goes into the cache, which TearDown empties.
    auto* node = new AssetNodeCache(sprite);
    ASSERT_EQ(node->attach(&asset->face, 0), VOK_OK);
    ASSERT_EQ(ix_insert(node, sprite), VOK_OK);
    asset_test::FakeAsset::release(&asset->face);  // the cache's node holds it
    ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokViewerCallback, &IID_IVokViewerCallback,
                                     &callback),
              VOK_OK);
    // Ties the callback to this asset, which is how an event sent through it can be traced to the
    // sprite's icon.
    reinterpret_cast<const VokViewerCallbackOps*>(callback->ops)->attach_asset(callback, &asset->face);
  }
  void TearDown() override {
    // The callback, the queued events and the cached assets are let go in turn while the host is
    // still running; stop() comes after them.
    if (callback) vok_unk_release(callback);
    event_reset();
    ix_cache_free_all();
    nd_file_hooks().current_file = nullptr;
    stop();
    ExprPieceTest::TearDown();
  }
  VokResult send(const char* name, bool reply) {
    VokInterface* sender = nullptr;
    EXPECT_EQ(vok_unk_query(callback, &IID_IVokEventSender, &sender), VOK_OK);
    // The check above does not end the function when it fails, so a null sender has to be caught
    // before its table is read.
    if (!sender) return VOK_E_NOIFACE;
    const auto* ops = reinterpret_cast<const VokEventSenderOps*>(sender->ops);
    VokValue args[3] = {{VOK_KIND_INTEGER, 1}, {VOK_KIND_INTEGER, 2}, {VOK_KIND_INTEGER, 3}};
    const uint32_t symbol = symdict_intern(name, 0);
    // Reference 9 travels only with the call that asks for a reply; the arguments are 1, 2 and 3
    // in both cases.
    const VokResult r = reply ? ops->send_event_with_reply(sender, symbol, 3, args, 9)
                              : ops->send_event(sender, symbol, 3, args);
    vok_unk_release(sender);
    return r;
  }
  static std::string prop(const ExprValue& event, const char* key) { return EventsTest::prop(event, key); }
};

TEST_F(SpriteEventsTest, ASpriteSourceIsListedByItsTitleAndChosenByItsIcon) {
  // A request by position before any count still numbers the sprites
  // first (BackDoor asks one request a call).
  EXPECT_EQ(event_source_name(0), "Icon Box 1");
  // Two lines in the sprite's table make two events; the hidden one is counted too.
  EXPECT_EQ(event_count(0), 2);
  ASSERT_EQ(event_source_count(), 1) << "the sprite with a component; no class sends events";
  EXPECT_EQ(event_source_name(0), "Icon Box 1");
  EXPECT_EQ(event_source_icon(0), sprite);
  ASSERT_EQ(event_count(0), 2);
  EXPECT_EQ(event_name_at(0, 0), "Hit");
  EXPECT_EQ(event_description_at(0, 0), "struck");
  // The slash before Secret marks the event as hidden and is what sets it apart from Hit at index
  // 0.
  EXPECT_TRUE(event_hidden_at(0, 1));
  EXPECT_FALSE(event_hidden_at(0, 0));

  // Source 0 and event 0 are Hit of Box 1; the last argument turns the choice on, and 0 turns it
  // off further down.
  ASSERT_EQ(event_select_at(response, 0, 0, 1), 1);
  EXPECT_EQ(nd_get_len(response, 77), 0) << "a sprite's choices are not a class's";
  // The stored length is asked for first so that the buffer fits the block exactly.
  std::string bytes(nd_get_len(response, 78), '\0');
  nd_get_block(response, 78, bytes.data(), static_cast<uint16_t>(bytes.size()));
  const EventSelections kept = event_selections_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                           static_cast<uint16_t>(bytes.size()), true);
  ASSERT_EQ(kept.size(), 1u);
  // An entry is the icon's identity followed by the chosen event names. 256 is stored low byte
  // first as 0 and 1, so the length 2 must be given or the string would end at the zero.
  EXPECT_EQ(kept[0], (std::vector<std::string>{std::string("\0\1", 2), "Hit"}));
  // Answers 1 although only Hit was chosen and Secret was not.
  EXPECT_EQ(event_is_selected_at(response, 0, EEVT_EVERY_EVENT), 1);
  // The lower-case name finds the stored "Hit", so case does not count.
  EXPECT_EQ(event_is_selected_icon(response, sprite, "hit"), 1);

  // The sprite sends: its display name, its icon and the argument names of
  // its sprite table. A new title changes the name, not the choice.
  ASSERT_EQ(send("Hit", true), VOK_OK);
  // The title changes after the send and before the event is taken, so the event is expected to
  // carry the old name.
  ASSERT_TRUE(nd_set_title(sprite, "Renamed"));
  ExprValue event;
  ASSERT_TRUE(event_take_first(&event));
  EXPECT_EQ(prop(event, "__SenderMorxName"), "0:Icon Box 1");
  EXPECT_EQ(prop(event, "__SenderIconId"), "1:" + std::to_string(sprite));
  EXPECT_EQ(prop(event, "y"), "1:2");
  // The table names only x and y, so the third argument falls back to its index.
  EXPECT_EQ(prop(event, "arg2"), "1:3");
  event_enable_response(response);
  // The sprite is now titled Renamed, and the match still holds because the choice goes by the
  // icon's number.
  EXPECT_EQ(event_matches(response, &event), 1) << "chosen by icon";
  ExprValue reply;
  ev_set_integer(5, &reply);
  event_reply(&event, &reply);
  ASSERT_EQ(asset->replies.size(), 1u);
  // The second part of a recorded reply is the reference given when the event was sent.
  EXPECT_EQ(asset->replies[0].second, 9u);
  ev_free_value(&event);

  ASSERT_EQ(event_select_at(response, 0, 0, 0), 1);
  // The response stays enabled, so the failed match below comes from the withdrawn choice alone.
  ASSERT_EQ(send("Hit", false), VOK_OK);
  ASSERT_TRUE(event_take_first(&event));
  EXPECT_EQ(event_matches(response, &event), 0) << "no longer chosen";
  ev_free_value(&event);
}

}  // namespace
