// Metafiles: recording the drawing calls on a metafile DC in the Windows
// metafile layout, their bytes and files, and playing them back record by
// record with every record checked against the bytes.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_blit.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_internal.h"
#include "win/kernel.h"

namespace win::gdi {

namespace {

// Appends one record: a 32-bit length in words, low word first, then the function code and the
// parameters. The length counts its own two words and the code, so a two-parameter line record is
// stored as 5, 0, func, p0, p1. d->meta is not checked here, so the caller must have done that.
void push_record(Dc* d, WORD func, const std::vector<uint16_t>& params) {
  std::vector<uint16_t>& w = d->meta->words;
  uint32_t size = static_cast<uint32_t>(3 + params.size());
  w.push_back(static_cast<uint16_t>(size));
  w.push_back(static_cast<uint16_t>(size >> 16));
  w.push_back(func);
  w.insert(w.end(), params.begin(), params.end());
}

// Packs bytes into words for a record. An odd count is rounded up and the spare byte stays zero: 5
// bytes become 3 words.
std::vector<uint16_t> words_of(const void* p, size_t bytes) {
  std::vector<uint16_t> w((bytes + 1) / 2, 0);
  std::memcpy(w.data(), p, bytes);
  return w;
}

}  // namespace

// Returns false, with nothing recorded, when d is not a metafile DC. The parameters are stored in
// the order given, and play() reads most calls last argument first, so a line to (x, y) has to be
// passed as {y, x}.
bool meta_record(Dc* d, WORD func, std::initializer_list<int> params) {
  if (!d || d->kind != DcKind::Meta || !d->meta) return false;
  std::vector<uint16_t> p;
  // Only the low 16 bits survive. -5 is stored as 0xFFFB and sw() turns it back into -5 on
  // playback, but a value outside the range of a short does not come back.
  for (int v : params) p.push_back(static_cast<uint16_t>(v));
  push_record(d, func, p);
  return true;
}

void meta_record_raw(Dc* d, WORD func, const std::vector<uint16_t>& params) {
  if (!d || d->kind != DcKind::Meta || !d->meta) return;
  push_record(d, func, params);
}

// Selecting an object takes up to two records: one that creates it, written the first time this DC
// sees the handle, and one that selects it by index. meta_objects remembers the handles in
// creation order, so a position there is the index the records use.
void meta_select(Dc* d, HGDIOBJ obj) {
  Object* o = object(obj);
  if (!o || !d->meta) return;
  auto it = std::find(d->meta_objects.begin(), d->meta_objects.end(), obj);
  size_t index;
  if (it != d->meta_objects.end()) {
    index = static_cast<size_t>(it - d->meta_objects.begin());
  } else {
    std::vector<uint16_t> p;
    switch (o->type) {
      case OBJ_PEN: {
        // Five words: style, width, an unused second width, then the colour low word first. Colour
        // 0x00FF8040 becomes 0x8040, 0x00FF, which play() reads back from p + 3.
        p = {static_cast<uint16_t>(o->null_object ? PS_NULL : o->style), static_cast<uint16_t>(o->pen_width),
             0, static_cast<uint16_t>(o->color), static_cast<uint16_t>(o->color >> 16)};
        push_record(d, META_CREATEPENINDIRECT, p);
        break;
      }
      case OBJ_BRUSH: {
        if (o->pattern) {
          // The pattern as a packed DIB.
          const Surface& s = *o->pattern;
          DibFormat f;
          f.width = s.width;
          f.height = s.height;
          // One-bit patterns keep their raw bits. Other depths are converted to 32-bit RGB through
          // to_rgb, because an index or a 16-bit word has no meaning away from its own surface.
          f.bpp = s.bpp == 1 ? 1 : 32;
          f.stride = dib_stride(f.width, f.bpp);
          f.masks[0] = 0xFF0000;
          f.masks[1] = 0xFF00;
          f.masks[2] = 0xFF;
          BITMAPINFOHEADER h{};
          h.biWidth = f.width;
          h.biHeight = f.height;
          h.biBitCount = static_cast<WORD>(f.bpp);
          std::vector<uint8_t> bytes(sizeof h);
          std::memcpy(bytes.data(), &h, sizeof h);
          Surface rgb(s.width, s.height, f.bpp == 1 ? 1 : 32);
          for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
              rgb.row(y)[x] = f.bpp == 1 ? s.row(y)[x] : s.to_rgb(s.row(y)[x]);
          // A 1-bit DIB needs its two-entry colour table, black then white, between the header and
          // the pixels. That puts the pixels at byte 48 rather than 40.
          if (f.bpp == 1) bytes.insert(bytes.end(), {0, 0, 0, 0, 255, 255, 255, 0});
          // The pixel start is kept as an offset because the resize below may move the buffer.
          size_t at = bytes.size();
          bytes.resize(at + f.stride * static_cast<size_t>(f.height));
          encode_rows(f, rgb, 0, f.height, bytes.data() + at, false);
          // Style and colour usage come before the DIB; play() takes the usage from p[1] and the
          // DIB from p + 2.
          p = {BS_DIBPATTERNPT, DIB_RGB_COLORS};
          std::vector<uint16_t> w = words_of(bytes.data(), bytes.size());
          p.insert(p.end(), w.begin(), w.end());
          push_record(d, META_DIBCREATEPATTERNBRUSH, p);
        } else {
          UINT style = o->null_object ? BS_NULL : o->style;
          // A system colour brush is resolved now, so the record carries a fixed colour and
          // playback does not follow later changes of that system colour.
          COLORREF c = o->sys_color >= 0 ? GetSysColor(o->sys_color) : o->color;
          p = {static_cast<uint16_t>(style), static_cast<uint16_t>(c), static_cast<uint16_t>(c >> 16),
               static_cast<uint16_t>(o->hatch)};
          push_record(d, META_CREATEBRUSHINDIRECT, p);
        }
        break;
      }
      case OBJ_PAL: {
        if (!o->palette) return;
        // The record has the layout of a LOGPALETTE: version, entry count, then four bytes (two
        // words) an entry. That lets play() copy it straight into one.
        p = {0x300, static_cast<uint16_t>(o->palette->entries.size())};
        std::vector<uint16_t> w = words_of(o->palette->entries.data(), o->palette->entries.size() * 4);
        p.insert(p.end(), w.begin(), w.end());
        push_record(d, META_CREATEPALETTE, p);
        break;
      }
      case OBJ_FONT: {
        // The 16-bit LOGFONT layout: five shorts, eight bytes, the name.
        LOGFONTA lf{};
        font_object_data(o, sizeof lf, &lf);
        std::vector<uint8_t> b;
        // The five LONG fields are cut to 16 bits, low byte first. With the eight byte-sized
        // fields and the 32-byte face name this makes 50 bytes, or 25 words.
        for (LONG v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight}) {
          b.push_back(static_cast<uint8_t>(v));
          b.push_back(static_cast<uint8_t>(v >> 8));
        }
        b.insert(b.end(), {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                           lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily});
        b.insert(b.end(), lf.lfFaceName, lf.lfFaceName + LF_FACESIZE);
        p = words_of(b.data(), b.size());
        push_record(d, META_CREATEFONTINDIRECT, p);
        break;
      }
      default:
        // Other object types, bitmaps among them, get no index and leave no record at all.
        return;
    }
    // The handle is added only after its creation record is written, so list positions match the
    // order in which playback fills its table.
    d->meta_objects.push_back(obj);
    index = d->meta_objects.size() - 1;
  }
  // Palettes have a select record of their own, but they share one index sequence with pens,
  // brushes and fonts.
  push_record(d, o->type == OBJ_PAL ? META_SELECTPALETTE : META_SELECTOBJECT, {static_cast<uint16_t>(index)});
}

