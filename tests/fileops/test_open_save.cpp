// Pieces opened, made new, saved, saved as and closed, through the flows
// the menu commands and the command line use, with the messages answered
// as an author would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dlgevent.h"
#include "display/btndraw.h"
#include "display/button.h"
#include "engine/pending.h"
#include "fileops/cllibs.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "frame/main2_w.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/ixasset.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/store_test_util.h"
#include "store/title.h"
#include "text/spell.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;

struct EngineCalls {
  std::vector<std::string> started;
  int restores = 0;
  int restore_result = 0;
  int finishes = 0;
  std::vector<int> forces;  // of each finish
};
EngineCalls g_engine;

struct FileopsTest : store_test::StoreTest {
  win::HWND main_ = nullptr;

  void SetUp() override {
    ut_has_v4_shell();
    StoreTest::SetUp();
    ASSERT_EQ(nd_files_init(), 1);
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    ASSERT_EQ(wl_init(), 1);
    ASSERT_TRUE(map_sel_start());
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "FileopsTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "FileopsTestMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    // The store asks the file operations which piece is current, as in the
    // program.
    ASSERT_EQ(fileops_install_hooks(), 1);
    g_engine = EngineCalls{};
    OpenEngineHooks& h = open_engine_hooks();
    saved_hooks_ = h;
    h.restore = [](const char*, int) {
      ++g_engine.restores;
      return g_engine.restore_result;
    };
    h.start = [](const char* path) {
      g_engine.started.push_back(path ? path : "(none)");
      return 0;
    };
    h.reset = [] {};
    h.finish = [](int force) {
      ++g_engine.finishes;
      g_engine.forces.push_back(force);
      return 0;
    };
  }
  void TearDown() override {
    if (open_piece_is_open()) cl_close_current_piece(0);
    save_forget_last_target();
    open_engine_hooks() = saved_hooks_;
    map_reset_for_close();
    map_shutdown();
    map_sel_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    wl_shutdown();
    nd_files_shutdown();
    win::test::clear_available_memory();
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
    StoreTest::TearDown();
  }

  static IconId root() { return nd_make_id(1, 1); }
  static IconId add(const char* title) {
    IconId icon = nd_create_icon(1, ND_CALC, title, 0);
    nd_link_at(icon, root(), ND_LIST_MAIN, nd_child_list_count(root(), ND_LIST_MAIN) + 1);
    return icon;
  }
  static std::string title(IconId icon) {
    char t[256] = "";
    nd_get_title(icon, t, sizeof t);
    return t;
  }
  static std::vector<std::string> titles() {
    std::vector<std::string> out;
    const int n = nd_child_list_count(root(), ND_LIST_MAIN);
    for (int i = 1; i <= n; ++i) out.push_back(title(nd_nth_child_in(i, root(), ND_LIST_MAIN)));
    return out;
  }
  // A piece on disk holding icons with these titles, closed again.
  void make_piece(const std::string& name, const std::vector<const char*>& icons) {
    ASSERT_EQ(open_new_piece(win_path(name).c_str()), 0);
    for (const char* t : icons) add(t);
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    cl_close_current_piece(0);
    ASSERT_FALSE(open_piece_is_open());
  }
  static std::string last_box() {
    const auto& boxes = win::test::message_boxes();
    return boxes.empty() ? "" : boxes.back().text;
  }

 private:
  OpenEngineHooks saved_hooks_;
};

TEST(OsErrorText, BothTablesAndTheUnknownText) {
  struct Case {
    int number;
    const char* text;
  };
  for (Case c : {Case{2, "no such file or directory"}, Case{5, "permission to access this file is denied"},
                 Case{30, "bad file handle or attempt to write to read-only file"}, Case{112, "disk is full"},
                 Case{1130, "computer memory is full"}, Case{0, "no error"},
                 Case{5000, "file is damaged or not an Quillon file"}, Case{5001, "file format is too old"},
                 Case{7003, "cannot use same file"}, Case{8017, "request not supported"},
                 Case{9999, "unknown error (9999)"}}) {
    SCOPED_TRACE(c.number);
    EXPECT_STREQ(oserr_error_text(c.number), c.text);
  }
  // System numbers are not file numbers: 2 is unknown to the file table.
  EXPECT_STREQ(oserr_file_error_text(2), "unknown error (2)");
  // Each routine keeps its own buffer.
  const char* system = oserr_error_text(112);
  oserr_file_error_text(5002);
  EXPECT_STREQ(system, "disk is full");
}

TEST(PathFingerprint, CharactersFoldIntoBytesByTheirPlace) {
  // a, b, c and d take bytes 0 to 3; e comes round to byte 0 again.
  EXPECT_EQ(open_text_fingerprint("ab", "c", "", "de"),
            (0x61u ^ 0x65u) | 0x62u << 8 | 0x63u << 16 | 0x64u << 24);
  EXPECT_EQ(open_text_fingerprint("", "", "", ""), 0u);
}

// Pixels of the standard push button with a label, drawn by the library
// for the current piece.
int standard_button_ink() {
  win::HDC screen = win::GetDC(win::HWND{});
  win::HDC dc = win::CreateCompatibleDC(screen);
  win::HBITMAP bits = win::CreateCompatibleBitmap(screen, 100, 40);
  win::ReleaseDC(win::HWND{}, screen);
  win::HGDIOBJ old = win::SelectObject(dc, bits);
  const win::RECT all{0, 0, 100, 40};
  win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
  win::FillRect(dc, &all, white);
  win::DeleteObject(white);
  const win::RECT place{10, 8, 90, 32};
  btn_draw_at(dc, btn_make_id(cur_piece_file(), 6), "Next", 0, &place, 0, nullptr);
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) ink += win::GetPixel(dc, x, y) != 0xFFFFFF;
  win::SelectObject(dc, old);
  win::DeleteObject(bits);
  win::DeleteDC(dc);
  return ink;
}

