// The Image properties dialog over a picture item of a display open in the
// display editor: the real dialog opened by the item's double click, its
// fields read and typed into, OK keeping what was done and Cancel putting
// the item back as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dlgcolor.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgrun.h"
#include "display/pigapi.h"
#include "display/pigengine.h"
#include "display/screen_w.h"
#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/fspglue.h"
#include "frame/wnd_w.h"
#include "host/running_host.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medfmt.h"
#include "media/medimp.h"
#include "media/medprops.h"
#include "media/medshow.h"
#include "shell/custtab.h"
#include "shell/wlist.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "toolbox/tbgroup.h"
#include "toolbox/tbwind.h"
#include "toolbox/toolbox_test_util.h"
#include "win/controls.h"
#include "win/resource.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace win;
using Bytes = std::vector<uint8_t>;

constexpr int kW = 24, kH = 16;            // media_quads.png
constexpr RECT kPlace{10, 10, 58, 42};     // scaled to twice its size
constexpr RECT kSecond{100, 10, 124, 26};  // as it is

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct MediaPropsTest : toolbox_test::ToolboxTest {
  host_test::RunningHost host_run;
  IconId pictures = 0;
  Bytes png;
  HWND main{};

  void SetUp() override {
    // What earlier tests left (the language's tables, the dialog framework,
    // the viewer services) goes before the blocks are counted.
    medfmt_shutdown();
    sysvar_table_free();
    sysfunc_table_free();
    list_tables_free();
    dlg_shutdown();
    vok_host_stop();
    ToolboxTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MediaPropsMain";
    RegisterClassA(&wc);
    main = CreateWindowExA(0, "MediaPropsMain", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(dlg_init(), 1);
    pig_init();
    host_run.start();
    fs::copy_file(Q5_VIEWER_P32, host_run.host_dir / "MORXS" / "Lumisrv.p32");
    vok_host_stop();
    ASSERT_EQ(vok_host_start_all(), VOK_OK);
    med_shown_cache_clear();
    png = read_bytes(std::string(Q5_ENGINE_TEST_DATA) + "/media_quads.png");
    ASSERT_GT(png.size(), 8u);
  }
  void TearDown() override {
    test::set_idle_hook(nullptr);
    while (HWND w = wl_first_window_of_kind(MED_PROPS_DIALOG)) dlg_close_modeless(w, IDCANCEL, 0);
    if (tb_editing()) img_commit_edit();
    med_shown_cache_clear();
    medfmt_shutdown();
    host_run.stop();
    dlg_shutdown();
    wnd_set_main_window(HWND());
    DestroyWindow(main);
    ToolboxTest::TearDown();
    pig_shutdown();
  }

  // The stored block of an item holding the PNG inside itself, or linked
  // to a file by a location the icon keeps under a tag.
  Bytes element(IconId owner, uint8_t mode, const char* linked = nullptr) {
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, owner);
    if (linked) {
      MediaData* m = med_data_new(MED_LINKED);
      int16_t tag = 0;
      EXPECT_TRUE(nd_find_free_tag(owner, &tag));
      med_data_bind_icon(m, owner, tag);
      EXPECT_EQ(med_link_set_location_text(m, linked), 0);
      med_elem_set_media(&e, m, 0);
      e.mode = mode;
      Bytes b(med_elem_stored_size(&e, MED_LOCATION_REFERENCE));
      EXPECT_EQ(med_elem_store(&e, b.data(), MED_LOCATION_REFERENCE), 0);
      med_elem_destroy(&e);
      return b;
    }
    MediaData* m = med_data_new(MED_MEMORY);
    med_data_bind_icon(m, owner, 0);
    VokInterface *stream = nullptr, *setup = nullptr;
    EXPECT_EQ(vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &stream,
                                   &IID_IVokHostMemoryStreamSetup, &setup),
              VOK_OK);
    HGLOBAL h = mem_alloc(static_cast<uint32_t>(png.size()), MEM_MOVABLE);
    std::memcpy(mem_lock(h), png.data(), png.size());
    mem_unlock(h);
    EXPECT_EQ(reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops)
                  ->set_buffer(setup, 0, 1, h.v, static_cast<uint32_t>(png.size()), 1024),
              VOK_OK);
    vok_unk_release(setup);
    EXPECT_EQ(med_data_import_from_stream(m, stream, "kVokCfFormat_PNG"), 0);
    vok_unk_release(stream);
    med_elem_set_media(&e, m, 0);
    e.mode = mode;
    Bytes b(med_elem_stored_size(&e, MED_LOCATION_REFERENCE));
    EXPECT_EQ(med_elem_store(&e, b.data(), MED_LOCATION_REFERENCE), 0);
    med_elem_destroy(&e);
    return b;
  }

  // A display with two items, open in the editor; the first linked to a
  // file when one is named.
  void open_display(const char* linked = nullptr) {
    pictures = add(root(), ND_DISPLAY, "pictures");
    engine_test::Picture p;
    for (auto [at, mode] : {std::pair{kPlace, MED_SCALED}, std::pair{kSecond, MED_AS_IS}}) {
      const Bytes block = element(pictures, uint8_t(mode), at.left == kPlace.left ? linked : nullptr);
      ASSERT_EQ(pig_record_media(&p.r.c, &at, 1, &at, block.data(), static_cast<uint32_t>(block.size())), 0);
    }
    p.store(pictures);
    ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  }

  static DisplayObject* object_at(const RECT& r) {
    DisplayList* list = tb_edit_list();
    DisplayObject* found = nullptr;
    if (!dml_lock(list)) return nullptr;
    for (DisplayObject* o = dml_first(list); o && !found; o = dml_next(o))
      if (toolbox_test::same(obj_rect_get(o->bounds), r)) found = o;
    dml_unlock(list);
    return found;
  }
  static RECT rect_of(const DisplayObject* o) {
    ObjRect r = o->bounds;
    return obj_rect_get(r);
  }

  // The editor's double click on the object.
  static HWND double_click(DisplayObject* o) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.selector = 1;
    EXPECT_EQ(dobj_send(o, DM_ACTIVATE, &a), 0);
    return wl_first_window_of_kind(MED_PROPS_DIALOG);
  }

  // The tag of the location a linked item's medium is kept under.
  static int16_t location_tag(DisplayObject* o) {
    MediaElement e;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.pointer = &e;
    EXPECT_EQ(dobj_send(o, MED_MSG_ELEMENT, &a), 1);
    const int16_t t = e.media ? e.media->tag : 0;
    med_elem_destroy(&e);
    return t;
  }
  static Bytes block_of(IconId icon, int16_t tag) {
    Bytes b;
    HGLOBAL h = nd_get_hand(icon, tag);
    if (!h) return b;
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    if (p) b.assign(p, p + mem_get_size(h));
    mem_unlock(h);
    mem_free(h);
    return b;
  }
  static uint32_t data_length(DisplayObject* o) {
    MedElementFacts facts{};
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.pointer = &facts;
    EXPECT_EQ(dobj_send(o, MED_MSG_FACTS, &a), 1);
    return facts.data_length;
  }

  static std::string text(HWND w, int item) {
    char buffer[300] = "";
    dlg_get_item_text(w, item, buffer, sizeof buffer);
    return buffer;
  }
  static bool shown(HWND w, int item) {
    HWND c = dlg_item_window(w, item);
    return c && (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE);
  }
  // Typed into a field, which then loses the focus.
  static void type(HWND w, int item, const char* typed) {
    SetFocus(dlg_item_window(w, item));
    SetWindowTextA(dlg_item_window(w, item), typed);
    SetFocus(dlg_item_window(w, MPI_IMPORT));
  }
  static void choose(HWND w, int list, int32_t value) {
    ASSERT_TRUE(dlg_select_list_data(w, list, value));
    HWND c = dlg_item_window(w, list);
    SendMessageA(GetParent(c), WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), LPARAM(c.v));
  }
  static void click(HWND w, int item) { SendMessageA(dlg_item_window(w, item), BM_CLICK, 0, 0); }
  // A tab of the dialog chosen (1 Image, 2 Layout).
  static void pick_page(HWND w, int tab) {
    HWND tabs = dlg_item_window(w, DLG_TAB_ITEM);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(tab, TCN_PICK), LPARAM(tabs.v));
  }
  // A press and release at a point of the placement grid.
  static void press_grid(HWND w, int x, int y) {
    HWND grid = dlg_item_window(w, MPI_PLACEMENT);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
};

