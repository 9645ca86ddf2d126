// Libraries beside a piece: the open-files table, the stored list of linked
// libraries, the link table of each file, and links that resolve, follow a
// renumbered icon or break, through pieces and libraries made by the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "display/screen_w.h"
#include "engine/exobj.h"
#include "engine/jmpout_w.h"
#include "fileops/clcmd.h"
#include "fileops/open.h"
#include "frame/str.h"
#include "libraries_fixture.h"
#include "shell/cmddisp.h"
#include "shell/mndyn.h"
#include "shell/pending.h"

namespace {

TEST(OpenFilesTable, LowestFreeNumberIsReusedFirst) {
  ASSERT_EQ(cl_init(), 1);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(cl_new_entry(0, 0, nullptr), i);
  cl_free_entry(3);
  cl_free_entry(1);
  EXPECT_EQ(cl_entry(1), nullptr);
  EXPECT_EQ(cl_new_entry(0, 0, nullptr), 1);
  EXPECT_EQ(cl_new_entry(0, 0, nullptr), 3);
  EXPECT_EQ(cl_new_entry(0, 0, nullptr), 5);
  cl_free_entry(4);
  cl_free_entry(2);
  cl_free_entry(5);
  EXPECT_EQ(cl_new_entry(0, 0, nullptr), 2);
  EXPECT_EQ(cl_new_entry(0, 0, nullptr), 4);
  EXPECT_EQ(cl_new_entry(0, 0, nullptr), 5);
  EXPECT_EQ(cl_entry_count(), 5);
  ClSnapshot s = cl_snapshot();
  cl_forget_all();
  EXPECT_EQ(cl_count_entries(3), 0);
  cl_restore_snapshot(s);
  EXPECT_EQ(cl_count_entries(3), 5);
  cl_shutdown();
}

TEST_F(LibrariesTest, EntryNamesAndTheLinkLimit) {
  const int a = cl_new_entry(0, 0, nullptr);
  const int b = cl_new_entry(0, 0, nullptr);
  cl_entry_set_flag(b, CL_UNTITLED, 1);
  uint8_t* internal = cl_entry(a);
  cl_init_internal_entry(7, internal);
  char name[64];
  cl_open_file_name(a, name, sizeof name);
  EXPECT_STREQ(name, "[Internal]");
  cl_open_file_name(b, name, sizeof name);
  EXPECT_STREQ(name, "[Untitled-2]");
  cl_open_file_name(9, name, sizeof name);
  EXPECT_STREQ(name, "");

  // Seventeen linked libraries: an eighteenth is refused, naming it.
  for (int i = 0; i < CL_MAX_LINKED - 1; ++i) cl_new_entry(1, 0, nullptr);
  const int next = cl_new_entry(0, 0, nullptr);
  FilePath* p = path_of("R:\\EXTRA.Q5L");
  cl_set_entry_path(next, p, 1);
  fsp_free(p);
  EXPECT_EQ(clib_check_link_limit(next, 0, 0), 0) << "16 linked";
  cl_add_use(b, 1);
  EXPECT_EQ(clib_check_link_limit(next, 0, 1), 1);
  EXPECT_EQ(win::test::message_boxes().back().text,
            "Cannot link library \"EXTRA.Q5L\" because that would exceed limit of 17 linked libraries.");
  // One more allowed for a caller making room for its own library.
  EXPECT_EQ(clib_check_link_limit(next, 1, 0), 0);
}

// The New Library and Open Library commands stop at 20 open libraries: only
// libraries whose file is open count, not entries merely linked or
// untitled ones not yet made.
TEST_F(LibrariesTest, OpenLibraryCountLeavesOutEntriesNotOpen) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  make_library("B.Q5L", {{"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  EXPECT_EQ(cl_open_library_count(), 0);
  open_library("A.Q5L");
  cl_new_entry(3, 0, nullptr);  // linked, its file not found
  const int b = open_library("B.Q5L");
  EXPECT_EQ(cl_open_library_count(), 2);
  ASSERT_EQ(clib_new_library(), 1);
  EXPECT_EQ(cl_open_library_count(), 3);
  clib_close_library(b, 0, 0, 0);
  EXPECT_EQ(cl_open_library_count(), 2);
}

// Entry n opens in record-file slot n + 1, and the slots end with 22: a
// library whose entry would need a later one is not opened, and the author
// is told why rather than asked where it is.
TEST_F(LibrariesTest, LibraryBeyondTheLastSlotIsRefusedWithTheOpenLimit) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  save_and_close();
  ASSERT_EQ(cl_count_entries(3), 0);
  // Twenty-one entries in use, none of them to be asked for.
  for (int i = 0; i < 21; ++i) cl_entry_set_flag(cl_new_entry(1, 0, nullptr), CL_DECLINED, 1);
  win::test::clear_message_boxes();
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  const std::string refused =
      "Cannot open library \"A.Q5L\" because that would exceed limit of 20 open libraries.";
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text, refused);
  EXPECT_EQ(cl_library_link_state(piece_child(1)), -1);
  EXPECT_EQ(clib_link_entry(1, nd_library_link(piece_child(1))), 22);
  // New Library says the same without a name.
  win::test::clear_message_boxes();
  EXPECT_EQ(clib_new_library(), 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_EQ(win::test::message_boxes()[0].text,
            "Cannot open library because that would exceed limit of 20 open libraries.");
  EXPECT_EQ(cl_count_entries(3), 22) << "the new entry is freed";
}

// A library's icons hang on its root, icon 2, where compaction and the
// packaging writer take them from: a compacted copy keeps them all.
TEST_F(LibrariesTest, CompactedLibraryKeepsTheIconsOfItsRoot) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", ""}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId made = clcmd_make_library_icon(a, ND_CALC, "Gamma", 0, false);
  ASSERT_NE(made, 0u);
  EXPECT_EQ(nd_parent(made), nd_make_id(cl_open_file_id(a), CLIB_ROOT_ICON));
  EXPECT_EQ(clib_count_library_icons(cl_open_file_id(a)), 3);
  FilePath* target = path_of(win_path("C.Q5L"));
  FileCopyRequest copy{cl_open_file_id(a), target, 0, 1};
  ASSERT_EQ(cl_write_file_copy(&copy), 0);
  fsp_free(target);
  const int c = open_library("C.Q5L");
  EXPECT_NE(library_icon(c, "Alpha"), 0u);
  EXPECT_NE(library_icon(c, "Beta"), 0u);
  EXPECT_NE(library_icon(c, "Gamma"), 0u);
  char name[32] = "";
  nd_get_alt_name(library_icon(c, "Alpha"), name, sizeof name);
  EXPECT_STREQ(name, "alpha");
}

// Earlier builds hung a library's icons on icon 1: such a library opens
// with them on its root, where its window, links and compaction look.
TEST_F(LibrariesTest, LibraryWithItsIconsOnIconOneOpensWithThemOnItsRoot) {
  make_library("Old.Q5L", {{"Alpha", "alpha"}, {"Beta", ""}}, 1);
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("Old.Q5L");
  const int slot = cl_open_file_id(a);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(clib_count_library_icons(slot), 2);
  EXPECT_EQ(nd_child_list_count(nd_make_id(slot, 1), ND_LIST_MAIN), 0);
  const IconId alpha = library_icon(a, "Alpha");
  ASSERT_NE(alpha, 0u);
  EXPECT_NE(library_icon(a, "Beta"), 0u);
  EXPECT_EQ(nd_first_child_in(nd_make_id(slot, CLIB_ROOT_ICON), ND_LIST_MAIN), alpha)
      << "their order is kept";
  EXPECT_TRUE(nd_file_is_changed(slot)) << "the new layout is saved with the library";
  FilePath* target = path_of(win_path("C.Q5L"));
  FileCopyRequest copy{slot, target, 0, 1};
  ASSERT_EQ(cl_write_file_copy(&copy), 0);
  fsp_free(target);
  const int c = open_library("C.Q5L");
  EXPECT_NE(library_icon(c, "Alpha"), 0u);
  EXPECT_NE(library_icon(c, "Beta"), 0u);
}

TEST_F(LibrariesTest, FindByPathPassesOverUnresolvableEntries) {
  make_library("A.Q5L", {{"Pic", "pic"}});
  const int lost = cl_new_entry(0, 0, fsp_new_ref());  // a reference with no form
  const int real = cl_new_entry(0, 0, nullptr);
  FilePath* p = path_of(win_path("A.Q5L"));
  cl_set_entry_path(real, p, 1);
  EXPECT_EQ(cl_find_by_path(p), real);
  EXPECT_NE(lost, real);
  fsp_free(p);
  p = path_of(win_path("B.Q5L"));
  EXPECT_EQ(cl_find_by_path(p), 0);
  fsp_free(p);
}

TEST_F(LibrariesTest, PieceReopensItsLinkedLibrariesAndStoresOnlyThose) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", "beta"}});
  make_library("B.Q5L", {{"Gamma", "gamma"}});
  make_library("C.Q5L", {{"Delta", "delta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const int b = open_library("B.Q5L");
  open_library("C.Q5L");  // merely open
  linked_icon("one", a, library_icon(a, "Alpha"));
  linked_icon("two", a, library_icon(a, "Alpha"));
  linked_icon("three", a, library_icon(a, "Beta"));
  linked_icon("four", b, library_icon(b, "Gamma"));
  EXPECT_EQ(clib_count_links(1, 3, 0), 3);
  EXPECT_EQ(clib_link_use_count(1, 1), 2) << "icons linked to one library icon share a link";
  save_and_close();

  // The stored list: the two linked libraries with their link counts.
  const store_test::Bytes list = stored_record("P.Q5P", CL_IX_LIST);
  ASSERT_GE(list.size(), CL_ENTRY_SIZE);
  std::vector<int> counts;
  for (size_t at = CL_ENTRY_SIZE; at + CL_ENTRY_SIZE <= list.size(); at += CL_ENTRY_SIZE) {
    if (store_test::get16(list, at) & CL_IN_USE) {
      counts.push_back(store_test::get16(list, at + CL_OFF_USE));
      EXPECT_EQ(store_test::get16(list, at + CL_OFF_FILE), 0);
      EXPECT_EQ(store_test::get32(list, at + CL_OFF_REF), 0u);
    }
  }
  EXPECT_EQ(counts, (std::vector<int>{2, 1}));
  EXPECT_EQ(cl_count_entries(3), 0) << "closing the piece closed its libraries";

  // Reopened: both libraries open again and every link resolves.
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  EXPECT_EQ(cl_count_entries(0), 2);
  const char* want[] = {"Alpha", "Alpha", "Beta", "Gamma"};
  for (int i = 1; i <= 4; ++i) {
    const IconId linked = piece_child(i);
    const IconId source = cl_resolve_library_link(linked);
    ASSERT_NE(source, 0u) << i;
    EXPECT_NE(nd_id_file(source), 1);
    EXPECT_EQ(title(source), want[i - 1]);
    EXPECT_EQ(cl_library_link_state(linked), 1);
  }
  char shown[64];
  clib_entry_title(piece_child(1), shown, sizeof shown);
  EXPECT_EQ(std::string(shown), "{one}");
  clib_entry_title(cl_resolve_library_link(piece_child(4)), shown, sizeof shown);
  EXPECT_EQ(std::string(shown), "B.Q5L|Gamma");
  EXPECT_EQ(nd_get_attr(cl_resolve_library_link(piece_child(1)), 6), 1)
      << "the library icon shows it is linked";
  const int entry_a = clib_link_entry(1, nd_library_link(piece_child(1)));
  EXPECT_EQ(cl_entry_use_count(entry_a), 2) << "two links name library A";
}

TEST_F(LibrariesTest, PieceMovedWithItsLibraryFindsItWithoutAsking) {
  store_test::fs::create_directories(host("proj"));
  make_library("proj\\A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("proj\\P.Q5P").c_str()), 0);
  const int a = open_library("proj\\A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  save_and_close();
  store_test::fs::rename(host("proj"), host("elsewhere"));
  win::test::clear_message_boxes();
  ASSERT_EQ(open_path(win_path("elsewhere\\P.Q5P").c_str()), 1);
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
  FilePath* lib = cl_open_file_new_path(clib_link_entry(1, nd_library_link(piece_child(1))));
  char text[FSP_BUFFER] = "";
  fsp_get_full_text(lib, text, sizeof text);
  fsp_free(lib);
  EXPECT_NE(std::string(text).find("elsewhere"), std::string::npos) << text;
}

TEST_F(LibrariesTest, UntitledPieceSavedAsBesideItsLibraryStoresTheLinkFromThere) {
  store_test::fs::create_directories(host("proj"));
  make_library("proj\\A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(nullptr), 0);
  const int a = open_library("proj\\A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  ASSERT_EQ(save_file_as(1, win_path("proj\\P.Q5P").c_str(), 0, 1, 1), 0);
  cl_close_current_piece(0);
  // Moved together, the piece still finds its library: the link was stored
  // relative to the name the piece was given, not to its temporary file.
  store_test::fs::rename(host("proj"), host("moved"));
  win::test::clear_message_boxes();
  ASSERT_EQ(open_path(win_path("moved\\P.Q5P").c_str()), 1);
  EXPECT_TRUE(win::test::message_boxes().empty());
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
}

TEST_F(LibrariesTest, RootRebuiltFromTheLibrarysContentIcons) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const int slot = cl_open_file_id(a);
  const IconId root = nd_make_id(slot, CLIB_ROOT_ICON);
  const IconId alpha = library_icon(a, "Alpha");
  nd_unlink_icon(alpha);
  const IconId stray = nd_create_icon(slot, ND_MAP, "stray", 0);
  const IconId calc = nd_create_icon(slot, ND_CALC, "calc", 0);
  ASSERT_EQ(nd_first_child_in(root, ND_LIST_MAIN), 0u);
  clib_rebuild_root(slot);
  EXPECT_EQ(nd_child_list_count(root, ND_LIST_MAIN), 2);
  EXPECT_EQ(nd_parent(alpha), root);
  EXPECT_EQ(nd_parent(calc), root);
  EXPECT_FALSE(nd_is_valid_icon(stray));
  // A root that lists icons is left as it is.
  clib_rebuild_root(slot);
  EXPECT_EQ(nd_child_list_count(root, ND_LIST_MAIN), 2);
}

TEST_F(LibrariesTest, OpenLibraryKeepsItsPlacementAndNewLibraryIsUntitled) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  FilePath* p = path_of(win_path("A.Q5L"));
  ASSERT_EQ(clib_open_library_path(p), 1);
  int entry = cl_find_by_path(p);
  ASSERT_GT(entry, 0);
  const int slot = cl_open_file_id(entry);
  EXPECT_EQ(clib_file_open_state(win_path("A.Q5L").c_str()), 1) << "open for writing here";
  EXPECT_EQ(clib_file_open_state(win_path("B.Q5L").c_str()), 2);
  // Its window's place and view travel with the library's own entry.
  le_put16(cl_entry(entry) + CL_OFF_WIN_X, 40);
  le_put16(cl_entry(entry) + CL_OFF_WIN_W, 300);
  cl_entry_set_flag(entry, CL_ONE_LINE, 1);
  ASSERT_EQ(nd_file_save(slot, 0), 0);
  ASSERT_EQ(clib_close_library(entry, 0, 0, 0), 1);
  EXPECT_EQ(cl_find_by_path(p), 0);
  ASSERT_EQ(clib_open_library_path(p), 1);
  entry = cl_find_by_path(p);
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_WIN_X), 40);
  EXPECT_EQ(le_get16(cl_entry(entry) + CL_OFF_WIN_W), 300);
  EXPECT_TRUE(cl_entry_has_flag(entry, CL_ONE_LINE));
  fsp_free(p);

  ASSERT_EQ(clib_new_library(), 1);
  const int made = cl_entry_count();
  char name[64];
  cl_open_file_name(made, name, sizeof name);
  EXPECT_EQ(std::string(name), "[Untitled-" + std::to_string(made) + "]");
  EXPECT_TRUE(nd_file_is_library(cl_open_file_id(made)));
}

TEST_F(LibrariesTest, UseCountsFollowDeletedIconsToTheLinksRemoval) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId target = library_icon(a, "Alpha");
  IconId icons[3];
  for (int i = 0; i < 3; ++i) icons[i] = linked_icon("x", a, target);
  const int link = nd_library_link(icons[0]);
  EXPECT_EQ(clib_link_use_count(1, link), 3);
  EXPECT_EQ(cl_entry_use_count(a), 1);
  for (int i = 0; i < 2; ++i) {
    nd_unlink_icon(icons[i]);
    nd_delete_icon(icons[i]);
  }
  EXPECT_EQ(clib_link_use_count(1, link), 1);
  EXPECT_EQ(nd_get_attr(target, 6), 1);
  nd_unlink_icon(icons[2]);
  nd_delete_icon(icons[2]);
  LibraryLink gone;
  EXPECT_FALSE(clib_get_link(1, link, &gone));
  EXPECT_EQ(clib_count_links(1, 3, 0), 0) << "the link went with its last icon";
  EXPECT_EQ(cl_entry_use_count(a), 0);
  EXPECT_EQ(nd_get_attr(target, 6), 0);
  // A new link takes the freed number again.
  EXPECT_EQ(nd_library_link(linked_icon("y", a, target)), link);
}

TEST_F(LibrariesTest, RenumberedLibraryIconIsFoundByItsLinkName) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", "beta"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const uint16_t was = nd_id_number(library_icon(a, "Beta"));
  linked_icon("b", a, library_icon(a, "Beta"));
  save_and_close();

  // The library is rebuilt: Beta gets a new number, the old one goes.
  CurrentPieceRecord record;
  record.path = path_of(win_path("A.Q5L"));
  record.file = 20;
  ASSERT_EQ(open_record_file(&record, 1, 0, nullptr, nullptr, nullptr), 0);
  const IconId root = nd_make_id(20, CLIB_ROOT_ICON);
  IconId old = 0;
  for (IconId i = nd_first_child_in(root, ND_LIST_MAIN); i; i = nd_next_sibling(i))
    if (title(i) == "Beta") old = i;
  ASSERT_NE(old, 0u);
  IconId moved = nd_create_icon(20, ND_DISPLAY, "Beta moved", 0);
  nd_link_at(moved, root, ND_LIST_MAIN, 1);
  nd_remove_alt_name(old);
  nd_unlink_icon(old);
  nd_free_icon(old);
  nd_set_alt_name(moved, "BETA");
  ASSERT_NE(nd_id_number(moved), was);
  ASSERT_EQ(nd_file_save(20, 0), 0);
  cl_close_file_record(&record);

  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Beta moved");
  EXPECT_TRUE(nd_file_is_changed(1)) << "the link's icon number changed";
}

TEST_F(LibrariesTest, NamelessLinkResolvesByTitleOnceWithAUniqueName) {
  // "Alpha" already carries the link name a title match would give "Pic".
  make_library("A.Q5L", {{"Pic", ""}, {"Other", "Pic"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId pic = library_icon(a, "Pic");
  linked_icon("p", a, pic);  // no link name: stored under the title
  char name[64];
  clib_get_link_name(1, 1, name, sizeof name);
  EXPECT_STREQ(name, "Pic");
  clib_relink(1, a);
  EXPECT_EQ(cl_resolve_library_link(piece_child(1)), pic);
  nd_get_alt_name(pic, name, sizeof name);
  EXPECT_STREQ(name, "Pic2");
  clib_get_link_name(1, 1, name, sizeof name);
  EXPECT_STREQ(name, "Pic2") << "the link keeps the name it was given";
  EXPECT_TRUE(nd_file_is_changed(cl_open_file_id(a)));
}

TEST_F(LibrariesTest, MissingTargetBreaksTheLinkAndTagsFollowOnlyTheContentRange) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId target = library_icon(a, "Alpha");
  const IconId icon = linked_icon("a", a, target);
  struct Case {
    int tag;
    bool library;
  };
  for (Case c : {Case{1599, false}, Case{1600, true}, Case{2000, true}, Case{2998, true}, Case{2999, false}})
    EXPECT_EQ(clib_tag_owner(icon, c.tag), c.library ? target : icon) << c.tag;
  clib_break_link(1, a, target);
  EXPECT_EQ(cl_resolve_library_link(icon), 0u);
  EXPECT_EQ(cl_library_link_state(icon), -1);
  EXPECT_EQ(cl_display_record(icon), 0u);
  EXPECT_EQ(clib_tag_owner(icon, 2000), 0u);
  EXPECT_EQ(clib_tag_owner(icon, 2999), icon);
  EXPECT_EQ(clib_count_links(1, 2, a), 1);
  clib_resolve_link_by_name(1, a, target, "alpha");
  EXPECT_EQ(cl_resolve_library_link(icon), target);
}

TEST_F(LibrariesTest, CopiedLinkedIconSharesTheLinkWithinItsFile) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId icon = linked_icon("a", a, library_icon(a, "Alpha"));
  const IconId copy = nd_create_icon(1, ND_DISPLAY, "copy", 0);
  ASSERT_EQ(nd_copy_icon(icon, copy, ND_COPY_LIBRARY), 0);
  EXPECT_EQ(nd_library_link(copy), nd_library_link(icon));
  EXPECT_EQ(clib_link_use_count(1, nd_library_link(icon)), 2);
}

TEST_F(LibrariesTest, MatchingStoredEntryLeavesTheCountAsItWasAfterRelease) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  linked_icon("y", a, library_icon(a, "Alpha"));
  const IconId other = nd_create_icon(cl_open_file_id(a), ND_DISPLAY, "Other", 0);
  nd_link_at(other, nd_make_id(cl_open_file_id(a), CLIB_ROOT_ICON), ND_LIST_MAIN, 2);
  nd_set_alt_name(other, "other");
  linked_icon("z", a, other);
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  const int before = cl_entry_use_count(a);
  // The stored list is read again, as a second file with the same list
  // would be, and released: the entry is where it was.
  ASSERT_EQ(cl_load_file_list(1), 0);
  EXPECT_EQ(cl_entry_use_count(a), before + 2);
  cl_release_file_links(1);
  EXPECT_EQ(cl_entry_use_count(a), before);
}

TEST_F(LibrariesTest, UpdatedLinkedIconTakesTheContentTagsAndUndoSwapsBack) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId target = library_icon(a, "Alpha");
  const IconId icon = linked_icon("a", a, target);
  auto put = [](IconId i, int16_t tag, const char* text) { ASSERT_EQ(nd_put_str(i, tag, text), 0); };
  put(target, 5, "lib5");
  put(target, 1005, "lib1005");
  put(target, 1650, "lib1650");  // read from the library icon at run time
  put(target, 20, "lib20");      // the library icon's own
  put(target, 1009, "lib1009");
  put(icon, 20, "own20");
  put(icon, 1009, "own1009");
  put(icon, 1005, "old1005");
  put(icon, 86, "own86");
  put(icon, 2000, "old2000");
  auto text = [](IconId i, int16_t tag) {
    char b[64] = "";
    if (!nd_get_len(i, tag)) return std::string("(none)");
    nd_get_str(i, tag, b, sizeof b);
    return std::string(b);
  };
  using Tags = std::vector<std::string>;
  auto state = [&](IconId i) {
    return Tags{text(i, 5),    text(i, 20),   text(i, 86),  text(i, 1005),
                text(i, 1009), text(i, 1650), text(i, 2000)};
  };
  const Tags first = state(icon);
  clib_begin_update_record();
  ASSERT_EQ(clib_update_linked_icon(target, icon), 1);
  EXPECT_EQ(clib_recorded_count(), 1u);
  const Tags updated = state(icon);
  EXPECT_EQ(updated, (Tags{"lib5", "own20", "own86", "lib1005", "own1009", "(none)", "(none)"}));
  clib_swap_update_record();
  EXPECT_EQ(state(icon), first) << "undone";
  clib_swap_update_record();
  EXPECT_EQ(state(icon), updated) << "done again";
  // Through the edit actions: the recording becomes the last action, and
  // Undo puts the former state back.
  ASSERT_EQ(clib_end_update_record(), 1);
  EXPECT_EQ(cmd_last_action().kind, ACT_LIB_UPDATE_RECORDED);
  EXPECT_EQ(state(icon), updated) << "handing the recording over changes nothing";
  cmd_undo();
  EXPECT_EQ(state(icon), first);
  cmd_forget_undo();
  clib_free_update_record();
  // An icon not linked to that library icon is left alone.
  const IconId other = nd_create_icon(1, ND_DISPLAY, "plain", 0);
  EXPECT_EQ(clib_update_linked_icon(target, other), 0);
}

