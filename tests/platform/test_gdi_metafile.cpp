// Metafiles: a recording played back equals drawing directly, its bytes
// survive a round trip, records can be enumerated, damaged bytes are
// refused, and records whose contents do not fit them are skipped.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>

#include "test_gdi_util.h"

using namespace win;
using namespace gdi_test;

namespace {

using GdiMetafile = GdiTest;

// Draws the same on a recording DC and on a canvas, which lets tests compare the two. The original
// pen, brush and font go back in before the new ones are deleted, but text colour, alignment and
// background mode stay changed.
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
  // The clip is 10 x 10 from the moved origin, so the 30 x 30 inversion touches device pixels 5 to
  // 14 alone. RestoreDC undoes both the origin and the clip.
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
  // dx gives the step after each character, so x, y and z start at 21, 26 and 32 whatever the
  // font's own widths.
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
  // A null name keeps the recording in memory. CloseMetaFile ends mdc and gives the handle that is
  // played.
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
  // Metafile sizes count 16-bit words: the header is 9 words or 18 bytes, and mtSize doubled is
  // the byte count.
  EXPECT_EQ(h->mtSize * 2, size);
  HMETAFILE copy = SetMetaFileBitsEx(size, bytes.data());
  ASSERT_TRUE(copy);
  Canvas again(40, 30);
  PlayMetaFile(again.dc, copy);
  EXPECT_EQ(again.pixels(), direct.pixels());
  DeleteMetaFile(copy);
  DeleteMetaFile(mf);
}

// Adds two words a record, its function and the table size, to the vector passed through data.
// Returning 0 would end the enumeration.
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
  // No DC is needed, since count_records plays nothing. The two stock objects are recorded as a
  // create and a select each, which makes the 2 objects; the end record is not reported.
  EXPECT_TRUE(EnumMetaFile(HDC(), mf, count_records, reinterpret_cast<LPARAM>(&funcs)));
  EXPECT_EQ(funcs, (std::vector<WORD>{META_SETMAPMODE, 2, META_SETWINDOWEXT, 2, META_CREATEBRUSHINDIRECT, 2,
                                      META_SELECTOBJECT, 2, META_CREATEPENINDIRECT, 2, META_SELECTOBJECT, 2,
                                      META_RECTANGLE, 2}));
  // Played into an anisotropic mapping: 50 logical units become 20 pixels.
  Canvas c(40, 40);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  // The recording sets a window extent of 100 but no viewport extent, so the caller's 40 sets the
  // scale: 50 * 40 / 100 = 20.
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
  // at and value overwrite one byte, and cut then drops bytes from the end. The first record
  // starts at byte 18 with its size in words, so 0xFF there claims 255 words. The last case writes
  // the type that is there already and cuts 6 bytes, which is the 3-word end record.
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
    // The size field is wider than a byte, so its next byte is cleared as well.
    if (c.what == std::string("record size zero")) bad[19] = 0;
    EXPECT_FALSE(SetMetaFileBitsEx(static_cast<UINT>(bad.size()), bad.data())) << c.what;
  }
  EXPECT_FALSE(SetMetaFileBitsEx(4, good.data()));
  DeleteMetaFile(mf);
}

// Metafile bytes from records, each a function and its parameter words.
struct Record {
  WORD func;
  std::vector<uint16_t> params;
};

// Lays out nine zero words for the header, then the records and the end record, and fills in the
// header last, when the total and the largest record are known. mtNoObjects is fixed at 2, so a
// list that creates more than two objects gets a table too small for them.
std::vector<uint8_t> metafile_bytes(std::initializer_list<Record> records) {
  std::vector<uint16_t> w(9, 0);
  uint32_t largest = 3;
  auto put = [&](WORD func, const std::vector<uint16_t>& params) {
    // A record is a 32-bit size in words, the function word and the parameters; the size counts
    // itself. Five parameters give 3 + 5 = 8, stored low word first.
    const auto size = static_cast<uint32_t>(3 + params.size());
    largest = std::max(largest, size);
    w.insert(w.end(), {static_cast<uint16_t>(size), static_cast<uint16_t>(size >> 16), func});
    w.insert(w.end(), params.begin(), params.end());
  };
  for (const Record& r : records) put(r.func, r.params);
  put(META_EOF, {});
  METAHEADER h{};
  h.mtType = 1;
  h.mtHeaderSize = 9;
  h.mtVersion = 0x300;
  h.mtSize = static_cast<DWORD>(w.size());
  h.mtNoObjects = 2;
  h.mtMaxRecord = largest;
  std::memcpy(w.data(), &h, sizeof h);
  std::vector<uint8_t> bytes(w.size() * 2);
  std::memcpy(bytes.data(), w.data(), bytes.size());
  return bytes;
}

