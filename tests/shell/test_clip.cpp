// The icon clipboard: the block and its tables for a table of selections,
// pending links of Cut and Clear, the caches and their release, Undo of Cut
// and Clear, and the failures that must leave the piece as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../display/pig_test_util.h"
#include "dialogs/dlgans.h"
#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgstyle.h"
#include "dialogs/dlgwin.h"
#include "display/pigfmt.h"
#include "engine/exeval.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "frame/utils.h"
#include "frame/wnd_w.h"
#include "host/script.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/ucdtypes.h"
#include "map_test_util.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/guideobj.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edlayout.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edreform.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/hyper.h"
#include "text/scroll.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

// The tag under which calc() stores the text of a calculation icon.
constexpr int16_t kTagCalc = 1001;

// The buffer starts zeroed, so an icon without a title gives an empty string.
std::string title_of(IconId icon) {
  char t[ND_TITLE_MAX] = {};
  nd_get_title(icon, t, sizeof t);
  return t;
}

// A tree as titles: children in (), entry and exit panes in <> and {}.
std::string tree(IconId icon, int depth = 0) {
  // The icon's own title is left out; the string begins with its children. A framework with the
  // pages p1 and p2 and both panes filled gives "(p1 p2)<entry>{exit}", and an empty list leaves
  // no brackets behind.
  std::string out;
  // Both arrays are indexed by the list's number, so their order has to follow the ND_LIST_
  // values.
  const char* open[] = {"", "", "(", "<", "{"};
  const char* close[] = {"", "", ")", ">", "}"};
  // The depth limit ends the recursion should a damaged piece link an icon below itself.
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT && depth < 50; ++list) {
    IconId c = nd_first_child_in(icon, list);
    if (!c) continue;
    out += open[list];
    for (bool first = true; c; c = nd_next_sibling(c), first = false) {
      if (!first) out += " ";
      out += title_of(c) + tree(c, depth + 1);
    }
    out += close[list];
  }
  return out;
}

// Turns one reference into text such as "5:Target " or "1:none/v3 ". The blank at the end matters:
// a search for "5:Target " does not match a reference to "Target2".
int record_ref(RefRecord* r, void* user) {
  auto* out = static_cast<std::string*>(user);
  // The low 16 bits are read as a signed number: -1 stands for a deleted icon, any other negative
  // value is the key of a pending link, 0 is no icon and a positive value is a slot. 0xFFFD, for
  // instance, is -3 and so pending.
  const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
  std::string target = slot == -1  ? "deleted"
                       : slot < 0  ? "pending"
                       : slot == 0 ? "none"
                                   : title_of(nd_make_id(nd_id_file(r->target), slot));
  if (r->kind == REF_VARIABLE) target += "/v" + std::to_string(r->sub);
  if (r->kind == REF_FUNCTION) target += "/f" + std::to_string(r->sub);
  *out += std::to_string(r->kind) + ":" + target + " ";
  return 1;
}

// The references appear in the order of the walk, so two strings compare equal when kinds, targets
// and order agree.
std::string refs(IconId icon) {
  std::string out;
  ref_walk_icon_refs(icon, record_ref, &out);
  return out;
}

// Adds to the map piece what the clipboard commands need: a main window, the map and clipboard
// modules, no Undo and an empty clipboard. Tests go through act() for the whole command with its
// questions, or through copy_of() for the copying alone, and compare text snapshots made by
// tree(), refs() and state().
struct ClipTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    // The language's tables are made once and kept for the program's life,
    // before the fixture counts memory blocks.
    static const bool compiled_once = [] {
      list_tables_init();
      sysfunc_table_init();
      sysvar_table_init();
      win::HGLOBAL code{};
      int position = 0, length = 0;
      // The compiled statement is thrown away; it is compiled for the tables that the first
      // compilation leaves behind.
      ev_compile(0, "Beep()", &code, nullptr, 1, '.', ',', 0, &position, &length);
      if (code) mem_free(code);
      // Names are looked up among the system variables by a table made at
      // the first look-up.
      sysvar_lookup("IconID");
      return true;
    }();
    (void)compiled_once;
    // This resets the window layer, so the screen size, the window class and the main window have
    // to be set up after it.
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ClipTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "ClipTestMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0, 1000, 700,
                                 win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(cb_startup(), 1);
    mark_reset();
    cmd_forget_undo();
    // A block left by an earlier test would make cb_clipboard_has_icons() true from the start.
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
  }
  // Undo and the caches go first, while piece 1 is still open, because releasing a cache also
  // rewrites pending references in the piece. The map module follows, then the window, and the
  // piece last.
  void TearDown() override {
    cmd_forget_undo();
    cb_drop_caches();
    // A test that stopped at a failed ASSERT may have left its memory limit on, which would starve
    // the rest of the clean-up.
    win::test::clear_available_memory();
    // Takes back the editor hooks that a test put in, so that the next test does not meet an
    // editor that refuses to store.
    tb_editor_hooks() = TbEditorHooks{};
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    // The piece's variables are released while it is still the current one.
    vars_release_file(1);
    MapPiece::TearDown();
  }
  // Storing the text is not enough for these tests: the refresh enters the icon as a referrer of
  // what it names, and Cut finds the references it must park through those entries. Failures are
  // reported with EXPECT, so the icon is returned in either case.
  IconId calc(IconId parent, const std::string& title, const char* text, int list = ND_LIST_MAIN) {
    IconId c = add(parent, ND_CALC, title, list);
    EXPECT_EQ(ex_store_icon_expr(c, kTagCalc, text, 1), 0) << text;
    EXPECT_TRUE(bk_refresh_icon_refs(c, nullptr));
    return c;
  }
  // Replaces the selection rather than adding to it.
  void select(const std::vector<IconId>& icons) {
    map_sel_clear_all();
    for (IconId i : icons) map_select_icon(i);
  }
  // An edit action as the menu makes it for the map's window.
  int act(int16_t kind, IconId first_map = 0) {
    // Both flags are set as for a choice from the menu. The map acted on is the test's map unless
    // another is given, as for icons inside a nested map or a framework's pane.
    EditAction a;
    a.kind = kind;
    a.flags = ACT_FLAG_FILLED | ACT_FLAG_MENU;
    a.map = first_map ? first_map : map;
    a.first_map = a.map;
    return cmd_do_action(&a);
  }
  // The selection's copy without the command layer's choices.
  int copy_of(const std::vector<IconId>& icons, IconId first_map = 0) {
    EditAction a;
    a.kind = ACT_COPY;
    a.first_map = first_map ? first_map : map;
    // The icons are handed over in a set of their own, so the map's selection plays no part in
    // naming them. The set stays the caller's and is freed after the call.
    a.saved = set_create();
    for (IconId i : icons) set32_add(a.saved, static_cast<int32_t>(i));
    const int r = cb_copy_selection(&a);
    set_free(a.saved);
    return r;
  }
  // The block on the clipboard, opened in slot 24.
  struct Block {
    // The file is open on the copy held in bytes. The Block owns both, and close() has to be
    // called before another block is opened in the same slot.
    MemoryFile* file = nullptr;
    ClipHeader header;
    ClipTables tables;
    // -1 means that no block was found on the clipboard; 0 means that the file was opened and its
    // record read; other values come from whichever of the two steps failed.
    int error = -1;
    win::HGLOBAL bytes{};
    uint32_t length = 0;
  };
  // The data is duplicated while the clipboard is open and the clipboard closed before the block
  // is read, since the original handle belongs to the clipboard. Without data the error stays -1.
  Block open_clipboard_block() {
    Block b;
    if (!win::OpenClipboard(win::HWND())) return b;
    const win::HGLOBAL data = win::clipboard_block(win::GetClipboardData(cb_format()));
    if (data) {
      b.length = static_cast<uint32_t>(win::GlobalSize(data));
      b.bytes = mem_dup(data);
    }
    win::CloseClipboard();
    if (!b.bytes) return b;
    b.error = cb_open_block_file(b.bytes, b.length, RM_SIG_CLIPBOARD, &b.file);
    if (b.error == 0) b.error = cb_read_record(&b.header, &b.tables);
    return b;
  }
  // The file goes before the bytes it was opened on. Either may be missing after a failed open,
  // and the reset to an empty Block makes a second close harmless.
  void close(Block* b) {
    if (b->file) cb_close_block_file(b->file);
    if (b->bytes) mem_free(b->bytes);
    *b = Block{};
  }
  // A snapshot to compare before and after an edit: the tree from the root, then each linked icon
  // with its references. Icons are listed by slot and named by title, so an Undo may give an icon
  // another number, but the order by number has to come out the same.
  std::string state() {
    std::string s = tree(root) + " |";
    // Icons below the first author icon are passed over, and so are those without a parent, which
    // are no longer part of the tree.
    for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < nd_slot_count(1); ++n) {
      const IconId i = nd_make_id(1, n);
      if (nd_is_valid_icon(i) && nd_parent(i)) s += " " + title_of(i) + "[" + refs(i) + "]";
    }
    return s;
  }
  std::string last_message() {
    const auto& boxes = win::test::message_boxes();
    return boxes.empty() ? "" : boxes.back().text;
  }
  win::HWND main_{};
};

// Where several icons share the title, the one with the lowest slot is found. Unlinked icons are
// passed over, and 0 means that there is none. Tests use it after an Undo or a paste, when the old
// icon number may no longer hold.
IconId by_title(int file, const std::string& title) {
  for (uint32_t n = 1; n < nd_slot_count(file); ++n) {
    const IconId i = nd_make_id(file, n);
    if (nd_is_valid_icon(i) && nd_parent(i) && title_of(i) == title) return i;
  }
  return 0;
}

// The offsets are those of the stored block, read here with fixed numbers rather than through
// cb_header_unpack(), so that a change made to both pack and unpack alike still fails.
TEST(ClipHeaderTest, PacksEveryFieldAtItsOffset) {
  ClipHeader h;
  h.signature = RM_SIG_CLIPBOARD;
  h.date = 0x01020304;
  h.tick = 0x0A0B0C0D;
  h.attached = 1;
  h.stamp = 0xCAFEF00D;
  std::strcpy(h.description, "Quiz model");
  h.charset = 1;
  h.multiple = 1;
  h.first_type = ND_INTERACTION;
  h.symbol = 17;
  h.locked = 1;
  h.colour = 0x00FF8040;
  uint8_t b[CB_HEADER_SIZE];
  // Filling the buffer with 0xEE first shows any byte that the packing leaves unwritten: the
  // unused bytes checked below must have been set to 0, not merely skipped.
  std::memset(b, 0xEE, sizeof b);
  cb_header_pack(h, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "QCLP");
  // The second field holds the header's own length, 96 bytes.
  EXPECT_EQ(le_get32(b + 4), 96u);
  EXPECT_EQ(le_get32(b + 8), 0x01020304u);
  EXPECT_EQ(le_get32(b + 12), 0x0A0B0C0Du);
  // The version was not set above: it comes from the header's default and has to be -8.
  EXPECT_EQ(le_get32s(b + 16), -8);
  EXPECT_EQ(le_get16(b + 20), 1);
  EXPECT_EQ(le_get32(b + 22), 0xCAFEF00Du);
  // The description starts at 26 and the next field at 58, which leaves 32 bytes for it with its
  // closing zero.
  EXPECT_STREQ(reinterpret_cast<char*>(b + 26), "Quiz model");
  EXPECT_EQ(b[58], 1);
  EXPECT_EQ(b[59], 0);
  EXPECT_EQ(le_get16(b + 60), 1);
  EXPECT_EQ(le_get16(b + 62), ND_INTERACTION);
  EXPECT_EQ(le_get32(b + 64), 17u);
  EXPECT_EQ(le_get16(b + 68), 1);
  EXPECT_EQ(le_get32(b + 70), 0x00FF8040u);
  for (int i = 74; i < 96; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
  ClipHeader back;
  ASSERT_TRUE(cb_header_unpack(b, sizeof b, &back));
  EXPECT_EQ(back.stamp, h.stamp);
  EXPECT_EQ(back.version, CB_VERSION);
  EXPECT_STREQ(back.description, "Quiz model");
  // One byte short of the 96 is refused.
  EXPECT_FALSE(cb_header_unpack(b, 95, &back));
}

// The stamp tells a block of this running copy from one of another copy. Its low 22 bits (mask
// 0x3FFFFF) are those of the process number, and it may not change while the program runs, or the
// copy would no longer know its own blocks.
TEST(ClipStampTest, FixedForTheRunAndCarriesTheProcess) {
  const uint32_t stamp = ut_instance_stamp();
  EXPECT_EQ(ut_instance_stamp(), stamp);
  EXPECT_EQ(stamp & 0x3FFFFFu, win::GetCurrentProcessId() & 0x3FFFFFu);
}

// The selection walk against the block's tree, attached flag and icon
// table.
TEST_F(ClipTest, SelectionsMakeTheirBlocks) {
  const IconId a = add(map, ND_DISPLAY, "a");
  const IconId b = add(map, ND_DISPLAY, "b");
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r1 = add(k, ND_MAP, "r1");
  const IconId r2 = add(k, ND_MAP, "r2");
  add(r2, ND_DISPLAY, "in r2");
  const IconId m = add(map, ND_MAP, "m");
  const IconId m1 = add(m, ND_DECISION, "m1");
  add(m1, ND_MAP, "path");
  const IconId f = add(map, ND_FRAMEWORK, "f");
  add(f, ND_DISPLAY, "entry", ND_LIST_ENTRY);
  const IconId p1 = add(f, ND_MAP, "p1");
  add(f, ND_MAP, "p2");
  add(f, ND_ERASE, "exit", ND_LIST_EXIT);
  // The flag is 1 where a container goes with attached icons chosen beside it. In "interaction
  // with some responses" r1 stays behind, so k, r2 and r2's display make 3 icons. In "a framework
  // with one page" both panes come along unselected, so f, p1, entry and exit make 4.
  struct Case {
    const char* name;
    std::vector<IconId> selection;
    const char* block;
    int attached;
    size_t icons;
  } cases[] = {
      {"one icon", {b}, "(b)", 0, 1},
      {"a run", {a, b}, "(a b)", 0, 2},
      {"interaction with all responses", {k, r1, r2}, "(k(r1 r2(in r2)))", 1, 4},
      {"interaction with some responses", {k, r2}, "(k(r2(in r2)))", 1, 3},
      {"responses of an unselected interaction", {r1, r2}, "(r1 r2(in r2))", 0, 3},
      {"a map whole", {m}, "(m(m1(path)))", 0, 3},
      {"a framework with one page", {f, p1}, "(f(p1)<entry>{exit})", 1, 4},
      {"in flowline order", {m, a}, "(a m(m1(path)))", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(copy_of(c.selection), 1);
    // The tree hangs under icon 1 of the block's own file, while the titles to compare with come
    // from piece 1.
    Block blk = open_clipboard_block();
    ASSERT_EQ(blk.error, 0);
    EXPECT_EQ(tree(nd_make_id(CB_FILE, 1)), c.block);
    EXPECT_EQ(blk.header.signature, RM_SIG_CLIPBOARD);
    EXPECT_EQ(blk.header.version, -8);
    EXPECT_EQ(blk.header.stamp, ut_instance_stamp());
    EXPECT_EQ(blk.header.attached, c.attached);
    ASSERT_EQ(blk.tables.icons.size(), c.icons);
    // Each entry pairs an icon's number in the piece with its number in the block. The numbers
    // themselves may differ, so the pair is checked by the title on both sides, and the copies'
    // numbers have to rise strictly.
    for (size_t i = 0; i < blk.tables.icons.size(); ++i) {
      const ClipIconMapEntry& e = blk.tables.icons[i];
      if (i) {
        EXPECT_LT(blk.tables.icons[i - 1].copy, e.copy) << "sorted by the copy's number";
      }
      EXPECT_EQ(title_of(nd_make_id(1, e.source)), title_of(nd_make_id(CB_FILE, e.copy)));
    }
    ASSERT_FALSE(blk.tables.styles.empty());
    EXPECT_EQ(blk.tables.styles.front().source, 1) << "style 1 always goes with a Copy";
    close(&blk);
  }
  EXPECT_FALSE(cmd_can_undo());
  EXPECT_EQ(tree(map), "(a b k(r1 r2(in r2)) m(m1(path)) f(p1 p2)<entry>{exit})") << "Copy changes nothing";
}

// A Copy offers two formats, the program's own block and a metafile picture for other programs.
// The first check shows that the fixture's clipboard holds no icons, so what is found afterwards
// comes from this Copy.
TEST_F(ClipTest, ClipboardOffersTheIconsAndTheirPicture) {
  add(root, ND_DISPLAY, "Intro");
  EXPECT_FALSE(cb_clipboard_has_icons());
  map_sel_clear_all();
  EditAction a;
  a.kind = ACT_COPY;
  a.first_map = root;
  a.saved = set_create();
  set32_add(a.saved, static_cast<int32_t>(by_title(1, "Intro")));
  ASSERT_EQ(cb_copy_selection(&a), 1);
  set_free(a.saved);
  EXPECT_TRUE(cb_clipboard_has_icons());
  EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_METAFILEPICT));
  // The handles read from the clipboard belong to it, so the picture is examined between opening
  // and closing it and is not freed here.
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  const win::HGLOBAL pict = win::clipboard_block(win::GetClipboardData(win::CF_METAFILEPICT));
  ASSERT_TRUE(pict);
  const auto* p = static_cast<const win::METAFILEPICT*>(win::GlobalLock(pict));
  EXPECT_EQ(p->xExt, CB_PICTURE_WIDTH);
  EXPECT_EQ(p->yExt, CB_PICTURE_HEIGHT);
  EXPECT_TRUE(p->hMF);
  win::GlobalUnlock(pict);
  win::CloseClipboard();
  EXPECT_TRUE(cb_clipboard_cache().held);
}

