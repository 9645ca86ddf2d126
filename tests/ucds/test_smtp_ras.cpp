// The mail library's dial-up component, over the platform's Remote Access
// functions (a host without dial-up: no entries, no connections) and over
// a fake library of the test handed in through the lookup hook, which
// holds connections and answers a dial with the events it is told to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ucds/smtp/kwras.h"
#include "win/kernel_testing.h"
#include "win/ras.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using smtp::TkwRas;

// The platform's answers as the component meets them.
TEST(SmtpRas, AHostWithoutDialUpHasNothingToDialAndNothingToHangUp) {
  // A null hook puts the component on the platform's own functions, so no fake set earlier can
  // answer in this test.
  TkwRas::SetLookupForTesting(nullptr);
  win::test::clear_message_boxes();
  TkwRas ras;
  ras.RefreshEntries();
  EXPECT_TRUE(ras.Entries().empty());
  ras.SetService("Office");
  EXPECT_EQ(ras.Service(), "");
  // The list was cleared before the component was built, so this count covers construction, the
  // refresh and the service call together: one message in all, not one for each attempt.
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, "TkwRas component was unable to detect\rRAS on your system.");
  int hung_up = 0;
  ras.OnDisconnected = [&](TkwRas*) { ++hung_up; };
  ras.Dial();  // no service: whatever connection the host has is used
  EXPECT_TRUE(ras.Connected());
  EXPECT_FALSE(ras.DialledHere());
  ras.Disconnect();
  EXPECT_EQ(hung_up, 0);
  // 623 has a text of its own, while 5 has none and falls back to the general form with the number
  // in it.
  EXPECT_EQ(ras.ErrorText(623), "The system could not find the phone book entry for this connection.");
  EXPECT_EQ(ras.ErrorText(5), "RAS error no 5");

  // The calls themselves: sizes checked, no entry dialled, no handle valid.
  win::RASDIALPARAMSA p{};
  // Starts as a non-zero handle so that the later check for an empty one proves the refused calls
  // cleared it.
  win::HRASCONN h{7};
  // The zeroed structure still has dwSize 0, and the size is checked before the entry name is
  // looked at. Once the size is filled in, the same call gets as far as the phone book error.
  EXPECT_EQ(win::RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), win::ERROR_INVALID_SIZE);
  p.dwSize = sizeof p;
  std::strcpy(p.szEntryName, "Office");
  EXPECT_EQ(win::RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), win::ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_FALSE(h);
  EXPECT_EQ(win::RasHangUpA(win::HRASCONN(1)), static_cast<win::DWORD>(win::ERROR_INVALID_HANDLE));
}

// ---- The fake library ----

struct Fake {
  struct Conn {
    std::string entry;
    uint32_t handle;
    std::string ip;
  };
  std::vector<std::string> entries;
  std::vector<Conn> connections;
  // Dial events posted by RasDialA: (state, error).
  std::vector<std::pair<win::DWORD, win::DWORD>> events;
  int dials = 0, hang_ups = 0;
  std::string password_set;
  bool has_password = false;
};
// Global because the fakes are plain functions with the platform's signatures and have no
// parameter through which a test could hand them its state.
Fake g_fake;

