// Menu states over the authoring bar: one table per menu over a matrix of
// situations (no piece, an empty and a non-empty piece, a selection in the
// map, a library in front, the display editor current and locked, a front
// dialog answering the modality and edit-state queries, the entry field, a
// wizard waited for), each row read back from the platform's menus. The
// other subsystems are recording fakes behind the menu queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/cmddisp.h"
#include "shell/menu.h"
#include "shell/menustat.h"
#include "shell/tbar.h"
#include "win/user_menu.h"
#include "win/user_testing.h"

namespace {

using namespace win;

// The world the fakes answer from.
struct World {
  bool piece = false;
  bool root_icons = false;
  bool map_selection = false;  // the current map window's file holds a selected icon
  uint32_t single = 0;         // the map's single selected icon
  bool library_front = false;
  bool editor = false;
  bool locked = false;
  MenuEditorStates editor_states;
  int dialog_kind = 0;      // front dialog's kind, 0 none
  int modality = 2;         // its answer to event 26
  int32_t edit_answer = 0;  // its answer to event 33 (masked by the question)
  uint32_t style_mask = 0;  // its answer to event 34
  TextAttrSnapshot style;   // what it fills in
  bool entry = false;
  uint32_t entry_mask = 0;
  int16_t entry_style = 0;
  bool waiting = false;
  bool sim = false;
  bool paused = false;
  bool flag = false;
  int libraries = 0;
  std::vector<int32_t> questions;  // event 33 questions asked, in order
};
World g;

const HWND kMap = handle_from<HWND>(0x5101);
const HWND kLibrary = handle_from<HWND>(0x5102);
const HWND kDialog = handle_from<HWND>(0x5103);
const uint32_t kRoot = 0x10001;
const uint32_t kIcon = 0x10002;

void install_fakes() {
  MenuQueries& q = menu_queries();
  q.piece_open = [] { return g.piece; };
  q.piece_root = []() -> uint32_t { return g.piece ? kRoot : 0; };
  q.has_children = [](uint32_t icon) { return icon == kRoot && g.root_icons; };
  q.editor_current = [] { return g.editor; };
  q.editor_locked = [] { return g.locked; };
  q.editor_editing = [] { return g.editor; };
  q.editor_icon = []() -> uint32_t { return g.editor ? kIcon : 0; };
  q.editor_states = [] { return g.editor_states; };
  q.blocking = [] { return g.dialog_kind != 0 && g.modality != 2; };
  q.ole_active = [] { return false; };
  q.ole_available = [] { return false; };
  q.front = []() -> HWND {
    if (g.dialog_kind) return kDialog;
    if (g.library_front) return kLibrary;
    return g.piece ? kMap : HWND();
  };
  q.kind = [](HWND w) -> int {
    if (w == kDialog) return g.dialog_kind;
    if (w == kLibrary) return 5;
    return w == kMap ? 1 : 0;
  };
  q.first_of_kind = [](int kind) -> HWND { return kind == 3 && g.sim ? handle_from<HWND>(0x5104) : HWND(); };
  q.current_map_window = []() -> HWND { return g.piece ? kMap : HWND(); };
  q.active_window = []() -> HWND { return g.library_front ? kLibrary : g.piece ? kMap : HWND(); };
  q.main_active = [] { return true; };
  q.main_maximized = [] { return false; };
  q.file_has_selection = [](HWND w) { return w == kMap && g.map_selection; };
  q.window_can_copy = [](HWND w) { return (w == kMap || w == kLibrary) && g.map_selection; };
  q.unlinked_selection = [](HWND w) { return w == kMap && g.map_selection; };
  q.single_selection = [](HWND w) -> uint32_t { return w == kMap ? g.single : 0; };
  q.map_has_icons = [](HWND w) { return w == kMap && g.root_icons; };
  q.map_can_group = [] { return g.map_selection; };
  q.map_can_ungroup = [] { return false; };
  q.start_flag = [] { return g.flag; };
  q.hand_window = []() -> HWND { return g.piece ? kMap : HWND(); };
  q.is_library = [](HWND w) { return w == kLibrary; };
  q.library_root = [](HWND) -> uint32_t { return 0; };
  q.library_single_selection = [](HWND) -> uint32_t { return 0; };
  q.library_count = [] { return g.libraries; };
  q.library_list_count = [](HWND) { return 0; };
  q.library_title_editing = [](HWND) { return false; };
  q.library_title_modified = [](HWND) { return false; };
  q.read_only = [](HWND) { return false; };
  q.can_undo = [] { return false; };
  q.map_title_modified = [] { return false; };
  q.map_title_touched = [] { return false; };
  q.text_on_clipboard = [] { return false; };
  q.icons_on_clipboard = [] { return false; };
  q.sim_exists = [] { return g.sim; };
  q.sim_over_menu = [] { return false; };
  q.sim_can_undo_move = [] { return false; };
  q.sim_selection_icon = []() -> uint32_t { return 0; };
  q.paused = [] { return g.paused; };
  q.engine_icon = []() -> uint32_t { return 0; };
  q.find_can_find = [] { return false; };
  q.find_can_find_again = [] { return false; };
  q.chgprop_again = [] { return false; };
  q.spell_can_check = [] { return false; };
  q.tool_item_enabled = [](int) { return -1; };
  q.toolbar_visible = [] { return false; };
  q.screen_bits = [] { return 8; };
  q.entry_shown = [] { return g.entry; };
  q.entry_antialiased = [] { return false; };
  q.entry_attrs = [](TextAttrSnapshot* out) -> uint32_t {
    out->style = g.entry_style;
    return g.entry_mask;
  };
  q.dialog_ask = [](HWND w, int32_t question) -> int32_t {
    if (w != kDialog) return 0;
    g.questions.push_back(question);
    return g.edit_answer;
  };
  q.dialog_text_style = [](HWND w, TextAttrSnapshot* out) -> int32_t {
    if (w != kDialog) return 0;
    *out = g.style;
    return static_cast<int32_t>(g.style_mask);
  };
  q.calc_font = [](char*, int, int*) { return false; };
  q.editor_text_editing = [] { return false; };
  q.editor_text_selected = [] { return false; };
  q.editor_ole_selected = [] { return false; };
  q.editor_ole_selected_count = [] { return 0; };
  q.editor_grid = [] { return false; };
  q.editor_snap = [] { return false; };
  q.editor_single_image = [] { return false; };
  q.editor_selection_attrs = [](uint32_t, TextAttrSnapshot*) -> uint32_t { return 0; };
  q.ole_has_links = [] { return false; };
  q.ole_verb_count = [] { return 0; };
  q.ole_verb_name = [](int, char*, int) { return false; };
  q.ole_object_name = [](char*, int) { return false; };
  q.wizard_waiting = [] { return g.waiting; };
  q.icon_type = [](uint32_t) { return 1; };
  q.icon_parent = [](uint32_t) -> uint32_t { return kRoot; };
  q.icon_in_library = [](uint32_t) { return false; };
  q.icon_library_linked = [](uint32_t) { return false; };
}

class MenuStates : public ::testing::Test {
 public:
  void SetUp() override {
    test::reset_user();
    g = World{};
    install_fakes();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MenuStatesMain";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "MenuStatesMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                              HWND(), LoadMenuA(HINSTANCE(), MAKEINTRESOURCE(1)), HINSTANCE(), nullptr);
    ASSERT_EQ(menu_start_for(window_), 1);
  }
  void TearDown() override {
    menu_stop();
    menu_reset_queries();
    test::reset_user();
  }
  // The item's state as the platform menu shows it: 1 enabled, 0 grey,
  // -1 not there.
  static int shown(int menu, int id, int sub = 0) {
    AuthoringPopupMenu* popup = menu_find_menu(menu);
    if (!popup) return -1;
    HMENU h = popup->GetHandle();
    if (sub) {
      Submenu* s = menu_find_submenu(menu, sub);
      if (!s) return -1;
      h = s->GetHandle();
    }
    const UINT state = GetMenuState(h, static_cast<UINT>(id), MF_BYCOMMAND);
    if (state == 0xFFFFFFFFu) return -1;
    return (state & MF_GRAYED) ? 0 : 1;
  }
  // The state of the pop-up entry `sub` of the menu (found by position,
  // as pop-up entries have no command id).
  static int entry(int menu, int sub) {
    AuthoringPopupMenu* popup = menu_find_menu(menu);
    MenuItem* item = popup ? popup->Find(sub) : nullptr;
    if (!item || !item->GetSubmenu()) return -1;
    const UINT state =
        GetMenuState(popup->GetHandle(), static_cast<UINT>(popup->IndexOf(item) - 1), MF_BYPOSITION);
    return (state & MF_GRAYED) ? 0 : 1;
  }
  static bool checked(int menu, int id, int sub = 0) {
    HMENU h = sub ? menu_find_submenu(menu, sub)->GetHandle() : menu_find_menu(menu)->GetHandle();
    return (GetMenuState(h, static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  static int title(int position) {
    HMENU bar = menu_current_bar()->handle();
    return (GetMenuState(bar, static_cast<UINT>(position - 1), MF_BYPOSITION) & MF_GRAYED) ? 0 : 1;
  }
  HWND window_;
};

// The situations of the matrix.
enum Situation {
  kNoPiece,
  kEmptyPiece,
  kFullPiece,
  kSelection,
  kLibraryFront,
  kEditor,
  kLocked,
  kDialog0,
  kDialog1,
  kDialog2
};
const char* const kNames[] = {"no piece", "empty piece",   "non-empty piece", "selection",   "library front",
                              "editor",   "editor locked", "dialog 26=0",     "dialog 26=1", "dialog 26=2"};

void enter(Situation s) {
  g = World{};
  if (s == kNoPiece) return;
  g.piece = true;
  if (s == kEmptyPiece) return;
  g.root_icons = true;
  if (s == kSelection) {
    g.map_selection = true;
    g.single = kIcon;
  }
  if (s == kLibraryFront) g.library_front = true;
  if (s == kEditor || s == kLocked) {
    g.editor = true;
    g.locked = s == kLocked;
    g.editor_states.has_selection = true;
    g.editor_states.has_objects = true;
    g.editor_states.can_undo = true;
  }
  if (s == kDialog0 || s == kDialog1 || s == kDialog2) {
    g.dialog_kind = 150;
    g.modality = s == kDialog0 ? 0 : s == kDialog1 ? 1 : 2;
  }
}

struct Row {
  int id;
  int sub;  // 0: a direct item of the menu
  // Expected enabled state (1/0) in each situation, in enum order.
  std::vector<int> on;
};

void check_table(int menu, const std::vector<Row>& rows) {
  for (int s = kNoPiece; s <= kDialog2; ++s) {
    enter(static_cast<Situation>(s));
    menu_update_states();
    for (const Row& r : rows) {
      // Pop-up entries have no command id: they are read by position.
      const int state = (!r.sub && menu_find_submenu(menu, r.id)) ? MenuStates::entry(menu, r.id)
                                                                  : MenuStates::shown(menu, r.id, r.sub);
      EXPECT_EQ(state, r.on[static_cast<size_t>(s)])
          << kNames[s] << ": item " << r.id << " (sub " << r.sub << ")";
    }
  }
}

TEST_F(MenuStates, FileFollowsPieceAndBlockingWindows) {
  //                       none empty full sel  lib  ed  lock d0 d1 d2
  check_table(1, {
                     {768, 1, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {102, 1, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {103, 2, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {104, 2, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {105, 3, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {106, 3, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {107, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {108, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {109, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {110, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     // Import: editor unlocked, a library in front, or the paste hand's window.
                     {111, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 0}},
                     {112, 0, {0, 0, 1, 1, 0, 1, 1, 0, 0, 0}},
                     {113, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {114, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
                     {115, 0, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {116, 0, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {117, 0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                     {118, 0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                     {119, 0, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {120, 0, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                 });
}

TEST_F(MenuStates, FileWithNoPieceOffersWhatCanBeDoneWithoutOne) {
  enter(kNoPiece);
  g.libraries = 20;
  menu_update_states();
  EXPECT_EQ(shown(1, 102, 1), 0);  // twenty libraries open
  EXPECT_EQ(shown(1, 768, 1), 1);
  g.libraries = 19;
  menu_update_states();
  EXPECT_EQ(shown(1, 102, 1), 1);
  // The pop-ups' entries follow their items: Close has nothing to close.
  EXPECT_EQ(entry(1, 1), 1);
  EXPECT_EQ(entry(1, 3), 0);
  EXPECT_EQ(title(1), 1);
  EXPECT_EQ(title(7), 0);  // Control: nothing to run
}

TEST_F(MenuStates, EditFollowsTheSelectionEditorAndDialog) {
  //                       none empty full sel  lib  ed  lock d0 d1 d2
  check_table(2, {
                     {127, 0, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
                     {128, 0, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
                     {129, 0, {0, 0, 0, 1, 0, 1, 1, 0, 0, 0}},
                     {132, 0, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
                     {133, 0, {0, 0, 1, 1, 0, 1, 1, 0, 0, 0}},
                     {138, 0, {0, 0, 0, 1, 0, 1, 1, 0, 0, 0}},
                     {17, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
                 });
}

TEST_F(MenuStates, DialogEditAnswersDriveEditItems) {
  enter(kDialog2);
  struct Case {
    int32_t answer;
    std::vector<int> on;  // 127 128 129 130 132 133
  };
  for (const Case& c :
       {Case{0, {0, 0, 0, 0, 0, 0}}, Case{1, {1, 0, 0, 0, 0, 0}}, Case{2 | 16, {0, 1, 0, 0, 1, 0}},
        Case{4 | 8 | 32, {0, 0, 1, 1, 0, 1}}, Case{63, {1, 1, 1, 1, 1, 1}}}) {
    SCOPED_TRACE(c.answer);
    g.edit_answer = c.answer;
    g.questions.clear();
    menu_update_states();
    const int ids[] = {127, 128, 129, 130, 132, 133};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shown(2, ids[i]), c.on[static_cast<size_t>(i)]) << ids[i];
    // The Edit query goes out with its question mask.
    EXPECT_NE(std::find(g.questions.begin(), g.questions.end(), 63), g.questions.end());
  }
}

TEST_F(MenuStates, TextMenuForDialogsEntryFieldAndEditor) {
  // A dialog answering anti-aliasing available but off.
  enter(kDialog2);
  g.edit_answer = 0x800 | 0x40 | 0x80;
  menu_update_states();
  EXPECT_EQ(shown(6, 484), 1);
  EXPECT_FALSE(checked(6, 484));
  EXPECT_EQ(entry(6, 2), 1);  // Size pop-up
  EXPECT_EQ(entry(6, 3), 0);  // Style: bit 0x100 not answered
  EXPECT_EQ(shown(6, 489), 0);
  g.edit_answer |= 0x1000;
  menu_update_states();
  EXPECT_TRUE(checked(6, 484));

  // The entry field: no superscript or subscript; Plain when no style bit.
  enter(kFullPiece);
  g.entry = true;
  g.entry_mask = 0x31F;
  menu_update_states();
  EXPECT_EQ(entry(6, 3), 1);
  EXPECT_EQ(shown(6, 475, 3), 0);
  EXPECT_EQ(shown(6, 476, 3), 0);
  EXPECT_EQ(shown(6, 472, 3), 1);
  EXPECT_TRUE(checked(6, 471, 3));
  EXPECT_FALSE(checked(6, 472, 3));
  g.entry_style = 0x1 | 0x4;
  menu_update_states();
  EXPECT_FALSE(checked(6, 471, 3));
  EXPECT_TRUE(checked(6, 472, 3));
  EXPECT_FALSE(checked(6, 473, 3));
  EXPECT_TRUE(checked(6, 474, 3));
  EXPECT_EQ(entry(6, 4), 0);  // alignment only in the editor

  // The editor locked: the text pop-ups are off.
  enter(kLocked);
  menu_update_states();
  EXPECT_EQ(entry(6, 3), 0);
  EXPECT_EQ(shown(6, 483), 0);
  enter(kEditor);
  menu_update_states();
  EXPECT_EQ(entry(6, 4), 1);
  EXPECT_EQ(shown(6, 483), 1);
}

TEST_F(MenuStates, TextAttributesFromADialogAreBoundedToTheNameField) {
  enter(kDialog2);
  g.style_mask = TAS_FONT | TAS_SIZE;
  std::memset(g.style.font, 'A', sizeof g.style.font);  // no terminator
  g.style.size = 12;
  TextAttrSnapshot snap;
  EXPECT_EQ(menu_text_attributes(&snap), TAS_FONT | TAS_SIZE);
  EXPECT_EQ(std::strlen(snap.font), sizeof snap.font - 1);
  EXPECT_EQ(snap.size, 12);
  enter(kFullPiece);
  EXPECT_EQ(menu_text_attributes(&snap), 0u);
}

TEST_F(MenuStates, ControlPlayOrPauseText) {
  struct Case {
    bool sim, paused;
    const char* text;
    int stop;
  };
  for (const Case& c : {Case{false, false, "&Play\tCtrl+P", 0}, Case{true, false, "&Pause\tCtrl+P", 1},
                        Case{true, true, "&Play\tCtrl+P", 1}}) {
    SCOPED_TRACE(c.text);
    enter(kFullPiece);
    g.sim = c.sim;
    g.paused = c.paused;
    menu_update_states();
    char text[64] = {};
    GetMenuStringA(menu_find_menu(7)->GetHandle(), 560, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(shown(7, 559), c.stop);
    EXPECT_EQ(shown(7, 558), 1);
    EXPECT_EQ(shown(7, 564), 0);  // no start flag
  }
  g.flag = true;
  menu_update_states();
  EXPECT_EQ(shown(7, 564), 1);
}

TEST_F(MenuStates, WaitingForAWizardGreysEveryTitle) {
  enter(kFullPiece);
  menu_update_states();
  EXPECT_EQ(title(1), 1);
  EXPECT_EQ(title(10), 1);
  g.waiting = true;
  menu_update_states();
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(title(i), 0) << i;
  // The items keep what the procedures computed.
  EXPECT_EQ(shown(1, 107), 1);
  g.waiting = false;
  menu_update_states();
  EXPECT_EQ(title(1), 1);
}

TEST_F(MenuStates, FlagsOfThePass) {
  struct Case {
    Situation s;
    MenuStateFlags flags;
  };
  for (const Case& c :
       {Case{kNoPiece, 0x102}, Case{kEmptyPiece, 0x306}, Case{kFullPiece, 0x386}, Case{kSelection, 0x3CE},
        Case{kEditor, 0x1C7}, Case{kLocked, 0x3C6}, Case{kDialog0, 0x384}}) {
    SCOPED_TRACE(kNames[c.s]);
    enter(c.s);
    menu_compute_flags();
    EXPECT_EQ(menu_current_bar()->flags, c.flags);
  }
}

TEST_F(MenuStates, APassRequestedDuringAPassIsIgnored) {
  static int inner = 0;
  inner = 0;
  menu_queries().wizard_waiting = [] {
    const int before = menu_update_pass_count();
    menu_update_states();
    inner += menu_update_pass_count() - before;
    return false;
  };
  const int before = menu_update_pass_count();
  menu_update_states();
  EXPECT_EQ(menu_update_pass_count() - before, 1);
  EXPECT_EQ(inner, 0);
}

TEST_F(MenuStates, CurrentIconByFrontWindow) {
  enter(kNoPiece);
  EXPECT_EQ(menu_current_icon(0), 0u);
  enter(kSelection);
  EXPECT_EQ(menu_current_icon(0), kIcon);
  enter(kEditor);
  EXPECT_EQ(menu_current_icon(0), kIcon);
  enter(kFullPiece);
  EXPECT_EQ(menu_current_icon(0), 0u);
}

TEST_F(MenuStates, OleObjectOffersOnlyTheVerbsWithCommandsOfTheirOwn) {
  // Ids from 752 belong to other commands: a third verb must not take one.
  enter(kEditor);
  menu_queries().editor_ole_selected_count = [] { return 1; };
  menu_queries().editor_ole_selected = [] { return true; };
  menu_queries().ole_verb_count = [] { return 3; };
  menu_queries().ole_verb_name = [](int verb, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "Verb %d", verb);
    return true;
  };
  menu_update_states();
  Submenu* ole = menu_find_submenu(2, 17);
  ASSERT_TRUE(ole);
  std::vector<int> ids;
  for (MenuItem* item : ole->items()) ids.push_back(item->IsSeparator() ? -1 : item->id());
  EXPECT_EQ(ids, (std::vector<int>{750, 751, -1, 151, 152, 153}));
  HMENU h = ole->GetHandle();
  EXPECT_EQ(GetMenuItemCount(h), 6);
  EXPECT_EQ(GetMenuState(h, 752, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(shown(2, 750, 17), 1);
  EXPECT_EQ(shown(2, 151, 17), 1);
  EXPECT_EQ(shown(2, 153, 17), 1);
  // Rebuilt each time: without the object only the three fixed items stay.
  menu_queries().editor_ole_selected_count = [] { return 0; };
  menu_queries().editor_ole_selected = [] { return false; };
  menu_update_states();
  EXPECT_EQ(GetMenuItemCount(h), 3);
  EXPECT_EQ(shown(2, 151, 17), 0);
  EXPECT_EQ(shown(2, 153, 17), 0);
}

TEST_F(MenuStates, ViewModifyWindowAndHelpTables) {
  //                       none empty full sel  lib  ed  lock d0 d1 d2
  check_table(3, {
                     {140, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // no current icon in the engine
                     {143, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {142, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},  // hidden: it can be shown again
                     {144, 0, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
                 });
  check_table(5, {
                     {251, 2, {0, 0, 0, 1, 0, 1, 1, 0, 0, 0}},
                     {254, 2, {0, 0, 0, 1, 0, 1, 1, 0, 0, 0}},
                     {257, 2, {0, 0, 0, 1, 0, 1, 1, 0, 0, 0}},
                     {261, 3, {0, 1, 1, 1, 1, 0, 1, 0, 0, 1}},  // needs bit 0x200: not with the editor
                     {260, 3, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {264, 0, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
                     {265, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
                 });
  check_table(9, {
                     {577, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {576, 0, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                     {581, 0, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {583, 0, {0, 0, 1, 1, 0, 0, 0, 0, 0, 1}},  // not while the editor is at work
                     {569, 1, {0, 0, 1, 1, 1, 1, 1, 0, 0, 1}},
                     {572, 2, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
                 });
  check_table(10, {
                      {734, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                      {745, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                  });
}

TEST_F(MenuStates, WindowChecksFollowTheOpenWindows) {
  enter(kFullPiece);
  g.sim = true;
  menu_update_states();
  EXPECT_TRUE(checked(9, 577));  // the presentation window is open
  EXPECT_FALSE(checked(9, 579));
  g.sim = false;
  menu_update_states();
  EXPECT_FALSE(checked(9, 577));
}

// The toolbar's buttons take their menu item's state: with no piece open
// Save All, Undo and Cut are disabled, and a press on one sends nothing; a
// press released off a button sends nothing either. With the start flag
// placed, Restart stands for Restart from Flag and changes back.
TEST_F(MenuStates, ToolbarButtonsMirrorTheirMenuItems) {
  Toolbar* bar = tbar_create(window_);
  ASSERT_TRUE(bar);
  tbar_mark_stale(0);
  tbar_refresh_if_stale();
  const auto state = [&](int i) { return tbar_item(bar, i, nullptr)->state; };
  const auto centre = [&](int i) {
    win::RECT r{};
    tbar_item(bar, i, &r);
    return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  EXPECT_TRUE(state(0) & TBAR_ENABLED) << "New";
  for (int i : {2, 5, 6}) EXPECT_FALSE(state(i) & TBAR_ENABLED) << i;
  EXPECT_TRUE(state(24) & TBAR_ENABLED) << "Help Pointer";

  cmd_dispatch_log_clear();
  const win::POINT save = centre(2), help = centre(24);
  tbar_mouse_down(bar, save.x, save.y);
  EXPECT_FALSE(state(2) & TBAR_PRESSED) << "a disabled button does not press";
  tbar_mouse_up(bar, save.x, save.y);
  tbar_mouse_down(bar, help.x, help.y);
  EXPECT_TRUE(state(24) & TBAR_PRESSED);
  tbar_mouse_move(bar, help.x + 40, help.y, 1);
  EXPECT_FALSE(state(24) & TBAR_PRESSED) << "off the button it springs back";
  tbar_mouse_up(bar, help.x + 40, help.y);
  EXPECT_TRUE(cmd_dispatch_log().empty());
  // A press whose capture is taken away (a message box, another program)
  // springs back, and the later release sends nothing.
  tbar_mouse_down(bar, help.x, help.y);
  win::SendMessageA(tbar_window(), win::WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(state(24) & TBAR_PRESSED);
  tbar_mouse_up(bar, help.x, help.y);
  EXPECT_TRUE(cmd_dispatch_log().empty());
  tbar_mouse_down(bar, help.x, help.y);
  tbar_mouse_up(bar, help.x, help.y);
  EXPECT_EQ(cmd_dispatch_log(), std::vector<int>{735});

  enter(kFullPiece);
  g.flag = true;
  tbar_mark_stale(0);
  tbar_refresh_if_stale();
  const ToolbarDescriptor* restart = tbar_item(bar, 18, nullptr);
  EXPECT_EQ(restart->command, 564);
  EXPECT_EQ(restart->image, 17);
  EXPECT_EQ(restart->tooltip, 16);
  g.flag = false;
  tbar_mark_stale(0);
  tbar_refresh_if_stale();
  EXPECT_EQ(restart->command, 558);
  EXPECT_EQ(restart->image, 12);
  tbar_destroy(bar);
}

}  // namespace