// Opened by the item's double click, the dialog shows the item as it is;
// what is typed and chosen reaches the item at once; Cancel puts it back.
TEST_F(MediaPropsTest, TheDialogShowsAndChangesTheItemAndCancelPutsItBack) {
  open_display();
  DisplayObject* o = object_at(kPlace);
  ASSERT_NE(o, nullptr);
  DisplayMessageArgs none;
  dobj_clear_args(&none);
  EXPECT_EQ(dobj_send(o, DM_ACTIVATE, &none), 0);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG)) << "a click not aimed at the item opens nothing";
  const HWND w = double_click(o);
  ASSERT_TRUE(w);

  EXPECT_EQ(text(w, MPI_TITLE), "pictures");
  EXPECT_FALSE(IsWindowEnabled(dlg_item_window(w, MPI_TITLE)));
  EXPECT_FALSE(shown(w, MPI_OPTIONS));
  EXPECT_FALSE(shown(w, MPI_ABOUT));
  EXPECT_EQ(dlg_list_count(w, MPI_MODE), 6);
  EXPECT_EQ(dlg_selected_list_data(w, MPI_MODE), 0) << "Matted, the item's drawing mode";
  EXPECT_EQ(dlg_list_count(w, MPI_DISPLAY), 3);
  EXPECT_EQ(dlg_selected_list_data(w, MPI_DISPLAY), MED_SCALED);
  EXPECT_EQ(text(w, MPI_X), "10");
  EXPECT_EQ(text(w, MPI_Y), "10");
  EXPECT_EQ(text(w, MPI_WIDTH), "48");
  EXPECT_EQ(text(w, MPI_HEIGHT), "32");
  EXPECT_EQ(text(w, MPI_NATURAL_WIDTH), std::to_string(kW));
  EXPECT_EQ(text(w, MPI_NATURAL_HEIGHT), std::to_string(kH));
  EXPECT_EQ(text(w, MPI_SCALE_X), "200.00");
  EXPECT_EQ(text(w, MPI_SCALE_Y), "200.00");
  // The Image page is the one shown: the layout's fields wait for theirs.
  EXPECT_TRUE(shown(w, MPI_MODE));
  for (int item : {MPI_X, MPI_SCALE_X, MPI_UNSCALED_LABEL, MPI_NATURAL_WIDTH})
    EXPECT_FALSE(shown(w, item)) << item;
  pick_page(w, 2);
  EXPECT_FALSE(shown(w, MPI_MODE));
  EXPECT_TRUE(shown(w, MPI_X));
  EXPECT_TRUE(shown(w, MPI_NATURAL_WIDTH));
  EXPECT_TRUE(shown(w, MPI_SCALE_X));
  EXPECT_TRUE(shown(w, MPI_UNSCALED_LABEL));
  EXPECT_FALSE(shown(w, MPI_UNCROPPED_LABEL));
  EXPECT_FALSE(shown(w, MPI_PLACEMENT));
  EXPECT_EQ(text(w, MPI_FILE_SIZE), std::to_string(png.size()) + " bytes");
  EXPECT_NE(text(w, MPI_FORMAT), "Unknown");
  EXPECT_TRUE(text(w, MPI_DEPTH).ends_with(" bits")) << text(w, MPI_DEPTH);
  EXPECT_EQ(text(w, MPI_STORAGE), "Internal");

  // Scale 50 on a 24-pixel width gives 12; width 18 then shows scale 75.
  type(w, MPI_SCALE_X, "50");
  EXPECT_EQ(text(w, MPI_SCALE_X), "50.00");
  EXPECT_EQ(text(w, MPI_WIDTH), "12");
  EXPECT_TRUE(toolbox_test::same(rect_of(o), RECT{10, 10, 22, 42}));
  type(w, MPI_WIDTH, "18");
  EXPECT_EQ(text(w, MPI_SCALE_X), "75.00");
  type(w, MPI_X, "-20");
  type(w, MPI_Y, "30");
  EXPECT_TRUE(toolbox_test::same(rect_of(o), RECT{-20, 30, -2, 62}));
  // Refused texts give way to the item's own values.
  for (const char* bad : {"abc", "1.5", "40000", "--3"}) {
    type(w, MPI_X, bad);
    EXPECT_EQ(text(w, MPI_X), "-20") << bad;
  }
  type(w, MPI_WIDTH, "-4");
  EXPECT_EQ(text(w, MPI_WIDTH), "18");
  EXPECT_TRUE(toolbox_test::same(rect_of(o), RECT{-20, 30, -2, 62}));

  // Cropped: the placement grid instead of the scale; its bottom-right
  // third stores placement 8.
  choose(w, MPI_DISPLAY, MED_CROPPED);
  EXPECT_EQ(dobj_send(o, MED_MSG_GET_MODE, nullptr), MED_CROPPED);
  EXPECT_FALSE(shown(w, MPI_SCALE_X));
  EXPECT_TRUE(shown(w, MPI_UNCROPPED_LABEL));
  EXPECT_TRUE(shown(w, MPI_PLACEMENT));
  RECT grid{};
  GetClientRect(dlg_item_window(w, MPI_PLACEMENT), &grid);
  press_grid(w, grid.right - 1, grid.bottom - 1);
  EXPECT_EQ(dobj_send(o, MED_MSG_GET_ALIGNMENT, nullptr), 8);
  press_grid(w, grid.right / 2, 0);
  EXPECT_EQ(dobj_send(o, MED_MSG_GET_ALIGNMENT, nullptr), 1);
  choose(w, MPI_MODE, 1);
  EXPECT_EQ(reinterpret_cast<MedElementObject*>(o)->mode, 1) << "Transparent";

  click(w, IDCANCEL);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG));
  EXPECT_TRUE(toolbox_test::same(rect_of(o), kPlace));
  EXPECT_EQ(dobj_send(o, MED_MSG_GET_MODE, nullptr), MED_SCALED);
  EXPECT_EQ(dobj_send(o, MED_MSG_GET_ALIGNMENT, nullptr), 0);
  EXPECT_EQ(reinterpret_cast<MedElementObject*>(o)->mode, 0);
}

