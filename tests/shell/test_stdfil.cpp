// The Open and Save As dialogs over a real folder tree: typed names against
// the analysis codes, default extensions from requests, filters and type
// changes, the folders remembered per kind with OK and Cancel, path and
// name limits, filters and names at their edges, nested requests, the
// window register, finishing from a dialog procedure, shown-again dialogs
// and the system's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/str.h"
#include "shell/pending.h"
#include "shell/stdfil_w.h"
#include "shell/wlist.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

// Prefixing "C:" and turning the slashes makes a host path such as /tmp/x into C:\tmp\x, the form
// the dialogs and the expected results use. The path has to be absolute, or the drive letter would
// be followed by a relative name.
std::string win_path(const fs::path& p) {
  std::string s = "C:" + p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The fixture builds a folder tree on the host, points the emulated system at it and drives modal
// dialogs from the idle hook. A test first calls script() with its steps and then opens the
// dialog. The open call blocks while the steps run inside its message loop, so results are checked
// after it returns.
class Stdfil : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_user();
    str_init_text("E");
    std::random_device rd;
    // The random number keeps the trees of test runs going on at the same time apart.
    host_ = fs::temp_directory_path() / ("q5_stdfil_" + std::to_string(rd()));
    fs::create_directories(host_ / "program" / "art");
    fs::create_directories(host_ / "tree" / "sub");
    for (const char* n : {"tree/a.txt", "tree/lib.q5l", "tree/sub/d.txt", "program/art/old.q5p"})
      std::ofstream(host_ / n) << "x";
    // The link has no extension, so a typed "shortcut" is found as it stands. ReadersOfTheDialog
    // also follows it to a.txt.
    fs::create_symlink(host_ / "tree" / "a.txt", host_ / "tree" / "shortcut");
    // A fifo exists in the folder but is no regular file. The typed name "pipe" must therefore
    // give the device code, although it is not a reserved name.
    ASSERT_TRUE(test::make_host_fifo((host_ / "tree" / "pipe").string().c_str()));
    test::set_windows_folder((host_ / "windows").string().c_str());
    test::set_program_path((host_ / "program" / "q5w32").string().c_str());
    ini_close();
    ASSERT_EQ(wl_init(), 1);
    tree_ = win_path(host_ / "tree");
    program_ = win_path(host_ / "program");
    char cur[MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here before the move into
    // the tree and put back in TearDown.
    GetCurrentDirectoryA(sizeof cur, cur);
    saved_dir_ = cur;
    SetCurrentDirectoryA(tree_.c_str());
    test::clear_message_boxes();
  }
  // The idle hook holds this fixture's address and goes first, before the object dies. The current
  // directory leaves the tree before the tree is deleted. The error_code overload of remove_all
  // reports a failed delete without throwing out of TearDown.
  void TearDown() override {
    test::set_idle_hook(nullptr);
    SetCurrentDirectoryA(saved_dir_.c_str());
    wl_shutdown();
    ini_close();
    test::set_windows_folder(nullptr);
    test::set_program_path(nullptr);
    test::reset_user();
    std::error_code ec;
    fs::remove_all(host_, ec);
  }
  // The file dialog being shown: the active window.
  static HWND shown() { return GetActiveWindow(); }
  // The buffer starts empty, so a dialog that does not answer gives "" and not stray bytes.
  static std::string folder_of(HWND d) {
    char b[MAX_PATH * 2] = "";
    SendMessageA(d, CDM_GETFOLDERPATH, sizeof b, reinterpret_cast<LPARAM>(b));
    return b;
  }
  // The field is emptied and given the focus before the keys are sent, because typed keys go to
  // the control that has it. WM_NEXTDLGCTL with TRUE takes the control's handle in wParam. A "\n"
  // at the end of the text acts as Enter and confirms the dialog.
  static void type(HWND d, const char* text) {
    SetDlgItemTextA(d, edt1, "");
    SendMessageA(d, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(d, edt1).v), TRUE);
    test::type_text(text);
  }
  // CB_SETCURSEL changes the selection without telling the parent, so the CBN_SELCHANGE notice is
  // sent by hand. Without it the dialog would not learn of the new type. The index counts from 0.
  static void choose_type(HWND d, int index) {
    SendDlgItemMessageA(d, cmb1, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(d, cmb1).v));
  }
  // Runs `steps` one per idle round, each with the dialog shown then.
  using Step = std::function<void(HWND)>;
  // Replaces any earlier script and starts its counters again. The steps may capture the test's
  // locals by reference, since the dialog runs while those locals are still alive.
  void script(std::vector<Step> steps) {
    steps_ = std::move(steps);
    at_ = 0;
    rounds_ = 0;
    test::set_idle_hook([this](WPARAM*) {
      if (at_ < steps_.size()) {
        // The step is copied and the index moved on before it runs, so a step that leads to
        // another round of the hook cannot be started twice.
        Step s = steps_[at_++];
        s(shown());
      }
      // Rounds are counted even after the last step. The hook answers false from the 200th round
      // on, which bounds a script whose dialog does not close.
      return ++rounds_ < 200;
    });
  }
  // Reads the stored folder straight from the ini entry for the kind, not through a dialog.
  // "(none)" tells a missing entry from an empty one.
  std::string remembered(int kind) {
    char b[MAX_PATH * 2];
    ini_read_string_res(b, sizeof b, STDFIL_FOLDER_BASE, 0, kind, "(none)");
    return b;
  }
  // Copies the text out and leaves the path object to the caller, who still has to free it.
  static std::string text_of(FilePath* p) {
    char b[MAX_PATH * 2] = "";
    fsp_get_text(p, b, sizeof b);
    return b;
  }
  std::vector<std::string> box_texts() {
    std::vector<std::string> t;
    for (const auto& m : test::message_boxes()) t.push_back(m.text);
    return t;
  }
  fs::path host_;
  std::string tree_, program_, saved_dir_;
  std::vector<Step> steps_;
  size_t at_ = 0;
  int rounds_ = 0;
};

