// Engine services as a component uses them on an open piece: expressions
// with their error positions, variables read, set and made, icons by title,
// file names resolved as the piece resolves them, and drawing on the stage.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/color_w.h"
#include "display/pigapi.h"
#include "display/pigfmt.h"
#include "engine/exvalues.h"
#include "expr/expr_piece_util.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/symdict.h"
#include "frame/wnd_w.h"
#include "host/events.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokgc.h"
#include "host/vokhost.h"
#include "host/vokpersist.h"
#include "host/vokpiece.h"
#include "host/xtoolreg.h"
#include "running_host.h"
#include "store/ndattr.h"
#include "store/ndhooks.h"
#include "store/record.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// Global because the display_path hook is a lambda without captures and has no other way to reach
// the path.
std::string g_piece_path;

// Joins a piece that can calculate (declare, result) with a running component host, and takes the
// interfaces in a chain: the services object gives access, and access gives the engine services
// the tests call.
struct EngineServicesTest : expr_test::ExprPieceTest, host_test::RunningHost {
  VokInterface* services = nullptr;
  VokInterface* access = nullptr;
  VokInterface* engine = nullptr;
  // The current folder as the test found it: a test may move it into the
  // test's folder, which goes at the end.
  char saved_folder[win::MAX_PATH] = {};
  void SetUp() override {
    win::GetCurrentDirectoryA(sizeof saved_folder, saved_folder);
    expr_test::ExprPieceTest::SetUp();
    start();
    // Makes file 1 the current one, the same file number the tests pass to nd_create_icon and
    // nd_make_id.
    nd_file_hooks().current_file = [] { return 1; };
    // Has to report an open piece before the engine services are asked for below; with 0 here that
    // request is refused with VOK_E_UNKNOWNFILE.
    fsp_piece_hooks().is_open = [] { return 1; };
    fsp_piece_hooks().display_path = [](char* out, int size) {
      std::snprintf(out, size_t(size), "%s", g_piece_path.c_str());
      return 1;
    };
    fs::create_directories(host_dir / "piece");
    // The folder is made but no piece file is written: the path serves to tell where the piece
    // lies.
    g_piece_path = host_test::win_path(host_dir / "piece" / "piece.q5p");
    ASSERT_EQ(vok_create_and_query(&CLSID_VokAppServices, &IID_IVokUnknown, &services, &IID_IVokEngineAccess,
                                   &access),
              VOK_OK);
    ASSERT_EQ(reinterpret_cast<const VokEngineAccessOps*>(access->ops)->get_engine_services(access, &engine),
              VOK_OK);
  }
  void TearDown() override {
    // An ASSERT in SetUp can leave early with some of these still null, hence the tests before
    // each release. They go in the reverse of the order in which they were obtained.
    if (engine) vok_unk_release(engine);
    if (access) vok_unk_release(access);
    if (services) vok_unk_release(services);
    // The hooks are shared by the whole process, so they are emptied here or the next test would
    // still see this piece as open.
    fsp_piece_hooks().is_open = nullptr;
    fsp_piece_hooks().display_path = nullptr;
    nd_file_hooks().current_file = nullptr;
    wnd_set_presentation_window(win::HWND{});
    // Leaves the test's folder before stop() and the base TearDown, so that the process is not
    // left standing in a folder that goes away.
    win::SetCurrentDirectoryA(saved_folder);
    stop();
    expr_test::ExprPieceTest::TearDown();
  }
  const VokEngineServicesOps* e() { return reinterpret_cast<const VokEngineServicesOps*>(engine->ops); }
  // The value travels as an unsigned 32-bit pattern, so -1 is stored as 0xFFFFFFFF; the tests cast
  // data back to int32_t before comparing.
  static VokValue integer(int32_t v) { return VokValue{VOK_KIND_INTEGER, uint32_t(v)}; }
};

