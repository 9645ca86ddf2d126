// Packaged display pictures: bitmaps stored at the size they are drawn,
// black kept when 2-colour bitmaps shrink, large bitmaps in records of their
// own, OLE objects turned into bitmaps or kept, and damaged items failing
// the packaging without being read past.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/dib.h"
#include "display/pig_test_util.h"
#include "display/pigfmt.h"
#include "fileops/flwdisp.h"
#include "fileops/flwopt.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/oleobj.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "store/test_icon_util.h"

namespace {

using pig_test::Bytes;

// A packed bitmap: header, colour table, bits, each pixel's index from `at`.
Bytes packed(int w, int h, int bpp, const std::vector<DibQuad>& colors, uint32_t (*at)(int, int)) {
  DibHeader hd{};
  hd.size = 40;
  hd.width = w;
  hd.height = h;
  hd.planes = 1;
  hd.bit_count = static_cast<uint16_t>(bpp);
  hd.colors_used = static_cast<uint32_t>(colors.size());
  const uint32_t stride = dib_row_bytes(w, bpp);
  hd.image_size = stride * h;
  Bytes b(40 + 4 * colors.size() + hd.image_size, 0);
  std::memcpy(b.data(), &hd, 40);
  // No colours (deep bitmaps): an empty vector's data may be null.
  if (!colors.empty()) std::memcpy(b.data() + 40, colors.data(), 4 * colors.size());
  uint8_t* bits = b.data() + 40 + 4 * colors.size();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bits + stride * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = at(x, y);
      if (bpp == 1)
        row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
      else
        row[x] = static_cast<uint8_t>(v);
    }
  }
  return b;
}

const std::vector<DibQuad> kGrey = [] {
  std::vector<DibQuad> c(256);
  for (int i = 0; i < 256; ++i) c[i] = DibQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return c;
}();
const DibQuad kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0};

// The index of a pixel of a packed (uncompressed, bottom-up) bitmap.
uint32_t pixel(const Bytes& b, int x, int y) {
  DibHeader h;
  std::memcpy(&h, b.data(), 40);
  const uint8_t* bits = b.data() + 40 + 4 * dib_num_colors(&h);
  const uint8_t* row = bits + dib_row_bytes(h.width, h.bit_count) * (h.height - 1 - y);
  return h.bit_count == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
}