TEST_F(Stdfil, TypedNamesOverTheTree) {
  struct Case {
    const char* typed;
    int code;
    std::string out;  // relative to the tree, "" for none
  };
  // The expected paths are built from the full tree path. An existing file gives its whole path, a
  // folder its path with a closing backslash, and a new name just the folder it would go into, as
  // "sub\new" gives "...\sub\".
  const std::string t = tree_ + "\\";
  // Some cases sit on either side of a rule. Wildcards in the last part count as a new name, but
  // in a folder part they give no path. Device names match without regard to case or extension and
  // as whole names: "com9" is a device, "com10" and "console" are not. A colon is accepted after a
  // drive letter, not in "sub:x".
  const Case cases[] = {
      {"a.txt", STDFIL_NAME_FILE, t + "a.txt"},
      {"   a.txt", STDFIL_NAME_FILE, t + "a.txt"},
      {"shortcut", STDFIL_NAME_FILE, t + "shortcut"},
      {"sub", STDFIL_NAME_FOLDER, t + "sub\\"},
      {"sub\\", STDFIL_NAME_FOLDER, t + "sub\\"},
      {"sub\\d.txt", STDFIL_NAME_FILE, t + "sub\\d.txt"},
      {"new.txt", STDFIL_NAME_NEW, t},
      {"sub\\new", STDFIL_NAME_NEW, t + "sub\\"},
      {"*.wav", STDFIL_NAME_NEW, t},
      {"sub\\?.txt", STDFIL_NAME_NEW, t + "sub\\"},
      {"missing\\", STDFIL_NAME_NO_PATH, ""},
      {"missing\\deeper\\x.txt", STDFIL_NAME_NO_PATH, ""},
      {"*.wav\\", STDFIL_NAME_NO_PATH, ""},
      {"a:", STDFIL_NAME_NO_PATH, ""},
      {"a:\\x.txt", STDFIL_NAME_NO_PATH, ""},
      {"a[1].txt", STDFIL_NAME_BAD_CHAR, ""},
      {"a+b", STDFIL_NAME_BAD_CHAR, ""},
      {"x|y", STDFIL_NAME_BAD_CHAR, ""},
      {"one;two", STDFIL_NAME_BAD_CHAR, ""},
      {"say\"hi\"", STDFIL_NAME_BAD_CHAR, ""},
      {"a=b,c", STDFIL_NAME_BAD_CHAR, ""},
      {"sub:x", STDFIL_NAME_BAD_CHAR, ""},
      {"", STDFIL_NAME_EMPTY, ""},
      {"    ", STDFIL_NAME_EMPTY, ""},
      {"con", STDFIL_NAME_DEVICE, ""},
      {"CON.txt", STDFIL_NAME_DEVICE, ""},
      {"sub\\nul", STDFIL_NAME_DEVICE, ""},
      {"lpt1.q5p", STDFIL_NAME_DEVICE, ""},
      {"com9", STDFIL_NAME_DEVICE, ""},
      {"com10", STDFIL_NAME_NEW, t},
      {"console", STDFIL_NAME_NEW, t},
      {"pipe", STDFIL_NAME_DEVICE, ""},
      {"C:\\dev\\null", STDFIL_NAME_DEVICE, ""},
  };
  for (const Case& c : cases) {
    // An accepted name can change the current directory. Without this reset the case after
    // "sub\d.txt" would be looked up inside sub.
    SetCurrentDirectoryA(tree_.c_str());
    char out[MAX_PATH + 1] = "x";
    EXPECT_EQ(stdfil_check_name(HWND(), out, c.typed), c.code) << "'" << c.typed << "'";
    // The output is compared for the accepted codes, which come first in the numbering. For the
    // refusals just the code is checked.
    if (c.code <= STDFIL_NAME_NEW) {
      EXPECT_EQ(std::string(out), c.out) << "'" << c.typed << "'";
    }
  }
  // Codes 1 and 2 move into the folder named.
  SetCurrentDirectoryA(tree_.c_str());
  char out[MAX_PATH + 1];
  ASSERT_EQ(stdfil_check_name(HWND(), out, "sub\\new.txt"), STDFIL_NAME_NEW);
  char cur[MAX_PATH];
  GetCurrentDirectoryA(sizeof cur, cur);
  // The current directory is reported without the closing backslash that the output buffer
  // carries.
  EXPECT_EQ(std::string(cur), tree_ + "\\sub");
  // A drive alone moves to it.
  ASSERT_EQ(stdfil_check_name(HWND(), out, "c:"), STDFIL_NAME_FOLDER);
  // The drive alone gives its root even though the current directory is still tree\sub, and the
  // letter comes back as a capital.
  EXPECT_EQ(std::string(out), "C:\\");
}