// A pattern-brush record whose DIB header claims w x h pixels at 32 bits
// but which holds the header alone.
Record short_pattern(int w, int h) {
  BITMAPINFOHEADER bh{};
  bh.biWidth = w;
  bh.biHeight = h;
  bh.biBitCount = 32;
  std::vector<uint16_t> p = {BS_DIBPATTERNPT, DIB_RGB_COLORS};
  std::vector<uint16_t> header(sizeof bh / 2);
  std::memcpy(header.data(), &bh, sizeof bh);
  p.insert(p.end(), header.begin(), header.end());
  return {META_DIBCREATEPATTERNBRUSH, p};
}

// Gives a null handle when the bytes are refused; otherwise the caller owns the metafile and must
// delete it.
HMETAFILE metafile_of(const std::vector<uint8_t>& bytes) {
  return SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
}

TEST_F(GdiMetafile, PatternBrushWhoseDibRunsPastItsRecordIsSkipped) {
  // 74 bytes: a header, a pattern brush claiming 64 x 64 pixels that it
  // does not hold, and the end.
  const std::vector<uint8_t> tiny = metafile_bytes({short_pattern(64, 64)});
  // 18 bytes of header, 50 for the brush (3 + 2 + 20 words) and 6 for the end. The record sizes
  // add up, so the bytes are accepted, and the missing 64 * 64 * 4 = 16,384 pixel bytes matter at
  // playback.
  ASSERT_EQ(tiny.size(), 74u);
  HMETAFILE mf = metafile_of(tiny);
  ASSERT_TRUE(mf);
  Canvas c(20, 20);
  EXPECT_TRUE(PlayMetaFile(c.dc, mf));
  EXPECT_EQ(c.count(RGB(255, 255, 255)), 20 * 20);
  DeleteMetaFile(mf);

  // Playback goes on past the skipped brush, whose slot stays taken: the
  // pen made next is object 1, and the rectangle is left unfilled.
  const Record pen{META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0x00FF, 0x0000}};
  mf = metafile_of(metafile_bytes({short_pattern(8, 8),
                                   pen,
                                   {META_SELECTOBJECT, {0}},
                                   {META_SELECTOBJECT, {1}},
                                   {META_RECTANGLE, {16, 16, 2, 2}}}));
  ASSERT_TRUE(mf);
  for (bool enumerated : {false, true}) {
    Canvas played(20, 20);
    if (enumerated) {
      auto each = [](HDC dc, HANDLETABLE* table, METARECORD* rec, int objects, LPARAM) {
        return PlayMetaFileRecord(dc, table, rec, static_cast<UINT>(objects));
      };
      EXPECT_TRUE(EnumMetaFile(played.dc, mf, each, 0));
    } else {
      EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    }
    EXPECT_EQ(played.at(2, 2), RGB(255, 0, 0)) << enumerated;
    EXPECT_EQ(played.at(15, 9), RGB(255, 0, 0)) << enumerated;
    // The rectangle covers 2 to 15 both ways, as its right and bottom of 16 are exclusive, so a
    // 1-pixel outline has 4 * 13 = 52 pixels.
    EXPECT_EQ(played.count(RGB(255, 0, 0)), 4 * 13) << enumerated;
    EXPECT_EQ(played.count(RGB(255, 255, 255)), 20 * 20 - 4 * 13) << enumerated;
  }
  DeleteMetaFile(mf);
}

