// The import dialog driven as an author drives it, one step per idle round:
// its start under each caller switch and category mask, the file panel and
// its commands, Link To File and the movie options handed back, Set Path,
// the preview remembered from one dialog to the next; the preview control
// showing pictures scaled, sounds and undecodable files as nothing, and a
// driver movie advancing on a driven clock; the extension test of Add All.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../host/running_host.h"
#include "display/button.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "host/vokstart.h"
#include "media/impdlg.h"
#include "media/impview.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "media/xmodrv.h"
#include "shell/pending.h"
#include "shell/stdfil_w.h"
#include "shell/wlist.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;
using namespace win;

namespace {

// A PNG of w x h pixels, its left half red and right half blue.
std::string png(uint32_t w, uint32_t h) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      raw.insert(raw.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255)});
    }
  }
  uLongf n = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(n);
  compress(z.data(), &n, raw.data(), uLong(raw.size()));
  z.resize(n);
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    uint8_t len[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                      uint8_t(data.size())};
    out.append(reinterpret_cast<char*>(len), 4);
    std::string body(type, 4);
    body.append(reinterpret_cast<const char*>(data.data()), data.size());
    out += body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    out.append(reinterpret_cast<char*>(c), 4);
  };
  std::vector<uint8_t> ihdr = {uint8_t(w >> 24),
                               uint8_t(w >> 16),
                               uint8_t(w >> 8),
                               uint8_t(w),
                               uint8_t(h >> 24),
                               uint8_t(h >> 16),
                               uint8_t(h >> 8),
                               uint8_t(h),
                               8,
                               2,
                               0,
                               0,
                               0};
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

