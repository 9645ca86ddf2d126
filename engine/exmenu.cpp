// The running piece's menus: the engine module, its commands and shortcuts.
#include "engine/exmenu.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "display/screen_w.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/jmpcrs.h"
#include "engine/keynames.h"
#include "engine/smenu.h"
#include "engine/smenu_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/set.h"
#include "frame/str.h"
#include "frame/wndpt.h"
#include "shell/about.h"
#include "shell/tbar.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/title.h"
#include "text/match.h"

namespace {

// Settings in the root icon's type area.
constexpr IconAttrKey kTitleBar = nd_attr_key(2, 0, 1, 0x02);
constexpr IconAttrKey kMenuBar = nd_attr_key(2, 0, 2, 0x04);
constexpr IconAttrKey kSizeKind = nd_attr_key(2, 0, 4, 0xF0);
constexpr IconAttrKey kOverlay = nd_attr_key(2, 1, 6, 0x40);
constexpr IconAttrKey kExtra = nd_attr_key(2, 10, 3, 0x08);

// The state of the running piece's menus, shared by the module's messages and the ex_menu
// functions. EM_INIT and EM_RESTORE fill it, and exmenu_shutdown sets it back to its defaults.
struct Menus {
  std::unique_ptr<MenuModel> model;
  int attached = 0;
  // The record in which save keeps the numbers of the bar's menus; 0 means there is none.
  uint16_t record = 0;
  // Root icon settings read at EM_INIT. They travel in the saved state, so a restore takes them
  // from there and not from the icon.
  int32_t bar = 0, extra = 0;
  int32_t overlay = 1;  // as the bar was last shown or hidden
};
Menus g_m;

IconId root_icon() {
  return nd_make_id(ex_running_file(), 1);
}

// Menus and items are numbered by their icon's number within the running file, and this turns such
// a number back into an icon id. Callers keep numbers from 30000 up away from icon lookups, as
// those do not stand for icons.
IconId icon_of(int number) {
  return nd_make_id(ex_running_file(), static_cast<uint32_t>(number));
}

void menu_title(IconId icon, char* out, int size) {
  nd_get_title(icon, out, size);
  mt_strip_escapes(out);
}

void redraw() {
  smenu_redraw(g_m.model.get());
}

// Whether the presentation window has been shown (and not destroyed):
// it outlives the pieces a jump runs in it, so each new model goes into
// its bar when the piece shows a menu bar.
bool g_window_shown = false;

// The new model goes into the bar when the piece shows it (show_bar).
void reset_model() {
  // The bar has to let go of the old model first, because the assignment below destroys it.
  if (g_m.attached) smenu_detach(g_m.model.get(), win::HWND{});
  g_m.attached = 0;
  g_m.model = smenu_create(ex_menu_command);
}

int overlay_setting() {
  return nd_get_attr(root_icon(), kOverlay);
}

void add_default_menu() {
  // The check for the File menu makes a second call harmless, so the menu is not entered twice.
  if (!g_m.model || smenu_has_item(g_m.model.get(), EXMENU_FILE)) return;
  char file_text[64] = {}, quit_text[64] = {};
  str_load_resource(file_text, sizeof file_text, 51, 0);
  str_load_resource(quit_text, sizeof quit_text, 52, 0);
  auto file = smenu_create(ex_menu_command);
  smenu_append(file.get(), EXMENU_QUIT, 0, quit_text, EXMENU_QUIT_KEY, nullptr);
  smenu_append(g_m.model.get(), EXMENU_FILE, 0, file_text, 0, std::move(file));
  redraw();
}

void show_bar() {
  // A hidden bar is always passed as an overlay: bar 0 gives (0, 1) whatever the setting, while
  // bar 1 with the setting off gives (1, 0).
  ex_show_menu_bar(g_m.bar ? 1 : 0, overlay_setting() || !g_m.bar);
}

// A window that fills the screen keeps the authoring toolbar away while
// the piece runs in it.
void keep_toolbar_away(int away) {
  if (scr_window() && wnd_presentation_fills_screen()) tbar_allow(away ? 0 : 1);
}

// Appends the interaction's menu responses in sibling order, or only the perpetual ones when all
// is 0. Each item carries its response's icon number, which ex_menu_command later turns back into
// the response.
void fill(MenuModel* pulldown, IconId interaction, int all) {
  for (IconId r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    if (ex_response_type(r) != ANS_MENU) continue;
    if (!all && !nd_get_attr(r, RO_PERPETUAL)) continue;
    char text[256];
    menu_title(r, text, sizeof text);
    // An item starts greyed when its title begins with a bracket or its response is not active;
    // ex_menu_enable_item keeps to the same bracket rule.
    const uint16_t flags = text[0] == '(' || !ex_response_active(r) ? SMENU_GREYED : 0;
    smenu_append(pulldown, static_cast<int>(nd_id_number(r)), flags, text, ex_menu_shortcut(r), nullptr);
  }
}

// A saved list entry names a menu this piece can show.
bool usable_number(int number) {
  // These two menus have no icon behind them, so they are accepted before the icon checks.
  if (number == EXMENU_FILE || number == SMENU_SYSTEM_ITEM) return true;
  const IconId icon = icon_of(number);
  return number > 0 && number < 30000 && nd_is_valid_icon(icon) && nd_icon_type(icon) == ND_INTERACTION;
}

}  // namespace