// The buffer size is ignored, so the array passed in must have room for every entry the test has
// set. The result 0 means success.
win::DWORD fake_enum_entries(win::LPCSTR, win::LPCSTR, win::RASENTRYNAMEA* e, win::DWORD*,
                             win::DWORD* count) {
  *count = static_cast<win::DWORD>(g_fake.entries.size());
  for (size_t i = 0; i < g_fake.entries.size(); ++i) std::strcpy(e[i].szEntryName, g_fake.entries[i].c_str());
  return 0;
}
win::DWORD fake_enum_connections(win::RASCONNA* c, win::DWORD*, win::DWORD* count) {
  *count = static_cast<win::DWORD>(g_fake.connections.size());
  for (size_t i = 0; i < g_fake.connections.size(); ++i) {
    std::strcpy(c[i].szEntryName, g_fake.connections[i].entry.c_str());
    c[i].hrasconn = win::HRASCONN(g_fake.connections[i].handle);
  }
  return 0;
}
// Only the IP projection is answered; another kind gives a non-zero result. A handle that matches
// no connection leaves the buffer as it was and still reports success.
win::DWORD fake_projection(win::HRASCONN h, int projection, void* info, win::DWORD*) {
  if (projection != win::RASP_PppIp) return 87;
  for (const Fake::Conn& c : g_fake.connections)
    if (c.handle == h.v) std::strcpy(static_cast<win::RASPPPIPA*>(info)->szIpAddress, c.ip.c_str());
  return 0;
}
win::DWORD fake_get_params(win::LPCSTR, win::RASDIALPARAMSA*, win::BOOL* has_password) {
  *has_password = g_fake.has_password ? win::TRUE : win::FALSE;
  return 0;
}
// Keeps the password so that a test can check what was stored for the entry.
win::DWORD fake_set_params(win::LPCSTR, win::RASDIALPARAMSA* p, win::BOOL) {
  g_fake.password_set = p->szPassword;
  return 0;
}
// The handle is filled in before the events are posted, and the call itself succeeds even when an
// event carries an error. The connection list stays unchanged.
win::DWORD fake_dial(void*, win::LPCSTR, win::RASDIALPARAMSA*, win::DWORD type, void* notifier,
                     win::HRASCONN* h) {
  ++g_fake.dials;
  *h = win::HRASCONN(500);
  // This notifier type tells RasDial that the notifier is a window handle, which is what the cast
  // below relies on.
  EXPECT_EQ(type, 0xFFFFFFFFu);
  const win::HWND w(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(notifier)));
  // Posted rather than sent, so the events wait in the queue until messages are pumped after this
  // call returns. The list is not used up: a second dial posts the same events again unless the
  // test replaces them.
  for (auto [state, error] : g_fake.events)
    win::PostMessageA(w, win::RegisterWindowMessageA("RASDIALEVENT"), state, error);
  return 0;
}
win::DWORD fake_hang_up(win::HRASCONN) {
  ++g_fake.hang_ups;
  return 0;
}
// Stands in for a lookup by export name. Names must match exactly, including the A ending, and an
// unknown one gives null.
void* fake_lookup(const char* name) {
  const std::pair<const char*, void*> table[] = {
      {"RasEnumEntriesA", reinterpret_cast<void*>(&fake_enum_entries)},
      {"RasEnumConnectionsA", reinterpret_cast<void*>(&fake_enum_connections)},
      {"RasGetProjectionInfoA", reinterpret_cast<void*>(&fake_projection)},
      {"RasGetEntryDialParamsA", reinterpret_cast<void*>(&fake_get_params)},
      {"RasSetEntryDialParamsA", reinterpret_cast<void*>(&fake_set_params)},
      {"RasDialA", reinterpret_cast<void*>(&fake_dial)},
      {"RasHangUpA", reinterpret_cast<void*>(&fake_hang_up)},
  };
  for (auto [n, f] : table)
    if (std::strcmp(n, name) == 0) return f;
  return nullptr;
}

struct SmtpRasFake : ::testing::Test {
  void SetUp() override {
    // A fresh Fake clears counters, events and connections, so the counts in each test start from
    // zero.
    g_fake = Fake();
    g_fake.entries = {"Office", "Home"};
    TkwRas::SetLookupForTesting(&fake_lookup);
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    TkwRas::SetLookupForTesting(nullptr);
    // Done here as well as in the test that sets the tick, so a test that stops early cannot leave
    // its clock to the next one.
    win::test::use_real_clock();
  }
};

TEST_F(SmtpRasFake, AnExistingConnectionIsUsedAndNotHungUp) {
  // Office is second on purpose: getting handle 42 and not 41 shows that the connection is matched
  // by entry name and not taken from the front of the list.
  g_fake.connections = {{"Home", 41, "10.0.0.9"}, {"Office", 42, ""}};
  TkwRas ras;
  ras.SetService("Office");
  EXPECT_EQ(ras.Service(), "Office");
  ras.Dial();
  EXPECT_TRUE(ras.Connected());
  EXPECT_FALSE(ras.DialledHere());
  EXPECT_EQ(ras.Handle().v, 42u);
  ras.Disconnect();
  EXPECT_EQ(g_fake.dials, 0);
  EXPECT_EQ(g_fake.hang_ups, 0);
  // A name that is no entry is refused and clears the service.
  ras.SetService("Elsewhere");
  EXPECT_EQ(ras.Service(), "");
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, "Invalid service name");
}

