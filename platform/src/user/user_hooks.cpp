// Window hooks of the program's thread and window properties.
#include "win/user_hooks.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "user/user_internal.h"
#include "win/kernel.h"

namespace win {
using namespace win::user;

namespace {

// An entry is first marked removed and freed later by sweep, so a hook that removes itself while
// running can still find its successor.
struct Hook {
  int kind = 0;
  HOOKPROC proc = nullptr;
  bool removed = false;
};

// table owns the hooks and order holds their handles; sweep must take an entry out of both.
struct Hooks {
  HandleTable<Hook> table;
  std::vector<HHOOK> order;  // installed order; the last is called first
  int running = 0;           // chains being called (removal is deferred)
};

// Created on first use and never freed, so it stays usable while the program exits.
Hooks& hooks() {
  static Hooks* h = new Hooks;
  return *h;
}

bool known_kind(int kind) {
  return kind == WH_MSGFILTER || kind == WH_KEYBOARD || kind == WH_GETMESSAGE || kind == WH_MOUSE;
}

// The hook after `from` in calling order (the newest when `from` is null).
HHOOK next_of(int kind, HHOOK from) {
  Hooks& h = hooks();
  // With hooks A, B and C installed in that order, a null `from` gives C, and C gives B. A handle
  // that is not in the list never sets `past`, so the answer is null.
  bool past = !from;
  for (auto it = h.order.rbegin(); it != h.order.rend(); ++it) {
    if (!past) {
      if (*it == from) past = true;
      continue;
    }
    // Hooks marked removed stay in the list until the sweep, so they are passed over here.
    Hook* k = h.table.get(it->v);
    if (k && !k->removed && k->kind == kind) return *it;
  }
  return HHOOK();
}

void sweep() {
  Hooks& h = hooks();
  // Erasing now could free a hook whose procedure is still on the call stack.
  if (h.running) return;
  for (auto it = h.order.begin(); it != h.order.end();) {
    Hook* k = h.table.get(it->v);
    if (!k || k->removed) {
      h.table.remove(it->v);
      it = h.order.erase(it);
    } else {
      ++it;
    }
  }
}

LRESULT call_from(HHOOK start, int code, WPARAM wp, LPARAM lp) {
  Hooks& h = hooks();
  Hook* k = h.table.get(start.v);
  if (!k) return 0;
  // The count nests: a procedure that uses CallNextHookEx comes back here and raises it to 2. Only
  // when the outermost call returns does it reach 0 and let sweep work.
  ++h.running;
  LRESULT r = k->proc(code, wp, lp);
  --h.running;
  sweep();
  return r;
}

// Makes the key by which property names are compared without regard to case: "Foo" and "FOO" both
// give "FOO", and the integer atom 123 gives "#123".
std::string prop_key(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name) & 0xFFFF);
  std::string s(name);
  // An integer atom written as "#123" is the same name as MAKEINTATOM(123).
  if (s.size() > 1 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), ::isdigit))
    return "#" + std::to_string(std::stoul(s.substr(1)) & 0xFFFF);
  // toupper is undefined for negative values, hence the cast for bytes above 127.
  for (char& c : s) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

namespace user {

bool hooks_installed(int kind) {
  return bool(next_of(kind, HHOOK()));
}

// Calls only the newest hook of the kind. Older ones run if that one passes the call on with
// CallNextHookEx. Without a hook the answer is 0.
LRESULT call_hooks(int kind, int code, WPARAM wp, LPARAM lp) {
  HHOOK first = next_of(kind, HHOOK());
  return first ? call_from(first, code, wp, lp) : 0;
}

void reset_hooks() {
  Hooks& h = hooks();
  h.table.clear();
  h.order.clear();
  h.running = 0;
}

}  // namespace user

HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HHOOK();
  }
  if (!known_kind(kind)) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return HHOOK();
  }
  // No thread but a module asks for a system-wide hook, which is refused. A thread of 0 without a
  // module is accepted.
  if (thread == 0 && module) {
    SetLastError(ERROR_GLOBAL_ONLY_HOOK);
    return HHOOK();
  }
  auto k = std::make_unique<Hook>();
  k->kind = kind;
  k->proc = proc;
  uint32_t v = hooks().table.add(std::move(k));
  if (!v) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return HHOOK();
  }
  hooks().order.push_back(HHOOK(v));
  return HHOOK(v);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Hook* k = hooks().table.get(hook.v);
  // A handle already marked removed is refused a second time, even while its entry still waits for
  // the sweep.
  if (!k || k->removed) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  k->removed = true;
  sweep();
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  Hook* k = hooks().table.get(hook.v);
  // The removed mark is deliberately no obstacle here: a hook that has just unhooked itself may
  // still pass the call on.
  if (!k) return 0;
  HHOOK next = next_of(k->kind, hook);
  return next ? call_from(next, code, wp, lp) : 0;
}

BOOL CallMsgFilterA(MSG* msg, int code) {
  if (!msg) return FALSE;
  return call_hooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}

DWORD GetCurrentThreadId() {
  // The program's one thread; the process id keeps it unlike other
  // programs' threads.
  return static_cast<DWORD>(::getpid());
}

BOOL SetPropA(HWND h, LPCSTR name, HANDLE value) {
  Window* w = win_or_error(h);
  if (!w) return FALSE;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string key = prop_key(name);
  // Setting an existing name replaces the value and keeps the spelling it was first set with.
  for (auto& p : w->props)
    if (p.key == key) {
      p.value = value;
      return TRUE;
    }
  w->props.push_back({key, IS_INTRESOURCE(name) ? key : std::string(name), value});
  return TRUE;
}

// A null handle stands for a missing window, name or property, and equally for a property stored
// with a null value.
HANDLE GetPropA(HWND h, LPCSTR name) {
  Window* w = wnd(h);
  if (!w || !name) return HANDLE();
  std::string key = prop_key(name);
  for (auto& p : w->props)
    if (p.key == key) return p.value;
  return HANDLE();
}

HANDLE RemovePropA(HWND h, LPCSTR name) {
  Window* w = wnd(h);
  if (!w || !name) return HANDLE();
  std::string key = prop_key(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->key == key) {
      // The value is handed back to the caller; only the list entry goes away.
      HANDLE v = it->value;
      w->props.erase(it);
      return v;
    }
  return HANDLE();
}

// Answers -1 when there is nothing to enumerate, otherwise the last result of the procedure. A
// result of 0 ends the enumeration.
int EnumPropsA(HWND h, PROPENUMPROCA proc) {
  Window* w = wnd(h);
  if (!w || !proc || w->props.empty()) return -1;
  // A copy: the procedure may remove the property it is given.
  auto props = w->props;
  int last = -1;
  for (auto& p : props) {
    LPCSTR arg = p.name.c_str();
    // An integer atom is given back as a number and not as text: "#123" becomes
    // MAKEINTRESOURCE(123).
    if (p.name == p.key && p.key.size() > 1 && p.key[0] == '#')
      arg = MAKEINTRESOURCE(std::stoul(p.key.substr(1)));
    last = proc(h, arg, p.value);
    if (!last) break;
    // The procedure may have destroyed the window; the copy is still readable, but the handle no
    // longer means anything.
    if (!wnd(h)) break;
  }
  return last;
}

}  // namespace win
