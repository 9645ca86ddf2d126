// The resource calls over the table compiled from tests/platform/res and
// linked into this test program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/kernel.h"
#include "win/resource.h"

namespace {

using namespace win;

// Looks up resources by name and type and compares their raw bytes, strings and pixels with what
// the resource sources should compile to. The raw data takes the usual path: FindResourceA gives a
// handle, LoadResource and LockResource turn it into a pointer, and SizeofResource gives the
// length, since the data need not end in a NUL. A null module stands for the test program's own
// table, and a loaded library is searched in its own. This helper gives an empty vector for a
// missing resource.
std::vector<unsigned char> bytes_of(LPCSTR name, LPCSTR type) {
  HRSRC r = FindResourceA(HMODULE(), name, type);
  if (!r) return {};
  const auto* p = static_cast<const unsigned char*>(LockResource(LoadResource(HMODULE(), r)));
  if (!p) return {};
  return std::vector<unsigned char>(p, p + SizeofResource(HMODULE(), r));
}

// Takes ints so that characters and values up to 255 can be mixed in one list without narrowing
// errors.
std::vector<unsigned char> bytes(std::initializer_list<int> list) {
  std::vector<unsigned char> v;
  for (int b : list) v.push_back(static_cast<unsigned char>(b));
  return v;
}

// The terminating NUL is copied too, as the compiled layouts store it after each text.
void append(std::vector<unsigned char>& v, const char* text) {
  v.insert(v.end(), text, text + std::strlen(text) + 1);
}

TEST(ResourceCalls, FindsByNumberNameAndHashNumber) {
  struct {
    LPCSTR name;
    LPCSTR type;
    std::vector<unsigned char> data;
  } cases[] = {
      {"Alpha", "Sample", bytes({'a', 'l', 'p', 'h', 'a'})},
      {"ALPHA", "sAmPlE", bytes({'a', 'l', 'p', 'h', 'a'})},
      {MAKEINTRESOURCE(7), "SAMPLE", bytes({1, 2, 3})},
      {"#7", "Sample", bytes({1, 2, 3})},
      {"\xE9t\xE9", "sample", bytes({9})},  // names in code page 1252, without regard to case
      {"\xC9T\xC9", "sample", bytes({9})},
      {"beta", MAKEINTRESOURCE(300), bytes({0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 'z', 0})},
      {"Beta", "#300", bytes({0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 'z', 0})},
      {"#12", "#301", bytes({255})},
      {MAKEINTRESOURCE(0), RT_STRING, bytes({'z', 'e', 'r', 'o'})},
  };
  for (const auto& c : cases) {
    // A numeric name is a small number in a pointer, so it is printed as a number; streaming it as
    // text would read from that address.
    EXPECT_EQ(bytes_of(c.name, c.type), c.data)
        << (IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name)) : c.name);
  }
  // The program's table is also found through its own module handle.
  EXPECT_TRUE(FindResourceA(GetModuleHandleA(nullptr), "alpha", "sample"));
  // FindResourceExA takes the type before the name, the reverse of FindResourceA.
  EXPECT_EQ(FindResourceExA(HMODULE(), "Sample", MAKEINTRESOURCE(7), 0x409),
            FindResourceA(HMODULE(), MAKEINTRESOURCE(7), "Sample"));
}

