// The menu model: the authoring menu bar mirrored by a tree of objects
// (the bar, its pop-ups and their commands). Every change made to an
// object goes at once to the platform menu it mirrors, so the rest of the
// program never edits the authoring menus through the platform calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/user.h"

class MenuContainer;
class MenuCommandItem;
class Submenu;
class PopupMenu;
class WindowMenuBar;
class AuthoringPopupMenu;

// The state flags of one pass over the bar (what is open, selected and
// current); every update procedure reads them.
using MenuStateFlags = uint32_t;
// An update procedure: recomputes the states of its pop-up's items and
// answers whether any of them is enabled.
using MenuUpdateProc = bool (*)(AuthoringPopupMenu* popup, MenuStateFlags flags);

constexpr int kMenuTextMax = 255;

// ---------------------------------------------------------------------------
// Items

class MenuItem {
 public:
  MenuItem(uint16_t id, const char* text);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  // Frees the item's id in the run-time id allocator.
  virtual ~MenuItem();

  // Copies at most 255 bytes (never half a double-byte character).
  virtual void SetText(const char* text);
  virtual void SetEnabled(bool flag);
  virtual bool IsChecked() const { return false; }
  virtual void SetChecked(bool) {}
  virtual win::HBITMAP GetCheckBitmap() const { return {}; }
  virtual void SetCheckBitmap(win::HBITMAP) {}
  virtual int32_t GetData() const { return 0; }
  virtual Submenu* GetSubmenu() { return nullptr; }
  virtual MenuCommandItem* AsCommandItem() { return nullptr; }
  virtual bool IsSeparator() const { return false; }
  // Null when the text is empty.
  const char* GetText() const { return text_.empty() ? nullptr : text_.c_str(); }
  virtual win::UINT GetMenuFlags() const;

  MenuContainer* owner() const { return owner_; }
  uint16_t id() const { return id_; }
  bool enabled() const { return enabled_; }
  bool column_break() const { return column_break_; }
  void set_column_break(bool flag);

 protected:
  friend class MenuContainer;
  friend class PopupMenu;
  MenuContainer* owner_ = nullptr;
  uint16_t id_;
  std::string text_;
  bool enabled_ = true;
  bool column_break_ = false;
};

class MenuCommandItem : public MenuItem {
 public:
  MenuCommandItem(uint16_t id, const char* text, int32_t data = 0) : MenuItem(id, text), data_(data) {}
  void SetText(const char* text) override;
  void SetEnabled(bool flag) override;
  bool IsChecked() const override { return checked_; }
  void SetChecked(bool flag) override;
  win::HBITMAP GetCheckBitmap() const override { return bitmap_; }
  void SetCheckBitmap(win::HBITMAP bitmap) override;
  int32_t GetData() const override { return data_; }
  MenuCommandItem* AsCommandItem() override { return this; }
  bool IsSeparator() const override { return text_ == "-"; }
  win::UINT GetMenuFlags() const override;

 private:
  int32_t data_;
  bool checked_ = false;
  win::HBITMAP bitmap_;
};

// ---------------------------------------------------------------------------
// Containers

class MenuContainer {
 public:
  MenuContainer() = default;
  MenuContainer(const MenuContainer&) = delete;
  MenuContainer& operator=(const MenuContainer&) = delete;
  virtual ~MenuContainer();

  // 1-based position (0 when not here).
  virtual int IndexOf(const MenuItem* item) const;
  int Count() const { return static_cast<int>(items_.size()); }
  virtual void Append(MenuItem* item);
  virtual void InsertBefore(MenuItem* item, MenuItem* before);
  virtual void Replace(MenuItem* old_item, MenuItem* new_item);
  // Unlinks without destroying.
  virtual void Remove(MenuItem* item);
  void Delete(MenuItem* item);
  virtual void ItemTextChanged(MenuItem*) {}
  virtual void ItemEnableChanged(MenuItem*) {}
  virtual void ItemCheckChanged(MenuItem*) {}
  virtual void ItemBitmapChanged(MenuItem*) {}
  virtual void ItemFlagsChanged(MenuItem*) {}
  virtual Submenu* AsSubmenu() { return nullptr; }
  virtual WindowMenuBar* AsMenuBar() { return nullptr; }
  virtual WindowMenuBar* GetMenuBar() { return nullptr; }

