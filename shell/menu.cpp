// The menu model's objects, the run-time id allocator, the check-bitmap
// cache, the container operations and the menu system's life.
#include "shell/menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/str.h"
#include "frame/version.h"
#include "shell/mndyn.h"
#include "shell/mnsys.h"
#include "win/gdi_bitmap.h"

using namespace win;

namespace {

// Holds the bar, which menu_stop deletes. The built flag is set before the bar exists, so during
// setup it is the bar's own redraw_allowed that holds drawing back.
struct MenuSystem {
  bool built = false;
  AuthoringMenuBar* bar = nullptr;
};

// Non-null from menu_start_for to menu_stop; the lookups below answer null or 0 outside that span.
MenuSystem* g_system = nullptr;
// Must outlive the bar, because each item gives its id back through this pointer when it is
// deleted.
MenuIdAllocator* g_ids = nullptr;

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary.
size_t whole_chars(const char* text, size_t limit) {
  size_t n = 0;
  for (const char* p = text; *p;) {
    const char* next = str_next_char(p);
    const size_t step = static_cast<size_t>(next - p);
    // A step of zero would loop forever, so it ends the scan. With a limit of 5 and two-byte
    // characters the result is 4, never half a character.
    if (step == 0 || n + step > limit) break;
    n += step;
    p = next;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

MenuItem::MenuItem(uint16_t id, const char* text) : id_(id) {
  if (text) text_.assign(text, whole_chars(text, kMenuTextMax));
}

// Free ignores an id that was not handed out, so items with fixed ids can pass through here as
// well. Items deleted while there is no allocator skip the call.
MenuItem::~MenuItem() {
  if (g_ids) g_ids->Free(id_);
}

// Null text becomes an empty string. The owner then rewrites the platform entry; an item without
// an owner changes only in the model.
void MenuItem::SetText(const char* text) {
  text_.assign(text ? text : "", text ? whole_chars(text, kMenuTextMax) : 0);
  if (owner_) owner_->ItemTextChanged(this);
}

void MenuItem::SetEnabled(bool flag) {
  if (enabled_ == flag) return;
  enabled_ = flag;
  if (owner_) owner_->ItemEnableChanged(this);
}

void MenuItem::set_column_break(bool flag) {
  if (column_break_ == flag) return;
  column_break_ = flag;
  if (owner_) owner_->ItemFlagsChanged(this);
}

// These bits go into the platform entry whenever it is inserted or rewritten, so state set before
// an item is linked is not lost.
UINT MenuItem::GetMenuFlags() const {
  UINT flags = 0;
  if (!enabled_) flags |= MF_GRAYED;
  if (column_break_) flags |= MF_MENUBARBREAK;
  return flags;
}

void MenuCommandItem::SetText(const char* text) {
  // The owner rewrites the whole entry on this call; the enable state is then sent once more on
  // its own.
  MenuItem::SetText(text);
  if (owner_) owner_->ItemEnableChanged(this);
}

// Separators silently keep their state, which is why PopupMenu::Adopt writes enabled_ directly.
void MenuCommandItem::SetEnabled(bool flag) {
  if (IsSeparator()) return;
  MenuItem::SetEnabled(flag);
}

void MenuCommandItem::SetChecked(bool flag) {
  if (checked_ == flag || IsSeparator()) return;
  checked_ = flag;
  if (owner_) owner_->ItemCheckChanged(this);
}

// Unlike SetChecked there is no test for an equal value, so every call reaches the owner, and a
// null handle takes the bitmap off the entry.
void MenuCommandItem::SetCheckBitmap(HBITMAP bitmap) {
  if (IsSeparator()) return;
  bitmap_ = bitmap;
  if (owner_) owner_->ItemBitmapChanged(this);
}

UINT MenuCommandItem::GetMenuFlags() const {
  UINT flags = MenuItem::GetMenuFlags();
  // A bitmap counts as checked because it is installed as the picture of the checked state; on an
  // unchecked entry the platform would not show it.
  if (checked_ || bitmap_) flags |= MF_CHECKED;
  if (IsSeparator()) flags |= MF_SEPARATOR;
  return flags;
}

// ---------------------------------------------------------------------------
// Containers

MenuContainer::~MenuContainer() {
  // Virtual calls made here reach only MenuContainer's own Remove, which knows nothing of platform
  // menus. The derived destructors therefore call DestroyItems themselves first, and this call
  // then finds an empty list.
  DestroyItems();
}

void MenuContainer::DestroyItems() {
  // Through the most derived Remove still standing, last item first so the
  // platform positions of the others stay put.
  while (!items_.empty()) Delete(items_.back());
}

// Positions are 1-based so that 0 can mean absent; callers test the result and subtract 1 for the
// platform position.
int MenuContainer::IndexOf(const MenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? 0 : static_cast<int>(it - items_.begin()) + 1;
}

MenuItem* MenuContainer::ItemAt(int index) const {
  if (index < 1 || index > Count()) return nullptr;
  return items_[static_cast<size_t>(index - 1)];
}

// Changes the model only. Append adds the platform entry afterwards, while the adopting methods
// use this alone because the entry already exists.
void MenuContainer::Link(MenuItem* item) {
  items_.push_back(item);
  item->owner_ = this;
  cached_ = item;
}

void MenuContainer::Append(MenuItem* item) {
  if (item) Link(item);
}

void MenuContainer::InsertBefore(MenuItem* item, MenuItem* before) {
  if (!item) return;
  // A null or unknown `before` yields the end of the list, so the item is appended.
  auto at = std::find(items_.begin(), items_.end(), before);
  items_.insert(at, item);
  item->owner_ = this;
  cached_ = item;
}

// The old item is unlinked but not deleted, so it is the caller's to free. Nothing happens when it
// is not in this container.
void MenuContainer::Replace(MenuItem* old_item, MenuItem* new_item) {
  auto at = std::find(items_.begin(), items_.end(), old_item);
  if (at == items_.end() || !new_item) return;
  *at = new_item;
  new_item->owner_ = this;
  old_item->owner_ = nullptr;
  if (cached_ == old_item) cached_ = new_item;
}

void MenuContainer::Remove(MenuItem* item) {
  auto at = std::find(items_.begin(), items_.end(), item);
  if (at == items_.end()) return;
  items_.erase(at);
  item->owner_ = nullptr;
  // Delete frees the item right after this, and Find would otherwise read the freed pointer.
  if (cached_ == item) cached_ = nullptr;
}

// Remove is virtual, so the platform entry is gone before the item's memory is.
void MenuContainer::Delete(MenuItem* item) {
  if (!item) return;
  Remove(item);
  delete item;
}

// The id is cut to 16 bits, and the last item linked or found is tried before the scan. With
// duplicate ids the cached item therefore wins over an earlier one: after linking a second item
// with id 5, Find(5) returns the second.
MenuItem* MenuContainer::Find(int id) {
  const uint16_t want = static_cast<uint16_t>(id);
  if (cached_ && cached_->id() == want) return cached_;
  for (MenuItem* item : items_) {
    if (item->id() == want) {
      cached_ = item;
      return item;
    }
  }
  return nullptr;
}

// A submenu kind that does not override this cannot take over a platform menu, and the adoption
// around it fails.
bool Submenu::Adopt(WindowMenuBar*, const char*, uint16_t, bool, HMENU) {
  return false;
}

// ---------------------------------------------------------------------------
// Pop-ups

namespace {

// The entry of an item in a platform menu: flags, id (or pop-up handle),
// text.
void put_entry(HMENU menu, UINT position, UINT how, MenuItem* item) {
  // For a pop-up the handle takes the place of the id, so the pop-up's own id lives only in the
  // model and is looked up there. The call replaces flags, id and text together.
  if (Submenu* sub = item->GetSubmenu()) {
    ModifyMenuA(menu, position, how | MF_BYPOSITION | item->GetMenuFlags(), popup_menu_id(sub->GetHandle()),
                item->GetText() ? item->GetText() : "");
  } else {
    ModifyMenuA(menu, position, how | MF_BYPOSITION | item->GetMenuFlags(), item->id(),
                item->GetText() ? item->GetText() : "");
  }
}

// The item must already be linked, since the position is worked out from its place in the list.
void insert_entry(HMENU menu, UINT position, MenuItem* item) {
  const char* text = item->GetText() ? item->GetText() : "";
  if (Submenu* sub = item->GetSubmenu()) {
    InsertMenuA(menu, position, MF_BYPOSITION | item->GetMenuFlags(), popup_menu_id(sub->GetHandle()), text);
  } else {
    InsertMenuA(menu, position, MF_BYPOSITION | item->GetMenuFlags(), item->id(), text);
  }
}

void enable_entry(HMENU menu, UINT position, const MenuItem* item) {
  EnableMenuItem(menu, position, MF_BYPOSITION | (item->enabled() ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

// Without a given handle an empty platform menu is created; Adopt later destroys that one when it
// takes over another.
PopupMenu::PopupMenu(uint16_t id, const char* text, HMENU handle)
    : Submenu(id, text), handle_(handle ? handle : CreatePopupMenu()) {}

// The children go first, while handle_ still works for Remove. An unlinked pop-up destroys its own
// handle; one that still has an owner leaves it to the parent platform menu, whose destruction
// takes its submenus along. Delete unlinks first, so it ends in the former case.
PopupMenu::~PopupMenu() {
  DestroyItems();
  if (handle_ && !owner_) DestroyMenu(handle_);
}

void PopupMenu::Append(MenuItem* item) {
  if (!item) return;
  Link(item);
  const UINT position = static_cast<UINT>(IndexOf(item) - 1);
  insert_entry(handle_, position, item);
  if (item->AsCommandItem()) {
    ItemEnableChanged(item);
    // Only one of the two may run: ItemCheckChanged clears both bitmaps and would wipe a custom
    // one.
    if (item->GetCheckBitmap())
      ItemBitmapChanged(item);
    else
      ItemCheckChanged(item);
  }
}

void PopupMenu::InsertBefore(MenuItem* item, MenuItem* before) {
  if (!item) return;
  MenuContainer::InsertBefore(item, before);
  // The new item now holds the place of `before`: if that was third, the new entry goes in at
  // platform position 2 and pushes the old one to 3.
  insert_entry(handle_, static_cast<UINT>(IndexOf(item) - 1), item);
}

void PopupMenu::Replace(MenuItem* old_item, MenuItem* new_item) {
  const int index = IndexOf(old_item);
  if (!index || !new_item) return;
  // The old entry goes without destroying a pop-up it showed.
  RemoveMenu(handle_, static_cast<UINT>(index - 1), MF_BYPOSITION);
  MenuContainer::Replace(old_item, new_item);
  insert_entry(handle_, static_cast<UINT>(index - 1), new_item);
}

void PopupMenu::Remove(MenuItem* item) {
  // The index has to be read before unlinking, after which it would be 0. RemoveMenu detaches a
  // pop-up without destroying it, leaving the handle to the pop-up's destructor.
  const int index = IndexOf(item);
  if (!index) return;
  RemoveMenu(handle_, static_cast<UINT>(index - 1), MF_BYPOSITION);
  MenuContainer::Remove(item);
}

void PopupMenu::ItemTextChanged(MenuItem* item) {
  if (int index = IndexOf(item)) put_entry(handle_, static_cast<UINT>(index - 1), 0, item);
}

void PopupMenu::ItemEnableChanged(MenuItem* item) {
  if (int index = IndexOf(item)) enable_entry(handle_, static_cast<UINT>(index - 1), item);
}

void PopupMenu::ItemCheckChanged(MenuItem* item) {
  const int index = IndexOf(item);
  if (!index) return;
  const UINT position = static_cast<UINT>(index - 1);
  // Clearing both bitmaps brings back the platform's standard check mark in case a custom one was
  // set.
  SetMenuItemBitmaps(handle_, position, MF_BYPOSITION, HBITMAP(), HBITMAP());
  CheckMenuItem(handle_, position, MF_BYPOSITION | (item->IsChecked() ? MF_CHECKED : MF_UNCHECKED));
}

void PopupMenu::ItemBitmapChanged(MenuItem* item) {
  const int index = IndexOf(item);
  if (!index) return;
  const UINT position = static_cast<UINT>(index - 1);
  const HBITMAP bitmap = item->GetCheckBitmap();
  // The arguments are the unchecked and then the checked picture, so the bitmap appears only once
  // the entry is checked by the next call.
  SetMenuItemBitmaps(handle_, position, MF_BYPOSITION, HBITMAP(), bitmap);
  if (bitmap) CheckMenuItem(handle_, position, MF_BYPOSITION | MF_CHECKED);
}

// Rewriting the entry is what carries the column break over, since the flags travel with the text.
void PopupMenu::ItemFlagsChanged(MenuItem* item) {
  ItemTextChanged(item);
}

// Drops the model below this pop-up while leaving every platform entry and handle in place. The
// qualified Remove avoids RemoveMenu, and nested pop-ups are disowned before deletion so that
// their destructors find no handle to destroy.
void PopupMenu::Disown() {
  while (!items_.empty()) {
    MenuItem* last = items_.back();
    if (auto* popup = dynamic_cast<PopupMenu*>(last->GetSubmenu())) popup->Disown();
    MenuContainer::Remove(last);
    delete last;
  }
  handle_ = HMENU();
}

// Climbs from owner to owner up to the bar; null when the chain ends before reaching one.
WindowMenuBar* PopupMenu::GetMenuBar() {
  return owner_ ? owner_->GetMenuBar() : nullptr;
}

// Takes over an existing platform menu and builds the model from its entries, recursing into
// submenus. On failure the pop-up may already hold the handle and some items, so the caller must
// call Disown before deleting it, or the destructor would tear down a menu still in use.
bool PopupMenu::Adopt(WindowMenuBar* factory, const char* text, uint16_t id, bool enabled, HMENU handle) {
  if (!handle) return false;
  if (handle_ && handle_ != handle) DestroyMenu(handle_);
  handle_ = handle;
  id_ = id;
  text_.assign(text ? text : "", text ? whole_chars(text, kMenuTextMax) : 0);
  enabled_ = enabled;
  const int count = GetMenuItemCount(handle);
  for (int position = 0; position < count; ++position) {
    char entry[kMenuTextMax + 1];
    GetMenuStringA(handle, static_cast<UINT>(position), entry, sizeof entry, MF_BYPOSITION);
    // For an entry with a submenu the high byte of the state is its item count, so only the low
    // enable bits are read here; the separator bit is tested in the other branch alone.
    const UINT state = GetMenuState(handle, static_cast<UINT>(position), MF_BYPOSITION);
    const bool entry_enabled = !(state & (MF_GRAYED | MF_DISABLED));
    if (HMENU child = GetSubMenu(handle, position)) {
      Submenu* sub = factory ? factory->NewSubmenu() : nullptr;
      // Without a factory plain entries can still be adopted, but the first nested pop-up ends the
      // adoption.
      if (!sub) return false;
      // A pop-up entry has no command id, so its 1-based position serves as one: the entry at
      // platform position 0 gets id 1.
      if (!sub->Adopt(factory, entry, static_cast<uint16_t>(position + 1), entry_enabled, child)) {
        // The child handle stays with its parent entry.
        if (auto* popup = dynamic_cast<PopupMenu*>(sub)) popup->Disown();
        delete static_cast<MenuItem*>(sub);
        return false;
      }
      Link(sub);
    } else {
      const char* item_text = (state & MF_SEPARATOR) ? "-" : entry;
      MenuItem* item =
          factory ? factory->NewItem(static_cast<uint16_t>(GetMenuItemID(handle, position)), item_text)
                  : new (std::nothrow)
                        MenuCommandItem(static_cast<uint16_t>(GetMenuItemID(handle, position)), item_text);
      if (!item) return false;
      // Written directly because SetEnabled refuses separators, which are left disabled here.
      item->enabled_ = entry_enabled && !(state & MF_SEPARATOR);
      if (MenuCommandItem* command = item->AsCommandItem()) {
        // The item has no owner yet, so this sets the model without touching the entry that is
        // already checked.
        if (state & MF_CHECKED) command->SetChecked(true);
      }
      Link(item);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Bars

WindowMenuBar::WindowMenuBar(HWND window, HMENU handle) : window_(window), handle_(handle) {}

WindowMenuBar::~WindowMenuBar() {
  // The window must let go of the menu before the handle is destroyed; a menu that has since
  // replaced this one is left alone.
  if (window_ && handle_ && GetMenu(window_) == handle_) SetMenu(window_, HMENU());
  // Keeps each of the removals below from redrawing the bar.
  redraw_allowed = false;
  DestroyItems();
  if (handle_) DestroyMenu(handle_);
}

// With the system menu inserted, the platform bar has one more entry ahead of the items: the first
// item then yields 2, hence platform position 1. Absent stays 0. ItemAt is not shifted, so lookups
// by menu number keep the model's count.
int WindowMenuBar::IndexOf(const MenuItem* item) const {
  const int index = MenuContainer::IndexOf(item);
  return index && sysmenu_inserted() ? index + 1 : index;
}

void WindowMenuBar::Append(MenuItem* item) {
  if (!item) return;
  Link(item);
  insert_entry(handle_, static_cast<UINT>(IndexOf(item) - 1), item);
  Redraw();
}

void WindowMenuBar::InsertBefore(MenuItem* item, MenuItem* before) {
  if (!item) return;
  MenuContainer::InsertBefore(item, before);
  insert_entry(handle_, static_cast<UINT>(IndexOf(item) - 1), item);
  Redraw();
}

void WindowMenuBar::Replace(MenuItem* old_item, MenuItem* new_item) {
  const int index = IndexOf(old_item);
  if (!index || !new_item) return;
  RemoveMenu(handle_, static_cast<UINT>(index - 1), MF_BYPOSITION);
  // The index was taken beforehand, and the new entry goes in at that same position.
  MenuContainer::Replace(old_item, new_item);
  insert_entry(handle_, static_cast<UINT>(index - 1), new_item);
  Redraw();
}

void WindowMenuBar::Remove(MenuItem* item) {
  const int index = IndexOf(item);
  if (!index) return;
  RemoveMenu(handle_, static_cast<UINT>(index - 1), MF_BYPOSITION);
  MenuContainer::Remove(item);
  Redraw();
}

void WindowMenuBar::ItemTextChanged(MenuItem* item) {
  if (int index = IndexOf(item)) {
    put_entry(handle_, static_cast<UINT>(index - 1), 0, item);
    Redraw();
  }
}

void WindowMenuBar::ItemEnableChanged(MenuItem* item) {
  if (int index = IndexOf(item)) {
    enable_entry(handle_, static_cast<UINT>(index - 1), item);
    // The platform does not repaint a menu bar when an entry's state changes, so each change to
    // the bar asks for it.
    Redraw();
  }
}

void WindowMenuBar::ItemFlagsChanged(MenuItem* item) {
  ItemTextChanged(item);
}

// Draws only when setup is over and the window still shows this menu; in any other state the
// request is dropped.
void WindowMenuBar::Redraw() {
  if (!redraw_allowed || !g_system || !g_system->built || !window_) return;
  if (GetMenu(window_) == handle_) DrawMenuBar(window_);
}

// Builds the model from the pop-ups of the menu the window already has. On false, the pop-ups
// adopted before the failing one stay linked.
bool WindowMenuBar::AdoptWindowMenu() {
  const int count = GetMenuItemCount(handle_);
  for (int position = 0; position < count; ++position) {
    HMENU child = GetSubMenu(handle_, position);
    if (!child) continue;
    Submenu* sub = NewSubmenu();
    if (!sub) return false;
    char text[kMenuTextMax + 1];
    GetMenuStringA(handle_, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    const UINT state = GetMenuState(handle_, static_cast<UINT>(position), MF_BYPOSITION);
    if (!sub->Adopt(this, text, static_cast<uint16_t>(position + 1), !(state & (MF_GRAYED | MF_DISABLED)),
                    child)) {
      // What the failed pop-up had adopted stays in the platform menu.
      if (auto* popup = dynamic_cast<PopupMenu*>(sub)) popup->Disown();
      delete static_cast<MenuItem*>(sub);
      return false;
    }
    Link(sub);
  }
  return true;
}

Submenu* AuthoringMenuBar::NewSubmenu() {
  // The id, text and handle are placeholders that Adopt overwrites.
  return new (std::nothrow) AuthoringPopupMenu(0, nullptr, HMENU());
}

// ---------------------------------------------------------------------------
// Ids

uint16_t MenuIdAllocator::Allocate() {
  // The search starts at the last id handed out: if that is still in use it moves on to the next,
  // but if it was freed meanwhile it is given out again at once.
  uint16_t id = last_;
  for (int tries = 0; tries < kLast; ++tries) {
    if (!InUse(id)) {
      used_.push_back(id);
      last_ = id;
      return id;
    }
    // Past the top of the range the search wraps to its bottom; the bounded number of tries ends
    // it with 0 when every id is taken.
    id = id >= kLast ? kFirst : static_cast<uint16_t>(id + 1);
  }
  return 0;
}

void MenuIdAllocator::Free(uint16_t id) {
  used_.erase(std::remove(used_.begin(), used_.end(), id), used_.end());
}

bool MenuIdAllocator::InUse(uint16_t id) const {
  return std::find(used_.begin(), used_.end(), id) != used_.end();
}

MenuIdAllocator* menu_id_allocator() {
  return g_ids;
}

// ---------------------------------------------------------------------------
// The menu system

int menu_start_for(HWND window) {
  // A second start is a success that changes nothing, even when it names another window.
  if (g_system) return 1;
  // Has to exist before the bar is set up, since menu_new_popup with id 0 returns null without it.
  g_ids = new MenuIdAllocator();
  g_system = new MenuSystem();
  g_system->built = true;
  // A menu the window already carries is reused. With no window the new menu stays detached and is
  // never drawn.
  HMENU handle = window ? GetMenu(window) : HMENU();
  if (!handle) {
    handle = CreateMenu();
    if (window) SetMenu(window, handle);
  }
  auto* bar = new AuthoringMenuBar(window, handle);
  // Set before Setup runs, so the lookups through menu_current_bar already work during it.
  g_system->bar = bar;
  // Setup may add many entries; holding redraws back leaves a single one at the end.
  bar->redraw_allowed = false;
  bar->Setup();
  bar->redraw_allowed = true;
  bar->Redraw();
  return 1;
}

int menu_start() {
  return menu_start_for(g_main_window);
}

void menu_stop() {
  if (!g_system) return;
  // The recent fonts outlive the menu in the settings file.
  if (menu_font_recent_mode()) menu_save_recent_fonts(menu_find_submenu(6, 1));
  // The bar goes after the fonts were read from its menu and before the allocator, which its items
  // still need to free their ids.
  delete g_system->bar;
  delete g_system;
  g_system = nullptr;
  delete g_ids;
  g_ids = nullptr;
}

AuthoringMenuBar* menu_current_bar() {
  return g_system ? g_system->bar : nullptr;
}

bool menu_system_built() {
  return g_system && g_system->built;
}

// The position is the 1-based number in the model. One out of range, or an item without a pop-up
// of this kind, gives null.
AuthoringPopupMenu* menu_find_menu(int position) {
  AuthoringMenuBar* bar = menu_current_bar();
  if (!bar) return nullptr;
  MenuItem* item = bar->ItemAt(position);
  return item ? dynamic_cast<AuthoringPopupMenu*>(item->GetSubmenu()) : nullptr;
}

MenuItem* menu_find_item(int menu, int id) {
  AuthoringPopupMenu* popup = menu_find_menu(menu);
  return popup ? popup->Find(id) : nullptr;
}

Submenu* menu_find_submenu(int menu, int id) {
  MenuItem* item = menu_find_item(menu, id);
  return item ? item->GetSubmenu() : nullptr;
}

// A missing item reads as 0, the same as a disabled one.
int menu_item_enabled(int menu, int id) {
  MenuItem* item = menu_find_item(menu, id);
  return item && item->enabled() ? 1 : 0;
}

int menu_item_checked(int menu, int id) {
  MenuItem* item = menu_find_item(menu, id);
  return item && item->IsChecked() ? 1 : 0;
}

namespace {
MenuItem* nested_item(int menu, int sub, int id) {
  // A sub of 0 means the item lies directly in the menu, not in a nested pop-up.
  if (!sub) return menu_find_item(menu, id);
  Submenu* popup = menu_find_submenu(menu, sub);
  return popup ? popup->Find(id) : nullptr;
}
}  // namespace

int menu_nested_item_enabled(int menu, int sub, int id) {
  MenuItem* item = nested_item(menu, sub, id);
  return item && item->enabled() ? 1 : 0;
}

int menu_nested_item_checked(int menu, int sub, int id) {
  MenuItem* item = nested_item(menu, sub, id);
  return item && item->IsChecked() ? 1 : 0;
}

MenuCommandItem* menu_new_command_item(int id, const char* text) {
  return new (std::nothrow) MenuCommandItem(static_cast<uint16_t>(id), text);
}

AuthoringPopupMenu* menu_new_popup(int id, const char* text) {
  // Id 0 asks for a run-time id; any other id is used as given and is not recorded in the
  // allocator.
  if (id == 0) {
    if (!g_ids) return nullptr;
    id = g_ids->Allocate();
    if (id == 0) return nullptr;
  }
  auto* popup = new (std::nothrow) AuthoringPopupMenu(static_cast<uint16_t>(id), text, HMENU());
  // A pop-up whose platform menu could not be created is useless; deleting it also returns its id.
  if (popup && !popup->GetHandle()) {
    delete static_cast<MenuItem*>(popup);
    return nullptr;
  }
  return popup;
}

MenuCommandItem* menu_append_bitmap_item(MenuContainer* container, int id, const char* text, bool enabled,
                                         HBITMAP bitmap) {
  if (!container) return nullptr;
  MenuCommandItem* item = menu_new_command_item(id, text);
  if (!item) return nullptr;
  // State is set while the item has no owner, so these calls make no platform calls; Append then
  // transfers it all. The container owns the item afterwards.
  if (!enabled) item->SetEnabled(false);
  if (bitmap) item->SetCheckBitmap(bitmap);
  container->Append(item);
  return item;
}

// ---------------------------------------------------------------------------
// Check-mark bitmaps

namespace {
// One cache slot, free while its bitmap is null.
struct CheckBitmap {
  HBITMAP bitmap;
  int resource = 0;
};
CheckBitmap g_checks[5];
}  // namespace

// Returns a shared handle that belongs to the cache, so callers must not delete it. With all five
// slots taken, a further resource id gets null while the cached ones are still served.
HBITMAP menu_check_bitmap(int resource_id) {
  for (const CheckBitmap& c : g_checks)
    if (c.bitmap && c.resource == resource_id) return c.bitmap;
  CheckBitmap* slot = nullptr;
  for (CheckBitmap& c : g_checks) {
    if (!c.bitmap) {
      slot = &c;
      break;
    }
  }
  if (!slot) return HBITMAP();
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(resource_id));
  if (!bitmap) return HBITMAP();
  int width = 0;
  int height = 0;
  if (ut_has_v4_shell()) {
    width = GetSystemMetrics(SM_CXMENUCHECK);
    height = GetSystemMetrics(SM_CYMENUCHECK);
  } else {
    const LONG dims = GetMenuCheckMarkDimensions();
    width = LOWORD(static_cast<DWORD>(dims));
    height = HIWORD(static_cast<DWORD>(dims));
  }
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  // A bitmap too big in either direction is refused: with a limit of 15 by 15, one of 16 by 13
  // fails. It is not remembered, so a later call loads and measures it again.
  if (info.bmWidth > width || info.bmHeight > height) {
    DeleteObject(bitmap);
    return HBITMAP();
  }
  slot->bitmap = bitmap;
  slot->resource = resource_id;
  return bitmap;
}

void menu_free_check_bitmaps() {
  for (CheckBitmap& c : g_checks) {
    if (c.bitmap) DeleteObject(c.bitmap);
    // The emptied slot can be filled again by a later menu_check_bitmap.
    c = CheckBitmap{};
  }
}

int menu_check_bitmap_count() {
  int n = 0;
  for (const CheckBitmap& c : g_checks) n += c.bitmap ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// Container operations

void menu_apply_enable_table(MenuContainer* container, MenuStateFlags flags, const MenuEnableEntry* table) {
  if (!container || !table) return;
  // The table ends with an entry whose id is 0.
  for (const MenuEnableEntry* e = table; e->id; ++e) {
    const MenuStateFlags mask = static_cast<MenuStateFlags>(e->mask);
    // Every bit of the mask must be set: mask 3 with flags 1 disables the item, with flags 7
    // enables it. A mask of 0 always enables.
    menu_set_enabled(container, e->id, (flags & mask) == mask);
  }
}

void menu_set_enabled(MenuContainer* container, int id, bool flag) {
  if (MenuItem* item = container ? container->Find(id) : nullptr) item->SetEnabled(flag);
}

void menu_set_checked(MenuContainer* container, int id, bool flag) {
  if (MenuItem* item = container ? container->Find(id) : nullptr) item->SetChecked(flag);
}

void menu_set_text(MenuContainer* container, int id, const char* text) {
  MenuItem* item = container ? container->Find(id) : nullptr;
  if (!item) return;
  const char* now = item->GetText();
  // Unchanged text returns early, which saves rewriting the entry and, on the bar, a redraw. Null
  // text goes on and clears the item.
  if (now && text && std::strcmp(now, text) == 0) return;
  item->SetText(text);
}

void menu_set_text_resource(MenuContainer* container, int id, int base, int offset) {
  char text[kMenuTextMax + 1];
  // When the string cannot be loaded the item keeps its present text.
  if (!str_load_resource(text, sizeof text, base, offset)) return;
  menu_set_text(container, id, text);
}

void menu_enable_all(MenuContainer* container, bool flag) {
  if (!container) return;
  // Reaches the direct items only; those inside nested pop-ups keep their state.
  for (MenuItem* item : container->items()) item->SetEnabled(flag);
}

void menu_check_all(MenuContainer* container, bool flag) {
  if (!container) return;
  for (MenuItem* item : container->items()) item->SetChecked(flag);
}

void menu_delete_all(MenuContainer* container) {
  if (!container) return;
  while (container->Count()) container->Delete(container->ItemAt(container->Count()));
}

// Separators do not count, so a container holding nothing else reports false.
bool menu_any_enabled(const MenuContainer* container) {
  if (!container) return false;
  for (const MenuItem* item : container->items())
    if (item->enabled() && !item->IsSeparator()) return true;
  return false;
}

bool menu_run_update(int id, MenuContainer* container, MenuStateFlags flags) {
  MenuItem* item = container ? container->Find(id) : nullptr;
  auto* popup = item ? dynamic_cast<AuthoringPopupMenu*>(item->GetSubmenu()) : nullptr;
  // False also covers a missing item, one without a pop-up and a pop-up without a callback, so it
  // does not prove that an update ran.
  if (!popup || !popup->update) return false;
  return popup->update(popup, flags);
}
