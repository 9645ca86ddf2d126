// Hyperlinks in text: navigate settings moved between icons, records and
// text ranges; the link that covers some text; links set, removed and
// dropped; descriptions; enclosing frameworks and pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/embed.h"
#include "frame/mem32_w.h"
#include "layout_test_util.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ref.h"
#include "text/edcaret.h"
#include "text/edstyle.h"
#include "text/hyper.h"

namespace {

using namespace win;

// Tests share one file and one text, so their character offsets all refer to the string set in
// SetUp. Ends are exclusive: 6 to 9 is "the", 10 to 14 is "next" and 15 to 19 is "page". Changing
// that string shifts every selection below.
class HyperTest : public layout_test::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    ASSERT_EQ(create(1, "hyper.q5p"), 0);
    set("Go to the next page now");
  }
  // Links to search text leave blocks in the pending store, which outlives a single range, so they
  // are freed before the base fixture takes its own state down.
  void TearDown() override {
    embed_free_pending_blocks();
    LayoutTest::TearDown();
  }
  static IconId root() { return nd_make_id(1, 1); }
  // EXPECT is used because the function returns a value; the ASSERT macros only compile in
  // functions returning void.
  static IconId add(IconId parent, int16_t type, const char* title, int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, 0);
    EXPECT_NE(id, 0u);
    nd_link_at(id, parent, list, 10000);
    return id;
  }
  // The target is stored as an icon number, not a full id, and 0 stands for no target. Tests that
  // want an unlinked icon simply leave the argument out.
  static IconId navigate(const char* title, int type, IconId target = 0) {
    const IconId n = add(root(), ND_NAVIGATE, title);
    nd_set_attr(n, 0x020204F0, type);
    hyper_set_link_target(n, target ? static_cast<int>(nd_id_number(target)) : 0);
    return n;
  }
  // Ranges are numbered from 1, so the loop runs up to and including the count. Style ranges are
  // left out; what remains is the target ranges and the settings ranges of kind 3, in the order
  // the text holds them.
  std::vector<RangeEntry> links() {
    std::vector<RangeEntry> out;
    for (int i = 1; i <= ed_range_count(ed_); ++i) {
      RangeEntry e{};
      ed_get_range(ed_, i, &e);
      if (e.kind != ED_RANGE_STYLE) out.push_back(e);
    }
    return out;
  }
  static std::string describe(IconId icon) {
    char buffer[512];
    hyper_describe_icon_link(icon, buffer, sizeof buffer);
    return buffer;
  }
};

TEST_F(HyperTest, NavigateSettingsRoundTripThroughRecordsAndRanges) {
  const IconId page = add(root(), ND_DISPLAY, "Page two");
  const IconId nav = navigate("to page", HYPER_ANYWHERE, page);
  nd_set_attr(nav, 0x02020308, 1);  // call and return
  nd_set_attr(nav, 0x02020003, 2);  // words only
  nd_set_attr(nav, 0x02030640, 1);  // show in context
  HyperLink link;
  ASSERT_TRUE(hyper_link_from_icon(nav, &link));
  EXPECT_EQ(link.target, page);
  EXPECT_EQ(link.call_and_return, 1);
  EXPECT_EQ(link.considers, 2);
  EXPECT_EQ(link.show_in_context, 1);
  EXPECT_EQ(link.block, 0);
  // The settings bits carry the type and options. The target is not compared here because in text
  // it travels in a range of its own, as the next test shows.
  HyperLink back;
  hyper_apply_settings_bits(hyper_settings_bits(&link), &back);
  EXPECT_EQ(back.type, link.type);
  EXPECT_EQ(back.call_and_return, 1);
  EXPECT_EQ(back.considers, 2);
  EXPECT_EQ(back.show_in_context, 1);
  EXPECT_EQ(back.search_immediately, 0);

  // The copy starts as a next link without a target, so the values read back below can only come
  // from the write.
  const IconId copy = navigate("copy", HYPER_NEXT);
  hyper_link_to_icon(copy, &link);
  HyperLink again;
  ASSERT_TRUE(hyper_link_from_icon(copy, &again));
  EXPECT_EQ(again.target, page);
  EXPECT_EQ(again.type, HYPER_ANYWHERE);
  EXPECT_EQ(again.call_and_return, 1);

  // Only type 0 keeps a target.
  link.type = HYPER_NEXT;
  // The copy still holds the page as its target from the first write, so reading 0 shows that the
  // target was cleared and not merely left unset.
  hyper_link_to_icon(copy, &link);
  EXPECT_EQ(hyper_get_link_target(copy), 0);
}