Bytes read_fixture(const std::string& name) {
  std::ifstream in(std::string(Q5_OLE_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes ole_record(int16_t convert, win::RECT bounds) {
  const Bytes image = read_fixture("object.cfb");
  Bytes snap = read_fixture("snapshot.bmp");
  EXPECT_GT(snap.size(), 14u);
  snap.erase(snap.begin(), snap.begin() + 14);
  OleRecordFields f{bounds, 1, -1, convert, 0};
  win::HGLOBAL h = ole_pack_record(f, image.data(), static_cast<uint32_t>(image.size()), snap.data(),
                                   static_cast<uint32_t>(snap.size()));
  Bytes b = pig_test::bytes_of(h);
  mem_free(h);
  return b;
}

// One bitmap of a packaged picture: its item's opcode, drawn rectangle,
// whether it has a mask, and its header and bits with the picture's colours.
struct Stored {
  uint16_t opcode;
  win::RECT dst;
  bool masked;
  Bytes dib;
  int16_t record_type = 0;
};

struct PackageDisplayTest : icon_test::IconStoreTest {
  IconId display = 0;

  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "src.q5"), 0);
    display = nd_create_icon(1, ND_DISPLAY, "Show", 0);
    ASSERT_NE(display, 0u);
    nd_link_at(display, nd_make_id(1, 1), ND_LIST_MAIN, 30000);
  }
  void TearDown() override {
    // The colour module keeps the file palette it took for the packaging.
    color_forget_file_palette();
    IconStoreTest::TearDown();
  }

  // Gives the icon the picture the recorder made.
  void give(pig_test::Recorder& rec) {
    win::HGLOBAL pic = rec.close();
    ASSERT_TRUE(pic);
    const uint16_t n = rm_free_record_number(rm_make_id(1, 2));
    ASSERT_NE(n, 0);
    ASSERT_EQ(rm_put_record(rm_make_id(1, n), PIG_RECORD_TYPE, pic, mem_get_size(pic)), 0);
    rm_release_record(rm_make_id(1, n), 0);
    nd_set_attr(display, ND_ATTR_GRAPHICS_RECORD, n);
  }
  static void bitmap(pig_test::Recorder& rec, const Bytes& b, win::RECT src, win::RECT dst, bool in_record) {
    win::HGLOBAL h = pig_test::block_of(b);
    if (in_record)
      ASSERT_EQ(pig_record_bitmap_in_record(&rec.c, h, nullptr, nullptr, &src, &dst, nullptr), 0);
    else
      ASSERT_EQ(pig_record_bitmap_inline(&rec.c, h, nullptr, &src, &dst), 0);
    mem_free(h);
  }

  // Packages file 1; the writer's answer. The package is open as file 2
  // after success.
  int package() {
    EXPECT_EQ(nd_file_save(1, 0), 0);
    std::error_code ec;
    std::filesystem::remove(host("out.q5"), ec);
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path("out.q5").c_str(), &p), 0);
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PACKAGED_PIECE,
                           1};
    EXPECT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    const int r = package_file(FLW_MODE_PACKAGE, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION))
      nd_file_close(FLW_DESTINATION);
    else
      rm_close_file(FLW_DESTINATION);
    nd_clear_file_entry(FLW_DESTINATION);
    if (r == 0) {
      EXPECT_EQ(reopen(2, "out.q5", false, RM_SIG_PACKAGED_PIECE), 0);
    }
    return r;
  }

  // The drawing items of the packaged icon's picture.
  static std::vector<pig_test::Seen> items() {
    const IconId icon = nd_first_child(nd_make_id(2, 1));
    const RecordId id = nd_graphics_record(icon);
    win::HGLOBAL pic = rm_get_record(id);
    EXPECT_TRUE(pic);
    std::vector<pig_test::Seen> seen;
    if (pic) {
      EXPECT_EQ(pig_test::trace(pic, &seen, 2), 0);
    }
    rm_release_record(id, 0);
    return seen;
  }
  static std::vector<Stored> bitmaps() {
    std::vector<Stored> out;
    for (const pig_test::Seen& s : items()) {
      const uint8_t* it = s.item.data();
      if (s.opcode == PIG_BITMAP) {
        const uint32_t m = le_get32(it + 6);
        DibHeader h;
        std::memcpy(&h, it + PIG_BITMAP_HEAD + m, 40);
        Stored st{s.opcode, pig_get_rect(it + 18), le_get32(it + 30) != 0, {}};
        st.dib = dib_with_colors(it + PIG_BITMAP_HEAD + m, static_cast<size_t>(pig_dib_bits_size(&h)));
        out.push_back(st);
      } else if (s.opcode == PIG_BITMAP_RECORD) {
        const RecordId id = rm_make_id(2, le_get32(it + 10));
        RecordInfo info{};
        EXPECT_TRUE(rm_record_info(id, &info));
        const Bytes rec = pig_test::bytes_of(rm_get_record(id));
        rm_release_record(id, 0);
        const uint32_t m = le_get32(it + 6);
        DibHeader h;
        std::memcpy(&h, rec.data() + m, 40);
        Stored st{s.opcode, pig_get_rect(it + 22), le_get32s(it + 42) != -1, {}, info.type};
        st.dib = dib_with_colors(rec.data() + m, static_cast<size_t>(pig_dib_bits_size(&h)));
        out.push_back(st);
      }
    }
    return out;
  }
  // Every bitmap record of file 1 loses its last bytes.
  static void cut_bitmap_records() {
    for (uint16_t n = 2; n < 40; ++n) {
      RecordInfo info{};
      const RecordId id = rm_make_id(1, n);
      if (!rm_record_info(id, &info) || info.type != PIG_BITMAP_RECORD_TYPE) continue;
      Bytes b = pig_test::bytes_of(rm_get_record(id));
      rm_release_record(id, 0);
      b.resize(b.size() - 100);
      win::HGLOBAL cut = pig_test::block_of(b);
      ASSERT_EQ(rm_put_record(id, PIG_BITMAP_RECORD_TYPE, cut, static_cast<uint32_t>(b.size())), 0);
      rm_release_record(id, 0);
    }
  }
  // Compacts file 1 into c.q5, open as file 2 after success; the answer.
  int compact() {
    EXPECT_EQ(nd_file_save(1, 0), 0);
    std::error_code ec;
    std::filesystem::remove(host("c.q5"), ec);
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path("c.q5").c_str(), &p), 0);
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
    EXPECT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    const int r = package_file(0, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION))
      nd_file_close(FLW_DESTINATION);
    else
      rm_close_file(FLW_DESTINATION);
    nd_clear_file_entry(FLW_DESTINATION);
    if (r == 0) {
      EXPECT_EQ(reopen(2, "c.q5"), 0);
    }
    return r;
  }
  // Header, a grey table for indexed bitmaps (the tests draw grey bitmaps),
  // bits: the form `pixel` reads.
  static Bytes dib_with_colors(const uint8_t* header, size_t bits) {
    DibHeader h;
    std::memcpy(&h, header, 40);
    const uint32_t n = dib_num_colors(&h);
    Bytes b(header, header + 40);
    b.resize(40 + 4 * n);
    b.insert(b.end(), header + 40, header + 40 + bits);
    return b;
  }
};