TEST(ResourceCalls, MissingTypeAndNameSetTheirErrors) {
  SetLastError(0);
  // Alpha does exist, under Sample, so the error must name the type and not the name.
  EXPECT_FALSE(FindResourceA(HMODULE(), "Alpha", "NoSuchType"));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_FALSE(FindResourceA(HMODULE(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(23)));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_FALSE(FindResourceA(HMODULE(), "Gamma", "Sample"));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_FALSE(FindResourceA(HMODULE(), MAKEINTRESOURCE(8), "Sample"));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_FALSE(FindResourceA(HMODULE(), "#7x", "Sample"));  // not a number: a name that does not exist
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // Each string is an entry of its own under its id here: 0 gives "zero" above, and 6 is also the
  // id that LoadStringA misses below.
  EXPECT_FALSE(FindResourceA(HMODULE(), MAKEINTRESOURCE(6), RT_STRING));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(ResourceCalls, HandlesAreStableAndCheckedOnUse) {
  HRSRC a = FindResourceA(HMODULE(), "Alpha", "Sample");
  HRSRC b = FindResourceA(HMODULE(), "beta", MAKEINTRESOURCE(300));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a, FindResourceA(HMODULE(), "ALPHA", "SAMPLE"));
  EXPECT_NE(a, b);
  EXPECT_EQ(SizeofResource(HMODULE(), a), 5u);
  // FreeResource returns FALSE when it succeeds.
  EXPECT_FALSE(FreeResource(LoadResource(HMODULE(), a)));
  EXPECT_TRUE(LockResource(LoadResource(HMODULE(), a)));  // still there after FreeResource

  // The last two values are built from a valid handle: one changes only bits above the low 20, the
  // other keeps the upper 12 and sets all the low 20.
  for (uint32_t bad : {0u, 1u, 0x12345u, a.v + 0x00100000u, (a.v & 0xFFF00000u) | 0xFFFFFu}) {
    SetLastError(0);
    EXPECT_FALSE(LoadResource(HMODULE(), HRSRC(bad))) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(SizeofResource(HMODULE(), HRSRC(bad)), 0u) << bad;
    // LoadResource has refused the handle already, so the bad value is given to LockResource
    // directly.
    EXPECT_EQ(LockResource(HGLOBAL(bad)), nullptr) << bad;
  }
}

TEST(ResourceCalls, LoadStringCopiesCutsAndClears) {
  struct {
    UINT id;
    int size;
    int result;
    const char* text;
  } cases[] = {
      {1, 100, 5, "plain"},
      {1, 6, 5, "plain"},
      {1, 5, 4, "plai"},  // cut to size - 1
      {1, 1, 0, ""},      // room for the NUL only
      {0, 10, 4, "zero"},
      {2, 100, 7, "caf\xE9 \x80\x81"},  // UTF-8 source, code page 1252 text
      {3, 10, 0, ""},                   // an empty string
      {6, 10, 0, ""},                   // a missing string
      {5, 100, 32, "joined on one line and continued"},
      {65535, 10, 4, "last"},
      {65536 + 1, 10, 0, ""},  // string ids are 16-bit
  };
  for (const auto& c : cases) {
    char buffer[128];
    // Filled with x so that a missing NUL, or a buffer that was not cleared, shows in the text
    // comparison.
    std::memset(buffer, 'x', sizeof buffer);
    // The result is the length copied without the NUL: "plain" with size 5 gives 4 and "plai". Id
    // 65537 must not wrap round to 1, which would give "plain".
    EXPECT_EQ(LoadStringA(HINSTANCE(), c.id, buffer, c.size), c.result) << c.id << " " << c.size;
    EXPECT_STREQ(buffer, c.text) << c.id << " " << c.size;
  }
  char untouched[4] = {'x', 'y', 'z', 0};
  // With size 0 there is no room even for the NUL, so the buffer stays as it was; size 1 above
  // does write one.
  EXPECT_EQ(LoadStringA(HINSTANCE(), 1, untouched, 0), 0);
  EXPECT_STREQ(untouched, "xyz");
  EXPECT_EQ(LoadStringA(HINSTANCE(), 1, nullptr, 10), 0);
}

TEST(ResourceCalls, CompiledLayouts) {
  // Two bytes, 3 and 0, are followed by eight texts, each with its NUL; the last is empty, so the
  // data ends in two NULs.
  std::vector<unsigned char> message = bytes({3, 0});
  for (const char* t : {"1&Yes", "3Cancel", "2&No", "Keep %m?", "it", "them %m", "all", ""})
    append(message, t);
  EXPECT_EQ(bytes_of(MAKEINTRESOURCE(5), RT_MESSAGE_RESOURCE), message);

  // A menu starts with a header of four zero bytes, then its items.
  std::vector<unsigned char> menu = bytes({0, 0, 0, 0});
  // Flags and id are 16 bits, low byte first. An item with 0x10 opens a submenu and has no id; its
  // text follows the flags at once, and its children come next.
  auto item = [&](int flags, int id, const char* text) {
    menu.push_back(static_cast<unsigned char>(flags & 0xFF));
    menu.push_back(static_cast<unsigned char>(flags >> 8));
    if (!(flags & 0x10)) {
      menu.push_back(static_cast<unsigned char>(id & 0xFF));
      menu.push_back(static_cast<unsigned char>(id >> 8));
    }
    append(menu, text);
  };
  item(0x10, 0, "&File");
  item(0x01, 10, "&Open\tCtrl+O");
  item(0x800, 0, "");
  // The flag 0x80 marks the last item of a level: Recent ends File's items, One ends Recent's, and
  // Help ends the menu bar.
  item(0x10 | 0x80, 0, "&Recent");
  item(0x08 | 0x80, 11, "One");
  item(0x80, 20, "&Help");
  EXPECT_EQ(bytes_of(MAKEINTRESOURCE(1), RT_MENU), menu);

  // Each entry takes eight bytes: flags, key, id and padding, 16 bits each, low byte first. The
  // flags add up: 0x09 is virtual key 1 + Ctrl 8, and 0x99 is 1 + 8 + Alt 0x10 + 0x80 for the last
  // entry.
  EXPECT_EQ(bytes_of(MAKEINTRESOURCE(1), RT_ACCELERATOR),
            bytes({0x09, 0, 'O',  0, 10, 0, 0, 0,     // Ctrl+O
                   0x07, 0, 0x2E, 0, 11, 0, 0, 0,     // Shift+Del, no highlight
                   0x00, 0, 'a',  0, 12, 0, 0, 0,     // the character a
                   0x99, 0, 0xC0, 0, 13, 0, 0, 0}));  // Ctrl+Alt+`, last

  // After the 16-bit width and height come four bytes a pixel in the order blue, green, red,
  // alpha, top row first: r is 0, 0, 0xFF, 0x80, a half-transparent red.
  EXPECT_EQ(bytes_of("Tiny", RT_GROUP_ICON), bytes({2,    0, 3,    0,  // width, height
                                                    0,    0, 0,    0,    0,    0, 0xFF, 0x80,     // . r
                                                    0xFF, 0, 0,    0xFF, 0,    0, 0,    0,        // b .
                                                    0,    0, 0xFF, 0x80, 0xFF, 0, 0,    0xFF}));  // r b
}

struct Enumerated {
  std::vector<std::string> names;
  // More than the names in these tests, so by default the listing runs to its end.
  size_t stop_after = 100;
};

BOOL collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  auto* e = reinterpret_cast<Enumerated*>(param);
  // A numeric name is no readable string, so 7 is recorded as "#7".
  e->names.push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : name);
  // FALSE stops the enumeration: with stop_after 1 the first call compares 1 < 1 and ends it.
  return e->names.size() < e->stop_after;
}

