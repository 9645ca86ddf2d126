// Display icons whose pictures carry media items: a PNG kept in a record of
// the piece, one kept inside the item, and one linked beside the piece,
// saved and reopened, then shown by idle steps. The window's pixels equal
// ImageMagick's decoding of the PNG placed by each item's display mode and
// alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../media/picture_item_util.h"
#include "components/viewer/vwmedia.h"
#include "components/viewer/vwwmf.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/dib.h"
#include "display/pigapi.h"
#include "display/pigdraw.h"
#include "display/pigengine.h"
#include "display/pigutil.h"
#include "display/screen_w.h"
#include "display_test_util.h"
#include "engine/exkernel.h"
#include "engine/exmovie.h"
#include "engine/exobj.h"
#include "engine/expjob.h"
#include "engine/export.h"
#include "engine/exsound.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/flwopt.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "host/running_host.h"
#include "host/viewer.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/medclip.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "media/medobj.h"
#include "media/medpict.h"
#include "media/medshow.h"
#include "media/medsound.h"
#include "media/medstored.h"
#include "media/xmodrv.h"
#include "store/ndcopy.h"
#include "store/ndhooks.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "text/ed.h"
#include "text/edpack.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/toolbox_test_util.h"
#include "win/clipboard.h"
#include "win/gdi_metafile.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"
#include "win/wave.h"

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

// The pieces of the tests, over the engine's fixture or the display
// editor's.
template <class Base>
struct MediaPiece : Base {
  host_test::RunningHost host_run;
  IconId pictures = 0, after = 0;
  Bytes png;
  FilePath* saved_piece = nullptr;

  void SetUp() override {
    Base::SetUp();
    win::ShowWindow(this->stage, win::SW_SHOW);
    scr_read_client_rect(this->stage);
    host_run.start();
    png = engine_test::read_bytes(kData + "/media_quads.png");
    ASSERT_GT(png.size(), 8u);
    med_shown_cache_clear();
    // Linked files are looked for beside the piece that is open.
    saved_piece = open_current_piece().path;
    open_current_piece().path = nullptr;
    ASSERT_EQ(fsp_new_from_text(this->win_path("piece.q5").c_str(), &open_current_piece().path), 0);
  }
  void TearDown() override {
    ex_erase_all();
    med_shown_cache_clear();
    fsp_free(open_current_piece().path);
    open_current_piece().path = saved_piece;
    // Viewer services a test's media made for themselves go before the
    // host that loaded them.
    medfmt_shutdown();
    host_run.stop();
    Base::TearDown();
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
    if (kind == MED_LINKED) {
      EXPECT_TRUE(nd_find_free_tag(owner, &tag));
    }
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
    pictures = this->add(this->root(), ND_DISPLAY, "pictures");
    Picture p;
    record(p, kAsIs, element(pictures, MED_RECORD, MED_AS_IS, 4));
    record(p, kScaled, element(pictures, MED_MEMORY, MED_SCALED, 0));
    // Found beside the piece, though the location names no folder.
    record(p, kCropped,
           element(pictures, MED_LINKED, MED_CROPPED, 8, "media_quads.png", MED_LOCATION_EMBEDDED));
    record(p, kMissing, element(pictures, MED_LINKED, MED_SCALED, 0, "absent.png"));
    p.store(pictures);
    // The icon after it shows the walk went on.
    after = this->add(this->root(), ND_DISPLAY, "after");
    Picture().rect({10, 100, 40, 120}, 0x0000FF).store(after);
    std::filesystem::copy_file(kData + "/media_quads.png", this->host("media_quads.png"));
  }

  // Packages piece 1 into "packaged.q5" beside it with the mode's options
  // and closes what the job opened; the job's answer (-1: no file made).
  int package_piece(int mode) {
    FilePath* out = nullptr;
    if (fsp_new_from_text(this->win_path("packaged.q5").c_str(), &out) != 0) return -1;
    RecordFileOpen request{out, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PACKAGED_PIECE,
                           1};
    const int opened = rm_open_file(&request);
    fsp_free(out);
    if (opened != 0) return -1;
    const int r = package_file(mode, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    return r;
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

using DisplayMediaTest = MediaPiece<EngineTest>;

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
// The viewer services draw them, as they do in the program.
TEST_F(DisplayMediaTest, BitmapAndMetafileItemsShowAfterAReopen) {
  host_run.start_viewer(Q5_VIEWER_P32);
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
  EXPECT_EQ(med_attached_viewer_count(), 3) << "the BMP twice and the metafile through viewer media";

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

// A cropped bitmap exported and linked back: its item (of element kind 0)
// is linked to the whole file and names the part it showed. Shown, it is
// that part alone, as it is and scaled; a part reaching past the picture,
// or none, shows the whole picture.
TEST_F(DisplayMediaTest, AnItemLinkedToAWholeFileShowsItsOwnPart) {
  constexpr win::RECT kPart{8, 4, 20, 12}, kPast{16, 8, 32, 24}, kNone{};
  constexpr win::RECT kOne{10, 10, 22, 18}, kTwice{40, 10, 64, 26}, kEdge{80, 10, 128, 42},
      kWhole{140, 10, 188, 42};
  pictures = add(root(), ND_DISPLAY, "relinked");
  Picture p;
  // Parts no picture has: each shows the whole picture.
  const std::vector<win::RECT> hostile = {{-8, -4, 8, 8},       {20, 12, 8, 4},         {8, 4, 8, 12},
                                          {0, 0, 32767, 32767}, {-32768, -32768, 0, 0}, {23, 15, 32767, 16}};
  std::vector<std::pair<win::RECT, win::RECT>> items = {
      {kOne, kPart}, {kTwice, kPart}, {kEdge, kPast}, {kWhole, kNone}};
  for (size_t i = 0; i < hostile.size(); ++i) {
    const int32_t x = 10 + int32_t(i % 3) * 56, y = 60 + int32_t(i / 3) * 40;
    items.push_back({win::RECT{x, y, x + 48, y + 32}, hostile[i]});
  }
  for (const auto& [at, part] : items) {
    const Bytes b = element(pictures, MED_LINKED, MED_SCALED, 0, "media_quads.bmp", MED_LOCATION_EMBEDDED);
    ASSERT_EQ(pig_record_media(&p.r.c, &at, 0, &part, b.data(), uint32_t(b.size())), 0);
  }
  p.store(pictures);
  std::filesystem::copy_file(kData + "/media_quads.bmp", host("media_quads.bmp"));
  save_and_reopen(1, "piece.q5");
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(shown, kOne, want, kPart.left, kPart.top, 1), 0);
  EXPECT_EQ(differ_from(shown, kTwice, want, kPart.left, kPart.top, 2), 0);
  EXPECT_EQ(differ_from(shown, kEdge, want, 0, 0, 2), 0);
  EXPECT_EQ(differ_from(shown, kWhole, want, 0, 0, 2), 0);
  for (size_t i = 4; i < items.size(); ++i)
    EXPECT_EQ(differ_from(shown, items[i].first, want, 0, 0, 2), 0) << i;
}

// Files imported into icons, as a drop or the File menu's import does,
// saved and reopened and run by idle steps: the PNG shows as ImageMagick
// decodes it, and the wave's samples reach the sound device in full.
TEST_F(DisplayMediaTest, ImportedFilesRunAfterAReopen) {
  host_run.start_viewer(Q5_VIEWER_P32);
  ex_task_set_function(EXT_SOUND, ex_sound_task);
  ex_sound_init();
  win::test::set_tick(100000);
  win::test::wave_record(true);
  win::test::wave_clear_recording();
  // The viewer services and the sound go with the test, however it ends.
  struct Cleanup {
    ~Cleanup() {
      exsound_shutdown();
      win::test::wave_record(false);
      win::test::wave_clear_recording();
      medfmt_shutdown();
      viewer_stop();
      vok_host_stop();
    }
  } cleanup;
  // A second of a 441 Hz square wave at 22,050 Hz, 16-bit mono.
  constexpr uint32_t kRate = 22050, kFrames = 22050;
  std::string wav(44 + 2 * kFrames, '\0');
  auto* w = reinterpret_cast<uint8_t*>(wav.data());
  std::memcpy(w, "RIFF", 4);
  le_put32(w + 4, 36 + 2 * kFrames);
  std::memcpy(w + 8, "WAVEfmt ", 8);
  le_put32(w + 16, 16);
  le_put16(w + 20, 1);
  le_put16(w + 22, 1);
  le_put32(w + 24, kRate);
  le_put32(w + 28, kRate * 2);
  le_put16(w + 32, 2);
  le_put16(w + 34, 16);
  std::memcpy(w + 36, "data", 4);
  le_put32(w + 40, 2 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) le_put16(w + 44 + 2 * i, uint16_t((i / 25) % 2 ? -8000 : 8000));
  std::ofstream(this->host("tone.wav"), std::ios::binary) << wav;
  std::filesystem::copy_file(kData + "/media_quads.png", this->host("quads.png"));
  pictures = add(root(), ND_DISPLAY, "imported");
  const IconId sound = add(root(), ND_SOUND, "tone");
  after = add(root(), ND_CALC, "after");
  auto import = [&](IconId icon, const char* name) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(this->win_path(name).c_str(), &p), 0);
    ImportContext c;
    ImportRequest q;
    q.path = p;
    q.icon = icon;
    const int r = med_import_file(&c, &q);
    fsp_free(p);
    return r;
  };
  ASSERT_EQ(import(pictures, "quads.png"), 0);
  ASSERT_EQ(import(sound, "tone.wav"), 0);
  // Kept in the piece: the files may go.
  std::filesystem::remove(this->host("quads.png"));
  std::filesystem::remove(this->host("tone.wav"));
  save_and_reopen(1, "piece.q5");
  start();
  for (int i = 0; i < 400 && !ex_kernel_ended(); ++i) {
    win::test::advance_tick(10);
    ex_idle_pass(TASK_ALL_KINDS);
    step();
  }
  ex_flush_pending_update();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  // Wherever the import placed it, the picture is there whole at its size.
  win::RECT inked{shown.w, shown.h, -1, -1};
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x)
      if (shown.at(x, y) != kWhitePx) {
        inked.left = std::min<int>(inked.left, x);
        inked.top = std::min<int>(inked.top, y);
        inked.right = std::max<int>(inked.right, x + 1);
        inked.bottom = std::max<int>(inked.bottom, y + 1);
      }
  ASSERT_GE(inked.right, 0) << "the picture shows";
  EXPECT_GE(med_attached_viewer_count(), 1) << "drawn by the viewer services";
  EXPECT_EQ(med_attached_viewer_count(), med_attached_sprite_count());
  EXPECT_EQ(differ_from(shown, {inked.left, inked.top, inked.left + kW, inked.top + kH}, want, 0, 0, 1), 0);
  EXPECT_LE(inked.right - inked.left, kW);
  EXPECT_LE(inked.bottom - inked.top, kH);
  // The device plays at 44,100 Hz: a second of sound, its 441 periods.
  const std::vector<int16_t>& r = win::test::wave_recording();
  long first = -1, last = -1;
  int rises = 0;
  for (long i = 0; i + 1 < long(r.size() / 2); ++i) {
    if (r[i * 2] != 0) {
      if (first < 0) first = i;
      last = i;
    }
    if (first >= 0 && r[i * 2] < 0 && r[(i + 1) * 2] > 0) ++rises;
  }
  ASSERT_GE(first, 0) << "the sound was played";
  EXPECT_NEAR(double(last - first + 1), 44100.0, 200.0);
  EXPECT_NEAR(rises, 441, 2);
}