// Stores eleven parameter words followed by the packed DIB: header and colour table, then pixels.
// f must describe info and bits, since its header_size and the size worked out from it decide how
// many bytes are read from each pointer. The result is the DIB's height in rows.
int meta_stretch_dib(Dc* d, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                     const BITMAPINFO* info, UINT usage, DWORD rop, const DibFormat& f) {
  // Run-length data has no fixed row size, so its length comes from image_size; other formats take
  // stride times height.
  size_t bits_size = (f.compression == BI_RLE8 || f.compression == BI_RLE4)
                         ? f.image_size
                         : f.stride * static_cast<size_t>(f.height);
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(static_cast<const void*>(info)),
                             static_cast<const uint8_t*>(static_cast<const void*>(info)) + f.header_size);
  // Without pixels the record holds only the header and colour table.
  if (bits)
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(bits),
                 static_cast<const uint8_t*>(bits) + bits_size);
  // The order is the raster operation, usage, then the arguments from last to first. The
  // META_STRETCHDIB case in play() relies on these exact positions, from x in p[10] down to the
  // source height in p[3].
  std::vector<uint16_t> p = {
      static_cast<uint16_t>(rop), static_cast<uint16_t>(rop >> 16), static_cast<uint16_t>(usage),
      static_cast<uint16_t>(scy), static_cast<uint16_t>(scx),       static_cast<uint16_t>(sy),
      static_cast<uint16_t>(sx),  static_cast<uint16_t>(cy),        static_cast<uint16_t>(cx),
      static_cast<uint16_t>(y),   static_cast<uint16_t>(x)};
  std::vector<uint16_t> w = words_of(bytes.data(), bytes.size());
  p.insert(p.end(), w.begin(), w.end());
  push_record(d, META_STRETCHDIB, p);
  return f.height;
}