// The picture as another program shows it: played into a white bitmap, its
// lines of text counted as bands of inked rows below the symbol.
struct Played {
  // Counts runs of inked rows, not rows: a line of text eight rows tall is one band.
  int bands = 0;
  bool symbol = false;
};
// Returns no bands and no symbol when the clipboard cannot be opened or holds no picture, which
// the tests notice through their checks of symbol.
Played play_clipboard_picture() {
  Played out;
  if (!win::OpenClipboard(win::HWND())) return out;
  const win::HGLOBAL block = win::clipboard_block(win::GetClipboardData(win::CF_METAFILEPICT));
  const auto* pict = block ? static_cast<const win::METAFILEPICT*>(win::GlobalLock(block)) : nullptr;
  if (pict) {
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP canvas = win::CreateBitmap(CB_PICTURE_WIDTH, CB_PICTURE_HEIGHT, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, canvas);
    // A new bitmap's contents are not to be relied on; on a white ground any pixel that is not
    // white was drawn by the picture.
    win::PatBlt(dc, 0, 0, CB_PICTURE_WIDTH, CB_PICTURE_HEIGHT, win::WHITENESS);
    win::PlayMetaFile(dc, pict->hMF);
    auto inked = [&](int x0, int x1, int y) {
      for (int x = x0; x < x1; ++x)
        if (win::GetPixel(dc, x, y) != win::RGB(255, 255, 255)) return true;
      return false;
    };
    // The symbol is looked for in the 32 by 32 box from (134, 8) to (165, 39), and one inked row
    // is enough.
    for (int y = 8; y < 40 && !out.symbol; ++y) out.symbol = inked(134, 166, y);
    bool in_band = false;
    // A band is counted when an inked row follows a blank one: ink in rows 45 to 52 and 56 to 63
    // with blank rows between gives 2. Starting at row 42 keeps the symbol out of the count.
    for (int y = 42; y < CB_PICTURE_HEIGHT; ++y) {
      const bool ink = inked(0, CB_PICTURE_WIDTH, y);
      if (ink && !in_band) ++out.bands;
      in_band = ink;
    }
    // The old bitmap goes back into the device context first, because a bitmap that is still
    // selected cannot be deleted.
    win::SelectObject(dc, old);
    win::DeleteObject(canvas);
    win::DeleteDC(dc);
    win::GlobalUnlock(block);
  }
  win::CloseClipboard();
  return out;
}

// The exact number of lines is left open: the two pictures are compared with each other, and the
// one for an icon in a nested map has one band more.
TEST_F(ClipTest, ThePictureNamesTheMapOnlyBelowTheRoot) {
  const IconId top = add(root, ND_DISPLAY, "Intro");
  const IconId inner = add(map, ND_DISPLAY, "Inner");
  ASSERT_EQ(copy_of({top}, root), 1);
  const Played in_root = play_clipboard_picture();
  ASSERT_EQ(copy_of({inner}), 1);
  const Played in_map = play_clipboard_picture();
  EXPECT_TRUE(in_root.symbol);
  EXPECT_TRUE(in_map.symbol);
  EXPECT_GT(in_root.bands, 2);
  EXPECT_EQ(in_map.bands, in_root.bands + 1) << "the line naming the map";
}

// A library's icons sit in its root map, icon 2: no line names a map.
TEST_F(ClipTest, ThePictureOfALibraryIconNamesNoMap) {
  ASSERT_EQ(create(3, "from.q5l", RM_SIG_LIBRARY), 0);
  ASSERT_TRUE(nd_file_is_library(3));
  // The icon is linked by hand because add() makes its icons in file 1.
  const IconId library_root = nd_make_id(3, MAP_LIBRARY_ROOT);
  const IconId entry = nd_create_icon(3, ND_DISPLAY, "Banner", 0);
  nd_link_at(entry, library_root, ND_LIST_MAIN, 1);
  const IconId top = add(root, ND_DISPLAY, "Intro");
  ASSERT_EQ(copy_of({top}, root), 1);
  const Played in_root = play_clipboard_picture();
  ASSERT_EQ(copy_of({entry}, library_root), 1);
  const Played in_library = play_clipboard_picture();
  EXPECT_TRUE(in_library.symbol);
  EXPECT_EQ(in_library.bands, in_root.bands);
  // The fixture closes piece 1 and nothing else, so a test that makes further files closes them
  // itself before the memory blocks are counted.
  nd_file_close(3);
}

TEST_F(ClipTest, TheNavigateIconOfAStylesHotTextComesUnderIconThree) {
  // Styles for the piece and every file made from now on.
  ASSERT_EQ(txtstyle_init(), 1);
  txtstyle_file_new(1);
  // The navigate icon lies on the root's flowline and is not part of the selection, so it can
  // reach the block through the style alone.
  const IconId go = add(root, ND_NAVIGATE, "Go on");
  const IconId d = add(map, ND_DISPLAY, "d");
  // Style 1 is changed in place through its locked slot and unlocked again before the Copy reads
  // the styles.
  StyleSlot* slot = ts_lock_slot(1, 1);
  ASSERT_TRUE(slot) << "the piece has its default style";
  slot->icon = nd_id_number(go);
  ts_unlock(1);
  ASSERT_EQ(copy_of({d}), 1);
  Block blk = open_clipboard_block();
  ASSERT_EQ(blk.error, 0);
  EXPECT_EQ(tree(nd_make_id(CB_FILE, 1)), "(d)");
  // Icon 1 of the block holds what was selected, icon 3 the navigate icons that came for the
  // styles' sake. A paste can so tell the two apart and put the latter under the target's icon 3.
  EXPECT_EQ(tree(nd_make_id(CB_FILE, 3)), "(Go on)");
  // The brought icon has an entry in the icon table too, which is how a style's link is led from
  // the source's number to the copy's.
  const auto navigate = std::find_if(blk.tables.icons.begin(), blk.tables.icons.end(),
                                     [&](const ClipIconMapEntry& e) { return e.source == nd_id_number(go); });
  ASSERT_NE(navigate, blk.tables.icons.end());
  EXPECT_EQ(nd_icon_type(nd_make_id(CB_FILE, navigate->copy)), ND_NAVIGATE);
  ASSERT_FALSE(blk.tables.styles.empty());
  EXPECT_GT(blk.tables.styles[0].copy, 0) << "the default style is in the block";
  close(&blk);
  // The styles are released while the piece is still open, then the style module shut down; the
  // fixture does neither.
  txtstyle_release_file(1);
  txtstyle_shutdown();
}

TEST_F(ClipTest, ALockedGuideObjectKeepsItsIconsButLetsThemBeCopied) {
  const IconId g = add(map, ND_GUIDE, "Quiz Kit");
  nd_set_attr(g, 0x02000780, 1);  // locked
  const IconId inner = add(g, ND_MAP, "inner");
  const IconId d = add(inner, ND_DISPLAY, "d");
  // The display lies two levels below the guide object, so the lock has to be looked for up the
  // parents and not just in the map that holds the icon.
  select({d});
  EXPECT_EQ(act(ACT_CUT, inner), 0);
  EXPECT_NE(last_message().find("belong to the locked Guide Object icon \"Quiz Kit\""), std::string::npos)
      << last_message();
  EXPECT_EQ(tree(inner), "(d)");
  // Copying is allowed, but the block remembers in its header that it came from inside a locked
  // guide object. A paste reads that flag to decide where the icons may go.
  ASSERT_EQ(copy_of({d}, inner), 1);
  EXPECT_EQ(cb_clipboard_cache().header.locked, 1);
  ASSERT_EQ(copy_of({g}), 1);
  EXPECT_EQ(cb_clipboard_cache().header.locked, 0) << "the guide object itself is not inside one";
}

TEST_F(ClipTest, TwoBlocksOfOneMillisecondDifferInTheirTick) {
  const IconId a = add(map, ND_DISPLAY, "a");
  // A second past the last block's tick, so the first Copy takes the clock's value unchanged. The
  // second Copy finds the same value used already and takes the next one, so date and tick still
  // name one block.
  const uint32_t now = cb_last_tick() + 1000;
  win::test::set_tick(now);
  ASSERT_EQ(copy_of({a}), 1);
  const ClipHeader first = cb_clipboard_cache().header;
  ASSERT_EQ(copy_of({a}), 1);
  const ClipHeader second = cb_clipboard_cache().header;
  win::test::use_real_clock();
  EXPECT_EQ(first.tick, now);
  EXPECT_EQ(second.tick, now + 1) << "the clock did not move, the tick did";
  EXPECT_EQ(second.date, first.date);
}

// References of the copied icons go into the tables; only Cut and Clear
// park the references that other icons hold to them.
TEST_F(ClipTest, ReferencesAreCollectedAndOnlyCutParksThem) {
  // The variable exists before the calculations are stored, because the test's checks follow its
  // number from the piece into the block.
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId user = calc(map, "user", "score := IconID@\"Target\"");
  const IconId inside = calc(map, "inside", "score := 1");
  const std::string before = refs(user);
  ASSERT_NE(before.find("5:Target"), std::string::npos) << "[" << before << "]";
  ASSERT_EQ(copy_of({target, inside}), 1);
  Block blk = open_clipboard_block();
  ASSERT_EQ(blk.error, 0);
  // The one variable comes from "inside"; the display brings none. Its entry pairs the piece's
  // number with the number it has in the block's file.
  ASSERT_EQ(blk.tables.variables.size(), 1u);
  const int score = ut_find_user_variable(nd_make_id(1, 0), "score");
  EXPECT_EQ(blk.tables.variables[0].variable, score);
  EXPECT_GT(blk.tables.variables[0].copy_variable, 0);
  close(&blk);
  // Keys belong to parked links. A Copy leaves its icons in place, so there is nothing to park.
  EXPECT_TRUE(cb_clipboard_cache().keys.empty());
  EXPECT_EQ(refs(user), before) << "Copy leaves other icons' references alone";
  select({target});
  ASSERT_EQ(act(ACT_CUT), 1);
  EXPECT_FALSE(nd_is_valid_icon(target));
  // The reference keeps its kind, while its target is now a negative key instead of an icon's
  // number.
  EXPECT_NE(refs(user).find("5:pending"), std::string::npos) << refs(user);
  EXPECT_FALSE(cb_undo_store().keys.empty());
  // Both caches get the same keys: the undo store so that Undo can lead the links back, the
  // clipboard cache so that a paste can take them.
  EXPECT_EQ(cb_undo_store().keys, cb_clipboard_cache().keys);
  ASSERT_EQ(cb_undo_store().referrers.size(), 1u);
  // The undo store also lists the icons that hold the parked links, here the one calculation.
  EXPECT_EQ(cb_undo_store().referrers[0], nd_id_number(user));
}

TEST_F(ClipTest, UndoOfCutPutsIconsAndLinksBack) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  add(map, ND_DISPLAY, "first");
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId k = add(map, ND_INTERACTION, "Quiz");
  add(add(k, ND_MAP, "right"), ND_DISPLAY, "well done");
  add(k, ND_MAP, "wrong");
  const IconId user = calc(map, "user", "score := IconID@\"Target\"");
  const std::string before = state();
  // A second window stands in for the presentation, so that the redraw asked for by Undo can be
  // seen in its update region.
  const win::HWND shown =
      win::CreateWindowExA(0, "ClipTestMain", "presentation", win::WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                           win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  wnd_set_presentation_window(shown);
  select({target, k});
  ASSERT_EQ(act(ACT_CUT), 1);
  EXPECT_EQ(tree(map), "(first user)");
  // Clears whatever the Cut marked for drawing. The update region found later is then the work of
  // Undo.
  win::ValidateRect(shown, nullptr);
  EXPECT_TRUE(cmd_can_undo());
  EXPECT_TRUE(cb_clipboard_has_icons());
  cmd_undo();
  EXPECT_EQ(state(), before);
  // The restored icon is looked up again, since the number held in "target" went with the Cut.
  const IconId back = by_title(1, "Target");
  ASSERT_TRUE(back);
  RefRecord key;
  ref_key_init(&key, REF_NAMED_ICON, back);
  EXPECT_EQ(bk_count_referrers(&key), 1) << "the restored target knows its referrer again";
  EXPECT_EQ(cmd_last_action().kind, ACT_UNCUT);
  EXPECT_FALSE(cb_undo_store().held);
  win::RECT dirty{};
  EXPECT_TRUE(win::GetUpdateRect(shown, &dirty, 0)) << "the presentation is drawn again";
  // The presentation window is unset before it is destroyed, so that nothing keeps a dead handle.
  wnd_set_presentation_window(win::HWND());
  win::DestroyWindow(shown);
  // Saved and read again, the piece is the one before the Cut.
  save_and_reopen(1, "map.q5");
  EXPECT_EQ(state(), before);
  (void)user;
}

// Around a Cut and its Undo a map window keeps showing the same attached
// icons of a container: the first one shown stays first where it is still
// attached, and a container that went and came back shows the columns it
// showed. The window is drawn whole once at the end of each.
TEST_F(ClipTest, CutAndUndoKeepTheAttachedIconsAWindowShows) {
  const IconId k = add(map, ND_DECISION, "Branch");
  std::vector<IconId> paths;
  for (int i = 1; i <= 9; ++i) paths.push_back(add(k, ND_MAP, "p" + std::to_string(i)));
  add(map, ND_DISPLAY, "after");
  const win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  // The value counts the icons scrolled out on the left: 3 makes the fourth path, p4, the first
  // one shown.
  map_set_attached_top(k, 3);
  // Children are numbered from 1 and the top from 0, hence the + 1. After p1 and p2 are cut, p4 is
  // the second path left, so the top has to fall from 3 to 1 for it to stay first.
  auto first_shown = [](IconId container) {
    return title_of(nd_nth_child_in(map_attached_top(container) + 1, container, ND_LIST_MAIN));
  };
  ASSERT_EQ(first_shown(k), "p4");
  win::RECT client{};
  win::GetClientRect(w, &client);
  // Whole means that the update rectangle equals the client area. The window is validated before
  // the first Cut and its Undo, so each result belongs to one command.
  auto drawn_whole = [&] {
    win::RECT r{};
    return win::GetUpdateRect(w, &r, 0) && win::EqualRect(&r, &client);
  };

  select({paths[0], paths[1]});
  win::ValidateRect(w, nullptr);
  ASSERT_EQ(act(ACT_CUT), 1);
  EXPECT_EQ(first_shown(k), "p4") << "two paths before it went";
  EXPECT_TRUE(drawn_whole());
  win::ValidateRect(w, nullptr);
  cmd_undo();
  EXPECT_EQ(tree(k), "(p1 p2 p3 p4 p5 p6 p7 p8 p9)");
  EXPECT_EQ(first_shown(k), "p4");
  EXPECT_TRUE(drawn_whole());

  // The branch is selected with its nine paths, so the container itself goes this time. Undo then
  // has to bring back the columns from what was kept with the removed icons, not from the window.
  std::vector<IconId> all{k};
  for (IconId c = nd_first_child(k); c; c = nd_next_sibling(c)) all.push_back(c);
  select(all);
  ASSERT_EQ(act(ACT_CUT), 1);
  EXPECT_EQ(tree(map), "(after)");
  cmd_undo();
  const IconId back = by_title(1, "Branch");
  ASSERT_TRUE(back);
  EXPECT_EQ(first_shown(back), "p4") << "the container put back shows the same columns";
  EXPECT_TRUE(map_title_list_box(back)) << "with its list of titles";
}

