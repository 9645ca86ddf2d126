// The icon tree: walks in every mode, navigation, grouping and relations.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "test_icon_util.h"

namespace {

using icon_test::IconStoreTest;

// root: A (A1 (A1a), A2), F (pages P1 P2, entry E1, exit X1 X2),
//       I (responses R1, R2 = decision with path Q1); icon 2: L1.
struct TreeTest : IconStoreTest {
  // Forward map for writing expectations by name. The root and the library icon are not in it, so
  // tests reach the root through the field below.
  std::map<std::string, IconId> ids;
  // Reverse map that turns visited ids into names. An icon absent here still shows up in a walk,
  // as its number, so a test can name it later simply by adding an entry.
  std::map<IconId, std::string> names;
  IconId root = 0;

  // Creates an unlinked icon in file 1 and enters it in both maps. Creation order matters, because
  // mode 5 walks by icon number and a test expects A, the first one made, right after the three
  // icons that were there before.
  IconId make(const std::string& name, int16_t type) {
    IconId id = nd_create_icon(1, type, name.c_str(), 0);
    ids[name] = id;
    names[id] = name;
    return id;
  }
  // Uses at(), so a misspelt name throws instead of quietly adding id 0 to the map.
  IconId operator[](const std::string& name) { return ids.at(name); }

  // The file must exist before the icons, and the icons before the links. Fifteen icons are made
  // here, a number the mode 5 test relies on.
  void SetUp() override {
    IconStoreTest::SetUp();
    ASSERT_EQ(create(1, "tree.q5"), 0);
    root = nd_make_id(1, 1);
    names[root] = "root";
    for (const char* n : {"A", "A1", "A1a", "A2", "P1", "P2", "E1", "X1", "X2", "R1", "Q1", "L1"})
      make(n, ND_MAP);
    make("F", ND_FRAMEWORK);
    make("I", ND_INTERACTION);
    make("R2", ND_DECISION);
    // Links the named kids below a parent so that they end up in the order written. The list
    // argument picks a framework's entry or exit pane instead of its main list.
    auto under = [&](const char* parent, std::vector<const char*> kids, int list = ND_LIST_MAIN) {
      IconId p = std::string(parent) == "root"  ? root
                 : std::string(parent) == "lib" ? nd_make_id(1, 2)
                                                : (*this)[parent];
      // nd_link_icon puts a child at the head of its list, so the kids are linked from last to
      // first: I, F, A leaves A, F, I. The signed counter lets the loop end below zero.
      for (int k = static_cast<int>(kids.size()) - 1; k >= 0; --k) nd_link_icon((*this)[kids[k]], p, list);
    };
    under("root", {"A", "F", "I"});
    under("A", {"A1", "A2"});
    under("A1", {"A1a"});
    under("F", {"P1", "P2"});
    under("F", {"E1"}, ND_LIST_ENTRY);
    under("F", {"X1", "X2"}, ND_LIST_EXIT);
    under("I", {"R1", "R2"});
    under("R2", {"Q1"});
    under("lib", {"L1"});
  }

