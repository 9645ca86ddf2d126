// Media export: the job's entry list, the names made from titles, BMP files
// from bitmaps, the crash-safe placing of files, and a piece's bitmaps,
// media items and sounds exported into a folder, read back by ImageMagick,
// sox and libsndfile, and linked back from their icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../display/fm_test_util.h"
#include "../display/pig_test_util.h"
#include "../shell/map_test_util.h"
#include "display/pigcopy.h"
#include "display/pigdraw.h"
#include "display/pigexec.h"
#include "display/pigfmt.h"
#include "engine/export.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/cldisp.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "host/running_host.h"
#include "media/medelem.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "media/medshow.h"
#include "media/medsound.h"
#include "media/sndhead.h"
#include "media/xmoicon.h"
#include "shell/mapwin.h"
#include "shell/therm_w.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/soundfile.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// ---- The job ----

TEST(ExportJobTest, TheFiftyFirstEntryGrowsTheListAndKeepsTheOthers) {
  ExportJob job;
  exp_job_init(&job, nd_make_id(1, 1));
  EXPECT_EQ(job.words[EXP_W_LINK], 1);
  EXPECT_EQ(job.words[EXP_W_RANGE], 100);
  EXPECT_EQ(job.words[EXP_W_LAST_ICON], -1);
  EXPECT_EQ(static_cast<IconId>(job.words[EXP_W_START]), nd_make_id(1, 1));
  exp_reset_entries(&job);
  ASSERT_EQ(job.capacity, 50);
  for (int i = 0; i < 51; ++i) {
    uint8_t data[EXP_ITEM_DATA_SIZE] = {};
    data[0] = static_cast<uint8_t>(i);
    const win::RECT r{i, 0, i + 1, 1};
    ASSERT_EQ(exp_add_entry(&job, nullptr, data, i % 2, &r), 1);
  }
  EXPECT_EQ(job.capacity, 100);
  EXPECT_EQ(job.count, 51);
  for (int i = 0; i < 51; ++i) {
    EXPECT_EQ(exp_entry_data(&job, i)[0], i);
    const win::RECT* r = exp_entry_rect(&job, i);
    if (i % 2) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->left, i);
    } else {
      EXPECT_EQ(r, nullptr);
    }
  }
  EXPECT_EQ(exp_entry_data(&job, -1), nullptr);
  EXPECT_EQ(exp_entry_data(&job, 100), nullptr);
  exp_free_entries(&job);
  EXPECT_EQ(job.capacity, 0);
}

TEST(ExportJobTest, WithTheListOffResettingKeepsNoBlockAndTheFirstAddMakesFifty) {
  ExportJob job;
  exp_job_init(&job, 0);
  job.words[EXP_W_LINK] = 0;
  exp_reset_entries(&job);
  EXPECT_EQ(job.entries, nullptr);
  EXPECT_EQ(job.capacity, 0);
  ASSERT_EQ(exp_add_entry(&job, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_EQ(job.capacity, 50);
  exp_free_entries(&job);
}

TEST(ExportNameTest, UnusableCharactersBecomeUnderscores) {
  struct Case {
    const char* in;
    int dots, digits, spaces;
    const char* out;
  } cases[] = {
      {"a:b?", 0, 0, 0, "a_b_"},
      {"x\"y`z!#%&'()*+,/;<=>@[\\]{|}~", 0, 0, 0, "x_y_z_______________________"},
      {"tab\there", 0, 0, 0, "tab_here"},
      {"v1.2 a", 0, 0, 0, "v1.2 a"},
      {"v1.2 a", 1, 1, 1, "v____a"},
  };
  for (const Case& c : cases) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.in);
    ex_clean_name(text, c.dots, c.digits, c.spaces);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

TEST(ExportBitmapTest, NoFileCopiesPastItsBitmap) {
  // Two rows of a 4 x 2 24-bit bitmap need 2 x 12 bytes.
  const DibHeader h{40, 4, 2, 1, 24, 0, 0, 0, 0, 0, 0};
  const uint8_t bits[24] = {1, 2, 3};
  ExportBitmap b;
  b.header = reinterpret_cast<const uint8_t*>(&h);
  b.bits = bits;
  std::string file;
  b.bits_size = 23;
  EXPECT_EQ(ex_bitmap_file_bytes(b, &file), EXP_ERR_DATA);
  EXPECT_TRUE(file.empty());
  // Bits beyond the rows stay out of the file; the header counts them in.
  const uint8_t more[40] = {};
  b.bits = more;
  b.bits_size = sizeof more;
  ASSERT_EQ(ex_bitmap_file_bytes(b, &file), 0);
  EXPECT_EQ(file.size(), 14u + 40 + 24);
  DibHeader written;
  std::memcpy(&written, file.data() + 14, sizeof written);
  EXPECT_EQ(written.image_size, 24u);
  // A bitmap of fewer bits per pixel needs the picture's palette.
  const DibHeader h8{40, 4, 2, 1, 8, 0, 0, 0, 0, 0, 0};
  b.header = reinterpret_cast<const uint8_t*>(&h8);
  EXPECT_EQ(ex_bitmap_file_bytes(b, &file), EXP_ERR_PALETTE);
}

// ---- A piece exported ----

struct ExportTest : map_test::MapPiece, host_test::RunningHost {
  fs::path out;
  std::string out_win;
  ExportJob job{};

  void SetUp() override {
    // Made before the blocks are counted and freed after they are, so that
    // the fixtures run after these find the tables as they were.
    list_tables_init();
    sysfunc_table_init();
    sysvar_table_init();
    MapPiece::SetUp();
    start();
    fs::copy_file(Q5_VIEWER_P32, host_dir / "MORXS" / "Lumisrv.p32");
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    out = host_dir / "out";
    fs::create_directories(out);
    out_win = host_test::win_path(out);
    exp_job_init(&job, root);
    std::snprintf(job.folder, sizeof job.folder, "%s", out_win.c_str());
    job.words[EXP_W_SCOPE] = 1;
    win::test::clear_message_boxes();
    // The progress dialog's least showing time passes on the test's clock.
    win::test::set_tick(100000);
  }
  void TearDown() override {
    win::test::use_real_clock();
    exp_free_entries(&job);
    win::test::clear_write_faults();
    medfmt_shutdown();
    stop();
    MapPiece::TearDown();
    sysvar_table_free();
    sysfunc_table_free();
    list_tables_free();
  }

  // A bitmap block: header, colour entries (or masks) and bottom-up rows
  // given top row first.
  static win::HGLOBAL dib(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& table,
                          const std::vector<Bytes>& rows) {
    const uint32_t stride = dib_row_bytes(w, bits);
    win::HGLOBAL b = mem_alloc(40 + 4 * uint32_t(table.size()) + stride * h, MEM_MOVABLE_ZERO);
    auto* p = static_cast<uint8_t*>(mem_lock(b));
    DibHeader hd{40, w, h, 1, uint16_t(bits), compression, 0, 0, 0, compression ? 0 : uint32_t(table.size()),
                 0};
    std::memcpy(p, &hd, 40);
    for (size_t i = 0; i < table.size(); ++i) le_put32(p + 40 + 4 * i, table[i]);
    uint8_t* px = p + 40 + 4 * table.size();
    for (int y = 0; y < h; ++y) std::memcpy(px + (h - 1 - y) * stride, rows[y].data(), rows[y].size());
    mem_unlock(b);
    return b;
  }
  // Stores the picture as the icon's display.
  static void store(IconId icon, win::HGLOBAL picture) {
    ASSERT_TRUE(picture);
    RecordId id = nd_graphics_record(icon);
    if (!id) id = nd_new_graphics_record(icon);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, picture, mem_get_size(picture)), 0);
    rm_release_record(id, 0);
  }
  IconId display_with(const std::string& title, win::HGLOBAL bitmap, const win::RECT* src = nullptr,
                      uint32_t fg = 0, uint32_t bg = 0) {
    const IconId icon = add(root, ND_DISPLAY, title);
    pig_test::Recorder r{1};
    pig_set_mode(&r.c, 4);
    pig_set_fill_color(&r.c, fg);
    pig_set_fill_back_color(&r.c, bg);
    const DibHeader h = *static_cast<const DibHeader*>(mem_lock(bitmap));
    mem_unlock(bitmap);
    const win::RECT whole{0, 0, h.width, h.height};
    const win::RECT s = src ? *src : whole;
    const win::RECT d{10, 10, 10 + (s.right - s.left), 10 + (s.bottom - s.top)};
    EXPECT_EQ(pig_record_bitmap(&r.c, bitmap, win::HGLOBAL{}, &s, &d), 0);
    store(icon, r.close());
    mem_free(bitmap);
    return icon;
  }
  // ImageMagick's reading of a file as RGBA, top row first.
  static std::string rgba(const fs::path& file) {
    return run("/usr/bin/convert '" + file.string() + "' -depth 8 rgba:- 2>/dev/null");
  }
  static std::string pixels(const std::vector<uint32_t>& rgb) {
    std::string s;
    for (uint32_t c : rgb) {
      s.push_back(char(c >> 16));
      s.push_back(char(c >> 8));
      s.push_back(char(c));
      s.push_back(char(0xFF));
    }
    return s;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The opcodes of an icon's display picture, in order.
  static std::vector<uint16_t> opcodes(IconId icon) {
    std::vector<uint16_t> ops;
    const RecordId id = cl_display_record(icon);
    win::HGLOBAL h = id ? rm_get_record(id) : win::HGLOBAL{};
    if (!h) return ops;
    const auto b = pig_test::bytes_of(h);
    rm_release_record(id, 0);
    size_t at = PIG_HEADER_SIZE;
    while (at < b.size()) {
      int32_t length = 0;
      if (pig_item_length(b.data() + at, int32_t(b.size() - at), PIG_PLAY_LIMIT, false, &length) != 0) break;
      const uint16_t op = le_get16(b.data() + at);
      if (op == PIG_BITMAP || op == PIG_BITMAP_RECORD || op == PIG_MEDIA) ops.push_back(op);
      at += size_t(length);
    }
    return ops;
  }
  std::string wav_file(const std::string& name, uint32_t n, int seed) {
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
    std::ofstream(host_dir / name, std::ios::binary) << s;
    return s;
  }
  int import(IconId icon, const fs::path& file, uint16_t options, uint32_t category) {
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(host_test::win_path(file).c_str(), &p), 0);
    ImportContext c;
    ImportRequest q;
    q.path = p;
    q.icon = icon;
    q.options = options;
    q.category = category;
    const int r = med_import_file(&c, &q);
    fsp_free(p);
    return r;
  }
};

