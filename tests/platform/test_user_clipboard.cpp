// The clipboard within one running copy: opening and its busy state,
// registered formats, setting, reading and enumerating, delayed rendering
// and the owner's messages.
#include <cstring>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

// The size counts the closing zero, so "x" takes 2 bytes. The block comes back unlocked, as
// SetClipboardData wants it; once that call succeeds the clipboard owns the block and the test
// must not free it.
HGLOBAL block_of(const char* text) {
  size_t n = std::strlen(text) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  return h;
}

std::string text_of(HANDLE h) {
  HGLOBAL g = clipboard_block(h);
  const char* p = static_cast<const char*>(GlobalLock(g));
  if (!p) return "<none>";
  std::string s(p);
  GlobalUnlock(g);
  return s;
}

class ClipboardTest : public UserTest {};

TEST_F(ClipboardTest, FormatsAreMadeFromTheOnesPutThere) {
  HWND a = top("a");
  ASSERT_TRUE(OpenClipboard(a));
  // Emptying makes the window that opened the clipboard its owner, which the SetClipboardData
  // calls below need.
  EmptyClipboard();
  // Text in code page 1252 gives Unicode text, and back.
  SetClipboardData(CF_TEXT, block_of("caf\xE9 \x80"));
  HGLOBAL wide = clipboard_block(GetClipboardData(CF_UNICODETEXT));
  const auto* w16 = static_cast<const uint16_t*>(GlobalLock(wide));
  ASSERT_TRUE(w16);
  // Index 3 is the accented letter and index 5 the byte 0x80. 0xE9 keeps its value in Unicode, but
  // 0x80 becomes 0x20AC, so merely widening the bytes would pass the first check and fail the
  // second.
  EXPECT_EQ(w16[3], 0x00E9);
  EXPECT_EQ(w16[5], 0x20AC);  // the euro sign
  EXPECT_EQ(w16[6], 0);
  GlobalUnlock(wide);
  EmptyClipboard();
  const uint16_t text16[] = {'n', 0x00E4, 'h', 0x2013, 0};
  // sizeof gives bytes: five units of two bytes make 10, the closing zero included.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof text16);
  std::memcpy(GlobalLock(g), text16, sizeof text16);
  GlobalUnlock(g);
  SetClipboardData(CF_UNICODETEXT, HANDLE(g.v));
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "n\xE4h\x96");

  // A bitmap gives a DIB, and a DIB a bitmap.
  EmptyClipboard();
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, bm);
  // The two pixels differ in column, row and all three channels. A flipped row order or a swap of
  // red and blue on the way through the DIB would therefore fail the checks at the end.
  SetPixel(dc, 2, 0, RGB(1, 2, 3));
  SetPixel(dc, 0, 1, RGB(9, 8, 7));
  // The bitmap leaves the DC before the clipboard takes it over.
  SelectObject(dc, old);
  SetClipboardData(CF_BITMAP, HANDLE(bm.v));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  HGLOBAL dib = clipboard_block(GetClipboardData(CF_DIB));
  // The DIB belongs to the clipboard and goes with EmptyClipboard, so its bytes are saved first
  // and put back in a new block.
  std::vector<uint8_t> packed(GlobalSize(dib));
  std::memcpy(packed.data(), GlobalLock(dib), packed.size());
  GlobalUnlock(dib);
  EmptyClipboard();
  HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, packed.size());
  std::memcpy(GlobalLock(again), packed.data(), packed.size());
  GlobalUnlock(again);
  SetClipboardData(CF_DIB, HANDLE(again.v));
  HBITMAP made(static_cast<uint32_t>(GetClipboardData(CF_BITMAP).v));
  ASSERT_TRUE(made);
  old = SelectObject(dc, made);
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(9, 8, 7));
  // The bitmap is only deselected, not deleted: it came from GetClipboardData and stays the
  // clipboard's.
  SelectObject(dc, old);
  DeleteDC(dc);
  CloseClipboard();
}

}  // namespace

TEST_F(ClipboardTest, OpenIsHeldByOneWindowAndDataNeedsTheOwner) {
  HWND a = top("a"), b = top("b");
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(GetClipboardData(CF_TEXT));
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  ASSERT_TRUE(OpenClipboard(a));
  // The same window may open it again, while a second window is refused even though both belong to
  // one thread.
  EXPECT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(OpenClipboard(b));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  // Not the owner before EmptyClipboard.
  EXPECT_FALSE(SetClipboardData(CF_TEXT, block_of("x")));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  HGLOBAL text = block_of("one\r\ntwo");
  // Success is reported by returning the handle that was passed in.
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), HANDLE(text.v));
  ASSERT_TRUE(CloseClipboard());

  // Asking whether a format is there needs no open clipboard; reading it does.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  ASSERT_TRUE(OpenClipboard(b));
  // Reading needs the clipboard open but not owned: b reads what a put there.
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "one\r\ntwo");
  EXPECT_FALSE(GetClipboardData(CF_DIB));
  CloseClipboard();
  // A window being destroyed lets go of the open clipboard.
  OpenClipboard(b);
  DestroyWindow(b);
  // This could not succeed while b still held the clipboard, as the refusal further up shows.
  EXPECT_TRUE(OpenClipboard(a));
  CloseClipboard();
}