  // The direct item with that id (low 16 bits), the cached one first.
  MenuItem* Find(int id);
  // The item at a 1-based position of this container's own list.
  MenuItem* ItemAt(int index) const;
  const std::vector<MenuItem*>& items() const { return items_; }

 protected:
  // Links at the end without touching any platform menu (adoption).
  void Link(MenuItem* item);
  void DestroyItems();
  std::vector<MenuItem*> items_;
  MenuItem* cached_ = nullptr;
};

// A pop-up: a container of items that is itself an item of its parent.
class Submenu : public MenuContainer, public MenuItem {
 public:
  Submenu(uint16_t id, const char* text) : MenuItem(id, text) {}
  Submenu* AsSubmenu() override { return this; }
  Submenu* GetSubmenu() override { return this; }
  win::UINT GetMenuFlags() const override { return MenuItem::GetMenuFlags() | win::MF_POPUP; }
  virtual win::HMENU GetHandle() const { return {}; }
  // Takes over an existing platform pop-up; the base fails.
  virtual bool Adopt(WindowMenuBar* factory, const char* text, uint16_t id, bool enabled, win::HMENU handle);
};

class PopupMenu : public Submenu {
 public:
  // With a null handle a new platform pop-up is made.
  PopupMenu(uint16_t id, const char* text, win::HMENU handle = {});
  ~PopupMenu() override;
  void Append(MenuItem* item) override;
  void InsertBefore(MenuItem* item, MenuItem* before) override;
  void Replace(MenuItem* old_item, MenuItem* new_item) override;
  void Remove(MenuItem* item) override;
  void ItemTextChanged(MenuItem* item) override;
  void ItemEnableChanged(MenuItem* item) override;
  void ItemCheckChanged(MenuItem* item) override;
  void ItemBitmapChanged(MenuItem* item) override;
  void ItemFlagsChanged(MenuItem* item) override;
  WindowMenuBar* GetMenuBar() override;
  win::HMENU GetHandle() const override { return handle_; }
  bool Adopt(WindowMenuBar* factory, const char* text, uint16_t id, bool enabled, win::HMENU handle) override;
  // Lets go of the platform menu without changing it: every object inside
  // is destroyed and the handle forgotten (a failed adoption, whose handle
  // still belongs to its parent menu).
  void Disown();

 private:
  win::HMENU handle_;
};

class AuthoringPopupMenu : public PopupMenu {
 public:
  using PopupMenu::PopupMenu;
  MenuUpdateProc update = nullptr;
};

// ---------------------------------------------------------------------------
// Bars

class MenuBarBase : public MenuContainer {
 public:
  WindowMenuBar* AsMenuBar() override { return nullptr; }
  bool redraw_allowed = true;
};

class WindowMenuBar : public MenuBarBase {
 public:
  explicit WindowMenuBar(win::HWND window, win::HMENU handle);
  // Detaches the handle from the window when it is its current menu, then
  // destroys every pop-up and the bar handle.
  ~WindowMenuBar() override;
  int IndexOf(const MenuItem* item) const override;
  void Append(MenuItem* item) override;
  void InsertBefore(MenuItem* item, MenuItem* before) override;
  void Replace(MenuItem* old_item, MenuItem* new_item) override;
  void Remove(MenuItem* item) override;
  void ItemTextChanged(MenuItem* item) override;
  void ItemEnableChanged(MenuItem* item) override;
  void ItemFlagsChanged(MenuItem* item) override;
  WindowMenuBar* AsMenuBar() override { return this; }
  WindowMenuBar* GetMenuBar() override { return this; }

