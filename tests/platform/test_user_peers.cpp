// Messages between running copies: another copy (a helper program) found by
// its class, WM_COPYDATA with its block, registered messages and the
// file-open query sent and posted, answers sent back inside a send,
// time-outs on a copy that takes no messages, the clipboard shared with it,
// requests that carry addresses or arrive slowly, and the choice of the
// folder where copies meet.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

constexpr const char* kPeerClass = "Q5PeerTestMain";

class PeerTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    folder_ = test::use_private_runtime_folder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    if (peer_ && IsWindow(peer_)) PostMessageA(peer_, WM_CLOSE, 0, 0);
    UserTest::TearDown();
  }
  // Starts the helper and waits until its window can be found.
  HWND start_peer(const char* mode) {
    std::string line = std::string("\"") + Q5_PEER_HELPER + "\" \"" + folder_ + "\" " + mode;
    EXPECT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
    for (int i = 0; i < 500; ++i) {
      const char* title = std::strcmp(mode, "clip") == 0 || std::strcmp(mode, "pictures") == 0 ||
                                  std::strncmp(mode, "lock", 4) == 0
                              ? "ready"
                              : nullptr;
      if (HWND h = FindWindowA(kPeerClass, title)) return peer_ = h;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the helper did not start";
    return HWND();
  }
  // Waits (serving the helper's requests) until the helper's window has the
  // title.
  bool wait_for_title(const char* title) {
    for (int i = 0; i < 500; ++i) {
      test::pump_messages();
      if (FindWindowA(kPeerClass, title)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string folder_;
  HWND peer_;
};

HGLOBAL block_of(const char* text) {
  size_t n = std::strlen(text) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  return h;
}

std::string text_of(HANDLE h) {
  const char* p = static_cast<const char*>(GlobalLock(clipboard_block(h)));
  if (!p) return "<none>";
  std::string s(p);
  GlobalUnlock(clipboard_block(h));
  return s;
}

}  // namespace

TEST_F(PeerTest, CopiesExchangeCopyDataRegisteredAndUserMessages) {
  HWND me = top("me");
  HWND peer = start_peer("serve");
  ASSERT_TRUE(peer);
  EXPECT_TRUE(IsWindow(peer));
  EXPECT_FALSE(FindWindowA("NoSuchClassAnywhere", nullptr));
  DWORD pid = 0;
  GetWindowThreadProcessId(peer, &pid);
  EXPECT_NE(pid, GetCurrentProcessId());

  const char bytes[] = {1, 2, 3, 4, 5};
  COPYDATASTRUCT cds{1226, sizeof bytes, const_cast<char*>(bytes)};
  EXPECT_EQ(SendMessageA(peer, WM_COPYDATA, static_cast<WPARAM>(me.v), reinterpret_cast<LPARAM>(&cds)),
            1226 + 15);
  COPYDATASTRUCT empty{7, 0, nullptr};
  EXPECT_EQ(SendMessageA(peer, WM_COPYDATA, static_cast<WPARAM>(me.v), reinterpret_cast<LPARAM>(&empty)), 7);

  // Registered messages cross by name, whatever number each copy gave.
  RegisterWindowMessageA("Something registered first here");
  UINT ping = RegisterWindowMessageA("Q5PeerPing");
  uintptr_t result = 0;
  EXPECT_TRUE(SendMessageTimeoutA(peer, ping, 21, 0, SMTO_NORMAL, 2000, &result));
  EXPECT_EQ(result, 42u);
  // The file-open query's atom crosses by its text.
  RegisterWindowMessageA("Something else first");
  ATOM atom = GlobalAddAtomA("C:\\PIECES\\LESSON.Q5P");
  EXPECT_EQ(SendMessageA(peer, WM_USER + 12, atom, 0), 1000 + 20);
  GlobalDeleteAtom(atom);

  // Posting: WM_COPYDATA and the query cannot be posted, and messages with
  // pointers or with parameters of unknown meaning do not cross.
  EXPECT_FALSE(PostMessageA(peer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_EQ(SendMessageA(peer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_EQ(SendMessageA(peer, WM_USER + 50, 1, 0x10), 0);
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_TRUE(PostMessageA(peer, RegisterWindowMessageA("Q5PeerPosted"), 0, 0));
  EXPECT_TRUE(wait_for_title("posted"));
}

// FindWindowExA walks this copy's matching windows, then the first matching
// window of each other copy; with a parent, only its children.
TEST_F(PeerTest, FindWindowExWalksThisCopyThenEachOtherCopy) {
  HWND peer = start_peer("serve");
  ASSERT_TRUE(peer);
  HWND a = top("a"), b = top("b");
  HWND c = child(a, 1, 0, 0, 10, 10);
  std::vector<HWND> seen;
  for (HWND w = FindWindowExA(HWND(), HWND(), kClass, nullptr); w && seen.size() < 8;
       w = FindWindowExA(HWND(), w, kClass, nullptr))
    seen.push_back(w);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), a) + std::count(seen.begin(), seen.end(), b), 2);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << "a child is no top-level window";
  EXPECT_EQ(FindWindowExA(HWND(), HWND(), kPeerClass, nullptr), peer);
  EXPECT_FALSE(FindWindowExA(HWND(), peer, kPeerClass, nullptr)) << "one window of each copy";
  EXPECT_EQ(FindWindowExA(HWND(), HWND(), kPeerClass, "no such title"), HWND());
  EXPECT_EQ(FindWindowExA(a, HWND(), nullptr, nullptr), c);
  EXPECT_FALSE(FindWindowExA(a, c, nullptr, nullptr));
}

// A copy that ends while its window is the place a walk stands does not end
// the walk: the copies after it are still met.
TEST_F(PeerTest, FindWindowExGoesOnPastACopyThatEnded) {
  const std::string line = std::string("\"") + Q5_PEER_HELPER + "\" \"" + folder_ + "\" serve";
  ASSERT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
  ASSERT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
  std::vector<HWND> copies;
  for (int i = 0; i < 500 && copies.size() < 2; ++i) {
    copies.clear();
    for (HWND w = FindWindowExA(HWND(), HWND(), kPeerClass, nullptr); w && copies.size() < 4;
         w = FindWindowExA(HWND(), w, kPeerClass, nullptr))
      copies.push_back(w);
    if (copies.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(copies.size(), 2u);
  peer_ = copies[1];
  PostMessageA(copies[0], WM_CLOSE, 0, 0);
  for (int i = 0; i < 500 && IsWindow(copies[0]); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(IsWindow(copies[0]));
  EXPECT_EQ(FindWindowExA(HWND(), copies[0], kPeerClass, nullptr), copies[1]);
  EXPECT_FALSE(FindWindowExA(HWND(), copies[1], kPeerClass, nullptr));
}

TEST_F(PeerTest, AFileOpenedForOneHandleIsRefusedToOtherCopies) {
  const std::string file = folder_ + "/held.bin";
  const std::string mode = "lock \"" + file + "\"";
  HWND peer = start_peer(mode.c_str());
  ASSERT_TRUE(peer);
  for (DWORD share : {DWORD(0), FILE_SHARE_READ | FILE_SHARE_WRITE}) {
    SetLastError(0);
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << share;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION)) << share;
  }
  PostMessageA(peer, WM_CLOSE, 0, 0);
  // Once the other copy has closed it, the file opens.
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 500 && h == INVALID_HANDLE_VALUE; ++i) {
    h = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(PeerTest, AnswersSentBackDuringASendAreDelivered) {
  HWND me = top("me");
  std::string seen;
  hook() = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
    if (h != me || m != WM_COPYDATA) return false;
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    seen.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    *r = static_cast<LRESULT>(cds->dwData);
    return true;
  };
  HWND peer = start_peer("serve");
  ASSERT_TRUE(peer);
  const char text[] = "abc";
  COPYDATASTRUCT cds{1227, 3, const_cast<char*>(text)};
  // The peer sends "cba" back with data code 99 and adds 1000 to our answer.
  EXPECT_EQ(SendMessageA(peer, WM_COPYDATA, static_cast<WPARAM>(me.v), reinterpret_cast<LPARAM>(&cds)), 1099);
  EXPECT_EQ(seen, "cba");
  // With SMTO_BLOCK nothing is delivered meanwhile: the peer's send back
  // cannot be answered and the whole exchange runs out of time.
  seen.clear();
  uintptr_t result = 0;
  EXPECT_FALSE(SendMessageTimeoutA(peer, WM_COPYDATA, static_cast<WPARAM>(me.v),
                                   reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK, 1500, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(seen, "");
}

TEST_F(PeerTest, ACopyThatTakesNoMessagesCostsAtMostTheTimeOut) {
  HWND peer = start_peer("hang");
  ASSERT_TRUE(peer);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // now it takes nothing
  using clock = std::chrono::steady_clock;
  struct Case {
    UINT flags;
    UINT timeout;
  };
  for (Case c : {Case{SMTO_NORMAL, 300}, Case{SMTO_ABORTIFHUNG, 60000}}) {
    SCOPED_TRACE(c.flags);
    auto start = clock::now();
    uintptr_t result = 7;
    EXPECT_FALSE(
        SendMessageTimeoutA(peer, RegisterWindowMessageA("Q5PeerPing"), 0, 1, c.flags, c.timeout, &result));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 7u);
    // Well before the helper would take messages again.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count(), 3000);
  }
}

TEST_F(PeerTest, ClipboardWithAPromiseIsReadFromAnotherCopy) {
  HWND me = top("reader");
  HWND peer = start_peer("clip");
  ASSERT_TRUE(peer);
  UINT icons = RegisterClipboardFormatA("Quillon 5 Icons");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(icons));
  EXPECT_EQ(CountClipboardFormats(), 3);   // with Unicode text made from the text
  EXPECT_EQ(GetClipboardOwner(), HWND());  // the owner is the other copy's

  ASSERT_TRUE(OpenClipboard(me));
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), icons);
  EXPECT_EQ(EnumClipboardFormats(icons), CF_UNICODETEXT);
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "text from the peer\r\nline two");
  // The promised format is rendered by the other copy on demand.
  EXPECT_EQ(text_of(GetClipboardData(icons)), "icons rendered by the peer");
  EXPECT_FALSE(GetClipboardData(CF_DIB));
  // While this copy holds it open, the other cannot open it; emptying it
  // tells the other copy that it lost the clipboard.
  EmptyClipboard();
  SetClipboardData(CF_TEXT, block_of("mine now"));
  CloseClipboard();
  EXPECT_TRUE(wait_for_title("lost"));
  ASSERT_TRUE(OpenClipboard(me));
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "mine now");
  EXPECT_FALSE(GetClipboardData(icons));
  CloseClipboard();
}