TEST_F(HyperTest, SettingALinkOnASelectionAddsItsRanges) {
  const IconId page = add(root(), ND_DISPLAY, "Page two");
  HyperLink next;
  next.type = HYPER_NEXT;
  ed_set_selection(ed_, HDC(), 10, 14);
  hyper_set_link_at_selection(ed_, &next);
  ASSERT_EQ(links().size(), 1u) << "Next: a settings range only";
  EXPECT_EQ(links()[0].kind, 3);
  // The type sits four bits up in the settings value. With every option at its default nothing
  // else is set, so the whole value can be compared.
  EXPECT_EQ(links()[0].value, HYPER_NEXT << 4);

  HyperLink to;
  to.type = HYPER_ANYWHERE;
  to.target = page;
  to.show_in_context = 1;
  // The selection shares characters 12 and 13 with the first link. Had that link stayed, three
  // ranges would be found below instead of two.
  ed_set_selection(ed_, HDC(), 12, 18);  // meets the first link: it goes
  hyper_set_link_at_selection(ed_, &to);
  const auto now = links();
  ASSERT_EQ(now.size(), 2u);
  // A link with a target takes two ranges: one whose value is the target's icon number and one of
  // kind 3 for the settings.
  EXPECT_EQ(now[0].kind, ED_RANGE_LINK);
  EXPECT_EQ(now[0].value, static_cast<int32_t>(nd_id_number(page)));
  EXPECT_EQ(now[1].kind, 3);

  HyperLink found;
  // Character 13 lay in both links, so finding the page here proves that the newer one answers.
  // The lookup also joins the two ranges back into one link, target and option together.
  ASSERT_TRUE(hyper_link_at(root(), ed_, 13, 14, &found));
  EXPECT_EQ(found.target, page);
  EXPECT_EQ(found.show_in_context, 1);
  EXPECT_FALSE(hyper_link_at(root(), ed_, 0, 5, &found));

  // Removing only the links lying wholly inside a range.
  hyper_remove_links(ed_, 0, 15, true);
  // The link covers 12 to 18 and so runs past 15. Asked for wholly contained links only, the call
  // leaves both of its ranges alone.
  EXPECT_EQ(links().size(), 2u);
  // Without that restriction an overlap is enough, and the target and settings ranges go together,
  // leaving no half link behind.
  hyper_remove_links(ed_, 0, 15, false);
  EXPECT_TRUE(links().empty());
}

TEST_F(HyperTest, SearchAndCalculateBlocksGoThroughThePendingStore) {
  const IconId find = navigate("find", HYPER_SEARCH);
  ASSERT_EQ(nd_put_str(find, HYPER_SEARCH_RECORD, "capital"), 0);
  HyperLink link;
  ASSERT_TRUE(hyper_link_from_icon(find, &link));
  // The sign of the block tells where the data lives: a link read from an icon names a record by
  // its positive number, while one read from text holds a negative pending id, as checked below.
  EXPECT_EQ(link.block, HYPER_SEARCH_RECORD);
  ed_set_selection(ed_, HDC(), 0, 2);
  hyper_set_link_at_selection(ed_, &link);
  HyperLink found;
  ASSERT_TRUE(hyper_link_at(root(), ed_, 0, 1, &found));
  ASSERT_LT(found.block, 0);
  win::HGLOBAL block = embed_get_pending_block(found.block);
  ASSERT_TRUE(block);
  EXPECT_STREQ(static_cast<const char*>(mem_deref(block)), "capital");

  // Written into another navigate icon, the block becomes its record.
  const IconId other = navigate("other", HYPER_NEXT);
  found.type = HYPER_SEARCH;
  hyper_link_to_icon(other, &found);
  char text[16] = {};
  nd_get_str(other, HYPER_SEARCH_RECORD, text, sizeof text);
  EXPECT_STREQ(text, "capital");
}

