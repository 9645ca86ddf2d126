// Files of earlier versions: the version steps in order with failures and
// Cancel part-way, the user-function record checks, and opening an older
// piece through the open flow, which converts a copy in a new file and
// leaves the author's file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "display/btnclp.h"
#include "display/button.h"
#include "display/dib.h"
#include "display/pig_test_util.h"
#include "display/pigapi.h"
#include "display/pigfmt.h"
#include "display/screen_w.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exvalues.h"
#include "engine/xv.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/listsave.h"
#include "expr/sysvar.h"
#include "fileops/close.h"
#include "fileops/convert.h"
#include "fileops/cvmedia.h"
#include "fileops/cvucd.h"
#include "fileops/cvwalk.h"
#include "fileops/libraries_fixture.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/q4conv.h"
#include "fileops/q4sound.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "frame/task.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/therm_w.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/store_test_util.h"
#include "store/tag.h"
#include "store/utils.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

namespace fs = std::filesystem;
using store_test::Bytes;

// Steps that run on a sound file of each start version, in order (step 12
// is never needed, step 13 only with button state data, 15 only for damaged
// user-function records, 27 only for pieces).
const std::vector<int> kPieceSteps = {10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32};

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
  EXPECT_EQ(open_check_piece_file(win_path("lesson.q5p").c_str()), 1) << last_box();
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
  // Taken as a piece before anything open is closed for it (a dropped one).
  win::test::clear_message_boxes();
  EXPECT_EQ(open_check_piece_file(win_path("unit.q4p").c_str()), 1) << last_box();
  EXPECT_TRUE(win::test::message_boxes().empty());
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

// A user-code library reference as the reference layer stores it now, and
// the same forms in the older layout of three forms without a header.
Bytes current_reference(const std::string& path) {
  FileRef* ref = fsp_new_ref();
  FilePath* p = nullptr;
  EXPECT_EQ(fsp_new_from_text(path.c_str(), &p), 0);
  EXPECT_EQ(fsp_ref_set_path(ref, p), 0);
  uint32_t size = 0;
  win::HGLOBAL h = fsp_ref_to_handle(ref, &size);
  const auto* b = static_cast<const uint8_t*>(mem_lock(h));
  Bytes out(b, b + size);
  mem_unlock(h);
  mem_free(h);
  fsp_free(p);
  fsp_free_ref(ref);
  return out;
}
Bytes older_reference(const Bytes& current) {
  const uint32_t count = le_get32(current.data() + 4);
  Bytes out;
  size_t at = 8;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t n = k < count ? le_get32(current.data() + at) : 0;
    const size_t from = k < count ? at : current.size();
    out.insert(out.end(), current.begin() + from, current.begin() + from + (k < count ? 4 + n : 0));
    if (k >= count) out.insert(out.end(), 4, 0);
    if (k < count) at += 4 + n;
  }
  return out;
}
Bytes stored_reference(int file, int number) {
  Bytes b(1024);
  b.resize(ucd_library_ref(file, number, b.data(), static_cast<uint16_t>(b.size())));
  return b;
}

