// Flowline edits and the undoable edit actions: new icons with their
// defaults, drops onto interactions, moves with Undo, branch and status
// cycling, the confirmations of partly selected containers, grouping and
// ungrouping, and the inverse of each action kind.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../host/fake_asset.h"
#include "../host/running_host.h"
#include "engine/exeval.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/ixasset.h"
#include "host/pending_vok.h"
#include "host/xasset.h"
#include "host/xasstreg.h"
#include "map_test_util.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maprtype.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/mndyn.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "text/hyper.h"
#include "win/clipboard.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;

// Base for the tests of this namespace and for the two fixtures at the end. A test builds its
// icons straight in the store under map, then calls open() for a window, then performs actions
// through cmd_do_action and cmd_undo. The last action, the marks and the reference hooks are
// global, so SetUp and TearDown reset them around each test.
struct MapEditTest : MapPiece {
  void SetUp() override {
    ut_has_v4_shell();
    // The compiler's tables are made at its first use and kept for the
    // program's life: make them before the fixture counts memory blocks.
    static const bool compiled_once = [] {
      list_tables_init();
      sysfunc_table_init();
      sysvar_table_init();
      sysvar_lookup("IconID");
      win::HGLOBAL code{};
      int position = 0, length = 0;
      ev_compile(0, "Beep()", &code, nullptr, 1, '.', ',', 0, &position, &length);
      // The compiled code itself is of no use here. The compile is run for the tables it builds on
      // the way, so the handle is freed at once, if there is one.
      if (code) mem_free(code);
      return true;
    }();
    (void)compiled_once;
    MapPiece::SetUp();
    // Navigate icons keep their destination where the hyperlink module
    // reads it.
    saved_hooks_ = ref_hooks();
    // The copy must be taken before this call. Taken afterwards it would hold the hyperlink
    // module's hooks, and TearDown would leave those installed for the next test.
    hyper_install_hooks();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "MapEditMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "MapEditMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    mark_reset();
    // Many tests end with a check that nothing can be undone, which means something only if no
    // action is left over from an earlier test.
    cmd_forget_undo();
  }
  // The memory limit is lifted before the closing work, because an ASSERT that fails inside a
  // budget loop can leave it set and the cleanup would then run under it. The main window is
  // unregistered before it is destroyed, so the window module does not keep a dead handle.
  void TearDown() override {
    cmd_forget_undo();
    win::test::clear_available_memory();
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    ref_hooks() = saved_hooks_;
    MapPiece::TearDown();
  }
  // Opens and activates the window, then clears the selection, so that what a test selects
  // afterwards is the whole selection its action sees. Call it after adding the icons whose
  // positions the test reads, unless the test adds to an open window on purpose.
  win::HWND open() {
    win::HWND w = map_open_window(map, win::HWND());
    map_activate(w, true);
    map_sel_clear_all();
    return w;
  }
  std::string titles(IconId parent) {
    std::string out;
    for (IconId i = nd_first_child_in(parent, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      char t[ND_TITLE_MAX] = {};
      title_get(i, t, sizeof t);
      // The blank goes in front of a title once something is in the string, so an icon with an
      // empty title after the first leaves two blanks in a row. A navigate icon between "second"
      // and "user" gives "second  user", as the ungroup test expects.
      out += std::string(out.empty() ? "" : " ") + t;
    }
    return out;
  }
  // ND_TITLE_MAX counts the terminating zero: the longest title these tests use has ND_TITLE_MAX -
  // 1 characters and comes back whole.
  std::string title(IconId icon) {
    char t[ND_TITLE_MAX] = {};
    title_get(icon, t, sizeof t);
    return t;
  }
  // The point of a drop that lands before an icon of the flowline.
  win::POINT before(IconId icon) { return {map_icon_x(icon), map_icon_y(icon)}; }
  // References: a navigate icon led to an icon, a calculation naming one,
  // how many references the target's back-pointers count, and the icons a
  // referrer refers to.
  IconId navigate_to(IconId parent, IconId target) {
    // The link is stored as the icon's number without its file part, which is why comparisons
    // elsewhere go through nd_id_number. Setting the link is one step and entering it among the
    // target's back-pointers is another; referred() relies on the second.
    const IconId go = add(parent, ND_NAVIGATE, "");
    hyper_set_link_target(go, static_cast<int>(nd_id_number(target)));
    EXPECT_TRUE(bk_refresh_icon_refs(go, nullptr));
    return go;
  }
  // The user variable the calculations of these tests set.
  static void need_score() {
    // A test may call calc_naming more than once, so the variable is made only when it is not
    // there yet.
    if (!ut_find_user_variable(nd_make_id(1, 0), "score")) {
      EXPECT_GT(ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr), 0);
    }
  }
  // Adds a calculation that refers to an icon by its title, not its number. For the target "Page"
  // the stored text is score := IconID@"Page". The expression lies under tag 1001, the tag the
  // ungroup test reads to see that code was merged.
  IconId calc_naming(IconId parent, const std::string& title, const std::string& target) {
    need_score();
    const IconId c = add(parent, ND_CALC, title);
    const std::string text = "score := IconID@\"" + target + "\"";
    EXPECT_EQ(ex_store_icon_expr(c, 1001, text.c_str(), 1), 0) << text;
    EXPECT_TRUE(bk_refresh_icon_refs(c, nullptr));
    return c;
  }
  // Counts referring icons, not single references: a calculation that names the target twice adds
  // one. The key is of kind REF_ICON, yet icons that refer by name are counted as well, so a
  // navigate icon and a calculation leading to one page give 2.
  static int referred(IconId target) {
    RefRecord key;
    ref_key_init(&key, REF_ICON, target);
    return bk_count_referrers(&key);
  }
  static std::vector<IconId> targets_of(IconId referrer) {
    std::vector<IconId> out;
    // The callback captures nothing, so it can be passed as a plain function, and the vector
    // travels through the user pointer instead. Returning 1 lets the walk go on. Targets are kept
    // in walk order with duplicates, which is how merged calculations show up as the same target
    // twice.
    ref_walk_icon_refs(
        referrer,
        [](RefRecord* r, void* u) {
          // A target may be held directly or by name. Both kinds count as leading to an icon;
          // references of other kinds are passed over.
          if (r->kind == REF_ICON || r->kind == REF_NAMED_ICON)
            static_cast<std::vector<IconId>*>(u)->push_back(static_cast<IconId>(r->target));
          return 1;
        },
        &out);
    return out;
  }
  // A hot-object response of `k` whose object is `shown`.
  IconId hot_object_showing(IconId k, IconId shown) {
    // The object list is a block of four bytes under tag 30: the icon's number goes into the first
    // two, low byte first, and the rest stays zero. The number is cut to 16 bits, so it has to be
    // below 65536. The refresh then makes the response known to the shown icon's back-pointers.
    const IconId r = response(k, ANS_HOT_OBJECT, 1);
    uint8_t objects[4] = {};
    le_put16(objects, static_cast<uint16_t>(nd_id_number(shown)));
    EXPECT_EQ(nd_put_block(r, 30, objects, sizeof objects), 0);
    EXPECT_TRUE(bk_refresh_icon_refs(r, nullptr));
    return r;
  }
  // Moves an icon to just after another, as a drag in the window does.
  static int move_after(win::HWND w, IconId icon, IconId after) {
    // Goes through cmd_do_action, so a successful move can be undone. The point lies 30 below the
    // icon's own y, whereas before() uses the y itself and so lands in front of the icon. The
    // result is 1 for a finished move and 0 for one that was refused or failed.
    EditAction a;
    a.kind = ACT_MOVE;
    a.window = w;
    a.icon = icon;
    a.point = {map_icon_x(after), map_icon_y(after) + 30};
    return cmd_do_action(&a);
  }
  win::HWND main_{};
  // The hooks as they were before hyper_install_hooks; TearDown assigns them back through the
  // reference ref_hooks() returns.
  RefHooks saved_hooks_;
};

