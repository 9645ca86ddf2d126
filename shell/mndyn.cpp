// Menus filled at run time: fonts, sizes, recent files and plug-ins.
#include "shell/mndyn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "frame/fsp.h"
#include "frame/ini_w.h"
#include "frame/set.h"
#include "frame/str.h"
#include "frame/wbs.h"
#include "host/pending_vok.h"
#include "host/voktool.h"
#include "host/xasstreg.h"
#include "shell/menu.h"
#include "shell/pending.h"
#include "shell/tooltip.h"
#include "text/fontw.h"
#include "win/user.h"

namespace {

constexpr int kTextMenu = 6;
constexpr int kFontPopup = 1;
constexpr int kSizePopup = 2;
constexpr int kFileMenu = 1;
constexpr int kOpenPopup = 2;
constexpr int kLibraryItem = 104;
constexpr int kRecentSeparator = 105;
constexpr int kFaceNameMax = 31;
// One limit for both ends: menu_recent_path refuses a stored path of this length or more, and
// menu_update_recent_files refuses a new one. A kept path therefore fits a buffer of this size
// with its terminator.
constexpr int kPathMax = 260;  // paths of this length or more are not kept
constexpr int kShownPathMax = 39;
constexpr int kSizeTextBase = 6876;
constexpr const char* kPreferences = "Preferences";
constexpr const char* kRecentSection = "RecentFileList";
constexpr int kSizeIdCount = MENU_SIZE_LAST - MENU_SIZE_FIRST + 1;
constexpr int kFontIdCount = MENU_FONT_LAST - MENU_FONT_FIRST + 1;

// Greatest number of fonts the recent list may hold, not counting the "Other" item. It is 0 until
// menu_build_fonts first builds a recent list, and menu_save_recent_fonts takes 0 to mean that the
// settings must be left alone.
int g_recent_max = 0;

bool platform_faces(std::vector<std::string>* out) {
  HandleArray faces{};
  if (!fontw_list_faces(&faces)) return false;
  const uint32_t n = wbs_count(&faces);
  for (uint32_t i = 0; i < n; ++i) {
    char element[32] = {};
    if (wbs_get(&faces, i, element)) {
      // A name may fill all 32 bytes, so the last one is forced to a terminator before the text is
      // turned into a string.
      element[31] = 0;
      out->emplace_back(element);
    }
  }
  wbs_free(&faces);
  return true;
}

std::vector<int> platform_sizes(const char* face) {
  std::vector<int> sizes;
  KeySet set = fontw_list_sizes(face ? face : "");
  const int n = set_entry_count(set);
  // Set positions count from 1, unlike the vector they are copied into. The set belongs to this
  // function and is freed once copied.
  for (int i = 1; i <= n; ++i) sizes.push_back(set16_get(set, i));
  set_free(set);
  return sizes;
}

int platform_screen_height() {
  return win::GetSystemMetrics(win::SM_CYSCREEN);
}
int platform_item_height() {
  return win::GetSystemMetrics(win::SM_CYMENU);
}

MenuDynHooks& hooks_storage() {
  static MenuDynHooks h;
  return h;
}

// Gives the hooks with every null one filled in, checked on each call. Code in this unit has to
// call hooks through here: menu_dyn_hooks hands out the raw storage, where a hook may still be
// null, for instance right after menu_dyn_reset.
const MenuDynHooks& h() {
  MenuDynHooks& s = hooks_storage();
  if (!s.assets) s.assets = menu_asset_registry_entries;
  if (!s.tools) s.tools = menu_tool_registry_entries;
  if (!s.list_faces) s.list_faces = platform_faces;
  if (!s.list_sizes) s.list_sizes = platform_sizes;
  if (!s.screen_height) s.screen_height = platform_screen_height;
  if (!s.item_height) s.item_height = platform_item_height;
  return s;
}

// How many menu items fit one screen height; at least 1, so that a screen
// shorter than one item (or an item height of 0) never divides by zero.
int screen_rows() {
  // Example: a 1080 pixel screen with 20 pixel items gives 54 rows.
  const int item = std::max(1, h().item_height());
  return std::max(1, h().screen_height() / item);
}

Submenu* font_popup() {
  return menu_find_submenu(kTextMenu, kFontPopup);
}
Submenu* size_popup() {
  return menu_find_submenu(kTextMenu, kSizePopup);
}

void append_item(MenuContainer* popup, int id, const char* text) {
  if (MenuCommandItem* item = menu_new_command_item(id, text)) popup->Append(item);
}

bool has_face(const std::vector<std::string>& faces, const char* name) {
  for (const std::string& f : faces)
    if (str_compare_nocase(f.c_str(), name) == 0) return true;
  return false;
}

// Refills the popup from MenuFont1, MenuFont2 and so on, which are stored most recently used
// first. Reading ends at the first empty key, so that key works as the end mark
// menu_save_recent_fonts writes.
void build_recent_fonts(Submenu* popup, const std::vector<std::string>& faces) {
  menu_delete_all(popup);
  for (int n = 1; n <= g_recent_max; ++n) {
    char key[24];
    std::snprintf(key, sizeof key, "MenuFont%d", n);
    // Much wider than a face name on purpose: an overlong entry arrives at its real length and is
    // rejected below, instead of being cut to something that could match an installed face.
    char name[256] = {};
    ini_read_string(name, sizeof name, kPreferences, key, "");
    if (!name[0]) break;
    // A name too long for a face, or a face no longer installed, leaves a
    // gap in the ids.
    if (std::strlen(name) > kFaceNameMax || !has_face(faces, name)) continue;
    // The id follows the key number and not the position: MenuFont3 gets MENU_FONT_FIRST + 2 even
    // if MenuFont2 was skipped.
    append_item(popup, MENU_FONT_FIRST - 1 + n, name);
  }
  char other[kMenuTextMax + 1] = "&Other ...";
  str_load_resource(other, sizeof other, kSizeTextBase, 0);
  append_item(popup, MENU_FONT_OTHER, other);
}

}  // namespace