// A Cut that takes a map whose window is open closes that window while
// the edit bracket holds it, paste hand and all: the bracket ends with the
// window behind drawn whole, and Undo brings the map back.
TEST_F(ClipTest, ACutClosesTheWindowOfAMapItTakesWhileTheBracketHoldsIt) {
  // The window to be closed is the inner map's; the map behind it stays open and has to be the one
  // drawn at the end.
  const IconId inner = add(map, ND_MAP, "Inner");
  const IconId k = add(inner, ND_DECISION, "Fork");
  add(k, ND_MAP, "f1");
  add(map, ND_DISPLAY, "after");
  const win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  const win::HWND wi = map_open_window(inner, win::HWND());
  ASSERT_TRUE(wi);
  ASSERT_NE(wi, w);
  // The paste hand is put into the map that is about to go, so the Cut also has to cope with a
  // mark whose window disappears.
  mark_set_place(MARK_PASTE, inner, ND_LIST_MAIN, 2);
  ASSERT_EQ(mark_window(MARK_PASTE), wi);
  const std::string before = state();
  select({inner});
  win::ValidateRect(w, nullptr);
  ASSERT_EQ(act(ACT_CUT), 1);
  // Each edit bracket that was opened has been closed again; a depth left above 0 would mean that
  // one was not ended when its window went.
  EXPECT_EQ(mu_edit_depth(), 0);
  EXPECT_FALSE(map_window_of(inner));
  EXPECT_FALSE(win::IsWindow(wi));
  EXPECT_EQ(tree(map), "(after)");
  win::RECT client{}, dirty{};
  win::GetClientRect(w, &client);
  EXPECT_TRUE(win::GetUpdateRect(w, &dirty, 0) && win::EqualRect(&dirty, &client));
  cmd_undo();
  EXPECT_EQ(mu_edit_depth(), 0);
  EXPECT_EQ(state(), before);
}

// A caller that did not have the command layer ask about the attached
// icons still loses none of them: a container that goes takes them all.
TEST_F(ClipTest, ACutOrClearContainerTakesItsUnselectedAttachedIconsAlong) {
  for (int16_t kind : {ACT_CUT, ACT_CLEAR}) {
    SCOPED_TRACE(kind);
    // Each round has a map of its own within the test's map, so the tree checked after the removal
    // is "(after)" both times.
    const IconId in = add(map, ND_MAP, kind == ACT_CUT ? "cut here" : "clear here");
    const IconId k = add(in, ND_INTERACTION, "Quiz");
    add(add(k, ND_MAP, "right"), ND_DISPLAY, "well done");
    const IconId wrong = add(k, ND_MAP, "wrong");
    add(in, ND_DISPLAY, "after");
    const std::string before = state();
    // The set handed over holds the interaction alone. The map's selection names "wrong" as well,
    // and "right" is in neither, yet both responses have to be taken.
    select({k, wrong});
    EditAction a;
    a.kind = kind;
    a.first_map = in;
    a.saved = set_create();
    set32_add(a.saved, static_cast<int32_t>(k));
    ASSERT_EQ(cb_copy_selection(&a), 1);
    EXPECT_EQ(tree(in), "(after)");
    const ClipCache& store = cb_undo_store();
    ASSERT_TRUE(store.held);
    EXPECT_EQ(store.tables.icons.size(), 4u) << "the interaction, both responses and what one holds";
    // Undo is also called below the command layer, so the action's kind is turned by hand into the
    // one that belongs to the removal.
    a.kind = kind == ACT_CUT ? ACT_UNCUT : ACT_UNCLEAR;
    EXPECT_EQ(cb_undo_remove(&a), 1);
    set_free(a.saved);
    EXPECT_EQ(state(), before);
  }
}

// A library's icon that the piece links to: Cut warns (message 68) and
// breaks the piece's link, so that it never names a number a later icon
// takes; Undo offers the link to the icon put back (message 69).
TEST_F(ClipTest, CutInALibraryBreaksThePiecesLinkAndUndoOffersItBack) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  // The entry is the library's place in the list of piece 1; the link made below names the library
  // by this entry and not by its file number.
  const int entry = cl_new_entry(1, 2, nullptr);
  ASSERT_GT(entry, 0);
  ASSERT_TRUE(clib_ensure_links(1));
  const IconId library_root = nd_make_id(2, MAP_LIBRARY_ROOT);
  const IconId first = nd_create_icon(2, ND_DISPLAY, "Title", 0);
  nd_link_at(first, library_root, ND_LIST_MAIN, 1);
  const IconId banner = nd_create_icon(2, ND_DISPLAY, "Banner", 0);
  nd_link_at(banner, library_root, ND_LIST_MAIN, 2);
  nd_set_alt_name(banner, "banner");
  nd_set_attr(banner, 6, 1);
  LibraryLink link;
  link.flags = CLIB_LINK_USED | CLIB_LINK_RESOLVED;
  link.library = static_cast<uint16_t>(entry);
  link.type = ND_DISPLAY;
  // The link names the icon by its number. That number can be given to another icon once the
  // banner is deleted, which is why the link must be broken and not just left.
  link.icon = nd_id_number(banner);
  const int n = clib_add_link(1, link, "banner");
  ASSERT_GT(n, 0);
  for (int16_t kind : {ACT_CUT, ACT_CLEAR}) {
    SCOPED_TRACE(kind);
    // Looked up in each round, because the Undo of the Cut may have put the banner back under
    // another number.
    const IconId at = by_title(2, "Banner");
    win::test::clear_message_boxes();
    // Both answers are laid ready at the start: the first is used by the warning of the removal,
    // the second by the question that Undo asks.
    win::test::answer_message_boxes({1, 1});  // Continue, then point the link at it
    EditAction a;
    a.kind = kind;
    a.first_map = library_root;
    a.saved = set_create();
    set32_add(a.saved, static_cast<int32_t>(at));
    ASSERT_EQ(cb_copy_selection(&a), 1);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_EQ(tree(library_root), "(Title)");
    // The link itself stays in the piece's list under the same number n; it loses its resolved
    // flag and its icon, so that Undo can still find it.
    LibraryLink now;
    ASSERT_TRUE(clib_get_link(1, n, &now));
    EXPECT_FALSE(now.flags & CLIB_LINK_RESOLVED) << "the link no longer names the gone icon";
    EXPECT_EQ(now.icon, 0);
    a.kind = kind == ACT_CUT ? ACT_UNCUT : ACT_UNCLEAR;
    EXPECT_EQ(cb_undo_remove(&a), 1);
    set_free(a.saved);
    EXPECT_EQ(win::test::message_boxes().size(), 2u) << last_message();
    EXPECT_EQ(tree(library_root), "(Title Banner)");
    const IconId back = by_title(2, "Banner");
    ASSERT_TRUE(clib_get_link(1, n, &now));
    EXPECT_TRUE(now.flags & CLIB_LINK_RESOLVED);
    // The link follows the icon to the number it has now, not to the one it had before.
    EXPECT_EQ(now.icon, nd_id_number(back));
    EXPECT_EQ(nd_get_attr(back, 6), 1);
  }
  nd_file_close(2);
  cl_free_entry(entry);
  clib_shutdown();
}

// Clear goes the way of Cut but writes to the undo store alone, so the test checks what the store
// holds, what it leaves out, and that Undo manages with it.
TEST_F(ClipTest, UndoOfClearRestoresLinksAndTheBlockKeepsNoResources) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  calc(map, "user", "score := IconID@\"Target\"");
  const IconId gone = calc(map, "gone", "score := 2");
  const std::string before = state();
  select({target, gone});
  ASSERT_EQ(act(ACT_CLEAR), 1);
  EXPECT_EQ(tree(map), "(user)");
  EXPECT_FALSE(cb_clipboard_has_icons()) << "Clear leaves the clipboard alone";
  const ClipCache& store = cb_undo_store();
  ASSERT_TRUE(store.held);
  // Undo puts the icons back into the piece they came from, where variables, functions and styles
  // still have their numbers. The final comparison shows that the references are whole without
  // these tables.
  EXPECT_TRUE(store.tables.variables.empty());
  EXPECT_TRUE(store.tables.functions.empty());
  EXPECT_TRUE(store.tables.styles.empty());
  // The link of "user" to the removed target is parked under a key here as well.
  EXPECT_FALSE(store.keys.empty());
  cmd_undo();
  EXPECT_EQ(state(), before);
}

TEST_F(ClipTest, UndoPutsIconsBackIntoTheFrameworksEntryPane) {
  const IconId f = add(map, ND_FRAMEWORK, "f");
  add(f, ND_DISPLAY, "e1", ND_LIST_ENTRY);
  const IconId e2 = add(f, ND_DISPLAY, "e2", ND_LIST_ENTRY);
  const IconId e3 = add(f, ND_MAP, "e3", ND_LIST_ENTRY);
  add(e3, ND_DISPLAY, "inside e3");
  add(f, ND_DISPLAY, "e4", ND_LIST_ENTRY);
  add(f, ND_MAP, "page");
  const std::string before = tree(map);
  // The action starts from the framework itself, since the selected icons lie in its entry pane
  // and not on the map's flowline.
  select({e2, e3});
  ASSERT_EQ(act(ACT_CUT, f), 1);
  EXPECT_EQ(tree(f), "(page)<e1 e4>");
  // e2 and e3 are neighbours in one list and so make one run. What lies inside e3 travels with e3
  // and needs no run of its own.
  ASSERT_EQ(cb_undo_store().runs.size(), 1u);
  EXPECT_EQ(cb_undo_store().runs[0].list, ND_LIST_ENTRY);
  cmd_undo();
  EXPECT_EQ(tree(map), before);
}

// Emptying the clipboard destroys the block that the Cut put there. Undo still works, since it
// draws on the undo store.
TEST_F(ClipTest, UndoNeedsNoClipboardOnceAnotherProgramEmptiedIt) {
  add(map, ND_DISPLAY, "a");
  const IconId b = add(map, ND_DISPLAY, "b");
  add(map, ND_DISPLAY, "c");
  select({b});
  ASSERT_EQ(act(ACT_CUT), 1);
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  win::CloseClipboard();
  EXPECT_FALSE(cb_clipboard_has_icons());
  cmd_undo();
  EXPECT_EQ(tree(map), "(a b c)");
}

TEST_F(ClipTest, UndoWithoutMemoryEmptiesTheClipboardTriesAgainAndGivesUp) {
  add(map, ND_DISPLAY, "a");
  const IconId b = add(map, ND_DISPLAY, "b");
  select({b});
  ASSERT_EQ(act(ACT_CUT), 1);
  ASSERT_TRUE(cb_clipboard_has_icons());
  // The limit is set after the Cut, so the removal itself succeeds and the shortage is met by
  // Undo.
  win::test::set_available_memory(2048);
  cmd_undo();
  win::test::clear_available_memory();
  EXPECT_NE(last_message().find("computer memory"), std::string::npos) << last_message();
  EXPECT_FALSE(cb_clipboard_has_icons()) << "the clipboard was given up for the second try";
  EXPECT_EQ(tree(map), "(a)") << "nothing is half restored";
  // After the second failure the undo store is given up as well, so the command is not offered
  // again. The icon is gone, but the piece is consistent.
  EXPECT_FALSE(cmd_can_undo());
  EXPECT_FALSE(cb_undo_store().held);
}

TEST_F(ClipTest, ClearWithoutMemoryForTheBlockAsksAndDeletes) {
  std::vector<IconId> big;
  // Three icons of 60000 bytes make 180000 bytes that a block would have to hold once more. The
  // size also fits the 16-bit length that nd_put_block() takes.
  const std::vector<uint8_t> data(60000, 7);
  for (const char* t : {"x", "y", "z"}) {
    big.push_back(add(map, ND_DISPLAY, t));
    ASSERT_EQ(nd_put_block(big.back(), 1500, data.data(), static_cast<uint16_t>(data.size())), 0);
  }
  add(map, ND_DISPLAY, "stays");
  select(big);
  // Room for everything but the block.
  win::test::set_available_memory(250000);
  // The answer is laid ready before the command, as the box appears while act() runs.
  win::test::answer_message_boxes({2});  // Cancel
  EXPECT_EQ(act(ACT_CLEAR), 0);
  EXPECT_NE(last_message().find("Undo"), std::string::npos) << last_message();
  EXPECT_EQ(tree(map), "(x y z stays)");
  // The same icons are selected again, so that the second attempt differs from the first in its
  // answer alone.
  select(big);
  win::test::answer_message_boxes({1});  // Delete
  EXPECT_EQ(act(ACT_CLEAR), 1);
  win::test::clear_available_memory();
  EXPECT_EQ(tree(map), "(stays)");
  // What was deleted without a block cannot come back, so Undo may not be offered and the store
  // has to be empty.
  EXPECT_FALSE(cmd_can_undo());
  EXPECT_FALSE(cb_undo_store().held);
}

// A selection too large for its table is refused before anything changes
// (the table's 16-bit length holds 16,374 icons).
TEST_F(ClipTest, ASelectionTooLargeForItsTableIsRefusedFirst) {
  const IconId m = add(map, ND_MAP, "many");
  // 16,400 waits and the map around them are more than the 16,374 the table holds.
  for (int i = 0; i < 16400; ++i) {
    IconId c = nd_create_icon(1, ND_WAIT, "", 0);
    ASSERT_TRUE(c) << i;
    // Each icon goes in at place 1, so no count of the growing list is needed for each one, as
    // add() would make.
    nd_link_at(c, m, ND_LIST_MAIN, 1);
  }
  select({m});
  EXPECT_EQ(act(ACT_CUT), 0);
  EXPECT_NE(last_message().find("too many icons or variables"), std::string::npos) << last_message();
  // The count and the map itself show that the refusal came before any icon was touched.
  EXPECT_EQ(nd_child_list_count(m, ND_LIST_MAIN), 16400);
  EXPECT_TRUE(nd_is_valid_icon(m));
}

TEST_F(ClipTest, KeysPassOverThoseACacheStillHolds) {
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId t2 = add(map, ND_DISPLAY, "Other");
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  calc(map, "user", "v := IconID@\"Target\"");
  calc(map, "user2", "v := IconID@\"Other\"");
  // Setting the counter to -3 makes that the key of the next parked link, close to the end of the
  // range, so the wrap can be tested without thousands of keys.
  cb_set_key_counter(-3);
  select({target});
  ASSERT_EQ(act(ACT_CUT), 1);
  ASSERT_EQ(cb_undo_store().keys.size(), 1u);
  const int16_t held = static_cast<int16_t>(cb_undo_store().keys[0].key);
  EXPECT_EQ(held, -3);
  // The counter runs to -2, wraps to -30000 and meets -3 again: passed over
  // while the clipboard cache still holds it.
  cb_set_key_counter(-3);
  EXPECT_EQ(cb_next_key(), -2);
  EXPECT_EQ(cb_next_key(), -30000);
  // Put back to -3 once more, so that the Clear is offered exactly the key that is still in use.
  cb_set_key_counter(-3);
  select({t2});
  ASSERT_EQ(act(ACT_CLEAR), 1);  // the Cut's undo store goes; its clipboard cache stays
  ASSERT_TRUE(cb_clipboard_cache().held);
  ASSERT_EQ(cb_undo_store().keys.size(), 1u);
  // With a shared key, the references to "Target" and those to "Other" could no longer be told
  // apart, and a paste of one would also take the links of the other.
  EXPECT_NE(static_cast<int16_t>(cb_undo_store().keys[0].key), -3);
}