// The import command's dialog, answering with the file a test names.
std::string g_import_choice;
int answer_import_dialog(uint32_t, FilePath** path, uint16_t* options) {
  *options = 0;
  return fsp_new_from_text(g_import_choice.c_str(), path);
}

// ffmpeg's own decoding of a movie's frames as 0xRRGGBB, top row first.
std::vector<std::vector<uint32_t>> ffmpeg_frames(const std::filesystem::path& file, int w, int h) {
  const std::string command = "ffmpeg -v error -i '" + file.string() +
                              "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  std::vector<std::vector<uint32_t>> frames;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return frames;
  std::vector<uint8_t> buf(static_cast<size_t>(w) * h * 3);
  while (std::fread(buf.data(), 1, buf.size(), pipe) == buf.size()) {
    std::vector<uint32_t> f(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < f.size(); ++i)
      f[i] = static_cast<uint32_t>(buf[i * 3]) << 16 | buf[i * 3 + 1] << 8 | buf[i * 3 + 2];
    frames.push_back(std::move(f));
  }
  ::pclose(pipe);
  return frames;
}

// An MP4 imported into its movie icon by the import command (its dialog
// answering with the file), saved and reopened, then run by idle steps on
// the driven clock through the movie driver beside the program: at ten
// frames a second the stage shows frame k at k/10 s, within 2 in each
// channel of ffmpeg's decoding of it, the movie's sound reaches the null
// device, and the flowline goes on once the movie is over.
TEST_F(DisplayMediaTest, AnImportedMovieRunsAfterAReopen) {
  const int w = 64, h = 48;
  const std::filesystem::path clip = this->host("clip.mp4");
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i "
      "sine=frequency=440:sample_rate=22050 -t 2 -c:v mpeg4 -q:v 2 -c:a aac '" +
      clip.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(::system(make.c_str()), 0);
  const auto want = ffmpeg_frames(clip, w, h);
  ASSERT_EQ(want.size(), 20u) << "ffmpeg decodes the clip";
  // The viewer services tell the file's kind; the movie driver beside the
  // program plays it.
  std::filesystem::copy_file(Q5_VIEWER_P32, host_run.host_dir / "MORXS" / "Lumisrv.p32");
  vok_host_stop();
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  std::filesystem::copy_file(Q5_FFMOVIE_DRIVER, this->host("ffmovie.xmo"));
  win::test::set_program_path(this->host("q5w32").c_str());
  xmo_free_table();
  win::test::set_tick(100000);
  win::test::wave_record(true);
  win::test::wave_clear_recording();
  struct Cleanup {
    ~Cleanup() {
      med_set_import_dialog(nullptr);
      win::test::wave_record(false);
      win::test::wave_clear_recording();
      ex_erase_all();
      xmo_free_table();
      win::test::set_program_path(nullptr);
      medfmt_shutdown();
      vok_host_stop();
    }
  } cleanup;

  declare("seen");
  const IconId movie = add(root(), ND_MOVIE, "clip");
  after = add(root(), ND_CALC, "after", "seen := 1");
  g_import_choice = this->win_path("clip.mp4");
  med_set_import_dialog(answer_import_dialog);
  ImportContext c;
  int stored = -1;
  ASSERT_EQ(med_import_into_icon(&c, movie, MED_CAT_MOVIE, nullptr, &stored), 0);
  // Played once, the flowline waiting for it.
  nd_set_attr(movie, MOV_ATTR_PLAY_MODE, 1);
  nd_set_attr(movie, MOV_ATTR_TIMING, 0);
  save_and_reopen(1, "piece.q5");
  xmo_free_table();

  auto idle = [&] {
    win::test::pump_messages();
    ex_idle_pass(TASK_ALL_KINDS);
    step();
    win::test::wave_pump();
  };
  start();
  for (int i = 0; i < 5; ++i) idle();
  ASSERT_TRUE(ex_object_exists(movie, 0));
  DisplayObject* o = ex_find_object(movie, 0);
  ASSERT_TRUE(o);
  const win::RECT r = obj_rect_get(o->bounds);
  ex_unlock_objects();
  ASSERT_EQ(r.right - r.left, w);
  ASSERT_EQ(r.bottom - r.top, h);
  // Idle passes every 50 ms; frame k is looked at half-way through its
  // tenth of a second.
  for (uint32_t now = 50, k = 0; now <= 1950; now += 50) {
    win::test::advance_tick(50);
    idle();
    if (now != k * 100 + 50) continue;
    SCOPED_TRACE(k);
    const Pixels shown = engine_test::stage_pixels(stage);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t a = shown.at(r.left + x, r.top + y), b = want[k][static_cast<size_t>(y) * w + x];
        for (int shift : {0, 8, 16})
          worst = std::max(
              worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
      }
    EXPECT_LE(worst, 2) << "the frame shown is ffmpeg's";
    EXPECT_EQ(value("seen"), "") << "the flowline waits for the movie";
    ++k;
  }
  for (int i = 0; i < 10 && value("seen").empty(); ++i) {
    win::test::advance_tick(100);
    idle();
  }
  EXPECT_EQ(value("seen"), "1") << "the calculation after the movie ran";
  // The device plays at 44,100 Hz: about the two seconds played, at the
  // sine's pitch.
  const std::vector<int16_t>& sound = win::test::wave_recording();
  const size_t frames = sound.size() / 2;
  ASSERT_GT(frames, 44100u) << "the movie's sound was played";
  int peak = 0, crossings = 0;
  for (size_t i = 0; i < 44100; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(sound[2 * i])));
    if (i > 0 && (sound[2 * (i - 1)] < 0) != (sound[2 * i] < 0)) ++crossings;
  }
  EXPECT_GT(peak, 1000);
  EXPECT_NEAR(crossings / 2.0, 440.0, 12.0) << "one second's cycles";
}

// A linked item whose location is an expression follows the value while
// the piece runs: named first, the picture shows; the variable then names
// a file that is not there, and the place is drawn again empty.
TEST_F(DisplayMediaTest, ALinkedLocationHeldAsAnExpressionIsWatched) {
  declare("pic");
  add(root(), ND_CALC, "name it", "pic := \"media_quads.png\"");
  pictures = add(root(), ND_DISPLAY, "pictures");
  int16_t tag = 0;
  const Bytes block =
      media_test::expression_picture_block(pictures, "pic", MED_LOCATION_REFERENCE, MED_AS_IS, 4, &tag);
  ASSERT_FALSE(block.empty());
  Picture p;
  record(p, kAsIs, block);
  p.store(pictures);
  std::filesystem::copy_file(kData + "/media_quads.png", this->host("media_quads.png"));
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  EXPECT_EQ(ink_in(engine_test::stage_pixels(stage), kAsIs), kW * kH) << "the file the variable names";
  ASSERT_EQ(ex_set_variable_string(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), "pic"), 0,
                                   "absent.png"),
            0);
  ex_trigger_pass();
  ex_flush_pending_update();
  EXPECT_EQ(ink_in(engine_test::stage_pixels(stage), kAsIs), 0) << "drawn again for the new value";
  // The watch goes with the display; a later change finds nothing to draw.
  const int watches = ex_trigger_count();
  ASSERT_GT(watches, 0);
  ex_erase_object(pictures, 0);
  ex_flush_pending_update();
  EXPECT_EQ(ex_trigger_count(), watches - 1);
  // A watch that finds no display leaves the list's holds as they were.
  ASSERT_TRUE(dml_lock(scr_list()));
  const int16_t held = scr_list()->lock_count;
  med_media_trigger(pictures, tag, nullptr, 0);
  EXPECT_EQ(scr_list()->lock_count, held);
  dml_unlock(scr_list());
  ASSERT_EQ(ex_set_variable_string(expr_test::kContext, ut_find_user_variable(nd_make_id(1, 0), "pic"), 0,
                                   "media_quads.png"),
            0);
  ex_trigger_pass();
  ex_flush_pending_update();
  EXPECT_EQ(ink_in(engine_test::stage_pixels(stage), kAsIs), 0);
}

