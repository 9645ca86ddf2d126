// Component notifications through the services object's IVokNotify: the
// idle tick throttled per client, clients registered twice, clients that
// change the list while they are told, and the next idle time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/vokfdata.h"
#include "host/vokhost.h"
#include "host/voknotify.h"
#include "host/xtoolreg.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

// A client that records its notices and can act on the registry while it
// is told.
struct Client {
  explicit Client(const VokOp* o) : ops(o) {}
  // Has to stay the first member: as_face passes the Client's own address off as a VokInterface,
  // and callers read the operation table from there.
  const VokOp* ops;
  // Starts at 1 for the test's own hold, so a registered client stands at 2 and one that is fully
  // let go is back at 1.
  uint32_t refs = 1;
  std::vector<uint32_t> elapsed;  // idle notices' elapsed units
  int told = 0;
  std::vector<uintptr_t> references;
  // Runs from inside c_notify, so whatever it does to the registry happens in the middle of a
  // delivery.
  void (*during)(Client* self) = nullptr;
  bool released_while_told = false;
  bool in_notify = false;
};

VokResult c_query(VokInterface*, const VokIID*, VokInterface** out) {
  *out = nullptr;
  return VOK_E_NOIFACE;
}
uint32_t c_add_ref(VokInterface* self) {
  return ++reinterpret_cast<Client*>(self)->refs;
}
// Only counts. The clients are fixture members or locals, so reaching zero must not free anything.
uint32_t c_release(VokInterface* self) {
  Client* c = reinterpret_cast<Client*>(self);
  // Down to the test's own reference while the client is being told.
  if (--c->refs == 1 && c->in_notify) c->released_while_told = true;
  return c->refs;
}
// The notice is recorded before the hook runs, so the counts hold even when the hook takes the
// client off the list. The data is read as a uint32_t for the idle kind alone, because other kinds
// may carry something else or nothing.
VokResult c_notify(VokInterface* self, const VokIID* id, void* data, uintptr_t reference) {
  Client* c = reinterpret_cast<Client*>(self);
  c->told++;
  c->references.push_back(reference);
  if (std::memcmp(id, &VOK_NOTIFY_IDLE, sizeof *id) == 0) c->elapsed.push_back(*static_cast<uint32_t*>(data));
  // Marks just the span of the hook, which lets c_release tell a release made during the call from
  // an ordinary one afterwards.
  c->in_notify = true;
  if (c->during) c->during(c);
  c->in_notify = false;
  return VOK_OK;
}
// The order is the slot order of the interface: query, add reference, release, then the notify
// call as the fourth entry.
const VokOp kClientOps[] = {reinterpret_cast<VokOp>(c_query), reinterpret_cast<VokOp>(c_add_ref),
                            reinterpret_cast<VokOp>(c_release), reinterpret_cast<VokOp>(c_notify)};

VokInterface* as_face(Client& c) {
  return reinterpret_cast<VokInterface*>(&c);
}

// Global because drop_both is a plain function without access to the fixture. It is valid between
// SetUp and TearDown.
VokInterface* g_notify = nullptr;

struct NotifyTest : ::testing::Test {
  // Clients left registered are released at TearDown: they outlive it.
  Client c1{kClientOps}, c2{kClientOps};
  VokHost* host = nullptr;
  void SetUp() override {
    win::test::reset_user();
    // The tick stands still unless a test moves it, which makes the elapsed units exact.
    win::test::set_tick(100000);
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    vok_notify_registry_start();
    ASSERT_EQ(vok_unk_query(vok_iface(host->callback), &IID_IVokNotify, &g_notify), VOK_OK);
  }
  void TearDown() override {
    // The clients go first, while c1 and c2 still exist to take their release calls, and the host
    // goes last because g_notify came from its callback object.
    vok_notify_clients_release();
    vok_notify_registry_free();
    vok_unk_release(g_notify);
    g_notify = nullptr;
    vok_host_destroy(&host);
    win::test::use_real_clock();
    win::test::reset_user();
  }
  static const VokNotifyOps& ops() { return *reinterpret_cast<const VokNotifyOps*>(g_notify->ops); }
  // A null interval registers the client without a throttle; the reference comes back unchanged in
  // each notice.
  static VokResult reg(Client& c, const VokIID& id, const uint32_t* interval, uintptr_t ref = 0) {
    return ops().register_client(g_notify, as_face(c), &id, interval, ref);
  }
  static VokResult unreg(Client& c, const VokIID& id, const uint32_t* interval) {
    return ops().unregister_client(g_notify, as_face(c), &id, interval);
  }
};

// One unit is 16 ticks: 159 ticks make 9 whole units, one short of the interval of 10, and the
// 160th tick makes the client due.
TEST_F(NotifyTest, IdleClientIsToldOnceItsIntervalHasPassed) {
  Client& c = c1;
  const uint32_t interval = 10;
  ASSERT_EQ(reg(c, VOK_NOTIFY_IDLE, &interval, 77), VOK_OK);
  EXPECT_EQ(c.refs, 2u) << "held while registered";
  EXPECT_EQ(vok_idle_clients(), 1);
  win::test::advance_tick(159);
  vok_notify_idle();
  EXPECT_EQ(c.told, 0) << "9 units have passed";
  EXPECT_EQ(vok_notify_next_idle(), 1u);
  win::test::advance_tick(1);
  vok_notify_idle();
  ASSERT_EQ(c.elapsed, (std::vector<uint32_t>{10}));
  EXPECT_EQ(c.references, (std::vector<uintptr_t>{77}));
  // Timed from the notice just given.
  EXPECT_EQ(vok_notify_next_idle(), 160u);
  EXPECT_EQ(vok_notify_next_idle(1), 158u);
  // 200 ticks are 12 whole units, the remaining 8 ticks being dropped. The client was due after
  // 160, so the wait is held at 0 instead of wrapping below it.
  win::test::advance_tick(200);
  EXPECT_EQ(vok_notify_next_idle(), 0u) << "overdue";
  vok_notify_idle();
  EXPECT_EQ(c.elapsed, (std::vector<uint32_t>{10, 12}));
}