// Releasing a cache clears the pending links whose keys neither cache
// knows; a key the other cache holds stays pending; a second release does
// nothing.
TEST_F(ClipTest, ReleasingACacheKeepsKeysTheOtherHolds) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId user = calc(map, "user", "v := IconID@\"Target\"");
  // After the Cut both caches know the key, which is the starting point for releasing them one
  // after the other.
  select({target});
  ASSERT_EQ(act(ACT_CUT), 1);
  ASSERT_NE(refs(user).find("5:pending"), std::string::npos);
  cb_drop_undo_store();  // the clipboard cache still knows the key
  EXPECT_NE(refs(user).find("5:pending"), std::string::npos) << refs(user);
  cb_release_clipboard_cache();
  // Its key known to neither cache, the reference now names a deleted icon.
  const std::string now = refs(user);
  EXPECT_EQ(now.find("pending"), std::string::npos) << now;
  // The reference changed its kind from 5 to 2 and its target to -1. It no longer waits for a
  // paste, and a later Cut that uses the same key number cannot claim it.
  EXPECT_NE(now.find("2:deleted"), std::string::npos) << now;
  cb_release_clipboard_cache();
  EXPECT_EQ(refs(user), now);
}

// A removal that fails after the block was made leaves the piece as it was
// and says so, instead of ending the program half edited.
TEST_F(ClipTest, AFailedRemovalLeavesThePieceAsBefore) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  calc(map, "user", "v := IconID@\"Target\"");
  const std::string before = state();
  // Static because the hook is a plain function and its lambda can capture nothing.
  static IconId open_icon;
  open_icon = target;
  // The display editor is made to hold the very icon being cut. The Cut has to have its text
  // stored first and is refused, which is the failure the test needs. TearDown resets both hooks.
  tb_editor_hooks().open_icon = [] { return open_icon; };
  tb_editor_hooks().commit_text = [] { return 0; };  // the display editor refuses to store
  select({target});
  EXPECT_EQ(act(ACT_CUT), 0);
  EXPECT_NE(last_message().find("Selected operation failed"), std::string::npos) << last_message();
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(cmd_can_undo());
  // The clipboard had already received the block. With the links back in the piece, its keys have
  // to go, or a later paste would look for pending links that no longer exist.
  EXPECT_TRUE(cb_clipboard_cache().keys.empty()) << "the clipboard keeps a plain copy";
}

// With memory running out at any step, a Cut either happens whole (and is
// undone whole) or leaves the piece as it was.
TEST_F(ClipTest, ACutFailingAtAnyStepLeavesThePieceWhole) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  add(map, ND_DISPLAY, "first");
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId k = add(map, ND_INTERACTION, "Quiz");
  add(k, ND_MAP, "right");
  calc(map, "user", "v := IconID@\"Target\"");
  const std::string before = state();
  int done = 0, refused = 0;
  // From 4096 bytes in steps of 6144, 97 budgets in all, so that the shortage strikes at different
  // allocations: in the block, in the caches or in the removal.
  for (uint64_t budget = 4096; budget < 600000; budget += 6144) {
    SCOPED_TRACE(budget);
    // The icons are looked up by title in each round, since the Undo of the round before may have
    // given them other numbers.
    select({by_title(1, "Target"), by_title(1, "Quiz"), by_title(1, "right")});
    win::test::set_available_memory(budget);
    // Enough answers for the questions a shortage may raise, so that no box is left without one.
    win::test::answer_message_boxes({1, 1, 1});
    const int r = act(ACT_CUT);
    // Lifted before anything is checked: the snapshots and the Undo need memory themselves.
    win::test::clear_available_memory();
    if (r) {
      ++done;
      EXPECT_EQ(tree(map), "(first user)");
      cmd_undo();
    } else {
      ++refused;
    }
    ASSERT_EQ(state(), before);
    // Each round starts without caches, so the blocks kept by one budget do not change where the
    // next one runs out.
    cb_drop_caches();
  }
  // Both outcomes have to occur. If the budgets were all too small or all large enough, the loop
  // would prove nothing.
  EXPECT_GT(done, 0);
  EXPECT_GT(refused, 0);
  (void)target;
}

// ---- Paste ----

struct PasteTest : ClipTest {
  // The hooks replace the dialogs that a paste would open. They are cleared here so that no test
  // inherits the answers of another.
  void TearDown() override {
    cb_paste_hooks() = PasteHooks{};
    ClipTest::TearDown();
  }
  // Without a map the paste goes to the test's map. The flags can be changed because some rules,
  // such as the one for locked guide objects, hold for a paste from the menu and not for one by
  // the program.
  int paste(IconId into_map = 0, uint8_t flags = ACT_FLAG_FILLED | ACT_FLAG_MENU) {
    EditAction a;
    a.kind = ACT_PASTE;
    a.flags = flags;
    a.map = into_map ? into_map : map;
    a.first_map = a.map;
    return cmd_do_action(&a);
  }
  // The clipboard's block rewritten: its header and tables changed by the
  // callback, or its whole clipboard record replaced by raw bytes.
  template <typename Change>
  void rewrite_block(Change change, const std::vector<uint8_t>* raw = nullptr) {
    // Works on a copy of the clipboard's block: it is opened, changed in place, saved, closed and
    // put back as new clipboard data, so a paste afterwards reads it as it would read any block.
    Block b = open_clipboard_block();
    ASSERT_EQ(b.error, 0);
    change(&b.header, &b.tables);
    if (raw) {
      // The record's number is read from the index of the block's file, so the raw bytes replace
      // the real clipboard record and not some other one.
      const uint16_t number = static_cast<uint16_t>(nd_index_slot(CB_FILE, CB_IX_RECORD));
      win::HGLOBAL h = mem_new_copy(raw->data(), static_cast<uint32_t>(raw->size()));
      ASSERT_EQ(rm_put_record(rm_make_id(CB_FILE, number), CB_RECORD_TYPE, h, mem_get_size(h)), 0);
    } else {
      ASSERT_EQ(cb_write_record(b.header, b.tables), 0);
    }
    // The changes have to be saved into the file's image before it is closed, since closing hands
    // out that image.
    ASSERT_EQ(nd_file_save(CB_FILE, 0), 0);
    win::HGLOBAL bytes{};
    uint32_t length = 0;
    cb_close_block_file(b.file, &bytes, &length);
    mem_free(b.bytes);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(win::OpenClipboard(win::HWND()));
    win::EmptyClipboard();
    // The clipboard takes over the new bytes, so they are not freed here; the old copy in b.bytes
    // was freed above.
    win::SetClipboardData(cb_format() & 0xFFFF, bytes);
    win::CloseClipboard();
  }
  // As another running copy would have written it.
  void from_another_copy() {
    // The exclusive or is sure to change the stamp, while date and tick stay those of this copy's
    // block. What a paste then does differently comes from the stamp alone.
    rewrite_block([](ClipHeader* h, ClipTables*) { h->stamp ^= 0x5A5A5A5Au; });
  }
  // A model file of the icons (in the piece's folder), its header that of
  // `as` when given.
  void write_model(const std::vector<IconId>& icons, const char* name, const ClipHeader* as = nullptr) {
    // The context is filled in by hand, because a model is written without a clipboard or a
    // selection. The icons are taken from piece 1.
    ClipContext c;
    c.map = map;
    c.source = 1;
    c.selected = icons;
    // The order given by the caller does not matter; the writing gets the icons sorted by number.
    std::sort(c.selected.begin(), c.selected.end());
    MemoryFile* file = nullptr;
    ASSERT_EQ(cb_create_block_file(RM_SIG_MODEL, 65536, &file), 0);
    ASSERT_EQ(cb_write_block(&c), 0);
    // Only the header is exchanged and the tables stay the model's own. A model can so be made to
    // look like a certain clipboard block.
    if (as) {
      ClipHeader header;
      ClipTables tables;
      ASSERT_EQ(cb_read_record(&header, &tables), 0);
      ASSERT_EQ(cb_write_record(*as, tables), 0);
    }
    ASSERT_EQ(nd_file_save(CB_FILE, 0), 0);
    win::HGLOBAL bytes{};
    uint32_t length = 0;
    cb_close_block_file(file, &bytes, &length);
    ASSERT_TRUE(bytes);
    std::ofstream out(host(name), std::ios::binary);
    out.write(static_cast<const char*>(mem_lock(bytes)), length);
    mem_unlock(bytes);
    // Unlike the bytes given to the clipboard, these stay with this function and are freed once
    // they are written.
    mem_free(bytes);
  }
  // The model pasted as the models' insertion does it, at the end of the map.
  int paste_model(const char* name, PasteRequest* request) {
    FilePath* path = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &path), 0);
    EditAction a;
    a.kind = ACT_PASTE;
    // The menu flag is left out: an insertion is made by the program, not chosen as a paste.
    a.flags = ACT_FLAG_FILLED;
    a.map = a.first_map = map;
    request->path = path;
    const int r = cb_paste(&a, request);
    // The request outlives this call and borrows the path for the paste alone, so the pointer is
    // cleared before the path is freed.
    request->path = nullptr;
    fsp_free(path);
    return r;
  }
  // The variables a piece names (freed numbers not counted).
  static int variables(int file) {
    int n = 0;
    // The comma makes the callback count the name first and then return 1.
    ut_for_each_name(
        nd_make_id(file, 0), [](uint32_t, int, const char*, void* u) { return ++*static_cast<int*>(u), 1; },
        &n);
    return n;
  }
};

// A title another icon refers to by name must be unique: the copies count
// up. Titles nobody names may repeat.
TEST_F(PasteTest, PastesAtTheHandWithTitlesCountingUpAndUndoTakesItBack) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  add(map, ND_DISPLAY, "End");
  // The calculation names "Intro", which is why the pasted copies cannot keep that title.
  calc(map, "go", "v := IconID@\"Intro\"");
  select({intro});
  ASSERT_EQ(act(ACT_COPY), 1);
  // Place 2 is between "Intro" and "End". The hand moves on behind what was pasted, so the second
  // paste lands after the first.
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_EQ(tree(map), "(Intro Intro2 End go)");
  EXPECT_EQ(nd_get_attr(by_title(1, "Intro2"), 3), 0) << "nothing names the copy";
  EXPECT_EQ(map_selected_icons(), std::vector<IconId>{by_title(1, "Intro2")})
      << "the pasted icon is selected";
  IconId at = 0;
  int list = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &at, &list), 3) << "the hand stands after the pasted icon";
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_EQ(tree(map), "(Intro Intro2 Intro3 End go)");
  // One Undo takes back the last paste; the one before it stays.
  cmd_undo();
  EXPECT_EQ(tree(map), "(Intro Intro2 End go)");
  // With the blank at the end the search finds "Intro" and not "Intro2": the calculation still
  // names the original.
  EXPECT_NE(refs(by_title(1, "go")).find("5:Intro "), std::string::npos) << refs(by_title(1, "go"));
  EXPECT_TRUE(nd_file_is_changed(1));
}

TEST_F(PasteTest, ASubtreeComesWholeWithItsReferencesPointingInside) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId m = add(map, ND_MAP, "Lesson");
  add(m, ND_DISPLAY, "Page");
  calc(m, "jump", "score := IconID@\"Page\"");
  select({m});
  ASSERT_EQ(act(ACT_COPY), 1);
  ASSERT_EQ(paste(), 1) << last_message();
  // "Lesson" and "jump" may repeat since nothing names them, while "Page" is named by the
  // calculation and becomes "Page2" in the copy.
  EXPECT_EQ(tree(map), "(Lesson(Page jump) Lesson(Page2 jump))");
  const IconId copy = nd_next_sibling(m);
  // The calculation is the second child of the pasted map.
  const IconId jump2 = nd_next_sibling(nd_first_child(copy));
  // The copied calculation has to name the page that came with it, not the original.
  EXPECT_NE(refs(jump2).find("5:Page2"), std::string::npos) << refs(jump2);
  EXPECT_NE(refs(by_title(1, "jump")).find("5:Page "), std::string::npos) << "the original keeps its own";
  RefRecord key;
  ref_key_init(&key, REF_NAMED_ICON, by_title(1, "Page2"));
  EXPECT_EQ(bk_count_referrers(&key), 1) << "the copy knows its referrer";
  EXPECT_EQ(variables(1), 1) << "the piece's own variable is used";
}

// A Cut's pending links go to the first paste only.
TEST_F(PasteTest, PendingLinksOfACutGoToTheFirstPasteOnly) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId user = calc(map, "user", "v := IconID@\"Target\"");
  select({target});
  ASSERT_EQ(act(ACT_CUT), 1);
  ASSERT_NE(refs(user).find("5:pending"), std::string::npos);
  // The keys in this copy's clipboard cache lead the parked reference to the icon just pasted.
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_EQ(tree(map), "(user Target)");
  EXPECT_NE(refs(user).find("5:Target"), std::string::npos) << refs(user);
  // "user" names "Target" again, so the second copy needs another title. It gets no link, as the
  // keys were used up by the first paste.
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_EQ(tree(map), "(user Target Target2)");
  EXPECT_NE(refs(user).find("5:Target "), std::string::npos) << refs(user);
  RefRecord key;
  ref_key_init(&key, REF_NAMED_ICON, by_title(1, "Target"));
  EXPECT_EQ(bk_count_referrers(&key), 1);
}

// Which tables a paste uses and whether the variable conflicts are asked:
// the same file, another file and another copy.
TEST_F(PasteTest, TablesAndConflictsByWhereTheBlockCameFrom) {
  // Static because the hook cannot capture. Both are reset at the start, as they would keep their
  // values if the test ran twice in one program.
  static int asked;
  static std::vector<std::string> listed;
  asked = 0;
  listed.clear();
  // The hook answers for the conflict dialog: it notes each name, renames it and returns 1 to go
  // on. A later hook returns 0, which cancels.
  cb_paste_hooks().variable_conflicts = [](int, std::vector<VariableConflict>* list) {
    ++asked;
    for (VariableConflict& c : *list) {
      listed.emplace_back(c.name);
      std::snprintf(c.name, sizeof c.name, "%s", "renamed");
    }
    return 1;
  };
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId user = calc(map, "user", "score := IconID@\"Target\"");
  select({target});
  // "Target" is cut first, so "user" is copied while its reference is pending. The later pastes
  // show what becomes of such a reference.
  ASSERT_EQ(act(ACT_CUT), 1);
  select({user});
  ASSERT_EQ(act(ACT_COPY), 1);
  // The same file, same copy: the cached tables, no dialog.
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_EQ(asked, 0);
  // Another file of this copy: the block's tables, no dialog, the file's own
  // variable of the name used.
  ASSERT_EQ(create(2, "other.q5"), 0);
  const int other_score = ut_create_variable(nd_make_id(2, 0), "score", nullptr, nullptr);
  ASSERT_GT(other_score, 0);
  const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
  nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
  cur_piece_set_file(2);  // the other piece is the one open now
  ASSERT_EQ(paste(other_map), 1) << last_message();
  EXPECT_EQ(asked, 0);
  const IconId copy = nd_first_child_in(other_map, ND_LIST_MAIN);
  ASSERT_TRUE(copy);
  // The pasted reference has to carry the number of the other file's own "score", whatever number
  // the variable has in the first piece.
  EXPECT_NE(refs(copy).find("/v" + std::to_string(other_score)), std::string::npos) << refs(copy);
  // A key parked in piece 1 means nothing in another file, so it must not arrive there.
  EXPECT_EQ(refs(copy).find("pending"), std::string::npos) << refs(copy);
  EXPECT_EQ(variables(2), 1);
  // Another copy: always the conflict check, the renamed variable made.
  from_another_copy();
  ASSERT_EQ(paste(other_map), 1) << last_message();
  EXPECT_EQ(asked, 1);
  // The conflict is listed even though the other piece has a variable of that very name, as a
  // block of another copy gives no sign that the two mean the same.
  EXPECT_EQ(listed, std::vector<std::string>{"score"});
  const int renamed = ut_find_user_variable(nd_make_id(2, 0), "renamed");
  ASSERT_GT(renamed, 0);
  const IconId second = nd_next_sibling(copy);
  ASSERT_TRUE(second);
  EXPECT_NE(refs(second).find("/v" + std::to_string(renamed)), std::string::npos) << refs(second);
  // Cancel ends the paste with nothing changed.
  cb_paste_hooks().variable_conflicts = [](int, std::vector<VariableConflict>*) { return 0; };
  const std::string before = tree(other_map);
  // A cancelled paste also returns 1, so the result does not show whether icons arrived; the tree
  // does.
  EXPECT_EQ(paste(other_map), 1);
  EXPECT_EQ(tree(other_map), before);
  // Piece 1 becomes the current one again before file 2 is closed, so the current piece is never a
  // closed file.
  cur_piece_set_file(1);
  nd_file_close(2);
}