// OK keeps what was done; a second item's dialog takes the first one's
// place, which keeps its changes; the picture committed holds them.
TEST_F(MediaPropsTest, OkKeepsTheChangesAndAnotherItemsDialogTakesItsPlace) {
  open_display();
  DisplayObject* first = object_at(kPlace);
  DisplayObject* second = object_at(kSecond);
  ASSERT_TRUE(first && second);
  HWND w = double_click(first);
  ASSERT_TRUE(w);
  type(w, MPI_HEIGHT, "16");
  EXPECT_EQ(text(w, MPI_SCALE_Y), "100.00");
  EXPECT_EQ(double_click(first), w) << "the same item keeps its dialog";

  const HWND other = double_click(second);
  ASSERT_TRUE(other);
  EXPECT_TRUE(toolbox_test::same(rect_of(first), RECT{10, 10, 58, 26})) << "the first dialog's change stays";
  EXPECT_EQ(text(other, MPI_WIDTH), std::to_string(kW));
  EXPECT_FALSE(IsWindowEnabled(dlg_item_window(other, MPI_WIDTH))) << "an as-is item's size is its picture's";
  pick_page(other, 2);
  EXPECT_FALSE(shown(other, MPI_SCALE_X));
  EXPECT_FALSE(shown(other, MPI_NATURAL_WIDTH));
  EXPECT_TRUE(shown(other, MPI_PLACEMENT));
  // A position typed and not yet left counts when OK is pressed.
  SetFocus(dlg_item_window(other, MPI_X));
  SetWindowTextA(dlg_item_window(other, MPI_X), "140");
  click(other, IDOK);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG));
  EXPECT_EQ(rect_of(second).left, 140);

  img_mark_changed();
  ASSERT_EQ(img_commit_edit(), 1);
  ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  EXPECT_NE(object_at(RECT{10, 10, 58, 26}), nullptr);
  EXPECT_NE(object_at(RECT{140, 10, 164, 26}), nullptr);
}