TEST_F(ExportTest, NamesComeFromTitlesAndNeverTakeAUsedName) {
  const IconId plain = add(root, ND_DISPLAY, "Intro");
  const IconId odd = add(root, ND_DISPLAY, "a:b?");
  const IconId none = add(root, ND_DISPLAY, "");
  struct Case {
    IconId icon;
    int numbered;
    int32_t counter;
    const char* name;
  } cases[] = {
      {plain, 0, 0, "Intro.bmp"},
      {odd, 0, 0, "a_b_.bmp"},
      {none, 0, 0, "Untitled.bmp"},
      {plain, 1, 7, "Intr0007.bmp"},
  };
  for (const Case& c : cases) {
    std::string path;
    int32_t counter = c.counter;
    ASSERT_EQ(ex_unique_export_path(&path, out_win.c_str(), c.icon, ".bmp", c.numbered, 0, &counter), 0);
    EXPECT_EQ(path, out_win + "\\" + c.name);
  }
  // A taken name, and a link whose target is gone, both move on.
  std::ofstream(out / "Intro.bmp") << "x";
  fs::create_symlink(out / "nowhere", out / "Intro1.bmp");
  std::string path;
  int32_t counter = 0;
  ASSERT_EQ(ex_unique_export_path(&path, out_win.c_str(), plain, ".bmp", 0, 0, &counter), 0);
  EXPECT_EQ(path, out_win + "\\Intro2.bmp");
  // A thousand names taken: no name.
  for (int i = 2; i < 1000; ++i) std::ofstream(out / ("Intro" + std::to_string(i) + ".bmp")) << "x";
  counter = 0;
  EXPECT_EQ(ex_unique_export_path(&path, out_win.c_str(), plain, ".bmp", 0, 0, &counter), EXP_ERR_PLACE);
}

TEST_F(ExportTest, TheFormatServiceGivesEachFormatsFirstExtension) {
  char ext[32];
  ASSERT_EQ(ex_format_extension("kVokCfFormat_PNG", ext, sizeof ext), 0);
  EXPECT_STREQ(ext, ".png");
  ASSERT_EQ(ex_format_extension("kVokCfFormat_BMP", ext, sizeof ext), 0);
  EXPECT_STREQ(ext, ".bmp");
  ASSERT_EQ(ex_format_extension("kVokCfFormat_WAVE", ext, sizeof ext), 0);
  EXPECT_STREQ(ext, ".wav");
  EXPECT_NE(ex_format_extension("kVokCfFormat_Nothing", ext, sizeof ext), 0);
}