// A piece whose bitmaps the media export wrote out and linked back, saved,
// reopened and run by idle steps, shows what it showed before, from the
// files: a whole bitmap and a part of one.
TEST_F(DisplayMediaTest, AnExportedPieceShowsTheSameFromItsLinkedFiles) {
  const Bytes file = engine_test::read_bytes(kData + "/media_quads.bmp");
  ASSERT_GT(file.size(), 54u);
  auto dib = [&] {
    win::HGLOBAL h = mem_alloc(uint32_t(file.size() - 14), MEM_MOVABLE);
    std::memcpy(mem_lock(h), file.data() + 14, file.size() - 14);
    mem_unlock(h);
    return h;
  };
  constexpr win::RECT kWholeSrc{0, 0, kW, kH}, kWholeAt{10, 10, 10 + kW, 10 + kH};
  constexpr win::RECT kPartSrc{8, 4, 20, 12}, kPartAt{60, 10, 72, 18};
  pictures = add(root(), ND_DISPLAY, "pictures");
  Picture p;
  for (const auto& [src, at] : {std::pair{kWholeSrc, kWholeAt}, std::pair{kPartSrc, kPartAt}}) {
    win::HGLOBAL h = dib();
    ASSERT_EQ(pig_record_bitmap(&p.r.c, h, win::HGLOBAL{}, &src, &at), 0);
    mem_free(h);
  }
  p.store(pictures);
  auto show = [&] {
    save_and_reopen(1, "piece.q5");
    start();
    run();
    EXPECT_TRUE(ex_kernel_ended());
    const Pixels shown = engine_test::stage_pixels(stage);
    ex_erase_all();
    return shown;
  };
  const Pixels before = show();
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  ASSERT_EQ(differ_from(before, kWholeAt, want, 0, 0, 1), 0) << "the bitmaps as stored";

  // The file formats' extensions come from the viewer services.
  std::filesystem::copy_file(Q5_VIEWER_P32, host_run.host_dir / "MORXS" / "Lumisrv.p32");
  vok_host_stop();
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  std::filesystem::create_directories(host("out"));
  ExportJob job{};
  exp_job_init(&job, root());
  std::snprintf(job.folder, sizeof job.folder, "%s", win_path("out").c_str());
  job.words[EXP_W_SCOPE] = 1;
  // The progress dialog's least showing time passes on the test's clock.
  win::test::set_tick(100000);
  const int exported = ex_export_media(&job);
  win::test::use_real_clock();
  ASSERT_EQ(exported, 0);
  exp_free_entries(&job);
  int written = 0;
  for (const auto& e : std::filesystem::directory_iterator(host("out")))
    written += e.path().extension() == ".bmp";
  EXPECT_EQ(written, 2);

  const Pixels after = show();
  ASSERT_EQ(after.rgb.size(), before.rgb.size());
  int differ = 0;
  for (size_t i = 0; i < after.rgb.size(); ++i) differ += after.rgb[i] != before.rgb[i];
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(differ_from(after, kPartAt, want, kPartSrc.left, kPartSrc.top, 1), 0);
  // Drawn from the files: with them gone, nothing shows there.
  std::filesystem::remove_all(host("out"));
  med_shown_cache_clear();
  const Pixels gone = show();
  EXPECT_EQ(ink_in(gone, kWholeAt), 0);
}

// Imported pictures are recorded at a point, without a size: shown, each
// takes its picture's size there, in the presentation and to the picture
// drawers.
TEST_F(DisplayMediaTest, AnItemRecordedAtAPointTakesItsPicturesSize) {
  constexpr win::RECT kPoint{30, 60, 30, 60}, kLine{100, 60, 160, 60};
  pictures = add(root(), ND_DISPLAY, "imported");
  Picture p;
  const Bytes block = element(pictures, MED_RECORD, MED_SCALED, 0);
  record(p, kPoint, block);
  record(p, kLine, element(pictures, MED_MEMORY, MED_SCALED, 0));
  p.store(pictures);
  save_and_reopen(1, "piece.q5");
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(shown, {30, 60, 30 + kW, 60 + kH}, want, 0, 0, 1), 0);
  EXPECT_EQ(differ_from(shown, {100, 60, 100 + kW, 60 + kH}, want, 0, 0, 1), 0) << "no height";
  EXPECT_EQ(ink_in(shown, {30 + kW, 60, 100, 60 + kH}), 0);
  EXPECT_EQ(ink_in(shown, {100 + kW, 60, 200, 60 + kH}), 0);
  ex_erase_all();
  ex_flush_pending_update();
  MediaStoredDraw d{};
  d.icon = pictures;
  d.rect = win::RECT{200, 120, 200, 120};
  win::HDC dc = win::GetDC(stage);
  EXPECT_EQ(med_draw_stored(dc, &d, block.data(), uint32_t(block.size())), 0);
  win::ReleaseDC(stage, dc);
  EXPECT_EQ(differ_from(engine_test::stage_pixels(stage), {200, 120, 200 + kW, 120 + kH}, want, 0, 0, 1), 0);
}

// The items recorded after a picture item are drawn too: drawing the item
// must not leave the presentation clipped to it, or a text and a shape that
// follow it in the display are lost.
TEST_F(DisplayMediaTest, ItemsAfterAPictureItemShowBesideIt) {
  const bool own_styles = !ts_table_exists(1);
  if (own_styles) {
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
  }
  struct Styles {
    bool own;
    ~Styles() {
      if (own) {
        ts_close_table(1);
        txtstyle_shutdown();
      }
    }
  } styles{own_styles};
  const int style = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_font(style, 1, "Liberation Sans", 1);
  ts_set_size(style, 1, 14);
  constexpr win::RECT kPicture{10, 10, 10 + kW, 10 + kH}, kText{10, 60, 110, 90}, kBox{150, 10, 190, 40};
  const win::RECT open{kText.left, kText.top, kText.right, ED_OPEN_HEIGHT};
  TextHandle t = ed_create(&open, &kText, 1, win::HWND{});
  ed_insert_text(t, "Words", 5);
  auto* r = static_cast<TextObject*>(win::GlobalLock(t));
  ed_lock_tables(r);
  r->runs[0].style = static_cast<int16_t>(style);
  ed_unlock_tables(r);
  win::GlobalUnlock(t);
  uint32_t size = 0;
  win::HGLOBAL text = ed_pack_range(t, 0, ED_MAX_TEXT, 0, &size);
  ed_destroy(t);
  ASSERT_TRUE(text);

  pictures = add(root(), ND_DISPLAY, "picture first");
  Picture p;
  record(p, kPicture, element(pictures, MED_RECORD, MED_SCALED, 0));
  EXPECT_EQ(pig_record_text(&p.r.c, &kText, mem_lock(text), size), 0);
  mem_unlock(text);
  mem_free(text);
  p.rect(kBox, 0x0000FF).store(pictures);
  save_and_reopen(1, "piece.q5");
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(shown, kPicture, want, 0, 0, 1), 0);
  EXPECT_GT(ink_in(shown, kText), 20) << "the text after the picture";
  EXPECT_EQ(shown.at(170, 25), 0xFF0000u) << "the shape after it";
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
  // The as-is picture stands at the box's top-left: the box's far corner
  // is no part of it.
  for (const Hit& h : {Hit{kAsIs.left, kAsIs.top, -1}, Hit{kAsIs.left + kW - 1, kAsIs.top + kH - 1, -1},
                       Hit{kAsIs.right - 1, kAsIs.bottom - 1, 0}, Hit{kAsIs.right, kAsIs.top, 0},
                       Hit{kAsIs.left, kAsIs.top - 1, 0}}) {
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

// The colour under an item in the drawing-mode tests, different at each
// pixel: 0xRRGGBB.
uint32_t under(int x, int y) {
  return uint32_t((x * 37) & 0xFF) << 16 | uint32_t((y * 53 + 17) & 0xFF) << 8 | 0x5A;
}

// What an item draws by its drawing mode over `d` for the decoded pixel
// `s` (r, g, b, a): the pixel laid over white by its transparency, then
// inverted and merged (3), combined by not-exclusive-or (2), else copied.
uint32_t by_mode(uint8_t mode, const uint8_t* s, uint32_t d) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const unsigned a = s[3];
    const unsigned over = (s[c] * a + 255 * (255 - a) + 127) / 255;
    const unsigned below = (d >> (16 - 8 * c)) & 0xFF;
    const unsigned v = mode == 2 ? ~(below ^ over) & 0xFF : mode == 3 ? (below | ~over) & 0xFF : over;
    out |= uint32_t(v) << (16 - 8 * c);
  }
  return out;
}

