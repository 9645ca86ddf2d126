// Display icons whose pictures carry media items: a PNG kept in a record of
// the piece, one kept inside the item, and one linked beside the piece,
// saved and reopened, then shown by idle steps. The window's pixels equal
// ImageMagick's decoding of the PNG placed by each item's display mode and
// alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "components/viewer/vwwmf.h"
#include "display/pigapi.h"
#include "display/pigdraw.h"
#include "display_test_util.h"
#include "engine/exkernel.h"
#include "engine/exwind.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "host/running_host.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/xtoolreg.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "store/ndlib.h"
#include "store/ndworld.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;
using engine_test::Pixels;
using Bytes = std::vector<uint8_t>;

const std::string kData = Q5_ENGINE_TEST_DATA;
constexpr uint32_t kWhitePx = 0xFFFFFF;
constexpr int kW = 24, kH = 16;  // media_quads.png

// The places of the items: as-is and centred in a larger box, scaled to
// twice the size, cropped to the bottom-right corner of a smaller box, and
// a linked file that is not there.
constexpr win::RECT kAsIs{10, 10, 70, 50}, kScaled{100, 10, 148, 42}, kCropped{170, 10, 186, 22},
    kMissing{200, 10, 240, 40};

struct DisplayMediaTest : EngineTest {
  host_test::RunningHost host_run;
  IconId pictures = 0, after = 0;
  Bytes png;
  FilePath* saved_piece = nullptr;

  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    host_run.start();
    png = engine_test::read_bytes(kData + "/media_quads.png");
    ASSERT_GT(png.size(), 8u);
    med_shown_cache_clear();
    // Linked files are looked for beside the piece that is open.
    saved_piece = open_current_piece().path;
    open_current_piece().path = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("piece.q5").c_str(), &open_current_piece().path), 0);
  }
  void TearDown() override {
    ex_erase_all();
    med_shown_cache_clear();
    fsp_free(open_current_piece().path);
    open_current_piece().path = saved_piece;
    host_run.stop();
    EngineTest::TearDown();
  }

  // A host memory stream over the bytes.
  static VokInterface* stream_of(const Bytes& bytes) {
    VokInterface *stream = nullptr, *setup = nullptr;
    EXPECT_EQ(vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                                   &IID_IVokHostMemoryStreamSetup, &setup),
              VOK_OK);
    win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(bytes.size()), MEM_MOVABLE);
    std::memcpy(mem_lock(h), bytes.data(), bytes.size());
    mem_unlock(h);
    EXPECT_EQ(reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops)
                  ->set_buffer(setup, 0, 1, h.v, static_cast<uint32_t>(bytes.size()), 1024),
              VOK_OK);
    vok_unk_release(setup);
    return stream;
  }
  // The stored block of an element of the owner: the PNG in a record or
  // inside the block, or a link to a file by name (in the location form
  // asked for).
  Bytes element(IconId owner, int16_t kind, uint8_t mode, uint8_t alignment, const char* linked = nullptr,
                int form = MED_LOCATION_REFERENCE, const Bytes* bytes = nullptr,
                const char* format = "kVokCfFormat_PNG") {
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, owner);
    MediaData* m = med_data_new(kind);
    int16_t tag = 0;
    if (kind == MED_LINKED) EXPECT_TRUE(nd_find_free_tag(owner, &tag));
    med_data_bind_icon(m, owner, tag);
    if (kind == MED_LINKED) {
      EXPECT_EQ(med_link_set_location_text(m, (std::string("\"") + linked + "\"").c_str()), 0);
    } else {
      VokInterface* s = stream_of(bytes ? *bytes : png);
      EXPECT_EQ(med_data_import_from_stream(m, s, format), 0);
      vok_unk_release(s);
    }
    med_elem_set_media(&e, m, 0);
    e.mode = mode;
    e.alignment = alignment;
    Bytes b(med_elem_stored_size(&e, form));
    EXPECT_EQ(med_elem_store(&e, b.data(), form), 0);
    med_elem_destroy(&e);
    return b;
  }
  static void record(Picture& p, const win::RECT& at, const Bytes& block) {
    EXPECT_EQ(pig_record_media(&p.r.c, &at, 1, &at, block.data(), static_cast<uint32_t>(block.size())), 0);
  }

  void build() {
    pictures = add(root(), ND_DISPLAY, "pictures");
    Picture p;
    record(p, kAsIs, element(pictures, MED_RECORD, MED_AS_IS, 4));
    record(p, kScaled, element(pictures, MED_MEMORY, MED_SCALED, 0));
    // Found beside the piece, though the location names no folder.
    record(p, kCropped,
           element(pictures, MED_LINKED, MED_CROPPED, 8, "media_quads.png", MED_LOCATION_EMBEDDED));
    record(p, kMissing, element(pictures, MED_LINKED, MED_SCALED, 0, "absent.png"));
    p.store(pictures);
    // The icon after it shows the walk went on.
    after = add(root(), ND_DISPLAY, "after");
    Picture().rect({10, 100, 40, 120}, 0x0000FF).store(after);
    std::filesystem::copy_file(kData + "/media_quads.png", host("media_quads.png"));
  }

  void step() {
    ex_tick();
    if (!ex_kernel_busy()) ex_flush_pending_update();
  }
  void run() {
    for (int i = 0; i < 200 && !ex_kernel_ended(); ++i) step();
    ex_flush_pending_update();
  }
  static int differ_from(const Pixels& p, const win::RECT& box, const Pixels& want, int sx, int sy,
                         int scale) {
    int differ = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        differ += p.at(x, y) != want.at(sx + (x - box.left) / scale, sy + (y - box.top) / scale);
    return differ;
  }
  static int ink_in(const Pixels& p, const win::RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += p.at(x, y) != kWhitePx;
    return n;
  }
};

