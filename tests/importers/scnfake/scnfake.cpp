// A player interface library for tests: each PLY call is appended to a
// trace as "Name(arguments)" and answered from values the test sets with
// fake_set; the frame counter moves with PLYGoToFrame and PLYAnimate.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "importers/scn/scnp32.h"
#include "win/kernel.h"

// Answers the PLY calls in place of a real player: a call writes itself into g_trace, then returns
// a fixed default or a value the test stored in g_values. A test resets the state, stores the
// answers it wants, lets the importer make its calls, and reads back the trace, the frame or the
// stage record. The state belongs to the loaded library and not to a player, so the handle passed
// in is ignored and values last until fake_reset. Among the PLY calls, PLYGoToFrame and PLYAnimate
// move g_frame, which PLYFrameCtr and the result string report.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_trace;
std::map<std::string, intptr_t> g_values;
int32_t g_frame = 1;
// The last stage record PLYSetStage was given: rectangle and window.
int32_t g_stage[5] = {};

// A stored 0 counts as an answer, because only a missing key gives the fallback: fake_set("load",
// 0) makes PLYLoadFile return 0 instead of 1.
intptr_t value(const char* key, intptr_t fallback) {
  auto it = g_values.find(key);
  return it == g_values.end() ? fallback : it->second;
}

// Entries are joined by ";" and arguments by ",", without spaces, as in
// "PLYGoToFrame(7,0);PLYFrameCtr()". Strings go in unquoted and a null string as "null"; other
// arguments pass through std::to_string, so they must be numbers.
template <typename... A>
void call(const char* name, A... args) {
  if (!g_trace.empty()) g_trace += ";";
  g_trace += name;
  g_trace += "(";
  bool first = true;
  auto one = [&](const auto& a) {
    if (!first) g_trace += ",";
    first = false;
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, const char*>)
      g_trace += a ? a : "null";
    else
      g_trace += std::to_string(a);
  };
  (one(args), ...);
  (void)one;
  g_trace += ")";
}

// The extra byte holds the terminating zero. The block is unlocked but not freed here, so freeing
// it falls to the code that receives the handle.
uint32_t text(const std::string& s) {
  win::HGLOBAL h = win::GlobalAlloc(win::GHND, s.size() + 1);
  std::memcpy(win::GlobalLock(h), s.c_str(), s.size() + 1);
  win::GlobalUnlock(h);
  return h.v;
}

}  // namespace

EXPORT void fake_reset() {
  g_trace.clear();
  g_values.clear();
  g_frame = 1;
  std::memset(g_stage, 0, sizeof g_stage);
}
// The pointer leads into g_trace itself; a later PLY call may move or change the text, so copy it
// before going on.
EXPORT const char* fake_trace() {
  return g_trace.c_str();
}
EXPORT const int32_t* fake_stage() {
  return g_stage;
}
// Stored answers and the frame counter stay, so a test can drop the setup calls and compare only
// what follows.
EXPORT void fake_clear_trace() {
  g_trace.clear();
}
EXPORT void fake_set(const char* key, intptr_t v) {
  g_values[key] = v;
}
EXPORT int32_t fake_frame() {
  return g_frame;
}

