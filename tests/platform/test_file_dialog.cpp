// The Open and Save As dialogs on a temporary folder, used with keys and
// clicks: typed names, the file list, filters, folders, the checks and
// prompts, hooks of both looks and the extended errors.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_user_util.h"
#include "win/dialogs.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

// Opens the file and folder dialogs on a fresh temporary folder and works them from inside their
// modal loops. SetUp makes the files and the folder's name in drive and backslash form, record
// fills an OPENFILENAMEA that points into the fixture, and run sets an idle hook that carries out
// one step a round while the dialog call blocks. The steps put what they see into locals of the
// test, which are checked after the dialog has closed. The dialogs' own hooks are plain functions
// that can capture nothing, so they report through lCustData, an lParam or a global list.
class FileDialogTest : public user_test::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    std::random_device rd;
    // The random number keeps runs at the same time out of each other's folders.
    host_ = fs::temp_directory_path() / ("q5_filedlg_" + std::to_string(rd()));
    fs::create_directories(host_ / "sub");
    // c.dat is there to be left out by the *.txt filter, and sub/d.txt to show that a folder was
    // entered.
    for (const char* n : {"a.txt", "b.txt", "c.dat", "sub/d.txt"}) std::ofstream(host_ / n) << "x";
    // A host path such as /tmp/x becomes C:\tmp\x, the form in which the dialogs return names.
    folder_ = "C:" + host_.string();
    for (char& c : folder_)
      if (c == '/') c = '\\';
    owner_ = top("Owner");
    ShowWindow(owner_, SW_SHOW);
    test::clear_message_boxes();
  }
  void TearDown() override {
    test::set_idle_hook(nullptr);
    UserTest::TearDown();
    // With an error code remove_all reports a failure there and does not throw out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(host_, ec);
  }
  OPENFILENAMEA record(DWORD flags) {
    OPENFILENAMEA o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = owner_;
    // Pairs of a label and a pattern, each ended by a zero. The literal's own ending zero makes
    // the second one that closes the list.
    o.lpstrFilter = "Text files\0*.txt\0All files\0*.*\0";
    // Filters count from 1, so this is "Text files".
    o.nFilterIndex = 1;
    // An empty buffer means no name to start with. The records share file_, so making a new one
    // wipes the last result.
    file_[0] = 0;
    o.lpstrFile = file_;
    o.nMaxFile = sizeof file_;
    // Points into folder_, which must therefore stay unchanged as long as the record is in use.
    o.lpstrInitialDir = folder_.c_str();
    o.lpstrDefExt = "txt";
    o.Flags = flags;
    return o;
  }
  // Runs `steps` one per idle round with the dialog's window.
  BOOL run(bool save, OPENFILENAMEA* o, std::vector<std::function<void(HWND)>> steps) {
    size_t at = 0;
    int rounds = 0;
    test::set_idle_hook([&](WPARAM*) {
      HWND d = FindWindowA("#32770", nullptr);
      // Until the window exists, rounds pass without using up a step. The index moves on before
      // the step is called, so a step that gets back here through a nested loop goes on with the
      // next one and does not repeat itself.
      if (d && at < steps.size()) steps[at++](d);
      // The limit of 60 rounds also covers the rounds in which no step is left to do.
      return ++rounds < 60;
    });
    BOOL r = save ? GetSaveFileNameA(o) : GetOpenFileNameA(o);
    // The hook refers to locals of this call, so it must not stay set after the return.
    test::set_idle_hook(nullptr);
    return r;
  }
  static std::vector<std::string> list_items(HWND d, int id) {
    std::vector<std::string> out;
    LRESULT n = SendDlgItemMessageA(d, id, LB_GETCOUNT, 0, 0);
    // A count of zero or below skips the loop, so an empty list gives an empty vector.
    for (LRESULT i = 0; i < n; ++i) {
      char buf[MAX_PATH];
      SendDlgItemMessageA(d, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  fs::path host_;
  std::string folder_;
  HWND owner_;
  char file_[MAX_PATH];
};

TEST_F(FileDialogTest, TypingANameTakesItWithTheDefaultExtension) {
  OPENFILENAMEA o = record(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
  std::vector<std::string> files;
  BOOL r = run(false, &o, {[&](HWND d) {
                 files = list_items(d, lst1);
                 SetDlgItemTextA(d, edt1, "");
                 SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, edt1).v), TRUE);
                 // The line break stands for Enter, which presses OK; "b" then gets the default
                 // extension.
                 test::type_text("b\n");
               }});
  ASSERT_TRUE(r);
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));  // the filter's files only
  EXPECT_EQ(std::string(file_), folder_ + "\\b.txt");
  // The offset counts the characters before the name: the folder and one backslash.
  EXPECT_EQ(o.nFileOffset, folder_.size() + 1);
  EXPECT_EQ(std::string(file_ + o.nFileExtension), "txt");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(FileDialogTest, ClickingAFileAndOkChoosesIt) {
  OPENFILENAMEA o = record(OFN_FILEMUSTEXIST);
  BOOL r = run(false, &o,
               {[&](HWND d) {
                  HWND list = GetDlgItem(d, lst1);
                  RECT item;
                  SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
                  // Aims a little inside the first entry. The click is handled by the dialog's
                  // loop, so its effect is checked in the next step, not in this one.
                  test::mouse_click_client(list, 4, item.top + 2);
                },
                [&](HWND d) {
                  char typed[MAX_PATH];
                  GetDlgItemTextA(d, edt1, typed, sizeof typed);
                  EXPECT_STREQ(typed, "a.txt");
                  test::mouse_click_client(GetDlgItem(d, IDOK), 5, 5);
                }});
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(file_), folder_ + "\\a.txt");
}