// Records a blit by copying the source pixels into the metafile now, so playback needs neither the
// source DC nor its bitmap. It builds a DIB in memory and hands it to meta_stretch_dib.
BOOL meta_blit(Dc* d, int x, int y, int cx, int cy, Dc* sd, Surface* ss, int sx, int sy, int scx, int scy,
               DWORD rop) {
  if (!ss) return FALSE;
  // The source area as a 32-bit DIB (mono sources stay 1-bit so that the
  // colours of the DC where the metafile plays apply).
  POINT a = lp_to_dp(sd, {sx, sy}), b = lp_to_dp(sd, {sx + scx, sy + scy});
  // rect_normal puts the corners in order when an extent is negative or the mapping flips an axis;
  // the intersection keeps the pixel reads below inside the surface.
  RECT sr = rect_intersect(rect_normal({a.x, a.y, b.x, b.y}), {0, 0, ss->width, ss->height});
  // With no source pixel to copy, the call succeeds and records nothing.
  if (rect_empty(sr)) return TRUE;
  int w = sr.right - sr.left, h = sr.bottom - sr.top;
  DibFormat f;
  f.width = w;
  f.height = h;
  f.bpp = ss->bpp == 1 ? 1 : 32;
  f.stride = dib_stride(w, f.bpp);
  f.masks[0] = 0xFF0000;
  f.masks[1] = 0xFF00;
  f.masks[2] = 0xFF;
  // 40 bytes of header, plus 8 for the two colour table entries of a 1-bit DIB. meta_stretch_dib
  // copies exactly this many bytes from info.
  f.header_size = sizeof(BITMAPINFOHEADER) + (f.bpp == 1 ? 8 : 0);
  std::vector<uint8_t> info(f.header_size);
  BITMAPINFOHEADER hd{};
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = static_cast<WORD>(f.bpp);
  std::memcpy(info.data(), &hd, sizeof hd);
  if (f.bpp == 1) {
    uint8_t t[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(info.data() + sizeof hd, t, 8);
  }
  Surface part(w, h, f.bpp == 1 ? 1 : 32);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      uint32_t v = ss->row(sr.top + yy)[sr.left + xx];
      part.row(yy)[xx] = f.bpp == 1 ? v : ss->to_rgb(v);
    }
  std::vector<uint8_t> bits(f.stride * static_cast<size_t>(h));
  encode_rows(f, part, 0, h, bits.data(), false);
  // The copied part starts at its own origin, so the source position is now 0, 0 and the source
  // size w x h, whatever sx and sy were.
  meta_stretch_dib(d, x, y, cx, cy, 0, 0, w, h, bits.data(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                   DIB_RGB_COLORS, rop, f);
  return TRUE;
}

}  // namespace win::gdi