// Makes one icon of each listed type and compares it with a table row: its title, attribute keys
// with the values they must hold, and the tags under which a default expression must be present.
TEST_F(MapEditTest, NewIconsGetTheirTitleAndDefaults) {
  struct Case {
    int16_t type;
    const char* title;
    std::vector<std::pair<IconAttrKey, int>> attrs;
    std::vector<int16_t> expressions;
  };
  const Case cases[] = {
      {ND_DISPLAY, "Untitled", {{0x0000000A, 0}, {0x00000005, 5}}, {}},
      {ND_INTERACTION,
       "Untitled",
       {{0x00000005, 5}, {0x02070204, 1}, {0x00000007, 2}, {0x02070308, 1}, {0x02070102, 1}, {0x02080780, 0}},
       {}},
      {ND_WAIT, "", {{0x02000780, 0}, {0x02000640, 1}, {0x02000520, 1}, {0x02000410, 0}}, {}},
      {ND_MOVIE,
       "Untitled",
       {{0x00000005, 5}, {0x02050318, 1}, {0x0204000F, 1}, {0x020505E0, 3}},
       {1017, 1014}},
      {ND_SOUND, "Untitled", {{0x02020430, 1}}, {1022}},
      {ND_VIDEO, "Untitled", {{0x02010338, 3}, {0x020106C0, 1}, {0x02000410, 1}, {0x02000780, 1}}, {}},
      {ND_NAVIGATE, "", {{0x020204F0, 0}}, {}},
      {ND_SPRITE, "Untitled", {{0x02070470, 4}, {0x00000005, 5}}, {}},
      {ND_CALC, "Untitled", {}, {}},
      {ND_GUIDE, "Untitled", {}, {}},
  };
  IconId sprite = 0;
  for (const Case& c : cases) {
    // Position 1 is used for each row, so the icons pile up in reverse: after the loop the last
    // row's icon is the first child and the first row's is the last.
    const IconId i = map_create_icon_at(1, map, ND_LIST_MAIN, c.type, 0);
    if (c.type == ND_SPRITE) sprite = i;
    ASSERT_TRUE(i) << c.type;
    EXPECT_EQ(nd_first_child(map), i) << "position 1 is the head of the list";
    EXPECT_EQ(title(i), c.title) << c.type;
    for (auto [key, value] : c.attrs)
      EXPECT_EQ(nd_get_attr(i, key), value) << c.type << " key " << std::hex << key;
    for (int16_t tag : c.expressions) {
      EXPECT_GT(nd_get_len(i, tag), 0) << c.type << " tag " << tag;
      // Run once per listed expression, so for the movie and the sound icon. Tag 1001 belongs to
      // calculations in these tests, and setting a number there on these types must answer 8006.
      EXPECT_EQ(map_set_expr_number(i, 1001, 1), 8006);
    }
  }
  uint8_t white[4] = {};
  // The size is asserted first because the value below is put together from four separate bytes,
  // low byte first: FF FF FF 00 gives 0x00FFFFFF.
  ASSERT_EQ(nd_get_block(sprite, 80, white, sizeof white), 4);
  EXPECT_EQ(white[0] | white[1] << 8 | white[2] << 16 | white[3] << 24, 0x00FFFFFF);
  // Position p > 1 follows the (p - 1)-th icon.
  const IconId third = nd_nth_child_in(3, map, ND_LIST_MAIN);
  // The third icon is fetched beforehand, since the same lookup afterwards finds the new one. The
  // new icon goes in after the second, takes place 3 and pushes the former third to place 4.
  const IconId placed = map_create_icon_at(3, map, ND_LIST_MAIN, ND_DISPLAY, 0);
  EXPECT_EQ(nd_nth_child_in(3, map, ND_LIST_MAIN), placed);
  EXPECT_EQ(nd_next_sibling(placed), third);
}

TEST_F(MapEditTest, InteractionDefaultsKeepTheReturnText) {
  const IconId i = map_create_icon_at(1, map, ND_LIST_MAIN, ND_INTERACTION, 0);
  char text[16] = {};
  nd_get_str(i, 10, text, sizeof text);
  EXPECT_STREQ(text, "Return");
}

// The first response on an interaction has nothing to copy its settings from, so the type dialog
// is opened for it. The second finds a typed neighbour and takes over its settings, so the dialog
// count must stay at one more than at the start.
TEST_F(MapEditTest, DropsOntoAnInteractionAskForTheTypeThenCopyIt) {
  IconId k = add(map, ND_INTERACTION, "Quiz");
  win::HWND w = open();
  ASSERT_TRUE(w);
  map_list_add(w, k);
  const int dialogs = map_response_type_dialog_count();
  // Attached icons stand in columns to the right of their container: the first is one ColumnPitch
  // from its x and AttachedY below its y. The second drop point lies one more pitch to the right,
  // so it lands after the first response.
  const win::POINT row{map_icon_x(k) + g_map_metrics.ColumnPitch, map_icon_y(k) + g_map_metrics.AttachedY};
  IconId first = 0;
  ASSERT_TRUE(map_drop_at_point(w, ND_DISPLAY, row, &first, false));
  EXPECT_EQ(nd_parent(first), k);
  EXPECT_EQ(map_response_type_dialog_count(), dialogs + 1) << "a response without a type asks for one";
  EXPECT_EQ(cmd_last_action().kind, ACT_NEW_ICON);
  ans_set_type(first, ANS_HOT_SPOT);  // as the author would choose in the dialog
  nd_set_attr(first, kBranch, 1);
  IconId second = 0;
  const win::POINT next{row.x + g_map_metrics.ColumnPitch, row.y};
  ASSERT_TRUE(map_drop_at_point(w, ND_DISPLAY, next, &second, false));
  EXPECT_EQ(nd_prev_sibling(second), first);
  EXPECT_EQ(map_response_type_dialog_count(), dialogs + 1);
  EXPECT_EQ(nd_icon_subtype(second), ANS_HOT_SPOT) << "the second copies the first's response settings";
  NdRect area{};
  ASSERT_TRUE(nd_get_response_rect(second, &area)) << "a hot spot gets its area on the screen";
  EXPECT_EQ(area.right - area.left, 80);
  EXPECT_TRUE(map_icon_selected(second));
  EXPECT_FALSE(map_icon_selected(first));
  // Undo of a drop deletes the new icon and leaves the paste hand alone.
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  // The array takes all the marks at once and is indexed by mark kind, hence the size of three and
  // the comparison of the MARK_PASTE element alone.
  FlowlineMark before_undo[3];
  mark_copy_all(before_undo);
  cmd_undo();
  EXPECT_FALSE(nd_is_valid_icon(second));
  EXPECT_EQ(nd_child_list_count(k, ND_LIST_MAIN), 1);
  FlowlineMark after[3];
  mark_copy_all(after);
  EXPECT_EQ(after[MARK_PASTE], before_undo[MARK_PASTE]);
  // After an Undo the last action is the one the Undo carried out. Taking back a new icon is a
  // deletion, so ACT_CLEAR stands there.
  EXPECT_EQ(cmd_last_action().kind, ACT_CLEAR);
}

TEST_F(MapEditTest, DropAtThePasteHandPlacesInOrderAndTellsTheCaller) {
  IconId a = add(map, ND_DISPLAY, "a");
  add(map, ND_DISPLAY, "b");
  win::HWND w = open();
  ASSERT_TRUE(w);
  // Position 2 lies between "a" and "b". Each drop goes in at the hand and moves it on by one, so
  // the sound icon takes place 2, the calculation place 3, and the hand ends at 4, still in front
  // of "b".
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  MapDropRequest r;
  r.type = ND_SOUND;
  ASSERT_EQ(map_drop_at_paste_hand(&r), 1);
  MapDropRequest r2;
  r2.type = ND_CALC;
  ASSERT_EQ(map_drop_at_paste_hand(&r2), 1);
  EXPECT_EQ(nd_next_sibling(a), r.icon);
  EXPECT_EQ(nd_next_sibling(r.icon), r2.icon) << "repeated drops at the hand come out in order";
  EXPECT_EQ(mark_get_place(MARK_PASTE, nullptr, nullptr), 4);
  // On an interaction, with do-not-open: the caller is told instead.
  IconId k = add(map, ND_INTERACTION, "k");
  map_list_add(w, k);
  mark_set_place(MARK_PASTE, k, ND_LIST_MAIN, 1);
  int needs = 0;
  MapDropRequest r3;
  // The interaction has no response yet, so this one has no type to copy. With do_not_open set,
  // needs_type receives 1 and the dialog count stays as it was, leaving it to the caller to ask
  // for the type.
  r3.type = ND_MAP;
  r3.do_not_open = true;
  r3.needs_type = &needs;
  const int dialogs = map_response_type_dialog_count();
  ASSERT_EQ(map_drop_at_paste_hand(&r3), 1);
  EXPECT_EQ(needs, 1);
  EXPECT_EQ(map_response_type_dialog_count(), dialogs);
  // No paste hand, no drop.
  mark_set_place(MARK_PASTE, 0, 0, 0);
  MapDropRequest r4;
  r4.type = ND_DISPLAY;
  EXPECT_EQ(map_drop_at_paste_hand(&r4), 0);
}

TEST_F(MapEditTest, ANewIconIsRefusedWithoutRoom) {
  add(map, ND_DISPLAY, "a");
  win::HWND w = open();
  // A limit of 1000 bytes is too little for placing an icon. The refusal must come before the tree
  // changes: the child count stays 1, the user is told, and there is no action to undo. The limit
  // is lifted before the checks.
  win::test::set_available_memory(1000);
  IconId icon = 0;
  EXPECT_FALSE(map_place_icon(w, 1, map, ND_LIST_MAIN, ND_DISPLAY, &icon, false));
  win::test::clear_available_memory();
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 1);
  ASSERT_FALSE(win::test::message_boxes().empty());
  EXPECT_NE(win::test::message_boxes().back().text.find("computer memory"), std::string::npos);
  EXPECT_FALSE(cmd_can_undo());
}

TEST_F(MapEditTest, AMoveLandsWhereThePointerShowsAndUndoes) {
  std::vector<IconId> i;
  for (const char* t : {"1", "2", "3", "4", "5"}) i.push_back(add(map, ND_DISPLAY, t));
  win::HWND w = open();
  // Follows the flag through the move. Taking "1" out pulls "4" from place 4 to place 3, and
  // putting "1" back in at place 3 pushes it to 4 again. A mark corrected for just one of the two
  // steps would end up at a neighbour.
  mark_set_place(MARK_STOP, map, ND_LIST_MAIN, 4);  // before "4"
  EditAction a;
  a.kind = ACT_MOVE;
  a.window = w;
  a.icon = i[0];
  a.point = before(i[3]);  // between "3" and "4": two places down
  ASSERT_EQ(cmd_do_action(&a), 1);
  EXPECT_EQ(titles(map), "2 3 1 4 5");
  EXPECT_EQ(mark_icon_at(MARK_STOP), static_cast<int32_t>(i[3])) << "the flag stays before the same icon";
  cmd_undo();
  EXPECT_EQ(titles(map), "1 2 3 4 5");
  EXPECT_EQ(mark_icon_at(MARK_STOP), static_cast<int32_t>(i[3]));
  cmd_undo();
  EXPECT_EQ(titles(map), "2 3 1 4 5") << "Undo again moves it back";
}