// Text covered by a style whose linked icon is a navigate icon answers that
// icon's link; a link outside any hot-text style is dropped.
TEST_F(HyperTest, StyleLinksAndUnstyledLinksDropped) {
  const IconId page = add(root(), ND_DISPLAY, "Page two");
  const IconId nav = navigate("styled", HYPER_ANYWHERE, page);
  // No link range is set before the first lookup, so its answer can only come from the style's
  // linked icon.
  const int hot = ts_new_style(TS_KIND_DEFINED, 1);
  ts_set_style_icon(hot, 1, static_cast<int>(nd_id_number(nav)));
  ts_set_trigger(hot, 1, 1);
  ed_set_selection(ed_, HDC(), 6, 9);
  ed_set_selection_style(ed_, hot);
  HyperLink found;
  ASSERT_TRUE(hyper_link_at(root(), ed_, 7, 8, &found));
  EXPECT_EQ(found.target, page);
  // The owner is the icon passed to the lookup, not the navigate icon that the style names.
  EXPECT_EQ(found.owner, root());

  HyperLink next;
  next.type = HYPER_NEXT;
  ed_set_selection(ed_, HDC(), 6, 9);
  hyper_set_link_at_selection(ed_, &next);
  // The first link lies on the styled word "the", the second on the plain word "page". Only the
  // one starting at 6 may survive the drop.
  ed_set_selection(ed_, HDC(), 15, 19);
  hyper_set_link_at_selection(ed_, &next);
  ASSERT_EQ(links().size(), 2u);
  hyper_drop_unstyled_links(ed_);
  ASSERT_EQ(links().size(), 1u);
  EXPECT_EQ(links()[0].start, 6);
}

TEST_F(HyperTest, DescriptionsUnlinkedItselfAndTargets) {
  const IconId page = add(root(), ND_DISPLAY, "Page two");
  const IconId unlinked = navigate("u", HYPER_ANYWHERE);
  EXPECT_TRUE(hyper_is_unlinked(unlinked));
  EXPECT_EQ(describe(unlinked), "Unlinked");
  const IconId self = navigate("s", HYPER_ANYWHERE);
  // An icon that targets itself has a target, so it must not count as unlinked.
  hyper_set_link_target(self, static_cast<int>(nd_id_number(self)));
  EXPECT_FALSE(hyper_is_unlinked(self));
  EXPECT_EQ(describe(self), "Navigate to itself");
  EXPECT_EQ(describe(navigate("t", HYPER_ANYWHERE, page)), "Navigate to \"Page two\"");
  const struct {
    int type;
    const char* text;
  } words[] = {{1, "Next"},      {2, "Prev"},   {3, "First"},      {4, "Last"},
               {5, "Exit"},      {6, "Backup"}, {7, "Recent"},     {8, "Find"},
               {9, "Icon Expr"}, {13, "Find"},  {14, "Icon Expr"}, {10, "Unlinked"}};
  for (const auto& w : words) {
    char buffer[64];
    // The icon is an unlinked one throughout, so the words must follow from the type passed in and
    // not from the icon's own settings.
    hyper_describe(unlinked, buffer, sizeof buffer, w.type, 0);
    EXPECT_STREQ(buffer, w.text) << w.type;
  }
  // "Navigate to " takes 12 characters and its terminator one, which fits in 14 bytes. The quoted
  // title would need 10 more, so it is left out whole and not cut short.
  char small[14];
  hyper_describe(unlinked, small, sizeof small, 0, page);
  EXPECT_STREQ(small, "Navigate to ") << "the title only when it fits";
}

TEST_F(HyperTest, FrameworksAndPagesEnclosingAnIcon) {
  const IconId frame = add(root(), ND_FRAMEWORK, "book");
  const IconId page = add(frame, ND_MAP, "page 1");
  // This icon lies two levels below the framework: the framework lookup climbs past the page,
  // while the page lookup stops at the framework's direct child.
  const IconId inside = add(page, ND_DISPLAY, "text");
  const IconId entry = add(frame, ND_DISPLAY, "entry", ND_LIST_ENTRY);
  const IconId outside = add(root(), ND_DISPLAY, "outside");
  EXPECT_EQ(hyper_enclosing_framework(inside), frame);
  EXPECT_EQ(hyper_framework_page(inside), page);
  EXPECT_EQ(hyper_framework_page(page), page);
  EXPECT_EQ(hyper_enclosing_framework(entry), frame);
  EXPECT_EQ(hyper_framework_page(entry), 0u) << "an entry pane is no page";
  EXPECT_EQ(hyper_enclosing_framework(outside), 0u);
  EXPECT_EQ(hyper_framework_page(outside), 0u);
}

// The store's reference walk reads and rewrites a navigate icon's target
// through the hooks.
TEST_F(HyperTest, NavigateTargetsAreWalkedAsReferences) {
  hyper_install_hooks();
  const IconId page = add(root(), ND_DISPLAY, "Page two");
  const IconId nav = navigate("n", HYPER_ANYWHERE, page);
  ASSERT_TRUE(ref_hooks().navigate_target);
  // The hooks deal in bare icon numbers, not full ids, which is why the id is reduced before
  // comparing.
  EXPECT_EQ(ref_hooks().navigate_target(nav), nd_id_number(page));
  EXPECT_TRUE(ref_hooks().set_navigate_target(nav, 3));
  EXPECT_EQ(hyper_get_link_target(nav), 3);
}

}  // namespace