namespace win {
using namespace win::gdi;

namespace {

// Answers null for a handle of any other object type. The pointer belongs to the object and dies
// with it, so code that lets a callback or other calls run in between copies the words first.
MetaFile* mf_of(HMETAFILE h) {
  Object* o = object(h);
  return o && o->type == OBJ_METAFILE ? o->metafile.get() : nullptr;
}

HMETAFILE new_mf(std::shared_ptr<MetaFile> m) {
  auto o = std::make_unique<Object>();
  o->type = OBJ_METAFILE;
  o->metafile = std::move(m);
  return HMETAFILE(add_object(std::move(o)).v);
}

// Joins two words, low word first: 0x0005, 0x0001 gives 0x00010005. It reads w[1], so two words
// must be there.
uint32_t rd32w(const uint16_t* w) {
  return static_cast<uint32_t>(w[0]) | (static_cast<uint32_t>(w[1]) << 16);
}

// Checks the header and that the records fill the bytes exactly, ending
// with the end record.
bool check_metafile(const std::vector<uint16_t>& w) {
  // The smallest metafile is the nine-word header and a three-word end record.
  if (w.size() < 9 + 3) return false;
  // Type 1 is a memory metafile and 2 a disk one, and the header must be nine words long. A
  // placeable metafile, which has an extra header in front, is therefore refused.
  if ((w[0] != 1 && w[0] != 2) || w[1] != 9) return false;
  size_t i = 9;
  while (i + 3 <= w.size()) {
    uint32_t size = rd32w(&w[i]);
    // A length under 3 could not cover the record's own prefix, and 0 would keep the loop in place
    // for ever. Comparing with the words left, rather than adding size to i, leaves no sum that
    // could wrap.
    if (size < 3 || size > w.size() - i) return false;
    // The first end record settles the answer; words after it are not looked at.
    if (w[i + 2] == META_EOF) return true;
    i += size;
  }
  return false;
}

bool write_file(const std::string& path, const std::vector<uint16_t>& w) {
  // An existing file of that name is replaced.
  HANDLE f =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, HANDLE());
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  // A short write counts as failure. The handle is closed on both outcomes.
  bool ok = WriteFile(f, w.data(), static_cast<DWORD>(w.size() * 2), &n, nullptr) && n == w.size() * 2;
  CloseHandle(f);
  return ok;
}

// Restores the sign of a stored 16-bit value: 0xFFFF becomes -1. Without it a negative coordinate
// would play back as a large positive one.
short sw(uint16_t v) {
  return static_cast<short>(v);
}

// Plays one record; p holds its parameters (n words).
void play(HDC h, std::vector<HGDIOBJ>& table, WORD func, const uint16_t* p, size_t n) {
  // Each case tests the parameter count before it reads p, so a record that is too short is passed
  // over without reading beyond its end.
  auto need = [&](size_t k) { return n >= k; };
  // A new object takes the first empty slot, or a new one at the end. This gives the same indices
  // whether the table starts empty and grows, as in PlayMetaFile, or comes in as a row of null
  // slots, as from EnumMetaFile.
  auto put_object = [&](HGDIOBJ o) {
    for (HGDIOBJ& slot : table)
      if (!slot) {
        slot = o;
        return;
      }
    table.push_back(o);
  };
  switch (func) {
    case META_SETBKCOLOR:
      if (need(2)) SetBkColor(h, rd32w(p));
      break;
    case META_SETTEXTCOLOR:
      if (need(2)) SetTextColor(h, rd32w(p));
      break;
    case META_SETBKMODE:
      if (need(1)) SetBkMode(h, sw(p[0]));
      break;
    case META_SETMAPMODE:
      if (need(1)) SetMapMode(h, sw(p[0]));
      break;
    case META_SETROP2:
      if (need(1)) SetROP2(h, sw(p[0]));
      break;
    case META_SETPOLYFILLMODE:
      if (need(1)) SetPolyFillMode(h, sw(p[0]));
      break;
    case META_SETSTRETCHBLTMODE:
      if (need(1)) SetStretchBltMode(h, sw(p[0]));
      break;
    case META_SETWINDOWORG:
      // Coordinates are stored last argument first, so y is p[0] and x is p[1]. The cases below
      // follow the same rule, with rectangles running bottom, right, top, left.
      if (need(2)) SetWindowOrgEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_SETWINDOWEXT:
      if (need(2)) SetWindowExtEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_SETVIEWPORTORG:
      if (need(2)) SetViewportOrgEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_SETVIEWPORTEXT:
      if (need(2)) SetViewportExtEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_OFFSETWINDOWORG:
      if (need(2)) OffsetWindowOrgEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_OFFSETVIEWPORTORG:
      if (need(2)) OffsetViewportOrgEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_MOVETO:
      if (need(2)) MoveToEx(h, sw(p[1]), sw(p[0]), nullptr);
      break;
    case META_LINETO:
      if (need(2)) LineTo(h, sw(p[1]), sw(p[0]));
      break;
    case META_EXCLUDECLIPRECT:
      if (need(4)) ExcludeClipRect(h, sw(p[3]), sw(p[2]), sw(p[1]), sw(p[0]));
      break;
    case META_INTERSECTCLIPRECT:
      if (need(4)) IntersectClipRect(h, sw(p[3]), sw(p[2]), sw(p[1]), sw(p[0]));
      break;
    case META_RECTANGLE:
      if (need(4)) Rectangle(h, sw(p[3]), sw(p[2]), sw(p[1]), sw(p[0]));
      break;
    case META_ELLIPSE:
      if (need(4)) Ellipse(h, sw(p[3]), sw(p[2]), sw(p[1]), sw(p[0]));
      break;
    case META_ROUNDRECT:
      if (need(6)) RoundRect(h, sw(p[5]), sw(p[4]), sw(p[3]), sw(p[2]), sw(p[1]), sw(p[0]));
      break;
    case META_ARC:
    case META_PIE:
    case META_CHORD:
      if (need(8)) {
        // The three calls take the same nine arguments, so one pointer serves them all.
        auto f = func == META_ARC ? Arc : func == META_PIE ? Pie : Chord;
        f(h, sw(p[7]), sw(p[6]), sw(p[5]), sw(p[4]), sw(p[3]), sw(p[2]), sw(p[1]), sw(p[0]));
      }
      break;
    case META_SETPIXEL:
      // The 32-bit colour comes first and fills p[0] and p[1], which moves y and x to p[2] and
      // p[3].
      if (need(4)) SetPixel(h, sw(p[3]), sw(p[2]), rd32w(p));
      break;
    case META_PATBLT:
      if (need(6)) PatBlt(h, sw(p[5]), sw(p[4]), sw(p[3]), sw(p[2]), rd32w(p));
      break;
    case META_POLYGON:
    case META_POLYLINE:
      if (need(1)) {
        size_t count = p[0];
        // The point count comes from the record, so it is checked against the words present before
        // use: 3 points need 1 + 6 = 7 words. Unlike most parameters, each point is stored x
        // before y.
        if (n < 1 + 2 * count) break;
        std::vector<POINT> pts(count);
        for (size_t i = 0; i < count; ++i) pts[i] = {sw(p[1 + 2 * i]), sw(p[2 + 2 * i])};
        if (func == META_POLYGON)
          Polygon(h, pts.data(), static_cast<int>(count));
        else
          Polyline(h, pts.data(), static_cast<int>(count));
      }
      break;
    case META_SAVEDC:
      SaveDC(h);
      break;
    case META_RESTOREDC:
      // The sign matters here: a negative level counts back from the latest save, -1 being the
      // most recent.
      if (need(1)) RestoreDC(h, sw(p[0]));
      break;
    case META_SELECTOBJECT:
      // An index beyond the table or an empty slot is ignored and the current object stays
      // selected.
      if (need(1) && p[0] < table.size() && table[p[0]]) SelectObject(h, table[p[0]]);
      break;
    case META_SELECTPALETTE:
      if (need(1) && p[0] < table.size() && table[p[0]]) SelectPalette(h, HPALETTE(table[p[0]].v), FALSE);
      break;
    case META_REALIZEPALETTE:
      RealizePalette(h);
      break;
    case META_DELETEOBJECT:
      if (need(1) && p[0] < table.size() && table[p[0]]) {
        DeleteObject(table[p[0]]);
        // Emptying the slot lets put_object reuse it for the next object and keeps the final
        // clean-up from deleting the same handle again.
        table[p[0]] = HGDIOBJ();
      }
      break;
    case META_CREATEPENINDIRECT:
      if (need(5)) put_object(CreatePen(sw(p[0]), sw(p[1]), rd32w(p + 3)));
      break;
    case META_CREATEBRUSHINDIRECT:
      if (need(4)) {
        LOGBRUSH lb;
        lb.lbStyle = p[0];
        lb.lbColor = rd32w(p + 1);
        lb.lbHatch = p[3];
        HBRUSH b = CreateBrushIndirect(&lb);
        // If creation fails, the hollow brush fills the slot; left empty, it would be taken by the
        // next object and later indices would be off by one.
        put_object(b ? HGDIOBJ(b) : GetStockObject(NULL_BRUSH));
      }
      break;
    case META_DIBCREATEPATTERNBRUSH:
      // The DIB must lie within the record. One that does not fit is
      // skipped and, like a brush that cannot be made, leaves the hollow
      // brush in its slot so that later objects keep their indices.
      if (need(2 + 20)) {
        HBRUSH b = dib_pattern_brush(p + 2, (n - 2) * 2, p[1]);
        put_object(b ? HGDIOBJ(b) : GetStockObject(NULL_BRUSH));
      }
      break;
    case META_CREATEPALETTE:
      // Each entry takes two words, so 16 entries need 2 + 32 = 34 words. The copy below is then 4
      // + 64 = 68 bytes, the same amount.
      if (need(2) && n >= 2 + 2 * static_cast<size_t>(p[1]) && p[1] > 0) {
        std::vector<uint8_t> lp(4 + 4 * static_cast<size_t>(p[1]));
        std::memcpy(lp.data(), p, lp.size());
        HPALETTE pal = CreatePalette(reinterpret_cast<const LOGPALETTE*>(lp.data()));
        put_object(pal ? HGDIOBJ(pal) : GetStockObject(DEFAULT_PALETTE));
      }
      break;
    case META_CREATEFONTINDIRECT:
      put_object(meta_font(p, n));
      break;
    case META_STRETCHDIB:
      // Eleven parameter words and at least a 40-byte BITMAPINFOHEADER, which is 20 words.
      if (need(11 + 20)) {
        const uint8_t* info = reinterpret_cast<const uint8_t*>(p + 11);
        size_t avail = (n - 11) * 2;
        DibFormat f;
        size_t size = 0;
        // The parser gets the number of bytes left in the record and fills f, whose header_size
        // then locates the pixels behind the header and colour table.
        if (!parse_packed_dib(info, avail, p[2], dc(h), &f, &size)) break;
        StretchDIBits(h, sw(p[10]), sw(p[9]), sw(p[8]), sw(p[7]), sw(p[6]), sw(p[5]), sw(p[4]), sw(p[3]),
                      info + f.header_size, reinterpret_cast<const BITMAPINFO*>(info), p[2], rd32w(p));
      }
      break;
    default:
      // Any function code without a case above is passed on to the text services.
      meta_play_text(h, func, p, n);
      break;
  }
}

}  // namespace