// Twelve units of 16 ticks give the 192. The clock does not move between the two idle calls, so
// both notices report 0 elapsed units, and the client is told all the same.
TEST_F(NotifyTest, ClientsWithoutIntervalAreToldEveryTickAndDueAfterTwelveUnits) {
  Client& c = c1;
  ASSERT_EQ(reg(c, VOK_NOTIFY_IDLE, nullptr), VOK_OK);
  EXPECT_EQ(vok_notify_next_idle(), 192u);
  vok_notify_idle();
  vok_notify_idle();
  EXPECT_EQ(c.elapsed, (std::vector<uint32_t>{0, 0}));
  ASSERT_EQ(unreg(c, VOK_NOTIFY_IDLE, nullptr), VOK_OK);
  EXPECT_EQ(c.refs, 1u);
  EXPECT_EQ(vok_idle_clients(), 0);
  // With no idle client left the answer is the largest 32-bit value, not 0, which would mean that
  // one is due now.
  EXPECT_EQ(vok_notify_next_idle(), 0xFFFFFFFFu);
}

TEST_F(NotifyTest, ClientRegisteredTwiceIsToldTwiceAndOnlyForItsKind) {
  Client& c = c1;
  Client& other = c2;
  ASSERT_EQ(reg(c, VOK_NOTIFY_SHOWN, nullptr, 1), VOK_OK);
  ASSERT_EQ(reg(c, VOK_NOTIFY_SHOWN, nullptr, 2), VOK_OK);
  ASSERT_EQ(reg(other, VOK_NOTIFY_GONE, nullptr), VOK_OK);
  EXPECT_EQ(vok_notify("{CB20C321-FE26-11D2-8CF9-00A0CC3AA919}"), VOK_OK);
  EXPECT_EQ(c.references, (std::vector<uintptr_t>{2, 1})) << "newest first";
  EXPECT_EQ(other.told, 0);
  // One unregistration removes one record.
  ASSERT_EQ(unreg(c, VOK_NOTIFY_SHOWN, nullptr), VOK_OK);
  // Only an address to pass along: c_notify does not read the data of this kind.
  int dummy = 0;
  EXPECT_EQ(ops().send_notification(g_notify, &VOK_NOTIFY_SHOWN, &dummy), VOK_OK);
  // Two notices from the first delivery and one from the second. The record with reference 2 was
  // removed, so the one with reference 1 is the last heard.
  EXPECT_EQ(c.told, 3);
  EXPECT_EQ(c.references.back(), 1u) << "the last added went";
}

TEST_F(NotifyTest, ArgumentsAndUnknownKinds) {
  Client& c = c1;
  EXPECT_EQ(ops().register_client(g_notify, as_face(c), nullptr, nullptr, 0), VOK_E_BADARG);
  EXPECT_EQ(ops().register_client(g_notify, nullptr, &VOK_NOTIFY_IDLE, nullptr, 0), VOK_E_NOSERVICES);
  // The refused registration with a null id must not have kept a reference to the client.
  EXPECT_EQ(c.refs, 1u);
  EXPECT_EQ(vok_notify("{00000000-0000-0000-0000-000000000000}"), VOK_E_BADARG);
  EXPECT_EQ(vok_notify("not an id"), VOK_E_BADARG);
  EXPECT_EQ(unreg(c, VOK_NOTIFY_IDLE, nullptr), VOK_OK) << "nothing matched";
}

// The first client told takes itself and the other one out of the list.
Client* g_other = nullptr;
const VokIID* g_kind = nullptr;
// Each unregistration gives up the registry's reference. If the delivery held none of its own, the
// caller's count would fall to 1 inside its call and c_release would set released_while_told.
void drop_both(Client* self) {
  const auto* n = reinterpret_cast<const VokNotifyOps*>(g_notify->ops);
  n->unregister_client(g_notify, as_face(*self), g_kind, nullptr);
  n->unregister_client(g_notify, as_face(*g_other), g_kind, nullptr);
}

TEST_F(NotifyTest, ClientsLeavingDuringANoticeAreHeldForTheirCallAndNotToldAfter) {
  for (const VokIID* kind : {&VOK_NOTIFY_ANIMATE, &VOK_NOTIFY_IDLE}) {
    // New clients for each kind keep the counts apart. Both have left the list by the end of a
    // pass, so TearDown has no record of a destroyed local to release.
    Client first{kClientOps}, second{kClientOps};
    ASSERT_EQ(reg(first, *kind, nullptr), VOK_OK);
    ASSERT_EQ(reg(second, *kind, nullptr), VOK_OK);
    second.during = drop_both;  // told first (newest first)
    g_other = &first;
    g_kind = kind;
    EXPECT_EQ(vok_notify_id(kind), VOK_OK);
    EXPECT_EQ(second.told, 1);
    EXPECT_FALSE(second.released_while_told) << "its registry reference went, the delivery's stayed";
    EXPECT_EQ(first.told, 0) << "its record went before its turn";
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 1u);
    // A second delivery of the same kind shows that both records are really gone and not just
    // skipped once.
    EXPECT_EQ(vok_notify_id(kind), VOK_OK);
    EXPECT_EQ(first.told + second.told, 1) << "no one is left";
  }
}

}  // namespace
