// Files of earlier versions: the version steps in order with failures and
// Cancel part-way, the user-function record checks, and opening an older
// piece through the open flow, which converts a copy in a new file and
// leaves the author's file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fileops/close.h"
#include "fileops/convert.h"
#include "fileops/cvmedia.h"
#include "fileops/libraries_fixture.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/q4conv.h"
#include "fileops/q4sound.h"
#include "fileops/save.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/ucdesc.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/therm_w.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/store_test_util.h"
#include "store/tag.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
using store_test::Bytes;

// Steps that run on a sound file of each start version, in order (step 12
// is never needed, step 15 only for damaged user-function records, 27 only
// for pieces).
const std::vector<int> kPieceSteps = {10, 11, 13, 16, 17, 18, 19, 20, 21, 22,
                                      23, 24, 25, 26, 27, 28, 30, 31, 32};

std::vector<int> g_ran;
int g_fail_at = 0;
int g_fail_with = 0;
std::vector<std::string> g_choices;  // answers of the Save As dialog, "" cancels
std::vector<std::string> g_proposed;

int record_step(int version) {
  g_ran.push_back(version);
  if (version != g_fail_at) return 0;
  if (g_fail_with == CONV_ERR_CANCELLED) {
    // The author's Cancel, through the progress dialog the run opened.
    win::PostMessageA(therm_dialog(), win::WM_SYSCOMMAND, win::SC_CLOSE | 2, 0);
    return conv_progress_step(nullptr);
  }
  return g_fail_with;
}

int choose(const char* proposed, FilePath** out) {
  g_proposed.push_back(proposed);
  if (g_choices.empty()) return 0;
  const std::string next = g_choices.front();
  g_choices.erase(g_choices.begin());
  if (next.empty()) return 0;
  return fsp_new_from_text(next.c_str(), out) == 0 ? 1 : 0;
}

struct ConvertTest : LibrariesTest {
  void SetUp() override {
    LibrariesTest::SetUp();
    win::test::set_tick(1000);  // the version-15 step's pause passes at once
    ASSERT_EQ(fileops_install_hooks(), 1);
    g_ran.clear();
    g_fail_at = g_fail_with = 0;
    g_choices.clear();
    g_proposed.clear();
    conv_test_hooks().before_step = record_step;
    q4_test_hooks().choose_path = choose;
  }
  void TearDown() override {
    conv_test_hooks() = ConvTestHooks{};
    q4_test_hooks() = Q4TestHooks{};
    LibrariesTest::TearDown();
    win::test::use_real_clock();
  }

  static IconId root() { return nd_make_id(1, 1); }
  static IconId add(int16_t type, const char* title) {
    IconId icon = nd_create_icon(1, type, title, 0);
    nd_link_at(icon, root(), ND_LIST_MAIN, nd_child_list_count(root(), ND_LIST_MAIN) + 1);
    return icon;
  }
  static std::string last_box() {
    const auto& boxes = win::test::message_boxes();
    return boxes.empty() ? "" : boxes.back().text;
  }