// Edited through its link, an icon gets back the presentation objects the
// library icon's content was shown as, and the piece's other icons linked
// to it are updated.
TEST_F(LibrariesTest, EditThroughTheLinkGivesTheShownObjectsBackAndUpdatesTheOthers) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const IconId target = library_icon(a, "Alpha");
  const IconId edited = linked_icon("edited", a, target);
  const IconId other = linked_icon("other", a, target);
  const IconId unlinked = nd_create_icon(1, ND_DISPLAY, "unlinked", 0);
  ASSERT_EQ(nd_put_str(target, 5, "new content"), 0);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "LibrariesTestStage";
  win::RegisterClassA(&wc);
  win::HWND stage = win::CreateWindowExA(0, "LibrariesTestStage", "", win::WS_OVERLAPPED, 0, 0, 320, 240,
                                         win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(stage);
  auto put = [](IconId icon, int number) {
    DisplayObject r{};
    r.length = sizeof r;
    r.message = dobj_default_message;
    r.bounds = ObjRect{0, 0, 10, 10};
    return ex_add_object(&r, 1, icon, number, 0, 1);
  };
  ASSERT_NE(put(target, 0), 0u);
  ASSERT_NE(put(unlinked, 0), 0u);
  // The display editor refreshes the instance it showed; one not linked is
  // left alone.
  cl_refresh_instance(unlinked);
  EXPECT_TRUE(ex_object_exists(target, 0));
  cl_refresh_instance(edited);
  EXPECT_FALSE(ex_object_exists(target, 0));
  EXPECT_TRUE(ex_object_exists(edited, 0));
  EXPECT_TRUE(ex_object_exists(unlinked, 0)) << "another icon's objects stay its own";
  char content[32] = "";
  nd_get_str(other, 5, content, sizeof content);
  EXPECT_STREQ(content, "new content");
  EXPECT_TRUE(nd_file_is_changed(1));
  scr_reset_for_test();
  win::DestroyWindow(stage);
}