std::string g_import_path;
uint16_t g_import_options = 0;
int import_dialog(uint32_t, FilePath** path, uint16_t* options) {
  *options = g_import_options;
  return fsp_new_from_text(g_import_path.c_str(), path) == 0 ? 0 : 8006;
}

// A linked item's file is named in the file field and can be typed over;
// Import gives the item another file. Either way the facts follow the new
// file, and Cancel brings back the first file, its location and its size.
TEST_F(MediaPropsTest, AnotherFileTypedOrImportedIsTakenBackByCancel) {
  fs::copy_file(std::string(Q5_ENGINE_TEST_DATA) + "/media_quads.png", dir / "quads.png");
  ASSERT_EQ(
      std::system((std::string(Q5_CONVERT) + " -size 6x4 xc:red " + (dir / "red.png").string()).c_str()), 0);
  const Bytes red = read_bytes((dir / "red.png").string());
  ASSERT_FALSE(red.empty());
  open_display("\"R:\\\\quads.png\"");
  DisplayObject* o = object_at(kPlace);
  ASSERT_NE(o, nullptr);
  const int16_t tag = location_tag(o);
  ASSERT_NE(tag, 0);
  const uint16_t location_length = nd_get_len(pictures, tag);

  HWND w = double_click(o);
  ASSERT_TRUE(w);
  EXPECT_EQ(text(w, MPI_FILE), "R:\\quads.png");
  EXPECT_EQ(text(w, MPI_STORAGE), "External");
  EXPECT_EQ(text(w, MPI_FILE_SIZE), std::to_string(png.size()) + " bytes");
  type(w, MPI_FILE, "R:\\red.png");
  EXPECT_EQ(text(w, MPI_FILE_SIZE), std::to_string(red.size()) + " bytes");
  EXPECT_EQ(text(w, MPI_NATURAL_WIDTH), "6");
  EXPECT_EQ(text(w, MPI_SCALE_X), "800.00") << "the item's 48 pixels over the new picture's 6";
  click(w, IDCANCEL);
  EXPECT_EQ(nd_get_len(pictures, tag), location_length) << "the first location is back";
  w = double_click(o);
  ASSERT_TRUE(w);
  EXPECT_EQ(text(w, MPI_FILE), "R:\\quads.png");
  EXPECT_EQ(text(w, MPI_FILE_SIZE), std::to_string(png.size()) + " bytes");

  // Imported into the piece, the new picture keeps the item's place.
  g_import_path = "R:\\red.png";
  g_import_options = 0;
  med_set_import_dialog(import_dialog);
  type(w, MPI_X, "30");
  click(w, MPI_IMPORT);
  med_set_import_dialog(nullptr);
  EXPECT_EQ(text(w, MPI_STORAGE), "Internal");
  EXPECT_EQ(text(w, MPI_FILE_SIZE), std::to_string(red.size()) + " bytes");
  EXPECT_TRUE(toolbox_test::same(rect_of(o), RECT{30, 10, 78, 42}));
  const int16_t imported = location_tag(o);
  ASSERT_NE(imported, 0);
  const RecordId record = [&] {
    MediaElement e;
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    a.pointer = &e;
    EXPECT_EQ(dobj_send(o, MED_MSG_ELEMENT, &a), 1);
    const RecordId id = e.media && e.media->kind == MED_RECORD ? e.media->record.id : RecordId{};
    med_elem_destroy(&e);
    return id;
  }();
  RecordInfo info{};
  ASSERT_NE(rm_record_info(record, &info), 0) << "the imported picture is kept in a record of the piece";
  click(w, IDCANCEL);
  EXPECT_EQ(nd_get_len(pictures, imported), 0) << "the imported picture's block goes with Cancel";
  EXPECT_EQ(rm_record_info(record, &info), 0) << "and its record";
  EXPECT_TRUE(toolbox_test::same(rect_of(o), kPlace));
  MedElementFacts facts{};
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.pointer = &facts;
  ASSERT_EQ(dobj_send(o, MED_MSG_FACTS, &a), 1);
  EXPECT_EQ(facts.data_length, png.size()) << "the linked file shows again";
}

