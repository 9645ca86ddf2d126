// Models: a selection written as a model file and pasted back as the same
// icons, the header reader over damaged files, the list and its settings
// with the template scan, the commands through their dialogs' stand-ins,
// the guide-object bank's order, depth and shortcuts, and the palettes'
// grid, sizing, names, drops and settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/dlgidesc.h"
#include "dialogs/dlgrun.h"
#include "display/color.h"
#include "engine/exeval.h"
#include "expr/ev_extrn.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/cltable.h"
#include "fileops/gdbank.h"
#include "fileops/gdpal.h"
#include "fileops/modelhdr.h"
#include "fileops/models.h"
#include "fileops/open.h"
#include "fileops/q4conv.h"
#include "frame/charmap.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/wnd_w.h"
#include "shell/clip.h"
#include "shell/cmdact.h"
#include "shell/map_test_util.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "store/backref.h"
#include "store/ndhooks.h"
#include "store/ndswap.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

using namespace map_test;
namespace fs = std::filesystem;

std::string title_of(IconId icon) {
  char t[ND_TITLE_MAX] = {};
  nd_get_title(icon, t, sizeof t);
  return t;
}

// A tree as titles and types: children in ().
std::string tree(IconId icon, int depth = 0) {
  std::string out;
  IconId c = nd_first_child_in(icon, ND_LIST_MAIN);
  if (!c || depth > 20) return out;
  out += "(";
  for (bool first = true; c; c = nd_next_sibling(c), first = false) {
    if (!first) out += " ";
    out += title_of(c) + ":" + std::to_string(nd_icon_type(c)) + tree(c, depth + 1);
  }
  return out + ")";
}

std::string last_box() {
  const auto& boxes = win::test::message_boxes();
  return boxes.empty() ? "" : boxes.back().text;
}

struct ModelsTest : MapPiece {
  void SetUp() override {
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "ModelsTestMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "ModelsTestMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                                 0, 1000, 720, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    ASSERT_EQ(cb_startup(), 1);
    mark_reset();
    cmd_forget_undo();
    open_set_piece_open(1);
    // The program, its settings and its Guide Objects folder live in the
    // test's folder (drive R:).
    win::test::set_program_path((dir / "q5w32").string().c_str());
    win::test::set_windows_folder(dir.string().c_str());
    ASSERT_EQ(ini_open(), 1);
    models_shutdown();
    gd_bank_init(gd_bank(), 2);
    gd_reset_rescan_count();
  }
  void TearDown() override {
    gdpal_close_all();
    gd_bank_free(gd_bank());
    models_shutdown();
    models_hooks() = ModelsHooks{};
    gdpal_hooks() = GdpalHooks{};
    ini_close();
    open_set_piece_open(0);
    cmd_forget_undo();
    cb_shutdown();
    if (win::OpenClipboard(win::HWND())) {
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    win::test::set_program_path(nullptr);
    MapPiece::TearDown();
  }
  void select(const std::vector<IconId>& icons) {
    map_sel_clear_all();
    for (IconId i : icons) map_select_icon(i);
  }
  int write(const std::vector<IconId>& icons, const std::string& name, const char* description = "",
            bool palette = false, IconId from = 0) {
    ModelFields f;
    f.description = description;
    f.palette = palette;
    return models_write_selection(from ? from : map, icons, win_path(name).c_str(), f);
  }
  // Edit action 15 for a path into a map, at its end.
  int paste(const std::string& path, IconId into) {
    EditAction a;
    a.kind = ACT_MODEL;
    a.flags = ACT_FLAG_FILLED;
    a.map = a.first_map = into;
    std::snprintf(a.path, sizeof a.path, "%s", path.c_str());
    return cmd_do_action(&a);
  }
  std::string ini(const char* section, const char* key) {
    char v[400] = {};
    ini_read_string(v, sizeof v, section, key, "");
    return v;
  }
  // A model whose clipboard record is replaced by raw bytes.
  void rewrite_record(const std::string& name, const std::vector<uint8_t>& raw) {
    const std::vector<uint8_t> bytes = read_bytes(name);
    win::HGLOBAL h = mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    MemoryFile* file = nullptr;
    ASSERT_EQ(cb_open_block_file(h, static_cast<uint32_t>(bytes.size()), RM_SIG_MODEL, &file), 0);
    const uint16_t number = static_cast<uint16_t>(nd_index_slot(CB_FILE, CB_IX_RECORD));
    win::HGLOBAL r = mem_new_copy(raw.data(), static_cast<uint32_t>(raw.size()));
    ASSERT_EQ(rm_put_record(rm_make_id(CB_FILE, number), CB_RECORD_TYPE, r, mem_get_size(r)), 0);
    ASSERT_EQ(nd_file_save(CB_FILE, 0), 0);
    win::HGLOBAL out{};
    uint32_t length = 0;
    cb_close_block_file(file, &out, &length);
    mem_free(h);
    ASSERT_TRUE(out);
    std::ofstream o(host(name), std::ios::binary | std::ios::trunc);
    o.write(static_cast<const char*>(mem_lock(out)), length);
    mem_unlock(out);
    mem_free(out);
  }
  std::vector<uint8_t> read_bytes(const std::string& name) {
    std::ifstream in(host(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  win::HWND open_map(IconId m) {
    win::HWND w = map_open_window(m, win::HWND());
    win::MoveWindow(w, 60, 40, 300, 280, 1);
    map_activate(w, true);
    return w;
  }
  win::HWND main_;
};

// The icons of a model come back as they were, beside the source's, and
// Undo takes the paste back.
TEST_F(ModelsTest, ASavedModelPastesTheSameIcons) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  const IconId group = add(map, ND_MAP, "Quiz");
  add(group, ND_WAIT, "Pause");
  add(group, ND_ERASE, "Clean");
  add(map, ND_DISPLAY, "Unselected");
  ASSERT_EQ(write({intro, group}, "pair.q5d", "Intro and quiz"), 0) << last_box();
  ModelHeader h;
  ASSERT_EQ(models_read_header(win_path("pair.q5d").c_str(), &h), 0);
  EXPECT_STREQ(h.header.description, "Intro and quiz");
  EXPECT_EQ(h.header.charset, 1);
  EXPECT_FALSE(h.tag8);

  const IconId target = add(root, ND_MAP, "Target");
  ASSERT_EQ(paste(win_path("pair.q5d"), target), 1) << last_box();
  EXPECT_EQ(tree(target), "(Intro:" + std::to_string(ND_DISPLAY) + " Quiz:" + std::to_string(ND_MAP) +
                              "(Pause:" + std::to_string(ND_WAIT) + " Clean:" + std::to_string(ND_ERASE) +
                              "))");
  EXPECT_EQ(cmd_last_action().kind, ACT_MODEL);
  cmd_undo();
  EXPECT_EQ(tree(target), "");

  // An empty selection writes nothing and succeeds.
  EXPECT_EQ(write({}, "none.q5d"), 0);
  EXPECT_FALSE(fs::exists(host("none.q5d")));
}

// A model that is gone is told with message 20 and no action is kept.
TEST_F(ModelsTest, PastingAMissingModelFails) {
  const IconId target = add(root, ND_MAP, "Target");
  EXPECT_EQ(paste(win_path("gone.q5d"), target), 0);
  EXPECT_NE(last_box().find("Sorry, the model"), std::string::npos) << last_box();
  EXPECT_NE(last_box().find("gone.q5d"), std::string::npos) << last_box();
  EXPECT_EQ(tree(target), "");
  // Without a path the bank's entry of the index is pasted; none there.
  EXPECT_EQ(paste("", target), 0);
}

// A failed write leaves the model that was there before.
TEST_F(ModelsTest, AFailedSaveKeepsTheOldModel) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  ASSERT_EQ(write({intro}, "keep.q5d", "First"), 0);
  const std::vector<uint8_t> before = read_bytes("keep.q5d");
  win::test::set_available_memory(0);
  EXPECT_NE(write({intro}, "keep.q5d", "Second"), 0);
  win::test::clear_available_memory();
  EXPECT_EQ(read_bytes("keep.q5d"), before);
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2) << "the piece and the model";
  // A write that succeeds replaces it.
  ASSERT_EQ(write({intro}, "keep.q5d", "Second"), 0);
  ModelHeader h;
  ASSERT_EQ(models_read_header(win_path("keep.q5d").c_str(), &h), 0);
  EXPECT_STREQ(h.header.description, "Second");
}

// A description written on the other platform comes in this one's
// character set once the maps are loaded.
TEST_F(ModelsTest, AnotherPlatformsDescriptionIsMapped) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  ASSERT_EQ(write({intro}, "mac.q5d", "Caf\x8e"), 0);
  {
    ModelHeader h;
    ASSERT_EQ(models_read_header(win_path("mac.q5d").c_str(), &h), 0);
    h.header.charset = CMAP_MAC;
    std::vector<uint8_t> r(4 + CB_HEADER_SIZE + 2, 0);
    le_put16(r.data(), CB_TAG_HEADER);
    le_put16(r.data() + 2, CB_HEADER_SIZE);
    cb_header_pack(h.header, r.data() + 4);
    ASSERT_NO_FATAL_FAILURE(rewrite_record("mac.q5d", r));
  }
  ASSERT_EQ(charmap_init(), 0);
  ASSERT_TRUE(g_charmap);
  g_charmap->tables[0][0x8E] = 0xE9;  // as the loaded maps have it
  ModelHeader h;
  ASSERT_EQ(models_open_header(win_path("mac.q5d").c_str(), true, &h), 0);
  charmap_shutdown();
  EXPECT_EQ(h.header.charset, 1);
  EXPECT_STREQ(h.header.description, "Caf\xe9") << "the other set's e-acute";
}