TEST_F(PeerTest, BitmapsPalettesAndMetafilePicturesAreReadFromAnotherCopy) {
  HWND me = top("reader");
  ASSERT_TRUE(start_peer("pictures"));
  ASSERT_TRUE(OpenClipboard(me));
  std::vector<UINT> order;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
  EXPECT_EQ(order, (std::vector<UINT>{CF_BITMAP, CF_PALETTE, CF_METAFILEPICT, CF_DIB}));

  HBITMAP bm(static_cast<uint32_t>(GetClipboardData(CF_BITMAP).v));
  ASSERT_TRUE(bm);
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
  SelectObject(dc, old);

  HPALETTE pal(static_cast<uint32_t>(GetClipboardData(CF_PALETTE).v));
  PALETTEENTRY e[2]{};
  ASSERT_EQ(GetPaletteEntries(pal, 0, 2, e), 2u);
  EXPECT_EQ(e[1].peGreen, 50);

  // The picture plays back here.
  HGLOBAL block = clipboard_block(GetClipboardData(CF_METAFILEPICT));
  auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(block));
  ASSERT_TRUE(pict);
  EXPECT_EQ(pict->xExt, 4);
  HBITMAP canvas = CreateBitmap(4, 4, 1, 32, nullptr);
  old = SelectObject(dc, canvas);
  EXPECT_TRUE(PlayMetaFile(dc, pict->hMF));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 255, 0));
  GlobalUnlock(block);

  // A DIB is made from the bitmap: bottom-up rows of 32 bits.
  HGLOBAL dib = clipboard_block(GetClipboardData(CF_DIB));
  const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->biWidth, 2);
  const uint8_t* px = reinterpret_cast<const uint8_t*>(h + 1);
  EXPECT_EQ(px[2], 255);  // red of the first pixel (blue, green, red)
  EXPECT_EQ(px[4], 255);  // blue of the second
  GlobalUnlock(dib);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  CloseClipboard();
}