uint32_t ramp(int x, int y) {
  return static_cast<uint32_t>(x * 7 + y * 13) & 0xFF;
}

TEST_F(PackageDisplayTest, BitmapsAreStoredAtTheSizeTheyAreDrawn) {
  const Bytes small = packed(16, 8, 8, kGrey, ramp);
  const Bytes big = packed(100, 50, 8, kGrey, ramp);
  pig_test::Recorder rec(1);
  pig_set_mode(&rec.c, 4);
  bitmap(rec, small, {0, 0, 16, 8}, {0, 0, 16, 8}, false);      // as stored
  bitmap(rec, small, {0, 0, 16, 8}, {20, 0, 52, 16}, false);    // doubled
  bitmap(rec, small, {4, 2, 12, 6}, {0, 20, 24, 32}, false);    // cropped, tripled
  bitmap(rec, big, {0, 0, 100, 50}, {0, 40, 200, 140}, true);   // doubled from a record
  bitmap(rec, big, {0, 0, 100, 50}, {0, 200, 100, 250}, true);  // a record as drawn
  give(rec);
  const RecordId source = nd_graphics_record(display);
  const Bytes before = pig_test::bytes_of(rm_get_record(source));
  rm_release_record(source, 0);
  ASSERT_EQ(package(), 0);
  EXPECT_EQ(pig_test::bytes_of(rm_get_record(source)), before) << "the source's picture is left as it was";
  rm_release_record(source, 0);
  const std::vector<Stored> got = bitmaps();
  ASSERT_EQ(got.size(), 5u);
  struct Want {
    uint16_t opcode;
    int w, h, sx, sy, scale;
  };
  const Want want[] = {{PIG_BITMAP, 16, 8, 0, 0, 1},
                       {PIG_BITMAP, 32, 16, 0, 0, 2},
                       {PIG_BITMAP, 24, 12, 4, 2, 3},
                       {PIG_BITMAP_RECORD, 200, 100, 0, 0, 2},
                       {PIG_BITMAP_RECORD, 100, 50, 0, 0, 1}};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const Want& w = want[i];
    EXPECT_EQ(got[i].opcode, w.opcode);
    DibHeader h;
    std::memcpy(&h, got[i].dib.data(), 40);
    EXPECT_EQ(h.width, w.w);
    EXPECT_EQ(h.height, w.h);
    EXPECT_EQ(got[i].dst.right - got[i].dst.left, w.w);
    if (w.opcode == PIG_BITMAP_RECORD) {
      EXPECT_EQ(got[i].record_type, PIG_BITMAP_RECORD_TYPE);
    }
    int differ = 0;
    for (int y = 0; y < w.h; ++y)
      for (int x = 0; x < w.w; ++x)
        differ += pixel(got[i].dib, x, y) != ramp(w.sx + x / w.scale, w.sy + y / w.scale);
    EXPECT_EQ(differ, 0);
  }
  // The bitmap drawn as stored keeps its bits byte for byte.
  EXPECT_TRUE(std::equal(small.begin() + 40 + 1024, small.end(), got[0].dib.begin() + 40 + 1024));
}