// A user-code function whose library path is missing is named by message
// 225 when it is copied and again when it comes into another piece, where
// it is entered without a path; one with its library keeps it, a function
// the piece has already is used as it is, and the pasted calculation calls
// the piece's own functions. A scripting component's method, which never
// has a library, is not named.
TEST_F(PasteTest, AFunctionWithoutItsLibraryIsNamedAndEnteredWithoutAPath) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const int sum = ucd_new_function(1, "Tally"), avg = ucd_new_function(1, "Mean");
  const int greet = ucd_new_function(1, "Greet");
  ASSERT_GT(sum, 0);
  ASSERT_GT(avg, 0);
  ASSERT_GT(greet, 0);
  // Both are ordinary library functions with the same signature. "Tally" is given no path below,
  // and that alone makes it the one to be named.
  for (int f : {sum, avg}) ASSERT_EQ(ucd_set_signature(1, f, 'L', "LL"), 0);
  ASSERT_EQ(ucd_set_library_path(1, avg, win_path("stats.u32").c_str()), 0);
  ASSERT_EQ(ucd_set_entry_name(1, greet, "Greet"), 0);
  // This signature makes "Greet" a scripting component's method, which has no library and
  // therefore no missing path to report.
  ASSERT_EQ(ucd_set_signature(1, greet, UCD_SCRIPT, "Greeter"), 0);
  const IconId c = calc(map, "sums", "v := Tally(1, 2) + Mean(3, 4) + Greet(5)");
  auto said = [] {
    std::vector<std::string> out;
    for (const auto& box : win::test::message_boxes()) out.push_back(box.text);
    return out;
  };
  const std::vector<std::string> missing_sum = {
      "The file path is missing for user code \"Tally\".  Reload user code to correct this."};
  win::test::clear_message_boxes();
  ASSERT_EQ(copy_of({c}), 1);
  EXPECT_EQ(said(), missing_sum);
  Block b = open_clipboard_block();
  ASSERT_EQ(b.error, 0);
  // The copy went on: every function is in the block, the one without a
  // library still without one.
  std::vector<uint8_t> stored(0xFFFF);
  // Tells whether a function has a library reference stored in the given file; the buffer is
  // reused and its contents are not looked at.
  auto library = [&](int file, int f) { return ucd_library_ref(file, f, stored.data(), 0xFFFF) != 0; };
  std::map<std::string, int> copied;
  // The functions have other numbers in the block, so they are collected by name before they are
  // checked.
  for (const ClipNumberEntry& e : b.tables.functions) {
    char name[UCD_NAME_MAX + 1] = {};
    ASSERT_NE(e.copy, 0) << e.source;
    ASSERT_GT(ucd_get_function_name(CB_FILE, e.copy, name, sizeof name), 0);
    copied[name] = e.copy;
  }
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_FALSE(library(CB_FILE, copied["Tally"]));
  EXPECT_TRUE(library(CB_FILE, copied["Mean"]));
  EXPECT_TRUE(script_is_function(CB_FILE, copied["Greet"]));
  close(&b);

  // In the first round the other piece has no "Tally" and gets one without a path, with the
  // message. In the second it has its own with a library, which is used, and nothing is said.
  for (const bool has_sum : {false, true}) {
    SCOPED_TRACE(has_sum);
    ASSERT_EQ(create(2, "other.q5"), 0);
    int own_sum = 0;
    if (has_sum) {
      own_sum = ucd_new_function(2, "Tally");
      ASSERT_EQ(ucd_set_signature(2, own_sum, 'L', "LL"), 0);
      ASSERT_EQ(ucd_set_library_path(2, own_sum, win_path("sum.u32").c_str()), 0);
    }
    const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
    nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
    cur_piece_set_file(2);
    win::test::clear_message_boxes();
    ASSERT_EQ(paste(other_map), 1) << last_message();
    EXPECT_EQ(said(), has_sum ? std::vector<std::string>{} : missing_sum);
    const int sum2 = ucd_find_function(2, "Tally"), avg2 = ucd_find_function(2, "Mean");
    ASSERT_GT(sum2, 0);
    ASSERT_GT(avg2, 0);
    if (has_sum) {
      // The piece's function keeps its number; no second one of the name is made.
      EXPECT_EQ(sum2, own_sum);
    }
    EXPECT_EQ(library(2, sum2), has_sum);
    EXPECT_TRUE(library(2, avg2)) << "the library came along";
    EXPECT_TRUE(script_is_function(2, ucd_find_function(2, "Greet")));
    const IconId copy = nd_first_child_in(other_map, ND_LIST_MAIN);
    ASSERT_TRUE(copy);
    const std::string r = refs(copy);
    // The calculation has to call the functions by the numbers they have in this piece.
    EXPECT_NE(r.find("/f" + std::to_string(sum2)), std::string::npos) << r;
    EXPECT_NE(r.find("/f" + std::to_string(avg2)), std::string::npos) << r;
    cur_piece_set_file(1);
    nd_file_close(2);
  }
}

// The block of another copy with the same date and tick as this copy's
// own takes none of this copy's cached links.
TEST_F(PasteTest, OnlyThisCopysOwnBlockTakesTheCachedTables) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId user = calc(map, "user", "v := IconID@\"Target\"");
  select({target});
  ASSERT_EQ(act(ACT_CUT), 1);
  from_another_copy();
  // Goes on without renaming anything, so the paste is not held up by the conflict check that a
  // block of another copy brings.
  cb_paste_hooks().variable_conflicts = [](int, std::vector<VariableConflict>*) { return 1; };
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_EQ(tree(map), "(user Target)");
  // The icon arrives, but the parked link is not led to it. It stays pending for the clipboard
  // cache or the undo store, which still know its key.
  EXPECT_NE(refs(user).find("5:pending"), std::string::npos) << refs(user);
}

TEST_F(PasteTest, ALockedGuideObjectsIconsPasteOnlyIntoOneUnlessFromTheProgram) {
  const IconId g = add(map, ND_GUIDE, "Quiz Kit");
  nd_set_attr(g, 0x02000780, 1);
  const IconId inner = add(g, ND_MAP, "inner");
  const IconId d = add(inner, ND_DISPLAY, "d");
  ASSERT_EQ(copy_of({d}, inner), 1);
  // A paste from the menu into an ordinary map is refused because the block's header carries the
  // locked mark.
  EXPECT_EQ(paste(map), 0);
  EXPECT_NE(last_message().find("can only be pasted into a locked Guide Object"), std::string::npos)
      << last_message();
  EXPECT_EQ(tree(map), "(Quiz Kit(inner(d)))");
  // The same paste without the menu flag goes ahead: the rule binds the author, not the program.
  ASSERT_EQ(paste(map, ACT_FLAG_FILLED), 1) << last_message();
  EXPECT_EQ(tree(map), "(Quiz Kit(inner(d)) d)");
  mark_set_place(MARK_PASTE, inner, ND_LIST_MAIN, 2);
  // The target now lies inside the locked guide object, so the menu's paste is allowed as well.
  ASSERT_EQ(paste(inner), 1) << last_message();
  EXPECT_EQ(tree(inner), "(d d)");
}

// A block that fails any check gives "contains bad data" (or the version
// message) and changes nothing.
TEST_F(PasteTest, ABlockWithBadDataChangesNothing) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId a = add(map, ND_DISPLAY, "a");
  const IconId b = calc(map, "b", "v := 1");
  const std::string before = state();
  using Edit = void (*)(ClipHeader*, ClipTables*);
  // Each edit spoils one thing and leaves the rest of the block sound, so the message can be
  // traced to the check meant. Numbers such as 4000 or 3999 name icons that the small block does
  // not have.
  struct Case {
    const char* name;
    Edit edit;
    const char* message;
  } cases[] = {
      {"version", [](ClipHeader* h, ClipTables*) { h->version = -7; }, "different version"},
      {"signature", [](ClipHeader* h, ClipTables*) { h->signature = RM_SIG_MODEL; }, "different version"},
      {"attached flag", [](ClipHeader* h, ClipTables*) { h->attached = 9; }, "contains bad data"},
      {"icon not of the block", [](ClipHeader*, ClipTables* t) { t->icons[0].copy = 4000; },
       "contains bad data"},
      {"icon table order", [](ClipHeader*, ClipTables* t) { std::swap(t->icons[0], t->icons[1]); },
       "contains bad data"},
      {"variable not of the block", [](ClipHeader*, ClipTables* t) { t->variables[0].copy_variable = 999; },
       "contains bad data"},
      {"variable owner", [](ClipHeader*, ClipTables* t) { t->variables[0].copy_owner = 3999; },
       "contains bad data"},
      {"style order", [](ClipHeader*, ClipTables* t) { t->styles.push_back(t->styles[0]); },
       "contains bad data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Copy in each round, because the round before left a damaged block on the clipboard.
    ASSERT_EQ(copy_of({a, b}), 1);
    rewrite_block(c.edit);
    EXPECT_EQ(paste(), 0);
    EXPECT_NE(last_message().find(c.message), std::string::npos) << last_message();
    EXPECT_EQ(state(), before);
  }
  // A table whose tag holds a part of an element.
  ASSERT_EQ(copy_of({a}), 1);
  // The record is built by hand: a tag, a 16-bit length and then the data for each part. The
  // header part comes first and takes 4 + 96 bytes.
  std::vector<uint8_t> raw(4 + 96);
  le_put16(raw.data(), CB_TAG_HEADER);
  le_put16(raw.data() + 2, 96);
  ClipHeader h;
  h.signature = RM_SIG_CLIPBOARD;
  h.stamp = ut_instance_stamp();
  cb_header_pack(h, raw.data() + 4);
  // The icon table claims 6 bytes and the other three claim 0. With the closing zero tag the
  // record is 100 + 10 + 12 + 2 = 124 bytes long.
  for (int16_t tag : {CB_TAG_ICONS, CB_TAG_VARIABLES, CB_TAG_FUNCTIONS, CB_TAG_STYLES}) {
    const size_t at = raw.size();
    raw.resize(at + 4 + (tag == CB_TAG_ICONS ? 6 : 0), 0);
    le_put16(raw.data() + at, static_cast<uint16_t>(tag));
    le_put16(raw.data() + at + 2, tag == CB_TAG_ICONS ? 6 : 0);
  }
  raw.push_back(0);
  raw.push_back(0);
  rewrite_block([](ClipHeader*, ClipTables*) {}, &raw);
  EXPECT_EQ(paste(), 0);
  EXPECT_NE(last_message().find("contains bad data"), std::string::npos) << last_message();
  EXPECT_EQ(state(), before);
}

// A paste into another piece failing at any icon it places leaves that
// piece as before, the variables the icons placed first brought in
// included; with no failure it is done whole, and Undo takes it back.
int g_copies_left = -1;  // copies of icons before the one that fails
// Counts down and fails once. With 2, two copies succeed while the counter falls to 0, the third
// fails, and the counter is left at -1, where no copy fails.
int failing_copy(uint32_t, uint32_t) {
  return g_copies_left >= 0 && g_copies_left-- == 0 ? 1 : 0;
}

// The map holds a page, four calculations and a wait, so seven icons are placed. The values 0 to 6
// make each of them fail in turn, and 7 and 8 let the paste through.
TEST_F(PasteTest, APasteFailingAtAnyIconLeavesTheTargetAsBefore) {
  const IconId m = add(map, ND_MAP, "Lesson");
  add(m, ND_DISPLAY, "Page");
  std::string expected = "(Lesson(Page";
  // Each calculation brings a variable of its own, so the later the failure, the more variables
  // there are to take back.
  for (int k = 0; k < 4; ++k) {
    const std::string v = "a" + std::to_string(k);
    ASSERT_GT(ut_create_variable(nd_make_id(1, 0), v.c_str(), nullptr, nullptr), 0);
    calc(m, "c" + std::to_string(k), (v + " := IconID@\"Page\"").c_str());
    expected += " c" + std::to_string(k);
  }
  add(m, ND_WAIT, "last");
  expected += " last))";
  ASSERT_EQ(create(2, "other.q5"), 0);
  const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
  nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
  cur_piece_set_file(2);  // the other piece is the one open now
  const auto saved = nd_file_hooks().copy_icon_resources;
  nd_file_hooks().copy_icon_resources = failing_copy;
  for (int fail_at = 0; fail_at <= 8; ++fail_at) {
    SCOPED_TRACE(fail_at);
    // The Copy runs while the counter is at -1, so the failure can strike in the paste alone.
    ASSERT_EQ(copy_of({m}), 1) << last_message();
    win::test::clear_message_boxes();
    g_copies_left = fail_at < 7 ? fail_at : -1;
    const int r = paste(other_map);
    // Reset also when the paste ended before using the counter up, so that no later copy fails by
    // accident.
    g_copies_left = -1;
    if (fail_at < 7) {
      EXPECT_EQ(r, 0);
      EXPECT_NE(last_message().find("Selected operation failed"), std::string::npos) << last_message();
      EXPECT_EQ(variables(2), 0) << "the variables the failed paste made are gone";
      EXPECT_FALSE(cmd_can_undo());
    } else {
      ASSERT_EQ(r, 1) << last_message();
      EXPECT_EQ(tree(other_map), expected);
      EXPECT_EQ(variables(2), 4);
      cmd_undo();
    }
    // Checked for both outcomes: after a failure nothing may have stayed, and after a success Undo
    // has to have emptied the map.
    EXPECT_EQ(tree(other_map), "");
    EXPECT_EQ(map_selected_icons(), std::vector<IconId>{});
  }
  // The hook is shared by all files, so the former one is put back before the test ends.
  nd_file_hooks().copy_icon_resources = saved;
  cur_piece_set_file(1);
  nd_file_close(2);
}

// Into a library: entries of the supported types, flat; the rest refused
// with each text of message 66.
TEST_F(PasteTest, ALibraryTakesTheSupportedIconsFlat) {
  // The map "Unit" is not an entry itself, but the icons in it are tried one by one. "Pause" is a
  // wait, which a library does not take, and "Jump" names another icon.
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "v", nullptr, nullptr), 0);
  const IconId m = add(map, ND_MAP, "Unit");
  add(m, ND_DISPLAY, "Title page");
  add(m, ND_CALC, "Setup");
  add(m, ND_WAIT, "Pause");
  add(m, ND_DISPLAY, "Target");
  calc(m, "Jump", "v := IconID@\"Target\"");
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  ASSERT_TRUE(nd_file_is_library(2));
  ASSERT_EQ(copy_of({m}), 1);
  win::test::clear_message_boxes();
  ASSERT_EQ(paste(nd_make_id(2, MAP_LIBRARY_ROOT)), 1) << last_message();
  EXPECT_EQ(tree(nd_make_id(2, MAP_LIBRARY_ROOT)), "(Title page Setup Target)");
  std::vector<std::string> said;
  for (const auto& box : win::test::message_boxes()) said.push_back(box.text);
  // One message for each reason, not for each icon: the first for unsupported types, the second
  // for the @ reference.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("support display, interaction, sound, movie, and calc icons only"),
            std::string::npos)
      << said[0];
  EXPECT_NE(said[1].find("contain @ references to other icons"), std::string::npos) << said[1];
  nd_file_close(2);
}