TEST_F(EngineServicesTest, EvaluatesAndSetsVariablesTheNextCalculationSees) {
  ASSERT_GT(declare("Score"), 0);
  VokValue v = integer(41);
  ASSERT_EQ(e()->set_variable(engine, "Score", 0, 0, &v), VOK_OK);
  VokValue out{};
  ASSERT_EQ(e()->evaluate_expression(engine, "Score + 1", &out, 0, nullptr, nullptr), VOK_OK);
  EXPECT_EQ(out.kind, VOK_KIND_INTEGER);
  EXPECT_EQ(int32_t(out.data), 42);
  EXPECT_EQ(result("Score"), "1:41") << "the piece's own calculation sees it";
  ASSERT_EQ(e()->get_variable(engine, "Score", 0, &out), VOK_OK);
  EXPECT_EQ(int32_t(out.data), 41);
  ASSERT_EQ(e()->evaluate_expression(engine, "3+4", &out, 0, nullptr, nullptr), VOK_OK);
  EXPECT_EQ(int32_t(out.data), 7);
  // A syntax error: its fragment's start and end, and a component code.
  int32_t start = -1, end = -1;
  // The mask drops the low 12 bits, so any code from 0x80041000 to 0x80041FFF passes and the exact
  // syntax error is left open. The text has 9 characters, the stray bracket at index 4, and the
  // fragment may end at index 8 at most.
  const VokResult r = e()->evaluate_expression(engine, "3 + ) + 4", &out, 0, &start, &end);
  EXPECT_EQ(uint32_t(r) & 0xFFFFF000u, 0x80041000u) << std::hex << r;
  EXPECT_GE(start, 0);
  EXPECT_GT(end, start);
  EXPECT_LE(end, 8);
  EXPECT_EQ(e()->evaluate_expression(engine, nullptr, &out, 0, nullptr, nullptr), VOK_E_BADARG);
}

// The argument after the context decides what happens to an unknown name: 0 refuses it, 1 makes
// the variable. A known name that cannot be assigned, such as Pi, has an error of its own.
TEST_F(EngineServicesTest, VariablesUnknownMadeAndReadOnly) {
  VokValue v = integer(5);
  EXPECT_EQ(e()->set_variable(engine, "Fresh", 0, 0, &v), VOK_E_EXPR_UNKNOWN_VARIABLE);
  ASSERT_EQ(e()->set_variable(engine, "Fresh", 0, 1, &v), VOK_OK) << "made as a run-time variable";
  VokValue out{};
  ASSERT_EQ(e()->get_variable(engine, "Fresh", 0, &out), VOK_OK);
  EXPECT_EQ(int32_t(out.data), 5);
  EXPECT_EQ(e()->set_variable(engine, "Pi", 0, 0, &v), VOK_E_EXPR_NOT_ASSIGNABLE);
  EXPECT_EQ(e()->get_variable(engine, "Nowhere", 0, &out), VOK_E_EXPR_UNKNOWN_VARIABLE);
  // The variable exists, but the id names no icon in file 1, so the context is refused before the
  // value can be given.
  EXPECT_EQ(e()->get_variable(engine, "Fresh", nd_make_id(1, 900), &out), vok_expr_error_code(23))
      << "a context that is no icon";
}

TEST_F(EngineServicesTest, IconsByTitle) {
  ASSERT_NE(nd_create_icon(1, ND_CALC, "Twin", 0), 0u);
  ASSERT_NE(nd_create_icon(1, ND_CALC, "Twin", 0), 0u);
  // A value that is neither 0 nor a likely id, so the check below proves that the failing call
  // cleared it. Two icons sharing a title get a different code from a title nobody has.
  uint32_t id = 5;
  EXPECT_EQ(e()->icon_id_from_title(engine, "Twin", &id), static_cast<VokResult>(0x8004137du));
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(e()->icon_id_from_title(engine, "Calc", &id), VOK_OK);
  // The file number sits in the upper 16 bits and the icon's number in the lower: file 1, icon 7
  // gives 65543.
  EXPECT_EQ(id, (1u << 16) | 7u);
  EXPECT_EQ(e()->icon_id_from_title(engine, "Nobody", &id), vok_expr_error_code(23));
  EXPECT_EQ(e()->icon_id_from_title(engine, nullptr, &id), VOK_E_BADARG);
}