// The palette fields: several flag, first type, symbol and colour, and the
// first icon's description record under tag 8.
TEST_F(ModelsTest, PaletteFieldsAndTheDescriptionRecord) {
  const IconId one = add(map, ND_WAIT, "Wait");
  const IconId two = add(map, ND_DISPLAY, "Show");
  // Where the Description window keeps it.
  const char text[] = "Waits for a key";
  ASSERT_EQ(nd_put_str(one, DLGIDESC_TAG, text), 0);
  ASSERT_EQ(write({one}, "single.q5d", "", true), 0);
  ASSERT_EQ(write({one, two}, "double.q5d", "", true), 0);
  ModelHeader h;
  ASSERT_EQ(models_read_header(win_path("single.q5d").c_str(), &h), 0);
  EXPECT_EQ(h.header.multiple, 0);
  EXPECT_EQ(h.header.first_type, ND_WAIT);
  EXPECT_EQ(h.header.symbol, map_icon_symbol(one));
  ASSERT_TRUE(h.tag8);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_lock(h.tag8))), text);
  mem_unlock(h.tag8);
  mem_free(h.tag8);
  ASSERT_EQ(models_read_header(win_path("double.q5d").c_str(), &h), 0);
  EXPECT_EQ(h.header.multiple, 1);
  EXPECT_EQ(h.header.symbol, map_type_symbol(ND_WAIT, 0));
  if (h.tag8) mem_free(h.tag8);
}

// Damaged and foreign files answer an error and show the message that
// names them; silent opens show nothing.
TEST_F(ModelsTest, DamagedHeadersAnswerErrors) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  ASSERT_EQ(write({intro}, "good.q5d", "Good"), 0);
  const std::vector<uint8_t> good = read_bytes("good.q5d");
  write_file("garbage.q5d", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l'});
  write_file("half.q5d", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  ASSERT_EQ(write({intro}, "short.q5d"), 0);
  // A header entry of 50 bytes.
  std::vector<uint8_t> raw(4 + 50 + 2, 0);
  le_put16(raw.data(), CB_TAG_HEADER);
  le_put16(raw.data() + 2, 50);
  ASSERT_NO_FATAL_FAILURE(rewrite_record("short.q5d", raw));
  ASSERT_EQ(write({intro}, "notag.q5d"), 0);
  ASSERT_NO_FATAL_FAILURE(rewrite_record("notag.q5d", {0, 0}));
  ASSERT_EQ(write({intro}, "newer.q5d"), 0);
  {
    ClipHeader newer;
    newer.signature = RM_SIG_CLIPBOARD;
    newer.version = CB_VERSION - 1;
    std::vector<uint8_t> r(4 + CB_HEADER_SIZE + 2, 0);
    le_put16(r.data(), CB_TAG_HEADER);
    le_put16(r.data() + 2, CB_HEADER_SIZE);
    cb_header_pack(newer, r.data() + 4);
    ASSERT_NO_FATAL_FAILURE(rewrite_record("newer.q5d", r));
  }
  struct Case {
    const char* name;
    int error;
    const char* text;
  } cases[] = {
      {"missing.q5d", 2, "does not exist"},
      {"garbage.q5d", RM_ERR_DAMAGED, "is damaged or is not a model file"},
      {"half.q5d", -1, nullptr},
      {"short.q5d", RM_ERR_READ, "cannot be opened because"},
      {"notag.q5d", RM_ERR_DAMAGED, "is damaged or is not a model file"},
      {"newer.q5d", RM_ERR_NEW_VERSION, "is a newer version"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ModelHeader h;
    win::test::clear_message_boxes();
    const int silent = models_open_header(win_path(k.name).c_str(), true, &h);
    if (k.error >= 0) {
      EXPECT_EQ(silent, k.error);
    } else {
      EXPECT_NE(silent, 0) << "a cut-off file is refused";
    }
    EXPECT_TRUE(win::test::message_boxes().empty());
    EXPECT_FALSE(h.tag8);
    EXPECT_NE(models_open_header(win_path(k.name).c_str(), false, &h), 0);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    if (k.text) {
      EXPECT_NE(last_box().find(k.text), std::string::npos) << last_box();
    }
    EXPECT_NE(last_box().find(k.name), std::string::npos) << last_box();
  }
}

// The list: sorted by description, one entry per path in any letter case,
// the section rewritten whole, and a missing key ending it.
TEST_F(ModelsTest, TheListAndItsSettingsRoundTrip) {
  ini_write_string("Preferences", "TemplatesLoaded", "YES");
  ini_write_string("Models", "model1", "C:\\Models\\Zebra.q5d;Zebra crossing");
  ini_write_string("Models", "model2", "c:\\models\\zebra.Q5D;again");
  ini_write_string("Models", "model3", "C:\\Models\\Apple.q5d;Apple with a description longer than 31");
  ini_write_string("Models", "model5", "C:\\Models\\Late.q5d;After the gap");
  ASSERT_EQ(models_startup(), 1);
  ASSERT_EQ(models_list().size(), 2u);
  EXPECT_EQ(models_list()[0].path, "c:\\models\\apple.q5d");
  EXPECT_EQ(models_list()[0].description, "Apple with a description longer");
  EXPECT_EQ(models_list()[1].path, "c:\\models\\zebra.q5d");
  EXPECT_EQ(models_list()[1].description, "Zebra crossing");
  EXPECT_FALSE(models_insert("C:\\MODELS\\APPLE.Q5D", "Other")) << "listed already";
  ASSERT_TRUE(models_insert("c:\\models\\middle.q5d", "Middle"));
  models_write_list();
  EXPECT_EQ(ini("Models", "model2"), "c:\\models\\middle.q5d;Middle");
  EXPECT_EQ(ini("Models", "model5"), "") << "the section is rewritten whole";
  ASSERT_TRUE(models_remove(0));
  models_write_list();
  models_shutdown();
  ASSERT_EQ(models_startup(), 1);
  ASSERT_EQ(models_list().size(), 2u);
  EXPECT_EQ(models_list()[0].description, "Middle");
  EXPECT_EQ(ini("Models", "model3"), "");
}

// The template folder is scanned once (sub-folders too, not those
// beginning with "."), and again when the setting is deleted; an older
// model is passed over without converting it.
TEST_F(ModelsTest, TheTemplateFolderIsScannedOnce) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  fs::create_directories(host("Template/Sub"));
  fs::create_directories(host("Template/.hidden"));
  ASSERT_EQ(write({intro}, "Template\\Top.q5d", "Top"), 0);
  ASSERT_EQ(write({intro}, "Template\\Sub\\Inner.q5d", "Inner"), 0);
  ASSERT_EQ(write({intro}, "Template\\.hidden\\Secret.q5d", "Secret"), 0);
  ASSERT_EQ(write({intro}, "Template\\Old.q5d", "Old"), 0);
  {
    // The earlier signature block makes it an older model.
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("Template\\Old.q5d").c_str(), &p), 0);
    RecordFileOpen request{p, 2, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_MODEL, 0};
    ASSERT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    RmFileHandle handle = rm_file_handle(2);
    int32_t at = 0;
    ASSERT_EQ(ut_record_file_header_v4(1, &handle, &at, RM_SIG_MODEL, nullptr), 0);
    ASSERT_EQ(rm_close_file(2), 0);
  }
  ModelHeader old;
  EXPECT_EQ(models_read_header(win_path("Template\\Old.q5d").c_str(), &old), RM_ERR_OLD_VERSION);
  ASSERT_EQ(models_startup(), 1);
  std::vector<std::string> descriptions;
  for (const ModelEntry& e : models_list()) descriptions.push_back(e.description);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"Inner", "Top"}));
  EXPECT_EQ(models_list()[1].path, "r:\\template\\top.q5d");
  EXPECT_TRUE(win::test::message_boxes().empty()) << last_box();
  EXPECT_EQ(ini("Preferences", "TemplatesLoaded"), "yes");
  EXPECT_EQ(ini("Models", "model2"), "r:\\template\\top.q5d;Top");

  ASSERT_EQ(write({intro}, "Template\\Later.q5d", "Later"), 0);
  models_shutdown();
  ASSERT_EQ(models_startup(), 1);
  EXPECT_EQ(models_list().size(), 2u) << "not scanned again";
  ini_write_string("Preferences", "TemplatesLoaded", nullptr);
  models_shutdown();
  ASSERT_EQ(models_startup(), 1);
  EXPECT_EQ(models_list().size(), 3u);
}