TEST_F(ClipboardTest, RegisteredFormatsEnumerateInOrderAndByPriority) {
  UINT icons = RegisterClipboardFormatA("Quillon 5 Icons");
  EXPECT_GE(icons, 0xC000u);
  // Names match without regard to case, and the first spelling is the one kept, as the name read
  // back below shows.
  EXPECT_EQ(RegisterClipboardFormatA("QUILLON 5 ICONS"), icons);
  UINT zud = RegisterClipboardFormatA("ZUD4");
  EXPECT_NE(zud, icons);
  char name[32];
  // The result is the length without the closing zero: 7 + 1 + 1 + 1 + 5 = 15. CF_TEXT is
  // predefined and has no registered name, hence 0 for it.
  EXPECT_EQ(GetClipboardFormatNameA(icons, name, sizeof name), 15);
  EXPECT_STREQ(name, "Quillon 5 Icons");
  EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

  HWND a = top("a");
  UINT none[] = {CF_TEXT};
  EXPECT_EQ(GetPriorityClipboardFormat(none, 1), 0);  // empty clipboard
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  SetClipboardData(icons, block_of("icons"));
  SetClipboardData(CF_TEXT, block_of("text"));
  SetClipboardData(zud, block_of("zud"));
  std::vector<UINT> order;
  // Zero starts the walk, and each format found is passed back to get the next.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
  // Unicode text made from the text comes after the formats put there.
  EXPECT_EQ(order, (std::vector<UINT>{icons, CF_TEXT, zud, CF_UNICODETEXT}));
  // Zero ends the walk but also reports failure; only the last error tells them apart. It is 0
  // here and ERROR_CLIPBOARD_NOT_OPEN once the clipboard is closed.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(CountClipboardFormats(), 4);
  CloseClipboard();
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  UINT wanted[] = {CF_DIB, zud, CF_TEXT};
  // The order of the wanted list decides, not that of the clipboard: CF_DIB is absent, so zud wins
  // although CF_TEXT was put there before it.
  EXPECT_EQ(GetPriorityClipboardFormat(wanted, 3), static_cast<int>(zud));
  UINT missing[] = {CF_DIB, CF_BITMAP};
  // With data present but no match the answer is -1; the 0 further up meant an empty clipboard.
  EXPECT_EQ(GetPriorityClipboardFormat(missing, 2), -1);
}

TEST_F(ClipboardTest, DelayedFormatsAreRenderedOnDemandAndAllAtTheOwnersEnd) {
  HWND owner = top("owner"), reader = top("reader");
  UINT icons = RegisterClipboardFormatA("Quillon 5 Icons");
  hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    // The wanted format comes in wParam. The owner sets it without opening the clipboard, since
    // the reader has it open at that moment.
    if (h == owner && m == WM_RENDERFORMAT)
      SetClipboardData(static_cast<UINT>(wp), block_of(wp == CF_TEXT ? "late text" : "late icons"));
    if (h == owner && m == WM_RENDERALLFORMATS) {
      // The owner opens the clipboard to render what is left.
      EXPECT_TRUE(OpenClipboard(h));
      // Only the icons are still owed here, because the reader has already had the text rendered.
      SetClipboardData(icons, block_of("final icons"));
      CloseClipboard();
    }
    return false;
  };
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE()));  // a promise: null comes back
  SetClipboardData(icons, HANDLE());
  CloseClipboard();
  // A promised format counts as available, and asking about it does not make the owner render it.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(records(WM_RENDERFORMAT).empty());

  ASSERT_TRUE(OpenClipboard(reader));
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "late text");
  ASSERT_EQ(records(WM_RENDERFORMAT).size(), 1u);
  EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "late text");
  EXPECT_EQ(records(WM_RENDERFORMAT).size(), 1u);  // rendered once
  CloseClipboard();

  // The owner goes while the icons are still a promise, which brings on WM_RENDERALLFORMATS.
  DestroyWindow(owner);
  EXPECT_EQ(records(WM_RENDERALLFORMATS).size(), 1u);
  // The request must come before WM_DESTROY, while the window can still open the clipboard and
  // supply its data.
  std::vector<UINT> seq = messages(owner, {WM_RENDERALLFORMATS, WM_DESTROY});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_RENDERALLFORMATS, WM_DESTROY}));
  ASSERT_TRUE(OpenClipboard(reader));
  // Rendered data outlives its owner: the icons can be read although no window owns the clipboard
  // any more.
  EXPECT_EQ(text_of(GetClipboardData(icons)), "final icons");
  EXPECT_EQ(GetClipboardOwner(), HWND());
  CloseClipboard();
}

TEST_F(ClipboardTest, EmptyingTellsThePreviousOwnerAndUnkeptPromisesVanish) {
  HWND first = top("first"), second = top("second");
  ASSERT_TRUE(OpenClipboard(first));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, HANDLE());  // never rendered: the owner ignores it
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(second));
  // The read asks the first window, which sets nothing, so null comes back.
  EXPECT_FALSE(GetClipboardData(CF_TEXT));
  // Opening and reading leave the old owner untold; it hears of the change only when the second
  // window empties the clipboard.
  EXPECT_TRUE(records(WM_DESTROYCLIPBOARD).empty());
  EmptyClipboard();
  EXPECT_EQ(records(WM_DESTROYCLIPBOARD, first).size(), 1u);
  EXPECT_EQ(GetClipboardOwner(), second);
  EXPECT_EQ(CountClipboardFormats(), 0);
  CloseClipboard();
  // Without an owner window nothing can be promised.
  ASSERT_TRUE(OpenClipboard(HWND()));
  EmptyClipboard();
  EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE()));
  // Finished data needs no window to render it later, so it is accepted where the promise was not.
  EXPECT_TRUE(SetClipboardData(CF_TEXT, block_of("plain")));
  CloseClipboard();
}
