// The streaming servers' library: sessions, settings, request items, piece
// names, locks, the probability graph and whole requests of both servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "streaming/probgraph.h"
#include "streaming/strmbase.h"
#include "streaming/strmini.h"
#include "streaming/strmrd.h"
#include "streaming/strmsess.h"
#include "streaming/strmwr.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace fs = std::filesystem;
using namespace strm;

namespace {

// A file that cannot be opened reads as an empty string, so a test that means to tell missing from
// empty has to ask fs::exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the folders on the way and replaces an older file. The stream is a temporary that closes
// at the end of its statement, so the bytes are on disk when the next call looks for them.
void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The count is passed apart from the records so that a test can make the two disagree: a count of
// 2 with one record gives 16 bytes where 24 are announced.
std::string list_bytes(uint32_t sanity, int32_t count, const std::vector<StrmSession>& records) {
  std::string b;
  strm_put32(&b, sanity);
  strm_put32(&b, static_cast<uint32_t>(count));
  for (const StrmSession& s : records) {
    strm_put32(&b, s.id);
    strm_put32(&b, s.expiry);
  }
  return b;
}

// A graph stream: states by name, transitions {from, to, times, delay}.
std::string graph_bytes(const std::vector<std::string>& names, const std::vector<ProbTransition>& trans,
                        uint16_t version = 1) {
  // The header takes 6 bytes: marker, version and number of states. Each state follows as index,
  // name length and name without a terminator.
  std::string b;
  strm_put16(&b, 0xEDDE);
  strm_put16(&b, version);
  strm_put16(&b, static_cast<uint16_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    strm_put16(&b, static_cast<uint16_t>(i));
    strm_put16(&b, static_cast<uint16_t>(names[i].size()));
    b += names[i];
  }
  for (const ProbTransition& t : trans) {
    strm_put16(&b, t.from);
    strm_put16(&b, t.to);
    strm_put32(&b, t.times);
    strm_put32(&b, t.delay);
  }
  // Stands where the next transition's from index would be and ends the stream, so 0xFFFF can
  // never be a state index.
  strm_put16(&b, 0xFFFF);
  return b;
}

// The defaulted comparison lets whole vectors be compared, so the order of transitions counts as
// well as their values.
struct Edge {
  std::string from, to;
  uint32_t times, delay;
  bool operator==(const Edge&) const = default;
};

// The transitions of a stored graph by state name, in file order.
std::vector<Edge> edges_of(const std::string& file, std::vector<std::string>* names = nullptr) {
  // The library reads the file once to supply the state names; the transitions are then picked out
  // of the raw bytes by hand, since the graph object would not show their order in the file.
  ProbGraph g(kGraphBaseUrl, "", "");
  ByteStream s(file.data(), file.size());
  EXPECT_EQ(g.Read(&s, ProbGraph::kLoad), 0);
  std::vector<std::string> n;
  for (size_t i = 0; i < g.state_count(); ++i) n.push_back(g.RelativeName(g.state(i).name));
  if (names) *names = n;
  // File order is the order of the records after the states.
  std::vector<Edge> out;
  // Skips the 6 header bytes and, for each state, 4 bytes plus its name. With a.qgs and b.qgs the
  // transitions start at 6 + 9 + 9 = 24. This holds as long as the relative name is the name
  // stored in the file.
  size_t at = 6;
  for (const std::string& name : n) at += 4 + name.size();
  while (at + 2 <= file.size()) {
    // Goes through uint8_t because a plain char may be signed, and a byte such as 0xFF would
    // otherwise spread its sign over the high byte.
    auto u16 = [&](size_t p) { return uint16_t(uint8_t(file[p]) | (uint8_t(file[p + 1]) << 8)); };
    if (u16(at) == 0xFFFF) break;
    out.push_back(Edge{n[u16(at)], n[u16(at + 2)],
                       strm_get32(reinterpret_cast<const unsigned char*>(&file[at + 4])),
                       strm_get32(reinterpret_cast<const unsigned char*>(&file[at + 8]))});
    // One transition is 2 + 2 + 4 + 4 bytes.
    at += 12;
  }
  return out;
}

// Gives each test its own folder tree laid out like a server: settings, sessions and logs in prog,
// pieces in data. The helpers write the input files, run a whole request and read back what it
// left behind.
class StrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("strm-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             test_folder_suffix());
    fs::remove_all(root_);
    fs::create_directories(prog());
    fs::create_directories(data());
    // QUERY_STRING takes precedence over the request passed as an argument, so one left in the
    // environment would replace every request made here.
    unsetenv("QUERY_STRING");
  }
  void TearDown() override {
    // Done here as well as in the test, because a failed ASSERT leaves the test early and an armed
    // write fault would then hit the next one.
    win::test::clear_write_faults();
    fs::remove_all(root_);
  }
  fs::path prog() const { return root_ / "cgi-bin" / "strm" / "prog"; }
  fs::path data() const { return root_ / "cgi-bin" / "strm" / "data"; }
  // No such program file is created. Its path matters because the servers find the prog and data
  // folders from it.
  std::string program() const { return "C:" + (root_ / "cgi-bin" / "strmrd.exe").string(); }
  // Puts a drive letter before the host path. The server side opens files by this form, while the
  // helpers read the same files by their plain path.
  std::string win(const fs::path& p) const { return "C:" + p.string(); }
  std::string prog_w() const { return win(prog()) + "/"; }
  std::string data_w() const { return win(data()) + "/"; }

