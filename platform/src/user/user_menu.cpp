// Menus (their model: bars, pop-ups, items, states, check marks, the system
// menu; operating them is user_menuloop.cpp) and accelerator tables.
#include <cstring>

#include "user/user_internal.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace win::user {

namespace {

// Built on first use and never deleted, so handles still resolve while static objects are being
// destroyed at exit.
HandleTable<Menu>& menus() {
  static HandleTable<Menu>* t = new HandleTable<Menu>;
  return *t;
}

struct AccelTable {
  std::vector<ACCEL> entries;
};

HandleTable<AccelTable>& accels() {
  static HandleTable<AccelTable>* t = new HandleTable<AccelTable>;
  return *t;
}

// The state bits an item keeps (MF_END of the resource layout is not one).
constexpr UINT kItemBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK |
                           MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_HELP | MF_DEFAULT | MF_HILITE;

// For callers that must report a bad handle through the last error; menu() itself leaves the last
// error alone.
Menu* menu_or_error(HMENU h) {
  Menu* m = menu(h);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// Searches the plain items of this menu first and goes into its pop-ups only then, so an id used
// on both levels resolves to the outer item. `owner` and `pos` are written on a hit alone, so
// callers may preset them. The depth limit ends the descent when a menu has been attached inside
// itself.
MenuItem* find_rec(HMENU h, UINT id, HMENU* owner, int* pos, int depth) {
  Menu* m = menu(h);
  if (!m || depth > 32) return nullptr;
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP) && it.id == id) {
      if (owner) *owner = h;
      if (pos) *pos = static_cast<int>(i);
      return &it;
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (it.flags & MF_POPUP) {
      // The contents of the pop-up are tried before its own handle, so a nested item whose id
      // equals the handle value wins.
      if (MenuItem* r = find_rec(it.popup, id, owner, pos, depth + 1)) return r;
      // A pop-up item is also found by its menu's handle as its id.
      if (it.popup.v == id) {
        if (owner) *owner = h;
        if (pos) *pos = static_cast<int>(i);
        return &it;
      }
    }
  }
  return nullptr;
}

// Builds an item without placing it in a menu. With MF_POPUP, `id` carries a menu handle instead
// of a command. On failure `*out` is untouched, so callers run this before they change an item
// list.
bool make_item(UINT flags, UINT_PTR id, LPCSTR text, MenuItem* out) {
  MenuItem it;
  // MF_BYPOSITION travels in the same argument but only says how to find an item, so it is dropped
  // here.
  it.flags = flags & kItemBits;
  if (flags & MF_POPUP) {
    it.popup = HMENU(static_cast<uint32_t>(id));
    if (!menu(it.popup)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    // A menu made by CreateMenu becomes a pop-up once it is attached to another one.
    menu(it.popup)->popup = true;
  } else {
    it.id = id;
  }
  // For bitmap and owner-drawn items the text pointer is an opaque value, kept as it is and not
  // read as a string. A separator keeps no text, and null text leaves the label empty.
  if (flags & (MF_BITMAP | MF_OWNERDRAW))
    it.data = reinterpret_cast<uintptr_t>(text);
  else if (!(flags & MF_SEPARATOR) && text)
    it.text = text;
  *out = std::move(it);
  return true;
}

// The menu leaves the table before its children are visited. A submenu reached a second time, or a
// menu that contains itself, is then no longer found and the recursion stops there.
void destroy_menu_tree(HMENU h, int depth) {
  std::unique_ptr<Menu> m = menus().remove(h.v);
  if (!m || depth > 32) return;
  for (MenuItem& it : m->items)
    if (it.flags & MF_POPUP) destroy_menu_tree(it.popup, depth + 1);
}

// Reads one level of a menu resource; `p` moves past it.
bool parse_level(HMENU into, const unsigned char*& p, const unsigned char* end, int depth) {
  // An item is a flag word, an id word unless it is a pop-up, and a zero-terminated label; a
  // pop-up's own level follows its label directly. False at any depth makes the whole load fail.
  if (depth > 16) return false;
  for (;;) {
    if (end - p < 2) return false;
    // Words are little-endian: bytes 10 00 give 0x0010, which is MF_POPUP, so no id word follows.
    UINT flags = static_cast<UINT>(p[0] | (p[1] << 8));
    p += 2;
    UINT id = 0;
    if (!(flags & MF_POPUP)) {
      if (end - p < 2) return false;
      id = static_cast<UINT>(p[0] | (p[1] << 8));
      p += 2;
    }
    const unsigned char* text = p;
    while (p < end && *p) ++p;
    // The label must end inside the resource; without its zero byte the data is cut short.
    if (p >= end) return false;
    std::string label(reinterpret_cast<const char*>(text), static_cast<size_t>(p - text));
    ++p;
    // The end mark belongs to the list and not to the item, so it is taken out here and tested in
    // `flags` once the item has been added.
    UINT kind = flags & ~MF_END;
    if (kind & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      // On failure `sub` is not attached to anything yet, so it must be destroyed here. Submenus
      // already appended to `into` go when the caller destroys that menu.
      if (!sub || !parse_level(sub, p, end, depth + 1)) {
        if (sub) DestroyMenu(sub);
        return false;
      }
      AppendMenuA(into, kind, popup_menu_id(sub), label.c_str());
    } else if ((kind & MF_SEPARATOR) || (id == 0 && label.empty())) {
      // An item with id 0 and an empty label counts as a separator even without the flag: the five
      // bytes 00 00 00 00 00 make one.
      AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(into, kind, id, label.c_str());
    }
    // For a pop-up this is the mark on the pop-up item itself; the submenu has already been read
    // up to its own mark.
    if (flags & MF_END) return true;
  }
}

}  // namespace