// Play-back cuts a source rectangle at the bitmap's right and bottom edges
// and draws what is left over the whole drawn rectangle: the stored bitmap
// is that part at the drawn size, and a part left empty draws nothing.
TEST_F(PackageDisplayTest, ASourcePastTheBitmapIsCutAsPlayBackCutsIt) {
  const Bytes small = packed(16, 8, 8, kGrey, ramp);
  pig_test::Recorder rec(1);
  pig_set_mode(&rec.c, 4);
  bitmap(rec, small, {8, 0, 24, 10}, {0, 0, 32, 16}, false);
  bitmap(rec, small, {16, 0, 20, 8}, {0, 20, 8, 36}, false);
  give(rec);
  ASSERT_EQ(package(), 0);
  const std::vector<Stored> got = bitmaps();
  ASSERT_EQ(got.size(), 1u);
  DibHeader h;
  std::memcpy(&h, got[0].dib.data(), 40);
  ASSERT_EQ(h.width, 32);
  ASSERT_EQ(h.height, 16);
  int differ = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) differ += pixel(got[0].dib, x, y) != ramp(8 + x / 4, y / 2);
  EXPECT_EQ(differ, 0);
}

TEST_F(PackageDisplayTest, MasksComeFromTheModeOfTheStretchedBitmap) {
  // White with a black square: matte and colour masks in modes 0 and 1.
  const Bytes b =
      packed(8, 8, 8, kGrey, [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 0u : 255u; });
  pig_test::Recorder rec(1);
  for (uint8_t mode : {0, 1, 4}) {
    pig_set_mode(&rec.c, mode);
    bitmap(rec, b, {0, 0, 8, 8}, {0, 0, 16, 16}, false);
  }
  give(rec);
  ASSERT_EQ(package(), 0);
  const std::vector<Stored> got = bitmaps();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].masked);
  EXPECT_TRUE(got[1].masked);
  EXPECT_FALSE(got[2].masked);
}

TEST_F(PackageDisplayTest, TheInlineLimitIsTheStoredSizeWithItsMask) {
  // 24-bit bitmaps stretched to widths whose stored size falls either side
  // of the limit.
  DibHeader h{40, 1, 1, 1, 24, 0, 4, 0, 0, 0, 0};
  int at_limit = 0;
  for (int w = 1; w < 2000 && !at_limit; ++w) {
    h.width = w;
    h.height = 4;
    h.image_size = dib_row_bytes(w, 24) * 4;
    if (flw_bitmap_stored_size(&h, 4) > PIG_INLINE_LIMIT) at_limit = w;
  }
  ASSERT_GT(at_limit, 1);
  const Bytes src = packed(1, 4, 24, {}, [](int, int) { return 0u; });
  pig_test::Recorder rec(1);
  pig_set_mode(&rec.c, 4);
  bitmap(rec, src, {0, 0, 1, 4}, {0, 0, at_limit - 1, 4}, false);
  bitmap(rec, src, {0, 0, 1, 4}, {0, 10, at_limit, 14}, false);
  give(rec);
  ASSERT_EQ(package(), 0);
  const std::vector<Stored> got = bitmaps();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].opcode, PIG_BITMAP);
  EXPECT_EQ(got[1].opcode, PIG_BITMAP_RECORD);
}