  void ini(const std::string& text) { spit(prog() / "strm.ini", text); }
  // Writes the records in the order given. Reading reverses them, so sessions() returns the last
  // one first.
  void list(const std::vector<StrmSession>& records) {
    spit(prog() / "sessions.lst", list_bytes(kSessionSanity, static_cast<int32_t>(records.size()), records));
  }
  std::vector<StrmSession> sessions() {
    MarkovSessionMgr m(prog_w());
    EXPECT_EQ(m.ReadAll(), 0);
    return m.sessions();
  }

  // A read request; the reply's code, message and file bytes.
  struct Reply {
    // Starts at a value that is no success, so a malformed reply cannot pass for code 0.
    uint16_t code = 0xFFFF;
    std::string message, body;
  };
  // Runs one request of the read server and takes its reply apart: header text, 4 bytes sanity, 2
  // bytes code, 2 bytes message length, message, piece bytes and a final newline. A false ok is
  // handed on to the server, which must then refuse the request.
  Reply read_request(const std::string& request, bool ok = true) {
    const fs::path out = root_ / "reply.bin";
    win::HANDLE h = win::CreateFileA(win(out).c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0,
                                     win::HANDLE());
    strmrd_run(program(), request, ok, h);
    win::CloseHandle(h);
    std::string r = slurp(out);
    const std::string head = "Content-Type: application/x-quillon-bin\n\n";
    Reply rep;
    // 9 is the least that follows the header: 4 + 2 + 2 bytes of fixed fields and the closing
    // newline.
    if (r.compare(0, head.size(), head) != 0 || r.size() < head.size() + 9 || r.back() != '\n') {
      ADD_FAILURE() << "malformed reply";
      return rep;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(r.data() + head.size());
    EXPECT_EQ(strm_get32(p), kSessionSanity);
    rep.code = uint16_t(p[4] | (p[5] << 8));
    uint16_t len = uint16_t(p[6] | (p[7] << 8));
    rep.message = r.substr(head.size() + 8, len);
    // Takes away the 8 bytes of fixed fields and the newline, hence 9. With no message, 19 bytes
    // after the header leave a body of 10.
    rep.body = r.substr(head.size() + 8 + len, r.size() - head.size() - 9 - len);
    return rep;
  }

  // A write request; the code its upload was dropped with. The reply must be
  // the fixed text every time.
  int write_request(const std::string& request, const std::string& body = std::string(), bool post = false) {
    const fs::path in = root_ / "body.bin", out = root_ / "wreply.txt";
    spit(in, body);
    win::HANDLE hin = win::CreateFileA(win(in).c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                       win::OPEN_EXISTING, 0, win::HANDLE());
    win::HANDLE hout = win::CreateFileA(win(out).c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                        0, win::HANDLE());
    // The method is given in lower case for a post, so these tests also rely on the server not
    // caring about its case. The length is passed as text.
    WriteEnv env{post ? "post" : "GET", std::to_string(body.size())};
    int code = strmwr_run("C:" + (root_ / "cgi-bin" / "strmwr.exe").string(), request, true, env, hin, hout);
    win::CloseHandle(hin);
    win::CloseHandle(hout);
    // The client gets the same text whether the upload was merged or dropped, so the returned
    // code, the files and the error log are what a test can judge by.
    EXPECT_EQ(slurp(out), std::string(kWriteReply));
    return code;
  }
  std::string errorlog() { return fs::exists(prog() / "errorlog.txt") ? slurp(prog() / "errorlog.txt") : ""; }

  fs::path root_;
};

// ---------------------------------------------------------------------------
// Request items, numbers, names and the request text

TEST(StrmItems, KeyValuePairsAndTheirLimits) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> items;
    bool ok;
  } cases[] = {
      {"id^12&total^4", {{"id", "12"}, {"total", "4"}}, true},
      {"noCaret&id^5", {{"", ""}, {"id", "5"}}, true},  // an item without "^" still moves the cursor
      {"a^b^c", {{"a", "b^c"}}, true},
      {"k^", {{"k", ""}}, true},
      {"k^&", {{"k", ""}}, true},
      {"k^0123456789", {{"k", "01234"}}, false},
      {"id^12&total^4", {{"id", "12"}, {"total", "4"}}, true},  // value past its buffer: cut and refused
  };
  for (const Case& c : cases) {
    const char* cursor = c.text;
    bool ok = true;
    std::vector<std::pair<std::string, std::string>> got;
    while (*cursor) {
      std::string k, v;
      // The call must stand left of the &&. The other way round, one failure would keep later
      // calls from running, the cursor would stay put and the loop would never end.
      ok = strm_parse_key_value(&cursor, &k, &v, 5, 5) && ok;
      got.emplace_back(k, v);
    }
    EXPECT_EQ(got, c.items) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  std::string k, v;
  // Both limits are 5 characters: "total" just fits as a key, a value of ten digits is cut to
  // "01234", and this key of seven is refused.
  const char* cursor = "longkey^1";
  EXPECT_FALSE(strm_parse_key_value(&cursor, &k, &v, 5, 5));
}