TEST_F(GdiMetafile, RecordedPatternBrushesPlayBack) {
  // A 1-bit checker, which takes the DC's colours, and a 32-bit pattern of
  // four colours.
  const WORD checker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, checker);
  // A packed DIB: at 32 bits without masks there is no colour table, so the pixels come straight
  // after the header.
  struct {
    BITMAPINFOHEADER h;
    uint32_t px[4];
  } dib{};
  dib.h.biWidth = 2;
  dib.h.biHeight = -2;
  dib.h.biBitCount = 32;
  dib.px[0] = 0xFF0000;
  dib.px[1] = 0x00FF00;
  dib.px[2] = 0x0000FF;
  dib.px[3] = 0x808080;
  auto paint = [&](HDC dc) {
    SetTextColor(dc, RGB(0, 0, 128));
    SetBkColor(dc, RGB(255, 255, 0));
    HBRUSH a = CreatePatternBrush(mono), b = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
    HGDIOBJ old = SelectObject(dc, a);
    PatBlt(dc, 0, 0, 16, 8, PATCOPY);
    SelectObject(dc, b);
    PatBlt(dc, 0, 8, 16, 8, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(a);
    DeleteObject(b);
  };
  Canvas direct(16, 16), played(16, 16);
  paint(direct.dc);
  HDC mdc = CreateMetaFileA(nullptr);
  paint(mdc);
  HMETAFILE mf = CloseMetaFile(mdc);
  ASSERT_TRUE(mf);
  EXPECT_TRUE(PlayMetaFile(played.dc, mf));
  EXPECT_EQ(played.pixels(), direct.pixels());
  // Set checker bits take the background colour, clear ones the text colour.
  EXPECT_EQ(played.at(1, 0), RGB(255, 255, 0));
  EXPECT_EQ(played.at(0, 0), RGB(0, 0, 128));
  EXPECT_EQ(played.at(0, 1), RGB(255, 255, 0));
  EXPECT_EQ(played.at(0, 8), RGB(255, 0, 0));
  EXPECT_EQ(played.at(1, 8), RGB(0, 255, 0));
  // The 2 x 2 pattern repeats from the origin: (2, 9) is pattern pixel (0, 1), which is px[2].
  EXPECT_EQ(played.at(2, 9), RGB(0, 0, 255));
  EXPECT_EQ(played.at(3, 9), RGB(128, 128, 128));
  DeleteMetaFile(mf);
  DeleteObject(mono);
}

TEST_F(GdiMetafile, RecordPlayedIntoAFullTableKeepsNoObject) {
  // Each pen that finds no free slot in the caller's table must not be
  // kept, or the drawing objects run out.
  const std::vector<uint8_t> bytes = metafile_bytes({{META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, 0, 0}}});
  const auto* rec = reinterpret_cast<const METARECORD*>(bytes.data() + 18);
  HPEN held = CreatePen(PS_SOLID, 1, 0);
  HANDLETABLE table{{HGDIOBJ(held)}};
  Canvas c(4, 4);
  // The table's one slot is taken by held. A leak of one pen a round would build up to 70,000 live
  // objects, which the CreatePen at the end is there to notice.
  for (int i = 0; i < 70000; ++i) ASSERT_TRUE(PlayMetaFileRecord(c.dc, &table, rec, 1));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(PlayMetaFileRecord(c.dc, nullptr, rec, 0));
  EXPECT_EQ(table.objectHandle[0].v, HGDIOBJ(held).v);
  HPEN another = CreatePen(PS_SOLID, 1, 0);
  EXPECT_TRUE(another);
  DeleteObject(another);
  DeleteObject(held);
}

// A damaged recording whose window extent was lost, so that its viewport
// scales x by 2,265: its pen grows to 560,000 pixels and its lines to
// hundreds of thousands. Its lines cost what the 48 by 40 surface holds,
// not their length, and the surface is covered.
TEST_F(GdiMetafile, AMetafileScalingItsPenAThousandfoldPlaysAtOnce) {
  const char* hex =
      "010009000003a000000002000c0000000000030000001e000400000003010800050000000b02f6fff6ff050000000bfc"
      "1200ff19050000000d0201000200050000000e022000d908050000000f02000005000500000011020200000004000000"
      "060102000500000001020078000008000000fa020100f90000000000a000040000002d01000007000000fc020000fac8"
      "00000000040000002d010100090000001c06140014003c005a00000000000b0000003008280050002800aa006400aa00"
      "0a0050000b000000178050040060610000008c00640046000a000c000000250304000000960032006e00640096009600"
      "6e000700000015048c00a000640078000700000018049600be0050006400040000000801020005000000090278000000"
      "09000000320a3c000000030000006d617000040000002701ffff030000000000";
  std::vector<uint8_t> bytes;
  // Two hex digits make a byte. hex[i] is tested first, so the loop never reads past the
  // terminator.
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  ASSERT_EQ(bytes.size(), 320u);
  HMETAFILE mf = metafile_of(bytes);
  ASSERT_TRUE(mf);
  Canvas c(48, 40);
  const uint64_t begin = test::line_steps();
  EXPECT_TRUE(PlayMetaFile(c.dc, mf));
  // The difference is taken so that steps from earlier drawing do not count. The bound of 10,000
  // is about five steps for each of the 48 * 40 = 1,920 pixels.
  EXPECT_LT(test::line_steps() - begin, 10000u);
  EXPECT_EQ(c.count(RGB(255, 255, 255)), 0);
  DeleteMetaFile(mf);
}