// A link inside the template folder back to a folder already scanned adds
// nothing again: each model is listed once, however many paths reach it.
TEST_F(ModelsTest, TemplateLinksBackAreScannedOnce) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  fs::create_directories(host("Template/Sub"));
  ASSERT_EQ(write({intro}, "Template\\Top.q5d", "Top"), 0);
  ASSERT_EQ(write({intro}, "Template\\Sub\\Inner.q5d", "Inner"), 0);
  fs::create_directory_symlink(host("Template"), host("Template/Sub/Up"));
  ASSERT_EQ(models_startup(), 1);
  std::vector<std::string> descriptions;
  for (const ModelEntry& e : models_list()) descriptions.push_back(e.description);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"Inner", "Top"}));
}

// Save Model, Load Model with a path in another letter case, Unload Model.
TEST_F(ModelsTest, SaveLoadAndUnloadThroughTheirDialogs) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  add(map, ND_DISPLAY, "Other");
  open_map(map);
  select({intro});
  static std::string chosen;
  static int asked;
  asked = 0;
  models_hooks().ask_description = [](std::string* t) { return ++asked, *t = "Opening", 1; };
  models_hooks().choose_save = [](const char*, std::string* p) { return *p = chosen, 1; };
  models_hooks().choose_open = [](std::string* p) { return *p = chosen, 1; };
  chosen = win_path("open.q5d");
  ASSERT_EQ(models_save(), 1) << last_box();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(models_list().size(), 1u);
  EXPECT_EQ(models_list()[0].description, "Opening");
  EXPECT_EQ(ini("Models", "model1"), win_path("open.q5d") + ";Opening");
  chosen = "r:\\OPEN.Q5D";
  ASSERT_EQ(models_load(), 1);
  EXPECT_EQ(models_list().size(), 1u) << "the same file in another letter case";
  // A description cancelled saves nothing.
  models_hooks().ask_description = [](std::string*) { return 0; };
  chosen = win_path("never.q5d");
  EXPECT_EQ(models_save(), 0);
  EXPECT_FALSE(fs::exists(host("never.q5d")));
  models_hooks().choose_unload = [](std::vector<int>* i) { return *i = {0}, true; };
  ASSERT_EQ(models_unload(), 1);
  EXPECT_TRUE(models_list().empty());
  EXPECT_EQ(ini("Models", "model1"), "");
  EXPECT_TRUE(fs::exists(host("open.q5d"))) << "model files are never deleted";
}

// Save in Model starts in the Guide Objects folder (made when missing and
// remembered), writes the palette fields and rescans the bank; a
// cancelled choice answers 8015.
TEST_F(ModelsTest, SaveInModelUsesTheGuideObjectsFolder) {
  const IconId wait = add(map, ND_WAIT, "Wait");
  open_map(map);
  select({wait});
  static std::string offered;
  models_hooks().choose_save = [](const char* folder, std::string* p) {
    offered = folder;
    *p = offered + "Waits.q5d";
    return 1;
  };
  const int rescans = gd_rescan_count();
  ASSERT_EQ(models_save_in_model(), 0) << last_box();
  EXPECT_EQ(offered, win_path("Guide Objects\\"));
  EXPECT_EQ(ini("Directory", "Models"), win_path("Guide Objects\\"));
  ModelHeader h;
  ASSERT_EQ(models_read_header(win_path("Guide Objects\\Waits.q5d").c_str(), &h), 0);
  EXPECT_EQ(h.header.first_type, ND_WAIT);
  EXPECT_EQ(gd_rescan_count(), rescans + 1);
  EXPECT_TRUE(models_list().empty()) << "not a loaded model";
  models_hooks().choose_save = [](const char*, std::string*) { return 0; };
  EXPECT_EQ(models_save_in_model(), MODELS_ERR_CANCELLED);
}

// ---- The bank ----

struct BankTest : ModelsTest {
  void SetUp() override {
    ModelsTest::SetUp();
    intro = add(map, ND_DISPLAY, "Intro");
    wait = add(map, ND_WAIT, "Wait");
    gd_bank_set_quiet(false);
  }
  void TearDown() override {
    gd_bank_set_quiet(false);
    ModelsTest::TearDown();
  }
  std::string guide(const std::string& rest = "") { return "Guide Objects\\" + rest; }
  void model(const std::string& at, std::vector<IconId> icons = {}) {
    if (icons.empty()) icons = {intro};
    ASSERT_EQ(write(icons, guide(at), "", true), 0) << at;
  }
  std::vector<std::string> names(int folder, int flags) {
    std::vector<std::string> out;
    BankIterator it = gd_bank_iterator(gd_bank(), folder, flags);
    BankEntry e;
    while (gd_bank_next(&it, &e)) out.push_back(e.name);
    return out;
  }
  IconId intro = 0, wait = 0;
};

