// Frame movies imported into movie icons through the movie importer
// libraries beside the program: the kind of a file, the record, frames and
// settings a FLIC or a bitmap series leaves in the icon, the import
// options, and the answers and messages of files that cannot be imported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/fmovie.h"
#include "expr/ev_extrn.h"
#include "importers/flic/flicdec.h"
#include "importers/flicgen.h"
#include "media/imp/threeimm.h"
#include "media/impdll.h"
#include "media/impview.h"
#include "media/medfmt.h"
#include "media/mvframes.h"
#include "media/mvicon.h"
#include "media/xmodrv.h"
#include "media/xmoicon.h"
#include "shell/mapprev.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndlib.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/test_icon_util.h"
#include "surface_test_util.h"
#include "win/dialogs_testing.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

struct MovieFramesTest : icon_test::IconStoreTest {
  IpropHooks saved;
  void SetUp() override {
    IconStoreTest::SetUp();
    saved = iprop_hooks();
    ev_install_store_hooks();
    fs::copy_file(Q5_XMO_TEST_DRIVER, dir / "tstmovie.xmo");
    win::test::set_program_path((dir / "q5w32").string().c_str());
    win::test::set_message_box_dialogs(false);
    win::test::clear_message_boxes();
    xmo_free_table();
    ASSERT_EQ(create(1, "movies.q5"), 0);
  }
  void TearDown() override {
    xmo_free_table();
    win::test::clear_message_boxes();
    win::test::set_program_path(nullptr);
    iprop_hooks() = saved;
    IconStoreTest::TearDown();
  }
  void add_importers() {
    for (const char* name : {"Q5FLCF32.imm", "Q5DIBS32.imm"})
      fs::copy_file(fs::path(Q5_PROGRAM_DIR) / name, dir / name);
  }
  static std::vector<uint8_t> block(IconId icon, int16_t tag) {
    std::vector<uint8_t> b(nd_get_len(icon, tag));
    if (!b.empty()) nd_get_block(icon, tag, b.data(), static_cast<uint16_t>(b.size()));
    return b;
  }
  // A FLC of `count` frames, a moving block over noise, at 50 ms a frame,
  // in the colours of ramp(3); its pictures, top row first.
  std::vector<flicgen::Image> write_flc(const std::string& name, int w, int h, int count) {
    flicgen::Movie m;
    m.width = static_cast<uint16_t>(w);
    m.height = static_cast<uint16_t>(h);
    std::vector<flicgen::Image> pictures{flicgen::picture(w, h, 0)};
    m.frame({flicgen::sub(FLIC_COLOR_256, flicgen::color({{0, flicgen::ramp(3)}})),
             flicgen::sub(FLIC_BRUN, flicgen::brun(pictures[0], w, h))});
    for (int i = 1; i < count; ++i) {
      pictures.push_back(flicgen::moved(pictures.back(), w, h, i));
      m.frame({flicgen::sub(FLIC_SS2, flicgen::ss2(pictures[i - 1], pictures[i], w, h))});
    }
    write_file(name, m.bytes());
    return pictures;
  }
  static uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
  }
  static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return u16(b, at) | static_cast<uint32_t>(u16(b, at + 2)) << 16;
  }
  // Entries of the icon's stored frames: how many, and how many are key
  // frames (coded against no other).
  static void entries(IconId icon, int* total, int* keys) {
    *total = *keys = 0;
    ChunkList list = nd_chunks_get(icon);
    ASSERT_TRUE(list);
    win::HGLOBAL header = chunk_get_record(list, 1);
    ASSERT_TRUE(header);
    FmHeaderView v{};
    ASSERT_EQ(fm_header_check(static_cast<const uint8_t*>(mem_lock(header)), chunk_record_size(list, 1),
                              chunk_list_count(list), &v),
              1);
    *total = v.entries;
    for (int i = 0; i < v.entries; ++i)
      if (fm_view_entry(v, i).flags & FM_KEY) ++*keys;
    mem_unlock(header);
    chunk_release(list, 1);
    chunk_list_free(list);
  }
};