// A linked Import names the file from the piece's folder when it lies in
// it, and by its whole path when it lies anywhere else (a folder whose
// name only begins with the piece's is not inside it).
TEST_F(MediaPropsTest, ALinkedImportIsNamedFromThePiecesFolderOnlyInsideIt) {
  fs::create_directories(dir / "art");
  ASSERT_EQ(
      std::system(
          (std::string(Q5_CONVERT) + " -size 6x4 xc:red " + (dir / "art" / "red.png").string()).c_str()),
      0);
  fs::create_directories(dir / "artwork");
  fs::copy_file(dir / "art" / "red.png", dir / "artwork" / "red.png");
  open_display();
  DisplayObject* o = object_at(kPlace);
  ASSERT_NE(o, nullptr);
  static const char* piece = nullptr;
  const FspPieceHooks saved = fsp_piece_hooks();
  fsp_piece_hooks().is_open = [] { return 1; };
  fsp_piece_hooks().display_path = [](char* out, int size) {
    return std::snprintf(out, static_cast<size_t>(size), "%s", piece) > 0 ? 1 : 0;
  };
  struct Case {
    const char* piece;
    const char* file;
    const char* named;
  };
  const Case cases[] = {
      {"R:\\art\\piece.a5p", "R:\\art\\red.png", ".\\red.png"},
      {"R:\\art\\piece.a5p", "R:\\artwork\\red.png", "R:\\artwork\\red.png"},
      {"R:\\art\\sub\\piece.a5p", "R:\\art\\red.png", "R:\\art\\red.png"},
  };
  med_set_import_dialog(import_dialog);
  g_import_options = MED_IMPORT_LINK;
  for (const Case& c : cases) {
    piece = c.piece;
    g_import_path = c.file;
    const HWND w = double_click(o);
    ASSERT_TRUE(w);
    click(w, MPI_IMPORT);
    EXPECT_EQ(text(w, MPI_STORAGE), "External") << c.file;
    EXPECT_EQ(text(w, MPI_FILE), c.named) << c.piece << " " << c.file;
    EXPECT_EQ(data_length(o), fs::file_size(dir / "art" / "red.png")) << "the linked file is found";
    const int16_t given = location_tag(o);
    ASSERT_NE(given, 0);
    click(w, IDCANCEL);
    EXPECT_EQ(nd_get_len(pictures, given), 0) << "the location Cancel took back leaves no block";
  }
  med_set_import_dialog(nullptr);
  g_import_options = 0;
  fsp_piece_hooks() = saved;
}

