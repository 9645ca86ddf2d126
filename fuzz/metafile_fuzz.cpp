// Metafiles from arbitrary bytes, as a clipboard or a file hands them over:
// taken in, played into a memory DC, enumerated with each record played on
// its own through the enumeration's object table, and played into a
// metafile DC, whose recording must be a sound metafile that plays too.
// An input of odd length is a metafile followed by one byte that picks the
// depth of the surface played onto; an even one plays onto 32 bits. The
// layer holds a metafile's words in a block exactly as long as its header
// says, so any read past a record shows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "win/gdi.h"
#include "win/user_testing.h"

using namespace win;

namespace {

int play_each(HDC dc, HANDLETABLE* table, METARECORD* rec, int objects, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  PlayMetaFileRecord(dc, table, rec, static_cast<UINT>(objects));
  return 1;
}

void play_all(HDC dc, HMETAFILE mf) {
  PlayMetaFile(dc, mf);
  int records = 0;
  EnumMetaFile(dc, mf, play_each, reinterpret_cast<LPARAM>(&records));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    test::reset_user();
    return true;
  }();
  (void)ready;
  UINT depth = 32;
  if (size & 1) {
    static const UINT depths[] = {32, 8, 1, 16, 4, 24};
    depth = depths[data[size - 1] % 6];
    --size;
  }
  HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
  if (!mf) return 0;

  HDC screen = GetDC(HWND());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateBitmap(48, 40, 1, depth, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  play_all(dc, mf);
  play_all(HDC(), mf);

  // Played into a recording, what is recorded must be taken in again.
  HDC mdc = CreateMetaFileA(nullptr);
  PlayMetaFile(mdc, mf);
  HMETAFILE again = CloseMetaFile(mdc);
  if (!again) __builtin_trap();
  std::vector<uint8_t> recorded(GetMetaFileBitsEx(again, 0, nullptr));
  if (GetMetaFileBitsEx(again, static_cast<UINT>(recorded.size()), recorded.data()) != recorded.size())
    __builtin_trap();
  HMETAFILE taken = SetMetaFileBitsEx(static_cast<UINT>(recorded.size()), recorded.data());
  if (!taken) __builtin_trap();
  PlayMetaFile(dc, taken);
  DeleteMetaFile(taken);
  DeleteMetaFile(again);

  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  ReleaseDC(HWND(), screen);
  DeleteMetaFile(mf);
  return 0;
}