// Every drawing mode of an item's object, drawn through the element's
// sprite (the program's own picture medium, then the viewer services'),
// for a picture with transparency and an opaque one, scaled to twice its
// size: each pixel is the decoded picture's by the mode's rule over what
// was under it.
TEST_F(DisplayMediaTest, EachDrawingModeDrawsThroughTheSpriteByItsRule) {
  const IconId owner = add(root(), ND_DISPLAY, "modes");
  for (const bool viewer : {false, true}) {
    if (viewer) host_run.start_viewer(Q5_VIEWER_P32);
    const int own_before = med_picture_asset_count();
    for (const char* file : {"media_alpha.png", "media_quads.png"}) {
      const Bytes bytes = engine_test::read_bytes(kData + "/" + file);
      VwImage image;
      ASSERT_EQ(vw_decode_image(VW_FMT_PNG, bytes.data(), bytes.size(), &image), 0) << file;
      const int w = int(image.width), h = int(image.height);
      const Bytes block = element(owner, MED_MEMORY, MED_SCALED, 0, nullptr, MED_LOCATION_REFERENCE, &bytes);
      const win::RECT at{10, 10, 10 + 2 * w, 10 + 2 * h};
      for (const uint8_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 100, 101}) {
        MedElementObject o;
        ASSERT_EQ(med_element_from_stored(&o, 1, &at, &at, block.data(), uint32_t(block.size()), owner, 0),
                  1);
        o.mode = mode;
        const win::HDC dc = win::GetDC(stage);
        for (int y = at.top; y < at.bottom; ++y)
          for (int x = at.left; x < at.right; ++x) {
            const uint32_t c = under(x, y);
            win::SetPixel(dc, x, y, win::COLORREF((c >> 16) | (c & 0xFF00) | (c & 0xFF) << 16));
          }
        DisplayMessageArgs a;
        dobj_clear_args(&a);
        a.dc = dc;
        med_object_proc(&o.head, DM_DRAW_INTO, &a);
        win::ReleaseDC(stage, dc);
        EXPECT_EQ(med_element_has_sprite(&o.head), 1);
        EXPECT_EQ(med_picture_asset_count() > own_before, !viewer) << "whose medium drew it";
        const Pixels p = engine_test::stage_pixels(stage);
        int differ = 0;
        for (int y = at.top; y < at.bottom; ++y)
          for (int x = at.left; x < at.right; ++x) {
            const uint8_t* s =
                image.rgba.data() + (size_t((y - at.top) / 2) * size_t(w) + size_t((x - at.left) / 2)) * 4;
            differ += p.at(x, y) != by_mode(mode, s, under(x, y));
          }
        EXPECT_EQ(differ, 0) << file << ", mode " << int(mode) << (viewer ? ", viewer services" : "");
        med_object_proc(&o.head, DM_REMOVE, nullptr);
      }
    }
    EXPECT_EQ(med_picture_asset_count(), own_before) << "each removed object's medium released";
  }
}

// The layouts a learner meets drawn through the sprite look as the
// program's own bitmap drawer drew them before items were sprites: the
// decoded picture laid over white as a 24-bit bitmap, placed by the
// layout and drawn by the drawing mode. Scales that are no whole ratio,
// cropped and as-is pictures by alignment, and a part of the picture.
TEST_F(DisplayMediaTest, ItemsDrawnThroughTheSpriteMatchTheBitmapDrawer) {
  const IconId owner = add(root(), ND_DISPLAY, "layouts");
  const Bytes bytes = engine_test::read_bytes(kData + "/media_quads.png");
  VwImage image;
  ASSERT_EQ(vw_decode_image(VW_FMT_PNG, bytes.data(), bytes.size(), &image), 0);
  const int w = int(image.width), h = int(image.height);
  const uint32_t row = dib_row_bytes(w, 24);
  Bytes dib(sizeof(DibHeader) + size_t(row) * size_t(h));
  DibHeader head{};
  head.size = sizeof head;
  head.width = w;
  head.height = h;
  head.planes = 1;
  head.bit_count = 24;
  head.image_size = row * uint32_t(h);
  std::memcpy(dib.data(), &head, sizeof head);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* in = image.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      uint8_t* out = dib.data() + sizeof head + size_t(h - 1 - y) * row + size_t(x) * 3;
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((in[2 - c] * in[3] + 255 * (255 - in[3]) + 127) / 255);
    }
  struct Case {
    uint8_t layout, alignment;
    win::RECT at;
  };
  for (const Case& c : {Case{MED_SCALED, 0, {10, 10, 47, 33}}, Case{MED_SCALED, 0, {10, 10, 27, 11}},
                        Case{MED_CROPPED, 0, {10, 10, 20, 40}}, Case{MED_CROPPED, 4, {10, 10, 50, 13}},
                        Case{MED_CROPPED, 8, {10, 10, 17, 19}}, Case{MED_AS_IS, 5, {10, 10, 51, 37}},
                        Case{MED_AS_IS, 7, {10, 10, 40, 30}}}) {
    const Bytes block =
        element(owner, MED_MEMORY, c.layout, c.alignment, nullptr, MED_LOCATION_REFERENCE, &bytes);
    for (const uint8_t mode : {0, 2, 3}) {
      Pixels drawn[2];
      for (int road = 0; road < 2; ++road) {
        const win::HDC dc = win::GetDC(stage);
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 70; ++x)
            win::SetPixel(dc, x, y,
                          win::COLORREF(uint32_t(x * 29 & 0xFF) | uint32_t(y * 41 & 0xFF) << 8 | 0x3C0000));
        if (road == 0) {
          MedRect src{}, dst{};
          med_layout(c.layout, c.alignment, MedRect{0, 0, w, h},
                     MedRect{c.at.left, c.at.top, c.at.right, c.at.bottom}, &src, &dst);
          const win::RECT s{src.left, src.top, src.right, src.bottom},
              d{dst.left, dst.top, dst.right, dst.bottom};
          EXPECT_EQ(pig_draw_dib(dc, dib.data(), nullptr, &s, &d, mode, 0, 0xFFFFFF), 0);
        } else {
          MedElementObject o;
          ASSERT_EQ(
              med_element_from_stored(&o, 1, &c.at, &c.at, block.data(), uint32_t(block.size()), owner, 0),
              1);
          o.mode = mode;
          DisplayMessageArgs a;
          dobj_clear_args(&a);
          a.dc = dc;
          med_object_proc(&o.head, DM_DRAW_INTO, &a);
          EXPECT_EQ(med_element_has_sprite(&o.head), 1);
          med_object_proc(&o.head, DM_REMOVE, nullptr);
        }
        win::ReleaseDC(stage, dc);
        drawn[road] = engine_test::stage_pixels(stage);
      }
      int differ = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 70; ++x) differ += drawn[0].at(x, y) != drawn[1].at(x, y);
      EXPECT_EQ(differ, 0) << "layout " << int(c.layout) << ", alignment " << int(c.alignment) << ", mode "
                           << int(mode) << " in " << c.at.right - c.at.left << "x" << c.at.bottom - c.at.top;
    }
  }
}

// The sprite's hit test: a point on a wholly transparent pixel of the
// picture misses, one on a pixel with any cover hits; the place the
// layout leaves empty around an as-is picture misses too. Removing the
// object releases its sprite and medium.
TEST_F(DisplayMediaTest, AnItemsSpriteHitsItsCoveredPixelsAndGoesWithTheObject) {
  const IconId owner = add(root(), ND_DISPLAY, "hits");
  const Bytes bytes = engine_test::read_bytes(kData + "/media_alpha.png");
  const int attached_before = med_attached_count(), own_before = med_picture_asset_count();
  struct Case {
    uint8_t mode;
    int x, y;  // in the picture's pixels, scaled twice (scaled) or as they are (as-is, top-left)
    int32_t answer;
  };
  const win::RECT at{40, 40, 52, 48};  // twice the picture's 6 x 4
  const win::RECT big{40, 40, 70, 60};
  for (const Case& c : {Case{MED_SCALED, 0, 0, -1}, Case{MED_SCALED, 3, 0, 0}, Case{MED_SCALED, 2, 0, -1},
                        Case{MED_SCALED, 1, 2, -1}, Case{MED_SCALED, 5, 2, 0}, Case{MED_AS_IS, 0, 0, -1},
                        Case{MED_AS_IS, 1, 1, 0}, Case{MED_AS_IS, 8, 0, 0}}) {
    const Bytes block = element(owner, MED_MEMORY, c.mode, 0, nullptr, MED_LOCATION_REFERENCE, &bytes);
    const win::RECT& r = c.mode == MED_SCALED ? at : big;
    MedElementObject o;
    ASSERT_EQ(med_element_from_stored(&o, 1, &r, &r, block.data(), uint32_t(block.size()), owner, 0), 1);
    const int scale = c.mode == MED_SCALED ? 2 : 1;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.x = r.left + c.x * scale;
    a.y = r.top + c.y * scale;
    EXPECT_EQ(med_object_proc(&o.head, DM_HIT, &a), c.answer) << int(c.mode) << " at " << c.x << "," << c.y;
    EXPECT_EQ(a.pointer, c.answer ? &o.head : nullptr);
    EXPECT_EQ(med_attached_sprite_count(), attached_before + 1);
    med_object_proc(&o.head, DM_REMOVE, nullptr);
    EXPECT_EQ(med_attached_count(), attached_before);
    EXPECT_EQ(med_picture_asset_count(), own_before);
  }
}

Bytes bytes_of(win::HGLOBAL h) {
  const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  Bytes b(p, p ? p + mem_get_size(h) : p);
  if (p) mem_unlock(h);
  return b;
}