TEST(ResourceCalls, EnumeratesNamesOfAType) {
  Enumerated all;
  EXPECT_TRUE(EnumResourceNamesA(HMODULE(), "sample", collect, reinterpret_cast<LONG_PTR>(&all)));
  // The number comes before the names, and names are given in upper case however they are asked
  // for.
  EXPECT_EQ(all.names, (std::vector<std::string>{"#7", "ALPHA", "\xC9T\xC9"}));

  Enumerated first;
  first.stop_after = 1;
  SetLastError(0);
  EXPECT_FALSE(EnumResourceNamesA(HMODULE(), "Sample", collect, reinterpret_cast<LONG_PTR>(&first)));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_EQ(first.names.size(), 1u);

  Enumerated none;
  // A type that is not in the table fails without a call to the callback.
  EXPECT_FALSE(EnumResourceNamesA(HMODULE(), RT_VERSION, collect, reinterpret_cast<LONG_PTR>(&none)));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_TRUE(none.names.empty());
}

}  // namespace

namespace {

TEST(ResourceCalls, EachLibraryHasItsOwnTable) {
  HMODULE lib = LoadLibraryA("ResTestLib.dll");
  ASSERT_TRUE(lib) << GetLastError();
  char text[64];
  EXPECT_EQ(LoadStringA(lib, 1, text, sizeof text), 16);
  EXPECT_STREQ(text, "from the library");
  EXPECT_EQ(LoadStringA(HINSTANCE(), 1, text, sizeof text), 5);
  EXPECT_STREQ(text, "plain");
  HRSRC mine = FindResourceA(HMODULE(), "Alpha", "Sample");
  HRSRC theirs = FindResourceA(lib, "Alpha", "Sample");
  ASSERT_TRUE(theirs);
  // Both modules have an Alpha of type Sample, and the handles must tell them apart.
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(SizeofResource(lib, theirs), 13u);
  // Compared by length, because the 13 bytes of data have no NUL after them.
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(lib, theirs)), "library alpha", 13), 0);
  SetLastError(0);
  EXPECT_FALSE(FindResourceA(lib, MAKEINTRESOURCE(2), RT_STRING));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(lib));

  // Loaded again, the library's resources are found again.
  lib = LoadLibraryA("ResTestLib.dll");
  ASSERT_TRUE(lib);
  EXPECT_EQ(LoadStringA(lib, 1, text, sizeof text), 16);
  EXPECT_TRUE(FreeLibrary(lib));
}

