// Menu states: the flags of a pass, the update procedure of each pop-up of
// the authoring bar, the current icon and the text attributes in effect.
#include "shell/menustat.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgcalcw.h"
#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "dialogs/pending.h"
#include "display/pending.h"
#include "display/sim.h"
#include "engine/exentry.h"
#include "engine/exkernel.h"
#include "engine/pending.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/main_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "frame/wndpt.h"
#include "host/pending.h"
#include "host/voktool.h"
#include "media/pending.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maptitle.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/mndyn.h"
#include "shell/mnwin.h"
#include "shell/pending.h"
#include "shell/pending_clip.h"
#include "shell/pending_wizard.h"
#include "shell/scrpal.h"
#include "shell/tbar.h"
#include "shell/wlist.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/pending.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbwind.h"
#include "toolbox/te_w.h"

using namespace win;

namespace {

// Works out which authoring menu items are enabled, checked or renamed, so that the bar matches
// what is open and selected. A pass starts in menu_update_states: the bar computes the state
// flags, and visit walks each pop-up with its nested pop-ups first and runs the procedure attached
// to it. Each procedure gathers its facts through the callbacks in g_queries, writes item states
// by id and answers whether anything is enabled, and that answer drives the pop-up's own entry.
// menu_install_updates must have attached the procedures before a pass changes anything.
// menu_current_icon and menu_text_attributes use the same callbacks.
constexpr int kKindCalc = 107;
constexpr int kKindEraseDialog = 103;
constexpr int kKindButtons = 190;
constexpr int kKindControlPanel = 192;
constexpr int kKindStyles = 10;
constexpr int kKindAlignPalette = 13;
constexpr int kMaxLibraries = 20;

// Both ends belong to the range. Where the calculation window needs treatment of its own,
// text_avail and update_text test s.calc before s.dialog, so the order of those branches matters.
bool is_dialog_kind(int kind) {
  return kind >= WK_FIRST_DIALOG && kind <= WK_LAST_DIALOG;
}

// Fills a whole table of captureless callbacks. Building it asks nothing of the other modules;
// each module is called only when its query is invoked, so every answer is live and none is kept
// between calls.
MenuQueries default_queries() {
  MenuQueries q{};
  q.piece_open = [] { return open_piece_is_open() != 0; };
  // The root is node 1 of the current piece's file. Without a file the answer is 0, which nonempty
  // and the icon queries take as no icon.
  q.piece_root = []() -> uint32_t {
    const int file = cur_piece_file();
    return file ? nd_make_id(file, 1) : 0;
  };
  q.editor_current = [] { return tb_editor_current() != 0; };
  q.editor_locked = [] { return tb_display_locked() != 0; };
  q.editor_editing = [] { return tb_editing() != 0; };
  q.editor_icon = [] { return img_current_icon(); };
  q.editor_states = [] {
    const TbEditStates s = tb_edit_states();
    MenuEditorStates m;
    m.can_undo = s.can_undo;
    m.has_objects = s.has_objects;
    m.has_selection = s.has_selection;
    m.can_paste = s.can_paste;
    m.can_group = s.can_group;
    m.can_ungroup = s.can_ungroup;
    m.any_selected = s.any_selected;
    m.not_locked = s.not_locked;
    return m;
  };
  q.editor_text_editing = [] { return tb_text_object_editing() != 0; };
  q.editor_text_selected = [] { return tb_text_object_has_selection() != 0; };
  q.editor_ole_selected = [] { return tb_selected_ole_count() > 0; };
  q.editor_ole_selected_count = [] { return tb_selected_ole_count(); };
  q.editor_grid = [] { return tb_grid_shown() != 0; };
  q.editor_snap = [] { return tb_snap_on() != 0; };
  q.editor_single_image = [] { return tb_single_image_selected() != 0; };
  // The returned mask says which of the asked attributes the editor could answer, and a null out
  // asks for that mask alone. The font name is copied as raw bytes, so menu_text_attributes puts a
  // terminator at the end of the field before anyone reads it as text.
  q.editor_selection_attrs = [](uint32_t question, TextAttrSnapshot* out) -> uint32_t {
    TextAttrs t{};
    const uint32_t mask = tb_get_selection_attrs(question, nullptr, &t, nullptr);
    if (out) {
      out->alignment = t.paragraph;
      std::memcpy(out->font, t.font, sizeof out->font);
      out->size = t.size;
      // A question about the flags alone is answered in the style word.
      out->style = (question & TBA_STYLE_BITS) ? t.style_bits : t.flags;
    }
    return mask;
  };
  q.blocking = [] { return dlg_blocking_open(); };
  q.ole_active = [] { return ole_object_present(nullptr) != 0; };
  q.ole_available = [] { return ole_is_available() != 0; };
  q.ole_has_links = [] { return ole_has_links() != 0; };
  q.ole_verb_count = [] { return ole_selected_verb_count(); };
  q.ole_verb_name = [](int verb, char* out, int size) {
    return ole_selected_verb_name(verb, out, size) != 0;
  };
  q.ole_object_name = [](char* out, int size) { return ole_selected_object_name(out, size) != 0; };
  q.front = [] { return wnd_top_child(); };
  q.kind = [](HWND w) { return wl_window_kind(w); };
  q.first_of_kind = [](int kind) { return wl_first_window_of_kind(kind); };
  // Before any child window has been activated the topmost ones stand in.
  q.current_map_window = [] {
    // A null answer is left only when there is no active map and no top one either, so callers
    // still have to test the handle.
    HWND w = map_active_window();
    return w ? w : wl_top_map_window();
  };
  q.active_window = [] {
    HWND w = wnd_active_child();
    return w ? w : wnd_top_child();
  };
  q.main_active = [] { return g_main_window && GetActiveWindow() == g_main_window; };
  q.main_maximized = [] { return g_main_window && IsZoomed(g_main_window) != 0; };
  q.file_has_selection = [](HWND w) { return w && map_has_selection(w); };
  q.window_can_copy = [](HWND w) { return cl_window_can_copy(w) != 0; };
  q.unlinked_selection = [](HWND w) { return w && map_has_unlinked_selection(w); };
  q.single_selection = [](HWND w) -> uint32_t { return w ? map_single_selection(w) : 0; };
  q.map_has_icons = [](HWND w) { return w && map_has_icons(map_window_root(w)); };
  q.map_can_group = [] { return map_can_group() != 0; };
  q.map_can_ungroup = [] { return map_ungroup_target(nullptr) != 0; };
  q.start_flag = [] { return mark_placed(0); };
  q.hand_window = [] { return mark_window(2); };
  q.has_children = [](uint32_t icon) { return icon && nd_first_child(icon) != 0; };
  q.is_library = [](HWND w) { return cl_is_library_window(w) != 0; };
  q.library_root = [](HWND w) { return cl_library_root(w); };
  q.library_single_selection = [](HWND w) { return cl_library_single_selection(w); };
  q.library_count = [] { return cl_open_library_count(); };
  q.library_list_count = [](HWND w) { return cl_library_entry_count(w); };
  q.library_title_editing = [](HWND w) { return cl_library_title_editing(w) != 0; };
  q.library_title_modified = [](HWND w) { return cl_library_title_modified(w) != 0; };
  // With a library in front the question concerns that library's file; in every other case,
  // including a library without a root, it concerns the current piece.
  q.read_only = [](HWND front) {
    const uint32_t root = cl_is_library_window(front) ? cl_library_root(front) : 0;
    return rm_file_read_only(root ? nd_id_file(root) : cur_piece_file()) != 0;
  };
  q.can_undo = [] { return cmd_can_undo(); };
  q.map_title_modified = [] { return map_title_modified_icon() != 0; };
  q.map_title_touched = [] { return map_title_editing() && map_title_touched(); };
  q.text_on_clipboard = [] { return te_can_paste(0); };
  q.icons_on_clipboard = [] { return cb_clipboard_has_icons(); };
  q.sim_exists = [] { return static_cast<bool>(sim_window()); };
  q.sim_over_menu = [] { return wnd_presentation_over_menu() != 0; };
  q.sim_can_undo_move = [] { return sim_can_undo_move() != 0; };
  q.sim_selection_icon = [] { return sim_selected_objects_icon(); };
  q.paused = [] { return ex_is_paused() != 0; };
  q.engine_icon = [] { return ex_current_icon(); };
  q.find_can_find = [] { return find_can_find() != 0; };
  q.find_can_find_again = [] { return find_can_find_again() != 0; };
  q.chgprop_again = [] { return chgprop_again_available() != 0; };
  q.spell_can_check = [] { return spell_can_check() != 0; };
  q.tool_item_enabled = [](int id) { return tool_item_enabled(id); };
  q.toolbar_visible = [] { return tbar_visible() != 0; };
  q.screen_bits = [] { return pal_screen_bits(); };
  q.entry_shown = [] { return ex_entry_field_shown() != 0; };
  q.entry_antialiased = [] { return ex_entry_field_antialiased() != 0; };
  // On failure the mask is 0 and out is left alone. On success the mask is a fixed value, the
  // alignment field is not written, and snprintf cuts a long font name to fit and terminates it.
  q.entry_attrs = [](TextAttrSnapshot* out) -> uint32_t {
    ExEntryFieldAttrs a{};
    if (!ex_entry_field_attrs(&a)) return 0;
    out->size = static_cast<int16_t>(a.size);
    out->style = static_cast<int16_t>(a.style);
    std::snprintf(out->font, sizeof out->font, "%s", a.font);
    return 0x31F;
  };
  q.dialog_ask = [](HWND dialog, int32_t question) { return dlg_edit_state(dialog, question); };
  q.dialog_text_style = [](HWND dialog, TextAttrSnapshot* out) { return dlg_get_text_style(dialog, out); };
  q.calc_font = [](char* out, int size, int* points) { return dlgcalc_get_font(out, size, points) != 0; };
  q.wizard_waiting = [] { return wiz_author_waiting() != 0; };
  q.icon_type = [](uint32_t icon) { return static_cast<int>(nd_icon_type(icon)); };
  q.icon_parent = [](uint32_t icon) -> uint32_t { return nd_parent(icon); };
  q.icon_in_library = [](uint32_t icon) { return icon && nd_file_is_library(nd_id_file(icon)); };
  q.icon_library_linked = [](uint32_t icon) { return icon && nd_library_link(icon) != 0; };
  return q;
}

// Filled by a function call during static initialisation, so static objects of other source files
// must not rely on it: their order relative to this one is not defined.
MenuQueries g_queries = default_queries();
// True while menu_update_states is running a pass; a nested call sees it and returns at once
// instead of rebuilding menus that are being walked.
bool g_in_pass = false;
int g_passes = 0;

// Reads the table at each use, so a callback replaced through menu_queries takes effect with the
// next question.
MenuQueries& q() {
  return g_queries;
}

// The facts every procedure starts from, read once per call.
struct Situation {
  MenuStateFlags flags;
  // Taken from the flags of the pass and not asked again, so a procedure called with hand-made
  // flags follows those flags here.
  bool piece;
  // Only says that no blocking window is open. MSF_FREE is stricter, as it also needs no OLE
  // object to be present; procedures that want both combine free with no_ole.
  bool free;
  bool no_ole;
  bool editor;
  // Whether the editor is current, locked or not. The locked field can be true only together with
  // this one.
  bool locked;
  HWND front;
  // Stays 0 when there is no front window.
  int kind;
  bool dialog;
  bool library;
  bool calc;
};

// Only piece comes from the flags; the rest is asked anew. The && chains keep the lock question
// from being put without a current editor, and the kind and library questions from being put about
// a null window.
Situation situation(MenuStateFlags flags) {
  Situation s{};
  s.flags = flags;
  s.piece = (flags & MSF_PIECE) != 0;
  s.free = !q().blocking();
  s.no_ole = !q().ole_active();
  s.editor = q().editor_current();
  s.locked = s.editor && q().editor_locked();
  s.front = menu_front_window();
  s.kind = s.front ? q().kind(s.front) : 0;
  s.dialog = is_dialog_kind(s.kind);
  s.library = s.front && q().is_library(s.front);
  s.calc = s.kind == kKindCalc;
  return s;
}

// The question is a set of bits and the answer is tested bit by bit. Outside a dialog the answer
// is 0, so every such test reads as false without a separate check.
int32_t ask(const Situation& s, int32_t question) {
  return s.dialog ? q().dialog_ask(s.front, question) : 0;
}

// In front of a library, "is there anything in it" refers to the library's own root and not to the
// piece.
uint32_t root_of(const Situation& s) {
  return s.library ? q().library_root(s.front) : q().piece_root();
}

// A zero id is ruled out before the query, so callers can pass the result of root_of or piece_root
// directly.
bool nonempty(uint32_t map) {
  return map && q().has_children(map);
}

// True when an open piece has its hand in the very window that is in front; a hand placed in some
// other window does not count.
bool hand(const Situation& s) {
  if (!s.piece || !s.front) return false;
  HWND w = q().hand_window();
  return w && w == s.front;
}

// Used mostly for check marks: an item that shows a panel is checked while a window of that kind
// exists, whether or not that window is in front.
bool open_kind(int kind) {
  return static_cast<bool>(q().first_of_kind(kind));
}

// Callers put this last in an && chain, so the nested procedure is not run again when an earlier
// condition already rules the entry out. visit has set the same entry before, and the parent's set
// call then replaces that with its own stricter condition.
bool child_update(int id, AuthoringPopupMenu* popup, MenuStateFlags flags) {
  return menu_run_update(id, popup, flags);
}

// An id the pop-up does not hold is passed over, so a procedure can name items that a given menu
// lacks.
void set(AuthoringPopupMenu* p, int id, bool on) {
  menu_set_enabled(p, id, on);
}

void check(AuthoringPopupMenu* p, int id, bool on) {
  menu_set_checked(p, id, on);
}

// The pop-up that is the item `id` of `p`, or null.
AuthoringPopupMenu* child(AuthoringPopupMenu* p, int id) {
  // A null p is accepted, and Find looks through the direct items only, so deeper levels need one
  // call for each level.
  MenuItem* item = p ? p->Find(id) : nullptr;
  // A plain command answers null from GetSubmenu, and dynamic_cast turns that, or a pop-up of
  // another class, into null as well.
  return item ? dynamic_cast<AuthoringPopupMenu*>(item->GetSubmenu()) : nullptr;
}

// Each row pairs an item id with a mask of state flags. No length is passed with a table, so the
// {0, 0} row has to stay last. Item 111 is listed here, but menu_update_file sets it again later
// with a narrower condition, and that later value stands.
constexpr MenuEnableEntry kFileTable[] = {{111, 0x100}, {117, 0x104}, {116, 0x102},
                                          {119, 0x2},   {120, 0x2},   {0, 0}};
constexpr MenuEnableEntry kEditTable[] = {{138, 0x42}, {139, 0x42}, {0, 0}};
// Applied only when neither the editor, a dialog nor a library is in front; those three cases work
// out cut, copy and clear for themselves.
constexpr MenuEnableEntry kEditOtherTable[] = {{128, 0x8}, {129, 0x8}, {132, 0x8}, {0, 0}};
// The row for 140 is overruled by update_view, which sets that item right after applying the
// table.
constexpr MenuEnableEntry kViewTable[] = {{140, 0x86}, {143, 0x6}, {0, 0}};
constexpr MenuEnableEntry kIconTable[] = {{254, 0x40}, {256, 0x186}, {257, 0x1C6}, {258, 0x146}, {0, 0}};
constexpr MenuEnableEntry kModFileTable[] = {{260, 0x106}, {261, 0x306}, {262, 0x106}, {263, 0x106}, {0, 0}};
constexpr MenuEnableEntry kTextTable[] = {{486, 0x1}, {0, 0}};
constexpr MenuEnableEntry kControlTable[] = {{558, 0x86}, {560, 0x86}, {561, 0x86}, {562, 0x86},
                                             {563, 0x86}, {564, 0xA6}, {565, 0xA6}, {0, 0}};
constexpr MenuEnableEntry kWindowTable[] = {{576, 0x4}, {577, 0x6}, {580, 0x4}, {579, 0x4}, {0, 0}};
constexpr MenuEnableEntry kPanelsTable[] = {{569, 0x86}, {0, 0}};

// ---------------------------------------------------------------------------
// File

bool update_file_new(AuthoringPopupMenu* p, MenuStateFlags flags) {
  // Item 102 depends on the library limit: with 19 libraries open it can still be chosen, with 20
  // it cannot. Item 768 ignores the limit but needs that no OLE object is present.
  const Situation s = situation(flags);
  set(p, 768, s.free && s.no_ole);
  set(p, 102, s.free && q().library_count() < kMaxLibraries);
  // The answer is not just informative: visit uses it to enable or grey this pop-up's entry in its
  // parent.
  return menu_any_enabled(p);
}

bool update_file_open(AuthoringPopupMenu* p, MenuStateFlags flags) {
  // Opening a library (104) needs an open piece and room below the limit, while 103 needs neither.
  const Situation s = situation(flags);
  set(p, 103, s.free && s.no_ole);
  set(p, 104, s.free && s.piece && q().library_count() < kMaxLibraries);
  // The six entries 121 to 126 share the condition of 103; those not present in the menu are
  // skipped.
  for (int id = 121; id <= 126; ++id) set(p, id, s.free && s.no_ole);
  return menu_any_enabled(p);
}

bool update_file_close(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  // A present OLE object is enough by itself, even with a blocking window open or no piece.
  // Otherwise both a piece and the absence of a blocking window are needed.
  const bool on = (s.free && s.piece) || !s.no_ole;
  set(p, 105, on);
  set(p, 106, on);
  return menu_any_enabled(p);
}

// ---------------------------------------------------------------------------
// Edit

bool update_ole_object(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  // The pop-up is rebuilt from nothing in each pass. Without this step every pass would append a
  // second set of items to the first.
  menu_delete_all(p);
  // Verbs, attributes and conversion concern a single object, so two selected objects switch them
  // off just as none does.
  const bool one_object = s.editor && q().editor_ole_selected_count() == 1;
  // Only verbs 1 and 2 have command ids of their own (750, 751); from 752
  // the ids belong to other commands, so further verbs are not offered.
  int verbs = one_object ? q().ole_verb_count() : 0;
  if (verbs > 2) verbs = 2;
  // Verb numbers start at 1 and map to ids by 749 + verb, so verb 1 gets 750 and verb 2 gets 751.
  for (int verb = 1; verb <= verbs; ++verb) {
    char name[kMenuTextMax + 1] = {};
    // A verb without a name is left out, but the others keep their ids: if verb 1 has no name,
    // verb 2 is still 751.
    if (!q().ole_verb_name(verb, name, sizeof name)) continue;
    if (MenuCommandItem* item = menu_new_command_item(749 + verb, name)) p->Append(item);
  }
  if (verbs > 0) {
    // The text "-" is what makes IsSeparator true; the id 0 carries no command.
    if (MenuCommandItem* item = menu_new_command_item(0, "-")) p->Append(item);
  }
  menu_append_bitmap_item(p, 151, "Attributes...", one_object, HBITMAP());
  menu_append_bitmap_item(p, 152, "Convert...", one_object, HBITMAP());
  // This command is looser than the others. In an unlocked editor one or more selected OLE objects
  // will do; elsewhere the front window must have an unlinked selection.
  bool make_static = false;
  if (s.editor)
    make_static = !s.locked && q().editor_ole_selected();
  else
    make_static = s.front && q().unlinked_selection(s.front);
  menu_append_bitmap_item(p, 153, "Make Static", make_static, HBITMAP());
  return menu_any_enabled(p);
}

// Every state starts as false, and one of four situations (editor, dialog, library, anything else)
// fills in what applies to it. The items are written together at the end, so a state that a branch
// leaves out greys its item instead of keeping the value of the last pass.
bool update_edit(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  menu_apply_enable_table(p, flags, kEditTable);
  const bool copyable = s.front && q().window_can_copy(s.front);
  bool undo = false, cut = false, copy = false, paste = false, special = false, clear = false, all = false;
  bool ole = false, links = false, find = false, again = false, props = false, props_again = false;
  if (s.editor) {
    const MenuEditorStates e = q().editor_states();
    const bool icons = q().icons_on_clipboard();
    const bool text = q().editor_text_editing();
    undo = e.can_undo;
    // Cutting and clearing change the contents and need an unlocked editor, while copying needs
    // only a selection.
    cut = e.has_selection && !s.locked;
    copy = e.has_selection;
    // Icons on the clipboard belong to a map, so they block pasting in the editor even when the
    // editor itself reports that it can paste.
    paste = e.can_paste && !s.locked && !icons;
    // A narrower case of paste: text being edited takes an ordinary paste only.
    special = paste && !text;
    clear = cut;
    all = e.has_objects;
    ole = q().editor_ole_selected();
    links = !s.locked && !text && q().ole_has_links() && q().ole_available();
    find = q().find_can_find();
    again = s.piece && q().find_can_find_again();
  } else if (s.dialog) {
    // The six low bits are asked in one go. An answer of 13, that is 1 + 4 + 8, enables undo, copy
    // and paste and leaves cut, clear and select all grey.
    const int32_t a = ask(s, 63);
    undo = a & 1;
    cut = a & 2;
    copy = a & 4;
    paste = a & 8;
    clear = a & 16;
    all = a & 32;
    // Of the dialog kinds only the calculation window can be searched.
    find = again = s.calc;
  } else {
    find = q().find_can_find();
    again = s.piece && q().find_can_find_again();
    // In front of a library the presentation window must not exist; for other windows that last
    // condition does not hold the item back.
    props = s.piece && s.no_ole && copyable && !(s.library ? q().sim_exists() : s.editor);
    props_again = props && q().chgprop_again();
    if (s.library) {
      undo = q().can_undo() || q().library_title_modified(s.front);
      cut = copy = clear = copyable;
      // While a library title is being edited the target is text, otherwise it is the icon list,
      // so the clipboard is asked for the matching kind.
      paste = q().library_title_editing(s.front) ? q().text_on_clipboard() : q().icons_on_clipboard();
      all = q().library_list_count(s.front) > 0;
      ole = copyable;
    } else {
      // Writes 128, 129 and 132 straight into the menu; the locals cut, copy and clear stay false
      // in this branch.
      menu_apply_enable_table(p, flags, kEditOtherTable);
      // Several parts of the program keep their own undo, and one of them having something to take
      // back is enough.
      undo = q().can_undo() || q().map_title_modified() || q().sim_can_undo_move() ||
             q().editor_states().can_undo;
      // An edited map title takes text and goes before the hand, which takes icons. With neither,
      // paste stays off.
      if (q().map_title_touched())
        paste = q().text_on_clipboard();
      else if (hand(s))
        paste = q().icons_on_clipboard();
      HWND map = q().current_map_window();
      // current_map_window can fall back to the topmost map, so the comparison makes sure that map
      // is also the active window before its icons can all be selected.
      all = map && q().active_window() == map && q().map_has_icons(map);
      ole = s.front && q().unlinked_selection(s.front) && s.no_ole;
    }
  }
  set(p, 127, undo);
  // In the remaining case the table above has already set these three items, and writing the false
  // locals here would grey them again.
  if (s.editor || s.dialog || s.library) {
    set(p, 128, cut);
    set(p, 129, copy);
    set(p, 132, clear);
  }
  set(p, 130, paste);
  set(p, 131, special);
  set(p, 133, all);
  set(p, 17, ole);
  set(p, 150, links);
  set(p, 136, find);
  set(p, 137, again);
  set(p, 134, props);
  set(p, 135, props_again);
  // Without OLE the item keeps whatever text it had.
  if (q().ole_available()) {
    char name[kMenuTextMax + 1] = {};
    // A failed query and an empty name are treated alike, so the item is not left without a text.
    if (!q().ole_object_name(name, sizeof name) || !name[0])
      std::snprintf(name, sizeof name, "%s", "&OLE Object");
    menu_set_text(p, 17, name);
  }
  return menu_any_enabled(p);
}

// ---------------------------------------------------------------------------
// View, Insert, Modify

bool update_view(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  menu_apply_enable_table(p, flags, kViewTable);
  // Both 0 and 1 are ruled out as icon numbers, so a positive test for any icon would not be
  // enough.
  const uint32_t icon = q().engine_icon();
  set(p, 140, (flags & MSF_FREE) && icon != 0 && icon != 1);
  // The check mark is constant; only whether the item can be chosen changes.
  check(p, 141, true);
  set(p, 141, s.piece && q().main_maximized() && q().sim_exists() && q().sim_over_menu());
  if (s.editor) {
    // With the editor current the toolbar, grid and snap items can be chosen at all times, and
    // their check marks carry the actual state.
    const bool toolbar = q().toolbar_visible();
    set(p, 142, true);
    check(p, 142, toolbar);
    set(p, 144, true);
    check(p, 144, q().editor_grid());
    set(p, 145, true);
    check(p, 145, q().editor_snap());
  } else {
    // The dialog itself decides whether a grid applies. The check mark depends on that answer too,
    // so an item that does not apply is not shown checked.
    const bool grid = s.dialog && (ask(s, 0x400) & 0x400);
    set(p, 144, grid);
    check(p, 144, grid && q().editor_grid());
    // A hidden toolbar is brought back here too: whenever Floating Panels
    // could be chosen, not only while it shows.
    const bool toolbar = q().toolbar_visible();
    // Both bits are required, so the masked value is compared with the whole mask; a plain
    // non-zero test would accept either one alone.
    const MenuStateFlags free_piece = MenuStateFlags(MSF_FREE | MSF_PIECE);
    set(p, 142, toolbar || (flags & free_piece) == free_piece);
    check(p, 142, toolbar);
    // Outside the editor, snapping applies only while the presentation is paused and its window is
    // in front.
    const bool snap = q().paused() && s.kind == WK_PRESENTATION;
    set(p, 145, snap);
    check(p, 145, snap && q().editor_snap());
  }
  return menu_any_enabled(p);
}

bool update_insert(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  const bool in_hand = hand(s);
  set(p, 147, in_hand);
  set(p, 148, s.free && s.editor);
  set(p, 149, s.editor && !s.locked && !q().editor_text_editing() && q().ole_available());
  // The plug-in categories after the separator that follows 149.
  const int index = p->MenuContainer::IndexOf(p->Find(149));
  // Items between 149 and the separator keep their states; only what follows the separator is a
  // category.
  bool after_separator = false;
  // Positions are 1-based and 0 means not found, so a menu without 149 skips the loop. With 149 at
  // position 3 and a separator at 4, the items from 5 to Count() are set.
  for (int i = index + 1; index > 0 && i <= p->Count(); ++i) {
    MenuItem* item = p->ItemAt(i);
    if (!after_separator) {
      if (item->IsSeparator()) after_separator = true;
      continue;
    }
    item->SetEnabled(in_hand);
  }
  return menu_any_enabled(p);
}

bool update_modify_icon(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  menu_apply_enable_table(p, flags, kIconTable);
  // Passing 0 makes the piece's root count as no icon when the presentation is in front.
  const uint32_t icon = menu_current_icon(0);
  // Zero is carried along the chain: no icon gives no parent, and no parent gives type 0, without
  // asking the store about id 0.
  const uint32_t parent = icon ? q().icon_parent(icon) : 0;
  // Items 252 and 253 depend on what the icon hangs under and not on its own type: a decision for
  // 252, an interaction for 253.
  const int parent_type = parent ? q().icon_type(parent) : 0;
  const int type = icon ? q().icon_type(icon) : 0;
  set(p, 251, icon != 0);
  set(p, 252, s.free && parent_type == ND_DECISION);
  set(p, 253, s.free && parent_type == ND_INTERACTION);
  set(p, 255,
      (icon && (type == ND_DISPLAY || type == ND_ERASE || type == ND_INTERACTION || type == ND_FRAMEWORK ||
                type == ND_SPRITE)) ||
          s.editor || s.kind == kKindEraseDialog);
  set(p, 259, icon && (q().icon_in_library(icon) || q().icon_library_linked(icon)));
  return menu_any_enabled(p);
}

// The flags decide everything here; no further question is asked.
bool update_modify_file(AuthoringPopupMenu* p, MenuStateFlags flags) {
  menu_apply_enable_table(p, flags, kModFileTable);
  return menu_any_enabled(p);
}

bool update_modify(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  set(p, 2, s.piece && child_update(2, p, flags));
  set(p, 3, s.piece && s.free && child_update(3, p, flags));
  // Inside the editor these items act on drawn objects and need it unlocked, apart from 250.
  // Outside it grouping applies to map icons, so dialogs and libraries are excluded and the
  // object-only items are switched off explicitly.
  if (s.editor) {
    const MenuEditorStates e = q().editor_states();
    set(p, 250, s.kind == WK_PRESENTATION && q().editor_single_image());
    set(p, 264, !s.locked);
    set(p, 265, e.can_group && !s.locked);
    set(p, 266, e.can_ungroup && !s.locked);
    set(p, 267, e.any_selected && !s.locked);
    set(p, 270, e.any_selected && !s.locked);
  } else {
    set(p, 265, !s.dialog && !s.library && q().map_can_group());
    set(p, 266, !s.dialog && !s.library && q().map_can_ungroup());
    set(p, 250, false);
    set(p, 267, false);
    set(p, 270, false);
    set(p, 264, s.kind == WK_PRESENTATION);
  }
  // The mark follows the palette window itself and is set even when the item is grey.
  check(p, 264, open_kind(kKindAlignPalette));
  return menu_any_enabled(p);
}

// ---------------------------------------------------------------------------
// Text

// Which text pop-ups are available in front of what.
struct TextAvail {
  // All four start as false, so a branch of text_avail names only the pop-ups it allows.
  bool style = false;
  bool align = false;
  bool font = false;
  bool size = false;
};

// The first matching situation wins, in the order calculation window, dialog, editor, entry field.
// Only the editor offers alignment.
TextAvail text_avail(const Situation& s) {
  TextAvail a;
  if (s.calc) {
    a.font = a.size = true;
  } else if (s.dialog) {
    // 0x9C0 is 0x800 + 0x100 + 0x80 + 0x40. An answer of 0xC0 gives font and size but no style;
    // the 0x800 bit is used by update_text, which puts the same question.
    const int32_t e = ask(s, 0x9C0);
    a.style = e & 0x100;
    a.font = e & 0x40;
    a.size = e & 0x80;
  } else if (s.editor) {
    a.style = a.align = a.font = a.size = !s.locked;
  } else if (q().entry_shown()) {
    a.style = a.font = a.size = true;
  }
  return a;
}

// A dialog answers for itself through the given bit; for other windows the test is whether
// something with text attributes is present. Callers pass the same bit twice, once as the question
// and once as the test.
bool text_items_on(const Situation& s, int32_t question, int32_t bit) {
  if (s.dialog) return ask(s, question) & bit;
  return s.calc || s.editor || q().entry_shown();
}

bool update_font(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  // Enabling and unchecking cover the whole list first, so nothing is left over from the previous
  // pass when a single font is marked below.
  menu_enable_all(p, text_items_on(s, 64, 0x40));
  menu_check_all(p, false);
  TextAttrSnapshot snap;
  if (menu_text_attributes(&snap) & TAS_FONT) {
    // Fonts are matched by item text, ignoring case, and the loop stops at the first match so that
    // at most one item is checked. GetText answers null for an empty text, which must not reach
    // the comparison.
    for (MenuItem* item : p->items()) {
      const char* text = item->GetText();
      if (text && str_compare_nocase(text, snap.font) == 0) {
        item->SetChecked(true);
        break;
      }
    }
  }
  return menu_any_enabled(p);
}

bool update_size(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  TextAttrSnapshot snap;
  const uint32_t known = menu_text_attributes(&snap);
  // The list is built before it is enabled, because menu_enable_all can reach only items that
  // exist by then. An unknown font is passed as null and an unknown size as 0.
  menu_build_sizes(p, (known & TAS_FONT) ? snap.font : nullptr, (known & TAS_SIZE) ? snap.size : 0);
  menu_enable_all(p, text_items_on(s, 128, 0x80));
  return menu_any_enabled(p);
}

bool update_style(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  const bool entry = q().entry_shown();
  const bool on = s.dialog ? (ask(s, 256) & 0x100) != 0 : (s.editor || entry);
  menu_enable_all(p, on);
  menu_check_all(p, false);
  // The entry field does not offer 475 and 476, so they are taken back after the general enabling
  // above; the order must stay.
  if (entry) {
    set(p, 475, false);
    set(p, 476, false);
  }
  TextAttrSnapshot snap;
  const uint32_t mask = menu_text_attributes(&snap);
  if (mask & TAS_STYLE_BITS) {
    // Bits the mask does not vouch for are dropped, so an unknown style is not shown as checked.
    const int style = snap.style & static_cast<int>(mask & TAS_STYLE_BITS);
    // Plain (471) is checked only when the style word is 0 and, outside the entry field, all style
    // bits are known. With style 0 and a partial mask nothing is checked, as plain would claim too
    // much. A fully known style of 0x3 checks 472 and 473.
    if (snap.style != 0 || (!entry && (mask & TAS_STYLE_BITS) != TAS_STYLE_BITS)) {
      check(p, 472, style & 0x1);
      check(p, 473, style & 0x2);
      check(p, 474, style & 0x4);
      // 475 and 476 exclude each other; if both bits are set, 0x20 wins.
      if (style & 0x20)
        check(p, 475, true);
      else if (style & 0x40)
        check(p, 476, true);
    } else {
      check(p, 471, true);
    }
  }
  return menu_any_enabled(p);
}

bool update_alignment(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  menu_enable_all(p, s.editor && !q().entry_shown());
  menu_check_all(p, false);
  TextAttrSnapshot snap;
  // The four alignments map to 479 to 482, so alignment 2 checks 481. Without the range test
  // another value would mark an unrelated item.
  if ((menu_text_attributes(&snap) & TAS_ALIGN) && snap.alignment >= 0 && snap.alignment <= 3)
    check(p, 479 + snap.alignment, true);
  return menu_any_enabled(p);
}

bool update_text(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  menu_apply_enable_table(p, flags, kTextTable);
  // Clears all marks first; the branches below then check only what applies in front of the
  // current window.
  menu_check_all(p, false);
  const TextAvail a = text_avail(s);
  // Set for calculation windows and dialogs, where item 489 stays off even with a piece open.
  bool define_off = false;
  if (s.calc) {
    define_off = true;
  } else if (s.dialog) {
    const int32_t e = ask(s, 0x9C0);
    set(p, 484, e & 0x800);
    check(p, 484, e & 0x1000);
    define_off = true;
  } else if (s.editor) {
    const bool on = !s.locked;
    set(p, 483, on);
    set(p, 484, on);
    set(p, 485, on);
    set(p, 488, on);
    set(p, 487, q().editor_text_editing() && q().editor_text_selected());
    TextAttrSnapshot snap;
    // One attribute is asked at a time because the answer comes back in the shared style word. The
    // item is checked only if the returned mask confirms the question and the matching style bit
    // is set.
    check(p, 483, (q().editor_selection_attrs(0x400, &snap) & 0x400) && (snap.style & 0x1));
    // The snapshot is emptied before the next question, so a style left from the last one cannot
    // be mistaken for an answer.
    snap = TextAttrSnapshot{};
    check(p, 484, (q().editor_selection_attrs(0x20000, &snap) & 0x20000) && (snap.style & 0x4));
    snap = TextAttrSnapshot{};
    check(p, 485, (q().editor_selection_attrs(0x40000000, &snap) & 0x40000000) && (snap.style & 0x2));
  } else if (q().entry_shown()) {
    const bool aa = q().entry_antialiased();
    set(p, 484, aa);
    check(p, 484, aa);
  }
  set(p, 1, a.font && child_update(1, p, flags));
  set(p, 2, a.size && child_update(2, p, flags));
  set(p, 3, a.style && child_update(3, p, flags));
  set(p, 4, a.align && child_update(4, p, flags));
  set(p, 489, s.piece && !define_off);
  // Follows the styles window being open, whichever branch was taken above.
  check(p, 488, open_kind(kKindStyles));
  return menu_any_enabled(p);
}

// ---------------------------------------------------------------------------
// Control, Morxs, Window, Help

bool update_control(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  const bool sim = q().sim_exists();
  set(p, 559, s.piece && s.free && s.no_ole && nonempty(q().piece_root()) && sim);
  // The item serves as a switch: it reads Pause only while a presentation exists and is running,
  // and Play both when there is none and when it is paused. The tab sets off the shortcut text.
  menu_set_text(p, 560, sim && !q().paused() ? "&Pause\tCtrl+P" : "&Play\tCtrl+P");
  menu_apply_enable_table(p, flags, kControlTable);
  return menu_any_enabled(p);
}

bool update_morxs(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  set(p, 566, s.piece && s.free);
  set(p, 567, q().spell_can_check() && !(s.dialog && !s.editor));
  set(p, 568, s.piece && s.no_ole && s.free && nonempty(root_of(s)));
  // Everything after 568 is treated as a tool added to the menu. If 568 is missing the position is
  // 0 and the loop below does not run.
  const int after = p->MenuContainer::IndexOf(p->Find(568));
  for (int i = after + 1; after > 0 && i <= p->Count(); ++i) {
    MenuItem* item = p->ItemAt(i);
    if (Submenu* sub = item->GetSubmenu()) {
      bool any = false;
      for (MenuItem* tool : sub->items()) {
        const int answer = q().tool_item_enabled(tool->id());
        // A negative answer means the tool has no opinion and the item keeps its state; 0 greys it
        // and a positive answer enables it.
        if (answer >= 0) tool->SetEnabled(answer != 0);
        // Items left as they were count too if they are enabled, but a separator does not, so a
        // pop-up with nothing but separators is greyed.
        any = any || (tool->enabled() && !tool->IsSeparator());
      }
      item->SetEnabled(any);
    } else if (!item->IsSeparator()) {
      const int answer = q().tool_item_enabled(item->id());
      if (answer >= 0) item->SetEnabled(answer != 0);
    }
  }
  return menu_any_enabled(p);
}

bool update_panels(AuthoringPopupMenu* p, MenuStateFlags flags) {
  menu_apply_enable_table(p, flags, kPanelsTable);
  check(p, 569, open_kind(kKindControlPanel));
  return menu_any_enabled(p);
}

bool update_inspectors(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  // The four inspectors need an unlocked editor, and 575 also more than 2 screen bits. Outside the
  // editor only 575 can apply, when a dialog asks for it.
  if (s.editor) {
    set(p, 572, !s.locked);
    set(p, 573, !s.locked);
    set(p, 574, !s.locked);
    set(p, 575, !s.locked && q().screen_bits() > 2);
  } else {
    set(p, 575, s.dialog && (ask(s, 512) & 0x200));
    set(p, 572, false);
    set(p, 573, false);
    set(p, 574, false);
  }
  // The marks for the four inspectors follow their open windows and are independent of the
  // enabling above.
  check(p, 572, open_kind(6));
  check(p, 573, open_kind(7));
  check(p, 574, open_kind(8));
  check(p, 575, open_kind(9));
  return menu_any_enabled(p);
}

// Tests for content and not for enabled items. A missing pop-up, an empty one and one with
// separators only all give false.
bool has_items(AuthoringPopupMenu* p, int id) {
  AuthoringPopupMenu* c = child(p, id);
  if (!c) return false;
  for (MenuItem* item : c->items())
    if (!item->IsSeparator()) return true;
  return false;
}

// Pop-ups 6, 7 and 8 are judged by content through has_items. This works because visit runs nested
// procedures first, so the window lists of 6 and 8 are already rebuilt when this runs.
bool update_window(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  menu_apply_enable_table(p, flags, kWindowTable);
  check(p, 576, open_kind(204));
  check(p, 577, open_kind(WK_PRESENTATION));
  check(p, 579, open_kind(144));
  check(p, 580, open_kind(141));
  check(p, 581, open_kind(kKindButtons));
  check(p, 582, open_kind(168));
  check(p, 583, open_kind(200));
  // An open library can stand in for a piece for items 2 and 583. Pop-up 2 also stays reachable
  // under a blocking window if a dialog in front accepts it and the editor is not current.
  const bool libraries = q().library_count() > 0;
  set(p, 1, s.piece && child_update(1, p, flags));
  set(p, 2,
      (s.piece || libraries) && (s.free || (!s.editor && s.dialog && (ask(s, 512) & 0x200))) &&
          child_update(2, p, flags));
  set(p, 6, s.piece && s.free && has_items(p, 6));
  set(p, 7, s.free && has_items(p, 7));
  set(p, 8, s.piece && s.free && has_items(p, 8));
  set(p, 581, s.piece && (s.free || s.kind == kKindButtons));
  set(p, 582, s.piece && s.free);
  set(p, 583, (s.piece || libraries) && !q().editor_editing() && s.free && nonempty(root_of(s)));
  return menu_any_enabled(p);
}

// Window > Design and Window > Calculation list the open windows afresh
// each time the menu opens.
bool update_design(AuthoringPopupMenu* p, MenuStateFlags) {
  // The list must be built before the return, since a window opened or closed since the last pass
  // changes whether anything is enabled.
  menu_build_window_list(p, WK_MAP, MENU_DESIGN_FIRST);
  return menu_any_enabled(p);
}

bool update_calculation(AuthoringPopupMenu* p, MenuStateFlags) {
  menu_build_window_list(p, WK_CALC_EDITOR, MENU_CALC_FIRST);
  return menu_any_enabled(p);
}

bool update_help(AuthoringPopupMenu* p, MenuStateFlags) {
  // Help does not depend on any state, so the flags are ignored.
  for (int id : {734, 735, 737, 738, 739, 740, 741, 742, 743, 745}) set(p, id, true);
  return menu_any_enabled(p);
}

// Post-order over one pop-up: nested pop-ups first, then the pop-up itself;
// each pop-up's entry in its parent follows what its procedure answered.
void visit(AuthoringPopupMenu* popup, MenuStateFlags flags, bool waiting) {
  // Walks a copy, because procedures may rebuild lists while the walk is under way. The copied
  // pointers are not owned, so a nested procedure may replace its own items but must not destroy
  // those of its parent.
  for (MenuItem* item : std::vector<MenuItem*>(popup->items())) {
    if (auto* sub = dynamic_cast<AuthoringPopupMenu*>(item->GetSubmenu())) visit(sub, flags, waiting);
  }
  // A pop-up without a procedure keeps its entry as it is, although the pop-ups inside it have
  // been visited.
  if (!popup->update) return;
  const bool any = popup->update(popup, flags);
  // While the wizard waits the entry is greyed whatever the answer, yet the items inside still
  // have their states brought up to date.
  popup->SetEnabled(any && !waiting);
}

}  // namespace