  // Travels through the walk's void pointer and holds both what was seen and how the callback
  // should answer. It lives on the stack of walk() or pruned(), which is enough since the walk is
  // over when they return.
  struct Visits {
    TreeTest* t;
    std::vector<std::string> seen;
    size_t stop_after = 0;  // 0: never stop
    std::string skip;       // pruned walks: answer 2 for this icon
  };
  // The answer steers the walk: 0 stops it, 1 goes on, 2 skips the icon's subtree in a pruned
  // walk. The icon is noted before the answer is chosen, so the one that stops or prunes the walk
  // is itself in the list.
  static int record(IconId id, void* user) {
    auto* v = static_cast<Visits*>(user);
    v->seen.push_back(v->t->names.count(id) ? v->t->names[id] : std::to_string(nd_id_number(id)));
    if (v->stop_after && v->seen.size() >= v->stop_after) return 0;
    return v->seen.back() == v->skip ? 2 : 1;
  }
  // Returns the visited names in order. With stop_after 3 the third visit answers 0, and stopped
  // receives that third icon; a walk that runs to its end gives 0.
  std::vector<std::string> walk(IconId start, int mode, IconId* stopped = nullptr, size_t stop_after = 0) {
    Visits v{this, {}, stop_after, {}};
    IconId s = nd_walk(start, mode, record, &v);
    if (stopped) *stopped = s;
    return v.seen;
  }
  std::vector<std::string> pruned(IconId start, int mode, const std::string& skip,
                                  IconId* stopped = nullptr) {
    Visits v{this, {}, 0, skip};
    IconId s = nd_walk_pruned(start, mode, record, &v);
    if (stopped) *stopped = s;
    return v.seen;
  }
};

using Names = std::vector<std::string>;

// Modes as the results show them: 0 children, 1 descendants, 2 later siblings, 3 ancestors from
// the nearest up, 5 every icon by number, 7 pre-order with the start, 8 and 9 post-order without
// and with the start.
TEST_F(TreeTest, EachWalkModeVisitsItsIcons) {
  EXPECT_EQ(walk(root, 0), (Names{"A", "F", "I"}));
  EXPECT_EQ(walk(root, 1),
            (Names{"A", "A1", "A1a", "A2", "F", "P1", "P2", "E1", "X1", "X2", "I", "R1", "R2", "Q1"}));
  EXPECT_EQ(walk((*this)["A"], 2), (Names{"F", "I"}));
  EXPECT_EQ(walk((*this)["A1a"], 3), (Names{"A1", "A", "root"}));
  // Mode 4 adds the pages below a framework and the responses below an interaction, but goes no
  // deeper: A1 stays out, and so does Q1, which hangs below R2.
  EXPECT_EQ(walk(root, 4), (Names{"A", "F", "P1", "P2", "I", "R1", "R2"}));
  EXPECT_EQ(walk((*this)["F"], 4), (Names{"E1", "X1", "X2"}));  // the panes, not the pages
  EXPECT_EQ(walk((*this)["I"], 4), (Names{"R1", "R2", "Q1"}));
  Names all = walk((*this)["Q1"], 5);
  // The start does not matter in mode 5. The fixture's fifteen icons join three that the file
  // already had; of those, just the root has a name here.
  ASSERT_EQ(all.size(), 3u + 15u);
  EXPECT_EQ(all[0], "root");
  EXPECT_EQ(all[3], "A");  // icon 7: number order
  EXPECT_EQ(walk((*this)["A2"], 6), (Names{"L1"}));
  EXPECT_EQ(walk((*this)["A"], 7), (Names{"A", "A1", "A1a", "A2"}));
  EXPECT_EQ(walk((*this)["A"], 8), (Names{"A1a", "A1", "A2"}));  // never the start
  EXPECT_EQ(walk((*this)["A"], 9), (Names{"A1a", "A1", "A2", "A"}));
  EXPECT_EQ(walk((*this)["F"], 8), (Names{"P1", "P2", "E1", "X1", "X2"}));
  // An unknown mode makes no visit at all.
  EXPECT_TRUE(walk(root, 10).empty());
  EXPECT_TRUE(walk((*this)["A1a"], 1).empty());  // a leaf has no descendants
}

TEST_F(TreeTest, AWalkAnswersTheIconWhereItStopped) {
  IconId stopped = 0;
  EXPECT_EQ(walk(root, 1, &stopped, 3), (Names{"A", "A1", "A1a"}));
  EXPECT_EQ(stopped, (*this)["A1a"]);
  walk(root, 1, &stopped);
  EXPECT_EQ(stopped, 0u);
  // In post-order with the start, A comes fourth and last. Stopping on the last icon still returns
  // that icon, which sets it apart from a walk that finished by itself.
  walk((*this)["A"], 9, &stopped, 4);
  EXPECT_EQ(stopped, (*this)["A"]);
}

TEST_F(TreeTest, PrunedWalksSkipSubtrees) {
  EXPECT_EQ(pruned(root, 1, "A"), (Names{"A", "F", "P1", "P2", "E1", "X1", "X2", "I", "R1", "R2", "Q1"}));
  EXPECT_EQ(pruned(root, 7, "F"), (Names{"root", "A", "A1", "A1a", "A2", "F", "I", "R1", "R2", "Q1"}));
  // Starts at a value other than 0, so the 0 expected below must have been written by the walk.
  IconId stopped = 1;
  EXPECT_EQ(pruned((*this)["A"], 7, "A", &stopped), (Names{"A"}));  // 2 for the start ends the walk
  EXPECT_EQ(stopped, 0u);
  EXPECT_EQ(pruned((*this)["A"], 8, "A1"), (Names{"A1a", "A1", "A2"}));  // post-order: 2 just goes on
  EXPECT_TRUE(pruned(root, 0, "").empty());                              // not a pruned mode
}

TEST_F(TreeTest, AWalkOverLinksInACircleEnds) {
  // Link field 1 is the next sibling and takes an icon number within the file, not a full id.
  nd_set_header_link((*this)["A2"], 1, nd_id_number((*this)["A1"]));  // A2's next is A1 again
  Names seen = walk((*this)["A"], 0);
  // Sibling walks may repeat icons in a circle, but a bound tied to the slot count ends them. More
  // than two visits prove that the circle was really followed, as A has just two children.
  EXPECT_LE(seen.size(), 4u * nd_slot_count(1) + 8);
  EXPECT_GT(seen.size(), 2u);
}

// Counts visits by icon number, so the vector needs a place for each possible number. The constant
// answer 1 never stops or prunes, which leaves ending the walk to the walk itself.
int count_visit(IconId id, void* user) {
  auto* counts = static_cast<std::vector<int>*>(user);
  ++(*counts)[nd_id_number(id)];
  return 1;
}

// Tree walks over a damaged file of the largest size: an icon that is its own
// first child, and a chain of first children as deep as the file has slots.
TEST_F(IconStoreTest, TreeWalksOverLoopedOrDeepLinksEndAndVisitEachIconOnce) {
  ASSERT_EQ(create(1, "loops.q5"), 0);
  ASSERT_TRUE(nd_grow_slots(1, ND_MAX_SLOTS));
  ASSERT_EQ(nd_slot_count(1), ND_MAX_SLOTS);
  const IconId a = nd_create_icon(1, ND_MAP, "A", 0);
  ASSERT_NE(a, 0u);
  // Link field 2 is the first child, so A now contains itself.
  nd_set_header_link(a, 2, nd_id_number(a));
  ASSERT_EQ(nd_first_child(a), a);
  for (int mode : {1, 7, 8, 9}) {
    for (bool pruned : {false, true}) {
      std::vector<int> counts(ND_MAX_SLOTS + 1, 0);
      if (pruned) {
        nd_walk_pruned(a, mode, count_visit, &counts);
      } else {
        nd_walk(a, mode, count_visit, &counts);
      }
      EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 1) << "mode " << mode;
      // Modes 7 and 9 include the start and must report A once. Modes 1 and 8 leave the start out,
      // and must do so even when A turns up again as its own child.
      EXPECT_EQ(counts[nd_id_number(a)], mode == 7 || mode == 9 ? 1 : 0) << "mode " << mode;
    }
  }