std::string wave(uint32_t n) {
  std::string s(44 + 2 * n, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  std::memcpy(p, "RIFF", 4);
  le_put32(p + 4, 36 + 2 * n);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  le_put32(p + 16, 16);
  le_put16(p + 20, 1);
  le_put16(p + 22, 1);
  le_put32(p + 24, 11025);
  le_put32(p + 28, 22050);
  le_put16(p + 32, 2);
  le_put16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  le_put32(p + 40, 2 * n);
  return s;
}

struct ImportDialog : ::testing::Test, host_test::RunningHost {
  HWND main_;
  std::string pics_;
  bool with_importers = true;
  void SetUp() override {
    test::reset_user();
    str_init_text("E");
    start();
    fs::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
    fs::create_directories(host_dir / "prog");
    fs::copy_file(Q5_XMO_TEST_DRIVER, host_dir / "prog" / "tstmovie.xmo");
    if (with_importers)
      for (const auto& e : fs::directory_iterator(Q5_PROGRAM_DIR))
        if (e.path().extension() == ".imm") fs::copy_file(e.path(), host_dir / "prog" / e.path().filename());
    test::set_program_path((host_dir / "prog" / "q5w32").string().c_str());
    xmo_free_table();
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    test::set_screen(1024, 768);
    ini_close();
    ASSERT_EQ(wl_init(), 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ImpMain";
    RegisterClassA(&wc);
    main_ = CreateWindowExA(0, "ImpMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, HWND(),
                            HMENU(), HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    fs::create_directories(host_dir / "pics" / "sub");
    put("wide.png", png(400, 100));
    put("small.png", png(20, 10));
    put("UPPER.PNG", png(8, 8));
    put("tone.wav", wave(200));
    put("broken.png", "\x89PNG\r\n\x1a\n garbage that is no picture");
    put("walk.tmv", "movie");
    put("story.q5p", "piece");
    put("older.q4w", "piece");
    put("notes.xyz", "n");
    pics_ = host_test::win_path(host_dir / "pics");
    ini_write_string_res(STDFIL_FOLDER_BASE, 0, IMP_FOLDER_KIND, pics_.c_str());
    imp_set_preview_on(false);
    test::clear_message_boxes();
    test::set_message_box_dialogs(false);
  }
  void TearDown() override {
    test::set_idle_hook(nullptr);
    delete med_take_import_files();
    impview_shutdown();
    wnd_set_main_window(HWND());
    DestroyWindow(main_);
    wl_shutdown();
    ini_close();
    xmo_free_table();
    medfmt_shutdown();
    test::set_program_path(nullptr);
    stop();
    test::reset_user();
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(host_dir / "pics" / name, std::ios::binary) << bytes;
  }
  std::string pic(const std::string& name) const { return pics_ + "\\" + name; }

  // The system dialog, and the import part inside it.
  static HWND dialog() { return GetParent(child()); }
  static HWND child() { return GetParent(imp_dialog_view().preview); }
  static void command(int id, int code = BN_CLICKED) {
    SendMessageA(child(), WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(child(), id).v));
  }
  // Selects a file in the dialog's file list, as a click does.
  static void select(const char* name) {
    HWND d = dialog();
    const LRESULT i = SendDlgItemMessageA(d, lst1, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name));
    ASSERT_GE(i, 0) << name;
    SendDlgItemMessageA(d, lst1, LB_SETCURSEL, WPARAM(i), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), LPARAM(GetDlgItem(d, lst1).v));
  }
  // Import with the focus on the button, or from where the focus is.
  static void press_import(bool focus_on_button = true) {
    HWND d = dialog();
    if (focus_on_button) SetFocus(GetDlgItem(d, IDOK));
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(d, IDOK).v));
  }
  // Types a name into the file name field.
  static void type_name(const char* name) {
    SetDlgItemTextA(dialog(), edt1, name);
    command(STDFIL_ITEM_NAME, EN_CHANGE);
  }
  static void cancel() { SendMessageA(dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
  static bool visible(int id) {
    return (GetWindowLongA(GetDlgItem(child(), id), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  static bool enabled(int id) { return IsWindowEnabled(GetDlgItem(child(), id)) != 0; }
  static int list_count() { return int(SendDlgItemMessageA(child(), IMP_ITEM_LIST, LB_GETCOUNT, 0, 0)); }
  static int dialog_width() {
    RECT r;
    GetWindowRect(dialog(), &r);
    return r.right - r.left;
  }

  using Step = std::function<void()>;
  struct Result {
    int answer = -1;
    uint16_t options = 0;
    int set_path = -1;
    std::string path;
  };
  // Runs the dialog with one step per idle round (the last one should end
  // it; a dialog left open is cancelled).
  Result run(uint32_t categories, std::vector<Step> steps, uint32_t switches = 0) {
    size_t at = 0;
    int rounds = 0;
    test::set_idle_hook([&](WPARAM*) {
      if (at < steps.size()) {
        steps[at++]();
      } else if (++rounds > 50 && imp_dialog_view().preview) {
        cancel();
      }
      return true;
    });
    med_set_import_switches(switches);
    Result r;
    FilePath* path = nullptr;
    r.answer = med_run_import_dialog(categories, &path, &r.options, &r.set_path);
    test::set_idle_hook(nullptr);
    if (path) {
      char b[MAX_PATH * 2] = "";
      fsp_get_text(path, b, sizeof b);
      r.path = b;
      fsp_free(path);
    }
    EXPECT_EQ(at, steps.size()) << "steps left over";
    return r;
  }
  static std::vector<std::string> names(ImportFileList* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->count(); ++i) {
      char b[MAX_PATH] = "";
      fsp_get_name(list->at(i), b, sizeof b);
      out.push_back(b);
    }
    return out;
  }
};

TEST(ImportFilter, ExtensionsAreMatchedInLowerCaseBeforeABarOrSemicolon) {
  struct Case {
    const char* patterns;
    const char* file;
    bool in;
  } cases[] = {
      {"*.png;*.jpg|", "C:\\a\\b.png", true}, {"*.png;*.jpg|", "C:\\a\\b.jpg", true},
      {"*.png;*.jpg|", "C:\\a\\B.PNG", true},  // capitals in the name: lower case in the patterns
      {"*.PNG|", "C:\\a\\B.PNG", false},       // patterns only in capitals never match
      {"*.png", "C:\\a\\b.png", false},        // no closing bar or semicolon
      {"*.pn|", "C:\\a\\b.png", false},       {"*.pngx|*.png;", "C:\\a\\b.png", true},
      {"*.pngx|", "C:\\a\\b.png", false},     {"*.png|", "C:\\a\\noext", false},
      {"*.png|", "C:\\a.png\\noext", false},  {"*.*|", "C:\\a\\b.png", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(med_filter_has_extension(c.patterns, c.file), c.in) << c.patterns << " " << c.file;
}

// Each caller switch and category mask gives its start.
TEST_F(ImportDialog, TheStartFollowsTheSwitchesAndCategories) {
  struct Case {
    uint32_t categories, switches;
    bool more_enabled, options_shown, set_path_shown, link_enabled, link_checked;
    const char* file;
  } cases[] = {
      {31 | MED_CAT_SEVERAL, 0, true, true, false, true, false, "small.png"},
      {7, 0, false, true, false, true, false, "small.png"},
      {MED_CAT_IMAGE, IMP_SW_SET_PATH, false, false, true, false, false, "small.png"},
      {MED_CAT_MOVIE, 0, false, true, false, false, false, "walk.tmv"},
      {MED_CAT_IMAGE, IMP_SW_LINK_ON, false, false, false, false, true, "small.png"},
      {MED_CAT_IMAGE, IMP_SW_LINK_OFF, false, false, false, false, false, "small.png"},
      {31 | MED_CAT_SEVERAL, IMP_SW_OFF_SCREEN, true, true, false, true, false, "small.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.categories << " " << c.switches);
    Result r = run(c.categories,
                   {[&] {
                      const ImportDialogView v = imp_dialog_view();
                      EXPECT_EQ(v.categories, c.categories);
                      EXPECT_FALSE(v.panel_shown) << "the panel starts folded away";
                      EXPECT_FALSE(v.off_screen);
                      RECT dr;
                      GetWindowRect(dialog(), &dr);
                      EXPECT_LT(dr.left, 1024) << "back on the screen";
                      EXPECT_GT(v.panel_width, 0);
                      // Folded away: the dialog ends where the panel began.
                      RECT divider;
                      GetWindowRect(GetDlgItem(child(), IMP_ITEM_DIVIDER), &divider);
                      EXPECT_LE(dr.right, divider.left + 1) << "the panel still shows";
                      EXPECT_EQ(enabled(IMP_ITEM_MORE), c.more_enabled);
                      EXPECT_TRUE(visible(IMP_ITEM_MORE));
                      EXPECT_FALSE(visible(IMP_ITEM_LESS));
                      EXPECT_FALSE(enabled(IMP_ITEM_REMOVE));
                      EXPECT_FALSE(enabled(IMP_ITEM_OPTIONS));
                      EXPECT_EQ(visible(IMP_ITEM_OPTIONS), c.options_shown);
                      EXPECT_EQ(visible(IMP_ITEM_SET_PATH), c.set_path_shown);
                      EXPECT_EQ(enabled(IMP_ITEM_LINK), c.link_enabled);
                      EXPECT_EQ(IsDlgButtonChecked(child(), IMP_ITEM_LINK) != 0, c.link_checked);
                      EXPECT_FALSE(visible(IMP_ITEM_IMPORT));
                      char label[32] = "";
                      GetDlgItemTextA(dialog(), IDOK, label, sizeof label);
                      EXPECT_STREQ(label, "&Import");
                      char title[64] = "";
                      GetWindowTextA(dialog(), title, sizeof title);
                      EXPECT_STREQ(title, "Import which file?");
                      select(c.file);
                    },
                    [] { press_import(); }},
                   c.switches);
    EXPECT_EQ(r.answer, 0);
    EXPECT_EQ(r.path, pic(c.file));
    EXPECT_EQ(r.options, c.link_checked ? IMP_OPT_LINK : 0);
    EXPECT_EQ(med_take_import_files(), nullptr) << "one file, no list";
  }
}

TEST_F(ImportDialog, CancelAndSetPathEndTheDialog) {
  Result r = run(MED_CAT_IMAGE, {[] { cancel(); }});
  EXPECT_EQ(r.answer, IMP_CANCELLED);
  EXPECT_TRUE(r.path.empty());
  r = run(MED_CAT_IMAGE, {[] { select("wide.png"); }, [] { command(IMP_ITEM_SET_PATH); }}, IMP_SW_SET_PATH);
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(r.set_path, 1);
  EXPECT_EQ(r.path, pic("wide.png"));
}

TEST_F(ImportDialog, LinkAndMovieOptionsAreHandedBack) {
  // Link on, then off again, then on.
  Result r = run(31, {[] { select("small.png"); },
                      [] {
                        CheckDlgButton(child(), IMP_ITEM_LINK, BST_CHECKED);
                        command(IMP_ITEM_LINK);
                        CheckDlgButton(child(), IMP_ITEM_LINK, BST_UNCHECKED);
                        command(IMP_ITEM_LINK);
                        CheckDlgButton(child(), IMP_ITEM_LINK, BST_CHECKED);
                        command(IMP_ITEM_LINK);
                      },
                      [] { press_import(); }});
  EXPECT_EQ(r.options, IMP_OPT_LINK);
  // The options dialog: both choices taken with OK; a later Cancel keeps them.
  r = run(MED_CAT_MOVIE, {[] { command(IMP_ITEM_OPTIONS); },
                          [] {
                            HWND o = GetActiveWindow();
                            char caption[64] = "";
                            GetWindowTextA(o, caption, sizeof caption);
                            EXPECT_STREQ(caption, "Movie Import Options");
                            CheckDlgButton(o, IMP_OPTION_BLACK_ITEM, BST_CHECKED);
                            CheckDlgButton(o, IMP_OPTION_FULL_ITEM, BST_CHECKED);
                            SendMessageA(o, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                          },
                          [] { command(IMP_ITEM_OPTIONS); },
                          [] {
                            HWND o = GetActiveWindow();
                            EXPECT_TRUE(IsDlgButtonChecked(o, IMP_OPTION_BLACK_ITEM));
                            CheckDlgButton(o, IMP_OPTION_BLACK_ITEM, BST_UNCHECKED);
                            SendMessageA(o, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                          },
                          [] { select("walk.tmv"); }, [] { press_import(); }});
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(r.options, IMP_OPT_BLACK | IMP_OPT_FULL_FRAMES);
}

// "Options..." is offered for a movie that a movie importer reads, not for
// a driver's movie.
TEST_F(ImportDialog, MovieOptionsAreOfferedForImporterMoviesOnly) {
  put("spin.flc", "read by the FLIC importer");
  const Result r = run(MED_CAT_MOVIE, {[] { select("spin.flc"); },
                                       [] {
                                         EXPECT_TRUE(enabled(IMP_ITEM_OPTIONS));
                                         select("walk.tmv");
                                       },
                                       [] {
                                         EXPECT_FALSE(enabled(IMP_ITEM_OPTIONS));
                                         cancel();
                                       }});
  EXPECT_EQ(r.answer, 8006);
}

// "+" and "-" are custom buttons wearing the arrow faces 50 and 51 (right,
// where the panel opens; left, where it folds), at the faces' size; a
// mouse click on each opens and folds the panel.
TEST_F(ImportDialog, PlusAndMinusShowArrowsAndAnswerTheMouse) {
  // Whether the face's pixel differs from the button's grey: the arrow.
  auto marked = [](int id, int x, int y) {
    HWND b = GetDlgItem(child(), id);
    UpdateWindow(b);
    HDC dc = GetDC(b);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(b, dc);
    return c != RGB(0xC0, 0xC0, 0xC0);
  };
  auto check_face = [&](int id, int face) {
    HWND b = GetDlgItem(child(), id);
    char cls[32] = "";
    GetClassNameA(b, cls, sizeof cls);
    EXPECT_STREQ(cls, "custbutt");
    EXPECT_EQ(SendMessageA(b, WM_USER + 3, 0, 0), face);
    RECT r;
    GetClientRect(b, &r);
    EXPECT_EQ(r.right, IMP_FACE_SIZE);
    EXPECT_EQ(r.bottom, IMP_FACE_SIZE);
    // The arrow's flat side is at its left for 50 and at its right for 51;
    // its tip at the other side, on the middle row.
    EXPECT_EQ(marked(id, 5, 3), face == IMP_FACE_MORE) << face;
    EXPECT_EQ(marked(id, 10, 3), face == IMP_FACE_LESS) << face;
    EXPECT_TRUE(marked(id, face == IMP_FACE_MORE ? 10 : 5, 8)) << face;
    EXPECT_FALSE(marked(id, 8, 4)) << face;
  };
  auto click = [](int id) {
    RECT r;
    GetWindowRect(GetDlgItem(child(), id), &r);
    test::mouse_click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // The built-in faces, as the program's start-up makes them.
  ASSERT_EQ(btn_startup(), 1);
  Result r = run(31 | MED_CAT_SEVERAL, {[&] {
                                          ASSERT_FALSE(imp_dialog_view().panel_shown);
                                          check_face(IMP_ITEM_MORE, IMP_FACE_MORE);
                                          click(IMP_ITEM_MORE);
                                        },
                                        [&] {
                                          EXPECT_TRUE(imp_dialog_view().panel_shown);
                                          ASSERT_TRUE(visible(IMP_ITEM_LESS));
                                          check_face(IMP_ITEM_LESS, IMP_FACE_LESS);
                                          click(IMP_ITEM_LESS);
                                        },
                                        [] {
                                          EXPECT_FALSE(imp_dialog_view().panel_shown);
                                          EXPECT_TRUE(visible(IMP_ITEM_MORE));
                                          cancel();
                                        }});
  btn_shutdown();
  EXPECT_EQ(r.answer, 8006);
}

// The panel: "+" grows the dialog by the panel, Add, Add All, Remove, and
// Import from the list keeps the dialog open; Import on the button hands
// out the list in order.
TEST_F(ImportDialog, ThePanelCollectsFilesForOneImport) {
  int folded = 0;
  Result r = run(31 | MED_CAT_SEVERAL, {[&] {
                                          folded = dialog_width();
                                          command(IMP_ITEM_MORE);
                                          EXPECT_TRUE(imp_dialog_view().panel_shown);
                                          EXPECT_EQ(dialog_width(), folded + imp_dialog_view().panel_width);
                                          EXPECT_TRUE(visible(IMP_ITEM_LESS));
                                          EXPECT_FALSE(visible(IMP_ITEM_MORE));
                                        },
                                        [] {
                                          // A piece, of this or an older kind, is never a selection.
                                          for (const char* piece : {"story.q5p", "older.q4w"}) {
                                            type_name(piece);
                                            command(IMP_ITEM_ADD);
                                            EXPECT_EQ(list_count(), 0) << piece;
                                          }
                                          select("small.png");
                                          command(IMP_ITEM_ADD);
                                          EXPECT_EQ(list_count(), 1);
                                        },
                                        [] {
                                          // Import while the focus is in the file list adds the file.
                                          select("wide.png");
                                          SetFocus(GetDlgItem(dialog(), lst1));
                                          press_import(false);
                                          EXPECT_EQ(list_count(), 2);
                                        },
                                        [] {
                                          SendDlgItemMessageA(child(), IMP_ITEM_LIST, LB_SETSEL, TRUE, 0);
                                          command(IMP_ITEM_LIST, LBN_SELCHANGE);
                                          EXPECT_TRUE(enabled(IMP_ITEM_REMOVE));
                                          command(IMP_ITEM_REMOVE);
                                          EXPECT_EQ(list_count(), 1);
                                          EXPECT_FALSE(enabled(IMP_ITEM_REMOVE));
                                        },
                                        [] { press_import(); }});
  EXPECT_EQ(r.answer, 0);
  ImportFileList* list = med_take_import_files();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(names(list), std::vector<std::string>{"wide.png"});
  FilePath* p = nullptr;
  EXPECT_EQ(list->next(&p), 0);
  fsp_free(p);
  EXPECT_EQ(list->next(&p), IMP_CANCELLED);
  delete list;
  EXPECT_EQ(med_take_import_files(), nullptr);

  // Add All under "All available": every picture, sound and movie the types
  // name, the capital extension included; the name field shows the last.
  r = run(31 | MED_CAT_SEVERAL, {[] { command(IMP_ITEM_MORE); },
                                 [] {
                                   command(IMP_ITEM_ADD_ALL);
                                   char name[MAX_PATH] = "";
                                   GetDlgItemTextA(dialog(), edt1, name, sizeof name);
                                   EXPECT_STREQ(name, "wide.png");
                                 },
                                 [] { press_import(); }});
  list = med_take_import_files();
  ASSERT_NE(list, nullptr);
  const std::vector<std::string> all = names(list);
  delete list;
  for (const char* n : {"UPPER.PNG", "broken.png", "small.png", "tone.wav", "wide.png"})
    EXPECT_NE(std::find(all.begin(), all.end(), n), all.end()) << n;
  for (const char* n : {"story.q5p", "notes.xyz", "sub"})
    EXPECT_EQ(std::find(all.begin(), all.end(), n), all.end()) << n;

  // With the import list empty, Import takes the selected file alone.
  r = run(31 | MED_CAT_SEVERAL,
          {[] { command(IMP_ITEM_MORE); }, [] { select("small.png"); }, [] { press_import(); }});
  list = med_take_import_files();
  EXPECT_EQ(names(list), std::vector<std::string>{"small.png"});
  delete list;
}

// Without bit 256 the panel never opens.
TEST_F(ImportDialog, WithoutSeveralFilesThePanelStaysShut) {
  Result r = run(7, {[] {
                       EXPECT_FALSE(enabled(IMP_ITEM_MORE));
                       select("small.png");
                       command(IMP_ITEM_ADD);
                       EXPECT_EQ(list_count(), 0);
                     },
                     [] { press_import(false); }});
  EXPECT_EQ(r.answer, 0);
  EXPECT_EQ(r.path, pic("small.png"));
  EXPECT_EQ(med_take_import_files(), nullptr);
}

// The non-white pixels' box in a window.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int red = 0, blue = 0;
};
Box painted(HWND w) {
  UpdateWindow(w);
  std::vector<uint32_t> px;
  int width = 0, height = 0;
  Box b;
  if (!test::window_pixels(w, &px, &width, &height)) return b;
  // Inside the control's edge.
  RECT c;
  GetClientRect(w, &c);
  const int edge = (width - c.right) / 2;
  for (int y = edge; y < edge + c.bottom; ++y)
    for (int x = edge; x < edge + c.right; ++x) {
      const uint32_t c = px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
      if (c == 0xFFFFFF) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
      if (c == 0xFF0000) ++b.red;
      if (c == 0x0000FF) ++b.blue;
    }
  return b;
}

// Show Preview: a picture scaled into the control, nothing for a sound or a
// file that does not decode, and the choice kept for the next dialog.
TEST_F(ImportDialog, ThePreviewShowsPicturesAndIsRemembered) {
  run(31, {[] {
             EXPECT_FALSE(IsWindowVisible(imp_dialog_view().preview));
             CheckDlgButton(child(), IMP_ITEM_SHOW_PREVIEW, BST_CHECKED);
             command(IMP_ITEM_SHOW_PREVIEW);
             SetFocus(GetDlgItem(dialog(), lst1));
             select("wide.png");
             EXPECT_EQ(GetFocus(), GetDlgItem(dialog(), lst1)) << "the keys still reach the list";
           },
           [] {
             HWND p = imp_dialog_view().preview;
             EXPECT_TRUE(IsWindowVisible(p));
             RECT c;
             GetClientRect(p, &c);
             const Box b = painted(p);
             ASSERT_GT(b.red, 0);
             ASSERT_GT(b.blue, 0);
             // 400 x 100 fitted to the control's width, a quarter as high.
             const int w = b.right - b.left, h = b.bottom - b.top;
             EXPECT_NEAR(w, c.right, 2);
             EXPECT_NEAR(w, 4 * h, 4);
             EXPECT_NEAR(b.red, b.blue, h + 1);
             select("small.png");
           },
           [] {
             // Smaller than the control: shown at its own size, centred.
             const Box b = painted(imp_dialog_view().preview);
             EXPECT_EQ(b.right - b.left, 20);
             EXPECT_EQ(b.bottom - b.top, 10);
             select("tone.wav");
           },
           [] {
             EXPECT_EQ(painted(imp_dialog_view().preview).right, -1) << "a sound shows nothing";
             select("broken.png");
           },
           [] {
             EXPECT_EQ(painted(imp_dialog_view().preview).right, -1) << "a broken picture shows nothing";
             select("small.png");
           },
           [] {
             EXPECT_GT(painted(imp_dialog_view().preview).red, 0);
             // A folder change clears the preview.
             command(STDFIL_ITEM_FOLDERS, STDFIL_FOLDER_CHANGED);
             EXPECT_EQ(painted(imp_dialog_view().preview).right, -1);
             cancel();
           }});
  EXPECT_TRUE(test::message_boxes().empty()) << test::message_boxes()[0].text;
  EXPECT_TRUE(imp_preview_on());
  // The next dialog starts with the preview on; turned off, it stays off.
  run(31, {[] {
        EXPECT_TRUE(IsDlgButtonChecked(child(), IMP_ITEM_SHOW_PREVIEW));
        EXPECT_TRUE(IsWindowVisible(imp_dialog_view().preview));
        CheckDlgButton(child(), IMP_ITEM_SHOW_PREVIEW, BST_UNCHECKED);
        command(IMP_ITEM_SHOW_PREVIEW);
        EXPECT_FALSE(IsWindowVisible(imp_dialog_view().preview));
        cancel();
      }});
  EXPECT_FALSE(imp_preview_on());
}

// A driver movie plays in the control: its frames advance with the clock
// through the control's timer.
TEST_F(ImportDialog, AMoviePlaysOnTheDrivenClock) {
  test::set_tick(1000);
  imp_set_preview_on(true);
  uint32_t first = 0;
  run(31, {[] { select("walk.tmv"); },
           [&] {
             PreviewDispatcher* d = imp_viewer_of(imp_dialog_view().preview);
             ASSERT_NE(d, nullptr);
             ASSERT_NE(d->current(), nullptr);
             EXPECT_EQ(d->current(), d->viewer(2));
             // Smaller than the control: shown at its own size.
             const XmoPreview& m = static_cast<MoviePreview*>(d->viewer(2))->state();
             EXPECT_EQ(m.record[8] | m.record[9] << 8, 40);
             EXPECT_EQ(m.record[10] | m.record[11] << 8, 30);
             std::vector<uint32_t> px;
             int w = 0, h = 0;
             UpdateWindow(imp_dialog_view().preview);
             ASSERT_TRUE(test::window_pixels(imp_dialog_view().preview, &px, &w, &h));
             first = px[size_t(10) * size_t(w) + size_t(10)];
             EXPECT_NE(first & 0xFFFFFF, 0xFFFFFFu) << "the first frame is painted";
             test::advance_tick(450);
           },
           [] { test::advance_tick(100); },
           [&] {
             std::vector<uint32_t> px;
             int w = 0, h = 0;
             UpdateWindow(imp_dialog_view().preview);
             ASSERT_TRUE(test::window_pixels(imp_dialog_view().preview, &px, &w, &h));
             EXPECT_NE(px[size_t(10) * size_t(w) + size_t(10)], first) << "a later frame";
             cancel();
           }});
  test::use_real_clock();
}

// Without the movie importers the preview says so and shows no movies; the
// dialog goes on.
struct ImportDialogNoImporters : ImportDialog {
  void SetUp() override {
    with_importers = false;
    ImportDialog::SetUp();
  }
};
TEST_F(ImportDialogNoImporters, TheMissingImportersAreReported) {
  imp_set_preview_on(true);
  Result r = run(31, {[] {
                        PreviewDispatcher* d = imp_viewer_of(imp_dialog_view().preview);
                        ASSERT_NE(d, nullptr);
                        EXPECT_EQ(d->viewer(2), nullptr) << "the movie viewer is dropped";
                        EXPECT_NE(d->viewer(0), nullptr);
                        select("small.png");
                      },
                      [] {
                        EXPECT_GT(painted(imp_dialog_view().preview).red, 0);
                        press_import();
                      }});
  EXPECT_EQ(r.answer, 0);
  ASSERT_EQ(test::message_boxes().size(), 1u);
  EXPECT_NE(test::message_boxes()[0].text.find("movie importers are missing"), std::string::npos);
}

// Picture sizes against the box: larger shrinks, smaller and equal stay.
TEST_F(ImportDialog, PicturesAreFittedIntoTheirBox) {
  struct Case {
    const char* name;
    std::string bytes;
    RECT place;
  } cases[] = {
      {"a.png", png(400, 100), {0, 37, 100, 62}},
      {"b.png", png(20, 10), {40, 45, 60, 55}},
      {"c.png", png(100, 100), {0, 0, 100, 100}},
      {"d.png", png(1, 2000), {50, 0, 51, 100}},  // a sliver keeps one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.bytes);
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(pic(c.name).c_str(), &p), 0);
    PreviewPicture pp;
    const RECT box{0, 0, 100, 100};
    ASSERT_EQ(med_preview_picture_load(p, &box, &pp), 0);
    EXPECT_EQ(pp.place.left, c.place.left);
    EXPECT_EQ(pp.place.top, c.place.top);
    EXPECT_EQ(pp.place.right, c.place.right);
    EXPECT_EQ(pp.place.bottom, c.place.bottom);
    EXPECT_EQ(pp.bgra.size(),
              size_t(c.place.right - c.place.left) * size_t(c.place.bottom - c.place.top) * 4);
    fsp_free(p);
  }
  // Files that are no picture, and a small file whose header claims a
  // picture too large to decode, are refused before any pixel is made.
  std::string huge = png(1, 1);
  for (int i = 0; i < 2; ++i) {
    huge[size_t(16 + 4 * i)] = 0;
    huge[size_t(17 + 4 * i)] = 0;
    huge[size_t(18 + 4 * i)] = char(0x9C);  // 40000
    huge[size_t(19 + 4 * i)] = char(0x40);
  }
  put("huge.png", huge);
  for (const char* name : {"broken.png", "huge.png", "tone.wav"}) {
    SCOPED_TRACE(name);
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(pic(name).c_str(), &p), 0);
    PreviewPicture pp;
    const RECT box{0, 0, 100, 100};
    EXPECT_EQ(med_preview_picture_load(p, &box, &pp), 8013);
    EXPECT_TRUE(pp.bgra.empty());
    fsp_free(p);
  }
}

}  // namespace