// The importers' file types are of the kind each declares; a driver's and
// others are not theirs.
TEST_F(MovieFramesTest, TheImportersDecideTheKindOfTheirFiles) {
  add_importers();
  win::HGLOBAL list = imp_load_importers("*.imm", MIR_INTERFACE_VERSION);
  ASSERT_TRUE(list);
  const struct {
    const char* path;
    int kind;
  } cases[] = {
      {"C:\\clips\\walk.flc", MV_KIND_FRAMES},  {"C:\\clips\\WALK.FLI", MV_KIND_FRAMES},
      {"C:\\shots\\S0001.bmp", MV_KIND_FRAMES}, {"C:\\clips\\walk.tmv", MV_KIND_DRIVER},
      {"C:\\clips\\walk.wav", MV_KIND_NONE},    {"C:\\clips\\walk", MV_KIND_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(mv_file_kind(list, c.path), c.kind) << c.path;
  EXPECT_EQ(mv_importer_usable(list, "C:\\clips\\walk.flc"), 1);
  EXPECT_EQ(mv_importer_usable(list, "C:\\clips\\walk.tmv"), 0);
  EXPECT_EQ(mv_file_kind(nullptr, "C:\\clips\\walk.flc"), MV_KIND_NONE) << "no importers loaded";
  imp_free_importers(list);
  // The import dialog's movie filter offers the importers' types.
  char filter[2048];
  ASSERT_EQ(med_import_filter(MED_CAT_MOVIE, filter, sizeof filter), 0);
  for (const char* entry : {"|FLC/FLI|*.flc;*.fli;*.cel|", "|Bitmap Sequence|*.bmp;*.dib|"})
    EXPECT_NE(std::string(filter).find(entry), std::string::npos) << filter;
  // A picture importer's files are of its kind.
  fs::copy_file(fs::path(Q5_FIXIMP_DIR) / "fixbmp.imp", dir / "fixbmp.imp");
  list = imp_load_importers("*.imp", 5);
  ASSERT_TRUE(list);
  EXPECT_EQ(mv_file_kind(list, "C:\\shots\\a.tpc"), MV_KIND_PICTURE);
  EXPECT_EQ(mv_importer_usable(list, "C:\\shots\\a.tpc"), 0);
  imp_free_importers(list);
}

// A FLIC imported into an icon that held a driver movie becomes a frame
// movie: the record with the FLIC's size, frame count, closing frame and
// rate, its frames in the piece, the driver record and media element gone,
// the file's path kept, and the settings of a frame movie.
TEST_F(MovieFramesTest, AFlicBecomesTheIconsFrameMovie) {
  add_importers();
  write_flc("walk.flc", 30, 12, 4);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  ASSERT_EQ(mv_import_file(icon, "C:\\clips\\walk.tmv", 0, nullptr, 0, 0, 0), MV_OK);
  const uint8_t element[4] = {1, 2, 3, 4};
  ASSERT_EQ(nd_put_block(icon, MV_TAG_ELEMENT, element, sizeof element), 0);
  nd_set_attr(icon, MV_ATTR_0102, 1);

  double tempo = 0;
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, &tempo, 0, 0, 0), MV_OK);
  EXPECT_EQ(tempo, 20.0);
  const std::vector<uint8_t> r = block(icon, MV_TAG_FRAMES);
  ASSERT_EQ(r.size(), FM_MOVIE_RECORD_SIZE);
  EXPECT_EQ(u16(r, 0), FM_FORMAT);
  EXPECT_EQ(u32(r, 2), 4u);
  EXPECT_EQ(u16(r, 12), 30);
  EXPECT_EQ(u16(r, 14), 12);
  EXPECT_EQ(u16(r, 20), 0) << "the FLIC reader asks for no closing frame";
  EXPECT_EQ(u16(r, 34), 20) << "the FLIC's rate";
  EXPECT_EQ(mv_movie_format(icon), FM_FORMAT);
  EXPECT_EQ(nd_get_len(icon, MV_TAG_DRIVER), 0);
  EXPECT_EQ(nd_get_len(icon, MV_TAG_ELEMENT), 0);
  int total = 0, keys = 0;
  entries(icon, &total, &keys);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(keys, 4) << "the FLIC reader asks for whole frames";
  char path[260];
  ASSERT_EQ(xmo_icon_file_path(icon, path, sizeof path), 1);
  EXPECT_STREQ(path, win_path("walk.flc").c_str());
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_MODE), 3);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_TRANSPARENT), 0);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_FULL_MODE), 1);
  for (uint32_t a : {MV_ATTR_0640, MV_ATTR_0102, MV_ATTR_0001, MV_ATTR_KIND_BIT})
    EXPECT_EQ(nd_get_attr(icon, a), 0);
  EXPECT_GT(nd_get_len(icon, MV_TAG_PLAY), 0);
  EXPECT_FALSE(nd_media_is_linked(icon)) << "the frames are in the piece";
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// A movie icon of another open file (a library's icon, say) keeps its
// frames in that file: read back through the icon they are all there, and
// the first file gained no records.
TEST_F(MovieFramesTest, AnIconOfAnotherFileKeepsItsFramesInIt) {
  add_importers();
  write_flc("walk.flc", 20, 10, 3);
  ASSERT_EQ(create(2, "shapes.q5l", RM_SIG_LIBRARY), 0);
  const IconId icon = nd_create_icon(2, ND_MOVIE, "walk", 0);
  ASSERT_TRUE(icon);
  const uint16_t first_file_free = rm_free_record_number(rm_make_id(1, 2));
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 0, 0, 0), MV_OK);
  EXPECT_EQ(rm_free_record_number(rm_make_id(1, 2)), first_file_free);
  int total = 0, keys = 0;
  entries(icon, &total, &keys);
  EXPECT_EQ(total, 3);
  ChunkList list = nd_chunks_get(icon);
  ASSERT_TRUE(list);
  for (int c = 1; c <= chunk_list_count(list); ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(chunk_get_record(list, c)) << "the chunk's record is in the icon's file";
    chunk_release(list, c);
  }
  chunk_list_free(list);
}

