// Media import: the category tables and fits, fitting a picture into a
// box, the category of files, and files imported into icons and into a map
// window at the paste hand, with the failures that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../display/dib_test_util.h"
#include "../display/display_test_util.h"
#include "../display/pig_test_util.h"
#include "../shell/map_test_util.h"
#include "components/viewer/vwmedia.h"
#include "dialogs/dlgans.h"
#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/color_w.h"
#include "display/pigdraw.h"
#include "display/pigfmt.h"
#include "expr/ev_extrn.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/cldisp.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "frame/wnd_w.h"
#include "host/running_host.h"
#include "host/vokfdata.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "host/xtoolreg.h"
#include "importers/flic/flicdec.h"
#include "importers/flicgen.h"
#include "media/impdlg.h"
#include "media/impdll.h"
#include "media/impview.h"
#include "media/medclip.h"
#include "media/meddata.h"
#include "media/meddrop.h"
#include "media/medelem.h"
#include "media/medimp.h"
#include "media/medobj.h"
#include "media/medsound.h"
#include "media/mvicon.h"
#include "media/sndhead.h"
#include "media/xmodrv.h"
#include "media_test_util.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/menustat.h"
#include "shell/stdfil_w.h"
#include "store/ans.h"
#include "store/chunk.h"
#include "store/iconprop.h"
#include "store/ndchunk.h"
#include "store/ndlib.h"
#include "store/record.h"
#include "store/rm_internal.h"
#include "store/tag.h"
#include "store/title.h"
#include "text/ed.h"
#include "text/edpack.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "toolbox/pending.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