// The earlier layout's user-code library references come back in the
// current layout, naming the same library; a function without a library
// keeps none; a reference that names no path is kept as stored.
TEST_F(ConvertTest, LibraryReferencesAreStoredAgainInTheCurrentLayout) {
  const std::string library = win_path("tools.u32");
  const Bytes current = current_reference(library);
  const Bytes older = older_reference(current);
  ASSERT_NE(older, current);
  const Bytes damaged = {1, 0, 0, 0, 9, 0, 0, 0};
  ASSERT_EQ(open_new_piece(win_path("calls.q5p").c_str()), 0);
  ASSERT_EQ(ucd_new_function(1, "Half"), 1);
  ASSERT_EQ(ucd_set_library_ref(1, 1, older.data(), static_cast<uint16_t>(older.size())), 0);
  ASSERT_EQ(ucd_new_function(1, "Alone"), 2);
  ASSERT_EQ(ucd_new_function(1, "Broken"), 3);
  ASSERT_EQ(ucd_set_library_ref(1, 3, damaged.data(), static_cast<uint16_t>(damaged.size())), 0);
  EXPECT_EQ(q4_update_library_references(2), 0) << "only slots 1 and 25";
  EXPECT_EQ(stored_reference(1, 1), older);
  ASSERT_EQ(q4_update_library_references(1), 0);
  EXPECT_EQ(stored_reference(1, 1), current) << "stored again in the current layout";
  EXPECT_EQ(ucd_library_text(1, 1), library);
  EXPECT_TRUE(stored_reference(1, 2).empty());
  EXPECT_EQ(stored_reference(1, 3), damaged);
  cl_close_current_piece(0);
  EXPECT_EQ(q4_update_library_references(1), 8006) << "no file is open in slot 1";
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

// ---- The record walk and the steps over buttons and variables ----

// A picture of file 1 with one bitmap kept in a record of its own: the
// picture's record number and the bitmap record's.
std::pair<uint16_t, uint16_t> picture_with_bitmap_record() {
  std::vector<uint16_t> before;
  for (uint16_t n = 1; n < 4000; ++n) {
    RecordInfo info{};
    if (rm_record_info(rm_make_id(1, n), &info) && info.type == PIG_BITMAP_RECORD_TYPE) before.push_back(n);
  }
  pig_test::Recorder rec(1);
  DibHeader hd{};
  hd.size = 40;
  hd.width = 8;
  hd.height = 8;
  hd.planes = 1;
  hd.bit_count = 24;
  hd.image_size = dib_row_bytes(8, 24) * 8;
  Bytes dib(40 + hd.image_size, 0x5A);
  std::memcpy(dib.data(), &hd, 40);
  const win::RECT r{0, 0, 8, 8};
  win::HGLOBAL h = pig_test::block_of(dib);
  EXPECT_EQ(pig_record_bitmap_in_record(&rec.c, h, nullptr, nullptr, &r, &r, nullptr), 0);
  mem_free(h);
  win::HGLOBAL pic = rec.close();
  const uint16_t n = rm_free_record_number(rm_make_id(1, 2));
  EXPECT_EQ(rm_put_record(rm_make_id(1, n), PIG_RECORD_TYPE, pic, mem_get_size(pic)), 0);
  rm_release_record(rm_make_id(1, n), 0);
  uint16_t bitmap = 0;
  for (uint16_t k = 1; k < 4000 && !bitmap; ++k) {
    RecordInfo info{};
    if (rm_record_info(rm_make_id(1, k), &info) && info.type == PIG_BITMAP_RECORD_TYPE &&
        std::find(before.begin(), before.end(), k) == before.end())
      bitmap = k;
  }
  return {n, bitmap};
}

// A sound of the older form: its 50-byte header (sample rate 22050 as a
// 10-byte extended number at 28, the fields behind it two bytes later) and
// `data` bytes behind it.
Bytes old_sound_header(uint32_t data) {
  Bytes h(50, 0);
  le_put32(h.data() + 2, 4096);
  le_put32(h.data() + 6, data);
  h[24] = 1;  // channels
  h[26] = 8;  // bits
  const uint64_t mantissa = uint64_t{22050} << (63 - 14);
  for (int i = 0; i < 8; ++i) h[28 + i] = static_cast<uint8_t>(mantissa >> (8 * i));
  le_put16(h.data() + 36, 16383 + 14);
  le_put16(h.data() + 38, 1);      // block alignment
  le_put32(h.data() + 40, 22050);  // bytes per second
  return h;
}

// A chunk list of file 1: a header chunk, then `data` cut into `cut`-byte
// chunks behind it.
ChunkList sound_list(const Bytes& header, const Bytes& data, uint32_t cut) {
  win::HGLOBAL all = block_of(data);
  ChunkList list =
      chunk_list_from_data(1, Q4_SOUND_AFTER_HEADER, all, 0, static_cast<uint32_t>(data.size()), cut, 2);
  mem_free(all);
  EXPECT_EQ(chunk_put(list, 1, Q4_SOUND_HEADER, block_of(header), static_cast<uint32_t>(header.size())), 0);
  chunk_release(list, 1);
  return list;
}

// A custom button of file 1 with an image and state 0's sound.
ButtonId button_with_sound(ChunkList sound, uint16_t picture) {
  ButtonRecord r{};
  r.flags = BTN_CUSTOM;
  btn_reset_states(&r, 1);
  r.source = picture;
  ButtonInfo info{};
  btn_set_state_sound(&r, &info, 1, 0, sound, nullptr, 0);
  return btn_add_to_file(1, &r, &info);
}

ChunkList state_sound(ButtonId id) {
  ButtonRecord r{};
  if (!btn_read_file_record(1, btn_id_number(id), &r)) return nullptr;
  return btn_state_sound_list(&r, 1, 0);
}

int16_t type_of(RecordId id) {
  RecordInfo info{};
  return rm_record_info(id, &info) ? info.type : 0;
}

std::map<RecordId, int> g_kinds;
int record_kind(const CvRequest* request, CvWalk*) {
  g_kinds[request->id] = request->kind;
  return 1;
}

TEST_F(ConvertTest, TheRecordWalkNamesEveryRecordWithItsKind) {
  struct Row {
    int kind, type;
  };
  for (Row r : std::vector<Row>{{1, 1},
                                {2, 2},
                                {29, 29},
                                {30, 0},
                                {33, 33},
                                {34, 0},
                                {35, 34},
                                {36, 36},
                                {39, 39},
                                {42, 42},
                                {43, 0},
                                {49, 0},
                                {50, 50},
                                {62, 62},
                                {63, 0},
                                {-3, -3},
                                {-1, 0},
                                {0, 0}}) {
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(cv_record_type_for_kind(r.kind), r.type);
  }
  ASSERT_EQ(open_new_piece(win_path("walk.q5p").c_str()), 0);
  const IconId display = add(ND_DISPLAY, "Picture");
  const auto [picture, bitmap] = picture_with_bitmap_record();
  ASSERT_NE(bitmap, 0);
  nd_set_attr(display, ND_ATTR_GRAPHICS_RECORD, picture);
  const IconId sound = add(ND_SOUND, "Chime");
  ChunkList list = sound_list(old_sound_header(5000), Bytes(5000, 3), 2500);
  chunk_list_set_owner(list, sound);
  ASSERT_EQ(nd_chunks_put(list, 1), 0);
  const IconId movie = add(ND_MOVIE, "Clip");
  win::HGLOBAL frames = block_of(Bytes(9000, 4));
  ASSERT_EQ(nd_chunks_store_data(movie, 56, frames, 0, 9000, 4096, 1, 1), 1);
  mem_free(frames);
  const auto [image, image_bitmap] = picture_with_bitmap_record();
  ChunkList state = sound_list(old_sound_header(3000), Bytes(3000, 5), 3000);
  const ButtonId button = button_with_sound(state, image);
  chunk_list_free(state);
  ASSERT_NE(button, 0u);
  ButtonRecord b{};
  ASSERT_TRUE(btn_read_file_record(1, btn_id_number(button), &b));
  // A variable whose text lies in a record of its own.
  const int variable = ut_create_variable(nd_make_id(1, 0), "Story", nullptr, nullptr);
  ASSERT_NE(variable, 0);
  const uint16_t text = rm_free_record_number(rm_make_id(1, 2));
  ASSERT_EQ(
      rm_put_record(rm_make_id(1, text), UT_TYPE_LONG_TEXT, block_of(text_bytes("Once upon a time")), 17), 0);
  rm_release_record(rm_make_id(1, text), 0);
  uint8_t cell[16] = {0, 0, 2};
  le_put16(cell + 8, text);
  le_put16(cell + 10, 1);
  ASSERT_EQ(fg_put_block(rm_make_id(1, nd_index_slot(1, UT_IX_VALUES)), UT_TYPE_VALUES,
                         static_cast<int16_t>(variable), cell, 16),
            0);

  g_kinds.clear();
  ASSERT_EQ(cv_walk_records(1, record_kind, nullptr), 0);
  auto kind = [](RecordId id) { return g_kinds.count(id) ? g_kinds[id] : 0; };
  EXPECT_EQ(kind(rm_make_id(1, 1)), 1);
  EXPECT_EQ(kind(rm_make_id(1, nd_index_slot(1, UT_IX_VALUES))), UT_IX_VALUES);
  EXPECT_EQ(kind(rm_make_id(1, nd_index_slot(1, ND_IX_PAGES))), 36);
  EXPECT_EQ(kind(rm_make_id(1, nd_index_slot(1, ND_IX_PAGES + 1))), 37);
  EXPECT_EQ(kind(rm_make_id(1, picture)), 52);
  EXPECT_EQ(kind(rm_make_id(1, bitmap)), 53);
  EXPECT_EQ(kind(rm_make_id(1, image)), 52);
  EXPECT_EQ(kind(rm_make_id(1, image_bitmap)), 53);
  EXPECT_EQ(kind(rm_make_id(1, b.state_data)), 57);
  EXPECT_EQ(kind(rm_make_id(1, text)), 58);
  for (auto [icon, first, other] : {std::tuple{sound, 54, 55}, std::tuple{movie, 51, 56}}) {
    ChunkList l = nd_chunks_get(icon);
    ASSERT_GE(chunk_list_count(l), 3);
    for (int i = 1; i <= chunk_list_count(l); ++i)
      EXPECT_EQ(kind(chunk_record_id(l, i)), i == 1 ? first : other);
    chunk_list_free(l);
  }
  ChunkList l = state_sound(button);
  ASSERT_EQ(chunk_list_count(l), 2);
  EXPECT_EQ(kind(chunk_record_id(l, 1)), 54);
  EXPECT_EQ(kind(chunk_record_id(l, 2)), 55);
  // The walk also gave the state sound's header its format block length.
  EXPECT_EQ(rm_record_size(chunk_record_id(l, 1), 1), 48u);
  chunk_list_free(l);

  // A refusal in the directory ends the walk with 8006; a picture that does
  // not read names its icon and gives 5000, reading nothing past it.
  EXPECT_EQ(cv_walk_records(
                1, [](const CvRequest*, CvWalk*) { return 0; }, nullptr),
            8006);
  win::test::clear_message_boxes();
  ASSERT_EQ(put(rm_make_id(1, picture), PIG_RECORD_TYPE, Bytes{1, 2, 3, 4, 5, 6}), 0);
  EXPECT_EQ(cv_walk_records(1, record_kind, nullptr), 5000);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(last_box().find("\"Picture\" (IconID=" + std::to_string(display) + ")"), std::string::npos)
      << last_box();
  EXPECT_TRUE(conv_take_failure_told());
  // A directory word naming a record the file does not hold: 8006.
  nd_set_index_slot(1, 20, 60000);
  EXPECT_EQ(cv_walk_records(1, cv_convert_record, nullptr), 8006);
  nd_set_index_slot(1, 20, 0);
  nd_file_set_changed(1, false);
}

// A piece of version 15 whose records lost their types: opened, every record
// has the type of its kind again and still holds what it held.
TEST_F(ConvertTest, AnOlderPiecesRecordsGetTheTypesOfTheirKinds) {
  uint16_t picture = 0, bitmap = 0;
  IconId sound = 0;
  const Bytes data(7000, 6);
  make_older("typed.q5p", 15, false, [&] {
    const IconId display = add(ND_DISPLAY, "Picture");
    std::tie(picture, bitmap) = picture_with_bitmap_record();
    nd_set_attr(display, ND_ATTR_GRAPHICS_RECORD, picture);
    sound = add(ND_SOUND, "Chime");
    Bytes header(50, 0);
    ChunkList list = sound_list(header, data, 3500);
    chunk_list_set_owner(list, sound);
    ASSERT_EQ(nd_chunks_put(list, 1), 0);
    list = nd_chunks_get(sound);
    std::vector<RecordId> untyped = {rm_make_id(1, picture), rm_make_id(1, bitmap)};
    for (int i = 1; i <= chunk_list_count(list); ++i) untyped.push_back(chunk_record_id(list, i));
    chunk_list_free(list);
    for (RecordId id : untyped) {
      const RecordRequest any{1, RM_TYPE_ANY, id};
      ASSERT_EQ(rm_set_record_type(&any, 0), 0);
    }
  });
  g_choices = {win_path("typed new.q5p")};
  ASSERT_EQ(open_path(win_path("typed.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(type_of(rm_make_id(1, picture)), 52);
  EXPECT_EQ(type_of(rm_make_id(1, bitmap)), 53);
  const Chunks c = chunks_of(sound);
  EXPECT_EQ(c.types, (std::vector<int16_t>{54, 55, 55}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), c.data.begin() + 50));
  win::HGLOBAL pic = rm_get_record(rm_make_id(1, picture));
  EXPECT_EQ(pig_check(pic), PIG_OK);
  rm_release_record(rm_make_id(1, picture), 0);
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("typed new.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(type_of(rm_make_id(1, bitmap)), 53);
}

// A piece of version 12 with a button whose state sound has the older
// header: opened, the header is in the current form with its rate as a
// double, and the sound is cut again into chunks of 4096 bytes.
TEST_F(ConvertTest, ButtonStateSoundsGetTheCurrentHeaderAndChunksOf4096Bytes) {
  Bytes data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  ButtonId button = 0;
  make_older("buttons.q5p", 12, false, [&] {
    ChunkList list = sound_list(old_sound_header(10000), data, 3000);
    button = button_with_sound(list, 0);
    chunk_list_free(list);
    ASSERT_NE(button, 0u);
  });
  g_choices = {win_path("buttons new.q5p")};
  ASSERT_EQ(open_path(win_path("buttons.q5p").c_str()), 1) << last_box();
  // Our writer numbers buttons as files do now; the version-23 step raises
  // every number as it does the 39 and up of old files.
  button += 61;
  ChunkList list = state_sound(button);
  ASSERT_NE(list, nullptr);
  std::vector<uint32_t> sizes;
  for (int i = 1; i <= chunk_list_count(list); ++i) sizes.push_back(chunk_record_size(list, i));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{48, 4096, 4096, 1808}));
  uint32_t total = 0;
  win::HGLOBAL all = chunk_list_read_all(list, 1, &total);
  ASSERT_EQ(total, 48u + 10000u);
  const auto* p = static_cast<const uint8_t*>(mem_lock(all));
  double rate = 0;
  std::memcpy(&rate, p + 28, 8);
  EXPECT_EQ(rate, 22050.0);
  EXPECT_EQ(le_get32(p + 2), 4096u) << "the header's chunk size";
  EXPECT_EQ(le_get32(p + 6), 10000u);
  EXPECT_EQ(le_get16(p + 36), 1u) << "block alignment two bytes lower";
  EXPECT_EQ(le_get32(p + 38), 22050u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), p + 48));
  mem_unlock(all);
  mem_free(all);
  ButtonInfo info{};
  ASSERT_TRUE(btn_read_file_info(1, btn_id_number(button), &info));
  EXPECT_EQ(btn_info_sound_sum(&info, 0), chunk_list_checksum(list));
  chunk_list_free(list);

  // A state header shorter than the older form's 50 bytes stops the
  // conversion; the author's file is as it was.
  cl_close_current_piece(0);
  make_older("short.q5p", 12, false, [&] {
    ChunkList l = sound_list(Bytes(30, 0), data, 3000);
    button_with_sound(l, 0);
    chunk_list_free(l);
  });
  const Bytes before = file_bytes("short.q5p");
  g_choices = {win_path("short new.q5p")};
  win::test::clear_message_boxes();
  EXPECT_EQ(open_path(win_path("short.q5p").c_str()), 0);
  EXPECT_EQ(file_bytes("short.q5p"), before);
  EXPECT_FALSE(fs::exists(host("short new.q5p")));
}