// The engine's saved state keeps a copy of an item's block and gives it
// back; replacing the media links the item to another file, copied into
// the piece when asked, and a file that cannot be read changes nothing.
TEST_F(DisplayMediaTest, AnItemsObjectIsSavedRestoredAndRelinked) {
  const IconId owner = add(root(), ND_DISPLAY, "object");
  const Bytes block = element(owner, MED_MEMORY, MED_SCALED, 0);
  MedElementObject o;
  ASSERT_EQ(
      med_element_from_stored(&o, 1, &kScaled, &kScaled, block.data(), uint32_t(block.size()), owner, 0), 1);
  static win::HGLOBAL kept;
  kept = win::HGLOBAL{};
  const auto keep = [](win::HGLOBAL b, int, void*) -> win::HGLOBAL {
    if (b) {
      kept = mem_dup(b);
      return win::HGLOBAL{};
    }
    win::HGLOBAL given = kept;
    kept = win::HGLOBAL{};
    return given;
  };
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.state = keep;
  ASSERT_EQ(med_object_proc(&o.head, DM_SAVE_STATE, &a), 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(bytes_of(kept), block);
  // Restored, the object takes the kept block as its own data.
  win::HGLOBAL own{};
  std::memcpy(&own, o.data, sizeof own);
  mem_free(own);
  ASSERT_EQ(med_object_proc(&o.head, DM_RESTORE_STATE, &a), 0);
  EXPECT_EQ(a.selector, 0);
  uint32_t size = 0;
  win::HGLOBAL now = med_element_data(&o.head, &size);
  EXPECT_EQ(bytes_of(now), block);
  mem_free(now);

  std::filesystem::copy_file(kData + "/media_quads.bmp", host("relinked.bmp"));
  struct Case {
    const char* file;
    int store;
    int32_t answer;
    int16_t kind;
  };
  for (const Case& c : {Case{"R:\\absent.bmp", 1, 2, MED_MEMORY}, Case{"R:\\relinked.bmp", 0, 0, MED_LINKED},
                        Case{"R:\\relinked.bmp", 1, 0, MED_RECORD}}) {
    SCOPED_TRACE(c.file);
    dobj_clear_args(&a);
    a.pointer = const_cast<char*>(c.file);
    a.selector = int16_t(c.store);
    EXPECT_EQ(med_object_proc(&o.head, MED_MSG_REPLACE, &a), c.answer);
    now = med_element_data(&o.head, &size);
    EXPECT_EQ(med_stored_kind(mem_lock(now), size), c.kind);
    mem_unlock(now);
    mem_free(now);
  }
  // The copy in the piece is shown after the file has gone.
  std::filesystem::remove(host("relinked.bmp"));
  dobj_clear_args(&a);
  a.dc = win::GetDC(stage);
  med_object_proc(&o.head, DM_DRAW_INTO, &a);
  win::ReleaseDC(stage, a.dc);
  EXPECT_EQ(differ_from(engine_test::stage_pixels(stage), kScaled,
                        engine_test::read_ppm(kData + "/media_quads.ppm"), 0, 0, 2),
            0);
  // Without a state to give, the object is erased and says why.
  dobj_clear_args(&a);
  med_object_proc(&o.head, DM_REMOVE, nullptr);
  a.state = keep;
  EXPECT_EQ(med_object_proc(&o.head, DM_RESTORE_STATE, &a), 0);
  EXPECT_EQ(a.selector, 8);
  EXPECT_TRUE(o.head.flags & DOBJ_ERASED);
}

// What the media items of an icon's picture read, with the data record each
// names (0 for other kinds).
std::vector<std::pair<RecordId, Bytes>> items_of(IconId icon) {
  struct Seen {
    IconId icon;
    std::vector<std::pair<RecordId, Bytes>> items;
  } seen{icon, {}};
  const RecordId id = nd_graphics_record(icon);
  win::HGLOBAL picture = id ? rm_get_record(id) : win::HGLOBAL{};
  if (!picture) return {};
  pig_for_each_media(
      picture, rm_id_slot(id),
      [](void* user, const uint8_t* block, uint32_t size) {
        auto* s = static_cast<Seen*>(user);
        MediaElement e;
        med_elem_init(&e, MED_ELEM_DISPLAY);
        med_elem_set_icon(&e, s->icon);
        Bytes bytes;
        RecordId record = 0;
        if (med_elem_load(&e, block, size) == 0 && e.media) {
          med_data_read_all(e.media, &bytes, MED_LINKED_LIMIT);
          record = e.media->kind == MED_RECORD ? e.media->record.id : 0;
        }
        med_elem_destroy(&e);
        s->items.emplace_back(record, bytes);
      },
      &seen);
  rm_release_record(id, 0);
  return seen.items;
}

// A display copied into the same piece or another one gets its own copy of
// each data record its media items name, so that letting go of one icon's
// picture leaves the other's media whole.
TEST_F(DisplayMediaTest, ACopiedDisplayHasItsOwnMediaRecords) {
  // As the program starts it, the picture engine serves the store's copies.
  struct Engine {
    Engine() { pig_init(); }
    ~Engine() { pig_shutdown(); }
  } engine;
  ASSERT_TRUE(nd_file_hooks().copy_picture_items);
  const IconId original = add(root(), ND_DISPLAY, "original");
  Picture p;
  record(p, kScaled, element(original, MED_RECORD, MED_SCALED, 0));
  record(p, kAsIs, element(original, MED_MEMORY, MED_AS_IS, 0));
  p.store(original);
  ASSERT_EQ(create(2, "other.q5"), 0);
  const IconId here = nd_create_icon(1, ND_DISPLAY, "copy", 0),
               there = nd_create_icon(2, ND_DISPLAY, "copy", 0);
  for (IconId copy : {here, there}) ASSERT_EQ(nd_copy_icon(original, copy, ND_COPY_DEEP | ND_COPY_MEDIA), 0);
  const auto before = items_of(original);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NE(before[0].first, 0u);
  EXPECT_EQ(before[0].second, png);
  for (IconId copy : {here, there}) {
    const auto items = items_of(copy);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].first, before[0].first);
    EXPECT_EQ(rm_id_slot(items[0].first), nd_id_file(copy));
    EXPECT_EQ(items[0].second, png);
    EXPECT_EQ(items[1].second, png);
  }
  // The original's picture let go of with its media: the copies keep theirs.
  const RecordId picture = nd_graphics_record(original);
  pig_play_stored_picture(1, original, picture);
  for (IconId copy : {here, there}) EXPECT_EQ(items_of(copy)[0].second, png) << copy;
  EXPECT_TRUE(items_of(original)[0].second.empty());
}

// A copy whose media records cannot be made fails and leaves the original's
// picture and records whole, in the same piece and in another one.
TEST_F(DisplayMediaTest, AFailedDisplayCopyLeavesTheOriginalsMedia) {
  struct Engine {
    Engine() { pig_init(); }
    ~Engine() { pig_shutdown(); }
  } engine;
  Bytes large(400000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 7 + i / 251);
  const IconId original = add(root(), ND_DISPLAY, "original");
  Picture p;
  record(p, kScaled, element(original, MED_RECORD, MED_SCALED, 0, nullptr, 0, &large));
  p.store(original);
  ASSERT_EQ(create(2, "other.q5"), 0);
  for (int file : {1, 2}) {
    SCOPED_TRACE(file);
    const IconId copy = nd_create_icon(file, ND_DISPLAY, "copy", 0);
    // Room for the picture's copy, not for its medium's.
    win::test::set_available_memory(100000);
    EXPECT_NE(nd_copy_icon(original, copy, ND_COPY_DEEP | ND_COPY_MEDIA), 0);
    win::test::clear_available_memory();
    EXPECT_EQ(nd_graphics_record(copy), 0u);
    const auto items = items_of(original);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].second, large);
    RecordInfo info{};
    EXPECT_TRUE(rm_record_info(items[0].first, &info));
  }
}

}  // namespace

namespace {

using MediaEditTest = MediaPiece<toolbox_test::ToolboxTest>;

DisplayObject* object_at(const win::RECT& r) {
  DisplayList* list = tb_edit_list();
  DisplayObject* found = nullptr;
  if (!dml_lock(list)) return nullptr;
  for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o))
    if (toolbox_test::same(obj_rect_get(o->bounds), r)) found = o;
  dml_unlock(list);
  return found;  // the list's block stays where it is while nothing is added
}

// The display editor, opened on a reopened piece, shows the items as the
// presentation does and crosses the box of the one whose file is missing;
// an item's mode and alignment are read and set through its object, and
// resizing an as-is item asks first.
TEST_F(MediaEditTest, TheEditorShowsTheItemsAndCrossesAMissingOne) {
  build();
  save_and_reopen(1, "piece.q5");
  ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  ex_flush_pending_update();
  const Pixels p = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(p, kScaled, want, 0, 0, 2), 0);
  EXPECT_EQ(differ_from(p, kCropped, want, kW - 16, kH - 12, 1), 0);
  // The missing file's box: its edges, its corners and where the diagonals cross.
  const int w = kMissing.right - kMissing.left, h = kMissing.bottom - kMissing.top;
  EXPECT_EQ(p.at(kMissing.left + w / 2, kMissing.top), 0u);
  EXPECT_EQ(p.at(kMissing.left + w / 2, kMissing.bottom - 1), 0u);
  EXPECT_EQ(p.at(kMissing.left, kMissing.top + h / 2), 0u);
  EXPECT_EQ(p.at(kMissing.right - 1, kMissing.top + h / 2), 0u);
  for (int dx : {-1, 0})
    for (int dy : {-1, 0}) EXPECT_EQ(p.at(kMissing.left + w / 2 + dx, kMissing.top + h / 2 + dy), 0u);
  EXPECT_EQ(p.at(kMissing.left + 3, kMissing.top + 2), 0u) << "a diagonal";
  EXPECT_EQ(p.at(kMissing.right - 4, kMissing.top + 2), 0u) << "the other";
  EXPECT_EQ(p.at(kMissing.left + 1, kMissing.top + 2), kWhitePx);
  EXPECT_EQ(p.at(kMissing.left + w / 2, kMissing.top + 5), kWhitePx);

  DisplayObject* missing = object_at(kMissing);
  ASSERT_NE(missing, nullptr);
  char path[300] = "x";
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = path;
  a.value2 = sizeof path;
  EXPECT_EQ(dobj_send(missing, MED_MSG_PATH, &a), 1);
  EXPECT_TRUE(std::string(path).ends_with("\\absent.png")) << path;
  MedElementFacts facts{};
  dobj_clear_args(&a);
  a.pointer = &facts;
  EXPECT_EQ(dobj_send(object_at(kScaled), MED_MSG_FACTS, &a), 1);
  EXPECT_STREQ(facts.format, "kVokCfFormat_PNG");
  EXPECT_EQ(facts.data_length, png.size());
  MediaElement element;
  dobj_clear_args(&a);
  a.pointer = &element;
  ASSERT_EQ(dobj_send(missing, MED_MSG_ELEMENT, &a), 1);
  ASSERT_TRUE(element.media);
  EXPECT_EQ(element.media->kind, MED_LINKED);
  EXPECT_EQ(element.mode, MED_SCALED);
  med_elem_destroy(&element);

  // The as-is item, aligned to the bottom right, takes its picture's size there.
  DisplayObject* as_is = object_at(kAsIs);
  ASSERT_NE(as_is, nullptr);
  EXPECT_EQ(dobj_send(as_is, MED_MSG_GET_MODE, nullptr), MED_AS_IS);
  EXPECT_EQ(dobj_send(as_is, MED_MSG_GET_ALIGNMENT, nullptr), 4);
  dobj_clear_args(&a);
  a.value2 = 9;
  EXPECT_EQ(dobj_send(as_is, MED_MSG_SET_ALIGNMENT, &a), 0) << "no such alignment";
  a.value2 = 8;
  EXPECT_EQ(dobj_send(as_is, MED_MSG_SET_ALIGNMENT, &a), 1);
  const win::RECT placed{kAsIs.right - kW, kAsIs.bottom - kH, kAsIs.right, kAsIs.bottom};
  EXPECT_TRUE(toolbox_test::same(obj_rect_get(as_is->bounds), placed));
  // Moved, nothing is asked; resized, Cancel keeps it and OK scales it.
  win::test::clear_message_boxes();
  dobj_clear_args(&a);
  a.rect = win::RECT{placed.left - 5, placed.top, placed.right - 5, placed.bottom};
  dobj_send(as_is, DM_SET_BOUNDS, &a);
  EXPECT_TRUE(win::test::message_boxes().empty());
  const win::RECT moved = a.rect, larger{moved.left, moved.top, moved.left + 2 * kW, moved.top + 2 * kH};
  win::test::answer_message_boxes({2, 1});
  a.rect = larger;
  dobj_send(as_is, DM_SET_BOUNDS, &a);
  EXPECT_TRUE(toolbox_test::same(obj_rect_get(as_is->bounds), moved));
  EXPECT_EQ(dobj_send(as_is, MED_MSG_GET_MODE, nullptr), MED_AS_IS);
  dobj_send(as_is, DM_SET_BOUNDS, &a);
  EXPECT_TRUE(toolbox_test::same(obj_rect_get(as_is->bounds), larger));
  EXPECT_EQ(dobj_send(as_is, MED_MSG_GET_MODE, nullptr), MED_SCALED);
  EXPECT_EQ(messages_numbered("You have just resized"), 2);

  // Committed (as a drag of the editor's marks the change) and run, the
  // item is scaled to its new box.
  img_mark_changed();
  ASSERT_EQ(img_commit_edit(), 1);
  ex_erase_all();
  ex_flush_pending_update();
  start();
  run();
  EXPECT_EQ(differ_from(engine_test::stage_pixels(stage), larger, want, 0, 0, 2), 0);
}