TEST_F(DisplayMediaTest, PictureItemsShowByModeAndAlignmentAfterAReopen) {
  build();
  int16_t free_before = 0;
  ASSERT_TRUE(nd_find_free_tag(pictures, &free_before));
  save_and_reopen(1, "piece.q5");
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels p = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  ASSERT_EQ(want.w, kW);
  ASSERT_EQ(want.h, kH);

  // As-is, centred: the picture's own size in the middle of the box.
  const int ax = kAsIs.left + (60 - kW) / 2, ay = kAsIs.top + (40 - kH) / 2;
  EXPECT_EQ(differ_from(p, {ax, ay, ax + kW, ay + kH}, want, 0, 0, 1), 0);
  EXPECT_EQ(ink_in(p, {kAsIs.left, kAsIs.top, kAsIs.right, ay}), 0) << "above the centred picture";
  EXPECT_EQ(ink_in(p, {kAsIs.left, ay, ax, ay + kH}), 0) << "left of it";
  // Scaled: every pixel twice in each direction.
  EXPECT_EQ(differ_from(p, kScaled, want, 0, 0, 2), 0);
  // Cropped to a smaller box, bottom-right: the picture's bottom-right part.
  EXPECT_EQ(differ_from(p, kCropped, want, kW - 16, kH - 12, 1), 0);
  // The missing file leaves its place empty, and the rest is shown.
  EXPECT_EQ(ink_in(p, kMissing), 0);
  EXPECT_EQ(p.at(20, 110), 0xFF0000u) << "the icon after the pictures";

  // Showing the embedded location compiled it for reading only.
  int16_t free_after = 0;
  ASSERT_TRUE(nd_find_free_tag(pictures, &free_after));
  EXPECT_EQ(free_after, free_before);
}

// A placeable metafile made by the platform's recorder: a red bar four
// units wide in a frame of 200 x 100 units, 1920 of them an inch, so that
// the picture's own size (10 x 5 pixels) holds less than a pixel of it.
Bytes thin_bar_metafile() {
  const win::HDC rec = win::CreateMetaFileA(nullptr);
  const win::HBRUSH red = win::CreateSolidBrush(0x0000FF);
  win::SelectObject(rec, red);
  win::SelectObject(rec, win::GetStockObject(win::NULL_PEN));
  win::Rectangle(rec, 100, 0, 105, 101);
  const win::HMETAFILE mf = win::CloseMetaFile(rec);
  win::DeleteObject(red);
  Bytes d(22 + win::GetMetaFileBitsEx(mf, 0, nullptr), 0);
  win::GetMetaFileBitsEx(mf, win::UINT(d.size() - 22), &d[22]);
  win::DeleteMetaFile(mf);
  const uint8_t head[16] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 200, 0, 100, 0, 0x80, 0x07};
  std::memcpy(d.data(), head, sizeof head);
  return d;
}