// When the new frames cannot be stored, the icon keeps its old frames and
// their record.
TEST_F(MovieFramesTest, NewFramesThatCannotBeStoredKeepTheOld) {
  add_importers();
  write_flc("short.flc", 8, 4, 2);
  write_flc("long.flc", 160, 120, 60);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  ASSERT_EQ(mv_import_file(icon, win_path("short.flc").c_str(), 1, nullptr, 0, 0, 0), MV_OK);
  const std::vector<uint8_t> record = block(icon, MV_TAG_FRAMES);
  ASSERT_EQ(record.size(), FM_MOVIE_RECORD_SIZE);
  const int chunks = nd_chunk_count(icon);
  ASSERT_GT(chunks, 0);
  const uint16_t format = mv_movie_format(icon);
  // Filled up to some bytes short of the most its page holds: room for
  // the old frame list, none for the longer new one.
  auto fits = [&](uint32_t n) {
    const std::vector<uint8_t> filler(n, 0x55);
    return nd_put_block(icon, 9000, filler.data(), static_cast<uint16_t>(n)) == 0;
  };
  uint32_t low = 0, high = TAG_MAX_ENTRY;
  while (low + 1 < high) {
    const uint32_t mid = (low + high) / 2;
    (fits(mid) ? low : high) = mid;
  }
  ASSERT_GT(low, 16u);
  ASSERT_TRUE(fits(low - 16));
  EXPECT_EQ(mv_import_file(icon, win_path("long.flc").c_str(), 1, nullptr, 0, 1, 0), MV_ERR_STORE);
  EXPECT_EQ(block(icon, MV_TAG_FRAMES), record) << "the old frames keep their record";
  EXPECT_EQ(nd_chunk_count(icon), chunks);
  EXPECT_EQ(mv_movie_format(icon), format);
}

// Black as the transparent colour is the icon's transparency setting; the
// frames are made with black as the key colour.
TEST_F(MovieFramesTest, BlackAsTransparentIsTheIconsSetting) {
  add_importers();
  write_flc("walk.flc", 16, 8, 3);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 1, 1, 0), MV_OK);
  const std::vector<uint8_t> r = block(icon, MV_TAG_FRAMES);
  ASSERT_EQ(r.size(), FM_MOVIE_RECORD_SIZE);
  EXPECT_EQ(u32(r, 2), 3u);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_TRANSPARENT), 1);
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 0, 1, 0), MV_OK);
  EXPECT_EQ(nd_get_attr(icon, MV_ATTR_TRANSPARENT), 0) << "set again by each import";
}