// Leaving the interaction turns the response into a plain path and resets its data, so Undo cannot
// read the old values from the icon. It has to restore the hot-spot type, the branch of 1 and the
// first place among the siblings from what the action saved.
TEST_F(MapEditTest, UndoOfAMoveGivesAResponseItsDataBack) {
  IconId k = add(map, ND_INTERACTION, "k");
  IconId r = response(k, ANS_HOT_SPOT, 1);
  response(k, ANS_KEYPRESS, 0);
  IconId after = add(map, ND_DISPLAY, "after");
  win::HWND w = open();
  map_list_add(w, k);
  EditAction a;
  a.kind = ACT_MOVE;
  a.window = w;
  a.icon = r;
  a.point = {map_icon_x(after), map_icon_y(after) + 30};  // after the last icon
  ASSERT_EQ(cmd_do_action(&a), 1);
  EXPECT_EQ(nd_parent(r), map);
  EXPECT_EQ(nd_icon_subtype(r), ANS_PATH) << "off the interaction it loses its response data";
  cmd_undo();
  EXPECT_EQ(nd_parent(r), k);
  EXPECT_EQ(nd_sibling_index(r), 1);
  EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT);
  EXPECT_EQ(nd_get_attr(r, kBranch), 1);
}

// Tries the move into the map's own window and into the window of a map inside it. Either would
// make the map its own ancestor and cut it off from the tree, so both must be refused with the
// tree unchanged and no action kept.
TEST_F(MapEditTest, AMapCannotBeMovedIntoItself) {
  IconId outer = add(map, ND_MAP, "outer");
  IconId inner = add(outer, ND_MAP, "inner");
  add(inner, ND_DISPLAY, "deep");
  add(outer, ND_DISPLAY, "x");
  win::HWND w = open();
  win::HWND wo = map_open_window(outer, win::HWND());
  win::HWND wi = map_open_window(inner, win::HWND());
  ASSERT_TRUE(w && wo && wi);
  for (win::HWND target : {wo, wi}) {
    EditAction a;
    a.kind = ACT_MOVE;
    a.window = target;
    a.icon = outer;
    a.point = {30, 200};
    EXPECT_EQ(cmd_do_action(&a), 0);
    EXPECT_EQ(nd_parent(outer), map);
    EXPECT_EQ(titles(outer), "inner x");
    EXPECT_EQ(titles(inner), "deep");
    EXPECT_FALSE(cmd_can_undo());
  }
  // A nonzero icon passed in is an existing one to be placed, where zero asks for a new one. This
  // calls the drop directly, showing that the refusal does not depend on the action layer above
  // it.
  IconId dropped = outer;
  EXPECT_FALSE(map_drop_at_point(wi, ND_MAP, {30, 200}, &dropped, false));
  EXPECT_EQ(nd_parent(outer), map);
}

TEST_F(MapEditTest, UndoOfARenameGivesTheWholeOldTitleBack) {
  const std::string long_title(ND_TITLE_MAX - 1, 'T');
  IconId icon = add(map, ND_DISPLAY, long_title);
  open();
  ASSERT_EQ(title(icon), long_title);
  EditAction a;
  a.kind = ACT_RENAME;
  a.icon = icon;
  // On the way in, old_text carries the title to give, not the one the icon has. The old title
  // must be kept at full length for Undo, here ND_TITLE_MAX - 1 characters replaced by five.
  std::snprintf(a.old_text, sizeof a.old_text, "%s", "short");
  ASSERT_EQ(cmd_do_action(&a), 1);
  EXPECT_EQ(title(icon), "short");
  cmd_undo();
  EXPECT_EQ(title(icon), long_title);
  cmd_undo();
  EXPECT_EQ(title(icon), "short") << "a rename is its own inverse";
}

TEST_F(MapEditTest, AnAttachedIconIsScrolledIntoView) {
  IconId k = add(map, ND_DECISION, "k");
  std::vector<IconId> paths;
  for (int i = 0; i < 9; ++i) paths.push_back(add(k, ND_MAP, "p" + std::to_string(i + 1)));
  win::HWND w = open();
  map_list_add(w, k);
  // (icon, top before, top after): inside the five shown nothing moves.
  const int cases[][3] = {{8, 0, 3}, {4, 3, 3}, {2, 3, 1}, {1, 1, 0}, {9, 0, 4}};
  for (const auto& c : cases) {
    map_set_attached_top(k, c[1]);
    // Icon numbers in the table start at 1, the vector at 0.
    map_scroll_list_to_icon(w, paths[c[0] - 1]);
    EXPECT_EQ(map_attached_top(k), c[2]) << "icon " << c[0];
    // A column of 1 or more means that the icon is among the shown ones.
    EXPECT_GE(map_attached_column(paths[c[0] - 1]), 1);
  }
}

TEST_F(MapEditTest, BranchAndStatusCycles) {
  IconId k = add(map, ND_INTERACTION, "k");
  IconId d = add(map, ND_DECISION, "d");
  // The two lists hold the value expected after each successive call, starting from 0. An ordinary
  // response goes from try again (0) to exit (1), continue (2) and back to 0; a perpetual one has
  // return (3) before it starts over. An empty list means that the cycle is not tried.
  struct Case {
    const char* what;
    IconId icon;
    std::vector<int> branches;
    std::vector<int> statuses;
  };
  IconId plain = response(k, ANS_BUTTON_RESPONSE, 0);
  IconId perpetual = response(k, ANS_BUTTON_RESPONSE, 0, true);
  IconId hot = response(k, ANS_HOT_SPOT, 0);
  // This attribute makes the hot spot count as fixed, so its branch cycle leaves out continue and
  // goes 1, 0, and its status stays at 0 however often it is cycled. The perpetual hot object
  // below gets it too and goes 1, 3, 0.
  nd_set_attr(hot, 0x010B0520, 1);
  IconId hot_perpetual = response(k, ANS_HOT_OBJECT, 0, true);
  nd_set_attr(hot_perpetual, 0x010B0520, 1);
  IconId path = add(d, ND_MAP, "p");
  ans_reset_response_attrs(path, 0);
  const Case cases[] = {
      {"try again, exit, continue", plain, {1, 2, 0}, {1, 2, 0}},
      {"perpetual: return too", perpetual, {1, 2, 3, 0}, {1, 2, 0}},
      {"fixed hot spot skips continue", hot, {1, 0}, {0, 0}},
      {"perpetual fixed hot object", hot_perpetual, {1, 3, 0}, {0}},
      {"decision path", path, {1, 0}, {}},
  };
  open();
  for (const Case& c : cases) {
    for (int b : c.branches) {
      // The rename is there to leave an action that could be undone. The check after the cycle
      // then shows that cycling a branch drops it, rather than that there was nothing to undo in
      // the first place.
      EditAction a;
      a.kind = ACT_RENAME;
      a.icon = c.icon;
      std::snprintf(a.old_text, sizeof a.old_text, "%s", "r");
      cmd_do_action(&a);
      map_cycle_branch(c.icon);
      EXPECT_EQ(nd_get_attr(c.icon, kBranch), b) << c.what;
      EXPECT_FALSE(cmd_can_undo()) << c.what;
    }
    for (int s : c.statuses) {
      map_cycle_status(c.icon);
      EXPECT_EQ(nd_get_attr(c.icon, 0x0100020C), s) << c.what;
    }
  }
}

// Seven responses are attached and five of them are shown at a time, so a selection can be partial
// in two ways: the container with too few of its icons, or the shown icons without the hidden
// ones. Each way has its own message, and the answer decides whether the action goes on.
TEST_F(MapEditTest, PartlySelectedContainersAreConfirmed) {
  IconId k = add(map, ND_INTERACTION, "A rather long interaction title");
  std::vector<IconId> r;
  for (int i = 0; i < 7; ++i) r.push_back(response(k, ANS_BUTTON_RESPONSE, 0));
  win::HWND w = open();
  map_list_add(w, k);
  // The container itself selected with only some of its icons: message 2.
  struct Answer {
    // One answer to the message box and what must follow. Button 2 refuses. Button 1 selects the
    // missing icons and goes on. Button 3, tried for the second message, goes on with the
    // selection as it is.
    int button;
    bool goes_on;
    bool all_selected;
  };
  for (Answer c : {Answer{2, false, false}, Answer{1, true, true}}) {
    map_sel_clear_all();
    map_select_icon(k);
    map_select_icon(r[0]);
    win::test::clear_message_boxes();
    // Answers are queued before the call, because the box is answered while the function under
    // test is running.
    win::test::answer_message_boxes({c.button});
    EXPECT_EQ(map_confirm_attached_selection(4), c.goes_on);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(win::test::message_boxes()[0].text.find("cannot be cut or deleted"), std::string::npos);
    // The last response is hidden and was not selected by the test, so its state tells whether the
    // rest was added to the selection.
    EXPECT_EQ(map_icon_selected(r[6]), c.all_selected);
  }
  // The shown icons selected, the hidden ones not: message 3, per button.
  for (Answer c : {Answer{2, false, false}, Answer{1, true, true}, Answer{3, true, false}}) {
    map_sel_clear_all();
    for (int i = 0; i < 5; ++i) map_select_icon(r[i]);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({c.button});
    EXPECT_EQ(map_confirm_attached_selection(2), c.goes_on) << c.button;
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    // The full text is compared, which fixes the two counts and the cut title: the first 21
    // characters, "A rather long interac", followed by three dots.
    EXPECT_EQ(
        win::test::message_boxes()[0].text,
        "Interaction \"A rather long interac...\" has 7 icons attached, but only 5 are selected.  Copy...");
    EXPECT_EQ(map_icon_selected(r[6]), c.all_selected);
  }
  // A refusal cancels the action: nothing is kept.
  map_sel_clear_all();
  map_select_icon(k);
  map_select_icon(r[0]);
  // Button 2 again, this time through the action itself: the deletion returns 0, the seven
  // responses stay, and there is no action to undo.
  win::test::answer_message_boxes({2});
  EditAction a;
  a.kind = ACT_CLEAR;
  EXPECT_EQ(cmd_do_action(&a), 0);
  EXPECT_EQ(nd_child_list_count(k, ND_LIST_MAIN), 7);
  EXPECT_FALSE(cmd_can_undo());
}