// Folders before models, then by name; two levels; shortcuts to folders
// elsewhere become categories; other files, damaged models and deeper
// contents are left out of the walk.
TEST_F(BankTest, OrderDepthAndShortcuts) {
  fs::create_directories(host("Guide Objects/Quizzes/Deeper"));
  fs::create_directories(host("Guide Objects/Basics"));
  fs::create_directories(host("Elsewhere"));
  model("Quizzes\\multi.q5d", {intro, wait});
  model("Quizzes\\Alpha.q5d");
  model("Quizzes\\Deeper\\hidden.q5d");
  model("Basics\\One.mod");
  model("Top.q5d");
  ASSERT_EQ(write({wait}, "Elsewhere\\Remote.q5d", "", true), 0);
  write_file("Guide Objects/Quizzes/notes.txt", {'x'});
  write_file("Guide Objects/Quizzes/broken.q5d", {'b', 'a', 'd'});
  fs::create_directory_symlink(host("Elsewhere"), host("Guide Objects/Linked"));
  ASSERT_EQ(gd_rescan_folder(gd_bank()), 0);
  EXPECT_EQ(gd_rescan_count(), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "the damaged model is told";
  EXPECT_NE(last_box().find("broken.q5d"), std::string::npos);

  EXPECT_EQ(gd_bank_folder_path(gd_bank(), 1), win_path(guide()));
  EXPECT_EQ(names(1, GD_WALK_FOLDERS | GD_WALK_MODELS),
            (std::vector<std::string>{"Basics", "Linked", "Quizzes", "Top"}));
  const int quizzes = gd_bank_find_folder(gd_bank(), win_path(guide("Quizzes\\")));
  ASSERT_NE(quizzes, 0);
  EXPECT_EQ(names(quizzes, GD_WALK_FOLDERS | GD_WALK_MODELS),
            (std::vector<std::string>{"Deeper", "Alpha", "multi"}));
  const BankEntry q = gd_bank_entry(gd_bank(), quizzes);
  EXPECT_EQ(q.children, 4u) << "the damaged model stays as an invalid entry";
  // Children are consecutive entries.
  for (uint32_t i = 0; i < q.children; ++i) {
    const BankEntry c = gd_bank_entry(gd_bank(), q.first_child + static_cast<int>(i));
    EXPECT_EQ(c.path.rfind(win_path(guide("Quizzes\\")), 0), 0u) << c.path;
  }
  const int deeper = gd_bank_find_folder(gd_bank(), win_path(guide("Quizzes\\Deeper\\")));
  ASSERT_NE(deeper, 0);
  EXPECT_EQ(gd_bank_entry(gd_bank(), deeper).children, 0u) << "below the depth limit";
  // The shortcut's folder is a category, flagged.
  const int linked = gd_bank_find_folder(gd_bank(), win_path("Elsewhere\\"));
  ASSERT_NE(linked, 0);
  EXPECT_EQ(gd_bank_shortcut_flag(gd_bank(), linked), 1);
  EXPECT_EQ(gd_bank_folder_name(gd_bank(), linked), "Linked");
  EXPECT_EQ(names(linked, GD_WALK_MODELS), std::vector<std::string>{"Remote"});
  // What the headers say.
  BankIterator it = gd_bank_iterator(gd_bank(), quizzes, GD_WALK_MODELS);
  const int alpha = gd_bank_next(&it, nullptr);
  const int multi = gd_bank_next(&it, nullptr);
  EXPECT_EQ(gd_bank_next(&it, nullptr), 0) << "the invalid entry is skipped";
  const BankModelInfo a = gd_bank_model_info(gd_bank(), alpha);
  EXPECT_EQ(a.type, ND_DISPLAY);
  EXPECT_EQ(a.several, 0);
  EXPECT_EQ(a.symbol, map_icon_symbol(intro));
  EXPECT_EQ(gd_bank_model_info(gd_bank(), multi).several, 1);
  EXPECT_EQ(gd_bank_model_info(gd_bank(), quizzes).type, 0) << "zeros for a folder";
  EXPECT_EQ(gd_bank_model_path(gd_bank(), alpha), win_path(guide("Quizzes\\Alpha.q5d")));
  EXPECT_EQ(gd_bank_model_path(gd_bank(), quizzes), "");
  EXPECT_EQ(gd_bank_entry(gd_bank(), 999).path, "") << "out of range";
  // Counting children: folders, models, and deep.
  EXPECT_EQ(gd_bank_list_children(gd_bank(), 1, win::HWND(), 0, GD_WALK_FOLDERS), 3);
  EXPECT_EQ(gd_bank_list_children(gd_bank(), 1, win::HWND(), 0, GD_WALK_MODELS), 1);
  EXPECT_EQ(gd_bank_list_children(gd_bank(), 1, win::HWND(), 0, GD_WALK_MODELS | GD_WALK_DEEP), 5);

  // A model of the bank is pasted by its entry number.
  const IconId target = add(root, ND_MAP, "Target");
  EditAction act;
  act.kind = ACT_MODEL;
  act.flags = ACT_FLAG_FILLED;
  act.map = act.first_map = target;
  act.count = static_cast<int16_t>(multi);
  ASSERT_EQ(cmd_do_action(&act), 1) << last_box();
  EXPECT_EQ(tree(target), "(Intro:" + std::to_string(ND_DISPLAY) + " Wait:" + std::to_string(ND_WAIT) + ")");
}

TEST_F(BankTest, MissingFolderAndNewFileCategory) {
  EXPECT_EQ(gd_rescan_folder(gd_bank()), 3);
  EXPECT_TRUE(gd_bank_is_empty(gd_bank()));
  EXPECT_EQ(gd_bank_list_children(gd_bank(), 1, win::HWND(), 0, GD_WALK_FOLDERS | GD_WALK_MODELS), 0);
  EXPECT_EQ(newfile_bank_folder_ok(), 0);
  fs::create_directories(host("Guide Objects/New File"));
  ASSERT_EQ(gd_rescan_folder(gd_bank()), 0);
  EXPECT_EQ(newfile_bank_folder_ok(), 1);
  write_file("Guide Objects.txt", {'x'});
  EXPECT_EQ(gd_rescan_folder_at(gd_bank(), win_path("Guide Objects.txt")), 5004);
  EXPECT_EQ(gd_rescan_folder_at(gd_bank(), ""), 160);
}

TEST(PtrArrayTest, PutGetRemoveAndCopy) {
  struct Num : PtrObject {
    explicit Num(int v) : value(v) {}
    PtrObject* Copy() const override { return new Num(value); }
    int value;
  };
  PtrArray a;
  a.Init(2, 3, 1);
  EXPECT_EQ(a.Get(1), nullptr);
  ASSERT_EQ(a.Put(1, new Num(10)), 0);
  ASSERT_EQ(a.Put(5, new Num(50)), 0);
  EXPECT_EQ(a.Used(), 5);
  EXPECT_GE(a.Count(), 5);
  EXPECT_EQ(static_cast<Num*>(a.Get(5))->value, 50);
  EXPECT_EQ(a.Get(6), nullptr) << "past the used length";
  EXPECT_EQ(a.Remove(3), RM_ERR_BAD_ARGUMENT) << "an empty slot";
  PtrArray b;
  ASSERT_EQ(b.CopyFrom(a), 0);
  ASSERT_EQ(a.Remove(5), 0);
  EXPECT_EQ(a.Used(), 1) << "the used length shrinks";
  EXPECT_EQ(static_cast<Num*>(b.Get(5))->value, 50) << "the copy keeps its own";
  b.Reset();
  EXPECT_EQ(b.Used(), 0);
}

// ---- Palettes ----

TEST(ModelPaletteGrid, CellsHitsAndSizing) {
  struct Hit {
    int x, y, columns, items, model;
  } hits[] = {
      {0, 3, 5, 5, 1}, {27, 25, 5, 5, 1}, {28, 3, 5, 5, 2},  {0, 26, 2, 5, 3},
      {0, 2, 5, 5, 0}, {140, 3, 5, 5, 0}, {28, 26, 2, 3, 0}, {55, 48, 2, 4, 4},
  };
  for (const Hit& h : hits) {
    SCOPED_TRACE(std::to_string(h.x) + "," + std::to_string(h.y));
    EXPECT_EQ(gdpal_model_at(h.x, h.y, h.columns, h.items), h.model);
  }
  const win::RECT r = gdpal_cell_rect(4, 3);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 28);
  EXPECT_EQ(r.bottom, 49);
  struct Size {
    int items, width, height;
    bool by_rows;
    int columns, client_w, client_h;
  } sizes[] = {
      {0, 560, 23, false, 1, 28, 26},   // an empty category still shows one cell
      {5, 560, 23, false, 5, 140, 26},  // all in one row
      {5, 60, 0, false, 2, 56, 72},     // two columns of three rows
      {5, 10, 0, false, 1, 28, 118},    // never fewer than one column
      {5, 0, 46, true, 3, 84, 49},      // the top edge to two rows: three columns
      {5, 0, 500, true, 1, 28, 118},    // rows at most the items
      {5, 0, 0, true, 5, 140, 26},      // at least one row
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.items) + " " + std::to_string(s.width) + "x" + std::to_string(s.height));
    const int c = gdpal_columns_for(s.items, s.width, s.height, s.by_rows);
    EXPECT_EQ(c, s.columns);
    const win::SIZE z = gdpal_client_size(s.items, c);
    EXPECT_EQ(z.cx, s.client_w);
    EXPECT_EQ(z.cy, s.client_h);
  }
}