// The whole text must be one decimal number within int32. A lone sign, a leading blank, trailing
// letters and 2147483648, one past the top, are all refused.
TEST(StrmItems, Numbers) {
  int32_t v = 0;
  EXPECT_TRUE(strm_parse_long("-2147483648", &v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(strm_parse_long("2147483647", &v));
  for (const char* bad : {"", "-", "2147483648", "12x", " 1", "0x10", "99999999999999999999"}) {
    EXPECT_FALSE(strm_parse_long(bad, &v)) << bad;
  }
}

TEST(StrmItems, PieceNames) {
  // The extension may be in either case. "td" with a number is refused only at the top of the
  // folder, and only when digits follow, so a/td1.qgb and tdx.qgb pass.
  for (const char* good : {"story.qgb", "a/b-c_d.e.qgb", "X.QGB", "a/td1.qgb", "tdx.qgb"}) {
    EXPECT_TRUE(strm_piece_name_ok(good, 260)) << good;
  }
  // The chunk tests show the write server keeping unfinished uploads as "td" plus the session id,
  // for example td9.qgb. A client that could ask for td12.qgb by name would reach into another
  // session's upload.
  for (const char* bad : {"", ".qgb", "../prog/strm.ini", "../x.qgb", "a/../../x.qgb", "/etc/passwd",
                          "/x.qgb", "a//b.qgb", "./a.qgb", "a/./b.qgb", "C:x.qgb", "a\\b.qgb", "a b.qgb",
                          "story.qgb/", "story.txt", "td12.qgb", "probs1700000000_5.qgb", "x%2e.qgb"}) {
    EXPECT_FALSE(strm_piece_name_ok(bad, 260)) << bad;
  }
  EXPECT_FALSE(strm_piece_name_ok(std::string(300, 'a') + ".qgb", 260));
}

TEST_F(StrmTest, RequestTextFromQueryStringDecodedWithPlusKept) {
  std::string out;
  EXPECT_TRUE(strm_request_text("from-argv", 100, &out));
  EXPECT_EQ(out, "from-argv");
  // Escapes are decoded once: %5E becomes the caret that parts key and value. A plus stays a plus
  // since base64 data needs it, and broken escapes such as %zz or a short %4 are kept as they are.
  setenv("QUERY_STRING", "a%2Fb.qgb&id%5E7&data%5Eab+c%2B%3D%3D&x^%zz%4", 1);
  EXPECT_TRUE(strm_request_text("ignored", 100, &out));
  EXPECT_EQ(out, "a/b.qgb&id^7&data^ab+c+==&x^%zz%4");
  // A variable that is set but empty still wins over the argument.
  setenv("QUERY_STRING", "", 1);
  EXPECT_TRUE(strm_request_text("ignored", 100, &out));
  EXPECT_EQ(out, "");
  // A decoded zero byte would end a C string early, so "a.qgb%00.txt" could be checked as one name
  // and opened as another. The whole text is refused.
  setenv("QUERY_STRING", "a.qgb%00.txt", 1);
  EXPECT_FALSE(strm_request_text(nullptr, 100, &out));
  setenv("QUERY_STRING", std::string(200, 'a').c_str(), 1);
  EXPECT_FALSE(strm_request_text(nullptr, 100, &out));
  unsetenv("QUERY_STRING");
}

TEST(StrmItems, FoldersFromProgramPath) {
  StrmFolders f = strm_folders("C:\\srv\\cgi-bin\\strmrd.exe");
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.prog, "C:\\srv\\cgi-bin\\strm\\prog\\");
  EXPECT_EQ(f.data, "C:\\srv\\cgi-bin\\strm\\data\\");
  // A program path without a folder gives relative folders.
  EXPECT_EQ(strm_folders("strmrd.exe").prog, "strm\\prog\\");
  // A path too long for its limit clears ok, which a caller has to look at before using the
  // folders.
  EXPECT_FALSE(strm_folders("C:\\" + std::string(260, 'a') + "\\strmrd.exe").ok);
  EXPECT_EQ(strm_lock_name("C:\\d\\story.qgb"), "C:\\d\\story.lok");
}

// ---------------------------------------------------------------------------
// Settings

TEST(StrmSettingsFile, Entries) {
  // Keys and yes or no values match in any case, and # starts a comment that runs to the end of
  // the line. An error stops the reading but leaves the values set before it.
  struct Case {
    const char* text;
    int code;
    bool show, log;
    const char* message;  // null: the default
  } cases[] = {
      {"ShowGenericErrors = NO\nLogErrors=yes", 0, false, true, nullptr},
      {"# comment = here\nshowgenericerrors=No # trailing\n", 0, false, true, nullptr},
      {"GenericErrorMessage = \"Oops, code\"", 0, true, true, "Oops, code"},
      {"GenericErrorMessage=\"unclosed", STRM_ERR_INI_QUOTE, true, true, nullptr},
      {"LogErrors = NO\nShowErrors = NO", STRM_ERR_INI_SYNTAX, true, false, nullptr},  // earlier values stay
      {"LogErrors NO", STRM_ERR_INI_SYNTAX, true, true, nullptr},
      {"LogErrors = maybe", STRM_ERR_INI_SYNTAX, true, true, nullptr},
      {"LogErrors=", STRM_ERR_INI_SYNTAX, true, true, nullptr},
      {"= NO", STRM_ERR_INI_SYNTAX, true, true, nullptr},
  };
  for (const Case& c : cases) {
    StrmSettings s;
    EXPECT_EQ(strm_parse_settings(c.text, std::strlen(c.text), &s), c.code) << c.text;
    EXPECT_EQ(s.show_generic_errors, c.show) << c.text;
    EXPECT_EQ(s.log_errors, c.log) << c.text;
    EXPECT_EQ(s.generic_message, c.message ? c.message : StrmSettings().generic_message) << c.text;
    EXPECT_FALSE(s.has_anonymous_id);
  }
  StrmSettings s;
  const std::string anon = "AnonymousSessionID = -5";
  EXPECT_EQ(strm_parse_settings(anon.data(), anon.size(), &s), 0);
  EXPECT_TRUE(s.has_anonymous_id);
  EXPECT_EQ(s.anonymous_id, -5);
  // A message of 600 characters is no error; it is cut to 512.
  const std::string long_message = "GenericErrorMessage=\"" + std::string(600, 'm') + "\"";
  EXPECT_EQ(strm_parse_settings(long_message.data(), long_message.size(), &s), 0);
  EXPECT_EQ(s.generic_message.size(), 512u);
  std::string msg;
  EXPECT_TRUE(strm_error_message(1010, nullptr, &msg));
  EXPECT_EQ(msg, StrmSettings().generic_message + " 1010");
  EXPECT_LE(msg.size(), 512u);
  // The 512 limit holds for the finished text with the code, not just for the configured part: a
  // message that already fills it does not grow when " 1010" is to be added.
  EXPECT_TRUE(strm_error_message(1010, &s, &msg));
  EXPECT_EQ(msg.size(), 512u);
}

// An empty settings file counts as a failure just like a missing one and does not mean that the
// defaults apply. One valid line is enough.
TEST_F(StrmTest, SettingsFileMissingOrEmpty) {
  StrmSettings s;
  EXPECT_EQ(strm_read_settings(prog_w(), &s), STRM_ERR_INTERNAL);
  ini("");
  EXPECT_EQ(strm_read_settings(prog_w(), &s), STRM_ERR_INTERNAL);
  ini("LogErrors = NO");
  EXPECT_EQ(strm_read_settings(prog_w(), &s), 0);
  EXPECT_FALSE(s.log_errors);
}

// ---------------------------------------------------------------------------
// The session list

TEST(StrmSessionList, DamagedLists) {
  // A list shorter than its count or cut inside its 8-byte header is "short"; a wrong marker or a
  // negative count fails the sanity check. Bytes after the announced records are ignored.
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {
      {list_bytes(kSessionSanity, 2, {{1, 10}}), STRM_ERR_LIST_SHORT},
      {list_bytes(0x12345678, 0, {}), STRM_ERR_LIST_SANITY},
      {list_bytes(kSessionSanity, -1, {}), STRM_ERR_LIST_SANITY},
      {list_bytes(kSessionSanity, 0, {}).substr(0, 6), STRM_ERR_LIST_SHORT},
      {list_bytes(kSessionSanity, 1, {{1, 10}}) + "xyz", 0},
  };
  for (const Case& c : cases) {
    std::vector<StrmSession> out;
    EXPECT_EQ(
        MarkovSessionMgr::Parse(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &out),
        c.code);
  }
  std::vector<StrmSession> out;
  std::string two = list_bytes(kSessionSanity, 2, {{1, 10}, {2, 20}});
  ASSERT_EQ(MarkovSessionMgr::Parse(reinterpret_cast<const unsigned char*>(two.data()), two.size(), &out), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, 2u);  // read into the head: the file's reverse order
}

// The manager works on the list file at each call, so the steps depend on each other. Times are
// passed in as plain numbers, which makes expiry testable without waiting.
TEST_F(StrmTest, StartResumePurgeAndEnd) {
  MarkovSessionMgr m(prog_w());
  EXPECT_EQ(m.StartSession(1, nullptr, 1000), STRM_ERR_LIST_OPEN);  // no list: every request fails
  // At time 1000 session 7 has run out at 500 while session 8 is still live.
  list({{7, 500}, {8, 99999}});
  EXPECT_EQ(m.StartSession(9, nullptr, 1000), 0);
  // The expired session 7 went before 9 was added at the head.
  auto s = sessions();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].id, 8u);  // written in list order, read back reversed
  EXPECT_EQ(s[1].id, 9u);
  // A session lives 14400 seconds, four hours, from its last start. Starting it again at 2000
  // moves the end to 16400 and adds no second record.
  EXPECT_EQ(s[1].expiry, 1000u + 14400u);
  EXPECT_EQ(m.StartSession(9, nullptr, 2000), 0);
  s = sessions();
  ASSERT_EQ(s.size(), 2u);
  // Every read reverses the list, so the order flips at each write.
  EXPECT_EQ(s[0].id, 9u);
  EXPECT_EQ(s[0].expiry, 2000u + 14400u);

  // The anonymous id is accepted without ever being listed: starting and ending it both succeed
  // and the list keeps its two records.
  StrmSettings anon;
  anon.has_anonymous_id = true;
  anon.anonymous_id = -3;
  EXPECT_EQ(m.StartSession(-3, &anon, 2000), 0);
  EXPECT_EQ(sessions().size(), 2u);
  EXPECT_EQ(m.EndSession(-3, &anon), 0);
  // Without the settings, -3 is an ordinary id, and one that is not in the list.
  EXPECT_EQ(m.EndSession(-3, nullptr), STRM_ERR_NO_SESSION);
  EXPECT_EQ(m.EndSession(9, nullptr), 0);
  s = sessions();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].id, 8u);
  // The list is guarded by a lock file, which must be gone when the calls have returned, or the
  // next request would wait for it.
  EXPECT_FALSE(fs::exists(prog() / "sessions.lok"));
}