TEST(ImportTables, TypesCategoriesAndFits) {
  struct Case {
    uint32_t category;
    int16_t type_made;
    bool display, sound, movie, calc;
  } cases[] = {
      {MED_CAT_IMAGE, ND_DISPLAY, true, false, false, false},
      {MED_CAT_SOUND, ND_SOUND, false, true, false, false},
      {MED_CAT_MOVIE, ND_MOVIE, false, false, true, false},
      {MED_CAT_TEXT, ND_DISPLAY, true, false, false, false},
      {MED_CAT_VECTOR, ND_DISPLAY, true, false, false, false},
      {MED_CAT_OLE, ND_DISPLAY, true, false, false, false},
      {MED_CAT_IMAGE | MED_CAT_SEVERAL, ND_DISPLAY, true, false, false, false},
      {MED_CAT_IMAGE | MED_CAT_SOUND, ND_DISPLAY, false, false, false, false},  // never fits anything
      {MED_CAT_SOUND | MED_CAT_SEVERAL, ND_SOUND, false, false, false, false},
      {MED_CAT_SEVERAL, 0, false, false, false, false},
      {MED_CAT_UNKNOWN, 0, false, false, false, false},
      {0, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(med_icon_type_for_category(c.category), c.type_made);
    EXPECT_EQ(med_category_fits_type(c.category, ND_DISPLAY), c.display);
    EXPECT_EQ(med_category_fits_type(c.category, ND_INTERACTION), c.display);
    EXPECT_EQ(med_category_fits_type(c.category, ND_SOUND), c.sound);
    EXPECT_EQ(med_category_fits_type(c.category, ND_MOVIE), c.movie);
    EXPECT_EQ(med_category_fits_type(c.category, ND_CALC), c.calc);
  }
  EXPECT_EQ(med_categories_for_icon_type(ND_DISPLAY), 281u);
  EXPECT_EQ(med_categories_for_icon_type(ND_INTERACTION), 281u);
  EXPECT_EQ(med_categories_for_icon_type(ND_MOVIE), 4u);
  EXPECT_EQ(med_categories_for_icon_type(ND_SOUND), 2u);
  EXPECT_EQ(med_categories_for_icon_type(ND_MAP), 0u);
}

TEST(ImportTables, FitRectCentresOrShrinks) {
  struct Case {
    win::RECT in;
    int answer;
    win::RECT out;
  } cases[] = {
      {{0, 0, 40, 20}, 0, {40, 60, 80, 80}},      // smaller: centred unscaled
      {{0, 0, 200, 50}, 1, {10, 57, 110, 82}},    // twice as wide: the box width
      {{5, 5, 45, 405}, 1, {55, 20, 65, 120}},    // too tall: the box height
      {{0, 0, 100, 100}, 0, {10, 20, 110, 120}},  // exactly the box
      {{0, 0, 41, 21}, 0, {39, 59, 80, 80}},      // odd halves round down
  };
  for (const Case& c : cases) {
    win::RECT r = c.in;
    EXPECT_EQ(med_fit_rect(&r, 10, 20, 100, 100), c.answer);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

const uint8_t kDot[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                        0xDA, 0x63, 0x64, 0x60, 0xF8, 0x5F, 0x0F, 0x00, 0x02, 0x87, 0x01, 0x80, 0xEB, 0x47,
                        0xBA, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A 16-bit mono wave file of `n` samples at 11025 Hz.
std::string wave(uint32_t n, int seed) {
  std::string s(44 + 2 * n, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  std::memcpy(p, "RIFF", 4);
  le_put32(p + 4, 36 + 2 * n);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  le_put32(p + 16, 16);
  le_put16(p + 20, 1);
  le_put16(p + 22, 1);
  le_put32(p + 24, 11025);
  le_put32(p + 28, 22050);
  le_put16(p + 32, 2);
  le_put16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  le_put32(p + 40, 2 * n);
  for (uint32_t i = 0; i < n; ++i) le_put16(p + 44 + 2 * i, uint16_t(i * 37 + seed));
  return s;
}

struct ImportTest : map_test::MapPiece, host_test::RunningHost {
  IpropHooks saved;
  win::HWND main_{};
  void SetUp() override {
    // The language's tables are made at their first use and kept for the
    // program's life: have them before the fixture counts memory blocks.
    static const bool compiled_once = [] {
      list_tables_init();
      sysfunc_table_init();
      sysvar_table_init();
      sysvar_lookup("IconID");
      win::HGLOBAL code{};
      int position = 0, length = 0;
      ev_compile(0, "Beep()", &code, nullptr, 1, '.', ',', 0, &position, &length);
      if (code) mem_free(code);
      return true;
    }();
    (void)compiled_once;
    MapPiece::SetUp();
    saved = iprop_hooks();
    ev_install_store_hooks();
    start();
    fs::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
    fs::create_directories(host_dir / "prog");
    fs::copy_file(Q5_XMO_TEST_DRIVER, host_dir / "prog" / "tstmovie.xmo");
    win::test::set_program_path((host_dir / "prog" / "q5w32").c_str());
    xmo_free_table();
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    win::test::set_screen(1024, 768);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ImportMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "ImportMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(cb_startup(), 1);
    mark_reset();
    cmd_forget_undo();
  }
  void TearDown() override {
    cmd_forget_undo();
    cb_drop_caches();
    // Undo's Cut leaves the icons on the clipboard.
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    xmo_free_table();
    medfmt_shutdown();
    win::test::set_program_path(nullptr);
    stop();
    iprop_hooks() = saved;
    MapPiece::TearDown();
  }
  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream(host_dir / name, std::ios::binary) << bytes;
    return host_test::win_path(host_dir / name);
  }
  std::string png() { return file("dot.png", std::string(reinterpret_cast<const char*>(kDot), sizeof kDot)); }
  struct Path {
    FilePath* p = nullptr;
    explicit Path(const std::string& text) { EXPECT_EQ(fsp_new_from_text(text.c_str(), &p), 0); }
    ~Path() { fsp_free(p); }
  };
  int import(IconId icon, const std::string& path, uint16_t options = 0, uint32_t category = 0,
             bool centre = false) {
    Path p(path);
    ImportContext c;
    ImportRequest q;
    q.path = p.p;
    q.icon = icon;
    q.options = options;
    q.category = category;
    q.centre = centre;
    return med_import_file(&c, &q);
  }
  static std::vector<uint8_t> block(IconId icon, int16_t tag) {
    std::vector<uint8_t> b(nd_get_len(icon, tag));
    if (!b.empty()) nd_get_block(icon, tag, b.data(), uint16_t(b.size()));
    return b;
  }
  // The bytes of the media of each element kept in the icon's display
  // picture: media items are found by their code and a length that fits.
  static std::vector<std::string> stored_media(IconId icon) {
    std::vector<std::string> out;
    const RecordId id = cl_display_record(icon);
    win::HGLOBAL h = id ? rm_get_record(id) : win::HGLOBAL{};
    if (!h) return out;
    const auto* bytes = static_cast<const uint8_t*>(mem_lock(h));
    const std::vector<uint8_t> picture(bytes, bytes + mem_get_size(h));
    mem_unlock(h);
    rm_release_record(id, 0);
    for (size_t i = 0; i + 6 <= picture.size(); ++i) {
      if (le_get16(picture.data() + i) != PIG_MEDIA) continue;
      const uint32_t length = le_get32(picture.data() + i + 2);
      if (length < uint32_t(PIG_MEDIA_HEAD) || i + length > picture.size()) continue;
      MediaElement e;
      med_elem_init(&e);
      med_elem_set_icon(&e, icon);
      VokInterface* s = nullptr;
      if (med_elem_load(&e, picture.data() + i + PIG_MEDIA_HEAD, length - PIG_MEDIA_HEAD) == 0 && e.media &&
          med_data_open_stream(e.media, &s) == 0) {
        const media_test::Bytes b = media_test::read_all(s);
        out.emplace_back(b.begin(), b.end());
        vok_unk_release(s);
      }
      med_elem_destroy(&e);
      i += length - 1;
    }
    return out;
  }
  // The record numbers the bitmap-record items of the icon's picture name.
  static std::vector<uint32_t> bitmap_records(IconId icon) {
    std::vector<uint32_t> out;
    const RecordId id = cl_display_record(icon);
    win::HGLOBAL h = id ? rm_get_record(id) : win::HGLOBAL{};
    if (!h) return out;
    win::HGLOBAL copy = mem_dup(h);
    rm_release_record(id, 0);
    std::vector<pig_test::Seen> seen;
    EXPECT_EQ(pig_test::trace(copy, &seen, nd_id_file(icon)), 0);
    mem_free(copy);
    for (const pig_test::Seen& i : seen)
      if (i.opcode == PIG_BITMAP_RECORD) out.push_back(le_get32(i.item.data() + 10));
    return out;
  }
  // A point inside the icon's symbol in the map window, in client terms.
  static win::POINT on_icon(win::HWND w, IconId icon) {
    for (int dy = 0; dy < 60; ++dy)
      for (int dx = 0; dx < 60; ++dx)
        if (map_icon_at_point(w, map_icon_x(icon) + dx, map_icon_y(icon) + dy) == icon)
          return {map_icon_x(icon) + dx, map_icon_y(icon) + dy};
    ADD_FAILURE() << "no point on the icon";
    return {};
  }
  // The media items of the icon's display picture: their data lengths.
  static int media_items(IconId icon) {
    const RecordId id = cl_display_record(icon);
    if (!id) return 0;
    win::HGLOBAL h = rm_get_record(id);
    if (!h) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    const uint32_t n = mem_get_size(h);
    int count = 0;
    // Items are not walked here: the 46-byte media head follows its code.
    for (uint32_t i = 0; i + 2 <= n; ++i)
      if (le_get16(p + i) == PIG_MEDIA) ++count;
    mem_unlock(h);
    rm_release_record(id, 0);
    return count;
  }
};

TEST_F(ImportTest, FilesOfEachCategory) {
  struct Case {
    std::string path;
    uint32_t mask, category;
  } cases[] = {
      {png(), 31, MED_CAT_IMAGE},
      {png(), MED_CAT_SOUND, MED_CAT_UNKNOWN},
      {file("tone.wav", wave(100, 1)), 31, MED_CAT_SOUND},
      {"C:\\clips\\walk.tmv", 31, MED_CAT_MOVIE},
      {"C:\\clips\\walk.tmv", MED_CAT_IMAGE, MED_CAT_UNKNOWN},
      {file("notes.xyz", "nothing"), 31, MED_CAT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " under " + std::to_string(c.mask));
    Path p(c.path);
    uint32_t got = 0;
    ASSERT_EQ(med_file_category(c.mask, p.p, &got), 0);
    EXPECT_EQ(got, c.category);
  }
}

// With importer libraries beside the program, the files they read are of
// their category, and others are not: a FLIC imported into a movie icon
// becomes its frame movie, the dialog's first option making black
// transparent.
TEST_F(ImportTest, FilesOfTheImporterLibrariesBecomeTheirMedia) {
  fs::copy_file(fs::path(Q5_PROGRAM_DIR) / "Q5FLCF32.imm", host_dir / "prog" / "Q5FLCF32.imm");
  fs::copy_file(fs::path(Q5_FIXIMP_DIR) / "fixbmp.imp", host_dir / "prog" / "fixbmp.imp");
  flicgen::Movie flc;
  flc.width = 8;
  flc.height = 6;
  flc.frame({flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(1)}})),
             flicgen::sub(FLIC_BRUN, flicgen::brun(flicgen::picture(8, 6, 0), 8, 6))});
  flc.frame({flicgen::sub(FLIC_BRUN, flicgen::brun(flicgen::picture(8, 6, 1), 8, 6))});
  const flicgen::Bytes bytes = flc.bytes();
  const std::string walk = file("walk.flc", std::string(bytes.begin(), bytes.end()));
  const struct {
    std::string path;
    uint32_t category;
  } cases[] = {
      {walk, MED_CAT_MOVIE},
      {file("shot.tpc", "PIC"), MED_CAT_IMAGE},
      {file("notes.xyz", "nothing"), MED_CAT_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Path p(c.path);
    uint32_t got = 0;
    ASSERT_EQ(med_file_category(31, p.p, &got), 0);
    EXPECT_EQ(got, c.category);
  }
  const IconId movie = add(map, ND_MOVIE, "walk");
  ASSERT_EQ(import(movie, walk, 1), 0);
  const std::vector<uint8_t> record = block(movie, MV_TAG_FRAMES);
  ASSERT_EQ(record.size(), 46u);
  EXPECT_EQ(record[2], 2) << "two frames";
  EXPECT_EQ(nd_get_len(movie, MV_TAG_DRIVER), 0);
  EXPECT_EQ(nd_get_attr(movie, MV_ATTR_TRANSPARENT), 1);
  EXPECT_EQ(block(movie, MV_TAG_POSITION).size(), 4u);
}

TEST_F(ImportTest, EachIconTypeTakesItsOwnCategoryOnly) {
  const std::string tone = file("tone.wav", wave(5000, 3));
  const IconId display = add(map, ND_DISPLAY, "d");
  const IconId sound = add(map, ND_SOUND, "s");
  const IconId movie = add(map, ND_MOVIE, "m");
  const IconId calc = add(map, ND_CALC, "c");
  EXPECT_EQ(import(display, tone), MED_ERR_DOES_NOT_FIT);
  EXPECT_EQ(import(sound, png()), MED_ERR_DOES_NOT_FIT);
  EXPECT_EQ(import(calc, png()), MED_ERR_DOES_NOT_FIT);
  EXPECT_EQ(import(movie, tone), MED_ERR_DOES_NOT_FIT);
  EXPECT_EQ(import(display, png(), 0, MED_CAT_IMAGE | MED_CAT_SOUND), MED_ERR_DOES_NOT_FIT);
  EXPECT_EQ(import(display, png(), 0, MED_CAT_OLE), MED_ERR_OLE_REFUSED);
  EXPECT_EQ(media_items(display), 0);
  EXPECT_EQ(nd_get_len(sound, SND_TAG_HEADER), 0);
  // An icon linked to a library icon takes nothing.
  nd_set_library_link(display, 3);
  EXPECT_FALSE(med_category_fits_icon(MED_CAT_IMAGE, display));
  nd_set_library_link(display, 0);
  EXPECT_FALSE(med_category_fits_icon(MED_CAT_IMAGE, 0));
}

// A stored picture becomes a media item of the display's picture holding a
// record of the file's bytes; a second one is added behind it.
TEST_F(ImportTest, APictureGoesIntoTheDisplaysPicture) {
  const IconId display = add(map, ND_DISPLAY, "d");
  ASSERT_EQ(import(display, png()), 0);
  EXPECT_EQ(media_items(display), 1);
  EXPECT_FALSE(nd_media_is_linked(display));
  ASSERT_EQ(import(display, png()), 0);
  EXPECT_EQ(media_items(display), 2);
  // Linked: the file's path is kept as the icon's location and the icon is
  // marked as keeping media outside.
  const IconId linked = add(map, ND_DISPLAY, "l");
  ASSERT_EQ(import(linked, png(), MED_IMPORT_LINK), 0);
  EXPECT_EQ(media_items(linked), 1);
  EXPECT_GT(nd_get_len(linked, MV_TAG_LOCATION), 0);
  EXPECT_TRUE(nd_media_is_linked(linked));
  // A file that cannot be read adds nothing.
  EXPECT_NE(import(display, host_test::win_path(host_dir / "gone.png"), 0, MED_CAT_IMAGE), 0);
  EXPECT_EQ(media_items(display), 2);
  // The display open for editing takes nothing: its editor writes its own
  // objects over the stored picture.
  static IconId open;
  open = display;
  tb_editor_hooks().open_icon = [] { return open; };
  EXPECT_EQ(import(display, png()), MED_ERR_PLACE);
  EXPECT_EQ(media_items(display), 2);
  EXPECT_EQ(import(linked, png()), 0) << "another display still takes pictures";
  tb_editor_hooks() = {};
}

// A picture that names bitmap records keeps naming the same ones: an
// import stores no second copy of them.
TEST_F(ImportTest, AnImportLeavesTheDisplaysBitmapRecordsWhereTheyAre) {
  const IconId display = add(map, ND_DISPLAY, "d");
  std::vector<std::vector<win::COLORREF>> rows(84, std::vector<win::COLORREF>(16, 0xFFFFFF));
  rows[40][8] = 0x123456;
  win::HGLOBAL bitmap = display_test::rgb_block(rows);
  const win::RECT src{0, 0, 16, 84};
  pig_test::Recorder r(nd_id_file(display));
  pig_set_mode(&r.c, 1);
  ASSERT_EQ(pig_record_bitmap(&r.c, bitmap, win::HGLOBAL(), &src, &src), 0);
  mem_free(bitmap);
  win::HGLOBAL picture = r.close();
  const RecordId id = nd_new_graphics_record(display);
  ASSERT_TRUE(id);
  ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
  rm_release_record(id, 0);
  const std::vector<uint32_t> before = bitmap_records(display);
  ASSERT_EQ(before.size(), 1u);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(import(display, png()), 0);
  EXPECT_EQ(media_items(display), 2);
  EXPECT_EQ(bitmap_records(display), before);
  RecordInfo info{};
  ASSERT_TRUE(rm_record_info(rm_make_id(nd_id_file(display), before[0]), &info));
  EXPECT_EQ(info.type, PIG_BITMAP_RECORD_TYPE);
}

// A stored sound is the header the player reads and the samples in
// chunks; a new one replaces it whole, and the sound plays from the icon.
TEST_F(ImportTest, ASoundReplacesTheOldOneOnlyWhenTheNewOneIsIn) {
  const IconId sound = add(map, ND_SOUND, "s");
  // A location left from an earlier linked sound, and another tag of the range.
  ASSERT_EQ(mv_store_file_location(sound, 1700, "C:\\old.wav"), 0);
  ASSERT_EQ(nd_put_block(sound, 1750, "x", 1), 0);
  ASSERT_EQ(import(sound, file("one.wav", wave(9000, 1))), 0);
  EXPECT_EQ(nd_get_len(sound, 1700), 0);
  EXPECT_EQ(nd_get_len(sound, 1750), 0);
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_EQ(s.format.rate_hz, 11025u);
  ASSERT_EQ(s.data.size(), 18000u);
  EXPECT_EQ(le_get16(s.data.data() + 2 * 100), uint16_t(100 * 37 + 1));
  EXPECT_GT(nd_get_len(sound, 1020), 0) << "the level expression";
  // A file that is not a sound: the old sound stays whole.
  EXPECT_NE(import(sound, file("bad.wav", "RIFF....WAVEjunk"), 0, MED_CAT_SOUND), 0);
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_EQ(s.data.size(), 18000u);
  // A second sound replaces the first.
  ASSERT_EQ(import(sound, file("two.wav", wave(300, 9))), 0);
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  ASSERT_EQ(s.data.size(), 600u);
  EXPECT_EQ(le_get16(s.data.data()), uint16_t(9));
  // Linked: the location names the file and nothing stored is left.
  const std::string three = file("three.wav", wave(50, 4));
  ASSERT_EQ(import(sound, three, MED_IMPORT_LINK), 0);
  EXPECT_EQ(nd_get_len(sound, SND_TAG_HEADER), 0);
  EXPECT_FALSE(nd_chunks_get(sound));
  EXPECT_TRUE(nd_media_is_linked(sound));
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_TRUE(s.linked);
  EXPECT_EQ(s.data.size(), 100u);
}

// A sound handed over as a media object (one the viewer services read)
// goes into a sound icon as a sound file does: its samples, header and
// level; a display icon does not take it, and a sound icon keeps its sound
// when the object offers none.
TEST_F(ImportTest, ASoundMediaObjectIsStoredInTheSoundIcon) {
  VokInterface* services = med_viewer_services();
  ASSERT_TRUE(services);
  const auto media_of = [&](const std::string& path) {
    VokInterface* media = nullptr;
    EXPECT_EQ(reinterpret_cast<const VwViewerServicesOps*>(services->ops)
                  ->media_from_file(services, path.c_str(), &media),
              VOK_OK);
    return media;
  };
  VokInterface* media = media_of(file("obj.wav", wave(700, 5)));
  ASSERT_TRUE(media);
  const IconId sound = add(map, ND_SOUND, "s");
  ASSERT_EQ(mv_store_file_location(sound, 1700, "C:\\old.wav"), 0);
  // The bytes pass through a temporary file. Its name is not one that can
  // be known from the clock: a folder put in its way beforehand neither
  // stops the import nor is touched, and nothing is left behind.
  const std::filesystem::path temp = host_dir / "temp";
  std::filesystem::create_directories(temp);
  const char* kept_temp = std::getenv("TMPDIR");
  const std::string kept = kept_temp ? kept_temp : "";
  setenv("TMPDIR", temp.c_str(), 1);
  win::test::set_tick(0x1230);
  for (const char* planted : {"snd1231.TMP", "snd1233.TMP"})
    std::filesystem::create_directory(temp / planted);
  ImportContext c;
  MediaImportRequest q;
  q.media = media;
  q.icon = sound;
  const int imported = med_import_media(&c, &q);
  win::test::use_real_clock();
  if (kept_temp)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(imported, 0);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(temp)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"snd1231.TMP", "snd1233.TMP"}));
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_FALSE(s.linked);
  EXPECT_EQ(s.format.rate_hz, 11025u);
  ASSERT_EQ(s.data.size(), 1400u);
  EXPECT_EQ(le_get16(s.data.data() + 2 * 600), uint16_t(600 * 37 + 5));
  EXPECT_GT(nd_get_len(sound, 1020), 0) << "the level expression";
  EXPECT_EQ(nd_get_len(sound, 1700), 0) << "the old location goes";
  // A display does not take a sound; a sound icon does not take a picture,
  // and keeps its sound.
  q.icon = add(map, ND_DISPLAY, "d");
  EXPECT_EQ(med_import_media(&c, &q), MED_ERR_NO_BRANCH);
  vok_unk_release(media);
  media = media_of(png());
  ASSERT_TRUE(media);
  q.media = media;
  q.icon = sound;
  EXPECT_EQ(med_import_media(&c, &q), MED_ERR_NO_BRANCH);
  q.category = MED_CAT_SOUND;
  EXPECT_EQ(med_import_media(&c, &q), 8006) << "no sound format offered";
  vok_unk_release(media);
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_EQ(s.data.size(), 1400u);
}