// The list is a 16-bit count followed by that many 16-bit numbers, so three menus take 2 + 2 * 3 =
// 8 bytes. Null or too short input counts as 0 and gives an empty list.
std::vector<uint16_t> exmenu_saved_numbers(const uint8_t* bytes, uint32_t size) {
  std::vector<uint16_t> numbers;
  const uint32_t count = bytes && size >= 2 ? le_get16(bytes) : 0;
  // A list whose count does not match its bytes is damaged: nothing of it
  // is trusted.
  if (size == 2 + 2 * count)
    for (uint32_t k = 0; k < count; ++k) numbers.push_back(le_get16(bytes + 2 + 2 * k));
  return numbers;
}

namespace {

int restore(EngineMessage* m) {
  // The state is checked before anything in g_m changes, so a refused state leaves the present
  // menus alone. The offsets read below are those write_state uses.
  if (!m->state || m->state_length != EXMENU_STATE_LENGTH || le_get16s(m->state) != EXMENU_STATE_TAG)
    return EX_ERR_STATE_LENGTH;
  g_m.record = le_get16(m->state + 2);
  g_m.bar = static_cast<int32_t>(le_get32(m->state + 4));
  g_m.extra = static_cast<int32_t>(le_get32(m->state + 8));
  uint32_t size = 0;
  win::HGLOBAL h = g_m.record ? exrec_read_copy(g_m.record, &size) : nullptr;
  if (!h) return 8;
  // The size is capped at that of the memory block, so the parser does not read past it. The
  // numbers are copied into the vector, which lets the block be freed before they are used.
  const std::vector<uint16_t> numbers =
      exmenu_saved_numbers(static_cast<const uint8_t*>(mem_deref(h)), std::min(size, mem_get_size(h)));
  mem_free(h);
  // The new model has to exist before show_bar hands it to the bar. The menus are then added in
  // their saved order.
  reset_model();
  show_bar();
  for (const uint16_t n : numbers) {
    // A number whose icon is gone or is no longer an interaction is passed over, and the remaining
    // menus are still restored.
    if (!usable_number(n)) continue;
    if (n == EXMENU_FILE)
      add_default_menu();
    else if (n == SMENU_SYSTEM_ITEM)
      smenu_add_system_item(g_m.model.get());
    else
      ex_menu_add_interaction(icon_of(n));
  }
  return 0;
}

void write_state(EngineMessage* m) {
  le_put16(m->state, static_cast<uint16_t>(EXMENU_STATE_TAG));
  le_put16(m->state + 2, g_m.record);
  le_put32(m->state + 4, static_cast<uint32_t>(g_m.bar));
  le_put32(m->state + 8, static_cast<uint32_t>(g_m.extra));
  m->state_length = EXMENU_STATE_LENGTH;
}

int save(EngineMessage* m) {
  if (!m->state || m->state_length < EXMENU_STATE_LENGTH) return EX_ERR_STATE_LENGTH;
  write_state(m);
  // Room for the count, which is written once the loop has added the numbers. Only the bar's own
  // menus are listed; restore builds their pulldowns again from the icons.
  std::vector<uint8_t> bytes(2);
  if (g_m.model)
    for (const SmenuItem& item : g_m.model->items) {
      bytes.resize(bytes.size() + 2);
      le_put16(bytes.data() + bytes.size() - 2, static_cast<uint16_t>(item.number));
    }
  le_put16(bytes.data(), static_cast<uint16_t>((bytes.size() - 2) / 2));
  return exrec_put_bytes(g_m.record, bytes.data(), static_cast<uint32_t>(bytes.size())) ? 8 : 0;
}

void edit_notice(uint32_t kind) {
  MenuModel* model = g_m.model.get();
  if (!model) return;
  if (kind == EX_EDIT_ICONS_DELETED) {
    // The numbers are gathered first and removed after the loop, because removing a menu while the
    // loop walks model->items would invalidate its iterator.
    std::vector<int> gone;
    for (SmenuItem& item : model->items) {
      if (item.number >= 30000) continue;
      if (!nd_is_valid_icon(icon_of(item.number))) {
        gone.push_back(item.number);
        continue;
      }
      if (!item.pulldown) continue;
      std::erase_if(item.pulldown->items, [](const SmenuItem& i) {
        return i.number < 30000 && !nd_is_valid_icon(icon_of(i.number));
      });
      // The items were erased straight from the vector, so the pulldown's layout is worked out
      // again here.
      smenu_layout(item.pulldown.get());
    }
    for (const int n : gone) smenu_remove(model, n);
    redraw();
  } else if (kind == EX_EDIT_TITLE_CHANGED) {
    // Every menu and item takes its icon's present title.
    for (SmenuItem& item : model->items) {
      if (item.number >= 30000) continue;
      char text[256];
      if (nd_is_valid_icon(icon_of(item.number))) {
        menu_title(icon_of(item.number), text, sizeof text);
        smenu_rename(model, item.number, text);
      }
      if (!item.pulldown) continue;
      for (SmenuItem& inner : item.pulldown->items) {
        if (inner.number >= 30000 || !nd_is_valid_icon(icon_of(inner.number))) continue;
        menu_title(icon_of(inner.number), text, sizeof text);
        smenu_rename(item.pulldown.get(), inner.number, text);
      }
    }
    redraw();
  }
}

}  // namespace