TEST_F(StrmTest, LiveSessionsAreCapped) {
  std::vector<StrmSession> many;
  // Ids start at 100 so that session 1 is certainly new, and all of them run out at 5000.
  for (uint32_t i = 0; i < kMaxLiveSessions; ++i) many.push_back({i + 100, 5000});
  list(many);
  MarkovSessionMgr m(prog_w());
  EXPECT_EQ(m.StartSession(1, nullptr, 1000), STRM_ERR_MEMORY);
  EXPECT_EQ(m.StartSession(100, nullptr, 1000), 0);  // a listed session still resumes
  EXPECT_EQ(m.StartSession(1, nullptr, 6000), 0);    // once they expire there is room
  // Session 100 was renewed at 1000 and so lives until 15400. At 6000 the others are purged, which
  // leaves 100 and the new session 1.
  EXPECT_EQ(sessions().size(), 2u);
}

// ---------------------------------------------------------------------------
// Lock files

TEST_F(StrmTest, LockIsExclusiveAndGivesUpAfterFortySeconds) {
  const std::string piece = data_w() + "story.qgb";
  win::HANDLE a = strm_acquire_lock(piece);
  ASSERT_NE(a, win::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(data() / "story.lok"));
  // Without the driven clock the second attempt would really take forty seconds.
  win::test::set_tick(1000);  // Sleep now advances the driven clock
  win::HANDLE b = strm_acquire_lock(piece);
  EXPECT_EQ(b, win::INVALID_HANDLE_VALUE);
  EXPECT_GE(win::GetTickCount() - 1000, 40000u);
  EXPECT_LT(win::GetTickCount() - 1000, 41000u);
  // Goes back to the real clock before the lock is used again, so later waits and tests do not run
  // on driven time.
  win::test::use_real_clock();
  strm_release_lock(piece, a);
  EXPECT_FALSE(fs::exists(data() / "story.lok"));
  b = strm_acquire_lock(piece);
  EXPECT_NE(b, win::INVALID_HANDLE_VALUE);
  strm_release_lock(piece, b);
}