// Hands out the live table, so a caller can replace single callbacks and leave the others.
// menu_reset_queries puts the whole set back.
MenuQueries& menu_queries() {
  return g_queries;
}

void menu_reset_queries() {
  g_queries = default_queries();
}

bool menu_blocking_window_open() {
  return q().blocking();
}

HWND menu_front_window() {
  return q().front();
}

// Builds the flags from live answers. Without an open piece only MSF_ALWAYS and possibly MSF_FREE
// are set, so every other flag implies a piece.
MenuStateFlags menu_state_flags() {
  MenuStateFlags f = MSF_ALWAYS;
  if (!q().blocking() && !q().ole_active()) f |= MSF_FREE;
  if (!q().piece_open()) return f;
  f |= MSF_PIECE;
  if (q().editor_current() && !q().editor_locked()) f |= MSF_EDITOR_UNLOCKED;
  if (q().file_has_selection(q().current_map_window())) f |= MSF_MAP_SELECTION;
  if (q().start_flag()) f |= MSF_START_FLAG;
  if (menu_current_icon(0)) f |= MSF_CURRENT_ICON;
  if (nonempty(q().piece_root())) f |= MSF_ROOT_NONEMPTY;
  // Means "no unlocked editor": a locked editor sets it too. It has to come after the test that
  // sets MSF_EDITOR_UNLOCKED, and with a piece open exactly one of the two is set.
  if (!(f & MSF_EDITOR_UNLOCKED)) f |= MSF_NOT_EDITOR;
  return f;
}