TEST(ModelPaletteNames, TitlesBecomeSafeFileNames) {
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"Quiz 1", "Quiz 1"},       {"a/b\\c:d*e?", "a_b_c_d_e_"}, {"..\\..\\evil", "______evil"},
      {"...hidden", "___hidden"}, {"  .start", "_start"},        {"", "Untitled"},
      {"   ", "Untitled"},        {"Caf\xe9", "Caf_"},           {"under_score-dash", "under_score-dash"},
  };
  for (const Case& k : cases) EXPECT_EQ(gdpal_clean_name(k.title), k.name) << k.title;
  EXPECT_EQ(gdpal_clean_name(std::string(100, 'x')).size(), 64u);
}

struct ModelPaletteTest : BankTest {
  win::HWND palette(const std::string& category) {
    const int before = gdpal_count();
    const std::string folder = win_path(guide(category));
    EXPECT_EQ(gdpal_open(folder.c_str(), nullptr), 0);
    EXPECT_EQ(gdpal_count(), before + 1);
    return wl_first_window_of_kind(GDPAL_WINDOW_KIND);
  }
};

// Icons dropped onto a palette become models named after the icon, the
// next free number when the name is taken; the palette grows by one cell
// while its models fill one row; Delete Icon asks first.
TEST_F(ModelPaletteTest, DropsMakeModelsAndDeleteAsks) {
  const win::HWND w = palette("Kits");
  ASSERT_TRUE(w);
  EXPECT_TRUE(fs::is_directory(host("Guide Objects/Kits"))) << "a missing category is made";
  EXPECT_EQ(gdpal_title(w), "Kits");
  EXPECT_EQ(gdpal_items(w), 0);
  open_map(map);
  nd_set_title(intro, "Intro/Part");
  select({intro});
  ASSERT_EQ(gdpal_drop_selection(w, intro, {}), 0) << last_box();
  ASSERT_EQ(gdpal_drop_selection(w, intro, {}), 0) << last_box();
  EXPECT_TRUE(fs::exists(host("Guide Objects/Kits/Intro_Part.q5d")));
  EXPECT_TRUE(fs::exists(host("Guide Objects/Kits/Intro_Part2.q5d")));
  EXPECT_EQ(gdpal_items(w), 2);
  EXPECT_EQ(gdpal_columns(w), 2) << "one row grows by a cell";
  win::RECT client{};
  win::GetClientRect(w, &client);
  EXPECT_EQ(client.right, 56);
  EXPECT_EQ(client.bottom, 26);
  EXPECT_EQ(gdpal_model_path(w, 1), win_path(guide("Kits\\Intro_Part.q5d")));
  // Every numbered name taken: the drop says so and writes nothing.
  nd_set_title(wait, "Full");
  std::ofstream(host("Guide Objects/Kits/Full.q5d")) << "x";
  for (int n = 2; n <= 999; ++n)
    std::ofstream(host("Guide Objects/Kits/Full" + std::to_string(n) + ".q5d")) << "x";
  win::test::clear_message_boxes();
  EXPECT_EQ(gdpal_drop_selection(w, wait, {}), 8006);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(last_box().find("Unable to save"), std::string::npos) << last_box();
  for (int n = 1; n <= 999; ++n)
    fs::remove(host("Guide Objects/Kits/Full" + (n > 1 ? std::to_string(n) : std::string()) + ".q5d"));
  gd_rescan_folder(gd_bank());

  // Delete Icon: Cancel keeps the file; OK deletes it.
  static std::string asked_for;
  static int answer;
  gdpal_hooks().confirm_delete = [](const char* name) { return asked_for = name, answer; };
  answer = 0;
  EXPECT_EQ(gdpal_command(w, GDPAL_CMD_DELETE, {30, 10}), MODELS_ERR_CANCELLED);
  EXPECT_EQ(asked_for, "Intro_Part2");
  EXPECT_TRUE(fs::exists(host("Guide Objects/Kits/Intro_Part2.q5d")));
  // The question itself names the model; Cancel there keeps it too.
  gdpal_hooks().confirm_delete = nullptr;
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({win::IDCANCEL});
  EXPECT_EQ(gdpal_command(w, GDPAL_CMD_DELETE, {30, 10}), MODELS_ERR_CANCELLED);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(last_box().find("\"Intro_Part2\""), std::string::npos) << last_box();
  EXPECT_TRUE(fs::exists(host("Guide Objects/Kits/Intro_Part2.q5d")));
  win::test::answer_message_boxes({win::IDOK});
  EXPECT_EQ(gdpal_command(w, GDPAL_CMD_DELETE, {30, 10}), 0);
  EXPECT_FALSE(fs::exists(host("Guide Objects/Kits/Intro_Part2.q5d")));
  EXPECT_EQ(gdpal_items(w), 1);

  // New Category makes the folder and shows it.
  gdpal_hooks().ask_category = [](std::string* n) { return *n = "Fresh ../one", 1; };
  ASSERT_EQ(gdpal_command(w, GDPAL_CMD_NEW_CATEGORY, {}), 0);
  EXPECT_TRUE(fs::is_directory(host("Guide Objects/Fresh ___one")));
  EXPECT_EQ(gdpal_title(w), "Fresh ___one");
  EXPECT_EQ(gdpal_items(w), 0);
  // Back to Kits through its category command.
  const int kits = gd_bank_find_folder(gd_bank(), win_path(guide("Kits\\")));
  ASSERT_EQ(gdpal_command(w, kits + GDPAL_CMD_CATEGORY_BASE, {}), 0);
  EXPECT_EQ(gdpal_title(w), "Kits");
  EXPECT_EQ(gdpal_items(w), 1);
}

TEST(ModelPaletteCursor, ByIconTypeAndSeveralIcons) {
  struct Case {
    int type;
    bool several;
    int cursor;
  } cases[] = {
      {0, false, 1},
      {0, true, 1},
      {ND_DISPLAY, false, 1},
      {ND_DISPLAY, true, 20},
      {ND_INTERACTION, false, 8},
      {ND_INTERACTION, true, 27},
      {ND_WAIT, false, 4},
      {ND_WAIT, true, 23},
      {15, false, 19},
      {15, true, 34},
      {14, true, 33},
      {16, false, 1},
      {-1, true, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(gdpal_drag_cursor_number(k.type, k.several), k.cursor) << k.type << " " << k.several;
  // Each several-icons cursor is a resource of its own.
  for (int n = 20; n <= 34; ++n)
    EXPECT_TRUE(win::LoadCursorA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(n))) << n;
}

// A model dragged out of a palette shows the drag cursor of its icon type
// and icon count, and pastes where it is released over a map window; a
// display editor that will not close, or a capture lost on the way, pastes
// nothing.
TEST_F(ModelPaletteTest, DraggingAModelOutPastesAtThePoint) {
  const win::HWND w = palette("Kits");
  ASSERT_TRUE(w);
  const win::HWND target = open_map(map);
  open_set_piece_open(1);
  select({intro, wait});
  ASSERT_EQ(gdpal_drop_selection(w, intro, {}), 0) << last_box();
  ASSERT_EQ(gdpal_items(w), 1);
  static std::vector<std::string> pasted;
  pasted.clear();
  gdpal_hooks().do_action = [](EditAction* a) { return pasted.emplace_back(a->path), 1; };
  static int editor_closes;
  editor_closes = 0;
  gdpal_hooks().close_editor = [] { return editor_closes; };
  const win::HCURSOR arrow = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
  const win::LPARAM cell = win::MAKELPARAM(5, 10);
  win::SetCursor(arrow);

  win::SendMessageA(w, win::WM_LBUTTONDOWN, win::MK_LBUTTON, cell);
  EXPECT_NE(win::GetCapture(), w) << "the display editor kept its text";
  editor_closes = 1;
  win::SendMessageA(w, win::WM_LBUTTONDOWN, win::MK_LBUTTON, cell);
  EXPECT_EQ(win::GetCapture(), w);
  EXPECT_EQ(win::GetCursor(), win::LoadCursorA(win::GetModuleHandleA(nullptr), win::MAKEINTRESOURCE(20)))
      << "a display model of several icons";
  // Released over the map window's client area: pasted there.
  win::RECT r{};
  win::GetWindowRect(target, &r);
  win::POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  win::ScreenToClient(w, &at);
  win::SendMessageA(w, win::WM_LBUTTONUP, 0, win::MAKELPARAM(at.x, at.y));
  EXPECT_EQ(win::GetCursor(), arrow);
  EXPECT_NE(win::GetCapture(), w);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0], gdpal_model_path(w, 1));

  // The capture lost before the release: nothing is pasted.
  win::SendMessageA(w, win::WM_LBUTTONDOWN, win::MK_LBUTTON, cell);
  ASSERT_EQ(win::GetCapture(), w);
  win::ReleaseCapture();
  EXPECT_EQ(win::GetCursor(), arrow);
  win::SendMessageA(w, win::WM_LBUTTONUP, 0, win::MAKELPARAM(at.x, at.y));
  EXPECT_EQ(pasted.size(), 1u);
}