TEST_F(FileDialogTest, FoldersPatternsAndTypesChangeTheList) {
  OPENFILENAMEA o = record(0);
  std::vector<std::string> in_sub, dat_only, all;
  char shown[MAX_PATH] = "";
  BOOL r = run(false, &o, {[&](HWND d) {
                 SetDlgItemTextA(d, edt1, "sub");
                 // A folder's name with OK opens that folder and leaves the dialog up. The message
                 // is sent, not posted, so the list can be read on the next line.
                 SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                 in_sub = list_items(d, lst1);
                 GetDlgItemTextA(d, stc1, shown, sizeof shown);
                 // Goes up one folder and sets a new pattern in one entry.
                 SetDlgItemTextA(d, edt1, "..\\*.dat");
                 SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                 dat_only = list_items(d, lst1);
                 SendDlgItemMessageA(d, cmb1, CB_SETCURSEL, 1, 0);
                 // CB_SETCURSEL sends no notification of its own, so the one a user's choice would
                 // cause is sent by hand.
                 SendMessageA(d, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                              static_cast<LPARAM>(GetDlgItem(d, cmb1).v));
                 all = list_items(d, lst1);
                 test::key_press(VK_ESCAPE);
               }});
  EXPECT_FALSE(r);
  // An error of 0 after FALSE means that the user cancelled, not that the call failed.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(in_sub, (std::vector<std::string>{"d.txt"}));
  EXPECT_EQ(std::string(shown), folder_ + "\\sub");
  EXPECT_EQ(dat_only, (std::vector<std::string>{"c.dat"}));
  EXPECT_EQ(all, (std::vector<std::string>{"a.txt", "b.txt", "c.dat"}));
  // The combo's entry 1 is filter 2, as the record counts from 1. It is written back even though
  // the dialog was cancelled.
  EXPECT_EQ(o.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, ChecksAndPromptsKeepTheDialogOpen) {
  OPENFILENAMEA o = record(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  auto ok = [](HWND d, const char* name) {
    SetDlgItemTextA(d, edt1, name);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  BOOL r = run(false, &o,
               {[&](HWND d) { ok(d, "missing.txt"); }, [&](HWND d) { ok(d, "nowhere\\x.txt"); },
                [&](HWND d) { ok(d, "a"); }});
  ASSERT_TRUE(r);
  // Two of the three names bring up a box; the third, "a", is found as a.txt and closes the
  // dialog.
  ASSERT_EQ(test::message_boxes().size(), 2u);
  EXPECT_NE(test::message_boxes()[0].text.find("File not found"), std::string::npos);
  EXPECT_NE(test::message_boxes()[1].text.find("Path does not exist"), std::string::npos);
  EXPECT_EQ(std::string(file_), folder_ + "\\a.txt");

  // Saving over a file asks first; No keeps the dialog.
  test::clear_message_boxes();
  // The answers are used in order: No for the first b.txt, Yes for the second.
  test::answer_message_boxes({IDNO, IDYES});
  OPENFILENAMEA s = record(OFN_OVERWRITEPROMPT);
  r = run(true, &s, {[&](HWND d) { ok(d, "b.txt"); }, [&](HWND d) { ok(d, "b.txt"); }});
  ASSERT_TRUE(r);
  ASSERT_EQ(test::message_boxes().size(), 2u);
  EXPECT_NE(test::message_boxes()[0].text.find("already exists"), std::string::npos);
  EXPECT_EQ(std::string(file_), folder_ + "\\b.txt");
  // A new name is taken as it is, with the default extension.
  r = run(true, &s, {[&](HWND d) { ok(d, "new"); }});
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(file_), folder_ + "\\new.txt");
}

UINT_PTR classic_hook(HWND, UINT msg, WPARAM, LPARAM lp) {
  // The number of a registered message is known only at run time, so it is looked up once and
  // kept; it could not be a case label.
  static UINT fileok = RegisterWindowMessageA(FILEOKSTRINGA);
  static int refusals = 0;
  if (msg == WM_INITDIALOG) {
    // The counter outlives a dialog, so it starts afresh with each new one.
    refusals = 0;
    reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData = 1;
  }
  // Non-zero refuses the name: the first call compares 0 with 0 and gives 1, the next compares 1
  // with 0 and gives 0.
  if (msg == fileok) return refusals++ == 0;  // refuses the first name only
  return 0;
}

UINT_PTR explorer_hook(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData = 0;
  if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<OFNOTIFYA*>(lp);
    // Adds one decimal digit for each notification. Initialised, refused and taken make 1, 12 and
    // 122; any other notification would leave a 0 among the digits.
    n->lpOFN->lCustData = n->lpOFN->lCustData * 10 + (n->hdr.code == CDN_INITDONE ? 1
                                                      : n->hdr.code == CDN_FILEOK ? 2
                                                                                  : 0);
    if (n->hdr.code == CDN_FILEOK) {
      char spec[MAX_PATH];
      // The hook is given the child dialog, while the CDM_ messages are answered by the file
      // dialog, its parent.
      SendMessageA(GetParent(child), CDM_GETSPEC, sizeof spec, reinterpret_cast<LPARAM>(spec));
      // "a.txt" is refused, anything else taken.
      SetWindowLongA(child, DWL_MSGRESULT, std::string(spec) == "a.txt");
      return TRUE;
    }
  }
  return 0;
}

TEST_F(FileDialogTest, HooksOfBothLooks) {
  OPENFILENAMEA o = record(OFN_ENABLEHOOK);
  o.lpfnHook = classic_hook;
  auto ok = [](HWND d, const char* name) {
    SetDlgItemTextA(d, edt1, name);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  BOOL r = run(false, &o, {[&](HWND d) { ok(d, "a.txt"); }, [&](HWND d) { ok(d, "b.txt"); }});
  ASSERT_TRUE(r);
  EXPECT_EQ(o.lCustData, 1);
  EXPECT_EQ(std::string(file_), folder_ + "\\b.txt");

  OPENFILENAMEA e = record(OFN_ENABLEHOOK | OFN_EXPLORER);
  e.lpfnHook = explorer_hook;
  std::string folder_seen;
  r = run(false, &e,
          {[&](HWND d) { ok(d, "a.txt"); },
           [&](HWND d) {
             char f[MAX_PATH];
             SendMessageA(d, CDM_GETFOLDERPATH, sizeof f, reinterpret_cast<LPARAM>(f));
             folder_seen = f;
             ok(d, "b.txt");
           }});
  ASSERT_TRUE(r);
  EXPECT_EQ(e.lCustData, 122);  // initialised, refused once, taken
  EXPECT_EQ(folder_seen, folder_);
  EXPECT_EQ(std::string(file_), folder_ + "\\b.txt");
}

// Looks at direct children only and gives a null handle if none is a dialog. A class name cut off
// by the short buffer is longer than "#32770", so it cannot match by mistake.
HWND child_dialog(HWND d) {
  for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16];
    GetClassNameA(c, cls, sizeof cls);
    if (std::string(cls) == "#32770") return c;
  }
  return HWND();
}