// A map window that was never activated (as after opening a piece) is
// the one the Edit menu acts on: a Cut of a container without all its
// attached icons asks message 2 there too, and Select All Attached Icons
// cuts them with it.
TEST_F(MapEditTest, TheEditMenusCutAsksAboutAttachedIconsBeforeAnyActivation) {
  IconId k = add(map, ND_INTERACTION, "Ask");
  const IconId yes = response(k, ANS_BUTTON_RESPONSE, 0);
  response(k, ANS_BUTTON_RESPONSE, 0);
  add(map, ND_DISPLAY, "after");
  // Opened directly and not through open(), which would activate the window and so hide the case
  // this test is about. The assertion two lines on makes sure that no map window is active.
  win::HWND w = map_open_window(map, win::HWND());
  map_list_add(w, k);
  ASSERT_FALSE(map_active_window());
  ASSERT_EQ(cb_startup(), 1);
  map_sel_clear_all();
  map_select_icon(k);
  win::test::clear_message_boxes();
  // Button 1 adds both responses to the selection, so the container is cut together with them and
  // "after" is left alone on the flowline.
  win::test::answer_message_boxes({1});
  EditAction a;
  a.kind = ACT_CUT;
  a.flags = ACT_FLAG_MENU;
  EXPECT_EQ(cmd_do_action(&a), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("cannot be cut or deleted"), std::string::npos);
  EXPECT_EQ(titles(map), "after");
  cmd_undo();
  EXPECT_EQ(titles(map), "Ask after");
  EXPECT_EQ(nd_child_list_count(nd_first_child(map), ND_LIST_MAIN), 2) << "both responses came back";
  EXPECT_TRUE(map_title_list_box(nd_first_child(map))) << "the responses' titles are listed again";
  (void)yes;
  cmd_forget_undo();
  // What a Cut leaves behind can sit in the clipboard module's caches and on the clipboard itself,
  // both outside the map that the fixture closes. They are emptied here so that nothing carries
  // over into the next test.
  cb_drop_caches();
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  win::CloseClipboard();
}

TEST_F(MapEditTest, GroupAndUngroupWithUndo) {
  for (const char* t : {"a", "b", "c", "d", "e"}) add(map, ND_DISPLAY, t);
  win::HWND w = open();
  for (int n = 2; n <= 4; ++n) map_select_icon(nd_nth_child(n, map));
  // The answer is the first icon of the run that would be grouped, or 0 when the selection cannot
  // be grouped.
  EXPECT_EQ(map_can_group(), nd_nth_child(2, map));
  // The hand stands inside the run that is about to leave the flowline, so its position has to be
  // translated. "b" to "d" become one map at place 2 and the hand moves in front of it. Ungrouping
  // brings it back to place 3, in front of "c".
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 3);  // before "c"
  EditAction g;
  g.kind = ACT_GROUP;
  g.window = w;
  ASSERT_EQ(cmd_do_action(&g), 1);
  const IconId group = nd_nth_child(2, map);
  EXPECT_EQ(titles(map), "a Untitled e");
  EXPECT_EQ(titles(group), "b c d");
  IconId at = 0;
  EXPECT_EQ(mark_get_place(MARK_PASTE, &at, nullptr), 2);
  EXPECT_EQ(at, group);
  EXPECT_TRUE(map_icon_selected(group));
  EXPECT_EQ(cmd_last_action().kind, ACT_GROUP);
  cmd_undo();
  EXPECT_EQ(titles(map), "a b c d e");
  EXPECT_FALSE(nd_is_valid_icon(group));
  EXPECT_EQ(mark_icon_at(MARK_PASTE), static_cast<int32_t>(nd_nth_child(3, map)));
  // Undo of a group is carried out as an ungroup and becomes the last action itself, which is why
  // a second Undo groups the icons again.
  EXPECT_EQ(cmd_last_action().kind, ACT_UNGROUP);
  cmd_undo();
  EXPECT_EQ(titles(map), "a Untitled e") << "Undo again groups them again, with the same title";
  EXPECT_EQ(titles(nd_nth_child(2, map)), "b c d");
  // A selection that is not one run of siblings does not group.
  map_sel_clear_all();
  map_select_icon(nd_nth_child(1, map));
  // The flowline is now "a Untitled e", so icons 1 and 3 have the unselected group between them
  // and do not form a run.
  map_select_icon(nd_nth_child(3, map));
  EXPECT_EQ(map_can_group(), 0u);
}

// Group and Ungroup are structural edits of the map under the edit
// bracket: a container that goes into the new map no longer keeps a list
// of titles in the window, and one that comes out gets it back.
TEST_F(MapEditTest, GroupAndUngroupKeepTheWindowsTitleLists) {
  add(map, ND_DISPLAY, "a");
  const IconId k = add(map, ND_DECISION, "k");
  add(k, ND_MAP, "path");
  add(map, ND_DISPLAY, "after");
  win::HWND w = open();
  map_list_add(w, k);
  ASSERT_TRUE(map_title_list_box(k));
  map_sel_clear_all();
  map_select_icon(k);
  // The attached icons are selected along with their container. Left out, they would make it a
  // partly selected container, the case that raises a question to the user.
  for (IconId c = nd_first_child(k); c; c = nd_next_sibling(c)) map_select_icon(c);
  map_select_icon(nd_nth_child(3, map));
  EditAction g;
  g.kind = ACT_GROUP;
  g.window = w;
  ASSERT_EQ(cmd_do_action(&g), 1);
  // The depth counts open edit brackets. Back at 0, each bracket the action opened has been closed
  // again; this is checked after the group and after its Undo.
  EXPECT_EQ(mu_edit_depth(), 0);
  const IconId group = nd_parent(k);
  ASSERT_EQ(nd_parent(group), map);
  EXPECT_EQ(titles(group), "k after");
  EXPECT_FALSE(map_title_list_box(k)) << "the window no longer shows the container";
  cmd_undo();
  EXPECT_EQ(mu_edit_depth(), 0);
  EXPECT_EQ(titles(map), "a k after");
  EXPECT_TRUE(map_title_list_box(k)) << "shown again, with its titles";
  // Its own window open, the grouped map shows the container's titles there.
  cmd_undo();
  // The second Undo has grouped the icons again. The map is looked up through its child, because
  // the earlier group was deleted by the ungroup and its id cannot be relied on.
  const IconId again = nd_parent(k);
  ASSERT_NE(again, map);
  win::HWND inner = map_open_window(again, win::HWND());
  ASSERT_TRUE(inner);
  // The container now belongs to the grouped map, so its title list is made in that map's own
  // window. The next Undo closes this window, and the list has to turn up in the outer one
  // instead.
  map_list_add(inner, k);
  ASSERT_TRUE(map_title_list_box(k));
  cmd_undo();
  EXPECT_FALSE(map_window_of(again)) << "the ungrouped map's window closed";
  EXPECT_EQ(titles(map), "a k after");
  EXPECT_TRUE(map_title_list_box(k)) << "listed in the window that shows it now";
}

TEST_F(MapEditTest, GroupingOneIconReferredToByNameRenumbersIt) {
  add(map, ND_DISPLAY, "Intro1");
  IconId named = add(map, ND_DISPLAY, "Intro12");
  // No calculation names the icon here, so the attribute that says it is referred to by name is
  // set by hand. The new map takes the title "Intro12". The icon drops its digits, leaving
  // "Intro", and tries numbers: "Intro1" is taken by the first icon, so it becomes "Intro2".
  nd_set_attr(named, 3, 1);
  win::HWND w = open();
  map_select_icon(named);
  EditAction g;
  g.kind = ACT_GROUP;
  g.window = w;
  ASSERT_EQ(cmd_do_action(&g), 1);
  const IconId group = nd_parent(named);
  EXPECT_EQ(title(group), "Intro12");
  EXPECT_EQ(title(named), "Intro2") << "trailing digits replaced by the next free number";
}