  // Our writer of older files: a piece made now, given its icons and
  // records by `shape`, stored with an earlier internal version and, for
  // the earlier layout, the earlier signature block.
  template <class Shape>
  void make_older(const std::string& name, int version, bool old_header, Shape shape) {
    ASSERT_EQ(open_new_piece(win_path(name).c_str()), 0);
    shape();
    conv_set_file_version(1, version);
    ASSERT_EQ(save_file(1, 0, 0, 1, 0, 0), 0);
    cl_close_current_piece(0);
    ASSERT_FALSE(open_piece_is_open());
    if (old_header) {
      ASSERT_EQ(open(2, name), 0);
      RmFileHandle handle = rm_file_handle(2);
      int32_t at = 0;
      ASSERT_EQ(ut_record_file_header_v4(1, &handle, &at, RM_SIG_PIECE, nullptr), 0);
      ASSERT_EQ(rm_close_file(2), 0);
      ASSERT_EQ(open(2, name), RM_ERR_OLD_VERSION) << "the current header check refuses the earlier layout";
    }
  }
  void make_older(const std::string& name, int version, bool old_header = false) {
    make_older(name, version, old_header, [] { nd_set_attr(add(ND_DISPLAY, "Intro"), 5, 0); });
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A user-function record stored under the header field of its type.
  static void put_function_record(int16_t type, const Bytes& list) {
    const uint16_t number = rm_new_record(rm_make_id(1, 2), type);
    ASSERT_NE(number, 0);
    ASSERT_EQ(put(rm_make_id(1, number), type, list), 0);
    nd_set_index_slot(1, type, number);
  }
};

// A sound icon's chunks: their record types, sizes and the bytes they hold.
struct Chunks {
  std::vector<int16_t> types;
  std::vector<uint32_t> sizes;
  Bytes data;
};
Chunks chunks_of(IconId icon) {
  Chunks c;
  ChunkList list = nd_chunks_get(icon);
  if (!list) return c;
  for (int i = 1; i <= chunk_list_count(list); ++i) {
    RecordInfo info{};
    rm_record_info(chunk_record_id(list, i), &info);
    c.types.push_back(info.type);
    uint32_t size = 0;
    int16_t type = 0;
    win::HGLOBAL h = chunk_take_record(list, i, &size, &type);
    c.sizes.push_back(size);
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    c.data.insert(c.data.end(), p, p + size);
    mem_unlock(h);
    mem_free(h);
  }
  chunk_list_free(list);
  return c;
}
win::HGLOBAL block_of(const Bytes& b) {
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(b.size()), MEM_MOVABLE);
  std::memcpy(mem_lock(h), b.data(), b.size());
  mem_unlock(h);
  return h;
}

// A tagged list of one entry, padded, with its end tag.
Bytes entry_list(int16_t tag, const Bytes& data) {
  Bytes b(4);
  le_put16(b.data(), static_cast<uint16_t>(tag));
  le_put16(b.data() + 2, static_cast<uint16_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
  b.push_back(0);
  b.push_back(0);
  return b;
}
Bytes text_bytes(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes counted(std::vector<Bytes> items, uint32_t count_override = 0xFFFFFFFF) {
  Bytes b(8);
  le_put32(b.data(), 1);
  le_put32(b.data() + 4, count_override != 0xFFFFFFFF ? count_override : static_cast<uint32_t>(items.size()));
  for (const Bytes& it : items) {
    Bytes len(4);
    le_put32(len.data(), static_cast<uint32_t>(it.size()));
    b.insert(b.end(), len.begin(), len.end());
    b.insert(b.end(), it.begin(), it.end());
  }
  return b;
}

TEST_F(ConvertTest, EachStartVersionRunsItsStepsAndAFailureKeepsTheLastWholeStep) {
  make_older("steps.q5p", 32, false);
  FilePath* p = nullptr;
  ASSERT_EQ(fsp_new_from_text(win_path("steps.q5p").c_str(), &p), 0);
  for (int start : {10, 11, 13, 15, 19, 31}) {
    SCOPED_TRACE(start);
    std::vector<int> expected;
    for (int v : kPieceSteps)
      if (v > start) expected.push_back(v);
    ASSERT_EQ(open_path(win_path("steps.q5p").c_str()), 1) << last_box();
    conv_set_file_version(1, start);
    g_ran.clear();
    EXPECT_EQ(conv_upgrade_file(1), 0);
    EXPECT_EQ(g_ran, expected);
    EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
    EXPECT_EQ(therm_dialog(), win::HWND()) << "the progress dialog is closed at the end";
    // A failure or Cancel in any step leaves the version of the step before.
    for (int failure : {5000, CONV_ERR_CANCELLED}) {
      for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "error " << failure << " in step " << expected[k]);
        conv_set_file_version(1, start);
        g_fail_at = expected[k];
        g_fail_with = failure;
        EXPECT_EQ(conv_upgrade_file(1), failure);
        EXPECT_EQ(conv_file_version(1), k == 0 ? start : expected[k - 1]);
        EXPECT_EQ(therm_dialog(), win::HWND());
      }
    }
    g_fail_at = 0;
    conv_set_file_version(1, CONV_CURRENT_VERSION);
    nd_file_set_changed(1, false);
    cl_close_current_piece(0);
  }
  fsp_free(p);
}