TEST_F(ConvertTest, SndHeaderUpgradeMovesTheFieldsBehindTheRate) {
  Bytes old = old_sound_header(100);
  old[48] = 2;  // a format block of two bytes behind the header
  old.push_back(0xAB);
  old.push_back(0xCD);
  uint32_t made = 0;
  win::HGLOBAL h = snd_header_upgrade(old.data(), static_cast<uint32_t>(old.size()), &made);
  ASSERT_TRUE(h);
  EXPECT_EQ(made, 50u);
  const Bytes b = pig_test::bytes_of(h);
  mem_free(h);
  EXPECT_TRUE(std::equal(old.begin(), old.begin() + 28, b.begin()));
  double rate = 0;
  std::memcpy(&rate, b.data() + 28, 8);
  EXPECT_EQ(rate, 22050.0);
  EXPECT_EQ(b[46], 2);
  EXPECT_EQ(b[48], 0xAB);
  EXPECT_EQ(b[49], 0xCD);
  EXPECT_EQ(snd_header_upgrade(old.data(), 49, &made), nullptr);
  EXPECT_EQ(made, 0u);
}

TEST_F(ConvertTest, UserVariablesWithoutAValueGetTheInteger0) {
  int kept = 0, bare = 0;
  const uint8_t value[16] = {0, 1, 0, 0, 0, 0, 0, 0, 42};
  make_older("vars.q5p", 30, false, [&] {
    kept = ut_create_variable(nd_make_id(1, 0), "Score", nullptr, nullptr);
    bare = ut_create_variable(nd_make_id(1, 0), "Tries", nullptr, nullptr);
    const RecordId values = rm_make_id(1, nd_index_slot(1, UT_IX_VALUES));
    ASSERT_EQ(fg_put_block(values, UT_TYPE_VALUES, static_cast<int16_t>(kept), value, 16), 0);
    ASSERT_EQ(fg_delete_block(values, static_cast<int16_t>(bare)), 0);
  });
  g_choices = {win_path("vars new.q5p")};
  ASSERT_EQ(open_path(win_path("vars.q5p").c_str()), 1) << last_box();
  const RecordId values = rm_make_id(1, nd_index_slot(1, UT_IX_VALUES));
  uint8_t got[16] = {};
  EXPECT_EQ(fg_get_block(values, static_cast<int16_t>(kept), got, 16), 16);
  EXPECT_EQ(std::memcmp(got, value, 16), 0);
  EXPECT_EQ(fg_get_len(values, static_cast<int16_t>(bare)), 2);
  EXPECT_EQ(fg_get_block(values, static_cast<int16_t>(bare), got, 16), 2);
  EXPECT_EQ(got[1], 1) << "the integer kind";
  // A file without a values record gets one; a damaged one is left alone.
  nd_set_index_slot(1, UT_IX_VALUES, 0);
  EXPECT_EQ(q4_convert_variables(1), 0);
  EXPECT_NE(nd_index_slot(1, UT_IX_VALUES), 0u);
  EXPECT_EQ(fg_get_len(rm_make_id(1, nd_index_slot(1, UT_IX_VALUES)), static_cast<int16_t>(kept)), 2);
  ASSERT_EQ(put(rm_make_id(1, nd_index_slot(1, UT_IX_VALUES)), UT_TYPE_VALUES, Bytes{7, 0, 40, 0}), 0);
  EXPECT_EQ(q4_convert_variables(1), 5000);
  EXPECT_EQ(q4_convert_variables(9), 8006);
  nd_file_set_changed(1, false);
}

}  // namespace