// A medium that was not there when the editor opened (a picture at a URL
// fetched while shown) arrives: the item's crossed box gives way to the
// picture once the arrival is told, not before.
TEST_F(MediaEditTest, AnItemWhoseMediumArrivesIsDrawnAgain) {
  build();
  save_and_reopen(1, "piece.q5");
  ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  ex_flush_pending_update();
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  // Off the diagonals: white in the crossed box, the picture's top-left
  // and bottom-right quarters once it is there.
  const win::POINT a{kMissing.left + 2, kMissing.top + 10}, b{kMissing.right - 3, kMissing.bottom - 10};
  const uint32_t a_want = want.at(1, 5), b_want = want.at(22, 10);
  ASSERT_NE(a_want, kWhitePx);
  ASSERT_NE(b_want, kWhitePx);
  EXPECT_EQ(engine_test::stage_pixels(stage).at(a.x, a.y), kWhitePx);
  std::filesystem::copy_file(kData + "/media_quads.png", this->host("absent.png"));
  ex_flush_pending_update();
  EXPECT_EQ(engine_test::stage_pixels(stage).at(a.x, a.y), kWhitePx) << "nothing tells the item yet";
  med_media_arrived(pictures);
  ex_flush_pending_update();
  const Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(a.x, a.y), a_want);
  EXPECT_EQ(p.at(b.x, b.y), b_want);
  EXPECT_EQ(p.at(kScaled.left + 1, kScaled.top + 1), want.at(0, 0)) << "the other items as they were";
}

// The drawing modes palette reaches the items selected: each takes the mode,
// reports it back as the selection's, gives it up to Undo, and the
// committed picture keeps it.
TEST_F(MediaEditTest, TheModesPaletteAppliesToTheSelectedItems) {
  build();
  save_and_reopen(1, "piece.q5");
  ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  const auto modes = [](DisplayList* list) {
    std::vector<int> out;
    if (!dml_lock(list)) return out;
    for (DisplayObject* o = dml_first(list); o; o = dml_next(o))
      out.push_back(reinterpret_cast<MedElementObject*>(o)->mode);
    dml_unlock(list);
    return out;
  };
  ASSERT_EQ(modes(tb_edit_list()), (std::vector<int>{0, 0, 0, 0}));
  tb_select_list(tb_edit_list(), 1);
  ShapeStyle s;
  gfx_shape_init(&s);
  s.mode = 1;
  s.fill_fg = 0x123456;
  tb_apply_attrs(TBA_MODE | TBA_FILL_COLOUR, &s, nullptr, nullptr);
  EXPECT_EQ(modes(tb_edit_list()), (std::vector<int>{1, 1, 1, 1}));
  ShapeStyle seen{};
  const uint32_t alike = tb_get_selection_attrs(TBA_MODE | TBA_FILL_COLOUR, &seen, nullptr, nullptr);
  EXPECT_TRUE(alike & TBA_MODE);
  // The style is packed: compare copies, not references to its fields.
  const int seen_mode = seen.mode;
  const uint32_t seen_fill = seen.fill_fg;
  EXPECT_EQ(seen_mode, 1);
  EXPECT_EQ(seen_fill, 0x123456u);
  tb_undo();
  EXPECT_EQ(modes(tb_edit_list()), (std::vector<int>{0, 0, 0, 0}));
  tb_undo();  // and again
  EXPECT_EQ(modes(tb_edit_list()), (std::vector<int>{1, 1, 1, 1}));
  ASSERT_EQ(img_commit_edit(), 1);

  DisplayList stored{};
  dml_init(&stored);
  ASSERT_TRUE(dml_create(&stored));
  const RecordId record = cl_display_record(pictures);
  win::HGLOBAL picture = rm_get_record(record);
  ASSERT_TRUE(picture);
  EXPECT_EQ(pig_to_display_objects(picture, rm_id_slot(record), &stored, pictures, nullptr, 0), 0);
  rm_release_record(record, 0);
  EXPECT_EQ(modes(&stored), (std::vector<int>{1, 1, 1, 1}));
  dobj_broadcast(&stored, 0, DM_REMOVE, nullptr);
  dml_free(&stored);
}