TEST_F(Stdfil, NamesAtTheLengthLimits) {
  // Folder and name up to 259 characters can be taken; 260 cannot.
  SetCurrentDirectoryA(tree_.c_str());
  // MAX_PATH is 260 with the terminator, which leaves 259 characters. The tree path and its
  // backslash come off that, and the rest is the longest name that fits.
  const size_t room = MAX_PATH - 1 - (tree_.size() + 1);
  char out[MAX_PATH + 1];
  EXPECT_EQ(stdfil_check_name(HWND(), out, std::string(room, 'n').c_str()), STDFIL_NAME_NEW);
  SetCurrentDirectoryA(tree_.c_str());
  EXPECT_EQ(stdfil_check_name(HWND(), out, std::string(room + 1, 'n').c_str()), STDFIL_NAME_NO_PATH);

  // Two limits are at work. 3 + 255 = 258 passes. 3 + 256 = 259 would fit the whole path, but the
  // name is over 255 and is refused.
  EXPECT_EQ(stdfil_path_fits("C:\\", std::string(255, 'n').c_str()), 1);
  EXPECT_TRUE(test::message_boxes().empty());
  EXPECT_EQ(stdfil_path_fits("C:\\", std::string(256, 'n').c_str()), 0);
  EXPECT_EQ(stdfil_path_fits("C:\\f\\", std::string(254, 'n').c_str()), 1) << "259 in all";
  // A folder without a closing backslash is charged one for it: 4 + 1 + 255 = 260, one too many.
  EXPECT_EQ(stdfil_path_fits("C:\\f", std::string(255, 'n').c_str()), 0) << "260 in all";
  EXPECT_EQ(box_texts(), (std::vector<std::string>(2, "The full path of this file exceeds 255 characters.")));
}

