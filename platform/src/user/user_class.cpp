// Window classes, class longs and the 32-bit procedure tokens.
#include <cstring>
#include <string>

#include "controls/controls_internal.h"
#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/kernel.h"

namespace win::user {

namespace {

// Tokens are 0xFFFE0000 + index: sign- or zero-extended, they never look
// like an address of the program.
std::vector<WNDPROC>& tokens() {
  // A token is an index into this list, so entries are appended and not removed or reordered;
  // otherwise a token the program holds would mean another procedure. reset_classes leaves the
  // list alone.
  static std::vector<WNDPROC> t;
  return t;
}

constexpr uint32_t kTokenBase = 0xFFFE0000u;

// A name may be an atom in the low word of the pointer. That case is settled first, since such a
// value must not be read as a string.
bool same_class_name(const WndClass& c, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return equal_nocase(c.name, name);
}

}  // namespace

LONG proc_token(WNDPROC p) {
  if (!p) return 0;
  auto& t = tokens();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == p) return static_cast<LONG>(kTokenBase + static_cast<uint32_t>(i));
  // The limit keeps the largest index at 0xFFFE, so that adding it to the base cannot leave the
  // range proc_from_value recognises.
  if (t.size() >= 0xFFFF) return 0;
  t.push_back(p);
  return static_cast<LONG>(kTokenBase + static_cast<uint32_t>(t.size() - 1));
}

// The inverse of proc_token, which also lets plain addresses through unchanged. Both
// 0x00000000FFFE0002 and 0xFFFFFFFFFFFE0002 give entry 2, so it does not matter how the program
// widened the token. A token beyond the table gives null.
WNDPROC proc_from_value(uintptr_t v) {
  uint64_t high = static_cast<uint64_t>(v) >> 32;
  uint32_t low = static_cast<uint32_t>(v);
  if ((high == 0 || high == 0xFFFFFFFFu) && (low & 0xFFFF0000u) == kTokenBase) {
    auto& t = tokens();
    uint32_t i = low - kTokenBase;
    return i < t.size() ? t[i] : nullptr;
  }
  return reinterpret_cast<WNDPROC>(v);
}

// The passes set the priority: the module's own classes, then global ones, then system ones, then
// a match from any module. A program's class thus hides a system class of the same name. The list
// owns the result, which lasts until the class is erased.
WndClass* find_class(LPCSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  ctl::ensure_classes();
  auto& classes = st().classes;
  for (auto& c : classes)
    if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance && same_class_name(*c, name))
      return c.get();
  for (auto& c : classes)
    if ((c->style & CS_GLOBALCLASS) && same_class_name(*c, name)) return c.get();
  for (auto& c : classes)
    if (c->system && same_class_name(*c, name)) return c.get();
  // Classes of another module are found by name too.
  for (auto& c : classes)
    if (same_class_name(*c, name)) return c.get();
  return nullptr;
}

// Destroys the class objects, system ones included, so a WndClass pointer kept from before is no
// longer valid. Atoms start again at 0xC000.
void reset_classes() {
  st().classes.clear();
  st().next_atom = 0xC000;
}

}  // namespace win::user

