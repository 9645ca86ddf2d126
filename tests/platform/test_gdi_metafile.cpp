// Metafiles: a recording played back equals drawing directly, its bytes
// survive a round trip, records can be enumerated, and damaged bytes are
// refused.
#include <cstring>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiMetafile = GdiTest;

void draw(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(9, 9, 9));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
  HBRUSH br = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200));
  HGDIOBJ op = SelectObject(dc, pen);
  HGDIOBJ ob = SelectObject(dc, br);
  Rectangle(dc, 2, 2, 30, 20);
  SetROP2(dc, R2_XORPEN);
  Ellipse(dc, 10, 5, 38, 28);
  SetROP2(dc, R2_COPYPEN);
  POINT tri[3] = {{1, 28}, {20, 10}, {39, 29}};
  SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, tri, 3);
  SaveDC(dc);
  SetViewportOrgEx(dc, 5, 5, nullptr);
  IntersectClipRect(dc, 0, 0, 10, 10);
  PatBlt(dc, 0, 0, 30, 30, DSTINVERT);
  RestoreDC(dc, -1);
  MoveToEx(dc, 0, 0, nullptr);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  LineTo(dc, 39, 29);
  SetPixel(dc, 39, 0, RGB(1, 2, 3));
  Pie(dc, 25, 0, 40, 15, 40, 8, 25, 8);
  // Text in a font of its own, aligned on the baseline, and opaque.
  HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 1, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ of = SelectObject(dc, font);
  SetTextAlign(dc, TA_BASELINE);
  TextOutA(dc, 2, 27, "Ab", 2);
  SetBkMode(dc, OPAQUE);
  RECT box{20, 18, 38, 29};
  int dx[3] = {5, 6, 5};
  ExtTextOutA(dc, 21, 27, ETO_OPAQUE | ETO_CLIPPED, &box, "xyz", 3, dx);
  SelectObject(dc, of);
  DeleteObject(font);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(br);
}

TEST_F(GdiMetafile, PlaybackEqualsDirectDrawing) {
  Canvas direct(40, 30), played(40, 30);
  draw(direct.dc);
  HDC mdc = CreateMetaFileA(nullptr);
  ASSERT_TRUE(mdc);
  EXPECT_EQ(GetObjectType(mdc), OBJ_METADC);
  draw(mdc);
  // A DIB blitted in goes through too.
  Canvas src(4, 4);
  SetPixel(src.dc, 1, 1, RGB(0, 200, 0));
  BitBlt(mdc, 30, 20, 4, 4, src.dc, 0, 0, SRCCOPY);
  BitBlt(direct.dc, 30, 20, 4, 4, src.dc, 0, 0, SRCCOPY);
  HMETAFILE mf = CloseMetaFile(mdc);
  ASSERT_TRUE(mf);
  EXPECT_TRUE(PlayMetaFile(played.dc, mf));
  EXPECT_EQ(played.pixels(), direct.pixels());
  // The DC's state is as before playback.
  EXPECT_EQ(GetROP2(played.dc), R2_COPYPEN);
  // Bytes round trip and play the same.
  UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
  std::vector<uint8_t> bytes(size);
  ASSERT_EQ(GetMetaFileBitsEx(mf, size, bytes.data()), size);
  const METAHEADER* h = reinterpret_cast<const METAHEADER*>(bytes.data());
  EXPECT_EQ(h->mtHeaderSize, 9);
  EXPECT_EQ(h->mtSize * 2, size);
  HMETAFILE copy = SetMetaFileBitsEx(size, bytes.data());
  ASSERT_TRUE(copy);
  Canvas again(40, 30);
  PlayMetaFile(again.dc, copy);
  EXPECT_EQ(again.pixels(), direct.pixels());
  DeleteMetaFile(copy);
  DeleteMetaFile(mf);
}

int count_records(HDC, HANDLETABLE*, METARECORD* rec, int objects, LPARAM data) {
  auto* v = reinterpret_cast<std::vector<WORD>*>(data);
  v->push_back(rec->rdFunction);
  v->push_back(static_cast<WORD>(objects));
  return 1;
}

TEST_F(GdiMetafile, EnumerationSeesEachRecord) {
  HDC mdc = CreateMetaFileA(nullptr);
  SetMapMode(mdc, MM_ANISOTROPIC);
  SetWindowExtEx(mdc, 100, 100, nullptr);
  SelectObject(mdc, GetStockObject(GRAY_BRUSH));
  SelectObject(mdc, GetStockObject(BLACK_PEN));
  Rectangle(mdc, 0, 0, 50, 50);
  HMETAFILE mf = CloseMetaFile(mdc);
  // Each record, and the header's count of objects as the table's size.
  std::vector<WORD> funcs;
  EXPECT_TRUE(EnumMetaFile(HDC(), mf, count_records, reinterpret_cast<LPARAM>(&funcs)));
  EXPECT_EQ(funcs, (std::vector<WORD>{META_SETMAPMODE, 2, META_SETWINDOWEXT, 2, META_CREATEBRUSHINDIRECT, 2,
                                      META_SELECTOBJECT, 2, META_CREATEPENINDIRECT, 2, META_SELECTOBJECT, 2,
                                      META_RECTANGLE, 2}));
  // Played into an anisotropic mapping: 50 logical units become 20 pixels.
  Canvas c(40, 40);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetViewportExtEx(c.dc, 40, 40, nullptr);
  PlayMetaFile(c.dc, mf);
  SetMapMode(c.dc, MM_TEXT);
  EXPECT_EQ(str(c.ink()), "0,0,20,20");
  DeleteMetaFile(mf);
}

TEST_F(GdiMetafile, DamagedBytesAreRefused) {
  HDC mdc = CreateMetaFileA(nullptr);
  Rectangle(mdc, 0, 0, 5, 5);
  HMETAFILE mf = CloseMetaFile(mdc);
  std::vector<uint8_t> good(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, static_cast<UINT>(good.size()), good.data());
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t cut;
  } cases[] = {
      {"header size", 2, 7, 0},       {"type", 0, 9, 0},          {"record size past the end", 18, 0xFF, 0},
      {"record size zero", 18, 0, 0}, {"no end record", 0, 1, 6},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = c.value;
    if (c.cut) bad.resize(bad.size() - c.cut);
    if (c.what == std::string("record size zero")) bad[19] = 0;
    EXPECT_FALSE(SetMetaFileBitsEx(static_cast<UINT>(bad.size()), bad.data())) << c.what;
  }
  EXPECT_FALSE(SetMetaFileBitsEx(4, good.data()));
  DeleteMetaFile(mf);
}

}  // namespace
