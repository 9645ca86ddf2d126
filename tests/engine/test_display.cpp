// Display icons: the pending transition and its flush, layers and drawing
// classes, positioning, erase of previous content, stamps of library
// icons, automatic erase by option and level, erase all but the listed,
// and display records that are damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display_test_util.h"
#include "engine/exdata.h"
#include "engine/exerase.h"
#include "engine/exeval.h"
#include "engine/exseq.h"
#include "engine/exwind.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "win/kernel_testing.h"

namespace {

using engine_test::EngineTest;
using engine_test::object_class;
using engine_test::object_stamp;
using engine_test::Picture;
using expr_test::kContext;

// Builds small icon trees in a test world, shows them through the engine, and checks which display
// objects exist, where they sit and what pixels the stage holds. DisplayTest starts the engine and
// supplies helpers to make, stamp and probe display icons; AutoEraseTest adds an interaction whose
// responses are shown and recorded in turn. A test usually sets expressions, attributes or blocks
// on an icon before calling ex_display_icon, then reads the resulting object back. The pending
// transition, the shown objects and the stamps are engine state that carries over from one call to
// the next, so the order of statements within a test matters.
constexpr win::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000;

struct DisplayTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    // Tests that count message boxes expect exactly one, so boxes left by an earlier test must be
    // gone before the engine starts.
    win::test::clear_message_boxes();
    start();
  }
  void TearDown() override {
    // Display objects go first, while the world and stage set up by the base fixture still exist.
    ex_erase_all();
    EngineTest::TearDown();
  }
  // A display icon at the end of the parent's flowline showing one box.
  IconId display(IconId parent, const char* title, win::RECT box, win::COLORREF fill = kRed) {
    const IconId icon = add(parent, ND_DISPLAY, title);
    Picture().rect(box, fill).store(icon);
    return icon;
  }
  // Gives the icon the next stamp in its icon word. A display made with EXD_OWN_STAMP and the
  // erasers that work by stamp depend on this, so call it before showing the icon.
  static void stamp(IconId icon) {
    ex_icon_word_set(icon, EXW_STAMP_MASK, static_cast<uint32_t>(ex_next_stamp()));
  }
  // Tells whether an object exists, not whether it can be seen: a hidden object still counts. Use
  // ex_object_shown for visibility.
  static bool shown(IconId icon) { return ex_object_exists(icon, 0) != 0; }
};

