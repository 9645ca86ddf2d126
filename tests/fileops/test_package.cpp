// The packaging and compacting writer: the plan of new numbers for small
// trees, a compacted piece reopened with dense numbers and everything it
// held, and the source left exactly as it was after success, Cancel and a
// failure at every phase.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "display/button.h"
#include "display/pig_test_util.h"
#include "engine/exeval.h"
#include "expr/evxvert.h"
#include "fileops/close.h"
#include "fileops/flwopt.h"
#include "fileops/open.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "media/medsound.h"
#include "media/sndhead.h"
#include "shell/mark.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/chunk.h"
#include "store/fgroup.h"
#include "store/itext.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/ref.h"
#include "store/tag.h"
#include "store/test_icon_util.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

using store_test::Bytes;

struct PackageTest : icon_test::IconStoreTest {
  std::map<std::string, uint16_t> at;  // title to old number

  void TearDown() override {
    flw_progress_hooks().cancelled = nullptr;
    flw_progress_hooks().fail_phase = nullptr;
    flw_progress_hooks().title_offset_limit = ND_TITLE_OFFSET_MAX;
    IconStoreTest::TearDown();
  }

  // A new icon appended to a list of its parent, at a chosen slot.
  IconId add(IconId parent, int16_t type, const char* title, uint16_t slot, int list = ND_LIST_MAIN) {
    const IconId i = nd_create_icon(1, type, title, slot);
    EXPECT_NE(i, 0u) << title;
    nd_link_at(i, parent, list, 30000);
    at[title] = nd_id_number(i);
    return i;
  }
  static void put_numbers(IconId icon, int16_t tag, const std::vector<uint16_t>& numbers) {
    std::vector<uint8_t> b(4 * numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) le_put16(&b[4 * i], numbers[i]);
    ASSERT_EQ(nd_put_block(icon, tag, b.data(), static_cast<uint16_t>(b.size())), 0);
    nd_set_attr(icon, 2, 1);
  }
  static std::vector<uint16_t> numbers_of(IconId icon, int16_t tag) {
    std::vector<uint8_t> b(nd_get_len(icon, tag));
    nd_get_block(icon, tag, b.data(), static_cast<uint16_t>(b.size()));
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 4 <= b.size(); i += 4) out.push_back(le_get16(&b[i]));
    return out;
  }
  static void pad(IconId icon, uint16_t bytes) {
    std::vector<uint8_t> b(bytes, 7);
    ASSERT_EQ(nd_put_block(icon, 500, b.data(), bytes), 0);
  }

  // The plan of new numbers only, as titles in new-number order.
  std::vector<std::string> plan(uint16_t flags) {
    PackageOptions o;
    o.source = 1;
    o.destination = FLW_DESTINATION;
    o.flags = flags;
    EXPECT_EQ(flw_count_icons(&o), 0);
    EXPECT_EQ(flw_compute_sizes(&o), 0);
    EXPECT_EQ(flw_renumber_icons(&o), 0);
    std::vector<std::string> out;
    for (size_t n = ND_FIRST_AUTHOR_ICON; n < o.by_new.size(); ++n) {
      if (!o.by_new[n]) continue;
      char t[ND_TITLE_MAX] = {};
      nd_get_title(nd_make_id(1, o.by_new[n]), t, sizeof t);
      out.push_back(t);
    }
    return out;
  }

  // Opens the destination, runs the writer, closes it; the writer's answer.
  int write(int mode, const std::string& name = "out.q5") {
    std::error_code ec;
    std::filesystem::remove(host(name), ec);
    FilePath* p = nullptr;
    EXPECT_EQ(fsp_new_from_text(win_path(name).c_str(), &p), 0);
    const uint32_t sig = nd_file_is_library(1)
                             ? (mode & FLW_MODE_PACKAGE ? RM_SIG_PACKAGED_LIBRARY : RM_SIG_LIBRARY)
                             : (mode & FLW_MODE_PACKAGE ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE);
    RecordFileOpen request{p, FLW_DESTINATION, RM_OPEN_WRITE, ut_record_file_header, sig, 1};
    EXPECT_EQ(rm_open_file(&request), 0);
    fsp_free(p);
    const int r = package_file(mode, 1, FLW_DESTINATION);
    if (nd_file_is_open(FLW_DESTINATION)) {
      nd_file_close(FLW_DESTINATION);
    } else {
      rm_close_file(FLW_DESTINATION);
    }
    nd_clear_file_entry(FLW_DESTINATION);
    return r;
  }

  static std::string title(IconId icon) {
    char t[ND_TITLE_MAX] = {};
    nd_get_title(icon, t, sizeof t);
    return t;
  }
  // The tree as "title(child child ...)" in list order, for comparing files.
  static std::string shape(IconId icon) {
    std::string s = title(icon);
    const std::vector<IconId> kids = flw_children(icon);
    if (kids.empty()) return s;
    s += "(";
    for (IconId c : kids) s += shape(c) + " ";
    s += ")";
    return s;
  }
};

// ---- Planning ----