namespace {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
  Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  Bytes& str(const std::string& s) {
    u16(static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// A WM_COPYDATA request as another copy sends it, with the block size it
// claims and the bytes it really carries.
Bytes copydata_request(HWND target, uint32_t claimed, const std::string& data) {
  Bytes r;
  r.u32(target.v).u32(0x1234).u32(WM_COPYDATA).str("").u64(0).u64(0).u8(1).u64(1226).u32(claimed);
  r.b.insert(r.b.end(), data.begin(), data.end());
  return r;
}

}  // namespace

TEST_F(PeerTest, RequestsFromOtherCopiesAreCheckedBeforeUse) {
  HWND me = top("me");
  std::vector<std::string> blocks;
  std::vector<HWND> senders;
  hook() = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (m != WM_COPYDATA) return false;
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
    blocks.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
    senders.push_back(HWND(static_cast<uint32_t>(wp)));
    *r = 5;
    return true;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool delivered;
  };
  Bytes trailing = copydata_request(me, 3, "abc");
  trailing.u8(0);
  std::vector<uint8_t> cut = copydata_request(me, 3, "abc").b;
  cut.resize(9);
  Case cases[] = {
      {"a well-formed block", copydata_request(me, 3, "abc").b, true},
      {"a size beyond the bytes", copydata_request(me, 4, "abc").b, false},
      {"a size short of the bytes", trailing.b, false},
      {"a huge size", copydata_request(me, 0xFFFFFFFFu, "abc").b, false},
      {"a cut header", cut, false},
      {"no such window", copydata_request(HWND(0x7FFF1234u), 3, "abc").b, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blocks.clear();
    std::vector<uint8_t> reply = test::handle_peer_request(2, c.body, 4242);
    ASSERT_EQ(reply.size(), c.delivered ? 9u : reply.size());
    EXPECT_EQ(!blocks.empty(), c.delivered);
    if (c.delivered) {
      EXPECT_EQ(blocks[0], "abc");
      EXPECT_EQ(reply[0], 1);
      EXPECT_EQ(reply[1], 5);  // the answer
    } else {
      ASSERT_FALSE(reply.empty());
      EXPECT_EQ(reply[0], 0);
    }
  }
  // The sender's window is a handle that stands for the other copy's.
  ASSERT_EQ(senders.size(), 1u);
  DWORD pid = 0;
  GetWindowThreadProcessId(senders[0], &pid);
  EXPECT_EQ(pid, 4242u);

  // A find request that is cut short finds nothing.
  Bytes find;
  find.str("RecordingClass").str("").u8(1).u8(0);
  std::vector<uint8_t> reply = test::handle_peer_request(1, find.b, 4242);
  ASSERT_EQ(reply.size(), 4u);
  EXPECT_NE(reply[0] | reply[1] | reply[2] | reply[3], 0);
  find.b.pop_back();
  reply = test::handle_peer_request(1, find.b, 4242);
  ASSERT_EQ(reply.size(), 4u);
  EXPECT_EQ(reply[0] | reply[1] | reply[2] | reply[3], 0);
}

TEST_F(PeerTest, ShellExecuteStartsAProgramWithItsArgumentsAsWords) {
  // The folder argument is quoted and the program is started without a
  // shell: the words reach it as they are.
  std::string params = "\"" + folder_ + "\" serve";
  HINSTANCE r = ShellExecuteA(HWND(), "open", Q5_PEER_HELPER, params.c_str(), nullptr, SW_SHOW);
  EXPECT_GT(static_cast<UINT>(r.v), 32u);
  for (int i = 0; i < 500 && !peer_; ++i) {
    peer_ = FindWindowA(kPeerClass, "peer");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(peer_);
}

namespace {

// A whole frame as it crosses the socket: {magic, kind, size, body}.
std::vector<uint8_t> frame(uint32_t kind, const std::vector<uint8_t>& body) {
  Bytes f;
  f.u32(0x50573551u).u32(kind).u32(static_cast<uint32_t>(body.size()));
  f.b.insert(f.b.end(), body.begin(), body.end());
  return f.b;
}

// A message request: target, sender's window, message, name, wParam,
// lParam, no block.
std::vector<uint8_t> message_request(uint32_t target, UINT msg, const std::string& name, uint64_t wp,
                                     uint64_t lp) {
  Bytes r;
  r.u32(target).u32(0).u32(msg).str(name).u64(wp).u64(lp).u8(0);
  return r.b;
}

// The answer frames in what a connection got: the last one's body.
std::vector<uint8_t> reply_body(const std::vector<uint8_t>& got) {
  size_t at = 0;
  std::vector<uint8_t> last;
  while (got.size() - at >= 12) {
    uint32_t size = got[at + 8] | (got[at + 9] << 8) | (got[at + 10] << 16) | (uint32_t{got[at + 11]} << 24);
    if (got.size() - at - 12 < size) break;
    last.assign(got.begin() + static_cast<std::ptrdiff_t>(at + 12),
                got.begin() + static_cast<std::ptrdiff_t>(at + 12 + size));
    at += 12 + size;
  }
  return last;
}

}  // namespace

TEST_F(PeerTest, AMessageWithAnAddressFromOutsideDoesNotCrashTheCopy) {
  // Another program of this user speaks the protocol to a running copy and
  // sends WM_USER+50, whose lParam the copy takes as an address of its own.
  HWND peer = start_peer("serve");
  ASSERT_TRUE(peer);
  DWORD pid = 0;
  GetWindowThreadProcessId(peer, &pid);
  int c = test::connect_to_peer(pid);
  ASSERT_GE(c, 0);
  Bytes find;
  find.str(kPeerClass).str("").u8(1).u8(0);
  ASSERT_TRUE(test::send_to_peer(c, frame(1, find.b)));
  bool ended = false;
  std::vector<uint8_t> found = reply_body(test::read_from_peer(c, 5000, &ended));
  test::close_peer_connection(c);
  ASSERT_EQ(found.size(), 4u);
  uint32_t target = found[0] | (found[1] << 8) | (found[2] << 16) | (uint32_t{found[3]} << 24);

  c = test::connect_to_peer(pid);
  ASSERT_GE(c, 0);
  ASSERT_TRUE(test::send_to_peer(c, frame(2, message_request(target, WM_USER + 50, "", 1, 0x10))));
  std::vector<uint8_t> answer = reply_body(test::read_from_peer(c, 5000, &ended));
  test::close_peer_connection(c);
  ASSERT_FALSE(answer.empty()) << "the copy ended instead of answering";
  EXPECT_EQ(answer[0], 0);  // refused

  // The copy is still there and answers the next message.
  uintptr_t result = 0;
  EXPECT_TRUE(
      SendMessageTimeoutA(peer, RegisterWindowMessageA("Q5PeerPing"), 21, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 42u);
}

TEST_F(PeerTest, OnlyMessagesWhoseParametersAreValuesAreDelivered) {
  HWND me = top("me");
  UINT known = RegisterWindowMessageA("Q5KnownHere");
  std::vector<Rec> got;
  std::string atom_text;
  hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
    if (h != me || m < WM_USER || m == WM_COPYDATA) return false;
    got.push_back({h, m, wp, lp});
    if (m == WM_USER + 12) {
      char text[300];
      UINT n = GlobalGetAtomNameA(static_cast<ATOM>(wp), text, sizeof text);
      atom_text.assign(text, n);
    }
    *r = 7;
    return true;
  };
  struct Case {
    const char* what;
    uint32_t kind;  // 2 send, 3 post
    UINT msg;
    std::string name;
    uint64_t wp, lp;
    bool delivered;
  };
  const Case cases[] = {
      {"a request whose lParam is an address", 2, WM_USER + 50, "", 1, 0x10, false},
      {"another user message", 2, WM_USER + 5, "", 0, 0x10, false},
      {"an application message", 3, 0x8001, "", 0, 0x10, false},
      {"text by address", 2, WM_SETTEXT, "", 0, 0x10, false},
      {"a registered number without its name", 2, 0xC123, "", 0, 0, false},
      {"a name never registered here", 2, 0xC000, "Q5NotKnownHere", 0, 0, false},
      {"a name on a message that is not registered", 2, WM_CLOSE, "Q5KnownHere", 0, 0, false},
      {"the file-open query posted", 3, WM_USER + 12, "C:\\A.Q5P", 0, 0, false},
      {"the file-open query without a name", 2, WM_USER + 12, "", 0xC001, 0, false},
      {"a registered message by name", 2, 0xC555, "q5knownhere", 3, 4, true},
      {"the file-open query", 2, WM_USER + 12, "C:\\A.Q5P", 0, 0, true},
      {"the wizard's window announcement", 2, WM_USER + 204, "", 0x1234, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    got.clear();
    std::vector<uint8_t> reply =
        test::handle_peer_request(c.kind, message_request(me.v, c.msg, c.name, c.wp, c.lp), 4242);
    test::pump_messages();
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], c.delivered ? 1 : 0);
    ASSERT_EQ(got.size(), c.delivered ? 1u : 0u);
    if (!c.delivered) continue;
    if (c.msg == WM_USER + 12) {
      EXPECT_EQ(atom_text, "C:\\A.Q5P");
      // The atom made for the query is gone once it is answered.
      EXPECT_EQ(GlobalFindAtomA("C:\\A.Q5P"), 0);
    } else if (c.msg == WM_USER + 204) {
      // The sending copy's window, as a handle that stands for it.
      DWORD pid = 0;
      GetWindowThreadProcessId(HWND(static_cast<uint32_t>(got[0].wp)), &pid);
      EXPECT_EQ(pid, 4242u);
      EXPECT_EQ(got[0].lp, 1);
    } else {
      EXPECT_EQ(got[0].msg, known);
      EXPECT_EQ(got[0].wp, 3u);
      EXPECT_EQ(got[0].lp, 4);
    }
  }
}

TEST_F(PeerTest, APeerThatSendsNothingHoldsUpNoOther) {
  HWND me = top("me");
  UINT ping = RegisterWindowMessageA("Q5Ordered");
  std::vector<WPARAM> order;
  hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (h != me || m != ping) return false;
    order.push_back(wp);
    *r = static_cast<LRESULT>(wp) + 100;
    return true;
  };
  ASSERT_FALSE(test::runtime_folder().empty());  // listening
  DWORD self = GetCurrentProcessId();
  int silent = test::connect_to_peer(self);
  int partial = test::connect_to_peer(self);
  int whole = test::connect_to_peer(self);
  ASSERT_GE(silent, 0);
  ASSERT_GE(partial, 0);
  ASSERT_GE(whole, 0);
  std::vector<uint8_t> late = frame(2, message_request(me.v, ping, "Q5Ordered", 1, 0));
  std::vector<uint8_t> first_part(late.begin(), late.begin() + 7);
  std::vector<uint8_t> rest(late.begin() + 7, late.end());
  ASSERT_TRUE(test::send_to_peer(partial, first_part));
  ASSERT_TRUE(test::send_to_peer(whole, frame(2, message_request(me.v, ping, "Q5Ordered", 2, 0))));

  // One look at the queue delivers the whole request; the other two wait
  // with what they have sent.
  test::pump_messages();
  EXPECT_EQ(order, std::vector<WPARAM>{2});
  EXPECT_EQ(test::pending_peer_connections(), 2u);
  bool ended = false;
  std::vector<uint8_t> answer = reply_body(test::read_from_peer(whole, 2000, &ended));
  ASSERT_EQ(answer.size(), 9u);
  EXPECT_EQ(answer[1], 102);

  // The rest of the partial request arrives: it is delivered and answered.
  ASSERT_TRUE(test::send_to_peer(partial, rest));
  test::pump_messages();
  EXPECT_EQ(order, (std::vector<WPARAM>{2, 1}));
  answer = reply_body(test::read_from_peer(partial, 2000, &ended));
  ASSERT_EQ(answer.size(), 9u);
  EXPECT_EQ(answer[1], 101);

  // A connection that takes too long to send its request is dropped.
  EXPECT_EQ(test::pending_peer_connections(), 1u);
  test::advance_tick(900);
  test::pump_messages();
  EXPECT_EQ(test::pending_peer_connections(), 1u);
  test::advance_tick(200);
  test::pump_messages();
  EXPECT_EQ(test::pending_peer_connections(), 0u);
  test::read_from_peer(silent, 2000, &ended);
  EXPECT_TRUE(ended);
  for (int c : {silent, partial, whole}) test::close_peer_connection(c);
}

TEST_F(PeerTest, ARequestStillArrivingWhenAnotherIsServedIsKept) {
  // Serving one request takes a while and looks at the queue meanwhile,
  // where another copy's request starts to arrive: it is kept for its
  // rest, not taken for one that has waited too long.
  HWND me = top("me");
  UINT slow = RegisterWindowMessageA("Q5Slow");
  UINT later = RegisterWindowMessageA("Q5Later");
  ASSERT_FALSE(test::runtime_folder().empty());  // listening
  test::set_tick(10000);
  DWORD self = GetCurrentProcessId();
  std::vector<uint8_t> second = frame(2, message_request(me.v, later, "Q5Later", 0, 0));
  int other = -1;
  bool got_later = false;
  hook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (h != me) return false;
    if (m == later) got_later = true;
    if (m != slow) return false;
    test::advance_tick(300);
    other = test::connect_to_peer(self);
    test::send_to_peer(other, std::vector<uint8_t>(second.begin(), second.begin() + 12));
    test::pump_messages();
    *r = 1;
    return true;
  };
  int first = test::connect_to_peer(self);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(test::send_to_peer(first, frame(2, message_request(me.v, slow, "Q5Slow", 0, 0))));
  test::pump_messages();
  ASSERT_GE(other, 0);
  EXPECT_EQ(test::pending_peer_connections(), 1u);
  ASSERT_TRUE(test::send_to_peer(other, std::vector<uint8_t>(second.begin() + 12, second.end())));
  test::pump_messages();
  EXPECT_TRUE(got_later);
  bool ended = false;
  std::vector<uint8_t> answer = reply_body(test::read_from_peer(other, 2000, &ended));
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer[0], 1);
  test::close_peer_connection(first);
  test::close_peer_connection(other);
  test::use_real_clock();
}