// Starts a recording. The file name is only remembered; nothing is written to disk until
// CloseMetaFile.
HDC CreateMetaFileA(LPCSTR file) {
  Dc d;
  d.kind = DcKind::Meta;
  d.meta = std::make_shared<MetaFile>();
  if (file) d.meta_path = file;
  // Room for the header, filled in at close.
  d.meta->words.assign(9, 0);
  return make_dc(d);
}

// Ends the recording: adds the end record, fills in the header and moves the words into a metafile
// object. The DC is gone afterwards even when writing the file fails and a null handle comes back.
HMETAFILE CloseMetaFile(HDC h) {
  Dc* d = dc(h);
  if (!d || d->kind != DcKind::Meta) return HMETAFILE();
  // The end record has to go in before the header is computed, because mtSize and mtMaxRecord both
  // include it.
  push_record(d, META_EOF, {});
  std::vector<uint16_t>& w = d->meta->words;
  uint32_t max_rec = 0;
  for (size_t i = 9; i + 3 <= w.size();) {
    uint32_t size = rd32w(&w[i]);
    max_rec = std::max(max_rec, size);
    i += size;
  }
  METAHEADER hd{};
  hd.mtType = d->meta_path.empty() ? 1 : 2;
  hd.mtHeaderSize = 9;
  hd.mtVersion = 0x300;
  hd.mtSize = static_cast<DWORD>(w.size());
  // EnumMetaFile sizes its handle table from this count.
  hd.mtNoObjects = static_cast<WORD>(d->meta_objects.size());
  hd.mtMaxRecord = max_rec;
  std::memcpy(w.data(), &hd, sizeof hd);
  // The words and the path are taken out of the DC before free_dc, since d must not be used after
  // that call.
  std::shared_ptr<MetaFile> m = d->meta;
  std::string path = d->meta_path;
  free_dc(h);
  if (!path.empty() && !write_file(path, m->words)) return HMETAFILE();
  return new_mf(m);
}