// The open palettes are written to section Palettes and reopened at their
// places.
TEST_F(ModelPaletteTest, SavedAndRestored) {
  const win::RECT at{100, 200, 300, 260};
  fs::create_directories(host("Guide Objects/One"));
  const std::string folder = win_path(guide("One"));
  ASSERT_EQ(gdpal_open(folder.c_str(), &at), 0);
  ASSERT_EQ(gdpal_save_all(), 1);
  win::RECT r{};
  win::GetWindowRect(wl_first_window_of_kind(GDPAL_WINDOW_KIND), &r);
  char expected[400];
  std::snprintf(expected, sizeof expected, "%s;%d,%d,%d,%d", folder.c_str(), static_cast<int>(r.top),
                static_cast<int>(r.left), static_cast<int>(r.bottom), static_cast<int>(r.right));
  EXPECT_EQ(ini("Palettes", "palette1"), expected);
  gdpal_close_all();
  EXPECT_EQ(wl_first_window_of_kind(GDPAL_WINDOW_KIND), win::HWND());
  ini_write_string("Palettes", "palette2", "nowhere;1,2,3,4");
  ASSERT_EQ(gdpal_restore_all(), 1);
  const win::HWND w = wl_first_window_of_kind(GDPAL_WINDOW_KIND);
  ASSERT_TRUE(w);
  EXPECT_EQ(gdpal_title(w), "One");
  win::RECT again{};
  win::GetWindowRect(w, &again);
  EXPECT_EQ(again.left, r.left);
  EXPECT_EQ(again.top, r.top);
  EXPECT_EQ(gdpal_count(), 1) << "the unusable path is skipped";
}

}  // namespace

namespace {

std::string g_model_choice;
int choose_model_copy(const char*, FilePath** out) {
  return fsp_new_from_text(g_model_choice.c_str(), out) == 0 ? 1 : 0;
}
// As above, with an entry added to the open-files table while converting,
// as the merge of a model's linked libraries adds them.
int choose_model_copy_adding_library(const char* name, FilePath** out) {
  cl_new_entry(1, 0, nullptr);
  return choose_model_copy(name, out);
}

// A model of the earlier layout (its record-file header and description
// block as the earlier version wrote them) opens as a converted copy whose
// description block has the current layout; the old file is unchanged.
TEST_F(ModelsTest, AnOlderModelOpensAsACopyWithTheCurrentDescriptionBlock) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  add(map, ND_CALC, "Later");
  ASSERT_EQ(write({intro}, "Old.q4d", "Quiz frame"), 0);
  {
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("Old.q4d").c_str(), &p), 0);
    RecordFileOpen request{p, 2, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_MODEL, 0};
    ASSERT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    // The earlier description block: its description and date where they
    // stay, none of the later fields, an older version number.
    win::HGLOBAL index = rm_get_record(rm_make_id(2, 1));
    ASSERT_TRUE(index);
    const uint16_t number = le_get16(static_cast<const uint8_t*>(mem_lock(index)) + 2 * CB_IX_RECORD);
    mem_unlock(index);
    rm_release_record(rm_make_id(2, 1), 0);
    const RecordId id = rm_make_id(2, number);
    win::HGLOBAL list = rm_get_record(id);
    ASSERT_TRUE(list);
    const auto* was = static_cast<const uint8_t*>(mem_lock(list));
    std::vector<uint8_t> bytes(was, was + rm_record_size(id, 1));
    mem_unlock(list);
    rm_release_record(id, 0);
    // The header is the record's first entry (tag 2, 96 bytes).
    ASSERT_GE(bytes.size(), 4 + CB_HEADER_SIZE);
    ASSERT_EQ(le_get16(bytes.data()), CB_TAG_HEADER);
    ASSERT_EQ(le_get16(bytes.data() + 2), CB_HEADER_SIZE);
    uint8_t* h = bytes.data() + 4;
    std::memcpy(h, "QMOD", 4);
    le_put32(h + 4, 0);
    le_put32(h + 16, 4);
    le_put32(h + 8, 0x12345678);
    std::memset(h + 58, 0x55, CB_HEADER_SIZE - 58);
    win::HGLOBAL copy = mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(rm_put_record(id, CB_RECORD_TYPE, copy, static_cast<uint32_t>(bytes.size())), 0);
    rm_release_record(id, 0);
    // The model's list of linked libraries: one entry, linked once, which
    // opening the model merges into the open-files table.
    std::vector<uint8_t> links(2 * CL_ENTRY_SIZE, 0);
    le_put16(links.data(), CL_HEADER);
    le_put32(links.data() + CL_HDR_ALLOCATED, 1);
    le_put16(links.data() + CL_ENTRY_SIZE, CL_IN_USE);
    le_put16(links.data() + CL_ENTRY_SIZE + CL_OFF_USE, 1);
    const uint16_t list_number = rm_new_record(rm_make_id(2, 2), CL_TYPE_LIST);
    ASSERT_NE(list_number, 0);
    win::HGLOBAL list_block = mem_new_copy(links.data(), static_cast<uint32_t>(links.size()));
    ASSERT_EQ(rm_put_record(rm_make_id(2, list_number), CL_TYPE_LIST, list_block,
                            static_cast<uint32_t>(links.size())),
              0);
    rm_release_record(rm_make_id(2, list_number), 0);
    index = rm_get_record(rm_make_id(2, 1));
    ASSERT_TRUE(index);
    const auto* held = static_cast<const uint8_t*>(mem_lock(index));
    std::vector<uint8_t> slots(held, held + rm_record_size(rm_make_id(2, 1), 1));
    mem_unlock(index);
    rm_release_record(rm_make_id(2, 1), 0);
    le_put16(slots.data() + 2 * CL_IX_LIST, list_number);
    ASSERT_EQ(rm_put_record(rm_make_id(2, 1), ND_TYPE_INDEX,
                            mem_new_copy(slots.data(), static_cast<uint32_t>(slots.size())),
                            static_cast<uint32_t>(slots.size())),
              0);
    rm_release_record(rm_make_id(2, 1), 0);
    ASSERT_EQ(rm_commit(2, 0), 0);
    RmFileHandle handle = rm_file_handle(2);
    int32_t at = 0;
    ASSERT_EQ(ut_record_file_header_v4(1, &handle, &at, RM_SIG_MODEL, nullptr), 0);
    ASSERT_EQ(rm_close_file(2), 0);
  }
  const std::vector<uint8_t> before = file_bytes("Old.q4d");
  g_model_choice = win_path("Old.q5d");
  q4_test_hooks().choose_path = choose_model_copy_adding_library;
  ASSERT_EQ(cl_init(), 1);
  const int library = cl_new_entry(2, 0, nullptr);
  // Opening a file merges its stored list into the table, as the program's
  // library layer does.
  static int merged;
  merged = 0;
  const NdFileHooks kept = nd_file_hooks();
  nd_file_hooks().libraries_load = [](int file) {
    const int before = cl_count_entries(3);
    const int r = cl_load_file_list(file);
    merged += cl_count_entries(3) - before;
    return r;
  };
  ModelHeader m;
  std::string converted;
  const int r = models_open_header(win_path("Old.q4d").c_str(), false, &m, &converted);
  nd_file_hooks() = kept;
  q4_test_hooks() = Q4TestHooks{};
  EXPECT_GE(merged, 1) << "the model's library was merged while it converted";
  // The open-files table is as the open pieces left it.
  EXPECT_EQ(cl_count_entries(3), 1);
  EXPECT_EQ(cl_entry_use_count(library), 2);
  cl_shutdown();
  ASSERT_EQ(r, 0) << last_box();
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  EXPECT_EQ(lower(converted), lower(win_path("Old.q5d")));
  EXPECT_EQ(m.header.signature, RM_SIG_CLIPBOARD);
  EXPECT_EQ(m.header.length, CB_HEADER_SIZE);
  EXPECT_EQ(m.header.version, CB_VERSION);
  EXPECT_EQ(m.header.date, 0x12345678u) << "the date is kept";
  EXPECT_STREQ(m.header.description, "Quiz frame");
  EXPECT_EQ(m.header.charset, 1);
  EXPECT_EQ(m.header.multiple, 0) << "one icon under the model's root";
  EXPECT_EQ(m.header.first_type, ND_DISPLAY);
  EXPECT_EQ(m.header.symbol, map_icon_symbol(intro));
  EXPECT_EQ(m.header.colour, static_cast<uint32_t>(color_of_icon(intro)));
  EXPECT_EQ(m.header.locked, 0) << "the earlier layout has no such field";
  ASSERT_TRUE(m.tag8);
  EXPECT_STREQ(static_cast<const char*>(mem_lock(m.tag8)), "Quiz frame");
  mem_unlock(m.tag8);
  mem_free(m.tag8);
  EXPECT_EQ(file_bytes("Old.q4d"), before) << "the old model is never written";
}