// Tries the sources in a fixed order: the editor's icon, the presentation in front of the active
// main window, then the active map or library. The answer is 0 when none applies.
uint32_t menu_current_icon(int keep_root) {
  if (!q().piece_open()) return 0;
  if (q().editor_current()) return q().editor_icon();
  HWND front = menu_front_window();
  if (q().main_active() && front && q().kind(front) == WK_PRESENTATION) {
    // Objects selected in the presentation go before the icon the engine is at.
    uint32_t icon = q().sim_selection_icon();
    if (!icon) icon = q().engine_icon();
    // The root is hidden unless keep_root is set, so commands on an icon are not offered for the
    // piece's root.
    if (!keep_root && icon == q().piece_root()) return 0;
    return icon;
  }
  HWND active = q().active_window();
  if (!active) return 0;
  // Maps and libraries give an icon through their single-selection queries, which keep their
  // selections separately.
  if (active == q().current_map_window()) return q().single_selection(active);
  if (q().is_library(active)) return q().library_single_selection(active);
  return 0;
}

// Fills the snapshot and returns a mask of the fields that hold an answer; callers must test the
// mask before using a field. A null snapshot or the lack of a text source gives 0.
uint32_t menu_text_attributes(TextAttrSnapshot* snapshot) {
  if (!snapshot) return 0;
  *snapshot = TextAttrSnapshot{};
  HWND front = menu_front_window();
  const int kind = front ? q().kind(front) : 0;
  if (kind == kKindCalc) {
    // The starting size of 8 stands if the query fails without changing it, so font and size are
    // always reported as known here.
    int points = 8;
    if (!q().calc_font(snapshot->font, sizeof snapshot->font, &points))
      std::snprintf(snapshot->font, sizeof snapshot->font, "%s", "MS Sans Serif");
    snapshot->font[sizeof snapshot->font - 1] = 0;
    snapshot->size = static_cast<int16_t>(points);
    return TAS_FONT | TAS_SIZE;
  }
  if (is_dialog_kind(kind)) {
    const uint32_t mask = static_cast<uint32_t>(q().dialog_text_style(front, snapshot));
    // A dialog may fill the whole name field: it is read only up to its end.
    snapshot->font[sizeof snapshot->font - 1] = 0;
    return mask;
  }
  if (q().entry_shown()) {
    const uint32_t mask = q().entry_attrs(snapshot);
    snapshot->font[sizeof snapshot->font - 1] = 0;
    return mask;
  }
  if (q().editor_current()) {
    // The editor copies its font field byte by byte, so the terminator written next is needed
    // before the name is compared with menu texts.
    const uint32_t mask = q().editor_selection_attrs(0x4003FF7F, snapshot);
    snapshot->font[sizeof snapshot->font - 1] = 0;
    return mask;
  }
  return 0;
}