// A bitmap series imports from the file chosen in it, at the series' rate.
TEST_F(MovieFramesTest, ABitmapSeriesBecomesTheIconsFrameMovie) {
  add_importers();
  const int w = 6, h = 4;
  for (int n = 0; n < 3; ++n) {
    std::vector<uint8_t> file(1078 + 8 * h, 0);
    std::fill(file.begin() + 1078, file.end(), static_cast<uint8_t>(n * 9));
    auto p32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    p32(2, static_cast<uint32_t>(file.size()));
    p32(10, 1078);
    p32(14, 40);
    p32(18, w);
    p32(22, h);
    file[26] = 1, file[28] = 8;
    for (int i = 0; i < 256; ++i) file[54 + i * 4] = static_cast<uint8_t>(i);
    write_file("SHOT000" + std::to_string(n) + ".BMP", file);
  }
  const IconId icon = nd_create_icon(1, ND_MOVIE, "shots", 0);
  double tempo = 0;
  ASSERT_EQ(mv_import_file(icon, win_path("SHOT0001.BMP").c_str(), 1, &tempo, 0, 0, 0), MV_OK);
  EXPECT_EQ(tempo, 15.0);
  const std::vector<uint8_t> r = block(icon, MV_TAG_FRAMES);
  ASSERT_EQ(r.size(), FM_MOVIE_RECORD_SIZE);
  EXPECT_EQ(u32(r, 2), 3u) << "from SHOT0000 on";
  EXPECT_EQ(u16(r, 12), w);
  EXPECT_EQ(u16(r, 34), 15);
}

// Files that cannot be imported leave the icon's movie as it was: a damaged
// FLIC answers 14 after message 11 named it; without a movie importer
// beside the program a FLIC answers 9 while a driver movie still imports;
// a file of no importer or driver answers 5.
TEST_F(MovieFramesTest, RefusedFilesKeepTheIconsMovie) {
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  write_flc("walk.flc", 16, 8, 2);
  EXPECT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 0, 0, 0), MV_ERR_NO_IMPORTERS);
  EXPECT_EQ(mv_import_file(icon, "C:\\clips\\walk.tmv", 0, nullptr, 0, 0, 0), MV_OK) << "no importer needed";

  add_importers();
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 0, 0, 0), MV_OK);
  const std::vector<uint8_t> before = block(icon, MV_TAG_FRAMES);
  ASSERT_EQ(before.size(), FM_MOVIE_RECORD_SIZE);

  std::vector<uint8_t> bad(128, 0);
  bad[4] = 0x12, bad[5] = 0xAF;  // a FLC header of width 0
  bad[6] = 1;
  bad[12] = 8;
  write_file("bad.flc", bad);
  EXPECT_EQ(mv_import_file(icon, win_path("bad.flc").c_str(), 1, nullptr, 0, 0, 0), MV_ERR_OPEN);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  const std::string& text = win::test::message_boxes()[0].text;
  EXPECT_NE(text.find("\"bad.flc\""), std::string::npos) << text;
  EXPECT_NE(text.find("do not match"), std::string::npos) << text;
  EXPECT_EQ(block(icon, MV_TAG_FRAMES), before);
  char path[260];
  ASSERT_EQ(xmo_icon_file_path(icon, path, sizeof path), 1);
  EXPECT_STREQ(path, win_path("walk.flc").c_str());

  EXPECT_EQ(mv_import_file(icon, "C:\\clips\\walk.wav", 1, nullptr, 0, 0, 0), MV_ERR_NO_IMPORTER);
  EXPECT_EQ(block(icon, MV_TAG_FRAMES), before);
}

}  // namespace