// Into a library while 18 libraries are open already: message 80 and
// nothing pasted; with one of them closed the paste goes ahead.
TEST_F(PasteTest, ALibraryPasteStopsAtTheOpenLibraryLimit) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  std::vector<int> entries;
  // The target library is the first of the 18 open ones; the loop adds 17 with made-up file
  // numbers from 101 to 117.
  entries.push_back(cl_new_entry(1, 2, nullptr));
  for (int n = 1; n < 18; ++n) entries.push_back(cl_new_entry(1, 100 + n, nullptr));
  cl_new_entry(1, 0, nullptr);  // linked to, not open: not counted
  add(map, ND_DISPLAY, "Banner");
  ASSERT_EQ(copy_of({by_title(1, "Banner")}), 1);
  win::test::clear_message_boxes();
  EXPECT_EQ(paste(nd_make_id(2, MAP_LIBRARY_ROOT)), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(last_message().find("exceed limit of 17 linked libraries"), std::string::npos) << last_message();
  EXPECT_EQ(tree(nd_make_id(2, MAP_LIBRARY_ROOT)), "");
  // With one entry freed 17 are left open, which is within the limit named in the message.
  cl_free_entry(entries.back());
  win::test::clear_message_boxes();
  EXPECT_EQ(paste(nd_make_id(2, MAP_LIBRARY_ROOT)), 1) << last_message();
  EXPECT_EQ(tree(nd_make_id(2, MAP_LIBRARY_ROOT)), "(Banner)");
  nd_file_close(2);
  clib_shutdown();
}

// An entry pasted into a library with a link name offers the piece's broken
// link of that type and name (asked once for the paste) and, agreed, the
// link finds the entry; an entry nothing links to loses its link name.
TEST_F(PasteTest, AnEntryWithALinkNameIsOfferedThePiecesBrokenLink) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "lib.q5l", RM_SIG_LIBRARY), 0);
  const int entry = cl_new_entry(1, 2, nullptr);
  ASSERT_GT(entry, 0);
  ASSERT_TRUE(clib_ensure_links(1));
  // Used but not resolved: the link has a library, a type and a name, and no icon. That is what an
  // entry of the same type and name can mend.
  LibraryLink broken;
  broken.flags = CLIB_LINK_USED;
  broken.library = static_cast<uint16_t>(entry);
  broken.type = ND_DISPLAY;
  const int link = clib_add_link(1, broken, "banner");
  ASSERT_GT(link, 0);
  // The entries come from another library, where link names are kept.
  ASSERT_EQ(create(3, "from.q5l", RM_SIG_LIBRARY), 0);
  const IconId from = nd_make_id(3, MAP_LIBRARY_ROOT);
  std::vector<IconId> entries;
  // "banner" matches the broken link and "plain" matches nothing, so one paste shows both
  // outcomes.
  for (auto [title, name] : {std::pair{"Banner", "banner"}, std::pair{"Plain", "plain"}}) {
    const IconId icon = nd_create_icon(3, ND_DISPLAY, title, 0);
    nd_link_at(icon, from, ND_LIST_MAIN, nd_child_list_count(from, ND_LIST_MAIN) + 1);
    nd_set_alt_name(icon, name);
    nd_set_attr(icon, 6, 1);
    ASSERT_EQ(nd_get_attr(icon, 6), 1);
    entries.push_back(icon);
  }
  ASSERT_EQ(copy_of(entries, from), 1);
  win::test::clear_message_boxes();
  ASSERT_EQ(paste(nd_make_id(2, MAP_LIBRARY_ROOT)), 1) << last_message();
  const IconId banner_copy = by_title(2, "Banner"), plain_copy = by_title(2, "Plain");
  ASSERT_TRUE(banner_copy && plain_copy);
  // A single box: nothing is asked about the entry that no link wants.
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << last_message();
  LibraryLink now;
  ASSERT_TRUE(clib_get_link(1, link, &now));
  EXPECT_TRUE(now.flags & CLIB_LINK_RESOLVED);
  EXPECT_EQ(now.icon, nd_id_number(banner_copy));
  char name[64] = {};
  nd_get_alt_name(plain_copy, name, sizeof name);
  EXPECT_STREQ(name, "") << "nothing links to it";
  nd_file_close(3);
  nd_file_close(2);
  cl_free_entry(entry);
  clib_shutdown();
}

// Dialog 166 as the author meets it: Rename only with a name typed and an
// entry chosen (and then the default), a taken name refused with message 7,
// OK writing the new names back.
struct ConflictsScript {
  std::vector<std::string> seen;
};
// Points to a script on the running test's stack, since a dialog handler is a plain function. It
// is set just before the paste and cleared after it.
ConflictsScript* g_script = nullptr;

// The style's type bits are compared as a whole, because the push button types are values and not
// separate flags.
bool is_default(win::HWND w, int item) {
  return (win::GetWindowLongA(win::GetDlgItem(w, item), win::GWL_STYLE) & win::BS_TYPEMASK) ==
         win::BS_DEFPUSHBUTTON;
}

// Button 5 is Rename and button 1 is OK. The default button is the one Enter presses, so it has to
// move together with what can be done.
std::string buttons(win::HWND w) {
  return std::string(win::IsWindowEnabled(win::GetDlgItem(w, 5)) ? "rename on" : "rename off") +
         (is_default(w, 5) ? ", rename default" : "") + (is_default(w, 1) ? ", ok default" : "");
}

// The real handler runs first and gives the answer. When the dialog has opened, this function
// plays the author's part and notes what the dialog shows after each step.
int32_t scripted_conflicts(int event, DialogEvent* e) {
  const int32_t answer = cb_variable_conflicts_dialog(event, e);
  if (event != DLGE_OPENED) return answer;
  const win::HWND w = e->window;
  // The change notice is sent by hand, so that the dialog reacts to text set by the program as it
  // does to typing.
  auto type = [&](const char* text) {
    win::SetDlgItemTextA(w, 4, text);
    win::SendMessageA(w, win::WM_COMMAND, win::MAKEWPARAM(4, win::EN_CHANGE),
                      static_cast<win::LPARAM>(win::GetDlgItem(w, 4).v));
  };
  auto entry = [&](int at) {
    char text[64] = {};
    win::SendDlgItemMessageA(w, 3, win::LB_GETTEXT, static_cast<win::WPARAM>(at),
                             reinterpret_cast<win::LPARAM>(text));
    return std::string(text);
  };
  auto edit = [&] {
    char text[64] = {};
    win::GetDlgItemTextA(w, 4, text, sizeof text);
    return std::string(text);
  };
  auto& seen = g_script->seen;
  seen.push_back("open: " + buttons(w));
  type("fresh");
  seen.push_back("typed, none chosen: " + buttons(w));
  // Setting the list's selection by message sends no notice to the dialog, so the notice follows
  // separately.
  win::SendDlgItemMessageA(w, 3, win::LB_SETCURSEL, 1, 0);
  win::SendMessageA(w, win::WM_COMMAND, win::MAKEWPARAM(3, win::LBN_SELCHANGE),
                    static_cast<win::LPARAM>(win::GetDlgItem(w, 3).v));
  seen.push_back("chosen: " + edit() + ", " + buttons(w));
  // "attempts" is a variable of the piece already. The entry has to stay as it was, and the
  // refusal appears as a message.
  type("attempts");
  win::SendMessageA(win::GetDlgItem(w, 5), win::BM_CLICK, 0, 0);
  seen.push_back("taken name: " + entry(1));
  type("");
  seen.push_back("emptied: " + buttons(w));
  // The blanks around the name are dropped and the one inside is kept: the result is "level two".
  type("  level two ");
  win::SendMessageA(win::GetDlgItem(w, 5), win::BM_CLICK, 0, 0);
  seen.push_back("renamed: " + entry(1) + ", edit '" + edit() + "', " + buttons(w));
  // Posted, so that the dialog closes after this handler has returned and not while it is still
  // opening.
  win::PostMessageA(win::GetDlgItem(w, 1), win::BM_CLICK, 0, 0);
  return answer;
}

TEST_F(PasteTest, TheConflictsDialogRenamesAndThePasteUsesTheNewName) {
  ASSERT_EQ(dlg_init(), 1);
  win::ShowWindow(main_, win::SW_SHOW);
  win::SetActiveWindow(main_);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "level", nullptr, nullptr), 0);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "attempts", nullptr, nullptr), 0);
  // The calculation uses "score" and "level", which are the two entries listed; the script renames
  // the one at index 1.
  const IconId c = calc(map, "sum", "score := level + 1");
  ASSERT_EQ(copy_of({c}), 1);
  from_another_copy();
  ConflictsScript script;
  g_script = &script;
  dlg_set_handler(CB_CONFLICTS_DIALOG, scripted_conflicts);
  win::test::clear_message_boxes();
  ASSERT_EQ(paste(), 1) << last_message();
  // The real handler is put back at once, before any check can end the test.
  dlg_set_handler(CB_CONFLICTS_DIALOG, cb_variable_conflicts_dialog);
  g_script = nullptr;
  const std::vector<std::string> expected = {
      "open: rename off, ok default",
      "typed, none chosen: rename off, ok default",
      "chosen: level, rename on, rename default",
      "taken name: level",
      "emptied: rename off, ok default",
      "renamed: level two, edit '', rename off, ok default",
  };
  EXPECT_EQ(script.seen, expected);
  EXPECT_NE(last_message().find("already the name of an existing variable"), std::string::npos)
      << last_message();
  // The new name has to exist as a variable of the piece, and the pasted calculation has to use
  // its number.
  const int renamed = ut_find_user_variable(nd_make_id(1, 0), "level two");
  ASSERT_GT(renamed, 0);
  const IconId pasted = nd_next_sibling(c);
  ASSERT_TRUE(pasted);
  const std::string r = refs(pasted);
  EXPECT_NE(r.find("/v" + std::to_string(renamed)), std::string::npos) << r;
  EXPECT_NE(r.find("/v" + std::to_string(ut_find_user_variable(nd_make_id(1, 0), "score"))),
            std::string::npos)
      << "the one not renamed is the piece's own: " << r;
  dlg_shutdown();
}

// Dialog 131 as the author answers it after a paste: a radio button, OK.
struct TypeScript {
  // The type to click, followed by the icons for which the dialog was opened.
  int type = 0;
  std::vector<IconId> asked;
};
TypeScript* g_type_script = nullptr;
// The dialog's parameter is the icon it asks about. The two clicks are posted in order, so the
// type is chosen before OK closes the dialog.
int32_t scripted_type_dialog(int event, DialogEvent* e) {
  const int32_t answer = dlgans_type_dialog_event(event, e);
  if (event == DLGE_OPENED) {
    g_type_script->asked.push_back(static_cast<IconId>(dlg_get_param(e->window)));
    win::PostMessageA(win::GetDlgItem(e->window, dlgans_type_radio(g_type_script->type)), win::BM_CLICK, 0,
                      0);
    win::PostMessageA(win::GetDlgItem(e->window, win::IDOK), win::BM_CLICK, 0, 0);
  }
  return answer;
}

TEST_F(PasteTest, ThreePastedResponsesTakeTheOneTypeChosen) {
  ASSERT_EQ(dlg_init(), 1);
  win::ShowWindow(main_, win::SW_SHOW);
  win::SetActiveWindow(main_);
  constexpr int16_t kPageBlock = 1035;  // one of a type page's blocks
  const IconId quiz = add(map, ND_INTERACTION, "Quiz");
  std::vector<IconId> sources;
  for (const char* t : {"a", "b", "c"}) {
    const IconId r = add(quiz, ND_MAP, t);
    ans_reset_response_attrs(r, 0);
    ans_set_type(r, ANS_KEYPRESS);
    // A block of the old type's page is put on each source, so that the test can see it removed
    // from the copies when the type changes.
    nd_put_str(r, kPageBlock, "page");
    sources.push_back(r);
  }
  const IconId other = add(map, ND_INTERACTION, "Other");
  const IconId stay = add(other, ND_MAP, "stay");
  ans_reset_response_attrs(stay, 0);
  ans_set_type(stay, ANS_KEYPRESS);
  ASSERT_EQ(copy_of(sources), 1);
  mark_set_place(MARK_PASTE, other, ND_LIST_MAIN, 2);
  TypeScript script;
  script.type = ANS_HOT_SPOT;
  g_type_script = &script;
  dlg_set_handler(DLGANS_TYPE_DIALOG, scripted_type_dialog);
  // This paste leaves out ACT_FLAG_FILLED, which paste() sets unless told otherwise, and the type
  // dialog opens.
  ASSERT_EQ(paste(0, ACT_FLAG_MENU), 1) << last_message();
  dlg_set_handler(DLGANS_TYPE_DIALOG, dlgans_type_dialog_event);
  g_type_script = nullptr;
  EXPECT_EQ(tree(other), "(stay a b c)");
  ASSERT_EQ(script.asked.size(), 1u) << "one question for the paste";
  // The question is put for "c", the last of the three pasted, and its answer is then applied to
  // the other two.
  EXPECT_EQ(title_of(script.asked[0]), "c");
  for (IconId r = nd_next_sibling(stay); r; r = nd_next_sibling(r)) {
    EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT) << title_of(r);
    EXPECT_EQ(nd_get_len(r, kPageBlock), 0) << title_of(r) << ": the old type's page goes";
  }
  EXPECT_EQ(nd_icon_subtype(stay), ANS_KEYPRESS) << "the interaction's own response stays";
  for (IconId r : sources) EXPECT_EQ(nd_icon_subtype(r), ANS_KEYPRESS) << "the copied ones stay";
  // The shared answer ends with the paste; were it still active, the next paste's responses would
  // take this type too.
  EXPECT_FALSE(dlgans_batch_active());
  dlg_shutdown();
}

// The seeds of the paste fuzz target: blocks as this program writes them
// (icons with their variables and references, a container with attached
// icons, a Cut's block). Run by hand when the block format changes.
TEST_F(PasteTest, DISABLED_WriteSeeds) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId m = add(map, ND_MAP, "Lesson");
  add(m, ND_DISPLAY, "Page");
  calc(m, "jump", "score := IconID@\"Page\"");
  const IconId k = add(map, ND_INTERACTION, "Quiz");
  const IconId r1 = add(k, ND_MAP, "right");
  add(k, ND_MAP, "wrong");
  const IconId d = add(map, ND_DISPLAY, "Target");
  calc(map, "user", "score := IconID@\"Target\"");
  // The folder is found from this source file's path, so the test can be started from any
  // directory.
  const auto corpus =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "iconpaste_fuzz";
  std::filesystem::create_directories(corpus);
  // Writes the clipboard block's bytes unchanged. Opening it first makes sure that what is stored
  // as a seed can be read.
  auto write = [&](const char* name) {
    Block b = open_clipboard_block();
    ASSERT_EQ(b.error, 0);
    std::ofstream out(corpus / name, std::ios::binary);
    const auto* bytes = static_cast<const char*>(mem_lock(b.bytes));
    out.write(bytes, b.length);
    mem_unlock(b.bytes);
    close(&b);
    ASSERT_TRUE(out.good());
  };
  ASSERT_EQ(copy_of({m}), 1);
  write("map.qclp");
  ASSERT_EQ(copy_of({k, r1}), 1);
  write("attached.qclp");
  // The Cut comes last, since it takes an icon out of the piece that the other seeds are made
  // from.
  select({d});
  ASSERT_EQ(act(ACT_CUT), 1);
  write("cut.qclp");
}