// Packaged with external media taken in, a picture's linked PNG (named in
// two letter cases by two icons) is read once into a data record both
// elements share, the PNG in a record of the piece gets its own copy, and
// the packaged piece shows the same pixels with another picture under the
// PNG's name; the piece's file is left as it was.
TEST_F(DisplayMediaTest, PackagedPiecesCarryTheirLinkedPicturesAndShowThemAlike) {
  pictures = add(root(), ND_DISPLAY, "pictures");
  Picture p;
  record(p, kAsIs, element(pictures, MED_RECORD, MED_AS_IS, 4));
  record(p, kScaled, element(pictures, MED_LINKED, MED_SCALED, 0, "media_quads.png"));
  p.store(pictures);
  after = add(root(), ND_DISPLAY, "again");
  Picture q;
  record(q, kCropped, element(after, MED_LINKED, MED_CROPPED, 8, "MEDIA_QUADS.PNG"));
  q.store(after);
  std::filesystem::copy_file(kData + "/media_quads.png", host("media_quads.png"));
  save_and_reopen(1, "piece.q5");
  const Bytes source = engine_test::read_bytes(host("piece.q5"));
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels authored = engine_test::stage_pixels(stage);
  ASSERT_EQ(differ_from(authored, kScaled, engine_test::read_ppm(kData + "/media_quads.ppm"), 0, 0, 2), 0);
  ex_stop();

  ASSERT_EQ(package_piece(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL), 0);
  ex_forget_running_values();
  EXPECT_FALSE(nd_file_is_changed(1));
  ASSERT_EQ(nd_file_close(1), 0);
  EXPECT_EQ(engine_test::read_bytes(host("piece.q5")), source);
  std::filesystem::copy_file(kData + "/display_window.png", host("media_quads.png"),
                             std::filesystem::copy_options::overwrite_existing);
  med_shown_cache_clear();
  ASSERT_EQ(reopen(1, "packaged.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  ex_set_running_file(1);

  // Every element names a data record; the linked ones the same one.
  std::vector<Bytes> blocks;
  for (IconId icon : {nd_nth_child_in(1, root(), ND_LIST_MAIN), nd_nth_child_in(2, root(), ND_LIST_MAIN)}) {
    const RecordId id = nd_graphics_record(icon);
    win::HGLOBAL pic = rm_get_record(id);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pig_for_each_media(
                  pic, 1,
                  [](void* user, const uint8_t* block, uint32_t size) {
                    static_cast<std::vector<Bytes>*>(user)->emplace_back(block, block + size);
                  },
                  &blocks),
              0);
    rm_release_record(id, 0);
  }
  ASSERT_EQ(blocks.size(), 3u);
  for (const Bytes& b : blocks)
    EXPECT_EQ(med_stored_kind(b.data(), static_cast<uint32_t>(b.size())), MED_RECORD);
  int data_records = 0;
  for (uint32_t n = 2; n < 200; ++n) {
    RecordInfo info{};
    if (rm_record_info(rm_make_id(1, n), &info) && info.type == MED_RT_DATA) ++data_records;
  }
  EXPECT_EQ(data_records, 2) << "the PNG's record and the linked file's, read once";

  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels packaged = engine_test::stage_pixels(stage);
  int differ = 0;
  for (int y = 0; y < packaged.h; ++y)
    for (int x = 0; x < packaged.w; ++x) differ += packaged.at(x, y) != authored.at(x, y);
  EXPECT_EQ(differ, 0);
}

// A display linked to a library icon whose picture links to a PNG, packaged
// with every library inside and external media taken in: the packaged icon
// holds the library's picture with the PNG in a record of its own, and
// shows as the authoring run did with the library closed and another
// picture under the PNG's name.
TEST_F(DisplayMediaTest, PackagedLibraryPicturesComeWithTheirLinkedMedia) {
  ASSERT_EQ(clib_init(), 1);
  ASSERT_EQ(create(2, "library.q5"), 0);
  const IconId library = nd_create_icon(2, ND_DISPLAY, "library pictures", 0);
  Picture p;
  record(p, kScaled, element(library, MED_LINKED, MED_SCALED, 0, "media_quads.png"));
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
  std::filesystem::copy_file(kData + "/media_quads.png", host("media_quads.png"));
  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels authored = engine_test::stage_pixels(stage);
  ASSERT_EQ(differ_from(authored, kScaled, engine_test::read_ppm(kData + "/media_quads.ppm"), 0, 0, 2), 0);
  ex_stop();
  ex_erase_all();

  ASSERT_EQ(package_piece(FLW_MODE_PACKAGE | FLW_MODE_ALL_INTERNAL | FLW_MODE_MEDIA_INTERNAL), 0);
  ex_forget_running_values();
  ASSERT_EQ(nd_file_close(1), 0);
  ASSERT_EQ(nd_file_close(2), 0);
  clib_shutdown();
  // Another picture under the linked name: only a copy taken in shows the
  // first one.
  std::filesystem::copy_file(kData + "/display_window.png", host("media_quads.png"),
                             std::filesystem::copy_options::overwrite_existing);
  med_shown_cache_clear();
  ASSERT_EQ(reopen(1, "packaged.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  ex_set_running_file(1);
  const IconId packaged = nd_nth_child_in(1, root(), ND_LIST_MAIN);
  EXPECT_EQ(nd_library_link(packaged), 0) << "the library's content is the icon's own";

  start();
  run();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  int differ = 0;
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x) differ += shown.at(x, y) != authored.at(x, y);
  EXPECT_EQ(differ, 0);
}

// A picture's linked file that changes between sizing and writing fails
// the packaging with 5006 and leaves the piece as it was.
TEST_F(DisplayMediaTest, APictureFileChangedWhilePackagingFailsIt) {
  pictures = add(root(), ND_DISPLAY, "pictures");
  Picture p;
  record(p, kScaled, element(pictures, MED_LINKED, MED_SCALED, 0, "media_quads.png"));
  p.store(pictures);
  std::filesystem::copy_file(kData + "/media_quads.png", host("media_quads.png"));
  save_and_reopen(1, "piece.q5");
  const Bytes source = engine_test::read_bytes(host("piece.q5"));
  static std::filesystem::path png;
  png = host("media_quads.png");
  flw_progress_hooks().fail_phase = [](int phase) {
    if (phase == 7396)
      std::filesystem::copy_file(kData + "/display_window.png", png,
                                 std::filesystem::copy_options::overwrite_existing);
    return 0;
  };
  const int r = package_piece(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL);
  flw_progress_hooks().fail_phase = nullptr;
  EXPECT_EQ(r, 5006);
  EXPECT_FALSE(nd_file_is_changed(1));
  ASSERT_EQ(nd_file_close(1), 0);
  EXPECT_EQ(engine_test::read_bytes(host("piece.q5")), source);
}

// A tenth of a second of 16-bit mono samples at 11,025 Hz, as a wave file.
void write_wave(const std::string& path) {
  Bytes samples(2205);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 2 ? (i * 5) % 64 : i);
  std::string h = "RIFF";
  auto le = [&h](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  le(36 + static_cast<uint32_t>(samples.size()), 4);
  h += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(1, 2);
  le(11025, 4);
  le(22050, 4);
  le(2, 2);
  le(16, 2);
  h += "data";
  le(static_cast<uint32_t>(samples.size()), 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << h;
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

// A 4 x 4 bitmap of 256 colours, none of them the file's, drawn at three
// times its size and, cropped to its right half, at its own size.
void store_own_palette_bitmap(IconId icon) {
  DibHeader hd{};
  hd.size = 40;
  hd.width = 4;
  hd.height = 4;
  hd.planes = 1;
  hd.bit_count = 8;
  hd.colors_used = 256;
  hd.image_size = 16;
  Bytes b(40 + 4 * 256 + 16, 0);
  std::memcpy(b.data(), &hd, 40);
  for (int i = 0; i < 256; ++i) {
    b[40 + 4 * i] = static_cast<uint8_t>(i * 3 + 1);
    b[40 + 4 * i + 1] = static_cast<uint8_t>(200 - i / 2);
    b[40 + 4 * i + 2] = static_cast<uint8_t>(i * 5 + 3);
  }
  for (int k = 0; k < 16; ++k) b[40 + 4 * 256 + k] = static_cast<uint8_t>(k * 17);
  Picture q;
  win::HGLOBAL h = mem_new_copy(b.data(), static_cast<uint32_t>(b.size()));
  const win::RECT whole{0, 0, 4, 4}, stretched{20, 60, 32, 72}, half{2, 0, 4, 4}, cropped{60, 60, 62, 64};
  pig_set_mode(&q.r.c, 0);
  EXPECT_EQ(pig_record_bitmap_inline(&q.r.c, h, nullptr, &whole, &stretched), 0);
  EXPECT_EQ(pig_record_bitmap_inline(&q.r.c, h, nullptr, &half, &cropped), 0);
  mem_free(h);
  q.store(icon);
}

// Icons linked into two libraries (one marked internal to the piece, the
// other not): sounds whose locations are library variables (one named as
// a variable of the piece in other letter case, one new with its value),
// a picture linking a PNG, and an 8-bit bitmap with its own palette drawn
// stretched and cropped. Packaged with every library inside and external
// media taken in, the piece runs alone, with the libraries gone and
// another picture under the PNG's name (the sounds, found by variables,
// still read the wave file beside the piece): the same icons in the same
// order, the same samples and the same pixels as the authoring run.
struct TwoLibraryRunTest : DisplayMediaTest {
  void SetUp() override {
    DisplayMediaTest::SetUp();
    ASSERT_EQ(clib_init(), 1);
    host_run.start_viewer(Q5_VIEWER_P32);
    ex_task_set_function(EXT_SOUND, ex_sound_task);
    ex_sound_init();
    win::test::wave_record(true);
  }
  void TearDown() override {
    exsound_shutdown();
    win::test::wave_record(false);
    win::test::wave_clear_recording();
    DisplayMediaTest::TearDown();
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const std::string& line : trace) {
      if (line.rfind("enter ", 0) != 0) continue;
      char title[ND_TITLE_MAX] = "";
      nd_get_title(nd_make_id(1, static_cast<uint32_t>(std::stoul(line.substr(6)))), title, sizeof title);
      out.push_back(title);
    }
    return out;
  }
  // Idle passes with the clock moving, until the run ends.
  void play() {
    win::test::wave_clear_recording();
    start();
    for (int i = 0; i < 3000 && !ex_kernel_ended(); ++i) {
      win::test::advance_tick(10);
      ex_idle_pass(TASK_ALL_KINDS);
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
    ex_flush_pending_update();
  }
};

TEST_F(TwoLibraryRunTest, APiecePackagedFromTwoLibrariesRunsAsTheAuthorsRunDid) {
  ASSERT_EQ(create(2, "one.q5l", RM_SIG_LIBRARY), 0);
  ASSERT_EQ(create(3, "two.q5l", RM_SIG_LIBRARY), 0);
  nd_file_set_library(2, true);
  nd_file_set_library(3, true);
  // Library one: two sounds, found through its variables, and the PNG.
  ASSERT_EQ(ut_create_variable(nd_make_id(2, 0), "WHERE", nullptr, nullptr), 1);
  ExprValue clip;
  ev_init_value(&clip);
  ev_set_string(&clip, "R:\\tone.wav");
  ASSERT_EQ(ut_create_variable(nd_make_id(2, 0), "Clip", &clip, nullptr), 2);
  ev_free_value(&clip);
  const IconId by_where = nd_create_icon(2, ND_SOUND, "by where", 0);
  engine_test::watch(by_where, MED_SOUND_TAG_LOCATION, "WHERE");
  const IconId by_clip = nd_create_icon(2, ND_SOUND, "by clip", 0);
  engine_test::watch(by_clip, MED_SOUND_TAG_LOCATION, "Clip");
  // Icons whose code names something are marked so, as the editors mark them.
  for (IconId i : {by_where, by_clip}) nd_set_attr(i, 2, 1);
  const IconId png_icon = nd_create_icon(2, ND_DISPLAY, "png", 0);
  Picture p;
  record(p, kScaled, element(png_icon, MED_LINKED, MED_SCALED, 0, "media_quads.png"));
  p.store(png_icon);
  // Library two: the bitmap.
  const IconId bitmap_icon = nd_create_icon(3, ND_DISPLAY, "bitmap", 0);
  store_own_palette_bitmap(bitmap_icon);
  const int one = cl_new_entry(0, 2, nullptr);
  const int two = cl_new_entry(0, 3, nullptr);
  cl_entry_set_flag(one, CL_INTERNAL_TO_PIECE, 1);
  auto link_to = [&](int entry, IconId target, const char* title) {
    LibraryLink l;
    l.flags = CLIB_LINK_RESOLVED;
    l.library = static_cast<uint16_t>(entry);
    l.icon = static_cast<uint16_t>(nd_id_number(target));
    l.type = static_cast<uint16_t>(nd_icon_type(target));
    const int link = clib_add_link(1, l, title);
    EXPECT_GT(link, 0) << title;
    const IconId icon = add(root(), static_cast<int16_t>(nd_icon_type(target)), title);
    nd_set_library_link(icon, static_cast<uint16_t>(link));
  };
  // The piece's variables come first, so that a library number read as
  // the piece's finds the wrong one.
  declare("pad");
  declare("where");
  add(root(), ND_CALC, "start", "where := \"R:\\\\TONE.WAV\"");
  link_to(one, by_where, "sound by where");
  link_to(one, by_clip, "sound by clip");
  link_to(one, png_icon, "linked png");
  link_to(two, bitmap_icon, "linked bitmap");
  write_wave(host("tone.wav"));
  std::filesystem::copy_file(kData + "/media_quads.png", host("media_quads.png"));
  // Packaging saves the libraries first, as the author's changes are.
  ASSERT_EQ(nd_file_save(2, 0), 0);
  ASSERT_EQ(nd_file_save(3, 0), 0);

  play();
  ASSERT_TRUE(ex_kernel_ended());
  const std::vector<std::string> authored_trace = titles();
  EXPECT_EQ(authored_trace, (std::vector<std::string>{"", "start", "sound by where", "sound by clip",
                                                      "linked png", "linked bitmap"}));
  const Pixels authored = engine_test::stage_pixels(stage);
  const std::vector<int16_t> heard = win::test::wave_recording();
  // Both sounds in full: 44,100 output frames a second, two channels.
  EXPECT_GE(heard.size(), 2u * 2 * 4410);
  ASSERT_EQ(differ_from(authored, kScaled, engine_test::read_ppm(kData + "/media_quads.ppm"), 0, 0, 2), 0);
  EXPECT_GT(ink_in(authored, {20, 60, 32, 72}), 100) << "the stretched bitmap is drawn";
  EXPECT_EQ(ink_in(authored, {60, 60, 62, 64}), 8) << "the cropped bitmap is drawn";
  ex_stop();
  ex_erase_all();

  ASSERT_EQ(package_piece(FLW_MODE_PACKAGE | FLW_MODE_ALL_INTERNAL | FLW_MODE_MEDIA_INTERNAL), 0);
  ex_forget_running_values();
  ASSERT_EQ(nd_file_close(1), 0);
  ASSERT_EQ(nd_file_close(2), 0);
  ASSERT_EQ(nd_file_close(3), 0);
  clib_shutdown();
  for (const char* gone : {"one.q5l", "two.q5l"}) std::filesystem::remove(host(gone));
  std::filesystem::copy_file(kData + "/display_window.png", host("media_quads.png"),
                             std::filesystem::copy_options::overwrite_existing);
  med_shown_cache_clear();
  ASSERT_EQ(reopen(1, "packaged.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  ex_set_running_file(1);
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i))
    EXPECT_EQ(nd_library_link(i), 0) << "every icon holds its library's content";
  // WHERE is the piece's where; Clip came in as a third variable.
  EXPECT_EQ(ut_lookup_name(nd_make_id(1, 0), "WHERE"), 2);
  char third[UT_NAME_MAX + 1] = "";
  ut_stored_name(nd_make_id(1, 0), 3, third, sizeof third);
  EXPECT_STREQ(third, "Clip");

  play();
  ASSERT_TRUE(ex_kernel_ended());
  EXPECT_EQ(titles(), authored_trace);
  EXPECT_TRUE(win::test::wave_recording() == heard) << "the same samples";
  const Pixels shown = engine_test::stage_pixels(stage);
  ASSERT_EQ(shown.rgb.size(), authored.rgb.size());
  int differ = 0;
  for (size_t i = 0; i < shown.rgb.size(); ++i) differ += shown.rgb[i] != authored.rgb[i];
  EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// Blocks put on the clipboard in order, as another program puts them.
void put_on_clipboard(const std::vector<std::pair<uint32_t, win::HGLOBAL>>& blocks) {
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  for (const auto& [format, h] : blocks) win::SetClipboardData(format, h);
  win::CloseClipboard();
}
win::HGLOBAL block_of(const void* data, size_t size) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, uint32_t(size));
  std::memcpy(win::GlobalLock(h), data, size);
  win::GlobalUnlock(h);
  return h;
}

// Another program's bitmap, metafile picture and rich text pasted into the
// display open for editing, one after the other at their points (each
// import stores the display and opens it again); saved, reopened and run
// by idle steps, the presentation shows the bitmap's pixels as ImageMagick
// wrote them, the metafile at the size its extent gives and, after them,
// the text's words from its point on.
TEST_F(MediaEditTest, ClipboardMediaRunsAfterAReopen) {
  std::filesystem::copy_file(Q5_VIEWER_P32, host_run.host_dir / "MORXS" / "Lumisrv.p32");
  vok_host_stop();
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  ASSERT_TRUE(dlg_register_classes(win::GetModuleHandleA(nullptr)));
  const bool own_styles = !ts_table_exists(1);
  if (own_styles) {
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
  }
  ASSERT_EQ(rtf_load_words(), 1);
  struct Cleanup {
    bool styles;
    ~Cleanup() {
      win::test::set_idle_hook(nullptr);
      if (win::OpenClipboard(win::HWND())) {
        win::EmptyClipboard();
        win::CloseClipboard();
      }
      rtf_free_words();
      for (const char* name : {DLG_CLASS, DLG_MODAL_CLASS, DLG_WOID_CLASS})
        win::UnregisterClassA(name, win::GetModuleHandleA(nullptr));
      if (styles) {
        ts_close_table(1);
        txtstyle_shutdown();
      }
      medfmt_shutdown();
      vok_host_stop();
    }
  } cleanup{own_styles};
  pictures = add(root(), ND_DISPLAY, "pasted");
  Picture().store(pictures);
  ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  ImportContext c;

  // The bitmap: ImageMagick's BMP file without its file header.
  const Bytes bmp = engine_test::read_bytes(kData + "/media_quads.bmp");
  ASSERT_GT(bmp.size(), 54u);
  put_on_clipboard({{win::CF_DIB, block_of(bmp.data() + 14, bmp.size() - 14)}});
  const win::POINT bitmap_at{10, 10};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &bitmap_at, 0, 0), 0);

  // A metafile picture filled red, whose extent of 2538 x 1269 hundredths
  // of a millimetre makes a picture of 96 x 48 pixels.
  const win::HDC rec = win::CreateMetaFileA(nullptr);
  const win::HBRUSH red = win::CreateSolidBrush(0x0000FF);
  win::SelectObject(rec, red);
  win::SelectObject(rec, win::GetStockObject(win::NULL_PEN));
  win::Rectangle(rec, 0, 0, 2539, 1270);
  win::HGLOBAL mfp = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, sizeof(win::METAFILEPICT));
  auto* mp = static_cast<win::METAFILEPICT*>(win::GlobalLock(mfp));
  mp->mm = 8;
  mp->xExt = 2538;
  mp->yExt = 1269;
  mp->hMF = win::CloseMetaFile(rec);
  win::GlobalUnlock(mfp);
  win::DeleteObject(red);
  put_on_clipboard({{win::CF_METAFILEPICT, mfp}});
  const win::POINT metafile_at{100, 10};
  // A metafile alone is no category of its own: the format is asked for.
  ASSERT_EQ(med_import_clipboard_media(&c, false, &metafile_at, 0, 0), MED_ERR_NO_BRANCH);
  ASSERT_EQ(med_import_clipboard_media(&c, false, &metafile_at, MED_CAT_IMAGE, med_known_formats().metafile),
            0);

  // Rich text, after the pictures; the author takes the RTF Import dialog's choice with OK.
  const std::string rich = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Pasted {\\b words} here\\par}";
  put_on_clipboard(
      {{win::RegisterClipboardFormatA("Rich Text Format"), block_of(rich.data(), rich.size() + 1)}});
  int idle = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (++idle % 3 == 0) win::test::key_press(win::VK_RETURN);
    return idle < 200;
  });
  const win::POINT text_at{10, 100};
  ASSERT_EQ(med_import_clipboard_media(&c, false, &text_at, 0, 0), 0);
  win::test::set_idle_hook(nullptr);
  ASSERT_EQ(img_commit_edit(), 1);

  save_and_reopen(1, "piece.q5");
  start();
  for (int i = 0; i < 400 && !ex_kernel_ended(); ++i) {
    ex_idle_pass(TASK_ALL_KINDS);
    step();
  }
  ex_flush_pending_update();
  ASSERT_TRUE(ex_kernel_ended());
  const Pixels shown = engine_test::stage_pixels(stage);
  const Pixels want = engine_test::read_ppm(kData + "/media_quads.ppm");
  EXPECT_EQ(differ_from(shown, {10, 10, 10 + kW, 10 + kH}, want, 0, 0, 1), 0);
  EXPECT_EQ(ink_in(shown, {10 + kW, 10, 100, 100}), 0) << "beside the bitmap";
  // The metafile: red over its 96 x 48 pixels, nothing past them.
  int reds = 0;
  for (int y = 10; y < 58; ++y)
    for (int x = 100; x < 196; ++x) reds += shown.at(x, y) == 0xFF0000u;
  EXPECT_GE(reds, 94 * 46);
  EXPECT_EQ(ink_in(shown, {198, 10, 260, 60}), 0) << "right of the metafile";
  EXPECT_EQ(ink_in(shown, {100, 60, 200, 98}), 0) << "below it";
  // The words, from the point on: a line of text.
  win::RECT ink{shown.w, shown.h, -1, -1};
  for (int y = 100; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x)
      if (shown.at(x, y) != kWhitePx) {
        ink.left = std::min<int>(ink.left, x);
        ink.top = std::min<int>(ink.top, y);
        ink.right = std::max<int>(ink.right, x + 1);
        ink.bottom = std::max<int>(ink.bottom, y + 1);
      }
  ASSERT_GE(ink.right, 0) << "the text shows";
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 100);
  EXPECT_GT(ink.right - ink.left, 60) << "three words on one line";
  EXPECT_LT(ink.bottom - ink.top, 40);
}

}  // namespace