namespace {

// Fitting into the viewer's box: centred at full size when the movie fits,
// else shrunk by the side that overflows more by its proportion.
TEST(MovieViewerFit, CentresAndShrinksByTheSideThatOverflowsMore) {
  struct Case {
    int32_t mw, mh, bl, bt, bw, bh;
    int scale;
    int32_t left, top, width, height;
  } cases[] = {
      {320, 240, 0, 0, 160, 160, 50, 0, 20, 160, 120},
      {100, 50, 10, 20, 201, 101, 100, 60, 45, 100, 50},  // halves rounded down
      {100, 50, 0, 0, 100, 50, 100, 0, 0, 100, 50},
      {50, 300, 0, 0, 200, 100, 33, 92, 0, 16, 99},
      // Wider than the box by less than it is taller: the height decides.
      {110, 400, 0, 0, 100, 100, 25, 36, 0, 27, 100},
      {0, 40, 5, 5, 100, 100, 0, 5, 5, 0, 0},
      {40, 40, 5, 5, 0, 100, 0, 5, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mw << "x" << c.mh << " in " << c.bw << "x" << c.bh);
    MvViewerState s;
    s.movie_width = c.mw;
    s.movie_height = c.mh;
    mv_viewer_fit(&s, c.bl, c.bt, c.bw, c.bh);
    EXPECT_EQ(s.scale, c.scale);
    EXPECT_EQ(s.left, c.left);
    EXPECT_EQ(s.top, c.top);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
  }
}

// Pixels of the surface's top-left w x h unlike the picture in ramp(3)'s
// colours.
int unlike(const Surface& s, const flicgen::Image& picture, int w, int h) {
  const std::vector<flicgen::Rgb> colors = flicgen::ramp(3);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const flicgen::Rgb& c = colors[picture[static_cast<size_t>(y) * w + x]];
      if (s.at(x, y) != (static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b)) ++wrong;
    }
  return wrong;
}

}  // namespace

// The import preview reads the FLIC through its importer: each paint shows
// the next of its pictures, run-length deltas built on the one before, and
// after the last the first comes again; in a smaller box the movie is
// shrunk and centred, and nothing is painted outside it.
TEST_F(MovieFramesTest, AnImporterPreviewPaintsTheFilesFramesInTurn) {
  add_importers();
  const int w = 30, h = 12;
  const std::vector<flicgen::Image> pictures = write_flc("walk.flc", w, h, 4);
  win::HGLOBAL importers = imp_load_importers("*.imm", MIR_INTERFACE_VERSION);
  ASSERT_TRUE(importers);
  {
    MvViewerState s;
    ASSERT_EQ(mv_viewer_load_preview(importers, win_path("walk.flc").c_str(), win::RECT{0, 0, 40, 20}, &s),
              1);
    EXPECT_EQ(s.kind, MV_VIEW_IMPORTER);
    EXPECT_EQ(s.frames, 4);
    EXPECT_EQ(s.scale, 100);
    EXPECT_EQ(s.left, 5);
    EXPECT_EQ(s.top, 4);
    Surface surface(w, h);
    s.left = s.top = 0;  // drawn where the pixels are compared
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      surface.fill(0);
      ASSERT_EQ(mv_viewer_paint(&s, surface.dc), 1);
      EXPECT_EQ(unlike(surface, pictures[f % 4], w, h), 0);
    }
  }
  {
    MvViewerState s;
    ASSERT_EQ(mv_viewer_load_preview(importers, win_path("walk.flc").c_str(), win::RECT{0, 0, 20, 20}, &s),
              1);
    EXPECT_EQ(s.scale, 66);
    EXPECT_EQ(s.width, 19);
    EXPECT_EQ(s.height, 7);
    Surface surface(20, 20);
    surface.fill(0x123456);
    ASSERT_EQ(mv_viewer_paint(&s, surface.dc), 1);
    int inside = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool in = x >= s.left && x < s.left + s.width && y >= s.top && y < s.top + s.height;
        (in ? inside : outside) += surface.at(x, y) != 0x123456 ? 1 : 0;
      }
    EXPECT_EQ(inside, s.width * s.height);
    EXPECT_EQ(outside, 0);
    mv_viewer_clear(&s);
    EXPECT_EQ(s.kind, MV_VIEW_NONE);
    EXPECT_EQ(mv_viewer_paint(&s, surface.dc), 0);
  }
  EXPECT_TRUE(win::test::message_boxes().empty());
  imp_free_importers(importers);
}

