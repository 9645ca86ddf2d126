// The FTP library through its exports, loaded as the host loads it and
// polled as a piece polls it (the queue pumped between FtpStatus calls),
// against pyftpdlib and against the scripted server of odd replies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ftp_harness.h"
#include "test_folder.h"
#include "win/kernel_testing.h"
#include "win/resource.h"
#include "win/winsock.h"

namespace {

namespace fs = std::filesystem;
using ftp_test::Library;
using ftp_test::Server;
using ftp_test::win_path;

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class FtpLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("q5-ftp" + test_folder_suffix());
    fs::remove_all(dir);
    fs::create_directories(dir / "served");
    fs::create_directories(dir / "local");
    sockets_before = win::test::open_socket_count();
  }
  void TearDown() override {
    ftp.unload();
    win::test::use_real_clock();
    win::test::reset_drives();
    EXPECT_EQ(win::test::open_socket_count(), sockets_before) << "unloading closes every session";
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void load(const char* drive = "C:") {
    ASSERT_TRUE(ftp.load(win_path(fs::path(Q5_UCDS_DIR) / "ftp.u32", drive)));
  }
  // A session logged in to pyftpdlib over dir/served.
  int32_t connected(Server* server) {
    if (!ftp.lib) load();
    EXPECT_TRUE(server->start("pyftpdlib", dir / "served"));
    const int32_t id = ftp.Open();
    EXPECT_GE(id, 1);
    EXPECT_EQ(ftp.Connect(id, "127.0.0.1", server->port_text().c_str(), "u", "p"), 1);
    EXPECT_EQ(ftp.wait(id), 0);
    return id;
  }
  // A session logged in to a scripted server.
  int32_t scripted(Server* server, const std::string& scenario, int32_t want = 0) {
    if (!ftp.lib) load();
    EXPECT_TRUE(server->start(scenario));
    const int32_t id = ftp.Open();
    EXPECT_EQ(ftp.Connect(id, "127.0.0.1", server->port_text().c_str(), "u", "p"), 1);
    if (want != 1) {
      EXPECT_EQ(ftp.wait(id), want);
    }
    return id;
  }
  std::string local(const char* name) const { return win_path(dir / "local" / name); }

  fs::path dir;
  Library ftp;
  int sockets_before = 0;
};

TEST_F(FtpLibrary, DeclaresItsNineteenFunctionsInOrder) {
  load();
  const win::HRSRC list = win::FindResourceA(ftp.lib, win::MAKEINTRESOURCE(1), "DLL_HEADER");
  ASSERT_TRUE(list);
  const char* p = static_cast<const char*>(win::LockResource(win::LoadResource(ftp.lib, list)));
  std::vector<std::string> names;
  for (; *p; p += std::strlen(p) + 1) names.push_back(p);
  struct Want {
    const char* name;
    const char* result;
    const char* args;
    bool async;
  };
  const std::vector<Want> want = {
      {"FtpOpen", "L", "V", false},
      {"FtpClose", "L", "L", false},
      {"FtpConnect", "L", "LSSSS", true},
      {"FtpDisconnect", "L", "L", true},
      {"FtpRetrieve", "L", "LSS", true},
      {"FtpStore", "L", "LSS", true},
      {"FtpAppend", "L", "LSS", true},
      {"FtpDelete", "L", "LS", true},
      {"FtpRename", "L", "LSS", true},
      {"FtpList", "L", "LS", true},
      {"FtpNameList", "L", "LS", true},
      {"FtpGetWorkingDir", "L", "L", true},
      {"FtpChangeWorkingDir", "L", "LS", true},
      {"FtpChangeParentDir", "L", "L", true},
      {"FtpRemoveDir", "L", "LS", true},
      {"FtpMakeDir", "L", "LS", true},
      {"FtpAbort", "L", "L", true},
      {"FtpStatus", "L", "L", false},
      {"FtpResult", "S", "L", false},
  };
  ASSERT_EQ(names.size(), want.size());
  const std::string tail =
      "This is an asynchronous function.  If the return value is 1, then FtpStatus must be called to "
      "determine "
      "when the function is complete.";
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(names[i], want[i].name);
    const win::HRSRC r = win::FindResourceA(ftp.lib, want[i].name, "DLL_HEADER");
    ASSERT_TRUE(r) << want[i].name;
    const char* f = static_cast<const char*>(win::LockResource(win::LoadResource(ftp.lib, r)));
    f += std::strlen(f) + 1;
    EXPECT_STREQ(f, want[i].result) << want[i].name;
    f += std::strlen(f) + 1;
    EXPECT_STREQ(f, want[i].args) << want[i].name;
    f += std::strlen(f) + 1;
    const std::string help = f;
    const std::string bare = std::string(want[i].name).substr(3);
    EXPECT_NE(help.substr(0, help.find("\r\n")).find(want[i].name), std::string::npos) << help;
    EXPECT_EQ(help.size() > tail.size() && help.compare(help.size() - tail.size(), tail.size(), tail) == 0,
              want[i].async)
        << want[i].name;
  }
}