TEST(ResourceCalls, LibraryWithoutResources) {
  HMODULE lib = LoadLibraryA("KernelTestLib.dll");
  ASSERT_TRUE(lib) << GetLastError();
  SetLastError(0);
  EXPECT_FALSE(FindResourceA(lib, MAKEINTRESOURCE(1), RT_STRING));
  // A module with no table at all has an error of its own, distinct from a missing type or name.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  char text[8] = "xxxxxxx";
  EXPECT_EQ(LoadStringA(lib, 1, text, sizeof text), 0);
  // The buffer is cleared here too, not left with its x's.
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(FreeLibrary(lib));
}

}  // namespace

namespace {

// The colours of a loaded bitmap read back through a memory DC, and its depth.
struct Loaded {
  int width = 0, height = 0, bits = 0;
  std::vector<std::vector<COLORREF>> rows;
};

Loaded load_bitmap(LPCSTR name) {
  Loaded l;
  HBITMAP bm = LoadBitmapA(GetModuleHandleA(nullptr), name);
  // A failed load returns zero sizes and no rows, so the callers' ASSERT on a size stops the test
  // before rows is indexed.
  if (!bm) return l;
  BITMAP info{};
  GetObjectA(bm, sizeof info, &info);
  l.width = info.bmWidth;
  l.height = info.bmHeight;
  l.bits = info.bmBitsPixel;
  HDC dc = CreateCompatibleDC(HDC());
  // GetPixel reads through a DC, so the bitmap is selected into a memory DC first.
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < l.height; ++y) {
    l.rows.emplace_back();
    for (int x = 0; x < l.width; ++x) l.rows.back().push_back(GetPixel(dc, x, y));
  }
  // The bitmap must leave the DC before it is deleted, as a selected one cannot be.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
  return l;
}

TEST(ResourceCalls, CompiledBitmapsLoadWithTheirColours) {
  const COLORREF r = RGB(255, 0, 0), g = RGB(0, 255, 0), b = RGB(0, 0, 255), y = RGB(255, 255, 0);
  Loaded four = load_bitmap(MAKEINTRESOURCE(40));
  ASSERT_EQ(four.width, 5);
  ASSERT_EQ(four.height, 2);
  EXPECT_EQ(four.rows[0], (std::vector<COLORREF>{r, g, b, y, RGB(0x80, 0x80, 0x80)}));
  EXPECT_EQ(four.rows[1], (std::vector<COLORREF>{b, b, b, b, r}));

  Loaded mono = load_bitmap(MAKEINTRESOURCE(41));
  ASSERT_EQ(mono.width, 10);
  EXPECT_EQ(mono.bits, 1);  // black then white loads as a monochrome bitmap
  const COLORREF k = RGB(0, 0, 0), w = RGB(255, 255, 255);
  EXPECT_EQ(mono.rows[0], (std::vector<COLORREF>{k, w, w, w, w, w, w, w, w, k}));
  EXPECT_EQ(mono.rows[1], (std::vector<COLORREF>{w, k, w, w, w, w, w, w, k, w}));

  Loaded deep = load_bitmap("deep");
  ASSERT_EQ(deep.height, 3);
  const COLORREF a = RGB(0x10, 0x20, 0x30), s = RGB(0xC0, 0xC0, 0xC0);
  EXPECT_EQ(deep.rows, (std::vector<std::vector<COLORREF>>{{a, s}, {s, a}, {a, a}}));

  // An id without a bitmap gives a null handle.
  EXPECT_FALSE(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(42)));
}

}  // namespace