// Files the importers cannot preview: a damaged FLIC is named by message
// 11 and leaves no movie; a file no importer reads shows nothing at all.
TEST_F(MovieFramesTest, AnImporterPreviewOfAFileItCannotReadIsNone) {
  add_importers();
  std::vector<uint8_t> bad(128, 0);
  bad[4] = 0x12, bad[5] = 0xAF;  // a FLC header of width 0
  bad[6] = 1;
  bad[12] = 8;
  write_file("bad.flc", bad);
  write_flc("walk.flc", 16, 8, 2);
  win::HGLOBAL importers = imp_load_importers("*.imm", MIR_INTERFACE_VERSION);
  ASSERT_TRUE(importers);
  MvViewerState s;
  EXPECT_EQ(mv_viewer_load_preview(importers, win_path("bad.flc").c_str(), win::RECT{0, 0, 40, 40}, &s), 0);
  EXPECT_EQ(s.kind, MV_VIEW_NONE);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find(win_path("bad.flc")), std::string::npos)
      << win::test::message_boxes()[0].text;
  win::test::clear_message_boxes();
  EXPECT_EQ(mv_viewer_load_preview(importers, win_path("walk.wav").c_str(), win::RECT{0, 0, 40, 40}, &s), 0);
  EXPECT_EQ(mv_viewer_load_preview(nullptr, win_path("walk.flc").c_str(), win::RECT{0, 0, 40, 40}, &s), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  imp_free_importers(importers);
}

// An icon's frame movie in the viewer: the stored frames in turn, from the
// library icon a linked icon names, starting again after the last; an icon
// without frames shows none.
TEST_F(MovieFramesTest, AnIconsFrameMoviePaintsItsStoredFramesInTurn) {
  add_importers();
  const int w = 30, h = 12;
  const std::vector<flicgen::Image> pictures = write_flc("walk.flc", w, h, 3);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 0, 0, 0), MV_OK);
  MvViewerState s;
  ASSERT_EQ(mv_viewer_setup_frames(icon, win::RECT{0, 0, w, h}, &s), 1);
  EXPECT_EQ(s.kind, MV_VIEW_ICON_FRAMES);
  EXPECT_EQ(s.frames, 3);
  Surface surface(w, h);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    surface.fill(0);
    ASSERT_EQ(mv_viewer_paint(&s, surface.dc), 1);
    EXPECT_EQ(unlike(surface, pictures[f % 3], w, h), 0);
  }
  const IconId empty = nd_create_icon(1, ND_MOVIE, "empty", 0);
  EXPECT_EQ(mv_viewer_setup_frames(empty, win::RECT{0, 0, w, h}, &s), 0);
  EXPECT_EQ(s.kind, MV_VIEW_NONE);
}

namespace {

// Pixels of the surface's top-left corner unlike the test importer's
// frame n.
int unlike_three(const Surface& s, int n) {
  const std::vector<uint8_t> p = threeimm::picture(n);
  int wrong = 0;
  for (int y = 0; y < threeimm::kHeight; ++y)
    for (int x = 0; x < threeimm::kWidth; ++x) {
      uint8_t r, g, b;
      threeimm::color(p[static_cast<size_t>(y) * threeimm::kWidth + x], &r, &g, &b);
      if (s.at(x, y) != (static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b)) ++wrong;
    }
  return wrong;
}

}  // namespace