// The main road: every operation against a real server, files compared
// byte for byte.
TEST_F(FtpLibrary, EveryOperationAgainstARealServer) {
  Server server;
  const int32_t id = connected(&server);
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  write_file(dir / "local" / "up.bin", bytes);
  write_file(dir / "local" / "more.bin", "tail\r\n");

  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "/");
  EXPECT_EQ(ftp.MakeDir(id, "work"), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_TRUE(fs::is_directory(dir / "served" / "work"));
  EXPECT_EQ(ftp.ChangeWorkingDir(id, "work"), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "/work");

  EXPECT_EQ(ftp.Store(id, "up.bin", local("up.bin").c_str()), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_TRUE(read_file(dir / "served" / "work" / "up.bin") == bytes);
  EXPECT_EQ(ftp.Append(id, "up.bin", local("more.bin").c_str()), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_TRUE(read_file(dir / "served" / "work" / "up.bin") == bytes + "tail\r\n");

  EXPECT_EQ(ftp.Retrieve(id, "up.bin", local("down.bin").c_str()), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_TRUE(read_file(dir / "local" / "down.bin") == bytes + "tail\r\n");
  EXPECT_EQ(ftp.result(id), "");

  EXPECT_EQ(ftp.List(id, ""), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  const std::string listing = ftp.result(id);
  EXPECT_NE(listing.find("up.bin"), std::string::npos) << listing;
  EXPECT_EQ(listing.find('\n'), std::string::npos);

  EXPECT_EQ(ftp.Rename(id, "up.bin", "renamed.bin"), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  write_file(dir / "served" / "work" / "second.txt", "x");
  EXPECT_EQ(ftp.NameList(id, ""), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  // Names for programs: separated by carriage returns only.
  const std::string names = ftp.result(id);
  EXPECT_TRUE(names == "renamed.bin\rsecond.txt\r" || names == "second.txt\rrenamed.bin\r") << names;

  EXPECT_EQ(ftp.Delete(id, "renamed.bin"), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_FALSE(fs::exists(dir / "served" / "work" / "renamed.bin"));
  EXPECT_EQ(ftp.Delete(id, "second.txt"), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.ChangeParentDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.RemoveDir(id, "work"), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_FALSE(fs::exists(dir / "served" / "work"));

  // A file the server lacks: -4 once the abort that follows is answered,
  // and the session goes on.
  EXPECT_EQ(ftp.Delete(id, "missing.txt"), 1);
  EXPECT_EQ(ftp.wait(id), -4);
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);

  EXPECT_EQ(ftp.Disconnect(id), 1);
  EXPECT_EQ(ftp.wait(id), -3);
  EXPECT_EQ(ftp.Close(id), 0);
  EXPECT_EQ(ftp.Status(id), -6);
}

// What each export answers by the session's state: not open, open but not
// connected, connected (then its final status), busy with another call.
TEST_F(FtpLibrary, ExportsBySessionState) {
  Server server;
  const int32_t id = connected(&server);
  const int32_t unconnected = ftp.Open();
  ASSERT_GE(unconnected, 1);
  const int32_t never = unconnected == 16 ? 15 : unconnected + 1;  // no session there
  write_file(dir / "local" / "f.txt", "data");
  write_file(dir / "served" / "gone.txt", "x");
  struct Row {
    const char* what;
    std::function<int32_t(int32_t)> call;
    int32_t connected_final;
  };
  const std::string f = local("f.txt");
  const std::string g = local("g.txt");
  const std::vector<Row> rows = {
      {"Retrieve", [&](int32_t i) { return ftp.Retrieve(i, "gone.txt", g.c_str()); }, 0},
      {"Store", [&](int32_t i) { return ftp.Store(i, "f.txt", f.c_str()); }, 0},
      {"Append", [&](int32_t i) { return ftp.Append(i, "f.txt", f.c_str()); }, 0},
      {"Rename", [&](int32_t i) { return ftp.Rename(i, "f.txt", "h.txt"); }, 0},
      {"Delete", [&](int32_t i) { return ftp.Delete(i, "h.txt"); }, 0},
      {"Delete missing", [&](int32_t i) { return ftp.Delete(i, "h.txt"); }, -4},
      {"List", [&](int32_t i) { return ftp.List(i, ""); }, 0},
      {"NameList", [&](int32_t i) { return ftp.NameList(i, ""); }, 0},
      {"MakeDir", [&](int32_t i) { return ftp.MakeDir(i, "d"); }, 0},
      {"ChangeWorkingDir", [&](int32_t i) { return ftp.ChangeWorkingDir(i, "d"); }, 0},
      {"ChangeParentDir", [&](int32_t i) { return ftp.ChangeParentDir(i); }, 0},
      {"RemoveDir", [&](int32_t i) { return ftp.RemoveDir(i, "d"); }, 0},
      {"RemoveDir missing", [&](int32_t i) { return ftp.RemoveDir(i, "d"); }, -4},
      {"GetWorkingDir", [&](int32_t i) { return ftp.GetWorkingDir(i); }, 0},
      {"Abort", [&](int32_t i) { return ftp.Abort(i); }, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.call(0), -5) << r.what;
    EXPECT_EQ(r.call(17), -5) << r.what;
    EXPECT_EQ(r.call(never), -6) << r.what;
    EXPECT_EQ(r.call(unconnected), -3) << r.what;
    EXPECT_EQ(ftp.Status(unconnected), -3) << r.what;
    EXPECT_EQ(r.call(id), 1) << r.what;
    // Busy: a second call before the first completes changes nothing.
    EXPECT_EQ(ftp.GetWorkingDir(id), -1) << r.what;
    EXPECT_EQ(ftp.wait(id), r.connected_final) << r.what;
  }
  EXPECT_EQ(read_file(dir / "local" / "g.txt"), "x");
  EXPECT_EQ(ftp.Connect(id, "127.0.0.1", server.port_text().c_str(), "u", "p"), -2);
  EXPECT_EQ(ftp.Status(0), -5);
  EXPECT_EQ(ftp.Status(never), -6);
  EXPECT_EQ(ftp.Result(unconnected), 0u);
  EXPECT_EQ(ftp.Close(never), -6);
  EXPECT_EQ(ftp.Close(unconnected), 0);
}

// Texts that would end a command early and start another never reach the
// server; overlong ones neither.
TEST_F(FtpLibrary, LineBreaksAndOverlongTextsAreRefused) {
  Server server;
  const int32_t id = connected(&server);
  write_file(dir / "served" / "keep.txt", "keep");
  const std::string long_path(256, 'a');
  const std::string ok = local("x.txt");
  struct Row {
    const char* what;
    std::function<int32_t()> call;
  };
  const std::vector<Row> rows = {
      {"DELE in a path", [&] { return ftp.Delete(id, "x\r\nDELE keep.txt"); }},
      {"LF in a path", [&] { return ftp.RemoveDir(id, "x\nDELE keep.txt"); }},
      {"CR in a rename", [&] { return ftp.Rename(id, "keep.txt", "y\rDELE keep.txt"); }},
      {"LF in a retrieve", [&] { return ftp.Retrieve(id, "keep.txt\nDELE keep.txt", ok.c_str()); }},
      {"LF in a listing path", [&] { return ftp.List(id, ".\nDELE keep.txt"); }},
      {"256 characters", [&] { return ftp.ChangeWorkingDir(id, long_path.c_str()); }},
      {"empty path", [&] { return ftp.MakeDir(id, ""); }},
      {"null path", [&] { return ftp.Delete(id, nullptr); }},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.call(), -7) << r.what;
    EXPECT_EQ(ftp.Status(id), -7) << r.what;
  }
  EXPECT_EQ(read_file(dir / "served" / "keep.txt"), "keep");
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);

  // The login texts too: the session is reset, so nothing is connected.
  const int32_t other = ftp.Open();
  for (auto [user, password] : {std::pair{"u\r\nDELE keep.txt", "p"}, std::pair{"u", "p\nDELE keep.txt"}}) {
    EXPECT_EQ(ftp.Connect(other, "127.0.0.1", server.port_text().c_str(), user, password), -7);
    EXPECT_EQ(ftp.Status(other), -3);
  }
  EXPECT_EQ(ftp.Connect(other, "127.0.0.1", server.port_text().c_str(), nullptr, "p"), -7);
  EXPECT_EQ(ftp.Connect(other, std::string(128, 'h').c_str(), "21", "u", "p"), -7);
  EXPECT_EQ(read_file(dir / "served" / "keep.txt"), "keep");
}

TEST_F(FtpLibrary, ConnectEdgeCases) {
  Server server;
  const int32_t id = connected(&server);  // 331 then PASS
  // A wrong password: the session is reset, not left with -4.
  const int32_t refused = ftp.Open();
  EXPECT_EQ(ftp.Connect(refused, "127.0.0.1", server.port_text().c_str(), "u", "wrong"), 1);
  EXPECT_EQ(ftp.wait(refused), -3);
  // Abort while connecting: 0, and nothing is connected.
  const int32_t aborted = ftp.Open();
  EXPECT_EQ(ftp.Connect(aborted, "127.0.0.1", server.port_text().c_str(), "u", "p"), 1);
  EXPECT_EQ(ftp.Abort(aborted), 0);
  EXPECT_EQ(ftp.Status(aborted), -3);
  // A refused connection ends the connect (it used to stay running).
  int closed_port;
  {
    win::SOCKET s = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
    win::sockaddr_in a{};
    a.sin_family = win::AF_INET;
    a.sin_addr.s_addr = win::htonl(win::INADDR_LOOPBACK);
    ASSERT_EQ(win::bind(s, reinterpret_cast<const win::sockaddr*>(&a), sizeof a), 0);
    int len = sizeof a;
    win::getsockname(s, reinterpret_cast<win::sockaddr*>(&a), &len);
    closed_port = win::ntohs(a.sin_port);
    win::closesocket(s);
  }
  const int32_t nobody = ftp.Open();
  EXPECT_EQ(ftp.Connect(nobody, "127.0.0.1", std::to_string(closed_port).c_str(), "u", "p"), 1);
  EXPECT_EQ(ftp.wait(nobody), -3);
  EXPECT_EQ(ftp.Connect(nobody, "no-such-host.invalid", "21", "u", "p"), -15);
  EXPECT_EQ(ftp.Status(nobody), -3);
  // A port text that is no number is a service name.
  write_file(dir / "services", "q5-ftp-test " + server.port_text() + "/tcp\n");
  win::test::set_services_file((dir / "services").c_str());
  const int32_t by_name = ftp.Open();
  EXPECT_EQ(ftp.Connect(by_name, "127.0.0.1", "q5-ftp-test", "u", "p"), 1);
  EXPECT_EQ(ftp.wait(by_name), 0);
  win::test::set_services_file(nullptr);
  EXPECT_EQ(ftp.Close(by_name), 0);
  // Sixteen sessions at most.
  std::vector<int32_t> more;
  for (int i = 4; i < 16; ++i) more.push_back(ftp.Open());
  EXPECT_EQ(more.back(), 16);
  EXPECT_EQ(ftp.Open(), -9);
  EXPECT_EQ(ftp.Close(more.back()), 0);
  EXPECT_EQ(ftp.Open(), 16);
  // The first session was never disturbed.
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
}

// A retrieve writes beside its target and replaces it only when the whole
// file has come; names that are no regular files are refused.
TEST_F(FtpLibrary, RetrieveKeepsTheOldFileUnlessItSucceeds) {
  Server server;
  const int32_t id = connected(&server);
  write_file(dir / "local" / "old.txt", "old contents");
  EXPECT_EQ(ftp.Retrieve(id, "missing.txt", local("old.txt").c_str()), 1);
  EXPECT_EQ(ftp.wait(id), -4);
  EXPECT_EQ(read_file(dir / "local" / "old.txt"), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "local"), fs::directory_iterator()), 1)
      << "no temporary left behind";

  // Aborted half way: the same.
  // Large enough that the abort lands while it still streams, also under
  // the sanitizers.
  std::string big(64 << 20, 'b');
  write_file(dir / "served" / "big.bin", big);
  EXPECT_EQ(ftp.Retrieve(id, "big.bin", local("old.txt").c_str()), 1);
  // One message at a time until part of the file has come: a whole pump
  // can take in all of it on a loaded machine, and then there is nothing
  // left to abort.
  auto partly_come = [&] {
    for (const auto& e : fs::directory_iterator(dir / "local"))
      if (e.path().filename() != "old.txt" && e.is_regular_file() && e.file_size() > 0) return true;
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!partly_come() && std::chrono::steady_clock::now() < until) {
    win::MSG m;
    if (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(&m);
      win::DispatchMessageA(&m);
    } else {
      win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, 5, win::QS_ALLINPUT);
    }
  }
  ASSERT_EQ(ftp.Status(id), 1) << "the retrieve is still under way";
  EXPECT_EQ(ftp.Abort(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(read_file(dir / "local" / "old.txt"), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "local"), fs::directory_iterator()), 1);

  ASSERT_TRUE(win::test::make_host_fifo((dir / "local" / "pipe").c_str()));
  fs::create_directories(dir / "local" / "folder");
  for (const char* name : {"pipe", "folder"}) {
    EXPECT_EQ(ftp.Retrieve(id, "big.bin", local(name).c_str()), -14) << name;
    EXPECT_EQ(ftp.Status(id), -14) << name;
    EXPECT_EQ(ftp.Store(id, "x.bin", local(name).c_str()), -14) << name;
  }
  EXPECT_EQ(ftp.Store(id, "x.bin", local("absent.txt").c_str()), -14);
  EXPECT_EQ(ftp.Retrieve(id, "big.bin", win_path(dir / "no-folder" / "f").c_str()), -14);
  EXPECT_FALSE(fs::exists(dir / "served" / "x.bin"));
  EXPECT_EQ(ftp.Retrieve(id, "big.bin", local("old.txt").c_str()), 1);
  // The whole 64 MB through the test server can take far longer than a
  // reply on a loaded machine.
  EXPECT_EQ(ftp.wait(id, 300), 0);
  EXPECT_TRUE(read_file(dir / "local" / "old.txt") == big);
}

TEST_F(FtpLibrary, ALongListingIsCutAndTheRestDrained) {
  std::string name_tail(90, 'n');
  for (int i = 0; i < 400; ++i) write_file(dir / "served" / (std::to_string(1000 + i) + name_tail), "");
  Server server;
  const int32_t id = connected(&server);
  EXPECT_EQ(ftp.NameList(id, ""), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  const std::string names = ftp.result(id);
  // 29,999 bytes kept, less the line feeds taken out.
  const size_t lines = count(names, "\r");
  EXPECT_EQ(names.size() + lines, 29999u);
  EXPECT_LT(lines, 400u);
  // The rest was read off, so the session goes on in step.
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "/");
}

// Odd but lawful replies of the scripted server.
TEST_F(FtpLibrary, MultiLineRepliesCompleteOnlyAtTheirLastLine) {
  Server server;
  const int32_t id = scripted(&server, "multiline", 1);
  for (int i = 0; i < 20; ++i) Library::pump();
  EXPECT_EQ(ftp.Status(id), 1) << "230- lines do not end the login";
  server.go();
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "/a \"quoted\" dir");
  EXPECT_EQ(ftp.Disconnect(id), 1);
  EXPECT_EQ(ftp.wait(id), -3);
  const std::string log = server.log();
  EXPECT_EQ(log.find("E early"), std::string::npos) << log;
  EXPECT_EQ(count(log, "C USER u"), 1u) << log;
  EXPECT_EQ(count(log, "C PASS p"), 1u) << log;
}

TEST_F(FtpLibrary, RepliesSplitByteByByteAndTheEndOfDataInBothOrders) {
  for (const char* scenario : {"split", "226-before-close", "226-after-close"}) {
    Server server;
    const int32_t id = scripted(&server, scenario);
    EXPECT_EQ(ftp.GetWorkingDir(id), 1) << scenario;
    EXPECT_EQ(ftp.wait(id), 0) << scenario;
    EXPECT_EQ(ftp.result(id), "/a \"quoted\" dir") << scenario;
    EXPECT_EQ(ftp.List(id, ""), 1) << scenario;
    EXPECT_EQ(ftp.wait(id), 0) << scenario;
    EXPECT_EQ(ftp.result(id), "one.txt\rtwo.txt\r") << scenario;
    EXPECT_EQ(ftp.Retrieve(id, "f", local("f.txt").c_str()), 1) << scenario;
    EXPECT_EQ(ftp.wait(id), 0) << scenario;
    EXPECT_EQ(read_file(dir / "local" / "f.txt"), "file body\n") << scenario;
    EXPECT_EQ(ftp.Close(id), 0);
  }
}

TEST_F(FtpLibrary, A230ToUserNeedsNoPassword) {
  Server server;
  const int32_t id = scripted(&server, "nopass");
  EXPECT_EQ(ftp.Disconnect(id), 1);
  EXPECT_EQ(ftp.wait(id), -3);
  EXPECT_EQ(server.log().find("C PASS"), std::string::npos) << server.log();
}

// A server that refuses the abort sent after an error has still answered
// it: the session takes the next operation at once.
TEST_F(FtpLibrary, ARefusedAbortLeavesTheSessionReady) {
  Server server;
  const int32_t id = scripted(&server, "refuse-abort");
  EXPECT_EQ(ftp.Delete(id, "missing.txt"), 1);
  EXPECT_NE(ftp.wait(id), 0);
  for (int i = 0; i < 200 && server.log().find("E abort") == std::string::npos; ++i)
    ftp_test::Library::pump(5);
  ftp_test::Library::pump(50);
  EXPECT_EQ(ftp.GetWorkingDir(id), 1) << "not busy";
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "/a \"quoted\" dir");
}