// ---------------------------------------------------------------------------
// The probability graph

struct GraphFixture : StrmTest {
  // Loads the stored graph, adds an upload and writes the result back to the same file. An empty
  // old_file leaves the disk alone, so a second call merges into the result of the first; on the
  // first call there is no file, which must load as an empty graph without error.
  std::string merged(const std::string& old_file, const std::string& upload) {
    const fs::path out = data() / "story.qgb";
    if (!old_file.empty()) spit(out, old_file);
    ProbGraph g(kGraphBaseUrl, kGraphBaseUrl, data_w());
    EXPECT_EQ(g.ReadProbsFromFile(win(out)), 0);
    EXPECT_EQ(g.ReadProbsFromBuffer(upload.data(), upload.size()), 0);
    EXPECT_EQ(g.WriteBinGraph(win(out)), 0);
    return slurp(out);
  }
};

TEST_F(GraphFixture, MergeAddsCountsAndDelays) {
  // A delay of 0 is counted as 1, so the first transition is read back as 3 times with delay 1.
  const std::string up = graph_bytes({"seg0001.qgs", "seg0002.qgs"}, {{0, 1, 3, 0}, {1, 0, 1, 250}});
  std::string once = merged("", up);
  std::vector<std::string> names;
  EXPECT_EQ(edges_of(once, &names), (std::vector<Edge>{{"seg0001.qgs", "seg0002.qgs", 3, 1},
                                                       {"seg0002.qgs", "seg0001.qgs", 1, 250}}));
  EXPECT_EQ(names, (std::vector<std::string>{"seg0001.qgs", "seg0002.qgs"}));
  // Again, with the names of the upload in another order: counts double,
  // states are not repeated.
  const std::string up2 =
      graph_bytes({"seg0002.qgs", "seg0001.qgs", "sub/seg3.qgs"}, {{1, 0, 3, 0}, {0, 2, 1, 7}});
  std::string twice = merged("", up2);
  // The upload's indexes are matched by name: its transition 1 to 0 is seg0001 to seg0002, giving
  // 3 + 3 = 6 and 1 + 1 = 2. A transition new to a state comes before the older ones, so
  // sub/seg3.qgs precedes the 250 one.
  EXPECT_EQ(edges_of(twice, &names), (std::vector<Edge>{{"seg0001.qgs", "seg0002.qgs", 6, 2},
                                                        {"seg0002.qgs", "sub/seg3.qgs", 1, 7},
                                                        {"seg0002.qgs", "seg0001.qgs", 1, 250}}));
  EXPECT_EQ(names, (std::vector<std::string>{"seg0001.qgs", "seg0002.qgs", "sub/seg3.qgs"}));
}

// An unknown version is not an error: the old file loads as nothing and is then overwritten. The
// result must equal the upload byte for byte, so old.qgs and its counts are gone.
TEST_F(GraphFixture, OtherVersionLoadsEmpty) {
  std::string v2 = graph_bytes({"old.qgs"}, {{0, 0, 9, 9}}, 2);
  std::string out = merged(v2, graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 1, 5}}));
  EXPECT_EQ(out, graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 1, 5}}));
}

TEST_F(GraphFixture, StatesNotReachableFromTheFirstKeepTheirTransitions) {
  // b -> c is not reachable from a; it must survive the write.
  std::string file = graph_bytes({"a.qgs", "b.qgs", "c.qgs"}, {{1, 2, 4, 8}});
  // The upload calls c.qgs number 1 while the stored file calls it 2. Matching by index instead of
  // name would add the count to b.qgs.
  std::string out = merged(file, graph_bytes({"a.qgs", "c.qgs"}, {{0, 1, 1, 2}}));
  EXPECT_EQ(edges_of(out), (std::vector<Edge>{{"a.qgs", "c.qgs", 1, 2}, {"b.qgs", "c.qgs", 4, 8}}));
}

// 0xFFFFFFF0 + 0x100 would wrap to 0xF0 and 0xFFFFFFFF + 5 to 4, turning the most used path into a
// rare one. Both sums stop at the largest value instead.
TEST_F(GraphFixture, CountsSaturate) {
  std::string file = graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 0xFFFFFFF0u, 0xFFFFFFFFu}});
  std::string out = merged(file, graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 0x100, 5}}));
  EXPECT_EQ(edges_of(out), (std::vector<Edge>{{"a.qgs", "b.qgs", 0xFFFFFFFFu, 0xFFFFFFFFu}}));
}