// A movie of the test importer (three frames, the last two run-length
// deltas) imports into an icon as a frame movie at the importer's tempo,
// truncated, and both the import preview and the icon's movie in the
// viewer show its three frames in turn and then the first again.
TEST_F(MovieFramesTest, ATestImportersMovieImportsAndPreviewsAsItsFrames) {
  fs::copy_file(Q5_TRI_IMM, dir / "Q5TRI32.imm");
  write_file("steps.tri", std::vector<uint8_t>{1});
  const std::string path = win_path("steps.tri");
  const IconId icon = nd_create_icon(1, ND_MOVIE, "steps", 0);
  double tempo = 0;
  ASSERT_EQ(mv_import_file(icon, path.c_str(), 1, &tempo, 0, 0, 0), MV_OK);
  EXPECT_EQ(tempo, threeimm::kRate);
  const std::vector<uint8_t> r = block(icon, MV_TAG_FRAMES);
  ASSERT_EQ(r.size(), FM_MOVIE_RECORD_SIZE);
  EXPECT_EQ(u32(r, 2), 3u);
  EXPECT_EQ(u16(r, 12), threeimm::kWidth);
  EXPECT_EQ(u16(r, 14), threeimm::kHeight);
  EXPECT_EQ(u16(r, 34), 12) << "12.5 frames a second, truncated";

  win::HGLOBAL importers = imp_load_importers("*.imm", MIR_INTERFACE_VERSION);
  ASSERT_TRUE(importers);
  EXPECT_EQ(mv_importer_usable(importers, path.c_str()), 1);
  const win::RECT box{0, 0, threeimm::kWidth, threeimm::kHeight};
  MvViewerState preview, frames;
  ASSERT_EQ(mv_viewer_load_preview(importers, path.c_str(), box, &preview), 1);
  ASSERT_EQ(mv_viewer_setup_frames(icon, box, &frames), 1);
  Surface surface(threeimm::kWidth, threeimm::kHeight);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    for (MvViewerState* s : {&preview, &frames}) {
      surface.fill(0);
      ASSERT_EQ(mv_viewer_paint(s, surface.dc), 1) << s->kind;
      EXPECT_EQ(unlike_three(surface, f % 3), 0) << s->kind;
    }
  }
  mv_viewer_clear(&preview);
  imp_free_importers(importers);
}

// An icon with both records, whichever was written first, is a frame
// movie; with neither it has no movie.
TEST_F(MovieFramesTest, BothRecordsMakeAFrameMovie) {
  uint8_t frames[FM_MOVIE_RECORD_SIZE] = {0x02, 0x10};
  uint8_t driver[XMO_RECORD_SIZE] = {0x00, 0x20};
  const IconId first_driver = nd_create_icon(1, ND_MOVIE, "a", 0);
  const IconId first_frames = nd_create_icon(1, ND_MOVIE, "b", 0);
  EXPECT_EQ(mv_movie_format(first_driver), 0);
  ASSERT_EQ(nd_put_block(first_driver, MV_TAG_DRIVER, driver, sizeof driver), 0);
  EXPECT_EQ(mv_movie_format(first_driver), XMO_DRIVER_FORMAT);
  ASSERT_EQ(nd_put_block(first_driver, MV_TAG_FRAMES, frames, sizeof frames), 0);
  ASSERT_EQ(nd_put_block(first_frames, MV_TAG_FRAMES, frames, sizeof frames), 0);
  ASSERT_EQ(nd_put_block(first_frames, MV_TAG_DRIVER, driver, sizeof driver), 0);
  EXPECT_EQ(mv_movie_format(first_driver), FM_FORMAT);
  EXPECT_EQ(mv_movie_format(first_frames), FM_FORMAT);
}

namespace {

// Pixels of the window's client area at (left, top) unlike the picture in
// ramp(3)'s colours.
int unlike_in_window(win::HWND window, int left, int top, const flicgen::Image& picture, int w, int h) {
  std::vector<uint32_t> px;
  int cw = 0, ch = 0;
  win::UpdateWindow(window);
  if (!win::test::window_pixels(window, &px, &cw, &ch) || left + w > cw || top + h > ch) return -1;
  const std::vector<flicgen::Rgb> colors = flicgen::ramp(3);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const flicgen::Rgb& c = colors[picture[static_cast<size_t>(y) * w + x]];
      const uint32_t want = static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
      if ((px[static_cast<size_t>(top + y) * cw + left + x] & 0xFFFFFF) != want) ++wrong;
    }
  return wrong;
}

}  // namespace

