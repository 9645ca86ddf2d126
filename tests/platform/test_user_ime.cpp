// Input methods: a composition from the desktop reaches the focused window
// as the WM_IME_ messages and, through the default procedure, as WM_CHAR;
// the IMM calls read and end it, and are found in IMM32 by name.
#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

class ImeTest : public UserTest {};

std::string comp(DWORD index) {
  HIMC c = ImmGetContext(GetFocus());
  LONG n = ImmGetCompositionStringA(c, index, nullptr, 0);
  std::string s(static_cast<size_t>(std::max<LONG>(n, 0)), '\0');
  if (n > 0) ImmGetCompositionStringA(c, index, s.data(), static_cast<DWORD>(n));
  ImmReleaseContext(GetFocus(), c);
  return s;
}

}  // namespace

TEST_F(ImeTest, ACompositionEndsAsCharactersOfTheFocusedWindow) {
  HWND w = top("ime", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(w);
  test::pump_messages();
  log().clear();
  EXPECT_FALSE(test::ime_commit("x"));  // no composition: the text came as keys
  test::ime_compose("a");
  test::ime_compose("\xC3\xA4");  // the input method turned it into a-umlaut
  test::pump_messages();
  EXPECT_EQ(comp(GCS_COMPSTR), "\xE4");
  EXPECT_TRUE(
      test::ime_commit("\xC3\xA4"
                       "b"));
  test::pump_messages();
  EXPECT_EQ(comp(GCS_RESULTSTR),
            "\xE4"
            "b");
  std::vector<UINT> seq =
      messages(w, {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_IME_CHAR, WM_CHAR});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION,
                                    WM_IME_COMPOSITION, WM_IME_CHAR, WM_IME_CHAR, WM_IME_ENDCOMPOSITION,
                                    WM_CHAR, WM_CHAR}));
  auto compositions = records(WM_IME_COMPOSITION, w);
  EXPECT_EQ(compositions[0].lp, static_cast<LPARAM>(GCS_COMPSTR));
  EXPECT_EQ(compositions[2].lp, static_cast<LPARAM>(GCS_RESULTSTR));
  auto chars = records(WM_CHAR, w);
  EXPECT_EQ(chars[0].wp, 0xE4u);
  EXPECT_EQ(chars[1].wp, WPARAM('b'));

  // Cancelled through ImmNotifyIME: the composition ends without text.
  log().clear();
  test::ime_compose("k");
  HIMC c = ImmGetContext(w);
  EXPECT_TRUE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
  test::pump_messages();
  EXPECT_EQ(comp(GCS_COMPSTR), "");
  EXPECT_TRUE(records(WM_CHAR, w).empty());
  EXPECT_EQ(records(WM_IME_ENDCOMPOSITION, w).size(), 1u);
  EXPECT_EQ(ImmGetCompositionStringA(HIMC(), GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);
  EXPECT_FALSE(ImmGetContext(HWND()));
}

TEST_F(ImeTest, TheFourEntriesAreFoundInImm32ByName) {
  HMODULE imm = LoadLibraryA("IMM32.DLL");
  ASSERT_TRUE(imm);
  EXPECT_EQ(GetProcAddress(imm, "ImmGetContext"), reinterpret_cast<FARPROC>(&ImmGetContext));
  EXPECT_EQ(GetProcAddress(imm, "ImmGetCompositionStringA"),
            reinterpret_cast<FARPROC>(&ImmGetCompositionStringA));
  EXPECT_EQ(GetProcAddress(imm, "ImmReleaseContext"), reinterpret_cast<FARPROC>(&ImmReleaseContext));
  EXPECT_EQ(GetProcAddress(imm, "ImmNotifyIME"), reinterpret_cast<FARPROC>(&ImmNotifyIME));
  FreeLibrary(imm);
}