TEST_F(MapEditTest, UngroupingAnEmptyMapDeletesIt) {
  add(map, ND_DISPLAY, "a");
  IconId empty = add(map, ND_MAP, "empty");
  win::HWND w = open();
  map_select_icon(empty);
  EditAction u;
  u.kind = ACT_UNGROUP;
  u.window = w;
  // With no icon to return, the question is asked about the current selection, the empty map
  // picked just above. An empty map has no children to hand back to the flowline, so the action is
  // recorded as a deletion.
  EXPECT_TRUE(map_ungroup_is_empty(nullptr));
  ASSERT_EQ(cmd_do_action(&u), 1);
  EXPECT_FALSE(nd_is_valid_icon(empty));
  EXPECT_EQ(titles(map), "a");
  EXPECT_EQ(cmd_last_action().kind, ACT_CLEAR);
}

TEST_F(MapEditTest, UngroupMergesTheMapsCalculation) {
  // Into its first child; or, when that is a container, into a new
  // calculation icon before it.
  IconId m = add(map, ND_MAP, "plain first");
  IconId inside = add(m, ND_DISPLAY, "inside");
  IconId n = add(map, ND_MAP, "container first");
  add(n, ND_DECISION, "decide");
  for (IconId g : {m, n}) ASSERT_EQ(ex_store_attached_calc(g, "Beep()"), 0);
  win::HWND w = open();
  // The maps are ungrouped one at a time, each as the only selected icon. The first leaves
  // "inside" in its place. The second starts with a decision, so "Calcs from Map" and "decide"
  // take its place, which makes the new calculation icon the second on the flowline.
  for (IconId g : {m, n}) {
    map_sel_clear_all();
    map_select_icon(g);
    EditAction u;
    u.kind = ACT_UNGROUP;
    u.window = w;
    ASSERT_EQ(cmd_do_action(&u), 1);
  }
  EXPECT_EQ(titles(map), "inside Calcs from Map decide");
  const IconId made = nd_nth_child(2, map);
  // Either way the receiving icon must carry the code: a nonempty expression under tag 1001 and
  // attribute 1 set.
  for (IconId calc : {inside, made}) {
    EXPECT_EQ(nd_get_attr(calc, 1), 1);
    EXPECT_GT(nd_get_len(calc, 1001), 0);
  }
}

TEST_F(MapEditTest, AFailedGroupOrUngroupLeavesEverythingAsItWas) {
  IconId k = add(map, ND_DECISION, "k");
  add(k, ND_MAP, "path");
  for (const char* t : {"a", "b", "c"}) add(map, ND_DISPLAY, t);
  win::HWND w = open();
  map_list_add(w, k);
  // Writes what a failed action must leave untouched as one string: the flowline's titles, the
  // titles inside each of its icons, and the three marks as position/map. One comparison then
  // covers the tree and the marks together.
  auto state = [&] {
    std::string s = titles(map) + " |";
    for (IconId i = nd_first_child(map); i; i = nd_next_sibling(i)) s += " " + titles(i);
    FlowlineMark m[3];
    mark_copy_all(m);
    for (const FlowlineMark& f : m) s += " " + std::to_string(f.position) + "/" + std::to_string(f.map);
    return s;
  };
  // Memory runs out at each step of the action in turn: the budget grows
  // until the action goes through.
  for (int kind : {ACT_GROUP, ACT_UNGROUP}) {
    bool done = false;
    // The budget is n times 64 bytes, from 0 up to 262,080 at most, and the loop stops at the
    // first success. Small steps make the failure fall at different points of the action, so the
    // way back is tried from many half-done states.
    for (int n = 0; n < 4096 && !done; ++n) {
      map_sel_clear_all();
      if (kind == ACT_GROUP) {
        for (int i = 2; i <= 3; ++i) map_select_icon(nd_nth_child(i, map));
      } else {
        // Works on what the first round left. Grouping "a" and "b" has put the new map at place 2,
        // so the ungroup round depends on the group round having succeeded.
        map_select_icon(nd_nth_child(2, map));
      }
      // Set again in each pass, so that every attempt starts from the same place. For the group it
      // lies between the two selected icons, where a half-done action would have moved it.
      mark_set_place(MARK_START, map, ND_LIST_MAIN, 3);
      const std::string before = state();
      win::test::set_available_memory(static_cast<uint64_t>(n) * 64);
      EditAction a;
      a.kind = static_cast<int16_t>(kind);
      a.window = w;
      const int r = cmd_do_action(&a);
      win::test::clear_available_memory();
      if (r) {
        done = true;
        continue;
      }
      EXPECT_EQ(state(), before) << "kind " << kind << " with " << n * 64 << " bytes";
      if (n == 0) {
        ASSERT_FALSE(win::test::message_boxes().empty());
        EXPECT_NE(win::test::message_boxes().back().text.find("computer memory"), std::string::npos);
      }
      // In the ungroup round the finished group is still the last action when the first attempt
      // runs, so this also shows that a failed action drops the one kept before it.
      EXPECT_FALSE(cmd_can_undo());
    }
    EXPECT_TRUE(done) << kind;
  }
  EXPECT_EQ(titles(map), "k a b c") << "grouped, then ungrouped";
}

// The page is referred to in two ways, by a navigate icon through its number and by a calculation
// through its title. When the page goes into a new map, that map becomes the page, so both
// references have to move to it, and back again when the group is undone.
TEST_F(MapEditTest, GroupingAFrameworkPageTakesWhatLeadsToIt) {
  const IconId frame = add(map, ND_FRAMEWORK, "Frame");
  const IconId page = add(frame, ND_DISPLAY, "Page");
  add(frame, ND_DISPLAY, "Other");
  const IconId go = navigate_to(map, page);
  const IconId user = calc_naming(map, "user", "Page");
  ASSERT_EQ(referred(page), 2);
  win::HWND w = open();
  map_list_add(w, frame);
  map_select_icon(page);
  EditAction g;
  g.kind = ACT_GROUP;
  g.window = w;
  ASSERT_EQ(cmd_do_action(&g), 1);
  IconId group = nd_parent(page);
  ASSERT_EQ(nd_parent(group), frame);
  EXPECT_TRUE(nd_is_framework_page(group));
  // Named in code, the page gives its title to the map and takes a
  // numbered one, so that the name keeps naming one icon.
  EXPECT_EQ(title(group), "Page");
  EXPECT_NE(title(page), "Page");
  // A search that may match at position 0 alone is a test for the beginning of the string: the new
  // title still starts with "Page".
  EXPECT_EQ(title(page).rfind("Page", 0), 0u) << title(page);
  EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(group))) << "the jump leads to the page";
  EXPECT_EQ(targets_of(user), std::vector<IconId>{group});
  EXPECT_EQ(referred(group), 2);
  EXPECT_EQ(referred(page), 0) << "the grouped icon is no page: its back-pointers went with the references";
  cmd_undo();  // the ungroup: what led to the map leads to its first child
  EXPECT_FALSE(nd_is_valid_icon(group));
  EXPECT_EQ(nd_parent(page), frame);
  EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(page)));
  EXPECT_EQ(targets_of(user), std::vector<IconId>{page});
  EXPECT_EQ(referred(page), 2);
  cmd_undo();
  // Grouping again makes the map anew, so its id is read through the page once more.
  group = nd_parent(page);
  EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(group))) << "grouped again";
  EXPECT_EQ(referred(group), 2);
  EXPECT_EQ(referred(page), 0);
}

// The counterpart of the framework test: on an ordinary flowline the grouped icon stays the
// destination of the jump and keeps its one referrer, although it now lies one level deeper.
TEST_F(MapEditTest, GroupingOutsideAFrameworkLeavesReferencesAlone) {
  const IconId a = add(map, ND_DISPLAY, "a");
  add(map, ND_DISPLAY, "b");
  const IconId go = navigate_to(map, a);
  win::HWND w = open();
  map_select_icon(a);
  EditAction g;
  g.kind = ACT_GROUP;
  g.window = w;
  ASSERT_EQ(cmd_do_action(&g), 1);
  EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(a)));
  EXPECT_EQ(referred(a), 1);
}

// Two sets of references are in play. What led to the map must lead to its first child afterwards,
// and what the map's own calculation led to must be held by that child, into which the calculation
// is merged.
TEST_F(MapEditTest, UngroupHandsReferencesToTheFirstChildAndDropsTheMapsOwn) {
  const IconId target = add(map, ND_DISPLAY, "Target");
  const IconId m = add(map, ND_MAP, "Group");
  const IconId inside = calc_naming(m, "inside", "Target");
  add(m, ND_DISPLAY, "second");
  // The map's own calculation names the target too; merged into the first
  // child, the target's back-pointers name the child alone.
  ASSERT_EQ(ex_store_attached_calc(m, "score := IconID@\"Target\" + 1"), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(m, nullptr));
  const IconId go = navigate_to(map, m);
  const IconId user = calc_naming(map, "user", "Group");
  // The two referrers are the calculation inside the map and the map itself through its attached
  // calculation. After the ungroup one of them is gone and the other names the target twice.
  ASSERT_EQ(referred(target), 2);
  win::HWND w = open();
  map_select_icon(m);
  EditAction u;
  u.kind = ACT_UNGROUP;
  u.window = w;
  ASSERT_EQ(cmd_do_action(&u), 1);
  EXPECT_FALSE(nd_is_valid_icon(m));
  // The two blanks before "user" come from the navigate icon, whose title is empty.
  EXPECT_EQ(titles(map), "Target inside second  user");
  EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(inside)));
  EXPECT_EQ(targets_of(user), std::vector<IconId>{inside});
  EXPECT_EQ(referred(inside), 2) << "the navigate icon and the calculation";
  RefRecord key;
  ref_key_init(&key, REF_NAMED_ICON, target);
  BkList list;
  bk_list_init(&list, &key);
  ASSERT_TRUE(bk_list_load(&list));
  ASSERT_EQ(bk_list_count(&list), 1u) << "the deleted map no longer refers to the target";
  BkEntry e{};
  // Entries are numbered from 1, and an entry holds the icon's number without the file part, hence
  // nd_id_number in the comparison.
  bk_list_entry(&list, 1, &e);
  EXPECT_EQ(e.icon, nd_id_number(inside));
  bk_list_free(&list);
  EXPECT_EQ(targets_of(inside), (std::vector<IconId>{target, target})) << "both calculations, merged";
}