// A button response made in a new piece shows its button when run, before
// the piece is ever saved, as in a piece opened from its file.
TEST_F(FileopsTest, TheStandardButtonsDrawInANewPieceAsInAnOpenedOne) {
  // The library's hooks as they were before it started, put back however
  // the test ends.
  struct Library {
    NdFileHooks files = nd_file_hooks();
    AnsHooks answers = ans_hooks();
    IpropHooks properties = iprop_hooks();
    ~Library() {
      btn_shutdown();
      nd_file_hooks() = files;
      ans_hooks() = answers;
      iprop_hooks() = properties;
    }
  } library;
  ASSERT_EQ(btn_startup(), 1);
  make_piece("old.q5p", {});
  std::vector<int> made;
  for (const char* path : {"", "named.q5p"}) {
    ASSERT_EQ(open_new_piece(*path ? win_path(path).c_str() : nullptr), 0);
    made.push_back(standard_button_ink());
    cl_close_current_piece(0);
  }
  ASSERT_EQ(open_path(win_path("old.q5p").c_str()), 1);
  const int opened = standard_button_ink();
  EXPECT_GT(opened, 100) << "the button and its label";
  EXPECT_EQ(made, std::vector<int>(2, opened)) << "untitled, then named";
  cl_close_current_piece(0);
}

TEST_F(FileopsTest, ANewUntitledPieceHasItsDefaults) {
  ASSERT_EQ(open_new_piece(nullptr), 0);
  EXPECT_TRUE(open_piece_is_open());
  EXPECT_TRUE(nd_file_is_untitled(1));
  char t[64];
  ASSERT_EQ(open_piece_title(t, sizeof t, 0), 0);
  EXPECT_STREQ(t, "[Untitled]");
  char label[32] = "";
  nd_get_str(root(), 22, label, sizeof label);
  EXPECT_STREQ(label, "Continue");
  uint8_t tag59[4] = {};
  ASSERT_EQ(nd_get_block(root(), 59, tag59, sizeof tag59), 4);
  EXPECT_EQ(tag59[2] | tag59[3] << 8, 1);
  struct Attr {
    IconAttrKey key;
    int value;
  };
  for (Attr a :
       {Attr{0x2000204, 1}, Attr{0x2000102, 1}, Attr{0x20004f0, 3}, Attr{0x20a0640, 1}, Attr{0x20a0780, 1},
        Attr{0x20a0102, 1}, Attr{0x2010640, 0}, Attr{0x2080003, 0}, Attr{0x2020520, 1}, Attr{0x2020410, 1},
        Attr{0x2020308, 1}, Attr{0x2080520, 0}, Attr{0x2080410, 1}}) {
    SCOPED_TRACE(a.key);
    EXPECT_EQ(nd_get_attr(root(), a.key), a.value);
  }
  ASSERT_EQ(g_engine.started.size(), 1u);
  EXPECT_NE(g_engine.started[0].find(".rec"), std::string::npos) << g_engine.started[0];
  EXPECT_FALSE(nd_file_is_changed(1));
  EXPECT_NE(main_quicktime_state(), 0) << "whether the movie player starts is settled";
}

TEST_F(FileopsTest, OpenEditSaveCloseOpenKeepsEachIconsTitleAndData) {
  make_piece("keep.q5p", {"One", "Two"});
  ASSERT_EQ(open_path(win_path("keep.q5p").c_str()), 1);
  ASSERT_EQ(titles(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_TRUE(map_window_of(root())) << "the root's flowline window opens";
  const IconId two = nd_nth_child_in(2, root(), ND_LIST_MAIN);
  nd_set_title(two, "Renamed");
  const uint8_t data[3] = {7, 8, 9};
  nd_put_block(two, 1701, data, sizeof data);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("keep.q5p").c_str()), 1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"One", "Renamed"}));
  uint8_t back[3] = {};
  EXPECT_EQ(nd_get_block(nd_nth_child_in(2, root(), ND_LIST_MAIN), 1701, back, sizeof back), 3);
  EXPECT_EQ(back[2], 9);
  EXPECT_EQ(g_engine.restores, 2);  // once for each open
  EXPECT_TRUE(win::test::message_boxes().empty()) << last_box();
}

// The flags placed on the flowline come back with the piece, whether it is
// the first one opened in the run or follows another.
TEST_F(FileopsTest, FlagsPlacedAreKeptWithThePiece) {
  make_piece("flags.q5p", {"One", "Two"});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    cur_piece_set_file(0);
    ASSERT_EQ(open_path(win_path("flags.q5p").c_str()), 1);
    mark_set_place(MARK_START, root(), ND_LIST_MAIN, 2);
    mark_set_place(MARK_STOP, root(), ND_LIST_MAIN, 3);
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    cl_close_current_piece(0);
    mark_reset();
    ASSERT_EQ(open_path(win_path("flags.q5p").c_str()), 1);
    IconId map = 0;
    int list = 0;
    EXPECT_EQ(mark_get_place(MARK_START, &map, &list), 2);
    EXPECT_EQ(map, root());
    EXPECT_EQ(list, ND_LIST_MAIN);
    EXPECT_EQ(mark_get_place(MARK_STOP, nullptr, nullptr), 3);
    cl_close_current_piece(0);
  }
}