MenuDynHooks& menu_dyn_hooks() {
  return hooks_storage();
}

void menu_dyn_reset() {
  hooks_storage() = MenuDynHooks{};
  g_recent_max = 0;
}

int menu_id_in_range(int id, int low, int high, int base) {
  // Both ends belong to the range. Callers that use 0 as "not in range" need a base of 1 or more;
  // with base 1, low + 2 gives 3.
  return id >= low && id <= high ? base + id - low : 0;
}

// ---------------------------------------------------------------------------
// Font list

bool menu_font_recent_mode() {
  Submenu* popup = font_popup();
  // The mode is not stored anywhere: the presence of the "Other" item is what marks a recent list.
  // The full list must therefore never contain that id.
  return popup && popup->Find(MENU_FONT_OTHER);
}

int menu_recent_font_max() {
  return g_recent_max;
}

// Chooses between two forms of the Font popup. If all usable faces fit the screen it lists them
// all; otherwise it shows a short list of recently used ones, ending in "Other". When the face
// list can't be read, the popup stays as it is.
void menu_build_fonts() {
  Submenu* popup = font_popup();
  if (!popup) return;
  std::vector<std::string> faces;
  if (!h().list_faces(&faces)) return;
  // Windows lists the vertical variant of a face under the same name with a leading '@'; those are
  // dropped here, along with empty and overlong names. This has to come before the count, which
  // decides the form of the menu.
  faces.erase(std::remove_if(
                  faces.begin(), faces.end(),
                  [](const std::string& f) { return f.empty() || f[0] == '@' || f.size() > kFaceNameMax; }),
              faces.end());
  const int rows = screen_rows();
  const int count = static_cast<int>(faces.size());
  // The full list only while every face has an id of its own below
  // "&Other ..."; past that the ids would run into the Size items.
  if (count < rows && count <= kFontIdCount) {
    // The recent order lives in the menu items until it is saved, so it has to be written out
    // before they are deleted.
    if (menu_font_recent_mode()) menu_save_recent_fonts(popup);
    menu_delete_all(popup);
    for (int i = 0; i < count; ++i)
      append_item(popup, MENU_FONT_FIRST + i, faces[static_cast<size_t>(i)].c_str());
    return;
  }
  // A recent list already on show is newer than the stored one. Rebuilding it from the settings
  // would lose the fonts used since the last save.
  if (menu_font_recent_mode()) return;
  // Four rows are held back from the screen height, so 54 rows allow 50 fonts, if there are that
  // many ids. The lower bound of 1 keeps a tiny screen from giving a zero or negative limit.
  g_recent_max = std::clamp(rows - 4, 1, kFontIdCount);
  build_recent_fonts(popup, faces);
}