// Gives the key shown and matched for a menu item: the first code in the set parsed from the
// response's key text, or 0 when there is no text, no code or the any-key code.
uint32_t ex_menu_shortcut(uint32_t response) {
  char text[1024];
  if (!ex_response_key_text(response, text, sizeof text)) return 0;
  KeySet set = set_create();
  if (!set) return 0;
  ex_parse_key_text_into(text, 0, set);
  // Set entries count from 1.
  uint32_t key = set_entry_count(set) ? static_cast<uint32_t>(set32_get(set, 1)) : 0;
  set_free(set);
  if (key == KEY_ANY) return 0;
  const uint32_t c = key & 0xFFFFu;
  // A key without a modifier becomes a Ctrl key, except Tab (9) and Return (13). A plain q, 113,
  // is first raised to Q, 81, and then gets KEY_CTRL; a virtual key skips the change of case,
  // since its code is not a letter.
  if (key && !(key & KEY_MODIFIER_BITS) && !(key == 9 || key == 13)) {
    if (!(key & KEY_VIRTUAL) && c >= 'a' && c <= 'z') key = (key & ~0xFFFFu) | (c - 32);
    key |= KEY_CTRL;
  }
  return key;
}

int exmenu_manager(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT: {
      // The record comes first, so that a failure returns before a model is made or the bar is
      // touched.
      g_m.record = exrec_new_record();
      if (!g_m.record) return 8;
      const IconId root = root_icon();
      g_m.bar = nd_get_attr(root, kMenuBar);
      g_m.extra = nd_get_attr(root, kExtra);
      reset_model();
      // Runs before add_default_menu so that the system item is entered ahead of the File menu.
      if (!nd_get_attr(root, kTitleBar) && nd_get_attr(root, kSizeKind) == 1)
        smenu_add_system_item(g_m.model.get());
      add_default_menu();
      show_bar();
      // The state is written only when a buffer was given, but the length is reported either way.
      if (m->state) write_state(m);
      m->state_length = EXMENU_STATE_LENGTH;
      return 0;
    }
    case EM_RESTORE:
      return restore(m);
    case EM_SAVE:
      return save(m);
    case EM_FREE:
      // A model that is still attached to the bar is kept, as the bar is using it.
      if (!g_m.attached) g_m.model.reset();
      return 0;
    case EM_RESET:
      // The bar is hidden while its model still has its items; only then are the items cleared and
      // the record deleted.
      ex_show_menu_bar(0, overlay_setting());
      if (g_m.model) smenu_clear(g_m.model.get());
      if (g_m.record) exrec_delete_record(g_m.record);
      return 0;
    case EM_EDIT:
      edit_notice(m->notice_kind);
      return 0;
    case EM_PAUSE:
      keep_toolbar_away(0);
      return 0;
    case EM_RESUME:
      // A resume may leave the piece still paused, and then the toolbar stays allowed.
      if (!ex_is_paused()) keep_toolbar_away(1);
      return 0;
    case EM_WINDOW_SHOWN:
    case EM_WINDOW_DESTROYED:
      ex_menu_message(static_cast<int>(m->code));
      return 0;
    default:
      return 0;
  }
}