TEST_F(ExportTest, BitmapsOfEveryDepthAreReadBackWithTheirPixels) {
  // Colours as the picture's fill colours take them (0x00BBGGRR).
  const uint32_t red = 0x0000FF, blue = 0xFF0000;
  // 24 bits: blue, green, red bytes.
  const IconId d24 =
      display_with("deep", dib(2, 2, 24, 0, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}));
  // 8 bits, wide enough to go into a bitmap record of its own.
  std::vector<Bytes> rows8(40, Bytes(120));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) rows8[y][x] = uint8_t((x + y) % 3);
  const IconId d8 = display_with("eight", dib(120, 40, 8, 0, {0x0000FF00u, 0x00FF0000u, 0x000000FFu}, rows8));
  // 4 bits: two pixels a byte.
  const IconId d4 = display_with("four", dib(2, 1, 4, 0, {0x00FFFFFFu, 0x00FF0000u}, {{0x01}}));
  // 1 bit: its colours come from the picture's two fill colours.
  const IconId d1 = display_with("one", dib(8, 1, 1, 0, {0, 0x00FFFFFFu}, {{0xF0}}), nullptr, red, blue);
  // 16 bits with bit fields: the masks travel as the picture's colour table.
  const IconId d16 = add(root, ND_DISPLAY, "sixteen");
  {
    pig_test::Recorder r{1};
    pig_set_mode(&r.c, 4);
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    ASSERT_EQ(pig_record_color_table(&r.c, 12, 3, masks), 0);
    DibHeader h{40, 2, 1, 1, 16, DIB_BITFIELDS, 4, 0, 0, 0, 0};
    const uint8_t bits[4] = {0x00, 0xF8, 0x1F, 0x00};  // red, blue
    PigBitmapParts parts{&h, bits, 4, nullptr, 0, nullptr, 0};
    const win::RECT s{0, 0, 2, 1}, d{0, 0, 2, 1};
    ASSERT_EQ(pig_write_bitmap_item(&r.c, &parts, &s, &d), 0);
    store(d16, r.close());
  }
  ASSERT_EQ(ex_export_media(&job), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  const auto names = files();
  EXPECT_EQ(names, (std::vector<std::string>{"deep.bmp", "eight.bmp", "four.bmp", "one.bmp", "sixteen.bmp"}));
  // Expected pixels as 0xRRGGBB.
  EXPECT_EQ(rgba(out / "deep.bmp"), pixels({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
  const uint32_t colours8[3] = {0x00FF00, 0xFF0000, 0x0000FF};
  std::vector<uint32_t> want8;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) want8.push_back(colours8[(x + y) % 3]);
  EXPECT_EQ(rgba(out / "eight.bmp"), pixels(want8));
  EXPECT_EQ(rgba(out / "four.bmp"), pixels({0xFFFFFF, 0xFF0000}));
  // Entry 0 is the back colour (blue), entry 1 the fill colour (red).
  EXPECT_EQ(rgba(out / "one.bmp"),
            pixels({0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}));
  EXPECT_EQ(rgba(out / "sixteen.bmp"), pixels({0xFF0000, 0x0000FF}));
  // The header: "BM", the file size, offset 14 + 40 + the palette (12 for
  // bit fields, 4 a colour else).
  const std::string b16 = read_file(out / "sixteen.bmp"), b4 = read_file(out / "four.bmp");
  ASSERT_GE(b16.size(), 14u);
  EXPECT_EQ(b16.substr(0, 2), "BM");
  EXPECT_EQ(le_get32(reinterpret_cast<const uint8_t*>(b16.data()) + 2), b16.size());
  EXPECT_EQ(le_get32(reinterpret_cast<const uint8_t*>(b16.data()) + 10), 14u + 40 + 12);
  EXPECT_EQ(le_get32(reinterpret_cast<const uint8_t*>(b4.data()) + 10), 14u + 40 + 4 * 2);
  // Every bitmap is now a media item linked to its file.
  for (IconId icon : {d24, d8, d4, d1, d16}) {
    EXPECT_EQ(opcodes(icon), std::vector<uint16_t>{PIG_MEDIA}) << icon;
    EXPECT_TRUE(nd_media_is_linked(icon));
  }
  EXPECT_TRUE(nd_file_is_changed(1));
  // Saved and opened again, each item's location names its file.
  save_and_reopen(1, "map.q5");
  char path[1024] = {};
  ASSERT_EQ(med_location_path(d24, 1700, path, sizeof path), 1);
  EXPECT_EQ(std::string(path), out_win + "\\deep.bmp");
}

// The icon's display picture drawn on white, 40 by 30 pixels as
// 0x00BBGGRR, row by row.
std::vector<uint32_t> drawn(IconId icon) {
  constexpr int kW = 40, kH = 30;
  std::vector<uint32_t> px;
  const RecordId id = cl_display_record(icon);
  win::HGLOBAL picture = id ? rm_get_record(id) : win::HGLOBAL{};
  if (!picture) return px;
  win::HDC screen = win::GetDC(win::HWND());
  win::HDC mem = win::CreateCompatibleDC(screen);
  win::HBITMAP bits = win::CreateCompatibleBitmap(screen, kW, kH);
  win::HGDIOBJ old = win::SelectObject(mem, bits);
  win::RECT all{0, 0, kW, kH};
  win::FillRect(mem, &all, win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH).v));
  pig_draw_to_dc(picture, nd_id_file(icon), mem, 0, icon, 0, &all);
  rm_release_record(id, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) px.push_back(win::GetPixel(mem, x, y));
  win::SelectObject(mem, old);
  win::DeleteObject(bits);
  win::DeleteDC(mem);
  win::ReleaseDC(win::HWND(), screen);
  return px;
}