// The piece's folder is current only while the name is looked for: the
// folder the caller had is current again afterwards, found or not.
TEST_F(EngineServicesTest, ResolveFileNameFindsAlongTheSearchPathAndKeepsTheCurrentFolder) {
  fs::create_directories(host_dir / "elsewhere");
  fs::create_directories(host_dir / "lib");
  std::ofstream(host_dir / "lib" / "clip.wav") << "x";
  std::ofstream(host_dir / "piece" / "near.txt") << "x";
  // Neither file lies in this folder, so a hit cannot come from the caller's current folder by
  // chance.
  ASSERT_TRUE(win::SetCurrentDirectoryA(host_test::win_path(host_dir / "elsewhere").c_str()));
  // Taken back from the system after the change, so that before and after are compared in the same
  // spelling.
  char before[300] = {};
  win::GetCurrentDirectoryA(sizeof before, before);
  const int sp = sysvar_lookup("SearchPath");
  ASSERT_GT(sp, 0);
  // Only lib is put on the search path. near.txt is found all the same, which shows that the
  // piece's own folder is searched as well.
  ASSERT_EQ(ex_set_variable_string(0, sp, 0, host_test::win_path(host_dir / "lib").c_str()), 0);
  char buffer[300] = {};
  ASSERT_EQ(e()->resolve_file_name(engine, "clip.wav", buffer, sizeof buffer), VOK_OK);
  EXPECT_EQ(std::string(buffer), host_test::win_path(host_dir / "lib" / "clip.wav"));
  ASSERT_EQ(e()->resolve_file_name(engine, "near.txt", buffer, sizeof buffer), VOK_OK);
  EXPECT_EQ(std::string(buffer), host_test::win_path(host_dir / "piece" / "near.txt"));
  EXPECT_EQ(e()->resolve_file_name(engine, "missing.txt", buffer, sizeof buffer), VOK_E_UNKNOWNFILE);
  char after[300] = {};
  win::GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, before);
  // A buffer too small for the path refuses it; one a byte short cuts it.
  const std::string full = host_test::win_path(host_dir / "lib" / "clip.wav");
  char small[6] = {};
  EXPECT_EQ(e()->resolve_file_name(engine, "clip.wav", small, sizeof small), VOK_E_UNKNOWNFILE);
  // Room for every character but not for the terminating zero: the call succeeds and the last
  // letter is lost, so the path ends in "clip.wa". The 6-byte buffer above is refused instead.
  std::vector<char> exact(full.size());
  ASSERT_EQ(e()->resolve_file_name(engine, "clip.wav", exact.data(), uint32_t(exact.size())), VOK_OK);
  EXPECT_EQ(std::string(exact.data()), full.substr(0, full.size() - 1));
  // 261 characters are more than MAX_PATH, and the name is turned down as a bad argument, not
  // reported as a missing file.
  EXPECT_EQ(e()->resolve_file_name(engine, std::string(261, 'a').c_str(), buffer, sizeof buffer),
            VOK_E_BADARG);
}