void ex_menu_add_interaction(uint32_t interaction) {
  MenuModel* model = g_m.model.get();
  const int number = static_cast<int>(nd_id_number(interaction));
  // An interaction that already has a menu is left as it is, so entering it again adds no second
  // one.
  if (!model || !interaction || smenu_has_item(model, number)) return;
  auto pulldown = smenu_create(ex_menu_command);
  fill(pulldown.get(), interaction, 1);
  char title[256];
  menu_title(interaction, title, sizeof title);
  // A piece's own menu titled File, in upper or lower case, takes the place of the default File
  // menu along with its Quit item.
  if (str_compare_nocase(title, "File") == 0) smenu_remove(model, EXMENU_FILE);
  smenu_append(model, number, 0, title, 0, std::move(pulldown));
  redraw();
}

// The menu responses lose their triggers even when the bar had no menu for the interaction, so
// both parts run independently.
void ex_menu_remove_interaction(uint32_t interaction) {
  const int number = static_cast<int>(nd_id_number(interaction));
  if (g_m.model && smenu_has_item(g_m.model.get(), number)) {
    smenu_remove(g_m.model.get(), number);
    redraw();
  }
  for (IconId r = nd_first_child(interaction); r; r = nd_next_sibling(r))
    if (ex_response_type(r) == ANS_MENU) ex_deactivate_triggers(r, 2);
}

int ex_menu_refill(uint32_t interaction, int all) {
  SmenuItem* item = smenu_find(g_m.model.get(), static_cast<int>(nd_id_number(interaction)), 0);
  if (!item || !item->pulldown) return 0;
  // The pulldown is emptied and filled in place, so the menu keeps its position in the bar.
  smenu_clear(item->pulldown.get());
  fill(item->pulldown.get(), interaction, all);
  redraw();
  return 1;
}