TEST_F(SmtpRasFake, WithoutForceServiceAnotherConnectionWithAnAddressServes) {
  // Modem comes first, yet 51 is expected below, so position in the list does not decide which
  // connection serves.
  g_fake.connections = {{"Modem", 50, ""}, {"Home", 51, "10.0.0.9"}};
  TkwRas ras;
  ras.SetService("Office");
  ras.ForceService = false;
  ras.Dial();
  EXPECT_TRUE(ras.Connected());
  EXPECT_EQ(ras.Handle().v, 51u);
  EXPECT_EQ(g_fake.dials, 0);
  // With it, the service's own entry is dialled.
  TkwRas forced;
  forced.SetService("Office");
  // Must be set before Dial, because the fake posts the events inside that call. State 0 yields
  // the first status text expected below and the connected state the second.
  g_fake.events = {{0, 0}, {win::RASCS_Connected, 0}};
  forced.Password = "pw";
  std::vector<std::string> states;
  forced.OnStatusChange = [&](TkwRas*, const std::string& s) { states.push_back(s); };
  int hung_up = 0;
  forced.OnDisconnected = [&](TkwRas*) { ++hung_up; };
  forced.Dial();
  EXPECT_EQ(g_fake.dials, 1);
  EXPECT_TRUE(forced.DialledHere());
  EXPECT_EQ(states, (std::vector<std::string>{"Initializing...", "Successfully connected"}));
  EXPECT_EQ(g_fake.password_set, "pw");
  forced.Disconnect();
  EXPECT_EQ(g_fake.hang_ups, 1);
  // The handler runs here because this component dialled the connection itself; a borrowed
  // connection is left without a hang-up or a call.
  EXPECT_EQ(hung_up, 1);
}

TEST_F(SmtpRasFake, ADialPastTheTimeOutOrWithAnErrorRaises) {
  TkwRas ras;
  ras.SetService("Office");
  ras.SetTimeOut(2);
  win::test::set_tick(1000);
  g_fake.events = {{0, 0}};  // starts, never connects
  EXPECT_THROW(ras.Dial(), smtp::ETimedOutError);
  EXPECT_FALSE(ras.Connected());
  win::test::use_real_clock();
  // State 2 arrives with error 678, and the non-zero error ends the dial. The same number must
  // reach both the exception's Code and its text.
  g_fake.events = {{0, 0}, {2, 678}};
  try {
    ras.Dial();
    ADD_FAILURE() << "no error";
  } catch (const smtp::ERASError& e) {
    EXPECT_EQ(e.Code, 678u);
    EXPECT_STREQ(e.what(), "RAS error no 678");
  }
  // The counter is not reset between the two dials, so 1 is the total for the whole test.
  EXPECT_EQ(g_fake.hang_ups, 1) << "the failed dial was hung up";
}

// A socket dials before it looks for its server and hangs up what it
// dialled when it closes.
TEST_F(SmtpRasFake, ASocketDialsBeforeResolvingAndHangsUpAtClose) {
  TkwRas ras;
  ras.SetService("Office");
  g_fake.events = {{win::RASCS_Connected, 0}};
  // Declared after the component it points to, so it is destroyed first.
  smtp::TkwSocket socket;
  socket.RAS = &ras;
  EXPECT_THROW(socket.Open(), smtp::ESocketError);  // no server: after the dial
  EXPECT_EQ(g_fake.dials, 1);
  // Open threw, but the dial had already succeeded, so Close still has a connection to hang up.
  socket.Close();
  EXPECT_EQ(g_fake.hang_ups, 1);
  // Tells the socket that the component is going away, so it drops its pointer.
  socket.RasRemoved(&ras);
  EXPECT_EQ(socket.RAS, nullptr);
}

}  // namespace