// The map windows open when the piece was saved open again where they
// stood, the root's among them.
TEST_F(FileopsTest, TheWindowLayoutIsSavedAndRestored) {
  make_piece("layout.q5p", {"One"});
  ASSERT_EQ(open_path(win_path("layout.q5p").c_str()), 1);
  const IconId inner = nd_create_icon(1, ND_MAP, "Inner", 0);
  nd_link_at(inner, root(), ND_LIST_MAIN, 2);
  win::HWND w = map_open_window(inner, win::HWND{});
  ASSERT_TRUE(w);
  win::SetWindowPos(w, win::HWND{}, 300, 200, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  win::RECT was{};
  win::GetWindowRect(w, &was);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  cl_close_current_piece(0);
  ASSERT_FALSE(map_window_of(inner));
  ASSERT_EQ(open_path(win_path("layout.q5p").c_str()), 1);
  win::HWND again = map_window_of(nd_nth_child_in(2, root(), ND_LIST_MAIN));
  ASSERT_TRUE(again);
  win::RECT now{};
  win::GetWindowRect(again, &now);
  EXPECT_EQ(now.left, was.left);
  EXPECT_EQ(now.top, was.top);
  EXPECT_TRUE(map_window_of(root()));
  EXPECT_FALSE(nd_file_is_changed(1)) << "reading the layout is no change";
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  cl_close_current_piece(0);
  // Held button: the piece opens bare, its root's map window alone.
  win::test::answer_message_boxes({2});
  win::test::mouse_button(0, true, 5, 5);
  ASSERT_EQ(open_path(win_path("layout.q5p").c_str()), 1);
  win::test::mouse_button(0, false, 5, 5);
  EXPECT_FALSE(map_window_of(nd_nth_child_in(2, root(), ND_LIST_MAIN)));
  EXPECT_TRUE(map_window_of(root()));
}

// Each way an open can go, and what is left after it.
TEST_F(FileopsTest, OpenMatrix) {
  make_piece("good.q5p", {"A"});
  store_test::Bytes garbage(600, 0x5a);
  write_file("damaged.q5p", garbage);
  fs::copy_file(host("good.q5p"), host("locked.q5p"));
  fs::permissions(host("locked.q5p"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char* name;
    std::vector<int> answers;
    uint64_t memory;
    bool opens;
    const char* message;  // part of the last box's text; "" for none
  };
  const Case cases[] = {
      {"missing.q5p", {}, 0, false, "no such file or directory"},
      {"damaged.q5p", {}, 0, false, "file is damaged or not an Quillon file"},
      {"locked.q5p", {2}, 0, false, "this file is locked"},
      {"locked.q5p", {1}, 0, true, "this file is locked"},
      {"good.q5p", {}, 0x8000, false, "There is not enough memory available to open"},
      {"good.q5p", {}, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes(c.answers);
    if (c.memory) win::test::set_available_memory(c.memory);
    EXPECT_EQ(open_path(win_path(c.name).c_str()), c.opens ? 1 : 0);
    win::test::clear_available_memory();
    EXPECT_EQ(open_piece_is_open() != 0, c.opens);
    EXPECT_EQ(nd_file_is_open(1), c.opens);
    if (*c.message) {
      EXPECT_NE(last_box().find(c.message), std::string::npos) << last_box();
    } else {
      EXPECT_TRUE(win::test::message_boxes().empty()) << last_box();
    }
    if (c.opens) {
      EXPECT_EQ(titles(), std::vector<std::string>{"A"});
      cl_close_current_piece(0);
    }
  }
  // A locked file opened anyway is read-only: nothing can be saved into it.
  EXPECT_EQ(fs::file_size(host("locked.q5p")), fs::file_size(host("good.q5p")));
}

TEST_F(FileopsTest, HoldingTheButtonAsksBeforeTheRecordsAreStartedAfresh) {
  make_piece("held.q5p", {"A"});
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    g_engine = EngineCalls{};
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({answer});
    win::test::mouse_button(0, true, 5, 5);
    ASSERT_EQ(open_path(win_path("held.q5p").c_str()), 1);
    win::test::mouse_button(0, false, 5, 5);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(last_box().find("held.q5p"), std::string::npos) << last_box();
    EXPECT_EQ(g_engine.restores, 0);  // no restore while the button is held
    EXPECT_EQ(g_engine.started.size(), answer == 1 ? 1u : 0u);
    cl_close_current_piece(0);
  }
}

TEST_F(FileopsTest, RecordsThatCannotBeRestoredAreStartedAfresh) {
  make_piece("fresh.q5p", {"A"});
  for (int result : {3, 5001, 5002}) {
    SCOPED_TRACE(result);
    g_engine = EngineCalls{};
    g_engine.restore_result = result;
    ASSERT_EQ(open_path(win_path("fresh.q5p").c_str()), 1);
    EXPECT_EQ(g_engine.started.size(), 1u);
    cl_close_current_piece(0);
  }
  // Cancelled by the author: no piece, no message.
  g_engine = EngineCalls{};
  g_engine.restore_result = 1223;
  win::test::clear_message_boxes();
  EXPECT_EQ(open_path(win_path("fresh.q5p").c_str()), 0);
  EXPECT_FALSE(open_piece_is_open());
  EXPECT_TRUE(win::test::message_boxes().empty());
}

TEST_F(FileopsTest, TheSaveQuestionsThreeAnswers) {
  make_piece("ask.q5p", {"A"});
  struct Case {
    int answer;
    bool closed;
    std::vector<std::string> after;
  };
  // The answers are the labels' places: Yes, Cancel, then No.
  for (Case c : {Case{2, false, {"A"}}, Case{3, true, {"A"}}, Case{1, true, {"A", "B"}}}) {
    SCOPED_TRACE(c.answer);
    ASSERT_EQ(open_path(win_path("ask.q5p").c_str()), 1);
    add("B");
    nd_file_set_changed(1, true);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({c.answer});
    g_engine.finishes = 0;
    EXPECT_EQ(cl_close_piece(0), c.closed ? 1 : 0);
    // The learner data are finished once the piece may close (Yes saves
    // them too): never when the author cancels.
    EXPECT_EQ(g_engine.finishes, c.answer == 2 ? 0 : c.answer == 1 ? 2 : 1);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_EQ(last_box(), "Save changes to \"ask\" ?");
    if (!c.closed) {
      EXPECT_TRUE(open_piece_is_open());
      nd_file_set_changed(1, false);
      cl_close_current_piece(0);
    }
    ASSERT_EQ(open_path(win_path("ask.q5p").c_str()), 1);
    EXPECT_EQ(titles(), c.after);
    cl_close_current_piece(0);
  }
  // No changes: no question.
  ASSERT_EQ(open_path(win_path("ask.q5p").c_str()), 1);
  win::test::clear_message_boxes();
  EXPECT_EQ(cl_close_piece(0), 1);
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// A plug-in icon's live instance holds what the author changed until it
// writes it into its icon: every way of saving has it write first, so the
// saved file holds it.
struct IconWritingAsset : AssetNodeCache {
  using AssetNodeCache::AssetNodeCache;
  VokResult save_props() override {
    return nd_put_block(icon(), ASSET_TAG_PROPS, "changed", 7) == 0 ? VOK_OK : VOK_E_NOMEMORY;
  }
};

TEST_F(FileopsTest, EverySaveHasPluginInstancesWriteTheirDataFirst) {
  make_piece("asset.q5p", {"A"});
  enum How { kSave, kSaveAs, kCloseAnsweringYes };
  for (How how : {kSave, kSaveAs, kCloseAnsweringYes}) {
    SCOPED_TRACE(how);
    ASSERT_EQ(open_path(win_path("asset.q5p").c_str()), 1);
    const IconId sprite = nd_create_icon(1, ND_SPRITE, "sprite", 0);
    nd_link_at(sprite, root(), ND_LIST_MAIN, 1);
    auto* node = new IconWritingAsset(sprite);
    ASSERT_EQ(ix_insert(node, sprite), VOK_OK);
    node->mark_dirty(ASSET_DIRTY_PROPS);
    std::string saved = "asset.q5p";
    if (how == kSave) {
      ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    } else if (how == kSaveAs) {
      saved = "asset-copy.q5p";
      ASSERT_EQ(save_file_as(1, win_path(saved).c_str(), 0, 1, 0), 0);
    } else {
      nd_file_set_changed(1, true);
      win::test::answer_message_boxes({1});
      ASSERT_EQ(cl_close_piece(0), 1);
    }
    if (open_piece_is_open()) cl_close_current_piece(0);
    ASSERT_EQ(open_path(win_path(saved).c_str()), 1);
    const IconId back = nd_nth_child_in(1, root(), ND_LIST_MAIN);
    ASSERT_EQ(title(back), "sprite");
    char data[16] = "";
    EXPECT_EQ(nd_get_block(back, ASSET_TAG_PROPS, data, sizeof data), 7);
    EXPECT_EQ(std::string(data, 7), "changed");
    // The sprite goes again, so that each way starts from the same piece.
    nd_unlink_icon(back);
    nd_delete_icon(back);
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    cl_close_current_piece(0);
  }
}

// Changes a plug-in icon's live instance holds are changes of the piece:
// closing asks the save question for them alone, and Yes saves them; an
// instance with nothing to write asks nothing.
TEST_F(FileopsTest, AnInstancesChangesAloneAskTheSaveQuestion) {
  make_piece("held.q5p", {"A"});
  ASSERT_EQ(open_path(win_path("held.q5p").c_str()), 1);
  const IconId sprite = nd_create_icon(1, ND_SPRITE, "sprite", 0);
  nd_link_at(sprite, root(), ND_LIST_MAIN, 1);
  auto* node = new IconWritingAsset(sprite);
  ASSERT_EQ(ix_insert(node, sprite), VOK_OK);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  ASSERT_FALSE(nd_file_is_changed(1));
  node->mark_dirty(ASSET_DIRTY_PROPS);
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({1});
  ASSERT_EQ(cl_close_piece(0), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(last_box(), "Save changes to \"held\" ?");
  ASSERT_EQ(open_path(win_path("held.q5p").c_str()), 1);
  const IconId back = nd_nth_child_in(1, root(), ND_LIST_MAIN);
  char data[16] = "";
  EXPECT_EQ(nd_get_block(back, ASSET_TAG_PROPS, data, sizeof data), 7);
  EXPECT_EQ(std::string(data, 7), "changed");
  auto* clean = new IconWritingAsset(back);
  ASSERT_EQ(ix_insert(clean, back), VOK_OK);
  win::test::clear_message_boxes();
  EXPECT_EQ(cl_close_piece(0), 1);
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// A jump that will return closes the piece with the save option: the
// learner data are written whatever the piece's Resume setting, and a save
// the learner asks for goes through; a plain close writes them as the
// setting says.
TEST_F(FileopsTest, TheSaveOptionReachesTheEnginesFinish) {
  make_piece("jump.q5p", {"A"});
  struct Case {
    int save_option;
    int answer;  // 1 Yes, 3 No
    std::vector<std::string> kept;
  };
  for (Case c : {Case{1, 3, {"A"}}, Case{0, 3, {"A"}}, Case{1, 1, {"A", "B"}}}) {
    SCOPED_TRACE(c.save_option * 10 + c.answer);
    ASSERT_EQ(open_path(win_path("jump.q5p").c_str()), 1);
    add("B");
    nd_file_set_changed(1, true);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({c.answer});
    g_engine.forces.clear();
    const CurrentPieceRecord& piece = open_current_piece();
    EXPECT_EQ(cl_close_file_ask(piece.file, piece.path, 3, "next.q5p", 1, c.save_option, 0, 1, 0), 1);
    EXPECT_NE(last_box().find("before running file \"next.q5p\""), std::string::npos) << last_box();
    ASSERT_FALSE(g_engine.forces.empty());
    EXPECT_EQ(g_engine.forces.back(), c.save_option);
    cl_close_current_piece(0);
    ASSERT_EQ(open_path(win_path("jump.q5p").c_str()), 1);
    EXPECT_EQ(titles(), c.kept);
    cl_close_current_piece(0);
  }
}

// A slot with no open file saves nothing and says so: no caller can take
// it for a save that happened, and Save As writes no file.
TEST_F(FileopsTest, SavingASlotWithNoOpenFileFails) {
  for (int quiet : {0, 1}) {
    SCOPED_TRACE(quiet);
    for (int file : {0, 5}) {
      win::test::clear_message_boxes();
      EXPECT_EQ(save_file(file, 0, 0, 1, 0, quiet), 6);
      EXPECT_EQ(save_file_as(file, win_path("none.q5p").c_str(), 0, 1, quiet), 6);
      EXPECT_FALSE(fs::exists(dir / "none.q5p"));
      EXPECT_EQ(win::test::message_boxes().size(), quiet ? 0u : 2u);
      if (!quiet) {
        EXPECT_NE(last_box().find("Unable to save the file"), std::string::npos) << last_box();
      }
    }
  }
  EXPECT_EQ(g_engine.finishes, 0);
}

// While the presentation window is registered, an opening reruns the
// engine's current calculation, unless the opener asks it not to; once the
// window is gone nothing is rerun.
TEST_F(FileopsTest, TheWordListsAreLoadedForAnOpenedAndANewPiece) {
  make_piece("words.q5p", {"A"});
  spell_load_log() = SpellLoadLog{};
  ASSERT_EQ(open_into_piece_slot(win_path("words.q5p").c_str(), nullptr, 0), 0);
  EXPECT_EQ(spell_load_log().calls, 1);
  EXPECT_EQ(spell_load_log().on, 1);
  ASSERT_EQ(open_new_piece_command(main_, 0), 1);
  EXPECT_EQ(spell_load_log().calls, 2) << "a new piece loads them too";
  cl_close_current_piece(0);
}

TEST_F(FileopsTest, OpeningUnderThePresentationWindowRerunsTheCurrentCalculation) {
  make_piece("calc.q5p", {"A"});
  win::HWND stage = win::CreateWindowExA(0, "FileopsTestMain", "stage", win::WS_CHILD, 0, 0, 320, 200, main_,
                                         win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(stage);
  struct Case {
    bool registered;
    int flags;
    int reruns;
  };
  for (Case c : {Case{true, 0, 1}, Case{true, OPEN_NO_RECALC, 0}, Case{true, OPEN_FROM_PRESENTATION, 1},
                 Case{false, 0, 0}}) {
    SCOPED_TRACE(c.flags + (c.registered ? 10 : 0));
    if (c.registered) sim_register_for_open(stage);
    win::RECT client{};
    EXPECT_EQ(open_registered_presentation(&client), c.registered ? stage : win::HWND{});
    EXPECT_EQ(client.right, c.registered ? 320 : 0);
    ex_rerun_calc_log() = 0;
    ASSERT_EQ(open_into_piece_slot(win_path("calc.q5p").c_str(), nullptr, c.flags), 0);
    EXPECT_EQ(ex_rerun_calc_log(), c.reruns);
    cl_close_current_piece(0);
    sim_unregister_for_open(stage);
  }
  // A resize is taken into the kept rectangle.
  sim_register_for_open(stage);
  win::SetWindowPos(stage, win::HWND{}, 0, 0, 400, 300, win::SWP_NOZORDER);
  sim_take_client_rect(stage);
  win::RECT client{};
  open_registered_presentation(&client);
  EXPECT_EQ(client.right, 400);
  sim_unregister_for_open(stage);
  win::DestroyWindow(stage);
}

// The save question as the author meets it: its box is shown and the
// button with the given label is clicked.
TEST_F(FileopsTest, TheSaveQuestionsButtonsCancelOrCloseWithoutSaving) {
  make_piece("click.q5p", {"A"});
  for (const char* label : {"Cancel", "&No"}) {
    SCOPED_TRACE(label);
    const bool cancel = std::string(label) == "Cancel";
    ASSERT_EQ(open_path(win_path("click.q5p").c_str()), 1);
    add("B");
    nd_file_set_changed(1, true);
    win::test::set_message_box_dialogs(true);
    bool clicked = false;
    win::test::set_idle_hook([&](win::WPARAM*) {
      win::HWND box = win::FindWindowA("#32770", "Quillon");
      if (box && win::IsWindowVisible(box) && !clicked) {
        std::pair<const char*, win::HWND> want{label, win::HWND()};
        win::EnumChildWindows(
            box,
            [](win::HWND child, win::LPARAM p) -> win::BOOL {
              auto* w = reinterpret_cast<std::pair<const char*, win::HWND>*>(p);
              char text[32] = "";
              win::GetWindowTextA(child, text, sizeof text);
              if (std::string(text) == w->first && win::IsWindowVisible(child)) w->second = child;
              return 1;
            },
            reinterpret_cast<win::LPARAM>(&want));
        if (want.second) {
          win::RECT r;
          win::GetClientRect(want.second, &r);
          win::test::mouse_click_client(want.second, r.right / 2, r.bottom / 2);
          clicked = true;
        }
      }
      return true;
    });
    const int closed = cl_close_piece(0);
    win::test::set_idle_hook(nullptr);
    win::test::set_message_box_dialogs(false);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(closed, cancel ? 0 : 1);
    EXPECT_EQ(open_piece_is_open(), cancel);
    if (cancel) {
      nd_file_set_changed(1, false);
      cl_close_current_piece(0);
    }
    // Neither answer saves.
    ASSERT_EQ(open_path(win_path("click.q5p").c_str()), 1);
    EXPECT_EQ(titles(), std::vector<std::string>{"A"});
    cl_close_current_piece(0);
  }
}

std::vector<std::string> g_close_events;
int32_t g_calc_may_close = 0;
int32_t calc_window_dialog(int event, DialogEvent* e) {
  if (event == DLGE_MAY_RUN) {
    g_close_events.push_back("calc " + std::to_string(nd_id_file(static_cast<uint32_t>(e->param))));
    return g_calc_may_close;
  }
  return 0;
}

// Before the question: the piece's calculation windows may refuse, then
// its libraries are asked; once it may close, its editing windows go.
TEST_F(FileopsTest, TheCloseAsksCalculationsAndLibrariesFirstAndClosesThePiecesWindows) {
  make_piece("order.q5p", {"A"});
  ASSERT_EQ(open_path(win_path("order.q5p").c_str()), 1);
  add("B");
  nd_file_set_changed(1, true);
  auto child = [&](int kind, uint32_t data) {
    win::HWND w = win::CreateWindowExA(0, "FileopsTestMain", "child", win::WS_CHILD, 0, 0, 50, 50, main_,
                                       win::HMENU(), win::HINSTANCE(), nullptr);
    wl_register_window(w, kind, data);
    return w;
  };
  win::HWND calc = child(107, nd_nth_child_in(1, root(), ND_LIST_MAIN));
  win::HWND vars = child(141, 0);
  win::HWND guide = child(204, 0);
  dlg_set_handler(107, calc_window_dialog);
  clib_close_all_hook() = [](int mode) {
    g_close_events.push_back("libraries " + std::to_string(mode));
    // Cancelled the first time they are asked.
    return static_cast<int>(g_close_events.size() > 3);
  };
  g_close_events.clear();
  win::test::clear_message_boxes();
  g_calc_may_close = 1;
  EXPECT_EQ(cl_close_piece(0), 0);
  EXPECT_EQ(g_close_events, std::vector<std::string>{"calc 1"});
  g_calc_may_close = 0;
  EXPECT_EQ(cl_close_piece(0), 0) << "the libraries' question was cancelled";
  EXPECT_EQ(g_close_events, (std::vector<std::string>{"calc 1", "calc 1", "libraries 1"}));
  EXPECT_TRUE(win::test::message_boxes().empty()) << "no question while anything refuses";
  EXPECT_TRUE(open_piece_is_open());
  EXPECT_TRUE(win::IsWindow(calc));
  win::test::answer_message_boxes({3});  // No
  EXPECT_EQ(cl_close_piece(0), 1);
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
  for (win::HWND w : {calc, vars, guide}) EXPECT_FALSE(win::IsWindow(w));
  for (int kind : {107, 141, 204}) EXPECT_FALSE(wl_first_window_of_kind(kind)) << kind;
  dlg_set_handler(107, nullptr);
  clib_close_all_hook() = nullptr;
}

TEST_F(FileopsTest, SaveAsOfAnUntitledPieceNamesItAndKeepsWorkingOnTheNewFile) {
  ASSERT_EQ(open_new_piece(nullptr), 0);
  EXPECT_TRUE(nd_file_is_temporary(1));
  FilePath* temporary = fsp_copy(open_current_piece().path);
  ASSERT_TRUE(fs_file_exists(temporary));
  add("A");
  // A user-code library beside where the piece is going: the Save As stores
  // its reference as seen from the new name, relative to it.
  fs::create_directories(dir / "libs");
  std::ofstream(dir / "libs" / "mine.u32") << "code";
  const int function = ucd_new_function(1, "Mine");
  ASSERT_GT(function, 0);
  ASSERT_EQ(ucd_set_library_path(1, function, win_path("libs\\mine.u32").c_str()), 0);
  ASSERT_EQ(save_file_as(1, win_path("named.q5p").c_str(), 0, 1, 0), 0);
  ucd_unload_all();  // the stored text, not one resolved before
  EXPECT_EQ(ucd_library_text(1, function), ".\\libs\\mine.u32");
  EXPECT_FALSE(nd_file_is_untitled(1));
  EXPECT_FALSE(nd_file_is_temporary(1));
  EXPECT_FALSE(fs_file_exists(temporary)) << "the temporary file of an untitled piece goes";
  fsp_free(temporary);
  char t[64];
  open_piece_title(t, sizeof t, 0);
  EXPECT_STREQ(t, "named");
  // Later saves go to the new file.
  add("B");
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("named.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B"}));
  // No temporary file is left in the folder.
  for (auto& e : fs::directory_iterator(dir)) {
    if (!e.is_directory()) {
      EXPECT_EQ(e.path().extension(), ".q5p") << e.path();
    }
  }
}

// Whichever file open fails during Save As (each is tried three times),
// the piece is left current only over an open file: the copy, or where it
// was; else it is closed.
TEST_F(FileopsTest, SaveAsThatCannotOpenItsCopyGoesOnFromTheOldFileOrCloses) {
  bool reopened_old = false;
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::string name = "second" + std::to_string(n) + ".q5p";
    ASSERT_EQ(open_new_piece(nullptr), 0);
    add("A");
    ASSERT_EQ(save_file_as(1, win_path("first.q5p").c_str(), 0, 1, 1), 0);
    add("B");
    win::test::fail_nth_open(n, win::ERROR_TOO_MANY_OPEN_FILES, 3);
    const int r = save_file_as(1, win_path(name).c_str(), 0, 1, 1);
    win::test::fail_nth_open(0, 0);
    if (cur_piece_file() == 1) {
      ASSERT_TRUE(nd_file_is_open(1)) << "the current piece names a closed file";
      ASSERT_TRUE(open_piece_is_open());
      if (r != 0 && fs::exists(host(name)) && titles() == std::vector<std::string>{"A"}) reopened_old = true;
      cl_close_current_piece(0);
    } else {
      EXPECT_NE(r, 0);
      EXPECT_FALSE(open_piece_is_open());
    }
    if (r == 0) break;
  }
  EXPECT_TRUE(reopened_old) << "no open of the copy was made to fail";
}

TEST_F(FileopsTest, OpeningWhileAPieceIsOpenLeavesThatPiece) {
  ASSERT_EQ(open_new_piece(nullptr), 0);
  add("A");
  ASSERT_EQ(save_file_as(1, win_path("kept.q5p").c_str(), 0, 1, 1), 0);
  cl_close_current_piece(0);
  ASSERT_EQ(open_new_piece(nullptr), 0);
  add("B");
  EXPECT_EQ(open_path(win_path("kept.q5p").c_str()), 0) << "the slot is taken";
  EXPECT_EQ(cur_piece_file(), 1);
  EXPECT_EQ(titles(), std::vector<std::string>{"B"});
  EXPECT_TRUE(nd_file_is_untitled(1)) << "still the untitled piece";
}

TEST_F(FileopsTest, SaveAsOntoItsOwnPathIsASave) {
  make_piece("own.q5p", {"A"});
  ASSERT_EQ(open_path(win_path("own.q5p").c_str()), 1);
  add("B");
  ASSERT_EQ(save_file_as(1, win_path("own.q5p").c_str(), 0, 1, 0), 0);
  EXPECT_FALSE(nd_file_is_changed(1));
  // Compacting into the same file is refused.
  win::test::clear_message_boxes();
  EXPECT_EQ(save_file_as(1, win_path("own.q5p").c_str(), 1, 1, 0), 7003);
  EXPECT_NE(last_box().find("cannot use same file"), std::string::npos) << last_box();
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("own.q5p").c_str()), 1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B"}));
}

// A compacting Save As renumbers the icons in the copy only: the session
// goes on with the original, whose icons (named by open windows, the
// selection and the learner records) keep their numbers.
TEST_F(FileopsTest, CompactingSaveAsWritesACopyAndKeepsTheOriginal) {
  ASSERT_EQ(open_new_piece(win_path("holes.q5p").c_str()), 0);
  const IconId b = nd_create_icon(1, ND_CALC, "B", 300);
  ASSERT_NE(b, 0u);
  nd_link_at(b, root(), ND_LIST_MAIN, 1);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  add("C");
  ASSERT_EQ(save_file_as(1, win_path("dense.q5p").c_str(), 1, 1, 0), 0) << last_box();
  char t[64];
  open_piece_title(t, sizeof t, 0);
  EXPECT_STREQ(t, "holes") << "the open piece is still the original";
  EXPECT_EQ(title(nd_make_id(1, 300)), "B") << "its icons keep their numbers";
  EXPECT_TRUE(nd_file_is_changed(1)) << "the original's own changes are not saved by the copy";
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("dense.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
  EXPECT_LT(nd_id_number(nd_nth_child_in(1, root(), ND_LIST_MAIN)), 300) << "the copy is renumbered";
  cl_close_current_piece(0);
}

// The copy Save As writes when the file changed on disk goes onto the very
// file it is read from: it must replace it only when whole.
TEST_F(FileopsTest, ACopyOntoTheFilesOwnPathReplacesItOnlyWhenWhole) {
  make_piece("own.q5p", {"A"});
  ASSERT_EQ(open_path(win_path("own.q5p").c_str()), 1);
  add("B");
  ASSERT_EQ(save_prepare(1, 0, 1, 1), 0);
  const store_test::Bytes before = file_bytes("own.q5p");
  FileCopyRequest copy{1, open_current_piece().path, 1, 0};
  win::test::fail_nth_write(2);
  EXPECT_NE(cl_write_file_copy(&copy), 0);
  win::test::clear_write_faults();
  EXPECT_EQ(file_bytes("own.q5p"), before) << "a failed copy leaves the old file as it was";
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".q5p") << e.path();
  // Now it works, and the piece goes on with the renamed file.
  ASSERT_EQ(cl_write_file_copy(&copy), 0);
  add("C");
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("own.q5p").c_str()), 1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C"}));
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".q5p") << e.path();
}

