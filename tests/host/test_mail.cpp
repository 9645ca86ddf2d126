// Sending the current piece by simple mail through the mail stand-in and
// the real desktop mail opener (xdg-email, then xdg-open), with private
// settings whose mailto handler is a recording stand-in: the piece's path
// reaches it as the attachment, and every reason for not sending is told.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../fileops/libraries_fixture.h"
#include "fileops/open.h"
#include "host/mail.h"
#include "store/test_icon_util.h"
#include "win/mapi.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

// The desktop's mail opener on PATH, private settings naming a recording
// stand-in as the mailto handler, and what it was started with.
struct MailDesktop {
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_env;
  std::string saved_path;
  fs::path dir;

  void set_env(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_env.push_back({name, old != nullptr, old ? old : ""});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // PATH with or without the desktop's mail opener.
  void mail_opener(bool there) {
    const std::string folder = (dir / "nomail").string();
    fs::create_directories(folder);
    ::setenv("PATH", there ? saved_path.c_str() : folder.c_str(), 1);
  }
  void start(const fs::path& folder) {
    dir = folder;
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path cfg = dir / "cfg", data = dir / "data";
    fs::create_directories(cfg);
    fs::create_directories(data / "applications");
    const fs::path rec = dir / "recmail";
    std::ofstream(rec) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir / "mail.tmp").string()
                       << "\"\nmv \"" << (dir / "mail.tmp").string() << "\" \"" << (dir / "mail.out").string()
                       << "\"\n";
    fs::permissions(rec, fs::perms::owner_all);
    std::ofstream(data / "applications" / "recmail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Rec\nExec=" << rec.string()
        << " %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(cfg / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=recmail.desktop\n";
    set_env("PATH", saved_path.c_str());
    set_env("DISPLAY", ":99");
    set_env("XDG_CONFIG_HOME", cfg.c_str());
    set_env("XDG_DATA_HOME", data.c_str());
    set_env("XDG_DATA_DIRS", "/usr/share");
    for (const char* n : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER"})
      set_env(n, nullptr);
  }
  void stop() {
    win::WriteProfileStringA("MAIL", "MAPI", nullptr);
    for (auto it = saved_env.rbegin(); it != saved_env.rend(); ++it) {
      if (it->had)
        ::setenv(it->name, it->value.c_str(), 1);
      else
        ::unsetenv(it->name);
    }
    saved_env.clear();
  }
  // What the mail handler was started with (argument count, arguments);
  // "" when it was not, after a short wait.
  std::string mailed(int wait_ms = 3000) const {
    const fs::path out = dir / "mail.out";
    for (int i = 0; i < wait_ms / 10 && !fs::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(out);
    return s;
  }
  // The handler's line for an attached file.
  std::string attached(const fs::path& p) const {
    std::string s = "1\nmailto:?attach=";
    for (char c : p.string()) s += c == ' ' ? std::string("%20") : std::string(1, c);
    return s + "\n";
  }
};

std::string box() {
  const auto& b = win::test::message_boxes();
  return b.empty() ? "" : b.back().text;
}

struct MailTest : icon_test::IconStoreTest {
  MailDesktop desk;
  char folder[win::MAX_PATH] = {};  // the current folder, which a test moves

  void SetUp() override {
    IconStoreTest::SetUp();
    // The headless backend, chosen before DISPLAY names a screen, answers
    // the messages: run alone, these tests would otherwise show them.
    win::test::reset_user();
    win::GetCurrentDirectoryA(sizeof folder, folder);
    desk.start(dir);
    // The piece sent: saved, open as the current piece.
    ASSERT_EQ(create(1, "my course.q5p"), 0);
    ASSERT_EQ(nd_file_save(1, 0), 0);
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("my course.q5p").c_str(), &p), 0);
    open_current_piece().path = p;
    open_current_piece().file = 1;
    cur_piece_set_file(1);
    open_set_piece_open(1);
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    fsp_free(open_current_piece().path);
    open_current_piece() = CurrentPieceRecord{};
    cur_piece_set_file(0);
    open_set_piece_open(0);
    desk.stop();
    win::SetCurrentDirectoryA(folder);
    IconStoreTest::TearDown();
  }
  std::string mailed(int wait_ms = 3000) const { return desk.mailed(wait_ms); }
  void mail_opener(bool there) { desk.mail_opener(there); }
};

TEST_F(MailTest, ThePieceIsAttachedToANewMessage) {
  EXPECT_EQ(win::GetProfileIntA("MAIL", "MAPI", 0), 1u) << "set up while the stand-in is there";
  EXPECT_EQ(mail_send_command(), 1);
  EXPECT_EQ(mailed(), desk.attached(dir / "my course.q5p"));
  EXPECT_EQ(box(), "");
}

TEST_F(MailTest, ANameThatIsNoFullPathIsNeverAttached) {
  // The current folder would complete it into a file nobody chose: a piece
  // whose name holds the delimiter falls apart into such names.
  ASSERT_TRUE(win::SetCurrentDirectoryA("R:\\"));
  char delimiter[] = ";";
  for (std::string paths : {std::string("my course.q5p"), win_path("my;course.q5p")}) {
    SCOPED_TRACE(paths);
    EXPECT_EQ(win::MAPISendDocuments(0, delimiter, paths.data(), nullptr, 0), win::MAPI_E_FAILURE);
    EXPECT_EQ(mailed(200), "");
  }
}

TEST_F(MailTest, EveryReasonForNotSendingIsTold) {
  struct Case {
    const char* what;
    const char* setting;  // [MAIL] MAPI, null for none
    bool opener;
    bool missing_file;
    const char* message;
  } cases[] = {
      {"the setting off", "0", true, false,
       "The mail message was not sent because the system is not set up for MAPI services."},
      {"no opener, no setting", nullptr, false, false,
       "The mail message was not sent because the system is not set up for MAPI services."},
      {"no opener, the setting on", "1", false, false,
       "The mail message was not sent because the MAPI DLL could not be loaded."},
      {"the opener fails", nullptr, true, true,
       "The mail message was not sent because there was a general mail failure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win::test::clear_message_boxes();
    win::WriteProfileStringA("MAIL", "MAPI", c.setting);
    mail_opener(c.opener);
    if (c.missing_file) fs::rename(dir / "my course.q5p", dir / "moved.q5p");
    EXPECT_EQ(mail_send_command(), 1);
    if (c.missing_file) fs::rename(dir / "moved.q5p", dir / "my course.q5p");
    EXPECT_EQ(box(), c.message);
    EXPECT_EQ(mailed(200), "");
  }
}

TEST_F(MailTest, AnUnsavedPieceIsSavedFirstOrNotSent) {
  nd_file_set_changed(1, true);
  win::test::answer_message_boxes({2});  // Cancel
  EXPECT_EQ(mail_send_command(), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(box(),
            "The course has changes that have not been saved.  It must be saved before it can be sent.");
  EXPECT_EQ(mailed(200), "");
}

TEST_F(MailTest, SavingTheChangedPieceFirstSendsItSaved) {
  const IconId added = nd_create_icon(1, ND_CALC, "added before sending", 0);
  nd_link_at(added, nd_make_id(1, 1), ND_LIST_MAIN, 1);
  nd_file_set_changed(1, true);
  const auto before = fs::last_write_time(dir / "my course.q5p");
  win::test::answer_message_boxes({1});  // Save
  EXPECT_EQ(mail_send_command(), 1);
  EXPECT_EQ(win::test::message_boxes().size(), 1u) << "the question alone";
  EXPECT_FALSE(nd_file_is_changed(1));
  EXPECT_NE(fs::last_write_time(dir / "my course.q5p"), before) << "written before it was sent";
  EXPECT_EQ(mailed(), desk.attached(dir / "my course.q5p"));
}

TEST_F(MailTest, CodesGiveTheirReasonsAndCancellingShowsNothing) {
  // The mail call answers each code in turn; SendFile decides what shows.
  struct Quiet : CurrentFileMailSender {
    int result;
    explicit Quiet(int r) : result(r) {}
    int Send() override { return result; }
  };
  struct Case {
    int code;
    const char* reason;  // null: nothing shown
  } cases[] = {{0, nullptr},
               {1, nullptr},
               {3, "the attempted login failed"},
               {4, "there is not enough disk space"},
               {5, "there is not enough memory"},
               {260, "the MAPISendDocuments function was not found"},
               {17, "a MAPI error of type 17 occurred"}};
  for (const Case& c : cases) {
    win::test::clear_message_boxes();
    Quiet sender(c.code);
    EXPECT_EQ(sender.SendFile(), c.code);
    EXPECT_EQ(box(), c.reason ? std::string("The mail message was not sent because ") + c.reason + "." : "")
        << c.code;
  }
}

// With a library's window in front of the piece, the library is sent, and
// a changed one is saved first through the library's own Save.
struct MailLibraryTest : LibrariesTest {
  MailDesktop desk;
  void SetUp() override {
    LibrariesTest::SetUp();
    desk.start(dir);
  }
  void TearDown() override {
    desk.stop();
    LibrariesTest::TearDown();
  }
};

TEST_F(MailLibraryTest, TheLibraryInFrontIsSentAndSavedFirstWhenChanged) {
  make_library("shared parts.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("shared parts.Q5L");
  const int slot = cl_open_file_id(entry);
  const win::HWND window = clwnd_open(entry, win::HWND{});
  ASSERT_TRUE(window);
  ASSERT_EQ(wnd_top_child(), window);
  win::test::clear_message_boxes();
  EXPECT_EQ(mail_send_command(), 1);
  EXPECT_EQ(desk.mailed(), desk.attached(dir / "shared parts.Q5L"));
  EXPECT_EQ(box(), "") << "the unsaved new piece behind it is not asked about";

  nd_file_set_changed(slot, true);
  win::test::answer_message_boxes({1});  // Save
  EXPECT_EQ(mail_send_command(), 1);
  EXPECT_EQ(box(),
            "The library has changes that have not been saved.  It must be saved before it can be sent.");
  EXPECT_FALSE(nd_file_is_changed(slot));
  EXPECT_EQ(desk.mailed(), desk.attached(dir / "shared parts.Q5L"));

  nd_file_set_changed(slot, true);
  win::test::answer_message_boxes({2});  // Cancel
  EXPECT_EQ(mail_send_command(), 1);
  EXPECT_TRUE(nd_file_is_changed(slot));
  EXPECT_EQ(desk.mailed(200), "");
}

}  // namespace