  // Free slots keep their links too: 8 -> 9 -> ... -> 32766 -> 8 as first
  // children below A.
  nd_set_header_link(a, 2, 8);
  // The last round links slot ND_MAX_SLOTS - 2 to ND_MAX_SLOTS - 1; the line after the loop closes
  // the circle back to 8.
  for (uint32_t n = 8; n + 1 < ND_MAX_SLOTS; ++n) nd_set_header_link(nd_make_id(1, n), 2, n + 1);
  nd_set_header_link(nd_make_id(1, ND_MAX_SLOTS - 1), 2, 8);
  for (int mode : {1, 8}) {
    std::vector<int> counts(ND_MAX_SLOTS + 1, 0);
    nd_walk(a, mode, count_visit, &counts);
    EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 1) << "mode " << mode;
    // Slots 8 to 32766 make 32767 - 8 = 32759 icons, each seen once. A itself is not counted,
    // since neither mode visits the start.
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), static_cast<long>(ND_MAX_SLOTS - 8))
        << "mode " << mode;
  }
}

TEST_F(TreeTest, NavigationAndRelations) {
  IconId F = (*this)["F"], X1 = (*this)["X1"], X2 = (*this)["X2"], E1 = (*this)["E1"];
  // Each pane is a sibling chain of its own: X1 heads the exit list, so it has no previous sibling
  // although F has other children.
  EXPECT_EQ(nd_prev_sibling(X1), 0u);
  EXPECT_EQ(nd_prev_sibling(X2), X1);
  EXPECT_EQ(nd_child_list_of(F, E1), ND_LIST_ENTRY);
  // 0 answers that the icon is not a child of this parent.
  EXPECT_EQ(nd_child_list_of(F, (*this)["A"]), 0);
  EXPECT_EQ(nd_child_list_of((*this)["A"], (*this)["A1"]), ND_LIST_MAIN);
  EXPECT_EQ(nd_nth_child_in(2, F, ND_LIST_EXIT), X2);
  // Positions count from 1, and 0 also gives the first child. Sibling indexes count the same way,
  // so I, the third child, answers 3.
  EXPECT_EQ(nd_nth_child(0, root), (*this)["A"]);
  EXPECT_EQ(nd_sibling_index((*this)["I"]), 3);
  EXPECT_EQ(nd_child_count(root), 3);
  EXPECT_EQ(nd_child_list_count(F, ND_LIST_EXIT), 2);
  EXPECT_EQ(nd_next_in_flow((*this)["I"]), (*this)["R1"]);
  EXPECT_EQ(nd_next_in_flow((*this)["R2"]), (*this)["Q1"]);
  EXPECT_EQ(nd_next_in_flow((*this)["R1"]), (*this)["R2"]);
  EXPECT_EQ(nd_next_in_flow((*this)["Q1"]), 0u);  // the last path: next of its parent R2
  // The flow ends with the last icon of a map. It does not climb to F, the icon after A.
  EXPECT_EQ(nd_next_in_flow((*this)["A2"]), 0u);
  EXPECT_EQ(nd_branching_ancestor((*this)["Q1"]), (*this)["R2"]);
  EXPECT_EQ(nd_flowline_owner(X1), F);
  EXPECT_EQ(nd_flowline_owner((*this)["P1"]), root);  // pages show on the framework's parent's flowline
  EXPECT_EQ(nd_flowline_owner((*this)["A1"]), (*this)["A"]);
  EXPECT_EQ(nd_flowline_owner(root), 0u);
  EXPECT_TRUE(nd_is_within((*this)["A1a"], (*this)["A"]));
  EXPECT_TRUE(nd_is_within((*this)["A"], (*this)["A"]));
  EXPECT_FALSE(nd_is_within((*this)["A"], (*this)["A1a"]));
  EXPECT_TRUE(nd_is_framework_page((*this)["P1"]));
  EXPECT_FALSE(nd_is_framework_page(E1));
  EXPECT_TRUE(nd_is_attached((*this)["P2"]));
  EXPECT_FALSE(nd_is_attached(E1));
  EXPECT_TRUE(nd_is_response((*this)["R1"]));
  EXPECT_TRUE(nd_is_decision_path((*this)["Q1"]));
  EXPECT_TRUE(nd_is_attached_to_branching((*this)["Q1"]));
  EXPECT_TRUE(nd_has_display((*this)["I"]));
  EXPECT_TRUE(nd_is_map_like((*this)["A"]));
  EXPECT_TRUE(nd_has_flowline(F));
  EXPECT_FALSE(nd_has_flowline((*this)["I"]));
}