// An error reply that answers nothing (a server timing out a finished
// session) leaves the finished operation's result alone.
TEST_F(FtpLibrary, AnUnaskedErrorReplyLeavesTheLastResult) {
  Server server;
  const int32_t id = scripted(&server, "late-error");
  EXPECT_EQ(ftp.GetWorkingDir(id), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  for (int i = 0; i < 200 && server.log().find("E late sent") == std::string::npos; ++i)
    ftp_test::Library::pump(5);
  ftp_test::Library::pump(50);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "/a \"quoted\" dir");
  EXPECT_EQ(server.log().find("E abort"), std::string::npos) << server.log();
}

// The data connection is taken only from the server's address.
TEST_F(FtpLibrary, ADataConnectionFromAnotherAddressIsTurnedAway) {
  Server server;
  const int32_t id = scripted(&server, "foreign");
  EXPECT_EQ(ftp.List(id, ""), 1);
  EXPECT_EQ(ftp.wait(id), 0);
  EXPECT_EQ(ftp.result(id), "one.txt\rtwo.txt\r");
  EXPECT_NE(server.log().find("E intruder closed"), std::string::npos) << server.log();
}

// A server that falls silent ends the operation after 60 s of the driven
// clock: a connect is reset, anything else ends in -10 with ABOR sent.
TEST_F(FtpLibrary, SilenceEndsTheOperation) {
  {
    Server server;
    const int32_t id = scripted(&server, "silent");
    EXPECT_EQ(ftp.GetWorkingDir(id), 1);
    win::test::set_tick(win::GetTickCount());
    for (int i = 0; i < 5; ++i) Library::pump(0);
    win::test::advance_tick(59000);
    EXPECT_EQ(ftp.Status(id), 1);
    win::test::advance_tick(2000);
    EXPECT_EQ(ftp.Status(id), -10);
    EXPECT_EQ(ftp.GetWorkingDir(id), -1) << "the abort is still on its way";
    // Its answer frees the session. (Back on the real clock, which shows an
    // earlier time: a clock set back ends nothing.)
    win::test::use_real_clock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int32_t r;
    while ((r = ftp.GetWorkingDir(id)) == -1 && std::chrono::steady_clock::now() < until) Library::pump();
    EXPECT_EQ(r, 1);
    EXPECT_NE(server.log().find("C ABOR"), std::string::npos) << server.log();
    EXPECT_EQ(ftp.Close(id), 0);
  }
  {
    Server server;
    const int32_t id = scripted(&server, "silent-greeting", 1);
    for (int i = 0; i < 5; ++i) Library::pump();
    EXPECT_EQ(ftp.Status(id), 1);
    win::test::set_tick(win::GetTickCount());
    win::test::advance_tick(60001);
    EXPECT_EQ(ftp.Status(id), -3);
  }
}