TEST_F(FileopsTest, ACopyThatFailsLeavesTheTargetItWouldReplace) {
  make_piece("target.q5p", {"Old"});
  const store_test::Bytes before = file_bytes("target.q5p");
  ASSERT_EQ(open_new_piece(win_path("other.q5p").c_str()), 0);
  add("New");
  ASSERT_EQ(save_prepare(1, 0, 1, 0), 0);
  FilePath* target = nullptr;
  ASSERT_EQ(fsp_new_from_text(win_path("target.q5p").c_str(), &target), 0);
  FileCopyRequest copy{1, target, 0, 0};
  win::test::fail_nth_write(1);
  EXPECT_NE(cl_write_file_copy(&copy), 0);
  win::test::clear_write_faults();
  EXPECT_EQ(file_bytes("target.q5p"), before);
  ASSERT_EQ(cl_write_file_copy(&copy), 0);
  EXPECT_NE(file_bytes("target.q5p"), before);
  fsp_free(target);
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("target.q5p").c_str()), 1);
  EXPECT_EQ(titles(), std::vector<std::string>{"New"});
}

TEST_F(FileopsTest, CreatingOverAFileThatCannotBeReplacedLeavesIt) {
  make_piece("kept.q5p", {"Kept"});
  const store_test::Bytes before = file_bytes("kept.q5p");
  // The new file cannot be written: the old one stays whole.
  win::test::fail_nth_write(1);
  EXPECT_NE(open_new_piece(win_path("kept.q5p").c_str()), 0);
  win::test::clear_write_faults();
  EXPECT_NE(last_box().find("The new file cannot be created"), std::string::npos) << last_box();
  EXPECT_EQ(file_bytes("kept.q5p"), before);
  EXPECT_FALSE(open_piece_is_open());
}

}  // namespace