// A model file is pasted with its own tables even when its header carries
// the date, tick and stamp of this copy's clipboard block, and its
// variables take the target's of the same name without dialog 166.
TEST_F(PasteTest, AModelTakesItsOwnTablesAndNoDialog) {
  static int asked;
  asked = 0;
  // Counts how often the dialog would have opened, and goes on.
  cb_paste_hooks().variable_conflicts = [](int, std::vector<VariableConflict>*) { return ++asked, 1; };
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId user = calc(map, "user", "score := IconID@\"Target\"");
  const IconId model_icon = calc(map, "Model calc", "score := 2");
  select({target});
  ASSERT_EQ(act(ACT_CUT), 1);
  ASSERT_NE(refs(user).find("5:pending"), std::string::npos);
  // The header is kept for the model below: with the same date, tick and stamp, nothing in the
  // header tells the model from the Cut's block except that it comes as a file.
  const ClipHeader cut = cb_clipboard_cache().header;
  // The model: a block of kind "QMOD" with the header of that Cut.
  ASSERT_NO_FATAL_FAILURE(write_model({model_icon}, "quiz.q5m", &cut));
  PasteRequest request;
  EXPECT_EQ(paste_model("quiz.q5m", &request), 1) << last_message();
  EXPECT_EQ(tree(map), "(user Model calc Model calc)");
  // The paste reports the map it went to back through the request.
  EXPECT_EQ(request.target, map);
  EXPECT_NE(refs(user).find("5:pending"), std::string::npos)
      << "the Cut's links stay pending: " << refs(user);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(variables(1), 1);
  // A clipboard paste still takes them.
  ASSERT_EQ(paste(), 1) << last_message();
  EXPECT_NE(refs(user).find("5:Target"), std::string::npos) << refs(user);
}

// A model's guide objects: those marked lock-when-inserted are locked only
// when the request asks, a missing wizard file is found beside the model
// only when asked, and the first one that runs its wizard when inserted is
// reported either way.
TEST_F(PasteTest, AModelsGuideObjectsTakeTheRequestsLockAndWizardPath) {
  const IconId kit = add(map, ND_GUIDE, "Quiz Kit");
  nd_set_attr(kit, GD_ATTR_LOCK_ON_INSERT, 1);
  nd_set_attr(kit, GD_ATTR_RUN_ON_INSERT, 1);
  // Neither wizard path exists. A file with the first one's name is put beside the model later;
  // the second has no such file and has to keep its path in both rounds.
  ASSERT_EQ(gd_set_wizard_path(kit, "C:\\gone\\quizwiz.q5p"), 0);
  const IconId plain = add(map, ND_GUIDE, "Plain Kit");
  ASSERT_EQ(gd_set_wizard_path(plain, "C:\\gone\\other.q5p"), 0);
  ASSERT_NO_FATAL_FAILURE(write_model({kit, plain}, "kits.q5m"));
  std::ofstream(host("quizwiz.q5p")) << "wizard";
  const std::string beside = win_path("quizwiz.q5p");
  struct Case {
    bool lock, wizard_path;
  };
  // Neither wish in the first round, both in the second. The source's icons and the model file are
  // the same each time.
  for (const Case& k : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(k.lock);
    PasteRequest request;
    request.lock = k.lock;
    request.wizard_path = k.wizard_path;
    // The map's last icon before the paste. The model goes to the end, so the two copies are the
    // next siblings of this one.
    const IconId last = nd_nth_child_in(nd_child_list_count(map, ND_LIST_MAIN), map, ND_LIST_MAIN);
    ASSERT_EQ(paste_model("kits.q5m", &request), 1) << last_message();
    const IconId kit_copy = nd_next_sibling(last);
    ASSERT_TRUE(kit_copy);
    const IconId plain_copy = nd_next_sibling(kit_copy);
    ASSERT_TRUE(plain_copy);
    EXPECT_EQ(request.wizard, kit_copy);
    EXPECT_EQ(nd_get_attr(kit_copy, GD_ATTR_LOCKED) != 0, k.lock);
    // The second kit is not marked to be locked on insertion, so the request's wish passes it by.
    EXPECT_EQ(nd_get_attr(plain_copy, GD_ATTR_LOCKED), 0);
    char path[300] = {};
    gd_get_wizard_path(kit_copy, path, sizeof path);
    EXPECT_EQ(path, k.wizard_path ? beside : std::string("C:\\gone\\quizwiz.q5p"));
    gd_get_wizard_path(plain_copy, path, sizeof path);
    EXPECT_STREQ(path, "C:\\gone\\other.q5p") << "no file of its name beside the model";
  }
  EXPECT_EQ(nd_get_attr(kit, GD_ATTR_LOCKED), 0) << "the source stays unlocked";
}

// A style the paste makes anew whose hot text goes to a navigate icon goes
// to that icon's pasted copy, or to a copy brought from the block under the
// target's icon 3; the block's own link numbers never reach the target.
TEST_F(PasteTest, AHotTextStyleMadeAnewLinksToItsNavigateIconsCopy) {
  ASSERT_EQ(txtstyle_init(), 1);
  txtstyle_file_new(1);
  for (const bool navigate_copied : {false, true}) {
    SCOPED_TRACE(navigate_copied);
    // In the first round the navigate icon lies outside the selection and comes for the style's
    // sake; in the second it is selected and pasted on the map.
    const IconId go = add(navigate_copied ? map : root, ND_NAVIGATE, "Go on");
    const IconId d = add(map, ND_DISPLAY, "d");
    StyleSlot* slot = ts_lock_slot(1, 1);
    ASSERT_TRUE(slot);
    slot->icon = nd_id_number(go);  // brings the navigate icon into the block
    ts_unlock(1);
    select(navigate_copied ? std::vector<IconId>{go, d} : std::vector<IconId>{d});
    ASSERT_EQ(act(ACT_COPY), 1);
    // A style of the block that the target lacks, linked as the source's.
    rewrite_block([&](ClipHeader*, ClipTables* t) {
      // The style is made in the block's own file, but its link holds the navigate icon's number
      // in the source. The paste has to lead it through the icon table.
      const int n = ts_new_style(TS_KIND_DEFINED, CB_FILE);
      ASSERT_GT(n, 0);
      ts_set_name(n, CB_FILE, "Jump");
      ts_set_color(n, CB_FILE, 0x123456);
      ts_set_style_icon(n, CB_FILE, nd_id_number(go));
      // 77 stands for the style's number in the source. It is above those already in the table,
      // whose entries have to rise for the block to be accepted.
      t->styles.push_back({77, static_cast<uint16_t>(n)});
    });
    ASSERT_EQ(create(2, "other.q5"), 0);
    txtstyle_file_new(2);
    const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
    nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
    ASSERT_EQ(paste(other_map), 1) << last_message();
    const int jump = ts_find_by_name(2, "Jump", 0);
    ASSERT_GT(jump, 0);
    const IconId linked = nd_make_id(2, static_cast<uint16_t>(ts_style_icon(jump, 2)));
    // If the source's number had been taken over as it is, this would name no icon or the wrong
    // one in the new file.
    ASSERT_TRUE(nd_is_valid_icon(linked));
    EXPECT_EQ(nd_icon_type(linked), ND_NAVIGATE);
    EXPECT_EQ(title_of(linked), "Go on");
    EXPECT_EQ(nd_parent(linked), navigate_copied ? other_map : nd_make_id(2, 3));
    EXPECT_EQ(tree(other_map), navigate_copied ? "(Go on d)" : "(d)");
    txtstyle_release_file(2);
    nd_file_close(2);
    // Both icons leave the map, so the second round starts from the same piece.
    nd_unlink_icon(go);
    nd_unlink_icon(d);
  }
  txtstyle_release_file(1);
  txtstyle_shutdown();
}

// The pasted texts are laid out again with the target's styles when the
// paste keeps the target's style names, or when the target's default style
// differs from the block's: a text in a 12-point default style pasted where
// the default is 36 points grows to fit. Otherwise, and when the clashing
// style is made anew, the texts keep their layout. A text in a style of its
// own, whose number means nothing in the target, keeps its layout and its
// hot text.
TEST_F(PasteTest, PastedTextsAreLaidOutAgainWithTheTargetsStyles) {
  ASSERT_EQ(txtstyle_init(), 1);
  txtstyle_file_new(1);
  // The same name in both files, but 14 points in file 2 and 12 elsewhere; a difference in
  // attributes is what makes a clash.
  auto heading = [](int file) {
    const int n = ts_new_style(TS_KIND_DEFINED, file);
    EXPECT_GT(n, 0);
    ts_set_name(n, file, "Heading");
    ts_set_size(n, file, file == 2 ? 14 : 12);
    return n;
  };
  ts_set_size(1, 1, 12);
  const int glossary = ts_new_style(TS_KIND_DEFINED, 1);
  ASSERT_GT(glossary, 1);
  ts_set_name(glossary, 1, "Glossary");
  ts_set_size(glossary, 1, 12);
  // The trigger makes it a hot text style, and being a style of its own it does not follow the
  // default's size.
  ts_set_trigger(glossary, 1, 1);
  const std::string chars = "Welcome to the course";
  // A display holding one text in the style (0: the default), recorded as
  // tall as its layout; with `hot`, its first word goes to the next page.
  auto display = [&](const char* title, int style, bool hot) {
    const IconId d = add(map, ND_DISPLAY, title);
    // The layout is 400 wide and far taller than needed, so that the text is never cut short when
    // it is measured.
    const win::RECT layout{20, 30, 420, 32000}, frame{20, 30, 420, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&frame, &layout, 1, win::HWND{});
    EXPECT_TRUE(t);
    if (!t) return d;
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    if (style) {
      ed_set_selection(t, win::HDC{}, 0, static_cast<int>(chars.size()));
      ed_add_selection_style(t, style);
    }
    if (hot) {
      HyperLink next;
      next.type = HYPER_NEXT;
      // Characters 0 to 7 are the word "Welcome".
      ed_set_selection(t, win::HDC{}, 0, 7);
      hyper_set_link_at_selection(t, &next);
    }
    ed_set_selection(t, win::HDC{}, 0, 0);
    ed_mark_styles_changed(t);
    win::RECT box = layout;
    // The measured height becomes the bottom of the recorded box, so a later layout in another
    // size shows as a change of this rectangle.
    box.bottom = ed_layout(t, win::HDC{}, nullptr, 0, 1, 0);
    ed_set_layout_rect(t, &box);
    uint32_t size = 0;
    // The text is packed before the editor object is destroyed; from here on the packed copy is
    // what gets recorded and then freed.
    win::HGLOBAL text = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    EXPECT_TRUE(text);
    if (!text) return d;
    pig_test::Recorder r(1);
    EXPECT_EQ(pig_record_text(&r.c, &box, mem_lock(text), size), 0);
    mem_unlock(text);
    mem_free(text);
    win::HGLOBAL picture = r.close();
    EXPECT_TRUE(picture);
    const RecordId id = nd_new_graphics_record(d);
    EXPECT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(id, 0);
    return d;
  };
  const IconId plain = display("Welcome page", 0, false);
  const IconId glossed = display("Glossary page", glossary, true);
  // The icon's first text item.
  auto text_item = [](IconId icon) {
    // Returns an empty vector when the icon has no picture or no text item. The record is released
    // before the items are searched, as they were copied by the trace.
    const RecordId id = nd_graphics_record(icon);
    win::HGLOBAL h = rm_get_record(id);
    std::vector<pig_test::Seen> seen;
    if (h) {
      EXPECT_EQ(pig_test::trace(h, &seen, nd_id_file(icon)), 0);
    }
    rm_release_record(id, 0);
    for (const pig_test::Seen& item : seen)
      if (item.opcode == PIG_TEXT) return std::vector<uint8_t>(item.item.begin(), item.item.end());
    return std::vector<uint8_t>{};
  };
  // The text's rectangle starts at byte 6 of the item. An item shorter than its head gives -1,
  // which fails the check that the height is above 0.
  auto text_height = [&](IconId icon) {
    const std::vector<uint8_t> item = text_item(icon);
    if (item.size() < PIG_TEXT_HEAD) return -1;
    const win::RECT rect = pig_get_rect(item.data() + 6);
    return static_cast<int>(rect.bottom - rect.top);
  };
  // Whether the icon's text still goes to the next page from its first word.
  auto links_on = [&](IconId icon) {
    const std::vector<uint8_t> item = text_item(icon);
    if (item.size() <= PIG_TEXT_HEAD) return false;
    TextHandle t =
        ed_unpack_ptr(item.data() + PIG_TEXT_HEAD, static_cast<uint32_t>(item.size() - PIG_TEXT_HEAD),
                      nd_id_file(icon), win::HWND{});
    if (!t) return false;
    HyperLink found;
    // Characters 2 to 3 lie inside "Welcome", so a link found there is the one set on the first
    // word.
    const bool linked = hyper_link_at(icon, t, 2, 3, &found) && found.type == HYPER_NEXT;
    ed_destroy(t);
    return linked;
  };
  ASSERT_TRUE(links_on(glossed));

  static int choice, laid_out;
  cb_paste_hooks().style_conflict = [] { return choice; };
  // The count stays 0 when no layout is begun, which is how the loop tells "not laid out again"
  // from "laid out with the same result".
  ed_reformat_hooks().before_icon = [](int, int count) { laid_out = count; };
  struct Case {
    const char* name;
    IconId icon;
    int target_default;  // points
    bool clash;          // the target has a "Heading" of other attributes
    int choice;          // dialog 173's answer
    bool again;
  } cases[] = {
      {"the same default, no clash", plain, 12, false, 0, false},
      {"another default", plain, 36, false, 0, true},
      {"a clash, the target's names kept", plain, 12, true, 1, true},
      {"a clash, the block's attributes kept", plain, 12, true, 2, false},
      {"hot text in a style of its own, another default", glossed, 36, false, 0, false},
  };
  // Each round pastes into a new file 2, whose styles are set up from the row: the default's size
  // first, then a clashing "Heading" where asked for.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int before = text_height(k.icon);
    ASSERT_GT(before, 0);
    choice = k.choice;
    laid_out = 0;
    ASSERT_EQ(copy_of({k.icon}), 1);
    // The block brings the source's "Heading" (as it would for a text
    // using it).
    if (k.clash) {
      rewrite_block([&](ClipHeader*, ClipTables* t) {
        const int n = heading(CB_FILE);
        // Number 77 keeps the style table in rising order behind the entries that the Copy made.
        t->styles.push_back({77, static_cast<uint16_t>(n)});
      });
    }
    ASSERT_EQ(create(2, "other.q5"), 0);
    txtstyle_file_new(2);
    ts_set_size(1, 2, k.target_default);
    if (k.clash) heading(2);
    const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
    nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
    cur_piece_set_file(2);
    ASSERT_EQ(paste(other_map), 1) << last_message();
    const IconId copy = nd_first_child_in(other_map, ND_LIST_MAIN);
    ASSERT_TRUE(copy);
    EXPECT_EQ(laid_out, k.again ? 1 : 0);
    const int height = text_height(copy);
    // Only the 36-point default has to make the text taller. In the clash the layout is done
    // again, but the plain text does not use "Heading" and keeps its height.
    if (k.again && k.target_default == 36) {
      EXPECT_GT(height, before) << "laid out in 36 points";
    } else {
      EXPECT_EQ(height, before);
    }
    if (k.icon == glossed) {
      EXPECT_TRUE(links_on(copy)) << "the hot text kept its link";
    }
    cur_piece_set_file(1);
    txtstyle_release_file(2);
    nd_file_close(2);
  }
  // The layout hook counts into a static of this test and is taken out before the next one runs.
  ed_reformat_hooks() = EdReformatHooks{};
  txtstyle_release_file(1);
  txtstyle_shutdown();
}