TEST_F(FileDialogTest, ExplorerChildTemplateJoinsTheTabOrderAndMnemonics) {
  OPENFILENAMEA o = record(OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLETEMPLATE);
  o.lpfnHook = explorer_hook;
  o.hInstance = HINSTANCE();
  o.lpTemplateName = MAKEINTRESOURCE(302);
  int tabs = -1;
  bool preview_item = false;
  UINT checked = 0;
  std::vector<std::function<void(HWND)>> steps;
  steps.push_back([&](HWND d) {
    preview_item = GetDlgItem(child_dialog(d), 200) != HWND();
    // Starts from Cancel, so the first Tab leaves a known item.
    SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, IDCANCEL).v), TRUE);
  });
  // One Tab a round, through the dialog's own loop, until the child's check
  // box has the focus.
  for (int i = 0; i < 16; ++i)
    steps.push_back([&, i](HWND d) {
      // Once the box was found, the remaining steps do nothing, so the focus and the check mark
      // stay as they are.
      if (tabs >= 0) return;
      if (GetFocus() == GetDlgItem(child_dialog(d), 1200)) {
        tabs = i;
        // Alt+P is pressed while the child's box has the focus. The last step reads the mark a
        // round or more later, when the keys have been handled.
        test::key_event(VK_MENU, true);
        test::key_press('P');
        test::key_event(VK_MENU, false);
        return;
      }
      test::key_press(VK_TAB);
    });
  steps.push_back([&](HWND d) {
    checked = IsDlgButtonChecked(child_dialog(d), 1200);
    test::key_press(VK_ESCAPE);
  });
  // The 1 + 16 + 1 = 18 steps fit well within the 60 rounds of run().
  BOOL r = run(false, &o, steps);
  EXPECT_FALSE(r);
  EXPECT_TRUE(preview_item);
  EXPECT_GT(tabs, 0);  // the child's check box is reached by Tab
  EXPECT_EQ(checked, BST_CHECKED);
}