TEST_F(LibrariesTest, IconMovedToAnotherLibraryTakesItsBrokenLinksAlongOnce) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", "beta"}});
  make_library("B.Q5L", {{"Gamma", "gamma"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  const int b = open_library("B.Q5L");
  const IconId alpha = library_icon(a, "Alpha"), beta = library_icon(a, "Beta");
  const IconId one = linked_icon("one", a, alpha);
  const IconId two = linked_icon("two", a, beta);
  // The icons leave library A: their links break.
  clib_break_link(1, a, alpha);
  clib_break_link(1, a, beta);
  // Copies arrive in library B, Alpha's under a link name B already has.
  const IconId b_root = nd_make_id(cl_open_file_id(b), CLIB_ROOT_ICON);
  auto arrive = [&](const char* t, const char* link_name) {
    IconId i = nd_create_icon(cl_open_file_id(b), ND_DISPLAY, t, 0);
    nd_link_at(i, b_root, ND_LIST_MAIN, 1);
    nd_set_alt_name(i, link_name);
    return i;
  };
  library_icon(b, "Gamma");
  nd_set_alt_name(library_icon(b, "Gamma"), "alpha");
  const IconId new_alpha = arrive("Alpha", "alpha");
  const IconId new_beta = arrive("Beta", "beta");
  win::test::clear_message_boxes();
  ClibRelinkAsk ask;
  EXPECT_EQ(clib_relink_moved_icon(1, new_alpha, a, b, CLIB_MSG_RELINK_MOVED, &ask), 1);
  EXPECT_EQ(clib_relink_moved_icon(1, new_beta, a, b, CLIB_MSG_RELINK_MOVED, &ask), 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "asked once for the operation";
  EXPECT_EQ(
      win::test::message_boxes()[0].text,
      "One or more course icons are linked to icon \"Alpha\".  Fix these links to point to the new library?");
  EXPECT_EQ(cl_resolve_library_link(one), new_alpha);
  EXPECT_EQ(cl_resolve_library_link(two), new_beta);
  EXPECT_EQ(clib_link_entry(1, nd_library_link(one)), b);
  char name[64];
  nd_get_alt_name(new_alpha, name, sizeof name);
  EXPECT_STREQ(name, "alpha2") << "made unique in its new library";
  clib_get_link_name(1, nd_library_link(one), name, sizeof name);
  EXPECT_STREQ(name, "alpha2");
  EXPECT_EQ(cl_entry_use_count(b), 2);
  EXPECT_EQ(cl_entry_use_count(a), 0);
}

// Another running copy holding a library open for writing: it is read here,
// with the warning that another author has it and the locked warning, which
// may still turn it down.
win::LRESULT held_by_other_copy(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg != win::WM_USER + 12) return win::DefWindowProcA(w, msg, wp, lp);
  char text[300] = "";
  win::GlobalGetAtomNameA(static_cast<win::ATOM>(wp), text, sizeof text);
  const std::string t = text;
  return t.size() >= 5 && t.compare(t.size() - 5, 5, "A.Q5L") == 0 ? 1 : 2;
}

TEST_F(LibrariesTest, LibraryHeldByAnotherCopyIsReadWithItsWarning) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = held_by_other_copy;
  wc.lpszClassName = "QNVMainClass";
  if (!win::RegisterClassA(&wc)) GTEST_SKIP() << "the program's main window class is registered here";
  win::HWND other = win::CreateWindowExA(0, "QNVMainClass", "other", 0, 0, 0, 10, 10, win::HWND(),
                                         win::HMENU(), win::HINSTANCE(), nullptr);
  ASSERT_TRUE(other);
  struct Case {
    int locked_answer;
    int result;
  } cases[] = {{1, 0}, {2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked_answer);
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({1, c.locked_answer});
    const int entry = cl_new_entry(0, 0, nullptr);
    FilePath* p = path_of(win_path("A.Q5L"));
    cl_set_entry_path(entry, p, 1);
    EXPECT_EQ(clib_open_library(1, p, entry, 0, 0), c.result);
    fsp_free(p);
    const auto& shown = win::test::message_boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].text.find("already open by another user"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[1].text.find("this file is locked"), std::string::npos) << shown[1].text;
    const int slot = cl_open_file_id(entry);
    EXPECT_EQ(slot != 0, c.result == 0);
    if (slot) {
      EXPECT_TRUE(rm_is_read_only(slot));
      EXPECT_NE(library_icon(entry, "Alpha"), 0u);
    }
    cl_close_current_piece(0);
    clib_close_all();
  }
  win::DestroyWindow(other);
  win::UnregisterClassA("QNVMainClass", win::HINSTANCE());
}