  // Redraws the menu bar when redraw is allowed, the menu system is built
  // and the window shows this bar.
  virtual void Redraw();
  virtual bool Setup() { return true; }
  virtual Submenu* NewSubmenu() { return nullptr; }
  virtual MenuItem* NewItem(uint16_t id, const char* text) { return new MenuCommandItem(id, text); }
  virtual void ComputeFlags() {}
  virtual void UpdateStates() {}
  // Takes over the window's menu bar; false when a pop-up could not be
  // made or adopted (what was built so far stays).
  bool AdoptWindowMenu();

  win::HMENU handle() const { return handle_; }
  win::HWND window() const { return window_; }

 private:
  win::HWND window_;
  win::HMENU handle_;
};

class AuthoringMenuBar : public WindowMenuBar {
 public:
  using WindowMenuBar::WindowMenuBar;
  // Adopts the window's menu and installs the update procedures.
  bool Setup() override;
  Submenu* NewSubmenu() override;
  void ComputeFlags() override;
  void UpdateStates() override;
  MenuStateFlags flags = 0;
};

// ---------------------------------------------------------------------------
// Run-time pop-up ids: 1 to 235, handed out round the range from the last
// one given; 0 when every id is in use.

class MenuIdAllocator {
 public:
  static constexpr uint16_t kFirst = 1;
  static constexpr uint16_t kLast = 235;
  uint16_t Allocate();
  // Forgets every entry with that id.
  void Free(uint16_t id);
  bool InUse(uint16_t id) const;
  int Count() const { return static_cast<int>(used_.size()); }

 private:
  std::vector<uint16_t> used_;
  uint16_t last_ = 1;
};

// The allocator of the running menu system (null before menu_start).
MenuIdAllocator* menu_id_allocator();

// ---------------------------------------------------------------------------
// Interfaces

// Builds the menu system over the main window's menu; 1.
int menu_start();
// Destroys the menu system with its bar and the id allocator.
void menu_stop();
// Builds a menu system over a given window (tests use a window of their own).
int menu_start_for(win::HWND window);
AuthoringMenuBar* menu_current_bar();
bool menu_system_built();

AuthoringPopupMenu* menu_find_menu(int position);
MenuItem* menu_find_item(int menu, int id);
Submenu* menu_find_submenu(int menu, int id);
int menu_item_enabled(int menu, int id);
int menu_item_checked(int menu, int id);
int menu_nested_item_enabled(int menu, int sub, int id);
int menu_nested_item_checked(int menu, int sub, int id);

MenuCommandItem* menu_new_command_item(int id, const char* text);
// A new pop-up with a fresh platform handle; with id 0 a run-time id is
// taken (null when none is free).
AuthoringPopupMenu* menu_new_popup(int id, const char* text);
MenuCommandItem* menu_append_bitmap_item(MenuContainer* container, int id, const char* text, bool enabled,
                                         win::HBITMAP bitmap);

// Check-mark bitmaps from the program's resources, five kept at a time;
// null when the bitmap does not fit the check-mark size or the cache is full.
win::HBITMAP menu_check_bitmap(int resource_id);
void menu_free_check_bitmaps();
int menu_check_bitmap_count();

// Container operations (direct items only; unknown ids are ignored).
struct MenuEnableEntry {
  int32_t id;
  int32_t mask;
};
void menu_apply_enable_table(MenuContainer* container, MenuStateFlags flags, const MenuEnableEntry* table);
void menu_set_enabled(MenuContainer* container, int id, bool flag);
void menu_set_checked(MenuContainer* container, int id, bool flag);
void menu_set_text(MenuContainer* container, int id, const char* text);
void menu_set_text_resource(MenuContainer* container, int id, int base, int offset);
void menu_enable_all(MenuContainer* container, bool flag);
void menu_check_all(MenuContainer* container, bool flag);
void menu_delete_all(MenuContainer* container);
bool menu_any_enabled(const MenuContainer* container);
bool menu_run_update(int id, MenuContainer* container, MenuStateFlags flags);
