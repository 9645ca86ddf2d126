// The menu model of a running piece's menu bar: top-level items (pull-down
// menus, the system item) each with its own pull-down of items, with
// flags, shortcut keys, texts and horizontal extents in the bar.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr int SMENU_SYSTEM_ITEM = 32767;
constexpr uint16_t SMENU_GREYED = 1;
constexpr uint16_t SMENU_CHECKED = 2;
constexpr int SMENU_TEXT_MAX = 59;  // characters of an item text

using SmenuCommand = void (*)(int command);

struct MenuModel;

struct SmenuItem {
  int number = 0;
  uint16_t flags = 0;
  uint32_t shortcut = 0;
  int32_t left = 0, right = 0;
  char text[SMENU_TEXT_MAX + 1] = {};
  std::unique_ptr<MenuModel> pulldown;
};

struct MenuModel {
  std::vector<SmenuItem> items;
  SmenuCommand command = nullptr;
  int32_t total_width = 0;
  int current = 0;  // the top-level item whose pull-down is open
};

// 1 when the text makes a separator ("-" or beginning "(-").
int smenu_is_separator(const char* text);
// The pixel width of a text in the menu font (replaceable for a real font).
using SmenuMeasure = int32_t (*)(const char* text);
void smenu_set_measure(SmenuMeasure measure);
int32_t smenu_padding();

std::unique_ptr<MenuModel> smenu_create(SmenuCommand command);
// Appends an item; the pull-down (may be null) is taken over. Answers 0
// when the number is already in the model.
int smenu_append(MenuModel* model, int number, uint16_t flags, const char* text, uint32_t shortcut,
                 std::unique_ptr<MenuModel> pulldown);
void smenu_remove(MenuModel* model, int number);
void smenu_rename(MenuModel* model, int number, const char* text);
// The item (top level, or searched through the pull-downs when deep).
SmenuItem* smenu_find(MenuModel* model, int number, int deep);
int smenu_has_item(const MenuModel* model, int number);
int smenu_position(const MenuModel* model, int number);
int smenu_item_flags(MenuModel* model, int number);
void smenu_set_item_flags(MenuModel* model, int number, uint16_t flags);
// The first enabled item, searched through the pull-downs, whose shortcut
// is the key; 0 when none.
int smenu_item_for_key(MenuModel* model, uint32_t key);
using SmenuVisit = int (*)(int number, void* data);  // 0 stops the walk
void smenu_for_each(const MenuModel* model, SmenuVisit visit, void* data);
void smenu_clear(MenuModel* model);
// A copy of a top-level item's pull-down as a model of its own, to edit;
// null when the item or its pull-down is missing.
std::unique_ptr<MenuModel> smenu_get_pulldown(const MenuModel* model, int number);
// Puts an edited pull-down back under the item (the model takes it); 0
// when the item is missing.
int smenu_set_pulldown(MenuModel* model, int number, std::unique_ptr<MenuModel> pulldown);
void smenu_layout(MenuModel* model);
// Appends the system item: a copy of the main window's system menu.
void smenu_add_system_item(MenuModel* model);