// A scale that would give a size beyond what a field takes is refused like
// a size typed out of range.
TEST_F(MediaPropsTest, AScaleGivingTooLargeASizeIsRefused) {
  ASSERT_EQ(
      std::system((std::string(Q5_CONVERT) + " -size 2000x2 xc:red " + (dir / "wide.png").string()).c_str()),
      0);
  open_display();
  DisplayObject* o = object_at(kPlace);
  ASSERT_NE(o, nullptr);
  const HWND w = double_click(o);
  ASSERT_TRUE(w);
  g_import_path = "R:\\wide.png";
  g_import_options = 0;
  med_set_import_dialog(import_dialog);
  click(w, MPI_IMPORT);
  med_set_import_dialog(nullptr);
  ASSERT_EQ(text(w, MPI_NATURAL_WIDTH), "2000");
  type(w, MPI_SCALE_X, "1700");
  EXPECT_EQ(text(w, MPI_WIDTH), "48");
  EXPECT_EQ(text(w, MPI_SCALE_X), "2.40");
  EXPECT_TRUE(toolbox_test::same(rect_of(o), kPlace));
  type(w, MPI_SCALE_X, "1000");
  EXPECT_EQ(text(w, MPI_WIDTH), "20000");
  EXPECT_EQ(rect_of(o).right, kPlace.left + 20000);
}

