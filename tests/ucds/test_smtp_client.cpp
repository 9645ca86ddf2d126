// The mail library's SMTP client against a loopback SMTP server of the
// test (tests/ucds/smtp_server.py): each conversation checks what the
// send reported and what the server was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "smtp_test_server.h"
#include "ucds/smtp/mailsmtp.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/shell.h"
#include "win/user.h"

using namespace smtp;
using namespace smtp_test;

namespace {

// The message and the client live for one test, and send() gives the client a new server for each
// conversation, so a test can run several sends in a row and change the message or the handlers
// between them.
class SmtpClientTest : public ::testing::Test {
 protected:
  // The addresses are appended to the lists and nothing is emptied first. A test that calls this
  // by hand a second time has to clear the message before it relies on the recipients.
  void SetUp() override {
    win::test::use_real_clock();
    msg.Sender.SetAddress("tutor@school.test");
    msg.Recipients.AddAddress("ann@school.test", "Ann");
    msg.CC.AddAddress("bob@school.test", "");
    msg.BCC.AddAddress("cy@school.test", "");
    msg.SetSubject("Answers");
    // In SMTP a lone "." ends the message text and a leading dot is dropped by the receiver, so
    // these lines arrive unchanged only if the client doubles their dots.
    msg.Body = {"first", ".", ".x", "..", "last"};
    smtp.MailMessage = &msg;
  }
  // One test drives the clock itself; putting the real one back here covers a test that stops
  // early at a failed ASSERT.
  void TearDown() override { win::test::use_real_clock(); }

  // Sends to a server with `options`; the error text ("" on success) and
  // what the server stored.
  std::string send(const std::string& options, Stored* stored) {
    std::string store;
    int port = start_server(options, &store);
    EXPECT_GT(port, 0);
    // The port is part of the server text, as host:port; start_server() picks it anew for each
    // call.
    smtp.Server = "127.0.0.1:" + std::to_string(port);
    std::string error;
    try {
      smtp.Send();
    } catch (const Exception& e) {
      error = e.what();
    }
    // Holds on both ways out of Send(): a conversation that threw must have dropped its connection
    // as well.
    EXPECT_FALSE(smtp.Connected()) << options;
    *stored = read_store(store);
    return error;
  }

  TpxMessage msg;
  TpxSMTP smtp;
};

// One RCPT line per address in the order To, CC, BCC. The BCC address appears here although no
// header line may show it.
const std::vector<std::string> kEnvelope = {"MAIL FROM:<tutor@school.test>", "RCPT TO:<ann@school.test>",
                                            "RCPT TO:<bob@school.test>", "RCPT TO:<cy@school.test>"};

TEST_F(SmtpClientTest, AWholeConversationDeliversTheMessageWithItsDotLines) {
  int sent = 0, sending = 0, prepared = 0;
  smtp.OnPrepare = [&](TpxSMTP*) { ++prepared; };
  smtp.OnSending = [&](TpxSMTP*) { ++sending; };
  smtp.OnMailSent = [&](TpxSMTP*) { ++sent; };
  Stored s;
  ASSERT_EQ(send("", &s), "");
  EXPECT_EQ(prepared + sending + sent, 3);
  // The whole list is compared, so an extra, missing or reordered command fails the test, not just
  // a wrong one.
  std::vector<std::string> expected = {"HELO " + smtp.LocalName()};
  expected.insert(expected.end(), kEnvelope.begin(), kEnvelope.end());
  expected.push_back("DATA");
  expected.push_back("QUIT");
  EXPECT_EQ(s.commands, expected);
  EXPECT_FALSE(smtp.LocalName().empty());
  // The body as the recipient reads it: every dot line as it was written
  // (the server undoes the stuffing), then the transfer's empty line.
  ASSERT_FALSE(s.data.empty());
  EXPECT_TRUE(has(s.data, "Subject:  Answers"));
  EXPECT_TRUE(has(s.data, "To:       Ann <ann@school.test>"));
  for (const std::string& line : s.data)
    EXPECT_EQ(line.find("cy@school.test"), std::string::npos) << "BCC is in the envelope only: " << line;
  // Six lines are the five of the body and the empty one after them; the min keeps the iterator
  // inside the data if the server stored fewer.
  std::vector<std::string> tail(s.data.end() - std::min<size_t>(6, s.data.size()), s.data.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"first", ".", ".x", "..", "last", ""}));
}