// The third argument is a fraction where 0x10000 is the whole distance. From 0 to 3 at one half
// the exact result is 1.5 and gives 2, while from 3 to 0 it gives 1, because the distance
// travelled is what rounds up. The last case spans 4,000,000,000, which doesn't fit in 32 signed
// bits, so the difference has to be taken in a wider type.
TEST(DisplayMath, InterpolationRoundsHalvesAwayFromTheStartAndSpansLongDistances) {
  struct Case {
    int32_t a, b, t, want;
  } cases[] = {
      {0, 1, 0x8000, 1},
      {1, 0, 0x8000, 0},
      {10, 20, 0, 10},
      {10, 20, 0x10000, 20},
      {-5, 5, 0x8000, 0},
      {0, 3, 0x8000, 2},
      {3, 0, 0x8000, 1},
      {0, 100000, 0x8000, 50000},
      {100000, -100000, 0xC000, -50000},
      {-2000000000, 2000000000, 0x10000, 2000000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ex_interpolate(c.a, c.b, c.t), c.want) << c.a << " " << c.b << " " << c.t;
}

TEST(DisplayMath, FractionsAreClampedAndWholeWhenBaseEqualsEnd) {
  // A range of no length would mean dividing by zero; it counts as fully travelled whatever the
  // position is.
  EXPECT_EQ(ex_position_fraction(5, 7, 7), 0x10000);
  EXPECT_EQ(ex_position_fraction(50, 0, 100), 0x8000);
  EXPECT_EQ(ex_position_fraction(-10, 0, 100), 0);
  EXPECT_EQ(ex_position_fraction(250, 0, 100), 0x10000);
  // Both differences are negative, so (25 - 100) / (0 - 100) is three quarters, or 0xC000.
  EXPECT_EQ(ex_position_fraction(25, 100, 0), 0xC000);  // a reversed axis
}

TEST_F(DisplayTest, PendingTransitionsFlushWhenAnotherEffectIsSet) {
  EXPECT_EQ(ex_pending_transition(), -1);  // after init
  // The pending mark serves as a probe: a flush clears it, so reading it after each
  // ex_set_pending_transition tells whether that call flushed.
  scr_mark_pending();
  ex_set_pending_transition(8, nd_make_id(1, 7), 63);
  EXPECT_TRUE(scr_update_pending()) << "the first transition after init flushes nothing";
  EXPECT_EQ(ex_pending_transition(), 8);
  ex_set_pending_transition(8, nd_make_id(1, 1), 67);
  EXPECT_EQ(ex_pending_transition_icon(), nd_make_id(1, 7)) << "the same number keeps its icon and tag";
  EXPECT_EQ(ex_pending_transition_tag(), 63);
  ex_set_pending_transition(9, nd_make_id(1, 1), 63);
  EXPECT_FALSE(scr_update_pending()) << "a different effect flushes the old one first";
  EXPECT_EQ(ex_pending_transition(), 9);

  // With the hold on, ex_clear_transition leaves effect 9 in place. The hold lasts until the flush
  // at the end of the test, which drops both the effect and the hold.
  ex_hold_transition(1);
  ex_clear_transition();
  EXPECT_EQ(ex_pending_transition(), 9) << "clearing a held transition keeps it";
  ex_set_pending_transition(1, 0, 63);
  // Marked only after effect 1 is set, since replacing 9 with 1 is itself a change of effect that
  // could clear the mark.
  scr_mark_pending();
  ex_set_pending_transition(12, 0, 63);
  EXPECT_TRUE(scr_update_pending()) << "a zoom is not flushed before the next effect";
  ex_flush_display();
  // After a flush the value is 0, not the -1 seen after init, so code that looks for "no
  // transition" has to allow for both.
  EXPECT_EQ(ex_pending_transition(), 0);
  EXPECT_FALSE(ex_transition_held());
}

// A layer is held to the signed 16-bit range, and a movie's layer is also at least 1. The product
// 50000.5 * 100000 is about five billion, so the limit must be applied before the value is
// narrowed to 32 bits. Without an expression the layer is 0.
TEST_F(DisplayTest, LayersAreClampedAndGiveTheDrawingClass) {
  const IconId movie = add(root(), ND_MOVIE, "m");
  struct Case {
    const char* layer;
    IconId icon;
    int32_t want;
  } layers[] = {{"40000", kContext, 32767},
                {"-40000", kContext, -32768},
                {"50000.5 * 100000", kContext, 32767},
                {"0", movie, 1},
                {"-3", movie, 1},
                {"7", movie, 7}};
  for (const Case& c : layers) {
    ASSERT_EQ(ex_store_icon_expr(c.icon, 1044, c.layer, 0), 0);
    EXPECT_EQ(ex_icon_layer(c.icon, 1044), c.want) << c.layer;
  }
  EXPECT_EQ(ex_icon_layer(nd_make_id(1, 1), 1044), 0) << "no expression";
  EXPECT_EQ(ex_clamp_icon_number(kContext, std::nan("")), 0) << "not a number";

  const IconId flat = display(root(), "flat", {0, 0, 10, 10});
  const IconId above = display(root(), "above", {0, 0, 10, 10});
  const IconId direct = display(root(), "direct", {0, 0, 10, 10});
  ASSERT_EQ(ex_store_icon_expr(flat, 1044, "-2", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(above, 1044, "3", 0), 0);
  // The attribute alone decides the class here: this icon has no layer expression, yet it ends in
  // class 8, where layer -2 gives class 2 and layer 3 gives class 4.
  nd_set_attr(direct, 10, 1);
  for (IconId i : {flat, above, direct}) ex_display_icon(i, 0);
  EXPECT_EQ(object_class(flat), 2);
  EXPECT_EQ(object_class(above), 4);
  EXPECT_EQ(object_class(direct), 8);

  // The override applies to the next display of its icon only.
  ex_set_layer_override(flat, 5);
  ex_display_icon(flat, EXD_RESTACK);
  // Starts at 1 so that the 0 checked below can only come from the call, which reports no icon
  // once the override has been used up.
  uint32_t who = 1;
  ex_get_layer_override(&who, nullptr);
  EXPECT_EQ(who, 0u);
}

TEST_F(DisplayTest, PositionsOnScreenOnALineAndInAnArea) {
  const IconId icon = display(root(), "d", {10, 10, 30, 20});
  // The two expressions give the point where the centre goes. The box is 20 by 10, so its left
  // edge lands at 100 - 10 = 90 and its top at 50 - 5 = 45.
  ASSERT_EQ(ex_store_icon_expr(icon, 1025, "100", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(icon, 1026, "50", 0), 0);
  ex_display_icon(icon, 0);
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(icon, 0, &r));
  EXPECT_EQ(r.left, 90);  // centred on (100, 50)
  EXPECT_EQ(r.top, 45);

  const IconId line = display(root(), "line", {0, 0, 10, 10});
  // Value 3 places the icon on a line and value 4, further down, in an area. Both read their two
  // corner points from block 16 as little-endian 16-bit numbers.
  nd_set_attr(line, 5, 3);
  const uint8_t ends[8] = {0, 0, 0, 0, 200, 0, 100, 0};  // (0, 0) to (200, 100)
  ASSERT_EQ(nd_put_block(line, 16, ends, 8), 0);
  // The position is turned into a fraction of the way from base to end, and that fraction is
  // applied to the line. 50 of 0 to 100 gives the midpoint (100, 50); 150 and -5 stop at the ends;
  // base 7 with end 7 counts as the whole way, so the far end is used although the position is 0.
  struct Case {
    const char *base, *position, *end;
    int cx, cy;
  } cases[] = {{"0", "50", "100", 100, 50},
               {"0", "150", "100", 200, 100},
               {"0", "-5", "100", 0, 0},
               {"7", "0", "7", 200, 100}};
  for (const Case& c : cases) {
    ASSERT_EQ(ex_store_icon_expr(line, 1027, c.base, 0), 0);
    ASSERT_EQ(ex_store_icon_expr(line, 1025, c.position, 0), 0);
    ASSERT_EQ(ex_store_icon_expr(line, 1029, c.end, 0), 0);
    // An icon shown again without a transition keeps its object, so the old one is erased to have
    // each case placed afresh from its own expressions.
    ex_erase_object(line, 0);
    ex_display_icon(line, 0);
    win::POINT p{};
    ASSERT_TRUE(ex_object_position(line, 0, &p));
    EXPECT_EQ(p.x, c.cx) << c.position;
    EXPECT_EQ(p.y, c.cy) << c.position;
  }

  const IconId area = display(root(), "area", {0, 0, 10, 10});
  nd_set_attr(area, 5, 4);
  ASSERT_EQ(nd_put_block(area, 16, ends, 8), 0);
  // Each axis has its own base, end and position. Across, 1 of 0 to 4 is a quarter of 200, or 50;
  // down, 1 of 0 to 2 is half of 100, also 50. With the axes swapped the result would be (100,
  // 25), so the unequal ranges catch a mix-up.
  for (auto [tag, text] : std::vector<std::pair<int16_t, const char*>>{
           {1027, "0"}, {1029, "4"}, {1025, "1"}, {1028, "0"}, {1030, "2"}, {1026, "1"}})
    ASSERT_EQ(ex_store_icon_expr(area, tag, text, 0), 0);
  ex_display_icon(area, 0);
  win::POINT p{};
  ASSERT_TRUE(ex_object_position(area, 0, &p));
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 50);
}

TEST_F(DisplayTest, ShortPositioningTagsCountAsMissing) {
  const IconId icon = display(root(), "d", {10, 10, 30, 20});
  nd_set_attr(icon, 5, 3);
  // Holds just one point, (50, 50). Centring the 20-wide box there would put its left edge at 40,
  // so the 10 checked below shows that the partial block was not used.
  const uint8_t half[4] = {50, 0, 50, 0};
  ASSERT_EQ(nd_put_block(icon, 16, half, 4), 0);  // a line needs eight bytes
  ex_display_icon(icon, 0);
  win::RECT r{};
  ASSERT_TRUE(ex_object_rect(icon, 0, &r));
  EXPECT_EQ(r.left, 10) << "left where its picture places it";
  const IconId placed = display(root(), "p", {10, 10, 30, 20});
  nd_set_attr(placed, 5, 5);
  // A block too short for the other positioning mode is treated the same way: the display still
  // succeeds, at the place its picture gives.
  const uint8_t two[2] = {1, 0};
  ASSERT_EQ(nd_put_block(placed, 5, two, 2), 0);
  ex_display_icon(placed, 0);
  ASSERT_TRUE(ex_object_rect(placed, 0, &r));
  EXPECT_EQ(r.left, 10);
}

// The icons sit on layers 0, 2 and 5, with one protected icon on layer 0. The protected one lies
// within reach of both erasing displays, so only its attribute can explain why it survives.
TEST_F(DisplayTest, ErasePreviousContentByLayer) {
  const IconId low = display(root(), "low", {0, 0, 10, 10});
  const IconId mid = display(root(), "mid", {0, 0, 10, 10});
  const IconId high = display(root(), "high", {0, 0, 10, 10});
  const IconId kept = display(root(), "kept", {0, 0, 10, 10});
  ASSERT_EQ(ex_store_icon_expr(mid, 1044, "2", 0), 0);
  ASSERT_EQ(ex_store_icon_expr(high, 1044, "5", 0), 0);
  nd_set_attr(kept, 9, 1);  // Prevent Automatic Erase
  for (IconId i : {low, mid, high, kept}) ex_display_icon(i, 0);

  const IconId flat = display(root(), "flat", {0, 0, 10, 10});
  // Makes the icon erase previous content when it is shown. Its own layer sets the reach: at layer
  // 0 it leaves the icon on layer 2 alone.
  nd_set_attr(flat, 0x2030001, 1);
  ex_display_icon(flat, 0);
  EXPECT_FALSE(shown(low)) << "layer 0 erases class 2";
  EXPECT_TRUE(shown(mid));
  EXPECT_TRUE(shown(kept));

  const IconId upper = display(root(), "upper", {0, 0, 10, 10});
  nd_set_attr(upper, 0x2030001, 1);
  ASSERT_EQ(ex_store_icon_expr(upper, 1044, "3", 0), 0);
  ex_display_icon(upper, 0);
  EXPECT_FALSE(shown(mid)) << "layer 3 erases layers up to 3";
  EXPECT_FALSE(shown(flat));
  EXPECT_TRUE(shown(high));
  EXPECT_TRUE(shown(kept)) << "not erasable";
  // The new display is itself on layer 3, within the range it erases, and must not be removed by
  // its own erase.
  EXPECT_TRUE(shown(upper));
}

// Both icons carry a stamp in their icon word, yet the display returns 0 for the one inside the
// library, and its object has stamp 0 as well. An erase that starts at stamp 1 therefore can't
// reach it.
TEST_F(DisplayTest, LibraryIconsAreShownWithStampZero) {
  const IconId library = nd_make_id(1, 2);
  ASSERT_TRUE(nd_is_valid_icon(library));
  const IconId inside = display(library, "lib", {0, 0, 10, 10});
  const IconId outside = display(root(), "own", {0, 0, 10, 10});
  stamp(inside);
  stamp(outside);
  EXPECT_EQ(ex_display_icon(inside, EXD_OWN_STAMP), 0);
  EXPECT_GT(ex_display_icon(outside, EXD_OWN_STAMP), 0);
  EXPECT_EQ(object_stamp(inside), 0);
  ex_erase_stamp_range(1, 0);
  EXPECT_TRUE(shown(inside));
  EXPECT_FALSE(shown(outside));
}

TEST_F(DisplayTest, ShownAgainWithATransitionIsErasedAndShownThroughIt) {
  const IconId icon = display(root(), "d", {10, 10, 30, 20});
  nd_set_attr(icon, 0x4020001, 9);
  ex_display_icon(icon, 6);
  EXPECT_EQ(ex_pending_transition(), 9) << "a display with a transition stays pending";
  // ex_find_object leaves the object list locked, so the id is copied out before ex_unlock_objects
  // and the pointer isn't used afterwards. Every successful find in this test is paired with an
  // unlock.
  const uint32_t first = [&] {
    DisplayObject* o = ex_find_object(icon, 0);
    const uint32_t id = o->id;
    ex_unlock_objects();
    return id;
  }();
  ex_display_icon(icon, 6);
  DisplayObject* o = ex_find_object(icon, 0);
  ASSERT_TRUE(o);
  EXPECT_NE(uint32_t{o->id}, first) << "a new object";
  ex_unlock_objects();

  // With the transition taken away, the next display settles on an object whose id is kept, and
  // the one after that must find the same id.
  nd_set_attr(icon, 0x4020001, 0);
  ex_display_icon(icon, 6);
  o = ex_find_object(icon, 0);
  ASSERT_TRUE(o);
  EXPECT_NE(uint32_t{o->id}, first);
  const uint32_t again = o->id;
  ex_unlock_objects();
  ex_display_icon(icon, 6);
  o = ex_find_object(icon, 0);
  EXPECT_EQ(uint32_t{o->id}, again) << "without a transition it only moves to its layer";
  ex_unlock_objects();
}

TEST_F(DisplayTest, NoDisplayRecordShowsNothing) {
  // The icon is added directly, not through display(), so no picture is stored. The result is 0
  // and no object is left behind.
  const IconId empty = add(root(), ND_DISPLAY, "empty");
  EXPECT_EQ(ex_display_icon(empty, EXD_OWN_STAMP), 0);
  EXPECT_FALSE(shown(empty));
}

TEST_F(DisplayTest, DamagedMediaItemFailsItsDisplayOnly) {
  using namespace pig_test;
  const IconId bad = add(root(), ND_DISPLAY, "bad");
  Bytes item;
  add16(item, 154);
  add32(item, 30);  // shorter than a media item's 46-byte head
  add_rect(item, 0, 0, 10, 10);
  // Pads the item to exactly the 30 bytes it declares, so its length agrees with its data and what
  // fails is the size of the head, 30 against the 46 needed.
  item.resize(30, 0);
  Bytes pic = picture({item});
  const RecordId id = nd_new_graphics_record(bad);
  ASSERT_EQ(rm_put_record(id, 52, block_of(pic), static_cast<uint32_t>(pic.size())), 0);
  rm_release_record(id, 0);
  const IconId good = display(root(), "good", {0, 0, 10, 10});
  EXPECT_EQ(ex_create_icon_display(bad, 0), 0u);
  EXPECT_FALSE(shown(bad));
  // One damaged item gives one message, and it names the icon. The display of the good icon
  // afterwards must still work, so the failure may not leave the engine in a bad state.
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("bad"), std::string::npos);
  EXPECT_NE(ex_create_icon_display(good, 0), 0u);
}

