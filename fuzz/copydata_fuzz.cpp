// Forwarded mouse messages (WM_COPYDATA kind 1224) from arbitrary bytes:
// the first byte picks the data kind (odd: 1224), the second whether the
// block names a live window of this program in its last four bytes, the
// rest is the block. Only a whole block from that window with a mouse
// message reaches it (message 1225) and the presentation window; nothing
// is read past the block.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/screen_w.h"
#include "engine/exclick.h"
#include "engine/exwmsg.h"
#include "frame/mem32_w.h"
#include "win/user.h"
#include "win/user_peers.h"

namespace {

int g_notices = 0;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "copydata_fuzz: %s\n", what);
  __builtin_trap();
}

win::LRESULT sender_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == EXW_FORWARD_NOTICE) ++g_notices;
  return win::DefWindowProcA(w, msg, wp, lp);
}

struct Windows {
  win::HWND stage = nullptr, sender = nullptr;
};

Windows& windows() {
  static Windows w = [] {
    mem_set_budget();
    Windows made;
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = ex_window_proc;
    wc.lpszClassName = "Q5CopyDataFuzzStage";
    win::RegisterClassA(&wc);
    win::WNDCLASSA sc{};
    sc.lpfnWndProc = sender_proc;
    sc.lpszClassName = "Q5CopyDataFuzzSender";
    win::RegisterClassA(&sc);
    made.stage = win::CreateWindowExA(0, "Q5CopyDataFuzzStage", "", win::WS_POPUP, 0, 0, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
    made.sender = win::CreateWindowExA(0, "Q5CopyDataFuzzSender", "", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
    return made;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  Windows& w = windows();
  if (!w.stage || !w.sender) fail("no windows");
  // The block exactly as long as given, on the heap, so that a read past
  // it is seen.
  std::vector<uint8_t> block(data + 2, data + size);
  if ((data[1] & 1) && block.size() >= EXW_FORWARD_SIZE) {
    const uint32_t v = w.sender.v;
    for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  const bool kind = data[0] & 1;
  win::COPYDATASTRUCT cd{kind ? EXW_FORWARD_KIND : static_cast<uintptr_t>(data[0]),
                         static_cast<win::DWORD>(block.size()), block.empty() ? nullptr : block.data()};
  g_notices = 0;
  win::SendMessageA(w.stage, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&cd));
  const bool whole = kind && block.size() >= EXW_FORWARD_SIZE;
  const uint32_t msg = whole ? static_cast<uint32_t>(block[0] | block[1] << 8) : 0;
  uint32_t named = 0;
  if (whole) std::memcpy(&named, data + 2 + 8, 4);
  const bool from_sender = whole && ((data[1] & 1) || named == w.sender.v);
  const bool forwarded = from_sender && msg >= 512 && msg <= 521;
  if (g_notices != (forwarded ? 1 : 0)) fail("the sender was told when it should not be, or not told");
  ex_reset_tracking();
  return 0;
}
