// A user-code library for the host's tests (entries have C linkage, so
// text blocks come back as their 32-bit handles): an entry for each type letter
// as argument and result, texts returned in good and bad blocks, the host
// block, host messages, and the procedure of a library-driven object that
// draws a box.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/ucdtypes.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/user.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_touched = 0;
char g_last_text[64];

win::HGLOBAL text_block(const char* text, size_t size) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
  if (char* p = static_cast<char*>(win::GlobalLock(h))) {
    std::memcpy(p, text, std::strlen(text) + 1 < size ? std::strlen(text) + 1 : size);
    win::GlobalUnlock(h);
  }
  return h;
}
win::HGLOBAL filled_block(size_t size) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
  if (char* p = static_cast<char*>(win::GlobalLock(h))) {
    std::memset(p, 'x', size);
    win::GlobalUnlock(h);
  }
  return h;
}
}  // namespace

// ---- Integers and reals ----
EXPORT int32_t add_ll(int32_t a, int32_t b) {
  return a + b;
}
EXPORT int32_t twice_impl(int32_t a) {
  return 2 * a;
}
EXPORT int32_t echo_l(int32_t x) {
  return x;
}
EXPORT uint32_t echo_u(uint32_t x) {
  return x;
}
EXPORT int32_t take_b(uint8_t b) {
  return b;
}
EXPORT int32_t take_c(int8_t c) {
  return c;
}
EXPORT uint32_t all_bits() {
  return 0xFFFFFFFFu;
}
EXPORT uint32_t low16_set() {
  return 0x1234FFFFu;
}
EXPORT float half_f(float x) {
  return x / 2;
}
EXPORT double mix_d(double d, float f) {
  return d * 1000 + f;
}
EXPORT void touch() {
  ++g_touched;
}
EXPORT int32_t touched() {
  return g_touched;
}
EXPORT int32_t ordinal_12(int32_t x) {
  return x + 12;
}

// ---- Texts ----
EXPORT int32_t shout(char* s) {
  // Changes the text it is given, as the interface allows.
  int32_t n = 0;
  for (; s[n]; ++n)
    if (s[n] >= 'a' && s[n] <= 'z') s[n] = static_cast<char>(s[n] - 32);
  std::strncpy(g_last_text, s, sizeof g_last_text - 1);
  return n;
}
EXPORT uint32_t last_text() {
  return text_block(g_last_text, std::strlen(g_last_text) + 1).v;
}
EXPORT int32_t pointer_length(const char* p) {
  return p ? static_cast<int32_t>(std::strlen(p)) : -1;
}
EXPORT int32_t number_and_text(int32_t a, const char* s) {
  return a * 1000 + static_cast<int32_t>(std::strlen(s));
}
EXPORT uint32_t echo_s(const char* s) {
  return text_block(s, std::strlen(s) + 1).v;
}
EXPORT uint32_t no_text() {
  return 0;
}
EXPORT uint32_t long_unterminated() {
  return filled_block(40000).v;
}
EXPORT uint32_t short_unterminated() {
  return filled_block(100).v;
}
EXPORT uint32_t forged() {
  return 0x7FFF1234u;  // no block has this handle
}
EXPORT uint32_t freed() {
  win::HGLOBAL h = text_block("gone", 5);
  win::GlobalFree(h);
  return h.v;
}
EXPORT uint32_t discarded() {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DISCARDABLE, 16);
  win::GlobalDiscard(h);
  return h.v;
}

// ---- The host block and host messages ----
EXPORT int32_t host6(const UcdHostBlock* h, const char* a, const char* b, const char* c, const char* d,
                     const char* e, const char* f) {
  if (!h || h->size != 20 || h->version != 1 || h->reserved1 || h->reserved2) return -1;
  return static_cast<int32_t>(std::strlen(a) + std::strlen(b) + std::strlen(c) + std::strlen(d) +
                              std::strlen(e) + std::strlen(f));
}
EXPORT uint32_t host_window(const UcdHostBlock* h) {
  return h->window;
}
EXPORT int32_t set_variable(const UcdHostBlock* h, const char* name, int32_t value) {
  UcdVarRequest r{};
  r.name = name;
  r.flags = UCD_VAR_CREATE;
  r.value.form = UCD_FORM_INTEGER;
  r.value.integer = value;
  return static_cast<int32_t>(
      win::SendMessageA(win::HWND(h->window), UCD_HM_SET_VARIABLE, 0, reinterpret_cast<win::LPARAM>(&r)));
}
EXPORT uint32_t evaluate(const UcdHostBlock* h, const char* text) {
  UcdExprRequest r{};
  r.text = text;
  r.result.form = UCD_FORM_STRING;
  const auto e =
      win::SendMessageA(win::HWND(h->window), UCD_HM_EXECUTE, 0, reinterpret_cast<win::LPARAM>(&r));
  if (e) return text_block("error", 6).v;
  return r.result.handle;
}

