// A piece in the icon store for flowline map tests: a map on the root's
// flowline and helpers that add icons, responses and decision paths to it.
#pragma once

#include <string>
#include <vector>

#include "fileops/open.h"
#include "frame/version.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/test_icon_util.h"
#include "text/fontstk.h"
#include "win/user_testing.h"

namespace map_test {

constexpr IconAttrKey kBranch = 0x01000430;
constexpr IconAttrKey kPerpetual = 0x01000102;
constexpr IconAttrKey kTextEntryBreak = 0x01010102;
constexpr IconAttrKey kRepeat = 0x020005E0;
constexpr IconAttrKey kBranching = 0x02000318;

struct MapPiece : icon_test::IconStoreTest {
  void SetUp() override {
    // The window list reads the caption height, which asks the system's
    // version; that answer is kept for the program's life: have it before
    // the fixture counts memory blocks.
    ut_has_v4_shell();
    IconStoreTest::SetUp();
    win::test::reset_user();
    ASSERT_EQ(wl_init(), 1);
    ASSERT_TRUE(map_sel_start());
    ASSERT_EQ(create(1, "map.q5"), 0);
    cur_piece_set_file(1);
    map_reset_metrics();
    map_adjust_metrics(fstk_font_height(1));
    map_views_clear();
    root = nd_make_id(1, 1);
    map = add(root, ND_MAP, "Map");
    view.map = map;
    map_view_set(view);
  }
  void TearDown() override {
    map_views_clear();
    map_reset_metrics();
    map_sel_shutdown();
    cur_piece_set_file(0);
    wl_shutdown();
    IconStoreTest::TearDown();
  }
  IconId add(IconId parent, int16_t type, const std::string& title, int list = ND_LIST_MAIN) {
    IconId icon = nd_create_icon(1, type, title.c_str(), 0);
    nd_link_at(icon, parent, list, nd_child_list_count(parent, list) + 1);
    return icon;
  }
  // A response of a type with a branch on an interaction.
  IconId response(IconId interaction, int type, int branch, bool perpetual = false, bool breaks = false) {
    IconId r = add(interaction, ND_MAP, "r" + std::to_string(nd_child_list_count(interaction, 2) + 1));
    ans_reset_response_attrs(r, 0);
    ans_set_type(r, static_cast<int16_t>(type));
    nd_set_attr(r, kBranch, branch);
    nd_set_attr(r, kPerpetual, perpetual ? 1 : 0);
    if (breaks) nd_set_attr(r, kTextEntryBreak, 1);
    return r;
  }
  void set_view(int32_t sx, int32_t sy) {
    view.scroll_x = sx;
    view.scroll_y = sy;
    map_view_set(view);
  }
  // The entries of the map's main list, painted whole.
  std::vector<FlowlineEntry> layout(IconId of = 0, int list = ND_LIST_MAIN) {
    std::vector<FlowlineEntry> e(MAP_MAX_ENTRIES + 1);
    win::RECT pane;
    IconId m = of ? of : map;
    map_pane_rect(m, list, &pane);
    MapView v = view;
    v.map = m;
    last_whole = map_layout_list(v, map_list_head(m, list), e.data(), pane, pane);
    size_t n = 0;
    while (e[n].icon) ++n;
    e.resize(n);
    return e;
  }
  IconId root = 0, map = 0;
  MapView view;
  bool last_whole = true;
};

inline win::POINT centre(const win::RECT& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace map_test