TEST_F(PackageDisplayTest, SizingCountsBitmapsAtTheirDrawnSize) {
  const Bytes b = packed(16, 8, 8, kGrey, ramp);
  pig_test::Recorder as_stored(1);
  pig_set_mode(&as_stored.c, 4);
  bitmap(as_stored, b, {0, 0, 16, 8}, {0, 0, 16, 8}, false);
  give(as_stored);
  const uint32_t record = rm_record_size(nd_graphics_record(display), 0);
  EXPECT_EQ(flw_display_stored_size(display), record);
  // Drawn at ten times the size in mode 0: the stretched bitmap with its
  // matte mask replaces the stored one.
  pig_test::Recorder stretched(1);
  bitmap(stretched, b, {0, 0, 16, 8}, {0, 0, 160, 80}, false);
  give(stretched);
  DibHeader h;
  std::memcpy(&h, b.data(), 40);
  h.width = 160;
  h.height = 80;
  h.image_size = 160 * 80;
  const uint32_t want = flw_bitmap_stored_size(&h, 0);
  const uint32_t got = flw_display_stored_size(display);
  EXPECT_GT(got, want);
  EXPECT_LT(got, want + rm_record_size(nd_graphics_record(display), 0));
}

// The palette items of a picture: each one's palette id and indices.
std::vector<std::pair<uint32_t, Bytes>> palette_items(const Bytes& picture) {
  std::vector<std::pair<uint32_t, Bytes>> out;
  size_t pos = PIG_HEADER_SIZE;
  while (pos + 6 <= picture.size()) {
    const uint16_t op = le_get16(&picture[pos]);
    const int8_t size = pig_item_sizes()[op & 0xFF];
    const size_t len =
        size > 0 && op <= PIG_PLAY_LIMIT ? static_cast<size_t>(size) : le_get32(&picture[pos + 2]);
    if (len == 0 || pos + len > picture.size()) break;
    if (op == PIG_COLOR_INDEX_MAP) {
      const uint8_t* it = &picture[pos];
      out.emplace_back(le_get32(it + 10),
                       Bytes(it + PIG_INDEX_MAP_HEAD, it + PIG_INDEX_MAP_HEAD + le_get32(it + 6)));
    }
    pos += len;
  }
  return out;
}

TEST_F(PackageDisplayTest, PaletteItemsAreMadeForTheFilesPalette) {
  win::HPALETTE pal{};
  const uint32_t file_id = color_file_palette(&pal);
  ASSERT_NE(file_id, 0u);
  win::DeleteObject(pal);
  pig_test::Recorder rec(1);
  const uint8_t indices[4] = {3, 2, 1, 0};
  const DibQuad colors[4] = {kBlack, kWhite, kBlack, kWhite};
  // One made for another palette, one already for the file's.
  for (uint32_t id : {0x1234u, file_id}) {
    ASSERT_EQ(pig_record_color_table(&rec.c, sizeof colors, 4, colors), 0);
    ASSERT_EQ(pig_record_index_map(&rec.c, 4, id, indices), 0);
    const win::RECT r{0, 0, 5, 5};
    ASSERT_EQ(pig_record_rect(&rec.c, &r), 0);
  }
  give(rec);
  ASSERT_EQ(package(), 0);
  const RecordId id = nd_graphics_record(nd_first_child(nd_make_id(2, 1)));
  const auto got = palette_items(pig_test::bytes_of(rm_get_record(id)));
  rm_release_record(id, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, file_id);
  ASSERT_EQ(got[0].second.size(), 4u);
  // The colours mapped: the two blacks alike, the two whites alike.
  EXPECT_EQ(got[0].second[0], got[0].second[2]);
  EXPECT_EQ(got[0].second[1], got[0].second[3]);
  EXPECT_NE(got[0].second[0], got[0].second[1]);
  EXPECT_NE(got[0].second, (Bytes{3, 2, 1, 0}));
  EXPECT_EQ(got[1].first, file_id);
  EXPECT_EQ(got[1].second, (Bytes{3, 2, 1, 0})) << "an item for the file's palette is copied";
}