// Modify > Image Properties opens the dialog for the one selected picture
// item; with none, several, or a locked display it opens nothing (and the
// menu, asking the same question, greys the command). OK asks the
// palettes to show the selection again.
TEST_F(MediaPropsTest, ImagePropertiesOpensForTheOneSelectedItem) {
  open_display();
  DisplayObject* first = object_at(kPlace);
  DisplayObject* second = object_at(kSecond);
  ASSERT_TRUE(first && second);
  tb_deselect_all();
  EXPECT_EQ(tb_single_image_selected(), 0u);
  EXPECT_EQ(tb_modify_command(250), 1);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG)) << "nothing selected";

  tb_select_object(second, 1);
  tb_select_object(first, 1);
  EXPECT_EQ(tb_single_image_selected(), 0u) << "two items";
  EXPECT_EQ(tb_modify_command(250), 1);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG));

  tb_select_object(second, 0);
  EXPECT_EQ(tb_single_image_selected(), first->id);
  tb_window_state().locked = true;
  EXPECT_EQ(tb_single_image_selected(), 0u) << "a locked display";
  tb_window_state().locked = false;

  EXPECT_EQ(tb_modify_command(250), 1);
  const HWND w = wl_first_window_of_kind(MED_PROPS_DIALOG);
  ASSERT_TRUE(w);
  EXPECT_EQ(text(w, MPI_WIDTH), std::to_string(kPlace.right - kPlace.left)) << "the selected item's dialog";
  tb_window_state().palette_update_pending = false;
  click(w, IDOK);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG));
  EXPECT_TRUE(tb_window_state().palette_update_pending);
}

// The display's editor closing takes the dialog with it, keeping what was
// done in it: a Cancel afterwards would write the first file's location
// over the one the committed picture names.
TEST_F(MediaPropsTest, CommittingTheDisplayClosesItsDialogKeepingItsChanges) {
  fs::copy_file(std::string(Q5_ENGINE_TEST_DATA) + "/media_quads.png", dir / "quads.png");
  ASSERT_EQ(
      std::system((std::string(Q5_CONVERT) + " -size 6x4 xc:red " + (dir / "red.png").string()).c_str()), 0);
  const Bytes red = read_bytes((dir / "red.png").string());
  ASSERT_FALSE(red.empty());
  open_display("\"R:\\\\quads.png\"");
  DisplayObject* o = object_at(kPlace);
  ASSERT_NE(o, nullptr);
  const int16_t tag = location_tag(o);
  ASSERT_NE(tag, 0);
  const Bytes first = block_of(pictures, tag);
  const HWND w = double_click(o);
  ASSERT_TRUE(w);
  type(w, MPI_FILE, "R:\\red.png");
  type(w, MPI_HEIGHT, "16");
  const Bytes given = block_of(pictures, tag);
  ASSERT_NE(given, first);

  img_mark_changed();
  ASSERT_EQ(img_commit_edit(), 1);
  EXPECT_FALSE(wl_first_window_of_kind(MED_PROPS_DIALOG)) << "the dialog went with its editor";
  while (HWND left = wl_first_window_of_kind(MED_PROPS_DIALOG)) dlg_close_modeless(left, IDCANCEL, 0);
  EXPECT_EQ(block_of(pictures, tag), given) << "the location the committed picture names";
  ASSERT_EQ(img_open_for_edit(pictures, 1), 1);
  DisplayObject* kept = object_at(RECT{10, 10, 58, 26});
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(data_length(kept), red.size());
}