// A jump out of a changed piece offers it (and its libraries) for saving;
// the libraries close only when the learner leaves for a program that
// started, never under a piece that goes on. A learner who said No and
// leaves is not asked again by the close that follows; a piece that goes
// on keeps its changes marked.
TEST_F(LibrariesTest, AJumpOutLeavingThePieceClosesItsLibrariesOnlyOnceTheProgramStarted) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int entry = open_library("A.Q5L");
  ASSERT_NE(cl_open_file_id(entry), 0);
  std::ofstream(dir / "tool.exe") << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(dir / "tool.exe", std::filesystem::perms::owner_all);
  // The main window keeps the close a leaving jump sends it.
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = [](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
    return m == win::WM_CLOSE ? 0 : win::DefWindowProcA(w, m, wp, lp);
  };
  wc.lpszClassName = "JumpOutKeptMain";
  win::RegisterClassA(&wc);
  const win::HWND kept = win::CreateWindowExA(0, "JumpOutKeptMain", "main", win::WS_OVERLAPPEDWINDOW, 0, 0,
                                              200, 100, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  wnd_set_main_window(kept);
  jmp_out_forget_answers();
  jmp_out_hooks().locate = [](const JumpOutRequest&, std::string*) { return 0; };  // cancelled

  struct Case {
    const char* what;
    const char* program;
    int back;
    int started;
    bool libraries_open;
    bool changed;  // the piece still marked changed afterwards
  } cases[] = {
      {"a program not found", "gone.exe", 0, 0, true, true},
      {"a return", "tool.exe", 1, 1, true, true},
      {"leaving", "tool.exe", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JumpOutRequest r;
    r.program = win_path(c.program);
    r.program_has_folder = 1;
    r.return_after = c.back;
    nd_file_set_changed(cur_piece_file(), true);
    win::test::clear_message_boxes();
    win::test::answer_message_boxes({3, 1});  // No to saving, Yes to starting
    EXPECT_EQ(jmp_out_now(r), c.started);
    ASSERT_GE(win::test::message_boxes().size(), 2u);
    EXPECT_NE(win::test::message_boxes()[0].text.find("Save changes"), std::string::npos);
    EXPECT_EQ(cl_open_file_id(entry) != 0, c.libraries_open);
    EXPECT_EQ(nd_file_is_changed(cur_piece_file()), c.changed);
  }
  jmp_out_hooks() = JmpOutHooks{};
  jmp_out_forget_answers();
  wnd_set_main_window(main_);
  win::DestroyWindow(kept);
  win::UnregisterClassA("JumpOutKeptMain", win::HINSTANCE());
}

// A library moved away between runs: the author is asked where it went.
struct LocateTest : LibrariesTest {
  std::vector<std::function<void(win::HWND)>> steps_;
  size_t at_ = 0;
  int shown_ = 0;
  std::string caption_;
  std::string saved_dir_;
  void SetUp() override {
    char cur[win::MAX_PATH] = "";
    win::GetCurrentDirectoryA(sizeof cur, cur);
    saved_dir_ = cur;
    LibrariesTest::SetUp();
    // The file layer keeps what its first search for a missing file loads
    // for the rest of the run: looked up once here, it is not counted.
    const size_t before = win::test::live_block_count();
    FilePath* none = nullptr;
    open_locate_file(win_path("NONE.Q5L").c_str(), &none);
    fsp_free(none);
    live_blocks += win::test::live_block_count() - before;
  }
  void TearDown() override {
    win::test::set_idle_hook(nullptr);
    win::SetCurrentDirectoryA(saved_dir_.c_str());  // the dialog moves it
    ini_close();                                    // the folder the dialog remembered
    LibrariesTest::TearDown();
  }
  void script(std::vector<std::function<void(win::HWND)>> steps) {
    steps_ = std::move(steps);
    at_ = 0;
    win::test::set_idle_hook([this](win::WPARAM*) {
      win::HWND d = win::GetActiveWindow();
      if (at_ < steps_.size() && d && d != main_) {
        char t[64] = "";
        win::GetWindowTextA(d, t, sizeof t);
        caption_ = t;
        ++shown_;
        steps_[at_++](d);
      }
      return true;
    });
  }
  void make_moved_piece() {
    make_library("A.Q5L", {{"Alpha", "alpha"}});
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const int a = open_library("A.Q5L");
    linked_icon("x", a, library_icon(a, "Alpha"));
    save_and_close();
    store_test::fs::create_directories(host("moved"));
    store_test::fs::rename(host("A.Q5L"), host("moved") / "A.Q5L");
  }
};

TEST_F(LocateTest, TheNewPlaceTypedInFindLibraryResolvesTheLinks) {
  make_moved_piece();
  script({[](win::HWND d) {
    win::SetDlgItemTextA(d, win::edt1, "R:\\moved\\A.Q5L");
    win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
  }});
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(caption_, "Find Library");
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
  EXPECT_TRUE(nd_file_is_changed(1)) << "the stored reference changed";
  // Saved, the list names the new place.
  save_and_close();
  win::test::set_idle_hook(nullptr);
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
}

// File > 1 naming a piece that is gone offers the Open dialog instead; the
// piece chosen there opens and heads the rebuilt recent-file list.
TEST_F(LocateTest, ARecentFileThatIsGoneOffersTheOpenDialog) {
  // The settings live in the test's own folder.
  ini_close();
  win::test::set_program_path((dir / "q5w32").string().c_str());
  win::test::set_windows_folder(dir.string().c_str());
  ASSERT_EQ(ini_open(), 1);
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  save_and_close();
  ini_write_string("RecentFileList", "File1", win_path("GONE.Q5P").c_str());
  ini_write_string("RecentFileList", "File2", win_path("P.Q5P").c_str());
  script({[](win::HWND d) {
    win::SetDlgItemTextA(d, win::edt1, "R:\\P.Q5P");
    win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
  }});
  win::test::clear_message_boxes();
  EXPECT_EQ(cmd_dispatch(CMD_RECENT_FIRST), 1);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(caption_, "Open File");
  ASSERT_TRUE(open_piece_is_open());
  char path[win::MAX_PATH] = "";
  menu_recent_path(1, path, sizeof path);
  EXPECT_EQ(str_compare_nocase(path, win_path("P.Q5P").c_str()), 0) << path;
  // Cancelled, the dialog leaves no piece open and the list as it was.
  script({[](win::HWND) { win::test::key_press(win::VK_ESCAPE); }});
  shown_ = 0;
  ini_write_string("RecentFileList", "File1", win_path("GONE.Q5P").c_str());
  EXPECT_EQ(cmd_dispatch(CMD_RECENT_FIRST), 1);
  EXPECT_EQ(shown_, 1);
  EXPECT_FALSE(open_piece_is_open());
  menu_recent_path(1, path, sizeof path);
  EXPECT_EQ(str_compare_nocase(path, win_path("GONE.Q5P").c_str()), 0) << path;
  ini_close();
  win::test::set_windows_folder(nullptr);
  win::test::set_program_path(nullptr);
}

// Closing with compaction (Save And Compact): the piece is saved without a
// question, then compacted into the file the author names, and closed.
TEST_F(LocateTest, ClosingWithCompactionSavesAndWritesTheCompactedCopy) {
  ASSERT_EQ(open_new_piece(win_path("C.Q5P").c_str()), 0);
  const IconId far = nd_create_icon(1, ND_CALC, "Far", 300);
  nd_link_at(far, nd_make_id(1, 1), ND_LIST_MAIN, 1);
  nd_file_set_changed(1, true);
  script({[](win::HWND d) {
    win::SetDlgItemTextA(d, win::edt1, "R:\\DENSE.Q5P");
    win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
  }});
  win::test::clear_message_boxes();
  EXPECT_EQ(cl_close_piece(1), 1);
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(shown_, 1);
  EXPECT_TRUE(win::test::message_boxes().empty()) << "no save question";
  EXPECT_FALSE(open_piece_is_open());
  ASSERT_TRUE(save_last_target());
  for (const char* name : {"C.Q5P", "DENSE.Q5P"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(open_path(win_path(name).c_str()), 1);
    EXPECT_EQ(title(piece_child(1)), "Far");
    if (std::string(name) == "DENSE.Q5P") {
      EXPECT_LT(nd_id_number(piece_child(1)), 300) << "renumbered";
    }
    cl_close_current_piece(0);
  }
}

// Save And Compact from the menu: the piece is saved, compacted into the
// file the author names, closed, and the compacted copy opened in its place
// (its icons under their new numbers). Cancelling the name keeps the piece.
TEST_F(LocateTest, SaveAndCompactCommandGoesOnInTheCompactedCopy) {
  ASSERT_EQ(open_new_piece(win_path("C.Q5P").c_str()), 0);
  const IconId far = nd_create_icon(1, ND_CALC, "Far", 300);
  nd_link_at(far, nd_make_id(1, 1), ND_LIST_MAIN, 1);
  nd_file_set_changed(1, true);
  script({[](win::HWND) { win::test::key_press(win::VK_ESCAPE); }});
  EXPECT_EQ(cmd_dispatch(CMD_SAVE_COMPACT), 0) << "cancelled";
  ASSERT_TRUE(open_piece_is_open());
  char path[FSP_BUFFER] = "";
  fsp_get_text(open_current_piece().path, path, sizeof path);
  EXPECT_EQ(str_compare_nocase(path, win_path("C.Q5P").c_str()), 0) << path;
  EXPECT_EQ(nd_id_number(piece_child(1)), 300);
  EXPECT_EQ(cmd_later_log().end(), std::find(cmd_later_log().begin(), cmd_later_log().end(), 109));

  script({[](win::HWND d) {
    win::SetDlgItemTextA(d, win::edt1, "R:\\DENSE.Q5P");
    win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
  }});
  // A changed library is asked about once; No leaves it unsaved.
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  const int a = open_library("A.Q5L");
  nd_file_set_changed(cl_open_file_id(a), true);
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({3});  // No
  shown_ = 0;
  EXPECT_EQ(cmd_dispatch(CMD_SAVE_COMPACT), 1);
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(shown_, 1);
  ASSERT_EQ(win::test::message_boxes().size(), 1u) << "the library's question alone, once";
  EXPECT_NE(win::test::message_boxes()[0].text.find("A.Q5L"), std::string::npos)
      << win::test::message_boxes()[0].text;
  ASSERT_TRUE(open_piece_is_open());
  fsp_get_text(open_current_piece().path, path, sizeof path);
  EXPECT_EQ(str_compare_nocase(path, win_path("DENSE.Q5P").c_str()), 0) << path;
  ASSERT_EQ(title(piece_child(1)), "Far");
  EXPECT_LT(nd_id_number(piece_child(1)), 300) << "the open piece is the renumbered copy";
  EXPECT_FALSE(nd_file_is_changed(1));
  cl_close_current_piece(0);
  ASSERT_EQ(open_path(win_path("C.Q5P").c_str()), 1);
  EXPECT_EQ(nd_id_number(piece_child(1)), 300) << "the original was saved, not renumbered";
}

// Save And Compact with the library window on top: what the presentation
// window shows of the library goes, the library is compacted and closed
// although the piece links it, the copy opens, and the piece's links resolve
// in it, also when the copy comes under another entry.
TEST_F(LocateTest, SaveAndCompactOfALibraryReopensItForThePiecesLinks) {
  make_library("A.Q5L", {{"Alpha", "alpha"}, {"Beta", "beta"}});
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "LibrariesTestStage";
  win::RegisterClassA(&wc);
  win::HWND stage = win::CreateWindowExA(0, "LibrariesTestStage", "", win::WS_OVERLAPPED, 0, 0, 320, 240,
                                         win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
  scr_attach_window(stage);
  auto put = [](IconId icon) {
    DisplayObject r{};
    r.length = sizeof r;
    r.message = dobj_default_message;
    r.bounds = ObjRect{0, 0, 10, 10};
    return ex_add_object(&r, 1, icon, 0, 0, 1);
  };
  for (const bool other_entry : {false, true}) {
    SCOPED_TRACE(other_entry);
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const int spare = other_entry ? cl_new_entry(0, 0, nullptr) : 0;
    const int a = open_library("A.Q5L");
    const IconId beta = library_icon(a, "Beta");
    const IconId x = linked_icon("x", a, beta);
    cl_add_use(a, 1);
    if (spare) cl_free_entry(spare);
    ASSERT_NE(put(beta), 0u);
    ASSERT_NE(put(x), 0u);
    win::HWND w = clwnd_open(a, win::HWND());
    ASSERT_TRUE(w);
    ASSERT_EQ(wnd_top_child(), w);
    script({[](win::HWND d) {
      win::SetDlgItemTextA(d, win::edt1, "R:\\AC.Q5L");
      win::SendMessageA(d, win::WM_COMMAND, win::MAKEWPARAM(win::IDOK, win::BN_CLICKED), 0);
    }});
    shown_ = 0;
    EXPECT_EQ(cmd_dispatch(CMD_SAVE_COMPACT), 1);
    win::test::set_idle_hook(nullptr);
    EXPECT_EQ(shown_, 1);
    EXPECT_FALSE(ex_object_exists(beta, 0)) << "the library's icon is no longer shown";
    EXPECT_TRUE(ex_object_exists(x, 0));
    ex_erase_object(x, 0);
    FilePath* copy = path_of(win_path("AC.Q5L"));
    const int now = cl_find_by_path(copy);
    fsp_free(copy);
    ASSERT_TRUE(now);
    EXPECT_EQ(now != a, other_entry);
    ASSERT_TRUE(cl_open_file_id(now));
    EXPECT_TRUE(clwnd_window_of_entry(now)) << "its window is shown again";
    const IconId target = cl_resolve_library_link(piece_child(1));
    EXPECT_EQ(title(target), "Beta");
    EXPECT_EQ(nd_id_file(target), cl_open_file_id(now));
    EXPECT_EQ(clib_link_entry(1, nd_library_link(piece_child(1))), now);
    EXPECT_EQ(cl_entry_use_count(now), 1);
    cl_close_current_piece(0);
    store_test::fs::remove(host("AC.Q5L"));
  }
  // An internal library is part of the piece's file: it is not compacted
  // apart from it, and its entry stays.
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int own = open_library("A.Q5L");
  cl_entry_set_flag(own, CL_INTERNAL, 1);
  ASSERT_TRUE(clwnd_open(own, win::HWND()));
  script({[](win::HWND) { win::test::key_press(win::VK_ESCAPE); }});
  shown_ = 0;
  EXPECT_EQ(cmd_dispatch(CMD_SAVE_COMPACT), 0);
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(shown_, 0) << "no dialog";
  EXPECT_TRUE(cl_entry(own));
  cl_entry_set_flag(own, CL_INTERNAL, 0);
  cl_close_current_piece(0);
  scr_reset_for_test();
  win::DestroyWindow(stage);
}

// Closing the window of a changed library nothing links asks the save
// question; Cancel keeps the library and its window.
TEST_F(LibrariesTest, ClosingAChangedLibrarysWindowAsksToSave) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  win::HWND w = clwnd_open(a, win::HWND());
  ASSERT_TRUE(w);
  nd_file_set_changed(cl_open_file_id(a), true);
  win::test::clear_message_boxes();
  win::test::answer_message_boxes({2});  // Cancel
  win::SendMessageA(w, win::WM_CLOSE, 0, 0);
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("Save changes"), std::string::npos);
  EXPECT_TRUE(cl_open_file_id(a));
  EXPECT_TRUE(win::IsWindow(w));
  win::test::answer_message_boxes({1});  // Yes
  win::SendMessageA(w, win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(cl_entry(a));
  EXPECT_FALSE(win::IsWindow(w));
}

// A library saved under a new name: its entry follows, the piece is marked
// changed and, saved, finds the library at the new name alone.
TEST_F(LocateTest, ALibrarySavedAsIsFoundAtItsNewNameByThePiece) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  ASSERT_EQ(save_file(1, 0, 0, 1, 0, 1), 0);
  ASSERT_EQ(save_file_as(cl_open_file_id(a), win_path("B.Q5L").c_str(), 0, 0, 1), 0);
  EXPECT_TRUE(nd_file_is_changed(1));
  char name[64] = "";
  cl_open_file_name(a, name, sizeof name);
  EXPECT_STREQ(name, "B.Q5L");
  save_and_close();
  store_test::fs::remove(host("A.Q5L"));
  script({[](win::HWND) { win::test::key_press(win::VK_ESCAPE); }});
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  EXPECT_EQ(shown_, 0) << "not asked where the library is";
  EXPECT_EQ(title(cl_resolve_library_link(piece_child(1))), "Alpha");
}

// A library Save As whose copy cannot be opened leaves the library on its
// old file, whole and still linked; one that cannot be opened from either
// file is closed, not left in the table over a closed file.
TEST_F(LibrariesTest, ALibrarySaveAsThatFailsLeavesItOnItsOldFileOrClosesIt) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  bool kept = false, closed = false;
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    const std::string name = "B" + std::to_string(n) + ".Q5L";
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const int a = open_library("A.Q5L");
    const int file = cl_open_file_id(a);
    nd_file_set_changed(1, false);
    // Every open from the nth on fails while the Save As runs.
    win::test::fail_nth_open(n, win::ERROR_TOO_MANY_OPEN_FILES, 40);
    const int r = save_file_as(file, win_path(name).c_str(), 0, 0, 1);
    win::test::fail_nth_open(0, 0);
    if (r == 0) {
      cl_close_current_piece(0);
      break;
    }
    if (nd_file_is_open(file)) {
      kept = true;
      EXPECT_FALSE(nd_file_is_changed(1)) << "the piece's links did not move";
      char entry_name[64] = "";
      cl_open_file_name(a, entry_name, sizeof entry_name);
      EXPECT_STREQ(entry_name, "A.Q5L");
      EXPECT_TRUE(library_icon(a, "Alpha"));
    } else {
      closed = true;
      EXPECT_FALSE(cl_entry(a)) << "the table names a closed file";
      EXPECT_FALSE(clwnd_window_of_entry(a));
    }
    cl_close_current_piece(0);
    ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
    const int again = open_library("A.Q5L");
    EXPECT_TRUE(library_icon(again, "Alpha")) << "the old file is whole";
    cl_close_current_piece(0);
  }
  EXPECT_TRUE(kept && closed) << "each way of failing was met";
}