namespace {

// A library whose later icon shares the link name string of an earlier one
// (the layout of old files): the later icon gets a name of its own.
TEST_F(ConvertTest, LibraryIconsSharingALinkNameGetNamesOfTheirOwn) {
  CurrentPieceRecord record;
  record.path = path_of(win_path("shared.q5l"));
  record.file = 20;
  ASSERT_EQ(open_create_record_file(&record, 1), 0);
  ASSERT_TRUE(nd_file_is_library(20));
  const IconId root = nd_make_id(20, CLIB_ROOT_ICON);
  std::vector<IconId> icons;
  for (const char* name : {"Logo", "Map", "Intro"}) {
    IconId icon = nd_create_icon(20, ND_DISPLAY, name, 0);
    nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
    nd_set_alt_name(icon, name);
    icons.push_back(icon);
  }
  ASSERT_GE(nd_id_number(icons[0]), ND_FIRST_AUTHOR_ICON);
  auto entry = [](IconId icon) {
    return static_cast<uint8_t*>(mem_deref(nd_file_entry(20)->names)) + 4 * nd_id_number(icon);
  };
  // The third icon names the first one's string.
  le_put32(entry(icons[2]), (le_get32(entry(icons[0])) & ~0xFFu) | (le_get32(entry(icons[2])) & 0xFF));
  char name[64] = "";
  nd_get_alt_name(icons[2], name, sizeof name);
  ASSERT_STREQ(name, "Logo");
  conv_set_file_version(20, 9);
  g_ran.clear();
  ASSERT_EQ(conv_upgrade_file(20), 0);
  EXPECT_EQ(g_ran.front(), 10);
  EXPECT_EQ(std::count(g_ran.begin(), g_ran.end(), 27), 0) << "sprites are for pieces only";
  nd_get_alt_name(icons[0], name, sizeof name);
  EXPECT_STREQ(name, "Logo");
  nd_get_alt_name(icons[1], name, sizeof name);
  EXPECT_STREQ(name, "Map");
  nd_get_alt_name(icons[2], name, sizeof name);
  EXPECT_STRNE(name, "Logo");
  EXPECT_EQ(std::string(name).rfind("Logo", 0), 0u) << name;
  EXPECT_NE(le_get32(entry(icons[2])) >> 8, le_get32(entry(icons[0])) >> 8);
  // Renaming one no longer renames the other.
  nd_set_alt_name(icons[2], "Credits");
  nd_get_alt_name(icons[0], name, sizeof name);
  EXPECT_STREQ(name, "Logo");
  // A library without shared names needs nothing.
  conv_set_file_version(20, 9);
  g_ran.clear();
  ASSERT_EQ(conv_upgrade_file(20), 0);
  EXPECT_EQ(g_ran.front(), 11);
  nd_file_set_changed(20, false);
  cl_close_file_record(&record);
}

TEST_F(ConvertTest, FrameMoviesTakeTheirRateFromTheirIcons) {
  ASSERT_EQ(open_new_piece(win_path("rates.q5p").c_str()), 0);
  struct Case {
    const char* expression;  // null: none
    int rate;
  };
  const std::vector<Case> cases = {{"12", 12}, {nullptr, 15}, {"0", 15}, {"65536 + 7", 7}, {"24.9", 24}};
  std::vector<IconId> movies;
  for (const Case& c : cases) {
    const IconId movie = add(ND_MOVIE, "Frames");
    Bytes record(46, 0);
    le_put16(record.data() + 34, 30);
    record[45] = 0x77;
    ASSERT_EQ(nd_put_block(movie, 28, record.data(), 46), 0);
    if (c.expression) {
      ASSERT_EQ(ex_store_icon_expr(movie, 1016, c.expression, 0), 0);
    }
    movies.push_back(movie);
  }
  const IconId driver = add(ND_MOVIE, "Driver");  // no frame movie record
  ASSERT_EQ(ex_store_icon_expr(driver, 1016, "9", 0), 0);
  EXPECT_EQ(cv_movie_rate(0), 15);
  conv_set_file_version(1, 25);
  ASSERT_EQ(conv_upgrade_file(1), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].expression ? cases[i].expression : "none");
    uint8_t record[46] = {};
    ASSERT_EQ(nd_get_block(movies[i], 28, record, 46), 46);
    EXPECT_EQ(le_get16(record + 34), cases[i].rate);
    EXPECT_EQ(record[45], 0x77);
  }
  EXPECT_EQ(nd_get_len(driver, 28), 0);
  nd_file_set_changed(1, false);
}

}  // namespace

namespace {

// The root's two flags of old files, kept in blocks of their own, become
// bits of its header; a block of another size stays.
TEST_F(ConvertTest, TheRootsOldFlagBlocksBecomeBitsOfItsHeader) {
  ASSERT_EQ(open_new_piece(win_path("root.q5p").c_str()), 0);
  struct Case {
    Bytes b71, b72;
    int a71, a72;
    bool kept72;
  };
  const std::vector<Case> cases = {
      {{1, 0}, {0, 0}, 1, 0, false},
      {{0, 0}, {2, 0, 0, 0}, 0, 1, false},
      {{}, {1, 2, 3, 4, 5, 6}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a71 * 10 + c.a72);
    nd_set_attr(root(), 0x020A0780, 0);
    nd_set_attr(root(), 0x020A0640, 0);
    nd_delete_block(root(), 72);
    if (!c.b71.empty()) {
      ASSERT_EQ(nd_put_block(root(), 71, c.b71.data(), static_cast<uint16_t>(c.b71.size())), 0);
    }
    ASSERT_EQ(nd_put_block(root(), 72, c.b72.data(), static_cast<uint16_t>(c.b72.size())), 0);
    conv_set_file_version(1, 10);
    ASSERT_EQ(conv_upgrade_file(1), 0);
    EXPECT_EQ(nd_get_attr(root(), 0x020A0780), c.a71);
    EXPECT_EQ(nd_get_attr(root(), 0x020A0640), c.a72);
    EXPECT_EQ(nd_get_len(root(), 71), 0);
    EXPECT_EQ(nd_get_len(root(), 72), c.kept72 ? 6 : 0);
  }
  nd_file_set_changed(1, false);
}

}  // namespace