// A sound whose header or chunk list does not fit into the icon's data
// leaves the old sound whole, its header with it.
TEST_F(ImportTest, ASoundThatDoesNotFitLeavesTheOldOne) {
  const IconId sound = add(map, ND_SOUND, "s");
  ASSERT_EQ(import(sound, file("one.wav", wave(2000, 1))), 0);
  const std::vector<uint8_t> header = block(sound, SND_TAG_HEADER);
  // The icon's data filled so that a longer chunk list no longer fits.
  uint32_t size = 0;
  ASSERT_TRUE(nd_data_ptr(sound, &size));
  const uint32_t room = TAG_BLOCK_LIMIT - 1 - size - 4;
  ASSERT_EQ(nd_put_block(sound, 4321, std::string(room & ~3u, 'f').data(), uint16_t(room & ~3u)), 0);
  EXPECT_NE(import(sound, file("two.wav", wave(20000, 2))), 0);
  EXPECT_EQ(block(sound, SND_TAG_HEADER), header) << "the old header is back";
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  ASSERT_EQ(s.data.size(), 4000u);
  EXPECT_EQ(le_get16(s.data.data() + 2 * 10), uint16_t(10 * 37 + 1));
  // Without a header of its own, the new one does not fit at all: nothing
  // changes.
  ASSERT_EQ(nd_delete_block(sound, SND_TAG_HEADER), 0);
  ASSERT_TRUE(nd_data_ptr(sound, &size));
  const uint32_t left = TAG_BLOCK_LIMIT - 1 - size - 4;
  ASSERT_EQ(nd_put_block(sound, 4322, std::string(left & ~3u, 'g').data(), uint16_t(left & ~3u)), 0);
  EXPECT_NE(import(sound, file("three.wav", wave(100, 3))), 0);
  EXPECT_EQ(nd_get_len(sound, SND_TAG_HEADER), 0);
  EXPECT_EQ(nd_chunk_count(sound), 1);
}

TEST_F(ImportTest, ImportsSurviveASaveAndReopen) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const IconId sound = add(map, ND_SOUND, "s");
  ASSERT_EQ(import(display, png()), 0);
  ASSERT_EQ(import(sound, file("one.wav", wave(3000, 6))), 0);
  save_and_reopen(1, "map.q5");
  EXPECT_EQ(media_items(display), 1);
  EXPECT_EQ(stored_media(display),
            std::vector<std::string>{std::string(reinterpret_cast<const char*>(kDot), sizeof kDot)});
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  ASSERT_EQ(s.data.size(), 6000u);
  EXPECT_EQ(le_get16(s.data.data() + 2 * 2999), uint16_t(2999 * 37 + 6));
}

TEST_F(ImportTest, AMovieKeepsAPositionItHad) {
  const IconId fresh = add(map, ND_MOVIE, "m");
  ASSERT_EQ(import(fresh, "C:\\clips\\walk.tmv"), 0);
  NdPoint at{};
  ASSERT_TRUE(nd_get_point(fresh, MV_TAG_POSITION, &at));
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 20);
  EXPECT_EQ(block(fresh, MV_TAG_SIZE), std::vector<uint8_t>(4, 0));
  EXPECT_GT(nd_get_len(fresh, MV_TAG_DRIVER), 0);
  const IconId placed = add(map, ND_MOVIE, "p");
  const NdPoint old{70, 80};
  ASSERT_EQ(nd_put_point(placed, MV_TAG_POSITION, &old), 0);
  ASSERT_EQ(import(placed, "C:\\clips\\walk.tmv"), 0);
  ASSERT_TRUE(nd_get_point(placed, MV_TAG_POSITION, &at));
  EXPECT_EQ(at.x, 70);
  EXPECT_EQ(at.y, 80);
}

// Into the map window that shows the paste hand: new icons of the file's
// type named after the file; a failure takes its new icon away again.
TEST_F(ImportTest, FilesBecomeIconsAtThePasteHand) {
  const IconId first = add(map, ND_CALC, "first");
  win::HWND w = map_open_window(map, win::HWND());
  map_activate(w, true);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  ASSERT_EQ(mark_window(MARK_PASTE), w);
  ImportContext c;
  const std::string files[] = {file("tone.wav", wave(400, 2)), png(), "C:\\clips\\walk.tmv"};
  const int16_t types[] = {ND_SOUND, ND_DISPLAY, ND_MOVIE};
  med_import_begin(&c, w);
  for (const std::string& f : files) {
    Path p(f);
    ImportOneRequest q;
    q.window = w;
    q.path = p.p;
    ASSERT_EQ(med_import_one(&c, &q), 0) << f;
  }
  IconId i = nd_next_sibling(first);
  for (int16_t t : types) {
    ASSERT_TRUE(i);
    EXPECT_EQ(nd_icon_type(i), t);
    i = nd_next_sibling(i);
  }
  EXPECT_EQ(c.first, nd_next_sibling(first));
  EXPECT_EQ(nd_icon_type(c.last), ND_MOVIE);
  EXPECT_EQ(nd_get_len(c.first, SND_TAG_HEADER), SND_HEADER_SIZE);
  EXPECT_EQ(media_items(nd_next_sibling(c.first)), 1);
  char title[ND_TITLE_MAX] = {};
  title_get(c.first, title, sizeof title);
  EXPECT_STREQ(title, "tone.wav");
  // The defaults of icons placed from the palette.
  EXPECT_EQ(nd_get_attr(c.first, 0x02020430), 1);
  EXPECT_EQ(nd_get_attr(nd_next_sibling(c.first), 0x00000005), 5);
  EXPECT_EQ(nd_get_attr(c.last, 0x02050318), 1);
  // The import as one edit action: Undo takes the three icons away.
  const ImportContext made = c;
  med_import_end(&c, w);
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  ASSERT_TRUE(cmd_can_undo());
  cmd_undo();
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 1);
  EXPECT_EQ(nd_first_child_in(map, ND_LIST_MAIN), first);
  EXPECT_FALSE(nd_is_valid_icon(made.first) && nd_parent(made.first) == map);
  const int count = nd_child_list_count(map, ND_LIST_MAIN);
  // Unknown files make no icon; a sound that cannot be read removes its icon.
  for (const std::string& f : {file("notes.xyz", "nothing"), file("bad.wav", "RIFF....WAVEjunk")}) {
    Path p(f);
    ImportOneRequest q;
    q.window = w;
    q.path = p.p;
    q.category = f.find(".wav") != std::string::npos ? MED_CAT_SOUND : 0;
    EXPECT_NE(med_import_one(&c, &q), 0) << f;
    EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), count) << f;
  }
  // Another map window than the paste hand's refuses.
  const IconId other = add(map, ND_MAP, "other");
  win::HWND w2 = map_open_window(other, win::HWND());
  ASSERT_NE(w2, w);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 1);
  ASSERT_EQ(mark_window(MARK_PASTE), w);
  Path p(png());
  ImportOneRequest q;
  q.window = w2;
  q.path = p.p;
  EXPECT_EQ(med_import_one(&c, &q), MED_ERR_PLACE);
  EXPECT_EQ(nd_child_list_count(other, ND_LIST_MAIN), 0);
}

// A media object (here the clipboard's bitmap) goes into a map window the
// way a file does: a new display icon at the paste hand holding the
// picture; data that is not what it claims leaves no icon behind, and a map
// window without the paste hand refuses.
TEST_F(ImportTest, AMediaObjectBecomesAnIconAtThePasteHand) {
  win::test::use_private_runtime_folder();
  auto put_dib = [](int32_t width) {
    uint8_t dib[40 + 16] = {};
    le_put32(dib, 40);
    le_put32(dib + 4, uint32_t(width));
    le_put32(dib + 8, 2);
    le_put16(dib + 12, 1);
    le_put16(dib + 14, 24);
    win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, sizeof dib);
    std::memcpy(win::GlobalLock(h), dib, sizeof dib);
    win::GlobalUnlock(h);
    ASSERT_TRUE(win::OpenClipboard(win::HWND()));
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_DIB, h);
    win::CloseClipboard();
  };
  auto import_clipboard = [](ImportContext* c, win::HWND w) {
    VokInterface* media = nullptr;
    int r = med_clipboard_media(&media);
    if (r == 0) r = med_import_media_into_window(c, w, media, 1, 0, false);
    if (media) vok_unk_release(media);
    return r;
  };
  const IconId first = add(map, ND_CALC, "first");
  win::HWND w = map_open_window(map, win::HWND());
  map_activate(w, true);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  ASSERT_EQ(mark_window(MARK_PASTE), w);
  ImportContext c;
  put_dib(2);
  ASSERT_EQ(import_clipboard(&c, w), 0);
  const IconId made = nd_next_sibling(first);
  ASSERT_TRUE(made);
  EXPECT_EQ(nd_icon_type(made), ND_DISPLAY);
  EXPECT_EQ(c.first, made);
  EXPECT_EQ(c.last, made);
  EXPECT_EQ(media_items(made), 1);
  char title[ND_TITLE_MAX] = {};
  title_get(made, title, sizeof title);
  EXPECT_STREQ(title, "Untitled");
  const int count = nd_child_list_count(map, ND_LIST_MAIN);
  put_dib(400);
  EXPECT_EQ(import_clipboard(&c, w), 8013);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), count);
  const IconId other = add(map, ND_MAP, "other");
  win::HWND w2 = map_open_window(other, win::HWND());
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 1);
  put_dib(2);
  EXPECT_EQ(import_clipboard(&c, w2), MED_ERR_PLACE);
  EXPECT_EQ(nd_child_list_count(other, ND_LIST_MAIN), 0);
  EXPECT_EQ(med_import_media_into_window(&c, w, nullptr, 1, 0, false), 8004);
  ASSERT_TRUE(win::OpenClipboard(win::HWND()));
  win::EmptyClipboard();
  win::CloseClipboard();
}

// The response-type dialog as the author answers it: hot spot, then OK.
std::vector<IconId> g_type_asked;
int32_t hot_spot_dialog(int event, DialogEvent* e) {
  const int32_t answer = dlgans_type_dialog_event(event, e);
  if (event == DLGE_OPENED) {
    g_type_asked.push_back(static_cast<IconId>(dlg_get_param(e->window)));
    win::PostMessageA(win::GetDlgItem(e->window, dlgans_type_radio(ANS_HOT_SPOT)), win::BM_CLICK, 0, 0);
    win::PostMessageA(win::GetDlgItem(e->window, win::IDOK), win::BM_CLICK, 0, 0);
  }
  return answer;
}

// Files imported at a paste hand on an interaction become responses: one
// question for the import, and the type chosen goes to every one of them.
TEST_F(ImportTest, ResponsesOfOneImportTakeTheTypeChosen) {
  ASSERT_EQ(dlg_init(), 1);
  win::SetActiveWindow(main_);
  const IconId quiz = add(map, ND_INTERACTION, "Quiz");
  win::HWND w = map_open_window(map, win::HWND());
  map_activate(w, true);
  mark_set_place(MARK_PASTE, quiz, ND_LIST_MAIN, 1);
  ASSERT_EQ(mark_window(MARK_PASTE), w);
  g_type_asked.clear();
  dlg_set_handler(DLGANS_TYPE_DIALOG, hot_spot_dialog);
  ImportContext c;
  med_import_begin(&c, w);
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    Path p(file(name, std::string(reinterpret_cast<const char*>(kDot), sizeof kDot)));
    ImportOneRequest q;
    q.window = w;
    q.path = p.p;
    q.ask_type = true;
    ASSERT_EQ(med_import_one(&c, &q), 0) << name;
  }
  med_import_end(&c, w);
  dlg_set_handler(DLGANS_TYPE_DIALOG, dlgans_type_dialog_event);
  ASSERT_EQ(nd_child_list_count(quiz, ND_LIST_MAIN), 3);
  ASSERT_EQ(g_type_asked.size(), 1u) << "one question for the import";
  EXPECT_EQ(g_type_asked[0], c.first);
  for (IconId r = nd_first_child_in(quiz, ND_LIST_MAIN); r; r = nd_next_sibling(r))
    EXPECT_EQ(nd_icon_subtype(r), ANS_HOT_SPOT) << "each response takes the type";
  EXPECT_FALSE(dlgans_batch_active());
  dlg_shutdown();
}