// ---- Automatic erase ----

struct AutoEraseTest : DisplayTest {
  IconId container = 0;
  std::vector<IconId> shown_in;
  // An interaction whose responses are displays with the given erase
  // options, each shown and noted as done in turn.
  void build(const std::vector<int>& options) {
    container = add(root(), ND_INTERACTION, "i");
    // The container is stamped before its responses, so their stamps come later than its own.
    // Erasing what was shown since the container relies on that order.
    stamp(container);
    for (size_t k = 0; k < options.size(); ++k) {
      const IconId r = display(container, ("r" + std::to_string(k)).c_str(), {0, 0, 10, 10});
      ASSERT_TRUE(nd_set_subtype(r, 1));
      nd_set_attr(r, 7, options[k]);
      // Confirms that the attribute reads back as the erase option once the subtype is set;
      // otherwise a wrong setup would look like a wrong erase.
      ASSERT_EQ(ex_erase_option(r), options[k]);
      stamp(r);
      ex_display_icon(r, 0);
      // Records the display with the container. ex_erase_displays is given only the container and
      // a level, so the responses must be noted there.
      ex_note_done_display(container, r);
      shown_in.push_back(r);
    }
  }
  // One character for each response in build order, 1 if its object still exists. After options 0,
  // 1, 2, 3 at level 1 the result is "0011".
  std::string left() const {
    std::string s;
    for (IconId r : shown_in) s += ex_object_exists(r, 0) ? '1' : '0';
    return s;
  }
};