// Exported with linking, saved and opened again, the piece draws the same
// pictures from the files as it did from its own bitmaps, and what the
// file holds is what is drawn.
TEST_F(ExportTest, AReopenedPieceDrawsTheSamePicturesFromItsLinkedFiles) {
  const IconId d24 = display_with(
      "deep",
      dib(3, 2, 24, 0, {}, {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 128, 255}}));
  std::vector<Bytes> rows8(12, Bytes(20));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) rows8[y][x] = uint8_t((x / 2 + y) % 3);
  const IconId d8 = display_with("eight", dib(20, 12, 8, 0, {0x0000FF00u, 0x00FF0000u, 0x000000FFu}, rows8));
  const std::vector<uint32_t> before24 = drawn(d24), before8 = drawn(d8);
  ASSERT_EQ(before24.size(), 40u * 30);
  // The picture's top-left corner at the frame's.
  EXPECT_EQ(before24[0], 0x0000FFu) << "the top-left pixel, red";
  EXPECT_EQ(before24[40 + 2], 0x0080FFu) << "the bottom-right one";
  EXPECT_EQ(before8[2], 0x0000FFu) << "palette entry 1, red";
  ASSERT_EQ(ex_export_media(&job), 0);
  save_and_reopen(1, "map.q5");
  med_shown_cache_clear();
  for (IconId icon : {d24, d8}) EXPECT_EQ(opcodes(icon), std::vector<uint16_t>{PIG_MEDIA}) << icon;
  EXPECT_EQ(drawn(d24), before24);
  EXPECT_EQ(drawn(d8), before8);
  // Another picture in the file is what is drawn then.
  run("/usr/bin/convert -size 3x2 xc:blue BMP3:'" + (out / "deep.bmp").string() + "'");
  med_shown_cache_clear();
  const std::vector<uint32_t> changed = drawn(d24);
  ASSERT_EQ(changed.size(), before24.size());
  EXPECT_EQ(changed[0], 0xFF0000u);
  EXPECT_EQ(changed[40 + 2], 0xFF0000u);
  // A file gone leaves its place empty and the other pictures drawn; the
  // search for it elsewhere keeps nothing.
  fs::remove(out / "deep.bmp");
  med_shown_cache_clear();
  const size_t blocks = win::test::live_block_count();
  EXPECT_EQ(drawn(d24), std::vector<uint32_t>(before24.size(), 0xFFFFFFu));
  EXPECT_EQ(drawn(d8), before8);
  med_shown_cache_clear();
  EXPECT_EQ(drawn(d24), std::vector<uint32_t>(before24.size(), 0xFFFFFFu));
  med_shown_cache_clear();
  EXPECT_EQ(win::test::live_block_count(), blocks);
}

TEST_F(ExportTest, TwoIconsTitledAlikeGetTwoFilesAndACroppedItemKeepsItsPart) {
  const win::RECT part{1, 0, 2, 1};
  display_with("same", dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}}));
  const IconId cropped = display_with("same", dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}}), &part);
  ASSERT_EQ(ex_export_media(&job), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"same.bmp", "same1.bmp"}));
  // The cropped item's new media item keeps the part it showed.
  const RecordId id = cl_display_record(cropped);
  win::HGLOBAL h = rm_get_record(id);
  const auto b = pig_test::bytes_of(h);
  rm_release_record(id, 0);
  size_t at = PIG_HEADER_SIZE;
  bool found = false;
  while (at < b.size()) {
    int32_t length = 0;
    ASSERT_EQ(pig_item_length(b.data() + at, int32_t(b.size() - at), PIG_PLAY_LIMIT, false, &length), 0);
    if (le_get16(b.data() + at) == PIG_MEDIA) {
      const win::RECT s = pig_get_rect(b.data() + at + 16);
      EXPECT_EQ(s.left, 1);
      EXPECT_EQ(s.right, 2);
      found = true;
    }
    at += size_t(length);
  }
  EXPECT_TRUE(found);
}

TEST_F(ExportTest, AStoredPictureStaysInItsFormatAndALinkedOneStaysAsItWas) {
  run("/usr/bin/convert -size 3x2 xc:red '" + (host_dir / "red.png").string() + "'");
  run("/usr/bin/convert -size 2x2 xc:blue '" + (host_dir / "blue.png").string() + "'");
  const IconId stored = add(root, ND_DISPLAY, "stored");
  ASSERT_EQ(import(stored, host_dir / "red.png", 0, MED_CAT_IMAGE), 0);
  // A picture whose first item is a linked picture and whose second a bitmap.
  const IconId mixed = add(root, ND_DISPLAY, "mixed");
  ASSERT_EQ(import(mixed, host_dir / "blue.png", MED_IMPORT_LINK, MED_CAT_IMAGE), 0);
  {
    const RecordId id = cl_display_record(mixed);
    win::HGLOBAL src = mem_dup(rm_get_record(id));
    rm_release_record(id, 0);
    PigCopyContext copy;
    ASSERT_EQ(pig_copy_begin(&copy, src, 1, 1), 0);
    ASSERT_EQ(pig_copy_run(&copy), 0);
    win::HGLOBAL bitmap = dib(1, 1, 24, 0, {}, {{0, 255, 0}});
    const win::RECT s{0, 0, 1, 1};
    ASSERT_EQ(pig_record_bitmap(&copy.dest, bitmap, win::HGLOBAL{}, &s, &s), 0);
    mem_free(bitmap);
    PigPicture made = pig_copy_end(&copy);
    mem_free(src);
    store(mixed, made.picture);
  }
  ASSERT_EQ(opcodes(mixed), (std::vector<uint16_t>{PIG_MEDIA, PIG_BITMAP}));
  ASSERT_EQ(ex_export_media(&job), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"mixed.bmp", "stored.png"}));
  EXPECT_EQ(read_file(out / "stored.png"), read_file(host_dir / "red.png"));
  EXPECT_EQ(opcodes(mixed), (std::vector<uint16_t>{PIG_MEDIA, PIG_MEDIA}));
  EXPECT_EQ(rgba(out / "mixed.bmp"), pixels({0x00FF00}));
}