// Writes the names by position in the menu, so the order of use survives and any gaps in the ids
// are closed. With two fonts before "Other", MenuFont1 and MenuFont2 get names and MenuFont3 gets
// the empty end mark.
void menu_save_recent_fonts(MenuContainer* container) {
  // Before a recent list was built there is nothing of ours to save.
  if (!container || g_recent_max <= 0) return;
  int written = 0;
  for (int i = 1; i <= container->Count() && written < g_recent_max; ++i) {
    MenuItem* item = container->ItemAt(i);
    char key[24];
    std::snprintf(key, sizeof key, "MenuFont%d", i);
    const bool other = item->id() == MENU_FONT_OTHER;
    ini_write_string(kPreferences, key, other ? "" : (item->GetText() ? item->GetText() : ""));
    ++written;
    if (other) return;
  }
  // A full list: the key after it may hold a name of an earlier, longer
  // list, which would otherwise be read back.
  char key[24];
  std::snprintf(key, sizeof key, "MenuFont%d", written + 1);
  ini_write_string(kPreferences, key, "");
}

// Moves the font to the top of the recent list, adding it if it isn't there. In the full list,
// which has no "Other" item, it does nothing, so callers need not check the mode.
void menu_font_used(const char* name) {
  Submenu* popup = font_popup();
  if (!popup || !name || !name[0] || !popup->Find(MENU_FONT_OTHER)) return;
  // Records which font ids are in use, by offset from MENU_FONT_FIRST. Moves and skipped names
  // leave ids out of step with positions, so a free one can't be worked out from the count.
  std::vector<bool> taken(kFontIdCount, false);
  for (int i = 1; i <= popup->Count(); ++i) {
    MenuItem* item = popup->ItemAt(i);
    if (item->id() == MENU_FONT_OTHER) break;
    const char* text = item->GetText();
    if (text && str_compare_nocase(text, name) == 0) {
      if (i == 1) return;
      // The item is moved, not made anew, so it keeps its id. It must be taken out first, so that
      // ItemAt(1) then gives the item it goes in front of.
      popup->Remove(item);
      popup->InsertBefore(item, popup->ItemAt(1));
      return;
    }
    if (const int slot = menu_id_in_range(item->id(), MENU_FONT_FIRST, MENU_FONT_LAST, 1))
      taken[static_cast<size_t>(slot - 1)] = true;
  }
  // Count includes "Other", so a full list has one item more than the limit. With a limit of 3
  // there are 4 items; item 3 is the least recently used font and makes room, and its id becomes
  // free again for the new one.
  if (popup->Count() > g_recent_max) {
    MenuItem* last = popup->ItemAt(g_recent_max);
    if (last && last->id() != MENU_FONT_OTHER) {
      if (const int slot = menu_id_in_range(last->id(), MENU_FONT_FIRST, MENU_FONT_LAST, 1))
        taken[static_cast<size_t>(slot - 1)] = false;
      popup->Delete(last);
    }
  }
  int slot = 0;
  while (slot < kFontIdCount && taken[static_cast<size_t>(slot)]) ++slot;
  if (slot == kFontIdCount) return;
  MenuCommandItem* item = menu_new_command_item(MENU_FONT_FIRST + slot, name);
  if (item) popup->InsertBefore(item, popup->ItemAt(1));
}

bool menu_font_by_id(int id, char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  Submenu* popup = font_popup();
  MenuItem* item = popup ? popup->Find(id) : nullptr;
  if (!item || id == MENU_FONT_OTHER || !item->GetText()) return false;
  // The name is copied out before menu_font_used rearranges the popup, and the copy is what gets
  // passed on, so nothing depends on the item's own text during the move.
  str_copy_bounded(out, item->GetText(), size);
  menu_font_used(out);
  return out[0] != 0;
}

// ---------------------------------------------------------------------------
// Size list