TEST_F(GraphFixture, DamagedStreamsAndUnknownIndexes) {
  // A transition naming an unknown state is skipped; a cut record ends the
  // read with an error and keeps what came before.
  ProbGraph g(kGraphBaseUrl, kGraphBaseUrl, data_w());
  std::string up = graph_bytes({"a.qgs", "b.qgs"}, {{0, 5, 1, 1}, {0, 1, 2, 2}});
  up.resize(up.size() - 2);  // no end marker: the end of data ends it well
  EXPECT_EQ(g.ReadProbsFromBuffer(up.data(), up.size()), 0);
  ASSERT_EQ(g.state_count(), 2u);
  // Index 0 is now the upload's second record, because the one naming state 5 was never added.
  EXPECT_EQ(g.transition(0).times, 2u);
  std::string cut = graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 2, 2}});
  // Five bytes are the end marker and three of the four delay bytes, so the data ends inside a
  // record. That is an error, unlike data ending between two records.
  cut.resize(cut.size() - 5);
  ProbGraph h(kGraphBaseUrl, kGraphBaseUrl, data_w());
  EXPECT_EQ(h.ReadProbsFromBuffer(cut.data(), cut.size()), kStreamError);
  EXPECT_EQ(h.state_count(), 2u);
  std::string badname = graph_bytes({"abcdef"}, {});
  // Ten bytes are the header, the index and the length. The length promises six characters and
  // none follow.
  badname.resize(10);
  EXPECT_EQ(h.ReadProbsFromBuffer(badname.data(), badname.size()), kStreamError);
}

TEST_F(GraphFixture, StatesPastTheCountAreDropped) {
  std::vector<std::string> names;
  // Fills the graph to the most that a 16-bit count can hold, with indexes 0 to 0xFFFE.
  for (int i = 0; i < 0xFFFF; ++i) names.push_back("s" + std::to_string(i));
  ProbGraph g(kGraphBaseUrl, kGraphBaseUrl, data_w());
  std::string first = graph_bytes(names, {});
  ASSERT_EQ(g.ReadProbsFromBuffer(first.data(), first.size()), 0);
  EXPECT_EQ(g.state_count(), 0xFFFFu);
  // s0 is already known and needs no place; "new" has none left. The read still succeeds, and the
  // loss shows in dropped_states().
  std::string more = graph_bytes({"s0", "new"}, {{0, 1, 1, 1}, {1, 0, 1, 1}});
  EXPECT_EQ(g.ReadProbsFromBuffer(more.data(), more.size()), 0);
  EXPECT_EQ(g.state_count(), 0xFFFFu);
  EXPECT_EQ(g.dropped_states(), 1u);
  ByteStream s;
  g.Serialize(&s);
  // Bytes 4 and 5 hold the state count. One state more would have wrapped it to 0 and made the
  // written file look empty.
  EXPECT_EQ(uint16_t(uint8_t(s.bytes()[4]) | (uint8_t(s.bytes()[5]) << 8)), 0xFFFF);
}

TEST_F(GraphFixture, FailedWriteKeepsTheOldFile) {
  const fs::path out = data() / "story.qgb";
  const std::string old = graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 1, 1}});
  spit(out, old);
  ProbGraph g(kGraphBaseUrl, kGraphBaseUrl, data_w());
  ASSERT_EQ(g.ReadProbsFromFile(win(out)), 0);
  // Arms the fault after the load so that it strikes the first write of WriteBinGraph.
  win::test::fail_nth_write(1);
  EXPECT_EQ(g.WriteBinGraph(win(out)), STRM_ERR_GRAPH_WRITE);
  win::test::clear_write_faults();
  EXPECT_EQ(slurp(out), old);
  // The failed attempt must not leave a half-written file of its own in the folder either.
  for (const auto& e : fs::directory_iterator(data())) EXPECT_EQ(e.path().filename(), "story.qgb");
}

TEST_F(GraphFixture, TextDumpOnlyWithItsMarker) {
  ProbGraph g(kGraphBaseUrl, kGraphBaseUrl, data_w());
  std::string up = graph_bytes({"a.qgs", "b.qgs", "c.qgs"}, {{0, 1, 2, 3}, {1, 2, 1, 1}});
  ASSERT_EQ(g.ReadProbsFromBuffer(up.data(), up.size()), 0);
  EXPECT_EQ(g.WriteTextGraph(), 0);
  EXPECT_FALSE(fs::exists(data() / "probs.txt"));
  // The marker counts by being there; its content is empty. Without it the call still reports
  // success but writes nothing.
  spit(data() / "probs.on", "");
  EXPECT_EQ(g.WriteTextGraph(), 0);
  EXPECT_EQ(slurp(data() / "probs.txt"),
            "Version=1\nNumStates=3\nstate 0=a.qgs\nstate 1=b.qgs\nstate 2=c.qgs\n"
            "from=[0] to=[1] numTimes=2 totalDelay=3\n"
            "    from=[1] to=[2] numTimes=1 totalDelay=1\n");
}

TEST(StrmBase64, Decoding) {
  // Padding may be missing and leading blanks are skipped. Decoding stops at the first foreign
  // character: "TW!Fu" keeps TW, whose 12 bits hold one whole byte, M. A single T has 6 bits and
  // gives none.
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"TWFu", "Man"}, {"TWE=", "Ma"},     {"TWE", "Ma"},
      {"TQ", "M"},     {" \tTWFu", "Man"}, {"TW!Fu", std::string("M")},
      {"", ""},        {"T", ""},          {"+/+/", "\xfb\xff\xbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(strm_base64_decode(c.in, std::strlen(c.in)), c.out) << c.in;
}

// ---------------------------------------------------------------------------
// Whole requests of the read server