namespace {

// Custom buttons of old files were numbered from 39: they, the default
// button and the buttons of button responses are numbered from 100 now;
// the program's resource buttons become standard ones.
TEST_F(ConvertTest, OldButtonNumbersAndResourceButtonsAreBroughtUpToDate) {
  ASSERT_EQ(open_new_piece(win_path("numbers.q5p").c_str()), 0);
  const RecordId list = btn_list_get_or_create(1), infos = btn_info_list_get_or_create(1);
  ASSERT_NE(list, 0u);
  ASSERT_NE(infos, 0u);
  win::HGLOBAL h = btn_new_record(1);
  ButtonRecord custom = *static_cast<ButtonRecord*>(mem_deref(h));
  mem_free(h);
  custom.width = 40;
  custom.height = 20;
  ButtonRecord resource = custom;
  resource.flags = BTN_STRIP | BTN_CUSTOM;
  resource.source = 228;
  ButtonInfo info{};
  btn_info_set_name(&info, "Next");
  const uint8_t base[4] = {6, 0, 41, 0};
  ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, BTN_BASE_TAG, base, 4), 0);
  ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, 39, &custom, sizeof custom), 0);
  ASSERT_EQ(fg_put_block(list, BTN_LIST_TYPE, 40, &resource, sizeof resource), 0);
  ASSERT_EQ(fg_put_block(infos, BTN_INFO_TYPE, 39, &info, sizeof info), 0);
  const uint8_t fallback[4] = {39, 0, 0, 0};
  ASSERT_EQ(nd_put_block(root(), BTN_DEFAULT_TAG, fallback, 4), 0);
  const IconId quiz = add(ND_INTERACTION, "Quiz");
  IconId press = nd_create_icon(1, ND_MAP, "Press", 0);
  nd_link_at(press, quiz, ND_LIST_MAIN, 1);
  ASSERT_EQ(ans_set_type(press, ANS_BUTTON_RESPONSE), 0);
  nd_set_attr(press, ANS_BUTTON, 40);
  IconId standard = nd_create_icon(1, ND_MAP, "Standard", 0);
  nd_link_at(standard, quiz, ND_LIST_MAIN, 2);
  ASSERT_EQ(ans_set_type(standard, ANS_BUTTON_RESPONSE), 0);
  nd_set_attr(standard, ANS_BUTTON, 7);

  conv_set_file_version(1, 22);
  ASSERT_EQ(conv_upgrade_file(1), 0);
  uint16_t numbers[8] = {};
  ASSERT_EQ(btn_list_numbers(1, numbers, 8), 2);
  EXPECT_EQ(numbers[0], 100);
  EXPECT_EQ(numbers[1], 101);
  uint8_t now[4] = {};
  fg_get_block(list, BTN_BASE_TAG, now, 4);
  EXPECT_EQ(le_get16(now + 2), 102) << "the next free number";
  ButtonInfo got{};
  ASSERT_TRUE(btn_read_file_info(1, 100, &got));
  EXPECT_STREQ(btn_info_name(&got), "Next");
  ButtonRecord r{};
  ASSERT_TRUE(btn_read_file_record(1, 100, &r));
  EXPECT_EQ(r.width, 40);
  ASSERT_TRUE(btn_read_file_record(1, 101, &r));
  EXPECT_EQ(r.flags, BTN_STANDARD | BTN_CUSTOM);
  EXPECT_EQ(r.source, 10) << "resource 228 is the standard button 10";
  nd_get_block(root(), BTN_DEFAULT_TAG, now, 4);
  EXPECT_EQ(le_get16(now), 100);
  EXPECT_EQ(nd_get_attr(press, ANS_BUTTON), 101);
  EXPECT_EQ(nd_get_attr(standard, ANS_BUTTON), 7) << "standard buttons keep their numbers";
  // A damaged list stops the step with both lists as they were.
  ASSERT_EQ(put(list, BTN_LIST_TYPE, Bytes{100, 0, 90, 0}), 0);
  conv_set_file_version(1, 22);
  EXPECT_EQ(conv_upgrade_file(1), 5000);
  EXPECT_TRUE(btn_read_file_info(1, 100, &got));
  EXPECT_EQ(conv_file_version(1), 22);
  nd_file_set_changed(1, false);
}

}  // namespace

namespace {

// A picture of one text object whose record's word at 74 is `flag`.
Bytes text_picture(uint16_t flag) {
  Bytes record = pig_test::stored_text(win::RECT{0, 0, 100, 20}, 0, 0, 0, "Hello");
  le_put16(record.data() + 74, flag);
  Bytes item;
  pig_test::add16(item, PIG_TEXT);
  pig_test::add32(item, static_cast<int64_t>(14 + record.size()));
  pig_test::add_rect(item, 0, 0, 100, 20);
  item.insert(item.end(), record.begin(), record.end());
  return pig_test::picture({item});
}

// A piece of the earlier layout: its interactions lose their old flag, the
// text objects of pictures and interactions their word at 74, and the root
// is marked as converted; the original file is as it was.
TEST_F(ConvertTest, AnEarlierLayoutPiecesIconsAreConverted) {
  IconId quiz = 0, display = 0;
  uint16_t picture = 0;
  make_older("old4.q4p", 10, true, [&] {
    quiz = add(ND_INTERACTION, "Quiz");
    nd_set_attr(quiz, 0x02080001, 1);
    ASSERT_EQ(nd_get_attr(quiz, 0x02080001), 1);
    Bytes text(80, 0);
    le_put16(text.data() + 74, 0x1234);
    text[10] = 9;
    ASSERT_EQ(nd_put_block(quiz, 17, text.data(), 80), 0);
    display = add(ND_DISPLAY, "Words");
    const Bytes pic = text_picture(5);
    picture = rm_free_record_number(rm_make_id(1, 2));
    ASSERT_EQ(put(rm_make_id(1, picture), PIG_RECORD_TYPE, pic), 0);
    nd_set_attr(display, ND_ATTR_GRAPHICS_RECORD, picture);
  });
  const Bytes before = file_bytes("old4.q4p");
  g_choices = {win_path("old4.q5p")};
  ASSERT_EQ(open_path(win_path("old4.q4p").c_str()), 1) << last_box();
  EXPECT_EQ(nd_get_attr(quiz, 0x02080001), 0);
  EXPECT_EQ(nd_get_attr(root(), 0x020A0102), 1);
  uint8_t text[80] = {};
  ASSERT_EQ(nd_get_block(quiz, 17, text, 80), 80);
  EXPECT_EQ(le_get16(text + 74), 0);
  EXPECT_EQ(text[10], 9);
  win::HGLOBAL h = rm_get_record(rm_make_id(1, picture));
  ASSERT_TRUE(h);
  const Bytes now = pig_test::bytes_of(h);
  rm_release_record(rm_make_id(1, picture), 0);
  EXPECT_EQ(now, text_picture(0));
  cl_close_current_piece(0);
  EXPECT_EQ(file_bytes("old4.q4p"), before);
  // A piece of the current layout keeps its text objects' words.
  make_older("now.q5p", 20, false, [&] {
    display = add(ND_DISPLAY, "Words");
    picture = rm_free_record_number(rm_make_id(1, 2));
    ASSERT_EQ(put(rm_make_id(1, picture), PIG_RECORD_TYPE, text_picture(5)), 0);
    nd_set_attr(display, ND_ATTR_GRAPHICS_RECORD, picture);
  });
  g_choices = {win_path("now new.q5p")};
  ASSERT_EQ(open_path(win_path("now.q5p").c_str()), 1) << last_box();
  h = rm_get_record(rm_make_id(1, picture));
  ASSERT_TRUE(h);
  EXPECT_EQ(pig_test::bytes_of(h), text_picture(5));
  rm_release_record(rm_make_id(1, picture), 0);
}

}  // namespace

namespace {

int g_press = 0;
std::string g_dialog_text;
int32_t scripted_options(int event, DialogEvent* record) {
  const int32_t r = ucd_convert_options_proc(event, record);
  if (event == DLGE_OPENED) {
    char text[512] = "";
    dlg_get_item_text(record->window, 6, text, sizeof text);
    g_dialog_text = text;
    win::PostMessageA(record->window, win::WM_COMMAND,
                      win::MAKEWPARAM(static_cast<win::WORD>(g_press), win::BN_CLICKED),
                      static_cast<win::LPARAM>(win::GetDlgItem(record->window, g_press).v));
    // Should the button not end the dialog, Cancel does, and the answer shows it.
    win::PostMessageA(record->window, win::WM_COMMAND, win::MAKEWPARAM(win::IDCANCEL, win::BN_CLICKED), 0);
  }
  return r;
}

// Each of the five buttons ends the dialog with its own number, kept as the
// last answer; the text names the function and its library as they are.
TEST_F(ConvertTest, TheUcdConversionOptionsDialogAnswersItsButton) {
  ASSERT_EQ(dlg_init(), 1);
  win::SetActiveWindow(wnd_main_window());
  win::test::clear_message_boxes();
  for (int button :
       {UCD_OPTION_CHANGE, UCD_OPTION_CANCEL, UCD_OPTION_CHANGE_ALL, UCD_OPTION_SKIP, UCD_OPTION_SKIP_ALL}) {
    SCOPED_TRACE(button);
    g_press = button;
    g_dialog_text.clear();
    dlg_set_handler(UCD_OPTIONS_DIALOG, scripted_options);
    EXPECT_EQ(dlg_run_modal(UCD_OPTIONS_DIALOG, 0, nullptr, 0), button) << last_box();
    EXPECT_EQ(ucd_convert_options_last(), button);
  }
  g_press = UCD_OPTION_SKIP;
  // Through the asking call, with a name that looks like a format.
  dlg_set_handler(UCD_OPTIONS_DIALOG, scripted_options);
  struct Restore {
    ~Restore() { dlg_set_handler(UCD_OPTIONS_DIALOG, ucd_convert_options_proc); }
  } restore;
  EXPECT_EQ(ucd_ask_convert_options("Get%sTick", "user.exe"), UCD_OPTION_SKIP);
  EXPECT_EQ(g_dialog_text,
            "You have loaded the exported system function: Get%sTick() from user.exe. You may choose to "
            "substitute with the appropriate system shadow UCD to replace this reference.");
  dlg_shutdown();
}

}  // namespace