// What a hook of the newer look is told about its custom dialog, from the
// font set while the dialog is made to the dialog's end.
struct HookCall {
  UINT msg;
  HWND window;
  LPARAM lp;
};
// Global because the hook is a plain function pointer; the test clears it before it opens the
// dialog.
std::vector<HookCall> g_hook_calls;

UINT_PTR recording_hook(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_SETFONT || msg == WM_INITDIALOG || msg == WM_DESTROY)
    g_hook_calls.push_back({msg, child, lp});
  // TRUE for WM_INITDIALOG leaves the choice of the focus to the dialog manager.
  return msg == WM_INITDIALOG;
}

TEST_F(FileDialogTest, ExplorerHookSeesItsDialogFromMakingToEnd) {
  g_hook_calls.clear();
  OPENFILENAMEA o = record(OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLETEMPLATE);
  o.lpfnHook = recording_hook;
  o.hInstance = HINSTANCE();
  o.lpTemplateName = MAKEINTRESOURCE(302);  // has a font
  // Kept as a value to compare with the recorded calls; the window itself no longer exists by
  // then.
  HWND child = HWND();
  BOOL r = run(false, &o, {[&](HWND d) {
                 child = child_dialog(d);
                 test::key_press(VK_ESCAPE);
               }});
  EXPECT_FALSE(r);
  ASSERT_TRUE(child);
  // Exactly three calls, in this order: the font comes before WM_INITDIALOG, so the hook must be
  // attached while the dialog is still being made.
  ASSERT_EQ(g_hook_calls.size(), 3u);
  EXPECT_EQ(g_hook_calls[0].msg, static_cast<UINT>(WM_SETFONT));
  EXPECT_EQ(g_hook_calls[1].msg, static_cast<UINT>(WM_INITDIALOG));
  // The hook gets the caller's own record, not a copy of it.
  EXPECT_EQ(g_hook_calls[1].lp, reinterpret_cast<LPARAM>(&o));
  EXPECT_EQ(g_hook_calls[2].msg, static_cast<UINT>(WM_DESTROY));
  for (const HookCall& c : g_hook_calls) EXPECT_EQ(c.window, child);
}