// A response goes when its option is not above the level. Option 3 therefore outlasts levels 0 to
// 2, and in {0, 3, 0} at level 0 the middle one stays while both neighbours go.
TEST_F(AutoEraseTest, OptionsAgainstLevels) {
  struct Case {
    std::vector<int> options;
    int level;
    const char* left;
  } cases[] = {
      {{0, 0, 0}, 0, "000"}, {{0, 1, 2, 3}, 0, "0111"}, {{0, 1, 2, 3}, 1, "0011"}, {{0, 1, 2, 3}, 2, "0001"},
      {{0, 3, 0}, 0, "010"}, {{1, 2, 1}, 1, "010"},     {{3, 3}, 2, "11"},
  };
  for (const Case& c : cases) {
    // build makes a new container and appends to shown_in, so objects and list from the previous
    // case are cleared first; otherwise left() would return too many characters.
    ex_erase_all();
    shown_in.clear();
    build(c.options);
    ex_erase_displays(container, c.level);
    EXPECT_EQ(left(), c.left) << "level " << c.level << " case " << (&c - cases);
    // At level 2 the container's erase value ends at 0 even when displays remain, as with {3, 3}.
    if (c.level == 2) {
      EXPECT_EQ(ex_rec_erase_value(container), 0);
    }
  }
}