void ex_menu_enable_item(uint32_t response, int enabled) {
  MenuModel* model = g_m.model.get();
  const int number = static_cast<int>(nd_id_number(response));
  const int flags = smenu_item_flags(model, number);
  // Negative flags mean that the model has no item for this response, so there is nothing to grey.
  if (flags < 0) return;
  char text[256];
  menu_title(response, text, sizeof text);
  // A title in brackets stays greyed.
  const bool grey = !enabled || text[0] == '(';
  // Only the greyed bit changes; the item's other flags are carried over.
  smenu_set_item_flags(model, number,
                       static_cast<uint16_t>(grey ? (flags | SMENU_GREYED) : (flags & ~SMENU_GREYED)));
}

void ex_menu_command(int command) {
  // Commands with bit 15 set, zero and negative ones are ignored, and so is every command while
  // the piece is paused.
  if (command & 0x8000 || command <= 0 || ex_is_paused()) return;
  if (command == EXMENU_QUIT) {
    ex_quit(0, 0);
    return;
  }
  if (command == EXMENU_ABOUT) {
    about_show(0);
    return;
  }
  const IconId icon = icon_of(command);
  // A number counts as a response only below 30000, when its icon is valid and when that icon is a
  // menu response; other numbers do nothing.
  if (command < 30000 && nd_is_valid_icon(icon) && ex_response_type(icon) == ANS_MENU)
    ex_choose_response(icon);
}

int ex_menu_key(uint32_t key) {
  if (!g_m.model || g_m.model->items.empty()) return 0;
  const int number = smenu_item_for_key(g_m.model.get(), key);
  if (!number) return 0;
  // The key counts as used once an item matches, even if ex_menu_command then ignores the command
  // because the piece is paused.
  ex_menu_command(number);
  return 1;
}

void ex_menu_for_each(ExMenuVisit visit, void* data) {
  smenu_for_each(g_m.model.get(), visit, data);
}

void ex_show_menu_bar(int on, int32_t overlay) {
  // Remembered so that ex_menu_message can show the bar again in the same way.
  g_m.overlay = overlay;
  g_m.attached = smenu_show(g_m.model.get(), on, overlay);
}

int ex_menu_bar_shown() {
  return smenu_is_shown();
}

int ex_menu_bar_height() {
  return smenu_bar_height();
}

int32_t ex_menu_bar_overlay() {
  return g_m.overlay;
}

void ex_menu_message(int engine_message) {
  if (engine_message == EM_WINDOW_SHOWN && scr_window()) {
    // The shown message can arrive again for the same window. The bar's window is set only the
    // first time, until a destroyed message clears the flag.
    const bool first = !g_window_shown;
    g_window_shown = true;
    // The window was made with room for the piece's own bar above the
    // stage; the bar goes into it as the piece has it shown.
    if (first) smenu_set_window(scr_window(), g_m.bar && !overlay_setting());
    if (g_m.model && smenu_is_shown()) ex_show_menu_bar(1, g_m.overlay);
    // While a jump is in progress the toolbar is kept away even if the piece is paused.
    if (first && (jmp_in_progress() || !ex_is_paused())) keep_toolbar_away(1);
  }
  if (engine_message == EM_WINDOW_DESTROYED) {
    g_window_shown = false;
    // The model is detached but not destroyed, so it can go into the bar of a later window.
    smenu_detach(g_m.model.get(), win::HWND{});
    smenu_set_window(win::HWND{}, 0);
    g_m.attached = 0;
    // Called directly because keep_toolbar_away acts only while there is a presentation window
    // that fills the screen.
    tbar_allow(1);
  }
}

void ex_menu_settle_toolbar() {
  // Does nothing before the window has been shown or while the piece is paused.
  if (g_window_shown && !ex_is_paused()) keep_toolbar_away(1);
}

void exmenu_shutdown() {
  g_window_shown = false;
  // The bar gives up its model and window before the assignment to g_m destroys the model.
  smenu_detach(nullptr, win::HWND{});
  smenu_set_window(win::HWND{}, 0);
  g_m = Menus{};
}

MenuModel* ex_menu_model() {
  return g_m.model.get();
}

int ex_menu_attached() {
  return g_m.attached;
}