// The first pattern before a ';' decides, and its extension is cut to three characters, so
// "*.jpeg" gives "jpe". An extension holding a wildcard, as in "*.*" or "x.?ab", gives an empty
// string.
TEST_F(Stdfil, DefaultExtensionOfAFilterPattern) {
  struct Case {
    const char* patterns;
    const char* ext;
  } cases[] = {{"*.txt", "txt"}, {"*.*", ""}, {"*.q5l;*.x", "q5l"},   {"*.jpeg", "jpe"}, {"x.?ab", ""},
               {"*", ""},        {"*.", ""},  {"*.pal;*.dib", "pal"}, {"", ""},          {"name.e", "e"}};
  for (const Case& c : cases) {
    // The buffer holds three characters and the terminator. It starts as "zz" so that an empty
    // result proves it was written.
    char ext[4] = "zz";
    stdfil_default_ext_from_filter(c.patterns, ext);
    EXPECT_STREQ(ext, c.ext) << c.patterns;
  }
}

TEST_F(Stdfil, SaveAddsTheDefaultExtensionAndRemembersTheFolderOnOk) {
  FilePath* chosen = nullptr;
  FileDialogRequest r;
  r.title_text = "Save %s";
  r.filter_text = "Pieces|*.q5p|";
  r.folder_kind = 6;
  r.result = &chosen;
  r.use_default_ext = 1;
  r.default_ext_number = 0;
  std::string start, title;
  int kind = 0;
  // The 99 is a marker: the register must replace it with 0.
  uint32_t data = 99;
  // The first step reads the dialog's state before typing, since "art" then changes the folder. A
  // typed folder name keeps the dialog open, so the second step finds the same dialog and finishes
  // it.
  script({[&](HWND d) {
            start = folder_of(d);
            char b[64];
            GetWindowTextA(d, b, sizeof b);
            title = b;
            kind = wl_window_kind(d);
            data = wl_window_data(d);
            type(d, "art\n");  // into the folder
          },
          [&](HWND d) { type(d, "piece\n"); }});
  EXPECT_EQ(stdfil_save_dialog(&r, "the piece"), 1);
  EXPECT_EQ(start, program_) << "nothing remembered: the program's folder";
  EXPECT_EQ(title, "Save the piece");
  EXPECT_EQ(kind, STDFIL_WINDOW_KIND);
  EXPECT_EQ(data, 0u);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(chosen), program_ + "\\art\\piece.q5p");
  EXPECT_EQ(remembered(6), program_ + "\\art");
  EXPECT_EQ(wl_count(), 0u) << "the dialog left the window register";
  // After an OK the caller owns the chosen path and frees it. The pointer is then cleared, so that
  // a later check cannot pass on the old value.
  fsp_free(chosen);

  // An Open of the same kind starts there; a cancelled one changes nothing.
  chosen = nullptr;
  // The copy keeps the kind, the default extension and the address of `chosen`, so the Open dialog
  // writes into the same variable.
  FileDialogRequest o = r;
  o.title_text = nullptr;
  script({[&](HWND d) {
    start = folder_of(d);
    type(d, "old\n");
  }});
  EXPECT_EQ(stdfil_open_dialog(&o), 1);
  EXPECT_EQ(start, program_ + "\\art");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(chosen), program_ + "\\art\\old.q5p");
  fsp_free(chosen);
  chosen = nullptr;
  // The dialog really moves up to the program folder before Escape. The stored folder must still
  // be art afterwards, which shows that moving about does not write it.
  script({[&](HWND d) { type(d, "..\n"); },
          [&](HWND d) {
            start = folder_of(d);
            test::key_press(VK_ESCAPE);
          }});
  EXPECT_EQ(stdfil_open_dialog(&o), 0);
  EXPECT_EQ(start, program_) << "it had moved before the cancel";
  EXPECT_FALSE(chosen);
  EXPECT_EQ(remembered(6), program_ + "\\art");
  EXPECT_TRUE(test::message_boxes().empty());
}