// With every response at option 0 and level 0, the erase goes by stamp and not by owner, so it
// also takes a display that was never noted with the container but was stamped after it.
TEST_F(AutoEraseTest, FastPathErasesEverythingShownSinceTheContainer) {
  build({0, 0});
  const IconId later = display(root(), "later", {0, 0, 10, 10});
  stamp(later);
  ex_display_icon(later, 0);
  // Read before the erase, because afterwards there is no object left to ask for its stamp.
  const int s = object_stamp(later);
  ex_erase_displays(container, 0);
  EXPECT_EQ(left(), "00");
  EXPECT_FALSE(shown(later)) << "whichever icon showed it";
  EXPECT_EQ(ex_rec_erase_value(container), 0);
  EXPECT_TRUE(ex_stamp_dead(s));
}

// Mixed options need work memory to tell what stays. If that allocation fails, the erase must give
// up before touching anything: both displays and the container's erase value stay as they were.
TEST_F(AutoEraseTest, WithoutItsWorkSetsNothingIsErasedAndItIsReportedOnce) {
  build({0, 3});
  const int before = ex_rec_erase_value(container);
  win::test::fail_next_allocations(1);
  ex_erase_displays(container, 0);
  EXPECT_EQ(left(), "11");
  EXPECT_EQ(ex_rec_erase_value(container), before);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("8"), std::string::npos);
  // The first failure covered one allocation only, so it is set up again. This time nothing new is
  // reported.
  win::test::fail_next_allocations(1);
  ex_erase_displays(container, 0);
  EXPECT_EQ(win::test::message_boxes().size(), 1u) << "once per run";
  // With memory available again the same call does its normal work, erasing option 0 and keeping
  // option 3, which shows that the failed attempts left the container's records usable.
  ex_erase_displays(container, 0);
  EXPECT_EQ(left(), "01");
}