TEST_F(PackageTest, ResponsesFirstPartsAndTheSizeRule) {
  struct Case {
    const char* what;
    bool big_first;        // the first response's first icon passes the rule
    bool starts_with_map;  // the first response begins with an interaction
    std::vector<std::string> packaged, compacted;
  };
  const std::vector<Case> cases = {
      {"small responses", false, false, {"I", "R1", "R2", "A", "A2", "B"}, {"I", "R1", "R2", "A", "A2", "B"}},
      {"first icon larger than the rule",
       true,
       false,
       {"I", "R1", "R2", "B", "A", "A2"},
       {"I", "R1", "R2", "A", "A2", "B"}},
      {"response starting with an interaction",
       false,
       true,
       {"I", "R1", "R2", "B", "J", "S", "C", "A"},
       {"I", "R1", "R2", "J", "S", "C", "A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(create(1, "p.q5"), 0);
    at.clear();
    const IconId root = nd_make_id(1, 1);
    const IconId i = add(root, ND_INTERACTION, "I", 0);
    const IconId r1 = add(i, ND_MAP, "R1", 0);
    const IconId r2 = add(i, ND_MAP, "R2", 0);
    if (c.starts_with_map) {
      const IconId j = add(r1, ND_INTERACTION, "J", 0);
      const IconId s = add(j, ND_MAP, "S", 0);
      add(s, ND_CALC, "C", 0);
      add(r1, ND_CALC, "A", 0);
    } else {
      const IconId a = add(r1, ND_CALC, "A", 0);
      add(r1, ND_CALC, "A2", 0);
      if (c.big_first) pad(a, 12000);
    }
    add(r2, ND_CALC, "B", 0);
    EXPECT_EQ(plan(FLW_PACKAGE | FLW_PIECE | FLW_PACKAGE_PIECE), c.packaged);
    EXPECT_EQ(plan(FLW_COMPACT | FLW_PIECE), c.compacted);
    nd_file_close(1);
  }
}

TEST_F(PackageTest, FrameworkPanesPagesAndPerpetualResponsesDeferred) {
  ASSERT_EQ(create(1, "p.q5"), 0);
  const IconId root = nd_make_id(1, 1);
  const IconId f = add(root, ND_FRAMEWORK, "F", 0);
  add(f, ND_CALC, "E", 0, ND_LIST_ENTRY);
  add(f, ND_CALC, "X", 0, ND_LIST_EXIT);
  const IconId p1 = add(f, ND_MAP, "P1", 0);
  add(p1, ND_CALC, "c1", 0);
  add(f, ND_MAP, "P2", 0);
  EXPECT_EQ(plan(FLW_COMPACT | FLW_PIECE), (std::vector<std::string>{"F", "E", "X", "P1", "c1", "P2"}))
      << "a page without perpetual responses is numbered in plain pre-order";

  nd_file_close(1);

  // A perpetual response's subtree waits until half of the rest of the
  // tree is numbered, then comes as a group.
  ASSERT_EQ(create(1, "q.q5"), 0);
  const IconId i = add(root, ND_INTERACTION, "I", 0);
  const IconId perp = add(i, ND_MAP, "Perp", 0);
  ASSERT_TRUE(nd_set_subtype(perp, ANS_CONDITIONAL));
  nd_set_attr(perp, ANS_PERPETUAL, 1);
  ASSERT_EQ(nd_get_attr(perp, ANS_PERPETUAL), 1);
  add(perp, ND_CALC, "pc", 0);
  const IconId r = add(i, ND_MAP, "R", 0);
  add(r, ND_CALC, "rc", 0);
  for (const char* t : {"z1", "z2", "z3", "z4", "z5", "z6"}) add(root, ND_CALC, t, 0);
  const std::vector<std::string> order = plan(FLW_COMPACT | FLW_PIECE);
  auto pos = [&](const char* t) { return std::find(order.begin(), order.end(), t) - order.begin(); };
  ASSERT_EQ(order.size(), 11u);
  EXPECT_LT(pos("Perp"), pos("R")) << "the response itself is numbered in order";
  EXPECT_GT(pos("pc"), pos("rc")) << "its subtree is deferred past the ordinary response";
  EXPECT_GT(pos("pc"), pos("z1"));
  EXPECT_LT(pos("pc"), pos("z6")) << "and comes once half of the tree is numbered";
  // Inside a framework's entry pane a perpetual response is not deferred.
  nd_file_close(1);
  ASSERT_EQ(create(1, "r.q5"), 0);
  const IconId f2 = add(root, ND_FRAMEWORK, "F", 0);
  const IconId pi = add(f2, ND_INTERACTION, "PI", 0, ND_LIST_ENTRY);
  const IconId pp = add(pi, ND_MAP, "PP", 0);
  ASSERT_TRUE(nd_set_subtype(pp, ANS_CONDITIONAL));
  nd_set_attr(pp, ANS_PERPETUAL, 1);
  add(pp, ND_CALC, "ppc", 0);
  add(f2, ND_MAP, "Pg", 0);
  for (const char* t : {"y1", "y2", "y3"}) add(root, ND_CALC, t, 0);
  EXPECT_EQ(plan(FLW_COMPACT | FLW_PIECE),
            (std::vector<std::string>{"F", "PI", "PP", "ppc", "Pg", "y1", "y2", "y3"}));
}

// A framework whose pane or page chain loops back on itself is a damaged
// file: renumbering (with Cancel off) must stop with the damaged-file error.
TEST_F(PackageTest, LoopingFrameworkChainsAreDamagedNotEndless) {
  for (int list : {ND_LIST_ENTRY, ND_LIST_EXIT, ND_LIST_MAIN}) {
    SCOPED_TRACE(list);
    ASSERT_EQ(create(1, "p.q5"), 0);
    const IconId root = nd_make_id(1, 1);
    const IconId f = add(root, ND_FRAMEWORK, "F", 0);
    const IconId a = add(f, list == ND_LIST_MAIN ? ND_MAP : ND_CALC, "A", 0, list);
    const IconId b = add(f, list == ND_LIST_MAIN ? ND_MAP : ND_CALC, "B", 0, list);
    nd_set_header_link(b, 1, nd_id_number(a));  // A -> B -> A
    PackageOptions o;
    o.source = 1;
    o.destination = FLW_DESTINATION;
    o.flags = FLW_COMPACT | FLW_PIECE;
    ASSERT_EQ(flw_count_icons(&o), 0);
    ASSERT_EQ(flw_compute_sizes(&o), 0);
    EXPECT_EQ(flw_renumber_icons(&o), RM_ERR_DAMAGED);
    nd_set_header_link(b, 1, 0);
    nd_file_close(1);
  }
}

TEST_F(PackageTest, LibraryKeepsNumbersAndReferencedOnlyDropsTheRest) {
  ASSERT_EQ(create(1, "lib.q5l", RM_SIG_LIBRARY), 0);
  const IconId two = nd_make_id(1, 2);
  const IconId a = add(two, ND_DISPLAY, "a", 9);
  const IconId b = add(two, ND_DISPLAY, "b", 300);
  add(two, ND_CALC, "c", 20);
  for (IconId x : {a, b}) nd_set_alt_name(x, title(x).c_str());
  nd_set_attr(a, 6, 1);
  nd_set_attr(b, 6, 0);
  ASSERT_EQ(nd_get_attr(a, 6), 1);
  PackageOptions o;
  o.source = 1;
  o.destination = FLW_DESTINATION;
  o.flags = FLW_PACKAGE | FLW_LIBRARY | FLW_REFERENCED_ONLY;
  ASSERT_EQ(flw_count_icons(&o), 0);
  ASSERT_EQ(flw_compute_sizes(&o), 0);
  ASSERT_EQ(flw_renumber_icons(&o), 0);
  EXPECT_EQ(o.highest, 9) << "only the referenced icon counts";
  EXPECT_EQ(o.capacity, 256);
  EXPECT_EQ(flw_new_number(&o, 9), 9);
  EXPECT_EQ(flw_new_number(&o, 300), 0);
  o = PackageOptions{};
  o.source = 1;
  o.destination = FLW_DESTINATION;
  o.flags = FLW_COMPACT | FLW_LIBRARY;
  ASSERT_EQ(flw_count_icons(&o), 0);
  EXPECT_EQ(o.highest, 300);
  EXPECT_EQ(o.capacity, 512) << "the capacity is always greater than the highest icon";
}

// A library's second names, by which the icons of pieces find their library
// icons again, come with its icons whether it is packaged or compacted.
TEST_F(PackageTest, LibrarySecondNamesComeWithTheirIcons) {
  for (const int mode : {0, static_cast<int>(FLW_MODE_PACKAGE)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(create(1, "lib.q5l", RM_SIG_LIBRARY), 0);
    const IconId two = nd_make_id(1, 2);
    nd_set_alt_name(add(two, ND_DISPLAY, "a", 9), "alpha");
    add(two, ND_CALC, "b", 20);
    nd_set_alt_name(add(two, ND_DISPLAY, "c", 300), "gamma");
    ASSERT_EQ(write(mode), 0);
    nd_file_close(1);
    ASSERT_EQ(reopen(2, "out.q5", !mode, mode ? RM_SIG_PACKAGED_LIBRARY : RM_SIG_LIBRARY), 0);
    std::vector<std::string> names;
    for (IconId i = nd_first_child_in(nd_make_id(2, 2), ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
      char n[ND_TITLE_MAX] = {};
      nd_get_alt_name(i, n, sizeof n);
      names.push_back(title(i) + "=" + n);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a=alpha", "b=", "c=gamma"}));
    nd_file_close(2);
  }
}

TEST(PackageData, ExpressionBlocksAreCutOnlyWhenTheirWordsFit) {
  struct Case {
    std::vector<uint16_t> words;
    uint16_t length;  // of the block handed over
    uint16_t cut;     // the length written
  };
  const std::vector<Case> cases = {
      {{12, 0, 8, 1, 2, 3}, 12, 8},    // the runtime part only
      {{12, 0, 0, 1, 2, 3}, 12, 12},   // no second length: whole
      {{12, 0, 40, 1, 2, 3}, 12, 12},  // a second length past the block
      {{12, 0, 4, 1, 2, 3}, 12, 12},   // shorter than the three words
      {{200, 0, 8, 1, 2, 3}, 12, 12},  // a first length that is not the block's
      {{6, 0}, 4, 4},                  // too short to hold the words
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(std::max<size_t>(c.length, 2 * c.words.size()));
    for (size_t i = 0; i < c.words.size(); ++i) le_put16(&b[2 * i], c.words[i]);
    EXPECT_EQ(flw_cut_expression_block(b.data(), c.length), c.cut) << c.words[0] << " " << c.words[2];
    if (c.cut != c.length) {
      EXPECT_EQ(le_get16(&b[0]), c.cut);
      EXPECT_EQ(le_get16(&b[4]), 0) << "the cut block's second length is cleared";
    }
  }
  for (int16_t t : {1, 14, 40, 88}) EXPECT_TRUE(flw_editor_tag(t)) << t;
  for (int16_t t : {5, 28, 35, 54, 87}) EXPECT_FALSE(flw_editor_tag(t)) << t;
}

// ---- A compacted piece ----

struct CompactTest : PackageTest {
  IconId jump = 0, display = 0, sound = 0, valued = 0;
  Bytes samples = store_test::noise(9000, 3);
  // Compacting copies a picture it need not read; packaging reads it.
  Bytes picture = {'P', 'I', 'C', 'T', 'U', 'R', 'E', '!'};

  // Icons at scattered slots: maps, an interaction with a perpetual and an
  // ordinary response, a framework with panes and pages, jumps, a display
  // with its picture and texts, a sound in chunks and a long text value.
  void build() {
    ASSERT_EQ(create(1, "src.q5"), 0);
    const IconId root = nd_make_id(1, 1);
    const IconId m = add(root, ND_MAP, "Map", 40);
    display = add(m, ND_DISPLAY, "Pic", 41);
    const IconId i = add(root, ND_INTERACTION, "Ask", 90);
    const IconId perp = add(i, ND_MAP, "Always", 120);
    ASSERT_TRUE(nd_set_subtype(perp, ANS_CONDITIONAL));
    nd_set_attr(perp, ANS_PERPETUAL, 1);
    add(perp, ND_CALC, "Help", 121);
    const IconId r = add(i, ND_MAP, "Answer", 130);
    add(r, ND_CALC, "Right", 250);
    const IconId f = add(root, ND_FRAMEWORK, "Frame", 260);
    add(f, ND_CALC, "Enter", 261, ND_LIST_ENTRY);
    add(f, ND_CALC, "Leave", 270, ND_LIST_EXIT);
    const IconId p1 = add(f, ND_MAP, "Page1", 280);
    add(p1, ND_CALC, "OnPage", 281);
    add(f, ND_MAP, "Page2", 300);
    sound = add(root, ND_SOUND, "Sound", 310);
    jump = add(root, ND_ERASE, "Jumps", 320);
    valued = add(root, ND_CALC, "Values", 330);
    put_numbers(jump, 11, {41, 250, 300});

    const RecordId g = nd_new_graphics_record(display);
    ASSERT_NE(g, 0u);
    win::HGLOBAL pict = mem_new_copy(picture.data(), static_cast<uint32_t>(picture.size()));
    ASSERT_EQ(rm_put_record(g, 52, pict, static_cast<uint32_t>(picture.size())), 0);
    rm_release_record(g, 0);
    win::HGLOBAL text = mem_new_copy("shared", 6);
    ASSERT_EQ(itext_put(display, text, 6, 0), 1);
    mem_free(text);
    win::HGLOBAL h = mem_new_copy(samples.data(), static_cast<uint32_t>(samples.size()));
    ASSERT_EQ(nd_chunks_store_data(sound, 56, h, 0, 9000, 4096, 1, 1), 1);
    mem_free(h);
    // An icon's copy of a variable whose text is a record of its own.
    const uint16_t longrec = rm_new_record(rm_make_id(1, 2), 58);
    ASSERT_NE(longrec, 0);
    const char kLong[] = "a text too long for its cell";
    win::HGLOBAL lt = mem_new_copy(kLong, sizeof kLong);
    ASSERT_EQ(rm_put_record(rm_make_id(1, longrec), 58, lt, sizeof kLong), 0);
    rm_release_record(rm_make_id(1, longrec), 0);
    uint8_t cell[16] = {};
    cell[1] = 0;
    cell[2] = 2;
    le_put16(cell + 8, longrec);
    le_put16(cell + 10, 1);
    win::HGLOBAL values = tag_new_list();
    ASSERT_TRUE(tag_put(values, 3, cell, 16));
    ASSERT_EQ(nd_put_hand(valued, 87, values, static_cast<uint16_t>(tag_hand_size(values))), 0);
    mem_free(values);
    for (IconId x : {jump, display, valued}) ASSERT_TRUE(bk_add_icon_refs(x));
    ASSERT_EQ(nd_file_save(1, 0), 0);
  }

  // What must not change in the source: its bytes, its changed marks and
  // every record's directory entry (place, size, pending change).
  struct Snapshot {
    Bytes bytes;
    bool changed;
    std::vector<RecordInfo> records;
    bool operator==(const Snapshot& o) const {
      if (bytes != o.bytes || changed != o.changed || records.size() != o.records.size()) return false;
      for (size_t i = 0; i < records.size(); ++i) {
        const RecordInfo &a = records[i], &b = o.records[i];
        if (a.number != b.number || a.type != b.type || a.stored_size != b.stored_size ||
            a.memory_size != b.memory_size || a.position != b.position || a.flags != b.flags)
          return false;
      }
      return true;
    }
  };
  Snapshot snapshot() {
    Snapshot s{file_bytes("src.q5"), nd_file_is_changed(1), {}};
    for (uint32_t n = 1; n < 2000; ++n) {
      RecordInfo info{};
      if (rm_record_info(rm_make_id(1, n), &info)) s.records.push_back(info);
    }
    return s;
  }
};

TEST_F(CompactTest, ReopensDenseWithTheSameTreeDataAndReferences) {
  build();
  const std::string before = shape(nd_make_id(1, 1));
  ASSERT_EQ(write(0), 0);
  ASSERT_EQ(reopen(2, "out.q5"), 0);
  const IconId root = nd_make_id(2, 1);
  EXPECT_EQ(shape(root), before);
  // Dense: every slot from 7 to the highest holds an icon.
  const uint16_t count = static_cast<uint16_t>(at.size());
  for (uint16_t n = 7; n < 7 + count; ++n) EXPECT_NE(nd_icon_type(nd_make_id(2, n)), ND_FREE) << n;
  EXPECT_EQ(nd_count_icons(2), nd_count_icons(1));
  EXPECT_LT(nd_slot_count(2), nd_slot_count(1));
  // Find the new icons by title.
  std::map<std::string, IconId> now;
  for (uint16_t n = 7; n < nd_slot_count(2); ++n) {
    const IconId x = nd_make_id(2, n);
    if (nd_icon_type(x) != ND_FREE) now[title(x)] = x;
  }
  EXPECT_EQ(nd_id_number(now["Map"]), 7) << "numbering starts at 7 in tree order";
  EXPECT_EQ(nd_id_number(now["Pic"]), 8);
  // The jumps name the new numbers of their targets.
  EXPECT_EQ(numbers_of(now["Jumps"], 11),
            (std::vector<uint16_t>{nd_id_number(now["Pic"]), nd_id_number(now["Right"]),
                                   nd_id_number(now["Page2"])}));
  // The back-pointers were rebuilt for the new numbers.
  RefRecord key;
  ref_key_init(&key, REF_ICON, now["Right"]);
  EXPECT_EQ(bk_count_referrers(&key), 1);
  // Framework panes.
  EXPECT_EQ(title(nd_first_child_in(now["Frame"], ND_LIST_ENTRY)), "Enter");
  EXPECT_EQ(title(nd_first_child_in(now["Frame"], ND_LIST_EXIT)), "Leave");
  EXPECT_EQ(nd_get_attr(now["Always"], ANS_PERPETUAL), 1);
  // The picture, the text and the sound samples.
  const RecordId g = nd_graphics_record(now["Pic"]);
  ASSERT_NE(rm_id_number(g), 0);
  EXPECT_EQ(rm_id_slot(g), 2);
  EXPECT_EQ(get(g), picture);
  uint32_t length = 0;
  win::HGLOBAL text = itext_get(now["Pic"], &length, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(mem_deref(text)), 6), "shared");
  mem_free(text);
  ChunkList list = nd_chunks_get(now["Sound"]);
  ASSERT_NE(list, nullptr);
  win::HGLOBAL all = chunk_list_read_all(list, 1, &length);
  chunk_list_free(list);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(mem_deref(all)), static_cast<uint8_t*>(mem_deref(all)) + length),
            samples);
  mem_free(all);
  // The long text of the value has a record of its own in the new file.
  uint8_t cell[16] = {};
  uint16_t vlen = 0;
  const uint8_t* values = nd_lock_block(now["Values"], 87, &vlen);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(tag_read(values, vlen, 3, cell, 16), 16);
  nd_unlock_block(now["Values"], 87, 0, const_cast<uint8_t*>(values));
  const Bytes long_text = get(rm_make_id(2, le_get16(cell + 8)));
  EXPECT_EQ(std::string(long_text.begin(), long_text.end() - 1), "a text too long for its cell");
  // The stamps went with the icons.
  uint32_t t1 = 0, t2 = 0;
  nd_get_mod_time(nd_make_id(1, 41), &t1);
  nd_get_mod_time(now["Pic"], &t2);
  EXPECT_EQ(t1, t2);
}

TEST_F(CompactTest, SourceUnchangedAfterSuccessCancelAndFailureAtEveryPhase) {
  picture = pig_test::picture({});
  build();
  const Snapshot before = snapshot();
  for (int mode : {0, static_cast<int>(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL)}) {
    SCOPED_TRACE(mode ? "packaging" : "compacting");
    ASSERT_EQ(write(mode), 0);
    EXPECT_TRUE(snapshot() == before) << "after success";

    static int calls;
    calls = 0;
    flw_progress_hooks().cancelled = [] { return ++calls >= 3 ? 1 : 0; };
    EXPECT_EQ(write(mode, "cancel.q5"), FLW_CANCELLED);
    EXPECT_GE(calls, 3);
    EXPECT_TRUE(snapshot() == before) << "after Cancel";
    flw_progress_hooks().cancelled = nullptr;

    static int failing;
    std::vector<int> phases = {7391, 7393, 7394, 7395, 7396, 7397};
    if (!mode) phases.push_back(7398);  // back-pointers are rebuilt only when compacting
    for (int phase : phases) {
      failing = phase;
      flw_progress_hooks().fail_phase = [](int id) { return id == failing ? 5006 : 0; };
      EXPECT_EQ(write(mode, "fail.q5"), 5006) << phase;
      EXPECT_TRUE(snapshot() == before) << "after a failure at " << phase;
    }
    flw_progress_hooks().fail_phase = nullptr;
    // Memory running out while the icons are written.
    for (int n : {1, 2, 5}) {
      static int allocations;
      allocations = n;
      flw_progress_hooks().fail_phase = [](int id) {
        if (id == 7396) win::test::fail_next_allocations(allocations);
        return 0;
      };
      const int r = write(mode, "mem.q5");
      win::test::fail_next_allocations(0);
      EXPECT_NE(r, 0) << "memory ran out after " << n << " allocations";
      EXPECT_TRUE(snapshot() == before) << "after memory ran out (" << n << ", answer " << r << ")";
    }
    flw_progress_hooks().fail_phase = nullptr;
  }
}

// Title offsets live in 22 bits of the new header: a title that would lie
// past them fails the write with 8 at its icon, as the limit lowered here
// (from megabytes of titles to a few) shows; titles up to it are written.
TEST_F(CompactTest, TitlesPastTheHeaderWordsOffsetBitsFailAtTheirIcon) {
  picture = pig_test::picture({});
  build();
  const std::string long_title(300, 'T');
  add(nd_make_id(1, 1), ND_CALC, long_title.c_str(), 400);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const Snapshot before = snapshot();
  // Every title but the long one, which comes last in the new numbering.
  uint32_t others = 8;
  for (const auto& [t, n] : at)
    if (t != long_title) others += static_cast<uint32_t>(t.size()) + 1;
  const uint32_t fits = others + static_cast<uint32_t>(long_title.size()) + 1;
  for (int mode : {0, static_cast<int>(FLW_MODE_PACKAGE)}) {
    SCOPED_TRACE(mode);
    flw_progress_hooks().title_offset_limit = fits - 1;
    EXPECT_EQ(write(mode), 8);
    EXPECT_EQ(flw_current_icon(), 400) << "the icon whose title did not fit";
    EXPECT_TRUE(snapshot() == before);
    flw_progress_hooks().title_offset_limit = fits;
    ASSERT_EQ(write(mode), 0);
    ASSERT_EQ(reopen(2, "out.q5", false, mode ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE), 0);
    EXPECT_EQ(title(nd_last_child(nd_make_id(2, 1))), long_title);
    nd_file_close(2);
  }
  flw_progress_hooks().title_offset_limit = ND_TITLE_OFFSET_MAX;
}

// A reference walk that stops early would leave the icon's later references
// with old numbers that name other icons in the renumbered copy: the write
// fails and the source stays as it was.
TEST_F(CompactTest, AReferenceWalkThatStopsFailsTheWrite) {
  build();
  std::vector<uint8_t> code(8, 0);
  ASSERT_EQ(nd_put_block(jump, 1000, code.data(), static_cast<uint16_t>(code.size())), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const Snapshot before = snapshot();
  const RefHooks saved = ref_hooks();
  ref_hooks().code_refs = [](win::HGLOBAL, RefCodeVisit, void*, bool*) { return 1; };
  for (int mode : {0, static_cast<int>(FLW_MODE_PACKAGE)}) EXPECT_EQ(write(mode), RM_ERR_DAMAGED) << mode;
  ref_hooks() = saved;
  EXPECT_TRUE(snapshot() == before);
}

// A list of variable values whose last entry runs past its bytes, with a
// long-text cell in front: copied as it is, the cell would name a record
// number of the source that belongs to something else in the new file.
TEST_F(CompactTest, ADamagedValueListFailsTheWrite) {
  for (bool in_icon : {false, true}) {
    SCOPED_TRACE(in_icon ? "an icon's values" : "the file's values");
    build();
    const uint16_t text = rm_new_record(rm_make_id(1, 2), 58);
    ASSERT_NE(text, 0);
    ASSERT_EQ(put(rm_make_id(1, text), 58, Bytes(40, 'x')), 0);
    Bytes list(4 + 16 + 8, 0);
    le_put16(&list[0], 3);
    le_put16(&list[2], 16);
    list[4 + 2] = 2;
    le_put16(&list[4 + 8], text);
    le_put16(&list[4 + 10], 1);
    le_put16(&list[20], 4);
    le_put16(&list[22], 100);  // runs past the end
    if (in_icon) {
      ASSERT_EQ(nd_put_block(valued, 87, list.data(), static_cast<uint16_t>(list.size())), 0);
    } else {
      const uint16_t n = rm_new_record(rm_make_id(1, 2), 12);
      ASSERT_NE(n, 0);
      ASSERT_EQ(put(rm_make_id(1, n), 12, list), 0);
      nd_set_index_slot(1, 12, n);
    }
    ASSERT_EQ(nd_file_save(1, 0), 0);
    const Snapshot before = snapshot();
    for (int mode : {0, static_cast<int>(FLW_MODE_PACKAGE)}) EXPECT_EQ(write(mode), RM_ERR_DAMAGED) << mode;
    EXPECT_TRUE(snapshot() == before);
    nd_file_close(1);
  }
}

TEST_F(CompactTest, CancelIsOnlyAskedWhileIconsAndReferencesAreWritten) {
  build();
  static std::vector<std::string> texts;
  static bool cancel_on;
  static std::vector<std::pair<std::string, bool>> asked;
  texts.clear();
  asked.clear();
  cancel_on = false;
  flw_progress_hooks().text = [](const char* t) { texts.push_back(t); };
  flw_progress_hooks().enable_cancel = [](int on) { cancel_on = on != 0; };
  flw_progress_hooks().cancelled = [] {
    asked.push_back({texts.empty() ? "" : texts.back(), cancel_on});
    return 0;
  };
  EXPECT_EQ(write(0), 0);
  flw_progress_hooks() = FlwProgressHooks{};
  ASSERT_FALSE(asked.empty());
  for (const auto& [text, on] : asked) EXPECT_TRUE(on) << text;
  EXPECT_FALSE(cancel_on == false) << "Cancel is enabled again at the end";
  const std::vector<std::string> phases = {"Counting number of icons", "Computing size of each icon",
                                           "Re-numbering icons",       "Initializing file",
                                           "Updating icon references", "Updating backpointers"};
  size_t k = 0;
  for (const std::string& t : texts) {
    if (k < phases.size() && t == phases[k]) ++k;
  }
  EXPECT_EQ(k, phases.size()) << "the phases in their order";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Writing icons to file: Pic"), texts.end());
}

TEST_F(CompactTest, SaveAsCompactedGoesThroughTheWriter) {
  build();
  FilePath* target = nullptr;
  ASSERT_EQ(fsp_new_from_text(win_path("saved.q5").c_str(), &target), 0);
  FileCopyRequest copy{1, target, 0, 1, nullptr};
  EXPECT_EQ(cl_write_file_copy(&copy), 0);
  fsp_free(target);
  ASSERT_EQ(reopen(2, "saved.q5"), 0);
  EXPECT_EQ(shape(nd_make_id(2, 1)), shape(nd_make_id(1, 1)));
  EXPECT_EQ(nd_icon_type(nd_make_id(2, 7)), ND_MAP);
}

// A compacting copy that fails or is cancelled leaves a file already at the
// target exactly as it was, and no temporary file beside it.
TEST_F(CompactTest, FailedOrCancelledCopyLeavesTheTargetAlone) {
  build();
  const std::filesystem::path folder = std::filesystem::path(host("old.q5")).parent_path();
  std::filesystem::create_directories(folder);
  const Bytes old_bytes = store_test::noise(5000, 11);
  {
    std::ofstream out(host("old.q5"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(old_bytes.data()),
              static_cast<std::streamsize>(old_bytes.size()));
  }
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> files = names();
  static int calls;
  struct Case {
    const char* what;
    int (*fail_phase)(int);
    int (*cancelled)();
    int expected;
  };
  const Case cases[] = {
      {"failure while references are written", [](int id) { return id == 7397 ? 5006 : 0; }, nullptr, 5006},
      {"Cancel", nullptr, [] { return ++calls >= 3 ? 1 : 0; }, FLW_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = 0;
    flw_progress_hooks().fail_phase = c.fail_phase;
    flw_progress_hooks().cancelled = c.cancelled;
    FilePath* target = nullptr;
    ASSERT_EQ(fsp_new_from_text(win_path("old.q5").c_str(), &target), 0);
    FileCopyRequest copy{1, target, 0, 1, nullptr};
    EXPECT_EQ(cl_write_file_copy(&copy), c.expected);
    fsp_free(target);
    flw_progress_hooks().fail_phase = nullptr;
    flw_progress_hooks().cancelled = nullptr;
    EXPECT_EQ(file_bytes("old.q5"), old_bytes);
    EXPECT_EQ(names(), files);
    EXPECT_TRUE(nd_file_is_open(1)) << "the source stays open";
  }
}

}  // namespace

namespace {

// Every directory word of the source filled with a record of its own: which
// of them the new file carries, by mode and kind, with their bytes.
TEST_F(PackageTest, FileRecordsByModeAndKind) {
  const std::vector<int> words = {5, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17, 18, 23, 24, 25, 26, 33, 36, 37};
  struct Case {
    bool library;
    int mode;
    std::vector<int> kept;
  };
  const std::vector<Case> cases = {
      {false, 0, {5, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17, 18, 23, 24, 25, 26, 33, 36, 37}},
      {true, 0, {8, 10, 11, 13, 14, 15, 16, 17, 24, 25, 26, 33}},
      {false, FLW_MODE_PACKAGE, {5, 7, 10, 13, 15, 16, 17, 24, 25, 26, 36, 37}},
      {true, FLW_MODE_PACKAGE, {10, 13, 15, 16, 17, 24, 25, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library ? "library" : "piece") + (c.mode ? " packaged" : " compacted"));
    ASSERT_EQ(create(1, "src.q5", c.library ? RM_SIG_LIBRARY : RM_SIG_PIECE), 0);
    std::map<int, Bytes> content;
    for (int w : words) {
      const uint16_t n = rm_new_record(rm_make_id(1, 2), static_cast<int16_t>(w));
      ASSERT_NE(n, 0);
      content[w] = store_test::noise(20 + static_cast<size_t>(w), static_cast<uint32_t>(w));
      // Packaging a piece reads its link table: an empty one (a marked
      // head, no links).
      if (w == 5) content[w] = Bytes{0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      ASSERT_EQ(put(rm_make_id(1, n), static_cast<int16_t>(w), content[w]), 0);
      nd_set_index_slot(1, w, n);
    }
    ASSERT_EQ(write(c.mode), 0);
    const uint32_t sig = c.mode ? (c.library ? RM_SIG_PACKAGED_LIBRARY : RM_SIG_PACKAGED_PIECE)
                                : (c.library ? RM_SIG_LIBRARY : RM_SIG_PIECE);
    ASSERT_EQ(reopen(2, "out.q5", !c.mode, sig), 0);
    for (int w : words) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), w) != c.kept.end();
      const uint32_t n = nd_index_slot(2, w);
      EXPECT_EQ(n != 0, kept) << "word " << w;
      if (kept && n) {
        EXPECT_EQ(get(rm_make_id(2, n)), content[w]) << "word " << w;
      }
    }
    // The engine table: only a packaged piece has one, an entry per slot.
    const uint32_t engine = nd_index_slot(2, 29);
    EXPECT_EQ(engine != 0, c.mode && !c.library);
    if (engine) {
      EXPECT_EQ(get(rm_make_id(2, engine)).size(), 4u * 256 + 4);
    }
    uint32_t time = 1;
    ASSERT_TRUE(nd_get_mod_time(nd_make_id(2, 1), &time) || c.mode);
    if (c.mode) {
      EXPECT_EQ(time, 0u) << "no editing times in a packaged file";
    }
    nd_file_close(2);
    nd_file_close(1);
  }
}

// Packaging drops what only the editor reads, cuts expression blocks to
// their runtime part and leaves a jump to an icon it did not write empty.
TEST_F(PackageTest, PackagedPieceOpensReadOnlyWithEditorDataDropped) {
  ASSERT_EQ(create(1, "src.q5"), 0);
  const IconId root = nd_make_id(1, 1);
  const IconId calc = add(root, ND_CALC, "Calc", 0);
  const IconId hidden = add(nd_make_id(1, 2), ND_CALC, "Hidden", 0);
  const IconId erase = add(root, ND_ERASE, "Erase", 0);
  put_numbers(erase, 11, {nd_id_number(calc), nd_id_number(hidden)});
  const uint8_t editor[4] = {1, 2, 3, 4};
  ASSERT_EQ(nd_put_block(calc, 40, editor, 4), 0);
  uint8_t code[12] = {};
  le_put16(code, 12);
  le_put16(code + 4, 8);
  ASSERT_EQ(nd_put_block(calc, 1500, code, 12), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(write(0, "compact.q5"), 0);
  ASSERT_EQ(write(FLW_MODE_PACKAGE), 0);
  // The source still has both blocks whole.
  EXPECT_EQ(nd_get_len(calc, 40), 4);
  EXPECT_EQ(nd_get_len(calc, 1500), 12);
  ASSERT_EQ(reopen(2, "out.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  const IconId c2 = nd_first_child(nd_make_id(2, 1));
  ASSERT_EQ(title(c2), "Calc");
  EXPECT_EQ(nd_get_len(c2, 40), 0) << "an editor tag is dropped";
  EXPECT_EQ(nd_get_len(c2, 1500), 8) << "the expression block is cut to its second length";
  const IconId e2 = nd_next_sibling(c2);
  ASSERT_EQ(title(e2), "Erase");
  EXPECT_EQ(numbers_of(e2, 11), (std::vector<uint16_t>{nd_id_number(c2)}))
      << "the jump to the icon under icon 2 is gone";
  EXPECT_EQ(nd_count_icons(2), 2) << "the icon under icon 2 is not packaged";
  nd_file_close(2);
  // Compacting keeps them, and the icon under icon 2.
  ASSERT_EQ(reopen(2, "compact.q5"), 0);
  const IconId k = nd_first_child(nd_make_id(2, 1));
  EXPECT_EQ(nd_get_len(k, 40), 4);
  EXPECT_EQ(nd_get_len(k, 1500), 12);
  EXPECT_EQ(title(nd_first_child(nd_make_id(2, 2))), "Hidden");
}

// The flowline marks follow their maps' new numbers when compacting; a
// mark on a map that is not written is left unplaced; packaging drops them.
TEST_F(PackageTest, FlowlineMarksFollowTheirMapsWhenCompacting) {
  ASSERT_EQ(create(1, "src.q5"), 0);
  const IconId map = add(nd_make_id(1, 1), ND_MAP, "Map", 300);
  add(map, ND_CALC, "Inside", 0);
  const uint16_t marks = rm_new_record(rm_make_id(1, 2), MARK_RECORD_TYPE);
  ASSERT_NE(marks, 0);
  const uint16_t on[3] = {300, 1, 400};  // the map, the root, an icon not there
  for (int16_t tag = 1; tag <= 3; ++tag) {
    uint8_t block[MARK_BLOCK_SIZE] = {};
    le_put16(block, 1);
    le_put16(block + 2, on[tag - 1]);
    le_put16(block + 4, ND_LIST_MAIN);
    le_put32(block + 6, static_cast<uint32_t>(tag));
    ASSERT_EQ(fg_put_block(rm_make_id(1, marks), MARK_RECORD_TYPE, tag, block, MARK_BLOCK_SIZE), 0);
  }
  nd_set_index_slot(1, 21, marks);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(write(0), 0);
  ASSERT_EQ(reopen(2, "out.q5"), 0);
  const IconId map2 = nd_first_child(nd_make_id(2, 1));
  ASSERT_EQ(title(map2), "Map");
  ASSERT_NE(nd_id_number(map2), 300);
  const uint32_t copied = nd_index_slot(2, 21);
  ASSERT_NE(copied, 0u);
  const uint16_t want[3] = {nd_id_number(map2), 1, 0};
  for (int16_t tag = 1; tag <= 3; ++tag) {
    SCOPED_TRACE(tag);
    uint8_t block[MARK_BLOCK_SIZE] = {};
    ASSERT_EQ(fg_get_block(rm_make_id(2, copied), tag, block, sizeof block), MARK_BLOCK_SIZE);
    EXPECT_EQ(le_get16(block + 2), want[tag - 1]);
    EXPECT_EQ(le_get16(block), want[tag - 1] ? 1 : 0) << "an unplaced mark is all zeros";
  }
  nd_file_close(2);
  ASSERT_EQ(write(FLW_MODE_PACKAGE), 0);
  ASSERT_EQ(reopen(2, "out.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  EXPECT_EQ(nd_index_slot(2, 21), 0u);
  nd_file_close(2);
}

// The piece's custom buttons go into the compacted file under their
// numbers, each with its own copy of its state-data record; a packaged
// piece keeps those its button responses use.
TEST_F(PackageTest, CustomButtonsComeWithTheirRecords) {
  ASSERT_EQ(create(1, "src.q5"), 0);
  const IconId quiz = add(nd_make_id(1, 1), ND_INTERACTION, "quiz", 0);
  const IconId press = add(quiz, ND_MAP, "press", 0);
  ASSERT_EQ(ans_set_type(press, ANS_BUTTON_RESPONSE), 0);
  const Bytes state = store_test::noise(300, 5);
  auto make = [&](const char* name, int16_t width) {
    win::HGLOBAL h = btn_new_record(1);
    ButtonRecord record = *static_cast<ButtonRecord*>(mem_deref(h));
    mem_free(h);
    record.width = width;
    record.height = 20;
    record.state_data = rm_new_record(rm_make_id(1, 2), BTN_STATE_DATA_TYPE);
    EXPECT_EQ(put(rm_make_id(1, record.state_data), BTN_STATE_DATA_TYPE, state), 0);
    ButtonInfo info{};
    std::strcpy(info.name, name);
    return btn_add_to_file(1, &record, &info);
  };
  const ButtonId go = make("Go", 40), spare = make("Spare", 60);
  ASSERT_TRUE(go && spare);
  nd_set_attr(press, ANS_BUTTON, btn_id_number(go));
  ASSERT_EQ(nd_file_save(1, 0), 0);
  for (int mode : {0, static_cast<int>(FLW_MODE_PACKAGE)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(write(mode), 0);
    ASSERT_EQ(reopen(2, "out.q5", !mode, mode ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE), 0);
    uint16_t numbers[4] = {};
    const std::vector<uint16_t> want =
        mode ? std::vector<uint16_t>{static_cast<uint16_t>(btn_id_number(go))}
             : std::vector<uint16_t>{static_cast<uint16_t>(btn_id_number(go)),
                                     static_cast<uint16_t>(btn_id_number(spare))};
    const int count = btn_list_numbers(2, numbers, 4);
    EXPECT_EQ(std::vector<uint16_t>(numbers, numbers + count), want);
    ButtonRecord* copy = btn_lock_record(btn_make_id(2, btn_id_number(go)));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width, 40);
    ASSERT_NE(copy->state_data, 0);
    EXPECT_EQ(get(rm_make_id(2, copy->state_data)), state) << "the state data came along";
    btn_unlock_record(btn_make_id(2, btn_id_number(go)), copy, false);
    nd_file_close(2);
  }
  ButtonRecord* own = btn_lock_record(go);
  ASSERT_TRUE(own);
  EXPECT_EQ(get(rm_make_id(1, own->state_data)), state) << "the source keeps its own";
  btn_unlock_record(go, own, false);
}

// Every button of a long list is given its own records in the compacted
// file, the last of more than four thousand as well.
TEST_F(PackageTest, EveryButtonOfALongListComesWithItsRecords) {
  ASSERT_EQ(create(1, "src.q5"), 0);
  win::HGLOBAL h = btn_new_record(1);
  ButtonRecord record = *static_cast<ButtonRecord*>(mem_deref(h));
  mem_free(h);
  record.width = 30;
  record.height = 20;
  ButtonInfo info{};
  ButtonId last = 0;
  for (int n = 0; n < 4200; ++n) {
    std::snprintf(info.name, sizeof info.name, "b%d", n);
    last = btn_add_to_file(1, &record, &info);
    ASSERT_NE(last, 0u) << n;
  }
  const Bytes state = store_test::noise(40, 9);
  ButtonRecord* own = btn_lock_record(last);
  ASSERT_TRUE(own);
  own->state_data = rm_new_record(rm_make_id(1, 2), BTN_STATE_DATA_TYPE);
  ASSERT_EQ(put(rm_make_id(1, own->state_data), BTN_STATE_DATA_TYPE, state), 0);
  btn_unlock_record(last, own, true);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(write(0), 0);
  ASSERT_EQ(reopen(2, "out.q5"), 0);
  ButtonRecord* copy = btn_lock_record(btn_make_id(2, btn_id_number(last)));
  ASSERT_TRUE(copy);
  ASSERT_NE(copy->state_data, 0);
  EXPECT_EQ(get(rm_make_id(2, copy->state_data)), state);
  btn_unlock_record(btn_make_id(2, btn_id_number(last)), copy, false);
  nd_file_close(2);
}

// A wave file of 16-bit mono samples at 11025 Hz.
void write_wave(const std::filesystem::path& path, const std::vector<uint8_t>& samples) {
  auto le = [](std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  std::string h = "RIFF";
  le(h, 36 + static_cast<uint32_t>(samples.size()), 4);
  h += "WAVEfmt ";
  le(h, 16, 4);
  le(h, 1, 2);
  le(h, 1, 2);
  le(h, 11025, 4);
  le(h, 22050, 4);
  le(h, 2, 2);
  le(h, 16, 2);
  h += "data";
  le(h, static_cast<uint32_t>(samples.size()), 4);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << h;
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

// With external media internal, sound icons linked to one file (named in
// two letter cases) are given its samples once, as chunk records they
// share, and drop the link; a sound whose file is missing keeps its link.
// Without the bit, or compacting, every link stays. A file that changes
// between sizing and writing fails the packaging with 5006.
TEST_F(PackageTest, ExternalSoundsAreReadOnceAndSharedWhenTakenIn) {
  {
    // The file layer keeps what its first search for a missing file loads
    // for the rest of the run: looked up once here, it is not counted.
    const size_t blocks = win::test::live_block_count();
    FilePath* none = nullptr;
    open_locate_file(win_path("NONE.WAV").c_str(), &none);
    fsp_free(none);
    live_blocks += win::test::live_block_count() - blocks;
  }
  std::vector<uint8_t> samples(20000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
  write_wave(host("tone.wav"), samples);
  ASSERT_EQ(create(1, "src.q5"), 0);
  const IconId root = nd_make_id(1, 1);
  const char* locations[] = {"\"R:\\\\tone.wav\"", "\"R:\\\\TONE.WAV\"", "\"R:\\\\gone.wav\""};
  const char* titles[] = {"One", "Two", "Gone"};
  for (int i = 0; i < 3; ++i) {
    const IconId s = add(root, ND_SOUND, titles[i], 0);
    ASSERT_EQ(ex_store_icon_expr(s, MED_SOUND_TAG_LOCATION, locations[i], 0), 0) << locations[i];
  }
  ASSERT_EQ(nd_file_save(1, 0), 0);
  const Bytes before = file_bytes("src.q5");

  ASSERT_EQ(write(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL), 0);
  EXPECT_EQ(file_bytes("src.q5"), before) << "the source is not changed";
  ASSERT_EQ(reopen(2, "out.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  const IconId one = nd_first_child(nd_make_id(2, 1));
  const IconId two = nd_next_sibling(one);
  const IconId gone = nd_next_sibling(two);
  ASSERT_EQ(title(gone), "Gone");
  RecordId first_chunk[2] = {};
  for (int i = 0; i < 2; ++i) {
    const IconId s = i ? two : one;
    SCOPED_TRACE(title(s));
    EXPECT_EQ(nd_get_len(s, MED_SOUND_TAG_LOCATION), 0) << "the link is dropped";
    MedSound sound;
    ASSERT_EQ(med_sound_load(s, &sound), MED_SOUND_OK);
    EXPECT_FALSE(sound.linked);
    EXPECT_EQ(sound.data, samples);
    ChunkList list = nd_chunks_get(s);
    ASSERT_TRUE(list);
    EXPECT_EQ(chunk_list_count(list), 5);
    first_chunk[i] = chunk_record_id(list, 1);
    chunk_list_free(list);
  }
  EXPECT_EQ(first_chunk[0], first_chunk[1]) << "one set of chunk records, read once";
  EXPECT_GT(nd_get_len(gone, MED_SOUND_TAG_LOCATION), 0) << "a missing file keeps its link";
  EXPECT_EQ(nd_get_len(gone, SND_TAG_HEADER), 0);
  nd_file_close(2);

  for (int mode : {static_cast<int>(FLW_MODE_PACKAGE), 0}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(write(mode), 0);
    ASSERT_EQ(reopen(2, "out.q5", false, mode ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE), 0);
    const IconId kept = nd_first_child(nd_make_id(2, 1));
    EXPECT_GT(nd_get_len(kept, MED_SOUND_TAG_LOCATION), 0);
    EXPECT_EQ(nd_get_len(kept, SND_TAG_HEADER), 0);
    EXPECT_EQ(nd_chunk_count(kept), 0);
    nd_file_close(2);
  }

  static std::filesystem::path wave;
  wave = host("tone.wav");
  flw_progress_hooks().fail_phase = [](int phase) {
    if (phase == 7396) write_wave(wave, std::vector<uint8_t>(100, 1));
    return 0;
  };
  EXPECT_EQ(write(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL), 5006);
  flw_progress_hooks().fail_phase = nullptr;
}

// A sound whose location is worked out by an expression (here from a
// variable) keeps its link when media are taken in: the file it names at
// play-back may not be the one named while packaging.
TEST_F(PackageTest, ASoundLocatedByAnExpressionKeepsItsLink) {
  write_wave(host("tone.wav"), std::vector<uint8_t>(200, 3));
  ASSERT_EQ(create(1, "src.q5"), 0);
  ExprValue folder;
  ev_init_value(&folder);
  ev_set_string(&folder, "R:\\");
  ASSERT_GT(ut_create_variable(nd_make_id(1, 0), "folder", &folder, nullptr), 0);
  ev_free_value(&folder);
  const IconId s = add(nd_make_id(1, 1), ND_SOUND, "Named", 0);
  ASSERT_EQ(ex_store_icon_expr(s, MED_SOUND_TAG_LOCATION, "folder ^ \"tone.wav\"", 0), 0);
  ASSERT_EQ(nd_file_save(1, 0), 0);
  ASSERT_EQ(write(FLW_MODE_PACKAGE | FLW_MODE_MEDIA_INTERNAL), 0);
  ASSERT_EQ(reopen(2, "out.q5", false, RM_SIG_PACKAGED_PIECE), 0);
  const IconId kept = nd_first_child(nd_make_id(2, 1));
  ASSERT_EQ(title(kept), "Named");
  EXPECT_GT(nd_get_len(kept, MED_SOUND_TAG_LOCATION), 0) << "the link stays";
  EXPECT_EQ(nd_get_len(kept, SND_TAG_HEADER), 0);
  EXPECT_EQ(nd_chunk_count(kept), 0);
  nd_file_close(2);
}

// The saved window layout follows the new numbers; a window of an icon
// that was not written is left out and the rest keep their order.
TEST_F(PackageTest, WindowLayoutRenumberedWhenCompacting) {
  ASSERT_EQ(create(1, "src.q5"), 0);
  const IconId map = add(nd_make_id(1, 1), ND_MAP, "Map", 40);
  ASSERT_NE(map, 0u);
  win::HGLOBAL layout = tag_new_list();
  const uint16_t icons[] = {40, 300, 1};
  int16_t t = 1;
  for (uint16_t icon : icons) {
    uint8_t e[8] = {};
    le_put16(e, icon);
    le_put16(e + 2, 5);
    le_put16(e + 4, static_cast<uint16_t>(t * 10));
    ASSERT_TRUE(tag_put(layout, t++, e, 8));
  }
  const uint16_t n = rm_new_record(rm_make_id(1, 2), 22);
  ASSERT_EQ(rm_put_record(rm_make_id(1, n), 22, layout, tag_hand_size(layout)), 0);
  rm_release_record(rm_make_id(1, n), 0);
  nd_set_index_slot(1, 22, n);
  ASSERT_EQ(write(0), 0);
  ASSERT_EQ(reopen(2, "out.q5"), 0);
  const Bytes got = get(rm_make_id(2, nd_index_slot(2, 22)));
  ASSERT_FALSE(got.empty());
  std::vector<std::pair<uint16_t, uint16_t>> entries;  // icon, x
  for (int16_t k = 1;; ++k) {
    uint8_t e[8] = {};
    if (tag_read(got.data(), static_cast<uint32_t>(got.size()), k, e, 8) != 8) break;
    entries.push_back({le_get16(e), le_get16(e + 4)});
  }
  EXPECT_EQ(entries, (std::vector<std::pair<uint16_t, uint16_t>>{{7, 10}, {1, 30}}));
}

}  // namespace