// The import dialog's stand-in: hands out the next file (empty: Cancel).
std::vector<std::string> g_chosen;
uint16_t g_options = 0;
int g_dialogs = 0;
int choose(uint32_t, FilePath** path, uint16_t* options) {
  ++g_dialogs;
  if (g_chosen.empty() || g_chosen.front().empty()) {
    if (!g_chosen.empty()) g_chosen.erase(g_chosen.begin());
    return MED_ERR_CANCELLED;
  }
  *options = g_options;
  const int r = fsp_new_from_text(g_chosen.front().c_str(), path);
  g_chosen.erase(g_chosen.begin());
  return r;
}

TEST_F(ImportTest, TheImportCommandsCheckMemoryAndReportFailures) {
  win::test::set_message_box_dialogs(false);
  win::test::clear_message_boxes();
  med_set_import_dialog(choose);
  g_dialogs = 0;
  g_options = 0;
  const IconId first = add(map, ND_CALC, "first");
  win::HWND w = map_open_window(map, win::HWND());
  map_activate(w, true);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  ImportContext c;
  // Too little memory: no dialog.
  win::test::set_available_memory(1000);
  EXPECT_EQ(med_import_into_window(&c, w, 31), MED_ERR_MEMORY);
  win::test::clear_available_memory();
  EXPECT_EQ(g_dialogs, 0);
  // Cancel: nothing, silently.
  g_chosen = {""};
  EXPECT_EQ(med_import_into_window(&c, w, 31), MED_ERR_CANCELLED);
  EXPECT_TRUE(win::test::message_boxes().empty());
  // A picture: a new icon as one edit action.
  g_chosen = {png()};
  ASSERT_EQ(med_import_into_window(&c, w, 31), 0);
  EXPECT_EQ(nd_icon_type(nd_next_sibling(first)), ND_DISPLAY);
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  // A file nothing takes: message 254 with the error, no icon.
  g_chosen = {file("notes.xyz", "n")};
  EXPECT_EQ(med_import_into_window(&c, w, 31), MED_ERR_DOES_NOT_FIT);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Unable to import"), std::string::npos);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 2);
  // Into an icon: stored unless the dialog asked to link.
  const IconId sound = add(map, ND_SOUND, "s");
  int stored = -1;
  g_chosen = {file("tone.wav", wave(100, 1))};
  ASSERT_EQ(med_import_into_icon(&c, sound, 2, nullptr, &stored), 0);
  EXPECT_EQ(stored, 1);
  g_options = MED_IMPORT_LINK;
  g_chosen = {file("tone.wav", wave(100, 1))};
  ASSERT_EQ(med_import_into_icon(&c, sound, 2, nullptr, &stored), 0);
  EXPECT_EQ(stored, 0);
  EXPECT_TRUE(nd_media_is_linked(sound));
  med_set_import_dialog(nullptr);
}

// The import dialog's panel collects two pictures and a sound: the
// pictures become one display icon holding both, the sound an icon of its
// own, as one edit action.
TEST_F(ImportTest, TheFilesOfThePanelBecomeOneDisplayAndTheRest) {
  fs::create_directories(host_dir / "many");
  for (const char* n : {"a.png", "b.png"})
    std::ofstream(host_dir / "many" / n, std::ios::binary)
        << std::string(reinterpret_cast<const char*>(kDot), sizeof kDot);
  std::ofstream(host_dir / "many" / "c.wav", std::ios::binary) << wave(100, 3);
  ini_write_string_res(STDFIL_FOLDER_BASE, 0, IMP_FOLDER_KIND,
                       host_test::win_path(host_dir / "many").c_str());
  const IconId first = add(map, ND_CALC, "first");
  win::HWND w = map_open_window(map, win::HWND());
  map_activate(w, true);
  mark_set_place(MARK_PASTE, map, ND_LIST_MAIN, 2);
  med_set_import_dialog(nullptr);
  auto child = [] { return win::GetParent(imp_dialog_view().preview); };
  auto command = [&](int id) {
    win::SendMessageA(child(), win::WM_COMMAND, win::MAKEWPARAM(id, win::BN_CLICKED), 0);
  };
  std::vector<std::function<void()>> steps = {
      [&] { command(IMP_ITEM_MORE); }, [&] { command(IMP_ITEM_ADD_ALL); },
      [&] {
        win::HWND d = win::GetParent(child());
        win::SetFocus(win::GetDlgItem(d, win::IDOK));
        win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
      }};
  size_t at = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (at < steps.size()) steps[at++]();
    return true;
  });
  ImportContext c;
  EXPECT_EQ(med_import_into_window(&c, w, 287), 0);
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(at, steps.size());
  const IconId display = nd_next_sibling(first);
  ASSERT_TRUE(display);
  EXPECT_EQ(nd_icon_type(display), ND_DISPLAY);
  EXPECT_EQ(media_items(display), 2) << "both pictures in one display";
  const IconId sound = nd_next_sibling(display);
  ASSERT_TRUE(sound);
  EXPECT_EQ(nd_icon_type(sound), ND_SOUND);
  EXPECT_EQ(nd_next_sibling(sound), 0u);
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  EXPECT_EQ(med_take_import_files(), nullptr) << "the list was taken";
}

// A drop block as other programs write it: the head, then the names.
win::HDROP drop_block(uint32_t offset, const std::string& names, int wide = 0) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, 20 + names.size());
  auto* p = static_cast<uint8_t*>(win::GlobalLock(h));
  le_put32(p, offset);
  le_put32(p + 16, uint32_t(wide));
  std::memcpy(p + 20, names.data(), names.size());
  win::GlobalUnlock(h);
  return h;
}

// Only regular files whose names fit are taken from a drop block, whatever
// the block claims.
TEST_F(ImportTest, DroppedNamesAreCheckedAgainstTheBlock) {
  const std::string a = png(), b = file("tone.wav", wave(10, 1));
  const std::string folder = host_test::win_path(host_dir);
  const std::string lengthy = "C:\\" + std::string(300, 'x') + ".png";
  struct Case {
    const char* what;
    uint32_t offset;
    std::string names;
    int wide;
    int result;
    std::vector<std::string> taken;
  } cases[] = {
      {"two files", 20, a + '\0' + b + '\0' + '\0', 0, 0, {a, b}},
      {"a folder and a missing file skipped",
       20,
       folder + '\0' + "C:\\gone.png" + '\0' + a + '\0' + '\0',
       0,
       0,
       {a}},
      {"a name over 260 characters skipped", 20, lengthy + '\0' + b + '\0' + '\0', 0, 0, {b}},
      {"a last name without its end", 20, a + '\0' + b, 0, 0, {a}},
      {"the list behind the block", 4000, a + '\0' + '\0', 0, 8006, {}},
      {"the list inside the head", 8, a + '\0' + '\0', 0, 8006, {}},
      {"wide names", 20, a + '\0' + '\0', 1, 8006, {}},
      {"no names", 20, std::string(2, '\0'), 0, 8006, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    win::HDROP h = drop_block(c.offset, c.names, c.wide);
    DroppedFileList list;
    EXPECT_EQ(meddrop_files_open(h, &list), c.result);
    EXPECT_EQ(list.names, c.taken);
    FilePath* p = nullptr;
    for (size_t i = 0; i < c.taken.size(); ++i) {
      ASSERT_EQ(meddrop_next_file(&list, &p), 0);
      fsp_free(p);
    }
    EXPECT_EQ(meddrop_next_file(&list, &p), 8006);
    meddrop_files_close(&list);
    win::GlobalFree(h);
  }
  win::HDROP none{};
  DroppedFileList list;
  EXPECT_EQ(meddrop_files_open(none, &list), 8006);
}

TEST_F(ImportTest, TheDraggedFilesChooseTheSymbol) {
  const std::string tone = file("tone.wav", wave(10, 1));
  struct Case {
    std::vector<std::string> names;
    uint32_t keys;
    uint32_t categories;
    int symbol;
  } cases[] = {
      {{tone}, 0, MED_CAT_SOUND, MEDDROP_SYMBOL_SOUND},
      {{png()}, 0, MED_CAT_IMAGE, MEDDROP_SYMBOL_PICTURE},
      {{"C:\\clips\\walk.tmv"}, 0, MED_CAT_MOVIE, MEDDROP_SYMBOL_MOVIE},
      {{png(), png()}, 0, MED_CAT_IMAGE | MED_CAT_SEVERAL, MEDDROP_SYMBOL_SEVERAL},
      {{png(), tone}, 0, MED_CAT_IMAGE | MED_CAT_SOUND | MED_CAT_SEVERAL, MEDDROP_SYMBOL_SEVERAL},
      {{tone}, MEDDROP_KEY_RIGHT, MED_CAT_OLE, MEDDROP_SYMBOL_PICTURE},
      {{file("notes.xyz", "n")}, 0, MED_CAT_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    DroppedFileList list;
    list.names = c.names;
    const uint32_t got = meddrop_classify(list, c.keys);
    EXPECT_EQ(got, c.categories) << c.names[0];
    EXPECT_EQ(meddrop_symbol(got), c.symbol) << c.names[0];
  }
}

// Files dropped from the desktop reach a map window through the platform's
// drop message: a sound dropped between icons becomes a new icon there, a
// picture dropped on a display icon goes into it, and Shift links.
TEST_F(ImportTest, FilesDroppedOnAMapWindow) {
  const IconId calc = add(map, ND_CALC, "c");
  const IconId display = add(map, ND_DISPLAY, "d");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_activate(w, true);
  ASSERT_EQ(wl_window_kind(w), WK_MAP);
  const fs::path tone = host_dir / "tone.wav";
  file("tone.wav", wave(700, 5));
  png();
  // Just above the calculation icon, between it and the flowline's start.
  win::POINT before{map_icon_x(calc), map_icon_y(calc)};
  for (int up = 0; up < 30 && map_icon_at_point(w, before.x, before.y); ++up) --before.y;
  ASSERT_EQ(map_icon_at_point(w, before.x, before.y), 0u) << "the point lies between icons";
  win::ClientToScreen(w, &before);
  win::test::drop_files(w, before.x, before.y, {tone.string(), host_dir.string()});
  win::test::pump_messages();
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA) << "Undo takes the dropped files' icons away";
  const IconId made = nd_first_child_in(map, ND_LIST_MAIN);
  ASSERT_NE(made, calc);
  EXPECT_EQ(nd_icon_type(made), ND_SOUND);
  EXPECT_EQ(nd_next_sibling(made), calc);
  EXPECT_EQ(nd_get_len(made, SND_TAG_HEADER), SND_HEADER_SIZE);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 3) << "the folder made nothing";
  // Onto the display icon, with Shift held: linked into it.
  win::POINT on{};
  for (int dy = 0; dy < 60 && !on.x; ++dy)
    for (int dx = 0; dx < 60 && !on.x; ++dx)
      if (map_icon_at_point(w, map_icon_x(display) + dx, map_icon_y(display) + dy) == display)
        on = {map_icon_x(display) + dx, map_icon_y(display) + dy};
  ASSERT_TRUE(on.x);
  win::ClientToScreen(w, &on);
  win::test::key_event(win::VK_SHIFT, true);
  win::test::pump_messages();
  win::test::drop_files(w, on.x, on.y, {(host_dir / "dot.png").string()});
  win::test::pump_messages();
  win::test::key_event(win::VK_SHIFT, false);
  win::test::pump_messages();
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 3);
  EXPECT_EQ(media_items(display), 1);
  EXPECT_TRUE(nd_media_is_linked(display));
}