// Refreshes the flags kept in the bar without touching item states; without a bar it does nothing.
void menu_compute_flags() {
  if (AuthoringMenuBar* bar = menu_current_bar()) bar->ComputeFlags();
}

// The way into a full pass. It does nothing inside a running pass, before the menu system is built
// or without a bar, so callers need not check for these.
void menu_update_states() {
  if (g_in_pass || !menu_system_built()) return;
  AuthoringMenuBar* bar = menu_current_bar();
  if (!bar) return;
  g_in_pass = true;
  bar->UpdateStates();
  g_in_pass = false;
}

// Counts runs of UpdateStates, so a call that menu_update_states turned away does not add to it.
int menu_update_pass_count() {
  return g_passes;
}

bool menu_update_file(AuthoringPopupMenu* p, MenuStateFlags flags) {
  const Situation s = situation(flags);
  // The table comes first because some of its items are set again below, and the last write
  // counts.
  menu_apply_enable_table(p, flags, kFileTable);
  set(p, 1, s.free && child_update(1, p, flags));
  set(p, 2, s.free && child_update(2, p, flags));
  set(p, 3, s.free && child_update(3, p, flags));
  // Saving asks about the file that belongs to the front window, so a read-only library in front
  // blocks it even if the piece can be written.
  const bool save = s.free && s.piece && !q().read_only(s.front) && s.no_ole;
  set(p, 107, save);
  set(p, 108, s.free && s.piece && s.no_ole);
  set(p, 109, s.free && s.piece && s.no_ole);
  set(p, 110, save);
  set(p, 111, s.piece && ((s.editor && !s.locked) || s.library || hand(s)));
  // Items 112 and 114 need an icon window, a map or a library, in front; an open piece is not
  // enough.
  const bool map_kind = s.kind == WK_MAP || s.kind == WK_LIBRARY;
  set(p, 112, s.piece && s.no_ole && map_kind && nonempty(root_of(s)));
  set(p, 113, s.free && s.piece && s.no_ole);
  set(p, 114, s.piece && s.no_ole && map_kind && q().window_can_copy(s.front));
  set(p, 115, s.no_ole && s.free);
  set(p, 118, s.piece && s.no_ole);
  return menu_any_enabled(p);
}