TEST_F(LocateTest, CancelLeavesTheLinksBrokenAndIsNotAskedAgain) {
  make_moved_piece();
  script({[](win::HWND) { win::test::key_press(win::VK_ESCAPE); },
          [](win::HWND) { win::test::key_press(win::VK_ESCAPE); }});
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(cl_library_link_state(piece_child(1)), -1);
  const int entry = clib_link_entry(1, nd_library_link(piece_child(1)));
  EXPECT_TRUE(cl_entry_has_flag(entry, CL_DECLINED));
  EXPECT_EQ(cl_entry_use_count(entry), 1);
  clib_open_file_libraries(1, 0, 0, 1);
  EXPECT_EQ(shown_, 1) << "declined while the piece stays open";
}

// A piece from the other platform: its library is asked for under the name
// that platform gave it, which the reference keeps beside its Windows form.
TEST_F(LocateTest, MacintoshLibraryIsAskedForByItsOtherPlatformName) {
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  std::vector<uint8_t> b;
  auto le32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto text = [&](const char* t) { b.insert(b.end(), t, t + std::strlen(t) + 1); };
  const char* windows = "R:\\GONE\\SHAPES.Q5L";
  const char* mac = "HD:Courses:Shapes Library";
  le32(1);
  le32(3);
  le32(0);                                                        // no DOS form
  le32(4 + static_cast<uint32_t>(std::strlen(windows)) + 1 + 4);  // the Windows form
  le32(static_cast<uint32_t>(std::strlen(windows)) + 1);
  text(windows);
  le32(0);
  le32(6 + static_cast<uint32_t>(std::strlen(mac)) + 1);  // the Macintosh form, with a text
  for (uint8_t v : {0, 0, 0, 0, 0, 1}) b.push_back(v);
  text(mac);
  FileRef* ref = fsp_new_ref_from_bytes(b.data(), static_cast<uint32_t>(b.size()), nullptr);
  ASSERT_TRUE(ref);
  const int entry = cl_new_entry(1, 0, ref);
  char name[64];
  cl_entry_mac_name(entry, name, sizeof name);
  EXPECT_STREQ(name, "SHAPES.Q5L") << "not from the other platform: the display name";
  cl_entry_set_flag(entry, CL_MACINTOSH, 1);
  cl_entry_mac_name(entry, name, sizeof name);
  EXPECT_STREQ(name, "Shapes Library");
  std::string question;
  script({[&](win::HWND d) {
    // The question stands in the dialog's added part.
    win::EnumChildWindows(
        d,
        [](win::HWND w, win::LPARAM out) -> win::BOOL {
          if (win::GetWindowLongA(w, win::GWL_ID) != 200) return 1;
          char t[256] = "";
          win::GetWindowTextA(w, t, sizeof t);
          *reinterpret_cast<std::string*>(out) = t;
          return 0;
        },
        reinterpret_cast<win::LPARAM>(&question));
    win::test::key_press(win::VK_ESCAPE);
  }});
  EXPECT_EQ(clib_locate_library(1, entry), 1);
  EXPECT_EQ(caption_, "Open Macintosh Library");
  EXPECT_EQ(question, "What is the Windows file name for Macintosh library Shapes Library?");
}