namespace {

std::string g_held;  // the file another running copy holds open
win::LRESULT other_copy(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_USER + 12) {
    char name[512] = "";
    win::GlobalGetAtomNameA(static_cast<win::ATOM>(wp), name, sizeof name);
    return g_held == name ? 1 : 2;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

// A chosen file that another running copy holds open is not replaced, even
// when the author agrees: the conversion stops with 32 and both files stay.
TEST_F(ConvertTest, AFileAnotherCopyHoldsOpenIsNotReplaced) {
  make_older("source.q5p", 19, false);
  write_file("held.q5p", Bytes{'h', 'e', 'l', 'd'});
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = other_copy;
  wc.lpszClassName = "QNVMainClass";
  win::RegisterClassA(&wc);
  const win::HWND other = win::CreateWindowExA(0, "QNVMainClass", "other", 0, 0, 0, 10, 10, win::HWND(),
                                               win::HMENU(), win::HINSTANCE(), nullptr);
  g_held = win_path("held.q5p");
  const Bytes before = file_bytes("source.q5p");
  const std::vector<std::string> was = files();
  FilePath* old_path = path_of(win_path("source.q5p"));
  FilePath* made = nullptr;
  int report = 0;
  g_choices = {win_path("held.q5p")};
  win::test::answer_message_boxes({1});
  EXPECT_EQ(q4_convert_file(old_path, Q4_PIECE, 1, &made, &report), 32);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(file_bytes("held.q5p"), (Bytes{'h', 'e', 'l', 'd'}));
  EXPECT_EQ(file_bytes("source.q5p"), before);
  EXPECT_EQ(files(), was);
  // Once it is no longer held, it is replaced.
  g_held.clear();
  g_choices = {win_path("held.q5p")};
  win::test::answer_message_boxes({1});
  EXPECT_EQ(q4_convert_file(old_path, Q4_PIECE, 1, &made, &report), 0);
  EXPECT_NE(file_bytes("held.q5p"), (Bytes{'h', 'e', 'l', 'd'}));
  fsp_free(made);
  fsp_free(old_path);
  win::DestroyWindow(other);
}

}  // namespace

namespace {

// The engine's run of a piece, by idle steps as the message loop gives
// them, as its trace and the values it leaves.
struct PieceRun {
  std::vector<std::string> trace;
  std::string total;
};
PieceRun run_piece(const std::string& records) {
  PieceRun out;
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ConvertTestStage";
  win::RegisterClassA(&wc);
  win::HWND stage = win::CreateWindowExA(0, "ConvertTestStage", "", win::WS_OVERLAPPED, 0, 0, 320, 240,
                                         nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(task_init(), 1);
  EXPECT_EQ(exk_key_queue_init(), 1);
  scr_attach_window(stage);
  ex_install_hooks();
  ex_set_running_file(1);
  ex_set_trace([](const char* line, void* user) { static_cast<PieceRun*>(user)->trace.push_back(line); },
               &out);
  EXPECT_EQ(ex_start_records(records.c_str()), 0);
  for (int i = 0; i < 2000 && !ex_kernel_ended(); ++i) ex_tick();
  EXPECT_TRUE(ex_kernel_ended());
  const int number = ut_find_user_variable(nd_make_id(1, 0), "Total");
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(nd_make_id(1, 1), number, 0, &v);
  out.total = ev_value_as_text(&v);
  ev_free_value(&v);
  ex_stop();
  ex_set_trace(nullptr, nullptr);
  ex_forget_running_values();
  ex_forget_stored_variables();
  task_free_all();
  exk_key_queue_free();
  scr_reset_for_test();
  win::DestroyWindow(stage);
  return out;
}

struct ConvertRunTest : ConvertTest {
  void SetUp() override {
    // The expression language's tables live for the whole run, made before
    // the fixture counts memory blocks.
    static const bool made = [] {
      sd_init();
      list_tables_init();
      sysfunc_table_init();
      sysvar_table_init();
      // The names of old path lists, which grow the dictionary once.
      for (const char* name : {"win16", "win32", "mac"}) symdict_intern(name, 1);
      sysfunc_lookup("TestPlatform");  // its name index is made on first use
      return true;
    }();
    (void)made;
    ConvertTest::SetUp();
  }
};

// A piece of each earlier version (and of the earlier layout) converted on
// open runs, by idle steps, as the same piece made new: the same trace and
// the same result.
TEST_F(ConvertRunTest, AConvertedPieceRunsAsTheSamePieceMadeNew) {
  // The display as each version's author made it: its initial positioning
  // 0 before version 22, 5 since.
  int16_t positioning = 0;
  const auto shape = [&] {
    ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "Total", nullptr, nullptr), 0);
    ASSERT_EQ(ex_store_attached_calc(add(ND_CALC, "Start"), "Total := 2"), 0);
    const IconId shown = add(ND_DISPLAY, "Shown");
    nd_set_attr(shown, 5, positioning);
    const uint16_t picture = rm_free_record_number(rm_make_id(1, 2));
    ASSERT_EQ(put(rm_make_id(1, picture), PIG_RECORD_TYPE, text_picture(0)), 0);
    nd_set_attr(shown, ND_ATTR_GRAPHICS_RECORD, picture);
    ASSERT_EQ(ex_store_attached_calc(add(ND_CALC, "More"), "Total := Total * 10 + 3"), 0);
  };
  ASSERT_EQ(open_new_piece(win_path("made new.q5p").c_str()), 0);
  positioning = 5;
  shape();
  const PieceRun made = run_piece(win_path("new.rec"));
  cl_close_current_piece(0);
  EXPECT_EQ(made.total, "23");
  EXPECT_FALSE(made.trace.empty());
  struct Case {
    int version;
    bool old_header;
  };
  for (const Case c : {Case{10, true}, Case{10, false}, Case{13, false}, Case{15, false}, Case{19, false},
                       Case{31, false}}) {
    const std::string name = "run" + std::to_string(c.version) + (c.old_header ? "old" : "");
    SCOPED_TRACE(name);
    positioning = c.version < 22 ? 0 : 5;
    make_older(name + ".q4p", c.version, c.old_header, shape);
    g_choices = {win_path(name + ".q5p")};
    ASSERT_EQ(open_path(win_path(name + ".q4p").c_str()), 1) << last_box();
    ASSERT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
    const PieceRun converted = run_piece(win_path(name + ".rec"));
    cl_close_current_piece(0);
    EXPECT_EQ(converted.total, "23");
    EXPECT_EQ(converted.trace, made.trace);
  }
}

}  // namespace