void menu_build_sizes(MenuContainer* popup, const char* font, int current_size) {
  if (!popup) return;
  menu_delete_all(popup);
  std::vector<int> sizes = h().list_sizes(font && font[0] ? font : "");
  // Sizes beyond the id range are dropped, since their ids would run into those of other commands.
  if (static_cast<int>(sizes.size()) > kSizeIdCount) sizes.resize(kSizeIdCount);
  const int n = static_cast<int>(sizes.size());
  int per_column = 0;
  const int item = std::max(1, h().item_height());
  if (n > 0 && h().screen_height() < item * (n + 1)) {
    const int rows = screen_rows();
    // Rounds up. Example: 20 sizes on 9 rows need (20 + 8) / 9 = 3 columns, and 21 / 3 = 7 per
    // column, so breaks fall before the 8th and 15th sizes. As columns can't exceed n, per_column
    // is at least 1 here.
    const int columns = (n + rows - 1) / rows;
    per_column = (n + 1) / columns;
  }
  bool listed = false;
  for (int k = 0; k < n; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", sizes[static_cast<size_t>(k)]);
    MenuCommandItem* entry = menu_new_command_item(MENU_SIZE_FIRST + k, text);
    if (!entry) continue;
    // The first item starts the first column anyway.
    if (per_column > 0 && k > 0 && k % per_column == 0) entry->set_column_break(true);
    popup->Append(entry);
    if (current_size > 0 && sizes[static_cast<size_t>(k)] == current_size) {
      entry->SetChecked(true);
      listed = true;
    }
  }
  append_item(popup, 0, "-");
  char text[kMenuTextMax + 1];
  const struct {
    int id;
    int offset;
    const char* fallback;
  } tail[] = {{MENU_SIZE_OTHER, 0, "&Other ..."},
              {0, -1, "-"},
              {MENU_SIZE_UP, 7, "Size &Up\tCtrl+UpArrow"},
              {MENU_SIZE_DOWN, 8, "Size &Down\tCtrl+DnArrow"}};
  for (const auto& t : tail) {
    str_copy_bounded(text, t.fallback, sizeof text);
    if (t.offset >= 0) str_load_resource(text, sizeof text, kSizeTextBase, t.offset);
    MenuCommandItem* entry = menu_new_command_item(t.id, text);
    if (!entry) continue;
    popup->Append(entry);
    // A current size that is not among the listed ones shows up as a check on "Other", so one of
    // the items is still marked.
    if (t.id == MENU_SIZE_OTHER && current_size > 0 && !listed) entry->SetChecked(true);
  }
}

// Reads the size back from the item's text, which menu_build_sizes wrote as a plain number. An id
// not in the popup gives 12.
int menu_size_by_id(int id) {
  Submenu* popup = size_popup();
  MenuItem* item = popup ? popup->Find(id) : nullptr;
  if (!item || !item->GetText()) return 12;
  return str_to_int(item->GetText());
}

// ---------------------------------------------------------------------------
// Recent files

void menu_recent_path(int n, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (n < 1 || n > MENU_RECENT_COUNT) return;
  char key[16];
  std::snprintf(key, sizeof key, "File%d", n);
  // Larger than the longest path kept, so that an overlong entry is recognised and dropped rather
  // than cut to a path that names another file.
  char path[1024] = {};
  ini_read_string(path, sizeof path, kRecentSection, key, "");
  if (std::strlen(path) >= kPathMax) return;
  str_copy_bounded(out, path, size);
}

// Puts the given path first, then the stored ones in their old order without repeats, whatever
// their case. With A, B, C stored and C passed, the result is C, A, B. A null or empty path just
// rebuilds the menu from the settings.
void menu_update_recent_files(const char* first) {
  std::vector<std::string> list;
  auto listed = [&list](const char* path) {
    for (const std::string& p : list)
      if (str_compare_nocase(p.c_str(), path) == 0) return true;
    return false;
  };
  if (first && first[0] && std::strlen(first) < kPathMax) list.emplace_back(first);
  for (int n = 1; n <= MENU_RECENT_COUNT && list.size() < MENU_RECENT_COUNT; ++n) {
    char path[kPathMax];
    menu_recent_path(n, path, sizeof path);
    if (path[0] && !listed(path)) list.emplace_back(path);
  }
  Submenu* popup = menu_find_submenu(kFileMenu, kOpenPopup);
  if (popup) {
    // Whatever follows the library item is taken to be the old separator and recent files, and is
    // deleted from the end. Anything added to this popup for good has to stand before that item.
    const int library = popup->IndexOf(popup->Find(kLibraryItem));
    while (popup->Count() > library) popup->Delete(popup->ItemAt(popup->Count()));
    // A separator is never enabled in the menu model.
    if (!list.empty()) append_item(popup, kRecentSeparator, "-");
  }
  // The list goes into the settings in one write, and none when it is as
  // stored: each write of the file is flushed to the disk, which an open
  // would otherwise wait for once per entry.
  std::string section;
  bool same = true;
  for (int k = 1; k <= MENU_RECENT_COUNT; ++k) {
    // Numbers past the end of the list get an empty value, which clears entries left from a longer
    // list.
    const std::string value = k <= static_cast<int>(list.size()) ? list[static_cast<size_t>(k - 1)] : "";
    char key[16];
    std::snprintf(key, sizeof key, "File%d", k);
    char stored[1024] = {};
    ini_read_string(stored, sizeof stored, kRecentSection, key, "");
    // Compared with case and against the raw stored text. A path that differs only in case, or an
    // overlong entry that was dropped, therefore still causes a write.
    same = same && value == stored;
    section += std::string(key) + "=" + value;
    // Each "key=value" ends in a null character. The one c_str adds after the last entry makes the
    // double null that closes a Windows profile section.
    section += '\0';
  }
  if (!same) ini_write_section(kRecentSection, section.c_str());
  for (int k = 1; k <= MENU_RECENT_COUNT; ++k) {
    const bool have = k <= static_cast<int>(list.size());
    if (!have || !popup) continue;
    char shown[kShownPathMax + 1];
    fsp_shorten_text(list[static_cast<size_t>(k - 1)].c_str(), shown, sizeof shown, false);
    char text[kShownPathMax + 8];
    // The "&" makes the digit the item's keyboard mnemonic in a Windows menu.
    std::snprintf(text, sizeof text, "&%d %s", k, shown);
    append_item(popup, 120 + k, text);
  }
}