// The reference lies in the response data, which the move off the interaction resets, so the
// target's back-pointer has to go with it. Undo restores the data and must also enter the
// back-pointer again; restoring the block alone would leave referred() at 0.
TEST_F(MapEditTest, AMovedResponseLetsGoOfItsReferencesUntilUndo) {
  const IconId shown = add(map, ND_DISPLAY, "shown");
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r = hot_object_showing(k, shown);
  ASSERT_EQ(referred(shown), 1);
  const IconId after = add(map, ND_DISPLAY, "after");
  win::HWND w = open();
  map_list_add(w, k);
  ASSERT_EQ(move_after(w, r, after), 1);
  ASSERT_EQ(nd_parent(r), map);
  EXPECT_EQ(referred(shown), 0) << "off the interaction it is no hot-object response";
  cmd_undo();
  ASSERT_EQ(nd_parent(r), k);
  EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_OBJECT);
  EXPECT_EQ(targets_of(r), std::vector<IconId>{shown});
  EXPECT_EQ(referred(shown), 1) << "the saved data's references are known again";
}

TEST_F(MapEditTest, AFailedGroupOrUngroupPutsReferencesBack) {
  const IconId frame = add(map, ND_FRAMEWORK, "Frame");
  const IconId page = add(frame, ND_DISPLAY, "Page");
  const IconId go = navigate_to(map, page);
  const IconId user = calc_naming(map, "user", "Page");
  win::HWND w = open();
  map_list_add(w, frame);
  // Memory runs out at each step in turn, first of grouping the page, then
  // of ungrouping the map it went into.
  for (int kind : {ACT_GROUP, ACT_UNGROUP}) {
    bool done = false;
    for (int n = 0; n < 8192 && !done; ++n) {
      // Whatever heads the framework is what the references lead to: the page itself in the first
      // round, the map it went into in the second. One body can therefore check both kinds of
      // action.
      const IconId led_to = nd_first_child(frame);
      map_sel_clear_all();
      map_select_icon(led_to);
      win::test::set_available_memory(static_cast<uint64_t>(n) * 32);
      EditAction a;
      a.kind = static_cast<int16_t>(kind);
      a.window = w;
      const int r = cmd_do_action(&a);
      win::test::clear_available_memory();
      if (r) {
        done = true;
        continue;
      }
      // An assertion and not an expectation, because the next pass would work on a different tree
      // if a failed attempt had changed this one.
      ASSERT_EQ(nd_first_child(frame), led_to) << kind << " with " << n * 32 << " bytes";
      EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(led_to))) << n * 32;
      EXPECT_EQ(targets_of(user), std::vector<IconId>{led_to}) << n * 32;
      EXPECT_EQ(referred(led_to), 2) << n * 32;
    }
    ASSERT_TRUE(done) << kind;
  }
  // Grouped and then ungrouped, the page heads the framework again and has its two referrers back.
  EXPECT_EQ(nd_first_child(frame), page);
  EXPECT_EQ(hyper_get_link_target(go), static_cast<int>(nd_id_number(page)));
  EXPECT_EQ(referred(page), 2);
}

// A referrer that names both the map and its first child: a failed ungroup
// gives the map back what named it, and the child keeps what named it.
TEST_F(MapEditTest, AFailedUngroupPutsBackOnlyWhatMoved) {
  need_score();
  const IconId m = add(map, ND_MAP, "Group");
  const IconId kid = add(m, ND_DISPLAY, "Kid");
  add(m, ND_DISPLAY, "second");
  // The map's own calculation gives the ungroup a merge step to fail in.
  ASSERT_EQ(ex_store_attached_calc(m, "score := 1"), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(m, nullptr));
  const IconId both = add(map, ND_CALC, "both");
  ASSERT_EQ(ex_store_icon_expr(both, 1001, "score := IconID@\"Group\" + IconID@\"Kid\"", 1), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(both, nullptr));
  // The targets come in the order of the text, the map first and the child second. The way back
  // has to tell them apart: once both names lead to the child, the targets alone no longer show
  // which of them used to be the map's.
  ASSERT_EQ(targets_of(both), (std::vector<IconId>{m, kid}));
  win::HWND w = open();
  int failures = 0;
  bool done = false;
  for (int n = 0; n < 8192 && !done; ++n) {
    map_sel_clear_all();
    map_select_icon(m);
    win::test::set_available_memory(static_cast<uint64_t>(n) * 32);
    EditAction a;
    a.kind = ACT_UNGROUP;
    a.window = w;
    const int r = cmd_do_action(&a);
    win::test::clear_available_memory();
    if (r) {
      done = true;
      continue;
    }
    ++failures;
    ASSERT_TRUE(nd_is_valid_icon(m)) << n * 32;
    EXPECT_EQ(targets_of(both), (std::vector<IconId>{m, kid})) << n * 32 << " bytes";
    // The one calculation counts once in each of the two lists. A way back that moved both
    // references would give the map's list and the child's list wrong counts, even with the tree
    // in order.
    EXPECT_EQ(referred(m), 1) << n * 32;
    EXPECT_EQ(referred(kid), 1) << n * 32;
  }
  ASSERT_TRUE(done);
  // Guards the loop itself: if the first budget were already enough, the checks after a failure
  // would not have run at all.
  EXPECT_GT(failures, 0);
  EXPECT_EQ(targets_of(both), (std::vector<IconId>{kid, kid}));
  EXPECT_EQ(referred(kid), 1) << "one referrer";
}

// The map's calculation names the map: merged into the child, it names the
// child, never the deleted map.
TEST_F(MapEditTest, UngroupMovesTheMapsOwnNameForItselfOntoTheChild) {
  need_score();
  const IconId m = add(map, ND_MAP, "Group");
  const IconId a = add(m, ND_DISPLAY, "a");
  ASSERT_EQ(ex_store_attached_calc(m, "score := IconID@\"Group\""), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(m, nullptr));
  win::HWND w = open();
  map_select_icon(m);
  EditAction u;
  u.kind = ACT_UNGROUP;
  u.window = w;
  ASSERT_EQ(cmd_do_action(&u), 1);
  ASSERT_FALSE(nd_is_valid_icon(m));
  // The merged code still names an icon, now the one that holds it, so the walk finds the child as
  // its own target while the child's back-pointer count stays 0.
  EXPECT_EQ(targets_of(a), std::vector<IconId>{a});
  EXPECT_EQ(referred(a), 0) << "a name for itself is no back-pointer";
}

// Whether a back-pointer list names a referring icon.
bool lists(IconId target, IconId referrer) {
  RefRecord key;
  ref_key_init(&key, REF_ICON, target);
  BkList list;
  bk_list_init(&list, &key);
  bool found = false;
  if (bk_list_load(&list)) {
    // Entries are numbered from 1, so the loop runs up to and including the count, and not at all
    // for an empty list.
    for (uint32_t i = 1, n = bk_list_count(&list); i <= n; ++i) {
      BkEntry e{};
      bk_list_entry(&list, i, &e);
      if (e.icon == nd_id_number(referrer)) found = true;
    }
  }
  bk_list_free(&list);
  return found;
}

// What came to refer to a moved icon after the move still does after Undo.
TEST_F(MapEditTest, UndoOfAMoveKeepsReferrersGainedSince) {
  const IconId k = add(map, ND_INTERACTION, "k");
  const IconId r = response(k, ANS_HOT_SPOT, 1);
  const IconId after = add(map, ND_DISPLAY, "after");
  win::HWND w = open();
  map_list_add(w, k);
  ASSERT_EQ(move_after(w, r, after), 1);
  // This reference is made between the move and its Undo, so the data saved with the move knows
  // nothing of it. Undo has to put back the response data without putting back an older list of
  // who refers to the icon.
  const IconId go = navigate_to(map, r);
  ASSERT_EQ(referred(r), 1);
  ASSERT_TRUE(cmd_can_undo());
  cmd_undo();
  ASSERT_EQ(nd_parent(r), k);
  EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT);
  EXPECT_TRUE(lists(r, go));
  EXPECT_EQ(referred(r), 1);
}

