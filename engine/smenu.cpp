// The menu model: items, pull-downs, shortcut names and the bar's layout.
#include "engine/smenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/keynames.h"
#include "frame/wnd_w.h"
#include "win/user.h"
#include "win/user_menu.h"

namespace {

// An average character of the standard menu font until the bar draws
// with the font itself.
int32_t average_width(const char* text) {
  return static_cast<int32_t>(std::strlen(text)) * 7;
}

SmenuMeasure g_measure = average_width;
constexpr int32_t kPadding = 6;
constexpr int32_t kSystemBitmapWidth = 16;

int32_t item_width(const SmenuItem& item) {
  if (item.number == SMENU_SYSTEM_ITEM) return kSystemBitmapWidth;
  return g_measure(item.text) + 2 * kPadding;
}

void copy_text(char* out, const char* text) {
  std::snprintf(out, SMENU_TEXT_MAX + 1, "%s", text ? text : "");
}

}  // namespace

int smenu_is_separator(const char* text) {
  return text && (std::strcmp(text, "-") == 0 || std::strncmp(text, "(-", 2) == 0);
}

void smenu_set_measure(SmenuMeasure measure) {
  g_measure = measure ? measure : average_width;
}

int32_t smenu_padding() {
  return kPadding;
}

std::unique_ptr<MenuModel> smenu_create(SmenuCommand command) {
  auto model = std::make_unique<MenuModel>();
  model->command = command;
  return model;
}

int smenu_append(MenuModel* model, int number, uint16_t flags, const char* text, uint32_t shortcut,
                 std::unique_ptr<MenuModel> pulldown) {
  if (!model || smenu_has_item(model, number)) return 0;
  SmenuItem item;
  item.number = number;
  item.flags = flags;
  item.shortcut = shortcut;
  copy_text(item.text, text);
  const size_t length = std::strlen(item.text);
  char name[64];
  // A separator shows no shortcut name (its text must stay "-").
  if (shortcut && length < 55 && !smenu_is_separator(item.text) &&
      key_format_name(KEY_NAME_JOINED, shortcut, name, sizeof name)) {
    item.text[length] = '\t';
    const size_t room = sizeof item.text - length - 2;  // beside the tab and the NUL
    const size_t n = std::min(std::strlen(name), room);
    std::memcpy(item.text + length + 1, name, n);
    item.text[length + 1 + n] = '\0';
  }
  item.left = model->total_width;
  item.right = item.left + item_width(item);
  model->total_width = item.right;
  item.pulldown = std::move(pulldown);
  model->items.push_back(std::move(item));
  return 1;
}

void smenu_layout(MenuModel* model) {
  int32_t total = 0;
  for (SmenuItem& item : model->items) {
    item.left = total;
    total += item_width(item);
    item.right = total;
  }
  model->total_width = total;
}

void smenu_remove(MenuModel* model, int number) {
  if (!model) return;
  std::erase_if(model->items, [number](const SmenuItem& i) { return i.number == number; });
  smenu_layout(model);
}

void smenu_rename(MenuModel* model, int number, const char* text) {
  SmenuItem* item = smenu_find(model, number, 0);
  if (!item) return;
  copy_text(item->text, text);
  smenu_layout(model);
}

SmenuItem* smenu_find(MenuModel* model, int number, int deep) {
  if (!model) return nullptr;
  for (SmenuItem& item : model->items) {
    if (item.number == number) return &item;
    if (deep && item.pulldown)
      if (SmenuItem* inner = smenu_find(item.pulldown.get(), number, 1)) return inner;
  }
  return nullptr;
}

int smenu_has_item(const MenuModel* model, int number) {
  return smenu_position(model, number) >= 0;
}

int smenu_position(const MenuModel* model, int number) {
  if (!model) return -1;
  for (size_t k = 0; k < model->items.size(); ++k)
    if (model->items[k].number == number) return static_cast<int>(k);
  return -1;
}

int smenu_item_flags(MenuModel* model, int number) {
  const SmenuItem* item = smenu_find(model, number, 1);
  return item ? item->flags : -1;
}

void smenu_set_item_flags(MenuModel* model, int number, uint16_t flags) {
  if (SmenuItem* item = smenu_find(model, number, 1)) item->flags = flags;
}

int smenu_item_for_key(MenuModel* model, uint32_t key) {
  if (!model || !key) return 0;
  for (SmenuItem& item : model->items) {
    if (item.shortcut && !(item.flags & SMENU_GREYED) && !smenu_is_separator(item.text) &&
        (item.shortcut == key || key_codes_equal(item.shortcut, key)))
      return item.number;
    if (item.pulldown)
      if (const int inner = smenu_item_for_key(item.pulldown.get(), key)) return inner;
  }
  return 0;
}

void smenu_for_each(const MenuModel* model, SmenuVisit visit, void* data) {
  if (!model) return;
  std::vector<int> numbers;  // a visit may change the model
  for (const SmenuItem& item : model->items) numbers.push_back(item.number);
  for (const int n : numbers)
    if (!visit(n, data)) return;
}

void smenu_clear(MenuModel* model) {
  if (!model) return;
  model->items.clear();
  model->total_width = 0;
}

namespace {

std::unique_ptr<MenuModel> copy_model(const MenuModel& from) {
  auto to = smenu_create(from.command);
  to->total_width = from.total_width;
  for (const SmenuItem& item : from.items) {
    SmenuItem& copy = to->items.emplace_back();
    copy.number = item.number;
    copy.flags = item.flags;
    copy.shortcut = item.shortcut;
    copy.left = item.left;
    copy.right = item.right;
    std::memcpy(copy.text, item.text, sizeof copy.text);
    if (item.pulldown) copy.pulldown = copy_model(*item.pulldown);
  }
  return to;
}

}  // namespace

std::unique_ptr<MenuModel> smenu_get_pulldown(const MenuModel* model, int number) {
  const int k = smenu_position(model, number);
  if (k < 0 || !model->items[static_cast<size_t>(k)].pulldown) return nullptr;
  return copy_model(*model->items[static_cast<size_t>(k)].pulldown);
}

int smenu_set_pulldown(MenuModel* model, int number, std::unique_ptr<MenuModel> pulldown) {
  const int k = smenu_position(model, number);
  if (k < 0) return 0;
  model->items[static_cast<size_t>(k)].pulldown = std::move(pulldown);
  return 1;
}

void smenu_add_system_item(MenuModel* model) {
  if (!model || smenu_has_item(model, SMENU_SYSTEM_ITEM)) return;
  auto pulldown = smenu_create(model->command);
  win::HMENU sysmenu = wnd_main_window() ? win::GetSystemMenu(wnd_main_window(), 0) : nullptr;
  const int count = sysmenu ? win::GetMenuItemCount(sysmenu) : 0;
  int separator = SMENU_SYSTEM_ITEM - 1;
  for (int k = 0; k < count; ++k) {
    const win::UINT id = win::GetMenuItemID(sysmenu, k);
    char text[SMENU_TEXT_MAX + 1] = {};
    win::GetMenuStringA(sysmenu, static_cast<win::UINT>(k), text, sizeof text, win::MF_BYPOSITION);
    if (id == 0 || !text[0])
      smenu_append(pulldown.get(), separator--, 0, "-", 0, nullptr);
    else
      smenu_append(pulldown.get(), static_cast<int>(id), 0, text, 0, nullptr);
  }
  smenu_append(model, SMENU_SYSTEM_ITEM, 0, "", 0, std::move(pulldown));
}