TEST_F(DisplayTest, EraseAllButProtectsListedIconsOfTheEraseIconsFileOnly) {
  ASSERT_EQ(create(2, "other.q5"), 0);
  const IconId mine = display(root(), "mine", {0, 0, 10, 10});
  const IconId gone = display(root(), "gone", {0, 0, 10, 10});
  const IconId theirs = nd_create_icon(2, ND_DISPLAY, "theirs", 0);
  ASSERT_NE(theirs, 0u);
  Picture().rect({0, 0, 10, 10}, kBlue).store(theirs);
  for (IconId i : {mine, gone, theirs}) ex_display_icon(i, 0);
  const IconId eraser = add(root(), ND_ERASE, "e");
  // An entry carries a 16-bit icon number and no file, so the file has to come from the erase
  // icon. That is why listing the number of an icon in file 2 doesn't protect it.
  const EraseListEntry list[2] = {{static_cast<uint16_t>(nd_id_number(mine)), 0},
                                  {static_cast<uint16_t>(nd_id_number(theirs)), 0}};
  ex_erase_all_but(eraser, list, 2, 0);
  EXPECT_TRUE(ex_object_shown(mine, 0));
  EXPECT_FALSE(ex_object_shown(gone, 0)) << "hidden";
  EXPECT_TRUE(shown(gone));
  EXPECT_FALSE(ex_object_shown(theirs, 0)) << "listed, but in another file";
  // The last argument chooses the effect: 0 hides the unlisted objects, which go on existing, and
  // 1 erases them. This second pass also has to reach objects that are already hidden.
  ex_erase_all_but(eraser, list, 2, 1);
  EXPECT_FALSE(shown(gone));
  EXPECT_FALSE(shown(theirs));
  EXPECT_TRUE(shown(mine));
}

}  // namespace
namespace {

TEST_F(DisplayTest, WhatAnErasedDisplayCoveredIsDrawnAgain) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId under = display(root(), "under", {0, 0, 100, 100}, kBlue);
  const IconId over = display(root(), "over", {10, 10, 60, 40});
  ex_display_icon(under, 0);
  ex_display_icon(over, 0);
  // The pixel lies in both boxes and shows the upper one. Pixels read as red, green, blue from the
  // high byte down, while a COLORREF has red in the low byte, so kRed 0x0000FF appears here as
  // 0xFF0000.
  EXPECT_EQ(engine_test::stage_pixels(stage).at(30, 25), 0xFF0000u);
  ex_erase_object(over, 0);
  // Erasing only marks the area for update; the stage is redrawn by the flush. The blue then
  // returns where the red box was, and (5, 5), which it never covered, stays blue.
  EXPECT_TRUE(ex_update_pending());
  ex_flush_display();
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(30, 25), 0x0000FFu);
  EXPECT_EQ(p.at(5, 5), 0x0000FFu);
  ex_erase_object(under, 0);
  ex_flush_display();
  // With nothing left on top, the white stage background shows.
  EXPECT_EQ(engine_test::stage_pixels(stage).at(30, 25), 0xFFFFFFu);
}

}  // namespace