// A move whose back-pointer refresh runs short of memory says so: a move
// reported done leaves no stale entry behind.
TEST_F(MapEditTest, AMoveReportsAFailedBackPointerRefresh) {
  const IconId shown = add(map, ND_DISPLAY, "shown");
  const IconId last = add(map, ND_DISPLAY, "last");
  win::HWND w = open();
  int failed_after_moving = 0;
  bool done = false;
  for (int n = 0; n < 4096 && !done; ++n) {
    // Each pass makes its own interaction and response, because a failed attempt may already have
    // moved the response and so could not serve as the starting point again.
    const IconId k = add(map, ND_INTERACTION, "k");
    const IconId r = hot_object_showing(k, shown);
    map_list_add(w, k);
    win::test::set_available_memory(static_cast<uint64_t>(n) * 32);
    const int moved = move_after(w, r, last);
    win::test::clear_available_memory();
    if (moved) {
      done = true;
      EXPECT_EQ(nd_parent(r), map);
      EXPECT_FALSE(lists(shown, r)) << n * 32 << " bytes";
      cmd_undo();
      EXPECT_EQ(nd_parent(r), k);
      EXPECT_TRUE(lists(shown, r));
      continue;
    }
    // The response has already left the interaction although the action returned 0: memory ran out
    // after the move, in the refresh. The caller is told of the failure and no action is kept for
    // Undo.
    if (nd_parent(r) == map) {
      ++failed_after_moving;
      EXPECT_FALSE(cmd_can_undo());
    }
  }
  ASSERT_TRUE(done);
  EXPECT_GT(failed_after_moving, 0) << "one budget runs out in the refresh";
}

// A plug-in icon's live instance that stands for the icon's content.
struct CountingAsset : AssetNodeCache {
  using AssetNodeCache::AssetNodeCache;
  // Counts the call and reports success without writing. It leaves the dirty flag alone, so the
  // test can see that the flag is cleared once the save has succeeded.
  VokResult save_props() override {
    ++saves;
    return VOK_OK;
  }
  int saves = 0;
};

TEST_F(MapEditTest, AnEditActionHasPluginInstancesWriteBackFirst) {
  const IconId sprite = add(map, ND_SPRITE, "sprite");
  const IconId other = add(map, ND_DISPLAY, "other");
  open();
  auto* node = new CountingAsset(sprite);
  ASSERT_EQ(ix_insert(node, sprite), VOK_OK);
  // The node belongs to the sprite while the rename below acts on another icon. A save therefore
  // shows that pending changes are written before an action whatever icon it concerns.
  node->mark_dirty(ASSET_DIRTY_PROPS);
  EditAction a;
  a.kind = ACT_RENAME;
  a.icon = other;
  std::snprintf(a.old_text, sizeof a.old_text, "renamed");
  ASSERT_EQ(cmd_do_action(&a), 1);
  EXPECT_EQ(node->saves, 1);
  EXPECT_EQ(node->dirty() & ASSET_DIRTY_PROPS, 0u);
  // The first save cleared the flag, so it is set again for the Undo to have something to write.
  node->mark_dirty(ASSET_DIRTY_PROPS);
  cmd_undo();
  EXPECT_EQ(node->saves, 2) << "an Undo too";
  // ix_take removes the node from the cache and hands it back, so the test that made it with new
  // deletes it.
  delete ix_take(sprite);
}

TEST_F(MapEditTest, InverseOfEachKind) {
  // kind -> what Undo carries out (0: nothing).
  const std::pair<int16_t, int16_t> table[] = {
      {1, 8},   {2, 0},   {3, 1},   {4, 9},   {5, 5},   {6, 6},   {7, 0},   {8, 1},
      {9, 4},   {10, 11}, {11, 10}, {12, 4},  {15, 4},  {16, 27}, {17, 4},  {18, 18},
      {19, 4},  {20, 4},  {21, 4},  {22, 4},  {23, 28}, {24, 28}, {25, 25}, {26, 26},
      {27, 16}, {28, 24}, {29, 30}, {30, 29}, {31, 0},  {32, 4},  {33, 0},  {34, 4},
  };
  // Most kinds pair up or are their own inverse, such as 10 with 11, 29 with 30, and 5 with
  // itself. Kinds 23 and 24 are both undone by 28, but 28 is undone by 24, so undoing 23 twice
  // carries out 24 and not 23.
  for (auto [kind, inverse] : table) EXPECT_EQ(cmd_inverse_kind(kind), inverse) << kind;
  // Kinds whose performers come later are refused and leave no last action.
  open();
  for (int kind : {1, 2, 3, 15, 16, 23, 30, 33}) {
    EditAction a;
    a.kind = static_cast<int16_t>(kind);
    EXPECT_EQ(cmd_do_action(&a), 0) << kind;
    EXPECT_FALSE(cmd_can_undo()) << kind;
  }
  // A media import's action keeps the icons the import made, for Undo.
  EditAction media;
  media.kind = ACT_MEDIA;
  EXPECT_EQ(cmd_do_action(&media), 1);
  EXPECT_TRUE(cmd_can_undo());
  // Dropped so that the check after Select All starts with no last action.
  cmd_forget_undo();
  // Select All selects and is not kept.
  add(map, ND_DISPLAY, "x");
  EditAction all;
  all.kind = ACT_SELECT_ALL;
  EXPECT_EQ(cmd_do_action(&all), 1);
  EXPECT_TRUE(map_icon_selected(nd_first_child(map)));
  EXPECT_FALSE(cmd_can_undo());
}

}  // namespace

namespace {

// The scripted run: each step's tree, titles, response attributes and last
// action kind go to a trace kept beside the test, and Undo after each step
// gives back the state before it.
struct EditScriptTest : MapEditTest {
  // Describes a list of icons and whatever lies below them, two blanks of indent per level.
  // References are part of the text, so an Undo that restores the tree but leaves a jump or a
  // back-pointer count wrong also shows up as a difference.
  std::string dump(IconId parent, int depth = 0) {
    std::string out;
    for (IconId i = nd_first_child_in(parent, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      out +=
          std::string(2 * depth, ' ') + "type " + std::to_string(nd_icon_type(i)) + " \"" + title(i) + "\"";
      if (nd_is_attached(i) && nd_icon_type(nd_parent(i)) == ND_INTERACTION)
        out += " response " + std::to_string(nd_icon_subtype(i)) + " branch " +
               std::to_string(nd_get_attr(i, kBranch));
      // Where a navigate icon leads, and how many references its
      // destination's back-pointers count.
      if (nd_icon_type(i) == ND_NAVIGATE) {
        // The link holds a number without its file, so the id is put together again with the file
        // of the navigate icon itself.
        const IconId to = nd_make_id(nd_id_file(i), static_cast<uint32_t>(hyper_get_link_target(i)));
        out += " to type " + std::to_string(nd_icon_type(to)) + " \"" + title(to) + "\" referred " +
               std::to_string(referred(to));
      }
      out += "\n" + dump(i, depth + 1);
    }
    return out;
  }
  // Builds a small flowline, then performs the steps one after another on the same tree and
  // returns the text they leave. Each step starts from the result of the one before, so a change
  // of order or content changes the rest of the trace.
  std::string run_script() {
    add(map, ND_DISPLAY, "Intro");
    const IconId quiz = add(map, ND_INTERACTION, "Quiz");
    for (const char* t : {"A", "B", "C", "D"}) add(map, ND_DISPLAY, t);
    const IconId frame = add(map, ND_FRAMEWORK, "Frame");
    const IconId page = add(frame, ND_DISPLAY, "Page");
    add(frame, ND_DISPLAY, "Other");
    navigate_to(map, page);
    win::HWND w = open();
    map_list_add(w, quiz);
    map_list_add(w, frame);
    std::string trace;
    // Runs a step, undoes it and runs it again, so the next step finds it done. An act may run
    // twice on newly made icons and therefore has to look up what it works on each time, not keep
    // ids from its first run. A step that cannot be undone returns early and runs once.
    auto step = [&](const char* name, const std::function<void()>& act, bool undoable = true) {
      const std::string before = dump(map);
      act();
      const std::string after = dump(map);
      // Recorded after the first run and before the Undo, so the kind shown is that of the step's
      // own action.
      trace += std::string("== ") + name + " (last action " + std::to_string(cmd_last_action().kind) + ")\n" +
               after;
      if (!undoable) {
        EXPECT_FALSE(cmd_can_undo()) << name;
        return;
      }
      cmd_undo();
      EXPECT_EQ(dump(map), before) << "Undo of " << name;
      act();
      EXPECT_EQ(dump(map), after) << name << " again";
    };
    // Worked out once: the later steps change the flowline below the interaction, so its first
    // column stays where it is.
    const win::POINT row{map_icon_x(quiz) + g_map_metrics.ColumnPitch,
                         map_icon_y(quiz) + g_map_metrics.AttachedY};
    step("drop onto the interaction", [&] {
      IconId icon = 0;
      map_drop_at_point(w, ND_DISPLAY, row, &icon, false);
      // The type is set inside the step because the Undo deletes the icon, and the second run
      // makes one that has no type yet. The next step's response copies this type.
      ans_set_type(icon, ANS_KEYPRESS);
    });
    step("drop a second response after it", [&] {
      IconId icon = 0;
      map_drop_at_point(w, ND_DISPLAY, {row.x + g_map_metrics.ColumnPitch, row.y}, &icon, false);
    });
    step("move A two places down", [&] {
      // Searches by title and gives 0 when there is none. Dropped in front of "D", "A" turns the
      // order A B C D into B C A D.
      auto find = [&](const char* t) {
        for (IconId i = nd_first_child(map); i; i = nd_next_sibling(i))
          if (title(i) == t) return i;
        return IconId{0};
      };
      EditAction a;
      a.kind = ACT_MOVE;
      a.window = w;
      a.icon = find("A");
      a.point = before(find("D"));
      cmd_do_action(&a);
    });
    step("group the three icons after the interaction", [&] {
      map_sel_clear_all();
      // "Intro" and "Quiz" hold places 1 and 2, so 3 to 5 are "B", "C" and "A" after the move. The
      // map that replaces them stands at place 3, where the next step looks for it.
      for (int n = 3; n <= 5; ++n) map_select_icon(nd_nth_child(n, map));
      EditAction g;
      g.kind = ACT_GROUP;
      g.window = w;
      cmd_do_action(&g);
    });
    step("ungroup them", [&] {
      map_sel_clear_all();
      map_select_icon(nd_nth_child(3, map));
      EditAction u;
      u.kind = ACT_UNGROUP;
      u.window = w;
      cmd_do_action(&u);
    });
    step("group a framework page", [&] {
      map_sel_clear_all();
      // The navigate icon on the flowline leads to this page, so the trace shows its destination
      // change to the new map.
      map_select_icon(nd_first_child(frame));
      EditAction g;
      g.kind = ACT_GROUP;
      g.window = w;
      cmd_do_action(&g);
    });
    step(
        "cycle the first branch", [&] { map_cycle_branch(nd_first_child(quiz)); }, false);
    return trace;
  }
};

const std::string kTrace = std::string(Q5_SHELL_TEST_DATA) + "/edit_trace.txt";

TEST_F(EditScriptTest, ScriptedEditsMatchTheKeptTrace) {
  const std::string trace = run_script();
  // Read in binary, and written so by the disabled test below, so that line ends are not
  // translated and the comparison holds byte for byte.
  std::ifstream in(kTrace, std::ios::binary);
  ASSERT_TRUE(in) << kTrace;
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(trace, kept);
}

// Writes the kept trace again after a change on purpose: run with
// --gtest_also_run_disabled_tests.
TEST_F(EditScriptTest, DISABLED_WriteKeptTrace) {
  std::ofstream(kTrace, std::ios::binary) << run_script();
}

// The Insert menu's component command, with the asset registry of one
// component whose asset can be told to fail.
VokResult g_make_result = VOK_OK;
// Together with the result above, this is how a test steers and watches make_box, a plain function
// with no state of its own. SetUp resets both.
int g_assets_made = 0;
// While a failure is set it returns that at once, with no asset made, none counted and the out
// pointer untouched.
VokResult make_box(void*, const VokIID*, VokInterface** out) {
  if (g_make_result != VOK_OK) return g_make_result;
  ++g_assets_made;
  *out = &(new asset_test::FakeAsset)->face;
  return VOK_OK;
}

// Adds a running host and the component registry to the map fixture. The base fixture comes up
// first and goes down last, with the host, symbols and registry between.
struct SpriteInsertTest : MapEditTest, host_test::RunningHost {
  void SetUp() override {
    MapEditTest::SetUp();
    host_test::RunningHost::start();
    ASSERT_EQ(sd_init(), 0);  // symbols name the components
    ASSERT_EQ(icon_asset_cache_start(), 0);
    static const VokRegValue values[] = {
        {"actorType", VOK_VALUE_INTEGER, 1, nullptr},
        {"symbolString", VOK_VALUE_STRING, 0, "Box"},
        {"displayNameString", VOK_VALUE_STRING, 0, "Box Sprite"},
        {"displayCategoryString", VOK_VALUE_STRING, 0, "Shapes"},
    };
    // The 4 is the length of the values array and has to follow it; the long-named component
    // further down has no category and passes 3. The component must be registered before the scan
    // that reads it into the asset registry.
    vok_registry_add(VokRegistrationSpec{1, 1, IID_IVokAsset, 1, "box.p32", values, 4, make_box, nullptr});
    ASSERT_EQ(xasstreg_scan(), 0);
    g_make_result = VOK_OK;
    g_assets_made = 0;
  }
  void TearDown() override {
    // Takes things down in the reverse of their making: the cached assets, the registry entries,
    // the registered components, the symbols, and last the host.
    ix_cache_free_all();
    xasstreg_free_all();
    vok_registry_clear();
    sd_shutdown();
    host_test::RunningHost::stop();
    MapEditTest::TearDown();
  }
  // The action carries just a menu command. The component is found through that command and the
  // place comes from the paste hand, so a test sets both up before calling this.
  int insert(int16_t command) {
    EditAction a;
    a.kind = ACT_SPRITE;
    a.command = command;
    return cmd_do_action(&a);
  }
};

TEST_F(SpriteInsertTest, TheComponentCommandPlacesANamedSpriteAtThePasteHand) {
  std::vector<MenuPluginEntry>* entries = menu_asset_registry_entries();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "Box Sprite");
  EXPECT_EQ((*entries)[0].category, "Shapes");
  // Registry entries are numbered from 1. Giving the entry a command ties it to the menu item that
  // insert() sends.
  ASSERT_EQ(xasstreg_set_command(1, MENU_ASSET_FIRST), 1);