// Calls itself through a calculation the host runs: the depth it reached,
// or the host's error negated.
EXPORT int32_t nest(const UcdHostBlock* h, int32_t depth) {
  if (depth <= 0) return 0;
  char text[32];
  std::snprintf(text, sizeof text, "Nest(%d)", depth - 1);
  UcdExprRequest r{};
  r.text = text;
  r.result.form = UCD_FORM_INTEGER;
  const auto e =
      win::SendMessageA(win::HWND(h->window), UCD_HM_EXECUTE, 0, reinterpret_cast<win::LPARAM>(&r));
  if (e) return -static_cast<int32_t>(e);
  return r.result.integer < 0 ? r.result.integer : r.result.integer + 1;
}

// The box object: requests are counted; drawing fills its rectangle red;
// a property set is kept as "name=value" and read back as that text; its
// saved state is "state <count of draws>", and a restored one is kept.
namespace {
int g_requests[16];
char g_property[128];
char g_restored[64];
uint32_t text_block(const char* text) {
  const size_t n = std::strlen(text) + 1;
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, n);
  if (void* p = h ? win::GlobalLock(h) : nullptr) {
    std::memcpy(p, text, n);
    win::GlobalUnlock(h);
  }
  return h.v;
}
}  // namespace
EXPORT int32_t box_proc(UcdObjectCall* call, int32_t request) {
  if (request >= 0 && request < 16) ++g_requests[request];
  if (request == UCD_REQ_SET_PROPERTY) {
    const auto* property = reinterpret_cast<const UcdProperty*>(static_cast<uintptr_t>(call->argument));
    std::snprintf(g_property, sizeof g_property, "%s=%s", property->name, property->value);
  }
  if (request == UCD_REQ_GET_PROPERTY) return static_cast<int32_t>(text_block(g_property));
  if (request == UCD_REQ_SAVE) {
    char text[32];
    std::snprintf(text, sizeof text, "state %d", g_requests[UCD_REQ_DRAW]);
    return static_cast<int32_t>(text_block(text));
  }
  if (request == UCD_REQ_RESTORE) {
    const win::HGLOBAL h(static_cast<uint32_t>(call->value));
    const char* p = h ? static_cast<const char*>(win::GlobalLock(h)) : nullptr;
    std::snprintf(g_restored, sizeof g_restored, "%s", p ? p : "(none)");
    if (p) win::GlobalUnlock(h);
  }
  if (request == UCD_REQ_DRAW) {
    win::HDC dc(call->value);
    win::HBRUSH red = win::CreateSolidBrush(win::RGB(255, 0, 0));
    win::RECT r{call->left, call->top, call->right, call->bottom};
    win::FillRect(dc, &r, red);
    win::DeleteObject(red);
  }
  if (request == UCD_REQ_CLICK) return 77;
  return 0;
}
EXPORT int32_t box_requests(int32_t request) {
  return request >= 0 && request < 16 ? g_requests[request] : -1;
}
EXPORT const char* box_restored() {
  return g_restored;
}
EXPORT int32_t make_box(const UcdHostBlock* h, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  UcdObjectRequest r{};
  r.size = sizeof r;
  r.library = "ucdtest.u32";
  r.procedure = "box_proc";
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  r.name = "Box";
  return static_cast<int32_t>(
      win::SendMessageA(win::HWND(h->window), UCD_HM_NEW_OBJECT, 0, reinterpret_cast<win::LPARAM>(&r)));
}
// Described by its header resource alone.
EXPORT int32_t Described(int32_t a, int32_t b) {
  return a * 10 + b;
}