TEST_F(ExportTest, AMediaItemHoldingNoMediaWritesNoFileAndStaysAsItWas) {
  const IconId icon = add(root, ND_DISPLAY, "empty");
  {
    MediaElement e;
    med_elem_init(&e);
    Bytes block(med_elem_stored_size(&e, 0));
    ASSERT_FALSE(block.empty());
    ASSERT_EQ(med_elem_store(&e, block.data(), 0), 0);
    med_elem_destroy(&e);
    pig_test::Recorder r{1};
    const win::RECT rect{0, 0, 4, 4};
    ASSERT_EQ(pig_record_media(&r.c, &rect, 0, nullptr, block.data(), uint32_t(block.size())), 0);
    store(icon, r.close());
  }
  ASSERT_EQ(ex_export_media(&job), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(opcodes(icon), std::vector<uint16_t>{PIG_MEDIA});
  EXPECT_FALSE(nd_media_is_linked(icon));
}

TEST_F(ExportTest, ASoundIsWrittenAsAWaveFileAndLinkedBack) {
  const std::string wav = wav_file("tone.wav", 2000, 5);
  const IconId sound = add(root, ND_SOUND, "tone");
  ASSERT_EQ(import(sound, host_dir / "tone.wav", 0, MED_CAT_SOUND), 0);
  ASSERT_EQ(nd_get_len(sound, SND_TAG_HEADER), SND_HEADER_SIZE);
  ASSERT_EQ(ex_export_media(&job), 0);
  ASSERT_EQ(files(), std::vector<std::string>{"tone.wav"});
  EXPECT_EQ(read_file(out / "tone.wav"), wav);
  // sox and libsndfile read the same samples.
  EXPECT_EQ(run("sox '" + (out / "tone.wav").string() + "' -t s16 - 2>/dev/null"), wav.substr(44));
  win::SoundFileData data;
  ASSERT_EQ(win::SoundFileRead(host_test::win_path(out / "tone.wav").c_str(), &data), win::SOUNDFILE_OK);
  EXPECT_EQ(std::string(data.samples.begin(), data.samples.end()), wav.substr(44));
  // Linked: the icon keeps no stored sound any more, and once the piece is
  // saved and opened again its sound comes from the file.
  EXPECT_EQ(nd_get_len(sound, SND_TAG_HEADER), 0);
  save_and_reopen(1, "map.q5");
  MedSound heard;
  ASSERT_EQ(med_sound_load(sound, &heard), MED_SOUND_OK);
  EXPECT_TRUE(heard.linked);
  EXPECT_EQ(std::string(heard.data.begin(), heard.data.end()), wav.substr(44));
}

TEST_F(ExportTest, ASoundAlreadyLinkedIsPassedOverOnTheNextExport) {
  wav_file("again.wav", 500, 2);
  const IconId sound = add(root, ND_SOUND, "again");
  ASSERT_EQ(import(sound, host_dir / "again.wav", 0, MED_CAT_SOUND), 0);
  ASSERT_EQ(ex_export_media(&job), 0);
  ASSERT_EQ(files(), std::vector<std::string>{"again.wav"});
  ASSERT_EQ(nd_get_len(sound, SND_TAG_HEADER), 0);
  // The second export finds the sound in its file: nothing to write, and
  // no failure that would stop the export at this icon.
  EXPECT_EQ(ex_export_media(&job), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(files(), std::vector<std::string>{"again.wav"});
}

TEST_F(ExportTest, ASoundWithAnOldHeaderTakesTheRateItsCodeStandsFor) {
  const std::string wav = wav_file("old.wav", 1000, 9);
  const IconId sound = add(root, ND_SOUND, "old");
  ASSERT_EQ(import(sound, host_dir / "old.wav", 0, MED_CAT_SOUND), 0);
  // The header of earlier versions: the rate as code 4 (22,050 Hz), no
  // stored rate.
  uint8_t header[SND_HEADER_SIZE];
  ASSERT_EQ(nd_get_block(sound, SND_TAG_HEADER, header, SND_HEADER_SIZE), SND_HEADER_SIZE);
  header[27] = 4;
  std::memset(header + 28, 0, 8);
  le_put32(header + 38, 22050 * 2);
  ASSERT_EQ(nd_put_block(sound, SND_TAG_HEADER, header, SND_HEADER_SIZE), 0);
  ASSERT_EQ(ex_export_media(&job), 0);
  ASSERT_EQ(files(), std::vector<std::string>{"old.wav"});
  EXPECT_EQ(run("sox --i -r '" + (out / "old.wav").string() + "' 2>/dev/null"), "22050\n");
  EXPECT_EQ(run("sox '" + (out / "old.wav").string() + "' -t s16 - 2>/dev/null"), wav.substr(44));
}

TEST_F(ExportTest, AMovieKeptInThePieceExportsEachFrameNumberedInAFolderOfItsOwn) {
  fm_test::TestMovie m;
  m.width = 8;
  m.height = 6;
  for (int i = 0; i < 3; ++i) m.frames.push_back(fm_test::square_frame(8, 6, i * 2, 1, 3));
  fm_test::current_movie() = &m;
  FmImportResult res{};
  ASSERT_EQ(fm_import(&fm_test::kImporter, "frames", 0, 1, 0, 0, nullptr, &res), 0);
  fm_test::current_movie() = nullptr;
  const IconId movie = add(root, ND_MOVIE, "Walk cycle");
  ASSERT_EQ(nd_chunks_replace(movie, res.chunks, 0), 0);
  Bytes record(FM_MOVIE_RECORD_SIZE);
  std::memcpy(record.data(), mem_lock(res.movie), record.size());
  mem_unlock(res.movie);
  mem_free(res.movie);
  ASSERT_EQ(nd_put_block(movie, FM_TAG_MOVIE, record.data(), FM_MOVIE_RECORD_SIZE), 0);
  // At least one stored frame is run-length coded against the one before.
  bool coded = false;
  {
    const fm_test::Bytes header = fm_test::FmPiece::chunk_bytes(movie, 1);
    FmHeaderView v{};
    ASSERT_TRUE(fm_header_check(header.data(), uint32_t(header.size()), nd_chunk_count(movie), &v));
    for (int i = 0; i < v.entries; ++i) coded = coded || (fm_view_entry(v, i).flags & FM_IMAGE_CODED);
  }
  EXPECT_TRUE(coded);
  // Another format of frames kept in the piece counts and writes nothing.
  const IconId other = add(root, ND_MOVIE, "Other");
  Bytes old_format = record;
  le_put16(old_format.data(), 4097);
  ASSERT_EQ(nd_put_block(other, FM_TAG_MOVIE, old_format.data(), FM_MOVIE_RECORD_SIZE), 0);
  // The same frames: only the format keeps it out.
  ASSERT_EQ(nd_chunks_replace(other, nd_chunks_get(movie), 0), 0);
  ASSERT_EQ(ex_export_media(&job), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(files(), std::vector<std::string>{"Walk_cycle"});
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(out / "Walk_cycle"))
    frames.push_back(e.path().filename().string());
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames, (std::vector<std::string>{"Walk0001.bmp", "Walk0002.bmp", "Walk0003.bmp"}));
  for (int i = 0; i < 3; ++i) {
    std::vector<uint32_t> want;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool ink = x >= i * 2 && x < i * 2 + 3 && y >= 1 && y < 4;
        want.push_back(ink ? 0x070707 : 0xC8C8C8);
      }
    EXPECT_EQ(rgba(out / "Walk_cycle" / frames[size_t(i)]), pixels(want)) << frames[size_t(i)];
  }
  // The job's folder is back where it was.
  EXPECT_EQ(std::string(job.folder), out_win);
}

