// The clipboard services: formats, text, promises, freeing prepared items,
// a second running copy reading what this one put there, and the Window
// menu's list of open libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/clp.h"
#include "frame/fsp_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

using namespace win;

uint32_t g_icons = 0;
int g_renders = 0;

LRESULT main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_RENDERFORMAT && wp == g_icons) {
    ++g_renders;
    clp_set_data(g_icons, HANDLE(mem_new_copy("rendered icons", 15).v));
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

std::string text_of(HANDLE h) {
  HGLOBAL block = clipboard_block(h);
  const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  std::string s = p ? std::string(p, GlobalSize(block)) : "(none)";
  if (p) GlobalUnlock(block);
  return s;
}

struct Clipboard : ::testing::Test {
  void SetUp() override {
    win::test::reset_user();
    folder = win::test::use_private_runtime_folder();
    WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.lpszClassName = "ClpTestMain";
    RegisterClassA(&wc);
    main = CreateWindowA("ClpTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND{}, HMENU{}, HINSTANCE{},
                         nullptr);
    ASSERT_TRUE(main);
    wnd_set_main_window(main);
    g_icons = clp_register_format("Quillon 5 Test Icons");
    g_renders = 0;
    ASSERT_NE(g_icons, 0u);
  }
  void TearDown() override {
    wnd_set_main_window(HWND{});
    win::test::reset_user();
  }
  HWND main{};
  std::string folder;
};

TEST_F(Clipboard, FormatsTextAndNullData) {
  EXPECT_EQ(clp_register_format("quillon 5 test icons"), g_icons);
  const uint32_t icons_or_text[] = {g_icons, CF_TEXT, 0};
  const uint32_t icons_only[] = {g_icons | 0x10000, 0};  // only the low 16 bits count

  clp_put_text("");
  EXPECT_EQ(clp_has_format(icons_or_text), 1);
  EXPECT_EQ(clp_first_format_of(icons_or_text), CF_TEXT);
  EXPECT_EQ(clp_has_format(icons_only), 0);
  ASSERT_EQ(clp_open(), 1);
  HANDLE text = clp_get_data(CF_TEXT);
  EXPECT_EQ(GlobalSize(clipboard_block(text)), 1u);  // the NUL alone
  EXPECT_EQ(text_of(text), std::string(1, '\0'));
  clp_release_data(text);
  // A null handle leaves the clipboard as it is.
  EXPECT_FALSE(clp_set_data(g_icons, HANDLE{}));
  EXPECT_FALSE(IsClipboardFormatAvailable(g_icons));
  CloseClipboard();

  clp_put_text("line\r\nmore");
  ASSERT_EQ(clp_open(), 1);
  EXPECT_EQ(text_of(clp_get_data(CF_TEXT)), std::string("line\r\nmore", 11));
  EXPECT_FALSE(clp_get_data(g_icons));
  CloseClipboard();

  // Held open by another window: the services give 0 and do nothing.
  HWND other = CreateWindowA("ClpTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(clp_open(), 0);
  EXPECT_EQ(clp_first_format_of(icons_or_text), 0u);
  clp_put_text("not put");
  CloseClipboard();
  ASSERT_EQ(clp_open(), 1);
  EXPECT_EQ(text_of(clp_get_data(CF_TEXT)), std::string("line\r\nmore", 11));
  CloseClipboard();
}

TEST_F(Clipboard, PromiseIsRenderedByTheMainWindow) {
  ASSERT_EQ(clp_open(), 1);
  EmptyClipboard();
  clp_promise(g_icons);
  CloseClipboard();
  const uint32_t icons_only[] = {g_icons, 0};
  EXPECT_EQ(clp_first_format_of(icons_only), g_icons);
  EXPECT_EQ(g_renders, 0);
  ASSERT_EQ(clp_open(), 1);
  EXPECT_EQ(text_of(clp_get_data(g_icons)), std::string("rendered icons", 15));
  CloseClipboard();
  EXPECT_EQ(g_renders, 1);
}

TEST_F(Clipboard, ASecondCopyReadsWhatThisOnePut) {
  clp_put_text("from the first copy");
  ASSERT_EQ(clp_open(), 1);
  clp_promise(g_icons);
  CloseClipboard();
  std::string line = std::string("\"") + Q5_CLIP_PEER + "\" \"" + folder + "\" \"Quillon 5 Test Icons\"";
  ASSERT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
  HWND peer{};
  std::string expected = "text|from the first copy|rendered icons";
  for (int i = 0; i < 400 && !peer; ++i) {
    win::test::pump_messages();  // renders the promise when the copy asks
    peer = FindWindowA("Q5ClipPeer", expected.c_str());
    if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(peer) << "the second copy did not read the clipboard";
  EXPECT_EQ(g_renders, 1);
  if (HWND any = FindWindowA("Q5ClipPeer", nullptr)) PostMessageA(any, WM_CLOSE, 0, 0);
}

TEST_F(Clipboard, FreeItemsByTheirFormats) {
  size_t blocks_before = win::test::live_block_count();
  HandleArray items{};
  ASSERT_EQ(wbs_create(&items, sizeof(ClipItem), nullptr), 1);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
  HBITMAP display_bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
  HDC recorder = CreateMetaFileA(nullptr);
  MoveToEx(recorder, 0, 0, nullptr);
  HMETAFILE mf = CloseMetaFile(recorder);
  HGLOBAL picture = mem_alloc(sizeof(METAFILEPICT), MEM_MOVABLE_ZERO);
  static_cast<METAFILEPICT*>(mem_lock(picture))->hMF = mf;
  mem_unlock(picture);
  HGLOBAL text = mem_new_copy("x", 2);
  ClipItem list[] = {{CF_BITMAP, bitmap.v},
                     {CF_DSPBITMAP, display_bitmap.v},
                     {CF_METAFILEPICT, picture.v},
                     {CF_TEXT, text.v}};
  for (const ClipItem& item : list) ASSERT_NE(wbs_append(&items, &item), 0u);
  clp_free_items(&items);
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_EQ(GetObjectType(display_bitmap), 0u);
  EXPECT_EQ(GetObjectType(mf), 0u);
  EXPECT_EQ(win::test::live_block_count(), blocks_before);
  EXPECT_EQ(wbs_is_valid(&items), 0);
  clp_free_items(&items);  // an empty list: nothing
}

struct LibMenu : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(fs_init(), 1);
    entries.clear();
    clp_hooks() = ClpHooks{};
    clp_hooks().open_file_count = [] { return static_cast<int>(entries.size()); };
    clp_hooks().open_file_entry = [](int i, LibMenuEntry* out) {
      *out = entries[static_cast<size_t>(i)];
      return 1;
    };
    clp_hooks().set_menu_bitmap = [](HMENU, uint32_t command, int bitmap) {
      bitmaps.emplace_back(command, bitmap);
    };
    bitmaps.clear();
  }
  void TearDown() override {
    clp_hooks() = ClpHooks{};
    for (FilePath* p : paths) fsp_free(p);
    paths.clear();
    fs_shutdown();
  }
  const PathObject* path(const char* text) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(text, &p), 0);
    paths.push_back(p);
    return p;
  }
  static inline std::vector<LibMenuEntry> entries;
  static inline std::vector<std::pair<uint32_t, int>> bitmaps;
  std::vector<FilePath*> paths;
};