// The colour buttons run the Color dialog on the item's colour; its OK
// gives the item the colour chosen, its Cancel leaves it; the Image
// dialog's Cancel takes the colour back.
TEST_F(MediaPropsTest, TheColourButtonsRunTheColorDialog) {
  open_display();
  auto* item = reinterpret_cast<MedElementObject*>(object_at(kPlace));
  ASSERT_NE(item, nullptr);
  const uint32_t fg = item->fill_fg, bg = item->fill_bg;
  ASSERT_NE(fg, 0xFFFFFFu);
  const HWND w = double_click(&item->head);
  ASSERT_TRUE(w);
  // The picker, once it runs: no cell chosen (white), then OK or Cancel.
  static int answer = 0;
  static bool ran = false;
  ran = false;
  test::set_idle_hook([](WPARAM* code) {
    HWND picker = wl_first_window_of_kind(DLGCOLOR_PICK_LARGE);
    if (!picker) picker = wl_first_window_of_kind(DLGCOLOR_PICK_SMALL);
    if (!picker) {
      *code = 0;
      return false;
    }
    ran = true;
    dlgcolor_select_color(picker, 0, true);
    SendMessageA(GetDlgItem(picker, answer), BM_CLICK, 0, 0);
    return true;
  });
  answer = IDOK;
  click(w, MPI_FOREGROUND);
  EXPECT_TRUE(ran);
  EXPECT_EQ(item->fill_fg, 0xFFFFFFu);
  EXPECT_EQ(item->fill_bg, bg);
  answer = IDCANCEL;
  ran = false;
  click(w, MPI_BACKGROUND);
  EXPECT_TRUE(ran);
  EXPECT_EQ(item->fill_bg, bg);
  test::set_idle_hook(nullptr);
  click(w, IDCANCEL);
  EXPECT_EQ(item->fill_fg, fg);
}

TEST(MediaPropsFieldTest, NumbersAreReadWithinTheirRange) {
  struct Case {
    const char* text;
    double lowest, highest;
    bool decimal, ok;
    double value;
  };
  const Case cases[] = {
      {"0", -32768, 32767, false, true, 0},
      {"-32768", -32768, 32767, false, true, -32768},
      {"32767", -32768, 32767, false, true, 32767},
      {"32768", -32768, 32767, false, false, 0},
      {"-1", 0, 32767, false, false, 0},
      {"", 0, 32767, false, false, 0},
      {"-", -32768, 32767, false, false, 0},
      {"1e3", 0, 32767, false, false, 0},
      {" 5", 0, 32767, false, false, 0},
      {"12.5", 0, 32767, false, false, 0},
      {"12.5", 0, 32767, true, true, 12.5},
      {"1.2.3", 0, 32767, true, false, 0},
      {".", 0, 32767, true, false, 0},
      {"0x10", 0, 32767, false, false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(med_props_read_number(c.text, c.lowest, c.highest, c.decimal, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(MediaPropsFieldTest, TheGridIsCutInThirds) {
  // 30 pixels: columns 0-9, 10-18 (the second cut a pixel less) and 19-29.
  const std::pair<int, int> cuts[] = {{0, 0}, {9, 0}, {10, 1}, {18, 1}, {19, 2}, {29, 2}};
  for (auto [at, band] : cuts) {
    EXPECT_EQ(med_props_grid_cell(30, 30, at, 0), band) << at;
    EXPECT_EQ(med_props_grid_cell(30, 30, 0, at), band * 3) << at;
  }
  EXPECT_EQ(med_props_grid_cell(30, 30, 29, 29), 8);
}

}  // namespace
