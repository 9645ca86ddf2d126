// Input methods: the composition the desktop reports, the messages it makes
// for the focused window, and the IMM calls that read and end it.
#include "win/user_ime.h"

#include <string>

#include "kernel/kernel_internal.h"
#include "user/user_internal.h"
#include "win/user_testing.h"

namespace win::user {

namespace {

// One context serves all windows; the handle is only a token to compare with.
const HIMC kContext{1u};

// The composition is cleared when it ends, but the result stays until the next one, because the
// posted message that announces it is handled later.
struct Ime {
  bool composing = false;
  std::string composition;  // code page 1252
  std::string result;
};

Ime& ime() {
  static Ime* i = new Ime;
  return *i;
}

// The active window stands in when nothing has the focus; the answer can be null.
HWND target() {
  State& s = st();
  return s.focus ? s.focus : s.active;
}

WPARAM last_char(const std::string& s) {
  return s.empty() ? 0 : static_cast<unsigned char>(s.back());
}

void end_composition(HWND h) {
  ime().composing = false;
  ime().composition.clear();
  if (h) PostMessageA(h, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

// The first text that is not empty starts a composition, later ones replace it, and an empty text
// ends it. The start message is posted before the first WM_IME_COMPOSITION so that the program
// sees them in that order.
void host_composition(const std::string& utf8) {
  Ime& i = ime();
  HWND h = target();
  if (utf8.empty()) {
    if (i.composing) end_composition(h);
    return;
  }
  if (!h) return;
  if (!i.composing) {
    i.composing = true;
    PostMessageA(h, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  i.composition = utf8_to_cp1252(utf8);
  // lParam says which string changed and wParam holds only its last byte; the program fetches the
  // whole text with ImmGetCompositionStringA.
  PostMessageA(h, WM_IME_COMPOSITION, last_char(i.composition), static_cast<LPARAM>(GCS_COMPSTR));
}

bool host_composed_text(const std::string& utf8) {
  Ime& i = ime();
  // Text typed without a composition came as keys already.
  if (!i.composing) return false;
  HWND h = target();
  i.result = utf8_to_cp1252(utf8);
  if (h) PostMessageA(h, WM_IME_COMPOSITION, last_char(i.result), static_cast<LPARAM>(GCS_RESULTSTR));
  // Posted after the result, so the end message follows the text it belongs to.
  end_composition(h);
  return true;
}

void ime_result_to_chars(HWND h) {
  // The default handling of a result: one WM_IME_CHAR per character.
  std::string text = ime().result;
  // The loop runs over a copy, since a handler may change the stored result while characters are
  // still being sent.
  for (unsigned char c : text) send(h, WM_IME_CHAR, c, 1);
}

void reset_ime() {
  ime() = Ime();
}

}  // namespace win::user

namespace win {
using namespace win::user;

HIMC ImmGetContext(HWND h) {
  return wnd(h) ? kContext : HIMC();
}

BOOL ImmReleaseContext(HWND h, HIMC c) {
  return wnd(h) && c == kContext ? TRUE : FALSE;
}

LONG ImmGetCompositionStringA(HIMC c, DWORD index, void* buffer, DWORD size) {
  if (c != kContext) return IMM_ERROR_GENERAL;
  const std::string* s = index == GCS_COMPSTR     ? &ime().composition
                         : index == GCS_RESULTSTR ? &ime().result
                                                  : nullptr;
  if (!s) return IMM_ERROR_NODATA;
  // A size of 0 asks for the length alone. Otherwise at most size bytes are copied, with no
  // terminating zero: "Hello" into 3 bytes gives "Hel" and the answer 3.
  if (size == 0) return static_cast<LONG>(s->size());
  if (!buffer) return IMM_ERROR_GENERAL;
  DWORD n = std::min<DWORD>(size, static_cast<DWORD>(s->size()));
  std::copy(s->begin(), s->begin() + n, static_cast<char*>(buffer));
  return static_cast<LONG>(n);
}

BOOL ImmNotifyIME(HIMC c, DWORD action, DWORD index, DWORD) {
  if (c != kContext || action != NI_COMPOSITIONSTR) return FALSE;
  Ime& i = ime();
  // With no composition running there is nothing to complete or cancel, which counts as success.
  if (!i.composing) return TRUE;
  HWND h = target();
  if (index == CPS_COMPLETE) {
    // The text is copied first because end_composition clears it.
    i.result = i.composition;
    if (h) PostMessageA(h, WM_IME_COMPOSITION, last_char(i.result), static_cast<LPARAM>(GCS_RESULTSTR));
    end_composition(h);
    return TRUE;
  }
  if (index == CPS_CANCEL) {
    end_composition(h);
    return TRUE;
  }
  return FALSE;
}

void test::ime_compose(const char* utf8) {
  // A null text counts as empty and so ends a running composition.
  host_composition(utf8 ? utf8 : "");
}

bool test::ime_commit(const char* utf8) {
  return host_composed_text(utf8 ? utf8 : "");
}

}  // namespace win