TEST_F(StrmTest, ReadServerRequests) {
  ini("ShowGenericErrors = YES\n");
  list({});
  const std::string piece = graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 1, 1}});
  spit(data() / "story.qgb", piece);
  spit(data() / "sub" / "deep.qgb", piece);
  spit(prog() / "secret.qgb", "secret");
  // The name link.qgb itself is a good one, but the link leads out of the data folder, so checking
  // the name alone would not be enough to refuse it.
  fs::create_symlink(prog() / "secret.qgb", data() / "link.qgb");

  Reply r = read_request("story.qgb&id^42");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.body, piece);
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].id, 42u);
  // Keys match in any case: this resumes session 42 and adds no second one.
  r = read_request("story.qgb&ID^42");
  EXPECT_EQ(sessions().size(), 1u);
  EXPECT_EQ(read_request("sub/deep.qgb&id^1").body, piece);
  // A piece that does not exist yet is a normal answer with an empty body, and the session starts
  // all the same.
  r = read_request("missing.qgb&id^43");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.body, "");

  struct Case {
    std::string request;
  } refused[] = {
      {"../prog/strm.ini&id^1"},
      {"../prog/secret.qgb&id^1"},
      {"/etc/passwd&id^1"},
      {"a/../../x.qgb&id^1"},
      {"&id^1"},
      {""},
      {"link.qgb&id^1"},
      {"story.qgb&id^" + std::string(300, '1')},
      {std::string(270, 'a') + ".qgb&id^1"},
      {"story.qgb&id^12abc"},
  };
  for (const Case& c : refused) {
    r = read_request(c.request);
    // Whatever the reason, the client gets the same code and text, so the reply does not tell
    // which check failed.
    EXPECT_EQ(r.code, STRM_ERR_BAD_REQUEST) << c.request;
    EXPECT_EQ(r.message, StrmSettings().generic_message + " 1021") << c.request;
    EXPECT_EQ(r.body, "") << c.request;
  }
  EXPECT_EQ(read_request("story.qgb&id^1", false).code, STRM_ERR_BAD_REQUEST);
  EXPECT_EQ(sessions().size(), 3u);  // 42, 1, 43: refused requests start none
  std::string log = errorlog();
  size_t lines = 0;
  for (size_t at = 0; (at = log.find("Internal Error 1021\n", at)) != std::string::npos; ++at) ++lines;
  // Each of the ten refused requests and the one with a false ok logs one line. The missing piece
  // logs none of this kind.
  EXPECT_EQ(lines, std::size(refused) + 1);
}

TEST_F(StrmTest, ReadServerErrorReplies) {
  // No session list and generic errors off: two zero words, no bytes, a log line.
  ini("ShowGenericErrors=NO\n");
  spit(data() / "story.qgb", "bytes");
  Reply r = read_request("story.qgb&id^1");
  // With generic errors off, the reply looks like that for a missing piece; only the log tells
  // that the request failed.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.body, "");
  EXPECT_NE(errorlog().find("Internal Error 1003\n"), std::string::npos);

  list({});
  // The unknown key comes second, so ShowGenericErrors is already set and the client is told the
  // code.
  ini("ShowGenericErrors=YES\nNoSuchKey = 1\n");
  r = read_request("story.qgb&id^1");
  EXPECT_EQ(r.code, STRM_ERR_INI_SYNTAX);
  EXPECT_EQ(r.message, StrmSettings().generic_message + " 1010");
  EXPECT_EQ(r.body, "");
  EXPECT_TRUE(sessions().empty());  // a settings error leaves the list alone

  // With "cgitrace.on" absent no trace file is touched; present, it is written.
  EXPECT_FALSE(fs::exists(prog() / "trace.txt"));
  // Replaces the broken settings so that the request runs through to the end of its trace.
  ini("LogErrors=NO");
  spit(prog() / "cgitrace.on", "");
  read_request("story.qgb&id^1");
  std::string trace = slurp(prog() / "trace.txt");
  EXPECT_EQ(trace.rfind("====================Tracing begun of STRMRD\n", 0), 0u);
  EXPECT_NE(trace.find("(STRMRD ID="), std::string::npos);
  EXPECT_NE(trace.find("\tid = 1\n"), std::string::npos);
  // "TRACING FINISHED" and its newline are 17 characters, so this checks that the trace was closed
  // properly.
  EXPECT_EQ(trace.substr(trace.size() - 17), "TRACING FINISHED\n");
}

// ---------------------------------------------------------------------------
// Whole requests of the write server

std::string b64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t g = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += a[(g >> (6 * k)) & 63];
  }
  if (bytes.size() - i == 1) {
    uint32_t g = uint8_t(bytes[i]) << 16;
    out += a[(g >> 18) & 63];
    out += a[(g >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    uint32_t g = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += a[(g >> 18) & 63];
    out += a[(g >> 12) & 63];
    out += a[(g >> 6) & 63];
  }
  return out;
}

TEST_F(StrmTest, WriteServerPost) {
  ini("LogErrors=YES");
  // The server uses the real time here, so the expiry is set near the top of the 32-bit range to
  // keep the session live.
  list({{5, 0xFFFFFFF0u}});
  const std::string up = graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 2, 10}});
  // A post carries the graph as raw bytes in its body; only the chunks of the other kind are
  // base64.
  EXPECT_EQ(write_request("story.qgb&id^5", up, true), 0);
  // A merged upload ends its session, and that is what keeps a repeated upload from being counted
  // twice.
  EXPECT_TRUE(sessions().empty());
  EXPECT_EQ(edges_of(slurp(data() / "story.qgb")), (std::vector<Edge>{{"a.qgs", "b.qgs", 2, 10}}));
  // The same upload again: the session is gone, nothing is merged, the reply
  // is the same and the drop is logged.
  EXPECT_EQ(write_request("story.qgb&id^5", up, true), STRM_ERR_NO_SESSION);
  EXPECT_EQ(edges_of(slurp(data() / "story.qgb")), (std::vector<Edge>{{"a.qgs", "b.qgs", 2, 10}}));
  EXPECT_NE(errorlog().find("Internal Error 1017\n"), std::string::npos);
  // Refused names store nothing anywhere.
  list({{5, 0xFFFFFFF0u}});
  // nofolder/x.qgb is a well-formed name, but its folder does not exist and the server must not
  // create it.
  for (const char* bad : {"../prog/sessions.qgb&id^5", "/tmp/x.qgb&id^5", "&id^5", "nofolder/x.qgb&id^5"}) {
    EXPECT_EQ(write_request(bad, up, true), STRM_ERR_BAD_REQUEST) << bad;
  }
  // Refusal comes before the session is ended, so the client can still send a proper upload.
  EXPECT_EQ(sessions().size(), 1u);
  EXPECT_FALSE(fs::exists(prog() / "sessions.qgb"));
  EXPECT_FALSE(fs::exists(prog() / "sessions.lok"));
  for (const auto& e : fs::directory_iterator(data())) EXPECT_EQ(e.path().filename(), "story.qgb");
}