// The seeds of the metafile fuzz target: drawings recorded by the layer's
// own recorder, one for each kind of record it writes.
void draw_mapped(HDC dc) {
  // RestoreDC at the end puts back the old pen and brush along with the mapping and clip, so the
  // new ones can be deleted without selecting the old by hand.
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, -10, -10, nullptr);
  SetWindowExtEx(dc, 200, 160, nullptr);
  SetViewportOrgEx(dc, 2, 1, nullptr);
  SetViewportExtEx(dc, 40, 32, nullptr);
  // After the two offsets the window origin is (-5, -10) and the viewport origin (2, 3), at 5
  // logical units a pixel. Logical (0, 0) lands on pixel (3, 5).
  OffsetWindowOrgEx(dc, 5, 0, nullptr);
  OffsetViewportOrgEx(dc, 0, 2, nullptr);
  SetPolyFillMode(dc, WINDING);
  SetBkColor(dc, RGB(0, 120, 0));
  HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
  HBRUSH br = CreateSolidBrush(RGB(250, 200, 0));
  SelectObject(dc, pen);
  SelectObject(dc, br);
  RoundRect(dc, 0, 0, 90, 60, 20, 20);
  Chord(dc, 80, 10, 170, 100, 170, 40, 80, 40);
  Arc(dc, 10, 70, 100, 140, 100, 100, 10, 100);
  POINT zig[4] = {{0, 150}, {50, 110}, {100, 150}, {150, 110}};
  Polyline(dc, zig, 4);
  ExcludeClipRect(dc, 120, 100, 160, 140);
  Ellipse(dc, 100, 80, 190, 150);
  SetTextCharacterExtra(dc, 2);
  SetTextColor(dc, RGB(120, 0, 0));
  TextOutA(dc, 0, 60, "map", 3);
  RestoreDC(dc, -1);
  DeleteObject(pen);
  DeleteObject(br);
}

void draw_pictures(HDC dc) {
  // A palette, an 8-bit DIB through it, a run-length one and a 1-bit blit.
  struct {
    WORD version, count;
    PALETTEENTRY e[4];
  } lp{0x300, 4, {{200, 0, 0, 0}, {0, 200, 0, 0}, {0, 0, 200, 0}, {90, 90, 90, 0}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
  HPALETTE old_pal = SelectPalette(dc, pal, FALSE);
  RealizePalette(dc);
  SetStretchBltMode(dc, COLORONCOLOR);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[4];
    uint8_t bits[4 * 4];
  } dib{};
  dib.h.biWidth = 4;
  dib.h.biHeight = 4;
  dib.h.biBitCount = 8;
  // An 8-bit DIB has 256 colours unless this says otherwise. The struct has 4 entries, so without
  // it the table would run into bits and past the struct.
  dib.h.biClrUsed = 4;
  dib.colors[0] = {0, 0, 255, 0};
  dib.colors[1] = {0, 255, 0, 0};
  dib.colors[2] = {255, 0, 0, 0};
  dib.colors[3] = {0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) dib.bits[i] = static_cast<uint8_t>((i + i / 4) % 4);
  StretchDIBits(dc, 0, 0, 16, 16, 0, 0, 4, 4, dib.bits, reinterpret_cast<const BITMAPINFO*>(&dib),
                DIB_RGB_COLORS, SRCCOPY);
  const uint8_t rle[] = {4, 1, 2, 2, 0, 0, 3, 3, 0, 0, 2, 0, 2, 1, 0, 0, 4, 0, 0, 1};
  // The header and colours are used again, but the pixels now come from rle, so its byte count
  // must be given.
  dib.h.biCompression = BI_RLE8;
  dib.h.biSizeImage = sizeof rle;
  StretchDIBits(dc, 20, 0, 8, 8, 0, 0, 4, 4, rle, reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS,
                SRCINVERT);
  Canvas mono(8, 8, 1);
  Ellipse(mono.dc, 0, 0, 8, 8);
  BitBlt(dc, 30, 20, 8, 8, mono.dc, 0, 0, SRCCOPY);
  SelectPalette(dc, old_pal, FALSE);
  DeleteObject(pal);
}

void draw_patterns(HDC dc) {
  const WORD checker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, checker);
  Canvas colour(3, 2);
  SetPixel(colour.dc, 0, 0, RGB(200, 0, 0));
  SetPixel(colour.dc, 2, 1, RGB(0, 0, 200));
  HBRUSH a = CreatePatternBrush(mono), b = CreatePatternBrush(colour.bm);
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 90, 0));
  HGDIOBJ old = SelectObject(dc, a);
  // A 1-bit pattern has no colours of its own and takes these two from the DC when it paints, so
  // they must be set before the PatBlt.
  SetTextColor(dc, RGB(0, 0, 128));
  SetBkColor(dc, RGB(255, 255, 0));
  PatBlt(dc, 0, 0, 24, 20, PATCOPY);
  SelectObject(dc, b);
  Rectangle(dc, 20, 4, 46, 30);
  SelectObject(dc, hatch);
  SetBkMode(dc, TRANSPARENT);
  PatBlt(dc, 4, 24, 30, 14, PATINVERT);
  SelectObject(dc, old);
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(hatch);
  DeleteObject(mono);
}