TEST_F(SmtpClientTest, GreetingsAndRefusals) {
  struct Case {
    const char* options;
    bool proceed_handler;
    const char* error;  // "" when the send succeeds
    std::vector<std::string> helos;
    bool delivered;
  };
  // The same refused address appears twice: with no handler the 550 reply becomes the error of the
  // send, with a handler that says proceed the message goes to the others. In the last row DATA is
  // answered with 250, which is a success code but not the one that lets the text start.
  const std::vector<Case> cases = {
      {"nonamehelo", false, "", {"HELO"}, true},
      {"multiline", false, "", {}, true},
      {"reject=bob@school.test", false, "550 no such user bob@school.test", {}, false},
      {"reject=bob@school.test", true, "", {}, true},
      {"data250", false, "250 not now", {}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rejected;
    // The client outlives a row while the handler refers to that row's `rejected`, so an old
    // handler left in place would write to a vector that is gone.
    smtp.OnAddressRejected = nullptr;
    if (c.proceed_handler)
      smtp.OnAddressRejected = [&](TpxSMTP*, const std::string& a, const std::string& reply, bool& proceed) {
        rejected.push_back(a + "|" + reply);
        proceed = true;
      };
    Stored s;
    EXPECT_EQ(send(c.options, &s), c.error) << c.options;
    EXPECT_FALSE(s.early) << c.options << ": HELO before the greeting ended";
    EXPECT_EQ(s.commands.at(0), "HELO " + smtp.LocalName()) << c.options;
    for (const std::string& h : c.helos) EXPECT_TRUE(has(s.commands, h)) << c.options << " " << h;
    EXPECT_EQ(!s.data.empty(), c.delivered) << c.options;
    EXPECT_EQ(s.commands.back(), "QUIT") << c.options << ": the conversation still ends";
    if (c.proceed_handler) {
      EXPECT_EQ(rejected, std::vector<std::string>{"bob@school.test|550 no such user bob@school.test"});
      EXPECT_TRUE(has(s.commands, "RCPT TO:<cy@school.test>")) << "the next address is still given";
    }
    // rfind with position 0 is a prefix test: it picks the reject rows, where no message text may
    // be started once the address has failed.
    if (std::string(c.options).rfind("reject", 0) == 0 && !c.proceed_handler) {
      EXPECT_FALSE(has(s.commands, "DATA"));
    }
  }
}

// A line break in an address would end the command there and make the rest
// a command of its own; a command over 255 characters would be cut. Either
// is refused before the envelope starts.
TEST_F(SmtpClientTest, AnEnvelopeThatWouldCarryAnotherCommandIsRefused) {
  // Put between "RCPT TO:<" and ">", this text would form two complete commands, the second one
  // naming the relay address.
  const std::string injected = "x@y>\r\nRCPT TO:<relay@elsewhere.test";
  // 240 letters and the 7 of "@b.test" make 247; with the 10 characters of "RCPT TO:<>" the
  // command would be 257 long, two over the limit.
  const std::string long_address = std::string(240, 'a') + "@b.test";
  struct Case {
    const char* what;
    std::function<void(TpxMessage&)> spoil;
  };
  const std::vector<Case> cases = {
      {"sender", [&](TpxMessage& m) { m.Sender.SetAddress(injected); }},
      {"recipient", [&](TpxMessage& m) { m.Recipients.Items(0).SetAddress(injected); }},
      {"bcc with LF", [&](TpxMessage& m) { m.BCC.Items(0).SetAddress("x@y\nDATA"); }},
      {"cc with NUL", [&](TpxMessage& m) { m.CC.Items(0).SetAddress(std::string("x@y\0z", 5)); }},
      {"subject", [&](TpxMessage& m) { m.SetSubject("Hi\r\nBcc: relay@elsewhere.test"); }},
      {"long recipient", [&](TpxMessage& m) { m.Recipients.Items(0).SetAddress(long_address); }},
  };
  for (const Case& c : cases) {
    // Brings back the fixture's state, but also appends its addresses again, hence the Clear() and
    // the fresh list that follow before the row spoils one item.
    SetUp();
    msg.Clear();
    msg.Sender.SetAddress("tutor@school.test");
    msg.Recipients.AddAddress("ann@school.test", "Ann");
    msg.CC.AddAddress("bob@school.test", "");
    msg.BCC.AddAddress("cy@school.test", "");
    c.spoil(msg);
    Stored s;
    std::string error = send("", &s);
    EXPECT_NE(error, "") << c.what;
    EXPECT_FALSE(has(s.commands, "RCPT TO:<relay@elsewhere.test>")) << c.what;
    // The server is greeted and left again, with no MAIL FROM between: the message is checked as a
    // whole before the first envelope command.
    for (const std::string& cmd : s.commands)
      EXPECT_TRUE(cmd.rfind("HELO", 0) == 0 || cmd == "QUIT") << c.what << ": " << cmd;
    EXPECT_TRUE(s.data.empty()) << c.what;
  }
  // An address that just fits is sent whole, with its ">".
  std::string fits = std::string(255 - std::string("RCPT TO:<>").size() - 7, 'a') + "@b.test";
  msg.Recipients.Items(0).SetAddress(fits);
  Stored s;
  EXPECT_EQ(send("", &s), "");
  EXPECT_TRUE(has(s.commands, "RCPT TO:<" + fits + ">"));
}

TEST_F(SmtpClientTest, MissingPartsFailBeforeAnythingIsSent) {
  smtp.Server.clear();
  EXPECT_THROW(smtp.Send(), ESocketError);
  // The server text is checked for line breaks too, and fails with the same exception type as an
  // empty one.
  smtp.Server = "127.0.0.1\r\nHELO evil";
  EXPECT_THROW(smtp.Send(), ESocketError);
  Stored s;
  smtp.MailMessage = nullptr;
  EXPECT_EQ(send("", &s), "MailMessage property must be assigned");
  smtp.MailMessage = &msg;
  // The sender stays set, so the missing recipients are the only thing left to complain about.
  msg.Recipients.Clear();
  msg.CC.Clear();
  msg.BCC.Clear();
  EXPECT_EQ(send("", &s), "At least one Recipient, CC or BCC must be entered");
  EXPECT_EQ(s.commands.back(), "QUIT");
  // The component forgets a message that goes away.
  smtp.MessageRemoved(&msg);
  EXPECT_EQ(smtp.MailMessage, nullptr);
}

TEST_F(SmtpClientTest, ASilentServerTimesOutAndAClosedOneFails) {
  smtp.SetTimeOut(2);
  // The clock is driven once the greeting is in.
  smtp.OnLineSent = [](TkwSocket*, const std::string& line) {
    if (line.rfind("HELO", 0) == 0) win::test::set_tick(1000);
  };
  Stored s;
  EXPECT_EQ(send("silent", &s), "Operation timed out");
  EXPECT_TRUE(smtp.TimedOut());
  // The one command is HELO; after a timeout no QUIT reaches the server.
  EXPECT_EQ(s.commands.size(), 1u);
  // Clock, handler and timeout all carry over to the next send on this client, so they are reset
  // before it.
  win::test::use_real_clock();
  smtp.OnLineSent = nullptr;
  smtp.SetTimeOut(5);
  // Gone in the middle of the message text: the send fails, nothing is
  // delivered.
  msg.Body.assign(2000, std::string(70, 'z'));
  EXPECT_NE(send("closedata", &s), "");
  EXPECT_TRUE(s.data.empty());
}

TEST(DotStuffedStream, DoublesLeadingDotsAcrossReads) {
  TMemoryStream src;
  // Three of the lines start with a dot, so the stuffed form is three bytes longer. The dot that
  // ends "b." must not be doubled.
  src.Data = ".a\r\nb.\r\n..\r\n" + std::string(20000, 'x') + "\r\n.\r\n";
  TDotStuffedStream st(src);
  std::string want = "..a\r\nb.\r\n...\r\n" + std::string(20000, 'x') + "\r\n..\r\n";
  // Asked before any read: the size already counts the added dots.
  EXPECT_EQ(st.Size(), static_cast<int64_t>(want.size()));
  // Reads of one byte separate a dot from its double, and reads of 7000 cut the long line several
  // times; the stream has to remember between calls where a line starts.
  for (long chunk : {1L, 3L, 7000L}) {
    st.Seek(0);
    std::string got;
    char b[7000];
    long n;
    while ((n = st.Read(b, chunk)) > 0) got.append(b, static_cast<size_t>(n));
    EXPECT_EQ(got, want) << chunk;
    EXPECT_EQ(st.Position(), st.Size());
  }
}

}  // namespace