// Compacting keeps the picture's items; the bitmap record an item names is
// stored again in the new file and the item names it there.
TEST_F(PackageDisplayTest, CompactingCarriesTheBitmapRecordsAPictureNames) {
  const Bytes b = packed(100, 50, 8, kGrey, ramp);
  pig_test::Recorder rec(1);
  bitmap(rec, b, {0, 0, 100, 50}, {0, 0, 100, 50}, true);
  give(rec);
  ASSERT_EQ(compact(), 0);
  const std::vector<Stored> got = bitmaps();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].opcode, PIG_BITMAP_RECORD);
  EXPECT_EQ(got[0].record_type, PIG_BITMAP_RECORD_TYPE);
  EXPECT_TRUE(std::equal(b.begin() + 40 + 1024, b.end(), got[0].dib.begin() + 40 + 1024));
}

// A picture whose bitmap record cannot be read is compacted as it was,
// as it was before compacting copied pictures item by item.
TEST_F(PackageDisplayTest, CompactingKeepsAPictureItCannotReadAsItWas) {
  pig_test::Recorder rec(1);
  bitmap(rec, packed(100, 50, 8, kGrey, ramp), {0, 0, 100, 50}, {0, 0, 100, 50}, true);
  const win::RECT r{1, 2, 30, 40};
  ASSERT_EQ(pig_record_rect(&rec.c, &r), 0);
  give(rec);
  cut_bitmap_records();
  const RecordId source = nd_graphics_record(display);
  const Bytes before = pig_test::bytes_of(rm_get_record(source));
  rm_release_record(source, 0);
  ASSERT_EQ(compact(), 0);
  const RecordId copied = nd_graphics_record(nd_first_child(nd_make_id(2, 1)));
  ASSERT_NE(rm_id_number(copied), 0);
  EXPECT_EQ(pig_test::bytes_of(rm_get_record(copied)), before);
  rm_release_record(copied, 0);
}

TEST(StretchBitmap, TwoColourBitmapsKeepTheirBlackWhenShrunk) {
  // One black pixel in every 2x2 block, with black at index 0 and at 1.
  for (bool black_first : {true, false}) {
    const uint32_t black = black_first ? 0 : 1;
    static uint32_t b;
    b = black;
    const Bytes src = packed(
        8, 8, 1, black_first ? std::vector<DibQuad>{kBlack, kWhite} : std::vector<DibQuad>{kWhite, kBlack},
        [](int x, int y) { return x % 2 == 1 && y % 2 == 1 ? b : 1 - b; });
    DibHeader h;
    std::memcpy(&h, src.data(), 40);
    const win::RECT all{0, 0, 8, 8};
    win::HGLOBAL out = flw_stretch_bitmap(&h, reinterpret_cast<const DibQuad*>(src.data() + 40), 2,
                                          src.data() + 48, src.size() - 48, &all, 4, 4);
    ASSERT_TRUE(out);
    const Bytes got = pig_test::bytes_of(out);
    mem_free(out);
    int black_pixels = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) black_pixels += pixel(got, x, y) == black;
    EXPECT_EQ(black_pixels, 16) << black_first;
  }
}

TEST(StretchBitmap, RefusesWhatItCannotReadOrHold) {
  const Bytes src = packed(8, 8, 8, kGrey, ramp);
  DibHeader h;
  std::memcpy(&h, src.data(), 40);
  const uint8_t* bits = src.data() + 40 + 1024;
  const uint64_t size = src.size() - 40 - 1024;
  const win::RECT all{0, 0, 8, 8}, outside{0, 0, 9, 8};
  EXPECT_FALSE(flw_stretch_bitmap(&h, nullptr, 0, bits, size, &outside, 16, 16));
  EXPECT_FALSE(flw_stretch_bitmap(&h, nullptr, 0, bits, size - 1, &all, 16, 16));
  EXPECT_FALSE(flw_stretch_bitmap(&h, nullptr, 0, bits, size, &all, 8001, 8001));
  win::HGLOBAL fine = flw_stretch_bitmap(&h, nullptr, 0, bits, size, &all, 8000, 8000);
  EXPECT_TRUE(fine);
  mem_free(fine);
}

