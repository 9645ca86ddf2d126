// Input methods: text composed by the desktop's input method reaches the
// focused window as WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (GCS_COMPSTR
// while composing, GCS_RESULTSTR when done) and WM_IME_ENDCOMPOSITION; the
// default window procedure turns a result into WM_IME_CHAR and then WM_CHAR
// messages. The program has one input context.
#pragma once

#include "win/types.h"

namespace win {

struct ImcTag {};
using HIMC = Handle<ImcTag>;

constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
constexpr DWORD CPS_COMPLETE = 0x0001;
constexpr DWORD CPS_CANCEL = 0x0004;
constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

// The context of a window of the program (null for a bad window).
WINAPI_EXPORT HIMC ImmGetContext(HWND w);
WINAPI_EXPORT BOOL ImmReleaseContext(HWND w, HIMC context);
// The composition (GCS_COMPSTR) or the last result (GCS_RESULTSTR) in code
// page 1252, not NUL-ended: with size 0 the bytes it needs, else the bytes
// copied (cut to the buffer).
WINAPI_EXPORT LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD size);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition, with CPS_COMPLETE
// makes it the result; both end it.
WINAPI_EXPORT BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);

}  // namespace win