// ---------------------------------------------------------------------------
// Plug-in categories

namespace {

constexpr int kInsertMenu = 4;
constexpr int kMorxsMenu = 8;
constexpr int kOleObjectItem = 149;
constexpr int kIconSizeReportItem = 568;
constexpr int kPluginTextMax = 63;
constexpr int kCategoryTextBase = 8016;
constexpr const char* kEnglishCategories[] = {"",      "Media", "Control", "Behavior", "Database",
                                              "Sound", "Video", "ThreeD",  "Network"};

// Index 0 is the category for entries that name none; the others match the positions in
// kEnglishCategories.
std::string category_text(int index) {
  char text[kMenuTextMax + 1] = {};
  if (!str_load_resource(text, sizeof text, kCategoryTextBase, index))
    str_copy_bounded(text, "Other", sizeof text);
  return text;
}

std::string cut_plugin_text(const std::string& text) {
  char out[kPluginTextMax + 1];
  tt_copy_whole_chars(out, sizeof out, text.c_str());
  return out;
}

// Empties what follows the separator after the anchor item (or appends
// that separator); the separator, null when the anchor is missing.
MenuItem* prepare_plugin_area(MenuContainer* menu, int anchor_id) {
  MenuItem* anchor = menu ? menu->Find(anchor_id) : nullptr;
  if (!anchor) return nullptr;
  const int at = menu->IndexOf(anchor);
  // The anchor is the last item on a first build, and also after a build that added nothing,
  // because that one removes its separator. Otherwise the separator from the last build is kept
  // and returned.
  if (at == menu->Count()) {
    MenuCommandItem* separator = menu_new_command_item(0, "-");
    if (!separator) return nullptr;
    menu->Append(separator);
    return separator;
  }
  while (menu->Count() > at + 1) {
    MenuItem* last = menu->ItemAt(menu->Count());
    menu_delete_all(last->GetSubmenu());
    menu->Delete(last);
  }
  return menu->ItemAt(at + 1);
}

// Sorts the entries into one submenu per category behind the anchor item and writes each entry's
// command id back into it. An entry that gets no item ends with menu_id 0, which the callers pass
// on to the registries.
void build_plugin_categories(MenuContainer* menu, int anchor_id, std::vector<MenuPluginEntry>* entries,
                             bool assets, int first_id, int last_id) {
  MenuItem* separator = prepare_plugin_area(menu, anchor_id);
  if (!separator) return;
  std::vector<MenuPluginEntry> none;
  if (!entries) entries = &none;
  int next_id = first_id;
  bool added = false;
  for (MenuPluginEntry& e : *entries) {
    e.menu_id = 0;
    // Goes on rather than stopping when the ids run out, so the remaining entries still have their
    // old menu_id cleared.
    if (next_id > last_id) continue;
    if (assets && e.actor_type != 1) continue;
    std::string category = category_text(0);
    if (e.has_category) {
      // Cut before the search below, because the submenu captions were made from cut text. Two
      // entries sharing one very long category thus meet in the same submenu.
      category = cut_plugin_text(e.category);
      if (assets)
        for (int i = 0; i < static_cast<int>(std::size(kEnglishCategories)); ++i)
          if (category == kEnglishCategories[i]) {
            // A known English name is swapped for the resource text at the same index: "Sound"
            // becomes text 5. An empty category matches index 0 and gets the default. Other names
            // are shown as the plug-in gives them.
            category = category_text(i);
            break;
          }
    }
    Submenu* popup = nullptr;
    for (int i = menu->IndexOf(separator) + 1; i <= menu->Count(); ++i) {
      Submenu* sub = menu->ItemAt(i)->GetSubmenu();
      const char* text = sub ? static_cast<MenuItem*>(sub)->GetText() : nullptr;
      if (sub && category == (text ? text : "")) {
        popup = sub;
        break;
      }
    }
    if (!popup) {
      AuthoringPopupMenu* made = menu_new_popup(0, category.c_str());
      if (!made) continue;
      menu->Append(made);
      popup = made;
    }
    if (!e.has_name) continue;
    const std::string name = cut_plugin_text(e.name);
    if (MenuCommandItem* item = menu_new_command_item(next_id, name.c_str())) {
      popup->Append(item);
      // An id is used up only when an item was made, so the ids have no gaps. If the second of
      // three entries has no name, the three get first_id, 0 and first_id + 1.
      e.menu_id = next_id++;
      added = true;
    }
  }
  if (!added) {
    // Nothing to choose: no separator and no empty category either.
    const int from = menu->IndexOf(separator);
    while (from > 0 && menu->Count() >= from) menu->Delete(menu->ItemAt(menu->Count()));
  }
}

}  // namespace