TEST_F(Stdfil, StartFoldersByKind) {
  fs::create_directories(host_ / "program" / "snd");
  struct Case {
    int kind;
    const char* stored;  // null: nothing stored
    std::string start;
  };
  // The table below keeps bare pointers into these strings, so they must be named variables that
  // outlive it. The snd folder differs from the program folder, so a stored folder that is used
  // can be told from the fallback.
  const std::string a_file = program_ + "\\art\\old.q5p", snd = program_ + "\\snd";
  // 3 + 270 = 273 characters, more than MAX_PATH can hold.
  const std::string long_folder = "C:\\" + std::string(270, 'x');
  const Case cases[] = {
      {7, nullptr, program_},
      {7, "", program_},
      {7, "C:\\no\\such\\folder", program_},
      {7, long_folder.c_str(), program_},
      {7, a_file.c_str(), program_},  // a file, no folder
      {7, snd.c_str(), snd},
      {STDFIL_FOLDER_PROGRAM, nullptr, program_},
      {STDFIL_FOLDER_CURRENT, nullptr, tree_},
  };
  for (const Case& c : cases) {
    // The entry is rewritten for each case, with null where nothing should be stored, so the
    // folder of the case before does not carry over.
    if (c.stored)
      ini_write_string_res(STDFIL_FOLDER_BASE, 0, 7, c.stored);
    else
      ini_write_string_res(STDFIL_FOLDER_BASE, 0, 7, nullptr);
    // The tree is made current so that the program folder, expected as the fallback, cannot appear
    // merely by being the current one.
    SetCurrentDirectoryA(tree_.c_str());
    FileDialogRequest r;
    r.folder_kind = c.kind;
    std::string start;
    script({[&](HWND d) {
      start = folder_of(d);
      test::key_press(VK_ESCAPE);
    }});
    EXPECT_EQ(stdfil_open_dialog(&r), 0);
    EXPECT_EQ(start, c.start) << c.kind << " " << (c.stored ? c.stored : "-");
  }
  // Kind -1: the folder of the path given in.
  FilePath* given = nullptr;
  ASSERT_EQ(fsp_new_from_text((tree_ + "\\sub\\d.txt").c_str(), &given), 0);
  // A second pointer is handed to the dialog, and `given` keeps the original for the comparison
  // and the free below.
  FilePath* place = given;
  FileDialogRequest r;
  r.folder_kind = STDFIL_FOLDER_OF_RESULT;
  r.result = &place;
  std::string start;
  script({[&](HWND d) {
    start = folder_of(d);
    test::key_press(VK_ESCAPE);
  }});
  EXPECT_EQ(stdfil_open_dialog(&r), 0);
  EXPECT_EQ(start, tree_ + "\\sub");
  EXPECT_EQ(place, given) << "a cancel leaves the caller's path";
  fsp_free(given);
}

TEST_F(Stdfil, FilterTypesGiveTheDefaultExtension) {
  // "All files" first: the next type's extension is added at OK.
  FilePath* chosen = nullptr;
  FileDialogRequest r;
  // The request holds the filter's number counted from STDFIL_FILTER_BASE, so the base is taken
  // off here.
  r.filter_number = 6775 - STDFIL_FILTER_BASE;
  r.folder_kind = STDFIL_FOLDER_CURRENT;
  r.result = &chosen;
  std::vector<std::string> types;
  script({[&](HWND d) {
    for (int i = 0; i < 2; ++i) {
      char b[64];
      SendDlgItemMessageA(d, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b));
      types.push_back(b);
    }
    // SetUp made lib.q5l, so the completed name exists. If the extension came after the overwrite
    // check, plain "lib" would look new and no box would appear.
    type(d, "lib\n");
  }});
  EXPECT_EQ(stdfil_save_dialog(&r), 1);
  EXPECT_EQ(types, (std::vector<std::string>{"All files", "Quillon Libraries"}));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(chosen), tree_ + "\\lib.q5l");
  EXPECT_EQ(box_texts().size(), 1u) << "lib.q5l is there: the overwrite prompt saw the whole name";
  fsp_free(chosen);

  // Choosing a type sets it; a "*.*" type keeps it.
  chosen = nullptr;
  FileDialogRequest p;
  p.filter_text = "Text|*.txt|Libraries|*.q5l|All|*.*|";
  p.result = &chosen;
  // Type 1 sets q5l and type 2, "*.*", names no extension to replace it. The result is fresh.q5l,
  // not the fresh.txt of the first type.
  script({[&](HWND d) {
    choose_type(d, 1);
    choose_type(d, 2);
    type(d, "fresh\n");
  }});
  EXPECT_EQ(stdfil_save_dialog(&p), 1);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(chosen), tree_ + "\\fresh.q5l");
  fsp_free(chosen);
}