// A model whose file is of the current layout but whose description block
// claims an older version (which no earlier version wrote) is not converted
// over and over: it is asked about once and then told as damaged, and
// nothing is left at the chosen path.
int g_crafted_asks = 0;
int choose_crafted_copy(const char* proposed, FilePath** out) {
  if (++g_crafted_asks > 3) return 0;  // a runaway conversion stops here
  return fsp_new_from_text(proposed, out) == 0 ? 1 : 0;
}

TEST_F(ModelsTest, ACopyThatStillReadsOlderIsNotConvertedAgain) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  ASSERT_EQ(write({intro}, "crafted.q5d", "Crafted"), 0);
  ClipHeader older;
  older.signature = RM_SIG_CLIPBOARD;
  older.version = CB_VERSION + 1;
  std::vector<uint8_t> raw(4 + CB_HEADER_SIZE + 2, 0);
  le_put16(raw.data(), CB_TAG_HEADER);
  le_put16(raw.data() + 2, CB_HEADER_SIZE);
  cb_header_pack(older, raw.data() + 4);
  ASSERT_NO_FATAL_FAILURE(rewrite_record("crafted.q5d", raw));
  const std::vector<uint8_t> before = read_bytes("crafted.q5d");
  g_crafted_asks = 0;
  q4_test_hooks().choose_path = choose_crafted_copy;
  ModelHeader m;
  std::string converted;
  const int r = models_open_header(win_path("crafted.q5d").c_str(), false, &m, &converted);
  q4_test_hooks() = Q4TestHooks{};
  EXPECT_EQ(r, RM_ERR_DAMAGED);
  EXPECT_EQ(g_crafted_asks, 1) << "the copy is not converted again";
  EXPECT_TRUE(converted.empty());
  EXPECT_FALSE(m.tag8);
  EXPECT_NE(last_box().find("is damaged or is not a model file"), std::string::npos) << last_box();
  EXPECT_FALSE(std::filesystem::exists(host("crafted (converted).q5d"))) << "no copy is handed out";
  EXPECT_EQ(read_bytes("crafted.q5d"), before);
}

}  // namespace

namespace {

// The model step walks the clipboard record within its bytes: a record cut
// short, an entry running past its end, no header entry or one shorter
// than the header is refused as damaged and left as it was; a whole record
// with an empty entry keeps its other entries.
TEST_F(ModelsTest, TheModelStepRefusesADamagedClipboardRecordAsItIs) {
  const IconId intro = add(map, ND_DISPLAY, "Intro");
  const auto entry = [](int16_t tag, std::vector<uint8_t> data, int16_t length = -1) {
    std::vector<uint8_t> out(4, 0);
    le_put16(out.data(), static_cast<uint16_t>(tag));
    le_put16(out.data() + 2, static_cast<uint16_t>(length >= 0 ? length : static_cast<int16_t>(data.size())));
    out.insert(out.end(), data.begin(), data.end());
    if (out.size() % 2) out.push_back(0);
    return out;
  };
  const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<uint8_t> header(CB_HEADER_SIZE, 0);
  std::memcpy(header.data(), "QMOD", 4);
  std::memcpy(header.data() + 26, "Old one", 7);
  const std::vector<uint8_t> end = {0, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> raw;
    int want;
  } cases[] = {
      {"no entries and no end", {}, RM_ERR_DAMAGED},
      {"half a tag", {2}, RM_ERR_DAMAGED},
      {"a tag without its length", {2, 0}, RM_ERR_DAMAGED},
      {"no end tag", entry(CB_TAG_HEADER, header), RM_ERR_DAMAGED},
      {"an entry past the end", join({entry(CB_TAG_HEADER, header, CB_HEADER_SIZE + 40), end}),
       RM_ERR_DAMAGED},
      {"a short header", join({entry(CB_TAG_HEADER, std::vector<uint8_t>(50, 1)), end}), RM_ERR_DAMAGED},
      {"no header", join({entry(5, {1, 2, 3}), end}), RM_ERR_DAMAGED},
      {"whole", join({entry(7, {}), entry(CB_TAG_HEADER, header), entry(5, {1, 2, 3}), end}), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(write({intro}, "step.q5d", "Step"), 0);
    ASSERT_NO_FATAL_FAILURE(rewrite_record("step.q5d", k.raw));
    FilePath* p = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("step.q5d").c_str(), &p), 0);
    RecordFileOpen request{p, CB_FILE, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_MODEL, 0};
    ASSERT_EQ(nd_file_open(CB_FILE, &request, true, ut_record_file_header, RM_SIG_MODEL), 0);
    fsp_free(p);
    const RecordId id = rm_make_id(CB_FILE, nd_index_slot(CB_FILE, CB_IX_RECORD));
    const auto stored = [&] {
      std::vector<uint8_t> out;
      if (win::HGLOBAL h = rm_get_record(id)) {
        const auto* b = static_cast<const uint8_t*>(mem_lock(h));
        out.assign(b, b + rm_record_size(id, 1));
        mem_unlock(h);
        rm_release_record(id, 0);
      }
      return out;
    };
    const std::vector<uint8_t> was = stored();
    EXPECT_EQ(q4_convert_model(CB_FILE), k.want);
    const std::vector<uint8_t> now = stored();
    if (k.want) {
      EXPECT_EQ(now, was) << "a refused record is left as it was";
    } else {
      // The empty entry and block 5 stay; the header is the current one and
      // the description also goes into block 8.
      ASSERT_GE(now.size(), 4u + 4 + CB_HEADER_SIZE);
      EXPECT_EQ(now[0], 7);
      EXPECT_EQ(le_get16(now.data() + 4), CB_TAG_HEADER);
      EXPECT_EQ(std::string(now.begin() + 8, now.begin() + 12), "QCLP");
      EXPECT_EQ(static_cast<int32_t>(le_get32(now.data() + 8 + 16)), CB_VERSION);
      const std::vector<uint8_t> tail(now.begin() + 8 + CB_HEADER_SIZE, now.end());
      EXPECT_EQ(tail, join({entry(5, {1, 2, 3}),
                            entry(CB_TAG_DESCRIPTION, {'O', 'l', 'd', ' ', 'o', 'n', 'e', 0}), end}));
    }
    nd_file_close(CB_FILE);
  }
}

}  // namespace