void menu_build_insert_assets() {
  std::vector<MenuPluginEntry>* entries = h().assets();
  build_plugin_categories(menu_find_menu(kInsertMenu), kOleObjectItem, entries, true, MENU_ASSET_FIRST,
                          MENU_ASSET_LAST);
  // The entries are the asset registry's, in its order: each learns the
  // command that inserts its sprite icon.
  if (h().assets == menu_asset_registry_entries && entries)
    for (size_t i = 0; i < entries->size(); ++i) xasstreg_set_command(int(i) + 1, (*entries)[i].menu_id);
}

std::vector<MenuPluginEntry>* menu_asset_registry_entries() {
  // Shared by all calls: the returned pointer stays good, but the next call replaces the contents,
  // including any menu_id set in them.
  static std::vector<MenuPluginEntry> entries;
  entries.clear();
  for (int i = 1; i <= xasstreg_count(); ++i) {
    const AssetRegEntry* a = xasstreg_entry_at(i);
    MenuPluginEntry e;
    e.actor_type = a->actor_type;
    char text[256] = {};
    e.has_name = vok_registry_read_value(a->registration, "displayNameString", VOK_VALUE_STRING, text,
                                         sizeof text) == VOK_OK;
    e.name = text;
    // Cleared so that a failed category read can't leave the display name behind as the category.
    text[0] = 0;
    e.has_category = vok_registry_read_value(a->registration, "displayCategoryString", VOK_VALUE_STRING, text,
                                             sizeof text) == VOK_OK;
    e.category = text;
    // Pushed even when the name or category could not be read. Skipping an entry would shift the
    // later ones, and menu_build_insert_assets would give their commands to the wrong assets.
    entries.push_back(e);
  }
  return &entries;
}

std::vector<MenuPluginEntry>* menu_tool_registry_entries() {
  static std::vector<MenuPluginEntry> entries;
  entries.clear();
  for (int i = 1; i <= tool_list_count(); ++i) {
    char name[64] = {}, category[256] = {};
    // Stops instead of skipping, so that entry i still stands for tool i + 1 when
    // menu_build_morx_tools hands the commands back.
    if (!tool_list_texts(i, name, sizeof name, category, sizeof category)) break;
    MenuPluginEntry e;
    e.has_name = true;
    e.name = name;
    e.has_category = category[0] != 0;
    e.category = category;
    entries.push_back(e);
  }
  return &entries;
}

void menu_build_morx_tools() {
  std::vector<MenuPluginEntry>* entries = h().tools();
  build_plugin_categories(menu_find_menu(kMorxsMenu), kIconSizeReportItem, entries, false, MENU_TOOL_FIRST,
                          MENU_TOOL_LAST);
  // The registry's entries are the tool list's, in its order: each listed
  // tool learns the command that runs it and that the menu states ask.
  if (h().tools == menu_tool_registry_entries && entries)
    for (size_t i = 0; i < entries->size(); ++i) tool_list_set_command(int(i) + 1, (*entries)[i].menu_id);
}