// A 32 by 32 sprite with white as its key colour drawn onto the stage in
// the copy, transparent and matte modes.
TEST_F(EngineServicesTest, DrawsOnTheStageThroughItsContext) {
  // A junk pointer that is not null, so the check for nullptr shows that the refused call wrote to
  // it.
  VokInterface* gc = reinterpret_cast<VokInterface*>(8);
  EXPECT_EQ(e()->get_stage_gc(engine, &gc), VOK_E_NOSTAGE);
  EXPECT_EQ(gc, nullptr);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "VokStage";
  win::RegisterClassA(&wc);
  const win::HWND stage = win::CreateWindowA("VokStage", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 120, 60,
                                             win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  ASSERT_TRUE(stage);
  wnd_set_presentation_window(stage);
  ASSERT_EQ(e()->get_stage_gc(engine, &gc), VOK_OK);
  const auto* o = reinterpret_cast<const VokGcDrawOps*>(gc->ops);
  VokGcSurface s{};
  o->get_surface(gc, &s);
  EXPECT_EQ(s.kind, VOK_GC_WINDOW);
  // Even its own unchanged surface is refused: a component may draw through this context but not
  // point it elsewhere.
  EXPECT_EQ(o->set_surface(gc, &s), VokResult(-1)) << "the stage is locked";
  // The sprite: a white frame 4 wide, a red square inside, a white hole in
  // the middle that the frame does not reach.
  win::BITMAPINFOHEADER h{};
  h.biWidth = 32;
  // A negative height means rows from the top down, so px[y * 32 + x] is the pixel at row y as
  // seen.
  h.biHeight = -32;
  h.biBitCount = 32;
  // DIB pixels are 0x00RRGGBB, so 0xFF0000 is red here, while in the brush and GetPixel values
  // below, which are 0x00BBGGRR, the same number is blue.
  std::vector<uint32_t> px(32 * 32, 0xFFFFFF);
  for (int y = 4; y < 28; ++y)
    for (int x = 4; x < 28; ++x)
      px[size_t(y * 32 + x)] = (x >= 14 && x < 18 && y >= 14 && y < 18) ? 0xFFFFFF : 0xFF0000;
  VokInterface* sprite = nullptr;
  // The surface carries the addresses of h and px, so both have to stay alive for as long as the
  // sprite is drawn from.
  const VokGcSurface ss{
      VOK_GC_DIB, 0, {0, reinterpret_cast<uintptr_t>(&h), reinterpret_cast<uintptr_t>(px.data()), 0}};
  ASSERT_EQ(vok_gc_from_surface(&ss, &sprite), VOK_OK);
  // The first word of a window surface is its device context, used here both to paint the
  // background and to read pixels back.
  const win::HDC dc = win::handle_from<win::HDC>(uint32_t(s.word[0]));
  const win::HBRUSH blue = win::CreateSolidBrush(0xFF0000);
  const win::RECT all{0, 0, 120, 60};
  win::FillRect(dc, &all, blue);
  win::DeleteObject(blue);
  const VokRect src{0, 0, 32, 32};
  const int32_t modes[3] = {0, 1, 8};
  for (int i = 0; i < 3; ++i) {
    // The fields run top, left, bottom, right: for i = 1 the sprite covers rows 10 to 42 and
    // columns 44 to 76. The third ends at column 116, inside the 120-wide stage.
    const VokRect dst{10, 4 + i * 40, 42, 36 + i * 40};
    ASSERT_EQ(o->draw_from(gc, &dst, sprite, &src, modes[i], nullptr, 0), VOK_OK);
  }
  // Drops the top byte so that only the colour is compared.
  const auto at = [&](int x, int y) { return win::GetPixel(dc, x, y) & 0xFFFFFF; };
  for (int i = 0; i < 3; ++i) {
    const int x0 = 4 + i * 40, y0 = 10;
    SCOPED_TRACE(modes[i]);
    // Mode 0 copies the white. Mode 1 leaves out every white pixel, so the blue stage shows in
    // both frame and hole. Mode 8 leaves out only the white connected with the edge, so the frame
    // is blue and the enclosed hole stays white.
    EXPECT_EQ(at(x0 + 1, y0 + 1), modes[i] == 0 ? 0xFFFFFFu : 0xFF0000u) << "the frame";
    EXPECT_EQ(at(x0 + 8, y0 + 8), 0x0000FFu) << "the red square";
    EXPECT_EQ(at(x0 + 15, y0 + 15), modes[i] == 1 ? 0xFF0000u : 0xFFFFFFu) << "the hole";
  }
  vok_unk_release(sprite);
  // The context belongs to the stage window, so it is released before the window is destroyed.
  vok_unk_release(gc);
  win::DestroyWindow(stage);
}

TEST_F(EngineServicesTest, EventsGoIntoTheQueueAndNeedANamedEvent) {
  const uint32_t name = symdict_intern("Pinged", 0);
  EXPECT_EQ(e()->send_event(engine, name, nullptr, 0, nullptr), VOK_OK);
  EXPECT_EQ(event_queued_count(), 1);
  EXPECT_EQ(e()->send_event(engine, 0, nullptr, 0, nullptr), VOK_E_NOMEMORY) << "no such symbol";
  // Empties the queue so the event sent above does not reach a later test.
  event_reset();
  // Replaces the fixture's hook for the rest of this test; TearDown clears it.
  fsp_piece_hooks().is_open = [] { return 0; };
  VokInterface* other = reinterpret_cast<VokInterface*>(8);
  EXPECT_EQ(reinterpret_cast<const VokEngineAccessOps*>(access->ops)->get_engine_services(access, &other),
            VOK_E_UNKNOWNFILE)
      << "no piece open";
  EXPECT_EQ(other, nullptr);
}

// The palettes on the emulated 8-bit display: a copy of the installed one
// for the component, and the component's own installed while it keeps it.
TEST_F(EngineServicesTest, PalettesAreCopiedBothWays) {
  // The 8-bit display has to be in place before color_init, which sets up the palettes for it.
  ASSERT_TRUE(win::test::set_display(8));
  ASSERT_EQ(color_init(), 1);
  // The first call, with a null buffer, gives only the number of entries; the second fills a
  // vector of that size.
  auto entries = [](uint32_t p) {
    const win::HPALETTE h(p);
    std::vector<win::PALETTEENTRY> e(win::GetPaletteEntries(h, 0, 0, nullptr));
    win::GetPaletteEntries(h, 0, win::UINT(e.size()), e.data());
    return e;
  };
  EXPECT_EQ(e()->install_file_palette(engine), VOK_OK);
  uint32_t got = 0;
  ASSERT_EQ(e()->get_palette(engine, &got), VOK_OK);
  ASSERT_NE(got, 0u);
  EXPECT_NE(got, color_current_palette().v) << "the caller's own palette";
  EXPECT_EQ(entries(got).size(), entries(color_current_palette().v).size());
  // The palette handed out is a copy that belongs to the caller, so deleting it leaves the
  // installed one alone.
  win::DeleteObject(win::HPALETTE(got));

  // Sixteen greys, installed twice (as they are and fitted); the component's
  // palette outlives both.
  std::vector<uint8_t> bytes(sizeof(win::LOGPALETTE) + 16 * sizeof(win::PALETTEENTRY));
  // LOGPALETTE already contains one entry, so the buffer is one entry larger than the sixteen
  // need.
  auto* lp = reinterpret_cast<win::LOGPALETTE*>(bytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 16;
  // The greys run 0, 16, 32 up to 240; entry 7 is 112, the 0x70 looked for below.
  for (int i = 0; i < 16; ++i) lp->palPalEntry[i] = {uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16), 0};
  const win::HPALETTE mine = win::CreatePalette(lp);
  ASSERT_TRUE(mine);
  for (uint32_t flags : {1u, 0u}) {
    ASSERT_EQ(e()->set_palette(engine, mine.v, 0x100, flags), VOK_OK) << flags;
    EXPECT_NE(color_current_palette().v, mine.v);
    const auto now = entries(color_current_palette().v);
    bool found = false;
    // Looks through the whole palette, since the grey need not keep the index it had in the
    // component's palette.
    for (const auto& c : now) found |= c.peRed == 0x70 && c.peGreen == 0x70 && c.peBlue == 0x70;
    EXPECT_TRUE(found) << "a grey of the component's palette is installed";
    // Still readable with all 16 entries after the install, which a palette taken over and deleted
    // would not be.
    EXPECT_EQ(entries(mine.v).size(), 16u) << "the component keeps its palette";
  }
  win::DeleteObject(mine);
  // Lets go of the palettes while the display is still the 8-bit one, then returns to 32 bits for
  // the other tests.
  color_deactivate();
  color_free_palettes();
  win::test::set_display(32);
}

// A display icon's picture as a bitmap drawn on white and as a metafile;
// other icons are refused.
TEST_F(EngineServicesTest, DisplayPicturesAsBitmapsAndMetafiles) {
  const IconId display = nd_create_icon(1, ND_DISPLAY, "Picture", 0);
  ASSERT_NE(display, 0u);
  PigContext c{};
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  ASSERT_EQ(pig_open_writer(1, &c, 256, 256), 0);
  // Without an outline the two rectangles are pure fill, so the pixels read below are exactly red
  // or blue.
  pig_set_line_off(&c);
  pig_set_fill_on(&c);
  pig_set_fill_color(&c, win::RGB(255, 0, 0));
  const win::RECT frame{0, 0, 20, 10};
  // Drawn first and larger, so it sets the picture's size of 20 by 10; the blue corner recorded
  // afterwards lies on top of it.
  ASSERT_EQ(pig_record_rect(&c, &frame), 0);
  pig_set_fill_color(&c, win::RGB(0, 0, 255));
  const win::RECT corner{0, 0, 5, 5};
  ASSERT_EQ(pig_record_rect(&c, &corner), 0);
  win::HGLOBAL p = pig_close(&c).picture;
  ASSERT_TRUE(p);
  const RecordId id = nd_new_graphics_record(display);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(rm_put_record(id, PIG_RECORD_TYPE, p, mem_get_size(p)), 0);
  rm_release_record(id, 0);

  uint32_t handle = 0;
  ASSERT_EQ(e()->get_icon_graphic(engine, &handle, 0, display), VOK_OK);
  ASSERT_NE(handle, 0u);
  const win::HGLOBAL dib(handle);
  // The handle holds a packed bitmap: a 40-byte header with the pixel rows directly behind it.
  const auto* bytes = static_cast<const uint8_t*>(mem_lock(dib));
  win::BITMAPINFOHEADER h{};
  std::memcpy(&h, bytes, sizeof h);
  EXPECT_EQ(h.biWidth, 20);
  EXPECT_EQ(h.biHeight, 10);
  EXPECT_EQ(h.biBitCount, 24);
  // A row is 20 pixels of 3 bytes, 60 in all and already a multiple of 4, so there is no padding:
  // 40 + 600 = 640 bytes at least.
  ASSERT_GE(mem_get_size(dib), 40u + 60u * 10u);
  // Rows bottom up, blue green red: the top row holds the blue corner.
  auto pixel = [&](int x, int y) {
    // Row y from the top is stored as row 9 - y: pixel (2, 2) lies at 40 + 60 * 7 + 6 = 466.
    const uint8_t* px = bytes + 40 + 60 * (9 - y) + 3 * x;
    return win::RGB(px[2], px[1], px[0]);
  };
  EXPECT_EQ(pixel(2, 2), win::RGB(0, 0, 255));
  EXPECT_EQ(pixel(15, 7), win::RGB(255, 0, 0));
  mem_unlock(dib);
  // The caller owns the memory it was handed and frees it, as it deletes the metafile below.
  mem_free(dib);

  uint32_t metafile = 0;
  ASSERT_EQ(e()->get_icon_graphic_handle(engine, &metafile, display), VOK_OK);
  ASSERT_NE(metafile, 0u);
  // With a null buffer the call returns the size of the bits, which is 0 for a handle that is no
  // metafile.
  EXPECT_GT(win::GetMetaFileBitsEx(win::HMETAFILE(metafile), 0, nullptr), 0u);
  win::DeleteMetaFile(win::HMETAFILE(metafile));

  // No icon at all, an icon that is not a display icon, and an id with no icon behind it: each is
  // a bad argument and clears the handle.
  for (uint32_t icon : {uint32_t(0), uint32_t(expr_test::kContext), uint32_t(nd_make_id(1, 999))}) {
    handle = 7;
    EXPECT_EQ(e()->get_icon_graphic(engine, &handle, 0, icon), VOK_E_BADARG) << icon;
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(e()->get_icon_graphic_handle(engine, &handle, icon), VOK_E_BADARG) << icon;
  }
}

// A component loaded from its file and made by class id reaches the piece
// through the engine services: Score set and read back by the next
// calculation, its sprite on the stage in three modes, its data kept.
struct EngineUseOps {
  // The component fills this table in its own file, so order and signatures must match there: the
  // three base operations first, then these.
  VokUnknownOps unk;
  VokResult (*score)(VokInterface*, int32_t value, int32_t* next);
  VokResult (*draw)(VokInterface*, int32_t top);
  VokResult (*loaded)(VokInterface*, uint32_t* matched);
};
const VokIID kEngineUseClass = {0x5A3B0000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0xC0, 0x08}};
const VokIID kEngineUse = {0x5A3B1E00, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x08}};