TEST_F(ExportTest, ScopeZeroExportsOnlyTheIconsSelectedInTheMapWindow) {
  win::test::set_screen(1024, 768);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ExportMain";
  win::RegisterClassA(&wc);
  const win::HWND main =
      win::CreateWindowExA(0, "ExportMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 1000,
                           700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  wnd_set_main_window(main);
  ASSERT_EQ(map_init(), 1);
  auto picture_in_map = [&](const char* title) {
    const IconId icon = add(map, ND_DISPLAY, title);
    pig_test::Recorder r{1};
    win::HGLOBAL bitmap = dib(1, 1, 24, 0, {}, {{0, 0, 255}});
    const win::RECT s{0, 0, 1, 1};
    EXPECT_EQ(pig_record_bitmap(&r.c, bitmap, win::HGLOBAL{}, &s, &s), 0);
    mem_free(bitmap);
    store(icon, r.close());
    return icon;
  };
  picture_in_map("left");
  const IconId chosen = picture_in_map("chosen");
  const win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  map_sel_clear_all();
  map_select_icon(chosen);
  job.words[EXP_W_SCOPE] = 0;
  job.words[EXP_W_START] = static_cast<int32_t>(map);
  EXPECT_EQ(ex_export_media(&job), 0);
  EXPECT_EQ(files(), std::vector<std::string>{"chosen.bmp"});
  map_sel_clear_all();
  map_reset_for_close();
  map_shutdown();
  wnd_set_main_window(win::HWND());
  win::DestroyWindow(main);
}

TEST_F(ExportTest, TheBitmapWriterMakesANewFileOnlyAndLeavesNothingOnFailure) {
  win::HGLOBAL bitmap = dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}});
  const std::string path = out_win + "\\w.bmp";
  ASSERT_EQ(ex_write_bmp(bitmap, path.c_str()), 0);
  EXPECT_EQ(rgba(out / "w.bmp"), pixels({0xFF0000, 0x0000FF}));
  // An existing name is never written over.
  const std::string before = read_file(out / "w.bmp");
  std::ofstream(out / "taken.bmp") << "keep";
  EXPECT_EQ(ex_write_bmp(bitmap, (out_win + "\\taken.bmp").c_str()), win::ERROR_FILE_EXISTS);
  EXPECT_EQ(read_file(out / "taken.bmp"), "keep");
  // A header announcing more rows than the block holds makes no file.
  auto* p = static_cast<uint8_t*>(mem_lock(bitmap));
  le_put32(p + 8, 50);
  mem_unlock(bitmap);
  EXPECT_EQ(ex_write_bmp(bitmap, (out_win + "\\tall.bmp").c_str()), EXP_ERR_DATA);
  EXPECT_FALSE(fs::exists(out / "tall.bmp"));
  mem_free(bitmap);
  EXPECT_EQ(read_file(out / "w.bmp"), before);
}

// Links planted under the names the export writes its temporary files by
// are never followed: the file is made new in the chosen folder, or, with
// every such name taken, the export stops at the icon with 8006 and one
// message, the file outside never made and the icon kept as it was.
TEST_F(ExportTest, PlantedLinksNeverTakeAWriteOutsideTheFolder) {
  const IconId pic = display_with("pic", dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}}));
  const fs::path outside = host_dir / "outside.bmp";
  // The names of the moment, taken again for the second export.
  std::vector<std::string> temp_names;
  auto plant = [&](unsigned count) {
    temp_names.clear();
    for (unsigned n = 0; n < count; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "~q5export%08lx%02u.tmp",
                    static_cast<unsigned long>(win::GetTickCount()), n);
      temp_names.push_back(name);
      fs::create_symlink(outside, out / name);
    }
  };
  plant(100);
  EXPECT_EQ(ex_export_media(&job), EXP_ERR_PLACE);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("\"pic\""), std::string::npos);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(out / "pic.bmp"));
  EXPECT_EQ(opcodes(pic), std::vector<uint16_t>{PIG_BITMAP});
  win::test::clear_message_boxes();
  // One planted name only: the next one is written.
  for (const std::string& name : temp_names) fs::remove(out / name);
  plant(1);
  EXPECT_EQ(ex_export_media(&job), 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(rgba(out / "pic.bmp"), pixels({0xFF0000, 0x0000FF}));
  EXPECT_EQ(files(), (std::vector<std::string>{"pic.bmp", temp_names[0]}));
}

// Another program taking a name at the worst moment: the name chosen for
// a written file is taken just before the rename, and the export folder is
// swapped for a link to another folder just before a file is made there.
std::vector<int32_t> corners(const win::RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

fs::path g_race_folder;
std::string g_race_text;
int g_race_calls = 0;

fs::path race_host_path(const char* win_path) {
  const char* slash = std::strrchr(win_path, '\\');
  return g_race_folder / (slash ? slash + 1 : win_path);
}
void take_name_before_rename(int moment, const char* path) {
  if (moment != EXP_RACE_RENAME || g_race_calls++) return;
  std::ofstream(race_host_path(path), std::ios::binary) << g_race_text;
}
void swap_folder_before_create(int moment, const char*) {
  if (moment != EXP_RACE_CREATE || g_race_calls++) return;
  fs::rename(g_race_folder, g_race_folder.string() + ".moved");
  fs::create_directories(g_race_folder.string() + ".elsewhere");
  fs::create_directory_symlink(g_race_folder.string() + ".elsewhere", g_race_folder);
}

TEST_F(ExportTest, ANameTakenAtTheLastMomentIsNeverWrittenOver) {
  const IconId pic = display_with("pic", dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}}));
  g_race_folder = out;
  g_race_text = "the author's own";
  g_race_calls = 0;
  ex_set_race_hook(take_name_before_rename);
  const int r = ex_export_media(&job);
  ex_set_race_hook(nullptr);
  ASSERT_EQ(r, 0);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(files(), (std::vector<std::string>{"pic.bmp", "pic1.bmp"}));
  EXPECT_EQ(read_file(out / "pic.bmp"), g_race_text);
  EXPECT_EQ(rgba(out / "pic1.bmp"), pixels({0xFF0000, 0x0000FF}));
  // The icon links to the file the export wrote.
  char path[1024] = {};
  ASSERT_EQ(med_location_path(pic, 1700, path, sizeof path), 1);
  EXPECT_STREQ(path, (out_win + "\\pic1.bmp").c_str());
}

TEST_F(ExportTest, AFolderSwappedForALinkTakesNoFileOutsideIt) {
  const IconId pic = display_with("pic", dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}}));
  g_race_folder = out;
  g_race_calls = 0;
  ex_set_race_hook(swap_folder_before_create);
  const int r = ex_export_media(&job);
  ex_set_race_hook(nullptr);
  const fs::path moved = out.string() + ".moved", elsewhere = out.string() + ".elsewhere";
  EXPECT_EQ(r, EXP_ERR_PLACE);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("\"pic\""), std::string::npos);
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "the temporary file made there is gone";
  EXPECT_TRUE(fs::is_empty(moved));
  EXPECT_EQ(opcodes(pic), std::vector<uint16_t>{PIG_BITMAP}) << "the icon keeps its bitmap";
  fs::remove(out);
  fs::rename(moved, out);
  fs::remove_all(elsewhere);
}