namespace {

constexpr int16_t kTagCalc = 1001;

std::string calc_text(IconId icon) {
  win::HGLOBAL code = nd_get_hand(icon, kTagCalc);
  if (!code) return "";
  win::HGLOBAL text = ev_code_to_text(icon, code);
  mem_free(code);
  if (!text) return "?";
  std::string out = static_cast<const char*>(mem_lock(text));
  mem_unlock(text);
  mem_free(text);
  return out;
}

std::vector<std::string> g_offered;
std::vector<std::string> g_rename;  // the names the author picks in dialog 164
bool g_rename_ok = true;
bool pick_renames(const std::vector<std::string>& names, std::vector<int>* chosen) {
  g_offered = names;
  for (size_t i = 0; i < names.size(); ++i)
    if (std::find(g_rename.begin(), g_rename.end(), names[i]) != g_rename.end())
      chosen->push_back(static_cast<int>(i));
  return g_rename_ok;
}

struct ModelVariablesTest : ModelsTest {
  void SetUp() override {
    // The language's tables live for the whole run, made before the
    // fixture counts memory blocks.
    static const bool made = [] {
      list_tables_init();
      sysfunc_table_init();
      sysvar_table_init();
      // Their look-up tables are made on first use.
      sysvar_lookup("IconID");
      sysfunc_lookup("Beep");
      return true;
    }();
    (void)made;
    // The store reaches the language through hooks, installed as at
    // start-up and put back afterwards for the tests that run without them.
    saved_refs_ = ref_hooks();
    saved_files_ = nd_file_hooks();
    saved_swap_ = nd_swap_hooks();
    saved_titles_ = title_hooks();
    ev_install_store_hooks();
    ModelsTest::SetUp();
  }
  void TearDown() override {
    cmd_forget_undo();
    vars_release_file(1);
    ModelsTest::TearDown();
    ref_hooks() = saved_refs_;
    nd_file_hooks() = saved_files_;
    nd_swap_hooks() = saved_swap_;
    title_set_hooks(saved_titles_);
    ut_set_hooks(UtHooks{});
  }
  RefHooks saved_refs_;
  NdFileHooks saved_files_;
  NdSwapHooks saved_swap_;
  TitleHooks saved_titles_;
};

}  // namespace

// Save Model offers the model's variables (dialog 164); the ones chosen
// take a name of their own when the model is pasted into a piece that has
// a variable of that name, the others use the piece's own. Cancel chooses
// none and still saves.
TEST_F(ModelVariablesTest, VariablesChosenOnSaveAreRenamedWhenAPasteMeetsTheirNames) {
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "gold", nullptr, nullptr), 0);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "silver", nullptr, nullptr), 0);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "gold2", nullptr, nullptr), 0);
  const IconId count = add(map, ND_CALC, "Count");
  ASSERT_EQ(ex_store_icon_expr(count, kTagCalc, "gold := silver + 1", 1), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(count, nullptr));
  open_map(map);
  select({count});
  static std::string chosen;
  models_hooks().ask_description = [](std::string* t) { return *t = "Counter", 1; };
  models_hooks().choose_save = [](const char*, std::string* p) { return *p = chosen, 1; };
  models_hooks().choose_renames = pick_renames;
  struct Case {
    const char* file;
    std::vector<std::string> rename;
    bool ok;
    const char* pasted;
  };
  const std::vector<Case> cases = {
      {"gold.q5d", {"gold"}, true, "gold3 := silver + 1"},             // gold2 is taken
      {"both.q5d", {"gold", "silver"}, true, "gold4 := silver2 + 1"},  // the first paste made gold3
      {"none.q5d", {}, true, "gold := silver + 1"},
      {"cancelled.q5d", {"gold"}, false, "gold := silver + 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    chosen = win_path(c.file);
    g_rename = c.rename;
    g_rename_ok = c.ok;
    g_offered.clear();
    select({count});
    ASSERT_EQ(models_save(), 1) << last_box();
    std::vector<std::string> offered = g_offered;
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"gold", "silver"}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const IconId target = add(root, ND_MAP, std::string("Into ") + c.file);
    ASSERT_EQ(paste(win_path(c.file), target), 1) << last_box();
    const IconId pasted = nd_first_child_in(target, ND_LIST_MAIN);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(calc_text(pasted), c.pasted);
    // The paste's variables stay after Undo, so their names are taken
    // for the next.
    cmd_undo();
    EXPECT_EQ(nd_first_child_in(target, ND_LIST_MAIN), 0u);
  }
  EXPECT_EQ(calc_text(count), "gold := silver + 1") << "the source is as it was";
  // A model of icons without variables is saved without asking.
  const IconId shown = add(map, ND_DISPLAY, "Shown");
  g_offered = {"not asked"};
  chosen = win_path("plain.q5d");
  select({shown});
  ASSERT_EQ(models_save(), 1) << last_box();
  EXPECT_EQ(g_offered, (std::vector<std::string>{"not asked"}));
}

TEST(ModelRenameTest, TheNextFreeNumberWithinTheNameLimit) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string expected;
  };
  const std::string forty(40, 'v');
  const std::vector<Case> cases = {
      {"myvar", {}, "myvar2"},
      {"myvar", {"myvar2", "MYVAR3"}, "myvar4"},
      {forty, {}, std::string(39, 'v') + "2"},
      {forty, {std::string(39, 'v') + "2"}, std::string(39, 'v') + "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto taken = [](const char* name, void* user) {
      for (const std::string& t : *static_cast<const std::vector<std::string>*>(user))
        if (str_compare_nocase(t.c_str(), name) == 0) return true;
      return false;
    };
    EXPECT_EQ(models_rename_variable(c.name.c_str(), taken, const_cast<std::vector<std::string>*>(&c.taken)),
              c.expected);
  }
}

// Dialog 164 itself: it lists the variables, keeps the entries selected
// when OK is pressed, and its texts say what the choice does.
TEST_F(ModelVariablesTest, TheVariablesDialogKeepsTheSelectedEntries) {
  ASSERT_EQ(dlg_init(), 1);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "gold", nullptr, nullptr), 0);
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "silver", nullptr, nullptr), 0);
  const IconId count = add(map, ND_CALC, "Count");
  ASSERT_EQ(ex_store_icon_expr(count, kTagCalc, "gold := silver + 1", 1), 0);
  ASSERT_TRUE(bk_refresh_icon_refs(count, nullptr));
  open_map(map);
  select({count});
  models_hooks().ask_description = [](std::string* t) { return *t = "Counter", 1; };
  models_hooks().choose_save = [](const char*, std::string* p) { return *p = win_path("dialog.q5d"), 1; };
  static std::vector<std::string> listed;
  static std::string caption, texts;
  listed.clear();
  win::test::set_idle_hook([this](win::WPARAM*) {
    win::HWND d = win::GetActiveWindow();
    if (!d || d == main_ || !caption.empty()) return true;
    char t[256] = "";
    win::GetWindowTextA(d, t, sizeof t);
    caption = t;
    for (int item : {100, 101}) {
      win::GetDlgItemTextA(d, item, t, sizeof t);
      texts += std::string(t) + "|";
    }
    const int n = static_cast<int>(win::SendDlgItemMessageA(d, 3, win::LB_GETCOUNT, 0, 0));
    int silver = -1;
    for (int i = 0; i < n; ++i) {
      win::SendDlgItemMessageA(d, 3, win::LB_GETTEXT, static_cast<win::WPARAM>(i),
                               reinterpret_cast<win::LPARAM>(t));
      listed.push_back(t);
      if (listed.back() == "silver") silver = i;
    }
    win::SendDlgItemMessageA(d, 3, win::LB_SETSEL, 1, silver);
    win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
    return true;
  });
  caption.clear();
  texts.clear();
  ASSERT_EQ(models_save(), 1) << last_box();
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(caption, "Variables Used In Model");
  EXPECT_EQ(
      texts,
      "Select the variables to be renamed if this model is pasted into a file which has a variable of the "
      "same name.|Renaming:  \"myvar\" becomes \"myvar2\".|");
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"gold", "silver"}));
  const IconId target = add(root, ND_MAP, "Target");
  ASSERT_EQ(paste(win_path("dialog.q5d"), target), 1) << last_box();
  EXPECT_EQ(calc_text(nd_first_child_in(target, ND_LIST_MAIN)), "gold := silver2 + 1");
  dlg_shutdown();
}