BOOL DeleteMetaFile(HMETAFILE h) {
  // The type test keeps this call from deleting a pen, brush or other object passed by mistake.
  if (!mf_of(h)) return FALSE;
  return DeleteObject(h);
}

HMETAFILE GetMetaFileA(LPCSTR file) {
  if (!file) return HMETAFILE();
  HANDLE f = CreateFileA(file, GENERIC_READ, 1, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, HANDLE());
  if (f == INVALID_HANDLE_VALUE) return HMETAFILE();
  DWORD size = GetFileSize(f, nullptr);
  std::vector<uint8_t> bytes(size);
  DWORD n = 0;
  bool ok = size > 0 && size < (64u << 20) && ReadFile(f, bytes.data(), size, &n, nullptr) && n == size;
  CloseHandle(f);
  if (!ok) return HMETAFILE();
  // Bytes from a file go through the same header and record checks as bytes handed over by a
  // caller.
  return SetMetaFileBitsEx(size, bytes.data());
}

// The copy has its own words, so the source stays unchanged and either one can be deleted first.
// Word 0 is rewritten to tell a disk copy (2) from a memory copy (1), whatever the source was.
HMETAFILE CopyMetaFileA(HMETAFILE h, LPCSTR file) {
  MetaFile* m = mf_of(h);
  if (!m) return HMETAFILE();
  auto copy = std::make_shared<MetaFile>(*m);
  if (file) {
    copy->words[0] = 2;
    if (!write_file(file, copy->words)) return HMETAFILE();
  } else {
    copy->words[0] = 1;
  }
  return new_mf(copy);
}