TEST_F(PeerTest, ARequestClaimingToBeLargeHoldsOnlyWhatHasArrived) {
  // Connections that announce the largest request and send a little of it
  // cost the copy what they sent, not what they claimed.
  HWND me = top("me");
  ASSERT_FALSE(test::runtime_folder().empty());  // listening
  test::set_tick(5000);                          // none is dropped meanwhile
  DWORD self = GetCurrentProcessId();
  std::vector<int> connections;
  for (int i = 0; i < 8; ++i) {
    int c = test::connect_to_peer(self);
    ASSERT_GE(c, 0);
    connections.push_back(c);
    Bytes head;
    head.u32(0x50573551u).u32(2).u32(16u << 20);
    std::vector<uint8_t> start = head.b;
    start.resize(start.size() + 100, 0);
    ASSERT_TRUE(test::send_to_peer(c, start));
  }
  test::pump_messages();
  EXPECT_EQ(test::pending_peer_connections(), connections.size());
  EXPECT_LT(test::pending_peer_bytes(), size_t{1} << 20);

  // A large request still arrives whole and is delivered.
  size_t got = 0;
  hook() = [&](HWND h, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
    if (h != me || m != WM_COPYDATA) return false;
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const auto* p = static_cast<const uint8_t*>(cds->lpData);
    got = cds->cbData && p[0] == 'x' && p[cds->cbData - 1] == 'x' ? cds->cbData : 0;
    *r = 1;
    return true;
  };
  constexpr uint32_t kLarge = 3u << 20;
  int c = test::connect_to_peer(self);
  ASSERT_GE(c, 0);
  Bytes body;
  body.u32(me.v).u32(0).u32(WM_COPYDATA).str("").u64(0).u64(0).u8(1).u64(9).u32(kLarge);
  body.b.resize(body.b.size() + kLarge, 'x');
  std::thread sender([&] { test::send_to_peer(c, frame(2, body.b)); });
  for (int i = 0; i < 1000 && !got; ++i) {
    test::pump_messages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sender.join();
  EXPECT_EQ(got, kLarge);
  EXPECT_EQ(test::pending_peer_connections(), connections.size());
  bool ended = false;
  EXPECT_FALSE(reply_body(test::read_from_peer(c, 2000, &ended)).empty());
  test::close_peer_connection(c);
  for (int k : connections) test::close_peer_connection(k);
  test::pump_messages();
  EXPECT_EQ(test::pending_peer_connections(), 0u);
  test::use_real_clock();
}

TEST_F(PeerTest, TheSharedFolderIsUsedOnlyWhenItIsThisUsersAlone) {
  namespace fs = std::filesystem;
  fs::path base = fs::path(folder_) / "shared-temp";
  fs::create_directory(base);
  std::vector<std::string> notes;
  static std::vector<std::string>* g_notes;
  g_notes = &notes;
  set_debug_output_hook([](const char* text) { g_notes->push_back(text); });

  // Missing: made for this user alone, and found again by the next copy.
  bool made_private = true;
  std::string fixed = test::choose_runtime_folder(nullptr, base.c_str(), &made_private);
  ASSERT_FALSE(fixed.empty());
  EXPECT_FALSE(made_private);
  EXPECT_EQ(fs::path(fixed).parent_path(), base);
  EXPECT_EQ(fs::status(fixed).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(test::choose_runtime_folder(nullptr, base.c_str(), &made_private), fixed);
  EXPECT_FALSE(made_private);
  EXPECT_TRUE(notes.empty());
  // Under $XDG_RUNTIME_DIR when that is usable.
  fs::path xdg = fs::path(folder_) / "xdg";
  fs::create_directory(xdg);
  fs::permissions(xdg, fs::perms::owner_all);
  EXPECT_EQ(test::choose_runtime_folder(xdg.c_str(), base.c_str(), &made_private), (xdg / "q5w").string());
  EXPECT_FALSE(made_private);
  fs::remove(fixed);

  // Taken by something that is not this user's alone: a private folder.
  fs::path elsewhere = fs::path(folder_) / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"open to others",
       [&] {
         fs::create_directory(fixed);
         fs::permissions(fixed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
       }},
      {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, fixed); }},
      {"a file", [&] { std::ofstream(fixed) << "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    notes.clear();
    std::string chosen = test::choose_runtime_folder(nullptr, base.c_str(), &made_private);
    ASSERT_FALSE(chosen.empty());
    EXPECT_TRUE(made_private);
    EXPECT_NE(chosen, fixed);
    EXPECT_EQ(chosen.rfind(fixed + "-", 0), 0u);
    EXPECT_FALSE(fs::is_symlink(chosen));
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(fs::status(chosen).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(fixed), std::string::npos);
    EXPECT_NE(notes[0].find(chosen), std::string::npos);
    fs::remove(chosen);
    fs::remove(fixed);
  }
  set_debug_output_hook(nullptr);
  fs::remove_all(base);
  fs::remove_all(xdg);
  fs::remove_all(elsewhere);
}