namespace {

// A library of an earlier version: one display icon "Alpha" with the link
// name "alpha", made now and stored with that version (and, for the earlier
// layout, the earlier signature block).
void make_older_library(LibrariesTest& t, const std::string& name, int version, bool old_header) {
  CurrentPieceRecord record;
  record.path = LibrariesTest::path_of(t.win_path(name));
  record.file = 20;
  ASSERT_EQ(open_create_record_file(&record, 1), 0);
  IconId icon = nd_create_icon(20, ND_DISPLAY, "Alpha", 0);
  nd_link_at(icon, nd_make_id(20, CLIB_ROOT_ICON), ND_LIST_MAIN, 1);
  nd_set_alt_name(icon, "alpha");
  nd_set_attr(icon, 5, 0);
  conv_set_file_version(20, version);
  ASSERT_EQ(nd_file_save(20, 0), 0);
  cl_close_file_record(&record);
  if (old_header) {
    ASSERT_EQ(t.open(2, name, RM_OPEN_WRITE, RM_SIG_LIBRARY), 0);
    RmFileHandle handle = rm_file_handle(2);
    int32_t at = 0;
    ASSERT_EQ(ut_record_file_header_v4(1, &handle, &at, RM_SIG_LIBRARY, nullptr), 0);
    ASSERT_EQ(rm_close_file(2), 0);
  }
}

}  // namespace

// A library of an earlier version opened for a piece is converted into a
// new file as a piece is; the piece names the copy from then on and the
// author's library is left as it was.
TEST_F(ConvertTest, AnOlderLibraryOpensAsAConvertedCopyThatThePieceThenNames) {
  for (bool old_header : {false, true}) {
    SCOPED_TRACE(old_header ? "earlier layout" : "version 19");
    fs::remove(host("A.q5l"));
    fs::remove(host("A new.q5l"));
    fs::remove(host("P.q5p"));
    make_older_library(*this, "A.q5l", old_header ? 10 : 19, old_header);
    const Bytes before = file_bytes("A.q5l");
    ASSERT_EQ(open_new_piece(win_path("P.q5p").c_str()), 0);
    g_proposed.clear();
    g_choices = {win_path("A new.q5l")};
    win::test::clear_message_boxes();
    const int a = open_library("A.q5l");
    ASSERT_TRUE(cl_open_file_id(a)) << last_box();
    EXPECT_EQ(g_proposed, (std::vector<std::string>{win_path("A (converted).q5l")}));
    EXPECT_EQ(conv_file_version(cl_open_file_id(a)), CONV_CURRENT_VERSION);
    EXPECT_TRUE(nd_file_is_library(cl_open_file_id(a)));
    char path[FSP_BUFFER] = "";
    fsp_get_text(clib_library_path(a), path, sizeof path);
    EXPECT_EQ(std::string(path), win_path("A new.q5l"));
    const IconId alpha = library_icon(a, "Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(nd_get_attr(alpha, 5), 5) << "the version steps ran on the copy";
    EXPECT_TRUE(nd_file_is_changed(1)) << "the piece's reference changed";
    linked_icon("x", a, alpha);
    save_and_close();
    EXPECT_EQ(file_bytes("A.q5l"), before);
    // The piece opens its converted library again, asking nothing.
    ASSERT_EQ(open_path(win_path("P.q5p").c_str()), 1) << last_box();
    EXPECT_EQ(g_proposed.size(), 1u);
    EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
    cl_close_current_piece(0);
  }
}

// Turning down the conversion of a piece's older library leaves its links
// broken without asking where the library is, and makes no file.
TEST_F(ConvertTest, CancellingALibrarysConversionDoesNotAskWhereItIs) {
  make_library("B.q5l", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.q5p").c_str()), 0);
  const int b = open_library("B.q5l");
  linked_icon("x", b, library_icon(b, "Alpha"));
  save_and_close();
  fs::remove(host("B.q5l"));
  make_older_library(*this, "B.q5l", 19, false);
  const std::vector<std::string> had = files();
  int dialogs = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    win::HWND d = win::GetActiveWindow();
    if (d && d != main_) {
      ++dialogs;
      win::test::key_press(win::VK_ESCAPE);
    }
    return true;
  });
  g_choices.clear();
  ASSERT_EQ(open_path(win_path("P.q5p").c_str()), 1) << last_box();
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(g_proposed.size(), 1u) << "the conversion was offered";
  EXPECT_EQ(dialogs, 0) << "no Find Library after the author's Cancel";
  EXPECT_EQ(cl_library_link_state(piece_child(1)), -1);
  EXPECT_TRUE(cl_entry_has_flag(clib_link_entry(1, nd_library_link(piece_child(1))), CL_DECLINED));
  cl_close_current_piece(0);
  EXPECT_EQ(files(), had);
}