// The procedures from here to menu_update_help live in the unnamed namespace, and these functions
// make them callable from other source files.
bool menu_update_edit(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_edit(p, flags);
}
bool menu_update_view(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_view(p, flags);
}
bool menu_update_insert(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_insert(p, flags);
}
bool menu_update_modify(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_modify(p, flags);
}
bool menu_update_text(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_text(p, flags);
}
bool menu_update_control(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_control(p, flags);
}
bool menu_update_morxs(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_morxs(p, flags);
}
bool menu_update_window(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_window(p, flags);
}
bool menu_update_help(AuthoringPopupMenu* p, MenuStateFlags flags) {
  return update_help(p, flags);
}

void menu_install_updates(AuthoringMenuBar* bar) {
  struct Install {
    // A 1-based position in the bar, whereas sub is the id of an item inside that pop-up, with 0
    // meaning the top pop-up itself.
    int menu;
    int sub;
    MenuUpdateProc proc;
  };
  // For example {2, 17} takes the second pop-up of the bar, finds its item 17 and attaches
  // update_ole_object to the pop-up there. Moving a top-level menu therefore means changing the
  // first column.
  static constexpr Install kInstall[] = {
      {1, 0, menu_update_file},   {1, 1, update_file_new},     {1, 2, update_file_open},
      {1, 3, update_file_close},  {2, 0, menu_update_edit},    {2, 17, update_ole_object},
      {3, 0, menu_update_view},   {4, 0, menu_update_insert},  {5, 0, menu_update_modify},
      {5, 2, update_modify_icon}, {5, 3, update_modify_file},  {6, 0, menu_update_text},
      {6, 1, update_font},        {6, 2, update_size},         {6, 3, update_style},
      {6, 4, update_alignment},   {7, 0, menu_update_control}, {8, 0, menu_update_morxs},
      {9, 0, menu_update_window}, {9, 1, update_panels},       {9, 2, update_inspectors},
      {9, 6, update_design},      {9, 8, update_calculation},  {10, 0, menu_update_help},
  };
  for (const Install& i : kInstall) {
    MenuItem* top = bar->ItemAt(i.menu);
    auto* popup = top ? dynamic_cast<AuthoringPopupMenu*>(top->GetSubmenu()) : nullptr;
    if (popup && i.sub) popup = child(popup, i.sub);
    // Entries that do not resolve are skipped, so a bar with fewer menus still gets its
    // procedures. A pop-up object made later has no procedure until this runs again.
    if (popup) popup->update = i.proc;
  }
}

// The order matters: adoption makes the pop-up objects the procedures are attached to. If adoption
// stops part way, the pop-ups already built are kept and get their procedures, and the answer is
// still true.
bool AuthoringMenuBar::Setup() {
  AdoptWindowMenu();
  menu_install_updates(this);
  menu_build_fonts();
  menu_read_panel_settings();
  return true;
}

// Stores the result in the bar, from where UpdateStates hands the same value to every procedure of
// the pass.
void AuthoringMenuBar::ComputeFlags() {
  flags = menu_state_flags();
}

void AuthoringMenuBar::UpdateStates() {
  ++g_passes;
  ComputeFlags();
  // Read once, so all pop-ups of a pass are treated alike.
  const bool waiting = q().wizard_waiting();
  // A copy again, in case a procedure changes the bar's list. Entries that are not authoring
  // pop-ups are passed over.
  for (MenuItem* item : std::vector<MenuItem*>(items())) {
    if (auto* popup = dynamic_cast<AuthoringPopupMenu*>(item->GetSubmenu())) visit(popup, flags, waiting);
  }
}