// Damaged library records make the piece fail to open (as damaged) rather
// than being read past their ends.
struct Damage {
  const char* what;
  int ix;
  size_t at;
  uint32_t value;
  int width;  // 0: the record is cut at `at`; -1: the index loses it
  int type;
};
class DamagedRecords : public LibrariesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRecords, FailTheOpening) {
  make_library("A.Q5L", {{"Alpha", "alpha"}});
  ASSERT_EQ(open_new_piece(win_path("P.Q5P").c_str()), 0);
  const int a = open_library("A.Q5L");
  linked_icon("x", a, library_icon(a, "Alpha"));
  save_and_close();
  // The piece opens again before it is damaged.
  ASSERT_EQ(open_path(win_path("P.Q5P").c_str()), 1);
  cl_close_current_piece(0);

  const Damage d = GetParam();
  ASSERT_EQ(open(21, "P.Q5P", RM_OPEN_WRITE, RM_SIG_ANY), 0);
  store_test::Bytes index = get(rm_make_id(21, 1));
  const uint16_t number = store_test::get16(index, static_cast<size_t>(2 * d.ix));
  ASSERT_NE(number, 0);
  if (d.width < 0) {
    // The record is lost: the file's index no longer names it.
    RecordInfo info{};
    ASSERT_TRUE(rm_record_info(rm_make_id(21, 1), &info));
    store_test::put16(index, static_cast<size_t>(2 * d.ix), 0);
    ASSERT_EQ(put(rm_make_id(21, 1), info.type, index), 0);
  }
  store_test::Bytes b = get(rm_make_id(21, number));
  ASSERT_LE(d.at + static_cast<size_t>(std::max(d.width, 0)), b.size()) << d.what;
  if (d.width == 4) store_test::put32(b, d.at, d.value);
  if (d.width == 2) store_test::put16(b, d.at, static_cast<uint16_t>(d.value));
  if (d.width == 1) b[d.at] = static_cast<uint8_t>(d.value);
  if (d.width == 0) b.resize(d.at);
  ASSERT_EQ(put(rm_make_id(21, number), static_cast<int16_t>(d.type), b), 0);
  ASSERT_EQ(rm_commit(21, 0), 0);
  rm_close_file(21);
  win::test::clear_message_boxes();
  EXPECT_EQ(open_path(win_path("P.Q5P").c_str()), 0) << d.what;
  EXPECT_FALSE(open_piece_is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecords,
    ::testing::Values(Damage{"link table without its header mark", CL_IX_LINKS, 0, 0, 2, 5},
                      Damage{"link table cut short", CL_IX_LINKS, 20, 0, 0, 5},
                      Damage{"link count beyond the record", CL_IX_LINKS, 6, 40, 4, 5},
                      Damage{"free chain outside the table", CL_IX_LINKS, 10, 9, 4, 5},
                      Damage{"free chain through a used link", CL_IX_LINKS, 10, 1, 4, 5},
                      Damage{"name offset past the names", CL_IX_LINKS, 16 + 12, 4000, 4, 5},
                      Damage{"name offset inside a text", CL_IX_LINKS, 16 + 12, 10, 4, 5},
                      Damage{"a used link without a name", CL_IX_LINKS, 16 + 12, 0, 4, 5},
                      Damage{"names record lost", CL_IX_LINK_NAMES, 0, 0, -1, 6},
                      Damage{"names used size beyond the record", CL_IX_LINK_NAMES, 4, 900, 4, 6},
                      Damage{"last name without its end", CL_IX_LINK_NAMES, 4, 12, 4, 6},
                      Damage{"list with a non-zero header word", CL_IX_LIST, 2, 1, 4, 7},
                      Damage{"list count beyond the record", CL_IX_LIST, 6, 3, 4, 7},
                      Damage{"list free chain through a used entry", CL_IX_LIST, 10, 1, 4, 7}),
    [](const ::testing::TestParamInfo<Damage>& info) { return "case" + std::to_string(info.index); });

}  // namespace