// A piece whose links point into a library that is now of an earlier
// version: once the library is converted the links resolve in the copy,
// and the piece saved and opened again still finds them there.
TEST_F(ConvertTest, APiecesLinksResolveInItsConvertedLibrary) {
  make_library("L.q5l", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.q5p").c_str()), 0);
  const int l = open_library("L.q5l");
  linked_icon("x", l, library_icon(l, "Alpha"));
  save_and_close();
  fs::remove(host("L.q5l"));
  make_older_library(*this, "L.q5l", 19, false);
  const Bytes before = file_bytes("L.q5l");
  g_proposed.clear();
  g_choices = {win_path("L new.q5l")};
  ASSERT_EQ(open_path(win_path("P.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(g_proposed.size(), 1u) << "the conversion was offered";
  EXPECT_EQ(cl_library_link_state(piece_child(1)), 1) << last_box();
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
  save_and_close();
  EXPECT_EQ(file_bytes("L.q5l"), before);
  ASSERT_EQ(open_path(win_path("P.q5p").c_str()), 1) << last_box();
  EXPECT_EQ(g_proposed.size(), 1u) << "the copy is not converted again";
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
  cl_close_current_piece(0);
}

// A library conversion that fails or is cancelled part way leaves the
// piece as it was: its links broken but kept, the piece not changed, the
// author's library untouched and no copy left behind.
TEST_F(ConvertTest, ALibraryConversionStoppedPartWayLeavesThePieceAsItWas) {
  make_library("M.q5l", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.q5p").c_str()), 0);
  const int m = open_library("M.q5l");
  linked_icon("x", m, library_icon(m, "Alpha"));
  save_and_close();
  fs::remove(host("M.q5l"));
  make_older_library(*this, "M.q5l", 19, false);
  const Bytes library = file_bytes("M.q5l"), piece = file_bytes("P.q5p");
  const std::vector<std::string> had = files();
  for (int error : {8, CONV_ERR_CANCELLED}) {
    SCOPED_TRACE(error);
    g_ran.clear();
    g_fail_at = 22;
    g_fail_with = error;
    g_choices = {win_path("M new.q5l")};
    win::test::set_idle_hook([&](win::WPARAM*) {
      win::HWND d = win::GetActiveWindow();
      if (d && d != main_) win::test::key_press(win::VK_ESCAPE);  // Find Library
      return true;
    });
    ASSERT_EQ(open_path(win_path("P.q5p").c_str()), 1) << last_box();
    win::test::set_idle_hook(nullptr);
    EXPECT_NE(std::find(g_ran.begin(), g_ran.end(), 22), g_ran.end()) << "the steps ran up to the stop";
    EXPECT_EQ(cl_library_link_state(piece_child(1)), -1);
    EXPECT_FALSE(nd_file_is_changed(1));
    cl_close_current_piece(0);
    EXPECT_EQ(files(), had);
    EXPECT_EQ(file_bytes("M.q5l"), library);
    EXPECT_EQ(file_bytes("P.q5p"), piece);
  }
}

// Our writer's pieces of each earlier version (and of the earlier layout)
// opened through the open flow: each copy reaches the current version with
// just the changes of the steps above its own version, and each original
// stays as it was.
TEST_F(ConvertTest, PiecesOfEachEarlierVersionOpenWithTheChangesOfTheirSteps) {
  struct Case {
    int version;
    bool old_header;
  };
  const std::vector<Case> cases = {{10, true},  {10, false}, {13, false},
                                   {15, false}, {19, false}, {31, false}};
  Bytes data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  const char old_path[] = "C:\\Sounds\\chime.wav";
  for (const Case& c : cases) {
    const std::string name = "v" + std::to_string(c.version) + (c.old_header ? "old" : "");
    SCOPED_TRACE(name);
    IconId display = 0, sprite = 0, sound = 0;
    make_older(name + ".q4p", c.version, c.old_header, [&] {
      nd_set_attr(root(), 0x020004F0, 9);
      const uint8_t fallback[2] = {40, 0};
      ASSERT_EQ(nd_put_block(root(), BTN_DEFAULT_TAG, fallback, 2), 0);
      display = add(ND_DISPLAY, "Title");
      nd_set_attr(display, 5, 0);
      sprite = add(ND_SPRITE, "Ball");
      sound = add(ND_SOUND, "Chime");
      ASSERT_EQ(nd_put_block(sound, 18, old_path, sizeof old_path), 0);
      win::HGLOBAL h = block_of(data);
      ASSERT_EQ(nd_chunks_store_data(sound, Q4_SOUND_DATA, h, 0, 10000, 3000, 1, 1), 1);
      mem_free(h);
      put_function_record(UCD_TYPE_NAME, entry_list(1, text_bytes("Beep")));
      put_function_record(UCD_TYPE_HELP, entry_list(1, Bytes{'H', 'e', 'l', 'p'}));  // no end
    });
    const Bytes before = file_bytes(name + ".q4p");
    g_choices = {win_path(name + ".q5p")};
    win::test::clear_message_boxes();
    ASSERT_EQ(open_path(win_path(name + ".q4p").c_str()), 1) << last_box();
    EXPECT_EQ(conv_file_version(1), CONV_CURRENT_VERSION);
    const int v = c.version;
    EXPECT_EQ(nd_get_attr(root(), 0x020004F0), v < 20 ? 8 : 9) << "screen code";
    uint8_t fallback[2] = {};
    nd_get_block(root(), BTN_DEFAULT_TAG, fallback, 2);
    EXPECT_EQ(le_get16(fallback), v < 23 ? 101 : 40) << "default button";
    EXPECT_EQ(nd_get_attr(display, 5), v < 22 ? 5 : 0) << "initial positioning";
    EXPECT_EQ(nd_get_attr(sprite, 0x02070470), v < 27 ? 4 : 0) << "sprite mode";
    EXPECT_EQ(nd_get_len(sound, 18) == 0, v < 19) << "old sound path";
    EXPECT_EQ(nd_get_len(sound, 1700) > 0, v < 19) << "sound path as an expression";
    const Chunks chunks = chunks_of(sound);
    const std::vector<uint32_t> cut = {4096, 4096, 1808}, kept = {3000, 3000, 3000, 1000};
    EXPECT_EQ(chunks.sizes, v < 30 ? cut : kept);
    EXPECT_EQ(chunks.data, data);
    EXPECT_EQ(nd_index_slot(1, UCD_TYPE_HELP) == 0, v < 15) << "damaged function record";
    EXPECT_NE(nd_index_slot(1, UCD_TYPE_NAME), 0u);
    EXPECT_EQ(last_box().find("help texts") != std::string::npos, v < 15) << last_box();
    cl_close_current_piece(0);
    EXPECT_EQ(file_bytes(name + ".q4p"), before);
    // The copy reads the same once saved and opened again.
    g_proposed.clear();
    ASSERT_EQ(open_path(win_path(name + ".q5p").c_str()), 1) << last_box();
    EXPECT_TRUE(g_proposed.empty());
    EXPECT_EQ(chunks_of(sound).data, data);
    EXPECT_EQ(nd_get_attr(display, 5), v < 22 ? 5 : 0);
    cl_close_current_piece(0);
  }
}

namespace {

// An old path block as the earlier versions kept it: a property list of
// the 16-bit Windows, the 32-bit Windows and the Macintosh path, stored as
// the engine stores a list value.
Bytes old_paths_block(const std::vector<ExprValue>& values) {
  ExprValue props;
  ev_init_value(&props);
  EXPECT_NE(list_new_object(VK_PROPLIST, 0, &props), nullptr);
  static constexpr const char* kNames[] = {"win16", "win32", "mac"};
  for (size_t i = 0; i < values.size(); ++i) {
    ExprValue name;
    ev_set_symbol(static_cast<int32_t>(symdict_intern(kNames[i % 3], 1)), &name);
    EXPECT_EQ(list_prop_append(&props, &name, &values[i]), 0);
  }
  uint32_t length = 0;
  win::HGLOBAL h = list_save_block(&props, &length);
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  Bytes b(p, p + length);
  mem_unlock(h);
  mem_free(h);
  ev_free_value(&props);
  return b;
}
ExprValue text_value(const char* s) {
  ExprValue v;
  ev_init_value(&v);
  ev_set_string(&v, s);
  return v;
}
std::string expression_text(IconId icon, int16_t tag) {
  win::HGLOBAL code = nd_get_hand(icon, tag);
  if (!code) return "";
  win::HGLOBAL text = ev_code_to_text(icon, code);
  mem_free(code);
  if (!text) return "?";
  std::string out = static_cast<const char*>(mem_lock(text));
  mem_unlock(text);
  mem_free(text);
  return out;
}

}  // namespace

// Driver movies of earlier versions: the three old paths become one
// expression of the movie's file; a block that does not read back as such
// a list is kept, the movie left linked, and the author told which.
TEST_F(ConvertRunTest, DriverMoviesOldPathsBecomeAnExpression) {
  struct Case {
    const char* what;
    Bytes block;
    const char* expression;  // null: the block is kept
    bool linked;
  };
  ExprValue a = text_value("m16.avi"), b = text_value("m32.avi"), c = text_value("Movies:m"),
            same = text_value("m.avi"), empty = text_value("");
  ExprValue number;
  ev_set_integer(7, &number);
  const std::vector<Case> cases = {
      {"three paths", old_paths_block({a, b, c}), "TestPlatform(\"Movies:m\", \"m32.avi\", \"m16.avi\")",
       true},
      {"one path thrice", old_paths_block({same, same, same}), "\"m.avi\"", true},
      {"no paths", old_paths_block({empty, empty, empty}), "", false},
      {"only the 32-bit path", old_paths_block({empty, b}), "\"m32.avi\"", true},
      {"a number for a path", old_paths_block({a, number, c}), nullptr, true},
      {"no list at all", Bytes{1, 2, 3, 4, 5, 6}, nullptr, true},
  };
  for (const ExprValue* v : {&a, &b, &c, &same, &empty}) ev_free_value(const_cast<ExprValue*>(v));
  std::vector<IconId> movies;
  make_older("driver.q5p", 18, false, [&] {
    for (const Case& k : cases) {
      const IconId movie = add(ND_MOVIE, k.what);
      ASSERT_EQ(nd_put_block(movie, 33, "driver", 6), 0);
      ASSERT_EQ(nd_put_block(movie, 54, k.block.data(), static_cast<uint16_t>(k.block.size())), 0);
      nd_set_media_linked(movie, true);
      movies.push_back(movie);
    }
  });
  g_choices = {win_path("driver new.q5p")};
  win::test::clear_message_boxes();
  ASSERT_EQ(open_path(win_path("driver.q5p").c_str()), 1) << last_box();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.what);
    const IconId movie = movies[i];
    EXPECT_EQ(nd_get_len(movie, 54) != 0, k.expression == nullptr) << "old block";
    if (k.expression) {
      EXPECT_EQ(expression_text(movie, 1700), k.expression);
    }
    EXPECT_EQ(nd_media_is_linked(movie), k.linked);
    EXPECT_EQ(last_box().find(std::string("\"") + k.what + "\"") != std::string::npos,
              k.expression == nullptr)
        << last_box();
  }
  cl_close_current_piece(0);
}