// While one icon's picture is exported with linking on, each picture item
// leaves an entry: an item whose medium is linked already one without a
// path, a bitmap one with its file and the display-object record of the
// linked item that is to take its place. The relinking reads the item's
// place from that record and refuses one that is not such a record.
TEST_F(ExportTest, EachEntryHoldsTheRecordOfTheItemTakingItsPlace) {
  run("/usr/bin/convert -size 2x2 xc:blue '" + (host_dir / "blue.png").string() + "'");
  const IconId mixed = add(root, ND_DISPLAY, "mixed");
  ASSERT_EQ(import(mixed, host_dir / "blue.png", MED_IMPORT_LINK, MED_CAT_IMAGE), 0);
  const win::RECT part{1, 0, 3, 1}, at{30, 40, 32, 41};
  {
    const RecordId id = cl_display_record(mixed);
    win::HGLOBAL src = mem_dup(rm_get_record(id));
    rm_release_record(id, 0);
    PigCopyContext copy;
    ASSERT_EQ(pig_copy_begin(&copy, src, 1, 1), 0);
    ASSERT_EQ(pig_copy_run(&copy), 0);
    pig_set_mode(&copy.dest, 3);
    pig_set_fill_color(&copy.dest, 0x123456);
    pig_set_fill_back_color(&copy.dest, 0x654321);
    win::HGLOBAL bitmap = dib(3, 1, 24, 0, {}, {{0, 0, 255, 0, 255, 0, 255, 0, 0}});
    ASSERT_EQ(pig_record_bitmap(&copy.dest, bitmap, win::HGLOBAL{}, &part, &at), 0);
    mem_free(bitmap);
    PigPicture made = pig_copy_end(&copy);
    mem_free(src);
    store(mixed, made.picture);
  }
  job.words[EXP_W_LINK] = 1;
  exp_reset_entries(&job);
  ASSERT_EQ(ex_export_pictures(&job, mixed), 0);
  ASSERT_EQ(job.count, 2);
  EXPECT_EQ(exp_entry_path(&job, 0), nullptr) << "linked already";
  ASSERT_NE(exp_entry_path(&job, 1), nullptr);
  char text[1024] = {};
  fsp_get_full_text(exp_entry_path(&job, 1), text, sizeof text);
  EXPECT_STREQ(text, (out_win + "\\mixed.bmp").c_str());
  ExportItemRecord record;
  std::memcpy(&record, exp_entry_data(&job, 1), sizeof record);
  // The record is packed: its pointer and 32-bit fields are read into
  // locals before a check takes them by reference.
  const DisplayMessageFn message = record.object.head.message;
  const uint32_t fill_fg = record.object.fill_fg, fill_bg = record.object.fill_bg,
                 data_size = record.object.size;
  EXPECT_EQ(record.object.head.length, 162);
  EXPECT_EQ(message, med_object_edit_proc);
  EXPECT_EQ(record.object.head.flags, 21);
  EXPECT_EQ(corners(obj_rect_get(record.object.head.bounds)), corners(at));
  EXPECT_EQ(record.object.kind, 0);
  EXPECT_EQ(record.object.mode, 3);
  EXPECT_EQ(fill_fg, 0x123456u);
  EXPECT_EQ(fill_bg, 0x654321u);
  EXPECT_EQ(data_size, 0u);
  EXPECT_EQ(std::count(std::begin(record.spare), std::end(record.spare), 0), std::ssize(record.spare));
  ASSERT_NE(exp_entry_rect(&job, 1), nullptr);
  EXPECT_EQ(corners(*exp_entry_rect(&job, 1)), corners(part)) << "drawn from part of its bitmap";

  // A record of another length, message function, flags or element kind
  // is not taken.
  uint8_t* data = exp_entry_data(&job, 1);
  for (auto spoil : {+[](ExportItemRecord& r) { r.object.head.length = 98; },
                     +[](ExportItemRecord& r) { r.object.head.message = med_object_proc; },
                     +[](ExportItemRecord& r) { r.object.head.flags = 0; },
                     +[](ExportItemRecord& r) { r.object.kind = 1; }}) {
    ExportItemRecord bad = record;
    spoil(bad);
    std::memcpy(data, &bad, sizeof bad);
    EXPECT_EQ(ex_link_exported_pictures(&job, mixed), EXP_ERR_PLACE);
    EXPECT_EQ(opcodes(mixed), (std::vector<uint16_t>{PIG_MEDIA, PIG_BITMAP}));
    EXPECT_EQ(nd_get_len(mixed, 1701), 0) << "no location left behind";
  }
  // The linked item stands where the record says.
  ExportItemRecord moved = record;
  const win::RECT there{50, 60, 52, 61};
  obj_rect_set(moved.object.head.bounds, there);
  std::memcpy(data, &moved, sizeof moved);
  ASSERT_EQ(ex_link_exported_pictures(&job, mixed), 0);
  ASSERT_EQ(opcodes(mixed), (std::vector<uint16_t>{PIG_MEDIA, PIG_MEDIA}));
  const RecordId id = cl_display_record(mixed);
  const auto b = pig_test::bytes_of(rm_get_record(id));
  rm_release_record(id, 0);
  std::vector<win::RECT> places, sources;
  for (size_t pos = PIG_HEADER_SIZE; pos < b.size();) {
    int32_t length = 0;
    ASSERT_EQ(pig_item_length(b.data() + pos, int32_t(b.size() - pos), PIG_PLAY_LIMIT, false, &length), 0);
    if (le_get16(b.data() + pos) == PIG_MEDIA) {
      places.push_back(pig_get_rect(b.data() + pos + 6));
      sources.push_back(pig_get_rect(b.data() + pos + 16));
    }
    pos += size_t(length);
  }
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(corners(places[1]), corners(there));
  EXPECT_EQ(corners(sources[1]), corners(part));
  char path[1024] = {};
  ASSERT_EQ(med_location_path(mixed, 1701, path, sizeof path), 1);
  EXPECT_STREQ(path, (out_win + "\\mixed.bmp").c_str());
}

TEST_F(ExportTest, ACancelledWriteLeavesNothingBehind) {
  const IconId icon = add(root, ND_DISPLAY, "late");
  const std::string bytes(200000, 'x');
  ExportNaming n;
  n.folder = out_win.c_str();
  n.icon = icon;
  n.extension = ".bin";
  job.words[EXP_W_CANCEL] = 1;
  std::string written;
  EXPECT_EQ(ex_place_file(&job, n, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &written),
            EXP_ERR_CANCELLED);
  EXPECT_TRUE(files().empty());
  job.words[EXP_W_CANCEL] = 0;
  // A taken name moves on to the next; the file there is left alone.
  std::ofstream(out / "late.bin") << "first";
  ASSERT_EQ(ex_place_file(&job, n, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &written),
            0);
  EXPECT_EQ(written, out_win + "\\late1.bin");
  EXPECT_EQ(read_file(out / "late.bin"), "first");
  EXPECT_EQ(read_file(out / "late1.bin"), bytes);
}