TEST_F(StrmTest, WriteServerChunksOutOfOrder) {
  ini("AnonymousSessionID = 0");
  list({{9, 0xFFFFFFF0u}});
  // The upload is 38 bytes, which makes 51 characters. Total, offset and len all count these
  // characters, not the decoded bytes.
  const std::string text = b64(graph_bytes({"a.qgs", "b.qgs"}, {{0, 1, 1, 3}}));
  const int total = static_cast<int>(text.size());
  // Cuts at 17 and 34 do not fall on groups of four, so no chunk can be decoded by itself; the
  // text has to be put together first.
  const int cut1 = total / 3, cut2 = 2 * total / 3;
  // Builds one chunk request for the characters from "from" up to but not including "to". A tot of
  // -1 stands for the true total; another value makes a chunk that contradicts the earlier ones.
  auto chunk = [&](int from, int to, int tot = -1) {
    return "story.qgb&id^9&total^" + std::to_string(tot < 0 ? total : tot) + "&offset^" +
           std::to_string(from) + "&len^" + std::to_string(to - from) + "&data^" +
           text.substr(from, to - from);
  };
  EXPECT_EQ(write_request(chunk(cut2, total)), 0);
  EXPECT_EQ(write_request(chunk(cut2, total)), 0);  // sent again: counts once
  // If the repeated chunk counted twice, 17 + 17 + 17 would now reach 51 and the graph would be
  // merged with its middle missing. The check below that story.qgb does not exist yet guards
  // against that.
  EXPECT_EQ(write_request(chunk(0, cut1)), 0);
  EXPECT_TRUE(fs::exists(data() / "td9.qgb.len"));
  EXPECT_FALSE(fs::exists(data() / "story.qgb"));
  EXPECT_EQ(write_request(chunk(cut1, cut2, total + 4)), STRM_ERR_BAD_REQUEST);  // another total
  EXPECT_FALSE(fs::exists(data() / "story.qgb"));
  // The refused chunk did not spoil what was collected: the right middle part completes the
  // upload, which is merged and its working files removed.
  EXPECT_EQ(write_request(chunk(cut1, cut2)), 0);
  EXPECT_FALSE(fs::exists(data() / "td9.qgb.len"));
  EXPECT_FALSE(fs::exists(data() / "td9.qgb"));
  EXPECT_FALSE(fs::exists(data() / "td9.lok"));
  EXPECT_EQ(edges_of(slurp(data() / "story.qgb")), (std::vector<Edge>{{"a.qgs", "b.qgs", 1, 3}}));
  EXPECT_TRUE(sessions().empty());

  // The anonymous id ends no session and merges all the same.
  EXPECT_EQ(write_request("story.qgb&id^0&total^" + std::to_string(total) + "&offset^0&len^" +
                          std::to_string(total) + "&data^" + text),
            0);
  // The same graph merged once more doubles both values, 1 to 2 and 3 to 6.
  EXPECT_EQ(edges_of(slurp(data() / "story.qgb")), (std::vector<Edge>{{"a.qgs", "b.qgs", 2, 6}}));
}

TEST_F(StrmTest, WriteServerRefusedChunks) {
  list({{9, 0xFFFFFFF0u}});
  // Each request breaks one rule about total, offset, len or data. For offset 2147483647 with len
  // 4 the sum does not fit int32; a check by that sum could wrap to a negative number and let the
  // chunk pass as within the total.
  const std::string refused[] = {
      "story.qgb&id^9&total^4&offset^2&len^4&data^AAAA",   // past the total
      "story.qgb&id^9&total^8&offset^0&len^4&data^AA",     // fewer characters than len
      "story.qgb&id^9&total^-4&offset^0&len^4&data^AAAA",  // negative
      "story.qgb&id^9&total^4&offset^-1&len^4&data^AAAA",
      "story.qgb&id^9&total^1000001&offset^0&len^4&data^AAAA",  // past the cap
      "story.qgb&id^9&total^4&offset^0&len^0&data^AAAA",
      "story.qgb&id^9&total^4&offset^0&len^4",  // no data
      "story.qgb&id^9&total^4&offset^2147483647&len^4&data^AAAA",
  };
  for (const std::string& r : refused) EXPECT_EQ(write_request(r), STRM_ERR_BAD_REQUEST) << r;
  // The data folder must still be empty: a refused chunk may not even leave a lock or a started
  // upload behind.
  for (const auto& e : fs::directory_iterator(data())) ADD_FAILURE() << e.path();
  EXPECT_EQ(sessions().size(), 1u);
  // POST bodies past 750,000 bytes or shorter than their length are refused.
  EXPECT_EQ(write_request("story.qgb&id^9", std::string(750001, 'x'), true), STRM_ERR_BAD_REQUEST);
  EXPECT_EQ(sessions().size(), 1u);
}

}  // namespace