TEST_F(FileDialogTest, ExtendedErrors) {
  OPENFILENAMEA o = record(0);
  // These first three calls are made without run(), so they have to fail before a dialog opens: no
  // step is there to close one.
  o.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  // record() leaves lpfnHook null, so the flag asks for a hook that was not given.
  o = record(OFN_ENABLEHOOK);
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
  o = record(OFN_ENABLETEMPLATE);
  o.lpTemplateName = MAKEINTRESOURCE(4321);
  EXPECT_FALSE(GetOpenFileNameA(&o));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
  // A buffer too small for the name gets the size it needs.
  o = record(0);
  o.nMaxFile = 8;
  BOOL r = run(false, &o, {[](HWND d) {
                 SetDlgItemTextA(d, edt1, "a.txt");
                 SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
               }});
  EXPECT_FALSE(r);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  WORD need = 0;
  // Copied out because a char array need not be aligned for a WORD.
  std::memcpy(&need, file_, 2);
  // One backslash, five characters of "a.txt" and the ending zero make the 7.
  EXPECT_EQ(need, folder_.size() + 7);
}

}  // namespace

namespace {

// Reaches the callback as a number in lParam, so it must live until SHBrowseForFolderA has
// returned.
struct BrowseLog {
  std::string start;
  std::vector<UINT> calls;
  std::vector<std::string> changes;
};

int browse_callback(HWND d, UINT msg, LPARAM lp, LPARAM data) {
  auto* log = reinterpret_cast<BrowseLog*>(data);
  log->calls.push_back(msg);
  if (msg == BFFM_INITIALIZED)
    SendMessageA(d, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(log->start.c_str()));
  if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH];
    // Only selections that have a file system path are noted.
    if (SHGetPathFromIDListA(reinterpret_cast<const ItemIdList*>(lp), path)) log->changes.push_back(path);
  }
  return 0;
}

TEST_F(FileDialogTest, FolderBrowserWalksIntoAFolderAndAnswersIt) {
  BrowseLog log;
  log.start = folder_;
  char name[MAX_PATH] = "";
  BROWSEINFOA bi{};
  bi.hwndOwner = owner_;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Choose a folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  bi.lpfn = browse_callback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  std::vector<std::string> items;
  int rounds = 0;
  // Works in two rounds: the first enters "sub" by a double click, the second accepts it with
  // Enter.
  test::set_idle_hook([&](WPARAM*) {
    HWND d = FindWindowA("#32770", "Browse for Folder");
    if (d && rounds == 0) {
      items = list_items(d, 103);
      // A start of -1 searches from the top of the list. Folders are shown in brackets, so the
      // whole entry is "[sub]".
      LRESULT sub = SendDlgItemMessageA(d, 103, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>("[sub]"));
      SendDlgItemMessageA(d, 103, LB_SETCURSEL, static_cast<WPARAM>(sub), 0);
      HWND list = GetDlgItem(d, 103);
      RECT r;
      SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(sub), reinterpret_cast<LPARAM>(&r));
      // The entry's rectangle is in the list's coordinates, while mouse_click takes a screen
      // point. Both clicks use the same point, worked out before the list changes.
      POINT p = test::client_to_screen_point(list, 4, r.top + 2);
      test::mouse_click(p.x, p.y);
      test::mouse_click(p.x, p.y);  // a double click enters the folder
    } else if (d && rounds == 1) {
      test::key_press(VK_RETURN);
    }
    return ++rounds < 30;
  });
  ItemIdList* got = SHBrowseForFolderA(&bi);
  test::set_idle_hook(nullptr);
  ASSERT_TRUE(got);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(got, path));
  EXPECT_EQ(std::string(path), folder_ + "\\sub");
  EXPECT_STREQ(name, "sub");
  // The caller owns the returned list and frees it; the path was copied out before that.
  CoTaskMemFree(got);
  // The text and data files are missing here: the browser lists folders only.
  EXPECT_EQ(items, (std::vector<std::string>{"[..]", "[sub]"}));
  ASSERT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls[0], BFFM_INITIALIZED);
  // The path is searched for among the changes, since the starting folder may have been reported
  // as well.
  EXPECT_NE(std::find(log.changes.begin(), log.changes.end(), folder_ + "\\sub"), log.changes.end());

  // Presses Escape in every round until the dialog closes. The same record serves again, as the
  // log it points to is still alive.
  test::set_idle_hook([&](WPARAM*) {
    test::key_press(VK_ESCAPE);
    return true;
  });
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  test::set_idle_hook(nullptr);
}

}  // namespace
