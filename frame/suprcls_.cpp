// Superclasses: the class's data bytes hold, after the base class's own, the
// base window procedure, the chain end procedure and the listed procedures
// (as 32-bit procedure tokens); each window's data bytes hold, after the
// base's own, a 16-bit chain position (a class data offset).
#include "frame/suprcls_.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace {

using namespace win;

constexpr int kSlot = 4;

int chain_position_offset(HWND w) {
  return static_cast<int>(GetClassLongA(w, GCL_CBWNDEXTRA)) - 2;
}

WNDPROC slot_proc(HWND w, int offset) {
  return reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(GetClassLongA(w, offset)));
}

// Moves the position one slot down, calls the procedure at the position it
// read, and puts the position back.
LRESULT call_at_position(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  int where = chain_position_offset(w);
  int position = GetWindowWord(w, where);
  SetWindowWord(w, where, static_cast<WORD>(position - kSlot));
  LRESULT r = CallWindowProcA(slot_proc(w, position), w, msg, wp, lp);
  if (IsWindow(w)) SetWindowWord(w, where, static_cast<WORD>(position));
  return r;
}

// The last link: the base class's procedure, reached through CallWindowProcA.
LRESULT chain_end(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return call_at_position(w, msg, wp, lp);
}

LRESULT chain_entry(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  int where = chain_position_offset(w);
  int last = static_cast<int>(GetClassLongA(w, GCL_CBCLSEXTRA)) - kSlot;
  int saved = GetWindowWord(w, where);
  SetWindowWord(w, where, static_cast<WORD>(last - kSlot));
  LRESULT r = CallWindowProcA(slot_proc(w, last), w, msg, wp, lp);
  if (IsWindow(w)) SetWindowWord(w, where, static_cast<WORD>(saved));
  return r;
}

// The 32-bit token of a procedure, as the class's procedure field gives it.
DWORD token_of(HWND w, WNDPROC proc) {
  SetClassLongPtrA(w, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return GetClassLongA(w, GCL_WNDPROC);
}

}  // namespace

int sc_register_superclass(HINSTANCE instance, const char* new_class, const char* base_class, ...) {
  std::vector<WNDPROC> procs;
  va_list args;
  va_start(args, base_class);
  while (WNDPROC p = va_arg(args, WNDPROC)) procs.push_back(p);
  va_end(args);

  HWND base = CreateWindowExA(0, base_class, "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, instance, nullptr);
  if (!base) return 0;
  WNDCLASSA wc{};
  wc.style = GetClassLongA(base, GCL_STYLE);
  wc.lpfnWndProc = reinterpret_cast<WNDPROC>(GetClassLongPtrA(base, GCLP_WNDPROC));
  int base_class_bytes = static_cast<int>(GetClassLongA(base, GCL_CBCLSEXTRA));
  int base_window_bytes = static_cast<int>(GetClassLongA(base, GCL_CBWNDEXTRA));
  wc.cbClsExtra = base_class_bytes + kSlot * static_cast<int>(procs.size()) + 2 * kSlot;
  wc.cbWndExtra = base_window_bytes + 2;
  wc.hInstance = instance;
  wc.hIcon = HICON(static_cast<uint32_t>(GetClassLongA(base, GCL_HICON)));
  wc.hCursor = HCURSOR(static_cast<uint32_t>(GetClassLongA(base, GCL_HCURSOR)));
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(GetClassLongA(base, GCL_HBRBACKGROUND)));
  wc.lpszMenuName = reinterpret_cast<LPCSTR>(GetClassLongPtrA(base, GCLP_MENUNAME));
  wc.lpszClassName = new_class;
  DWORD base_token = GetClassLongA(base, GCL_WNDPROC);
  if (!RegisterClassA(&wc)) {
    DestroyWindow(base);
    return 0;
  }
  HWND made = CreateWindowExA(0, new_class, "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, instance, nullptr);
  if (!made) {
    DestroyWindow(base);
    UnregisterClassA(new_class, instance);
    return 0;
  }
  for (int i = 0; i + 1 < base_class_bytes; i += 2) SetClassWord(made, i, GetClassWord(base, i));
  int at = base_class_bytes;
  SetClassLongA(made, at, static_cast<LONG>(base_token));
  SetClassLongA(made, at + kSlot, static_cast<LONG>(token_of(made, chain_end)));
  for (size_t i = 0; i < procs.size(); ++i)
    SetClassLongA(made, at + 2 * kSlot + kSlot * static_cast<int>(i),
                  static_cast<LONG>(token_of(made, procs[i])));
  SetClassLongPtrA(made, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(chain_entry));
  DestroyWindow(made);
  DestroyWindow(base);
  return 1;
}

LRESULT sc_call_next(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return call_at_position(w, msg, wp, lp);
}