  const IconId a = add(map, ND_DISPLAY, "a");
  // This icon takes the component's plain name, so the first inserted sprite has to be numbered 1
  // and the second 2.
  add(map, ND_DISPLAY, "Box Sprite");
  open();
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  EXPECT_EQ(insert(MENU_ASSET_FIRST + 1), 0) << "no component has that command";
  EXPECT_EQ(titles(map), "a Box Sprite");
  ASSERT_EQ(insert(MENU_ASSET_FIRST), 1);
  const IconId placed = nd_next_sibling(a);
  ASSERT_NE(placed, 0u);
  EXPECT_EQ(nd_icon_type(placed), ND_SPRITE);
  EXPECT_EQ(title(placed), "Box Sprite : 1") << "numbered while the title is taken";
  char symbol[16] = {};
  nd_get_str(placed, ASSET_TAG_SYMBOL, symbol, sizeof symbol);
  EXPECT_STREQ(symbol, "Box");
  EXPECT_NE(ix_find(placed), nullptr) << "its asset is made";
  EXPECT_EQ(g_assets_made, 1);
  // The hand has moved on past the first sprite, so this one lands directly after it.
  ASSERT_EQ(insert(MENU_ASSET_FIRST), 1);
  EXPECT_EQ(title(nd_next_sibling(placed)), "Box Sprite : 2");
}

// A display name as long as a title: the numbered title keeps its number
// and so stays unique.
TEST_F(SpriteInsertTest, ALongNameIsShortenedToKeepItsNumber) {
  const std::string longest(ND_TITLE_MAX - 1, 'x');
  const VokRegValue values[] = {
      {"actorType", VOK_VALUE_INTEGER, 1, nullptr},
      {"symbolString", VOK_VALUE_STRING, 0, "Long"},
      {"displayNameString", VOK_VALUE_STRING, 0, longest.c_str()},
  };
  vok_registry_add(VokRegistrationSpec{2, 1, IID_IVokAsset, 1, "long.p32", values, 3, make_box, nullptr});
  ASSERT_EQ(xasstreg_scan(), 0);
  const AssetRegEntry* entry = xasstreg_find(symdict_intern("Long", 0));
  ASSERT_NE(entry, nullptr);
  // Commands are given by entry number while the lookup by symbol returns a pointer, so the
  // entry's number is found by going through the registry.
  for (int i = 1; i <= xasstreg_count(); ++i)
    if (xasstreg_entry_at(i) == entry) {
      ASSERT_EQ(xasstreg_set_command(i, MENU_ASSET_FIRST + 5), 1);
    }
  const IconId a = add(map, ND_DISPLAY, longest.c_str());
  ASSERT_EQ(title(a), longest);
  open();
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  ASSERT_EQ(insert(MENU_ASSET_FIRST + 5), 1);
  const std::string placed = title(nd_next_sibling(a));
  // The suffix " : 1" has 4 characters, so the name gives up its last 4 and the whole is again
  // ND_TITLE_MAX - 1 long. Cutting after adding the number would lose the number and give the
  // taken title once more.
  EXPECT_EQ(placed, std::string(ND_TITLE_MAX - 1 - 4, 'x') + " : 1");
}

TEST_F(SpriteInsertTest, AnAssetThatCannotBeMadeLeavesNoIcon) {
  ASSERT_EQ(xasstreg_set_command(1, MENU_ASSET_FIRST), 1);
  add(map, ND_DISPLAY, "a");
  open();
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  // Both failures leave no icon behind but differ in what the user sees: ASSET_E_NO_RECORD brings
  // up one message from the insert, VOK_E_NOMEMORY none.
  for (VokResult failure : {ASSET_E_NO_RECORD, VOK_E_NOMEMORY}) {
    win::test::clear_message_boxes();
    g_make_result = failure;
    EXPECT_EQ(insert(MENU_ASSET_FIRST), 0);
    EXPECT_EQ(titles(map), "a");
    // Looked up by title in the whole file, because an icon that was made but not placed on a
    // flowline would not appear among the map's titles.
    EXPECT_EQ(nd_find_title(nd_id_file(map), "Box Sprite", 0, nullptr), 0u) << "the new icon is deleted";
    EXPECT_EQ(win::test::message_boxes().size(), failure == ASSET_E_NO_RECORD ? 1u : 0u);
  }
  // Without a paste hand the icon is not placed, and goes too.
  g_make_result = VOK_OK;
  // Here the asset can be made and the placing is what fails, so both the icon and its cached
  // asset have to be removed again.
  mark_set_place(MARK_PASTE, 0, 0, 0);
  EXPECT_EQ(insert(MENU_ASSET_FIRST), 0);
  EXPECT_EQ(nd_find_title(nd_id_file(map), "Box Sprite", 0, nullptr), 0u);
  EXPECT_EQ(ix_count(), 0) << "nor is its asset kept";
}

}  // namespace