namespace {

// Wherever the power goes during a save in place, or a Save As over
// another piece's file, each file opens afterwards as its old piece or the
// new one, whole.
TEST_F(FileopsTest, APowerCutDuringSaveOrSaveAsLeavesTheOldPieceOrTheNewOne) {
  using win::test::PowerCutPolicy;
  make_piece("cut.q5p", {"A"});
  make_piece("other.q5p", {"X"});
  const store_test::Bytes saved = file_bytes("cut.q5p");
  const store_test::Bytes other = file_bytes("other.q5p");
  const std::string path = win_path("cut.q5p");
  const std::string other_path = win_path("other.q5p");
  const std::vector<std::string> old_piece{"A"}, new_piece{"A", "B"}, old_other{"X"};
  for (bool save_as : {false, true}) {
    for (PowerCutPolicy policy :
         {PowerCutPolicy::kKeepAll, PowerCutPolicy::kDropAll, PowerCutPolicy::kReorder}) {
      bool finished = false;
      int n = 1;
      for (; n < 300 && !finished; ++n) {
        SCOPED_TRACE(testing::Message() << (save_as ? "save as" : "save") << ", policy "
                                        << static_cast<int>(policy) << ", cut at change " << n);
        for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        write_file("cut.q5p", saved);
        write_file("other.q5p", other);
        ASSERT_EQ(open_path(path.c_str()), 1);
        add("B");
        win::test::power_cut_at_change(n, policy, static_cast<uint32_t>(n));
        const int r = save_as ? save_file_as(1, other_path.c_str(), 0, 1, 1) : save_file(1, 0, 0, 1, 0, 1);
        finished = !win::test::power_is_cut();
        // The program goes with the power: closing writes nothing more.
        win::test::cut_power_now();
        nd_file_set_changed(1, false);
        cl_close_current_piece(0);
        win::test::clear_write_faults();
        if (finished) {
          EXPECT_EQ(r, 0);
        }
        win::test::clear_message_boxes();
        ASSERT_EQ(open_path(path.c_str()), 1) << last_box();
        std::vector<std::string> now = titles();
        cl_close_current_piece(0);
        if (save_as) {
          EXPECT_EQ(now, old_piece) << "Save As never writes into the file it came from";
          ASSERT_EQ(open_path(other_path.c_str()), 1) << last_box();
          now = titles();
          cl_close_current_piece(0);
          EXPECT_TRUE(now == old_other || now == new_piece) << now.size();
          if (finished) {
            EXPECT_EQ(now, new_piece);
          }
        } else {
          EXPECT_TRUE(now == old_piece || now == new_piece) << now.size();
          if (finished) {
            EXPECT_EQ(now, new_piece);
          }
        }
      }
      EXPECT_TRUE(finished);
      EXPECT_GT(n, 3) << "a save makes more changes than this";
    }
  }
}

}  // namespace