// The steps build on each other: g is grouped and ungrouped twice, and each ungrouping must leave
// it without parent and children for the next use.
TEST_F(TreeTest, LinkingUnlinkingGroupingAndUngrouping) {
  IconId F = (*this)["F"], X1 = (*this)["X1"], X2 = (*this)["X2"];
  IconId g = nd_create_icon(1, ND_MAP, "", 0);
  // Entered just in the reverse map so walks print G; the tests hold its id in g.
  names[g] = "G";
  nd_group_icons(X1, X2, g);  // a run at the head of a pane
  EXPECT_EQ(nd_first_child_in(F, ND_LIST_EXIT), g);
  EXPECT_EQ(nd_parent(g), F);
  EXPECT_EQ(walk(g, 0), (Names{"X1", "X2"}));
  EXPECT_EQ(nd_parent(X2), g);
  EXPECT_EQ(nd_next_sibling(g), 0u);
  nd_ungroup_icon(g);
  EXPECT_EQ(walk(F, 4), (Names{"E1", "X1", "X2"}));
  EXPECT_EQ(nd_parent(X1), F);
  EXPECT_EQ(nd_parent(g), 0u);
  EXPECT_EQ(nd_first_child(g), 0u);

  IconId A1 = (*this)["A1"], A2 = (*this)["A2"], A = (*this)["A"];
  nd_group_icons(A2, A2, g);  // a run in the middle of a flowline: after A1
  EXPECT_EQ(walk(A, 0), (Names{"A1", "G"}));
  nd_ungroup_icon(g);
  EXPECT_EQ(walk(A, 0), (Names{"A1", "A2"}));

  nd_unlink_icon(A1);
  EXPECT_EQ(walk(A, 0), (Names{"A2"}));
  EXPECT_EQ(nd_parent(A1), 0u);
  EXPECT_EQ(walk(A1, 0), (Names{"A1a"}));  // its own children stay
  // Position 2 counts from 1, so A1 lands behind A2, the one child left.
  nd_link_at(A1, A, ND_LIST_MAIN, 2);
  EXPECT_EQ(walk(A, 0), (Names{"A2", "A1"}));
  // A1 is taken out first, so that a parent of 0 after each refused link proves that nothing was
  // linked.
  nd_unlink_icon(A1);
  nd_link_icon(A1, A, 5);  // no such way: nothing changes
  EXPECT_EQ(nd_parent(A1), 0u);
  nd_link_icon(A1, A, ND_LIST_ENTRY);  // panes exist only on frameworks
  EXPECT_EQ(nd_parent(A1), 0u);
  nd_link_at(A1, F, ND_LIST_ENTRY, 9);  // past the end: appended
  EXPECT_EQ(walk(F, 4), (Names{"E1", "A1", "X1", "X2"}));

  nd_ungroup_icon((*this)["E1"]);  // no children: only unlinked
  EXPECT_EQ(nd_first_child_in(F, ND_LIST_ENTRY), A1);
  // Empties the root's list from the root's side alone, which is why A still names the root as its
  // parent below.
  nd_clear_root_children(1);
  EXPECT_TRUE(walk(root, 0).empty());
  EXPECT_EQ(nd_parent(A), root);  // the former members are not touched
}

}  // namespace