// The names are also the file names in the seeds folder, so renaming an entry needs the seeds
// written again. The table is built on first use and stays alive, so the reference remains valid.
const std::vector<std::pair<const char*, std::function<void(HDC)>>>& seed_drawings() {
  static const std::vector<std::pair<const char*, std::function<void(HDC)>>> table = {
      {"shapes_and_text", draw},
      {"mapped", draw_mapped},
      {"pictures", draw_pictures},
      {"patterns", draw_patterns},
  };
  return table;
}

std::filesystem::path seeds_folder() {
  return std::filesystem::path(Q5_SOURCE_DIR) / "fuzz" / "corpus" / "metafile";
}

// Gives the bytes of a finished recording and frees the metafile itself.
std::vector<uint8_t> recorded(const std::function<void(HDC)>& drawing) {
  HDC mdc = CreateMetaFileA(nullptr);
  drawing(mdc);
  HMETAFILE mf = CloseMetaFile(mdc);
  std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteMetaFile(mf);
  return bytes;
}

// The kept seeds are what the recorder writes today, and each plays as the
// drawing it was recorded from.
TEST_F(GdiMetafile, KeptFuzzSeedsAreRecordingsThatPlayAsDrawn) {
  for (const auto& [name, drawing] : seed_drawings()) {
    std::ifstream in(seeds_folder() / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte equality ties the seeds to the recorder: a change in how it writes a record used here
    // fails until the seeds are written again.
    EXPECT_EQ(bytes, recorded(drawing)) << name << ": run DISABLED_WriteSeeds when the recorder changes";
    HMETAFILE mf = metafile_of(bytes);
    ASSERT_TRUE(mf) << name;
    Canvas direct(48, 40), played(48, 40);
    drawing(direct.dc);
    EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    EXPECT_EQ(played.pixels(), direct.pixels()) << name;
    // Some white must be left and some painted over: without this, two blank canvases would pass
    // as equal.
    EXPECT_GT(direct.count(RGB(255, 255, 255)), 0) << name;
    EXPECT_LT(direct.count(RGB(255, 255, 255)), 48 * 40) << name;
    DeleteMetaFile(mf);
  }
}

// Writes the seeds above (run by hand with --gtest_also_run_disabled_tests
// when the recorder changes).
TEST_F(GdiMetafile, DISABLED_WriteSeeds) {
  std::filesystem::create_directories(seeds_folder());
  for (const auto& [name, drawing] : seed_drawings()) {
    const std::vector<uint8_t> bytes = recorded(drawing);
    // trunc drops the old content, so a shorter recording leaves no old bytes at the end.
    std::ofstream out(seeds_folder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