// The call is traced even when it is refused. A null buffer, or one with a nonzero byte in its
// first SCN_OPEN_BUFFER bytes, gives 0; fake_set("open", 0) makes a well-formed call fail too.
EXPORT ScnPlayer PLYOpen(uint32_t parent, int32_t flags, void* buffer) {
  call("PLYOpen", parent, flags);
  static const uint8_t zero[SCN_OPEN_BUFFER] = {};
  if (!buffer || std::memcmp(buffer, zero, sizeof zero) != 0) return 0;
  return static_cast<ScnPlayer>(value("open", 0x5C0));
}
EXPORT int32_t PLYEventRelease(ScnPlayer) {
  call("PLYEventRelease");
  return 0;
}
EXPORT int32_t PLYEnableSound(ScnPlayer, int32_t on) {
  call("PLYEnableSound", on);
  return 0;
}
EXPORT int32_t PLYSetTempo(ScnPlayer, int32_t tempo) {
  call("PLYSetTempo", tempo);
  return 0;
}
EXPORT int32_t PLYSpecialCase(ScnPlayer, int32_t on) {
  call("PLYSpecialCase", on);
  return 0;
}
EXPORT int32_t PLYClose(ScnPlayer, int32_t flags) {
  call("PLYClose", flags);
  return 0;
}
EXPORT int32_t PLYError(ScnPlayer) {
  call("PLYError");
  return 0;
}
EXPORT int32_t PLYLoadFile(ScnPlayer, const char* path, int32_t flags) {
  call("PLYLoadFile", path, flags);
  return static_cast<int32_t>(value("load", 1));
}
EXPORT int32_t PLYStartAnimating(ScnPlayer, uint32_t flags) {
  call("PLYStartAnimating", flags);
  return 0;
}
EXPORT int32_t PLYStopAnimating(ScnPlayer, int32_t flags) {
  call("PLYStopAnimating", flags);
  return 0;
}
EXPORT int32_t PLYAnimate(ScnPlayer) {
  call("PLYAnimate");
  ++g_frame;
  return 0;
}
EXPORT int32_t PLYAnimStopped(ScnPlayer) {
  call("PLYAnimStopped");
  return static_cast<int32_t>(value("stopped", 0));
}
// Only the first four bytes of the paint record are traced. A null record is traced as 0, the same
// as a record that starts with 0.
EXPORT int32_t PLYUpdate(ScnPlayer, const void* paint) {
  int32_t left = 0;
  if (paint) std::memcpy(&left, paint, 4);
  call("PLYUpdate", left);
  return 0;
}
EXPORT int32_t PLYGoToFrame(ScnPlayer, int32_t frame, uint32_t flags) {
  call("PLYGoToFrame", frame, flags);
  g_frame = frame;
  return 0;
}
EXPORT int32_t PLYFrameCtr(ScnPlayer) {
  call("PLYFrameCtr");
  return g_frame;
}
// Reads 20 bytes, so a non-null record must be at least that long. The trace holds only the flags;
// the record is checked through fake_stage, and a null one leaves the previous copy in place.
EXPORT int32_t PLYSetStage(ScnPlayer, const void* stage, int32_t flags) {
  call("PLYSetStage", flags);
  if (stage) std::memcpy(g_stage, stage, sizeof g_stage);
  return 0;
}
EXPORT int32_t PLYGetConfigInfo(ScnPlayer, ScnConfigInfo* info) {
  call("PLYGetConfigInfo");
  *info = ScnConfigInfo{};
  info->left = 10, info->top = 20, info->right = 330, info->bottom = 260;
  // These two go in by byte offset, as 16-bit values in host order, after the clearing above,
  // which would otherwise wipe them.
  const uint16_t tempo = 15, frames = 42;
  std::memcpy(reinterpret_cast<uint8_t*>(info) + SCN_CONFIG_TEMPO, &tempo, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(info) + SCN_CONFIG_FRAMES, &frames, 2);
  return static_cast<int32_t>(value("config", 0));
}
EXPORT int32_t PLYSetProp(ScnPlayer, int32_t property, intptr_t v) {
  call("PLYSetProp", property, static_cast<long>(v));
  return 0;
}
// PLYSetProp stores nothing, so this does not echo it: property 5 is answered from the key
// "prop5", or 0 if the test set none.
EXPORT intptr_t PLYGetProp(ScnPlayer, int32_t property) {
  call("PLYGetProp", property);
  return value(("prop" + std::to_string(property)).c_str(), 0);
}
EXPORT int32_t PLYSendVindleScript(ScnPlayer, const char* script) {
  call("PLYSendVindleScript", script);
  return static_cast<int32_t>(value("script", 0));
}
// The frame is part of the text, "result 7" after PLYGoToFrame with 7, so a test can tell at which
// frame the string was fetched.
EXPORT uint32_t PLYGetVindleReturnString(ScnPlayer) {
  call("PLYGetVindleReturnString");
  return text("result " + std::to_string(g_frame));
}
EXPORT uint32_t PLYGetVindleErrorString(ScnPlayer, int32_t code) {
  call("PLYGetVindleErrorString", code);
  return text("error " + std::to_string(code));
}
EXPORT int32_t PLYVindleShowErrors(ScnPlayer, int32_t show) {
  call("PLYVindleShowErrors", show);
  return 0;
}
EXPORT int32_t PLYKeyMsg(ScnPlayer, const ScnWindowMessage* m) {
  call("PLYKeyMsg", m->message, m->wparam, m->lparam);
  return 0;
}
EXPORT int32_t PLYKeyFocus(ScnPlayer, int32_t focus) {
  call("PLYKeyFocus", focus);
  return 0;
}
EXPORT int32_t PLYSetCallBack(ScnPlayer, uint32_t callback, int32_t icon) {
  call("PLYSetCallBack", callback, icon);
  return 0;
}
EXPORT int32_t PLYSetAbsURL(ScnPlayer, const char* url) {
  call("PLYSetAbsURL", url);
  return 0;
}
EXPORT int32_t PLYAllowPalette(ScnPlayer, int32_t allow) {
  call("PLYAllowPalette", allow);
  return 0;
}
EXPORT int32_t PLYPassMessage(ScnPlayer, uint32_t message, uint32_t wparam, int32_t lparam) {
  call("PLYPassMessage", message, wparam, lparam);
  return 0;
}
#ifndef SCN_FAKE_PARTIAL
// Building with SCN_FAKE_PARTIAL leaves this export out, which gives a library where binding by
// name fails for this one function.
EXPORT int32_t PLYActivatePlayer(ScnPlayer, int32_t active) {
  call("PLYActivatePlayer", active);
  return 0;
}
#endif