// The table keeps ownership. Null comes back for a null or unknown handle.
Menu* menu(HMENU h) {
  return h ? menus().get(h.v) : nullptr;
}

// By position, only `h` itself is looked at; by command, the whole tree is, so `owner` may come
// back as a submenu. The result points into the owner's item vector and is invalid once items are
// inserted or erased there. A miss sets no last error; callers that want one set it themselves.
MenuItem* find_item(HMENU h, UINT item, UINT flags, HMENU* owner, int* pos) {
  Menu* m = menu(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = h;
    if (pos) *pos = static_cast<int>(item);
    return &m->items[item];
  }
  return find_rec(h, item, owner, pos, 0);
}

HMENU make_system_menu(bool child) {
  HMENU m = CreatePopupMenu();
  if (!m) return m;
  menu(m)->system = true;
  AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, child ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
  if (child) AppendMenuA(m, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
  return m;
}

// Menus are removed one by one without following their pop-ups, since submenus sit in the same
// table and have their own handles.
void reset_menus() {
  for (uint32_t h : menus().handles()) menus().remove(h);
}

void reset_accels() {
  accels().clear();
}

}  // namespace win::user

namespace win {
using namespace win::user;

HMENU CreateMenu() {
  return HMENU(menus().add(std::make_unique<Menu>()));
}

HMENU CreatePopupMenu() {
  auto m = std::make_unique<Menu>();
  m->popup = true;
  return HMENU(menus().add(std::move(m)));
}

// Attached submenus are destroyed too. One that should live on must first be detached with
// RemoveMenu.
BOOL DestroyMenu(HMENU h) {
  if (!menu_or_error(h)) return FALSE;
  destroy_menu_tree(h, 0);
  return TRUE;
}

BOOL IsMenu(HMENU h) {
  return menu(h) ? TRUE : FALSE;
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HMODULE module = instance;
  HRSRC res = FindResourceA(module, name, RT_MENU);
  if (!res) return HMENU();
  HGLOBAL data = LoadResource(module, res);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(data));
  DWORD size = SizeofResource(module, res);
  if (!bytes || size < 4) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return HMENU();
  }
  // Items start after a four-byte header. A resource of exactly four bytes skips the parser and
  // gives an empty bar.
  const unsigned char* p = bytes + 4;
  const unsigned char* end = bytes + size;
  HMENU bar = CreateMenu();
  if (!bar) return bar;
  if (p < end && !parse_level(bar, p, end, 0)) {
    DestroyMenu(bar);
    SetLastError(ERROR_INVALID_PARAMETER);
    return HMENU();
  }
  return bar;
}

