// Requests from other running copies (find, send, post, alive, clipboard
// render and loss): every size and count is checked against the bytes
// given before anything is delivered, and only messages whose parameters
// are values reach a window. The first byte picks the kind, or (bit 0x40)
// takes the rest as the raw bytes of a connection, header and all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/user.h"
#include "win/user_testing.h"

namespace {

win::HWND g_target;

// Takes WM_USER+50's lParam for an address, as the program's main window
// does: the fuzzer finds out whether one can arrive from outside.
win::LRESULT proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_USER + 50) return *reinterpret_cast<const volatile int*>(lp);
  return win::DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    win::test::reset_user();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "FuzzPeerTarget";
    win::RegisterClassA(&wc);
    return true;
  }();
  (void)started;
  if (!win::IsWindow(g_target))
    g_target = win::CreateWindowExA(0, "FuzzPeerTarget", "target", win::WS_POPUP, 0, 0, 10, 10, win::HWND(),
                                    win::HMENU(), win::HINSTANCE(), nullptr);
  if (size < 1) return 0;
  if (data[0] & 0x40) {
    win::test::handle_peer_frame(std::vector<uint8_t>(data + 1, data + size), 4242);
    win::test::pump_messages();
    return 0;
  }
  static const uint32_t kinds[] = {1, 2, 3, 6, 7, 8};
  uint32_t kind = kinds[data[0] % 6];
  std::vector<uint8_t> body(data + 1, data + size);
  // Requests aimed at the live window reach a procedure, not only the checks.
  if (body.size() >= 4 && (data[0] & 0x80)) {
    body[0] = static_cast<uint8_t>(g_target.v);
    body[1] = static_cast<uint8_t>(g_target.v >> 8);
    body[2] = static_cast<uint8_t>(g_target.v >> 16);
    body[3] = static_cast<uint8_t>(g_target.v >> 24);
  }
  win::test::handle_peer_request(kind, body, 4242);
  win::test::pump_messages();
  return 0;
}