// Bitmaps and metafiles as the import and the media export leave them: a
// BMP file in a record, a BMP file linked beside the piece (an exported
// bitmap linked back), a placeable metafile inside the item drawn larger,
// and a PICT picture, which no decoder reads, leaving its place empty.
TEST_F(DisplayMediaTest, BitmapAndMetafileItemsShowAfterAReopen) {
  const Bytes bmp = engine_test::read_bytes(kData + "/media_quads.bmp");
  const Bytes wmf = thin_bar_metafile();
  const Bytes pict(600, 0);
  constexpr win::RECT kBar{10, 130, 170, 210}, kPict{200, 130, 240, 170};
  pictures = add(root(), ND_DISPLAY, "pictures");
  Picture p;
  record(p, kAsIs, element(pictures, MED_RECORD, MED_AS_IS, 0, nullptr, 0, &bmp, "kVokCfFormat_BMP"));
  record(p, kScaled, element(pictures, MED_LINKED, MED_SCALED, 0, "media_quads.bmp", MED_LOCATION_EMBEDDED));
  record(p, kBar, element(pictures, MED_MEMORY, MED_SCALED, 0, nullptr, 0, &wmf, "kVokCfFormat_WMF"));
  record(p, kPict, element(pictures, MED_MEMORY, MED_SCALED, 0, nullptr, 0, &pict, "kVokCfFormat_PICT"));
  p.store(pictures);
  std::filesystem::copy_file(kData + "/media_quads.bmp", host("media_quads.bmp"));
  save_and_reopen(1, "piece.q5");
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(shown, {kAsIs.left, kAsIs.top, kAsIs.left + kW, kAsIs.top + kH}, want, 0, 0, 1), 0);
  EXPECT_EQ(differ_from(shown, kScaled, want, 0, 0, 2), 0);
  EXPECT_EQ(ink_in(shown, kPict), 0);

  // The metafile is played at the size it is shown: the bar is the few
  // pixels wide its units make, not one pixel of the small picture grown.
  VwImage played;
  ASSERT_EQ(vw_wmf_draw(wmf.data(), wmf.size(), 160, 80, &played), 0);
  int differ = 0, bar = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) {
      const uint8_t* c = &played.rgba[(size_t(y) * 160 + size_t(x)) * 4];
      differ += shown.at(kBar.left + x, kBar.top + y) != (uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
    }
  for (int x = 0; x < 160; ++x) bar += shown.at(kBar.left + x, kBar.top + 40) == 0xFF0000u;
  EXPECT_EQ(differ, 0);
  EXPECT_GT(bar, 0);
  EXPECT_LT(bar, 16) << "one pixel of the picture's own size is 16 wide here";
}

// A display linked to a library icon shows the library icon's picture, whose
// media items name records and locations of the library file.
TEST_F(DisplayMediaTest, ALibraryLinkedDisplayShowsTheLibrarysMedia) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "library.q5"), 0);
  const IconId library = nd_create_icon(2, ND_DISPLAY, "library pictures", 0);
  Picture p;
  record(p, kScaled, element(library, MED_RECORD, MED_SCALED, 0));
  p.store(library);
  LibraryLink l;
  l.flags = CLIB_LINK_RESOLVED;
  l.library = static_cast<uint16_t>(cl_new_entry(0, 2, nullptr));
  l.icon = static_cast<uint16_t>(nd_id_number(library));
  l.type = ND_DISPLAY;
  const int link = clib_add_link(1, l, "library pictures");
  ASSERT_GT(link, 0);
  const IconId linked = add(root(), ND_DISPLAY, "linked");
  nd_set_library_link(linked, static_cast<uint16_t>(link));
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(engine_test::stage_pixels(stage), kScaled, want, 0, 0, 2), 0);
  ex_erase_all();
  clib_shutdown();
}