TEST_F(Stdfil, FilterAndNameEdges) {
  // An empty filter text is no filter; a 300-character name is cut to 260.
  FilePath* chosen = nullptr;
  const std::string long_name(300, 'n');
  FileDialogRequest r;
  r.filter_text = "";
  r.initial_name = long_name.c_str();
  r.result = &chosen;
  std::string typed;
  // -1 cannot be a count, so the 0 expected below must have come from the combo box.
  LRESULT type_count = -1;
  script({[&](HWND d) {
    char b[MAX_PATH * 2];
    GetDlgItemTextA(d, edt1, b, sizeof b);
    typed = b;
    type_count = SendDlgItemMessageA(d, cmb1, CB_GETCOUNT, 0, 0);
    test::key_press(VK_ESCAPE);
  }});
  EXPECT_EQ(stdfil_open_dialog(&r), 0);
  EXPECT_EQ(typed, std::string(260, 'n'));
  EXPECT_EQ(type_count, 0);
  // A separator other than '|'.
  FileDialogRequest s;
  // The four parts between the '#' signs make two types, each a name followed by its pattern.
  s.filter_text = "Text#*.txt#Data#*.dat#";
  script({[&](HWND d) {
    type_count = SendDlgItemMessageA(d, cmb1, CB_GETCOUNT, 0, 0);
    test::key_press(VK_ESCAPE);
  }});
  EXPECT_EQ(stdfil_open_dialog(&s), 0);
  EXPECT_EQ(type_count, 2);
}

TEST_F(Stdfil, NoMemoryForTheFilter) {
  FileDialogRequest r;
  r.filter_text = "Text|*.txt|";
  // Just the next allocation is made to fail. A 0 from the dialog also means cancel, so the
  // message box is what proves the failure was noticed. The later call with 0 clears the setting
  // for the code that follows.
  test::fail_next_allocations(1);
  EXPECT_EQ(stdfil_open_dialog(&r), 0);
  test::fail_next_allocations(0);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("not enough memory available to display the dialog"),
            std::string::npos);
}

TEST_F(Stdfil, ANameItsVolumeCannotHoldShowsTheDialogAgain) {
  FilePath* chosen = nullptr;
  FileDialogRequest r;
  r.result = &chosen;
  r.folder_kind = STDFIL_FOLDER_CURRENT;
  int shown_times = 0;
  script({[&](HWND d) {
            ++shown_times;
            // The control character is put in the field directly and OK is sent as a command,
            // without going through the keyboard. The escape ends at "\x01" because 'n' is no hex
            // digit.
            SetDlgItemTextA(d, edt1, "bad\x01name");
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
          },
          [&](HWND d) {
            ++shown_times;
            type(d, "good\n");
          }});
  // One call covers both showings: the refused name brings the dialog back inside it, and the
  // second name gives the result.
  EXPECT_EQ(stdfil_save_dialog(&r), 1);
  EXPECT_EQ(shown_times, 2);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("the filename format is incorrect"), std::string::npos);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(chosen), tree_ + "\\good");
  fsp_free(chosen);
}

TEST_F(Stdfil, ASystemErrorIsReported) {
  FileDialogRequest r;
  r.template_id = 7777;  // no such template
  EXPECT_EQ(stdfil_open_dialog(&r), 0);
  // 6 is the common dialog code for a resource that could not be found, here the template.
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Couldn't get file name.  CommDlgExtendedError() = 6."}));
}

