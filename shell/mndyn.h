// Menus filled at run time: the Text > Font list (every installed face, or
// the recently used ones when the faces do not fit the screen), the Text >
// Size list of the current font, the File > Open list of recent files and
// the plug-in categories of Insert and Morxs.
#pragma once

#include <string>
#include <vector>

class MenuContainer;

// Command ids of the lists built here.
constexpr int MENU_RECENT_FIRST = 121;  // recent file 1 to 6
constexpr int MENU_RECENT_COUNT = 6;
constexpr int MENU_FONT_FIRST = 271;  // one font each, to 469
constexpr int MENU_FONT_LAST = 469;
constexpr int MENU_FONT_OTHER = 470;  // "&Other ..." (recent mode only)
constexpr int MENU_SIZE_FIRST = 490;  // one size each, to 554
constexpr int MENU_SIZE_LAST = 554;
constexpr int MENU_SIZE_OTHER = 555;
constexpr int MENU_SIZE_UP = 556;
constexpr int MENU_SIZE_DOWN = 557;

// Plug-in categories of Insert (media assets) and Morxs (tools). An entry
// as the registries describe it; the menu id given is recorded in it.
struct MenuPluginEntry {
  int actor_type = 1;  // assets: only type 1 is listed
  bool has_category = false;
  std::string category;  // "displayCategoryString"
  bool has_name = false;
  std::string name;  // "displayNameString"
  int menu_id = 0;
};

// What the lists ask of the system. The defaults ask the platform (the
// screen fonts, the screen height and the menu item height); tests inject
// their own.
struct MenuDynHooks {
  // The screen faces (names of at most 31 characters); false on failure.
  bool (*list_faces)(std::vector<std::string>* out) = nullptr;
  // The point sizes of a face (empty name: none), ascending.
  std::vector<int> (*list_sizes)(const char* face) = nullptr;
  int (*screen_height)() = nullptr;
  int (*item_height)() = nullptr;
  // The media asset and tool registries, in registry order.
  std::vector<MenuPluginEntry>* (*assets)() = nullptr;
  std::vector<MenuPluginEntry>* (*tools)() = nullptr;
};
MenuDynHooks& menu_dyn_hooks();
// Puts back the platform defaults and forgets the recent-font maximum.
void menu_dyn_reset();

// base + id - low when low <= id <= high, else 0.
int menu_id_in_range(int id, int low, int high, int base);

// Font list.
void menu_build_fonts();
// Copies the text of the Font item with that id (empty when none; false)
// and makes that font the most recent one.
bool menu_font_by_id(int id, char* out, int size);
void menu_font_used(const char* name);
void menu_save_recent_fonts(MenuContainer* container);
// The most fonts the recent list keeps (0 before it was built).
int menu_recent_font_max();
bool menu_font_recent_mode();

// Size list: rebuilt in the given pop-up for a font (null or empty: none)
// and the current size (0 unknown).
void menu_build_sizes(MenuContainer* popup, const char* font, int current_size);
// The size shown by a Size item; 12 when there is no such item.
int menu_size_by_id(int id);

// The command ranges of the asset and tool items; entries past a range's
// end get no item.
constexpr int MENU_ASSET_FIRST = 3000;
constexpr int MENU_ASSET_LAST = 3999;
constexpr int MENU_TOOL_FIRST = 4000;
constexpr int MENU_TOOL_LAST = 4999;
void menu_build_insert_assets();
// The tool components' entries in the tool list's order (the default of
// the Morxs list); building the list from them gives each tool its command.
std::vector<MenuPluginEntry>* menu_tool_registry_entries();
// The asset registry's entries (classes of every actor type; the menu
// lists type 1), with their display names and categories.
std::vector<MenuPluginEntry>* menu_asset_registry_entries();
void menu_build_morx_tools();

// Recent files: the list of the settings file rebuilt with that path first
// (null: none) and File > Open's items after "&Library..." made from it.
void menu_update_recent_files(const char* path);
// The path of recent file n (1 to 6) as the settings file holds it; empty
// when there is none.
void menu_recent_path(int n, char* out, int size);
