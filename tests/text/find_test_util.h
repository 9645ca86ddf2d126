// A piece for find and change: icons with titles, displays whose text
// objects are real stored text records, calculations and keywords, built
// through the store, with the selection sets and the flowline marks live.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../display/pig_test_util.h"
#include "display/screen_w.h"
#include "engine/exeval.h"
#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/symdict.h"
#include "frame/version.h"
#include "shell/maputil.h"
#include "shell/mark.h"
#include "store/itext.h"
#include "store/title.h"
#include "store/utils.h"
#include "style_test_util.h"
#include "text/ed.h"
#include "text/edpack.h"
#include "text/find.h"
#include "text/stem.h"
#include "text/wordidx.h"
#include "toolbox/image.h"
#include "toolbox/tbwind.h"
#include "win/kernel_testing.h"

namespace find_test {

// One match as a pass reports it: icon title, kind, range (end inclusive).
struct Match {
  std::string icon;
  int kind;
  int start;
  int end;
  bool operator==(const Match&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Match& m) {
  return o << "{" << m.icon << " " << m.kind << " " << m.start << ".." << m.end << "}";
}

struct FindPiece : style_test::StyleTest {
  void SetUp() override {
    // The system's version is kept once asked (the editor's palettes ask
    // it when a display match opens): asked before the blocks are counted.
    ut_os_version();
    StyleTest::SetUp();
    ASSERT_TRUE(stem_init());
    ASSERT_EQ(sd_init(), 0);
    ASSERT_EQ(list_tables_init(), 1);
    ASSERT_EQ(sysfunc_table_init(), 1);
    ASSERT_EQ(sysvar_table_init(), 1);
    ASSERT_EQ(create(1, "find.q5"), 0);
    ASSERT_NE(ut_create_variable(nd_make_id(1, 0), "x", nullptr, nullptr), 0);
    ASSERT_EQ(ts_open_table(1), 0);
    style_test::g_current = 1;
    cur_piece_set_file(1);
    ASSERT_TRUE(map_sel_start());
    mark_reset();
    root = nd_make_id(1, 1);
    fc_reset_read_objects();
    settings = FindSettings{};
  }
  void TearDown() override {
    // A display match leaves its display open for editing, its layer in
    // the presentation's list.
    tbwind_shutdown();
    scr_reset_for_test();
    fc_end_search(&state);
    if (settings.list) set_free(settings.list);
    if (settings.pending_prepared) wbs_free(&settings.pending);
    fc_hooks() = FcHooks{};
    mark_reset();
    map_sel_shutdown();
    cur_piece_set_file(0);
    win::test::set_tick(0);
    stem_shutdown();
    ex_forget_running_values();
    ex_forget_stored_variables();
    sysvar_table_free();
    sysfunc_table_free();
    list_tables_free();
    sd_shutdown();
    StyleTest::TearDown();
  }

  IconId add(IconId parent, int16_t type, const std::string& title, int list = ND_LIST_MAIN) {
    const IconId icon = nd_create_icon(1, type, title.c_str(), 0);
    EXPECT_NE(icon, 0u);
    nd_link_at(icon, parent, list, nd_child_list_count(parent, list) + 1);
    return icon;
  }

  // A stored text record holding the text.
  static std::vector<uint8_t> text_record(const std::string& text,
                                          const std::vector<RangeEntry>& ranges = {}) {
    win::RECT display{10, 20, 300, ED_OPEN_HEIGHT}, layout{10, 20, 300, 120};
    TextHandle h = ed_create(&display, &layout, 1, win::HWND());
    EXPECT_TRUE(h);
    ed_insert_text(h, text.data(), static_cast<int>(text.size()));
    for (const RangeEntry& r : ranges) EXPECT_NE(ed_add_range(h, &r), 0);
    uint32_t size = 0;
    win::HGLOBAL block = ed_pack_range(h, 0, ed_text_length(h), 0, &size);
    EXPECT_TRUE(block);
    const auto* p = static_cast<const uint8_t*>(win::GlobalLock(block));
    std::vector<uint8_t> out(p, p + size);
    win::GlobalUnlock(block);
    win::GlobalFree(block);
    ed_destroy(h);
    return out;
  }

  // A display (or interaction) icon whose picture holds one text object per
  // text; its word index built when asked.
  IconId display(IconId parent, int16_t type, const std::string& title, const std::vector<std::string>& texts,
                 bool index = false, int list = ND_LIST_MAIN) {
    const IconId id = add(parent, type, title, list);
    set_picture(id, texts, {});
    if (index) {
      EXPECT_EQ(wi_rebuild_icon(id), 1);
    }
    return id;
  }
  // The icon's picture: a text object per text, the first with the ranges.
  static void set_picture(IconId id, const std::vector<std::string>& texts,
                          const std::vector<RangeEntry>& ranges) {
    pig_test::Recorder r(1);
    for (const std::string& t : texts) {
      const std::vector<uint8_t> record =
          text_record(t, &t == &texts.front() ? ranges : std::vector<RangeEntry>{});
      const win::RECT box{0, 0, 200, 40};
      EXPECT_EQ(pig_record_text(&r.c, &box, record.data(), static_cast<uint32_t>(record.size())), 0);
    }
    win::HGLOBAL h = r.close();
    EXPECT_TRUE(h);
    const RecordId record = nd_new_graphics_record(id);
    EXPECT_NE(record, 0u);
    EXPECT_EQ(rm_put_record(record, 52, h, mem_get_size(h)), 0);
    rm_release_record(record, 0);
  }

  IconId calc(IconId parent, const std::string& title, const std::string& code) {
    const IconId id = add(parent, ND_CALC, title);
    EXPECT_EQ(ex_store_attached_calc(id, code.c_str()), 0);
    return id;
  }

  static void keywords(IconId icon, const std::vector<std::string>& words) {
    std::string block;
    for (const std::string& w : words) block += w + '\0';
    block += '\0';
    block += '\1';
    win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, block.size());
    std::memcpy(win::GlobalLock(h), block.data(), block.size());
    win::GlobalUnlock(h);
    EXPECT_EQ(itext_write(icon, h, static_cast<uint32_t>(block.size())), 1);
    win::GlobalFree(h);
  }

  static std::string title(IconId icon) {
    char buffer[FC_SEARCH_SIZE] = {};
    nd_get_title(icon, buffer, sizeof buffer);
    return buffer;
  }

  // Settings for a whole-file pass over every kind of text.
  void search_for(const std::string& text) {
    std::snprintf(settings.search, sizeof settings.search, "%s", text.c_str());
    settings.scope = FC_SCOPE_FILE;
    settings.search_titles = settings.search_display = settings.search_calcs = settings.search_keywords = 1;
  }

  // Runs a whole pass: every match in order.
  std::vector<Match> pass(int limit = 200) {
    std::vector<Match> out;
    if (!fc_start_search(&state, &settings)) return out;
    while (limit-- > 0 && fc_search_step(&state, &settings))
      out.push_back({title(state.matched), state.kind, state.match_start, state.match_end});
    return out;
  }

  std::vector<std::string> icons_of(const std::vector<Match>& matches) {
    std::vector<std::string> out;
    for (const Match& m : matches) out.push_back(m.icon);
    return out;
  }

  IconId root = 0;
  FindSettings settings{};
  FindState state{};
};

}  // namespace find_test