TEST_F(LibMenu, OneItemPerLibraryNumberedByTableIndex) {
  entries = {
      {0, 1, path("C:\\PIECES\\FIRST.A5P")},                          // a piece
      {1, 1, path("C:\\LIBS\\R&D.A5L")},                              // a loaded library
      {1 | 0x20, 1, path("C:\\LIBS\\CHANGED.A5L")},                   // changed since loading
      {1, 0, path("C:\\LIBS\\PARKED.A5L")},                           // its data not loaded
      {static_cast<int16_t>(0x8001), 1, path("C:\\LIBS\\GONE.A5L")},  // no entry
  };
  HMENU menu = CreatePopupMenu();
  EXPECT_EQ(lib_menu_build(menu), 3);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  struct Want {
    uint32_t command;
    const char* text;
    bool grayed;
  } want[] = {{635, "C:\\LIBS\\R&&D.A5L", false},
              {636, "C:\\LIBS\\CHANGED.A5L", false},
              {637, "C:\\LIBS\\PARKED.A5L", true}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetMenuItemID(menu, i), want[i].command);
    char text[80];
    GetMenuStringA(menu, want[i].command, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, want[i].text);
    EXPECT_EQ((GetMenuState(menu, want[i].command, MF_BYCOMMAND) & MF_GRAYED) != 0, want[i].grayed);
  }
  EXPECT_EQ(bitmaps, (std::vector<std::pair<uint32_t, int>>{{636, 33}, {637, 45}}));
  DestroyMenu(menu);

  // A long path is cut to 59 characters.
  entries = {{1, 1, path(("C:\\" + std::string(120, 'L') + ".A5L").c_str())}};
  menu = CreatePopupMenu();
  EXPECT_EQ(lib_menu_build(menu), 1);
  char text[128];
  EXPECT_LE(GetMenuStringA(menu, 634, text, sizeof text, MF_BYCOMMAND), 59);
  DestroyMenu(menu);

  clp_hooks() = ClpHooks{};
  EXPECT_EQ(lib_menu_build(menu), 0);  // no file operations: no libraries
}

}  // namespace