namespace {

TEST_F(FileopsTest, APieceOnRemovableMediaWarnsNotToRemoveIt) {
  make_piece("floppy.q5p", {"A"});
  win::test::set_drive_type('R', win::DRIVE_REMOVABLE);
  win::test::clear_message_boxes();
  EXPECT_EQ(open_path(win_path("floppy.q5p").c_str()), 1);
  win::test::set_drive_type('R', win::DRIVE_UNKNOWN);
  EXPECT_NE(last_box().find("removable media"), std::string::npos) << last_box();
}

}  // namespace

namespace {

TEST_F(FileopsTest, LocatingAFileAsGivenAlongSearchPathThenBesideThePiece) {
  fs::create_directories(host("sub"));
  fs::create_directories(host("piece"));
  write_file("sub/found.txt", {1});
  write_file("piece/near.txt", {2});
  write_file("here.txt", {3});
  open_engine_hooks().search_path = [] { return "R:\\missing;R:\\sub"; };
  ASSERT_EQ(open_new_piece(win_path("piece\\p.q5p").c_str()), 0);
  struct Case {
    const char* asked;
    const char* found;  // null: not found
  };
  for (Case c :
       {Case{"R:\\here.txt", "R:\\here.txt"}, Case{"R:\\elsewhere\\found.txt", "R:\\sub\\found.txt"},
        Case{"R:\\elsewhere\\near.txt", "R:\\piece\\near.txt"}, Case{"R:\\elsewhere\\none.txt", nullptr}}) {
    SCOPED_TRACE(c.asked);
    FilePath* out = nullptr;
    EXPECT_EQ(open_locate_file(c.asked, &out), c.found ? 1 : 0);
    char text[FSP_BUFFER] = "";
    if (out) fsp_get_text(out, text, sizeof text);
    EXPECT_EQ(std::string(text), c.found ? c.found : "");
    fsp_free(out);
  }
}

}  // namespace