// The picture drawers meet the same items (a display drawn straight into a
// device): each picture is decoded once, prepared ahead or at its first
// draw, and drawn as the shown display is; a linked file written again is
// decoded again.
TEST_F(DisplayMediaTest, PictureDrawersDrawAndPrepareTheItems) {
  const IconId owner = add(root(), ND_DISPLAY, "drawn");
  Bytes bad = element(owner, MED_RECORD, MED_SCALED, 0);
  bad[36] = 7;  // no such kind
  const Bytes block = element(owner, MED_MEMORY, MED_CROPPED, 0);
  MediaStoredDraw e{};
  e.icon = owner;
  e.rect = kCropped;
  EXPECT_EQ(med_prepare_stored(owner, block.data(), uint32_t(block.size()), 1, 0, 0), 0);
  EXPECT_EQ(med_shown_cache_count(), 1);
  // A damaged block leaves its place empty and is no failure of the picture.
  EXPECT_EQ(med_prepare_stored(owner, bad.data(), uint32_t(bad.size()), 0, 0, 1), 0);
  EXPECT_EQ(med_shown_cache_count(), 1);

  win::HDC dc = win::GetDC(stage);
  EXPECT_EQ(med_draw_stored(dc, &e, block.data(), uint32_t(block.size())), 0);
  EXPECT_EQ(med_draw_stored(dc, &e, bad.data(), uint32_t(bad.size())), 0);
  EXPECT_EQ(med_shown_cache_count(), 1) << "decoded ahead";
  win::ReleaseDC(stage, dc);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  Pixels shown = engine_test::stage_pixels(stage);
  // Cropped, top-left: the picture's top-left part.
  EXPECT_EQ(differ_from(shown, kCropped, want, 0, 0, 1), 0);
  // The same linked block over another file's bytes is decoded afresh.
  std::filesystem::copy_file(kData + "/media_quads.png", host("swap.png"));
  const Bytes linked = element(owner, MED_LINKED, MED_SCALED, 0, "R:\\\\swap.png");
  EXPECT_EQ(med_prepare_stored(owner, linked.data(), uint32_t(linked.size()), 1, 0, 0), 0);
  EXPECT_EQ(med_prepare_stored(owner, linked.data(), uint32_t(linked.size()), 1, 0, 0), 0);
  EXPECT_EQ(med_shown_cache_count(), 2);
  std::filesystem::copy_file(kData + "/display_window.png", host("swap.png"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(med_prepare_stored(owner, linked.data(), uint32_t(linked.size()), 1, 0, 0), 0);
  EXPECT_EQ(med_shown_cache_count(), 3);
  // Only the latest sixteen pictures stay decoded.
  for (uint8_t a = 0; a < 9; ++a)
    for (uint8_t mode : {MED_SCALED, MED_CROPPED}) {
      const Bytes other = element(owner, MED_MEMORY, mode, a);
      EXPECT_EQ(med_prepare_stored(owner, other.data(), uint32_t(other.size()), 1, 0, 0), 0);
    }
  EXPECT_EQ(med_shown_cache_count(), 16);
  med_shown_cache_clear();
  EXPECT_EQ(med_shown_cache_count(), 0);
}

// An item's display object on its own: hit inside its rectangle alone, its
// natural rectangle the picture's size, drawn into any device, and its
// data freed when it is removed.
TEST_F(DisplayMediaTest, AnItemsObjectHitsDrawsAndGivesItsNaturalRectangle) {
  const IconId owner = add(root(), ND_DISPLAY, "object");
  const Bytes block = element(owner, MED_MEMORY, MED_AS_IS, 0);
  MedElementObject o;
  ASSERT_EQ(med_element_from_stored(&o, 1, &kAsIs, &kAsIs, block.data(), uint32_t(block.size()), owner, 0),
            1);
  DisplayMessageArgs a;
  struct Hit {
    int x, y;
    int32_t answer;
  };
  for (const Hit& h : {Hit{kAsIs.left, kAsIs.top, -1}, Hit{kAsIs.right - 1, kAsIs.bottom - 1, -1},
                       Hit{kAsIs.right, kAsIs.top, 0}, Hit{kAsIs.left, kAsIs.top - 1, 0}}) {
    for (int32_t code : {DM_HIT, DM_UNDER_MOUSE}) {
      dobj_clear_args(&a);
      a.x = h.x;
      a.y = h.y;
      EXPECT_EQ(med_object_proc(&o.head, code, &a), h.answer) << h.x << "," << h.y;
      EXPECT_EQ(a.pointer, h.answer ? &o.head : nullptr);
    }
  }
  dobj_clear_args(&a);
  EXPECT_EQ(med_object_proc(&o.head, 68, &a), 0);
  EXPECT_EQ(a.rect.right - a.rect.left, kW);
  EXPECT_EQ(a.rect.bottom - a.rect.top, kH);
  dobj_clear_args(&a);
  a.dc = win::GetDC(stage);
  med_object_proc(&o.head, DM_DRAW_INTO, &a);
  win::ReleaseDC(stage, a.dc);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(engine_test::stage_pixels(stage),
                        {kAsIs.left, kAsIs.top, kAsIs.left + kW, kAsIs.top + kH}, want, 0, 0, 1),
            0)
      << "as-is, top-left";
  uint32_t size = 0;
  win::HGLOBAL copy = med_element_data(&o.head, &size);
  ASSERT_TRUE(copy);
  EXPECT_EQ(size, block.size());
  EXPECT_EQ(std::memcmp(mem_lock(copy), block.data(), size), 0) << "the block given back as it came";
  mem_unlock(copy);
  mem_free(copy);
  med_object_proc(&o.head, DM_REMOVE, nullptr);
  EXPECT_FALSE(med_element_data(&o.head, &size));
}

}  // namespace