// A dialog procedure that ends its dialog itself, or opens a second one.
FileDialogRequest* g_inner = nullptr;
// The dialog procedure has no access to the test's locals, so the nested call's request and
// results pass through these globals. g_inner must be set before command 501 arrives.
int g_inner_result = -1;
FileDialogRequest* g_current_after = nullptr;
// Command 500 ends the dialog with lParam as its result. Command 501 runs a whole second dialog
// before it returns, and reads the current request once that one has closed. The rest goes to the
// standard procedure, which the dialog still needs.
INT_PTR finishing_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == 500) {
    stdfil_finish(w, static_cast<int>(lp));
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == 501) {
    g_inner_result = stdfil_save_dialog(g_inner);
    g_current_after = stdfil_current_request();
    return TRUE;
  }
  return stdfil_dialog_proc(w, msg, wp, lp);
}

// The custom part of the dialog: its child dialog.
HWND custom_child(HWND d) {
  // "#32770" is the system's window class for dialogs. The custom procedure belongs to this child
  // and not to the outer file dialog, so the tests send their commands here. A dialog without such
  // a child gives a null handle.
  for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32];
    GetClassNameA(c, name, sizeof name);
    if (std::string(name) == "#32770") return c;
  }
  return HWND();
}

TEST_F(Stdfil, FinishEndsTheDialogWithItsResultAndPath) {
  FilePath* chosen = nullptr;
  FileDialogRequest r;
  r.dialog_proc = finishing_proc;
  r.result = &chosen;
  r.folder_kind = STDFIL_FOLDER_CURRENT;
  // Both runs put the same existing name in the field and differ in the result alone: 200 hands
  // back the path, 2 leaves `chosen` null.
  script({[&](HWND d) {
    SetDlgItemTextA(d, edt1, "lib.q5l");
    SendMessageA(custom_child(d), WM_COMMAND, 500, 200);
  }});
  EXPECT_EQ(stdfil_open_dialog(&r), 200);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(chosen), tree_ + "\\lib.q5l");
  fsp_free(chosen);
  chosen = nullptr;
  script({[&](HWND d) {
    SetDlgItemTextA(d, edt1, "lib.q5l");
    SendMessageA(custom_child(d), WM_COMMAND, 500, 2);
  }});
  EXPECT_EQ(stdfil_open_dialog(&r), 2);
  EXPECT_FALSE(chosen) << "result 2 takes no path";
}

TEST_F(Stdfil, NestedRequestsRestoreTheOuterOne) {
  FilePath* inner_path = nullptr;
  FileDialogRequest inner;
  inner.title_text = "Inner";
  inner.result = &inner_path;
  inner.folder_kind = STDFIL_FOLDER_CURRENT;
  g_inner = &inner;
  FileDialogRequest outer;
  outer.title_text = "Outer";
  outer.dialog_proc = finishing_proc;
  outer.folder_kind = STDFIL_FOLDER_CURRENT;
  std::string inner_title;
  FileDialogRequest* during = nullptr;
  // The command is posted, not sent, so this step returns before the inner dialog opens. The
  // second step then runs in the inner dialog's loop, and the third in the outer one's after the
  // inner has closed.
  script({[&](HWND d) { PostMessageA(custom_child(d), WM_COMMAND, 501, 0); },
          [&](HWND d) {
            char b[32];
            GetWindowTextA(d, b, sizeof b);
            inner_title = b;
            during = stdfil_current_request();
            type(d, "made\n");
          },
          [&](HWND) { test::key_press(VK_ESCAPE); }});
  EXPECT_EQ(stdfil_open_dialog(&outer), 0);
  EXPECT_EQ(inner_title, "Inner");
  EXPECT_EQ(during, &inner);
  EXPECT_EQ(g_inner_result, 1);
  // Closing the inner dialog puts the outer request back as the current one. Closing the outer
  // leaves none.
  EXPECT_EQ(g_current_after, &outer);
  EXPECT_FALSE(stdfil_current_request());
  ASSERT_TRUE(inner_path);
  EXPECT_EQ(text_of(inner_path), tree_ + "\\made");
  fsp_free(inner_path);
}