// A sound, a picture and a movie dropped together between the map's icons
// become three icons there as one edit action: Undo takes them away, and
// dropped again they come back with their media after a save and reopen.
TEST_F(ImportTest, ThreeFilesDroppedTogetherAreKeptWithThePiece) {
  const IconId calc = add(map, ND_CALC, "c");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_activate(w, true);
  file("tone.wav", wave(700, 5));
  png();
  file("walk.tmv", "frames");
  const std::vector<std::string> files = {(host_dir / "tone.wav").string(), (host_dir / "dot.png").string(),
                                          (host_dir / "walk.tmv").string()};
  win::POINT before{map_icon_x(calc), map_icon_y(calc)};
  for (int up = 0; up < 30 && map_icon_at_point(w, before.x, before.y); ++up) --before.y;
  win::ClientToScreen(w, &before);
  const auto types = [&] {
    std::vector<int16_t> t;
    for (IconId i = nd_first_child_in(map, ND_LIST_MAIN); i; i = nd_next_sibling(i))
      t.push_back(nd_icon_type(i));
    return t;
  };
  const std::vector<int16_t> made = {ND_SOUND, ND_DISPLAY, ND_MOVIE, ND_CALC};
  // Another map window in front: the one the files go to comes before it.
  win::HWND front = map_open_window(add(root, ND_MAP, "other"), win::HWND());
  ASSERT_TRUE(front);
  win::BringWindowToTop(front);
  ASSERT_EQ(win::GetTopWindow(win::GetParent(w)), front);
  win::test::drop_files(w, before.x, before.y, files);
  win::test::pump_messages();
  EXPECT_EQ(win::GetTopWindow(win::GetParent(w)), w);
  ASSERT_EQ(types(), made);
  ASSERT_TRUE(cmd_can_undo());
  cmd_undo();
  EXPECT_EQ(types(), std::vector<int16_t>{ND_CALC});
  win::test::drop_files(w, before.x, before.y, files);
  win::test::pump_messages();
  ASSERT_EQ(types(), made);
  save_and_reopen(1, "map.q5");
  ASSERT_EQ(types(), made);
  const IconId sound = nd_first_child_in(map, ND_LIST_MAIN);
  const IconId display = nd_next_sibling(sound), movie = nd_next_sibling(display);
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  ASSERT_EQ(s.data.size(), 1400u);
  EXPECT_EQ(le_get16(s.data.data() + 2 * 699), uint16_t(699 * 37 + 5));
  EXPECT_EQ(stored_media(display),
            std::vector<std::string>{std::string(reinterpret_cast<const char*>(kDot), sizeof kDot)});
  EXPECT_GT(nd_get_len(movie, MV_TAG_POSITION), 0) << "the movie's place";
  EXPECT_GT(nd_get_len(movie, MV_TAG_LOCATION), 0) << "the movie's file";
}

// Several sounds dropped onto a sound icon become new icons and leave the
// icon's own sound alone; a picture dropped onto a display changes that
// icon in place, so the last edit action can no longer be undone.
TEST_F(ImportTest, FilesDroppedOntoAnIcon) {
  const IconId sound = add(map, ND_SOUND, "s");
  const IconId display = add(map, ND_DISPLAY, "d");
  ASSERT_EQ(import(sound, file("a.wav", wave(500, 1))), 0);
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_activate(w, true);
  VokDropTarget t{};
  t.window = w;
  DroppedFileList files;
  files.names = {file("b.wav", wave(200, 2)), file("c.wav", wave(100, 3))};
  uint32_t effect = 0;
  EXPECT_EQ(meddrop_play(&t, files, on_icon(w, sound), 0, &effect), 0);
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_EQ(s.data.size(), 1000u) << "the icon keeps its sound";
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 4);
  std::vector<size_t> made;
  for (IconId i = nd_first_child_in(map, ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
    if (i == sound || nd_icon_type(i) != ND_SOUND) continue;
    ASSERT_EQ(med_sound_load(i, &s), MED_SOUND_OK);
    made.push_back(s.data.size());
    EXPECT_EQ(nd_get_attr(i, 0x02020430), 1);
  }
  EXPECT_EQ(made, (std::vector<size_t>{400, 200}));
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  ASSERT_TRUE(cmd_can_undo());
  files.names = {png()};
  EXPECT_EQ(meddrop_play(&t, files, on_icon(w, display), 0, &effect), 0);
  EXPECT_EQ(media_items(display), 1);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 4);
  EXPECT_FALSE(cmd_can_undo()) << "Undo would cut icons the drop did not make";
}

// The registry's drop-target class, made as any component makes it: with
// no window it takes nothing; given a map window it serves it through the
// drop services (a dropped sound becomes an icon at the drop point), and
// its own slots answer from the drag it holds. Released, the instance goes.
TEST_F(ImportTest, TheRegistrysDropTargetServesAMapWindow) {
  const IconId sound = add(map, ND_SOUND, "s");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_activate(w, true);
  win::UpdateWindow(w);
  const uint32_t live = vok_host_live_objects();
  VokInterface* face = nullptr;
  ASSERT_EQ(plugin_create_instance(vok_host_object(), &CLSID_VokDropTarget, &IID_IDropTarget, &face), VOK_OK);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(vok_host_live_objects(), live + 1);
  const auto& ops = *reinterpret_cast<const MedDropTargetOps*>(face->ops);
  VokDropTarget* t = meddrop_target_of(face);
  EXPECT_EQ(ops.can_accept(face), 0) << "no window yet";
  uint32_t effect = 9;
  EXPECT_EQ(ops.drag.drag_enter(face, nullptr, 0, VwPoint{}, &effect), VokResult(MEDDROP_E_ARGUMENT));
  t->window = w;
  EXPECT_EQ(ops.can_accept(face), 1);
  EXPECT_EQ(ops.map.test(face), 1);
  EXPECT_EQ(ops.library.test(face), 0);
  EXPECT_EQ(ops.presentation.test(face), 0);
  EXPECT_EQ(ops.main.test(face), 0);

  // In the map window's place with the drop services.
  VokInterface* services = nullptr;
  ASSERT_EQ(
      plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokDropServices, &services),
      VOK_OK);
  const auto& drop = *reinterpret_cast<const VwDropServicesOps*>(services->ops);
  ASSERT_EQ(drop.revoke_target(services, w.v), VOK_OK);
  ASSERT_EQ(drop.register_target(services, w.v, face), VOK_OK);
  const int before = nd_child_list_count(map, ND_LIST_MAIN);
  win::POINT empty{map_icon_x(sound) + 150, map_icon_y(sound) + 40};
  ASSERT_EQ(map_icon_at_point(w, empty.x, empty.y), 0u);
  win::POINT at = empty;
  win::ClientToScreen(w, &at);
  file("tone.wav", wave(300, 3));
  win::test::drop_files(w, at.x, at.y, {(host_dir / "tone.wav").string()});
  win::test::pump_messages();
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), before + 1);
  EXPECT_EQ(nd_icon_type(nd_first_child_in(map, ND_LIST_MAIN)), ND_SOUND);
  EXPECT_EQ(cmd_last_action().kind, ACT_MEDIA);
  EXPECT_EQ(ops.has_symbol_feedback(face), 0) << "the drop took its feedback away";

  // The class's own slots over a drag held through the C steps.
  DroppedFileList files;
  files.names = {file("b.wav", wave(200, 2)), png()};
  ASSERT_EQ(meddrop_drag_enter(t, &files, MEDDROP_KEY_RIGHT | MEDDROP_KEY_SHIFT, at, &effect), 0u);
  EXPECT_EQ(ops.is_copy(face), 0) << "Shift links";
  EXPECT_EQ(ops.is_right_drag(face), 1);
  uint32_t categories = 0;
  ASSERT_EQ(ops.classify(face, &categories), VOK_OK);
  EXPECT_EQ(categories, MED_CAT_SOUND | MED_CAT_IMAGE | MED_CAT_SEVERAL);
  EXPECT_EQ(ops.begin_symbol_feedback(face, VwPoint{empty.x, empty.y}, MEDDROP_SYMBOL_SOUND), 1);
  EXPECT_EQ(ops.has_symbol_feedback(face), 1);
  EXPECT_EQ(ops.move_symbol_feedback(face, VwPoint{empty.x + 5, empty.y}), VOK_OK);
  EXPECT_EQ(ops.end_symbol_feedback(face), VOK_OK);
  EXPECT_EQ(ops.has_symbol_feedback(face), 0);
  EXPECT_EQ(ops.drag.drag_leave(face), VOK_OK);
  // A sound alone over the sound icon: the map family highlights it.
  files.names = {file("b.wav", wave(200, 2))};
  ASSERT_EQ(meddrop_drag_enter(t, &files, 0, at, &effect), 0u);
  ASSERT_EQ(ops.is_copy(face), 1);
  const win::POINT on = on_icon(w, sound);
  EXPECT_EQ(ops.map.enter(face, VwPoint{empty.x, empty.y}), 1);
  EXPECT_EQ(ops.map.over(face, VwPoint{on.x, on.y}), 1);
  EXPECT_EQ(t->highlighted, sound);
  EXPECT_EQ(ops.map.leave(face), VOK_OK);
  EXPECT_EQ(ops.drag.drag_leave(face), VOK_OK);

  ASSERT_EQ(drop.revoke_target(services, w.v), VOK_OK);
  vok_unk_release(services);
  vok_unk_release(face);
  EXPECT_EQ(vok_host_live_objects(), live);
}