// The bits are passed apart from the header, so a longer header (as OLE
// pictures may have) still gives a bitmap laid out behind a 40-byte one.
TEST(StretchBitmap, TheMadeBitmapHasTheHeaderItsLayoutHas) {
  const Bytes src = packed(8, 8, 8, kGrey, ramp);
  DibHeader h;
  std::memcpy(&h, src.data(), 40);
  h.size = 124;
  const win::RECT all{0, 0, 8, 8};
  win::HGLOBAL out = flw_stretch_bitmap(&h, reinterpret_cast<const DibQuad*>(src.data() + 40), 256,
                                        src.data() + 40 + 1024, src.size() - 40 - 1024, &all, 16, 16);
  ASSERT_TRUE(out);
  EXPECT_TRUE(dib_block_is_sound(out));
  const Bytes got = pig_test::bytes_of(out);
  mem_free(out);
  ASSERT_EQ(got.size(), 40u + 1024 + 16 * 16);
  EXPECT_EQ(le_get32(got.data()), 40u);
  int differ = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) differ += pixel(got, x, y) != ramp(x / 2, y / 2);
  EXPECT_EQ(differ, 0);
}

TEST_F(PackageDisplayTest, AStretchAbove64MillionPixelsFailsWith8) {
  pig_test::Recorder rec(1);
  bitmap(rec, packed(8, 8, 8, kGrey, ramp), {0, 0, 8, 8}, {0, 0, 8001, 8001}, false);
  give(rec);
  EXPECT_EQ(package(), 8);
}

TEST_F(PackageDisplayTest, OleObjectsBecomeBitmapsUnlessKept) {
  // The snapshot is 40 x 30: at its size and stretched.
  const win::RECT same{0, 0, 40, 30}, wide{0, 40, 80, 70};
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    pig_test::Recorder rec(1);
    pig_set_mode(&rec.c, 4);
    for (const win::RECT& r : {same, wide}) {
      const Bytes o = ole_record(keep ? 0 : 1, r);
      ASSERT_EQ(pig_record_ole(&rec.c, &r, o.data(), static_cast<uint32_t>(o.size())), 0);
    }
    give(rec);
    ASSERT_EQ(package(), 0);
    int ole = 0;
    for (const pig_test::Seen& s : items()) ole += s.opcode == PIG_OLE_OBJECT;
    const std::vector<Stored> got = bitmaps();
    if (keep) {
      EXPECT_EQ(ole, 2);
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(nd_index_slot(2, 1), 1u);
    } else {
      EXPECT_EQ(ole, 0);
      ASSERT_EQ(got.size(), 2u);
      DibHeader h;
      std::memcpy(&h, got[1].dib.data(), 40);
      EXPECT_EQ(h.width, 80);
      EXPECT_EQ(h.height, 30);
      EXPECT_EQ(nd_index_slot(2, 1), 0u);
    }
    nd_file_close(2);
  }
}

TEST_F(PackageDisplayTest, DamagedItemsFailThePackagingWith5000) {
  enum Damage { kOleRecord, kBitmapRecordCut, kMediaElement };
  for (Damage d : {kOleRecord, kBitmapRecordCut, kMediaElement}) {
    SCOPED_TRACE(d);
    pig_test::Recorder rec(1);
    const win::RECT r{0, 0, 10, 10};
    if (d == kOleRecord) {
      ASSERT_EQ(pig_record_ole(&rec.c, &r, "junk", 4), 0);
    } else if (d == kMediaElement) {
      // A block shorter than an element's head.
      const uint8_t junk[20] = {1, 2, 3};
      ASSERT_EQ(pig_record_media(&rec.c, &r, 1, &r, junk, sizeof junk), 0);
    } else {
      bitmap(rec, packed(100, 50, 8, kGrey, ramp), {0, 0, 100, 50}, {0, 0, 200, 100}, true);
    }
    give(rec);
    if (d == kBitmapRecordCut) cut_bitmap_records();
    EXPECT_EQ(package(), FLW_ERR_DAMAGED_ITEM);
    EXPECT_EQ(flw_current_icon(), nd_id_number(display));
  }
}

}  // namespace