// Dialog 173 as the author answers it: the clashing style named, the file's
// name kept unless the second choice is clicked, Cancel ending the paste
// with the target as it was and without a message.
struct StyleConflictScript {
  // Filled in by the test before the paste; names and keep_name_checked below come back from the
  // dialog.
  int click = 0;  // the radio button clicked, or none
  int close = 0;  // the button that closes the dialog
  std::string names;
  bool keep_name_checked = false;
};
StyleConflictScript* g_style_script = nullptr;

// The text and the chosen button are read before anything is clicked, so they show the dialog as
// it opens. The closing click is posted and so handled after this function returns.
int32_t scripted_style_conflict(int event, DialogEvent* e) {
  const int32_t answer = dlgstyle_conflict_event(event, e);
  if (event != DLGE_OPENED) return answer;
  const win::HWND w = e->window;
  char text[128] = {};
  win::GetDlgItemTextA(w, DSCI_NAMES, text, sizeof text);
  g_style_script->names = text;
  g_style_script->keep_name_checked =
      win::SendDlgItemMessageA(w, DSCI_KEEP_NAME, win::BM_GETCHECK, 0, 0) == win::BST_CHECKED;
  if (g_style_script->click)
    win::SendMessageA(win::GetDlgItem(w, g_style_script->click), win::BM_CLICK, 0, 0);
  win::PostMessageA(win::GetDlgItem(w, g_style_script->close), win::BM_CLICK, 0, 0);
  return answer;
}

TEST_F(PasteTest, TheStyleConflictDialogKeepsTheNameMakesANewStyleOrCancels) {
  ASSERT_EQ(dlg_init(), 1);
  ASSERT_EQ(txtstyle_init(), 1);
  txtstyle_file_new(1);
  win::ShowWindow(main_, win::SW_SHOW);
  win::SetActiveWindow(main_);
  auto heading = [](int file, int size) {
    const int n = ts_new_style(TS_KIND_DEFINED, file);
    EXPECT_GT(n, 0);
    ts_set_name(n, file, "Heading");
    ts_set_size(n, file, size);
    return n;
  };
  // The target's styles by name, after the default.
  auto styles = [](int file) {
    // The search starts behind style 1, so the default is not listed, and kinds other than defined
    // styles are left out.
    std::string s;
    for (int n = ts_next_style(1, file); n; n = ts_next_style(n, file)) {
      if (ts_style_kind(n, file) != TS_KIND_DEFINED) continue;
      char name[TS_NAME_SIZE] = {};
      ts_style_name(n, file, name, sizeof name);
      s += std::string(s.empty() ? "" : " ") + name;
    }
    return s;
  };
  const IconId c = add(map, ND_DISPLAY, "Title page");
  // "Heading" alone means that the target's style was used. "Heading2" is the block's style made
  // anew under a free name. After Cancel neither an icon nor a style may have arrived.
  struct Case {
    const char* name;
    int click, close;
    int pasted;  // icons in the target's map afterwards
    const char* styles;
  } cases[] = {
      {"OK as opened", 0, win::IDOK, 1, "Heading"},
      {"the same name chosen", DSCI_KEEP_NAME, win::IDOK, 1, "Heading"},
      {"the attributes chosen", DSCI_KEEP_ATTRIBUTES, win::IDOK, 1, "Heading Heading2"},
      {"Cancel after choosing", DSCI_KEEP_ATTRIBUTES, win::IDCANCEL, 0, "Heading"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(copy_of({c}), 1);
    rewrite_block([&](ClipHeader*, ClipTables* t) {
      // The block's "Heading" has 12 points and the target's 14, so each round has one clash to
      // ask about.
      t->styles.push_back({77, static_cast<uint16_t>(heading(CB_FILE, 12))});
    });
    ASSERT_EQ(create(2, "other.q5"), 0);
    txtstyle_file_new(2);
    heading(2, 14);
    const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
    nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
    cur_piece_set_file(2);
    StyleConflictScript script;
    script.click = k.click;
    script.close = k.close;
    g_style_script = &script;
    dlg_set_handler(DLGSTYLE_CONFLICT_DIALOG, scripted_style_conflict);
    win::test::clear_message_boxes();
    // 1 in the cancelled round as well; the number of icons below shows the difference.
    EXPECT_EQ(paste(other_map), 1);
    dlg_set_handler(DLGSTYLE_CONFLICT_DIALOG, dlgstyle_conflict_event);
    g_style_script = nullptr;
    EXPECT_EQ(script.names, "Heading");
    EXPECT_TRUE(script.keep_name_checked);
    EXPECT_EQ(last_message(), "");
    EXPECT_EQ(nd_child_list_count(other_map, ND_LIST_MAIN), k.pasted);
    EXPECT_EQ(styles(2), k.styles);
    cur_piece_set_file(1);
    txtstyle_release_file(2);
    nd_file_close(2);
  }
  txtstyle_release_file(1);
  txtstyle_shutdown();
  dlg_shutdown();
}

// Only the styles whose names the target has with other attributes are
// named, in the source's order; the text is cut to the room given.
TEST_F(PasteTest, TheStyleConflictDialogNamesOnlyTheClashingStyles) {
  ASSERT_EQ(txtstyle_init(), 1);
  txtstyle_file_new(1);
  ASSERT_EQ(create(2, "other.q5"), 0);
  txtstyle_file_new(2);
  auto style = [](int file, const char* name, int size) {
    const int n = ts_new_style(TS_KIND_DEFINED, file);
    ASSERT_GT(n, 0);
    ts_set_name(n, file, name);
    ts_set_size(n, file, size);
  };
  // "Heading" and "Note" differ in size, "Body" is 10 points in both files and so does not clash,
  // and "Extra" exists in the source alone.
  for (auto [name, source, target] : {std::tuple{"Heading", 12, 14}, {"Body", 10, 10}, {"Note", 8, 9}})
    style(1, name, source), style(2, name, target);
  style(1, "Extra", 20);
  char names[64] = {};
  dlgstyle_conflicting_names(1, 2, names, sizeof names);
  EXPECT_STREQ(names, "Heading, Note");
  // Six bytes hold five characters and the closing zero, hence "Headi".
  char cut[6] = {};
  dlgstyle_conflicting_names(1, 2, cut, sizeof cut);
  EXPECT_STREQ(cut, "Headi");
  dlgstyle_conflicting_names(2, 2, names, sizeof names);
  EXPECT_STREQ(names, "") << "a file never clashes with itself";
  txtstyle_release_file(2);
  nd_file_close(2);
  txtstyle_release_file(1);
  txtstyle_shutdown();
}

// The styles a display's text uses are carried by number: a text in the
// source's "Heading", pasted where that number is "Note" and "Heading" is
// made anew, names the target's "Heading" and not its "Note"; the target's
// style knows the display as a user.
TEST_F(PasteTest, APastedDisplaysTextNamesTheTargetsNumberForItsStyle) {
  // The reference hooks are shared by the whole program, so they are kept here and put back at the
  // end.
  const RefHooks saved = ref_hooks();
  ed_stored_install_hooks();
  ASSERT_EQ(txtstyle_init(), 1);
  txtstyle_file_new(1);
  const int heading = ts_new_style(TS_KIND_DEFINED, 1);
  ASSERT_GT(heading, 1);
  ts_set_name(heading, 1, "Heading");
  ts_set_size(heading, 1, 20);
  const std::string chars = "Chapter one";
  const IconId d = add(map, ND_DISPLAY, "Title page");
  {
    // The text is built, packed and recorded in a scope of its own, which ends the recorder and
    // the editor's data before the Copy.
    const win::RECT layout{20, 30, 420, 32000}, frame{20, 30, 420, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&frame, &layout, 1, win::HWND{});
    ASSERT_TRUE(t);
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    ed_set_selection(t, win::HDC{}, 0, static_cast<int>(chars.size()));
    ed_add_selection_style(t, heading);
    ed_set_selection(t, win::HDC{}, 0, 0);
    ed_mark_styles_changed(t);
    win::RECT box = layout;
    box.bottom = ed_layout(t, win::HDC{}, nullptr, 0, 1, 0);
    uint32_t size = 0;
    win::HGLOBAL text = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    ASSERT_TRUE(text);
    pig_test::Recorder r(1);
    EXPECT_EQ(pig_record_text(&r.c, &box, mem_lock(text), size), 0);
    mem_unlock(text);
    mem_free(text);
    win::HGLOBAL picture = r.close();
    ASSERT_TRUE(picture);
    const RecordId id = nd_new_graphics_record(d);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(id, 0);
  }
  // As the display editor does after a change.
  ASSERT_TRUE(bk_refresh_icon_refs(d, nullptr));
  // Lists the style numbers stored with the ranges of the icon's texts. The numbers are compared
  // as stored, since the point is that they are those of the right file.
  auto range_styles = [](IconId icon) {
    const RecordId id = nd_graphics_record(icon);
    win::HGLOBAL h = rm_get_record(id);
    std::vector<pig_test::Seen> seen;
    if (h) {
      EXPECT_EQ(pig_test::trace(h, &seen, nd_id_file(icon)), 0);
    }
    rm_release_record(id, 0);
    std::vector<int16_t> styles;
    for (const pig_test::Seen& item : seen) {
      if (item.opcode == PIG_TEXT && item.item.size() > PIG_TEXT_HEAD) {
        EXPECT_TRUE(ed_stored_range_styles(item.item.data() + PIG_TEXT_HEAD,
                                           static_cast<uint32_t>(item.item.size() - PIG_TEXT_HEAD), &styles));
      }
    }
    return styles;
  };
  const std::vector<int16_t> source_styles{static_cast<int16_t>(heading)};
  ASSERT_EQ(range_styles(d), source_styles);
  ASSERT_EQ(copy_of({d}), 1);
  ASSERT_EQ(create(2, "other.q5"), 0);
  txtstyle_file_new(2);
  // The first style defined in a new file gets the same number as "Heading" got in the source. A
  // number carried over unchanged would so make the text a "Note".
  const int note = ts_new_style(TS_KIND_DEFINED, 2);
  ASSERT_EQ(note, heading) << "the source's number means another style here";
  ts_set_name(note, 2, "Note");
  const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
  nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
  cur_piece_set_file(2);
  ASSERT_EQ(paste(other_map), 1) << last_message();
  const IconId copy = nd_first_child_in(other_map, ND_LIST_MAIN);
  ASSERT_TRUE(copy);
  const int target_heading = ts_find_by_name(2, "Heading", 0);
  ASSERT_GT(target_heading, 0);
  ASSERT_NE(target_heading, note);
  EXPECT_EQ(range_styles(copy), std::vector<int16_t>{static_cast<int16_t>(target_heading)});
  EXPECT_EQ(range_styles(d), source_styles) << "the source is untouched";
  auto users = [](int file, int style) {
    RefRecord key;
    ref_key_init_file(&key, REF_STYLE, file, static_cast<int16_t>(style));
    return bk_count_referrers(&key);
  };
  // The style's users are counted through the back references, so the pasted display must have
  // been entered there and not just drawn with the style.
  EXPECT_EQ(users(2, target_heading), 1);
  EXPECT_EQ(users(2, note), 0);
  cur_piece_set_file(1);
  txtstyle_release_file(2);
  nd_file_close(2);
  txtstyle_release_file(1);
  txtstyle_shutdown();
  ref_hooks() = saved;
}

// A display's hot text that jumps to an icon: pasted with that icon, the
// copy jumps to the icon's copy; pasted without it into another piece, the
// link is dropped rather than left naming a number there.
TEST_F(PasteTest, APastedDisplaysHotTextJumpsToThePastedCopyOrNowhere) {
  const RefHooks saved = ref_hooks();
  ed_stored_install_hooks();
  const IconId goal = add(map, ND_DISPLAY, "Goal");
  const std::string chars = "Go to the goal";
  const IconId d = add(map, ND_DISPLAY, "Page");
  {
    const win::RECT layout{20, 30, 420, 32000}, frame{20, 30, 420, ED_OPEN_HEIGHT};
    TextHandle t = ed_create(&frame, &layout, 1, win::HWND{});
    ASSERT_TRUE(t);
    ed_insert_text(t, chars.data(), static_cast<int>(chars.size()));
    HyperLink jump;
    jump.target = goal;
    // Characters 10 to 14 of "Go to the goal" are the word "goal".
    ed_set_selection(t, win::HDC{}, 10, 14);
    hyper_set_link_at_selection(t, &jump);
    ed_set_selection(t, win::HDC{}, 0, 0);
    win::RECT box = layout;
    box.bottom = ed_layout(t, win::HDC{}, nullptr, 0, 1, 0);
    uint32_t size = 0;
    win::HGLOBAL text = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(t);
    ASSERT_TRUE(text);
    pig_test::Recorder r(1);
    EXPECT_EQ(pig_record_text(&r.c, &box, mem_lock(text), size), 0);
    mem_unlock(text);
    mem_free(text);
    win::HGLOBAL picture = r.close();
    ASSERT_TRUE(picture);
    const RecordId id = nd_new_graphics_record(d);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(id, 0);
  }
  ASSERT_TRUE(bk_refresh_icon_refs(d, nullptr));
  // Gives the title and slot of each icon that the display's text jumps to, such as "Goal#7", or
  // "none" for a target that is no longer a valid icon. An empty list means that no jump is
  // stored.
  auto jumps = [](IconId icon) {
    std::vector<std::string> out;
    ref_read_icon_refs(
        icon,
        [](RefRecord* r, void* u) {
          if (r->kind == REF_ICON && r->role == REF_ROLE_DISPLAY_TEXT) {
            const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
            static_cast<std::vector<std::string>*>(u)->push_back(
                slot > 0 && nd_is_valid_icon(static_cast<IconId>(r->target))
                    ? title_of(static_cast<IconId>(r->target)) + "#" + std::to_string(slot)
                    : "none");
          }
          return 1;
        },
        &out);
    return out;
  };
  ASSERT_EQ(jumps(d), std::vector<std::string>{"Goal#" + std::to_string(nd_id_number(goal))});
  ASSERT_EQ(create(2, "other.q5"), 0);
  // Filler icons are made until their numbers have passed the goal's by more than 2. A link that
  // kept the source's number would then name a filler instead of failing unseen.
  for (IconId filler = 0; nd_id_number(filler) <= nd_id_number(goal) + 2;)
    filler = nd_create_icon(2, ND_CALC, "filler", 0);  // the source's numbers mean other icons here
  const IconId other_map = nd_create_icon(2, ND_MAP, "Other", 0);
  nd_link_at(other_map, nd_make_id(2, 1), ND_LIST_MAIN, 1);
  cur_piece_set_file(2);
  struct Case {
    std::vector<IconId> copied;
    bool with_goal;
  };
  // The second round copies the page alone, so the block has no entry for the goal.
  for (const Case& c : {Case{{goal, d}, true}, Case{{d}, false}}) {
    SCOPED_TRACE(c.with_goal);
    cur_piece_set_file(1);
    ASSERT_EQ(copy_of(c.copied), 1);
    cur_piece_set_file(2);
    ASSERT_EQ(paste(other_map), 1) << last_message();
    IconId page = 0, pasted_goal = 0;
    for (IconId i = nd_first_child_in(other_map, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      // Titles are compared by their beginning, as a copy's title may have a number added. In the
      // second round the icons of the first are still there, so the last match is taken.
      if (title_of(i).rfind("Page", 0) == 0) page = i;
      if (title_of(i).rfind("Goal", 0) == 0) pasted_goal = i;
    }
    ASSERT_TRUE(page);
    if (c.with_goal) {
      ASSERT_TRUE(pasted_goal);
      EXPECT_EQ(jumps(page), std::vector<std::string>{title_of(pasted_goal) + "#" +
                                                      std::to_string(nd_id_number(pasted_goal))});
    } else {
      // No reference at all is left, not even an empty one.
      EXPECT_TRUE(jumps(page).empty()) << jumps(page).front();
    }
    cmd_forget_undo();
  }
  EXPECT_EQ(jumps(d), std::vector<std::string>{"Goal#" + std::to_string(nd_id_number(goal))})
      << "the source is untouched";
  cur_piece_set_file(1);
  nd_file_close(2);
  ref_hooks() = saved;
}

}  // namespace