TEST_F(ConvertTest, UserFunctionRecordChecks) {
  struct Case {
    const char* what;
    int type;
    Bytes list;
    bool whole;
  };
  const Bytes name41 = text_bytes(std::string(40, 'f'));
  const Bytes name42 = text_bytes(std::string(41, 'f'));
  Bytes short_len = entry_list(1, text_bytes("Beep"));
  le_put16(short_len.data() + 2, 40);  // runs past the record
  Bytes no_end = entry_list(1, text_bytes("Beep"));
  no_end.pop_back();  // the end tag goes
  no_end.pop_back();
  const std::vector<Case> cases = {
      {"a 41-byte name", UCD_TYPE_NAME, entry_list(1, name41), true},
      {"a 42-byte name", UCD_TYPE_NAME, entry_list(1, name42), false},
      {"a name with bytes after its end", UCD_TYPE_NAME, entry_list(1, Bytes{'a', 0, 'b', 0}), false},
      {"a name without its end", UCD_TYPE_NAME, entry_list(1, Bytes{'a', 'b'}), false},
      {"an entry running past the record", UCD_TYPE_HELP, short_len, false},
      {"a list without its end tag", UCD_TYPE_HELP, no_end, false},
      {"a help text", UCD_TYPE_HELP, entry_list(3, text_bytes("Makes a sound")), true},
      {"argument letters", UCD_TYPE_SIGNATURE, entry_list(2, text_bytes("ABWUFDSCILPV")), true},
      {"an unknown argument letter", UCD_TYPE_SIGNATURE, entry_list(2, text_bytes("AXW")), false},
      {"a counted list", UCD_TYPE_LIBRARY, entry_list(2, counted({Bytes{1, 2, 3}, Bytes{}})), true},
      {"a count too high", UCD_TYPE_LIBRARY, entry_list(2, counted({Bytes{1, 2}}, 2)), false},
      {"bytes after the counted entries", UCD_TYPE_LIBRARY,
       entry_list(2,
                  [] {
                    Bytes b = counted({Bytes{1, 2}});
                    b.push_back(9);
                    return b;
                  }()),
       false},
      {"a counted list not starting with 1", UCD_TYPE_ENTRY,
       entry_list(2,
                  [] {
                    Bytes b = counted({});
                    b[0] = 2;
                    return b;
                  }()),
       false},
      {"no entries", UCD_TYPE_NAME, Bytes{0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(conv_check_function_record(c.type, c.list.data(), static_cast<uint32_t>(c.list.size())),
              c.whole ? 0 : 5000);
  }
  EXPECT_EQ(conv_check_function_record(UCD_TYPE_NAME, nullptr, 0), 5000);
  EXPECT_EQ(g_tag_error, 0) << "a damaged record found by a check is no fault of a later walk";
}

// Opening a piece of internal version 13 through the open flow: the copy in
// the new file is opened at the current version with its icons converted,
// a damaged function record is dropped and said once, the old file is as
// it was.
TEST_F(ConvertTest, AnOlderPieceOpensAsAConvertedCopyAndTheOriginalIsUnchanged) {
  IconId display = 0, sprite = 0;
  make_older("lesson.q5p", 13, false, [&] {
    display = add(ND_DISPLAY, "Title screen");
    sprite = add(ND_SPRITE, "Ball");
    nd_set_attr(display, 5, 0);
    put_function_record(UCD_TYPE_NAME, entry_list(1, text_bytes("Beep")));
    put_function_record(UCD_TYPE_HELP, entry_list(1, Bytes{'H', 'e', 'l', 'p'}));  // no end
  });
  const Bytes before = file_bytes("lesson.q5p");
  g_choices = {win_path("lesson new.q5p")};
  win::test::clear_message_boxes();
  ASSERT_EQ(open_path(win_path("lesson.q5p").c_str()), 1) << last_box();
  ASSERT_EQ(g_proposed.size(), 1u);
  EXPECT_EQ(g_proposed[0], win_path("lesson (converted).q5p"));
  char path[FSP_BUFFER] = "";
  fsp_get_text(open_current_piece().path, path, sizeof path);
  EXPECT_EQ(std::string(path), win_path("lesson new.q5p"));
  EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
  // The converted copy is whole on disk before the author works on it.
  fs::copy_file(host("lesson new.q5p"), host("snapshot.q5p"));
  EXPECT_EQ(nd_get_attr(display, 5), 5);
  EXPECT_EQ(nd_get_attr(sprite, 0x02070470), 4);
  EXPECT_EQ(nd_index_slot(1, UCD_TYPE_HELP), 0u) << "the damaged record is dropped";
  EXPECT_NE(nd_index_slot(1, UCD_TYPE_NAME), 0u) << "the whole one is kept";
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << last_box();
  EXPECT_NE(last_box().find("help texts"), std::string::npos) << last_box();
  EXPECT_NE(last_box().find(win_path("lesson.q5p")), std::string::npos) << last_box();
  cl_close_current_piece(0);
  EXPECT_EQ(file_bytes("lesson.q5p"), before);
  EXPECT_EQ(files(), (std::vector<std::string>{"lesson new.q5p", "lesson.q5p", "snapshot.q5p"}));
  // The converted file opens again as it is, asking nothing.
  g_proposed.clear();
  ASSERT_EQ(open_path(win_path("lesson new.q5p").c_str()), 1) << last_box();
  EXPECT_TRUE(g_proposed.empty());
  EXPECT_EQ(nd_get_attr(display, 5), 5);
  cl_close_current_piece(0);
  fs::remove(host("lesson new.q5p"));
  ASSERT_EQ(open_path(win_path("snapshot.q5p").c_str()), 1) << last_box();
  EXPECT_TRUE(g_proposed.empty());
  EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
  EXPECT_EQ(nd_get_attr(display, 5), 5);
}

// A user-function field that names a record of another kind (here a sound's
// data) is damaged: the field is cleared, the record it named is kept.
TEST_F(ConvertTest, AFunctionFieldNamingAnotherRecordLosesOnlyTheName) {
  IconId sound = 0;
  const Bytes data(3000, 9);
  make_older("named.q5p", 13, false, [&] {
    sound = add(ND_SOUND, "Chime");
    win::HGLOBAL h = block_of(data);
    ASSERT_EQ(nd_chunks_store_data(sound, Q4_SOUND_DATA, h, 0, 3000, 3000, 1, 1), 1);
    mem_free(h);
    put_function_record(UCD_TYPE_NAME, entry_list(1, text_bytes("Beep")));
    ChunkList list = nd_chunks_get(sound);
    nd_set_index_slot(1, UCD_TYPE_HELP, rm_id_number(chunk_record_id(list, 1)));
    chunk_list_free(list);
  });
  g_choices = {win_path("named new.q5p")};
  win::test::clear_message_boxes();
  ASSERT_EQ(open_path(win_path("named.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(nd_index_slot(1, UCD_TYPE_HELP), 0u);
  EXPECT_NE(nd_index_slot(1, UCD_TYPE_NAME), 0u);
  EXPECT_EQ(chunks_of(sound).data, data);
  EXPECT_NE(last_box().find("help texts"), std::string::npos) << last_box();
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("named new.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(chunks_of(sound).data, data);
}

TEST_F(ConvertTest, APieceOfTheEarlierLayoutGetsTheCurrentHeaderInItsCopy) {
  make_older("unit.q4p", 10, true);
  const Bytes before = file_bytes("unit.q4p");
  g_choices = {win_path("unit.q5p")};
  ASSERT_EQ(open_path(win_path("unit.q4p").c_str()), 1) << last_box();
  EXPECT_EQ(g_proposed, (std::vector<std::string>{win_path("unit.q5p")}));
  EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
  EXPECT_EQ(nd_get_attr(nd_nth_child_in(1, root(), ND_LIST_MAIN), 5), 5);
  cl_close_current_piece(0);
  EXPECT_EQ(file_bytes("unit.q4p"), before);
  EXPECT_EQ(open(2, "unit.q5p"), 0) << "the copy has the current header";
  rm_close_file(2);
}

// Every way a conversion can end short leaves the old file as it was, the
// chosen path as it was, and no temporary file behind.
TEST_F(ConvertTest, CancelAndFailuresLeaveEveryFileAsItWas) {
  make_older("old.q5p", 19, false);
  write_file("taken.q5p", Bytes{'k', 'e', 'e', 'p'});
  // Other names of the original: through a folder and back, and a link.
  fs::create_directory(host("sub"));
  fs::create_hard_link(host("old.q5p"), host("sub") / "link.q5p");
  const Bytes before = file_bytes("old.q5p");
  const std::vector<std::string> was = files();
  struct Case {
    const char* what;
    std::vector<std::string> choices;
    std::vector<int> answers;
    int fail_at, fail_with;
    size_t boxes;
  };
  const std::vector<Case> cases = {
      {"the dialog cancelled", {""}, {}, 0, 0, 0},
      {"the old file chosen, then cancelled", {win_path("old.q5p"), ""}, {}, 0, 0, 1},
      {"the old file by another spelling, then cancelled", {win_path("sub\\..\\OLD.q5p"), ""}, {1}, 0, 0, 1},
      {"the old file by a link, then cancelled", {win_path("sub\\link.q5p"), ""}, {1}, 0, 0, 1},
      {"replacing refused, then cancelled", {win_path("taken.q5p"), ""}, {2}, 0, 0, 1},
      {"a step fails", {win_path("taken.q5p")}, {1}, 22, 5000, 2},
      {"cancelled in a step", {win_path("new.q5p")}, {}, 32, CONV_ERR_CANCELLED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_choices = c.choices;
    g_fail_at = c.fail_at;
    g_fail_with = c.fail_with;
    win::test::clear_message_boxes();
    win::test::answer_message_boxes(c.answers);
    EXPECT_EQ(open_path(win_path("old.q5p").c_str()), 0);
    EXPECT_FALSE(open_piece_is_open());
    EXPECT_EQ(win::test::message_boxes().size(), c.boxes) << last_box();
    EXPECT_EQ(file_bytes("old.q5p"), before);
    EXPECT_EQ(file_bytes("sub/link.q5p"), before);
    EXPECT_EQ(file_bytes("taken.q5p"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(files(), was);
  }
  // Replacing agreed to: the converted copy takes the chosen name.
  g_fail_at = 0;
  g_choices = {win_path("taken.q5p")};
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({1});
  ASSERT_EQ(open_path(win_path("old.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
  cl_close_current_piece(0);
  EXPECT_NE(file_bytes("taken.q5p"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(file_bytes("old.q5p"), before);
}

TEST_F(ConvertTest, MoviePathsBecomeOneLiteralOrAPlatformCall) {
  struct Case {
    const char* a;
    const char* b;
    const char* c;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"m.mov", "m.mov", "m.mov", "\"m.mov\""},
      {"m.mov", "", "", "\"m.mov\""},
      {"", "", "m.avi", "\"m.avi\""},
      {"", "", "", ""},
      {"a", "b", "", "TestPlatform(\"a\", \"b\", \"b\")"},
      {"", "b", "c", "TestPlatform(\"\", \"b\", \"c\")"},
      {"a", "", "c", "TestPlatform(\"a\", \"c\", \"c\")"},
      {"a", "b", "c", "TestPlatform(\"a\", \"b\", \"c\")"},
      {"", "b", "", "\"b\""},
      {"C:\\Movies\\\"x\".avi", "", "", "\"C:\\\\Movies\\\\\\\"x\\\".avi\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "|" << c.b << "|" << c.c);
    EXPECT_EQ(cv_movie_path_text(c.a, c.b, c.c), c.text);
  }
}

// When no file can be made beside the chosen name, the conversion fails
// with the folder's own reason, not as a memory shortage, and leaves
// nothing behind.
TEST_F(ConvertTest, ANewFileThatCannotBeMadeGivesTheFoldersReason) {
  make_older("old.q5p", 19, false);
  const Bytes before = file_bytes("old.q5p");
  const std::vector<std::string> was = files();
  struct Case {
    const char* what;
    std::string chosen;
    win::DWORD refuse_opens_with, expected;
  };
  const std::vector<Case> cases = {
      {"a folder that is gone", "gone\\deeper\\new.q5p", 0, win::ERROR_PATH_NOT_FOUND},
      {"a folder that refuses new files", "new.q5p", win::ERROR_ACCESS_DENIED, win::ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_choices = {win_path(c.chosen)};
    FilePath* old_path = path_of(win_path("old.q5p"));
    FilePath* made = nullptr;
    int report = 0;
    if (c.refuse_opens_with) win::test::fail_next_opens(1000, c.refuse_opens_with);
    EXPECT_EQ(q4_convert_file(old_path, Q4_PIECE, 1, &made, &report), static_cast<int>(c.expected));
    win::test::fail_next_opens(0, 0);
    fsp_free(old_path);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(report, 1);
    EXPECT_EQ(file_bytes("old.q5p"), before);
    EXPECT_EQ(files(), was);
  }
}

// A piece large enough for the sound step to commit the copy part-way,
// while the copy is still being opened: the piece's own flowline marks
// survive, not the ones the session held in memory.
TEST_F(ConvertTest, CommitsPartWayKeepThePiecesOwnMarks) {
  make_older("big.q5p", 29, false, [] {
    for (int i = 0; i < 1000; ++i) add(ND_DISPLAY, "Page");
    mark_set_place(MARK_START, root(), ND_LIST_MAIN, 2);
    mark_set_place(MARK_STOP, root(), ND_LIST_MAIN, 7);
  });
  g_choices = {win_path("big new.q5p")};
  ASSERT_EQ(open_path(win_path("big.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
  IconId map = 0;
  int list = 0;
  EXPECT_EQ(mark_get_place(MARK_START, &map, &list), 2);
  EXPECT_EQ(map, root());
  EXPECT_EQ(mark_get_place(MARK_STOP, &map, &list), 7);
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("big new.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(mark_get_place(MARK_START, &map, &list), 2);
  EXPECT_EQ(mark_get_place(MARK_STOP, &map, &list), 7);
}

// Old sound paths, movies without a driver record and old screen codes,
// through the open flow; an expression that does not compile keeps the old
// block.
TEST_F(ConvertTest, OldMediaPathsAndScreenCodesAreConverted) {
  EXPECT_EQ(cv_map_screen_code(9), 8);
  EXPECT_EQ(cv_map_screen_code(11), 7);
  EXPECT_EQ(cv_map_screen_code(10), 3);
  EXPECT_EQ(cv_map_screen_code(12), 3);
  EXPECT_EQ(cv_map_screen_code(5), 5);
  IconId sound = 0, movie = 0;
  make_older("media.q5p", 18, false, [&] {
    nd_set_attr(root(), 0x020004F0, 9);
    sound = add(ND_SOUND, "Chime");
    const char path[] = "C:\\Sounds\\chime.wav";
    ASSERT_EQ(nd_put_block(sound, 18, path, sizeof path), 0);
    movie = add(ND_MOVIE, "Clip");
    ASSERT_EQ(nd_put_block(movie, 54, "old", 4), 0);
    nd_set_media_linked(movie, true);
  });
  g_choices = {win_path("media new.q5p")};
  ASSERT_EQ(open_path(win_path("media.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(nd_get_attr(root(), 0x020004F0), 8);
  EXPECT_EQ(nd_get_len(sound, 18), 0);
  EXPECT_GT(nd_get_len(sound, 1700), 0);
  EXPECT_EQ(nd_get_len(movie, 54), 0);
  EXPECT_FALSE(nd_media_is_linked(movie));
  EXPECT_EQ(cv_store_path_expression(sound, 1701, "1 +", true), 0);
  EXPECT_EQ(nd_get_len(sound, 1701), 0);
}

TEST_F(ConvertTest, SoundsAreCutAgainIntoChunksOf4096Bytes) {
  ASSERT_EQ(open_new_piece(win_path("sounds.q5p").c_str()), 0);
  Bytes data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const IconId plain = add(ND_SOUND, "Plain");
  win::HGLOBAL h = block_of(data);
  ASSERT_EQ(nd_chunks_store_data(plain, Q4_SOUND_DATA, h, 0, 10000, 3000, 1, 1), 1);
  mem_free(h);
  ChunkList list = nd_chunks_get(plain);
  EXPECT_EQ(q4_sound_chunk_count(list), 3);
  chunk_list_free(list);
  ASSERT_EQ(q4_resize_sound_chunks(plain), 0);
  Chunks c = chunks_of(plain);
  EXPECT_EQ(c.sizes, (std::vector<uint32_t>{4096, 4096, 1808}));
  EXPECT_EQ(c.types, (std::vector<int16_t>{60, 60, 60}));
  EXPECT_EQ(c.data, data);

  // Behind a header chunk: the data is cut again and the header says so.
  const IconId headed = add(ND_SOUND, "Headed");
  Bytes header(50, 0);
  le_put32(header.data() + 2, 2500);
  h = block_of(data);
  ASSERT_EQ(nd_chunks_store_data(headed, Q4_SOUND_AFTER_HEADER, h, 0, 5000, 2500, 2, 1), 1);
  mem_free(h);
  list = nd_chunks_get(headed);
  ASSERT_EQ(chunk_put(list, 1, Q4_SOUND_HEADER, block_of(header), 50), 0);
  ASSERT_EQ(nd_chunks_put(list, 1), 0);
  list = nd_chunks_get(headed);
  EXPECT_EQ(q4_sound_chunk_count(list), 3);
  chunk_list_free(list);
  ASSERT_EQ(q4_resize_sound_chunks(headed), 0);
  c = chunks_of(headed);
  EXPECT_EQ(c.sizes, (std::vector<uint32_t>{50, 4096, 904}));
  EXPECT_EQ(c.types, (std::vector<int16_t>{54, 55, 55}));
  EXPECT_EQ(le_get32(c.data.data() + 2), 4096u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 5000, c.data.begin() + 50));
  EXPECT_EQ(q4_check_size(1), 0);

  // A header shorter than its fixed 50 bytes is damaged: 5000, the icon
  // named, its chunks as they were.
  for (uint32_t size : {5u, 49u}) {
    SCOPED_TRACE(size);
    const IconId shorter = add(ND_SOUND, "Short");
    h = block_of(data);
    ASSERT_EQ(nd_chunks_store_data(shorter, Q4_SOUND_AFTER_HEADER, h, 0, 5000, 2500, 2, 1), 1);
    mem_free(h);
    list = nd_chunks_get(shorter);
    ASSERT_EQ(chunk_put(list, 1, Q4_SOUND_HEADER, block_of(Bytes(size, 0)), size), 0);
    ASSERT_EQ(nd_chunks_put(list, 1), 0);
    const Chunks was = chunks_of(shorter);
    win::test::clear_message_boxes();
    EXPECT_EQ(q4_resize_sound_chunks(shorter), 5000);
    ASSERT_EQ(win::test::message_boxes().size(), 1u);
    EXPECT_NE(last_box().find("\"Short\" (IconID=" + std::to_string(shorter) + ")"), std::string::npos)
        << last_box();
    EXPECT_TRUE(conv_take_failure_told());
    const Chunks now = chunks_of(shorter);
    EXPECT_EQ(now.sizes, was.sizes);
    EXPECT_EQ(now.data, was.data);
  }
  nd_file_set_changed(1, false);
}

// Through the open flow, a damaged sound header stops the conversion with
// the one message naming the icon; nothing is left of the copy.
TEST_F(ConvertTest, ADamagedSoundHeaderStopsTheConversionNamingTheIcon) {
  make_older("damaged.q5p", 29, false, [] {
    const IconId sound = add(ND_SOUND, "Broken chime");
    const Bytes data(3000, 7);
    win::HGLOBAL h = block_of(data);
    ASSERT_EQ(nd_chunks_store_data(sound, Q4_SOUND_AFTER_HEADER, h, 0, 3000, 3000, 2, 1), 1);
    mem_free(h);
    ChunkList list = nd_chunks_get(sound);
    ASSERT_EQ(chunk_put(list, 1, Q4_SOUND_HEADER, block_of(Bytes(20, 0)), 20), 0);
    ASSERT_EQ(nd_chunks_put(list, 1), 0);
  });
  const Bytes before = file_bytes("damaged.q5p");
  const std::vector<std::string> was = files();
  g_choices = {win_path("damaged new.q5p")};
  win::test::clear_message_boxes();
  EXPECT_EQ(open_path(win_path("damaged.q5p").c_str()), 0);
  EXPECT_FALSE(open_piece_is_open());
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << last_box();
  EXPECT_NE(last_box().find("\"Broken chime\""), std::string::npos) << last_box();
  EXPECT_EQ(file_bytes("damaged.q5p"), before);
  EXPECT_EQ(files(), was);
}

}  // namespace