// A drag played step by step over a map window: the sound's symbol is
// drawn at the pointer and taken away again, a sound icon under the
// pointer is highlighted in its place, a display icon is not, Shift asks
// for a link, a right-button drag is an embedded object, and nothing is
// taken while a blocking window is open.
TEST_F(ImportTest, ADragOverAMapShowsWhereTheFilesWouldGo) {
  const IconId sound = add(map, ND_SOUND, "s");
  const IconId display = add(map, ND_DISPLAY, "d");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_activate(w, true);
  win::UpdateWindow(w);
  VokDropTarget t{};
  t.window = w;
  DroppedFileList files;
  files.names = {file("b.wav", wave(200, 2))};
  win::POINT empty{map_icon_x(display) + 150, map_icon_y(display) + 40};
  ASSERT_EQ(map_icon_at_point(w, empty.x, empty.y), 0u);
  auto screen = [&](win::POINT p) {
    win::ClientToScreen(w, &p);
    return p;
  };
  win::HDC dc = win::GetDC(w);
  auto pixels = [&] {
    std::vector<win::COLORREF> v;
    for (int y = empty.y - 15; y < empty.y + 15; ++y)
      for (int x = empty.x - 15; x < empty.x + 15; ++x) v.push_back(win::GetPixel(dc, x, y));
    return v;
  };
  const std::vector<win::COLORREF> before = pixels();
  uint32_t effect = 9;
  EXPECT_EQ(meddrop_drag_enter(&t, &files, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_COPY);
  EXPECT_EQ(meddrop_drag_over(&t, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_COPY);
  EXPECT_TRUE(meddrop_has_symbol_feedback(&t));
  EXPECT_EQ(t.symbol, MEDDROP_SYMBOL_SOUND);
  const std::vector<win::COLORREF> shown = pixels();
  int changed = 0;
  for (size_t i = 0; i < shown.size(); ++i) changed += shown[i] != before[i];
  EXPECT_GT(changed, 20) << "the symbol is drawn at the pointer";
  // Over the sound icon: highlighted instead of the symbol.
  EXPECT_EQ(meddrop_drag_over(&t, 0, screen(on_icon(w, sound)), &effect), 0u);
  EXPECT_EQ(t.highlighted, sound);
  EXPECT_TRUE(map_icon_selected(sound));
  EXPECT_FALSE(meddrop_has_symbol_feedback(&t));
  EXPECT_EQ(pixels(), before) << "the symbol is taken away";
  // Over the display icon: it does not take a sound; the symbol is back.
  EXPECT_EQ(meddrop_drag_over(&t, MEDDROP_KEY_SHIFT, screen(on_icon(w, display)), &effect), 0u);
  EXPECT_EQ(t.highlighted, 0u);
  EXPECT_FALSE(map_icon_selected(sound));
  EXPECT_FALSE(map_icon_selected(display));
  EXPECT_TRUE(meddrop_has_symbol_feedback(&t));
  EXPECT_EQ(effect, MEDDROP_EFFECT_LINK) << "Shift links";
  EXPECT_EQ(meddrop_drag_leave(&t), 0u);
  EXPECT_FALSE(meddrop_has_symbol_feedback(&t));
  EXPECT_EQ(pixels(), before);
  win::ReleaseDC(w, dc);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 2) << "a drag that leaves drops nothing";
  EXPECT_EQ(meddrop_drag_enter(&t, nullptr, 0, screen(empty), &effect), MEDDROP_E_ARGUMENT);

  // The right button: any file is offered as an embedded object, which a
  // display icon would take but a sound icon does not.
  EXPECT_EQ(meddrop_drag_enter(&t, &files, MEDDROP_KEY_RIGHT, screen(empty), &effect), 0u);
  EXPECT_EQ(meddrop_drag_over(&t, MEDDROP_KEY_RIGHT, screen(on_icon(w, sound)), &effect), 0u);
  EXPECT_EQ(t.categories, MED_CAT_OLE);
  EXPECT_EQ(t.highlighted, 0u);
  EXPECT_EQ(meddrop_drag_over(&t, MEDDROP_KEY_RIGHT, screen(on_icon(w, display)), &effect), 0u);
  EXPECT_EQ(t.highlighted, display);
  EXPECT_EQ(meddrop_drag_over(&t, MEDDROP_KEY_RIGHT, screen(empty), &effect), 0u);
  EXPECT_EQ(t.symbol, MEDDROP_SYMBOL_PICTURE);
  EXPECT_EQ(meddrop_drop(&t, &files, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(t.result, 8014) << "embedded objects are not taken yet";
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 2) << "the icon made for it is gone again";
  EXPECT_FALSE(meddrop_has_symbol_feedback(&t));

  // A blocking window open: no effect, no feedback, the drop cancelled.
  MenuQueries saved_queries = menu_queries();
  menu_queries().blocking = [] { return true; };
  EXPECT_EQ(meddrop_drag_enter(&t, &files, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_NONE);
  EXPECT_EQ(meddrop_drag_over(&t, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_NONE);
  EXPECT_FALSE(meddrop_has_symbol_feedback(&t));
  EXPECT_EQ(meddrop_drop(&t, &files, 0, screen(empty), &effect), MEDDROP_S_CANCELLED);
  menu_queries() = saved_queries;
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 2);
  // A file of no kind is refused at once and cancels the drop.
  files.names = {file("notes.xyz", "n")};
  EXPECT_EQ(meddrop_drag_enter(&t, &files, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(meddrop_drag_over(&t, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_NONE);
  EXPECT_EQ(meddrop_drop(&t, &files, 0, screen(empty), &effect), MEDDROP_S_CANCELLED);
  // Dropped after all, the sound becomes an icon at the point.
  files.names = {file("b.wav", wave(200, 2))};
  EXPECT_EQ(meddrop_drag_enter(&t, &files, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(meddrop_drag_over(&t, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(meddrop_drop(&t, &files, 0, screen(empty), &effect), 0u);
  EXPECT_EQ(effect, MEDDROP_EFFECT_COPY);
  EXPECT_EQ(t.result, 0);
  EXPECT_EQ(nd_child_list_count(map, ND_LIST_MAIN), 3);
}

// The button editor's imports: a picture becomes a display record of its
// own holding one element (stored, or linked when the dialog asks), a
// sound becomes chunks handed out with the element's block; a file that
// cannot be read leaves nothing behind.
TEST_F(ImportTest, TheButtonEditorGetsARecordOrChunksOfItsOwn) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const std::string picture = png();
  ImportContext c;
  RecordId id = 0;
  int slot = 0;
  {
    Path p(picture);
    ASSERT_EQ(med_import_picture_record(&c, MED_CAT_IMAGE | MED_CAT_BUTTON_EDITOR, display, p.p, &id, &slot),
              0);
  }
  EXPECT_EQ(slot, nd_id_file(display));
  EXPECT_EQ(cl_display_record(display), 0u) << "the icon's own picture is not touched";
  auto media_of = [&](RecordId record, int16_t* kind) {
    std::string bytes;
    win::HGLOBAL h = rm_get_record(record);
    if (!h) return bytes;
    const auto* b = static_cast<const uint8_t*>(mem_lock(h));
    const std::vector<uint8_t> pic(b, b + mem_get_size(h));
    mem_unlock(h);
    rm_release_record(record, 0);
    int items = 0;
    for (size_t i = 0; i + 6 <= pic.size(); ++i) {
      if (le_get16(pic.data() + i) != PIG_MEDIA) continue;
      const uint32_t length = le_get32(pic.data() + i + 2);
      if (length < uint32_t(PIG_MEDIA_HEAD) || i + length > pic.size()) continue;
      MediaElement e;
      med_elem_init(&e);
      med_elem_set_icon(&e, display);
      VokInterface* st = nullptr;
      if (med_elem_load(&e, pic.data() + i + PIG_MEDIA_HEAD, length - PIG_MEDIA_HEAD) == 0 && e.media &&
          med_data_open_stream(e.media, &st) == 0) {
        *kind = e.media->kind;
        const media_test::Bytes got = media_test::read_all(st);
        bytes.assign(got.begin(), got.end());
        vok_unk_release(st);
        ++items;
      }
      med_elem_destroy(&e);
      i += length - 1;
    }
    EXPECT_EQ(items, 1);
    return bytes;
  };
  int16_t kind = 0;
  const std::string want(reinterpret_cast<const char*>(kDot), sizeof kDot);
  EXPECT_EQ(media_of(id, &kind), want);
  EXPECT_EQ(kind, MED_RECORD);
  // Chosen in the dialog, linked.
  med_set_import_dialog(choose);
  g_chosen = {picture};
  g_options = MED_IMPORT_LINK;
  RecordId linked = 0;
  ASSERT_EQ(
      med_import_picture_record(&c, MED_CAT_IMAGE | MED_CAT_BUTTON_EDITOR, display, nullptr, &linked, &slot),
      0);
  EXPECT_NE(linked, id);
  EXPECT_EQ(media_of(linked, &kind), want);
  EXPECT_EQ(kind, MED_LINKED);
  g_chosen = {""};
  EXPECT_EQ(med_import_picture_record(&c, MED_CAT_IMAGE, display, nullptr, &linked, &slot),
            MED_ERR_CANCELLED);
  EXPECT_EQ(linked, 0u);
  // A file that is not there: no record, no location left.
  std::vector<int16_t> tags_before;
  for (int16_t t = 1700; t < 2000; ++t)
    if (nd_get_len(display, t)) tags_before.push_back(t);
  {
    Path gone(host_test::win_path(host_dir / "gone.png"));
    EXPECT_NE(med_import_picture_record(&c, MED_CAT_IMAGE, display, gone.p, &linked, &slot), 0);
  }
  EXPECT_EQ(linked, 0u);
  std::vector<int16_t> tags_after;
  for (int16_t t = 1700; t < 2000; ++t)
    if (nd_get_len(display, t)) tags_after.push_back(t);
  EXPECT_EQ(tags_after, tags_before);

  // A sound: its file's bytes in chunks of the caller's, the element's
  // block beside them; the holding icon keeps no chunk list.
  const std::string tone = wave(3000, 4);
  const std::string tone_path = file("t.wav", tone);
  ChunkList list{};
  std::vector<uint8_t> block;
  g_options = 0;
  {
    Path p(tone_path);
    ASSERT_EQ(med_import_sound_chunks(p.p, &list, &block), 0);
  }
  ASSERT_TRUE(list);
  EXPECT_FALSE(block.empty());
  std::string got;
  for (int i = 1; i <= nd_chunk_list_count(list); ++i) {
    win::HGLOBAL h = nd_chunk_get(list, i);
    ASSERT_TRUE(h);
    got.append(static_cast<const char*>(mem_lock(h)), nd_chunk_size(list, i));
    mem_unlock(h);
    nd_chunk_release(list, i);
  }
  EXPECT_EQ(got, tone);
  EXPECT_EQ(nd_get_len(nd_make_id(1, 1), ND_TAG_CHUNKS), 0);
  nd_chunks_delete_records(list);
  chunk_list_free(list);
  {
    Path gone(host_test::win_path(host_dir / "gone.wav"));
    EXPECT_NE(med_import_sound_chunks(gone.p, &list, &block), 0);
  }
  EXPECT_FALSE(list);
  EXPECT_TRUE(block.empty());
  med_set_import_dialog(nullptr);
}

// A picture record that cannot be written (the file can grow no more)
// leaves no record behind: the number taken for it goes again.
TEST_F(ImportTest, APictureRecordThatCannotBeWrittenLeavesNone) {
  const int file = nd_id_file(add(map, ND_DISPLAY, "d"));
  RmSlot* s = rm_open_slot(file);
  ASSERT_TRUE(s && rm_slot_writable(s));
  ASSERT_FALSE(s->flags & RM_SLOT_WRITE_THROUGH) << "nothing may be written at the far end";
  const std::vector<uint8_t> block(64, 1);
  const win::RECT at{0, 0, 10, 10};
  const uint32_t records = rm_record_count(file);
  const int32_t end = s->end;
  s->end = 0x7FFFFFF0;
  RecordId id = 1;
  const int r = med_write_picture_record(file, block, at, &id);
  s->end = end;
  EXPECT_EQ(r, MED_ERR_MEMORY);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(rm_record_count(file), records);
  ASSERT_EQ(med_write_picture_record(file, block, at, &id), 0);
  EXPECT_EQ(rm_record_count(file), records + 1);
  win::RECT bounds{};
  win::HGLOBAL h = rm_get_record(id);
  ASSERT_TRUE(h);
  EXPECT_TRUE(pig_get_recorded_bounds(h, file, &bounds));
  rm_release_record(id, 0);
  EXPECT_EQ(bounds.right - bounds.left, 10);
}

// What an element's medium is, read through a viewer over it: a sound in
// the icon's chunks, a picture kept in memory, a link to a missing file
// and no media at all; the play rate and count reach the viewer, and a
// count it refuses is told.
TEST_F(ImportTest, AnElementTellsWhatItsMediumIs) {
  const bool own_dictionary = !sd_dictionary();
  if (own_dictionary) {
    ASSERT_EQ(sd_init(), 0);
  }
  const IconId sound = add(map, ND_SOUND, "s");
  ASSERT_EQ(import(sound, file("a.wav", wave(500, 1))), 0);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_SOUND_EXPORT);
  ASSERT_EQ(med_elem_sound_from_icon(&e, sound), 0);
  MedMediaInfo info;
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(med_elem_media_info(&e, &info, sizeof info), 0);
  EXPECT_EQ(info.channel_count, 1);
  EXPECT_EQ(info.sample_size, 16);
  EXPECT_EQ(info.sample_rate, 11025);
  EXPECT_EQ(info.data_rate, 22050);
  EXPECT_GT(info.size, 1000);
  EXPECT_GE(info.data_length, 1000);
  EXPECT_NE(std::string(info.format), "");
  // A short record is filled only as far as it reaches.
  int32_t two[3] = {7, 7, 7};
  ASSERT_EQ(med_elem_media_info(&e, two, 8), 0);
  EXPECT_EQ(two[0], info.size);
  EXPECT_EQ(two[2], 7);
  AssetInstance* instance = nullptr;
  ASSERT_EQ(med_elem_new_instance(&e, &instance), 0);
  int32_t n = 0;
  ASSERT_EQ(med_elem_int_property(instance, MED_PROP_PLAY_RATE, &n), 0);
  EXPECT_EQ(n, 100) << "1.0 is a hundred percent";
  e.play_rate = 0x8000;
  e.play_count = 3;
  ASSERT_EQ(med_elem_apply_play(&e, instance), 0);
  ASSERT_EQ(med_elem_int_property(instance, MED_PROP_PLAY_RATE, &n), 0);
  EXPECT_EQ(n, 50);
  ASSERT_EQ(med_elem_int_property(instance, MED_PROP_PLAY_COUNT, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(med_elem_set_play_count(instance, -1), 8008);
  EXPECT_EQ(med_elem_int_property(instance, MED_PROP_COLOR_DEPTH, &n), 8006) << "a sound has no colours";
  EXPECT_EQ(med_elem_int_property(instance, 10, &n), 8006) << "no such name";
  EXPECT_EQ(med_elem_int_property(instance, MED_PROP_SIZE, nullptr), 8004);
  char text[6] = "";
  ASSERT_EQ(med_elem_text_property(instance, MED_PROP_SIZE, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), std::to_string(info.size).substr(0, 5));
  EXPECT_EQ(med_elem_size(instance), info.size);
  delete instance;
  EXPECT_EQ(med_elem_size(nullptr), -1);
  med_elem_destroy(&e);

  // A picture kept in memory.
  MediaElement p;
  med_elem_init(&p, MED_ELEM_DISPLAY);
  med_elem_set_icon(&p, sound);
  MediaData* m = med_data_new(MED_MEMORY);
  med_data_bind_icon(m, sound, 0);
  VokInterface* s = media_test::memory_stream(media_test::Bytes(kDot, kDot + sizeof kDot));
  ASSERT_EQ(med_data_import_from_stream(m, s, "kVokCfFormat_PNG"), 0);
  vok_unk_release(s);
  med_elem_set_media(&p, m, 0);
  ASSERT_EQ(med_elem_media_info(&p, &info, sizeof info), 0);
  EXPECT_EQ(info.size, int32_t(sizeof kDot));
  EXPECT_EQ(info.data_length, int32_t(sizeof kDot));
  EXPECT_EQ(info.sample_rate, 0);
  EXPECT_EQ(info.channel_count, 0);
  EXPECT_NE(std::string(info.format).find("PNG"), std::string::npos) << info.format;
  ASSERT_EQ(med_elem_new_instance(&p, &instance), 0);
  EXPECT_EQ(med_elem_set_play_rate(instance, 50), 8008) << "a picture plays at no rate";
  delete instance;
  med_elem_destroy(&p);

  // A link to a file that is not there, and no media.
  MediaElement l;
  med_elem_init(&l, MED_ELEM_DISPLAY);
  med_elem_set_icon(&l, sound);
  MediaData* linked = med_data_new(MED_LINKED);
  med_data_bind_icon(linked, sound, 0);
  med_elem_set_media(&l, linked, 0);
  ASSERT_EQ(med_data_set_path(linked, host_test::win_path(host_dir / "gone.png").c_str()), 0);
  EXPECT_EQ(med_elem_media_info(&l, &info, sizeof info), 2);
  med_elem_discard_data(&l);
  med_elem_destroy(&l);
  MediaElement none;
  med_elem_init(&none, MED_ELEM_DISPLAY);
  std::memset(&info, 0x55, sizeof info);
  EXPECT_EQ(med_elem_media_info(&none, &info, sizeof info), 0);
  EXPECT_EQ(info.size, 0);
  EXPECT_EQ(info.format[0], '\0');
  med_elem_destroy(&none);
  if (own_dictionary) sd_shutdown();
}

}  // namespace

// ---- Text and rich text through the text importer ----

struct TextImportTest : ImportTest {
  void SetUp() override {
    ImportTest::SetUp();
    if (HasFatalFailure()) return;
    fs::copy_file(fs::path(Q5_PROGRAM_DIR) / "Q5TEXT32.imp", host_dir / "prog" / "Q5TEXT32.imp");
    // The piece's text styles, as an opened piece has them.
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    ASSERT_EQ(rtf_load_words(), 1);
  }
  void TearDown() override {
    color_forget_file_palette();  // the colour module's cache of the file palette
    rtf_free_words();
    ts_close_table(1);
    txtstyle_shutdown();
    ImportTest::TearDown();
  }
  // Rich text that pandoc writes from Markdown.
  std::string rich(const std::string& name, const std::string& markdown) {
    const fs::path md = host_dir / (name + ".md"), rtf = host_dir / name;
    std::ofstream(md) << markdown;
    const std::string command =
        std::string(Q5_PANDOC) + " -s -f markdown -t rtf -o '" + rtf.string() + "' '" + md.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return host_test::win_path(rtf);
  }
  // The texts of a picture's text items, in order.
  static std::vector<std::string> texts(win::HGLOBAL picture, int file,
                                        std::vector<win::RECT>* rects = nullptr) {
    std::vector<std::string> out;
    const auto* p = static_cast<const uint8_t*>(mem_lock(picture));
    const auto size = int32_t(mem_get_size(picture));
    for (int32_t at = 0; at < size;) {
      int32_t length = 0;
      if (pig_item_length(p + at, size - at, PIG_PLAY_LIMIT, false, &length) != 0 || length <= 0) break;
      if (le_get16(p + at) == PIG_TEXT) {
        if (rects) rects->push_back(pig_get_rect(p + at + 6));
        TextHandle t =
            ed_unpack_ptr(p + at + PIG_TEXT_HEAD, uint32_t(length - PIG_TEXT_HEAD), file, win::HWND());
        std::string s(size_t(ed_text_length(t)) + 1, '\0');
        if (t) s.resize(size_t(ed_copy_text_into(t, 0, ed_text_length(t), s.data())));
        out.push_back(t ? s : "(unreadable)");
        ed_destroy(t);
      }
      at += length;
    }
    mem_unlock(picture);
    return out;
  }
  static std::vector<std::string> display_texts(IconId icon, std::vector<win::RECT>* rects = nullptr) {
    const RecordId id = cl_display_record(icon);
    win::HGLOBAL h = id ? rm_get_record(id) : win::HGLOBAL{};
    if (!h) return {};
    EXPECT_EQ(pig_check(h), 0);
    std::vector<std::string> out = texts(h, nd_id_file(icon), rects);
    rm_release_record(id, 0);
    return out;
  }
  static bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
};

// The importer reads both kinds and hands back a picture of one text item
// holding the file's text; nothing goes into the icon by itself.
TEST_F(TextImportTest, TheImporterMakesOneTextItemOfAFile) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const std::string plain = file("note.txt", "Hello from a text file\r\nand its second line");
  const std::string rtf = rich("note.rtf", "Rich text with **bold** words\n");
  win::HGLOBAL list = imp_load_importers("*.imp", IMP_INTERFACE_VERSION);
  ASSERT_TRUE(list);
  char filter[200] = "";
  imp_filter_text(list, filter, sizeof filter, 0);
  EXPECT_STREQ(filter, "Rich text file|*.RTF|Text file|*.TXT|");
  struct Case {
    std::string path;
    const char* text;
  } cases[] = {
      {plain, "Hello from a text file"}, {plain, "and its second line"}, {rtf, "Rich text with bold words"}};
  for (const Case& c : cases) {
    Path p(c.path);
    ImportPicture picture{};
    int32_t delivered = -1;
    ASSERT_EQ(imp_import_file(list, p.p, &picture, 0, &delivered, display, 0), IMP_OK) << c.path;
    EXPECT_EQ(delivered, 0);
    ASSERT_TRUE(picture.picture);
    EXPECT_EQ(pig_check(picture.picture), 0);
    const std::vector<std::string> t = texts(picture.picture, nd_id_file(display));
    ASSERT_EQ(t.size(), 1u) << c.path;
    EXPECT_TRUE(has(t[0], c.text)) << "[" << t[0] << "]";
    EXPECT_FALSE(has(t[0], "\\rtf")) << "the markup is read, not shown";
    mem_free(picture.picture);
  }
  EXPECT_EQ(cl_display_record(display), 0u) << "the icon itself is not touched";
  // A file that cannot be read, and an empty one, give no picture.
  const std::string empty = file("empty.txt", "");
  for (const auto& [path, code] : {std::pair{host_test::win_path(host_dir / "gone.txt"), IMP_ERR_READ},
                                   std::pair{empty, IMP_ERR_READ}}) {
    Path p(path);
    ImportPicture picture{};
    int32_t delivered = 0;
    EXPECT_EQ(imp_import_file(list, p.p, &picture, 0, &delivered, display, 0), code) << path;
    EXPECT_FALSE(picture.picture);
  }
  imp_free_importers(list);
}

// Importing a text file into a display adds its text item behind what the
// display held; other icons do not take text.
TEST_F(TextImportTest, TextFilesAreAddedToTheDisplaysPicture) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const std::string plain = file("note.txt", "First words");
  ASSERT_EQ(import(display, png()), 0);
  ASSERT_EQ(import(display, plain), 0);
  ASSERT_EQ(import(display, rich("more.rtf", "Second *words*\n")), 0);
  const std::vector<std::string> t = display_texts(display);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(has(t[0], "First words"));
  EXPECT_TRUE(has(t[1], "Second words"));
  EXPECT_EQ(media_items(display), 1) << "the picture imported before stays";
  EXPECT_EQ(import(add(map, ND_SOUND, "s"), plain), MED_ERR_DOES_NOT_FIT);
  // Without the text importer no importer takes the file.
  fs::remove(host_dir / "prog" / "Q5TEXT32.imp");
  EXPECT_EQ(import(display, plain, 0, MED_CAT_TEXT), 2);
  EXPECT_EQ(display_texts(display).size(), 2u);
  // An importer that hands its text over through the callback alone gets
  // nothing into the display, which is not reported as done.
  fs::copy_file(fs::path(Q5_FIXIMP_DIR) / "fixbmp.imp", host_dir / "prog" / "fixbmp.imp");
  EXPECT_EQ(import(display, file("other.txt", "TXTDelivered by the callback"), 0, MED_CAT_TEXT),
            MED_ERR_PLACE);
  EXPECT_EQ(display_texts(display).size(), 2u);
}

// Into the presentation window, an importer's picture is centred there;
// elsewhere it keeps the importer's place. The text stays whole.
TEST_F(TextImportTest, AnImportersPictureIsCentredWhenItGoesToThePresentationWindow) {
  const IconId display = add(map, ND_DISPLAY, "d");
  ASSERT_EQ(import(display, file("a.txt", "Kept where the importer put it")), 0);
  ASSERT_EQ(import(display, file("b.txt", "Centred in the window"), 0, 0, true), 0);
  std::vector<win::RECT> rects;
  const std::vector<std::string> t = display_texts(display, &rects);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(has(t[1], "Centred in the window")) << t[1];
  EXPECT_EQ(rects[0].left, 20);
  EXPECT_EQ(rects[0].top, 20);
  const win::POINT mid = med_stage_centre();
  EXPECT_EQ(rects[1].right - rects[1].left, rects[0].right - rects[0].left) << "moved, not resized";
  EXPECT_EQ((rects[1].left + rects[1].right) / 2, mid.x);
  EXPECT_EQ((rects[1].top + rects[1].bottom) / 2, mid.y);
  EXPECT_NE(rects[1].left, 20);
}

// ImportMedia finds the file's kind, checks that the icon takes it and
// imports it, linked unless asked to store it.
TEST_F(TextImportTest, ImportMediaImportsByTheFilesKind) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const IconId sound = add(map, ND_SOUND, "s");
  auto call = [&](IconId icon, const std::string& path, int inside = -1) {
    std::vector<ExprValue> args(inside < 0 ? 2 : 3);
    ev_set_integer(int32_t(icon), &args[0]);
    ev_set_string(&args[1], path.c_str());
    if (inside >= 0) ev_set_integer(inside, &args[2]);
    ExprValue r;
    ev_init_value(&r);
    sysfunc_dispatch(display, sysfunc_lookup("ImportMedia"), int(args.size()), args.data(), &r);
    const int32_t code = ev_integer(&r);
    ev_free_value(&r);
    for (ExprValue& a : args) ev_free_value(&a);
    return code;
  };
  nd_file_set_changed(1, false);
  EXPECT_EQ(call(display, png()), 0);
  EXPECT_EQ(media_items(display), 1);
  EXPECT_TRUE(nd_media_is_linked(display)) << "linked without the third argument";
  EXPECT_TRUE(nd_file_is_changed(1));
  EXPECT_EQ(call(display, file("words.txt", "Imported words"), 1), 0);
  ASSERT_EQ(display_texts(display).size(), 1u);
  EXPECT_TRUE(has(display_texts(display)[0], "Imported words"));
  EXPECT_EQ(call(sound, png()), 5004) << "a picture is no kind a sound icon takes";
  EXPECT_EQ(call(display, host_test::win_path(host_dir / "gone.png")), 2);
  EXPECT_EQ(call(display, file("odd.xyz", "nothing anyone reads")), 5004);
}

// ---- Media objects from the clipboard ----

// A second running copy puts an ImageMagick bitmap, a metafile picture and
// pandoc's rich text on the clipboard; the clipboard's media object offers
// them under their names, its picture goes into a display as the bitmap's
// bytes, the metafile keeps its extent and the rich text becomes the
// display's text.
TEST_F(TextImportTest, ClipboardMediaFromASecondCopy) {
  const fs::path bmp = host_dir / "red.bmp";
  const std::string convert =
      std::string(Q5_CONVERT) + " -size 6x4 xc:#FF2010 -type TrueColor 'BMP3:" + bmp.string() + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
  const std::string rtf = rich("clip.rtf", "From the *other* program\n");
  const std::string folder = win::test::use_private_runtime_folder();
  const std::string line = std::string("\"") + Q5_CLIP_PUT + "\" \"" + folder + "\" \"" + bmp.string() +
                           "\" \"" + (host_dir / "clip.rtf").string() + "\"";
  ASSERT_GT(win::WinExec(line.c_str(), win::SW_HIDE), 31u);
  win::HWND peer{};
  for (int i = 0; i < 400 && !peer; ++i) {
    win::test::pump_messages();
    peer = win::FindWindowA("Q5ClipPut", "put");
    if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(peer) << "the second copy did not put its data";

  VokInterface* media = nullptr;
  ASSERT_EQ(med_clipboard_media(&media), 0);
  const MedKnownFormats known = med_known_formats();
  std::vector<std::string> names;
  for (uint32_t id : {known.dib, known.metafile, known.rich_text}) {
    char name[64] = "";
    VwFormatRecord record{};
    EXPECT_EQ(med_find_media_format(media, id, &record, name, sizeof name), 0) << id;
    names.push_back(name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"kVokCfFormat_DIB", "kVokCfFormat_MetafilePict", "Rich Text Format"}));
  uint32_t category = 0;
  ASSERT_EQ(med_media_category(MED_CAT_ANY_FILE, media, &category), 0);
  EXPECT_EQ(category, MED_CAT_IMAGE) << "the bitmap comes first";
  ASSERT_EQ(med_media_category(MED_CAT_TEXT, media, &category), 0);
  EXPECT_EQ(category, MED_CAT_TEXT);
  // The metafile as a placeable metafile of the picture's extent.
  const VwFormatRecord metafile = med_format_record(known.metafile);
  VokInterface *stream = nullptr, *setup = nullptr;
  ASSERT_EQ(med_metafile_stream(media, &metafile, &stream, &setup), 0);
  const media_test::Bytes placeable = media_test::read_all(stream);
  vok_unk_release(stream);
  vok_unk_release(setup);
  ASSERT_GT(placeable.size(), size_t(MED_PLACEABLE_HEADER_SIZE));
  EXPECT_EQ(le_get32(placeable.data()), MED_PLACEABLE_KEY);
  EXPECT_EQ(le_get16(placeable.data() + 10), 1200);
  EXPECT_EQ(le_get16(placeable.data() + 12), 800);

  const IconId display = add(map, ND_DISPLAY, "d");
  MediaImportRequest q;
  q.media = media;
  q.icon = display;
  ImportContext c;
  ASSERT_EQ(med_import_media(&c, &q), 0);
  std::ifstream in(bmp, std::ios::binary);
  const std::string file_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> stored = stored_media(display);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], file_bytes) << "the pixels as ImageMagick wrote them";
  q.category = MED_CAT_TEXT;
  q.has_point = true;
  q.point = win::POINT{200, 150};
  ASSERT_EQ(med_import_media(&c, &q), 0);
  std::vector<win::RECT> rects;
  const std::vector<std::string> t = display_texts(display, &rects);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(has(t[0], "From the other program")) << t[0];
  EXPECT_EQ(rects[0].left, 200) << "the text sits at the point";
  EXPECT_EQ(rects[0].top, 150);
  {
    // Drawn, the display shows the picture, placed without a point, at its
    // own size in the top-left corner, and the text's ink inside its
    // rectangle.
    const RecordId id = cl_display_record(display);
    win::HGLOBAL h = rm_get_record(id);
    ASSERT_TRUE(h);
    display_test::Canvas canvas(800, 600);
    EXPECT_EQ(pig_draw_to_dc(h, nd_id_file(display), canvas.dc, 0, display, 0, nullptr), 0);
    rm_release_record(id, 0);
    EXPECT_EQ(canvas.at(0, 0), 0x1020FFu);
    EXPECT_EQ(canvas.at(5, 3), 0x1020FFu);
    EXPECT_EQ(canvas.at(6, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas.at(0, 4), 0xFFFFFFu);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) win::SetPixel(canvas.dc, x, y, 0xFFFFFF);
    const win::RECT ink = canvas.ink();
    EXPECT_GE(ink.left, 200);
    EXPECT_GE(ink.top, 150);
    EXPECT_GT(ink.right - ink.left, 40) << "a line of text";
    EXPECT_LT(ink.bottom, 150 + 360);
  }
  q.has_point = false;
  // A linked import takes OLE objects only; a sound icon takes no picture.
  q.category = 0;
  q.options = 5;
  EXPECT_EQ(med_import_media(&c, &q), MED_ERR_NO_BRANCH);
  q.options = 0;
  q.icon = add(map, ND_SOUND, "s");
  EXPECT_EQ(med_import_media(&c, &q), MED_ERR_NO_BRANCH);
  EXPECT_EQ(stored_media(display).size(), 1u);
  vok_unk_release(media);
  // No display is open for editing to take the clipboard.
  EXPECT_EQ(med_import_clipboard_media(&c, false, nullptr, 0, 0), MED_ERR_PLACE);
  win::PostMessageA(peer, win::WM_CLOSE, 0, 0);
  win::test::set_runtime_folder(nullptr);
}

namespace {

// A picture appended to a display is drawn as it was made: the state the
// display's own items left (a fill colour, a mode) does not carry over to
// the appended items, which rely on the defaults.
TEST_F(ImportTest, AnAppendedPictureKeepsItsOwnDrawingState) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const int file = nd_id_file(display);
  const win::RECT first{10, 10, 50, 50}, second{60, 10, 100, 50};
  pig_test::Recorder own(file);
  pig_set_mode(&own.c, 3);
  pig_set_fill_on(&own.c);
  pig_set_fill_color(&own.c, 0x0000FF);
  pig_record_rect(&own.c, &first);
  win::HGLOBAL held = own.close();
  pig_test::Recorder plain(file);
  pig_record_rect(&plain.c, &second);
  win::HGLOBAL added = plain.close();
  std::vector<pig_test::Seen> alone;
  ASSERT_EQ(pig_test::trace(added, &alone, file), 0);
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(med_append_picture(display, held), 0);
  ASSERT_EQ(med_append_picture(display, added), 0);
  const RecordId id = cl_display_record(display);
  win::HGLOBAL h = rm_get_record(id);
  ASSERT_TRUE(h);
  std::vector<pig_test::Seen> seen;
  EXPECT_EQ(pig_test::trace(h, &seen, file), 0);
  rm_release_record(id, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(+seen[0].style.fill_fg, 0x0000FFu);
  EXPECT_EQ(+seen[0].style.mode, 3);
  EXPECT_EQ(+seen[1].style.fill_fg, +alone[0].style.fill_fg);
  EXPECT_EQ(+seen[1].style.mode, +alone[0].style.mode);
  EXPECT_EQ(std::memcmp(&seen[1].style, &alone[0].style, sizeof(ShapeStyle)), 0);
  mem_free(held);
  mem_free(added);
}

// The same for a picture imported behind the display's items: its media
// item takes the default mode and colours, not those the items left.
TEST_F(ImportTest, AnImportedPictureKeepsTheDefaultDrawingState) {
  const IconId display = add(map, ND_DISPLAY, "d");
  const int file = nd_id_file(display);
  const win::RECT first{10, 10, 50, 50};
  pig_test::Recorder own(file);
  pig_set_mode(&own.c, 3);
  pig_set_fill_color(&own.c, 0x0000FF);
  pig_record_rect(&own.c, &first);
  win::HGLOBAL held = own.close();
  ASSERT_EQ(med_append_picture(display, held), 0);
  mem_free(held);
  ASSERT_EQ(import(display, png()), 0);
  const RecordId id = cl_display_record(display);
  win::HGLOBAL h = rm_get_record(id);
  ASSERT_TRUE(h);
  std::vector<pig_test::Seen> seen;
  EXPECT_EQ(pig_test::trace(h, &seen, file), 0);
  rm_release_record(id, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].opcode, PIG_MEDIA);
  PigDrawState fresh;
  pig_state_init(&fresh);
  EXPECT_EQ(+seen[1].style.mode, +fresh.style.mode);
  EXPECT_EQ(+seen[1].style.fill_fg, +fresh.style.fill_fg);
}

// A stored sound whose samples are packed 3:1 (encoding 3) plays: it is
// expanded to 16-bit samples as the viewer services decode the same
// header and data; a header claiming more data than is kept is damaged.
TEST_F(ImportTest, PackedStoredSamplesAreExpandedForTheChannel) {
  const IconId sound = add(map, ND_SOUND, "packed");
  ASSERT_EQ(import(sound, file("codes.wav", wave(9000, 1))), 0);
  ChunkList list = nd_chunks_get(sound);
  uint32_t size = 0;
  win::HGLOBAL all = chunk_list_read_all(list, 1, &size);
  chunk_list_free(list);
  ASSERT_TRUE(all);
  const auto* p = static_cast<const uint8_t*>(mem_lock(all));
  const std::vector<uint8_t> codes(p, p + size);
  mem_unlock(all);
  mem_free(all);
  ASSERT_EQ(codes.size(), 18000u);
  const auto packed = [&](uint32_t length) {
    std::vector<uint8_t> h(SND_HEADER_SIZE);
    snd_write_header(h.data(), 1, 8, 22050, length);
    h[20] = SND_ENCODING_PACKED;
    h[21] = 1;  // 3:1
    h[26] = 8;
    h[36] = 1;
    le_put32(h.data() + 38, 22050 / 3);
    return h;
  };
  std::vector<uint8_t> header = packed(18000);
  ASSERT_EQ(nd_put_block(sound, SND_TAG_HEADER, header.data(), SND_HEADER_SIZE), 0);
  MedSound s;
  ASSERT_EQ(med_sound_load(sound, &s), MED_SOUND_OK);
  EXPECT_EQ(s.format.bits, 16);
  EXPECT_EQ(s.format.channels, 1);
  EXPECT_EQ(s.format.rate_hz, 22050u);
  std::vector<uint8_t> whole = header;
  whole.insert(whole.end(), codes.begin(), codes.end());
  VwSound want;
  ASSERT_EQ(vw_decode_sound_bytes(VW_FMT_Q3SND, whole.data(), whole.size(), &want), VW_OK);
  ASSERT_EQ(s.data.size(), 18000u * 3 * 2) << "three 16-bit samples a code byte";
  ASSERT_EQ(s.data.size(), want.samples.size() * 2);
  EXPECT_EQ(std::memcmp(s.data.data(), want.samples.data(), s.data.size()), 0);
  EXPECT_EQ(s.format.length, s.data.size());

  header = packed(18002);
  ASSERT_EQ(nd_put_block(sound, SND_TAG_HEADER, header.data(), SND_HEADER_SIZE), 0);
  EXPECT_EQ(med_sound_load(sound, &s), MED_SOUND_DAMAGED);
  EXPECT_TRUE(s.data.empty());
}

}  // namespace