namespace win {
using namespace win::user;

namespace {

// Shared by both registration calls. It checks the arguments and looks for a clash before building
// the class, and answers the atom, or 0 with the last error set.
ATOM register_class(UINT style, WNDPROC proc, int cls_extra, int wnd_extra, HINSTANCE instance, HICON icon,
                    HCURSOR cursor, HBRUSH background, LPCSTR menu_name, LPCSTR class_name,
                    HICON icon_small) {
  State& s = st();
  if (!class_name || !proc || cls_extra < 0 || wnd_extra < 0 || cls_extra > 40000 || wnd_extra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (auto& c : s.classes) {
    // System classes do not count as a clash, so a program may register its own class under a
    // system name.
    if (c->system) continue;
    // Names must be unique within one instance, and among global classes across instances. Two
    // modules may each have a local class of the same name.
    bool clash = (c->instance == instance || ((style & CS_GLOBALCLASS) && (c->style & CS_GLOBALCLASS)));
    if (clash && (IS_INTRESOURCE(class_name) ? c->atom == reinterpret_cast<uintptr_t>(class_name)
                                             : equal_nocase(c->name, class_name))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_unique<WndClass>();
  if (IS_INTRESOURCE(class_name)) {
    c->atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name));
    // A class registered by atom has no text name, so it gets one from the number: atom 100
    // becomes "#100", which GetClassNameA then reports.
    c->name = "#" + std::to_string(c->atom);
  } else {
    c->name = class_name;
    // Stopping here means 0xFFFF is not handed out and the counter cannot wrap to 0, which would
    // read as failure.
    if (s.next_atom == 0xFFFF) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return 0;
    }
    c->atom = s.next_atom++;
  }
  c->style = style;
  c->proc = proc;
  c->cls_extra = cls_extra;
  c->wnd_extra = wnd_extra;
  c->instance = instance;
  c->icon = icon;
  c->icon_small = icon_small;
  c->cursor = cursor;
  c->background = background;
  if (menu_name) {
    c->has_menu = true;
    if (IS_INTRESOURCE(menu_name))
      c->menu_id = reinterpret_cast<uintptr_t>(menu_name);
    else
      c->menu_name = menu_name;
  }
  // The class's extra bytes start at zero, and this size is the bound that the class long and word
  // calls check against.
  c->extra.assign(static_cast<size_t>(cls_extra), 0);
  // The atom is read before the move, after which c is empty.
  ATOM atom = c->atom;
  s.classes.push_back(std::move(c));
  return atom;
}

WndClass* class_of(HWND h) {
  Window* w = win_or_error(h);
  return w ? w->cls : nullptr;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return register_class(wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                        wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, HICON());
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return register_class(wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                        wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, wc->hIconSm);
}

// Removes the first matching class that the instance may remove; a global class can be removed
// from any instance. Classes with windows are refused, because a window points straight at its
// class object.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  auto& classes = st().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    WndClass& c = **it;
    if (c.system || !same_class_name(c, name)) continue;
    if (c.instance != instance && !(c.style & CS_GLOBALCLASS)) continue;
    if (c.windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

// Looks the class up with find_class, so global and system classes are found too. On success the
// atom serves as the true result. lpszClassName is the caller's own pointer handed back.
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out) {
  WndClass* c = find_class(name, instance);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->cbSize = sizeof(WNDCLASSEXA);
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cls_extra;
  out->cbWndExtra = c->wnd_extra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = c->menu_name_ptr();
  out->lpszClassName = name;
  out->hIconSm = c->icon_small;
  return c->atom;
}

// Goes through the extended call and copies all but the size and the small icon. A failed lookup
// keeps the error set there; a null out sets its own.
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out) {
  WNDCLASSEXA ex{};
  if (!out || !GetClassInfoExA(instance, name, &ex)) {
    if (!out) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  out->style = ex.style;
  out->lpfnWndProc = ex.lpfnWndProc;
  out->cbClsExtra = ex.cbClsExtra;
  out->cbWndExtra = ex.cbWndExtra;
  out->hInstance = ex.hInstance;
  out->hIcon = ex.hIcon;
  out->hCursor = ex.hCursor;
  out->hbrBackground = ex.hbrBackground;
  out->lpszMenuName = ex.lpszMenuName;
  out->lpszClassName = ex.lpszClassName;
  return TRUE;
}

int GetClassNameA(HWND h, LPSTR buffer, int size) {
  WndClass* c = class_of(h);
  if (!c || !buffer || size <= 0) return 0;
  return static_cast<int>(copy_out(c->name, buffer, static_cast<DWORD>(size)));
}

// Negative indexes name fixed class fields, and others are byte offsets into the extra bytes. The
// procedure comes back as a real address here, unlike in GetClassLongA.
uintptr_t GetClassLongPtrA(HWND h, int index) {
  WndClass* c = class_of(h);
  if (!c) return 0;
  switch (index) {
    case GCL_MENUNAME:
      return reinterpret_cast<uintptr_t>(c->menu_name_ptr());
    case GCL_HBRBACKGROUND:
      return c->background.v;
    case GCL_HCURSOR:
      return c->cursor.v;
    case GCL_HICON:
      return c->icon.v;
    case GCL_HICONSM:
      return c->icon_small.v;
    case GCL_HMODULE:
      return c->instance.v;
    case GCL_CBWNDEXTRA:
      return static_cast<uintptr_t>(c->wnd_extra);
    case GCL_CBCLSEXTRA:
      return static_cast<uintptr_t>(c->cls_extra);
    case GCL_WNDPROC:
      return reinterpret_cast<uintptr_t>(c->proc);
    case GCL_STYLE:
      return c->style;
    case GCW_ATOM:
      return c->atom;
    default:
      // The whole value must fit: with 8 extra bytes and 8-byte pointers, index 0 works and index
      // 1 fails. The sign test comes before the cast, which would turn a negative index into a
      // huge one. memcpy allows unaligned offsets.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(uintptr_t) <= c->extra.size()) {
        uintptr_t v;
        std::memcpy(&v, c->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

uintptr_t SetClassLongPtrA(HWND h, int index, LONG_PTR value) {
  WndClass* c = class_of(h);
  if (!c) return 0;
  // The old value is read before the switch overwrites it. For an invalid index this already sets
  // the error, and the default case answers 0.
  uintptr_t old = GetClassLongPtrA(h, index);
  uint32_t v32 = static_cast<uint32_t>(value);
  switch (index) {
    case GCL_HBRBACKGROUND:
      c->background = HBRUSH(v32);
      break;
    case GCL_HCURSOR:
      c->cursor = HCURSOR(v32);
      break;
    case GCL_HICON:
      c->icon = HICON(v32);
      break;
    case GCL_HICONSM:
      c->icon_small = HICON(v32);
      break;
    case GCL_HMODULE:
      c->instance = HINSTANCE(v32);
      break;
    case GCL_WNDPROC:
      // Takes a token as well as an address, so a value saved from GetClassLongA can be put back.
      c->proc = proc_from_value(static_cast<uintptr_t>(value));
      break;
    case GCL_STYLE:
      c->style = v32;
      break;
    case GCL_MENUNAME: {
      LPCSTR name = reinterpret_cast<LPCSTR>(value);
      // The earlier menu is cleared in both forms first, so that a numeric id and a name are not
      // set at once. Zero leaves the class without a menu.
      c->has_menu = name != nullptr;
      c->menu_name.clear();
      c->menu_id = 0;
      if (name && IS_INTRESOURCE(name))
        c->menu_id = reinterpret_cast<uintptr_t>(name);
      else if (name)
        c->menu_name = name;
      break;
    }
    // The atom and the two extra-byte counts have no case above, so they can be read but not set;
    // they end here as invalid indexes.
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(uintptr_t) <= c->extra.size()) {
        std::memcpy(c->extra.data() + index, &value, sizeof value);
        break;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}

DWORD GetClassLongA(HWND h, int index) {
  WndClass* c = class_of(h);
  if (!c) return 0;
  // An address may not fit in 32 bits, so the program gets a token that SetClassLongA and
  // CallWindowProcA turn back into the procedure.
  if (index == GCL_WNDPROC) return static_cast<DWORD>(proc_token(c->proc));
  // Offsets are handled here rather than by the pointer-sized call, because a slot is 4 bytes:
  // with 4 extra bytes, index 0 is valid here but would fail there on a 64-bit build.
  if (index >= 0) {
    if (static_cast<size_t>(index) + 4 > c->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    DWORD v;
    std::memcpy(&v, c->extra.data() + index, 4);
    return v;
  }
  return static_cast<DWORD>(GetClassLongPtrA(h, index));
}

DWORD SetClassLongA(HWND h, int index, LONG value) {
  WndClass* c = class_of(h);
  if (!c) return 0;
  if (index == GCL_WNDPROC) {
    // The token for the old procedure is taken before the field changes, so the caller can chain
    // to it later.
    DWORD old = static_cast<DWORD>(proc_token(c->proc));
    c->proc = proc_from_value(static_cast<uint32_t>(value));
    return old;
  }
  if (index >= 0) {
    if (static_cast<size_t>(index) + 4 > c->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    DWORD old;
    std::memcpy(&old, c->extra.data() + index, 4);
    std::memcpy(c->extra.data() + index, &value, 4);
    return old;
  }
  // Going through uint32_t keeps a value with its top bit set from being sign-extended.
  return static_cast<DWORD>(SetClassLongPtrA(h, index, static_cast<LONG_PTR>(static_cast<uint32_t>(value))));
}

// Reads two bytes at a time from the extra bytes; the atom is the one negative index accepted.
WORD GetClassWord(HWND h, int index) {
  WndClass* c = class_of(h);
  if (!c) return 0;
  if (index == GCW_ATOM) return c->atom;
  if (index < 0 || static_cast<size_t>(index) + 2 > c->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD v;
  std::memcpy(&v, c->extra.data() + index, 2);
  return v;
}

// Has no case for the atom, so any negative index is an error here.
WORD SetClassWord(HWND h, int index, WORD value) {
  WndClass* c = class_of(h);
  if (!c) return 0;
  if (index < 0 || static_cast<size_t>(index) + 2 > c->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  WORD old;
  std::memcpy(&old, c->extra.data() + index, 2);
  std::memcpy(c->extra.data() + index, &value, 2);
  return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // The procedure may be a token obtained from a class long, so it is resolved before the call.
  // Null or an unknown token answers 0 without calling anything.
  WNDPROC p = proc_from_value(reinterpret_cast<uintptr_t>(proc));
  if (!p) return 0;
  return p(w, msg, wp, lp);
}

}  // namespace win