UINT GetMetaFileBitsEx(HMETAFILE h, UINT size, void* out) {
  MetaFile* m = mf_of(h);
  if (!m) return 0;
  UINT bytes = static_cast<UINT>(m->words.size() * 2);
  // A null buffer asks for the size in bytes. A buffer that is too small gets nothing, not a
  // partial copy, and the answer is 0.
  if (!out) return bytes;
  if (size < bytes) return 0;
  std::memcpy(out, m->words.data(), bytes);
  return bytes;
}

HMETAFILE SetMetaFileBitsEx(UINT size, const void* bits) {
  // At least 18 bytes of header and 6 of end record are needed, and the count must be even because
  // the data is made of whole words.
  if (!bits || size < 18 + 6 || (size & 1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HMETAFILE();
  }
  auto m = std::make_shared<MetaFile>();
  m->words.resize(size / 2);
  std::memcpy(m->words.data(), bits, size);
  // The size in the header may not claim more than the bytes.
  if (rd32w(&m->words[3]) > m->words.size() || !check_metafile(m->words)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HMETAFILE();
  }
  // Bytes beyond the size in the header are dropped, though never below the 12-word minimum. For
  // 30 words whose header says 20, the last 10 go.
  m->words.resize(std::max<size_t>(rd32w(&m->words[3]), 12));
  // The cut may have removed the end record, so the check runs once more on what is left.
  if (!check_metafile(m->words)) return HMETAFILE();
  return new_mf(m);
}

// Walks the records and lets the callback decide what to do with each one. h may be null, in which
// case no state is saved or restored and the callback simply sees the records.
BOOL EnumMetaFile(HDC h, HMETAFILE mf, MFENUMPROC proc, LPARAM data) {
  MetaFile* m = mf_of(mf);
  if (!m || !proc) return FALSE;
  std::vector<uint16_t> words = m->words;  // the callback may delete the metafile
  // The header's object count (mtNoObjects) sizes the table.
  int objects = std::max<int>(1, words[5]);
  // The slots start out null, which is how put_object recognises a free one when the callback uses
  // PlayMetaFileRecord. The vector has one slot more than the count the callback is told.
  std::vector<HGDIOBJ> table(static_cast<size_t>(objects) + 1);
  int saved = h ? SaveDC(h) : 0;
  bool ok = true;
  for (size_t i = 9; i + 3 <= words.size();) {
    uint32_t size = rd32w(&words[i]);
    if (size < 3 || size > words.size() - i) {
      ok = false;
      break;
    }
    if (words[i + 2] == META_EOF) break;
    if (!proc(h, reinterpret_cast<HANDLETABLE*>(table.data()), reinterpret_cast<METARECORD*>(&words[i]),
              objects, data)) {
      // A zero answer from the callback stops the walk and makes the whole call return FALSE.
      ok = false;
      break;
    }
    i += size;
  }
  for (HGDIOBJ o : table)
    if (o) DeleteObject(o);
  if (saved) RestoreDC(h, saved);
  return ok ? TRUE : FALSE;
}

BOOL PlayMetaFileRecord(HDC h, HANDLETABLE* table, const METARECORD* rec, UINT objects) {
  // A length under 3 would make rdSize - 3 below wrap to a huge parameter count. The upper end is
  // not checked, so the caller must have rdSize words readable at rec.
  if (!rec || rec->rdSize < 3) return FALSE;
  // play() works on a vector it can grow, so the caller's fixed table is copied in here and copied
  // back afterwards. Without a table the copy is empty and anything the record creates is deleted
  // before returning.
  std::vector<HGDIOBJ> t(table ? table->objectHandle : nullptr,
                         table ? table->objectHandle + objects : nullptr);
  play(h, t, rec->rdFunction, rec->rdParm, rec->rdSize - 3);
  // Objects the record made go back into the caller's table; one that found
  // no free slot there would be lost, so it is not kept.
  size_t kept = 0;
  if (table)
    for (; kept < objects && kept < t.size(); ++kept) table->objectHandle[kept] = t[kept];
  for (size_t i = kept; i < t.size(); ++i)
    if (t[i]) DeleteObject(t[i]);
  return TRUE;
}

// Plays the records up to the end record, or to the first one whose length does not fit, and
// answers TRUE in both cases.
BOOL PlayMetaFile(HDC h, HMETAFILE mf) {
  MetaFile* m = mf_of(mf);
  if (!m || !dc(h)) return FALSE;
  // Playback works on its own copy of the words, so it does not depend on the metafile object
  // staying alive.
  std::vector<uint16_t> words = m->words;
  std::vector<HGDIOBJ> table;
  int saved = SaveDC(h);
  for (size_t i = 9; i + 3 <= words.size();) {
    uint32_t size = rd32w(&words[i]);
    if (size < 3 || size > words.size() - i) break;
    WORD func = words[i + 2];
    if (func == META_EOF) break;
    play(h, table, func, &words[i + 3], size - 3);
    i += size;
  }
  // Restoring comes before the deletions: it puts the earlier pen, brush and font back into the
  // DC, so the objects the metafile made are no longer in use there when they are deleted.
  RestoreDC(h, saved);
  for (HGDIOBJ o : table)
    if (o) DeleteObject(o);
  return TRUE;
}

}  // namespace win