// The author's press on the progress dialog's Cancel ends the export: the
// icons before it are exported and linked, the rest stay as they were, and
// nothing is said of it. The press is made by a window whose message waits
// in the queue until the progress dialog's first look at it.
constexpr win::UINT kPressCancel = win::WM_USER + 7;
bool g_cancel_pressed = false;
win::LRESULT presser_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg != kPressCancel) return win::DefWindowProcA(w, msg, wp, lp);
  const win::HWND dialog = therm_dialog();
  if (!dialog) {
    // Not up yet: wait for the next look at the queue.
    if (wp < 50) win::PostMessageA(w, kPressCancel, wp + 1, 0);
    return 0;
  }
  g_cancel_pressed = true;
  win::test::mouse_click_client(win::GetDlgItem(dialog, win::IDCANCEL), 4, 4);
  return 0;
}

TEST_F(ExportTest, CancelInTheProgressDialogLeavesTheRestAsItWas) {
  std::vector<IconId> icons;
  for (const char* title : {"first", "second", "third"})
    icons.push_back(display_with(title, dib(2, 1, 24, 0, {}, {{0, 0, 255, 255, 0, 0}})));
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = presser_proc;
  wc.lpszClassName = "ExportTestPresser";
  win::RegisterClassA(&wc);
  const win::HWND presser = win::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, win::HWND(),
                                                 win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(presser);
  g_cancel_pressed = false;
  win::PostMessageA(presser, kPressCancel, 0, 0);
  const int r = ex_export_media(&job);
  win::DestroyWindow(presser);
  win::UnregisterClassA(wc.lpszClassName, win::HINSTANCE());
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(g_cancel_pressed);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(therm_dialog(), win::HWND());
  const std::vector<std::string> written = files();
  EXPECT_LT(written.size(), icons.size()) << "stopped before the end";
  EXPECT_GE(written.size(), 1u) << "the icon in hand was finished";
  for (IconId icon : icons) {
    char title[64] = "";
    nd_get_title(icon, title, sizeof title);
    const bool exported = fs::exists(out / (std::string(title) + ".bmp"));
    EXPECT_EQ(opcodes(icon), std::vector<uint16_t>{exported ? PIG_MEDIA : PIG_BITMAP}) << title;
  }
  for (const std::string& name : written)
    EXPECT_TRUE(name == "first.bmp" || name == "second.bmp" || name == "third.bmp")
        << "left behind: " << name;
}

TEST_F(ExportTest, NothingToExportSaysSoAndAFailureNamesTheIcon) {
  add(root, ND_CALC, "calc");
  ASSERT_EQ(ex_export_media(&job), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Nothing exported"), std::string::npos);
  win::test::clear_message_boxes();
  // A bitmap without the palette its depth needs ends the export with one
  // message naming the icon.
  const IconId icon = add(root, ND_DISPLAY, "nopal");
  {
    pig_test::Recorder r{1};
    DibHeader h{40, 1, 1, 1, 8, 0, 0, 0, 0, 0, 0};
    const uint8_t bits[4] = {};
    PigBitmapParts parts{&h, bits, 4, nullptr, 0, nullptr, 0};
    const win::RECT s{0, 0, 1, 1};
    ASSERT_EQ(pig_write_bitmap_item(&r.c, &parts, &s, &s), 0);
    store(icon, r.close());
  }
  EXPECT_EQ(ex_export_media(&job), EXP_ERR_PALETTE);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("\"nopal\""), std::string::npos);
  EXPECT_TRUE(files().empty());
}

// A power cut or a kill at every step of an export leaves each exported
// file whole or absent, and never an icon linked to a file that is absent.
TEST_F(ExportTest, APowerCutAnywhereLeavesWholeFilesOrNone) {
  const std::string wav = wav_file("tone.wav", 3000, 3);
  const IconId sound = add(root, ND_SOUND, "tone");
  ASSERT_EQ(import(sound, host_dir / "tone.wav", 0, MED_CAT_SOUND), 0);
  const IconId pic = add(root, ND_DISPLAY, "pic");
  // The picture as it was before an export linked its bitmap.
  auto fresh_picture = [&] {
    pig_test::Recorder r{1};
    win::HGLOBAL bitmap = dib(2, 2, 24, 0, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
    const win::RECT s{0, 0, 2, 2};
    EXPECT_EQ(pig_record_bitmap(&r.c, bitmap, win::HGLOBAL{}, &s, &s), 0);
    mem_free(bitmap);
    store(pic, r.close());
  };
  fresh_picture();
  ASSERT_EQ(ex_export_media(&job), 0);
  const std::string whole_pic = read_file(out / "pic.bmp");
  const std::string whole_wav = read_file(out / "tone.wav");
  ASSERT_EQ(whole_wav, wav);
  ASSERT_FALSE(whole_pic.empty());
  int cuts = 0;
  for (int n = 1; n < 40; ++n) {
    for (auto policy : {win::test::PowerCutPolicy::kKeepAll, win::test::PowerCutPolicy::kDropAll}) {
      fs::remove_all(out);
      fs::create_directories(out);
      // The sound again stored: put it back for each run.
      ASSERT_EQ(import(sound, host_dir / "tone.wav", 0, MED_CAT_SOUND), 0);
      fresh_picture();
      win::test::power_cut_at_change(n, policy);
      ex_export_media(&job);
      const bool cut = win::test::power_is_cut();
      win::test::cut_power_now();
      win::test::clear_write_faults();
      for (const auto& e : fs::directory_iterator(out)) {
        const std::string name = e.path().filename().string();
        const std::string bytes = read_file(e.path());
        if (name == "pic.bmp")
          EXPECT_EQ(bytes, whole_pic) << n;
        else if (name == "tone.wav")
          EXPECT_EQ(bytes, whole_wav) << n;
        // A temporary file of a write the cut stopped is no exported name.
        else
          EXPECT_EQ(name.rfind("~q5export", 0), 0u) << name << " at change " << n;
      }
      // An icon linked to its file only when the file is there.
      if (nd_get_len(sound, SND_TAG_HEADER) == 0) {
        EXPECT_TRUE(fs::exists(out / "tone.wav")) << n;
      }
      if (opcodes(pic) == std::vector<uint16_t>{PIG_MEDIA}) {
        EXPECT_TRUE(fs::exists(out / "pic.bmp")) << n;
      }
      if (cut) ++cuts;
      win::test::clear_message_boxes();
      if (!cut) break;
    }
  }
  // Both files' steps were struck.
  EXPECT_GT(cuts, 12);
}

}  // namespace