// With the marker in C:\ the trace has its three forms, and the password
// is nowhere in it.
TEST_F(FtpLibrary, TheTraceHasItsFormsAndNeverThePassword) {
  fs::create_directories(dir / "c");
  write_file(dir / "c" / "ftptrace.on", "");
  win::test::map_drive('C', (dir / "c").c_str());
  win::test::map_drive('D', "/");
  load("D:");
  Server server;
  ASSERT_TRUE(server.start("pyftpdlib", dir / "served"));
  const int32_t id = ftp.Open();
  EXPECT_EQ(ftp.Connect(id, "127.0.0.1", server.port_text().c_str(), "u", "p"), 1);
  int polls = 0;
  while (ftp.Status(id) == 1 && polls < 2000) {
    ++polls;
    Library::pump();
  }
  EXPECT_EQ(ftp.Status(id), 0);
  // A polling loop over nothing new writes FtpStatus once.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ftp.Status(id), 0);
  const int32_t refused = ftp.Open();
  EXPECT_EQ(ftp.Connect(refused, "127.0.0.1", server.port_text().c_str(), "u", "s3cret-word"), 1);
  EXPECT_EQ(ftp.wait(refused), -3);
  EXPECT_EQ(ftp.Disconnect(id), 1);
  EXPECT_EQ(ftp.wait(id), -3);
  ftp.unload();
  const std::string trace = read_file(dir / "c" / "ftptrace.txt");
  EXPECT_EQ(trace.rfind("Trace File of DIV.U32\n", 0), 0u) << trace;
  EXPECT_NE(trace.find("\n>>FtpConnect\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\n\tftpID = 1\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\n\tserver = '127.0.0.1'\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\n\tFtpCmdSend = 'USER u'\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("s3cret"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("PASS p"), std::string::npos) << trace;
  EXPECT_LT(count(trace, ">>FtpStatus"), static_cast<size_t>(polls) + 10);
}

TEST_F(FtpLibrary, UnloadingClosesEverySession) {
  Server server;
  connected(&server);
  ftp.Open();
  const int32_t busy = ftp.Open();
  EXPECT_EQ(ftp.Connect(busy, "127.0.0.1", server.port_text().c_str(), "u", "p"), 1);
  EXPECT_GT(win::test::open_socket_count(), sockets_before);
  ftp.unload();  // TearDown counts the sockets
  load();
  EXPECT_EQ(ftp.Open(), 1);
}

}  // namespace