HMENU GetMenu(HWND h) {
  Window* w = win_or_error(h);
  if (!w || (w->style & WS_CHILD)) return HMENU();
  return w->menu;
}

// A null `m` takes the menu away. The previous menu is not destroyed and stays with the caller.
BOOL SetMenu(HWND h, HMENU m) {
  Window* w = win_or_error(h);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  if (m && !menu_or_error(m)) return FALSE;
  // Setting the same handle again recalculates nothing; after items are edited in place,
  // DrawMenuBar does that.
  bool changed = w->menu != m;
  w->menu = m;
  // The menu bar takes room from the client area (as many rows as it needs).
  if (changed)
    SetWindowPos(h, HWND(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

// The system menu is built on first request and kept per window. Reverting destroys that copy and
// returns null; the next call without `revert` builds a default one.
HMENU GetSystemMenu(HWND h, BOOL revert) {
  Window* w = win_or_error(h);
  if (!w) return HMENU();
  if (revert) {
    if (w->sysmenu) DestroyMenu(w->sysmenu);
    w->sysmenu = HMENU();
    return HMENU();
  }
  if (!(w->style & WS_SYSMENU)) return HMENU();
  // The second test catches a stored handle whose menu has been destroyed in the meantime, and
  // builds a new one.
  if (!w->sysmenu || !menu(w->sysmenu)) w->sysmenu = make_system_menu((w->style & WS_CHILD) != 0);
  return w->sysmenu;
}

HMENU GetSubMenu(HMENU h, int pos) {
  Menu* m = menu_or_error(h);
  if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return HMENU();
  const MenuItem& it = m->items[static_cast<size_t>(pos)];
  return (it.flags & MF_POPUP) ? it.popup : HMENU();
}

int GetMenuItemCount(HMENU h) {
  Menu* m = menu_or_error(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// Pop-ups have no command id, so they give the same result as a bad position.
UINT GetMenuItemID(HMENU h, int pos) {
  Menu* m = menu(h);
  if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return 0xFFFFFFFFu;
  const MenuItem& it = m->items[static_cast<size_t>(pos)];
  return (it.flags & MF_POPUP) ? 0xFFFFFFFFu : static_cast<UINT>(it.id);
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  MenuItem* it = find_item(h, item, flags, nullptr, nullptr);
  if (!it) return 0xFFFFFFFFu;
  if (it->flags & MF_POPUP) {
    Menu* sub = menu(it->popup);
    UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
    // The item count goes in the high byte, the flags in the low one: a pop-up with three items
    // and no other state gives 0x0310. The count is cut to eight bits, so 256 items read as 0.
    return ((count & 0xFF) << 8) | (it->flags & 0xFF);
  }
  return it->flags;
}

// `enable` holds both the lookup mode and the new state. Both state bits are replaced together, so
// passing neither enables the item. The old bits are returned, or -1 if there is no such item.
BOOL EnableMenuItem(HMENU h, UINT item, UINT enable) {
  MenuItem* it = find_item(h, item, enable, nullptr, nullptr);
  if (!it) return -1;
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU h, UINT item, UINT check) {
  MenuItem* it = find_item(h, item, check, nullptr, nullptr);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

// A pop-up appended here is from now on destroyed together with `h`.
BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = menu_or_error(h);
  if (!m) return FALSE;
  MenuItem it;
  if (!make_item(flags, id, text, &it)) return FALSE;
  menu(h)->items.push_back(std::move(it));
  return TRUE;
}

// The new item goes in front of the one found. By command that may be inside a submenu, and the
// item is then inserted there.
BOOL InsertMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  if (!menu_or_error(h)) return FALSE;
  HMENU owner = h;
  int pos = 0;
  if ((flags & MF_BYPOSITION) && position == 0xFFFFFFFFu)
    return AppendMenuA(h, flags & ~MF_BYPOSITION, id, text);
  // A position equal to the count names no existing item, so find_item would refuse it; it means
  // the end of the menu.
  if ((flags & MF_BYPOSITION) && position == menu(h)->items.size())
    return AppendMenuA(h, flags & ~MF_BYPOSITION, id, text);
  if (!find_item(h, position, flags, &owner, &pos)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  MenuItem it;
  if (!make_item(flags, id, text, &it)) return FALSE;
  Menu* m = menu(owner);
  m->items.insert(m->items.begin() + pos, std::move(it));
  return TRUE;
}

BOOL ModifyMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  HMENU owner = h;
  int pos = 0;
  MenuItem* old = find_item(h, position, flags, &owner, &pos);
  if (!old) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  MenuItem it;
  // Done before the old item is touched, so a bad pop-up handle leaves the menu as it was.
  if (!make_item(flags, id, text, &it)) return FALSE;
  // If the same submenu handle is passed again, say to change the label, that submenu is kept.
  old = &menu(owner)->items[static_cast<size_t>(pos)];
  // A pop-up replaced by something else is destroyed, as Windows does.
  if ((old->flags & MF_POPUP) && old->popup != it.popup) DestroyMenu(old->popup);
  menu(owner)->items[static_cast<size_t>(pos)] = std::move(it);
  return TRUE;
}

namespace {
BOOL take_out(HMENU h, UINT position, UINT flags, bool destroy) {
  HMENU owner = h;
  int pos = 0;
  MenuItem* it = find_item(h, position, flags, &owner, &pos);
  if (!it) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // Copied out first, because erasing the item invalidates `it`.
  HMENU popup = (it->flags & MF_POPUP) ? it->popup : HMENU();
  Menu* m = menu(owner);
  m->items.erase(m->items.begin() + pos);
  if (destroy && popup) DestroyMenu(popup);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
  return take_out(h, position, flags, true);
}

// The detached submenu stays valid and the caller has to destroy or reattach it; DeleteMenu
// destroys it.
BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
  return take_out(h, position, flags, false);
}

// Without a buffer the full text length is returned. Otherwise the text is cut to fit with its
// terminator: "&Restore" with size 5 gives "&Res" and returns 4.
int GetMenuStringA(HMENU h, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem* it = find_item(h, item, flags, nullptr, nullptr);
  if (!it) return 0;
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

BOOL SetMenuItemBitmaps(HMENU h, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  MenuItem* it = find_item(h, item, flags, nullptr, nullptr);
  if (!it) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  it->unchecked = unchecked;
  it->checked = checked;
  // The flag is set while at least one of the two bitmaps is given; passing two nulls goes back to
  // the default marks.
  if (unchecked || checked)
    it->flags |= MF_USECHECKBITMAPS;
  else
    it->flags &= ~MF_USECHECKBITMAPS;
  return TRUE;
}

LONG GetMenuCheckMarkDimensions() {
  return MAKELONG(static_cast<WORD>(GetSystemMetrics(SM_CXMENUCHECK)),
                  static_cast<WORD>(GetSystemMetrics(SM_CYMENUCHECK)));
}

BOOL DrawMenuBar(HWND h) {
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  if (!has_menu_bar(w)) return TRUE;
  // Items added or changed may take the bar to another number of rows.
  RECT now = calc_client(w, w->rect);
  // A different client top means the bar now needs another height, so the frame is recalculated.
  // With the same height a repaint of the frame is enough, and only for a visible window.
  if (now.top != w->client.top) {
    SetWindowPos(h, HWND(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else if (visible(w)) {
    send(h, WM_NCPAINT, 1, 0);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Accelerators

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HACCEL();
  }
  auto t = std::make_unique<AccelTable>();
  t->entries.assign(entries, entries + count);
  // Bits outside these five, such as an end mark in the caller's data, are not kept.
  for (ACCEL& a : t->entries) a.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
  return HACCEL(accels().add(std::move(t)));
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResourceA(instance, name, RT_ACCELERATOR);
  if (!res) return HACCEL();
  const auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(instance, res)));
  DWORD size = SizeofResource(instance, res);
  if (!p || size < 8) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return HACCEL();
  }
  std::vector<ACCEL> list;
  bool ended = false;
  // Entries are eight bytes long, and the last two are not read. Reading stops at the marked
  // entry: if that is the second of a 20-byte resource, bytes 16 to 19 are ignored.
  for (DWORD off = 0; off + 8 <= size && !ended; off += 8) {
    WORD flags = static_cast<WORD>(p[off] | (p[off + 1] << 8));
    ACCEL a;
    a.fVirt = static_cast<BYTE>(flags & 0x7F);
    a.key = static_cast<WORD>(p[off + 2] | (p[off + 3] << 8));
    a.cmd = static_cast<WORD>(p[off + 4] | (p[off + 5] << 8));
    list.push_back(a);
    ended = (flags & 0x80) != 0;
  }
  if (!ended) {
    // A table without its last-entry mark is cut short: refuse it.
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return HACCEL();
  }
  return CreateAcceleratorTableA(list.data(), static_cast<int>(list.size()));
}

BOOL DestroyAcceleratorTable(HACCEL h) {
  return accels().remove(h.v) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL h, ACCEL* out, int count) {
  AccelTable* t = accels().get(h.v);
  if (!t) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  if (!out) return static_cast<int>(t->entries.size());
  int n = std::min(count, static_cast<int>(t->entries.size()));
  for (int i = 0; i < n; ++i) out[i] = t->entries[static_cast<size_t>(i)];
  return n;
}

// Returns 1 once an entry matches, even if no command is sent because the item is grayed or the
// window is gone. The first match in table order wins.
int TranslateAcceleratorA(HWND h, HACCEL accel, MSG* msg) {
  AccelTable* t = accels().get(accel.v);
  if (!t) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  Window* w = win_or_error(h);
  if (!w || !msg) return 0;
  UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  const ACCEL* hit = nullptr;
  for (const ACCEL& a : t->entries) {
    if (a.fVirt & FVIRTKEY) {
      if ((m != WM_KEYDOWN && m != WM_SYSKEYDOWN) || msg->wParam != a.key) continue;
      // Modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is held as
      // well.
      if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
          ((a.fVirt & FALT) != 0) != alt)
        continue;
    } else {
      // Character entries compare the character code and ignore Shift and Ctrl, which have already
      // shaped the character. FALT decides whether WM_SYSCHAR or WM_CHAR is expected.
      if (msg->wParam != a.key) continue;
      if ((a.fVirt & FALT) ? m != WM_SYSCHAR : m != WM_CHAR) continue;
    }
    hit = &a;
    break;
  }
  if (!hit) return 0;
  // Copied before any message is sent: a handler may destroy the table that `hit` points into.
  WORD cmd = hit->cmd;
  HWND target = h;
  State& s = st();
  HMENU sys = (w->style & WS_SYSMENU) ? GetSystemMenu(h, FALSE) : HMENU();
  HMENU bar = GetMenu(h);
  HMENU where = HMENU();
  int pos = -1;
  bool in_sys = sys && find_item(sys, cmd, MF_BYCOMMAND, &where, &pos);
  // The bar is searched only if the system menu lacks the command, so `where` belongs to the menu
  // that won.
  bool in_bar = !in_sys && bar && find_item(bar, cmd, MF_BYCOMMAND, &where, &pos);
  bool quiet = (w->style & WS_DISABLED) || s.capture || ((w->style & WS_MINIMIZE) && !in_sys);
  if ((in_sys || in_bar) && !quiet) {
    // The window brings its menu states up to date, as if the menu opened.
    send(target, WM_INITMENU, static_cast<WPARAM>((in_sys ? sys : bar).v), 0);
    // An item directly on the bar or system menu has no pop-up to open, so this message is sent
    // just for items in a submenu.
    if (where && where != (in_sys ? sys : bar))
      send(target, WM_INITMENUPOPUP, static_cast<WPARAM>(where.v), MAKELPARAM(0, in_sys ? 1 : 0));
    // Looked up afresh because the handlers may have changed the menu. An item they grayed
    // swallows the key without a command.
    MenuItem* it = find_item(in_sys ? sys : bar, cmd, MF_BYCOMMAND, nullptr, nullptr);
    if (it && (it->flags & (MF_GRAYED | MF_DISABLED))) return 1;
  }
  // The handlers above may have destroyed the window.
  if (!wnd(target)) return 1;
  // Commands found in neither menu also go out as WM_COMMAND. The high word 1 marks an
  // accelerator: command 100 arrives as 0x00010064.
  if (in_sys)
    send(target, WM_SYSCOMMAND, cmd, 0);
  else
    send(target, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
  return 1;
}

}  // namespace win