TEST_F(Stdfil, ReadersOfTheDialog) {
  FileDialogRequest r;
  r.folder_kind = STDFIL_FOLDER_CURRENT;
  r.use_default_ext = 1;
  r.default_ext_number = 3;
  std::string typed, folder, target, lnk, path;
  int exists = -1, missing = -1;
  script({[&](HWND d) {
    HWND c = custom_child(d);
    char b[MAX_PATH * 2];
    // Setting the text does not open or move anything, so the readers can be tried on several
    // names while one dialog stays up.
    SetDlgItemTextA(d, edt1, "shortcut");
    if (stdfil_get_typed_name(c, b, sizeof b)) typed = b;
    if (stdfil_resolve_shortcut(c, b, sizeof b)) target = b;
    exists = stdfil_selection_exists(c);
    if (stdfil_get_path(c, b, sizeof b)) path = b;
    SetDlgItemTextA(d, edt1, "link.lnk");
    // A name ending in .lnk is not handed out as a typed name, and the reader answers 0 for it.
    lnk = stdfil_get_typed_name(c, b, sizeof b) ? "read" : "none";
    SetDlgItemTextA(d, edt1, "sub");
    missing = stdfil_selection_exists(c);
    stdfil_current_folder(c, b, sizeof b);
    folder = b;
    std::strcpy(b, "name");
    stdfil_add_default_ext(b, sizeof b);
    // The extended name is joined to the typed one so that a single comparison checks both.
    // Extension number 3 makes "name" into "name.q5d".
    typed += std::string("|") + b;
    EXPECT_EQ(stdfil_current_dialog()->lCustData, reinterpret_cast<LPARAM>(&r));
    test::key_press(VK_ESCAPE);
  }});
  EXPECT_EQ(stdfil_open_dialog(&r), 0);
  EXPECT_EQ(typed, "shortcut|name.q5d");
  // The path keeps the link's own name. Following it to a.txt is left to stdfil_resolve_shortcut.
  EXPECT_EQ(path, tree_ + "\\shortcut");
  EXPECT_EQ(target, tree_ + "\\a.txt");
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(missing, 0) << "a folder is no file";
  EXPECT_EQ(lnk, "none");
  // The folder is still the tree although "sub" was in the field, and it comes with a closing
  // backslash.
  EXPECT_EQ(folder, tree_ + "\\");
}

LRESULT pane_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, msg, wp, lp);
}

TEST_F(Stdfil, PreviewPaneBesideTheFileList) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = pane_proc;
  wc.lpszClassName = "StdfilPane";
  // The class must be registered before the dialog makes a pane from its name.
  RegisterClassA(&wc);
  FileDialogRequest r;
  RECT list_before{}, list_shown{}, list_after{}, pane{};
  bool visible = false;
  HWND made;
  script({[&](HWND d) {
    HWND c = custom_child(d);
    made = stdfil_add_preview(c, "StdfilPane");
    // The list is measured with the pane made but not yet shown, so the comparison covers showing
    // and hiding.
    GetWindowRect(GetDlgItem(d, lst1), &list_before);
    stdfil_show_preview(c, 1);
    visible = IsWindowVisible(made);
    GetWindowRect(made, &pane);
    GetWindowRect(GetDlgItem(d, lst1), &list_shown);
    EXPECT_EQ(stdfil_preview_or_item(c, STDFIL_PREVIEW_ITEM), made);
    stdfil_show_preview(c, 0);
    GetWindowRect(GetDlgItem(d, lst1), &list_after);
    test::key_press(VK_ESCAPE);
  }});
  EXPECT_EQ(stdfil_open_dialog(&r), 0);
  ASSERT_TRUE(made);
  EXPECT_TRUE(visible);
  EXPECT_EQ(pane.right - pane.left, 100);
  EXPECT_EQ(pane.bottom - pane.top, 100);
  // The pane takes 100 pixels at the list's right end and leaves a gap of 8. If the list ended at
  // 400, it now ends at 292 and the pane runs from 300 to 400. Hiding the pane gives the list its
  // full width back.
  EXPECT_EQ(list_shown.right, list_before.right - 108);
  EXPECT_EQ(list_after.right, list_before.right);
  EXPECT_EQ(pane.right, list_before.right);
  EXPECT_FALSE(stdfil_preview_or_item(HWND(), STDFIL_PREVIEW_ITEM)) << "forgotten when the dialog closed";
}

}  // namespace