TEST_F(EngineServicesTest, AComponentFromItsFileUsesThePiece) {
  // The host starts again with the component in its folder.
  for (VokInterface** i : {&engine, &access, &services}) {
    // Releases what SetUp obtained before the host stops, and sets each to null so that TearDown
    // does not release it again.
    vok_unk_release(*i);
    *i = nullptr;
  }
  vok_host_stop();
  // Copied while the host is stopped, because the component folder is read when the host starts.
  fs::copy_file(Q5_ENGINEUSE_P32, host_dir / "MORXS" / "engineuse.p32");
  ASSERT_EQ(vok_host_start_all(), VOK_OK);
  VokInterface* c = nullptr;
  ASSERT_EQ(
      plugin_create_instance(static_cast<VokHost*>(vok_host_object()), &kEngineUseClass, &kEngineUse, &c),
      VOK_OK);
  const auto& use = *reinterpret_cast<const EngineUseOps*>(c->ops);
  // The variable must exist first; the component sets it to 41 and hands back the result of its
  // next calculation, 42.
  ASSERT_GT(declare("Score"), 0);
  int32_t next = 0;
  ASSERT_EQ(use.score(c, 41, &next), VOK_OK);
  EXPECT_EQ(next, 42);
  EXPECT_EQ(expr_test::ExprPieceTest::result("Score * 2"), "1:82") << "the next calculation sees it";

  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "VokUseStage";
  win::RegisterClassA(&wc);
  const win::HWND stage = win::CreateWindowA("VokUseStage", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 120,
                                             60, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  ASSERT_TRUE(stage);
  wnd_set_presentation_window(stage);
  const win::HDC dc = win::GetDC(stage);
  const win::HBRUSH blue = win::CreateSolidBrush(0xFF0000);
  const win::RECT all{0, 0, 120, 60};
  win::FillRect(dc, &all, blue);
  win::DeleteObject(blue);
  // The argument is the sprites' top row, so the same points as in the stage test can be checked,
  // this time drawn by the component.
  ASSERT_EQ(use.draw(c, 10), VOK_OK);
  const auto at = [&](int x, int y) { return win::GetPixel(dc, x, y) & 0xFFFFFF; };
  const int32_t modes[3] = {0, 1, 8};
  for (int i = 0; i < 3; ++i) {
    const int x0 = 4 + i * 40, y0 = 10;
    SCOPED_TRACE(modes[i]);
    EXPECT_EQ(at(x0 + 1, y0 + 1), modes[i] == 0 ? 0xFFFFFFu : 0xFF0000u) << "the frame";
    EXPECT_EQ(at(x0 + 8, y0 + 8), 0x0000FFu) << "the red square";
    EXPECT_EQ(at(x0 + 15, y0 + 15), modes[i] == 1 ? 0xFF0000u : 0xFFFFFFu) << "the hole";
  }
  // Column 2 is left of the first sprite at column 4 and row 2 above row 10, so the background
  // must be untouched.
  EXPECT_EQ(at(2, 2), 0xFF0000u) << "outside the sprites";
  win::ReleaseDC(stage, dc);

  uint32_t handle = 0, size = 0;
  // The handle and size from saving go straight into loading; the component then counts how many
  // of the 3000 bytes came back as written.
  ASSERT_EQ(vok_persist_save(c, &handle, &size), VOK_OK);
  EXPECT_EQ(size, 3000u);
  ASSERT_EQ(vok_persist_load(c, handle, size), VOK_OK);
  uint32_t matched = 0;
  ASSERT_EQ(use.loaded(c, &matched), VOK_OK);
  EXPECT_EQ(matched, 3000u) << "every byte read back";
  // Released while the host still runs, since the code of the object lives in a file that the host
  // loaded.
  vok_unk_release(c);
  win::DestroyWindow(stage);
}

}  // namespace
