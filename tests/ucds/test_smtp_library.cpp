// The mail library through its exports, loaded as the host loads it, with
// a window standing in for the presentation window that records each
// variable assignment, against the loopback SMTP server of the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "smtp_test_server.h"
#include "ucds_test_util.h"
#include "win/dialogs.h"
#include "win/resource.h"

using namespace smtp_test;
using ucds_test::Recorder;

namespace {

using SendFn = int16_t (*)(const UcdHostBlock*, const char*, const char*, const char*, const char*,
                           const char*, const char*);
using NoArgFn = int16_t (*)();

constexpr char kCancelled[] = "Error. Operation cancelled";
using Sets = std::vector<std::pair<std::string, std::string>>;

class SmtpLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = ucds_test::load("smtp.u32");
    ASSERT_TRUE(lib);
    send_fn = ucds_test::entry<SendFn>(lib, "qzSend");
    ASSERT_TRUE(send_fn);
    block.window = static_cast<uint32_t>(recorder.handle());
    Recorder::clear();
  }
  void TearDown() override { win::FreeLibrary(lib); }

  // qzSend to a server with `options` ("none" for no server at all, the
  // server text then taken as given).
  int16_t send(const std::string& options, std::string server, const char* from, const char* to,
               const char* subject, const char* body, Stored* stored, const char* variable = "Result") {
    std::string store;
    if (options != "none") {
      int port = start_server(options, &store);
      EXPECT_GT(port, 0);
      server += std::to_string(port);
    }
    int16_t r = send_fn(&block, server.c_str(), from, to, subject, body, variable);
    if (!store.empty()) *stored = read_store(store);
    return r;
  }

  win::HMODULE lib{};
  SendFn send_fn = nullptr;
  Recorder recorder;
  UcdHostBlock block{20, 0, 1, 0, 0};
};

TEST_F(SmtpLibrary, DeclaresItsFourFunctionsInOrder) {
  const win::HRSRC list = win::FindResourceA(lib, win::MAKEINTRESOURCE(1), "DLL_HEADER");
  ASSERT_TRUE(list);
  const char* p = static_cast<const char*>(win::LockResource(win::LoadResource(lib, list)));
  std::vector<std::string> names;
  for (; *p; p += std::strlen(p) + 1) names.push_back(p);
  EXPECT_EQ(names, (std::vector<std::string>{"qzHasWinsock", "qzImportText", "qzSend", "qzAbout"}));
  struct Want {
    const char* name;
    const char* result;
    const char* args;
  };
  for (const Want& w : {Want{"qzHasWinsock", "I", "V"}, Want{"qzImportText", "S", "S"},
                        Want{"qzSend", "I", "ASSSSSS"}, Want{"qzAbout", "I", "V"}}) {
    const win::HRSRC r = win::FindResourceA(lib, w.name, "DLL_HEADER");
    ASSERT_TRUE(r) << w.name;
    const char* f = static_cast<const char*>(win::LockResource(win::LoadResource(lib, r)));
    f += std::strlen(f) + 1;
    EXPECT_STREQ(f, w.result) << w.name;
    f += std::strlen(f) + 1;
    EXPECT_STREQ(f, w.args) << w.name;
    EXPECT_TRUE(ucds_test::entry<NoArgFn>(lib, w.name)) << w.name;
  }
  EXPECT_EQ(ucds_test::entry<NoArgFn>(lib, "qzHasWinsock")(), 1);
}

TEST_F(SmtpLibrary, ASentMessageReadsAsWrittenAndTheVariableSaysSo) {
  Stored s;
  ASSERT_EQ(send("", "127.0.0.1:", "tutor@school.test", "ann@school.test", "Quiz 3",
                 "Answer one\r\n.\r\n.hidden\nlast\rend", &s),
            1);
  EXPECT_EQ(Recorder::sets(), (Sets{{"Result", ""}, {"Result", "Message sent"}}));
  EXPECT_TRUE(has(s.commands, "MAIL FROM:<tutor@school.test>"));
  EXPECT_TRUE(has(s.commands, "RCPT TO:<ann@school.test>"));
  EXPECT_EQ(s.fields["From"], "<tutor@school.test>");
  EXPECT_EQ(s.fields["To"], "<ann@school.test>");
  EXPECT_EQ(s.fields["Subject"], "Quiz 3");
  EXPECT_EQ(s.fields["Content-Type"], "text/plain; charset=\"us-ascii\"");
  EXPECT_EQ(s.fields["Content-Transfer-Encoding"], "7bit");
  ASSERT_GE(s.body.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(s.body.begin(), s.body.begin() + 5),
            (std::vector<std::string>{"Answer one", ".", ".hidden", "last", "end"}));
}