namespace {

TEST_F(DisplayTest, ADisplayWithATransitionAppearsAtTheNextFlushThroughIt) {
  win::ShowWindow(stage, win::SW_SHOW);
  scr_read_client_rect(stage);
  const IconId plain = display(root(), "plain", {10, 10, 60, 40}, kBlue);
  const IconId faded = display(root(), "faded", {100, 10, 150, 40});
  // Only this icon gets a transition, so its object exists but its pixels wait, while the plain
  // icon before it is drawn without an explicit flush.
  nd_set_attr(faded, 0x4020001, 18);
  ex_display_icon(plain, 6);
  ex_display_icon(faded, 6);
  engine_test::Pixels p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(30, 25), 0x0000FFu) << "shown at once";
  EXPECT_EQ(p.at(120, 25), 0xFFFFFFu) << "pending until the next flush";
  EXPECT_EQ(ex_pending_transition(), 18);
  EXPECT_EQ(ex_pending_transition_icon(), faded);
  // An icon without a transition flushes the pending one first.
  const IconId next = display(root(), "next", {200, 10, 250, 40}, kBlue);
  ex_display_icon(next, 6);
  p = engine_test::stage_pixels(stage);
  EXPECT_EQ(p.at(120, 25), 0xFF0000u);
  EXPECT_EQ(p.at(220, 25), 0x0000FFu);
  // Showing an icon without a transition both brought out the waiting one and left no effect
  // pending.
  EXPECT_EQ(ex_pending_transition(), 0);
}

}  // namespace

namespace {

TEST_F(AutoEraseTest, FeedbackOfAResponseMatchedAgainIsErased) {
  build({1, 0});
  const IconId response = shown_in[0];
  const int e = object_stamp(response);
  // Puts a key for the first response's stamp with option 1 into the container's set, so there is
  // a key for ex_erase_feedback to remove.
  ex_add_display_key(container, e, 1);
  ex_set_current(shown_in[1], EXK_DONE);
  ex_erase_feedback(response);
  // Only the response passed in loses its display; the second one, which is now the current icon,
  // keeps its own although its option is lower.
  EXPECT_EQ(left(), "01");
  EXPECT_TRUE(ex_stamp_dead(e));
  uint16_t keys[8] = {};
  const int n = ex_rec_display_set(container, keys, 8);
  // A key is the stamp times four plus the option, so stamp 3 with option 1 is 13. The comparison
  // is made in 16 bits, the width in which keys are read back.
  for (int i = 0; i < n; ++i) EXPECT_NE(keys[i], static_cast<uint16_t>(e * 4 + 1)) << "the key is gone";
}

}  // namespace