// The map's preview of an icon whose frames are kept in the piece: a
// viewer window with room for the movie shows its frames in turn, one a
// timer tick, until the preview ends.
TEST_F(MovieFramesTest, AFrameMoviePreviewsInTheViewerWindow) {
  add_importers();
  const int w = 30, h = 12;
  const std::vector<flicgen::Image> pictures = write_flc("walk.flc", w, h, 3);
  const IconId icon = nd_create_icon(1, ND_MOVIE, "walk", 0);
  EXPECT_FALSE(map_can_preview(icon)) << "no movie yet";
  ASSERT_EQ(mv_import_file(icon, win_path("walk.flc").c_str(), 1, nullptr, 0, 0, 0), MV_OK);
  EXPECT_TRUE(map_can_preview(icon));
  win::test::set_tick(5000);
  ASSERT_TRUE(map_preview_icon(win::HWND(), icon));
  const win::HWND viewer = map_preview_window();
  ASSERT_TRUE(viewer);
  char cls[32] = "";
  win::GetClassNameA(viewer, cls, sizeof cls);
  EXPECT_STREQ(cls, MED_MOVIE_VIEWER_CLASS);
  const MvViewerState* s = med_movie_viewer_frames(viewer);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->scale, 100) << "the window has room for the movie";
  EXPECT_EQ(med_movie_viewer_state(viewer), nullptr) << "no driver movie";
  EXPECT_EQ(unlike_in_window(viewer, s->left, s->top, pictures[0], w, h), 0);
  {
    // Around the movie, the viewer's white.
    std::vector<uint32_t> px;
    int cw = 0, ch = 0;
    ASSERT_TRUE(win::test::window_pixels(viewer, &px, &cw, &ch));
    ASSERT_GT(cw, s->left + w);
    EXPECT_EQ(px[static_cast<size_t>(s->top) * cw + s->left + w] & 0xFFFFFF, 0xFFFFFFu);
  }
  for (int f = 1; f < 5; ++f) {
    SCOPED_TRACE(f);
    win::test::advance_tick(40);
    win::test::pump_messages();
    EXPECT_EQ(unlike_in_window(viewer, s->left, s->top, pictures[f % 3], w, h), 0);
  }
  EXPECT_TRUE(map_end_preview());
  win::test::pump_messages();
  EXPECT_FALSE(win::IsWindow(viewer));
  win::test::use_real_clock();
  EXPECT_TRUE(win::test::message_boxes().empty());
}

// The import dialog's preview control plays a movie importer's file: its
// frames read through the importer, fitted into the control, the next one
// each paint, for as long as the control's timer ticks.
TEST_F(MovieFramesTest, TheImportPreviewPlaysAnImportersMovie) {
  add_importers();
  const int w = 30, h = 12;
  const std::vector<flicgen::Image> pictures = write_flc("walk.flc", w, h, 3);
  {
    MoviePreview movie(win::HWND(), win::RECT{0, 0, 80, 40});
    ASSERT_EQ(movie.Init(), 0) << "the importers beside the program load";
    FilePath* file = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("walk.flc").c_str(), &file), 0);
    EXPECT_EQ(movie.Show(file), 1);
    fsp_free(file);
    EXPECT_EQ(movie.kind(), MV_KIND_FRAMES);
    const MvViewerState& s = movie.frames();
    EXPECT_EQ(s.kind, MV_VIEW_IMPORTER);
    EXPECT_EQ(s.left, 25);
    EXPECT_EQ(s.top, 14);
    EXPECT_EQ(s.width, w);
    Surface surface(80, 40);
    for (int f = 0; f < 4; ++f) {
      SCOPED_TRACE(f);
      surface.fill(0);
      ASSERT_EQ(movie.Paint(surface.dc), 1);
      ASSERT_EQ(movie.Tick(), 1);
      // Where the pixels are compared: the fitted place at the top left.
      Surface at(w, h);
      win::BitBlt(at.dc, 0, 0, w, h, surface.dc, s.left, s.top, win::SRCCOPY);
      EXPECT_EQ(unlike(at, pictures[f % 3], w, h), 0);
    }
    movie.Clear();
    EXPECT_EQ(movie.frames().kind, MV_VIEW_NONE);
    EXPECT_EQ(movie.Paint(surface.dc), 0);
    EXPECT_EQ(movie.Tick(), 0);
  }
  EXPECT_FALSE(imp_movie_importers()) << "the list goes with the viewer that loaded it";
  EXPECT_TRUE(win::test::message_boxes().empty());
}