// Every failure ends in the one text and result 0; what the piece gave
// that would end a command or header early never reaches the server.
TEST_F(SmtpLibrary, FailuresAndRefusedTexts) {
  struct Case {
    const char* what;
    const char* options;
    const char* server;
    const char* from;
    const char* to;
    const char* subject;
    Sets sets;
    std::vector<std::string> commands;  // what the server got ({} none)
  };
  const Sets once = {{"Result", ""}, {"Result", kCancelled}};
  const std::vector<std::string> greeted_only = {"QUIT"};
  const std::string long_to = std::string(250, 'a') + "@s.test";
  const std::vector<Case> cases = {
      {"empty to", "", "127.0.0.1:", "t@s.test", "", "S", once, greeted_only},
      {"empty return address", "", "127.0.0.1:", "", "a@s.test", "S", once, greeted_only},
      // The socket layer reports through its error handler too.
      {"empty server",
       "none",
       "",
       "t@s.test",
       "a@s.test",
       "S",
       {{"Result", ""}, {"Result", kCancelled}, {"Result", kCancelled}},
       {}},
      {"refused recipient",
       "reject=a@s.test",
       "127.0.0.1:",
       "t@s.test",
       "a@s.test",
       "S",
       once,
       {"MAIL FROM:<t@s.test>", "RCPT TO:<a@s.test>", "QUIT"}},
      {"CR LF in to", "", "127.0.0.1:", "t@s.test", "a@s.test>\r\nRCPT TO:<relay@x.test", "S", once, {}},
      {"LF in return address",
       "",
       "127.0.0.1:",
       "t@s.test\nRCPT TO:<relay@x.test>",
       "a@s.test",
       "S",
       once,
       {}},
      {"CR LF in subject", "", "127.0.0.1:", "t@s.test", "a@s.test", "S\r\nBcc: relay@x.test", once, {}},
      {"LF in server", "none", "127.0.0.1\nx", "t@s.test", "a@s.test", "S", once, {}},
      {"to past the command's length", "", "127.0.0.1:", "t@s.test", long_to.c_str(), "S", once, {}},
  };
  for (const Case& c : cases) {
    Recorder::clear();
    Stored s;
    EXPECT_EQ(send(c.options, c.server, c.from, c.to, c.subject, "body", &s), 0) << c.what;
    EXPECT_EQ(Recorder::sets(), c.sets) << c.what;
    std::vector<std::string> got;
    for (const std::string& cmd : s.commands)
      if (cmd.rfind("HELO", 0) != 0) got.push_back(cmd);
    EXPECT_EQ(got, c.commands) << c.what;
    EXPECT_TRUE(s.data.empty()) << c.what;
  }
}

// A second send from a timer while the first waits for the server: it is
// refused in its own variable, and the first goes on undisturbed.
SendFn g_send = nullptr;
const UcdHostBlock* g_block = nullptr;
int16_t g_nested = -1;
void nested_send(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
  win::KillTimer(win::HWND(), id);
  g_nested = g_send(g_block, "127.0.0.1:1", "x@s.test", "y@s.test", "other", "other", "Second");
}

TEST_F(SmtpLibrary, ASendWhileOneWaitsIsRefusedAndAnOverlongNameToo) {
  g_send = send_fn;
  g_block = &block;
  g_nested = -1;
  win::SetTimer(win::HWND(), 0, 20, nested_send);
  Stored s;
  // The server pauses inside its greeting, so the timer comes during it.
  EXPECT_EQ(send("multiline", "127.0.0.1:", "tutor@school.test", "ann@school.test", "Quiz", "text", &s), 1);
  EXPECT_EQ(g_nested, 0);
  EXPECT_EQ(Recorder::sets(), (Sets{{"Result", ""}, {"Second", kCancelled}, {"Result", "Message sent"}}));
  EXPECT_FALSE(has(s.commands, "RCPT TO:<y@s.test>"));
  EXPECT_TRUE(has(s.commands, "RCPT TO:<ann@school.test>"));

  Recorder::clear();
  const std::string name(256, 'v');
  EXPECT_EQ(send("none", "127.0.0.1:1", "t@s.test", "a@s.test", "S", "b", &s, name.c_str()), 0);
  EXPECT_EQ(Recorder::sets(), (Sets{{name, kCancelled}}));
}

// The About box is the library's own dialog; OK closes it and the call
// answers 1.
void press_ok(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
  win::HWND about = win::FindWindowA(nullptr, "About Postwise for Quillon");
  if (!about) return;
  win::KillTimer(win::HWND(), id);
  win::SendMessageA(about, win::WM_COMMAND, win::IDOK, 0);
}

TEST_F(SmtpLibrary, TheAboutBoxShowsAndCloses) {
  win::SetTimer(win::HWND(), 0, 10, press_ok);
  EXPECT_EQ(ucds_test::entry<NoArgFn>(lib, "qzAbout")(), 1);
  EXPECT_FALSE(win::FindWindowA(nullptr, "About Postwise for Quillon"));
}

}  // namespace
